// What a view command of the main window does, as one plan without a window: the screen layout
// and camera flags it leaves, whether playback stops first, the steps on the picture geometry and
// on the two 3D views, the scale mask the decoder builds pictures with, the frame decoded again,
// and the buttons, panes and tooltips it shows, hides, enables and selects. The rules of the
// layouts, tiles, projections and the return of the separate windows decide such a plan from the
// window's state; the window carries it out in one fixed order. Tests read the plan.
#pragma once

#include "platform/core/types.h"

#include <optional>
#include <vector>

namespace viewcmd {

// The layout state of the main window that the view commands read and change.
struct ViewState {
    // The arrangement of the video area (1 to 16).
    BYTE screenMode = 1;
    // The camera the one-camera layouts show (1: the second).
    BYTE singleCamera2 = 0;
    // The camera of the large picture and of the main picture area (1: the second).
    BYTE frontCamera = 0;
    // Display type of the first camera (low nibble) and of the second (high nibble).
    BYTE cameraTypes = 0;
    // Corner of the small picture of the two-camera view (0 to 3).
    BYTE subPictureCorner = 0;
    // Bits 0-1 what the side pane shows (0 placeholder, 1 map, 2 the second picture), 2-3 what it
    // showed before the separate screens, 4-7 the screen mode to return to.
    BYTE paneState = 0;
    // Bits 0-4 the drag gesture, 0x40 a drag holds the mouse.
    BYTE mouseMode = 2;
    friend bool operator==(const ViewState&, const ViewState&) = default;
};

// What the window and its open recording tell the rules.
struct ViewInput {
    ViewState state;
    bool recordingOpen = true;
    BYTE channelCount = 0;
    // Bit 0: the first camera has pictures, bit 1: the second.
    BYTE channelMask = 1;
    // Rate units (seconds) of the first camera and of the further cameras.
    WORD rateUnit = 1;
    WORD subRateUnit = 1;
    // Model code & 0x3000.
    DWORD group = 0;
    int modelNumber = -1;
    BYTE listType = 0x11;
    // Some camera of a raw-layout recording records in surround mode.
    bool surroundChannels = false;
    BYTE videoKind = 2;
    BYTE playMode = 0;
    // The current frame has a GPS fix.
    bool gpsFix = false;
    // Mode bytes and angles of the geometry's two cameras (the second's 0 without one).
    BYTE mainMode = 0;
    BYTE subMode = 0;
    int mainAngle = 0;
    int subAngle = 0;
    bool hasExtraCamera = false;
    // The first camera's frame width differs from the further cameras'.
    bool frameWidthsDiffer = false;
};

// The mode byte and the angle of camera 0 or 1 of the geometry.
inline BYTE ModeOf(const ViewInput& in, BYTE camera) {
    return camera == 0 ? in.mainMode : (in.hasExtraCamera ? in.subMode : 0);
}

inline int AngleOf(const ViewInput& in, BYTE camera) {
    return camera == 0 ? in.mainAngle : in.subAngle;
}

// How playback ends before the change.
enum class Stop : BYTE {
    None,       // playback goes on; the change is made under the step lock
    Plain,      // the stop step
    SoundFrame, // the stop step, the sound frame set to the current frame
    Focus,      // the same, and "||" gets the focus when something played
};

enum class Ctl : BYTE { Show, Hide, Enable, Disable, Select, Deselect };
struct ControlChange {
    int id;
    Ctl change;
    friend bool operator==(const ControlChange&, const ControlChange&) = default;
};
// The map over the side pane (shown and hidden only where the map view exists).
constexpr int kMapPane = 1061;

enum class Geo : BYTE {
    SwitchMainTileView,      // a: into
    SwitchMainTileViewReset, // a: into
    SwitchSubTileView,       // a: into (extra camera 0)
    ResetMainView,
    ResetSubView,        // extra camera 0
    LayoutMainAndSub,    // a: swap
    RecomputeMainCamera, // a, b, c
};
struct GeometryOp {
    Geo op;
    BYTE a = 0;
    BYTE b = 0;
    BYTE c = 0;
    friend bool operator==(const GeometryOp&, const GeometryOp&) = default;
};

// The two 3D views: the main one (static 1011) and the second one (static 1063).
enum class View : BYTE { Main, Second };
enum class D3d : BYTE {
    BuildMesh,   // type
    ApplyCamera, // type
    ResetCamera,
    SetRoll,   // angle (degrees, already negated)
    CarryOver, // type, mode byte: the view takes the camera's turn and mirror
    SwapViewState,
    // Both devices made anew for the cameras' frame sizes (front camera in the main view: type).
    RecreateDevices,
};
struct ViewOp {
    View view;
    D3d op;
    int type = 0;
    int arg = 0;
    friend bool operator==(const ViewOp&, const ViewOp&) = default;
};

enum class Mask : BYTE {
    Keep,
    Plain,    // the geometry's plain-camera mask
    Unzoomed, // its unzoomed-camera mask
    Fixed,    // the value itself
};
struct ScaleMask {
    Mask base = Mask::Keep;
    BYTE value = 0xFF; // AND-ed with the base (or the value of Fixed)
    friend bool operator==(const ScaleMask&, const ScaleMask&) = default;
};

enum class Decode : BYTE {
    None,
    Frame,       // both cameras, the front flag
    Camera,      // one camera row
    Split16,     // the 16 tiles of a camera row, then the tile map
    LoadSplit16, // the 16 tiles' stored data, then the tile map
    Redecode,    // every camera again
    SeekAll,     // every camera at the frame after a jump, with its values
};
struct DecodeStep {
    Decode kind = Decode::None;
    BYTE arg = 0;
    // Only while nothing plays (a running playback decodes on its next tick).
    bool whenStopped = false;
    friend bool operator==(const DecodeStep&, const DecodeStep&) = default;
};

enum class TileTips : BYTE { Keep, Move, Show, Crossed };
struct Tooltip {
    int id;
    const char* text;
};

enum class Repaint : BYTE {
    None,
    Window,         // unless a frame step runs
    WindowAlways,   // whatever runs
    TilesAndWindow, // tiles 3010 and 3011, then the window
};

struct ViewChange {
    // False: the command changes nothing at all.
    bool acts = false;
    ViewState state;
    Stop stop = Stop::None;
    // The 16 picture slots' buffers are freed first (leaving a 16-split).
    bool releaseSubPictures = false;
    std::vector<GeometryOp> geometry;
    std::vector<ViewOp> views;
    ScaleMask scaleMask;
    DecodeStep decode;
    std::vector<ControlChange> controls;
    TileTips tips = TileTips::Keep;
    // After the tile set: the tile of the small picture's corner reads "カメラ1⇔2表示切替".
    std::vector<Tooltip> tooltips;
    Repaint repaint = Repaint::None;
    // In the separate windows' screen the projection command (0 fisheye to 5 VR panorama) is
    // passed on to the open windows and nothing else happens; -1 otherwise.
    int forwardToWindows = -1;

    // Builders, in the order the steps come.
    ViewChange& Show(int id) { return Add(id, Ctl::Show); }
    ViewChange& Hide(int id) { return Add(id, Ctl::Hide); }
    ViewChange& Enable(int id) { return Add(id, Ctl::Enable); }
    ViewChange& Disable(int id) { return Add(id, Ctl::Disable); }
    ViewChange& Select(int id) { return Add(id, Ctl::Select); }
    ViewChange& Deselect(int id) { return Add(id, Ctl::Deselect); }
    ViewChange& EnableIf(int id, bool on) { return Add(id, on ? Ctl::Enable : Ctl::Disable); }
    ViewChange& ShowIf(int id, bool on) { return Add(id, on ? Ctl::Show : Ctl::Hide); }
    ViewChange& Add(int id, Ctl change) {
        controls.push_back({id, change});
        return *this;
    }
    ViewChange& Geometry(Geo op, BYTE a = 0, BYTE b = 0, BYTE c = 0) {
        geometry.push_back({op, a, b, c});
        return *this;
    }
    ViewChange& On(View view, D3d op, int type = 0, int arg = 0) {
        views.push_back({view, op, type, arg});
        return *this;
    }
    ViewChange& Tip(int id, const char* text) {
        tooltips.push_back({id, text});
        return *this;
    }

    // The last change of a control's visibility, enabling or selection; nothing when the plan
    // leaves that side of it alone.
    std::optional<bool> Shown(int id) const;
    std::optional<bool> Enabled(int id) const;
    std::optional<bool> Selected(int id) const;
};

// A change that acts and starts from the state given.
ViewChange Acting(const ViewState& state);

// The state's display type of camera c (0 the first, 1 the second).
BYTE TypeOf(BYTE cameraTypes, BYTE camera);
BYTE WithType(BYTE cameraTypes, BYTE camera, BYTE type);

// --- Common steps of the rules ---

// Play modes 3 to 6 and 48, 64, 80, 96 (fast forward and rewind).
bool IsFastPlayMode(BYTE playMode);
// A recording of the surround layouts: model group 0x1000, or a raw-layout recording (list type
// 0x10 to 0x12) with a camera in surround mode.
bool IsRawSurround(const ViewInput& in);
bool IsSurroundRecording(const ViewInput& in);
// The display type of the camera the single layouts show, and of the camera in front.
BYTE ShownType(const ViewState& s);
BYTE FrontType(const ViewState& s);
BYTE OtherType(const ViewState& s);
// Leaving the separate screens: the pane's former content back in bits 0-1, the screen mode left
// in bits 4-7.
BYTE PaneRestored(BYTE paneState, BYTE leftMode);
// Entering them: the second picture holds the pane, its former content in bits 2-3 and, unless
// 0, the screen mode in bits 4-7.
BYTE PaneEntered(BYTE paneState, BYTE mode);

// Tile i selected and the other three deselected.
void SelectTile(ViewChange& c, int i);
// Only tile i enabled (and selected).
void OnlyTile(ViewChange& c, int i);
// Tile 3010 always, 3011 from one further camera, 3012 from two, 3013 with three.
void TilesByChannelCount(ViewChange& c, BYTE channelCount);
// 3000 and 3001 shown and the surround row with its switch hidden, or the other way round.
void ShowLayoutRow(ViewChange& c);
void ShowSurroundRow(ViewChange& c);
// The surround button of a display type (0 Global, 2 Flat, 3 Pano, 4 Ring, 5 Dome, 6 and 14 VRpn)
// selected and the others deselected; a type without a button changes nothing, unless
// otherTypesGlobal, which selects Global for it.
void SelectSurroundButton(ViewChange& c, BYTE type, bool otherTypesGlobal);
void EnableFastButtons(ViewChange& c, bool enable);

} // namespace viewcmd
