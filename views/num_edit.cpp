/*
 * Filters typing at two points. OnChar passes a character on to CEdit only when AcceptsChar takes
 * it against the current text, and an event filter swallows the paste key before the widget
 * handles it. OnAttached installs that filter once a widget exists.
 */
#include "views/num_edit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

// Drops the paste key (the context menu's paste is left alone).
class CNumEdit::PasteFilter : public QObject {
public:
    explicit PasteFilter(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

BEGIN_MESSAGE_MAP(CNumEdit, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

CNumEdit::~CNumEdit() = default;

void CNumEdit::OnAttached() {
    CEdit::OnAttached();
    // The pointer turns null when the widget deletes its child, so a repeated call adds no second
    // filter.
    if (QWidget* w = GetWidget(); w != nullptr && m_filter == nullptr) {
        auto* filter = new PasteFilter(w);
        w->installEventFilter(filter);
        m_filter = filter;
    }
}

bool CNumEdit::AcceptsChar(UINT nChar, const CString& text) {
    if (nChar >= '0' && nChar <= '9') {
        return true;
    }
    if (nChar == '.') {
        // The text is the one before the character goes in: "12" takes a point, "1.2" refuses
        // another.
        return text.IsEmpty() || text.Find('.') < 0;
    }
    return nChar == VK_BACK;
}

void CNumEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CString text;
    GetWindowText(text);
    if (AcceptsChar(nChar, text)) {
        CEdit::OnChar(nChar, nRepCnt, nFlags);
    }
}
