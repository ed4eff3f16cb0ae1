/*
 * Checks how CQLLogList works out the start and duration of a log, what Clear leaves behind, how
 * models map to codes and when two pieces of a trip merge. Record turns a Sample into raw bytes
 * and parses them, so the logs hold records read the normal way. ComputeSpan needs the records,
 * the sample rate and the time offset to be set before it runs. Piece builds a log with one file
 * entry for the merge tests, where sample counters and sequences place one piece before or after
 * another.
 */
#include "platform/core/app_messages.h"
#include "records/date_time_units.h"
#include "records/ql_log_list.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using fixtures::Bytes;
using fixtures::StampBytes;

// The tests fill this by position, so the member order matters: {At(10, 10, 0), {}, 599} means no
// GPS time and a counter of 599. A new member in the middle would shift the values behind it.
struct Sample {
    StampBytes local;
    std::optional<fixtures::GpsTimeBytes> gps;
    std::uint32_t counter = 0;
    std::uint32_t sequence = 0;
    std::string text24 = "TRIP-A";
    std::string text10 = "CAR1";
    bool fix = true; // the GPS status says the position is fixed (with a GPS time only)
};

CLogRecord Record(const Sample& sample, int sector) {
    fixtures::LogRecordFields f;
    f.timeStamp = sample.local;
    if (sample.gps) {
        f.gpsStatus = sample.fix ? 0x02 : 0x00;
        f.gpsTime = *sample.gps;
    }
    f.sampleCounter = sample.counter;
    f.sequence = sample.sequence;
    f.firstText = sample.text24;
    f.secondText = sample.text10;
    Bytes bytes = fixtures::MakeBytes(fixtures::kLogRecordSize);
    // The record is written at offset 0 of its own buffer; the sector passed to Parse is the
    // number the record later reports.
    fixtures::WriteLogRecord(bytes, 0, f);
    CLogRecord record;
    // EXPECT is used because ASSERT cannot return from a function with a result. A failed parse is
    // reported, but the test goes on with the record.
    EXPECT_TRUE(record.Parse(bytes, sector));
    return record;
}

StampBytes At(int hour, int minute, int second) {
    // The recorder's stamp holds the year as 24, while the GPS time in GpsAt holds it as 2024.
    return {24,
            3,
            5,
            static_cast<std::uint8_t>(hour),
            static_cast<std::uint8_t>(minute),
            static_cast<std::uint8_t>(second),
            0};
}

fixtures::GpsTimeBytes GpsAt(int hour, int minute, int second) {
    return {2024,
            3,
            5,
            static_cast<std::uint8_t>(hour),
            static_cast<std::uint8_t>(minute),
            static_cast<std::uint8_t>(second),
            0};
}

class QLLogListTest : public testing::Test {
protected:
    // CTime works in local time, so a fixed zone gives the same results on each machine. As a
    // fixture member it is set up anew for each test and ends with it.
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

struct SpanCase {
    const char* name;
    Sample start;
    Sample end;
    WORD samplesPerSecond;
    std::int64_t duration;
};

// The sample count gives (last - first + 1) / rate seconds. If it differs from the clock span by
// more than 30 s, or the end is not after the start, the samples decide.
TEST_F(QLLogListTest, DurationFollowsTheThirtySecondRule) {
    // Counters 0 to 629 at rate 1 give 630 s, exactly 30 from the clock's 600, so 600 stays; 0 to
    // 2999 give 3000 and win. In the GPS case the span is 600 against 1206 samples, so 1206 wins,
    // while the clock's 1200 is only 6 away and stays. A rate of 0 gives 1 in both cases.
    const SpanCase cases[] = {
        {"times agree with the samples", {At(10, 0, 0), {}, 0}, {At(10, 10, 0), {}, 599}, 1, 600},
        {"within 30 s the times stay", {At(10, 0, 0), {}, 0}, {At(10, 10, 0), {}, 629}, 1, 600},
        {"beyond 30 s the samples win", {At(10, 0, 0), {}, 0}, {At(10, 10, 0), {}, 2999}, 1, 3000},
        {"two samples a second", {At(10, 0, 0), {}, 0}, {At(10, 10, 0), {}, 1199}, 2, 600},
        {"end equal to start", {At(10, 0, 0), {}, 0}, {At(10, 0, 0), {}, 9}, 1, 10},
        {"end before start", {At(10, 5, 0), {}, 0}, {At(10, 0, 0), {}, 99}, 1, 100},
        {"no sample rate, no times", {At(10, 0, 0), {}, 0}, {At(10, 0, 0), {}, 9}, 0, 1},
        {"no sample rate disables the count", {At(10, 0, 0), {}, 0}, {At(10, 10, 0), {}, 2999}, 0, 1},
        // Without a fix the end comes from the recorder's clock (20 minutes), with one from GPS
        // (10 minutes, which the samples then overrule).
        {"clock end without fix",
         {At(10, 0, 0), GpsAt(10, 0, 0), 0, 0, "TRIP-A", "CAR1", false},
         {At(10, 20, 0), GpsAt(10, 10, 0), 1205, 0, "TRIP-A", "CAR1", false},
         1,
         1200},
        {"GPS end with fix",
         {At(10, 0, 0), GpsAt(10, 0, 0), 0},
         {At(10, 20, 0), GpsAt(10, 10, 0), 1205},
         1,
         1206},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        CQLLogList log;
        log.SetRecords(Record(c.start, 10), Record(c.end, 20));
        log.SetSamplesPerSecond(c.samplesPerSecond);
        // ComputeSpan returns 1 when it has run to the end; a pending cancel gives 2 and a pending
        // abort 4.
        ASSERT_EQ(log.ComputeSpan(), 1);
        EXPECT_EQ(log.GetDuration(), c.duration);
        EXPECT_EQ(log.GetStartTime(), log.GetStartRecord().GetTime());
    }
}

TEST_F(QLLogListTest, TimeOffsetCorrectsBothRecordTimes) {
    CQLLogList log;
    log.SetRecords(Record({At(10, 0, 0), {}, 0}, 10), Record({At(10, 10, 0), {}, 599}, 20));
    // The offset is in seconds. It moves the start from 10:00 to 11:00 and leaves the duration at
    // 600.
    log.SetTimeOffset(true, 3600);
    ASSERT_EQ(log.ComputeSpan(), 1);
    EXPECT_EQ(log.GetStartTime(), CTime(2024, 3, 5, 11, 0, 0));
    EXPECT_EQ(log.GetDuration(), 600);
}

TEST_F(QLLogListTest, PendingCancelOrAbortStopsBeforeAnythingChanges) {
    for (const auto& [message, result] : {std::pair{kMsgCancelJob, 2}, std::pair{kMsgAbortJob, 4}}) {
        CQLLogList log;
        log.SetRecords(Record({At(10, 0, 0), {}, 0}, 10), Record({At(10, 10, 0), {}, 599}, 20));
        // The message goes to the test's own thread, where ComputeSpan finds it waiting.
        ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), message, 0, 0));
        EXPECT_EQ(log.ComputeSpan(), result);
        // The records are already set, so a start time of 0 shows that the stop came before any
        // result was stored.
        EXPECT_EQ(log.GetStartTime().GetTime(), 0);
        EXPECT_EQ(log.GetDuration(), 0);
        MSG msg;
        // ComputeSpan looks at the message but leaves it in the queue. It has to be taken out
        // here, or the pending cancel would still be there in the abort round.
        ASSERT_TRUE(PeekMessage(&msg, message, message, PM_REMOVE));
    }
}

TEST_F(QLLogListTest, ClearKeepsRateKeyAndKind) {
    CQLLogList log;
    log.SetRecords(Record({At(10, 0, 0), {}, 0}, 10), Record({At(10, 10, 0), {}, 599}, 20));
    log.AddPiece("a.qlog", 10, 1, 7);
    log.GetTimeValues().Add(99);
    log.SetSamplesPerSecond(5);
    log.SetLogKey(0x1234);
    log.SetKind(2);
    log.SetTimeOffset(true, 60);
    log.SetHistoryTime(CTime(2024, 3, 5, 9, 0, 0));
    log.SetWalkSector(77);
    log.SetSettingsVariant(2);
    ASSERT_TRUE(log.SetModel(45));
    // Gives the start time and duration real values first, so that the zeros after Clear prove
    // something.
    log.ComputeSpan();

    ASSERT_TRUE(log.Clear());
    EXPECT_EQ(log.GetStartTime().GetTime(), 0);
    EXPECT_EQ(log.GetDuration(), 0);
    EXPECT_EQ(log.GetStartRecord().GetSectorNumber(), -1);
    EXPECT_EQ(log.GetEndRecord().GetHeadTag(), 0u);
    EXPECT_TRUE(log.GetFileNames().IsEmpty());
    EXPECT_TRUE(log.GetEndSequences().IsEmpty());
    EXPECT_FALSE(log.UsesTimeOffset());
    EXPECT_EQ(log.GetTimeOffset(), 0);
    EXPECT_TRUE(log.GetFirstName().IsEmpty());
    // Nothing of the history record or model of the log before stays for the next one.
    EXPECT_EQ(log.GetHistoryTime().GetTime(), 0);
    // SetModel refuses -1, so that number cannot be mistaken for a chosen model.
    EXPECT_EQ(log.GetModelNumber(), -1);
    EXPECT_EQ(log.GetModelCode(), 0u);

    EXPECT_EQ(log.GetSamplesPerSecond(), 5);
    EXPECT_EQ(log.GetLogKey(), 0x1234u);
    EXPECT_EQ(log.GetKind(), 2);
    // The collected time values survive Clear, unlike the file names and end sequences, so they
    // must be emptied separately when a new log should start without them.
    EXPECT_EQ(log.GetTimeValues().GetSize(), 1);
    EXPECT_EQ(log.GetWalkSector(), 77u);
    EXPECT_EQ(log.GetSettingsVariant(), 2);
}

TEST_F(QLLogListTest, ModelsTakeTheCodeOfTheLogsOwnTable) {
    struct Case {
        std::int32_t model;
        bool known;
        DWORD code;
    };
    // 38 and 54 to 56 differ from the format block's table; 60 and -1 are in neither.
    const Case cases[] = {{15, true, 0x245},   {38, true, 0x464D},  {54, true, 0x4441}, {56, true, 0x14645},
                          {49, true, 0x164C5}, {64, true, 0x16CC5}, {-2, true, 0},      {60, false, 0},
                          {-1, false, 0},      {36, false, 0}};
    for (const Case& c : cases) {
        CQLLogList log;
        // Model 20 with code 0x4445 is set first, to show that a refused number changes neither.
        // Code 0 alone does not mean unknown, because -2 is accepted with that code; the return
        // value tells.
        ASSERT_TRUE(log.SetModel(20));
        EXPECT_EQ(log.SetModel(c.model), c.known) << c.model;
        // An unknown number leaves the model as it was.
        EXPECT_EQ(log.GetModelNumber(), c.known ? c.model : 20) << c.model;
        EXPECT_EQ(log.GetModelCode(), c.known ? c.code : 0x4445u) << c.model;
    }
}

// A piece of a trip: records with the given counters and end sequence, file name name.
CQLLogList Piece(const char* name, std::uint32_t firstCounter, std::uint32_t lastCounter,
                 std::uint32_t endSequence, int firstSector, const std::string& text10 = "CAR1") {
    // Every piece runs from 10:00 to 10:01, so the clock cannot decide the order of two pieces.
    Sample start{At(10, 0, 0), {}, firstCounter, endSequence};
    Sample end{At(10, 1, 0), {}, lastCounter, endSequence};
    start.text10 = end.text10 = text10;
    CQLLogList log;
    log.SetRecords(Record(start, firstSector), Record(end, firstSector + 50));
    // The piece value is ten times the sector, 3000 for 300, so a mix-up of the two lists would be
    // noticed.
    log.AddPiece(name, firstSector, firstSector * 10, endSequence);
    return log;
}

std::vector<std::string> Names(const CQLLogList& log) {
    std::vector<std::string> names;
    for (const CString& name : log.GetFileNames()) {
        names.push_back(name.str());
    }
    return names;
}

TEST_F(QLLogListTest, MergePutsAnEarlierPieceFirst) {
    CQLLogList log = Piece("b.qlog", 100, 199, 10, 500);
    ASSERT_TRUE(log.Merge(Piece("a.qlog", 0, 99, 9, 300)));
    EXPECT_EQ(Names(log), (std::vector<std::string>{"a.qlog", "b.qlog"}));
    // Names, indexes, values and end sequences are parallel lists: an earlier piece must go to the
    // front of each one, or the entries no longer belong together.
    EXPECT_EQ(log.GetRecordIndexes()[0], 300);
    EXPECT_EQ(log.GetPieceValues()[0], 3000);
    EXPECT_EQ(log.GetEndSequences()[0], 9u);
    // The start record comes from the piece put in front, while the end record stays that of the
    // later piece.
    EXPECT_EQ(log.GetStartRecord().GetSampleCounter(), 0u);
    EXPECT_EQ(log.GetStartRecord().GetSectorNumber(), 300);
    EXPECT_EQ(log.GetEndRecord().GetSampleCounter(), 199u);
}

TEST_F(QLLogListTest, MergeAppendsALaterPiece) {
    CQLLogList log = Piece("a.qlog", 0, 99, 9, 300);
    ASSERT_TRUE(log.Merge(Piece("b.qlog", 100, 199, 10, 500)));
    EXPECT_EQ(Names(log), (std::vector<std::string>{"a.qlog", "b.qlog"}));
    EXPECT_EQ(log.GetEndSequences()[1], 10u);
    EXPECT_EQ(log.GetStartRecord().GetSampleCounter(), 0u);
    EXPECT_EQ(log.GetEndRecord().GetSampleCounter(), 199u);
    // The end index is the end record's sector, 500 + 50 for the piece just appended.
    EXPECT_EQ(log.GetEndIndex(), 550);
    EXPECT_EQ(log.GetEndSequence(), 10u);
}

TEST_F(QLLogListTest, PiecesOfAnotherTripNeverMerge) {
    // These counters would merge with a piece from 100 to 199 of sequence 10, as shown above. The
    // first three blocks change one other property each, so that property alone causes the
    // refusal.
    const CQLLogList base = Piece("a.qlog", 0, 99, 9, 300);
    {
        CQLLogList log = base;
        EXPECT_FALSE(log.Merge(Piece("b.qlog", 100, 199, 10, 500, "CAR2")));
        EXPECT_EQ(log.GetFileNames().GetSize(), 1);
    }
    {
        CQLLogList log = base;
        CQLLogList other = Piece("b.qlog", 100, 199, 10, 500);
        other.SetLogKey(5);
        EXPECT_FALSE(log.Merge(other));
    }
    {
        CQLLogList log = base;
        CQLLogList other = Piece("b.qlog", 100, 199, 10, 500);
        // The offset is 0 and shifts no time; having it switched on in one log and not in the
        // other is enough to refuse.
        other.SetTimeOffset(true, 0);
        EXPECT_FALSE(log.Merge(other));
    }
    {
        // Neither before, after nor between: the other piece overlaps this one.
        CQLLogList log = base;
        EXPECT_FALSE(log.Merge(Piece("b.qlog", 50, 80, 9, 500)));
    }
}

TEST_F(QLLogListTest, ElementWithoutPiecesMergesNothing) {
    CQLLogList log;
    // The counters and sequences would fit an earlier piece, but AddPiece was never called, so
    // there is no entry to place the other piece against.
    log.SetRecords(Record({At(10, 0, 0), {}, 100, 10}, 10), Record({At(10, 1, 0), {}, 199, 10}, 20));
    EXPECT_FALSE(log.Merge(Piece("a.qlog", 0, 99, 9, 300)));
    EXPECT_TRUE(log.GetFirstName().IsEmpty());
}

} // namespace
