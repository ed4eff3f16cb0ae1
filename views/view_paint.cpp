// Drawing a camera picture through its geometry.
#include "views/view_paint.h"

void PaintCameraPicture(CDC& view, CDC& frame, CDC& canvas, const ViewCamera& cam, const POINT* plgPoints,
                        bool inTile) {
    const CRect& s = cam.srcRect;
    const ViewBox& d = cam.destRect;
    view.SetStretchBltMode(HALFTONE);
    // Only the low four bits choose the path: 0x15 gives 5 and goes through the canvas, while 2 is
    // stretched directly.
    const BYTE mode = cam.mode & 0xF;
    if (!inTile && (mode == 1 || mode == 5 || mode == 9 || mode == 13)) {
        // The canvas keeps its pixels between calls, so without this fill an earlier picture would
        // show wherever the new parallelogram does not reach.
        canvas.FillSolidRect(0, 0, 800, 800, RGB(0, 0, 0));
        canvas.SetStretchBltMode(HALFTONE);
        canvas.PlgBlt(plgPoints, &frame, s.left, s.top, s.Width(), s.Height(), nullptr, 0, 0);
        const ViewBox& p = cam.placement;
        view.StretchBlt(d.x, d.y, d.w, d.h, &canvas, p.x, p.y, p.w, p.h, SRCCOPY);
        return;
    }
    view.StretchBlt(d.x, d.y, d.w, d.h, &frame, s.left, s.top, s.Width(), s.Height(), SRCCOPY);
}
