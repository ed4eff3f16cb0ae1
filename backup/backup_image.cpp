/*
 * Plans a backup set in two passes over the same recordings and logs, joined by a queue. While
 * counting, each run of card bytes is assigned to an image file and that file's index goes to the
 * back of m_placements. Once the totals are known, the tables are sized and their leading system
 * entries laid down. The second pass splits the recordings and logs into runs again and takes one
 * index from the front of the queue for each, so both passes must produce the same runs in the
 * same order. The size limits act only while counting; the filling side throws when the number of
 * runs differs.
 */
#include "backup/backup_image.h"

#include "platform/core/index_error.h"
#include "records/date_time_units.h"
#include "records/ql_log_list.h"
#include "records/ql_rec_list.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

namespace {

// Writes the lowest width bytes of value, least significant first: 0x1234 with width 4 becomes 34
// 12 00 00. The width must not exceed 8, since a shift by 64 bits is undefined. The span is not
// checked here, so the serialisers test the buffer size before they call.
void PutLittleEndian(std::span<BYTE> buffer, std::size_t offset, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        buffer[offset + i] = static_cast<BYTE>(value >> (8 * i));
    }
}

// The selector of a randomly scrambled image file: a generator seeded from the local clock
// ((day + month) x 1000 + hour + minute + second), its first number modulo 255.
BYTE DrawSelector() {
    const CTime now = CTime::GetCurrentTime();
    const auto seed = static_cast<std::uint32_t>((now.GetDay() + now.GetMonth()) * 1000 + now.GetHour() +
                                                 now.GetMinute() + now.GetSecond());
    std::minstd_rand generator(seed);
    // The result lies in 0..254. On 15 March at 10:20:30 the seed is 18 x 1000 + 60 = 18060, the
    // first number 871774260 and the selector 150.
    return static_cast<BYTE>(generator() % 255);
}

// The time a recording is listed with: its first frame's, or its first area's start.
CTime RecordingTime(const CQLRecList& recording) {
    // The area's start stands in only when the first frame's time is 0; a recording without areas
    // keeps that zero time.
    if (recording.GetStartFrameTime().GetTime() != 0 || !recording.HasAreas()) {
        return recording.GetStartFrameTime();
    }
    return recording.GetStartTime();
}

} // namespace

CBackupImage::CBackupImage() : m_limits() {}

CBackupImage::CBackupImage(Limits limits) : m_limits(limits) {}

void CBackupImage::SetSystemGroups(BYTE a, BYTE c) {
    m_a = a;
    m_c = c;
    m_groupsSet = true;
}

// The system sectors take one entry for card sector 0 plus a head and a tail group. With a = 1 and
// c = 2 a group has 6 entries, so 13 are taken and 65522 of 65535 remain. The comparison keeps the
// unsigned subtraction from wrapping when the groups alone use up the range.
DWORD CBackupImage::MaxContentEntries() const {
    const DWORD system = 2 * GroupEntries() + 1;
    return m_limits.maxEntries > system ? m_limits.maxEntries - system : 0;
}

void CBackupImage::Open(CTime time, DWORD number) {
    // GetPartCount returns a WORD, so a 65536th image file would make the count read 0.
    if (m_parts.size() >= 0xFFFF) {
        throw std::length_error("a backup set holds at most 65535 image files");
    }
    Part part;
    part.startTime = time;
    part.number = number;
    // m_current is not touched here: callers have already moved it to the index this part
    // receives, either through Close or by assignment.
    m_parts.push_back(std::move(part));
}

bool CBackupImage::Fits(std::size_t image, std::size_t entries) const {
    return m_parts[image].contentEntries + entries <= MaxContentEntries();
}

// Must be called once per run, in the order the filling pass will place them, because each call
// queues exactly one placement. With addBytes false the run takes a table entry but does not move
// the image file towards its size limit.
void CBackupImage::Count(std::size_t image, std::uint64_t bytes, bool addBytes) {
    Part& part = m_parts[image];
    ++part.contentEntries;
    if (addBytes) {
        part.contentBytes += bytes;
    }
    m_placements.push_back(image);
}

// Returns the last of the first count image files that starts strictly before time, or 0 when none
// does. With starts at 10:00, 12:00 and 14:00, a time of 13:00 gives 1, and 12:00 exactly gives 0.
std::size_t CBackupImage::ChooseImage(CTime time, std::size_t count) const {
    std::size_t chosen = 0;
    for (std::size_t k = 0; k < count && k < m_parts.size(); ++k) {
        if (m_parts[k].startTime < time) {
            chosen = k;
        }
    }
    return chosen;
}

std::vector<CBackupImage::Run> CBackupImage::RunsOfArea(const CQLAreaDat& area, int index) const {
    Run run;
    run.source.name = area.GetFileName();
    run.source.delta = area.GetBaseOffset();
    run.source.selector = area.GetRegionKey();
    run.area = index;
    const DWORD first = area.GetFirstSector();
    const DWORD last = area.GetLastSector();
    // Both bounds are inclusive byte positions: sectors 10 to 12 become bytes 5120 to 6655. The
    // multiplication is done in 64 bits because a DWORD sector number times 512 can exceed 32
    // bits.
    run.first = std::uint64_t{first} * kSectorSize;
    run.last = std::uint64_t{last} * kSectorSize + (kSectorSize - 1);
    if (!area.RunsOverRingEnd()) {
        return {run};
    }
    // The recorder went on at its ring's first sector: the area's bytes are the ring's end from
    // the area's first sector, then the ring's start up to the area's last.
    const auto ring = std::find_if(m_rings.begin(), m_rings.end(), [&](const Ring& r) {
        return r.first <= r.last && first >= r.first && first <= r.last && last >= r.first && last <= r.last;
    });
    if (ring == m_rings.end()) {
        throw std::invalid_argument("a recorded area ends before it starts outside every ring");
    }
    // For a ring of sectors 100 to 199 and an area from 190 to 109, head covers sectors 190 to 199
    // and rest 100 to 109. Both keep the same area index, by which the counting pass holds them
    // together.
    Run head = run;
    head.last = (std::uint64_t{ring->last} + 1) * kSectorSize - 1;
    Run rest = run;
    rest.first = std::uint64_t{ring->first} * kSectorSize;
    // The ring's start lies elsewhere in a source image than the area's first sector: the writer
    // finds the run of the source that holds it.
    if (!rest.source.name.IsEmpty()) {
        rest.source.delta = 0;
        rest.source.selector = kBackupReservedSelector;
    }
    return {head, rest};
}

// Both passes get a recording's runs from here, so the order is part of the plan: the preceding
// area first, if asked for, then the areas by index. withOwnArea must be the same in the matching
// Count and Add calls, or the number of queued placements no longer fits.
std::vector<CBackupImage::Run> CBackupImage::AreaRuns(const CQLRecList& recording, bool withOwnArea) const {
    std::vector<Run> runs;
    if (withOwnArea && recording.HasPrecedingArea()) {
        for (Run& run : RunsOfArea(recording.GetPrecedingArea(), -1)) {
            runs.push_back(std::move(run));
        }
    }
    for (int i = 0; i < recording.GetAreaCount(); ++i) {
        std::vector<Run> own = RunsOfArea(recording.GetAreas()[i], i);
        // Only an unsplit area takes these bounds; the two runs of a split one keep the sector
        // bounds, since a single first and last byte cannot describe them.
        if (own.size() == 1) {
            // The area's bytes as the recording's accessors give them.
            own.front().first = recording.GetAreaFirstByte(i);
            own.front().last = recording.GetAreaLastByte(i);
        }
        for (Run& run : own) {
            runs.push_back(std::move(run));
        }
    }
    return runs;
}

// Must agree with the first <= last test in LogRuns: counting reserves two entries when this is
// true, and filling then has to produce two runs.
bool CBackupImage::LogWraps(const CQLLogList& log) {
    return static_cast<DWORD>(log.GetFirstRecordCheckValue()) > static_cast<DWORD>(log.GetEndIndex());
}

std::vector<CBackupImage::Run> CBackupImage::LogRuns(const CQLLogList& log, DWORD logAreaFirst,
                                                     DWORD logAreaLast) {
    const auto first = static_cast<DWORD>(log.GetFirstRecordCheckValue());
    const auto last = static_cast<DWORD>(log.GetEndIndex());
    Source source;
    source.name = log.GetFirstName();
    std::vector<Run> runs;
    if (first <= last) {
        runs.push_back({first * kSectorSize, (last + 1ull) * kSectorSize - 1, source});
        return runs;
    }
    // Over the end of the log area: from the first record to the area's end, then from the area's
    // start to the last record.
    if (first > logAreaLast || last < logAreaFirst) {
        throw std::invalid_argument("a wrapped log lies outside the log area");
    }
    runs.push_back({first * kSectorSize, (logAreaLast + 1ull) * kSectorSize - 1, source});
    runs.push_back({logAreaFirst * kSectorSize, (last + 1ull) * kSectorSize - 1, source});
    return runs;
}

// ---------------------------------------------------------------------------------------------
// Counting pass

bool CBackupImage::CountNormalRecording(const CQLRecList& recording, bool wide) {
    const std::uint64_t limit = Limit(wide);
    const std::vector<Run> runs = AreaRuns(recording, false);
    if (!IsOpen()) {
        Open(RecordingTime(recording), recording.GetNumber());
    }
    // Area by area: the two runs of an area over its ring's end stay in one image file.
    for (std::size_t i = 0; i < runs.size();) {
        const int area = runs[i].area;
        std::size_t end = i + 1;
        while (end < runs.size() && runs[end].area == area) {
            ++end;
        }
        // All runs of the area are tested at once, so an area that needs two entries moves to the
        // next image file when only one is left.
        if (!Fits(m_current, end - i)) {
            Close();
            Open(recording.GetAreaStartTime(area), recording.GetNumber());
        }
        // Tested before the area is added, so the area that crosses the limit stays, and one more
        // follows it. With the 192 MiB limit and areas of 100 MiB, the second brings the content
        // to 200 MiB, the third still goes in, and the fourth starts the next image file.
        const bool below = m_parts[m_current].contentBytes < limit;
        for (; i < end; ++i) {
            Count(m_current, runs[i].last - runs[i].first + 1, below);
        }
        if (!below) {
            // The image file ends with the first area placed after its content reached the limit.
            Close();
            // The loop has advanced i to end, so runs[end] is the first run of the next area.
            // After the last area the new image file is still opened, with that area's end as its
            // time, and the next recording counted continues in it.
            Open(end < runs.size() ? recording.GetAreaStartTime(runs[end].area)
                                   : recording.GetAreaEndTime(area),
                 recording.GetNumber());
        }
    }
    return true;
}

void CBackupImage::CountRecordingIntoCurrent(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        Count(m_current, run.last - run.first + 1, true);
    }
}

bool CBackupImage::CountEventRecording(const CQLRecList& recording, bool wide) {
    const std::vector<Run> runs = AreaRuns(recording, true);
    if (!IsOpen()) {
        // The limit is tested against the content already there, so a recording of any size may
        // enter an image file that is still below it. One with more runs than an empty image file
        // can hold is not stopped here; BuildTables then throws.
        Open(RecordingTime(recording), recording.GetNumber());
    } else if (m_parts[m_current].contentBytes >= Limit(wide) || !Fits(m_current, runs.size())) {
        // An event recording is never split: it begins the next image file.
        Close();
        Open(RecordingTime(recording), recording.GetNumber());
    }
    CountRecordingIntoCurrent(runs);
    return true;
}

bool CBackupImage::CountLog(const CQLLogList& log) {
    // Both runs of a wrapped log are tested together and so land in one image file. Logs add no
    // bytes, so only the entry count can push them into a new one.
    const std::size_t entries = LogWraps(log) ? 2 : 1;
    if (!IsOpen()) {
        Open(log.GetStartTimeValue(), log.GetStartRecord().GetSampleCounter());
    } else if (!Fits(m_current, entries)) {
        Close();
        Open(log.GetStartTimeValue(), log.GetStartRecord().GetSampleCounter());
    }
    for (std::size_t i = 0; i < entries; ++i) {
        Count(m_current, 0, false);
    }
    return true;
}

bool CBackupImage::CountEventRecordingMerged(const CQLRecList& recording, bool wide) {
    // Once m_appended is set, the search by time is over and event recordings simply fill image
    // files at the end of the set.
    if (m_appended || m_parts.empty()) {
        return CountEventRecording(recording, wide);
    }
    const std::vector<Run> runs = AreaRuns(recording, true);
    std::size_t k = ChooseImage(RecordingTime(recording), m_parts.size());
    if (!Fits(k, runs.size())) {
        // The image file of its time has no entry left: the recording follows the last one.
        k = m_parts.size() - 1;
        if (!Fits(k, runs.size())) {
            m_appended = true;
            m_firstAppended = m_parts.size();
            // An index equal to the number of parts means that nothing is open, so the call below
            // opens a new image file instead of continuing the last one.
            m_current = m_parts.size();
            return CountEventRecording(recording, wide);
        }
    }
    // Bytes are added only for the last image file, the only one whose size is tested afterwards.
    // Earlier ones take recordings by time for as long as entries are left, whatever their size.
    const bool last = k + 1 == m_parts.size();
    for (const Run& run : runs) {
        Count(k, run.last - run.first + 1, last);
    }
    if (last && m_parts[k].contentBytes >= Limit(wide)) {
        // Later event recordings begin image files after the last one; the next one opens it.
        m_appended = true;
        m_firstAppended = k + 1;
        m_current = k + 1;
    }
    return true;
}

bool CBackupImage::CountLogMerged(const CQLLogList& log) {
    if (m_parts.empty()) {
        return CountLog(log);
    }
    const std::size_t entries = LogWraps(log) ? 2 : 1;
    // Image files appended for event recordings are left out of the search by time. They are used
    // only through the fallback to the last image file when the chosen one has no room.
    const std::size_t before = m_appended ? m_firstAppended : m_parts.size();
    std::size_t k = ChooseImage(log.GetStartTimeValue(), before);
    if (!Fits(k, entries)) {
        k = m_parts.size() - 1;
        if (!Fits(k, entries)) {
            m_current = m_parts.size();
            Open(log.GetStartTimeValue(), log.GetStartRecord().GetSampleCounter());
            k = m_current;
        }
    }
    for (std::size_t i = 0; i < entries; ++i) {
        Count(k, 0, false);
    }
    return true;
}

bool CBackupImage::ClosePartCount() {
    // The image files keep their own counts; nothing is left open to close.
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tables

bool CBackupImage::BuildTables(BYTE a, BYTE c, std::uint64_t formatBlockPosition, bool fixedSelector,
                               CTime creationTime) {
    // Applies only after SetSystemGroups. Without that call, other values pass as long as every
    // table stays within maxEntries.
    if (m_groupsSet && (a != m_a || c != m_c)) {
        throw std::logic_error("the plan was counted for other block-set groups");
    }
    m_a = a;
    m_c = c;
    m_creationTime = creationTime;
    const DWORD groups = GroupEntries();
    for (Part& part : m_parts) {
        part.selector = fixedSelector ? kBackupReservedSelector : DrawSelector();
        part.entryCount = part.contentEntries + 2 * groups + 1;
        if (part.entryCount > m_limits.maxEntries) {
            throw std::logic_error("the block-set groups must be known before counting");
        }
        part.entries.clear();
        part.entries.reserve(part.entryCount);
        // Data starts right behind the header and the full table, which is why the counts must be
        // final by now. With a = c = 0 and one content run the table has 4 entries: sector 0 lies
        // at 48 + 4 x 32 = 176, the head sector at 688 and the content at 1200.
        std::uint64_t offset = kHeaderSize + kEntrySize * part.entryCount;
        part.entries.push_back({0, kSectorSize - 1, offset, kSectorSize, false, {}, -1});
        offset += kSectorSize;
        // The counters are DWORDs because a BYTE counter could never pass a bound of 255 and the
        // loop would not end.
        for (DWORD k = 0; k <= c; ++k) {
            for (DWORD j = 0; j <= a; ++j) {
                const std::uint64_t at = formatBlockPosition + (k * (a + 1ull) + j) * kSectorSize;
                part.entries.push_back({at, at + kSectorSize - 1, offset, kSectorSize, false, {}, -1});
                offset += kSectorSize;
            }
        }
        part.nextOffset = offset;
    }
    m_tablesBuilt = true;
    return true;
}

// Takes the next queued image file, whatever run is passed in, so correctness rests on the Add
// calls repeating the counting order. A swapped order with equal run counts is not detected.
void CBackupImage::Place(const Run& run, int item) {
    if (!m_tablesBuilt || m_placements.empty()) {
        throw std::logic_error("the filling pass places more entries than the counting pass counted");
    }
    Part& part = m_parts[m_placements.front()];
    m_placements.pop_front();
    // Keeps room for the tail group. With a = c = 0 and one content run, entryCount is 4: the run
    // is accepted at size 2, as 2 + 1 < 4, and a second one is refused at size 3.
    if (part.entries.size() + GroupEntries() >= part.entryCount) {
        throw std::logic_error("the filling pass would write past the counted table");
    }
    Entry entry;
    entry.sourceStart = run.first;
    entry.sourceEnd = run.last;
    entry.byteCount = run.last - run.first + 1;
    entry.fileOffset = part.nextOffset;
    entry.content = true;
    entry.source = run.source;
    entry.item = item;
    part.nextOffset += entry.byteCount;
    part.entries.push_back(std::move(entry));
}

bool CBackupImage::AddNormalRecording(const CQLRecList& recording, bool /*wide*/) {
    // Recordings and logs share this counter, so an item number is the position among all Add
    // calls, not among those of one kind.
    const int item = m_itemsAdded++;
    for (const Run& run : AreaRuns(recording, false)) {
        Place(run, item);
    }
    return true;
}

bool CBackupImage::AddEventRecording(const CQLRecList& recording, bool /*wide*/) {
    const int item = m_itemsAdded++;
    // The preceding area is included, as in CountEventRecording; normal recordings leave it out in
    // both passes.
    for (const Run& run : AreaRuns(recording, true)) {
        Place(run, item);
    }
    return true;
}

bool CBackupImage::AddLog(DWORD logAreaFirst, DWORD logAreaLast, const CQLLogList& log) {
    const int item = m_itemsAdded++;
    for (const Run& run : LogRuns(log, logAreaFirst, logAreaLast)) {
        Place(run, item);
    }
    return true;
}

bool CBackupImage::AddEventRecordingMerged(const CQLRecList& recording, bool wide) {
    // Merging matters only while counting. The queue already holds the chosen image file, so
    // filling is the same as for the plain call.
    return AddEventRecording(recording, wide);
}

bool CBackupImage::AddLogMerged(DWORD logAreaFirst, DWORD logAreaLast, const CQLLogList& log) {
    return AddLog(logAreaFirst, logAreaLast, log);
}

bool CBackupImage::AddTailMirrorEntries(std::uint64_t mirrorBlockPosition) {
    if (!m_placements.empty()) {
        throw std::logic_error("the filling pass left counted entries unplaced");
    }
    const std::uint64_t span = GroupEntries() * kSectorSize;
    // The lowest tail sector lies at M - (groups - 1) x 512; the test keeps that unsigned
    // subtraction from wrapping below 0.
    if (mirrorBlockPosition + kSectorSize < span) {
        throw std::invalid_argument("the mirror block lies before its own block sets");
    }
    for (Part& part : m_parts) {
        std::uint64_t offset = part.nextOffset;
        // Counts down so that card positions rise and the last entry is M itself: a = c = 1 gives
        // M - 1536, M - 1024, M - 512, M. The counters are signed because the loops end at -1.
        for (int l = m_c; l >= 0; --l) {
            for (int j = m_a; j >= 0; --j) {
                const std::uint64_t at =
                    mirrorBlockPosition - (static_cast<std::uint64_t>(l) * (m_a + 1u) + j) * kSectorSize;
                part.entries.push_back({at, at + kSectorSize - 1, offset, kSectorSize, false, {}, -1});
                offset += kSectorSize;
            }
        }
        // The length is set only here, so a header serialised before the tails are added would
        // carry 0.
        part.length = offset;
        part.nextOffset = offset;
        if (part.entries.size() != part.entryCount) {
            throw std::logic_error("an image table does not hold its counted entries");
        }
    }
    m_tailsAdded = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Serialisation and accessors

std::size_t CBackupImage::SerializeHeader(std::span<BYTE> buffer, WORD image) const {
    const Part& part = PartAt(image);
    if (buffer.size() < kHeaderSize) {
        throw std::length_error("the header needs 48 bytes");
    }
    // Clearing first leaves the bytes that no field covers, such as 40 to 47, at zero.
    std::memset(buffer.data(), 0, kHeaderSize);
    std::memcpy(buffer.data(), "ZMQBACKUP___", 12);
    PutLittleEndian(buffer, 12, kVersion, 4);
    CDateTimeMN time;
    time.SetTime(m_creationTime);
    time.Serialize(buffer, 16);
    buffer[22] = part.selector;
    PutLittleEndian(buffer, 24, part.entryCount, 8);
    PutLittleEndian(buffer, 32, part.length, 8);
    return kHeaderSize;
}

// Writes 32 bytes per entry: source start, inclusive source end, file offset and byte count.
// Source, item and the content flag stay in memory for the writer. File offsets were computed for
// a table that directly follows the header, so it belongs at byte 48 of the image file.
std::size_t CBackupImage::SerializeEntryTable(std::span<BYTE> buffer, std::size_t offset, WORD image) const {
    const Part& part = PartAt(image);
    if (buffer.size() < offset + kEntrySize * part.entries.size()) {
        throw std::length_error("the entry table does not fit into the buffer");
    }
    for (const Entry& entry : part.entries) {
        PutLittleEndian(buffer, offset, entry.sourceStart, 8);
        PutLittleEndian(buffer, offset + 8, entry.sourceEnd, 8);
        PutLittleEndian(buffer, offset + 16, entry.fileOffset, 8);
        PutLittleEndian(buffer, offset + 24, entry.byteCount, 8);
        offset += kEntrySize;
    }
    return offset;
}

const CBackupImage::Part& CBackupImage::PartAt(WORD image) const {
    if (image >= m_parts.size()) {
        throw CIndexError(image, static_cast<int>(m_parts.size()));
    }
    return m_parts[image];
}

DWORD CBackupImage::GetPartEntryCount(WORD image) const {
    // Until the tails are in place this is the number of entries built so far, which keeps a loop
    // over GetEntry within range.
    return m_tailsAdded ? PartAt(image).entryCount : static_cast<DWORD>(PartAt(image).entries.size());
}

CTime CBackupImage::GetPartTime(WORD image) const {
    return PartAt(image).startTime;
}

DWORD CBackupImage::GetPartNumber(WORD image) const {
    return PartAt(image).number;
}

BYTE CBackupImage::GetPartSelector(WORD image) const {
    return PartAt(image).selector;
}

std::uint64_t CBackupImage::GetPartLength(WORD image) const {
    return PartAt(image).length;
}

const CBackupImage::Entry& CBackupImage::GetEntry(WORD image, DWORD entry) const {
    const Part& part = PartAt(image);
    if (entry >= part.entries.size()) {
        throw CIndexError(static_cast<int>(entry), static_cast<int>(part.entries.size()));
    }
    return part.entries[entry];
}

std::int64_t CBackupImage::GetEntrySourcePosition(WORD image, DWORD entry) const {
    const Entry& e = GetEntry(image, entry);
    // Signed, since the delta may be negative: start 5120 with delta -4096 gives 1024. For the
    // second run of a split area from a named source the delta is 0, so the result is still the
    // card position.
    return static_cast<std::int64_t>(e.sourceStart) + e.source.delta;
}

DWORD CBackupImage::GetEntrySectorCount(WORD image, DWORD entry) const {
    return static_cast<DWORD>(GetEntry(image, entry).byteCount / kSectorSize);
}
