// CAWViewDLG: a detached window in which the user watches one camera of the open recording apart
// from the main window (template 180 the main camera, 181 the sub camera). It draws the camera's
// current picture through its own 3D view with the camera's display type, turns, mirrors, zooms
// and re-projects it through its picture menu (214, or 215 for the 360-degree view), the mouse and
// the wheel, hands the transport commands to its owner and, on closing, hands its view state,
// display type and window rectangle back. The windows are modeless; the object belongs to the
// window that made it, which frees it after the window has closed (a window's own close cannot
// free it while its handler runs, and a queued self-deletion is lost when no event loop runs it).
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/gdi_objects.h"
#include "views/aw_view_owner.h"
#include "views/d3d_view.h"

class CViewGeometry;
struct ViewCamera;
class CMenu;

class CAWViewDLG : public CDialog {
public:
    static constexpr UINT kMainTemplate = 180;
    static constexpr UINT kSubTemplate = 181;
    static constexpr int kMainPicture = 34000;
    static constexpr int kSubPicture = 34100;
    static constexpr UINT kMenu = 214;
    static constexpr UINT kMenu360 = 215;

    // Menu commands.
    enum : UINT {
        kCmdTitle = 500,
        kCmdReset = 501,
        kCmdRangeZoom = 502,
        kCmdMove = 503,
        kCmdRotate = 504,
        kCmdMirror = 505,
        kCmdUpsideDown = 506,
        kCmdFrontBack = 507,
        kCmdEnlarge = 508,
        kCmdShrink = 509,
        kCmdTurnClockwise = 510,
        kCmdTurnCounterClockwise = 511,
        kCmdNight = 517,
        kCmdFisheye = 555,
        kCmdEnlargedFlat = 556,
        kCmdPanorama = 557,
        kCmdRing = 558,
        kCmdDome = 559,
        kCmdVrPanorama = 560,
        kCmdPlay = 570,
        kCmdFastForward = 571,
        kCmdNextFrame = 572,
        kCmdReversePlay = 573,
        kCmdPrevFrame = 574,
        kCmdRewind = 575,
        kCmdStop = 576,
    };

    // Bits of the mouse mode.
    static constexpr BYTE kMouseGestureMask = 0x1F;
    static constexpr BYTE kMouseRangeZoom = 2;
    static constexpr BYTE kMouseTurn = 3;
    static constexpr BYTE kMouseMove = 4;
    static constexpr BYTE kMouseRoll = 5;
    static constexpr BYTE kMouseDragging = 0x20;
    static constexpr BYTE kMouseButtonDown = 0x40;

    // WM_SIZING edges.
    enum : UINT {
        kEdgeLeft = 1,
        kEdgeRight = 2,
        kEdgeTop = 3,
        kEdgeTopLeft = 4,
        kEdgeTopRight = 5,
        kEdgeBottom = 6,
        kEdgeBottomLeft = 7,
        kEdgeBottomRight = 8,
    };

    explicit CAWViewDLG(IAWViewOwner* owner);
    ~CAWViewDLG() override;

    // Stores the owner's objects before the window is made. The window opens at windowPos, in
    // windowRect's client size unless that is empty; where it is left is handed to the owner only
    // when it closes (OnSeparateWindowClosed), which keeps it or not.
    void Prepare(IAWViewSource* pPlayData, CD3DView* pMainView, CViewGeometry* pGeometry, BYTE bFullDrag,
                 int nModel, DWORD nModelCode, BYTE nLayout, BYTE nFormatCode, BYTE* pDisplayTypes,
                 BYTE nMouseMode, long long* pFrameIndex, CPoint windowPos, const CRect& windowRect,
                 BYTE bSubCamera);
    // Makes and shows the modeless window of the camera's template over the parent.
    BOOL CreateForCamera(CWnd* pParent);

    BYTE GetFormatCode() const { return m_nLayout; }
    void SetFormatCode(BYTE layout) { m_nLayout = layout; }
    // Refits the window to the camera's picture of a newly opened recording and rebuilds its view.
    void ResetViewForCamera();

    // Draws the frame into the picture control now. The control fills the whole window, so the
    // window system sends the window itself no paint of its own when it is only invalidated; the
    // owner calls this after each frame.
    void Repaint();

    // Display-type commands (555 to 560) and the NIGHT command, also called by the owner.
    void OnFisheyeView();
    void OnEnlargedFlatView();
    void OnPanoramaView();
    void OnRingView();
    void OnDomeView();
    void OnVrPanoramaView();
    void OnNightMode();

    // Keeps the picture's proportions while an edge is dragged; rect is the window's new outer
    // rectangle, changed in place.
    void OnSizing(UINT nSide, RECT* pRect);
    void OnExitSizeMove();

    // The layout code after display-type command 555 to 560 of a camera (0 main, 1 sub) in a
    // layout; *ends when the command changes nothing past the display type.
    static BYTE LayoutAfter(UINT command, BYTE layout, BYTE camera, DWORD group, bool* ends);

    // The display type of the window's camera (its nibble of the owner's byte).
    BYTE DisplayType() const;
    BYTE GetCamera() const { return m_nCamera; }
    BYTE GetMouseMode() const { return m_nMouseMode; }
    BYTE GetKeptScaleMask() const { return m_nKeptScaleMask; }
    void SetKeptScaleMask(BYTE mask) { m_nKeptScaleMask = mask; }
    bool IsSizedByUser() const { return m_bSizedByUser != 0; }
    // The window's renderer.
    CD3DView& View() { return m_view; }
    // The picture control.
    CWnd* Picture() const;
    // Fills the picture menu as it would be shown (menu 214 or 215, first popup); false when this
    // layout has no menu. For the owner's tests and for OnRButtonUp.
    bool BuildContextMenu(CMenu& menu);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override;

    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    void OnSize(UINT nType, int cx, int cy);
    LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);

    void OnImageReset();
    void OnRangeZoomMode();
    void OnMoveMode();
    void OnRotateMode();
    void OnMirror();
    void OnUpsideDown();
    void OnFrontBack();
    void OnEnlarge();
    void OnShrink();
    void OnTurnClockwise();
    void OnTurnCounterClockwise();
    void OnPlay();
    void OnFastForward();
    void OnNextFrame();
    void OnReversePlay();
    void OnPrevFrame();
    void OnRewind();
    void OnStop();

    DECLARE_MESSAGE_MAP()

private:
    struct Extra {
        int width = 0;  // window width less client width (both frame sides)
        int height = 0; // window height less client height (both frame sides and the caption)
    };

    // The camera's frame size as the recording gives it, and the picture size the window shows
    // (upright in model group 0x3000 outside the VR types); 640 x 480 for a camera without one.
    CSize FrameSize() const;
    CSize PictureSize() const;
    DWORD ModelGroup() const { return m_nModelCode & 0x3000; }
    // The camera's geometry (null without geometry or without the extra camera).
    const ViewCamera* Camera() const;
    BYTE CameraMode() const;
    int CameraAngle() const;
    int CameraScale() const;
    bool CameraMirrored() const { return (CameraMode() & 4) != 0; }
    void SetDisplayType(BYTE type);
    Extra FrameExtra() const;
    // Window and picture control of a client size cw x ch, the window's top-left where it is.
    void ResizeClient(int cw, int ch);
    void ClearDrag();
    void ButtonDown(CPoint point, bool doubleClick);
    // One zoom step of the camera's geometry; the new mode.
    BYTE EnlargeCameraStep();
    BYTE ShrinkCameraStep();
    void EndDrag();
    void ApplyCameraMode(BYTE type, BYTE mode);
    void ChooseDisplayType(UINT command);
    // The display type a command chooses in this model group (0 for no display-type command).
    BYTE TargetDisplayType(UINT command) const;
    void ZoomStep(bool enlarge);
    void TurnByDialog(bool clockwise);
    void Transport(UINT command);
    void CreateRenderer(bool keepCamera);

    IAWViewOwner* m_pOwner;
    IAWViewSource* m_pPlayData = nullptr;
    CViewGeometry* m_pGeometry = nullptr;
    CD3DView m_view;
    int m_nModel = 0;
    DWORD m_nModelCode = 0;
    BYTE m_nLayout = 0;
    BYTE m_nFormatCode = 0;
    BYTE m_nCamera = 0;
    BYTE m_nKeptScaleMask = 0;
    BYTE m_nMouseMode = 0;
    CPoint m_windowPos;
    CRect m_windowRect;
    BYTE* m_pDisplayTypes = nullptr;
    long long* m_pFrameIndex = nullptr;
    BYTE m_bFullDrag = 0;
    BYTE m_bSizedByUser = 0;
    int m_nTurnStart = 0;
    CBrush m_hBrush;
    // Set while the window resizes itself, so that the size change is not taken for the user's.
    bool m_bSizing = false;
    CSize m_lastClient;
    BYTE m_displayTypesFallback = 0x11;
    long long m_frameIndexFallback = 0;
};
