// CStatic: a text, a picture or a frame of a dialog. Texts start at the top and wrap at the width,
// as the system's statics do; SS_NOTIFY statics report clicks.
#pragma once

#include "platform/ui/wnd.h"

class CBitmap;
class QImage;

class CStatic : public CWnd {
public:
    BOOL Create(const char* text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
    // Shows a copy of the bitmap (SS_BITMAP statics); null clears it.
    void SetBitmap(const CBitmap* bitmap);

protected:
    bool AcceptsWidget(QWidget* widget) const override;
};

// Shows the picture in a picture control (a label of the layer) in place of all it showed, also
// what was drawn over it. A control that shows exactly that picture, with nothing drawn over it,
// is left as it is and asks for no paint. False when the window is no picture control.
bool ShowControlPicture(CWnd* control, const QImage& picture);
