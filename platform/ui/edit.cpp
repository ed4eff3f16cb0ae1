/*
 * Makes the single-line and multi-line edit widgets and drives both through CEdit, which finds out
 * at each call which kind it holds. Each widget carries its own small state, the text limit and a
 * flag raised while WM_SETTEXT runs. Typed characters pass through DefWindowProc, which drops
 * those that break the digits-only style or the limit before the base class sees them. Changes
 * come back from Qt's signals as EN_CHANGE notifications to the parent.
 */
#include "platform/ui/edit.h"

#include "platform/ui/control_widgets.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_handle.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace ui_detail {

namespace {

// Bytes of the text in code page 932.
int ByteLength(const QString& text) {
    // The limit is compared in these bytes, not in characters: a Latin letter with a hiragana
    // gives 1 + 2 = 3.
    return FromQString(text).GetLength();
}

// State the edit keeps beside its widget.
struct EditState {
    // In bytes; 0 means no limit.
    UINT limit = 0;
    // True while WM_SETTEXT is handled, which silences EN_CHANGE of a multi-line edit.
    bool settingText = false;
};

class LineEditWidget : public WndWidget<QLineEdit> {
public:
    explicit LineEditWidget(QWidget* parent) : WndWidget<QLineEdit>(parent) {}
    EditState state;
};

class TextEditWidget : public WndWidget<QPlainTextEdit> {
public:
    explicit TextEditWidget(QWidget* parent) : WndWidget<QPlainTextEdit>(parent) {}
    EditState state;
};

// Null for a null widget and for one not made here, even if it is a QLineEdit. The pointer lives
// inside the widget and dies with it.
EditState* StateOf(QWidget* w) {
    if (auto* line = dynamic_cast<LineEditWidget*>(w)) {
        return &line->state;
    }
    if (auto* text = dynamic_cast<TextEditWidget*>(w)) {
        return &text->state;
    }
    return nullptr;
}

QString SelectedText(QWidget* w) {
    if (auto* line = dynamic_cast<QLineEdit*>(w)) {
        return line->selectedText();
    }
    if (auto* text = dynamic_cast<QPlainTextEdit*>(w)) {
        return text->textCursor().selectedText();
    }
    return QString();
}

// A line break in a multi-line text is a single character here, so SetSel counts it as one
// position.
QString AllText(QWidget* w) {
    if (auto* line = dynamic_cast<QLineEdit*>(w)) {
        return line->text();
    }
    if (auto* text = dynamic_cast<QPlainTextEdit*>(w)) {
        return text->toPlainText();
    }
    return QString();
}

} // namespace

QWidget* CreateEditWidget(const ControlParams& params, QWidget* parent) {
    Qt::Alignment alignment = Qt::AlignLeft;
    // The low two bits hold the alignment as a number, so they are masked and compared, not tested
    // as flags.
    if ((params.style & 0x3) == ES_CENTER) {
        alignment = Qt::AlignHCenter;
    } else if ((params.style & 0x3) == ES_RIGHT) {
        alignment = Qt::AlignRight;
    }
    if ((params.style & ES_MULTILINE) != 0) {
        auto* edit = new TextEditWidget(parent);
        // Set before the signal is connected below, so the initial text sends no EN_CHANGE.
        edit->setPlainText(params.text);
        edit->setReadOnly((params.style & ES_READONLY) != 0);
        edit->setFrameShape((params.style & WS_BORDER) != 0 || (params.exStyle & WS_EX_CLIENTEDGE) != 0
                                ? QFrame::StyledPanel
                                : QFrame::NoFrame);
        edit->setVerticalScrollBarPolicy((params.style & WS_VSCROLL) != 0 ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy((params.style & WS_HSCROLL) != 0 ? Qt::ScrollBarAlwaysOn
                                                                            : Qt::ScrollBarAlwaysOff);
        // Either style for horizontal scrolling turns wrapping off; otherwise lines wrap at the
        // widget's width.
        edit->setLineWrapMode((params.style & (WS_HSCROLL | ES_AUTOHSCROLL)) != 0
                                  ? QPlainTextEdit::NoWrap
                                  : QPlainTextEdit::WidgetWidth);
        // Text set by the program does not count as a change of a multi-line edit.
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit]() {
            // Typing and ReplaceSel leave the flag down, so they are reported.
            if (!edit->state.settingText) {
                NotifyParent(edit, EN_CHANGE);
            }
        });
        return edit;
    }
    auto* edit = new LineEditWidget(parent);
    edit->setText(params.text);
    edit->setAlignment(alignment | Qt::AlignVCenter);
    edit->setReadOnly((params.style & ES_READONLY) != 0);
    edit->setFrame((params.style & WS_BORDER) != 0 || (params.exStyle & WS_EX_CLIENTEDGE) != 0);
    if ((params.style & ES_PASSWORD) != 0) {
        edit->setEchoMode(QLineEdit::Password);
    }
    // No flag is consulted here: a single-line edit reports text set by the program too, except
    // for the initial text, which is set before this connection.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit]() { NotifyParent(edit, EN_CHANGE); });
    return edit;
}

} // namespace ui_detail

using ui_detail::StateOf;

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControlWindow(ControlClass::Edit, "", dwStyle, rect, pParentWnd, nID);
}

// Requires the state and not just the Qt class, because the limit and the WM_SETTEXT handling
// depend on it.
bool CEdit::AcceptsWidget(QWidget* widget) const {
    return StateOf(widget) != nullptr;
}

// Not passed on to Qt, whose own maximum length counts characters and not bytes; DefWindowProc
// applies it to each typed character. Without a widget the call does nothing.
void CEdit::SetLimitText(UINT nMax) {
    if (ui_detail::EditState* state = StateOf(GetWidget())) {
        state->limit = nMax;
    }
}

UINT CEdit::GetLimitText() const {
    const ui_detail::EditState* state = StateOf(GetWidget());
    return state != nullptr ? state->limit : 0;
}

// Positions count characters of the widget's text. A start of -1 clears the selection and puts the
// cursor at 0; a negative or too large end means the end of the text, so (0, -1) on five
// characters selects 0 to 5.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
    QWidget* w = GetWidget();
    const int length = static_cast<int>(ui_detail::AllText(w).size());
    if (nStartChar == -1) {
        nStartChar = nEndChar = 0;
    }
    if (nEndChar < 0 || nEndChar > length) {
        nEndChar = length;
    }
    nStartChar = std::clamp(nStartChar, 0, length);
    if (auto* line = dynamic_cast<QLineEdit*>(w)) {
        // The length may be negative, which selects backwards: (9, 2) on five characters becomes
        // start 5 and length -3.
        line->setSelection(nStartChar, nEndChar - nStartChar);
    } else if (auto* text = dynamic_cast<QPlainTextEdit*>(w)) {
        QTextCursor cursor = text->textCursor();
        // The first call moves anchor and cursor together, the second only the cursor, which spans
        // the selection. textCursor() gives a copy, so it has to be set back.
        cursor.setPosition(nStartChar);
        cursor.setPosition(nEndChar, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
    }
}

// Without a selection both values are the cursor's position; without a widget both are 0.
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    nStartChar = nEndChar = 0;
    QWidget* w = GetWidget();
    if (auto* line = dynamic_cast<QLineEdit*>(w)) {
        // Qt answers -1 as the start when nothing is selected, hence the separate case.
        if (line->hasSelectedText()) {
            nStartChar = line->selectionStart();
            nEndChar = line->selectionEnd();
        } else {
            nStartChar = nEndChar = line->cursorPosition();
        }
    } else if (auto* text = dynamic_cast<QPlainTextEdit*>(w)) {
        const QTextCursor cursor = text->textCursor();
        nStartChar = cursor.selectionStart();
        nEndChar = cursor.selectionEnd();
    }
}

// In both kinds the insertion replaces the selection, or goes in at the cursor when there is none.
void CEdit::ReplaceSel(const char* text, BOOL) {
    QWidget* w = GetWidget();
    const QString value = ToQString(CString(text));
    if (auto* line = dynamic_cast<QLineEdit*>(w)) {
        line->insert(value);
    } else if (auto* edit = dynamic_cast<QPlainTextEdit*>(w)) {
        QString lines = value;
        // The document breaks lines at a single newline, so a pair must become one or it would
        // leave a stray character.
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        edit->insertPlainText(lines);
    }
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
    QWidget* w = GetWidget();
    if (auto* line = dynamic_cast<QLineEdit*>(w)) {
        line->setReadOnly(bReadOnly != FALSE);
        return TRUE;
    }
    if (auto* text = dynamic_cast<QPlainTextEdit*>(w)) {
        text->setReadOnly(bReadOnly != FALSE);
        return TRUE;
    }
    return FALSE;
}

int CEdit::GetLineCount() const {
    QWidget* w = GetWidget();
    if (auto* text = dynamic_cast<QPlainTextEdit*>(w)) {
        // Counts paragraphs, not wrapped rows: an empty text gives 1, and a text with one line
        // break gives 2.
        return text->document()->blockCount();
    }
    return w != nullptr ? 1 : 0;
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* w = GetWidget();
    ui_detail::EditState* state = StateOf(w);
    // Control characters such as Backspace (0x08) and Enter (0x0D) skip the checks, so a full edit
    // can still be shortened.
    if (message == WM_CHAR && state != nullptr && wParam >= 0x20 && wParam != 0x7F) {
        auto* h = ui_detail::WindowHandle::ForWidget(w);
        if ((h->style & ES_NUMBER) != 0 && (wParam < '0' || wParam > '9')) {
            return 0;
        }
        if (state->limit != 0) {
            const QString typed(QChar(static_cast<char16_t>(wParam)));
            // The selection is subtracted because the typed character replaces it. With a limit of
            // 8 and 8 bytes present, a two-byte character gives 10 and is refused; with 2 of those
            // bytes selected it gives 8 and passes.
            const int after = ui_detail::ByteLength(ui_detail::AllText(w)) -
                              ui_detail::ByteLength(ui_detail::SelectedText(w)) +
                              ui_detail::ByteLength(typed);
            if (after > static_cast<int>(state->limit)) {
                ui_detail::NotifyParent(w, EN_MAXTEXT);
                return 0;
            }
        }
    }
    if (message == WM_SETTEXT && state != nullptr) {
        state->settingText = true;
        const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
        // A handler run by the change may have destroyed the widget and the state with it, so the
        // flag is lowered only if the same state is still in place.
        if (StateOf(GetWidget()) == state) {
            state->settingText = false;
        }
        return result;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}
