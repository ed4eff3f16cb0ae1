/*
 * Works out, as plain data, the screen mode and the control changes for a newly opened recording.
 * DecideCarryOver first copies the old state into the decision and settles the cases without a
 * camera layout to carry over: a channel count of 0, a continuous log or separate windows. The
 * rest goes by channel mask to one of three helpers, which map the previous mode to a new one and
 * then derive tiles, buttons and views from the old and new mode together. Controls that a path
 * does not touch stay at Keep.
 */
#include "app/commands/carry_over.h"

#include "app/commands/layout_group.h"
#include "views/screen_modes.h"

namespace {

BYTE Low(BYTE types) {
    return static_cast<BYTE>(types & 0x0F);
}

BYTE High(BYTE types) {
    return static_cast<BYTE>(types >> 4);
}

// Both cameras in surround mode: which of them is projected.
BYTE NibbleRule(BYTE types) {
    // A display type of 0 counts as flat. Types 0x00 give mode 9, 0x20 (second camera projected)
    // gives 10, 0x02 (first camera projected) gives 11 and 0x22 gives 12.
    if (Low(types) == 0) {
        return High(types) == 0 ? 9 : 10;
    }
    return High(types) == 0 ? 11 : 12;
}

// The off mask is the complement within the four tile bits, so no tile keeps its earlier pressed
// look. Tiles 0x4, for example, give on 0x4 and off 0xB.
void SelectOnly(CarryOverDecision& d, BYTE tiles) {
    d.tileSelectOn = tiles;
    d.tileSelectOff = static_cast<BYTE>(0x0F & ~tiles);
}

// Names all four tiles between the two masks, so none keeps its earlier enabled state; 0x1 gives
// off 0xE.
void EnableOnly(CarryOverDecision& d, BYTE tiles) {
    d.tileEnableOn = tiles;
    d.tileEnableOff = static_cast<BYTE>(0x0F & ~tiles);
}

void ShowFlat(CarryOverDecision& d) {
    d.flatPicture = Change::On;
    d.mainView = Change::Off;
}

void ShowProjected(CarryOverDecision& d) {
    d.flatPicture = Change::Off;
    d.mainView = Change::On;
}

// Only the first camera recorded.
void FirstCameraOnly(const CarryOverInput& in, CarryOverDecision& d) {
    const BYTE prev = in.previousMode;
    const bool cmb = in.surroundChannels;
    const bool lowZero = Low(in.cameraTypes) == 0;
    BYTE mode = prev;
    // Wide groups go to mode 14 whatever was shown before, so the previous mode is not looked at.
    if (IsWideGroup(in.group)) {
        mode = 14;
        d.buildMainMesh = true;
    } else if (in.group == kGroupSurround) {
        switch (prev) {
        case 4:
        case 6:
            mode = 5;
            break;
        case 9:
            mode = 13;
            break;
        case 10:
            // Mode 10 shows the front camera flat and the other one projected. With the first
            // camera in front it was the flat one, which gives 13. With the second in front the
            // first was projected, which gives 14 unless its display type is 0.
            mode = in.frontCamera == 0 || lowZero ? 13 : 14;
            break;
        case 11:
            // Mode 11 is the mirror of mode 10: the front camera is the projected one, so the
            // first camera in front gives 14.
            mode = in.frontCamera == 0 ? 14 : 13;
            break;
        case 12:
            mode = 14;
            break;
        case 13:
        case 14:
            mode = lowZero ? 13 : 14;
            break;
        default:
            break;
        }
    } else {
        switch (prev) {
        case 4:
        case 6:
            mode = cmb ? 13 : 5;
            break;
        case 9:
            mode = 9;
            break;
        case 10:
            mode = !cmb ? 5 : (in.frontCamera == 0 || lowZero ? 13 : 14);
            break;
        case 11:
            mode = !cmb ? 5 : (in.frontCamera == 0 ? 14 : 13);
            break;
        case 12:
            mode = !cmb ? 5 : 14;
            break;
        case 13:
        case 14:
            mode = !cmb ? 5 : (lowZero ? 13 : 14);
            break;
        default:
            mode = 5;
            break;
        }
    }
    // The surround results carry the projection state over to the one camera.
    const bool surroundResult = in.group == kGroupSurround || (in.group == 0 && cmb);
    if (surroundResult && prev >= 10 && prev <= 14) {
        if (prev == 10 && in.frontCamera == 0) {
            // the flat camera was in front: nothing to carry
        } else if ((prev == 10 || prev == 13 || prev == 14) && mode == 13) {
            // Mode 13 shows the first camera flat, so a 3D view left over from the earlier screen
            // has to give way to the flat picture.
            ShowFlat(d);
            d.tabs = CarryOverDecision::Tabs::GlobalOnly;
        } else if (prev == 10 || prev == 13 || prev == 14) {
            ShowProjected(d);
            d.reapplyMain = true;
            d.surroundButtons = Change::On;
            d.tabs = CarryOverDecision::Tabs::FirstCameraType;
        } else if (prev == 11 && in.frontCamera == 0) {
            // The first camera was already the projected one in front, so its view stays up and
            // just takes the projection again.
            d.reapplyMain = true;
        } else if (prev == 11) {
            // The projected camera in front was the second one. The first camera was flat beside
            // it, so the flat picture takes over.
            ShowFlat(d);
            d.tabs = CarryOverDecision::Tabs::GlobalOnly;
            d.reapplyMain = true;
        } else {
            d.reapplyMain = true;
            d.tabs = CarryOverDecision::Tabs::FirstCameraType;
        }
    }
    d.screenMode = mode;
    d.singleCamera2 = 0;
    d.frontCamera = 0;
    if (mode == 6) {
        d.selectSplit16 = Change::On;
    } else {
        d.selectSingle = Change::On;
    }
    EnableOnly(d, 0x1);
    SelectOnly(d, 0x1);
    d.surroundSwitch = Change::Off;
    d.secondFrame = Change::Off;
    d.secondView = Change::Off;
    // With one camera there is no second picture for the pane, so the placeholder fills it.
    d.placeholder = Change::On;
}

// Only the second camera recorded.
void SecondCameraOnly(const CarryOverInput& in, CarryOverDecision& d) {
    const BYTE prev = in.previousMode;
    const bool cmb = in.surroundChannels;
    BYTE mode = prev;
    if (IsWideGroup(in.group)) {
        mode = 14;
    } else {
        const bool surround = in.group == kGroupSurround || cmb;
        switch (prev) {
        case 4:
        case 6:
            mode = in.group == 0 && cmb ? 13 : 5;
            break;
        case 9:
            mode = 13;
            break;
        case 10:
            mode = !surround ? 5 : (in.singleCamera2 == 0 ? 14 : 13);
            break;
        case 11:
            mode = !surround ? 5 : (in.frontCamera == 0 ? 14 : 13);
            break;
        case 12:
            mode = !surround ? 5 : 14;
            break;
        default:
            break;
        }
        if (surround && prev >= 10 && prev <= 12) {
            if (mode == 13 && prev != 12) {
                ShowFlat(d);
                d.tabs = CarryOverDecision::Tabs::GlobalOnly;
            }
            d.reapplyMain = true;
        }
    }
    d.screenMode = mode;
    d.singleCamera2 = 1;
    d.frontCamera = 1;
    d.selectSingle = Change::On;
    // The second camera's tile depends on the mode. Modes 4 to 6 use 3011 (bit 0x2). Modes 9 to 14
    // hide 3011 and 3013 when the tiles are placed, so there it is 3012 (bit 0x4).
    if (mode >= 4 && mode <= 6) {
        EnableOnly(d, 0x2);
        SelectOnly(d, 0x2);
    } else if (mode >= 9 && mode <= 14) {
        EnableOnly(d, 0x4);
        SelectOnly(d, 0x4);
    }
    d.surroundSwitch = Change::Off;
    d.secondFrame = Change::Off;
    d.secondView = Change::Off;
    d.placeholder = Change::On;
}

// Both cameras recorded (or neither bit is set).
void BothCameras(const CarryOverInput& in, CarryOverDecision& d) {
    const BYTE prev = in.previousMode;
    const bool cmb = in.surroundChannels;
    const bool front = in.frontCamera == 1;
    BYTE mode = prev;
    bool nibble = false;
    bool defaultRow = false;
    if (in.group == kGroupSurround) {
        switch (prev) {
        case 5:
        case 6:
            mode = 4;
            break;
        case 9:
        case 12:
            break;
        case 10:
            // The first camera is put back in front below, which reverses the meaning of modes 10
            // and 11. Mode 10 with the second camera in front had the second flat and the first
            // projected; with the first in front that same picture is mode 11.
            mode = front ? 11 : prev;
            break;
        case 11:
            mode = front ? 10 : prev;
            break;
        case 13:
        case 14:
            // The previous screen held one camera, so its mode cannot tell how both are drawn; the
            // display types decide instead.
            mode = NibbleRule(in.cameraTypes);
            nibble = true;
            break;
        default:
            mode = 4;
            break;
        }
    } else {
        switch (prev) {
        case 5:
            if (cmb) {
                mode = NibbleRule(in.cameraTypes);
                nibble = true;
            }
            break;
        case 6:
            // The mode stays 6 and the 16 tiles are decoded again. DecideCarryOver reads this flag
            // to switch the fast buttons off.
            d.decodeSplit16 = true;
            break;
        case 9:
            mode = cmb ? prev : 4;
            break;
        case 10:
            mode = !cmb ? 4 : (front ? 11 : prev);
            break;
        case 11:
            mode = !cmb ? 4 : (front ? 10 : prev);
            break;
        case 12:
            mode = !cmb ? 4 : prev;
            break;
        case 13:
        case 14:
            if (cmb) {
                mode = NibbleRule(in.cameraTypes);
                nibble = true;
            }
            break;
        default:
            // Remembered because the tile and pane steps below treat these modes apart. Mode 4
            // also lands here and stays 4 without surround channels.
            defaultRow = true;
            mode = cmb ? 9 : prev;
            d.cameraTypes = 0;
            break;
        }
    }
    d.screenMode = mode;
    // The mask keeps the shift within the four tiles; corner 2 gives 0x4.
    const BYTE corner = static_cast<BYTE>(1u << (in.subPictureCorner & 3));
    if (in.group != kGroupSurround) {
        if (mode == 4 || (defaultRow && !cmb)) {
            d.cameraTypes = 0;
            d.tileEnableOn = 0x0F;
            SelectOnly(d, corner);
        }
        if ((prev == 5 || prev == 13 || prev == 14) && !cmb) {
            // The channel count is one less than the number of tiles enabled: 1 gives 0x3, 2 gives
            // 0x7 and 3 gives 0xF. The off mask stays 0, so the remaining tiles are left as they
            // were.
            d.tileEnableOn =
                static_cast<BYTE>(0x1 | (in.channelCount >= 1 ? 0x2 : 0) | (in.channelCount >= 2 ? 0x4 : 0) |
                                  (in.channelCount >= 3 ? 0x8 : 0));
            SelectOnly(d, 0x1);
            d.singleTipMulti = true;
            d.tips = CarryOverDecision::Tips::Show;
            d.resetSingleCamera = true;
        }
    } else {
        if (mode == 4) {
            d.tileEnableOn = 0x0F;
            ShowFlat(d);
            if (prev == 5) {
                SelectOnly(d, 0x1);
                d.pane = CarryOverDecision::Pane::Cleared;
            } else {
                SelectOnly(d, corner);
                d.secondFrame = Change::Off;
                d.secondView = Change::Off;
                d.tips = CarryOverDecision::Tips::Move;
                d.surroundButtons = Change::Off;
            }
        }
        if (prev >= 9 && prev <= 12) {
            // 0x5 stands for 3010 and 3012, the two tiles that remain visible in modes 9 to 12.
            d.tileEnableOn = 0x5;
            d.tileEnableOff = prev == 11 || prev == 12 ? 0xA : 0;
            SelectOnly(d, 0x1);
            d.hideMap = true;
            // The second camera was in front and projected. Now the first camera is in front and
            // is the flat one, so the main picture changes from the 3D view to the flat one.
            if (prev == 11 && mode == 10) {
                ShowFlat(d);
                d.tabs = CarryOverDecision::Tabs::GlobalOnly;
            } else if (prev == 11 || prev == 12) {
                ShowProjected(d);
            }
        }
    }
    // The shapes are exchanged back just when the second camera was in front, because the first
    // camera takes that place in the lines below.
    d.swapImageShapes = front;
    d.singleCamera2 = 0;
    d.frontCamera = 0;
    if (mode >= 9 && mode <= 12) {
        d.reapplyMain = true;
        d.reapplySecond = true;
        d.createSecondIfUnused = true;
    }
    // These modes are entered from a screen without the second picture, so the pane has to be
    // switched over from its placeholder or map.
    if (nibble || (defaultRow && mode == 9)) {
        d.placeholder = Change::Off;
        d.secondFrame = Change::On;
        d.secondView = Change::On;
        d.pane = CarryOverDecision::Pane::SecondPicture;
        d.hideMap = true;
    }
}

} // namespace

CarryOverDecision DecideCarryOver(const CarryOverInput& in) {
    CarryOverDecision d;
    // Either sign is enough: the flag says the windows are open, the mode says the last screen was
    // theirs.
    const bool separate = in.separateWindows || in.previousMode == kScreenSeparateWindows;
    d.screenMode = separate ? kScreenSeparateWindows : in.previousMode;
    d.singleCamera2 = in.singleCamera2;
    d.frontCamera = in.frontCamera;
    d.cameraTypes = in.cameraTypes;

    if (in.channelCount == 0 || in.continuousLog) {
        d.fastButtons = Change::On;
        // Separate windows keep their mode.
        if (!separate) {
            switch (in.videoKind) {
            case 1:
                d.screenMode = kScreenJpeg;
                break;
            case 2:
                if (IsWideGroup(in.group)) {
                    d.screenMode = kScreenSurroundAloneProjected;
                    d.buildMainMesh = true;
                } else {
                    d.screenMode = in.surroundChannels ? kScreenSurroundAlonePlain : kScreenOneCamera;
                }
                break;
            case 3:
                d.screenMode = kScreenVideo;
                break;
            default:
                break;
            }
        }
        d.singleCamera2 = in.channelMask == 2 ? 1 : 0;
        // Comes after the video kind so that the log mode replaces whatever was chosen above, the
        // separate-window mode included.
        if (in.continuousLog) {
            d.screenMode = kScreenContinuousLog;
            d.resetSpeedSearch = true;
            d.skipCameraGeometry = true;
        }
        return d;
    }
    // Returns before any control is named, so the separate windows' buttons and pictures stay
    // untouched.
    if (separate) {
        return d;
    }
    d.deselectSplit16 = true;
    d.switchTipSingle = true;
    switch (in.channelMask) {
    case 1:
        FirstCameraOnly(in, d);
        break;
    case 2:
        SecondCameraOnly(in, d);
        break;
    default:
        BothCameras(in, d);
        break;
    }
    if (IsWideGroup(in.group)) {
        d.hideAllTiles = true;
    } else {
        d.placeTiles = true;
    }
    // A 16-split of one camera of decoded video has no fast modes.
    d.fastButtons = d.decodeSplit16 ? Change::Off : Change::On;
    return d;
}
