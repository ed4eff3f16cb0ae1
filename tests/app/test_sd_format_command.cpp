// The tool menu's SD-card format command: the card of the loaded source is formatted at once,
// otherwise the user chooses a card, and the chooser's refusals are said; a completed format
// closes the data folder, and the card's numbering goes on.
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/management_area_image.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/main_control_ids.h"
#include "loading/card_formatter.h"
#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "settings/sd_fmt_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace sd_format_command_test {

using namespace mainwnd;

using fixtures::k32GB;
constexpr int kFormatCommand = 370;
constexpr int kModelVT59Command = 450;

const char* const kQuickKeepQuestion =
    "警告：SDカードをフォーマットするとデータは消去されます。\n記録設定 : SDカードの設定を維持\n\n"
    "フォーマットする場合は「OK」を、中止する場合は\n「キャンセル」をクリックしてください。";
const char* const kSecondQuestion =
    "本当にフォーマットしてもよろしいですか？\n\nフォーマット中はSDカードを抜かないでください。";
const char* const kRawDoneText =
    "SDカードのフォーマットが完了しました。\n\n注意：エクスプローラー等でSDカード容量を"
    "確認すると\n　　　容量が小さく見えますが故障ではありません。";

// What the format dialog showed when the command opened it.
struct SeenDialog {
    bool opened = false;
    std::string drive;
    std::string model;
};

// Acts on the format dialog the command opens: records its texts, then either presses start or
// cancels it. Lives for one command.
class FormatDialogHand {
public:
    explicit FormatDialogHand(bool start) {
        test_progress::WhileOpen([start, seen = m_seen, done = m_done](CDialog& open) {
            if (*done) {
                return true;
            }
            if (dynamic_cast<CSDFmtDLG*>(&open) == nullptr) {
                return false;
            }
            if (seen->opened) {
                // A start that left the dialog open: cancelled, so the fault shows as a result.
                open.SendMessage(WM_COMMAND, IDCANCEL, 0);
                return true;
            }
            seen->opened = true;
            seen->drive = test_progress::ItemText(open, CSDFmtDLG::kIdcDrive);
            seen->model = test_progress::ItemText(open, CSDFmtDLG::kIdcModel);
            open.SendMessage(WM_COMMAND, start ? CSDFmtDLG::kIdcStart : IDCANCEL, 0);
            return !start;
        });
    }
    ~FormatDialogHand() { *m_done = true; }
    FormatDialogHand(const FormatDialogHand&) = delete;
    FormatDialogHand& operator=(const FormatDialogHand&) = delete;

    const SeenDialog& Seen() const { return *m_seen; }

private:
    std::shared_ptr<SeenDialog> m_seen = std::make_shared<SeenDialog>();
    std::shared_ptr<bool> m_done = std::make_shared<bool>(false);
};

class SdFormatCommand : public test_open::OpenWindowTest {
protected:
    void Command(CWnd& main, int id) { main.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
};

TEST_F(SdFormatCommand, WithoutASourceTheUserChoosesTheCard) {
    const std::string small = dir_.file("small.img");
    fixtures::CreateSparseImage(small, 7741440); // 4 GB: too small for the raw-layout recorders
    const std::string blank = dir_.file("blank.img");
    fixtures::CreateSparseImage(blank, k32GB);
    struct Case {
        const char* what;
        std::string place; // empty: the picker is cancelled
        const char* box;   // the error box, or none
        bool dialog;
    } cases[] = {
        {"the picker cancelled", "", nullptr, false},
        {"a folder that is no card", test_open::BuiltSources().plainFolder, "SDカードを選択してください",
         false},
        {"a card too small", small, "容量が非対応のカードです。", false},
        {"a card", blank, nullptr, true},
    };
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Command(main, kModelVT59Command);
        ASSERT_EQ(59, main.GetModelNumber());
        main.SetFolderPicker(&picker_);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            fixtures::PromptScript boxes;
            if (c.box != nullptr) {
                boxes.Expect(c.box, IDOK);
            }
            picker_.prompts.clear();
            if (!c.place.empty()) {
                picker_.places.push_back(c.place);
            }
            FormatDialogHand hand(false);
            Command(main, kFormatCommand);
            EXPECT_EQ(std::vector<std::string>{"SDカードを選択してください"}, picker_.prompts);
            EXPECT_EQ(c.dialog, hand.Seen().opened);
            if (c.dialog) {
                EXPECT_EQ("ドライブ " + c.place, hand.Seen().drive);
                EXPECT_EQ("使用機種　　　　 ：　VT-59", hand.Seen().model);
            }
            if (c.box != nullptr) {
                EXPECT_EQ(std::vector<std::string>{"エラー"}, boxes.Captions());
            }
            EXPECT_FALSE(main.IsSourceLoaded());
        }
    });
}

// A shop-fresh 4 GB card chosen while a file-layout model is chosen is a card for that model, which
// such a card is large enough for: the format dialog opens for it.
TEST_F(SdFormatCommand, ABlankCardIsChosenForAFileLayoutModel) {
    const std::string blank = dir_.file("blank4g.img");
    fixtures::CreateSparseImage(blank, 7741440);
    constexpr int kModelVT13Command = 415;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Command(main, kModelVT13Command);
        ASSERT_EQ(13, main.GetModelNumber());
        main.SetFolderPicker(&picker_);
        picker_.places.push_back(blank);
        FormatDialogHand hand(false);
        Command(main, kFormatCommand);
        EXPECT_TRUE(hand.Seen().opened);
        EXPECT_EQ("使用機種　　　　 ：　VT-13", hand.Seen().model);
    });
}

TEST_F(SdFormatCommand, TheLoadedCardIsFormattedAndTheDataFolderClosed) {
    // A VT-59 card with a log newer than its block's counters.
    fixtures::CardImage::Options options;
    options.sectors = k32GB;
    CFormatBlock vt59;
    vt59.SetModel(59);
    options.storedModelId = vt59.GetValue(FormatField::cardModelId);
    fixtures::CardImage card(dir_.file("card.img"), options);
    card.AddLog(20);
    card.Write();
    {
        CCardFormatter formatter;
        ASSERT_TRUE(formatter.FormatFirstPartition(CString::FromUtf8(card.path()), kRawCardFatBytes));
    }
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card.path());
        ASSERT_TRUE(main.IsSourceLoaded());
        ASSERT_EQ(1, main.GetPlayData().GetRawCard().GetLogList().GetSize());
        ASSERT_EQ(59, main.GetModelNumber());
        picker_.prompts.clear();
        {
            fixtures::PromptScript boxes;
            boxes.Expect(kQuickKeepQuestion, IDOK).Expect(kSecondQuestion, IDOK).Expect(kRawDoneText, IDOK);
            FormatDialogHand hand(true);
            Command(main, kFormatCommand);
            EXPECT_TRUE(hand.Seen().opened);
            EXPECT_EQ("ドライブ " + card.path(), hand.Seen().drive);
        }
        EXPECT_TRUE(picker_.prompts.empty()) << "the loaded card needs no choosing";
        EXPECT_FALSE(main.IsSourceLoaded()) << "a completed format closes the data folder";

        // The card's numbering goes on past the newest log under the next generation.
        CRawCardData raw;
        CPhysicalDrive drive;
        ASSERT_TRUE(raw.ReadCardSettings(CString::FromUtf8(card.path()), 1, drive));
        EXPECT_EQ(6, raw.GetPrimaryBlock().GetFormatId());
        EXPECT_EQ(32u, raw.GetPrimaryBlock().GetLogCounter());
    });
}

} // namespace sd_format_command_test
