// The FN family's settings dialog saving to cards made byte by byte: each choice reaching the
// bytes of the format block and its sub-blocks, what the setting words carry, settings that come
// back byte for byte, the checks and questions before anything is written, the decision to wipe
// the recordings, the order and the failures of the sector writes, the side files, and Cancel.
#include "tests/settings/families/fn_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "backup/backup_dlg.h"
#include "cardformat/card_password.h"
#include "platform/ui/button.h"
#include "platform/ui/date_time_ctrl.h"
#include "platform/ui/slider_ctrl.h"
#include "settings/dct_cfg_dlg.h"
#include "settings/passwd_dlg.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace fn_cfg_save_tests {

namespace {

using namespace fn_test;
using namespace settings_test;
using fixtures::Bytes;
using fixtures::PeekU16;
using fixtures::PeekU32;
using fixtures::PeekU8;
using D = CQLFNCfgDLG;

// The tests compare whole message texts, and in most cases the whole list of prompts in order, so
// a changed word, a changed line break or an extra question fails them. Of the two wipe questions
// this one comes first: Yes opens the backup dialog, No goes straight to kAskDelete, and Cancel
// stops the save with the dialog still open.
const std::string kAskBackup = "設定が変更されたためデータを削除します。バックアップしますか？";
const std::string kAskDelete = "録画データが削除されます。続行しますか？";
// Shown when the user asked for a backup and then left the backup dialog without making one; the
// question about the deletion still follows.
const std::string kNoBackup = "バックアップは作成されませんでした。";
// Shown in place of the confirmation, not after it: a save refused for a restricted choice never
// gets as far as kConfirm.
const std::string kRestricted = "制限により設定できない項目があります。設定を確認してください。";
// Follows a write that fails during the copies. The dialog stays open and still counts its
// settings as unsaved, so another click on OK starts the whole save again.
const std::string kCopyFailed = "SDカードの設定を最後まで書き込めませんでした。\nもう一度保存してください。\n"
                                "ライトプロテクトスイッチ等を確認してください。";

// Every test builds its own card, presenter and dialog, so nothing carries over from one test or
// case to the next except the application and the time zone set up here.
class FNCfgSave : public ::testing::Test {
protected:
    // Qt widgets need an application object before the first of them is made, so it is ensured
    // here, before any test body creates a dialog. The member tz_ is initialised before this body
    // runs, so the zone is already set by then.
    FNCfgSave() { test_progress::EnsureQtApplication(); }
    // CTime works in local time; with the zone pinned, the LOCALTIME text expected in time.ini
    // does not depend on the machine the tests run on.
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Moves a slider as a drag of its thumb does.
void Slide(D& dlg, int id, int position) {
    // The id must belong to a slider: for any other control the cast gives null and the next line
    // dereferences it.
    auto* slider = dynamic_cast<CSliderCtrl*>(dlg.GetDlgItem(id));
    // Setting the position from code does not notify the parent the way a drag does, so the scroll
    // message is sent by hand afterwards. The position is set first, for a handler that reads the
    // slider and not the message.
    slider->SetPos(position);
    dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position),
                    static_cast<LPARAM>(slider->GetSafeHwnd()));
}

// Checks one radio button of a pair as a click does.
void Pick(D& dlg, int on, int off) {
    // SetCheck changes only the one button and sends no click, so the partner has to be cleared
    // explicitly and the command sent last, when both buttons already show the new state.
    dynamic_cast<CButton*>(dlg.GetDlgItem(on))->SetCheck(BST_CHECKED);
    dynamic_cast<CButton*>(dlg.GetDlgItem(off))->SetCheck(BST_UNCHECKED);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(on, BN_CLICKED), 0);
}

// Fits a communication unit to a card that had none: the transmission of the events the unit
// sends first at 5 frames a second, which the main camera's 15 allow.
void FitUnit(D& dlg, int unit) {
    // The rate list runs from fast to slow and item 3 is 5 per second. A transmission rate faster
    // than the camera records is a restricted choice and would refuse the save, so a rate that
    // fits is chosen along with the unit.
    Choose(dlg, D::kUnit, unit);
    Choose(dlg, D::kSendMainRate, 3);
}

// A place on the card: the format block (P) or sub-block i (P + 1 + i), an offset and a width.
struct Field {
    // Sub-blocks count from 0, so 0 is the sector right after the format block and 1 the sector
    // after that.
    int subBlock; // -1 the format block
    std::size_t offset;
    int width; // 1, 2 or 4 bytes
    // The value as Peek returns it, widened to 32 bits; a negative level is therefore given as its
    // unsigned byte, such as 0xFC for -4.
    std::uint32_t value;
};
// B is one byte of the format block, W two bytes of it and S one byte of the first sub-block. So
// B(339, 5) with S(339, 0) looks at the same offset in two neighbouring sectors, P and P + 1.
Field B(std::size_t offset, std::uint32_t value) {
    return {-1, offset, 1, value};
}
Field W(std::size_t offset, std::uint32_t value) {
    return {-1, offset, 2, value};
}
Field S(std::size_t offset, std::uint32_t value) {
    return {0, offset, 1, value};
}

// Reads the sector from the card image on each call, so it sees what the save really wrote and not
// what the dialog holds. Any width other than 1 or 2 is read as 4 bytes.
std::uint32_t Peek(const FNCard& card, const Field& f) {
    const Bytes sector =
        card.Sector(f.subBlock < 0 ? card.P() : card.P() + 1 + static_cast<std::uint32_t>(f.subBlock));
    switch (f.width) {
    case 1:
        return PeekU8(sector, f.offset);
    case 2:
        return PeekU16(sector, f.offset);
    default:
        return PeekU32(sector, f.offset);
    }
}

// Each case builds a card from default settings changed by set, makes one choice in the dialog,
// saves, and looks at the listed bytes. The choice must differ from what the card holds: a save
// with nothing changed asks no question, which would fail the check for kConfirm.
TEST_F(FNCfgSave, EachChoiceReachesTheCardsBytes) {
    struct Case {
        const char* what;
        std::function<void(FNSettings&)> set;
        std::function<void(D&)> choose;
        // Only the fields listed are compared. Bytes a choice changes besides these go unnoticed
        // here.
        std::vector<Field> fields;
        // Masks of the bytes looked at where only some bits are the choice's.
        std::uint32_t mask = 0xFFFFFFFF;
    };
    // Leaves the defaults as they are, for choices that already differ from them.
    auto none = [](FNSettings&) {};
    // A card that already has a unit sending on the first route, for the cases about sending.
    // Choosing the unit in the dialog instead would add a second change to the one being looked
    // at.
    auto unit1st = [](FNSettings& s) {
        s.unit = 2;
        s.route = 0;
        s.kind = 1;
    };
    // Offsets written as r + n count from the start of the recording fields; plain numbers such as
    // 143, 285 or 339 count from the start of the sector.
    const std::size_t r = kRec;
    const Case cases[] = {
        {"continuous recording", none, [](D& d) { Choose(d, D::kMethod, 0); }, {B(r + 30, 1)}},
        {"event recording", none, [](D& d) { Choose(d, D::kMethod, 1); }, {B(r + 30, 2)}},
        {"1080P main camera", none, [](D& d) { Choose(d, D::kMainRes, 3); },
         {B(r + 1, 10), W(r + 2, 7000), B(r + 9, 10), B(r + 17, 10)}},
        {"VGA main camera", none, [](D& d) { Choose(d, D::kMainRes, 0); }, {B(r + 1, 4), W(r + 2, 1800)}},
        {"1536x1080 main camera", none, [](D& d) { Choose(d, D::kMainRes, 2); }, {B(r + 1, 12), W(r + 2, 5200)}},
        {"5 per second on both cameras", none,
         [](D& d) {
             // The event time is stored as frames, not seconds, so it follows the rate: the
             // default 20 s before and 10 s after become 20 x 5 = 100 and 10 x 5 = 50. The later
             // case of 30 and 20 s at 15 per second gives 450 and 300 in the same two words.
             Choose(d, D::kMainRate, 3);
             Choose(d, D::kSubRate, 3);
         },
         {B(r + 4, 1), W(r + 5, 5), W(r + 13, 5), W(r + 21, 5), W(r + 15, 100), W(r + 23, 50)}},
        {"12 per hour", [](FNSettings& s) { s.subOn = false; }, [](D& d) { Choose(d, D::kMainRate, 7); },
         {B(r + 4, 3), W(r + 5, 12), W(r + 13, 1)}},
        {"wide camera", none, [](D& d) { Choose(d, D::kMainCamera, 0); }, {B(r + 50, 0)}},
        {"IR camera on WLM-62", [](FNSettings& s) { s.model = 62; }, [](D& d) { Choose(d, D::kMainCamera, 2); },
         {B(r + 50, 4)}},
        {"wide camera with heater on WLM-62", [](FNSettings& s) { s.model = 62; },
         [](D& d) { Choose(d, D::kMainCamera, 3); }, {B(r + 50, 8)}},
        {"30 s before, 20 after at 15 per second", none, [](D& d) { Choose(d, D::kEventTime, 9); },
         {W(r + 15, 450), W(r + 23, 300)}},
        {"sound off", none, [](D& d) { Choose(d, D::kAudio, 1); }, {B(r + 31, 2)}},
        {"2 history samples a second", none, [](D& d) { Choose(d, D::kHistoryRate, 1); },
         {B(143, 0), W(144, 1)}},
        {"no split", none, [](D& d) { Choose(d, D::kSplit, 0); }, {B(148, 0), W(149, 0), B(344, 0), W(345, 0)}},
        {"two-minute split", [](FNSettings& s) { s.split = false; }, [](D& d) { Choose(d, D::kSplit, 1); },
         {B(148, 2), W(149, 2), B(344, 2), W(345, 2)}},
        {"continuous overwrite off", none, [](D& d) { Choose(d, D::kOwContinuous, 1); }, {B(r + 26, 0x01)}, 0x03},
        {"event overwrite off", none, [](D& d) { Choose(d, D::kOwEvent, 1); }, {B(r + 27, 0x01)}, 0x03},
        {"history overwrite off", none, [](D& d) { Choose(d, D::kOwHistory, 1); }, {B(r + 28, 0x01)}, 0x03},
        {"volume high", none, [](D& d) { Choose(d, D::kVolume, 3); }, {B(r + 48, 12)}},
        {"picture output turned upside down", none,
         [](D& d) {
             // The output byte exists twice: the format block's byte 339 serves the main camera
             // and the first sub-block's the sub camera. The camera not picked must hold 0, so
             // both are checked.
             Choose(d, D::kOutput, 3);
             Pick(d, D::kIdcOutputMain, D::kIdcOutputSub);
         },
         {B(339, 5), S(339, 0)}},
        {"picture output of the sub camera", none,
         [](D& d) {
             // The reverse of the case before: the value now goes to the sub-block and the block's
             // own byte goes to 0.
             Choose(d, D::kOutput, 1);
             Pick(d, D::kIdcOutputSub, D::kIdcOutputMain);
         },
         {B(339, 0), S(339, 1)}},
        {"picture output off", [](FNSettings& s) { s.output = 2; }, [](D& d) { Choose(d, D::kOutput, 0); },
         {B(339, 0), S(339, 0)}},
        {"OSD off", none, [](D& d) { Choose(d, D::kOsd, 1); }, {W(r + 34, 17)}},
        {"G-sensor recording off", none, [](D& d) { Choose(d, D::kGSensor, 1); }, {W(r + 37, 0)}, 0x0100},
        {"gyro recording off", none, [](D& d) { Choose(d, D::kGyro, 1); }, {W(r + 37, 0)}, 0x2000},
        {"ACC switch off", none, [](D& d) { Choose(d, D::kAccSwitch, 1); }, {W(r + 37, 0)}, 0x0800},
        {"ACC switch on", [](FNSettings& s) { s.accSwitch = false; }, [](D& d) { Choose(d, D::kAccSwitch, 0); },
         {W(r + 37, 0x0800)}, 0x0800},
        {"shock 12, sudden start 2, steering 8, braking 9, sharp turn 7", none,
         [](D& d) {
             // In the normal range a slider's position is the level stored. Sudden start is stored
             // in two places, r + 41 and 189, and the sharp turn level in three, r + 44 to r + 46;
             // all copies must agree.
             Slide(d, D::kShock, 12);
             Slide(d, D::kStart, 2);
             Slide(d, D::kSteering, 8);
             Slide(d, D::kBraking, 9);
             Slide(d, D::kSharpTurn, 7);
         },
         {B(r + 39, 3), B(r + 40, 12), B(r + 41, 2), B(r + 42, 8), B(189, 2), B(190, 9), B(r + 43, 1),
          B(r + 44, 7), B(r + 45, 7), B(r + 46, 7)}},
        {"extended range: sudden start -4, braking 9, sharp turn -1", none,
         [](D& d) {
             // The range is switched before the sliders move, because the same position means
             // another level in the extended range. Positions 1 and 4 stand for -4 and -1,
             // position 13 for 9: the scale passes from negative to positive without a 0. Negative
             // levels are stored as two's complement bytes, -4 as 0xFC and -1 as 0xFF.
             Click(d, D::kIdcExtendedRange);
             Slide(d, D::kStart, 1);
             Slide(d, D::kBraking, 13);
             Slide(d, D::kSharpTurn, 4);
         },
         {B(197, 17), B(189, 0xFC), B(190, 9), B(r + 46, 0xFF)}},
        {"Telvo-1", none, [&](D& d) { FitUnit(d, 3); }, {B(139, 0x08), W(412, 2)}, 0x08},
        {"Wivo-1", none, [&](D& d) { FitUnit(d, 1); }, {B(139, 0x08), W(412, 0)}, 0x08},
        {"Wivo-2", none, [&](D& d) { FitUnit(d, 2); }, {W(412, 1)}},
        {"no unit", [](FNSettings& s) { s.unit = 3; }, [](D& d) { Choose(d, D::kUnit, 0); }, {B(139, 0)}, 0x08},
        {"extension 3 minutes", none, [](D& d) { Choose(d, D::kExtension, 2); }, {W(r + 32, 180)}},
        {"sending unlimited after ACC-OFF", unit1st, [](D& d) { Choose(d, D::kSendLimit, 2); }, {B(285, 7)}},
        {"sending 45 minutes after ACC-OFF", unit1st,
         [](D& d) {
             // Byte 285 holds the kind of limit: 0 for no sending, 2 for a limit in minutes, 7 for
             // unlimited. Only kind 2 is checked together with the minutes, which the word at 286
             // holds as a plain number.
             Choose(d, D::kSendLimit, 1);
             d.SetDlgItemText(D::kIdcMinutes, "45");
         },
         {B(285, 2), W(286, 45)}},
        {"no sending after ACC-OFF",
         [&](FNSettings& s) {
             // Starts from unlimited sending, so that choosing no sending is a change and the save
             // has something to write.
             unit1st(s);
             s.sendLimit = 2;
         },
         [](D& d) { Choose(d, D::kSendLimit, 0); }, {B(285, 0)}},
        {"voltage monitoring at 23.6 V", none,
         [](D& d) {
             // The voltage is stored in hundredths of a volt, so 23.6 V is 2360. The mask 0x02
             // limits the look at r + 52 to the monitoring bit, and applies to the voltage word as
             // well: there only bit 1 of 2360 is compared.
             Choose(d, D::kVoltageMonitor, 0);
             Choose(d, D::kVoltage, 4);
         },
         {B(r + 52, 0x02), W(391, 2360)}, 0x02},
        {"voltage monitoring off", [](FNSettings& s) { s.voltage = true; },
         [](D& d) { Choose(d, D::kVoltageMonitor, 1); }, {B(r + 52, 0)}, 0x02},
        {"continuous recordings sent on the first route with response", unit1st,
         [](D& d) { Choose(d, D::kSendMethod, 1); }, {B(r + 26, 0x04)}, 0x24},
        {"sub camera off", none, [](D& d) { Choose(d, D::kSubCamera, 1); }, {S(22, 1)}},
        {"sub camera at VGA", none, [](D& d) { Choose(d, D::kSubRes, 0); }, {S(33, 4)}},
        {"sub camera at 5 per second", none, [](D& d) { Choose(d, D::kSubRate, 3); },
         {S(36, 1), S(37, 5)}},
        {"sub camera surround", none, [](D& d) { Choose(d, D::kSubCameraType, 1); }, {S(82, 2)}},
        {"an SD-card ID", none, [](D& d) { d.SetDlgItemText(D::kIdcCardId, "NEW-ID"); },
         {B(r + 70, 'N'), B(r + 75, 'D'), B(r + 76, 0)}},
        {"half-width IDs only", none,
         [](D& d) {
             // The flag has a byte of its own at r + 69, directly in front of the ID text that
             // starts at r + 70.
             Click(d, D::kIdcHalfWidthId);
             d.SetDlgItemText(D::kIdcCardId, "HW-1");
         },
         {B(r + 69, 1), B(r + 70, 'H')}},
        {"the model of the card", [](FNSettings& s) { s.model = 63; }, [](D& d) { Choose(d, D::kAudio, 1); },
         {{-1, 476, 4, 47}}},
    };
    // One dialog run per case; SCOPED_TRACE adds the case's name to each failure, since all cases
    // fail on the same lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNSettings settings;
        c.set(settings);
        FNCard card(settings);
        // One answer is enough: these cards hold no newer recordings, so even choices that would
        // otherwise wipe them, such as the recording method, bring up only the confirmation.
        AnsweringPresenter prompts({IDYES});
        D dlg;
        const INT_PTR result = RunFN(dlg, card, [&] {
            c.choose(dlg);
            Click(dlg, IDOK);
            // A save that is refused leaves the dialog open, and its modal loop would then never
            // end. Closing it with IDCANCEL turns the refusal into a failed check of the result
            // below.
            if (IsNewest(dlg)) {
                dlg.EndDialog(IDCANCEL);
            }
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kConfirm});
        for (const Field& f : c.fields) {
            // The mask belongs to the case, not to the field: it applies to all one-byte and
            // two-byte fields of the case, while a four-byte field, such as the model at 476, is
            // compared whole.
            const std::uint32_t mask = f.width == 4 ? 0xFFFFFFFF : c.mask;
            EXPECT_EQ(Peek(card, f) & mask, f.value & mask)
                << (f.subBlock < 0 ? "block" : "sub-block") << " offset " << f.offset;
        }
        // The card loads again: checksum and mirror agree.
        CPlayData again;
        // Reader and play data are new here, so nothing remembered from before the save can stand
        // in for what is on the card.
        CCardReader reader;
        again.SetRawSourceInfo(card.Path(), 0, CRawCardData::kCardSource, &reader);
        EXPECT_TRUE(again.LoadCardFormat(card.Path(), true));
    }
}

// The setting words as the recorder's apply operations take them.
TEST_F(FNCfgSave, TheSettingWordsCarryTheChoices) {
    FNCard card(FNSettings{});
    AnsweringPresenter prompts;
    D dlg;
    RunFN(dlg, card, [&] {
        // Six words, all starting from 0, so bits left over from an earlier call cannot make the
        // first check pass.
        DWORD w[6] = {};
        // Every list that matters for the first word is set explicitly, so the expected number
        // does not depend on the defaults of the card.
        Choose(dlg, D::kMethod, 2);
        Choose(dlg, D::kMainRes, 3);
        Choose(dlg, D::kMainRate, 1);
        Choose(dlg, D::kMainCamera, 1);
        Choose(dlg, D::kAudio, 0);
        for (int id : {D::kOwContinuous, D::kOwEvent, D::kOwHistory}) {
            Choose(dlg, id, 0);
        }
        // UpdateData(TRUE) copies the controls into the dialog's members. It comes before the
        // packing, so that the words are made from the choices just made and not from the values
        // loaded from the card.
        dlg.UpdateData(TRUE);
        dlg.PackSettingWords(w[0], w[1], w[2], w[3], w[4], w[5]);
        // In hexadecimal 0x0800888E. The word is compared whole, so one bit out of place for any
        // of the choices above fails the check.
        EXPECT_EQ(w[0], 134252686u);

        // The sub camera off: word 2 carries the main camera's rate, the sub rates their first.
        Choose(dlg, D::kSubCamera, 1);
        dlg.UpdateData(TRUE);
        dlg.PackSettingWords(w[0], w[1], w[2], w[3], w[4], w[5]);
        // Bit 0 set says that the sub camera is off; bits 6 to 9 hold the list item of the main
        // camera's rate, the 1 chosen above.
        EXPECT_EQ(w[1] & 1u, 1u);
        EXPECT_EQ((w[1] >> 6) & 0xFu, 1u);
        // Switching the sub camera off also sets its recording and transmission rate lists back to
        // their first item.
        EXPECT_EQ(dlg.SelectionOf(D::kSubRate), 0);
        EXPECT_EQ(dlg.SelectionOf(D::kSendSubRate), 0);

        // Sensitivities in the extended range: sudden start at 1 is -4, braking at 13 is 9.
        Click(dlg, D::kIdcExtendedRange);
        Slide(dlg, D::kStart, 1);
        Slide(dlg, D::kBraking, 13);
        Slide(dlg, D::kSharpTurn, 9); // level 5
        DWORD sensitivity = 0;
        WORD gyro = 0;
        dlg.PackSensitivityWord(sensitivity);
        dlg.PackGyroWord(gyro);
        // The levels are packed into four bits each: -4 becomes 1100, which is 0xC, and 9 stays
        // 1001. Negative levels down to -4 take the values 0xC to 0xF, so they cannot be confused
        // with positive levels up to 9.
        EXPECT_EQ((sensitivity >> 8) & 0xFu, 0xCu);
        EXPECT_EQ((sensitivity >> 16) & 0xFu, 9u);
        EXPECT_EQ(sensitivity & 3u, 3u);
        // The sharp turn level 5 stands in the upper three groups of four bits, matching the three
        // equal level bytes on the card, and the lowest group holds 1.
        EXPECT_EQ(gyro, 0x5551);

        // Voltage monitoring off: the word says so whatever voltage it showed.
        DWORD voltage = 0;
        Choose(dlg, D::kVoltageMonitor, 0);
        Choose(dlg, D::kVoltage, 7);
        dlg.UpdateData(TRUE);
        dlg.PackVoltageWord(voltage);
        // The upper half of the word holds the voltage in hundredths of a volt, 24.2 V for item 7,
        // and the lower half is 0 while monitoring is on.
        EXPECT_EQ(voltage, 2420u << 16);
        Choose(dlg, D::kVoltageMonitor, 1);
        // No UpdateData comes before this call, so the choice alone must have reached what the
        // packing reads. With monitoring off the 2420 disappears from the upper half and only a 1
        // remains.
        dlg.PackVoltageWord(voltage);
        EXPECT_EQ(voltage, 1u);
        // EndDialog closes the dialog directly, past the question that a click on Cancel would ask
        // about the unsaved changes.
        dlg.EndDialog(IDCANCEL);
    });
}

// What the dialog can show comes back byte for byte: a second save of a saved card, with only the
// password changed, leaves every other byte of the block and of the sub-blocks as they were.
TEST_F(FNCfgSave, SavedSettingsComeBackByteForByte) {
    struct Case {
        const char* what;
        FNSettings settings;
        std::uint8_t subBlocks;
    };
    // Applies one change function to default settings and returns the result, so that each row of
    // the table names only what differs from the defaults. The settings parameter is generic
    // because the functions passed in take auto&.
    auto make = [](auto f) {
        FNSettings s;
        f(s);
        return s;
    };
    const Case cases[] = {
        {"WLM-52 with its defaults", FNSettings{}, 1},
        {"WLM-62, Telvo-1 on the second route, both cameras", make([](auto& s) {
             s.model = 62;
             s.unit = 3;
             s.route = 1;
             s.kind = 3;
             s.sendCameras = 2;
             s.mainCamera = 4;
             s.subCamera = 2;
             s.voltage = true;
             s.voltageLevel = 5;
         }),
         2},
        {"WLM-63, Wivo-1 on the first route, history sent, extended range", make([](auto& s) {
             s.model = 63;
             s.unit = 1;
             s.route = 0;
             s.kind = 5;
             s.extended = true;
             s.start = 2;
             s.sendLimit = 1;
             s.minutes = 20;
             s.output = 1;
         }),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNCard card(c.settings, With([&](auto& o) { o.subBlocks = c.subBlocks; }));
        // One complete save with its own dialog and presenter, so the second save has to take
        // everything it writes from the card.
        auto save = [&](const char* password) {
            AnsweringPresenter prompts({IDYES});
            D dlg;
            const INT_PTR result = RunFN(dlg, card, [&] {
                // The repeat prompt opens while the click on OK is still being handled, so its
                // handler has to be in place before that click. Typing the same password again
                // lets the save go on.
                test_progress::OnNextDialog<CPasswdDLG>([password](CPasswdDLG& repeat) {
                    repeat.SetDlgItemText(CPasswdDLG::kIdcPassword, password);
                    repeat.SendMessage(WM_COMMAND, IDOK, 0);
                });
                // The password differs from the stored one on each call. Without that change the
                // second save would write nothing and the comparison would prove nothing.
                dlg.SetDlgItemText(D::kIdcPassword, password);
                Click(dlg, IDOK);
            });
            EXPECT_EQ(result, IDOK);
            // Besides checking that the card loads, this refreshes the data held with the card, so
            // the next save starts from what this one wrote.
            EXPECT_TRUE(card.data.LoadCardFormat(card.Path(), true));
        };
        // The first save puts the made card into the form the dialog writes. The comparison is
        // between two saves, so bytes that only the card maker sets differently do not matter.
        save("2345");
        const auto first = card.NonZeroSectors();
        save("3456");
        auto second = card.NonZeroSectors();
        const std::uint32_t p = card.P();
        const std::uint32_t e = card.E();
        // The block at P and its mirror at E both carry the password and the checksum, so both are
        // checked and set back.
        for (const std::uint32_t at : {p, e}) {
            EXPECT_EQ(PeekU16(second[at], 137), EncodeCardPassword(3456));
            // Back to the first save's password and checksum: every other byte must agree.
            for (std::size_t k : {18u, 19u, 137u, 138u}) {
                // The checksum at 18 and 19 covers the password bytes, so it changes along with
                // the password at 137 and 138; nothing else may.
                second[at][k] = first.at(at)[k];
            }
        }
        // Compares every sector that is not all zero, not just the blocks, so a write that strays
        // elsewhere on the card fails here as well.
        EXPECT_EQ(second, first);
    }
}

// Blocks whose sets or layout the save cannot place are refused with the format message, and the
// card keeps every byte it had: a block without sub-blocks (the sectors after it and before its
// mirror are the recording and log areas' own, so the sub-block a save makes has no place), and a
// block that names no log area (its end is where the areas are laid out to; from 0 the event area
// would run to the last sector number there is).
TEST_F(FNCfgSave, ABlockSetOrLayoutThatDoesNotFitIsRefusedAndTheCardKeepsItsBytes) {
    struct Case {
        const char* what;
        FNSettings settings;
        std::uint8_t subBlocks;
        // What the user changes: a layout that does not fit comes only from a change that lays the
        // areas out anew (a save that keeps the recordings keeps the card's areas).
        std::function<void(D&)> edit;
    };
    // Any small change will do: without one, OK would close the dialog before the block is looked
    // at.
    const auto audio = [](D& d) { Choose(d, D::kAudio, 1); };
    auto make = [](auto f) {
        FNSettings s;
        f(s);
        return s;
    };
    const Case cases[] = {
        {"WLM-52 without sub-blocks", make([](auto& s) { s.model = 52; }), 0, audio},
        {"WLM-53, event recording only, no history, sensors off", make([](auto& s) {
             // With event recording only, history time 3 and both sensors off there is nothing to
             // log, so the block names no log area. Choosing method 2 then calls for a new layout,
             // which has no end to work from.
             s.model = 53;
             s.method = 1;
             s.mainRate = 4;
             s.subRate = 4;
             s.historyTime = 3;
             s.gSensor = false;
             s.gyro = false;
         }),
         1, [](D& d) { Choose(d, D::kMethod, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNCard card(c.settings, With([&](auto& o) { o.subBlocks = c.subBlocks; }));
        const auto before = card.NonZeroSectors();
        // The second answer closes the message that refuses the save.
        AnsweringPresenter prompts({IDYES, IDOK});
        D dlg;
        const INT_PTR result = RunFN(dlg, card, [&] {
            c.edit(dlg);
            Click(dlg, IDOK);
            if (IsNewest(dlg)) {
                dlg.EndDialog(IDCANCEL);
            }
        });
        EXPECT_EQ(result, IDCANCEL);
        // Only the first sentence of the message is searched for, in any of the prompts; the rest
        // of its text and the questions around it are not fixed by this test.
        bool told = false;
        for (const std::string& text : prompts.Texts()) {
            told =
                told || text.find("SDカードの管理領域がこの記録設定に合っていません。") != std::string::npos;
        }
        EXPECT_TRUE(told);
        // Covers the whole card, so a save that wrote the mirror or a sub-block before it noticed
        // the problem would fail here.
        EXPECT_EQ(card.NonZeroSectors(), before);
    }
}

// Loading the settings into the controls and reading them back must not alter any value. If one
// came back different, OK would see a change, and the confirmation or a changed sector would show
// it. WLM-62 is tried with a unit, the two others without.
TEST_F(FNCfgSave, NothingChangedEndsWithOkAndWritesNothing) {
    for (const int model : {52, 62, 63}) {
        FNSettings s;
        s.model = model;
        s.unit = model == 62 ? 3 : 0;
        s.route = 1;
        s.kind = 3;
        FNCard card(s);
        const auto before = card.NonZeroSectors();
        // No answers are given because no question may come.
        AnsweringPresenter prompts;
        D dlg;
        EXPECT_EQ(RunFN(dlg, card, [&] { Click(dlg, IDOK); }), IDOK) << model;
        EXPECT_TRUE(prompts.Texts().empty()) << model;
        EXPECT_EQ(card.NonZeroSectors(), before) << model;
    }
}

TEST_F(FNCfgSave, PasswordsAndCardIdsAreCheckedBeforeAnythingIsWritten) {
    // Each row gives the text typed into the password and ID fields, the answers, the prompts
    // expected in order, and the password code the card must hold at the end.
    struct Case {
        const char* what;
        const char* password;
        const char* cardId;
        // A repeat is asked only for a password that differs from the stored 1234; rows that type
        // 1234 again have none.
        const char* repeat; // none: the repeat prompt must not open
        std::deque<int> answers;
        std::vector<std::string> texts;
        // IDCANCEL marks a save that was refused: the dialog is still open after OK and the test
        // closes it itself.
        INT_PTR result;
        std::uint16_t storedCode;
    };
    // The range goes by the value, not the number of digits: 0999 has four digits and is still
    // refused.
    const std::string range = "パスワードは1000～9999の範囲で入力してください。";
    // The limit counts bytes, with two for a double-byte character. The rows try both sides of it:
    // 24 single-byte characters pass, 25 do not, and 13 double-byte characters, which count as 26,
    // do not either.
    const std::string tooLong = "SDカードIDは24文字以内(マルチバイト文字では12文字以内)で入力してください。";
    const Case cases[] = {
        {"0999", "0999", "FN-CARD-01", nullptr, {}, {range}, IDCANCEL, EncodeCardPassword(1234)},
        {"12", "12", "FN-CARD-01", nullptr, {}, {range}, IDCANCEL, EncodeCardPassword(1234)},
        {"a new password typed twice",
         "4321",
         "FN-CARD-01",
         "4321",
         {IDYES},
         {kConfirm},
         IDOK,
         EncodeCardPassword(4321)},
        {"a repeat that differs",
         "4321",
         "FN-CARD-01",
         "4322",
         {},
         {"パスワードが間違っています。"},
         IDCANCEL,
         EncodeCardPassword(1234)},
        {"cleared",
         "",
         "FN-CARD-01",
         nullptr,
         {IDYES, IDYES},
         {"パスワードがクリアされます。\nよろしいですか？", kConfirm},
         IDOK,
         0},
        {"clearing refused",
         "",
         "FN-CARD-01",
         nullptr,
         {IDNO},
         {"パスワードがクリアされます。\nよろしいですか？"},
         IDCANCEL,
         EncodeCardPassword(1234)},
        {"an ID of 24 bytes",
         "1234",
         "FN-0123456789-ABCDEFGHIJ",
         nullptr,
         {IDYES},
         {kConfirm},
         IDOK,
         EncodeCardPassword(1234)},
        {"an ID of 25 bytes",
         "1234",
         "FN-0123456789-ABCDEFGHIJK",
         nullptr,
         {},
         {tooLong},
         IDCANCEL,
         EncodeCardPassword(1234)},
        {"an ID of 13 double-byte characters",
         "1234",
         "あいうえおかきくけこさしす",
         nullptr,
         {},
         {tooLong},
         IDCANCEL,
         EncodeCardPassword(1234)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNSettings settings;
        // Every row starts from the stored password 1234, so a refused save must leave exactly the
        // code of 1234 on the card.
        settings.password = 1234;
        FNCard card(settings);
        const auto before = card.NonZeroSectors();
        AnsweringPresenter prompts(c.answers);
        D dlg;
        bool repeatOpened = false;
        const INT_PTR result = RunFN(dlg, card, [&] {
            dlg.SetDlgItemText(D::kIdcPassword, c.password);
            // The literals in this table are UTF-8, so the ID is converted before it goes into the
            // control; the passwords are plain digits and need no conversion.
            dlg.SetDlgItemText(D::kIdcCardId, CString::FromUtf8(c.cardId));
            if (c.repeat != nullptr) {
                // Registered before OK is clicked, because the prompt runs inside that click. The
                // flag shows afterwards whether the prompt really opened.
                test_progress::OnNextDialog<CPasswdDLG>([&](CPasswdDLG& repeat) {
                    repeatOpened = true;
                    repeat.SetDlgItemText(CPasswdDLG::kIdcPassword, c.repeat);
                    repeat.SendMessage(WM_COMMAND, IDOK, 0);
                });
            }
            Click(dlg, IDOK);
            // Both ways of refusing, a message or a No, must leave the dialog open so that the
            // user can correct the entry.
            if (c.result == IDCANCEL) {
                EXPECT_TRUE(IsNewest(dlg));
                dlg.EndDialog(IDCANCEL);
            }
        });
        EXPECT_EQ(repeatOpened, c.repeat != nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(prompts.Texts(), c.texts);
        EXPECT_EQ(PeekU16(card.Sector(card.P()), 137), c.storedCode);
        // The password code alone could be right after a half-finished save, so for a refusal all
        // sectors are compared as well.
        if (c.result == IDCANCEL) {
            EXPECT_EQ(card.NonZeroSectors(), before);
        }
    }
}

// A red choice in an enabled colour list refuses the save, asked of the list's rule for the item
// it shows; the same choice in a disabled list does not.
TEST_F(FNCfgSave, ARestrictedChoiceRefusesTheSave) {
    // The starting settings in set are ones the dialog accepts; the one choice made afterwards
    // decides whether the save is refused.
    struct Case {
        const char* what;
        std::function<void(FNSettings&)> set;
        std::function<void(D&)> choose;
        bool refused;
    };
    auto telvo1st = [](FNSettings& s) {
        // Telvo-1 sending continuous recordings of the main camera on the first route: 5 per second
        // at most.
        s.unit = 3;
        // Route 0 is the first route and kind 1 sends continuous recordings, so the recording rate
        // itself falls under the unit's limit.
        s.route = 0;
        s.kind = 1;
        s.method = 0;
        s.mainRes = 0;
        s.subRes = 0;
        // Starts exactly at the limit of 5 per second. The list runs from fast to slow, so item 0,
        // 30 per second, goes over the limit, while item 4 is slower and stays within it.
        s.mainRate = 3;
        s.subOn = false;
    };
    // Both transmission rates start at item 3, no faster than the cameras record (items 2 and 3).
    // Picking item 0 for the main camera or item 1 for the sub camera makes the transmission the
    // faster one, which is what the two cases using this refuse.
    auto route2nd = [](FNSettings& s) {
        s.unit = 1;
        s.route = 1;
        s.kind = 3;
        s.sendCameras = 2;
        s.mainRate = 2;
        s.subRate = 3;
        s.sendMainRate = 3;
        s.sendSubRate = 3;
    };
    const Case cases[] = {
        {"main camera faster than the unit sends", telvo1st, [](D& d) { Choose(d, D::kMainRate, 0); }, true},
        {"main camera within the unit's limit", telvo1st, [](D& d) { Choose(d, D::kMainRate, 4); }, false},
        {"sub camera faster than the main camera",
         [](FNSettings& s) {
             // Both cameras start at the same rate, which is allowed; only a sub camera faster
             // than the main camera is refused.
             s.mainRate = 2;
             s.subRate = 2;
         },
         [](D& d) { Choose(d, D::kSubRate, 0); }, true},
        {"event time the 1080P camera at 30 per second cannot record",
         [](FNSettings& s) {
             // Event recording alone with a 1080P main camera at 30 per second, the combination in
             // which event time item 2 is too much to record.
             s.method = 1;
             s.mainRes = 3;
             s.subRes = 1;
             s.mainRate = 0;
             s.subRate = 0;
         },
         [](D& d) { Choose(d, D::kEventTime, 2); }, true},
        {"the same event time in a disabled list",
         [](FNSettings& s) {
             // The same settings as in the case before, so that the state of the list is the only
             // difference between the refusal and the save.
             s.method = 1;
             s.mainRes = 3;
             s.subRes = 1;
             s.mainRate = 0;
             s.subRate = 0;
         },
         [](D& d) {
             Choose(d, D::kEventTime, 2);
             // Disabled after the choice, so the list still shows the restricted item when OK
             // looks at it.
             d.GetDlgItem(D::kEventTime)->EnableWindow(FALSE);
         },
         false},
        {"events sent while recording continuously",
         [](FNSettings& s) {
             // Kind 2 sends events, but method 0 records continuously only, so there would be no
             // events to send.
             s.unit = 1;
             s.route = 1;
             s.kind = 1;
             s.method = 0;
         },
         [](D& d) { Choose(d, D::kKind, 2); }, true},
        {"transmission faster than the main camera records", route2nd,
         [](D& d) { Choose(d, D::kSendMainRate, 0); }, true},
        {"transmission of the sub camera faster than it records", route2nd,
         [](D& d) { Choose(d, D::kSendSubRate, 1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNSettings settings;
        c.set(settings);
        FNCard card(settings);
        const auto before = card.NonZeroSectors();
        AnsweringPresenter prompts({IDYES});
        D dlg;
        RunFN(dlg, card, [&] {
            c.choose(dlg);
            Click(dlg, IDOK);
            // Only a refused save leaves the dialog open; an accepted one has already closed it at
            // this point.
            if (c.refused) {
                EXPECT_TRUE(IsNewest(dlg));
                dlg.EndDialog(IDCANCEL);
            }
        });
        if (c.refused) {
            // The restriction is the only text: the rule is checked before the confirmation is
            // asked.
            EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kRestricted});
            EXPECT_EQ(card.NonZeroSectors(), before);
        } else {
            EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kConfirm});
        }
    }
}

// Whether the recordings are wiped, by what the card holds, what changed and what the user
// answers; a wipe zero-fills the block's extra recording area and advances the generation.
TEST_F(FNCfgSave, TheWipeDecisionFollowsTheCardTheChangeAndTheAnswers) {
    // An area of 17 sectors, both ends included.
    constexpr std::uint32_t kExtraFirst = 3000000;
    constexpr std::uint32_t kExtraLast = 3000016;
    // A wipe takes three things: newer recordings on the card, a change or a foreign model that
    // makes them unusable, and a Yes to the deletion. Refusing at any question means nothing is
    // written, the settings included.
    struct Case {
        const char* what;
        bool newer;
        // With another family's model, or with 0xFFFFFFFF for none, the recordings have to go even
        // if only the volume changes; on a card of this family the volume alone leaves them alone.
        std::optional<std::uint32_t> storedModelId; // another family's model, or none
        std::function<void(D&)> change;
        std::deque<int> answers;
        // Whether the backup dialog must open. The test leaves it with Cancel, so kNoBackup and
        // then the deletion question are expected after it.
        bool backupShown;
        std::vector<std::string> texts;
        bool written;
        bool wiped;
    };
    // The two kinds of change: the recording method gives up the recordings, as do the history
    // time, the history rate and a newly fitted unit, while the volume does not.
    auto method = [](D& d) { Choose(d, D::kMethod, 0); };
    auto volume = [](D& d) { Choose(d, D::kVolume, 3); };
    const Case cases[] = {
        {"no newer recordings", false, std::nullopt, method, {IDYES}, false, {kConfirm}, true, false},
        {"newer recordings, method changed, no backup, delete",
         true,
         std::nullopt,
         method,
         {IDYES, IDNO, IDYES},
         false,
         {kConfirm, kAskBackup, kAskDelete},
         true,
         true},
        {"newer recordings, method changed, delete refused",
         true,
         std::nullopt,
         method,
         {IDYES, IDNO, IDNO},
         false,
         {kConfirm, kAskBackup, kAskDelete},
         false,
         false},
        {"newer recordings, method changed, cancelled",
         true,
         std::nullopt,
         method,
         {IDYES, IDCANCEL},
         false,
         {kConfirm, kAskBackup},
         false,
         false},
        {"newer recordings, a backup left unmade, delete",
         true,
         std::nullopt,
         method,
         {IDYES, IDYES, IDOK, IDYES},
         true,
         {kConfirm, kAskBackup, kNoBackup, kAskDelete},
         true,
         true},
        {"newer recordings, history time changed",
         true,
         std::nullopt,
         [](D& d) { Choose(d, D::kHistoryTime, 2); },
         {IDYES, IDNO, IDYES},
         false,
         {kConfirm, kAskBackup, kAskDelete},
         true,
         true},
        {"newer recordings, history rate changed",
         true,
         std::nullopt,
         [](D& d) { Choose(d, D::kHistoryRate, 1); },
         {IDYES, IDNO, IDYES},
         false,
         {kConfirm, kAskBackup, kAskDelete},
         true,
         true},
        {"newer recordings, a unit fitted",
         true,
         std::nullopt,
         [](D& d) { FitUnit(d, 1); },
         {IDYES, IDNO, IDYES},
         false,
         {kConfirm, kAskBackup, kAskDelete},
         true,
         true},
        {"newer recordings, only the volume changed",
         true,
         std::nullopt,
         volume,
         {IDYES},
         false,
         {kConfirm},
         true,
         false},
        {"newer recordings of another family's card",
         true,
         4u /* VT-19 */,
         volume,
         {IDYES, IDNO, IDYES},
         false,
         {kConfirm, kAskBackup, kAskDelete},
         true,
         true},
        {"newer recordings of a card without a model: asked too",
         true,
         0xFFFFFFFFu,
         volume,
         {IDYES, IDNO, IDNO},
         false,
         {kConfirm, kAskBackup, kAskDelete},
         false,
         false},
        {"a card without a model, delete",
         true,
         0xFFFFFFFFu,
         volume,
         {IDYES, IDNO, IDYES},
         false,
         {kConfirm, kAskBackup, kAskDelete},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNCard card(FNSettings{}, With([&](auto& o) {
                        o.newerLogs = c.newer;
                        o.storedModelId = c.storedModelId;
                        o.extraArea = std::make_pair(kExtraFirst, kExtraLast);
                    }));
        // Fills the area with a pattern other than zero, so that a zero fill can be told from an
        // area that was never touched.
        for (std::uint32_t s = kExtraFirst; s <= kExtraLast; ++s) {
            fixtures::WriteImageSector(card.card.path(), s, fixtures::MakeBytes(512, 0xA5));
        }
        const Bytes blockBefore = card.Sector(card.P());
        AnsweringPresenter prompts(c.answers);
        D dlg;
        FNLaunch launch;
        // The model is named for the launch because the card in some rows carries another family's
        // model or none.
        launch.modelNumber = 52;
        bool backupShown = false;
        const INT_PTR result = RunFN(
            dlg, card,
            [&] {
                // The handler has to be waiting before OK is clicked, since the backup dialog
                // opens in the middle of the save.
                if (c.backupShown) {
                    test_progress::OnNextDialog<CBackupDLG>([&](CBackupDLG& backup) {
                        backupShown = true;
                        // Every recording goes, so every one is offered, ticked or not.
                        EXPECT_EQ(backup.m_bAllMode, 1);
                        // Leaves without a backup. This does not stop the save: it goes on to the
                        // message and the question about the deletion.
                        backup.SendMessage(WM_COMMAND, IDCANCEL, 0);
                    });
                }
                c.change(dlg);
                Click(dlg, IDOK);
                if (!c.written) {
                    EXPECT_TRUE(IsNewest(dlg));
                    dlg.EndDialog(IDCANCEL);
                }
            },
            launch);
        EXPECT_EQ(backupShown, c.backupShown);
        EXPECT_EQ(result, c.written ? IDOK : IDCANCEL);
        EXPECT_EQ(prompts.Texts(), c.texts);
        const Bytes block = card.Sector(card.P());
        // Checked in both directions: a save must change the block, and a refused one must leave
        // it alone.
        EXPECT_EQ(block != blockBefore, c.written);
        // A wipe raises five values by one: the bytes at 0 and 511 and the three 32-bit counters.
        // A save that keeps the recordings leaves all five as they are. The cast lets the bytes
        // wrap from 255 to 0.
        const std::uint8_t generation = c.wiped ? 1 : 0;
        EXPECT_EQ(block[0], static_cast<std::uint8_t>(blockBefore[0] + generation));
        EXPECT_EQ(block[511], static_cast<std::uint8_t>(blockBefore[511] + generation));
        for (std::size_t counter : {480u, 484u, 488u}) {
            EXPECT_EQ(PeekU32(block, counter), PeekU32(blockBefore, counter) + generation) << counter;
        }
        // Takes one sector from the middle of the area as a sample, the ninth of 17. Without a
        // wipe it must still hold the pattern.
        const Bytes extra = card.Sector(kExtraFirst + 8);
        EXPECT_EQ(extra == fixtures::MakeBytes(512, 0), c.wiped);
    }
}

// The events sent on the second route in place of the first, on a card with a Wivo-1: the saved
// block selects area D (option 164), which must be laid out, and the recordings' areas stay where
// the card has them wherever area D fits between them and the log area. On a card laid out as
// this program lays it (the unit's area F below the log area, the recording areas well below it)
// it fits, and only the confirmation is asked; on a card whose recording areas reach up to the
// log area the areas must move, which gives the recordings up only after the backup question and
// the yes to the deletion.
TEST_F(FNCfgSave, TheExtraAreasTheSavedRouteSelectsAreLaidOut) {
    // Each area takes eight bytes in the block: its first sector at the offset given here and its
    // last sector four bytes further on.
    constexpr std::size_t kAreaC = 414;
    constexpr std::size_t kAreaD = 422;
    constexpr std::size_t kAreaF = 438;
    constexpr std::size_t kEventEnd = FormatBlockBytes::kEventAreaEnd;
    constexpr std::size_t kLogStart = FormatBlockBytes::kLogAreaStart;
    // The recording and log areas of the table: normal, event and log, first and last sector.
    const auto keptAreas = [](const Bytes& block) {
        std::vector<std::uint32_t> areas;
        // The end is included, so the last value read is the last sector of the log area.
        for (std::size_t at = FormatBlockBytes::kNormalAreaStart; at <= FormatBlockBytes::kLogAreaEnd;
             at += 4) {
            areas.push_back(PeekU32(block, at));
        }
        return areas;
    };
    struct Case {
        const char* what;
        bool roomBelowTheLog;
        std::deque<int> answers;
        std::vector<std::string> texts;
        bool written;
        bool wiped;
    };
    const Case cases[] = {
        {"room for area D", true, {IDYES}, {kConfirm}, true, false},
        {"no room, the deletion refused",
         false,
         {IDYES, IDNO, IDNO},
         {kConfirm, kAskBackup, kAskDelete},
         false,
         false},
        {"no room, the recordings given up",
         false,
         {IDYES, IDNO, IDYES},
         {kConfirm, kAskBackup, kAskDelete},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNSettings settings;
        // A Wivo-1 sending events on the first route, for which the block selects no area D.
        settings.unit = 1;
        settings.route = 0;
        settings.kind = 2;
        FNCard card(settings, With([&](auto& o) {
                        o.recordings = 1;
                        o.eventRecordings = 1;
                        o.newerLogs = true;
                        // Without this step the recording areas reach up to the log area and leave
                        // no room for another one, which is what the other two rows need.
                        if (c.roomBelowTheLog) {
                            o.pokeBlock = [](Bytes& block) {
                                // Area F, the unit's, right below the log area; the event area
                                // ends an eighth of its way up.
                                const std::uint32_t logStart = PeekU32(block, kLogStart);
                                // Area F gets the 17 sectors that end just below the log area.
                                // With a log area starting at 100000 that is 99983 to 99999.
                                fixtures::PokeU32(block, kAreaF, logStart - 17);
                                fixtures::PokeU32(block, kAreaF + 4, logStart - 1);
                                const std::uint32_t eventStart =
                                    PeekU32(block, FormatBlockBytes::kEventAreaStart);
                                const std::uint32_t eventEnd = PeekU32(block, kEventEnd);
                                // Shortening the event area opens the gap for area D. An event
                                // area from 1000 to 9000 would now end at 1000 + 8000 / 8 = 2000.
                                fixtures::PokeU32(block, kEventEnd, eventStart + (eventEnd - eventStart) / 8);
                            };
                        }
                    }));
        const Bytes before = card.Sector(card.P());
        // The option must be 0 at the start, or the 2 found after the save would not show that the
        // save set it.
        ASSERT_EQ(PeekU8(before, 164), 0);
        AnsweringPresenter prompts(c.answers);
        D dlg;
        const INT_PTR result = RunFN(dlg, card, [&] {
            // The route is the only change, so any move of the areas comes from it.
            Choose(dlg, D::kRoute, 1);
            Click(dlg, IDOK);
            if (!c.written) {
                EXPECT_TRUE(IsNewest(dlg));
                dlg.EndDialog(IDCANCEL);
            }
        });
        EXPECT_EQ(prompts.Texts(), c.texts);
        const Bytes after = card.Sector(card.P());
        // With the deletion refused there is no new layout to look at; the block must be as it
        // was, and the checks below do not apply.
        if (!c.written) {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(card.Sector(card.E()), after);
        EXPECT_EQ(PeekU8(after, 164), 2) << "area D selected";
        EXPECT_EQ(after[0], static_cast<std::uint8_t>(before[0] + (c.wiped ? 1 : 0)));
        // Area D laid out below area F, which lies right below the log area; area C left out.
        const std::uint32_t logStart = PeekU32(after, kLogStart);
        EXPECT_EQ(PeekU32(after, kAreaF), logStart - 17);
        EXPECT_EQ(PeekU32(after, kAreaF + 4), logStart - 1);
        // Area D ends on the sector before area F begins. For a log area starting at 100000, F
        // begins at 99983 and D ends at 99982.
        EXPECT_EQ(PeekU32(after, kAreaD + 4), logStart - 18);
        // The exact size of area D is left open. It must hold more than one sector and must start
        // above the end of the event area, so that the two do not overlap.
        EXPECT_LT(PeekU32(after, kAreaD), PeekU32(after, kAreaD + 4));
        EXPECT_GT(PeekU32(after, kAreaD), PeekU32(after, kEventEnd));
        EXPECT_EQ(PeekU32(after, kAreaC), 0u);
        EXPECT_EQ(PeekU32(after, kAreaC + 4), 0u);
        // Only a save that keeps the recordings has to keep their areas; after a wipe they may lie
        // elsewhere.
        if (!c.wiped) {
            EXPECT_EQ(keptAreas(after), keptAreas(before)) << "the recordings' areas moved";
        }
    }
}

TEST_F(FNCfgSave, ACardThatCannotBeCheckedForRecordingsIsSaidAndKeepsTheDialogOpen) {
    FNCard card(FNSettings{}, With([](auto& o) { o.newerLogs = true; }));
    AnsweringPresenter prompts({IDYES});
    D dlg;
    RunFN(dlg, card, [&] {
        Choose(dlg, D::kMethod, 0);
        // Moving the image away while the dialog is open acts like taking the card out after its
        // settings were loaded. The check for recordings has to go back to the card and cannot
        // find it.
        std::filesystem::rename(card.card.path(), card.card.path() + ".away");
        Click(dlg, IDOK);
        EXPECT_TRUE(IsNewest(dlg));
        dlg.EndDialog(IDCANCEL);
    });
    // An ASSERT, because the next check reads the second text. The failure comes right after the
    // confirmation, before any question about a backup.
    ASSERT_EQ(prompts.Texts().size(), 2u);
    EXPECT_EQ(prompts.Texts()[1],
              "SDカードの記録データを確認できませんでした。\nSDカードが挿入されているか確認してください。");
}

// The mirror copy goes first (each sub-block before the end, then the block at E), then the
// primary copy (each sub-block after P, then the block at P); WLM-63 writes its person detection
// and the sub-blocks' output byte.
TEST_F(FNCfgSave, TheBlockItsMirrorAndEverySubBlockAreWrittenInOrder) {
    // WLM-52 makes a plain change, WLM-63 goes through the person detection dialog; both must lead
    // to the same order of writes.
    for (const int model : {52, 63}) {
        SCOPED_TRACE(model);
        FNSettings settings;
        settings.model = model;
        FNCard card(settings, With([](auto& o) { o.subBlocks = 2; }));
        std::vector<std::uint64_t> written;
        FNLaunch launch;
        // Called with the number of each sector about to be written. It always returns false, so
        // no write fails and it serves only to record the order.
        launch.roots.writeFault = [&](std::uint64_t sector) {
            written.push_back(sector);
            return false;
        };
        // WLM-63 goes on to the person detection without reading the card's recordings.
        AnsweringPresenter prompts(model == 63 ? std::deque<int>{IDNO, IDYES} : std::deque<int>{IDYES});
        D dlg;
        const INT_PTR result = RunFN(
            dlg, card,
            [&] {
                if (model == 63) {
                    // Has to be registered before the click that opens the detection dialog, which
                    // does not return until that dialog closes.
                    test_progress::OnNextDialog<CDctCfgDLG>([](CDctCfgDLG& detection) {
                        Click(detection, CDctCfgDLG::kIdcCameraSub);
                        Click(detection, CDctCfgDLG::kIdcDriverOff);
                        detection.SendMessage(WM_COMMAND, IDOK, 0);
                    });
                    Click(dlg, D::kIdcPersonDetection);
                    // Watching the sub camera moves the picture output to the sub camera in this
                    // dialog too, which is why byte 339 is expected in the sub-blocks below.
                    EXPECT_TRUE(Checked(dlg, D::kIdcOutputSub));
                } else {
                    Choose(dlg, D::kVolume, 3);
                }
                Click(dlg, IDOK);
            },
            launch);
        EXPECT_EQ(result, IDOK);
        const std::uint64_t p = card.P();
        const std::uint64_t e = card.E();
        // The mirror is laid out backwards from E: sub-block i is at P + 1 + i and its mirror at E
        // - 1 - i. With P at 100 and E at 200 the order is 199, 198, 200, 101, 102, 100, so in
        // either copy the block follows its sub-blocks.
        EXPECT_EQ(written, (std::vector<std::uint64_t>{e - 1, e - 2, e, p + 1, p + 2, p}));
        const Bytes block = card.Sector(card.P());
        for (std::uint32_t i = 0; i < 2; ++i) {
            const Bytes sub = card.Sector(card.P() + 1 + i);
            EXPECT_EQ(sub, card.Sector(card.E() - 1 - i));
            // Sub-block byte 339: the person detection watches the sub camera.
            EXPECT_EQ(PeekU8(sub, 339), model == 63 ? 1 : 0);
        }
        EXPECT_EQ(block, card.Sector(card.E()));
        if (model == 63) {
            // The person detection's fields: written in the form the factory settings use.
            EXPECT_EQ(PeekU8(block, 290), 3);
            EXPECT_EQ(PeekU16(block, 288), 1);
            EXPECT_EQ(PeekU8(block, 339), 0); // the main camera gives no picture output
        } else {
            EXPECT_EQ(PeekU8(block, 290), 0);
        }
        // Checksum: twice the sum of the block (without its checksum) and the sub-blocks.
        std::uint16_t sum = 0;
        for (std::size_t k = 0; k < 512; ++k) {
            // Bytes 18 and 19 hold the checksum itself and cannot be part of the sum it is made
            // from.
            if (k != 18 && k != 19) {
                sum = static_cast<std::uint16_t>(sum + block[k]);
            }
        }
        for (std::uint32_t i = 0; i < 2; ++i) {
            const Bytes sub = card.Sector(card.P() + 1 + i);
            sum = static_cast<std::uint16_t>(sum + fixtures::ByteSum(sub, 0, 512));
        }
        // Sum and doubling both keep only 16 bits: a sum of 0x9000 is stored as 0x2000.
        EXPECT_EQ(PeekU16(block, 18), static_cast<std::uint16_t>(2 * sum));
    }
}

TEST_F(FNCfgSave, AWriteProtectedCardIsSaidAndLeftAsItWas) {
    FNCard card(FNSettings{});
    const auto before = card.NonZeroSectors();
    // Taking the write permission from the image file stands in for the card's write-protect
    // switch. The card can still be read, so the dialog loads it normally and only the save fails.
    ASSERT_EQ(chmod(card.card.path().c_str(), 0444), 0);
    AnsweringPresenter prompts({IDYES});
    D dlg;
    RunFN(dlg, card, [&] {
        Choose(dlg, D::kVolume, 3);
        Click(dlg, IDOK);
        EXPECT_TRUE(IsNewest(dlg));
        dlg.EndDialog(IDCANCEL);
    });
    chmod(card.card.path().c_str(), 0644);
    // The protection is reported only after the user has confirmed the save, and no question
    // follows it.
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kConfirm, kWriteProtected}));
    EXPECT_EQ(card.NonZeroSectors(), before);
}

TEST_F(FNCfgSave, AnExtraAreaOutsideTheCardsPartitionWipesNothing) {
    // A card made only to learn where the block and its mirror lie; cards made from the same
    // settings have the same layout.
    FNCard probe(FNSettings{});
    const std::uint32_t end = probe.E();
    // Three ranges a zero fill must refuse: one running past the end of the partition, one whose
    // first sector comes after its last, and one that starts on the format block and would erase
    // the settings themselves.
    for (const auto& [first, last] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {end - 10, end + 100}, {3000016, 3000000}, {probe.P(), probe.P() + 20}}) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        // The two names come from a structured binding, which a lambda cannot capture directly
        // before C++20, so they are captured as copies of their own.
        FNCard card(FNSettings{}, With([&, first = first, last = last](auto& o) {
                        o.newerLogs = true;
                        o.extraArea = std::make_pair(first, last);
                    }));
        const auto before = card.NonZeroSectors();
        // The answers lead all the way to the deletion: confirm, no backup, delete. The range is
        // refused only after these.
        AnsweringPresenter prompts({IDYES, IDNO, IDYES});
        D dlg;
        RunFN(dlg, card, [&] {
            Choose(dlg, D::kMethod, 0);
            Click(dlg, IDOK);
            EXPECT_TRUE(IsNewest(dlg));
            dlg.EndDialog(IDCANCEL);
        });
        ASSERT_EQ(prompts.Texts().size(), 4u);
        EXPECT_EQ(prompts.Texts()[3],
                  "SDカードの記録領域の情報が正しくないため、録画データを削除できません。\n"
                  "SDカードをフォーマットしてください。");
        // Neither the range nor the block may change: the range is checked before the first sector
        // is zeroed and before the settings are written.
        EXPECT_EQ(card.NonZeroSectors(), before);
    }
}

// A copy that fails part way (at the mirror of the second sub-block): the user is told, the dialog
// stays, and the next save writes every copy again, after which the card loads.
TEST_F(FNCfgSave, ACopyThatFailsAfterThePrimaryIsWrittenByTheNextSave) {
    FNCard card(FNSettings{}, With([](auto& o) { o.subBlocks = 2; }));
    // The second write of a save: the mirror of the first sub-block has gone out by then, and no
    // sector of the primary copy has been written yet.
    const std::uint64_t failing = card.E() - 2;
    bool fail = true;
    std::vector<std::uint64_t> written;
    FNLaunch launch;
    launch.roots.writeFault = [&](std::uint64_t sector) {
        written.push_back(sector);
        // Returning true makes the write fail. The flag is captured by reference, so the test can
        // switch the fault off while the dialog is still open.
        return fail && sector == failing;
    };
    // Two confirmations with the failure message between them. The second one shows that the
    // dialog still counts the settings as unsaved.
    AnsweringPresenter prompts({IDYES, IDOK, IDYES});
    D dlg;
    const INT_PTR result = RunFN(
        dlg, card,
        [&] {
            Choose(dlg, D::kVolume, 3);
            Click(dlg, IDOK);
            EXPECT_TRUE(IsNewest(dlg));
            fail = false;
            // Forgets the writes of the first attempt, so the list holds the second save alone.
            written.clear();
            Click(dlg, IDOK);
        },
        launch);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kConfirm, kCopyFailed, kConfirm}));
    const std::uint64_t p = card.P();
    const std::uint64_t e = card.E();
    // The second save does not resume where the first one stopped: it also writes the sector at E
    // - 1 again, which had already succeeded.
    EXPECT_EQ(written, (std::vector<std::uint64_t>{e - 1, e - 2, e, p + 1, p + 2, p}));
    EXPECT_TRUE(card.data.LoadCardFormat(card.Path(), true));
    // 12 is the value stored for volume item 3, so the change made before the failure has reached
    // the card.
    EXPECT_EQ(card.data.GetRawCard().GetPrimaryBlock().GetByte79(), 12);
}

// A wipe that does not complete (the card refuses the zero fill) leaves the dialog's settings as
// they were loaded: the save repeated advances the generation once and zero-fills the range the
// card still names.
TEST_F(FNCfgSave, AStoppedZeroFillThenASaveAdvancesTheGenerationOnce) {
    // Static, so the lambda below can pass it to std::make_pair, which takes references, without
    // capturing it.
    static constexpr std::uint32_t kExtraFirst = 3000000;
    FNCard card(FNSettings{}, With([](auto& o) {
                    o.newerLogs = true;
                    o.extraArea = std::make_pair(kExtraFirst, kExtraFirst + 16);
                }));
    fixtures::WriteImageSector(card.card.path(), kExtraFirst, fixtures::MakeBytes(512, 0xA5));
    const Bytes before = card.Sector(card.P());
    // Three questions and the write-protect message in the first attempt, then the same three
    // questions again in the second.
    AnsweringPresenter prompts({IDYES, IDNO, IDYES, IDOK, IDYES, IDNO, IDYES});
    D dlg;
    const INT_PTR result = RunFN(dlg, card, [&] {
        Choose(dlg, D::kMethod, 0);
        // Protected only after the dialog has loaded the card, so the first write to fail is the
        // one of the wipe.
        ASSERT_EQ(chmod(card.card.path().c_str(), 0444), 0);
        Click(dlg, IDOK);
        chmod(card.card.path().c_str(), 0644);
        EXPECT_TRUE(IsNewest(dlg));
        // The settings must not go out ahead of the wipe: after the failed fill the block is still
        // the old one.
        EXPECT_EQ(card.Sector(card.P()), before);
        // The repeated save asks about the recordings again, as they are still there.
        Click(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kConfirm, kAskBackup, kAskDelete, kWriteProtected,
                                                         kConfirm, kAskBackup, kAskDelete}));
    const Bytes block = card.Sector(card.P());
    // One step, not two: an advance kept in memory from the failed attempt would show here and in
    // the counters below.
    EXPECT_EQ(block[0], static_cast<std::uint8_t>(before[0] + 1));
    for (std::size_t counter : {480u, 484u, 488u}) {
        EXPECT_EQ(PeekU32(block, counter), PeekU32(before, counter) + 1) << counter;
    }
    EXPECT_EQ(card.Sector(kExtraFirst), fixtures::MakeBytes(512, 0));
}

TEST_F(FNCfgSave, SideFilesFollowTheChecksAndAFailureNamesTheFile) {
    // The side files live in the FAT file system on the image, which the helpers read and write
    // through mtools; without these tools the test is skipped rather than failed.
    if (!fixtures::HaveTool("mtype")) {
        GTEST_SKIP() << "mtools is not installed";
    }
    struct Case {
        const char* what;
        // Files put into the card's config folder before the dialog opens, as name and content.
        std::vector<std::pair<std::string, std::string>> before;
        std::function<void(D&)> edit;
        // Whether the block stays as it was (the angle detection is one of the setting words' bits,
        // so changing it writes the block).
        bool blockKept;
        // The files after the save; std::nullopt means that the file must be gone. A vehicle pulse
        // file is removed by a save whatever was changed, while time.ini and selfadj.ini follow
        // their check boxes.
        std::vector<std::pair<std::string, std::optional<std::string>>> after;
    };
    const CTime mayFirst(2024, 5, 1, 13, 5, 9);
    // Ticks the box first, then gives both controls the same moment. The save joins the date of
    // one and the time of the other into the LOCALTIME line.
    auto setTime = [mayFirst](D& d) {
        Click(d, D::kIdcSetDateTime);
        for (int id : {D::kIdcDate, D::kIdcTime}) {
            dynamic_cast<CDateTimeCtrl*>(d.GetDlgItem(id))->SetTime(&mayFirst);
        }
    };
    const Case cases[] = {
        {"the clock set, the pulse file gone",
         {{"carpulsetype.ini", "[SET]\r\nPULSE=4"}},
         setTime,
         true,
         {{"time.ini", std::string("[SET]\r\nLOCALTIME=2024.05.01;13:05:09")},
          {"carpulsetype.ini", std::nullopt},
          {"selfadj.ini", std::nullopt}}},
        {"the clock no longer set",
         {{"time.ini", "[SET]\r\nLOCALTIME=2023.01.01;00:00:00"}},
         [](D& d) { Click(d, D::kIdcSetDateTime); },
         true,
         {{"time.ini", std::nullopt}}},
        {"angle detection on",
         {},
         [](D& d) { Click(d, D::kIdcAngleDetection); },
         false,
         {{"selfadj.ini", std::string()}}},
        {"angle detection off",
         {{"selfadj.ini", ""}},
         [](D& d) { Click(d, D::kIdcAngleDetection); },
         false,
         {{"selfadj.ini", std::nullopt}}},
        {"a setting and the pulse file",
         {{"carpulsetype.ini", "x"}},
         [](D& d) { Choose(d, D::kVolume, 3); },
         false,
         {{"carpulsetype.ini", std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNCard card(FNSettings{}, With([](auto& o) { o.fileSystem = true; }));
        for (const auto& [name, bytes] : c.before) {
            PutConfigFile(card, name, bytes);
        }
        // The files were added after the card was made, so it is loaded again before the dialog
        // opens.
        ASSERT_TRUE(card.data.LoadCardFormat(card.Path(), true));
        const Bytes block = card.Sector(card.P());
        AnsweringPresenter prompts({IDYES});
        D dlg;
        EXPECT_EQ(RunFN(dlg, card,
                        [&] {
                            c.edit(dlg);
                            Click(dlg, IDOK);
                        }),
                  IDOK);
        // A change that touches only a side file is confirmed like any other, and with a single
        // question.
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kConfirm});
        EXPECT_EQ(card.Sector(card.P()) == block, c.blockKept);
        for (const auto& [name, bytes] : c.after) {
            EXPECT_EQ(ConfigFile(card, name), bytes) << name;
        }
    }

    // A config "folder" that is a file: time.ini cannot be written, and the message names it.
    FNCard card(FNSettings{}, With([](auto& o) { o.fileSystem = true; }));
    const std::string local = card.dir.file("config");
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before mcopy reads the file.
    std::ofstream(local) << "not a folder";
    // With a plain file holding the name config, no folder of that name can exist there, and
    // time.ini has nowhere to go.
    ASSERT_EQ(fixtures::RunMtools("mcopy", card.card.path(), FileSystemStart(card),
                                  fixtures::ShellQuote(local) + " ::/config")
                  .exitCode,
              0);
    AnsweringPresenter prompts({IDYES});
    D dlg;
    RunFN(dlg, card, [&] {
        // The clock is the only change, so time.ini is the file the save fails on.
        setTime(dlg);
        Click(dlg, IDOK);
        EXPECT_TRUE(IsNewest(dlg));
        dlg.EndDialog(IDCANCEL);
    });
    ASSERT_EQ(prompts.Texts().size(), 2u);
    EXPECT_EQ(
        prompts.Texts()[1],
        "SDカードのconfig\\time.iniを書き込めませんでした。\nSDカードのファイルシステムを確認してください。");
}

// Cancel asks only when something differs from the load, the password included; No keeps the
// dialog with the model chosen before.
TEST_F(FNCfgSave, CancelAsksOnlyWhenSomethingChanged) {
    struct Case {
        const char* what;
        std::function<void(D&)> edit;
        bool asks;
    };
    // Each row makes one kind of change, since a field left out of the comparison with the loaded
    // state would let Cancel drop the user's entry without a word.
    const Case cases[] = {
        {"nothing", [](D&) {}, false},
        {"the method", [](D& d) { Choose(d, D::kMethod, 0); }, true},
        {"the password", [](D& d) { d.SetDlgItemText(D::kIdcPassword, "9876"); }, true},
        {"the card ID", [](D& d) { d.SetDlgItemText(D::kIdcCardId, "OTHER"); }, true},
        {"the clock check", [](D& d) { Click(d, D::kIdcSetDateTime); }, true},
        {"the angle detection", [](D& d) { Click(d, D::kIdcAngleDetection); }, true},
        {"a slider", [](D& d) { Slide(d, D::kShock, 9); }, true},
        {"the voltage", [](D& d) { Choose(d, D::kVoltageMonitor, 0); }, true},
        {"the model chosen", [](D& d) { Choose(d, D::kModel, 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNCard card(FNSettings{});
        // No refuses to leave, so the dialog must still be open afterwards.
        AnsweringPresenter prompts({IDNO});
        D dlg;
        int modelAfterNo = -1;
        int modelBefore = -1;
        const INT_PTR result = RunFN(dlg, card, [&] {
            // Read before the edit, so in the last row the comparison is with the model shown
            // before another item was picked.
            modelBefore = ComboOf(dlg, D::kModel).GetCurSel();
            c.edit(dlg);
            // Goes through the dialog's own Cancel handling, unlike EndDialog further down, which
            // closes it without a question.
            Click(dlg, IDCANCEL);
            if (c.asks) {
                EXPECT_TRUE(IsNewest(dlg));
                modelAfterNo = ComboOf(dlg, D::kModel).GetCurSel();
                dlg.EndDialog(IDCANCEL);
            }
        });
        EXPECT_EQ(result, IDCANCEL);
        // Exactly one question when something changed: closing with EndDialog after the No must
        // not add a second.
        EXPECT_EQ(prompts.Texts().size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(prompts.Texts()[0],
                      "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？");
            EXPECT_EQ(modelAfterNo, modelBefore);
        }
    }
}

} // namespace

} // namespace fn_cfg_save_tests
