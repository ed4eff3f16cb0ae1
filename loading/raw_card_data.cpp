/*
 * Keeps the state of a loaded raw-layout source and turns it into the texts and numbers shown for
 * it. A source is named first, a load then fills the lists, block tables and read-failure counters
 * through setters and accessors, and closing empties the lists and tables again. The length,
 * record count and failure texts are worked out from that state on each call, with nothing cached.
 * List entries are addressed by 0-based index together with a list type.
 */
#include "loading/raw_card_data.h"

#include "cardformat/recorder_models.h"
#include "loading/duration_text.h"
#include "platform/core/paths.h"

namespace {

constexpr BYTE kStoppedVehicleKind = 4;
// A mask for one bit of the end header's flags, not a value to compare the whole byte with.
constexpr BYTE kTimeLapseFlag = 0x08;

} // namespace

CRawCardData::CRawCardData() = default;

// Changes the kind and path alone; lists, block tables, file count and reader stay as they were.
bool CRawCardData::SetSource(BYTE kind, const CString& path) {
    m_sourceKind = kind;
    if (kind == kCardSource) {
        m_sourcePath = path;
    } else {
        m_sourcePath.Empty();
    }
    return kind == kCardSource;
}

void CRawCardData::SetSourceInfo(const CString& path, WORD fileCount, BYTE kind, CCardReader* reader) {
    // The path is kept for every kind here, unlike in SetSource, because GetRootPath looks up the
    // mount point of a folder source from it.
    m_sourcePath = path;
    m_fileCount = fileCount;
    m_sourceKind = kind;
    m_reader = reader;
}

void CRawCardData::ClearBlockTables() {
    m_primarySubBlocks.clear();
    m_mirrorSubBlocks.clear();
    m_copyBlocks.clear();
    m_copySubBlocks.clear();
    m_copyMirrorBlocks.clear();
    m_copyMirrorSubBlocks.clear();
    // The flag falls together with the tables, so HasSystemSectors never answers true for
    // sub-blocks that were just emptied.
    m_systemSectorsKnown = false;
    m_subBlockCount = 0;
    m_copyCount = 0;
}

CString CRawCardData::GetRootPath() const {
    // An empty path is answered as it is, so after Close the result is empty text even though the
    // reader pointer is still set.
    if (m_sourceKind == kCardSource || m_reader == nullptr || m_sourcePath.IsEmpty()) {
        return m_sourcePath;
    }
    std::vector<MountEntry> mounts;
    if (!ReadMountTable(SystemRoots{}, mounts)) {
        return m_sourcePath;
    }
    const std::optional<MountEntry> mount = FindMountOf(mounts, ToNativePath(m_sourcePath.ToUtf8()));
    return mount ? CString::FromUtf8(mount->mount_point) : m_sourcePath;
}

bool CRawCardData::Close() {
    // The newest positions point into the lists emptied below, so they are reset in the same call;
    // GetRecordCounters then falls back to the primary block's counters.
    m_newestNormal = 0;
    m_newestEvent = 0;
    m_newestLog = 0;
    m_fileCount = 0;
    m_partitionCount = 0;
    m_areaFirst = 0;
    m_areaLast = 0;
    m_sourceKind = kNoSource;
    m_sourcePath.Empty();
    m_cardOpened = false;
    m_areaChoice = BlockCopyChoice();
    m_failedLoadReads = 0;
    m_unreadSectorsAtLoad = CSectorRuns();
    m_unreadableAreas = 0;
    m_normalList.RemoveAll();
    m_eventList.RemoveAll();
    m_logList.RemoveAll();
    // The extraction list names recordings of the source that is gone.
    m_extractList.RemoveAll();
    m_primary = CFormatBlock();
    m_mirror = CFormatBlock();
    ClearBlockTables();
    return true;
}

std::int64_t CRawCardData::GetEntryLength(int index, int listType) const {
    switch (listType) {
    case kNormalList:
        return m_normalList.GetAt(index).GetDuration();
    case kEventList:
        return m_eventList.GetAt(index).GetDuration();
    case kLogList:
        return m_logList.GetAt(index).GetDuration();
    default:
        return 0;
    }
}

CString CRawCardData::FormatDuration(int index, int listType) const {
    const CAreaHeader* stoppedEnd = nullptr;
    switch (listType) {
    case kNormalList: {
        // Only the end header of the recording's first area decides the suffix, and the reference
        // stays valid because the list is not changed before it is used.
        const CAreaHeader& end = m_normalList.GetAt(index).GetAreas().GetAt(0).GetEndHeader();
        if (end.GetKind() == kStoppedVehicleKind) {
            stoppedEnd = &end;
        }
        break;
    }
    case kEventList:
    case kLogList:
        break;
    default:
        // Other list types leave here, so the 0 that GetEntryLength gives for them is never
        // formatted as a length.
        return CString(" ");
    }
    const std::int64_t length = GetEntryLength(index, listType);

    CString text = DurationText(length);
    if (stoppedEnd != nullptr) {
        // Either the model or the flag bit is enough: flags 0x0A hold bit 0x08 and give the
        // time-lapse suffix, while 0x02 gives the other one unless the model decides.
        const bool timeLapse =
            HasTimeLapseParking(m_primary.GetModelNumber()) || (stoppedEnd->GetFlags() & kTimeLapseFlag) != 0;
        text += CString::FromUtf8(timeLapse ? " (タイムラプスモード)" : " (駐停車記録)");
    }
    return text;
}

std::int32_t CRawCardData::GetLogRecordCount(int index) const {
    const CQLLogList& entry = m_logList.GetAt(index);
    // Both end records count, hence the + 1: counters 5 to 9 are five records.
    return static_cast<std::int32_t>(entry.GetEndRecord().GetSampleCounter() -
                                     entry.GetStartRecord().GetSampleCounter() + 1);
}

void CRawCardData::SetSystemSectors(const SystemSectors& sectors) {
    m_mbr = sectors.mbr;
    m_areaFirst = sectors.areaFirst;
    m_areaLast = sectors.areaLast;
    // The count is replaced, not raised, so a RaiseSubBlockCount meant to last has to come after
    // this call.
    m_subBlockCount = sectors.subBlockCount;
    m_copyCount = static_cast<BYTE>(sectors.copyBlocks.size());
    m_primary = sectors.primary;
    m_primarySubBlocks = sectors.primarySubBlocks;
    m_mirror = sectors.mirror;
    m_mirrorSubBlocks = sectors.mirrorSubBlocks;
    m_copyBlocks = sectors.copyBlocks;
    m_copySubBlocks = sectors.copySubBlocks;
    m_copyMirrorBlocks = sectors.copyMirrorBlocks;
    m_copyMirrorSubBlocks = sectors.copyMirrorSubBlocks;
    m_systemSectorsKnown = true;
}

CString CRawCardData::DescribeFailedLoadReads() const {
    if (m_failedLoadReads == 0) {
        return CString();
    }
    CString text = CString::FromUtf8("入出力エラーが発生しました。");
    CString named;
    const auto name = [&named](const char* kind, const CUnitArray<CQLRecList>& list) {
        for (const CQLRecList& entry : list) {
            if (entry.GetUnreadAtLoad() == 0 || !entry.HasAreas()) {
                // An entry skipped for having no areas adds no name, so it can still lead to the
                // general sentence at the end.
                continue;
            }
            // A recording whose time could not be read is named without one, never by the
            // clock's origin.
            const CTime start = entry.GetStartTime();
            named += CString::FromUtf8("\n") + CString::FromUtf8(kind) +
                     (start.GetTime() != 0 ? start.Format("%Y/%m/%d %H:%M:%S")
                                           : CString::FromUtf8("（時刻不明）"));
        }
    };
    name("常時録画 ", m_normalList);
    name("イベント記録 ", m_eventList);
    // Kept apart from named, because a named recording says nothing about what the log area lost.
    bool logNamed = false;
    for (const CQLLogList& entry : m_logList) {
        if (entry.GetUnreadAtLoad() == 0) {
            continue;
        }
        const CTime start = entry.GetStartTime();
        named +=
            CString::FromUtf8("\n履歴記録 ") +
            (start.GetTime() != 0 ? start.Format("%Y/%m/%d %H:%M:%S") : CString::FromUtf8("（時刻不明）"));
        logNamed = true;
    }
    if (!named.IsEmpty()) {
        text += CString::FromUtf8("\n次の記録には読み込めなかった部分があります。") + named;
    }
    // A log named above accounts for what its sectors lost; the log area is named besides only where
    // sectors no listed log holds could not be read (a log may be missing).
    if (m_failedLogReads != 0 && (!logNamed || m_unreadLogSectorsUnnamed)) {
        text += CString::FromUtf8("\n履歴記録の領域に読み込めなかった部分があります。");
    }
    // The second condition makes sure some explanation follows the opening error line: with 3
    // failed reads, no entry named and no failed log reads, this sentence is the one added.
    if (m_failedOtherReads != 0 || (named.IsEmpty() && m_failedLogReads == 0)) {
        text += CString::FromUtf8(
            "\nこのほかにも読み込めなかった部分があり、一覧に表示されていない記録があるかもしれません。");
    }
    return text;
}
