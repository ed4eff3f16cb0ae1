// The image-file backup of a raw-layout source: a card with two sub-blocks per format block and
// two further block sets, recordings of one and two cameras, event recordings between them in
// time and a log that wraps round the log area. Backed up into several image files, the images
// are read with the test's own byte peeks (header, gapless runs, the drawn scrambling key, every
// covered byte equal to the card's), opened again as a source (the same lists) and backed up once
// more from there. Cancel, read and write failures leave nothing of their run behind.
#include "backup/backup_dlg.h"
#include "backup/backup_job.h"
#include "backup/image_file_writer.h"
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
#include "tests/backup/export_frames.h"
#include "tests/backup/folder_sets.h"
#include "tests/backup/killed_runs.h"
#include "tests/fixtures/backup_images.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/two_cards.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using backup_test::DrainQueue;
using backup_test::PostAt;
using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::RecordedAreaPlan;

Bytes ReadFile(const std::string& path) {
    return fixtures::ReadFileBytes(path);
}

// The card's bytes at a position, as a drive's read gives them.
bool ReadCardBytes(const std::string& cardPath, std::uint64_t position, std::span<BYTE> buffer) {
    std::ifstream file(cardPath, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(position));
    file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    return static_cast<std::size_t>(file.gcount()) == buffer.size();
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
        BackupJobInput input = backup_test::EverythingOf(data, reader, destination);
        input.hooks.imageContentLimit = 48 * 1024;
        input.hooks.pieceSize = 4096;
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
        const std::vector<Bytes> frames =
            backup_test::ExportFramesOf(cardData_.GetNormalRecording(i), cardReader_);
        EXPECT_GE(frames.size(), 6u) << i;
        EXPECT_EQ(backup_test::ExportFramesOf(copy.GetNormalRecording(i), copyReader), frames)
            << "normal " << i;
        // And the same pictures through the frame decoder.
        const std::vector<Bytes> pictures = PicturesOf(cardData_.GetNormalRecording(i), cardReader_);
        ASSERT_EQ(pictures.size(), 6u) << i;
        EXPECT_GT(pictures[5].size(), 1u) << i;
        EXPECT_TRUE(PicturesOf(copy.GetNormalRecording(i), copyReader) == pictures) << "normal " << i;
    }
    for (WORD i = 0; i < cardData_.GetEventCount(); ++i) {
        const std::vector<Bytes> frames =
            backup_test::ExportFramesOf(cardData_.GetEventRecording(i), cardReader_);
        EXPECT_GE(frames.size(), 4u) << i;
        EXPECT_EQ(backup_test::ExportFramesOf(copy.GetEventRecording(i), copyReader), frames)
            << "event " << i;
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

// A stopped or failed run keeps the images it finished, with its marker (the folder is plainly
// incomplete), or when it finished none leaves the destination as it was; its message says which.
enum class StopLeaves { Nothing, FirstImage, NoFolderMade };
struct ImageBackupStopCase {
    const char* name;
    std::function<void(BackupJobInput&, const std::string& cardPath)> arrange;
    BYTE result;
    const char* message; // what ended the run, as the one message begins; null: none (an abort)
    StopLeaves leaves;
};

class ImageBackupStops : public ImageBackup, public ::testing::WithParamInterface<ImageBackupStopCase> {};

TEST_P(ImageBackupStops, LeaveTheFinishedImagesMarkedOrNothing) {
    const ImageBackupStopCase& c = GetParam();
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    test_progress::ScriptedPresenter prompts;
    BackupJobInput input = AllOf(cardData_, cardReader_, out);
    c.arrange(input, card_->path());
    EXPECT_EQ(WriteImageBackup(input), c.result);
    const std::vector<std::string> jobs = FoldersIn(out);
    std::string note;
    if (c.leaves == StopLeaves::FirstImage) {
        ASSERT_EQ(jobs.size(), 1u);
        // The first image whole, and the marker.
        const std::vector<std::string> left = ImagesIn(jobs[0]);
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(fs::path(left[0]).extension(), ".bak");
        EXPECT_FALSE(Peek(left[0]).entries.empty());
        EXPECT_EQ(fs::path(left[1]).filename(), kRunMarkerName);
        note = backup_test::IncompleteNote(jobs[0]);
    } else {
        EXPECT_TRUE(jobs.empty());
        note = c.leaves == StopLeaves::Nothing ? backup_test::kRemovedNote : "";
    }
    const std::vector<std::string> texts = prompts.Texts();
    if (c.message == nullptr) {
        EXPECT_TRUE(texts.empty());
    } else {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << texts[0];
        EXPECT_TRUE(texts[0].ends_with(note)) << texts[0];
    }
}

const ImageBackupStopCase kImageBackupStopCases[] = {
    {"CancelAtTheFirstHead", [](BackupJobInput& in, const std::string&) { PostAt(in, 0, 0, kMsgCancelJob); },
     kResultCancelled,
     "バックアップを途中で中止しました。\n\nこのバックアップで作成したファイルはすべて削除しました。",
     StopLeaves::Nothing},
    {"CancelInTheSecondImage",
     [](BackupJobInput& in, const std::string&) { PostAt(in, 1, 0, kMsgCancelJob); }, kResultCancelled,
     "バックアップを途中で中止しました。\n\n完成したファイルは残してありますが、", StopLeaves::FirstImage},
    {"AbortBeforeAContentEntry",
     [](BackupJobInput& in, const std::string&) { PostAt(in, 0, 10, kMsgAbortJob); }, kResultAborted, nullptr,
     StopLeaves::Nothing},
    {"ADriveThatGoesAway",
     [](BackupJobInput& in, const std::string& cardPath) {
         // From the tenth entry of the first image on, the drive answers no read at all.
         auto gone = std::make_shared<bool>(false);
         in.hooks.beforeEntry = [gone](WORD t, DWORD e) { *gone = *gone || (t == 0 && e == 10); };
         in.hooks.readSource = [cardPath, gone](const CString&, std::uint64_t position,
                                                std::span<BYTE> buffer) {
             return !*gone && ReadCardBytes(cardPath, position, buffer);
         };
     },
     kResultFailed, "バックアップ元を読み込めませんでした。", StopLeaves::Nothing},
    {"ADiskThatFillsUp",
     [](BackupJobInput& in, const std::string&) {
         in.hooks.writeFault = [](const std::string& path, std::uint64_t offset) {
             return path.find(".bak") != std::string::npos && offset > 20000 ? ENOSPC : 0;
         };
     },
     kResultFailed,
     "保存先の空き容量が不足しています。\n\nこのバックアップで作成したファイルはすべて削除しました。",
     StopLeaves::Nothing},
    {"AFolderThatCannotBeMade",
     [](BackupJobInput& in, const std::string&) { in.destination = CString::FromUtf8("/nonexistent/out"); },
     kResultFailed, "保存先のフォルダを作成できませんでした。", StopLeaves::NoFolderMade},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImageBackupStops, ::testing::ValuesIn(kImageBackupStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A drive that cannot read some sectors: the backup goes on past them, writes zeros where they
// lie and names the recordings and logs they belong to; every other byte is the card's, and the
// images open again with the same lists.
TEST_F(ImageBackup, SectorsTheDriveCannotReadBecomeZerosAndTheirRecordingsAreNamed) {
    struct Case {
        const char* what;
        // The card sectors that fail, from the loaded lists.
        std::function<std::vector<std::uint64_t>(const CPlayData&)> bad;
        std::vector<std::string> named; // the lines after the first, in order
    };
    const auto when = [](CTime time) { return time.Format("%Y/%m/%d %H:%M:%S").ToUtf8(); };
    const CQLRecList& event1 = cardData_.GetEventRecording(1);
    const CQLRecList& normal0 = cardData_.GetNormalRecording(0);
    const CQLRecList& normal3 = cardData_.GetNormalRecording(3);
    const CQLLogList& log0 = cardData_.GetLog(0);
    const Case cases[] = {
        {"one sector of an event recording",
         [](const CPlayData& d) {
             return std::vector<std::uint64_t>{d.GetEventRecording(1).GetAreas()[0].GetFirstSector() + 3u};
         },
         {"イベント記録 " + when(event1.GetStartTime())}},
        {"a sector of two normal recordings each, and a log's first",
         [](const CPlayData& d) {
             return std::vector<std::uint64_t>{
                 d.GetNormalRecording(0).GetAreas()[0].GetFirstSector() + 5u,
                 d.GetNormalRecording(3).GetAreas()[0].GetLastSector(),
                 static_cast<std::uint64_t>(d.GetLog(0).GetFirstRecordCheckValue())};
         },
         {"常時録画 " + when(normal0.GetStartTime()), "常時録画 " + when(normal3.GetStartTime()),
          "履歴記録 " + when(log0.GetStartTime())}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint64_t> bad = c.bad(cardData_);
        const std::string out = dir_.file(std::string("out-") + std::to_string(&c - cases));
        fs::create_directory(out);
        BackupJobInput input = AllOf(cardData_, cardReader_, out);
        const std::string cardPath = card_->path();
        auto failed = std::make_shared<int>(0);
        input.hooks.readSource = [cardPath, bad, failed](const CString&, std::uint64_t position,
                                                         std::span<BYTE> buffer) {
            for (const std::uint64_t sector : bad) {
                if (position <= sector * 512 && sector * 512 < position + buffer.size()) {
                    ++*failed;
                    return false;
                }
            }
            return ReadCardBytes(cardPath, position, buffer);
        };
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteImageBackup(input), kResultDone) << c.what;
        EXPECT_GT(*failed, 0) << c.what << ": the reads never reached the sectors";
        const std::vector<std::string> texts = prompts.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.what;
        std::vector<std::string> lines;
        for (std::size_t from = 0, to = 0; to != std::string::npos; from = to + 1) {
            to = texts[0].find('\n', from);
            lines.push_back(texts[0].substr(from, to == std::string::npos ? std::string::npos : to - from));
        }
        EXPECT_EQ(lines.at(0),
                  "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかった部分を0"
                  "で埋めてバックアップしました。")
            << texts[0];
        // Each named with the one sector of it written as zeros.
        ASSERT_EQ(lines.size(), c.named.size() + 1) << texts[0];
        for (std::size_t i = 0; i < c.named.size(); ++i) {
            EXPECT_TRUE(lines[i + 1].starts_with(c.named[i] + "（0で埋めた部分：512バイト、記録の") &&
                        lines[i + 1].ends_with("%）"))
                << lines[i + 1];
        }

        // The card's bytes, but zeros in the sectors that failed.
        const Bytes saved = cardBytes_;
        for (const std::uint64_t sector : bad) {
            std::fill_n(cardBytes_.begin() + static_cast<std::ptrdiff_t>(sector * 512), 512, BYTE{0});
        }
        const std::string job = FoldersIn(out).at(0);
        std::vector<PeekedImage> images;
        std::size_t covered = 0;
        for (const std::string& file : ImagesIn(job)) {
            images.push_back(Peek(file));
            for (const PeekedEntry& entry : images.back().entries) {
                for (const std::uint64_t sector : bad) {
                    covered += entry.start <= sector * 512 && sector * 512 <= entry.end ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(covered, bad.size()) << c.what << ": every failed sector lies in one run of the set";
        ExpectCardBytes(images);
        cardBytes_ = saved;

        CPlayData copy;
        CCardReader copyReader;
        ASSERT_EQ(LoadSource(copy, copyReader, job, CRawCardData::kBackupSource), 1) << c.what;
        EXPECT_EQ(copy.GetNormalCount(), cardData_.GetNormalCount()) << c.what;
        EXPECT_EQ(copy.GetEventCount(), cardData_.GetEventCount()) << c.what;
        DrainQueue();
    }
}

// Recordings the drive cannot read at all cost a bounded number of failed reads, not two for every
// sector of them: after a run of failures a failing piece is left zero whole. The backup still
// finishes, names what it could not read and keeps the other recordings.
TEST_F(ImageBackup, RecordingsTheDriveCannotReadAtAllCostFewReads) {
    // Every continuous recording lost but its first sector, and whatever lies between them (a
    // piece of which nothing reads at all, with nothing read before it, is taken as a source that
    // is not there).
    const CQLRecList& lost = cardData_.GetNormalRecording(0);
    std::uint64_t first = ~std::uint64_t{0};
    std::uint64_t last = 0;
    for (WORD i = 0; i < cardData_.GetNormalCount(); ++i) {
        for (const CQLAreaDat& area : cardData_.GetNormalRecording(i).GetAreas()) {
            first = std::min<std::uint64_t>(first, area.GetFirstSector());
            last = std::max<std::uint64_t>(last, area.GetLastSector());
        }
    }
    ++first;
    ASSERT_GT(last - first, 200u) << "a stretch of more sectors than the failed reads allowed";
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(cardData_, cardReader_, out);
    const std::string cardPath = card_->path();
    auto failed = std::make_shared<std::uint64_t>(0);
    input.hooks.readSource = [cardPath, first, last, failed](const CString&, std::uint64_t position,
                                                             std::span<BYTE> buffer) {
        if (position < (last + 1) * 512 && first * 512 < position + buffer.size()) {
            ++*failed;
            return false;
        }
        return ReadCardBytes(cardPath, position, buffer);
    };
    test_progress::ScriptedPresenter prompts;
    ASSERT_EQ(WriteImageBackup(input), kResultDone);
    EXPECT_LT(*failed, 100u) << "of " << last - first + 1 << " sectors";
    const std::vector<std::string> texts = prompts.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("常時録画 " + lost.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8()),
              std::string::npos)
        << texts[0];
    CPlayData copy;
    CCardReader copyReader;
    ASSERT_EQ(LoadSource(copy, copyReader, FoldersIn(out).at(0), CRawCardData::kBackupSource), 1);
    EXPECT_EQ(copy.GetEventCount(), cardData_.GetEventCount());
    DrainQueue();
}

// A card that dies while it is backed up: from a sector of its one long recording on, or over a
// stretch inside it, the drive fails every read. The backup costs a bounded number of failed reads
// however long the dead part, keeps every sector it can read (also those right after a dead
// stretch, in the piece the stretch ends in), writes zeros for the rest and names the recording;
// a cancel clicked while a read fails ends the run at the next read.
TEST(ImageBackupOfADyingCard, CostsBoundedReadsKeepsWhatReadsAndHeedsACancel) {
    fixtures::TempDir dir;
    CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 60000;
    options.eventSectors = 800;
    options.logSectors = 64;
    CardImage card(dir.file("card.img"), options);
    RecordedAreaPlan plan;
    plan.frames = 600;
    const fixtures::RecordedAreaPlace place = card.AddRecordedArea(plan);
    card.Write();
    ASSERT_GT(place.lastSector - place.firstSector, 3000u) << "a recording of many pieces";
    const Bytes cardBytes = ReadFile(card.path());
    CPlayData data;
    CCardReader reader;
    data.SetRawSourceInfo(CString::FromUtf8(card.path()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.LoadListsRaw(), 1);
    ASSERT_EQ(data.GetNormalCount(), 1);
    const std::string named =
        "常時録画 " + data.GetNormalRecording(0).GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();

    // The failed reads a run may spend: the halvings of the piece the damage begins in, a run of
    // failed reads, then searches by the doublings of the dead part's length.
    constexpr int kMostFailedReads = 120;
    // The reads a run may still make after the cancel arrived during one of them.
    constexpr int kReadsAfterCancel = 2;
    const auto frameHead = [&](std::size_t k) { return std::uint64_t{place.frames.at(k).head}; };
    struct Case {
        const char* what;
        std::uint64_t first; // the sectors that fail
        std::uint64_t last;
        int cancelAt; // the failed read during which a cancel arrives; 0: none
    };
    const Case cases[] = {
        {"dying from inside the recording to the card's end", frameHead(100) + 3, options.sectors - 1, 0},
        {"a dead stretch inside the recording", frameHead(100) + 3, frameHead(500) - 1, 0},
        {"a cancel at the first failed read", frameHead(100) + 3, options.sectors - 1, 1},
        {"a cancel while the run steps over the dead part", frameHead(100) + 3, options.sectors - 1, 40},
    };
    for (const Case& c : cases) {
        const std::string out = dir.file(std::string("out-") + std::to_string(&c - cases));
        fs::create_directory(out);
        BackupJobInput input = backup_test::EverythingOf(data, reader, out);
        // Pieces of 32 sectors: the dead part spans a hundred of them.
        input.hooks.pieceSize = 16 * 1024;
        const std::string cardPath = card.path();
        auto failed = std::make_shared<int>(0);
        const ThreadId worker = GetCurrentThreadId();
        input.hooks.readSource = [&c, cardPath, failed, worker](const CString&, std::uint64_t position,
                                                                std::span<BYTE> buffer) {
            if (position < (c.last + 1) * 512 && c.first * 512 < position + buffer.size()) {
                if (++*failed == c.cancelAt) {
                    PostThreadMessage(worker, kMsgCancelJob, 0, 0);
                }
                return false;
            }
            return ReadCardBytes(cardPath, position, buffer);
        };
        test_progress::ScriptedPresenter prompts;
        const BYTE result = WriteImageBackup(input);
        std::cout << "[ figures  ] " << c.what << ": " << *failed << " failed reads\n";
        if (c.cancelAt != 0) {
            EXPECT_EQ(result, kResultCancelled) << c.what;
            EXPECT_GE(*failed, c.cancelAt) << c.what << ": the run never made that many failed reads";
            EXPECT_LE(*failed - c.cancelAt, kReadsAfterCancel) << c.what;
            EXPECT_TRUE(FoldersIn(out).empty()) << c.what;
            DrainQueue();
            continue;
        }
        ASSERT_EQ(result, kResultDone) << c.what;
        EXPECT_GT(*failed, 0) << c.what;
        EXPECT_LE(*failed, kMostFailedReads) << c.what;
        const std::vector<std::string> texts = prompts.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.what;
        EXPECT_NE(texts[0].find("\n" + named + "（0で埋めた部分："), std::string::npos)
            << c.what << ": " << texts[0];

        // Every run of the recording holds the card's bytes, with zeros exactly where the reads
        // failed (the system sectors at the images' ends come from the loaded lists, not reads).
        Bytes expected = cardBytes;
        const std::uint64_t end = std::min<std::uint64_t>((c.last + 1) * 512, expected.size());
        std::fill(expected.begin() + static_cast<std::ptrdiff_t>(c.first * 512),
                  expected.begin() + static_cast<std::ptrdiff_t>(end), BYTE{0});
        std::uint64_t checked = 0;
        for (const std::string& file : ImagesIn(FoldersIn(out).at(0))) {
            const PeekedImage image = Peek(file);
            for (const PeekedEntry& entry : image.entries) {
                if (entry.start < std::uint64_t{place.firstSector} * 512 ||
                    entry.end >= (std::uint64_t{place.lastSector} + 1) * 512) {
                    continue;
                }
                for (std::uint64_t at = 0; at < entry.count; at += 512) {
                    const std::uint64_t n = std::min<std::uint64_t>(512, entry.count - at);
                    const bool same =
                        std::equal(image.plain.begin() + static_cast<std::ptrdiff_t>(entry.offset + at),
                                   image.plain.begin() + static_cast<std::ptrdiff_t>(entry.offset + at + n),
                                   expected.begin() + static_cast<std::ptrdiff_t>(entry.start + at));
                    ASSERT_TRUE(same)
                        << c.what << ": " << image.name << ", card sector " << (entry.start + at) / 512
                        << " of a stretch " << c.first << " to " << c.last;
                }
                checked += entry.count;
            }
        }
        EXPECT_GT(checked, (std::uint64_t{place.lastSector} - place.firstSector) * 512) << c.what;
        DrainQueue();
    }
}

// A worn card: hundreds of scattered sectors the drive cannot read in one long recording, alone and
// with a dead stretch and a card dying to its end. The backup once shared one budget of failed
// reads over the whole set and, once it was spent, zeroed every piece with one bad sector in it
// whole while saying only the unreadable parts were zeroed. Every sector that reads now holds the
// card's bytes, the failed reads grow with the bad sectors (a long stretch costs a bounded number),
// and the message says how much of the recording went in as zeros.
TEST(ImageBackupOfAWornCard, KeepsEverySectorThatReadsAndSaysHowMuchWasZeroed) {
    fixtures::TempDir dir;
    CardImage::Options options;
    options.sectors = 1u << 18;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 200000;
    options.eventSectors = 800;
    options.logSectors = 64;
    CardImage card(dir.file("card.img"), options);
    RecordedAreaPlan plan;
    plan.frames = 6000;
    const fixtures::RecordedAreaPlace place = card.AddRecordedArea(plan);
    card.Write();
    const std::uint64_t first = place.firstSector;
    const std::uint64_t length = std::uint64_t{place.lastSector} - first + 1;
    ASSERT_GT(length, 30000u) << "a recording of many pieces";
    const Bytes cardBytes = ReadFile(card.path());
    CPlayData data;
    CCardReader reader;
    data.SetRawSourceInfo(CString::FromUtf8(card.path()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.LoadListsRaw(), 1);
    ASSERT_EQ(data.GetNormalCount(), 1);
    const std::string named =
        "常時録画 " + data.GetNormalRecording(0).GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();

    // Distinct sectors of the recording in [from, to) whose bytes on the card are not all zero, so
    // that one written as zeros in place of its bytes shows; drawn the same way each time.
    const auto scattered = [&](int count, std::uint64_t from, std::uint64_t to, unsigned seed) {
        std::mt19937 draw(seed);
        std::set<std::uint64_t> sectors;
        while (sectors.size() < static_cast<std::size_t>(count)) {
            const std::uint64_t s = from + draw() % (to - from);
            const auto at = cardBytes.begin() + static_cast<std::ptrdiff_t>(s * 512);
            if (std::any_of(at, at + 512, [](BYTE b) { return b != 0; })) {
                sectors.insert(s);
            }
        }
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        for (const std::uint64_t s : sectors) {
            out.emplace_back(s, s);
        }
        return out;
    };
    const std::uint64_t third = length / 3;
    auto mixed = scattered(150, first, first + third, 11);
    mixed.emplace_back(first + third + 100, first + 2 * third - 1000); // a dead stretch
    for (const auto& s : scattered(150, first + 2 * third, first + length - 2000, 12)) {
        mixed.push_back(s);
    }
    mixed.emplace_back(first + length - 1500, options.sectors - 1); // dying to the card's end
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> bad; // stretches [first, last]
        int longStretches;
    };
    const Case cases[] = {
        {"200 scattered sectors", scattered(200, first, first + length, 1), 0},
        {"500 scattered sectors", scattered(500, first, first + length, 2), 0},
        {"scattered sectors, a dead stretch and a card dying to its end", mixed, 2},
    };
    for (const Case& c : cases) {
        std::vector<bool> bad(options.sectors, false);
        std::uint64_t singles = 0;
        for (const auto& [from, to] : c.bad) {
            std::fill(bad.begin() + static_cast<std::ptrdiff_t>(from),
                      bad.begin() + static_cast<std::ptrdiff_t>(to + 1), true);
            singles += from == to ? 1 : 0;
        }
        const std::string out = dir.file(std::string("worn-") + std::to_string(&c - cases));
        fs::create_directory(out);
        BackupJobInput input = backup_test::EverythingOf(data, reader, out);
        input.hooks.pieceSize = 64 * 1024;
        const std::string cardPath = card.path();
        auto failed = std::make_shared<std::uint64_t>(0);
        input.hooks.readSource = [&bad, cardPath, failed](const CString&, std::uint64_t position,
                                                          std::span<BYTE> buffer) {
            for (std::uint64_t s = position / 512; s * 512 < position + buffer.size() && s < bad.size();
                 ++s) {
                if (bad[s]) {
                    ++*failed;
                    return false;
                }
            }
            return ReadCardBytes(cardPath, position, buffer);
        };
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteImageBackup(input), kResultDone) << c.what;
        // A 64 KiB piece is halved 7 times down to one sector; a long stretch costs a run of failed
        // reads and the searches for its end.
        const std::uint64_t most = singles * 9 + static_cast<std::uint64_t>(c.longStretches) * 120;
        std::cout << "[ figures  ] " << c.what << ": " << *failed << " failed reads (most allowed " << most
                  << ")\n";
        EXPECT_GE(*failed, singles) << c.what << ": a bad sector costs a read of its own";
        EXPECT_LE(*failed, most) << c.what;

        // Every sector of the recording holds the card's bytes, or zeros exactly where reads failed.
        std::uint64_t checked = 0;
        std::uint64_t recordingBytes = 0;
        std::uint64_t zeroed = 0;
        std::uint64_t wrong = 0;
        std::uint64_t firstWrong = 0;
        for (const std::string& file : ImagesIn(FoldersIn(out).at(0))) {
            const PeekedImage image = Peek(file);
            for (const PeekedEntry& entry : image.entries) {
                if (entry.start < first * 512 || entry.end >= (std::uint64_t{place.lastSector} + 1) * 512) {
                    continue;
                }
                recordingBytes += entry.count;
                for (std::uint64_t at = 0; at < entry.count; at += 512) {
                    const std::uint64_t n = std::min<std::uint64_t>(512, entry.count - at);
                    const std::uint64_t sector = (entry.start + at) / 512;
                    const auto saved = image.plain.begin() + static_cast<std::ptrdiff_t>(entry.offset + at);
                    const bool same =
                        bad[sector]
                            ? std::all_of(saved, saved + static_cast<std::ptrdiff_t>(n),
                                          [](BYTE b) { return b == 0; })
                            : std::equal(saved, saved + static_cast<std::ptrdiff_t>(n),
                                         cardBytes.begin() + static_cast<std::ptrdiff_t>(entry.start + at));
                    if (!same && wrong++ == 0) {
                        firstWrong = sector;
                    }
                    zeroed += bad[sector] ? n : 0;
                }
                checked += entry.count;
            }
        }
        EXPECT_EQ(wrong, 0u) << c.what << ": sectors not as the card holds them, the first " << firstWrong;
        EXPECT_GE(checked, length * 512) << c.what;

        // The message names the recording with the share of it written as zeros.
        char size[32];
        if (zeroed < (1u << 20)) {
            std::snprintf(size, sizeof size, "%.1fKB", static_cast<double>(zeroed) / 1024);
        } else {
            std::snprintf(size, sizeof size, "%.1fMB", static_cast<double>(zeroed) / (1 << 20));
        }
        const std::uint64_t tenths = zeroed * 1000 / recordingBytes;
        const std::string share = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
        const std::vector<std::string> texts = prompts.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.what;
        EXPECT_EQ(texts[0],
                  "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかった部分を0"
                  "で埋めてバックアップしました。\n" +
                      named + "（0で埋めた部分：" + size + "、記録の" + share + "）")
            << c.what;
        DrainQueue();
    }
}

// The bytes of a card's image file go through the kernel's copy, whose I/O error does not say
// whether the card's image or the output failed. After one, the run reads and writes the rest
// itself: a copy that failed once goes on and the images still hold the card's bytes, while an
// output that keeps failing is named as a failed write (and a full disk as a full disk).
TEST_F(ImageBackup, AnIoErrorOfTheKernelsCopyGoesOnThroughReadsAndWrites) {
    struct Case {
        const char* what;
        int error; // the errno of the output at the second content entry of the first image
        bool once; // only the first call there fails
        BYTE result;
        const char* message; // the start of the one message shown; null: none
    };
    const Case cases[] = {
        {"one failed copy", EIO, true, kResultDone, nullptr},
        {"an output that fails", EIO, false, kResultFailed, "バックアップファイルに書き込めませんでした。"},
        {"a full disk", ENOSPC, false, kResultFailed, "保存先の空き容量が不足しています。"},
    };
    for (const Case& c : cases) {
        const std::string out = dir_.file(std::string("out-") + std::to_string(&c - cases));
        fs::create_directory(out);
        BackupJobInput input = AllOf(cardData_, cardReader_, out);
        input.hooks.unscrambledImages = true;
        // Each call of the output's fault hook: the image, the entry before which it came, the
        // bytes the file held.
        struct Call {
            WORD image;
            DWORD entry;
            std::uint64_t offset;
        };
        struct State {
            WORD image = 0;
            DWORD entry = 0;
            bool armed = false;
            bool fired = false;
            std::vector<Call> calls;
        };
        auto state = std::make_shared<State>();
        // The second content entry: the head entry and the nine of the system groups come first.
        constexpr DWORD failing = 11;
        input.hooks.beforeEntry = [state](WORD t, DWORD e) {
            state->image = t;
            state->entry = e;
            state->armed = state->armed || (t == 0 && e == failing);
        };
        input.hooks.writeFault = [state, c](const std::string&, std::uint64_t offset) {
            state->calls.push_back({state->image, state->entry, offset});
            if (!state->armed || state->image != 0 || (c.once && state->fired)) {
                return 0;
            }
            state->fired = true;
            return c.error;
        };
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteImageBackup(input), c.result) << c.what;
        ASSERT_TRUE(state->fired) << c.what;
        const std::vector<std::string> texts = prompts.Texts();
        if (c.message == nullptr) {
            EXPECT_TRUE(texts.empty()) << c.what;
        } else {
            ASSERT_EQ(texts.size(), 1u) << c.what;
            EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << c.what << ": " << texts[0];
            EXPECT_TRUE(FoldersIn(out).empty()) << c.what;
            DrainQueue();
            continue;
        }

        // Every content entry but each image's last (whose calls end with the tail block): its
        // calls and its bytes.
        struct Appended {
            bool beforeFault;
            std::size_t calls;
            std::uint64_t bytes;
            std::uint64_t largestCall;
        };
        std::vector<Appended> entries;
        for (std::size_t i = 0; i < state->calls.size();) {
            std::size_t next = i;
            while (next < state->calls.size() && state->calls[next].image == state->calls[i].image &&
                   state->calls[next].entry == state->calls[i].entry) {
                ++next;
            }
            const Call& call = state->calls[i];
            if (call.entry != 0 && next < state->calls.size() && state->calls[next].image == call.image) {
                Appended entry{call.image == 0 && call.entry < failing, next - i,
                               state->calls[next].offset - call.offset, 0};
                for (std::size_t k = i; k < next; ++k) {
                    const std::uint64_t end =
                        k + 1 < next ? state->calls[k + 1].offset : state->calls[next].offset;
                    entry.largestCall = std::max(entry.largestCall, end - state->calls[k].offset);
                }
                entries.push_back(entry);
            }
            i = next;
        }
        // The entry whose copy failed is read and written in pieces of the run's buffer, and so is
        // every entry after it: the kernel's copy stays off. Before it an entry larger than such a
        // piece went into the file in one call: the kernel's copy.
        const auto faulted =
            std::find_if(entries.begin(), entries.end(), [](const Appended& e) { return !e.beforeFault; });
        ASSERT_NE(faulted, entries.end()) << c.what;
        ASSERT_GT(faulted->calls, 2u) << c.what << ": the failed copy, then pieces";
        const std::uint64_t piece = faulted->largestCall;
        bool copiedWhole = false;
        for (const Appended& entry : entries) {
            if (entry.beforeFault) {
                EXPECT_EQ(entry.calls, 1u) << c.what;
                copiedWhole = copiedWhole || entry.bytes > piece;
            } else {
                EXPECT_LE(entry.largestCall, piece) << c.what;
            }
        }
        EXPECT_GT(entries.end() - faulted, 2) << c.what << ": entries after the fault";
        EXPECT_TRUE(copiedWhole) << c.what << ": the kernel copied an entry before the fault";

        std::vector<PeekedImage> images;
        for (const std::string& file : ImagesIn(FoldersIn(out).at(0))) {
            images.push_back(Peek(file));
        }
        ASSERT_GE(images.size(), 2u) << c.what;
        ExpectCardBytes(images);
        DrainQueue();
    }
}

// A card's image that ends early under the kernel's copy, within a sector of the first image's
// second content run: the run fails as a read of its source, not as a write of its output.
TEST_F(ImageBackup, ACardImageThatEndsUnderTheKernelsCopyFailsAsItsSource) {
    const std::string first = dir_.file("first");
    fs::create_directory(first);
    BackupJobInput input = AllOf(cardData_, cardReader_, first);
    input.hooks.unscrambledImages = true;
    ASSERT_EQ(WriteImageBackup(input), kResultDone);
    const PeekedImage image = Peek(ImagesIn(FoldersIn(first).at(0)).at(0));
    ASSERT_GT(image.entries.size(), 12u);
    ASSERT_GT(image.entries[11].count, 1024u);
    const std::uint64_t cut = image.entries[11].start + 512 + 700;

    const std::string out = dir_.file("out");
    fs::create_directory(out);
    input.destination = CString::FromUtf8(out);
    const std::string cardPath = card_->path();
    input.hooks.beforeEntry = [cardPath, cut](WORD t, DWORD e) {
        if (t == 0 && e == 11) {
            fs::resize_file(cardPath, cut);
        }
    };
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(WriteImageBackup(input), kResultFailed);
    const std::vector<std::string> texts = prompts.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("バックアップ元を読み込めませんでした。", 0), 0u) << texts[0];
    EXPECT_TRUE(FoldersIn(out).empty());
}

// A card that cannot be opened at all: the reader keeps the open's own error, which tells a
// missing image from one that is no drive (and either from a sector the medium cannot read).
TEST_F(ImageBackup, ASourceThatCannotBeOpenedKeepsTheOpensOwnError) {
    const struct {
        const char* what;
        std::function<void(const std::string& path)> arrange;
        SysStatus status;
    } cases[] = {
        {"a folder in the image's place", [](const std::string& path) { fs::create_directory(path); },
         SysStatus::NotADrive},
        {"no image", [](const std::string&) {}, SysStatus::NotFound},
    };
    const std::string cardPath = card_->path();
    fs::rename(cardPath, cardPath + ".moved");
    for (const auto& c : cases) {
        c.arrange(cardPath);
        const BackupJobInput input = AllOf(cardData_, cardReader_, dir_.file("out"));
        CBackupSourceReader reader(input);
        CBackupImage::Entry entry;
        entry.content = true;
        entry.byteCount = 512;
        std::array<BYTE, 512> buffer{};
        CString failure;
        EXPECT_FALSE(reader.Read(entry, 0, buffer, failure)) << c.what;
        EXPECT_EQ(reader.GetReadError().status, c.status) << c.what;
        EXPECT_EQ(failure.ToUtf8().rfind("バックアップ元を読み込めませんでした。\n" + cardPath, 0), 0u)
            << c.what << ": " << failure.ToUtf8();
        fs::remove(cardPath);
    }
    fs::rename(cardPath + ".moved", cardPath);
}

// Runs killed midway into the destination: the next run removes the files they left half written
// and the folders of a run that finished nothing, and names the folder whose backup stays
// incomplete (which keeps its marker, and every later run names it again) and the one it removed. A file that
// another run still writes stays, and so does a file outside the job folders.
TEST_F(ImageBackup, TheHalfWrittenFilesOfKilledRunsGoAtTheNextRun) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    const auto put = [](const std::string& path) { std::ofstream(path, std::ios::binary) << "half"; };
    // Killed while writing its second image.
    const std::string killed = backup_test::MakeKilledJobFolder(out, CTime(2026, 1, 1, 0, 0, 0));
    put(killed + "/0000000001_20240517_090000.bak");
    put(killed + "/0000000002_20240517_091500.bak" + kBackupTemporarySuffix);
    // A folder-layout run killed in its first file.
    const std::string emptied = backup_test::MakeKilledJobFolder(out, CTime(2026, 1, 1, 0, 1, 0));
    fs::create_directories(emptied + "/ch1/normal");
    fs::create_directories(emptied + "/log");
    put(emptied + "/ch1/normal/0001.vdd" + kBackupTemporarySuffix);
    // A run still writing.
    CBackupRunFiles running;
    ASSERT_TRUE(running.MakeJobFolder(CString::FromUtf8(out), CTime(2026, 1, 1, 0, 2, 0)).ok());
    CBackupOutputFile live(running);
    ASSERT_TRUE(live.Create(running.GetJobFolder() + "/0000000001_20240517_090000.bak").ok());
    // The user's own file.
    put(out + "/notes.part");

    {
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteImageBackup(AllOf(cardData_, cardReader_, out)), kResultDone);
        const std::vector<std::string> texts = prompts.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0],
                  "途中で終了したバックアップの書きかけのファイルを削除しました。\n"
                  "次のフォルダのバックアップは完全ではありません。\n" +
                      killed +
                      "\n次のフォルダには完成したファイルがなかったため、フォルダを削除しました。\n" +
                      emptied);
    }
    EXPECT_TRUE(fs::exists(killed + "/0000000001_20240517_090000.bak"));
    EXPECT_FALSE(fs::exists(killed + "/0000000002_20240517_091500.bak" + kBackupTemporarySuffix));
    // Still incomplete, and marked so.
    EXPECT_TRUE(fs::exists(killed + "/" + kRunMarkerName));
    EXPECT_FALSE(fs::exists(emptied));
    EXPECT_TRUE(
        fs::exists(running.GetJobFolder() + "/0000000001_20240517_090000.bak" + kBackupTemporarySuffix));
    EXPECT_TRUE(fs::exists(running.GetJobFolder() + "/" + kRunMarkerName));
    EXPECT_TRUE(fs::exists(out + "/notes.part"));
    EXPECT_TRUE(fs::exists(out + "/20260304_050607"));

    // The run after has nothing left to remove; it names the incomplete folder again.
    test_progress::ScriptedPresenter prompts;
    ASSERT_EQ(WriteImageBackup(AllOf(cardData_, cardReader_, out)), kResultDone);
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{backup_test::KilledRunMessage(false, false, killed)});
    live.Discard();
}

// The clean-up of killed runs removes only what a run of the program began and could not finish:
// in a job folder that holds the marker of a run no process holds, the writers' temporary names
// in the places they write them. A folder named like a job folder that the program did not make
// (no marker, or a file of the marker's name that is not ours), a live run's folder, and every
// other file and folder, however nested, whether a program holds it open or not, stay as they
// are; the next run says nothing of them. A link in a killed run's folder is never followed.
TEST_F(ImageBackup, TheCleanUpOfKilledRunsKeepsWhatItDidNotMake) {
    const auto put = [](const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    const std::string tmp = kBackupTemporarySuffix;
    struct Case {
        const char* what;
        // Makes the folder in the destination, answers its files that must stay.
        std::function<std::vector<std::string>(const std::string& out)> arrange;
        // The folder the next run names (the killed run's), if any, and whether it removed files.
        const char* named;
        bool removed;
    };
    const Case cases[] = {
        {"a user's folder named like a job folder, with a browser's download being written",
         [&](const std::string& out) {
             const std::string folder = out + "/20240517_090000";
             put(folder + "/photos/holiday.mp4.part", "half a download");
             put(folder + "/lecture.part", "the user's own");
             return std::vector<std::string>{folder + "/photos/holiday.mp4.part", folder + "/lecture.part"};
         },
         nullptr, false},
        {"a user's folder named like a job folder, with names shaped as the writers' temporary ones",
         [&](const std::string& out) {
             const std::string folder = out + "/20240517_090001";
             put(folder + "/0000000001_20240517_090000.bak" + tmp, "not ours");
             put(folder + "/ch1/normal/0000000001,2024.05.17,09.00.00.vdd" + tmp, "not ours");
             return std::vector<std::string>{folder + "/0000000001_20240517_090000.bak" + tmp,
                                             folder + "/ch1/normal/0000000001,2024.05.17,09.00.00.vdd" + tmp};
         },
         nullptr, false},
        {"a folder whose file of the marker's name is not a marker",
         [&](const std::string& out) {
             const std::string folder = out + "/20240517_090002";
             put(folder + "/" + kRunMarkerName, "the user's notes");
             put(folder + "/movie.avi" + tmp, "not ours");
             return std::vector<std::string>{folder + "/" + kRunMarkerName, folder + "/movie.avi" + tmp};
         },
         nullptr, false},
        {"a killed run's folder that the user put files into, nested and beside ours",
         [&](const std::string& out) {
             const std::string folder = backup_test::MakeKilledJobFolder(out, CTime(2024, 5, 17, 9, 0, 3));
             put(folder + "/0000000001_20240517_090000.bak" + tmp, "ours, half written");
             put(folder + "/photos/holiday.mp4" + tmp, "the user's, in a folder the program did not make");
             put(folder + "/photos/holiday.mp4.part", "a download being written");
             put(folder + "/lecture.part", "the user's own");
             put(folder + "/ch1/normal/notes.txt", "the user's own");
             return std::vector<std::string>{folder + "/photos/holiday.mp4" + tmp,
                                             folder + "/photos/holiday.mp4.part", folder + "/lecture.part",
                                             folder + "/ch1/normal/notes.txt"};
         },
         "20240517_090003", true},
        {"a killed run's folder whose layout folders are links to the user's folders elsewhere",
         [&](const std::string& out) {
             const std::string folder = backup_test::MakeKilledJobFolder(out, CTime(2024, 5, 17, 9, 0, 4));
             const std::string video = out + ".elsewhere/video";
             const std::string sound = out + ".elsewhere/sound";
             put(video + "/normal/holiday.vdd", "the user's");
             put(video + "/normal/holiday.vdx" + tmp, "the user's, named as ours");
             put(sound + "/holiday.add" + tmp, "the user's, named as ours");
             put(sound + "/holiday.adx", "the user's");
             fs::create_directory_symlink(video, folder + "/ch1");
             fs::create_directories(folder + "/audio");
             fs::create_directory_symlink(sound, folder + "/audio/normal");
             return std::vector<std::string>{video + "/normal/holiday.vdd",
                                             video + "/normal/holiday.vdx" + tmp,
                                             sound + "/holiday.add" + tmp, sound + "/holiday.adx"};
         },
         "20240517_090004", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir_.file("out-" + std::to_string(&c - cases));
        fs::create_directory(out);
        const std::vector<std::string> kept = c.arrange(out);
        // A program that writes the first file holds it open, without a lock.
        const int open = ::open(kept.front().c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(open, 0);
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteImageBackup(AllOf(cardData_, cardReader_, out)), kResultDone);
        ::close(open);
        const std::vector<std::string> texts = prompts.Texts();
        if (c.named != nullptr) {
            const std::string folder = out + "/" + c.named;
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], backup_test::KilledRunMessage(c.removed, false, folder));
            EXPECT_FALSE(fs::exists(folder + "/0000000001_20240517_090000.bak" + tmp));
            // Kept, and still marked as incomplete.
            EXPECT_TRUE(fs::exists(folder + "/" + kRunMarkerName));
        } else {
            EXPECT_TRUE(texts.empty()) << texts.at(0);
        }
        for (const std::string& file : kept) {
            EXPECT_TRUE(fs::exists(file)) << file;
        }
        EXPECT_TRUE(fs::exists(out + "/20260304_050607"));
    }
}

// A run killed right after it made its marker, before the marker's text was written, leaves it
// empty or cut short: the next run knows it as a killed run's (no live run holds its lock) and
// removes the folder that holds nothing finished. One whose lock a live run holds stays.
TEST_F(ImageBackup, AMarkerCutShortIsAKilledRunsUnlessItsLockIsHeld) {
    struct Case {
        const char* what;
        std::size_t markerBytes; // what the kill left of the marker's text
        bool locked;             // a live run holds the marker's lock
    };
    const Case cases[] = {
        {"an empty marker", 0, false},
        {"a marker cut in its first line", 7, false},
        {"an empty marker a live run holds", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir_.file("out-" + std::to_string(&c - cases));
        fs::create_directory(out);
        const std::string killed = backup_test::MakeKilledJobFolder(out, CTime(2026, 1, 1, 0, 0, 0));
        fs::resize_file(killed + "/" + kRunMarkerName, c.markerBytes);
        const int held = c.locked ? ::open((killed + "/" + kRunMarkerName).c_str(), O_RDWR) : -1;
        if (c.locked) {
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteImageBackup(AllOf(cardData_, cardReader_, out)), kResultDone);
        if (c.locked) {
            EXPECT_TRUE(prompts.Texts().empty());
            EXPECT_TRUE(fs::exists(killed + "/" + kRunMarkerName));
            ::close(held);
        } else {
            EXPECT_EQ(prompts.Texts(),
                      std::vector<std::string>{backup_test::KilledRunMessage(false, true, killed)});
            EXPECT_FALSE(fs::exists(killed));
        }
        EXPECT_TRUE(fs::exists(out + "/20260304_050607"));
    }
}

// Another run's clean-up that finds a new run's marker before the run holds its lock takes the
// folder for a killed run's: the run leaves that folder to it and backs up whole into a folder of
// its own, the next second's.
TEST_F(ImageBackup, ARunWhoseNewMarkerAnotherCleanUpTookGoesOnInAFolderOfItsOwn) {
    struct Case {
        const char* what;
        bool keepsLock; // the clean-up still holds the marker's lock when the run asks for it
    };
    const Case cases[] = {{"the clean-up removed the marker and the folder", false},
                          {"the clean-up still holds the marker", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir_.file("out-" + std::to_string(&c - cases));
        fs::create_directory(out);
        BackupJobInput input = AllOf(cardData_, cardReader_, out);
        int held = -1;
        bool first = true;
        input.hooks.markerMade = [&](const std::string& marker) {
            if (!std::exchange(first, false)) {
                return;
            }
            if (c.keepsLock) {
                held = ::open(marker.c_str(), O_RDWR);
                ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
            } else {
                EXPECT_EQ(RemoveKilledRunLeftovers(CString::FromUtf8(out)).size(), 1u);
            }
        };
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteImageBackup(input), kResultDone);
        EXPECT_TRUE(prompts.Texts().empty()) << prompts.Texts().at(0);
        const std::string own = out + "/20260304_050608";
        std::vector<std::string> images = ImagesIn(own);
        ASSERT_FALSE(images.empty());
        for (const std::string& image : images) {
            EXPECT_EQ(fs::path(image).extension(), ".bak") << image;
        }
        if (c.keepsLock) {
            // What the clean-up holds is its to remove.
            ::close(held);
            EXPECT_EQ(RemoveKilledRunLeftovers(CString::FromUtf8(out)).size(), 1u);
        }
        EXPECT_EQ(FoldersIn(out), std::vector<std::string>{own});
    }
}

// The clean-up killed at each file or folder it removes: whatever it left, the next run finishes
// the job. A half-named recording set never stays without the temporary by which the next run
// knows it, a finished set stays whole, the marker stays while the folder holds anything, and
// the next run names the folder as incomplete.
TEST_F(ImageBackup, ACleanUpKilledMidwayLeavesWhatTheNextOneFinishes) {
    const std::string tmp = kBackupTemporarySuffix;
    const auto put = [](const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << "bytes of " << fs::path(path).filename().string();
    };
    const std::string model = dir_.file("model");
    fs::create_directory(model);
    const std::string job = backup_test::MakeKilledJobFolder(model, CTime(2026, 1, 1, 0, 0, 0));
    put(job + "/config/set.ini");
    const std::string whole = "0000000001,2024.05.17,09.00.00";
    const std::string half = "0000000002,2024.05.17,09.01.00";
    for (const std::string& set : {whole, half}) {
        put(job + "/ch1/normal/" + set + ".vdx");
        put(job + "/ch1/normal/" + set + ".vdd");
        put(job + "/audio/normal/" + set + ".adx");
    }
    put(job + "/audio/normal/" + whole + ".add");
    // The killed run had named all of the half set but its sound data.
    put(job + "/audio/normal/" + half + ".add" + tmp);
    const std::string name = fs::path(job).filename().string();

    std::size_t removals = 0;
    {
        const std::string counted = dir_.file("counted");
        backup_test::CopyTree(model, counted);
        RemoveKilledRunLeftovers(CString::FromUtf8(counted), [&](const std::string&) {
            ++removals;
            return true;
        });
    }
    ASSERT_EQ(removals, 4u) << "the half set's named files and its temporary";
    for (std::size_t cut = 0; cut <= removals; ++cut) {
        SCOPED_TRACE("killed at removal " + std::to_string(cut + 1));
        const std::string out = dir_.file("out-" + std::to_string(cut));
        backup_test::CopyTree(model, out);
        std::size_t seen = 0;
        RemoveKilledRunLeftovers(CString::FromUtf8(out), [&](const std::string&) { return seen++ < cut; });

        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteImageBackup(AllOf(cardData_, cardReader_, out)), kResultDone);
        const std::vector<std::string> texts = prompts.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], backup_test::KilledRunMessage(cut < removals, false, out + "/" + name));
        std::vector<std::string> left;
        for (const auto& [file, bytes] : backup_test::FilesOf(out + "/" + name)) {
            left.push_back(file);
        }
        EXPECT_EQ(left, (std::vector<std::string>{
                            "audio/normal/" + whole + ".add", "audio/normal/" + whole + ".adx",
                            "ch1/normal/" + whole + ".vdd", "ch1/normal/" + whole + ".vdx", "config/set.ini",
                            kRunMarkerName}));
    }
}

// The folders of a run that wrote every image but could not put the folders' names on the disk:
// the run fails and says so, and keeps the images it wrote whole, marked as incomplete.
TEST_F(ImageBackup, AFolderFlushThatFailsKeepsTheWholeImagesMarked) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(cardData_, cardReader_, out);
    input.hooks.folderSyncFault = [](const std::string& folder, std::uint64_t) {
        return fs::path(folder).filename() == "20260304_050607" ? EIO : 0;
    };
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(WriteImageBackup(input), kResultFailed);
    const std::string job = out + "/20260304_050607";
    const std::vector<std::string> texts = prompts.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("バックアップファイルを保存できませんでした。\n" + job, 0), 0u) << texts[0];
    EXPECT_TRUE(texts[0].ends_with(backup_test::IncompleteNote(job))) << texts[0];
    // The images as a whole run writes them, and the marker.
    const std::string whole = dir_.file("whole");
    fs::create_directory(whole);
    ASSERT_EQ(WriteImageBackup(AllOf(cardData_, cardReader_, whole)), kResultDone);
    const std::vector<std::string> want = ImagesIn(whole + "/20260304_050607");
    std::vector<std::string> got = ImagesIn(job);
    ASSERT_EQ(got.size(), want.size() + 1);
    EXPECT_EQ(fs::path(got.back()).filename(), kRunMarkerName);
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(fs::path(got[i]).filename(), fs::path(want[i]).filename());
        EXPECT_EQ(Peek(got[i]).entries.size(), Peek(want[i]).entries.size()) << got[i];
        EXPECT_EQ(fs::file_size(got[i]), fs::file_size(want[i])) << got[i];
    }
}

// The image backup killed at each of its writes: no image under its name is ever short, and the
// next run removes what the killed one left and says so.
TEST_F(ImageBackup, AKilledRunLeavesNoImageShortUnderItsName) {
    const backup_test::BackupRun run = [&](const std::string& out, const BackupWriteFault& fault) {
        BackupJobInput input = AllOf(cardData_, cardReader_, out);
        input.hooks.writeFault = fault;
        return WriteImageBackup(input);
    };
    const std::string root = dir_.file("kills");
    const std::vector<backup_test::KilledAt> kills = backup_test::KillAtEveryWrite(root, run);
    ASSERT_GE(kills.size(), 3u);
    for (const backup_test::KilledAt& killed : kills) {
        backup_test::ExpectNothingShortUnderItsName(killed, backup_test::WholeRunOf(root));
        backup_test::ExpectTheNextRunCleansUp(killed, backup_test::WholeRunOf(root), run,
                                              backup_test::SameRun::Sizes);
    }
}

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

// A folder of backup images of two cards whose first image read holds fewer sub-blocks than the
// later one: the content counts the larger number (the logs' cameras follow it), while its system
// sectors are those of the image that lent them, with that image's count. The image backup writes
// each card's recording into a set of its own with that card's system sectors and count, and the
// images open again with both cards' recordings; the recorders' folder layout gets a tree of each
// card with that card's settings.
TEST(ImageBackupOfImages, TheLendingImagesSystemSectorsGoWithItsOwnSubBlockCount) {
    struct Case {
        const char* what;
        std::uint8_t firstSubBlocks; // the lending image, read first
        std::uint8_t secondSubBlocks;
        std::uint8_t extraSets;
    };
    const Case cases[] = {
        {"one sub-block, then three", 1, 3, 0},
        {"none, then two", 0, 2, 0},
        {"two with a further block set, then four", 2, 4, 1},
    };
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        const std::string name = std::to_string(&c - cases);
        std::vector<std::unique_ptr<CardImage>> cards;
        std::vector<fixtures::RecordedAreaPlace> areas;
        for (int k = 0; k < 2; ++k) {
            CardImage::Options options;
            options.sectors = 1u << 17;
            options.storedModelId = FindCardModelByNumber(45)->storedId;
            options.subBlocks = k == 0 ? c.firstSubBlocks : c.secondSubBlocks;
            options.extraSets = c.extraSets;
            options.normalSectors = 4000;
            options.eventSectors = 600;
            options.logSectors = 64;
            cards.push_back(
                std::make_unique<CardImage>(dir.file(name + "-card" + std::to_string(k) + ".img"), options));
            RecordedAreaPlan plan;
            plan.startSecond = 600 * k;
            // Apart on the two cards: an image's recording tells its card.
            cards.back()->SetNextSector(1, cards.back()->NormalStart() + 1000u * static_cast<unsigned>(k));
            areas.push_back(cards.back()->AddRecordedArea(plan));
            cards.back()->Write();
        }
        const std::string folder = dir.file(name + "-images");
        fs::create_directory(folder);
        for (std::size_t k = 0; k < 2; ++k) {
            fixtures::BackupImagePlan plan;
            plan.runs = {{areas[k].firstSector, areas[k].lastSector, 0}};
            fixtures::WriteBackupImage(folder + (k == 0 ? "/a.bak" : "/b.bak"), *cards[k], plan);
        }

        CPlayData data;
        CCardReader reader;
        data.SetRawSourceInfo(CString::FromUtf8(folder), 2, CRawCardData::kBackupSource, &reader);
        ASSERT_EQ(data.LoadListsRaw(), 1) << c.what;
        ASSERT_EQ(data.GetNormalCount(), 2) << c.what;
        EXPECT_EQ(data.GetSubBlockCount(), c.secondSubBlocks) << c.what;

        // Into images: each card's recording in a set of its own, with its own card's block sets.
        const std::string images = dir.file(name + "-out");
        fs::create_directory(images);
        BackupJobInput input = backup_test::EverythingOf(data, reader, images);
        {
            test_progress::ScriptedPresenter prompts;
            ASSERT_EQ(WriteImageBackup(input), kResultDone) << c.what;
            EXPECT_TRUE(prompts.Texts().empty()) << c.what << ": " << prompts.Texts().front();
        }
        const std::string job = FoldersIn(images).at(0);
        const std::vector<std::string> files = ImagesIn(job);
        ASSERT_EQ(files.size(), 2u) << c.what;
        std::set<std::size_t> seen;
        for (const std::string& file : files) {
            const PeekedImage image = Peek(file);
            ASSERT_GE(image.entries.size(), 3u) << c.what;
            // The card of the image's one recording.
            const std::size_t k = image.entries[image.entries.size() / 2].start / 512 == areas[1].firstSector;
            seen.insert(k);
            const std::size_t groups = (cards[k]->options().subBlocks + 1u) * (c.extraSets + 1u);
            ASSERT_EQ(image.entries.size(), 1 + 2 * groups + 1) << c.what << ": card " << k;
            const PeekedEntry& content = image.entries[1 + groups];
            EXPECT_EQ(content.start / 512, areas[k].firstSector) << c.what;
            const Bytes cardBytes = ReadFile(cards[k]->path());
            for (std::size_t e = 0; e < image.entries.size(); ++e) {
                const PeekedEntry& entry = image.entries[e];
                EXPECT_TRUE(
                    std::equal(image.plain.begin() + static_cast<std::ptrdiff_t>(entry.offset),
                               image.plain.begin() + static_cast<std::ptrdiff_t>(entry.offset + entry.count),
                               cardBytes.begin() + static_cast<std::ptrdiff_t>(entry.start)))
                    << c.what << ": entry " << e << " is card " << k << "'s sector " << entry.start / 512;
            }
        }
        EXPECT_EQ(seen.size(), 2u) << c.what;

        CPlayData again;
        CCardReader againReader;
        again.SetRawSourceInfo(CString::FromUtf8(job), 1, CRawCardData::kBackupSource, &againReader);
        ASSERT_EQ(again.LoadListsRaw(), 1) << c.what;
        EXPECT_EQ(ShownOf(again.GetRawCard().GetNormalList()), ShownOf(data.GetRawCard().GetNormalList()))
            << c.what;
        EXPECT_TRUE(again.HasCardSystemSectors()) << c.what;

        // Into the recorders' folders: a tree of each card (the first recording's first) with that
        // card's own settings files.
        const std::string folders = dir.file(name + "-folders");
        fs::create_directory(folders);
        input.destination = CString::FromUtf8(folders);
        {
            test_progress::ScriptedPresenter prompts;
            ASSERT_EQ(WriteImageFolderBackup(input), kResultDone) << c.what;
            EXPECT_TRUE(prompts.Texts().empty()) << c.what << ": " << prompts.Texts().front();
        }
        for (std::size_t k = 0; k < 2; ++k) {
            const std::string tree = FoldersIn(folders).at(0) + "/SD" + std::to_string(k + 1);
            EXPECT_TRUE(fs::is_regular_file(tree + "/config/set.ini")) << c.what << ": " << tree;
            EXPECT_EQ(fs::exists(tree + "/config/sdid.ini"),
                      (k == 0 ? c.firstSubBlocks : c.secondSubBlocks) != 0)
                << c.what << ": " << tree;
        }
        DrainQueue();
    }
}

// What the lists of a source show of every recording and log, with each recording's frames as its
// reader gives them: kind ("normal", "event", "log"), start, frames or counts. Sorted, so that two
// sources that hold the same recordings compare equal whatever their list order.
struct Held {
    std::string kind;
    std::int64_t start = 0;
    std::vector<Bytes> frames;
    Shown shown;
    bool operator==(const Held&) const = default;
    bool operator<(const Held& o) const {
        return std::tie(kind, start, frames, shown.length, shown.frames) <
               std::tie(o.kind, o.start, o.frames, o.shown.length, o.shown.frames);
    }
};
std::ostream& operator<<(std::ostream& out, const Held& h) {
    out << h.kind << " " << h.start << " " << h.shown << " frames";
    for (const Bytes& f : h.frames) {
        out << " " << f.size() << "@" << (f.size() > 40 ? static_cast<int>(f[40]) : -1);
    }
    return out;
}

std::vector<Held> HeldBy(CPlayData& data, CCardReader& reader) {
    std::vector<Held> held;
    const auto recordings = [&](const char* kind, const CUnitArray<CQLRecList>& list) {
        const std::vector<Shown> shown = ShownOf(list);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            held.push_back({kind, shown[i].start,
                            backup_test::ExportFramesOf(list[static_cast<int>(i)], reader), shown[i]});
        }
    };
    recordings("normal", data.GetRawCard().GetNormalList());
    recordings("event", data.GetRawCard().GetEventList());
    for (const Shown& log : ShownOf(data.GetRawCard().GetLogList())) {
        held.push_back({"log", log.start, {}, log});
    }
    std::sort(held.begin(), held.end());
    return held;
}

struct TwoCardsCase {
    const char* what;
    bool alike;                        // both cards formatted alike: the same system sectors
    std::array<std::string, 2> names;  // the cards' images in the folder
    bool secondInParts;                // the second card's runs lie in a part file of its image
    bool throughDialog;                // Start in the backup dialog, else the job with small images
    std::vector<std::string> expected; // the new images' names
    std::uint8_t secondFormatId = 5;   // the format id of the second card's areas (the first's is 5)
    bool triggeredEvents = false;      // both cards' events held open by their trigger (two_cards.h)
};

class ImageBackupOfTwoCards : public ::testing::TestWithParam<TwoCardsCase> {
protected:
    ImageBackupOfTwoCards() { test_progress::EnsureQtApplication(); }
    void TearDown() override { DrainQueue(); }
};

// A folder of the images of two cards whose recordings lie at the same card sectors, with frames
// of their own, backed up into images: the new set opens again with every recording and log of
// both cards, each recording with its own card's frames, whichever card's image the folder names
// first, and every image keeps a name of its own. The images of each card go into a set of their
// own; two cards formatted alike, whose recordings would take the same place of one image, too.
TEST_P(ImageBackupOfTwoCards, KeepEveryRecordingOfBothCards) {
    const TwoCardsCase& c = GetParam();
    fixtures::TempDir dir;
    const fixtures::TwoCards two =
        fixtures::BuildTwoCards(dir.path(), c.alike, c.secondFormatId, c.triggeredEvents);
    const std::string folder = dir.file("images");
    fixtures::WriteTwoCardsImages(two, folder, c.names, c.secondInParts);

    // What each card holds, read from the card itself.
    std::vector<Held> expected;
    for (const auto& card : two.cards) {
        CPlayData data;
        CCardReader reader;
        ASSERT_EQ(backup_test::LoadSource(data, reader, card->path()), 1);
        const std::vector<Held> held = HeldBy(data, reader);
        expected.insert(expected.end(), held.begin(), held.end());
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(expected.size(), 14u);
    ASSERT_EQ(std::set<Held>(expected.begin(), expected.end()).size(), expected.size())
        << "the two cards' recordings must differ";

    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(backup_test::LoadSource(data, reader, folder), 1);
    ASSERT_EQ(data.GetRawSourceKind(), CRawCardData::kBackupSource);
    ASSERT_EQ(HeldBy(data, reader), expected) << "the folder opens with both cards' recordings";

    const std::string out = dir.file("out");
    fs::create_directory(out);
    test_progress::ScriptedPresenter prompts;
    if (c.throughDialog) {
        EXPECT_EQ(backup_test::RunWholeBackupDialog(data, &reader, 0x10, data.GetModel(), out,
                                                    CBackupDLG::kIdcImageForm),
                  IDOK)
            << c.what;
        ASSERT_EQ(prompts.Requests().size(), 1u) << c.what;
        EXPECT_EQ(prompts.Requests()[0].text.ToUtf8(), "完了しました") << c.what;
    } else {
        BackupJobInput input = backup_test::EverythingOf(data, reader, out);
        input.hooks.imageContentLimit = 48 * 1024;
        ASSERT_EQ(WriteImageBackup(input), kResultDone) << c.what;
        EXPECT_TRUE(prompts.Texts().empty()) << c.what << ": " << prompts.Texts().front();
    }

    const std::vector<std::string> jobs = FoldersIn(out);
    ASSERT_EQ(jobs.size(), 1u) << c.what;
    std::vector<std::string> names;
    for (const std::string& file : ImagesIn(jobs[0])) {
        names.push_back(fs::path(file).filename().string());
        // An image maps each card sector it holds to one place: no two of its runs overlap.
        std::vector<PeekedEntry> runs = Peek(file).entries;
        std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        for (std::size_t e = 1; e < runs.size(); ++e) {
            EXPECT_GT(runs[e].start, runs[e - 1].end)
                << c.what << ": " << names.back() << " holds card sector " << runs[e].start / 512 << " twice";
        }
    }
    EXPECT_EQ(names, c.expected) << c.what;
    // Each new image is one card's: every run it holds is that card's bytes, whether or not the
    // cards' system sectors tell them apart.
    for (const std::string& file : ImagesIn(jobs[0])) {
        const PeekedImage image = Peek(file);
        std::vector<std::size_t> owners;
        for (std::size_t k = 0; k < 2; ++k) {
            if (std::all_of(image.entries.begin(), image.entries.end(), [&](const PeekedEntry& e) {
                    std::vector<BYTE> bytes(e.count);
                    return ReadCardBytes(two.cards[k]->path(), e.start, bytes) &&
                           std::equal(bytes.begin(), bytes.end(),
                                      image.plain.begin() + static_cast<std::ptrdiff_t>(e.offset));
                })) {
                owners.push_back(k);
            }
        }
        EXPECT_EQ(owners.size(), 1u) << c.what << ": " << image.name << " holds the runs of " << owners.size()
                                     << " cards";
    }

    CPlayData again;
    CCardReader againReader;
    ASSERT_EQ(backup_test::LoadSource(again, againReader, jobs[0]), 1) << c.what;
    EXPECT_EQ(again.GetNormalCount(), 8) << c.what;
    EXPECT_EQ(again.GetEventCount(), 4) << c.what;
    EXPECT_EQ(again.GetLogCount(), 2) << c.what;
    EXPECT_EQ(HeldBy(again, againReader), expected) << c.what;
}

const std::vector<std::string> kOneImageEach = {"0000000001_20240517_090000-2.bak",
                                                "0000000001_20240517_090000.bak"};

std::string TwoCardsCaseName(const ::testing::TestParamInfo<TwoCardsCase>& info) {
    std::string name;
    bool upper = true;
    for (const char* p = info.param.what; *p != 0; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)) != 0) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else if (*p == ' ') {
            upper = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageBackupOfTwoCards,
    ::testing::Values(
        TwoCardsCase{"the first card's image first", false, {"a.bak", "b.bak"}, false, true, kOneImageEach},
        TwoCardsCase{"the second card's image first", false, {"b.bak", "a.bak"}, false, true, kOneImageEach},
        TwoCardsCase{"cards formatted alike", true, {"a.bak", "b.bak"}, false, true, kOneImageEach},
        TwoCardsCase{"format ids apart, the lower id's image first",
                     false,
                     {"a.bak", "b.bak"},
                     false,
                     true,
                     kOneImageEach,
                     7},
        TwoCardsCase{"format ids apart, the higher id's image first",
                     false,
                     {"b.bak", "a.bak"},
                     false,
                     true,
                     kOneImageEach,
                     7},
        TwoCardsCase{"cards alike with triggered events, the first card's image first",
                     true,
                     {"a.bak", "b.bak"},
                     false,
                     true,
                     kOneImageEach,
                     5,
                     true},
        TwoCardsCase{"cards alike with triggered events, the second card's image first",
                     true,
                     {"b.bak", "a.bak"},
                     false,
                     true,
                     kOneImageEach,
                     5,
                     true},
        TwoCardsCase{"cards apart with triggered events",
                     false,
                     {"b.bak", "a.bak"},
                     false,
                     true,
                     kOneImageEach,
                     5,
                     true},
        TwoCardsCase{
            "the second card's runs in a part file", false, {"a.bak", "b.bak"}, true, true, kOneImageEach},
        TwoCardsCase{"several images per card",
                     false,
                     {"a.bak", "b.bak"},
                     false,
                     false,
                     {"0000000001_20240517_090000-2.bak", "0000000001_20240517_090000.bak",
                      "0000000004_20240517_093000-2.bak", "0000000004_20240517_093000.bak"}}),
    TwoCardsCaseName);

} // namespace
