// The image backups of a card whose recording over a ring's end meets the ring's end at every place
// a recorder can leave it: only its start header before the end (its frames all at the ring's
// start), a few unused sectors before the end with or without its first frames, the end after
// frame k of either camera, only its end header at the ring's start, and the recording ending on
// the ring's last sector; one and two cameras, the continuous and the event ring, one and two
// passes, with and without unwritten sectors before it. For each layout the card's image backup
// reopens as the card (every recording listed, each with the card's frames) and backs up again
// into images that reopen as the card; and a folder holding the card's image backups of two
// moments lists every recording of both once, in either name order of the images.
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/export_frames.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::RecordedAreaPlan;

// Where the ring's end falls in the recording over it.
enum class RingEndPlace {
    kStartHeaderOnly, // the start-header group fills the ring's last sectors
    kRoom,            // the recording begins room sectors before the ring's end; the writer wraps
                      // where a unit does not fit, leaving the rest unused
    kAfterFrame,      // the ring's last sector is the closing block of frame k of camera c
    kEndHeaderOnly,   // every frame before the end, the end-header group at the ring's start
    kEndsOnLastSector // the end-header group fills the ring's last sectors; the next recording
                      // begins at the ring's start
};

struct RingEndCase {
    const char* what;
    int model = 59;
    int cameras = 1;
    bool event = false;
    RingEndPlace place = RingEndPlace::kStartHeaderOnly;
    int room = 0;  // kRoom
    int frame = 0; // kAfterFrame
    int camera = 0;
    int passes = 1;
    bool unwrittenBefore = false; // sectors never written between the recording and the one before
};

std::ostream& operator<<(std::ostream& out, const RingEndCase& c) {
    return out << c.what;
}

constexpr int kRingEndFrames = 6;
// The sound after each frame: one sector that names the recording and the frame, so that the frames
// of two recordings never look alike.
constexpr std::size_t kRingEndSoundBytes = 300;

// Sectors of one frame unit of a camera: its head, one sector of picture (the tiny clip), the sound
// sector of the main camera, its tail.
int RingEndUnitSectors(int camera) {
    return camera == 0 ? 4 : 3;
}

int RingEndRecordingSectors(int cameras, int frames) {
    int sectors = 2 * cameras;
    for (int c = 0; c < cameras; ++c) {
        sectors += frames * RingEndUnitSectors(c);
    }
    return sectors;
}

// What a list shows of a recording.
struct RingEndShown {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int32_t frames = 0;
    bool operator==(const RingEndShown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RingEndShown& s) {
    return out << "{" << CTime(s.start).Format("%H:%M:%S").ToUtf8() << ", " << s.length << " s, " << s.frames
               << " frames}";
}

std::vector<RingEndShown> RingEndShownOf(const CUnitArray<CQLRecList>& list) {
    std::vector<RingEndShown> out;
    for (const CQLRecList& r : list) {
        out.push_back({r.GetStartFrameTime().GetTime(), r.GetDuration(), r.GetFrameTotal()});
    }
    return out;
}

// A loaded source: its data and reader (the data reads through the reader until it closes).
struct RingEndSource {
    CCardReader reader;
    CPlayData data;

    BYTE Load(const std::string& place, BYTE kind) {
        data.SetRawSourceInfo(CString::FromUtf8(place), 1, kind, &reader);
        return data.LoadListsRaw();
    }
    const CUnitArray<CQLRecList>& List(bool event) const {
        return event ? data.GetRawCard().GetEventList() : data.GetRawCard().GetNormalList();
    }
    // Every recording of a list with the frames the movie export reads of it, by its start.
    std::map<std::int64_t, std::vector<Bytes>> Frames(bool event) {
        std::map<std::int64_t, std::vector<Bytes>> frames;
        for (const CQLRecList& r : List(event)) {
            frames[r.GetStartFrameTime().GetTime()] = backup_test::ExportFramesOf(r, reader);
        }
        return frames;
    }
};

class RingEndImages : public ::testing::TestWithParam<RingEndCase> {
protected:
    void TearDown() override { backup_test::DrainQueue(); }

    // The card of the case up to the recording over the ring's end and one after it; the two
    // recordings of the later moment follow with AddLaterRecordings.
    void BuildCard() {
        const RingEndCase& c = GetParam();
        CardImage::Options options;
        options.sectors = 1u << 17;
        options.storedModelId = FindCardModelByNumber(c.model)->storedId;
        options.normalSectors = 700;
        options.eventSectors = 700;
        options.logSectors = 256;
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), options);
        kind_ = c.event ? 2 : 1;
        ringFirst_ = c.event ? card_->EventStart() : card_->NormalStart();
        ringLast_ = c.event ? card_->EventEnd() : card_->NormalEnd();
        const int cameras = c.cameras;
        const auto length = static_cast<std::uint32_t>(RingEndRecordingSectors(cameras, kRingEndFrames));

        // Where the recording over the end begins, and how many sectors it has before the end.
        int room = 0;
        switch (c.place) {
        case RingEndPlace::kStartHeaderOnly:
            room = cameras;
            break;
        case RingEndPlace::kRoom:
            room = c.room;
            break;
        case RingEndPlace::kAfterFrame:
            room = cameras + c.frame * RingEndRecordingSectors(cameras, 1) - 2 * cameras +
                   RingEndUnitSectors(0) + (c.camera == 1 ? RingEndUnitSectors(1) : 0);
            break;
        case RingEndPlace::kEndHeaderOnly:
            room = static_cast<int>(length) - cameras;
            break;
        case RingEndPlace::kEndsOnLastSector:
            room = static_cast<int>(length);
            break;
        }
        const std::uint32_t wrappedStart = ringLast_ + 1 - static_cast<std::uint32_t>(room);
        const std::uint32_t gap = c.unwrittenBefore ? 9 : 0;
        const std::uint32_t beforeStart = wrappedStart - gap - length;

        if (c.passes == 2) {
            // The first pass: recordings in the ring's first half, the second half never written,
            // and a recording whose start header alone fits at the ring's end.
            card_->SetNextSector(kind_, ringFirst_ + 150);
            while (Add(kRingEndFrames).lastSector + length < ringFirst_ + 330) {
            }
            card_->SetNextSector(kind_, ringLast_ + 1 - static_cast<std::uint32_t>(cameras));
            EXPECT_TRUE(Add(kRingEndFrames).wrapped);
            // The second pass overwrites the first one's recordings whole.
            while (Add(kRingEndFrames).lastSector + 2 * length < beforeStart) {
            }
        } else {
            // Room at the ring's start for what follows the recording over the end.
            card_->SetNextSector(kind_, ringFirst_ + 160);
            while (Add(kRingEndFrames).lastSector + 2 * length < beforeStart) {
            }
        }
        card_->SetNextSector(kind_, beforeStart);
        before_ = TimeOf(next_);
        Add(kRingEndFrames);
        card_->SetNextSector(kind_, wrappedStart);
        wrapped_ = TimeOf(next_);
        const fixtures::RecordedAreaPlace over = Add(kRingEndFrames);
        EXPECT_EQ(over.wrapped, c.place != RingEndPlace::kEndsOnLastSector);
        EXPECT_EQ(over.firstSector, wrappedStart);
        Add(2);
        // One recording in the other ring.
        Add(3, c.event ? 1 : 2);
        card_->Write();
    }

    // The two recordings of the later moment.
    void AddLaterRecordings() {
        Add(2);
        Add(2);
        card_->Write();
    }

    // Appends a recording of frames frames to the case's ring (or to the ring of kind), starting a
    // minute after the one before.
    fixtures::RecordedAreaPlace Add(int frames, std::uint8_t kind = 0) {
        RecordedAreaPlan plan;
        plan.kind = kind != 0 ? kind : kind_;
        plan.frames = frames;
        plan.cameras = GetParam().cameras;
        plan.clip = &fixtures::TinyH264Clip();
        const int number = next_++;
        plan.startSecond = 60 * number;
        plan.frameAudio = [number](int frame) {
            return Bytes(kRingEndSoundBytes, static_cast<std::uint8_t>(number * 8 + frame));
        };
        return card_->AddRecordedArea(plan);
    }
    static std::int64_t TimeOf(int number) { return CTime(2024, 5, 17, 9, 0, 0).GetTime() + 60 * number; }

    // The image backup of a loaded source into a new folder: its job folder. Each backup runs an hour
    // after the one before, as backups of two moments of a card do.
    std::string ImagesOf(RingEndSource& source, const std::string& name) {
        const std::string out = dir_.file(name);
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        BackupJobInput input = backup_test::EverythingOf(source.data, source.reader, out);
        const int hour = backups_++;
        input.hooks.clock = [hour] { return CTime(2026, 3, 4, 5 + hour, 6, 7); };
        EXPECT_EQ(WriteImageBackup(input), kResultDone) << name;
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{}) << name;
        const std::vector<std::string> jobs = backup_test::Entries(out);
        EXPECT_EQ(jobs.size(), 1u) << name;
        return jobs.empty() ? std::string() : jobs[0];
    }

    // The source lists what the card lists, every recording with the card's frames.
    void ExpectSameAs(RingEndSource& expected, RingEndSource& source, const std::string& what) {
        for (const bool event : {false, true}) {
            SCOPED_TRACE(what + (event ? " events" : " continuous"));
            EXPECT_EQ(RingEndShownOf(source.List(event)), RingEndShownOf(expected.List(event)));
            EXPECT_TRUE(source.Frames(event) == expected.Frames(event));
        }
    }

    fixtures::TempDir dir_;
    std::unique_ptr<CardImage> card_;
    std::uint8_t kind_ = 1;
    std::uint32_t ringFirst_ = 0;
    std::uint32_t ringLast_ = 0;
    int next_ = 1;
    int backups_ = 0;
    std::int64_t before_ = 0;
    std::int64_t wrapped_ = 0;
};

TEST_P(RingEndImages, ImagesOpenAsTheCardAndBackUpAgain) {
    ASSERT_NO_FATAL_FAILURE(BuildCard());
    RingEndSource card;
    ASSERT_EQ(card.Load(card_->path(), CRawCardData::kCardSource), 1);
    const bool event = GetParam().event;
    // The card lists the recording over the ring's end and the one before it, whole.
    std::map<std::int64_t, int> frames;
    for (const CQLRecList& r : card.List(event)) {
        frames[r.GetStartFrameTime().GetTime()] = r.GetFrameTotal();
    }
    EXPECT_EQ(frames[before_], kRingEndFrames);
    EXPECT_EQ(frames[wrapped_], kRingEndFrames);

    const std::string job = ImagesOf(card, "images");
    ASSERT_FALSE(job.empty());
    RingEndSource images;
    ASSERT_EQ(images.Load(job, CRawCardData::kBackupSource), 1);
    ExpectSameAs(card, images, "images");

    const std::string again = ImagesOf(images, "again");
    ASSERT_FALSE(again.empty());
    RingEndSource second;
    ASSERT_EQ(second.Load(again, CRawCardData::kBackupSource), 1);
    ExpectSameAs(card, second, "images of the images");
}

// A folder with the card's image backups of two moments, two more recordings between them, lists
// every recording of both moments once, each with its frames, whichever image sorts first.
TEST_P(RingEndImages, AFolderOfImagesOfTwoMomentsListsEveryRecordingOnce) {
    ASSERT_NO_FATAL_FAILURE(BuildCard());
    std::map<std::int64_t, std::vector<Bytes>> expected[2];
    std::vector<std::string> images;
    for (int moment = 0; moment < 2; ++moment) {
        if (moment == 1) {
            AddLaterRecordings();
        }
        RingEndSource card;
        ASSERT_EQ(card.Load(card_->path(), CRawCardData::kCardSource), 1);
        const std::string job = ImagesOf(card, "moment" + std::to_string(moment));
        const std::vector<std::string> files = backup_test::Entries(job);
        ASSERT_EQ(files.size(), 1u);
        images.push_back(files[0]);
        // A recording the later moment overwrote in part is listed with the frames it had whole.
        for (const bool event : {false, true}) {
            for (auto& [start, recording] : card.Frames(event)) {
                std::vector<Bytes>& kept = expected[event ? 1 : 0][start];
                if (recording.size() > kept.size()) {
                    kept = recording;
                }
            }
        }
    }
    for (const bool newerFirst : {false, true}) {
        SCOPED_TRACE(newerFirst ? "the newer image first" : "the older image first");
        const std::string folder = dir_.file(newerFirst ? "newer-first" : "older-first");
        fs::create_directory(folder);
        fs::copy_file(images[0], folder + (newerFirst ? "/b.bak" : "/a.bak"));
        fs::copy_file(images[1], folder + (newerFirst ? "/a.bak" : "/b.bak"));
        RingEndSource both;
        ASSERT_EQ(both.Load(folder, CRawCardData::kBackupSource), 1);
        for (const bool event : {false, true}) {
            SCOPED_TRACE(event ? "events" : "continuous");
            const std::map<std::int64_t, std::vector<Bytes>>& want = expected[event ? 1 : 0];
            // Each recording once, in time order, with its frames.
            std::vector<std::string> wantStarts;
            for (const auto& entry : want) {
                wantStarts.push_back(CTime(entry.first).Format("%H:%M:%S").ToUtf8());
            }
            std::vector<std::string> listed;
            for (const CQLRecList& r : both.List(event)) {
                listed.push_back(r.GetStartFrameTime().Format("%H:%M:%S").ToUtf8());
            }
            EXPECT_EQ(listed, wantStarts);
            EXPECT_TRUE(both.Frames(event) == want);
        }
    }
}

// An image whose name ends in upper case, as the recorders' tools may leave it on a file system
// that ignores case, is an image of the folder like the others: the folder opens with the
// recordings that only it holds, and as a folder of images when it is the only one.
class RingEndImageNames : public RingEndImages {};

TEST_P(RingEndImageNames, AnImageNamedInUpperCaseIsListed) {
    ASSERT_NO_FATAL_FAILURE(BuildCard());
    std::vector<std::string> images;
    std::map<std::int64_t, std::vector<Bytes>> newest;
    for (int moment = 0; moment < 2; ++moment) {
        if (moment == 1) {
            AddLaterRecordings();
        }
        RingEndSource card;
        ASSERT_EQ(card.Load(card_->path(), CRawCardData::kCardSource), 1);
        const std::vector<std::string> files =
            backup_test::Entries(ImagesOf(card, "at" + std::to_string(moment)));
        ASSERT_EQ(files.size(), 1u);
        images.push_back(files[0]);
        newest = card.Frames(GetParam().event);
    }
    const std::string both = dir_.file("both");
    fs::create_directory(both);
    fs::copy_file(images[0], both + "/a.bak");
    fs::copy_file(images[1], both + "/B.BAK");
    const std::string alone = dir_.file("alone");
    fs::create_directory(alone);
    fs::copy_file(images[1], alone + "/B.BAK");
    for (const std::string& folder : {both, alone}) {
        SCOPED_TRACE(folder);
        RingEndSource source;
        ASSERT_EQ(backup_test::LoadSource(source.data, source.reader, folder), 1);
        ASSERT_EQ(source.data.GetRawSourceKind(), CRawCardData::kBackupSource);
        std::map<std::int64_t, std::vector<Bytes>> listed = source.Frames(GetParam().event);
        // The recordings of the newer moment, the two it added among them, each with its frames.
        for (const auto& [start, frames] : newest) {
            EXPECT_TRUE(listed.count(start) == 1 && listed[start] == frames)
                << CTime(start).Format("%H:%M:%S").ToUtf8();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OneLayout, RingEndImageNames,
                         ::testing::Values(RingEndCase{"OnlyTheStartHeaderBeforeTheEnd", 59, 1, false,
                                                       RingEndPlace::kStartHeaderOnly}),
                         [](const auto& info) { return std::string(info.param.what); });

const RingEndCase kRingEndCases[] = {
    {"VT59OnlyTheStartHeaderBeforeTheEnd", 59, 1, false, RingEndPlace::kStartHeaderOnly},
    {"VT26OnlyTheStartHeaderBeforeTheEnd", 26, 1, false, RingEndPlace::kStartHeaderOnly},
    {"JX45OnlyTheStartHeaderBeforeTheEnd", 45, 1, false, RingEndPlace::kStartHeaderOnly},
    {"WLM34OnlyTheStartHeaderBeforeTheEnd", 34, 1, false, RingEndPlace::kStartHeaderOnly},
    {"TwoCamerasOnlyTheStartHeadersBeforeTheEnd", 59, 2, false, RingEndPlace::kStartHeaderOnly},
    {"EventRingTwoCamerasOnlyTheStartHeaders", 59, 2, true, RingEndPlace::kStartHeaderOnly},
    {"EventRingOnlyTheStartHeader", 59, 1, true, RingEndPlace::kStartHeaderOnly},
    {"TwoPassesOnlyTheStartHeader", 59, 1, false, RingEndPlace::kStartHeaderOnly, 0, 0, 0, 2},
    {"TwoUnusedSectorsAfterTheStartHeader", 59, 1, false, RingEndPlace::kRoom, 3},
    {"ThreeUnusedSectorsAfterUnwrittenOnes", 59, 1, false, RingEndPlace::kRoom, 4, 0, 0, 1, true},
    {"SixSectorsBeforeTheEndAfterUnwrittenOnes", 59, 2, false, RingEndPlace::kRoom, 6, 0, 0, 1, true},
    {"TwelveSectorsBeforeTheEndAfterUnwrittenOnes", 59, 1, false, RingEndPlace::kRoom, 12, 0, 0, 1, true},
    {"TwelveSectorsTwoCamerasTwoPasses", 59, 2, false, RingEndPlace::kRoom, 12, 0, 0, 2},
    {"AfterTheFirstFrame", 59, 1, false, RingEndPlace::kAfterFrame, 0, 0},
    {"AfterFrameThreeOfTheMainCamera", 59, 2, false, RingEndPlace::kAfterFrame, 0, 3, 0},
    {"AfterFrameThreeOfTheSecondCamera", 59, 2, false, RingEndPlace::kAfterFrame, 0, 3, 1},
    {"EventRingAfterFrameTwoOfTheSecondCamera", 26, 2, true, RingEndPlace::kAfterFrame, 0, 2, 1, 2},
    {"OnlyTheEndHeaderAtTheStart", 59, 1, false, RingEndPlace::kEndHeaderOnly},
    {"OnlyTheEndHeadersAtTheStartTwoCameras", 45, 2, false, RingEndPlace::kEndHeaderOnly, 0, 0, 0, 2},
    {"EventRingOnlyTheEndHeaderAtTheStart", 59, 1, true, RingEndPlace::kEndHeaderOnly},
    {"EndingOnTheRingsLastSector", 59, 1, false, RingEndPlace::kEndsOnLastSector},
    {"EventRingTwoCamerasEndingOnTheLastSector", 34, 2, true, RingEndPlace::kEndsOnLastSector, 0, 0, 0, 2},
};

INSTANTIATE_TEST_SUITE_P(Places, RingEndImages, ::testing::ValuesIn(kRingEndCases),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
