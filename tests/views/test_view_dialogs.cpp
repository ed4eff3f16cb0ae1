// The turn-angle dialog (108) and the surround display-mode chooser (174).
#include "platform/core/app_messages.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/platform/ui/ui_test_support.h"
#include "views/dx_view_dlg.h"
#include "views/image_button.h"
#include "views/rotation_dlg.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <string>

namespace view_dialogs_test {

using test_progress::ItemText;
using test_progress::WhileOpen;

// Delivers the command a click on the button sends and returns once the dialog has handled it. No
// control handle is passed and the button's state is not looked at here, so it tests the command
// handler, not the mouse path.
void Press(CDialog& dialog, int id) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

// DoModal blocks until the dialog ends, so WhileOpen takes the callback first. The callback reads
// the controls while they exist and presses a button; the results are compared after DoModal
// returns.
TEST(RotationDialog, OpensAt180AndReturnsWhatWasTyped) {
    struct Case {
        const char* typed;
        int angle;
    };
    // A null text leaves the field alone, so the opening 180 comes back. An empty or negative
    // entry gives 0, while 720 is returned as typed, not wrapped to 0.
    const Case cases[] = {{nullptr, 180}, {"45", 45}, {"0", 0}, {"", 0}, {"-5", 0}, {"720", 720}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "(as opened)");
        CRotationDLG dialog;
        std::string shown;
        WhileOpen([&](CDialog& open) {
            shown = ItemText(open, CRotationDLG::kIdcAngle);
            if (c.typed == nullptr) {
                test_progress::SaveScreenshot(open, "rotation_dialog.png");
            } else {
                open.SetDlgItemText(CRotationDLG::kIdcAngle, c.typed);
            }
            Press(open, IDOK);
            return true;
        });
        EXPECT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ("180", shown);
        EXPECT_EQ(c.angle, dialog.m_nAngle);
    }
}

TEST(RotationDialog, TakesAtMostThreeCharacters) {
    CRotationDLG dialog;
    std::string typed;
    WhileOpen([&](CDialog& open) {
        // The opening "180" already fills the three places, so the field is emptied before the
        // keys are sent.
        open.SetDlgItemText(CRotationDLG::kIdcAngle, "");
        ui_test::TypeText(open.GetDlgItem(CRotationDLG::kIdcAngle)->GetWidget(), "1234");
        typed = ItemText(open, CRotationDLG::kIdcAngle);
        Press(open, IDOK);
        return true;
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ("123", typed);
    EXPECT_EQ(123, dialog.m_nAngle);
}

// Both ways out return IDCANCEL, but the angle tells them apart: 0 after the Cancel button, -1
// after kMsgCloseDialogs.
TEST(RotationDialog, CancelAndTheCloseRequestEndWithCancel) {
    CRotationDLG cancelled;
    WhileOpen([&](CDialog& open) {
        Press(open, IDCANCEL);
        return true;
    });
    EXPECT_EQ(IDCANCEL, cancelled.DoModal());
    EXPECT_EQ(0, cancelled.m_nAngle);

    CRotationDLG closed;
    WhileOpen([&](CDialog& open) {
        open.SendMessage(kMsgCloseDialogs, 0, 0);
        return true;
    });
    EXPECT_EQ(IDCANCEL, closed.DoModal());
    EXPECT_EQ(-1, closed.m_nAngle);
}

// Gives null when the control is absent or is no CImageTab, so pass only ids of image tabs.
CImageTab* Tab(CDialog& dialog, int id) {
    return dynamic_cast<CImageTab*>(dialog.GetDlgItem(id));
}

TEST(DisplayModeChooser, EnterOnAModeButtonChoosesIt) {
    CDXViewDLG dialog;
    dialog.m_dwModelCode = 0x1000;
    WhileOpen([&](CDialog& open) {
        // The focus goes to the button first, so that Enter acts on it. The choice is the id less
        // 32000 plus 1: 32003 gives 4.
        open.GotoDlgCtrl(open.GetDlgItem(32003));
        ui_test::PressKey(open.GetDlgItem(32003)->GetWidget(), Qt::Key_Return);
        return true;
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(4, dialog.m_byChoice);
}

// Entry modes count from 1, so mode 3 selects 32002; 0 falls back to the first button and 7
// selects none. Closing must hand back the entry value unchanged, even 0.
TEST(DisplayModeChooser, TheEntryModeSelectsItsButton) {
    struct Case {
        BYTE entry;
        int selected; // 0: none
    };
    const Case cases[] = {{0, 32000}, {1, 32000}, {2, 32001}, {3, 32002}, {6, 32005}, {7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.entry));
        CDXViewDLG dialog;
        dialog.m_byChoice = c.entry;
        // Gathers every selected button, so a second one lit by mistake fails the comparison too.
        std::vector<int> selected;
        WhileOpen([&](CDialog& open) {
            for (int id = 32000; id <= 32005; ++id) {
                if (Tab(open, id)->GetSelected()) {
                    selected.push_back(id);
                }
            }
            Press(open, CDXViewDLG::kIdcClose);
            return true;
        });
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        EXPECT_EQ(c.entry, dialog.m_byChoice);
        EXPECT_EQ(c.selected == 0 ? std::vector<int>{} : std::vector<int>{c.selected}, selected);
    }
}

TEST(DisplayModeChooser, ModelGroup3000ShowsFiveRowsWithTheDomeButtonInTheVrPlace) {
    struct Case {
        DWORD modelCode;
        const char* shot;
    };
    for (const Case& c : {Case{0x3002, "display_mode_group3000.png"}, Case{0x1002, "display_mode.png"}}) {
        SCOPED_TRACE(c.shot);
        // In the group, 32003 is hidden and 32005 disabled, yet 32004 still returns 5: hiding a
        // row does not renumber the choices.
        const bool group = c.modelCode == 0x3002;
        CDXViewDLG dialog;
        dialog.m_dwModelCode = c.modelCode;
        bool ringShown = false;
        bool vrEnabled = false;
        CRect window;
        WhileOpen([&](CDialog& open) {
            test_progress::SaveScreenshot(open, c.shot);
            // Visibility, enabling and window size are read before the press, while the dialog is
            // still open.
            ringShown = open.GetDlgItem(32003)->IsWindowVisible();
            vrEnabled = open.GetDlgItem(32005)->IsWindowEnabled();
            open.GetWindowRect(&window);
            Press(open, 32004);
            return true;
        });
        EXPECT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(5, dialog.m_byChoice);
        EXPECT_EQ(!group, ringShown);
        EXPECT_EQ(!group, vrEnabled);
        if (group) {
            EXPECT_EQ(601, window.Width());
            EXPECT_EQ(418, window.Height());
        }
    }
}

} // namespace view_dialogs_test
