// The maintenance commands on a copy of the bundled full-size sample card, as a user trying the
// sample meets them: a setting changed, saved, and read back from the card; a quick format that
// keeps the card's settings; the recordings deleted from the settings dialog. With
// CORVANE_SCREENSHOT_DIR set the dialogs are saved as pictures.
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/format_block_bytes.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sample_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/main_control_ids.h"
#include "backup/backup_dlg.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "platform/ui/combo_box.h"
#include "settings/families/ql_mc_cfg_dlg.h"
#include "settings/sd_data_del_dlg.h"
#include "settings/sd_fmt_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

namespace sample_maintenance_test {

using D = CQLMCCfgDLG;

const char* const kConfirm = "設定変更します。\nSDカードに保存しますか？";
constexpr int kFormatCommand = 370;

std::string Selected(CDialog& dlg, int id) {
    auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(id));
    CString text;
    if (combo->GetCurSel() >= 0) {
        combo->GetLBText(combo->GetCurSel(), text);
    }
    return text.ToUtf8();
}

void Choose(CDialog& dlg, int id, const std::string& item) {
    auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(id));
    for (int i = 0; i < combo->GetCount(); ++i) {
        CString text;
        combo->GetLBText(i, text);
        if (text.ToUtf8() == item) {
            combo->SetCurSel(i);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
            return;
        }
    }
    ADD_FAILURE() << "no item " << item;
}

class SampleMaintenance : public test_open::OpenWindowTest {
protected:
    // A sparse copy of the full-size sample, which the test may change.
    std::string CopyOfSample() {
        const std::string copy = dir_.file("sample-copy.img");
        EXPECT_TRUE(fixtures::CopySparseImage(
            fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFullSizeImage, copy));
        return copy;
    }

    // 音量 saved from the settings dialog with はい; the volume the dialog showed before.
    std::string SaveVolume(CPexorin_MFCDlg& main, const std::string& volume) {
        std::string shown;
        unexpectedBoxes_.Expect(kConfirm, IDYES);
        test_progress::OnNextDialog<D>([&](D& dlg) {
            shown = Selected(dlg, D::kIdcBeep);
            Choose(dlg, D::kIdcBeep, volume);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        Click(main, mainwnd::kRecordingSettings);
        return shown;
    }
};

// The block's checksum word and the VT-59's volume byte.
constexpr std::size_t kChecksum = fixtures::FormatBlockBytes::kChecksum;
constexpr std::size_t kVolume = 80;

// The card's lists as the window shows them.
struct ShownLists {
    int normal = 0;
    int event = 0;
    int log = 0;
    bool operator==(const ShownLists&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShownLists& lists) {
    return out << lists.normal << " normal, " << lists.event << " event, " << lists.log << " log";
}

ShownLists ListsShown(CPexorin_MFCDlg& main) {
    const CPlayData& data = main.GetPlayData();
    return {data.GetNormalCount(), data.GetEventCount(), data.GetLogCount()};
}

// The area table of the format block (areas C to F, then the normal, event and log areas).
std::vector<std::uint32_t> AreaTable(const std::string& image, std::uint64_t sector) {
    const fixtures::Bytes block = fixtures::ReadImageSector(image, sector);
    std::vector<std::uint32_t> table;
    for (std::size_t at = fixtures::FormatBlockBytes::kAreaTable;
         at <= fixtures::FormatBlockBytes::kLogAreaEnd; at += 4) {
        table.push_back(fixtures::PeekU32(block, at));
    }
    return table;
}

// 音量 changed to 大 and saved with はい: the save writes the volume and nothing else of the card's
// settings, the recordings stay where they are, so the areas of the block set and its mirror stay
// as the recorder laid them out, the window goes on listing every recording, event and trip, and
// the card opened again shows 大 and lists them all.
TEST_F(SampleMaintenance, ASettingIsSavedAndReadBack) {
    const std::string card = CopyOfSample();
    const std::string before = dir_.file("before.img");
    ASSERT_TRUE(fixtures::CopySparseImage(card, before));
    const std::uint32_t p = fixtures::ManagementAreaImage::kFormatBlockSector;
    const std::uint64_t e = fixtures::SampleCard::kFullSizeSectors - 1;
    const ShownLists all{fixtures::SampleCard::kRawNormalRecordings, fixtures::SampleCard::kEventRecordings,
                         1};
    std::string shownBefore;
    bool ended = false;
    std::string shownAfter;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        ASSERT_EQ(main.GetModelNumber(), 59);
        ASSERT_EQ(ListsShown(main), all);
        unexpectedBoxes_.Expect(kConfirm, IDYES);
        test_progress::OnNextDialog<D>([&](D& dlg) {
            shownBefore = Selected(dlg, D::kIdcBeep);
            Choose(dlg, D::kIdcBeep, "大");
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
            ended = dlg.IsEnding();
        });
        Click(main, mainwnd::kRecordingSettings);
        // The card's recordings were kept: the window goes on showing them.
        EXPECT_TRUE(main.IsSourceLoaded());
        EXPECT_EQ(ListsShown(main), all);
    });
    EXPECT_NE(shownBefore, "大");
    EXPECT_TRUE(ended) << "the save was refused";
    // The card held every setting as the recorder keeps it: the volume byte and the checksum are
    // all that change, in the block and its mirror; the sub-block is written as it was.
    EXPECT_EQ(fixtures::DifferingSectors(before, card), (std::set<std::uint64_t>{p, e}));
    const fixtures::Bytes blockBefore = fixtures::ReadImageSector(before, p);
    const fixtures::Bytes blockAfter = fixtures::ReadImageSector(card, p);
    std::set<std::size_t> changedBytes;
    for (std::size_t i = 0; i < blockBefore.size(); ++i) {
        if (blockBefore[i] != blockAfter[i] && i != kChecksum && i != kChecksum + 1) {
            changedBytes.insert(i);
        }
    }
    EXPECT_EQ(changedBytes, std::set<std::size_t>{kVolume});
    EXPECT_EQ(blockAfter[kVolume], 12) << "大";
    for (const std::uint64_t sector : {std::uint64_t{p}, e}) {
        EXPECT_EQ(AreaTable(card, sector), AreaTable(before, sector))
            << "the areas moved in sector " << sector;
    }

    CPexorin_MFCDlg again;
    Run(again, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        EXPECT_EQ(ListsShown(main), all);
        test_progress::OnNextDialog<D>([&](D& dlg) {
            shownAfter = Selected(dlg, D::kIdcBeep);
            test_progress::SaveScreenshot(dlg, "sample_setting_read_back.png");
            dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        Click(main, mainwnd::kRecordingSettings);
    });
    EXPECT_EQ(shownAfter, "大");
}

// The format dialog opened on the loaded sample: a quick format that keeps the card's settings
// completes, the window lets the card go, and the card keeps its model's settings under the next
// generation.
TEST_F(SampleMaintenance, AQuickFormatKeepsTheSettings) {
    const std::string card = CopyOfSample();
    bool opened = false;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        unexpectedBoxes_
            .Expect("警告：SDカードをフォーマットするとデータは消去されます。\n記録設定 : "
                    "SDカードの設定を維持\n\nフォーマットする場合は「OK」を、中止する場合は\n"
                    "「キャンセル」をクリックしてください。",
                    IDOK)
            .Expect(
                "本当にフォーマットしてもよろしいですか？\n\nフォーマット中はSDカードを抜かないでください。",
                IDOK)
            .Expect(
                "SDカードのフォーマットが完了しました。\n\n注意：エクスプローラー等でSDカード容量を確認すると"
                "\n　　　容量が小さく見えますが故障ではありません。",
                IDOK);
        test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& open) {
            opened = true;
            test_progress::SaveScreenshot(open, "sample_format_dialog.png");
            open.SendMessage(WM_COMMAND, CSDFmtDLG::kIdcStart, 0);
        });
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kFormatCommand, 0), 0);
        EXPECT_FALSE(main.IsSourceLoaded()) << "a completed format closes the data folder";
    });
    EXPECT_TRUE(opened);
    // The card keeps its model's settings under the next generation.
    CRawCardData raw;
    CPhysicalDrive drive;
    ASSERT_TRUE(raw.ReadCardSettings(CString::FromUtf8(card), 1, drive));
    EXPECT_EQ(raw.GetPrimaryBlock().GetModelNumber(), 59);
    EXPECT_EQ(raw.GetPrimaryBlock().GetFormatId(), 6);
}

// 録画データ削除 from the settings dialog, which is then closed: the window no longer lists the
// deleted recordings.
TEST_F(SampleMaintenance, DeletedRecordingsAreNoLongerListed) {
    const std::string card = CopyOfSample();
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        ASSERT_FALSE(test_open::ColumnTexts(main, 1).empty());
        unexpectedBoxes_.Expect("録画データの削除を行います。\nよろしいですか？", IDOK)
            .Expect("録画データの削除が完了しました。", IDOK);
        test_progress::OnNextDialog<D>([&](D& dlg) {
            test_progress::OnNextDialog<CSDDataDelDLG>(
                [](CSDDataDelDLG& erase) { erase.SendMessage(WM_COMMAND, CSDDataDelDLG::kIdcExecute, 0); });
            dlg.SendMessage(WM_COMMAND, D::kIdcDeleteData, 0);
            dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        Click(main, mainwnd::kRecordingSettings);
        EXPECT_TRUE(!main.IsSourceLoaded() || test_open::ColumnTexts(main, 1).empty());
    });
}

// The recording method changed and saved, the recordings given up (はい, then no backup or the
// backup offered, then はい): the backup is offered for every recording of the card, not only those
// ticked in the window's list; the save lays the areas out for the new method under the next
// generation, and the window lets the card go, whose lists no longer hold; the card opened again
// lists nothing of the old generation.
TEST_F(SampleMaintenance, ASaveThatGivesTheRecordingsUpLetsTheCardGo) {
    for (const bool backupOffered : {false, true}) {
        SCOPED_TRACE(backupOffered ? "the backup offered" : "no backup");
        // Each run on a fresh copy, nothing left of the run before.
        std::filesystem::remove(dir_.file("sample-copy.img"));
        std::filesystem::remove(dir_.file("before.img"));
        const std::string card = CopyOfSample();
        const std::string before = dir_.file("before.img");
        ASSERT_TRUE(fixtures::CopySparseImage(card, before));
        const std::uint32_t p = fixtures::ManagementAreaImage::kFormatBlockSector;
        bool ended = false;
        int backupAllMode = -1;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            ASSERT_TRUE(main.IsSourceLoaded());
            unexpectedBoxes_.Expect(kConfirm, IDYES)
                .Expect("設定が変更されたためデータを削除します。バックアップしますか？",
                        backupOffered ? IDYES : IDNO);
            if (backupOffered) {
                unexpectedBoxes_.Expect("バックアップは作成されませんでした。", IDOK);
            }
            unexpectedBoxes_.Expect("録画データが削除されます。続行しますか？", IDYES);
            test_progress::OnNextDialog<D>([&](D& dlg) {
                if (backupOffered) {
                    test_progress::OnNextDialog<CBackupDLG>([&](CBackupDLG& backup) {
                        backupAllMode = backup.m_bAllMode;
                        test_progress::SaveScreenshot(backup, "sample_backup_before_giving_up.png");
                        backup.SendMessage(WM_COMMAND, IDCANCEL, 0);
                    });
                }
                Choose(dlg, D::kIdcRecMode, "常時録画");
                dlg.SendMessage(WM_COMMAND, IDOK, 0);
                ended = dlg.IsEnding();
            });
            Click(main, mainwnd::kRecordingSettings);
            EXPECT_FALSE(main.IsSourceLoaded()) << "the window still lists recordings the card gave up";
        });
        EXPECT_TRUE(ended) << "the save was refused";
        EXPECT_EQ(backupAllMode, backupOffered ? 1 : -1);
        const fixtures::Bytes blockBefore = fixtures::ReadImageSector(before, p);
        const fixtures::Bytes blockAfter = fixtures::ReadImageSector(card, p);
        EXPECT_EQ(fixtures::PeekU8(blockAfter, fixtures::FormatBlockBytes::kFormatId),
                  fixtures::PeekU8(blockBefore, fixtures::FormatBlockBytes::kFormatId) + 1);
        // Continuous recording alone: the normal area takes the event area's sectors.
        EXPECT_EQ(fixtures::PeekU32(blockAfter, fixtures::FormatBlockBytes::kEventAreaStart), 0u);
        EXPECT_EQ(fixtures::PeekU32(blockAfter, fixtures::FormatBlockBytes::kNormalAreaEnd) + 1,
                  fixtures::PeekU32(blockAfter, fixtures::FormatBlockBytes::kLogAreaStart));

        CPexorin_MFCDlg again;
        Run(again, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            EXPECT_EQ(ListsShown(main), ShownLists{});
        });
    }
}

// The questions and the end of a complete format of the loaded sample.
const char* const kCompleteFormatWarning =
    "警告：SDカードをフォーマットするとデータは消去されます。\n完全フォーマットには時間がかかります。\n";
const char* const kFormatOkOrCancel =
    "\nフォーマットする場合は「OK」を、中止する場合は\n「キャンセル」をクリックしてください。";
const char* const kFormatSure = "本当にフォーマットしてもよろしいですか？\n\n"
                                "フォーマット中はSDカードを抜かないでください。";
const char* const kFormatDone = "SDカードのフォーマットが完了しました。\n\n"
                                "注意：エクスプローラー等でSDカード容量を確認すると\n"
                                "　　　容量が小さく見えますが故障ではありません。";

// What the window says of a card opened on one copy of its settings.
const char* const kMirrorDamaged =
    "SDカードの設定データの控えが壊れています。\n記録設定をSDカードに保存し直してください。";
// A copy the drive could not read is no damage a save mends: the card itself is failing.
const char* const kMirrorUnreadable = "SDカードの設定データの控えを読み込めませんでした。\n"
                                      "SDカードの読み込みでエラーが発生しました。SDカードが故障している"
                                      "可能性があります。データをバックアップしてください。";
const char* const kPrimaryDamaged = "SDカードの設定データが壊れているため、控えの設定データを使います。\n"
                                    "記録設定をSDカードに保存し直してください。";
const char* const kPrimaryUnreadable =
    "SDカードの設定データを読み込めなかったため、控えの設定データを使います。\n"
    "SDカードの読み込みでエラーが発生しました。SDカードが故障している可能性があります。"
    "データをバックアップしてください。";

// The card a settings save stopped after its first write leaves, as the issue was first seen: the
// volume saved on one copy of the sample, and only the sector of its format block copied into a
// second, unchanged copy. The window opens it with every recording, event and trip and tells
// that the copy of the settings is damaged; the settings dialog shows the saved volume, and a
// save from it (大) mends the card, which then opens without a word.
TEST_F(SampleMaintenance, AHalfSavedCardOpensWithItsRecordings) {
    const std::string card = CopyOfSample();
    const std::string saved = dir_.file("saved.img");
    ASSERT_TRUE(fixtures::CopySparseImage(card, saved));
    const std::uint32_t p = fixtures::ManagementAreaImage::kFormatBlockSector;
    const std::uint64_t e = fixtures::SampleCard::kFullSizeSectors - 1;
    const ShownLists all{fixtures::SampleCard::kRawNormalRecordings, fixtures::SampleCard::kEventRecordings,
                         1};
    std::string before;
    {
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, saved);
            ASSERT_TRUE(main.IsSourceLoaded());
            before = SaveVolume(main, "中");
        });
    }
    ASSERT_NE(before, "中");
    fixtures::WriteImageSector(card, p, fixtures::ReadImageSector(saved, p));
    ASSERT_NE(fixtures::ReadImageSector(card, p), fixtures::ReadImageSector(card, e));

    std::string shown;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        unexpectedBoxes_.Expect(kMirrorDamaged, IDOK);
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        EXPECT_EQ(main.GetModelNumber(), 59);
        EXPECT_EQ(ListsShown(main), all);
        test_progress::SaveScreenshot(main, "half_saved_card_opened.png");
        // 設定変更 takes the card and shows the setting that reached its primary copy; a save
        // writes both copies.
        shown = SaveVolume(main, "大");
        EXPECT_EQ(ListsShown(main), all);
    });
    EXPECT_EQ(shown, "中");
    EXPECT_EQ(fixtures::ReadImageSector(card, p), fixtures::ReadImageSector(card, e));
    CPexorin_MFCDlg again;
    Run(again, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        EXPECT_EQ(ListsShown(main), all);
    });
}

// A worn or garbled copy of the settings: the window opens the card with the whole copy and says
// which copy failed; with neither copy whole, a card whose sectors could not be read is told as
// such, not as a card that is no recorder's.
TEST_F(SampleMaintenance, ACardOpensWithTheWholeCopyOfItsSettings) {
    const std::uint32_t p = fixtures::ManagementAreaImage::kFormatBlockSector;
    const std::uint32_t e = static_cast<std::uint32_t>(fixtures::SampleCard::kFullSizeSectors - 1);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> garbled;
        std::vector<std::uint32_t> unreadable;
        const char* message;
        bool opens;
    };
    const Case cases[] = {
        {"primary block garbled", {p}, {}, kPrimaryDamaged, true},
        {"primary block unreadable", {}, {p}, kPrimaryUnreadable, true},
        {"mirror block garbled", {e}, {}, kMirrorDamaged, true},
        {"mirror block unreadable", {}, {e}, kMirrorUnreadable, true},
        {"sub-block unreadable", {}, {p + 1}, kPrimaryUnreadable, true},
        {"both blocks unreadable", {}, {p, e}, "SDカードの読み込みに失敗しました。(5:4)", false},
        {"both blocks garbled", {p, e}, {}, "有効なSDカードではありません。(5:6)", false},
    };
    const ShownLists all{fixtures::SampleCard::kRawNormalRecordings, fixtures::SampleCard::kEventRecordings,
                         1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = CopyOfSample();
        for (const std::uint32_t sector : c.garbled) {
            fixtures::Bytes bytes = fixtures::ReadImageSector(card, sector);
            fixtures::PokeFill(bytes, 1, 17, 0x5A);
            fixtures::WriteImageSector(card, sector, bytes);
        }
        std::vector<fixtures::FailingSectors::FileBytes> spans;
        for (const std::uint32_t sector : c.unreadable) {
            spans.push_back({card, sector * 512ull, sector * 512ull + 511});
        }
        const fixtures::FailingSectors worn(spans, EIO);
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            unexpectedBoxes_.Expect(c.message, IDOK);
            Open(main, card);
            EXPECT_EQ(main.IsSourceLoaded() != 0, c.opens);
            if (c.opens) {
                EXPECT_EQ(ListsShown(main), all);
            }
        });
        unexpectedBoxes_.Verify();
    }
}

// A complete format of the loaded sample, keeping the card's settings or not: the format
// partitions the card anew (the recorder's partition now ends before the card's last sector), and
// the card reopened lists nothing, opens without a word (the areas lie inside the new partition,
// clear of its mirrors), is accepted whole by the card check, and its FAT volume passes fsck.fat.
TEST_F(SampleMaintenance, ACompleteFormatLeavesACardThatOpensEmpty) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "settings kept" : "initial settings");
        const std::string card = CopyOfSample();
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            ASSERT_TRUE(main.IsSourceLoaded());
            const std::string warning =
                std::string(kCompleteFormatWarning) +
                (keep ? "記録設定 : SDカードの設定を維持\n" : "記録設定 : 初期設定\n") + kFormatOkOrCancel;
            unexpectedBoxes_.Expect(warning, IDOK).Expect(kFormatSure, IDOK).Expect(kFormatDone, IDOK);
            test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& open) {
                open.CheckRadioButton(CSDFmtDLG::kIdcQuick, CSDFmtDLG::kIdcComplete, CSDFmtDLG::kIdcComplete);
                if ((open.IsDlgButtonChecked(CSDFmtDLG::kIdcKeepSettings) != 0) != keep) {
                    open.CheckDlgButton(CSDFmtDLG::kIdcKeepSettings, keep ? 1 : 0);
                    open.SendMessage(WM_COMMAND, MAKEWPARAM(CSDFmtDLG::kIdcKeepSettings, BN_CLICKED), 0);
                }
                open.SendMessage(WM_COMMAND, CSDFmtDLG::kIdcStart, 0);
            });
            main.SendMessage(WM_COMMAND, MAKEWPARAM(kFormatCommand, 0), 0);
            EXPECT_FALSE(main.IsSourceLoaded()) << "a completed format closes the data folder";
        });
        unexpectedBoxes_.Verify();

        // The format made the recorder's partition shorter than the card.
        const fixtures::Bytes mbr = fixtures::ReadImageSector(card, 0);
        const std::uint32_t first = fixtures::PeekU32(mbr, 462 + 8);
        const std::uint32_t last = first + fixtures::PeekU32(mbr, 462 + 12) - 1;
        ASSERT_LT(last, fixtures::SampleCard::kFullSizeSectors - 1);
        for (const std::uint64_t sector : {std::uint64_t{first}, std::uint64_t{last}}) {
            const std::vector<std::uint32_t> table = AreaTable(card, sector);
            EXPECT_LE(*std::max_element(table.begin(), table.end()), last - 2)
                << "the areas run over the mirrors";
        }
        const fixtures::ToolRun fsck =
            fixtures::CheckFatVolume(card, fixtures::PeekU32(mbr, 446 + 8), fixtures::PeekU32(mbr, 446 + 12));
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;

        CPexorin_MFCDlg again;
        Run(again, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            EXPECT_EQ(ListsShown(main), ShownLists{});
            test_progress::SaveScreenshot(main, keep ? "formatted_sample_kept.png"
                                                     : "formatted_sample_initial.png");
        });
        unexpectedBoxes_.Verify();
    }
}

} // namespace sample_maintenance_test
