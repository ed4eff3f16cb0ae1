// CPlayData: the field texts of a list entry that the export names its files with and writes into
// its property file.
#include "platform/core/index_error.h"
#include "playback/play_data.h"

namespace {

// Year down to second in fourteen digits without separators: the texts sort in time order and hold
// no character that a file name forbids.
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

// An empty recording throws here, so the getters that read an area report it as an exception and
// not as an empty text.
const CQLAreaDat& FirstArea(const CQLRecList& recording) {
    if (!recording.HasAreas()) {
        throw CIndexError(0, 0);
    }
    return recording.GetAreas().GetAt(0);
}

// The test comes first because an empty list has no last index: a count of 0 less 1 would not name
// an entry.
const CQLAreaDat& LastArea(const CQLRecList& recording) {
    if (!recording.HasAreas()) {
        throw CIndexError(0, 0);
    }
    return recording.GetAreas().GetAt(recording.GetAreaCount() - 1);
}

// The text of a recording, of a log, or (neither) the text of other lists.
template <class OfRecording, class OfLog>
CString TextOf(const CQLRecList* recording, const CQLLogList* log, OfRecording ofRecording, OfLog ofLog,
               const char* other = "") {
    // Each callback runs only for a pointer that is set, so the lambdas below may use their
    // reference without a test.
    if (recording != nullptr) {
        return ofRecording(*recording);
    }
    return log != nullptr ? ofLog(*log) : CString(other);
}

} // namespace

// Null means that the type is not a raw recording, which sends TextOf on to the log or the
// fallback text. For the three raw types the index goes to GetAt as it is, so the caller must keep
// it within that list.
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

// The device is the second text unit and the card the first, in recordings and logs alike;
// GetEntrySdCardId reads the other one. Types that are neither give an empty text.
CString CPlayData::GetEntryDeviceId(BYTE type, WORD index) const {
    return TextOf(
        RawRecordingOf(type, index), RawLogOf(type, index),
        [](const CQLRecList& r) {
            return FirstArea(r).GetEndHeader().GetRecSettings().GetSecondTextUnit().GetText();
        },
        [](const CQLLogList& l) { return l.GetStartRecord().GetSecondText().GetText(); });
}

CString CPlayData::GetEntrySdCardId(BYTE type, WORD index) const {
    return TextOf(
        RawRecordingOf(type, index), RawLogOf(type, index),
        [](const CQLRecList& r) {
            return FirstArea(r).GetEndHeader().GetRecSettings().GetFirstTextUnit().GetText();
        },
        [](const CQLLogList& l) { return l.GetStartRecord().GetFirstText().GetText(); });
}

// A recording's start comes from its first area, corrected with the key that the same header
// supplies. An extracted piece never looks at its areas here, so it gets a time even when it has
// none.
CString CPlayData::GetEntryDriveStartTime(BYTE type, WORD index) const {
    return TextOf(
        RawRecordingOf(type, index), RawLogOf(type, index),
        [type](const CQLRecList& r) {
            // A piece of the extraction keeps the times of the whole recording it was cut from.
            if (type == kTypeRawExtract) {
                return ExportTime(r.GetExtractCounts().recordingStart);
            }
            const CAreaHeader& end = FirstArea(r).GetEndHeader();
            return ExportTime(end.GetStartTime(end.GetTimeCorrectionKey()));
        },
        [](const CQLLogList& l) { return ExportTime(l.GetStartTimeValue()); });
}

// The counterpart of the start time reads the last area, since a recording can span several; with
// one area both use the same header.
CString CPlayData::GetEntryDriveEndTime(BYTE type, WORD index) const {
    return TextOf(
        RawRecordingOf(type, index), RawLogOf(type, index),
        [type](const CQLRecList& r) {
            if (type == kTypeRawExtract) {
                return ExportTime(r.GetExtractCounts().recordingEnd);
            }
            const CAreaHeader& end = LastArea(r).GetEndHeader();
            return ExportTime(end.GetEndTime(end.GetTimeCorrectionKey()));
        },
        [](const CQLLogList& l) { return ExportTime(LogEndTime(l)); });
}

// Movie times come from the recording's own frames, so for an extracted piece they cover the piece
// alone, while the drive times cover the whole recording.
CString CPlayData::GetEntryMovieStartTime(BYTE type, WORD index) const {
    return TextOf(
        RawRecordingOf(type, index), RawLogOf(type, index),
        [](const CQLRecList& r) { return ExportTime(r.GetStartFrameTime()); },
        [](const CQLLogList& l) { return ExportTime(l.GetStartTime()); });
}

// A log has no separate movie end: it gives the same LogEndTime as for the drive.
CString CPlayData::GetEntryMovieEndTime(BYTE type, WORD index) const {
    return TextOf(
        RawRecordingOf(type, index), RawLogOf(type, index),
        [](const CQLRecList& r) { return ExportTime(r.GetEndFrameTime()); },
        [](const CQLLogList& l) { return ExportTime(LogEndTime(l)); });
}

// The last area decides for the whole recording. Code 10 gives 1920x1080, and a code not listed,
// such as 8, gives 640x480. A log has no picture and gives an empty text, while types that are
// neither still get 640x480.
CString CPlayData::GetEntryResolution(BYTE type, WORD index) const {
    return TextOf(
        RawRecordingOf(type, index), RawLogOf(type, index),
        [](const CQLRecList& r) -> CString {
            switch (LastArea(r).GetEndHeader().GetResolution()) {
            case 7:
                return "1280x720";
            case 10:
                return "1920x1080";
            case 12:
                return "1536x1080";
            default:
                return "640x480";
            }
        },
        [](const CQLLogList&) { return CString(); }, "640x480");
}
