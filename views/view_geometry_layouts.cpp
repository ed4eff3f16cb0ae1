// CViewGeometry: the 160x120 tile of the 16-split display, one large and one small picture, the
// 349x263 pane of the two-picture layouts and the visible source rectangles for printing.
#include "views/view_geometry.h"

#include "views/view_geometry_rules.h"

#include <algorithm>
#include <cstdlib>

using namespace view_rules;

namespace {

// Both extents are centred on (400, 400), the middle of the 800x800 canvas: 80 + 640 / 2 and 160 +
// 480 / 2.
constexpr ViewBox kFullPlacement{80, 160, 640, 480};
constexpr ViewBox kPanePlacement{80, 160, 349, 263};

// Tells whether 180 is the nearest upright position. The range is lopsided by one degree: 90 still
// counts as upright and 270 as upside down.
bool InBackHalf(int angle) {
    return angle >= 91 && angle <= 270;
}

bool IsZoomedPlain(BYTE mode) {
    return mode == 8 || mode == 10 || mode == 12 || mode == 14;
}

// A zoomed, unturned picture in the pane: 4:3 and 263 high.
void PaneZoomedDest(ViewCamera& cam) {
    // 126240 is 480 * 263, so q / 640 is the height of a 4:3 box of width w. A 640x480 frame gives
    // w = 350 and height 263; a 640x360 frame gives w = 467 and height 351. The product fits a
    // 32-bit int up to a srcWidth of 17010, and srcHeight must not be 0.
    const int q = cam.srcWidth * 126240 / cam.srcHeight;
    int w = cam.srcWidth * 263 / cam.srcHeight;
    switch (cam.mode) {
    case 8:
    case 12: {
        if (cam.mode == 12) {
            w = -w;
        }
        const int y = 131 - q / 1280;
        // 174 and 131 are the middle of the 349x263 pane. With w negated, 174 - w / 2 yields the
        // right edge that a mirrored box needs: w = -350 gives x = 349.
        cam.destRect = {174 - w / 2, y, w, 263 - 2 * y};
        break;
    }
    case 10:
    case 14:
        // A turn by 180 reverses both axes. In mode 14 the mirror cancels the horizontal reversal,
        // so only the height stays negative.
        if (cam.mode == 10) {
            w = -w;
        }
        cam.destRect = {174 - w / 2, 131 + q / 1280, w, -q / 640};
        break;
    default:
        break;
    }
}

ViewBox Doubled(const ViewBox& p) {
    return {p.x * 2, p.y * 2, p.w * 2, p.h * 2};
}

// Moves the centre of a placement from 400 to 200 along with its size: {80, 160, 640, 480} becomes
// {40, 80, 320, 240}. Odd values lose their last bit, so Doubled may return one less than the
// original.
ViewBox Halved(const ViewBox& p) {
    return {p.x / 2, p.y / 2, p.w / 2, p.h / 2};
}

// A turned camera drawn into the full view: new corner points and canvas box, and the placement
// of its zoom kept, doubled back from the pane, or reset.
void TurnedToFullView(ViewCamera& cam, POINT* plg, BYTE keepZoom, bool extendCanvas) {
    const Metrics m = MetricsFor(0, cam.srcWidth, cam.srcHeight);
    TurnedPlgPoints(m, cam.angle, plg);
    cam.canvasRect = TurnedCanvasRect(m, cam.angle);
    if (extendCanvas) {
        cam.canvasRect.right += 50;
        cam.canvasRect.bottom += 50;
    }
    if (!(cam.mode & kZoomed)) {
        cam.placement = kFullPlacement;
    } else if (keepZoom != 1) {
        cam.placement = Doubled(cam.placement);
    }
    cam.srcRect = WholePicture(cam);
    // The corner points depend on the angle alone, so the mirror is applied here, by the negative
    // width of the copy from canvas to view.
    cam.destRect = (cam.mode & kMirrored) ? ViewBox{640, 0, -640, 480} : ViewBox{0, 0, 640, 480};
}

CRect VisibleSource(const ViewCamera& cam) {
    const int sw = cam.srcWidth;
    const int sh = cam.srcHeight;
    if (cam.mode & kTurned) {
        // Turns the centre of the placement back by the camera's angle, relative to the canvas
        // middle, in 1/1024 fixed point. The result is in units of a picture 640 wide, with the
        // origin moved to its top left corner. For a 640x480 frame, placement {240, 280, 320, 240}
        // has its centre at 0, 0, so sx = 320, sy = 240 and the rectangle is 160, 120, 480, 360.
        const SinCos sc = FixedSinCos(-cam.angle);
        const ViewBox& p = cam.placement;
        const int px = p.x + p.w / 2 - 400;
        const int py = p.y + p.h / 2 - 400;
        const int sx = ((px * sc.kc - py * sc.ks) >> 10) + 320;
        const int sy = ((py * sc.kc + px * sc.ks) >> 10) + sh * 320 / sw;
        CRect r;
        r.left = std::max(0, sw * sx / 640 - sw * p.w / 1280);
        r.right = r.left + sw * p.w / 640;
        // Past the right edge the rectangle is shifted, not cut, so it keeps its width and the
        // zoom stays the same.
        if (r.right > sw) {
            r.left -= r.right - sw;
            r.right = sw;
        }
        r.top = std::max(0, sw * sy / 640 - sh * p.h / 960);
        r.bottom = r.top + sh * p.h / 480;
        if (r.bottom > sh) {
            r.top -= r.bottom - sh;
            r.bottom = sh;
        }
        const int height = r.Height();
        // A placement higher than 480 covers more than the frame, so the excess is split evenly
        // above and below: 600 rows of a 480 row frame become -60 to 540.
        if (height > sh) {
            r.top = (sh - height) / 2;
            r.bottom = r.top + height;
        }
        return r;
    }
    if (cam.mode & kZoomed) {
        const CRect& s = cam.srcRect;
        // Widens or narrows the source around its own centre to the frame's proportions, keeping
        // the height. In a 640x360 frame, 200..440 by 90..270 becomes 160..480 by 90..270.
        const int width = s.Height() * sw / sh;
        const int left = s.left + s.Width() / 2 - width / 2;
        return CRect(left, s.top, left + width, s.bottom);
    }
    return cam.srcRect;
}

} // namespace

// Switches one camera into the 160x120 tile or back to the full view; the mode comes back
// unchanged. Entering keeps the full-view destination in m_anchor, and leaving without reset may
// rebuild from it, so nothing else may call SetAnchor in between. There is one anchor and one 0x20
// flag for all cameras. With reset, leaving takes the standard rectangles and ignores the anchor.
BYTE CViewGeometry::TileView(ViewCamera& cam, BYTE enter, bool reset, bool mirroredAnchor) {
    const bool zoomed = cam.mode & kZoomed;
    if (enter) {
        const bool back = InBackHalf(cam.angle);
        const bool turned = IsTurned(cam.mode);
        BYTE shown = cam.mode & 7;
        // The tile is drawn without the canvas, so a turned picture is shown at the nearer of 0
        // and 180: angle 100 in mode 1 is drawn like mode 2, angle 80 like mode 0.
        if (shown == 1) {
            shown = back ? 2 : 0;
        } else if (shown == 5) {
            shown = back ? 6 : 4;
        }
        m_anchor = cam.destRect;
        // The destination of a turned camera is the whole view, so the anchor is replaced by the
        // box of the upright or upside-down picture. A 640x360 frame gives s = 360 and y0 = 60,
        // hence {0, 60, 640, 360} or, in the back half, {640, 420, -640, -360}.
        if (reset && turned) {
            const int s = zoomed ? 480 : cam.srcHeight * 640 / cam.srcWidth;
            const int y0 = 240 - s / 2;
            if (mirroredAnchor && (cam.mode & kMirrored)) {
                m_anchor = back ? ViewBox{0, 480 - y0, 640, -s} : ViewBox{640, y0, -640, s};
            } else {
                m_anchor = back ? ViewBox{640, 480 - y0, -640, -s} : ViewBox{0, y0, 640, s};
            }
        }
        // The tile is 160 wide and centred vertically: a 640x360 frame gives sh = 90 and off = 15.
        // Mode 2 then starts at the bottom right corner (160, 105) and runs backwards. A zoomed
        // picture fills all 120 rows.
        const int sh = zoomed ? 120 : cam.srcHeight * 160 / cam.srcWidth;
        const int off = 60 - sh / 2;
        switch (shown) {
        case 2:
            cam.destRect = {160, 120 - off, -160, -sh};
            break;
        case 4:
            cam.destRect = {160, off, -160, sh};
            break;
        case 6:
            cam.destRect = {0, 120 - off, 160, -sh};
            break;
        default:
            cam.destRect = {0, off, 160, sh};
            break;
        }
        if (turned && zoomed) {
            // The zoomed placement on the canvas becomes a source rectangle of the unturned picture.
            const int tb = cam.angle > 270 ? 360 - cam.angle : -cam.angle;
            const SinCos sc = FixedSinCos(tb);
            const ViewBox& p = cam.placement;
            const int px = p.x + p.w / 2 - 400;
            const int py = p.y + p.h / 2 - 400;
            const int x2 = (px * sc.kc - py * sc.ks) >> 10;
            const int y2 = (px * sc.ks + py * sc.kc) >> 10;
            const int w = p.w * cam.srcWidth / 640;
            const int h = p.h * cam.srcWidth / 640;
            const int left = (x2 + 320) * cam.srcWidth / 640 - w / 2;
            const int top = (y2 + 240) * cam.srcWidth / 640 - h / 2;
            cam.srcRect = CRect(left, top, left + w, top + h);
            ClampSource(cam.srcRect, cam.srcWidth, cam.srcHeight);
        }
        // Source and tile now have the same size, so the picture is copied without stretching.
        if (reset && !zoomed) {
            cam.srcRect = CRect(0, 0, 160, cam.srcHeight * 160 / cam.srcWidth);
        }
        m_layoutFlags |= 0x20;
        return cam.mode;
    }

    m_layoutFlags &= ~0x20;
    if (reset) {
        const BYTE mode = cam.mode;
        // These modes carry the turned and the 180 bit together. They get the rectangles of mode
        // 0, and the real mode is put back afterwards.
        if (mode == 7 || mode == 11 || mode == 15) {
            cam.mode = 0;
        }
        StandardRects(cam, 640, 480);
        cam.mode = mode;
        return cam.mode;
    }
    switch (cam.mode) {
    // The canvas supplies the turn again, so the source returns to the whole frame, undoing the
    // crop made on entering. The placement was not touched in the tile and still holds the zoom.
    case 1:
    case 9:
        cam.destRect = {0, 0, 640, 480};
        cam.srcRect = WholePicture(cam);
        return cam.mode;
    case 5:
    case 13:
        cam.destRect = {640, 0, -640, 480};
        cam.srcRect = WholePicture(cam);
        return cam.mode;
    // For the zoomed, unturned modes entering left srcRect alone, so only the destination has to
    // be restored.
    case 8:
        cam.destRect = {0, 0, 640, 480};
        return cam.mode;
    case 10:
        cam.destRect = {640, 480, -640, -480};
        return cam.mode;
    case 12:
        cam.destRect = {640, 0, -640, 480};
        return cam.mode;
    case 14:
        cam.destRect = {0, 480, 640, -480};
        return cam.mode;
    default:
        break;
    }
    // Rebuilt from the full-view rectangle kept on entering, reflected on each axis whose sign the
    // picture changed while in the tile.
    const ViewBox a = m_anchor;
    // This refers to the live destRect, so the result is collected in full and assigned only after
    // the last sign test.
    const ViewBox& tile = cam.destRect;
    const int aw = std::abs(a.w);
    const int ah = std::abs(a.h);
    ViewBox full;
    if (tile.w < 0 && a.w > 0) {
        // Horizontally the picture is taken to span the view from edge to edge, so the origin
        // moves to the opposite edge: {0, 60, 640, 360} gets x = 640. Vertically it may be
        // letterboxed and is reflected about row 240: y = 60 becomes 180 + 240 = 420.
        full.x = aw / 2 + a.w / 2;
    } else if (tile.w > 0 && a.w < 0) {
        full.x = aw - a.x;
    } else {
        full.x = a.x;
    }
    if (tile.h < 0 && a.h > 0) {
        full.y = a.h / 2 + 240;
    } else if (tile.h > 0 && a.h < 0) {
        full.y = 480 - a.y;
    } else {
        full.y = a.y;
    }
    // The extents take their signs from the mode, the origin from the signs of the tile. A command
    // that changes one of them in the tile must change the other too.
    const BYTE orientation = cam.mode & 7;
    full.w = (orientation == 2 || orientation == 4) ? -aw : aw;
    full.h = (orientation == 2 || orientation == 6) ? -ah : ah;
    cam.destRect = full;
    return cam.mode;
}

BYTE CViewGeometry::SwitchMainTileView(BYTE enter) {
    return TileView(m_main, enter, false, false);
}

BYTE CViewGeometry::SwitchMainTileViewReset(BYTE enter) {
    return TileView(m_main, enter, true, false);
}

BYTE CViewGeometry::SwitchSubTileView(BYTE enter, int i) {
    ViewCamera* cam = Extra(i);
    return cam ? TileView(*cam, enter, true, true) : 0;
}

bool CViewGeometry::LayoutMainAndSub(BYTE swap) {
    if (m_extra.empty()) {
        return false;
    }
    ViewCamera& extra = m_extra[0];
    ViewCamera& large = swap == 1 ? extra : m_main;
    ViewCamera& small = swap == 1 ? m_main : extra;
    if (swap == 1) {
        m_layoutFlags |= 0x10;
    } else {
        m_layoutFlags &= ~0x10;
    }
    StandardRects(large, 640, 480);
    StandardRects(small, 320, 240);
    // Must follow StandardRects, since it replaces the source with one of the small picture's own
    // size, 320x180 for a 640x360 frame.
    if (small.mode == 0) {
        small.srcRect = CRect(0, 0, 320, small.srcHeight * 320 / small.srcWidth);
    }
    return true;
}

// With toPane 1 the main camera is fitted to the 349x263 pane and the first extra camera to the
// full view; any other value swaps the roles. Further extra cameras are left alone. half 1 selects
// the pane's own metrics, for which placements are halved.
void CViewGeometry::RecomputeMainCamera(BYTE toPane, BYTE half, BYTE keepZoom) {
    const bool h = half == 1;
    ViewCamera& cam = m_main;
    if (toPane == 1) {
        const Metrics m = h ? PaneMetrics(cam.srcWidth, cam.srcHeight) : MetricsFor(0, cam.srcWidth, cam.srcHeight);
        if (cam.mode == 0) {
            cam.srcRect = WholePicture(cam);
            cam.placement = kPanePlacement;
        } else if (IsTurned(cam.mode)) {
            TurnedPlgPoints(m, cam.angle, m_plgPoints);
            cam.canvasRect = TurnedCanvasRect(m, cam.angle);
            cam.canvasRect.right += 50;
            cam.canvasRect.bottom += 50;
            const ViewBox& p = cam.placement;
            // Without half the placement keeps its size and is moved to the canvas middle: {240,
            // 300, 320, 240} becomes {240, 280, 320, 240}. The new box is complete before the
            // assignment, so reading through p is sound.
            cam.placement = h ? Halved(p) : ViewBox{400 - p.w / 2, 400 - p.h / 2, p.w, p.h};
            cam.srcRect = WholePicture(cam);
            cam.destRect = (cam.mode & kMirrored) ? ViewBox{349, 0, -349, 263} : ViewBox{0, 0, 349, 263};
        } else if (IsZoomedPlain(cam.mode)) {
            if (h) {
                PaneZoomedDest(cam);
            }
            cam.placement = kPanePlacement;
        }
    } else if (IsTurned(cam.mode)) {
        TurnedToFullView(cam, m_plgPoints, keepZoom, false);
    } else {
        cam.placement = kFullPlacement;
    }

    if (m_extra.empty()) {
        return;
    }
    ViewCamera& ex = m_extra[0];
    if (toPane == 1) {
        if (IsTurned(ex.mode)) {
            TurnedToFullView(ex, m_extraPlgPoints, keepZoom, true);
        } else {
            ex.placement = kFullPlacement;
        }
        return;
    }
    const Metrics m = h ? PaneMetrics(ex.srcWidth, ex.srcHeight) : MetricsFor(0, ex.srcWidth, ex.srcHeight);
    if (ex.mode == 0) {
        ex.srcRect = WholePicture(ex);
    }
    if (IsTurned(ex.mode)) {
        TurnedPlgPoints(m, ex.angle, m_extraPlgPoints);
        ex.canvasRect = TurnedCanvasRect(m, ex.angle);
        // keepZoom plays no part on this path; half and the zoom bit alone decide the placement.
        if (h) {
            ex.placement = Halved(ex.placement);
        } else if (!(ex.mode & kZoomed)) {
            ex.placement = kFullPlacement;
        } else {
            ex.placement = Doubled(ex.placement);
        }
        ex.srcRect = WholePicture(ex);
        ex.destRect = (ex.mode & kMirrored) ? ViewBox{349, 0, -349, 263} : ViewBox{0, 0, 349, 263};
    } else if (IsZoomedPlain(ex.mode) && h) {
        PaneZoomedDest(ex);
    }
    if (ex.mode == 0 || IsZoomedPlain(ex.mode)) {
        ex.placement = kPanePlacement;
    }
}

// Extra camera i lands at index i + 1. The vector is a member that is refilled here, so an earlier
// returned reference shows the new contents.
const std::vector<CRect>& CViewGeometry::BuildVisibleSourceRects() {
    m_printRects.assign(m_extra.size() + 1, CRect());
    m_printRects[0] = VisibleSource(m_main);
    for (size_t i = 0; i < m_extra.size(); ++i) {
        m_printRects[i + 1] = VisibleSource(m_extra[i]);
    }
    return m_printRects;
}
