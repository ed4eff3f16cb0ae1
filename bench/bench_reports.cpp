// The history report's output for a day of logs at one record a second (86,400 samples), each
// against a baseline doing the same work in the same run:
// - the data CSV file: the report's line builders and its whole-file write (a temporary file,
//   renamed when complete) beside snprintf of the same lines and fwrite of them, the same bytes;
// - the summary file, the trip table and the one printed page (the table of one trip, drawn on a
//   picture of an A4 page's printable area at 100 dots per inch);
// - the route on the map page (the null page engine): the points in batches of script runs beside
//   one script run a point, the form the map took before batching.
#include "platform/core/ctime.h"
#include "platform/core/text_file.h"
#include "platform/web/null_page_engine.h"
#include "reports/report_csv.h"
#include "reports/report_page.h"
#include "tests/fixtures/temp_dir.h"
#include "views/map_host.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSamples = 86400;

// Each field cycles with its own period, so the lines vary in sign and number of digits: speed
// runs 0 to 2999, accelX -1000 to 1000, accelZ -150 to 160 and course 0.0 to 359.9.
std::vector<report::CsvSample> DayOfSamples() {
    std::vector<report::CsvSample> samples(kSamples);
    const std::int64_t start = CTime(2024, 5, 17, 0, 0, 0).GetTime();
    for (int i = 0; i < kSamples; ++i) {
        report::CsvSample& s = samples[static_cast<std::size_t>(i)];
        // Nine hours behind clockTime, so the two date columns differ for the first 32400 samples.
        s.time = start + i - 9 * 3600;
        s.clockTime = start + i;
        s.speed = static_cast<DWORD>(i % 3000);
        s.accelX = static_cast<std::int16_t>(i % 2001 - 1000);
        s.accelY = static_cast<std::int16_t>(i % 1777 - 888);
        s.accelZ = static_cast<std::int16_t>(i % 311 - 150);
        s.latitude = 35.6 + i * 1e-6;
        s.longitude = 139.7 + i * 1e-6;
        s.course = (i % 3600) / 10.0;
        s.fix = 2;
        s.cardId = CString("CORVANE-SAMPLE");
        s.deviceId = CString("SAMPLE-01");
        s.pulses = static_cast<WORD>(i % 60);
        s.signalBits = static_cast<BYTE>(i % 16);
    }
    return samples;
}

// The snprintf baseline hard-codes the columns and the divisor 8 of this layout; a change here
// needs the same change there, or the two files stop matching.
report::CsvLayout Layout() {
    report::CsvLayout layout;
    layout.history = true;
    layout.positions = true;
    layout.pulse = true;
    layout.pulseDivisor = 8;
    return layout;
}

// Built on first use and shared, so both data file benchmarks format the very same samples.
const std::vector<report::CsvSample>& Samples() {
    static const std::vector<report::CsvSample> samples = DayOfSamples();
    return samples;
}

void BM_DataFileByTheReport(benchmark::State& state) {
    fixtures::TempDir dir;
    const CString path(dir.file("data.csv"));
    const report::CsvLayout layout = Layout();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = report::DataHeader(layout);
        // Sets aside 170 bytes a line, about 14.7 MB for the day, so that appending does not keep
        // moving the text; a longer result would still grow as usual.
        out.reserve(out.size() + kSamples * 170);
        for (const report::CsvSample& s : Samples()) {
            report::AppendDataLine(out, layout, s);
        }
        SysError error;
        if (!report::WriteCsvFile(path, out, error)) {
            state.SkipWithError("write failed");
            return;
        }
        bytes = out.size();
    }
    // bytes is the size of one file, so it is multiplied by the iterations to get the total
    // written.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DataFileByTheReport)->Unit(benchmark::kMillisecond);

// The same lines by snprintf, written by fwrite (no temporary file, no rename).
void BM_DataFileBySnprintf(benchmark::State& state) {
    fixtures::TempDir dir;
    const std::string path = dir.file("data.csv");
    const std::string header = report::DataHeader(Layout());
    // Formatted once outside the loop because every sample has fix 2.
    const std::string fix = report::FixText(2).str();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(header.data(), 1, header.size(), file);
        // Assigned rather than added, as each iteration writes the file anew and the count is for
        // one file.
        bytes = header.size();
        // A line has to fit here: n below is the full length snprintf wanted, and fwrite takes it
        // as it is.
        char line[512];
        for (const report::CsvSample& s : Samples()) {
            const std::string gps = CTime(s.time).Format("%Y/%m/%d,%H:%M:%S,").str();
            const std::string clock = CTime(s.clockTime).Format("%Y/%m/%d,%H:%M:%S,").str();
            const auto a = [](int v) { return std::abs(v); };
            const float count = static_cast<float>(s.pulses) + static_cast<float>(s.pulseHundredths) * 0.01f;
            // The sign is printed apart from the digits because whole-number division would lose
            // it: accelX = -57 gives "-", 0, 0 and 5, so "-0.05", with the last digit cut off.
            // Speed is cut as well, 2999 * 0.036 = 107.96 giving 107. Bits 8, 4 and 2 of
            // signalBits become ON or OFF in that order, so 10 prints ON,OFF,ON; bit 1 is not
            // printed.
            const int n = std::snprintf(
                line, sizeof line,
                "%s%s%d,%s%d.%d%d,%s%d.%d%d,%s%d.%d%d,%f,%f,%.1f,%s,,%s,%s,%0.2f,%0.2f,%d,%s,%s,%s\n",
                gps.c_str(), clock.c_str(),
                static_cast<int>(static_cast<WORD>(static_cast<std::int64_t>(s.speed * 0.036))),
                s.accelX < 0 ? "-" : "", a(s.accelX) / 1000, a(s.accelX) / 100 % 10, a(s.accelX) / 10 % 10,
                s.accelY < 0 ? "-" : "", a(s.accelY) / 1000, a(s.accelY) / 100 % 10, a(s.accelY) / 10 % 10,
                s.accelZ < 0 ? "-" : "", a(s.accelZ) / 1000, a(s.accelZ) / 100 % 10, a(s.accelZ) / 10 % 10,
                s.latitude, s.longitude, s.course, fix.c_str(), s.cardId.GetString(), s.deviceId.GetString(),
                static_cast<double>(count), static_cast<double>(count * 5.65149f / 8.0f), 8,
                (s.signalBits & 8) ? "ON" : "OFF", (s.signalBits & 4) ? "ON" : "OFF",
                (s.signalBits & 2) ? "ON" : "OFF");
            std::fwrite(line, 1, static_cast<std::size_t>(n), file);
            bytes += static_cast<std::size_t>(n);
        }
        // Closing flushes what stdio still buffers, so this part of the writing is timed too.
        std::fclose(file);
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) * state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DataFileBySnprintf)->Unit(benchmark::kMillisecond);

// The summary file, the trip table and the printed page of one trip.
void BM_TableSummaryAndPage(benchmark::State& state) {
    fixtures::TempDir dir;
    const CString path(dir.file("summary.csv"));
    report::TripFigures trip;
    trip.start = CTime(2024, 5, 17, 0, 0, 0).GetTime();
    // The last of 86400 samples comes 86399 seconds after the first, at 23:59:59.
    trip.end = trip.start + kSamples - 1;
    trip.seconds = kSamples - 1;
    // Agrees with the highest speed in DayOfSamples, 2999 * 0.036 cut to a whole number.
    trip.maxSpeed = 107;
    trip.averageSpeed = 41.5f;
    trip.distance = 1.2e6;
    for (auto _ : state) {
        report::ReportPageInput page;
        page.kind = report::kHistoryReport;
        page.modelCode = 0x83;
        page.modelNumber = 1;
        page.columns = report::TripColumns(0x83, 1, false);
        // The trip's own row and then the total over that single trip, both made from the same
        // columns so that the cells line up.
        page.rows = {report::TripRowTexts(page.columns, trip, false),
                     report::TripTotalTexts(page.columns, {trip}, false)};
        SysError error;
        report::WriteCsvFile(path, report::HistorySummaryFile(page.columns, page.rows), error);
        QImage paper(790, 1120, QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        // The width and height must match the picture created above.
        report::DrawPaperPage(painter, page, 790, 1120, 15.0f);
        painter.end();
        benchmark::DoNotOptimize(paper.constBits());
    }
}
BENCHMARK(BM_TableSummaryAndPage)->Unit(benchmark::kMillisecond);

// Positions step by 1e-6 degrees, the smallest change that %f shows, so neighbouring points give
// different script text.
struct Route {
    std::vector<double> lat = std::vector<double>(kSamples);
    std::vector<double> lng = std::vector<double>(kSamples);
    std::vector<BYTE> fix = std::vector<BYTE>(kSamples, 2);
    Route() {
        for (int i = 0; i < kSamples; ++i) {
            lat[static_cast<std::size_t>(i)] = 35.6 + i * 1e-6;
            lng[static_cast<std::size_t>(i)] = 139.7 + i * 1e-6;
        }
    }
};

// The engine and the page id are set before CreateEnvironment, which starts the page with them.
// The rounds of processEvents let queued events be handled before the caller sends its points.
void OpenMap(CMapHost& host, std::shared_ptr<NullPageLog> log) {
    SetPageEngine(NullPageEngine(std::move(log)));
    host.m_nPageId = CMapHost::kReportMapPage;
    host.CreateEnvironment();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

void BM_RouteInBatches(benchmark::State& state) {
    // Static because the library may call a benchmark function several times while it settles the
    // iteration count; the route is built only once.
    static const Route route;
    auto log = std::make_shared<NullPageLog>();
    CMapHost host;
    OpenMap(host, log);
    for (auto _ : state) {
        // Emptied every iteration, so the log does not grow with the run and the counter below
        // gives the script runs for one route.
        log->scripts.clear();
        host.SetLatLngs(route.lat.data(), route.lng.data(), route.fix.data(), kSamples);
    }
    state.counters["script runs"] = static_cast<double>(log->scripts.size());
    // Replaces the null engine with a default one, so that later pages do not go on using this
    // benchmark's log.
    SetPageEngine(PageEngine());
}
BENCHMARK(BM_RouteInBatches)->Unit(benchmark::kMillisecond);

void BM_RouteOneRunAPoint(benchmark::State& state) {
    static const Route route;
    auto log = std::make_shared<NullPageLog>();
    CMapHost host;
    OpenMap(host, log);
    for (auto _ : state) {
        log->scripts.clear();
        // Formats and runs one script for every point, 86400 in an iteration; the fix values are
        // not sent.
        for (int i = 0; i < kSamples; ++i) {
            host.RunScript(CStringFormat("SetLatLng( %f, %f )", route.lat[static_cast<std::size_t>(i)],
                                         route.lng[static_cast<std::size_t>(i)]));
        }
    }
    state.counters["script runs"] = static_cast<double>(log->scripts.size());
    SetPageEngine(PageEngine());
}
BENCHMARK(BM_RouteOneRunAPoint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt gets a count of its own that covers just the program name, so it leaves the benchmark
    // flags for Initialize. QApplication keeps a reference to it, so it must live as long as app.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
