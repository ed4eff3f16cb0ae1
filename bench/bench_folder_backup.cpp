// The folder-layout and AVI backups against the plain work that gives the same bytes, in the same
// run and from the page cache:
// - the folder-layout backup from a folder of backup images of a 1 GiB card (16 recordings of 256
//   JPEG frames of 256 KiB with their sound), beside copy_file_range of the files that backup
//   writes into the same names, each file flushed once as it is closed and each folder once;
// - the folder-layout backup from the card itself, beside the same copy of the files that backup
//   writes;
// - the AVI backup of a model-22 recording of 300 H.264 frames at 640 x 480 with its date caption,
//   beside libavcodec decoding the same frames and the program's JPEG encoder (the same Motion
//   JPEG settings, full range, one thread each) encoding them with the same captions, each drawn
//   once and put onto the pictures that show it.
// Reported as bytes or frames per second; the goal is at least 0.8 times the plain work. The
// folder backups count the bytes of the files they write, as their baselines do.
#include "backup/backup_captions.h"
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/jpeg_encoder.h"
#include "loading/source_info.h"
#include "platform/core/ctime.h"
#include "platform/core/paths.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/fixtures/folder_cards.h"
#include "tests/fixtures/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

// The files and folders of a finished backup, relative to its job folder, and their bytes.
struct BackupTree {
    std::string job;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
};

BackupTree TreeOf(const std::string& destination) {
    BackupTree tree;
    tree.job = fs::directory_iterator(destination)->path().string();
    for (const auto& entry : fs::recursive_directory_iterator(tree.job)) {
        const std::string relative = fs::relative(entry.path(), tree.job).string();
        if (entry.is_directory()) {
            tree.folders.push_back(relative);
        } else {
            tree.files.push_back(relative);
            tree.bytes += entry.file_size();
        }
    }
    return tree;
}

bool SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return ok;
}

// The plain work of a backup: the same files under the same names in a new job folder, each
// copied by the kernel and flushed once as it is closed, then each folder flushed once.
bool CopyTheSameFiles(const BackupTree& tree, const std::string& destination) {
    const std::string job = JoinPath(destination, "copy");
    if (::mkdir(job.c_str(), 0777) != 0) {
        return false;
    }
    for (const std::string& folder : tree.folders) {
        if (::mkdir(JoinPath(job, folder).c_str(), 0777) != 0) {
            return false;
        }
    }
    for (const std::string& file : tree.files) {
        const int in = ::open(JoinPath(tree.job, file).c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(JoinPath(job, file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        bool ok = in >= 0 && out >= 0;
        while (ok) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
            ok = n >= 0;
            if (n <= 0) {
                break;
            }
        }
        ok = ok && ::fsync(out) == 0;
        for (const int fd : {in, out}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        if (!ok) {
            return false;
        }
    }
    for (const std::string& folder : tree.folders) {
        if (!SyncPath(JoinPath(job, folder), O_RDONLY | O_DIRECTORY)) {
            return false;
        }
    }
    return SyncPath(job, O_RDONLY | O_DIRECTORY) && SyncPath(destination, O_RDONLY | O_DIRECTORY);
}

void CopyTheSameFilesAs(benchmark::State& state, const BackupTree& tree, const std::string& destination) {
    if (tree.files.empty()) {
        state.SkipWithError("the backup to copy failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(destination);
        fs::create_directories(destination);
        state.ResumeTiming();
        if (!CopyTheSameFiles(tree, destination)) {
            state.SkipWithError("the copy failed");
            return;
        }
    }
    fs::remove_all(destination);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree.bytes));
}

// A card of 16 continuous recordings of JPEG frames of 256 KiB (noise without an end marker but
// the last) with their sound, its backup images, and both loaded.
struct FolderSource {
    fixtures::TempDir dir;
    std::unique_ptr<fixtures::CardImage> card;
    CCardReader cardReader;
    CPlayData cardData;
    CCardReader imagesReader;
    CPlayData imagesData;
    // What each folder-layout backup writes, kept for its baseline.
    BackupTree fromImages;
    BackupTree fromCard;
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
            card->AddRecordedArea(plan);
        }
        card->Write();
        if (Load(cardData, cardReader, card->path()) != 1) {
            return;
        }
        const std::string images = dir.file("images");
        if (WriteImageBackup(AllOf(images, cardData, cardReader)) != kResultDone) {
            return;
        }
        const fs::path job = *fs::directory_iterator(images);
        if (Load(imagesData, imagesReader, job.string()) != 1) {
            return;
        }
        if (WriteImageFolderBackup(AllOf(dir.file("from-images"), imagesData, imagesReader)) != kResultDone ||
            WriteCardFolderBackup(AllOf(dir.file("from-card"), cardData, cardReader)) != kResultDone) {
            return;
        }
        fromImages = TreeOf(dir.file("from-images"));
        fromCard = TreeOf(dir.file("from-card"));
        ready = true;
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
                                         &state)) != kResultDone) {
            state.SkipWithError("the backup failed");
            return;
        }
    }
    fs::remove_all(source.dir.file("folders"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.fromImages.bytes));
}

void BM_CopyTheSameFilesFromImages(benchmark::State& state) {
    FolderSource& source = Folder();
    CopyTheSameFilesAs(state, source.fromImages, source.dir.file("plain"));
}

void BM_FolderBackupFromTheCard(benchmark::State& state) {
    FolderSource& source = Folder();
    if (!source.ready) {
        state.SkipWithError("the card could not be made");
        return;
    }
    for (auto _ : state) {
        if (WriteCardFolderBackup(AllOf(source.dir.file("folders"), source.cardData, source.cardReader,
                                        &state)) != kResultDone) {
            state.SkipWithError("the backup failed");
            return;
        }
    }
    fs::remove_all(source.dir.file("folders"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.fromCard.bytes));
}

void BM_CopyTheSameFilesFromTheCard(benchmark::State& state) {
    FolderSource& source = Folder();
    CopyTheSameFilesAs(state, source.fromCard, source.dir.file("plain"));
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
        if (WriteAviBackup(input) != kResultDone) {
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
    const BYTE type = kFamilyRaw | CPlayData::kKindNormal;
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
                painter.Draw(MovieYuvPlanes{full->width, full->height, full->data[0], full->linesize[0],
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
BENCHMARK(BM_CopyTheSameFilesFromImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FolderBackupFromTheCard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyTheSameFilesFromTheCard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AviBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DecodeAndEncodeTheSameFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
