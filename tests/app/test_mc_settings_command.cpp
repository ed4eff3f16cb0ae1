// The recording-settings command of the main window on a 32 GB card of VT-59 with recordings: the
// card is picked, the MC family's dialog opens for the card's model, a script edits it in its
// window and saves, giving the recordings up. Only the block, its sub-block and their mirrors
// change, to the bytes the card's settings layout gives for the script's values; the loader takes
// the card and the dialog shows every value again. A write-protected card stays as it was.
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/settings/families/mc_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/main_control_ids.h"
#include "platform/ui/combo_box.h"
#include "settings/families/ql_mc_cfg_dlg.h"
#include "settings/rw_schedule_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace mc_settings_command_test {

using fixtures::Bytes;
using mc_test::McBlock;
using mc_test::McCard;
using D = CQLMCCfgDLG;
namespace at = mc_test::at;

using fixtures::k32GB;
const char* const kConfirm = "設定変更します。\nSDカードに保存しますか？";
const char* const kBackupQuestion = "設定が変更されたためデータを削除します。バックアップしますか？";
const char* const kWipeQuestion = "録画データが削除されます。続行しますか？";

void Choose(CDialog& dlg, int id, int index) {
    dynamic_cast<CComboBox*>(dlg.GetDlgItem(id))->SetCurSel(index);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
}

std::string Selected(CDialog& dlg, int id) {
    auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(id));
    CString text;
    if (combo->GetCurSel() >= 0) {
        combo->GetLBText(combo->GetCurSel(), text);
    }
    return text.ToUtf8();
}

// The standby schedule the script sets, as the card keeps it (the card's week starts a day before
// the schedule dialog's).
std::array<BYTE, 21> ScriptSchedule() {
    std::array<BYTE, 21> card{};
    card[0] = 0x81;  // day 0, hours 0 and 7
    card[4] = 0x10;  // day 1, hour 12
    card[20] = 0x80; // day 6, hour 23
    return card;
}

// The script of the settings: event recording, 1536x1080, the infrared sub camera, events 25 s
// before and 15 s after, loud, 3 minutes' extension, 24.0V and the schedule; saved, without a
// backup, giving the recordings up.
void EditVt59(D& dlg, std::string& eventTime) {
    Choose(dlg, D::kIdcRecMode, 1);
    Choose(dlg, D::kIdcMainResolution, 2);
    Choose(dlg, D::kIdcSubCamera, 0);
    Choose(dlg, D::kIdcSubColorMode, 2);
    Choose(dlg, D::kIdcEventRecTime, 6);
    eventTime = Selected(dlg, D::kIdcEventRecTime);
    Choose(dlg, D::kIdcBeep, 3);
    Choose(dlg, D::kIdcRecExtension, 2);
    Choose(dlg, D::kIdcVoltageMonitor, 0);
    Choose(dlg, D::kIdcDetectVoltage, 6);
    test_progress::OnNextDialog<CRWScheduleDLG>([](CRWScheduleDLG& schedule) {
        const std::array<BYTE, 21> card = ScriptSchedule();
        std::array<BYTE, 21> shown{};
        std::copy(card.begin() + 3, card.end(), shown.begin());
        std::copy(card.begin(), card.begin() + 3, shown.begin() + 18);
        schedule.SetSchedule(shown.data());
        schedule.SendMessage(WM_COMMAND, IDOK, 0);
    });
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(D::kIdcStandbySchedule, BN_CLICKED), 0);
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
}

// The block the script's save writes: the card's block with the fields of the recorder's
// settings layout the script's values give, the generation advanced.
Bytes ExpectedBlock(const Bytes& original) {
    Bytes b = original;
    fixtures::PokeTable(b,
                        {
                            // Header: one sub-block, no further sets.
                            {20, 1, 1},
                            {21, 0, 1},
                            {22, 0, 1},
                            {23, 0, 1},
                            {24, 0, 1},
                            // Recording settings: event recording of 1536x1080 at 30 a second (code 12 at
                            // 5200 on the fourth generation), events 25 + 15 s.
                            {32, 2, 1},
                            {33, 12, 1},
                            {34, 5200, 2},
                            {36, 1, 1},
                            {37, 30, 2},
                            {41, 12, 1},
                            {42, 5200, 2},
                            {44, 1, 1},
                            {45, 30, 2},
                            {47, 25 * 30, 2},
                            {49, 12, 1},
                            {50, 5200, 2},
                            {52, 1, 1},
                            {53, 30, 2},
                            {55, 15 * 30, 2},
                            // Overwrite: continuous off (event recording), event and history on.
                            {58, 1, 1},
                            {59, 2, 1},
                            {60, 2, 1},
                            {61, 1, 1},
                            {62, 2, 1},
                            {63, 1, 1},
                            // Extension 180 s; G-sensor recording on, quality switch on.
                            {64, 180, 2},
                            {69, 0x0500, 2},
                            // Four axes: 3, 4 (start) and 6, brake at its default 5; no gyro.
                            {71, 3, 1},
                            {72, 3, 1},
                            {73, 4, 1},
                            {74, 6, 1},
                            {75, 0, 1},
                            {76, 0, 1},
                            {77, 0, 1},
                            {78, 0, 1},
                            {79, 0, 1},
                            {80, 12, 1},
                            {81, 1, 1},
                            {82, 0, 1},
                            // Voltage monitoring on; no card format of the recorder's own; pulses detected.
                            {84, 0x02, 1},
                            {85, 0, 1},
                            {88, 1, 1},
                            {89, 1, 1},
                            {90, 0, 2},
                            {92, 0, 1},
                            {93, 0, 1},
                            {94, 0, 1},
                            {95, 0, 1},
                            {96, 0, 1},
                            // No driver monitor; the ID as it was, half-width off.
                            {99, 0, 1},
                            {100, 0, 1},
                            {101, 0, 1},
                            // No password; parking on; history at 1 a second.
                            {136, 0, 1},
                            {137, 0, 2},
                            {139, 1, 1},
                            {140, 1, 1},
                            {141, 1, 2},
                            {143, 0, 1},
                            {144, 0, 2},
                            // No split; start and brake levels; cleared option groups.
                            {148, 0, 1},
                            {149, 0, 2},
                            {189, 4, 1},
                            {190, 5, 1},
                            {197, 0, 1},
                            {268, 0, 1},
                            {269, 0, 2},
                            {282, 0, 1},
                            {283, 0, 2},
                            {336, 0, 1},
                            {337, 0, 2},
                            {341, 0, 2},
                            {344, 0, 1},
                            {345, 0, 2},
                            {352, 0, 1},
                            {353, 0, 2},
                            {355, 0, 1},
                            {356, 0, 2},
                            {358, 0, 1},
                            {359, 0, 2},
                            {361, 0, 1},
                            {362, 0, 2},
                            {364, 0, 1},
                            {365, 0, 1},
                            {366, 0, 1},
                            {367, 0, 1},
                            {368, 0, 2},
                            // 24.0 V; no drowsiness or distraction speeds and levels.
                            {391, 2400, 2},
                            {393, 0, 1},
                            {394, 0, 1},
                            {395, 0, 1},
                            {396, 0, 1},
                            // The next generation.
                            {0, 6, 1},
                            {511, 6, 1},
                            {480, 11, 4},
                            {484, 21, 4},
                            {488, 31, 4},
                        });
    const std::array<BYTE, 21> schedule = ScriptSchedule();
    fixtures::PokeBytes(b, at::kSchedule, schedule);
    return b;
}

// The sub-block the save writes: the infrared sub camera in VGA at 30 a second.
Bytes ExpectedSubBlock(const Bytes& original) {
    Bytes s = original;
    fixtures::PokeTable(
        s, {
               {20, 1, 1},       {21, 1, 1},  {22, 0, 1},    {32, 2, 1},    {33, 4, 1},  {34, 2000, 2},
               {36, 1, 1},       {37, 30, 2}, {41, 4, 1},    {42, 2000, 2}, {44, 1, 1},  {45, 30, 2},
               {47, 25 * 30, 2}, {49, 4, 1},  {50, 2000, 2}, {52, 1, 1},    {53, 30, 2}, {55, 15 * 30, 2},
               {58, 0, 1},       {59, 0, 1},  {79, 0, 1},    {82, 4, 1},    {90, 0, 2},  {140, 1, 1},
               {141, 1, 2},      {158, 0, 1}, {159, 0, 2},   {161, 0, 1},   {162, 0, 2}, {165, 0, 1},
               {166, 0, 1},      {169, 0, 2}, {171, 0, 1},   {172, 0, 2},   {174, 0, 2}, {176, 0, 1},
               {177, 0, 2},      {179, 0, 1}, {180, 0, 2},   {182, 0, 2},   {184, 0, 1},
           });
    return s;
}

class McSettingsCommand : public test_open::OpenWindowTest {};

TEST_F(McSettingsCommand, A32GBCardOfVT59IsSavedThroughTheCommand) {
    McBlock block;
    McCard::Options options;
    options.sectors = k32GB;
    options.recordings = true;
    McCard card(block, options);
    const std::string image = card.card.path();
    const std::string original = card.Snapshot("vt59-before.img");
    const std::uint32_t p = card.P();
    const std::uint32_t e = card.E();

    bool opened = false;
    bool stillOpen = true;
    std::string eventTime;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        main.SetFolderPicker(&picker_);
        picker_.places.push_back(image);
        unexpectedBoxes_.Expect(kConfirm, IDYES).Expect(kBackupQuestion, IDNO).Expect(kWipeQuestion, IDYES);
        test_progress::OnNextDialog<D>([&](D& dlg) {
            opened = true;
            EXPECT_EQ(dlg.GetModelNumber(), 59);
            EditVt59(dlg, eventTime);
            stillOpen = !dlg.IsEnding();
        });
        Click(main, mainwnd::kRecordingSettings);
        EXPECT_EQ(main.GetModelNumber(), 59);
    });
    ASSERT_TRUE(opened);
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(eventTime, "25,15 [40秒]");

    // Only the management sectors, every data extent of both images compared.
    EXPECT_EQ(fixtures::DifferingSectors(original, image), (std::set<std::uint64_t>{p, p + 1, e - 1, e}));
    const Bytes primary = fixtures::ReadImageSector(image, p);
    const Bytes sub = fixtures::ReadImageSector(image, p + 1);
    EXPECT_EQ(fixtures::ReadImageSector(image, e), primary);
    EXPECT_EQ(fixtures::ReadImageSector(image, e - 1), sub);

    EXPECT_EQ(sub, ExpectedSubBlock(fixtures::ReadImageSector(original, p + 1)));
    Bytes expected = ExpectedBlock(fixtures::ReadImageSector(original, p));
    // The areas are laid out anew between the same first and last sectors: event recording only,
    // so the event area starts where the normal area did, and the normal area is left out.
    EXPECT_EQ(fixtures::PeekU32(primary, 446), 0u);
    EXPECT_EQ(fixtures::PeekU32(primary, 454), fixtures::PeekU32(expected, 446));
    EXPECT_EQ(fixtures::PeekU32(primary, 466), fixtures::PeekU32(expected, 466));
    std::copy(primary.begin() + 414, primary.begin() + 470, expected.begin() + 414);
    // The checksum: twice the byte sum of the block (but its checksum) and its sub-block.
    const auto sum =
        static_cast<std::uint16_t>(fixtures::ByteSum(expected, 0, 18) + fixtures::ByteSum(expected, 20, 492) +
                                   fixtures::ByteSum(sub, 0, 512));
    fixtures::PokeU16(expected, 18, static_cast<std::uint16_t>(2 * sum));
    for (std::size_t i = 0; i < 512; ++i) {
        EXPECT_EQ(primary[i], expected[i]) << "byte " << i;
    }

    // The loader takes the card, and the dialog shows every value of the script again.
    CPlayData again;
    ASSERT_TRUE(card.Reloads(again));
    EXPECT_EQ(again.GetModel(), 59);
    D dlg;
    dlg.SetLaunchParameters(&again, 0, -1, 0xFFFFFFFF, CString(dir_.path().c_str()), 0, nullptr, nullptr);
    dlg.Open();
    const std::pair<int, const char*> shown[] = {
        {D::kIdcRecMode, "イベント記録"},
        {D::kIdcMainResolution, "1536x1080"},
        {D::kIdcSubCamera, "有効"},
        {D::kIdcSubColorMode, "IRカメラ"},
        {D::kIdcEventRecTime, "25,15 [40秒]"},
        {D::kIdcBeep, "大"},
        {D::kIdcRecExtension, "3分"},
        {D::kIdcVoltageMonitor, "有効"},
        {D::kIdcDetectVoltage, "24.0V"},
    };
    for (const auto& [id, text] : shown) {
        EXPECT_EQ(mc_test::Shown(dlg, id), text) << id;
    }
    EXPECT_EQ(dlg.GetSchedule(), ScriptSchedule());
}

// A write-protected card (no write bits, which counts as protected also for root): the user is
// told, the dialog stays open, and the image stays byte for byte as it was.
TEST_F(McSettingsCommand, AWriteProtectedCardStaysAsItWas) {
    McCard::Options options;
    options.sectors = k32GB;
    McCard card(McBlock{}, options);
    const std::string image = card.card.path();
    const std::string original = card.Snapshot("vt59-before.img");
    ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
    bool stillOpen = false;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        main.SetFolderPicker(&picker_);
        picker_.places.push_back(image);
        unexpectedBoxes_.Expect(kConfirm, IDYES)
            .Expect("SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。", IDOK)
            .Expect("設定が変更されています。SDカードへ保存せずに終了してよろしいですか？", IDYES);
        test_progress::OnNextDialog<D>([&](D& dlg) {
            Choose(dlg, D::kIdcAudioRec, 1);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
            stillOpen = !dlg.IsEnding();
            dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        Click(main, mainwnd::kRecordingSettings);
    });
    ::chmod(image.c_str(), 0644);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(fixtures::DifferingSectors(original, image).empty());
}

} // namespace mc_settings_command_test
