// CAWViewDLG: preparation, opening, painting, the mouse and wheel, sizing, refitting and closing.
// The picture menu and its commands are in aw_view_dlg_menu.cpp.
#include "views/aw_view_dlg.h"

#include "platform/core/app_messages.h"
#include "platform/ui/sys_colors.h"
#include "views/d3d_view_constants.h"
#include "views/view_geometry.h"
#include "views/view_geometry_rules.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Fill for a picture control with nothing to show. OnInitDialog puts it into m_hBrush and OnPaint
// takes the colour from there.
const COLORREF kNoPictureGrey = RGB(128, 128, 128);

// The window's reading of the current pictures, under the owner's step lock when it could be had.
class PictureGuard {
public:
    // owner_ is kept only when the lock was obtained, so null means either no owner or a refused
    // lock, and the destructor unlocks exactly what was locked here.
    explicit PictureGuard(IAWViewOwner* owner)
        : owner_(owner != nullptr && owner->TryLockPictures() ? owner : nullptr) {}
    ~PictureGuard() {
        if (owner_ != nullptr) {
            owner_->UnlockPictures();
        }
    }
    // A copy would unlock the same owner a second time.
    PictureGuard(const PictureGuard&) = delete;
    PictureGuard& operator=(const PictureGuard&) = delete;
    bool Held() const { return owner_ != nullptr; }

private:
    IAWViewOwner* owner_;
};

// Layouts in which the window draws decoded pictures through its display type.
bool DrawsDecodedPictures(BYTE layout) {
    // Other layouts, such as 6 or 15, make OnPaint draw the recording's main JPEG instead.
    return layout == 4 || layout == 5 || (layout >= 9 && layout <= 14) || layout == 16;
}

} // namespace

// OnSizing and OnExitSizeMove have no entry here: OnSize calls them itself once a size change has
// arrived.
BEGIN_MESSAGE_MAP(CAWViewDLG, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_MOUSEWHEEL()
ON_WM_SIZE()
ON_MESSAGE(kMsgCloseDialogs, &CAWViewDLG::OnCloseRequest)
ON_COMMAND(kCmdReset, &CAWViewDLG::OnImageReset)
ON_COMMAND(kCmdRangeZoom, &CAWViewDLG::OnRangeZoomMode)
ON_COMMAND(kCmdMove, &CAWViewDLG::OnMoveMode)
ON_COMMAND(kCmdRotate, &CAWViewDLG::OnRotateMode)
ON_COMMAND(kCmdMirror, &CAWViewDLG::OnMirror)
ON_COMMAND(kCmdUpsideDown, &CAWViewDLG::OnUpsideDown)
ON_COMMAND(kCmdFrontBack, &CAWViewDLG::OnFrontBack)
ON_COMMAND(kCmdEnlarge, &CAWViewDLG::OnEnlarge)
ON_COMMAND(kCmdShrink, &CAWViewDLG::OnShrink)
ON_COMMAND(kCmdTurnClockwise, &CAWViewDLG::OnTurnClockwise)
ON_COMMAND(kCmdTurnCounterClockwise, &CAWViewDLG::OnTurnCounterClockwise)
ON_COMMAND(kCmdNight, &CAWViewDLG::OnNightMode)
ON_COMMAND(kCmdFisheye, &CAWViewDLG::OnFisheyeView)
ON_COMMAND(kCmdEnlargedFlat, &CAWViewDLG::OnEnlargedFlatView)
ON_COMMAND(kCmdPanorama, &CAWViewDLG::OnPanoramaView)
ON_COMMAND(kCmdRing, &CAWViewDLG::OnRingView)
ON_COMMAND(kCmdDome, &CAWViewDLG::OnDomeView)
ON_COMMAND(kCmdVrPanorama, &CAWViewDLG::OnVrPanoramaView)
ON_COMMAND(kCmdPlay, &CAWViewDLG::OnPlay)
ON_COMMAND(kCmdFastForward, &CAWViewDLG::OnFastForward)
ON_COMMAND(kCmdNextFrame, &CAWViewDLG::OnNextFrame)
ON_COMMAND(kCmdReversePlay, &CAWViewDLG::OnReversePlay)
ON_COMMAND(kCmdPrevFrame, &CAWViewDLG::OnPrevFrame)
ON_COMMAND(kCmdRewind, &CAWViewDLG::OnRewind)
ON_COMMAND(kCmdStop, &CAWViewDLG::OnStop)
END_MESSAGE_MAP()

CAWViewDLG::CAWViewDLG(IAWViewOwner* owner) : CDialog(kMainTemplate), m_pOwner(owner) {
    // Both pointers start on the window's own fallbacks, so they can be followed before Prepare
    // has run and also when it is given null.
    m_pDisplayTypes = &m_displayTypesFallback;
    m_pFrameIndex = &m_frameIndexFallback;
}

CAWViewDLG::~CAWViewDLG() {
    m_view.Destroy();
    m_hBrush.DeleteObject();
}

// Must run before CreateForCamera, because the camera chosen here picks the dialog template and
// OnInitDialog reads the sizes, place and geometry stored here. Play data, geometry, display types
// and frame index are kept as pointers, so the owner's objects have to outlive the window's use of
// them.
void CAWViewDLG::Prepare(IAWViewSource* pPlayData, CD3DView* pMainView, CViewGeometry* pGeometry,
                         BYTE bFullDrag, int nModel, DWORD nModelCode, BYTE nLayout, BYTE nFormatCode,
                         BYTE* pDisplayTypes, BYTE nMouseMode, long long* pFrameIndex, CPoint windowPos,
                         const CRect& windowRect, BYTE bSubCamera) {
    m_pPlayData = pPlayData;
    m_pGeometry = pGeometry;
    m_bFullDrag = bFullDrag;
    m_nModel = nModel;
    m_nModelCode = nModelCode;
    m_nLayout = nLayout;
    m_nFormatCode = nFormatCode;
    // One byte is shared with the owner and holds a display type for each camera, so a change made
    // in this window shows at the owner at once.
    m_pDisplayTypes = pDisplayTypes != nullptr ? pDisplayTypes : &m_displayTypesFallback;
    m_nMouseMode = nMouseMode;
    m_pFrameIndex = pFrameIndex != nullptr ? pFrameIndex : &m_frameIndexFallback;
    m_windowPos = windowPos;
    m_windowRect = windowRect;
    m_nCamera = bSubCamera != 0 ? 1 : 0;
    // Both cameras show the fisheye until a type is chosen.
    if ((*m_pDisplayTypes & 0x0F) == 0) {
        *m_pDisplayTypes |= 0x01;
    }
    // The sub camera's type sits in the high nibble: a byte of 0x00 leaves here as 0x11, and 0x03
    // as 0x13.
    if ((*m_pDisplayTypes & 0xF0) == 0) {
        *m_pDisplayTypes |= 0x10;
    }
    if (pMainView != nullptr) {
        m_view.CopyViewStateFrom(*pMainView);
    }
    if (m_pPlayData == nullptr) {
        return;
    }
    // Pictures are built at their own size while a detached window shows them.
    m_nKeptScaleMask = m_pPlayData->ScaleMask();
    // The old mask has to be read before this line clears it, since OnCancel hands it back to the
    // owner. The frame is decoded afterwards so that it is built under the new mask.
    m_pPlayData->SetScaleMask(0);
    // A failed decode does not stop the window from opening. For formats 0x10 to 0x12 with an
    // extra channel, the sub camera's size is then taken from the decoder, and FrameSize needs it
    // to shape a sub window.
    if (!m_pPlayData->DecodeFrame(*m_pFrameIndex, m_nFormatCode) && m_nFormatCode >= 0x10 &&
        m_nFormatCode <= 0x12 && m_pPlayData->ExtraChannelCount() > 0) {
        m_pPlayData->TakeSubSizeFromDecoder();
    }
}

BOOL CAWViewDLG::CreateForCamera(CWnd* pParent) {
    if (!Create(m_nCamera != 0 ? kSubTemplate : kMainTemplate, pParent)) {
        return FALSE;
    }
    ShowWindow(SW_SHOW);
    // Draws the current frame at once, without waiting for the owner's next one.
    Repaint();
    return TRUE;
}

// With a byte of 0x73 the main camera has type 3 and the sub camera type 7.
BYTE CAWViewDLG::DisplayType() const {
    const BYTE types = *m_pDisplayTypes;
    return m_nCamera == 0 ? static_cast<BYTE>(types & 0x0F) : static_cast<BYTE>(types >> 4);
}

// Replaces this camera's nibble and keeps the other's: type 5 turns 0x73 into 0x75 for the main
// camera and into 0x53 for the sub camera.
void CAWViewDLG::SetDisplayType(BYTE type) {
    if (m_nCamera == 0) {
        *m_pDisplayTypes = static_cast<BYTE>((*m_pDisplayTypes & 0xF0) | (type & 0x0F));
    } else {
        *m_pDisplayTypes = static_cast<BYTE>((*m_pDisplayTypes & 0x0F) | ((type & 0x0F) << 4));
    }
}

// Both sides of the result are above zero, which the callers rely on when they divide by them. One
// bad side is enough to replace the whole size.
CSize CAWViewDLG::FrameSize() const {
    CSize size;
    if (m_pPlayData != nullptr) {
        size = m_nCamera == 0 ? m_pPlayData->MainFrameSize() : m_pPlayData->SubFrameSize();
    }
    // A camera that gives no picture size gets the window of a 640 x 480 picture.
    if (size.cx <= 0 || size.cy <= 0) {
        size = CSize(640, 480);
    }
    return size;
}

// In model group 0x3000 the sides change places except for types 6 and 14, so a 1280 x 960 frame
// is laid out as 960 x 1280. The renderer still gets the unswapped frame size.
CSize CAWViewDLG::PictureSize() const {
    const CSize frame = FrameSize();
    const BYTE type = DisplayType();
    if (ModelGroup() == 0x3000 && type != 6 && type != 14) {
        return CSize(frame.cy, frame.cx);
    }
    return frame;
}

const ViewCamera* CAWViewDLG::Camera() const {
    if (m_pGeometry == nullptr) {
        return nullptr;
    }
    return m_nCamera == 0 ? &m_pGeometry->MainCamera() : m_pGeometry->ExtraCamera(0);
}

BYTE CAWViewDLG::CameraMode() const {
    const ViewCamera* cam = Camera();
    // Without a camera the mode is 0, which ApplyCameraMode and ResetViewForCamera take as neither
    // mirrored nor flipped.
    return cam != nullptr ? cam->mode : 0;
}

int CAWViewDLG::CameraAngle() const {
    const ViewCamera* cam = Camera();
    return cam != nullptr ? cam->angle : 0;
}

int CAWViewDLG::CameraScale() const {
    const ViewCamera* cam = Camera();
    // 2048 is a scale of one: OnInitDialog multiplies the scale by 0.00048828125, which is 1/2048.
    return cam != nullptr ? cam->scale : 2048;
}

CWnd* CAWViewDLG::Picture() const {
    return GetDlgItem(m_nCamera != 0 ? kSubPicture : kMainPicture);
}

// Measured anew at each call, because the window system may give the window its frame only once it
// is shown. Until then, or without a widget, the extras are zero.
CAWViewDLG::Extra CAWViewDLG::FrameExtra() const {
    Extra extra;
    if (const QWidget* w = GetWidget()) {
        extra.width = std::max(0, w->frameGeometry().width() - w->width());
        extra.height = std::max(0, w->frameGeometry().height() - w->height());
    }
    return extra;
}

// Sizes are raised to at least one pixel. m_bSizing keeps OnSize from treating the move as the
// user's, and m_lastClient lets it ignore a later report of this same size.
void CAWViewDLG::ResizeClient(int cw, int ch) {
    cw = std::max(cw, 1);
    ch = std::max(ch, 1);
    const Extra extra = FrameExtra();
    CRect window;
    GetWindowRect(&window);
    m_bSizing = true;
    MoveWindow(window.left, window.top, cw + extra.width, ch + extra.height);
    if (CWnd* picture = Picture()) {
        picture->MoveWindow(0, 0, cw, ch);
    }
    m_bSizing = false;
    m_lastClient = CSize(cw, ch);
}

void CAWViewDLG::Repaint() {
    // Sent rather than posted, so OnPaint has finished when this returns.
    SendMessage(WM_PAINT, 0, 0);
}

// m_drag holds the previous point in its first two entries and the latest in the last two. With
// all four zero, the next ApplyCamera finds no movement between them.
void CAWViewDLG::ClearDrag() {
    m_view.m_drag = {};
}

// Capture is released only when a press or drag is under way. The gesture bits stay, so 0x44
// becomes 0x04 and the next press starts the same gesture.
void CAWViewDLG::EndDrag() {
    if ((m_nMouseMode & (kMouseDragging | kMouseButtonDown)) != 0) {
        ReleaseCapture();
    }
    m_nMouseMode &= static_cast<BYTE>(~(kMouseDragging | kMouseButtonDown));
}

// The order matters: the window and its picture control get their size first, then the renderer is
// made on that control, then mirror, mesh, camera and roll are set from the geometry.
BOOL CAWViewDLG::OnInitDialog() {
    CDialog::OnInitDialog();
    m_nMouseMode = kMouseMove;
    const DWORD group = ModelGroup();
    if (m_nCamera != 0) {
        SetWindowText(CString::FromUtf8("サブカメラ映像"));
    } else if (m_pPlayData != nullptr && m_pPlayData->ExtraChannelCount() == 1 && group != 0x2000) {
        SetWindowText(CString::FromUtf8("メインカメラ映像"));
    } else {
        SetWindowText(CString::FromUtf8("カメラ映像"));
    }

    // The picture control takes the camera's picture size, within the desktop.
    const CSize picture = PictureSize();
    const int pw = picture.cx, ph = picture.cy;
    const Extra extra = FrameExtra();
    const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    const int desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    // A rectangle of four zeros means that no size was saved.
    const bool saved = !(m_windowRect.left == 0 && m_windowRect.top == 0 && m_windowRect.right == 0 &&
                         m_windowRect.bottom == 0);
    int cw = pw, ch = ph;
    if (!saved) {
        // A picture as high as the desktop or higher is shrunk to fit with its frame: on a
        // 1080-pixel desktop with 40 pixels of extra height, a 1280 x 1280 picture gets a client
        // area of 1040 x 1040. The second test keeps that height above zero.
        if (ph >= desktopHeight && desktopHeight > extra.height) {
            ch = desktopHeight - extra.height;
            cw = ch * pw / ph;
            if (m_nCamera == 0 && desktopWidth > 0) {
                cw = std::min(cw, desktopWidth);
            }
        }
    } else {
        // Only the saved height is used and the width is worked out again from the picture, so a
        // rectangle saved for another shape does not distort this one. A height of 600 with a 1280
        // x 960 picture gives a width of 800.
        ch = std::max(m_windowRect.bottom - m_windowRect.top, 1);
        cw = pw * ch / ph;
    }
    const BYTE type = DisplayType();
    // Some display types have a fixed shape of their own instead of the picture's: a height of 600
    // gives these a width of 800. Multiplying before dividing keeps the integer rounding below one
    // pixel.
    if ((type >= 2 && type <= 6) || type == 14) {
        cw = ch * 640 / 480;
    } else if (type == 7) {
        if (!saved) {
            ch = cw * 480 / 1000;
        }
    } else if (type == 9 || type == 10 || type == 15) {
        cw = ch * 485 / 690;
    }

    // The saved place, on the virtual screen.
    int x = m_windowPos.x, y = m_windowPos.y;
    // Each coordinate is checked by itself, so a place too far right keeps its height on the
    // screen. Negative values pass, as a monitor left of or above the primary one has them.
    if (x > GetSystemMetrics(SM_CXVIRTUALSCREEN)) {
        x = 0;
    }
    if (y > GetSystemMetrics(SM_CYVIRTUALSCREEN)) {
        y = 0;
    }
    m_bSizing = true;
    MoveWindow(x, y, std::max(cw, 1) + extra.width, std::max(ch, 1) + extra.height);
    m_bSizing = false;
    // Keeps the place just set, measures the frame again and also fits the picture control, which
    // the move above leaves alone.
    ResizeClient(cw, ch);
    if (CWnd* control = Picture()) {
        // The control paints its own background, so that a new picture repaints only the control.
        if (QWidget* w = control->GetWidget()) {
            w->setAutoFillBackground(true);
        }
    }

    // The renderer on the picture control, for the camera's frame as the recording gives it.
    CreateRenderer(true);
    // Mirror and flip are set before the mesh is built and the camera applied, the order
    // ResetViewForCamera keeps too.
    ApplyCameraMode(type, CameraMode());

    const BYTE mode = CameraMode();
    const int angle = CameraAngle();
    if (type == 1) {
        const ViewCamera* cam = Camera();
        // The logarithm below needs a scale above zero.
        if ((mode & 8) != 0 && cam != nullptr && cam->scale > 0) {
            // One zoom step of the geometry doubles the scale; the view zooms 0.22 a step.
            const double steps = std::log10(static_cast<double>(cam->scale) * 0.00048828125) * 3.321928 + 1.0;
            // 3.321928 turns the base-10 logarithm into base 2. A scale of 4096 gives log2(2) + 1
            // = 2 steps and a zoom of 0.44; 2048 gives one step and 0.22.
            m_view.Zoom(static_cast<float>(steps * 0.22));
            const CSize frame = FrameSize();
            m_view.SetPanFromRect(frame.cx, frame.cy, cam->srcRect.left, cam->srcRect.top, cam->srcRect.right,
                                  cam->srcRect.bottom);
        }
        m_view.BuildMesh(1);
        m_view.ApplyCamera(1);
        if (m_nCamera == 0) {
            ClearDrag();
        }
        // SetRoll takes degrees and m_fRoll radians. An angle of 90 gives SetRoll(-90) in both
        // cases, but m_fRoll is minus half pi for mode 1 and plus half pi for the mirrored mode 5.
        if ((mode & 7) == 1) {
            m_view.SetRoll(-angle);
            m_view.m_fRoll = -static_cast<float>(angle) / 180.0f * kPi;
        } else if ((mode & 7) == 5) {
            m_view.SetRoll(-angle);
            m_view.m_fRoll = static_cast<float>(angle) / 180.0f * kPi;
        }
    } else if (type == 7) {
        const CSize frame = FrameSize();
        // Type 7 gets its projection here in any model group, since CreateRenderer(true) sets one
        // up only for group 0x3000.
        m_view.SetupWideProjection(frame.cx, frame.cy, 1, static_cast<BYTE>(m_nModel));
        m_view.BuildMesh(7);
        m_view.ApplyCamera(7);
    } else if ((type >= 2 && type <= 6) || type == 9 || type == 10 || type == 14 || type == 15) {
        m_view.BuildMesh(type);
        m_view.ApplyCamera(type);
    }

    m_hBrush.CreateSolidBrush(kNoPictureGrey);
    if (QWidget* w = GetWidget()) {
        w->raise();
        w->activateWindow();
    }
    return TRUE;
}

// Makes the device on the picture control, so the control must exist and have its size. keepCamera
// is true on opening, after Prepare has copied the main view's state, and passes 1 to the
// projection; a reset passes 0 and also sets up group 0x2000.
void CAWViewDLG::CreateRenderer(bool keepCamera) {
    CWnd* control = Picture();
    if (control == nullptr || m_pPlayData == nullptr) {
        return;
    }
    // Asked of the source and not of FrameSize, whose 640 x 480 fallback would hide that the
    // camera has no picture.
    const CSize frame = m_nCamera == 0 ? m_pPlayData->MainFrameSize() : m_pPlayData->SubFrameSize();
    // A camera without a picture size gets no renderer: the window stays grey.
    if (frame.cx <= 0 || frame.cy <= 0 || !m_view.CreateDevice(control->GetSafeHwnd(), frame.cx, frame.cy)) {
        return;
    }
    const BYTE model = static_cast<BYTE>(m_nModel);
    if (keepCamera) {
        if (ModelGroup() == 0x3000) {
            m_view.SetupStandardProjection(frame.cx, frame.cy, 1, model);
        }
    } else if (ModelGroup() == 0x2000) {
        m_view.SetupWideProjection(frame.cx, frame.cy, 0, model);
    } else if (ModelGroup() == 0x3000) {
        m_view.SetupStandardProjection(frame.cx, frame.cy, 0, model);
    }
    // The third value is height over width, 0.75 for a 1280 x 960 frame.
    m_view.SetImageShape(0.5f, 0.5f, static_cast<float>(frame.cy) / static_cast<float>(frame.cx), 1.0f);
}

// The low three bits of the mode give the orientation. Mode 2 is a half turn, made of a flip and a
// mirror; 4 and 5 mirror; 6 is the half turn and the mirror together, which leaves just the flip.
// Other values change nothing here.
void CAWViewDLG::ApplyCameraMode(BYTE type, BYTE mode) {
    switch (mode & 7) {
    case 2:
        m_view.ApplyFlip(type, mode);
        m_view.ApplyMirror(type, mode);
        m_view.m_fRoll = kPi;
        break;
    case 4:
    case 5:
        m_view.ApplyMirror(type, mode);
        break;
    case 6:
        m_view.ApplyFlip(type, mode);
        m_view.m_fRoll = kPi;
        break;
    default:
        break;
    }
}

// Draws the current picture, or grey when there is none to draw. A minimised window is skipped.
void CAWViewDLG::OnPaint() {
    const QWidget* w = GetWidget();
    if (w == nullptr || w->isMinimized()) {
        return;
    }
    bool drawn = false;
    if (m_pPlayData != nullptr) {
        // The lock is held over both fetching and drawing, so a step cannot change the pictures
        // between the two. It is released before the grey fill, which does not read them.
        PictureGuard guard(m_pOwner);
        if (!guard.Held()) {
            // A step held up by a stalled read is changing the pictures: the window keeps what it
            // drew last, and the step's own repaint brings the rest.
            return;
        }
        AWViewPicture picture;
        if (DrawsDecodedPictures(m_nLayout)) {
            const bool has =
                m_nCamera == 0 ? m_pPlayData->MainPicture(&picture) : m_pPlayData->SubPicture(&picture);
            // A picture that cannot be fetched or drawn leaves drawn false and ends in the grey
            // fill below.
            drawn = has && m_view.DrawFrame(DisplayType(), picture.pixels, picture.width, picture.height);
        } else if (m_pPlayData->MainJpeg(&picture)) {
            drawn = m_view.DrawJpegFrame(static_cast<BYTE>(*m_pDisplayTypes & 0x0F), picture.jpeg,
                                         picture.jpegBytes, picture.width, picture.height);
        }
    }
    if (!drawn) {
        CWnd* control = Picture();
        auto* label = control != nullptr ? qobject_cast<QLabel*>(control->GetWidget()) : nullptr;
        if (label != nullptr) {
            // At least 1 x 1, because a QPixmap of zero size is null and cannot be filled.
            QPixmap grey(label->size().expandedTo(QSize(1, 1)));
            grey.fill(
                QColor(GetRValue(m_hBrush.color), GetGValue(m_hBrush.color), GetBValue(m_hBrush.color)));
            label->setPixmap(grey);
        }
    }
}

void CAWViewDLG::OnLButtonDown(UINT, CPoint point) {
    ButtonDown(point, false);
}

// Shared by single and double clicks. Gestures outside range zoom to roll get just the capture and
// the button bit. A double click skips the pause, as the press that began it has already asked for
// one.
void CAWViewDLG::ButtonDown(CPoint point, bool doubleClick) {
    m_nMouseMode |= kMouseButtonDown;
    SetCapture();
    const BYTE gesture = m_nMouseMode & kMouseGestureMask;
    if (gesture < kMouseRangeZoom || gesture > kMouseRoll) {
        return;
    }
    if (!doubleClick && !m_pOwner->PausePlayback()) {
        // When playback cannot be paused, the capture and the button bit are taken back, so later
        // mouse moves are ignored.
        EndDrag();
        return;
    }
    // The old latest point becomes the previous one and the press becomes the latest. For a move,
    // OnMouseMove shifts again: a press at (100, 80) and a pointer at (110, 85) give a step of 10
    // by 5.
    m_view.m_drag[0] = m_view.m_drag[2];
    m_view.m_drag[1] = m_view.m_drag[3];
    m_view.m_drag[2] = point.x;
    m_view.m_drag[3] = point.y;
    if (gesture == kMouseTurn || gesture == kMouseRoll) {
        // A turn moves nothing: the camera applied at each step of the drag must not take the way
        // from the last drag's point to this press for a move of a zoomed picture.
        m_view.m_drag[0] = point.x;
        m_view.m_drag[1] = point.y;
        // A mirrored picture turns the other way, so its starting angle is negated: 30 degrees is
        // stored as -30.
        m_nTurnStart = CameraMirrored() ? -CameraAngle() : CameraAngle();
        // Camera() is null without geometry, so m_pGeometry needs no check of its own inside.
        if (const ViewCamera* cam = Camera()) {
            m_pGeometry->SetAnchor(cam->placement.x, cam->placement.y, cam->placement.w, cam->placement.h);
        }
    }
}

void CAWViewDLG::OnLButtonDblClk(UINT, CPoint point) {
    ButtonDown(point, true);
}

// Follows a drag. Moving pans by the step since the last point; rolling measures the whole turn
// from the press point anew each time, so rounding does not add up. Other gestures do nothing
// here.
void CAWViewDLG::OnMouseMove(UINT, CPoint point) {
    if ((m_nMouseMode & (kMouseDragging | kMouseButtonDown)) == 0) {
        return;
    }
    const BYTE gesture = m_nMouseMode & kMouseGestureMask;
    const BYTE type = DisplayType();
    if (gesture == kMouseMove) {
        m_view.m_drag[0] = m_view.m_drag[2];
        m_view.m_drag[1] = m_view.m_drag[3];
        m_view.m_drag[2] = point.x;
        m_view.m_drag[3] = point.y;
        m_view.ApplyCamera(type);
        Repaint();
        return;
    }
    if (gesture != kMouseRoll || (type != 1 && type != 2)) {
        return;
    }
    CRect client;
    if (CWnd* control = Picture()) {
        control->GetClientRect(&client);
    }
    const int cx = client.Width() / 2, cy = client.Height() / 2;
    // The turn between the press point and the pointer, seen from the picture's centre.
    const std::optional<int> turn =
        view_rules::DragTurnDegrees({cx, cy}, {m_view.m_drag[2], m_view.m_drag[3]}, point);
    // Without a measurable turn the picture keeps the roll it has.
    if (!turn) {
        return;
    }
    const int m = *turn;
    int r = 0;
    if (CameraMirrored()) {
        // At a camera angle of 30 the start is -30: a turn of 50 gives a roll of 20, and a turn of
        // 10 gives -20, which becomes 340. An upside-down view is offset by half a turn.
        r = m + m_nTurnStart - (m_view.m_bUpsideDown != 0 ? 180 : 0);
        if (r < 0) {
            r += 360;
        }
    } else {
        // At a camera angle of 30, no turn gives -30, the roll the angle has at rest, and a turn
        // of 50 gives -80. Upside down, that becomes 100.
        r = -m - m_nTurnStart;
        if (m_view.m_bUpsideDown != 0) {
            r = r + 180 >= 360 ? r - 180 : r + 180;
        }
    }
    m_view.ApplyCamera(type);
    // Set after the camera is applied, as OnInitDialog and ResetViewForCamera do.
    m_view.SetRoll(r);
    if (m_pGeometry != nullptr) {
        // The geometry gets the bare turn, without the starting angle or the upside-down offset
        // that went into the roll.
        m_pGeometry->SetDragTurn(m_nCamera, m);
    }
    Repaint();
}

// Ends the gesture. A turn or roll is committed to the geometry only when its saved angle differs
// from the one at the press and the pointer has left the press point.
void CAWViewDLG::OnLButtonUp(UINT, CPoint point) {
    if ((m_nMouseMode & (kMouseDragging | kMouseButtonDown)) == 0) {
        ReleaseCapture();
        return;
    }
    const BYTE gesture = m_nMouseMode & kMouseGestureMask;
    if (gesture == kMouseTurn || gesture == kMouseRoll) {
        const int turn = m_pGeometry == nullptr ? m_nTurnStart
                         : m_nCamera == 0       ? m_pGeometry->GetSavedAngle()
                                                : m_pGeometry->GetSavedCameraAngle();
        // OnMouseMove leaves m_drag alone during a turn or roll, so its last two entries still
        // hold the press point.
        const bool moved = point.x != m_view.m_drag[2] || point.y != m_view.m_drag[3];
        if (m_pGeometry != nullptr && m_nTurnStart != turn && moved) {
            if (m_nCamera == 0) {
                m_pGeometry->DragTurnMainCamera(m_nTurnStart, turn, 0, 0);
            } else {
                m_pGeometry->DragTurnSubCamera(m_nTurnStart, turn, 0, 0, 0);
            }
        }
    } else {
        // Otherwise the last step of the move would still be there for a later ApplyCamera.
        ClearDrag();
    }
    m_nMouseMode &= static_cast<BYTE>(~(kMouseDragging | kMouseButtonDown));
    ReleaseCapture();
}

// One message is one step whatever its size, so a delta of 240 zooms no further than 120. If
// playback cannot be paused, nothing changes.
BOOL CAWViewDLG::OnMouseWheel(UINT, short zDelta, CPoint) {
    if (zDelta == 0) {
        return TRUE;
    }
    if (!m_pOwner->PausePlayback()) {
        return TRUE;
    }
    // The camera's geometry and the view are both stepped in the same direction. The drag is
    // cleared before the camera is applied, so that zooming does not pan as well.
    zDelta < 0 ? ShrinkCameraStep() : EnlargeCameraStep();
    m_view.Zoom(zDelta < 0 ? -0.1f : 0.1f);
    ClearDrag();
    m_view.ApplyCamera(DisplayType());
    Repaint();
    return TRUE;
}

BOOL CAWViewDLG::PreTranslateMessage(MSG* pMsg) {
    // Enter would end the dialog; the window has nothing to confirm.
    if (pMsg != nullptr && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CAWViewDLG::OnSize(UINT, int cx, int cy) {
    const QWidget* w = GetWidget();
    // The moves the window makes itself arrive here too; m_bSizing stops them from starting
    // another round.
    if (m_bSizing || w == nullptr || !w->isVisible() || w->isMinimized() || cx <= 0 || cy <= 0) {
        return;
    }
    // The user changed the size: the changed side drives, the other follows the picture's shape.
    UINT side = 0;
    // The width wins when both sides changed: from 800 x 600 to 1000 x 650, a 4:3 type becomes
    // 1000 x 750.
    if (cx != m_lastClient.cx) {
        side = kEdgeRight;
    } else if (cy != m_lastClient.cy) {
        side = kEdgeBottom;
    } else {
        return;
    }
    CRect window;
    GetWindowRect(&window);
    // Corrects the rectangle and fits the control; the window itself takes the new size in the
    // move that follows.
    OnSizing(side, &window);
    m_bSizing = true;
    MoveWindow(&window);
    m_bSizing = false;
    OnExitSizeMove();
}

// The side being dragged decides which dimension leads and which edge gives way. The frame is
// taken off before the proportion is applied and added back after, since the shape belongs to the
// client area alone.
void CAWViewDLG::OnSizing(UINT nSide, RECT* pRect) {
    if (pRect == nullptr) {
        return;
    }
    const CSize picture = PictureSize();
    const int pw = picture.cx, ph = picture.cy;
    const Extra extra = FrameExtra();
    const BYTE type = DisplayType();
    const bool fourThree = (type >= 2 && type <= 6) || type == 14;
    const bool pair = type == 9 || type == 10 || type == 15;
    int cw = 0, ch = 0;
    // Height for a client width, by display type: 800 gives 600 for the 4:3 types, 384 for type 7
    // and 1138 for the paired types. The rest follow the picture, whose width PictureSize keeps
    // above zero.
    const auto heightFor = [&](int width) {
        if (fourThree) {
            return width * 480 / 640;
        }
        if (type == 7) {
            return width * 480 / 1000;
        }
        if (pair) {
            return width * 690 / 485;
        }
        return width * ph / pw;
    };
    switch (nSide) {
    case kEdgeLeft:
    case kEdgeRight:
    case kEdgeBottomLeft:
    case kEdgeBottomRight:
        // Width leads and the top stays, so the bottom edge moves.
        cw = std::max(1, static_cast<int>(pRect->right - pRect->left) - extra.width);
        ch = std::max(1, heightFor(cw));
        if (pair) {
            pRect->right = pRect->left + cw + extra.width;
        }
        pRect->bottom = pRect->top + ch + extra.height;
        break;
    case kEdgeTopLeft:
    case kEdgeTopRight:
        cw = std::max(1, static_cast<int>(pRect->right - pRect->left) - extra.width);
        ch = std::max(1, heightFor(cw));
        // With an upper corner dragged, the bottom stays in place and the top moves.
        pRect->top = pRect->bottom - ch - extra.height;
        break;
    case kEdgeTop:
    case kEdgeBottom:
        // Height leads for the top and bottom edges, and the right edge moves to fit.
        ch = std::max(1, static_cast<int>(pRect->bottom - pRect->top) - extra.height);
        cw = fourThree ? ch * 640 / 480 : type == 7 ? ch * 1000 / 480 : pair ? ch * 485 / 690 : ch * pw / ph;
        cw = std::max(cw, 1);
        pRect->right = pRect->left + cw + extra.width;
        break;
    default:
        return;
    }
    if (CWnd* control = Picture()) {
        control->MoveWindow(0, 0, cw, ch);
    }
    // Recorded before the window is moved, so that OnSize sees the resulting size as already
    // handled.
    m_lastClient = CSize(cw, ch);
    if (m_bFullDrag != 0) {
        Repaint();
    }
}

void CAWViewDLG::OnExitSizeMove() {
    CWnd* control = Picture();
    if (control == nullptr) {
        return;
    }
    CRect client;
    control->GetClientRect(&client);
    const int ph = PictureSize().cy;
    const int desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    // Decides whether ResetViewForCamera must keep the user's height. A picture lower than the
    // desktop counts as resized when the control's height differs from its own; a higher one when
    // control and frame together do not fill the desktop height. The width is not compared, since
    // it follows from the height.
    if (ph < desktopHeight) {
        m_bSizedByUser = client.Height() != ph ? 1 : 0;
    } else {
        m_bSizedByUser = client.Height() + FrameExtra().height != desktopHeight ? 1 : 0;
    }
    control->MoveWindow(0, 0, client.Width(), client.Height());
    if (m_bFullDrag != 0) {
        Repaint();
    }
}

// Fits the window first, then replaces the renderer, and then sets orientation, mesh, camera and
// roll again from the geometry, because the new device needs the control at its final size.
void CAWViewDLG::ResetViewForCamera() {
    const BYTE type = DisplayType();
    // The main camera's type 7 keeps its window and renderer and is just redrawn.
    if (m_nCamera == 0 && type == 7) {
        Repaint();
        return;
    }
    // The control follows the new picture's proportion.
    const CSize picture = PictureSize();
    const int pw = picture.cx, ph = picture.cy;
    int cw = pw, ch = ph;
    CWnd* control = Picture();
    // A height the user chose is kept and the width follows the new picture: 600 with a 1920 x
    // 1080 picture gives 1066.
    if (m_bSizedByUser != 0 && control != nullptr) {
        CRect client;
        control->GetClientRect(&client);
        ch = std::max<int>(client.Height(), 1);
        cw = ch * pw / ph;
    } else {
        // Otherwise the picture's own size is used, reduced in proportion when it and the frame
        // would be higher than the desktop.
        const int limit = GetSystemMetrics(SM_CYSCREEN) - FrameExtra().height;
        if (limit > 0 && ch > limit) {
            ch = limit;
            cw = ch * pw / ph;
        }
        cw = std::min(cw, pw);
        ch = std::min(ch, ph);
    }
    if (type == 9 || type == 10 || type == 15) {
        cw = ch * 485 / 690;
    }
    ResizeClient(cw, ch);

    // A new renderer for the new frame size.
    m_view.Destroy();
    CreateRenderer(false);
    const BYTE mode = CameraMode();
    switch (mode & 7) {
    case 2:
        if (type == 7 || m_view.m_bMirror == 0) {
            m_view.m_bMirror = m_view.m_bMirror != 0 ? 0 : 1;
        }
        m_view.GetStateBits(type);
        if (type == 4 || type == 5) {
            // Emptied first, so that no leftover drag goes into the half turn.
            ClearDrag();
            m_view.TurnAboutVertical();
        }
        if (type == 4 || type == 5 || type == 7) {
            // Types 4, 5 and 7 toggle the upside-down flag. The others only ever set it, and
            // switch the mirror flag together with it.
            m_view.m_bUpsideDown = m_view.m_bUpsideDown != 0 ? 0 : 1;
        } else if (m_view.m_bUpsideDown == 0) {
            m_view.m_bUpsideDown = 1;
            m_view.m_bMirror = m_view.m_bMirror != 0 ? 0 : 1;
        }
        break;
    case 4:
    case 5:
        m_view.ApplyMirror(type, mode);
        if (type == 4 || type == 5) {
            ClearDrag();
            m_view.TurnAboutVertical();
        }
        break;
    case 6:
        m_view.ApplyFlip(type, mode);
        break;
    default:
        break;
    }
    m_view.BuildMesh(type);
    m_view.ApplyCamera(type);
    const int angle = CameraAngle();
    // Types other than 1 and 2 take no roll from the camera's angle here.
    if ((type == 1 || type == 2) && angle != 0) {
        m_view.SetRoll(-angle);
    }
    Repaint();
}

LRESULT CAWViewDLG::OnCloseRequest(WPARAM, LPARAM) {
    // Takes the same way as a close by the user, so the owner still gets the view state and may
    // refuse.
    OnCancel();
    return 0;
}

void CAWViewDLG::OnOK() {
    // A detached window has nothing to confirm: it closes only as a cancel.
}

// Hands the window's state to the owner and closes if the owner accepts. A window that is already
// gone returns at once, so a repeated request does nothing.
void CAWViewDLG::OnCancel() {
    if (GetSafeHwnd() == 0) {
        return;
    }
    CRect window;
    GetWindowRect(&window);
    // The top-left is the window's, the size the client's: a window from (100, 50) to (916, 690)
    // with extras of 16 and 40 gives (100, 50) to (900, 650). OnInitDialog reads the height of
    // such a rectangle as a client height.
    const Extra extra = FrameExtra();
    // The place goes to the owner only: a close it refuses leaves the place it keeps as it was.
    const CRect client(window.left, window.top, window.right - extra.width, window.bottom - extra.height);
    // Before the hand-over, so that the mouse mode passed on carries no press or drag bit and the
    // capture does not outlive the window.
    EndDrag();
    if (!m_pOwner->OnSeparateWindowClosed(m_nLayout, m_view, *m_pDisplayTypes, m_nKeptScaleMask, m_nCamera,
                                          m_nMouseMode, window.left, window.top, client)) {
        // The owner could not take the window's state back now and has said why: the window stays.
        return;
    }
    // The object stays: the owner that made it frees it once this handler has returned.
    DestroyWindow();
}
