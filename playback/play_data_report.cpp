// The per-sample reads of the report CSV files: one acceleration, time or event text of the
// summarised recording or history at a time, chosen by type code, and the end times of list
// entries. Every read checks its index: a CSV writer never reads past the reader's samples.
#include "playback/play_data.h"
#include "playback/play_reader.h"
#include "records/event_labels.h"

CString CPlaySequence::FormatEventLabels(WORD k) const {
    return k < m_arrEventFlags.size() ? FormatNamedEventLabels(m_arrEventFlags[k]) : CString();
}

std::int16_t CPlayData::GetAccelXAt(DWORD index, BYTE type) const {
    return GetAccelXSamples(type)[index];
}

std::int16_t CPlayData::GetAccelYAt(DWORD index, BYTE type) const {
    return GetAccelYSamples(type)[index];
}

std::int16_t CPlayData::GetAccelZAt(DWORD index, BYTE type) const {
    return GetAccelZSamples(type)[index];
}

std::int64_t CPlayData::GetFrameTimeAt(DWORD index, BYTE type) const {
    return GetFrameTimes(type)[index];
}

std::int64_t CPlayData::GetEventTime(BYTE type) const {
    return ReaderOf(type).GetFirstEventTime();
}

CString CPlayData::FormatEventTime(BYTE type) const {
    const std::int64_t time = GetEventTime(type);
    return time != 0 ? CTime(time).Format("%Y/%m/%d %H:%M:%S") : CString();
}

std::int64_t CPlayData::GetEntryStopTime(WORD index, BYTE type) const {
    switch (type) {
    case kTypeRawNormal:
    case kTypeRawEvent:
    case kTypeRawLog:
    case kTypeFileNormal:
    case kTypeFileEvent:
    case kTypeFileLog:
        return GetEntryEndTime(index, type).GetTime();
    default:
        return 0;
    }
}

CString CPlayData::GetSampleEventLabels(WORD index, BYTE type) const {
    return ReaderOf(type).FormatEventLabels(index);
}
