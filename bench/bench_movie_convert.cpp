// Movie conversion of a card recording at 640 x 480, 30 frames a second, a key frame a second,
// with 8 kHz sound and per-frame values: 900 frames (30 seconds) of the sample card's street
// scene, five seconds of it encoded with libx264 (CRF 12) and repeated:
// - the Motion JPEG conversion of its first 450 frames, plain and with all five subtitles and the
//   lamp icons, against the `ffmpeg` program transcoding the same stored H.264 frames (an Annex B
//   file of them) to a Motion JPEG AVI of the same size: one thread for decoding, filtering and
//   encoding, the same fixed quantiser (2, the encoder's finest) and full-range 4:2:0 output. Both
//   sides run once with all the frames and once with the first frame alone, and the frames per
//   second count the frames after the first over the difference, so that neither the program's
//   start-up nor the conversion's set-up counts ("frames/s"; "whole_run_frames/s" keeps the set-up
//   in);
// - the H.264 copy of the whole recording (payload MB/s), against a plain copy of the same frame
//   bytes from the card image into a file (one read per frame, as the frames lie between their
//   blocks).
// All runs use the same card image in the page cache; output files are deleted outside the timing.
#include "cardformat/card_model_table.h"
#include "export/convert_result.h"
#include "export/mov_n_cvt_dlg.h"
#include "export/movie_choices.h"
#include "loading/card_reader.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "resources/corvane_resources.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/movie_cards.h"
#include "tests/fixtures/sample_card_drive.h"
#include "tests/fixtures/sample_card_scene.h"
#include "tests/fixtures/temp_dir.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kClipFrames = 150;
constexpr int kFrames = 900;
constexpr int kConvertedFrames = 450;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint8_t kSizeCode = 4; // 640 x 480
constexpr BYTE kType = CPlayData::kTypeRawNormal;
// Lamp variant 8 (brake and turn signals).
constexpr BYTE kLampVariant = 8;
using Clock = std::chrono::steady_clock;

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_movie_convert";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        InitCorvaneResources();
    }
}

struct Card {
    fixtures::TempDir dir;
    std::unique_ptr<fixtures::MovieRecording> recording;
    fixtures::RecordedAreaPlace place;
    std::string path;
    std::size_t payloadBytes = 0;
};

Card& TheCard() {
    static std::unique_ptr<Card> card;
    if (card) {
        return *card;
    }
    card = std::make_unique<Card>();
    setenv("TZ", "Asia/Tokyo", 1);
    fixtures::MovieRecordingPlan plan;
    plan.frames = 30;
    plan.sizeCode = kSizeCode;
    plan.gop = 30;
    card->recording = fixtures::NumberedMovieRecording(plan);
    card->recording->plan.frames = kFrames;
    // The street scene in place of the numbered pictures, at a quality that gives frames of the
    // weight a recorder's have.
    const fixtures::SampleDrive drive;
    fixtures::SampleScene scene(kWidth, kHeight);
    fixtures::H264Settings settings;
    settings.gop = 30;
    settings.crf = 12;
    const int ticksPerFrame = fixtures::SampleDrive::kTicksPerSecond / 30;
    const fixtures::H264Clip clip = fixtures::EncodeH264Pictures(
        kWidth, kHeight, kClipFrames,
        [&](int index, fixtures::YuvPicture& picture) {
            scene.Draw(drive.AtTick(index * ticksPerFrame), picture);
        },
        settings);
    // Each repeat starts at a key frame, so the whole stays one valid stream.
    fixtures::H264Clip& main = card->recording->main;
    main = clip;
    for (int f = kClipFrames; f < kFrames; ++f) {
        main.frames.push_back(clip.frames[static_cast<std::size_t>(f % kClipFrames)]);
        main.keyFrames.push_back(clip.keyFrames[static_cast<std::size_t>(f % kClipFrames)]);
    }
    for (const fixtures::Bytes& frame : card->recording->main.frames) {
        card->payloadBytes += frame.size();
    }
    fixtures::CardImage::Options options;
    options.sectors = 1u << 19;
    options.storedModelId = FindCardModelByNumber(59)->storedId;
    options.normalSectors = 200000;
    options.eventSectors = 1000;
    options.logSectors = 256;
    fixtures::CardImage image(card->dir.file("card.img"), options);
    card->place = image.AddRecordedArea(card->recording->plan);
    image.Write();
    card->path = image.path();
    return *card;
}

struct Opened {
    CCardReader reader;
    CPlayData data;
    bool ok = false;
    Opened() {
        data.SetRawSourceInfo(CString::FromUtf8(TheCard().path), 1, CRawCardData::kCardSource, &reader);
        ok = data.RunJob(CPlayData::kJobListRead, kFamilyRaw) == 1;
        if (ok) {
            data.SelectRecording(kType, 0);
            ok = data.RunJob(CPlayData::kJobDataRead, kFamilyRaw) == 1 &&
                 data.GetFrameCount() == static_cast<DWORD>(kFrames) &&
                 data.GetFrameWidth() == static_cast<DWORD>(kWidth);
        }
        DWORD shown = 0;
        ok = ok && data.SeekFrameAllCameras(shown, kType, 0);
    }
};

// Answers any message box of a run (a failure ends the benchmark with an error instead).
struct Answers : IPromptPresenter {
    IPromptPresenter* previous = CPromptService::Get().SetPresenter(this);
    ~Answers() override { CPromptService::Get().SetPresenter(previous); }
    int Present(const PromptRequest&) override { return IDOK; }
};

void RemoveFiles(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::remove(entry.path());
    }
}

// The dialog's values as Start leaves them for a run at the recording's own rate, of the first
// frames up to last (1-based), or of the whole recording.
// subtitles: every subtitle item and the lamps, or none.
void PrepareRun(CMovNCvtDLG& dialog, CPlayData& data, const std::string& folder, int codec, int last = 0,
                bool subtitles = true) {
    dialog.m_nFamily = kFamilyRaw;
    dialog.m_pPlayData = &data;
    dialog.m_strSaveFolder = CString::FromUtf8(folder);
    dialog.m_strFileName = CString::FromUtf8("movie");
    dialog.m_bConvertAll = last == 0 ? 1 : 0;
    dialog.m_nStartPos = 1;
    dialog.m_nEndPos = last;
    dialog.m_nCodecRadio = codec;
    for (const MovieRate& rate : MovieRateList(data.GetFrameRateUnit(), data.GetFrameRate())) {
        dialog.m_rateValues.push_back(rate.value);
    }
    dialog.m_nRateIndex = 0;
    const BYTE on = subtitles ? 1 : 0;
    dialog.m_bSubtitle = {on, on, on, on, on};
    dialog.m_nLampVariant = kLampVariant;
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Per iteration: the run of every frame (timed) and, outside the timing, the run of the first
// frame alone. run(frames) gives false when it failed.
template <typename Run> void TimeAgainstOneFrame(benchmark::State& state, const Run& run) {
    double whole = 0;
    double one = 0;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        const Clock::time_point began = Clock::now();
        if (!run(kConvertedFrames)) {
            state.SkipWithError("the run failed");
            return;
        }
        whole += Seconds(began);
        state.PauseTiming();
        const Clock::time_point started = Clock::now();
        if (!run(1)) {
            state.SkipWithError("the one-frame run failed");
            return;
        }
        one += Seconds(started);
        ++iterations;
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(iterations);
    state.counters["frames/s"] = frames * (kConvertedFrames - 1) / (whole - one);
    state.counters["whole_run_frames/s"] = frames * kConvertedFrames / whole;
    state.counters["one_frame_run_ms"] = one / frames * 1000;
}

std::uintmax_t FolderBytes(const std::string& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        bytes += entry.file_size();
    }
    return bytes;
}

// range(0): 1 with all five subtitles and the lamps, 0 plain.
void BM_MotionJpegConversion(benchmark::State& state) {
    EnsureApplication();
    Opened opened;
    if (!opened.ok) {
        state.SkipWithError("the recording did not open");
        return;
    }
    Answers answers;
    fixtures::TempDir out;
    std::uintmax_t bytes = 0;
    TimeAgainstOneFrame(state, [&](int frames) {
        CMovNCvtDLG dialog;
        PrepareRun(dialog, opened.data, out.path(), CMovNCvtDLG::kIdcMotionJpeg, frames, state.range(0) != 0);
        const bool done = dialog.ConvertToMotionJpeg() == kResultDone;
        if (frames == kConvertedFrames) {
            bytes = FolderBytes(out.path());
        }
        RemoveFiles(out.path());
        return done;
    });
    state.counters["file_KB"] = static_cast<double>(bytes) / 1e3;
}

// The `ffmpeg` program's plain transcode of the same stored frames.
void BM_FfmpegProgramTranscode(benchmark::State& state) {
    const Card& card = TheCard();
    fixtures::TempDir work;
    const std::string input = work.file("frames.h264");
    {
        std::FILE* file = std::fopen(input.c_str(), "wb");
        for (int f = 0; f < kConvertedFrames && file != nullptr; ++f) {
            const fixtures::Bytes& unit = card.recording->main.frames[static_cast<std::size_t>(f)];
            std::fwrite(unit.data(), 1, unit.size(), file);
        }
        if (file == nullptr || std::fclose(file) != 0) {
            state.SkipWithError("the frames were not written");
            return;
        }
    }
    const std::string output = work.file("ffmpeg.avi");
    std::uintmax_t bytes = 0;
    TimeAgainstOneFrame(state, [&](int frames) {
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -f h264 "
                                    "-framerate 30 -i " +
                                    input + " -frames:v " + std::to_string(frames) +
                                    " -an -threads 1 -filter_threads 1 -filter_complex_threads 1 "
                                    "-pix_fmt yuvj420p -c:v mjpeg -q:v 2 -f avi -y " +
                                    output;
        const bool done = std::system(command.c_str()) == 0;
        if (frames == kConvertedFrames && done) {
            bytes = std::filesystem::file_size(output);
        }
        std::filesystem::remove(output);
        return done;
    });
    state.counters["file_KB"] = static_cast<double>(bytes) / 1e3;
}

void BM_H264CopyConversion(benchmark::State& state) {
    EnsureApplication();
    Opened opened;
    if (!opened.ok) {
        state.SkipWithError("the recording did not open");
        return;
    }
    Answers answers;
    fixtures::TempDir out;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        CMovNCvtDLG dialog;
        PrepareRun(dialog, opened.data, out.path(), CMovNCvtDLG::kIdcH264);
        if (dialog.ConvertToH264Avi() != kResultDone) {
            state.SkipWithError("the conversion failed");
            return;
        }
        bytes += static_cast<std::int64_t>(TheCard().payloadBytes);
        state.PauseTiming();
        RemoveFiles(out.path());
        // Every run reads the recording from the card image as the plain copy does, not from the
        // segments the run before left in the reader.
        opened.reader.ClearSectorCache();
        state.ResumeTiming();
    }
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["payload_MB"] = static_cast<double>(TheCard().payloadBytes) / 1e6;
}

void BM_ReferencePayloadCopy(benchmark::State& state) {
    const Card& card = TheCard();
    const int in = ::open(card.path.c_str(), O_RDONLY);
    if (in < 0) {
        state.SkipWithError("the card image does not open");
        return;
    }
    // The main camera's frames where the card holds them: after their frame block.
    std::vector<std::pair<off_t, std::size_t>> frames;
    for (const fixtures::WrittenFrame& frame : card.place.frames) {
        if (frame.camera == 0) {
            frames.emplace_back(static_cast<off_t>(frame.head + 1) * kCardSectorSize, frame.dataSize);
        }
    }
    std::vector<std::uint8_t> buffer(1 << 22);
    // The bytes read are the recorded frames, in order.
    bool where = frames.size() == card.recording->main.frames.size();
    for (std::size_t i = 0; where && i < frames.size(); ++i) {
        const fixtures::Bytes& stored = card.recording->main.frames[i];
        where = frames[i].second == stored.size() && frames[i].second <= buffer.size() &&
                ::pread(in, buffer.data(), frames[i].second, frames[i].first) ==
                    static_cast<ssize_t>(frames[i].second) &&
                std::equal(stored.begin(), stored.end(), buffer.begin());
    }
    if (!where) {
        ::close(in);
        state.SkipWithError("the frames are not where the card says");
        return;
    }
    fixtures::TempDir out;
    const std::string path = out.file("payload.h264");
    std::int64_t bytes = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        for (const auto& [offset, size] : frames) {
            if (::pread(in, buffer.data(), size, offset) != static_cast<ssize_t>(size) ||
                std::fwrite(buffer.data(), 1, size, file) != size) {
                state.SkipWithError("a frame was not copied");
                break;
            }
        }
        std::fclose(file);
        bytes += static_cast<std::int64_t>(card.payloadBytes);
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    ::close(in);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MotionJpegConversion)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_FfmpegProgramTranscode)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_H264CopyConversion)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReferencePayloadCopy)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
