/*
 * Answers the Windows queries for system colours and metrics from Qt. Colours are read from the
 * application palette at the moment of the call and packed as a COLORREF; nothing is kept between
 * calls, so a changed palette shows in the next answer. Metrics come from the widget style and the
 * primary screen and need a running QApplication.
 */
#include "platform/ui/sys_colors.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace {

// The alpha of the Qt colour is dropped, as a COLORREF carries three 8-bit channels.
COLORREF FromQColor(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}

} // namespace

COLORREF GetSysColor(int nIndex) {
    const QPalette palette = QGuiApplication::palette();
    switch (nIndex) {
    case COLOR_WINDOW:
        return FromQColor(palette.color(QPalette::Active, QPalette::Base));
    case COLOR_WINDOWTEXT:
        return FromQColor(palette.color(QPalette::Active, QPalette::Text));
    case COLOR_HIGHLIGHT:
        return FromQColor(palette.color(QPalette::Active, QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT:
        return FromQColor(palette.color(QPalette::Active, QPalette::HighlightedText));
    case COLOR_BTNFACE:
        return FromQColor(palette.color(QPalette::Active, QPalette::Button));
    // QPalette has no role for grey text; it is the Text role of the Disabled group.
    case COLOR_GRAYTEXT:
        return FromQColor(palette.color(QPalette::Disabled, QPalette::Text));
    case COLOR_BTNTEXT:
        return FromQColor(palette.color(QPalette::Active, QPalette::ButtonText));
    case COLOR_INACTIVECAPTIONTEXT:
        return FromQColor(palette.color(QPalette::Inactive, QPalette::WindowText));
    default:
        return RGB(0, 0, 0);
    }
}

int GetSystemMetrics(int nIndex) {
    // The cast gives null without an application and also for one without widgets, which has no
    // style to ask.
    QStyle* style = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
                        ? QApplication::style()
                        : nullptr;
    if (style == nullptr) {
        return 0;
    }
    switch (nIndex) {
    case SM_CXVSCROLL:
        return style->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CXEDGE:
        // A style may answer 0 for its frame; the edge still counts as 1 pixel.
        return std::max(style->pixelMetric(QStyle::PM_DefaultFrameWidth), 1);
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return 0;
        }
        // With two 1920x1080 screens side by side, SM_CXSCREEN gives 1920 and SM_CXVIRTUALSCREEN
        // 3840.
        const bool virtualBox = nIndex == SM_CXVIRTUALSCREEN || nIndex == SM_CYVIRTUALSCREEN;
        const QRect box = virtualBox ? screen->virtualGeometry() : screen->geometry();
        return nIndex == SM_CXSCREEN || nIndex == SM_CXVIRTUALSCREEN ? box.width() : box.height();
    }
    default:
        return 0;
    }
}
