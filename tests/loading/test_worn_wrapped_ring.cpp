// A card whose continuous ring the recorder wrapped in the middle of a recording, as the recorders
// leave it when the next frame does not fit: the recording's first frames end a few sectors before
// the ring's end, the sectors after them unused, and it goes on at the ring's start. Sectors the
// drive cannot read at the ring's end (the unused ones, then the last frame's tail with them), at
// its start, or from the start header of the recording over the end on: the open lists every
// recording the damage does not touch as the intact card lists it, lists the touched ones once and
// names exactly them, and passes the damage in a few failed reads.
#include "cardformat/card_model_table.h"
#include "loading/raw_card_data.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/ring_end_places.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace worn_wrapped_ring_test {

using fixtures::CardImage;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

struct Shown {
    std::string start;
    std::int64_t duration = 0;
    std::int32_t frames = 0;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.start << ", " << s.duration << " s, " << s.frames << " frames}";
}

std::vector<Shown> ShownOf(const CUnitArray<CQLRecList>& list) {
    std::vector<Shown> out;
    for (const CQLRecList& entry : list) {
        out.push_back({entry.GetStartFrameTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8(), entry.GetDuration(),
                       entry.GetFrameTotal()});
    }
    return out;
}

// The recordings a load's message names as not read whole.
std::vector<std::string> NamedIn(const std::string& message) {
    std::vector<std::string> named;
    std::size_t at = 0;
    while ((at = message.find('\n', at)) != std::string::npos) {
        const std::string line = message.substr(at + 1, message.find('\n', at + 1) - at - 1);
        if (line.rfind("常時録画 ", 0) == 0 || line.rfind("イベント記録 ", 0) == 0) {
            named.push_back(line);
        }
        ++at;
    }
    return named;
}

// The sectors of the stretch [first, last] of a ring in ring order: over its end where last < first.
bool InStretch(std::uint32_t sector, std::uint32_t first, std::uint32_t last) {
    return first <= last ? sector >= first && sector <= last : sector >= first || sector <= last;
}

TEST(WornWrappedRing, BadSectorsWhereTheRingWrapsHideNoRecording) {
    const fixtures::ScopedTimeZone zone("Asia/Tokyo");
    const char* const othersMayMiss = "このほかにも読み込めなかった部分があり";
    fixtures::TempDir dir;
    const struct {
        const char* what;
        int model;
    } models[] = {{"VT-59", 59}, {"VT-26", 26}, {"WLM-34", 34}};
    for (const auto& model : models) {
        const std::string path = dir.file(std::string(model.what) + ".img");
        const fixtures::WrappedModelCard made = fixtures::MakeWrappedModelCard(path, model.model);
        const CardImage& card = *made.card;
        const std::uint32_t lastTail = made.overEnd.frames[2].tail;
        ASSERT_TRUE(made.overEnd.wrapped);
        ASSERT_EQ(made.overEnd.frames[3].head, card.NormalStart()) << model.what;
        ASSERT_EQ(card.NormalEnd() - lastTail, 6u) << model.what;

        const std::unique_ptr<fixtures::LoadedCard> intact = fixtures::LoadCardImage(path);
        ASSERT_EQ(intact->result, 1);
        const CUnitArray<CQLRecList>& intactList = intact->content->GetNormalList();
        const std::vector<Shown> normal = ShownOf(intactList);
        const std::vector<Shown> events = ShownOf(intact->content->GetEventList());
        ASSERT_EQ(normal.size(), 17u) << model.what;

        // count sectors from the sector at, in ring order (over the ring's end to its start).
        const auto run = [&](std::uint32_t at, std::uint32_t count) {
            std::vector<std::uint32_t> sectors;
            for (std::uint32_t i = 0; i < count; ++i) {
                sectors.push_back(at + i <= card.NormalEnd()
                                      ? at + i
                                      : card.NormalStart() + (at + i - card.NormalEnd() - 1));
            }
            return sectors;
        };
        const std::uint32_t ringEnd = card.NormalEnd();
        struct Case {
            std::string what;
            std::vector<std::uint32_t> sectors;
            int mostFailedReads; // of the whole open
        };
        const Case cases[] = {
            {"5 unused sectors at the ring's end", run(ringEnd - 4, 5), 8},
            {"the 6 unused sectors at the ring's end", run(lastTail + 1, 6), 9},
            {"the last frame's tail and the sectors after it", run(lastTail, 7), 9},
            {"the ring's last sector", run(ringEnd, 1), 4},
            {"the ring's last 2 sectors", run(ringEnd - 1, 2), 5},
            {"the ring's last 16 sectors", run(ringEnd - 15, 16), 18},
            {"the ring's last 32 sectors", run(ringEnd - 31, 32), 56},
            {"the ring's last 64 sectors", run(ringEnd - 63, 64), 74},
            {"the ring's first sector", run(card.NormalStart(), 1), 4},
            {"the ring's first 2 sectors", run(card.NormalStart(), 2), 4},
            {"the ring's first 16 sectors", run(card.NormalStart(), 16), 12},
            {"the ring's first 32 sectors", run(card.NormalStart(), 32), 13},
            {"the ring's first 64 sectors", run(card.NormalStart(), 64), 48},
            {"the start header of the recording over the end", run(made.overEnd.firstSector, 1), 9},
            {"2 sectors from that start header", run(made.overEnd.firstSector, 2), 14},
            {"16 sectors from that start header", run(made.overEnd.firstSector, 16), 42},
            {"32 sectors from that start header", run(made.overEnd.firstSector, 32), 58},
            {"64 sectors from that start header", run(made.overEnd.firstSector, 64), 68},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(model.what) + ", " + c.what);
            // The recordings the damage touches: a sector of their run, the unused sectors after the
            // last frame before the ring's end aside (whose loss costs no frame).
            std::vector<bool> touched(intactList.GetSize(), false);
            std::vector<bool> mayBeNamed(intactList.GetSize(), false);
            for (int i = 0; i < intactList.GetSize(); ++i) {
                for (const CQLAreaDat& area : intactList[i].GetAreas()) {
                    for (const std::uint32_t s : c.sectors) {
                        if (InStretch(s, area.GetFirstSector(), area.GetLastSector())) {
                            mayBeNamed[i] = true;
                            touched[i] = touched[i] || !(area.RunsOverRingEnd() && s > lastTail);
                        }
                    }
                }
            }
            std::vector<fixtures::FailingSectors::FileBytes> spans;
            for (const std::uint32_t s : c.sectors) {
                spans.push_back({path, std::uint64_t{s} * 512, std::uint64_t{s} * 512 + 511});
            }
            std::optional<fixtures::FailingSectors> failing(std::in_place, spans, EIO);
            const std::unique_ptr<fixtures::LoadedCard> worn = fixtures::LoadCardImage(path);
            const int failedReads = failing->FailedReads();
            failing.reset();
            EXPECT_EQ(worn->result, 1);
            EXPECT_GT(failedReads, 0) << "the reads never reached the sectors";
            EXPECT_LE(failedReads, c.mostFailedReads);
            const CUnitArray<CQLRecList>& wornList = worn->content->GetNormalList();
            const std::vector<Shown> shown = ShownOf(wornList);
            EXPECT_EQ(ShownOf(worn->content->GetEventList()), events);
            EXPECT_EQ(shown.size(), normal.size()) << ::testing::PrintToString(shown);
            if (shown.size() != normal.size()) {
                fixtures::DrainQueue();
                continue;
            }
            std::vector<std::string> mustName;
            std::vector<std::string> mayName;
            for (std::size_t i = 0; i < shown.size(); ++i) {
                const std::string name =
                    "常時録画 " +
                    wornList[static_cast<int>(i)].GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
                if (touched[i]) {
                    mustName.push_back(name);
                    EXPECT_GT(shown[i].frames, 0) << i;
                    // The sectors it lost stay in its listed run, so that a backup of the card
                    // counts what it could not read there as this recording's.
                    for (const CQLAreaDat& area : intactList[static_cast<int>(i)].GetAreas()) {
                        for (const std::uint32_t s : c.sectors) {
                            if (!InStretch(s, area.GetFirstSector(), area.GetLastSector())) {
                                continue;
                            }
                            const CUnitArray<CQLAreaDat>& listed = wornList[static_cast<int>(i)].GetAreas();
                            EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                                                    [&](const CQLAreaDat& a) {
                                                        return InStretch(s, a.GetFirstSector(),
                                                                         a.GetLastSector());
                                                    }))
                                << "recording " << i << " lost sector " << s << " out of its run";
                        }
                    }
                } else {
                    EXPECT_EQ(shown[i], normal[i]) << i;
                }
                if (mayBeNamed[i]) {
                    mayName.push_back(name);
                }
            }
            EXPECT_FALSE(worn->content->UnreadMayHideRecordings());
            const std::string message = worn->content->DescribeFailedLoadReads().ToUtf8();
            EXPECT_EQ(message.find(othersMayMiss), std::string::npos) << message;
            const std::vector<std::string> named = NamedIn(message);
            if (!mustName.empty()) {
                EXPECT_EQ(named, mustName) << message;
            }
            for (const std::string& name : named) {
                EXPECT_NE(std::find(mayName.begin(), mayName.end(), name), mayName.end()) << message;
            }
            fixtures::DrainQueue();
        }
    }
}

} // namespace worn_wrapped_ring_test
