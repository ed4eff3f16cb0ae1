// What the drawings of CGraphPanel share: the off-screen frame that copies a whole picture to
// the target window in one block, the panel colours and the trace pens.
#pragma once

#include "platform/ui/dc.h"
#include "platform/ui/sys_colors.h"
#include "platform/ui/wnd.h"

#include <functional>

namespace graph_paint {

constexpr COLORREF kGrid = RGB(80, 80, 80);
constexpr COLORREF kAccelX = RGB(255, 0, 0);
constexpr COLORREF kAccelY = RGB(0, 170, 0);
constexpr COLORREF kAccelZ = RGB(0, 0, 255);
constexpr COLORREF kAngular = RGB(215, 215, 0);
constexpr COLORREF kMark = RGB(10, 10, 10);
constexpr COLORREF kLabel = RGB(200, 200, 200);
constexpr COLORREF kCursor = RGB(255, 255, 255);

inline COLORREF Background() {
    return GetSysColor(COLOR_GRAYTEXT);
}

// Paints a picture of width x height at (x, y) of the window: first into a memory bitmap, then
// one SRCCOPY block copy, so the window never shows a half-drawn panel.
inline void DrawBuffered(CWnd* window, int x, int y, int width, int height, const std::function<void(CDC&)>& paint) {
    if (window == nullptr || width <= 0 || height <= 0) {
        return;
    }
    CClientDC target(window);
    // The bitmap outlives the context that draws into it.
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&target, width, height);
    CDC memory;
    memory.CreateCompatibleDC(&target);
    CBitmap* old = memory.SelectObject(&bitmap);
    paint(memory);
    memory.SetViewportOrg(0, 0);
    target.BitBlt(x, y, width, height, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

// The whole client area of the window.
inline void DrawBuffered(CWnd* window, const std::function<void(CDC&)>& paint) {
    if (window == nullptr) {
        return;
    }
    CRect client;
    window->GetClientRect(&client);
    DrawBuffered(window, 0, 0, client.Width(), client.Height(), paint);
}

// Horizontal and vertical dotted grid lines; the panel's background first.
void PaintGrid(CDC& dc, int width, int height, std::initializer_list<int> rows, std::initializer_list<int> columns);

// One trace: its samples and the pixels per 1000 units it is drawn with.
struct Trace {
    const short* values;
    int scale;
    COLORREF colour;
};

// The white cursor box (an outline, no fill) of the rectangle.
void PaintCursorBox(CDC& dc, int left, int top, int right, int bottom);

// A label centred on one line in the rectangle, in the label colour on a transparent background.
void PaintLabel(CDC& dc, CFont* font, const CString& text, const RECT& rect);

} // namespace graph_paint
