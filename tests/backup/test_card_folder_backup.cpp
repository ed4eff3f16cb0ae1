// The folder-layout backup of a raw-layout card: recordings of numbered H.264 and JPEG pictures
// with a sound block per frame, a trigger moment, an area the recorder never closed, an event
// recording, a log and a wrapped log with item records. The sets are read with the test's own
// peeks, the logs' sentences checked against checksums the test computes, and the folder opened
// as a file-layout source: the same recordings, each frame showing its number and each sound
// chunk its frame's block.
#include "backup/backup_files.h"
#include "backup/backup_job.h"
#include "backup/card_area_headers.h"
#include "backup/planned_image.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/core/paths.h"
#include "playback/play_data.h"
#include "records/ql_area_dat.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/backup/killed_runs.h"
#include "tests/fixtures/folder_cards.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/raw_area.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using backup_test::DrainQueue;
using backup_test::Entries;
using backup_test::FilesOf;
using backup_test::PeekedSet;
using backup_test::PeekSets;
using backup_test::Played;
using backup_test::PlayFileSource;
using backup_test::PostAt;
using fixtures::Bytes;

class CardFolderBackup : public ::testing::Test {
protected:
    // The card's cameras: one by default.
    virtual fixtures::FolderCardOptions Options() const { return {}; }

    void SetUp() override {
        fixtures::FolderCardOptions options = Options();
        options.storedModelId = FindCardModelByNumber(17)->storedId;
        card_ = fixtures::BuildFolderCard(dir_.file("card.img"), options);
        data_.SetRawSourceInfo(CString::FromUtf8(card_.image->path()), 1, CRawCardData::kCardSource,
                               &reader_);
        ASSERT_EQ(data_.LoadListsRaw(), 1);
        ASSERT_EQ(data_.GetModel(), 17);
    }
    void TearDown() override { DrainQueue(); }

    BackupJobInput AllOf(const std::string& destination) {
        return backup_test::EverythingOf(data_, reader_, destination);
    }

    fixtures::TempDir dir_;
    fixtures::FolderCard card_;
    CPlayData data_;
    CCardReader reader_;
};

// The cameras of a card and of its recordings: the settings sectors of further cameras that
// follow each area's start header are those its recording has, whatever the card holds.
struct CameraCase {
    const char* name;
    std::uint8_t subBlocks;
    int cameras;
};

class CardFolderCameras : public CardFolderBackup, public ::testing::WithParamInterface<CameraCase> {
protected:
    fixtures::FolderCardOptions Options() const override {
        fixtures::FolderCardOptions options;
        options.subBlocks = GetParam().subBlocks;
        options.cameras = GetParam().cameras;
        return options;
    }
};

INSTANTIATE_TEST_SUITE_P(Cases, CardFolderCameras,
                         ::testing::Values(CameraCase{"OneCamera", 0, 1},
                                           CameraCase{"OneCameraOnACardOfTwo", 1, 1},
                                           CameraCase{"TwoCameras", 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(CardFolderCameras, ACardBecomesAFolderThatPlaysTheSameRecordings) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    ASSERT_EQ(WriteCardFolderBackup(AllOf(out)), kResultDone);
    const std::vector<std::string> jobs = Entries(out);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string job = jobs[0];
    EXPECT_EQ(fs::path(job).filename().string(), "20260304_050607");
    // No file is left beside the folders.
    for (const auto& entry : fs::directory_iterator(job)) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }

    const std::vector<PeekedSet> normal = PeekSets(job, false);
    const std::vector<PeekedSet> event = PeekSets(job, true);
    std::vector<std::string> names;
    for (const auto& sets : {normal, event}) {
        for (const PeekedSet& s : sets) {
            names.push_back(s.name);
        }
    }
    // The first second of the first recording holds 10 of its 30 frames: they do not end a set.
    EXPECT_EQ(names,
              (std::vector<std::string>{"0000000001,2024.05.17,09.01.00", "0000000002,2024.05.17,09.03.00",
                                        "0000000003,2024.05.17,09.05.00", "0000000001,2024.05.17,09.04.00"}));
    ASSERT_EQ(normal.size() + event.size(), card_.recordings.size());
    for (std::size_t r = 0; r < card_.recordings.size(); ++r) {
        const fixtures::FolderCardRecording& want = card_.recordings[r];
        const PeekedSet& set = r < normal.size() ? normal[r] : event[r - normal.size()];
        ASSERT_EQ(set.frames.size(), static_cast<std::size_t>(want.frames)) << want.what;
        EXPECT_EQ(set.trailerCount, static_cast<std::uint32_t>(want.frames)) << want.what;
        ASSERT_EQ(set.sound.size(), set.frames.size()) << want.what;
        for (int k = 0; k < want.frames; ++k) {
            const auto& frame = set.frames[static_cast<std::size_t>(k)];
            // Every area's clip begins with a key frame, and has one every 8 frames.
            const int inArea = k % want.areaFrames.front();
            EXPECT_EQ(frame.codec, want.jpeg ? 1 : (inArea % 8 == 0 ? 5 : 6)) << want.what << " frame " << k;
            EXPECT_EQ(set.sound[static_cast<std::size_t>(k)],
                      fixtures::FolderFrameSound(want.firstNumber + k))
                << want.what << " frame " << k;
            if (want.jpeg) {
                ASSERT_GE(frame.data.size(), 2u);
                EXPECT_EQ(frame.data[frame.data.size() - 2], 0xFF);
                EXPECT_EQ(frame.data.back(), 0xD9);
            }
        }
        // A trigger moment marks its frame.
        EXPECT_EQ(set.frames[0].kind == 3, want.trigger) << want.what;
        EXPECT_EQ(set.trailerMarks, want.trigger ? 0x80 : 0x00) << want.what;
    }

    // The folder opens as a file-layout source with the same recordings, pictures and sound.
    const std::vector<Played> played = PlayFileSource(job, false);
    const std::vector<Played> playedEvents = PlayFileSource(job, true);
    ASSERT_EQ(played.size(), 3u);
    ASSERT_EQ(playedEvents.size(), 1u);
    for (std::size_t r = 0; r < card_.recordings.size(); ++r) {
        const fixtures::FolderCardRecording& want = card_.recordings[r];
        const Played& got = r < played.size() ? played[r] : playedEvents[r - played.size()];
        std::vector<int> numbers;
        std::vector<Bytes> sound;
        for (int k = 0; k < want.frames; ++k) {
            numbers.push_back(want.firstNumber + k);
            sound.push_back(fixtures::FolderFrameSound(want.firstNumber + k));
        }
        EXPECT_EQ(got.numbers, numbers) << want.what;
        EXPECT_EQ(got.sound, sound) << want.what;
        const BYTE type = want.event ? CPlayData::kTypeRawEvent : CPlayData::kTypeRawNormal;
        const WORD index = static_cast<WORD>(want.event ? r - played.size() : r);
        EXPECT_EQ(got.start, data_.GetEntryStartTime(index, type).GetTime()) << want.what;
    }

    // Settings: set.ini, and on a card of further cameras the card's identifier, UTF-8 with its
    // byte-order mark and no line end.
    EXPECT_TRUE(fs::exists(job + "/config/set.ini"));
    if (GetParam().subBlocks == 0) {
        EXPECT_FALSE(fs::exists(job + "/config/sdid.ini"));
    } else {
        const Bytes sdid = backup_test::ReadWholeFile(job + "/config/sdid.ini");
        const std::string text(sdid.begin(), sdid.end());
        EXPECT_EQ(text.rfind("\xEF\xBB\xBFsdid=", 0), 0u) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
}

TEST_F(CardFolderBackup, TheVersionFileOfTheMountedCardIsCopied) {
    // The card as a removable disk whose first partition is mounted with its config folder.
    fixtures::SysfsTree tree(dir_.file("system"));
    tree.AddDisk("sdb", 8, 16, 1u << 17, true);
    tree.AddPartition("sdb", "sdb1", 8, 17, 1, 63, (1u << 17) - 63);
    const std::string device = tree.AddDeviceImage("sdb", 0);
    fs::copy_file(card_.image->path(), device, fs::copy_options::overwrite_existing);
    const std::string mounted = dir_.file("mounted");
    fs::create_directories(mounted + "/config");
    std::ofstream(mounted + "/config/Version.ini") << "VERSION=1.23";
    tree.AddMount(mounted, 8, 17, "vfat", "/dev/sdb1");
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(device), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.LoadListsRaw(), 1);

    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(out);
    input.data = &data;
    input.reader = &reader;
    input.roots = tree.Roots();
    ASSERT_EQ(WriteCardFolderBackup(input), kResultDone);
    const Bytes copied = backup_test::ReadWholeFile(Entries(out).at(0) + "/config/Version.ini");
    EXPECT_EQ(std::string(copied.begin(), copied.end()), "VERSION=1.23");

    // A card that is not mounted has none, and that is no failure.
    const std::string other = dir_.file("other");
    fs::create_directory(other);
    ASSERT_EQ(WriteCardFolderBackup(AllOf(other)), kResultDone);
    EXPECT_FALSE(fs::exists(Entries(other).at(0) + "/config/Version.ini"));
}

TEST_F(CardFolderBackup, LogsBecomeSentencesWithTheirItems) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    ASSERT_EQ(WriteCardFolderBackup(AllOf(out)), kResultDone);
    const std::string log = Entries(out).at(0) + "/log";
    const std::vector<std::string> files = backup_test::FileNames(log);
    ASSERT_EQ(files.size(), 2u);
    // The logs begin in the same second: the one with items is the wrapped one.
    std::vector<std::pair<int, std::vector<std::string>>> logs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::vector<std::string> lines = backup_test::SentencesOf(log + "/" + files[i]);
        ASSERT_FALSE(lines.empty());
        std::map<std::string, int> kinds;
        std::vector<std::string> items;
        for (const std::string& line : lines) {
            const std::string tag = line.substr(0, line.find(','));
            ++kinds[tag];
            if (tag == "$QLDRL2") {
                // "$QLDRL2," the item's bytes in hexadecimal, and an empty field.
                const std::size_t data = line.find(',') + 1;
                items.push_back(line.substr(data, line.find(',', data) - data));
            }
        }
        EXPECT_EQ(lines.front().substr(0, 8), "$QLDRL3,") << files[i];
        EXPECT_EQ(kinds["$QLDRL3"], 1) << files[i];
        EXPECT_EQ(kinds["$GPRMC"], kinds["$GPGGA"]) << files[i];
        logs.emplace_back(kinds["$QLDRL"], items);
    }
    std::sort(logs.begin(), logs.end());
    // Every sample of a log once: its first record and all the others but its history record
    // and its item records.
    EXPECT_EQ(logs[0].first, 29);
    EXPECT_TRUE(logs[0].second.empty());
    EXPECT_EQ(logs[1].first, 47);
    EXPECT_EQ(logs[1].second, (std::vector<std::string>{"010203", "ab", "10203040"}));
}

TEST_F(CardFolderBackup, ARecordingSplitBetweenTwoImagesGoesOnInOneSet) {
    const std::string whole = dir_.file("whole");
    const std::string split = dir_.file("split");
    fs::create_directory(whole);
    fs::create_directory(split);
    ASSERT_EQ(WriteCardFolderBackup(AllOf(whole)), kResultDone);
    // A limit of one byte closes an image after each area that passes it: the recording of two
    // areas is split between the first two images.
    BackupJobInput input = AllOf(split);
    std::set<WORD> images;
    input.hooks.beforeEntry = [&](WORD image, DWORD) { images.insert(image); };
    input.hooks.wideContentLimit = 1;
    ASSERT_EQ(WriteCardFolderBackup(input), kResultDone);
    EXPECT_GE(images.size(), 3u);
    const std::map<std::string, Bytes> a = FilesOf(Entries(whole).at(0));
    const std::map<std::string, Bytes> b = FilesOf(Entries(split).at(0));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a) {
        names.push_back(name);
        const auto other = b.find(name);
        ASSERT_NE(other, b.end()) << name;
        EXPECT_TRUE(other->second == bytes) << name;
    }
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find("ch1/normal/0000000002") == 0; }),
              2);
}

// A continuous recording triggered at its first frame that runs over a minute: the set the minute
// begins keeps the mark of the trigger in its trailers' mark sum, and starts the trigger sum and
// the trigger code again.
TEST_F(CardFolderBackup, TheSetAfterAMinuteOfATriggeredRecordingCarriesItsMarkSum) {
    fixtures::CardImage::Options options;
    options.sectors = 1u << 16;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    options.normalSectors = 1200;
    options.eventSectors = 200;
    options.logSectors = 20;
    fixtures::CardImage card(dir_.file("minute.img"), options);
    fixtures::RecordedAreaPlan plan;
    plan.frames = 20;
    plan.frameRate = 2;
    plan.startSecond = 55; // 09:00:55 to 09:01:04, two frames a second
    plan.clockSecond = [](int frame) { return 55 + frame / 2; };
    plan.endStatusBits = 0x01;
    plan.endTriggerWord = 0x01;
    plan.frameValues = [](int frame, fixtures::SensorBlockFields& block) {
        if (frame == 0) {
            block.frameInfo.statusBits = 0x05;
            block.frameInfo.triggerWord = 0x01;
        }
    };
    card.AddRecordedArea(plan);
    card.Write();
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(card.path()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.LoadListsRaw(), 1);
    ASSERT_EQ(data.GetNormalCount(), 1);
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(out);
    input.data = &data;
    input.reader = &reader;
    ASSERT_EQ(WriteCardFolderBackup(input), kResultDone);
    const std::vector<PeekedSet> sets = PeekSets(Entries(out).at(0), false);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].name, "0000000001,2024.05.17,09.00.55");
    EXPECT_EQ(sets[1].name, "0000000002,2024.05.17,09.01.00");
    EXPECT_EQ(sets[0].frames.size(), 11u);
    // The trigger frame's status 0x05 gives the marks 0x82, its trigger bits 0x01 the sum.
    EXPECT_EQ(sets[0].trailerMarks, 0x82);
    EXPECT_EQ(sets[0].audioTrailerMarks, 0x82);
    EXPECT_EQ(sets[0].trailerTriggers, 0x01);
    EXPECT_EQ(sets[1].trailerMarks, 0x82);
    EXPECT_EQ(sets[1].audioTrailerMarks, 0x82);
    EXPECT_EQ(sets[1].trailerTriggers, 0x00);
    EXPECT_EQ(sets[1].trailerCode, 0x00);
}

// A planned image reads as the image file of the same plan holds it, over every image of a plan
// split after each area: in pieces of several lengths from its start, so that pieces cross its
// head, its runs (the areas of a recording, the two of a wrapped log) and its tail at different
// places. A read past its end fails as a read of the file does.
TEST_F(CardFolderBackup, APlannedImageReadsAsItsImageFileHoldsIt) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(out);
    input.hooks.wideContentLimit = 1;
    CBackupRunFiles files;
    ASSERT_TRUE(files.MakeJobFolder(input.destination, input.hooks.clock()).ok());
    CBackupImage plan(CBackupImage::Limits{CBackupImage::kNormalLimit, 1, CBackupImage::kMaxImageEntries});
    ASSERT_GT(PlanCardFolderImages(input, files.GetRunTime(), plan), 0u);
    ASSERT_GE(plan.GetPartCount(), 3);
    CImageFileWriter writer(input, plan, files);
    CPlannedImage image(input, plan);
    for (WORD t = 0; t < plan.GetPartCount(); ++t) {
        SCOPED_TRACE(t);
        const std::string path = JoinPath(files.GetJobFolder(), "image" + std::to_string(t));
        ASSERT_EQ(writer.Write(t, path), kResultDone);
        const Bytes file = fixtures::ReadFileBytes(path);
        ASSERT_TRUE(image.Open(t, writer));
        ASSERT_EQ(image.GetLength(), file.size());
        for (const std::size_t sectors : {1u, 3u, 7u, 64u}) {
            SCOPED_TRACE(sectors);
            Bytes read;
            Bytes piece(sectors * 512);
            for (std::uint64_t at = 0; at < file.size(); at += piece.size()) {
                piece.resize(std::min<std::size_t>(piece.size(), file.size() - at));
                ASSERT_TRUE(image.Read(piece, at)) << at;
                read.insert(read.end(), piece.begin(), piece.end());
            }
            EXPECT_TRUE(read == file);
        }
        Bytes last(1024, 0xAA);
        EXPECT_FALSE(image.Read(last, file.size() - 512));
        EXPECT_EQ(std::count(last.begin(), last.end(), 0), 1024);
        EXPECT_FALSE(image.Read(std::span<BYTE>(last).first(512), file.size()));
    }
}

// The run writes no file besides those it keeps: no temporary image, so the destination needs
// room for the backup alone.
TEST_F(CardFolderBackup, WritesNoFileButThoseItKeeps) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(out);
    std::set<std::string> written;
    input.hooks.writeFault = [&](const std::string& path, std::uint64_t) {
        written.insert(path);
        return 0;
    };
    ASSERT_EQ(WriteCardFolderBackup(input), kResultDone);
    const std::string job = Entries(out).at(0);
    std::set<std::string> kept;
    for (const auto& [name, bytes] : FilesOf(job)) {
        kept.insert(JoinPath(job, name));
    }
    EXPECT_GE(written.size(), 6u);
    for (const std::string& path : written) {
        EXPECT_EQ(kept.count(path), 1u) << path;
    }
}

// A run stopped or failed before it finished a set or a log leaves nothing, not even its settings
// or its folder.
TEST_F(CardFolderBackup, ARunThatFinishesNothingLeavesNothing) {
    struct Case {
        const char* what;
        std::function<void(BackupJobInput&)> arrange;
        BYTE result;
    };
    const Case cases[] = {
        {"cancelled before the first image", [](BackupJobInput& in) { PostAt(in, 0, 0, kMsgCancelJob); },
         kResultCancelled},
        {"aborted before the first image", [](BackupJobInput& in) { PostAt(in, 0, 0, kMsgAbortJob); },
         kResultAborted},
        {"a full disk at the first set",
         [](BackupJobInput& in) {
             in.hooks.writeFault = [](const std::string& path, std::uint64_t) {
                 return path.find("/ch1/") != std::string::npos ? ENOSPC : 0;
             };
         },
         kResultFailed},
        {"a full disk at the settings",
         [](BackupJobInput& in) {
             in.hooks.writeFault = [](const std::string& path, std::uint64_t) {
                 return path.find("set.ini") != std::string::npos ? ENOSPC : 0;
             };
         },
         kResultFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir_.file("out-" + std::to_string(&c - cases));
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        BackupJobInput input = AllOf(out);
        c.arrange(input);
        EXPECT_EQ(WriteCardFolderBackup(input), c.result);
        DrainQueue();
        EXPECT_TRUE(Entries(out).empty()) << Entries(out).at(0);
    }
}

// The backup of the card into the recorders' folders killed at each of its writes: no file under
// its name is ever short, a folder cut short names its recorder (its settings go first) and holds
// only whole recording sets, and the next run removes what the killed one left and says so.
TEST_F(CardFolderBackup, AKilledRunLeavesNoFileShortUnderItsName) {
    const backup_test::BackupRun run = [&](const std::string& out, const BackupWriteFault& fault) {
        BackupJobInput input = AllOf(out);
        input.hooks.writeFault = fault;
        return WriteCardFolderBackup(input);
    };
    const std::string root = dir_.file("kills");
    const std::vector<backup_test::KilledAt> kills = backup_test::KillAtEveryWrite(root, run);
    ASSERT_GE(kills.size(), 10u);
    for (const backup_test::KilledAt& killed : kills) {
        backup_test::ExpectNothingShortUnderItsName(killed, backup_test::WholeRunOf(root));
        backup_test::ExpectTheNextRunCleansUp(killed, backup_test::WholeRunOf(root), run);
    }
}

// A run that stops keeps the sets and logs it finished, with its marker (the folder is plainly
// incomplete), removes the set it was writing and says so; the next run names the folder again.
struct CardFolderStopCase {
    const char* name;
    std::function<void(BackupJobInput&)> arrange;
    BYTE result;
    const char* message; // what ended the run, as the message begins; null: none (an abort)
};

class CardFolderStops : public CardFolderBackup, public ::testing::WithParamInterface<CardFolderStopCase> {};

TEST_P(CardFolderStops, KeepTheFinishedSetsOnly) {
    const CardFolderStopCase& c = GetParam();
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(out);
    input.hooks.wideContentLimit = 1;
    c.arrange(input);
    std::vector<std::string> texts;
    {
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(WriteCardFolderBackup(input), c.result);
        texts = prompts.Texts();
    }
    DrainQueue();
    const std::string job = Entries(out).at(0);
    // The first image held the JPEG recording, finished, and the first area of the next one,
    // whose set was still open; the settings went first.
    std::vector<std::string> left;
    for (const auto& [name, bytes] : FilesOf(job)) {
        left.push_back(name);
    }
    EXPECT_EQ(left, (std::vector<std::string>{"audio/normal/0000000001,2024.05.17,09.01.00.add",
                                              "audio/normal/0000000001,2024.05.17,09.01.00.adx",
                                              "ch1/normal/0000000001,2024.05.17,09.01.00.vdd",
                                              "ch1/normal/0000000001,2024.05.17,09.01.00.vdx",
                                              "config/set.ini", kRunMarkerName}));
    if (c.message == nullptr) {
        EXPECT_TRUE(texts.empty()) << texts.at(0);
    } else {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(texts[0].starts_with(c.message)) << texts[0];
        EXPECT_TRUE(texts[0].ends_with(backup_test::IncompleteNote(job))) << texts[0];
    }
    // The next run names the kept folder as incomplete and leaves it as it is.
    const std::map<std::string, Bytes> kept = FilesOf(job);
    test_progress::ScriptedPresenter next;
    input.hooks = {};
    input.hooks.clock = [] { return CTime(2026, 3, 4, 6, 0, 0); };
    EXPECT_EQ(WriteCardFolderBackup(input), kResultDone);
    ASSERT_FALSE(next.Texts().empty());
    EXPECT_EQ(next.Texts()[0], backup_test::KilledRunMessage(false, false, job));
    EXPECT_TRUE(FilesOf(job) == kept);
}

const CardFolderStopCase kCardFolderStopCases[] = {
    {"CancelBeforeTheSecondImage", [](BackupJobInput& in) { PostAt(in, 1, 0, kMsgCancelJob); },
     kResultCancelled, "バックアップを途中で中止しました。\n"},
    {"AbortBeforeAnAreaOfTheSecondImage", [](BackupJobInput& in) { PostAt(in, 1, 2, kMsgAbortJob); },
     kResultAborted, nullptr},
    {"ADiskThatFillsUpInTheSecondImage",
     [](BackupJobInput& in) {
         in.hooks.writeFault = [](const std::string& path, std::uint64_t) {
             return path.find("09.03.00.vdd") != std::string::npos ? ENOSPC : 0;
         };
     },
     kResultFailed, "保存先の空き容量が不足しています。\n\n"},
    {"ACardReadThatFailsInTheSecondImage",
     [](BackupJobInput& in) {
         // The card's bytes are read as the run converts them: from the second image on they
         // cannot be, while the set that goes on from the first is open.
         auto second = std::make_shared<bool>(false);
         in.hooks.beforeEntry = [second](WORD t, DWORD) { *second = *second || t == 1; };
         const std::string card = in.data->GetRawCard().GetSourcePath().ToUtf8();
         in.hooks.readSource = [second, card](const CString&, std::uint64_t position, std::span<BYTE> out) {
             std::ifstream stream(card, std::ios::binary);
             stream.seekg(static_cast<std::streamoff>(position));
             stream.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
             return !*second && static_cast<std::size_t>(stream.gcount()) == out.size();
         };
     },
     kResultFailed, "バックアップ元を読み込めませんでした。"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CardFolderStops, ::testing::ValuesIn(kCardFolderStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
