// The per-frame columns, times, segments and positions of CPlayData's open recording by type code:
// each asked of the reader the type code names (ReaderOf: the frame decoder for 0x10-0x12, the
// history sequence for 0x14, the file-layout recording reader for 0x21 and 0x22, the log reader
// for 0x24), through IPlayReader.
#include "playback/play_data.h"

#include "playback/play_readers.h"

const IPlayReader* CPlayData::ReaderFor(BYTE type) const {
    if (IsRawRecording(type)) {
        return m_decoderReader.get();
    }
    if (IsFileRecording(type)) {
        return m_fileRecPlayReader.get();
    }
    if (type == kTypeRawLog) {
        return m_sequenceReader.get();
    }
    return type == kTypeFileLog ? m_fileLogPlayReader.get() : nullptr;
}

const IPlayReader& CPlayData::ReaderOf(BYTE type) const {
    static const CNoPlayReader none;
    const IPlayReader* reader = ReaderFor(type);
    return reader != nullptr ? *reader : none;
}

CSampleView<std::int16_t> CPlayData::GetAccelXSamples(BYTE type) const {
    return ReaderOf(type).GetAccelXSamples();
}

CSampleView<std::int16_t> CPlayData::GetAccelYSamples(BYTE type) const {
    return ReaderOf(type).GetAccelYSamples();
}

CSampleView<std::int16_t> CPlayData::GetAccelZSamples(BYTE type) const {
    return ReaderOf(type).GetAccelZSamples();
}

CSampleView<std::int64_t> CPlayData::GetFrameTimes(BYTE type) const {
    return ReaderOf(type).GetFrameTimes();
}

CSampleView<DWORD> CPlayData::GetSpeedSamples(BYTE type) const {
    return ReaderOf(type).GetSpeedSamples();
}

CSampleView<WORD> CPlayData::GetPulseSamples(BYTE type) const {
    return ReaderOf(type).GetPulseSamples();
}

CSampleView<std::int16_t> CPlayData::GetAuxSamples(BYTE type) const {
    return ReaderOf(type).GetAuxSamples();
}

CTime CPlayData::GetStartTime(BYTE type) const {
    return ReaderOf(type).GetStartTime();
}

CTime CPlayData::GetEndTime(BYTE type) const {
    return ReaderOf(type).GetEndTime(m_nFrameCount);
}

CTime CPlayData::GetMidTime(BYTE type) const {
    return ReaderOf(type).GetMidTime(m_nFrameCount);
}

CString CPlayData::FormatRecordTime(WORD index, BYTE type) const {
    return ReaderOf(type).FormatRecordTime(index);
}

WORD CPlayData::GetSegmentCount(BYTE type) const {
    return ReaderOf(type).GetSegmentCount();
}

DWORD CPlayData::GetSegmentStartFrame(WORD index, BYTE type) const {
    return ReaderOf(type).GetSegmentStartFrame(index);
}

BYTE CPlayData::GetSegmentKind(WORD index, BYTE type) const {
    return ReaderOf(type).GetSegmentKind(index);
}

WORD CPlayData::GetLastSegmentIndex(BYTE type) const {
    // Only the raw-layout sequence keeps segments with a last index; the normal and event lists
    // answer the sequence's too, as the history's graph reads it whichever list is shown. This is
    // the history's answer, not the open reader's, so it stays a test of the type code.
    if (type == kTypeRawLog || type == kTypeRawNormal || type == kTypeRawEvent) {
        return m_sequence.GetSegmentCount();
    }
    return 0;
}

std::span<const std::array<std::int32_t, 2>> CPlayData::GetSegmentRanges(BYTE type) const {
    return ReaderOf(type).GetSegmentRanges();
}

BYTE CPlayData::GetChannelModeBits(BYTE type) const {
    return ReaderOf(type).GetChannelModeBits();
}

bool CPlayData::HasPositions(BYTE type) const {
    return ReaderOf(type).HasPositions();
}

bool CPlayData::CheckPositionData(BYTE type) {
    const IPlayReader* reader = ReaderFor(type);
    if (reader == nullptr) {
        return false;
    }
    if (reader->HasPositions()) {
        m_nPosFlags |= kPosHasData;
    }
    return true;
}

bool CPlayData::LoadFirstPosition(BYTE type) {
    const IPlayReader* reader = ReaderFor(type);
    if (reader == nullptr) {
        return false;
    }
    reader->GetFirstPosition(m_dLatitude, m_dLongitude);
    return true;
}

CString CPlayData::FormatDeviceTime(BYTE type) const {
    return ReaderOf(type).FormatDeviceTime();
}

CString CPlayData::FormatGpsTime(BYTE type) const {
    return ReaderOf(type).FormatGpsTime();
}
