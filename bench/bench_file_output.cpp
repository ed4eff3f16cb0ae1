// The file output's steps against plain copies doing the same work, in the same run and from the
// page cache. The walk: one recording of a card image (600 frames of 1280 x 720 H.264 of 60 kB
// each, with sound) written into its two files (the AVI file and the sensor index) by the export,
// beside reading the same frames and sound blocks from the image and writing them into one file;
// both in MB/s of the recording's frames and sound. The ZIP step: one recording's work folder (its property
// file, a 1 MiB sensor index, a 96 MiB main-camera movie and a 32 MiB second-camera movie) packed into an
// archive, movies stored and the rest deflated, beside copy_file_range of the four files into one
// file; both end with the bytes flushed to disk, in bytes per second of the folder's files. The
// stills: a run of plain stills of every frame of a recording of 640 x 480 JPEG pictures (as the
// single-picture screen writes them, each the frame's stored JPEG), beside writing the same bytes
// into files of the same names the same way (open, write, close, no flush to disk); both in stills
// per second, one thread.
#include "cardformat/card_model_table.h"
#include "export/convert_result.h"
#include "export/mov_s_cvt_dlg.h"
#include "export/pic_cvt_dlg.h"
#include "export/property_csv.h"
#include "export/zip_ctrl.h"
#include "loading/card_reader.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/movie_cards.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/temp_dir.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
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

// The first continuous recording of a card image, opened as the main window opens it.
struct Opened {
    CCardReader reader;
    CPlayData data;
    bool ok = false;
    explicit Opened(const std::string& path = TheCard().path, int frames = kFrames) {
        data.SetRawSourceInfo(CString::FromUtf8(path), 1, CRawCardData::kCardSource, &reader);
        ok = data.RunJob(CPlayData::kJobListRead, kFamilyRaw) == 1;
        if (ok) {
            data.SelectRecording(kType, 0);
            ok = data.RunJob(CPlayData::kJobDataRead, kFamilyRaw) == 1 &&
                 data.GetFrameCount() == static_cast<DWORD>(frames) && data.HasAudio();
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
        dialog.m_nListType = kType;
        dialog.m_pPlayData = &opened.data;
        dialog.m_strSaveFolder = CString::FromUtf8(out.path());
        if (dialog.WriteMovieFiles(0) != kResultDone) {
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

constexpr int kStillFrames = 300;

// A card image with one recording of numbered 640 x 480 JPEG pictures, 30 a second, with sound;
// the stills the conversion wrote from it once, and the same stills written plainly, both checked
// against the stored pictures.
struct StillCard {
    fixtures::TempDir dir;
    std::string path = dir.file("card.img");
    std::vector<fixtures::Bytes> pictures;
    // Each still's file name and bytes, in the order the conversion wrote them.
    std::vector<std::pair<std::string, const fixtures::Bytes*>> stills;
    std::size_t stillBytes = 0;
    std::string error;
};

// Writes each still plainly into folder as the conversion writes a file: created or truncated,
// written whole, closed, not flushed to disk. False at the first failure.
bool WritePlainStills(const StillCard& card, const std::string& folder) {
    for (const auto& [name, bytes] : card.stills) {
        const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            return false;
        }
        const bool written = ::write(fd, bytes->data(), bytes->size()) == static_cast<ssize_t>(bytes->size());
        if (::close(fd) != 0 || !written) {
            return false;
        }
    }
    return true;
}

// The still conversion as Start leaves it for a run of every frame of the recording, from its
// first frame, in the single-picture screen.
void PrepareStillRun(CPicCvtDLG& dialog, CPlayData& data, const std::string& folder) {
    dialog.m_nListType = kType;
    dialog.m_nScreenMode = 1;
    dialog.m_pPlayData = &data;
    dialog.m_nCurrentFrame = 0;
    dialog.m_strSaveFolder = CString::FromUtf8(folder);
    dialog.m_nSelection = CPicCvtDLG::kIdcFrameRun;
    dialog.m_intervalValues = {30 * 3600};
    dialog.m_nIntervalIndex = 0;
    dialog.m_nRunSeconds = kStillFrames / 30;
}

void EmptyFolder(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove(entry.path());
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool SameBytes(const std::string& file, const fixtures::Bytes& bytes) {
    const std::string read = ReadAll(file);
    return read.size() == bytes.size() && std::memcmp(read.data(), bytes.data(), read.size()) == 0;
}

const StillCard& TheStillCard() {
    static std::unique_ptr<StillCard> card;
    if (card) {
        return *card;
    }
    card = std::make_unique<StillCard>();
    setenv("TZ", "Asia/Tokyo", 1);
    for (int i = 0; i < kStillFrames; ++i) {
        card->pictures.push_back(fixtures::NumberedJpeg(640, 480, i));
    }
    fixtures::CardImage::Options options;
    options.sectors = 1u << 18;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    options.normalSectors = 120000;
    options.eventSectors = 60000;
    options.logSectors = 256;
    fixtures::CardImage image(card->path, options);
    fixtures::RecordedAreaPlan plan;
    plan.frames = kStillFrames;
    plan.sizeCode = 4; // 640 x 480
    const StillCard* pictures = card.get();
    plan.jpegFrame = [pictures](int frame, int) { return pictures->pictures[frame]; };
    image.AddRecordedArea(plan);
    image.Write();

    // One run of the conversion: a still of every frame, each the frame's stored picture.
    Answers answers;
    Opened opened(card->path, kStillFrames);
    fixtures::TempDir converted;
    CPicCvtDLG dialog;
    PrepareStillRun(dialog, opened.data, converted.path());
    if (!opened.ok || dialog.ConvertToJpegFiles() != kResultDone ||
        dialog.WrittenFiles().size() != static_cast<std::size_t>(kStillFrames)) {
        card->error = "the conversion did not write a still of every frame";
        return *card;
    }
    for (int i = 0; i < kStillFrames; ++i) {
        const std::string& file = dialog.WrittenFiles()[i];
        if (!SameBytes(file, card->pictures[i])) {
            card->error = "a still is not its frame's stored picture";
            return *card;
        }
        card->stills.emplace_back(fs::path(file).filename().string(), &card->pictures[i]);
        card->stillBytes += card->pictures[i].size();
    }
    // The plain writes leave the same files.
    fixtures::TempDir plain;
    if (!WritePlainStills(*card, plain.path())) {
        card->error = "the plain stills were not written";
        return *card;
    }
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(plain.path())) {
        ++files;
        if (ReadAll(entry.path().string()) != ReadAll(converted.file(entry.path().filename().string()))) {
            card->error = "a plain still differs from the converted one";
            return *card;
        }
    }
    if (files != card->stills.size()) {
        card->error = "the plain stills are not the converted files";
    }
    return *card;
}

void StillCounters(benchmark::State& state, const StillCard& card) {
    state.counters["stills/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(card.stills.size()),
                           benchmark::Counter::kIsRate);
    state.counters["still_kB"] =
        static_cast<double>(card.stillBytes) / static_cast<double>(card.stills.size()) / 1e3;
}

void BM_StillRun(benchmark::State& state) {
    const StillCard& card = TheStillCard();
    if (!card.error.empty()) {
        state.SkipWithError(card.error.c_str());
        return;
    }
    Opened opened(card.path, kStillFrames);
    if (!opened.ok) {
        state.SkipWithError("the recording did not open");
        return;
    }
    Answers answers;
    fixtures::TempDir out;
    for (auto _ : state) {
        CPicCvtDLG dialog;
        PrepareStillRun(dialog, opened.data, out.path());
        if (dialog.ConvertToJpegFiles() != kResultDone) {
            state.SkipWithError("the conversion failed");
            return;
        }
        state.PauseTiming();
        EmptyFolder(out.path());
        state.ResumeTiming();
    }
    StillCounters(state, card);
}
BENCHMARK(BM_StillRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_PlainStillWrites(benchmark::State& state) {
    const StillCard& card = TheStillCard();
    if (!card.error.empty()) {
        state.SkipWithError(card.error.c_str());
        return;
    }
    fixtures::TempDir out;
    for (auto _ : state) {
        if (!WritePlainStills(card, out.path())) {
            state.SkipWithError("a still was not written");
            return;
        }
        state.PauseTiming();
        EmptyFolder(out.path());
        state.ResumeTiming();
    }
    StillCounters(state, card);
}
BENCHMARK(BM_PlainStillWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace
