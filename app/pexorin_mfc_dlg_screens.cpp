// The main window's screen layouts: the plans of the layout, tile, projection and window-return
// rules carried out (the stop, or the step lock while playback goes on, then the state, the picture
// geometry, the 3D views, the scale mask, the decode, the buttons and panes, the tooltips and the
// repaint), the layout and tile commands, NIGHT mode, the separate camera windows, the display
// button and the display menu.
#include "app/commands/layout_rules.h"
#include "app/commands/menu_rules.h"
#include "app/commands/tile_rules.h"
#include "app/commands/window_return_rules.h"
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/model_table.h"
#include "app/pexorin_mfc_dlg.h"
#include "platform/ui/menu.h"
#include "views/aw_view_dlg.h"
#include "views/dx_view_dlg.h"
#include "views/screen_modes.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace mainwnd;
using namespace viewcmd;

namespace {

constexpr UINT kViewMenuResource = 201;
// The zoom the separate windows' fisheye leaves a view with.
constexpr float kFitZoom = 0.913602f;

} // namespace

// Takes one snapshot of everything the decision rules read, so the Decide functions never touch
// the window itself. The seven members of in.state are the same seven that ApplyViewChange writes
// back, so a field added to the state must be added in both places or a change will reset it.
ViewInput CPexorin_MFCDlg::ViewInputNow() const {
    ViewInput in;
    in.state.screenMode = m_screenMode;
    in.state.singleCamera2 = m_bCurrentCameraRow;
    in.state.frontCamera = m_bPictureSwap;
    in.state.cameraTypes = m_nCameraTypes;
    in.state.subPictureCorner = m_nSubPictureCorner;
    in.state.paneState = m_nPaneState;
    in.state.mouseMode = m_nMouseMode;
    in.recordingOpen = m_bPlayListActive != 0;
    in.channelCount = m_data.GetChannelCount();
    in.channelMask = m_data.GetChannelMask();
    in.rateUnit = m_format.rateUnit;
    in.subRateUnit = m_format.subRateUnit;
    in.group = CModelTable::LayoutGroup(m_dwModelCode);
    in.modelNumber = m_nModelNumber;
    in.listType = m_nListType;
    in.surroundChannels = m_data.GetChannelModeBits(m_nListType) != 0;
    in.videoKind = m_nVideoKind;
    in.playMode = m_playMode;
    in.gpsFix = m_data.IsGpsValid();
    in.mainMode = m_geometry.GetMainMode();
    in.mainAngle = m_geometry.MainCamera().angle;
    // Without a second camera in the geometry the pointer is null, and the three extra-camera
    // members keep the values ViewInput starts with.
    if (const ViewCamera* extra = m_geometry.ExtraCamera(0)) {
        in.hasExtraCamera = true;
        in.subMode = extra->mode;
        in.subAngle = extra->angle;
    }
    // With no channels the answer is false and no sub frame width is asked for. Only widths are
    // compared, so two cameras that differ in height alone count as equal.
    in.frameWidthsDiffer = in.channelCount != 0 && m_data.GetFrameWidth() != m_data.GetSubFrameWidth(0);
    return in;
}

bool CPexorin_MFCDlg::HasMapView() const {
    return m_mapHost.m_hHostWnd != 0;
}

// The map is two things on screen, the host window and the pane around it. Both are switched here
// together, so callers should not show or hide either on its own.
void CPexorin_MFCDlg::SetMapShown(bool shown) {
    // Where no map was made, its pane stays as it is.
    if (!HasMapView()) {
        return;
    }
    m_mapHost.SetVisible(shown);
    ShowItem(kMapHostPane, shown);
}

// Turns a control id into the button object that draws it, or null for an id that is not an image
// button, so callers have to test the result. The ranges index arrays by subtraction:
// kQuadrantUpperLeft + 2 gives m_tabQuadrant[2]. The ids of each range must therefore stay
// consecutive and in array order.
CImageTab* CPexorin_MFCDlg::TabOf(int id) {
    if (id == kSingle) {
        return &m_tabSingle;
    }
    if (id == kSplit16) {
        return &m_tabSplit16;
    }
    if (id >= kQuadrantUpperLeft && id <= kQuadrantLowerRight) {
        return &m_tabQuadrant[static_cast<std::size_t>(id - kQuadrantUpperLeft)];
    }
    if (id >= kSurroundGlobal && id <= kSurroundDome) {
        return &m_tabSurround[static_cast<std::size_t>(id - kSurroundGlobal)];
    }
    if (id == kSurroundSwitch) {
        return &m_tabSurroundSwitch;
    }
    if (id == kSurroundVrPano) {
        return &m_tabSurroundVrPano;
    }
    if (id >= kWideFisheye && id <= kWideVr) {
        return &m_tabWide[static_cast<std::size_t>(id - kWideFisheye)];
    }
    if (id == kNightMode || id == kNightModeSecond) {
        return &m_tabNight[id == kNightMode ? 0 : 1];
    }
    return nullptr;
}

// Carries out one button or pane change of a plan. The map pane is routed through SetMapShown,
// because a plain ShowItem would leave the host window behind. Select and Deselect do nothing for
// an id that TabOf does not know.
void CPexorin_MFCDlg::ApplyControl(const ControlChange& change) {
    const int id = change.id;
    switch (change.change) {
    case Ctl::Show:
    case Ctl::Hide:
        if (id == kMapPane) {
            SetMapShown(change.change == Ctl::Show);
        } else {
            ShowItem(id, change.change == Ctl::Show);
        }
        break;
    case Ctl::Enable:
    case Ctl::Disable:
        EnableItem(id, change.change == Ctl::Enable);
        break;
    case Ctl::Select:
    case Ctl::Deselect:
        if (CImageTab* tab = TabOf(id)) {
            // The pressed look shows at once, drawn into the button's own window.
            tab->SetSelected(change.change == Ctl::Select ? TRUE : FALSE);
            tab->DrawCurrentImage();
            tab->Invalidate(FALSE);
        }
        break;
    }
}

// Which of a, b and c count depends on the operation: the resets use none, RecomputeMainCamera all
// three. The literal 0 is the index of the extra camera, the same one ViewInputNow reads.
void CPexorin_MFCDlg::ApplyGeometryOp(const GeometryOp& op) {
    switch (op.op) {
    case Geo::SwitchMainTileView:
        m_geometry.SwitchMainTileView(op.a);
        break;
    case Geo::SwitchMainTileViewReset:
        m_geometry.SwitchMainTileViewReset(op.a);
        break;
    case Geo::SwitchSubTileView:
        m_geometry.SwitchSubTileView(op.a, 0);
        break;
    case Geo::ResetMainView:
        m_geometry.ResetMainView();
        break;
    case Geo::ResetSubView:
        m_geometry.ResetSubView(0);
        break;
    case Geo::LayoutMainAndSub:
        m_geometry.LayoutMainAndSub(op.a);
        break;
    case Geo::RecomputeMainCamera:
        m_geometry.RecomputeMainCamera(op.a, op.b, op.c);
        break;
    }
}

// Carries out one 3D view step. SwapViewState and RecreateDevices work on both views and ignore
// op.view, and RecreateDevices reads op.type as a flag for the camera in front instead of a
// display type.
void CPexorin_MFCDlg::ApplyViewOp(const ViewOp& op) {
    CD3DView& view = op.view == View::Main ? m_mainView : m_secondView;
    const BYTE type = static_cast<BYTE>(op.type);
    switch (op.op) {
    case D3d::BuildMesh:
        view.BuildMesh(type);
        break;
    case D3d::ApplyCamera:
        view.ApplyCamera(type);
        break;
    case D3d::ResetCamera:
        view.ResetCamera();
        break;
    case D3d::SetRoll:
        view.SetRoll(op.arg);
        break;
    case D3d::CarryOver: {
        // The view takes the camera's turn, and its mirror flag the camera's mirror bit.
        const BYTE mode = static_cast<BYTE>(op.arg);
        view.ApplyFlip(type, mode);
        // The flag is toggled only when view and camera disagree. With mode 5, bit 0x4 is set, so
        // an unmirrored view is toggled and a mirrored one is left alone; with mode 1 it is the
        // other way round.
        if ((view.IsMirrored() != 0) != ((mode & 0x4) != 0)) {
            view.m_bMirror = view.m_bMirror != 0 ? 0 : 1;
        }
        view.GetStateBits(type);
        break;
    }
    case D3d::SwapViewState:
        m_mainView.SwapViewState(&m_secondView);
        break;
    case D3d::RecreateDevices: {
        // The camera now in front goes into the main view at its own frame size.
        const bool secondInFront = op.type != 0;
        const int w = static_cast<int>(m_data.GetFrameWidth());
        const int h = static_cast<int>(m_data.GetFrameHeight());
        const int sw = static_cast<int>(m_data.GetSubFrameWidth(0));
        const int sh = static_cast<int>(m_data.GetSubFrameHeight(0));
        // Both views give up their resources and devices before either is created again, so no old
        // device still holds a control when the new ones are made. A view whose control is missing
        // stays without a device.
        for (CD3DView* each : {&m_mainView, &m_secondView}) {
            each->ReleaseResources();
            each->Destroy();
        }
        if (CWnd* control = GetDlgItem(kSecondPicture)) {
            // With a 1280x720 front camera and a 640x480 second one, second in front, the main
            // view is created at 640x480 and the second view at 1280x720.
            m_mainView.CreateDevice(control->m_hWnd, secondInFront ? sw : w, secondInFront ? sh : h);
        }
        if (CWnd* control = GetDlgItem(kSecondCameraPane)) {
            m_secondView.CreateDevice(control->m_hWnd, secondInFront ? w : sw, secondInFront ? h : sh);
        }
        break;
    }
    }
}

// Plain and Unzoomed read the geometry as it stands now, so the plan's geometry steps must have
// run before. The mask from the geometry is then narrowed by the plan's value: 0x3 with the value
// 0x2 leaves 0x2. Fixed takes the value alone and Keep leaves the old mask.
void CPexorin_MFCDlg::ApplyScaleMask(const ScaleMask& mask) {
    switch (mask.base) {
    case Mask::Keep:
        return;
    case Mask::Plain:
        m_data.SetScaleMask(static_cast<BYTE>(m_geometry.GetPlainCameraMask() & mask.value));
        return;
    case Mask::Unzoomed:
        m_data.SetScaleMask(static_cast<BYTE>(m_geometry.GetUnzoomedCameraMask() & mask.value));
        return;
    case Mask::Fixed:
        m_data.SetScaleMask(mask.value);
        return;
    }
}

// Decodes the current frame again in the way the new layout needs. A step marked whenStopped is
// skipped during playback, where the following frame steps bring the pictures instead.
void CPexorin_MFCDlg::ApplyDecode(const DecodeStep& step) {
    if (step.kind == Decode::None || (step.whenStopped && m_playMode != playmode::kStopped)) {
        return;
    }
    IPlaybackModel& model = PlaybackModel();
    const BYTE type = m_nListType;
    // Read once, so that the two calls of a split step work on the same frame even if the member
    // moves on.
    const DWORD current = m_currentFrame;
    switch (step.kind) {
    case Decode::Frame:
        model.DecodeFrame(current, type, step.arg);
        break;
    case Decode::Camera:
        model.DecodeCameraFrame(current, type, step.arg);
        break;
    case Decode::Split16:
        // The slots are rotated after the decode, for the same frame and tile position.
        // LoadSplit16 below keeps the same pair of calls, so a change to one belongs in the other
        // too.
        model.DecodeSplit16Frames(current, m_nTilePosition, type, step.arg);
        model.RotateTileSlots(current, m_nTilePosition);
        break;
    case Decode::LoadSplit16:
        model.LoadSplit16FrameData(current, m_nTilePosition, type);
        model.RotateTileSlots(current, m_nTilePosition);
        break;
    case Decode::Redecode:
        model.RedecodeMainFrame(current, type);
        break;
    case Decode::SeekAll: {
        // The seek gets a plain variable to work on, and whatever index it leaves there becomes
        // the current frame, which may differ from the one asked for.
        DWORD index = current;
        model.SeekFrameAllCameras(index, type, step.arg);
        m_currentFrame = index;
        break;
    }
    case Decode::None:
        break;
    }
}

// The one place where a layout, tile or projection plan takes effect. A plan that does not act
// changes nothing, and one meant for the separate windows is only passed on. For the others, all
// that a frame step reads is changed under the step lock, and the controls follow after it is
// released.
void CPexorin_MFCDlg::ApplyViewChange(const ViewChange& change) {
    if (!change.acts) {
        return;
    }
    // A negative value means the plan is for the main window. From 0 to 4 it picks the handler
    // below, and anything higher is the VR panorama. A camera without a window is skipped, and the
    // main window's own state, decode and buttons stay untouched.
    if (change.forwardToWindows >= 0) {
        for (CAWViewDLG* window : {m_pMainCameraWnd, m_pSubCameraWnd}) {
            if (window == nullptr) {
                continue;
            }
            switch (change.forwardToWindows) {
            case 0:
                window->OnFisheyeView();
                break;
            case 1:
                window->OnEnlargedFlatView();
                break;
            case 2:
                window->OnPanoramaView();
                break;
            case 3:
                window->OnRingView();
                break;
            case 4:
                window->OnDomeView();
                break;
            default:
                window->OnVrPanoramaView();
                break;
            }
        }
        return;
    }
    // Comes before the first write, so a stop that fails leaves layout, views and buttons as they
    // were.
    if (!StopForViewChange(change.stop)) {
        return;
    }
    {
        // What a frame step reads (screen mode, camera flags, scale mask) changes between steps,
        // also while playback goes on; behind a step held up by a stalled read nothing changes.
        const std::unique_lock lock = LockStepWhilePlaying();
        if (!lock.owns_lock()) {
            return;
        }
        if (change.releaseSubPictures) {
            m_data.ReleaseSubPictureBuffers();
        }
        const ViewState& s = change.state;
        // A change made while playing that shows cameras the steps so far did not decode has the
        // next step seek, so that every camera shown starts at the current frame.
        if (m_playMode != playmode::kStopped &&
            (s.screenMode != m_screenMode || s.singleCamera2 != m_bCurrentCameraRow ||
             s.frontCamera != m_bPictureSwap)) {
            // For example, going from the single picture of camera 1 to that of camera 2 changes
            // singleCamera2 and asks for the seek. A change of projection or picture corner alone
            // does not, since the cameras shown are the same.
            m_seekPending = 1;
        }
        // The state is stored only after the comparison above, which needs the old values. Storing
        // it first would make both sides equal and the seek would never be asked for.
        m_screenMode = s.screenMode;
        m_bCurrentCameraRow = s.singleCamera2;
        m_bPictureSwap = s.frontCamera;
        m_nCameraTypes = s.cameraTypes;
        m_nSubPictureCorner = s.subPictureCorner;
        m_nPaneState = s.paneState;
        m_nMouseMode = s.mouseMode;
        for (const GeometryOp& op : change.geometry) {
            ApplyGeometryOp(op);
        }
        for (const ViewOp& op : change.views) {
            ApplyViewOp(op);
        }
        // The mask follows the geometry steps because it can be derived from them, and the decode
        // comes last so that it works with the new state, views and mask.
        ApplyScaleMask(change.scaleMask);
        ApplyDecode(change.decode);
    }
    // Changes run in the plan's order, so when an id occurs twice the later entry decides.
    for (const ControlChange& control : change.controls) {
        ApplyControl(control);
    }
    switch (change.tips) {
    case TileTips::Move:
        SetCameraMoveTooltips();
        break;
    case TileTips::Show:
        SetCameraShowTooltips();
        break;
    case TileTips::Crossed:
        SetCameraShowTooltipsCrossed();
        break;
    case TileTips::Keep:
        break;
    }
    for (const Tooltip& tip : change.tooltips) {
        SetTooltip(tip.id, tip.text);
    }
    UpdateSkinControls();
    switch (change.repaint) {
    case Repaint::None:
        break;
    case Repaint::TilesAndWindow:
        // Only the two upper tiles are invalidated one by one; the fall-through then repaints the
        // window as well, under the same busy check.
        for (int id : {kQuadrantUpperLeft, kQuadrantUpperRight}) {
            if (CWnd* tile = GetDlgItem(id)) {
                tile->Invalidate(FALSE);
            }
        }
        [[fallthrough]];
    case Repaint::Window:
        // A repaint is left out while a frame step is busy. WindowAlways below is for plans that
        // need one regardless.
        if (m_frameStepBusy == 0) {
            Invalidate(FALSE);
        }
        break;
    case Repaint::WindowAlways:
        Invalidate(FALSE);
        break;
    }
}

// Translates the plan's kind of stop into the two switches of StopStep. True means the change may
// go ahead, which for None is at once and without touching playback; on false the callers must
// leave everything as it is.
bool CPexorin_MFCDlg::StopForViewChange(Stop stop) {
    switch (stop) {
    case Stop::None:
        return true;
    case Stop::Plain:
        return StopStep(false, false);
    case Stop::SoundFrame:
        return StopStep(false, true);
    case Stop::Focus:
        return StopStep(true, true);
    }
    return true;
}

// The command travels as a byte and is cast back here unchecked, so callers should pass
// LayoutCommand values only. The rules decide from the snapshot and ApplyViewChange does the work,
// as for the tiles and projections.
void CPexorin_MFCDlg::RunLayout(BYTE command) {
    ApplyViewChange(DecideLayout(static_cast<LayoutCommand>(command), ViewInputNow()));
}

void CPexorin_MFCDlg::OnBnClickedSingle() {
    RunLayout(static_cast<BYTE>(LayoutCommand::SingleToggle));
}

void CPexorin_MFCDlg::OnViewSingleScreen() {
    RunLayout(static_cast<BYTE>(LayoutCommand::SingleScreen));
}

void CPexorin_MFCDlg::OnBnClicked16Split() {
    RunLayout(static_cast<BYTE>(LayoutCommand::Split16));
}

void CPexorin_MFCDlg::OnViewMultiCamera() {
    RunLayout(static_cast<BYTE>(LayoutCommand::MultiCamera));
}

void CPexorin_MFCDlg::OnViewMultiCameraSeparate() {
    RunLayout(static_cast<BYTE>(LayoutCommand::SeparateScreen));
}

void CPexorin_MFCDlg::OnBnClickedSingleMultiToggle() {
    LayoutCommand command = LayoutCommand::SingleScreen;
    // The start value of command is just a placeholder. It is used only after the call has
    // returned true, and false leaves the layout alone.
    if (SingleMultiToggleTarget(ViewInputNow(), command)) {
        RunLayout(static_cast<BYTE>(command));
    }
}

// Tiles are numbered row by row: 0 top left, 1 top right, 2 bottom left, 3 bottom right. The four
// click handlers below rely on this order.
void CPexorin_MFCDlg::RunTile(int tile) {
    ApplyViewChange(DecideTile(tile, ViewInputNow()));
}

void CPexorin_MFCDlg::OnBnClickedTileTopLeft() {
    RunTile(0);
}

void CPexorin_MFCDlg::OnBnClickedTileTopRight() {
    RunTile(1);
}

void CPexorin_MFCDlg::OnBnClickedTileBottomLeft() {
    RunTile(2);
}

void CPexorin_MFCDlg::OnBnClickedTileBottomRight() {
    RunTile(3);
}

bool CPexorin_MFCDlg::IsNightModeOffered() const {
    return m_bPlayListActive != 0 && CPlayData::IsRawRecording(m_nListType);
}

// Switches the brightened picture on or off and decodes the current frame again, since the setting
// acts in the decoder and not in the drawing. Playback is stopped first, and if that fails the
// setting stays as it is.
void CPexorin_MFCDlg::OnBnClickedNightMode() {
    if (!m_bPlayListActive) {
        return;
    }
    if (!StopStep(true, false)) {
        return;
    }
    {
        // Setting and redecode share one hold of the step lock, so no frame step can run between
        // them and mix old and new brightness.
        std::lock_guard lock(m_stepLock);
        // Only the raw-layout decoder brightens its pictures.
        if (CPlayData::IsRawRecording(m_nListType)) {
            // The data object holds the real setting, and m_bNightMode is the copy the buttons
            // show. Both are set together here so that they cannot drift apart.
            const bool night = !m_data.IsNightView();
            m_data.SetNightView(night);
            m_bNightMode = night ? 1 : 0;
        } else {
            m_bNightMode = 0;
        }
        ApplyDecode(RedrawDecode(ViewInputNow().state));
    }
    for (CImageTab& tab : m_tabNight) {
        tab.SetSelected(m_bNightMode);
        tab.Invalidate(FALSE);
    }
    // With separate windows the pictures are not in the main window, so the repaint goes to those
    // windows instead.
    if (m_screenMode == kScreenSeparateWindows) {
        InvalidateSeparateWindows();
    } else if (m_frameStepBusy == 0) {
        Invalidate(FALSE);
    }
}

// Creates the window of one camera, 0 for the first and anything else for the second, or returns
// null if it cannot be created. The caller has to keep the pointer in m_pMainCameraWnd or
// m_pSubCameraWnd, because closing goes through those members to hand the object to
// m_closedCameraWnds, where it is freed on a later call.
CAWViewDLG* CPexorin_MFCDlg::OpenSeparateWindow(BYTE camera) {
    // A closed window whose window is still up is in its own close handler: it waits for the next time.
    std::erase_if(m_closedCameraWnds,
                  [](const std::unique_ptr<CAWViewDLG>& closed) { return closed->GetSafeHwnd() == 0; });
    // Made at the first opening and shared by both windows from then on.
    if (!m_pViewSource) {
        m_pViewSource = std::make_unique<CPlayDataViewSource>(m_data);
    }
    // The window's gesture: the window's own move and roll over a projected picture.
    const BYTE type = TypeOf(m_nCameraTypes, camera);
    BYTE mouse = m_nMouseMode;
    // The upper three bits are kept and the low five are replaced by 4, or by 5 if they were 3. So
    // 0x23 becomes 0x25, and 0x21 becomes 0x24. For types 0 and 1 the mode is passed on as it is.
    if (type >= 2) {
        mouse = static_cast<BYTE>((m_nMouseMode & 0xE0) | 4 | ((m_nMouseMode & 0x1F) == 3 ? 1 : 0));
    }
    // The window is given the address of this member, so it must hold the current frame before
    // Prepare runs.
    m_llWindowFrame = m_currentFrame.load();
    // A window with no place of its own (none kept from an earlier close, in this run or in the
    // settings file) opens over the picture area, below the main window's tool bar, the second
    // camera's a step further so that both title bars show. The window manager takes the place as
    // the frame's, as a user's move leaves it. Only where the user closes it is kept, not this default.
    const BYTE k = camera != 0 ? 1 : 0;
    CPoint place(m_windowPos[k][0], m_windowPos[k][1]);
    if (place == CPoint(0, 0)) {
        CRect picture;
        if (CWnd* area = GetDlgItem(kPicture)) {
            area->GetWindowRect(&picture);
        }
        constexpr int kCascade = 32;
        // With the picture area at (100, 80), the first camera opens there and the second at (132,
        // 112).
        place = CPoint(picture.left + (k != 0 ? kCascade : 0), picture.top + (k != 0 ? kCascade : 0));
    }
    auto* window = new CAWViewDLG(this);
    // The desktop always drags windows with their contents.
    const BYTE fullDrag = 1;
    // Views, geometry, camera types and frame number are handed over as pointers to this window's
    // members, so the camera window must not outlive them. The screen mode passed is the layout
    // before the switch, which is why the caller changes m_screenMode only afterwards.
    window->Prepare(m_pViewSource.get(), k != 0 ? &m_secondView : &m_mainView, &m_geometry, fullDrag,
                    m_nModelNumber, m_dwModelCode, m_screenMode, m_nListType, &m_nCameraTypes, mouse,
                    &m_llWindowFrame, place, m_rcSeparateWindow[k], k);
    // Up to here the object belongs to this method, so a failed creation has to delete it.
    if (!window->CreateForCamera(this)) {
        delete window;
        return nullptr;
    }
    SetFocus();
    return window;
}

void CPexorin_MFCDlg::CloseSeparateWindows() {
    // The loop runs over the addresses of the members, not their values. Closing one window can
    // come back through OnSeparateWindowClosed, which sets its member to null, and each turn must
    // see the current pointer.
    for (CAWViewDLG** window : {&m_pMainCameraWnd, &m_pSubCameraWnd}) {
        if (*window != nullptr && (*window)->GetSafeHwnd() != 0) {
            (*window)->SendMessage(WM_CLOSE, 0, 0);
        }
    }
    // A window that could not run its close is taken down all the same.
    DropSeparateWindows();
}

void CPexorin_MFCDlg::DropSeparateWindows() {
    for (CAWViewDLG** window : {&m_pMainCameraWnd, &m_pSubCameraWnd}) {
        if (*window != nullptr) {
            // The member is cleared before the window is destroyed, so code that runs during
            // DestroyWindow no longer finds it. The object moves to m_closedCameraWnds instead of
            // being deleted, because one of its own handlers may still be on the call stack.
            CAWViewDLG* closing = std::exchange(*window, nullptr);
            m_closedCameraWnds.emplace_back(closing);
            closing->DestroyWindow();
        }
    }
}

// Moves the pictures into a window per camera. It does nothing without a recording, for the log
// kind or in modes 2, 3, 6 and 8. In mode 16 it only brings existing windows back to the front.
void CPexorin_MFCDlg::OnBnClickedSeparateWindow() {
    const BYTE mode = m_screenMode;
    if (!m_bPlayListActive || mode == 2 || mode == 3 || mode == 6 || mode == 8 ||
        (m_nListType & 0x0F) == CPlayData::kKindLog) {
        return;
    }
    // A step that does not end leaves the window as it was.
    if (!PausePlayback()) {
        return;
    }
    for (int id : {kDisplayMode, kStillConvert, kPrint, kMovieConvert, kBackup, kReport, kSingle, kSplit16}) {
        EnableItem(id, false);
    }
    for (int id = kQuadrantUpperLeft; id <= kQuadrantLowerRight; ++id) {
        EnableItem(id, false);
    }
    for (int id :
         {kSurroundGlobal, kSurroundFlat, kSurroundPano, kSurroundRing, kSurroundDome, kSurroundVrPano}) {
        if (CImageTab* tab = TabOf(id)) {
            tab->SetSelected(FALSE);
        }
        ShowItem(id, false);
    }
    ShowItem(kSurroundSwitch, false);
    if (CModelTable::LayoutGroup(m_dwModelCode) == CModelTable::kGroup3000) {
        EnableItem(kSeparateWindow, false);
    }
    // No window is created in this mode. If both exist, the second camera's is handled last and
    // ends up with the focus.
    if (mode == 16) {
        for (CAWViewDLG* window : {m_pMainCameraWnd, m_pSubCameraWnd}) {
            if (window != nullptr) {
                window->ShowWindow(SW_SHOW);
                window->SetFocus();
            }
        }
        return;
    }
    // Bit 0x1 stands for the first camera and 0x2 for the second; an empty mask counts as the
    // first alone. So 3 opens two windows, 2 only the second camera's and 0 only the first's. The
    // null checks keep a camera from getting a second window.
    const BYTE cameras = m_data.GetChannelMask();
    bool opened = false;
    if ((cameras & 0x2) != 0 && m_pSubCameraWnd == nullptr) {
        m_pSubCameraWnd = OpenSeparateWindow(1);
        opened = opened || m_pSubCameraWnd != nullptr;
        if (mode >= 9 && mode <= 12) {
            ShowItem(kSurroundPane, false);
            ShowItem(kSecondCameraPane, false);
            // The map needs both low flag bits, a map view and position data. Flags of 0x1 are not
            // enough, and then the side pane is shown in its place.
            const bool mapShown = (m_nMapFlags & 0x3) == 0x3 && HasMapView() &&
                                  (m_data.IsPositionChanged() & CPlayData::kPosHasData) != 0;
            ShowItem(kSidePane, !mapShown);
            SetMapShown(mapShown);
        }
    }
    if ((cameras == 0 || (cameras & 0x1) != 0) && m_pMainCameraWnd == nullptr) {
        m_pMainCameraWnd = OpenSeparateWindow(0);
        opened = opened || m_pMainCameraWnd != nullptr;
    }
    // The mode changes only if a window was really created, and after both openings, so that each
    // window was given the earlier layout to return to.
    if (opened) {
        std::lock_guard lock(m_stepLock);
        m_screenMode = kScreenSeparateWindows;
    }
    ShowItem(kSurroundPane, false);
    ShowItem(kSecondCameraPane, false);
    ShowItem(kSecondPicture, false);
    ShowItem(kPicture, true);
    Invalidate(FALSE);
}

// Takes back a closing window's view, place and mouse mode. FALSE means nothing was taken and the
// window has to stay open. TRUE means its object now belongs to m_closedCameraWnds. If it was the
// last one, the layout from before comes back too.
BOOL CPexorin_MFCDlg::OnSeparateWindowClosed(BYTE layout, CD3DView& view, BYTE displayTypes,
                                             BYTE keptScaleMask, BYTE camera, BYTE mouseMode, int x, int y,
                                             const CRect& rect) {
    const BYTE k = camera != 0 ? 1 : 0;
    // A reference to the member itself, so that the exchange further down clears it for the whole
    // class.
    CAWViewDLG*& closing = k == 0 ? m_pMainCameraWnd : m_pSubCameraWnd;
    CAWViewDLG* other = k == 0 ? m_pSubCameraWnd : m_pMainCameraWnd;
    WindowReturnInput in;
    in.view = ViewInputNow();
    in.layout = layout;
    in.displayTypes = displayTypes;
    in.keptScaleMask = keptScaleMask;
    in.camera = k;
    in.mouseMode = mouseMode;
    in.otherOpen = other != nullptr;
    in.otherLayout = other != nullptr ? other->GetFormatCode() : 0;
    in.modelNumber = m_nModelNumber;
    in.sourceIsCard = m_data.IsSourceCard();
    const WindowReturn r = DecideWindowReturn(in);

    // The last window's close brings back the layout it took, which stops playback. The stop comes
    // first, so that the window's state and that layout are then taken under one hold of the step
    // lock: a step started in between can no longer see the window go with its layout left behind.
    // Behind a step held up by a stalled read neither is taken: the window stays open, and says why.
    ViewChange restore = r.restore;
    if (r.restores) {
        if (!StopForViewChange(restore.stop)) {
            return FALSE;
        }
        // The stop has been done, so the copy of the plan is told not to ask for it again when
        // ApplyViewChange runs under the lock below.
        restore.stop = Stop::None;
    }
    // The views change between steps, also while playback goes on.
    const std::unique_lock lock = LockStepWhilePlaying();
    if (!lock.owns_lock()) {
        return FALSE;
    }
    CD3DView& rank = k == 0 ? m_mainView : m_secondView;
    if (rank.HasDevice()) {
        (r.target == View::Main ? m_mainView : m_secondView).CopyViewStateFrom(view);
        if (r.resetFisheyeZoom) {
            // Set after the copy, so that the copied state cannot put another zoom over it.
            rank.m_fZoom[2] = kFitZoom;
        }
    }
    if (other != nullptr) {
        other->SetFormatCode(r.otherLayout);
        if (r.otherTakesScaleMask) {
            other->SetKeptScaleMask(keptScaleMask);
        }
    }
    // Only the low five bits come from the window: 0xA3 here and 0x04 there give 0xA4. When the
    // layout is restored this is skipped, because ApplyViewChange writes the mouse mode from the
    // plan anyway.
    if (r.takeMouseMode && !r.restores) {
        m_nMouseMode = static_cast<BYTE>((m_nMouseMode & 0xE0) | (mouseMode & 0x1F));
    }
    // OpenSeparateWindow reads both values when this camera's window is opened the next time.
    m_windowPos[k] = {x, y};
    m_rcSeparateWindow[k] = rect;
    m_closedCameraWnds.emplace_back(std::exchange(closing, nullptr));
    if (r.restores) {
        // The member is already null here, so the restored layout finds this window gone.
        // ApplyViewChange takes the step lock once more inside this hold, which requires a lock
        // that one thread can hold twice.
        ApplyViewChange(restore);
    }
    return 1;
}

void CPexorin_MFCDlg::OnBnClickedDisplayMode() {
    if (!m_bPlayListActive) {
        return;
    }
    // Has to be read before the pause, which ends playback. The transport button gets the focus
    // only if something was really playing.
    const bool playing = m_playMode != playmode::kStopped;
    if (!PausePlayback()) {
        return;
    }
    if (playing) {
        FocusTransportButton(356);
    }
    CDXViewDLG dialog(this);
    dialog.m_dwModelCode = m_dwModelCode;
    const BYTE mode = m_screenMode;
    // The dialog starts on the camera's current projection only in modes 11, 12 and 14. Elsewhere
    // it starts on 1, which the switch below treats as the multi-camera view.
    dialog.m_byChoice = mode == 11 || mode == 12 || mode == 14
                            ? TypeOf(m_nCameraTypes, m_bCurrentCameraRow != 0 ? 1 : 0)
                            : static_cast<BYTE>(1);
    if (dialog.DoModal() == IDOK) {
        switch (dialog.m_byChoice) {
        case 0:
            OnBnClickedFisheye();
            break;
        case 2:
            OnBnClickedFlat();
            break;
        case 3:
            OnBnClickedPanorama();
            break;
        case 4:
            OnBnClickedRing();
            break;
        case 5:
            OnBnClickedDome();
            break;
        case 6:
        // Two choices lead to the same VR panorama command.
        case 14:
            OnBnClickedVRPanorama();
            break;
        default:
            OnViewMultiCamera();
            break;
        }
    }
    if (CWnd* button = GetDlgItem(kDisplayMode)) {
        button->Invalidate(FALSE);
    }
}

// Applies a menu plan in a fixed order. All positions in the plan refer to the complete menu, so
// texts, greying and checks come before the first deletion, which would shift the items behind it.
void CPexorin_MFCDlg::ApplyMenuPlan(CMenu& popup, const menucmd::MenuPlan& plan) {
    // Texts first: a new text leaves an item's submenu but not its state.
    for (const menucmd::MenuPlan::Rename& rename : plan.renames) {
        const UINT flags = rename.byPosition ? MF_BYPOSITION : MF_BYCOMMAND;
        // ModifyMenu replaces the command id along with the text, so for a rename by position the
        // present id is looked up and passed back in.
        const UINT id = rename.byPosition ? popup.GetMenuItemID(static_cast<int>(rename.item)) : rename.item;
        popup.ModifyMenu(rename.item, flags | MF_STRING, id, J(rename.text.c_str()));
    }
    if (!plan.stateLine.empty()) {
        popup.ModifyMenu(0, MF_BYPOSITION | MF_STRING, popup.GetMenuItemID(0), J(plan.stateLine.c_str()));
    }
    for (int position : plan.greyPositions) {
        popup.EnableMenuItem(static_cast<UINT>(position), MF_BYPOSITION | MF_GRAYED);
    }
    for (UINT id : plan.greyIds) {
        popup.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    }
    for (UINT id : plan.checkIds) {
        popup.CheckMenuItem(id, MF_BYCOMMAND | MF_CHECKED);
    }
    std::vector<int> positions = plan.removePositions;
    // Sorted from high to low. To remove 2 and 5, item 5 goes first and 2 keeps its place; the
    // other way round, the old item 5 would have moved up to 4 and its neighbour would be deleted.
    std::sort(positions.rbegin(), positions.rend());
    for (int position : positions) {
        popup.DeleteMenu(static_cast<UINT>(position), MF_BYPOSITION);
    }
    for (UINT id : plan.removeIds) {
        popup.DeleteMenu(id, MF_BYCOMMAND);
    }
    // The state line sits at position 0, so it goes after the other deletions by position, which
    // would otherwise each be off by one.
    if (plan.removeStateLine) {
        popup.DeleteMenu(0, MF_BYPOSITION);
        // A separator has the id 0, so this removes the item now on top only if it is one and
        // leaves a real command alone.
        if (plan.removeSeparator && popup.GetMenuItemID(0) == 0) {
            popup.DeleteMenu(0, MF_BYPOSITION);
        }
    }
}

void CPexorin_MFCDlg::OnBnClickedViewMenu() {
    // The input is filled inside the callback, so the menu shows the state at the moment it is
    // prepared.
    PopUpTabMenu(kViewMenuResource, kViewMenu, [this](CMenu& popup) {
        menucmd::ViewMenuInput in;
        in.recordingLoaded = m_bPlayListActive != 0;
        in.group = CModelTable::LayoutGroup(m_dwModelCode);
        in.screenMode = m_screenMode;
        in.frontCamera = m_bPictureSwap;
        in.singleCamera2 = m_bCurrentCameraRow;
        in.cameraTypes = m_nCameraTypes;
        in.listType = m_nListType;
        in.rateUnit = m_format.rateUnit;
        in.subRateUnit = m_format.subRateUnit;
        in.modelCode = m_dwModelCode;
        // Needs both camera bits and no others: a mask of 3 counts as several cameras, 1 or 2 does
        // not.
        in.severalCameras = m_data.GetChannelCount() != 0 && m_data.GetChannelMask() == 3;
        in.scaleStep = m_graph.GetScale();
        ApplyMenuPlan(popup, menucmd::ViewMenu(in));
    });
}
