// Shared drawing of the graph panels.
#include "views/graph_panel_paint.h"

namespace graph_paint {

// The fill covers whatever the context held, so the grid has to be painted before any trace, mark
// or cursor. Transparent mode then lets the fill show through the gaps of the dotted pen.
void PaintGrid(CDC& dc, int width, int height, std::initializer_list<int> rows, std::initializer_list<int> columns) {
    dc.FillSolidRect(0, 0, width, height, Background());
    CPen grid(PS_DOT, 1, kGrid);
    CPen* old = dc.SelectObject(&grid);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    for (int y : rows) {
        dc.MoveTo(0, y);
        dc.LineTo(width, y);
    }
    for (int x : columns) {
        dc.MoveTo(x, 0);
        dc.LineTo(x, height);
    }
    dc.SetBkMode(oldMode);
    // The old pen goes back before the local one is destroyed, so the context never keeps a
    // deleted pen.
    dc.SelectObject(old);
}

void PaintCursorBox(CDC& dc, int left, int top, int right, int bottom) {
    CPen pen(PS_SOLID, 1, kCursor);
    CPen* oldPen = dc.SelectObject(&pen);
    // Without the null brush the rectangle would be filled and hide the traces under the cursor.
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(left, top, right, bottom);
    if (oldBrush != nullptr) {
        dc.SelectObject(static_cast<CBrush*>(oldBrush));
    }
    dc.SelectObject(oldPen);
}

void PaintLabel(CDC& dc, CFont* font, const CString& text, const RECT& rect) {
    CFont* oldFont = dc.SelectObject(font);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(kLabel);
    // DrawText takes a writable rectangle, so it gets a copy.
    RECT r = rect;
    dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
}

} // namespace graph_paint
