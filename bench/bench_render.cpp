// Cost of drawing one camera frame through the 3D view per display type, with frame and window
// of 640 x 480 and of 1920 x 1080, on one thread and on four (dragging at 1080p also on eight),
// while playing (the camera stands still, each frame a new picture) and while the user drags and
// turns the wheel (the camera moves every frame, so the view's table of texels is built anew),
// beside a smooth Qt scale of the same frame. "frame_share" is the wall time per frame as a share
// of the 33.3 ms frame period; CPU time is the whole process's, all threads (Qt's scale runs on
// threads of its own too).
#include "bench/bench_window_support.h"
#include "views/d3d_view.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// A frame with detail everywhere, so that sampling does real work.
std::vector<std::uint8_t> Frame(int w, int h) {
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &bits[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(x ^ y);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>(x * 255 / w);
        }
    }
    return bits;
}

void ReportShare(benchmark::State& state) {
    state.counters["frame_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 30.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: display type, frame height (640 x 480 or 1920 x 1080), threads, dragging.
void BM_DrawFrame(benchmark::State& state) {
    BenchApp();
    const BYTE t = static_cast<BYTE>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const int w = h == 480 ? 640 : 1920;
    PictureHost host(w, h);
    CD3DView view;
    SetUpViewForType(view, host, t, w, h, static_cast<int>(state.range(2)));
    view.ResetCamera();
    view.ResetView(t);
    view.BuildMesh(t);
    view.ApplyCamera(t);
    const std::vector<std::uint8_t> bits = Frame(w, h);
    const FramePixels frame{bits.data(), w, h, static_cast<std::size_t>(w) * 3, 3};
    const bool dragging = state.range(3) != 0;
    view.DrawFrame(t, frame, w, h);
    int step = 0;
    for (auto _ : state) {
        if (dragging) {
            // A small drag and wheel step back and forth, so that the view stays where it was;
            // the views that fit the whole picture do not pan, but all of them zoom.
            step = 1 - step;
            view.m_drag = {0, 0, step != 0 ? 2 : -2, step != 0 ? 2 : -2};
            view.Zoom(step != 0 ? 0.01f : -0.01f);
            view.ApplyCamera(t);
        }
        benchmark::DoNotOptimize(view.DrawFrame(t, frame, w, h));
    }
    ReportShare(state);
}

// The same frame resampled smoothly by Qt to a window one pixel smaller each way: a full-window
// bilinear resample, the figure the draws are compared with.
void BM_QImageSmoothScale(benchmark::State& state) {
    const int h = static_cast<int>(state.range(0));
    const int w = h == 480 ? 640 : 1920;
    const std::vector<std::uint8_t> bits = Frame(w, h);
    const QImage frame(bits.data(), w, h, w * 3, QImage::Format_BGR888);
    for (auto _ : state) {
        QImage scaled = frame.scaled(w - 1, h - 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
    ReportShare(state);
}

void DrawArgs(benchmark::internal::Benchmark* b) {
    for (int t : {1, 2, 3, 4, 5, 6, 7, 9, 10, 14, 15}) {
        for (int h : {480, 1080}) {
            for (int threads : {1, 4}) {
                for (int dragging : {0, 1}) {
                    b->Args({t, h, threads, dragging});
                }
            }
            // The drag at 1080p also on eight threads, the machine's cores: what a view could
            // gain from more than the four it takes.
            if (h == 1080) {
                b->Args({t, h, 8, 1});
            }
        }
    }
}

BENCHMARK(BM_DrawFrame)
    ->Apply(DrawArgs)
    ->ArgNames({"type", "height", "threads", "dragging"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_QImageSmoothScale)
    ->Arg(480)
    ->Arg(1080)
    ->ArgNames({"height"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
