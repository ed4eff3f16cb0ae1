// CDctCfgDLG: the person-detection settings of the forklift recorders that watch for persons
// through a downward-looking wide-angle camera. It edits which camera detects, the two detection
// areas (circles given by ground distances or drawn on a reference picture of the card), the
// driver area (a rectangle on the picture), what each area sets off (alarm, event recording,
// external output), the driver detection, the alarm sounds and the two external outputs. The
// owner hands the values over in their packed form and takes them back after OK; nothing is
// written anywhere here.
//
// The class is spread over files by concern: dct_cfg_dlg.cpp (values, start, OK and Cancel),
// dct_cfg_dlg_handlers.cpp (the controls), dct_cfg_dlg_geometry.cpp (the lens model, the driver
// area's adjustment and the picture's geometry) and dct_cfg_dlg_picture.cpp (the reference
// recording, painting, mouse drawing and the redraw timers).
#pragma once

#include "platform/core/types.h"
#include "platform/ui/dialog.h"
#include "settings/dct_reference.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class ILoadedSource;
class CCardReader;
class CComboBox;
class CSpinButtonCtrl;
class CDctCfgDLG;

// The packed person-detection values as the owner keeps them.
struct DctDetectionValues {
    BYTE v1 = 0;     // detection camera: 0 main, 1 sub
    BYTE v2 = 0;     // external-output kind: 0 event trigger, 1 person-detection alarm
    BYTE v3 = 0;     // driver detection: bit 0 on, bit 3 while riding only
    DWORD v4 = 0;    // actions: bits 7-9 alarms, 13-15 events (key-off, area A, area B)
    DWORD v5 = 0;    // adjusted driver rectangle: left x | top y << 16
    DWORD v6 = 0;    // right x | bottom y << 16
    WORD v7 = 0;     // stored circle of area A
    WORD v8 = 0;     // stored circle of area B
    DWORD v9 = 0;    // alarm word of area A
    DWORD v10 = 0;   // alarm word of area B
    DWORD v11 = 0;   // alarm word of the key-off check
    DWORD v12 = 0;   // external output 1
    DWORD v13 = 0;   // external output 2
    DWORD v14 = 0;   // drawn driver rectangle, as v5
    DWORD v15 = 0;   // as v6
    WORD height = 0; // camera mounting height in cm

    friend bool operator==(const DctDetectionValues&, const DctDetectionValues&) = default;
};

// A rectangle on the camera picture in fractions of its width and height (0..65535).
struct DctRect {
    WORD left = 0;
    WORD top = 0;
    WORD right = 0;
    WORD bottom = 0;

    static DctRect FromWords(DWORD leftTop, DWORD rightBottom) {
        return DctRect{static_cast<WORD>(leftTop), static_cast<WORD>(leftTop >> 16),
                       static_cast<WORD>(rightBottom), static_cast<WORD>(rightBottom >> 16)};
    }
    DWORD LeftTop() const { return static_cast<DWORD>(left) | static_cast<DWORD>(top) << 16; }
    DWORD RightBottom() const { return static_cast<DWORD>(right) | static_cast<DWORD>(bottom) << 16; }
    friend bool operator==(const DctRect&, const DctRect&) = default;
};

// Where the camera picture lies in the 640 x 480 view: scaled to a height of 480 with its aspect
// kept and centred. A picture without a size counts as 640 x 480.
struct DctViewScale {
    std::int64_t width = 640;
    std::int64_t height = 480;

    static DctViewScale Of(int pictureWidth, int pictureHeight);
    // The picture's width in the view.
    std::int64_t ScaledWidth() const { return width * 480 / height; }
    // How far the scaled picture reaches past the view's left edge.
    std::int64_t LeftOverhang() const { return (ScaledWidth() - 640) / 2; }
    int ViewX(WORD x) const;
    static int ViewY(WORD y);
    // A view point back to picture fractions, kept within 0..65535.
    WORD PictureX(int viewX) const;
    static WORD PictureY(int viewY);
};

// The picture control: it shows the view the dialog composes and hands the mouse to the dialog.
class CDctPictureWnd : public CWnd {
public:
    explicit CDctPictureWnd(CDctCfgDLG& owner) : m_owner(owner) {}

protected:
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

private:
    CDctCfgDLG& m_owner;
};

class CDctCfgDLG : public CDialog {
public:
    enum { IDD = 230 };
    static constexpr int kIdcChoose = 38310;
    static constexpr int kIdcCameraMain = 38311;
    static constexpr int kIdcCameraSub = 38312;
    static constexpr int kIdcPicture = 38313;
    // The window that shows the view in place of the template's picture frame.
    static constexpr int kIdcPictureView = 39313;
    static constexpr int kIdcFigureA = 38314;
    static constexpr int kIdcFigureB = 38315;
    static constexpr int kIdcFigureDriver = 38316;
    static constexpr int kIdcFrameBar = 38317;
    static constexpr int kIdcKindEvent = 38318;
    static constexpr int kIdcKindAlarm = 38319;
    static constexpr int kIdcFrameSpin = 38320;
    static constexpr int kIdcFrameEdit = 38321;
    static constexpr int kIdcReferenceCaption = 38322;
    static constexpr int kIdcDriverRiding = 38323;
    static constexpr int kIdcDriverRidingLeaving = 38324;
    static constexpr int kIdcDriverOff = 38325;
    static constexpr int kIdcHeightEdit = 38326;
    static constexpr int kIdcMetresAEdit = 38327;
    static constexpr int kIdcMetresBEdit = 38328;
    static constexpr int kIdcHeightSpin = 38341;
    static constexpr int kIdcMetresASpin = 38342;
    static constexpr int kIdcMetresBSpin = 38343;
    // Alarm groups g (0 area A, 1 area B, 2 key-off): ON edit kIdcAlarmOnEdit + 2g, OFF edit
    // + 1, their up-downs kIdcAlarmOnSpin + 2g and + 1, labels kIdcAlarmLabel + 4g .. + 3.
    static constexpr int kIdcAlarmOnEdit = 38329;
    static constexpr int kIdcAlarmOnSpin = 38344;
    static constexpr int kIdcAlarmLabel = 38380;
    static constexpr int kIdcSound = 38371;
    static constexpr int kIdcVolume = 38374;
    // External outputs o (0, 1): ON edit kIdcOutputOnEdit + 2o, OFF edit + 1, up-downs
    // kIdcOutputOnSpin + 2o and + 1; checks kIdcOutputCheck + 3o + (0 area A, 1 area B, 2 key-off).
    static constexpr int kIdcOutputOnEdit = 38335;
    static constexpr int kIdcOutputOnSpin = 38350;
    static constexpr int kIdcOutputCheck = 38402;
    // Action combos of group g: alarm kIdcAction + g, event + 3 + g, external output + 6 + g.
    static constexpr int kIdcAction = 38362;

    // Groups of the actions and alarms, figures of the drawing.
    static constexpr int kAreaA = 0;
    static constexpr int kAreaB = 1;
    static constexpr int kKeyOff = 2;
    static constexpr int kFigureDriver = 2;
    // Kinds of action.
    static constexpr int kActionAlarm = 0;
    static constexpr int kActionEvent = 1;
    static constexpr int kActionOutput = 2;
    // Action choices (list indexes).
    static constexpr int kOn = 0;
    static constexpr int kOff = 1;
    // The list type of no reference recording.
    static constexpr BYTE kNoReference = 255;
    // The redraw timers (one-shot, coalescing the repaints of quick changes).
    enum class Redraw : UINT_PTR { frame = 1, areaA = 2, areaB = 3 };
    static constexpr UINT kRedrawDelayMs = 1000;
    // Size of the view the picture control shows.
    static constexpr int kViewWidth = 640;
    static constexpr int kViewHeight = 480;

    CDctCfgDLG();
    ~CDctCfgDLG() override;

    // The data set, the card reader it reads the card's lists with, the reference recording (list
    // type 255 for none, its index, the frame counted from 0), the owner's recordings-read flag
    // (copied) and whether the recorder has one camera only. True.
    BOOL SetSource(ILoadedSource* data, CCardReader* cardReader, BYTE listType, WORD index, WORD frameIndex,
                   const BYTE* recordingsRead, BYTE oneCamera);
    // Replaces where the reference recording comes from (by default the data set of SetSource).
    void SetReferenceSource(std::unique_ptr<IDctReferenceSource> source);
    // Takes the owner's values into the dialog's working state. True.
    BOOL SetDetectionValues(const DctDetectionValues& values);
    // Gives the values back after OK; a group whose alarm is OFF leaves the owner's word as it
    // came in. True.
    BOOL GetDetectionValues(DctDetectionValues& values) const;

    // --- Lens model and geometry (dct_cfg_dlg_geometry.cpp) ---

    // Ground distance in cm from the camera to the circle of a stored value, for a camera mounted
    // at height cm.
    static int DistanceFromCircle(int height, WORD circle);
    // The stored value of the circle of a ground distance in cm.
    static WORD CircleFromDistance(int height, int distance);
    // The driver rectangle adjusted so that one that reaches into the picture's centre reaches
    // out to the zone around it; a rectangle with a zero corner leaves adjusted as it was.
    static void FitDriverArea(const DctRect& drawn, DctRect& adjusted);
    void FitDriverArea();

    // --- What the tests and the owner read ---

    BYTE GetReferenceListType() const { return m_nListType; }
    WORD GetReferenceIndex() const { return m_nRecIndex; }
    WORD GetFrameNumber() const { return m_nFrame; }
    WORD GetFrameCount() const { return m_nFrameCount; }
    int GetShownDistance(int area) const { return m_area[area].shownCm; }
    WORD GetDisplayCircle(int area) const { return m_area[area].display; }
    bool IsFigureHidden(int figure) const { return m_bHidden[figure]; }
    bool IsDragging() const { return m_bDragging; }
    bool IsRedrawPending(Redraw timer) const;
    const DctRect& GetDrawnRect() const { return m_drawn; }
    CWnd* GetPictureWindow() const { return m_picture.get(); }
    // The 640 x 480 view as the picture control shows it now.
    QImage ComposeView() const;

    // --- Message handlers ---

    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Mouse on the picture control, in the control's own pixels.
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    void OnBnClickedOk();
    void OnBnClickedCancel();
    void OnBnClickedChoose();
    void OnCameraClicked(UINT id);
    void OnKindClicked(UINT id);
    void OnDriverClicked(UINT id);
    void OnOutputCheckClicked(UINT id);
    void OnActionChanged(UINT id);
    void OnSoundChanged(UINT id);
    void OnAlarmTimeChanged(UINT id);
    void OnOutputTimeChanged(UINT id);
    void OnHeightChanged();
    void OnMetresChanged(UINT id);
    void OnFrameChanged();
    void OnDeltaPos(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    void OnTimer(UINT_PTR nIDEvent);
    LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    friend class CDctPictureWnd;

    struct AlarmGroup {
        int sound = 0;  // list index
        int volume = 0; // list index
        int on = 1;
        int off = 0;
        DWORD saved = 0;
    };
    struct Output {
        // Indexed by group: area A, area B, key-off.
        std::array<int, 3> checks{};
        int on = 1;
        int off = 0;
        DWORD saved = 0;
    };
    struct Area {
        int shownCm = 0;
        int metres = 1;
        WORD display = 0;
        WORD stored = 0;
        bool changed = false;
    };

    // --- Values (dct_cfg_dlg.cpp) ---
    bool DriverDetectionOn() const { return (m_nDriverMode & 0x01) != 0; }
    bool HasReference() const { return m_nListType != kNoReference; }
    // The alarm word of a group from its sound, times and volume, with bits 20-27 of base.
    DWORD BuildAlarmWord(int group, DWORD base) const;
    // The word of an external output from its checks and times, with bits 24-31 of base.
    DWORD BuildOutputWord(int output, DWORD base) const;
    // The five words the Cancel question compares: three alarm words and two output words.
    std::array<DWORD, 5> ComparedWords() const;
    void EndWith(int result);
    // Cancels the pending redraws and a drag in progress.
    void StopDrawing();

    // --- Controls (dct_cfg_dlg_handlers.cpp) ---
    CComboBox* Combo(int id) const;
    CSpinButtonCtrl* Spin(int id) const;
    void Enable(int id, bool enable);
    void EnableExternalOutputs(bool enable);
    void EnableAlarmGroup(int group, bool enable);
    void EnableAlarmGroupA(bool enable) { EnableAlarmGroup(kAreaA, enable); }
    void EnableAlarmGroupB(bool enable) { EnableAlarmGroup(kAreaB, enable); }
    void EnableAlarmGroupKeyOff(bool enable) { EnableAlarmGroup(kKeyOff, enable); }
    // The lowest and highest ON time of a group with its sound and OFF time.
    int AlarmOnLow(int group) const;
    int AlarmOnHigh(int group) const;
    void SetAlarmRanges(int group);
    void SetOutputRanges(int output);
    // A typed or stepped ON time of a melody: a multiple of 3 within the group's range.
    int MelodyOnTime(int group, int position) const;
    // Shows or hides the figure of a group when its other two actions are OFF.
    void FollowOtherActions(int group, int kindChanged);
    void SetFigureHidden(int figure, bool hidden);
    bool AllActionsOff(int group) const;
    // The metres of an area from its up-down.
    void ApplyMetres(int area);
    // Moves a spin's position and reads back what it took.
    int SetSpin(int id, int position);

    // --- Reference recording and drawing (dct_cfg_dlg_picture.cpp) ---
    void ShowReference();
    void DisableReferenceControls();
    // Fetches the current frame; false when the recording shows no frame.
    bool LoadFrame();
    // The picture of the chosen camera, decoded from the frame (null without one).
    const QImage* ShownPicture() const;
    DctViewScale ShownScale() const;
    void DrawFigures(CDC& dc) const;
    void RepaintPicture();
    void StartRedraw(Redraw timer);
    static bool InsidePicture(CPoint point);
    int ChosenFigure() const;

    ILoadedSource* m_pData = nullptr;
    CCardReader* m_pCardReader = nullptr;
    std::unique_ptr<IDctReferenceSource> m_source;
    BYTE m_nListType = kNoReference;
    WORD m_nRecIndex = 0;
    WORD m_nFrame = 1;
    WORD m_nFrameCount = 0;
    BYTE m_bRecordingsRead = 0;
    BYTE m_nCameraCaps = 3;

    BYTE m_nCamera = 0;
    BYTE m_nExternalKind = 0;
    BYTE m_nDriverMode = 0;
    // Action choices by group and kind of action.
    std::array<std::array<int, 3>, 3> m_action{};
    std::array<AlarmGroup, 3> m_alarm{};
    std::array<Output, 2> m_output{};
    std::array<Area, 2> m_area{};
    int m_nHeight = 200;
    DctRect m_drawn;
    DctRect m_adjusted;
    std::array<DWORD, 5> m_snapshot{};
    // While the dialog fills its controls, and while it sets a control itself, the controls'
    // handlers stand still.
    bool m_bLoading = false;
    int m_nQuiet = 0;
    // Which alarm groups are enabled, once the start has set each one.
    std::array<bool, 3> m_alarmEnabled{};
    bool m_bGroupsKnown = false;
    // The owner passed a reference recording: another one can be chosen.
    bool m_bOfferChoice = false;

    // Drawing state: hidden figures (area A, area B, driver), the drag in progress.
    std::array<bool, 3> m_bHidden{};
    bool m_bDragging = false;
    int m_nDragFigure = 0;
    CPoint m_dragStart;
    CPoint m_dragPoint;
    CRect m_lastDrag;
    // The decoded pictures of the frame last fetched, and which frame that was.
    std::optional<DctReferenceFrame> m_frame;
    QImage m_mainPicture;
    QImage m_subPicture;
    WORD m_nLoadedFrame = 0;
    std::array<bool, 4> m_pendingRedraw{};
    std::unique_ptr<CDctPictureWnd> m_picture;
};
