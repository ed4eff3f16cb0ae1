// CViewGeometry: zoom steps, moving the picture, zooming to a dragged range and the rectangle a
// picture fills in the view.
#include "views/view_geometry.h"
#include "views/view_geometry_rules.h"

#include <algorithm>
#include <cstdlib>

using namespace view_rules;

namespace {

// Destination of a zoomed picture of E x F by the orientation bits of its mode.
ViewBox ZoomedDest(BYTE mode, int E, int F) {
    switch (mode & 7) {
    case 2:
        return {E, F, -E, -F};
    case 4:
        return {E, 0, -E, F};
    case 6:
        return {0, F, E, -F};
    default:
        return {0, 0, E, F};
    }
}

// Matches unzoomed modes only when given the full mode. StandardRects gives these modes a source
// as wide as the view, not as the picture, so Enlarge and the range zooms first reset srcRect to
// the whole picture.
bool IsPlainHalfOrMirror(BYTE mode) {
    return mode == 2 || mode == 4 || mode == 6;
}

// How a drag or nudge moves a camera, by the displayed orientation of its picture.
struct MoveRule {
    bool placement; // the canvas placement moves (turned), else the source rectangle
    int sx;
    int sy;
};

// Placement and source rectangle are both windows onto what is shown, so the signs follow the
// flips: mode 4 is mirrored left to right and reverses x, mode 6 is flipped top to bottom and
// reverses y, mode 2 does both.
MoveRule MoveRuleOf(BYTE mode) {
    switch (mode & 7) {
    case 1:
        return {true, 1, 1};
    case 5:
        return {true, -1, 1};
    case 2:
        return {false, -1, -1};
    case 4:
        return {false, -1, 1};
    case 6:
        return {false, 1, -1};
    default:
        return {false, 1, 1};
    }
}

enum class MoveKind { MainPan, MainNudge, SubPan, SubNudge };

// The new corner is start plus the signed move, so start decides what dx and dy count from. The
// size of the window stays, and the mode is returned unchanged.
BYTE MoveCamera(ViewCamera& cam, POINT start, int dx, int dy, MoveKind kind) {
    const MoveRule rule = MoveRuleOf(cam.mode);
    const int x = start.x + rule.sx * dx;
    const int y = start.y + rule.sy * dy;
    if (rule.placement) {
        cam.placement.x = x;
        cam.placement.y = y;
        ClampPlacement(cam.placement, cam.canvasRect, kind == MoveKind::SubPan ? 400 : 800);
        return cam.mode;
    }
    const int w = cam.srcRect.Width();
    const int h = cam.srcRect.Height();
    cam.srcRect = CRect(x, y, x + w, y + h);
    if (kind != MoveKind::SubPan) {
        ClampSource(cam.srcRect, cam.srcWidth, cam.srcHeight, kind != MoveKind::SubNudge);
        return cam.mode;
    }
    // The extra camera's picture sits in the 263-high pane with a vertical margin of k.
    CRect& s = cam.srcRect;
    // A 480-row source gives k = 131 - 240 = -109, so the source rectangle may run 109 past each
    // edge; the same k serves both axes. When both edges cannot be met, the later right and bottom
    // clamps win, until the centring below overrides the vertical one.
    const int k = 131 - cam.srcHeight / 2;
    if (s.left < k) {
        s.OffsetRect(k - s.left, 0);
    }
    if (s.right > cam.srcWidth - k) {
        s.OffsetRect(cam.srcWidth - k - s.right, 0);
    }
    if (s.top < k) {
        s.OffsetRect(0, k - s.top);
    }
    if (s.bottom > cam.srcHeight - k) {
        s.OffsetRect(0, cam.srcHeight - k - s.bottom);
    }
    if (h > cam.srcHeight) {
        s.top = (cam.srcHeight - h) / 2;
        s.bottom = s.top + h;
    }
    return cam.mode;
}

POINT CurrentCorner(const ViewCamera& cam) {
    if (MoveRuleOf(cam.mode).placement) {
        return {cam.placement.x, cam.placement.y};
    }
    return {cam.srcRect.left, cam.srcRect.top};
}

CRect FrameRect(const ViewBox& dest, bool zoomed, bool half, bool aspectOfView) {
    const int cx = half ? 174 : 320;
    const int cy = half ? 131 : 240;
    const int viewW = half ? (zoomed ? 349 : 320) : 640;
    const int viewH = half ? (zoomed ? 263 : 240) : 480;
    int aw = std::abs(dest.w);
    int ah = std::abs(dest.h);
    // Once zoomed, the shape of dest is not used. In the zoomed pane its own aspect gives the
    // frame 0, 0, 348, 262, while 4:3 gives 0, 1, 348, 261.
    if (zoomed) {
        aw = aspectOfView ? cx : 4;
        ah = aspectOfView ? cy : 3;
    }
    if (aw == 0 || ah == 0) {
        aw = 4;
        ah = 3;
    }
    // Width is derived from the full view height and height from the full view width: a 640 x 360
    // dest gives hw 426 and hh 180, and with the sides cut to the view the frame is 0, 60, 640,
    // 420.
    const int hw = viewH * aw / ah / 2;
    const int hh = viewW * ah / aw / 2;
    return CRect(std::max(0, cx - hw), cy - hh, std::min(2 * cx, cx + hw), cy + hh);
}

} // namespace

// One step in halves the window about its centre: the placement for a turned picture, the source
// rectangle otherwise. Scale is 2048 when unzoomed and grows as the window narrows; d is the
// unturned placement width, 320 or 640, times 2048, so half that width gives 4096.
BYTE CViewGeometry::Enlarge(ViewCamera& cam, int viewType) {
    const int E = viewType == 1 ? 349 : viewType == 2 ? 160 : 640;
    const int F = viewType == 1 ? 263 : viewType == 2 ? 120 : 480;
    const int d = viewType == 1 ? 655360 : 1310720;
    // The snap comes first because it changes the mode that the switch below goes by.
    if (viewType == 2 && (cam.mode & kTurned)) {
        TileSnap(cam);
    }
    if (cam.mode == 0 || IsPlainHalfOrMirror(cam.mode)) {
        cam.srcRect = WholePicture(cam);
    }
    const int l = cam.srcRect.left;
    const int t = cam.srcRect.top;
    const int w = cam.srcRect.Width();
    const int hs = cam.srcRect.Height();
    // The letterbox rows of the view are added to the halved source while one step or less in.
    const int k = (cam.scale <= 4096 && viewType != 1 && w != 0) ? (240 - hs * 320 / w) * w / 640 : 0;
    // The quarter offsets keep the centre, and k brings the halved height to 4:3. A source
    // rectangle of 640 x 360 at the top has k 60, so the result runs from row 60 to 300, 320 x
    // 240.
    const int l2 = l + w / 4;
    const int r2 = l2 + w / 2;
    const int t2 = t + hs / 4 - k / 2;
    const int b2 = t2 + hs / 2 + k;
    ViewBox& p = cam.placement;

    switch (cam.mode) {
    case 1:
    case 5:
        // The corner moves by a quarter of the old size before the size is halved; in the other
        // order the centre would drift.
        p.x += p.w / 4;
        p.w /= 2;
        p.y += p.h / 4;
        p.h /= 2;
        cam.scale = d / std::max(1, p.w);
        cam.mode |= kZoomed;
        break;
    case 9:
    case 13:
        if (AtLargestZoom(cam)) {
            break;
        }
        // Widths 5 to 9 end at 4 and heights 4 to 7 at 3, with the corner left in place.
        // AtLargestZoom then stops further steps, and the division by p.w below never meets 0.
        if (p.w / 2 <= 4) {
            p.w = 4;
        } else {
            p.x += p.w / 4;
            p.w /= 2;
        }
        if (p.h / 2 <= 3) {
            p.h = 3;
        } else {
            p.y += p.h / 4;
            p.h /= 2;
        }
        cam.scale = d / p.w;
        break;
    case 8:
    case 10:
    case 12:
    case 14: {
        if (AtLargestZoom(cam)) {
            break;
        }
        CRect s(l2, t2, r2, b2);
        if (w / 2 <= 4) {
            s.left = l;
            s.right = l + 4;
        }
        if (hs / 2 + k <= 3) {
            s.top = t;
            s.bottom = t + 3;
        }
        cam.srcRect = s;
        cam.destRect = ZoomedDest(cam.mode, E, F);
        cam.scale = cam.srcWidth * 2048 / s.Width();
        break;
    }
    case 11:
    case 15:
        break;
    default:
        // 640 x 480 gives 133 and is halved at once, to 160, 120, 480, 360 at scale 4096.
        if (cam.srcWidth * 100 / cam.srcHeight == 133) {
            cam.srcRect = CRect(l2, t2, r2, b2);
            cam.scale = cam.srcWidth * 2048 / std::max(1, w / 2);
        } else {
            // Another aspect is first cut to 4:3 at the sides, at full height.
            const int left = cam.srcHeight * ((cam.srcWidth * F / cam.srcHeight - E) / 2) / F;
            // In the full view a 640x360 picture has left 79 and keeps 482 columns. One narrower
            // than 4:3 is widened past its sides: 480x480 runs from -80 to 560. Scale keeps its
            // value until the next step.
            cam.srcRect.left = left;
            cam.srcRect.right = cam.srcWidth - left;
        }
        cam.destRect = ZoomedDest(cam.mode, E, F);
        cam.mode |= kZoomed;
        break;
    }
    return cam.mode;
}

BYTE CViewGeometry::EnlargeCamera(int viewType) {
    return Enlarge(m_main, viewType);
}

// Returns 0 when there is no camera i, which is also the mode of an upright unzoomed picture.
BYTE CViewGeometry::EnlargeSubCamera(int viewType, int i) {
    ViewCamera* cam = Extra(i);
    return cam ? Enlarge(*cam, viewType) : 0;
}

BYTE CViewGeometry::Shrink(ViewCamera& cam, BYTE clip, int viewType) {
    const bool half = viewType == 1;
    const int canvas = half ? 400 : 800;
    const int ox = half ? 40 : 80;
    const int oy = half ? 80 : 160;
    const int hh = half ? 120 : viewType == 2 ? 60 : 240;
    const int L = half ? 320 : viewType == 2 ? 160 : 640;
    const int pW = half ? 320 : 640;
    const int pH = half ? 240 : 480;
    if (viewType == 2 && (cam.mode & kTurned)) {
        TileSnap(cam);
    }
    const bool turned = (cam.mode & 7) == 1 || (cam.mode & 7) == 5;
    ViewBox& p = cam.placement;

    // Above 4096 a step doubles the window. At 4096 or below, doubling would reach about the whole
    // picture, so the code further down resets the camera instead.
    if (cam.scale > 4096) {
        if (turned) {
            p.w = std::max(1, p.w);
            p.h = std::max(1, p.h);
            p.x -= p.w / 2;
            p.w *= 2;
            p.y -= p.h / 2;
            p.h *= 2;
            ClampPlacement(p, cam.canvasRect, canvas);
            cam.scale = pW * 2048 / p.w;
        } else {
            const int w = std::max(1, static_cast<int>(cam.srcRect.Width()));
            const int h = std::max(1, static_cast<int>(cam.srcRect.Height()));
            CRect s;
            s.left = std::max(0, static_cast<int>(cam.srcRect.left) - w / 2);
            s.right = s.left + 2 * w;
            if (s.right > cam.srcWidth) {
                s.right = cam.srcWidth;
                s.left = cam.srcWidth - 2 * w;
            }
            s.top = std::max(0, static_cast<int>(cam.srcRect.top) - h / 2);
            s.bottom = s.top + 2 * h;
            if (s.bottom > cam.srcHeight) {
                s.top = cam.srcHeight - 2 * h;
                s.bottom = cam.srcHeight;
            }
            // A source taller than the picture cannot meet both clamps, so the blank rows are
            // split evenly as in ClampSource. The half view skips this and stays flush with the
            // bottom.
            if (2 * h > cam.srcHeight && viewType != 1) {
                s.top = (cam.srcHeight - 2 * h) / 2;
                s.bottom = s.top + 2 * h;
            }
            cam.srcRect = s;
            cam.scale = cam.srcWidth * 2048 / s.Width();
        }
        return cam.mode;
    }

    cam.scale = 2048;
    cam.mode &= ~kZoomed;
    if (turned) {
        // The half view goes back to the whole canvas rectangle. The others put a 640x480 box
        // around the old centre, and the clamp then pulls it inside.
        if (half) {
            p = BoxOf(cam.canvasRect);
        } else {
            p = {p.x + p.w / 2 - 320, p.y + p.h / 2 - 240, 640, 480};
        }
        ClampPlacement(p, cam.canvasRect, canvas);
        return cam.mode;
    }
    const int o = cam.srcHeight * L / cam.srcWidth;
    const BYTE orientation = cam.mode & 7;
    // The height drawn upward is -o, so hh - (-o) / 2 is the bottom edge: 640x360 gives 240 + 180
    // = 420, where StandardRects starts mode 2 as well.
    if (IsPlainHalfOrMirror(orientation)) {
        if (orientation == 2) {
            cam.destRect = {L, hh - (-o) / 2, -L, -o};
        } else if (orientation == 4) {
            cam.destRect = {L, hh - o / 2, -L, o};
        } else {
            cam.destRect = {0, hh - (-o) / 2, L, -o};
        }
        // Clip 1 takes a source L wide with its height in proportion, other values the whole
        // picture. ShrinkSubCamera passes 1.
        const int v = clip == 1 ? L : cam.srcWidth;
        cam.srcRect = CRect(0, 0, v, cam.srcHeight * v / cam.srcWidth);
    } else {
        cam.destRect = {0, hh - o / 2, L, o};
        cam.srcRect = WholePicture(cam);
    }
    // Puts the canvas state back to that of an unturned picture, centred: 80 + 640 + 80 = 800.
    p = {ox, oy, pW, pH};
    cam.canvasRect = CRect(ox, oy, ox + pW, oy + pH);
    return cam.mode;
}

BYTE CViewGeometry::ShrinkCamera(BYTE clip, int viewType) {
    return Shrink(m_main, clip, viewType);
}

BYTE CViewGeometry::ShrinkSubCamera(int viewType, int i) {
    ViewCamera* cam = Extra(i);
    return cam ? Shrink(*cam, 1, viewType) : 0;
}

// The move counts from the corner in m_anchor, which must be set beforehand and is not changed
// here, so repeated calls do not add up. The nudges start from the current corner and do add up.
BYTE CViewGeometry::PanMainCamera(int dx, int dy) {
    return MoveCamera(m_main, {m_anchor.x, m_anchor.y}, dx, dy, MoveKind::MainPan);
}

BYTE CViewGeometry::NudgeMainCamera(int dx, int dy) {
    return MoveCamera(m_main, CurrentCorner(m_main), dx, dy, MoveKind::MainNudge);
}

BYTE CViewGeometry::PanSubCamera(int dx, int dy) {
    ViewCamera* cam = Extra(0);
    return cam ? MoveCamera(*cam, {m_anchor.x, m_anchor.y}, dx, dy, MoveKind::SubPan) : 0;
}

BYTE CViewGeometry::NudgeSubCamera(int dx, int dy) {
    ViewCamera* cam = Extra(0);
    return cam ? MoveCamera(*cam, CurrentCorner(*cam), dx, dy, MoveKind::SubNudge) : 0;
}

// Here m_anchor holds two points: its w and h are the second point, not a size. The drag is filled
// in even when the result is false, and its points are not put in order.
bool CViewGeometry::DraggedRange(Drag& drag) const {
    drag = {m_anchor.x, m_anchor.y, m_anchor.w, m_anchor.h};
    return drag.x1 != drag.x2 && drag.y1 != drag.y2;
}

// Makes the dragged rows fill the view height. The new width is 4:3 of that height, so the dragged
// columns decide only the position.
BYTE CViewGeometry::ZoomMainToRange(BYTE half) {
    ViewCamera& cam = m_main;
    Drag drag;
    if (!DraggedRange(drag)) {
        return cam.mode;
    }
    const auto [x1, y1, x2, y2] = drag;
    const bool h = half == 1;
    const int F = h ? 263 : 480;
    const int cx = h ? 174 : 320;
    const int V = h ? 320 : 640;
    const int l = h ? 120 : 240;
    const int o = F * 320 / 480 - cx;

    if (IsTurned(cam.mode)) {
        ViewBox& p = cam.placement;
        const int pw = p.w;
        if (pw < 5 || p.h < 4) {
            return cam.mode;
        }
        const int oldY = p.y;
        // The factor pw / 640 turns view pixels into canvas pixels at the current zoom. A range
        // under 4 rows falls back to 3 rows at the old top.
        p.y += y1 * pw / 640;
        int height = y2 * pw / 640 - y1 * pw / 640;
        if (height <= 3) {
            p.y = oldY;
            height = 3;
        }
        if ((cam.mode & kMirrored) == 0) {
            p.x += x1 * pw / 640;
        } else {
            // Counts from the right edge to the middle of the drag, then back by half the new
            // width. With pw 640, x 100 to 200 and height 75 this is 640 - 100 - 50 - 50 = 440,
            // and the width 100 makes 440 to 540, the mirror image of the drag.
            p.x += pw - x1 * pw / 640 - (x2 - x1) * pw / 1280 - height * 640 / 960;
        }
        p.h = height;
        p.w = height * 640 / 480;
        cam.scale = p.w != 0 ? 1310720 / p.w : cam.srcWidth * 2048;
        cam.mode |= kZoomed;
        return cam.mode;
    }

    const int r = (cam.mode & kZoomed) ? 480 : cam.srcHeight * 640 / cam.srcWidth;
    if (IsPlainHalfOrMirror(cam.mode)) {
        cam.srcRect = WholePicture(cam);
    }
    const CRect s0 = cam.srcRect;
    const int w = s0.Width();
    if (w < 5 || s0.Height() < 4) {
        return cam.mode;
    }
    // The picture's top edge lies at l - r / 2 in the view, so rows count from there and are
    // scaled by the source width over the view width. For a 1280x720 source in the full view, y1
    // 100 gives 1280 * 40 / 640 = row 80.
    const int A = w * (y1 + r / 2 - l);
    const int B = w * (y2 + r / 2 - l);
    const BYTE orientation = cam.mode & 7;
    CRect s;
    // Drawn upside down, rows count up from the bottom, so y1 gives the bottom edge and y2 the
    // top.
    if (orientation == 2) {
        s.bottom = s0.bottom - A / V;
        s.top = s0.bottom - B / V;
    } else if (orientation == 4) {
        s.top = s0.top + A / 640;
        s.bottom = s0.top + B / 640;
    } else if (orientation == 6) {
        s.bottom = s0.bottom - A / 640;
        s.top = s0.bottom - B / 640;
    } else {
        s.top = s0.top + A / V;
        s.bottom = s0.top + B / V;
    }
    if (s.Height() <= 3) {
        s.top = s0.top;
        s.bottom = s0.top + 3;
    }
    const int height = s.Height();
    // Source width for 4:3. Each case centres it on the middle of the drag: on an upright 640-wide
    // source, x 100 to 300 with 75 rows gives G 100 and columns 150 to 250.
    const int G = height * 640 / 480;
    ViewBox& dest = cam.destRect;
    switch (orientation) {
    case 4:
        s.left = s0.right - x1 * w / 640 - (x2 - x1) * w / 1280 - height * 640 / 960;
        dest.w = -G * 480 / height;
        dest.h = 480;
        dest.y = 0;
        dest.x = 320 - dest.w / 2;
        break;
    case 6:
        s.left = s0.left + x1 * w / 640 + (x2 - x1) * w / 1280 - height * 640 / 960;
        dest.w = G * 480 / height;
        dest.h = -480;
        dest.y = 480;
        dest.x = 320 - dest.w / 2;
        break;
    case 2:
        s.left = s0.right - height * 640 / 960 - (x2 - x1) * w / V / 2 - x1 * w / V;
        dest.w = -G * 480 / height;
        dest.h = -480;
        dest.y = 480;
        dest.x = 320 - dest.w / 2;
        break;
    default:
        s.left = s0.left + x1 * w / 640 + (x2 - x1) * w / 1280 - height * 640 / 960;
        dest = h ? ViewBox{-o, 0, o + 349, 263} : ViewBox{-o, 0, G * 480 / height, 480};
        break;
    }
    s.right = s.left + G;
    cam.srcRect = s;
    cam.scale = G != 0 ? cam.srcWidth * 2048 / G : cam.srcWidth * 2048;
    cam.mode |= kZoomed;
    return cam.mode;
}

BYTE CViewGeometry::ZoomSubToRange(BYTE half) {
    ViewCamera* pcam = Extra(0);
    if (!pcam) {
        return 0;
    }
    ViewCamera& cam = *pcam;
    Drag drag;
    if (!DraggedRange(drag)) {
        return cam.mode;
    }
    const auto [x1, y1, x2, y2] = drag;
    const bool h = half == 1;
    const bool zoomed = cam.mode & kZoomed;
    const int V = h ? (zoomed ? 349 : 320) : 640;
    const int F = h ? (zoomed ? 263 : 240) : 480;
    // The half view draws into a box of the source's size centred on the pane: 640x480 starts at
    // -146, -109. The -109 equals the margin k in MoveCamera.
    const int ox = h ? 174 - cam.srcWidth / 2 : 0;
    const int oy = h ? 131 - cam.srcHeight / 2 : 0;
    const int n = h ? 4096 : 2048;
    const int f = h ? cam.srcWidth : 640;
    const int e = h ? cam.srcHeight : 480;

    if (IsTurned(cam.mode)) {
        ViewBox& p = cam.placement;
        const int pw = p.w;
        if ((cam.mode & kZoomed) && (pw < 5 || p.h < 4)) {
            return cam.mode;
        }
        const int oldY = p.y;
        p.y += y1 * pw / V;
        // Only a zoomed picture has the 3-row minimum. A first range can be smaller, which is why
        // the scale below checks p.w for 0.
        int height = (pw * y2 / V + oldY) - p.y;
        if ((cam.mode & kZoomed) && height <= 3) {
            p.y = oldY;
            height = 3;
        }
        if (!(cam.mode & kMirrored)) {
            p.x += x1 * pw / V;
        } else {
            p.x += pw - height * 640 / 960 - (x2 - x1) * pw / V / 2 - x1 * pw / V;
        }
        p.h = height;
        p.w = height * 640 / 480;
        cam.scale = p.w != 0 ? n * 640 / p.w : n * 640;
        cam.mode |= kZoomed;
        return cam.mode;
    }

    if (IsPlainHalfOrMirror(cam.mode)) {
        cam.srcRect = WholePicture(cam);
    }
    const int l0 = cam.srcRect.left;
    const int t0 = cam.srcRect.top;
    const int w = cam.srcRect.Width();
    const int hs = cam.srcRect.Height();
    if (zoomed && (w < 5 || hs < 4)) {
        return cam.mode;
    }
    // Ev is the height shown and m the blank rows above it: 640x360 in the full view gives 360 and
    // 60, so y 100 maps to source row 40. Flipped axes count from the far edge and swap the ends,
    // which the min and max below put in order, whichever way the drag went.
    const int Ev = zoomed ? F : V * cam.srcHeight / cam.srcWidth;
    const int m = F / 2 - Ev / 2;
    const BYTE orientation = cam.mode & 7;
    const bool columnsReversed = orientation == 2 || orientation == 4;
    const bool rowsReversed = orientation == 2 || orientation == 6;
    auto column = [&](int x) { return columnsReversed ? l0 + w - x * w / V : l0 + x * w / V; };
    auto row = [&](int y) { return rowsReversed ? t0 + hs - (y - m) * hs / Ev : t0 + (y - m) * hs / Ev; };
    CRect s(std::min(column(x1), column(x2)), std::min(row(y1), row(y2)), std::max(column(x1), column(x2)),
            std::max(row(y1), row(y2)));
    if (zoomed) {
        if (s.Width() < 4) {
            s.right = s.left + 4;
        }
        if (s.Height() < 3) {
            s.bottom = s.top + 3;
        }
    } else {
        // A drag narrower than one source pixel would leave an empty source to divide by.
        s.right = std::max(s.right, s.left + 1);
        s.bottom = std::max(s.bottom, s.top + 1);
    }
    cam.srcRect = s;
    // Unlike the main camera, the source keeps the dragged shape, and dest takes the width that
    // fits 480 rows: 200 x 100 gives 960.
    const int fullWidth = s.Width() * 480 / s.Height();
    ViewBox& dest = cam.destRect;
    switch (orientation) {
    case 2:
        dest = {ox + f, oy + e, h ? -f : -fullWidth, -e};
        break;
    case 4:
        dest = {ox + f, oy, h ? -f : -fullWidth, e};
        break;
    case 6:
        dest = {ox, oy + e, h ? f : fullWidth, -e};
        break;
    default:
        dest = {ox, oy, h ? f : fullWidth, e};
        // Moves the picture up by the rows the source runs past the box's lower edge. With 480
        // rows that edge is 371, so a bottom of 400 changes dest.y from -109 to -138.
        if (h && !zoomed && s.bottom > oy + e) {
            dest.y = 2 * oy + e - s.bottom;
        }
        break;
    }
    cam.scale = n * cam.srcWidth / s.Width();
    cam.mode |= kZoomed;
    return cam.mode;
}

CRect CViewGeometry::GetMainFrameRect(BYTE half) const {
    return FrameRect(m_main.destRect, m_main.mode & kZoomed, half == 1, false);
}

// Passes the view's own aspect for a zoomed picture, where the main camera's frame uses 4:3.
CRect CViewGeometry::GetSubFrameRect(BYTE half) const {
    const ViewCamera& cam = FirstExtra();
    return FrameRect(cam.destRect, cam.mode & kZoomed, half == 1, true);
}
