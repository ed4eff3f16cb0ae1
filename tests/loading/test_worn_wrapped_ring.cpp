// A card whose continuous ring the recorder wrapped in the middle of a recording, as the recorders
// leave it when the next frame does not fit: the recording's first frames end a few sectors before
// the ring's end, the sectors after them unused, and it goes on at the ring's start. Sectors the
// drive cannot read at the ring's end (the unused ones, then the last frame's tail with them) or
// at its start: the open lists every recording as the intact card lists it, names only the
// recording over the ring's end, and passes the damage in a few failed reads.
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/raw_content_loader.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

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

struct Loaded {
    std::unique_ptr<CRawCardData> content = std::make_unique<CRawCardData>();
    std::unique_ptr<CCardReader> reader = std::make_unique<CCardReader>();
    BYTE result = 0;
};

std::unique_ptr<Loaded> LoadCard(const std::string& path) {
    auto loaded = std::make_unique<Loaded>();
    loaded->content->SetSourceInfo(CString::FromUtf8(path), 1, CRawCardData::kCardSource,
                                   loaded->reader.get());
    loaded->result = LoadContent(*loaded->content, 0);
    return loaded;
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

// A wrapped card of a model: the first pass fills the ring and its last recording runs over the
// ring's end, 30 sectors before it; the second pass goes on after it.
struct WrappedCard {
    std::unique_ptr<CardImage> card;
    RecordedAreaPlace overEnd;
};

WrappedCard MakeWrappedCard(const std::string& path, int model) {
    CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(model)->storedId;
    options.normalSectors = 1200;
    options.eventSectors = 800;
    options.logSectors = 256;
    WrappedCard made{std::make_unique<CardImage>(path, options), {}};
    CardImage& card = *made.card;
    RecordedAreaPlan plan;
    plan.frames = 10;
    std::vector<RecordedAreaPlace> places;
    while (places.empty() || !places.back().wrapped) {
        if (places.size() >= 3 && places.back().lastSector + 150 > card.NormalEnd()) {
            card.SetNextSector(1, card.NormalEnd() - 30);
        }
        places.push_back(card.AddRecordedArea(plan));
    }
    made.overEnd = places.back();
    for (int i = 0; i < 3; ++i) {
        plan.frames = i == 2 ? 6 : 10;
        card.AddRecordedArea(plan);
    }
    card.AddLog(40);
    card.Write();
    return made;
}

TEST(WornWrappedRing, BadSectorsWhereTheRingWrapsHideNoRecording) {
    const fixtures::ScopedTimeZone zone("Asia/Tokyo");
    // The whole open: 1 to 7 failed reads in these cases.
    constexpr int kFewFailedReads = 12;
    const char* const othersMayMiss = "このほかにも読み込めなかった部分があり";
    fixtures::TempDir dir;
    const struct {
        const char* what;
        int model;
    } models[] = {{"VT-59", 59}, {"VT-26", 26}, {"WLM-34", 34}};
    for (const auto& model : models) {
        const std::string path = dir.file(std::string(model.what) + ".img");
        const WrappedCard made = MakeWrappedCard(path, model.model);
        const CardImage& card = *made.card;
        const std::uint32_t lastTail = made.overEnd.frames[2].tail;
        ASSERT_TRUE(made.overEnd.wrapped);
        ASSERT_EQ(made.overEnd.frames[3].head, card.NormalStart()) << model.what;
        ASSERT_EQ(card.NormalEnd() - lastTail, 6u) << model.what;

        const std::unique_ptr<Loaded> intact = LoadCard(path);
        ASSERT_EQ(intact->result, 1);
        const std::vector<Shown> normal = ShownOf(intact->content->GetNormalList());
        ASSERT_EQ(normal.size(), 17u) << model.what;
        const CQLRecList* overEnd = nullptr;
        for (const CQLRecList& entry : intact->content->GetNormalList()) {
            overEnd = entry.GetAreas()[0].RunsOverRingEnd() ? &entry : overEnd;
        }
        ASSERT_NE(overEnd, nullptr) << model.what;
        const std::string overEndName =
            "常時録画 " + overEnd->GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();

        const struct {
            std::string what;
            std::uint32_t first;
            std::uint32_t last;
            bool named; // the recording over the ring's end is named
        } cases[] = {
            {"the ring's last sector", card.NormalEnd(), card.NormalEnd(), false},
            {"5 unused sectors at the ring's end", card.NormalEnd() - 4, card.NormalEnd(), false},
            {"the 6 unused sectors at the ring's end", lastTail + 1, card.NormalEnd(), false},
            {"the last frame's tail and the sectors after it", lastTail, card.NormalEnd(), true},
            {"the ring's first sector", card.NormalStart(), card.NormalStart(), true},
            {"the ring's first 2 sectors", card.NormalStart(), card.NormalStart() + 1, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(model.what) + ", " + c.what);
            std::optional<fixtures::FailingSectors> failing(std::in_place, path, c.first, c.last, EIO);
            const std::unique_ptr<Loaded> worn = LoadCard(path);
            const int failedReads = failing->FailedReads();
            failing.reset();
            EXPECT_EQ(worn->result, 1);
            EXPECT_GT(failedReads, 0) << "the reads never reached the sectors";
            EXPECT_LE(failedReads, kFewFailedReads);
            EXPECT_EQ(ShownOf(worn->content->GetNormalList()), normal);
            EXPECT_FALSE(worn->content->UnreadMayHideRecordings());
            const std::string message = worn->content->DescribeFailedLoadReads().ToUtf8();
            EXPECT_EQ(message.find(othersMayMiss), std::string::npos) << message;
            const std::vector<std::string> named = NamedIn(message);
            if (c.named) {
                EXPECT_EQ(named, std::vector<std::string>{overEndName}) << message;
            }
            for (const std::string& name : named) {
                EXPECT_EQ(name, overEndName) << message;
            }
            fixtures::DrainQueue();
        }
    }
}

} // namespace worn_wrapped_ring_test
