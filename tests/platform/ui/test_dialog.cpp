/*
 * Runs small test dialogs through DoModal and checks their result codes, keys, messages, colours
 * and placement. DoModal blocks, so a test first hands WhenShown the clicks or key presses to make
 * once the window is up, and reads the outcome after DoModal returns. The dialogs carry
 * std::function hooks and recording fields, which let a test supply a handler's body and see which
 * handlers ran. Hooks and callbacks capture the test's locals by reference, so those locals must
 * outlive the run.
 */
#include "platform/core/thread.h"
#include "platform/ui/button.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/static_ctrl.h"
#include "platform/ui/ui_dispatcher.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <gtest/gtest.h>

using namespace ui_test;

namespace {

constexpr UINT kWorkerMessage = WM_USER + 100;

// The small dialog 60002: "本文" static 10, button 20 "実行", default button IDOK.
class SmallDLG : public CDialog {
public:
    SmallDLG() : CDialog(60002) {}

    // Left empty, the hook makes button 20 do nothing. It stays set between runs of the same
    // object, so a later DoModal in a test still uses it.
    std::function<void(SmallDLG&)> onRun;
    std::function<LRESULT(WPARAM)> onWorker;
    // Gets an entry from OnOK and OnCancel but not from a direct EndDialog, which is how a test
    // tells the two ways of closing apart. It is not cleared between runs.
    std::vector<UINT> log;

protected:
    void OnRun() {
        if (onRun) {
            onRun(*this);
        }
    }
    // The hook's result becomes the answer that a SendMessage caller receives, and 0 stands in
    // when no hook is set.
    LRESULT OnWorkerMessage(WPARAM wParam, LPARAM) { return onWorker ? onWorker(wParam) : 0; }
    void OnOK() override {
        log.push_back(IDOK);
        CDialog::OnOK();
    }
    void OnCancel() override {
        log.push_back(IDCANCEL);
        CDialog::OnCancel();
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SmallDLG, CDialog)
ON_BN_CLICKED(20, &SmallDLG::OnRun)
ON_MESSAGE(kWorkerMessage, &SmallDLG::OnWorkerMessage)
END_MESSAGE_MAP()

TEST(DialogModal, EndDialogFromAHandlerReturnsItsCodeAfterTheHandlerRanToItsEnd) {
    SmallDLG dlg;
    bool handlerFinished = false;
    CString textAfterEnd;
    dlg.onRun = [&](SmallDLG& d) {
        // EndDialog sets the result without leaving the handler, so the text can still be read
        // below.
        d.EndDialog(7);
        // The window is still there until the handler returns.
        d.GetDlgItemText(10, textAfterEnd);
        handlerFinished = true;
    };
    WhenShown([&]() { Click(Item(dlg, 20)); });
    EXPECT_EQ(7, dlg.DoModal());
    EXPECT_TRUE(handlerFinished);
    EXPECT_EQ(CString::FromUtf8("本文"), textAfterEnd);
    // Once DoModal has returned, the C++ object lives on without a window.
    EXPECT_EQ(0, dlg.m_hWnd);
    EXPECT_EQ(nullptr, dlg.GetWidget());
}

TEST(DialogModal, NestedRunsEndInnermostFirst) {
    SmallDLG outer;
    SmallDLG inner;
    std::vector<std::string> order;
    INT_PTR innerResult = 0;
    outer.onRun = [&](SmallDLG&) {
        // Arranged inside the outer handler, because inner.DoModal blocks and a click set up after
        // it would come too late.
        WhenShown([&]() { Click(Item(inner, 20)); });
        innerResult = inner.DoModal();
        order.push_back("inner returned");
    };
    inner.onRun = [&](SmallDLG& self) {
        // Ending the outer dialog from inside the inner run waits for the inner run to finish.
        outer.EndDialog(9);
        // The inner run ends with 3 and its DoModal returns into the outer handler. Only when that
        // handler finishes does the outer run end with the 9 set earlier.
        self.EndDialog(3);
        order.push_back("inner handler done");
    };
    WhenShown([&]() { Click(Item(outer, 20)); });
    EXPECT_EQ(9, outer.DoModal());
    EXPECT_EQ(3, innerResult);
    EXPECT_EQ((std::vector<std::string>{"inner handler done", "inner returned"}), order);
}

TEST(DialogModal, OneObjectRunsSeveralTimes) {
    SmallDLG dlg;
    for (int round = 0; round < 3; ++round) {
        // Each round makes a new window, so the click has to be arranged again.
        WhenShown([&]() { Click(Item(dlg, IDOK)); });
        EXPECT_EQ(IDOK, dlg.DoModal());
    }
    EXPECT_EQ((std::vector<UINT>{IDOK, IDOK, IDOK}), dlg.log);
}

// Both failures give -1, so LastError must tell them apart: it names the id when no template
// exists, and the line when the template cannot be read.
TEST(DialogModal, MissingTemplateIsAnErrorResult) {
    CDialog missing(59999);
    EXPECT_EQ(-1, missing.DoModal());
    EXPECT_NE(std::string::npos, missing.LastError().find("59999"));
    CDialog broken(60005);
    EXPECT_EQ(-1, broken.DoModal());
    EXPECT_NE(std::string::npos, broken.LastError().find("line 6"));
}

TEST(DialogKeys, EscapeCancelsAndEnterPressesTheDefaultButton) {
    SmallDLG dlg;
    WhenShown([&]() { PressKey(Item(dlg, 20), Qt::Key_Escape); });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());

    // Enter on a push button that has the focus presses that button.
    dlg.onRun = [](SmallDLG& d) { d.EndDialog(20); };
    WhenShown([&]() {
        Item(dlg, 20)->setFocus();
        PressKey(Item(dlg, 20), Qt::Key_Return, "\r");
    });
    EXPECT_EQ(20, dlg.DoModal());

    // Elsewhere Enter presses the default button.
    WhenShown([&]() {
        dlg.GetWidget()->setFocus();
        PressKey(dlg.GetWidget(), Qt::Key_Return, "\r");
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    // The second run left through onRun with 20 and so added no entry.
    EXPECT_EQ((std::vector<UINT>{IDCANCEL, IDOK}), dlg.log);
}

// A dialog that swallows Enter and Escape, as the progress dialog does.
class NoKeysDLG : public SmallDLG {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
            ++swallowed;
            // TRUE ends the handling of the key here, before the dialog can turn it into OnOK or
            // OnCancel.
            return TRUE;
        }
        return SmallDLG::PreTranslateMessage(pMsg);
    }
    int swallowed = 0;
};

TEST(DialogKeys, PreTranslateMessageSeesKeysOfChildControlsFirst) {
    NoKeysDLG dlg;
    dlg.onRun = [](SmallDLG& d) { d.EndDialog(5); };
    WhenShown([&]() {
        PressKey(Item(dlg, 20), Qt::Key_Escape);
        PressKey(Item(dlg, IDOK), Qt::Key_Return, "\r");
        PressKey(dlg.GetWidget(), Qt::Key_Escape);
        Click(Item(dlg, 20));
    });
    EXPECT_EQ(5, dlg.DoModal());
    // Escape on button 20, Enter on IDOK and Escape on the dialog itself make three. The click is
    // no key message, so it still reaches onRun and ends the run with 5.
    EXPECT_EQ(3, dlg.swallowed);
    EXPECT_TRUE(dlg.log.empty());
}

TEST(DialogThreads, MessagesFromAWorkerAreHandledOnTheUserInterfaceThread) {
    SmallDLG dlg;
    std::vector<WPARAM> received;
    bool allOnUiThread = true;
    LRESULT sentAnswer = 0;
    CWinThread worker;
    dlg.onWorker = [&](WPARAM wParam) {
        allOnUiThread = allOnUiThread && IsUiThread();
        received.push_back(wParam);
        if (wParam == 3) {
            dlg.EndDialog(IDOK);
        }
        return static_cast<LRESULT>(wParam * 10);
    };
    WhenShown([&]() {
        // The handle is copied on the user interface thread, so the worker never reads the dialog
        // object.
        const HWND target = dlg.m_hWnd;
        worker.Create([target, &sentAnswer]() {
            ::PostMessage(target, kWorkerMessage, 1, 0);
            // SendMessage waits for the handler's answer, 2 * 10 = 20, so message 3, which closes
            // the dialog, cannot be posted before 2 has been handled.
            sentAnswer = ::SendMessage(target, kWorkerMessage, 2, 0);
            ::PostMessage(target, kWorkerMessage, 3, 0);
            return 0u;
        });
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    // The worker must have finished before sentAnswer is read and before the locals it refers to
    // go away.
    ASSERT_EQ(WAIT_OBJECT_0, worker.Wait(10000));
    EXPECT_TRUE(allOnUiThread);
    EXPECT_EQ((std::vector<WPARAM>{1, 2, 3}), received);
    EXPECT_EQ(20, sentAnswer);
    // The window is gone: posting to it fails instead of reaching a dead object.
    EXPECT_FALSE(::PostMessage(dlg.m_hWnd, kWorkerMessage, 4, 0));
}

TEST(DialogThreads, AMessagePostedToAWindowThatWentIsDropped) {
    SmallDLG dlg;
    HWND gone = 0;
    int handled = 0;
    dlg.onWorker = [&](WPARAM) { return static_cast<LRESULT>(++handled); };
    WhenShown([&]() {
        // Kept aside because m_hWnd is 0 after the run. The post and EndDialog share one callback,
        // so the message is still waiting when the dialog is told to end.
        gone = dlg.m_hWnd;
        ::PostMessage(gone, kWorkerMessage, 0, 0);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    // Gives a leftover message its chance to arrive late, without which a count of 0 would prove
    // little.
    QApplication::processEvents();
    EXPECT_EQ(0, handled);
    EXPECT_FALSE(IsWindow(gone));
}

// A static that picks its own colours when its parent leaves them to it.
class GreenStatic : public CStatic {
public:
    // A member, because CtlColor returns its address and the brush must still exist when the
    // painting uses it.
    CBrush brush{RGB(0, 200, 0)};

protected:
    HBRUSH CtlColor(CDC*, UINT) { return &brush; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(GreenStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class ColourDLG : public SmallDLG {
public:
    CBrush blue{RGB(0, 0, 255)};
    GreenStatic label;
    bool leaveToControl = false;
    std::vector<UINT> kinds;

protected:
    // Ties label to control 10, so that OnCtlColor can recognise it by comparing pointers.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 10, label); }
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
        kinds.push_back(nCtlColor);
        // The base answer stands for other controls, and for the label when leaveToControl is set,
        // which lets the label's own CtlColor decide.
        HBRUSH brush = SmallDLG::OnCtlColor(pDC, pWnd, nCtlColor);
        if (pWnd == &label && !leaveToControl) {
            pDC->SetTextColor(RGB(255, 0, 0));
            // Keeps the text from filling its own background over the blue brush.
            pDC->SetBkMode(TRANSPARENT);
            brush = &blue;
        }
        return brush;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ColourDLG, SmallDLG)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

QImage Painted(QWidget* w) {
    w->grab(); // the colours asked for during one paint show from the next
    return w->grab().toImage();
}

TEST(DialogColours, TheParentsColourHandlerPaintsItsControlsElseTheControlsOwn) {
    ColourDLG dlg;
    QImage byParent;
    QImage byControl;
    WhenShown([&]() {
        QWidget* label = dlg.label.GetWidget();
        byParent = Painted(label);
        dlg.leaveToControl = true;
        byControl = Painted(label);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_FALSE(byParent.isNull());
    // The bottom right corner is used as a spot of plain background, away from the text.
    EXPECT_EQ(QColor(0, 0, 255), byParent.pixelColor(byParent.width() - 1, byParent.height() - 1));
    bool redText = false;
    // Where the glyphs fall depends on the font, so one pure red pixel anywhere is enough.
    for (int y = 0; y < byParent.height(); ++y) {
        for (int x = 0; x < byParent.width(); ++x) {
            redText = redText || byParent.pixelColor(x, y) == QColor(255, 0, 0);
        }
    }
    EXPECT_TRUE(redText);
    EXPECT_EQ(QColor(0, 200, 0), byControl.pixelColor(byControl.width() - 1, byControl.height() - 1));
    EXPECT_NE(dlg.kinds.end(), std::find(dlg.kinds.begin(), dlg.kinds.end(), CTLCOLOR_STATIC));
    EXPECT_NE(dlg.kinds.end(), std::find(dlg.kinds.begin(), dlg.kinds.end(), CTLCOLOR_BTN));
}

TEST(DialogGeometry, TheProgramResizesAFixedDialogAndMovesItsControls) {
    SmallDLG dlg;
    CRect before;
    CRect after;
    CRect button;
    WhenShown([&]() {
        dlg.GetWindowRect(&before);
        dlg.MoveWindow(before.left, before.top, before.Width(), before.Height() + 120);
        dlg.GetWindowRect(&after);
        CWnd* run = dlg.GetDlgItem(20);
        // A control is moved in its parent's client coordinates but GetWindowRect answers in
        // screen coordinates, hence the ScreenToClient below. With a height of 300 the button
        // spans 10 to 110 across and 260 to 290 down.
        run->MoveWindow(10, after.Height() - 40, 100, 30);
        run->GetWindowRect(&button);
        dlg.ScreenToClient(&button);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(before.Width(), after.Width());
    EXPECT_EQ(before.Height() + 120, after.Height());
    EXPECT_EQ(CRect(10, after.Height() - 40, 110, after.Height() - 10), button);
}

} // namespace
