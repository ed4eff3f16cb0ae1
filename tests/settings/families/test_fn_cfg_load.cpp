// The FN family's settings dialog on cards made byte by byte: what each control shows for the
// bytes of the format block and its first sub-block, the lists each model and communication unit
// offers with the controls they hide or disable, and the recorder's clock and angle-detection
// files of the card's config folder.
#include "tests/settings/families/fn_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "platform/ui/date_time_ctrl.h"
#include "views/clr_combo_box.h"

#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace fn_cfg_load_tests {

namespace {

using namespace fn_test;
using namespace settings_test;
using D = CQLFNCfgDLG;

// An FNSettings value is written to an FNCard, the dialog loads that card, and the controls are
// read back as text, positions and states. The reading happens in a callback that RunFN calls
// while the dialog is open, and the callback has to end the dialog or the run would not return.
// Look wraps this path for tests that need only settings and card options; the others build card,
// launch data and dialog themselves. The tables make new settings, a new card and a new dialog for
// each row, so no row depends on an earlier one.
class FNCfgLoad : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made, and the fixture is
    // constructed before the test body, so a dialog declared there finds it.
    FNCfgLoad() { test_progress::EnsureQtApplication(); }
    // The clock tests compare CTime values made from local dates and times, so the zone is fixed
    // rather than taken from the machine. Tokyo has no daylight saving time, so each of those
    // local times names exactly one instant.
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Opens the dialog on a card of the settings and hands it to look before it is cancelled.
void Look(const FNSettings& settings, const FNCard::Options& options, const std::function<void(D&)>& look) {
    // The card and the presenter are declared before the dialog, so they are destroyed after it
    // and remain valid for as long as the dialog can use them.
    FNCard card(settings, options);
    AnsweringPresenter prompts;
    D dlg;
    // The dialog is ended by EndDialog after look has returned, so look still finds live controls.
    // This bypasses the handler of the cancel button; the read-only test clicks the button
    // instead, because there the handler is what matters.
    RunFN(dlg, card, [&] {
        look(dlg);
        dlg.EndDialog(IDCANCEL);
    });
}

// Each row changes a few fields of the default settings and reads one control. The numbers in the
// settings are mostly positions in the dialog's lists, so a row ties a stored code to the text
// offered for it.
TEST_F(FNCfgLoad, EachControlShowsWhatTheCardHolds) {
    struct Case {
        const char* what;
        std::function<void(FNSettings&)> set;
        int control;
        const char* shown;
        // The empty default lets a row leave the options out. Rows that need bytes the settings do
        // not produce, or a card without sub-blocks, give their own.
        FNCard::Options options = {};
    };
    // A starting point for the transmission rows: Telvo-1, second route, continuous and events,
    // both cameras. On the second route the transmission has its own rate and sound settings. Rows
    // that want something else must call this first and then overwrite fields, or their values
    // would be lost.
    auto unit2nd = [](FNSettings& s) {
        s.unit = 3;
        s.route = 1;
        s.kind = 3;
        s.sendCameras = 2;
    };
    const Case cases[] = {
        {"continuous recording", [](FNSettings& s) { s.method = 0; }, D::kMethod, "常時録画"},
        {"event recording", [](FNSettings& s) { s.method = 1; }, D::kMethod, "イベント記録"},
        {"both", [](FNSettings& s) { s.method = 2; }, D::kMethod, "常時＋イベント"},
        {"VGA",
         [](FNSettings& s) {
             // The sub camera is lowered together with the main camera because its list ends at
             // the main camera's resolution. The row with a 1080P sub camera under a 720P main
             // camera shows what becomes of a higher one.
             s.mainRes = 0;
             s.subRes = 0;
         },
         D::kMainRes, "VGA"},
        {"1536x1080", [](FNSettings& s) { s.mainRes = 2; }, D::kMainRes, "1536x1080"},
        {"1080P", [](FNSettings& s) { s.mainRes = 3; }, D::kMainRes, "1080P(1920x1080)"},
        {"30 per second",
         [](FNSettings& s) {
             // The rate is a position in the list of nine rates: 0 to 4 are 30, 15, 10, 5 and 1
             // per second, 5 and 6 are 2 and 1 per minute, 7 and 8 are 12 and 6 per hour.
             s.mainRate = 0;
             s.subRate = 0;
         },
         D::kMainRate, "30コマ/秒"},
        {"10 per second",
         [](FNSettings& s) {
             s.mainRate = 2;
             s.subRate = 2;
         },
         D::kMainRate, "10コマ/秒"},
        {"2 per minute",
         [](FNSettings& s) {
             // Position 5 is the first rate slower than one per second. The list for event
             // recording alone ends before it, so this row and the three after it need a recording
             // method that includes continuous recording.
             s.mainRate = 5;
             s.subRate = 5;
         },
         D::kMainRate, "2コマ/分"},
        {"1 per minute",
         [](FNSettings& s) {
             s.mainRate = 6;
             s.subRate = 6;
         },
         D::kMainRate, "1コマ/分"},
        {"12 per hour",
         [](FNSettings& s) {
             s.mainRate = 7;
             s.subRate = 7;
         },
         D::kMainRate, "12コマ/時"},
        {"6 per hour",
         [](FNSettings& s) {
             s.mainRate = 8;
             s.subRate = 8;
         },
         D::kMainRate, "6コマ/時"},
        {"surround camera", [](FNSettings& s) { s.mainCamera = 1; }, D::kMainCamera, "周囲カメラ"},
        {"IR camera on WLM-62",
         [](FNSettings& s) {
             // The model has to be set as well: WLM-52 offers only the first two camera types, and
             // type 2 is the third entry of the longer list.
             s.model = 62;
             s.mainCamera = 2;
         },
         D::kMainCamera, "IRカメラ"},
        {"surround camera with heater on WLM-63",
         [](FNSettings& s) {
             // Type 4 is the last of the five entries, which run wide angle, surround, IR, wide
             // angle with heater and surround with heater.
             s.model = 63;
             s.mainCamera = 4;
         },
         D::kMainCamera, "ヒーター付き周囲カメラ"},
        {"20 s before, 10 after", [](FNSettings& s) { s.eventTime = 4; }, D::kEventTime, "20,10 [30秒]"},
        {"50 s before, 10 after", [](FNSettings& s) { s.eventTime = 14; }, D::kEventTime, "50,10 [60秒]"},
        {"sound off", [](FNSettings& s) { s.audio = false; }, D::kAudio, "OFF"},
        {"24 hours of history", [](FNSettings& s) { s.historyTime = 0; }, D::kHistoryTime, "24時間"},
        {"480 hours of history", [](FNSettings& s) { s.historyTime = 2; }, D::kHistoryTime, "480時間"},
        {"no history", [](FNSettings& s) { s.historyTime = 3; }, D::kHistoryTime, "---"},
        {"2 history samples a second", [](FNSettings& s) { s.historyRate = 1; }, D::kHistoryRate, "2コマ/秒"},
        {"no split", [](FNSettings& s) { s.split = false; }, D::kSplit, "なし"},
        {"two-minute split", [](FNSettings& s) { s.split = true; }, D::kSplit, "2分"},
        {"continuous overwrite off",
         [](FNSettings& s) {
             // The three values stand for continuous, event and history recordings in that order,
             // and a 1 turns overwriting off. {1, 0, 0} therefore shows OFF for continuous
             // recordings.
             s.overwrite = {1, 0, 0};
         },
         D::kOwContinuous, "OFF"},
        {"event overwrite off",
         [](FNSettings& s) {
             s.overwrite = {0, 1, 0};
         },
         D::kOwEvent, "OFF"},
        {"history overwrite off",
         [](FNSettings& s) {
             s.overwrite = {0, 0, 1};
         },
         D::kOwHistory, "OFF"},
        {"volume low", [](FNSettings& s) { s.volume = 1; }, D::kVolume, "小"},
        {"volume high", [](FNSettings& s) { s.volume = 3; }, D::kVolume, "大"},
        {"volume off", [](FNSettings& s) { s.volume = 0; }, D::kVolume, "OFF"},
        {"picture output mirrored", [](FNSettings& s) { s.output = 2; }, D::kOutput, "ON(左右反転)"},
        {"picture output turned", [](FNSettings& s) { s.output = 4; }, D::kOutput, "ON(上下左右反転)"},
        {"picture output of the sub camera",
         [](FNSettings& s) {
             // Output 3 is the fourth entry of the output list, the picture flipped top to bottom.
             // Which camera the picture comes from is kept apart from it and does not change this
             // text.
             s.output = 3;
             s.outputFromSub = true;
         },
         D::kOutput, "ON(上下反転)"},
        {"OSD off", [](FNSettings& s) { s.osd = false; }, D::kOsd, "OFF"},
        {"G-sensor recording off", [](FNSettings& s) { s.gSensor = false; }, D::kGSensor, "無効"},
        {"gyro recording off", [](FNSettings& s) { s.gyro = false; }, D::kGyro, "無効"},
        {"ACC switch off", [](FNSettings& s) { s.accSwitch = false; }, D::kAccSwitch, "無効"},
        {"Wivo-1", [](FNSettings& s) { s.unit = 1; }, D::kUnit, "Wivo-1"},
        {"Wivo-2", [](FNSettings& s) { s.unit = 2; }, D::kUnit, "Wivo-2"},
        {"Telvo-1", [](FNSettings& s) { s.unit = 3; }, D::kUnit, "Telvo-1"},
        {"extension 5 minutes", [](FNSettings& s) { s.extension = 3; }, D::kExtension, "5分"},
        {"no extension", [](FNSettings& s) { s.extension = 0; }, D::kExtension, "なし"},
        {"send limit in minutes",
         [](FNSettings& s) {
             // A unit is needed for the limit to show at all. The row without a unit stores a
             // limit too and gets the placeholder.
             s.unit = 1;
             s.sendLimit = 1;
             // The minutes must not be zero here, because a limit in minutes with none stored
             // shows as no sending.
             s.minutes = 45;
         },
         D::kSendLimit, "時間指定"},
        {"unlimited sending",
         [](FNSettings& s) {
             s.unit = 1;
             s.sendLimit = 2;
         },
         D::kSendLimit, "無制限"},
        {"send limit without a unit", [](FNSettings& s) { s.sendLimit = 2; }, D::kSendLimit, "---"},
        {"24.0 V",
         [](FNSettings& s) {
             // Monitoring must be on for a level to show; with monitoring off the voltage list
             // holds only the placeholder.
             s.voltage = true;
             s.voltageLevel = 6;
         },
         D::kVoltage, "24.0V"},
        {"voltage monitoring off", [](FNSettings& s) { s.voltage = false; }, D::kVoltageMonitor, "無効"},
        {"sub camera off", [](FNSettings& s) { s.subOn = false; }, D::kSubCamera, "無効"},
        {"sub camera 1080P under a 720P main camera",
         [](FNSettings& s) {
             // The sub camera's list goes only as far as the main camera's resolution, so the
             // stored 3 (1080P) is cut to 1 (720P), the highest entry left.
             s.mainRes = 1;
             s.subRes = 3;
         },
         D::kSubRes, "720P"},
        {"sub camera at 5 per second", [](FNSettings& s) { s.subRate = 3; }, D::kSubRate, "5コマ/秒"},
        {"sub camera IR on WLM-62",
         [](FNSettings& s) {
             s.model = 62;
             s.subCamera = 2;
         },
         D::kSubCameraType, "IRカメラ"},
        {"second route", unit2nd, D::kRoute, "2nd"},
        {"continuous and events sent", unit2nd, D::kKind, "常時＋イベント"},
        {"both cameras sent", unit2nd, D::kSendCameras, "メイン+サブ"},
        {"continuous sent with response",
         [&](FNSettings& s) {
             // The helper runs first, so that the kind set after it replaces the helper's
             // continuous and events with continuous alone.
             unit2nd(s);
             s.kind = 1;
             // 0 is sending with a response and 1 is sending without one, as this row and the next
             // show.
             s.response = 0;
         },
         D::kSendMethod, "応答あり"},
        {"continuous sent without response",
         [&](FNSettings& s) {
             unit2nd(s);
             s.kind = 1;
             s.response = 1;
         },
         D::kSendMethod, "応答なし"},
        {"history sent with events",
         [&](FNSettings& s) {
             unit2nd(s);
             // The kind adds up 1 for continuous, 2 for events and 4 for history, and the sum is
             // also the position in the list. 6 is 2 + 4, events and history; the 3 in the helper
             // is 1 + 2.
             s.kind = 6;
         },
         D::kKind, "イベント+履歴"},
        {"transmission at 5 per second",
         [&](FNSettings& s) {
             unit2nd(s);
             // The rate counts as in the recording lists, so 3 is 5 per second. It can be chosen
             // freely only on the second route; on the first the list is disabled and the
             // transmission follows the recording.
             s.sendMainRate = 3;
         },
         D::kSendMainRate, "5コマ/秒"},
        {"sub transmission at 1 per second",
         [&](FNSettings& s) {
             unit2nd(s);
             s.sendSubRate = 4;
         },
         D::kSendSubRate, "1コマ/秒"},
        {"transmission sound off",
         [&](FNSettings& s) {
             unit2nd(s);
             s.sendAudio = false;
         },
         D::kSendAudio, "OFF"},
        {"first route",
         [](FNSettings& s) {
             s.unit = 2;
             s.route = 0;
             s.kind = 1;
         },
         D::kRoute, "1st"},
        {"only the sub camera sent on the first route",
         [](FNSettings& s) {
             s.unit = 2;
             s.route = 0;
             s.kind = 2;
             // 1 is the sub camera alone, while the helper's 2 is both cameras.
             s.sendCameras = 1;
         },
         D::kSendCameras, "サブカメラ"},
        // A sub camera sent on the second route while the main block names the first: the sub
        // camera's flags are those of the first route, and the route shown becomes "2nd".
        {"the main camera on the first route, the sub camera on the second: main only",
         [](FNSettings& s) {
             // The settings name one route, so a sub camera on another route is made by changing a
             // byte of the sub-block itself.
             s.unit = 2;
             s.route = 0;
             s.kind = 1;
         },
         D::kSendCameras, "メインカメラ",
         With([](auto& o) { o.pokeSubBlock = [](Bytes& sub) { fixtures::PokeU8(sub, 165, 0x04); }; })},
        {"the main camera on the first route, the sub camera on the second: the second route",
         [](FNSettings& s) {
             // This is the card of the row above, read through another control: the cameras shown
             // stay with the first route while the route shown moves to the second.
             s.unit = 2;
             s.route = 0;
             s.kind = 1;
         },
         D::kRoute, "2nd",
         With([](auto& o) { o.pokeSubBlock = [](Bytes& sub) { fixtures::PokeU8(sub, 165, 0x04); }; })},
        {"only the sub camera, events on the first route and continuous on the second",
         [](FNSettings& s) {
             // The kind is still taken from the first route, so the continuous sending that the
             // changed byte adds on the second route does not turn the text into continuous and
             // events.
             s.unit = 2;
             s.route = 0;
             s.kind = 2;
             s.sendCameras = 1;
         },
         D::kKind, "イベント記録",
         With([](auto& o) { o.pokeSubBlock = [](Bytes& sub) { fixtures::PokeU8(sub, 165, 0x04); }; })},
        {"a card without sub-blocks has no sub camera", [](FNSettings&) {}, D::kSubCamera, "無効",
         With([](auto& o) { o.subBlocks = 0; })},
        {"a card without sub-blocks shows no sub frame rate", [](FNSettings&) {}, D::kSubRate, "---",
         With([](auto& o) { o.subBlocks = 0; })},
    };
    for (const Case& c : cases) {
        // New defaults for each row; without them a field set by one row would carry over into the
        // next.
        FNSettings settings;
        c.set(settings);
        std::string shown;
        // The text is copied out inside the callback, because the dialog no longer exists once
        // Look has returned.
        Look(settings, c.options, [&](D& dlg) { shown = Shown(dlg, c.control); });
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

// These rows overwrite bytes of the format block with values the lists do not hold, and check that
// the dialog falls back to a definite choice instead of showing nothing.
TEST_F(FNCfgLoad, StoredFieldsOutsideTheListsShowTheirNearestChoice) {
    using fixtures::PokeU16;
    using fixtures::PokeU8;
    // set fills the settings the card is made from, and poke then changes the finished block. Only
    // poke can bring in a value that the settings do not produce.
    struct Case {
        const char* what;
        std::function<void(FNSettings&)> set;
        std::function<void(fixtures::Bytes&)> poke;
        int control;
        const char* shown;
    };
    auto none = [](FNSettings&) {};
    // Without a unit the transmission controls hold only placeholders, so rows about the unit or
    // the send limit need one before their bytes can show.
    auto unit = [](FNSettings& s) { s.unit = 1; };
    const Case cases[] = {
        // A rate of 0 per second is taken as the slowest per-second rate.
        {"main rate 0", none, [](auto& b) { PokeU16(b, kRec + 5, 0); }, D::kMainRate, "1コマ/秒"},
        // 40 frames at 2 a second before, 20 at 2 after: 20 s and 10 s.
        {"event frames 40/2 and 20/2", none,
         [](auto& b) {
             // The fields come in pairs: the rate before the event at offset 13 with its frame
             // count at 15, and the rate after it at 21 with its count at 23. A time is the count
             // divided by its own rate.
             PokeU16(b, kRec + 13, 2);
             PokeU16(b, kRec + 15, 40);
             PokeU16(b, kRec + 21, 2);
             PokeU16(b, kRec + 23, 20);
         },
         D::kEventTime, "20,10 [30秒]"},
        {"an unlisted pair 10/1 and 10/1", none,
         [](auto& b) {
             // 10 frames at 1 a second give 10 s on each side, and the bracket holds their sum,
             // 20.
             PokeU16(b, kRec + 13, 1);
             PokeU16(b, kRec + 15, 10);
             PokeU16(b, kRec + 21, 1);
             PokeU16(b, kRec + 23, 10);
         },
         D::kEventTime, "10,10 [20秒]"},
        {"no event rate: the frame counts are the seconds", none,
         [](auto& b) {
             // A rate of 0 cannot be divided by, so the counts are taken as seconds as they stand:
             // 25 before, 15 after, 40 in all.
             PokeU16(b, kRec + 13, 0);
             PokeU16(b, kRec + 15, 25);
             PokeU16(b, kRec + 21, 0);
             PokeU16(b, kRec + 23, 15);
         },
         D::kEventTime, "25,15 [40秒]"},
        {"an unknown volume", none, [](auto& b) { PokeU8(b, kRec + 48, 5); }, D::kVolume, "OFF"},
        {"an unknown extension", none, [](auto& b) { PokeU16(b, kRec + 32, 90); }, D::kExtension, "なし"},
        {"an unknown unit kind", unit, [](auto& b) { PokeU16(b, 412, 9); }, D::kUnit, "Wivo-1"},
        {"a send limit of no minutes", unit,
         [](auto& b) {
             // Both fields are written, because the limit type alone would still go with the
             // minutes stored from the settings.
             PokeU8(b, 285, 2);
             PokeU16(b, 286, 0);
         },
         D::kSendLimit, "送信なし"},
        {"a send limit coded 3", unit, [](auto& b) { PokeU8(b, 285, 3); }, D::kSendLimit, "送信なし"},
        // The transmission's rate of 0 per second reads as 5 per second.
        {"transmission rate 0",
         [](FNSettings& s) {
             // The second route is needed because on the first the transmission follows the
             // recording, and the zero written to the transmission's own rate would not decide the
             // text.
             s.unit = 1;
             s.route = 1;
             s.kind = 1;
         },
         [](auto& b) { PokeU16(b, 162, 0); }, D::kSendMainRate, "5コマ/秒"},
    };
    for (const Case& c : cases) {
        FNSettings settings;
        c.set(settings);
        std::string shown;
        // The row's change to the block travels in the card options, so it is in place before the
        // dialog opens and is loaded like any stored value.
        Look(settings, With([&](auto& o) { o.pokeBlock = c.poke; }),
             [&](D& dlg) { shown = Shown(dlg, c.control); });
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

// The levels are read in the normal range, in the extended range and with G-sensor recording off.
// The stored numbers are slider positions, so in both ranges they must come back unchanged.
TEST_F(FNCfgLoad, SlidersShowTheLevelsInBothRanges) {
    struct Case {
        const char* what;
        FNSettings settings;
        std::array<int, 5> positions; // shock, start, steering, braking, sharp turn
        // The top of the sudden-start slider, 9 or 13. It tells the ranges apart where a position
        // cannot, since a position such as 3 fits both.
        int maxStart;
    };
    // The five levels are all different, so two sliders that had traded places would fail the
    // test.
    FNSettings plain;
    plain.shock = 12;
    plain.start = 3;
    plain.steering = 8;
    plain.braking = 9;
    plain.sharpTurn = 1;
    // Shock and steering keep the values of the normal range, which shows that switching to the
    // extended range leaves these two where they were.
    FNSettings extended = plain;
    extended.extended = true;
    extended.start = 1;     // level -4
    extended.braking = 13;  // level 9
    extended.sharpTurn = 4; // level -1
    // The levels stay stored, but with recording off the shock, start, steering and braking
    // sliders stand at 5 whatever the card holds. Sharp turn keeps its stored 1.
    FNSettings noSensors = plain;
    noSensors.gSensor = false;
    const Case cases[] = {
        {"levels as stored", plain, {12, 3, 8, 9, 1}, 9},
        {"extended range", extended, {12, 1, 8, 13, 4}, 13},
        {"G-sensor recording off: sudden start and braking at the middle", noSensors, {5, 5, 5, 5, 1}, 9},
    };
    for (const Case& c : cases) {
        Look(c.settings, {}, [&](D& dlg) {
            EXPECT_EQ(SliderPos(dlg, D::kShock), c.positions[0]) << c.what;
            EXPECT_EQ(SliderPos(dlg, D::kStart), c.positions[1]) << c.what;
            EXPECT_EQ(SliderPos(dlg, D::kSteering), c.positions[2]) << c.what;
            EXPECT_EQ(SliderPos(dlg, D::kBraking), c.positions[3]) << c.what;
            EXPECT_EQ(SliderPos(dlg, D::kSharpTurn), c.positions[4]) << c.what;
            // The range can only be read through the slider class; the cast gives null if the item
            // is of another class, so this line also depends on the control's type.
            auto* start = dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(D::kStart));
            EXPECT_EQ(start->GetRangeMax(), c.maxStart) << c.what;
            // Item 20412 gives the position of the start slider as text, and it must agree with
            // the slider in each range.
            EXPECT_EQ(test_progress::ItemText(dlg, 20412), std::to_string(c.positions[1])) << c.what;
            // The start slider is open only while G-sensor recording is on, whereas the extended
            // range box below stays enabled in all three rows.
            EXPECT_EQ(Enabled(dlg, D::kStart), c.settings.gSensor) << c.what;
            EXPECT_TRUE(Enabled(dlg, D::kIdcExtendedRange)) << c.what;
        });
    }
}

TEST_F(FNCfgLoad, TextsAndChecks) {
    FNSettings s;
    s.cardId = "TRUCK-17";
    s.halfWidth = true;
    s.password = 4711;
    // The minutes are shown and can be edited only with a unit and a limit in minutes. Without a
    // unit the field reads as the placeholder and is disabled.
    s.unit = 1;
    s.sendLimit = 1;
    s.minutes = 45;
    s.model = 62;
    Look(s, {}, [&](D& dlg) {
        EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcCardId), "TRUCK-17");
        EXPECT_TRUE(Checked(dlg, D::kIdcHalfWidthId));
        EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcPassword), "4711");
        // The model appears twice, as a text beside the card's settings and as the choice in the
        // model list, and both have to agree.
        EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcModelName), "WLM-62");
        EXPECT_EQ(Shown(dlg, D::kModel), "WLM-62");
        EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcMinutes), "45");
        EXPECT_TRUE(Enabled(dlg, D::kIdcMinutes));
        EXPECT_EQ(test_progress::ItemText(dlg, 20402), "敏感");
        EXPECT_EQ(test_progress::ItemText(dlg, 20403), "鈍感");
    });
}

// The lists, the placeholders and the controls hidden or disabled for each model and unit.
TEST_F(FNCfgLoad, ListsFollowTheModelAndTheUnit) {
    using Items = std::vector<std::string>;
    const Items twoTypes = {"広角カメラ", "周囲カメラ"};
    const Items fiveTypes = {"広角カメラ", "周囲カメラ", "IRカメラ", "ヒーター付き広角カメラ",
                             "ヒーター付き周囲カメラ"};
    const Items allRates = {"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒",
                            "2コマ/分",  "1コマ/分",  "12コマ/時", "6コマ/時"};
    // The first five entries of the full list are the per-second rates, so this depends on the
    // order above: fastest first, then the rates per minute and per hour.
    const Items perSecond(allRates.begin(), allRates.begin() + 5);
    struct Case {
        const char* what;
        std::function<void(FNSettings&)> set;
        // The checks run inside Look's callback, so they see the open dialog and may ask for list
        // contents as well as states.
        std::function<void(D&)> check;
    };
    const Case cases[] = {
        {"WLM-52: two camera types, no person detection, OSD and output offered",
         [](FNSettings& s) { s.model = 52; },
         [&](D& dlg) {
             EXPECT_EQ(ItemsOf(dlg, D::kMainCamera), twoTypes);
             EXPECT_EQ(ItemsOf(dlg, D::kSubCameraType), twoTypes);
             EXPECT_FALSE(Visible(dlg, D::kIdcPersonDetection));
             EXPECT_TRUE(Enabled(dlg, D::kOsd));
             EXPECT_TRUE(Enabled(dlg, D::kOutput));
             EXPECT_EQ(ItemsOf(dlg, D::kOutput),
                       (Items{"OFF", "ON", "ON(左右反転)", "ON(上下反転)", "ON(上下左右反転)"}));
             // The buttons for the output camera open when the picture output is on. This row
             // leaves the output at its default; the row that sets output to 1 finds both enabled.
             EXPECT_FALSE(Enabled(dlg, D::kIdcOutputMain));
         }},
        {"WLM-62: five camera types", [](FNSettings& s) { s.model = 62; },
         [&](D& dlg) {
             EXPECT_EQ(ItemsOf(dlg, D::kMainCamera), fiveTypes);
             EXPECT_EQ(ItemsOf(dlg, D::kSubCameraType), fiveTypes);
             EXPECT_FALSE(Visible(dlg, D::kIdcPersonDetection));
         }},
        {"WLM-63: output fixed on, OSD not offered, person detection shown",
         [](FNSettings& s) { s.model = 63; },
         [&](D& dlg) {
             EXPECT_EQ(ItemsOf(dlg, D::kMainCamera), fiveTypes);
             EXPECT_TRUE(Visible(dlg, D::kIdcPersonDetection));
             // The row sets no output, yet the control shows ON: for this model the output does
             // not depend on the setting.
             EXPECT_EQ(Shown(dlg, D::kOutput), "ON");
             EXPECT_FALSE(Enabled(dlg, D::kOutput));
             // Output is on here, but unlike on the other models that does not open the choice of
             // camera.
             EXPECT_FALSE(Enabled(dlg, D::kIdcOutputMain));
             EXPECT_EQ(ItemsOf(dlg, D::kOsd), Items{"---"});
             EXPECT_FALSE(Enabled(dlg, D::kOsd));
         }},
        {"picture output on from the sub camera",
         [](FNSettings& s) {
             s.output = 1;
             s.outputFromSub = true;
         },
         [&](D& dlg) {
             EXPECT_TRUE(Enabled(dlg, D::kIdcOutputMain));
             EXPECT_TRUE(Enabled(dlg, D::kIdcOutputSub));
             // The two buttons exclude each other, so both are checked: one must be on and the
             // other off.
             EXPECT_TRUE(Checked(dlg, D::kIdcOutputSub));
             EXPECT_FALSE(Checked(dlg, D::kIdcOutputMain));
         }},
        {"no unit: the transmission group is empty and history may be off", [](FNSettings& s) { s.unit = 0; },
         [&](D& dlg) {
             // An empty control still holds one entry, the placeholder, and is disabled. The
             // number printed on failure tells which control of the group broke the rule.
             for (int id : {D::kKind, D::kRoute, D::kSendMethod, D::kSendCameras, D::kSendMainRes,
                            D::kSendSubRes, D::kSendAudio, D::kSendLimit}) {
                 EXPECT_EQ(ItemsOf(dlg, id), Items{"---"}) << id;
                 EXPECT_FALSE(Enabled(dlg, id)) << id;
             }
             // Here the last entry is a real choice, no history, and not the sign of an empty
             // list. It is offered only without a unit.
             EXPECT_EQ(ItemsOf(dlg, D::kHistoryTime), (Items{"24時間", "168時間", "480時間", "---"}));
             EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcMinutes), "---");
             EXPECT_FALSE(Enabled(dlg, D::kIdcMinutes));
         }},
        {"no history: its rate and overwrite are placeholders", [](FNSettings& s) { s.historyTime = 3; },
         [&](D& dlg) {
             EXPECT_EQ(ItemsOf(dlg, D::kHistoryRate), Items{"---"});
             EXPECT_FALSE(Enabled(dlg, D::kHistoryRate));
             EXPECT_EQ(ItemsOf(dlg, D::kOwHistory), Items{"---"});
             EXPECT_FALSE(Enabled(dlg, 20312));
         }},
        {"a unit: no history is not offered; the kinds and the send limit are",
         [](FNSettings& s) {
             s.unit = 3;
             s.route = 1;
             // 5 is 1 + 4, continuous and history. The row checks the whole list, so the kind
             // matters only in being one that sends something.
             s.kind = 5;
         },
         [&](D& dlg) {
             EXPECT_EQ(ItemsOf(dlg, D::kHistoryTime), (Items{"24時間", "168時間", "480時間"}));
             EXPECT_EQ(ItemsOf(dlg, D::kKind),
                       (Items{"なし", "常時録画", "イベント記録", "常時＋イベント", "履歴記録", "常時+履歴",
                              "イベント+履歴", "常時+イベント+履歴"}));
             EXPECT_EQ(ItemsOf(dlg, D::kSendLimit), (Items{"送信なし", "時間指定", "無制限"}));
             // On the second route there is a single resolution for the transmission, 720P, and it
             // is not taken from the recording.
             EXPECT_EQ(ItemsOf(dlg, D::kSendMainRes), Items{"720P"});
             EXPECT_TRUE(Enabled(dlg, D::kSendMainRate));
             EXPECT_TRUE(Enabled(dlg, D::kSendMethod));
         }},
        {"first route: the transmission follows the recording",
         [](FNSettings& s) {
             s.unit = 1;
             s.route = 0;
             s.kind = 3;
             // A resolution other than 720P makes it visible that the first route copies the
             // recording: 2 gives 1536x1080 in the transmission list.
             s.mainRes = 2;
         },
         [&](D& dlg) {
             EXPECT_EQ(ItemsOf(dlg, D::kSendMainRes), Items{"1536x1080"});
             EXPECT_FALSE(Enabled(dlg, D::kSendMainRes));
             EXPECT_FALSE(Enabled(dlg, D::kSendMainRate));
             EXPECT_FALSE(Enabled(dlg, D::kSendAudio));
             EXPECT_FALSE(Enabled(dlg, D::kSendMethod));
         }},
        {"event recording: per-second rates only and no continuous overwrite",
         [](FNSettings& s) {
             s.method = 1;
             // Position 2, 10 per second, lies within the five rates this method offers, so the
             // stored rate itself needs no replacement.
             s.mainRate = 2;
             s.subRate = 2;
         },
         [&](D& dlg) {
             EXPECT_EQ(ItemsOf(dlg, D::kMainRate), perSecond);
             EXPECT_EQ(ItemsOf(dlg, D::kOwContinuous), Items{"---"});
             EXPECT_TRUE(Enabled(dlg, D::kOwEvent));
             // The separate display of the event frames belongs to recording both ways. With event
             // recording alone it is hidden.
             EXPECT_FALSE(Visible(dlg, D::kIdcMainEventFrames));
         }},
        {"continuous recording: no event time and no event overwrite", [](FNSettings& s) { s.method = 0; },
         [&](D& dlg) {
             EXPECT_EQ(ItemsOf(dlg, D::kMainRate), allRates);
             EXPECT_EQ(ItemsOf(dlg, D::kEventTime), Items{"---"});
             EXPECT_FALSE(Enabled(dlg, D::kEventTime));
             EXPECT_EQ(ItemsOf(dlg, D::kOwEvent), Items{"---"});
         }},
        {"both: event frames shown with their rates",
         [](FNSettings& s) {
             s.method = 2;
             // The cameras get different rates so that the two texts cannot be mixed up unnoticed:
             // 2 gives 10 per second for the main camera, 3 gives 5 for the sub camera.
             s.mainRate = 2;
             s.subRate = 3;
         },
         [&](D& dlg) {
             EXPECT_TRUE(Visible(dlg, D::kIdcMainEventFrames));
             EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcMainEventFrames), "10コマ/秒");
             EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcSubEventFrames), "5コマ/秒");
         }},
        {"two 1080P cameras at 30 per second cannot record both ways",
         [](FNSettings& s) {
             // The card starts with continuous recording, a method that remains in the shortened
             // list, so the check is about the missing third entry alone.
             s.method = 0;
             s.mainRes = 3;
             s.subRes = 3;
             s.mainRate = 0;
             s.subRate = 0;
         },
         [&](D& dlg) {
             EXPECT_EQ(ItemsOf(dlg, D::kMethod), (Items{"常時録画", "イベント記録"}));
         }},
        {"sub camera off: its lists are placeholders", [](FNSettings& s) { s.subOn = false; },
         [&](D& dlg) {
             for (int id : {D::kSubRes, D::kSubRate, D::kSubCameraType}) {
                 EXPECT_EQ(ItemsOf(dlg, id), Items{"---"}) << id;
                 EXPECT_FALSE(Enabled(dlg, id)) << id;
             }
             EXPECT_EQ(test_progress::ItemText(dlg, D::kIdcSubEventFrames), "---");
         }},
        {"sub resolutions up to the main camera's",
         [](FNSettings& s) {
             // The list runs from position 0 to the main camera's position, so a main resolution
             // of 2 gives three entries and leaves 1080P out.
             s.mainRes = 2;
             s.subRes = 1;
         },
         [&](D& dlg) {
             EXPECT_EQ(ItemsOf(dlg, D::kSubRes), (Items{"VGA", "720P", "1536x1080"}));
         }},
        {"voltage monitoring off: no voltage", [](FNSettings& s) { s.voltage = false; },
         [&](D& dlg) {
             EXPECT_EQ(ItemsOf(dlg, D::kVoltage), Items{"---"});
             EXPECT_FALSE(Enabled(dlg, 20774));
         }},
        {"no recordings newer than the card's counters: nothing to back up", [](FNSettings&) {},
         [&](D& dlg) { EXPECT_FALSE(Enabled(dlg, D::kIdcBackup)); }},
    };
    for (const Case& c : cases) {
        // The checks stand in the rows' own functions and do not print the row's name, so the
        // trace adds it to each failure.
        SCOPED_TRACE(c.what);
        FNSettings settings;
        c.set(settings);
        Look(settings, {}, c.check);
    }
}

// The last row of the table above uses the same default settings without newer recordings and
// finds the backup button disabled, so the newer recordings alone make the difference.
TEST_F(FNCfgLoad, ACardWithNewerRecordingsCanBeBackedUp) {
    Look(FNSettings{}, With([](auto& o) { o.newerLogs = true; }),
         [](D& dlg) { EXPECT_TRUE(Enabled(dlg, D::kIdcBackup)); });
}

TEST_F(FNCfgLoad, ReadOnlyDisablesWhatWritesAndClosesWithoutAQuestion) {
    FNCard card(FNSettings{});
    // The card's contents are noted before the dialog opens and compared after it closes, so a
    // write made at any point in between would show.
    const auto before = card.NonZeroSectors();
    AnsweringPresenter prompts;
    D dlg;
    FNLaunch launch;
    launch.readOnly = 1;
    const INT_PTR result = RunFN(
        dlg, card,
        [&] {
            // The elements of a braced list in a range loop must share one type, which is why IDOK
            // is converted.
            for (int id : {D::kIdcFormat, D::kIdcDeleteData, D::kIdcBackup, static_cast<int>(IDOK),
                           D::kIdcModelChange}) {
                EXPECT_FALSE(Enabled(dlg, id)) << id;
            }
            EXPECT_EQ(test_progress::ItemText(dlg, IDCANCEL), "閉じる");
            // Choosing a method gives the dialog something that could be asked about on closing.
            // Without this step the missing question at the end would prove little. The list stays
            // enabled, so read-only mode does not lock the settings themselves.
            Choose(dlg, D::kMethod, 0);
            EXPECT_TRUE(Enabled(dlg, D::kMethod));
            // The button is clicked, rather than the dialog ended directly, so that its closing
            // handler runs and has its chance to ask.
            Click(dlg, IDCANCEL);
        },
        launch);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_EQ(card.NonZeroSectors(), before);
}

TEST_F(FNCfgLoad, TheClockComesFromTheLastValidLineOfTimeIni) {
    // The config files are put into the card's file system with an outside tool. Where it is not
    // installed the test is skipped, since a failure would say nothing about the dialog.
    if (!fixtures::HaveTool("mcopy")) {
        GTEST_SKIP() << "mtools is not installed";
    }
    struct Case {
        const char* what;
        // No value means that the file is not written at all, which is different from a file
        // without a valid line.
        std::optional<std::string> timeIni;
        bool checked;
        std::optional<CTime> shown; // none: the current time
    };
    // A line counts only if its date exists. In the second row 30 February is last but dropped, so
    // the line before it wins; 29 February is valid because 2024 is a leap year. With no valid
    // line the box is unchecked and the current time is shown.
    const Case cases[] = {
        {"one line", "[SET]\r\nLOCALTIME=2024.05.01;13:05:09", true, CTime(2024, 5, 1, 13, 5, 9)},
        {"the last valid line wins",
         "[SET]\r\nLOCALTIME=2023.01.02;03:04:05\r\nLOCALTIME=2024.02.29;23:59:58\r\nLOCALTIME=2024.02.30;01:"
         "00:00",
         true, CTime(2024, 2, 29, 23, 59, 58)},
        {"30 February alone", "[SET]\r\nLOCALTIME=2024.02.30;10:00:00", false, std::nullopt},
        {"no time.ini", std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // A config file needs a file system on the card to go into, and it has to be there before
        // the dialog loads the card.
        FNCard card(FNSettings{}, With([](auto& o) { o.fileSystem = true; }));
        if (c.timeIni) {
            PutConfigFile(card, "time.ini", *c.timeIni);
        }
        // Taken before the dialog opens. Together with the time read at the end it brackets the
        // moment at which the dialog may have taken the current time.
        const CTime before = CTime::GetCurrentTime();
        bool checked = false;
        bool pickersOn = false;
        CTime date;
        CTime time;
        AnsweringPresenter prompts;
        D dlg;
        RunFN(dlg, card, [&] {
            checked = Checked(dlg, D::kIdcSetDateTime);
            pickersOn = Enabled(dlg, D::kIdcDate) && Enabled(dlg, D::kIdcTime);
            // Both pickers are read while the window is open. Each returns a full date and time,
            // of which only its own half is used below.
            dynamic_cast<CDateTimeCtrl*>(dlg.GetDlgItem(D::kIdcDate))->GetTime(date);
            dynamic_cast<CDateTimeCtrl*>(dlg.GetDlgItem(D::kIdcTime))->GetTime(time);
            dlg.EndDialog(IDCANCEL);
        });
        // The date from the date picker, the time of day from the time picker.
        const CTime shown(date.GetYear(), date.GetMonth(), date.GetDay(), time.GetHour(), time.GetMinute(),
                          time.GetSecond());
        EXPECT_EQ(checked, c.checked) << c.what;
        // The pickers follow the check box: they are open for editing only when the card supplied
        // a time.
        EXPECT_EQ(pickersOn, c.checked) << c.what;
        if (c.shown) {
            EXPECT_EQ(shown.GetTime(), c.shown->GetTime()) << c.what;
        } else {
            // The current time has no fixed value to compare with, so it must lie between the two
            // readings, with a second to spare on either side.
            EXPECT_GE(shown.GetTime(), before.GetTime() - 1) << c.what;
            EXPECT_LE(shown.GetTime(), CTime::GetCurrentTime().GetTime() + 1) << c.what;
        }
    }
}

TEST_F(FNCfgLoad, AngleDetectionFollowsSelfadjIni) {
    if (!fixtures::HaveTool("mcopy")) {
        GTEST_SKIP() << "mtools is not installed";
    }
    // The two runs differ only in whether the card has selfadj.ini, and the check box must follow
    // that.
    for (const bool present : {true, false}) {
        FNCard card(FNSettings{}, With([](auto& o) { o.fileSystem = true; }));
        if (present) {
            PutConfigFile(card, "selfadj.ini", "");
        }
        AnsweringPresenter prompts;
        D dlg;
        // The value starts as the opposite of what is expected, so the test also fails if the
        // callback is never run.
        bool checked = !present;
        RunFN(dlg, card, [&] {
            checked = Checked(dlg, D::kIdcAngleDetection);
            dlg.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(checked, present);
    }
}

// The dialog as each model shows it, with a communication unit, with a red choice, and read-only;
// saved as pictures when CORVANE_SCREENSHOT_DIR is set.
TEST_F(FNCfgLoad, EachModelShowsItsOwnSettings) {
    struct Case {
        const char* picture;
        std::function<void(FNSettings&)> set;
        BYTE readOnly;
        // Runs before the picture is taken, so whatever it does to the dialog is visible in the
        // picture and counts in the search for red.
        std::function<void(D&)> act;
        // The model named beside the card's settings, and whether a colour list shows red.
        const char* name;
        bool red;
    };
    // These rows show the dialog just as it was loaded, so there is nothing to do before the
    // picture.
    auto none = [](D&) {};
    const Case cases[] = {
        {"recording_settings_wlm52.png", [](FNSettings& s) { s.model = 52; }, 0, none, "WLM-52", false},
        {"recording_settings_wlm62_telvo.png",
         [](FNSettings& s) {
             s.model = 62;
             s.unit = 3;
             s.route = 1;
             s.kind = 3;
             // Both cameras are sent, each at 5 per second, so the transmission controls of both
             // have something to show. None of these choices is marked red.
             s.sendCameras = 2;
             s.sendMainRate = 3;
             s.sendSubRate = 3;
             s.voltage = true;
             s.voltageLevel = 6;
         },
         0, none, "WLM-62", false},
        {"recording_settings_wlm63.png",
         [](FNSettings& s) {
             s.model = 63;
             s.output = 1;
         },
         0, none, "WLM-63", false},
        // Telvo-1 sending the main camera's continuous recordings on the first route allows 5
        // frames a second at most: 15 shows red.
        {"recording_settings_fn_restricted.png",
         [](FNSettings& s) {
             s.unit = 3;
             // The first route ties the transmission to the recording, so the unit's limit falls
             // on the recording rate. On the second route the transmission has a rate of its own.
             s.route = 0;
             s.kind = 1;
             s.method = 0;
             s.mainRes = 0;
             s.subOn = false;
         },
         0, none, "WLM-52", true},
        {"recording_settings_fn_read_only.png", [](FNSettings& s) { s.model = 62; }, 1, none, "WLM-62",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        FNSettings settings;
        c.set(settings);
        // Newer recordings make the backup button available in the pictures, except in the
        // read-only row, where it stays disabled regardless.
        FNCard card(settings, With([](auto& o) { o.newerLogs = true; }));
        AnsweringPresenter prompts;
        D dlg;
        FNLaunch launch;
        launch.readOnly = c.readOnly;
        std::string name;
        bool red = false;
        RunFN(
            dlg, card,
            [&] {
                c.act(dlg);
                // The picture is taken after the row's action and before the dialog ends, while
                // the window still exists.
                test_progress::SaveScreenshot(dlg, c.picture);
                name = test_progress::ItemText(dlg, D::kIdcModelName);
                for (int id : {D::kMainRate, D::kSubRate, D::kEventTime, D::kKind, D::kSendMainRate,
                               D::kSendSubRate}) {
                    // One marked list is enough, and the result does not tell which one it was.
                    // The six items must be colour lists, since the result of the cast is used
                    // without a test for null.
                    red = red || dynamic_cast<CClrComboBox*>(dlg.GetDlgItem(id))->ShowsMarkedChoice();
                }
                dlg.EndDialog(IDCANCEL);
            },
            launch);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(red, c.red);
    }
}

// Without its window (the path the settings fuzz target takes) the dialog loads the card as it
// does with its window: the same choices in every list and the same setting words.
TEST_F(FNCfgLoad, TheWindowFreeOpenLoadsWhatTheWindowShows) {
    struct Case {
        const char* what;
        std::function<void(FNSettings&)> set;
    };
    const Case cases[] = {
        {"the defaults", [](FNSettings&) {}},
        {"a WLM-63 with the second route of a Telvo-1",
         [](FNSettings& s) {
             s.model = 63;
             s.unit = 3;
             s.route = 1;
             s.kind = 3;
             s.sendCameras = 2;
         }},
        {"event recording, no sub camera, extended range",
         [](FNSettings& s) {
             s.method = 1;
             s.subOn = false;
             s.extended = true;
             s.voltage = true;
         }},
        // The output camera is held by two radio buttons in the window: word 1's bit 31 (main) and
        // word 2's bit 27 (sub) must come out the same without them.
        {"picture output from the sub camera",
         [](FNSettings& s) {
             s.output = 2;
             s.outputFromSub = true;
         }},
        {"a WLM-63 putting out the sub camera's picture",
         [](FNSettings& s) {
             // This model's output is fixed on, so the row sets only the camera.
             s.model = 63;
             s.outputFromSub = true;
         }},
    };
    // The lists whose choice is compared. They cover recording, transmission, sound, output and
    // sensors, so a choice made differently without a window shows here even where the setting
    // words agree.
    const int combos[] = {D::kMethod, D::kMainRes, D::kMainRate,       D::kMainCamera, D::kSubCamera,
                          D::kSubRes, D::kSubRate, D::kEventTime,      D::kAudio,      D::kHistoryTime,
                          D::kUnit,   D::kRoute,   D::kSendCameras,    D::kKind,       D::kSendLimit,
                          D::kVolume, D::kOutput,  D::kVoltageMonitor, D::kGSensor,    D::kGyro};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNSettings settings;
        c.set(settings);
        // Both dialogs load this one card. The first is ended without saving, so the second finds
        // the same contents.
        FNCard card(settings);
        AnsweringPresenter prompts;
        D shown;
        // The dialog is ended at once. The choices and words are asked for after its run is over,
        // so they come from what the dialog object keeps and not from live controls.
        RunFN(shown, card, [&] { shown.EndDialog(IDCANCEL); });
        // The launch data holds the address of this variable, so it has to live until the second
        // dialog has been opened.
        short cameraHeight = 200;
        // RunFN is not used for the second dialog, so its launch data is filled in here by hand,
        // including the card's data, its folder and its reader.
        CfgLaunch launch;
        launch.data = &card.data;
        launch.modelNumber = -1;
        launch.allowedMask = 0xFFFFFFFF;
        launch.dataPath = CString(card.dir.path().c_str());
        launch.callerA = &cameraHeight;
        launch.callerB = &card.reader;
        D windowFree;
        // The launch data has to be set first, because Open loads the card from it.
        windowFree.SetLaunch(launch);
        windowFree.Open();
        // Without this check the comparison could pass with two windows and say nothing about the
        // window-free path.
        EXPECT_EQ(0, windowFree.GetSafeHwnd());
        for (const int id : combos) {
            EXPECT_EQ(shown.SelectionOf(id), windowFree.SelectionOf(id)) << "combo " << id;
        }
        // The words are counted from 1 in the messages, so index 0 is reported as word 1, the
        // numbering used in the remark on the output camera above.
        for (std::size_t w = 0; w < shown.GetLoadedWords().w.size(); ++w) {
            EXPECT_EQ(shown.GetLoadedWords().w[w], windowFree.GetLoadedWords().w[w]) << "word " << w + 1;
        }
        // These values are kept beside the array of words, so the loop does not reach them and
        // each is compared by itself.
        EXPECT_EQ(shown.GetLoadedWords().sensitivity, windowFree.GetLoadedWords().sensitivity);
        EXPECT_EQ(shown.GetLoadedWords().gyro, windowFree.GetLoadedWords().gyro);
        EXPECT_EQ(shown.GetLoadedWords().voltage, windowFree.GetLoadedWords().voltage);
        EXPECT_EQ(shown.GetLoadedModelEntry(), windowFree.GetLoadedModelEntry());
        EXPECT_EQ(shown.GetWorkDetectionValues().v1, windowFree.GetWorkDetectionValues().v1);
    }
}

} // namespace

} // namespace fn_cfg_load_tests
