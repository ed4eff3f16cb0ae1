// The report texts without a window: driving times, distances, axis labels, the five frames of an
// event report, the trip table's columns, rows and totals, and the remarks' limits.
#include "platform/core/ctime.h"
#include "reports/report_texts.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace report_texts_test {

using namespace report;

// Checks the text functions of the report by value: the tests build plain inputs, call one
// function and compare the result with a literal, mostly row by row from a local table of cases.
// Results that come back as CString go through a UTF-8 conversion first, because the expected
// Japanese literals are compared as UTF-8 bytes. The trip table tests chain their calls: the
// column list made from a model's code and number is handed on to the functions for the rows and
// the totals, whose cells are then read by column position. The remarks tests also pass in a flag
// that reports whether text was cut.
std::string U(const CString& text) {
    return text.ToUtf8();
}

// The largest unit reached leads the text, and the smaller ones follow in two digits even when
// zero. 90061 s is 86400 + 3600 + 60 + 1, so it reads as one day, one hour, one minute and one
// second; the day count itself is not padded.
TEST(ReportDuration, ThePatternFollowsTheTimeShown) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } const cases[] = {
        {5, "05秒"},
        {59, "59秒"},
        {60, "01分00秒"},
        {3599, "59分59秒"},
        {3600, "01時間00分00秒"},
        {86399, "23時間59分59秒"},
        // One day is a day, not the hour zero of it.
        {86400, "1日00時間00分00秒"},
        {86401, "1日00時間00分01秒"},
        {90061, "1日01時間01分01秒"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U(FormatDriveDuration(c.seconds)), c.text) << c.seconds;
    }
}

// The clock span is end minus start. Without raw the frame count stands. With raw the span
// replaces it up to a difference of 30 s: 1130 - 1000 = 130 against 100 is accepted, 131 is not.
// With copies as well, that limit falls away, but a negative span still gives way to the frame
// count.
TEST(ReportDuration, TheClockSpanStandsForTheFrameCountWhereItAgrees) {
    struct Case {
        const char* what;
        std::uint32_t seconds;
        std::int64_t start, end;
        bool raw, copies;
        std::int64_t shown;
    } const cases[] = {
        {"file layout: the frame count", 100, 1000, 1130, false, false, 100},
        {"within 30 s: the span", 100, 1000, 1130, true, false, 130},
        {"31 s apart: the frame count", 100, 1000, 1131, true, false, 100},
        {"no span: the frame count", 100, 1000, 1000, true, false, 100},
        {"PC copies: the span whatever it is", 100, 1000, 5000, true, true, 4000},
        {"PC copies, end before start: the frame count", 100, 5000, 1000, true, true, 100},
        // The pattern follows the value shown: 59 s counted, 61 s by the clock.
        {"the shown value decides", 59, 0, 61, true, false, 61},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownSeconds(c.seconds, c.start, c.end, c.raw, c.copies), c.shown) << c.what;
    }
    // The two functions chained, as the choice of value has to come before the choice of pattern:
    // the count of 59 alone would print seconds without a minute part.
    EXPECT_EQ(U(FormatDriveDuration(ShownSeconds(59, 0, 61, true, false))), "01分01秒");
}

// Most rows follow frames / rate * unit, as in 300 / 5 * 60 = 3600, and a rate of 0 gives 0
// instead of a division. Three rows pin other results: 5/60 with sound counts one second a frame,
// 1/3600 counts 60 s a frame (10 frames, 600 s), and 6/60 counts 600 s a frame (12 frames, 7200
// s).
TEST(ReportDuration, DriveSecondsByRateAndUnit) {
    struct Case {
        std::uint32_t frames;
        BYTE rate;
        WORD unit;
        bool sound;
        std::uint32_t seconds;
    } const cases[] = {
        {300, 30, 1, false, 10}, {300, 0, 1, false, 0},     {300, 0, 60, false, 0},
        {300, 5, 60, true, 300}, {300, 5, 60, false, 3600}, {10, 1, 3600, false, 600},
        {10, 2, 60, false, 300}, {12, 6, 60, false, 7200},  {24, 12, 1, false, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DriveSeconds(c.frames, c.rate, c.unit, c.sound), c.seconds)
            << c.frames << " frames at " << int{c.rate} << "/" << c.unit;
    }
}

// Exactly 1000 m is still written in metres, and 999.6 rounds up to the same text. The nautical
// mile is 1852 m. Without GPS the number gives way to dashes, while the unit still follows the
// knots flag.
TEST(ReportTexts, DistancesByUnitAndGps) {
    struct Case {
        double metres;
        bool knots, gps;
        const char* text;
    } const cases[] = {
        {1000, false, true, "1000 m"},  {1500, false, true, "1.500 km"}, {999.6, false, true, "1000 m"},
        {1852, true, true, "1.000 nm"}, {1500, false, false, "--- km"},  {1500, true, false, "--- nm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U(FormatDistance(c.metres, c.knots, c.gps)), c.text) << c.metres;
    }
}

// The top of the speed axis is the next multiple of ten above the speed, not the speed itself: 60
// gives 70, as 69 does, so the highest value stays below the edge. The G labels are the scale, its
// half and the same two negated, with a scale of 0 treated as 1.
TEST(ReportTexts, AxisLabels) {
    EXPECT_EQ(SpeedAxisTop(0), 10);
    EXPECT_EQ(SpeedAxisTop(60), 70);
    EXPECT_EQ(SpeedAxisTop(69), 70);
    struct Case {
        int g;
        std::array<const char*, 4> labels;
    } const cases[] = {
        {0, {"1.0", "0.5", "-0.5", "-1.0"}},
        {1, {"1.0", "0.5", "-0.5", "-1.0"}},
        {2, {"2.0", "1.0", "-1.0", "-2.0"}},
        {3, {"3.0", "1.5", "-1.5", "-3.0"}},
    };
    for (const Case& c : cases) {
        const std::array<CString, 4> labels = GAxisLabels(c.g);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(U(labels[i]), c.labels[i]) << "g " << c.g << " label " << i;
        }
    }
}

// The gyro scale goes by magnitude in steps of 180 and lies strictly above a non-zero value, so
// 180 already needs 360, while 0 stays 0.
TEST(ReportTexts, GyroScaleAndLabels) {
    EXPECT_EQ(GyroScale(0), 0);
    EXPECT_EQ(GyroScale(1), 180);
    EXPECT_EQ(GyroScale(-179), 180);
    EXPECT_EQ(GyroScale(180), 360);
    // Each label pairs the G value with the gyro value divided by ten: for a scale of 360 the top
    // reads 36 and the half 18.
    const std::array<CString, 4> labels = GyroAxisLabels(2, 360);
    EXPECT_EQ(U(labels[0]), "2.0, 36");
    EXPECT_EQ(U(labels[1]), "1.0, 18");
    EXPECT_EQ(U(labels[2]), "-1.0, -18");
    EXPECT_EQ(U(labels[3]), "-2.0, -36");
}

// The slots are the first frame, two seconds before the event, the event, two seconds after it,
// and the last frame. At 30 frames a second the step is 60, so an event at 150 gives 90 and 210. A
// slot stays empty where the step would reach the first frame (60 - 60 = 0) or pass the last one
// (250 + 60 = 310, beyond 299).
TEST(ReportTexts, TheFiveFramesAroundAnEvent) {
    using F = std::optional<std::uint32_t>;
    struct Case {
        const char* what;
        std::uint32_t frames;
        bool event;
        std::uint32_t at;
        BYTE rate;
        std::array<F, 5> expected;
    } const cases[] = {
        {"in the middle", 300, true, 150, 30, {0u, 90u, 150u, 210u, 299u}},
        {"one frame after the start", 300, true, 1, 30, {0u, F(), 1u, 61u, 299u}},
        {"exactly two seconds in", 300, true, 60, 30, {0u, F(), 60u, 120u, 299u}},
        {"in the last two seconds", 300, true, 250, 30, {0u, 190u, 250u, F(), 299u}},
        {"no event", 300, false, 0, 30, {0u, F(), F(), F(), 299u}},
        // An empty recording has no last frame to ask for.
        {"no frames", 0, true, 0, 30, {F(), F(), F(), F(), F()}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FiveFrameIndexes(c.frames, c.event, c.at, c.rate), c.expected) << c.what;
    }
}

// Joining the labels lets one comparison cover their wording, number and order.
std::string Labels(const std::vector<TripColumn>& columns) {
    std::string joined;
    for (const TripColumn& c : columns) {
        joined += (joined.empty() ? "" : ",") + c.label.ToUtf8();
    }
    return joined;
}

// In these rows bit 0x80 splits the combined start and brake column in two, 0x2 adds 急旋回, 0x8 adds
// 外部トリガ1 and 0x10 adds 外部トリガ2; 0x1A is the last three together. The model number adds columns too,
// as for 56 and 63, and model 60 keeps just ワンタッチ before the count although its code 0x83 has the
// other bits. Knots change the distance and speed headings.
TEST(TripTable, ColumnsByModelCodeAndNumber) {
    struct Case {
        DWORD code;
        std::int32_t model;
        bool knots;
        const char* labels;
    } const cases[] = {
        {0x1, 1, false,
         "日付,時刻,運転時間,走行距離[km],平均速度[km/h],最高速度[km/h],衝撃,急発進/"
         "急ブレーキ,急ハンドル,ワンタッチ,回数"},
        {0x83, 1, false,
         "日付,時刻,運転時間,走行距離[km],平均速度[km/h],最高速度[km/"
         "h],衝撃,急発進,急ブレーキ,急ハンドル,ワンタッチ,急旋回,回数"},
        {0x80, 1, true,
         "日付,時刻,運転時間,航行距離[nm],平均速度[knot],最高速度[knot],衝撃,急発進,急ブレーキ,急ハンドル,"
         "ワンタッチ,回数"},
        {0x8, 56, false,
         "日付,時刻,運転時間,走行距離[km],平均速度[km/h],最高速度[km/h],衝撃,急発進/"
         "急ブレーキ,急ハンドル,ワンタッチ,わき見,居眠り,外部トリガ1,回数"},
        {0x1A, 63, false,
         "日付,時刻,運転時間,走行距離[km],平均速度[km/h],最高速度[km/h],衝撃,急発進/"
         "急ブレーキ,急ハンドル,ワンタッチ,急旋回,外部トリガ1,外部トリガ2,キーOFF忘れ,エリアA検知,"
         "エリアB検知,回数"},
        {0x10, 1, false,
         "日付,時刻,運転時間,走行距離[km],平均速度[km/h],最高速度[km/h],衝撃,急発進/"
         "急ブレーキ,急ハンドル,ワンタッチ,外部トリガ2,回数"},
        {0x83, 60, true, "日付,時刻,運転時間,航行距離[nm],平均速度[knot],最高速度[knot],ワンタッチ,回数"},
    };
    for (const Case& c : cases) {
        // The hex setting stays on for the rest of the message, so a failure shows the model
        // number in hex as well: 60 appears as 3c.
        EXPECT_EQ(Labels(TripColumns(c.code, c.model, c.knots)), c.labels)
            << std::hex << c.code << " " << c.model;
    }
}

// The end is derived from the start, so the clock span and the seconds agree. A maxSpeed of -1 is
// how the tests below describe a trip without GPS data. The fixed average of 31.25 is exact in
// binary and lies halfway between two printed values; the row expects 31.2.
TripFigures Trip(std::int64_t start, std::int64_t seconds, int maxSpeed, double metres) {
    TripFigures trip;
    trip.start = start;
    trip.end = start + seconds;
    trip.seconds = seconds;
    trip.maxSpeed = maxSpeed;
    trip.averageSpeed = 31.25f;
    trip.distance = metres;
    return trip;
}

TEST(TripTable, RowsAndTotals) {
    // 2024-05-17 23:30:00 local (the tests run in the program's zone).
    const std::int64_t start = CTime(2024, 5, 17, 23, 30, 0).GetTime();
    // This list has 13 columns, and the indexes below depend on its order: 2 is the driving time,
    // 3 the distance, 4 and 5 the speeds, 6 to 11 the events and 12 the count.
    const std::vector<TripColumn> columns = TripColumns(0x83, 1, false);
    TripFigures overMidnight = Trip(start, 3600, 62, 12345.6);
    overMidnight.counters[0] = 2;
    overMidnight.counters[8] = 1;
    overMidnight.counters[6] = 4; // a kind without a column still counts
    const std::vector<CString> row = TripRowTexts(columns, overMidnight, false);
    // The date is that of the start, though the trip ends the next day. 12345.6 m becomes 12.346
    // km, and the count of 7 is 2 + 1 + 4, which includes the kind that has no column here.
    const std::vector<std::string> expected{
        "2024/05/17", "23:30:00～00:30:00", "01:00:00", "12.346", "31.2", "62", "2", "0", "1", "0", "0", "0",
        "7"};
    ASSERT_EQ(row.size(), expected.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        EXPECT_EQ(U(row[i]), expected[i]) << i;
    }
    // A trip without GPS data: placeholders; a trip of 25 hours in total hours.
    const std::vector<CString> noGps = TripRowTexts(columns, Trip(start, 90061, -1, 0), false);
    EXPECT_EQ(U(noGps[2]), "25:01:01");
    EXPECT_EQ(U(noGps[3]), "---");
    EXPECT_EQ(U(noGps[4]), "---");
    EXPECT_EQ(U(noGps[5]), "---");
    // Knots: nautical miles.
    EXPECT_EQ(U(TripRowTexts(TripColumns(0x83, 1, true), Trip(start, 60, 10, 1852), true)[3]), "1.000");

    struct Total {
        std::vector<std::int64_t> seconds;
        const char* shown;
    } const totals[] = {{{86399}, "23:59:59"}, {{43200, 43200}, "24:00:00"}, {{3600, 86461}, "25:01:01"}};
    // The seconds are summed before they are formatted, and the hours run on past a day: 43200 +
    // 43200 gives 24:00:00, and 3600 + 86461 = 90061 gives 25:01:01.
    for (const Total& t : totals) {
        std::vector<TripFigures> trips;
        for (const std::int64_t s : t.seconds) {
            trips.push_back(Trip(start, s, -1, 0));
        }
        const std::vector<CString> texts = TripTotalTexts(columns, trips, false);
        EXPECT_EQ(U(texts[0]), "合計");
        EXPECT_EQ(U(texts[2]), t.shown);
        EXPECT_EQ(U(texts[3]), "---") << "no trip had GPS data";
    }
    // The middle trip has a distance but a maxSpeed of -1, so its 500 m must stay out: 12345.6 +
    // 1000 gives 13.346, where adding them would give 13.846. The clock time and the average speed
    // have no total and stay blank.
    std::vector<TripFigures> trips{overMidnight, Trip(start, 60, -1, 500), Trip(start, 60, 20, 1000)};
    const std::vector<CString> texts = TripTotalTexts(columns, trips, false);
    EXPECT_EQ(U(texts[1]), "");
    EXPECT_EQ(U(texts[3]), "13.346") << "only the trips with GPS data";
    EXPECT_EQ(U(texts[4]), "");
    EXPECT_EQ(U(texts[6]), "2");
    EXPECT_EQ(U(texts[12]), "7");
}

// A card may hold the separate sudden-start and sudden-braking triggers whatever table its model
// shows: under a table with only the combined 急発進/急ブレーキ column they count there, so that the
// event columns of every row and of the totals add up to 回数; a split table keeps each in its own.
TEST(TripTable, SplitStartAndBrakeCountUnderTheCombinedColumnWhereTheTableHasOnlyThatOne) {
    const std::int64_t start = CTime(2024, 5, 17, 9, 0, 0).GetTime();
    struct Case {
        const char* what;
        DWORD code;
        std::int32_t model;
        std::vector<std::pair<int, int>> counters;              // kind, count
        std::vector<std::pair<const char*, const char*>> cells; // label, text
        const char* count;
    } const cases[] = {
        {"the VT-59's hard brake",
         0x1,
         59,
         {{0, 1}, {8, 1}},
         {{"衝撃", "1"}, {"急発進/急ブレーキ", "1"}},
         "2"},
        {"combined, start and brake together",
         0x10,
         1,
         {{1, 1}, {7, 2}, {8, 3}},
         {{"急発進/急ブレーキ", "6"}, {"外部トリガ2", "0"}},
         "6"},
        {"a split table keeps its own columns",
         0x83,
         1,
         {{1, 0}, {7, 2}, {8, 3}},
         {{"急発進", "2"}, {"急ブレーキ", "3"}},
         "5"},
    };
    // Kind 1 is the combined counter, 7 the sudden start and 8 the sudden braking. With one
    // combined column the cell shows 1 + 2 + 3 = 6; with the split columns, 2 and 3 stand apart
    // and the count is 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TripColumn> columns = TripColumns(c.code, c.model, false);
        TripFigures trip = Trip(start, 60, 30, 500);
        for (const auto& [kind, count] : c.counters) {
            trip.counters[static_cast<std::size_t>(kind)] = count;
        }
        const std::vector<CString> row = TripRowTexts(columns, trip, false);
        // The same trip is passed twice, so a total must be double the row's cell.
        const std::vector<CString> totals = TripTotalTexts(columns, {trip, trip}, false);
        ASSERT_EQ(row.size(), columns.size());
        ASSERT_EQ(totals.size(), columns.size());
        int rowEvents = 0;
        int totalEvents = 0;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (columns[k].kind == TripColumn::Event) {
                rowEvents += std::stoi(U(row[k]));
                totalEvents += std::stoi(U(totals[k]));
            }
            for (const auto& [label, text] : c.cells) {
                if (U(columns[k].label) == label) {
                    EXPECT_EQ(U(row[k]), text) << label;
                    EXPECT_EQ(std::stoi(U(totals[k])), 2 * std::stoi(text)) << label << " in the totals";
                }
            }
        }
        EXPECT_EQ(U(row.back()), c.count);
        EXPECT_EQ(rowEvents, std::stoi(c.count)) << "the event columns add up to the count";
        EXPECT_EQ(totalEvents, std::stoi(U(totals.back()))) << "and in the totals";
    }
}

// Takes a string as the piece because a Japanese character is several bytes in UTF-8, which the
// repeating constructor of std::string cannot handle.
std::string Repeat(const char* piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Widths are counted in bytes of the double-byte text, not in UTF-8. A line of 28 double-byte
// characters fills 56 bytes. After one single byte, 27 of them reach byte 55, and the next would
// straddle the wrap, so it moves down whole. Plain letters break after 26.
TEST(Remarks, WrappingAndCutting) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
        bool cut;
    } const cases[] = {
        {"26 + 4", std::string(30, 'a'), std::string(26, 'a') + "\n" + std::string(4, 'a'), false},
        {"27 kept: the last byte is not counted", std::string(27, 'a'), std::string(27, 'a'), false},
        {"CR LF becomes LF", "ab\r\ncd", "ab\ncd", false},
        {"60 double-byte characters break after the 28th", Repeat("あ", 60),
         Repeat("あ", 28) + "\n" + Repeat("あ", 28) + "\n" + Repeat("あ", 4), false},
        // One single byte first puts a lead byte at the wrap: it moves to the next line whole.
        {"a lead byte at the wrap", "a" + Repeat("あ", 30), "a" + Repeat("あ", 27) + "\n" + Repeat("あ", 3),
         false},
        {"an existing line feed at the wrap adds none", "a" + Repeat("あ", 27) + "a\n" + "b",
         "a" + Repeat("あ", 27) + "a\nb", false},
    };
    for (const Case& c : cases) {
        // Starts as true so that the call itself has to clear it when nothing is cut.
        bool cut = true;
        const CString wrapped = WrapRemarks(CString::FromUtf8(c.text), cut);
        EXPECT_EQ(U(wrapped), c.expected) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
    }
    // 4000 bytes, cut between characters.
    bool cut = false;
    // 2100 characters of two bytes make 4200, over the limit. The result may be one byte short of
    // it, because half a character may not fill the last place.
    const CString many = WrapRemarks(CString::FromUtf8(Repeat("あ", 2100)), cut);
    EXPECT_TRUE(cut);
    EXPECT_LE(many.GetLength(), kRemarkBytes);
    EXPECT_GE(many.GetLength(), kRemarkBytes - 1);
    EXPECT_EQ(many.ToUtf8().find('?'), std::string::npos) << "no character was split";
    // 4001 single bytes, one too many. With no pairs to keep together the result ends exactly at
    // the limit, inserted line feeds included in its length.
    const std::string odd = "a" + std::string(3999, 'b') + "c";
    const CString ascii = WrapRemarks(CString(odd), cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(ascii.GetLength(), kRemarkBytes);
}

// Lines are dropped from the end: of 80 numbered lines the last one kept is 78. The text has no
// closing line feed, so 78 lines hold 77 breaks.
TEST(Remarks, SeventyEightLinesAreKept) {
    std::string text;
    for (int i = 1; i <= 80; ++i) {
        text += std::to_string(i) + (i < 80 ? "\n" : "");
    }
    bool cut = false;
    const CString kept = LimitRemarkLines(CString(text), cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(CountLineBreaks(kept), kRemarkLines - 1);
    EXPECT_EQ(kept.Right(3).str(), "\n78");
    const CString exact = LimitRemarkLines(CString(text.substr(0, text.find("\n79"))), cut);
    EXPECT_FALSE(cut);
    EXPECT_EQ(CountLineBreaks(exact), 77);
}

} // namespace report_texts_test
