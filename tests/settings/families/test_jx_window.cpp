// The JX dialog in its window (template 133): what each model shows, and choices made in the
// window's own controls reaching the handlers and coming back into the controls; pictures of the
// dialog are saved when CORVANE_SCREENSHOT_DIR is set.
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/jx_card.h"
// The window layer after the fixtures.
#include "platform/ui/edit.h"
#include "platform/ui/slider_ctrl.h"

#include <functional>
#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace jx_window_tests {

namespace {

using namespace jx_test;
using settings_test::AnsweringPresenter;
using settings_test::Checked;
using settings_test::Choose;
using settings_test::Click;
using settings_test::Enabled;
using settings_test::ItemsOf;
using D = CQLJXCfgDLG;
using F = CFamilyCfgFrame;

// Both tests work the same way: a card and a dialog are built, `Run` opens the dialog modally, the
// step copies what the controls show into locals, and the expectations look at those locals once
// the modal loop has ended.
class JxWindow : public ::testing::Test {
protected:
    // `tz_` is a member, so its zone is set before this body runs and before a test opens a
    // dialog.
    JxWindow() { test_progress::EnsureQtApplication(); }

    // Runs the dialog on the card; step acts once when it shows.
    static INT_PTR Run(D& dlg, JxCard& card, const std::function<void(D&)>& step, BYTE readOnly = 0) {
        // The dialog is handed pointers into the card, so the card has to outlive it; both tests
        // declare the card before the dialog.
        dlg.SetLaunchParameters(&card.data, 0, -1, 0xFFFFFFFF, CString(card.dir.path().c_str()), readOnly,
                                nullptr, &card.reader);
        // The hook has to be in place before `DoModal`, which blocks until the dialog ends.
        // Comparing addresses keeps the step off any other dialog that opens meanwhile, such as a
        // prompt. The step must close the dialog itself, which both do with IDCANCEL.
        test_progress::WhileOpen([&](CDialog& open) {
            if (&open == &dlg) {
                step(dlg);
            }
            return true;
        });
        return dlg.DoModal();
    }

    // Ask this from inside the step, while the window is up; the id must exist in the template,
    // since the result of `GetDlgItem` is used directly.
    static bool Visible(D& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }

    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Each model as the window shows it, and read-only.
TEST_F(JxWindow, EachModelShowsItsOwnSettings) {
    // The four flags follow the order of `shown` below: the first two are compared with
    // visibility, the last two with the enabled state.
    struct ShownCase {
        const char* picture;
        int model;
        BYTE readOnly;
        bool resolution;
        bool brakeRow;
        bool gSensorList;
        bool lampBox;
    };
    const ShownCase cases[] = {
        {"recording_settings_jx35.png", 35, 0, false, false, true, false},
        {"recording_settings_jx45.png", 45, 0, true, true, true, false},
        {"recording_settings_gnt60.png", 60, 0, true, true, false, false},
        {"recording_settings_jx64.png", 64, 0, true, true, true, true},
        {"recording_settings_jx_read_only.png", 49, 1, true, true, true, false},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.picture);
        JxBlock block;
        block.model = c.model;
        block.size = c.model == 45 ? 20 : 11;
        JxCard::Options options;
        // The JX-64 row alone gets a file system and a led_disp.ini; with LED=1 in it the lamp box
        // is expected to come up checked.
        options.fileSystem = c.model == 64;
        if (c.model == 64) {
            options.configFiles.emplace_back("led_disp.ini", "LED=1");
        }
        JxCard card(block, options);
        // No answers are queued, as opening and cancelling an unchanged dialog should ask nothing;
        // the last expectation of the loop checks that.
        AnsweringPresenter prompts;
        D dlg;
        bool shown[4] = {};
        bool saveEnabled = false;
        bool modelChangeEnabled = false;
        std::string cancel;
        std::string cardModel;
        std::string lamp;
        int shockMax = 0;
        UINT passwordLimit = 0;
        Run(
            dlg, card,
            [&](D& open) {
                test_progress::SaveScreenshot(open, c.picture);
                shown[0] = Visible(open, D::kIdcResolution);
                shown[1] = Visible(open, D::kIdcTrackbarBrake);
                shown[2] = Enabled(open, F::kIdcGSensorRec);
                shown[3] = Enabled(open, D::kIdcLampSetting);
                shockMax = dynamic_cast<CSliderCtrl*>(open.GetDlgItem(D::kIdcTrackbarShock))->GetRangeMax();
                passwordLimit = dynamic_cast<CEdit*>(open.GetDlgItem(F::kIdcPassword))->GetLimitText();
                saveEnabled = Enabled(open, IDOK);
                modelChangeEnabled = Enabled(open, F::kIdcModelChange);
                cancel = test_progress::ItemText(open, IDCANCEL);
                cardModel = test_progress::ItemText(open, F::kIdcCardInfo);
                // The condition groups as (model is 64 and box checked), so the other models give
                // an empty string without the box being asked.
                lamp = c.model == 64 && Checked(open, D::kIdcLampSetting) ? "checked" : "";
                open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            },
            c.readOnly);
        EXPECT_EQ(shown[0], c.resolution);
        EXPECT_EQ(shown[1], c.brakeRow);
        EXPECT_EQ(shown[2], c.gSensorList);
        EXPECT_EQ(shown[3], c.lampBox);
        EXPECT_EQ(shockMax, c.model == 35 ? 9 : 15);
        EXPECT_EQ(passwordLimit, 4u);
        EXPECT_EQ(saveEnabled, c.readOnly == 0);
        // Read-only turns off saving but not the model change, so this holds for the read-only row
        // too.
        EXPECT_TRUE(modelChangeEnabled);
        EXPECT_EQ(cancel, c.readOnly != 0 ? "閉じる" : "キャンセル");
        EXPECT_EQ(cardModel, ModelOf(c.model).name);
        EXPECT_EQ(lamp, c.model == 64 ? "checked" : "");
        EXPECT_TRUE(prompts.Texts().empty());
    }
}

// Choices made in the window's controls go through the message map to the handlers, and what the
// handlers build comes back into the controls.
TEST_F(JxWindow, TheWindowsControlsFollowTheHandlers) {
    JxBlock block;
    block.model = 64;
    block.size = 11;
    JxCard card(block);
    // The single IDYES answers the question about unsaved changes that the closing IDCANCEL
    // raises.
    AnsweringPresenter prompts({IDYES});
    D dlg;
    std::vector<std::string> rates;
    // These flags start at the opposite of what is expected, so a step that never ran would fail
    // the test.
    bool eventTimeEnabled = true;
    bool lampListEnabled = false;
    std::vector<std::string> lampItems;
    bool shockEnabled = true;
    bool allEnabled = false;
    std::string allValue;
    std::vector<std::string> resolutions;
    const INT_PTR result = Run(dlg, card, [&](D& open) {
        // The rates are read while mode 1 is chosen, before mode 0 is put back and the event time
        // goes disabled.
        Choose(open, D::kIdcRecMode, 1);
        rates = ItemsOf(open, D::kIdcFrameRate);
        Choose(open, D::kIdcRecMode, 0);
        eventTimeEnabled = Enabled(open, D::kIdcEventRecTime);
        Click(open, D::kIdcLampSetting);
        lampListEnabled = Enabled(open, D::kIdcLampDisplay);
        lampItems = ItemsOf(open, D::kIdcLampDisplay);
        // Easy mode hands over from the separate sliders to the common one: shock is disabled and
        // the common slider enabled.
        Click(open, F::kIdcEasyMode);
        shockEnabled = Enabled(open, D::kIdcTrackbarShock);
        allEnabled = Enabled(open, D::kIdcTrackbarAll);
        auto* all = dynamic_cast<CSliderCtrl*>(open.GetDlgItem(D::kIdcTrackbarAll));
        // `SetPos` does not notify the parent, so the scroll message a user's drag would cause is
        // sent by hand, with position 8 in the high word; the label then reads "8".
        all->SetPos(8);
        open.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 8), static_cast<LPARAM>(all->m_hWnd));
        allValue = test_progress::ItemText(open, 20410);
        const std::vector<std::string> models = ItemsOf(open, F::kIdcModelList);
        // `SetCurSel` sends no selection notice either, so the conversion waits for the button
        // click below, and the resolutions read after it are those of JX-45.
        settings_test::ComboOf(open, F::kIdcModelList)
            .SetCurSel(static_cast<int>(std::find(models.begin(), models.end(), "JX-45") - models.begin()));
        Click(open, F::kIdcModelChange);
        resolutions = ItemsOf(open, D::kIdcResolution);
        open.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    // The IDYES went to the prompt; the dialog itself still ends with IDCANCEL.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(rates.size(), 5u);
    EXPECT_FALSE(eventTimeEnabled);
    EXPECT_TRUE(lampListEnabled);
    EXPECT_EQ(lampItems, (std::vector<std::string>{"ON", "OFF"}));
    EXPECT_FALSE(shockEnabled);
    EXPECT_TRUE(allEnabled);
    EXPECT_EQ(allValue, "8");
    EXPECT_EQ(resolutions, (std::vector<std::string>{"低(1280x640)", "中(2048x1024)", "高(2560x1280)"}));
    // Comparing the whole list also shows that the model change asked nothing.
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{
                                   "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？"});
}

} // namespace

} // namespace jx_window_tests
