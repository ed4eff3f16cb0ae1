/*
 * Checks how CFileRecItem sums up recordings as one list entry: times, frame count, rate, event
 * word and label. Each recording is an index file (.vdx) and a data file (.vdd) built from a plan
 * in a temporary folder. An entry is begun with StartNormal or StartEvent and can then grow
 * through AppendNormal or AppendEvent, which extend what the start call set. The helpers beneath
 * the entry, ReadIndexHeader and EventTypeWord, are also tested directly.
 */
#include "loading/file_rec_item.h"
#include "loading/frame_index_file.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using fixtures::FileCardFolder;
using fixtures::FolderFrameValues;
using fixtures::RecordingPlan;

class FileRecItemTest : public ::testing::Test {
protected:
    // One small frame per second of recording keeps the files quick to build.
    RecordingPlan Plan(std::uint32_t sequence, CTime start, int frames) {
        RecordingPlan plan;
        plan.sequence = sequence;
        plan.start = start;
        plan.frames = frames;
        plan.width = 64;
        plan.height = 48;
        plan.audio = false;
        return plan;
    }

    // Event records with the given state bytes; trigger and detail on the states 3 and 4.
    static std::vector<FolderFrameValues> States(std::initializer_list<int> states, std::uint8_t trigger,
                                                 std::uint8_t detail) {
        // States other than 3 and 4 keep the default trigger and detail, so a cause found by a
        // test can only come from an event record.
        std::vector<FolderFrameValues> values;
        for (int state : states) {
            FolderFrameValues v;
            v.state = static_cast<std::uint8_t>(state);
            if (state == 3 || state == 4) {
                v.trigger = trigger;
                v.detail = detail;
            }
            values.push_back(v);
        }
        return values;
    }

    // The last argument 0 leaves the trailer's mounting angle and offsets out of the entry.
    CFileRecItem StartEvent(const fixtures::BuiltRecording& built) {
        CFileRecItem item;
        item.StartEvent(CString::FromUtf8(built.basePath + ".vdx"),
                        CString::FromUtf8(built.basePath + ".vdd"), 0);
        return item;
    }

    // The zone has to be set before noon_ is built as a local time, and dir_ must exist before
    // folder_ takes its path.
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    fixtures::TempDir dir_;
    FileCardFolder folder_{dir_.path()};
    CTime noon_{2015, 1, 2, 12, 0, 0};
};

TEST_F(FileRecItemTest, NormalEntryTakesTimesFramesAndFilesAndGrowsByAppendedFiles) {
    RecordingPlan first = Plan(1, noon_, 30);
    const fixtures::BuiltRecording a = folder_.AddRecording(first);
    RecordingPlan second = Plan(2, noon_ + CTimeSpan(2), 20);
    second.firstNumber = 30;
    const fixtures::BuiltRecording b = folder_.AddRecording(second);

    CFileRecItem item;
    item.StartNormal(CString::FromUtf8(a.basePath + ".vdx"), CString::FromUtf8(a.basePath + ".vdd"), 0);
    EXPECT_EQ(item.startTime, noon_);
    // 30 frames at 15 a second cover two seconds, but the last one, frame 29, still falls in the
    // second after noon. The end is the time of the last frame, so the length is 1 and not 2.
    EXPECT_EQ(item.endTime, noon_ + CTimeSpan(1));
    EXPECT_EQ(item.length, 1);
    EXPECT_EQ(item.frameCount, 30);
    EXPECT_EQ(item.frameRate, 15);
    EXPECT_EQ(item.mode, kModeJpeg);
    EXPECT_EQ(item.version, 2);
    EXPECT_EQ(item.resolution, 2);
    EXPECT_EQ(item.eventWord, 0);
    EXPECT_TRUE(item.label.IsEmpty());

    item.AppendNormal(CString::FromUtf8(b.basePath + ".vdx"), CString::FromUtf8(b.basePath + ".vdd"));
    EXPECT_EQ(item.frameCount, 50);
    // The appended file starts at 12:00:02 and its last frame, the 20th, falls one second later.
    // The length runs from the start of the first file, so it is 3.
    EXPECT_EQ(item.endTime, noon_ + CTimeSpan(3));
    EXPECT_EQ(item.length, 3);
    ASSERT_EQ(item.files.GetSize(), 2);
    // Files are kept as the common path of both halves, without .vdx or .vdd.
    EXPECT_EQ(item.files[0], CString::FromUtf8(a.basePath));
    EXPECT_EQ(item.files[1], CString::FromUtf8(b.basePath));
}

TEST_F(FileRecItemTest, FrameRateRulesOfNormalAndEventEntries) {
    struct Case {
        const char* name;
        bool event;
        int fps;
        int headerFps;
        std::vector<int> seconds;
        int expected;
    };
    // A normal entry drops to one a second when its header rate is 0 or its early records are a
    // second apart. An event entry ignores the spacing and drops only for a header rate of 0.
    const std::vector<Case> cases = {
        {"header rate 0 plays at one a second", false, 15, 0, {}, 1},
        {"records one second apart", false, 15, 15, {0, 1, 2, 3}, 1},
        {"the second to fourth records one second apart", false, 15, 15, {0, 0, 1, 2}, 1},
        {"a plain recording keeps its rate", false, 15, 15, {}, 15},
        {"an event recording keeps its header rate", true, 15, 15, {0, 1, 2, 3}, 15},
        {"an event recording without a rate plays at one a second", true, 15, 0, {}, 1},
    };
    std::uint32_t sequence = 1;
    for (const Case& c : cases) {
        // Starts 100 seconds apart, along with new sequence numbers, keep the recordings of the
        // cases distinct in the shared folder.
        RecordingPlan plan = Plan(sequence, noon_ + CTimeSpan(100 * sequence), 8);
        ++sequence;
        plan.event = c.event;
        plan.fps = c.fps;
        plan.headerFps = c.headerFps;
        if (!c.seconds.empty()) {
            plan.frameSeconds = c.seconds;
            // The list is filled up to the 8 frames with its last value, so 0, 1, 2, 3 becomes 0,
            // 1, 2, 3, 3, 3, 3, 3 and only the first four records show the one-second spacing.
            plan.frameSeconds.resize(8, c.seconds.back());
        }
        const fixtures::BuiltRecording built = folder_.AddRecording(plan);
        CFileRecItem item;
        if (c.event) {
            item.StartEvent(CString::FromUtf8(built.basePath + ".vdx"),
                            CString::FromUtf8(built.basePath + ".vdd"), 0);
        } else {
            item.StartNormal(CString::FromUtf8(built.basePath + ".vdx"),
                             CString::FromUtf8(built.basePath + ".vdd"), 0);
        }
        EXPECT_EQ(item.frameRate, c.expected) << c.name;
    }
}

TEST_F(FileRecItemTest, EventWordsCountEventStartsAndNameTheFirstCause) {
    struct Case {
        const char* name;
        std::uint8_t version;
        std::vector<FolderFrameValues> values;
        WORD word;
        const char* label;
    };
    FolderFrameValues plain;
    // This record has a trigger but keeps the default state, so it does not count as the start of
    // an event.
    FolderFrameValues lastImpact;
    lastImpact.trigger = 0x01;
    // A start is a change into state 3 or 4, or a first record already in one. In 1, 3, 3, 4, 1, 3
    // the second, fourth and sixth records are starts, while the repeated 3 is not. More than one
    // start adds a single "など" to the label. Version 1 puts the trigger in the low byte, later
    // data in the high byte: 0x0001 against 0x0100.
    const std::vector<Case> cases = {
        {"version 1 takes the last record's trigger", 1, {plain, plain, lastImpact}, 0x0001, "衝撃"},
        {"three starts of the same event", 2, States({1, 3, 3, 4, 1, 3}, 0x01, 0x02), 0x0102,
         "急発進/急ブレーキ, など"},
        {"one start", 2, States({1, 3, 3, 3}, 0x02, 0x00), 0x0200, "ワンタッチ"},
        {"no start takes the last record's word", 2, {plain, lastImpact}, 0x0100, ""},
        {"two starts without a named cause", 2, States({3, 1, 4}, 0x20, 0x00), 0x2000, "イベント, など"},
        {"a named detail", 2, States({1, 4}, 0x80, 0x04), 0x8004, "急ハンドル"},
    };
    std::uint32_t sequence = 1;
    for (const Case& c : cases) {
        RecordingPlan plan =
            Plan(sequence, noon_ + CTimeSpan(100 * sequence), static_cast<int>(c.values.size()));
        ++sequence;
        plan.event = true;
        plan.version = c.version;
        plan.values = c.values;
        const CFileRecItem item = StartEvent(folder_.AddRecording(plan));
        EXPECT_EQ(item.eventWord, c.word) << c.name;
        EXPECT_EQ(item.label, CString::FromUtf8(c.label)) << c.name;
    }
}

TEST_F(FileRecItemTest, AppendedEventFilesExtendTheLabel) {
    RecordingPlan first = Plan(1, noon_, 3);
    first.event = true;
    first.values = States({1, 3, 3}, 0x01, 0x01);
    CFileRecItem item = StartEvent(folder_.AddRecording(first));
    ASSERT_EQ(item.label, CString::FromUtf8("衝撃"));

    RecordingPlan withOneEvent = Plan(2, noon_ + CTimeSpan(10), 3);
    withOneEvent.event = true;
    withOneEvent.values = States({1, 4, 4}, 0x02, 0x00);
    fixtures::BuiltRecording built = folder_.AddRecording(withOneEvent);
    item.AppendEvent(CString::FromUtf8(built.basePath + ".vdx"), CString::FromUtf8(built.basePath + ".vdd"));
    EXPECT_EQ(item.label, CString::FromUtf8("衝撃, など"));
    // The words of both files are combined: 0x0101 from the first and 0x0200 from the second give
    // 0x0301.
    EXPECT_EQ(item.eventWord, 0x0301);
    EXPECT_EQ(item.files.GetSize(), 2);
    withOneEvent.sequence = 3;
    built = folder_.AddRecording(withOneEvent);
    item.AppendEvent(CString::FromUtf8(built.basePath + ".vdx"), CString::FromUtf8(built.basePath + ".vdd"));
    // Each appended file with an event adds its own "など"; an earlier one is not reused.
    EXPECT_EQ(item.label, CString::FromUtf8("衝撃, など, など"));

    RecordingPlan quiet = Plan(4, noon_ + CTimeSpan(20), 2);
    quiet.event = true;
    // Without any event the label starts empty. Appending a second quiet file then gives the
    // general name "イベント" instead of a "など" with nothing before it.
    CFileRecItem unnamed = StartEvent(folder_.AddRecording(quiet));
    ASSERT_TRUE(unnamed.label.IsEmpty());
    built = folder_.AddRecording([&] {
        RecordingPlan s = Plan(5, noon_ + CTimeSpan(30), 2);
        s.event = true;
        return s;
    }());
    unnamed.AppendEvent(CString::FromUtf8(built.basePath + ".vdx"),
                        CString::FromUtf8(built.basePath + ".vdd"));
    EXPECT_EQ(unnamed.label, CString::FromUtf8("イベント"));
}

TEST_F(FileRecItemTest, TrailerCauseAndDetailStandForTheLastRecordsOwn) {
    RecordingPlan plan = Plan(1, noon_, 2);
    plan.event = true;
    FolderFrameValues last;
    last.trigger = 0x04;
    plan.values = {FolderFrameValues(), last};
    plan.trailerCause = 4;
    const CFileRecItem item = StartEvent(folder_.AddRecording(plan));
    // The trigger 0x04 fills the high byte. Cause 4 from the trailer becomes bit 3 of the low
    // byte, 0x08, because the record has no detail of its own.
    EXPECT_EQ(item.eventWord, 0x0408);
    EXPECT_EQ(item.label, CString::FromUtf8("急旋回"));
}

TEST_F(FileRecItemTest, IndexHeaderFindsVersionAndOneSecondRecords) {
    struct Case {
        std::vector<int> seconds;
        WORD referenceRate;
    };
    std::uint32_t sequence = 1;
    // Steps of 10, 11, 12 are one second each and give reference rate 1. In 10, 11, 13 the last
    // step is two seconds, so the rate stays 0.
    for (const Case& c : {Case{{10, 11, 12}, 1}, Case{{10, 11, 13}, 0}}) {
        RecordingPlan plan = Plan(sequence, noon_ + CTimeSpan(100 * sequence), 3);
        ++sequence;
        plan.version = 1;
        plan.frameSeconds = c.seconds;
        const fixtures::BuiltRecording built = folder_.AddRecording(plan);
        CFrameRecord record;
        IndexFileHeader header;
        // Besides filling the header, the call sets up the record with the lengths that fit the
        // version and picture format found, which the checks below read back.
        ASSERT_TRUE(ReadIndexHeader(record, CString::FromUtf8(built.basePath + ".vdx"), &header));
        EXPECT_EQ(header.version, 1);
        EXPECT_EQ(record.GetIndexRecordLength(), CFrameRecord::kIndexLengthV1);
        EXPECT_EQ(record.GetFrameHeaderLength(), CFrameRecord::kHeaderLengthJpeg);
        EXPECT_EQ(record.GetReferenceRate(), c.referenceRate);
    }
    CFrameRecord record;
    EXPECT_FALSE(ReadIndexHeader(record, CString::FromUtf8(dir_.file("missing.vdx"))));
}

TEST_F(FileRecItemTest, AngleFlagKeepsTheTrailerAngleWithoutText) {
    RecordingPlan plan = Plan(1, noon_, 2);
    plan.angle = 250;
    plan.offsetX = 7;
    const fixtures::BuiltRecording built = folder_.AddRecording(plan);
    // Both passes read the same recording, so only the flag decides whether the angle 250 and the
    // offset 7 are taken over or stay 0.
    for (BYTE angleBit : {0, 1}) {
        CFileRecItem item;
        item.StartNormal(CString::FromUtf8(built.basePath + ".vdx"),
                         CString::FromUtf8(built.basePath + ".vdd"), angleBit);
        EXPECT_EQ(item.frameRecord.GetMountingAngle(), angleBit ? 250 : 0);
        EXPECT_EQ(item.frameRecord.GetZeroOffsetX(), angleBit ? 7 : 0);
    }
}

TEST_F(FileRecItemTest, MissingOrDamagedFilesGiveAnEmptyEntryInsteadOfAFault) {
    CFileRecItem item;
    item.StartNormal(CString::FromUtf8(dir_.file("none.vdx")), CString::FromUtf8(dir_.file("none.vdd")), 0);
    EXPECT_EQ(item.frameCount, 0);
    EXPECT_EQ(item.startTime.GetTime(), 0);
    EXPECT_EQ(item.frameRate, 1);
    // The path is listed even though nothing could be read, so an entry with files may still have
    // no frames.
    EXPECT_EQ(item.files.GetSize(), 1);

    RecordingPlan plan = Plan(1, noon_, 4);
    plan.event = true;
    const fixtures::BuiltRecording built = folder_.AddRecording(plan);
    CFileRecItem event;
    event.StartEvent(CString::FromUtf8(built.basePath + ".vdx"), CString::FromUtf8(dir_.file("none.vdd")), 0);
    // The frame count comes from the index file alone and survives the loss of the data file. The
    // rate falls back to 1.
    EXPECT_EQ(event.frameCount, 4);
    EXPECT_EQ(event.length, 0);
    EXPECT_EQ(event.frameRate, 1);
}

// The arguments are trigger, cause and detail. Cause n from 1 to 16 sets bit n - 1 of the whole
// word, so 4 gives 0x0008, while 9 and 16 reach into the trigger's byte as 0x0100 and 0x8000.
TEST(EventTypeWord, TriggerAboveAndDetailOrCauseBitBelow) {
    EXPECT_EQ(EventTypeWord(0x01, 0, 0), 0x0100);
    EXPECT_EQ(EventTypeWord(0x01, 1, 0), 0x0101);
    EXPECT_EQ(EventTypeWord(0x01, 4, 0), 0x0108);
    // A detail that is not zero takes the place of the cause: 0x20 is used and the 0x08 of cause 4
    // is dropped.
    EXPECT_EQ(EventTypeWord(0x01, 4, 0x20), 0x0120);
    EXPECT_EQ(EventTypeWord(0x00, 9, 0), 0x0100);
    EXPECT_EQ(EventTypeWord(0x00, 16, 0), 0x8000);
    // Causes above 16 have no bit in the word and add nothing, so only the trigger remains.
    EXPECT_EQ(EventTypeWord(0x03, 17, 0), 0x0300);
    EXPECT_EQ(EventTypeWord(0x00, 255, 0), 0x0000);
}

} // namespace
