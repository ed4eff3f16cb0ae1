#include "platform/ui/window_placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace {

// A caption bar and thin borders, as desktops draw them, for a frame no shown window tells.
constexpr QMargins kDesktopFrame(4, 30, 4, 4);

RECT ToRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

bool HasFrame(const QWidget* w) {
    return !(w->windowFlags() & Qt::FramelessWindowHint) &&
           (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
}

// The frame the desktop has put around a shown window (none before it is shown).
QMargins ShownFrame(const QWidget* w) {
    const QWindow* handle = w->windowHandle();
    return handle != nullptr && w->isVisible() ? handle->frameMargins() : QMargins();
}

// The frame w has or will have: its own once shown; before that the frame of a shown window of
// the program (its owner first), which the same desktop draws alike.
QMargins ExpectedFrame(const QWidget* w) {
    if (!HasFrame(w)) {
        return {};
    }
    if (const QMargins own = ShownFrame(w); !own.isNull()) {
        return own;
    }
    std::vector<const QWidget*> others;
    if (const QWidget* parent = w->parentWidget()) {
        others.push_back(parent->window());
    }
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        others.push_back(top);
    }
    for (const QWidget* other : others) {
        if (other != w && HasFrame(other)) {
            if (const QMargins frame = ShownFrame(other); !frame.isNull()) {
                return frame;
            }
        }
    }
    return kDesktopFrame;
}

// The window's frame on the screen; for a window not shown yet, where its frame will be: a
// top-level window's position is its frame's (QWidget::move).
QRect ExpectedFrameGeometry(const QWidget* w) {
    if (!ShownFrame(w).isNull()) {
        return w->frameGeometry();
    }
    return QRect(w->pos(), w->size().grownBy(ExpectedFrame(w)));
}

QRect WorkAreaOf(const QWidget* w) {
    const QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

} // namespace

POINT CenteredWindowPosition(SIZE window, const RECT& around, const RECT& workArea) {
    auto place = [](LONG size, LONG aroundFrom, LONG aroundTo, LONG areaFrom, LONG areaTo) {
        const LONG centred = aroundFrom + (aroundTo - aroundFrom - size) / 2;
        return std::max(areaFrom, std::min(centred, areaTo - size));
    };
    return POINT{place(window.cx, around.left, around.right, workArea.left, workArea.right),
                 place(window.cy, around.top, around.bottom, workArea.top, workArea.bottom)};
}

void CentreTopLevelWindow(QWidget* w, const QWidget* owner) {
    if (w == nullptr || !w->isWindow()) {
        return;
    }
    const QRect workArea = WorkAreaOf(w);
    if (workArea.isEmpty()) {
        return;
    }
    const QRect frame = ExpectedFrameGeometry(w);
    const QRect around = owner != nullptr ? owner->frameGeometry() : workArea;
    const POINT at =
        CenteredWindowPosition(SIZE{frame.width(), frame.height()}, ToRect(around), ToRect(workArea));
    w->move(at.x, at.y);
}

void KeepTopLevelWindowInWorkArea(QWidget* w) {
    if (w == nullptr || !w->isWindow()) {
        return;
    }
    const QRect workArea = WorkAreaOf(w);
    const QRect frame = ExpectedFrameGeometry(w);
    if (workArea.isEmpty() || workArea.contains(frame)) {
        return;
    }
    // Centred over its own place, the frame stays where it is wherever it fits.
    const POINT at =
        CenteredWindowPosition(SIZE{frame.width(), frame.height()}, ToRect(frame), ToRect(workArea));
    w->move(at.x, at.y);
}
