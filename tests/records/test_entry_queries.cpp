// Time, pass-number and validity queries that the lists show for recording and log entries.
#include "records/ql_area_dat.h"
#include "records/ql_log_list.h"
#include "records/ql_rec_list.h"
#include "platform/core/index_error.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// The cases build recording and log entries from raw bytes and check what their time, sequence and
// validity queries return. This helper writes a start and an end chunk header into two 512-byte
// sectors, parses both and joins them into one area, which the recording test adds to an entry.
// Both times and the pass number go into the end header alone, so a correct start time shows that
// the query did not read the start header.
CQLAreaDat Area(const fixtures::StampBytes& start, const fixtures::StampBytes& end, std::uint32_t pass) {
    fixtures::ChunkHeaderFields startFields;
    startFields.tag = 0xFFFFD105;
    fixtures::ChunkHeaderFields endFields;
    endFields.tag = 0xFFFFD106;
    endFields.startTime = start;
    endFields.endTime = end;
    endFields.sequence = pass;
    fixtures::Bytes startSector = fixtures::MakeBytes(512);
    fixtures::Bytes endSector = fixtures::MakeBytes(512);
    fixtures::WriteChunkHeader(startSector, startFields);
    fixtures::WriteChunkHeader(endSector, endFields);
    CChunkHeader startHeader;
    CChunkHeader endHeader;
    EXPECT_TRUE(startHeader.Parse(startSector));
    EXPECT_TRUE(endHeader.Parse(endSector));
    CQLAreaDat area;
    area.SetHeaders(startHeader, endHeader);
    return area;
}

TEST(RecordingEntryQueries, TimesAndPassNumberComeFromTheEndHeaders) {
    // CTime turns calendar fields into a time through the local zone, so the zone is pinned to
    // give the same result on every machine.
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    CQLRecList entry;
    EXPECT_THROW(entry.GetStartTime(), CIndexError);
    EXPECT_THROW(entry.GetLastAreaSequence(), CIndexError);

    entry.GetAreas().Add(Area({24, 2, 29, 13, 5, 9, 0}, {24, 2, 29, 13, 6, 0, 3}, 7));
    entry.GetAreas().Add(Area({24, 2, 29, 13, 6, 1, 0}, {24, 13, 29, 13, 7, 0, 0}, 8));
    EXPECT_EQ(entry.GetStartTime(), CTime(2024, 2, 29, 13, 5, 9));
    EXPECT_EQ(entry.GetAreaEndTime(0), CTime(2024, 2, 29, 13, 6, 0));
    EXPECT_EQ(entry.GetAreaEndTime(1), CTime(0));  // month byte 13
    // A bad stamp and a bad index differ: the unusable month gives time zero, the index past the
    // two areas throws.
    EXPECT_THROW(entry.GetAreaEndTime(2), CIndexError);
    EXPECT_EQ(entry.GetLastAreaSequence(), 8u);
}

TEST(LogEntryQueries, FirstRecordValidOnlyWhereItWasFound) {
    struct Case {
        const char* name;
        std::uint32_t headTag;
        std::uint32_t ownSector;
        int readAt;
        bool valid;
    } cases[] = {
        {"log record at its own sector", 0xFFFFE201, 1234, 1234, true},
        {"log record read elsewhere", 0xFFFFE201, 1234, 1235, false},
        {"sample record", 0xFFFFE202, 1234, 1234, false},
    };
    // Validity needs both the log record tag and a stored sector number equal to the sector read;
    // the third case matches the sector and fails on its tag alone.
    for (const Case& c : cases) {
        fixtures::LogRecordFields fields;
        fields.headTag = c.headTag;
        fields.ownSectorNumber = c.ownSector;
        fixtures::Bytes bytes = fixtures::MakeBytes(256);
        fixtures::WriteLogRecord(bytes, 0, fields);
        CLogRecord record;
        record.Parse(bytes, c.readAt);
        CQLLogList entry;
        entry.SetRecords(record, record);
        EXPECT_EQ(entry.IsFirstRecordValid(), c.valid) << c.name;
        // The check value follows the sector the record was read at, 1235 in the second case, even
        // when the record is not valid.
        EXPECT_EQ(entry.GetFirstRecordCheckValue(), c.readAt) << c.name;
    }
    CQLLogList entry;
    EXPECT_FALSE(entry.HasFileNames());
    entry.AddPiece("LOG0001", 0, 0, 1);
    EXPECT_TRUE(entry.HasFileNames());
}

} // namespace
