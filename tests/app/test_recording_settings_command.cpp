// The recording-settings command of the main window on card images made byte by byte: which card
// it edits and its password, the models that may edit a card, the settings dialog it opens, and
// what the window does afterwards. A 32 GB card of VT-26 with recordings is saved through it,
// and a write-protected copy and one whose mirror cannot be written are tried.
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/settings/cfg_family_block.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/main_control_ids.h"
#include "cardformat/format_block.h"
#include "loading/card_formatter.h"
#include "loading/physical_drive.h"
#include "platform/ui/combo_box.h"
#include "settings/passwd_dlg.h"
#include "settings/ql_cfg_dlg.h"
#include "settings/ql_v_cfg_dlg.h"
#include "settings/sd_data_del_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace recording_settings_command_test {

using fixtures::Bytes;
using settings_test::FamilyBlock;

using fixtures::k32GB;
constexpr int kSettingsButton = mainwnd::kRecordingSettings;
constexpr int kSettingsMenuItem = 371;
constexpr int kMethodCombo = 20800;
constexpr int kBeepCombo = 20815;
constexpr int kPulseCombo = 20859;

const char* const kConfirm = "設定変更します。\nSDカードに保存しますか？";
const char* const kBackupQuestion = "設定が変更されたためデータを削除します。バックアップしますか？";
const char* const kWipeQuestion = "録画データが削除されます。続行しますか？";

// A card of the first family: the block's values, a recorded area and a log newer than its counters,
// and a FAT file system in its first partition.
void MakeFamilyCard(const std::string& path, const FamilyBlock& block, std::uint64_t sectors) {
    fixtures::CardImage::Options options;
    options.sectors = sectors;
    options.subBlocks = 0;
    options.storedModelId = static_cast<std::uint32_t>(block.modelNumber - 15);
    fixtures::CardImage card(path, options);
    block.PokeInto(card.Management().Block());
    fixtures::RecordedAreaPlan area;
    area.frames = 3;
    card.AddRecordedArea(area);
    card.AddLog(3);
    card.Write();
    CCardFormatter formatter;
    ASSERT_TRUE(formatter.Drive().OpenWritable(path));
    formatter.m_workArea = &formatter.m_scratch;
    formatter.m_partitionNumber = 1;
    ASSERT_EQ(kFormatDone, formatter.FormatFat());
}

// The 32 GB card of VT-26 with recordings, and a copy of it as it was made.
std::string MakeVt26Card(const fixtures::TempDir& dir, const char* name, std::uint16_t password,
                         const std::string& copy) {
    const std::string image = dir.file(name);
    FamilyBlock block;
    block.modelNumber = 26;
    block.pulses = 8;
    block.password = password;
    MakeFamilyCard(image, block, k32GB);
    EXPECT_TRUE(copy.empty() || fixtures::CutVolume(image, 0, k32GB, copy));
    return image;
}

std::uint32_t AreaFirst(const std::string& path) {
    return fixtures::PeekU32(fixtures::ReadImageSector(path, 0), 462 + 8);
}
std::uint32_t AreaLast(const std::string& path) {
    const Bytes mbr = fixtures::ReadImageSector(path, 0);
    return fixtures::PeekU32(mbr, 462 + 8) + fixtures::PeekU32(mbr, 462 + 12) - 1;
}

void Choose(CDialog& dlg, int id, int index) {
    dynamic_cast<CComboBox*>(dlg.GetDlgItem(id))->SetCurSel(index);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
}

std::string WindowText(const CWnd& wnd) {
    CString text;
    wnd.GetWindowText(text);
    return text.ToUtf8();
}

class RecordingSettingsCommand : public test_open::OpenWindowTest {};

// The words the dialog packed for its save, taken right after it.
struct Packed {
    DWORD word1 = 0;
    DWORD word2 = 0;
    WORD sensitivity = 0;
};

// Changes method, beep and pulses in the VT-26 dialog and saves; answers the questions as the
// script says. Returns the packed words and whether the dialog was still open after the save.
void EditAndSave(CQLCfgDLG& dlg, Packed& packed, bool& stillOpen) {
    Choose(dlg, kMethodCombo, 0);
    Choose(dlg, kBeepCombo, 1);
    Choose(dlg, kPulseCombo, 4);
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
    dlg.PackSettingWords(packed.word1, packed.word2);
    dlg.PackSensitivityWord(packed.sensitivity);
    stillOpen = !dlg.IsEnding();
}

// The 32 GB card of VT-26: the command finds no source, lets the user pick the card, asks for its
// password, takes the card's model and opens the dialog; the save wipes the recordings. Only the
// primary and the mirror change, both hold the card's block with the packed words applied and
// the generation advanced, and the loader accepts the card with the new settings.
TEST_F(RecordingSettingsCommand, A32GBCardOfVT26IsSavedThroughTheCommand) {
    const std::string original = dir_.file("vt26-before.img");
    const std::string image = MakeVt26Card(dir_, "vt26.img", 1234, original);
    const std::uint32_t first = AreaFirst(image);
    const std::uint32_t last = AreaLast(image);
    ASSERT_EQ(first, 931770u);

    Packed packed;
    bool opened = false;
    bool stillOpen = true;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        main.SetFolderPicker(&picker_);
        picker_.places.push_back(image);
        test_open::PasswordAnswer password("1234");
        unexpectedBoxes_.Expect(kConfirm, IDYES).Expect(kBackupQuestion, IDNO).Expect(kWipeQuestion, IDYES);
        test_progress::OnNextDialog<CQLCfgDLG>([&](CQLCfgDLG& dlg) {
            opened = true;
            EXPECT_EQ(dlg.GetModelNumber(), 26);
            EditAndSave(dlg, packed, stillOpen);
        });
        Click(main, kSettingsButton);
        EXPECT_EQ(password.Asked(), 1);
        EXPECT_EQ(picker_.prompts, std::vector<std::string>{"SDカードを選択してください"});
        // The card's model applied to the window.
        EXPECT_EQ(main.GetModelNumber(), 26);
        EXPECT_EQ(WindowText(main), "Corvane[VT-26]");
    });
    ASSERT_TRUE(opened);
    EXPECT_FALSE(stillOpen);

    EXPECT_EQ(fixtures::DifferingSectors(original, image), (std::set<std::uint64_t>{first, last}));
    const Bytes primary = fixtures::ReadImageSector(image, first);
    EXPECT_EQ(fixtures::ReadImageSector(image, last), primary);
    const auto sum =
        static_cast<std::uint16_t>(fixtures::ByteSum(primary, 0, 512) - primary[18] - primary[19]);
    EXPECT_EQ(fixtures::PeekU16(primary, 18), static_cast<std::uint16_t>(2 * sum));
    EXPECT_EQ(primary[0], 6);
    EXPECT_EQ(primary[511], 6);
    EXPECT_EQ(fixtures::PeekU32(primary, 480), 11u);
    EXPECT_EQ(fixtures::PeekU32(primary, 484), 21u);
    EXPECT_EQ(fixtures::PeekU32(primary, 488), 31u);

    CFormatBlock expected;
    ASSERT_TRUE(expected.Parse(fixtures::ReadImageSector(original, first)));
    expected.ApplyCfgDialogValues(packed.word1, packed.word2, packed.sensitivity, 0, "FLEET-07", "1234", 10,
                                  0);
    expected.AdvanceGeneration();
    expected.UpdateChecksum();
    Bytes serialized(512, 0);
    ASSERT_TRUE(expected.Serialize(serialized, 0).has_value());
    EXPECT_EQ(primary, serialized);

    CPlayData again;
    ASSERT_TRUE(again.LoadCardFormat(CString(image.c_str()), true));
    const CRecSettings& rec = again.GetRawCard().GetPrimaryBlock().GetRecSettings();
    EXPECT_EQ(rec.GetByte(CRecSettings::kRecordingKinds), 1);
    EXPECT_EQ(rec.GetByte(CRecSettings::kBeep), 0);
    EXPECT_EQ(rec.GetByte(CRecSettings::kPulsesPerTurn), 16);
    EXPECT_EQ(again.GetModel(), 26);
}

// A write-protected copy of the card (no write bits, which counts as protected also for root):
// the write answers 2, the user is told, the dialog stays open, and the image is unchanged.
TEST_F(RecordingSettingsCommand, AWriteProtectedCardStaysAsItWas) {
    const std::string original = dir_.file("vt26-before.img");
    const std::string image = MakeVt26Card(dir_, "vt26-locked.img", 0, original);
    ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
    CPhysicalDrive probe;
    ASSERT_TRUE(probe.Open(CString(image.c_str())));
    EXPECT_EQ(probe.WriteSector(fixtures::ReadImageSector(image, AreaFirst(image)), AreaFirst(image)),
              RAW_WRITE_PROTECTED);
    probe.Close();

    Packed packed;
    bool stillOpen = false;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        main.SetFolderPicker(&picker_);
        picker_.places.push_back(image);
        unexpectedBoxes_.Expect(kConfirm, IDYES)
            .Expect(kBackupQuestion, IDNO)
            .Expect(kWipeQuestion, IDYES)
            .Expect("SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。", IDOK)
            .Expect("設定が変更されています。SDカードへ保存せずに終了してよろしいですか？", IDYES);
        test_progress::OnNextDialog<CQLCfgDLG>([&](CQLCfgDLG& dlg) {
            EditAndSave(dlg, packed, stillOpen);
            dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        Click(main, kSettingsButton);
    });
    ::chmod(image.c_str(), 0644);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(fixtures::DifferingSectors(original, image).empty());
}

// The mirror lies past the end of an image cut short after the dialog loaded the card: the mirror,
// written first, fails and the user is told to save again; the save repeated on the whole image
// writes both copies, with the generation advanced once, and the loader accepts the card.
TEST_F(RecordingSettingsCommand, AFailedMirrorIsWrittenByTheNextSave) {
    const std::string image = MakeVt26Card(dir_, "vt26-cut.img", 0, "");
    const std::uint32_t last = AreaLast(image);

    Packed packed;
    bool openAfterFirst = false;
    bool openAfterSecond = true;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        main.SetFolderPicker(&picker_);
        picker_.places.push_back(image);
        unexpectedBoxes_.Expect(kConfirm, IDYES)
            .Expect(kBackupQuestion, IDNO)
            .Expect(kWipeQuestion, IDYES)
            .Expect("SDカードの設定を最後まで書き込めませんでした。\nもう一度保存してください。\n"
                    "ライトプロテクトスイッチ等を確認してください。",
                    IDOK)
            .Expect(kConfirm, IDYES)
            .Expect(kBackupQuestion, IDNO)
            .Expect(kWipeQuestion, IDYES);
        test_progress::OnNextDialog<CQLCfgDLG>([&](CQLCfgDLG& dlg) {
            ASSERT_EQ(::truncate(image.c_str(), static_cast<off_t>(last) * 512), 0);
            EditAndSave(dlg, packed, openAfterFirst);
            ASSERT_EQ(::truncate(image.c_str(), static_cast<off_t>(k32GB * 512)), 0);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
            openAfterSecond = !dlg.IsEnding();
        });
        Click(main, kSettingsButton);
    });
    EXPECT_TRUE(openAfterFirst);
    EXPECT_FALSE(openAfterSecond);
    CPlayData again;
    ASSERT_TRUE(again.LoadCardFormat(CString(image.c_str()), true));
    const CFormatBlock& stored = again.GetRawCard().GetPrimaryBlock();
    EXPECT_EQ(stored.GetFormatId(), 6);
    EXPECT_EQ(stored.GetNormalCounter(), 11u);
    EXPECT_EQ(stored.GetRecSettings().GetByte(CRecSettings::kRecordingKinds), 1);
}

// Without a source the user picks the card; a refusal or a wrong password ends the command.
TEST_F(RecordingSettingsCommand, ThePickedCardAndItsPassword) {
    const std::string image = dir_.file("vt17.img");
    MakeFamilyCard(image, FamilyBlock{}, k32GB);
    struct PickCase {
        const char* name;
        std::string place; // empty: the picker is cancelled
        const char* typed; // the password typed; null: the prompt is cancelled
        UINT modelCommand; // the model chosen in the window first; 0 for none
        std::vector<std::pair<std::string, std::string>> boxes; // text and caption
        bool dialog;
    };
    const PickCase cases[] = {
        {"the picker cancelled", "", nullptr, 0, {}, false},
        {"a folder that is no card",
         test_open::BuiltSources().plainFolder,
         nullptr,
         0,
         {{"SDカードを選択してください", "エラー"}},
         false},
        {"the password prompt cancelled", image, nullptr, 0, {}, false},
        {"a wrong password", image, "4321", 0, {{"パスワードが間違っています。", "エラー"}}, false},
        {"a model that may not edit the card",
         image,
         "1234",
         404,
         {{"現在のSDカードの設定では希望される機種の記録設定に変更することはできません。\n"
           "希望される機種に変更したい場合は一度SDカードをフォーマットしてください。",
           "記録設定"}},
         false},
        {"the right password, no model chosen", image, "1234", 0, {}, true},
        {"the right password, VT-18 chosen", image, "1234", 403, {}, true},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool dialogOpened = false;
        int dialogModel = 0;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            main.SetFolderPicker(&picker_);
            if (c.modelCommand != 0) {
                main.SendMessage(WM_COMMAND, c.modelCommand, 0);
            }
            if (!c.place.empty()) {
                picker_.places.push_back(c.place);
            }
            fixtures::PromptScript boxes;
            for (const auto& [text, caption] : c.boxes) {
                boxes.Expect(text, IDOK);
            }
            test_open::PasswordAnswer password(c.typed);
            if (c.dialog) {
                test_progress::OnNextDialog<CQLCfgDLG>([&](CQLCfgDLG& dlg) {
                    dialogOpened = true;
                    dialogModel = dlg.GetModelNumber();
                    dlg.EndDialog(IDCANCEL);
                });
            }
            main.SendMessage(WM_COMMAND, kSettingsMenuItem, 0);
            std::vector<std::string> captions;
            for (const auto& [text, caption] : c.boxes) {
                captions.push_back(caption);
            }
            EXPECT_EQ(boxes.Captions(), captions);
        });
        EXPECT_EQ(dialogOpened, c.dialog);
        if (c.dialog) {
            EXPECT_EQ(dialogModel, c.modelCommand == 403 ? 18 : 17);
        }
    }
}

// With the card loaded, what the dialog did decides whether the window closes the card and takes
// its model again.
TEST_F(RecordingSettingsCommand, TheWindowFollowsWhatTheDialogChangedOnTheLoadedCard) {
    struct AfterCase {
        const char* name;
        std::function<void(CQLCfgDLG&)> act;
        std::vector<std::string> boxes;
        bool closed;
        int model;
    };
    const AfterCase cases[] = {
        {"closed without a change",
         [](CQLCfgDLG& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); },
         {},
         false,
         17},
        {"saved without a change",
         [](CQLCfgDLG& dlg) { dlg.SendMessage(WM_COMMAND, IDOK, 0); },
         {},
         false,
         17},
        // The delete advanced the card's generation: the window lets go of the lists it had read.
        {"recordings deleted, then saved",
         [](CQLCfgDLG& dlg) {
             test_progress::OnNextDialog<CSDDataDelDLG>(
                 [](CSDDataDelDLG& erase) { erase.SendMessage(WM_COMMAND, CSDDataDelDLG::kIdcExecute, 0); });
             dlg.SendMessage(WM_COMMAND, CQLCfgDLG::kIdcDeleteData, 0);
             dlg.SendMessage(WM_COMMAND, IDOK, 0);
         },
         {"録画データの削除を行います。\nよろしいですか？", "録画データの削除が完了しました。"},
         true,
         17},
        // The same when the dialog is closed after the delete, without a save.
        {"recordings deleted, then closed",
         [](CQLCfgDLG& dlg) {
             test_progress::OnNextDialog<CSDDataDelDLG>(
                 [](CSDDataDelDLG& erase) { erase.SendMessage(WM_COMMAND, CSDDataDelDLG::kIdcExecute, 0); });
             dlg.SendMessage(WM_COMMAND, CQLCfgDLG::kIdcDeleteData, 0);
             dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
         },
         {"録画データの削除を行います。\nよろしいですか？", "録画データの削除が完了しました。"},
         true,
         -1},
        // Another model of the family: the window takes the model. The card keeps a sub-block,
        // which the family's block does not name, so the save lays the areas out anew and gives
        // the card's newer recordings up (no backup, yes to the deletion): the window lets the
        // card go.
        {"changed to VT-18 and saved",
         [](CQLCfgDLG& dlg) {
             dynamic_cast<CComboBox*>(dlg.GetDlgItem(CQLCfgDLG::kIdcModel))->SetCurSel(3);
             dlg.SendMessage(WM_COMMAND, CQLCfgDLG::kIdcModelChange, 0);
             dlg.SendMessage(WM_COMMAND, IDOK, 0);
         },
         {kConfirm, kBackupQuestion, kWipeQuestion},
         true,
         18},
    };
    for (const AfterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = dir_.file("loaded.img");
        ASSERT_TRUE(fixtures::CutVolume(test_open::BuiltSources().card, 0,
                                        std::filesystem::file_size(test_open::BuiltSources().card) / 512,
                                        image));
        fixtures::PromptScript boxes;
        for (const std::string& text : c.boxes) {
            boxes.Expect(text, text == kBackupQuestion                     ? IDNO
                               : text == kConfirm || text == kWipeQuestion ? IDYES
                                                                           : IDOK);
        }
        bool loadedBefore = false;
        bool loadedAfter = false;
        int model = 0;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, image);
            loadedBefore = main.IsSourceLoaded();
            test_progress::OnNextDialog<CQLCfgDLG>([&](CQLCfgDLG& dlg) { c.act(dlg); });
            Click(main, kSettingsButton);
            loadedAfter = main.IsSourceLoaded();
            model = main.GetModelNumber();
        });
        EXPECT_TRUE(loadedBefore);
        EXPECT_EQ(loadedAfter, !c.closed);
        EXPECT_EQ(model, c.model);
    }
}

// A folder of backup images shows its settings without offering to write; a model that may not
// edit them is refused with the text for a source that is no card.
TEST_F(RecordingSettingsCommand, AFolderOfBackupsIsShownReadOnly) {
    struct FolderCase {
        const char* name;
        UINT modelCommand; // chosen after the folder was opened; 0 for none
        bool dialog;
    };
    const FolderCase cases[] = {
        {"the folder's own model", 0, true},
        {"VT-19 chosen", 404, false},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::PromptScript boxes;
        if (!c.dialog) {
            boxes.Expect("現在の機種設定では希望される機種の記録設定に変更することはできません。", IDOK);
        }
        bool readOnly = false;
        bool opened = false;
        bool loadedAfter = false;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, test_open::BuiltSources().backups);
            if (c.modelCommand != 0) {
                main.SendMessage(WM_COMMAND, c.modelCommand, 0);
            }
            test_progress::OnNextDialog<CQLCfgDLG>([&](CQLCfgDLG& dlg) {
                opened = true;
                readOnly = test_progress::ItemText(dlg, IDCANCEL) == "閉じる" &&
                           !dlg.GetDlgItem(IDOK)->IsWindowEnabled();
                dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
            });
            Click(main, kSettingsButton);
            loadedAfter = main.IsSourceLoaded();
        });
        EXPECT_EQ(opened, c.dialog);
        EXPECT_EQ(readOnly, c.dialog);
        EXPECT_TRUE(loadedAfter);
    }
}

} // namespace recording_settings_command_test
