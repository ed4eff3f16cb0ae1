/*
 * Supplies the building blocks from which layout rules assemble a ViewChange. A plan starts in
 * Acting with a copy of the state, and the helpers then append control changes to its list in call
 * order. The queries read that list back, with a later entry overriding an earlier one for the
 * same control. The remaining functions are pure bit and range tests on the packed state bytes.
 */
#include "app/commands/view_change.h"

#include "app/commands/view_ids.h"

namespace viewcmd {

namespace {

// Show/hide, enable/disable and select/deselect are looked up as separate pairs, so a Hide never
// affects what Enabled reports. The scan runs to the end because a plan may first hide a control
// and show it again later.
std::optional<bool> LastOf(const std::vector<ControlChange>& controls, int id, Ctl on, Ctl off) {
    std::optional<bool> last;
    for (const ControlChange& c : controls) {
        if (c.id == id && c.change == on) {
            last = true;
        } else if (c.id == id && c.change == off) {
            last = false;
        }
    }
    return last;
}

} // namespace

std::optional<bool> ViewChange::Shown(int id) const {
    return LastOf(controls, id, Ctl::Show, Ctl::Hide);
}

std::optional<bool> ViewChange::Enabled(int id) const {
    return LastOf(controls, id, Ctl::Enable, Ctl::Disable);
}

std::optional<bool> ViewChange::Selected(int id) const {
    return LastOf(controls, id, Ctl::Select, Ctl::Deselect);
}

ViewChange Acting(const ViewState& state) {
    ViewChange c;
    c.acts = true;
    c.state = state;
    return c;
}

// For 0x52 camera 0 has type 2 and camera 1 has type 5; any nonzero camera counts as the second.
BYTE TypeOf(BYTE cameraTypes, BYTE camera) {
    return static_cast<BYTE>(camera != 0 ? cameraTypes >> 4 : cameraTypes & 0x0F);
}

// Replaces one nibble and keeps the other: WithType(0x52, 1, 3) gives 0x32. The type is cut to
// four bits so it cannot spill into the other camera's nibble.
BYTE WithType(BYTE cameraTypes, BYTE camera, BYTE type) {
    return camera != 0 ? static_cast<BYTE>((cameraTypes & 0x0F) | ((type & 0x0F) << 4))
                       : static_cast<BYTE>((cameraTypes & 0xF0) | (type & 0x0F));
}

bool IsFastPlayMode(BYTE playMode) {
    return (playMode >= 3 && playMode <= 6) || playMode == 48 || playMode == 64 || playMode == 80 ||
           playMode == 96;
}

bool IsRawSurround(const ViewInput& in) {
    return in.listType >= 0x10 && in.listType <= 0x12 && in.surroundChannels;
}

bool IsSurroundRecording(const ViewInput& in) {
    return in.group == 0x1000 || IsRawSurround(in);
}

BYTE ShownType(const ViewState& s) {
    return TypeOf(s.cameraTypes, s.singleCamera2 != 0 ? 1 : 0);
}

BYTE FrontType(const ViewState& s) {
    return TypeOf(s.cameraTypes, s.frontCamera != 0 ? 1 : 0);
}

BYTE OtherType(const ViewState& s) {
    return TypeOf(s.cameraTypes, s.frontCamera != 0 ? 0 : 1);
}

// Undoes PaneEntered: 0x46 with leftMode 9 gives 0x95, content 1 back in bits 0-1. Bits 2-3 stay
// as they were, and the old screen mode in bits 4-7 is replaced.
BYTE PaneRestored(BYTE paneState, BYTE leftMode) {
    return static_cast<BYTE>(((paneState >> 2) & 0x3) | (paneState & 0x0C) | ((leftMode & 0x0F) << 4));
}

// From pane state 0x01 and mode 4 this gives 0x46. Only four bits of the mode fit, so mode 16 is
// stored as 0.
BYTE PaneEntered(BYTE paneState, BYTE mode) {
    return static_cast<BYTE>(((mode & 0x0F) << 4) | ((paneState & 0x3) << 2) | 0x2);
}

void SelectTile(ViewChange& c, int i) {
    for (int t = 0; t < 4; ++t) {
        if (t == i) {
            c.Select(ids::kTiles[static_cast<std::size_t>(t)]);
        } else {
            c.Deselect(ids::kTiles[static_cast<std::size_t>(t)]);
        }
    }
}

void OnlyTile(ViewChange& c, int i) {
    for (int t = 0; t < 4; ++t) {
        c.EnableIf(ids::kTiles[static_cast<std::size_t>(t)], t == i);
    }
    SelectTile(c, i);
}

void TilesByChannelCount(ViewChange& c, BYTE channelCount) {
    c.Enable(ids::kTile0);
    c.EnableIf(ids::kTile1, channelCount >= 1);
    c.EnableIf(ids::kTile2, channelCount >= 2);
    c.EnableIf(ids::kTile3, channelCount == 3);
}

void ShowLayoutRow(ViewChange& c) {
    c.Show(ids::kSingle).Show(ids::kSplit16);
    for (int id : ids::kSurroundRow) {
        c.Hide(id);
    }
    c.Hide(ids::kSwitch);
}

void ShowSurroundRow(ViewChange& c) {
    c.Hide(ids::kSingle).Hide(ids::kSplit16);
    for (int id : ids::kSurroundRow) {
        c.Show(id);
    }
    c.Show(ids::kSwitch);
}

// Type 10 is the exception among the types without a button of their own: with otherTypesGlobal it
// selects Flat, not Global.
void SelectSurroundButton(ViewChange& c, BYTE type, bool otherTypesGlobal) {
    int chosen = 0;
    switch (type) {
    case 0:
        chosen = ids::kGlobal;
        break;
    case 2:
        chosen = ids::kFlat;
        break;
    case 3:
        chosen = ids::kPano;
        break;
    case 4:
        chosen = ids::kRing;
        break;
    case 5:
        chosen = ids::kDome;
        break;
    case 6:
    case 14:
        chosen = ids::kVrPano;
        break;
    case 10:
        chosen = otherTypesGlobal ? ids::kFlat : 0;
        break;
    default:
        chosen = otherTypesGlobal ? ids::kGlobal : 0;
        break;
    }
    // Zero is no control id and marks a type without a button; returning here leaves the row's
    // present selection alone.
    if (chosen == 0) {
        return;
    }
    for (int id : ids::kSurroundRow) {
        if (id == chosen) {
            c.Select(id);
        } else {
            c.Deselect(id);
        }
    }
}

void EnableFastButtons(ViewChange& c, bool enable) {
    for (int id : ids::kFastButtons) {
        c.EnableIf(id, enable);
    }
}

} // namespace viewcmd
