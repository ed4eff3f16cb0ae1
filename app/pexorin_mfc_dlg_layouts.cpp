// The main window's five layouts: each moves the controls of its table and sets the fonts,
// placeholder texts and visibility that go with it.
#include "app/main_control_ids.h"
#include "app/main_texts.h"
#include "app/pexorin_mfc_dlg.h"
#include "platform/ui/gdi_objects.h"

#include <QLabel>

using namespace mainwnd;

namespace {

// Rearranges the main window for browsing or for the history. LayoutStandard and the two Browse
// layouts move the controls, renew fonts and placeholders, set insets and visibility, and fit
// slider, graphs and map; the two Play layouts only move controls and hide some. Moving comes
// first because the map is fitted to its pane's new size. Much of what one layout sets stays until
// another changes it, so the browse layouts also state what is to be hidden.
constexpr int kStandardTrackWidth = 650;
constexpr int kPortraitTrackWidth = 477;
constexpr UINT kPngSliderBar = 40004;
constexpr UINT kPngSliderBarPortrait = 40007;
constexpr UINT kPngSliderThumb = 40005;

// The group-2000 layout puts some texts against a line of the skin: the axis labels end on the
// graph well's line and the longitude starts next to the side pane's line. Those texts keep a few
// pixels from their control's edge there; the other layouts leave room by their places.
struct TextInsets {
    int axisLabels;
    int positions;
};
// Zero has to be set outright: a window that comes from the group-2000 layout still has 3 pixels
// on these labels.
constexpr TextInsets kNoInsets{0, 0};
constexpr TextInsets kGroup2000Insets{3, 3};

// The indent works on the edge a label's text is aligned to, so it serves both labels that end on
// a line and labels that start at one. Ids without a QLabel behind them are skipped.
void SetTextInsets(CWnd& window, TextInsets insets) {
    auto inset = [&window](int id, int pixels) {
        CWnd* control = window.GetDlgItem(id);
        if (auto* label = dynamic_cast<QLabel*>(control != nullptr ? control->GetWidget() : nullptr)) {
            label->setIndent(pixels);
        }
    };
    for (int id = kGraphZero; id <= kGraphBottom; ++id) {
        inset(id, insets.axisLabels);
    }
    inset(kLatitude, insets.positions);
    inset(kLongitude, insets.positions);
}

} // namespace

// Moves without repainting, so a control is not redrawn while others are still in their old
// places; the layouts invalidate some controls themselves afterwards. A table entry whose control
// is missing is skipped.
void CPexorin_MFCDlg::ApplyLayout(MainLayout layout) {
    for (const ControlRect& r : LayoutRects(layout)) {
        if (CWnd* item = GetDlgItem(r.id)) {
            item->MoveWindow(r.x, r.y, r.cx, r.cy, FALSE);
        }
    }
}

void CPexorin_MFCDlg::ApplyBrowseFonts(int axisHeight, bool rateLabels, int speedHeight, int accelHeight,
                                       int positionHeight) {
    // Fonts are made anew for every layout; the previous ones go once the controls have the new.
    enum { kAxis, kRate, kTime, kSpeedFont, kAccel, kPosition };
    // Each use has its own slot in m_layoutFonts, which is reused at every layout change.
    // DeleteObject comes first because a CFont must let go of its old font before CreateFont
    // attaches a new one.
    auto make = [this](int slot, int height, int weight, BYTE charSet, BYTE pitch,
                       const char* face) -> CFont& {
        CFont& font = m_layoutFonts[slot];
        font.DeleteObject();
        font.CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, charSet, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, pitch, J(face));
        return font;
    };
    CFont& axis = make(kAxis, axisHeight, FW_BOLD, ANSI_CHARSET, FIXED_PITCH, "MS UI Gothic");
    for (int id : {kGraphZero, kGraphTop, kGraphUpper, kGraphLower, kGraphBottom}) {
        SetItemFont(id, axis);
    }
    // Labels 5011 to 5014 and 5016 to 5019 get their texts back; 5010 and 5015 keep theirs.
    for (int i = 0; i < 4; ++i) {
        SetDlgItemText(kGraphUpper + i, m_strAxisLabel[i]);
    }
    // Without rate labels, their font slot and texts stay as they were.
    if (rateLabels) {
        CFont& rate = make(kRate, 10, FW_BOLD, ANSI_CHARSET, FIXED_PITCH, "MS UI Gothic");
        for (int id = kRateZero; id <= kRateBottom; ++id) {
            SetItemFont(id, rate);
        }
        for (int i = 0; i < 4; ++i) {
            SetDlgItemText(kRateUpper + i, m_strRateLabel[i]);
        }
    }
    CFont& time = make(kTime, 12, FW_BOLD, ANSI_CHARSET, FIXED_PITCH, "MS UI Gothic");
    for (int i = 0; i < 3; ++i) {
        SetItemFont(kGraphTimeLeft + i, time);
        SetDlgItemText(kGraphTimeLeft + i, m_strGraphTime[i]);
    }
    SetItemFont(kSpeed,
                make(kSpeedFont, speedHeight, FW_NORMAL, ANSI_CHARSET, DEFAULT_PITCH, "MS UI Gothic"));
    CFont& accel = make(kAccel, accelHeight, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH, "MS UI Gothic");
    for (int id : {kAccelX, kAccelY, kAccelZ}) {
        SetItemFont(id, accel);
    }
    CFont& position = make(kPosition, positionHeight, FW_BOLD, SHIFTJIS_CHARSET, FIXED_PITCH, "MS ゴシック");
    SetItemFont(kLatitude, position);
    SetItemFont(kLongitude, position);
    // A layout change thus puts dashes into the value members until they are set again.
    ResetValuePlaceholders();
}

void CPexorin_MFCDlg::ResetValuePlaceholders() {
    // The placeholders show with the next exchange of data into the controls.
    m_strSpeed = "--";
    for (CString& accel : m_strAccel) {
        accel = "-.--";
    }
    m_strLatitude = J(" --°--'--.--\" ");
    m_strLongitude = J("---°--'--.--\" ");
}

void CPexorin_MFCDlg::SetUpPositionSlider(UINT barImage, int trackWidth) {
    m_sliderPosition.SetImages(SkinImage(barImage), SkinImage(kPngSliderThumb));
    if (trackWidth != kStandardTrackWidth) {
        m_sliderPosition.SetTrackWidth(trackWidth);
    }
    RedrawSliders();
}

void CPexorin_MFCDlg::ClearSeparateWindowRects() {
    for (CRect& rect : m_rcSeparateWindow) {
        rect.SetRectEmpty();
    }
}

// Has to run after ApplyLayout, since the web view takes the pane's client area as it is then: a
// client area of 400 by 300 gives bounds from 0,0 to 400,300. Without a web view only the graph
// geometry is set.
void CPexorin_MFCDlg::FitGraphsAndMap(int accelWidth, int logWidth, int logLeft, int logTop) {
    // The log graph's values are those of pane 6100 in the history layout of the same group, which
    // sets none of its own.
    m_graph.SetPaneGeometry(accelWidth, logWidth, logLeft, logTop);
    CWnd* pane = GetDlgItem(kMapHostPane);
    if (m_mapHost.m_pWebView && pane != nullptr) {
        CRect client;
        pane->GetClientRect(&client);
        m_mapHost.m_pWebView->SetBounds(client);
    }
}

bool CPexorin_MFCDlg::LayoutStandard() {
    ApplyLayout(MainLayout::Standard);
    if (m_bSourceLoaded) {
        for (int id : {kFastReverse, kReverse, kPreviousFrame}) {
            GetDlgItem(id)->Invalidate();
        }
    }
    ApplyBrowseFonts(10, true, 36, 26, 18);
    SetTextInsets(*this, kNoInsets);
    ShowItem(kSingle, true);
    ShowItem(kSplit16, true);
    ShowItems(kWideFisheye, kWideVr, false);
    ShowItem(kSeparateWindow, false);
    ShowItem(kPositionSlider, true);
    // The pane, its axis and time labels and the zoom buttons go together: they show with bit 0x1
    // of the model code and hide without it.
    const bool graph = (m_dwModelCode & 0x1) != 0;
    ShowItem(kGraphPane, graph);
    ShowItems(kGraphZero, kGraphBottom, graph);
    ShowItems(kGraphTimeLeft, kGraphTimeRight, graph);
    ShowItems(kGraphEnlarge, kGraphShrink, graph);
    SetUpPositionSlider(kPngSliderBar, kStandardTrackWidth);
    m_chkMute.Invalidate(FALSE);
    FitGraphsAndMap(384, 592, 37, 435);
    m_tooltip.UpdateTipText(J("周囲カメラ表示変更"), GetDlgItem(kDisplayMode));
    // Modes 0x0A and 0x0E lose bit 0x08 and become 0x02 and 0x06. The upper four bits stay, so
    // 0x1A becomes 0x12.
    const BYTE mode = m_nScreenDisplayMode & 0x0F;
    if (mode == 0x0A || mode == 0x0E) {
        m_nScreenDisplayMode = static_cast<BYTE>(m_nScreenDisplayMode & ~0x08);
    }
    ClearSeparateWindowRects();
    // Of the three bits in 0xE00 the upper two must be set and the lowest clear: 0xC01 gives
    // knots, while 0xE00 does so only if m_bKnots is set.
    const bool knots = (m_dwModelCode & 0xE00) == 0xC00 || m_bKnots;
    m_strRecord[5] = J(knots ? "速度　　　　　:　- knot[-]" : "速度　　　　　:　- km/h[-]");
    SetDlgItemText(kRecordSpeed, m_strRecord[5]);
    return true;
}

// Unlike the two other browse layouts, this one leaves the rate labels, the display mode and the
// tooltip alone.
bool CPexorin_MFCDlg::LayoutGroup2000Browse() {
    ApplyLayout(MainLayout::Group2000Browse);
    if (m_bSourceLoaded) {
        for (int id : {kLoad, kSelectAll, kContinuousTab, kEventTab, kHistoryTab, kFileList}) {
            GetDlgItem(id)->Invalidate();
        }
    }
    ApplyBrowseFonts(12, false, 26, 12, 12);
    SetTextInsets(*this, kGroup2000Insets);
    ShowItem(kSingle, false);
    ShowItem(kSplit16, false);
    ShowItems(kWideFisheye, kWideVr, false);
    ShowItem(kSeparateWindow, false);
    ShowItem(kPositionSlider, true);
    SetUpPositionSlider(kPngSliderBar, kStandardTrackWidth);
    FitGraphsAndMap(251, 950, 37, 405);
    ClearSeparateWindowRects();
    return true;
}

bool CPexorin_MFCDlg::LayoutGroup3000Browse() {
    ApplyLayout(MainLayout::Group3000Browse);
    GetDlgItem(kReverse)->Invalidate(FALSE);
    GetDlgItem(kPreviousFrame)->Invalidate(FALSE);
    ApplyBrowseFonts(14, true, 36, 26, 18);
    SetTextInsets(*this, kNoInsets);
    ShowItem(kSingle, false);
    ShowItem(kSplit16, false);
    ShowItems(kWideFisheye, kWideVr, true);
    ShowItem(kSeparateWindow, true);
    ShowItem(kPositionSlider, true);
    SetUpPositionSlider(kPngSliderBarPortrait, kPortraitTrackWidth);
    FitGraphsAndMap(384, 460, 45, 620);
    m_tooltip.UpdateTipText(J("表示変更"), GetDlgItem(kDisplayMode));
    // The reverse of the step in LayoutStandard: 0x02 becomes 0x0A and 0x06 becomes 0x0E, so
    // changing between the two layouts brings the mode back.
    const BYTE mode = m_nScreenDisplayMode & 0x0F;
    if (mode == 0x02 || mode == 0x06) {
        m_nScreenDisplayMode = static_cast<BYTE>(m_nScreenDisplayMode | 0x08);
    }
    ClearSeparateWindowRects();
    return true;
}

// The browse layouts set the visibility of the single, split, wide, separate-window and slider
// controls themselves, so leaving the history needs no undo for those. They do not show the
// quadrant controls again.
void CPexorin_MFCDlg::HideForHistory() {
    for (int id : {kSingle, kSplit16, kSeparateWindow, kPositionSlider}) {
        ShowItem(id, false);
    }
    ShowItems(kQuadrantUpperLeft, kQuadrantLowerRight, false);
    ShowItems(kWideFisheye, kWideVr, false);
}

// Fonts, insets, slider images and graph geometry stay as they were before.
bool CPexorin_MFCDlg::LayoutGroup2000Play() {
    ApplyLayout(MainLayout::Group2000Play);
    HideForHistory();
    return true;
}

bool CPexorin_MFCDlg::LayoutGroup3000Play() {
    ApplyLayout(MainLayout::Group3000Play);
    HideForHistory();
    return true;
}
