// The format of cards a PC made or left without the recorder's layout, started from the window as
// the user starts it: a card the window refuses as no recorder's is formatted only once the format
// knows the recorder model, and until then nothing is written to it; a card whose first partition
// is exFAT, or that holds one FAT32 partition over the whole card, is offered only the complete
// format (a quick format keeps a FAT volume such a card has not), which finishes at the first try
// with nothing said but the questions and its end.
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sample_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "loading/card_formatter.h"
#include "settings/sd_fmt_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace pc_made_card_format_test {

constexpr int kFormatCommand = 370;
constexpr int kVt59Command = 450;
const char* const kCompleteKeepWarning =
    "警告：SDカードをフォーマットするとデータは消去されます。\n完全フォーマットには時間がかかります。\n"
    "記録設定 : SDカードの設定を維持\n\nフォーマットする場合は「OK」を、中止する場合は\n"
    "「キャンセル」をクリックしてください。";
const char* const kCompleteDefaultWarning =
    "警告：SDカードをフォーマットするとデータは消去されます。\n完全フォーマットには時間がかかります。\n"
    "記録設定 : 初期設定\n\nフォーマットする場合は「OK」を、中止する場合は\n"
    "「キャンセル」をクリックしてください。";
const char* const kFormatSure = "本当にフォーマットしてもよろしいですか？\n\n"
                                "フォーマット中はSDカードを抜かないでください。";
const char* const kFormatDone = "SDカードのフォーマットが完了しました。\n\n"
                                "注意：エクスプローラー等でSDカード容量を確認すると\n"
                                "　　　容量が小さく見えますが故障ではありません。";

// Answers every box with OK and keeps its text, while it lives.
class AnswerEveryBox : public IPromptPresenter {
public:
    AnswerEveryBox() { previous_ = CPromptService::Get().SetPresenter(this); }
    ~AnswerEveryBox() override { CPromptService::Get().SetPresenter(previous_); }
    AnswerEveryBox(const AnswerEveryBox&) = delete;
    AnswerEveryBox& operator=(const AnswerEveryBox&) = delete;
    int Present(const PromptRequest& request) override {
        std::lock_guard lock(mutex_);
        texts_.push_back(request.text.ToUtf8());
        return IDOK;
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    IPromptPresenter* previous_ = nullptr;
};

std::string SampleImage() {
    return fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFullSizeImage;
}

// The sample's table and its first partition.
struct FirstPartition {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

FirstPartition FirstPartitionOf(const std::string& card) {
    const fixtures::Bytes table = fixtures::ReadImageSector(card, 0);
    return {fixtures::PeekU32(table, 446 + 8), fixtures::PeekU32(table, 446 + 12)};
}

// The sample's first partition cleared from its boot sector on, as a card whose FAT area was wiped.
void ZeroFirstPartition(const std::string& card) {
    const FirstPartition p = FirstPartitionOf(card);
    for (std::uint64_t s = 0; s < 64; ++s) {
        fixtures::WriteImageSector(card, p.first + s, fixtures::Bytes(512, 0));
    }
}

// One FAT32 partition over the whole card, as a PC partitions and formats a card: a table with one
// entry from sector 2048 to the card's end, and mkfs.fat's FAT32 volume in it.
void WholeCardFat32(const std::string& card) {
    const auto table =
        fixtures::RunTool("echo 'start=2048, type=c' | PATH=\"$PATH:/sbin:/usr/sbin\" sfdisk -q "
                          "--label dos " +
                          fixtures::ShellQuote(card));
    ASSERT_EQ(table.exitCode, 0) << table.output;
    const std::uint64_t sectors = fixtures::SampleCard::kFullSizeSectors - 2048;
    const auto made =
        fixtures::RunTool("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.fat -F 32 --offset=2048 -h 2048 " +
                          fixtures::ShellQuote(card) + " " + std::to_string(sectors / 2));
    ASSERT_EQ(made.exitCode, 0) << made.output;
}

// The sample's first partition made exFAT by a PC (its type byte 7, mkfs.exfat's volume in it).
void ExfatFirstPartition(const std::string& card, const std::string& scratch) {
    const FirstPartition p = FirstPartitionOf(card);
    std::filesystem::remove(scratch);
    fixtures::CreateSparseImage(scratch, p.count);
    const auto made =
        fixtures::RunTool("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.exfat " + fixtures::ShellQuote(scratch));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The partition cleared first, then the volume's data put over it.
    const auto cleared = fixtures::RunTool("fallocate -p -o " + std::to_string(p.first * 512) + " -l " +
                                           std::to_string(p.count * 512) + " " + fixtures::ShellQuote(card));
    ASSERT_EQ(cleared.exitCode, 0) << cleared.output;
    const auto copied =
        fixtures::RunTool("dd status=none bs=512 conv=notrunc,sparse if=" + fixtures::ShellQuote(scratch) +
                          " of=" + fixtures::ShellQuote(card) + " seek=" + std::to_string(p.first));
    ASSERT_EQ(copied.exitCode, 0) << copied.output;
    fixtures::Bytes table = fixtures::ReadImageSector(card, 0);
    table[446 + 4] = 0x07;
    fixtures::WriteImageSector(card, 0, table);
    std::filesystem::remove(scratch);
}

class PcMadeCardFormat : public test_open::OpenWindowTest {
protected:
    std::string CopyOfSample(const char* name) {
        const std::string copy = dir_.file(name);
        std::filesystem::remove(copy);
        EXPECT_TRUE(fixtures::CopySparseImage(SampleImage(), copy));
        return copy;
    }

    // The format command on card (chosen in the picker when the window has not opened it), the
    // dialog's start pressed on the format it preselects. Whether it offered the quick format.
    bool FormatFromWindow(CPexorin_MFCDlg& main, const std::string& card) {
        if (!main.IsSourceLoaded()) {
            picker_.places.push_back(card);
        }
        bool offeredQuick = true;
        test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& open) {
            offeredQuick = open.GetDlgItem(CSDFmtDLG::kIdcQuick)->IsWindowEnabled() ||
                           open.IsDlgButtonChecked(CSDFmtDLG::kIdcQuick);
            open.SendMessage(WM_COMMAND, CSDFmtDLG::kIdcStart, 0);
        });
        main.SendMessage(WM_COMMAND, MAKEWPARAM(kFormatCommand, 0), 0);
        return offeredQuick;
    }

    // The card opened in a new window afterwards: without a box, and empty; its FAT volume whole.
    void ExpectFormattedCard(const std::string& card) {
        const fixtures::Bytes mbr = fixtures::ReadImageSector(card, 0);
        const fixtures::ToolRun fsck =
            fixtures::CheckFatVolume(card, fixtures::PeekU32(mbr, 446 + 8), fixtures::PeekU32(mbr, 446 + 12));
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            EXPECT_EQ(main.GetPlayData().GetNormalCount(), 0);
            EXPECT_EQ(main.GetPlayData().GetEventCount(), 0);
        });
        unexpectedBoxes_.Verify();
    }
};

// A card the window refuses (its first partition wiped: (5:3); one FAT32 partition over the whole
// card: (5:2)) with no model chosen: the complete format started on it says that the model must be
// chosen first and leaves every byte of the card as it was. Once the model is chosen, the first
// format finishes.
TEST_F(PcMadeCardFormat, AFormatWithoutAModelWritesNothingAndTheFirstFormatWithOneFinishes) {
    if (!fixtures::HaveTool("sfdisk") || !fixtures::HaveTool("mkfs.fat") || !fixtures::HaveTool("fsck.fat")) {
        GTEST_SKIP() << "fdisk or dosfstools is not installed";
    }
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* openBox;
        // The recorder's settings the card still holds are kept where it holds them.
        const char* warning;
    };
    const Case cases[] = {
        {"the first partition wiped", ZeroFirstPartition, "有効なSDカードではありません。(5:3)",
         kCompleteKeepWarning},
        {"one FAT32 partition over the whole card", WholeCardFat32, "有効なSDカードではありません。(5:2)",
         kCompleteDefaultWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = CopyOfSample("card.img");
        c.make(card);
        if (HasFatalFailure()) {
            return;
        }
        const std::string before = dir_.file("before.img");
        std::filesystem::remove(before);
        ASSERT_TRUE(fixtures::CopySparseImage(card, before));
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            ASSERT_EQ(main.GetModelNumber(), -1) << "no model chosen";
            {
                AnswerEveryBox answers;
                Open(main, card);
                EXPECT_EQ(answers.Texts(), std::vector<std::string>{c.openBox});
            }
            ASSERT_FALSE(main.IsSourceLoaded());
            unexpectedBoxes_.Expect(kFormatNeedsModelText, IDOK);
            FormatFromWindow(main, card);
            unexpectedBoxes_.Verify();
            EXPECT_TRUE(fixtures::DifferingSectors(before, card).empty())
                << "the format wrote to the card before it knew the model";

            main.SendMessage(WM_COMMAND, MAKEWPARAM(kVt59Command, 0), 0);
            ASSERT_EQ(main.GetModelNumber(), 59);
            unexpectedBoxes_.Expect(c.warning, IDOK).Expect(kFormatSure, IDOK).Expect(kFormatDone, IDOK);
            EXPECT_FALSE(FormatFromWindow(main, card)) << "only the complete format can lay such a card out";
            unexpectedBoxes_.Verify();
        });
        ExpectFormattedCard(card);
        if (HasFailure()) {
            break;
        }
    }
}

// A card whose first partition a PC made exFAT, or that a PC made one FAT32 partition over whole,
// with the model chosen: the format dialog offers the complete format only, and it finishes at the
// first try, saying nothing but its questions and its end.
TEST_F(PcMadeCardFormat, ACardWithoutTheRecordersFatVolumeIsOfferedTheCompleteFormatOnly) {
    if (!fixtures::HaveTool("sfdisk") || !fixtures::HaveTool("mkfs.fat") ||
        !fixtures::HaveTool("mkfs.exfat") || !fixtures::HaveTool("fsck.fat")) {
        GTEST_SKIP() << "fdisk, dosfstools or exfatprogs is not installed";
    }
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        // The boxes of the open; the window opens the card when it shows its recordings.
        std::vector<std::string> openBoxes;
        bool opens;
        const char* warning;
    };
    const std::string scratch = dir_.file("exfat.img");
    const Case cases[] = {
        {"the first partition exFAT",
         [&](const std::string& card) { ExfatFirstPartition(card, scratch); },
         {},
         true,
         kCompleteKeepWarning},
        {"one FAT32 partition over the whole card",
         WholeCardFat32,
         {"有効なSDカードではありません。(5:2)"},
         false,
         kCompleteDefaultWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = CopyOfSample("card.img");
        c.make(card);
        if (HasFatalFailure()) {
            return;
        }
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            {
                AnswerEveryBox answers;
                Open(main, card);
                const std::vector<std::string> shown = answers.Texts();
                if (c.opens) {
                    // The open may warn of what the PC's volume hid, but never of the format.
                    EXPECT_TRUE(main.IsSourceLoaded()) << testing::PrintToString(shown);
                } else {
                    EXPECT_EQ(shown, c.openBoxes);
                }
            }
            EXPECT_EQ(main.IsSourceLoaded() != 0, c.opens);
            // A card the window refused: the user chooses the model, then formats the card.
            if (!main.IsSourceLoaded()) {
                main.SendMessage(WM_COMMAND, MAKEWPARAM(kVt59Command, 0), 0);
            }
            ASSERT_EQ(main.GetModelNumber(), 59);
            unexpectedBoxes_.Expect(c.warning, IDOK).Expect(kFormatSure, IDOK).Expect(kFormatDone, IDOK);
            EXPECT_FALSE(FormatFromWindow(main, card)) << "the quick format is offered";
            unexpectedBoxes_.Verify();
        });
        ExpectFormattedCard(card);
        if (HasFailure()) {
            break;
        }
    }
}

} // namespace pc_made_card_format_test
