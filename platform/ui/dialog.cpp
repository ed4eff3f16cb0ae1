/*
 * Turns a dialog template into a live Qt window with child controls and runs it, modally or not.
 * DoModal and Create both build through MakeWindow, which sends WM_INITDIALOG before the window is
 * shown, so a handler may end or destroy the dialog before its caller continues. Escape and the
 * close message become IDCANCEL commands and Enter a button's command; the message map leads IDOK
 * and IDCANCEL to OnOK and OnCancel, which finish in EndDialog. A shared list holds raw pointers
 * to the dialogs that have a window, so each must leave it before it dies.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/control_widgets.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_handle.h"
#include "platform/ui/window_placement.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cstdio>

using ui_detail::WindowHandle;

namespace {

// The top-level window of a dialog: Qt's own closing and keys are left to the dialog's messages.
class DialogWidget : public ui_detail::WndWidget<QDialog> {
public:
    explicit DialogWidget(QWidget* parent) : ui_detail::WndWidget<QDialog>(parent) {}

    // QDialog would hide the window and set its own result in these three. They are empty so that
    // the dialog's result comes from EndDialog alone.
    void done(int) override {}
    void accept() override {}
    void reject() override {}

protected:
    // QDialog would click a button on Enter and reject on Escape; ignoring the key leaves both to
    // PreTranslateMessage.
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

// Raw pointers, not owned: MakeWindow appends and ForgetWindow removes.
std::vector<CDialog*>& OpenDialogs() {
    static std::vector<CDialog*> dialogs;
    return dialogs;
}

// CustomizeWindowHint switches off Qt's default decorations, so the title bar carries just what
// the style asks for. The system menu and the two boxes count only together with a caption.
Qt::WindowFlags FlagsFor(DWORD style) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    // WS_CAPTION is made of two bits, WS_BORDER among them, so the whole mask is compared: a style
    // with just WS_BORDER must not get a title bar.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
        if (style & WS_SYSMENU) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        }
        if (style & WS_MINIMIZEBOX) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        if (style & WS_MAXIMIZEBOX) {
            flags |= Qt::WindowMaximizeButtonHint;
        }
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    return flags;
}

// True for a multi-line edit that keeps Enter as a line break. ES_WANTRETURN on a single-line edit
// has no effect, because the widget must also be a QPlainTextEdit. Null is accepted and gives
// false.
bool WantsReturn(const QWidget* w) {
    const WindowHandle* h = w != nullptr ? WindowHandle::ForWidget(w) : nullptr;
    return h != nullptr && h->controlClass == ControlClass::Edit && (h->style & ES_WANTRETURN) != 0 &&
           dynamic_cast<const QPlainTextEdit*>(w) != nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd), templateId_(nIDTemplate) {}

CDialog::~CDialog() {
    ForgetWindow();
}

// Answers a copy, so a caller can walk it while dialogs open and close; a dialog that closes
// meanwhile is still in that copy.
std::vector<CDialog*> CDialog::GetOpenDialogs() {
    return OpenDialogs();
}

// May run more than once for one window (WM_DESTROY, the end of DoModal, the destructor): when the
// dialog is no longer listed, nothing is erased.
void CDialog::ForgetWindow() {
    auto& open = OpenDialogs();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

// Fails only before a window exists, with the reason in error_. After that it answers true even if
// the WM_INITDIALOG handler destroyed the window, so callers must fetch the widget again and test
// it.
bool CDialog::MakeWindow(UINT nIDTemplate, bool modal) {
    error_.clear();
    if (GetWidget() != nullptr) {
        error_ = "the dialog already has a window";
        return false;
    }
    // Widgets need a QApplication; the cast also fails for a plain QCoreApplication and for no
    // application at all.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        error_ = "no Qt application";
        return false;
    }
    std::shared_ptr<const DialogTemplate> dialogTemplate;
    if (LoadDialogTemplate(nIDTemplate, &dialogTemplate, &error_) != ResourceStatus::Ok) {
        return false;
    }
    templateId_ = nIDTemplate;
    QWidget* owner = m_pParentWnd != nullptr ? m_pParentWnd->GetWidget() : nullptr;
    // A modal dialog without a parent is owned by the active modal window if there is one, so that
    // a nested run stays above the dialog that started it. A modeless one stays without an owner.
    if (owner == nullptr && modal) {
        owner = QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()
                                                             : QApplication::activeWindow();
    }
    auto* widget = new DialogWidget(owner != nullptr ? owner->window() : nullptr);
    widget->setWindowFlags(FlagsFor(dialogTemplate->style));
    WindowHandle* h = widget->Handle();
    h->style = dialogTemplate->style;
    h->exStyle = dialogTemplate->exStyle;
    h->paintsItself = true;
    widget->setMouseTracking(true);
    widget->setWindowTitle(Utf8ToQString(dialogTemplate->caption));
    const QFont font = DialogFont(dialogTemplate->faceName, dialogTemplate->pointSize);
    widget->setFont(font);
    // Must be set before the sizes and control rectangles below are converted, and before
    // WM_INITDIALOG, whose handler may call MapDialogRect.
    units_ = DialogBaseUnits::ForFont(font);
    const QSize client(units_.XToPixels(dialogTemplate->cx), units_.YToPixels(dialogTemplate->cy));
    if (dialogTemplate->style & WS_THICKFRAME) {
        widget->resize(client);
    } else {
        widget->setFixedSize(client);
    }
    if (dialogTemplate->exStyle & WS_EX_TOPMOST) {
        widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    AttachWidget(widget, true);
    OpenDialogs().push_back(this);
    // Reset for each window, since the same object can be made again with another template. A
    // default push button in the template replaces it below; with several, the last one counts.
    defId_ = IDOK;
    for (const DialogControl& control : dialogTemplate->controls) {
        ui_detail::ControlParams params;
        params.controlClass = control.controlClass;
        params.id = control.id;
        params.text = Utf8ToQString(control.text);
        params.rect = QRect(units_.XToPixels(control.x), units_.YToPixels(control.y),
                            units_.XToPixels(control.cx), units_.YToPixels(control.cy));
        params.style = control.style;
        params.exStyle = control.exStyle;
        QWidget* child = ui_detail::CreateControl(params, widget);
        WindowHandle::ForWidget(child)->AdoptLayerObject(ui_detail::MakeLayerObject(control.controlClass));
        // The button type is a number in the low bits, not a set of flags: an automatic check box
        // is 3 and shares a bit with BS_DEFPUSHBUTTON, which is 1, so the masked value is compared
        // as a whole.
        if (control.controlClass == ControlClass::Button &&
            (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            defId_ = static_cast<UINT>(control.id);
        }
    }
    CenterWindow();
    // Remembered before the handler runs, to tell afterwards whether the handler moved the window.
    const QPoint centred = widget->pos();
    // The handler may destroy the window; the guard then turns null, and the pointer must not be
    // used.
    QPointer<QWidget> guard(widget);
    // A nonzero answer asks for the focus to be put on the first control; with FALSE the handler
    // has placed it itself.
    if (SendMessage(WM_INITDIALOG, 0, 0) != FALSE && guard && GetWidget() == widget) {
        NextDlgCtrl();
    }
    // A dialog that grew while it set up is kept inside the screen's work area; one that put
    // itself somewhere (the main window at its saved place) stays there, as the system leaves it.
    if (guard && GetWidget() == widget && widget->pos() == centred) {
        KeepTopLevelWindowInWorkArea(widget);
    }
    return true;
}

// The end state is cleared before the window is made, because OnInitDialog may already call
// EndDialog. In that case the window is never shown and the code given there is returned.
INT_PTR CDialog::DoModal() {
    ended_ = false;
    result_ = 0;
    if (!MakeWindow(templateId_, true)) {
        std::fprintf(stderr, "Corvane: dialog %u cannot be shown: %s\n", templateId_, error_.c_str());
        return -1;
    }
    QWidget* widget = GetWidget();
    if (!ended_ && widget != nullptr) {
        widget->setWindowModality(Qt::ApplicationModal);
        widget->show();
        QEventLoop loop;
        loop_ = &loop;
        // Tested again because showing the window can run handlers that call EndDialog. An exit()
        // given before exec() is forgotten when exec() starts, so the loop would not end.
        if (!ended_) {
            loop.exec(QEventLoop::DialogExec);
        }
        // The loop is a local object; EndDialog must not find a pointer to it after this run.
        loop_ = nullptr;
    }
    DestroyWindow();
    ForgetWindow();
    return result_;
}

// A null parent keeps the one given to the constructor.
BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    if (pParentWnd != nullptr) {
        m_pParentWnd = pParentWnd;
    }
    ended_ = false;
    if (!MakeWindow(nIDTemplate, false)) {
        std::fprintf(stderr, "Corvane: dialog %u cannot be made: %s\n", nIDTemplate, error_.c_str());
        return FALSE;
    }
    QWidget* widget = GetWidget();
    const WindowHandle* h = widget != nullptr ? WindowHandle::ForWidget(widget) : nullptr;
    if (h != nullptr && (h->style & WS_VISIBLE) != 0) {
        widget->show();
    }
    return TRUE;
}

// With a loop running this only asks it to stop, and DoModal destroys the window. Without one
// (during WM_INITDIALOG, or modeless) the window is just hidden, and a modeless one stays in the
// open list until it is destroyed.
void CDialog::EndDialog(int nResult) {
    result_ = nResult;
    ended_ = true;
    if (loop_ != nullptr) {
        loop_->exit(nResult);
    } else if (QWidget* widget = GetWidget()) {
        widget->hide();
    }
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// Loads the controls from the members; an override that does not call this must do so itself. TRUE
// lets MakeWindow choose the focus.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// A refused value keeps the dialog open, with its result unchanged.
void CDialog::OnOK() {
    if (!UpdateData(TRUE)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_DESTROY:
        ForgetWindow();
        return CWnd::DefWindowProc(message, wParam, lParam);
    // Sent as a command so that an overridden OnCancel decides. The base class is not called, so
    // closing does not destroy the window here. Without a cancel button the command still goes
    // out, with a handle of 0.
    case WM_CLOSE: {
        CWnd* cancel = GetDlgItem(IDCANCEL);
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), cancel != nullptr ? cancel->m_hWnd : 0);
        return 0;
    }
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// TRUE means the key is used up; FALSE lets it go on to the focused control.
BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (pMsg == nullptr || pMsg->message != WM_KEYDOWN) {
        return FALSE;
    }
    if (pMsg->wParam == VK_ESCAPE) {
        CWnd* cancel = GetDlgItem(IDCANCEL);
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), cancel != nullptr ? cancel->m_hWnd : 0);
        return TRUE;
    }
    if (pMsg->wParam == VK_RETURN) {
        QWidget* focus = GetWidget() != nullptr ? GetWidget()->focusWidget() : nullptr;
        if (WantsReturn(focus)) {
            return FALSE;
        }
        const WindowHandle* focused = focus != nullptr ? WindowHandle::ForWidget(focus) : nullptr;
        // A focused push button takes precedence over the default one: with IDOK as default and
        // the focus on Cancel, Enter sends IDCANCEL.
        if (focused != nullptr && focused->isControl && dynamic_cast<QPushButton*>(focus) != nullptr &&
            focus->window() == GetWidget()) {
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(focused->controlId), BN_CLICKED),
                        focused->hwnd);
            return TRUE;
        }
        CWnd* button = GetDlgItem(static_cast<int>(defId_));
        // A disabled default button swallows Enter. An id without a button still sends its
        // command, so OnOK is reached in a dialog that has no OK button.
        if (button == nullptr || button->IsWindowEnabled()) {
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(defId_), BN_CLICKED),
                        button != nullptr ? button->m_hWnd : 0);
        }
        return TRUE;
    }
    return FALSE;
}

void CDialog::MapDialogRect(RECT* rect) const {
    if (rect != nullptr) {
        *rect = units_.ToPixels(CRect(*rect));
    }
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl != nullptr) {
        pWndCtrl->SetFocus();
    }
}

// Walks Qt's focus chain, which is a ring, and stops on returning to the focused control. If
// nothing is eligible the focus stays where it is.
void CDialog::NextDlgCtrl() const {
    QWidget* widget = GetWidget();
    if (widget == nullptr) {
        return;
    }
    QWidget* focus = widget->focusWidget();
    QWidget* next = focus != nullptr ? focus->nextInFocusChain() : widget->nextInFocusChain();
    for (QWidget* w = next; w != nullptr && w != focus; w = w->nextInFocusChain()) {
        // Tests isHidden, not isVisible: MakeWindow calls this before the dialog is shown, when no
        // control is visible yet.
        if (w->window() == widget && w != widget && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            !w->isHidden()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        // With no focused control to stop at, reaching the dialog itself means the ring has been
        // walked once.
        if (w == widget && focus == nullptr) {
            break;
        }
    }
}

// The same walk backwards, but without a focused control it does nothing, where NextDlgCtrl starts
// from the dialog.
void CDialog::PrevDlgCtrl() const {
    QWidget* widget = GetWidget();
    QWidget* focus = widget != nullptr ? widget->focusWidget() : nullptr;
    if (focus == nullptr) {
        return;
    }
    for (QWidget* w = focus->previousInFocusChain(); w != nullptr && w != focus;
         w = w->previousInFocusChain()) {
        if (w->window() == widget && w != widget && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            !w->isHidden()) {
            w->setFocus(Qt::BacktabFocusReason);
            return;
        }
    }
}
