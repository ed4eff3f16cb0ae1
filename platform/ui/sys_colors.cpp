#include "platform/ui/sys_colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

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
