/*
 * Answers, from a ViewState or single values, which camera a layout addresses and which size code,
 * clip flag, scale mask, angle and zoom level its picture uses. The functions keep no state.
 * Layouts with two cameras go by frontCamera and layouts with one by singleCamera2, so both fields
 * must be current before a call.
 */
#include "app/commands/picture_rules.h"

#include "views/screen_modes.h"

namespace viewcmd {

BYTE AddressedCamera(const ViewState& s) {
    switch (s.screenMode) {
    case kScreenTwoCameras:
    case kScreenSurroundPlain:
    case kScreenSurroundOtherProjected:
    case kScreenSurroundFrontProjected:
    case kScreenSurroundBothProjected:
        return s.frontCamera != 0 ? 1 : 0;
    case kScreenOneCamera:
    case kScreenOneCameraSplit16:
    case kScreenSurroundAlonePlain:
    case kScreenSurroundAloneProjected:
        return s.singleCamera2 != 0 ? 1 : 0;
    default:
        return 0;
    }
}

BYTE SecondPictureCamera(const ViewState& s) {
    return s.frontCamera != 0 ? 0 : 1;
}

int FrontSizeCode(BYTE screenMode, bool withMode8) {
    return screenMode == kScreenJpegSplit16 || screenMode == kScreenOneCameraSplit16 ||
                   (withMode8 && screenMode == kScreenVideoSplit16)
               ? 2
               : 0;
}

BYTE FrontClip(BYTE screenMode) {
    // The range test relies on the surround layouts having consecutive values from
    // kScreenSurroundPlain to kScreenSurroundAloneProjected.
    return screenMode == kScreenTwoCameras || screenMode == kScreenOneCamera ||
                   screenMode == kScreenOneCameraSplit16 ||
                   (screenMode >= kScreenSurroundPlain && screenMode <= kScreenSurroundAloneProjected)
               ? 1
               : 0;
}

ScaleMask RedrawMask(const ViewState& s, BYTE videoKind) {
    const Mask base = videoKind == 1 ? Mask::Keep : Mask::Plain;
    const bool second = s.frontCamera == 1;
    switch (s.screenMode) {
    case kScreenSurroundOtherProjected:
        return {base, static_cast<BYTE>(second ? 0xFE : 0xFD)};
    case kScreenSurroundFrontProjected:
        return {base, static_cast<BYTE>(second ? 0xFD : 0xFE)};
    case kScreenSurroundBothProjected:
        return {base, 0xFC};
    case kScreenSurroundAloneProjected:
        return {base, static_cast<BYTE>(s.singleCamera2 != 0 ? 0xFD : 0xFE)};
    default:
        // No bit is cleared, since no camera is projected in these layouts.
        return {base, 0xFF};
    }
}

// The two explicit cases give the same masks as RedrawMask, so a change to either function's masks
// has to be made in both to keep them equal.
ScaleMask SecondPictureMask(const ViewState& s, BYTE videoKind) {
    const Mask base = videoKind == 1 ? Mask::Keep : Mask::Plain;
    switch (s.screenMode) {
    case kScreenSurroundOtherProjected:
        return {base, static_cast<BYTE>(s.frontCamera == 1 ? 0xFE : 0xFD)};
    case kScreenSurroundBothProjected:
        return {base, 0xFC};
    default:
        return RedrawMask(s, videoKind);
    }
}

bool IsTurnAngle(int angle) {
    return angle >= 1 && angle <= 359;
}

int FlatViewAngle(int angle, bool upsideDown, bool mirrored) {
    if (!upsideDown) {
        return angle;
    }
    if (mirrored) {
        // Not wrapped, so 90 gives -90; callers must accept negative angles for a mirrored
        // picture.
        return angle - 180;
    }
    // Keeps an angle of 0 to 359 in that range: 90 gives 270, and 200 gives 20 rather than 380.
    return angle + 180 > 359 ? angle - 180 : angle + 180;
}

BYTE StandardNibble(BYTE mouseMode) {
    // The mask drops the press and place bits, so 0x43 still yields 3.
    return (mouseMode & 0x1F) == 3 ? 3 : 0;
}

// The level falls as the factor rises. The tests run from 2.0 downwards, so 1.5 up to just below
// 2.0 gives 2048, and what remains above 0.1, such as 1.0, gives 4096.
int ZoomLevel(float zoom) {
    if (zoom <= 0.1f) {
        return 8192;
    }
    if (zoom >= 2.0f) {
        return 1024;
    }
    if (zoom >= 1.5f) {
        return 2048;
    }
    return 4096;
}

} // namespace viewcmd
