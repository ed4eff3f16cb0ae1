/*
 * Checks which characters two filtering edit controls accept from typing and from pasting. Key
 * events are built by hand and sent to the control's Qt widget, and the window text is then read
 * back and compared. Paste tests fill the application clipboard first, because the paste is only a
 * Ctrl+V key event.
 */
#include "tests/views/views_test_support.h"
#include "views/ascii_edit.h"
#include "views/num_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace filter_edits_test {

using namespace views_test;

// sendEvent delivers synchronously, so the events can live on the stack and the text can be
// checked as soon as this returns.
void Key(QWidget* target, int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Digits get their own key code ('7' gives Key_0 + 7), but everything except digits and the point
// is sent as Key_A. For those characters only the event's text tells them apart.
void Type(QWidget* target, const QString& text) {
    for (QChar c : text) {
        Key(target,
            c.isDigit() ? Qt::Key_0 + c.digitValue()
            : c == '.'  ? Qt::Key_Period
                        : Qt::Key_A,
            QString(c));
    }
}

void Paste(QWidget* target) {
    Key(target, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
}

CString TextOf(CWnd& edit) {
    CString text;
    edit.GetWindowText(text);
    return text;
}

class FilterEdits : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(number_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 110, 30), &owner_, 6510));
        ASSERT_TRUE(ascii_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 40, 210, 60), &owner_, 20214));
    }

    OwnerWindow owner_;
    CNumEdit number_;
    CAsciiEdit ascii_;
};

TEST_F(FilterEdits, NumberEditTakesDigitsAndOnePoint) {
    QWidget* w = number_.GetWidget();
    // Only the second point is dropped; the 3 after it is still taken.
    Type(w, QStringLiteral("1.2.3"));
    EXPECT_EQ(TextOf(number_), CString("1.23"));
    Type(w, QStringLiteral("ab-"));
    EXPECT_EQ(TextOf(number_), CString("1.23"));
    // Backspace carries a control character as its text, which is neither digit nor point, yet it
    // must still delete.
    Key(w, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(TextOf(number_), CString("1.2"));
    // The clipboard holds digits only, so the unchanged text shows that the paste itself is
    // refused, not just unsuitable characters.
    QApplication::clipboard()->setText(QStringLiteral("99"));
    Paste(w);
    EXPECT_EQ(TextOf(number_), CString("1.2"));
}

TEST_F(FilterEdits, AsciiEditRefusesOtherCharactersOnlyWhileOn) {
    QWidget* w = ascii_.GetWidget();
    Key(w, Qt::Key_unknown, QString::fromUtf8("あ"));
    Type(w, QStringLiteral("a1"));
    EXPECT_EQ(TextOf(ascii_), CString::FromUtf8("あa1"));
    ascii_.SetWindowText("");
    ascii_.SetAsciiOnly(TRUE);
    Key(w, Qt::Key_unknown, QString::fromUtf8("あ"));
    Type(w, QStringLiteral("a1"));
    EXPECT_EQ(TextOf(ascii_), CString("a1"));
}

TEST_F(FilterEdits, AsciiEditPastesOnlyPlainAscii) {
    QWidget* w = ascii_.GetWidget();
    ascii_.SetAsciiOnly(TRUE);
    // One character outside ASCII refuses the whole paste; "abc" is not kept.
    QApplication::clipboard()->setText(QString::fromUtf8("abcé"));
    EXPECT_FALSE(CAsciiEdit::ClipboardIsAscii());
    Paste(w);
    EXPECT_EQ(TextOf(ascii_), CString(""));
    QApplication::clipboard()->setText(QStringLiteral("plain"));
    EXPECT_TRUE(CAsciiEdit::ClipboardIsAscii());
    Paste(w);
    EXPECT_EQ(TextOf(ascii_), CString("plain"));
}

} // namespace filter_edits_test
