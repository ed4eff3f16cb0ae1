#include "loading/raw_list_passes.h"

#include "cardformat/format_block.h"
#include "loading/backup_header.h"
#include "loading/backup_scramble.h"
#include "loading/card_bytes.h"
#include "loading/card_reader.h"
#include "loading/damaged_run_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/paths.h"
#include "platform/core/raw_drive.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The most entries a list holds: its count is 16 bits wide.
constexpr WORD kListLimit = 0xFFFF;
// Chunk kind of the area an event recording keeps from before its event.
constexpr BYTE kPreEventKind = 5;
// Sectors the search for the next end of an area reads at once where the drive reads them.
constexpr DWORD kAreaEndSearchRun = 256;
// Steps a walk may take beyond one per two sectors of its regions (every area and every log
// takes at least two sectors, every region at least one step).
constexpr std::uint64_t kExtraSteps = 64;
// Sectors of two images compared at a time where a recording may be backed up twice.
constexpr DWORD kCompareRun = 2048;
// Of an area that two images may both hold: the sectors compared at each end (its header groups and
// the frames beside them) and the single sectors compared between.
constexpr DWORD kCompareEndSectors = 4;
constexpr DWORD kCompareSpreadSectors = 8;

bool SameText(const CUnitTypeString& a, const CUnitTypeString& b) {
    return a.GetText() == b.GetText();
}

// The end header's trigger bytes (its frame information's bytes 67 to 69) are all zero.
bool HasNoTrigger(const CAreaHeader& end) {
    return end.GetByte(231) == 0 && end.GetByte(232) == 0 && end.GetByte(233) == 0;
}

} // namespace

CRawListPasses::CRawListPasses(CRawCardData& content, CCardReader& reader, std::span<BYTE> buffer)
    : m_content(content), m_reader(reader), m_buffer(buffer), m_areaWalker(reader, buffer),
      m_logWalker(reader, buffer) {}

void CRawListPasses::SetCancelHook(std::function<void()> hook) {
    m_cancel.SetHook(hook);
    m_areaWalker.SetCancelHook(hook);
    m_logWalker.SetCancelHook(hook);
}

BYTE CRawListPasses::ScanNormalCard() {
    return ScanRecordings(Layout::kCard, ListKind::kNormal);
}

BYTE CRawListPasses::ScanNormalBackup() {
    return ScanRecordings(Layout::kBackup, ListKind::kNormal);
}

BYTE CRawListPasses::ScanNormalCopies() {
    return ScanRecordings(Layout::kCopies, ListKind::kNormal);
}

BYTE CRawListPasses::ScanEventCard() {
    return ScanRecordings(Layout::kCard, ListKind::kEvent);
}

BYTE CRawListPasses::ScanEventBackup() {
    return ScanRecordings(Layout::kBackup, ListKind::kEvent);
}

BYTE CRawListPasses::ScanEventCopies() {
    return ScanRecordings(Layout::kCopies, ListKind::kEvent);
}

BYTE CRawListPasses::ScanLogsCard() {
    return ScanLogs(Layout::kCard);
}

BYTE CRawListPasses::ScanLogsBackup() {
    return ScanLogs(Layout::kBackup);
}

BYTE CRawListPasses::ScanLogsCopies() {
    return ScanLogs(Layout::kCopies);
}

std::vector<std::pair<DWORD, DWORD>> CRawListPasses::ImageStarts(Layout layout, BYTE regionClass) const {
    std::vector<std::pair<DWORD, DWORD>> starts;
    if (layout != Layout::kBackup) {
        return starts;
    }
    // The regions of one image lie together in their class, oldest pass first.
    const CArray<ST_VSD_INF>& table = m_reader.GetRegionTable(kLayoutBackup);
    starts.resize(static_cast<std::size_t>(table.GetSize()));
    const ST_VSD_INF* first = nullptr;
    for (int j = 0; j < table.GetSize(); ++j) {
        const ST_VSD_INF& region = table.GetAt(j);
        if (region.regionClass != regionClass) {
            continue;
        }
        if (first == nullptr || first->image != region.image) {
            first = &region;
        }
        starts[static_cast<std::size_t>(j)] = {first->firstSector, first->passNumber};
    }
    return starts;
}

void CRawListPasses::ImageStart(const std::vector<std::pair<DWORD, DWORD>>& starts, DWORD& firstSector,
                                DWORD& firstPass) const {
    const int current = m_reader.GetCurrentRegion();
    if (current >= 0 && static_cast<std::size_t>(current) < starts.size()) {
        std::tie(firstSector, firstPass) = starts[static_cast<std::size_t>(current)];
    }
}

std::uint64_t CRawListPasses::StepBudget(BYTE regionClass) const {
    std::uint64_t steps = kExtraSteps;
    for (const ST_VSD_INF& region : m_reader.GetRegionTable(m_reader.GetLayoutMode())) {
        if (region.regionClass == regionClass && region.endSector > region.firstSector) {
            steps += (std::uint64_t{region.endSector} - region.firstSector) / 2 + 2;
        }
    }
    return steps;
}

void CRawListPasses::Flush(ListKind kind) {
    CUnitArray<CQLRecList>& list =
        kind == ListKind::kNormal ? m_content.GetNormalList() : m_content.GetEventList();
    WORD& count = kind == ListKind::kNormal ? m_normalCount : m_eventCount;
    // The walk meets recordings newest first; they are appended here and put in time order
    // once the pass ends (ScanRecordings), since inserting each at the front moves the whole list.
    if (count < kListLimit) {
        list.Add(std::move(m_working));
        ++count;
    }
    m_working.Reset();
}

BYTE CRawListPasses::ScanRecordings(Layout layout, ListKind kind) {
    CUnitArray<CQLRecList>& list =
        kind == ListKind::kNormal ? m_content.GetNormalList() : m_content.GetEventList();
    // Whatever way the pass ends, the recordings it found (appended newest first) go ahead of
    // the entries the list held before, oldest first.
    struct Order {
        CUnitArray<CQLRecList>& list;
        int before;
        ~Order() {
            std::reverse(list.begin() + before, list.end());
            std::rotate(list.begin(), list.begin() + before, list.end());
        }
    } order{list, list.GetSize()};
    WORD& count = kind == ListKind::kNormal ? m_normalCount : m_eventCount;
    count = 0;
    m_working.Reset();
    const BYTE plainClass = kind == ListKind::kNormal ? kRegionClassNormal : kRegionClassEvent;
    if (layout == Layout::kCopies) {
        // Copies of the recorders that mark their records are walked first, as recordings of
        // their own.
        const BYTE marked = kind == ListKind::kNormal ? kMarkedNormalClass : kMarkedEventClass;
        const BYTE result = WalkClass(layout, kind, marked);
        if (result != 1) {
            return result;
        }
        if (m_working.HasAreas()) {
            Flush(kind);
        }
        m_area.Clear();
        m_area.SetFrameCount(0);
        m_working.Reset();
    }
    const BYTE result = WalkClass(layout, kind, plainClass);
    if (result != 1) {
        return result;
    }
    if (m_working.HasAreas()) {
        Flush(kind);
    }
    if (layout == Layout::kBackup) {
        DropRecordingsListedTwice(kind, order.before);
    }
    return 1;
}

BYTE CRawListPasses::WalkClass(Layout layout, ListKind kind, BYTE regionClass) {
    DWORD firstSector = 0;
    DWORD sector = 0;
    DWORD firstPass = 0;
    DWORD pass = 0;
    DWORD firstAreaWord = 0;
    DWORD areaWord = 0;
    BYTE formatId = 0;
    if (!m_reader.SelectLastRegionOfClass(regionClass, firstSector, sector, firstPass, pass, firstAreaWord,
                                          areaWord, formatId)) {
        return 1;
    }
    if (layout == Layout::kCard) {
        // The walk begins at the newest stretch of the ring, wherever the table keeps it.
        const CArray<ST_VSD_INF>& table = m_reader.GetRegionTable(m_reader.GetLayoutMode());
        int newest = m_reader.GetCurrentRegion();
        for (int j = 0; j < table.GetSize(); ++j) {
            const ST_VSD_INF& region = table.GetAt(j);
            if (region.regionClass == regionClass && region.passNumber > table.GetAt(newest).passNumber) {
                newest = j;
            }
        }
        if (newest != m_reader.GetCurrentRegion()) {
            m_reader.SetCurrentRegion(newest);
            m_reader.GetCurrentRegionInfo(sector, pass, areaWord, formatId);
        }
    }
    const BYTE kindGroup =
        kind == ListKind::kNormal ? CRecordingAreaWalker::kNormalGroup : CRecordingAreaWalker::kEventGroup;
    const bool endTest = layout != Layout::kCopies;
    const std::vector<std::pair<DWORD, DWORD>> imageStarts = ImageStarts(layout, regionClass);
    const WORD& count = kind == ListKind::kNormal ? m_normalCount : m_eventCount;
    // The card's ring holds each area once: when the regions of a wrapped ring are kept in another
    // order than that of time, the area that runs over the ring's end leads the walk back into
    // the stretch it began in, and meeting an area it took already means the walk went round.
    std::set<std::pair<DWORD, DWORD>> taken;
    // Reads that failed since the last area taken: the walk and the searches that led to the next
    // area read its sectors, so they count as reads of its recording. On the card the searches
    // also pass what lies between two areas, a recording lost whole among them: only the failed
    // reads of the area's own sectors are its recording's, and the others stay for the message
    // to say that a recording may be missing, never named as an intact one's.
    std::uint64_t errorsBefore = m_reader.GetReadErrorCount();
    const bool placed = layout == Layout::kCard && m_reader.IsUnreadLogOn();
    std::size_t failuresBefore = placed ? m_reader.GetLoggedFailureCount() : 0;
    for (std::uint64_t budget = StepBudget(regionClass); budget > 0 && count < kListLimit; --budget) {
        if (endTest) {
            ImageStart(imageStarts, firstSector, firstPass);
            if (sector < firstSector && pass <= firstPass) {
                break;
            }
        }
        BYTE stopped = 0;
        if (m_cancel.Stopped(stopped)) {
            return stopped;
        }
        const int regionBefore = m_reader.GetCurrentRegion();
        if (layout != Layout::kCard) {
            // Backup images and copies: the file that holds the position is the one read.
            m_reader.OpenRegionFile(regionBefore);
        }
        const BYTE result =
            m_areaWalker.WalkRecordingArea(sector, pass, formatId, areaWord, kindGroup, m_area);
        if (result == kResultCancelled || result == kResultAborted) {
            return result;
        }
        DWORD next = m_area.GetEndHeader().GetFirstSector() - 1;
        // An area that claims to begin after its own end, in the region it was found in, is no
        // area: the walk would turn back up.
        const bool turnsBack =
            next >= sector && m_reader.GetCurrentRegion() == regionBefore &&
            m_reader.GetRegionTable(m_reader.GetLayoutMode()).GetAt(regionBefore).Holds(next);
        if (result == CRecordingAreaWalker::kAreaBuilt && !turnsBack) {
            if (layout == Layout::kCard &&
                !taken.emplace(m_area.GetEndHeader().GetSequence(), m_area.GetLastSector()).second) {
                break;
            }
            if (kind == ListKind::kNormal) {
                TakeNormalArea(layout);
            } else {
                TakeEventArea(layout);
            }
            const std::uint64_t errors = m_reader.GetReadErrorCount();
            if (errors != errorsBefore) {
                std::uint64_t charged = errors - errorsBefore;
                if (placed) {
                    charged = std::min(charged, FailuresInArea(failuresBefore));
                    failuresBefore = m_reader.GetLoggedFailureCount();
                }
                // The area is the oldest of the recording held, or its recording was just listed.
                CUnitArray<CQLRecList>& list =
                    kind == ListKind::kNormal ? m_content.GetNormalList() : m_content.GetEventList();
                if (charged != 0 && m_working.HasAreas()) {
                    m_working.AddUnreadAtLoad(charged);
                } else if (charged != 0 && !list.IsEmpty()) {
                    list.GetAt(list.GetUpperBound()).AddUnreadAtLoad(charged);
                }
                errorsBefore = errors;
            }
            // Looking for what damage took (the start of an area whose header is lost), the walker
            // may leave another stretch of the ring current; the walk goes on before the area from
            // the stretch that holds the area's first sector.
            const CArray<ST_VSD_INF>& table = m_reader.GetRegionTable(m_reader.GetLayoutMode());
            const DWORD areaFirst = m_area.GetFirstSector();
            if (layout == Layout::kCard && !table.GetAt(m_reader.GetCurrentRegion()).Holds(areaFirst) &&
                table.GetAt(regionBefore).Holds(areaFirst)) {
                m_reader.SetCurrentRegion(regionBefore);
            }
            if (!StepBack(layout, regionClass, next, pass, areaWord, formatId)) {
                break;
            }
            sector = next;
            continue;
        }
        // Nothing ends here. An end header lost to a sector the drive cannot read, or to damage,
        // must not hide the recordings before it: the walk goes on at the next sector below that
        // an area can end at, and only when the region holds none at the earlier region.
        if (FindEarlierAreaEnd(regionBefore, sector, pass, formatId, areaWord, kindGroup, stopped)) {
            continue;
        }
        if (stopped != 0) {
            return stopped;
        }
        if (!StepToEarlierRegion(layout)) {
            break;
        }
        m_reader.GetCurrentRegionInfo(sector, pass, areaWord, formatId);
    }
    return 1;
}

std::uint64_t CRawListPasses::FailuresInArea(std::size_t from) const {
    // The area's sectors in the order of the ring: past its first sector, or (an area that runs
    // over the ring's end) up to its last sector after the ring's start.
    const std::uint64_t first = m_area.GetFirstSector();
    const std::uint64_t last = m_area.GetLastSector();
    const bool over = m_area.RunsOverRingEnd();
    // An area whose end header could not be read ends at its last whole frame: what the walk
    // failed on above it is what cut it short.
    const bool endLost = m_area.GetEndHeader().IsSynthesised();
    std::uint64_t inArea = 0;
    for (const CCardReader::FailedRun& run : m_reader.GetLoggedFailures(from)) {
        const bool inside = over ? endLost || run.first >= first || run.end - 1 <= last
                                 : run.first >= first && (endLost || run.end - 1 <= last);
        inArea += inside ? 1 : 0;
    }
    return inArea;
}

bool CRawListPasses::FindEarlierAreaEnd(int regionIndex, DWORD& sector, DWORD pass, BYTE formatId,
                                        DWORD areaWord, BYTE kindGroup, BYTE& stopped) {
    stopped = 0;
    const CArray<ST_VSD_INF>& table = m_reader.GetRegionTable(m_reader.GetLayoutMode());
    if (regionIndex < 0 || regionIndex >= table.GetSize() || !table.GetAt(regionIndex).Holds(sector)) {
        return false;
    }
    // The recovery may have left another region current; the search reads the walked one.
    const int left = m_reader.GetCurrentRegion();
    m_reader.SetCurrentRegion(regionIndex);
    const DWORD floor = table.GetAt(regionIndex).firstSector;
    m_run.resize(std::size_t{kAreaEndSearchRun} * kSectorBytes);
    const AreaEndSearch search{pass, formatId, areaWord, kindGroup};
    // Damage may be any length, up to the whole region: the search reads runs of sectors while the
    // drive reads them and gallops over what it cannot read, so that a stretch of bad sectors
    // costs reads by the doublings of its length, not by its sectors.
    for (DWORD x = sector; x > floor;) {
        if (m_cancel.Stopped(stopped)) {
            break;
        }
        const DWORD count = std::min(kAreaEndSearchRun, x - floor);
        const DWORD from = x - count;
        const std::uint64_t failedBefore = m_reader.GetFailedReadCount();
        if (m_reader.ReadSectors(m_run, std::uint64_t{from} * kSectorBytes, count, pass, formatId,
                                 areaWord)) {
            for (DWORD y = x; y > from;) {
                --y;
                const auto bytes =
                    std::span<const BYTE>(m_run).subspan(std::size_t{y - from} * kSectorBytes, kSectorBytes);
                if (IsAreaEnd(bytes, search)) {
                    m_reader.SetCurrentRegion(regionIndex);
                    sector = y;
                    return true;
                }
            }
            x = from;
            continue;
        }
        // A run that no region holds ends the search.
        if (m_reader.GetFailedReadCount() == failedBefore) {
            break;
        }
        // The drive cannot read a sector of the run: the sectors above it are looked at one by one,
        // then the search goes on below the damage that begins there.
        bool unreadable = false;
        bool outside = false;
        for (DWORD y = x; y > from && !unreadable && !outside;) {
            --y;
            if (m_cancel.Stopped(stopped)) {
                break;
            }
            switch (ReadForAreaEnd(y, search)) {
            case SectorLook::kAreaEnd:
                m_reader.SetCurrentRegion(regionIndex);
                sector = y;
                return true;
            case SectorLook::kUnreadable:
                unreadable = true;
                x = y;
                break;
            case SectorLook::kOutside:
                outside = true;
                break;
            case SectorLook::kNothing:
                break;
            }
        }
        if (outside || stopped != 0) {
            break;
        }
        if (!unreadable) {
            // The run failed as a whole but each of its sectors read: it holds no end.
            x = from;
            continue;
        }
        std::optional<DWORD> below;
        if (!ReadableBelowDamage(x, floor, search, below, stopped)) {
            break;
        }
        if (!below) {
            // Nothing down to the region's first sector can be read.
            break;
        }
        x = *below + 1;
    }
    m_reader.SetCurrentRegion(left);
    return false;
}

bool CRawListPasses::IsAreaEnd(std::span<const BYTE> bytes, const AreaEndSearch& search) const {
    CChunkHeader header;
    header.Parse(bytes);
    if (header.IsValidEnd(search.pass, search.formatId) &&
        KindMatchesGroup(header.GetKind(), search.kindGroup)) {
        return true;
    }
    CSensorBlock tail;
    tail.Parse(bytes);
    return tail.IsValidD102(search.pass, search.formatId) &&
           KindMatchesGroup(tail.GetTypeByte(), search.kindGroup);
}

CRawListPasses::SectorLook CRawListPasses::ReadForAreaEnd(DWORD x, const AreaEndSearch& search) {
    const std::uint64_t failedBefore = m_reader.GetFailedReadCount();
    if (m_reader.ReadSector(m_buffer, x, search.pass, search.formatId, search.areaWord)) {
        return IsAreaEnd(m_buffer, search) ? SectorLook::kAreaEnd : SectorLook::kNothing;
    }
    return m_reader.GetFailedReadCount() == failedBefore ? SectorLook::kOutside : SectorLook::kUnreadable;
}

bool CRawListPasses::ReadableBelowDamage(DWORD bad, DWORD floor, const AreaEndSearch& search,
                                         std::optional<DWORD>& below, BYTE& stopped) {
    below.reset();
    if (bad <= floor) {
        return true;
    }
    // The sectors from the one right below bad down to floor, nearest first.
    const DWORD span = bad - floor;
    const std::optional<std::uint64_t> edge = FindDamageEdge(span, [&](std::uint64_t distance) {
        if (m_cancel.Stopped(stopped)) {
            return DamageProbe::kStop;
        }
        switch (ReadForAreaEnd(static_cast<DWORD>(bad - 1 - distance), search)) {
        case SectorLook::kOutside:
            return DamageProbe::kStop;
        case SectorLook::kUnreadable:
            return DamageProbe::kUnreadable;
        case SectorLook::kAreaEnd:
        case SectorLook::kNothing:
            break;
        }
        return DamageProbe::kReadable;
    });
    if (!edge) {
        return false;
    }
    if (*edge < span) {
        below = static_cast<DWORD>(bad - 1 - *edge);
    }
    return true;
}

bool CRawListPasses::StepBack(Layout layout, BYTE regionClass, DWORD& sector, DWORD& pass, DWORD& areaWord,
                              BYTE& formatId) {
    const int current = m_reader.GetCurrentRegion();
    if (layout != Layout::kCard || m_reader.GetRegionTable(kLayoutCard).GetAt(current).Holds(sector)) {
        return m_reader.StepBackWithinClass(regionClass, sector, pass, areaWord, formatId);
    }
    return StepToEarlierRegion(layout) && m_reader.GetCurrentRegionInfo(sector, pass, areaWord, formatId);
}

bool CRawListPasses::StepToEarlierRegion(Layout layout) {
    if (layout != Layout::kCard) {
        return m_reader.StepToPreviousRegion();
    }
    // The newest stretch of a wrapped ring may begin the table: what the recorder wrote before
    // it lies in the older stretch, wherever the table keeps that.
    const int earlier = m_reader.EarlierRegionInTime(m_reader.GetCurrentRegion());
    if (earlier < 0) {
        return false;
    }
    m_reader.SetCurrentRegion(earlier);
    return true;
}

bool CRawListPasses::OfAnotherImage(Layout layout, const CQLRecList& recording) {
    if (layout != Layout::kBackup || !recording.HasAreas()) {
        return false;
    }
    const CString& a = recording.GetAreas().GetAt(0).GetFileName();
    const CString& b = m_area.GetFileName();
    if (a == b) {
        return false;
    }
    // The images of two cards formatted alike may hold recordings at the same sectors, at the same
    // times and with the same ids, which nothing in the areas tells apart; but a backup puts the
    // whole of a recording into one image (and its part files), so the areas of two images are
    // never one recording.
    const auto imageOf = [this](const CString& file) -> const std::string& {
        const std::string key = file.ToUtf8();
        auto known = m_imageOfFile.find(key);
        if (known == m_imageOfFile.end()) {
            known = m_imageOfFile.emplace(key, BackupImageOfFile(file).ToUtf8()).first;
        }
        return known->second;
    };
    const std::string& image = imageOf(a);
    return image.empty() || image != imageOf(b);
}

CString CRawListPasses::ImageOfSector(const CString& file, DWORD sector, bool log) const {
    for (const ST_VSD_INF& region : m_reader.GetRegionTable(kLayoutBackup)) {
        if (region.path == file && region.Holds(sector) && (region.regionClass == kRegionClassLog) == log) {
            return region.image;
        }
    }
    return CString();
}

bool CRawListPasses::ReadImageSectors(const CString& image, BYTE formatId, bool log, DWORD first, DWORD count,
                                      std::vector<BYTE>& out) {
    out.resize(std::size_t{count} * kSectorBytes);
    for (DWORD done = 0; done < count;) {
        const DWORD sector = first + done;
        // An image holds a card sector in one run at most: the region of the image that holds it.
        const ST_VSD_INF* holding = nullptr;
        for (const ST_VSD_INF& region : m_reader.GetRegionTable(kLayoutBackup)) {
            if (region.image == image && region.formatId == formatId && region.Holds(sector) &&
                (region.regionClass == kRegionClassLog) == log) {
                holding = &region;
                break;
            }
        }
        if (holding == nullptr) {
            return false;
        }
        const DWORD n = std::min(count - done, holding->endSector - sector);
        const std::int64_t position =
            static_cast<std::int64_t>(std::uint64_t{sector} * kSectorBytes) + holding->byteOffset;
        const std::string path = ToNativePath(holding->path.ToUtf8());
        const std::span<BYTE> piece =
            std::span<BYTE>(out).subspan(std::size_t{done} * kSectorBytes, std::size_t{n} * kSectorBytes);
        // The comparisons read a few sectors of each area: the files stay open for the pass.
        CRawDrive& file = m_compareFiles[path];
        if ((!file.IsOpen() && !file.Open(path)) || position < 0 ||
            !file.ReadAt(static_cast<std::uint64_t>(position), piece.data(), piece.size())) {
            return false;
        }
        XorBackupBytes(piece, BackupScrambleKey(holding->key));
        done += n;
    }
    return true;
}

bool CRawListPasses::SameSectorsInImages(const CString& imageA, const CString& imageB, BYTE formatId,
                                         bool log, DWORD first, DWORD last) {
    if (imageA.IsEmpty() || imageB.IsEmpty() || imageA == imageB || last < first) {
        return false;
    }
    std::vector<BYTE> bytesA;
    std::vector<BYTE> bytesB;
    for (DWORD sector = first; sector <= last;) {
        BYTE stopped = 0;
        if (m_cancel.Stopped(stopped)) {
            return false;
        }
        const DWORD count = std::min<DWORD>(kCompareRun, last - sector + 1);
        if (!ReadImageSectors(imageA, formatId, log, sector, count, bytesA) ||
            !ReadImageSectors(imageB, formatId, log, sector, count, bytesB) || bytesA != bytesB) {
            return false;
        }
        sector += count;
        if (sector == 0) {
            break;
        }
    }
    return true;
}

bool CRawListPasses::SameAreaIdentity(const CQLAreaDat& a, const CQLAreaDat& b) {
    const CAreaHeader& endA = a.GetEndHeader();
    const CAreaHeader& endB = b.GetEndHeader();
    return a.GetFirstSector() == b.GetFirstSector() && a.GetLastSector() == b.GetLastSector() &&
           a.GetEndSequence() == b.GetEndSequence() && a.GetStartSequence() == b.GetStartSequence() &&
           endA.GetFormatId() == endB.GetFormatId() &&
           endA.GetTimeCorrectionKey() == endB.GetTimeCorrectionKey() &&
           a.GetFrameCount() == b.GetFrameCount();
}

bool CRawListPasses::AreSameBackedUpArea(const CQLAreaDat& a, const CQLAreaDat& b, bool fromAreaFirst) {
    const DWORD last = a.GetLastSector();
    // The sectors the area was read from: its region's run from its first sector (the area's start
    // headers) to the area's last sector. An area over its ring's end was read from two runs of its
    // image, the ring's end from the area's first sector and the ring's start up to its last.
    std::vector<std::pair<DWORD, DWORD>> pieces; // first, last
    if (a.RunsOverRingEnd()) {
        DWORD headLast = a.GetFirstSector();
        DWORD restFirst = last;
        for (const ST_VSD_INF& region : m_reader.GetRegionTable(kLayoutBackup)) {
            if (region.path != a.GetFileName() || region.regionClass == kRegionClassLog) {
                continue;
            }
            if (region.Holds(a.GetFirstSector())) {
                headLast = std::max(headLast, region.LastSector());
            }
            if (region.Holds(last)) {
                restFirst = std::min(restFirst, region.firstSector);
            }
        }
        pieces = {{a.GetFirstSector(), headLast}, {restFirst, last}};
    } else {
        DWORD first = a.GetFirstSector();
        for (const ST_VSD_INF& region : m_reader.GetRegionTable(kLayoutBackup)) {
            if (!fromAreaFirst && region.path == a.GetFileName() && region.Holds(last) &&
                region.regionClass != kRegionClassLog) {
                first = std::min(first, region.firstSector);
            }
        }
        pieces = {{first, last}};
    }
    // Two backups of one card hold its sectors with the same bytes; the recordings of two cards
    // that share sectors, pass and times differ in their pictures and sound, which fill nearly
    // every sector. So the header runs at both ends and sectors spread over the area are compared,
    // not every byte: the listing of two images of one card reads about what one image costs.
    std::vector<std::pair<DWORD, DWORD>> runs; // first, last
    for (const auto& [first, pieceLast] : pieces) {
        const std::uint64_t count = std::uint64_t{pieceLast} - first + 1;
        if (count <= 2 * kCompareEndSectors + kCompareSpreadSectors) {
            runs.emplace_back(first, pieceLast);
            continue;
        }
        runs.emplace_back(first, first + kCompareEndSectors - 1);
        const std::uint64_t middle = count - 2 * kCompareEndSectors;
        for (DWORD k = 0; k < kCompareSpreadSectors; ++k) {
            const auto at =
                static_cast<DWORD>(first + kCompareEndSectors + middle * k / kCompareSpreadSectors);
            runs.emplace_back(at, at);
        }
        runs.emplace_back(pieceLast - kCompareEndSectors + 1, pieceLast);
    }
    const CString imageA = ImageOfSector(a.GetFileName(), last, false);
    const CString imageB = ImageOfSector(b.GetFileName(), b.GetLastSector(), false);
    const BYTE formatId = a.GetEndHeader().GetFormatId();
    return std::all_of(runs.begin(), runs.end(), [&](const std::pair<DWORD, DWORD>& run) {
        return SameSectorsInImages(imageA, imageB, formatId, false, run.first, run.second);
    });
}

bool CRawListPasses::IsLogListedFromAnotherImage(const CQLLogList& log) {
    if (log.GetFileNames().IsEmpty()) {
        return false;
    }
    const auto first = static_cast<DWORD>(log.GetFirstRecordCheckValue());
    const auto last = static_cast<DWORD>(log.GetEndIndex());
    // The log's sectors: both pieces of one that wrapped round the end of the log area.
    std::vector<std::pair<DWORD, DWORD>> pieces = {{first, last}};
    if (first > last) {
        const DWORD areaFirst = m_content.GetPrimaryBlock().GetValue(FormatField::logAreaStart);
        const DWORD areaLast = m_content.GetPrimaryBlock().GetValue(FormatField::logAreaEnd);
        if (areaFirst > last || first > areaLast) {
            return false;
        }
        pieces = {{first, areaLast}, {areaFirst, last}};
    }
    const CString image = ImageOfSector(log.GetFileNames().GetAt(0), first, true);
    const CUnitArray<CQLLogList>& list = m_content.GetLogList();
    for (int i = 0; i < list.GetSize(); ++i) {
        const CQLLogList& listed = list.GetAt(i);
        if (listed.GetFileNames().IsEmpty() || listed.GetKind() != log.GetKind() ||
            listed.GetLogKey() != log.GetLogKey() ||
            listed.GetFirstRecordCheckValue() != log.GetFirstRecordCheckValue() ||
            listed.GetEndIndex() != log.GetEndIndex() ||
            listed.GetStartRecord().GetSequence() != log.GetStartRecord().GetSequence() ||
            listed.GetEndRecord().GetSampleCounter() != log.GetEndRecord().GetSampleCounter() ||
            listed.GetStartRecord().GetSampleCounter() != log.GetStartRecord().GetSampleCounter()) {
            continue;
        }
        const CString other = ImageOfSector(listed.GetFileNames().GetAt(0), first, true);
        for (const ST_VSD_INF& region : m_reader.GetRegionTable(kLayoutBackup)) {
            if (region.image == image && region.regionClass == kRegionClassLog && region.Holds(first)) {
                if (std::all_of(pieces.begin(), pieces.end(), [&](const std::pair<DWORD, DWORD>& piece) {
                        return SameSectorsInImages(image, other, region.formatId, true, piece.first,
                                                   piece.second);
                    })) {
                    return true;
                }
                break;
            }
        }
    }
    return false;
}

bool CRawListPasses::AreSameBackedUpRecording(const CQLRecList& a, const CQLRecList& b) {
    if (a.GetAreaCount() != b.GetAreaCount() || a.HasPrecedingArea() != b.HasPrecedingArea() ||
        a.GetFrameTotal() != b.GetFrameTotal()) {
        return false;
    }
    // What identifies each area first: a byte is read only of recordings that may be the same.
    if (a.HasPrecedingArea() && !SameAreaIdentity(a.GetPrecedingArea(), b.GetPrecedingArea())) {
        return false;
    }
    for (int k = 0; k < a.GetAreaCount(); ++k) {
        if (!SameAreaIdentity(a.GetAreas().GetAt(k), b.GetAreas().GetAt(k))) {
            return false;
        }
    }
    if (a.HasPrecedingArea() && !AreSameBackedUpArea(a.GetPrecedingArea(), b.GetPrecedingArea())) {
        return false;
    }
    for (int k = 0; k < a.GetAreaCount(); ++k) {
        if (!AreSameBackedUpArea(a.GetAreas().GetAt(k), b.GetAreas().GetAt(k))) {
            return false;
        }
    }
    return true;
}

bool CRawListPasses::IsBackedUpPartOf(const CQLRecList& part, const CQLRecList& whole) {
    if (part.GetAreaCount() != 1 || whole.GetAreaCount() != 1 || part.HasPrecedingArea() ||
        whole.HasPrecedingArea()) {
        return false;
    }
    const CQLAreaDat& a = part.GetAreas().GetAt(0);
    const CQLAreaDat& b = whole.GetAreas().GetAt(0);
    // A part begins later than the whole; it may lack only the start headers, and so no frame.
    if (a.GetFrameCount() > b.GetFrameCount() || a.GetFirstSector() == b.GetFirstSector()) {
        return false;
    }
    const DWORD first = a.GetFirstSector();
    const bool inside =
        b.RunsOverRingEnd()
            ? (a.RunsOverRingEnd() ? first >= b.GetFirstSector()
                                   : first >= b.GetFirstSector() || first <= b.GetLastSector())
            : !a.RunsOverRingEnd() && first >= b.GetFirstSector() && first <= b.GetLastSector();
    return inside && a.GetLastSector() == b.GetLastSector() && a.GetEndSequence() == b.GetEndSequence() &&
           a.GetEndHeader().GetFormatId() == b.GetEndHeader().GetFormatId() &&
           a.GetEndHeader().GetTimeCorrectionKey() == b.GetEndHeader().GetTimeCorrectionKey() &&
           AreSameBackedUpArea(a, b, true);
}

void CRawListPasses::DropRecordingsListedTwice(ListKind kind, int from) {
    CUnitArray<CQLRecList>& list =
        kind == ListKind::kNormal ? m_content.GetNormalList() : m_content.GetEventList();
    WORD& count = kind == ListKind::kNormal ? m_normalCount : m_eventCount;
    // Two backups of one card hold what the card kept between them at the same card sectors with
    // the same bytes; two cards formatted alike may hold recordings at the same sectors, in the
    // same pass, at the same times, but never the same bytes. The recordings kept so far by where
    // their areas lie, so that only those that may be the same are compared.
    using Place = std::tuple<DWORD, DWORD, DWORD, int>;
    const auto placeOf = [](const CQLRecList& r) {
        const CQLAreaDat& first = r.GetAreas().GetAt(0);
        const CQLAreaDat& last = r.GetAreas().GetAt(r.GetAreaCount() - 1);
        return Place{first.GetFirstSector(), last.GetLastSector(), last.GetEndSequence(), r.GetAreaCount()};
    };
    std::multimap<Place, int> kept;
    for (int i = from; i < list.GetSize();) {
        const CQLRecList& recording = list.GetAt(i);
        if (!recording.HasAreas()) {
            ++i;
            continue;
        }
        const Place place = placeOf(recording);
        const auto [begin, end] = kept.equal_range(place);
        const bool twice = std::any_of(begin, end, [&](const auto& listed) {
            return AreSameBackedUpRecording(list.GetAt(listed.second), recording);
        });
        if (twice) {
            list.RemoveAt(i);
            --count;
            continue;
        }
        // A later backup of the card may hold only the last frames of a recording an earlier one
        // holds whole (the recorder overwrote its start in between): the folder lists it once,
        // whole. Only recordings that end where it ends are compared.
        int whole = -1;
        int part = -1;
        for (const auto& listed : kept) {
            if (std::get<1>(listed.first) != std::get<1>(place) ||
                std::get<2>(listed.first) != std::get<2>(place)) {
                continue;
            }
            if (IsBackedUpPartOf(recording, list.GetAt(listed.second))) {
                whole = listed.second;
                break;
            }
            if (IsBackedUpPartOf(list.GetAt(listed.second), recording)) {
                part = listed.second;
                break;
            }
        }
        if (whole >= 0) {
            list.RemoveAt(i);
            --count;
            continue;
        }
        if (part >= 0) {
            list.SetAt(part, recording);
            for (auto it = kept.begin(); it != kept.end(); ++it) {
                if (it->second == part) {
                    kept.erase(it);
                    break;
                }
            }
            kept.emplace(place, part);
            list.RemoveAt(i);
            --count;
            continue;
        }
        kept.emplace(place, i);
        ++i;
    }
}

void CRawListPasses::TakeNormalArea(Layout layout) {
    const CAreaHeader& start = m_area.GetStartHeader();
    const CAreaHeader& end = m_area.GetEndHeader();
    bool flushed = false;
    if (OfAnotherImage(layout, m_working)) {
        Flush(ListKind::kNormal);
    }
    if (m_working.HasAreas()) {
        if (layout != Layout::kCopies) {
            // An end tag 0xFFFFD104, also one made up for an area the recorder never closed, ends
            // a recording: the newer areas held form a recording of their own.
            if (end.GetTag() == CChunkHeader::kTagEnd) {
                Flush(ListKind::kNormal);
                flushed = true;
            }
        } else {
            const CAreaHeader& newest =
                m_working.GetAreas().GetAt(m_working.GetAreaCount() - 1).GetEndHeader();
            if (end.GetTag() == CChunkHeader::kTagEnd && !end.IsSynthesised()) {
                flushed = true;
            } else if (end.GetTimeCorrectionKey() != newest.GetTimeCorrectionKey()) {
                flushed = true;
            } else {
                const std::int32_t a = end.GetTimeCorrection();
                const std::int32_t b = newest.GetTimeCorrection();
                flushed = !(a == b || a == 0 || b == 0);
            }
            if (flushed) {
                Flush(ListKind::kNormal);
            }
        }
    }
    m_working.PrependArea(m_area);
    if (start.GetTag() == CChunkHeader::kTagStart && m_area.IsValid() &&
        !(layout == Layout::kCopies && flushed)) {
        Flush(ListKind::kNormal);
    }
}

void CRawListPasses::TakeEventArea(Layout layout) {
    const CAreaHeader& start = m_area.GetStartHeader();
    const CAreaHeader& end = m_area.GetEndHeader();
    if (OfAnotherImage(layout, m_working)) {
        Flush(ListKind::kEvent);
    }
    if (m_working.HasAreas() && m_area.IsValid()) {
        const CAreaHeader& newest = m_working.GetAreas().GetAt(m_working.GetAreaCount() - 1).GetEndHeader();
        if (end.GetRecordingId() != newest.GetRecordingId()) {
            Flush(ListKind::kEvent);
        }
    }
    const BYTE kind = end.GetKind();
    // What the recorder kept from before an event belongs to the event recording that follows it
    // in time, the one listed last (of a folder of several cards' images, the one its own image
    // listed last). While newer areas of its own recording are still held, it stays one of their
    // areas.
    if (kind == kPreEventKind && m_area.IsValid() && m_eventCount > 0 && !m_working.HasAreas()) {
        CUnitArray<CQLRecList>& events = m_content.GetEventList();
        for (int i = events.GetUpperBound(); i > events.GetUpperBound() - m_eventCount; --i) {
            if (!OfAnotherImage(layout, events.GetAt(i))) {
                events.GetAt(i).SetPrecedingArea(m_area);
                return;
            }
        }
    }
    m_working.PrependArea(m_area);
    if ((kind == 2 || kind == 3) && m_area.IsValid() && start.GetTag() == CChunkHeader::kTagStart &&
        start.GetKind() == 2 && HasNoTrigger(end)) {
        Flush(ListKind::kEvent);
    }
}

BYTE CRawListPasses::ScanLogs(Layout layout) {
    m_logCount = 0;
    CUnitArray<CQLLogList>& list = m_content.GetLogList();
    DWORD firstSector = 0;
    DWORD sector = 0;
    DWORD firstPass = 0;
    DWORD pass = 0;
    DWORD firstAreaWord = 0;
    DWORD areaWord = 0;
    BYTE formatId = 0;
    if (!m_reader.SelectLastRegionOfClass(kRegionClassLog, firstSector, sector, firstPass, pass,
                                          firstAreaWord, areaWord, formatId)) {
        return 1;
    }
    const BYTE variant = layout == Layout::kCopies
                             ? kCopySettingsVariant
                             : m_content.GetPrimaryBlock().GetRecSettings().GetByte(CRecSettings::kVariant);
    const bool endTest = layout != Layout::kCopies;
    const std::vector<std::pair<DWORD, DWORD>> imageStarts = ImageStarts(layout, kRegionClassLog);
    // The log built last began in the second half of its sector: the next walk ends in its first.
    bool endInFirstHalf = false;
    for (std::uint64_t budget = StepBudget(kRegionClassLog); budget > 0 && m_logCount < kListLimit;
         --budget) {
        if (endTest) {
            ImageStart(imageStarts, firstSector, firstPass);
            if (sector < firstSector && pass <= firstPass) {
                break;
            }
        }
        BYTE stopped = 0;
        if (m_cancel.Stopped(stopped)) {
            return stopped;
        }
        const int regionBefore = m_reader.GetCurrentRegion();
        if (layout != Layout::kCard) {
            m_reader.OpenRegionFile(regionBefore);
        }
        const BYTE result =
            m_logWalker.WalkLogArea(sector, pass, formatId, areaWord, variant, m_log, endInFirstHalf);
        if (result == 2 || result == 4) {
            return result;
        }
        const CLogRecord& start = m_log.GetStartRecord();
        // A log whose first record shares its sector with the last record of the log before it
        // leaves that sector's first half to the next walk.
        const bool sharedSector = result == CLogAreaWalker::kLogBuilt && m_logWalker.StartsInSecondHalf();
        DWORD next = static_cast<DWORD>(start.GetSectorNumber()) - (sharedSector ? 0 : 1);
        const bool turnsBack =
            (next > sector || (next == sector && !(sharedSector && !endInFirstHalf))) &&
            m_reader.GetCurrentRegion() == regionBefore &&
            m_reader.GetRegionTable(m_reader.GetLayoutMode()).GetAt(regionBefore).Holds(next);
        if (result == CLogAreaWalker::kLogBuilt && !turnsBack) {
            if (!m_log.GetFileNames().IsEmpty() && !IsListedLog(layout, m_log) &&
                !(layout == Layout::kBackup && IsLogListedFromAnotherImage(m_log))) {
                list.InsertAt(0, m_log);
                ++m_logCount;
            }
            pass = start.GetSequence();
            if (!m_reader.StepBackWithinClass(kRegionClassLog, next, pass, areaWord, formatId)) {
                break;
            }
            endInFirstHalf = sharedSector && next == static_cast<DWORD>(start.GetSectorNumber());
            sector = next;
            continue;
        }
        endInFirstHalf = false;
        if (!m_reader.StepToPreviousRegion()) {
            break;
        }
        m_reader.GetCurrentRegionInfo(sector, pass, areaWord, formatId);
    }
    return 1;
}

bool CRawListPasses::IsListedLog(Layout layout, const CQLLogList& log) const {
    const CUnitArray<CQLLogList>& list = m_content.GetLogList();
    for (int i = 0; i < list.GetSize(); ++i) {
        const CQLLogList& listed = list.GetAt(i);
        if (listed.GetKind() != log.GetKind() || listed.GetLogKey() != log.GetLogKey()) {
            continue;
        }
        // The same log names the same sector as its first record's; logs that only look alike
        // (equal texts, no history record) are two logs.
        if (listed.GetEndRecord().GetOwnSectorNumber() != log.GetEndRecord().GetOwnSectorNumber()) {
            continue;
        }
        if (!SameText(listed.GetStartRecord().GetFirstText(), log.GetStartRecord().GetFirstText()) ||
            !SameText(listed.GetStartRecord().GetSecondText(), log.GetStartRecord().GetSecondText())) {
            continue;
        }
        if (layout == Layout::kCopies) {
            if (listed.GetHistoryTime() == log.GetHistoryTime()) {
                return true;
            }
            continue;
        }
        // Two logs that both begin with their own first record are two logs.
        if (listed.GetStartRecord().IsE201Record() && log.GetStartRecord().IsE201Record()) {
            continue;
        }
        return true;
    }
    return false;
}
