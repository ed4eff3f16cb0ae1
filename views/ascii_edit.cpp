#include "views/ascii_edit.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QWidget>
#include <algorithm>

// Lets the paste key through only while the clipboard holds plain ASCII text.
class CAsciiEdit::PasteFilter : public QObject {
public:
    PasteFilter(CAsciiEdit* owner, QObject* parent) : QObject(parent), owner_(owner) {}

    void Forget() { owner_ = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (owner_ != nullptr && owner_->IsAsciiOnly() && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && !ClipboardIsAscii()) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CAsciiEdit* owner_;
};

BEGIN_MESSAGE_MAP(CAsciiEdit, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

CAsciiEdit::~CAsciiEdit() {
    if (auto* filter = dynamic_cast<PasteFilter*>(m_filter.data())) {
        filter->Forget();
    }
}

void CAsciiEdit::OnAttached() {
    CEdit::OnAttached();
    if (QWidget* w = GetWidget(); w != nullptr && m_filter == nullptr) {
        auto* filter = new PasteFilter(this, w);
        w->installEventFilter(filter);
        m_filter = filter;
        w->setAttribute(Qt::WA_InputMethodEnabled, !m_bAsciiOnly);
    }
}

void CAsciiEdit::SetAsciiOnly(BOOL bOn) {
    m_bAsciiOnly = bOn ? 1 : 0;
    // Text composed by an input method arrives without key characters: none while the filter is on.
    if (QWidget* w = GetWidget()) {
        w->setAttribute(Qt::WA_InputMethodEnabled, !m_bAsciiOnly);
    }
}

bool CAsciiEdit::ClipboardIsAscii() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (data == nullptr || !data->hasText()) {
        return false;
    }
    // Any character outside ASCII would put a byte with its top bit set into the code page's text.
    const QString text = data->text();
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

void CAsciiEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (m_bAsciiOnly && nChar >= 128) {
        return;
    }
    CEdit::OnChar(nChar, nRepCnt, nFlags);
}
