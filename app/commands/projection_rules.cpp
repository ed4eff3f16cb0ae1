/*
 * Works out what a projection command changes and returns it as a ViewChange, without touching a
 * window or a 3D view itself. DecideProjection handles the front or single picture: the model
 * group gives the type code, a state function picks the new screen mode, camera types and gesture,
 * and the rest derives mask, decode, 3D steps and buttons from that new state.
 * DecideSecondProjection does the same for the camera that is not in front. A command that does
 * not apply yields an empty ViewChange. The 3D steps are queued in order: carry-over, mesh, then
 * camera and roll.
 */
#include "app/commands/projection_rules.h"

#include "app/commands/view_ids.h"
#include "views/screen_modes.h"

namespace viewcmd {

namespace {

using namespace ids;

// One row per command with the type code it stands for in each model group. Flat, for example, is
// type 2 in group 0x1000 and type 10 in group 0x3000.
struct ProjectionRow {
    BYTE surroundGroup; // model group 0x1000
    BYTE group3000;
    BYTE others;
    bool gated; // the other models need a surround recording
    int button; // its button outside group 0x3000
};

// The rows are indexed by the value of Projection, so they must stay in the order of that enum. In
// group 0x3000 dome and VR panorama share type 14.
constexpr ProjectionRow kRows[] = {
    {0, 9, 0, true, kGlobal},  // fisheye
    {2, 10, 2, true, kFlat},   // enlarged flat
    {3, 15, 3, true, kPano},   // panorama
    {4, 4, 4, false, kRing},   // ring
    {5, 14, 5, true, kDome},   // dome
    {6, 14, 6, true, kVrPano}, // 180-degree VR panorama
};

const ProjectionRow& RowOf(Projection command) {
    return kRows[static_cast<int>(command)];
}

// Turns a camera flag into an index of 0 or 1, whatever nonzero value it holds.
BYTE Camera(BYTE flag) {
    return flag != 0 ? 1 : 0;
}

// Replaces the low five bits and keeps the top three: 0x63 with gesture 4 becomes 0x64. The
// gesture must fit into five bits.
BYTE WithMouse(BYTE mouseMode, BYTE gesture) {
    return static_cast<BYTE>((mouseMode & 0xE0) | gesture);
}

// The view takes the camera's turn and mirror (never for the ring).
void CarryOver(ViewChange& c, Projection command, View view, BYTE type, BYTE mode) {
    if (command != Projection::Ring) {
        c.On(view, D3d::CarryOver, type, mode);
    }
}

// Selecting one tile also deselects the other, so the selection follows the front camera even when
// it had been the other one before.
void ShowSecondPictureTiles(ViewChange& c, BYTE frontCamera) {
    c.Tip(kTile0, "カメラ1表示").Tip(kTile1, "カメラ2表示");
    if (frontCamera == 0) {
        c.Select(kTile0).Deselect(kTile2);
    } else {
        c.Select(kTile2).Deselect(kTile0);
    }
}

// With the first camera shown the tile selection stays as it is.
void SelectShownTile(ViewChange& c, BYTE singleCamera2) {
    if (singleCamera2 != 0) {
        c.Select(kTile2).Deselect(kTile1);
    }
}

// The 16-split of one camera of two goes to the two-camera view first, with the shown camera in
// front; the mode the projection goes on from.
BYTE FromCameraSplit16(const ViewInput& in, ViewChange& c) {
    const ViewState& s = in.state;
    // With only one camera recorded there is no second picture to go to, so the mode stays and the
    // callers handle it in their own 16-split case.
    if (s.screenMode != kScreenOneCameraSplit16 || in.channelMask != 3) {
        return s.screenMode;
    }
    c.state.frontCamera = s.singleCamera2;
    c.Geometry(Geo::LayoutMainAndSub, s.singleCamera2);
    c.Deselect(kSplit16);
    EnableFastButtons(c, true);
    // Only the returned mode says two cameras; the screen mode in the state is left for the
    // caller's switch to set.
    return 4;
}

// The state changes of flat, panorama, ring, dome and VR panorama; false for a mode that takes
// no change.
bool ProjectedState(Projection command, const ViewInput& in, BYTE type, ViewChange& c, bool& rollAlways) {
    const ViewState& s = in.state;
    ViewState& n = c.state;
    // A turning gesture 3 on the plain picture goes on as 5 in the enlarged flat view; everything
    // else starts with 4. FisheyeState maps 5 back to 3.
    const BYTE gesture = command == Projection::Flat && (s.mouseMode & 0x1F) == 3 ? 5 : 4;
    const BYTE mode = FromCameraSplit16(in, c);
    switch (mode) {
    case kScreenTwoCameras:
        n.cameraTypes = 0;
        // Saves the low two bits in bits 2 and 3 and sets the low pair to 2, keeping the upper
        // half: 0x51 becomes 0x50 | 0x04 | 0x02 = 0x56. FisheyeState does the same on its way out
        // of the two-camera view.
        n.paneState = static_cast<BYTE>((s.paneState & 0xF2) | ((s.paneState & 0x3) << 2) | 0x2);
        ShowSecondPictureTiles(c, n.frontCamera);
        c.Geometry(Geo::RecomputeMainCamera, n.frontCamera, 1, 0);
        [[fallthrough]];
    case kScreenSurroundPlain:
        n.cameraTypes = WithType(n.cameraTypes, Camera(n.frontCamera), type);
        // Kept in step with the front camera, so that the single-picture modes, which read this
        // flag, go on with the same camera.
        n.singleCamera2 = n.frontCamera == 1 ? 1 : 0;
        CarryOver(c, command, View::Main, type, ModeOf(in, Camera(n.frontCamera)));
        c.Show(kSecondFrame).Show(kSecondView).Hide(kSidePane).Hide(kMapPane);
        n.screenMode = kScreenSurroundFrontProjected;
        break;
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected:
        // The front picture already has this projection. False makes the caller drop the whole
        // change, including what was gathered so far.
        if (FrontType(s) == type) {
            return false;
        }
        [[fallthrough]];
    case kScreenSurroundOtherProjected:
        n.cameraTypes = WithType(n.cameraTypes, Camera(n.frontCamera), type);
        n.singleCamera2 = n.frontCamera == 1 ? 1 : 0;
        // Here the front picture turns from plain to projected while the other one is projected
        // already, so both are afterwards and the roll is set whatever the camera's mode bit says.
        // The other two modes only swap the type.
        rollAlways = mode == kScreenSurroundOtherProjected;
        n.screenMode = mode == kScreenSurroundOtherProjected ? kScreenSurroundBothProjected : mode;
        break;
    // The cases run into each other: the one-camera view releases its button, it and the plain
    // surround view carry turn and mirror over, and a view already projected only takes the new
    // type. An equal type is not turned away here, so the command runs again.
    case kScreenOneCamera:
        c.Deselect(kSingle);
        [[fallthrough]];
    case kScreenSurroundAlonePlain:
        CarryOver(c, command, View::Main, type, ModeOf(in, Camera(n.singleCamera2)));
        [[fallthrough]];
    case kScreenSurroundAloneProjected:
        n.frontCamera = n.singleCamera2;
        n.cameraTypes = WithType(n.cameraTypes, Camera(n.singleCamera2), type);
        SelectShownTile(c, n.singleCamera2);
        c.Tip(kSwitch, "複数カメラ別画面表示");
        n.screenMode = kScreenSurroundAloneProjected;
        break;
    // Reached only when not both cameras are recorded; with both, FromCameraSplit16 has already
    // returned the two-camera mode.
    case kScreenOneCameraSplit16:
        n.cameraTypes = WithType(n.cameraTypes, Camera(n.singleCamera2), type);
        c.Geometry(n.singleCamera2 != 0 ? Geo::ResetSubView : Geo::ResetMainView);
        CarryOver(c, command, View::Main, type, ModeOf(in, Camera(n.singleCamera2)));
        n.screenMode = kScreenSurroundAloneProjected;
        break;
    default:
        return false;
    }
    n.mouseMode = WithMouse(s.mouseMode, gesture);
    return true;
}

// The state changes of the fisheye command.
bool FisheyeState(const ViewInput& in, BYTE type, ViewChange& c) {
    const ViewState& s = in.state;
    ViewState& n = c.state;
    const BYTE shown = Camera(s.singleCamera2);
    // The plain picture keeps the rotate gesture when it comes from the enlarged flat view's roll.
    const BYTE former =
        s.screenMode == kScreenSurroundFrontProjected || s.screenMode == kScreenSurroundBothProjected
            ? FrontType(s)
            : ShownType(s);
    const BYTE plainGesture = former == 2 && (s.mouseMode & 0x1F) == 5 ? 3 : 2;
    const BYTE mode = FromCameraSplit16(in, c);
    // The modes differ only when the 16-split of one camera was just left for the two-camera view.
    if (mode != s.screenMode) {
        SelectShownTile(c, s.singleCamera2);
    }
    switch (mode) {
    case kScreenTwoCameras:
        n.mouseMode = WithMouse(s.mouseMode, 2);
        c.Geometry(Geo::RecomputeMainCamera, n.frontCamera, 1, 0);
        n.cameraTypes = 0;
        n.paneState = static_cast<BYTE>((s.paneState & 0xF2) | ((s.paneState & 0x3) << 2) | 0x2);
        ShowSecondPictureTiles(c, n.frontCamera);
        n.singleCamera2 = n.frontCamera == 1 ? 1 : 0;
        c.Show(kSecondFrame).Show(kSecondView).Hide(kMapPane);
        n.screenMode = kScreenSurroundPlain;
        return true;
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected:
        n.cameraTypes = WithType(s.cameraTypes, Camera(s.frontCamera), 0);
        n.singleCamera2 = s.frontCamera == 1 ? 1 : 0;
        n.mouseMode = WithMouse(s.mouseMode, plainGesture);
        // Only the front picture becomes plain; a projection of the other camera stays, so both
        // projected turns into other projected.
        n.screenMode =
            mode == kScreenSurroundFrontProjected ? kScreenSurroundPlain : kScreenSurroundOtherProjected;
        return true;
    case kScreenOneCamera:
    case kScreenSurroundAlonePlain:
        if (mode == kScreenOneCamera) {
            c.Deselect(kSingle);
        }
        n.frontCamera = s.singleCamera2;
        SelectShownTile(c, s.singleCamera2);
        c.Tip(kSwitch, "複数カメラ別画面表示");
        n.mouseMode = WithMouse(s.mouseMode, plainGesture);
        n.screenMode = kScreenSurroundAlonePlain;
        return true;
    case kScreenSurroundAloneProjected:
        n.frontCamera = s.singleCamera2;
        SelectShownTile(c, s.singleCamera2);
        // In this group the fisheye is itself a 3D projection, so the view stays projected with
        // the new type. Elsewhere type 0 stands for the plain picture and the 3D view is left.
        if (in.group == 0x3000) {
            n.mouseMode = WithMouse(s.mouseMode, 4);
            c.On(View::Main, D3d::CarryOver, type, ModeOf(in, shown));
            n.cameraTypes = WithType(s.cameraTypes, shown, type);
            n.screenMode = kScreenSurroundAloneProjected;
        } else {
            n.mouseMode = WithMouse(s.mouseMode, plainGesture);
            n.cameraTypes = WithType(s.cameraTypes, shown, 0);
            n.screenMode = kScreenSurroundAlonePlain;
        }
        return true;
    case kScreenOneCameraSplit16:
        n.mouseMode = WithMouse(s.mouseMode, 2);
        n.cameraTypes = WithType(s.cameraTypes, shown, 0);
        c.Geometry(shown != 0 ? Geo::ResetSubView : Geo::ResetMainView);
        n.screenMode = kScreenSurroundAlonePlain;
        return true;
    // This includes the modes whose front picture is already plain, where the command has nothing
    // to do.
    default:
        return false;
    }
}

} // namespace

// Queues the camera steps for a type after its mesh. Type 2 with angle 90 and mode bit 0x2 clear
// gives ResetCamera, ApplyCamera and SetRoll with -90; with the bit set and rollAlways false the
// roll is left out. Type 0 needs no steps.
void AddProjectionSetup(ViewChange& c, View view, BYTE type, BYTE cameraMode, int angle, bool rollAlways) {
    const bool roll = rollAlways || (cameraMode & 0x2) == 0;
    switch (type) {
    case 2:
    case 10:
        c.On(view, D3d::ResetCamera).On(view, D3d::ApplyCamera, type);
        if (roll) {
            c.On(view, D3d::SetRoll, type, -angle);
        }
        break;
    case 3:
    case 15:
        c.On(view, D3d::ApplyCamera, type);
        // Type 15 rolls whatever the mode bit and rollAlways say; type 3 gets no roll here.
        if (type == 15) {
            c.On(view, D3d::SetRoll, type, -angle);
        }
        break;
    case 9:
        c.On(view, D3d::ApplyCamera, type);
        if (roll) {
            c.On(view, D3d::SetRoll, type, -angle);
        }
        break;
    case 0:
        break;
    default:
        c.On(view, D3d::ApplyCamera, type);
        break;
    }
}

// The type is written even when the answer is false, so callers must test the answer before using
// it. Ring is the one command that the remaining groups accept without a surround recording.
bool ProjectionType(Projection command, const ViewInput& in, BYTE& type) {
    const ProjectionRow& row = RowOf(command);
    switch (in.group) {
    case 0x1000:
        type = row.surroundGroup;
        return true;
    case 0x3000:
        type = row.group3000;
        return true;
    default:
        type = row.others;
        return !row.gated || IsRawSurround(in);
    }
}

ViewChange DecideProjection(Projection command, const ViewInput& in) {
    BYTE type = 0;
    if (!in.recordingOpen || !ProjectionType(command, in, type)) {
        return ViewChange{};
    }
    const ViewState& s = in.state;
    // With separate windows the command number is only passed on; state, mask and buttons of the
    // main window stay. The check follows the type test, so a command the model does not take is
    // not forwarded either.
    if (s.screenMode == kScreenSeparateWindows) {
        ViewChange c = Acting(s);
        c.forwardToWindows = static_cast<int>(command);
        return c;
    }
    ViewChange c = Acting(s);
    const bool fisheye = command == Projection::Fisheye;
    bool rollAlways = false;
    if (!(fisheye ? FisheyeState(in, type, c) : ProjectedState(command, in, type, c, rollAlways))) {
        return ViewChange{};
    }
    // From here on the new state is read, not the one the command started from.
    const ViewState& n = c.state;
    // The mesh after the state carried over, the stop and the re-render.
    if (!fisheye) {
        c.On(View::Main, D3d::BuildMesh, type);
    }
    c.stop = Stop::Plain;
    if (!fisheye) {
        c.Hide(kPicture).Show(kMainView);
    }
    const BYTE front = Camera(n.frontCamera);
    const BYTE shown = Camera(n.singleCamera2);
    switch (n.screenMode) {
    case kScreenSurroundFrontProjected:
        // Bit 0 of the mask belongs to the first camera and bit 1 to the second; a projected
        // camera has its bit cleared. With the second camera in front that is 0xFD, with the first
        // 0xFE, and 0xFC when both are projected.
        c.scaleMask = {Mask::Plain, static_cast<BYTE>(front == 1 ? 0xFD : 0xFE)};
        AddProjectionSetup(c, View::Main, TypeOf(n.cameraTypes, front), ModeOf(in, front), AngleOf(in, front),
                           rollAlways);
        c.decode = {Decode::Frame, n.frontCamera};
        break;
    case kScreenSurroundBothProjected:
        c.scaleMask = {Mask::Plain, 0xFC};
        AddProjectionSetup(c, View::Main, TypeOf(n.cameraTypes, front), ModeOf(in, front), AngleOf(in, front),
                           rollAlways);
        c.decode = {Decode::Frame, n.frontCamera};
        break;
    case kScreenSurroundAloneProjected:
        // Fisheye gets to this mode only in group 0x3000, where its type is 9. The mesh step above
        // leaves fisheye out, so it is queued here, still ahead of the camera steps.
        if (fisheye) {
            c.On(View::Main, D3d::BuildMesh, 9);
        }
        c.scaleMask = {Mask::Plain, static_cast<BYTE>(shown == 1 ? 0xFD : 0xFE)};
        AddProjectionSetup(c, View::Main, TypeOf(n.cameraTypes, shown), ModeOf(in, shown), AngleOf(in, shown),
                           false);
        c.decode = {Decode::Camera, n.singleCamera2};
        break;
    case kScreenSurroundPlain:
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::Frame, n.frontCamera};
        c.Show(kSecondFrame).Show(kSecondView);
        break;
    case kScreenSurroundOtherProjected:
        // The values are the other way round than for a projected front picture, because here the
        // camera not in front is the projected one: with the second camera in front the first
        // camera's bit is cleared.
        c.scaleMask = {Mask::Plain, static_cast<BYTE>(front == 1 ? 0xFE : 0xFD)};
        c.decode = {Decode::Frame, n.frontCamera};
        c.Show(kSecondFrame).Show(kSecondView);
        break;
    case kScreenSurroundAlonePlain:
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::Camera, n.singleCamera2};
        c.Show(kSecondFrame).Hide(kSecondView);
        break;
    default:
        break;
    }
    // Buttons.
    if (in.group == 0x3000) {
        for (int id : {kWideFisheye, kWideFlat, kWideDual, kWideVr}) {
            c.Show(id);
        }
        if (fisheye) {
            c.Hide(kPicture).Show(kMainView);
        }
        // Flat leaves these two buttons as they are in this group.
        if (command != Projection::Flat) {
            c.Hide(kSingle).Hide(kSplit16);
        }
    } else {
        c.Hide(kSingle).Hide(kSplit16);
        for (int id : kSurroundRow) {
            c.Show(id);
        }
        c.Hide(kTile1).Hide(kTile3).Enable(kTile2).Show(kSwitch);
        // Bit 0 stands for the first camera and bit 1 for the second. Tile 2 was enabled just
        // above, so a recording of the first camera alone has to disable it again; one of the
        // second camera alone disables tile 0 instead.
        switch (in.channelMask) {
        case 1:
            c.Disable(kSwitch).Disable(kTile2);
            break;
        case 2:
            c.Disable(kSwitch).Disable(kTile0);
            break;
        case 3:
            c.Enable(kSwitch);
            break;
        default:
            c.Disable(kSwitch);
            break;
        }
        const int own = RowOf(command).button;
        // Going through the whole row leaves exactly the command's own button selected, whichever
        // projection was active before.
        for (int id : kSurroundRow) {
            if (id == own) {
                c.Select(id);
            } else {
                c.Deselect(id);
            }
        }
        c.Tip(kTile2, "カメラ2表示");
        // The range test relies on the four two-picture surround modes having consecutive values.
        // In them the switch button offers the single picture; the single modes had their tip set
        // with the state.
        if (n.screenMode >= kScreenSurroundPlain && n.screenMode <= kScreenSurroundBothProjected) {
            c.Tip(kSwitch, "1画面表示");
        }
        if (fisheye) {
            c.Show(kPicture).Hide(kMainView);
        }
    }
    const bool alwaysRepaint =
        command == Projection::Fisheye || command == Projection::Flat || command == Projection::Panorama;
    c.repaint = alwaysRepaint ? Repaint::WindowAlways : Repaint::Window;
    return c;
}

// Changes only the type of the camera not in front; front camera, shown camera and gesture stay.
// The type does not depend on the model group here.
ViewChange DecideSecondProjection(Projection command, const ViewInput& in) {
    if (!in.recordingOpen) {
        return ViewChange{};
    }
    const ViewState& s = in.state;
    const bool fisheye = command == Projection::Fisheye;
    static constexpr BYTE kTypes[] = {0, 2, 3, 4, 5, 6};
    // Indexed by the enum value like the rows above, so the two tables must keep the same order.
    const BYTE type = kTypes[static_cast<int>(command)];
    const BYTE other = s.frontCamera != 0 ? 0 : 1;
    BYTE mode = s.screenMode;
    if (fisheye) {
        if (mode != kScreenSurroundOtherProjected && mode != kScreenSurroundBothProjected) {
            return ViewChange{};
        }
        // Taking the second projection away leaves the front picture as it was: both projected
        // becomes front projected, other projected becomes plain.
        mode = mode == kScreenSurroundOtherProjected ? kScreenSurroundPlain : kScreenSurroundFrontProjected;
    } else {
        switch (mode) {
        case kScreenTwoCameras:
        case kScreenSurroundPlain:
            mode = kScreenSurroundOtherProjected;
            break;
        case kScreenSurroundFrontProjected:
            mode = kScreenSurroundBothProjected;
            break;
        case kScreenSurroundOtherProjected:
        case kScreenSurroundBothProjected:
            // The second picture already shows this projection, so nothing is stopped or decoded
            // again.
            if (TypeOf(s.cameraTypes, other) == type) {
                return ViewChange{};
            }
            break;
        default:
            return ViewChange{};
        }
    }
    ViewChange c = Acting(s);
    c.state.screenMode = mode;
    c.state.cameraTypes = WithType(s.cameraTypes, other, type);
    if (!fisheye) {
        c.On(View::Second, D3d::BuildMesh, type);
    }
    c.stop = Stop::Focus;
    const bool frontSecond = s.frontCamera == 1;
    switch (mode) {
    case kScreenSurroundPlain:
        c.scaleMask = {Mask::Plain};
        break;
    case kScreenSurroundFrontProjected:
        c.scaleMask = {Mask::Plain, static_cast<BYTE>(frontSecond ? 0xFD : 0xFE)};
        break;
    case kScreenSurroundOtherProjected:
        c.scaleMask = {Mask::Plain, static_cast<BYTE>(frontSecond ? 0xFE : 0xFD)};
        break;
    // What remains is the mode with both pictures projected, so both camera bits are cleared.
    default:
        c.scaleMask = {Mask::Plain, 0xFC};
        break;
    }
    if (!fisheye) {
        // The enlarged flat view is reset before its camera is applied and takes its roll last,
        // without asking the camera's mode bit as AddProjectionSetup does. An angle of 90 is
        // passed as -90.
        if (type == 2) {
            c.On(View::Second, D3d::ResetCamera)
                .On(View::Second, D3d::ApplyCamera, 2)
                .On(View::Second, D3d::SetRoll, 2, -AngleOf(in, other));
        } else {
            c.On(View::Second, D3d::ApplyCamera, type);
        }
    }
    c.decode = {Decode::Frame, s.frontCamera};
    c.repaint = Repaint::Window;
    return c;
}

} // namespace viewcmd
