/*
 * Decides what happens to the main window and the remaining window when a separate camera window
 * closes. DecideWindowReturn picks the view that receives the closing window's state, then
 * branches: with the other window still open it only asks OtherWindowLayout for that window's new
 * layout, otherwise Restore builds a full ViewChange for the main window. Restore fixes the camera
 * types and screen mode first, because the buttons, scale mask, decode and 3D steps are all
 * derived from them. RedrawDecode stands apart and maps a screen mode to the decode that refreshes
 * it.
 */
#include "app/commands/window_return_rules.h"

#include "app/commands/view_ids.h"
#include "cardformat/recorder_models.h"
#include "views/screen_modes.h"

namespace viewcmd {

namespace {

using namespace ids;

// The fisheye type of the separate windows, which the main window shows as the plain picture.
constexpr BYTE kWindowFisheye = 1;

// Each nibble is tested on its own, so 0x21 becomes 0x20, 0x13 becomes 0x03 and 0x11 becomes 0.
BYTE ClearWindowFisheye(BYTE types) {
    if ((types & 0x0F) == kWindowFisheye) {
        types = static_cast<BYTE>(types & 0xF0);
    }
    if ((types >> 4) == kWindowFisheye) {
        types = static_cast<BYTE>(types & 0x0F);
    }
    return types;
}

bool OffersBackup(const WindowReturnInput& in) {
    return IsCopyEditable(in.modelNumber) || (in.sourceIsCard && in.modelNumber != -1);
}

// Reads the types from c.state, not from the input, so Restore must have cleared the window
// fisheye before calling this. Group 0x2000 gets only the common buttons after the switch.
void EnableControls(const WindowReturnInput& in, ViewChange& c) {
    const ViewInput& v = in.view;
    switch (v.group) {
    case 0x1000:
        if (v.videoKind == 2) {
            c.Enable(kDisplayMode);
            // Layouts 4 and 5 use the single and 16-split buttons, so the surround row replaces
            // them only for the other layouts.
            if (in.layout != 4 && in.layout != 5) {
                c.Hide(kSingle).Hide(kSplit16);
                for (int id : kSurroundRow) {
                    c.Show(id);
                }
                c.Show(kSwitch);
            }
            c.Enable(kSingle).Enable(kSplit16).Enable(kNightModeSecond);
        }
        break;
    case 0x3000:
        c.Enable(kDisplayMode);
        for (int id :
             {kWideFisheye, kWideFlat, kWideDual, kWideVr, kNightMode, kSeparateWindow, kSingle, kSplit16}) {
            c.Enable(id);
        }
        break;
    case 0x2000:
        break;
    default:
        if (IsRawSurround(v)) {
            if (v.videoKind == 2 && (v.listType & 0x0F) != 4) {
                c.Enable(kDisplayMode);
            }
            ShowSurroundRow(c);
            SelectSurroundButton(c, TypeOf(c.state.cameraTypes, 0), false);
        } else {
            c.Enable(kSingle).Enable(kSplit16);
        }
        break;
    }
    for (int id : {kStillConvert, kPrint, kMovieConvert, kReport}) {
        c.Enable(id);
    }
    if (OffersBackup(in)) {
        c.Enable(kBackup);
    }
    c.Enable(kFileList).Enable(kPlayList).Enable(kTriggerList);
}

// n refers to the plan's own state, so each later step sees the corrections made before it.
// Controls are appended in order, and later entries are meant to override those EnableControls
// added.
ViewChange Restore(const WindowReturnInput& in) {
    const ViewInput& v = in.view;
    ViewState start = v.state;
    start.cameraTypes = in.displayTypes;
    ViewChange c = Acting(start);
    ViewState& n = c.state;
    // The one-camera layouts come back showing the camera that is in front, whichever camera they
    // showed before.
    n.singleCamera2 = v.state.frontCamera != 0 ? 1 : 0;
    n.cameraTypes = ClearWindowFisheye(in.displayTypes);
    EnableControls(in, c);
    c.stop = Stop::SoundFrame;
    n.screenMode = in.layout;
    // This is the fallback. Most modes below replace it with a mask from the geometry; it survives
    // for modes without a case of their own and for type 7 in mode 14.
    c.scaleMask = {Mask::Fixed, in.keptScaleMask};
    switch (in.layout) {
    case 4:
        for (int tile : kTiles) {
            c.Enable(tile);
        }
        break;
    case 5:
        c.EnableIf(kTile0, v.channelMask != 2).EnableIf(kTile1, v.channelMask != 1);
        break;
    case 9:
    case 10:
    case 11:
    case 12:
        // The second picture needs pictures from both cameras; with one camera the side pane keeps
        // its content.
        if (v.channelMask == 3) {
            c.Show(kSecondFrame).Show(kSecondView).Hide(kSidePane).Hide(kMapPane);
            // Sets bits 0-1 to 2 and keeps the rest, so 0x45 becomes 0x46.
            n.paneState = static_cast<BYTE>((n.paneState & 0xFE) | 0x2);
        }
        break;
    case 13:
        // The type may have been changed in the separate window, so the plain and projected forms
        // of the one-camera layout are exchanged to match it: 13 with type 3 turns projected, 14
        // with type 0 turns plain.
        if (ShownType(n) > 1) {
            n.screenMode = kScreenSurroundAloneProjected;
        }
        break;
    case 14:
        if (ShownType(n) < 2) {
            n.screenMode = kScreenSurroundAlonePlain;
        }
        break;
    default:
        break;
    }
    // Taken after the exchange above; in.layout may no longer be the mode in force.
    const BYTE mode = n.screenMode;
    if (v.group == 0x1000 && mode != 5 && !(mode >= 9 && mode <= 14)) {
        c.Show(kSingle).Show(kSplit16);
    }
    // In these layouts the second camera's tile is kTile2, not kTile1. With a single camera there
    // is nothing to switch to, hence the disabled switch.
    if (mode >= 9 && mode <= 14) {
        if (v.channelMask == 1) {
            c.Enable(kTile0).Disable(kSwitch);
        } else if (v.channelMask == 2) {
            c.Enable(kTile2).Disable(kSwitch);
        } else {
            c.Enable(kTile0).Enable(kTile2);
        }
        c.Hide(kTile1).Hide(kTile3);
        if (n.singleCamera2 == 0) {
            c.Select(kTile0).Deselect(kTile2);
        } else {
            c.Select(kTile2).Deselect(kTile0);
        }
        c.Tip(kTile0, "カメラ1表示").Tip(kTile2, "カメラ2表示");
    }
    const BYTE front = n.frontCamera != 0 ? 1 : 0;
    const BYTE other = front != 0 ? 0 : 1;
    const BYTE shown = n.singleCamera2 != 0 ? 1 : 0;
    switch (mode) {
    case 4:
    case 9:
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::Frame, front};
        break;
    case 5:
    case 13:
        c.scaleMask = {Mask::Plain};
        c.decode = {Decode::Camera, shown};
        break;
    case 10: {
        const BYTE type = TypeOf(n.cameraTypes, other);
        c.On(View::Second, D3d::BuildMesh, type);
        // The projected camera loses its bit in the mask: 0xFE clears bit 0 for the first camera,
        // 0xFD clears bit 1 for the second. With the first camera in front, the other is the
        // second and gets 0xFD.
        c.scaleMask = {Mask::Plain, static_cast<BYTE>(other == 0 ? 0xFE : 0xFD)};
        if (type != 0) {
            c.On(View::Second, D3d::ApplyCamera, type);
        }
        c.decode = {Decode::Frame, front};
        break;
    }
    case 11: {
        const BYTE type = TypeOf(n.cameraTypes, front);
        c.On(View::Main, D3d::BuildMesh, type);
        c.scaleMask = {Mask::Plain, static_cast<BYTE>(front == 0 ? 0xFE : 0xFD)};
        if (type != 0) {
            c.On(View::Main, D3d::ApplyCamera, type);
        }
        c.decode = {Decode::Frame, front};
        c.Hide(kPicture).Show(kMainView);
        break;
    }
    case 12: {
        // Both cameras are projected, so both of their bits are cleared.
        c.scaleMask = {Mask::Plain, 0xFC};
        c.decode = {Decode::Frame, front};
        const BYTE frontType = TypeOf(n.cameraTypes, front);
        const BYTE otherType = TypeOf(n.cameraTypes, other);
        c.On(View::Main, D3d::BuildMesh, frontType).On(View::Main, D3d::ApplyCamera, frontType);
        c.On(View::Second, D3d::BuildMesh, otherType).On(View::Second, D3d::ApplyCamera, otherType);
        c.Hide(kPicture).Show(kMainView);
        break;
    }
    case 14: {
        const BYTE type = ShownType(n);
        // Type 7 builds no mesh here and leaves the kept scale mask in place.
        if (type == 7) {
            c.On(View::Main, D3d::ApplyCamera, 7);
        } else {
            c.scaleMask = {Mask::Plain, static_cast<BYTE>(shown == 0 ? 0xFE : 0xFD)};
            c.On(View::Main, D3d::BuildMesh, type);
            if (type != 0) {
                c.On(View::Main, D3d::ApplyCamera, type);
            }
        }
        c.decode = {Decode::Camera, shown};
        c.Hide(kPicture).Show(kMainView);
        break;
    }
    default:
        break;
    }
    // Comes after EnableControls so that the shown camera's type overrides the selection made
    // there from the first camera's type. A type without a button, such as 7, selects Global.
    SelectSurroundButton(c, ShownType(n), true);
    c.repaint = Repaint::WindowAlways;
    return c;
}

} // namespace

DecodeStep RedrawDecode(const ViewState& state) {
    switch (state.screenMode) {
    case kScreenTwoCameras:
    case kScreenSurroundPlain:
    case kScreenSurroundOtherProjected:
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected:
        return {Decode::Frame, state.frontCamera};
    case kScreenOneCamera:
    case kScreenSurroundAlonePlain:
    case kScreenSurroundAloneProjected:
        return {Decode::Camera, static_cast<BYTE>(state.singleCamera2 != 0 ? 1 : 0)};
    case kScreenOneCameraSplit16:
        return {Decode::Split16, static_cast<BYTE>(state.singleCamera2 != 0 ? 1 : 0)};
    default:
        return {Decode::Redecode, 0};
    }
}

// In layouts 9 to 12 neither camera, the other one, the front one or both are projected. A closing
// fisheye window makes its camera plain, any other type makes it projected, and the second camera
// of the pair keeps its form. For example, layout 10 with the front camera closing as type 3 gives
// 12, and layout 12 with it closing as fisheye gives 10. Layout 4 counts as 9. The gesture is
// taken only when the front camera's form changes.
BYTE OtherWindowLayout(BYTE otherLayout, BYTE closingType, BYTE closingCamera, BYTE frontCamera,
                       bool& takesMouse) {
    takesMouse = false;
    const bool fisheye = closingType == kWindowFisheye;
    // Whether the closing window shows the camera in front.
    const bool frontCloses = closingCamera == (frontCamera != 0 ? 1 : 0);
    auto marked = [&takesMouse](BYTE layout) {
        takesMouse = true;
        return layout;
    };
    switch (otherLayout) {
    case 4:
    case 9:
        if (fisheye) {
            return otherLayout;
        }
        return frontCloses ? marked(11) : 10;
    case 10:
        if (!fisheye) {
            return frontCloses ? marked(12) : otherLayout;
        }
        return frontCloses ? otherLayout : 9;
    case 11:
        if (!fisheye) {
            return frontCloses ? otherLayout : 12;
        }
        return frontCloses ? marked(9) : otherLayout;
    case 12:
        if (!fisheye) {
            return otherLayout;
        }
        return frontCloses ? marked(10) : 11;
    default:
        return otherLayout;
    }
}

WindowReturn DecideWindowReturn(const WindowReturnInput& in) {
    WindowReturn r;
    const ViewState& s = in.view.state;
    const BYTE k = in.camera != 0 ? 1 : 0;
    const BYTE closingType = TypeOf(in.displayTypes, k);
    // The rank follows the camera in front, not the camera number: camera 1 goes to the main view
    // when frontCamera is set.
    r.target = k == (s.frontCamera != 0 ? 1 : 0) ? View::Main : View::Second;
    r.resetFisheyeZoom = closingType == kWindowFisheye;
    if (in.otherOpen) {
        bool takesMouse = false;
        r.otherLayout = OtherWindowLayout(in.otherLayout, closingType, k, s.frontCamera, takesMouse);
        r.takeMouseMode = takesMouse;
        r.otherTakesScaleMask = k == 1;
    }
    // In a one-camera layout the shown camera's window also hands over its gesture, even while the
    // other window stays open. The test uses the state from before Restore resets singleCamera2.
    if ((in.layout == 13 || in.layout == 14) && k == (s.singleCamera2 != 0 ? 1 : 0)) {
        r.takeMouseMode = true;
    }
    if (!in.otherOpen) {
        r.restores = true;
        r.restore = Restore(in);
        if (r.takeMouseMode) {
            // Replaces the five gesture bits and keeps the upper three: 0x42 with a closing 0x03
            // gives 0x43. It has to follow Restore, which fills in the whole state.
            r.restore.state.mouseMode =
                static_cast<BYTE>((r.restore.state.mouseMode & 0xE0) | (in.mouseMode & 0x1F));
        }
    }
    return r;
}

} // namespace viewcmd
