// The folder-layout backup of backup images and PC copies of a raw-layout card (the model-17
// folder card: JPEG and H.264 pictures with sound, trigger moments, an area never closed, a log
// that wrapped round the log area): the sets read with the test's own peeks, the folder opened as
// a file-layout source with the card's recordings, each frame showing its number over its own
// sound; the files against those of the card's own backup, which differ only where the two
// writers' rules do; and runs that stop or fail keep what they finished and nothing else.
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/backup/killed_runs.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/folder_cards.h"
#include "tests/fixtures/pc_copies.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using backup_test::Entries;
using backup_test::FilesOf;
using backup_test::LoadSource;
using backup_test::PeekedFrame;
using backup_test::PeekedSet;
using backup_test::PeekSets;
using backup_test::Played;
using backup_test::PlayFileSource;
using fixtures::Bytes;

BackupJobInput AllOf(const std::string& destination, CPlayData& data, CCardReader& reader) {
    return backup_test::EverythingOf(data, reader, destination);
}

// The log files of a job folder by their contents (the two logs begin in the same second, so the
// two backups may number them the other way round).
std::multiset<Bytes> LogContents(const std::string& job) {
    std::multiset<Bytes> logs;
    for (const std::string& file : Entries(job + "/log")) {
        logs.insert(backup_test::ReadWholeFile(file));
    }
    return logs;
}

class ImageFolderBackup : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::FolderCardOptions options;
        options.storedModelId = FindCardModelByNumber(17)->storedId;
        card_ = fixtures::BuildFolderCard(dir_.file("card.img"), options);
    }
    void TearDown() override { backup_test::DrainQueue(); }

    // The job folder of a backup into a new folder of the test's folder.
    std::string Backup(const std::string& source, const char* name,
                       const std::function<BYTE(const BackupJobInput&)>& writer) {
        CCardReader reader;
        CPlayData data;
        EXPECT_EQ(LoadSource(data, reader, source), 1) << source;
        const std::string out = dir_.file(name);
        fs::create_directory(out);
        EXPECT_EQ(writer(AllOf(out, data, reader)), kResultDone) << name;
        return Entries(out).at(0);
    }
    std::string FromCard() { return Backup(card_.image->path(), "from-card", WriteCardFolderBackup); }
    // Backup images of the card, as the image-file backup writes them.
    std::string Images() { return Backup(card_.image->path(), "images", WriteImageBackup); }
    // PC copies of the card's areas and of its log that did not wrap.
    std::string Copies() {
        const std::string out = dir_.file("copies");
        fixtures::CardRuns runs = card_.runs;
        runs.logs.resize(1);
        fixtures::WritePcCopies(out, *card_.image, runs);
        return out;
    }
    std::string Source(bool copies) { return copies ? Copies() : Images(); }

    fixtures::TempDir dir_;
    fixtures::FolderCard card_;
};

// Where the two writers' rules differ, one recording at a time in recording order: the frames
// a set takes (and so the offsets of the records in it and the trailers' counts), and the trigger
// class that the card's writer gives the frames in the five seconds after a continuous
// recording's trigger. The byte positions of a ".vdx" index record and an ".adx" record.
struct RuleDifference {
    const char* what;
    std::size_t byte;
    bool inTriggerWindowOnly; // frames 1 to 9 of the first recording (its trigger is frame 0)
    BYTE fromCard;            // 0: any value
    BYTE fromImages;
};

const RuleDifference kIndexDifferences[] = {
    {"offset of the record in its set's data file", 5, false, 0, 0},
    {"offset of the record in its set's data file", 6, false, 0, 0},
    {"offset of the record in its set's data file", 7, false, 0, 0},
    {"offset of the record in its set's data file", 8, false, 0, 0},
    {"trigger class of a frame after a trigger", 66, true, 1, 0},
    {"trigger byte of a frame after a trigger", 68, true, 1, 0},
};

TEST_F(ImageFolderBackup, TheCardAndItsImagesGiveTheSameFilesButWhereTheRulesDiffer) {
    const std::string card = FromCard();
    const std::string images = Backup(Images(), "from-images", WriteImageFolderBackup);
    for (const bool event : {false, true}) {
        const std::vector<PeekedSet> a = PeekSets(card, event);
        const std::vector<PeekedSet> b = PeekSets(images, event);
        std::vector<PeekedFrame> framesA;
        std::vector<PeekedFrame> framesB;
        std::vector<Bytes> audioA;
        std::vector<Bytes> audioB;
        for (const auto& [sets, frames, audio] :
             {std::tie(a, framesA, audioA), std::tie(b, framesB, audioB)}) {
            for (const PeekedSet& set : sets) {
                EXPECT_EQ(set.trailerCount, set.frames.size()) << set.name;
                EXPECT_EQ(set.audioTrailerCount, set.frames.size()) << set.name;
                frames.insert(frames.end(), set.frames.begin(), set.frames.end());
                audio.insert(audio.end(), set.audioIndex.begin(), set.audioIndex.end());
            }
        }
        ASSERT_EQ(framesA.size(), framesB.size());
        ASSERT_EQ(audioA.size(), audioB.size());
        std::set<std::string> seen;
        for (std::size_t f = 0; f < framesA.size(); ++f) {
            EXPECT_TRUE(framesA[f].record == framesB[f].record) << "the frame's data, frame " << f;
            for (std::size_t k = 0; k < framesA[f].index.size(); ++k) {
                if (framesA[f].index[k] == framesB[f].index[k]) {
                    continue;
                }
                const auto rule = std::find_if(
                    std::begin(kIndexDifferences), std::end(kIndexDifferences), [&](const RuleDifference& d) {
                        return d.byte == k && (!d.inTriggerWindowOnly || (!event && f >= 1 && f <= 9));
                    });
                ASSERT_NE(rule, std::end(kIndexDifferences)) << "index byte " << k << ", frame " << f;
                if (rule->fromCard != rule->fromImages) {
                    EXPECT_EQ(framesA[f].index[k], rule->fromCard) << rule->what << ", frame " << f;
                    EXPECT_EQ(framesB[f].index[k], rule->fromImages) << rule->what << ", frame " << f;
                }
                seen.insert(rule->what);
            }
            // An ".adx" record differs only in its chunk's offset.
            for (std::size_t k = 0; k < audioA[f].size(); ++k) {
                if (k < 5 || k > 8) {
                    EXPECT_EQ(audioA[f][k], audioB[f][k]) << "audio record byte " << k << ", frame " << f;
                }
            }
        }
        // The continuous recordings show every kind of difference of the table; the event
        // recording none.
        EXPECT_EQ(seen.size(), event ? 0u : 3u);
    }
    EXPECT_EQ(LogContents(images), LogContents(card));
    EXPECT_TRUE(FilesOf(images).at("config/set.ini") == FilesOf(card).at("config/set.ini"));
}

class ImageFolderSources : public ImageFolderBackup, public ::testing::WithParamInterface<bool> {};

TEST_P(ImageFolderSources, BecomeAFolderThatPlaysTheCardsRecordings) {
    const bool copies = GetParam();
    const std::string job = Backup(Source(copies), "out", WriteImageFolderBackup);

    // Every continuous recording begins at a full minute: its first frame ends a set of its own.
    std::vector<std::pair<std::string, std::size_t>> sets;
    for (const bool event : {false, true}) {
        for (const PeekedSet& set : PeekSets(job, event)) {
            sets.emplace_back(set.name, set.frames.size());
            EXPECT_EQ(set.trailerCount, set.frames.size()) << set.name;
            EXPECT_EQ(set.sound.size(), set.frames.size()) << set.name;
        }
    }
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"0000000001,2024.05.17,09.01.00", 1}, {"0000000002,2024.05.17,09.01.00", 9},
        {"0000000003,2024.05.17,09.03.00", 1}, {"0000000004,2024.05.17,09.03.00", 23},
        {"0000000005,2024.05.17,09.05.00", 1}, {"0000000006,2024.05.17,09.05.00", 7},
        {"0000000001,2024.05.17,09.04.00", 10}};
    EXPECT_EQ(sets, expected);

    CCardReader reader;
    CPlayData card;
    ASSERT_EQ(LoadSource(card, reader, card_.image->path()), 1);
    const std::vector<Played> normal = PlayFileSource(job, false);
    const std::vector<Played> events = PlayFileSource(job, true);
    ASSERT_EQ(normal.size(), 3u);
    ASSERT_EQ(events.size(), 1u);
    for (std::size_t r = 0; r < card_.recordings.size(); ++r) {
        const fixtures::FolderCardRecording& want = card_.recordings[r];
        const Played& got = want.event ? events[0] : normal[r];
        std::vector<int> numbers;
        std::vector<Bytes> sound;
        for (int k = 0; k < want.frames; ++k) {
            numbers.push_back(want.firstNumber + k);
            sound.push_back(fixtures::FolderFrameSound(want.firstNumber + k));
        }
        EXPECT_EQ(got.numbers, numbers) << want.what;
        EXPECT_EQ(got.sound, sound) << want.what;
        EXPECT_EQ(got.events, want.trigger ? std::vector<DWORD>{0} : std::vector<DWORD>{}) << want.what;
        const BYTE type = want.event ? CPlayData::kTypeRawEvent : CPlayData::kTypeRawNormal;
        EXPECT_EQ(got.start, card.GetEntryStartTime(want.event ? 0 : static_cast<WORD>(r), type).GetTime())
            << want.what;
    }

    // Logs: both pieces of the wrapped log come from the images; the copies hold only the other.
    const std::multiset<Bytes> logs = LogContents(job);
    const std::multiset<Bytes> cardLogs = LogContents(FromCard());
    EXPECT_EQ(logs.size(), copies ? 1u : 2u);
    for (const Bytes& log : logs) {
        EXPECT_EQ(cardLogs.count(log), 1u);
    }
    // The settings come from the management area that backup images carry and copies do not.
    EXPECT_EQ(fs::exists(job + "/config/set.ini"), !copies);
    EXPECT_FALSE(fs::exists(job + "/config/sdid.ini"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFolderSources, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "PcCopies" : "BackupImages");
});

// One row of a recording list as a user reads it: start, length, and the frames behind it.
struct ListedRecording {
    std::string start;
    std::int64_t seconds;
    long long frames;
    bool operator==(const ListedRecording&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ListedRecording& r) {
    return out << "{" << r.start << ", " << r.seconds << " s, " << r.frames << " frames}";
}

std::vector<ListedRecording> Listed(const CPlayData& data, bool event) {
    std::vector<ListedRecording> rows;
    const bool raw = data.GetFamily() == kFamilyRaw;
    const BYTE type =
        static_cast<BYTE>(data.GetFamily() | (event ? CPlayData::kKindEvent : CPlayData::kKindNormal));
    for (WORD i = 0; i < data.GetListCount(type); ++i) {
        long long frames = 0;
        if (raw) {
            frames = (event ? data.GetEventRecording(i) : data.GetNormalRecording(i)).GetFrameTotal();
        } else {
            frames = (event ? data.GetFileCard().GetEventList() : data.GetFileCard().GetNormalList())[i]
                         .frameCount;
        }
        rows.push_back({data.GetEntryStartTime(i, type).Format("%Y/%m/%d %H:%M:%S").ToUtf8(),
                        data.GetEntryEndTime(i, type).GetTime() - data.GetEntryStartTime(i, type).GetTime(),
                        frames});
    }
    return rows;
}

// Every folder-layout form of the backup of a card, opened again, lists the card's recordings:
// their times, lengths and frame counts, and the event with the trigger of the card's (an impact,
// trigger bit 0x01 of its area and of its first frame, which the card's model lists as its plain
// event).
class FolderBackupLists : public ImageFolderBackup, public ::testing::WithParamInterface<const char*> {};

TEST_P(FolderBackupLists, ListTheCardsRecordingsWithTheirTriggers) {
    const std::string form = GetParam();
    const std::string job = form == "FromTheCard"
                                ? FromCard()
                                : Backup(Source(form == "FromPcCopies"), "out", WriteImageFolderBackup);
    CCardReader reader;
    CPlayData card;
    ASSERT_EQ(LoadSource(card, reader, card_.image->path()), 1);
    CCardReader backupReader;
    CPlayData backup;
    ASSERT_EQ(LoadSource(backup, backupReader, job), 1);
    ASSERT_EQ(backup.GetFamily(), kFamilyFile);
    for (const bool event : {false, true}) {
        const std::vector<ListedRecording> want = Listed(card, event);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(Listed(backup, event), want) << (event ? "events" : "continuous recordings");
    }
    EXPECT_EQ(backup.GetEntryText(CPlayData::kTypeFileEvent, 0, CPlayData::kColumnLength).ToUtf8(), "衝撃");
}

INSTANTIATE_TEST_SUITE_P(Forms, FolderBackupLists,
                         ::testing::Values("FromTheCard", "FromBackupImages", "FromPcCopies"),
                         [](const auto& info) { return std::string(info.param); });

// A folder that holds the card's backup image twice (copied under another name): its lists show
// every recording and log once, as the one image's do (the log that wrapped round the log area
// included), and its folder-layout backup is the one image's, file for file.
TEST_F(ImageFolderBackup, AFolderWithTheSameImageTwiceListsAndBacksUpEachRecordingOnce) {
    const std::string once = Images();
    const std::vector<std::string> images = Entries(once);
    ASSERT_EQ(images.size(), 1u);
    const std::string twice = dir_.file("twice");
    fs::create_directory(twice);
    fs::copy_file(images[0], twice + "/a.bak");
    fs::copy_file(images[0], twice + "/b.bak");

    CCardReader onceReader;
    CPlayData onceData;
    ASSERT_EQ(LoadSource(onceData, onceReader, once), 1);
    CCardReader twiceReader;
    CPlayData twiceData;
    ASSERT_EQ(LoadSource(twiceData, twiceReader, twice), 1);
    for (const bool event : {false, true}) {
        EXPECT_EQ(Listed(twiceData, event), Listed(onceData, event)) << (event ? "events" : "continuous");
    }
    ASSERT_EQ(onceData.GetRawCard().GetLogList().GetSize(), 2);
    EXPECT_EQ(twiceData.GetRawCard().GetLogList().GetSize(), 2);

    const std::string fromOnce = Backup(once, "from-once", WriteImageFolderBackup);
    const std::string fromTwice = Backup(twice, "from-twice", WriteImageFolderBackup);
    const std::map<std::string, Bytes> want = FilesOf(fromOnce);
    const std::map<std::string, Bytes> got = FilesOf(fromTwice);
    std::vector<std::string> wantNames;
    std::vector<std::string> gotNames;
    for (const auto& [name, bytes] : want) {
        wantNames.push_back(name);
    }
    for (const auto& [name, bytes] : got) {
        gotNames.push_back(name);
    }
    EXPECT_EQ(gotNames, wantNames);
    EXPECT_TRUE(got == want);
}

// A run that stops or fails keeps the sets it finished and removes the one it was writing.
struct ImageFolderStopCase {
    const char* name;
    // Arranged on the loaded source's reader and the job's input; frame k of the second
    // recording (the first set of the continuous recording of two areas is finished by then).
    std::function<void(CCardReader&, BackupJobInput&)> arrange;
    BYTE result;
    const char* message; // the start of the one message shown; null: none
};

// Runs at frame 5 of the second recording written.
void AtSecondRecording(BackupJobInput& input, std::function<void()> action) {
    auto recordings = std::make_shared<int>(0);
    input.hooks.beforeFrame = [recordings, action](DWORD frame) {
        if (frame == 0) {
            ++*recordings;
        }
        if (*recordings == 2 && frame == 5) {
            action();
        }
    };
}

class ImageFolderStops : public ImageFolderBackup,
                         public ::testing::WithParamInterface<ImageFolderStopCase> {};

TEST_P(ImageFolderStops, KeepTheFinishedSetsOnly) {
    const ImageFolderStopCase& c = GetParam();
    CCardReader reader;
    CPlayData data;
    ASSERT_EQ(LoadSource(data, reader, Images()), 1);
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    test_progress::ScriptedPresenter prompts;
    BackupJobInput input = AllOf(out, data, reader);
    c.arrange(reader, input);
    EXPECT_EQ(WriteImageFolderBackup(input), c.result);
    backup_test::DrainQueue();
    const std::string job = Entries(out).at(0);
    std::vector<std::string> left;
    for (const auto& [name, bytes] : FilesOf(job)) {
        left.push_back(name);
    }
    // The first recording's two sets and the first set of the second; the settings went first;
    // the marker stays, the folder being incomplete.
    EXPECT_EQ(left, (std::vector<std::string>{"audio/normal/0000000001,2024.05.17,09.01.00.add",
                                              "audio/normal/0000000001,2024.05.17,09.01.00.adx",
                                              "audio/normal/0000000002,2024.05.17,09.01.00.add",
                                              "audio/normal/0000000002,2024.05.17,09.01.00.adx",
                                              "audio/normal/0000000003,2024.05.17,09.03.00.add",
                                              "audio/normal/0000000003,2024.05.17,09.03.00.adx",
                                              "ch1/normal/0000000001,2024.05.17,09.01.00.vdd",
                                              "ch1/normal/0000000001,2024.05.17,09.01.00.vdx",
                                              "ch1/normal/0000000002,2024.05.17,09.01.00.vdd",
                                              "ch1/normal/0000000002,2024.05.17,09.01.00.vdx",
                                              "ch1/normal/0000000003,2024.05.17,09.03.00.vdd",
                                              "ch1/normal/0000000003,2024.05.17,09.03.00.vdx",
                                              "config/set.ini", kRunMarkerName}));
    const std::vector<std::string> texts = prompts.Texts();
    if (c.message == nullptr) {
        EXPECT_TRUE(texts.empty());
    } else {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << texts[0];
        EXPECT_TRUE(texts[0].ends_with(backup_test::IncompleteNote(job))) << texts[0];
    }
}

const ImageFolderStopCase kImageFolderStopCases[] = {
    {"Cancel",
     [](CCardReader&, BackupJobInput& in) {
         AtSecondRecording(in, [] { PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0); });
     },
     kResultCancelled, "バックアップを途中で中止しました。\n\n"},
    {"Abort",
     [](CCardReader&, BackupJobInput& in) {
         AtSecondRecording(in, [] { PostThreadMessage(GetCurrentThreadId(), kMsgAbortJob, 0, 0); });
     },
     kResultAborted, nullptr},
    {"ASourceThatCannotBeRead",
     [](CCardReader& reader, BackupJobInput& in) {
         auto broken = std::make_shared<bool>(false);
         reader.SetReadFault([broken](const std::string&, std::uint64_t) { return *broken ? EIO : 0; });
         AtSecondRecording(in, [broken] { *broken = true; });
     },
     kResultFailed, "記録を読み込めませんでした。"},
    {"ADiskThatFillsUp",
     [](CCardReader&, BackupJobInput& in) {
         in.hooks.writeFault = [](const std::string& path, std::uint64_t) {
             return path.find("0000000004,") != std::string::npos ? ENOSPC : 0;
         };
     },
     kResultFailed, "保存先の空き容量が不足しています。"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImageFolderStops, ::testing::ValuesIn(kImageFolderStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run stopped or failed before it finished a set or a log leaves nothing, not even its settings
// or its folder.
TEST_F(ImageFolderBackup, ARunThatFinishesNothingLeavesNothing) {
    struct Case {
        const char* what;
        std::function<void(BackupJobInput&)> arrange;
        BYTE result;
    };
    const Case cases[] = {
        {"cancelled at the first frame",
         [](BackupJobInput& in) {
             in.hooks.beforeFrame = [](DWORD) {
                 PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
             };
         },
         kResultCancelled},
        {"aborted at the first frame",
         [](BackupJobInput& in) {
             in.hooks.beforeFrame = [](DWORD) {
                 PostThreadMessage(GetCurrentThreadId(), kMsgAbortJob, 0, 0);
             };
         },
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
    CCardReader reader;
    CPlayData data;
    ASSERT_EQ(LoadSource(data, reader, Images()), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir_.file("out-" + std::to_string(&c - cases));
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        BackupJobInput input = AllOf(out, data, reader);
        c.arrange(input);
        EXPECT_EQ(WriteImageFolderBackup(input), c.result);
        backup_test::DrainQueue();
        EXPECT_TRUE(Entries(out).empty()) << Entries(out).at(0);
    }
}

// The backup of backup images into the recorders' folders killed at each of its writes: no file
// under its name is ever short, a folder cut short names its recorder (its settings go first) and
// holds only whole recording sets, and the next run removes what the killed one left and says so.
TEST_F(ImageFolderBackup, AKilledRunLeavesNoFileShortUnderItsName) {
    CCardReader reader;
    CPlayData data;
    ASSERT_EQ(LoadSource(data, reader, Images()), 1);
    const backup_test::BackupRun run = [&](const std::string& out, const BackupWriteFault& fault) {
        BackupJobInput input = AllOf(out, data, reader);
        input.hooks.writeFault = fault;
        return WriteImageFolderBackup(input);
    };
    const std::string root = dir_.file("kills");
    const std::vector<backup_test::KilledAt> kills = backup_test::KillAtEveryWrite(root, run);
    ASSERT_GE(kills.size(), 10u);
    for (const backup_test::KilledAt& killed : kills) {
        backup_test::ExpectNothingShortUnderItsName(killed, backup_test::WholeRunOf(root));
        backup_test::ExpectTheNextRunCleansUp(killed, backup_test::WholeRunOf(root), run);
    }
}

// PC copies on a drive that cannot read some sectors of the first recording's copy: the backup
// keeps every frame it can read, leaves out the frames it cannot (as it leaves out a frame the
// recorder skipped), finishes every other recording and names the recording that lost frames;
// a recording of which not one frame can be read fails the run as before.
struct UnreadableCase {
    const char* what;
    int first; // the first recording's frames whose sectors fail, blocks and all
    int last;
    BYTE result;
    const char* message; // the start of the one message shown
};

TEST_F(ImageFolderBackup, FramesTheDriveCannotReadAreLeftOutAndNamed) {
    const UnreadableCase cases[] = {
        {"one frame", 4, 4, kResultDone, "カードから読み込めなかったフレームがあります。"},
        {"two frames", 2, 3, kResultDone, "カードから読み込めなかったフレームがあります。"},
        {"every frame", 0, -1, kResultFailed, "記録を読み込めませんでした。"},
    };
    const std::string copies = Copies();
    const fixtures::FolderCardRecording& want = card_.recordings[0];
    ASSERT_FALSE(want.event);
    for (const UnreadableCase& c : cases) {
        CCardReader reader;
        CPlayData data;
        ASSERT_EQ(LoadSource(data, reader, copies), 1) << c.what;
        // Where the recording's frames lie: their blocks and data, by card sector.
        CFrameDecoder decoder;
        decoder.AttachRecording(data.GetNormalRecording(0), &reader);
        ASSERT_EQ(decoder.IndexRecordingData(), 1) << c.what;
        const int last = c.last < 0 ? want.frames - 1 : c.last;
        const DWORD from = decoder.GetFrameLba(c.first);
        const DWORD to = decoder.GetFrameLba(last) + (decoder.GetFrameSize(last) + 511) / 512;
        ASSERT_NE(from, CFrameDecoder::kNone) << c.what;
        std::string file;
        DWORD fileFirst = 0;
        for (std::size_t k = 0; k < card_.runs.normal.size(); ++k) {
            if (from >= card_.runs.normal[k].first && to <= card_.runs.normal[k].last) {
                file = copies + "/normal/" + fixtures::CopyFileName(static_cast<int>(k), ".qfd");
                fileFirst = card_.runs.normal[k].first;
            }
        }
        ASSERT_FALSE(file.empty()) << c.what << ": the frames lie in one copy";
        ASSERT_TRUE(fs::exists(file)) << file;
        decoder.Close();

        const std::string out =
            dir_.file(std::string("out-") + std::to_string(c.first) + "-" + std::to_string(c.last));
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        BYTE result = 0;
        int failedReads = 0;
        {
            fixtures::FailingSectors failing(file, from - fileFirst, to - fileFirst, EIO);
            result = WriteImageFolderBackup(AllOf(out, data, reader));
            failedReads = failing.FailedReads();
        }
        backup_test::DrainQueue();
        EXPECT_GT(failedReads, 0) << c.what << ": the reads never reached the sectors";
        EXPECT_EQ(result, c.result) << c.what;
        const std::vector<std::string> texts = prompts.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.what;
        EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << texts[0];
        if (c.result != kResultDone) {
            continue;
        }
        EXPECT_NE(
            texts[0].find(data.GetNormalRecording(0).GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8()),
            std::string::npos)
            << texts[0];
        const std::vector<Played> normal = PlayFileSource(Entries(out).at(0), false);
        const std::vector<Played> events = PlayFileSource(Entries(out).at(0), true);
        ASSERT_EQ(normal.size(), 3u) << c.what;
        ASSERT_EQ(events.size(), 1u) << c.what;
        for (std::size_t r = 0; r < card_.recordings.size(); ++r) {
            const fixtures::FolderCardRecording& recording = card_.recordings[r];
            const Played& got = recording.event ? events[0] : normal[r];
            std::vector<int> numbers;
            for (int k = 0; k < recording.frames; ++k) {
                if (r != 0 || k < c.first || k > last) {
                    numbers.push_back(recording.firstNumber + k);
                }
            }
            EXPECT_EQ(got.numbers, numbers) << c.what << ", recording " << r;
        }
    }
}

} // namespace
