// The main window's skin: its images, the background drawing and the control colours.
#include "app/main_control_ids.h"
#include "app/main_skin_images.h"
#include "app/pexorin_mfc_dlg.h"
#include "platform/ui/dc.h"
#include "platform/ui/png_resource.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/sys_colors.h"
#include "views/screen_modes.h"

#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <span>

using namespace mainwnd;

namespace {

// The images of a skinned button: base, hover base+1, pressed base+2, disabled base+3 (or, with
// three images, the normal one).
struct ButtonImages {
    int id;
    UINT base;
    int count;
};

constexpr ButtonImages kButtons[] = {
    {7000, 40100, 4}, {7001, 40110, 4}, {7002, 40120, 4}, {7003, 40130, 4}, {7004, 40140, 4},
    {8000, 40150, 4}, {8001, 40160, 4}, {8002, 40170, 4}, {8003, 40180, 4}, {8004, 40190, 4},
    {8005, 40200, 4}, {8006, 40210, 4}, {8007, 40220, 4}, {8008, 40230, 4}, {8009, 40240, 4},
    {8016, 40244, 4}, {4011, 40260, 4}, {4013, 40280, 4}, {4015, 40300, 4}, {1070, 40510, 4},
    {1110, 40530, 4}, {1072, 40650, 4}, {5020, 40620, 4}, {5021, 40630, 4}, {5022, 40640, 4},
    {1071, 40520, 3}, {1111, 40540, 3}, {1074, 40654, 3}, {1075, 40657, 3},
};

constexpr ButtonImages kPlayButtons[] = {
    {4010, 40250, 4}, {4012, 40270, 4}, {4014, 40290, 4}, {4016, 40310, 4}};

// Tabs: the selected image is the hover image.
constexpr ButtonImages kTabs[] = {
    {3010, 40340, 4}, {3011, 40460, 4}, {3012, 40470, 4}, {3013, 40480, 4}, {3025, 40400, 4},
    {3030, 40410, 4}, {3031, 40420, 4}, {3032, 40430, 4}, {3033, 40440, 4}, {3000, 40321, 3},
    {3001, 40330, 3}, {3020, 40350, 3}, {3021, 40360, 3}, {3022, 40370, 3}, {3023, 40380, 3},
    {3024, 40390, 3}, {3034, 40450, 3}, {1185, 40660, 3}, {1189, 40663, 3},
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kWell = RGB(62, 62, 62);
constexpr COLORREF kLine = RGB(108, 110, 114);

// The face of the layout groups 2000 and 3000 is one picture for two arrangements, so the window
// draws their panes' frames itself, as the standard face has them: wells under the picture and
// graph boxes (the line one pixel outside the box), thin lines around the panels (the line on the
// rectangle).
struct PaneFrame {
    bool well;
    int x, y, cx, cy;
};
constexpr PaneFrame kGroup2000Frames[] = {
    {true, 14, 71, 1000, 480},   {false, 8, 574, 198, 187}, {false, 205, 574, 456, 187},
    {false, 665, 553, 350, 208}, {true, 375, 650, 251, 90},
};
constexpr PaneFrame kGroup3000Frames[] = {
    {true, 45, 70, 485, 690},    {false, 528, 574, 175, 187}, {false, 701, 470, 305, 292},
    {false, 529, 287, 486, 180}, {true, 569, 363, 385, 90},
};

std::span<const PaneFrame> GroupFrames(DWORD modelCode) {
    switch (modelCode & 0x3000) {
    case 0x2000:
        return kGroup2000Frames;
    case 0x3000:
        return kGroup3000Frames;
    default:
        return {};
    }
}

QColor ToQColor(COLORREF colour) {
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The report lists in the skin's list colours: rows on the list brush in the list text colour,
// the header a shade darker, grid lines a shade lighter, the selection in the skin's accent blue,
// slim scroll bars, and the same one-pixel black frame as the play and trigger lists. The rows'
// check boxes are the skin's pictures 40690 (unticked) and 40691 (ticked).
QString ReportListStyle(const QColor& back, const QColor& text, const QColor& frame, bool gridLines) {
    const QColor header = back.darker(118);
    const QColor grid = back.lighter(128);
    QString style =
        QStringLiteral("QTreeView { background: %1; color: %2; border: 1px solid %3; "
                       "selection-background-color: #3a68a6; selection-color: #f4f4f4; }"
                       "QHeaderView { background: %4; }"
                       "QHeaderView::section { background: %4; color: %2; border: none; "
                       "border-right: 1px solid %1; border-bottom: 1px solid %3; padding: 2px 4px; }"
                       "QTreeView::indicator { width: 13px; height: 13px; }"
                       "QTreeView::indicator:unchecked { image: url(:/corvane/skins/40690.png); }"
                       "QTreeView::indicator:checked { image: url(:/corvane/skins/40691.png); }"
                       "QScrollBar:horizontal { background: %4; height: 12px; margin: 0; }"
                       "QScrollBar:vertical { background: %4; width: 12px; margin: 0; }"
                       "QScrollBar::handle { background: #606268; border-radius: 3px; margin: 2px; "
                       "min-width: 24px; min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
                       "QAbstractScrollArea::corner { background: %4; }")
            .arg(back.name(), text.name(), frame.name(), header.name());
    if (gridLines) {
        style +=
            QStringLiteral("QTreeView::item { border-right: 1px solid %1; border-bottom: 1px solid %1; }")
                .arg(grid.name());
    }
    return style;
}

} // namespace

const CBitmap* CPexorin_MFCDlg::SkinBitmap(UINT id) {
    return SkinBitmapOver(id, GetSysColor(COLOR_BTNFACE));
}

CBitmap* CPexorin_MFCDlg::SkinBitmapOver(UINT id, COLORREF background) {
    const auto key = std::make_pair(id, background);
    auto it = m_skinBitmaps.find(key);
    if (it == m_skinBitmaps.end()) {
        CBitmap bitmap;
        if (!LoadPngBitmap(id, background, &bitmap)) {
            return nullptr;
        }
        it = m_skinBitmaps.emplace(key, CBitmap()).first;
        it->second.Attach(bitmap.GetImage());
    }
    return &it->second;
}

const QImage* CPexorin_MFCDlg::KeyedBackground(UINT id) {
    auto it = m_keyedBackgrounds.find(id);
    if (it == m_keyedBackgrounds.end()) {
        const CBitmap* face = SkinBitmapOver(id, kWhite);
        if (face == nullptr) {
            return nullptr;
        }
        const QImage& image = face->GetImage();
        it = m_keyedBackgrounds.emplace(id, ColourKeyedImage(image, image.rect(), kWhite)).first;
    }
    return &it->second;
}

const QImage* CPexorin_MFCDlg::SkinImage(UINT id) {
    auto it = m_skinImages.find(id);
    if (it == m_skinImages.end()) {
        QImage image = LoadPngResource(id);
        if (image.isNull()) {
            return nullptr;
        }
        it = m_skinImages.emplace(id, std::move(image)).first;
    }
    return &it->second;
}

void CPexorin_MFCDlg::SetWindowIcon() {
    const QImage icon = LoadPngResource(kPngIcon);
    if (QWidget* widget = GetWidget(); widget != nullptr && !icon.isNull()) {
        widget->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
}

void CPexorin_MFCDlg::LoadSkinImages() {
    auto buttonOf = [this](int id) { return dynamic_cast<CImageButton*>(GetDlgItem(id)); };
    for (const ButtonImages& b : kButtons) {
        const CBitmap* normal = SkinBitmap(b.base);
        const CBitmap* disabled = b.count == 4 ? SkinBitmap(b.base + 3) : normal;
        if (CImageButton* button = buttonOf(b.id)) {
            button->SetImages(normal, SkinBitmap(b.base + 2), SkinBitmap(b.base + 1), disabled);
        }
    }
    for (const ButtonImages& b : kPlayButtons) {
        if (CImageButton* button = buttonOf(b.id)) {
            button->SetImages(SkinBitmap(b.base), SkinBitmap(b.base + 2), SkinBitmap(b.base + 1),
                              SkinBitmap(b.base + 3));
        }
    }
    for (const ButtonImages& b : kTabs) {
        const CBitmap* normal = SkinBitmap(b.base);
        const CBitmap* hover = SkinBitmap(b.base + 1);
        const CBitmap* disabled = b.count == 4 ? SkinBitmap(b.base + 3) : normal;
        if (auto* tab = dynamic_cast<CImageTab*>(buttonOf(b.id))) {
            tab->SetImages(normal, SkinBitmap(b.base + 2), hover, disabled, hover);
        }
    }
    // The list kinds: selected n, normal n+1, hover n+2, pressed n+3, disabled n+4; a press shows
    // the selected image.
    constexpr UINT kListKindBases[3] = {40570, 40580, 40590};
    for (int i = 0; i < 3; ++i) {
        const UINT n = kListKindBases[i];
        m_tabListKind[i].SetImages(SkinBitmap(n + 1), SkinBitmap(n + 3), SkinBitmap(n + 2), SkinBitmap(n + 4),
                                   SkinBitmap(n));
        m_tabListKind[i].EnableSelectedOnPress();
    }
    m_chkTriggerDisplay.SetImages(SkinBitmap(40560), SkinBitmap(40551), SkinBitmap(40561), SkinBitmap(40562),
                                  SkinBitmap(40550));
    m_chkMute.SetImages(SkinBitmap(40070), SkinBitmap(40071), SkinBitmap(40070), SkinBitmap(40070),
                        SkinBitmap(40071));
    const CBitmap* playList = SkinBitmap(40600);
    m_btnPlayList.SetImages(playList, playList, playList, playList);
    m_btnSearch.SetImages(SkinBitmap(40611), SkinBitmap(40612), SkinBitmap(40610), SkinBitmap(40611));
    m_btnMinimize.SetImages(SkinBitmap(40060), SkinBitmap(40060), SkinBitmap(40061), SkinBitmap(40060));
    m_btnExit.SetImages(SkinBitmap(40062), SkinBitmap(40062), SkinBitmap(40063), SkinBitmap(40062));
}

void CPexorin_MFCDlg::SetUpSliders() {
    m_sliderPosition.SetOwnerWnd(m_hWnd);
    m_sliderPosition.SetImages(SkinImage(40004), SkinImage(40005));
    m_sliderVolume.SetOwnerWnd(m_hWnd);
    m_sliderVolume.SetImages(SkinImage(40006), SkinImage(40005));
    RedrawSliders();
}

void CPexorin_MFCDlg::RedrawSliders() {
    // Without an open recording the position slider shows its bar alone.
    m_sliderPosition.SetSliderEnabled(m_bPlayListActive);
    m_sliderPosition.DrawAt(0);
    m_sliderVolume.DrawAt(m_nVolume - 8);
}

void CPexorin_MFCDlg::DrawSkinImage(CDC* pDC, int controlId, UINT imageId, int cx, int cy, int x, int y) {
    CWnd* control = GetDlgItem(controlId);
    if (control == nullptr || !control->IsWindowVisible() || imageId == 0) {
        return;
    }
    CBitmap* bitmap = SkinBitmapOver(imageId, GetSysColor(COLOR_WINDOW));
    if (bitmap == nullptr) {
        return;
    }
    CRect rect;
    control->GetWindowRect(&rect);
    ScreenToClient(&rect);
    // What would fall outside the control is cut off, as drawing into the control's own context does.
    cx = std::min(cx, rect.Width() - x);
    cy = std::min(cy, rect.Height() - y);
    const CRect drawn(rect.left + x, rect.top + y, rect.left + x + cx, rect.top + y + cy);
    if (cx <= 0 || cy <= 0 || !pDC->RectVisible(&drawn)) {
        return;
    }
    CDC memory;
    memory.CreateCompatibleDC(pDC);
    memory.SelectObject(bitmap);
    pDC->BitBlt(rect.left + x, rect.top + y, cx, cy, &memory, 0, 0, SRCCOPY);
    memory.DeleteDC();
}

BOOL CPexorin_MFCDlg::OnEraseBkgnd(CDC* pDC) {
    const mainwnd::SkinImage background = BackgroundImage(m_dwModelCode);
    // White parts of the background let the window's own colour through.
    const QImage* face = KeyedBackground(background.id);
    if (QPainter* painter = pDC->GetPainter(); face != nullptr && painter != nullptr) {
        const QRect shown(0, 0, background.cx, background.cy);
        if (face->rect().contains(shown)) {
            // Drawn a rectangle of the repainted region at a time: clipped to one rectangle the
            // painter blends the picture's rows straight, while clipped to the whole region it
            // blends span by span and hands a large part to its pool of threads. Its pixels are
            // opaque or clear, so both give the same result.
            for (const QRect& part : pDC->VisibleRects()) {
                const QRect drawn = part.intersected(shown);
                if (drawn.isEmpty()) {
                    continue;
                }
                painter->save();
                painter->setClipRect(drawn);
                painter->drawImage(drawn.topLeft(), *face, drawn);
                painter->restore();
            }
        }
    }

    // The wells go under the pictures; the lines around the panels are drawn after the panel
    // images, whose edges some layouts put on them.
    const std::span<const PaneFrame> frames = GroupFrames(m_dwModelCode);
    for (const PaneFrame& f : frames) {
        if (f.well) {
            pDC->FillSolidRect(f.x, f.y, f.cx, f.cy, kWell);
        }
    }

    // The history screen shows its picture and slider areas plain.
    if (m_screenMode == kScreenContinuousLog) {
        for (int id : {kPicture, kPositionSlider}) {
            if (CWnd* area = GetDlgItem(id)) {
                CRect rect;
                area->GetWindowRect(&rect);
                ScreenToClient(&rect);
                pDC->FillSolidRect(&rect, kListColour);
            }
        }
    }

    // With no recording open the picture box shows the blank picture of the layout group.
    if (!m_bPlayListActive) {
        const DWORD group = m_dwModelCode & 0x3000;
        const UINT blank = group == 0x2000 ? 40013 : group == 0x3000 ? 40015 : 40010;
        const int cx = group == 0x2000 ? 1000 : group == 0x3000 ? 485 : 640;
        const int cy = group == 0x3000 ? 690 : 480;
        DrawSkinImage(pDC, kPicture, blank, cx, cy);
    }
    DrawSkinImage(pDC, kIcon, kPngIcon, 16, 16, 1, 0);
    const mainwnd::SkinImage panel = ValuePanelImage(m_dwModelCode, m_bSpeedSource == 1, m_bKnots != 0);
    DrawSkinImage(pDC, kValuePanel, panel.id, panel.cx, panel.cy);
    DrawSkinImage(pDC, kPulseBadge, kPngPulseBadge, 59, 14);

    bool customisable = false;
    const mainwnd::SkinImage vehicle = SidePaneImage(m_dwModelCode, &customisable);
    const std::string& customImage = m_customisation.ImageToDraw();
    CWnd* pane = GetDlgItem(kSidePane);
    if (customisable && !customImage.empty() && pane != nullptr && pane->IsWindowVisible()) {
        if (customImage != m_strCustomImageFile) {
            m_strCustomImageFile = customImage;
            m_customImage = QImage(QString::fromStdString(customImage));
        }
        if (!m_customImage.isNull() && pDC->GetPainter() != nullptr) {
            CRect rect;
            pane->GetWindowRect(&rect);
            ScreenToClient(&rect);
            pDC->GetPainter()->drawImage(QRect(rect.left, rect.top, 351, 330), m_customImage);
        }
    } else {
        DrawSkinImage(pDC, kSidePane, vehicle.id, vehicle.cx, vehicle.cy);
    }
    DrawSkinImage(pDC, kSurroundPane, kPngSurroundPane, 351, 330);
    if (!frames.empty()) {
        CPen line(PS_SOLID, 1, kLine);
        CPen* previousPen = pDC->SelectObject(&line);
        CGdiObject* previousBrush = pDC->SelectStockObject(NULL_BRUSH);
        for (const PaneFrame& f : frames) {
            // A well's line lies one pixel outside it, a panel's on its rectangle.
            const int out = f.well ? 1 : 0;
            pDC->Rectangle(f.x - out, f.y - out, f.x + f.cx + out, f.y + f.cy + out);
        }
        pDC->SelectObject(previousPen);
        if (auto* brush = dynamic_cast<CBrush*>(previousBrush)) {
            pDC->SelectObject(brush);
        }
    }

    pDC->SetTextColor(kCaptionTextColour);
    pDC->SetBkMode(TRANSPARENT);
    CFont* previous = m_fontTitle.GetSafeHandle() ? pDC->SelectObject(&m_fontTitle) : nullptr;
    // Laying out the caption costs more than a repaint of the step areas, which never reach its
    // band across the top of the window.
    TEXTMETRIC metrics{};
    pDC->GetTextMetrics(&metrics);
    CRect client;
    GetClientRect(&client);
    const CRect band(0, 0, client.right, 10 + 2 * metrics.tmHeight);
    if (pDC->RectVisible(&band)) {
        pDC->TextOut(30, 10, m_strCaption);
    }
    if (previous != nullptr) {
        pDC->SelectObject(previous);
    }
    return TRUE;
}

void CPexorin_MFCDlg::UpdateSkinControls() {
    ShowItem(kPulseBadge, m_bSpeedSource == 1);
    ShowItem(kSurroundPane,
             m_screenMode >= kScreenSurroundPlain && m_screenMode <= kScreenSurroundBothProjected);
}

CBrush* CPexorin_MFCDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, CtlColorType nCtlColor) {
    const int id = pWnd != nullptr ? pWnd->GetDlgCtrlID() : 0;
    const CtlColorChoice choice = ChooseCtlColor(id, nCtlColor, m_dwModelCode);
    if (choice.transparentText) {
        pDC->SetBkMode(TRANSPARENT);
    }
    if (choice.setsTextColour) {
        pDC->SetTextColor(choice.textColour);
    }
    switch (choice.brush) {
    case SkinBrush::Panel:
        return &m_brushPanel;
    case SkinBrush::Title:
        return &m_brushTitle;
    case SkinBrush::List:
        return &m_brushList;
    case SkinBrush::Hollow:
        return &m_brushHollow;
    case SkinBrush::Default:
        break;
    }
    return nullptr;
}

void CPexorin_MFCDlg::ApplyControlColours() {
    for (int id : {2010, 2020, 2021, 2022, 2023, 2024, 2025, 2026, 2030, 2031, 2032, 2033, 2034, 2035, 2040,
                   2041, 1030, 1031}) {
        ApplyControlColour(id, CtlColorType::Static);
    }
    for (int id = 5010; id <= 5019; ++id) {
        ApplyControlColour(id, CtlColorType::Static);
    }
    for (int id : {5030, 5031, 5032, 6110, 6111, 6112}) {
        ApplyControlColour(id, CtlColorType::Static);
    }
    for (int id = 6120; id <= 6129; ++id) {
        ApplyControlColour(id, CtlColorType::Static);
    }
    for (int id = 6140; id <= 6145; ++id) {
        ApplyControlColour(id, CtlColorType::Static);
    }
    for (int id = 6200; id <= 6204; ++id) {
        ApplyControlColour(id, CtlColorType::Static);
    }
    for (int id : {kPlayList, kTriggerList}) {
        ApplyControlColour(id, CtlColorType::ListBox);
    }
    for (int id : {kFileList, kSearchResults}) {
        ApplyControlColour(id, CtlColorType::ReportList);
    }
}

void CPexorin_MFCDlg::ApplyControlColour(int id, CtlColorType type) {
    // The window layer paints controls with Qt, so what the colour handler answers is handed to
    // the control's palette.
    CWnd* control = GetDlgItem(id);
    QWidget* widget = control != nullptr ? control->GetWidget() : nullptr;
    if (widget == nullptr) {
        return;
    }
    if (type == CtlColorType::ListBox) {
        // The play and trigger lists get their black frame around the list colour.
        const CtlColorChoice choice = ChooseCtlColor(id, type, m_dwModelCode);
        if (choice.drawsFrame) {
            const QColor frame = ToQColor(m_brushFrame.color);
            const QColor list = ToQColor(m_brushList.color);
            widget->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid %1; background: %2; }")
                                      .arg(frame.name(), list.name()));
        }
        return;
    }
    if (type == CtlColorType::ReportList) {
        // The list's extended style carries its grid lines, so this runs again whenever the
        // style changes.
        auto* list = dynamic_cast<CListCtrl*>(control);
        const CtlColorChoice choice = ChooseCtlColor(id, type, m_dwModelCode);
        COLORREF back = kListColour;
        BrushColour(choice.brush, &back);
        const bool grid = list != nullptr && (list->GetExtendedStyle() & LVS_EX_GRIDLINES) != 0;
        widget->setStyleSheet(
            ReportListStyle(ToQColor(back), ToQColor(choice.textColour), ToQColor(m_brushFrame.color), grid));
        return;
    }
    CDC dc;
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    const CBrush* brush = OnCtlColor(&dc, control, type);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(dc.GetTextColor()));
    // The panel brush paints the colour the skin already has under these statics; leaving them
    // unfilled keeps the panel images' own labels and lines whole where a field overlaps them.
    const bool fills = brush != nullptr && !brush->hollow && brush != &m_brushPanel;
    if (fills) {
        palette.setColor(QPalette::Window, ToQColor(brush->color));
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(fills);
}
