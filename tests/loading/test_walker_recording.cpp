// The recording-area walker and its recovery on synthetic card images read through the card
// volume reader (layout mode 1): intact areas of one or two cameras with their header groups in
// either order, areas the recorder never closed, areas whose start the ring overwrote, areas that
// run over the ring's end, areas without frames, corrupt chains, and cancel and abort.
#include "loading/card_reader.h"
#include "loading/recording_area_walker.h"
#include "platform/core/app_messages.h"
#include "records/ql_area_dat.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::kEndTag;
using fixtures::kHeadTag;
using fixtures::kStartNextTag;
using fixtures::kStartTag;
using fixtures::kTailTag;
using fixtures::PeekU32;
using fixtures::PeekU8;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

constexpr std::uint32_t kFirstPass = 11; // the fixture's normal pass counter is 10

// One region for the reader's table. Because end is exclusive, an area whose last sector is n
// needs end = n + 1, which is why the tests pass lastSector + 1.
struct WalkRegion {
    std::uint32_t first = 0;
    std::uint32_t end = 0; // one past the last sector
    std::uint32_t pass = 0;
    std::uint32_t areaWord = 0;
};

// Builds a card image, opens the reader on it and walks it. The order is MakeCard,
// AddRecordedArea, Write, then changes to single sectors, Open and Walk: the sector helpers work
// on the image file, so they need it written first. A walk leaves its result in area_ and the
// reader on the region it ended in.
class RecordingWalker : public ::testing::Test {
protected:
    // A cancel or abort message that a walk did not take would otherwise wait in this thread's
    // queue and stop a walk in the next test.
    void TearDown() override { fixtures::DrainQueue(); }

    // A fresh card; the reader forgets the previous one.
    CardImage& MakeCard() {
        // Each card is written to the same path, so regions and cached sectors of the previous
        // image would otherwise pass for those of the new one. The reference returned ends with
        // the next MakeCard, which replaces card_.
        reader_.Close();
        reader_.ClearRegions();
        reader_.ClearSectorCache();
        CardImage::Options options;
        options.sectors = 1u << 17;
        options.normalSectors = 600;
        options.eventSectors = 400;
        options.logSectors = 64;
        card_ = std::make_unique<CardImage>(dir_.file("card.img"), options);
        return *card_;
    }

    // Opens the reader on the card with these normal regions, in table order; the last one is
    // current, as a list pass makes it.
    void Open(const std::vector<WalkRegion>& regions) {
        const CString path = CString::FromUtf8(card_->path());
        reader_.SetLayoutMode(kLayoutCard);
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const WalkRegion& r = regions[i];
            // A failed ASSERT in this helper returns from Open alone and the calling test goes on,
            // so its later checks may fail as a consequence.
            ASSERT_TRUE(reader_.AddRegion(path, r.first, r.end, r.pass, card_->options().formatId, r.areaWord,
                                          kNoOrderValue, kNoOrderValue, CStringFormat("region%zu", i), "",
                                          kRegionClassNormal, kLayoutCard, 45, kExactRegionKey, 0));
        }
        ASSERT_TRUE(reader_.Open(path, true));
        // The tests list the older pass first, so the last entry is the newest pass. A test that
        // starts in an older region has to select it after Open. The list must not be empty.
        reader_.SetCurrentRegion(static_cast<int>(regions.size()) - 1);
    }

    // Uses a new walker each time, so nothing but reader_, buffer_ and area_ carries over from one
    // walk to the next. The results tested are 1 for an area found, 0 for none, 2 for cancelled
    // and 4 for aborted.
    BYTE Walk(std::uint32_t lba, std::uint32_t pass, std::uint32_t areaWord,
              BYTE group = CRecordingAreaWalker::kNormalGroup) {
        CRecordingAreaWalker walker(reader_, buffer_);
        walker.SetCancelHook(cancelHook_);
        return walker.WalkRecordingArea(lba, pass, card_->options().formatId, areaWord, group, area_);
    }

    Bytes Sector(std::uint32_t sector) const { return fixtures::ReadImageSector(card_->path(), sector); }
    // Rewrites the whole sector in the image file and does not touch the reader's cache, so
    // changes belong before the sector is first read through reader_, or need ClearSectorCache
    // after them.
    void Poke32(std::uint32_t sector, std::size_t offset, std::uint32_t value) {
        Bytes bytes = Sector(sector);
        fixtures::PokeU32(bytes, offset, value);
        fixtures::WriteImageSector(card_->path(), sector, bytes);
    }
    void Swap(std::uint32_t a, std::uint32_t b) {
        const Bytes first = Sector(a);
        fixtures::WriteImageSector(card_->path(), a, Sector(b));
        fixtures::WriteImageSector(card_->path(), b, first);
    }

    // The last tail block at or below sector whose frame is whole (head and tail intact).
    std::uint32_t LastWholeTail(std::uint32_t sector) const {
        // Has no lower bound: the caller must know that a whole frame lies at or below sector. A
        // half-written tail differs between bytes 4 and 508 and is passed over; byte 432 then
        // leads to the head, which must carry the same value at 468 as the tail.
        for (std::uint32_t s = sector;; --s) {
            const Bytes tail = Sector(s);
            if (PeekU32(tail, 0) == kTailTag && PeekU32(tail, 4) == PeekU32(tail, 508)) {
                const Bytes head = Sector(PeekU32(tail, 432));
                if (PeekU32(head, 0) == kHeadTag && PeekU32(head, 468) == PeekU32(tail, 468)) {
                    return s;
                }
            }
        }
    }

    // The first head block after `after` whose frame survives whole in the given pass.
    std::uint32_t FirstWholeFrameAfter(std::uint32_t after, std::uint32_t pass) const {
        // Has no upper bound either, so a whole frame of the pass must follow. The head at s names
        // its tail at byte 436, and both must carry the pass at byte 472; a frame with one end
        // overwritten by another pass is skipped.
        for (std::uint32_t s = after + 1;; ++s) {
            const Bytes head = Sector(s);
            if (PeekU32(head, 0) == kHeadTag && PeekU32(head, 472) == pass) {
                const Bytes tail = Sector(PeekU32(head, 436));
                if (PeekU32(tail, 0) == kTailTag && PeekU32(tail, 472) == pass) {
                    return s;
                }
            }
        }
    }

    // The seven date and time bytes of the frame block at sector: the frame time (bytes 10 to
    // 16) when bit 0 of byte 38 is set, else the frame information's second date-time with the
    // byte after it (18 to 24); the other one when the first six bytes are zero.
    std::array<BYTE, 7> FrameTime(std::uint32_t sector) const {
        // Works the expected time out from the raw bytes, so the tests compare the walker with the
        // image and not with its own parser.
        const Bytes block = Sector(sector);
        const bool frameFirst = (fixtures::PeekU8(block, 38) & 1) != 0;
        std::array<BYTE, 7> time{};
        std::copy_n(block.begin() + (frameFirst ? 10 : 18), 7, time.begin());
        if (std::all_of(time.begin(), time.begin() + 6, [](BYTE b) { return b == 0; })) {
            std::copy_n(block.begin() + (frameFirst ? 18 : 10), 7, time.begin());
        }
        return time;
    }
    static std::array<BYTE, 7> Bytes7(const CDateTimeWF& time) {
        std::array<BYTE, 7> bytes{};
        std::copy_n(time.GetBytes().begin(), 7, bytes.begin());
        return bytes;
    }

    // Declared first and so destroyed last: the card and the reader, which use a file in this
    // folder, are gone before it.
    fixtures::TempDir dir_;
    std::unique_ptr<CardImage> card_;
    CCardReader reader_;
    // One sector long and lent to each walker, so its contents do not survive the next walk.
    std::array<BYTE, 512> buffer_{};
    CQLAreaDat area_;
    std::function<void()> cancelHook_;
};

TEST_F(RecordingWalker, IntactAreasResolveFromTheirEndHeader) {
    struct Case {
        int cameras;
        bool mainLast; // the main camera's header written last in both groups
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{2, true}}) {
        SCOPED_TRACE(testing::Message() << c.cameras << " cameras, main last " << c.mainLast);
        CardImage& card = MakeCard();
        RecordedAreaPlan plan;
        plan.cameras = c.cameras;
        plan.frames = 5;
        // An area in front of the tested one, inside the same region. A walk that ran back too far
        // would report this area's first sector or a wrong frame count.
        card.AddRecordedArea(plan);
        const RecordedAreaPlace place = card.AddRecordedArea(plan);
        card.Write();
        // Used with two cameras, where each header group is two sectors long. With one camera,
        // firstSector + 1 would be a frame block. The walk must return the channel 0 headers
        // whichever sector of the group they are in.
        if (c.mainLast) {
            Swap(place.firstSector, place.firstSector + 1);
            Swap(place.lastSector - 1, place.lastSector);
        }
        Open({{card.NormalStart(), place.lastSector + 1, kFirstPass, place.areaWord}});

        ASSERT_EQ(Walk(place.lastSector, kFirstPass, place.areaWord), 1);
        const CAreaHeader& start = area_.GetStartHeader();
        const CAreaHeader& end = area_.GetEndHeader();
        EXPECT_EQ(start.GetTag(), kStartTag);
        EXPECT_EQ(start.GetChannel(), 0);
        EXPECT_FALSE(start.IsSynthesised());
        EXPECT_EQ(end.GetTag(), kEndTag);
        EXPECT_EQ(end.GetChannel(), 0);
        EXPECT_FALSE(end.IsSynthesised());
        EXPECT_EQ(area_.GetFirstSector(), place.firstSector);
        EXPECT_EQ(area_.GetLastSector(), place.lastSector);
        // Five with two cameras as well: the count is that of the main camera's frames, not of the
        // frame blocks of both.
        EXPECT_EQ(area_.GetFrameCount(), 5);
        EXPECT_EQ(area_.GetFirstFrameId(), 0u);
        EXPECT_TRUE(area_.IsValid());
        // The times are those of the first and the last frame block.
        const std::uint32_t extra = static_cast<std::uint32_t>(c.cameras - 1);
        // The header group has one sector per camera. With one camera the first frame block is at
        // firstSector + 1 and the last at lastSector - 1; with two, extra is 1 and they are at
        // firstSector + 2 and lastSector - 2.
        EXPECT_EQ(Bytes7(end.GetStartDateTime()), FrameTime(place.firstSector + extra + 1));
        EXPECT_EQ(Bytes7(end.GetEndDateTime()), FrameTime(place.lastSector - extra - 1));
        EXPECT_NE(end.GetLastBlockTime(), 0);
        EXPECT_EQ(end.GetRecSettings().GetFirstText(), CString("CARDID-0001"));
        EXPECT_EQ(area_.GetLayoutMode(), kLayoutCard);
        EXPECT_EQ(area_.GetFileName(), CString::FromUtf8(card.path()));
        EXPECT_EQ(area_.GetRegionTag(), 45);
    }
}

TEST_F(RecordingWalker, OnlyAnEndHeaderOfTheGroupOrATailStartsAWalk) {
    CardImage& card = MakeCard();
    RecordedAreaPlan plan;
    plan.frames = 3;
    const RecordedAreaPlace normal = card.AddRecordedArea(plan);
    plan.kind = 2;
    const RecordedAreaPlace event = card.AddRecordedArea(plan);
    card.Write();
    struct Case {
        const char* what;
        std::uint32_t lba;
        BYTE group;
        std::uint32_t pass;
    };
    // With a single camera the start group is one sector, so the first head follows it directly
    // and firstHead + 1 is inside the frame.
    const std::uint32_t firstHead = normal.firstSector + 1;
    const Case cases[] = {
        {"a start header", normal.firstSector, CRecordingAreaWalker::kNormalGroup, kFirstPass},
        {"a head block", firstHead, CRecordingAreaWalker::kNormalGroup, kFirstPass},
        {"a data sector", firstHead + 1, CRecordingAreaWalker::kNormalGroup, kFirstPass},
        {"an end header of the other group", normal.lastSector, CRecordingAreaWalker::kEventGroup,
         kFirstPass},
        {"an end header of a newer pass counter", normal.lastSector, CRecordingAreaWalker::kNormalGroup,
         kFirstPass + 1},
        {"an unknown kind group", normal.lastSector, 3, kFirstPass},
    };
    for (const Case& c : cases) {
        // Open adds to the region table without emptying it, so the region of the previous case
        // has to go first. The image does not change between the cases and the cached sectors stay
        // valid.
        reader_.ClearRegions();
        Open({{card.NormalStart(), normal.lastSector + 1, kFirstPass, normal.areaWord}});
        EXPECT_EQ(Walk(c.lba, c.pass, normal.areaWord, c.group), 0) << c.what;
    }
    reader_.ClearRegions();
    Open({{card.EventStart(), event.lastSector + 1, 21, event.areaWord}});
    // The event ring counts its passes apart from the normal one: its first area is in pass 21
    // here, against 11 for the normal area. The same kind of end header refused above is accepted
    // once the group matches.
    EXPECT_EQ(Walk(event.lastSector, 21, event.areaWord, CRecordingAreaWalker::kEventGroup), 1);
    EXPECT_EQ(area_.GetEndHeader().GetKind(), 2);
}

TEST_F(RecordingWalker, AnAreaWithoutEndHeadersGetsOneMadeFromItsLastFrame) {
    struct Case {
        int cameras;
        bool torn; // the last frame's tail was half written
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << c.cameras << " cameras, torn " << c.torn);
        CardImage& card = MakeCard();
        RecordedAreaPlan plan;
        plan.cameras = c.cameras;
        plan.frames = 6;
        // The area ends with its last frame block, as when recording stopped before the end
        // headers were written.
        plan.endHeaders = false;
        plan.tornLastTail = c.torn;
        const RecordedAreaPlace place = card.AddRecordedArea(plan);
        card.Write();
        Open({{card.NormalStart(), place.lastSector + 1, kFirstPass, place.areaWord}});

        if (c.torn) {
            // The last sector is now the torn tail, which does not start a walk. The caller has to
            // begin at an intact one.
            EXPECT_EQ(Walk(place.lastSector, kFirstPass, place.areaWord), 0);
        }
        // Sub-camera tails are traced back to the main camera's tail, which counts the frames.
        const std::uint32_t lba = LastWholeTail(place.lastSector);
        // In the torn case LastWholeTail steps back to the tail of the fifth of six frames, so the
        // area counts 5 and the made end header carries 5 as its position mark. Its last sector is
        // the one the walk started from.
        ASSERT_EQ(Walk(lba, kFirstPass, place.areaWord), 1);
        const CAreaHeader& end = area_.GetEndHeader();
        EXPECT_EQ(end.GetTag(), kEndTag);
        EXPECT_TRUE(end.IsSynthesised());
        EXPECT_EQ(end.GetLastSector(), lba);
        EXPECT_EQ(area_.GetFirstSector(), place.firstSector);
        EXPECT_EQ(area_.GetStartHeader().GetTag(), kStartTag);
        EXPECT_FALSE(area_.GetStartHeader().IsSynthesised());
        const int frames = c.torn ? 5 : 6;
        EXPECT_EQ(area_.GetFrameCount(), frames);
        EXPECT_EQ(end.GetPositionMark(), static_cast<DWORD>(frames));
        EXPECT_EQ(area_.GetFirstFrameId(), 0u);
    }
}

// A ring filled until the recorder wrapped: areas of the first pass, then three of the second,
// the oldest surviving area of the first pass having lost its start to them.
struct WrappedRing {
    std::vector<RecordedAreaPlace> places;
    std::uint32_t newestEnd = 0;
    std::uint32_t previousEnd = 0;
    std::uint32_t oldestHead = 0;
};

TEST_F(RecordingWalker, RecoveryBuildsAnAreaWhoseStartTheRingOverwrote) {
    for (const bool corruptPointers : {false, true}) {
        SCOPED_TRACE(corruptPointers ? "back pointers that lead upwards" : "intact back pointers");
        reader_.ClearRegions();
        CardImage& card = MakeCard();
        RecordedAreaPlan plan;
        plan.frames = 10;
        std::vector<RecordedAreaPlace> places;
        // Adds areas until one starts in the second pass. An area that merely runs over the ring's
        // end still has the first pass as its passNumber and does not stop the loop.
        while (places.empty() || places.back().passNumber == kFirstPass) {
            places.push_back(card.AddRecordedArea(plan));
        }
        const RecordedAreaPlace newest = places.back();
        card.Write();
        // The first-pass area whose start the newest area overwrote.
        std::optional<RecordedAreaPlace> victim;
        for (const RecordedAreaPlace& p : places) {
            // Picks the area the newest one cuts through: it starts at or before the newest area's
            // last sector and ends after it. Its first frames are overwritten and its end header
            // is still there.
            if (p.passNumber == kFirstPass && p.firstSector <= newest.lastSector &&
                p.lastSector > newest.lastSector) {
                victim = p;
            }
        }
        ASSERT_TRUE(victim.has_value());
        const std::uint32_t oldestHead = FirstWholeFrameAfter(newest.lastSector, kFirstPass);
        const std::uint32_t firstIndex = PeekU32(Sector(oldestHead), 4);
        // Byte 4 of the head is the frame's index in its area. Above 0 it proves that at least the
        // first frame was lost; otherwise the case would not test the recovery.
        ASSERT_GT(firstIndex, 0u);
        if (corruptPointers) {
            // Every surviving frame's pointers lead to the area's last frame.
            const std::uint32_t lastHead = PeekU32(Sector(victim->lastSector - 1), 432);
            // Changes the five back pointers, at bytes 448 to 464, in heads and tails alike. They
            // then point forward to the last frame, so the search has to notice this and still
            // arrive at oldestHead.
            for (std::uint32_t s = oldestHead; s < victim->lastSector; ++s) {
                const std::uint32_t tag = PeekU32(Sector(s), 0);
                if (tag == kHeadTag || tag == kTailTag) {
                    for (std::size_t level = 0; level < 5; ++level) {
                        Poke32(s, 448 + 4 * level, lastHead);
                    }
                }
            }
        }
        // The first pass ends at its highest surviving sector.
        std::uint32_t previousEnd = 0;
        // Keeps the last match, so it relies on the sectors being visited in ascending order.
        // Sectors rewritten in the second pass are left out by their pass number.
        for (const auto& [sector, written] : card.Sectors()) {
            if (sector <= card.NormalEnd() && written.passNumber == kFirstPass) {
                previousEnd = sector;
            }
        }
        // The region carries the area word of the sector at its end, which may belong to a later
        // area than the victim. The walk is given this word too, not the victim's own.
        const std::uint32_t previousWord = card.Sectors().at(previousEnd).areaWord;
        Open({{oldestHead, previousEnd + 1, kFirstPass, previousWord},
              {card.NormalStart(), newest.lastSector + 1, kFirstPass + 1, newest.areaWord}});
        // Open left the reader on the newer pass, while the victim lies in the older one.
        reader_.SetCurrentRegion(0);

        ASSERT_EQ(Walk(victim->lastSector, kFirstPass, previousWord), 1);
        const CAreaHeader& start = area_.GetStartHeader();
        // The real start header is overwritten, so one is made with the start-next tag in place of
        // the start tag.
        EXPECT_EQ(start.GetTag(), kStartNextTag);
        EXPECT_TRUE(start.IsSynthesised());
        EXPECT_EQ(start.GetWord(CChunkHeader::kWord22), 80);
        EXPECT_EQ(start.GetByte(CChunkHeader::kByte24), 1);
        EXPECT_EQ(start.GetByte(CChunkHeader::kByte25), 8);
        EXPECT_EQ(start.GetKind(), 1);
        EXPECT_EQ(area_.GetEndHeader().GetTag(), kEndTag);
        EXPECT_FALSE(area_.GetEndHeader().IsSynthesised());
        EXPECT_EQ(area_.GetFirstSector(), oldestHead);
        EXPECT_EQ(area_.GetFirstFrameId(), firstIndex);
        // The area held frames 0 to 9. If the first survivor has index 4, frames 4 to 9 remain and
        // the count is 10 - 4 = 6.
        EXPECT_EQ(area_.GetFrameCount(), static_cast<std::int32_t>(10 - firstIndex));
    }
}

TEST_F(RecordingWalker, AnAreaRunningOverTheRingsEndJoinsItsTwoPasses) {
    CardImage& card = MakeCard();
    RecordedAreaPlan plan;
    plan.frames = 6;
    std::vector<RecordedAreaPlace> places;
    for (int i = 0; i < 3; ++i) {
        places.push_back(card.AddRecordedArea(plan));
    }
    // Moves the writing position of the normal ring to 20 sectors before its end, so the 12 frames
    // that follow cannot fit and go on at the ring's start.
    card.SetNextSector(1, card.NormalEnd() - 20);
    plan.frames = 12;
    const RecordedAreaPlace wrapped = card.AddRecordedArea(plan);
    card.Write();
    // Checks that the fixture did wrap. If a frame became small enough for the area to fit, the
    // rest of the test would no longer cover the join.
    ASSERT_TRUE(wrapped.wrapped);
    ASSERT_EQ(wrapped.endPassNumber, kFirstPass + 1);

    // The previous pass ends with the wrapped area's last frame before the ring's end.
    const std::uint32_t previousEnd = LastWholeTail(card.NormalEnd());
    Open({{places[0].firstSector, previousEnd + 1, kFirstPass, wrapped.areaWord},
          {card.NormalStart(), wrapped.lastSector + 1, kFirstPass + 1, wrapped.areaWord}});

    ASSERT_EQ(Walk(wrapped.lastSector, kFirstPass + 1, wrapped.areaWord), 1);
    const CAreaHeader& start = area_.GetStartHeader();
    EXPECT_EQ(start.GetTag(), kStartTag);
    EXPECT_FALSE(start.IsSynthesised());
    // The start header is found in pass 11 and the end header in pass 12, and all 12 frames from
    // both sides of the ring's end are counted as one area.
    EXPECT_EQ(start.GetSequence(), kFirstPass);
    EXPECT_EQ(area_.GetEndHeader().GetSequence(), kFirstPass + 1);
    EXPECT_EQ(area_.GetFirstSector(), wrapped.firstSector);
    EXPECT_EQ(area_.GetLastSector(), wrapped.lastSector);
    EXPECT_EQ(area_.GetFrameCount(), 12);
    EXPECT_EQ(area_.GetFirstFrameId(), 0u);
    // The walk stands on the older pass's region, where the list pass goes on.
    EXPECT_EQ(reader_.GetCurrentRegion(), 0);
}

TEST_F(RecordingWalker, AnAreaWithoutFramesIsBuiltWithNoFrames) {
    CardImage& card = MakeCard();
    // Creates the image file, into which the two headers are then written directly.
    card.Write();
    // Sector s holds the start header and s + 1 the end header, with no frame block between them.
    // Both name the same first and last sector and share the id; the tag is the one field changed
    // for the second.
    const std::uint32_t s = card.NormalStart() + 10;
    fixtures::ChunkHeaderFields header;
    header.id = 77;
    header.kind = 1;
    header.formatId = card.options().formatId;
    header.timeCorrectionKey = 0x41520077;
    header.firstSector = s;
    header.lastSector = s + 1;
    header.sequence = kFirstPass;
    fixtures::WriteImageSector(card.path(), s, fixtures::ChunkHeaderSector(header));
    header.tag = kEndTag;
    fixtures::WriteImageSector(card.path(), s + 1, fixtures::ChunkHeaderSector(header));
    Open({{s, s + 2, kFirstPass, 0x41520077}});

    ASSERT_EQ(Walk(s + 1, kFirstPass, 0x41520077), 1);
    EXPECT_EQ(area_.GetFrameCount(), 0);
    // Calls the recovery directly as well, because both ways have to give an area with no frames.
    // area_ is filled anew from the same end header.
    CRecordingAreaWalker walker(reader_, buffer_);
    ASSERT_EQ(walker.RecoverRecordingArea(s + 1, kFirstPass, card.options().formatId, 0x41520077, area_), 1);
    EXPECT_EQ(area_.GetFrameCount(), 0);
    EXPECT_EQ(area_.GetFirstFrameId(), 0u);
    EXPECT_EQ(area_.GetStartHeader().GetTag(), kStartTag);
    EXPECT_EQ(area_.GetFirstSector(), s);
}

TEST_F(RecordingWalker, CancelAndAbortStopTheDescent) {
    for (const UINT message : {kMsgCancelJob, kMsgAbortJob}) {
        reader_.ClearRegions();
        CardImage& card = MakeCard();
        RecordedAreaPlan plan;
        plan.frames = 12;
        const RecordedAreaPlace place = card.AddRecordedArea(plan);
        card.Write();
        // The start header is gone: the walk goes to the recovery, which descends.
        fixtures::WriteImageSector(card.path(), place.firstSector, fixtures::MakeSector());
        Open({{card.NormalStart(), place.lastSector + 1, kFirstPass, place.areaWord}});
        int checks = 0;
        // Posts the message at the walker's first check, and just once, to the thread that is
        // walking. A walk that looked at its queue before any check would find nothing there.
        cancelHook_ = [&] {
            if (checks++ == 0) {
                PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
            }
        };
        EXPECT_EQ(Walk(place.lastSector, kFirstPass, place.areaWord), message == kMsgCancelJob ? 2 : 4);
        EXPECT_GE(checks, 1);
        fixtures::DrainQueue();
        // The hook refers to checks and message, which live in this loop body. Clearing it keeps
        // it from running after they are gone and from posting into the walk below.
        cancelHook_ = {};
        // Without the message the same area is recovered.
        ASSERT_EQ(Walk(place.lastSector, kFirstPass, place.areaWord), 1);
        // The blanked start header is replaced by a made one, but no frame was harmed, so all 12
        // are counted.
        EXPECT_EQ(area_.GetStartHeader().GetTag(), kStartNextTag);
        EXPECT_EQ(area_.GetFrameCount(), 12);
    }
}

// A card dying behind an area's end header: the search for the last whole frame reads on past
// sectors the drive cannot read, each answered late, so a cancel or abort that arrives during one
// of those reads ends the walk at the next read with its own code.
TEST_F(RecordingWalker, ACancelDuringTheSearchForTheLastFrameActsAtTheNextRead) {
    struct Case {
        const char* what;
        UINT message;
        // Counted from 1, as the hook receives it: 20 lets nineteen failed reads go by before the
        // message is posted.
        int atFailedRead;
        BYTE result;
    };
    const Case cases[] = {
        {"cancel at the first failed read", kMsgCancelJob, 1, 2},
        {"abort at the first failed read", kMsgAbortJob, 1, 4},
        {"cancel deep into the dead part", kMsgCancelJob, 20, 2},
    };
    for (const Case& c : cases) {
        reader_.ClearRegions();
        CardImage& card = MakeCard();
        RecordedAreaPlan plan;
        plan.frames = 12;
        const RecordedAreaPlace place = card.AddRecordedArea(plan);
        card.Write();
        ASSERT_GT(place.lastSector - place.firstSector, 40u) << "more dead sectors than a window";
        // The start header is gone, so the walk goes to the recovery; every sector between it and
        // the end header fails.
        fixtures::WriteImageSector(card.path(), place.firstSector, fixtures::MakeSector());
        Open({{card.NormalStart(), place.lastSector + 1, kFirstPass, place.areaWord}});
        // The failing range leaves out the end header, so the walk can still start from it. It is
        // set up after Open, which therefore reads an image without failures.
        fixtures::FailingSectors failing(card.path(), place.firstSector + 1, place.lastSector - 1, EIO);
        // Taken on the walking thread, so that the message reaches this queue whichever thread
        // runs the hook.
        const ThreadId worker = GetCurrentThreadId();
        failing.SetFailedReadHook([&](int failed) {
            if (failed == c.atFailedRead) {
                PostThreadMessage(worker, c.message, 0, 0);
            }
        });
        EXPECT_EQ(Walk(place.lastSector, kFirstPass, place.areaWord), c.result) << c.what;
        // The lower limit shows that the walk got as far as the read that posts the message; the
        // upper one below allows a single further failure. For the third case that means 20 or 21
        // failed reads.
        EXPECT_GE(failing.FailedReads(), c.atFailedRead) << c.what;
        EXPECT_LE(failing.FailedReads() - c.atFailedRead, 1) << c.what;
        fixtures::DrainQueue();
    }
}

TEST_F(RecordingWalker, CorruptLengthsAndPointersEndTheWalk) {
    CardImage& card = MakeCard();
    RecordedAreaPlan plan;
    plan.frames = 8;
    plan.endHeaders = false;
    const RecordedAreaPlace place = card.AddRecordedArea(plan);
    card.Write();
    // The start header is gone, every frame length reads 0 and every pointer names the block's
    // own frame: nothing may make a walk stand still.
    fixtures::WriteImageSector(card.path(), place.firstSector, fixtures::MakeSector());
    for (std::uint32_t s = place.firstSector + 1; s <= place.lastSector; ++s) {
        const Bytes bytes = Sector(s);
        const std::uint32_t tag = PeekU32(bytes, 0);
        if (tag == kHeadTag || tag == kTailTag) {
            // Byte 428 is the frame's length. At 0, a step by this length stays on the same
            // sector.
            Poke32(s, 428, 0);
            for (std::size_t level = 0; level < 5; ++level) {
                // Byte 432 names the frame's own head, so a search that follows these pointers
                // comes back to where it is. The value can be taken from the earlier copy because
                // no poke changes byte 432.
                Poke32(s, 448 + 4 * level, PeekU32(bytes, 432));
            }
        }
    }
    Open({{card.NormalStart(), place.lastSector + 1, kFirstPass, place.areaWord}});
    const BYTE result = Walk(place.lastSector, kFirstPass, place.areaWord);
    // Either answer is accepted. What matters is that the walk returns at all and, if it does
    // build an area, that it counts no more than the 8 frames recorded.
    EXPECT_TRUE(result == 0 || result == 1);
    if (result == 1) {
        EXPECT_LE(area_.GetFrameCount(), 8);
    }
}

TEST_F(RecordingWalker, ReadSensorBlockTimeTakesTheStampTheFlagNames) {
    CardImage& card = MakeCard();
    card.Write();
    const std::uint32_t s = card.NormalStart();
    Open({{s, s + 1, kFirstPass, 0}});
    const std::array<BYTE, 7> frameTime{24, 5, 17, 9, 1, 2, 3};
    const std::array<BYTE, 7> secondTime{24, 5, 17, 10, 4, 5, 0};
    struct Case {
        bool flag;
        bool frameZero;
        bool secondZero;
        std::array<BYTE, 7> expected;
    };
    const std::array<BYTE, 7> zero{};
    // The columns are flag, first stamp zero, second stamp zero. In the second row the flag names
    // the stamp at byte 10, which is zero, so the one at byte 18 is expected; the fourth row is
    // the reverse. With both zero the result is zeros.
    const Case cases[] = {
        {true, false, false, frameTime}, {true, true, false, secondTime}, {false, false, false, secondTime},
        {false, false, true, frameTime}, {false, true, true, zero},
    };
    for (const Case& c : cases) {
        Bytes bytes = fixtures::MakeSector();
        fixtures::PokeU8(bytes, 38, c.flag ? 1 : 0);
        if (!c.frameZero) {
            std::copy(frameTime.begin(), frameTime.end(), bytes.begin() + 10);
        }
        if (!c.secondZero) {
            std::copy(secondTime.begin(), secondTime.end(), bytes.begin() + 18);
        }
        fixtures::WriteImageSector(card.path(), s, bytes);
        // The same sector is rewritten for each case, so a cached copy would give the previous
        // case's time.
        reader_.ClearSectorCache();
        CRecordingAreaWalker walker(reader_, buffer_);
        // Filled with nines so that the all-zero case shows the bytes were written and not just
        // left alone.
        std::array<BYTE, 7> time{9, 9, 9, 9, 9, 9, 9};
        ASSERT_TRUE(walker.ReadSensorBlockTime(s, kFirstPass, card.options().formatId, 0, time));
        EXPECT_EQ(time, c.expected) << c.flag << c.frameZero << c.secondZero;
    }
    CRecordingAreaWalker walker(reader_, buffer_);
    std::array<BYTE, 7> time{9, 9, 9, 9, 9, 9, 9};
    // Sector s + 5 is outside the one-sector region, so the read fails and the caller's bytes must
    // stay as they were.
    EXPECT_FALSE(walker.ReadSensorBlockTime(s + 5, kFirstPass, card.options().formatId, 0, time));
    EXPECT_EQ(time[0], 9);
}

TEST_F(RecordingWalker, EndHeadersMadeFromAFrameBlockCarryItsFields) {
    CardImage& card = MakeCard();
    RecordedAreaPlan plan;
    plan.cameras = 2;
    plan.frames = 3;
    const RecordedAreaPlace place = card.AddRecordedArea(plan);
    card.Write();
    // The last frame block is the sub camera's tail.
    const Bytes bytes = Sector(place.lastSector - 2);
    ASSERT_EQ(PeekU32(bytes, 0), kTailTag);
    CSensorBlock block;
    block.Parse(bytes);
    CChunkHeader header;
    // The frame count 3 and the last sector 4321 come from the arguments. 4321 is deliberately not
    // the block's place, so finding it in the header proves the argument was used; pass, ids,
    // format and area word come from the block.
    EXPECT_TRUE(CRecordingAreaWalker::BuildEndHeaderFromSensorBlock(block, 3, 4321, header));
    EXPECT_EQ(header.GetTag(), kEndTag);
    EXPECT_TRUE(header.IsSynthesised());
    EXPECT_EQ(header.GetPositionMark(), 3u);
    EXPECT_EQ(header.GetPositionMarkFlag(), 1);
    EXPECT_EQ(header.GetLastSector(), 4321u);
    EXPECT_EQ(header.GetSequence(), kFirstPass);
    EXPECT_EQ(header.GetHeaderId(), place.areaId);
    EXPECT_EQ(header.GetTailId(), place.areaId);
    EXPECT_EQ(header.GetFormatId(), card.options().formatId);
    EXPECT_EQ(header.GetTimeCorrectionKey(), place.areaWord);
    EXPECT_EQ(header.GetKind(), 1);
    EXPECT_EQ(header.GetMargin(), 1);
    // 80, 1 and 8 are the same values the recovery test expects in a made start header, so the two
    // kinds of made header have to agree if these change.
    EXPECT_EQ(header.GetWord(CChunkHeader::kWord22), 80);
    EXPECT_EQ(header.GetByte(CChunkHeader::kByte24), 1);
    EXPECT_EQ(header.GetByte(CChunkHeader::kByte25), 8);
    EXPECT_NE(header.GetLastBlockTime(), 0);
}

} // namespace
