// The report CSV files: their fields, the data lines by kind, unit, gyro, pulse model and GPS, the
// summary lines, code page 932 bytes, and writing a file whole or not at all.
#include "platform/core/ctime.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "playback/accel_text.h"
#include "reports/report_csv.h"
#include "tests/fixtures/temp_dir.h"
#include "views/utf8_text.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace report_csv_test {

using namespace report;

// Turns code page 932 bytes into UTF-8, so the expected texts below can stand as plain literals.
std::string U(const std::string& cp932) {
    return CString(cp932).ToUtf8();
}

// Values are thousandths of a G, cut to two decimals towards zero, never rounded: 999 gives "0.99"
// and -9 gives "-0.00". The sign survives even when no digit other than zero is left.
TEST(ReportCsv, AccelerationFields) {
    struct Case {
        int value;
        const char* text;
    } const cases[] = {{-5, "-0.00"},  {1234, "1.23"}, {-1000, "-1.00"}, {-1, "-0.00"}, {-9, "-0.00"},
                       {-10, "-0.01"}, {0, "0.00"},    {9, "0.00"},      {999, "0.99"}, {-32768, "-32.76"}};
    for (const Case& c : cases) {
        EXPECT_EQ(AccelText(c.value, ""), c.text) << c.value;
    }
}

TEST(ReportCsv, FieldsWithACommaAQuoteOrALineFeedAreQuoted) {
    struct Case {
        const char* field;
        const char* written;
    } const cases[] = {
        {"SAMPLE-01", "SAMPLE-01"},
        {"A,B", "\"A,B\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"表示", "表示"}, // 0x95 0x5C: a trail byte is no separator
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U(CsvField(J(c.field))), c.written) << c.field;
    }
    // The brackets go and the comma between labels becomes a slash, while the space after it
    // stays. The joined list therefore needs no quotes in a data line.
    EXPECT_EQ(U(EventField(J("[衝撃], [急ハンドル]")).str()), "衝撃/ 急ハンドル");
}

TEST(ReportCsv, TextsAreCodePage932) {
    // The wave dash of the time span is 81 60, the line end a single line feed, no byte-order mark.
    RecordingSummary s;
    s.start = CTime(2024, 5, 17, 9, 0, 0).GetTime();
    s.end = s.start + 30;
    s.durationText = J("30秒");
    s.countText = CString("0");
    const std::string bytes = RecordingSummaryFile(s);
    // The literal is split after \x60 because a hex escape takes in all hex digits that follow it;
    // the "09" of the time would otherwise become part of the escape.
    EXPECT_NE(bytes.find("09:00:00\x81\x60"
                         "09:00:30,"),
              std::string::npos);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    // 0xEF is the first byte of the UTF-8 byte-order mark. The cast matters where char is signed,
    // as the byte would then compare as a negative number and never equal 0xEF.
    EXPECT_NE(static_cast<unsigned char>(bytes[0]), 0xEF);
    // hasGps is not set in this test, and the two speeds and the distance come out as empty fields
    // with their columns kept.
    EXPECT_EQ(U(bytes), "日付,時刻,運転時間,平均速度[km/h],最高速度[km/h],走行距離[km],イベント回数\n"
                        "2024/05/17,09:00:00～09:00:30,30秒,,,,0\n");
}

// One sample shared by the data line tests. Its two clocks differ by a second, so a line that
// swaps the GPS time and the device time does not match. The card ID holds a comma to force
// quoting within a full line.
CsvSample Sample() {
    CsvSample s;
    s.time = CTime(2024, 5, 17, 9, 0, 15).GetTime();
    s.clockTime = CTime(2024, 5, 17, 9, 0, 14).GetTime();
    // The unit is a hundredth of a metre per second: 1000 is 10 m/s, which makes 36 km/h, or 19.44
    // knots, written as 19.
    s.speed = 1000; // 36 km/h, 19 knots
    s.accelX = -5;
    s.accelY = 1234;
    s.accelZ = -1000;
    s.hasAux = true;
    s.aux = -123;
    s.latitude = 35.681;
    s.longitude = 139.767;
    s.course = 92.25;
    s.fix = 2;
    s.eventLabels = J("[衝撃], [急ハンドル]");
    s.cardId = CString("SD,01");
    s.deviceId = CString("DEV");
    s.pulses = 43;
    s.pulseHundredths = 50;
    s.signalBits = 0x8 | 0x2;
    return s;
}

// The layout's values are, in order: history, knots, acceleration, gyro, GPS, pulse, and the pulse
// setting. Acceleration or GPS switched off leaves its columns in place with empty fields, whereas
// gyro and pulse switched off remove their columns from header and line alike. The course column
// belongs to history only. The pulse speed is inversely proportional to the setting: 43.50 pulses
// give 30.73 at 8 and four times that, 122.92, at 2. Setting 0 empties the three pulse fields, but
// the signals are still written.
TEST(ReportCsv, DataLinesByKindUnitGyroPulseAndGps) {
    struct Case {
        const char* what;
        CsvLayout layout;
        const char* header;
        const char* line;
    } const cases[] = {
        {"recording, km/h, no gyro, no pulse, GPS",
         {false, false, true, false, true, false, 1},
         "日付,時刻,本体時計日付,本体時計時刻,速度[km/"
         "h],加速度X[G],加速度Y[G],加速度Z[G],緯度,経度,GPS測位フラグ,イベント種類,SDカードID,機器ID\n",
         "2024/05/17,09:00:15,2024/05/17,09:00:14,36,-0.00,1.23,-1.00,35.681000,139.767000,3D測位,衝撃/ "
         "急ハンドル,\"SD,01\",DEV\n"},
        {"recording, knot, gyro, pulse, no GPS",
         {false, true, true, true, false, true, 8},
         "日付,時刻,本体時計日付,本体時計時刻,速度[knot],加速度X[G],加速度Y[G],加速度Z[G],ジャイロ値[0.1deg/"
         "sec],緯度,経度,GPS測位フラグ,イベント種類,SDカードID,機器ID,車速パルス数[パルス/"
         "sec],車速パルス速度[km/h],車速パルス設定,ウィンカーL,ウィンカーR,ブレーキ\n",
         "2024/05/17,09:00:15,2024/05/17,09:00:14,19,-0.00,1.23,-1.00,-123,,,3D測位,衝撃/ "
         "急ハンドル,\"SD,01\",DEV,43.50,30.73,8,ON,OFF,ON\n"},
        {"recording without acceleration columns, pulse setting 0",
         {false, false, false, false, true, true, 0},
         "日付,時刻,本体時計日付,本体時計時刻,速度[km/"
         "h],加速度X[G],加速度Y[G],加速度Z[G],緯度,経度,GPS測位フラグ,イベント種類,SDカードID,機器ID,"
         "車速パルス数[パルス/sec],車速パルス速度[km/h],車速パルス設定,ウィンカーL,ウィンカーR,ブレーキ\n",
         "2024/05/17,09:00:15,2024/05/17,09:00:14,36,,,,35.681000,139.767000,3D測位,衝撃/ "
         "急ハンドル,\"SD,01\",DEV,,,,ON,OFF,ON\n"},
        {"history, km/h, gyro, GPS",
         {true, false, true, true, true, false, 1},
         "GPS時計日付,GPS時計時刻,本体時計日付,本体時計時刻,速度[km/"
         "h],加速度X[G],加速度Y[G],加速度Z[G],ジャイロ値[0.1deg/"
         "sec],緯度,経度,進行方向,GPS測位フラグ,イベント種類,SDカードID,機器ID\n",
         "2024/05/17,09:00:15,2024/05/"
         "17,09:00:14,36,-0.00,1.23,-1.00,-123,35.681000,139.767000,92.2,3D測位,衝撃/ "
         "急ハンドル,\"SD,01\",DEV\n"},
        {"history, knot, no gyro, pulse, no GPS",
         {true, true, true, false, false, true, 2},
         "GPS時計日付,GPS時計時刻,本体時計日付,本体時計時刻,速度[knot],加速度X[G],加速度Y[G],加速度Z[G],緯度,"
         "経度,進行方向,GPS測位フラグ,イベント種類,SDカードID,機器ID,車速パルス数[パルス/"
         "sec],車速パルス速度[km/h],車速パルス設定,ウィンカーL,ウィンカーR,ブレーキ\n",
         "2024/05/17,09:00:15,2024/05/17,09:00:14,19,-0.00,1.23,-1.00,,,,3D測位,衝撃/ "
         "急ハンドル,\"SD,01\",DEV,43.50,122.92,2,ON,OFF,ON\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U(DataHeader(c.layout)), c.header) << c.what;
        // AppendDataLine adds to the string it is given, so each case starts from a fresh one.
        std::string line;
        AppendDataLine(line, c.layout, Sample());
        EXPECT_EQ(U(line), c.line) << c.what;
    }
}

TEST(ReportCsv, HistorySamplesWithoutAFixOrTheGyroTrace) {
    CsvLayout layout{true, false, true, true, true, false, 1};
    CsvSample s = Sample();
    // A time of 0 is written as zeros in both the date and the time field, while the device clock
    // beside it keeps its own value. Losing the fix changes only the fix text: position and course
    // are still written.
    s.time = 0;
    s.fix = 0;
    s.hasAux = false; // the model has the column, this sample has no trace: an empty field
    s.eventLabels = CString();
    s.signalBits = 0;
    std::string line;
    AppendDataLine(line, layout, s);
    EXPECT_EQ(U(line),
              "0000/00/00,00:00:00,2024/05/17,09:00:14,36,-0.00,1.23,-1.00,,35.681000,139.767000,92.2,"
              "非測位,,\"SD,01\",DEV\n");
    // Only 1 and 2 name a dimension. 3 and 4 count as a fix without one, and 5 reads the same as
    // 0, no fix.
    struct Fix {
        BYTE fix;
        const char* text;
    } const fixes[] = {{0, "非測位"}, {1, "2D測位"}, {2, "3D測位"}, {3, "測位"}, {4, "測位"}, {5, "非測位"}};
    for (const Fix& f : fixes) {
        EXPECT_EQ(FixText(f.fix).ToUtf8(), f.text);
    }
}

// The recording runs over midnight so that the choice of date shows: the recording line carries
// the end's date, 05/18, and the event line that of the event, 05/17 at 23:59:40.
TEST(ReportCsv, SummaryLines) {
    RecordingSummary s;
    s.start = CTime(2024, 5, 17, 23, 59, 30).GetTime();
    s.end = s.start + 60;
    s.eventTime = s.start + 10;
    s.hasGps = true;
    s.averageSpeed = 41.25f;
    s.maxSpeed = 62;
    // Metres: 1234.5 is written as 1.234 km, and divided by 1852 as 0.667 nautical miles.
    s.distance = 1234.5;
    s.durationText = J("01分00秒");
    s.countText = CString("3");
    EXPECT_EQ(U(RecordingSummaryFile(s)),
              "日付,時刻,運転時間,平均速度[km/h],最高速度[km/h],走行距離[km],イベント回数\n"
              "2024/05/18,23:59:30～00:00:30,01分00秒,41.2,62,1.234,3\n")
        << "the end's date with GPS data";
    // Knots change the headings and convert the distance, but the speeds are taken as they are:
    // 41.2 and 62 appear under either unit, so they must already be in the unit that the flag
    // names.
    s.knots = true;
    EXPECT_EQ(U(RecordingSummaryFile(s)),
              "日付,時刻,運転時間,平均速度[knot],最高速度[knot],航行距離[nm],イベント回数\n"
              "2024/05/18,23:59:30～00:00:30,01分00秒,41.2,62,0.667,3\n");
    // The event form has five columns: the event's time replaces the span, and duration and
    // distance are gone. Its last field takes countText with the comma kept, hence the quotes,
    // unlike the slashes of the data lines.
    s.event = true;
    s.knots = false;
    s.countText = J("衝撃,急ハンドル");
    EXPECT_EQ(U(RecordingSummaryFile(s)), "日付,発生時刻,平均速度[km/h],最高速度[km/h],イベント種類\n2024/05/"
                                          "17,23:59:40,41.2,62,\"衝撃,急ハンドル\"\n");
    // Without GPS data both speeds are left empty, yet date and time still come from eventTime.
    s.hasGps = false;
    EXPECT_EQ(U(RecordingSummaryFile(s)), "日付,発生時刻,平均速度[km/h],最高速度[km/h],イベント種類\n2024/05/"
                                          "17,23:59:40,,,\"衝撃,急ハンドル\"\n");

    // The rows hold eleven cells each, one for every column in the expected header. A "---" cell,
    // which stands for no value in the table, becomes an empty field, just like the blank cells of
    // the total row.
    const std::vector<TripColumn> columns = TripColumns(0x1, 1, false);
    const std::vector<std::vector<CString>> rows{
        {CString("2024/05/17"), J("09:00:00～09:10:00"), CString("00:10:00"), CString("---"), CString("---"),
         CString("---"), CString("0"), CString("0"), CString("0"), CString("0"), CString("0")},
        {J("合計"), CString(), CString("00:10:00"), CString("---"), CString(), CString(), CString("0"),
         CString("0"), CString("0"), CString("0"), CString("0")}};
    EXPECT_EQ(U(HistorySummaryFile(columns, rows)),
              "日付,時刻,運転時間,走行距離[km],平均速度[km/h],最高速度[km/h],衝撃,急発進/"
              "急ブレーキ,急ハンドル,ワンタッチ,回数\n"
              "2024/05/17,09:00:00～09:10:00,00:10:00,,,,0,0,0,0,0\n"
              "合計,,00:10:00,,,,0,0,0,0,0\n");
}

TEST(ReportCsv, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    fixtures::TempDir dir;
    const CString path = CString(dir.file("report.csv"));
    SysError error;
    ASSERT_TRUE(WriteCsvFile(path, "old\n", error));
    EXPECT_TRUE(CsvFileExists(path));
    // A folder in the place of the file: the write fails and says so; nothing else changed.
    const CString folder = CString(dir.file("folder.csv"));
    std::filesystem::create_directory(dir.file("folder.csv"));
    // A folder does not count as an existing file, even when its name ends in .csv.
    EXPECT_FALSE(CsvFileExists(folder));
    EXPECT_FALSE(WriteCsvFile(folder, "new\n", error));
    EXPECT_FALSE(error.ok());
    EXPECT_TRUE(IsDirectory(dir.file("folder.csv")));
    // A folder that is not there.
    EXPECT_FALSE(WriteCsvFile(CString(dir.file("missing/report.csv")), "new\n", error));
    // The error comes from the write into the missing folder just above, which gets the general
    // failure text.
    EXPECT_EQ(CsvFailureText(error).ToUtf8(), "変換に失敗しました。");
    std::string kept;
    ASSERT_TRUE(ReadFileBytes(dir.file("report.csv"), kept));
    EXPECT_EQ(kept, "old\n");
    struct Case {
        SysStatus status;
        const char* text;
    } const cases[] = {
        {SysStatus::WriteProtected,
         "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。"},
        {SysStatus::DiskFull, "保存先の空き容量が不足しています。"},
        {SysStatus::AccessDenied, "変換に失敗しました。"},
    };
    // Write protection and a full disk have texts that tell the user what to do or what is short;
    // a denied access falls back to the general one.
    for (const Case& c : cases) {
        EXPECT_EQ(CsvFailureText(MakeSysError(c.status)).ToUtf8(), c.text);
    }
}

} // namespace report_csv_test
