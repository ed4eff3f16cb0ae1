// The bundled VT-59 sample loaded as the list job loads it, with sectors its drive cannot read from
// before the load (one sector, hundreds or thousands scattered over the recordings, the header
// sectors of a recording and an event), or with those sectors zeroed as a backup image holds what
// it could not read: every recording is listed at the time, length and kind of the intact card,
// never at the clock's origin, and the load names the recordings it could not read whole. A dead
// stretch of thousands of sectors costs the load a few dozen failed reads, not two a sector. And a
// recording whose last frame is torn by a power cut: its event keeps its trigger.
#include "cardformat/format_block.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "records/sensor_block.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/thread_queue.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace worn_before_open_test {

namespace fs = std::filesystem;

// What the lists show of a recording, and the time a backup names it by.
struct Shown {
    std::string start;
    std::int64_t duration = 0;
    std::string label;
    std::string named;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.start << ", " << s.duration << " s, '" << s.label << "', named " << s.named << "}";
}

std::vector<Shown> ShownOf(const CUnitArray<CQLRecList>& list) {
    std::vector<Shown> out;
    for (const CQLRecList& entry : list) {
        out.push_back({entry.GetStartFrameTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8(), entry.GetDuration(),
                       entry.GetLabel().ToUtf8(), entry.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8()});
    }
    return out;
}

// Sectors of [first, last], count of them, picked with a fixed seed.
std::set<std::uint32_t> Scattered(std::uint32_t first, std::uint32_t last, int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> pick(first, last);
    std::set<std::uint32_t> sectors;
    while (sectors.size() < static_cast<std::size_t>(count)) {
        sectors.insert(pick(random));
    }
    return sectors;
}

const CQLRecList* RecordingAt(const CUnitArray<CQLRecList>& list, const char* time) {
    for (const CQLRecList& entry : list) {
        if (entry.GetStartFrameTime().Format("%H:%M:%S").ToUtf8() == time) {
            return &entry;
        }
    }
    return nullptr;
}

class WornBeforeOpen : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage, card_);
        intact_ = fixtures::LoadCardImage(card_);
        ASSERT_EQ(intact_->result, 1);
        ASSERT_EQ(intact_->content->GetNormalList().GetSize(), fixtures::SampleCard::kRawNormalRecordings);
        ASSERT_EQ(intact_->content->GetEventList().GetSize(), fixtures::SampleCard::kEventRecordings);
    }
    void TearDown() override { fixtures::DrainQueue(); }

    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir dir_;
    std::string card_ = dir_.file("card.img");
    std::unique_ptr<fixtures::LoadedCard> intact_;
};

TEST_F(WornBeforeOpen, EveryRecordingIsListedAsTheIntactCardListsIt) {
    const CRawCardData& intact = *intact_->content;
    std::uint32_t first = 0xFFFFFFFF;
    std::uint32_t last = 0;
    for (const CUnitArray<CQLRecList>* list : {&intact.GetNormalList(), &intact.GetEventList()}) {
        for (const CQLRecList& entry : *list) {
            for (const CQLAreaDat& area : entry.GetAreas()) {
                first = std::min<std::uint32_t>(first, area.GetFirstSector());
                last = std::max<std::uint32_t>(last, area.GetLastSector());
            }
        }
    }
    const CQLRecList* at0100 = RecordingAt(intact.GetNormalList(), "09:01:00");
    const CQLRecList* at0030 = RecordingAt(intact.GetNormalList(), "09:00:30");
    ASSERT_NE(at0100, nullptr);
    ASSERT_NE(at0030, nullptr);
    const CQLRecList& lastEvent = intact.GetEventList()[intact.GetEventList().GetUpperBound()];
    const std::uint32_t second = at0100->GetAreas()[0].GetFirstSector() + 1;
    std::set<std::uint32_t> headers;
    for (const CQLRecList* recording : {at0030, &lastEvent}) {
        headers.insert(
            {recording->GetAreas()[0].GetFirstSector(), recording->GetAreas()[0].GetFirstSector() + 1});
    }
    const auto named = [](const char* kind, const CQLRecList& recording) {
        return "\n" + std::string(kind) + recording.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
    };

    enum class Damage { Unreadable, Zeroed };
    struct Case {
        const char* what;
        std::set<std::uint32_t> sectors;
        Damage damage;
        std::vector<std::string> named; // in the load's message
    };
    const Case cases[] = {
        {"the second sector of the 09:01:00 recording, unreadable",
         {second},
         Damage::Unreadable,
         {named("常時録画 ", *at0100)}},
        {"the second sector of the 09:01:00 recording, zeroed", {second}, Damage::Zeroed, {}},
        {"500 scattered sectors, unreadable", Scattered(first, last, 500, 12), Damage::Unreadable, {}},
        {"2,000 scattered sectors, unreadable", Scattered(first, last, 2000, 13), Damage::Unreadable, {}},
        {"the header sectors of a recording and an event, unreadable",
         headers,
         Damage::Unreadable,
         {named("常時録画 ", *at0030), named("イベント記録 ", lastEvent)}},
        {"the header sectors of a recording and an event, zeroed", headers, Damage::Zeroed, {}},
    };
    const std::vector<Shown> normal = ShownOf(intact.GetNormalList());
    const std::vector<Shown> events = ShownOf(intact.GetEventList());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::uint32_t, fixtures::Bytes>> kept;
        std::optional<fixtures::FailingSectors> failing;
        if (c.damage == Damage::Zeroed) {
            for (const std::uint32_t sector : c.sectors) {
                kept.emplace_back(sector, fixtures::ReadImageSector(card_, sector));
                fixtures::WriteImageSector(card_, sector, fixtures::MakeBytes(512));
            }
        } else {
            std::vector<fixtures::FailingSectors::FileBytes> spans;
            for (const std::uint32_t sector : c.sectors) {
                spans.push_back({card_, std::uint64_t{sector} * 512, std::uint64_t{sector} * 512 + 511});
            }
            failing.emplace(spans, EIO);
        }
        const std::unique_ptr<fixtures::LoadedCard> worn = fixtures::LoadCardImage(card_);
        const std::optional<int> failedReads = failing ? std::optional(failing->FailedReads()) : std::nullopt;
        failing.reset();
        for (const auto& [sector, bytes] : kept) {
            fixtures::WriteImageSector(card_, sector, bytes);
        }
        EXPECT_EQ(worn->result, 1);
        EXPECT_EQ(ShownOf(worn->content->GetNormalList()), normal);
        EXPECT_EQ(ShownOf(worn->content->GetEventList()), events);
        const std::string message = worn->content->DescribeFailedLoadReads().ToUtf8();
        if (failedReads) {
            EXPECT_GT(*failedReads, 0) << "the reads never reached the sectors";
            EXPECT_EQ(message.rfind("入出力エラーが発生しました。\n", 0), 0u) << message;
            EXPECT_EQ(message.find("1970"), std::string::npos) << message;
            for (const std::string& name : c.named) {
                EXPECT_NE((message + "\n").find(name + "\n"), std::string::npos) << name << " in " << message;
                EXPECT_EQ(message.find(name), message.rfind(name)) << name << " is named once: " << message;
            }
        } else {
            EXPECT_EQ(message, "") << "every read of the zeroed card succeeds";
        }
    }
}

// The recordings a load's message names as not read whole, in its order.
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

// A stretch the drive cannot read at the start of a ring of the VT-59, VT-26 and WLM-34 samples
// (the ring's oldest recording's start header and first frames): the scan passes it as any other,
// in failed reads by the doublings of its length, and goes on after it. Every recording is listed
// as the intact card lists it, the damaged one under its own time and named in the open's message,
// and nothing says that a recording may be missing. The WLM-34 writes its start header twice: with
// only the first unreadable, the copy after it begins the ring's first recording as well.
TEST(WornRingStart, BadSectorsAtARingsStartHideNothingElse) {
    const fixtures::ScopedTimeZone zone("Asia/Tokyo");
    // The whole open: 4 to 8 failed reads for one or two sectors, 31 for 64.
    constexpr int kFewFailedReads = 40;
    const char* const othersMayMiss = "このほかにも読み込めなかった部分があり";
    struct Sample {
        const char* what;
        const char* image;
    };
    const Sample samples[] = {{"VT-59", fixtures::SampleCard::kRawImage},
                              {"VT-26", fixtures::SampleCard::kVt26Image},
                              {"WLM-34", fixtures::SampleCard::kWlmImage}};
    for (const Sample& sample : samples) {
        const std::string path = fixtures::SampleCardFolder() + "/" + sample.image;
        const std::unique_ptr<fixtures::LoadedCard> intact = fixtures::LoadCardImage(path);
        ASSERT_EQ(intact->result, 1) << sample.what;
        const CRawCardData& content = *intact->content;
        const std::vector<Shown> normal = ShownOf(content.GetNormalList());
        const std::vector<Shown> events = ShownOf(content.GetEventList());
        ASSERT_GE(normal.size(), 2u) << sample.what;
        ASSERT_GE(events.size(), 2u) << sample.what;
        struct Ring {
            const char* kind;
            std::uint32_t first;
            const CUnitArray<CQLRecList>* list;
        };
        const Ring rings[] = {{"常時録画 ", content.GetPrimaryBlock().GetValue(FormatField::normalAreaStart),
                               &content.GetNormalList()},
                              {"イベント記録 ",
                               content.GetPrimaryBlock().GetValue(FormatField::eventAreaStart),
                               &content.GetEventList()}};
        for (const Ring& ring : rings) {
            // The recording the damage takes the start of: the one whose first area begins the ring.
            const CQLRecList* damaged = nullptr;
            for (const CQLRecList& entry : *ring.list) {
                if (entry.GetAreas()[0].GetFirstSector() == ring.first) {
                    damaged = &entry;
                }
            }
            ASSERT_NE(damaged, nullptr) << sample.what << ": no recording begins the ring";
            const std::string named =
                ring.kind + damaged->GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
            for (const std::uint32_t dead : {1u, 2u, 4u, 8u, 16u, 64u}) {
                SCOPED_TRACE(std::string(sample.what) + ", " + ring.kind + std::to_string(dead) +
                             " sectors at the ring's start");
                std::optional<fixtures::FailingSectors> failing(std::in_place, path, ring.first,
                                                                ring.first + dead - 1, EIO);
                const std::unique_ptr<fixtures::LoadedCard> worn = fixtures::LoadCardImage(path);
                const int failedReads = failing->FailedReads();
                failing.reset();
                EXPECT_EQ(worn->result, 1);
                EXPECT_GT(failedReads, 0) << "the reads never reached the sectors";
                EXPECT_LE(failedReads, kFewFailedReads);
                EXPECT_EQ(worn->content->GetUnreadableAreas(), 0);
                EXPECT_EQ(ShownOf(worn->content->GetNormalList()), normal);
                EXPECT_EQ(ShownOf(worn->content->GetEventList()), events);
                const std::string message = worn->content->DescribeFailedLoadReads().ToUtf8();
                EXPECT_EQ(NamedIn(message), std::vector<std::string>{named}) << message;
                EXPECT_EQ(message.find(othersMayMiss), std::string::npos) << message;
                EXPECT_FALSE(worn->content->UnreadMayHideRecordings());
            }
        }
    }
}

// A stretch the drive cannot read at the end of a ring's newest recording (its last frames and end
// headers): the search for the ring's last frame comes back to it window after window, and each
// must not fail on its sectors again. The open costs the doublings of the stretch's length a scan
// that meets it; the recordings before it are listed as the intact card lists them, and the newest
// under its own time, named as one the open could not read whole.
TEST(WornRingEnd, DamageInTheNewestRecordingIsReadOnce) {
    const fixtures::ScopedTimeZone zone("Asia/Tokyo");
    constexpr int kFewFailedReads = 120;
    struct Sample {
        const char* what;
        const char* image;
    };
    const Sample samples[] = {{"VT-26", fixtures::SampleCard::kVt26Image},
                              {"VT-59", fixtures::SampleCard::kRawImage}};
    for (const Sample& sample : samples) {
        const std::string path = fixtures::SampleCardFolder() + "/" + sample.image;
        const std::unique_ptr<fixtures::LoadedCard> intact = fixtures::LoadCardImage(path);
        ASSERT_EQ(intact->result, 1) << sample.what;
        const CUnitArray<CQLRecList>& list = intact->content->GetNormalList();
        ASSERT_GE(list.GetSize(), 2) << sample.what;
        const std::vector<Shown> normal = ShownOf(list);
        const std::vector<Shown> events = ShownOf(intact->content->GetEventList());
        const CQLRecList& newest = list[list.GetUpperBound()];
        const std::uint32_t last = newest.GetAreas()[newest.GetAreaCount() - 1].GetLastSector();
        for (const std::uint32_t dead : {64u, 512u}) {
            SCOPED_TRACE(std::string(sample.what) + ", the last " + std::to_string(dead) + " sectors");
            std::optional<fixtures::FailingSectors> failing(std::in_place, path, last - dead + 1, last, EIO);
            const std::unique_ptr<fixtures::LoadedCard> worn = fixtures::LoadCardImage(path);
            const int failedReads = failing->FailedReads();
            failing.reset();
            EXPECT_EQ(worn->result, 1);
            EXPECT_GT(failedReads, 0) << "the reads never reached the sectors";
            EXPECT_LE(failedReads, kFewFailedReads);
            const std::vector<Shown> listed = ShownOf(worn->content->GetNormalList());
            ASSERT_EQ(listed.size(), normal.size());
            EXPECT_EQ(std::vector<Shown>(listed.begin(), listed.end() - 1),
                      std::vector<Shown>(normal.begin(), normal.end() - 1));
            EXPECT_EQ(listed.back().start, normal.back().start);
            EXPECT_EQ(ShownOf(worn->content->GetEventList()), events);
            const std::string message = worn->content->DescribeFailedLoadReads().ToUtf8();
            EXPECT_EQ(NamedIn(message),
                      std::vector<std::string>{"常時録画 " +
                                               newest.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8()})
                << message;
        }
    }
}

// A stretch the drive cannot read from before the open inside a continuous recording of the VT-59,
// VT-26 and WLM-34 samples: in its middle, at its start (its start header included), at its end
// (its end header included), or over the end of one recording and the start of the next. Whichever
// scan of the open met the stretch first (the ring scans or the list passes), the open's message
// names every recording the stretch touched, in the list's order, and no other; and says that a
// recording may be missing only where no listed recording holds what failed.
TEST(WornRecordingNamed, TheOpenNamesEveryRecordingTheDamageTouched) {
    const fixtures::ScopedTimeZone zone("Asia/Tokyo");
    constexpr int kFewFailedReads = 300;
    struct Sample {
        const char* what;
        const char* image;
    };
    const Sample samples[] = {{"VT-59", fixtures::SampleCard::kRawImage},
                              {"VT-26", fixtures::SampleCard::kVt26Image},
                              {"WLM-34", fixtures::SampleCard::kWlmImage}};
    const auto firstOf = [](const CQLRecList& r) { return r.GetAreas()[0].GetFirstSector(); };
    const auto lastOf = [](const CQLRecList& r) {
        return r.GetAreas()[r.GetAreaCount() - 1].GetLastSector();
    };
    for (const Sample& sample : samples) {
        const std::string path = fixtures::SampleCardFolder() + "/" + sample.image;
        const std::unique_ptr<fixtures::LoadedCard> intact = fixtures::LoadCardImage(path);
        ASSERT_EQ(intact->result, 1) << sample.what;
        const CUnitArray<CQLRecList>& list = intact->content->GetNormalList();
        ASSERT_GE(list.GetSize(), 2) << sample.what;
        // A recording with one before it where there is one, and the one after it.
        const int k = list.GetSize() >= 3 ? 1 : 0;
        const CQLRecList& damaged = list[k];
        const CQLRecList& next = list[k + 1];
        const std::uint32_t first = firstOf(damaged);
        const std::uint32_t last = lastOf(damaged);
        const std::uint32_t length = last - first + 1;
        ASSERT_LT(last, firstOf(next)) << sample.what;
        const std::uint32_t nextLength = lastOf(next) - firstOf(next) + 1;
        const auto named = [](const CQLRecList& r) {
            return "\n常時録画 " + r.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
        };
        struct Case {
            const char* what;
            std::uint32_t first;
            std::uint32_t last;
            std::vector<const CQLRecList*> damaged;
        };
        // The newest recording, which the search for the ring's end walks before the list passes.
        const CQLRecList& newest = list[list.GetUpperBound()];
        const std::uint32_t newestLength = lastOf(newest) - firstOf(newest) + 1;
        const Case cases[] = {
            {"the newest one's middle",
             firstOf(newest) + newestLength / 4,
             firstOf(newest) + newestLength * 3 / 4,
             {&newest}},
            {"the newest one's middle, from a quarter to its end",
             firstOf(newest) + newestLength / 4,
             lastOf(newest),
             {&newest}},
            {"the newest one's start, header included",
             firstOf(newest),
             firstOf(newest) + newestLength / 4,
             {&newest}},
            {"its start, header included", first, first + length / 4, {&damaged}},
            {"its end, header included", last - length / 4, last, {&damaged}},
            {"its end and the next one's start",
             last - length / 8,
             firstOf(next) + nextLength / 8,
             {&damaged, &next}},
        };
        const std::vector<Shown> normal = ShownOf(list);
        const std::vector<Shown> events = ShownOf(intact->content->GetEventList());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(sample.what) + ", " + c.what + " of " + named(*c.damaged[0]) +
                         ": sectors " + std::to_string(c.first) + "-" + std::to_string(c.last));
            std::optional<fixtures::FailingSectors> failing(std::in_place, path, c.first, c.last, EIO);
            const std::unique_ptr<fixtures::LoadedCard> worn = fixtures::LoadCardImage(path);
            const int failedReads = failing->FailedReads();
            failing.reset();
            EXPECT_EQ(worn->result, 1);
            EXPECT_GT(failedReads, 0) << "the reads never reached the sectors";
            EXPECT_LE(failedReads, kFewFailedReads);
            // Every recording the damage did not touch is listed as on the intact card.
            const std::vector<Shown> listed = ShownOf(worn->content->GetNormalList());
            for (int i = 0; i < list.GetSize(); ++i) {
                if (std::find(c.damaged.begin(), c.damaged.end(), &list[i]) == c.damaged.end()) {
                    EXPECT_NE(std::find(listed.begin(), listed.end(), normal[static_cast<std::size_t>(i)]),
                              listed.end())
                        << normal[static_cast<std::size_t>(i)];
                }
            }
            EXPECT_EQ(ShownOf(worn->content->GetEventList()), events);
            std::string expected =
                "入出力エラーが発生しました。\n次の記録には読み込めなかった部分があります。";
            for (const CQLRecList* recording : c.damaged) {
                expected += named(*recording);
            }
            EXPECT_EQ(worn->content->DescribeFailedLoadReads().ToUtf8(), expected);
        }
    }
}

// The first 1,024 sectors of a continuous recording of the VT-59 and WLM-34 samples unreadable from
// before the open (its start header and first frames): the list begins it at the first frame the
// card gives, counts the frames from there to its end, as many as the card holds (no frame number
// with no frame behind it), and keeps the cameras of the intact recording, so that a two-camera
// recording is shown in the two-camera layout.
TEST(WornRecordingStart, ARecordingWhoseStartIsLostCountsTheFramesTheCardGives) {
    const fixtures::ScopedTimeZone zone("Asia/Tokyo");
    constexpr std::uint32_t kLostSectors = 1024;
    constexpr int kFewFailedReads = 300;
    for (const char* image : {fixtures::SampleCard::kRawImage, fixtures::SampleCard::kWlmImage}) {
        SCOPED_TRACE(image);
        const std::string path = fixtures::SampleCardFolder() + "/" + image;
        const std::unique_ptr<fixtures::LoadedCard> intact = fixtures::LoadCardImage(path);
        ASSERT_EQ(intact->result, 1);
        ASSERT_GE(intact->content->GetNormalList().GetSize(), 2);
        const CQLRecList& whole = intact->content->GetNormalList()[1];
        const std::uint32_t first = whole.GetAreas()[0].GetFirstSector();
        std::optional<fixtures::FailingSectors> failing(std::in_place, path, first, first + kLostSectors - 1,
                                                        EIO);
        const std::unique_ptr<fixtures::LoadedCard> worn = fixtures::LoadCardImage(path);
        const int failedReads = failing->FailedReads();
        failing.reset();
        EXPECT_EQ(worn->result, 1);
        EXPECT_GT(failedReads, 0);
        EXPECT_LE(failedReads, kFewFailedReads);
        ASSERT_EQ(worn->content->GetNormalList().GetSize(), intact->content->GetNormalList().GetSize());
        const CQLRecList& listed = worn->content->GetNormalList()[1];
        const DWORD lost = listed.GetAreas()[0].GetFirstFrameId() - whole.GetAreas()[0].GetFirstFrameId();
        EXPECT_GT(lost, 0u) << "the list begins the recording at the first frame the card gives";
        EXPECT_LT(lost, static_cast<DWORD>(whole.GetFrameTotal()));
        EXPECT_EQ(listed.GetFrameTotal(), whole.GetFrameTotal() - static_cast<std::int32_t>(lost));
        EXPECT_EQ(listed.GetAreaMix(), whole.GetAreaMix());
    }
}

// The first sector of the last frame of a recording on the card at path.
std::uint32_t LastFrameHead(const std::string& path, const CQLRecList& recording) {
    const CQLAreaDat& area = recording.GetAreas()[recording.GetAreaCount() - 1];
    const std::uint32_t tail = area.GetLastSector() - area.GetStartHeader().GetMargin() - 1;
    CSensorBlock block;
    block.Parse(fixtures::ReadImageSector(path, tail));
    return tail + 1 - block.GetBlockCount();
}

// A stretch the drive cannot read inside one recording, from its second sector on (up to all its
// frames), or a recording of which only the start header and the last frame read, or none of it:
// the open passes the stretch in reads by the doublings of its length, as the damaged-run reader
// does, rather than failing on each of its sectors (at the second or two a worn card's reader
// takes to fail a read, thousands are hours). Every recording the damage leaves a whole frame of
// is listed as the intact card lists it, under its own time (the one its area keeps where its
// first frame cannot be read, never that of a later frame), and the message names it so.
TEST_F(WornBeforeOpen, ADeadStretchCostsTheOpenAFewFailedReads) {
    // A few dozen failed reads a scan: a stretch of thousands of sectors costs the doublings of
    // its length in each scan that meets it, never a failed read a sector.
    constexpr int kFewFailedReads = 200;
    const CRawCardData& intact = *intact_->content;
    const CQLRecList* at0100 = RecordingAt(intact.GetNormalList(), "09:01:00");
    const CQLRecList* at0030 = RecordingAt(intact.GetNormalList(), "09:00:30");
    ASSERT_NE(at0100, nullptr);
    ASSERT_NE(at0030, nullptr);
    const auto firstOf = [](const CQLRecList& r) { return r.GetAreas()[0].GetFirstSector(); };
    const auto lastOf = [](const CQLRecList& r) {
        return r.GetAreas()[r.GetAreaCount() - 1].GetLastSector();
    };
    struct Case {
        std::string what;
        std::uint32_t first;
        std::uint32_t last;
        const CQLRecList* damaged;
        bool listed; // a whole frame of the damaged recording reads
    };
    std::vector<Case> cases;
    for (const std::uint32_t dead : {64u, 1024u, 4096u}) {
        cases.push_back({std::to_string(dead) + " sectors of the 09:01:00 recording", firstOf(*at0100) + 1,
                         firstOf(*at0100) + dead, at0100, true});
    }
    // All but its end-header and the last frame's tail sectors.
    cases.push_back({"4,823 sectors of the 09:01:00 recording", firstOf(*at0100) + 1, firstOf(*at0100) + 4823,
                     at0100, false});
    ASSERT_LT(firstOf(*at0100) + 4823, lastOf(*at0100));
    cases.push_back({"the 09:00:30 recording but its start header and last frame", firstOf(*at0030) + 1,
                     LastFrameHead(card_, *at0030) - 1, at0030, true});
    cases.push_back({"the whole 09:00:30 recording", firstOf(*at0030), lastOf(*at0030), at0030, false});
    cases.push_back({"the whole 09:01:00 recording", firstOf(*at0100), lastOf(*at0100), at0100, false});

    const std::vector<Shown> normal = ShownOf(intact.GetNormalList());
    const std::vector<Shown> events = ShownOf(intact.GetEventList());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<fixtures::FailingSectors> failing(std::in_place, card_, c.first, c.last, EIO);
        const std::unique_ptr<fixtures::LoadedCard> worn = fixtures::LoadCardImage(card_);
        const int failedReads = failing->FailedReads();
        failing.reset();
        EXPECT_EQ(worn->result, 1);
        EXPECT_GT(failedReads, 0) << "the reads never reached the sectors";
        EXPECT_LE(failedReads, kFewFailedReads);

        std::vector<Shown> expected;
        for (int i = 0; i < intact.GetNormalList().GetSize(); ++i) {
            if (c.listed || &intact.GetNormalList()[i] != c.damaged) {
                expected.push_back(normal[static_cast<std::size_t>(i)]);
            }
        }
        EXPECT_EQ(ShownOf(worn->content->GetNormalList()), expected);
        EXPECT_EQ(ShownOf(worn->content->GetEventList()), events);

        const std::string message = worn->content->DescribeFailedLoadReads().ToUtf8();
        EXPECT_EQ(message.rfind("入出力エラーが発生しました。\n", 0), 0u) << message;
        EXPECT_EQ(message.find("1970"), std::string::npos) << message;
        const std::string damagedName =
            "常時録画 " + c.damaged->GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
        if (c.listed) {
            EXPECT_EQ(NamedIn(message), std::vector<std::string>{damagedName}) << message;
        } else {
            // What the damage took is in no list: no intact recording is named in its place, and
            // the message says that a recording may be missing.
            for (const std::string& name : NamedIn(message)) {
                EXPECT_EQ(name, damagedName) << message;
            }
            EXPECT_NE(message.find(
                          "\nこのほかにも読み込めなかった部分があり、一覧に表示されていない記録があるかもしれ"
                          "ません。"),
                      std::string::npos)
                << message;
        }
    }
}

// The card fails from two thirds into its first recording on, before it is opened: the recording is
// listed as far as it reads, and the message names it as one the open could not read whole rather
// than leaving it to play to its early end with no word.
TEST_F(WornBeforeOpen, ARecordingTheDamageCutsShortIsNamed) {
    const CQLRecList& first = intact_->content->GetNormalList()[0];
    const std::uint32_t from =
        first.GetAreas()[0].GetFirstSector() +
        (first.GetAreas()[first.GetAreaCount() - 1].GetLastSector() - first.GetAreas()[0].GetFirstSector()) *
            2 / 3;
    const auto end = static_cast<std::uint32_t>(fs::file_size(card_) / 512 - 1);
    std::optional<fixtures::FailingSectors> failing(std::in_place, card_, from, end, EIO);
    const std::unique_ptr<fixtures::LoadedCard> worn = fixtures::LoadCardImage(card_);
    failing.reset();
    EXPECT_EQ(worn->result, 1);
    const CUnitArray<CQLRecList>& listed = worn->content->GetNormalList();
    ASSERT_EQ(listed.GetSize(), 1);
    EXPECT_EQ(ShownOf(listed)[0].start, ShownOf(intact_->content->GetNormalList())[0].start);
    EXPECT_LT(listed[0].GetFrameTotal(), first.GetFrameTotal());
    EXPECT_GT(listed[0].GetFrameTotal(), first.GetFrameTotal() / 2);
    const std::string message = worn->content->DescribeFailedLoadReads().ToUtf8();
    EXPECT_EQ(
        NamedIn(message),
        std::vector<std::string>{"常時録画 " + first.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8()})
        << message;
}

// The last frame of an event written only in part when the power went: its tail block unwritten
// (zero) or unreadable, the area's end header intact. The event is listed with the trigger of the
// intact card, the newest event of its ring too, whose region ends at its last whole frame.
TEST_F(WornBeforeOpen, AnEventWhoseLastFrameIsTornKeepsItsTrigger) {
    const CUnitArray<CQLRecList>& intact = intact_->content->GetEventList();
    const auto kinds = [](const CUnitArray<CQLRecList>& list) {
        std::vector<std::pair<std::string, DWORD>> out;
        for (const CQLRecList& entry : list) {
            out.emplace_back(entry.GetLabel().ToUtf8(), entry.GetEventFlags());
        }
        return out;
    };
    const auto before = kinds(intact);
    ASSERT_EQ(before[0].first, "急ブレーキ");
    ASSERT_EQ(before[1].first, "衝撃");
    for (int event = 0; event < intact.GetSize(); ++event) {
        for (const bool zeroed : {true, false}) {
            SCOPED_TRACE("event " + std::to_string(event) +
                         (zeroed ? ", tail unwritten" : ", tail unreadable"));
            const CQLAreaDat& area = intact[event].GetAreas()[intact[event].GetAreaCount() - 1];
            // The last frame's tail lies just before the end-header group.
            const std::uint32_t tail = area.GetLastSector() - area.GetStartHeader().GetMargin() - 1;
            const fixtures::Bytes kept = fixtures::ReadImageSector(card_, tail);
            std::optional<fixtures::FailingSectors> failing;
            if (zeroed) {
                fixtures::WriteImageSector(card_, tail, fixtures::MakeBytes(512));
            } else {
                failing.emplace(card_, tail, tail, EIO);
            }
            const std::unique_ptr<fixtures::LoadedCard> torn = fixtures::LoadCardImage(card_);
            failing.reset();
            fixtures::WriteImageSector(card_, tail, kept);
            EXPECT_EQ(torn->result, 1);
            EXPECT_EQ(kinds(torn->content->GetEventList()), before);
            EXPECT_EQ(ShownOf(torn->content->GetEventList()).size(), ShownOf(intact).size());
        }
    }
}

} // namespace worn_before_open_test

namespace worn_before_open_test {

// The log of the VT-59 and the WLM-34 samples with its first or last sectors unreadable before the
// card is opened: the log is listed from the records that can be read, the load names it by the
// time the list shows, says nothing may be missing besides, and passes the dead stretch in a
// bounded number of failed reads.
TEST(WornLogArea, ALogWhoseFirstOrLastSectorsCannotBeReadIsListedWithWhatCanBeReadAndNamed) {
    const struct {
        const char* image;
        bool head; // the log's first sectors, else its last
        std::uint32_t sectors;
    } cases[] = {
        {fixtures::SampleCard::kFullSizeImage, true, 8}, {fixtures::SampleCard::kFullSizeImage, false, 8},
        {fixtures::SampleCard::kWlmImage, true, 8},      {fixtures::SampleCard::kWlmImage, false, 15},
        {fixtures::SampleCard::kWlmImage, true, 48},
    };
    // Failed reads the open of a card with such a stretch may cost: the log ring's scan and the
    // log walk each pass it by the doublings of its length.
    constexpr int kMostFailedReads = 150;
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image) + (c.head ? ": the first " : ": the last ") +
                     std::to_string(c.sectors) + " sectors of the log");
        const std::string path = fixtures::SampleCardFolder() + "/" + c.image;
        const std::unique_ptr<fixtures::LoadedCard> intact = fixtures::LoadCardImage(path);
        ASSERT_EQ(intact->result, 1);
        ASSERT_EQ(intact->content->GetLogList().GetSize(), 1);
        const CQLLogList& whole = intact->content->GetLogList()[0];
        const auto first = static_cast<std::uint32_t>(whole.GetFirstRecordCheckValue());
        const auto last = static_cast<std::uint32_t>(whole.GetEndIndex());
        ASSERT_GT(last - first, 2 * c.sectors);
        const std::uint32_t from = c.head ? first : last + 1 - c.sectors;
        const std::uint32_t to = c.head ? first + c.sectors - 1 : last;

        std::optional<fixtures::FailingSectors> failing(std::in_place, path, from, to, EIO);
        const std::unique_ptr<fixtures::LoadedCard> worn = fixtures::LoadCardImage(path);
        const int failedReads = failing->FailedReads();
        failing.reset();
        EXPECT_EQ(worn->result, 1);
        EXPECT_GT(failedReads, 0) << "the reads never reached the stretch";
        EXPECT_LE(failedReads, kMostFailedReads);
        EXPECT_EQ(ShownOf(worn->content->GetNormalList()), ShownOf(intact->content->GetNormalList()));
        ASSERT_EQ(worn->content->GetLogList().GetSize(), 1) << "the log is listed";
        const CQLLogList& log = worn->content->GetLogList()[0];
        // The records read are the intact log's, up to the stretch or from right after it.
        if (c.head) {
            EXPECT_EQ(static_cast<std::uint32_t>(log.GetFirstRecordCheckValue()), to + 1);
            EXPECT_EQ(static_cast<std::uint32_t>(log.GetEndIndex()), last);
            EXPECT_GT(log.GetStartRecord().GetSampleCounter(), whole.GetStartRecord().GetSampleCounter());
            EXPECT_EQ(log.GetEndRecord().GetSampleCounter(), whole.GetEndRecord().GetSampleCounter());
            EXPECT_GT(log.GetStartTime(), whole.GetStartTime());
        } else {
            EXPECT_EQ(static_cast<std::uint32_t>(log.GetFirstRecordCheckValue()), first);
            EXPECT_EQ(static_cast<std::uint32_t>(log.GetEndIndex()), from - 1);
            EXPECT_EQ(log.GetStartRecord().GetSampleCounter(), whole.GetStartRecord().GetSampleCounter());
            EXPECT_LT(log.GetEndRecord().GetSampleCounter(), whole.GetEndRecord().GetSampleCounter());
            EXPECT_EQ(log.GetStartTime(), whole.GetStartTime());
        }
        EXPECT_LT(log.GetDuration(), whole.GetDuration());
        EXPECT_GT(log.GetDuration(), whole.GetDuration() / 2);

        const std::string message = worn->content->DescribeFailedLoadReads().ToUtf8();
        EXPECT_EQ(message,
                  "入出力エラーが発生しました。\n次の記録には読み込めなかった部分があります。\n履歴記録 " +
                      log.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8());
    }
}

} // namespace worn_before_open_test
