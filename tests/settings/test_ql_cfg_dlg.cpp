// The first family's settings dialog on card images made byte by byte: what it shows for the
// card, read-only mode, the unsaved-change question, and the save with its questions, the primary
// and mirror writes and what a failed write leaves.
#include "tests/fixtures/fake_loaded_source.h"
#include "tests/settings/cfg_dialog_support.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "backup/backup_dlg.h"
#include "cardformat/dialog_model_table.h"
#include "cardformat/format_block.h"
#include "platform/core/app_messages.h"
#include "playback/backup_source.h"
#include "settings/passwd_dlg.h"
#include "settings/ql_cfg_dlg.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace ql_cfg_dlg_tests {

namespace {

using fixtures::Bytes;
using namespace settings_test;

constexpr int kMethodCombo = 20800;

class QLCfgDlg : public ::testing::Test {
protected:
    QLCfgDlg() { test_progress::EnsureQtApplication(); }

    // Runs the dialog on the card; step acts on the open dialog once.
    INT_PTR Run(CQLCfgDLG& dlg, FamilyCard& card, const std::function<void(CQLCfgDLG&)>& step,
                BYTE readOnly = 0, DWORD mask = 0xFFFFFFFF, int modelNumber = -1) {
        return RunOnCard(dlg, card, [&] { step(dlg); }, readOnly, mask, modelNumber);
    }
};

TEST_F(QLCfgDlg, ShowsTheCardsModelAndClosesWithoutAQuestionWhenNothingChanged) {
    FamilyBlock block;
    block.modelNumber = 26;
    block.pulses = 12;
    FamilyCard card(block);
    AnsweringPresenter prompts;
    CQLCfgDLG dlg;
    std::vector<std::string> pulses;
    int pulseSel = -1;
    std::string name;
    const INT_PTR result = Run(dlg, card, [&](CQLCfgDLG& open) {
        pulses = ItemsOf(open, kPulseCombo);
        pulseSel = ComboOf(open, kPulseCombo).GetCurSel();
        name = test_progress::ItemText(open, CQLCfgDLG::kIdcModelName);
        EXPECT_TRUE(Enabled(open, kPulseCombo));
        EXPECT_FALSE(Enabled(open, 20808));
        EXPECT_TRUE(Enabled(open, IDOK));
        EXPECT_EQ(test_progress::ItemText(open, CQLCfgDLG::kIdcPassword), "1234");
        open.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(name, "VT-26");
    ASSERT_EQ(pulses.size(), 8u);
    EXPECT_EQ(pulses[7], "12パルス/回転");
    EXPECT_EQ(pulseSel, 7);
    EXPECT_TRUE(prompts.Texts().empty());
}

TEST_F(QLCfgDlg, ReadOnlyShowsTheFilesSettingsAndClosesWithoutAQuestion) {
    FamilyCard card(FamilyBlock{});
    AnsweringPresenter prompts;
    CQLCfgDLG dlg;
    const INT_PTR result = Run(
        dlg, card,
        [&](CQLCfgDLG& open) {
            for (int id : {CQLCfgDLG::kIdcFormat, CQLCfgDLG::kIdcDeleteData, CQLCfgDLG::kIdcBackup,
                           static_cast<int>(IDOK), CQLCfgDLG::kIdcModelChange}) {
                EXPECT_FALSE(Enabled(open, id)) << id;
            }
            EXPECT_EQ(test_progress::ItemText(open, IDCANCEL), "閉じる");
            EXPECT_EQ(test_progress::ItemText(open, CQLCfgDLG::kIdcCardSettingsLabel), "ファイルの設定");
            Choose(open, kMethodCombo, 0);
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
        },
        1);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(prompts.Texts().empty());
}

TEST_F(QLCfgDlg, AModelChosenWithoutModelChangeIsAnUnsavedChange) {
    FamilyBlock block;
    block.modelNumber = 18;
    FamilyCard card(block);
    AnsweringPresenter prompts({IDNO, IDYES});
    CQLCfgDLG dlg;
    std::vector<std::string> models;
    int selAfterNo = -1;
    int firstSel = -1;
    const INT_PTR result = Run(
        dlg, card,
        [&](CQLCfgDLG& open) {
            models = ItemsOf(open, CQLCfgDLG::kIdcModel);
            firstSel = ComboOf(open, CQLCfgDLG::kIdcModel).GetCurSel();
            ComboOf(open, CQLCfgDLG::kIdcModel).SetCurSel(1);
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            selAfterNo = ComboOf(open, CQLCfgDLG::kIdcModel).GetCurSel();
            ComboOf(open, CQLCfgDLG::kIdcModel).SetCurSel(1);
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
        },
        0, 0x1);
    EXPECT_EQ(result, IDCANCEL);
    // VT-18 is not offered: the first model that may be the default is.
    EXPECT_EQ(models, (std::vector<std::string>{"ZMQ-15", "VT-17"}));
    EXPECT_EQ(firstSel, 0);
    EXPECT_EQ(selAfterNo, 0);
    ASSERT_EQ(prompts.Texts().size(), 2u);
    EXPECT_EQ(prompts.Texts()[0], "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？");
}

TEST_F(QLCfgDlg, TheCloseRequestEndsTheDialogWithoutWriting) {
    FamilyCard card(FamilyBlock{});
    const std::string before = card.ImageBytes();
    AnsweringPresenter prompts;
    CQLCfgDLG dlg;
    const INT_PTR result = Run(dlg, card, [&](CQLCfgDLG& open) {
        Choose(open, kMethodCombo, 1);
        open.SendMessage(kMsgCloseDialogs, 0, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_EQ(card.ImageBytes(), before);
}

TEST_F(QLCfgDlg, SavingNothingChangedEndsWithOkAndWritesNothing) {
    FamilyCard card(FamilyBlock{});
    const std::string before = card.ImageBytes();
    AnsweringPresenter prompts;
    CQLCfgDLG dlg;
    EXPECT_EQ(Run(dlg, card, [](CQLCfgDLG& open) { open.SendMessage(WM_COMMAND, IDOK, 0); }), IDOK);
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_EQ(card.ImageBytes(), before);
}

// Only the primary and the mirror change; both hold the card's block with the new settings
// applied, under a checksum of twice its byte sum, and the loader takes the card with them.
TEST_F(QLCfgDlg, ASaveWritesThePrimaryThenTheMirrorAndTheLoaderAcceptsTheCard) {
    FamilyBlock block;
    block.modelNumber = 26;
    block.pulses = 8;
    FamilyCard card(block);
    const std::string before = card.ImageBytes();
    AnsweringPresenter prompts({IDYES});
    CQLCfgDLG dlg;
    const INT_PTR result = Run(dlg, card, [&](CQLCfgDLG& open) {
        Choose(open, kMethodCombo, 0);
        Choose(open, kBeepCombo, 1);
        Choose(open, kPulseCombo, 4);
        open.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(result, IDOK);
    ASSERT_EQ(prompts.Texts(), (std::vector<std::string>{"設定変更します。\nSDカードに保存しますか？"}));

    const std::string after = card.ImageBytes();
    ASSERT_EQ(after.size(), before.size());
    const std::uint32_t first = card.card.AreaFirstSector();
    const std::uint32_t last = card.card.AreaLastSector();
    for (std::size_t offset = 0; offset < before.size(); offset += 512) {
        const std::size_t sector = offset / 512;
        if (sector != first && sector != last) {
            ASSERT_EQ(before.compare(offset, 512, after, offset, 512), 0) << "sector " << sector;
        }
    }
    const Bytes primary = card.Sector(first);
    EXPECT_EQ(card.Sector(last), primary);
    const auto sum =
        static_cast<std::uint16_t>(fixtures::ByteSum(primary, 0, 512) - primary[18] - primary[19]);
    EXPECT_EQ(fixtures::PeekU16(primary, 18), static_cast<std::uint16_t>(2 * sum));

    CFormatBlock reloaded;
    ASSERT_TRUE(reloaded.Parse(primary));
    const CRecSettings& rec = reloaded.GetRecSettings();
    EXPECT_EQ(rec.GetByte(CRecSettings::kRecordingKinds), 1);
    EXPECT_EQ(rec.GetByte(CRecSettings::kBeep), 0);
    EXPECT_EQ(rec.GetByte(CRecSettings::kPulsesPerTurn), 16);
    EXPECT_EQ(reloaded.GetModelNumber(), 26);

    CPlayData again;
    EXPECT_TRUE(again.LoadCardFormat(CString(card.card.path().c_str()), true));
    EXPECT_EQ(again.GetRawCard().GetPrimaryBlock().GetRecSettings().GetByte(CRecSettings::kPulsesPerTurn),
              16);
}

// A write-protected card: the message, nothing written, the dialog open for another try.
TEST_F(QLCfgDlg, AWriteProtectedCardKeepsTheDialogOpenAndTheImageUnchanged) {
    FamilyCard card(FamilyBlock{});
    const std::string before = card.ImageBytes();
    ASSERT_EQ(::chmod(card.card.path().c_str(), 0444), 0);
    AnsweringPresenter prompts({IDYES, IDOK, IDYES});
    CQLCfgDLG dlg;
    bool stillOpen = false;
    const INT_PTR result = Run(dlg, card, [&](CQLCfgDLG& open) {
        Choose(open, kMethodCombo, 1);
        open.SendMessage(WM_COMMAND, IDOK, 0);
        stillOpen = IsNewest(open);
        open.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    ::chmod(card.card.path().c_str(), 0644);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stillOpen);
    ASSERT_GE(prompts.Texts().size(), 2u);
    EXPECT_EQ(prompts.Texts()[1],
              "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。");
    EXPECT_EQ(card.ImageBytes(), before);
}

// The image ends before the mirror: the mirror, written first, fails and the primary is left as it
// was, the message says to save again, and a second save on the whole image writes both copies.
TEST_F(QLCfgDlg, AFailedMirrorWriteKeepsTheDialogOpenForASecondSave) {
    FamilyCard card(FamilyBlock{});
    const std::uint64_t size = std::filesystem::file_size(card.card.path());
    AnsweringPresenter prompts({IDYES, IDOK, IDYES});
    CQLCfgDLG dlg;
    const INT_PTR result = Run(dlg, card, [&](CQLCfgDLG& open) {
        Choose(open, kMethodCombo, 1);
        ASSERT_EQ(::truncate(card.card.path().c_str(), static_cast<off_t>(card.card.AreaLastSector()) * 512),
                  0);
        open.SendMessage(WM_COMMAND, IDOK, 0);
        ASSERT_EQ(::truncate(card.card.path().c_str(), static_cast<off_t>(size)), 0);
        open.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(prompts.Texts().size(), 3u);
    EXPECT_NE(prompts.Texts()[1].find("もう一度保存してください"), std::string::npos) << prompts.Texts()[1];
    CPlayData again;
    EXPECT_TRUE(again.LoadCardFormat(CString(card.card.path().c_str()), true));
    EXPECT_EQ(again.GetRawCard().GetPrimaryBlock().GetRecSettings().GetByte(CRecSettings::kRecordingKinds),
              2);
}

// Whether a save wipes the card's recordings (a new format id and counters in the block): asked
// when the card holds newer recordings and the recording method changed or the block held another
// model, also a block without any model.
TEST_F(QLCfgDlg, TheWipeQuestionDecidesWhatTheSaveWrites) {
    struct WipeCase {
        const char* name;
        bool newer;
        std::uint32_t storedModelId; // 0: the family block's own (VT-17)
        int method;                  // the method chosen; 2 keeps the stored one
        std::deque<int> answers;
        std::vector<std::string> texts;
        bool written;
        bool wiped;
        // The backup dialog opens (after the card's lists were read) and is closed without a backup.
        bool backupOpens = false;
    };
    const std::string confirm = "設定変更します。\nSDカードに保存しますか？";
    const std::string backup = "設定が変更されたためデータを削除します。バックアップしますか？";
    const std::string wipe = "録画データが削除されます。続行しますか？";
    const WipeCase cases[] = {
        {"nothing newer", false, 0, 0, {IDYES}, {confirm}, true, false},
        {"newer, method kept, same model", true, 0, 2, {IDYES}, {confirm}, true, false},
        {"newer, cancelled", true, 0, 0, {IDYES, IDCANCEL}, {confirm, backup}, false, false},
        {"newer, no backup, no wipe", true, 0, 0, {IDYES, IDNO, IDNO}, {confirm, backup, wipe}, false, false},
        {"newer, no backup, wipe", true, 0, 0, {IDYES, IDNO, IDYES}, {confirm, backup, wipe}, true, true},
        {"newer, backup asked but none made",
         true,
         0,
         0,
         {IDYES, IDYES, IDOK, IDYES},
         {confirm, backup, "バックアップは作成されませんでした。", wipe},
         true,
         true,
         true},
        {"newer, block of JX-35", true, 20, 2, {IDYES, IDNO, IDYES}, {confirm, backup, wipe}, true, true},
        {"newer, block without a model",
         true,
         0xFFFFFFFF,
         2,
         {IDYES, IDNO, IDNO},
         {confirm, backup, wipe},
         false,
         false},
    };
    for (const WipeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyBlock block;
        block.beep = 0;
        FamilyCard::Options options;
        options.newerLogs = c.newer;
        options.storedModelId = c.storedModelId;
        // A card of a size the recorders take: the areas laid out anew for this family's model lie
        // inside its partition.
        options.sectors = 4u << 20;
        FamilyCard card(block, options);
        const Bytes before = card.Sector(card.card.AreaFirstSector());
        AnsweringPresenter prompts(c.answers);
        CQLCfgDLG dlg;
        bool backupOpened = false;
        const INT_PTR result = Run(
            dlg, card,
            [&](CQLCfgDLG& open) {
                if (c.method != 2) {
                    Choose(open, kMethodCombo, c.method);
                }
                Choose(open, kBeepCombo, 0);
                if (c.backupOpens) {
                    OnNextDialog<CBackupDLG>([&](CBackupDLG& backupDlg) {
                        backupOpened = true;
                        EXPECT_EQ(backupDlg.m_pData, &card.data);
                        EXPECT_EQ(backupDlg.m_nFamily, 0x10);
                        // Every recording goes, so every one is offered, ticked or not.
                        EXPECT_EQ(backupDlg.m_bAllMode, 1);
                        // The card's lists were read for it.
                        EXPECT_EQ(card.data.GetLogCount(), 1);
                        backupDlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
                    });
                }
                open.SendMessage(WM_COMMAND, IDOK, 0);
                if (!c.written) {
                    open.EndDialog(IDCANCEL);
                }
            },
            0, 0xFFFFFFFF, 17);
        EXPECT_EQ(result, c.written ? IDOK : IDCANCEL);
        EXPECT_EQ(backupOpened, c.backupOpens);
        EXPECT_EQ(prompts.Texts(), c.texts);
        const Bytes primary = card.Sector(card.card.AreaFirstSector());
        EXPECT_EQ(primary != before, c.written);
        EXPECT_EQ(card.Sector(card.card.AreaLastSector()), primary);
        EXPECT_EQ(dlg.IsDeleteRecordingsOnSave(), c.wiped);
        const std::uint8_t id = c.wiped ? 6 : 5;
        EXPECT_EQ(primary[0], id);
        EXPECT_EQ(primary[511], id);
        EXPECT_EQ(fixtures::PeekU32(primary, 480), c.wiped ? 11u : 10u);
        EXPECT_EQ(fixtures::PeekU32(primary, 484), c.wiped ? 21u : 20u);
        EXPECT_EQ(fixtures::PeekU32(primary, 488), c.wiped ? 31u : 30u);
        if (c.written) {
            EXPECT_EQ(fixtures::PeekU32(primary, 476), 2u);
        }
    }
}

// Yes to the backup before a wipe, with nothing ticked in the main window's list: the backup takes
// the whole card (all mode) and is written before the recordings are given up.
TEST_F(QLCfgDlg, TheBackupBeforeAWipeTakesTheWholeCard) {
    FamilyCard::Options options;
    options.newerLogs = true;
    FamilyCard card(FamilyBlock{}, options);
    const std::string out = card.dir.file("backups");
    std::filesystem::create_directories(out);
    AnsweringPresenter prompts({IDYES, IDYES, IDOK, IDYES});
    CQLCfgDLG dlg;
    int allMode = -1;
    const INT_PTR result = Run(dlg, card, [&](CQLCfgDLG& open) {
        Choose(open, kMethodCombo, 0);
        OnNextDialog<CBackupDLG>([&](CBackupDLG& backup) {
            allMode = backup.m_bAllMode;
            test_progress::TypeInto(backup, CBackupDLG::kIdcDestination, out);
            backup.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
            if (IsNewest(backup)) {
                backup.EndDialog(IDCANCEL); // Start refused
            }
        });
        open.SendMessage(WM_COMMAND, IDOK, 0);
        if (IsNewest(open)) {
            open.EndDialog(IDCANCEL); // the save stopped
        }
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(allMode, 1);
    EXPECT_EQ(prompts.Texts(),
              (std::vector<std::string>{"設定変更します。\nSDカードに保存しますか？",
                                        "設定が変更されたためデータを削除します。バックアップしますか？",
                                        "完了しました", "録画データが削除されます。続行しますか？"}));
    // One backup folder with the card's image file, holding the card's log.
    std::vector<std::filesystem::path> jobs{std::filesystem::directory_iterator(out), {}};
    ASSERT_EQ(jobs.size(), 1u);
    std::vector<std::filesystem::path> files{std::filesystem::directory_iterator(jobs[0]), {}};
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".bak");
    EXPECT_GE(std::filesystem::file_size(files[0]), 512u);
    EXPECT_TRUE(dlg.IsDeleteRecordingsOnSave());
}

// The backup offered before a wipe needs the card's lists: the dialog reads them through the
// source's list-read job (family 0x10, the caller's reader, the progress window set) before the
// backup dialog opens on the same source. A read that does not finish (failed, cancelled, or
// closed because the card was taken out meanwhile) stops the save: nothing more is asked, nothing
// is written, the dialog stays open. The source is a stand-in whose job answers each way.
TEST_F(QLCfgDlg, ABackupNeedsTheListsAndAListReadThatDoesNotFinishStopsTheSave) {
    struct ReadCase {
        const char* name;
        int result;
        bool takeCardOut;
    };
    const ReadCase cases[] = {
        {"lists read", 1, false},
        {"read failed", 0, false},
        {"read cancelled", 2, false},
        {"card taken out while reading", 4, true},
    };
    const std::string confirm = "設定変更します。\nSDカードに保存しますか？";
    const std::string backup = "設定が変更されたためデータを削除します。バックアップしますか？";
    const std::string wipe = "録画データが削除されます。続行しますか？";
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyImage::Options options;
        options.newerLogs = true;
        FamilyImage card(FamilyBlock{}, options);
        const std::string image = card.card.path();
        fixtures::FakeLoadedSource source;
        ASSERT_TRUE(source.LoadCard(image));
        source.listRead = [&](fixtures::FakeLoadedSource& read) {
            if (c.takeCardOut) {
                EXPECT_EQ(std::rename(image.c_str(), (image + ".out").c_str()), 0);
            }
            read.log = {{"log 1", 0}};
            return c.result;
        };
        const Bytes before = card.Sector(card.card.AreaFirstSector());
        const bool read = c.result == 1;
        AnsweringPresenter prompts({IDYES, IDYES, IDOK, IDYES});
        CCardReader reader;
        CQLCfgDLG dlg;
        IBackupSource* backupSource = nullptr;
        bool stillOpen = false;
        const INT_PTR result = RunOnSource(
            dlg, source, reader, CString(card.dir.path().c_str()),
            [&] {
                Choose(dlg, kMethodCombo, 0);
                OnNextDialog<CBackupDLG>([&](CBackupDLG& backupDlg) {
                    backupSource = backupDlg.m_pData;
                    EXPECT_EQ(backupDlg.m_nFamily, 0x10);
                    EXPECT_EQ(backupDlg.m_pReader, &reader);
                    backupDlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
                });
                dlg.SendMessage(WM_COMMAND, IDOK, 0);
                stillOpen = IsNewest(dlg);
                if (stillOpen) {
                    dlg.EndDialog(IDCANCEL);
                }
            },
            0, 0xFFFFFFFF, 17);
        if (c.takeCardOut) {
            ASSERT_EQ(std::rename((image + ".out").c_str(), image.c_str()), 0);
        }
        EXPECT_EQ(result, read ? IDOK : IDCANCEL);
        EXPECT_EQ(stillOpen, !read);
        ASSERT_EQ(source.jobRuns.size(), 1u);
        EXPECT_EQ(source.jobRuns[0].jobType, 1);
        EXPECT_EQ(source.jobRuns[0].family, 0x10);
        EXPECT_NE(source.jobRuns[0].progressWindow, HWND{0});
        EXPECT_EQ(source.preparedFamily, 0x10);
        EXPECT_EQ(source.preparedReader, &reader);
        EXPECT_EQ(backupSource, read ? static_cast<IBackupSource*>(&source) : nullptr);
        if (read) {
            EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{
                                           confirm, backup, "バックアップは作成されませんでした。", wipe}));
            EXPECT_EQ(card.Sector(card.card.AreaFirstSector())[0], 6) << "a new generation";
        } else {
            EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{confirm, backup}));
            EXPECT_EQ(card.Sector(card.card.AreaFirstSector()), before);
        }
        // The backup dialog's step waits on where the read did not finish.
        test_progress::CancelOpenSteps();
    }
}

// The password and the card ID checks before anything is asked or written.
TEST_F(QLCfgDlg, PasswordsAndCardIdsAreCheckedBeforeTheSave) {
    struct SaveCase {
        const char* name;
        const char* password;
        const char* cardId;
        // What the repeat prompt is given; none when it must not open.
        const char* repeat;
        std::deque<int> answers;
        std::vector<std::string> texts;
        INT_PTR result;
        std::uint16_t storedCode;
    };
    const std::string confirm = "設定変更します。\nSDカードに保存しますか？";
    const SaveCase cases[] = {
        {"below 1000, typed with a leading zero",
         "0999",
         "FLEET-07",
         nullptr,
         {},
         {"パスワードは1000～9999の範囲で入力してください。"},
         IDCANCEL,
         EncodeCardPassword(1234)},
        {"the lower bound with its repeat",
         "1000",
         "FLEET-07",
         "1000",
         {IDYES},
         {confirm},
         IDOK,
         EncodeCardPassword(1000)},
        {"a repeat that differs",
         "5678",
         "FLEET-07",
         "5679",
         {},
         {"パスワードが間違っています。"},
         IDCANCEL,
         EncodeCardPassword(1234)},
        {"clearing asks first",
         "",
         "FLEET-07",
         nullptr,
         {IDYES, IDYES},
         {"パスワードがクリアされます。\nよろしいですか？", confirm},
         IDOK,
         0},
        {"clearing answered no",
         "",
         "FLEET-07",
         nullptr,
         {IDNO},
         {"パスワードがクリアされます。\nよろしいですか？"},
         IDCANCEL,
         EncodeCardPassword(1234)},
        {"an ID of 12 double-byte characters",
         "1234",
         "あいうえおかきくけこさし",
         nullptr,
         {IDYES},
         {confirm},
         IDOK,
         EncodeCardPassword(1234)},
        {"an ID of 24 bytes", "1234", "FLEET-0123456789-ABCDEFG", nullptr, {IDYES}, {confirm}, IDOK,
         EncodeCardPassword(1234)},
        {"an ID of 25 bytes", "1234", "FLEET-0123456789-ABCDEFGH", nullptr, {},
         {"SDカードIDは24文字以内(マルチバイト文字では12文字以内)で入力してください。"}, IDCANCEL,
         EncodeCardPassword(1234)},
        {"an ID of 13 double-byte characters",
         "1234",
         "あいうえおかきくけこさしす",
         nullptr,
         {},
         {"SDカードIDは24文字以内(マルチバイト文字では12文字以内)で入力してください。"},
         IDCANCEL,
         EncodeCardPassword(1234)},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyCard card(FamilyBlock{});
        AnsweringPresenter prompts(c.answers);
        CQLCfgDLG dlg;
        bool repeatOpened = false;
        const INT_PTR result = Run(dlg, card, [&](CQLCfgDLG& open) {
            open.SetDlgItemText(CQLCfgDLG::kIdcPassword, c.password);
            open.SetDlgItemText(CQLCfgDLG::kIdcCardId, CString::FromUtf8(c.cardId));
            if (c.repeat != nullptr) {
                test_progress::WhileOpen([&](CDialog& inner) {
                    if (dynamic_cast<CPasswdDLG*>(&inner) == nullptr) {
                        return false;
                    }
                    repeatOpened = true;
                    inner.SetDlgItemText(CPasswdDLG::kIdcPassword, c.repeat);
                    inner.SendMessage(WM_COMMAND, IDOK, 0);
                    return true;
                });
            }
            open.SendMessage(WM_COMMAND, IDOK, 0);
            if (c.result == IDCANCEL) {
                // The save stopped with the dialog open: leave it without saving.
                open.EndDialog(IDCANCEL);
            }
        });
        EXPECT_EQ(repeatOpened, c.repeat != nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(prompts.Texts(), c.texts);
        const Bytes primary = card.Sector(card.card.AreaFirstSector());
        EXPECT_EQ(fixtures::PeekU16(primary, 137), c.storedCode);
        if (c.result == IDOK) {
            // The ID as the card keeps it: its code-page-932 bytes in the recording settings.
            const CString id = CString::FromUtf8(c.cardId);
            const auto* stored = reinterpret_cast<const char*>(primary.data()) + settings_test::kRec + 70;
            EXPECT_EQ(std::string(stored, static_cast<std::size_t>(id.GetLength())), std::string(id.GetString()));
        }
    }
}

// The dialog as each kind of model shows it, and read-only; saved as pictures when
// CORVANE_SCREENSHOT_DIR is set.
TEST_F(QLCfgDlg, EachModelShowsItsOwnSettings) {
    struct ShownCase {
        const char* picture;
        int model;
        BYTE readOnly;
        int enabledPulse;  // 1 when the pulse list is offered
        int enabledTrigger; // 1 when the trigger list is offered
    };
    const ShownCase cases[] = {
        {"recording_settings_zmq15.png", 15, 0, 0, 0},
        {"recording_settings_vt26.png", 26, 0, 1, 0},
        {"recording_settings_px32.png", 32, 0, 0, 1},
        {"recording_settings_read_only.png", 17, 1, 0, 0},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.picture);
        FamilyBlock block;
        block.modelNumber = c.model;
        block.trigger = 1;
        FamilyCard::Options options;
        options.newerLogs = true;
        FamilyCard card(block, options);
        AnsweringPresenter prompts;
        CQLCfgDLG dlg;
        bool pulse = false;
        bool trigger = false;
        std::string name;
        Run(
            dlg, card,
            [&](CQLCfgDLG& open) {
                test_progress::SaveScreenshot(open, c.picture);
                pulse = Enabled(open, kPulseCombo);
                trigger = Enabled(open, 20808);
                name = test_progress::ItemText(open, CQLCfgDLG::kIdcModelName);
                open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            },
            c.readOnly);
        EXPECT_EQ(pulse, c.enabledPulse == 1);
        EXPECT_EQ(trigger, c.enabledTrigger == 1);
        EXPECT_EQ(name, DialogModelName(DialogEntryOfModel(c.model)));
    }
}

} // namespace

} // namespace ql_cfg_dlg_tests
