// The main window's mouse: a press outside the pictures drags the window (it has no caption); a
// press on a picture starts the gesture chosen in the picture menu (zoom to a dragged band, move,
// turn, look around or roll a 3D view, move or size the surround circle); the right button opens
// the picture's menu; the wheel zooms the picture under it; the hidden direction buttons move the
// picture a step. Every change of what a frame step reads happens under the step lock.
#include "app/commands/mouse_rules.h"
#include "app/commands/picture_rules.h"
#include "app/commands/window_return_rules.h"
#include "app/main_control_ids.h"
#include "app/model_table.h"
#include "app/pexorin_mfc_dlg.h"
#include "platform/ui/dc.h"
#include "platform/ui/menu.h"
#include "views/screen_modes.h"
#include "views/view_geometry_rules.h"

#include <QWidget>
#include <cstdlib>

using namespace mainwnd;
using namespace mousecmd;
using viewcmd::Decode;
using viewcmd::ViewState;

namespace {

// Where the picture boxes sit in the window and the points the pictures turn about.
constexpr POINT kMainBoxOrigin{14, 71};
// Window points become box points by taking this origin off: a cursor at (700, 500) is (35, 69)
// inside the side box.
constexpr POINT kSideBoxOrigin{665, 431};
// Both turn centres are in window coordinates like the mouse points handed to DragTurnDegrees with
// them, so no box origin is taken off for a turn.
constexpr POINT kMainTurnCentre{335, 310};
constexpr POINT kSideTurnCentre{839, 594};
const COLORREF kGuideColour = RGB(200, 200, 200);
constexpr float kWheelStep = 0.1f;

// The outside bit hides the chosen gesture without erasing it. The result 0 stands for a window
// drag, which is how OnMouseMove treats it.
BYTE Gesture(BYTE mouseMode) {
    return (mouseMode & kOutside) != 0 ? 0 : static_cast<BYTE>(mouseMode & kGestureMask);
}

// Bit 0 marks the turned modes, but the exclusion compares the whole byte: 1, 5 and 9 pass, and 3
// alone of the odd values does not.
bool IsTurnedPicture(BYTE mode) {
    return (mode & 0x1) != 0 && mode != 3;
}

// A scale of exactly 2048 with bit 0x8 clear counts as not zoomed; 2049 does count.
bool IsZoomedPicture(const ViewCamera& camera) {
    return camera.scale > 2048 || (camera.mode & 0x8) != 0;
}

// The zoom of a 3D view that its display type's camera uses.
float ZoomFactorOf(const CD3DView& view, BYTE type) {
    // Display types not listed here fall back to slot 0. The menu input also carries slot 3
    // separately, so for types 6, 7 and 14 it gets the same number twice.
    switch (type) {
    case 1:
    case 2:
    case 9:
    case 10:
        return view.m_fZoom[2];
    case 3:
    case 15:
        return view.m_fZoom[1];
    case 6:
    case 7:
    case 14:
        return view.m_fZoom[3];
    default:
        return view.m_fZoom[0];
    }
}

// A null camera gives the default state, so callers can pass ExtraCamera(0) without testing it
// first.
menucmd::PictureState StateOf(const ViewCamera* camera) {
    menucmd::PictureState state;
    if (camera != nullptr) {
        state.mode = camera->mode;
        state.zoom = camera->scale;
        state.angle = camera->angle;
        state.sourceWidth = camera->srcRect.Width();
        state.sourceHeight = camera->srcRect.Height();
    }
    return state;
}

// The edges do not count: a rectangle from 10 to 20 accepts 11 to 19. An empty rectangle, such as
// one never filled in, therefore contains no point.
bool StrictlyInside(const CRect& rect, CPoint point) {
    return point.x > rect.left && point.x < rect.right && point.y > rect.top && point.y < rect.bottom;
}

} // namespace

// The target is worked out afresh from the current layout and the side-press bit and is not stored
// at the press, so it must be asked for before the release clears that bit. Callers take 0 as the
// main camera and anything else as ExtraCamera(0).
BYTE CPexorin_MFCDlg::GestureTarget() const {
    return TargetCamera(m_screenMode, m_bPictureSwap, m_bCurrentCameraRow, (m_nMouseMode & kSidePress) != 0,
                        m_nPaneState);
}

void CPexorin_MFCDlg::DragWindow(CPoint point) {
    if (!CWnd::MovesByPosition()) {
        // The window system moves the window itself from this press on.
        StartSystemMove();
        // With the press bits gone, later calls of OnMouseMove and OnLButtonUp return early, so
        // nothing here competes with the system's own move.
        m_nMouseMode = static_cast<BYTE>(m_nMouseMode & ~(kPressed | kSidePress));
        ReleaseCapture();
        return;
    }
    CRect window;
    GetWindowRect(&window);
    // Both points are relative to the window, which follows the cursor, so m_ptPress needs no
    // update. Pressed at (50, 20) with the cursor now at (60, 25), the window shifts by (10, 5)
    // and the cursor reads (50, 20) again.
    window.OffsetRect(point.x - m_ptPress.x, point.y - m_ptPress.y);
    SetWindowPos(nullptr, window.left, window.top, window.Width(), window.Height(),
                 SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

void CPexorin_MFCDlg::OnLButtonDown(UINT, CPoint point) {
    const DWORD group = CModelTable::LayoutGroup(m_dwModelCode);
    m_nMouseMode = PressMouseMode(m_nMouseMode, m_bPlayListActive != 0, m_screenMode, group, point);
    // The pressed bit and the capture are set before the lock is tried; DropPictureGesture undoes
    // both if the lock is not obtained.
    m_nMouseMode = static_cast<BYTE>(m_nMouseMode | kPressed);
    SetCapture();
    // This must be stored before PressPictureGesture runs, because the band gesture clamps the
    // stored point in place.
    m_ptPress = point;
    if (Gesture(m_nMouseMode) == 0) {
        // A window drag reads nothing a step changes.
        return;
    }
    // A step held up by a stalled card must not hold the window: the press then starts nothing.
    std::unique_lock lock = LockStepBriefly();
    if (!lock.owns_lock()) {
        DropPictureGesture();
        return;
    }
    // A circle gesture that falls back to moving the picture is handled again as a move.
    while (!PressPictureGesture(point)) {
    }
}

void CPexorin_MFCDlg::DropPictureGesture() {
    // Clearing the press bits makes the coming release return early, so EndPictureGesture does not
    // run for a dropped drag. The outside bit makes Gesture() read 0 while the chosen gesture's
    // own bits stay stored.
    m_nMouseMode = static_cast<BYTE>((m_nMouseMode & ~(kSidePress | kPressed)) | kOutside);
    ReleaseCapture();
}

// Records the starting values that the later moves and the release work from. The caller holds the
// step lock, as cameras and views are read and the drag points of a view are changed. The result
// is false only when a circle gesture has been turned into a move and has to be run again.
bool CPexorin_MFCDlg::PressPictureGesture(CPoint point) {
    const bool side = (m_nMouseMode & kSidePress) != 0;
    const BYTE target = GestureTarget();
    // The extra camera may be absent, so each case below tests for null before reading it.
    const ViewCamera* camera = target == 0 ? &m_geometry.MainCamera() : m_geometry.ExtraCamera(0);
    const bool sideSecond = side &&
                            (m_screenMode == kScreenTwoCameras || m_screenMode == kScreenSurroundPlain) &&
                            (m_nPaneState & 0x3) == 2;
    switch (Gesture(m_nMouseMode)) {
    case 1: {
        // An empty band keeps PaintGestureMarks from drawing the previous drag's rectangle before
        // the mouse has moved.
        m_rcBand.SetRectEmpty();
        const int top = sideSecond ? kSideBoxOrigin.y : kMainBoxOrigin.y;
        const int boxHeight = sideSecond ? 263 : 480;
        // This default height stays when there is no camera, when the picture is turned or zoomed
        // (bits 0x9), or when the source width is 0, which could not be divided by.
        int f = sideSecond && target == 1 ? 240 : 480;
        if (camera != nullptr && (camera->mode & 0x9) == 0 && camera->srcWidth > 0) {
            f = camera->srcHeight * (sideSecond && target == 1 ? 320 : 640) / camera->srcWidth;
        }
        // The picture is taken as centred vertically in its box and the press is pulled onto it. A
        // 1280 by 720 source in the main box gives f = 720 * 640 / 1280 = 360 and spanTop = 71 +
        // (240 - 180) = 131, so y is held within 131 to 491. The x coordinate is left alone.
        const int spanTop = top + (boxHeight / 2 - f / 2);
        m_ptPress.y = std::clamp<int>(m_ptPress.y, spanTop, spanTop + f);
        break;
    }
    case 2:
        if (camera == nullptr || (!IsTurnedPicture(camera->mode) && !IsZoomedPicture(*camera))) {
            // An unmoved picture has nothing to move: the press does nothing.
            DropPictureGesture();
            return true;
        }
        // A move needs the same saved anchor as a turn, so it shares the code below.
        [[fallthrough]];
    case 3:
        if (camera != nullptr) {
            // The angle is taken with its sign reversed when bit 0x4 is set: a stored 30 becomes a
            // base of -30. The moves pass this base along with the turn measured since the press.
            m_nBaseAngle = (camera->mode & 0x4) != 0 ? -camera->angle : camera->angle;
            // The test ignores bit 2 and the bits above it, so mode 9 passes as well as 1 and 5.
            // The four anchor numbers differ by branch: position and size here, but left, top,
            // right and bottom of the source rectangle in the other.
            if ((camera->mode & 7) == 1 || (camera->mode & 7) == 5) {
                m_geometry.SetAnchor(camera->placement.x, camera->placement.y, camera->placement.w,
                                     camera->placement.h);
            } else {
                m_geometry.SetAnchor(camera->srcRect.left, camera->srcRect.top, camera->srcRect.right,
                                     camera->srcRect.bottom);
            }
        }
        break;
    case 4:
    case 5: {
        CD3DView& view = side ? m_secondView : m_mainView;
        // The first pair of m_drag holds the previous point and the second pair the newest. No
        // camera is applied at the press; the first move shifts the press point into the first
        // pair, so a press at (100, 100) and a move to (110, 105) give 100, 100, 110, 105.
        view.m_drag[0] = view.m_drag[2];
        view.m_drag[1] = view.m_drag[3];
        view.m_drag[2] = point.x;
        view.m_drag[3] = point.y;
        if (Gesture(m_nMouseMode) == 5) {
            // The roll picks its camera through these view rules and not through GestureTarget.
            // The move and the release choose the same way, and they must agree or the base angle
            // would belong to another camera.
            const BYTE shown = side ? viewcmd::SecondPictureCamera(ViewInputNow().state)
                                    : viewcmd::AddressedCamera(ViewInputNow().state);
            const ViewCamera* rolled = shown == 0 ? &m_geometry.MainCamera() : m_geometry.ExtraCamera(0);
            m_nBaseAngle =
                rolled == nullptr ? 0 : ((rolled->mode & 0x4) != 0 ? -rolled->angle : rolled->angle);
        }
        break;
    }
    case 6:
    case 7: {
        // The guide starts hidden and its counter at zero, so a press without a move paints no
        // circle.
        m_ptGuideLast = point;
        m_nGuideMoves = 0;
        m_guideShown.reset();
        if (camera == nullptr) {
            break;
        }
        const int W = PictureWidth(target);
        const int H = PictureHeight(target);
        const ViewBox& d = camera->destRect;
        const CRect& s = camera->srcRect;
        // The shape is stored as fractions of the destination box: slots 0 and 1 are the circle's
        // centre, slots 2 and 3 its full width and height. EndPictureGesture writes them back in
        // the same terms.
        const float su = m_mainView.m_shape[2];
        const float sv = m_mainView.m_shape[3];
        const float cu = m_mainView.m_shape[0];
        const float cv = m_mainView.m_shape[1];
        const BYTE mode = camera->mode;
        // Just these four modes have bit 0 clear and no bit above 0x4 set; the others count as
        // turned or zoomed here.
        if (mode != 0 && mode != 2 && mode != 4 && mode != 6) {
            // A turned or zoomed picture has no circle to adjust: the drag moves it instead, from
            // where it stands now.
            m_nMouseMode = static_cast<BYTE>((m_nMouseMode & ~kGestureMask) | 2);
            // The second pass runs as gesture 2, which returns true whether it starts a move or
            // drops the press, so the caller's loop ends there.
            return false;
        }
        // The size test guards the divisions by the source rectangle below; an empty one takes the
        // other formula, which does not divide.
        const bool plain = mode == 0 && s.Width() != 0 && s.Height() != 0;
        if (Gesture(m_nMouseMode) == 6) {
            // For gesture 6 the guide point holds the circle's half width and half height, since
            // the drag carries the centre. With W and the source width both 1280, su 0.5 and d.w
            // 640, x is 1280 * 0.5 * 640 / 1280 / 2 = 160. The other formula gives -160 for the
            // same box, so the painting takes the absolute value.
            m_ptGuide = plain ? CPoint(static_cast<int>(W * su * d.w / s.Width() / 2),
                                       static_cast<int>(H * sv * d.h / s.Height() / 2))
                              : CPoint(static_cast<int>(-d.w * su / 2), static_cast<int>(-d.h * sv / 2));
        } else {
            // For gesture 7 the guide point is the fixed centre, in picture box coordinates, and
            // the drag sets the size around it. With cu 0.5, d.w 640 and d.x 0 in a mode other
            // than 0, x is 320.
            m_ptGuide = plain ? CPoint(static_cast<int>(W * cu * d.w / s.Width() + d.x),
                                       static_cast<int>(H * cv * d.h / s.Height() + d.y))
                              : CPoint(static_cast<int>(d.w * cu + d.x), static_cast<int>(d.h * cv + d.y));
        }
        break;
    }
    default:
        break;
    }
    return true;
}

// Draws from the state the mouse handlers leave behind and changes none of it, so a mark
// disappears once its state is cleared and the picture is painted again.
void CPexorin_MFCDlg::PaintGestureMarks() {
    if ((m_nMouseMode & (kSidePress | kPressed)) == 0) {
        return;
    }
    const BYTE gesture = Gesture(m_nMouseMode);
    if (gesture == 1 && !m_rcBand.IsRectEmpty()) {
        const bool side = (m_nMouseMode & kSidePress) != 0 && (m_nPaneState & 0x3) == 2;
        const BYTE mode = m_screenMode;
        // These are the same layouts in which a turn drag acts on the flat camera in OnMouseMove;
        // the two lists should change together.
        const bool flatLayout = mode == 1 || mode == 4 || mode == 5 || mode == 7 || mode == 9 || mode == 10 ||
                                mode == 11 || mode == 13;
        CWnd* control = GetDlgItem(side ? kSecondCameraPane : kPicture);
        // The 3D-only layouts have no flat picture to draw the band on; the release still zooms.
        if (control == nullptr || (!side && !flatLayout)) {
            return;
        }
        CClientDC dc(control);
        CPen pen(PS_SOLID, 2, RGB(255, 255, 255));
        // The old pen has to go back before the function ends, because the local pen is destroyed
        // before the device context and must not still be selected then.
        CPen* old = dc.SelectObject(&pen);
        dc.SelectStockObject(NULL_BRUSH);
        // The band is already relative to the picture box, because OnMouseMove took the box origin
        // off, so it can be drawn in the control's own coordinates.
        dc.Rectangle(&m_rcBand);
        dc.SelectObject(old);
        return;
    }
    if ((gesture != 6 && gesture != 7) || !m_guideShown) {
        return;
    }
    CWnd* control = GetDlgItem(kPicture);
    if (control == nullptr) {
        return;
    }
    CClientDC dc(control);
    CPen pen(PS_SOLID, 2, kGuideColour);
    CPen* old = dc.SelectObject(&pen);
    dc.SelectStockObject(NULL_BRUSH);
    // The shown guide point is stored in window coordinates and is converted here: (334, 311)
    // becomes (320, 240).
    const CPoint box(m_guideShown->x - kMainBoxOrigin.x, m_guideShown->y - kMainBoxOrigin.y);
    // Each arm reaches 50 pixels and is cut at the 640 by 480 box: a centre at x = 20 gives a
    // horizontal line from 0 to 70.
    auto cross = [&dc](CPoint c) {
        dc.MoveTo(std::clamp(c.x - 50, 0, 640), std::clamp(c.y, 0, 480));
        dc.LineTo(std::clamp(c.x + 50, 0, 640), std::clamp(c.y, 0, 480));
        dc.MoveTo(std::clamp(c.x, 0, 640), std::clamp(c.y - 50, 0, 480));
        dc.LineTo(std::clamp(c.x, 0, 640), std::clamp(c.y + 50, 0, 480));
    };
    if (gesture == 6) {
        // While the centre is dragged, the cross and circle follow the cursor and the radii stay
        // as they were at the press.
        cross(box);
        dc.Ellipse(box.x - std::abs(m_ptGuide.x), box.y - std::abs(m_ptGuide.y),
                   box.x + std::abs(m_ptGuide.x), box.y + std::abs(m_ptGuide.y));
    } else {
        // While the size is dragged, the centre stays and the cursor marks a corner of the
        // circle's bounding box. Centre (320, 240) and cursor (400, 300) give radii 80 and 60, so
        // the box runs from (240, 180) to (400, 300).
        cross(m_ptGuide);
        const int dx = std::abs(box.x - m_ptGuide.x);
        const int dy = std::abs(box.y - m_ptGuide.y);
        dc.Ellipse(m_ptGuide.x - dx, m_ptGuide.y - dy, m_ptGuide.x + dx, m_ptGuide.y + dy);
    }
    dc.SelectObject(old);
}

void CPexorin_MFCDlg::OnMouseMove(UINT, CPoint point) {
    // The cursor tells the move and turn gestures while they hold the mouse.
    if (m_nMouseMode == (kPressed | 2)) {
        SetMouseCursor(MouseCursor::SizeAll);
    } else if (m_nMouseMode == (kPressed | 3)) {
        SetMouseCursor(MouseCursor::Hand);
    } else {
        SetMouseCursor(MouseCursor::Arrow);
    }
    if ((m_nMouseMode & (kSidePress | kPressed)) == 0) {
        return;
    }
    const bool side = (m_nMouseMode & kSidePress) != 0;
    const BYTE mode = m_screenMode;
    const BYTE target = GestureTarget();
    switch (Gesture(m_nMouseMode)) {
    case 0:
        DragWindow(point);
        return;
    case 1: {
        // The side pane counts as a band target only while the low two bits of its state are 2.
        // Origin and half both follow from that, so the points and the frame rectangle belong to
        // the same box.
        const bool sideSecond = side && (m_nPaneState & 0x3) == 2;
        const POINT origin = sideSecond ? kSideBoxOrigin : kMainBoxOrigin;
        const BYTE half = sideSecond ? 1 : 0;
        const CRect frame =
            target == 0 ? m_geometry.GetMainFrameRect(half) : m_geometry.GetSubFrameRect(half);
        // The press point had its y pulled onto the picture at the press, so the band starts there
        // even if the button went down above or below it.
        const CPoint press(m_ptPress.x - origin.x, m_ptPress.y - origin.y);
        const CPoint cursor(point.x - origin.x, point.y - origin.y);
        m_rcBand = RubberBand(press, cursor, frame);
        // The paint draws the band over the picture, the last one going with it.
        Invalidate(FALSE);
        return;
    }
    case 2: {
        {
            // The inner scope lets the lock go before the repaint is requested.
            std::unique_lock lock = LockStepBriefly();
            if (!lock.owns_lock()) {
                // The step is held up by a stalled card: the drag ends rather than wait for it.
                DropPictureGesture();
                return;
            }
            if (target == 0) {
                // The distance is counted from the press and not from the last move, as m_ptPress
                // stays fixed during the drag. It is press minus cursor, so a cursor 10 pixels to
                // the right gives -10.
                m_geometry.PanMainCamera(m_ptPress.x - point.x, m_ptPress.y - point.y);
            } else {
                m_geometry.PanSubCamera(m_ptPress.x - point.x, m_ptPress.y - point.y);
            }
        }
        Invalidate(FALSE);
        return;
    }
    case 3: {
        const POINT centre = side ? kSideTurnCentre : kMainTurnCentre;
        // No angle comes back for some positions; such a move changes nothing and the next one is
        // measured from the press again.
        const std::optional<int> turn = view_rules::DragTurnDegrees(centre, m_ptPress, point);
        if (!turn) {
            return;
        }
        {
            std::unique_lock lock = LockStepBriefly();
            if (!lock.owns_lock()) {
                // The step is held up by a stalled card: the drag ends rather than wait for it.
                DropPictureGesture();
                return;
            }
            if (mode == 1 || mode == 4 || mode == 5 || mode == 7 || mode == 9 || mode == 10 || mode == 11 ||
                mode == 13) {
                const int viewType = side ? 1 : 0;
                if (target == 0) {
                    m_geometry.DragTurnMainCamera(m_nBaseAngle, *turn, viewType, 1);
                } else {
                    m_geometry.DragTurnSubCamera(m_nBaseAngle, *turn, viewType, 0, 1);
                }
            }
            if (m_nVideoKind != 1) {
                BYTE mask = static_cast<BYTE>(m_geometry.GetPlainCameraMask());
                // The two layouts clear opposite bits. A mask of 3 in mode 10 without the swap
                // becomes 3 & 0xFD = 1, and in mode 11 it becomes 3 & 0xFE = 2.
                if (mode == 10) {
                    mask &= m_bPictureSwap != 0 ? 0xFE : 0xFD;
                } else if (mode == 11) {
                    mask &= m_bPictureSwap != 0 ? 0xFD : 0xFE;
                }
                m_data.SetScaleMask(mask);
            }
            // Only a stopped picture is decoded again here, still under the lock. Layouts not
            // named below keep the plain redecode set up first.
            if (m_playMode == playmode::kStopped) {
                const BYTE row = m_bCurrentCameraRow != 0 ? 1 : 0;
                viewcmd::DecodeStep again{Decode::Redecode, 0};
                if (mode == 4 || mode == 9) {
                    again = {Decode::Frame, m_bPictureSwap};
                } else if (mode == 5 || mode == 13) {
                    again = {Decode::Camera, row};
                } else if (mode == 6) {
                    again = {Decode::Split16, row};
                }
                ApplyDecode(again);
            }
        }
        Invalidate(FALSE);
        return;
    }
    case 4: {
        const ViewState s = ViewInputNow().state;
        CD3DView& view = side ? m_secondView : m_mainView;
        // The display type decides which camera ApplyCamera sets up, so it is read from the layout
        // at each move: the side picture has its own type, and mode 14 uses the shown one.
        const BYTE type =
            side ? viewcmd::OtherType(s) : (mode == 14 ? viewcmd::ShownType(s) : viewcmd::FrontType(s));
        {
            std::unique_lock lock = LockStepBriefly();
            if (!lock.owns_lock()) {
                // The step is held up by a stalled card: the drag ends rather than wait for it.
                DropPictureGesture();
                return;
            }
            // The shift comes before the new point is stored, so the view sees the step between
            // the last two handled moves and not the whole way from the press.
            view.m_drag[0] = view.m_drag[2];
            view.m_drag[1] = view.m_drag[3];
            view.m_drag[2] = point.x;
            view.m_drag[3] = point.y;
            view.ApplyCamera(type);
        }
        Invalidate(FALSE);
        return;
    }
    case 5: {
        // The roll acts on one picture in modes 10 (side), 11 and 14 (main), and on either in mode
        // 12. Elsewhere the move just repaints.
        const bool overView =
            (mode == 10 && side) || (mode == 11 && !side) || mode == 12 || (mode == 14 && !side);
        if (overView) {
            const POINT centre = side ? kSideTurnCentre : kMainTurnCentre;
            const std::optional<int> turn = view_rules::DragTurnDegrees(centre, m_ptPress, point);
            if (turn) {
                CD3DView& view = side ? m_secondView : m_mainView;
                // The roll is built from the whole angle, base plus turn, so a base of 30 and a
                // turn of 15 pass 45. The view's mirrored and upside-down states go in with it.
                const int roll =
                    RollOfDrag(m_nBaseAngle + *turn, view.IsMirrored() != 0, view.IsUpsideDown() != 0);
                const ViewState s = ViewInputNow().state;
                const BYTE camera = side ? viewcmd::SecondPictureCamera(s) : viewcmd::AddressedCamera(s);
                std::unique_lock lock = LockStepBriefly();
                if (!lock.owns_lock()) {
                    // The step is held up by a stalled card: the drag ends rather than wait for it.
                    DropPictureGesture();
                    return;
                }
                view.ApplyCamera(2);
                view.SetRoll(roll);
                // The flat camera gets the same base and turn as the view, so the angle read back
                // at the next press includes this drag.
                if (camera == 0) {
                    m_geometry.DragTurnMainCamera(m_nBaseAngle, *turn, 0, 1);
                } else {
                    m_geometry.DragTurnSubCamera(m_nBaseAngle, *turn, 0, 0, 1);
                }
            }
        }
        Invalidate(FALSE);
        return;
    }
    case 6:
    case 7:
        // Every third move redraws the guide; a move that went nowhere only counts.
        ++m_nGuideMoves;
        // The counter was raised just above, so after a redraw the next move stops here at 1 and
        // the one after it, at 2, redraws if the cursor has changed place. A move to the same
        // point returns with the counter kept.
        if (point == m_ptGuideLast || m_nGuideMoves < 2) {
            m_ptGuideLast = point;
            return;
        }
        m_nGuideMoves = 0;
        m_ptGuideLast = point;
        // Storing the point is what makes the guide visible; PaintGestureMarks draws no circle
        // until it is set.
        m_guideShown = point;
        Invalidate(FALSE);
        return;
    default:
        return;
    }
}

// Applies what the drag amounted to. It reads the gesture and the side bit from m_nMouseMode, so
// it must run before OnLButtonUp clears the press bits.
void CPexorin_MFCDlg::EndPictureGesture(CPoint point) {
    const bool side = (m_nMouseMode & kSidePress) != 0;
    const BYTE mode = m_screenMode;
    const BYTE target = GestureTarget();
    switch (Gesture(m_nMouseMode)) {
    case 1: {
        // If the step cannot be stopped, the band is discarded and the picture keeps its present
        // zoom.
        if (!StopStep(true, false)) {
            m_rcBand.SetRectEmpty();
            Invalidate(FALSE);
            break;
        }
        const bool sideSecond = side && (m_nPaneState & 0x3) == 2;
        const BYTE half = sideSecond ? 1 : 0;
        {
            std::lock_guard lock(m_stepLock);
            const ViewCamera* before = target == 0 ? &m_geometry.MainCamera() : m_geometry.ExtraCamera(0);
            // The camera is copied, because the zoom changes it in place and a pointer would show
            // the new values on both sides of the comparison below.
            const ViewCamera previous = before != nullptr ? *before : ViewCamera{};
            // The band reaches the zoom through the anchor; the zoom calls themselves take only
            // the half. After a click without a move the band is still empty and four zeros are
            // passed.
            m_geometry.SetAnchor(m_rcBand.left, m_rcBand.top, m_rcBand.right, m_rcBand.bottom);
            if (target == 0) {
                m_geometry.ZoomMainToRange(half);
            } else {
                m_geometry.ZoomSubToRange(half);
            }
            const ViewCamera* after = target == 0 ? &m_geometry.MainCamera() : m_geometry.ExtraCamera(0);
            // The decode below is skipped when scale, mode and source rectangle all came out as
            // they were.
            const bool changed =
                after != nullptr && (after->scale != previous.scale || after->mode != previous.mode ||
                                     !(CRect(after->srcRect) == CRect(previous.srcRect)));
            if (changed && m_nVideoKind != 1) {
                m_data.SetScaleMask(static_cast<BYTE>(m_geometry.GetPlainCameraMask()));
                if (mode == 4 || mode == 9 || mode == 10) {
                    PlaybackModel().DecodeFrame(m_currentFrame, m_nListType, m_bPictureSwap);
                } else if (mode == 5 || mode == 13) {
                    PlaybackModel().DecodeCameraFrame(m_currentFrame, m_nListType, m_bCurrentCameraRow);
                }
            }
        }
        if (m_frameStepBusy == 0) {
            Invalidate(FALSE);
        }
        m_rcBand.SetRectEmpty();
        break;
    }
    case 3:
        m_geometry.SetAnchor(0, 0, 0, 0);
        break;
    // Zeroed points keep the next press from shifting this drag's last position into its first
    // pair.
    case 4:
        (side ? m_secondView : m_mainView).m_drag = {};
        break;
    case 5: {
        const POINT centre = side ? kSideTurnCentre : kMainTurnCentre;
        const std::optional<int> turn = view_rules::DragTurnDegrees(centre, m_ptPress, point);
        // The release turns the flat camera once more to the final angle, still counted from the
        // base, so repeating the last move's angle does not add to it.
        if (turn && (mode == 10 || mode == 11 || mode == 12 || mode == 14)) {
            const ViewState s = ViewInputNow().state;
            const BYTE camera = side ? viewcmd::SecondPictureCamera(s) : viewcmd::AddressedCamera(s);
            std::unique_lock lock = LockStepBriefly();
            if (!lock.owns_lock()) {
                break;
            }
            if (camera == 0) {
                m_geometry.DragTurnMainCamera(m_nBaseAngle, *turn, 0, 1);
            } else {
                m_geometry.DragTurnSubCamera(m_nBaseAngle, *turn, 0, 0, 1);
            }
            if (m_playMode == playmode::kStopped) {
                ApplyDecode(viewcmd::RedrawDecode(s));
            }
        }
        break;
    }
    case 6:
    case 7: {
        if (!(mode == 4 || mode == 5 || mode == 9 || mode == 10 || mode == 13)) {
            break;
        }
        const ViewCamera* camera = target == 0 ? &m_geometry.MainCamera() : m_geometry.ExtraCamera(0);
        // An empty destination box has to be ruled out here, as its width and height are divisors
        // below.
        if (camera == nullptr || camera->destRect.w == 0 || camera->destRect.h == 0) {
            break;
        }
        const ViewBox& d = camera->destRect;
        const BYTE type = viewcmd::TypeOf(m_nCameraTypes, target);
        std::unique_lock lock = LockStepBriefly();
        if (!lock.owns_lock()) {
            break;
        }
        if (Gesture(m_nMouseMode) == 6) {
            // This is the inverse of the guide centre worked out at the press: a release at x =
            // 334 with d.x 0 and d.w 640 gives (334 - 14) / 640 = 0.5. The sign of the box size is
            // kept here, while the size branch uses its absolute value.
            m_mainView.m_shape[0] =
                static_cast<float>(point.x - kMainBoxOrigin.x - d.x) / static_cast<float>(d.w);
            m_mainView.m_shape[1] =
                static_cast<float>(point.y - kMainBoxOrigin.y - d.y) / static_cast<float>(d.h);
            m_mainView.BuildMesh(type);
        } else {
            const int dx = std::abs(point.x - kMainBoxOrigin.x - m_ptGuide.x);
            const int dy = std::abs(point.y - kMainBoxOrigin.y - m_ptGuide.y);
            // A release level with the centre on either axis would make a circle of no width or
            // height, so the old shape stays.
            if (dx != 0 && dy != 0) {
                // The factor 2 turns the radius into the full size kept in the shape: a distance
                // of 160 in a box 640 wide stores 0.5. The mesh is rebuilt after both values are
                // set.
                m_mainView.m_shape[2] = 2.0f * static_cast<float>(dx) / static_cast<float>(std::abs(d.w));
                m_mainView.m_shape[3] = 2.0f * static_cast<float>(dy) / static_cast<float>(std::abs(d.h));
                m_mainView.BuildMesh(type);
            }
        }
        Invalidate(FALSE);
        break;
    }
    default:
        break;
    }
}

void CPexorin_MFCDlg::OnLButtonUp(UINT, CPoint point) {
    // A release whose press was dropped, or handed to the system as a window move, ends here.
    if ((m_nMouseMode & (kSidePress | kPressed)) == 0) {
        return;
    }
    EndPictureGesture(point);
    // Only the press bits go; the gesture bits stay as they are after the drag.
    m_nMouseMode = static_cast<BYTE>(m_nMouseMode & ~(kSidePress | kPressed));
    if (m_guideShown) {
        // The guide goes with the next paint.
        m_guideShown.reset();
        Invalidate(FALSE);
    }
    ReleaseCapture();
    SetMouseCursor(MouseCursor::Arrow);
}

// Gathers the layout, both cameras and both views into one input, lets PictureMenu decide, and
// loads and adjusts the menu it names. True means that the first submenu exists, which OnRButtonUp
// relies on.
bool CPexorin_MFCDlg::BuildPictureMenu(CPoint point, CMenu& menu) {
    if (!m_bPlayListActive) {
        return false;
    }
    const DWORD group = CModelTable::LayoutGroup(m_dwModelCode);
    const ViewState s = ViewInputNow().state;
    menucmd::PictureMenuInput in;
    if (Inside(PictureArea(group), point)) {
        in.sidePane = false;
    } else if (Inside(SidePaneArea(), point) && s.screenMode >= kScreenSurroundPlain &&
               s.screenMode <= kScreenSurroundBothProjected) {
        in.sidePane = true;
    } else {
        return false;
    }
    in.screenMode = s.screenMode;
    in.frontCamera = s.frontCamera;
    in.singleCamera2 = s.singleCamera2;
    in.cameraTypes = s.cameraTypes;
    in.paneState = s.paneState;
    in.mouseMode = m_nMouseMode;
    in.playMode = m_playMode;
    in.videoKind = m_nVideoKind;
    in.nightOn = m_bNightMode != 0;
    in.separateWindowOpen = IsSeparateWindowOpen();
    in.modelCode = m_dwModelCode;
    in.listType = m_nListType;
    in.surroundAdjust = m_data.GetChannelModeBits(m_nListType) != 0;
    // The picture under the cursor is addressed without a left press, so the side choice comes
    // from the area test above and not from the side-press bit.
    const BYTE target =
        in.sidePane ? viewcmd::SecondPictureCamera(s)
                    : TargetCamera(s.screenMode, s.frontCamera, s.singleCamera2, false, s.paneState, true);
    in.target = StateOf(target == 0 ? &m_geometry.MainCamera() : m_geometry.ExtraCamera(0));
    // The zoom rule reads the camera of the current row; the side pane the camera it shows.
    const BYTE zoomCamera = in.sidePane ? target : static_cast<BYTE>(s.singleCamera2 != 0 ? 1 : 0);
    in.zoomCamera = StateOf(zoomCamera == 0 ? &m_geometry.MainCamera() : m_geometry.ExtraCamera(0));
    if (in.sidePane) {
        in.target.sourceWidth = in.zoomCamera.sourceWidth;
        in.target.sourceHeight = in.zoomCamera.sourceHeight;
    }
    const BYTE firstType =
        s.screenMode == kScreenSurroundAloneProjected ? viewcmd::ShownType(s) : viewcmd::FrontType(s);
    const BYTE secondType = viewcmd::OtherType(s);
    in.firstView = {m_mainView.GetStateBits(firstType), ZoomFactorOf(m_mainView, firstType),
                    m_mainView.m_fZoom[3]};
    in.secondView = {m_secondView.GetStateBits(secondType), ZoomFactorOf(m_secondView, secondType),
                     m_secondView.m_fZoom[3]};
    const menucmd::MenuPlan plan = menucmd::PictureMenu(in);
    if (!plan.shows || !menu.LoadMenu(plan.menu)) {
        return false;
    }
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) {
        return false;
    }
    // The plan works on the loaded popup, so it can be applied only after loading and the null
    // test.
    ApplyMenuPlan(*popup, plan);
    if (plan.releaseArmedZoom) {
        // The armed range zoom lets the mouse go; a playing picture shows without its band.
        ReleaseCapture();
        m_rcBand.SetRectEmpty();
        if (m_playMode != playmode::kStopped) {
            Invalidate(FALSE);
        }
    }
    return true;
}

void CPexorin_MFCDlg::OnRButtonUp(UINT, CPoint point) {
    CMenu menu;
    if (!BuildPictureMenu(point, menu)) {
        return;
    }
    CPoint screen = point;
    // The mouse point is relative to the window, but the popup menu is placed in screen
    // coordinates.
    ClientToScreen(&screen);
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN, screen.x, screen.y, this);
    menu.DestroyMenu();
}

bool CPexorin_MFCDlg::StopForWheel(bool clearReplay) {
    if (!StopStep(true, true)) {
        return false;
    }
    // A waiting replay is cancelled only after the step has stopped; if the stop fails, the replay
    // state is left untouched. The side pane asks for this and the picture area does not.
    if (clearReplay && m_nReplayState == replay::kWaiting) {
        m_nReplayState = replay::kNone;
    }
    return true;
}

BOOL CPexorin_MFCDlg::OnMouseWheel(UINT, short zDelta, CPoint pt) {
    const QWidget* widget = GetWidget();
    // The wheel is passed on as not handled in the continuous log layout, without an active play
    // list, or while the window is not the active one.
    if (m_screenMode == kScreenContinuousLog || !m_bPlayListActive || widget == nullptr ||
        !widget->isActiveWindow()) {
        return FALSE;
    }
    // Only the sign of the delta counts, so one event is one zoom step however large the delta; 0
    // would count as backward.
    const bool forward = zDelta > 0;
    // Both callers hold the step lock around this, since it changes cameras and views and may
    // decode.
    auto zoom = [this, forward](const WheelZoom& z) {
        switch (z.target) {
        case WheelTarget::MainCamera:
            if (forward) {
                m_geometry.EnlargeCamera(z.sizeCode);
            } else {
                m_geometry.ShrinkCamera(z.limitFlag, z.sizeCode);
            }
            break;
        case WheelTarget::ExtraCamera:
            if (forward) {
                m_geometry.EnlargeSubCamera(z.sizeCode, 0);
            } else {
                m_geometry.ShrinkSubCamera(z.sizeCode, 0);
            }
            break;
        case WheelTarget::MainView:
        case WheelTarget::SecondView: {
            CD3DView& view = z.target == WheelTarget::MainView ? m_mainView : m_secondView;
            const bool changed = view.Zoom(forward ? kWheelStep : -kWheelStep);
            // The single surround view takes the new zoom only when the view took it.
            if (changed || m_screenMode != kScreenSurroundAloneProjected) {
                // Leftover drag points are cleared before the camera is applied, so the zoom does
                // not carry an earlier drag's movement with it.
                view.m_drag = {};
                view.ApplyCamera(z.viewType);
            }
            break;
        }
        case WheelTarget::None:
            break;
        }
        ApplyScaleMask(z.mask);
        ApplyDecode(z.decode);
    };
    CRect area;
    if (CWnd* picture = GetDlgItem(kSecondPicture)) {
        picture->GetWindowRect(&area);
        // The wheel point and the window rectangles are both in screen coordinates, so neither is
        // converted.
        if (StrictlyInside(area, pt)) {
            if (!StopForWheel(false)) {
                return TRUE;
            }
            {
                // The step is stopped before the lock is taken, and the rule reads the view state
                // under the lock, so it sees the layout as it is after the stop.
                std::lock_guard lock(m_stepLock);
                zoom(VideoAreaWheel(ViewInputNow().state));
            }
            if (m_frameStepBusy == 0) {
                Invalidate(FALSE);
            }
        }
    }
    if ((m_nPaneState & 0x3) == 2) {
        if (CWnd* pane = GetDlgItem(mainwnd::kSidePane)) {
            pane->GetWindowRect(&area);
            if (StrictlyInside(area, pt)) {
                if (!StopForWheel(true)) {
                    return TRUE;
                }
                {
                    std::lock_guard lock(m_stepLock);
                    zoom(SidePaneWheel(ViewInputNow().state));
                }
                if (m_frameStepBusy == 0) {
                    Invalidate(FALSE);
                }
            }
        }
    }
    return TRUE;
}

// The arguments are directions, -1, 0 or 1; the distance comes from NudgeStep. Modes other than
// those named below move the main camera.
void CPexorin_MFCDlg::NudgePicture(int dx, int dy) {
    const BYTE mode = m_screenMode;
    if (!m_bPlayListActive || mode == 2 || mode == 3 || mode == 6) {
        return;
    }
    BYTE camera = 0;
    if (mode == 4 || mode == 9) {
        camera = m_bPictureSwap != 0 ? 1 : 0;
    } else if (mode == 5 || mode == 13) {
        camera = m_bCurrentCameraRow != 0 ? 1 : 0;
    }
    const ViewCamera* picture = camera == 0 ? &m_geometry.MainCamera() : m_geometry.ExtraCamera(0);
    if (picture == nullptr) {
        return;
    }
    const int step = NudgeStep(picture->scale, picture->mode, picture->angle);
    // A step of 0 means the picture cannot be nudged in its present state, so neither the lock nor
    // a repaint is needed.
    if (step == 0) {
        return;
    }
    {
        std::unique_lock lock = LockStepWhilePlaying();
        // If the lock is not obtained the click is dropped, not kept for later.
        if (!lock.owns_lock()) {
            return;
        }
        if (camera == 0) {
            // The direction scales the step: a left click with a step of 8 passes (-8, 0).
            m_geometry.NudgeMainCamera(dx * step, dy * step);
        } else {
            m_geometry.NudgeSubCamera(dx * step, dy * step);
        }
    }
    Invalidate(FALSE);
}

void CPexorin_MFCDlg::OnBnClickedUp() {
    // Window y grows downwards, so up is -1.
    NudgePicture(0, -1);
}

void CPexorin_MFCDlg::OnBnClickedDown() {
    NudgePicture(0, 1);
}

void CPexorin_MFCDlg::OnBnClickedLeft() {
    NudgePicture(-1, 0);
}

void CPexorin_MFCDlg::OnBnClickedRight() {
    NudgePicture(1, 0);
}
