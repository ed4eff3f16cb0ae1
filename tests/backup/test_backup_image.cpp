// The plan of a backup set: which image file each recorded area and log goes into, under both
// calling protocols, with limits of a few sectors so that small lists need several image files;
// the entry tables it builds (gapless offsets, head and tail groups, wrapped logs); and a filling
// pass that differs from its counting pass is refused rather than written past the tables.
#include "backup/backup_image.h"
#include "platform/core/index_error.h"
#include "records/chunk_header.h"
#include "records/ql_area_dat.h"
#include "records/ql_log_list.h"
#include "records/ql_rec_list.h"
#include "tests/fixtures/raw_records.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kSector = 512;

// Minutes from 60 up carry into the hour, so minute 65 becomes 10:05. The fields must stay in step
// with TimeAt, because times parsed from these stamps are later compared with its result. Minute
// 900 would give hour 24, so callers must stay below it.
fixtures::StampBytes Stamp(int minute) {
    fixtures::StampBytes stamp;
    stamp.year = 26;
    stamp.month = 1;
    stamp.day = 1;
    stamp.hour = 9 + minute / 60;
    stamp.minute = static_cast<std::uint8_t>(minute % 60);
    return stamp;
}

CTime TimeAt(int minute) {
    return CTime(2026, 1, 1, 9 + minute / 60, minute % 60, 0);
}

// Both sectors are inclusive: {100, 101} means two sectors, 1024 bytes.
struct AreaPlan {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// Builds an area from two parsed headers that differ only in their tag. Both carry the same sector
// range, number and times, and the area lasts exactly one minute. That length shows in the
// expected file times: an area starting at minute 11 ends at 12.
CQLAreaDat MakeArea(const AreaPlan& plan, int minute, std::uint32_t number) {
    fixtures::ChunkHeaderFields fields;
    fields.tag = 0xFFFFD104;
    fields.kind = 1;
    fields.firstSector = plan.first;
    fields.lastSector = plan.last;
    fields.startTime = Stamp(minute);
    fields.endTime = Stamp(minute + 1);
    fields.recordingId = number;
    CChunkHeader end;
    end.Parse(fixtures::ChunkHeaderSector(fields));
    // The field set is reused, so the end header has to be parsed before the tag is switched for
    // the start header.
    fields.tag = 0xFFFFD103;
    CChunkHeader start;
    start.Parse(fixtures::ChunkHeaderSector(fields));
    CQLAreaDat area;
    area.SetHeaders(start, end);
    return area;
}

// A recording whose area i starts at minute + i.
CQLRecList Recording(std::uint32_t number, int minute, const std::vector<AreaPlan>& areas,
                     std::optional<AreaPlan> own = std::nullopt) {
    CQLRecList recording;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        recording.GetAreas().Add(MakeArea(areas[i], minute + static_cast<int>(i), number));
    }
    // The preceding area gets the start minute of the recording's first area, and its run is
    // expected ahead of the ordinary areas, as with 498-499 before 502-503.
    if (own) {
        recording.SetPrecedingArea(MakeArea(*own, minute, number));
    }
    return recording;
}

CLogRecord LogRecordAt(std::uint32_t sector, std::uint32_t counter, int minute) {
    fixtures::LogRecordFields fields;
    fields.sampleCounter = counter;
    fields.ownSectorNumber = sector;
    fields.timeStamp = Stamp(minute);
    // The record is written at offset 0 of a zeroed 256-byte buffer, so bytes the writer leaves
    // alone read as zero.
    fixtures::Bytes bytes(256, 0);
    fixtures::WriteLogRecord(bytes, 0, fields);
    CLogRecord record;
    record.Parse(bytes, static_cast<int>(sector));
    return record;
}

// Only the first and last records define the log. A last sector below the first is allowed and
// means the log wraps at the end of the log area: 9090 to 9005 covers 9090-9099 and then
// 9000-9005. The last counter is 9 above the first however many sectors lie between, and the end
// is one minute after the start.
CQLLogList Log(int minute, std::uint32_t firstSector, std::uint32_t lastSector,
               std::uint32_t firstCounter = 1) {
    CQLLogList log;
    log.SetRecords(LogRecordAt(firstSector, firstCounter, minute),
                   LogRecordAt(lastSector, firstCounter + 9, minute + 1));
    return log;
}

// The log area of the plans: sectors 9000 to 9099.
constexpr DWORD kLogFirst = 9000;
constexpr DWORD kLogLast = 9099;
// Byte position of the head system group, sector 100. Several plans also have content at sector
// 100, so a run's place in the entry table, not its address, tells whether it is content.
constexpr std::uint64_t kP = 100 * kSector;
constexpr std::uint64_t kM = 8000 * kSector;

struct Lists {
    std::vector<CQLRecList> normal;
    std::vector<CQLRecList> events;
    std::vector<CQLLogList> logs;
};

// Plans the lists as the backups call the plan: merged (the first kind plain, then the later kinds
// merged by time) or sequential (every kind plain, one close after all).
void PlanLists(CBackupImage& plan, const Lists& lists, bool merged, BYTE a = 0, BYTE c = 0) {
    plan.SetSystemGroups(a, c);
    bool first = true;
    // Closes the running image file at most once, after the first kind that has entries. In a
    // merged plan with logs alone it never fires, and BuildTables then has to work with the part
    // still open.
    auto close = [&](bool any) {
        if (merged && any && first) {
            plan.ClosePartCount();
            first = false;
        }
    };
    // In a merged plan the first non-empty kind sets the image files, so events count as plain
    // when there are no normal recordings to merge into.
    const bool eventsPlain = !merged || lists.normal.empty();
    for (const auto& r : lists.normal) {
        plan.CountNormalRecording(r, false);
    }
    close(!lists.normal.empty());
    for (const auto& r : lists.events) {
        eventsPlain ? plan.CountEventRecording(r, false) : plan.CountEventRecordingMerged(r, false);
    }
    close(!lists.events.empty());
    // By now first is still true only if no close has happened, so in a merged plan logs are plain
    // exactly when both other lists are empty.
    const bool logsPlain = !merged || first;
    for (const auto& l : lists.logs) {
        logsPlain ? plan.CountLog(l) : plan.CountLogMerged(l);
    }
    if (!merged) {
        plan.ClosePartCount();
    }
    // The tables are sized from the counts so far. The passes below must therefore repeat the same
    // lists, in the same order, with the same plain or merged choice, or the entries no longer
    // match the room reserved.
    plan.BuildTables(a, c, kP, true, TimeAt(0));
    for (const auto& r : lists.normal) {
        plan.AddNormalRecording(r, false);
    }
    for (const auto& r : lists.events) {
        eventsPlain ? plan.AddEventRecording(r, false) : plan.AddEventRecordingMerged(r, false);
    }
    for (const auto& l : lists.logs) {
        logsPlain ? plan.AddLog(kLogFirst, kLogLast, l) : plan.AddLogMerged(kLogFirst, kLogLast, l);
    }
    // The tail goes in last, since its entries follow all content and a fill that came up short is
    // detected here.
    plan.AddTailMirrorEntries(kM);
}

// The content runs of each image file as "first-last" card sectors.
std::vector<std::vector<std::string>> ContentOf(const CBackupImage& plan) {
    std::vector<std::vector<std::string>> out;
    for (WORD t = 0; t < plan.GetPartCount(); ++t) {
        std::vector<std::string> runs;
        const DWORD n = plan.GetPartEntryCount(t);
        // Adding the group size to e, instead of subtracting it from the unsigned n, avoids
        // underflow. With a and c at 0 a system-only image has 3 entries, so 2 + 1 < 3 fails at
        // once and the run list stays empty.
        for (DWORD e = plan.GetFirstContentEntry(); e + plan.GroupEntries() < n; ++e) {
            const auto& entry = plan.GetEntry(t, e);
            // Source ends are inclusive byte positions, so the division gives the last sector
            // itself: byte 102 * 512 - 1 yields 101.
            runs.push_back(std::to_string(entry.sourceStart / kSector) + "-" +
                           std::to_string(entry.sourceEnd / kSector));
        }
        out.push_back(runs);
    }
    return out;
}

// The cases fill this struct by position, so moving a field means reordering each case as well.
struct PlanCase {
    const char* name;
    Lists lists;
    bool merged = true;
    // Content bytes, compared with what the file held before the current item. With 1024 and
    // two-sector areas, the second area finds 1024 already there, is still added, and then closes
    // the file. With 1536 it finds only 1024, so the third area closes it at 2048 and leaves an
    // image without content. Events are checked the same way but move whole into a new file, and a
    // log-only plan stays in one file even at 104 sectors.
    std::uint64_t limit = 1024;
    // Counts system entries too. With a and c at 0 there are three of them, so a maximum of 5
    // leaves room for two content runs per image file.
    DWORD maxEntries = CBackupImage::kMaxImageEntries;
    std::vector<std::vector<std::string>> expected;
    // Time (minute) and number of each image file.
    std::vector<std::pair<int, std::uint32_t>> names;
};

class BackupPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(BackupPlan, FilesEveryRunIntoTheImageFileItsTurnDecides) {
    const PlanCase& c = GetParam();
    CBackupImage plan(CBackupImage::Limits{c.limit, CBackupImage::kWideLimit, c.maxEntries});
    PlanLists(plan, c.lists, c.merged);
    EXPECT_EQ(ContentOf(plan), c.expected);
    // A mismatch has to stop the test, because the loop indexes names by part number.
    ASSERT_EQ(plan.GetPartCount(), c.names.size());
    for (WORD t = 0; t < plan.GetPartCount(); ++t) {
        // A file opened after a normal area takes that area's end time and number, such as minute
        // 12 for an area starting at 11. One opened by an event takes the event's own start, such
        // as minute 50 for recording 5.
        EXPECT_EQ(plan.GetPartTime(t), TimeAt(c.names[t].first)) << t;
        EXPECT_EQ(plan.GetPartNumber(t), c.names[t].second) << t;
    }
}

// Areas of two sectors (1024 bytes) unless said otherwise.
const PlanCase kPlanCases[] = {
    {"LimitReachedExactlyClosesAfterTheArea",
     {{Recording(7, 10, {{100, 101}, {102, 103}}), Recording(8, 20, {{104, 105}})}, {}, {}},
     true,
     1024,
     CBackupImage::kMaxImageEntries,
     {{"100-101", "102-103"}, {"104-105"}},
     {{10, 7}, {12, 7}}},
    {"LimitPassedByOneSectorEndsWithASystemOnlyImage",
     {{Recording(7, 10, {{100, 101}, {102, 103}}), Recording(8, 20, {{104, 105}})}, {}, {}},
     true,
     1536,
     CBackupImage::kMaxImageEntries,
     {{"100-101", "102-103", "104-105"}, {}},
     {{10, 7}, {21, 8}}},
    {"MergedEventsGoIntoTheImageFileOfTheirTime",
     {{Recording(1, 10, {{100, 101}}), Recording(2, 30, {{102, 103}, {104, 105}})},
      {Recording(3, 20, {{500, 501}}), Recording(4, 40, {{502, 503}}, AreaPlan{498, 499}),
       Recording(5, 50, {{504, 505}})},
      {Log(15, 9000, 9001), Log(55, 9002, 9003)}},
     true,
     1024,
     CBackupImage::kMaxImageEntries,
     {{"100-101", "102-103", "500-501", "9000-9001"},
      {"104-105", "498-499", "502-503", "9002-9003"},
      {"504-505"}},
     {{10, 1}, {31, 2}, {50, 5}}},
    {"SequentialKindsFollowInTheRunningImageFile",
     {{Recording(1, 10, {{100, 100}})},
      {Recording(3, 5, {{500, 501}}), Recording(4, 6, {{502, 503}})},
      {Log(1, 9090, 9005)}},
     false,
     1024,
     CBackupImage::kMaxImageEntries,
     {{"100-100", "500-501"}, {"502-503", "9090-9099", "9000-9005"}},
     {{10, 1}, {6, 4}}},
    {"EventsAreNeverSplit",
     {{}, {Recording(3, 5, {{500, 503}, {504, 507}, {508, 511}}), Recording(4, 9, {{512, 513}})}, {}},
     true,
     1024,
     CBackupImage::kMaxImageEntries,
     {{"500-503", "504-507", "508-511"}, {"512-513"}},
     {{5, 3}, {9, 4}}},
    {"ALogOnlyBackupIsOneImageFile",
     {{}, {}, {Log(1, 9000, 9050), Log(3, 9051, 9099), Log(5, 9098, 9001, 60)}},
     true,
     1024,
     CBackupImage::kMaxImageEntries,
     {{"9000-9050", "9051-9099", "9098-9099", "9000-9001"}},
     {{1, 1}}},
    {"SixteenBitEntryIndexesCloseAnImageFileEarly",
     {{Recording(1, 10, {{100, 100}, {101, 101}, {102, 102}})}, {}, {Log(20, 9000, 9000)}},
     true,
     1u << 30,
     5,
     {{"100-100", "101-101"}, {"102-102", "9000-9000"}},
     {{10, 1}, {12, 1}}},
};

// The case name becomes part of the test name, so it must be unique and use only characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Cases, BackupPlan, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BackupPlanTables, OffsetsRunWithoutGapsAndTheSystemGroupsStandAtBothEnds) {
    constexpr BYTE a = 2;
    constexpr BYTE c = 2;
    CBackupImage plan(CBackupImage::Limits{1024, CBackupImage::kWideLimit, CBackupImage::kMaxImageEntries});
    // The four-sector area already exceeds the 1024-byte limit, so the one-sector area after it
    // closes image 0 at minute 12. The log of minute 13 then falls into image 1, and its wrap
    // splits it into two runs.
    Lists lists{{Recording(1, 10, {{100, 103}, {104, 104}})}, {}, {Log(13, 9098, 9001)}};
    PlanLists(plan, lists, true, a, c);
    ASSERT_EQ(plan.GetPartCount(), 2);
    // There are c + 1 copies of a + 1 sectors each, here 9 entries, and the whole group stands
    // once at the head and once at the tail.
    const DWORD groups = (a + 1) * (c + 1);
    for (WORD t = 0; t < plan.GetPartCount(); ++t) {
        const DWORD n = plan.GetPartEntryCount(t);
        // Data begins directly after the header and the table. With 21 entries that is 48 + 32 *
        // 21 = 720, and each entry moves the expected offset on by its byte count.
        std::uint64_t offset = CBackupImage::kHeaderSize + CBackupImage::kEntrySize * n;
        for (DWORD e = 0; e < n; ++e) {
            const auto& entry = plan.GetEntry(t, e);
            EXPECT_EQ(entry.fileOffset, offset) << t << ":" << e;
            EXPECT_EQ(entry.sourceEnd - entry.sourceStart + 1, entry.byteCount) << t << ":" << e;
            offset += entry.byteCount;
        }
        EXPECT_EQ(plan.GetPartLength(t), offset);
        EXPECT_EQ(plan.GetEntry(t, 0).sourceStart, 0u);
        // Head: copy k at P + k(a+1), its sub-blocks after it. Tail: for l = c..0 the sub-blocks
        // from the lowest sector up, then the copy at M - l(a+1); the last entry is M.
        for (DWORD i = 0; i < groups; ++i) {
            EXPECT_EQ(plan.GetEntry(t, 1 + i).sourceStart, kP + i * kSector) << i;
            const std::uint64_t tail = plan.GetEntry(t, n - groups + i).sourceStart;
            // The tail addresses rise one sector at a time up to kM: with 9 entries, i = 0 gives
            // sector 7992 and i = 8 gives sector 8000.
            EXPECT_EQ(tail, kM - (groups - 1 - i) * kSector) << i;
        }
        EXPECT_EQ(plan.GetEntry(t, n - 1).sourceStart, kM);
    }
    // Image 0: the two areas (the second closes it); image 1: the wrapped log's two runs.
    EXPECT_EQ(plan.GetPartEntryCount(0), 2 + 2 * groups + 1);
    EXPECT_EQ(plan.GetPartEntryCount(1), 2 + 2 * groups + 1);
    // Entry 0 and the 9 head entries come first, so content starts at index 10. The run up to the
    // end of the log area precedes the one from its start, and each is two sectors long.
    EXPECT_EQ(plan.GetEntry(1, groups + 1).byteCount, (kLogLast - 9098 + 1) * kSector);
    EXPECT_EQ(plan.GetEntry(1, groups + 2).byteCount, (9001 - kLogFirst + 1) * kSector);
}

TEST(BackupPlanTables, SerialisesTheHeaderAndTheTableAtTheirOffsets) {
    // 13 content entries and the 3 system entries make a table of exactly one sector; one more
    // passes it by one entry.
    for (const std::uint32_t contentEntries : {13u, 14u}) {
        const std::uint32_t entries = contentEntries + 3;
        // The default limits have to keep all the one-sector areas in a single image, as the entry
        // count checked below requires.
        CBackupImage plan;
        std::vector<AreaPlan> areas;
        for (std::uint32_t i = 0; i < contentEntries; ++i) {
            areas.push_back({100 + i, 100 + i});
        }
        PlanLists(plan, {{Recording(9, 10, areas)}, {}, {}}, true);
        ASSERT_EQ(plan.GetPartEntryCount(0), entries);
        const std::size_t tableEnd = 48 + std::size_t{entries} * 32;
        // The 32 spare bytes, the size of one entry, hold a marker value that reveals a write
        // beyond the table.
        std::vector<BYTE> bytes(tableEnd + 32, 0xEE);
        EXPECT_EQ(plan.SerializeHeader(bytes, 0), 48u) << entries;
        EXPECT_EQ(plan.SerializeEntryTable(bytes, 48, 0), tableEnd) << entries;
        // Nothing is written past the table.
        EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(tableEnd), bytes.end(),
                                [](BYTE b) { return b == 0xEE; }))
            << entries;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "ZMQBACKUP___");
        // Reads a little-endian 64-bit value, starting from the highest byte at at + 7.
        auto u64 = [&](std::size_t at) {
            std::uint64_t v = 0;
            for (int i = 7; i >= 0; --i) {
                v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
            }
            return v;
        };
        EXPECT_EQ(bytes[12], 1);
        EXPECT_EQ(bytes[16], 26); // year - 2000 of the creation time
        EXPECT_EQ(bytes[22], 122);
        EXPECT_EQ(bytes[23], 0);
        EXPECT_EQ(u64(24), entries);
        EXPECT_EQ(u64(32), plan.GetPartLength(0));
        EXPECT_EQ(u64(40), 0u);
        // Entry 2 (the first content run) at 48 + 64: card sector 100, its offset after the head.
        EXPECT_EQ(u64(48 + 64), 100 * kSector);
        EXPECT_EQ(u64(48 + 64 + 8), 100 * kSector + 511);
        // Two system entries of one sector each precede the first content run, so its data starts
        // 1024 bytes after the table: at 1584 for 16 entries and at 1616 for 17.
        EXPECT_EQ(u64(48 + 64 + 16), tableEnd + 2 * kSector) << entries;
        EXPECT_EQ(u64(48 + 64 + 24), kSector);
        // The last content run ends where the tail's system runs begin.
        const std::size_t last = 48 + std::size_t{entries - 2} * 32;
        EXPECT_EQ(u64(last), (100 + contentEntries - 1) * kSector) << entries;
        EXPECT_EQ(u64(48 + std::size_t{entries - 1} * 32 + 16), u64(last + 16) + kSector) << entries;
    }
}

TEST(BackupPlanTables, AFillingPassThatDiffersFromItsCountingPassIsRefused) {
    CBackupImage plan;
    plan.CountNormalRecording(Recording(1, 10, {{100, 101}}), false);
    plan.ClosePartCount();
    plan.BuildTables(0, 0, kP, true, TimeAt(0));
    // One more area than counted: the table has no room for it.
    EXPECT_THROW(plan.AddNormalRecording(Recording(1, 10, {{100, 101}, {102, 103}}), false),
                 std::logic_error);

    CBackupImage fewer;
    fewer.CountNormalRecording(Recording(1, 10, {{100, 101}, {102, 103}}), false);
    // The part is left open here, and the tables are still built for the running image.
    fewer.BuildTables(0, 0, kP, true, TimeAt(0));
    fewer.AddNormalRecording(Recording(1, 10, {{100, 101}}), false);
    // Two areas were counted but one was added, so the gap only becomes known when the tail is
    // about to be placed.
    EXPECT_THROW(fewer.AddTailMirrorEntries(kM), std::logic_error);
    // Only image 0 exists, so index 1 is out of range. The lookup is still checked after the
    // refused fill.
    EXPECT_THROW(fewer.GetEntry(1, 0), CIndexError);
}

// Unlike the other plans, this one passes false as the fourth argument of BuildTables. The count
// and the fill are both completed before the selector is read.
TEST(BackupPlanTables, RandomSelectorsStayBelowTheReservedRange) {
    CBackupImage plan;
    plan.CountLog(Log(1, 9000, 9001));
    plan.BuildTables(0, 0, kP, false, TimeAt(0));
    plan.AddLog(kLogFirst, kLogLast, Log(1, 9000, 9001));
    plan.AddTailMirrorEntries(kM);
    EXPECT_LE(plan.GetPartSelector(0), 254);
}

} // namespace
