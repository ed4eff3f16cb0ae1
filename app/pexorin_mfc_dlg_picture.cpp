// The picture commands of the context menus: back to standard, the gestures a drag makes, mirror,
// flip, front-back flip of the 360 view, zoom steps, turning by a typed angle and the surround
// circle, for the front or single picture (menus 210 and 213) and the second picture (menus 211
// and 212). Mirror, flip, turns and zoom steps of the second picture leave playback running:
// they change the geometry and views under the step lock and the next tick shows them.
#include "app/commands/picture_rules.h"
#include "app/commands/window_return_rules.h"
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/pexorin_mfc_dlg.h"
#include "platform/ui/prompt_service.h"
#include "views/rotation_dlg.h"
#include "views/screen_modes.h"
#include "views/view_geometry_rules.h"

using namespace mainwnd;
using namespace viewcmd;

namespace {

constexpr float kPi = 3.14159265f;
// Added to a view's zoom for enlarge and negated for shrink. The geometry cameras take their own
// steps and never see this value.
constexpr float kZoomStep = 0.5f;

// Mirror and flip of the front picture also update the flags and mesh of m_mainView in these
// modes; in other modes they change the geometry alone.
bool IsTwoCameraMode(BYTE mode) {
    return mode == 4 || mode == 5 || mode == 6 || (mode >= 9 && mode <= 14);
}

// A subset of IsTwoCameraMode: modes 5, 6, 13 and 14 are left out, so the second-picture commands
// return there without doing anything.
bool IsSecondPictureMode(BYTE mode) {
    return mode == 4 || (mode >= 9 && mode <= 12);
}

} // namespace

// Any nonzero camera reads sub frame 0, so this tells the first camera from the first extra one
// and no further.
int CPexorin_MFCDlg::PictureWidth(BYTE camera) const {
    return static_cast<int>(camera != 0 ? m_data.GetSubFrameWidth(0) : m_data.GetFrameWidth());
}

int CPexorin_MFCDlg::PictureHeight(BYTE camera) const {
    return static_cast<int>(camera != 0 ? m_data.GetSubFrameHeight(0) : m_data.GetFrameHeight());
}

// Takes m_stepLock itself, and mirror, flip and turn call it while still holding the lock from
// LockStepWhilePlaying. If both are the same mutex, it has to allow a second lock by the same
// thread.
void CPexorin_MFCDlg::RedrawPicture(const ScaleMask& mask) {
    std::lock_guard lock(m_stepLock);
    // The mask goes in before the decode below, so that a redraw while stopped already runs with
    // it.
    ApplyScaleMask(mask);
    // While playing the next tick decodes with the new geometry.
    if (m_playMode == playmode::kStopped) {
        ApplyDecode(RedrawDecode(ViewInputNow().state));
    }
    // While a frame step is marked busy no repaint is requested here; the mask and any decode have
    // still been done.
    if (m_frameStepBusy == 0) {
        Invalidate(FALSE);
    }
}

// Asks until the angle passes IsTurnAngle or the user cancels, which gives nullopt. Each round
// builds a new dialog, so a refused entry is not carried over. It blocks on user input, so call it
// before taking the step lock.
std::optional<int> CPexorin_MFCDlg::AskTurnAngle() {
    for (;;) {
        CRotationDLG dialog(this);
        if (dialog.DoModal() != IDOK) {
            return std::nullopt;
        }
        if (IsTurnAngle(dialog.m_nAngle)) {
            return dialog.m_nAngle;
        }
        MessageBox(J("角度は1度から359度の間で入力してください。"), J("エラー"), MB_OK);
    }
}

// Stops playback first and gives up if the stop fails. The geometry is then set up again by screen
// mode, and in some modes the flags, mesh and camera of m_mainView follow. The lock is released
// before RedrawPicture, which takes it again.
void CPexorin_MFCDlg::OnImageReset() {
    if (!m_bPlayListActive) {
        return;
    }
    if (!StopStep(false, false)) {
        return;
    }
    {
        std::lock_guard lock(m_stepLock);
        const BYTE mode = m_screenMode;
        const BYTE cam = AddressedCamera(ViewInputNow().state);
        // Worked out before the 0x40 bit is cleared further down, so the rule sees the mouse mode
        // as it was when the command came in.
        const BYTE nibble = StandardNibble(m_nMouseMode);
        const int w = PictureWidth(0);
        const int h = PictureHeight(0);
        const int sw = PictureWidth(1);
        const int sh = PictureHeight(1);
        const int channels = m_data.GetChannelCount();
        // A camera held for drag turning keeps nibble 3 at angle 0.
        auto saveNibble = [this](BYTE camera, BYTE value) {
            // The saved byte holds camera 0 in its low nibble and the second camera in its high
            // one, and only the addressed half changes. With 0x30 saved, value 3 for camera 0
            // gives 0x33; value 0 for the second camera then gives 0x03.
            const BYTE saved = m_geometry.GetSavedModes();
            m_geometry.SetSavedModes(camera == 0 ? static_cast<BYTE>((saved & 0xF0) | value)
                                                 : static_cast<BYTE>((saved & 0x0F) | (value << 4)));
            if (value == 3) {
                if (camera == 0) {
                    m_geometry.SetSavedAngle(0);
                } else {
                    m_geometry.SetSavedCameraAngle(0, 0);
                }
            }
        };
        switch (mode) {
        case 2:
        case 8:
            m_geometry.SaveAndReset();
            // Both nibbles are cleared whatever gesture is chosen, unlike the default case, which
            // stores the nibble of the mouse mode.
            m_geometry.SetSavedModes(0);
            m_geometry.SetupMainCamera(w, h, m_bPictureSwap);
            m_geometry.SwitchMainTileView(1);
            break;
        case 4:
        case 9:
        case 10:
        case 11:
        case 12:
        case 5:
        case 13:
        case 14: {
            // Only the addressed camera is set up again in these modes; the other one keeps its
            // saved nibble and its placement.
            m_mainView.ResetCamera();
            // With one camera on show, the sub camera setup gets a fixed 1 in place of the picture
            // swap flag.
            const bool shownSingle = mode == 5 || mode == 13 || mode == 14;
            saveNibble(cam, nibble);
            if (cam == 0) {
                m_geometry.SetupMainCamera(w, h, m_bPictureSwap);
            } else {
                m_geometry.SetupSubCameras(channels, sw, sh, shownSingle ? 1 : m_bPictureSwap,
                                           mode == 4 ? 1 : 0);
            }
            break;
        }
        case 6:
            m_mainView.ResetCamera();
            // The nibble is always 0 here, even with the rotate gesture chosen, because the tile
            // view is switched as well.
            saveNibble(cam, 0);
            if (cam == 0) {
                m_geometry.SetupMainCamera(w, h, m_bPictureSwap);
                m_geometry.SwitchMainTileViewReset(1);
            } else {
                m_geometry.SetupSubCameras(channels, sw, sh, 1, 0);
                m_geometry.SwitchSubTileView(1, 0);
            }
            break;
        default:
            m_geometry.SaveAndReset();
            // Writes the whole byte, not one half: the high nibble becomes 0 along with the new
            // low one.
            m_geometry.SetSavedModes(nibble);
            if (nibble == 3) {
                m_geometry.SetSavedAngle(0);
            }
            m_geometry.SetupMainCamera(w, h, m_bPictureSwap);
            break;
        }
        // Bit 0x40 marks a drag that holds the mouse. The capture is given back and only that bit
        // goes, so the chosen gesture stays: 0x43 becomes 0x03.
        if ((m_nMouseMode & 0x40) != 0) {
            ReleaseCapture();
            m_nMouseMode = static_cast<BYTE>(m_nMouseMode & ~0x40);
        }
        if (mode == 4 || mode == 9 || mode == 11 || mode == 12 || mode == 14) {
            // The state is read afresh because the geometry was set up again since the first
            // reading.
            const ViewState s = ViewInputNow().state;
            const BYTE t = mode == 14 ? ShownType(s) : FrontType(s);
            // The flip flags are cleared before the mesh is built and the camera applied, so that
            // neither is made from the old mirror or flip state.
            m_mainView.SetFlipState(0, 0);
            m_mainView.ResetView(t);
            m_mainView.BuildMesh(t);
            m_mainView.ApplyCamera(t);
        }
    }
    RedrawPicture(RedrawMask(ViewInputNow().state, m_nVideoKind));
}

// The gesture commands from here to OnSurroundSizeMode only store a number in m_nMouseMode. They
// do not stop playback, take the lock or redraw.
void CPexorin_MFCDlg::OnImageZoomRangeMode() {
    m_nMouseMode = 1;
}

void CPexorin_MFCDlg::SetRangeZoomRequest() {
    OnImageZoomRangeMode();
}

void CPexorin_MFCDlg::OnImageMoveMode() {
    m_nMouseMode = 2;
}

// Stores the same gesture number as OnImageRotateMode but puts no camera on hold. OnImage2Reset
// tests for this 3.
void CPexorin_MFCDlg::OnImage2RotateMode() {
    m_nMouseMode = 3;
}

void CPexorin_MFCDlg::OnSurroundMoveMode() {
    m_nMouseMode = 6;
}

void CPexorin_MFCDlg::OnSurroundSizeMode() {
    m_nMouseMode = 7;
}

// Projected modes only pick the roll gesture and leave. The others choose gesture 3, stop
// playback, put the cameras on hold for turning by setting bits in their mode nibbles, and decode
// the current frame at once.
void CPexorin_MFCDlg::OnImageRotateMode() {
    if (!m_bPlayListActive) {
        return;
    }
    const BYTE mode = m_screenMode;
    const ViewState s = ViewInputNow().state;
    if (mode == 11 || mode == 12 || mode == 14 || mode == 16) {
        // A projected picture rolls in its view; only the fisheye and flat views do.
        const BYTE t = mode == 11 || mode == 12 ? FrontType(s) : ShownType(s);
        // For other picture types the command changes nothing, and the gesture chosen before stays
        // in force.
        if (t == 1 || t == 2) {
            m_nMouseMode = 5;
        }
        return;
    }
    // Set before the stop, so the rotate gesture stays chosen even when StopStep fails and no
    // camera is put on hold.
    m_nMouseMode = 3;
    if (!StopStep(true, true)) {
        return;
    }
    std::lock_guard lock(m_stepLock);
    const BYTE saved = m_geometry.GetSavedModes();
    BYTE low = static_cast<BYTE>(saved & 0x0F);
    BYTE high = static_cast<BYTE>(saved >> 4);
    const bool extra = m_geometry.ExtraCamera(0) != nullptr;
    // The main mode as it stands before any hold. The tests and the choice of decode below use
    // this value, not the updated one.
    const BYTE m1 = m_geometry.GetMainMode();
    // Puts the second camera on hold if neither of its two lowest mode bits is set: 0 becomes 3
    // and 4 becomes 7, while 1, 2 or 3 are left alone. It captures by reference, so it must run
    // after low has its final value, which it writes back and passes on for camera 0.
    auto holdSecond = [&]() {
        if ((high & 0x3) == 0) {
            high = static_cast<BYTE>(high | 3);
            m_geometry.SetSavedModes(static_cast<BYTE>(low | (high << 4)));
            m_geometry.HoldForTurning(0, low, false);
            m_geometry.HoldForTurning(1, high, false);
        }
    };
    if (mode == 4 || mode == 9 || mode == 10) {
        // An odd mode needs no new hold. Otherwise bits 0 and 1 are added and the rest kept: mode
        // 4 gives low = 7 with whole true, while mode 0 gives 3 with whole false. If the second
        // nibble was 0, holdSecond then turns the saved 0x07 into 0x37.
        if ((m1 & 0x1) == 0) {
            const bool whole = m1 == 2 || m1 == 4 || m1 == 6;
            low = static_cast<BYTE>((m1 | 3) & 0x0F);
            m_geometry.SetSavedModes(static_cast<BYTE>(low | (high << 4)));
            m_geometry.HoldForTurning(0, static_cast<BYTE>(m1 | 3), whole);
            if (extra) {
                m_geometry.HoldForTurning(1, high, false);
            }
        }
        holdSecond();
    } else if ((mode == 5 || mode == 13) && m_nVideoKind != 1) {
        // Here the main nibble becomes plain 3 instead of mode | 3, so a mode of 4 loses its
        // higher bit. The third argument still tells whether the mode was 2, 4 or 6.
        if ((m1 & 0x1) == 0) {
            low = 3;
            m_geometry.SetSavedModes(static_cast<BYTE>(low | (high << 4)));
            m_geometry.HoldForTurning(0, 3, m1 == 2 || m1 == 4 || m1 == 6);
            if (extra) {
                m_geometry.HoldForTurning(1, high, false);
            }
        }
        // Without extra channels there is no second camera to hold.
        if (m_data.GetChannelCount() != 0) {
            holdSecond();
        }
    }
    // Drawn again at once, without waiting for a repaint.
    if (m_nVideoKind != 1) {
        // Follows the holds, because the mask is derived from the geometry they have just changed.
        m_data.SetScaleMask(static_cast<BYTE>(m_geometry.GetPlainCameraMask()));
    }
    IPlaybackModel& model = PlaybackModel();
    const DWORD current = m_currentFrame;
    switch (mode) {
    case 4:
    case 9:
        model.DecodeFrame(current, m_nListType, m_bPictureSwap);
        break;
    case 5:
    case 13: {
        // One camera is on show, and the mode of the hidden one decides the decode. If both its
        // low bits are set, the full frame is decoded; otherwise only the shown camera is. With
        // camera 0 on show and 0x33 saved, the hidden mode is 3 and DecodeFrame runs.
        const BYTE shown = m_bCurrentCameraRow != 0 ? 1 : 0;
        const BYTE hiddenMode = shown == 0 ? static_cast<BYTE>(m_geometry.GetSavedModes() >> 4) : m1;
        if (m_nVideoKind == 1 || (hiddenMode & 0x3) != 0x3) {
            model.DecodeCameraFrame(current, m_nListType, m_bCurrentCameraRow);
        } else {
            model.DecodeFrame(current, m_nListType, m_bPictureSwap);
        }
        break;
    }
    default:
        ApplyDecode(RedrawDecode(ViewInputNow().state));
        break;
    }
}

// The geometry is mirrored first, and the mode bits it returns bring the flag of m_mainView into
// line. The mesh is rebuilt after that, and in projected modes the view camera is applied last.
void CPexorin_MFCDlg::OnImageMirror() {
    if (!m_bPlayListActive) {
        return;
    }
    // Playback goes on: the change waits for a running step, and the redraw follows under the
    // same hold so that no step sees half of it.
    std::unique_lock lock = LockStepWhilePlaying();
    if (!lock.owns_lock()) {
        return;
    }
    {
        const BYTE mode = m_screenMode;
        const ViewState s = ViewInputNow().state;
        const BYTE cam = AddressedCamera(s);
        const int size = FrontSizeCode(mode, false);
        const BYTE m =
            cam == 0 ? m_geometry.MirrorCamera(FrontClip(mode), size) : m_geometry.MirrorSubCamera(size, 0);
        if (IsTwoCameraMode(mode)) {
            const BYTE t = mode == 11 || mode == 14 ? TypeOf(s.cameraTypes, cam) : TypeOf(s.cameraTypes, 0);
            // Bit 0x4 of the returned mode is the mirror state of the geometry. The view flag is
            // toggled only when the two differ, so a view already in step is not mirrored twice.
            // Type 7 skips the comparison and toggles each time.
            if (t == 7 || (m_mainView.IsMirrored() != 0) != ((m & 0x4) != 0)) {
                m_mainView.m_bMirror = m_mainView.m_bMirror != 0 ? 0 : 1;
            }
            m_mainView.GetStateBits(t);
            m_mainView.BuildMesh(t);
        }
        if (mode == 11 || mode == 12 || mode == 14) {
            const BYTE t = mode == 11 ? FrontType(s) : mode == 12 ? TypeOf(s.cameraTypes, 0) : ShownType(s);
            // Types 4 and 5 drop the current drag offset and turn about the vertical axis; type 7
            // in mode 14 only drops the drag. All types then get the camera applied.
            if (t == 4 || t == 5) {
                m_mainView.m_drag = {};
                m_mainView.TurnAboutVertical();
            } else if (t == 7 && mode == 14) {
                m_mainView.m_drag = {};
            }
            m_mainView.ApplyCamera(t);
        }
    }
    RedrawPicture(RedrawMask(ViewInputNow().state, m_nVideoKind));
}

// Like the mirror, but the returned mode bits go straight to ApplyFlip, with no comparison here.
void CPexorin_MFCDlg::OnImageFlip() {
    if (!m_bPlayListActive) {
        return;
    }
    // Playback goes on: the change waits for a running step, and the redraw follows under the
    // same hold so that no step sees half of it.
    std::unique_lock lock = LockStepWhilePlaying();
    if (!lock.owns_lock()) {
        return;
    }
    {
        const BYTE mode = m_screenMode;
        const ViewState s = ViewInputNow().state;
        const BYTE cam = AddressedCamera(s);
        const int size = FrontSizeCode(mode, false);
        const BYTE m =
            cam == 0 ? m_geometry.FlipMainCamera(FrontClip(mode), size) : m_geometry.FlipSubCamera(size, 0);
        const BYTE t =
            mode == 11 || mode == 12 || mode == 14 ? TypeOf(s.cameraTypes, cam) : TypeOf(s.cameraTypes, 0);
        if (IsTwoCameraMode(mode)) {
            m_mainView.ApplyFlip(t, m);
            m_mainView.BuildMesh(t);
        }
        // The view follows by type: 2 and 3 need only the camera applied, while 4 and 5 are turned
        // over. Other types get no further step in these two modes; mode 14 covers more types.
        if (mode == 11 || mode == 12) {
            if (t == 2 || t == 3) {
                m_mainView.ApplyCamera(t);
            } else if (t == 4 || t == 5) {
                m_mainView.TurnOver(t);
            }
        } else if (mode == 14) {
            if (t == 2 || t == 3 || t == 9 || t == 10 || t == 15) {
                m_mainView.ApplyCamera(t);
            } else if (t == 4 || t == 5 || t == 7) {
                m_mainView.TurnOver(t);
            }
        }
    }
    RedrawPicture(RedrawMask(ViewInputNow().state, m_nVideoKind));
}

void CPexorin_MFCDlg::OnImageFrontBackFlip() {
    // Only the lone projected view qualifies, and only when the low nibble of the camera types,
    // which belongs to camera 0, is 7.
    if (!m_bPlayListActive || m_screenMode != kScreenSurroundAloneProjected || (m_nCameraTypes & 0x0F) != 7) {
        return;
    }
    {
        std::unique_lock lock = LockStepWhilePlaying();
        if (!lock.owns_lock()) {
            return;
        }
        // Adds half a turn in radians, so a second call completes a full turn and shows the first
        // side again. Only the view camera changes, which is why a repaint without a decode is
        // enough.
        m_mainView.m_fRoll += kPi;
        m_mainView.ApplyCamera(7);
    }
    if (m_frameStepBusy == 0) {
        Invalidate(FALSE);
    }
}

// The direction is carried by the sign: a typed 90 is passed on as 90 clockwise and as -90
// counterclockwise.
void CPexorin_MFCDlg::TurnFrontPicture(bool clockwise) {
    if (!m_bPlayListActive) {
        return;
    }
    // Asked before the lock is taken, so that playback is not held up while the dialog is open.
    // Mode and state are read afterwards, since they may have changed in the meantime.
    const std::optional<int> typed = AskTurnAngle();
    if (!typed) {
        return;
    }
    const int angle = clockwise ? *typed : -*typed;
    std::unique_lock lock = LockStepWhilePlaying();
    if (!lock.owns_lock()) {
        return;
    }
    {
        const BYTE mode = m_screenMode;
        const ViewState s = ViewInputNow().state;
        const BYTE cam = AddressedCamera(s);
        auto rotate = [this, cam, angle]() {
            if (cam == 0) {
                m_geometry.RotateCamera(angle, 0);
            } else {
                m_geometry.RotateSubCamera(angle, 0, 0);
            }
        };
        if (mode == 11 || mode == 12 || mode == 14) {
            // Only an enlarged flat view turns, and its view rolls with it.
            if (TypeOf(s.cameraTypes, cam) == 2) {
                // The geometry turns first, because the roll is computed from the resulting camera
                // angle and the flip and mirror state. The roll gets the opposite sign: a result
                // of 30 sets -30. A missing extra camera counts as angle 0.
                rotate();
                const ViewCamera* camera = cam == 0 ? &m_geometry.MainCamera() : m_geometry.ExtraCamera(0);
                const int a = FlatViewAngle(camera != nullptr ? camera->angle : 0,
                                            m_mainView.IsUpsideDown() != 0, m_mainView.IsMirrored() != 0);
                m_mainView.ApplyCamera(2);
                m_mainView.SetRoll(-a);
            }
        } else if (mode != 6) {
            rotate();
        }
    }
    RedrawPicture(RedrawMask(ViewInputNow().state, m_nVideoKind));
}

void CPexorin_MFCDlg::OnImageRotateClockwise() {
    TurnFrontPicture(true);
}

void CPexorin_MFCDlg::OnImageRotateCounterclockwise() {
    TurnFrontPicture(false);
}

// Unlike mirror, flip and turns, this stops playback and returns if the stop fails.
void CPexorin_MFCDlg::ZoomFrontPicture(bool enlarge) {
    if (!m_bPlayListActive) {
        return;
    }
    // At the largest zoom of the first camera nothing happens, not even a stop: its source one
    // pixel wide or its placement one row high, or no further step that the geometry takes.
    const ViewCamera& first = m_geometry.MainCamera();
    // Tested before the stop, so a refused enlargement leaves playback running. Shrinking skips
    // the test.
    if (enlarge &&
        (first.srcRect.Width() == 1 || first.placement.h == 1 || view_rules::AtLargestZoom(first))) {
        return;
    }
    if (!StopStep(false, false)) {
        return;
    }
    {
        std::lock_guard lock(m_stepLock);
        const BYTE mode = m_screenMode;
        const ViewState s = ViewInputNow().state;
        const BYTE cam = AddressedCamera(s);
        const int size = FrontSizeCode(mode, true);
        if (mode == 11 || mode == 12 || mode == 14) {
            // In projected modes the zoom belongs to the view, and the camera rectangles in the
            // geometry stay as they are.
            m_mainView.Zoom(enlarge ? kZoomStep : -kZoomStep);
            const BYTE t = mode == 11 ? FrontType(s) : mode == 12 ? TypeOf(s.cameraTypes, 0) : ShownType(s);
            m_mainView.ApplyCamera(t);
        } else if (cam == 0) {
            // Only shrinking camera 0 uses this value; enlarging and the sub camera calls do
            // without it.
            const BYTE clip =
                mode == 4 || mode == 5 || mode == 6 || mode == 9 || mode == 10 || mode == 13 ? 1 : 0;
            if (enlarge) {
                m_geometry.EnlargeCamera(size);
            } else {
                m_geometry.ShrinkCamera(clip, size);
            }
        } else if (enlarge) {
            m_geometry.EnlargeSubCamera(size, 0);
        } else {
            m_geometry.ShrinkSubCamera(size, 0);
        }
    }
    RedrawPicture(RedrawMask(ViewInputNow().state, m_nVideoKind));
}

void CPexorin_MFCDlg::OnImageEnlarge() {
    ZoomFrontPicture(true);
}

void CPexorin_MFCDlg::OnImageShrink() {
    ZoomFrontPicture(false);
}

// Touches only the shape and mesh of m_mainView, so no frame is decoded. In modes outside the list
// it comes down to a repaint.
void CPexorin_MFCDlg::OnSurroundReset() {
    if (!m_bPlayListActive) {
        return;
    }
    const BYTE mode = m_screenMode;
    const ViewState s = ViewInputNow().state;
    if (mode == 4 || (mode >= 9 && mode <= 14) || mode == 5) {
        std::unique_lock lock = LockStepWhilePlaying();
        if (!lock.owns_lock()) {
            return;
        }
        const BYTE cam = AddressedCamera(s);
        const int w = PictureWidth(cam);
        const int h = PictureHeight(cam);
        // The third value is the picture's height over its width: 1280 by 960 gives 0.75. The same
        // 0.75 stands in when the width is 0, which also avoids dividing by zero.
        m_mainView.SetImageShape(0.5f, 0.5f, w > 0 ? static_cast<float>(h) / static_cast<float>(w) : 0.75f,
                                 1.0f);
        m_mainView.BuildMesh(TypeOf(s.cameraTypes, cam));
    }
    if (m_frameStepBusy == 0) {
        Invalidate(FALSE);
    }
}

// The counterpart of RedrawPicture for the second picture. When stopped it always decodes through
// DecodeFrame instead of choosing a decode from the view state. The callers in this group still
// hold their step lock here.
void CPexorin_MFCDlg::SecondPictureDone(const ScaleMask& mask) {
    std::lock_guard lock(m_stepLock);
    ApplyScaleMask(mask);
    if (m_playMode == playmode::kStopped) {
        PlaybackModel().DecodeFrame(m_currentFrame, m_nListType, m_bPictureSwap);
    }
    if (m_frameStepBusy == 0) {
        Invalidate(FALSE);
    }
}

void CPexorin_MFCDlg::OnImage2Mirror() {
    if (!m_bPlayListActive || !IsSecondPictureMode(m_screenMode)) {
        return;
    }
    std::unique_lock lock = LockStepWhilePlaying();
    if (!lock.owns_lock()) {
        return;
    }
    // Read once under the lock and used to the end, so the camera, its type and the final mask all
    // come from the same state.
    const ViewState s = ViewInputNow().state;
    {
        const BYTE other = SecondPictureCamera(s);
        const BYTE t = TypeOf(s.cameraTypes, other);
        const BYTE m = other == 0 ? m_geometry.MirrorCamera(1, 1) : m_geometry.MirrorSubCamera(1, 0);
        // The same rule as for the front picture: toggle when the view and bit 0x4 of the geometry
        // disagree, and each time for type 7.
        if (t == 7 || (m_secondView.IsMirrored() != 0) != ((m & 0x4) != 0)) {
            m_secondView.m_bMirror = m_secondView.m_bMirror != 0 ? 0 : 1;
        }
        m_secondView.GetStateBits(t);
        m_secondView.BuildMesh(t);
        if (s.screenMode == kScreenSurroundOtherProjected || s.screenMode == kScreenSurroundBothProjected) {
            if (t == 4 || t == 5) {
                m_secondView.m_drag = {};
                m_secondView.TurnAboutVertical();
            }
            m_secondView.ApplyCamera(t);
        }
    }
    SecondPictureDone(SecondPictureMask(s, m_nVideoKind));
}

void CPexorin_MFCDlg::OnImage2Flip() {
    if (!m_bPlayListActive || !IsSecondPictureMode(m_screenMode)) {
        return;
    }
    std::unique_lock lock = LockStepWhilePlaying();
    if (!lock.owns_lock()) {
        return;
    }
    const ViewState s = ViewInputNow().state;
    {
        const BYTE other = SecondPictureCamera(s);
        const BYTE t = TypeOf(s.cameraTypes, other);
        const BYTE m = other == 0 ? m_geometry.FlipMainCamera(1, 1) : m_geometry.FlipSubCamera(1, 0);
        m_secondView.ApplyFlip(t, m);
        m_secondView.BuildMesh(t);
        if (s.screenMode == kScreenSurroundOtherProjected || s.screenMode == kScreenSurroundBothProjected) {
            // With both pictures projected, every type other than 2 and 3 is turned over; with
            // only the second one projected, just types 4 and 5 are.
            if (t == 2 || t == 3) {
                m_secondView.ApplyCamera(t);
            } else if (t == 4 || t == 5 || s.screenMode == kScreenSurroundBothProjected) {
                m_secondView.TurnOver(t);
            }
        }
    }
    SecondPictureDone(SecondPictureMask(s, m_nVideoKind));
}

void CPexorin_MFCDlg::TurnSecondPicture(bool clockwise) {
    if (!m_bPlayListActive || !IsSecondPictureMode(m_screenMode)) {
        return;
    }
    // As with the front picture, the dialog is closed before the lock is taken and the state is
    // read.
    const std::optional<int> typed = AskTurnAngle();
    if (!typed) {
        return;
    }
    const int angle = clockwise ? *typed : -*typed;
    std::unique_lock lock = LockStepWhilePlaying();
    if (!lock.owns_lock()) {
        return;
    }
    const ViewState s = ViewInputNow().state;
    {
        const BYTE other = SecondPictureCamera(s);
        if (s.screenMode == kScreenSurroundOtherProjected || s.screenMode == kScreenSurroundBothProjected) {
            // A projected second picture turns only as type 2, with its roll set from the new
            // camera angle. In the other modes the geometry turns whatever the type.
            if (TypeOf(s.cameraTypes, other) == 2) {
                if (other == 0) {
                    m_geometry.RotateCamera(angle, 1);
                } else {
                    m_geometry.RotateSubCamera(angle, 1, 0);
                }
                const ViewCamera* camera = other == 0 ? &m_geometry.MainCamera() : m_geometry.ExtraCamera(0);
                const int a = FlatViewAngle(camera != nullptr ? camera->angle : 0,
                                            m_secondView.IsUpsideDown() != 0, m_secondView.IsMirrored() != 0);
                m_secondView.ApplyCamera(2);
                m_secondView.SetRoll(-a);
            }
        } else if (other == 0) {
            m_geometry.RotateCamera(angle, 1);
        } else {
            m_geometry.RotateSubCamera(angle, 1, 0);
        }
    }
    SecondPictureDone(SecondPictureMask(s, m_nVideoKind));
}

void CPexorin_MFCDlg::OnImage2RotateClockwise() {
    TurnSecondPicture(true);
}

void CPexorin_MFCDlg::OnImage2RotateCounterclockwise() {
    TurnSecondPicture(false);
}

// Has neither the largest-zoom test nor the stop of ZoomFrontPicture; the limits are left to the
// geometry and view calls.
void CPexorin_MFCDlg::ZoomSecondPicture(bool enlarge) {
    if (!m_bPlayListActive || !IsSecondPictureMode(m_screenMode)) {
        return;
    }
    std::unique_lock lock = LockStepWhilePlaying();
    if (!lock.owns_lock()) {
        return;
    }
    const ViewState s = ViewInputNow().state;
    {
        const BYTE other = SecondPictureCamera(s);
        if (s.screenMode == kScreenSurroundOtherProjected || s.screenMode == kScreenSurroundBothProjected) {
            m_secondView.Zoom(enlarge ? kZoomStep : -kZoomStep);
            m_secondView.ApplyCamera(TypeOf(s.cameraTypes, other));
        } else if (other == 0) {
            if (enlarge) {
                m_geometry.EnlargeCamera(1);
            } else {
                m_geometry.ShrinkCamera(1, 1);
            }
        } else if (enlarge) {
            m_geometry.EnlargeSubCamera(1, 0);
        } else {
            m_geometry.ShrinkSubCamera(1, 0);
        }
    }
    SecondPictureDone(SecondPictureMask(s, m_nVideoKind));
}

void CPexorin_MFCDlg::OnImage2Enlarge() {
    ZoomSecondPicture(true);
}

void CPexorin_MFCDlg::OnImage2Shrink() {
    ZoomSecondPicture(false);
}

// Resets under the step lock without stopping playback. The geometry is set up before the view is
// rebuilt in modes 4, 9 and 11, and after it in modes 10 and 12.
void CPexorin_MFCDlg::OnImage2Reset() {
    if (!m_bPlayListActive || !IsSecondPictureMode(m_screenMode)) {
        return;
    }
    std::unique_lock lock = LockStepWhilePlaying();
    if (!lock.owns_lock()) {
        return;
    }
    const ViewState s = ViewInputNow().state;
    {
        const BYTE mode = s.screenMode;
        const BYTE other = SecondPictureCamera(s);
        const BYTE t = TypeOf(s.cameraTypes, other);
        const int w = PictureWidth(0);
        const int h = PictureHeight(0);
        const int sw = PictureWidth(1);
        const int sh = PictureHeight(1);
        const int channels = m_data.GetChannelCount();
        // Replaces the nibble of the second picture's camera and keeps the other: with other = 1,
        // value 0 turns 0x33 into 0x03. Saved angles are not touched, unlike in OnImageReset.
        auto setNibble = [this, other](BYTE value) {
            const BYTE saved = m_geometry.GetSavedModes();
            m_geometry.SetSavedModes(other == 0 ? static_cast<BYTE>((saved & 0xF0) | value)
                                                : static_cast<BYTE>((saved & 0x0F) | (value << 4)));
        };
        m_secondView.ResetCamera();
        if (mode == 4 || mode == 9 || mode == 11) {
            // Held for turning only while the rotate gesture is chosen and no drag holds the mouse.
            setNibble(m_nMouseMode == 3 ? 3 : 0);
            if (other == 0) {
                m_geometry.SetupMainCamera(w, h, m_bPictureSwap);
            } else {
                m_geometry.SetupSubCameras(channels, sw, sh, m_bPictureSwap, mode == 4 ? 1 : 0);
            }
        }
        // Must come after the nibble is chosen above. During a drag the mode is 0x43, which is not
        // 3 and stores 0; clearing the bit first would leave 3 and put the camera on hold.
        if ((m_nMouseMode & 0x40) != 0) {
            ReleaseCapture();
            m_nMouseMode = static_cast<BYTE>(m_nMouseMode & ~0x40);
        }
        m_secondView.SetFlipState(0, 0);
        m_secondView.ResetView(t);
        m_secondView.BuildMesh(t);
        m_secondView.ApplyCamera(t);
        // These modes always drop the hold, even with the rotate gesture chosen, and the main
        // camera setup gets a fixed 1 instead of the picture swap flag.
        if (mode == 10 || mode == 12) {
            setNibble(0);
            if (other == 0) {
                m_geometry.SetupMainCamera(w, h, 1);
            } else {
                m_geometry.SetupSubCameras(channels, sw, sh, m_bPictureSwap, 0);
            }
        }
    }
    SecondPictureDone(SecondPictureMask(s, m_nVideoKind));
}
