// The file output's steps against plain copies doing the same work, in the same run and from the
// page cache. The walk: one recording of a card image (600 frames of 1280 x 720 H.264 of 60 kB
// each, with sound) written into its two files (the AVI file and the sensor index) by the export,
// beside reading the same frames and sound blocks from the image and writing them into one file;
// both in MB/s of the recording's frames and sound. The ZIP step: one recording's work folder (its property file, a
// 1 MiB sensor index, a 96 MiB main-camera movie and a 32 MiB second-camera movie) packed into an
// archive, movies stored and the rest deflated, beside copy_file_range of the four files into one
// file; both end with the bytes flushed to disk, in bytes per second of the folder's files.
#include "cardformat/card_model_table.h"
#include "export/convert_result.h"
#include "export/mov_s_cvt_dlg.h"
#include "export/property_csv.h"
#include "export/zip_ctrl.h"
#include "loading/card_reader.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/movie_cards.h"
#include "tests/fixtures/temp_dir.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 600;
constexpr std::size_t kFrameBytes = 60000;
constexpr BYTE kType = CPlayData::kTypeRawNormal;

// A card image with one recording of numbered 1280 x 720 pictures, 30 a second, with sound.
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
    plan.frames = kFrames;
    plan.sizeCode = 7; // 1280 x 720
    plan.gop = 30;
    card->recording = fixtures::NumberedMovieRecording(plan);
    // Frames of the weight a recorder's have at this size: the numbered pictures padded with zeros
    // (the walk copies them without decoding).
    for (int i = 0; i < kFrames; ++i) {
        card->recording->plan.paddedFrames[i] = kFrameBytes;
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
    for (const fixtures::WrittenFrame& frame : card->place.frames) {
        card->payloadBytes += frame.dataSize + frame.audioSize;
    }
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
                 data.GetFrameCount() == static_cast<DWORD>(kFrames) && data.HasAudio();
        }
    }
};

// A message box of a failed run answers itself; the run's result ends the benchmark.
struct Answers : IPromptPresenter {
    IPromptPresenter* previous = CPromptService::Get().SetPresenter(this);
    ~Answers() override { CPromptService::Get().SetPresenter(previous); }
    int Present(const PromptRequest&) override { return IDOK; }
};

void BM_ExportWalk(benchmark::State& state) {
    Opened opened;
    if (!opened.ok) {
        state.SkipWithError("the recording did not open");
        return;
    }
    Answers answers;
    fixtures::TempDir out;
    const std::string folder = out.file(ExportName(opened.data, kType, 0).ToUtf8());
    std::int64_t bytes = 0;
    for (auto _ : state) {
        fs::create_directories(folder);
        CMovSCvtDLG dialog;
        dialog.listType = kType;
        dialog.playData = &opened.data;
        dialog.saveFolder = CString::FromUtf8(out.path());
        if (dialog.WriteMovieFiles(0) != kConvertDone) {
            state.SkipWithError("the export failed");
            return;
        }
        bytes += static_cast<std::int64_t>(TheCard().payloadBytes);
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["payload_MB"] = static_cast<double>(TheCard().payloadBytes) / 1e6;
}
BENCHMARK(BM_ExportWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PlainCopyOfThePayload(benchmark::State& state) {
    const Card& card = TheCard();
    const int in = ::open(card.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        state.SkipWithError("the card image does not open");
        return;
    }
    // Each frame's data after its frame block, its sound in the sectors after the data.
    std::vector<std::pair<off_t, std::size_t>> pieces;
    for (const fixtures::WrittenFrame& frame : card.place.frames) {
        const off_t data = static_cast<off_t>(frame.head + 1) * kCardSectorSize;
        pieces.emplace_back(data, frame.dataSize);
        const off_t sound =
            data +
            static_cast<off_t>((frame.dataSize + kCardSectorSize - 1) / kCardSectorSize) * kCardSectorSize;
        pieces.emplace_back(sound, frame.audioSize);
    }
    fixtures::TempDir out;
    const std::string path = out.file("payload.bin");
    std::vector<std::uint8_t> buffer(1 << 22);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        for (const auto& [offset, size] : pieces) {
            if (size > buffer.size() ||
                ::pread(in, buffer.data(), size, offset) != static_cast<ssize_t>(size) ||
                std::fwrite(buffer.data(), 1, size, file) != size) {
                state.SkipWithError("a piece was not copied");
                break;
            }
        }
        std::fclose(file);
        bytes += static_cast<std::int64_t>(card.payloadBytes);
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
    ::close(in);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainCopyOfThePayload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

struct WorkFolder {
    fixtures::TempDir dir;
    std::string folder = dir.file("DEV01_20240517090000");
    std::vector<std::string> files;
    std::uint64_t bytes = 0;

    WorkFolder() {
        fs::create_directories(folder);
        std::ofstream(folder + "/DEV01_20240517090000.csv") << "property,value\r\n\"deviceid\",\"DEV01\"\r\n";
        // The sensor index: header sectors, much alike.
        std::ofstream index(folder + "/DEV01_20240517090000.qdx", std::ios::binary);
        for (int i = 0; i < 2048; ++i) {
            std::string sector(512, static_cast<char>(i & 0x0F));
            sector[0] = static_cast<char>(i);
            index << sector;
        }
        index.close();
        fixtures::WriteNoiseFile(folder + "/DEV01_20240517090000_main.avi", 96u << 20, 1);
        fixtures::WriteNoiseFile(folder + "/DEV01_20240517090000_sub.avi", 32u << 20, 2);
        for (const auto& entry : fs::directory_iterator(folder)) {
            files.push_back(entry.path().string());
            bytes += entry.file_size();
        }
    }
};

WorkFolder& Folder() {
    static WorkFolder folder;
    return folder;
}

void BM_ZipStep(benchmark::State& state) {
    WorkFolder& work = Folder();
    const std::string zip = work.folder + ".zip";
    CZipCtrl ctrl;
    for (auto _ : state) {
        fs::remove(zip);
        if (ctrl.ZipFolder(CString::FromUtf8(work.folder), CString::FromUtf8(zip)) != CZipCtrl::kZipDone) {
            state.SkipWithError("the archive was not written");
            break;
        }
        const int fd = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * work.bytes));
}
BENCHMARK(BM_ZipStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCopyOfTheFolder(benchmark::State& state) {
    WorkFolder& work = Folder();
    const std::string target = work.dir.file("copy.bin");
    for (auto _ : state) {
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (const std::string& file : work.files) {
            const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            for (ssize_t n = 1; n > 0;) {
                n = ::copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
            }
            ::close(in);
        }
        ::fsync(out);
        ::close(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * work.bytes));
}
BENCHMARK(BM_PlainCopyOfTheFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
