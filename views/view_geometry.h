// CViewGeometry: how each camera picture of the main window is turned, mirrored, flipped, zoomed and
// panned, and where it lands in the view. Pure integer arithmetic on stored rectangles (sin and cos
// are the only floating-point steps), so that a repaint of a playing recording only blits.
//
// Mode bits of a camera: 1 turned by an angle other than 0 and 180 (drawn through an 800x800 canvas
// with a parallelogram blit), 2 turned by 180, 4 mirrored left-right, 8 zoomed. The value 3 marks a
// camera that a mouse drag with the keep flag brought to rest at 0 or 180; it is drawn plainly.
#pragma once

#include "platform/ui/ui_types.h"

#include <vector>

// A rectangle by its origin and extents; a negative width is mirrored (x is then the right
// edge), a negative height upside down (y is then the bottom edge).
struct ViewBox {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const ViewBox&, const ViewBox&) = default;
};

// The geometry of one camera picture.
struct ViewCamera {
    int srcWidth = 640;
    int srcHeight = 480;
    CRect srcRect{0, 0, 640, 480};    // the part of the frame bitmap that is drawn
    ViewBox destRect{0, 0, 640, 480}; // where it lands in the view
    BYTE mode = 0;
    int scale = 2048;                     // zoom in 1/2048 units
    ViewBox placement{80, 160, 640, 480}; // part of the canvas copied into destRect (turned path)
    CRect canvasRect{80, 160, 720, 640};  // bounding box of the turned picture on the canvas
    int angle = 0;
};

class CViewGeometry {
public:
    CViewGeometry();

    // Accessors of the main camera.
    BYTE GetMainMode() const { return m_main.mode; }
    int GetDestX() const { return m_main.destRect.x; }
    int GetDestY() const { return m_main.destRect.y; }
    int GetDestWidth() const { return m_main.destRect.w; }
    int GetDestHeight() const { return m_main.destRect.h; }
    int GetSrcLeft() const { return m_main.srcRect.left; }
    int GetSrcTop() const { return m_main.srcRect.top; }
    int GetSrcWidth() const { return m_main.srcRect.Width(); }
    int GetSrcHeight() const { return m_main.srcRect.Height(); }
    int GetCanvasX() const { return m_main.placement.x; }
    int GetCanvasY() const { return m_main.placement.y; }
    int GetCanvasWidth() const { return m_main.placement.w; }
    int GetCanvasHeight() const { return m_main.placement.h; }
    const POINT* GetPlgPoints() const { return m_plgPoints; }

    // Accessors of the extra cameras (the first one unless an index is given).
    BYTE GetCameraMode(int i) const;
    int GetSubDestX() const { return FirstExtra().destRect.x; }
    int GetSubDestY() const { return FirstExtra().destRect.y; }
    int GetSubDestWidth() const { return FirstExtra().destRect.w; }
    int GetSubDestHeight() const { return FirstExtra().destRect.h; }
    int GetSubSrcLeft() const { return FirstExtra().srcRect.left; }
    int GetSubSrcTop() const { return FirstExtra().srcRect.top; }
    int GetSubSrcWidth() const { return FirstExtra().srcRect.Width(); }
    int GetSubSrcHeight() const { return FirstExtra().srcRect.Height(); }
    const POINT* GetSubPlgPoints() const { return m_extraPlgPoints; }
    int GetSubCanvasX() const { return FirstExtra().placement.x; }
    int GetSubCanvasY() const { return FirstExtra().placement.y; }
    int GetSubCanvasWidth() const { return FirstExtra().placement.w; }
    int GetSubCanvasHeight() const { return FirstExtra().placement.h; }

    // The whole state of a camera, for painting and for the callers' mouse handling.
    const ViewCamera& MainCamera() const { return m_main; }
    // Extra camera i, or null when there is none of that number.
    const ViewCamera* ExtraCamera(int i) const;
    int GetExtraCount() const { return m_extraCount; }
    BYTE GetLayoutFlags() const { return m_layoutFlags; }

    // The values kept in the settings file ("[RSTS]" and "[RAng]"); a user may have edited them,
    // so only the mirror, 180 and turned bits of each nibble are kept, and angles come into 0..359.
    void SetSavedModes(BYTE modes);
    BYTE GetSavedModes() const { return m_savedModes; }
    void SetSavedAngle(int angle);
    int GetSavedAngle() const { return m_savedAngle; }
    void SetSavedCameraAngle(int angle, BYTE i);
    int GetSavedCameraAngle() const { return m_savedExtraAngle; }
    // A roll drag in a separate window keeps its turn so far in the saved angle of the camera (sub 0
    // the main camera, 1 the first extra camera) and compares it with the angle it started from when
    // the button comes up: the turn is kept as it is, of either sign, since a turn of -30 wrapped to
    // 330 would compare equal to a start at 330 and the camera would never turn.
    void SetDragTurn(BYTE sub, int turn);

    // The rectangle kept between the start of an operation and the one that follows: a placement
    // (x, y, w, h) or source rectangle (left, top, right, bottom) at the start of a drag, the main
    // camera's destination while it is in the tile view, or the dragged range x1, y1, x2, y2.
    void SetAnchor(int a, int b, int c, int d) { m_anchor = {a, b, c, d}; }
    ViewBox GetAnchor() const { return m_anchor; }

    // Set-up of a newly opened recording from the saved modes and angles. A size of 0 stands for
    // 640x480.
    void SetupMainCamera(int srcWidth, int srcHeight, BYTE half);
    void SetupSubCameras(int count, int srcWidth, int srcHeight, BYTE fullView, BYTE fullCanvas);

    // Picture commands; each returns the camera's new mode. View type 0 is the 640x480 view, 1 the
    // half view, 2 the 160x120 tile of the 16-split display. Operations on an extra camera that does
    // not exist change nothing and answer 0.
    BYTE MirrorCamera(BYTE clip, int viewType);
    BYTE MirrorSubCamera(int viewType, int i);
    BYTE FlipMainCamera(BYTE clip, int viewType);
    BYTE FlipSubCamera(int viewType, int i);
    BYTE RotateCamera(int delta, int viewType);
    BYTE RotateSubCamera(int delta, int viewType, int i);
    BYTE DragTurnMainCamera(int base, int turn, int viewType, BYTE keep);
    BYTE DragTurnSubCamera(int base, int turn, int viewType, int i, BYTE keep);
    void ResetMainView();
    void ResetSubView(int i);
    // Back to the standard picture: the main camera (sub 0) or the first extra camera (sub 1)
    // unturned and unzoomed in the 640x480 view, its saved angle 0 and its saved mode nibble clear.
    void ResetCameraToStandard(BYTE sub);

    // The rotate command holds a camera for turning by drag: the mode byte of the main camera (sub
    // 0) or of the first extra camera (sub 1) becomes mode; with wholePicture the camera's source is
    // the whole frame again.
    void HoldForTurning(BYTE sub, BYTE mode, bool wholePicture);

    BYTE PackModes() const;
    int GetPlainCameraMask() const;
    int GetUnzoomedCameraMask() const;
    // Keeps modes (without the zoom) and angles for the next recording and resets to defaults.
    void SaveAndReset();

    // Zoom and move.
    BYTE EnlargeCamera(int viewType);
    BYTE EnlargeSubCamera(int viewType, int i);
    BYTE ShrinkCamera(BYTE clip, int viewType);
    BYTE ShrinkSubCamera(int viewType, int i);
    BYTE PanMainCamera(int dx, int dy);
    BYTE PanSubCamera(int dx, int dy);
    BYTE NudgeMainCamera(int dx, int dy);
    BYTE NudgeSubCamera(int dx, int dy);
    BYTE ZoomMainToRange(BYTE half);
    BYTE ZoomSubToRange(BYTE half);
    CRect GetMainFrameRect(BYTE half) const;
    CRect GetSubFrameRect(BYTE half) const;

    // Layouts and printing.
    bool LayoutMainAndSub(BYTE swap);
    BYTE SwitchMainTileView(BYTE enter);
    BYTE SwitchMainTileViewReset(BYTE enter);
    BYTE SwitchSubTileView(BYTE enter, int i);
    void RecomputeMainCamera(BYTE toPane, BYTE half, BYTE keepZoom);
    // One visible source rectangle per camera, main camera first; valid until the next call.
    const std::vector<CRect>& BuildVisibleSourceRects();

private:
    const ViewCamera& FirstExtra() const;
    ViewCamera* Extra(int i);
    void SetupCamera(ViewCamera& cam, POINT* plg, int srcWidth, int srcHeight, int viewW, int viewH, int pw,
                     int ph, int nibble, int savedAngle, bool main);
    BYTE Mirror(ViewCamera& cam, BYTE clip, int viewType);
    BYTE Flip(ViewCamera& cam, POINT* plg, BYTE clip, int viewType);
    struct TurnRequest;
    BYTE Turn(ViewCamera& cam, POINT* plg, const TurnRequest& request);
    BYTE Enlarge(ViewCamera& cam, int viewType);
    BYTE Shrink(ViewCamera& cam, BYTE clip, int viewType);
    BYTE TileView(ViewCamera& cam, BYTE enter, bool reset, bool mirroredAnchor);
    // The dragged range kept in the anchor; false when it has no width or no height.
    struct Drag {
        int x1, y1, x2, y2;
    };
    bool DraggedRange(Drag& drag) const;

    ViewCamera m_main;
    POINT m_plgPoints[3]{{0, 0}, {640, 0}, {0, 480}};
    std::vector<ViewCamera> m_extra;
    POINT m_extraPlgPoints[3]{};
    BYTE m_extraCount = 0;
    BYTE m_savedModes = 0;
    BYTE m_layoutFlags = 0;
    int m_savedAngle = 0;
    int m_savedExtraAngle = 0;
    std::vector<CRect> m_printRects;
    ViewBox m_anchor;
};
