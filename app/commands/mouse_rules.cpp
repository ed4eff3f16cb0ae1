/*
 * Turns mouse input over the main window into decisions, from the arguments alone and with no
 * state kept between calls. PressMouseMode tests a press against the picture and side pane
 * rectangles and rewrites the gesture and place bits of the mouse-mode byte. The two wheel
 * functions translate a ViewState into a WheelZoom: what to zoom, plus the mask and decode step
 * that go with it. Drags and direction buttons are plain integer arithmetic.
 */
#include "app/commands/mouse_rules.h"

#include "views/screen_modes.h"

#include <cmath>
#include <cstdlib>

namespace mousecmd {

namespace {

using viewcmd::Decode;
using viewcmd::DecodeStep;
using viewcmd::Mask;
using viewcmd::ScaleMask;
using viewcmd::ViewState;

// The gesture is ORed in unmasked, so it must fit the low five bits; bits 5 to 7 of mode survive.
BYTE WithGesture(BYTE mode, BYTE gesture) {
    return static_cast<BYTE>((mode & ~kGestureMask) | gesture);
}

BYTE Gesture(BYTE mode) {
    return static_cast<BYTE>(mode & kGestureMask);
}

// Move and turn of a flat picture become look-around and roll over a 3D view, and back.
BYTE ToView(BYTE mode) {
    // 0x42 becomes 0x44; gestures 4 and 5 pass unchanged, so a second call has no effect.
    switch (Gesture(mode)) {
    case 2:
        return WithGesture(mode, 4);
    case 3:
        return WithGesture(mode, 5);
    default:
        return mode;
    }
}

BYTE ToFlat(BYTE mode) {
    switch (Gesture(mode)) {
    case 4:
        return WithGesture(mode, 2);
    case 5:
        return WithGesture(mode, 3);
    default:
        return mode;
    }
}

BYTE SidePaneView(BYTE mode) {
    return WithGesture(mode, Gesture(mode) == 3 ? 5 : 4);
}

BYTE InSidePane(BYTE mode) {
    // A press in the pane may have missed the picture area and been marked outside already, so
    // that bit has to go.
    return static_cast<BYTE>((mode | kSidePress) & ~kOutside);
}

} // namespace

CRect PictureArea(DWORD group) {
    switch (group) {
    case 0x2000:
        // Overlaps the side pane at x 665 to 1014, y 431 to 550, so PressMouseMode has to choose
        // between the two.
        return CRect(14, 71, 1015, 551);
    case 0x3000:
        return CRect(45, 71, 505, 758);
    default:
        return CRect(14, 71, 654, 551);
    }
}

CRect SidePaneArea() {
    return CRect(665, 431, 1015, 758);
}

bool Inside(const CRect& area, CPoint point) {
    return area.PtInRect(point);
}

BYTE PressMouseMode(BYTE mouseMode, bool recordingOpen, BYTE screenMode, DWORD group, CPoint point) {
    if (!recordingOpen) {
        return static_cast<BYTE>(mouseMode | kOutside);
    }
    const bool inPicture = Inside(PictureArea(group), point);
    BYTE mode =
        inPicture ? static_cast<BYTE>(mouseMode & ~kOutside) : static_cast<BYTE>(mouseMode | kOutside);
    // In these layouts even a press inside the picture area counts as outside. None of them has a
    // case in the switch below, so the bit stays set.
    if (screenMode == kScreenJpegSplit16 || screenMode == kScreenContinuousLog ||
        screenMode == kScreenOneCameraSplit16 || screenMode == kScreenVideoSplit16 ||
        screenMode == kScreenSeparateWindows) {
        mode |= kOutside;
    }
    // Runs before the pane test; for a press in the pane the switch undoes it with ToFlat, so
    // gesture 2 goes to 4 and back to 2.
    if (screenMode == kScreenSurroundFrontProjected) {
        mode = ToView(mode);
    }
    if (!Inside(SidePaneArea(), point)) {
        return mode;
    }
    switch (screenMode) {
    case kScreenSurroundPlain:
        return InSidePane(ToFlat(mode));
    case kScreenSurroundOtherProjected:
        // The front picture wins the overlap: with group 0x2000 a press at (700, 500) stays in the
        // picture, while the other three layouts here give it to the pane.
        if (inPicture) {
            return ToFlat(mode);
        }
        return InSidePane(SidePaneView(mode));
    case kScreenSurroundBothProjected:
        return InSidePane(SidePaneView(mode));
    case kScreenSurroundFrontProjected:
        return InSidePane(ToFlat(mode));
    default:
        return mode;
    }
}

BYTE TargetCamera(BYTE screenMode, BYTE frontCamera, BYTE singleCamera2, bool sidePanePress, BYTE paneState,
                  bool forMenu) {
    const BYTE swap = frontCamera != 0 ? 1 : 0;
    switch (screenMode) {
    case kScreenTwoCameras:
    case kScreenSurroundPlain:
        if (sidePanePress && (paneState & 0x3) == 2) {
            return swap != 0 ? 0 : 1;
        }
        return swap;
    case kScreenSurroundOtherProjected:
        return swap;
    case kScreenOneCamera:
    case kScreenSurroundAlonePlain:
        return singleCamera2 != 0 ? 1 : 0;
    case kScreenOneCameraSplit16:
        return forMenu && singleCamera2 != 0 ? 1 : 0;
    default:
        return 0;
    }
}

CRect RubberBand(CPoint press, CPoint cursor, const CRect& frame) {
    const int dx = cursor.x - press.x;
    const int dy = cursor.y - press.y;
    const int sx = dx < 0 ? -1 : 1;
    const int sy = dy < 0 ? -1 : 1;
    int w = std::abs(dx);
    int h = std::abs(dy);
    // The longer side of the drag sets the other, width winning a tie: 100 by 30 gives 100 by 75,
    // and 30 by 90 gives 120 by 90.
    if (w >= h) {
        h = w * 3 / 4;
    } else {
        w = h * 4 / 3;
    }
    // Room from the press to the frame's edge in the band's direction.
    const int roomX = sx > 0 ? frame.right - press.x : press.x - frame.left;
    const int roomY = sy > 0 ? frame.bottom - press.y : press.y - frame.top;
    // Each clamp recomputes the other side to hold 4:3: with 40 pixels of room, 100 by 75 shrinks
    // to 40 by 30. The height clamp can only narrow the width further, so the width limit still
    // holds after it. A press beyond the frame's edge has negative room and gives an empty band.
    if (w > roomX) {
        w = std::max(roomX, 0);
        h = w * 3 / 4;
    }
    if (h > roomY) {
        h = std::max(roomY, 0);
        w = h * 4 / 3;
    }
    return CRect(press.x, press.y, press.x + sx * w, press.y + sy * h);
}

int RollOfDrag(int h, bool first, bool second) {
    if (first) {
        // With both flags a drag of 30 gives -150 and then 210. Only this branch lifts negative
        // results; the others can return them, such as -30 for a drag of 30 with neither flag.
        int roll = second ? h - 180 : h;
        return roll < 0 ? roll + 360 : roll;
    }
    if (second) {
        const int roll = 180 - h;
        // Same as roll - 360: h = -200 gives 380 and returns 20.
        return roll > 359 ? -h - 180 : roll;
    }
    return -h;
}

int NudgeStep(int zoom, BYTE mode, int angle) {
    if (zoom <= 0) {
        return 0;
    }
    if (zoom > 2048) {
        // The step shrinks as the zoom grows, 5 at 4096 and 2 at 8192. Past 20480 the division
        // yields 0, hence the lower bound of 1.
        return std::max(20480 / zoom, 1);
    }
    if ((mode & 0x8) != 0 && angle != 0 && angle != 180) {
        // The zoom is at most 2048 here, so the quotient is at least 10 and needs no lower bound.
        return 20480 / zoom;
    }
    return 0;
}

WheelZoom VideoAreaWheel(const ViewState& s) {
    WheelZoom z;
    const BYTE swap = s.frontCamera != 0 ? 1 : 0;
    const BYTE row = s.singleCamera2 != 0 ? 1 : 0;
    // The limit argument counts only for the main camera; the extra camera gets 0 whatever is
    // passed.
    auto camera = [&z](bool extra, int size, BYTE limit) {
        z.target = extra ? WheelTarget::ExtraCamera : WheelTarget::MainCamera;
        z.sizeCode = size;
        z.limitFlag = extra ? 0 : limit;
    };
    switch (s.screenMode) {
    case kScreenJpegSplit16:
    case kScreenVideoSplit16:
        camera(false, 2, 0);
        break;
    case kScreenTwoCameras:
    case kScreenSurroundPlain:
        camera(swap != 0, 0, 1);
        z.mask = {Mask::Plain};
        z.decode = {Decode::Frame, swap, true};
        break;
    case kScreenOneCamera:
    case kScreenSurroundAlonePlain:
        camera(row != 0, 0, 1);
        z.mask = {Mask::Plain};
        z.decode = {Decode::Camera, row, true};
        break;
    case kScreenOneCameraSplit16:
        camera(row != 0, 2, 1);
        z.mask = {Mask::Plain};
        z.decode = {Decode::Split16, row, true};
        break;
    case kScreenSurroundOtherProjected:
        camera(swap != 0, 0, 1);
        // The cleared bit is that of the camera drawn as a 3D view, bit 0 for the first and bit 1
        // for the second. Unswapped, the second one is projected here, hence 0xFD; with the front
        // projected it is the reverse, and 0xFC clears both.
        z.mask = {Mask::Plain, static_cast<BYTE>(swap != 0 ? 0xFE : 0xFD)};
        z.decode = {Decode::Frame, swap, true};
        break;
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected:
    case kScreenSurroundAloneProjected:
        z.target = WheelTarget::MainView;
        z.viewType =
            s.screenMode == kScreenSurroundAloneProjected ? viewcmd::ShownType(s) : viewcmd::FrontType(s);
        if (s.screenMode == kScreenSurroundFrontProjected) {
            z.mask = {Mask::Plain, static_cast<BYTE>(swap != 0 ? 0xFD : 0xFE)};
        } else if (s.screenMode == kScreenSurroundBothProjected) {
            z.mask = {Mask::Plain, 0xFC};
        } else {
            z.mask = {Mask::Plain, static_cast<BYTE>(row != 0 ? 0xFD : 0xFE)};
        }
        z.decode = {Decode::Frame, swap, true};
        break;
    default:
        camera(false, 0, 0);
        break;
    }
    return z;
}

// The pane holds the camera that is not in front, so the camera targets are the reverse of
// VideoAreaWheel's.
WheelZoom SidePaneWheel(const ViewState& s) {
    WheelZoom z;
    const BYTE swap = s.frontCamera != 0 ? 1 : 0;
    switch (s.screenMode) {
    case kScreenTwoCameras:
    case kScreenSurroundPlain:
        z.target = swap != 0 ? WheelTarget::MainCamera : WheelTarget::ExtraCamera;
        z.sizeCode = 1;
        z.limitFlag = swap != 0 ? 1 : 0;
        z.mask = {Mask::Plain};
        break;
    case kScreenSurroundOtherProjected:
    case kScreenSurroundBothProjected:
        z.target = WheelTarget::SecondView;
        z.viewType = viewcmd::OtherType(s);
        z.mask = {Mask::Plain, static_cast<BYTE>(s.screenMode == kScreenSurroundBothProjected
                                                     ? 0xFC
                                                     : (swap != 0 ? 0xFE : 0xFD))};
        break;
    case kScreenSurroundFrontProjected:
        z.target = swap != 0 ? WheelTarget::MainCamera : WheelTarget::ExtraCamera;
        z.sizeCode = 1;
        z.limitFlag = swap != 0 ? 1 : 0;
        z.mask = {Mask::Plain, static_cast<BYTE>(swap != 0 ? 0xFD : 0xFE)};
        break;
    default:
        // Leaves the target at None, unlike VideoAreaWheel, which falls back to the main camera.
        return z;
    }
    z.decode = {Decode::Frame, swap, true};
    return z;
}

} // namespace mousecmd
