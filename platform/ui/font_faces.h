// The fonts the program names and the ones that stand in for them here, and the dialog base units
// that a dialog's font gives (the measure of its dialog units).
#pragma once

#include "platform/ui/ui_types.h"

#include <QFont>
#include <string>

// "MS UI Gothic", "MS ゴシック" and the like map to IPAGothic, "ＭＳ 明朝" and "MS Mincho" to
// IPAMincho; other names are kept. The name is UTF-8.
QString MapFontFace(const std::string& faceName);

// Font of a dialog template: the point size at 96 dots per inch, as a pixel height of the characters.
QFont DialogFont(const std::string& faceName, int pointSize);

// a * b / c rounded half away from zero, as the system's MulDiv; -1 when c is 0.
int MulDiv(int a, int b, int c);

// Dialog base units of a font: the average width of the 52 Latin letters (rounded) and the
// character cell height. A dialog unit is a quarter of the width and an eighth of the height.
struct DialogBaseUnits {
    int cx = 0;
    int cy = 0;

    static DialogBaseUnits ForFont(const QFont& font);
    // Dialog units to pixels, rounding each edge as the system does.
    CRect ToPixels(const CRect& dialogUnits) const;
    int XToPixels(int x) const { return MulDiv(x, cx, 4); }
    int YToPixels(int y) const { return MulDiv(y, cy, 8); }
};
