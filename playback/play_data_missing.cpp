// CPlayData: when the still conversion accepts a frame without its picture. A PC copy may lack the
// start of the recording it was copied from; the stills of those frames are not failures.
#include "playback/play_data.h"

namespace {

// The decoder holds stored data for the frame (its length is neither unknown nor missing).
bool HasStoredData(const CFrameDecoder& decoder, long long i) {
    const DWORD size = decoder.GetFrameSize(i);
    return size != 0 && size != CFrameDecoder::kNone;
}

} // namespace

bool CPlayData::IsMissingMainFrameAccepted(DWORD index, BYTE type) const {
    // Only an area indexed whole can tell how much of it the copy holds.
    if (!IsRawRecording(type) || m_rawCard.GetSourceKind() != 3 || m_decoder.GetAreaCount() == 0 ||
        m_decoder.GetFrameArea(index) != 0 || !m_decoder.IsAreaIndexed(0)) {
        return false;
    }
    const DWORD frames = m_decoder.GetFrameCount();
    long long held = 0;
    for (long long i = 0; i < frames; ++i) {
        held += m_decoder.GetFrameArea(i) == 0 && HasStoredData(m_decoder, i) ? 1 : 0;
    }
    return held < m_decoder.GetArea(0).GetFrameCount();
}

bool CPlayData::IsMissingSubFrameAccepted(DWORD index, BYTE /*camera*/, BYTE type) const {
    if (!IsRawRecording(type) || m_decoder.GetAreaCount() == 0 || m_decoder.GetFrameArea(index) != 0) {
        return false;
    }
    for (long long i = 0; i <= index; ++i) {
        if (!HasStoredData(m_decoder, i)) {
            return false;
        }
    }
    return true;
}
