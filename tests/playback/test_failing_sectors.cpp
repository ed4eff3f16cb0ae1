// A card whose drive cannot read a run of its sectors: the partition table, the management area, a
// recording's start header (the list), or a recording's frames while it plays. Each ends with the
// list read's or the frame's own result, without a crash, and nothing read from the failing
// sectors is handed on as if it had been read: no list from an unreadable management area, a
// recording whose start header is lost listed from its first frame, no picture for a frame that
// could not be read or decoded.
#include "platform/core/job_codes.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/playback/frame_decoder_support.h"
#include "tests/playback/play_data_support.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

constexpr int kFrames = 8;
constexpr int kEventFrames = 4;

// Where the failing sectors lie on the card.
enum class Place { PartitionTable, PrimaryBlock, RecorderArea, StartHeader, KeyFrameData, FrameBlocks };

struct Case {
    const char* what;
    Place place;
    int frame;      // the frame of KeyFrameData and FrameBlocks
    int listResult; // of the list read
    int normal;     // continuous recordings listed
    int events;     // event recordings listed
    // For a recording that plays: the frames whose pictures the export still gets (each its own),
    // the rest giving none.
    int readableFrames;
};

class FailingSectorsCard : public ::testing::Test {
protected:
    void SetUp() override { play_tests::DrainQueue(); }
    void TearDown() override { play_tests::DrainQueue(); }
    // The VT-59 card every case starts from.
    static fixtures::CardImage::Options Card() {
        fixtures::CardImage::Options options = decoder_tests::SmallCard();
        options.storedModelId = 44;
        return options;
    }
    // A continuous recording of the clip and an event recording, written.
    struct Recordings {
        RecordedAreaPlace normal;
        RecordedAreaPlace event;
    };
    Recordings AddRecordings(play_tests::RawSource& source) const {
        RecordedAreaPlan normal;
        normal.frames = kFrames;
        normal.clip = &clip_;
        RecordedAreaPlan event;
        event.kind = 2;
        event.frames = kEventFrames;
        Recordings added{source.AddRecording({normal})[0], source.AddRecording({event})[0]};
        source.image().Write();
        return added;
    }
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
    // Key frames at 0 and 4: frames 5 to 7 need frame 4, 1 to 3 need frame 0.
    const fixtures::H264Clip clip_ = fixtures::NumberedH264Clip(320, 240, kFrames, 4);
};

TEST_F(FailingSectorsCard, EachReadFailureEndsWithItsResultAndHandsOnNothingUnread) {
    const Case cases[] = {
        {"the partition table", Place::PartitionTable, 0, 0, 0, 0, 0},
        // The mirror copy of the settings is whole: the card is listed with it.
        {"the primary format block", Place::PrimaryBlock, 0, 1, 1, 1, 0},
        {"the whole recorder area, both copies of the settings with it", Place::RecorderArea, 0, 0, 0, 0, 0},
        {"the continuous recording's start header", Place::StartHeader, 0, 1, 1, 1, 0},
        {"the data of key frame 4 during play", Place::KeyFrameData, 4, 1, 1, 1, 4},
        {"the blocks of frame 5 during play", Place::FrameBlocks, 5, 1, 1, 1, 5},
    };
    for (const Case& c : cases) {
        play_tests::RawSource source(Card());
        const RecordedAreaPlace area = AddRecordings(source).normal;

        std::uint32_t first = 0;
        std::uint32_t last = 0;
        switch (c.place) {
        case Place::PartitionTable:
            break;
        case Place::PrimaryBlock:
            first = last = source.image().AreaFirstSector();
            break;
        case Place::RecorderArea:
            first = source.image().AreaFirstSector();
            last = source.image().AreaLastSector();
            break;
        case Place::StartHeader:
            first = last = area.firstSector;
            break;
        case Place::KeyFrameData:
            // Between the frame's blocks: the frame is found, its picture cannot be read.
            first = area.frames[c.frame].head + 1;
            last = area.frames[c.frame].tail - 1;
            break;
        case Place::FrameBlocks:
            first = area.frames[c.frame].head;
            last = area.frames[c.frame].tail;
            break;
        }
        const bool whilePlaying = c.place == Place::KeyFrameData || c.place == Place::FrameBlocks;

        CPlayData data;
        std::optional<fixtures::FailingSectors> failing;
        if (!whilePlaying) {
            failing.emplace(source.image().path(), first, last, EIO);
        }
        data.SetRawSourceInfo(CString::FromUtf8(source.image().path()), 1, CRawCardData::kCardSource,
                              &source.reader());
        EXPECT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), c.listResult) << c.what;
        EXPECT_EQ(data.GetListCount(CPlayData::kTypeRawNormal), c.normal) << c.what;
        EXPECT_EQ(data.GetListCount(CPlayData::kTypeRawEvent), c.events) << c.what;
        if (!whilePlaying) {
            EXPECT_GT(failing->FailedReads(), 0) << c.what << ": the reads never reached the sectors";
            continue;
        }

        failing.emplace(source.image().path(), first, last, EIO);
        source.reader().ClearSectorCache();
        ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeRawNormal, 0), 1) << c.what;
        // The window shows the first frame before anything asks for the others.
        DWORD shown = 0;
        ASSERT_TRUE(data.SeekFrameAllCameras(shown, CPlayData::kTypeRawNormal, 0)) << c.what;
        for (int frame = 0; frame < kFrames; ++frame) {
            const int result =
                data.DecodeFrameForExport(static_cast<DWORD>(frame), CPlayData::kTypeRawNormal, 3);
            const int picture = play_tests::PictureNumber(data.GetFrameBitmap());
            if (frame < c.readableFrames) {
                EXPECT_EQ(result, 1) << c.what << ", frame " << frame;
                EXPECT_EQ(picture, frame) << c.what << ", frame " << frame;
            } else {
                EXPECT_EQ(result, 0) << c.what << ", frame " << frame;
                EXPECT_EQ(picture, -1) << c.what << ", frame " << frame << ": no picture";
            }
        }
        EXPECT_GT(failing->FailedReads(), 0) << c.what << ": the reads never reached the sectors";
    }
}


// Which sectors of which recording cannot be read while the list is read.
enum class Span { None, FrameData, WholeFrame };

struct ListCase {
    const char* what;
    bool event; // a frame of the event recording, else of the continuous one
    int frame;  // that recording's frame
    Span span;  // its data between the blocks, or the whole frame with its blocks
    // Of the recording hit: the frames its end header counts, or the frames around the unreadable
    // ones where those end it.
    int framesListed;
};

// A sector inside a recording's frames that the drive cannot read hides no more than it holds:
// the recording stays listed with the frames that can be read, and the list tells how many of
// its reads failed, so that a damaged card never passes for one that was read whole.
TEST_F(FailingSectorsCard, AnUnreadableSectorInARecordingLeavesTheRecordingListed) {
    const ListCase cases[] = {
        {"an intact card", false, 0, Span::None, kFrames},
        {"the data of frame 5", false, 5, Span::FrameData, kFrames},
        {"the whole of frame 5", false, 5, Span::WholeFrame, kFrames},
        {"the whole of the first frame", false, 0, Span::WholeFrame, kFrames - 1},
        {"the whole of the last frame", false, kFrames - 1, Span::WholeFrame, kFrames - 1},
        {"the data of the last frame", false, kFrames - 1, Span::FrameData, kFrames},
        {"the whole of the event recording's frame 2", true, 2, Span::WholeFrame, kEventFrames},
    };
    for (const ListCase& c : cases) {
        play_tests::RawSource source(Card());
        const Recordings added = AddRecordings(source);
        const fixtures::WrittenFrame& frame = (c.event ? added.event : added.normal).frames[c.frame];
        std::optional<fixtures::FailingSectors> failing;
        if (c.span != Span::None) {
            const bool whole = c.span == Span::WholeFrame;
            failing.emplace(source.image().path(), whole ? frame.head : frame.head + 1,
                            whole ? frame.tail : frame.tail - 1, EIO);
        }
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(source.image().path()), 1, CRawCardData::kCardSource,
                              &source.reader());
        const int result = data.RunJob(CPlayData::kJobListRead, kFamilyRaw);
        const int normalCount = data.GetListCount(CPlayData::kTypeRawNormal);
        const int eventCount = data.GetListCount(CPlayData::kTypeRawEvent);
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(normalCount, 1) << c.what;
        EXPECT_EQ(eventCount, 1) << c.what;
        if (result != 1 || normalCount != 1 || eventCount != 1) {
            continue;
        }
        const CRawCardData& card = data.GetRawCard();
        const CQLRecList& hit = (c.event ? card.GetEventList() : card.GetNormalList()).GetAt(0);
        const CQLRecList& other = (c.event ? card.GetNormalList() : card.GetEventList()).GetAt(0);
        EXPECT_EQ(hit.GetFrameTotal(), c.framesListed) << c.what;
        EXPECT_EQ(other.GetFrameTotal(), c.event ? kFrames : kEventFrames) << c.what;
        if (!failing) {
            EXPECT_EQ(card.GetFailedLoadReads(), 0u) << c.what << ": every read of an intact card succeeds";
            continue;
        }
        EXPECT_GT(failing->FailedReads(), 0) << c.what << ": the reads never reached the sectors";
        EXPECT_EQ(card.GetFailedLoadReads(), static_cast<std::uint64_t>(failing->FailedReads())) << c.what;
    }
}

constexpr int kAreas = 3;

// How the frames of a recording are asked for: each sought on its own, or all exported in turn
// (each frame decoded after the one before it).
enum class Fetch { SoughtInOrder, SoughtBackwards, ExportedInTurn };

// A run of failing sectors over one frame's data (and its blocks) costs that frame, and the frames
// that decode from it, and nothing more: every other frame of the recording shows its own picture,
// though the reader's look-ahead and the walks that find the frames pass over the failing
// sectors, and no frame that needs the lost one comes out as the picture of another frame.
struct DamagedFrameCase {
    const char* what;
    bool jpeg;          // each frame a picture of its own; otherwise H.264 with key frames every 4
    bool blocks;        // the frame's blocks fail too, not only its data
    int damaged;        // of the recording's frames (8 an area)
    std::set<int> lost; // the frames without a picture
};

TEST_F(FailingSectorsCard, EveryFrameOutsideTheFailingSectorsShowsItsOwnPicture) {
    std::vector<fixtures::H264Clip> clips;
    for (int a = 0; a < kAreas; ++a) {
        clips.push_back(fixtures::NumberedH264Clip(320, 240, kFrames, 4, a * kFrames));
    }
    const DamagedFrameCase cases[] = {
        {"the data of a JPEG frame", true, false, 4, {4}},
        {"a JPEG frame of the first area", true, true, 4, {4}},
        {"a JPEG frame of the second area", true, true, 12, {12}},
        {"the data of a frame of the first key frame's chain", false, false, 1, {1, 2, 3}},
        {"a frame of the first key frame's chain", false, true, 1, {1, 2, 3}},
        {"the data of a key frame of the second area", false, false, 12, {12, 13, 14, 15}},
        {"a key frame of the second area", false, true, 12, {12, 13, 14, 15}},
    };
    const std::pair<Fetch, const char*> fetches[] = {{Fetch::SoughtInOrder, "sought in order"},
                                                     {Fetch::SoughtBackwards, "sought backwards"},
                                                     {Fetch::ExportedInTurn, "exported in turn"}};
    for (const DamagedFrameCase& c : cases) {
        for (const auto& [fetch, how] : fetches) {
            const std::string what = std::string(c.what) + ", " + how;
            play_tests::RawSource source(Card());
            std::vector<RecordedAreaPlan> plans(kAreas);
            for (int a = 0; a < kAreas; ++a) {
                plans[a].frames = kFrames;
                if (c.jpeg) {
                    plans[a].jpegFrame = [a](int frame, int) {
                        return fixtures::NumberedJpeg(320, 240, a * kFrames + frame);
                    };
                } else {
                    plans[a].clip = &clips[a];
                }
            }
            const std::vector<RecordedAreaPlace> areas = source.AddRecording(plans);
            source.image().Write();
            CPlayData data;
            data.SetRawSourceInfo(CString::FromUtf8(source.image().path()), 1, CRawCardData::kCardSource,
                                  &source.reader());
            ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1) << what;

            const fixtures::WrittenFrame& damaged = areas[c.damaged / kFrames].frames[c.damaged % kFrames];
            fixtures::FailingSectors failing(source.image().path(),
                                             c.blocks ? damaged.head : damaged.head + 1,
                                             c.blocks ? damaged.tail : damaged.tail - 1, EIO);
            source.reader().ClearSectorCache();
            ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeRawNormal, 0), 1) << what;
            if (fetch == Fetch::ExportedInTurn) {
                // The window shows the first frame before anything asks for the others.
                DWORD shown = 0;
                ASSERT_TRUE(data.SeekFrameAllCameras(shown, CPlayData::kTypeRawNormal, 0)) << what;
            }
            const int frames = kAreas * kFrames;
            for (int k = 0; k < frames; ++k) {
                const int frame = fetch == Fetch::SoughtBackwards ? frames - 1 - k : k;
                DWORD index = static_cast<DWORD>(frame);
                int result = 1;
                if (fetch == Fetch::ExportedInTurn) {
                    result = data.DecodeFrameForExport(index, CPlayData::kTypeRawNormal, 3);
                } else {
                    ASSERT_TRUE(data.SeekFrameAllCameras(index, CPlayData::kTypeRawNormal, 0)) << what;
                }
                const int picture = play_tests::PictureNumber(data.GetFrameBitmap());
                if (!c.lost.contains(frame)) {
                    EXPECT_EQ(result, 1) << what << ", frame " << frame;
                    EXPECT_EQ(index, static_cast<DWORD>(frame)) << what;
                    EXPECT_EQ(picture, frame) << what << ", frame " << frame;
                } else if (fetch == Fetch::ExportedInTurn) {
                    EXPECT_EQ(picture, -1) << what << ", frame " << frame << ": no picture";
                } else {
                    // The window keeps the picture it showed.
                    EXPECT_NE(picture, frame) << what << ", frame " << frame << ": no picture of its own";
                }
            }
            EXPECT_GT(failing.FailedReads(), 0) << what << ": the reads never reached the sectors";
        }
    }
}

} // namespace

namespace {

// The report of a recording (its complete index) on a card that cannot read some of its frames:
// every frame the card can read gives its row, a frame it cannot read gives none, and only a
// recording of which not one frame can be read gives no report.
struct ReportCase {
    const char* what;
    int first; // the first and last damaged frame of the recording (8 an area)
    int last;
    bool blocks;        // their blocks fail too, not only their data
    int result;         // of the report job
    std::set<int> lost; // frames without a row of their own
};

TEST_F(FailingSectorsCard, TheReportIsMadeFromTheFramesTheCardCanRead) {
    std::set<int> every;
    for (int f = 0; f < kAreas * kFrames; ++f) {
        every.insert(f);
    }
    const ReportCase cases[] = {
        {"the data of a frame", 12, 12, false, 1, {}},
        {"a whole frame of the second area", 12, 12, true, 1, {12}},
        {"the last frame of the recording", 23, 23, true, 1, {23}},
        {"every frame of the first area", 0, 7, true, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"every frame of the recording", 0, 23, true, 0, every},
    };
    for (const ReportCase& c : cases) {
        play_tests::RawSource source(Card());
        std::vector<RecordedAreaPlan> plans(kAreas);
        for (RecordedAreaPlan& plan : plans) {
            plan.frames = kFrames;
        }
        const std::vector<RecordedAreaPlace> areas = source.AddRecording(plans);
        source.image().Write();
        CPlayData data;
        data.SetRawSourceInfo(CString::FromUtf8(source.image().path()), 1, CRawCardData::kCardSource,
                              &source.reader());
        ASSERT_EQ(data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1) << c.what;
        ASSERT_EQ(play_tests::Open(data, CPlayData::kTypeRawNormal, 0), 1) << c.what;

        const fixtures::WrittenFrame& first = areas[c.first / kFrames].frames[c.first % kFrames];
        const fixtures::WrittenFrame& last = areas[c.last / kFrames].frames[c.last % kFrames];
        fixtures::FailingSectors failing(source.image().path(), c.blocks ? first.head : first.head + 1,
                                         c.blocks ? last.tail : last.tail - 1, EIO);
        source.reader().ClearSectorCache();
        EXPECT_EQ(data.RunJob(CPlayData::kJobRecordingReport, kFamilyRaw), c.result) << c.what;
        EXPECT_GT(failing.FailedReads(), 0) << c.what << ": the reads never reached the sectors";
        if (c.result != 1) {
            continue;
        }
        ASSERT_EQ(data.GetSummaryRowCount(), static_cast<DWORD>(kAreas * kFrames)) << c.what;
        for (int f = 0; f < kAreas * kFrames; ++f) {
            CPlayData::SummaryRow row;
            ASSERT_TRUE(data.GetSummaryRow(static_cast<DWORD>(f), row)) << c.what << ", frame " << f;
            if (c.lost.contains(f)) {
                EXPECT_EQ(row.time, 0) << c.what << ", frame " << f << ": no row of its own";
            } else {
                EXPECT_NE(row.time, 0) << c.what << ", frame " << f;
            }
        }
    }
}

} // namespace
