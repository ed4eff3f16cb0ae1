/*
 * Builds small recordings on a temporary sparse card image and checks what CQLRecList gets from
 * them when it counts frames, works out durations, labels events and reads chunks for export. In
 * most tests a plan is written first, the resulting layout is turned into areas, and a recording
 * over those areas is then run through one reader of the same image. The layout also records where
 * each chunk landed, so expected ids and sector numbers come from it instead of being fixed in the
 * tests. Counting returns 1 on success, 0 on failure, 2 on a pending cancel and 4 on a pending
 * abort; the export reader is checked for the first three.
 */
#include "platform/core/app_messages.h"
#include "records/frame_export.h"
#include "records/ql_rec_list.h"
#include "tests/fixtures/export_buffers.h"
#include "tests/fixtures/flat_image_reader.h"
#include "tests/fixtures/raw_area.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::RawAreaLayout;
using fixtures::RawAreaPlan;
using fixtures::RawFramePlan;

// A sparse card image with areas written by the area builder, read through a flat image reader.
class Card {
public:
    // Upper bound for all layouts in these tests. It must stay above 6000, because one export test
    // moves an area's last sector there and expects the walk to end by its own limit.
    static constexpr std::uint64_t kSectors = 8192;

    // The initialisers rely on the order of the members below: dir_ must exist before path_ is
    // formed, and path_ before sink_ opens it. Reordering the members would use them before
    // construction.
    Card() : path_(dir_.file("card.img")), sink_(path_, kSectors) {}

    // Can be called more than once on the same card. The caller places a further area by setting
    // firstSector from the nextFreeSector of the previous layout.
    RawAreaLayout Write(const RawAreaPlan& plan) { return fixtures::WriteRawArea(sink_, plan); }
    fixtures::SparseImageSink& Sink() { return sink_; }

    // The area as the card loader builds it: both headers (the end header synthesised when the
    // card has none), the region file and the frame count of the end header.
    CQLAreaDat Area(const RawAreaLayout& layout, BYTE layoutMode = 1, bool endSynthesised = false) const {
        // Both headers are parsed from the layout, not read back from the image. An area can
        // therefore be built even when the plan left the end header off the card; endSynthesised
        // then marks it as made up.
        CChunkHeader start;
        CChunkHeader end;
        start.Parse(layout.startHeader);
        end.Parse(layout.endHeader);
        end.SetSynthesised(endSynthesised);
        CQLAreaDat area;
        area.SetHeaders(start, end);
        area.SetLayoutMode(layoutMode);
        area.SetFileName(CString(path_));
        // The end header's position mark serves as the frame count, so an area starts out with the
        // count its header claims. A test that needs a missing count has to overwrite this with 0
        // afterwards.
        area.SetFrameCount(static_cast<std::int32_t>(end.GetPositionMark()));
        return area;
    }

    // The reader is created on first use and then kept, so planned read failures, the log of
    // sectors and the list of selected areas all carry over between calls on one card. Tests that
    // compare sectors clear the log between steps, and tests that need a failure for one block
    // only build a reader of their own.
    fixtures::FlatImageReader& Reader() {
        if (!reader_) {
            reader_ = std::make_unique<fixtures::FlatImageReader>(path_);
        }
        return *reader_;
    }

private:
    fixtures::TempDir dir_;
    std::string path_;
    fixtures::SparseImageSink sink_;
    std::unique_ptr<fixtures::FlatImageReader> reader_;
};

// Walks the vector backwards because areas can only be put in front here: for {a, b} it prepends
// b, then a, and the recording holds a, b. The areas must be passed in time order for start frames
// and end times to come out as expected.
CQLRecList Recording(const std::vector<CQLAreaDat>& areas) {
    CQLRecList recording;
    for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
        recording.PrependArea(*it);
    }
    return recording;
}

// With unit 1 and rate 1 each frame stands for one second, so three frames run from 10:00:00 to
// 10:00:02 and the times give a duration of 2, not 3. The kind matters only to tests of the
// trigger, which is read from a kind-3 end header but not from a kind-2 one.
RawAreaPlan ThreeFrames(std::uint8_t kind = 1) {
    RawAreaPlan plan;
    plan.kind = kind;
    plan.rateUnit = 1;
    plan.frameRate = 1;
    plan.frames = fixtures::MainCameraFrames(3);
    return plan;
}

class RecListTest : public testing::Test {
protected:
    // The expected CTime values are built from local calendar fields, so the zone is pinned for
    // the whole test. Without it the results would depend on the machine's setting.
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    // Work buffer handed to the counting calls. It has to hold a full sector; a 100-byte buffer
    // makes the count fail.
    Bytes sector_ = fixtures::MakeSector();
};

TEST_F(RecListTest, ThreeFrameUnitsGiveCountDurationAndLabel) {
    Card card;
    RawAreaPlan plan = ThreeFrames(3);
    plan.endTriggerWord = 0x1;
    plan.endStatusBits = 0x01;
    const RawAreaLayout layout = card.Write(plan);

    // The frames alone would give 3 / 1 = 3 seconds and the times give 2. The difference is within
    // 30 seconds, so the times win.
    CQLRecList continuous = Recording({card.Area(layout)});
    ASSERT_EQ(continuous.CountFrames(card.Reader(), sector_), 1);
    EXPECT_EQ(continuous.GetFrameTotal(), 3);
    EXPECT_EQ(continuous.GetDuration(), 2);
    EXPECT_EQ(continuous.GetFrameRate(), 1);
    EXPECT_EQ(continuous.GetStartFrameTime(), CTime(2024, 3, 5, 10, 0, 0));
    EXPECT_EQ(continuous.GetEndFrameTime(), CTime(2024, 3, 5, 10, 0, 2));
    EXPECT_EQ(continuous.GetFirstChunkId(), layout.frames[0].chunkId);
    EXPECT_EQ(continuous.GetLastChunkId(), layout.frames[2].chunkId);
    EXPECT_EQ(continuous.GetAreas()[0].GetStartFrame(), 0);
    // Card::Area sets no kind code, and the tag then reads -1.
    EXPECT_EQ(continuous.GetRegionTag(), -1);

    // A fresh recording is used for the event count, so nothing checked here can be left over from
    // the plain count above.
    CQLRecList event = Recording({card.Area(layout)});
    ASSERT_EQ(event.CountFramesAndEventKind(card.Reader(), sector_), 1);
    EXPECT_EQ(event.GetFrameTotal(), 3);
    EXPECT_EQ(event.GetLabel().ToUtf8(), "衝撃");
    EXPECT_EQ(event.GetEventFlags(), 0x1u);
    EXPECT_EQ(event.GetEventFlagsUnion(), 0x1u);
}

// With no end header on the card, the area's last sector is the tail of its last frame, and the
// end scan has to start from a chunk tail. The trigger sits on the middle frame, so looking at the
// first or last chunk alone would miss it.
TEST_F(RecListTest, AreaWithoutEndHeaderStillGivesItsRecording) {
    Card card;
    RawAreaPlan plan = ThreeFrames(3);
    plan.writeEndHeader = false;
    plan.frames[1].triggerWord = 0x2000;
    plan.frames[1].statusBits = 0x01;
    const RawAreaLayout layout = card.Write(plan);
    ASSERT_EQ(layout.lastSector, layout.frames.back().tail);

    // The third argument must match writeEndHeader = false. It tells the recording that the end
    // header in the area was not found on the card.
    CQLRecList continuous = Recording({card.Area(layout, 1, true)});
    ASSERT_EQ(continuous.CountFrames(card.Reader(), sector_), 1);
    EXPECT_EQ(continuous.GetFrameTotal(), 3);
    EXPECT_EQ(continuous.GetDuration(), 2);
    EXPECT_EQ(continuous.GetLastChunkId(), layout.frames[2].chunkId);

    // The trigger comes from the blocks, since there is no end header to carry it.
    CQLRecList event = Recording({card.Area(layout, 1, true)});
    ASSERT_EQ(event.CountFramesAndEventKind(card.Reader(), sector_), 1);
    EXPECT_EQ(event.GetFrameTotal(), 3);
    EXPECT_EQ(event.GetLabel().ToUtf8(), "強衝撃");
    EXPECT_EQ(event.GetEventFlags(), 0x2000u);
}

// One row of the duration table. frames, rate and unit give the length by frame count, span gives
// the length by the chunk times, and duration says which of the two is expected to win.
struct DurationCase {
    const char* name;
    std::size_t frames;
    std::uint16_t rate;
    std::uint8_t unit;
    // Seconds between the first and the last chunk time. With 0 the times say nothing and the
    // frame count decides, even when the two lengths differ by less than 30 seconds.
    std::int64_t span;
    std::uint32_t audio; // bytes of a second data part per chunk: the data flag
    // Value 3 is what the rows call a PC copy: its times are kept however far they are from the
    // frame count, unless the span is 0.
    BYTE layoutMode;
    std::int64_t duration;
    // Rate expected after counting, which need not be the stored one: a stored 2 per minute is
    // reported as 1.
    WORD frameRate;
};

// 300 frames at 30 per second are 10 s, so a span of 35 differs by 25 and stays, while 60 differs
// by 50 and gives way to 10. Ten frames at 2 per minute are 300 s: a span of 270 is exactly 30 off
// and still stays, so the limit is inclusive, and 1000 falls back to 300. Four frames at 1 per
// hour are 4 * 3600 = 14400 s. With a second data part the per-minute row counts one second per
// frame, giving 10.
TEST_F(RecListTest, DurationFollowsTheThirtySecondRule) {
    const DurationCase cases[] = {
        {"times agree with the frames", 300, 30, 1, 10, 0, 1, 10, 30},
        {"times 60 s, frames 10 s", 300, 30, 1, 60, 0, 1, 10, 30},
        {"PC copies keep their times", 300, 30, 1, 60, 0, 3, 60, 30},
        {"PC copies without a span", 300, 30, 1, 0, 0, 3, 10, 30},
        {"within 30 s the times stay", 300, 30, 1, 35, 0, 1, 35, 30},
        {"no span", 300, 30, 1, 0, 0, 1, 10, 30},
        {"per minute with data", 10, 2, 2, 1000, 100, 1, 10, 1},
        {"per minute, times agree", 10, 2, 2, 270, 0, 1, 270, 1},
        {"per minute, times off", 10, 2, 2, 1000, 0, 1, 300, 1},
        {"per hour", 4, 1, 3, 0, 0, 1, 14400, 1},
        {"unknown unit counts nothing", 4, 1, 7, 100, 0, 1, 0, 1},
        {"a rate of 0 leaves the times", 5, 0, 1, 4, 0, 1, 4, 0},
    };
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own card, so chunks, reader state and file of one row cannot reach the
        // next.
        Card card;
        RawAreaPlan plan;
        plan.rateUnit = c.unit;
        plan.frameRate = c.rate;
        plan.spanSeconds = c.span;
        plan.frames = fixtures::MainCameraFrames(c.frames, 600);
        // The second data part is set on all frames of the plan, so the data flag does not depend
        // on which chunk is looked at.
        for (RawFramePlan& frame : plan.frames) {
            frame.audioSize = c.audio;
        }
        const RawAreaLayout layout = card.Write(plan);
        CQLRecList recording = Recording({card.Area(layout, c.layoutMode)});
        ASSERT_EQ(recording.CountFrames(card.Reader(), sector_), 1);
        EXPECT_EQ(recording.GetFrameTotal(), static_cast<std::int32_t>(c.frames));
        EXPECT_EQ(recording.GetDuration(), c.duration);
        EXPECT_EQ(recording.GetFrameRate(), c.frameRate);
    }
}

// One row of the frame count table. frames is per camera, so a row with 4 frames and 2 cameras
// writes 8 chunks but expects a total of 4.
struct CountCase {
    const char* name;
    std::size_t frames;
    std::uint8_t cameras;
    bool endHeader;
    BYTE layoutMode;
    std::int32_t total;
};

// Covers areas with and without an end header, PC copies (layout mode 3) and two cameras. The
// first and last ids are compared across both cameras: in a two-camera row the last chunk belongs
// to the second camera, although its frames do not add to the total.
TEST_F(RecListTest, FrameCountsOfSyntheticAreas) {
    const CountCase cases[] = {
        {"one frame", 1, 1, true, 1, 1},
        {"five frames", 5, 1, true, 1, 5},
        {"five frames, no end header", 5, 1, false, 1, 5},
        {"PC copy, no end header", 5, 1, false, 3, 5},
        {"PC copy longer than a walk", 40, 1, true, 3, 40},
        {"two cameras", 4, 2, true, 1, 4},
        {"two cameras, no end header", 4, 2, false, 1, 4},
        {"two cameras, PC copy", 4, 2, true, 3, 4},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        RawAreaPlan plan;
        plan.cameras = c.cameras;
        plan.writeEndHeader = c.endHeader;
        for (std::size_t i = 0; i < c.frames; ++i) {
            // Chunks of the cameras alternate, the main one first. The differing sizes give the
            // two cameras chunks of different length, so stepping by a fixed distance would not
            // find the heads.
            for (std::uint8_t camera = 0; camera < c.cameras; ++camera) {
                RawFramePlan frame;
                frame.camera = camera;
                frame.frameSize = camera == 0 ? 1500 : 333;
                plan.frames.push_back(frame);
            }
        }
        const RawAreaLayout layout = card.Write(plan);
        // The synthesised flag is the opposite of endHeader, which keeps the area consistent with
        // what was written to the card.
        CQLRecList recording = Recording({card.Area(layout, c.layoutMode, !c.endHeader)});
        ASSERT_EQ(recording.CountFrames(card.Reader(), sector_), 1);
        EXPECT_EQ(recording.GetFrameTotal(), c.total);
        EXPECT_EQ(recording.GetFirstChunkId(), layout.frames.front().chunkId);
        EXPECT_EQ(recording.GetLastChunkId(), layout.frames.back().chunkId);
    }
}

// One row of the label table: the trigger fields written to the end header, the kind code put on
// the area, and the label and flags expected from them.
struct TriggerLabelCase {
    const char* name;
    std::uint8_t kind;
    std::uint32_t word;
    std::uint8_t status;
    std::uint8_t status2;
    std::uint8_t number;
    // Passed to SetKindCode on the area before counting. It is non-zero only in the rows with a
    // trigger number.
    std::int32_t regionTag;
    const char* label;
    DWORD flagsSet; // bits the event flags must have
};

// The label names one trigger and adds a suffix when more are set: 0x42 has two bits (0x40 and
// 0x02) and gets it. 0x700000 has three bits but gives a single name without the suffix, so those
// bits count as one trigger. A trigger number without status 0x20 leaves the label empty while the
// flags still hold 0x1000. When the header gives no trigger, the general event label and
// kFlagNoTrigger are expected.
TEST_F(RecListTest, EventLabelFromTheEndHeaderTrigger) {
    const TriggerLabelCase cases[] = {
        {"impact", 3, 0x1, 0x01, 0, 0, 0, "衝撃", 0x1},
        {"impact and strong impact", 3, 0x1 | 0x2000, 0x01, 0, 0, 0, "衝撃, など", 0x2001},
        {"braking bits in table order", 3, 0x42, 0x01, 0, 0, 0, "急発進/急ブレーキ, など", 0x42},
        {"numbered external trigger", 3, 0x100, 0x20, 0, 3, 22, "12", 0x1000},
        {"external trigger", 3, 0x100, 0x01, 0, 0, 0, "外部トリガ1", 0x100},
        {"numbered trigger without its status", 3, 0x100, 0x01, 0, 3, 22, "", 0x1000},
        {"area bits above the first sixteen", 3, 0x700000, 0x01, 0, 0, 0, "エリアA検知", 0x700000},
        {"second status byte", 3, 0x1, 0, 0x02, 0, 0, "衝撃", 0x1},
        {"one-touch", 3, 0, 0x04, 0, 0, 0, "ワンタッチ",
         CQLRecList::kFlagOneTouch | CQLRecList::kFlagKeyLeftOn},
        {"no trigger bits", 3, 0, 0x01, 0, 0, 0, "イベント", CQLRecList::kFlagNoTrigger},
        {"trigger of a kind-2 header is not read", 2, 0x1, 0x01, 0, 0, 0, "イベント",
         CQLRecList::kFlagNoTrigger},
    };
    for (const TriggerLabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        RawAreaPlan plan = ThreeFrames(c.kind);
        plan.endTriggerWord = c.word;
        plan.endStatusBits = c.status;
        plan.endStatusBits2 = c.status2;
        plan.endTriggerNumber = c.number;
        const RawAreaLayout layout = card.Write(plan);
        CQLAreaDat area = card.Area(layout);
        // Has to come before Recording, which is given the area as it is at that moment.
        area.SetKindCode(c.regionTag);
        CQLRecList recording = Recording({area});
        ASSERT_EQ(recording.CountFramesAndEventKind(card.Reader(), sector_), 1);
        EXPECT_EQ(recording.GetLabel().ToUtf8(), std::string(c.label));
        // Only the listed bits are required; other bits may be set as well without failing the
        // row.
        EXPECT_EQ(recording.GetEventFlags() & c.flagsSet, c.flagsSet);
        EXPECT_EQ(recording.GetFrameTotal(), 3);
    }
}

// Both areas carry the same single trigger, which alone would give a plain label. The suffix and
// kFlagFurtherTrigger must therefore come from there being two triggering areas, not from two
// different bits.
TEST_F(RecListTest, TriggersOfTwoAreasAlwaysSayThereIsMore) {
    Card card;
    RawAreaPlan first = ThreeFrames(3);
    first.endTriggerWord = 0x1;
    first.endStatusBits = 0x01;
    const RawAreaLayout a = card.Write(first);
    // Copying the first plan keeps its trigger and rate. The start moves by 3 s because the first
    // area holds seconds 0 to 2, so the second follows without a gap.
    RawAreaPlan second = first;
    second.firstSector = a.nextFreeSector;
    second.startTime = fixtures::AddSeconds(first.startTime, 3);
    const RawAreaLayout b = card.Write(second);

    CQLRecList recording = Recording({card.Area(a), card.Area(b)});
    ASSERT_EQ(recording.CountFramesAndEventKind(card.Reader(), sector_), 1);
    EXPECT_EQ(recording.GetLabel().ToUtf8(), "衝撃, など");
    EXPECT_NE(recording.GetEventFlags() & CQLRecList::kFlagFurtherTrigger, 0u);
    EXPECT_EQ(recording.GetFrameTotal(), 6);
    // A start frame is the number of frames in the areas before it: the first area holds frames 0
    // to 2, so the second begins at 3.
    EXPECT_EQ(recording.GetAreas()[1].GetStartFrame(), 3);
}

// Three frames of the main camera, each followed by one of a second camera.
RawAreaPlan TwoCameras(std::uint8_t kind = 1) {
    RawAreaPlan plan = ThreeFrames(kind);
    plan.cameras = 2;
    plan.frames.clear();
    for (int i = 0; i < 3; ++i) {
        RawFramePlan sub;
        sub.camera = 1;
        sub.frameSize = 300;
        plan.frames.push_back(RawFramePlan());
        plan.frames.push_back(sub);
    }
    return plan;
}

// The area holds six chunks, but the total stays 3 because only main camera frames count. Both
// counting calls have to agree on that.
TEST_F(RecListTest, SecondCameraAreaIsCountedByItsWalk) {
    Card card;
    RawAreaPlan plan = TwoCameras(3);
    plan.endTriggerWord = 0x1;
    plan.endStatusBits = 0x01;
    const RawAreaLayout layout = card.Write(plan);
    CQLRecList recording = Recording({card.Area(layout)});
    ASSERT_EQ(recording.CountFrames(card.Reader(), sector_), 1);
    EXPECT_EQ(recording.GetMargin(), 1);
    EXPECT_EQ(recording.GetAreaMix(), 3);
    EXPECT_EQ(recording.GetFrameTotal(), 3);
    EXPECT_EQ(recording.GetFirstChunkId(), layout.frames[0].chunkId);
    EXPECT_EQ(recording.GetDuration(), 2);

    CQLRecList event = Recording({card.Area(layout)});
    ASSERT_EQ(event.CountFramesAndEventKind(card.Reader(), sector_), 1);
    EXPECT_EQ(event.GetLabel().ToUtf8(), "衝撃");
    EXPECT_EQ(event.GetFrameTotal(), 3);
}

TEST_F(RecListTest, SecondCameraEndHeaderRestoresAMissingCount) {
    Card card;
    const RawAreaLayout layout = card.Write(TwoCameras());
    CQLAreaDat area = card.Area(layout);
    // Wipes the count that Card::Area took from the end header, so the recording has to find it
    // again.
    area.SetFrameCount(0);
    CQLRecList recording = Recording({area});
    ASSERT_EQ(recording.CountFrames(card.Reader(), sector_), 1);
    EXPECT_EQ(recording.GetFrameTotal(), 3);
    // The count is also written back into the area held by the recording. The local area above
    // plays no further part.
    EXPECT_EQ(recording.GetAreas()[0].GetFrameCount(), 3);
    EXPECT_EQ(recording.GetAreaMix(), 2);
}

// One row of the damage table. The plan has frames 0 to 3, and the damage is applied before
// writing, so it ends up in the chunk on the card.
struct DamageCase {
    const char* name;
    int frame; // the frame damaged
    void (*damage)(RawFramePlan&);
    int firstGood; // the frame the start scan settles on
    int lastGood;  // the frame the end scan settles on
};

// Damage at one end must move only that end: a bad frame 0 gives 1 and 3, a bad frame 3 gives 0
// and 2. The huge block counts matter for the arithmetic: 0xFFFFFFF0 is 16 short of 2^32, so
// adding a sector number of 16 or more wraps in 32 bits and could look like a valid low sector.
TEST_F(RecListTest, DamagedChunksAreSkipped) {
    const DamageCase cases[] = {
        {"torn first head", 0, [](RawFramePlan& f) { f.tornHead = true; }, 1, 3},
        {"torn first tail", 0, [](RawFramePlan& f) { f.tornTail = true; }, 1, 3},
        {"stale first chunk", 0, [](RawFramePlan& f) { f.sequence = 4; }, 1, 3},
        {"foreign format id", 0, [](RawFramePlan& f) { f.formatId = 9; }, 1, 3},
        {"first tail of another chunk", 0, [](RawFramePlan& f) { f.tailChunkIdMismatch = true; }, 1, 3},
        {"block count 0", 0, [](RawFramePlan& f) { f.storedBlockCount = 0; }, 1, 3},
        {"block count off the card", 0, [](RawFramePlan& f) { f.storedBlockCount = 0xFFFFFFF0; }, 1, 3},
        {"torn last tail", 3, [](RawFramePlan& f) { f.tornTail = true; }, 0, 2},
        {"torn last head", 3, [](RawFramePlan& f) { f.tornHead = true; }, 0, 2},
        {"last tail points off the card", 3, [](RawFramePlan& f) { f.storedBlockCount = 0x7FFFFFFF; }, 0, 2},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        RawAreaPlan plan = ThreeFrames();
        plan.frames = fixtures::MainCameraFrames(4);
        c.damage(plan.frames[static_cast<std::size_t>(c.frame)]);
        const RawAreaLayout layout = card.Write(plan);
        CQLRecList recording = Recording({card.Area(layout)});
        ASSERT_EQ(recording.CountFrames(card.Reader(), sector_), 1);
        EXPECT_EQ(recording.GetFirstChunkId(), layout.frames[static_cast<std::size_t>(c.firstGood)].chunkId);
        EXPECT_EQ(recording.GetLastChunkId(), layout.frames[static_cast<std::size_t>(c.lastGood)].chunkId);
        // The area's own first frame must move along with the recording's first chunk; a start
        // scan that updated just one of them would fail here.
        EXPECT_EQ(recording.GetAreas()[0].GetFirstFrameId(),
                  layout.frames[static_cast<std::size_t>(c.firstGood)].frameId);
    }
}

// A sector the drive cannot read holds no chunk, as a torn one: the scans settle on the readable
// chunks around it and the recording still counts (it used to be dropped from the list).
TEST_F(RecListTest, UnreadableSectorsAreSkippedLikeDamagedChunks) {
    struct Case {
        const char* name;
        int frame;     // the frame with the unreadable sector; -1 the end header
        bool head;     // its head, else its tail
        int firstGood; // the frame the start scan settles on
        int lastGood;  // the frame the end scan settles on
    };
    const Case cases[] = {
        {"first head", 0, true, 1, 3}, {"first tail", 0, false, 1, 3},      {"last head", 3, true, 0, 2},
        {"last tail", 3, false, 0, 2}, {"the end header", -1, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        RawAreaPlan plan = ThreeFrames();
        plan.frames = fixtures::MainCameraFrames(4);
        const RawAreaLayout layout = card.Write(plan);
        const auto frame = [&](int i) { return layout.frames[static_cast<std::size_t>(i)]; };
        // The failure is set on the card's cached reader, the same one the count below uses. The
        // chunk itself is written intact, so the read error is the only reason to skip it. For the
        // end header row the head flag is ignored and the area's last sector is used.
        card.Reader().FailReadsAt(c.frame < 0 ? layout.lastSector
                                              : (c.head ? frame(c.frame).head : frame(c.frame).tail));
        CQLRecList recording = Recording({card.Area(layout)});
        const int counted = recording.CountFrames(card.Reader(), sector_);
        EXPECT_EQ(counted, 1);
        // An ASSERT would leave the whole test at the first failing row. Continuing skips the id
        // checks, which mean nothing without a count, and still runs the other rows.
        if (counted != 1) {
            continue;
        }
        EXPECT_EQ(recording.GetFirstChunkId(), frame(c.firstGood).chunkId);
        EXPECT_EQ(recording.GetLastChunkId(), frame(c.lastGood).chunkId);
        EXPECT_EQ(recording.GetAreas()[0].GetFirstFrameId(), frame(c.firstGood).frameId);
    }
}

// All heads are torn while the headers stay intact, so the frame count in the end header must not
// be enough to make the recording count.
TEST_F(RecListTest, AreaWithoutAnyChunkIsNotCounted) {
    Card card;
    RawAreaPlan plan = ThreeFrames();
    for (RawFramePlan& frame : plan.frames) {
        frame.tornHead = true;
    }
    const RawAreaLayout layout = card.Write(plan);
    CQLRecList recording = Recording({card.Area(layout)});
    EXPECT_EQ(recording.CountFrames(card.Reader(), sector_), 0);
}

// Three separate ways to get 0: no areas at all, a buffer smaller than a sector, and a reader that
// cannot select the area. With no areas the label must also stay empty, so the event count sets no
// general label before it has found anything.
TEST_F(RecListTest, FailuresReturnZeroAndNoAreasChangeNothing) {
    Card card;
    const RawAreaLayout layout = card.Write(ThreeFrames());
    {
        CQLRecList recording;
        EXPECT_EQ(recording.CountFrames(card.Reader(), sector_), 0);
        EXPECT_EQ(recording.CountFramesAndEventKind(card.Reader(), sector_), 0);
        EXPECT_TRUE(recording.GetLabel().IsEmpty());
    }
    {
        CQLRecList recording = Recording({card.Area(layout)});
        Bytes shortBuffer(100);
        EXPECT_EQ(recording.CountFrames(card.Reader(), shortBuffer), 0);
    }
    {
        // Card does not expose its path, so the file name is taken from an area. The separate
        // reader keeps the select failure away from the card's own reader.
        fixtures::FlatImageReader reader(card.Area(layout).GetFileName().str());
        reader.FailSelect();
        CQLRecList recording = Recording({card.Area(layout)});
        EXPECT_EQ(recording.CountFrames(reader, sector_), 0);
    }
}

// The reader needs layout mode, sequence, format id and key to find the right region. The values
// of the mode and the key differ from those in the other tests, so a hard-coded one would show up
// here.
TEST_F(RecListTest, ScansAskTheReaderForTheAreasRegion) {
    Card card;
    RawAreaPlan plan = ThreeFrames();
    plan.timeCorrectionKey = 0x5A5A;
    const RawAreaLayout layout = card.Write(plan);
    CQLRecList recording = Recording({card.Area(layout, 2)});
    ASSERT_EQ(recording.CountFrames(card.Reader(), sector_), 1);
    // Keeps the loop below from passing on an empty list when nothing was selected.
    ASSERT_FALSE(card.Reader().AreasSelected().empty());
    for (const CardAreaSource& source : card.Reader().AreasSelected()) {
        EXPECT_EQ(source.layoutMode, 2);
        EXPECT_EQ(source.sequence, plan.sequence);
        EXPECT_EQ(source.formatId, plan.formatId);
        EXPECT_EQ(source.key, 0x5A5Au);
    }
    EXPECT_EQ(recording.GetTimeKey(), 0x5A5Au);
}

// The correction is added to both ends: 10:00:00 with -3600 becomes 09:00:00 and 10:00:02 becomes
// 09:00:02. The duration therefore stays at 2.
TEST_F(RecListTest, TimeCorrectionMovesStartAndEnd) {
    Card card;
    RawAreaPlan plan = ThreeFrames();
    plan.timeCorrectionKey = 0x77;
    plan.timeCorrection = -3600;
    const RawAreaLayout layout = card.Write(plan);
    CQLRecList recording = Recording({card.Area(layout)});
    ASSERT_EQ(recording.CountFrames(card.Reader(), sector_), 1);
    EXPECT_EQ(recording.GetTimeCorrection(), -3600);
    EXPECT_EQ(recording.GetStartFrameTime(), CTime(2024, 3, 5, 9, 0, 0));
    EXPECT_EQ(recording.GetEndFrameTime(), CTime(2024, 3, 5, 9, 0, 2));
    EXPECT_EQ(recording.GetDuration(), 2);
}

// The request is a message in the thread's own queue. One posted message has to stop both counts,
// and the final PeekMessage must still find it, so counting may look at the message but not remove
// it.
TEST_F(RecListTest, PendingCancelOrAbortEndsTheCount) {
    Card card;
    const RawAreaLayout layout = card.Write(ThreeFrames(3));
    for (const auto& [message, result] : {std::pair{kMsgCancelJob, 2}, std::pair{kMsgAbortJob, 4}}) {
        ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), message, 0, 0));
        CQLRecList recording = Recording({card.Area(layout)});
        EXPECT_EQ(recording.CountFrames(card.Reader(), sector_), result);
        EXPECT_EQ(recording.CountFramesAndEventKind(card.Reader(), sector_), result);
        EXPECT_EQ(recording.GetFrameTotal(), 0);
        MSG msg;
        // Takes the message out before the next round. A cancel left in the queue would otherwise
        // be seen together with the abort.
        ASSERT_TRUE(PeekMessage(&msg, message, message, PM_REMOVE));
    }
}

// The frame counts serve as name tags: prepending 2, 1, 0 gives 0, 1, 2, and appending a recording
// that holds 3, 4 must give 0 to 4 in order.
TEST_F(RecListTest, AreasArePrependedAndAppendedInOrder) {
    const auto areaWithCount = [](std::int32_t count) {
        CQLAreaDat area;
        area.SetFrameCount(count);
        return area;
    };
    CQLRecList recording;
    recording.PrependArea(areaWithCount(2));
    recording.PrependArea(areaWithCount(1));
    recording.PrependArea(areaWithCount(0));
    CQLRecList other;
    other.PrependArea(areaWithCount(4));
    other.PrependArea(areaWithCount(3));
    recording.AppendAreasOf(other);
    ASSERT_EQ(recording.GetAreaCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(recording.GetAreas()[i].GetFrameCount(), i);
    }
    // Appending copies the areas, so the source recording keeps its two.
    EXPECT_EQ(other.GetAreaCount(), 2);

    // The area kept from before an event is no area of the recording; copies carry it, a reset
    // recording has none.
    EXPECT_FALSE(recording.HasPrecedingArea());
    recording.SetPrecedingArea(areaWithCount(9));
    const CQLRecList copy = recording;
    ASSERT_TRUE(copy.HasPrecedingArea());
    EXPECT_EQ(copy.GetPrecedingArea().GetFrameCount(), 9);
    EXPECT_EQ(copy.GetAreaCount(), 5);
    recording.Reset();
    EXPECT_FALSE(recording.HasAreas());
    EXPECT_FALSE(recording.HasPrecedingArea());
}

// The buffer size is 122 values times the frames, so 3 frames give 366 values in each of the four
// channels, all zero at first. GetSampleCount reports the 3 frames, not the 366 values.
TEST_F(RecListTest, SampleBuffersHoldOneHundredTwentyTwoValuesPerFrame) {
    CQLRecList recording;
    EXPECT_FALSE(recording.AllocateSampleBuffers(0));
    EXPECT_TRUE(recording.GetSampleBuffer(0).empty());
    ASSERT_TRUE(recording.AllocateSampleBuffers(3));
    for (int channel = 0; channel < 4; ++channel) {
        const std::span<std::int16_t> buffer = recording.GetSampleBuffer(channel);
        ASSERT_EQ(buffer.size(), 366u);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::int16_t v) { return v == 0; }));
    }
    // The 9 is a marker: a refused request for 0 frames must leave the existing buffers and their
    // contents alone, not free or clear them first.
    recording.GetSampleBuffer(1)[5] = 9;
    EXPECT_FALSE(recording.AllocateSampleBuffers(0));
    EXPECT_EQ(recording.GetSampleBuffer(1)[5], 9);
    EXPECT_EQ(recording.GetSampleCount(), 3);
}

using fixtures::ExportBuffers;

// Lists count consecutive sector numbers, for comparison with the reader's log. A count of 0 gives
// an empty list.
std::vector<DWORD> SectorRun(DWORD first, DWORD count) {
    std::vector<DWORD> sectors;
    for (DWORD i = 0; i < count; ++i) {
        sectors.push_back(first + i);
    }
    return sectors;
}

class FrameExportTest : public RecListTest {};

// Follows one export walk from start header to end. sector and area are both input and output:
// each call leaves them where the next one must begin, so the same variables are passed on
// throughout. A return of 1 with frameFlag 0 means that the call went well but delivered no frame,
// as at the end of an area.
TEST_F(FrameExportTest, ReadsEveryChunkThenEndsTheArea) {
    Card card;
    RawAreaPlan plan = ThreeFrames();
    plan.frames[0].frameSize = 1000;
    plan.frames[1].frameSize = 512;
    plan.frames[1].audioSize = 600;
    plan.frames[2].frameSize = 0;
    const RawAreaLayout layout = card.Write(plan);
    CQLRecList recording = Recording({card.Area(layout)});
    fixtures::FlatImageReader& reader = card.Reader();
    ExportBuffers buffers;
    // Starting at the area's first sector rather than at a chunk head makes the first call pass
    // over the start header and still return a frame.
    DWORD sector = layout.firstSector;
    DWORD area = 0;

    // The start header and the first head go to the log; 1000 bytes are two sectors.
    ASSERT_EQ(recording.ReadFrameForExport(reader, sector, area, buffers.out), 1);
    EXPECT_EQ(buffers.out.frameFlag, 1);
    EXPECT_EQ(buffers.out.sectorLogCount, 2);
    EXPECT_EQ(fixtures::PeekU32(buffers.log, 0), 0xFFFFD103u);
    // Log entries are 512 bytes each, so the second entry begins at offset 512.
    EXPECT_EQ(fixtures::PeekU32(buffers.log, 512), 0xFFFFD101u);
    EXPECT_EQ(buffers.Frame(0), layout.frames[0].frameData);
    // A zero byte follows the frame data, which is why a buffer needs one byte more than the
    // frame.
    EXPECT_EQ(buffers.frame[0][1000], 0);
    EXPECT_EQ(buffers.out.secondSize[0], 0u);
    std::vector<DWORD> expected = {layout.firstSector, layout.frames[0].head};
    const std::vector<DWORD> data = SectorRun(layout.frames[0].head + 1, 2);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(reader.SectorsRead(), expected);
    EXPECT_EQ(sector, layout.frames[1].head);

    // 512 bytes are exactly one sector; the 600-byte second part ends before the tail.
    reader.ClearLog();
    ASSERT_EQ(recording.ReadFrameForExport(reader, sector, area, buffers.out), 1);
    EXPECT_EQ(buffers.Frame(0), layout.frames[1].frameData);
    EXPECT_EQ(buffers.Second(0), layout.frames[1].audioData);
    const DWORD head = layout.frames[1].head;
    expected = {head, head + 1};
    // The second part is located from the end of the chunk. With n sectors the tail is at head + n
    // - 1, and 600 bytes take two sectors, so they begin at head + n - 3.
    const std::vector<DWORD> audio = SectorRun(head + layout.frames[1].blockCount - 3, 2);
    expected.insert(expected.end(), audio.begin(), audio.end());
    EXPECT_EQ(reader.SectorsRead(), expected);

    // No frame data: nothing is read beyond the head.
    reader.ClearLog();
    ASSERT_EQ(recording.ReadFrameForExport(reader, sector, area, buffers.out), 1);
    // An empty frame still counts as a frame: the flag is 1 and only the size is 0.
    EXPECT_EQ(buffers.out.frameFlag, 1);
    EXPECT_EQ(buffers.out.frameSize[0], 0u);
    EXPECT_EQ(reader.SectorsRead(), std::vector<DWORD>{layout.frames[2].head});

    // The end header at the area's last sector ends the area and the recording.
    ASSERT_EQ(recording.ReadFrameForExport(reader, sector, area, buffers.out), 1);
    EXPECT_EQ(buffers.out.frameFlag, 0);
    EXPECT_EQ(area, 1u);
    // Only headers and chunk heads are logged, not data sectors: start header, three heads and end
    // header make 5.
    EXPECT_EQ(buffers.out.sectorLogCount, 5);

    reader.ClearLog();
    // With area at 1, past the single area, a further call must still return 1 but read no sector
    // at all. A caller may therefore repeat the call after the end.
    ASSERT_EQ(recording.ReadFrameForExport(reader, sector, area, buffers.out), 1);
    EXPECT_EQ(buffers.out.frameFlag, 0);
    EXPECT_TRUE(reader.SectorsRead().empty());
}

TEST_F(FrameExportTest, SecondPartIsReadFromBeforeTheTail) {
    Card card;
    RawAreaPlan plan = ThreeFrames();
    plan.frames.resize(1);
    plan.frames[0].frameSize = 6 * 512;
    plan.frames[0].audioSize = 600;
    const RawAreaLayout layout = card.Write(plan);
    // Head, six sectors of frame data, two for the 600-byte second part and the tail make 10. The
    // second part then lies at head + 7 and head + 8, just before the tail at head + 9.
    ASSERT_EQ(layout.frames[0].blockCount, 10u);
    CQLRecList recording = Recording({card.Area(layout)});
    ExportBuffers buffers;
    DWORD sector = layout.frames[0].head;
    DWORD area = 0;
    ASSERT_EQ(recording.ReadFrameForExport(card.Reader(), sector, area, buffers.out), 1);
    const std::vector<DWORD>& read = card.Reader().SectorsRead();
    // Guards the step back by two from the end of the list below.
    ASSERT_GE(read.size(), 2u);
    EXPECT_EQ(std::vector<DWORD>(read.end() - 2, read.end()), SectorRun(layout.frames[0].head + 7, 2));
    EXPECT_EQ(buffers.Second(0), layout.frames[0].audioData);
}

// Index 1 of the buffers belongs to the second camera. The sizes at index 0 must be 0, so a caller
// does not take data from an earlier chunk for a main camera frame.
TEST_F(FrameExportTest, SecondCameraChunkFillsTheOtherBuffers) {
    Card card;
    RawAreaPlan plan = TwoCameras();
    plan.frames[1].audioSize = 100;
    const RawAreaLayout layout = card.Write(plan);
    CQLRecList recording = Recording({card.Area(layout)});
    ExportBuffers buffers;
    DWORD sector = layout.frames[1].head;
    DWORD area = 0;
    ASSERT_EQ(recording.ReadFrameForExport(card.Reader(), sector, area, buffers.out), 1);
    EXPECT_EQ(buffers.out.chunkType, 1);
    EXPECT_EQ(buffers.out.frameSize[0], 0u);
    EXPECT_EQ(buffers.out.secondSize[0], 0u);
    EXPECT_EQ(buffers.Frame(1), layout.frames[1].frameData);
    EXPECT_EQ(buffers.Second(1), layout.frames[1].audioData);
}

TEST_F(FrameExportTest, EndHeaderMovesToTheNextAreasFirstSector) {
    Card card;
    RawAreaPlan first = ThreeFrames();
    first.frames.resize(1);
    const RawAreaLayout a = card.Write(first);
    RawAreaPlan second = first;
    // The gap of 10 sectors means that stepping on by one sector cannot reach the second area; the
    // position has to come from that area's first sector.
    second.firstSector = a.nextFreeSector + 10;
    const RawAreaLayout b = card.Write(second);
    CQLRecList recording = Recording({card.Area(a), card.Area(b)});
    ExportBuffers buffers;
    // The sector after the only frame's tail holds the end header. The call that meets it returns
    // without a frame and only moves on, so it takes a second call to get the first frame of the
    // next area.
    DWORD sector = a.frames[0].tail + 1;
    DWORD area = 0;
    ASSERT_EQ(recording.ReadFrameForExport(card.Reader(), sector, area, buffers.out), 1);
    EXPECT_EQ(buffers.out.frameFlag, 0);
    EXPECT_EQ(area, 1u);
    EXPECT_EQ(sector, b.firstSector);

    ASSERT_EQ(recording.ReadFrameForExport(card.Reader(), sector, area, buffers.out), 1);
    EXPECT_EQ(buffers.out.frameFlag, 1);
    EXPECT_EQ(buffers.Frame(0), b.frames[0].frameData);
}

TEST_F(FrameExportTest, FrameNeverRunsPastTheCallersBuffer) {
    Card card;
    RawAreaPlan plan = ThreeFrames();
    plan.frames.resize(1);
    plan.frames[0].frameSize = 1000;
    const RawAreaLayout layout = card.Write(plan);
    CQLRecList recording = Recording({card.Area(layout)});

    // The frame has 1000 bytes plus the closing zero, so 1001 is the smallest room that works and
    // 1000 must fail. On the card the data fills two sectors, 1024 bytes, so copying whole sectors
    // would overrun even the room that is large enough.
    for (const std::size_t room : {std::size_t{1000}, std::size_t{1001}}) {
        SCOPED_TRACE(room);
        ExportBuffers buffers;
        buffers.out.frameData[0] = std::span<BYTE>(buffers.frame[0]).first(room);
        // Marker just behind the span the callee may use, inside the larger buffer. It must
        // survive both the failing and the successful call.
        buffers.frame[0][room] = 0xEE;
        DWORD sector = layout.frames[0].head;
        DWORD area = 0;
        const int result = recording.ReadFrameForExport(card.Reader(), sector, area, buffers.out);
        EXPECT_EQ(buffers.frame[0][room], 0xEE);
        if (room == 1000) {
            EXPECT_EQ(result, 0);
        } else {
            ASSERT_EQ(result, 1);
            EXPECT_EQ(buffers.Frame(0), layout.frames[0].frameData);
            EXPECT_EQ(buffers.frame[0][1000], 0);
        }
    }
}

// Frame 0 has an intact head but a block count that cannot be used. A count of 3 leaves one sector
// between head and tail, too little for the frame data. One call has to pass over the chunk,
// deliver frame 1 and leave the position at the head of frame 2.
TEST_F(FrameExportTest, ChunkWithBogusSizesIsSkipped) {
    const std::pair<const char*, void (*)(RawFramePlan&)> damages[] = {
        {"block count 0", [](RawFramePlan& f) { f.storedBlockCount = 0; }},
        {"block count 1", [](RawFramePlan& f) { f.storedBlockCount = 1; }},
        {"data larger than the chunk", [](RawFramePlan& f) { f.storedBlockCount = 3; }},
        {"block count off the sector numbers", [](RawFramePlan& f) { f.storedBlockCount = 0xFFFFFFF0; }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        Card card;
        RawAreaPlan plan = ThreeFrames();
        damage(plan.frames[0]);
        const RawAreaLayout layout = card.Write(plan);
        CQLRecList recording = Recording({card.Area(layout)});
        ExportBuffers buffers;
        DWORD sector = layout.firstSector;
        DWORD area = 0;
        ASSERT_EQ(recording.ReadFrameForExport(card.Reader(), sector, area, buffers.out), 1);
        EXPECT_EQ(buffers.Frame(0), layout.frames[1].frameData);
        EXPECT_EQ(sector, layout.frames[2].head);
    }
}

// Ending an area at an end header returns 1, but running out of sectors without finding a chunk or
// an end header returns 0. The position must then lie past the last sector, so a loop on it cannot
// stay in place.
TEST_F(FrameExportTest, AreaWithoutChunksEndsTheWalk) {
    Card card;
    RawAreaPlan plan = ThreeFrames();
    plan.frames.resize(1);
    plan.frames[0].tornHead = true;
    plan.writeEndHeader = false;
    const RawAreaLayout layout = card.Write(plan);
    CQLRecList recording = Recording({card.Area(layout, 1, true)});
    ExportBuffers buffers;
    DWORD sector = layout.frames[0].head;
    DWORD area = 0;
    EXPECT_EQ(recording.ReadFrameForExport(card.Reader(), sector, area, buffers.out), 0);
    EXPECT_EQ(buffers.out.frameFlag, 0);
    EXPECT_GT(sector, layout.lastSector);

    // A long run of empty sectors is given up after 2048 of them.
    CQLAreaDat huge = card.Area(layout);
    // The stored header is turned into an editable copy, and SetHeaders puts it back with the new
    // last sector. 6000 lies within the card's 8192 sectors, so the reads stay inside the image.
    CChunkHeader end = huge.GetEndHeader().ToChunkHeader();
    end.SetUInt(CChunkHeader::kLastSector, 6000);
    huge.SetHeaders(huge.GetStartHeader().ToChunkHeader(), end);
    CQLRecList empty = Recording({huge});
    sector = layout.nextFreeSector + 10;
    area = 0;
    // The first walk used the same reader, and its sectors would count towards the limit below.
    card.Reader().ClearLog();
    EXPECT_EQ(empty.ReadFrameForExport(card.Reader(), sector, area, buffers.out), 0);
    // The bound is one above 2048, leaving room for one more read beyond the run of empty sectors.
    EXPECT_LE(card.Reader().SectorsRead().size(), 2049u);
}

// A full log, an unreadable data sector and a pending cancel each end the call early, with 0, 0
// and 2.
TEST_F(FrameExportTest, FullSectorLogAndReadFailuresGiveZero) {
    Card card;
    const RawAreaLayout layout = card.Write(ThreeFrames());
    CQLRecList recording = Recording({card.Area(layout)});
    {
        ExportBuffers buffers;
        // Room for one log entry of 512 bytes: the start header takes it, and the first head no
        // longer fits. The count must stay at 1 instead of including the refused entry.
        buffers.out.sectorLog = std::span<BYTE>(buffers.log).first(512);
        DWORD sector = layout.firstSector;
        DWORD area = 0;
        EXPECT_EQ(recording.ReadFrameForExport(card.Reader(), sector, area, buffers.out), 0);
        EXPECT_EQ(buffers.out.sectorLogCount, 1);
    }
    {
        fixtures::FlatImageReader reader(card.Area(layout).GetFileName().str());
        // Head + 1 is the first sector of frame data, so the head is read normally and the failure
        // comes while the frame is being filled. Unlike a damaged chunk in a count, this is not
        // skipped. The separate reader keeps the failure out of the block below.
        reader.FailReadsAt(layout.frames[0].head + 1);
        ExportBuffers buffers;
        DWORD sector = layout.frames[0].head;
        DWORD area = 0;
        EXPECT_EQ(recording.ReadFrameForExport(reader, sector, area, buffers.out), 0);
    }
    {
        ExportBuffers buffers;
        DWORD sector = layout.firstSector;
        DWORD area = 0;
        ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0));
        EXPECT_EQ(recording.ReadFrameForExport(card.Reader(), sector, area, buffers.out), 2);
        MSG msg;
        // The export call leaves the message in the queue as the counts do. Removing it keeps
        // later tests on this thread from starting with a pending cancel.
        ASSERT_TRUE(PeekMessage(&msg, kMsgCancelJob, kMsgCancelJob, PM_REMOVE));
    }
}

} // namespace
