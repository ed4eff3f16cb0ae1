// The data set playing a two-camera recording (1280 x 720 and 640 x 480, four areas of 30 frames, a
// key frame every 30): StepFrameAllCameras, which fetches each frame, decodes both cameras on the
// stepping thread, converts them to 640 and 320 wide BGR and publishes the pictures with the
// frame's texts, against libavcodec decoding and sws_scale of the same access units of both
// streams to the same sizes on one thread; and the time to fill the 16-split grid with decoded
// tiles and with stored frames.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kAreas = 4;
constexpr int kAreaFrames = 30;
constexpr int kFrames = kAreas * kAreaFrames;
constexpr BYTE kType = CPlayData::kTypeRawNormal;

// The card of the benchmark, written once and loaded by the list job.
struct Card {
    fixtures::TempDir dir;
    std::vector<fixtures::H264Clip> mainClips;
    std::vector<fixtures::H264Clip> subClips;
    std::string path;
};

Card& TheCard() {
    static std::unique_ptr<Card> card;
    if (card) {
        return *card;
    }
    card = std::make_unique<Card>();
    fixtures::CardImage::Options options;
    options.sectors = 1u << 20;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 600000;
    options.eventSectors = 1000;
    options.logSectors = 256;
    fixtures::CardImage image(card->dir.file("card.img"), options);
    for (int a = 0; a < kAreas; ++a) {
        card->mainClips.push_back(
            fixtures::NumberedH264Clip(1280, 720, kAreaFrames, kAreaFrames, a * kAreaFrames));
        card->subClips.push_back(
            fixtures::NumberedH264Clip(640, 480, kAreaFrames, kAreaFrames, a * kAreaFrames));
    }
    for (int a = 0; a < kAreas; ++a) {
        fixtures::RecordedAreaPlan plan;
        plan.frames = kAreaFrames;
        plan.sizeCode = 7; // 1280 x 720
        plan.cameras = 2;
        plan.subSizeCode = 4; // 640 x 480
        plan.clip = &card->mainClips[static_cast<std::size_t>(a)];
        plan.subClip = &card->subClips[static_cast<std::size_t>(a)];
        plan.areaWord = 0x42504431;
        plan.continuesPrevious = a > 0;
        plan.continuedNext = a + 1 < kAreas;
        image.AddRecordedArea(plan);
    }
    image.Write();
    card->path = image.path();
    return *card;
}

// A data set with the card's recording open.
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
                 data.GetFrameCount() == static_cast<DWORD>(kFrames) && data.GetChannelCount() == 1;
        }
    }
};

void BM_StepFrameAllCameras(benchmark::State& state) {
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = std::make_unique<Opened>();
        if (!opened->ok) {
            state.SkipWithError("the recording did not open");
            return;
        }
        state.ResumeTiming();
        for (DWORD k = 0; k < static_cast<DWORD>(kFrames); ++k) {
            DWORD i = k;
            const bool stepped = k == 0 ? opened->data.SeekFrameAllCameras(i, kType, 0)
                                        : opened->data.StepFrameAllCameras(i, kType, 0);
            if (!stepped || !opened->data.HasSubPicture(0)) {
                state.SkipWithError("a step failed");
                return;
            }
        }
        frames += kFrames;
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// One camera's libavcodec decoder and scaler to a width.
struct Stream {
    AVCodecContext* context = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> bgr;
    int width = 0;

    explicit Stream(int outputWidth) : width(outputWidth) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(context, codec, nullptr);
    }
    ~Stream() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    bool Decode(const fixtures::Bytes& unit) {
        input.assign(unit.begin(), unit.end());
        input.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = input.data();
        packet->size = static_cast<int>(unit.size());
        avcodec_send_packet(context, packet);
        if (avcodec_receive_frame(context, frame) != 0) {
            return false;
        }
        const int height = frame->height * width / frame->width;
        scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                      static_cast<AVPixelFormat>(frame->format), width, height,
                                      AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        bgr.resize(static_cast<std::size_t>(width) * height * 3);
        std::uint8_t* planes[4] = {bgr.data(), nullptr, nullptr, nullptr};
        int strides[4] = {width * 3, 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        return true;
    }
};

// Both streams' access units decoded and scaled to the data set's sizes (640 and 320 wide) on one
// thread.
void BM_ReferenceDecodeBothCameras(benchmark::State& state) {
    const Card& card = TheCard();
    Stream main(640);
    Stream sub(320);
    std::int64_t frames = 0;
    for (auto _ : state) {
        avcodec_flush_buffers(main.context);
        avcodec_flush_buffers(sub.context);
        for (int a = 0; a < kAreas; ++a) {
            for (int f = 0; f < kAreaFrames; ++f) {
                const bool both = main.Decode(card.mainClips[static_cast<std::size_t>(a)].frames[f]) &&
                                  sub.Decode(card.subClips[static_cast<std::size_t>(a)].frames[f]);
                frames += both ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(main.bgr.data());
        benchmark::DoNotOptimize(sub.bgr.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// The grid of sixteen around frame 60: decoded 160-wide tiles (range 1) or the stored frames (0).
void BM_FillSplit16Grid(benchmark::State& state) {
    Opened opened;
    if (!opened.ok) {
        state.SkipWithError("the recording did not open");
        return;
    }
    const bool decoded = state.range(0) != 0;
    for (auto _ : state) {
        if (decoded) {
            opened.data.DecodeSplit16Frames(60, 8, kType, 0);
        } else {
            opened.data.LoadSplit16FrameData(60, 8, kType);
        }
        benchmark::DoNotOptimize(opened.data.GetSubPictureBits(0));
    }
}

// Wall time: the decoder's index workers run beside the steps.
BENCHMARK(BM_StepFrameAllCameras)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDecodeBothCameras)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillSplit16Grid)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
