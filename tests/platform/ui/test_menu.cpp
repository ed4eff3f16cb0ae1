/*
 * Loads menu template 60100, then reads and edits its items by command id or by position, and
 * tracks its pop-up as a context menu. A scripted presenter answers in place of a user, so
 * tracking needs no real clicks. What TrackPopupMenu makes of the answer, whether a command sent
 * to the window, a returned id or a refusal, is what the later tests check.
 */
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "tests/platform/ui/ui_test_support.h"

#include <gtest/gtest.h>

using namespace ui_test;

namespace {

// Picks a fixed command, as a user clicking it would, and remembers what was offered.
class ScriptedChooser : public IMenuPresenter {
public:
    // The presenter is shared by all menus, so the one in force is kept and put back by the
    // destructor. Choosers must therefore be destroyed in the reverse order of their creation, as
    // block scopes do.
    explicit ScriptedChooser(UINT pick) : pick_(pick) { previous_ = CMenu::SetPresenter(this); }
    ~ScriptedChooser() override { CMenu::SetPresenter(previous_); }
    UINT Choose(const CMenu& popup, CPoint screen, CWnd*) override {
        offered = popup.GetMenuItemCount();
        at = screen;
        // Answered without looking at the pop-up, so greyed or absent ids can be offered to
        // TrackPopupMenu too.
        return pick_;
    }
    // Still -1 if no menu was ever presented.
    int offered = -1;
    CPoint at;

private:
    UINT pick_;
    IMenuPresenter* previous_;
};

TEST(Menu, LoadsAResourceWithItsStates) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(60100));
    ASSERT_EQ(1, menu.GetMenuItemCount());
    CMenu* file = menu.GetSubMenu(0);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(5, file->GetMenuItemCount());
    EXPECT_EQ(501u, file->GetMenuItemID(0));
    // A separator answers id 0, while a pop-up entry, at position 3, answers kNoMenuItem.
    EXPECT_EQ(0u, file->GetMenuItemID(2));
    EXPECT_EQ(kNoMenuItem, file->GetMenuItemID(3));
    EXPECT_EQ(MF_GRAYED, menu.GetMenuState(502, MF_BYCOMMAND));
    EXPECT_EQ(MF_SEPARATOR, file->GetMenuState(2, MF_BYPOSITION));
    // By command, items of nested pop-ups are found from the top.
    EXPECT_EQ(MF_CHECKED, menu.GetMenuState(511, MF_BYCOMMAND));
    CString text;
    menu.GetMenuString(512, text, MF_BYCOMMAND);
    EXPECT_EQ(CString::FromUtf8("小"), text);
    EXPECT_EQ(kNoMenuItem, menu.GetMenuState(999, MF_BYCOMMAND));

    CMenu missing;
    EXPECT_FALSE(missing.LoadMenu(59999));
    EXPECT_FALSE(missing.IsCreated());
}

TEST(Menu, GreyCheckRenameRemoveAndInsert) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(60100));
    CMenu* file = menu.GetSubMenu(0);

    // The answer is the state before the change: enabled at first, then greyed by the time the
    // second call enables the item again.
    EXPECT_EQ(MF_ENABLED, menu.EnableMenuItem(501, MF_BYCOMMAND | MF_GRAYED));
    EXPECT_EQ(MF_GRAYED, menu.EnableMenuItem(501, MF_BYCOMMAND | MF_ENABLED));
    EXPECT_EQ(MF_ENABLED, menu.GetMenuState(501, MF_BYCOMMAND));
    EXPECT_EQ(kNoMenuItem, menu.EnableMenuItem(999, MF_GRAYED));

    EXPECT_EQ(MF_UNCHECKED, file->CheckMenuItem(503, MF_CHECKED));
    EXPECT_EQ(MF_CHECKED, file->CheckMenuItem(503, MF_UNCHECKED));
    EXPECT_TRUE(menu.CheckMenuRadioItem(511, 512, 512, MF_BYCOMMAND));
    // Masked, so that other state bits cannot upset the comparison.
    EXPECT_EQ(0u, menu.GetMenuState(511, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(MF_CHECKED, menu.GetMenuState(512, MF_BYCOMMAND) & MF_CHECKED);

    // Replaces id and text in place: the item at position 4 changes from 503 to 504.
    EXPECT_TRUE(menu.ModifyMenu(503, MF_BYCOMMAND | MF_STRING, 504, CString::FromUtf8("終了する")));
    CString text;
    file->GetMenuString(4, text, MF_BYPOSITION);
    EXPECT_EQ(CString::FromUtf8("終了する"), text);
    EXPECT_EQ(504u, file->GetMenuItemID(4));

    EXPECT_TRUE(menu.DeleteMenu(502, MF_BYCOMMAND));
    EXPECT_EQ(4, file->GetMenuItemCount());
    EXPECT_FALSE(menu.DeleteMenu(502, MF_BYCOMMAND));
    // Removing 502 moved the separator from position 2 to 1.
    EXPECT_TRUE(file->DeleteMenu(1, MF_BYPOSITION)); // the separator
    EXPECT_EQ(3, file->GetMenuItemCount());
    EXPECT_FALSE(file->DeleteMenu(7, MF_BYPOSITION));

    EXPECT_TRUE(file->InsertMenu(0, MF_BYPOSITION | MF_STRING, 500, "new"));
    // By command, the new item goes in front of the one named. The pop-up held 501, the nested
    // pop-up and 504, and now begins 500, separator, 501.
    EXPECT_TRUE(file->InsertMenu(501, MF_BYCOMMAND | MF_SEPARATOR));
    EXPECT_EQ(500u, file->GetMenuItemID(0));
    EXPECT_EQ(MF_SEPARATOR, file->GetMenuState(1, MF_BYPOSITION));
    EXPECT_EQ(501u, file->GetMenuItemID(2));
}

// A dialog that shows a context menu and records the commands it gets.
class MenuDLG : public CDialog {
public:
    MenuDLG() : CDialog(60002) {}
    std::vector<UINT> commands;
    std::vector<CPoint> contextAt;
    // Neither TRUE nor FALSE, so a test can see that TrackPopupMenu really answered.
    BOOL returned = -1;
    // Without TPM_RETURNCMD the chosen command goes to the window and the result only tells
    // success.
    UINT flags = 0;

protected:
    void OnContextMenu(CWnd*, CPoint point) {
        contextAt.push_back(point);
        CMenu menu;
        menu.LoadMenu(60100);
        // The loaded menu is a bar, so its first pop-up is the one to track.
        returned = menu.GetSubMenu(0)->TrackPopupMenu(flags, point.x, point.y, this);
    }
    void OnCommandRange(UINT id) {
        commands.push_back(id);
        // The first command closes the dialog. A repeated one would still be recorded and fail the
        // comparison in the test.
        if (commands.size() == 1) {
            EndDialog(IDOK);
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MenuDLG, CDialog)
ON_WM_CONTEXTMENU()
ON_COMMAND_RANGE(500, 520, &MenuDLG::OnCommandRange)
END_MESSAGE_MAP()

TEST(Menu, AContextMenuSendsTheChosenCommandToItsWindow) {
    ScriptedChooser chooser(501);
    MenuDLG dlg;
    WhenShown([&]() {
        QWidget* label = dlg.GetDlgItem(10)->GetWidget();
        const QPoint local(5, 5);
        // Carries the screen position as well, which must come through the handler and
        // TrackPopupMenu to the chooser unchanged.
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, label->mapToGlobal(local));
        QApplication::sendEvent(label, &event);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    // The static does not handle the request, so its dialog gets it.
    ASSERT_EQ(1u, dlg.contextAt.size());
    EXPECT_EQ(5, chooser.offered);
    EXPECT_EQ(dlg.contextAt[0], chooser.at);
    EXPECT_EQ(TRUE, dlg.returned);
    EXPECT_EQ(std::vector<UINT>{501}, dlg.commands);
}

TEST(Menu, GreyedItemsCannotBeChosenAndReturnCmdAnswersTheId) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(60100));
    CMenu* file = menu.GetSubMenu(0);
    {
        // Item 502 is greyed in the template, so picking it counts as no choice and gives 0, as
        // does the absent 999 below.
        ScriptedChooser chooser(502);
        EXPECT_EQ(0, file->TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr));
    }
    {
        ScriptedChooser chooser(512);
        EXPECT_EQ(512, file->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, nullptr));
    }
    {
        ScriptedChooser chooser(999);
        EXPECT_EQ(0, file->TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr));
    }
    // Greyed by position, since a pop-up entry has no command id. Item 511 is not greyed itself,
    // but it is refused because the pop-up holding it is.
    file->EnableMenuItem(3, MF_BYPOSITION | MF_GRAYED);
    {
        ScriptedChooser chooser(511); // inside the greyed pop-up
        EXPECT_EQ(0, file->TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr));
    }
}

} // namespace
