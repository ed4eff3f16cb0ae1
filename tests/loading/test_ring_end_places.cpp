// A wrapped card lists its recordings wherever the ring's end falls in the recording over it (only
// its start header before the end, after any frame of either camera, only its end header at the
// ring's start, the end on its last sector, unused sectors before the end, the card writer's own
// wraps; one and two cameras; the continuous and the event ring; a ring wrapped once and twice),
// as the same recordings laid out unwrapped list: the same start times, lengths and frame counts,
// and the same bytes in every frame. PC copies of each listed area, copied from its first sector to
// its last over the ring's end, list the same.
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "tests/backup/export_frames.h"
#include "tests/fixtures/ring_end_places.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"
#include "tests/fixtures/three_sources.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::RingEndCard;
using fixtures::RingEndCards;
using fixtures::RingEndCase;

// What a list entry shows of a recording.
struct RingEndListed {
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::int32_t frames = 0;
    bool operator==(const RingEndListed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RingEndListed& l) {
    return out << "{start " << l.start << ", " << l.duration << " s, " << l.frames << " frames}";
}

std::vector<RingEndListed> RingEndListedOf(const CUnitArray<CQLRecList>& list) {
    std::vector<RingEndListed> out;
    for (const CQLRecList& entry : list) {
        out.push_back({entry.GetStartFrameTime().GetTime(), entry.GetDuration(), entry.GetFrameTotal()});
    }
    return out;
}

// A loaded source: the content reads through its reader until it closes, so the reader goes last.
struct RingEndSource {
    CCardReader reader;
    CRawCardData content;
};

std::unique_ptr<RingEndSource> LoadRingEndSource(BYTE kind, const std::string& place, WORD files = 1) {
    auto loaded = std::make_unique<RingEndSource>();
    loaded->content.SetSourceInfo(CString::FromUtf8(place), files, kind, &loaded->reader);
    const BYTE result = LoadContent(loaded->content, 0);
    EXPECT_EQ(result, 1) << place;
    return loaded;
}

// Where two frame lists part: empty when they are the same.
std::string RingEndFramesDiffer(const std::vector<Bytes>& got, const std::vector<Bytes>& want) {
    std::ostringstream out;
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i]) {
            out << "frame " << i << " differs (" << got[i].size() << " bytes, " << want[i].size()
                << " wanted)";
            return out.str();
        }
    }
    if (got.size() != want.size()) {
        out << got.size() << " frames, " << want.size() << " wanted";
    }
    return out.str();
}

// The list of a ring as the unwrapped card lists it (entries marked partial in keep show the last
// frames of theirs), each frame with the same bytes. skip: the unwrapped entries left out of got
// (recordings that a source does not hold).
void ExpectListedAsUnwrapped(const char* ring, const CUnitArray<CQLRecList>& got, CCardReader& gotReader,
                             const std::vector<bool>& partial, const CUnitArray<CQLRecList>& want,
                             CCardReader& wantReader, const std::vector<bool>& skip, int cameras,
                             const std::vector<fixtures::RecordedAreaPlace>& places) {
    SCOPED_TRACE(ring);
    std::vector<int> kept;
    for (int i = 0; i < want.GetSize(); ++i) {
        if (static_cast<std::size_t>(i) >= skip.size() || !skip[static_cast<std::size_t>(i)]) {
            kept.push_back(i);
        }
    }
    ASSERT_EQ(static_cast<std::size_t>(got.GetSize()), kept.size())
        << ::testing::PrintToString(RingEndListedOf(got)) << " listed, unwrapped "
        << ::testing::PrintToString(RingEndListedOf(want));
    for (int i = 0; i < got.GetSize(); ++i) {
        const CQLRecList& wanted = want.GetAt(kept[static_cast<std::size_t>(i)]);
        const std::vector<Bytes> frames = backup_test::ExportFramesOf(got.GetAt(i), gotReader);
        const std::vector<Bytes> wantFrames = backup_test::ExportFramesOf(wanted, wantReader);
        ASSERT_EQ(wantFrames.size(), static_cast<std::size_t>(wanted.GetFrameTotal() * cameras)) << i;
        if (static_cast<std::size_t>(i) < partial.size() && partial[static_cast<std::size_t>(i)]) {
            // The oldest, whose start the newest pass overwrote: its last frames.
            ASSERT_FALSE(frames.empty()) << i;
            ASSERT_LT(frames.size(), wantFrames.size()) << i;
            const std::vector<Bytes> tail(wantFrames.end() - static_cast<std::ptrdiff_t>(frames.size()),
                                          wantFrames.end());
            EXPECT_EQ(RingEndFramesDiffer(frames, tail), "") << "partial " << i;
            continue;
        }
        EXPECT_EQ(RingEndListedOf(got)[static_cast<std::size_t>(i)],
                  RingEndListedOf(want)[static_cast<std::size_t>(kept[static_cast<std::size_t>(i)])])
            << i;
        EXPECT_EQ(RingEndFramesDiffer(frames, wantFrames), "") << i;
        // The area from its start headers to its end headers, where the recorder put them.
        const fixtures::RecordedAreaPlace& place =
            places[static_cast<std::size_t>(kept[static_cast<std::size_t>(i)])];
        ASSERT_EQ(got.GetAt(i).GetAreaCount(), 1) << i;
        EXPECT_EQ(got.GetAt(i).GetAreas()[0].GetFirstSector(), place.firstSector) << i;
        EXPECT_EQ(got.GetAt(i).GetAreas()[0].GetLastSector(), place.lastSector) << i;
    }
}

void ExpectCardListedAsUnwrapped(const RingEndCase& c) {
    fixtures::TempDir dir;
    const RingEndCards cards = fixtures::BuildRingEndCards(c, dir.path());
    const auto wrapped = LoadRingEndSource(CRawCardData::kCardSource, cards.wrapped.card->path());
    const auto unwrapped = LoadRingEndSource(CRawCardData::kCardSource, cards.unwrapped.card->path());
    ASSERT_EQ(unwrapped->content.GetNormalList().GetSize(), static_cast<int>(cards.unwrapped.normal.size()));
    ASSERT_EQ(unwrapped->content.GetEventList().GetSize(), static_cast<int>(cards.unwrapped.events.size()));
    ExpectListedAsUnwrapped("continuous", wrapped->content.GetNormalList(), wrapped->reader,
                            cards.wrapped.normalPartial, unwrapped->content.GetNormalList(),
                            unwrapped->reader, {}, c.cameras, cards.wrapped.normal);
    ExpectListedAsUnwrapped("events", wrapped->content.GetEventList(), wrapped->reader,
                            cards.wrapped.eventPartial, unwrapped->content.GetEventList(), unwrapped->reader,
                            {}, c.cameras, cards.wrapped.events);
}

// PC copies of every recording the wrapped card holds whole, each from its first sector to its
// last (over the ring's end where it runs over it).
void ExpectCopiesListedAsUnwrapped(const RingEndCase& c) {
    fixtures::TempDir dir;
    const RingEndCards cards = fixtures::BuildRingEndCards(c, dir.path());
    const fixtures::CardRuns runs = fixtures::WholeRecordingRuns(cards.wrapped);
    const std::string folder = dir.file("copies");
    const int files = fixtures::WritePcCopies(folder, *cards.wrapped.card, runs);
    const auto copies = LoadRingEndSource(CRawCardData::kCopySource, folder, static_cast<WORD>(files));
    const auto unwrapped = LoadRingEndSource(CRawCardData::kCardSource, cards.unwrapped.card->path());
    ExpectListedAsUnwrapped("continuous", copies->content.GetNormalList(), copies->reader, {},
                            unwrapped->content.GetNormalList(), unwrapped->reader,
                            cards.wrapped.normalPartial, c.cameras, cards.wrapped.normal);
    ExpectListedAsUnwrapped("events", copies->content.GetEventList(), copies->reader, {},
                            unwrapped->content.GetEventList(), unwrapped->reader, cards.wrapped.eventPartial,
                            c.cameras, cards.wrapped.events);
}

class RingEndPlaces : public ::testing::Test {
protected:
    void TearDown() override { fixtures::DrainQueue(); }
};

TEST_F(RingEndPlaces, AWrappedCardListsWhatTheSameRecordingsUnwrappedList) {
    for (const RingEndCase& c : fixtures::RingEndCases()) {
        SCOPED_TRACE(c.what);
        ExpectCardListedAsUnwrapped(c);
    }
}

TEST_F(RingEndPlaces, PcCopiesListWhatTheSameRecordingsUnwrappedList) {
    for (const RingEndCase& c : fixtures::RingEndCases()) {
        SCOPED_TRACE(c.what);
        ExpectCopiesListedAsUnwrapped(c);
    }
}

} // namespace
