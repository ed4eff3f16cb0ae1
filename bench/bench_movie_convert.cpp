// Movie conversion of a card recording at 1280 x 720, 30 frames a second, a key frame a second,
// with 8 kHz sound and per-frame values: 900 frames (30 seconds) of the sample card's street
// scene, five seconds of it encoded with libx264 (CRF 12, about 18 KB a frame, 4.4 Mbit/s) and
// repeated:
// - the Motion JPEG conversion of its first 150 frames with the date, speed and position subtitles
//   and the lamp icons (frames/s), against libavcodec decoding the same access units on one
//   thread, the same overlay drawn on each picture and the same encoder set-up (full-range 4:2:0
//   at the finest quantiser, one thread) writing the JPEG pictures to a file;
// - the H.264 copy of the whole recording (payload MB/s), against a plain copy of the same frame
//   bytes from the card image into a file (one read per frame, as the frames lie between their
//   blocks).
// Both sides of a pair run on one thread in the same process, on the same card image in the page
// cache; output files are deleted outside the timing.
#include "cardformat/card_model_table.h"
#include "export/convert_result.h"
#include "export/mov_n_cvt_dlg.h"
#include "export/movie_choices.h"
#include "export/movie_overlay.h"
#include "loading/card_reader.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "resources/corvane_resources.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/movie_cards.h"
#include "tests/fixtures/sample_card_drive.h"
#include "tests/fixtures/sample_card_scene.h"
#include "tests/fixtures/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <benchmark/benchmark.h>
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
constexpr int kConvertedFrames = 150;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::uint8_t kSizeCode = 7; // 1280 x 720
constexpr BYTE kType = CPlayData::kTypeRawNormal;
// Date and time, speed, position and the lamps; lamp variant 8 (brake and turn signals).
constexpr BYTE kItems =
    CMovieOverlay::kDateTime | CMovieOverlay::kSpeed | CMovieOverlay::kPosition | CMovieOverlay::kLamps;
constexpr BYTE kLampVariant = 8;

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
        ok = data.RunJob(CPlayData::kJobListRead, CPlayData::kFamilyRaw) == 1;
        if (ok) {
            data.SelectRecording(kType, 0);
            ok = data.RunJob(CPlayData::kJobDataRead, CPlayData::kFamilyRaw) == 1 &&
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
void PrepareRun(CMovNCvtDLG& dialog, CPlayData& data, const std::string& folder, int codec, int last = 0) {
    dialog.m_nFamily = CPlayData::kFamilyRaw;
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
    dialog.m_bSubtitle = {1, 1, 1, 1, 0};
    dialog.m_nLampVariant = kLampVariant;
}

void BM_MotionJpegConversion(benchmark::State& state) {
    EnsureApplication();
    Opened opened;
    if (!opened.ok) {
        state.SkipWithError("the recording did not open");
        return;
    }
    Answers answers;
    fixtures::TempDir out;
    std::int64_t frames = 0;
    for (auto _ : state) {
        CMovNCvtDLG dialog;
        PrepareRun(dialog, opened.data, out.path(), CMovNCvtDLG::kIdcMotionJpeg, kConvertedFrames);
        if (dialog.ConvertToMotionJpeg() != kConvertDone) {
            state.SkipWithError("the conversion failed");
            return;
        }
        frames += kConvertedFrames;
        state.PauseTiming();
        RemoveFiles(out.path());
        state.ResumeTiming();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// libavcodec's H.264 decoder and Motion JPEG encoder on one thread, with the scalers between them
// and the picture the overlay is drawn on.
struct ReferencePipeline {
    AVCodecContext* decoder = nullptr;
    AVCodecContext* encoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVPacket* output = av_packet_alloc();
    AVFrame* decoded = av_frame_alloc();
    AVFrame* yuv = av_frame_alloc();
    SwsContext* toRgb = nullptr;
    SwsContext* toYuv = nullptr;
    QImage picture{kWidth, kHeight, QImage::Format_RGB32};
    std::vector<std::uint8_t> input;
    bool ok = false;

    ReferencePipeline() {
        const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
        decoder = avcodec_alloc_context3(h264);
        decoder->thread_count = 1;
        decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
        const AVCodec* mjpeg = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        encoder = avcodec_alloc_context3(mjpeg);
        encoder->width = kWidth;
        encoder->height = kHeight;
        encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
        encoder->color_range = AVCOL_RANGE_JPEG;
        encoder->time_base = AVRational{1, 30};
        encoder->thread_count = 1;
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        encoder->global_quality = encoder->qmin * FF_QP2LAMBDA;
        yuv->width = kWidth;
        yuv->height = kHeight;
        yuv->format = AV_PIX_FMT_YUVJ420P;
        yuv->color_range = AVCOL_RANGE_JPEG;
        ok = avcodec_open2(decoder, h264, nullptr) == 0 && avcodec_open2(encoder, mjpeg, nullptr) == 0 &&
             av_frame_get_buffer(yuv, 0) == 0;
        // Video-range 4:2:0 to 32-bit RGB, and RGB to full-range 4:2:0, as the conversion does.
        toRgb = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
        toYuv = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUVJ420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
        ok = ok && toRgb != nullptr && toYuv != nullptr;
    }
    ~ReferencePipeline() {
        sws_freeContext(toRgb);
        sws_freeContext(toYuv);
        av_frame_free(&decoded);
        av_frame_free(&yuv);
        av_packet_free(&packet);
        av_packet_free(&output);
        avcodec_free_context(&decoder);
        avcodec_free_context(&encoder);
    }

    bool Decode(const fixtures::Bytes& unit) {
        input.assign(unit.begin(), unit.end());
        input.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = input.data();
        packet->size = static_cast<int>(unit.size());
        if (avcodec_send_packet(decoder, packet) < 0 || avcodec_receive_frame(decoder, decoded) < 0) {
            return false;
        }
        std::uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(toRgb, decoded->data, decoded->linesize, 0, kHeight, planes, strides);
        return true;
    }

    bool Encode(std::FILE* file) {
        const std::uint8_t* planes[4] = {picture.constBits(), nullptr, nullptr, nullptr};
        const int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
        if (av_frame_make_writable(yuv) < 0) {
            return false;
        }
        sws_scale(toYuv, planes, strides, 0, kHeight, yuv->data, yuv->linesize);
        yuv->quality = encoder->global_quality;
        if (avcodec_send_frame(encoder, yuv) < 0 || avcodec_receive_packet(encoder, output) < 0) {
            return false;
        }
        const bool written = std::fwrite(output->data, 1, static_cast<std::size_t>(output->size), file) ==
                             static_cast<std::size_t>(output->size);
        av_packet_unref(output);
        return written;
    }
};

void BM_ReferenceDecodeOverlayEncode(benchmark::State& state) {
    EnsureApplication();
    // The subtitle texts and signals of every frame, as the conversion draws them.
    std::vector<MovieOverlayTexts> texts;
    std::vector<WORD> signalWords;
    {
        Opened opened;
        if (!opened.ok) {
            state.SkipWithError("the recording did not open");
            return;
        }
        for (DWORD f = 0; f < static_cast<DWORD>(kConvertedFrames); ++f) {
            opened.data.UpdateFrameTexts(f, kType);
            texts.push_back(CMovieOverlay::TextsOf(opened.data, kItems, 0));
            signalWords.push_back(opened.data.GetVehicleSignals());
        }
    }
    const Card& card = TheCard();
    ReferencePipeline pipeline;
    if (!pipeline.ok) {
        state.SkipWithError("libavcodec did not open");
        return;
    }
    CMovieOverlay overlay(kItems, kLampVariant, kWidth);
    overlay.LoadLamps();
    fixtures::TempDir out;
    const std::string path = out.file("reference.mjpeg");
    std::int64_t frames = 0;
    for (auto _ : state) {
        avcodec_flush_buffers(pipeline.decoder);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        for (int f = 0; f < kConvertedFrames; ++f) {
            const std::size_t i = static_cast<std::size_t>(f);
            if (!pipeline.Decode(card.recording->main.frames[i])) {
                state.SkipWithError("a frame did not decode");
                std::fclose(file);
                return;
            }
            overlay.Draw(pipeline.picture, texts[i], signalWords[i]);
            if (!pipeline.Encode(file)) {
                state.SkipWithError("a picture did not encode");
                std::fclose(file);
                return;
            }
        }
        std::fclose(file);
        frames += kConvertedFrames;
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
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
        if (dialog.ConvertToH264Avi() != kConvertDone) {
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

BENCHMARK(BM_MotionJpegConversion)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ReferenceDecodeOverlayEncode)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_H264CopyConversion)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReferencePayloadCopy)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
