/*
 * Decides what a click on one of the four camera tiles changes, and returns it as a ViewChange
 * without carrying anything out. DecideTile turns the tile number into a Tile and lets the screen
 * mode choose one rule function. Each rule starts from Acting, reads the old values through s or
 * in.state, writes the new ones to c.state and adds geometry, Direct3D, decode and button steps.
 * Where the two 3D views trade places, CarryOver is added before SwapViewState and the meshes and
 * projection set-up after it, because the swap changes which view holds a camera's state.
 */
#include "app/commands/tile_rules.h"

#include "app/commands/projection_rules.h"
#include "app/commands/view_ids.h"
#include "views/screen_modes.h"

namespace viewcmd {

namespace {

using namespace ids;

// Built only in DecideTile; the rules rely on camera being 0 for index 0 and 1 for the other
// three.
struct Tile {
    int index;   // 0 to 3
    BYTE camera; // the camera it stands for outside the two-camera view
    // Tiles 3012 and 3013: no view exchange in the two-camera view, no stop in mode 5.
    bool lower;
    // Implies lower, so code that treats 3013 on its own has to test this flag before the general
    // lower case.
    bool last; // 3013
};

// With both cameras turned, mirrored or zoomed, playback goes on.
Stop ConditionalStop(const ViewInput& in) {
    return in.mainMode != 0 && in.hasExtraCamera && in.subMode != 0 ? Stop::None : Stop::SoundFrame;
}

void Tail(ViewChange& c, const Tile& t) {
    SelectTile(c, t.index);
    c.repaint = Repaint::Window;
}

// "16分割" is offered for a front camera that records once a second.
void Split16Rule(ViewChange& c, const ViewInput& in, BYTE front) {
    // The rate unit is read from the camera passed in, so callers pass the camera about to be
    // shown, not the one being left.
    c.ShowIf(kSplit16, (front != 0 ? in.subRateUnit : in.rateUnit) == 1);
}

// The two views exchange their states and build their cameras' meshes (the devices made anew
// first when the cameras' frame widths differ).
void ExchangeViews(ViewChange& c, const ViewInput& in, BYTE front, BYTE types) {
    // The new devices come before the swap and the meshes, since Direct3D resources belong to the
    // device that made them.
    if (in.frameWidthsDiffer) {
        c.On(View::Main, D3d::RecreateDevices, front);
    }
    c.On(View::Main, D3d::SwapViewState);
    // After the swap each view needs the mesh of its new camera: with front 1 the main view gets
    // the type of camera 1 and the second view that of camera 0.
    c.On(View::Main, D3d::BuildMesh, TypeOf(types, front));
    c.On(View::Second, D3d::BuildMesh, TypeOf(types, front != 0 ? 0 : 1));
}

// The button row of a one-camera layout after tiles 3012 and 3013.
void LowerTileButtonRow(ViewChange& c, bool surround) {
    // OneCamera calls this after Split16Rule, so the surround row's hiding of kSplit16 follows
    // whatever that rule decided.
    if (surround) {
        c.Hide(kSingle).Hide(kSplit16).Hide(kTile1).Hide(kTile3);
        for (int id : kSurroundRow) {
            c.Show(id);
        }
        c.Show(kSwitch).Select(kGlobal);
    } else {
        ShowLayoutRow(c);
        c.Deselect(kGlobal);
    }
}

ViewChange Continuous(const Tile& t, const ViewInput& in) {
    ViewChange c = Acting(in.state);
    c.state.singleCamera2 = t.camera;
    // The lower tiles ask for a plain redecode with argument 0; the camera they mean, 1, stands
    // only in singleCamera2.
    c.decode = t.lower ? DecodeStep{Decode::Redecode, 0, true} : DecodeStep{Decode::Camera, t.camera, true};
    Tail(c, t);
    return c;
}

// A click on the tile that already holds the small picture swaps the cameras; a click on another
// tile only moves the picture there. With corner 3 and front camera 0, tile 3013 makes camera 1
// the front one, while tile 3010 just stores corner 0. The tile's own camera plays no part here.
ViewChange Corner(const Tile& t, const ViewInput& in) {
    const ViewState& s = in.state;
    ViewChange c = Acting(s);
    ViewState& n = c.state;
    if ((s.subPictureCorner & 3) == t.index) {
        n.frontCamera = s.frontCamera != 0 ? 0 : 1;
        c.Geometry(Geo::LayoutMainAndSub, n.frontCamera);
        c.stop = ConditionalStop(in);
        n.singleCamera2 = n.frontCamera;
        Split16Rule(c, in, n.frontCamera);
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::Frame, n.frontCamera, true};
        if (IsSurroundRecording(in) && !t.lower) {
            ExchangeViews(c, in, n.frontCamera, s.cameraTypes);
        }
    }
    // Written after an exchange too: the index replaces the whole byte, so bits above the two
    // compared earlier are dropped.
    n.subPictureCorner = static_cast<BYTE>(t.index);
    c.tips = TileTips::Move;
    Tail(c, t);
    return c;
}

// Shows the tile's camera alone. DecideTile also sends tile 3013 here from the plain surround
// view, so the rule cannot assume that the old screen mode was kScreenOneCamera.
ViewChange OneCamera(const Tile& t, const ViewInput& in) {
    const ViewState& s = in.state;
    ViewChange c = Acting(s);
    ViewState& n = c.state;
    n.singleCamera2 = t.camera;
    // Only tile 3010 resets frontCamera; for the others it keeps its value and may differ from
    // singleCamera2, which names the camera on screen.
    if (t.index == 0) {
        n.frontCamera = 0;
    }
    SelectTile(c, t.index);
    c.stop = t.lower ? Stop::None : ConditionalStop(in);
    c.Geometry(t.camera != 0 ? Geo::ResetSubView : Geo::ResetMainView);
    c.scaleMask = {Mask::Plain};
    c.decode = {Decode::Camera, t.camera, true};
    Split16Rule(c, in, t.camera);
    if (t.lower) {
        // The two lower tiles choose the surround row by different tests: 3013 by group 0x1000
        // alone, 3012 by IsSurroundRecording.
        LowerTileButtonRow(c, t.last ? in.group == 0x1000 : IsSurroundRecording(in));
    } else if (in.group == 0x1000) {
        c.On(View::Main, D3d::SwapViewState);
        c.On(View::Main, D3d::BuildMesh, TypeOf(s.cameraTypes, t.camera));
        c.On(View::Second, D3d::BuildMesh, TypeOf(s.cameraTypes, t.camera != 0 ? 0 : 1));
    }
    // Needed for tile 3013 coming from kScreenSurroundAlonePlain; without it the state would keep
    // the surround mode while the one-camera layout is shown.
    n.screenMode = kScreenOneCamera;
    c.repaint = Repaint::Window;
    return c;
}

// Unlike OneCamera, this moves frontCamera along with singleCamera2 for every tile and stops
// playback whatever the cameras' modes are.
ViewChange CameraSplit16(const Tile& t, const ViewInput& in) {
    const ViewState& s = in.state;
    ViewChange c = Acting(s);
    ViewState& n = c.state;
    c.stop = Stop::SoundFrame;
    n.singleCamera2 = t.camera;
    n.frontCamera = t.camera;
    if (t.camera != 0) {
        c.Geometry(Geo::SwitchSubTileView, 1);
    } else {
        c.Geometry(Geo::SwitchMainTileViewReset, 1);
    }
    c.scaleMask = {t.lower ? Mask::Plain : Mask::Unzoomed};
    c.decode = {Decode::Split16, t.camera};
    if (in.group == 0x1000) {
        c.On(View::Main, D3d::SwapViewState);
        c.On(View::Main, D3d::BuildMesh, TypeOf(s.cameraTypes, t.camera));
        c.On(View::Second, D3d::BuildMesh, TypeOf(s.cameraTypes, t.camera != 0 ? 0 : 1));
    }
    Split16Rule(c, in, t.camera);
    Tail(c, t);
    return c;
}

// Handles the surround view with no projection. The cameras change places only when the low two
// bits of paneState are 2; otherwise neither frontCamera nor singleCamera2 is written here, and
// the click comes down to the corner and the tile selection.
ViewChange SeparatePlain(const Tile& t, const ViewInput& in) {
    const ViewState& s = in.state;
    ViewChange c = Acting(s);
    ViewState& n = c.state;
    if (t.last) {
        // DecideTile lets 3013 through even when camera 1 is already shown, so the front camera is
        // checked here to avoid laying out the same picture again.
        if ((s.paneState & 0x3) == 2 && s.frontCamera != 1) {
            n.frontCamera = 1;
            n.singleCamera2 = 1;
            c.Geometry(Geo::LayoutMainAndSub, 1);
            c.scaleMask = {Mask::Plain};
            LowerTileButtonRow(c, in.group == 0x1000);
            c.decode = {Decode::Frame, 1, true};
        }
        n.subPictureCorner = 3;
        c.tips = TileTips::Move;
        if (IsFastPlayMode(in.playMode)) {
            c.Disable(kTile3);
        }
        Tail(c, t);
        return c;
    }
    if ((s.paneState & 0x3) == 2) {
        n.frontCamera = t.camera;
        n.singleCamera2 = t.camera;
        c.Geometry(Geo::LayoutMainAndSub, t.camera);
        c.Geometry(Geo::RecomputeMainCamera, t.camera, 1, 0);
        c.stop = ConditionalStop(in);
        c.scaleMask = {Mask::Plain};
        if (IsSurroundRecording(in)) {
            c.Hide(kSingle).Hide(kSplit16);
            for (int id : kSurroundRow) {
                c.Show(id);
            }
            c.Hide(kTile1).Hide(kTile3).Show(kSwitch);
            // Type 0 is the picture without projection, which is what this mode shows.
            SelectSurroundButton(c, 0, false);
            ExchangeViews(c, in, t.camera, s.cameraTypes);
        } else {
            ShowLayoutRow(c);
            c.Deselect(kGlobal);
        }
        c.decode = {Decode::Frame, t.camera, true};
    }
    // Tile 3012 leaves the corner as it was; 3010 and 3011 store 0 and 1, and 3013 has already
    // returned with 3.
    if (t.index != 2) {
        n.subPictureCorner = static_cast<BYTE>(t.index);
    }
    Tail(c, t);
    return c;
}

// Swaps the cameras while the same camera stays projected, so the mode has to flip with them. With
// camera 0 in front and camera 1 projected behind it, the mode is kScreenSurroundOtherProjected;
// after the swap camera 1 is in front and the mode becomes kScreenSurroundFrontProjected. With
// both projected the mode stays.
ViewChange SeparateProjected(const Tile& t, const ViewInput& in) {
    const ViewState& s = in.state;
    ViewChange c = Acting(s);
    ViewState& n = c.state;
    const BYTE mode = s.screenMode;
    // The new front camera comes from the old one, not from the tile. The two agree as long as
    // singleCamera2 equals frontCamera on entry, because DecideTile turns away a tile whose camera
    // is already shown.
    n.frontCamera = s.frontCamera != 0 ? 0 : 1;
    n.singleCamera2 = n.frontCamera;
    if (t.last) {
        if (mode != kScreenSurroundBothProjected) {
            n.screenMode = mode == kScreenSurroundOtherProjected ? kScreenSurroundFrontProjected
                                                                 : kScreenSurroundOtherProjected;
            if (n.screenMode == kScreenSurroundFrontProjected) {
                c.Hide(kPicture).Show(kMainView);
            } else {
                c.Show(kPicture).Hide(kMainView);
            }
        }
        Tail(c, t);
        return c;
    }
    const BYTE front = n.frontCamera;
    const BYTE other = front != 0 ? 0 : 1;
    n.screenMode = mode == kScreenSurroundBothProjected
                       ? kScreenSurroundBothProjected
                       : (mode == kScreenSurroundOtherProjected ? kScreenSurroundFrontProjected
                                                                : kScreenSurroundOtherProjected);
    c.Geometry(Geo::LayoutMainAndSub, front);
    c.Geometry(Geo::RecomputeMainCamera, front, 1, 0);
    if (n.screenMode == kScreenSurroundFrontProjected) {
        // The top three bits survive and the low five are replaced: 0x62 becomes 0x64 here, or
        // stays 0x62 in the branch below. With both cameras projected mouseMode is not touched.
        n.mouseMode = static_cast<BYTE>((s.mouseMode & 0xE0) | 4);
        c.Hide(kPicture).Show(kMainView);
    } else if (n.screenMode == kScreenSurroundOtherProjected) {
        n.mouseMode = static_cast<BYTE>((s.mouseMode & 0xE0) | 2);
        c.Show(kPicture).Hide(kMainView);
    }
    c.stop = ConditionalStop(in);
    if (in.frameWidthsDiffer) {
        c.On(View::Main, D3d::RecreateDevices, front);
    }
    // The projected camera: the one now in front in modes 11 and 12, the other one in mode 10. Its
    // view state is still where it was before the exchange.
    const BYTE projected = n.screenMode == kScreenSurroundOtherProjected ? other : front;
    if (n.screenMode == kScreenSurroundBothProjected) {
        c.scaleMask = {Mask::Plain, 0xFC};
    } else {
        // Bit 0 stands for camera 0 and bit 1 for camera 1, and a projected camera has its bit
        // cleared; 0xFC above clears both.
        c.scaleMask = {Mask::Plain, static_cast<BYTE>(projected == 0 ? 0xFE : 0xFD)};
    }
    const BYTE projectedType = TypeOf(s.cameraTypes, projected);
    c.On(projected == front ? View::Second : View::Main, D3d::CarryOver, projectedType,
         ModeOf(in, projected));
    c.decode = {Decode::Frame, front, true};
    c.On(View::Main, D3d::SwapViewState);
    c.On(View::Main, D3d::BuildMesh, TypeOf(s.cameraTypes, front));
    c.On(View::Second, D3d::BuildMesh, TypeOf(s.cameraTypes, other));
    // The views are the reverse of those in the CarryOver step: a projected front camera was in
    // the second view before the swap and is in the main view now.
    AddProjectionSetup(c, projected == front ? View::Main : View::Second, projectedType,
                       ModeOf(in, projected), AngleOf(in, projected), false);
    SelectSurroundButton(c, TypeOf(s.cameraTypes, front), false);
    // The low four bits are kept and the new screen mode goes into the high four: 0x12 with mode
    // 10 gives 0xA2.
    n.paneState = static_cast<BYTE>((s.paneState & 0x0F) | (n.screenMode << 4));
    Tail(c, t);
    return c;
}

// One surround camera fills the view, and its own display type decides the mode: type 0 is plain,
// anything else projected. The mode can therefore change with each camera switch.
ViewChange SingleSurround(const Tile& t, const ViewInput& in) {
    const ViewState& s = in.state;
    ViewChange c = Acting(s);
    ViewState& n = c.state;
    const BYTE cam = t.camera;
    const BYTE type = TypeOf(s.cameraTypes, cam);
    n.singleCamera2 = cam;
    n.frontCamera = cam;
    n.screenMode = type != 0 ? kScreenSurroundAloneProjected : kScreenSurroundAlonePlain;
    if (n.screenMode == kScreenSurroundAlonePlain) {
        c.Geometry(cam != 0 ? Geo::ResetSubView : Geo::ResetMainView);
    } else {
        // The camera about to be shown still has its state in the second view; ExchangeViews below
        // brings it to the main view, where the projection is then set up.
        c.On(View::Second, D3d::CarryOver, type, ModeOf(in, cam));
    }
    // A projected camera has its own bit cleared, 0xFE for camera 0 and 0xFD for camera 1; a plain
    // one leaves all bits set.
    const BYTE keep =
        n.screenMode == kScreenSurroundAloneProjected ? static_cast<BYTE>(cam != 0 ? 0xFD : 0xFE) : 0xFF;
    c.scaleMask = {Mask::Plain, keep};
    if (n.screenMode == kScreenSurroundAlonePlain) {
        c.Show(kPicture).Hide(kMainView);
    } else {
        c.Hide(kPicture).Show(kMainView);
    }
    c.decode = {Decode::Camera, cam, true};
    ExchangeViews(c, in, cam, s.cameraTypes);
    if (n.screenMode == kScreenSurroundAloneProjected) {
        AddProjectionSetup(c, View::Main, type, ModeOf(in, cam), AngleOf(in, cam), false);
    }
    SelectSurroundButton(c, n.screenMode == kScreenSurroundAlonePlain ? 0 : type, false);
    Tail(c, t);
    return c;
}

} // namespace

// With no recording open or a tile number out of range, the default ViewChange is returned and no
// rule runs.
ViewChange DecideTile(int tile, const ViewInput& in) {
    if (!in.recordingOpen || tile < 0 || tile > 3) {
        return ViewChange{};
    }
    const Tile t{tile, static_cast<BYTE>(tile == 0 ? 0 : 1), tile >= 2, tile == 3};
    const ViewState& s = in.state;
    BYTE mode = s.screenMode;
    // For tile 3013 the lone surround views borrow another mode's rule: the plain one uses
    // OneCamera, the projected one falls to Corner through the default case. Only the local mode
    // changes, not the state.
    if (t.last && mode == kScreenSurroundAlonePlain) {
        mode = kScreenOneCamera;
    } else if (t.last && mode == kScreenSurroundAloneProjected) {
        mode = kScreenTwoCameras;
    }
    // Tiles 1 to 3 share camera 1, so after 3011 a click on 3012 also counts as already shown in
    // the modes that test this.
    const bool shownAlready = s.singleCamera2 == t.camera;
    switch (mode) {
    case kScreenContinuousLog:
        return shownAlready ? ViewChange{} : Continuous(t, in);
    case kScreenOneCamera:
        return shownAlready ? ViewChange{} : OneCamera(t, in);
    case kScreenOneCameraSplit16:
        return shownAlready ? ViewChange{} : CameraSplit16(t, in);
    case kScreenSurroundPlain:
        // No shownAlready test here, because 3013 still has to store its corner when camera 1 is
        // the one shown.
        if (t.last) {
            return SeparatePlain(t, in);
        }
        return shownAlready ? ViewChange{} : SeparatePlain(t, in);
    case kScreenSurroundOtherProjected:
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected:
        return shownAlready ? ViewChange{} : SeparateProjected(t, in);
    case kScreenSurroundAlonePlain:
    case kScreenSurroundAloneProjected:
        return shownAlready ? ViewChange{} : SingleSurround(t, in);
    default:
        return Corner(t, in);
    }
}

} // namespace viewcmd
