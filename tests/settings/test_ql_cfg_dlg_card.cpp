// The first family's settings dialog and the card beyond its format block: the side files of the
// config folder written through the card's own FAT file system, the buttons that hand the card to
// the format, data-delete and backup dialogs and take its settings again afterwards, and the model
// change that hands over to another family's dialog.
#include "tests/fixtures/disk_oracles.h"
#include "tests/settings/cfg_dialog_support.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "backup/backup_dlg.h"
#include "platform/core/app_messages.h"
#include "platform/ui/date_time_ctrl.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/ql_cfg_dlg.h"
#include "settings/sd_data_del_dlg.h"
#include "settings/sd_fmt_dlg.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace ql_cfg_dlg_card_tests {

namespace {

using fixtures::Bytes;
using namespace settings_test;

// Gives the first sector of the card's FAT file system, counted in sectors from the start of the
// image. The mtools calls need it to find the volume, and the fsck check subtracts it from the
// settings area's first sector to get the volume's length.
std::uint64_t FileSystemStart(const FamilyCard& card) {
    return FileSystemStartOf(card.card.path());
}

// Reads a file of the config folder back from the image. An absent file comes back as nullopt and
// an empty one as an empty string, so a comparison with an optional expected value tells the two
// apart.
std::optional<std::string> ConfigFile(const FamilyCard& card, const std::string& name) {
    return CardConfigFile(card.card.path(), name);
}

// Places a file in the card's config folder from outside the dialog. It has to run before the
// dialog opens, because the state of the dialog's checks depends on which side files it finds
// then.
void PutConfigFile(const FamilyCard& card, const std::string& name, const std::string& bytes) {
    PutCardConfigFile(card.card.path(), card.dir.path(), name, bytes);
}

// Gives both pickers the same full date and time, so the result does not depend on which half the
// dialog takes from which picker. The casts are not checked: the dialog must be open, with both
// controls created, when this is called.
void SetPickers(CDialog& dlg, CTime time) {
    for (int id : {CQLCfgDLG::kIdcDate, CQLCfgDLG::kIdcTime}) {
        dynamic_cast<CDateTimeCtrl*>(dlg.GetDlgItem(id))->SetTime(&time);
    }
}

class QLCfgDlgCard : public ::testing::Test {
protected:
    // The dialogs need a running Qt application, so it is ensured before a test body can construct
    // one. The time zone member below is already set by then, since members are initialised before
    // the constructor body runs.
    QLCfgDlgCard() { test_progress::EnsureQtApplication(); }
    // CTime converts through the local time zone. Pinning the zone for the life of the fixture
    // keeps the dates written to and read from time.ini the same on machines set to other zones.
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Runs one edit and one save per case on a fresh card, then reads the config folder back with
// tools that share no code with the dialog. The cases pair the presence of a side file before the
// save with its presence or absence afterwards, and the FAT volume is checked for consistency at
// the end of each.
TEST_F(QLCfgDlgCard, SideFilesGoThroughTheCardsFileSystem) {
    // Finding mtype stands for having the whole mtools set, which the config file helpers depend
    // on. Without it the test is skipped and not failed.
    if (!fixtures::HaveTool("mtype")) {
        GTEST_SKIP() << "mtools is not installed";
    }
    struct SideCase {
        const char* name;
        int model;
        // Files in config before the dialog opens.
        std::vector<std::pair<std::string, std::string>> before;
        // Runs while the dialog is open, just before IDOK is sent, so it must leave the dialog
        // open and make exactly the change the case is about.
        std::function<void(CQLCfgDLG&)> edit;
        // Whether the dialog showed the date-time check ticked, with the pickers enabled.
        bool timeShown;
        // Only the time changed: the format block must not be written again.
        bool blockKept;
        // Files after the save: the bytes, or nothing for a file that must be gone.
        std::vector<std::pair<std::string, std::optional<std::string>>> after;
    };
    // Month, day, minute and second are single digits, so the expected text also proves the zero
    // padding: 5, 1 and 9 must come out as 05, 01 and 09 in "2024.05.01;13:05:09". It is declared
    // ahead of the cases because the first edit captures it by reference.
    const CTime mayFirst(2024, 5, 1, 13, 5, 9);
    // In the after lists, std::string() asks for a file that exists with no bytes, while
    // std::nullopt asks for no file at all. Angle detection depends on that difference: switching
    // it on must leave an empty selfadj.ini, switching it off must remove it. The pulse cases pick
    // combo rows counted from zero, row 1 for two pulses and row 3 for eight.
    const SideCase cases[] = {
        {"a time set on a card without time.ini",
         17,
         {},
         [&](CQLCfgDLG& dlg) {
             Click(dlg, CQLCfgDLG::kIdcSetDateTime);
             SetPickers(dlg, mayFirst);
         },
         false,
         true,
         {{"time.ini", std::string("[SET]\r\nLOCALTIME=2024.05.01;13:05:09")},
          {"selfadj.ini", std::nullopt}}},
        {"the time check cleared",
         17,
         {{"time.ini", "[SET]\r\nLOCALTIME=2023.12.24;18:00:00"}},
         [](CQLCfgDLG& dlg) { Click(dlg, CQLCfgDLG::kIdcSetDateTime); },
         true,
         true,
         {{"time.ini", std::nullopt}}},
        {"angle detection switched on",
         17,
         {},
         [](CQLCfgDLG& dlg) { Click(dlg, CQLCfgDLG::kIdcAngleDetection); },
         false,
         false,
         {{"selfadj.ini", std::string()}, {"time.ini", std::nullopt}}},
        {"angle detection switched off",
         17,
         {{"selfadj.ini", ""}},
         [](CQLCfgDLG& dlg) { Click(dlg, CQLCfgDLG::kIdcAngleDetection); },
         false,
         false,
         {{"selfadj.ini", std::nullopt}}},
        {"VT-26 with two pulses drops the pulse file",
         26,
         {{"carpulsetype.ini", "CARPULSETYPE=4\r\n"}},
         [](CQLCfgDLG& dlg) { Choose(dlg, kPulseCombo, 1); },
         false,
         false,
         {{"carpulsetype.ini", std::nullopt}}},
        {"VT-26 with eight pulses keeps it",
         26,
         {{"carpulsetype.ini", "CARPULSETYPE=4\r\n"}},
         [](CQLCfgDLG& dlg) { Choose(dlg, kPulseCombo, 3); },
         false,
         false,
         {{"carpulsetype.ini", std::string("CARPULSETYPE=4\r\n")}}},
        {"another model drops it",
         17,
         {{"carpulsetype.ini", "CARPULSETYPE=4\r\n"}},
         [](CQLCfgDLG& dlg) { Choose(dlg, kBeepCombo, 1); },
         false,
         false,
         {{"carpulsetype.ini", std::nullopt}}},
    };
    for (const SideCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyBlock block;
        block.modelNumber = c.model;
        FamilyCard::Options options;
        // Gives the card a FAT volume in front of its settings area. Both the files placed
        // beforehand and those the save writes live there.
        options.fileSystem = true;
        FamilyCard card(block, options);
        for (const auto& [name, bytes] : c.before) {
            PutConfigFile(card, name, bytes);
        }
        // The settings area's first sector as it was before the dialog opened. It is compared
        // after the save in the cases where nothing but the time changed.
        const Bytes primary = card.Sector(card.card.AreaFirstSector());
        // One answer is queued because a successful save asks one question. The check on the texts
        // below fails if the dialog shows a second message.
        AnsweringPresenter prompts({IDYES});
        CQLCfgDLG dlg;
        bool timeShown = false;
        bool pickersEnabled = false;
        // The controls can be queried only while the dialog is open, so the initial state is
        // copied out inside the callback and judged after the dialog has closed. It must be read
        // before the edit, which may toggle the very check being observed.
        const INT_PTR result = RunOnCard(dlg, card, [&] {
            timeShown = Checked(dlg, CQLCfgDLG::kIdcSetDateTime);
            pickersEnabled = Enabled(dlg, CQLCfgDLG::kIdcDate) && Enabled(dlg, CQLCfgDLG::kIdcTime);
            c.edit(dlg);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kConfirm});
        EXPECT_EQ(timeShown, c.timeShown);
        EXPECT_EQ(pickersEnabled, c.timeShown);
        for (const auto& [name, bytes] : c.after) {
            EXPECT_EQ(ConfigFile(card, name), bytes) << name;
        }
        // A false flag makes no claim about the block. It does not say that the sector must have
        // changed.
        if (c.blockKept) {
            EXPECT_EQ(card.Sector(card.card.AreaFirstSector()), primary);
        }
        // The volume reaches from its first sector up to the settings area, so its length is the
        // difference of the two. With a start at 100 and the area at 900, for example, 800 sectors
        // are checked.
        const std::uint64_t first = FileSystemStart(card);
        const fixtures::ToolRun fsck =
            fixtures::CheckFatVolume(card.card.path(), first, card.card.AreaFirstSector() - first);
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    }
}

// A side file that cannot be written keeps the dialog open and says which file or why.
TEST_F(QLCfgDlgCard, ASideFileThatCannotBeWrittenIsNamed) {
    if (!fixtures::HaveTool("mtype")) {
        GTEST_SKIP() << "mtools is not installed";
    }
    struct FailCase {
        const char* name;
        // The two flags select among three setups: write-protected, full, or neither, which means
        // that a plain file takes the place of the config folder.
        bool writeProtected;
        std::string message;
        // The card's file system without a free cluster.
        bool full = false;
    };
    const FailCase cases[] = {
        {"a write-protected card", true,
         "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。"},
        {"config is a file", false,
         "SDカードのconfig\\time."
         "iniを書き込めませんでした。\nSDカードのファイルシステムを確認してください。"},
        {"a full card", false, "保存先の空き容量が不足しています。", true},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyCard::Options options;
        options.fileSystem = true;
        FamilyCard card(FamilyBlock{}, options);
        // A write-protected card matches neither branch and is left as built. Its protection is
        // applied further down, once the snapshot has been taken.
        if (c.full) {
            FillCardFileSystem(card.card.path());
        } else if (!c.writeProtected) {
            const std::string local = card.dir.file("config");
            // The stream is a temporary, so it is flushed and closed at the end of this statement.
            // mcopy therefore finds the complete file in the next one.
            std::ofstream(local) << "not a folder";
            // A plain file named config at the root blocks the folder of that name, so
            // config\time.ini has nowhere to go.
            ASSERT_EQ(fixtures::RunMtools("mcopy", card.card.path(), FileSystemStart(card),
                                          fixtures::ShellQuote(local) + " ::/config")
                          .exitCode,
                      0);
        }
        // Taken after the setup, so that the later comparison covers what the dialog did and not
        // what the test prepared.
        const std::string before = card.ImageBytes();
        if (c.writeProtected) {
            // The read-only file mode plays the part of the card's write-protect switch. It is
            // lifted again as soon as the dialog has closed.
            ASSERT_EQ(::chmod(card.card.path().c_str(), 0444), 0);
        }
        // The first answer confirms the save, the second acknowledges the error message that must
        // follow.
        AnsweringPresenter prompts({IDYES, IDOK});
        CQLCfgDLG dlg;
        bool stillOpen = false;
        const INT_PTR result = RunOnCard(dlg, card, [&] {
            // Ticking the time check makes the save need a new time.ini, which is the write that
            // each setup blocks.
            Click(dlg, CQLCfgDLG::kIdcSetDateTime);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
            // Whether the dialog survived has to be noted before EndDialog closes it. The IDCANCEL
            // result alone could not tell a failed save from a dialog that ended by itself.
            stillOpen = IsNewest(dlg);
            dlg.EndDialog(IDCANCEL);
        });
        ::chmod(card.card.path().c_str(), 0644);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kConfirm, c.message}));
        // The whole image is compared, so a failed side file must leave the format block untouched
        // as well as the file system.
        EXPECT_EQ(card.ImageBytes(), before);
    }
}

// The recordings check cannot reach the card: the user is told, nothing is written, the edits stay.
TEST_F(QLCfgDlgCard, ACardThatCannotBeCheckedForRecordingsKeepsTheEdits) {
    FamilyCard card(FamilyBlock{});
    const std::string away = card.card.path() + ".away";
    AnsweringPresenter prompts({IDYES, IDOK});
    CQLCfgDLG dlg;
    bool stillOpen = false;
    int beep = -1;
    const INT_PTR result = RunOnCard(dlg, card, [&] {
        Choose(dlg, kBeepCombo, 1);
        // The image is renamed after the dialog has loaded its settings, so it is the save that
        // meets the missing card. It gets its name back straight after the save attempt, before
        // the dialog is ended.
        ASSERT_EQ(std::rename(card.card.path().c_str(), away.c_str()), 0);
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
        ASSERT_EQ(std::rename(away.c_str(), card.card.path().c_str()), 0);
        stillOpen = IsNewest(dlg);
        // The combo is read after the failed save. Row 1 is the test's own edit, so finding it
        // again shows that the settings were not reloaded from the card.
        beep = ComboOf(dlg, kBeepCombo).GetCurSel();
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(beep, 1);
    // The count is asserted fatally because the next check indexes the second text.
    ASSERT_EQ(prompts.Texts().size(), 2u);
    EXPECT_EQ(prompts.Texts()[1],
              "SDカードの記録データを確認できませんでした。\nSDカードが挿入されているか確認してください。");
}

// The format button hands the edited settings over and takes the card's new block afterwards.
TEST_F(QLCfgDlgCard, FormatHandsTheEditedSettingsOverAndTakesTheCardAgain) {
    FamilyBlock block;
    // A beep value that differs from the edited one. Combo row 1 stands for the byte 0, so the 0
    // expected in the format dialog can come from the edit but not from the card.
    block.beep = 6;
    FamilyCard::Options options;
    options.newerLogs = true;
    FamilyCard card(block, options);
    // The main window has read the card's lists.
    ASSERT_EQ(card.data.LoadListsRaw(), 1);
    DWORD counters[3] = {};
    // Read straight from the raw card, these are the expected values for the three counters that
    // the format dialog must receive.
    card.data.GetRawCard().GetRecordCounters(counters[0], counters[1], counters[2]);

    AnsweringPresenter prompts;
    CQLCfgDLG dlg;
    dlg.SetLaunchParameters(&card.data, 1, -1, 0xFFFFFFFF, CString(card.dir.path().c_str()), 0, nullptr,
                            &card.reader);
    bool handed = false;
    int beepAfter = -1;
    bool stillOpen = false;
    // The hook goes in before DoModal, which does not return until the dialog ends. It answers
    // false for other dialogs and true once it has done its work on this one.
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open != &dlg) {
            return false;
        }
        Choose(dlg, kBeepCombo, 1);
        // The handler must be registered before the button is pressed. The format dialog is modal,
        // so the SendMessage below returns only after that dialog has closed.
        OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& format) {
            handed = true;
            const CFormatBlock& target = format.m_target.block;
            EXPECT_EQ(format.m_strDrivePath, card.Path());
            EXPECT_EQ(format.m_bCallerSettings, 1);
            EXPECT_EQ(format.m_nCardState, 1);
            EXPECT_EQ(format.m_nModelNumber, 17);
            EXPECT_EQ(format.m_nSubBlocks, 0);
            EXPECT_EQ(target.GetModelNumber(), 17);
            EXPECT_EQ(target.GetFormatId(), 5);
            EXPECT_EQ(target.GetRecSettings().GetByte(CRecSettings::kBeep), 0) << "the edited beep";
            EXPECT_EQ(target.GetRecSettings().GetByte(CRecSettings::kRecordingKinds), 3);
            EXPECT_EQ(format.m_bCountersSet, 1);
            EXPECT_EQ(target.GetNormalCounter(), counters[0]);
            EXPECT_EQ(target.GetEventCounter(), counters[1]);
            EXPECT_EQ(target.GetLogCounter(), counters[2]);
            EXPECT_EQ(format.m_card.block.GetFormatId(), 5) << "the card's own settings beside them";
            // The format ran: the card holds a new generation with the beep off.
            card.card.Management().Block().FormatId(9).RecSettingsByte(48, 0);
            // Block edits stay in memory until Write puts them into the image. This has to happen
            // before the format dialog ends with IDOK, because the settings dialog then reads the
            // card again and must find generation 9.
            card.card.Write();
            format.EndDialog(IDOK);
        });
        dlg.SendMessage(WM_COMMAND, CQLCfgDLG::kIdcFormat, 0);
        stillOpen = IsNewest(dlg);
        beepAfter = ComboOf(dlg, kBeepCombo).GetCurSel();
        // Cancel goes through the command handler and not through EndDialog, since the question
        // about unsaved changes is asked there. The empty prompt list below depends on it.
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(handed);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(beepAfter, 1);
    // The card started with format id 5 and the simulated format wrote 9, so 9 here shows that the
    // dialog holds the block it read back.
    EXPECT_EQ(dlg.GetSettingsImage().GetFormatId(), 9);
    EXPECT_TRUE(dlg.IsDeleteRecordingsOnSave());
    // The settings as the card holds them now count as unchanged: Cancel asked nothing.
    EXPECT_TRUE(prompts.Texts().empty());
}

// What follows the format and data-delete dialogs, by how they ended and what the card holds then.
TEST_F(QLCfgDlgCard, AfterAFormatOrDeleteTheDialogFollowsTheCard) {
    enum class After { keptOpen, ended, otherFamily };
    struct AfterCase {
        const char* name;
        int button;
        // The code the inner dialog ends with. IDOK makes the settings dialog read the card again,
        // IDCANCEL leaves it open, and 2306 reports the card's removal and ends it without a
        // message.
        INT_PTR result;
        // What the card holds when the dialog ends.
        std::function<void(FamilyCard&)> card;
        After after;
        std::vector<std::string> texts;
    };
    const std::string unreadable = "SDカードの設定を読み込めませんでした。\n記録設定を終了します。";
    // Cuts the image just before the area's last sector. If that sector were number 1000, the file
    // would end at byte 512000 and sector 1000 could no longer be read. The cast comes before the
    // multiplication so that the byte offset is computed in off_t.
    const auto cutMirror = [](FamilyCard& c) {
        ASSERT_EQ(::truncate(c.card.path().c_str(), static_cast<off_t>(c.card.AreaLastSector()) * 512), 0);
    };
    // The block stores the model number less 15, so VT-19 is written as 4.
    const auto vt19 = [](FamilyCard& c) {
        c.card.Management().Block().ModelId(19 - 15);
        c.card.Write();
    };
    const AfterCase cases[] = {
        {"format cancelled", CQLCfgDLG::kIdcFormat, IDCANCEL, nullptr, After::keptOpen, {}},
        {"format ended by the card's removal", CQLCfgDLG::kIdcFormat, 2306, nullptr, After::ended, {}},
        {"formatted, the card unreadable after",
         CQLCfgDLG::kIdcFormat,
         IDOK,
         cutMirror,
         After::ended,
         {unreadable}},
        {"formatted for VT-19", CQLCfgDLG::kIdcFormat, IDOK, vt19, After::otherFamily, {}},
        {"deleted, the card unreadable after",
         CQLCfgDLG::kIdcDeleteData,
         IDOK,
         cutMirror,
         After::ended,
         {unreadable}},
        {"delete ended by the card's removal", CQLCfgDLG::kIdcDeleteData, 2306, nullptr, After::ended, {}},
    };
    for (const AfterCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyCard card(FamilyBlock{});
        // Records launches of the mc family's dialog, which lets the test inspect the values
        // handed over.
        CapturedFamily mc(CfgFamily::mc);
        AnsweringPresenter prompts;
        CQLCfgDLG dlg;
        bool stillOpen = false;
        const INT_PTR result = RunOnCard(dlg, card, [&] {
            // Accepts whichever dialog opens on top of the settings dialog, so the same hook
            // serves both the format and the data-delete button.
            test_progress::WhileOpen([&](CDialog& open) {
                if (&open == &dlg) {
                    return false;
                }
                // The card changes before the inner dialog ends, as a real format would have it,
                // so that the settings dialog sees the new state on its return.
                if (c.card) {
                    c.card(card);
                }
                open.EndDialog(static_cast<int>(c.result));
                return true;
            });
            dlg.SendMessage(WM_COMMAND, c.button, 0);
            stillOpen = IsNewest(dlg);
            // The dialog must be ended by hand when it is still open, or its modal run would not
            // finish. In the other cases it has already ended itself.
            if (stillOpen) {
                dlg.EndDialog(IDCANCEL);
            }
        });
        // Both ways out give IDCANCEL, so this value does not separate the cases. The stillOpen
        // flag, the texts and the recorded launches do.
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(stillOpen, c.after == After::keptOpen);
        EXPECT_EQ(prompts.Texts(), c.texts);
        ASSERT_EQ(mc.launches.size(), c.after == After::otherFamily ? 1u : 0u);
        if (c.after == After::otherFamily) {
            EXPECT_EQ(mc.launches[0].modelNumber, 19);
            EXPECT_EQ(mc.launches[0].data, &card.data);
        }
    }
}

// The data delete runs on the card: the dialog then holds the card's new generation and wipes on
// its save as the delete did.
TEST_F(QLCfgDlgCard, DataDeleteTakesTheNewGenerationAndTheWipedFlag) {
    FamilyCard::Options options;
    options.newerLogs = true;
    FamilyCard card(FamilyBlock{}, options);
    AnsweringPresenter prompts;
    CQLCfgDLG dlg;
    bool handed = false;
    bool wiped = false;
    const INT_PTR result = RunOnCard(dlg, card, [&] {
        OnNextDialog<CSDDataDelDLG>([&](CSDDataDelDLG& erase) {
            handed = true;
            EXPECT_EQ(erase.m_pData, &card.data);
            EXPECT_EQ(erase.m_nFamily, 0x10);
            EXPECT_EQ(erase.m_nModelNumber, 17);
            // Nothing has read the card's lists in this test, unlike in the format test above, so
            // the delete dialog must be told that they are not loaded.
            EXPECT_EQ(erase.m_bListsLoaded, 0);
            EXPECT_EQ(erase.m_pListReader, &card.reader);
            // The real delete runs here instead of a simulated change, so the generation checked
            // below is the one written by the dialog's own code.
            erase.SendMessage(WM_COMMAND, CSDDataDelDLG::kIdcExecute, 0);
            wiped = erase.m_bWiped != 0;
        });
        dlg.SendMessage(WM_COMMAND, CQLCfgDLG::kIdcDeleteData, 0);
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(handed);
    EXPECT_TRUE(wiped);
    // One more than the 5 the card started with. The next line reads the same number from the
    // first byte of the area in the image, so the dialog and the card must agree.
    EXPECT_EQ(dlg.GetSettingsImage().GetFormatId(), 6);
    EXPECT_EQ(fixtures::ReadImageSector(card.card.path(), card.card.AreaFirstSector())[0], 6);
    EXPECT_TRUE(dlg.IsDeleteRecordingsOnSave());
}

// The backup button is enabled only when the card holds recordings newer than its counters. A
// cancelled backup returns to the settings dialog, while the card's removal during the backup
// closes both.
TEST_F(QLCfgDlgCard, BackupOffersItselfOnlyForNewerRecordings) {
    struct BackupCase {
        const char* name;
        bool newer;
        bool enabled;
        // How the backup dialog ends: IDCANCEL by its button, 2306 by the card's removal.
        INT_PTR backupResult;
        // Whether the end of the backup dialog takes the settings dialog with it.
        bool settingsEnd;
    };
    const BackupCase cases[] = {
        {"nothing newer than the counters", false, false, 0, false},
        {"newer recordings, backup cancelled", true, true, IDCANCEL, false},
        {"newer recordings, the card removed meanwhile", true, true, 2306, true},
    };
    for (const BackupCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyCard::Options options;
        options.newerLogs = c.newer;
        FamilyCard card(FamilyBlock{}, options);
        AnsweringPresenter prompts;
        CQLCfgDLG dlg;
        bool enabled = false;
        bool handed = false;
        bool stillOpen = false;
        const INT_PTR result = RunOnCard(dlg, card, [&] {
            enabled = Enabled(dlg, CQLCfgDLG::kIdcBackup);
            // A disabled button is not pressed, so handed stays false and can be compared with the
            // same expectation as enabled.
            if (enabled) {
                OnNextDialog<CBackupDLG>([&](CBackupDLG& backup) {
                    handed = true;
                    EXPECT_EQ(backup.m_pData, &card.data);
                    EXPECT_EQ(backup.m_nFamily, 0x10);
                    EXPECT_EQ(backup.m_nModel, 17);
                    EXPECT_EQ(backup.m_pReader, &card.reader);
                    // The button backs up what the main window's list ticks.
                    EXPECT_EQ(backup.m_bAllMode, 0);
                    EXPECT_EQ(backup.m_strDestination, CString(card.dir.path().c_str()));
                    // The card's lists were read first.
                    EXPECT_EQ(card.data.GetLogCount(), 1);
                    // The removal reaches the backup dialog as the message that closes dialogs,
                    // not as a button press. Sending that message tests the dialog's own way to
                    // the result 2306.
                    if (c.backupResult == 2306) {
                        backup.SendMessage(kMsgCloseDialogs, 0, 0);
                    } else {
                        backup.SendMessage(WM_COMMAND, IDCANCEL, 0);
                    }
                });
                dlg.SendMessage(WM_COMMAND, CQLCfgDLG::kIdcBackup, 0);
            }
            stillOpen = IsNewest(dlg);
            if (stillOpen) {
                dlg.EndDialog(IDCANCEL);
            }
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(handed, c.enabled);
        EXPECT_EQ(stillOpen, !c.settingsEnd);
        EXPECT_EQ(dlg.GetDataPath(), CString(card.dir.path().c_str()));
        EXPECT_TRUE(prompts.Texts().empty());
    }
}

// Buttons that need the card: a card taken out ends the dialog; no model to act for is refused.
TEST_F(QLCfgDlgCard, CardButtonsNeedTheCardAndAModel) {
    struct ButtonCase {
        const char* name;
        int button;
        bool cardGone;
        // The models the dialog may offer, as a bit mask. Zero offers none and leaves no model to
        // act for.
        DWORD mask;
        std::vector<std::string> texts;
        bool ends;
    };
    // In the fifth case both conditions fail: the card is gone and no model is offered. Getting
    // the model message alone, with the dialog still open, shows that the format button checks the
    // model before it looks for the card.
    const ButtonCase cases[] = {
        {"format, card taken out", CQLCfgDLG::kIdcFormat, true, 0xFFFFFFFF, {kNoCard}, true},
        {"delete, card taken out", CQLCfgDLG::kIdcDeleteData, true, 0xFFFFFFFF, {kNoCard}, true},
        {"backup, card taken out", CQLCfgDLG::kIdcBackup, true, 0xFFFFFFFF, {kNoCard}, true},
        // No model offered: the combo holds only "未設定".
        {"format, no model offered, the model is asked first",
         CQLCfgDLG::kIdcFormat,
         true,
         0,
         {kUnsupported},
         false},
        {"delete, no model offered", CQLCfgDLG::kIdcDeleteData, false, 0, {kUnsupported}, false},
        {"backup, no model offered", CQLCfgDLG::kIdcBackup, false, 0, {kUnsupported}, false},
        {"defaults, no model offered", CQLCfgDLG::kIdcDefaults, false, 0, {kUnsupported}, false},
        {"save, no model offered", IDOK, false, 0, {kUnsupported}, false},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyCard::Options options;
        options.newerLogs = true;
        FamilyCard card(FamilyBlock{}, options);
        const std::string away = card.card.path() + ".away";
        AnsweringPresenter prompts;
        CQLCfgDLG dlg;
        bool stillOpen = false;
        const INT_PTR result = RunOnCard(
            dlg, card,
            [&] {
                if (c.cardGone) {
                    // The card disappears after the dialog has opened and loaded, so the button
                    // press is what notices it.
                    ASSERT_EQ(std::rename(card.card.path().c_str(), away.c_str()), 0);
                }
                dlg.SendMessage(WM_COMMAND, c.button, 0);
                stillOpen = IsNewest(dlg);
                if (stillOpen) {
                    dlg.EndDialog(IDCANCEL);
                }
            },
            0, c.mask);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(stillOpen, !c.ends);
        EXPECT_EQ(prompts.Texts(), c.texts);
    }
}

// "機種変更を実行" for a model of another family: this dialog ends and the family's dialog takes
// the launch values, after the question when something besides the model was edited.
TEST_F(QLCfgDlgCard, AModelOfAnotherFamilyHandsTheLaunchValuesOver) {
    struct SwitchCase {
        const char* name;
        bool edited;
        // Answers for the question about unsaved edits. The queue is empty where no question may
        // come up.
        std::deque<int> answers;
        bool switched;
        std::vector<std::string> texts;
    };
    const std::string unsaved = "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？";
    const SwitchCase cases[] = {
        {"nothing edited", false, {}, true, {}},
        {"edited, the edits given up", true, {IDYES}, true, {unsaved}},
        {"edited, kept", true, {IDNO}, false, {unsaved}},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyCard card(FamilyBlock{});
        CapturedFamily mc(CfgFamily::mc);
        AnsweringPresenter prompts(c.answers);
        CQLCfgDLG dlg;
        // An arbitrary handle value that must arrive unchanged in the launch values. It is there
        // for comparison and belongs to no real window.
        dlg.SetOwnerWindow(reinterpret_cast<HWND>(0x1234));
        int selAfter = -1;
        bool stillOpen = false;
        const INT_PTR result = RunOnCard(
            dlg, card,
            [&] {
                if (c.edited) {
                    Choose(dlg, kBeepCombo, 1);
                }
                // VT-19, row 5 of the model table.
                ComboOf(dlg, CQLCfgDLG::kIdcModel).SetCurSel(4);
                dlg.SendMessage(WM_COMMAND, CQLCfgDLG::kIdcModelChange, 0);
                stillOpen = IsNewest(dlg);
                // Read while the dialog still exists. It matters in the refused case, where the
                // combo must have gone from row 4 back to row 2.
                selAfter = ComboOf(dlg, CQLCfgDLG::kIdcModel).GetCurSel();
                if (stillOpen) {
                    dlg.EndDialog(IDCANCEL);
                }
            },
            0, 0xFFFFFFFF, 17);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(prompts.Texts(), c.texts);
        EXPECT_EQ(stillOpen, !c.switched);
        // A fatal check, because the launch is taken by index next. A refused change must leave
        // the list empty.
        ASSERT_EQ(mc.launches.size(), c.switched ? 1u : 0u);
        if (c.switched) {
            const CfgLaunch& launch = mc.launches[0];
            EXPECT_EQ(launch.modelNumber, 19);
            EXPECT_EQ(launch.data, &card.data);
            EXPECT_EQ(launch.dataPath, CString(card.dir.path().c_str()));
            EXPECT_EQ(launch.allowedMask, 0xFFFFFFFFu);
            EXPECT_EQ(launch.readOnly, 0);
            EXPECT_EQ(launch.callerB, &card.reader);
            EXPECT_EQ(launch.owner, reinterpret_cast<HWND>(0x1234));
        } else {
            EXPECT_EQ(selAfter, 2) << "VT-17 back in the combo";
        }
    }
}

// Moves from VT-26 to VT-17 and back within one dialog. The pulse list must shrink to a
// placeholder and then return with the card's own value selected, and Cancel must ask only while
// the model differs from the card's.
TEST_F(QLCfgDlgCard, AModelChangeInsideTheFamilyLaysTheControlsOut) {
    FamilyBlock block;
    block.modelNumber = 26;
    block.pulses = 12;
    FamilyCard card(block);
    // The first Cancel takes IDNO. IDYES is a spare for the second Cancel, which should ask
    // nothing, so the count of one text at the end is what proves the spare unused.
    AnsweringPresenter prompts({IDNO, IDYES});
    CQLCfgDLG dlg;
    std::vector<std::string> pulseOnVt17;
    std::vector<std::string> pulseBack;
    int pulseSelBack = -1;
    int shownModel = 0;
    const INT_PTR result = RunOnCard(dlg, card, [&] {
        // The model in force chosen again: nothing happens.
        dlg.SendMessage(WM_COMMAND, CQLCfgDLG::kIdcModelChange, 0);
        // Rows count from zero in the model combo: row 2 is VT-17 and row 10, used further down,
        // is VT-26. Selecting a row changes nothing in the dialog until the model change command
        // is sent.
        ComboOf(dlg, CQLCfgDLG::kIdcModel).SetCurSel(2);
        dlg.SendMessage(WM_COMMAND, CQLCfgDLG::kIdcModelChange, 0);
        shownModel = dlg.GetShownModel();
        pulseOnVt17 = ItemsOf(dlg, kPulseCombo);
        // The change counts as an edit: Cancel asks, and No keeps VT-17.
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
        ComboOf(dlg, CQLCfgDLG::kIdcModel).SetCurSel(10);
        dlg.SendMessage(WM_COMMAND, CQLCfgDLG::kIdcModelChange, 0);
        pulseBack = ItemsOf(dlg, kPulseCombo);
        // The card's 12 pulses sit in the last of eight rows, index 7. The selection must return
        // there although the list held a single entry in between.
        pulseSelBack = ComboOf(dlg, kPulseCombo).GetCurSel();
        dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(shownModel, 17);
    EXPECT_EQ(pulseOnVt17, std::vector<std::string>{"---"});
    ASSERT_EQ(pulseBack.size(), 8u);
    EXPECT_EQ(pulseBack[7], "12パルス/回転");
    EXPECT_EQ(pulseSelBack, 7);
    // Back on the card's own model with its values: the second Cancel asked nothing.
    EXPECT_EQ(prompts.Texts().size(), 1u);
}

} // namespace

} // namespace ql_cfg_dlg_card_tests
