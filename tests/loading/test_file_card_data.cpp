/*
 * Builds card folders with recordings and logs in temporary directories, has CFileCardData detect
 * and scan them, and checks the model, the entry lists, the labels and the duration texts that
 * result. A test first writes its files through the folder builder and only then calls Loaded(),
 * because the lists reflect what lay on disk when ScanSource ran. Googletest constructs the
 * fixture anew for each test, so no files or card state pass from one to the next. Two further
 * tests at the end need no folder and check the time parsing and the name ordering directly.
 */
#include "loading/file_card_data.h"
#include "loading/file_layout_names.h"
#include "loading/file_log_reader.h"
#include "loading/file_rec_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "records/frame_record.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

using fixtures::FileCardFolder;
using fixtures::FolderFrameValues;
using fixtures::LogPlan;
using fixtures::RecordingPlan;

// The member order matters, since members are initialised in the order of their declaration.
// folder_ takes its root from dir_, so dir_ must come first, and noon_ is given as local date
// fields, so tz_ must already have set the zone.
class FileCardDataTest : public ::testing::Test {
protected:
    // The number of frames decides where a recording ends. At 15 frames a second in whole-second
    // stamps, the last frame lies (frames - 1) / 15 seconds, rounded down, after the start: 0 for
    // 15 frames, 1 for 30 and 2 for 45. The joining tests rely on these ends.
    RecordingPlan Plan(std::uint32_t sequence, CTime start, int frames, bool event = false) {
        RecordingPlan plan;
        plan.sequence = sequence;
        plan.start = start;
        plan.frames = frames;
        plan.width = 64;
        plan.height = 48;
        plan.event = event;
        return plan;
    }

    // Event records that start one event of the given trigger and detail at the second record.
    static std::vector<FolderFrameValues> OneEvent(std::uint8_t trigger, std::uint8_t detail) {
        // Three records, to go with plans of three frames. The first keeps its default values, so
        // the change that starts the event falls between records 0 and 1; record 2 repeats record
        // 1, so the event goes on and no second one starts.
        std::vector<FolderFrameValues> values(3);
        values[1].state = 3;
        values[1].trigger = trigger;
        values[1].detail = detail;
        values[2] = values[1];
        return values;
    }

    // Detects first and scans second, each time on a new card object, so a test can change the
    // folder and call this again for a fresh result. The checks are EXPECT and not ASSERT because
    // the fatal kind returns without a value and does not compile in a function that returns one.
    // A result of 1 is a scan that ran to its end; the cancel test gets 4.
    CFileCardData Loaded() {
        CFileCardData card;
        card.SetSourceInfo(Path(dir_.path()), 0, 0);
        EXPECT_TRUE(card.DetectCard());
        EXPECT_EQ(card.ScanSource(0), 1);
        return card;
    }

    // Native paths and the Japanese literals are UTF-8 and so go through FromUtf8, while a plain
    // CString constructor is used for ASCII or for raw multibyte bytes, as in the CompareMultibyte
    // test.
    static CString Path(const std::string& native) { return CString::FromUtf8(native); }

    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    fixtures::TempDir dir_;
    FileCardFolder folder_{dir_.path()};
    CTime noon_{2015, 1, 2, 12, 0, 0};
};

// Model number and code are checked once after DetectCard and again after ScanSource, because the
// scan can change them. Folders with sound but no set.ini give 0x545 on detection and 0x505 after
// the scan, and the unknown model 40 reads as -1 at first and as 40 afterwards. ScanSource returns
// 1 even where detection failed, so its result does not tell whether a card was recognised.
TEST_F(FileCardDataTest, DetectionOfEachFolderKindAndModel) {
    struct Case {
        const char* name;
        std::function<void(FileCardFolder&)> build;
        bool detected;
        std::int32_t detectNumber;
        std::int32_t detectCode;
        std::int32_t scanNumber;
        std::int32_t scanCode;
    };
    // A set.ini of a known model is enough for detection, even without a call to MakeFolders.
    // Without set.ini the folders decide: the log folder must be there, sound folders lead to
    // model 13, and their absence leads to kModelNoAudioCard.
    const std::vector<Case> cases = {
        {"set.ini of model 13",
         [](FileCardFolder& f) {
             f.MakeFolders();
             f.WriteSetIni(13);
         },
         true, 13, 0x545, 13, 0x545},
        {"set.ini of model 14", [](FileCardFolder& f) { f.WriteSetIni(14, 1); }, true, 14, 0x745, 14, 0x745},
        {"set.ini of model 5", [](FileCardFolder& f) { f.WriteSetIni(5, 2); }, true, 5, 0x501, 5, 0x501},
        {"set.ini of a model the layout does not know", [](FileCardFolder& f) { f.WriteSetIni(40); }, false,
         -1, 0, 40, 0},
        {"folders with sound", [](FileCardFolder& f) { f.MakeFolders(true); }, true, 13, 0x545, 13, 0x505},
        {"folders without sound", [](FileCardFolder& f) { f.MakeFolders(false); }, true, kModelNoAudioCard,
         0x505, kModelNoAudioCard, 0x505},
        {"no log folder",
         [](FileCardFolder& f) {
             f.MakeFolders();
             std::filesystem::remove_all(f.root() + "/log");
         },
         false, -1, 0, -1, 0},
        {"upper-case folders",
         [](FileCardFolder& f) {
             f.MakeFolders();
             // The folder names must be found whatever their case, so the expected values equal
             // those of the lower-case folders with sound.
             std::filesystem::rename(f.root() + "/ch1", f.root() + "/CH1");
             std::filesystem::rename(f.root() + "/audio", f.root() + "/AUDIO");
         },
         true, 13, 0x545, 13, 0x505},
        {"an empty folder", [](FileCardFolder&) {}, false, -1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a directory of its own, not the fixture's, so that folders left by one
        // case cannot make the next one detectable.
        fixtures::TempDir dir;
        FileCardFolder folder(dir.path());
        c.build(folder);
        CFileCardData card;
        card.SetSourceInfo(Path(dir.path()), 0, 0);
        EXPECT_EQ(card.DetectCard(), c.detected) << c.name;
        EXPECT_EQ(card.GetModelNumber(), c.detectNumber) << c.name;
        EXPECT_EQ(card.GetModelCode(), c.detectCode) << c.name;
        EXPECT_EQ(card.ScanSource(0), 1) << c.name;
        EXPECT_EQ(card.GetModelNumber(), c.scanNumber) << c.name;
        EXPECT_EQ(card.GetModelCode(), c.scanCode) << c.name;
    }
}

// With no set.ini to read, detection itself has to fill the settings that GetSetIni returns.
TEST_F(FileCardDataTest, CardWithoutSetIniOrSoundFoldersTakesVersionOne) {
    folder_.MakeFolders(false);
    CFileCardData card;
    card.SetSourceInfo(Path(dir_.path()), 0, 0);
    ASSERT_TRUE(card.DetectCard());
    EXPECT_EQ(card.GetSetIni().VERSIONID, 1);
    EXPECT_EQ(card.GetSetIni().CODEID, kModelNoAudioCard);
}

TEST_F(FileCardDataTest, ScanListsNormalEventAndLogEntriesWithTheirLabels) {
    folder_.MakeFolders();
    folder_.WriteSetIni(13);
    for (int i = 0; i < 3; ++i) {
        // The starts lie 60 seconds apart while each recording ends 2 seconds after its start, so
        // the three stay separate entries and are not joined. The event recordings at 30 and 90
        // seconds fall into the gaps.
        RecordingPlan plan = Plan(static_cast<std::uint32_t>(i + 1), noon_ + CTimeSpan(60 * i), 45);
        if (i == 2) {
            plan.codec = fixtures::VideoCodec::Mpeg4;
            plan.width = 320;
            plan.height = 240;
        }
        folder_.AddRecording(plan);
    }
    RecordingPlan impact = Plan(4, noon_ + CTimeSpan(30), 3, true);
    impact.values = OneEvent(0x01, 0x01);
    folder_.AddRecording(impact);
    RecordingPlan oneTouch = Plan(5, noon_ + CTimeSpan(90), 3, true);
    oneTouch.values = OneEvent(0x02, 0x00);
    folder_.AddRecording(oneTouch);
    LogPlan log;
    log.start = noon_ + CTimeSpan(1);
    // One sample a second from 12:00:01 puts the last of the 150 samples 149 seconds later, at
    // 12:02:30, which is noon plus 150 seconds.
    log.samples = 150;
    log.text1 = "ドライバー";
    log.text2 = "B";
    folder_.AddLog(log);

    const CFileCardData card = Loaded();
    ASSERT_EQ(card.GetNormalCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const CFileRecItem& entry = card.GetNormalList()[i];
        EXPECT_EQ(entry.startTime, noon_ + CTimeSpan(60 * i));
        EXPECT_EQ(entry.length, 2);
        EXPECT_EQ(entry.frameCount, 45);
        EXPECT_TRUE(entry.label.IsEmpty());
        // 45 frames at 15 a second: the stamps of the first and the last frame lie two seconds
        // apart, and the list gives that gap.
        EXPECT_EQ(card.FormatDuration(i, CFileCardData::kNormalList), CString::FromUtf8("2秒"));
    }
    ASSERT_EQ(card.GetEventCount(), 2);
    EXPECT_EQ(card.GetEventList()[0].label, CString::FromUtf8("衝撃"));
    // Trigger 0x01 and detail 0x01 from OneEvent show up here together as one 16-bit word.
    EXPECT_EQ(card.GetEventList()[0].eventWord, 0x0101);
    EXPECT_EQ(card.GetEventList()[1].label, CString::FromUtf8("ワンタッチ"));
    EXPECT_EQ(card.GetEventList()[1].startTime, noon_ + CTimeSpan(90));

    ASSERT_EQ(card.GetLogCount(), 1);
    const CFileLogItem& entry = card.GetLogList()[0];
    EXPECT_EQ(entry.firstTime, noon_ + CTimeSpan(1));
    EXPECT_EQ(entry.lastTime, noon_ + CTimeSpan(150));
    // A log's length counts both end seconds: 150 - 1 + 1 = 150. A recording's length is the bare
    // gap between its first and last stamps, which is why 45 frames give 2 above.
    EXPECT_EQ(entry.length, 150);
    EXPECT_EQ(entry.sampleCount, 150);
    EXPECT_EQ(entry.text1, CString::FromUtf8("ドライバー"));
    EXPECT_EQ(entry.text2, "B");
    EXPECT_EQ(entry.mode, kModeJpeg);
    EXPECT_EQ(entry.resolution, 2);
    // Samples from 12:00:01 to 12:02:30 fall into the three normal recordings.
    ASSERT_EQ(entry.recordings.GetSize(), 3);
    // The log refers to a recording by its path without an extension, the common base of the .vdd
    // and .vdx files.
    EXPECT_EQ(entry.recordings[0], Path(dir_.path() + "/ch1/normal/" + FileCardFolder::BaseName(1, noon_)));
    EXPECT_EQ(card.FormatDuration(0, CFileCardData::kLogList), CString::FromUtf8("2分")) << "150 s, cut";

    // The MPEG-4 recording opens, and its frame 42 is the builder's frame 42.
    CFileRecReader reader;
    reader.SetRecording(card.GetNormalList()[2]);
    // The indexes have to be loaded before a frame can be asked for by its number.
    ASSERT_EQ(reader.LoadIndexes(0), 1);
    ASSERT_TRUE(reader.ReadFrameAt(42));
    int width = 0;
    int height = 0;
    // The buffer is decoded as a JPEG although the recording is MPEG-4, so ReadFrameAt has to
    // deliver a JPEG picture for either codec. The decoder also fills width and height, which the
    // reference pictures below need.
    const fixtures::Bytes luma = FileCardFolder::DecodeJpegLuma(reader.GetFrameBuffer(), width, height);
    const double own = FileCardFolder::Psnr(luma, FileCardFolder::FrameLuma(42, width, height));
    EXPECT_GT(own, 30.0);
    // Being close to frame 42 is not enough, since neighbouring pictures may look alike. Frame 42
    // must also beat 41 and 43 by more than 5 dB, so a reader that is off by one frame fails here.
    for (int neighbour : {41, 43}) {
        EXPECT_GT(own, FileCardFolder::Psnr(luma, FileCardFolder::FrameLuma(neighbour, width, height)) + 5.0);
    }
}

TEST_F(FileCardDataTest, NormalFilesWithinASecondOfTheEntryEndAreAppended) {
    folder_.MakeFolders();
    // Entry of 2 seconds (12:00:00 to 12:00:01), then files 1 s after its end, 1 s before the end
    // of the grown entry, and 20 minutes later.
    folder_.AddRecording(Plan(1, noon_, 30));
    folder_.AddRecording(Plan(2, noon_ + CTimeSpan(2), 30));
    // Files 1 and 2 together end at 12:00:03, so this file starts inside the entry. Overlapping it
    // does not prevent the joining.
    folder_.AddRecording(Plan(3, noon_ + CTimeSpan(2), 15));
    folder_.AddRecording(Plan(4, noon_ + CTimeSpan(1203), 15));
    const CFileCardData card = Loaded();
    ASSERT_EQ(card.GetNormalCount(), 2);
    EXPECT_EQ(card.GetNormalList()[0].files.GetSize(), 3);
    // The entry adds up the frames of its files: 30 + 30 + 15 = 75.
    EXPECT_EQ(card.GetNormalList()[0].frameCount, 75);
    EXPECT_EQ(card.GetNormalList()[1].files.GetSize(), 1);
}

// Events follow a stricter rule than normal recordings: a gap of one second, which still joins
// normal files, starts a new event entry.
TEST_F(FileCardDataTest, EventFilesAreAppendedOnlyAtTheEntryEndTime) {
    folder_.MakeFolders();
    // Ends at 12:00:01; a file named 12:00:01 continues it, one named 12:00:03 (one second after
    // the grown entry's end) does not.
    folder_.AddRecording(Plan(1, noon_, 30, true));
    folder_.AddRecording(Plan(2, noon_ + CTimeSpan(1), 30, true));
    folder_.AddRecording(Plan(3, noon_ + CTimeSpan(3), 15, true));
    const CFileCardData card = Loaded();
    ASSERT_EQ(card.GetEventCount(), 2);
    EXPECT_EQ(card.GetEventList()[0].files.GetSize(), 2);
    // The second file starts at second 1 and its 30 frames end one second later, so the entry's
    // end moves to second 2. The third file, at second 3, is measured against this new end and not
    // against the first file's.
    EXPECT_EQ(card.GetEventList()[0].endTime, noon_ + CTimeSpan(2));
}

// The number at the front of the name has leading zeros, so text order is number order and
// 0000000009 comes before 0000000010. The second file starts an hour before the entry's end and is
// still appended: for normal files only a start too far after the end opens a new entry. The entry
// keeps the start time of its first file, even though the appended one is older.
TEST_F(FileCardDataTest, FilesGoInTheOrderOfTheirNames) {
    folder_.MakeFolders();
    folder_.AddRecording(Plan(10, noon_, 15));
    folder_.AddRecording(Plan(9, noon_ + CTimeSpan(3600), 15));
    // The later file comes first by its number; the earlier one, ending before it, continues it.
    const CFileCardData card = Loaded();
    ASSERT_EQ(card.GetNormalCount(), 1);
    const CFileRecItem& entry = card.GetNormalList()[0];
    EXPECT_EQ(entry.startTime, noon_ + CTimeSpan(3600));
    ASSERT_EQ(entry.files.GetSize(), 2);
    EXPECT_EQ(PathFileName(entry.files[0].str()), FileCardFolder::BaseName(9, noon_ + CTimeSpan(3600)));
}

TEST_F(FileCardDataTest, DataFileWithoutIndexOrValidTimeIsLeftOutAndKept) {
    folder_.MakeFolders();
    folder_.AddRecording(Plan(1, noon_, 30));
    // The orphan's name sorts between files 1 and 3, which lie one second apart and belong
    // together. It must neither get an entry of its own nor break up that pair, so one entry with
    // two files is expected.
    RecordingPlan orphan = Plan(2, noon_ + CTimeSpan(600), 15);
    orphan.withoutIndex = true;
    const fixtures::BuiltRecording lone = folder_.AddRecording(orphan);
    folder_.AddRecording(Plan(3, noon_ + CTimeSpan(2), 15));
    // A pair whose name holds no valid time.
    const std::string bad = dir_.path() + "/ch1/normal/0000000004,2015.13.45,99.99.99";
    std::filesystem::copy_file(lone.basePath + ".vdd", bad + ".vdd");
    std::filesystem::copy_file(dir_.path() + "/ch1/normal/" + FileCardFolder::BaseName(1, noon_) + ".vdx",
                               bad + ".vdx");

    const CFileCardData card = Loaded();
    ASSERT_EQ(card.GetNormalCount(), 1);
    EXPECT_EQ(card.GetNormalList()[0].files.GetSize(), 2);
    // Files that are left out of the lists must stay on disk; scanning does not tidy up the card.
    EXPECT_TRUE(std::filesystem::exists(bad + ".vdd"));
    EXPECT_TRUE(std::filesystem::exists(lone.basePath + ".vdd"));
}

// Index records whose frame lengths cannot be (more than the data file holds, such as 0xFFFFFFF0
// read as four gigabytes; less than a frame header; twice the frame, running into the next) are
// damage, passed over: the recording lists the frames of the other records and the length they
// give, where it ended its frames at the damage, listed none at all past a damaged first record,
// or gave "0秒". An index paired with the data file of another recording places no frame there
// and lists no recording.
TEST_F(FileCardDataTest, DamagedIndexRecordsArePassedOverAndTheOtherFramesListed) {
    struct Case {
        const char* what;
        // The index record to change, or -1 to leave the index alone and swap the data file
        // instead. In that case length is an empty std::function, which would throw if called, and
        // duration is null; the loop reaches neither.
        int damagedRecord;
        std::function<std::uint32_t(std::uint32_t own, std::uint64_t left)> length; // of its own and the
                                                                                    // data left from it
        std::int32_t frames;                                                        // 0: not listed
        const char* duration;
    };
    // One of 30 records is damaged in each of the first five cases, so 29 frames remain. The
    // duration stays at one second even when an end record is lost: without the first, the stamps
    // run from 1/15 s to 29/15 s, and without the last, from 0 to 28/15 s, which in whole seconds
    // is 0 to 1 both times.
    const std::vector<Case> cases = {
        {"0xFFFFFFF0 in the middle", 20, [](std::uint32_t, std::uint64_t) { return 0xFFFFFFF0u; }, 29, "1秒"},
        {"0xFFFFFFF0 at the first frame", 0, [](std::uint32_t, std::uint64_t) { return 0xFFFFFFF0u; }, 29,
         "1秒"},
        {"one byte too many at the last frame", 29,
         [](std::uint32_t, std::uint64_t left) { return static_cast<std::uint32_t>(left + 1); }, 29, "1秒"},
        {"one byte in the middle", 20, [](std::uint32_t, std::uint64_t) { return 1u; }, 29, "1秒"},
        {"doubled in the middle", 20, [](std::uint32_t own, std::uint64_t) { return 2 * own; }, 29, "1秒"},
        {"the data file of another recording", -1, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        fixtures::TempDir dir;
        FileCardFolder folder(dir.path());
        folder.MakeFolders();
        const fixtures::BuiltRecording built = folder.AddRecording(Plan(1, noon_, 30));
        RecordingPlan otherPlan = Plan(2, noon_ + CTimeSpan(600), 15);
        // The other picture size and frame count set this data file apart from the one that the
        // first recording's index was written for.
        otherPlan.width = 96;
        otherPlan.height = 72;
        const fixtures::BuiltRecording other = folder.AddRecording(otherPlan);
        if (c.damagedRecord < 0) {
            std::filesystem::copy_file(other.basePath + ".vdd", built.basePath + ".vdd",
                                       std::filesystem::copy_options::overwrite_existing);
        } else {
            const std::string index = built.basePath + ".vdx";
            fixtures::Bytes bytes = fixtures::ReadFileBytes(index);
            // Index records have a fixed size, so record n starts at n * kIndexLengthV2. Within a
            // record, the frame's position in the data file is read at offset 5 and its length at
            // offset 9.
            const std::size_t at = static_cast<std::size_t>(c.damagedRecord) * CFrameRecord::kIndexLengthV2;
            const std::uint32_t own = fixtures::PeekU32(bytes, at + 9);
            // The bytes from this frame's position to the end of the data file. A length of left +
            // 1 is therefore the smallest that reaches past the end.
            const std::uint64_t left =
                std::filesystem::file_size(built.basePath + ".vdd") - fixtures::PeekU32(bytes, at + 5);
            fixtures::PokeU32(bytes, at + 9, c.length(own, left));
            fixtures::WriteFile(index, bytes);
        }

        CFileCardData card;
        card.SetSourceInfo(Path(dir.path()), 0, 0);
        ASSERT_TRUE(card.DetectCard()) << c.what;
        ASSERT_EQ(card.ScanSource(0), 1) << c.what;
        if (c.frames == 0) {
            // Without a whole frame the files are no recording.
            EXPECT_EQ(card.GetNormalCount(), 1) << c.what;
            continue;
        }
        // The second recording starts ten minutes later, so it is always a separate entry and the
        // damaged one stays at index 0.
        ASSERT_EQ(card.GetNormalCount(), 2) << c.what;
        const CFileRecItem& entry = card.GetNormalList()[0];
        EXPECT_EQ(entry.frameCount, c.frames) << c.what;
        EXPECT_GE(entry.length, 0) << c.what;
        EXPECT_EQ(card.FormatDuration(0, CFileCardData::kNormalList), CString::FromUtf8(c.duration))
            << c.what;
    }
}

TEST_F(FileCardDataTest, SampleKindsMatchTheirListsAndEarlySamplesMatchNothing) {
    folder_.MakeFolders();
    folder_.AddRecording(Plan(1, noon_, 30));
    LogPlan early;
    // Eight samples run from 5 seconds before noon to 2 seconds after it. The first five come
    // before the recording, which covers seconds 0 and 1, yet they still count as samples; the
    // later ones give the single match.
    early.start = noon_ - CTimeSpan(5);
    early.samples = 8;
    folder_.AddLog(early);
    LogPlan eventKind;
    eventKind.sequence = 2;
    eventKind.start = noon_ + CTimeSpan(10);
    eventKind.samples = 3;
    eventKind.kind = 2;
    folder_.AddLog(eventKind);

    const CFileCardData card = Loaded();
    ASSERT_EQ(card.GetLogCount(), 2);
    EXPECT_EQ(card.GetLogList()[0].sampleCount, 8);
    EXPECT_EQ(card.GetLogList()[0].recordings.GetSize(), 1);
    // Kind 2 looks for event recordings only; the card has none.
    EXPECT_EQ(card.GetLogList()[1].sampleCount, 3);
    EXPECT_EQ(card.GetLogList()[1].recordings.GetSize(), 0);
}

// Unlike recordings, logs are ordered by their start time: sequence 1 starts ten minutes after
// sequence 2 and still has to come second.
TEST_F(FileCardDataTest, LogsGoInTheOrderOfTheirTimes) {
    folder_.MakeFolders();
    LogPlan later;
    later.sequence = 1;
    later.start = noon_ + CTimeSpan(600);
    later.samples = 2;
    folder_.AddLog(later);
    LogPlan earlier = later;
    earlier.sequence = 2;
    earlier.start = noon_;
    folder_.AddLog(earlier);
    const CFileCardData card = Loaded();
    ASSERT_EQ(card.GetLogCount(), 2);
    EXPECT_EQ(card.GetLogList()[0].firstTime, noon_);
    EXPECT_EQ(card.GetLogList()[1].firstTime, noon_ + CTimeSpan(600));
}

TEST_F(FileCardDataTest, DurationTexts) {
    folder_.MakeFolders();
    // The values sit around the change of unit: 59 stays in seconds, 60 becomes one minute, and
    // 125 shows that the remaining 5 seconds are dropped and not rounded or appended.
    const int samples[] = {59, 60, 125};
    for (std::uint32_t i = 0; i < 3; ++i) {
        LogPlan log;
        log.sequence = i + 1;
        log.start = noon_ + CTimeSpan(1000 * i);
        log.samples = samples[i];
        folder_.AddLog(log);
    }
    LogPlan backwards;
    backwards.sequence = 4;
    backwards.start = noon_ + CTimeSpan(5000);
    backwards.samples = 6;
    // The clock runs backwards, so six samples end 5 seconds before they start. With both ends
    // counted the length is -5 + 1 = -4, and the text must show the minus sign. The start at 5000
    // seconds keeps this log last in the list.
    backwards.interval = -1;
    folder_.AddLog(backwards);
    const CFileCardData card = Loaded();
    ASSERT_EQ(card.GetLogCount(), 4);
    EXPECT_EQ(card.FormatDuration(0, CFileCardData::kLogList), CString::FromUtf8("59秒"));
    EXPECT_EQ(card.FormatDuration(1, CFileCardData::kLogList), CString::FromUtf8("1分"));
    EXPECT_EQ(card.FormatDuration(2, CFileCardData::kLogList), CString::FromUtf8("2分"));
    EXPECT_EQ(card.FormatDuration(3, CFileCardData::kLogList), CString::FromUtf8("-4秒"));
    // The two failures differ: an unknown list number gives a single blank, an index past the end
    // of a known list gives an empty string.
    EXPECT_EQ(card.FormatDuration(0, 3), " ");
    EXPECT_TRUE(card.FormatDuration(9, CFileCardData::kLogList).IsEmpty());
}

TEST_F(FileCardDataTest, CancelStopsTheScanAndLeavesTheMessageQueued) {
    folder_.MakeFolders();
    folder_.AddRecording(Plan(1, noon_, 15));
    CFileCardData card;
    card.SetSourceInfo(Path(dir_.path()), 0, 0);
    // The abort message is put into this thread's own queue before the scan starts, so ScanSource
    // finds it while it works and stops with result 4 and no entries.
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), kMsgAbortJob, 0, 0));
    EXPECT_EQ(card.ScanSource(0), 4);
    EXPECT_EQ(card.GetNormalCount(), 0);
    MSG msg;
    // The scan only looks at the message and leaves it for the caller. PM_REMOVE takes it out
    // here, since tests run on the same thread and a message left behind would cancel a later
    // scan.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, kMsgAbortJob);
}

TEST_F(FileCardDataTest, SetIniModelWithTheAngleBitKeepsTrailerAngles) {
    folder_.MakeFolders();
    folder_.WriteSetIni(13);
    RecordingPlan plan = Plan(1, noon_, 15);
    plan.angle = 5;
    folder_.AddRecording(plan);
    const CFileCardData withBit = Loaded();
    EXPECT_EQ(withBit.GetNormalList()[0].frameRecord.GetMountingAngle(), 5);

    // This removes set.ini while the recording and its stored angle stay as they are. The model is
    // then taken from the folders, whose code after the scan is 0x505 and not 0x545, and the same
    // recording must now report angle 0.
    std::filesystem::remove_all(dir_.path() + "/config");
    const CFileCardData withoutBit = Loaded();
    EXPECT_EQ(withoutBit.GetNormalList()[0].frameRecord.GetMountingAngle(), 0);
}

TEST_F(FileCardDataTest, OpeningLogsNeedsAChoice) {
    folder_.MakeFolders();
    LogPlan log;
    log.start = noon_;
    log.samples = 4;
    folder_.AddLog(log);
    CFileCardData card = Loaded();
    CFileLogReader reader;
    // An arbitrary start value that shows whether the call writes to the variable: with nothing
    // selected it must return 0 and leave 77 in place.
    WORD chosen = 77;
    // The selection has one byte for each log in the list, nonzero for a chosen one.
    const BYTE none[] = {0};
    EXPECT_EQ(card.OpenSelectedLogs(reader, none, chosen, 0), 0);
    EXPECT_EQ(chosen, 77);
    const BYTE one[] = {1};
    EXPECT_EQ(card.OpenSelectedLogs(reader, one, chosen, 0), 1);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(reader.GetSampleCount(), 4);

    const CFileLogItem copy = card.GetLogEntry(0);
    EXPECT_EQ(copy.path, card.GetLogList()[0].path);
    EXPECT_EQ(copy.sampleCount, 4);
    // An index past the end gives a blank item with an empty path, so callers can test the path.
    EXPECT_TRUE(card.GetLogEntry(5).path.IsEmpty());
}

// Both parsers report failure as time 0. The comma-field parser accepts a folder prefix, an
// extension after the seconds and other separators within the date and time. The file-name parser
// is checked for rejecting seconds with a single digit and an hour of 25.
TEST(FileLayoutNames, TimesFromCommaFieldsAndFromBaseNames) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    const CTime expected(2015, 1, 2, 12, 34, 56);
    EXPECT_EQ(ParseTimeFromCommaFields("x/0000000123,2015.01.02,12.34.56.vdx"), expected);
    EXPECT_EQ(ParseTimeFromCommaFields("0000000123,2015-01-02,12:34:56"), expected);
    EXPECT_EQ(ParseTimeFromCommaFields("no commas").GetTime(), 0);
    EXPECT_EQ(ParseTimeFromCommaFields("0000000123,2015.13.02,12.34.56").GetTime(), 0);
    EXPECT_EQ(ParseTimeFromFileName("/card/ch1/normal/0000000123,2015.01.02,12.34.56"), expected);
    EXPECT_EQ(ParseTimeFromFileName("0000000123,2015.01.02,12.34.5").GetTime(), 0);
    EXPECT_EQ(ParseTimeFromFileName("0000000123,2015.01.02,25.34.56").GetTime(), 0);
}

TEST(FileLayoutNames, MultibyteOrderPutsTwoByteCharactersAfterSingleBytes) {
    // Half-width katakana (one byte, 0xB1) sorts before a kanji (two bytes, lead 0x88).
    const CString kana("\xB1");
    const CString kanji("\x88\x9F");
    // A plain byte comparison would give the opposite result, as 0xB1 is greater than the lead
    // byte 0x88. The comparison has to treat 0x88 0x9F as one character with a two-byte code,
    // which is greater than any single byte.
    EXPECT_LT(CompareMultibyte(kana, kanji), 0);
    EXPECT_GT(CompareMultibyte("0000000010", "0000000009"), 0);
    EXPECT_EQ(CompareMultibyte("abc", "abc"), 0);
    // Where one string is the beginning of the other, the shorter one comes first.
    EXPECT_LT(CompareMultibyte("ab", "abc"), 0);
}

} // namespace
