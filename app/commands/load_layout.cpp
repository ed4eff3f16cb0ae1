/*
 * Works as a chain of early returns: a recording without further cameras, then the first camera
 * alone, then the second alone, and last both, split by surround mode. The decision starts from
 * the previous layout and the saved types, so a branch writes just what it changes. The order
 * matters, since whatever reaches the end has already been ruled out as mask 1 or 2.
 */
#include "app/commands/load_layout.h"

#include "app/commands/layout_group.h"

namespace {

// The off mask is the complement within four bits, so no tile is left as it was: tiles 0x1 gives
// off 0xE.
void EnableOnly(LoadLayoutDecision& d, BYTE tiles) {
    d.tileEnableOn = tiles;
    d.tileEnableOff = static_cast<BYTE>(0x0F & ~tiles);
}

void PressOnly(LoadLayoutDecision& d, BYTE tiles) {
    d.tilePressOn = tiles;
    d.tilePressOff = static_cast<BYTE>(0x0F & ~tiles);
}

} // namespace

LoadLayoutDecision DecideLoadLayout(const LoadLayoutInput& in) {
    LoadLayoutDecision d;
    d.layout = in.previousLayout;
    d.cameraTypes = in.cameraTypes;
    const BYTE low = static_cast<BYTE>(in.cameraTypes & 0x0F);
    const BYTE high = static_cast<BYTE>(in.cameraTypes >> 4);
    const bool wide = IsWideGroup(in.group);
    const bool sm = in.surroundChannels;

    if (in.channelCount == 0) {
        switch (in.videoKind) {
        case 1:
            d.layout = 1;
            break;
        case 2:
            d.layout = 5;
            break;
        case 3:
            d.layout = 7;
            break;
        default:
            break;
        }
        if (in.channelMask == 2) {
            d.currentCameraRow = 1;
        }
        // Tested after the video kind, so the group wins over the layout picked from the kind.
        if (in.group == 0x3000) {
            d.layout = 14;
        }
        return d;
    }

    if (in.channelMask == 1) {
        d.currentCameraRow = 0;
        d.pictureSwap = 0;
        d.pressSingle = true;
        EnableOnly(d, 0x1);
        PressOnly(d, 0x1);
        if (!sm) {
            d.layout = 5;
        } else {
            d.layout = 13;
            d.surroundSwitch = LoadLayoutDecision::Switch::Disable;
        }
        // A saved first type overrides the layout just chosen: 1 to 6 in surround mode keeps the
        // types and takes 14, any other nonzero value takes 13 with the types set to 1.
        if (low != 0) {
            if (low < 7 && sm) {
                d.layout = 14;
            } else {
                d.layout = 13;
                d.cameraTypes = 1;
            }
        }
        if (wide) {
            d.layout = 14;
        }
        return d;
    }

    if (in.channelMask == 2) {
        d.currentCameraRow = 1;
        d.pictureSwap = 1;
        d.pressSingle = true;
        // A partial mask that the branches below complete: off 0xD beside on 0x2, or off 0xB
        // beside on 0x4 in surround mode.
        d.tileEnableOff = 0x9;
        d.tilePressOn = 0x2;
        d.tilePressOff = 0xD;
        if (!sm) {
            d.layout = 5;
            d.tileEnableOn = 0x2;
            d.tileEnableOff |= 0x4;
        } else {
            d.layout = 13;
            d.surroundSwitch = LoadLayoutDecision::Switch::Disable;
            d.tileEnableOff |= 0x2;
            d.tileEnableOn = 0x4;
        }
        if (high != 0) {
            if (low < 7 && sm) {
                d.layout = 14;
            } else {
                d.layout = 13;
                d.cameraTypes = 1;
            }
        }
        return d;
    }

    if (!sm) {
        d.layout = wide ? 14 : 4;
        d.tileEnableOn = 0x0F;
        // Masking to two bits keeps the shift within the four tiles: arrangement 2 presses 0x4 and
        // releases 0xB.
        PressOnly(d, static_cast<BYTE>(1u << (in.cameraArrangement & 3)));
        d.cameraTypes = 0;
        return d;
    }

    d.layout = 9;
    d.createViews = true;
    d.tileEnableOn = 0x5;
    d.tileEnableOff = 0xA;
    d.surroundSwitch = LoadLayoutDecision::Switch::Enable;
    PressOnly(d, 0x1);
    // Saved types count only in group 0x1000 with a low nibble under 7: 0x23 gives 12, 0x03 gives
    // 11, 0x30 gives 10. Otherwise they are cleared and the layout stays 9.
    if (in.cameraTypes != 0) {
        if (in.group == 0x1000 && low < 7) {
            if (low != 0) {
                d.layout = high != 0 ? 12 : 11;
            } else {
                d.layout = 10;
            }
        } else {
            d.cameraTypes = 0;
        }
    }
    // Reads the decision's types, not the input's, so it has to follow the block above that may
    // have cleared them.
    if (d.cameraTypes == 0 && wide) {
        d.layout = 14;
    }
    return d;
}
