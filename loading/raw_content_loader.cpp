#include "loading/raw_content_loader.h"

#include "loading/backup_region_table.h"
#include "loading/card_reader.h"
#include "loading/copy_region_table.h"
#include "loading/raw_card_data.h"
#include "loading/raw_list_passes.h"
#include "loading/unread_sectors.h"
#include "platform/core/app_messages.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr BYTE kNothingLoaded = 0;
constexpr BYTE kLoaded = 1;

bool IsStopResult(int result) {
    return result == kResultCancelled || result == kResultAborted;
}

// Puts the entries whose time is known in time order, over the places they hold; an entry without
// a time stays where the passes put it. The passes list each stretch of a ring in the order the
// region table keeps for its reads, and on a wrapped ring that need not be the order of time.
template <class Entry, class TimeOf> void PutInTimeOrder(CUnitArray<Entry>& list, TimeOf timeOf) {
    std::vector<int> places;
    for (int i = 0; i < list.GetSize(); ++i) {
        if (timeOf(list.GetAt(i)) != 0) {
            places.push_back(i);
        }
    }
    const auto earlier = [&](int a, int b) { return timeOf(list.GetAt(a)) < timeOf(list.GetAt(b)); };
    if (std::is_sorted(places.begin(), places.end(), earlier)) {
        return;
    }
    std::vector<Entry> timed;
    timed.reserve(places.size());
    for (const int i : places) {
        timed.push_back(std::move(list.GetAt(i)));
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [&](const Entry& a, const Entry& b) { return timeOf(a) < timeOf(b); });
    for (std::size_t k = 0; k < places.size(); ++k) {
        list.GetAt(places[k]) = std::move(timed[k]);
    }
}

// Gives each listed log the sectors the load could not read in it or right beside it (a log whose
// first or last sectors could not be read is listed from the records that could), and tells the
// content whether sectors of the log ring that no listed log accounts for were lost.
void NameUnreadLogSectors(CRawCardData& content, const CSectorRuns& unread) {
    const CFormatBlock& block = content.GetPrimaryBlock();
    const std::uint64_t ringFirst = block.GetValue(FormatField::logAreaStart);
    const std::uint64_t ringEnd = std::uint64_t{block.GetValue(FormatField::logAreaEnd)} + 1;
    std::vector<bool> named(unread.Runs().size(), false);
    for (CQLLogList& log : content.GetLogList()) {
        // The log's sectors as its last record tells them: from the sector of its first record,
        // read or not, to that of its last, both pieces of one that runs over the ring's end.
        const auto own =
            static_cast<std::uint64_t>(static_cast<DWORD>(log.GetEndRecord().GetOwnSectorNumber()));
        const auto last = static_cast<std::uint64_t>(static_cast<DWORD>(log.GetEndIndex()));
        std::vector<std::pair<std::uint64_t, std::uint64_t>> spans; // [first, end), a sector either side
        if (own <= last) {
            spans.emplace_back(own > 0 ? own - 1 : 0, last + 2);
        } else if (ringFirst < ringEnd) {
            spans.emplace_back(own - 1, ringEnd);
            spans.emplace_back(ringFirst, last + 2);
        }
        if (ringFirst < ringEnd) {
            // The sectors beside the log's are the log ring's only: another ring's belong to its
            // recordings.
            for (auto& [first, end] : spans) {
                first = std::max(first, ringFirst);
                end = std::min(end, ringEnd);
            }
        }
        // A stretch the drive could not read past the log's last record may come back as several
        // runs with a sector between them that a read gave: each run that begins at most a sector
        // past one the log took goes with it.
        std::size_t k = 0;
        for (const auto& [first, end] : unread.Runs()) {
            bool touches = false;
            for (auto& span : spans) {
                if (first < span.second && span.first < end) {
                    touches = true;
                    span.second =
                        std::min(std::max(span.second, end + 2), ringFirst < ringEnd ? ringEnd : end + 2);
                }
            }
            if (touches) {
                log.AddUnreadAtLoad(end - first);
                named[k] = true;
            }
            ++k;
        }
    }
    bool unnamed = false;
    std::size_t k = 0;
    for (const auto& [first, end] : unread.Runs()) {
        unnamed = unnamed || (!named[k] && first < ringEnd && ringFirst < end);
        ++k;
    }
    content.SetUnreadLogSectorsUnnamed(unnamed);
}

} // namespace

CRawContentLoader::CRawContentLoader(CRawCardData& content) : m_content(content) {}

void CRawContentLoader::Begin(Stage stage) const {
    if (m_stageHook) {
        m_stageHook(stage);
    }
}

BYTE CRawContentLoader::BuildRegions(HWND progressWindow) {
    CCardReader& reader = *m_content.GetReader();
    switch (m_content.GetSourceKind()) {
    case CRawCardData::kCardSource:
        return BuildCardRegions(m_content, progressWindow, reader, m_sector, &m_fault, m_cancelHook);
    case CRawCardData::kBackupSource:
        return BuildBackupRegions(m_content, progressWindow, reader, m_sector, nullptr, m_cancelHook);
    case CRawCardData::kCopySource:
        return BuildCopyRegions(m_content, reader, m_sector, m_cancelHook);
    default:
        return kNothingLoaded;
    }
}

BYTE CRawContentLoader::LoadContent(HWND progressWindow) {
    m_fault = CardStructureFault::kNone;
    m_content.SetFailedLoadReads(0);
    m_content.SetFailedLogReads(0);
    m_content.SetFailedOtherReads(0);
    m_content.SetUnreadLogSectorsUnnamed(false);
    m_content.SetUnreadableAreas(0);
    m_content.SetUnreadableImages({});
    const BYTE kind = m_content.GetSourceKind();
    CCardReader* reader = m_content.GetReader();
    if (reader == nullptr || (m_content.GetFileCount() == 0 && kind != CRawCardData::kCardSource)) {
        return kNothingLoaded;
    }
    // A sector that cannot be read leaves out only what it holds: the load goes on and tells how
    // many of its reads met an I/O error, whatever way it ends. Reads past the end of a file cut
    // short are left out: such an image is named as unreadable instead.
    struct FailedReads {
        CRawCardData& content;
        CCardReader& reader;
        const std::uint64_t before = reader.GetReadErrorCount();
        FailedReads(CRawCardData& c, CCardReader& r) : content(c), reader(r) {
            reader.BeginUnreadLog(content.GetSourceKind() == CRawCardData::kCardSource);
        }
        FailedReads(const FailedReads&) = delete;
        FailedReads& operator=(const FailedReads&) = delete;
        ~FailedReads() {
            // Where the reads failed tells whether a recording may be missing from the lists; an
            // image passed over as unreadable after failed reads holds recordings in no list.
            UnreadAtLoad unread = reader.EndUnreadLog();
            if (content.GetSourceKind() == CRawCardData::kCardSource) {
                RunAreasOnIntoUnreadRingStart(unread.sectors, content);
                ChargeUnreadToListedRecordings(unread.sectors, content);
            }
            const bool hidden =
                UnreadMayHideRecordings(unread, content, reader.GetRegionTable(reader.GetLayoutMode()));
            content.SetUnreadSectorsAtLoad(content.GetSourceKind() == CRawCardData::kCardSource
                                               ? std::move(unread.sectors)
                                               : CSectorRuns());
            content.SetUnreadMayHideRecordings(
                hidden || (reader.GetReadErrorCount() != before && !content.GetUnreadableImages().empty()));
            const std::uint64_t failed = reader.GetReadErrorCount() - before;
            content.SetFailedLoadReads(failed);
            // What the listed recordings and the logs do not account for lies in recordings the
            // load could not list, or in what tells where they are.
            std::uint64_t accounted = content.GetFailedLogReads();
            for (const CUnitArray<CQLRecList>* list : {&content.GetNormalList(), &content.GetEventList()}) {
                for (const CQLRecList& entry : *list) {
                    accounted += entry.GetUnreadAtLoad();
                }
            }
            // Failed reads of sectors that a listed recording holds, or that the reads around
            // them found unwritten, hide nothing, whichever scan met them: the message says that
            // a recording may be missing only where one may be.
            content.SetFailedOtherReads(hidden && failed > accounted ? failed - accounted : 0);
        }
    } failedReads(m_content, *reader);
    if (kind != CRawCardData::kCardSource && kind != CRawCardData::kBackupSource &&
        kind != CRawCardData::kCopySource) {
        return kNothingLoaded;
    }

    Begin(Stage::kRegions);
    const BYTE built = BuildRegions(progressWindow);
    if (IsStopResult(built)) {
        return built;
    }
    // A card whose partition table, format block or checksum is unusable is no empty card.
    if (kind == CRawCardData::kCardSource && built == kNothingLoaded &&
        m_fault != CardStructureFault::kNone) {
        return kNothingLoaded;
    }
    const int regions = reader->GetRegionTable(kLayoutCard).GetSize() +
                        reader->GetRegionTable(kLayoutBackup).GetSize() +
                        reader->GetRegionTable(kLayoutCopies).GetSize();
    if (regions == 0) {
        return kind == CRawCardData::kCardSource ? kLoaded : kNothingLoaded;
    }
    return LoadLists(kind);
}

BYTE CRawContentLoader::LoadLists(BYTE layoutMode) {
    CCardReader* reader = m_content.GetReader();
    reader->SetLayoutMode(layoutMode);
    // The entry checks read again most sectors the passes' area walks read: the walks' sectors
    // stay in memory until the checks are done.
    struct Memo {
        CCardReader& reader;
        explicit Memo(CCardReader& r) : reader(r) { reader.BeginSectorMemo(); }
        ~Memo() { reader.EndSectorMemo(); }
    } memo(*reader);
    CRawListPasses passes(m_content, *reader, m_sector);
    if (m_cancelHook) {
        passes.SetCancelHook(m_cancelHook);
    }
    Begin(Stage::kNormalPass);
    BYTE result = layoutMode == kLayoutCard     ? passes.ScanNormalCard()
                  : layoutMode == kLayoutBackup ? passes.ScanNormalBackup()
                                                : passes.ScanNormalCopies();
    if (IsStopResult(result)) {
        return result;
    }
    Begin(Stage::kEventPass);
    result = layoutMode == kLayoutCard     ? passes.ScanEventCard()
             : layoutMode == kLayoutBackup ? passes.ScanEventBackup()
                                           : passes.ScanEventCopies();
    if (IsStopResult(result)) {
        return result;
    }
    // The checks read no log sector.
    reader->HoldSectorMemo();
    Begin(Stage::kLogPass);
    const std::uint64_t logErrorsBefore = reader->GetReadErrorCount();
    result = layoutMode == kLayoutCard     ? passes.ScanLogsCard()
             : layoutMode == kLayoutBackup ? passes.ScanLogsBackup()
                                           : passes.ScanLogsCopies();
    // The card's region scan counted the reads of the log ring it could not make.
    m_content.SetFailedLogReads(m_content.GetFailedLogReads() + reader->GetReadErrorCount() -
                                logErrorsBefore);
    if (IsStopResult(result)) {
        return result;
    }
    NameUnreadLogSectors(m_content, reader->UnreadSectorsSoFar());
    Begin(Stage::kEntryChecks);
    return CheckEntries();
}

BYTE CRawContentLoader::CheckEntries() {
    CCardReader& reader = *m_content.GetReader();
    CUnitArray<CQLRecList>& normal = m_content.GetNormalList();
    for (int i = 0; i < normal.GetSize();) {
        const std::uint64_t errorsBefore = reader.GetReadErrorCount();
        const int result = normal.GetAt(i).CountFrames(reader, m_sector);
        normal.GetAt(i).AddUnreadAtLoad(reader.GetReadErrorCount() - errorsBefore);
        if (IsStopResult(result)) {
            return static_cast<BYTE>(result);
        }
        if (result == 0) {
            normal.RemoveAt(i);
        } else {
            ++i;
        }
    }
    CUnitArray<CQLRecList>& events = m_content.GetEventList();
    for (int i = 0; i < events.GetSize();) {
        const std::uint64_t errorsBefore = reader.GetReadErrorCount();
        const int result = events.GetAt(i).CountFramesAndEventKind(reader, m_sector);
        events.GetAt(i).AddUnreadAtLoad(reader.GetReadErrorCount() - errorsBefore);
        if (IsStopResult(result)) {
            return static_cast<BYTE>(result);
        }
        if (result == 0) {
            events.RemoveAt(i);
        } else {
            ++i;
        }
    }
    CUnitArray<CQLLogList>& logs = m_content.GetLogList();
    for (int i = 0; i < logs.GetSize();) {
        const int result = logs.GetAt(i).ComputeSpan();
        if (IsStopResult(result)) {
            return static_cast<BYTE>(result);
        }
        if (result == 0) {
            logs.RemoveAt(i);
        } else {
            ++i;
        }
    }
    PutInTimeOrder(normal, [](const CQLRecList& entry) { return entry.GetStartFrameTime().GetTime(); });
    PutInTimeOrder(events, [](const CQLRecList& entry) { return entry.GetStartFrameTime().GetTime(); });
    PutInTimeOrder(logs, [](const CQLLogList& entry) { return entry.GetStartTime().GetTime(); });
    return kLoaded;
}

BYTE LoadContent(CRawCardData& content, HWND progressWindow) {
    CRawContentLoader loader(content);
    return loader.LoadContent(progressWindow);
}
