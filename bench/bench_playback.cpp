// The main window playing a recording at x1 to x16 (silent: no sound device), on the bundled sample
// card (640 x 480, 30 frames a second) and on a card of 1920 x 1080 H.264: the frames the frame
// clock moved through in a second of wall time, as a ratio to the speed's nominal rate, beside the
// decode ceiling of the same recording in the same run (the data set's steps in a tight loop, one
// thread), also as a ratio to the recording's x1 rate. The window runs offscreen with its paint;
// the figures are what the frame clock sustains, not timed assertions.
#include "app/main_control_ids.h"
#include "app/pexorin_mfc_dlg.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/ui/list_ctrl.h"
#include "tests/fixtures/card_image.h"
#include "bench/bench_main_window.h"
#include "tests/fixtures/temp_dir.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

namespace {

using Clock = std::chrono::steady_clock;

std::string SampleCard() {
    return CORVANE_SAMPLE_DIR "/sample-raw.img";
}

// A VT-17 card with one continuous recording of ten areas of 30 frames at 1920 x 1080.
std::string HdCard() {
    static std::string path;
    if (!path.empty()) {
        return path;
    }
    static fixtures::TempDir dir;
    constexpr std::uint8_t kSize1080 = 10;
    const fixtures::H264Clip& clip = fixtures::EncodedH264Clip(kSize1080, 30);
    fixtures::CardImage::Options options;
    options.sectors = 1u << 22;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    options.normalSectors = 3000000;
    options.eventSectors = 1000;
    options.logSectors = 256;
    fixtures::CardImage image(dir.file("hd.img"), options);
    constexpr int kAreas = 10;
    for (int a = 0; a < kAreas; ++a) {
        fixtures::RecordedAreaPlan plan;
        plan.frames = 30;
        plan.sizeCode = kSize1080;
        plan.clip = &clip;
        plan.areaWord = 0x48443130;
        plan.continuesPrevious = a > 0;
        plan.continuedNext = a + 1 < kAreas;
        image.AddRecordedArea(plan);
    }
    image.Write();
    path = image.path();
    return path;
}

// Loads the first recording of the place and plays it at x1 (no fast-forward press) or at the
// speed of that many presses of fast forward, for at most a second of wall time or to the end.
// The frames moved through and the seconds they took.
struct Played {
    double frames = 0;
    double seconds = 0;
    double nominalFps = 0;
};

Played PlayFor(const std::string& place, int fastForwardPresses) {
    Played played;
    RunWindow(place, [&](CPexorin_MFCDlg& main) {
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
        const RecordingFormat format = main.GetRecordingFormat();
        const int speed = fastForwardPresses == 0 ? 1 : 1 << fastForwardPresses;
        played.nominalFps = static_cast<double>(format.frameRate) * speed;
        if (fastForwardPresses == 0) {
            Click(main, mainwnd::kPlay);
        }
        for (int i = 0; i < fastForwardPresses; ++i) {
            Click(main, mainwnd::kFastForward);
        }
        const DWORD first = main.GetCurrentFrame();
        const auto start = Clock::now();
        const auto limit = start + std::chrono::seconds(1);
        while (Clock::now() < limit && main.GetPlayMode() != playmode::kStopped) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        played.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        played.frames = static_cast<double>(main.GetCurrentFrame() - first);
        Click(main, mainwnd::kPause);
        Click(main, mainwnd::kClose);
    });
    return played;
}

// The data set stepping the whole recording in a tight loop: frames a second.
double DecodeCeiling(const std::string& place) {
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(place), 1, CRawCardData::kCardSource, &reader);
    if (data.RunJob(CPlayData::kJobListRead, kFamilyRaw) != 1) {
        return 0;
    }
    data.SelectRecording(CPlayData::kTypeRawNormal, 0);
    if (data.RunJob(CPlayData::kJobDataRead, kFamilyRaw) != 1) {
        return 0;
    }
    DWORD index = 0;
    data.SeekFrameOneCamera(index, CPlayData::kTypeRawNormal, 0);
    const DWORD count = data.GetFrameCount();
    const auto start = Clock::now();
    for (DWORD k = 1; k < count; ++k) {
        DWORD i = k;
        data.StepFrameOneCamera(i, CPlayData::kTypeRawNormal, 0);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return seconds > 0 ? (count - 1) / seconds : 0;
}

const std::map<int, const char*> kSpeeds = {{0, "x1"}, {1, "x2"}, {2, "x4"}, {3, "x8"}, {4, "x16"}};

void BM_Playback(benchmark::State& state, const std::function<std::string()>& place) {
    av_log_set_level(AV_LOG_QUIET);
    const std::string path = place();
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("no card");
        return;
    }
    const int presses = static_cast<int>(state.range(0));
    Played played;
    for (auto _ : state) {
        played = PlayFor(path, presses);
        state.SetIterationTime(played.seconds > 0 ? played.seconds : 1e-3);
    }
    const double shown = played.seconds > 0 ? played.frames / played.seconds : 0;
    state.counters["frames/s"] = shown;
    state.counters["of nominal"] = played.nominalFps > 0 ? shown / played.nominalFps : 0;
    static std::map<std::string, double> ceilings;
    double& ceiling = ceilings[path];
    if (ceiling == 0) {
        ceiling = DecodeCeiling(path);
    }
    state.counters["ceiling frames/s"] = ceiling;
    state.counters["ceiling of x1"] =
        played.nominalFps > 0 ? ceiling / (played.nominalFps / (1 << presses)) : 0;
    state.SetLabel(kSpeeds.at(presses));
}

BENCHMARK_CAPTURE(BM_Playback, sample_card, SampleCard)->DenseRange(0, 4)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_Playback, hd_1080p, HdCard)->DenseRange(0, 4)->Iterations(1)->UseManualTime();

} // namespace
