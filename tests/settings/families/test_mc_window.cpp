// The MC dialog in its window (template 132): what each kind of model shows, choices made in the
// window's own controls reaching the handlers and coming back into the controls, the model
// change and Cancel; pictures of the dialog are saved when CORVANE_SCREENSHOT_DIR is set.
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/mc_card.h"
// The window layer after the fixtures.
#include "platform/ui/slider_ctrl.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace mc_window_tests {

namespace {

using namespace mc_test;
using settings_test::AnsweringPresenter;
using settings_test::Checked;
using settings_test::Choose;
using settings_test::Click;
using settings_test::Enabled;
using settings_test::ItemsOf;
using D = CQLMCCfgDLG;
using F = CFamilyCfgFrame;

class McWindow : public ::testing::Test {
protected:
    McWindow() { test_progress::EnsureQtApplication(); }

    // Runs the dialog on the card; step acts once when it shows.
    static INT_PTR Run(D& dlg, McCard& card, const std::function<void(D&)>& step, BYTE readOnly = 0) {
        dlg.SetLaunchParameters(&card.data, 0, -1, 0xFFFFFFFF, CString(card.dir.path().c_str()), readOnly,
                                nullptr, &card.reader);
        test_progress::WhileOpen([&](CDialog& open) {
            if (&open == &dlg) {
                step(dlg);
            }
            return true;
        });
        return dlg.DoModal();
    }

    static bool Visible(D& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }

    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Each kind of model as the window shows it, and read-only.
TEST_F(McWindow, EachModelShowsItsOwnSettings) {
    struct ShownCase {
        const char* picture;
        int model;
        BYTE readOnly;
        bool driverMonitor;
        bool voltage;
        bool gyro;
    };
    const ShownCase cases[] = {
        {"recording_settings_vt19.png", 19, 0, false, false, false},
        {"recording_settings_wlm34.png", 34, 0, false, false, true},
        {"recording_settings_vt56.png", 56, 0, true, false, false},
        {"recording_settings_vt59.png", 59, 0, false, true, false},
        {"recording_settings_mc_read_only.png", 28, 1, false, false, false},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.picture);
        McBlock block;
        block.model = c.model;
        block.subCamera = 0;
        block.subSize = 7;
        block.subRate = 15;
        block.gyroMode = 1;
        block.monitorEvents = 4;
        block.monitorValues = {0, 40, 2, 0};
        block.voltageFlag = 2;
        block.voltage = 2400;
        McCard card(block);
        AnsweringPresenter prompts;
        D dlg;
        bool visible[3] = {};
        bool saveEnabled = false;
        std::string cancel;
        std::string cardModel;
        Run(
            dlg, card,
            [&](D& open) {
                test_progress::SaveScreenshot(open, c.picture);
                visible[0] = Visible(open, D::kIdcDrowsyEvent);
                visible[1] = Visible(open, D::kIdcDetectVoltage);
                visible[2] = Enabled(open, D::kIdcTrackbarTurn);
                saveEnabled = Enabled(open, IDOK);
                cancel = test_progress::ItemText(open, IDCANCEL);
                cardModel = test_progress::ItemText(open, F::kIdcCardInfo);
                open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            },
            c.readOnly);
        EXPECT_EQ(visible[0], c.driverMonitor);
        EXPECT_EQ(visible[1], c.voltage);
        EXPECT_EQ(visible[2], c.gyro);
        EXPECT_EQ(saveEnabled, c.readOnly == 0);
        EXPECT_EQ(cancel, c.readOnly != 0 ? "閉じる" : "キャンセル");
        EXPECT_EQ(cardModel, ModelOf(c.model).name);
        EXPECT_TRUE(prompts.Texts().empty());
    }
}

// Choices made in the window's controls go through the message map to the handlers, and what the
// handlers build comes back into the controls: lists, selections, enabling, trackbar ranges and
// the rows the four-axis layout moves.
TEST_F(McWindow, TheWindowsControlsFollowTheHandlers) {
    McBlock block;
    block.model = 27;
    block.subCamera = 0;
    block.size = 9;
    block.subSize = 4;
    block.before = 20;
    block.after = 20;
    McCard card(block);
    AnsweringPresenter prompts({IDYES});
    D dlg;
    std::vector<std::string> events;
    std::vector<std::string> eventsAfter;
    bool overwriteEnabled = true;
    int shockMax = 0;
    int handleTop[2] = {};
    int columnsOff = 0;
    std::string password;
    const INT_PTR result = Run(dlg, card, [&](D& open) {
        events = ItemsOf(open, D::kIdcEventRecTime);
        Choose(open, D::kIdcRecMode, 0);
        overwriteEnabled = Enabled(open, D::kIdcOverwriteEvent);
        Choose(open, D::kIdcRecMode, 1);
        eventsAfter = ItemsOf(open, D::kIdcEventRecTime);
        CRect rect;
        open.GetDlgItem(D::kIdcTrackbarHandle)->GetWindowRect(&rect);
        handleTop[0] = rect.top;
        const std::vector<std::string> models = ItemsOf(open, F::kIdcModelList);
        settings_test::ComboOf(open, F::kIdcModelList)
            .SetCurSel(static_cast<int>(std::find(models.begin(), models.end(), "VT-54") - models.begin()));
        Click(open, F::kIdcModelChange);
        shockMax = dynamic_cast<CSliderCtrl*>(open.GetDlgItem(D::kIdcTrackbarShock))->GetRangeMax();
        open.GetDlgItem(D::kIdcTrackbarHandle)->GetWindowRect(&rect);
        handleTop[1] = rect.top;
        // The moved steering row keeps the columns of the rows above it.
        for (const auto& column :
             {std::pair{20407, 20406}, std::pair{D::kIdcTrackbarHandle + 0, D::kIdcTrackbarStartBrake + 0},
              std::pair{20413, 20412}}) {
            CRect moved, above;
            open.GetDlgItem(column.first)->GetWindowRect(&moved);
            open.GetDlgItem(column.second)->GetWindowRect(&above);
            columnsOff += moved.left != above.left || moved.Width() != above.Width() ? 1 : 0;
        }
        // A password typed in the window locks the card-format check (a model without it here).
        open.SetDlgItemText(F::kIdcPassword, CString("4"));
        password = test_progress::ItemText(open, F::kIdcPassword);
        open.SetDlgItemText(F::kIdcPassword, CString());
        open.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_FALSE(overwriteEnabled);
    EXPECT_EQ(eventsAfter.size(), 12u);
    EXPECT_EQ(shockMax, 15);
    EXPECT_GT(handleTop[1], handleTop[0]);
    EXPECT_EQ(columnsOff, 0);
    EXPECT_EQ(password, "4");
    // The model change left the card's model behind: Cancel asked.
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{
                                   "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？"});
}

} // namespace

} // namespace mc_window_tests
