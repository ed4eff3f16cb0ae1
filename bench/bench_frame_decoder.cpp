// The frame decoder on a card image of H.264 recordings at 1280x720 and 640x480 (four areas of 30
// frames, a key frame every 30): playing (StepFrame, which decodes and converts to 640 wide BGR)
// against libavcodec decoding and sws_scale of the same access units on one thread; seek latency
// (median and 95th percentile) on a recording already indexed and on one just opened; and the
// frames per second that the background workers index.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "platform/core/ctime.h"
#include "playback/frame_decoder.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// Frames are numbered through the whole recording, 0 to 119 (4 * 30), so area a starts at a * 30:
// area 2 starts at frame 60.
constexpr int kAreas = 4;
constexpr int kAreaFrames = 30;
constexpr int kFrames = kAreas * kAreaFrames;

// A card with one recording at the size of a video-size code, loaded as the list job loads it.
struct Card {
    // Members are destroyed in reverse order, so the folder holding the card image goes last,
    // after the reader and the content that were set up on it.
    fixtures::TempDir dir;
    // Kept after the image is written because the reference benchmark decodes these same access
    // units straight from memory.
    std::vector<fixtures::H264Clip> clips;
    std::unique_ptr<CCardReader> reader;
    std::unique_ptr<CRawCardData> content;
};

// Builds the card on the first call for a size code and returns the same one afterwards, so
// repeated benchmark runs share it. Callers ask for it before their timing loop, which keeps the
// building out of the results.
Card& CardOf(std::uint8_t sizeCode) {
    // The program pins the system's time zone when it starts (main): the frames' times are read
    // as the program reads them.
    static const bool pinned = (PinLocalTimeZoneFile("/etc/localtime"), true);
    (void)pinned;
    static std::map<std::uint8_t, std::unique_ptr<Card>> cards;
    // The first lookup inserts a null pointer, which marks a card not yet built. Map nodes do not
    // move, so this reference stays good until the assignment below fills the entry.
    std::unique_ptr<Card>& card = cards[sizeCode];
    if (card) {
        return *card;
    }
    card = std::make_unique<Card>();
    int width = 0;
    int height = 0;
    VideoSizeFromCode(sizeCode, width, height);
    fixtures::CardImage::Options options;
    options.sectors = 1u << 20;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 600000;
    options.eventSectors = 1000;
    options.logSectors = 256;
    fixtures::CardImage image(card->dir.file("card.img"), options);
    for (int a = 0; a < kAreas; ++a) {
        card->clips.push_back(
            fixtures::NumberedH264Clip(width, height, kAreaFrames, kAreaFrames, a * kAreaFrames));
    }
    // A second loop, because each plan points into clips: adding a clip after taking such a
    // pointer could reallocate the vector and leave the pointer dangling.
    for (int a = 0; a < kAreas; ++a) {
        fixtures::RecordedAreaPlan plan;
        plan.frames = kAreaFrames;
        plan.sizeCode = sizeCode;
        plan.clip = &card->clips[static_cast<std::size_t>(a)];
        plan.areaWord = 0x42454E43;
        // The two flags chain the areas into one recording: area 0 only continues into the next,
        // areas 1 and 2 do both, and area 3 only continues the previous one.
        plan.continuesPrevious = a > 0;
        plan.continuedNext = a + 1 < kAreas;
        image.AddRecordedArea(plan);
    }
    image.Write();
    // The content is handed a bare pointer to this reader, so the reader must exist first and
    // outlive it.
    card->reader = std::make_unique<CCardReader>();
    card->content = std::make_unique<CRawCardData>();
    card->content->SetSourceInfo(CString::FromUtf8(image.path()), 1, CRawCardData::kCardSource,
                                 card->reader.get());
    LoadContent(*card->content, 0);
    return *card;
}

// Gives a decoder that has indexed nothing yet, on the card's first normal recording. It borrows
// the card's reader, which is fine as the cards are static and outlive every decoder.
std::unique_ptr<CFrameDecoder> OpenDecoder(Card& card) {
    auto decoder = std::make_unique<CFrameDecoder>();
    decoder->AttachRecording(card.content->GetNormalList().GetAt(0), card.reader.get());
    decoder->OpenRecording(0);
    return decoder;
}

// Makes 20 rounds over the areas, with four areas 80 requests, each from the start frame of its
// area. Every request is waited for before the next, so no indexing is still running on return.
void IndexAll(CFrameDecoder& decoder) {
    for (int round = 0; round < 20; ++round) {
        for (int a = 0; a < decoder.GetAreaCount(); ++a) {
            long long i = decoder.GetArea(a).GetStartFrame();
            decoder.ScheduleIndexing(i, static_cast<WORD>(a));
            decoder.WaitForWorkers();
        }
    }
}

// Each iteration steps a new decoder from frame 0, so no index or decoded picture carries over;
// opening and closing it are left out of the timing.
void BM_StepFramesTo640(benchmark::State& state) {
    Card& card = CardOf(static_cast<std::uint8_t>(state.range(0)));
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto decoder = OpenDecoder(card);
        state.ResumeTiming();
        for (long long k = 0; k < kFrames; ++k) {
            // A copy is passed so that the loop counts 0 to 119 whatever the call does with its
            // argument.
            long long i = k;
            if (decoder->StepFrame(i, CFrameDecoder::kFlagOneCamera) != 1) {
                state.SkipWithError("a step failed");
                return;
            }
        }
        frames += kFrames;
        state.PauseTiming();
        decoder.reset();
        state.ResumeTiming();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// The same access units decoded by libavcodec and scaled to 640 wide BGR by sws_scale.
void BM_ReferenceDecodeTo640(benchmark::State& state) {
    Card& card = CardOf(static_cast<std::uint8_t>(state.range(0)));
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Both settings must precede avcodec_open2. With one thread and low delay a picture comes out
    // right after its packet goes in; held-back pictures would be missed, as the loop never drains
    // the decoder.
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> bgr;
    std::int64_t frames = 0;
    for (auto _ : state) {
        // The context is reused between iterations, so state left from the last clip is dropped
        // before the first one is decoded again.
        avcodec_flush_buffers(context);
        for (const fixtures::H264Clip& clip : card.clips) {
            for (const fixtures::Bytes& unit : clip.frames) {
                input.assign(unit.begin(), unit.end());
                // libavcodec may read past the end of the data, so zeroed padding follows it;
                // packet->size leaves the padding out.
                input.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
                packet->data = input.data();
                packet->size = static_cast<int>(unit.size());
                avcodec_send_packet(context, packet);
                if (avcodec_receive_frame(context, frame) == 0) {
                    // Keeps the aspect ratio: 1280x720 gives 720 * 640 / 1280 = 360 lines, and
                    // 640x480 stays at 480.
                    const int height = frame->height * 640 / frame->width;
                    // Returns the same scaler while sizes and format are unchanged, so its setup
                    // is paid once.
                    scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                                  static_cast<AVPixelFormat>(frame->format), 640, height,
                                                  AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
                    bgr.resize(static_cast<std::size_t>(640) * height * 3);
                    std::uint8_t* planes[4] = {bgr.data(), nullptr, nullptr, nullptr};
                    int strides[4] = {640 * 3, 0, 0, 0};
                    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                    ++frames;
                }
            }
        }
        benchmark::DoNotOptimize(bgr.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

// Seeks to random frames; range(1) 1 on a recording indexed before, 0 on one just opened.
void BM_SeekLatency(benchmark::State& state) {
    Card& card = CardOf(static_cast<std::uint8_t>(state.range(0)));
    const bool indexed = state.range(1) != 0;
    // The fixed seed makes each run draw the same sequence of frames.
    std::mt19937 random(11);
    std::vector<double> latencies;
    // The indexed case keeps this decoder throughout; the other replaces it before every seek, so
    // that no seek profits from an earlier one.
    auto decoder = OpenDecoder(card);
    if (indexed) {
        IndexAll(*decoder);
    }
    for (auto _ : state) {
        if (!indexed) {
            state.PauseTiming();
            decoder = OpenDecoder(card);
            state.ResumeTiming();
        }
        long long i = std::uniform_int_distribution<long long>(0, kFrames - 1)(random);
        // Each seek is timed on its own because the percentiles need single values, which the
        // benchmark's average does not give.
        const auto begin = std::chrono::steady_clock::now();
        decoder->SeekFrame(i, 0x01);
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        if (!indexed) {
            state.PauseTiming();
            decoder.reset();
            state.ResumeTiming();
        }
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        // Taken from the sorted values: of 200 seeks the median is index 100 and the 95th
        // percentile index 190.
        state.counters["p95_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    }
}

void BM_BackgroundIndexing(benchmark::State& state) {
    Card& card = CardOf(static_cast<std::uint8_t>(state.range(0)));
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto decoder = OpenDecoder(card);
        state.ResumeTiming();
        IndexAll(*decoder);
        // The 120 frames count once per iteration, however many rounds IndexAll makes.
        frames += kFrames;
        state.PauseTiming();
        decoder.reset();
        state.ResumeTiming();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// Video-size codes 7 (1280x720) and 4 (640x480).
BENCHMARK(BM_StepFramesTo640)->Arg(7)->Arg(4)->Unit(benchmark::kMillisecond);
// Without UseRealTime the rate is taken over the benchmark thread's CPU time, the same basis as
// for BM_StepFramesTo640.
BENCHMARK(BM_ReferenceDecodeTo640)->Arg(7)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekLatency)
    ->Args({7, 1})
    ->Args({7, 0})
    ->Args({4, 1})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond);
// The workers index on their own threads: the rate is taken over wall time.
BENCHMARK(BM_BackgroundIndexing)->Arg(7)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
