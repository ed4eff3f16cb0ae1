// The MC dialog's recording controls kept consistent: which event-time list the recording
// settings call for and how the chosen item carries over when the list changes, values that wait
// while their control shows "---", the rule of two 1080P cameras at 30 frames a second, and the
// fourth generation's sub-camera rates that divide the main camera's.
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/mc_card.h"
// The window layer after the fixtures.
#include "settings/families/mc_event_times.h"

#include <functional>
#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace mc_interplay_tests {

namespace {

using namespace mc_test;
using D = CQLMCCfgDLG;
using F = CFamilyCfgFrame;

class McInterplay : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// The list kind of the method, the main camera's resolution and rate, and the sub camera.
TEST_F(McInterplay, TheSettingsCallForAnEventListKind) {
    struct KindCase {
        int method;
        int resolution;
        int rate;
        bool sub;
        int kind;
    };
    const KindCase cases[] = {
        {1, 2, 0, true, 1}, {1, 3, 0, true, 2},  {1, 2, 1, true, 5},  {1, 1, 0, true, 5},
        {2, 1, 0, true, 4}, {2, 2, 0, true, 4},  {2, 3, 0, true, 4},  {2, 2, 1, true, 3},
        {2, 3, 1, true, 3}, {2, 3, 2, true, 3},  {2, 2, 2, true, 5},  {2, 0, 0, true, 5},
        {2, 1, 1, true, 5}, {2, 3, 0, false, 5}, {1, 3, 0, false, 5}, {0, 3, 0, true, 5},
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(mc_event_time::KindFor(c.method, c.resolution, c.rate, c.sub), c.kind)
            << c.method << " " << c.resolution << " " << c.rate << " " << c.sub;
    }
}

// Every item of every kind's list, carried into every other kind.
TEST_F(McInterplay, EventTimesCarryOverBetweenEveryPairOfKinds) {
    struct CarryCase {
        int from;
        int to;
        std::vector<int> indices; // the new index of each item of the old list
    };
    const CarryCase cases[] = {
        {1, 2, {0, 1, 1, 2, 3, 4, 5, 6, 6, 7, 8, 8}},
        {1, 3, {0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 9}},
        {1, 4, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1}},
        {1, 5, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13}},
        {2, 1, {0, 1, 3, 4, 5, 6, 8, 9, 10}},
        {2, 3, {0, 1, 2, 3, 4, 5, 7, 8, 9}},
        {2, 4, {0, 0, 0, 0, 1, 1, 1, 1, 1}},
        {2, 5, {0, 1, 3, 4, 6, 7, 9, 10, 12}},
        {3, 1, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10}},
        {3, 2, {0, 1, 2, 3, 4, 5, 5, 6, 7, 8}},
        {3, 4, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {3, 5, {0, 1, 3, 4, 6, 7, 8, 9, 10, 12}},
        {4, 1, {0, 5}},
        {4, 2, {0, 4}},
        {4, 3, {0, 4}},
        {4, 5, {0, 6}},
        {5, 1, {0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 9, 10, 11, 11}},
        {5, 2, {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 8, 8, 8, 8}},
        {5, 3, {0, 1, 1, 2, 3, 3, 4, 5, 6, 7, 8, 8, 9, 9, 9}},
        {5, 4, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const CarryCase& c : cases) {
        ASSERT_EQ(mc_event_time::ItemsOfKind(c.from).size(), c.indices.size()) << c.from;
        for (std::size_t i = 0; i < c.indices.size(); ++i) {
            EXPECT_EQ(mc_event_time::CarryOver(c.from, c.to, static_cast<int>(i)), c.indices[i])
                << c.from << " -> " << c.to << " item " << i;
        }
        // No list built before: the index stays.
        EXPECT_EQ(mc_event_time::CarryOver(0, c.to, 1), 1);
    }
}

// The carry-over as the user meets it: the event time follows the list the handlers build.
TEST_F(McInterplay, TheHandlersCarryTheEventTimeOver) {
    struct HandlerCase {
        const char* name;
        std::function<void(McBlock&)> poke;
        std::function<void(D&)> edit;
        std::string shown;
        std::size_t items;
    };
    auto subOn = [](McBlock& b) {
        b.subCamera = 0;
        b.subSize = 4;
    };
    const HandlerCase cases[] = {
        {"40,10 of the full list into kind 1",
         [&](McBlock& b) {
             subOn(b);
             b.kinds = 2;
             b.size = 9;
             b.rate = 15;
             b.subRate = 15;
             b.before = 40;
             b.after = 10;
         },
         [](D& d) { Pick(d, D::kIdcMainFrameRate, 0, &D::OnCbnSelchangeMainFrameRate); }, "25,25 [50秒]", 12},
        {"40,10 of the full list into kind 2",
         [&](McBlock& b) {
             subOn(b);
             b.kinds = 2;
             b.size = 10;
             b.rate = 15;
             b.subRate = 15;
             b.before = 40;
             b.after = 10;
         },
         [](D& d) { Pick(d, D::kIdcMainFrameRate, 0, &D::OnCbnSelchangeMainFrameRate); }, "30,30 [60秒]", 9},
        {"the sub camera off gives the full list",
         [&](McBlock& b) {
             subOn(b);
             b.size = 9;
             b.before = 20;
             b.after = 20;
         },
         [](D& d) { Pick(d, D::kIdcSubCamera, 1, &D::OnCbnSelchangeSubCamera); }, "20,20 [40秒]", 15},
        {"1440x1080 to 720P keeps kind 4's item",
         [&](McBlock& b) {
             subOn(b);
             b.size = 9;
             b.before = 20;
             b.after = 20;
         },
         [](D& d) { Pick(d, D::kIdcMainResolution, 1, &D::OnCbnSelchangeMainResolution); }, "20,20 [40秒]",
         2},
        {"event recording from both: kind 4 to kind 1",
         [&](McBlock& b) {
             subOn(b);
             b.size = 9;
             b.before = 20;
             b.after = 20;
         },
         [](D& d) { Pick(d, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecMode); }, "20,20 [40秒]", 12},
    };
    for (const HandlerCase& c : cases) {
        SCOPED_TRACE(c.name);
        McBlock block;
        block.model = 28;
        c.poke(block);
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        c.edit(dlg);
        EXPECT_EQ(Shown(dlg, D::kIdcEventRecTime), c.shown);
        EXPECT_EQ(Items(dlg, D::kIdcEventRecTime).size(), c.items);
    }
}

// Values wait while their control shows "---" and come back with it.
TEST_F(McInterplay, WaitingValuesComeBack) {
    // Continuous recording and back: the event time and the event overwrite return.
    {
        McBlock block;
        block.model = 28;
        block.before = 25;
        block.after = 15;
        block.overwrite[1] = 1;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcRecMode, 0, &D::OnCbnSelchangeRecMode);
        EXPECT_EQ(Items(dlg, D::kIdcEventRecTime), std::vector<std::string>{"---"});
        EXPECT_FALSE(dlg.Panel().IsEnabled(D::kIdcEventRecTime));
        EXPECT_EQ(Shown(dlg, D::kIdcOverwriteEvent), "---");
        EXPECT_FALSE(dlg.Panel().IsShown(D::kIdcMainEventFrames));
        Pick(dlg, D::kIdcRecMode, 2, &D::OnCbnSelchangeRecMode);
        EXPECT_EQ(Shown(dlg, D::kIdcEventRecTime), "25,15 [40秒]");
        EXPECT_EQ(Shown(dlg, D::kIdcOverwriteEvent), "OFF");
        EXPECT_TRUE(dlg.Panel().IsShown(D::kIdcMainEventFrames));
    }
    // Event recording at a minute's rate shows one a second; back to both, the minute returns.
    {
        McBlock block;
        block.model = 28;
        block.rateUnit = 2;
        block.rate = 1;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecMode);
        EXPECT_EQ(Shown(dlg, D::kIdcMainFrameRate), "1コマ/秒");
        EXPECT_EQ(Items(dlg, D::kIdcMainFrameRate).size(), 5u);
        EXPECT_EQ(Shown(dlg, D::kIdcOverwriteNormal), "---");
        Pick(dlg, D::kIdcRecMode, 2, &D::OnCbnSelchangeRecMode);
        EXPECT_EQ(Shown(dlg, D::kIdcMainFrameRate), "1コマ/分");
        EXPECT_EQ(Shown(dlg, D::kIdcOverwriteNormal), "ON");
    }
    // A minute's rate has no parking recording; back at a second's rate, the choice returns.
    {
        McBlock block;
        block.model = 29;
        block.parking = 0;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcMainFrameRate, 6, &D::OnCbnSelchangeMainFrameRate);
        EXPECT_EQ(Shown(dlg, D::kIdcParkingRec), "---");
        Pick(dlg, D::kIdcMainFrameRate, 2, &D::OnCbnSelchangeMainFrameRate);
        EXPECT_EQ(Shown(dlg, D::kIdcParkingRec), "OFF");
        EXPECT_EQ(dlg.Panel().GetText(D::kIdcMainEventFrames).ToUtf8(), "10コマ/秒");
    }
    // The sub camera off and on: its resolution (held to the main camera's) and absolute rate
    // return.
    {
        McBlock block;
        block.model = 28;
        block.subCamera = 0;
        block.subSize = 9;
        block.rate = 15;
        block.subRate = 5;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        EXPECT_EQ(Shown(dlg, D::kIdcSubFrameRate), "5コマ/秒");
        Pick(dlg, D::kIdcSubCamera, 1, &D::OnCbnSelchangeSubCamera);
        EXPECT_EQ(Shown(dlg, D::kIdcSubResolution), "---");
        EXPECT_EQ(Shown(dlg, D::kIdcSubColorMode), "---");
        EXPECT_EQ(dlg.Panel().GetText(D::kIdcSubEventFrames).ToUtf8(), "---");
        Pick(dlg, D::kIdcMainFrameRate, 0, &D::OnCbnSelchangeMainFrameRate);
        Pick(dlg, D::kIdcSubCamera, 0, &D::OnCbnSelchangeSubCamera);
        EXPECT_EQ(Shown(dlg, D::kIdcSubResolution), "1440x1080");
        EXPECT_EQ(Shown(dlg, D::kIdcSubFrameRate), "5コマ/秒");
        Pick(dlg, D::kIdcSubCamera, 1, &D::OnCbnSelchangeSubCamera);
        Pick(dlg, D::kIdcMainResolution, 1, &D::OnCbnSelchangeMainResolution);
        Pick(dlg, D::kIdcSubCamera, 0, &D::OnCbnSelchangeSubCamera);
        EXPECT_EQ(Shown(dlg, D::kIdcSubResolution), "720P");
        EXPECT_EQ(Items(dlg, D::kIdcSubResolution).size(), 2u);
    }
    // WLM-31 without history and back: the history overwrite and rate return.
    {
        McBlock block;
        block.model = 31;
        block.overwrite[2] = 1;
        block.logRateCount = 1;
        block.logSectors = 604800;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        EXPECT_EQ(Shown(dlg, D::kIdcHistoryFrameRate), "2コマ/秒");
        Pick(dlg, D::kIdcHistoryRecTime, 3, &D::OnCbnSelchangeHistoryRecTime);
        EXPECT_EQ(Shown(dlg, D::kIdcOverwriteHistory), "---");
        EXPECT_EQ(Shown(dlg, D::kIdcHistoryFrameRate), "---");
        Pick(dlg, D::kIdcHistoryRecTime, 0, &D::OnCbnSelchangeHistoryRecTime);
        EXPECT_EQ(Shown(dlg, D::kIdcOverwriteHistory), "OFF");
        EXPECT_EQ(Shown(dlg, D::kIdcHistoryFrameRate), "2コマ/秒");
    }
    // Any edit puts the model list back to the model in effect.
    {
        McCard card(McBlock{});
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, F::kIdcModelList, 4);
        Pick(dlg, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecMode);
        EXPECT_EQ(Shown(dlg, F::kIdcModelList), "VT-59");
    }
}

// Two cameras at 1080P and 30 frames a second record no events besides: only two methods, and
// "常時＋イベント" becomes "常時録画"; another rate offers it again and keeps the method.
TEST_F(McInterplay, TwoCamerasAt1080POffersTwoMethods) {
    McBlock block;
    block.model = 28;
    block.subCamera = 0;
    block.subSize = 9;
    block.before = 20;
    block.after = 20;
    McCard card(block);
    D dlg;
    OpenOn(dlg, card);
    EXPECT_EQ(Items(dlg, D::kIdcRecMode).size(), 3u);
    Pick(dlg, D::kIdcSubResolution, 3, &D::OnCbnSelchangeSubResolution);
    EXPECT_EQ(Items(dlg, D::kIdcRecMode), (std::vector<std::string>{"常時録画", "イベント記録"}));
    EXPECT_EQ(Shown(dlg, D::kIdcRecMode), "常時録画");
    EXPECT_EQ(Shown(dlg, D::kIdcEventRecTime), "---");
    EXPECT_EQ(Shown(dlg, D::kIdcOverwriteEvent), "---");
    EXPECT_FALSE(dlg.Panel().IsShown(D::kIdcSubEventFrames));
    Pick(dlg, D::kIdcMainFrameRate, 1, &D::OnCbnSelchangeMainFrameRate);
    EXPECT_EQ(Items(dlg, D::kIdcRecMode).size(), 3u);
    EXPECT_EQ(Shown(dlg, D::kIdcRecMode), "常時録画");
    Pick(dlg, D::kIdcMainFrameRate, 0, &D::OnCbnSelchangeMainFrameRate);
    EXPECT_EQ(Items(dlg, D::kIdcRecMode).size(), 2u);
    Pick(dlg, D::kIdcSubResolution, 2, &D::OnCbnSelchangeSubResolution);
    EXPECT_EQ(Items(dlg, D::kIdcRecMode).size(), 3u);
}

// The fourth generation's sub camera runs at rates that divide the main camera's: the lists by
// main rate, and the sub rate a change of the main rate keeps.
TEST_F(McInterplay, FourthGenerationSubRatesDivideTheMainRate) {
    struct RateCase {
        const char* name;
        std::uint16_t mainRate;
        std::uint16_t subRate;
        int newMain; // index of the main rate chosen
        std::vector<std::string> subItems;
        std::string subShown;
        std::string subText;
    };
    const RateCase cases[] = {
        {"5 to 30",
         5,
         5,
         0,
         {"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時",
          "6コマ/時"},
         "5コマ/秒",
         "5コマ/秒"},
        {"5 to 15", 5, 5, 1, {"15コマ/秒", "5コマ/秒"}, "5コマ/秒", "5コマ/秒"},
        {"5 to 10",
         5,
         5,
         2,
         {"10コマ/秒", "5コマ/秒", "1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"},
         "5コマ/秒",
         "5コマ/秒"},
        {"5 to 1",
         5,
         5,
         4,
         {"1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"},
         "1コマ/秒",
         "1コマ/秒"},
        {"15 with 5 to 30", 15, 5, 0, {}, "5コマ/秒", "5コマ/秒"},
        {"15 with 15 to 30", 15, 15, 0, {}, "15コマ/秒", "15コマ/秒"},
        {"15 with 5 to 10", 15, 5, 2, {}, "5コマ/秒", "5コマ/秒"},
        {"15 with 15 to 10", 15, 15, 2, {}, "10コマ/秒", "10コマ/秒"},
        {"15 to 5", 15, 15, 3, {"5コマ/秒"}, "5コマ/秒", "5コマ/秒"},
        {"30 with 10 to 15", 30, 10, 1, {"15コマ/秒", "5コマ/秒"}, "5コマ/秒", "5コマ/秒"},
        {"30 with 15 to 15", 30, 15, 1, {}, "15コマ/秒", "15コマ/秒"},
        {"30 with 1 to 5", 30, 1, 3, {"5コマ/秒"}, "5コマ/秒", "5コマ/秒"},
        {"30 with 10 to 10", 30, 10, 2, {}, "10コマ/秒", "10コマ/秒"},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        McBlock block;
        block.model = 58;
        block.subCamera = 0;
        block.rate = c.mainRate;
        block.subRate = c.subRate;
        McCard card(block);
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcMainFrameRate, c.newMain, &D::OnCbnSelchangeMainFrameRate);
        if (!c.subItems.empty()) {
            EXPECT_EQ(Items(dlg, D::kIdcSubFrameRate), c.subItems);
        }
        EXPECT_EQ(Shown(dlg, D::kIdcSubFrameRate), c.subShown);
        EXPECT_EQ(dlg.Panel().GetText(D::kIdcSubEventFrames).ToUtf8(), c.subText);
    }
}

} // namespace

} // namespace mc_interplay_tests
