// The sound blocks of CPlayData's open recording: the block of a frame (or of the next frame that
// has sound) read from the frame decoder or the file-layout recording reader for the audio feeder,
// the movie conversion and the backup. A frame without sound gives a block of silence, so that
// the sound keeps its pace.
#include "playback/play_data.h"

#include <algorithm>

namespace {

// A silence block of a raw-layout recording whose last block was unusually long (a damaged size).
constexpr DWORD kFallbackSilenceBytes = 267;

DWORD RoundUpToSector(DWORD bytes) {
    return (bytes + 511) / 512 * 512;
}

} // namespace

BYTE CPlayData::AudioSilenceByte() const {
    // Unsigned 8-bit samples are silent at their middle; signed 16-bit ones at 0.
    return m_nAudioBits == 16 ? 0 : 128;
}

void CPlayData::MakeSilenceBlock() {
    const DWORD align = std::max<DWORD>(1, DWORD{m_nAudioChannels} * (m_nAudioBits / 8));
    DWORD length = m_nAudioBlockSize;
    if (length == 0 || length >= CFrameDecoder::kMaxFrameBytes) {
        // One frame of the recording's sound, or the short block the recorders fall back to.
        const DWORD perSecond = DWORD{m_nAudioRate} * 100 * align;
        length = m_nFrameRate != 0 && m_nRateUnit == 1 && perSecond != 0 ? perSecond / m_nFrameRate
                                                                         : kFallbackSilenceBytes;
    }
    // Whole samples, so that the sound after the silence stays aligned.
    length -= length % align;
    m_pAudioBlock.assign(length, AudioSilenceByte());
    m_nAudioBlockSize = length;
}

bool CPlayData::ReadRawAudio(long long frame, DWORD length) {
    if (length == 0 || length == CFrameDecoder::kNone || length >= CFrameDecoder::kMaxFrameBytes) {
        MakeSilenceBlock();
        return false;
    }
    m_pAudioBlock.assign(RoundUpToSector(length), AudioSilenceByte());
    if (!m_decoder.ReadAudioBlock(m_pAudioBlock, frame)) {
        MakeSilenceBlock();
        return false;
    }
    m_nAudioBlockSize = length;
    return true;
}

bool CPlayData::ReadFileAudio(DWORD frame) {
    if (!m_fileRecReader.ReadAudio(static_cast<int>(frame))) {
        MakeSilenceBlock();
        return false;
    }
    m_pAudioBlock = m_fileRecReader.GetAudioBuffer();
    m_nAudioBlockSize = m_fileRecReader.GetAudioSize();
    return true;
}

bool CPlayData::ReadNextAudioBlock(DWORD& index, BYTE type) {
    if (index >= m_nFrameCount) {
        m_nAudioBlockSize = 0;
        return false;
    }
    if (IsRawRecording(type)) {
        long long frame = index;
        const DWORD length = m_decoder.FindAudioFrame(frame);
        index = static_cast<DWORD>(frame);
        return ReadRawAudio(frame, length);
    }
    if (IsFileRecording(type)) {
        return ReadFileAudio(index);
    }
    return false;
}

bool CPlayData::ReadAudioBlock(DWORD index, BYTE type) {
    if (index >= m_nFrameCount) {
        m_nAudioBlockSize = 0;
        return false;
    }
    if (IsRawRecording(type)) {
        return ReadRawAudio(index, m_decoder.GetAudioSize(index));
    }
    if (IsFileRecording(type)) {
        return ReadFileAudio(index);
    }
    return false;
}
