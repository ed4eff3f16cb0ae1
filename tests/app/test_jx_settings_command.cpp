// The recording-settings command of the main window on sparse cards of the JX family: the card is
// picked, the JX dialog opens for the card's model and a script edits it in its window. JX-64 saved
// with another resolution, the easy mode at 7 and the lamp off: only the block, its sub-block and
// their mirrors change among the management sectors, to the bytes the card's settings layout gives
// for the script's values, and config\led_disp.ini holds "LED=0"; the loader takes the card and the
// dialog shows every value again. JX-45 changed to VT-54 opens the MC family's dialog. A
// write-protected card stays as it was.
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/jx_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/main_control_ids.h"
#include "settings/families/ql_mc_cfg_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace jx_settings_command_test {

using fixtures::Bytes;
using jx_test::JxBlock;
using jx_test::JxCard;
using D = CQLJXCfgDLG;
using settings_test::Choose;
namespace at = jx_test::at;

// The capacity of a 32 GB card, the smallest the open command takes (sparse: it costs nothing).
using fixtures::k32GB;
const char* const kConfirm = "設定変更します。\nSDカードに保存しますか？";
const char* const kUnsaved = "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？";

// The model list set to a model by its name.
void ChooseModel(CDialog& dlg, const char* name) {
    const std::vector<std::string> models = settings_test::ItemsOf(dlg, CFamilyCfgFrame::kIdcModelList);
    const auto found = std::find(models.begin(), models.end(), name);
    ASSERT_NE(found, models.end()) << name;
    Choose(dlg, CFamilyCfgFrame::kIdcModelList, static_cast<int>(found - models.begin()));
}

// The JX-64 card of the script: 2560x1080 (size 11), the fixture's other values.
JxBlock Jx64Block() {
    JxBlock block;
    block.model = 64;
    block.size = 11;
    return block;
}

// The block the script's save writes: the card's block with the fields of the recorder's
// settings layout that the script's values give (1792x756 is size 22 at 7000 kbit/s; the easy
// level 7 on four axes), and the fields every JX save sets.
Bytes ExpectedBlock(const Bytes& original) {
    Bytes b = original;
    fixtures::PokeTable(b, {
                               // Header: one sub-block, no further sets.
                               {20, 1, 1},
                               {21, 0, 1},
                               {22, 0, 1},
                               {23, 0, 1},
                               {24, 0, 1},
                               // Both methods at 1792x756, 30 a second, events 20 + 10 s.
                               {32, 2, 1},
                               {33, 22, 1},
                               {34, 7000, 2},
                               {36, 1, 1},
                               {37, 30, 2},
                               {41, 22, 1},
                               {42, 7000, 2},
                               {44, 1, 1},
                               {45, 30, 2},
                               {47, 20 * 30, 2},
                               {49, 22, 1},
                               {50, 7000, 2},
                               {52, 1, 1},
                               {53, 30, 2},
                               {55, 10 * 30, 2},
                               // Overwrite on; bytes 61 and 81 at 1; both methods; sound.
                               {58, 2, 1},
                               {59, 2, 1},
                               {60, 2, 1},
                               {61, 1, 1},
                               {62, 3, 1},
                               {63, 1, 1},
                               {64, 0, 2},
                               // G-sensor recording on with the quality switch; the easy level on four axes.
                               {69, 0x0500, 2},
                               {71, 3, 1},
                               {72, 7, 1},
                               {73, 7, 1},
                               {74, 7, 1},
                               {75, 0, 1},
                               {76, 0, 1},
                               {77, 0, 1},
                               {78, 0, 1},
                               {79, 0, 1},
                               {80, 3, 1},
                               {81, 1, 1},
                               {82, 0, 1},
                               // The multi-battery connected; no pulses.
                               {84, 1, 1},
                               {85, 0, 1},
                               {88, 0, 1},
                               {89, 0, 1},
                               {90, 0, 2},
                               {92, 0, 1},
                               {93, 0, 1},
                               {94, 0, 1},
                               {95, 0, 1},
                               {96, 0, 1},
                               {101, 0, 1},
                               // No password; the switches of bytes 139 to 141 off; history at one a second.
                               {136, 0, 1},
                               {137, 0, 2},
                               {139, 0, 1},
                               {140, 0, 1},
                               {141, 0, 2},
                               {143, 0, 1},
                               {144, 0, 2},
                               {148, 0, 1},
                               {149, 0, 2},
                               // The off timer: 2 hours on this program's setting.
                               {151, 2, 1},
                               {152, 120, 2},
                               {154, 0, 1},
                               {155, 0, 1},
                               {156, 0, 1},
                               {157, 0, 1},
                               // Start and braking levels of the four axes.
                               {189, 7, 1},
                               {190, 7, 1},
                               {197, 0, 1},
                               {282, 0, 1},
                               {283, 0, 2},
                               {336, 0, 1},
                               {337, 0, 2},
                               {341, 0, 2},
                           });
    return b;
}

// The sub-block the save writes: the camera of the block.
Bytes ExpectedSubBlock(const Bytes& original) {
    Bytes s = original;
    fixtures::PokeTable(
        s, {
               {20, 1, 1},       {21, 1, 1},  {22, 1, 1},    {32, 2, 1},    {33, 22, 1}, {34, 7000, 2},
               {36, 1, 1},       {37, 30, 2}, {41, 22, 1},   {42, 7000, 2}, {44, 1, 1},  {45, 30, 2},
               {47, 20 * 30, 2}, {49, 22, 1}, {50, 7000, 2}, {52, 1, 1},    {53, 30, 2}, {55, 10 * 30, 2},
               {58, 0, 1},       {59, 0, 1},  {79, 0, 1},    {82, 0, 1},    {90, 0, 2},  {140, 0, 1},
               {141, 0, 2},      {158, 0, 1}, {159, 0, 2},   {161, 0, 1},   {162, 0, 2}, {165, 0, 1},
               {166, 0, 1},      {169, 0, 2}, {171, 0, 1},   {172, 0, 2},   {174, 0, 2}, {176, 0, 1},
               {177, 0, 2},      {179, 0, 1}, {180, 0, 2},   {182, 0, 2},   {184, 0, 1},
           });
    return s;
}

class JxSettingsCommand : public test_open::OpenWindowTest {};

TEST_F(JxSettingsCommand, AJX64CardIsSavedThroughTheCommand) {
    JxCard::Options options;
    options.sectors = k32GB;
    options.fileSystem = true;
    JxCard card(Jx64Block(), options);
    const std::string image = card.card.path();
    const std::string original = card.Snapshot("jx64-before.img");
    const std::uint32_t p = card.P();
    const std::uint32_t e = card.E();

    bool opened = false;
    bool stillOpen = true;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        main.SetFolderPicker(&picker_);
        picker_.places.push_back(image);
        unexpectedBoxes_.Expect(kConfirm, IDYES);
        test_progress::OnNextDialog<D>([&](D& dlg) {
            opened = true;
            EXPECT_EQ(dlg.GetModelNumber(), 64);
            Choose(dlg, D::kIdcResolution, 0);
            settings_test::Click(dlg, CFamilyCfgFrame::kIdcEasyMode);
            auto* all = dlg.GetDlgItem(D::kIdcTrackbarAll);
            all->SendMessage(TBM_SETPOS, TRUE, 7);
            dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 7),
                            static_cast<LPARAM>(all->GetSafeHwnd()));
            settings_test::Click(dlg, D::kIdcLampSetting);
            Choose(dlg, D::kIdcLampDisplay, 1);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
            stillOpen = !dlg.IsEnding();
        });
        Click(main, mainwnd::kRecordingSettings);
        EXPECT_EQ(main.GetModelNumber(), 64);
    });
    ASSERT_TRUE(opened);
    EXPECT_FALSE(stillOpen);

    // The management sectors written are the block, its sub-block and their mirrors; every other
    // sector that changed belongs to the card's FAT partition, which took the lamp file.
    const std::set<std::uint64_t> changed = fixtures::DifferingSectors(original, image);
    std::set<std::uint64_t> management;
    for (std::uint64_t sector : changed) {
        if (sector >= p) {
            management.insert(sector);
        }
    }
    EXPECT_EQ(management, (std::set<std::uint64_t>{p, p + 1, e - 1, e}));
    EXPECT_EQ(card.ConfigFile("led_disp.ini"), std::optional<std::string>("LED=0"));

    const Bytes primary = fixtures::ReadImageSector(image, p);
    const Bytes sub = fixtures::ReadImageSector(image, p + 1);
    EXPECT_EQ(fixtures::ReadImageSector(image, e), primary);
    EXPECT_EQ(fixtures::ReadImageSector(image, e - 1), sub);
    EXPECT_EQ(sub, ExpectedSubBlock(fixtures::ReadImageSector(original, p + 1)));
    Bytes expected = ExpectedBlock(fixtures::ReadImageSector(original, p));
    // The areas are laid out anew between the same first and last sectors.
    EXPECT_EQ(fixtures::PeekU32(primary, 446), fixtures::PeekU32(expected, 446));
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
    EXPECT_EQ(again.GetModel(), 64);
    D dlg;
    dlg.SetLaunchParameters(&again, 0, -1, 0xFFFFFFFF, CString(dir_.path().c_str()), 0, nullptr, nullptr);
    dlg.Open();
    EXPECT_EQ(jx_test::Shown(dlg, D::kIdcResolution), "低(1792x756)");
    EXPECT_TRUE(dlg.Panel().IsChecked(CFamilyCfgFrame::kIdcEasyMode));
    EXPECT_EQ(dlg.Panel().GetPos(D::kIdcTrackbarAll), 7);
    EXPECT_TRUE(dlg.Panel().IsChecked(D::kIdcLampSetting));
    EXPECT_EQ(jx_test::Shown(dlg, D::kIdcLampDisplay), "OFF");
}

TEST_F(JxSettingsCommand, AnotherFamilysModelOpensItsDialog) {
    JxCard::Options options;
    options.sectors = k32GB;
    JxCard card(JxBlock{}, options);
    const std::string image = card.card.path();
    const std::string original = card.Snapshot("jx45-before.img");
    bool converted = false;
    int mcModel = 0;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        main.SetFolderPicker(&picker_);
        picker_.places.push_back(image);
        unexpectedBoxes_.Expect(kUnsaved, IDYES);
        test_progress::OnNextDialog<D>([&](D& dlg) {
            // JX-64 converts in place.
            ChooseModel(dlg, "JX-64");
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CFamilyCfgFrame::kIdcModelChange, BN_CLICKED), 0);
            converted = !dlg.IsEnding() && dlg.SelectedEntry() == D::kEntryJX64;
            test_progress::OnNextDialog<CQLMCCfgDLG>([&](CQLMCCfgDLG& mc) {
                mcModel = mc.GetModelNumber();
                mc.SendMessage(WM_COMMAND, IDCANCEL, 0);
            });
            ChooseModel(dlg, "VT-54");
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CFamilyCfgFrame::kIdcModelChange, BN_CLICKED), 0);
        });
        Click(main, mainwnd::kRecordingSettings);
    });
    EXPECT_TRUE(converted);
    EXPECT_EQ(mcModel, 54);
    EXPECT_TRUE(fixtures::DifferingSectors(original, image).empty());
}

// A write-protected card (no write bits, which counts as protected also for root): the user is
// told, the dialog stays open, and the image stays byte for byte as it was.
TEST_F(JxSettingsCommand, AWriteProtectedCardStaysAsItWas) {
    JxCard::Options options;
    options.sectors = k32GB;
    options.fileSystem = true;
    JxCard card(Jx64Block(), options);
    const std::string image = card.card.path();
    const std::string original = card.Snapshot("jx64-before.img");
    ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
    bool stillOpen = false;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        main.SetFolderPicker(&picker_);
        picker_.places.push_back(image);
        unexpectedBoxes_.Expect(kConfirm, IDYES)
            .Expect("SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。", IDOK)
            .Expect(kUnsaved, IDYES);
        test_progress::OnNextDialog<D>([&](D& dlg) {
            Choose(dlg, D::kIdcResolution, 0);
            settings_test::Click(dlg, D::kIdcLampSetting);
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

} // namespace jx_settings_command_test
