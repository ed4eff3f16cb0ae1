// CViewGeometry: set-up of a recording, mirror, flip and turns, masks and the state kept between
// recordings.
#include "views/view_geometry.h"

#include "views/view_geometry_rules.h"

#include <algorithm>

using namespace view_rules;

namespace {

// Cameras beyond this many extra ones have no bit in the masks.
constexpr size_t kMaskedExtras = 30;

// The corners are upper left, upper right and lower left, in the order SetPlainPlgPoints writes
// them.
constexpr POINT kDefaultPlgPoints[3] = {{0, 0}, {640, 0}, {0, 480}};

void SetPlainPlgPoints(POINT* plg, const ViewCamera& cam) {
    plg[0] = {0, 0};
    plg[1] = {cam.srcWidth, 0};
    plg[2] = {0, cam.srcHeight};
}

int ViewWidthOf(int viewType) {
    switch (viewType) {
    case 1:
        return 320;
    case 2:
        return 160;
    default:
        return 640;
    }
}

// The source of a mirrored or 180-degree picture cut to g columns of the picture.
CRect ClippedSource(const ViewCamera& cam, int g) {
    // The height follows the width: a 1280 x 960 source cut to 640 columns gives 640 x 480.
    return CRect(0, 0, g, cam.srcHeight * g / cam.srcWidth);
}

} // namespace

// One request serves both kinds of turn: delta is read only when drag is false, and base, turn and
// keep only when it is true.
struct CViewGeometry::TurnRequest {
    bool drag;
    int delta; // turn by an angle
    int base;  // turn by mouse drag: the angle at the start of the drag and the turn dragged so far
    int turn;
    bool keep;
    int viewType;
};

CViewGeometry::CViewGeometry() = default;

const ViewCamera& CViewGeometry::FirstExtra() const {
    // Without extra cameras the caller still gets a valid reference, to a shared default camera.
    static const ViewCamera none;
    return m_extra.empty() ? none : m_extra.front();
}

ViewCamera* CViewGeometry::Extra(int i) {
    if (i < 0 || i >= static_cast<int>(m_extra.size())) {
        return nullptr;
    }
    return &m_extra[static_cast<size_t>(i)];
}

const ViewCamera* CViewGeometry::ExtraCamera(int i) const {
    if (i < 0 || i >= static_cast<int>(m_extra.size())) {
        return nullptr;
    }
    return &m_extra[static_cast<size_t>(i)];
}

BYTE CViewGeometry::GetCameraMode(int i) const {
    const ViewCamera* cam = ExtraCamera(i);
    return cam ? cam->mode : 0;
}

void CViewGeometry::SetSavedModes(BYTE modes) {
    // The low four bits are the main camera's mode and the high four the first extra camera's. The
    // mask drops the zoom bit of both, so 0xD9 is kept as 0x51.
    m_savedModes = modes & 0x77;
}

void CViewGeometry::SetSavedAngle(int angle) {
    m_savedAngle = WrapAngle(angle);
}

void CViewGeometry::SetSavedCameraAngle(int angle, BYTE i) {
    // Only the first extra camera has a saved angle; calls for others change nothing.
    if (i == 0) {
        m_savedExtraAngle = WrapAngle(angle);
    }
}

// The turn is stored as given, without the wrapping of the setters above.
void CViewGeometry::SetDragTurn(BYTE sub, int turn) {
    (sub == 0 ? m_savedAngle : m_savedExtraAngle) = turn;
}

// Puts back a saved mode and angle for a new recording. In the mode, bit 1 means turned on the
// canvas, 2 a half turn, 4 mirrored and 8 zoomed. Only a turned mode takes the saved angle; the
// switch then picks the rectangles for the mode.
void CViewGeometry::SetupCamera(ViewCamera& cam, POINT* plg, int srcWidth, int srcHeight, int viewW,
                                int viewH, int pw, int ph, int nibble, int savedAngle, bool main) {
    SetSourceSize(cam, srcWidth, srcHeight);
    // The picture's height when fitted to the view's width: 1280 x 720 in a view of 640 gives 360,
    // which the plain case centres in 480 lines at y = 60.
    const int s = viewW * cam.srcHeight / cam.srcWidth;
    cam.mode = static_cast<BYTE>(nibble);
    cam.angle = (cam.mode & kTurned) ? savedAngle : 0;
    cam.scale = 2048;
    cam.placement = {80, 160, pw, ph};
    cam.canvasRect = CRect(80, 160, 720, 640);
    switch (cam.mode) {
    case 1:
    case 5:
        TurnedPlgPoints(MetricsFor(0, cam.srcWidth, cam.srcHeight), cam.angle, plg);
        cam.srcRect = WholePicture(cam);
        cam.canvasRect = TurnedCanvasRect(640, (s / 2) * 2, 800, cam.angle);
        // A mirrored picture starts at the right edge with a negative width, for example {640, 0,
        // -640, 480}.
        cam.destRect =
            (cam.mode & kMirrored) ? ViewBox{viewW, 0, -viewW, viewH} : ViewBox{0, 0, viewW, viewH};
        break;
    case 2:
    case 4:
    case 6:
        StandardRects(cam, viewW, viewH);
        // A main picture narrower than the view is taken whole.
        if (main && viewW > cam.srcWidth) {
            cam.srcRect = WholePicture(cam);
        }
        if (main) {
            SetPlainPlgPoints(plg, cam);
        }
        // These modes are not turned on the canvas, so the angle comes from the mode: 4 is only
        // mirrored, 2 and 6 include the half turn.
        cam.angle = cam.mode == 4 ? 0 : 180;
        break;
    default:
        cam.destRect = {0, viewH / 2 - s / 2, viewW, s};
        cam.srcRect = WholePicture(cam);
        if (main) {
            SetPlainPlgPoints(plg, cam);
        }
        // Only the main camera in mode 3 keeps its saved angle, because that mode can stand for 0
        // or 180.
        if (!(main && cam.mode == 3)) {
            cam.angle = 0;
        }
        if (main && cam.mode != 3) {
            m_savedAngle = 0;
        }
        break;
    }
}

void CViewGeometry::SetupMainCamera(int srcWidth, int srcHeight, BYTE half) {
    const bool h = half == 1;
    m_layoutFlags = 0;
    SetupCamera(m_main, m_plgPoints, srcWidth, srcHeight, h ? 320 : 640, h ? 240 : 480, h ? 349 : 640,
                h ? 263 : 480, m_savedModes & 0xF, m_savedAngle, true);
}

void CViewGeometry::SetupSubCameras(int count, int srcWidth, int srcHeight, BYTE fullView, BYTE fullCanvas) {
    // A count of 0 leaves the earlier cameras in place; it does not clear them.
    if (count <= 0) {
        return;
    }
    // The count is kept in a BYTE, where 300 would become 44.
    count = std::min(count, 255);
    m_extraCount = static_cast<BYTE>(count);
    // Each extra camera starts with empty rectangles, and only the first is then set up.
    ViewCamera zeroed;
    zeroed.srcRect = CRect();
    zeroed.destRect = {};
    zeroed.placement = {};
    zeroed.canvasRect = CRect();
    m_extra.assign(static_cast<size_t>(count), zeroed);
    SetupCamera(m_extra[0], m_extraPlgPoints, srcWidth, srcHeight, fullView ? 640 : 320, fullView ? 480 : 240,
                fullCanvas ? 640 : 349, fullCanvas ? 480 : 263, m_savedModes >> 4, m_savedExtraAngle, false);
}

// Reflects the destination and toggles the mirror bit, leaving the angle alone. The source is set
// again only for unturned, unzoomed modes; a zoomed or turned camera keeps its own. With clip 1 in
// view type 1, going from mode 0 to 4 cuts the source to 320 columns.
BYTE CViewGeometry::Mirror(ViewCamera& cam, BYTE clip, int viewType) {
    if (viewType == 2 && (cam.mode & kTurned)) {
        TileSnap(cam);
    }
    ReflectX(cam.destRect);
    cam.mode ^= kMirrored;
    if (cam.mode == 0) {
        cam.srcRect = WholePicture(cam);
    } else if (cam.mode == 2 || cam.mode == 4 || cam.mode == 6) {
        cam.srcRect = ClippedSource(cam, clip == 1 ? ViewWidthOf(viewType) : cam.srcWidth);
    }
    return cam.mode;
}

BYTE CViewGeometry::MirrorCamera(BYTE clip, int viewType) {
    return Mirror(m_main, clip, viewType);
}

BYTE CViewGeometry::MirrorSubCamera(int viewType, int i) {
    ViewCamera* cam = Extra(i);
    return cam ? Mirror(*cam, 1, viewType) : 0;
}

// A flip top to bottom is a half turn followed by a left-right mirror. The switch lays out the
// half turn, and the lines after it mirror the result: a plain camera goes from mode 0 through 2
// to 6, with angle 180.
BYTE CViewGeometry::Flip(ViewCamera& cam, POINT* plg, BYTE clip, int viewType) {
    const Metrics m = MetricsFor(viewType, cam.srcWidth, cam.srcHeight);
    if (viewType == 2 && (cam.mode & kTurned)) {
        TileSnap(cam);
    }
    cam.angle = WrapAngle(cam.angle + 180);
    cam.mode = ModeForAngle(cam.mode, cam.angle);
    switch (cam.mode) {
    case 0:
        cam.destRect = {0, m.off, m.W, m.H - 2 * m.off};
        break;
    case 4:
        cam.destRect = {m.W, m.off, -m.W, m.H - 2 * m.off};
        break;
    case 8:
        cam.destRect = {0, 0, m.W, m.H};
        break;
    case 12:
        cam.destRect = {m.W, 0, -m.W, m.H};
        break;
    case 2:
    case 6:
    case 10:
    case 14:
        ReflectBoth(cam.destRect);
        break;
    case 1:
    case 5:
    case 9:
    case 13:
        TurnedPlgPoints(m, cam.angle, plg);
        // The zoomed placement goes to the opposite side of the canvas: on one 800 wide, a
        // placement 640 wide at x = 100 moves to 60.
        cam.placement.x = m.canvas - cam.placement.w - cam.placement.x;
        cam.placement.y = m.canvas - cam.placement.h - cam.placement.y;
        cam.srcRect = WholePicture(cam);
        cam.destRect = (cam.mode & kMirrored) ? ViewBox{m.W, 0, -m.W, m.H} : ViewBox{0, 0, m.W, m.H};
        break;
    default:
        break;
    }
    ReflectX(cam.destRect);
    cam.mode ^= kMirrored;
    if (cam.mode == 0) {
        cam.srcRect = WholePicture(cam);
    } else if (cam.mode == 2 || cam.mode == 4 || cam.mode == 6) {
        cam.srcRect = ClippedSource(cam, clip == 1 ? m.W : cam.srcWidth);
    }
    return cam.mode;
}

BYTE CViewGeometry::FlipMainCamera(BYTE clip, int viewType) {
    return Flip(m_main, m_plgPoints, clip, viewType);
}

BYTE CViewGeometry::FlipSubCamera(int viewType, int i) {
    ViewCamera* cam = Extra(i);
    return cam ? Flip(*cam, m_extraPlgPoints, 1, viewType) : 0;
}

// Turns a camera by an angle or by a mouse drag. It finds the new angle and mode, sets the
// rectangles for that mode, and carries a zoom across when the camera enters or leaves the turned
// path. An unturned camera keeps its zoom in srcRect, a turned one in placement, so the old mode
// decides which conversion is needed.
BYTE CViewGeometry::Turn(ViewCamera& cam, POINT* plg, const TurnRequest& rq) {
    const bool half = rq.viewType == 1;
    const Metrics m = MetricsFor(half ? 1 : 0, cam.srcWidth, cam.srcHeight);
    const BYTE oldMode = cam.mode;
    int applied; // the turn the picture made, before the correction for an old 180 picture
    if (rq.drag) {
        // A drag that has not moved from a nonzero start changes nothing. From a start of 0 it
        // goes on, so that the rectangles are set.
        if (rq.turn == 0 && rq.base != 0) {
            return cam.mode;
        }
        int angle = rq.base + rq.turn;
        if (cam.mode & kMirrored) {
            // In a mirrored picture the angle runs the other way: base 30 and turn 20 give 310
            // instead of 50.
            angle = 360 - angle % 360;
        }
        cam.angle = WrapAngle(angle);
        // While keep is set, a drag passing exactly 0 or 180 stays in a turned mode, so the last
        // block does not convert a zoomed placement back to a source.
        if (rq.keep && (cam.angle == 0 || cam.angle == 180)) {
            cam.mode |= kTurned | kHalfTurn;
        } else {
            cam.mode = ModeForAngle(cam.mode, cam.angle);
        }
        applied = rq.turn;
    } else {
        applied = (cam.mode & kMirrored) ? -rq.delta : rq.delta;
        cam.angle = WrapAngle(cam.angle + applied);
        cam.mode = ModeForAngle(cam.mode, cam.angle);
    }
    const bool mirrored = cam.mode & kMirrored;
    const int W = m.W;
    const int H = m.H;
    const int off = m.off;
    // The source is cut to W columns with its proportions kept: 1280 x 720 with W = 640 gives 640
    // x 360. A narrower picture is taken whole.
    const CRect cutSource =
        cam.srcWidth < W ? WholePicture(cam) : CRect(0, 0, W, W * cam.srcHeight / cam.srcWidth);

    switch (cam.mode) {
    case 0:
        cam.destRect = {0, off, W, H - 2 * off};
        cam.srcRect = WholePicture(cam);
        if (rq.drag && rq.base == 0 && rq.turn == 0) {
            cam.srcRect = CRect(0, 0, 640, cam.srcHeight * 640 / cam.srcWidth);
        }
        break;
    case 2:
        cam.destRect = {W, H - off, -W, 2 * off - H};
        cam.srcRect = cutSource;
        break;
    case 4:
        cam.destRect = {W, off, -W, H - 2 * off};
        cam.srcRect = cutSource;
        break;
    case 6:
        cam.destRect = {0, H - off, W, 2 * off - H};
        cam.srcRect = cutSource;
        break;
    case 3:
        cam.destRect =
            cam.angle == 0 ? ViewBox{0, off, W, H - 2 * off} : ViewBox{W, H - off, -W, 2 * off - H};
        cam.srcRect = WholePicture(cam);
        break;
    case 8:
        cam.destRect = {0, 0, W, H};
        break;
    case 12:
        cam.destRect = {W, 0, -W, H};
        break;
    case 10:
    case 14:
        // The reflection is made only on entering a half turn; a second one would undo it.
        if (oldMode != 10 && oldMode != 14) {
            ReflectBoth(cam.destRect);
        }
        break;
    case 1:
    case 5:
    case 9:
    case 13: {
        TurnedPlgPoints(m, cam.angle, plg);
        cam.canvasRect = TurnedCanvasRect(m, cam.angle);
        const SinCos sc = FixedSinCos(cam.angle);
        if ((oldMode & 9) == kZoomed || (half && (oldMode & kZoomed))) {
            // The zoomed source becomes a zoomed placement on the canvas.
            const int sw = cam.srcRect.Width();
            const int sh = cam.srcRect.Height();
            // The centre is converted rather than the corner, since a turn moves the centre but a
            // placement's width and height do not turn with it.
            const int sx = cam.srcRect.left + sw / 2;
            const int sy = cam.srcRect.top + sh / 2;
            // Both sizes use the width's ratio: 320 source columns of 1280 become 160 with W =
            // 640.
            const int w = sw * W / cam.srcWidth;
            const int h = sh * W / cam.srcWidth;
            // Measured from the canvas centre, the point can be turned about the origin; the
            // centre is added back afterwards. The factors kc and ks are in units of 1/1024, hence
            // the shift by 10.
            const int px = sx * W / cam.srcWidth - m.c + m.left0;
            const int py = off + sy * W / cam.srcWidth - m.c + m.top0;
            cam.placement = {((px * sc.kc - py * sc.ks) >> 10) - w / 2 + m.c,
                             ((px * sc.ks + py * sc.kc) >> 10) - h / 2 + m.c, w, h};
            if (half) {
                // A very small source could round to a width of 0, which the next lines divide by.
                const int pw = std::max(1, w);
                int dw = sw * W / pw;
                const int dh = sw * H / pw;
                if (mirrored) {
                    dw = -dw;
                }
                // (174, 131) is the middle of the 349 x 263 canvas that the half-size view uses.
                cam.destRect = {174 - dw / 2, 131 - dh / 2, dw, dh};
            } else {
                cam.destRect = mirrored ? ViewBox{W, 0, -W, H} : ViewBox{0, 0, W, H};
            }
            // Keeps the placement at the start of the drag, from which later steps are turned.
            if (rq.drag && rq.base == 0 && !(oldMode & kHalfTurn)) {
                m_anchor = cam.placement;
            }
        } else if (half) {
            // The plg points hold three corners, so the fourth is worked out here to find the
            // rectangle around the turned picture.
            const POINT lr = TurnPoint(m.left0 + W, m.top0 + H - off, m.c, sc);
            const POINT corners[4] = {plg[0], plg[1], plg[2], lr};
            int minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
            for (const POINT& p : corners) {
                minX = std::min(minX, static_cast<int>(p.x));
                maxX = std::max(maxX, static_cast<int>(p.x));
                minY = std::min(minY, static_cast<int>(p.y));
                maxY = std::max(maxY, static_cast<int>(p.y));
            }
            cam.placement = {minX, minY, maxX - minX, maxY - minY};
            const int cw = cam.canvasRect.Width();
            const int ch = cam.canvasRect.Height();
            cam.destRect = mirrored ? ViewBox{174 + cw / 2, 131 - ch / 2, -cw, ch}
                                    : ViewBox{174 - cw / 2, 131 - ch / 2, cw, ch};
        } else {
            // The placement's centre follows the turn; an old 180 picture was flipped by its
            // destination rectangle, not on the canvas.
            const int t = applied + ((oldMode & kHalfTurn) ? 180 : 0);
            const SinCos tc = FixedSinCos(t);
            // A drag's turn is the total since the drag began, so each step starts from the
            // anchor. From the current placement, steps of 10 and then 20 would add up to 30.
            const ViewBox& from = rq.drag ? m_anchor : cam.placement;
            const POINT centre = TurnPoint(from.x + from.w / 2, from.y + from.h / 2, m.c, tc);
            cam.placement.x = centre.x - cam.placement.w / 2;
            cam.placement.y = centre.y - cam.placement.h / 2;
            ClampPlacement(cam.placement, cam.canvasRect, m.canvas);
            cam.destRect = mirrored ? ViewBox{W, 0, -W, H} : ViewBox{0, 0, W, H};
        }
        // On the turned path the zoom lives in the placement, so the source becomes the whole
        // picture. This must come after the conversion above, which reads the zoomed source.
        cam.srcRect = WholePicture(cam);
        break;
    }
    default:
        break;
    }

    if (!(cam.mode & kTurned) && (oldMode & 9) == 9) {
        // Leaving the turned path while zoomed: the zoomed placement becomes a zoomed source.
        const int t = applied + ((cam.mode & kHalfTurn) ? 180 : 0);
        const SinCos tc = FixedSinCos(t);
        const ViewBox& p = cam.placement;
        const int px = p.x + p.w / 2 - m.c;
        const int py = p.y + p.h / 2 - m.c;
        // The reverse of the scaling on the way in: a placement 160 wide with W = 640 is 320
        // columns of a 1280 source.
        const int sw = p.w * cam.srcWidth / W;
        const int sh = p.h * cam.srcWidth / W;
        // The centre is turned back to the upright picture. Going from 150 to 180 turns it by 30 +
        // 180, a full circle from upright in all, because the destination rectangle carries the
        // half turn.
        const int left = (((px * tc.kc - py * tc.ks) >> 10) - m.left0 + m.c) * cam.srcWidth / W - sw / 2;
        const int top = (((px * tc.ks + py * tc.kc) >> 10) - m.top0 - off + m.c) * cam.srcWidth / W - sh / 2;
        cam.srcRect = CRect(left, top, left + sw, top + sh);
        ClampSource(cam.srcRect, cam.srcWidth, cam.srcHeight);
        if (half) {
            int dw = cam.srcWidth;
            int dh = cam.srcHeight;
            if (mirrored) {
                dw = -dw;
            }
            if (cam.mode & kHalfTurn) {
                // With mirror and half turn together the width is negated twice, leaving a
                // positive width and a negative height as in mode 6.
                dw = -dw;
                dh = -dh;
            }
            cam.destRect = {174 - dw / 2, 131 - dh / 2, dw, dh};
        }
    }
    return cam.mode;
}

BYTE CViewGeometry::RotateCamera(int delta, int viewType) {
    return Turn(m_main, m_plgPoints, {false, delta, 0, 0, false, viewType});
}

BYTE CViewGeometry::RotateSubCamera(int delta, int viewType, int i) {
    ViewCamera* cam = Extra(i);
    return cam ? Turn(*cam, m_extraPlgPoints, {false, delta, 0, 0, false, viewType}) : 0;
}

BYTE CViewGeometry::DragTurnMainCamera(int base, int turn, int viewType, BYTE keep) {
    return Turn(m_main, m_plgPoints, {true, 0, base, turn, keep != 0, viewType});
}

BYTE CViewGeometry::DragTurnSubCamera(int base, int turn, int viewType, int i, BYTE keep) {
    ViewCamera* cam = Extra(i);
    return cam ? Turn(*cam, m_extraPlgPoints, {true, 0, base, turn, keep != 0, viewType}) : 0;
}

void CViewGeometry::ResetMainView() {
    StandardRects(m_main, 640, 480);
}

void CViewGeometry::ResetSubView(int i) {
    if (ViewCamera* cam = Extra(i)) {
        StandardRects(*cam, 640, 480);
    }
}

// Returns a camera to its defaults except for the source size, which the other methods divide by.
// The saved angle and mode bits are cleared too, even when there is no extra camera, so that the
// next set-up does not bring the old view back.
void CViewGeometry::ResetCameraToStandard(BYTE sub) {
    const auto standard = [](ViewCamera& cam) {
        ViewCamera fresh;
        fresh.srcWidth = cam.srcWidth;
        fresh.srcHeight = cam.srcHeight;
        cam = fresh;
    };
    if (sub == 0) {
        standard(m_main);
        std::copy(std::begin(kDefaultPlgPoints), std::end(kDefaultPlgPoints), m_plgPoints);
        m_savedAngle = 0;
        m_savedModes &= 0xF0;
        return;
    }
    if (ViewCamera* cam = Extra(0)) {
        standard(*cam);
        std::copy(std::begin(kDefaultPlgPoints), std::end(kDefaultPlgPoints), m_extraPlgPoints);
    }
    m_savedExtraAngle = 0;
    m_savedModes &= 0x0F;
}

// Sets the mode without recomputing the angle, destination or placement; those stay as they are.
void CViewGeometry::HoldForTurning(BYTE sub, BYTE mode, bool wholePicture) {
    ViewCamera* cam = sub == 0 ? &m_main : Extra(0);
    if (cam == nullptr) {
        return;
    }
    cam->mode = mode;
    if (wholePicture) {
        cam->srcRect = WholePicture(*cam);
    }
}

BYTE CViewGeometry::PackModes() const {
    // Mode 3 is packed as 0. Main mode 5 and extra mode 6 give 0x65; unlike SaveAndReset, this
    // keeps the zoom bit.
    auto nibble = [](BYTE mode) -> BYTE {
        mode &= 0xF;
        return mode == 3 ? 0 : mode;
    };
    BYTE packed = nibble(m_main.mode);
    if (!m_extra.empty()) {
        packed |= static_cast<BYTE>(nibble(m_extra[0].mode) << 4);
    }
    return packed;
}

// Bit 0 is the main camera and bit i + 1 extra camera i, set when it is neither turned nor zoomed.
// A zoomed main camera with two plain extra ones gives 6, before the layout flags are added.
// Thirty extra cameras reach bit 30, which leaves the sign bit free.
int CViewGeometry::GetPlainCameraMask() const {
    int mask = (m_main.mode & (kTurned | kZoomed)) ? 0 : 1;
    for (size_t i = 0; i < std::min<size_t>(m_extra.size(), kMaskedExtras); ++i) {
        if (!(m_extra[i].mode & (kTurned | kZoomed))) {
            mask |= 1 << (i + 1);
        }
    }
    return mask | m_layoutFlags;
}

int CViewGeometry::GetUnzoomedCameraMask() const {
    // Here a turned camera still counts; only zoom clears its bit.
    int mask = (m_main.mode & kZoomed) ? 0 : 1;
    for (size_t i = 0; i < std::min<size_t>(m_extra.size(), kMaskedExtras); ++i) {
        if (!(m_extra[i].mode & kZoomed)) {
            mask |= 1 << (i + 1);
        }
    }
    return mask | m_layoutFlags;
}

// Keeps the angles and modes for the next set-up, then clears the rest. The zoom bit is dropped,
// so the next recording opens unzoomed. Saving must come first, as the cameras it reads are
// replaced below.
void CViewGeometry::SaveAndReset() {
    m_savedAngle = m_main.angle;
    // This overwrites both halves of the byte, so the extra camera's bits are added after it and
    // are 0 when there is none.
    m_savedModes = m_main.mode & 7;
    if (!m_extra.empty()) {
        m_savedModes |= static_cast<BYTE>((m_extra[0].mode & 7) << 4);
        m_savedExtraAngle = m_extra[0].angle;
    }
    m_main = ViewCamera();
    std::copy(std::begin(kDefaultPlgPoints), std::end(kDefaultPlgPoints), m_plgPoints);
    m_anchor = {};
    m_extra.clear();
    m_extraCount = 0;
    m_layoutFlags = 0;
}
