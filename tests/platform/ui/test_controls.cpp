/*
 * Drives the window layer's controls inside a live modal dialog, through their own calls and
 * through keys, clicks and the Qt widgets below them, and checks the messages the parent gets.
 * Each test stores its steps in the dialog's script and calls DoModal; the script runs once the
 * dialog is shown, and an OK command then ends it. The dialog's handlers record what arrives in
 * plain members. These outlive the windows, so they can be checked after DoModal, while anything
 * that needs a widget is read inside the script.
 */
#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/date_time_ctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit.h"
#include "platform/ui/list_box.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/progress_ctrl.h"
#include "platform/ui/slider_ctrl.h"
#include "platform/ui/spin_button_ctrl.h"
#include "platform/ui/static_ctrl.h"
#include "platform/ui/tool_tip_ctrl.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ui_test;

namespace {

// An edit that takes hexadecimal digits only, filtering typed characters as the program's
// numeric edits do.
class HexEdit : public CEdit {
protected:
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
        // Only digits and lower case a to f reach the base class, which inserts them. Codes below
        // 0x20 pass as well, so that control characters such as Backspace keep working. A
        // character is dropped simply by not calling the base.
        if ((nChar >= '0' && nChar <= '9') || (nChar >= 'a' && nChar <= 'f') || nChar < 0x20) {
            CEdit::OnChar(nChar, nRepCnt, nFlags);
        }
    }
    DECLARE_MESSAGE_MAP()
};

// OnChar is not virtual here; this map is what routes typed characters to it.
BEGIN_MESSAGE_MAP(HexEdit, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

// The dialog 60001 with one control of each kind.
class ControlsDLG : public CDialog {
public:
    ControlsDLG() : CDialog(60001) {}

    // These objects are attached to the template's controls by DoDataExchange and can be used once
    // OnInitDialog has run the first exchange.
    CButton manualButton;
    CComboBox comboBox;
    CSliderCtrl slider;
    CEdit numberEdit;
    HexEdit hexEdit;
    CListCtrl listCtrl;
    CSpinButtonCtrl spin;
    CProgressCtrl progressBar;
    CListBox listBox;
    int autoCheck = 0;
    // The index of the checked button within its group, counted from control 110: 112 reads as 2.
    // -1 means that none is checked.
    int radio = -1;
    int value = 0;
    CString label;

    // Set this before DoModal. Without a script nothing in this class sends the OK that ends the
    // dialog.
    std::function<void(ControlsDLG&)> script;
    std::vector<int> manualStatesSeen;
    int comboChanges = 0;
    int editChanges = 0;
    int listBoxChanges = 0;
    // pos is the value carried by the message, posNow the slider's own position at the moment the
    // handler ran. Comparing them shows whether the control moved before it notified.
    struct Scroll {
        UINT code;
        UINT pos;
        int posNow;
    };
    std::vector<Scroll> scrolls;
    // Turns false at the first scroll from another sender and stays false.
    bool scrollFromSlider = true;
    std::vector<int> columnClicks;
    // Holds copies, because the structure a notification points to belongs to the sender and need
    // not outlast the call.
    std::vector<NMLISTVIEW> itemChanges;
    bool refuseCheckChange = false;
    // Pairs of the position before the step and the step asked for.
    std::vector<std::pair<int, int>> deltas;
    bool refuseDelta = false;
    std::vector<std::pair<UINT, UINT>> spinScrolls;
    int dateChanges = 0;
    bool skipTicks = false;
    std::vector<std::pair<DWORD, DWORD_PTR>> drawStages;

protected:
    // Runs in both directions: it loads the members into the controls at the start and reads them
    // back on OK or UpdateData(TRUE).
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, 100, manualButton);
        DDX_Control(pDX, 130, comboBox);
        DDX_Control(pDX, 150, slider);
        DDX_Control(pDX, 120, numberEdit);
        DDX_Control(pDX, 121, hexEdit);
        DDX_Control(pDX, 170, listCtrl);
        DDX_Control(pDX, 180, spin);
        DDX_Control(pDX, 160, progressBar);
        DDX_Control(pDX, 140, listBox);
        DDX_Check(pDX, 101, autoCheck);
        DDX_Radio(pDX, 110, radio);
        DDX_Text(pDX, 200, label);
        // Control 121 is also hexEdit and the spin button's buddy. Its text must read as an
        // integer whenever the data is saved, or the exchange prompts and the dialog stays open.
        DDX_Text(pDX, 121, value);
    }
    BOOL OnInitDialog() override {
        // The base class must come first, since it runs the exchange that attaches the control
        // members the script uses.
        CDialog::OnInitDialog();
        if (script) {
            WhenShown([this]() {
                script(*this);
                // This is the command an OK button would send, so the dialog saves its data and
                // closes in the usual way.
                SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
            });
        }
        return TRUE;
    }
    void OnManual() {
        // The state is read before it is changed, so the list shows whether the click alone had
        // already toggled the box.
        const int seen = manualButton.GetCheck();
        manualStatesSeen.push_back(seen);
        manualButton.SetCheck(seen == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    }
    void OnComboChange() { ++comboChanges; }
    void OnEditChange() { ++editChanges; }
    void OnListBoxChange() { ++listBoxChanges; }
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) {
        scrollFromSlider = scrollFromSlider && pScrollBar == &slider;
        // The position is asked of the slider itself, as the message carries one only for the
        // thumb codes.
        scrolls.push_back(Scroll{nSBCode, nPos, slider.GetPos()});
        CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
    }
    void OnVScroll(UINT nSBCode, UINT nPos, CWnd*) { spinScrolls.emplace_back(nSBCode, nPos); }
    void OnColumnClick(NMHDR* pNMHDR, LRESULT*) {
        columnClicks.push_back(reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iSubItem);
    }
    void OnItemChanging(NMHDR* pNMHDR, LRESULT* pResult) {
        // A nonzero result refuses the change. Only changes of the state image, which holds the
        // check mark, are refused; selection changes pass.
        const auto* info = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
        *pResult = refuseCheckChange && (info->uNewState & LVIS_STATEIMAGEMASK) != 0 ? 1 : 0;
    }
    void OnItemChanged(NMHDR* pNMHDR, LRESULT*) {
        itemChanges.push_back(*reinterpret_cast<NMLISTVIEW*>(pNMHDR));
    }
    void OnDateChange(NMHDR*, LRESULT*) { ++dateChanges; }
    void OnSliderCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
        const auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(pNMHDR);
        drawStages.emplace_back(draw->dwDrawStage, draw->dwItemSpec);
        // This answer asks for a notification for each part of the trackbar. Without it the tick
        // stage below would not be sent, and there would be no chance to skip the ticks.
        if (draw->dwDrawStage == CDDS_PREPAINT) {
            *pResult = CDRF_NOTIFYITEMDRAW;
        } else if (draw->dwDrawStage == CDDS_ITEMPREPAINT && draw->dwItemSpec == TBCD_TICS && skipTicks) {
            *pResult = CDRF_SKIPDEFAULT;
        }
    }
    void OnDeltaPos(NMHDR* pNMHDR, LRESULT* pResult) {
        // iPos is still the position before the step, and a nonzero result cancels the step.
        const auto* info = reinterpret_cast<NMUPDOWN*>(pNMHDR);
        deltas.emplace_back(info->iPos, info->iDelta);
        *pResult = refuseDelta ? 1 : 0;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ControlsDLG, CDialog)
ON_BN_CLICKED(100, &ControlsDLG::OnManual)
ON_CBN_SELCHANGE(130, &ControlsDLG::OnComboChange)
ON_EN_CHANGE(120, &ControlsDLG::OnEditChange)
ON_LBN_SELCHANGE(140, &ControlsDLG::OnListBoxChange)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_NOTIFY(LVN_COLUMNCLICK, 170, &ControlsDLG::OnColumnClick)
ON_NOTIFY(LVN_ITEMCHANGING, 170, &ControlsDLG::OnItemChanging)
ON_NOTIFY(LVN_ITEMCHANGED, 170, &ControlsDLG::OnItemChanged)
ON_NOTIFY(UDN_DELTAPOS, 180, &ControlsDLG::OnDeltaPos)
ON_NOTIFY(DTN_DATETIMECHANGE, 190, &ControlsDLG::OnDateChange)
ON_NOTIFY(NM_CUSTOMDRAW, 150, &ControlsDLG::OnSliderCustomDraw)
END_MESSAGE_MAP()

TEST(Buttons, ACheckBoxWithoutAutoStyleLeavesItsStateToTheHandler) {
    ControlsDLG dlg;
    int autoAfterClick = -1;
    dlg.script = [&](ControlsDLG& d) {
        // Three clicks tell a box that toggles itself from one that does not: the handler flips
        // the state each time, so it must see unchecked, checked, unchecked.
        Click(d.manualButton.GetWidget());
        Click(d.manualButton.GetWidget());
        Click(d.manualButton.GetWidget());
        Click(Item(d, 101));
        autoAfterClick = static_cast<CButton*>(d.GetDlgItem(101))->GetCheck();
        Click(Item(d, 111));
        Click(Item(d, 112));
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    // The handler saw the state before its own change each time: the box did not toggle itself.
    EXPECT_EQ((std::vector<int>{BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED}), dlg.manualStatesSeen);
    EXPECT_EQ(BST_CHECKED, autoAfterClick);
    // The member is filled by the save that OK triggers, not by the click.
    EXPECT_EQ(1, dlg.autoCheck);
    // Auto radio buttons clear the rest of their group.
    EXPECT_EQ(2, dlg.radio);
}

TEST(Buttons, CheckAndRadioHelpersOfTheDialog) {
    ControlsDLG dlg;
    dlg.radio = 1;
    dlg.script = [&](ControlsDLG& d) {
        // radio = 1 was loaded by the first exchange and selects the second button of the group,
        // 111.
        EXPECT_EQ(111, d.GetCheckedRadioButton(110, 112));
        d.CheckRadioButton(110, 112, 110);
        EXPECT_EQ(BST_CHECKED, d.IsDlgButtonChecked(110));
        EXPECT_EQ(BST_UNCHECKED, d.IsDlgButtonChecked(111));
        d.CheckDlgButton(100, BST_CHECKED);
        EXPECT_EQ(BST_CHECKED, d.manualButton.GetCheck());
        // A hidden button is there and can be clicked by the program.
        CWnd* hidden = d.GetDlgItem(210);
        ASSERT_NE(nullptr, hidden);
        EXPECT_FALSE(hidden->IsWindowVisible());
        EXPECT_EQ(0u, hidden->GetStyle() & WS_VISIBLE);
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(0, dlg.radio);
}

TEST(ComboBox, NoSelectionReadsMinusOneAndOnlyTheUserSendsSelChange) {
    ControlsDLG dlg;
    dlg.script = [](ControlsDLG& d) {
        CComboBox& combo = d.comboBox;
        EXPECT_EQ(CB_ERR, combo.GetCurSel());
        EXPECT_EQ(0, combo.AddString(CString::FromUtf8("一")));
        EXPECT_EQ(1, combo.AddString(CString::FromUtf8("二")));
        EXPECT_EQ(2, combo.AddString(CString::FromUtf8("三")));
        // Adding items selects nothing.
        EXPECT_EQ(CB_ERR, combo.GetCurSel());
        EXPECT_EQ(1, combo.SetCurSel(1));
        EXPECT_EQ(1, combo.GetCurSel());
        // An index out of range returns CB_ERR and also clears the selection that was there.
        EXPECT_EQ(CB_ERR, combo.SetCurSel(7));
        EXPECT_EQ(CB_ERR, combo.GetCurSel());
        combo.SetCurSel(1);
        // DeleteString returns the number of items left. Removing the selected item leaves nothing
        // selected, and the next item does not take its place.
        EXPECT_EQ(2, combo.DeleteString(1));
        EXPECT_EQ(CB_ERR, combo.GetCurSel());
        EXPECT_EQ(CB_ERR, combo.DeleteString(5));
        EXPECT_EQ(0, d.comboChanges);

        // Two items are left, so one press of Down moves from index 0 to 1. That is the third
        // string added, and the first selection change the parent hears of.
        combo.SetCurSel(0);
        PressKey(combo.GetWidget(), Qt::Key_Down);
        EXPECT_EQ(1, d.comboChanges);
        EXPECT_EQ(1, combo.GetCurSel());
        CString text;
        combo.GetLBText(1, text);
        EXPECT_EQ(CString::FromUtf8("三"), text);
        // A start of -1 searches from the first item.
        EXPECT_EQ(1, combo.FindStringExact(-1, CString::FromUtf8("三")));
        EXPECT_EQ(CB_ERR, combo.FindStringExact(-1, "x"));
        EXPECT_EQ(0, combo.SetItemData(0, 77));
        EXPECT_EQ(77u, combo.GetItemData(0));
        combo.ResetContent();
        EXPECT_EQ(0, combo.GetCount());
        EXPECT_EQ(CB_ERR, combo.GetCurSel());
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
}

TEST(ListBox, SelectionStartsEmptyAndProgramChangesNotifyNothing) {
    ControlsDLG dlg;
    dlg.script = [](ControlsDLG& d) {
        CListBox& list = d.listBox;
        list.AddString("b");
        list.AddString("a");
        EXPECT_EQ(LB_ERR, list.GetCurSel());
        EXPECT_EQ(1, list.SetCurSel(1));
        EXPECT_EQ(1, list.GetCurSel());
        EXPECT_EQ(0, d.listBoxChanges);
        // Clearing the selection with -1 returns LB_ERR although it does what was asked, so the
        // return value alone does not tell a failure.
        EXPECT_EQ(LB_ERR, list.SetCurSel(-1));
        EXPECT_EQ(LB_ERR, list.GetCurSel());
        PressKey(list.GetWidget(), Qt::Key_Down);
        EXPECT_EQ(1, d.listBoxChanges);
        // Which row the key lands on is left open; the test needs only some selection and one
        // notification.
        EXPECT_NE(LB_ERR, list.GetCurSel());
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
}

TEST(Trackbar, KeysSendTheirScrollCodesAfterThePositionMoved) {
    ControlsDLG dlg;
    dlg.script = [](ControlsDLG& d) {
        CSliderCtrl& slider = d.slider;
        slider.SetRange(1, 50, TRUE);
        slider.SetPos(1);
        // The range 1 to 50 spans 49, and a fifth of that in whole numbers is 9.
        EXPECT_EQ(9, slider.GetPageSize()); // a fifth of the range until set
        slider.SetPageSize(2);
        EXPECT_EQ(2, static_cast<int>(slider.SendMessage(TBM_GETPAGESIZE)));
        EXPECT_TRUE(d.scrolls.empty());
        QWidget* w = slider.GetWidget();
        PressKey(w, Qt::Key_Right);
        PressKey(w, Qt::Key_Left);
        // The slider is already at 1 here. The key still sends TB_LINEUP and TB_ENDTRACK, with the
        // position unchanged.
        PressKey(w, Qt::Key_Left);
        PressKey(w, Qt::Key_PageDown);
        PressKey(w, Qt::Key_End);
        PressKey(w, Qt::Key_Home);
        // A position past the end is cut to the range, and a move by the program adds no scroll
        // message to the expected list.
        slider.SetPos(80);
        EXPECT_EQ(50, slider.GetPos());
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    // Every key gives its own code and then TB_ENDTRACK. From 1 the position goes to 2, back to 1,
    // stays at 1, pages by 2 to 3, and then jumps to 50 and back to 1.
    const std::vector<std::pair<UINT, int>> expected = {
        {TB_LINEDOWN, 2}, {TB_ENDTRACK, 2},  {TB_LINEUP, 1},   {TB_ENDTRACK, 1},
        {TB_LINEUP, 1},   {TB_ENDTRACK, 1},  {TB_PAGEDOWN, 3}, {TB_ENDTRACK, 3},
        {TB_BOTTOM, 50},  {TB_ENDTRACK, 50}, {TB_TOP, 1},      {TB_ENDTRACK, 1}};
    ASSERT_EQ(expected.size(), dlg.scrolls.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, dlg.scrolls[i].code) << i;
        EXPECT_EQ(expected[i].second, dlg.scrolls[i].posNow) << i;
        // Key codes carry position 0, so a handler has to ask the slider where it is.
        EXPECT_EQ(0u, dlg.scrolls[i].pos) << i;
    }
    EXPECT_TRUE(dlg.scrollFromSlider);
}

// The thumb of a horizontal trackbar as Qt's style places it.
QRect ThumbOf(QSlider* slider) {
    // QSlider's own initStyleOption is protected, so the option is filled by hand. Range, position
    // and orientation must match the widget, or the style would place the thumb elsewhere.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->invertedAppearance();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

TEST(Trackbar, DraggingTheThumbTracksThenReportsThePosition) {
    ControlsDLG dlg;
    int last = -1;
    dlg.script = [&](ControlsDLG& d) {
        d.slider.SetRange(0, 100);
        d.slider.SetPos(0);
        auto* slider = static_cast<QSlider*>(d.slider.GetWidget());
        // Grabbing the thumb at its centre, as the style places it, makes the press start a drag;
        // a press on the channel would page.
        const QPoint grab = ThumbOf(slider).center();
        MouseButton(slider, QEvent::MouseButtonPress, grab);
        MouseButton(slider, QEvent::MouseMove, grab + QPoint(20, 0));
        MouseButton(slider, QEvent::MouseMove, grab + QPoint(40, 0));
        // The release is at the point of the last move, so the final report must repeat the last
        // tracked position.
        MouseButton(slider, QEvent::MouseButtonRelease, grab + QPoint(40, 0));
        last = d.slider.GetPos();
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    // Two moves give two track messages, and the release gives the final position and the end of
    // tracking. The press alone sends nothing.
    ASSERT_EQ(4u, dlg.scrolls.size());
    EXPECT_EQ(TB_THUMBTRACK, dlg.scrolls[0].code);
    EXPECT_EQ(TB_THUMBTRACK, dlg.scrolls[1].code);
    EXPECT_LT(dlg.scrolls[0].pos, dlg.scrolls[1].pos);
    EXPECT_GT(last, 0);
    // The exact value depends on the style's pixel sizes, so it is compared with the slider and
    // not with a fixed number.
    EXPECT_EQ(static_cast<UINT>(last), dlg.scrolls[1].pos);
    EXPECT_EQ(TB_THUMBPOSITION, dlg.scrolls[2].code);
    EXPECT_EQ(static_cast<UINT>(last), dlg.scrolls[2].pos);
    EXPECT_EQ(TB_ENDTRACK, dlg.scrolls[3].code);
}

TEST(Trackbar, AClickOnTheChannelPagesTowardsIt) {
    ControlsDLG dlg;
    dlg.script = [&](ControlsDLG& d) {
        d.slider.SetRange(0, 100);
        d.slider.SetPos(0);
        d.slider.SetPageSize(10);
        auto* slider = static_cast<QSlider*>(d.slider.GetWidget());
        // Three pixels inside the right end and at the thumb's height, so the point lies on the
        // channel far from the thumb at 0.
        const QPoint far(slider->width() - 3, ThumbOf(slider).center().y());
        MouseButton(slider, QEvent::MouseButtonPress, far);
        MouseButton(slider, QEvent::MouseButtonRelease, far);
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    // The press moves one page, from 0 to 10, and not to the point clicked; the release ends the
    // tracking.
    ASSERT_EQ(2u, dlg.scrolls.size());
    EXPECT_EQ(TB_PAGEDOWN, dlg.scrolls[0].code);
    EXPECT_EQ(10, dlg.scrolls[0].posNow);
    EXPECT_EQ(TB_ENDTRACK, dlg.scrolls[1].code);
}

TEST(Trackbar, CustomDrawCanLeaveOutTheTickMarks) {
    ControlsDLG dlg;
    QImage withTicks;
    QImage withoutTicks;
    dlg.script = [&](ControlsDLG& d) {
        d.slider.SetRange(0, 10);
        d.slider.SetTicFreq(1);
        // Stages recorded by earlier painting are dropped, so the list holds only those of the
        // grab below.
        d.drawStages.clear();
        // grab paints the widget before it returns, so the stages can be checked on the next line.
        withTicks = d.slider.GetWidget()->grab().toImage();
        EXPECT_EQ(
            (std::vector<std::pair<DWORD, DWORD_PTR>>{{CDDS_PREPAINT, 0}, {CDDS_ITEMPREPAINT, TBCD_TICS}}),
            d.drawStages);
        d.skipTicks = true;
        withoutTicks = d.slider.GetWidget()->grab().toImage();
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    // Images of different size would differ anyway; equal sizes make the next check speak of what
    // was painted.
    ASSERT_EQ(withTicks.size(), withoutTicks.size());
    EXPECT_NE(withTicks, withoutTicks);
}

TEST(Edit, NumberStyleLengthLimitAndClassFiltersTakeOnlyWhatTheyAllow) {
    ControlsDLG dlg;
    QString number;
    QString hex;
    dlg.script = [&](ControlsDLG& d) {
        QWidget* w = d.numberEdit.GetWidget();
        // The letter is dropped, which leaves "12" and two changes.
        TypeText(w, "1a2");
        d.numberEdit.SetLimitText(3);
        // With a limit of 3 only the "3" still fits, so the text becomes "123" and there is one
        // more change.
        TypeText(w, "345");
        number = static_cast<QLineEdit*>(w)->text();
        // The program's own text is not cut by the limit.
        d.numberEdit.SetWindowText("123456");
        CString text;
        d.numberEdit.GetWindowText(text);
        EXPECT_EQ(CString("123456"), text);

        d.hexEdit.SetWindowText("");
        TypeText(d.hexEdit.GetWidget(), "1g2fz");
        hex = static_cast<QLineEdit*>(d.hexEdit.GetWidget())->text();
        // OK saves control 121 as an integer, and "12f" would be refused with a prompt, so a
        // number is put back.
        d.hexEdit.SetWindowText("0");
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(QString("123"), number);
    EXPECT_EQ(QString("12f"), hex);
    // Typing and the program's text both count as changes of a single-line edit.
    EXPECT_EQ(4, dlg.editChanges);
}

TEST(DataExchange, MembersRoundTripAndARefusedNumberKeepsTheDialogOpen) {
    fixtures::PromptScript prompts;
    // The one prompt expected comes from "4x" below; the blanks around -17 are accepted.
    prompts.Expect("整数を入力してください。", IDOK);
    ControlsDLG dlg;
    dlg.label = CString::FromUtf8("新しいラベル");
    dlg.value = 42;
    dlg.autoCheck = 1;
    // Both flags start as the opposite of what is expected, so a script that did not run cannot
    // pass.
    BOOL refused = TRUE;
    BOOL accepted = FALSE;
    dlg.script = [&](ControlsDLG& d) {
        CString text;
        d.GetDlgItemText(200, text);
        EXPECT_EQ(CString::FromUtf8("新しいラベル"), text);
        d.GetDlgItemText(121, text);
        EXPECT_EQ(CString("42"), text);
        d.SetDlgItemText(121, "4x");
        refused = d.UpdateData(TRUE);
        d.SetDlgItemText(121, " -17 ");
        accepted = d.UpdateData(TRUE);
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_FALSE(refused);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(-17, dlg.value);
    EXPECT_EQ(1, dlg.autoCheck);
}

TEST(ListCtrl, CheckBoxesAreStateImagesAndChangesAreNotified) {
    ControlsDLG dlg;
    dlg.script = [](ControlsDLG& d) {
        CListCtrl& list = d.listCtrl;
        // Deleting columns of a list without any fails and harms nothing.
        EXPECT_FALSE(list.DeleteColumn(0));
        list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        EXPECT_EQ(0, list.InsertColumn(0, CString::FromUtf8("選択"), LVCFMT_LEFT, 45));
        EXPECT_EQ(1, list.InsertColumn(1, "No.", LVCFMT_LEFT, 35));
        EXPECT_EQ(2, list.GetHeaderCtrl()->GetItemCount());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(i, list.InsertItem(i, " "));
            list.SetItemText(i, 1, CStringFormat("%d", i + 1));
        }
        // Building the rows has notified nothing, so the counts below start from zero.
        EXPECT_TRUE(d.itemChanges.empty());
        // State image 1 is an empty check box and 2 a ticked one. The index sits in the state
        // image bits of the item state, which is why the macro and the mask go together.
        EXPECT_EQ(INDEXTOSTATEIMAGEMASK(1), list.GetItemState(0, LVIS_STATEIMAGEMASK));
        EXPECT_FALSE(list.GetCheck(0));

        list.SetItemState(1, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
        EXPECT_TRUE(list.GetCheck(1));
        ASSERT_EQ(1u, d.itemChanges.size());
        EXPECT_EQ(1, d.itemChanges[0].iItem);
        EXPECT_EQ(INDEXTOSTATEIMAGEMASK(1), d.itemChanges[0].uOldState & LVIS_STATEIMAGEMASK);
        EXPECT_EQ(INDEXTOSTATEIMAGEMASK(2), d.itemChanges[0].uNewState & LVIS_STATEIMAGEMASK);

        // The user ticks row 2.
        auto* tree = static_cast<QTreeWidget*>(list.GetWidget());
        // Changing the Qt item directly stands in for the user's click: the control learns of it
        // from the widget and not through its own calls.
        tree->topLevelItem(2)->setCheckState(0, Qt::Checked);
        EXPECT_TRUE(list.GetCheck(2));
        ASSERT_EQ(2u, d.itemChanges.size());
        EXPECT_EQ(2, d.itemChanges[1].iItem);
        // A refused change leaves the row as it was.
        d.refuseCheckChange = true;
        tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        EXPECT_FALSE(list.GetCheck(0));
        // A refused change is taken back without an LVN_ITEMCHANGED, so the count stays at 2.
        EXPECT_EQ(2u, d.itemChanges.size());
        d.refuseCheckChange = false;

        list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        EXPECT_EQ(0, list.GetNextItem(-1, LVNI_SELECTED));
        // The search starts after the given row, so row 0 does not find itself.
        EXPECT_EQ(-1, list.GetNextItem(0, LVNI_SELECTED));
        POSITION pos = list.GetFirstSelectedItemPosition();
        EXPECT_EQ(0, list.GetNextSelectedItem(pos));
        // The call above returned the only selected row and moved pos on; null ends such a loop.
        EXPECT_EQ(nullptr, pos);

        // Without check boxes no row reads as ticked.
        list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        EXPECT_FALSE(tree->topLevelItem(1)->data(0, Qt::CheckStateRole).isValid());
        list.SetExtendedStyle(LVS_EX_CHECKBOXES);
        // Row 1 was ticked before the style was removed. Turning check boxes on again starts it
        // without a tick.
        EXPECT_FALSE(list.GetCheck(1));

        // The header's signal is raised directly in place of a mouse click on the second column.
        emit tree->header()->sectionClicked(1);
        EXPECT_EQ(std::vector<int>{1}, d.columnClicks);
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
}

// Sorts by the number in column 1, reading the rows as they stood before the sort.
struct SortContext {
    // The comparison reads row texts through this list, so it must be the one being sorted.
    CListCtrl* list;
    bool descending;
};

// a and b are the rows' item data and serve here as row indexes. That holds only if each row's
// data equals its index when the sort starts and the rows stay in place until all comparisons are
// done. For rows 0 and 1 the result is 12 - 3 = 9, so row 1 goes first.
int CALLBACK_CompareByNumber(LPARAM a, LPARAM b, LPARAM context) {
    const auto* c = reinterpret_cast<const SortContext*>(context);
    const int x = atoi(c->list->GetItemText(static_cast<int>(a), 1));
    const int y = atoi(c->list->GetItemText(static_cast<int>(b), 1));
    return c->descending ? y - x : x - y;
}

TEST(ListCtrl, SortItemsComparesItemDataOfTheRowsBeforeTheSort) {
    ControlsDLG dlg;
    std::vector<std::string> order;
    dlg.script = [&](ControlsDLG& d) {
        CListCtrl& list = d.listCtrl;
        list.SetExtendedStyle(LVS_EX_CHECKBOXES);
        list.InsertColumn(0, "a");
        list.InsertColumn(1, "b");
        const int numbers[] = {12, 3, 40, 7};
        for (int i = 0; i < 4; ++i) {
            list.InsertItem(i, " ");
            list.SetItemText(i, 1, CStringFormat("%d", numbers[i]));
            // The comparison turns this value back into a row index, so it must match i.
            list.SetItemData(i, static_cast<DWORD_PTR>(i));
        }
        // Row 2 holds 40 and ends at index 3; row 3 holds 7 and ends at index 1. The checks after
        // the sort look for the tick and the selection there.
        list.SetCheck(2, TRUE);
        list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
        SortContext context{&list, false};
        ASSERT_TRUE(list.SortItems(&CALLBACK_CompareByNumber, reinterpret_cast<DWORD_PTR>(&context)));
        for (int i = 0; i < list.GetItemCount(); ++i) {
            order.push_back(list.GetItemText(i, 1).str());
        }
        // Checks and selection travel with their rows.
        EXPECT_TRUE(list.GetCheck(3));
        EXPECT_EQ(1, list.GetNextItem(-1, LVNI_SELECTED));
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ((std::vector<std::string>{"3", "7", "12", "40"}), order);
}

TEST(SpinButton, StepsAskTheParentMoveTheBuddyAndReportThePosition) {
    ControlsDLG dlg;
    dlg.script = [](ControlsDLG& d) {
        CSpinButtonCtrl& spin = d.spin;
        // The script never sets a buddy; the control from the template already has the edit.
        EXPECT_EQ(&d.hexEdit, spin.GetBuddy());
        spin.SetRange(0, 10);
        // Setting the position also writes it into the buddy, as the next check shows.
        spin.SetPos(9);
        CString text;
        d.hexEdit.GetWindowText(text);
        EXPECT_EQ(CString("9"), text);
        auto arrows = spin.GetWidget()->findChildren<QToolButton*>();
        // The first button steps up and the second down; the clicks below depend on this order.
        ASSERT_EQ(2, arrows.size());
        arrows[0]->click();
        arrows[0]->click(); // at the upper end: stays
        EXPECT_EQ(10, spin.GetPos());
        d.refuseDelta = true;
        arrows[1]->click();
        EXPECT_EQ(10, spin.GetPos());
        d.refuseDelta = false;
        arrows[1]->click();
        EXPECT_EQ(9, spin.GetPos());
        d.hexEdit.GetWindowText(text);
        EXPECT_EQ(CString("9"), text);
        // The buddy's number is the position when it holds one in range.
        d.hexEdit.SetWindowText("4");
        EXPECT_EQ(4, spin.GetPos());
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    // The parent is asked even when the step cannot move: the second pair is a step up from 10,
    // the third was refused, and the fourth was accepted and led to 9.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{9, 1}, {10, 1}, {10, -1}, {10, -1}}), dlg.deltas);
    // Each accepted step reports the new position, and each release the end of the scroll.
    const std::vector<std::pair<UINT, UINT>> scrolls = {
        {SB_THUMBPOSITION, 10}, {SB_ENDSCROLL, 10},    {SB_THUMBPOSITION, 10}, {SB_ENDSCROLL, 10},
        {SB_ENDSCROLL, 10},     {SB_THUMBPOSITION, 9}, {SB_ENDSCROLL, 9}};
    // The step held at the upper end still reports position 10. The refused step has only its
    // SB_ENDSCROLL, which makes seven entries for four clicks.
    EXPECT_EQ(scrolls, dlg.spinScrolls);
}

TEST(ProgressCtrl, PositionStaysInRangeAndStepWrapsToTheStart) {
    ControlsDLG dlg;
    dlg.script = [](ControlsDLG& d) {
        CProgressCtrl& bar = d.progressBar;
        bar.SetRange(0, 100);
        // SetPos returns the position before the call, here 0, and 150 is cut to 100.
        EXPECT_EQ(0, bar.SetPos(150));
        EXPECT_EQ(100, bar.GetPos());
        bar.SetPos(95);
        bar.SetStep(10);
        // StepIt also returns the old position. 95 + 10 passes the end by 5, and the bar goes on
        // from the start at 5.
        EXPECT_EQ(95, bar.StepIt());
        EXPECT_EQ(5, bar.GetPos());
        // The raw message has the same effect as the member function.
        bar.SendMessage(PBM_SETPOS, 40);
        EXPECT_EQ(40, bar.GetPos());
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
}

TEST(Controls, ControlsMadeByCodeBehaveLikeTemplateControls) {
    ControlsDLG dlg;
    int clicks = 0;
    dlg.script = [&](ControlsDLG& d) {
        // The box lives only inside the script, so its window is destroyed before the object goes
        // out of scope.
        CButton box;
        ASSERT_TRUE(box.Create("x", WS_CHILD | WS_VISIBLE | BS_CHECKBOX | BS_MULTILINE,
                               CRect(50, 40, 470, 90), &d, 33004));
        EXPECT_EQ(&box, d.GetDlgItem(33004));
        EXPECT_EQ(33004, box.GetDlgCtrlID());
        CRect r;
        box.GetClientRect(&r);
        // The client area starts at 0, 0, and its size comes from the rectangle given: 470 - 50
        // wide and 90 - 40 high.
        EXPECT_EQ(CRect(0, 0, 420, 50), r);
        Click(box.GetWidget());
        // This keeps the check state after the click and not a count. BS_CHECKBOX is not an
        // automatic style and no handler is set for 33004, so the box stays unchecked.
        clicks = box.GetCheck();
        box.DestroyWindow();
        EXPECT_EQ(nullptr, d.GetDlgItem(33004));
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(BST_UNCHECKED, clicks);
}

TEST(DateTimeCtrl, HoldsALocalTimeAndReportsOnlyTheUsersChanges) {
    ControlsDLG dlg;
    dlg.script = [](ControlsDLG& d) {
        // Control 190 has no member of its own. The cast relies on the dialog making a
        // CDateTimeCtrl for it.
        auto* picker = static_cast<CDateTimeCtrl*>(d.GetDlgItem(190));
        const CTime when(2023, 5, 6, 7, 8, 9);
        EXPECT_TRUE(picker->SetTime(&when));
        CTime back;
        EXPECT_EQ(GDT_VALID, picker->GetTime(back));
        EXPECT_EQ(when.GetTime(), back.GetTime());
        // A null time is refused; this picker cannot be set to hold none.
        EXPECT_FALSE(picker->SetTime(nullptr));
        const CTime low(2020, 1, 1, 0, 0, 0);
        const CTime high(2024, 12, 31, 0, 0, 0);
        EXPECT_TRUE(picker->SetRange(&low, &high));
        const CTime outside(2030, 1, 1, 0, 0, 0);
        EXPECT_FALSE(picker->SetTime(&outside));
        // Neither setting the time nor setting the range counts as a change by the user.
        EXPECT_EQ(0, d.dateChanges);
        auto* edit = static_cast<QDateTimeEdit*>(picker->GetWidget());
        // The Up key changes the current section, so the year is chosen first. 2023 becomes 2024,
        // and 6 May 2024 is still inside the range.
        edit->setCurrentSection(QDateTimeEdit::YearSection);
        PressKey(edit, Qt::Key_Up);
        EXPECT_EQ(1, d.dateChanges);
        picker->GetTime(back);
        EXPECT_EQ(2024, back.GetYear());
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
}

// A time picker shows the time of day of any date: the settings dialogs take the date from a date
// picker and the time from it.
TEST(DateTimeCtrl, ATimePickerTakesTheTimeOfAnyDay) {
    ControlsDLG dlg;
    dlg.script = [](ControlsDLG& d) {
        auto* picker = static_cast<CDateTimeCtrl*>(d.GetDlgItem(191));
        const CTime low(2000, 1, 1, 0, 0, 0);
        const CTime high(2099, 12, 31, 23, 59, 59);
        EXPECT_TRUE(picker->SetRange(&low, &high));
        const CTime when(2024, 5, 1, 13, 5, 9);
        EXPECT_TRUE(picker->SetTime(&when));
        CTime back;
        EXPECT_EQ(GDT_VALID, picker->GetTime(back));
        // Only the time of day is compared; what date the picker returns is left open.
        EXPECT_EQ(13, back.GetHour());
        EXPECT_EQ(5, back.GetMinute());
        EXPECT_EQ(9, back.GetSecond());
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
}

TEST(ToolTipCtrl, PutsTipsOnTheToolsWhileActive) {
    ControlsDLG dlg;
    dlg.script = [](ControlsDLG& d) {
        CToolTipCtrl tips;
        // Tools can be added only after Create; before that AddTool returns false.
        EXPECT_FALSE(tips.AddTool(&d.manualButton, "x")); // not created yet
        ASSERT_TRUE(tips.Create(&d));
        EXPECT_TRUE(tips.AddTool(&d.manualButton, CString::FromUtf8("手動で切り替え")));
        EXPECT_TRUE(tips.AddTool(&d.slider, "slider"));
        EXPECT_EQ(2, tips.GetToolCount());
        // A tip is the Qt tool tip of the tool's own widget, so it can be read there without
        // hovering.
        EXPECT_EQ(QString("手動で切り替え"), d.manualButton.GetWidget()->toolTip());
        tips.UpdateTipText("new", &d.slider);
        EXPECT_EQ(QString("new"), d.slider.GetWidget()->toolTip());
        tips.Activate(FALSE);
        // Deactivating empties the widgets' tips but keeps the texts, so activating again brings
        // back the updated "new".
        EXPECT_TRUE(d.manualButton.GetWidget()->toolTip().isEmpty());
        tips.Activate(TRUE);
        EXPECT_EQ(QString("new"), d.slider.GetWidget()->toolTip());
        tips.DelTool(&d.slider);
        EXPECT_EQ(1, tips.GetToolCount());
        // Removing a tool also takes its tip off the widget.
        EXPECT_TRUE(d.slider.GetWidget()->toolTip().isEmpty());
    };
    EXPECT_EQ(IDOK, dlg.DoModal());
}

} // namespace
