// Input for the tests of the window layer: keys and clicks sent straight to widgets, steps that
// run once the next modal loop is up, and the widgets of a dialog's items.
#pragma once

#include "platform/ui/wnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace ui_test {

// Runs the step from inside the modal loop that starts next.
inline void WhenShown(std::function<void()> step) {
    QTimer::singleShot(0, std::move(step));
}

inline void PressKey(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

inline void TypeText(QWidget* target, const QString& text) {
    for (QChar c : text) {
        PressKey(target, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
    }
}

inline void MouseButton(QWidget* target, QEvent::Type type, QPoint at,
                        Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

inline void Click(QWidget* target, QPoint at) {
    MouseButton(target, QEvent::MouseButtonPress, at);
    MouseButton(target, QEvent::MouseButtonRelease, at);
}

inline void Click(QWidget* target) {
    Click(target, target->rect().center());
}

// The widget of a dialog's item, or nullptr when the dialog has no item of that id.
inline QWidget* Item(CWnd& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr ? item->GetWidget() : nullptr;
}

} // namespace ui_test
