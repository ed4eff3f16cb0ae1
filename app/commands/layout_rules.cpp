/*
 * Turns a layout command and the current view state into a ViewChange: what to show, enable, lay
 * out, decode and repaint, without doing any of it. DecideLayout turns down commands that the
 * screen cannot take and passes the others to the function for that command. Those functions read
 * the old state from the input and write the new one into the change, so both are at hand while
 * they decide; a mode without such a switch gives Nothing(). The single-screen commands share the
 * helpers that leave the split and two-camera layouts.
 */
#include "app/commands/layout_rules.h"

#include "app/commands/view_ids.h"
#include "cardformat/recorder_models.h"
#include "views/screen_modes.h"

#include <optional>

namespace viewcmd {

namespace {

using namespace ids;

ViewChange Nothing() {
    return ViewChange{};
}

// The pane shows again what bits 0-1 say, as the single-screen commands restore it (menus 310
// and 312 show the placeholder in place of a map without a position to show).
void RestorePane(ViewChange& c, bool gpsRule, bool gpsFix) {
    // Reads the pane bits from the change, not from the input, so the caller must have stored the
    // restored paneState in it before this call.
    BYTE r = static_cast<BYTE>(c.state.paneState & 0x3);
    if (gpsRule && r == 1 && !gpsFix) {
        // Just the local copy falls back to the placeholder. The state still names the map as the
        // pane's content.
        r = 0;
    }
    if (r == 0) {
        c.Show(kSidePane).Hide(kMapPane);
    } else if (r == 1) {
        c.Hide(kSidePane).Show(kMapPane);
    }
    // Values 2 and 3 leave the second picture's frame and view as they are.
    if (r <= 1) {
        c.Hide(kSecondFrame).Hide(kSecondView);
    }
}

// The same as the 16-split display restores it.
void RestorePaneForSplit16(ViewChange& c) {
    // Shows the pane's content without hiding anything, so the caller has to hide what stood there
    // first. Split16 hides the second picture before this call, and value 2 then brings it back.
    switch (c.state.paneState & 0x3) {
    case 0:
        c.Show(kSidePane);
        break;
    case 1:
        c.Show(kMapPane);
        break;
    case 2:
        c.Show(kSecondFrame).Show(kSecondView);
        break;
    default:
        break;
    }
}

// The right-hand tiles stand for a further camera: a recording of one camera has none to offer, and
// they would stand over the side pane.
void ShowFurtherCameraTiles(ViewChange& c, BYTE channelCount) {
    if (channelCount != 0) {
        c.Show(kTile1).Show(kTile3);
    } else {
        c.Hide(kTile1).Hide(kTile3);
    }
}

// The placeholder, the map and the second picture take turns in one pane, so showing the picture
// goes with hiding the other two.
void TakeSecondPane(ViewChange& c) {
    c.Hide(kSidePane).Hide(kMapPane).Show(kSecondFrame).Show(kSecondView);
}

// Leaving a 16-split for the one picture of its recording (modes 2 and 8).
ViewChange LeaveSplit16(const ViewInput& in, BYTE mode) {
    ViewChange c = Acting(in.state);
    c.stop = Stop::SoundFrame;
    c.releaseSubPictures = true;
    c.Geometry(Geo::SwitchMainTileView, 0);
    c.scaleMask = {Mask::Plain};
    c.decode = {Decode::SeekAll, 0};
    EnableFastButtons(c, true);
    c.Select(kSingle).Deselect(kSplit16);
    c.state.screenMode = mode;
    return c;
}

// Mode 6 back to the one camera it showed (the toggle and menu 310).
ViewChange LeaveCameraSplit16(const ViewInput& in) {
    ViewChange c = Acting(in.state);
    c.stop = Stop::SoundFrame;
    c.Select(kSingle).Deselect(kSplit16);
    c.scaleMask = {Mask::Plain};
    // With mask 2 the second camera is the one with pictures, so it is decoded without looking at
    // singleCamera2.
    if (in.channelMask == 2) {
        OnlyTile(c, 1);
        c.Geometry(Geo::SwitchSubTileView, 0);
        c.decode = {Decode::Camera, 1};
    } else if (in.channelMask == 3) {
        // With both cameras recorded, singleCamera2 says which one the split was showing. The
        // tile, the reset view and the decoded camera all have to follow it, or the buttons would
        // name a different camera from the picture.
        TilesByChannelCount(c, in.channelCount);
        SelectTile(c, in.state.singleCamera2 != 0 ? 1 : 0);
        c.Tip(kSingle, "複数カメラ表示");
        c.tips = TileTips::Show;
        c.Geometry(in.state.singleCamera2 != 0 ? Geo::ResetSubView : Geo::ResetMainView);
        c.decode = {Decode::Camera, in.state.singleCamera2};
    } else {
        OnlyTile(c, 0);
        c.Geometry(Geo::SwitchMainTileViewReset, 0);
        c.decode = {Decode::Camera, 0};
    }
    ShowFurtherCameraTiles(c, in.channelCount);
    EnableFastButtons(c, true);
    c.state.screenMode = kScreenOneCamera;
    return c;
}

// Mode 4 to the one camera in front, without stopping (the toggle and menu 310).
ViewChange TwoCamerasToOne(const ViewInput& in) {
    ViewChange c = Acting(in.state);
    c.Select(kSingle).Deselect(kSplit16);
    EnableFastButtons(c, true);
    c.scaleMask = {Mask::Plain};
    if (in.channelMask == 2) {
        OnlyTile(c, 1);
        c.decode = {Decode::Camera, 1, true};
    } else if (in.channelMask == 3) {
        TilesByChannelCount(c, in.channelCount);
        // The camera in front becomes the one shown alone. This has to be set before the tile,
        // geometry and decode lines, which read it back from the change.
        c.state.singleCamera2 = in.state.frontCamera == 1 ? 1 : 0;
        SelectTile(c, c.state.singleCamera2);
        c.Tip(kSingle, "複数カメラ表示");
        c.tips = TileTips::Show;
        c.Geometry(c.state.singleCamera2 != 0 ? Geo::ResetSubView : Geo::ResetMainView);
        c.decode = {Decode::Camera, c.state.singleCamera2, true};
    } else {
        // Just the first camera has pictures here, so the main view is reset and camera 0 decoded
        // without consulting frontCamera.
        c.Geometry(Geo::ResetMainView);
        c.decode = {Decode::Camera, 0, true};
    }
    c.state.screenMode = kScreenOneCamera;
    return c;
}

// The 16-split layouts back to their one picture, as both single-screen commands leave them.
std::optional<ViewChange> LeaveSplitScreens(const ViewInput& in) {
    switch (in.state.screenMode) {
    case kScreenJpegSplit16:
        return LeaveSplit16(in, 1);
    case kScreenVideoSplit16:
        return LeaveSplit16(in, 7);
    case kScreenOneCameraSplit16:
        return LeaveCameraSplit16(in);
    default:
        return std::nullopt;
    }
}

ViewChange SingleToggle(const ViewInput& in) {
    const ViewState& s = in.state;
    // The split layouts go first because both single-screen commands leave them in the same way;
    // the switch below then deals with the unsplit modes.
    if (std::optional<ViewChange> left = LeaveSplitScreens(in)) {
        return *left;
    }
    switch (s.screenMode) {
    case kScreenTwoCameras:
        return TwoCamerasToOne(in);
    case kScreenOneCamera:
    case kScreenSurroundAlonePlain: {
        // The two-camera screen needs pictures from both cameras, so a recording with one of them
        // has nothing to toggle to.
        if (in.channelMask != 3) {
            return Nothing();
        }
        ViewChange c = Acting(s);
        c.Deselect(kSingle);
        c.Tip(kSingle, "1画面表示");
        c.tips = TileTips::Move;
        SelectTile(c, s.subPictureCorner & 3);
        for (int tile : kTiles) {
            c.Enable(tile);
        }
        // The camera that was shown alone takes the front place. The layout and decode requests
        // below read this value, so it comes first.
        c.state.frontCamera = s.singleCamera2 != 0 ? 1 : 0;
        c.Geometry(Geo::LayoutMainAndSub, c.state.frontCamera);
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::Frame, c.state.frontCamera, true};
        if (IsFastPlayMode(in.playMode)) {
            // Has to follow the loop that enables all four tiles, which would otherwise switch
            // this one on again.
            c.Disable(kTiles[s.subPictureCorner & 3]);
        }
        c.state.screenMode = kScreenTwoCameras;
        return c;
    }
    case kScreenSurroundPlain:
    case kScreenSurroundOtherProjected:
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected: {
        ViewChange c = Acting(s);
        c.state.paneState = PaneRestored(s.paneState, s.screenMode);
        // Relies on the order of the mode values. The plain and other-projected modes have a flat
        // picture in front and lead to the plain single mode; the two modes above them have a
        // projected one and stay projected.
        c.state.screenMode = s.screenMode <= kScreenSurroundOtherProjected ? kScreenSurroundAlonePlain
                                                                           : kScreenSurroundAloneProjected;
        // With false the map comes back even when there is no position to show, unlike in
        // SingleScreen.
        RestorePane(c, false, in.gpsFix);
        return c;
    }
    default:
        return Nothing();
    }
}

ViewChange SingleScreen(const ViewInput& in) {
    const ViewState& s = in.state;
    if (std::optional<ViewChange> left = LeaveSplitScreens(in)) {
        return *left;
    }
    switch (s.screenMode) {
    case kScreenTwoCameras: {
        ViewChange c = TwoCamerasToOne(in);
        // Bits 2-3 hold the pane content from before the second picture; they are copied down into
        // bits 0-1 and also kept, while the upper half is replaced. A state of 0x06 becomes 0x55:
        // 1 from the saved bits, 4 kept, and 0x50.
        c.state.paneState = static_cast<BYTE>(((s.paneState >> 2) & 0x3) | (s.paneState & 0x0C) | 0x50);
        return c;
    }
    case kScreenSurroundPlain:
    case kScreenSurroundOtherProjected:
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected: {
        ViewChange c = Acting(s);
        // The front camera stays on the screen as the single one, so it is settled before the
        // decode request that names it.
        c.state.singleCamera2 = s.frontCamera == 1 ? 1 : 0;
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::Camera, c.state.singleCamera2, true};
        c.state.screenMode = s.screenMode <= kScreenSurroundOtherProjected ? kScreenSurroundAlonePlain
                                                                           : kScreenSurroundAloneProjected;
        c.state.paneState = PaneRestored(s.paneState, s.screenMode);
        // The pane state was stored in the line above, as RestorePane needs. True lets the
        // placeholder stand in for a map without a position.
        RestorePane(c, true, in.gpsFix);
        c.Tip(kSwitch, "複数カメラ別画面表示");
        c.tips = TileTips::Crossed;
        return c;
    }
    default:
        return Nothing();
    }
}

ViewChange Split16(const ViewInput& in) {
    const ViewState& s = in.state;
    const BYTE mode = s.screenMode;
    // Recordings shown in these two modes have one picture, so their split needs no choice of
    // camera and leaves the tile buttons alone.
    if (mode == kScreenJpeg || mode == kScreenVideo) {
        ViewChange c = Acting(s);
        c.stop = Stop::SoundFrame;
        c.Geometry(Geo::SwitchMainTileView, 1);
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::LoadSplit16, 0};
        c.Disable(kFastForward).Disable(kFastReverse);
        if (mode == kScreenVideo) {
            c.Disable(kReverse);
        }
        c.Select(kSplit16).Deselect(kSingle);
        c.state.screenMode = mode == kScreenJpeg ? kScreenJpegSplit16 : kScreenVideoSplit16;
        return c;
    }
    // The range test counts on the surround modes having consecutive values, from the plain pair
    // up to the projected single camera.
    if (!(mode == kScreenTwoCameras || mode == kScreenOneCamera ||
          (mode >= kScreenSurroundPlain && mode <= kScreenSurroundAloneProjected))) {
        return Nothing();
    }
    ViewChange c = Acting(s);
    ViewState& n = c.state;
    if (mode == kScreenSurroundAloneProjected) {
        // In this mode the shown camera is named by singleCamera2. It is copied to frontCamera
        // first because the display type below is looked up by frontCamera.
        n.frontCamera = s.singleCamera2 != 0 ? 1 : 0;
    }
    if (mode >= kScreenSurroundOtherProjected) {
        // Has to be read before the types are cleared in the next line, since it tells whether the
        // 3D view must make way for the flat picture.
        const BYTE frontType = TypeOf(s.cameraTypes, n.frontCamera);
        n.cameraTypes = 0;
        if (frontType != 0) {
            c.Show(kPicture).Hide(kMainView);
        }
    }
    if (mode >= kScreenSurroundPlain) {
        // The second picture is hidden before the pane is restored; the other way round, a pane
        // that still holds it would end up empty.
        c.Hide(kSecondFrame).Hide(kSecondView);
        n.mouseMode = 2;
    }
    if (mode != kScreenOneCamera) {
        n.singleCamera2 = n.frontCamera == 1 ? 1 : 0;
    }
    // Worked out from the old pane state and the old mode, and stored before RestorePaneForSplit16
    // reads it from the change.
    n.paneState = PaneRestored(s.paneState, mode);
    RestorePaneForSplit16(c);
    n.screenMode = kScreenOneCameraSplit16;
    c.Select(kSplit16).Deselect(kSingle);
    const BYTE count = in.channelCount;
    const BYTE mask = in.channelMask;
    // A count of 1 is the case that needs care. With mask 2 just the second tile is enabled. With
    // mask 3 the first needs a rateUnit of 1 and the second a subRateUnit of 1, so a camera with
    // another rate unit cannot be picked for the split.
    const bool first = !(count == 1 && mask == 2) && !(count == 1 && mask == 3 && in.rateUnit != 1);
    const bool second = count == 2 || count == 3 || (count == 1 && mask == 2) ||
                        (count == 1 && mask == 3 && in.subRateUnit == 1);
    c.EnableIf(kTile0, first).EnableIf(kTile1, second).Disable(kTile2).Disable(kTile3);
    SelectTile(c, n.singleCamera2 != 0 ? 1 : 0);
    c.Tip(kSingle, "1画面表示");
    c.tips = TileTips::Show;
    c.stop = Stop::SoundFrame;
    // The split belongs to the view of the camera it shows: the sub view for the second camera,
    // the main view for the first.
    if (n.singleCamera2 != 0) {
        c.Geometry(Geo::SwitchSubTileView, 1);
    } else {
        c.Geometry(Geo::SwitchMainTileViewReset, 1);
    }
    c.scaleMask = {Mask::Unzoomed};
    c.decode = {Decode::Split16, n.singleCamera2};
    EnableFastButtons(c, false);
    c.Show(kSingle).Show(kSplit16);
    ShowFurtherCameraTiles(c, count);
    // The split replaces the surround screens, so their projection buttons and the switch go, and
    // the single and split buttons take their place.
    for (int id : kSurroundRow) {
        c.Hide(id);
    }
    c.Hide(kSwitch);
    return c;
}

ViewChange MultiCamera(const ViewInput& in) {
    const ViewState& s = in.state;
    const BYTE mode = s.screenMode;
    ViewChange c = Acting(s);
    ViewState& n = c.state;
    // With one recorded camera there is no second picture to add, so the command just ends the
    // split and goes to the one-camera mode.
    if (mode == kScreenOneCameraSplit16 && in.channelMask != 3) {
        const bool second = in.channelMask == 2;
        c.Select(kSingle).Deselect(kSplit16);
        OnlyTile(c, second ? 2 : 0);
        EnableFastButtons(c, true);
        c.stop = Stop::SoundFrame;
        if (second) {
            c.Geometry(Geo::SwitchSubTileView, 0);
        } else {
            c.Geometry(Geo::SwitchMainTileViewReset, 0);
        }
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::Camera, static_cast<BYTE>(second ? 1 : 0)};
        c.Disable(kSwitch);
        ShowFurtherCameraTiles(c, in.channelCount);
        n.screenMode = kScreenOneCamera;
    } else if (mode == kScreenOneCameraSplit16) {
        // The camera that was split up becomes the front one, and the layout and decode requests
        // below depend on it.
        n.frontCamera = s.singleCamera2 != 0 ? 1 : 0;
        c.Deselect(kSplit16);
        c.tips = TileTips::Move;
        SelectTile(c, s.subPictureCorner & 3);
        for (int tile : kTiles) {
            c.Enable(tile);
        }
        EnableFastButtons(c, true);
        c.stop = Stop::SoundFrame;
        c.Geometry(Geo::LayoutMainAndSub, n.frontCamera);
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::Frame, n.frontCamera};
        n.screenMode = kScreenTwoCameras;
    } else if (mode == kScreenOneCamera || mode == kScreenSurroundAlonePlain ||
               mode == kScreenSurroundAloneProjected) {
        if (mode == kScreenSurroundAloneProjected) {
            ShowLayoutRow(c);
        }
        if (in.channelMask != 3) {
            // Without a second camera the mode stays. From the projected mode the change is still
            // returned, because it already carries the layout row.
            return mode == kScreenSurroundAloneProjected ? c : Nothing();
        }
        n.frontCamera = s.singleCamera2 != 0 ? 1 : 0;
        c.tips = TileTips::Move;
        c.Tip(kSingle, "1画面表示");
        // The two-camera screen draws both cameras flat, so a projected picture is replaced by the
        // flat one and the display types are cleared.
        if (ShownType(s) != 0) {
            c.Show(kPicture).Hide(kMainView);
            n.mouseMode = 2;
        }
        n.cameraTypes = 0;
        c.Deselect(kSingle);
        c.stop = Stop::SoundFrame;
        c.Geometry(Geo::LayoutMainAndSub, n.frontCamera);
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::Frame, n.frontCamera, true};
        SelectTile(c, s.subPictureCorner & 3);
        c.Show(kTile1).Show(kTile3);
        for (int tile : kTiles) {
            c.Enable(tile);
        }
        n.screenMode = kScreenTwoCameras;
    } else if (mode >= kScreenSurroundPlain && mode <= kScreenSurroundBothProjected) {
        // These modes are left by giving the pane back, so nothing is done unless the pane is
        // holding the second picture.
        if ((s.paneState & 0x3) != 2) {
            return Nothing();
        }
        c.Hide(kSecondFrame).Hide(kSecondView).Show(kPicture).Hide(kMainView);
        n.cameraTypes = 0;
        n.singleCamera2 = s.frontCamera != 0 ? 1 : 0;
        // PaneRestored gets the old state and mode, and its result must be in the change before
        // RestorePane reads it.
        n.paneState = PaneRestored(s.paneState, mode);
        RestorePane(c, true, in.gpsFix);
        c.tips = TileTips::Move;
        c.Tip(kSingle, "1画面表示");
        for (int tile : kTiles) {
            c.Enable(tile);
        }
        c.Show(kTile1).Show(kTile3);
        SelectTile(c, s.subPictureCorner & 3);
        n.screenMode = kScreenTwoCameras;
        c.Geometry(Geo::LayoutMainAndSub, s.frontCamera);
        c.Geometry(Geo::RecomputeMainCamera, s.frontCamera, 0, 1);
        c.scaleMask = {Mask::Plain};
        c.stop = Stop::SoundFrame;
        c.decode = {Decode::Frame, s.frontCamera, true};
    } else {
        return Nothing();
    }
    if (n.screenMode == kScreenTwoCameras || n.screenMode == kScreenOneCamera) {
        ShowLayoutRow(c);
    }
    return c;
}

// The separate screens from a single camera layout: the new mode by which cameras are projected,
// each projected camera's view rebuilt.
void SeparateFromSingle(const ViewInput& in, ViewChange& c) {
    const ViewState& s = in.state;
    ViewState& n = c.state;
    c.stop = Stop::SoundFrame;
    // One camera gives no pair of projections to choose from. The mode is left as it is, and the
    // callers raise it if it lies below the surround modes.
    if (in.channelMask != 3) {
        const BYTE row = in.channelMask == 2 ? 1 : 0;
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::Camera, row, true};
        return;
    }
    // The single camera moves to the front. The mode choice and the view choice below both depend
    // on this value.
    n.frontCamera = s.singleCamera2 != 0 ? 1 : 0;
    c.Geometry(Geo::LayoutMainAndSub, n.frontCamera);
    c.Geometry(Geo::RecomputeMainCamera, n.frontCamera, 1, 0);
    const BYTE first = TypeOf(s.cameraTypes, 0);
    const BYTE second = TypeOf(s.cameraTypes, 1);
    const bool firstProjected = first >= 2;
    const bool secondProjected = second >= 2;
    // A projected camera has its bit cleared: bit 0 for the first and bit 1 for the second, so
    // 0xFC stands for both projected and 0xFF for neither.
    BYTE mask = 0xFF;
    if (s.cameraTypes < 2 || (!firstProjected && !secondProjected)) {
        n.screenMode = kScreenSurroundPlain;
    } else if (!firstProjected) {
        // The mode says whether the front or the other camera is projected, not which camera it
        // is. With just the second projected, the first in front gives the other-projected mode
        // and the second in front gives the front-projected one.
        n.screenMode = n.frontCamera == 0 ? kScreenSurroundOtherProjected : kScreenSurroundFrontProjected;
        mask = 0xFD;
    } else if (!secondProjected) {
        n.screenMode = n.frontCamera == 0 ? kScreenSurroundFrontProjected : kScreenSurroundOtherProjected;
        mask = 0xFE;
    } else {
        n.screenMode = kScreenSurroundBothProjected;
        mask = 0xFC;
    }
    for (BYTE camera = 0; camera < 2; ++camera) {
        const BYTE type = camera == 0 ? first : second;
        if (type < 2) {
            continue;
        }
        // The front camera is drawn in the main view and the other in the second, so the views
        // change places with frontCamera.
        const View view = camera == n.frontCamera ? View::Main : View::Second;
        c.On(view, D3d::BuildMesh, type).On(view, D3d::ApplyCamera, type);
    }
    c.scaleMask = {Mask::Plain, mask};
    c.decode = {Decode::Frame, n.frontCamera, true};
}

// What the six models' separate screens end with.
void SeparateScreenRow(const ViewInput& in, ViewChange& c) {
    // Reads the new state, so the caller must have settled singleCamera2, frontCamera and
    // cameraTypes before this call.
    const ViewState& n = c.state;
    c.Tip(kSwitch, "1画面表示");
    // With tiles 1 and 3 hidden, tile 0 stands for the first camera and tile 2 for the second, as
    // the selection below shows.
    c.Hide(kSingle).Hide(kSplit16).Hide(kTile1).Hide(kTile3);
    for (int id : kSurroundRow) {
        c.Show(id);
    }
    c.Enable(kTile2);
    if (n.singleCamera2 == 0) {
        c.Select(kTile0).Deselect(kTile2);
    } else {
        c.Select(kTile2).Deselect(kTile0);
    }
    SelectSurroundButton(c, ShownType(n), false);
    // The switch leads back and forth between one and two pictures, so it needs both cameras
    // recorded.
    c.Show(kSwitch).EnableIf(kSwitch, in.channelMask == 3);
    c.tips = TileTips::Crossed;
    // Set here because DecideLayout returns the separate-screen result directly, before its own
    // default repaint.
    c.repaint = Repaint::Window;
}

// The tile of a camera without pictures stays disabled with the switch.
void DisableMissingCamera(const ViewInput& in, ViewChange& c) {
    // Has to run after SeparateScreenRow, which enables the third tile and would undo this.
    if (in.channelMask == 1) {
        c.Disable(kSwitch).Disable(kTile2);
    } else if (in.channelMask == 2) {
        c.Disable(kSwitch).Disable(kTile0);
    }
}

ViewChange SeparateScreenSixModels(const ViewInput& in) {
    const ViewState& s = in.state;
    ViewChange c = Acting(s);
    ViewState& n = c.state;
    switch (s.screenMode) {
    // Both cameras are already on the screen in this mode, so the second one moves to the pane
    // without a stop or a new decode.
    case kScreenTwoCameras:
        TakeSecondPane(c);
        n.screenMode = kScreenSurroundPlain;
        n.cameraTypes = 0;
        n.paneState = PaneEntered(s.paneState, 4);
        c.Geometry(Geo::RecomputeMainCamera, s.frontCamera, 1, 0);
        n.singleCamera2 = s.frontCamera == 1 ? 1 : 0;
        break;
    case kScreenOneCameraSplit16:
        c.stop = Stop::SoundFrame;
        // With both cameras the one that was split up goes to the front and the other fills the
        // pane.
        if (in.channelMask == 3) {
            n.screenMode = kScreenSurroundPlain;
            n.frontCamera = s.singleCamera2 != 0 ? 1 : 0;
            c.Geometry(Geo::LayoutMainAndSub, n.frontCamera);
            c.Geometry(Geo::RecomputeMainCamera, n.frontCamera, 1, 1);
            c.scaleMask = {Mask::Plain};
            c.decode = {Decode::Frame, n.frontCamera};
            TakeSecondPane(c);
        } else {
            const bool second = in.channelMask == 2;
            n.screenMode = kScreenSurroundAlonePlain;
            c.Geometry(second ? Geo::SwitchSubTileView : Geo::SwitchMainTileViewReset, 0);
            c.scaleMask = {Mask::Plain};
            c.decode = {Decode::Camera, static_cast<BYTE>(second ? 1 : 0)};
            // There is no second picture, so the pane gets the placeholder instead of the second
            // view's frame.
            c.Show(kSidePane).Hide(kMapPane).Hide(kSecondFrame).Hide(kSecondView);
        }
        n.cameraTypes = 0;
        c.Deselect(kSplit16);
        EnableFastButtons(c, true);
        // The types were cleared just above, so the projection row goes back to kGlobal and the
        // other five buttons are released.
        c.Select(kGlobal);
        for (int id : {kFlat, kPano, kRing, kDome, kVrPano}) {
            c.Deselect(id);
        }
        // Uses the new screen mode, which differs between the two branches above, so it has to
        // come after them.
        n.paneState = PaneEntered(s.paneState, n.screenMode);
        break;
    case kScreenOneCamera:
    case kScreenSurroundAlonePlain:
    case kScreenSurroundAloneProjected:
        SeparateFromSingle(in, c);
        TakeSecondPane(c);
        // Lifts the one-camera mode, which SeparateFromSingle leaves alone when one camera was
        // recorded. The surround single modes have higher values and pass unchanged.
        if (n.screenMode < kScreenSurroundPlain) {
            n.screenMode = kScreenSurroundPlain;
        }
        n.paneState = PaneEntered(s.paneState, n.screenMode);
        break;
    default:
        return Nothing();
    }
    SeparateScreenRow(in, c);
    if (s.screenMode != kScreenTwoCameras && s.screenMode != kScreenOneCameraSplit16) {
        DisableMissingCamera(in, c);
    }
    return c;
}

ViewChange SeparateScreenOtherModels(const ViewInput& in) {
    const ViewState& s = in.state;
    ViewChange c = Acting(s);
    ViewState& n = c.state;
    const BYTE mode = s.screenMode;
    // A single surround camera takes one of two ways here. When IsRawSurround holds, it goes
    // through SeparateFromSingle, which can keep projections; otherwise it is treated like an
    // ordinary one-camera screen and ends in the plain mode.
    const bool fromSingle =
        (mode == kScreenSurroundAlonePlain || mode == kScreenSurroundAloneProjected) && !IsRawSurround(in);
    if (mode == kScreenSurroundAlonePlain || mode == kScreenSurroundAloneProjected) {
        if (!fromSingle) {
            SeparateFromSingle(in, c);
            TakeSecondPane(c);
            if (n.screenMode < kScreenSurroundPlain) {
                n.screenMode = kScreenSurroundPlain;
            }
            n.paneState = PaneEntered(s.paneState, n.screenMode);
            c.Tip(kSwitch, "1画面表示");
            c.tips = TileTips::Crossed;
            c.repaint = Repaint::Window;
            DisableMissingCamera(in, c);
            // Returns early because the shared ending below would disable tile 2 and force the
            // plain mode over the one just chosen.
            return c;
        }
    }
    if (mode == kScreenTwoCameras || mode == kScreenOneCamera || fromSingle) {
        c.stop = Stop::SoundFrame;
        c.scaleMask = {Mask::Plain};
        if (in.channelMask == 3) {
            c.Geometry(Geo::LayoutMainAndSub, s.frontCamera);
            c.Geometry(Geo::RecomputeMainCamera, s.frontCamera, 1, 0);
            c.decode = {Decode::Frame, s.frontCamera};
            c.Enable(kTile0).Enable(kTile1);
            n.singleCamera2 = s.frontCamera == 1 ? 1 : 0;
            SelectTile(c, n.singleCamera2);
        } else {
            // With one camera recorded, the mask alone picks the picture and the tile; the front
            // and single flags are not consulted.
            const bool second = in.channelMask == 2;
            c.decode = {Decode::Camera, static_cast<BYTE>(second ? 1 : 0)};
            c.EnableIf(kTile0, !second).EnableIf(kTile1, second);
            SelectTile(c, second ? 1 : 0);
        }
    } else if (mode == kScreenOneCameraSplit16) {
        c.stop = Stop::SoundFrame;
        c.scaleMask = {Mask::Plain};
        if (in.channelMask == 3) {
            SelectTile(c, s.singleCamera2 != 0 ? 1 : 0);
            // The camera of the split goes to the front before the layout, camera and decode
            // requests, which all name it.
            n.frontCamera = s.singleCamera2;
            c.Geometry(Geo::LayoutMainAndSub, n.frontCamera);
            c.Geometry(Geo::RecomputeMainCamera, n.frontCamera, 1, 0);
            c.decode = {Decode::Frame, n.frontCamera};
            c.Enable(kTile0).Enable(kTile1);
        } else {
            const bool second = in.channelMask == 2;
            c.Geometry(second ? Geo::SwitchSubTileView : Geo::SwitchMainTileViewReset, 0);
            c.decode = {Decode::Camera, static_cast<BYTE>(second ? 1 : 0)};
            OnlyTile(c, second ? 1 : 0);
        }
        c.Deselect(kSplit16);
    } else {
        // Other modes keep their layout and state and are just drawn again, where the six models'
        // function answers Nothing().
        ViewChange redraw = Acting(s);
        redraw.repaint = Repaint::TilesAndWindow;
        return redraw;
    }
    c.Disable(kTile2).Disable(kTile3);
    TakeSecondPane(c);
    n.screenMode = kScreenSurroundPlain;
    // Saves the current pane content in bits 2-3 and puts 2, the second picture, in bits 0-1; the
    // upper bits are dropped. A pane showing the map, 0x01, becomes 0x06, and SingleScreen later
    // copies the saved 1 back down.
    n.paneState = static_cast<BYTE>(((s.paneState & 0x3) << 2) | 0x2);
    c.Tip(kSwitch, "1画面表示");
    c.tips = TileTips::Show;
    c.repaint = Repaint::TilesAndWindow;
    return c;
}

} // namespace

bool IsSeparateScreenModel(int modelNumber) {
    const RecorderModel* model = FindRecorderModel(modelNumber);
    // A number without an entry in the model table counts as one of the other models.
    return model != nullptr && model->series == ModelSeries::WLM;
}

ViewChange DecideLayout(LayoutCommand command, const ViewInput& in) {
    // The continuous log and the separate windows keep their screens.
    if (!in.recordingOpen || in.state.screenMode == kScreenContinuousLog ||
        in.state.screenMode == kScreenSeparateWindows) {
        return Nothing();
    }
    ViewChange c;
    switch (command) {
    case LayoutCommand::SingleToggle:
        c = SingleToggle(in);
        break;
    case LayoutCommand::SingleScreen:
        c = SingleScreen(in);
        break;
    case LayoutCommand::Split16:
        c = Split16(in);
        break;
    case LayoutCommand::MultiCamera:
        c = MultiCamera(in);
        break;
    case LayoutCommand::SeparateScreen:
        // Returned directly because both functions set their own repaint; the default further down
        // is for the other four commands.
        return IsSeparateScreenModel(in.modelNumber) ? SeparateScreenSixModels(in)
                                                     : SeparateScreenOtherModels(in);
    }
    // Fills in a repaint for changes that act but name none, so the functions above need not set
    // it; a change that does not act gets none.
    if (c.acts && c.repaint == Repaint::None) {
        c.repaint = Repaint::Window;
    }
    return c;
}

bool SingleMultiToggleTarget(const ViewInput& in, LayoutCommand& command) {
    // The toggle needs both cameras. On false, command is left untouched, so the caller must check
    // the result before using it.
    if (!in.recordingOpen || in.channelCount == 0 || in.channelMask != 3) {
        return false;
    }
    const BYTE mode = in.state.screenMode;
    // Modes that show both cameras go to the single screen, and the remaining ones go to the
    // separate screens.
    command =
        mode == kScreenTwoCameras || (mode >= kScreenSurroundPlain && mode <= kScreenSurroundBothProjected)
            ? LayoutCommand::SingleScreen
            : LayoutCommand::SeparateScreen;
    return true;
}

} // namespace viewcmd
