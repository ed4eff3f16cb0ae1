// The image-file backup of a raw-layout source: a card with two sub-blocks per format block and
// two further block sets, recordings of one and two cameras, event recordings between them in
// time and a log that wraps round the log area. Backed up into several image files, the images
// are read with the test's own byte peeks (header, gapless runs, the drawn scrambling key, every
// covered byte equal to the card's), opened again as a source (the same lists) and backed up once
// more from there. Cancel, read and write failures leave nothing of their run behind.
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/backup_scramble.h"
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/ui/prompt_service.h"
#include "playback/frame_decoder.h"
#include "playback/play_data.h"
#include "records/frame_export.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using backup_test::DrainQueue;
using backup_test::PostAt;
using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::RecordedAreaPlan;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint64_t U64(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}

// One image file as the test reads it: its selector, table and descrambled bytes.
struct PeekedEntry {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
};
struct PeekedImage {
    std::string name;
    BYTE selector = 0;
    std::vector<PeekedEntry> entries;
    Bytes plain; // the file with bytes 48.. descrambled
};

PeekedImage Peek(const std::string& path) {
    PeekedImage image;
    image.name = fs::path(path).filename().string();
    Bytes bytes = ReadFile(path);
    EXPECT_GE(bytes.size(), 48u) << path;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "ZMQBACKUP___") << path;
    EXPECT_EQ(bytes[12], 1) << path;
    image.selector = bytes[22];
    EXPECT_LE(image.selector, 254) << path;
    const std::uint64_t n = U64(bytes, 24);
    EXPECT_EQ(U64(bytes, 32), bytes.size()) << path;
    const BYTE key = kBackupScrambleTable[image.selector];
    for (std::size_t i = 48; i < bytes.size(); ++i) {
        bytes[i] ^= key;
    }
    std::uint64_t next = 48 + 32 * n;
    for (std::uint64_t e = 0; e < n; ++e) {
        const std::size_t at = 48 + 32 * e;
        PeekedEntry entry{U64(bytes, at), U64(bytes, at + 8), U64(bytes, at + 16), U64(bytes, at + 24)};
        EXPECT_EQ(entry.offset, next) << path << " entry " << e;
        EXPECT_EQ(entry.end - entry.start + 1, entry.count) << path << " entry " << e;
        next = entry.offset + entry.count;
        image.entries.push_back(entry);
    }
    EXPECT_EQ(next, bytes.size()) << path;
    image.plain = std::move(bytes);
    return image;
}

std::vector<std::string> ImagesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> FoldersIn(const std::string& folder) {
    std::vector<std::string> out;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            out.push_back(entry.path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What the lists show of a recording or log.
struct Shown {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int32_t frames = 0;
    std::string label;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.start << ", " << s.length << " s, " << s.frames << " frames, '" << s.label << "'}";
}

std::vector<Shown> ShownOf(const CUnitArray<CQLRecList>& list) {
    std::vector<Shown> out;
    for (const CQLRecList& r : list) {
        out.push_back(
            {r.GetStartFrameTime().GetTime(), r.GetDuration(), r.GetFrameTotal(), r.GetLabel().ToUtf8()});
    }
    return out;
}

std::vector<Shown> ShownOf(const CUnitArray<CQLLogList>& list) {
    std::vector<Shown> out;
    for (const CQLLogList& l : list) {
        out.push_back({l.GetStartTime().GetTime(), l.GetDuration(),
                       static_cast<std::int32_t>(l.GetEndRecord().GetSampleCounter() -
                                                 l.GetStartRecord().GetSampleCounter() + 1),
                       ""});
    }
    return out;
}

// The frames of a recording (both cameras' data and second parts, in order) as the movie export
// reads them through a source's reader.
std::vector<Bytes> FramesOf(CQLRecList recording, CCardReader& reader) {
    std::vector<BYTE> log(64 * 512);
    std::array<std::vector<BYTE>, 2> frame{std::vector<BYTE>(1u << 20), std::vector<BYTE>(1u << 20)};
    std::array<std::vector<BYTE>, 2> second{std::vector<BYTE>(1u << 18), std::vector<BYTE>(1u << 18)};
    CExportFrame out;
    out.sectorLog = log;
    out.frameData = {std::span<BYTE>(frame[0]), std::span<BYTE>(frame[1])};
    out.secondPart = {std::span<BYTE>(second[0]), std::span<BYTE>(second[1])};
    DWORD sector = recording.GetAreas()[0].GetFirstSector();
    DWORD area = 0;
    std::vector<Bytes> frames;
    for (int step = 0; step < 10000 && area < static_cast<DWORD>(recording.GetAreaCount()); ++step) {
        out.sectorLogCount = 0;
        if (recording.ReadFrameForExport(reader, sector, area, out) != 1) {
            frames.push_back(Bytes{0xEE}); // a failed read
            break;
        }
        if (out.frameFlag == 1) {
            const int type = out.chunkType == 0 ? 0 : 1;
            Bytes chunk(frame[type].begin(), frame[type].begin() + out.frameSize[type]);
            chunk.insert(chunk.end(), second[type].begin(), second[type].begin() + out.secondSize[type]);
            frames.push_back(std::move(chunk));
        }
    }
    return frames;
}

// The pictures of a recording as the frame decoder plays it, stepped from its first frame to its
// last; a failed open or step leaves a one-byte mark.
std::vector<Bytes> PicturesOf(const CQLRecList& recording, CCardReader& reader) {
    CFrameDecoder decoder;
    decoder.AttachRecording(recording, &reader);
    if (decoder.OpenRecording(0) != 1) {
        return {Bytes{0xEF}};
    }
    std::vector<Bytes> pictures;
    for (long long k = 0; k < static_cast<long long>(decoder.GetFrameCount()); ++k) {
        long long i = k;
        if (decoder.StepFrame(i, 0) != 1) {
            pictures.push_back(Bytes{0xEE});
            continue;
        }
        pictures.emplace_back(decoder.GetMainData().begin(), decoder.GetMainData().end());
    }
    return pictures;
}

class ImageBackup : public ::testing::Test {
protected:
    void SetUp() override {
        CardImage::Options options;
        options.sectors = 1u << 17;
        options.storedModelId = FindCardModelByNumber(45)->storedId;
        options.subBlocks = 2;
        options.extraSets = 2;
        options.normalSectors = 1600;
        options.eventSectors = 800;
        options.logSectors = 64;
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), options);
        RecordedAreaPlan plan;
        plan.frames = 6;
        for (int i = 0; i < 4; ++i) {
            plan.cameras = i == 2 ? 2 : 1;
            plan.startSecond = 600 * i;
            card_->AddRecordedArea(plan);
        }
        RecordedAreaPlan event = plan;
        event.kind = 2;
        event.cameras = 1;
        event.frames = 4;
        for (int i = 0; i < 2; ++i) {
            event.startSecond = 600 * i + 300; // between the normal recordings
            card_->AddRecordedArea(event);
        }
        card_->AddLog(90);
        card_->AddLog(70); // runs over the end of the log area's 128 records
        card_->Write();
        ASSERT_EQ(LoadSource(cardData_, cardReader_, card_->path(), CRawCardData::kCardSource), 1);
        ASSERT_EQ(cardData_.GetNormalCount(), 4);
        ASSERT_EQ(cardData_.GetEventCount(), 2);
        ASSERT_EQ(cardData_.GetLogCount(), 2);
        bool wraps = false;
        for (WORD i = 0; i < cardData_.GetLogCount(); ++i) {
            wraps =
                wraps || cardData_.GetLog(i).GetFirstRecordCheckValue() > cardData_.GetLog(i).GetEndIndex();
        }
        ASSERT_TRUE(wraps) << "one log must wrap";
        cardBytes_ = ReadFile(card_->path());
    }
    void TearDown() override { DrainQueue(); }

    static BYTE LoadSource(CPlayData& data, CCardReader& reader, const std::string& place, BYTE kind) {
        data.SetRawSourceInfo(CString::FromUtf8(place), 1, kind, &reader);
        return data.LoadListsRaw();
    }

    BackupJobInput AllOf(CPlayData& data, CCardReader& reader, const std::string& destination) {
        BackupJobInput input;
        input.destination = CString::FromUtf8(destination);
        input.family = 0x10;
        input.data = &data;
        input.reader = &reader;
        input.allMode = true;
        input.listFlags = kListHasNormal | kListHasEvent | kListHasLog;
        input.hooks.imageContentLimit = 48 * 1024;
        input.hooks.pieceSize = 4096;
        input.hooks.clock = [] { return CTime(2026, 3, 4, 5, 6, 7); };
        return input;
    }

    // Every run of every image equals the card's bytes at its card range.
    void ExpectCardBytes(const std::vector<PeekedImage>& images) {
        for (const PeekedImage& image : images) {
            for (std::size_t e = 0; e < image.entries.size(); ++e) {
                const PeekedEntry& entry = image.entries[e];
                ASSERT_LE(entry.end, cardBytes_.size());
                const bool same =
                    std::equal(image.plain.begin() + static_cast<std::ptrdiff_t>(entry.offset),
                               image.plain.begin() + static_cast<std::ptrdiff_t>(entry.offset + entry.count),
                               cardBytes_.begin() + static_cast<std::ptrdiff_t>(entry.start));
                EXPECT_TRUE(same) << image.name << " entry " << e << " card sector " << entry.start / 512;
            }
        }
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CardImage> card_;
    Bytes cardBytes_;
    CPlayData cardData_;
    CCardReader cardReader_;
};

TEST_F(ImageBackup, ACardBacksUpIntoImagesThatOpenAsTheSameSource) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    ASSERT_EQ(WriteImageBackup(AllOf(cardData_, cardReader_, out)), kResultDone);
    const std::vector<std::string> jobs = FoldersIn(out);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(fs::path(jobs[0]).filename().string(), "20260304_050607");
    const std::vector<std::string> files = ImagesIn(jobs[0]);
    ASSERT_GE(files.size(), 2u) << "the small limit must need several image files";
    std::vector<PeekedImage> images;
    std::size_t contentRuns = 0;
    for (const std::string& file : files) {
        EXPECT_EQ(file.substr(file.size() - 4), ".bak");
        images.push_back(Peek(file));
        const PeekedImage& image = images.back();
        // 1 + 2 x (a + 1)(c + 1) system entries around the content.
        ASSERT_GE(image.entries.size(), 19u);
        EXPECT_EQ(image.entries.front().start, 0u);
        EXPECT_EQ(image.entries[1].start, std::uint64_t{card_->AreaFirstSector()} * 512);
        EXPECT_EQ(image.entries.back().start, std::uint64_t{card_->AreaLastSector()} * 512);
        contentRuns += image.entries.size() - 19;
    }
    // One run per area, two for the wrapped log.
    EXPECT_EQ(contentRuns, 4u + 2u + 3u);
    ExpectCardBytes(images);

    CPlayData copy;
    CCardReader copyReader;
    ASSERT_EQ(LoadSource(copy, copyReader, jobs[0], CRawCardData::kBackupSource), 1);
    EXPECT_EQ(ShownOf(copy.GetRawCard().GetNormalList()), ShownOf(cardData_.GetRawCard().GetNormalList()));
    EXPECT_EQ(ShownOf(copy.GetRawCard().GetEventList()), ShownOf(cardData_.GetRawCard().GetEventList()));
    EXPECT_EQ(ShownOf(copy.GetRawCard().GetLogList()), ShownOf(cardData_.GetRawCard().GetLogList()));
    EXPECT_EQ(copy.GetModel(), cardData_.GetModel());
    // The same frames, read through each source's reader.
    for (WORD i = 0; i < cardData_.GetNormalCount(); ++i) {
        const std::vector<Bytes> frames = FramesOf(cardData_.GetNormalRecording(i), cardReader_);
        EXPECT_GE(frames.size(), 6u) << i;
        EXPECT_EQ(FramesOf(copy.GetNormalRecording(i), copyReader), frames) << "normal " << i;
        // And the same pictures through the frame decoder.
        const std::vector<Bytes> pictures = PicturesOf(cardData_.GetNormalRecording(i), cardReader_);
        ASSERT_EQ(pictures.size(), 6u) << i;
        EXPECT_GT(pictures[5].size(), 1u) << i;
        EXPECT_TRUE(PicturesOf(copy.GetNormalRecording(i), copyReader) == pictures) << "normal " << i;
    }
    for (WORD i = 0; i < cardData_.GetEventCount(); ++i) {
        const std::vector<Bytes> frames = FramesOf(cardData_.GetEventRecording(i), cardReader_);
        EXPECT_GE(frames.size(), 4u) << i;
        EXPECT_EQ(FramesOf(copy.GetEventRecording(i), copyReader), frames) << "event " << i;
        EXPECT_TRUE(PicturesOf(copy.GetEventRecording(i), copyReader) ==
                    PicturesOf(cardData_.GetEventRecording(i), cardReader_))
            << "event " << i;
    }

    // The images back up again into images of the same card bytes.
    const std::string again = dir_.file("again");
    fs::create_directory(again);
    ASSERT_EQ(WriteImageBackup(AllOf(copy, copyReader, again)), kResultDone);
    const std::vector<std::string> secondJobs = FoldersIn(again);
    ASSERT_EQ(secondJobs.size(), 1u);
    std::vector<PeekedImage> second;
    for (const std::string& file : ImagesIn(secondJobs[0])) {
        second.push_back(Peek(file));
    }
    EXPECT_EQ(second.size(), images.size());
    ExpectCardBytes(second);
}

TEST_F(ImageBackup, ASelectionTakesTickedEntriesButNoEventTheFilterHides) {
    // Normal 1, the log that does not wrap and both events ticked; the event filter shows
    // neither event.
    const WORD log =
        cardData_.GetLog(0).GetFirstRecordCheckValue() <= cardData_.GetLog(0).GetEndIndex() ? 0 : 1;
    cardData_.SetNormalEntryFlags(1, 1);
    cardData_.SetLogEntryFlags(log, 1);
    cardData_.SetEventEntryChecked(0, 1);
    cardData_.SetEventEntryChecked(1, 1);
    cardData_.MarkEventsByType(0x10, 0);
    ASSERT_EQ(cardData_.GetEventEntryFlags(0), CPlayData::kEntryMarked);
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(cardData_, cardReader_, out);
    input.allMode = false;
    input.listFlags = kListSelectsNormal | kListSelectsEvent | kListSelectsLog;
    input.hooks.imageContentLimit = 1u << 30;
    ASSERT_EQ(WriteImageBackup(input), kResultDone);
    const std::vector<std::string> files = ImagesIn(FoldersIn(out).at(0));
    ASSERT_EQ(files.size(), 1u);
    const PeekedImage image = Peek(files[0]);
    std::vector<std::uint64_t> starts;
    for (std::size_t e = 10; e + 9 < image.entries.size(); ++e) {
        starts.push_back(image.entries[e].start / 512);
    }
    EXPECT_EQ(starts, (std::vector<std::uint64_t>{
                          cardData_.GetNormalRecording(1).GetAreas()[0].GetFirstSector(),
                          static_cast<std::uint64_t>(cardData_.GetLog(log).GetFirstRecordCheckValue())}));
    ExpectCardBytes({image});
}

TEST_F(ImageBackup, NothingChosenMakesTheFolderAndNoImage) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(cardData_, cardReader_, out);
    input.allMode = false;
    input.listFlags = 0;
    ASSERT_EQ(WriteImageBackup(input), kResultDone);
    ASSERT_EQ(FoldersIn(out).size(), 1u);
    EXPECT_TRUE(ImagesIn(FoldersIn(out)[0]).empty());
}

TEST_F(ImageBackup, RunsInTheSameSecondGetFoldersOfTheirOwn) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    ASSERT_EQ(WriteImageBackup(AllOf(cardData_, cardReader_, out)), kResultDone);
    const std::vector<std::string> first = ImagesIn(FoldersIn(out).at(0));
    std::map<std::string, Bytes> before;
    for (const std::string& f : first) {
        before[f] = ReadFile(f);
    }
    ASSERT_EQ(WriteImageBackup(AllOf(cardData_, cardReader_, out)), kResultDone);
    const std::vector<std::string> jobs = FoldersIn(out);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(fs::path(jobs[1]).filename().string(), "20260304_050608");
    for (const auto& [file, bytes] : before) {
        EXPECT_EQ(ReadFile(file), bytes) << file;
    }
}

// A stopped or failed run leaves the destination as it was.
struct ImageBackupStopCase {
    const char* name;
    std::function<void(BackupJobInput&, const std::string& cardPath)> arrange;
    BYTE result;
    const char* message; // the start of the one message shown; null: none
};

class ImageBackupStops : public ImageBackup, public ::testing::WithParamInterface<ImageBackupStopCase> {};

TEST_P(ImageBackupStops, LeaveNothingOfTheRun) {
    const ImageBackupStopCase& c = GetParam();
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    test_progress::ScriptedPresenter prompts;
    BackupJobInput input = AllOf(cardData_, cardReader_, out);
    c.arrange(input, card_->path());
    EXPECT_EQ(WriteImageBackup(input), c.result);
    EXPECT_TRUE(FoldersIn(out).empty());
    const std::vector<std::string> texts = prompts.Texts();
    if (c.message == nullptr) {
        EXPECT_TRUE(texts.empty());
    } else {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << texts[0];
    }
}

const ImageBackupStopCase kImageBackupStopCases[] = {
    {"CancelAtTheFirstHead", [](BackupJobInput& in, const std::string&) { PostAt(in, 0, 0, kMsgCancelJob); },
     kResultCancelled, nullptr},
    {"CancelInTheSecondImage",
     [](BackupJobInput& in, const std::string&) { PostAt(in, 1, 0, kMsgCancelJob); }, kResultCancelled,
     nullptr},
    {"AbortBeforeAContentEntry",
     [](BackupJobInput& in, const std::string&) { PostAt(in, 0, 10, kMsgAbortJob); }, kResultAborted,
     nullptr},
    {"ADriveFailingAtOneSector",
     [](BackupJobInput& in, const std::string& cardPath) {
         const auto bad =
             std::uint64_t{in.data->GetEventRecording(1).GetAreas()[0].GetFirstSector() + 3} * 512;
         in.hooks.readSource = [cardPath, bad](const CString&, std::uint64_t position,
                                               std::span<BYTE> buffer) {
             if (position <= bad && bad < position + buffer.size()) {
                 return false;
             }
             std::ifstream file(cardPath, std::ios::binary);
             file.seekg(static_cast<std::streamoff>(position));
             file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
             return static_cast<std::size_t>(file.gcount()) == buffer.size();
         };
     },
     kResultFailed, "バックアップ元を読み込めませんでした。"},
    {"ADiskThatFillsUp",
     [](BackupJobInput& in, const std::string&) {
         in.hooks.writeFault = [](const std::string& path, std::uint64_t offset) {
             return path.find(".bak") != std::string::npos && offset > 20000 ? ENOSPC : 0;
         };
     },
     kResultFailed, "保存先の空き容量が不足しています。"},
    {"AFolderThatCannotBeMade",
     [](BackupJobInput& in, const std::string&) { in.destination = CString::FromUtf8("/nonexistent/out"); },
     kResultFailed, "保存先のフォルダを作成できませんでした。"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImageBackupStops, ::testing::ValuesIn(kImageBackupStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageBackup, SourceImagesStayUnchangedEvenWithoutWriteBits) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    ASSERT_EQ(WriteImageBackup(AllOf(cardData_, cardReader_, out)), kResultDone);
    const std::string source = FoldersIn(out).at(0);
    std::map<std::string, std::pair<Bytes, struct timespec>> before;
    for (const std::string& file : ImagesIn(source)) {
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        struct stat info {};
        ::stat(file.c_str(), &info);
        before[file] = {ReadFile(file), info.st_mtim};
    }
    CPlayData images;
    CCardReader reader;
    ASSERT_EQ(LoadSource(images, reader, source, CRawCardData::kBackupSource), 1);
    const std::string again = dir_.file("again");
    fs::create_directory(again);
    ASSERT_EQ(WriteImageBackup(AllOf(images, reader, again)), kResultDone);
    for (const auto& [file, state] : before) {
        struct stat info {};
        ::stat(file.c_str(), &info);
        EXPECT_EQ(ReadFile(file), state.first) << file;
        EXPECT_EQ(info.st_mtim.tv_sec, state.second.tv_sec) << file;
        EXPECT_EQ(info.st_mtim.tv_nsec, state.second.tv_nsec) << file;
    }
}

} // namespace
