// What the main window costs the processor while it shows a recording: the whole process's CPU
// time over 15 s of wall time, as a share of one core, with a recording of the bundled sample
// card loaded and the window at rest, and while it plays at x1 (no sound device). Baseline in the
// same run: the data set stepping the same recording's frames at the same pace without a window
// (the decoding alone). bench/window_cpu.sh runs it under a virtual X display, where the window
// paints as on a desktop; without a display it runs offscreen.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/ui/list_ctrl.h"
#include "bench/bench_main_window.h"
#include "tests/fixtures/temp_dir.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

namespace {

using Clock = std::chrono::steady_clock;

std::string SampleCard() {
    return CORVANE_SAMPLE_DIR "/sample-raw.img";
}

constexpr auto kMeasured = std::chrono::seconds(15);

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Handles the window's events for the measured period: the process's CPU seconds per second.
double CoreShareWhileRunning() {
    const double cpu = ProcessCpuSeconds();
    const auto start = Clock::now();
    // An event loop that sleeps while nothing comes, as the window's own does.
    QEventLoop loop;
    QTimer::singleShot(kMeasured, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return (ProcessCpuSeconds() - cpu) / wall;
}

// playing: false at rest with the first recording loaded, true playing it at x1.
void BM_WindowCoreShare(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    if (!std::filesystem::exists(SampleCard())) {
        state.SkipWithError("no sample card");
        return;
    }
    const bool playing = state.range(0) != 0;
    double share = 0;
    double frames = 0;
    for (auto _ : state) {
        RunWindow(SampleCard(), [&](CPexorin_MFCDlg& main) {
            Click(main, mainwnd::kOpenFolder);
            auto* files = dynamic_cast<CListCtrl*>(main.GetDlgItem(mainwnd::kFileList));
            if (files == nullptr || files->GetItemCount() == 0) {
                return;
            }
            files->SetCheck(0, TRUE);
            Click(main, mainwnd::kLoad);
            if (!main.IsRecordingLoaded()) {
                return;
            }
            // What the load asked for is painted before the measuring starts.
            const auto settle = Clock::now();
            while (Clock::now() - settle < std::chrono::seconds(1)) {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            const DWORD first = main.GetCurrentFrame();
            if (playing) {
                Click(main, mainwnd::kPlay);
            }
            share = CoreShareWhileRunning();
            frames = static_cast<double>(main.GetCurrentFrame() - first);
            Click(main, mainwnd::kPause);
            Click(main, mainwnd::kClose);
        });
        state.SetIterationTime(std::chrono::duration<double>(kMeasured).count());
    }
    state.counters["core_share"] = share;
    state.counters["frames"] = frames;
    state.SetLabel(playing ? "playing x1" : "at rest");
}

// The baseline: the data set steps the recording's frames at 30 a second, wrapping at its end.
void BM_DecodeAtX1(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(SampleCard()), 1, CRawCardData::kCardSource, &reader);
    if (!std::filesystem::exists(SampleCard()) || data.RunJob(CPlayData::kJobListRead, kFamilyRaw) != 1) {
        state.SkipWithError("no sample card");
        return;
    }
    data.SelectRecording(CPlayData::kTypeRawNormal, 0);
    if (data.RunJob(CPlayData::kJobDataRead, kFamilyRaw) != 1) {
        state.SkipWithError("the recording did not load");
        return;
    }
    double share = 0;
    for (auto _ : state) {
        DWORD index = 0;
        data.SeekFrameOneCamera(index, CPlayData::kTypeRawNormal, 0);
        const DWORD count = data.GetFrameCount();
        const double cpu = ProcessCpuSeconds();
        const auto start = Clock::now();
        auto next = start;
        DWORD k = 0;
        while (Clock::now() - start < kMeasured) {
            next += std::chrono::microseconds(33333);
            std::this_thread::sleep_until(next);
            k = k + 1 < count ? k + 1 : 0;
            DWORD i = k;
            if (k == 0) {
                data.SeekFrameOneCamera(i, CPlayData::kTypeRawNormal, 0);
            } else {
                data.StepFrameOneCamera(i, CPlayData::kTypeRawNormal, 0);
            }
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        share = (ProcessCpuSeconds() - cpu) / wall;
        state.SetIterationTime(wall);
    }
    state.counters["core_share"] = share;
}

BENCHMARK(BM_WindowCoreShare)->ArgName("playing")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime();
BENCHMARK(BM_DecodeAtX1)->Iterations(1)->UseManualTime();

} // namespace
