// CD3DView: the cameras of the display types, zoom, flips, roll and the picture state reported in
// the mode-bit layout (1 turned or moved, 2 upside down, 4 mirrored, 8 zoomed).
#include "views/d3d_view.h"
#include "views/d3d_view_constants.h"

#include <climits>
#include <cmath>
#include <mutex>

namespace {

// The zoom at which 2 tan(z pi / 8) = 0.75: a 4:3 picture one unit wide just fills the view.
constexpr float kFitZoom = 0.913602f;
constexpr float kDefaultRingZoom = 1.5f;
constexpr float kDefaultSphereZoom = 1.2f;
// The 1256-pixel drags in ResetView and TurnOver count on this value: 1256 x 0.0025 = 3.14, half a
// turn. Changing it means changing them too.
constexpr float kDragRadiansPerPixel = 0.0025f;
constexpr float kRollDegreesPerPixel = 0.140625f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kPanoramaHalfHeight = 0.11942625f;
const Vector3 kUp{0, 1, 0};
const Vector3 kDefaultPan{0, 0, -1};

float TanFloat(float a) {
    return static_cast<float>(std::tan(static_cast<double>(a)));
}

Vector3 Row(const Matrix4& m, int r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

// The basis with rows (r, 0), (u, 0), (f, 0) and a fourth row (p, 1).
Matrix4 BasisRows(const Vector3& r, const Vector3& u, const Vector3& f, const Vector3& p = {}) {
    // The loop fills three columns, so the zeros in the fourth depend on Matrix4 starting out
    // zeroed.
    Matrix4 m;
    const Vector3 rows[4] = {r, u, f, p};
    for (int i = 0; i < 4; ++i) {
        m.m[i][0] = rows[i].x;
        m.m[i][1] = rows[i].y;
        m.m[i][2] = rows[i].z;
    }
    m.m[3][3] = 1.0f;
    return m;
}

// Looking along f with up roughly `up`: right r and true up u.
void BasisFromForward(const Vector3& f, const Vector3& up, Vector3* r, Vector3* u) {
    *r = Vec3Normalize(Vec3Cross(up, f));
    *u = Vec3Normalize(Vec3Cross(f, *r));
}

// Keeps a visible span [c - span/2, c + span/2] inside [-limit, limit].
float KeepInside(float c, float span, float limit) {
    // With c = 0.3, span = 0.5 and limit = 0.375 the upper end would be 0.55, so c becomes 0.125.
    // A span wider than twice the limit cannot fit, and the second test would then decide; the
    // callers centre the picture instead in that case.
    if (c + span / 2 > limit) {
        c = limit - span / 2;
    }
    if (c - span / 2 < -limit) {
        c = span / 2 - limit;
    }
    return c;
}

bool VectorEquals(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Truncates towards zero; values beyond the int range stop at its ends, not-a-number gives 0.
int TruncToInt(float value) {
    // Only not-a-number differs from itself.
    if (!(value == value)) {
        return 0;
    }
    // INT_MAX rounds up to 2^31 as a float, so the test must be >=; converting a float outside the
    // int range is undefined behaviour.
    if (value >= static_cast<float>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<float>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

} // namespace

// Each camera applies the movement held in m_drag but does not clear it, so calling this twice
// with the same drag moves the view twice. The lock is recursive because the cameras take it
// again. A type without a camera gives false and changes nothing.
bool CD3DView::ApplyCamera(BYTE t) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    switch (t) {
    case 1:
        return SetFisheyeCamera();
    case 2:
        return SetFlatCamera();
    case 3:
        return SetPanoramaCamera();
    case 4:
    case 5:
        return SetDomeCamera();
    case 6:
    case 14:
        return SetVrCamera();
    case 7:
        return Set360Camera();
    case 9:
    case 10:
    case 15:
        // The pan camera leaves the world transform alone, so a roll set by SetRoll survives for
        // types 1 and 2; these three types clear it.
        SetFlatCamera();
        return ResetWorld();
    default:
        return false;
    }
}

bool CD3DView::SetFisheyeCamera() {
    return SetPanCamera(true);
}
bool CD3DView::SetFlatCamera() {
    return SetPanCamera(false);
}

bool CD3DView::SetPanCamera(bool fisheye) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Flat and fisheye share this zoom. Zoom() sets no upper end for it, so the cap is applied
    // here and written back through the reference.
    float& zoom = m_fZoom[2];
    if (zoom > kFitZoom) {
        zoom = kFitZoom;
    }
    float dx = static_cast<float>(m_drag[0] - m_drag[2]);
    float dy = static_cast<float>(m_drag[1] - m_drag[3]);
    // The drag is turned into picture directions: upside down reverses both axes, mirrored
    // reverses x once more. With both flags set, x keeps its sign and only y is reversed.
    if (m_bUpsideDown != 0) {
        dx = -dx;
        dy = -dy;
    }
    if (m_bMirror != 0) {
        dx = -dx;
    }
    float y = m_flatPan.y - 0.001f * dy;
    float x = m_flatPan.x + 0.001f * dx;
    // Height and width of the picture plane seen from distance 1. At zoom 0.5, h = 0.398 and w =
    // 0.530, so y may move within 0.176 and x within 0.235 of the centre. Once the whole height or
    // width is visible, that axis is centred.
    const float h = 2.0f * TanFloat(zoom * kPi / 8.0f);
    const float w = h * 640.0f / 480.0f;
    y = h < 0.75f ? KeepInside(y, h, 0.375f) : 0.0f;
    x = w < 1.0f ? KeepInside(x, w, 0.5f) : 0.0f;
    m_flatPan.x = x;
    m_flatPan.y = y;
    if (m_pDevice) {
        m_pDevice->SetTransform(TransformKind::View,
                                MatrixLookAtLH({x, y, m_flatPan.z}, {x, y, m_flatPan.z + 1}, kUp));
    }
    // A negative field of view turns the picture by a half turn, a negative aspect mirrors it.
    const float f = m_bUpsideDown != 0 ? -1.0f : 1.0f;
    const float g = m_bMirror != 0 ? -1.0f : 1.0f;
    const float su = m_shape[2];
    if (fisheye) {
        // su must not be zero, yet m_shape starts as zeros, so the image shape has to be set
        // first. With su = 0.75 the factor su x 640 / 480 is 1 and the aspect is 4:3, the same
        // angle and aspect as the flat camera.
        SetProjection(zoom * kPi / 4.0f * f * su * 640.0f / 480.0f, g / su, 0.5f, 5.0f);
    } else {
        SetProjection(zoom * kPi / 4.0f * f, g * 4.0f / 3.0f, 0.5f, 10.0f);
    }
    return true;
}

bool CD3DView::SetPanoramaCamera() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    float& zoom = m_fZoom[1];
    if (zoom > kFitZoom) {
        zoom = kFitZoom;
    }
    // Slows the pan as the view closes in: k is 1 at the fit zoom, where 100 pixels move the strip
    // by 0.15, and about 1.81 at zoom 0.1, where they move it by about 0.083.
    const float k = (kFitZoom - zoom) + 1.0f;
    float dx = static_cast<float>(m_drag[0] - m_drag[2]) * 0.15f / k;
    float dy = static_cast<float>(m_drag[1] - m_drag[3]) * 0.15f / k;
    if (m_bUpsideDown != 0) {
        dx = -dx;
        dy = -dy;
    }
    if (m_bMirror != 0) {
        dx = -dx;
    }
    float y = m_panoramaPan.y - dy / 100.0f;
    float x = m_panoramaPan.x + dx / 100.0f;
    const float h = 2.0f * TanFloat(zoom * kPi / 8.0f);
    y = h <= kPanoramaHeight ? KeepInside(y, h, kPanoramaHalfHeight) : 0.0f;
    // The strip holds the turn twice, so a pan past one end continues from the other.
    if (!std::isfinite(x)) {
        x = 0.0f;
    } else if (x > 0.5f || x < -0.5f) {
        // Brings x back into -0.5 ... 0.5 by whole turns: 0.6 becomes -0.4. Infinity and
        // not-a-number are caught before, since subtracting their rounded value would leave
        // not-a-number in the pan for good.
        x -= std::round(x);
    }
    m_panoramaPan.x = x;
    m_panoramaPan.y = y;
    const float f = m_bUpsideDown != 0 ? -1.0f : 1.0f;
    const float g = m_bMirror != 0 ? -1.0f : 1.0f;
    if (m_pDevice) {
        m_pDevice->SetTransform(TransformKind::View,
                                MatrixLookAtLH({x, y, m_panoramaPan.z}, {x, y, m_panoramaPan.z + 1}, kUp));
        m_pDevice->SetTransform(TransformKind::World, MatrixIdentity());
    }
    SetProjection(zoom * kPi / 4.0f * f, g * 4.0f / 3.0f, 0.5f, 10.0f);
    return true;
}

// The caller holds the lock and has already moved m_eye, which must not be the origin. The up
// direction comes from the previous basis, not from a fixed axis, so the camera can pass over a
// pole without flipping. The view is the inverse of the camera's placement in the world; if that
// matrix cannot be inverted, the device keeps its old view.
void CD3DView::OrbitBasisAndView() {
    const Vector3 f = Vec3Normalize(Vec3Scale(m_eye, -1.0f));
    Vector3 r, u;
    BasisFromForward(f, Row(m_camera, 1), &r, &u);
    m_camera = BasisRows(r, u, f);
    Matrix4 view;
    if (m_pDevice && MatrixInverse(BasisRows(r, u, f, m_eye), &view)) {
        m_pDevice->SetTransform(TransformKind::View, view);
    }
}

// Turns the eye about the axis d x forward by angle, d a drag vector in camera space.
static Vector3 TurnPoint(const Vector3& point, const Vector3& axis, float angle) {
    // Callers pass an axis that is not normalised and grows with the drag; the angle is what
    // carries the amount of turn. Without a drag both are zero.
    return Vec3TransformCoord(point, MatrixRotationQuaternion(QuaternionRotationAxis(axis, angle)));
}

bool CD3DView::SetDomeCamera() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const float dx = static_cast<float>(m_drag[0] - m_drag[2]);
    const float dy = static_cast<float>(m_drag[3] - m_drag[1]);
    // m_camera has no translation, so this only rotates the drag from camera axes into world axes.
    // The eye then turns about the origin at an unchanged distance: a drag of 30 by 40 pixels is
    // 50 long and gives 0.125 radians.
    const Vector3 d = Vec3TransformCoord({dx, dy, 0}, m_camera);
    const Vector3 axis = Vec3Cross(d, Row(m_camera, 2));
    m_eye = TurnPoint(m_eye, axis, kDragRadiansPerPixel * std::sqrt(dx * dx + dy * dy));
    OrbitBasisAndView();
    SetProjection(m_fZoom[0] * kPi / 4.0f, 4.0f / 3.0f, 0.5f, 10.0f);
    if (m_pDevice) {
        m_pDevice->SetTransform(TransformKind::World, MatrixIdentity());
    }
    return true;
}

// Splits the drag in two: the vertical part moves the eye, the horizontal part rolls the world
// about the z axis and adds up in m_fRoll. The roll is not wrapped, so a full turn still counts as
// moved in GetStateBits.
bool CD3DView::Set360Camera() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const float dy = static_cast<float>(m_drag[1] - m_drag[3]);
    const Vector3 d = Vec3TransformCoord({0, dy, 0}, m_camera);
    m_eye = TurnPoint(m_eye, Vec3Cross(d, Row(m_camera, 2)), kDragRadiansPerPixel * std::fabs(dy));
    OrbitBasisAndView();
    SetProjection(m_fZoom[3] * kPi / 4.0f, m_fAspect, 0.1f, 10.0f);
    float along = static_cast<float>(m_drag[2] - m_drag[0]);
    if (m_bUpsideDown != 0) {
        along = -along;
    }
    // 100 pixels give 14.0625 degrees; a full turn takes 2560.
    m_fRoll -= along * kRollDegreesPerPixel * kRadiansPerDegree;
    if (m_pDevice) {
        m_pDevice->SetTransform(TransformKind::World, MatrixRotationZ(m_fRoll));
    }
    return true;
}

// m_vrTilt serves as the eye position, and m_vrBasis carries the up direction from one call to the
// next. Vertical drags tilt the eye within the limits below, horizontal ones add to m_fRoll, which
// turns the cap about its own vertical axis.
bool CD3DView::SetVrCamera() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const float dy = static_cast<float>(m_drag[1] - m_drag[3]);
    const Vector3 d = Vec3TransformCoord({0, dy, 0}, m_vrBasis);
    m_vrTilt = TurnPoint(m_vrTilt, Vec3Cross(d, Row(m_vrBasis, 2)), kDragRadiansPerPixel * std::fabs(dy));

    // Zoomed in, the view may tilt further before it leaves the cap.
    const float z = m_fZoom[3];
    float ly = kDefaultVrTilt.y, lz = kDefaultVrTilt.z;
    if (z < kDefaultSphereZoom) {
        // At zoom 0.7 the limits become y = -0.083 and z = 0.870, against -0.459 and 0.888 at the
        // default zoom.
        ly = (kDefaultSphereZoom - z) * 0.7528336f - 0.459176f;
        lz = 0.888276f - (kDefaultSphereZoom - z) * 0.03735727f;
    }
    // The tilt is set back only when both y and z have reached their limits. At the default zoom
    // (y -0.3, z 0.954) becomes (-0.459, 0.888), while (-0.6, 0.8) stays. The second branch does
    // the same for an eye on the far side, with z negative.
    if (lz <= m_vrTilt.z && ly <= m_vrTilt.y) {
        m_vrTilt.y = ly;
        m_vrTilt.z = lz;
    } else if (lz <= -m_vrTilt.z && ly <= m_vrTilt.y) {
        m_vrTilt.y = ly;
        m_vrTilt.z = -lz;
    }

    const Vector3 f = Vec3Normalize(Vec3Scale(m_vrTilt, -1.0f));
    Vector3 r, u;
    BasisFromForward(f, Row(m_vrBasis, 1), &r, &u);
    m_vrBasis = BasisRows(r, u, f);
    Matrix4 view;
    if (m_pDevice && MatrixInverse(BasisRows(r, u, f, m_vrTilt), &view)) {
        m_pDevice->SetTransform(TransformKind::View, view);
    }
    SetProjection(z * kPi / 4.0f, m_fAspect, 0.1f, 10.0f);
    m_fRoll -= static_cast<float>(m_drag[2] - m_drag[0]) * kRollDegreesPerPixel * kRadiansPerDegree;
    if (m_pDevice) {
        m_pDevice->SetTransform(TransformKind::World,
                                MatrixMultiply(MatrixRotationY(m_fRoll), MatrixTranslation(0, -0.1f, 0)));
    }
    return true;
}

// Resets only the device's transforms and the drag. Eye, pans, zooms and roll are kept, so the
// next ApplyCamera brings the old view back.
bool CD3DView::ResetCamera() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pDevice) {
        return false;
    }
    m_pDevice->SetTransform(TransformKind::View, MatrixLookAtLH({0, 0, -4}, {0, 0, 0}, kUp));
    SetProjection(kPi / 4.0f, 1.0f, 1.0f, 100.0f);
    m_pDevice->SetTransform(TransformKind::World, MatrixIdentity());
    m_drag = {};
    return true;
}

// Resets the stored state and keeps the mirror and upside-down flags. ApplyCamera has to follow
// for the device to show it. The drag is cleared only in the turned-back case, so a caller with a
// pending drag must clear it before that.
bool CD3DView::ResetView(BYTE t) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_camera = MatrixIdentity();
    m_panoramaPan = kDefaultPan;
    m_flatPan = kDefaultPan;
    if (t == 6 || t == 14) {
        // A view tilted past the cap's rim is turned back round before the tilt is reset.
        if (m_vrTilt.z < 0.0f) {
            // Both the tilt and the roll these calls produce are overwritten below; what lasts is
            // m_vrBasis, whose up row is brought round for later calls. The vertical half turn is
            // made as two quarter turns of 628 pixels.
            m_drag = {0, 0, 1256, 0};
            SetVrCamera();
            m_drag = {1256, 0, 1256, 628};
            SetVrCamera();
            SetVrCamera();
            m_drag = {};
        }
        m_vrTilt = kDefaultVrTilt;
    } else if (t == 7) {
        m_eye = kWideEye;
    } else {
        m_eye = {0, 0, -2};
    }
    // In order: ring and dome, panorama, flat and fisheye, 360 and VR.
    m_fZoom = {kDefaultRingZoom, kFitZoom, kFitZoom, kDefaultSphereZoom};
    m_fRingFactor = 0.95f;
    m_fRoll = 0.0f;
    return true;
}

bool CD3DView::TurnAboutVertical() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // An eye with x = 0 but z not 0 gives an infinite quotient and an angle of a quarter turn,
    // which ends as a full turn, hence no change. Only 0 / 0 gives not-a-number and false.
    const float a = std::atan(m_eye.z / m_eye.x);
    if (!std::isfinite(a)) {
        return false;
    }
    // The turn reverses the eye's x and keeps its z. In Direct3D's rotation convention an eye at
    // (1, 0, 1) has a = pi/4, turns by 3 pi/2 and lands at (-1, 0, 1). The basis turns along with
    // it; the device sees neither until the camera is applied.
    const float turn = 2.0f * (a + (a > 0 ? kPi / 2 : -kPi / 2));
    const Matrix4 rotation = MatrixRotationY(turn);
    m_camera = MatrixMultiply(m_camera, rotation);
    m_eye = Vec3TransformCoord(m_eye, rotation);
    return true;
}

bool CD3DView::TurnOver(BYTE t) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_drag = {0, 0, 1256, 0};
    ApplyCamera(t);
    m_drag = {1256, 0, 1256, 628};
    ApplyCamera(t);
    // The repeated call is needed: the drag is still set, and two turns of 628 x 0.0025 = 1.57
    // make the half turn.
    ApplyCamera(t);
    m_drag = {};
    return true;
}

// A positive step narrows the angle and so zooms in. All four zooms move together, but the answer
// depends on the last one alone: when it hits an end the result is false and no projection is set,
// although the others have changed.
bool CD3DView::Zoom(float step) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_fZoom[0] = std::fmin(std::fmax(m_fZoom[0] - step, 0.1f), 2.0f);
    m_fZoom[1] = std::fmax(m_fZoom[1] - step, 0.1f);
    m_fZoom[2] = std::fmax(m_fZoom[2] - step, 0.1f);
    m_fZoom[3] -= step;
    if (m_fZoom[3] < 0.1f) {
        m_fZoom[3] = 0.1f;
        return false;
    }
    if (m_fZoom[3] > kPi) {
        m_fZoom[3] = kPi;
        return false;
    }
    // This is the ring and dome projection; other types get theirs from ApplyCamera.
    SetProjection(m_fZoom[0] * kPi / 4.0f, 4.0f / 3.0f, 0.5f, 10.0f);
    return true;
}

BYTE CD3DView::ApplyMirror(BYTE t, BYTE modeBits) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // For type 7 every call toggles. For the others the flag ends up equal to bit 4 of modeBits,
    // so repeating the call changes nothing.
    if (t == 7 || (m_bMirror != 0) != ((modeBits & 4) != 0)) {
        m_bMirror = m_bMirror != 0 ? 0 : 1;
    }
    return GetStateBits(t);
}

BYTE CD3DView::ApplyFlip(BYTE t, BYTE modeBits) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (t == 4 || t == 5 || t == 7) {
        m_bUpsideDown = m_bUpsideDown != 0 ? 0 : 1;
        return GetStateBits(t);
    }
    // Upside down is a half turn plus a mirror, so both flags change together.
    const bool turned = (modeBits & 1) != 0, halfTurn = (modeBits & 2) != 0;
    // Brings the upside-down flag to bit 2 of modeBits, except that with bits 1 and 2 both set
    // nothing changes. From two clear flags, modeBits 2 sets both and modeBits 3 leaves them
    // clear.
    if (!(turned && halfTurn) && halfTurn == (m_bUpsideDown == 0)) {
        m_bUpsideDown = m_bUpsideDown != 0 ? 0 : 1;
        m_bMirror = m_bMirror != 0 ? 0 : 1;
    }
    return GetStateBits(t);
}

BYTE CD3DView::ToggleUpsideDown(BYTE t) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_bUpsideDown = m_bUpsideDown != 0 ? 0 : 1;
    return GetStateBits(t);
}

// The angle goes straight to the device and is not kept in m_fRoll, so GetStateBits does not
// report it and any camera that sets the world transform replaces it.
bool CD3DView::SetRoll(int degrees) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_pDevice) {
        m_pDevice->SetTransform(TransformKind::World,
                                MatrixRotationZ(static_cast<float>(degrees) * kRadiansPerDegree));
    }
    return true;
}

bool CD3DView::ResetWorld() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_pDevice) {
        m_pDevice->SetTransform(TransformKind::World, MatrixIdentity());
    }
    return true;
}

BYTE CD3DView::GetStateBits(BYTE t) const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    BYTE bits = 0;
    bool zoomed;
    if (t == 2 || t == 10) {
        zoomed = m_fZoom[2] < kFitZoom;
    } else if (t == 3) {
        zoomed = m_fZoom[1] < kFitZoom;
    } else if (t == 7) {
        // A 360 view counts as zoomed in either direction, the other types only when closer than
        // their default.
        zoomed = m_fZoom[3] != kDefaultSphereZoom;
    } else {
        zoomed = m_fZoom[0] < kDefaultRingZoom;
    }
    if (zoomed) {
        bits |= 8;
    }
    if (m_bMirror != 0) {
        bits |= 4;
    }
    if (m_bUpsideDown != 0) {
        bits |= 2;
    }
    bool moved;
    if (t == 2) {
        moved = !VectorEquals(m_flatPan, kDefaultPan);
    } else if (t == 3) {
        moved = !VectorEquals(m_panoramaPan, kDefaultPan);
    } else if (t == 7) {
        moved = m_drag[1] != 0 || m_drag[3] != 0 || m_fRoll != 0.0f;
    } else {
        const Vector3 f = Vec3Normalize(Vec3Scale(m_eye, -1.0f));
        Vector3 r, u;
        BasisFromForward(f, kUp, &r, &u);
        // Compares the camera exactly with the upright basis for the present eye. After a reset
        // the eye (0, 0, -2) gives the identity matrix, which equals m_camera, so the bit stays
        // clear.
        moved = m_drag[0] != 0 || m_drag[1] != 0 || m_drag[2] != 0 || m_drag[3] != 0 ||
                !(m_camera == BasisRows(r, u, f));
    }
    if (moved) {
        bits |= 1;
    }
    return bits;
}

// Turns a rectangle's place within W x H into the drag that pans there. It assumes a centred pan
// and a previous pointer position of 0, and SetPanCamera must then apply it. At zoom 0.5, left = 0
// gives x1 = 234 and a pan of -0.234, the left end of the range. A rectangle as wide or high as
// the whole gives 0, which also avoids dividing by zero.
bool CD3DView::SetPanFromRect(int W, int H, int left, int top, int right, int bottom) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const float h = 2.0f * TanFloat(m_fZoom[2] * kPi / 8.0f);
    const float w = h * 640.0f / 480.0f;
    int x1 = 0;
    if (W != right - left) {
        x1 = TruncToInt((static_cast<float>(left) / static_cast<float>(W - (right - left)) - 0.5f) *
                        (0.5f - w / 2.0f) * -2000.0f);
    }
    // SetPanCamera reverses x when exactly one flag is set; reversing it here as well cancels that
    // out.
    if ((m_bMirror != 0) != (m_bUpsideDown != 0)) {
        x1 = -x1;
    }
    int y1 = 0;
    if (H != bottom - top) {
        y1 = TruncToInt((static_cast<float>(top) / static_cast<float>(H - (bottom - top)) - 0.5f) *
                        (0.375f - h / 2.0f) * -2000.0f);
    }
    if (m_bUpsideDown != 0) {
        y1 = -y1;
    }
    m_drag[2] = x1;
    m_drag[3] = y1;
    return true;
}

int CD3DView::CopyViewStateFrom(const CD3DView& other) {
    if (&other == this) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_drag = {};
        return 1;
    }
    // Takes both locks without deadlock even if another thread copies the opposite way.
    std::scoped_lock lock(m_lock, other.m_lock);
    m_fZoom = other.m_fZoom;
    m_vrBasis = other.m_vrBasis;
    m_vrTilt = other.m_vrTilt;
    m_fRoll = other.m_fRoll;
    m_camera = other.m_camera;
    m_eye = other.m_eye;
    m_flatPan = other.m_flatPan;
    m_panoramaPan = other.m_panoramaPan;
    m_bMirror = other.m_bMirror;
    m_bUpsideDown = other.m_bUpsideDown;
    // Otherwise the next camera call would add this view's old drag to the copied position.
    m_drag = {};
    return 1;
}

// The image shape moves along with the view, while the flags, the VR tilt and basis, and the drag
// stay with their own view. Each device keeps its transforms until its camera is applied.
bool CD3DView::SwapViewState(CD3DView* other) {
    if (other == nullptr) {
        return false;
    }
    if (other == this) {
        return true;
    }
    std::scoped_lock lock(m_lock, other->m_lock);
    std::swap(m_shape, other->m_shape);
    std::swap(m_fZoom, other->m_fZoom);
    std::swap(m_fRoll, other->m_fRoll);
    std::swap(m_eye, other->m_eye);
    std::swap(m_flatPan, other->m_flatPan);
    std::swap(m_panoramaPan, other->m_panoramaPan);
    std::swap(m_camera, other->m_camera);
    return true;
}

bool CD3DView::SwapImageShape(CD3DView* other) {
    if (other == nullptr) {
        return false;
    }
    if (other == this) {
        return true;
    }
    std::scoped_lock lock(m_lock, other->m_lock);
    std::swap(m_shape, other->m_shape);
    return true;
}

BYTE CD3DView::SetExportVrTransform(BYTE flag) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const Matrix4 turn = MatrixRotationY(m_fRoll);
    Matrix4 side = MatrixIdentity();
    Matrix4 shift;
    // A single-lens view takes the other branch even when flag is set. This branch leaves the tilt
    // and the view transform untouched.
    if (flag != 0 && m_nLensMode != 0) {
        // A two-lens camera's cap lies on its side in the recorded picture.
        side = MatrixMultiply(MatrixRotationZ(-kPi / 2), MatrixRotationX(kPi / 4));
        shift = MatrixTranslation(-0.25f, -0.45f, 0.2f);
    } else {
        m_vrTilt = kDefaultVrTilt;
        Matrix4 view;
        if (m_pDevice &&
            MatrixInverse(BasisRows(Row(m_vrBasis, 0), Row(m_vrBasis, 1), Row(m_vrBasis, 2), kDefaultVrTilt),
                          &view)) {
            m_pDevice->SetTransform(TransformKind::View, view);
        }
        shift = MatrixTranslation(0, -0.1f, 0);
    }
    if (m_pDevice) {
        // Roll first, then the side turn, then the shift, so the shift stays in world axes and is
        // not rotated.
        m_pDevice->SetTransform(TransformKind::World, MatrixMultiply(MatrixMultiply(turn, side), shift));
    }
    return flag;
}

// Setting and clearing undo each other, so calls must come in pairs: (0.1, 0.15) becomes (-0.2,
// 0.075) and then (0.1, 0.15) again. Only the stored pan changes; the next pan camera call limits
// it and passes it to the device.
BYTE CD3DView::TurnLookVectorQuarter(BYTE flag) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const float x = m_flatPan.x;
    const float y = m_flatPan.y;
    if (flag != 0) {
        m_flatPan.x = -y / 480.0f * 640.0f;
        m_flatPan.y = x / 640.0f * 480.0f;
    } else {
        m_flatPan.x = y / 480.0f * 640.0f;
        m_flatPan.y = -x / 640.0f * 480.0f;
    }
    return flag;
}
