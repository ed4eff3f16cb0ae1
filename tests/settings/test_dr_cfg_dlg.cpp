// The older group's settings dialog on folders in the layout of its cards: what loading shows for
// each model and side file, the setting word given back unchanged by loading and packing, the
// handlers that rebuild the dependent controls, and the model change that keeps what the other
// model group does not offer.
#include "tests/settings/dr_cfg_test_support.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "cardformat/card_password.h"
#include "platform/core/app_messages.h"
#include "platform/ui/date_time_ctrl.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/dr_cfg_values.h"

#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace dr_cfg_dlg_tests {

namespace {

using namespace dr_test;
using settings_test::AnsweringPresenter;
using settings_test::Checked;
using settings_test::Choose;
using settings_test::Click;
using settings_test::Enabled;
using settings_test::IsNewest;
using settings_test::ItemsOf;
using Strings = std::vector<std::string>;

constexpr int kMethod = CDRCfgDLG::kIdcMethod;
constexpr int kSize = CDRCfgDLG::kIdcImageSize;
constexpr int kRate = CDRCfgDLG::kIdcFrameRate;
constexpr int kEventTime = CDRCfgDLG::kIdcEventTime;
constexpr int kParkRate = CDRCfgDLG::kIdcParkingRate;
constexpr int kPulse = CDRCfgDLG::kIdcPulse;
constexpr int kModel = CDRCfgDLG::kIdcModel;

// A selection is checked by its place in these lists, so the same rate has different numbers: 15
// frames per second is item 3 here and item 1 in the event list.
const Strings kOldRatesContinuous = {"1コマ/秒", "5コマ/秒", "10コマ/秒", "15コマ/秒"};
const Strings kRatesEvent = {"10コマ/秒", "15コマ/秒", "30コマ/秒"};
// The label gives the seconds before and after the event and their sum, as in 12 + 8 = 20. These
// are the entries left at 30 frames per second, where the two 30-second times are not offered.
const Strings kThreeTimes = {"10,10 [20秒]", "12,8 [20秒]", "15,5 [20秒]"};
const Strings kFiveTimes = {"10,10 [20秒]", "12,8 [20秒]", "15,5 [20秒]", "18,12 [30秒]", "20,10 [30秒]"};
// The places in this list are the numbers passed to ChangeModel: 0 is VT-05, 3 is VT-08 and 4 is
// VT-13. They hold as long as the mask offers all the models.
const Strings kAllModels = {"VT-05", "VT-06", "VT-07", "VT-08", "VT-13", "VT-14"};

// The fixed time zone keeps the clock values of the time.ini cases from depending on the machine
// that runs the tests.
class DrCfgDlg : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// The control is used without a null check, so the id must be that of a date or time picker in an
// open dialog.
CTime PickerTime(CDialog& dlg, int id) {
    CTime time;
    dynamic_cast<CDateTimeCtrl*>(dlg.GetDlgItem(id))->GetTime(time);
    return time;
}

// Each case writes a card folder, opens the dialog on it and runs its check while the controls
// exist. The checks look at lists, selections and enabled states together, because a control can
// hold the right value and still be wrongly offered for the model.
TEST_F(DrCfgDlg, LoadingLaysTheControlsOutForEachModel) {
    struct LoadCase {
        const char* name;
        IniLines ini;
        FolderOptions options;
        std::vector<std::pair<std::string, std::string>> config;
        // Selects the models offered in the combo: all bits set offers the six of kAllModels, and
        // 0x200 leaves VT-13 alone.
        DWORD mask;
        BYTE folderMode;
        std::function<void(CDRCfgDLG&)> check;
        // Null for the cases that save no picture.
        const char* screenshot;
    };
    const LoadCase cases[] = {
        {"VT-05 whose ACCSEN is 5: easy mode at 3 of 5, no angle detection",
         Vt05Lines().Set("ACCSEN", "5"),
         {},
         {{"selfadj.ini", ""}},
         0xFFFFFFFF,
         0,
         [](CDRCfgDLG& dlg) {
             EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcModelName), "VT-05");
             EXPECT_EQ(Selected(dlg, kModel), 0);
             EXPECT_EQ(ItemsOf(dlg, kModel), kAllModels);
             EXPECT_EQ(ItemsOf(dlg, kMethod), (Strings{"常時録画", "イベント記録", "常時＋イベント"}));
             EXPECT_EQ(ItemsOf(dlg, kSize), (Strings{"320x240", "640x480"}));
             EXPECT_EQ(Selected(dlg, kSize), 1);
             EXPECT_EQ(ItemsOf(dlg, kRate), kOldRatesContinuous);
             EXPECT_EQ(Selected(dlg, kRate), 3);
             EXPECT_TRUE(Checked(dlg, CDRCfgDLG::kIdcEasyMode));
             // The overall position comes first, then the three single ones. The last number
             // agrees with the highest step of the scale, 5 for this model and 9 for VT-13.
             EXPECT_EQ(Positions(dlg), (std::vector<int>{3, 3, 3, 3, 5}));
             // Easy mode puts the overall trackbar in charge, so it is enabled and the single ones
             // are not; outside easy mode it is the other way round.
             EXPECT_TRUE(Enabled(dlg, CDRCfgDLG::kIdcFirstSlider));
             EXPECT_FALSE(Enabled(dlg, CDRCfgDLG::kIdcFirstSlider + 1));
             EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcEndLabelHigh), "鈍感\n(5)");
             EXPECT_FALSE(Checked(dlg, CDRCfgDLG::kIdcAngleDetection));
             EXPECT_FALSE(Enabled(dlg, CDRCfgDLG::kIdcAngleDetection));
             EXPECT_FALSE(Enabled(dlg, CDRCfgDLG::kIdcPassword));
             EXPECT_FALSE(Enabled(dlg, CDRCfgDLG::kIdcParking));
             // A combo with nothing to offer holds this one item and does not stay empty.
             EXPECT_EQ(ItemsOf(dlg, kParkRate), Strings{"---"});
             EXPECT_FALSE(Checked(dlg, CDRCfgDLG::kIdcRecordAudio));
             EXPECT_FALSE(Enabled(dlg, CDRCfgDLG::kIdcRecordAudio));
             EXPECT_FALSE(Visible(dlg, CDRCfgDLG::kIdcHistory));
             EXPECT_EQ(ItemsOf(dlg, kPulse), Strings{"---"});
             EXPECT_FALSE(Enabled(dlg, kPulse));
             EXPECT_TRUE(Checked(dlg, CDRCfgDLG::kIdcCardFormat));
             EXPECT_EQ(ItemsOf(dlg, kEventTime), Strings{"---"});
         },
         "dr_cfg_vt05.png"},
        {"VT-08 by events at 30 frames per second: eight pulses, three event times, positions from a "
         "recorder's nine steps",
         Vt08Lines()
             .Set("ACCSEN", "13")
             .Set("ACCSENX", "0")
             .Set("SEN1X", "07,00,00,00,00")
             .Set("ACCSENY", "4")
             .Set("ACCSENZ", "9")
             .Set("CARPULSETYPE", "2")
             .Set("RECINGMODE1", "2")
             .Set("PRERECINT1", "30")
             .Set("PRERECTIME1", "18")
             .Set("POSTRECTIME1", "12"),
         {},
         {},
         0xFFFFFFFF,
         0,
         [](CDRCfgDLG& dlg) {
             EXPECT_EQ(Selected(dlg, kModel), 3);
             EXPECT_TRUE(Checked(dlg, CDRCfgDLG::kIdcEasyMode));
             // Stored steps run to 9 and this model shows 5, so a step is halved and rounded up:
             // the 07 of SEN1X becomes (7 + 1) / 2 = 4.
             EXPECT_EQ(Positions(dlg), (std::vector<int>{4, 4, 5, 5, 5}));
             EXPECT_EQ(ItemsOf(dlg, kPulse), dr_items::kPulses);
             // The stored 2 stands on item 3, one place further on; in the model change test a
             // stored 4 stands on item 5 in the same way.
             EXPECT_EQ(Selected(dlg, kPulse), 3);
             EXPECT_TRUE(Enabled(dlg, kPulse));
             EXPECT_EQ(ItemsOf(dlg, kRate), kRatesEvent);
             EXPECT_EQ(Selected(dlg, kRate), 2);
             // A stored 30-second time is not offered at 30 frames per second.
             EXPECT_EQ(ItemsOf(dlg, kEventTime), kThreeTimes);
             // The stored 18 and 12 seconds have no item in the shorter list, so the selection
             // falls back to the first one.
             EXPECT_EQ(Selected(dlg, kEventTime), 0);
             EXPECT_FALSE(Checked(dlg, CDRCfgDLG::kIdcCardFormat));
             EXPECT_FALSE(Enabled(dlg, CDRCfgDLG::kIdcCardFormat));
             EXPECT_TRUE(Enabled(dlg, CDRCfgDLG::kIdcAngleDetection));
         },
         "dr_cfg_vt08.png"},
        {"VT-13 by events at 1280x960 with a password and a time to set",
         Vt13Lines()
             .Set("RECINGMODE1", "2")
             .Set("PREFIELD1", "6")
             .Set("POSTFIELD1", "6")
             .Set("PRERECTIME1", "12")
             .Set("POSTRECTIME1", "8")
             .Set("SEN3X", "03,00,00,00,00")
             .Set("SEN3Y", "09,00,00,00,00")
             .Set("SEN3Z", "00,00,00,00,00")
             .Set("ACCSENZ", "1")
             .Set("ACCSEN", "12")
             .Set("GPSRECTIME", "480")
             .Set("PASSWORD", std::to_string(EncodeCardPassword(2580))),
         {.audioFolders = true},
         {{"time.ini", "[SET]\r\nLOCALTIME=2023.04.05;06:07:08"}, {"sdid.ini", kBom + "sdid=車両-01"}},
         0xFFFFFFFF,
         0,
         [](CDRCfgDLG& dlg) {
             EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcModelName), "VT-13");
             EXPECT_EQ(Selected(dlg, kModel), 4);
             EXPECT_EQ(ItemsOf(dlg, kMethod), (Strings{"常時録画", "イベント記録"}));
             EXPECT_EQ(ItemsOf(dlg, kSize), (Strings{"640x480", "1280x960"}));
             // 1280x960 is item 1 for VT-13, the same place that 640x480 has for the older models,
             // so the number alone does not name a size.
             EXPECT_EQ(Selected(dlg, kSize), 1);
             EXPECT_EQ(ItemsOf(dlg, kRate), (Strings{"10コマ/秒", "15コマ/秒"}));
             EXPECT_EQ(Selected(dlg, kRate), 1);
             EXPECT_EQ(ItemsOf(dlg, kEventTime), kFiveTimes);
             // The stored 12 seconds before and 8 after pick the second item. At 15 frames per
             // second all five times are on offer.
             EXPECT_EQ(Selected(dlg, kEventTime), 1);
             // Z stored as 0 comes from ACCSENZ on the nine-step scale.
             EXPECT_EQ(Positions(dlg), (std::vector<int>{7, 3, 9, 1, 9}));
             // The overall position of 7 is kept and shown although the single trackbars are the
             // ones in use.
             EXPECT_FALSE(Checked(dlg, CDRCfgDLG::kIdcEasyMode));
             // The card holds the password in encoded form, so this also shows that loading
             // decodes it.
             EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcPassword), "2580");
             EXPECT_TRUE(Visible(dlg, CDRCfgDLG::kIdcHistory));
             EXPECT_EQ(Selected(dlg, CDRCfgDLG::kIdcHistory), 2);
             EXPECT_FALSE(Visible(dlg, kPulse));
             EXPECT_FALSE(Enabled(dlg, CDRCfgDLG::kIdcParking));
             EXPECT_TRUE(Enabled(dlg, CDRCfgDLG::kIdcRecordAudio));
             EXPECT_TRUE(Checked(dlg, CDRCfgDLG::kIdcSetDateTime));
             // A usable clock in time.ini both sets the check and enables the two pickers. Both
             // are filled from the one LOCALTIME value, the date from its first half and the time
             // from its second.
             EXPECT_TRUE(Enabled(dlg, CDRCfgDLG::kIdcDate));
             EXPECT_TRUE(Enabled(dlg, CDRCfgDLG::kIdcTime));
             EXPECT_EQ(PickerTime(dlg, CDRCfgDLG::kIdcDate).Format("%Y-%m-%d").str(), "2023-04-05");
             EXPECT_EQ(PickerTime(dlg, CDRCfgDLG::kIdcTime).Format("%H:%M:%S").str(), "06:07:08");
             EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcCardId), "車両-01");
             EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcEndLabelHigh), "鈍感\n(9)");
         },
         "dr_cfg_vt13.png"},
        {"VT-14 without the card-format function, an sdid.ini without the mark",
         Vt14Lines(),
         {.audioFolders = true},
         {{"sdid.ini", "sdid=TRUCK 7\r\n"}},
         0xFFFFFFFF,
         0,
         [](CDRCfgDLG& dlg) {
             EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcModelName), "VT-14");
             EXPECT_FALSE(Checked(dlg, CDRCfgDLG::kIdcCardFormat));
             EXPECT_FALSE(Enabled(dlg, CDRCfgDLG::kIdcCardFormat));
             // The byte order mark is optional, and the line end after the id is not part of it.
             EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcCardId), "TRUCK 7");
             EXPECT_EQ(ItemsOf(dlg, kRate),
                       (Strings{"1コマ/秒", "5コマ/秒", "10コマ/秒", "15コマ/秒", "30コマ/秒"}));
         },
         nullptr},
        {"a card without set.ini or sound folders is VT-06/07",
         Vt06Lines(),
         {.withoutSetIni = true},
         {{"time.ini", "[SET]\r\nLOCALTIME=1900.04.05;06:07:08"}},
         0xFFFFFFFF,
         0,
         [](CDRCfgDLG& dlg) {
             // Without set.ini the card cannot be told apart as VT-06 or VT-07. The label names
             // both, while the combo has to stand on one of them and takes VT-06, item 1.
             EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcModelName), "VT-06/07");
             EXPECT_EQ(dlg.GetCardModelEntry(), kDrEntryCombined);
             EXPECT_EQ(Selected(dlg, kModel), 1);
             EXPECT_EQ(ItemsOf(dlg, kSize), (Strings{"320x240", "640x480"}));
             // The clock in this case lies in the year 1900. It is treated as no clock at all, so
             // the check is off and the pickers are disabled.
             EXPECT_FALSE(Checked(dlg, CDRCfgDLG::kIdcSetDateTime));
             EXPECT_FALSE(Enabled(dlg, CDRCfgDLG::kIdcDate));
         },
         nullptr},
        {"a clock in the year 2999 is not taken",
         Vt06Lines(),
         {},
         {{"time.ini", "[SET]\r\nLOCALTIME=2999.04.05;06:07:08"}},
         0xFFFFFFFF,
         0,
         [](CDRCfgDLG& dlg) {
             EXPECT_FALSE(Checked(dlg, CDRCfgDLG::kIdcSetDateTime));
             EXPECT_FALSE(Enabled(dlg, CDRCfgDLG::kIdcTime));
             // With the stored clock refused, the picker shows the present time. A minute of
             // leeway covers the time between filling the control and reading it.
             EXPECT_LE(
                 std::abs(PickerTime(dlg, CDRCfgDLG::kIdcDate).GetTime() - CTime::GetCurrentTime().GetTime()),
                 60);
         },
         nullptr},
        {"VT-13 with parking mode while recording events",
         Vt13Lines().Set("RECINGMODE1", "2").Set("PARKMODE", "1").Set("PARKFPS", "5"),
         {.audioFolders = true},
         {},
         0xFFFFFFFF,
         0,
         [](CDRCfgDLG& dlg) {
             // The card says parking is on, but recording by events does not offer it. The setting
             // is held back and not lost: the switch to continuous recording below brings it back
             // with its stored rate.
             EXPECT_FALSE(Checked(dlg, CDRCfgDLG::kIdcParking));
             EXPECT_FALSE(Enabled(dlg, CDRCfgDLG::kIdcParking));
             EXPECT_EQ(ItemsOf(dlg, kParkRate), Strings{"---"});
             Choose(dlg, kMethod, 0);
             EXPECT_TRUE(Checked(dlg, CDRCfgDLG::kIdcParking));
             EXPECT_TRUE(Enabled(dlg, CDRCfgDLG::kIdcParking));
             EXPECT_EQ(ItemsOf(dlg, kParkRate), dr_items::kParkingRates);
             // PARKFPS 5 stands on item 3.
             EXPECT_EQ(Selected(dlg, kParkRate), 3);
         },
         nullptr},
        {"only VT-13 offered for a VT-05 card",
         Vt05Lines(),
         {},
         {},
         0x200,
         0,
         [](CDRCfgDLG& dlg) {
             // With one model offered, VT-13 is item 0, so the number of an item depends on the
             // mask. The card's own VT-05 is not on offer, and the other controls still follow it:
             // the small picture sizes and the five-step scale.
             EXPECT_EQ(ItemsOf(dlg, kModel), Strings{"VT-13"});
             EXPECT_EQ(Selected(dlg, kModel), 0);
             EXPECT_EQ(ItemsOf(dlg, kSize), (Strings{"320x240", "640x480"}));
             EXPECT_EQ(Slider(dlg, 0).GetRangeMax(), 5);
         },
         nullptr},
        {"folder mode",
         Vt13Lines(),
         {.audioFolders = true},
         {},
         0xFFFFFFFF,
         1,
         [](CDRCfgDLG& dlg) {
             EXPECT_EQ(Text(dlg, IDOK), "設定を保存");
             EXPECT_EQ(Text(dlg, IDCANCEL), "閉じる");
             EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcCardSettingsLabel), "ファイルの設定");
             // The buttons and the combo that act on a card are out of use in folder mode, while
             // OK stays enabled and saves.
             for (int id :
                  {CDRCfgDLG::kIdcFormat, CDRCfgDLG::kIdcDeleteData, CDRCfgDLG::kIdcModelChange, kModel}) {
                 EXPECT_FALSE(Enabled(dlg, id)) << id;
             }
             EXPECT_TRUE(Enabled(dlg, IDOK));
         },
         "dr_cfg_folder_mode.png"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrFolder folder(c.ini, c.options);
        // The side files have to be in the folder before the dialog opens, because loading reads
        // them.
        for (const auto& [name, bytes] : c.config) {
            folder.WriteConfig(name, bytes);
        }
        CDRCfgDLG dlg;
        RunDr(
            dlg, folder,
            [&] {
                if (c.screenshot != nullptr) {
                    test_progress::SaveScreenshot(dlg, c.screenshot);
                }
                c.check(dlg);
                // Ends the dialog directly, since Cancel would ask about the changes that some of
                // the checks make.
                dlg.EndDialog(IDCANCEL);
            },
            c.folderMode, c.mask);
    }
}

// Packing the controls right after loading gives the loaded word; Cancel, which reads the
// controls back, finds nothing changed and asks nothing.
TEST_F(DrCfgDlg, LoadingThenPackingGivesTheLoadedWordBack) {
    // A setting that loading or packing drops or shifts would make an untouched dialog look
    // changed, and Cancel would ask about it. The cases take models, methods and side files whose
    // controls are laid out differently.
    struct WordCase {
        const char* name;
        IniLines ini;
        FolderOptions options;
        // The word the layout gives these settings, or 0 where the case only proves the round trip.
        DWORD expected;
    };
    // The two given words can be checked by hand in their low byte: 0xB9 is method 1, plus size 2
    // * 4, plus rate 3 * 16, plus 128 for high quality. In the second word 0x10 is rate 1 alone,
    // with method, size and quality at 0.
    const WordCase cases[] = {
        {"VT-13 by events at 1280x960 and 15 frames per second",
         Vt13Lines().Set("RECINGMODE1", "2").Set("PREFIELD1", "6").Set("POSTFIELD1", "6"),
         {.audioFolders = true},
         // method 1, size 2, rate 3, high quality, event time 2, parking off, angle detection off
         0x444B9},
        {"VT-05 continuous at 320x240 low quality, overwrite off",
         Vt05Lines().Set("PREFIELD1", "2").Set("PRESIZE1", "10").Set("RECMOD", "1").Set("PRERECINT1", "5"),
         {},
         // rate 1, overwrite off, parking off, angle detection off (VT-05 has none), audio off
         0x45110},
        {"VT-06 recording both ways", Vt06Lines().Set("RECINGMODE1", "3").Set("PRERECINT1", "10"), {}, 0},
        {"VT-08 with 25 pulses", Vt08Lines().Set("CARPULSETYPE", "5"), {}, 0},
        {"VT-14 continuous with parking",
         Vt14Lines().Set("PARKMODE", "1").Set("PARKFPS", "3"),
         {.audioFolders = true},
         0},
        {"VT-06/07 without set.ini", Vt06Lines(), {.withoutSetIni = true}, 0},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrFolder folder(c.ini, c.options);
        // Made without answers, because no question is expected; Texts() would show one that came
        // up.
        AnsweringPresenter prompts;
        CDRCfgDLG dlg;
        DWORD packed = 0;
        const INT_PTR result = RunDr(dlg, folder, [&] {
            // Taken before Cancel, while the controls that are packed still exist.
            packed = dlg.PackedSettingWord();
            Click(dlg, IDCANCEL);
        });
        EXPECT_EQ(packed, dlg.GetLoadedSettingWord());
        if (c.expected != 0) {
            // Printed in hexadecimal, so a failure can be compared with the expected word digit by
            // digit.
            EXPECT_EQ(dlg.GetLoadedSettingWord(), c.expected) << std::hex << dlg.GetLoadedSettingWord();
        }
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(prompts.Texts().empty());
    }
}

// A change asks before Cancel throws it away; No keeps the dialog and the edit, folder mode asks
// nothing, and a combined card counts VT-06 and VT-07 as its own model.
TEST_F(DrCfgDlg, CancelAsksOnlyAboutRealChanges) {
    const std::string question = "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？";
    struct CancelCase {
        const char* name;
        IniLines ini;
        FolderOptions options;
        BYTE folderMode;
        std::function<void(CDRCfgDLG&)> edit;
        std::vector<int> answers;
        Strings asked;
        // True for the answer No alone. The return value cannot show this, because the callback
        // ends the dialog with IDCANCEL in the end.
        bool staysOpen;
    };
    // In the last two rows the card is the combined VT-06/07: item 2, VT-07, is counted as the
    // model it already has, while item 0, VT-05, is a real change and is asked about.
    const CancelCase cases[] = {
        {"a changed quality, Yes",
         Vt13Lines(),
         {},
         0,
         [](CDRCfgDLG& d) { Choose(d, CDRCfgDLG::kIdcQuality, 0); },
         {IDYES},
         {question},
         false},
        {"a changed quality, No",
         Vt13Lines(),
         {},
         0,
         [](CDRCfgDLG& d) { Choose(d, CDRCfgDLG::kIdcQuality, 0); },
         {IDNO},
         {question},
         true},
        {"folder mode",
         Vt13Lines(),
         {},
         1,
         [](CDRCfgDLG& d) { Choose(d, CDRCfgDLG::kIdcQuality, 0); },
         {},
         {},
         false},
        {"VT-07 chosen for a VT-06/07 card",
         Vt06Lines(),
         {.withoutSetIni = true},
         0,
         [](CDRCfgDLG& d) { ChangeModel(d, 2); },
         {},
         {},
         false},
        {"VT-05 chosen for a VT-06/07 card",
         Vt06Lines(),
         {.withoutSetIni = true},
         0,
         [](CDRCfgDLG& d) { ChangeModel(d, 0); },
         {IDYES},
         {question},
         false},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrFolder folder(c.ini, c.options);
        // The answers are used up in order, one for each question. A row with no answers expects
        // no question either.
        AnsweringPresenter prompts(std::deque<int>(c.answers.begin(), c.answers.end()));
        CDRCfgDLG dlg;
        bool open = false;
        int quality = -1;
        const INT_PTR result = RunDr(
            dlg, folder,
            [&] {
                c.edit(dlg);
                Click(dlg, IDCANCEL);
                // Cancel has been handled by now, so this tells whether the dialog survived it.
                // The quality is read next and is compared just where it did.
                open = IsNewest(dlg);
                quality = Selected(dlg, CDRCfgDLG::kIdcQuality);
                // Needed for the row answered with No, whose dialog would stay open and keep RunDr
                // from returning.
                dlg.EndDialog(IDCANCEL);
            },
            c.folderMode);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(prompts.Texts(), c.asked);
        EXPECT_EQ(open, c.staysOpen);
        if (c.staysOpen) {
            EXPECT_EQ(quality, 0);
        }
    }
}

// Each case acts on the controls as a user would and then checks the ones that depend on them.
// Where a state in between matters, the action checks it itself.
TEST_F(DrCfgDlg, HandlersKeepTheDependentControlsInStep) {
    struct HandlerCase {
        const char* name;
        IniLines ini;
        std::function<void(CDRCfgDLG&)> act;
        std::function<void(CDRCfgDLG&)> check;
    };
    const HandlerCase cases[] = {
        {"old model: 30 frames per second by events become 15 continuous",
         Vt06Lines().Set("RECINGMODE1", "2").Set("PRERECINT1", "30"),
         [](CDRCfgDLG& d) { Choose(d, kMethod, 0); },
         [](CDRCfgDLG& d) {
             EXPECT_EQ(ItemsOf(d, kRate), kOldRatesContinuous);
             // 30 frames per second is not offered for continuous recording on this model, so the
             // next lower rate takes over: 15, item 3 of the longer list.
             EXPECT_EQ(Selected(d, kRate), 3);
             EXPECT_EQ(ItemsOf(d, kEventTime), Strings{"---"});
             EXPECT_FALSE(Enabled(d, kEventTime));
         }},
        {"old model: 1 frame per second continuous becomes 10 by events", Vt06Lines().Set("PRERECINT1", "1"),
         [](CDRCfgDLG& d) { Choose(d, kMethod, 1); },
         [](CDRCfgDLG& d) {
             EXPECT_EQ(ItemsOf(d, kRate), kRatesEvent);
             // The event list starts at 10, so a slower rate moves up to its first item.
             EXPECT_EQ(Selected(d, kRate), 0);
             EXPECT_EQ(ItemsOf(d, kEventTime), kFiveTimes);
             EXPECT_TRUE(Enabled(d, kEventTime));
         }},
        {"old model: 30 frames per second leave the 20-second event times",
         Vt05Lines()
             .Set("RECINGMODE1", "2")
             .Set("PRERECINT1", "10")
             .Set("PRERECTIME1", "18")
             .Set("POSTRECTIME1", "12"),
         [](CDRCfgDLG& d) {
             // Checked before the rate changes, to show that the stored 18 and 12 seconds were
             // really selected and that the new rate is what takes them away.
             EXPECT_EQ(Selected(d, kEventTime), 3);
             Choose(d, kRate, 2);
         },
         [](CDRCfgDLG& d) {
             EXPECT_EQ(ItemsOf(d, kEventTime), kThreeTimes);
             EXPECT_EQ(Selected(d, kEventTime), 0);
         }},
        {"old model: both ways from events keeps 15 of 30",
         Vt06Lines().Set("RECINGMODE1", "2").Set("PRERECINT1", "30"),
         [](CDRCfgDLG& d) { Choose(d, kMethod, 2); },
         [](CDRCfgDLG& d) {
             EXPECT_EQ(ItemsOf(d, kRate), (Strings{"10コマ/秒", "15コマ/秒"}));
             // The list for both ways ends at 15, so 30 comes down to its last item.
             EXPECT_EQ(Selected(d, kRate), 1);
         }},
        {"VT-13: 1280x960 drops 30 frames per second", Vt13Lines().Set("PRERECINT1", "30"),
         [](CDRCfgDLG& d) { Choose(d, kSize, 1); },
         [](CDRCfgDLG& d) {
             EXPECT_EQ(ItemsOf(d, kRate), kOldRatesContinuous);
             // The larger picture allows at most 15 frames per second in continuous recording, so
             // the selection moves from 30 to 15.
             EXPECT_EQ(Selected(d, kRate), 3);
         }},
        {"VT-13: the event time comes back after continuous recording",
         Vt13Lines().Set("RECINGMODE1", "2").Set("PRERECTIME1", "20").Set("POSTRECTIME1", "10"),
         [](CDRCfgDLG& d) {
             Choose(d, kMethod, 0);
             // The combo has lost its items at this point, so the 20 and 10 seconds expected
             // afterwards must be remembered by the dialog outside the control.
             EXPECT_EQ(ItemsOf(d, kEventTime), Strings{"---"});
             Choose(d, kMethod, 1);
         },
         [](CDRCfgDLG& d) {
             EXPECT_EQ(ItemsOf(d, kEventTime), kFiveTimes);
             EXPECT_EQ(Selected(d, kEventTime), 4);
         }},
        {"VT-13: parking off and on again keeps its frame rate",
         Vt13Lines().Set("PARKMODE", "1").Set("PARKFPS", "3"),
         [](CDRCfgDLG& d) {
             EXPECT_EQ(Selected(d, kParkRate), 2);
             Click(d, CDRCfgDLG::kIdcParking);
             // As with the event time, the rate is gone from the combo while parking is off and
             // has to come back from what the dialog remembers, item 2 for 3 frames.
             EXPECT_EQ(ItemsOf(d, kParkRate), Strings{"---"});
             EXPECT_FALSE(Enabled(d, kParkRate));
             EXPECT_FALSE(Enabled(d, CDRCfgDLG::kIdcParkingRateLabel));
             Click(d, CDRCfgDLG::kIdcParking);
         },
         [](CDRCfgDLG& d) {
             EXPECT_EQ(ItemsOf(d, kParkRate), dr_items::kParkingRates);
             EXPECT_EQ(Selected(d, kParkRate), 2);
             EXPECT_TRUE(Enabled(d, kParkRate));
         }},
        {"VT-13: easy mode on and off keeps the three positions", Vt13Lines(),
         [](CDRCfgDLG& d) {
             // The three positions are set to differ from each other, so that one copied from the
             // overall position or from a neighbour would show. The overall one is then moved in
             // easy mode and must not touch them.
             Slider(d, 1).SetPos(2);
             Slider(d, 2).SetPos(7);
             Slider(d, 3).SetPos(9);
             Click(d, CDRCfgDLG::kIdcEasyMode);
             EXPECT_TRUE(Enabled(d, CDRCfgDLG::kIdcFirstSlider));
             EXPECT_FALSE(Enabled(d, CDRCfgDLG::kIdcFirstSlider + 2));
             Slider(d, 0).SetPos(8);
             Click(d, CDRCfgDLG::kIdcEasyMode);
         },
         [](CDRCfgDLG& d) {
             EXPECT_EQ(Positions(d), (std::vector<int>{8, 2, 7, 9, 9}));
             // The number beside a trackbar is a separate control and has to follow it back.
             EXPECT_EQ(Text(d, CDRCfgDLG::kIdcFirstValueText + 2), "7");
             EXPECT_FALSE(Enabled(d, CDRCfgDLG::kIdcFirstSlider));
             EXPECT_TRUE(Enabled(d, CDRCfgDLG::kIdcFirstSlider + 2));
         }},
        {"VT-05: easy mode on and off keeps the three positions", Vt05Lines(),
         [](CDRCfgDLG& d) {
             Slider(d, 1).SetPos(1);
             Slider(d, 2).SetPos(4);
             Slider(d, 3).SetPos(5);
             Click(d, CDRCfgDLG::kIdcEasyMode);
             Click(d, CDRCfgDLG::kIdcEasyMode);
         },
         [](CDRCfgDLG& d) {
             // On the five-step scale the positions 1, 4 and 5 must come back exactly, with no
             // rounding through another scale. The overall 3 was not moved and stays.
             EXPECT_EQ(Positions(d), (std::vector<int>{3, 1, 4, 5, 5}));
         }},
        {"a page key moves the thumb and its value by one page", Vt13Lines(),
         [](CDRCfgDLG& d) {
             CSliderCtrl& shock = Slider(d, 1);
             // The trackbar moves first, then tells its parent.
             shock.SetPos(shock.GetPos() + shock.GetPageSize());
             d.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_PAGEDOWN, 0), static_cast<LPARAM>(shock.GetSafeHwnd()));
         },
         [](CDRCfgDLG& d) {
             const int page = Slider(d, 1).GetPageSize();
             // The position starts at 5 and the bar has already moved by one page when the message
             // arrives. A handler that moved it once more would end at 5 plus two pages, or at the
             // end of the scale.
             EXPECT_EQ(Slider(d, 1).GetPos(), 5 + page);
             EXPECT_EQ(Text(d, CDRCfgDLG::kIdcFirstValueText + 1), std::to_string(5 + page));
         }},
        {"a handler keeps what was typed into the edits", Vt13Lines(),
         [](CDRCfgDLG& d) {
             // Handlers rewrite dependent controls, so text typed but not yet saved must be read
             // back first or it would be lost.
             SetText(d, CDRCfgDLG::kIdcCardId, "NEW-ID");
             Click(d, CDRCfgDLG::kIdcEasyMode);
         },
         [](CDRCfgDLG& d) { EXPECT_EQ(Text(d, CDRCfgDLG::kIdcCardId), "NEW-ID"); }},
        {"VT-13 stored as recording both ways shows event recording", Vt13Lines().Set("RECINGMODE1", "3"),
         [](CDRCfgDLG&) {},
         [](CDRCfgDLG& d) {
             // VT-13 has no item for recording both ways, so the nearest method it offers, by
             // events, is shown along with that method's rates.
             EXPECT_EQ(Selected(d, kMethod), 1);
             EXPECT_EQ(ItemsOf(d, kRate), kRatesEvent);
         }},
        {"the date-time check enables both pickers", Vt13Lines(),
         [](CDRCfgDLG& d) { Click(d, CDRCfgDLG::kIdcSetDateTime); },
         [](CDRCfgDLG& d) {
             EXPECT_TRUE(Enabled(d, CDRCfgDLG::kIdcDate));
             EXPECT_TRUE(Enabled(d, CDRCfgDLG::kIdcTime));
         }},
        {"a new choice in the model combo stays unapplied through a handler", Vt13Lines(),
         [](CDRCfgDLG& d) {
             // Moves the combo without pressing the change button. The handler that runs next must
             // still lay the controls out for VT-13, and puts the combo back to item 4.
             settings_test::ComboOf(d, kModel).SetCurSel(0);
             Choose(d, kSize, 1);
         },
         [](CDRCfgDLG& d) {
             EXPECT_EQ(Selected(d, kModel), 4);
             EXPECT_EQ(ItemsOf(d, kSize), (Strings{"640x480", "1280x960"}));
         }},
    };
    for (const HandlerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // VT-13 cards have sound folders. They are recognised by the last ini line, so CODEID=13
        // has to stay the last line of that set.
        DrFolder folder(c.ini, {.audioFolders = c.ini.Lines().back() == "CODEID=13"});
        CDRCfgDLG dlg;
        RunDr(dlg, folder, [&] {
            c.act(dlg);
            c.check(dlg);
            dlg.EndDialog(IDCANCEL);
        });
    }
}

// The settings command's factory opens this dialog for every model of the group.
TEST_F(DrCfgDlg, TheFactoryOpensItForTheGroupsModels) {
    DrFolder folder(Vt06Lines(), {.withoutSetIni = true});
    // The last number is 6 with the top bit set; it must open the same dialog. The cast is needed
    // because the constant does not fit a signed int.
    for (int model : {5, 6, 7, 8, 13, 14, static_cast<int>(0x80000006u)}) {
        SCOPED_TRACE(model);
        CfgLaunch launch;
        launch.data = &folder.data;
        launch.modelNumber = model;
        std::string shownModel;
        // Set up before the launch, since RunCfgFamilyDialog returns only after the dialog has
        // closed. Another kind of dialog would leave shownModel empty and fail the check below.
        test_progress::WhileOpen([&](CDialog& open) {
            auto* dlg = dynamic_cast<CDRCfgDLG*>(&open);
            if (dlg != nullptr) {
                shownModel = Text(*dlg, CDRCfgDLG::kIdcModelName);
                dlg->EndDialog(IDCANCEL);
            }
            return true;
        });
        EXPECT_EQ(RunCfgFamilyDialog(launch), IDCANCEL);
        // The name shown comes from the card in the folder and not from the model number in the
        // launch, so it is the same for all seven.
        EXPECT_EQ(shownModel, "VT-06/07");
    }
}

// The tick marks are drawn on the trackbars in use only: the overall one in easy mode, the three
// others outside it.
TEST_F(DrCfgDlg, TickMarksFollowEasyMode) {
    DrFolder folder(Vt13Lines(), {.audioFolders = true});
    CDRCfgDLG dlg;
    // Plays the trackbar's part in custom drawing, in two stages. The dialog must first ask to be
    // told about the single items, or a real bar would not announce its ticks. For the ticks,
    // CDRF_DODEFAULT lets the bar draw them, and another answer is taken as holding them back.
    auto ticks = [&](int index) {
        NMCUSTOMDRAW draw;
        draw.hdr.hwndFrom = Slider(dlg, index).GetSafeHwnd();
        draw.hdr.idFrom = static_cast<UINT_PTR>(CDRCfgDLG::kIdcFirstSlider + index);
        draw.hdr.code = NM_CUSTOMDRAW;
        draw.dwDrawStage = CDDS_PREPAINT;
        EXPECT_EQ(dlg.SendMessage(WM_NOTIFY, draw.hdr.idFrom, reinterpret_cast<LPARAM>(&draw)),
                  CDRF_NOTIFYITEMDRAW);
        draw.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.dwItemSpec = TBCD_TICS;
        return dlg.SendMessage(WM_NOTIFY, draw.hdr.idFrom, reinterpret_cast<LPARAM>(&draw)) == CDRF_DODEFAULT;
    };
    RunDr(dlg, folder, [&] {
        // The entries of a braced list are evaluated from left to right, so the messages go out in
        // the order of the trackbars.
        EXPECT_EQ((std::vector<bool>{ticks(0), ticks(1), ticks(2), ticks(3)}),
                  (std::vector<bool>{false, true, true, true}));
        Click(dlg, CDRCfgDLG::kIdcEasyMode);
        EXPECT_EQ((std::vector<bool>{ticks(0), ticks(1), ticks(2), ticks(3)}),
                  (std::vector<bool>{true, false, false, false}));
        dlg.EndDialog(IDCANCEL);
    });
}

// A removed card closes the dialog without a question, its changes unsaved.
TEST_F(DrCfgDlg, TheCloseRequestOfARemovedCardEndsWithoutAQuestion) {
    DrFolder folder(Vt13Lines(), {.audioFolders = true});
    // Taken before the dialog opens, so that a write at any point of the run would show.
    const std::string before = folder.Snapshot();
    AnsweringPresenter prompts;
    CDRCfgDLG dlg;
    EXPECT_EQ(RunDr(dlg, folder,
                    [&] {
                        Choose(dlg, CDRCfgDLG::kIdcQuality, 0);
                        // The callback does not end the dialog itself: the message alone has to
                        // close it, and the run would not return otherwise. The changed quality
                        // makes sure there is something a question could have been about.
                        dlg.SendMessage(kMsgCloseDialogs, 0, 0);
                    }),
              IDCANCEL);
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_EQ(folder.Snapshot(), before);
}

// What the controls of a dialog show, for a comparison before and after model changes.
struct Shown {
    // Filled in the fixed order of the ids in Of, so two snapshots can be compared place by place.
    // Positions and selections are plain numbers and mean the same thing just when both were taken
    // on the same model.
    std::vector<int> selections;
    std::vector<int> positions;
    std::vector<bool> checks;
    std::string password;

    static Shown Of(CDRCfgDLG& d) {
        Shown s;
        for (int id : {kMethod, kSize, kRate, CDRCfgDLG::kIdcQuality, CDRCfgDLG::kIdcOverwrite, kEventTime,
                       CDRCfgDLG::kIdcHistory, kParkRate}) {
            s.selections.push_back(Selected(d, id));
        }
        s.positions = Positions(d);
        for (int id : {CDRCfgDLG::kIdcRecordAudio, CDRCfgDLG::kIdcEventBeep, CDRCfgDLG::kIdcParking,
                       CDRCfgDLG::kIdcEasyMode, CDRCfgDLG::kIdcAngleDetection, CDRCfgDLG::kIdcCardFormat}) {
            s.checks.push_back(Checked(d, id));
        }
        s.password = Text(d, CDRCfgDLG::kIdcPassword);
        return s;
    }
    // The defaulted comparison covers each member, so a field added later is compared without
    // further work once Of fills it.
    bool operator==(const Shown&) const = default;
};

// A model change hides or converts what the new model does not offer. Each case goes away and
// back, or looks at the new model alone, to show that the dialog keeps the original values and
// does not rebuild them from the controls.
TEST_F(DrCfgDlg, ModelChangeKeepsWhatTheOtherGroupDoesNotOffer) {
    struct ChangeCase {
        const char* name;
        IniLines ini;
        std::function<void(CDRCfgDLG&)> act;
    };
    const ChangeCase cases[] = {
        {"VT-13 to VT-05 and back",
         Vt13Lines()
             .Set("RECINGMODE1", "2")
             .Set("PREFIELD1", "6")
             .Set("POSTFIELD1", "6")
             .Set("ACCSEN", "12")
             .Set("SEN3X", "03,00,00,00,00")
             .Set("SEN3Y", "09,00,00,00,00")
             .Set("SEN3Z", "01,00,00,00,00")
             .Set("RECAUDIO", "0")
             .Set("GPSRECTIME", "168")
             .Set("PASSWORD", std::to_string(EncodeCardPassword(4321))),
         [](CDRCfgDLG& d) {
             // Taken on VT-13 with settings that VT-05 lacks or shows differently: the large
             // picture, the password, the history time and the nine-step positions.
             const Shown before = Shown::Of(d);
             ChangeModel(d, 0);
             EXPECT_EQ(ItemsOf(d, kSize), (Strings{"320x240", "640x480"}));
             // 1280x960 has no counterpart on VT-05, so the larger of its two sizes is shown.
             EXPECT_EQ(Selected(d, kSize), 1);
             EXPECT_EQ(ItemsOf(d, kMethod).size(), 3u);
             EXPECT_EQ(ItemsOf(d, kRate), kRatesEvent);
             EXPECT_EQ(Selected(d, kRate), 1);
             // The nine steps are halved and rounded up: 7, 3, 9 and 1 become 4, 2, 5 and 1. Both
             // 7 and 8 would give 4, so the way back cannot be worked out from the control and
             // needs the kept original.
             EXPECT_EQ(Positions(d), (std::vector<int>{4, 2, 5, 1, 5}));
             EXPECT_EQ(Text(d, CDRCfgDLG::kIdcPassword), "");
             EXPECT_FALSE(Enabled(d, CDRCfgDLG::kIdcPassword));
             EXPECT_FALSE(Visible(d, CDRCfgDLG::kIdcHistory));
             EXPECT_FALSE(Enabled(d, CDRCfgDLG::kIdcRecordAudio));
             EXPECT_FALSE(Enabled(d, CDRCfgDLG::kIdcAngleDetection));
             EXPECT_EQ(Text(d, CDRCfgDLG::kIdcEndLabelHigh), "鈍感\n(5)");
             ChangeModel(d, 4);
             // This includes the password, whose field was empty a moment ago, and the position 7
             // that was shown as 4.
             EXPECT_EQ(Shown::Of(d), before);
             // The rates are not part of the snapshot as a list, so the limit of the large picture
             // is checked on its own.
             EXPECT_EQ(ItemsOf(d, kRate), (Strings{"10コマ/秒", "15コマ/秒"}));
             EXPECT_TRUE(Enabled(d, CDRCfgDLG::kIdcPassword));
         }},
        {"VT-08 pulses through VT-06 and back", Vt08Lines().Set("CARPULSETYPE", "2"),
         [](CDRCfgDLG& d) {
             ChangeModel(d, 1);
             // VT-06 has no pulse choice, but the stored type survives behind the placeholder and
             // is item 3 again on VT-08.
             EXPECT_EQ(ItemsOf(d, kPulse), Strings{"---"});
             EXPECT_FALSE(Enabled(d, kPulse));
             // VT-08 showed the card-format function off; VT-06 offers it again as it was shown.
             EXPECT_FALSE(Checked(d, CDRCfgDLG::kIdcCardFormat));
             EXPECT_TRUE(Enabled(d, CDRCfgDLG::kIdcCardFormat));
             ChangeModel(d, 3);
             EXPECT_EQ(ItemsOf(d, kPulse), dr_items::kPulses);
             EXPECT_EQ(Selected(d, kPulse), 3);
             EXPECT_FALSE(Checked(d, CDRCfgDLG::kIdcCardFormat));
         }},
        {"VT-08 pulses through VT-13, VT-05 and back", Vt08Lines().Set("CARPULSETYPE", "4"),
         [](CDRCfgDLG& d) {
             ChangeModel(d, 4);
             EXPECT_FALSE(Visible(d, kPulse));
             ChangeModel(d, 3);
             // The first round trip hides the pulse combo and the second also passes a model that
             // shows it as a placeholder. Neither may overwrite the stored type 4, which is item
             // 5.
             EXPECT_EQ(Selected(d, kPulse), 5);
             ChangeModel(d, 4);
             ChangeModel(d, 0);
             ChangeModel(d, 3);
             EXPECT_EQ(Selected(d, kPulse), 5);
         }},
        {"VT-06 angle detection through VT-05 and back", Vt06Lines(),
         [](CDRCfgDLG& d) {
             // Turned on by hand, so what has to survive VT-05 is an unsaved edit and not a value
             // that could be loaded again from the card.
             Click(d, CDRCfgDLG::kIdcAngleDetection);
             ChangeModel(d, 0);
             EXPECT_FALSE(Checked(d, CDRCfgDLG::kIdcAngleDetection));
             EXPECT_FALSE(Enabled(d, CDRCfgDLG::kIdcAngleDetection));
             ChangeModel(d, 1);
             EXPECT_TRUE(Checked(d, CDRCfgDLG::kIdcAngleDetection));
             EXPECT_TRUE(Enabled(d, CDRCfgDLG::kIdcAngleDetection));
         }},
        {"VT-06 recording both ways becomes VT-13 by events", Vt06Lines().Set("RECINGMODE1", "3"),
         [](CDRCfgDLG& d) {
             ChangeModel(d, 4);
             EXPECT_EQ(ItemsOf(d, kMethod), (Strings{"常時録画", "イベント記録"}));
             // VT-13 does not offer both ways, the third method of the older models, so by events
             // takes its place and the event times stay available.
             EXPECT_EQ(Selected(d, kMethod), 1);
             EXPECT_EQ(ItemsOf(d, kEventTime), kFiveTimes);
             EXPECT_TRUE(Visible(d, CDRCfgDLG::kIdcHistory));
             EXPECT_EQ(Slider(d, 0).GetRangeMax(), 9);
         }},
        {"the button without a new choice changes nothing", Vt13Lines(),
         [](CDRCfgDLG& d) {
             // The edit makes the controls differ from the card. If the button loaded the settings
             // again or rebuilt them, the comparison below would show it.
             Choose(d, CDRCfgDLG::kIdcQuality, 0);
             const Shown before = Shown::Of(d);
             Click(d, CDRCfgDLG::kIdcModelChange);
             EXPECT_EQ(Shown::Of(d), before);
             EXPECT_EQ(ItemsOf(d, kSize), (Strings{"640x480", "1280x960"}));
         }},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrFolder folder(c.ini, {.audioFolders = c.ini.Lines().back() == "CODEID=13"});
        CDRCfgDLG dlg;
        RunDr(dlg, folder, [&] {
            c.act(dlg);
            dlg.EndDialog(IDCANCEL);
        });
    }
}

// The full number counts through 1, 5, 10, 15 and 30 frames per second from 0, and the result is
// the place in the shorter list that is offered. A rate missing there moves to the nearest end of
// the list.
TEST(DrCfgValues, FrameRatesFitTheListOfTheMethodAndSize) {
    struct FitCase {
        bool newModel;
        int method;
        int size;
        int full;
        int item;
    };
    // In the first row 30 frames, number 4, becomes 15, item 3 of the old continuous list. By
    // events the list starts at 10, so number 3 is item 1 and number 0 goes up to item 0. Size 1
    // on the new model drops 30, which turns number 4 into item 3, or into item 1 by events.
    const FitCase cases[] = {
        {false, kDrMethodContinuous, 0, 4, 3}, {false, kDrMethodEvent, 0, 0, 0},
        {false, kDrMethodEvent, 0, 3, 1},      {false, kDrMethodBoth, 0, 4, 1},
        {false, kDrMethodBoth, 1, 2, 0},       {true, kDrMethodContinuous, 0, 4, 4},
        {true, kDrMethodContinuous, 1, 4, 3},  {true, kDrMethodEvent, 1, 4, 1},
        {true, kDrMethodEvent, 0, 1, 0},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(DrFitFrameRate(c.full, c.newModel, c.method, c.size), c.item)
            << c.newModel << " " << c.method << " " << c.size << " " << c.full;
    }
}

TEST(DrCfgValues, CardIdsOfSdidIniAndTheirLength) {
    struct IdCase {
        std::string bytes;
        std::optional<std::string> id;
    };
    // When the key occurs twice the last one counts, and the key is case-sensitive. A file without
    // the key gives no id, while a key with nothing behind it gives an empty one: the two results
    // are kept apart.
    const IdCase cases[] = {
        {kBom + "sdid=SD-77", "SD-77"},
        {"sdid=SD-77", "SD-77"},
        {kBom + "sdid=一号車\r\nsdid=二号車\r\n", "二号車"},
        {kBom + "SDID=X", std::nullopt},
        {"", std::nullopt},
        {"id=1\nsdid=", ""},
    };
    for (const IdCase& c : cases) {
        const std::optional<CString> id = DrCardIdOfSdidIni(c.bytes);
        EXPECT_EQ(id.has_value(), c.id.has_value()) << c.bytes;
        // The guard keeps a mismatch reported just above from turning into a read of an empty
        // optional.
        if (id && c.id) {
            EXPECT_EQ(id->ToUtf8(), *c.id);
        }
    }
    // Written with the mark and without a line end, a form that the reading cases above accept.
    EXPECT_EQ(DrSdidIniBytes(CString::FromUtf8("二号車")), kBom + "sdid=二号車");
    struct LengthCase {
        const char* utf8;
        int characters;
    };
    // Characters are counted and not bytes: the ten kanji take 30 bytes in UTF-8 and still count
    // as 10, the same as ten Latin letters. Half-width kana count one each as well.
    const LengthCase lengths[] = {{"ABCDEFGHIJ", 10},
                                  {"ABCDEFGHIJK", 11},
                                  {"一二三四五六七八九十", 10},
                                  {"一二三四五六七八九十一", 11},
                                  {"ｱｲｳ", 3},
                                  {"", 0}};
    for (const LengthCase& c : lengths) {
        EXPECT_EQ(DrCharacterCount(CString::FromUtf8(c.utf8)), c.characters) << c.utf8;
    }
}

} // namespace

} // namespace dr_cfg_dlg_tests
