// CPlayData: the field texts of a list entry that the export names its files with and writes into
// its property file.
#include "platform/core/index_error.h"
#include "playback/play_data.h"

namespace {

constexpr const char* kExportTimePattern = "%Y%m%d%H%M%S";

CString ExportTime(CTime time) {
    return time.Format(kExportTimePattern);
}

// The log's time for the drive's and the movie's end: its last record's, with the log's offset
// when the recorder kept one.
CTime LogEndTime(const CQLLogList& log) {
    return log.UsesTimeOffset() ? log.GetEndRecord().GetOffsetTime(log.GetTimeOffset())
                                : log.GetEndRecord().GetTime();
}

const CQLAreaDat& FirstArea(const CQLRecList& recording) {
    if (!recording.HasAreas()) {
        throw CIndexError(0, 0);
    }
    return recording.GetAreas().GetAt(0);
}

const CQLAreaDat& LastArea(const CQLRecList& recording) {
    if (!recording.HasAreas()) {
        throw CIndexError(0, 0);
    }
    return recording.GetAreas().GetAt(recording.GetAreaCount() - 1);
}

} // namespace

const CQLRecList* CPlayData::RawRecordingOf(BYTE type, WORD index) const {
    const CUnitArray<CQLRecList>* list = nullptr;
    switch (type) {
    case kTypeRawExtract:
        list = &m_rawCard.GetExtractList();
        break;
    case kTypeRawNormal:
        list = &m_rawCard.GetNormalList();
        break;
    case kTypeRawEvent:
        list = &m_rawCard.GetEventList();
        break;
    default:
        return nullptr;
    }
    return &list->GetAt(index);
}

const CQLLogList* CPlayData::RawLogOf(BYTE type, WORD index) const {
    return type == kTypeRawLog ? &m_rawCard.GetLogList().GetAt(index) : nullptr;
}

CString CPlayData::GetEntryDeviceId(BYTE type, WORD index) const {
    if (const CQLRecList* recording = RawRecordingOf(type, index)) {
        return FirstArea(*recording).GetEndHeader().GetRecSettings().GetSecondTextUnit().GetText();
    }
    if (const CQLLogList* log = RawLogOf(type, index)) {
        return log->GetStartRecord().GetSecondText().GetText();
    }
    return CString();
}

CString CPlayData::GetEntrySdCardId(BYTE type, WORD index) const {
    if (const CQLRecList* recording = RawRecordingOf(type, index)) {
        return FirstArea(*recording).GetEndHeader().GetRecSettings().GetFirstTextUnit().GetText();
    }
    if (const CQLLogList* log = RawLogOf(type, index)) {
        return log->GetStartRecord().GetFirstText().GetText();
    }
    return CString();
}

CString CPlayData::GetEntryDriveStartTime(BYTE type, WORD index) const {
    if (const CQLRecList* recording = RawRecordingOf(type, index)) {
        const CChunkHeader& end = FirstArea(*recording).GetEndHeader();
        return ExportTime(end.GetStartTime(end.GetTimeCorrectionKey()));
    }
    if (const CQLLogList* log = RawLogOf(type, index)) {
        return ExportTime(log->GetStartTimeValue());
    }
    return CString();
}

CString CPlayData::GetEntryDriveEndTime(BYTE type, WORD index) const {
    if (const CQLRecList* recording = RawRecordingOf(type, index)) {
        const CChunkHeader& end = LastArea(*recording).GetEndHeader();
        return ExportTime(end.GetEndTime(end.GetTimeCorrectionKey()));
    }
    if (const CQLLogList* log = RawLogOf(type, index)) {
        return ExportTime(LogEndTime(*log));
    }
    return CString();
}

CString CPlayData::GetEntryMovieStartTime(BYTE type, WORD index) const {
    if (const CQLRecList* recording = RawRecordingOf(type, index)) {
        return ExportTime(recording->GetStartFrameTime());
    }
    if (const CQLLogList* log = RawLogOf(type, index)) {
        return ExportTime(log->GetStartTime());
    }
    return CString();
}

CString CPlayData::GetEntryMovieEndTime(BYTE type, WORD index) const {
    if (const CQLRecList* recording = RawRecordingOf(type, index)) {
        return ExportTime(recording->GetEndFrameTime());
    }
    if (const CQLLogList* log = RawLogOf(type, index)) {
        return ExportTime(LogEndTime(*log));
    }
    return CString();
}

CString CPlayData::GetEntryResolution(BYTE type, WORD index) const {
    if (const CQLRecList* recording = RawRecordingOf(type, index)) {
        switch (LastArea(*recording).GetEndHeader().GetResolution()) {
        case 7:
            return "1280x720";
        case 10:
            return "1920x1080";
        case 12:
            return "1536x1080";
        default:
            return "640x480";
        }
    }
    if (RawLogOf(type, index) != nullptr) {
        return CString();
    }
    return "640x480";
}
