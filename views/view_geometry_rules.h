// The arithmetic every picture operation of CViewGeometry shares: the metrics of the three view
// types, fixed-point turning, the canvas rectangle of a turned picture, the mode bits of an angle
// and the clamps. Integer divisions truncate toward zero, products are 32-bit signed, and the shift
// that drops the 1/1024 fixed point is arithmetic (toward minus infinity).
#pragma once

#include "views/view_geometry.h"

#include <optional>

namespace view_rules {

constexpr BYTE kTurned = 1;
constexpr BYTE kHalfTurn = 2;
constexpr BYTE kMirrored = 4;
constexpr BYTE kZoomed = 8;

// The picture of one view type: its size W x H, the letterbox offset, the canvas it is turned on
// (size and centre) and the picture's unturned origin on that canvas.
struct Metrics {
    int W;
    int H;
    int off;
    int canvas;
    int c;
    int left0;
    int top0;
};

// View type 0 (and any unknown value) the 640x480 view, 1 the half view, 2 the 160x120 tile.
Metrics MetricsFor(int viewType, int srcWidth, int srcHeight);
// The 349x263 pane of the two-picture layouts, on the 400 canvas.
Metrics PaneMetrics(int srcWidth, int srcHeight);

// cos and sin of an angle in degrees in 1/1024 units, truncated toward zero.
struct SinCos {
    int kc;
    int ks;
};
SinCos FixedSinCos(int angle);
POINT TurnPoint(int x, int y, int c, SinCos sc);
// The upper-left, upper-right and lower-left corners of the picture on the canvas, turned.
void TurnedPlgPoints(const Metrics& m, int angle, POINT* plg);
// Bounding box of the turned picture, centred on the canvas.
CRect TurnedCanvasRect(const Metrics& m, int angle);
// The same for a picture W wide and Hp high on a canvas of the size.
CRect TurnedCanvasRect(int W, int Hp, int canvas, int angle);
// Mode bits 1 and 2 for an angle; bits 4 and 8 stay.
BYTE ModeForAngle(BYTE mode, int angle);
// An angle brought into 0..359.
int WrapAngle(int angle);
// The 160x120 tile shows no turned pictures: snaps a turned camera to 0 or 180.
void TileSnap(ViewCamera& cam);
void ClampPlacement(ViewBox& placement, const CRect& canvasRect, int canvas);
// Moves a source rectangle back inside the picture keeping its size; a rectangle taller than the
// picture is centred when centreTall is set.
void ClampSource(CRect& src, int srcWidth, int srcHeight, bool centreTall = true);
// destRect and srcRect of the mode at a view size W x H.
void StandardRects(ViewCamera& cam, int W, int H);
CRect WholePicture(const ViewCamera& cam);
// x += w, w = -w: the box reflected inside itself.
void ReflectX(ViewBox& box);
void ReflectY(ViewBox& box);
// Reflected on both axes: the picture turned by 180 inside its rectangle.
void ReflectBoth(ViewBox& box);
ViewBox BoxOf(const CRect& r);
// A source size of 0 would divide by zero in every rule; it stands for 640x480.
void SetSourceSize(ViewCamera& cam, int srcWidth, int srcHeight);
// The turn in whole degrees of a drag from press to cursor about a centre: 90 for perpendicular
// slopes, else the angle between the two slopes, half a turn more when the two points lie on
// opposite sides of the centre. Nothing while either point lies straight above or below it.
std::optional<int> DragTurnDegrees(POINT centre, POINT press, POINT cursor);
inline bool IsTurned(BYTE mode) {
    return (mode & 3) == kTurned;
}
// The camera is zoomed as far as a zoom step goes: a zoomed picture whose source (or, turned, its
// placement) is less than 5 by 4 pixels, or a picture both turned by 180 degrees and by an angle.
bool AtLargestZoom(const ViewCamera& cam);

} // namespace view_rules
