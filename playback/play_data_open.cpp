// Opening a recording in CPlayData: the selected entry handed to its reader (the frame decoder,
// the file-layout recording reader, or the log reader for the marked logs), then the recording's
// format and its records (event moments or clips) taken from that reader.
#include "platform/core/index_error.h"
#include "playback/play_data.h"

#include <algorithm>

namespace {

constexpr BYTE kOpened = 1;
constexpr const char* kRecordTimePattern = "%Y/%m/%d %H:%M:%S";

// Seconds per rate unit of a rate-unit code (1 per second, 2 per minute, 3 per hour); other codes
// leave the value as it was.
WORD SecondsOfRateUnit(BYTE code, WORD previous) {
    switch (code) {
    case 1:
        return 1;
    case 2:
        return 60;
    case 3:
        return 3600;
    default:
        return previous;
    }
}

// Video kind of a file reader's coding mode: MPEG-4 (3), the further coding (2), else JPEG (1).
BYTE VideoKindOfMode(BYTE mode) {
    return mode == kModeMpeg4 || mode == kModeFurther ? mode : 1;
}

// The first of the values that is not 0, else the last one.
template <class T> T FirstSet(std::initializer_list<T> values) {
    for (const T value : values) {
        if (value != 0) {
            return value;
        }
    }
    return *(values.end() - 1);
}

// A sound format: its rate in units of 100 Hz, channels and bits per sample.
struct CardSoundFormat {
    WORD rate = 0;
    BYTE channels = 0;
    BYTE bits = 0;
    bool IsWhole() const { return rate != 0 && channels != 0 && bits != 0; }
};

// The sound format the headers of a recording's areas name where the card gave them, each value
// from the first header that names it, in the order of the areas. A header the load made up in
// place of a lost one carries marks of the program's own in those fields, and so does the end
// header of an area whose start header it made up (the list writes them into both); an end header
// after a start the list cut out of a recording is still the card's.
CardSoundFormat SoundOfGivenHeaders(const CUnitArray<CQLAreaDat>& areas) {
    CardSoundFormat format;
    const auto take = [&format](const CAreaHeader& header) {
        if (header.IsSynthesised()) {
            return;
        }
        format.rate = format.rate != 0 ? format.rate : header.GetWord(CChunkHeader::kWord22);
        format.channels = format.channels != 0 ? format.channels : header.GetByte(CChunkHeader::kByte24);
        format.bits = format.bits != 0 ? format.bits : header.GetByte(CChunkHeader::kByte25);
    };
    for (const CQLAreaDat& area : areas) {
        const bool startMadeUp = area.GetStartHeader().IsSynthesised() && !area.StartsAtCut();
        take(area.GetStartHeader());
        if (!startMadeUp) {
            take(area.GetEndHeader());
        }
    }
    return format;
}

// Whether a frame's sound of frameBytes at frames a second is a second of format's sound: the
// recorders give each frame its share of the second, a few samples more or less.
bool FitsFrameSound(const CardSoundFormat& format, DWORD frameBytes, WORD framesPerSecond) {
    const std::uint64_t perSecond =
        std::uint64_t{format.rate} * 100 * format.channels * ((format.bits + 7u) / 8u);
    const std::uint64_t framed = std::uint64_t{frameBytes} * framesPerSecond;
    const std::uint64_t apart = perSecond > framed ? perSecond - framed : framed - perSecond;
    return perSecond != 0 && apart * 8 <= perSecond;
}

} // namespace

void CPlayData::TakeCardSoundFormat() {
    if (m_bHasAudio == 0) {
        return;
    }
    CUnitArray<CQLAreaDat> areas;
    for (int a = 0; a < m_decoder.GetAreaCount(); ++a) {
        areas.Add(m_decoder.GetArea(a));
    }
    if (const CardSoundFormat own = SoundOfGivenHeaders(areas); own.IsWhole()) {
        m_nAudioRate = own.rate;
        m_nAudioChannels = own.channels;
        m_nAudioBits = own.bits;
        return;
    }
    // The card lost every header of the recording that names its sound: the recorder records the
    // same sound in its other recordings, whose headers name it, where the frames' own sound is as
    // long as a frame's share of a second of it. Nothing else is taken for it: written under
    // another format, the sound is noise.
    const DWORD frameBytes = m_decoder.GetFrameSoundBytes();
    const WORD fps = m_decoder.GetRateUnit() == 1 ? m_decoder.GetFrameRate() : 0;
    if (frameBytes != 0 && fps != 0) {
        for (const CUnitArray<CQLRecList>* list : {&m_rawCard.GetNormalList(), &m_rawCard.GetEventList()}) {
            for (const CQLRecList& other : *list) {
                const CardSoundFormat format = SoundOfGivenHeaders(other.GetAreas());
                if (format.IsWhole() && FitsFrameSound(format, frameBytes, fps)) {
                    m_nAudioRate = format.rate;
                    m_nAudioChannels = format.channels;
                    m_nAudioBits = format.bits;
                    return;
                }
            }
        }
    }
    // The sound is kept out of every output and play, and the outputs say so.
    m_bHasAudio = 0;
    m_bSoundFormatLost = 1;
}

const CString& CPlayData::GetRecordText(WORD index) const {
    if (index >= m_pRecordText.size()) {
        throw CIndexError(index, static_cast<long long>(m_pRecordText.size()));
    }
    return m_pRecordText[index];
}

void CPlayData::AllocateRecords(WORD count) {
    m_pRecordText.assign(count, CString());
    m_pRecordEventFlags.assign(count, 0);
    m_pRecordEventCodes.assign(count, 0);
    m_pRecordPosition.assign(count, 0);
    if (count == 0) {
        m_pRecordText.shrink_to_fit();
        m_pRecordEventFlags.shrink_to_fit();
        m_pRecordEventCodes.shrink_to_fit();
        m_pRecordPosition.shrink_to_fit();
    }
}

void CPlayData::BuildRawRecords() {
    AllocateRecords(m_nRecordCount);
    const CUnitArray<CTime>& times = m_decoder.GetEventTimes();
    const CUnitArray<UINT>& flags = m_decoder.GetEventFlags();
    const CUnitArray<UINT>& frames = m_decoder.GetEventFrames();
    for (WORD i = 0; i < m_nRecordCount; ++i) {
        // The labels follow the seconds without a separator, as the record list shows them.
        m_pRecordText[i] = times.GetAt(i).Format(kRecordTimePattern) + m_decoder.FormatEventLabels(i);
        m_pRecordEventFlags[i] = flags.GetAt(i);
        m_pRecordEventCodes[i] = m_decoder.GetEventCode(i);
        m_pRecordPosition[i] = i < frames.GetSize() ? frames.GetAt(i) : 0;
    }
}

BYTE CPlayData::OpenRecordingRaw() {
    // What the card could not give before may read again once the recording is opened anew.
    m_unreadableFrames.clear();
    m_nFetchCameras = kEveryCamera;
    const HWND owner = m_hDecoderOwner != 0 ? m_hDecoderOwner : m_hOwner;
    BYTE result = 0;
    switch (m_nListKind) {
    case kKindExtract:
        result = m_rawCard.OpenExtractRecording(m_nSelIndex, m_decoder, owner);
        break;
    case kKindNormal:
        result = m_rawCard.OpenNormalRecording(m_nSelIndex, m_decoder, owner);
        break;
    case kKindEvent:
        result = m_rawCard.OpenEventRecording(m_nSelIndex, m_decoder, owner);
        break;
    default:
        return 0;
    }
    if (result != kOpened) {
        return result;
    }
    m_nRecordCount = static_cast<WORD>(std::min(m_decoder.GetEventCount(), 0xFFFF));
    m_nFrameRate = static_cast<BYTE>(m_decoder.GetFrameRate());
    m_nRateUnit = SecondsOfRateUnit(m_decoder.GetRateUnit(), m_nRateUnit);
    m_nFrameCount = m_decoder.GetFrameCount();
    m_nVideoKind = m_decoder.GetCodec();
    m_nFrameWidth = static_cast<DWORD>(m_decoder.GetWidth());
    m_nFrameHeight = static_cast<DWORD>(m_decoder.GetHeight());
    m_nDispWidth = 640;
    m_nDispHeight = m_nFrameWidth != 0 ? m_nFrameHeight * 640 / m_nFrameWidth : m_nFrameHeight;

    // The sound's format from the headers of the first area, else of the last.
    const CQLAreaDat& first = m_decoder.GetArea(0);
    const CQLAreaDat& last = m_decoder.GetArea(m_decoder.GetAreaCount() - 1);
    const CAreaHeader* headers[] = {&first.GetStartHeader(), &first.GetEndHeader(), &last.GetStartHeader(),
                                    &last.GetEndHeader()};
    m_nAudioRate = FirstSet<WORD>(
        {headers[0]->GetWord(CChunkHeader::kWord22), headers[1]->GetWord(CChunkHeader::kWord22),
         headers[2]->GetWord(CChunkHeader::kWord22), headers[3]->GetWord(CChunkHeader::kWord22)});
    m_nAudioChannels = FirstSet<BYTE>(
        {headers[0]->GetByte(CChunkHeader::kByte24), headers[1]->GetByte(CChunkHeader::kByte24),
         headers[2]->GetByte(CChunkHeader::kByte24), headers[3]->GetByte(CChunkHeader::kByte24)});
    m_nAudioBits = FirstSet<BYTE>(
        {headers[0]->GetByte(CChunkHeader::kByte25), headers[1]->GetByte(CChunkHeader::kByte25),
         headers[2]->GetByte(CChunkHeader::kByte25), headers[3]->GetByte(CChunkHeader::kByte25)});

    m_bHasAudio = m_decoder.HasAudio() ? 1 : 0;
    m_bSoundFormatLost = 0;
    TakeCardSoundFormat();
    m_bAuxTrace = m_decoder.HasPerFrameWord() ? 1 : 0;
    m_nChannelMask = m_decoder.GetChannelMask();
    m_nChannelCount = std::min<BYTE>(m_decoder.GetSubChannels(), kSlotCount);
    if (m_nChannelCount != 0) {
        m_nSubFrameWidth = static_cast<DWORD>(m_decoder.GetSubWidth());
        m_nSubFrameHeight = static_cast<DWORD>(m_decoder.GetSubHeight());
        for (BYTE slot = 0; slot < m_nChannelCount; ++slot) {
            m_slots[slot].width = 320;
            m_slots[slot].height = 240;
        }
        m_nSubFrameRate = static_cast<BYTE>(m_decoder.GetSubFrameRate());
        m_nSubRateUnit = SecondsOfRateUnit(m_decoder.GetSubRateUnit(), m_nSubRateUnit);
    }
    if (m_nRecordCount != 0) {
        BuildRawRecords();
    }
    return kOpened;
}

bool CPlayData::RebuildRecordTexts(BYTE type) {
    if (type != kTypeRawNormal && type != kTypeRawEvent) {
        return true;
    }
    m_nRecordCount = static_cast<WORD>(std::min(m_decoder.GetEventCount(), 0xFFFF));
    // No moments (yet): the records built before stay.
    if (m_nRecordCount != 0) {
        BuildRawRecords();
    }
    return true;
}

bool CPlayData::ReopenDecoders() {
    if (m_decoder.GetCodec() != CFrameDecoder::kCodecH264 || m_decoder.GetFrameCount() == 0) {
        return false;
    }
    // A tile of the 16-split can no longer go on from the decoders' last picture.
    m_nTileDecoded = -1;
    const bool main = m_decoder.OpenMainDecoder();
    const bool sub = m_decoder.OpenSubDecoder();
    return main && sub;
}

BYTE CPlayData::OpenRecordingFile() {
    BYTE result = 0;
    switch (m_nListKind) {
    case kKindNormal:
        result = m_fileCard.OpenNormalRecording(m_nSelIndex, m_fileRecReader, m_hOwner);
        break;
    case kKindEvent:
        result = m_fileCard.OpenEventRecording(m_nSelIndex, m_fileRecReader, m_hOwner);
        break;
    default:
        return 0;
    }
    // A load that did not finish leaves the format of the recording before.
    if (result != kOpened) {
        return result;
    }
    const CFileRecReader& reader = m_fileRecReader;
    const std::size_t records = std::min<std::size_t>(reader.GetEventTimes().size(), 0xFFFF);
    m_nRecordCount = static_cast<WORD>(records);
    m_nFrameRate = static_cast<BYTE>(reader.GetFrameRate());
    m_nRateUnit = 1;
    m_nFrameCount = static_cast<DWORD>(std::max(reader.GetFrameCount(), 0));
    m_nChannelMask = 1;
    m_nVideoKind = VideoKindOfMode(reader.GetMode());
    m_nFrameWidth = m_nDispWidth = static_cast<DWORD>(reader.GetWidth());
    m_nFrameHeight = m_nDispHeight = static_cast<DWORD>(reader.GetHeight());
    m_bHasAudio = reader.HasAudio() ? 1 : 0;
    m_bSoundFormatLost = 0;
    // The file-layout recorders record 8 kHz 8-bit mono.
    m_nAudioRate = 80;
    m_nAudioBits = 8;
    m_nAudioChannels = 1;
    if (m_nRecordCount != 0) {
        AllocateRecords(m_nRecordCount);
        for (WORD i = 0; i < m_nRecordCount; ++i) {
            m_pRecordText[i] =
                reader.GetEventTimes()[i].Format(kRecordTimePattern) + reader.FormatEventLabels(i);
            m_pRecordEventFlags[i] = reader.GetEventWords()[i];
            if (i < reader.GetEventFrames().size()) {
                m_pRecordPosition[i] = static_cast<DWORD>(std::max(reader.GetEventFrames()[i], 0));
            }
        }
    }
    return kOpened;
}

bool CPlayData::LoadContinuousFile() {
    if (m_nListKind != kKindLog) {
        return false;
    }
    const std::vector<BYTE>& flags = m_log.flags;
    if (m_fileCard.OpenSelectedLogs(m_fileLogReader, flags, m_nSelLogCount, m_hOwner) != kOpened) {
        return false;
    }
    const CFileLogReader& reader = m_fileLogReader;
    m_nFrameCount = static_cast<DWORD>(reader.GetSampleCount());
    m_nRateUnit = 1;
    m_nFrameRate = 1;
    m_nChannelMask = 1;
    m_nVideoKind = VideoKindOfMode(reader.GetMode());
    m_nFrameWidth = static_cast<DWORD>(reader.GetPreparedWidth());
    m_nFrameHeight = static_cast<DWORD>(reader.GetPreparedHeight());
    m_nDispWidth = static_cast<DWORD>(reader.GetCurrentWidth());
    m_nDispHeight = static_cast<DWORD>(reader.GetCurrentHeight());
    m_nRecordCount = static_cast<WORD>(std::min<std::size_t>(reader.GetEventWords().size(), 0xFFFF));
    m_bHasAudio = 0;
    if (m_nRecordCount != 0) {
        AllocateRecords(m_nRecordCount);
        for (WORD i = 0; i < m_nRecordCount; ++i) {
            m_pRecordEventFlags[i] = reader.GetEventWords()[i];
        }
    }
    return true;
}

BYTE CPlayData::LoadContinuousRaw() {
    if (m_nListKind != kKindLog) {
        return 0;
    }
    const HWND owner = m_hDecoderOwner != 0 ? m_hDecoderOwner : m_hOwner;
    const BYTE result = m_rawCard.OpenSelectedLogs(m_sequence, m_log.flags, m_nSelLogCount, owner);
    if (result != kOpened) {
        return result;
    }
    // Logs the card could give no record of are not a history of empty records.
    if (m_sequence.GetRecordsRead() == 0 && m_sequence.ReadFailed()) {
        m_sequence.Close();
        return 0;
    }
    const CPlaySequence& sequence = m_sequence;
    m_nFrameCount = sequence.GetCount();
    m_nFrameRate = static_cast<BYTE>(sequence.GetRecordsPerSecond());
    m_nRateUnit = 1;
    // The sequence names the cameras of each index, not a mask of the whole drive.
    m_nChannelMask = 0;
    m_nChannelCount = std::min<BYTE>(sequence.GetChannelCount(), kSlotCount);
    m_bAuxTrace = sequence.HasExtraWord() ? 1 : 0;
    m_nVideoKind = sequence.GetVideoKind();
    m_nFrameWidth = static_cast<DWORD>(sequence.GetPictureWidth());
    m_nFrameHeight = static_cast<DWORD>(sequence.GetPictureHeight());
    m_nDispWidth = sequence.GetJpegWidth();
    m_nDispHeight = sequence.GetJpegHeight();
    const std::vector<DWORD>& events = sequence.GetEventFlags();
    m_nRecordCount = static_cast<WORD>(std::min<std::size_t>(events.size(), 0xFFFF));
    m_bHasAudio = 0;
    if (m_nRecordCount != 0) {
        // The history's records carry no time text of their own; their codes stay 0.
        AllocateRecords(m_nRecordCount);
        std::copy_n(events.begin(), m_nRecordCount, m_pRecordEventFlags.begin());
    }
    return kOpened;
}

bool CPlayData::SyncSequenceFrameSize(BYTE family) {
    if (family != kFamilyRaw) {
        return true;
    }
    const auto width = static_cast<DWORD>(m_sequence.GetPictureWidth());
    const auto height = static_cast<DWORD>(m_sequence.GetPictureHeight());
    if (width == m_nFrameWidth && height == m_nFrameHeight) {
        return true;
    }
    m_nFrameWidth = m_nDispWidth = width;
    m_nFrameHeight = m_nDispHeight = height;
    return false;
}
