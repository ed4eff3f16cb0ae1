// The recording-settings command of the main window with RK-43 chosen, on a card of VT-51 with
// recordings newer than its settings: the window lets RK-43 edit the card (the two lay their areas
// out alike), the RK family's dialog opens, takes the card for one of no model of its table, and
// a save of the beep alone gives the card's recordings up only after the backup question and a
// yes to their deletion.
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/format_block_bytes.h"
#include "tests/settings/families/rk_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/main_control_ids.h"
#include "platform/ui/combo_box.h"
#include "settings/families/ql_rkd_cfg_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace rk_settings_command_test {

using D = CQLRKDCfgDLG;
using fixtures::Bytes;

const char* const kConfirm = "設定変更します。\nSDカードに保存しますか？";
const char* const kBackupQuestion = "設定が変更されたためデータを削除します。バックアップしますか？";
const char* const kWipeQuestion = "録画データが削除されます。続行しますか？";
const char* const kUnsaved = "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？";

// The model menu's command of RK-43; VT-51's stored model code and RK-43's.
constexpr int kRk43Command = 435;
constexpr std::uint32_t kVt51Code = 34;
constexpr std::uint32_t kRk43Code = 28;
constexpr std::size_t kModelCode = 476;

class RkSettingsCommand : public test_open::OpenWindowTest {};

TEST_F(RkSettingsCommand, ABeepChangeOnAVt51CardGivesItsRecordingsUpOnlyAfterAsking) {
    struct Case {
        const char* what;
        int deleteAnswer;
        bool given;
    };
    const Case cases[] = {
        {"the deletion refused", IDNO, false},
        {"the recordings given up", IDYES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rk_test::RkBlock block;
        block.code = kVt51Code;
        rk_test::RkCard::Options options;
        options.sectors = fixtures::k32GB;
        options.recordings = true;
        rk_test::RkCard card(block, options);
        const std::string image = card.card.path();
        const std::string original =
            card.Snapshot(std::string("vt51-") + (c.given ? "given" : "kept") + ".img");
        const Bytes before = card.Sector(card.P());

        std::string cardInfo;
        bool stillOpen = false;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            main.SendMessage(WM_COMMAND, kRk43Command, 0);
            main.SetFolderPicker(&picker_);
            picker_.places.push_back(image);
            unexpectedBoxes_.Expect(kConfirm, IDYES)
                .Expect(kBackupQuestion, IDNO)
                .Expect(kWipeQuestion, c.deleteAnswer);
            if (!c.given) {
                unexpectedBoxes_.Expect(kUnsaved, IDYES);
            }
            test_progress::OnNextDialog<D>([&](D& dlg) {
                cardInfo = dlg.GetCardInfoText().ToUtf8();
                auto* beep = dynamic_cast<CComboBox*>(dlg.GetDlgItem(D::kIdcBeep));
                beep->SetCurSel(1);
                dlg.SendMessage(WM_COMMAND, MAKEWPARAM(D::kIdcBeep, CBN_SELCHANGE), 0);
                dlg.SendMessage(WM_COMMAND, IDOK, 0);
                stillOpen = !dlg.IsEnding();
                if (stillOpen) {
                    dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
                }
            });
            Click(main, mainwnd::kRecordingSettings);
        });
        EXPECT_EQ(cardInfo, "未設定");
        EXPECT_EQ(stillOpen, !c.given);
        if (!c.given) {
            EXPECT_TRUE(fixtures::DifferingSectors(original, image).empty());
            continue;
        }
        // The block and its mirror only, under the next generation and for RK-43.
        EXPECT_EQ(fixtures::DifferingSectors(original, image), (std::set<std::uint64_t>{card.P(), card.E()}));
        const Bytes after = card.Sector(card.P());
        EXPECT_EQ(fixtures::PeekU8(after, fixtures::FormatBlockBytes::kFormatId),
                  fixtures::PeekU8(before, fixtures::FormatBlockBytes::kFormatId) + 1);
        EXPECT_EQ(fixtures::PeekU32(after, kModelCode), kRk43Code);
    }
}

} // namespace rk_settings_command_test
