// CAWViewDLG: the picture menu and its commands (transport, gestures, reset, zoom, mirror and
// flip, turning by an angle, display types, NIGHT mode).
#include "platform/core/cstring.h"
#include "platform/ui/menu.h"
#include "platform/ui/prompt_service.h"
#include "views/aw_view_dlg.h"
#include "views/d3d_view_constants.h"
#include "views/rotation_dlg.h"
#include "views/utf8_text.h"
#include "views/view_geometry.h"

#include <algorithm>
#include <initializer_list>

namespace {

// These texts are search keys as well as captions: PopupPosition compares them with the loaded
// menu, so a caption changed only in the menu is no longer found, and the greying that depends on
// it is skipped without a sign.
constexpr const char* kSurroundPopup = "周囲カメラ";
constexpr const char* kOperationPopup = "画面操作";
constexpr const char* kTurnPopup = "回転(角度指定)";

bool IsOneOf(BYTE value, std::initializer_list<BYTE> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Position of the pop-up with this text in the menu, or -1.
int PopupPosition(const CMenu& menu, const char* text) {
    const auto& items = menu.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Requires a pop-up as well as the text, so a plain command with the same caption is not
        // taken for it.
        if (items[i].popup && items[i].text == J(text)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Works by position, since a pop-up is found by its caption here and not by a command id. A menu
// without that pop-up is left as it is.
void GreyPopup(CMenu& menu, const char* text) {
    const int at = PopupPosition(menu, text);
    if (at >= 0) {
        menu.EnableMenuItem(static_cast<UINT>(at), MF_BYPOSITION | MF_GRAYED);
    }
}

void Grey(CMenu& menu, UINT id) {
    menu.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
}

} // namespace

// Loads the menu and fits it to the current camera, display type and model group. On false
// (layouts 2, 3, 6 and 8, a failed load, no first submenu) the menu must not be shown; on true
// GetSubMenu(0) is known to exist, which OnRButtonUp relies on.
bool CAWViewDLG::BuildContextMenu(CMenu& menu) {
    if (IsOneOf(m_nLayout, {2, 3, 6, 8})) {
        return false;
    }
    const BYTE type = DisplayType();
    if (!menu.LoadMenu(type == 7 ? kMenu360 : kMenu)) {
        return false;
    }
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) {
        return false;
    }
    // The mode and angle the menu reflects.
    BYTE f = CameraMode();
    const int g = CameraAngle();
    const int scale = CameraScale();
    // Layout 7 takes the mode from the geometry's main mode, while the angle in g still comes from
    // CameraAngle.
    if (m_nLayout == 7 && m_pGeometry != nullptr) {
        f = m_pGeometry->GetMainMode();
    }
    if (IsOneOf(m_nLayout, {10, 11, 12, 14})) {
        const BYTE state = m_view.GetStateBits(type);
        // Standard means nothing to reset: state 0, or state 3 at angle 0. State 3 at 90 degrees
        // is not standard, so reset stays available.
        const bool standard = state == 0 || (state == 3 && g == 0);
        if (standard) {
            Grey(*popup, kCmdReset);
        }
        if (type == 2) {
            // Shrinking is greyed only when the scale is 2048 or less and bit 8 is clear; either a
            // larger scale or the bit keeps it available.
            if (scale <= 2048 && (state & 8) == 0) {
                Grey(*popup, kCmdShrink);
            }
            // Type 2 offers moving only for a picture that is changed but not turned: any angle
            // other than 0 greys it too.
            if (standard || g != 0) {
                Grey(*popup, kCmdMove);
            }
        }
        if (type != 1 && type != 2 && type != 7) {
            GreyPopup(*popup, kOperationPopup);
            GreyPopup(*popup, kTurnPopup);
        }
        // From here on f is the view's own state, so the title line below describes the view and
        // not the geometry's mode.
        f = state;
    } else {
        const bool standard = f == 0 || (f == 3 && g == 0);
        if (standard) {
            Grey(*popup, kCmdReset);
            Grey(*popup, kCmdMove);
        }
        if (scale <= 2048 && (f & 8) == 0) {
            Grey(*popup, kCmdShrink);
        }
    }

    // The display types the model group offers.
    const int surround = PopupPosition(*popup, kSurroundPopup);
    // With no recording this is false, so the surround pop-up is greyed in groups 0x1000 and
    // 0x3000 just as for recordings of another kind.
    const bool video = m_pPlayData != nullptr && m_pPlayData->VideoKind() == 2;
    switch (ModelGroup()) {
    case 0x1000:
        if (surround >= 0 && !video) {
            popup->EnableMenuItem(static_cast<UINT>(surround), MF_BYPOSITION | MF_GRAYED);
        }
        // Relies on six consecutive command ids in the order of types 1 to 6: type 3 checks
        // kCmdFisheye + 2. TargetDisplayType needs the same order for the way back.
        if (type >= 1 && type <= 6) {
            popup->CheckMenuItem(kCmdFisheye + type - 1, MF_BYCOMMAND | MF_CHECKED);
        }
        break;
    case 0x3000:
        if (surround >= 0) {
            // This group has no ring or dome entry, and its panorama command leads to type 15,
            // hence the different caption.
            popup->ModifyMenu(static_cast<UINT>(surround), MF_BYPOSITION | MF_STRING, 0, J("表示方法"));
            popup->DeleteMenu(kCmdRing, MF_BYCOMMAND);
            popup->ModifyMenu(kCmdPanorama, MF_BYCOMMAND | MF_STRING, kCmdPanorama, J("2画面表示"));
            popup->DeleteMenu(kCmdDome, MF_BYCOMMAND);
            if (!video) {
                popup->EnableMenuItem(static_cast<UINT>(surround), MF_BYPOSITION | MF_GRAYED);
            }
        }
        // The reverse of kGroup3000 in TargetDisplayType; a new type code has to be entered in
        // both. Upside-down is greyed for type 14, for which OnUpsideDown has no mesh or camera
        // step.
        switch (type) {
        case 9:
            popup->CheckMenuItem(kCmdFisheye, MF_BYCOMMAND | MF_CHECKED);
            break;
        case 10:
            popup->CheckMenuItem(kCmdEnlargedFlat, MF_BYCOMMAND | MF_CHECKED);
            break;
        case 14:
            popup->CheckMenuItem(kCmdVrPanorama, MF_BYCOMMAND | MF_CHECKED);
            Grey(*popup, kCmdUpsideDown);
            break;
        case 15:
            popup->CheckMenuItem(kCmdPanorama, MF_BYCOMMAND | MF_CHECKED);
            break;
        default:
            break;
        }
        break;
    case 0x2000:
        break;
    default:
        if (surround >= 0) {
            popup->EnableMenuItem(static_cast<UINT>(surround), MF_BYPOSITION | MF_GRAYED);
        }
        break;
    }

    // The title line names the picture's state.
    const bool noAngle = type == 6 || type == 7 || type == 14;
    CString title;
    if ((f & 4) != 0) {
        // A reversed picture counts its angle the other way round: g = 90 is shown as 270°. Angle
        // 0 is handled apart so that it does not read 360°.
        title = noAngle ? J("画像状態：反転") : J(CStringFormat("画像状態：反転  %d°", g == 0 ? 0 : 360 - g));
    } else {
        title = noAngle ? J("画像状態：正転") : J(CStringFormat("画像状態：正転  %d°", g));
    }
    popup->ModifyMenu(kCmdTitle, MF_BYCOMMAND | MF_STRING, kCmdTitle, title.GetString());

    if (!m_pOwner->IsNightModeOffered()) {
        Grey(*popup, kCmdNight);
    }
    if (m_pOwner->IsNightModeOn()) {
        popup->CheckMenuItem(kCmdNight, MF_BYCOMMAND | MF_CHECKED);
    }
    return true;
}

// TrackPopupMenu takes screen coordinates, so the click point is converted first. The chosen
// command comes back to this window, whose handlers follow below.
void CAWViewDLG::OnRButtonUp(UINT, CPoint point) {
    CMenu menu;
    if (!BuildContextMenu(menu)) {
        return;
    }
    ClientToScreen(&point);
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

// Passes a transport command to the owner's button handler and then moves the focus to the
// matching button. An unknown command returns early, so FocusTransportButton gets only the
// commands listed here.
void CAWViewDLG::Transport(UINT command) {
    switch (command) {
    case kCmdPlay:
        m_pOwner->OnBnClickedPlay();
        break;
    case kCmdFastForward:
        m_pOwner->OnBnClickedFastForward();
        break;
    case kCmdNextFrame:
        m_pOwner->OnBnClickedNextFrame();
        break;
    case kCmdReversePlay:
        m_pOwner->OnBnClickedReversePlay();
        break;
    case kCmdPrevFrame:
        m_pOwner->OnBnClickedPrevFrame();
        break;
    case kCmdRewind:
        m_pOwner->OnBnClickedRewind();
        break;
    case kCmdStop:
        m_pOwner->OnBnClickedStop();
        break;
    default:
        return;
    }
    m_pOwner->FocusTransportButton(command);
}

void CAWViewDLG::OnPlay() {
    Transport(kCmdPlay);
}
void CAWViewDLG::OnFastForward() {
    Transport(kCmdFastForward);
}
void CAWViewDLG::OnNextFrame() {
    Transport(kCmdNextFrame);
}
void CAWViewDLG::OnReversePlay() {
    Transport(kCmdReversePlay);
}
void CAWViewDLG::OnPrevFrame() {
    Transport(kCmdPrevFrame);
}
void CAWViewDLG::OnRewind() {
    Transport(kCmdRewind);
}
void CAWViewDLG::OnStop() {
    Transport(kCmdStop);
}

void CAWViewDLG::OnMoveMode() {
    m_nMouseMode = kMouseMove;
}

void CAWViewDLG::OnRangeZoomMode() {
    m_pOwner->SetRangeZoomRequest();
}

// The owner's pictures and this window keep separate mouse modes, so both are switched.
void CAWViewDLG::OnRotateMode() {
    m_pOwner->OnImageRotateMode();
    m_nMouseMode = kMouseRoll;
}

void CAWViewDLG::OnNightMode() {
    m_pOwner->OnBnClickedNightMode();
}

// Resets the geometry's camera and the view together, since later commands read the angle from one
// and the mirror and flip flags from the other. The drag ends even when the pause is refused;
// everything else needs playback stopped.
void CAWViewDLG::OnImageReset() {
    EndDrag();
    if (!m_pOwner->PausePlayback()) {
        return;
    }
    if (m_pGeometry != nullptr) {
        m_pGeometry->ResetCameraToStandard(m_nCamera);
    }
    const BYTE type = DisplayType();
    m_view.ResetCamera();
    m_view.m_bMirror = 0;
    m_view.m_bUpsideDown = 0;
    m_view.ResetView(type);
    m_view.BuildMesh(type);
    // For type 7 the camera is reset again after ResetView and BuildMesh, so that ApplyCamera
    // starts from the reset camera whatever those two did to it.
    if (type == 7) {
        m_view.ResetCamera();
    }
    m_view.ApplyCamera(type);
    Repaint();
}

// Camera 0 is the main camera; any other goes to the geometry's extra camera slot 0. Without a
// geometry the answer is 0 and nothing changes.
BYTE CAWViewDLG::EnlargeCameraStep() {
    if (m_pGeometry == nullptr) {
        return 0;
    }
    return m_nCamera == 0 ? m_pGeometry->EnlargeCamera(0) : m_pGeometry->EnlargeSubCamera(0, 0);
}

BYTE CAWViewDLG::ShrinkCameraStep() {
    if (m_pGeometry == nullptr) {
        return 0;
    }
    return m_nCamera == 0 ? m_pGeometry->ShrinkCamera(1, 0) : m_pGeometry->ShrinkSubCamera(0, 0);
}

void CAWViewDLG::OnEnlarge() {
    ZoomStep(true);
}

void CAWViewDLG::OnShrink() {
    ZoomStep(false);
}

// Zooms in two places: one step in the geometry's camera, then a step in the 3D view whose size
// depends on the type. Type 1 moves by 0.22 and type 2 by 0.5, negative for shrinking; for the
// types with step 0, such as 6, only the geometry's step counts.
void CAWViewDLG::ZoomStep(bool enlarge) {
    // Playback stops before the geometry changes: a running step reads it.
    if (!m_pOwner->PausePlayback()) {
        return;
    }
    enlarge ? EnlargeCameraStep() : ShrinkCameraStep();
    ClearDrag();
    const BYTE type = DisplayType();
    float step = 0.5f;
    if (type == 1) {
        step = 0.22f;
    } else if (IsOneOf(type, {0, 6, 8, 11, 12, 13, 14})) {
        step = 0.0f;
    }
    if (step != 0.0f) {
        m_view.Zoom(enlarge ? step : -step);
    }
    m_view.ApplyCamera(type);
    Repaint();
}

// The geometry is mirrored first because ApplyMirror needs the mode it returns; without a geometry
// that mode is 0. Types 4 and 5 are turned about the vertical axis on their existing mesh, types
// 0, 8, 11, 12 and 13 only get their camera applied again, and the rest rebuild the mesh.
void CAWViewDLG::OnMirror() {
    if (!m_pOwner->PausePlayback()) {
        return;
    }
    BYTE mode = 0;
    if (m_pGeometry != nullptr) {
        mode = m_nCamera == 0 ? m_pGeometry->MirrorCamera(1, 0) : m_pGeometry->MirrorSubCamera(0, 0);
    }
    const BYTE type = DisplayType();
    if (type == 4 || type == 5) {
        ClearDrag();
        m_view.TurnAboutVertical();
        m_view.ApplyCamera(type);
    } else if (IsOneOf(type, {0, 8, 11, 12, 13})) {
        m_view.ApplyCamera(type);
    } else {
        m_view.ApplyMirror(type, mode);
        m_view.BuildMesh(type);
        if (type == 7) {
            ClearDrag();
        }
        m_view.ApplyCamera(type);
    }
    Repaint();
}

void CAWViewDLG::OnUpsideDown() {
    if (!m_pOwner->PausePlayback()) {
        return;
    }
    BYTE mode = 0;
    if (m_pGeometry != nullptr) {
        mode = m_nCamera == 0 ? m_pGeometry->FlipMainCamera(1, 0) : m_pGeometry->FlipSubCamera(0, 0);
    }
    const BYTE type = DisplayType();
    // The flat group takes the flip from the geometry's new mode, whereas types 4, 5 and 7 toggle
    // the view's own flag and are turned over by TurnOver instead of ApplyCamera. For other types
    // only the geometry changes before the repaint.
    if (IsOneOf(type, {1, 2, 3, 9, 10, 15})) {
        m_view.ApplyFlip(type, mode);
        m_view.BuildMesh(type);
        m_view.ApplyCamera(type);
    } else if (type == 4 || type == 5 || type == 7) {
        m_view.ToggleUpsideDown(type);
        m_view.BuildMesh(type);
        m_view.TurnOver(type);
    }
    Repaint();
}

void CAWViewDLG::OnFrontBack() {
    if (DisplayType() != 7) {
        return;
    }
    // Half a turn added to the view's roll, so choosing the command twice shows the first side
    // again. The geometry's angle is not touched.
    m_view.m_fRoll += kPi;
    m_view.ApplyCamera(7);
    Repaint();
}

void CAWViewDLG::OnTurnClockwise() {
    TurnByDialog(true);
}

void CAWViewDLG::OnTurnCounterClockwise() {
    const BYTE type = DisplayType();
    if (type == 1 || type == 2) {
        TurnByDialog(false);
    }
}

// Playback is paused before the modal dialog opens, and nothing here starts it again, even after a
// cancel. Angles outside 1 to 359 are refused with a message and leave the picture unturned.
void CAWViewDLG::TurnByDialog(bool clockwise) {
    if (!m_pOwner->PausePlayback()) {
        return;
    }
    CRotationDLG dialog(this);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    const int a = dialog.m_nAngle;
    if (a < 1 || a > 359) {
        MessageBox(J("角度は1度から359度の間で入力してください。"), J("エラー"), MB_OK | MB_ICONERROR);
        return;
    }
    const int delta = clockwise ? a : -a;
    if (m_pGeometry != nullptr) {
        m_nCamera == 0 ? m_pGeometry->RotateCamera(delta, 0) : m_pGeometry->RotateSubCamera(delta, 0, 0);
    }
    // Read after the rotation, so d already contains the new turn. An upside-down view needs half
    // a turn more: 30 becomes 210 and 200 becomes 20. The mirrored case subtracts 180 throughout,
    // so 30 gives -150, which is the same direction as 210.
    int d = CameraAngle();
    if (m_view.m_bUpsideDown != 0) {
        if (m_view.m_bMirror != 0) {
            d -= 180;
        } else {
            d = d + 180 >= 360 ? d - 180 : d + 180;
        }
    }
    const BYTE type = DisplayType();
    m_view.ApplyCamera(type);
    m_view.SetRoll(-d);
    Repaint();
}

void CAWViewDLG::OnFisheyeView() {
    ChooseDisplayType(kCmdFisheye);
}
void CAWViewDLG::OnEnlargedFlatView() {
    ChooseDisplayType(kCmdEnlargedFlat);
}
void CAWViewDLG::OnPanoramaView() {
    ChooseDisplayType(kCmdPanorama);
}
void CAWViewDLG::OnRingView() {
    ChooseDisplayType(kCmdRing);
}
void CAWViewDLG::OnDomeView() {
    ChooseDisplayType(kCmdDome);
}
void CAWViewDLG::OnVrPanoramaView() {
    ChooseDisplayType(kCmdVrPanorama);
}

// Both tables are indexed by the command's distance from kCmdFisheye, so their order must follow
// the ids: distance 2 gives type 3, or 15 in group 0x3000. The answer 0 means no such command, and
// ChooseDisplayType then does nothing.
BYTE CAWViewDLG::TargetDisplayType(UINT command) const {
    static constexpr BYTE kPlain[6] = {1, 2, 3, 4, 5, 6};
    static constexpr BYTE kGroup3000[6] = {9, 10, 15, 4, 14, 14};
    if (command < kCmdFisheye || command > kCmdVrPanorama) {
        return 0;
    }
    const std::size_t i = command - kCmdFisheye;
    return ModelGroup() == 0x3000 ? kGroup3000[i] : kPlain[i];
}

// Works out the layout code after a command. Codes 9 to 11 tell which camera has left the fisheye
// type: 9 neither, 10 the extra one, 11 the main one. So the main camera leaving fisheye takes 9
// to 11 and 10 to 12, and returning takes 11 to 9. When ends is set, the caller stops without
// resizing or rebuilding the view.
BYTE CAWViewDLG::LayoutAfter(UINT command, BYTE layout, BYTE camera, DWORD group, bool* ends) {
    *ends = false;
    const bool main = camera == 0;
    if (command == kCmdFisheye) {
        switch (layout) {
        case 10:
            return main ? 10 : 9;
        case 11:
            *ends = !main;
            return main ? 9 : 11;
        case 12:
            return main ? 10 : 11;
        case 14:
            return group == 0x3000 ? 14 : 13;
        default:
            *ends = true;
            return layout;
        }
    }
    switch (layout) {
    case 4:
    case 9:
        return main ? 11 : 10;
    case 10:
        return main ? 12 : 10;
    case 11:
        return main ? 11 : 12;
    default:
        return 14;
    }
}

// Switches the type in a fixed order: pause, store type and layout, resize, rebuild mesh and
// camera, then roll. The previous type is read before SetDisplayType overwrites it, because both
// the resizing and the roll depend on it.
void CAWViewDLG::ChooseDisplayType(UINT command) {
    const BYTE target = TargetDisplayType(command);
    const BYTE previous = DisplayType();
    if (target == 0 || target == previous) {
        return;
    }
    if (!m_pOwner->PausePlayback()) {
        return;
    }
    SetDisplayType(target);
    bool ends = false;
    m_nLayout = LayoutAfter(command, m_nLayout, m_nCamera, ModelGroup(), &ends);
    if (ends) {
        return;
    }

    // The window keeps the picture's height and takes the new type's width.
    CWnd* control = Picture();
    CRect client;
    if (control != nullptr) {
        control->GetClientRect(&client);
    }
    // At least 1, so that a missing or collapsed picture control does not lead to a height of 0.
    const int ch = std::max<int>(client.Height(), 1);
    int cw = client.Width();
    bool resize = false;
    const bool group3000 = ModelGroup() == 0x3000;
    if (command == kCmdFisheye) {
        const CSize frame = FrameSize();
        // Group 0x3000 swaps the frame's sides. With a 1280 x 960 frame and a height of 480 the
        // width is 640, but 360 in that group. Multiplying first keeps the integer division from
        // losing the ratio.
        cw = group3000 ? ch * frame.cy / frame.cx : ch * frame.cx / frame.cy;
        resize = true;
    } else if (command == kCmdVrPanorama ||
               ((command == kCmdEnlargedFlat || command == kCmdPanorama || command == kCmdRing) &&
                IsOneOf(previous, {1, 6, 14})) ||
               (command == kCmdDome && (previous == 1 || group3000))) {
        // A 4:3 window, 400 wide at a height of 300. Apart from the VR panorama command, it is set
        // only when coming from the listed types or, for the dome, in group 0x3000; otherwise the
        // window keeps its size.
        cw = ch * 640 / 480;
        resize = true;
    }
    if (resize) {
        ResizeClient(cw, ch);
    }
    // Another use of the id order: kCmdPanorama and the ids above it start in move mode.
    if (command >= kCmdPanorama) {
        m_nMouseMode = kMouseMove;
    }
    m_view.BuildMesh(target);
    m_view.ApplyCamera(target);
    const int angle = CameraAngle();
    // Coming from these types, the roll is set again from the geometry's angle, negated as in
    // TurnByDialog: an angle of 90 gives a roll of -90.
    if (((command == kCmdFisheye || command == kCmdEnlargedFlat) && IsOneOf(previous, {3, 6, 14})) ||
        (command == kCmdPanorama && IsOneOf(previous, {6, 14}))) {
        m_view.SetRoll(-angle);
    }
    Repaint();
}
