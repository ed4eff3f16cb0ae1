// The two copies of the card's settings on copies of the bundled full-size samples, as a user
// meets them: a card opened on one copy is told to save its settings again, and a save without a
// change does so; the data-delete dialog's settings reset goes to the card as a save does, so
// that a reset stopped after any write keeps the card and its recordings, and a reset on the
// VT-26 and PX-22 samples leaves a card that opens.
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sample_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/main_control_ids.h"
#include "settings/families/ql_mc_cfg_dlg.h"
#include "settings/ql_cfg_dlg.h"
#include "settings/sd_data_del_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace sample_settings_copies_test {

const char* const kConfirm = "設定変更します。\nSDカードに保存しますか？";
const char* const kResetQuestion = "記録設定データの初期化を行います。\nよろしいですか？";
const char* const kResetAndDeleteQuestion =
    "録画データの削除、\n記録設定データの初期化を行います。\nよろしいですか？";
const char* const kResetDone = "記録設定データの初期化が完了しました。";
const char* const kResetAndDeleteDone = "録画データの削除、\n記録設定データの初期化が完了しました。";
const char* const kMirrorDamaged =
    "SDカードの設定データの控えが壊れています。\n記録設定をSDカードに保存し直してください。";
const char* const kPrimaryDamaged = "SDカードの設定データが壊れているため、控えの設定データを使います。\n"
                                    "記録設定をSDカードに保存し直してください。";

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

// The samples' recorder area: the format block at the formatter's sector, its mirror at the
// card's last sector, one sub-block beside each.
constexpr std::uint32_t kP = fixtures::ManagementAreaImage::kFormatBlockSector;
constexpr std::uint32_t kE = static_cast<std::uint32_t>(fixtures::SampleCard::kFullSizeSectors - 1);

// The copies' sectors, block first.
std::vector<fixtures::Bytes> Copy(const std::string& image, bool mirror) {
    return {fixtures::ReadImageSector(image, mirror ? kE : kP),
            fixtures::ReadImageSector(image, mirror ? kE - 1 : kP + 1)};
}

// What a save stopped between its copies leaves, or a worn sector: the card opens on one copy and
// says which.
enum class Spoil { mirrorGarbled, primaryGarbled, copiesDiffer };

void SpoilCard(const std::string& image, Spoil spoil) {
    const auto garble = [&](std::uint32_t sector) {
        fixtures::Bytes bytes = fixtures::ReadImageSector(image, sector);
        fixtures::PokeFill(bytes, 1, 17, 0x5A);
        fixtures::WriteImageSector(image, sector, bytes);
    };
    switch (spoil) {
    case Spoil::mirrorGarbled:
        garble(kE);
        break;
    case Spoil::primaryGarbled:
        garble(kP);
        break;
    case Spoil::copiesDiffer: {
        // The primary block with a byte of its own and its checksum made again: each copy is
        // whole, and they differ.
        fixtures::Bytes block = fixtures::ReadImageSector(image, kP);
        block[250] = static_cast<std::uint8_t>(block[250] + 1);
        const std::uint16_t sum =
            static_cast<std::uint16_t>(fixtures::ByteSum(block, 0, 18) + fixtures::ByteSum(block, 20, 492) +
                                       fixtures::ByteSum(fixtures::ReadImageSector(image, kP + 1), 0, 512));
        fixtures::PokeU16(block, 18, static_cast<std::uint16_t>(2 * sum));
        fixtures::WriteImageSector(image, kP, block);
        break;
    }
    }
}

class SampleSettingsCopies : public test_open::OpenWindowTest {
protected:
    // A sparse copy of a full-size sample, which the test may change.
    std::string CopyOfSample(const char* name) {
        const std::string copy = dir_.file(std::string("copy-") + name);
        std::filesystem::remove(copy);
        EXPECT_TRUE(fixtures::CopySparseImage(fixtures::SampleCardFolder() + "/" + name, copy));
        return copy;
    }

    // The card opened afresh: what it lists, and whether 設定変更 opens the settings dialog Dlg
    // on it (which is then closed unchanged).
    template <class Dlg> ShownLists OpenAfresh(const std::string& card, bool& settingsOpened) {
        ShownLists shown;
        settingsOpened = false;
        CPexorin_MFCDlg again;
        Run(again, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            shown = ListsShown(main);
            // A card that lists nothing stays unloaded: 設定変更 asks for the card.
            if (!main.IsSourceLoaded()) {
                picker_.places.push_back(card);
            }
            test_progress::OnNextDialog<Dlg>([&](Dlg& dlg) {
                settingsOpened = true;
                dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
            });
            Click(main, mainwnd::kRecordingSettings);
        });
        return shown;
    }

    // 設定変更, then 録画データ削除 with the reset ticked (and the delete as asked), executed.
    template <class Dlg> void ResetFromSettings(CPexorin_MFCDlg& main, bool del) {
        test_progress::OnNextDialog<Dlg>([del](Dlg& dlg) {
            test_progress::OnNextDialog<CSDDataDelDLG>([del](CSDDataDelDLG& erase) {
                erase.CheckDlgButton(CSDDataDelDLG::kIdcDelete, del ? 1 : 0);
                erase.CheckDlgButton(CSDDataDelDLG::kIdcReset, 1);
                erase.SendMessage(WM_COMMAND, CSDDataDelDLG::kIdcExecute, 0);
                // A reset that failed keeps its dialog open.
                if (!erase.IsEnding()) {
                    erase.SendMessage(WM_COMMAND, IDCANCEL, 0);
                }
            });
            dlg.SendMessage(WM_COMMAND, Dlg::kIdcDeleteData, 0);
            if (!dlg.IsEnding()) {
                dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
            }
        });
        Click(main, mainwnd::kRecordingSettings);
    }
};

const ShownLists kVt59Lists{fixtures::SampleCard::kRawNormalRecordings,
                            fixtures::SampleCard::kEventRecordings, 1};

// A card opened on one copy of its settings, saved from 設定変更 without a change (はい): both
// copies are written as the copy taken, and the card then opens without a word and lists all it
// did. Answered いいえ, nothing is written and the dialog stays open. On the VT-59 sample (the MC
// family's dialog) and on the VT-26 sample (the first family's).
TEST_F(SampleSettingsCopies, AnUnchangedSaveWritesBothCopies) {
    struct Case {
        const char* what;
        Spoil spoil;
        const char* warning;
        bool mirrorTaken;
    };
    const Case cases[] = {
        {"the mirror garbled", Spoil::mirrorGarbled, kMirrorDamaged, false},
        {"the primary garbled", Spoil::primaryGarbled, kPrimaryDamaged, true},
        {"the copies whole but different", Spoil::copiesDiffer, kMirrorDamaged, false},
    };
    for (const bool vt26 : {false, true}) {
        const char* sample = vt26 ? fixtures::SampleCard::kVt26Image : fixtures::SampleCard::kFullSizeImage;
        for (const Case& c : cases) {
            for (const bool yes : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << sample << ", " << c.what << ", " << (yes ? "はい" : "いいえ"));
                const std::string card = CopyOfSample(sample);
                SpoilCard(card, c.spoil);
                const std::vector<fixtures::Bytes> taken = Copy(card, c.mirrorTaken);
                const std::string before = dir_.file("before.img");
                std::filesystem::remove(before);
                ASSERT_TRUE(fixtures::CopySparseImage(card, before));
                ShownLists listed;
                bool ended = false;
                CPexorin_MFCDlg dialog;
                Run(dialog, [&](CPexorin_MFCDlg& main) {
                    unexpectedBoxes_.Expect(c.warning, IDOK);
                    Open(main, card);
                    ASSERT_TRUE(main.IsSourceLoaded());
                    listed = ListsShown(main);
                    unexpectedBoxes_.Expect(kConfirm, yes ? IDYES : IDNO);
                    const auto save = [&](CCfgDlgFrame& dlg) {
                        dlg.SendMessage(WM_COMMAND, IDOK, 0);
                        ended = dlg.IsEnding();
                        if (!ended) {
                            dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
                        }
                    };
                    if (vt26) {
                        test_progress::OnNextDialog<CQLCfgDLG>(save);
                    } else {
                        test_progress::OnNextDialog<CQLMCCfgDLG>(save);
                    }
                    Click(main, mainwnd::kRecordingSettings);
                });
                unexpectedBoxes_.Verify();
                EXPECT_EQ(ended, yes);
                if (!yes) {
                    EXPECT_TRUE(fixtures::DifferingSectors(before, card).empty()) << "nothing written";
                    continue;
                }
                EXPECT_EQ(Copy(card, false), taken) << "primary copy";
                EXPECT_EQ(Copy(card, true), taken) << "mirror copy";
                // Opened again: not a word, every recording listed, and 設定変更 opens.
                bool opened = false;
                const ShownLists again =
                    vt26 ? OpenAfresh<CQLCfgDLG>(card, opened) : OpenAfresh<CQLMCCfgDLG>(card, opened);
                unexpectedBoxes_.Verify();
                EXPECT_EQ(again, listed);
                if (!vt26) {
                    EXPECT_EQ(again, kVt59Lists);
                }
                EXPECT_TRUE(opened);
            }
        }
    }
}

// The settings reset of the data-delete dialog (recordings kept) on the VT-59 sample, the card
// pulled after each of its writes: the card opens with the whole copy (saying which copy failed
// where one did), lists its six recordings, two events and its trip, and 設定変更 opens. Not
// pulled, the reset completes and the card opens without a word.
TEST_F(SampleSettingsCopies, AResetStoppedAfterAnyWriteKeepsTheCardAndItsRecordings) {
    const char* const failed =
        "SDカードへの書き込みに失敗しました。\nライトプロテクトスイッチ等を確認してください。";
    const char* const partly = "SDカードの設定を最後まで書き込めませんでした。\nもう一度実行してください。\n"
                               "ライトプロテクトスイッチ等を確認してください。";
    struct Cut {
        std::size_t writes;  // the writes that reached the card
        const char* told;    // what the dialog says
        const char* warning; // what the next open says; null for nothing
    };
    // The mirror's sub-block and block, then the primary's.
    const Cut cuts[] = {
        {0, failed, nullptr},         {1, partly, kMirrorDamaged}, {2, partly, kMirrorDamaged},
        {3, partly, kPrimaryDamaged}, {4, kResetDone, nullptr},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(testing::Message() << "stopped after " << cut.writes << " writes");
        const std::string card = CopyOfSample(fixtures::SampleCard::kFullSizeImage);
        std::size_t seen = 0;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            ASSERT_TRUE(main.IsSourceLoaded());
            ASSERT_EQ(ListsShown(main), kVt59Lists);
            SystemRoots roots;
            // The card goes after the cut: no later write reaches it.
            roots.writeFault = [&](std::uint64_t) { return ++seen > cut.writes; };
            main.SetSystemRoots(roots);
            unexpectedBoxes_.Expect(kResetQuestion, IDOK).Expect(cut.told, IDOK);
            ResetFromSettings<CQLMCCfgDLG>(main, false);
        });
        unexpectedBoxes_.Verify();

        if (cut.warning != nullptr) {
            unexpectedBoxes_.Expect(cut.warning, IDOK);
        }
        bool opened = false;
        EXPECT_EQ(OpenAfresh<CQLMCCfgDLG>(card, opened), kVt59Lists);
        EXPECT_TRUE(opened) << "設定変更 does not open";
        unexpectedBoxes_.Verify();
    }
}

// The reset (alone, or with the delete) on the VT-26 and the PX-22 samples, whose layout is not
// their model's factory one: the recordings are given up after a question (はい), the reset
// completes, the settings dialog takes the card again, and the card opens afterwards, listing
// nothing of the old generation, and 設定変更 opens on it. Answered いいえ, nothing is written.
TEST_F(SampleSettingsCopies, AResetOfTheVt26AndPx22SamplesLeavesACardThatOpens) {
    const char* const giveUp = "設定が変更されたため録画データが削除されます。続行しますか？";
    struct Case {
        const char* sample;
        bool del;
        bool yes;
    };
    const Case cases[] = {
        {fixtures::SampleCard::kVt26Image, false, true},  {fixtures::SampleCard::kVt26Image, true, true},
        {fixtures::SampleCard::kVt26Image, false, false}, {fixtures::SampleCard::kPxImage, false, true},
        {fixtures::SampleCard::kPxImage, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sample << (c.del ? ", reset and delete" : ", reset")
                                        << (c.yes ? ", はい" : ", いいえ"));
        const std::string card = CopyOfSample(c.sample);
        const std::string before = dir_.file("before.img");
        std::filesystem::remove(before);
        ASSERT_TRUE(fixtures::CopySparseImage(card, before));
        ShownLists listed;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            ASSERT_TRUE(main.IsSourceLoaded());
            listed = ListsShown(main);
            ASSERT_NE(listed, ShownLists{});
            unexpectedBoxes_.Expect(c.del ? kResetAndDeleteQuestion : kResetQuestion, IDOK)
                .Expect(giveUp, c.yes ? IDYES : IDNO);
            if (c.yes) {
                unexpectedBoxes_.Expect(c.del ? kResetAndDeleteDone : kResetDone, IDOK);
            }
            ResetFromSettings<CQLCfgDLG>(main, c.del);
        });
        unexpectedBoxes_.Verify();
        if (!c.yes) {
            EXPECT_TRUE(fixtures::DifferingSectors(before, card).empty()) << "nothing written";
        }

        bool opened = false;
        EXPECT_EQ(OpenAfresh<CQLCfgDLG>(card, opened), c.yes ? ShownLists{} : listed);
        EXPECT_TRUE(opened) << "設定変更 does not open";
        unexpectedBoxes_.Verify();
    }
}

// The reset on the VT-26 and PX-22 samples with the card pulled after each of its writes to the FAT
// partition (the config folder and selfadj.ini, after the settings copies). At every cut
// the partition is one a PC can trust: fsck.fat names no file or folder (a config folder in a
// cluster the FAT gives away would take a PC's next file into it), and the dialog says the write
// failed.
TEST_F(SampleSettingsCopies, AResetOfTheVt26AndPx22SamplesCutAtAnyWriteLeavesAPartitionAPcCanTrust) {
    if (!fixtures::HaveTool("fsck.fat")) {
        GTEST_SKIP() << "fsck.fat is not installed";
    }
    const char* const giveUp = "設定が変更されたため録画データが削除されます。続行しますか？";
    const char* const configFailed = "SDカードのconfigフォルダに書き込めませんでした。";
    for (const char* sample : {fixtures::SampleCard::kVt26Image, fixtures::SampleCard::kPxImage}) {
        SCOPED_TRACE(sample);
        // Resets the card, pulled after `cut` writes (negative: not pulled); the sectors the reset
        // tried to write come back.
        auto reset = [&](const std::string& card, long cut, const char* told) {
            std::vector<std::uint64_t> tried;
            CPexorin_MFCDlg dialog;
            Run(dialog, [&](CPexorin_MFCDlg& main) {
                Open(main, card);
                ASSERT_TRUE(main.IsSourceLoaded());
                SystemRoots roots;
                roots.writeFault = [&tried, cut](std::uint64_t sector) {
                    tried.push_back(sector);
                    return cut >= 0 && tried.size() > static_cast<std::size_t>(cut);
                };
                main.SetSystemRoots(roots);
                unexpectedBoxes_.Expect(kResetQuestion, IDOK).Expect(giveUp, IDYES).Expect(told, IDOK);
                ResetFromSettings<CQLCfgDLG>(main, false);
            });
            unexpectedBoxes_.Verify();
            return tried;
        };
        const std::string card = CopyOfSample(sample);
        const fixtures::Bytes mbr = fixtures::ReadImageSector(card, 0);
        const std::uint32_t first = fixtures::PeekU32(mbr, 446 + 8);
        const std::uint32_t count = fixtures::PeekU32(mbr, 446 + 12);
        const std::vector<std::uint64_t> writes = reset(card, -1, kResetDone);
        // The settings copies lie past the FAT partition and go first.
        std::size_t settingsWrites = 0;
        while (settingsWrites < writes.size() && writes[settingsWrites] >= first + count) {
            ++settingsWrites;
        }
        ASSERT_GT(settingsWrites, 0u);
        ASSERT_GT(writes.size(), settingsWrites) << "the reset writes to the FAT partition";
        const auto whole = fixtures::CheckFatVolume(card, first, count);
        EXPECT_EQ(0, whole.exitCode) << whole.output;
        for (std::size_t cut = settingsWrites; cut < writes.size(); ++cut) {
            SCOPED_TRACE(testing::Message()
                         << "pulled after " << cut << " of " << writes.size() << " writes");
            const std::string pulled = CopyOfSample(sample);
            reset(pulled, static_cast<long>(cut), configFailed);
            const auto checked = fixtures::CheckFatVolume(pulled, first, count);
            const auto findings = fixtures::UnsafeFatFindings(checked.output);
            std::string named;
            for (const std::string& finding : findings) {
                named += finding + "\n";
            }
            EXPECT_TRUE(findings.empty()) << named << "--- fsck.fat -n:\n" << checked.output;
        }
    }
}

} // namespace sample_settings_copies_test
