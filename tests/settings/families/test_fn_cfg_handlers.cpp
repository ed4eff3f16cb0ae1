// The FN family's settings dialog while the user edits: the frame-rate limits and the red items
// they set, the choices a control keeps while a dependency has emptied it and gives back, the
// transmission group following the communication unit, the sensitivity sliders, the check boxes
// that act at once, the factory settings and the model change.
#include "tests/settings/families/fn_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "platform/ui/slider_ctrl.h"
#include "settings/cfg_dialog_factory.h"
#include "views/clr_combo_box.h"

#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace fn_cfg_handlers_tests {

namespace {

using namespace fn_test;
using namespace settings_test;
using fixtures::Bytes;
using D = CQLFNCfgDLG;
using Items = std::vector<std::string>;

// GoogleTest constructs this fixture afresh before each test body, so the Qt application is in
// place by the time a test builds its dialog and controls.
class FNCfgHandlers : public ::testing::Test {
protected:
    FNCfgHandlers() { test_progress::EnsureQtApplication(); }
};

// Opens the dialog on a card of the settings, lets work act on it and cancels without asking.
void Work(const FNSettings& settings, const std::function<void(D&)>& work,
          const FNCard::Options& options = FNCard::Options{}) {
    // The dialog is declared last and so is destroyed first, while the card and the prompts it was
    // run with still exist. Work drops the dialog's result and the prompt texts, so a test that
    // has to check either sets up its own card, presenter and dialog.
    FNCard card(settings, options);
    AnsweringPresenter prompts({IDYES});
    D dlg;
    RunFN(dlg, card, [&] {
        work(dlg);
        // Work closes the dialog itself, so the callback must leave it open. Ending with IDCANCEL
        // here rather than clicking a button keeps the outcome apart from what the callback
        // changed.
        dlg.EndDialog(IDCANCEL);
    });
}

// The id must name a colour list: for a control of another class the cast gives null and the
// expectation reports the id.
CClrComboBox& Colour(D& dlg, int id) {
    auto* combo = dynamic_cast<CClrComboBox*>(dlg.GetDlgItem(id));
    EXPECT_NE(combo, nullptr) << id;
    return *combo;
}

// The items of a colour list that its rule marks red.
std::vector<int> RedItems(D& dlg, int id) {
    CClrComboBox& combo = Colour(dlg, id);
    std::vector<int> red;
    // The indexes are gathered in rising order. The comparison with an expected vector is
    // sensitive to order, so the expected lists have to be written in rising order too.
    for (int i = 0; i < combo.GetCount(); ++i) {
        if (combo.IsMarkedItem(i)) {
            red.push_back(i);
        }
    }
    return red;
}

// Plays a slider action as the dialog receives it: WM_HSCROLL with the code in the low word, the
// position in the high word and the slider's handle as the sender. The position counts for
// TB_THUMBPOSITION alone. For codes such as TB_TOP or TB_BOTTOM nothing is moved here, so a new
// position has to come from the handling of the message.
void Slide(D& dlg, int id, UINT code, int position = 0) {
    auto* slider = dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(id));
    // A real track bar has already moved when its parent hears of a thumb position, so the slider
    // is set before the message goes out. A handler that reads the control instead of the message
    // then sees the same value.
    if (code == TB_THUMBPOSITION) {
        slider->SetPos(position);
    }
    dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(code, position), static_cast<LPARAM>(slider->GetSafeHwnd()));
}

// Each case changes a fresh set of default settings, opens the dialog and compares the red items
// of one list. Nothing is chosen in the dialog, so the marks have to be right from loading the
// card alone.
TEST_F(FNCfgHandlers, LimitsMarkTheChoicesTheRecorderCannotTake) {
    struct Case {
        const char* what;
        std::function<void(FNSettings&)> set;
        int control;
        std::vector<int> red;
    };
    const Case cases[] = {
        // Telvo-1 sends continuous recordings of the main camera at VGA on the first route at
        // 5 frames a second at most.
        {"Telvo-1, first route, continuous with response, main camera, VGA",
         [](FNSettings& s) {
             // The rate list starts with 30, 15 and 10 frames a second as items 0, 1 and 2. With a
             // limit of 5 those three are red and the slower rates from item 3 on stay unmarked.
             s.unit = 3;
             s.route = 0;
             s.kind = 1;
             s.response = 0;
             s.method = 0;
             s.mainRes = 0;
             s.subOn = false;
         },
         D::kMainRate,
         {0, 1, 2}},
        {"no unit, event recording: nothing red",
         [](FNSettings& s) {
             // Both rates are item 2, 10 frames a second. The empty expectation is a real check: a
             // single marked item would make the vectors differ.
             s.method = 1;
             s.mainRate = 2;
             s.subRate = 2;
         },
         D::kMainRate,
         {}},
        {"event recording of a 1080P camera at 30 per second with the sub camera",
         [](FNSettings& s) {
             s.method = 1;
             s.mainRes = 3;
             s.mainRate = 0;
             s.subRate = 0;
         },
         D::kEventTime,
         {2, 5, 8, 11, 13, 14}},
        {"both ways with a 720P camera at 30 per second",
         [](FNSettings& s) {
             // Of items 0 to 14, 0 and 6 alone stay unmarked. The red items are thus no simple
             // cut-off after a certain position, and a change to the rule has to be checked item
             // by item.
             s.mainRate = 0;
             s.subRate = 0;
         },
         D::kEventTime,
         {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"the sub camera no faster than the main one at 10 per second",
         [](FNSettings& s) {
             // Main rate item 2 is 10 frames a second, so the sub camera's items 0 and 1 (30 and
             // 15) are faster and red. Item 2 itself stays unmarked: an equal rate is allowed.
             s.mainRate = 2;
             s.subRate = 2;
         },
         D::kSubRate,
         {0, 1}},
        {"at 15 per second the sub camera takes 15 or 5",
         [](FNSettings& s) { s.mainRate = 1; },
         D::kSubRate,
         {0, 2, 4, 5, 6, 7, 8}},
        {"a unit and continuous recording: no event kinds",
         [](FNSettings& s) {
             // The kind's number works as a set of bits: 1 stands for continuous and 2 for event,
             // so 3 is both. With continuous recording the red items are those that contain the 2:
             // 2, 3, 6 and 7.
             s.unit = 1;
             s.route = 1;
             s.kind = 1;
             s.method = 0;
         },
         D::kKind,
         {2, 3, 6, 7}},
        {"a unit and event recording: no continuous kinds",
         [](FNSettings& s) {
             // The mirror of the case before: with event recording the red items are those that
             // contain the 1, the odd numbers 1, 3, 5 and 7. Item 5, continuous with history, is
             // among them.
             s.unit = 1;
             s.route = 1;
             s.kind = 2;
             s.method = 1;
         },
         D::kKind,
         {1, 3, 5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNSettings settings;
        // The settings are built anew for each case, so a case states just what differs from the
        // defaults and nothing carries over from the case before.
        c.set(settings);
        Work(settings, [&](D& dlg) { EXPECT_EQ(RedItems(dlg, c.control), c.red); });
    }
}

// Starts with both cameras at 1080P and 15 frames a second, where recording both ways is still
// offered. Raising the main camera to 30 takes that method out of the list, and lowering it to 15
// again brings it back.
TEST_F(FNCfgHandlers, TwoFast1080PCamerasCannotRecordBothWays) {
    FNSettings s;
    s.mainRes = 3;
    s.subRes = 3;
    s.mainRate = 1;
    s.subRate = 1;
    s.eventTime = 6;
    Work(s, [](D& dlg) {
        EXPECT_EQ(Shown(dlg, D::kMethod), "常時＋イベント");
        Choose(dlg, D::kMainRate, 0);
        EXPECT_EQ(ItemsOf(dlg, D::kMethod), (Items{"常時録画", "イベント記録"}));
        // The chosen method has just left the list, so the choice falls to continuous recording.
        // That in turn leaves no event to time, which is why the event time is emptied and
        // disabled as well.
        EXPECT_EQ(Shown(dlg, D::kMethod), "常時録画");
        EXPECT_EQ(ItemsOf(dlg, D::kEventTime), Items{"---"});
        EXPECT_FALSE(Enabled(dlg, D::kEventTime));
        Choose(dlg, D::kMainRate, 1);
        // The method is offered again. The check covers the list alone and does not say which
        // method is then chosen.
        EXPECT_EQ(ItemsOf(dlg, D::kMethod), (Items{"常時録画", "イベント記録", "常時＋イベント"}));
    });
}

// A control emptied by a dependency keeps its choice and shows it again when it applies again.
TEST_F(FNCfgHandlers, ChoicesComeBackWhenTheirControlAppliesAgain) {
    // In each case away makes the controls lose their meaning and back makes them apply again. The
    // pairs in shown name a control and the text it must then display.
    struct Case {
        const char* what;
        std::function<void(FNSettings&)> set;
        std::function<void(D&)> away;
        std::function<void(D&)> back;
        std::vector<std::pair<int, std::string>> shown;
    };
    const Case cases[] = {
        {"both ways, continuous, both ways: event time and overwrite",
         [](FNSettings& s) {
             // The overwrite entries stand for continuous, event and history in this order, and 1
             // means OFF. {0, 1, 0} therefore comes back as event OFF and continuous ON, and event
             // time 6 as the text 20,20 [40秒].
             s.eventTime = 6;
             s.overwrite = {0, 1, 0};
         },
         [](D& d) {
             Choose(d, D::kMethod, 0);
             EXPECT_EQ(ItemsOf(d, D::kOwEvent), Items{"---"});
             EXPECT_FALSE(Enabled(d, D::kEventTime));
         },
         [](D& d) { Choose(d, D::kMethod, 2); },
         {{D::kEventTime, "20,20 [40秒]"}, {D::kOwEvent, "OFF"}, {D::kOwContinuous, "ON"}}},
        {"both ways, events, both ways: continuous overwrite and the slow rates",
         [](FNSettings& s) {
             s.overwrite = {1, 0, 0};
             s.mainRate = 2;
             s.subRate = 2;
         },
         [](D& d) {
             // Event recording rebuilds the main camera's rate list with five items. The chosen 10
             // frames a second, item 2, has to survive that rebuild and the one on the way back.
             Choose(d, D::kMethod, 1);
             EXPECT_EQ(ItemsOf(d, D::kOwContinuous), Items{"---"});
             EXPECT_EQ(ComboOf(d, D::kMainRate).GetCount(), 5);
         },
         [](D& d) { Choose(d, D::kMethod, 2); },
         {{D::kOwContinuous, "OFF"}, {D::kMainRate, "10コマ/秒"}}},
        {"no history and back: its rate and overwrite",
         [](FNSettings& s) {
             s.historyRate = 1;
             s.overwrite = {0, 0, 1};
         },
         [](D& d) {
             Choose(d, D::kHistoryTime, 3);
             EXPECT_EQ(ItemsOf(d, D::kHistoryRate), Items{"---"});
             EXPECT_FALSE(Enabled(d, D::kOwHistory));
         },
         [](D& d) { Choose(d, D::kHistoryTime, 1); },
         {{D::kHistoryRate, "2コマ/秒"}, {D::kOwHistory, "OFF"}}},
        {"voltage monitoring off and on: the voltage",
         [](FNSettings& s) {
             s.voltage = true;
             s.voltageLevel = 5;
         },
         [](D& d) {
             // Item 1 switches the monitoring off and item 0 switches it on. The sub camera's list
             // and the two sensor lists are ordered the same way, so a 0 passed to Choose means on
             // there.
             Choose(d, D::kVoltageMonitor, 1);
             EXPECT_EQ(ItemsOf(d, D::kVoltage), Items{"---"});
         },
         [](D& d) { Choose(d, D::kVoltageMonitor, 0); },
         {{D::kVoltage, "23.8V"}}},
        {"sub camera off and on: its resolution, rate and type",
         [](FNSettings& s) {
             s.model = 62;
             s.mainRes = 3;
             s.subRes = 2;
             s.subRate = 5;
             s.subCamera = 3;
         },
         [](D& d) { Choose(d, D::kSubCamera, 1); },
         [](D& d) { Choose(d, D::kSubCamera, 0); },
         {{D::kSubRes, "1536x1080"},
          {D::kSubRate, "2コマ/分"},
          {D::kSubCameraType, "ヒーター付き広角カメラ"}}},
        {"a unit taken away and fitted again on the second route",
         [](FNSettings& s) {
             // With a unit, a route, both cameras and a time limit set, the transmission controls
             // all apply at first. Taking the unit away then has to empty the whole group, and
             // fitting it again has to restore each choice listed below.
             s.unit = 3;
             s.route = 1;
             s.kind = 3;
             s.sendCameras = 2;
             s.sendMainRate = 3;
             s.sendSubRate = 4;
             s.sendAudio = false;
             s.sendLimit = 1;
             s.minutes = 45;
         },
         [](D& d) {
             Choose(d, D::kUnit, 0);
             EXPECT_EQ(ItemsOf(d, D::kKind), Items{"---"});
             // The minutes are a text field rather than a list, so their placeholder is read as
             // the item's text. They show the same "---" as an emptied list.
             EXPECT_EQ(test_progress::ItemText(d, D::kIdcMinutes), "---");
         },
         [](D& d) { Choose(d, D::kUnit, 3); },
         {{D::kRoute, "2nd"},
          {D::kKind, "常時＋イベント"},
          {D::kSendCameras, "メイン+サブ"},
          {D::kSendMainRate, "5コマ/秒"},
          {D::kSendSubRate, "1コマ/秒"},
          {D::kSendAudio, "OFF"},
          {D::kSendLimit, "時間指定"}}},
        {"a unit on the first route comes back on the second",
         [](FNSettings& s) {
             // The route is an exception to choices coming back unchanged: route 0, the first, is
             // loaded from the card, but after the unit was away the second is shown.
             s.unit = 2;
             s.route = 0;
             s.kind = 1;
         },
         [](D& d) { Choose(d, D::kUnit, 0); },
         [](D& d) { Choose(d, D::kUnit, 2); },
         {{D::kRoute, "2nd"}}},
        {"continuous recording: a kind without history comes back as none",
         [](FNSettings& s) {
             // Kind 1 is continuous without history. After the round trip it is shown as なし
             // instead of its old choice, although the recording method has not changed.
             s.unit = 1;
             s.route = 1;
             s.kind = 1;
             s.method = 0;
         },
         [](D& d) { Choose(d, D::kUnit, 0); },
         [](D& d) { Choose(d, D::kUnit, 1); },
         {{D::kKind, "なし"}}},
        {"continuous recording: a kind with history comes back as it was",
         [](FNSettings& s) {
             // Kind 5 is the continuous kind of the case before with history added. The same round
             // trip leaves it as it was, so the two cases together fix where the line between kept
             // and dropped kinds runs.
             s.unit = 1;
             s.route = 1;
             s.kind = 5;
             s.method = 0;
         },
         [](D& d) { Choose(d, D::kUnit, 0); },
         [](D& d) { Choose(d, D::kUnit, 1); },
         {{D::kKind, "常時+履歴"}}},
        {"one unit for another keeps every transmission choice",
         [](FNSettings& s) {
             // Unit 1 is swapped for unit 2 directly, without passing through no unit. The group
             // is never emptied on the way, and back has nothing to do.
             s.unit = 1;
             s.route = 1;
             s.kind = 3;
             s.sendCameras = 2;
             s.sendMainRate = 3;
             s.sendAudio = false;
         },
         [](D& d) { Choose(d, D::kUnit, 2); },
         [](D&) {},
         {{D::kRoute, "2nd"},
          {D::kKind, "常時＋イベント"},
          {D::kSendCameras, "メイン+サブ"},
          {D::kSendMainRate, "5コマ/秒"},
          {D::kSendAudio, "OFF"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNSettings settings;
        c.set(settings);
        Work(settings, [&](D& dlg) {
            // Both steps run in the same open dialog, since the choices to be restored are held
            // there and not on the card. Afterwards the text and the enabled state are both
            // checked, because a control could show its old text and still be disabled.
            c.away(dlg);
            c.back(dlg);
            for (const auto& [id, text] : c.shown) {
                EXPECT_EQ(Shown(dlg, id), text) << id;
                EXPECT_TRUE(Enabled(dlg, id)) << id;
            }
        });
    }
}

// The steps build on each other: each one starts from the state the last one left, so moving or
// removing a step changes what the later ones test. The start is the second route, a main camera
// at 1080P (3) and a sub camera at VGA (0).
TEST_F(FNCfgHandlers, TransmissionControlsFollowKindCamerasAndRoute) {
    FNSettings s;
    s.unit = 1;
    s.route = 1;
    s.kind = 1;
    s.mainRes = 3;
    s.subRes = 0;
    Work(s, [](D& dlg) {
        // Nothing sent: the route and cameras go.
        Choose(dlg, D::kKind, 0);
        EXPECT_EQ(ItemsOf(dlg, D::kRoute), Items{"---"});
        EXPECT_FALSE(Enabled(dlg, D::kSendCameras));
        // Events sent again: the second route, the main camera at 720P.
        Choose(dlg, D::kKind, 2);
        EXPECT_EQ(Shown(dlg, D::kRoute), "2nd");
        EXPECT_EQ(Shown(dlg, D::kSendCameras), "メインカメラ");
        // The main camera records at 1080P, yet the second route lists 720P as its sending
        // resolution. On this route the sending resolution is not simply the recording's.
        EXPECT_EQ(ItemsOf(dlg, D::kSendMainRes), Items{"720P"});
        // The sub camera alone: no main resolution; the sub camera's VGA.
        Choose(dlg, D::kSendCameras, 1);
        EXPECT_EQ(ItemsOf(dlg, D::kSendMainRes), Items{"---"});
        EXPECT_EQ(ItemsOf(dlg, D::kSendSubRes), Items{"VGA"});
        // The first route names each camera's own resolution.
        Choose(dlg, D::kSendCameras, 2);
        // Both cameras are chosen before the route changes, so that both resolution fields have
        // something to show on the first route.
        Choose(dlg, D::kRoute, 0);
        EXPECT_EQ(ItemsOf(dlg, D::kSendMainRes), Items{"1080P(1920x1080)"});
        EXPECT_EQ(ItemsOf(dlg, D::kSendSubRes), Items{"VGA"});
        // On the first route the fields display a value but cannot be edited: they mirror the
        // recording settings. Disabled here therefore does not mean empty, unlike the "---" above.
        EXPECT_FALSE(Enabled(dlg, D::kSendMainRes));
        EXPECT_FALSE(Enabled(dlg, D::kSendAudio));
        // The recording's sound goes along on the first route.
        Choose(dlg, D::kAudio, 1);
        EXPECT_EQ(Shown(dlg, D::kSendAudio), "OFF");
        // A resolution change follows on the first route.
        Choose(dlg, D::kMainRes, 2);
        // Main resolution 2 is 1536x1080. The mirrored field follows at once, without the route
        // being chosen again.
        EXPECT_EQ(ItemsOf(dlg, D::kSendMainRes), Items{"1536x1080"});
    });
}

TEST_F(FNCfgHandlers, SlidersKeepTheirValuesAcrossTheExtendedRange) {
    struct Case {
        const char* what;
        int before;
        int extended; // after ticking
        int after;    // after unticking again
    };
    // Ticking the extended range adds 4 to the position and unticking takes 4 off again: 5 becomes
    // 9 and returns to 5, 3 becomes 7 and returns to 3. The maximum grows by the same 4, from 9 to
    // 13, so the setting keeps its distance from the upper end.
    const Case cases[] = {{"the middle", 5, 9, 5}, {"3", 3, 7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNSettings s;
        s.start = s.braking = s.sharpTurn = c.before;
        Work(s, [&](D& dlg) {
            CWnd* start = dlg.GetDlgItem(D::kStart);
            CRect narrow;
            // The rectangle has to be taken before the click, because ticking the box resizes the
            // slider.
            start->GetWindowRect(&narrow);
            Click(dlg, D::kIdcExtendedRange);
            for (int id : {D::kStart, D::kBraking, D::kSharpTurn}) {
                EXPECT_EQ(SliderPos(dlg, id), c.extended) << id;
                EXPECT_EQ(dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(id))->GetRangeMax(), 13) << id;
            }
            // The number shown as text has to move with the slider: for a start of 5 it reads 9.
            EXPECT_EQ(test_progress::ItemText(dlg, 20412), std::to_string(c.extended));
            CRect wide;
            start->GetWindowRect(&wide);
            // Wider to the left, its right edge kept.
            EXPECT_EQ(narrow.Width(), 130);
            EXPECT_EQ(wide.Width(), 180);
            EXPECT_EQ(wide.right, narrow.right);
            // Sudden start at 3 (level -2) leaves the extended range at the plain range's lowest.
            Slide(dlg, D::kStart, TB_THUMBPOSITION, 3);
            Click(dlg, D::kIdcExtendedRange);
            EXPECT_EQ(SliderPos(dlg, D::kStart), 1);
            EXPECT_EQ(SliderPos(dlg, D::kBraking), c.after);
            EXPECT_EQ(dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(D::kStart))->GetRangeMax(), 9);
            // The shock slider takes no part in the extended range and keeps its maximum of 15.
            EXPECT_EQ(dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(D::kShock))->GetRangeMax(), 15);
        });
    }
}

TEST_F(FNCfgHandlers, TheEndKeyTakesEachSlidersMaximum) {
    for (const bool extended : {false, true}) {
        FNSettings s;
        // Here the wide range comes from the loaded card and not from a click, so the loading has
        // to set the maximum of 13 too.
        s.extended = extended;
        Work(s, [&](D& dlg) {
            // The table is built per pass, because the maximum of start and sharp turn depends on
            // the extended range. Steering stays at 9 in both passes.
            const std::array<std::pair<int, int>, 4> ends = {{{D::kShock, 15},
                                                              {D::kSteering, 9},
                                                              {D::kStart, extended ? 13 : 9},
                                                              {D::kSharpTurn, extended ? 13 : 9}}};
            for (const auto& [id, max] : ends) {
                Slide(dlg, id, TB_BOTTOM);
                EXPECT_EQ(SliderPos(dlg, id), max) << id;
            }
            EXPECT_EQ(test_progress::ItemText(dlg, 20411), "15");
            // TB_TOP goes to the other end, which is 1 and not 0.
            Slide(dlg, D::kShock, TB_TOP);
            EXPECT_EQ(test_progress::ItemText(dlg, 20411), "1");
        });
    }
}

TEST_F(FNCfgHandlers, SensorRecordingSwitchesItsSliders) {
    Work(FNSettings{}, [](D& dlg) {
        // Item 1 switches the G sensor off. Its four sliders are disabled with it, while the sharp
        // turn depends on the gyro and stays usable.
        Choose(dlg, D::kGSensor, 1);
        for (int id : {D::kShock, D::kStart, D::kSteering, D::kBraking}) {
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        }
        EXPECT_TRUE(Enabled(dlg, D::kSharpTurn));
        // The extended range also applies to the sharp turn, so its box stays enabled as long as
        // either sensor is on. It is disabled once the gyro is off as well, and the G sensor alone
        // is enough to bring it back.
        EXPECT_TRUE(Enabled(dlg, D::kIdcExtendedRange));
        Choose(dlg, D::kGyro, 1);
        EXPECT_FALSE(Enabled(dlg, D::kSharpTurn));
        EXPECT_FALSE(Enabled(dlg, D::kIdcExtendedRange));
        EXPECT_FALSE(Enabled(dlg, D::kEndLabelSensitive));
        Choose(dlg, D::kGSensor, 0);
        EXPECT_TRUE(Enabled(dlg, D::kShock));
        EXPECT_TRUE(Enabled(dlg, D::kIdcExtendedRange));
    });
}

TEST_F(FNCfgHandlers, ChecksAndEditsThatActAtOnce) {
    FNSettings s;
    s.unit = 1;
    s.sendLimit = 1;
    s.minutes = 30;
    s.cardId = "TYPED";
    Work(s, [](D& dlg) {
        // Minutes above an hour are an hour.
        dlg.SetDlgItemText(D::kIdcMinutes, "75");
        // The change notification is sent explicitly, so the handler runs on the new text: 75 is
        // above 60 and is cut to 60 while the dialog is still open.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(D::kIdcMinutes, EN_CHANGE), 0);
        EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcMinutes), "60");
        // The send limit's other choices show no minutes.
        Choose(dlg, D::kSendLimit, 2);
        EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcMinutes), "---");
        EXPECT_FALSE(Enabled(dlg, D::kIdcMinutes));
        Choose(dlg, D::kSendLimit, 1);
        // The minutes return as 60, the value after the cut, and neither as the 30 loaded from the
        // card nor as the 75 that was entered.
        EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcMinutes), "60");
        // Half-width IDs only: what was typed goes.
        Click(dlg, D::kIdcHalfWidthId);
        // The text was plain half-width letters already and is cleared all the same: ticking the
        // box empties the field rather than filtering it.
        EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcCardId), "");
        // The clock pickers follow their check.
        EXPECT_FALSE(Enabled(dlg, D::kIdcDate));
        Click(dlg, D::kIdcSetDateTime);
        EXPECT_TRUE(Enabled(dlg, D::kIdcDate));
        EXPECT_TRUE(Enabled(dlg, D::kIdcTime));
    });
}

// The factory settings of each model of the family, and what a save then writes.
TEST_F(FNCfgHandlers, DefaultsSetTheModelsFactorySettings) {
    struct Case {
        const char* what;
        int model;
        std::vector<std::pair<int, std::string>> shown;
    };
    const Case cases[] = {
        {"WLM-52",
         52,
         {{D::kMethod, "常時＋イベント"},
          {D::kMainRes, "1080P(1920x1080)"},
          {D::kMainRate, "30コマ/秒"},
          {D::kMainCamera, "周囲カメラ"},
          {D::kAccSwitch, "無効"},
          {D::kEventTime, "10,10 [20秒]"},
          {D::kHistoryTime, "480時間"},
          {D::kSplit, "2分"},
          {D::kUnit, "なし"},
          {D::kSubCamera, "無効"},
          {D::kVolume, "中"},
          {D::kOutput, "OFF"},
          {D::kVoltageMonitor, "無効"}}},
        {"WLM-62",
         62,
         {{D::kMainRes, "720P"},
          {D::kMainRate, "10コマ/秒"},
          {D::kHistoryTime, "480時間"},
          {D::kVolume, "小"}}},
        {"WLM-63", 63, {{D::kOutput, "ON"}, {D::kMainCamera, "周囲カメラ"}, {D::kOsd, "---"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNSettings s;
        s.model = c.model;
        // The card starts away from the factory settings so that their effect can be seen. Each
        // schedule byte holds eight hours, so 0x10 in byte 3 is hour 3 * 8 + 4 = 28 of the week,
        // Monday 4:00, and the shock of 2 has to become 5.
        s.schedule[3] = 0x10;
        s.shock = 2;
        s.volume = 1;
        // The factory settings detect the mounting angle: selfadj.ini goes into the card's file system.
        FNCard card(s, With([](auto& o) { o.fileSystem = true; }));
        AnsweringPresenter prompts({IDYES});
        D dlg;
        const INT_PTR result = RunFN(dlg, card, [&] {
            Click(dlg, D::kIdcDefaults);
            for (const auto& [id, text] : c.shown) {
                EXPECT_EQ(Shown(dlg, id), text) << id;
            }
            EXPECT_EQ(SliderPos(dlg, D::kShock), 5);
            // The factory schedule has no standby hour, so the one hour set on the card makes it a
            // change.
            EXPECT_TRUE(dlg.IsScheduleChanged());
            // WLM-63's factory person detection differs from the card's: it is saved too.
            EXPECT_EQ(dlg.IsPersonDetectionChanged(), c.model == 63);
            EXPECT_FALSE(Checked(dlg, D::kIdcSetDateTime));
            EXPECT_TRUE(Checked(dlg, D::kIdcAngleDetection));
            Click(dlg, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        // One message in all: loading the factory settings asks nothing, and the single IDYES
        // answers the question of the save.
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"設定変更します。\nSDカードに保存しますか？"});
        // The sector is read after the dialog has closed, so the checks below see what the save
        // wrote to the card and not what the dialog was showing. The schedule's 21 bytes are the
        // week's 168 hours at one bit each.
        const Bytes block = card.Sector(card.P());
        // No standby hour after the factory settings.
        EXPECT_EQ(fixtures::PeekBytes(block, 370, 21), fixtures::MakeBytes(21, 0));
        EXPECT_EQ(fixtures::PeekU8(block, kRec + 40), 5);
        // The check of the file on the card depends on the mtype tool. Where it is not installed
        // this check is left out and the rest of the test still counts.
        if (fixtures::HaveTool("mtype")) {
            EXPECT_EQ(ConfigFile(card, "selfadj.ini"), std::string());
        }
        if (c.model == 63) {
            // The factory person detection: a person-detection alarm as external output, the
            // areas and alarms of the factory, OSD off.
            EXPECT_EQ(fixtures::PeekU8(block, kRec + 51), 1);
            EXPECT_EQ(fixtures::PeekU16(block, 302), 0x838D);
            EXPECT_EQ(fixtures::PeekU16(block, 304), 0x991F);
            EXPECT_EQ(fixtures::PeekU16(block, kRec + 34), 17);
        }
    }
}

TEST_F(FNCfgHandlers, DefaultsOfAnotherFamilysModelChangeNothing) {
    FNSettings s;
    s.volume = 1;
    // The stored model id belongs to another family's model. Volume 1 is shown as 小 while the
    // WLM-52 factory volume is 中, so factory settings applied in spite of that would be noticed.
    FNCard card(s, With([](auto& o) {
                    o.storedModelId = 4; /* VT-19 */
                }));
    AnsweringPresenter prompts;
    D dlg;
    RunFN(dlg, card, [&] {
        Click(dlg, D::kIdcDefaults);
        EXPECT_EQ(Shown(dlg, D::kVolume), "小");
        EXPECT_FALSE(dlg.IsScheduleChanged());
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(FNCfgHandlers, ModelChangeWithinTheFamily) {
    FNSettings s;
    s.model = 63;
    s.mainCamera = 3;
    s.subCamera = 4;
    Work(s, [](D& dlg) {
        EXPECT_TRUE(Visible(dlg, D::kIdcPersonDetection));
        // Selecting a name in the model list has no effect by itself as far as this test goes: the
        // change is made by the click on the button that follows.
        ComboOf(dlg, D::kModel).SelectString(-1, CString::FromUtf8("WLM-52"));
        Click(dlg, D::kIdcModelChange);
        EXPECT_FALSE(Visible(dlg, D::kIdcPersonDetection));
        EXPECT_EQ(ItemsOf(dlg, D::kMainCamera), (Items{"広角カメラ", "周囲カメラ"}));
        // WLM-52 offers two camera types, and neither stored type carries over by its number. Main
        // type 3 ends as the wide-angle camera and sub type 4 as the surrounding camera.
        EXPECT_EQ(Shown(dlg, D::kMainCamera), "広角カメラ");
        EXPECT_EQ(Shown(dlg, D::kSubCameraType), "周囲カメラ");
        EXPECT_TRUE(Enabled(dlg, D::kOsd));
        // OSD item 1 is OFF. It is chosen here so that it can be recognised at the end, after
        // WLM-63 has emptied and disabled the OSD list.
        Choose(dlg, D::kOsd, 1);
        Choose(dlg, D::kOutput, 2);
        ComboOf(dlg, D::kModel).SelectString(-1, CString::FromUtf8("WLM-63"));
        Click(dlg, D::kIdcModelChange);
        EXPECT_TRUE(Visible(dlg, D::kIdcPersonDetection));
        EXPECT_EQ(ItemsOf(dlg, D::kOsd), Items{"---"});
        EXPECT_FALSE(Enabled(dlg, D::kOsd));
        EXPECT_EQ(Shown(dlg, D::kOutput), "ON");
        EXPECT_FALSE(Enabled(dlg, D::kOutput));
        EXPECT_EQ(ItemsOf(dlg, D::kMainCamera).size(), 5u);
        // Back to WLM-52: the OSD and output shown before.
        ComboOf(dlg, D::kModel).SelectString(-1, CString::FromUtf8("WLM-52"));
        Click(dlg, D::kIdcModelChange);
        EXPECT_EQ(Shown(dlg, D::kOsd), "OFF");
        EXPECT_EQ(Shown(dlg, D::kOutput), "ON");
    });
}

TEST_F(FNCfgHandlers, ModelChangeToAnotherFamilyHandsOverAndNoModelIsSaid) {
    {
        // The capture records the launches meant for the mc family, so the handover can be
        // checked. The enclosing block ends the capture, card and dialog before the second half
        // builds its own.
        CapturedFamily mc(CfgFamily::mc);
        const std::vector<CfgLaunch>& launches = mc.launches;
        FNCard card(FNSettings{});
        AnsweringPresenter prompts;
        D dlg;
        // The callback never ends the dialog. The IDCANCEL result has to come from the handover
        // itself, which closes this dialog when the other family takes the card.
        EXPECT_EQ(RunFN(dlg, card,
                        [&] {
                            ComboOf(dlg, D::kModel).SelectString(-1, CString::FromUtf8("VT-19"));
                            Click(dlg, D::kIdcModelChange);
                        }),
                  IDCANCEL);
        EXPECT_TRUE(prompts.Texts().empty());
        // An assertion and not an expectation, because the next lines read the first launch and
        // must not run on an empty list.
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].modelNumber, 19);
        // The pointers are compared: the other family receives the very data object of this card.
        EXPECT_EQ(launches[0].data, &card.data);
    }

    // No model offered: the change is refused with the unsupported-model message.
    FNCard card(FNSettings{});
    AnsweringPresenter prompts;
    D dlg;
    FNLaunch launch;
    // An empty mask leaves no model to offer, and the list then shows 未設定 as its single entry.
    launch.mask = 0;
    RunFN(
        dlg, card,
        [&] {
            EXPECT_EQ(ItemsOf(dlg, D::kModel), Items{"未設定"});
            Click(dlg, D::kIdcModelChange);
            EXPECT_TRUE(IsNewest(dlg));
            // Saving is refused for the same reason as the model change. The dialog stays open
            // both times, which is why the message is expected twice and the dialog has to be
            // ended explicitly.
            Click(dlg, IDOK);
            EXPECT_TRUE(IsNewest(dlg));
            dlg.EndDialog(IDCANCEL);
        },
        launch);
    const std::string unsupported =
        "設定が非対応の機種です。\nCorvaneが最新のバージョンかどうか確認してください。";
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{unsupported, unsupported}));
}

} // namespace

} // namespace fn_cfg_handlers_tests
