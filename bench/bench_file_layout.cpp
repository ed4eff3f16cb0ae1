// File-layout recorders: MPEG-4 frames turned into full-range JPEG pictures by the transcoder and
// through the recording reader, beside libavcodec alone and the ffmpeg program doing the same
// conversion on the same stream (one thread, its transcoding time without start-up), and the scan
// of a card folder with 10,000 recordings. Everything beside another process or I/O is wall time.
#include "loading/file_card_data.h"
#include "loading/file_rec_reader.h"
#include "loading/mpeg4_jpeg_transcoder.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kFrames = 300;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// One MPEG-4 recording at 640 x 480 (resolution code 4), 15 frames a second, a key frame a second.
struct Mpeg4Recording {
    fixtures::TempDir dir;
    fixtures::BuiltRecording built;
    CFileRecItem entry;
    std::string stream; // the frames as one elementary stream for the ffmpeg program

    Mpeg4Recording() {
        setenv("TZ", "Asia/Tokyo", 1);
        fixtures::FileCardFolder folder(dir.path());
        folder.MakeFolders();
        fixtures::RecordingPlan plan;
        plan.codec = fixtures::VideoCodec::Mpeg4;
        plan.start = CTime(2015, 1, 2, 12, 0, 0);
        plan.frames = kFrames;
        plan.width = kWidth;
        plan.height = kHeight;
        plan.resolutionCode = 4;
        plan.audio = false;
        built = folder.AddRecording(plan);
        entry.StartNormal(CString::FromUtf8(built.basePath + ".vdx"),
                          CString::FromUtf8(built.basePath + ".vdd"), 0);
        stream = dir.file("stream.m4v");
        std::ofstream out(stream, std::ios::binary);
        for (const fixtures::Bytes& frame : built.frames) {
            out.write(reinterpret_cast<const char*>(frame.data()),
                      static_cast<std::streamsize>(frame.size()));
        }
    }
};

Mpeg4Recording& Recording() {
    static Mpeg4Recording recording;
    return recording;
}

void BM_Mpeg4ToJpegThroughReader(benchmark::State& state) {
    CFileRecReader reader;
    reader.SetRecording(Recording().entry);
    if (reader.LoadIndexes(0) != 1) {
        state.SkipWithError("the recording does not load");
        return;
    }
    int frame = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (!reader.ReadNextFrame(frame)) {
            state.SkipWithError("a frame did not decode");
            return;
        }
        bytes += reader.GetFrameSize();
        frame = (frame + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["jpeg_bytes"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Mpeg4ToJpegThroughReader)->Unit(benchmark::kMillisecond)->UseRealTime();

// The transcoder alone on the frames in memory: every frame of the recording decoded, stretched to
// full range and encoded as one JPEG per iteration; items are frames.
void BM_Mpeg4ToJpegTranscoder(benchmark::State& state) {
    CMpeg4JpegTranscoder transcoder;
    std::vector<std::uint8_t> jpeg;
    std::size_t pictures = 0;
    for (auto _ : state) {
        transcoder.Close();
        if (!transcoder.OpenDecoder(kWidth, kHeight)) {
            state.SkipWithError("no MPEG-4 decoder");
            return;
        }
        std::int64_t number = 0;
        for (int f = 0; f < kFrames; ++f) {
            transcoder.SendFrame(Recording().built.frames[static_cast<std::size_t>(f)], f);
            while (transcoder.ReceivePicture(number) && transcoder.EncodeJpeg(jpeg)) {
                ++pictures;
            }
        }
        transcoder.SendEnd();
        while (transcoder.ReceivePicture(number) && transcoder.EncodeJpeg(jpeg)) {
            ++pictures;
        }
    }
    if (pictures != static_cast<std::size_t>(kFrames) * state.iterations()) {
        state.SkipWithError("a frame gave no picture");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Mpeg4ToJpegTranscoder)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same decoding and encoding with libavcodec alone, without the range stretch: one decoder,
// one encoder, same settings.
void BM_Mpeg4ToJpegLibavcodec(benchmark::State& state) {
    const AVCodec* decoderCodec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    const AVCodec* encoderCodec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* decoder = avcodec_alloc_context3(decoderCodec);
    decoder->thread_count = 1;
    avcodec_open2(decoder, decoderCodec, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(encoderCodec);
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder->time_base = AVRational{1, 10};
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = encoder->qmin * FF_QP2LAMBDA;
    avcodec_open2(encoder, encoderCodec, nullptr);
    AVFrame* picture = av_frame_alloc();
    AVPacket* in = av_packet_alloc();
    AVPacket* out = av_packet_alloc();
    std::vector<std::uint8_t> padded;
    int frame = 0;
    for (auto _ : state) {
        if (frame == 0) {
            avcodec_flush_buffers(decoder);
        }
        const fixtures::Bytes& data = Recording().built.frames[static_cast<std::size_t>(frame)];
        padded.assign(data.begin(), data.end());
        padded.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        in->data = padded.data();
        in->size = static_cast<int>(data.size());
        avcodec_send_packet(decoder, in);
        if (avcodec_receive_frame(decoder, picture) == 0) {
            picture->quality = encoder->global_quality;
            avcodec_send_frame(encoder, picture);
            if (avcodec_receive_packet(encoder, out) == 0) {
                benchmark::DoNotOptimize(out->size);
                av_packet_unref(out);
            }
        }
        frame = (frame + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
    av_packet_free(&in);
    av_packet_free(&out);
    av_frame_free(&picture);
    avcodec_free_context(&decoder);
    avcodec_free_context(&encoder);
}
BENCHMARK(BM_Mpeg4ToJpegLibavcodec)->Unit(benchmark::kMillisecond);

// The ffmpeg program doing the same conversion on the whole stream: MPEG-4 decoded, stretched to
// full range (yuvj420p) and encoded as Motion JPEG at the same quality, every part on one thread.
// The time is ffmpeg's own wall time of its transcoding ("-benchmark" rtime), without its start-up
// and the opening of its files; items are frames.
void BM_Mpeg4ToJpegFfmpegProgram(benchmark::State& state) {
    const std::string command = "ffmpeg -nostdin -benchmark -filter_threads 1 -threads 1 -f m4v -i '" +
                                Recording().stream +
                                "' -threads 1 -pix_fmt yuvj420p -c:v mjpeg -q:v 2 -f null - 2>&1";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("ffmpeg cannot be started");
            return;
        }
        double seconds = -1.0;
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            if (const char* rtime = std::strstr(line, "rtime=")) {
                seconds = std::strtod(rtime + 6, nullptr);
            }
        }
        if (pclose(pipe) != 0 || seconds <= 0.0) {
            state.SkipWithError("ffmpeg failed or is missing");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Mpeg4ToJpegFfmpegProgram)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A card folder with 10,000 recordings (one small file pair each) and one log.
struct LargeFolder {
    fixtures::TempDir dir;

    LargeFolder() {
        setenv("TZ", "Asia/Tokyo", 1);
        fixtures::FileCardFolder folder(dir.path());
        folder.MakeFolders();
        fixtures::RecordingPlan plan;
        plan.frames = 2;
        plan.width = 32;
        plan.height = 16;
        plan.audio = false;
        const fixtures::Bytes data =
            fixtures::FileCardFolder::EncodeJpeg(fixtures::FileCardFolder::FrameLuma(0, 32, 16), 32, 16);
        plan.storedData = {fixtures::Bytes(data.begin() + 2, data.end()),
                           fixtures::Bytes(data.begin() + 2, data.end())};
        const CTime start(2015, 1, 2, 0, 0, 0);
        for (int i = 0; i < 10000; ++i) {
            plan.sequence = static_cast<std::uint32_t>(i + 1);
            plan.start = start + CTimeSpan(5 * i);
            folder.AddRecording(plan);
        }
        fixtures::LogPlan log;
        log.start = start;
        log.samples = 3600;
        folder.AddLog(log);
    }
};

void BM_ScanFolderWith10000Recordings(benchmark::State& state) {
    static LargeFolder folder;
    for (auto _ : state) {
        CFileCardData card;
        card.SetSourceInfo(CString::FromUtf8(folder.dir.path()), 0, 0);
        card.DetectCard();
        if (card.ScanSource(0) != 1 || card.GetNormalCount() != 10000) {
            state.SkipWithError("the scan did not list every recording");
            return;
        }
        benchmark::DoNotOptimize(card.GetLogList()[0].recordings.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ScanFolderWith10000Recordings)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
