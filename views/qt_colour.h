// The Qt colour of a COLORREF (0x00BBGGRR), for the controls that paint with Qt's painter.
#pragma once

#include "platform/ui/ui_types.h"

#include <QColor>

inline QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
