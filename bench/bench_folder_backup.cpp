// The folder-layout and AVI backups against the plain work that gives the same bytes, in the same
// run and from the page cache:
// - the folder-layout backup from a folder of backup images of a 1 GiB card (16 recordings of 256
//   JPEG frames of 256 KiB with their sound), beside copy_file_range of the image files into one
//   file put on the disk;
// - the folder-layout backup from the card itself, beside copy_file_range of the card's recorded
//   areas; it reports the share of its time that its temporary images take, from the start of
//   each image up to the start of the image's last write (the least) and up to its first set
//   file's write, after the image was read back and its frames found (the most);
// - the AVI backup of a model-22 recording of 300 H.264 frames at 640 x 480 with its date caption,
//   beside libavcodec decoding the same frames and the program's JPEG encoder (the same Motion
//   JPEG settings, full range, one thread each) encoding them with the same captions, each drawn
//   once and put onto the pictures that show it.
// Reported as bytes or frames per second; the goal is at least 0.8 times the plain work.
#include "backup/backup_captions.h"
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/jpeg_encoder.h"
#include "loading/source_info.h"
#include "platform/core/ctime.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/fixtures/folder_cards.h"
#include "tests/fixtures/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kAreas = 16;
constexpr int kFramesPerArea = 256;
constexpr std::size_t kFrameBytes = 256u << 10;
constexpr int kMovieFrames = 300;

// The program pins the system's time zone when it starts (main); the backups are measured as
// the program runs them.
void PinZoneAsTheProgramDoes() {
    static const bool pinned = (PinLocalTimeZoneFile("/etc/localtime"), true);
    (void)pinned;
}

BYTE Load(CPlayData& data, CCardReader& reader, const std::string& place) {
    CSourceInfo info;
    if (info.ClassifySource(CString::FromUtf8(place)) != 1) {
        return 0;
    }
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, info, reader);
    return static_cast<BYTE>(data.RunJob(setup.jobType, setup.family));
}

// The destination is emptied outside the timing: removing the last run's gigabyte is no work of
// the backup.
BackupJobInput AllOf(const std::string& destination, CPlayData& data, CCardReader& reader,
                     benchmark::State* state = nullptr) {
    if (state != nullptr) {
        state->PauseTiming();
    }
    fs::remove_all(destination);
    fs::create_directories(destination);
    if (state != nullptr) {
        state->ResumeTiming();
    }
    BackupJobInput input;
    input.destination = CString::FromUtf8(destination);
    input.family = 0x10;
    input.model = data.GetModel();
    input.data = &data;
    input.reader = &reader;
    input.allMode = true;
    input.listFlags = kListHasNormal | kListHasEvent | kListHasLog;
    return input;
}

// Copies byte ranges of files into one new file and puts it on the disk.
bool CopyRanges(const std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>& ranges,
                const std::string& target) {
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = out >= 0;
    for (const auto& [path, offset, count] : ranges) {
        const int in = ::open(path.c_str(), O_RDONLY);
        loff_t from = static_cast<loff_t>(offset);
        std::uint64_t left = count;
        while (ok && in >= 0 && left > 0) {
            const ssize_t n = ::copy_file_range(in, &from, out, nullptr, left, 0);
            ok = n > 0;
            left -= ok ? static_cast<std::uint64_t>(n) : 0;
        }
        ok = ok && in >= 0;
        if (in >= 0) {
            ::close(in);
        }
    }
    ok = ok && ::fsync(out) == 0;
    if (out >= 0) {
        ::close(out);
    }
    return ok;
}

// A card of 16 continuous recordings of JPEG frames of 256 KiB (noise without an end marker but
// the last) with their sound, its backup images, and both loaded.
struct FolderSource {
    fixtures::TempDir dir;
    std::unique_ptr<fixtures::CardImage> card;
    std::vector<fixtures::RecordedAreaPlace> places;
    CCardReader cardReader;
    CPlayData cardData;
    std::vector<std::string> imageFiles;
    std::uint64_t imageBytes = 0;
    CCardReader imagesReader;
    CPlayData imagesData;
    bool ready = false;

    FolderSource() {
        PinZoneAsTheProgramDoes();
        fixtures::CardImage::Options options;
        options.storedModelId = FindCardModelByNumber(17)->storedId;
        options.subBlocks = 0;
        options.normalSectors = 2400000;
        options.eventSectors = 2000;
        options.logSectors = 64;
        card = std::make_unique<fixtures::CardImage>(dir.file("card.img"), options);
        std::vector<fixtures::Bytes> pictures;
        std::mt19937 random(7);
        for (int k = 0; k < 8; ++k) {
            fixtures::Bytes jpeg{0xFF, 0xD8};
            while (jpeg.size() < kFrameBytes - 16) {
                jpeg.push_back(static_cast<std::uint8_t>(random() % 0xFF));
            }
            jpeg.push_back(0xFF);
            jpeg.push_back(0xD9);
            pictures.push_back(fixtures::RecorderJpeg(jpeg));
        }
        for (int a = 0; a < kAreas; ++a) {
            fixtures::RecordedAreaPlan plan;
            plan.frames = kFramesPerArea;
            plan.startSecond = 60 * a;
            plan.jpegFrame = [&pictures](int frame, int) {
                return pictures[static_cast<std::size_t>(frame % 8)];
            };
            places.push_back(card->AddRecordedArea(plan));
        }
        card->Write();
        if (Load(cardData, cardReader, card->path()) != 1) {
            return;
        }
        const std::string images = dir.file("images");
        if (WriteImageBackup(AllOf(images, cardData, cardReader)) != kBackupDone) {
            return;
        }
        const fs::path job = *fs::directory_iterator(images);
        for (const auto& entry : fs::directory_iterator(job)) {
            imageFiles.push_back(entry.path().string());
            imageBytes += entry.file_size();
        }
        ready = Load(imagesData, imagesReader, job.string()) == 1;
    }
};

FolderSource& Folder() {
    static FolderSource source;
    return source;
}

void BM_FolderBackupFromImages(benchmark::State& state) {
    FolderSource& source = Folder();
    if (!source.ready) {
        state.SkipWithError("the card could not be made");
        return;
    }
    for (auto _ : state) {
        if (WriteImageFolderBackup(AllOf(source.dir.file("folders"), source.imagesData, source.imagesReader,
                                         &state)) != kBackupDone) {
            state.SkipWithError("the backup failed");
            return;
        }
    }
    fs::remove_all(source.dir.file("folders"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.imageBytes));
}

void BM_CopyFileRangeOfTheImages(benchmark::State& state) {
    FolderSource& source = Folder();
    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> ranges;
    for (const std::string& file : source.imageFiles) {
        ranges.emplace_back(file, 0, fs::file_size(file));
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(source.dir.file("plain.bin"));
        state.ResumeTiming();
        if (!CopyRanges(ranges, source.dir.file("plain.bin"))) {
            state.SkipWithError("the copy failed");
            return;
        }
    }
    fs::remove(source.dir.file("plain.bin"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.imageBytes));
}

std::uint64_t CardAreaBytes(const FolderSource& source) {
    std::uint64_t bytes = 0;
    for (const fixtures::RecordedAreaPlace& place : source.places) {
        bytes += (std::uint64_t{place.lastSector} - place.firstSector + 1) * 512;
    }
    return bytes;
}

void BM_FolderBackupFromTheCard(benchmark::State& state) {
    FolderSource& source = Folder();
    if (!source.ready) {
        state.SkipWithError("the card could not be made");
        return;
    }
    double imageLeast = 0;
    double imageMost = 0;
    double total = 0;
    for (auto _ : state) {
        BackupJobInput input = AllOf(source.dir.file("folders"), source.cardData, source.cardReader, &state);
        // Per temporary image: its start, the start of its last write and its first set file's.
        Clock::time_point start;
        Clock::time_point lastImageWrite;
        bool inImage = false;
        input.hooks.beforeEntry = [&](WORD, DWORD entry) {
            if (entry == 0) {
                start = Clock::now();
                inImage = true;
            }
        };
        input.hooks.writeFault = [&](const std::string& path, std::uint64_t) {
            const bool image = path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0;
            if (image && inImage) {
                lastImageWrite = Clock::now();
            } else if (!image && inImage) {
                inImage = false;
                imageLeast += std::chrono::duration<double>(lastImageWrite - start).count();
                imageMost += std::chrono::duration<double>(Clock::now() - start).count();
            }
            return 0;
        };
        const Clock::time_point began = Clock::now();
        if (WriteCardFolderBackup(input) != kBackupDone) {
            state.SkipWithError("the backup failed");
            return;
        }
        total += std::chrono::duration<double>(Clock::now() - began).count();
    }
    fs::remove_all(source.dir.file("folders"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CardAreaBytes(source)));
    state.counters["temporary_image_share_least"] = imageLeast / total;
    state.counters["temporary_image_share_most"] = imageMost / total;
}

void BM_CopyFileRangeOfTheCardsAreas(benchmark::State& state) {
    FolderSource& source = Folder();
    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> ranges;
    for (const fixtures::RecordedAreaPlace& place : source.places) {
        ranges.emplace_back(source.card->path(), std::uint64_t{place.firstSector} * 512,
                            (std::uint64_t{place.lastSector} - place.firstSector + 1) * 512);
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(source.dir.file("plain.bin"));
        state.ResumeTiming();
        if (!CopyRanges(ranges, source.dir.file("plain.bin"))) {
            state.SkipWithError("the copy failed");
            return;
        }
    }
    fs::remove(source.dir.file("plain.bin"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CardAreaBytes(source)));
}

// A model-22 card with one continuous recording of 300 H.264 frames at 640 x 480 with sound.
struct MovieSource {
    fixtures::TempDir dir;
    std::unique_ptr<fixtures::CardImage> card;
    const fixtures::H264Clip* clip = nullptr;
    CCardReader reader;
    CPlayData data;
    bool ready = false;

    MovieSource() {
        PinZoneAsTheProgramDoes();
        // Captions are drawn with the application's fonts.
        static int argc = 1;
        static char name[] = "bench_folder_backup";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QGuiApplication application(argc, argv);
        fixtures::CardImage::Options options;
        options.sectors = 1u << 18;
        options.storedModelId = FindCardModelByNumber(22)->storedId;
        options.subBlocks = 0;
        options.normalSectors = 100000;
        options.eventSectors = 2000;
        options.logSectors = 64;
        card = std::make_unique<fixtures::CardImage>(dir.file("card.img"), options);
        clip = &fixtures::EncodedH264Clip(4, kMovieFrames);
        fixtures::RecordedAreaPlan plan;
        plan.frames = kMovieFrames;
        plan.sizeCode = 4;
        plan.clip = clip;
        card->AddRecordedArea(plan);
        card->Write();
        ready = Load(data, reader, card->path()) == 1 && data.GetModel() == 22;
    }
};

MovieSource& Movie() {
    static MovieSource source;
    return source;
}

void BM_AviBackup(benchmark::State& state) {
    MovieSource& source = Movie();
    if (!source.ready) {
        state.SkipWithError("the card could not be made");
        return;
    }
    for (auto _ : state) {
        BackupJobInput input = AllOf(source.dir.file("movies"), source.data, source.reader, &state);
        input.listFlags = kListHasNormal;
        input.captionDate = true;
        input.captionEvent = true;
        if (WriteAviBackup(input) != kBackupDone) {
            state.SkipWithError("the backup failed");
            return;
        }
    }
    fs::remove_all(source.dir.file("movies"));
    state.counters["frames_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kMovieFrames), benchmark::Counter::kIsRate);
}

void BM_DecodeAndEncodeTheSameFrames(benchmark::State& state) {
    MovieSource& source = Movie();
    if (!source.ready) {
        state.SkipWithError("the card could not be made");
        return;
    }
    // The captions the backup draws on each frame: its date and time (the recording has no event).
    std::vector<BackupCaptionTexts> captions;
    const BYTE type = CPlayData::kFamilyRaw | CPlayData::kKindNormal;
    source.data.SelectRecording(type, 0);
    if (source.data.OpenRecordingRaw() != 1) {
        state.SkipWithError("the recording did not open");
        return;
    }
    for (DWORD j = 0; j < static_cast<DWORD>(kMovieFrames); ++j) {
        BackupCaptionTexts texts;
        if (source.data.UpdateFrameTexts(j, type)) {
            texts.date =
                QString::fromUtf8(source.data.GetFrameTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8().c_str());
        }
        captions.push_back(texts);
    }
    source.data.CloseRecording();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    CJpegEncoder encoder;
    CBackupCaptionPainter painter;
    std::vector<std::uint8_t> jpeg;
    std::vector<std::uint8_t> padded;
    std::size_t bytes = 0;
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(context, codec, nullptr);
        for (std::size_t f = 0; f < source.clip->frames.size(); ++f) {
            const fixtures::Bytes& unit = source.clip->frames[f];
            padded.assign(unit.begin(), unit.end());
            padded.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            packet->data = padded.data();
            packet->size = static_cast<int>(unit.size());
            if (avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, frame) == 0) {
                AVFrame* full = encoder.FullRangeCopy(frame);
                if (full == nullptr) {
                    state.SkipWithError("a picture was not converted");
                    break;
                }
                painter.Draw(CaptionYuvPlanes{full->width, full->height, full->data[0], full->linesize[0],
                                              full->data[1], full->linesize[1], full->data[2],
                                              full->linesize[2]},
                             captions[f % captions.size()]);
                encoder.Encode(full, jpeg);
                bytes += jpeg.size();
            }
        }
        avcodec_free_context(&context);
    }
    benchmark::DoNotOptimize(bytes);
    av_frame_free(&frame);
    av_packet_free(&packet);
    state.counters["frames_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kMovieFrames), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_FolderBackupFromImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyFileRangeOfTheImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FolderBackupFromTheCard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyFileRangeOfTheCardsAreas)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AviBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DecodeAndEncodeTheSameFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
