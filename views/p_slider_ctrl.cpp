/*
 * Draws a slider into one bitmap that the static control shows, and posts mouse columns to the
 * owner. Changes of images, range, track width and markers count up m_nChanges; DrawAt compares
 * that count, the column and the enabled flag with those last shown and calls DrawPicture only
 * when one differs. The order of calls matters: SetImages puts the track width back to 650, so
 * SetTrackWidth comes after it, and SetMarkers needs a range and must come before
 * SetMarkerColours.
 */
#include "views/p_slider_ctrl.h"

#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "platform/ui/dc.h"
#include "platform/ui/png_resource.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace {

// Pixels of this colour in the bar let the track and the markers show through.
constexpr COLORREF kBarWindow = RGB(9, 4, 4);
constexpr COLORREF kTrack = RGB(255, 0, 0);
constexpr int kMaxMarkers = 0xFFFF;

COLORREF ColourOfEventType(BYTE code) {
    switch (code) {
    case 10:
        return RGB(10, 255, 10);
    case 11:
        return RGB(140, 10, 255);
    case 12:
        return RGB(10, 10, 255);
    case 13:
        return RGB(255, 180, 10);
    case 14:
        return RGB(10, 210, 255);
    default:
        return CPSliderCtrl::kPlainMarker;
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CPSliderCtrl, CStatic)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CPSliderCtrl::CPSliderCtrl() = default;

CPSliderCtrl::~CPSliderCtrl() = default;

BOOL CPSliderCtrl::SetOwnerWnd(HWND hOwner) {
    m_hOwner = hOwner;
    return TRUE;
}

// Only the pointers are kept. The count goes up even for the same pointers, so pictures changed in
// place are prepared again at the next draw.
BOOL CPSliderCtrl::SetImages(const QImage* bar, const QImage* thumb) {
    ++m_nChanges;
    m_pBar = bar;
    m_pThumb = thumb;
    m_nTrackWidth = kTrackWidth;
    UpdateScale();
    UpdateColumns();
    return TRUE;
}

BOOL CPSliderCtrl::SetTrackWidth(int width) {
    // The thumb needs room: the track's last thumb column is width - 10, the mouse's width - 12.
    if (width < 13) {
        return FALSE;
    }
    m_nTrackWidth = width;
    ++m_nChanges;
    UpdateScale();
    UpdateColumns();
    return TRUE;
}

BOOL CPSliderCtrl::SetRange(UINT range) {
    ++m_nChanges;
    m_nRange = range;
    UpdateScale();
    UpdateColumns();
    return TRUE;
}

// Range 6500 on a track of 650 gives 10240, ten positions a pixel. The width is never 0 here, as
// SetTrackWidth refuses anything below 13.
void CPSliderCtrl::UpdateScale() {
    // Counted in 64 bits so that long recordings do not wrap; the scale itself fits 32 bits.
    const std::uint64_t scale =
        static_cast<std::uint64_t>(m_nRange) * 1024u / static_cast<unsigned>(m_nTrackWidth);
    m_nScale = static_cast<UINT>(std::min<std::uint64_t>(scale, UINT32_MAX));
}

// The positions are kept beside the columns so that a new width or range can place the markers
// again. With range 1000 and width 650, position 500 falls at 325, and 999 would fall at 649 but
// is held at 645, which leaves room for a marker's 4 pixels.
void CPSliderCtrl::UpdateColumns() {
    m_columns.resize(m_positions.size());
    if (m_nRange == 0) {
        std::fill(m_columns.begin(), m_columns.end(), 0);
        return;
    }
    const std::int64_t last = m_nTrackWidth - 5;
    for (std::size_t i = 0; i < m_positions.size(); ++i) {
        const std::int64_t column = static_cast<std::int64_t>(m_positions[i]) * m_nTrackWidth / m_nRange;
        m_columns[i] = static_cast<int>(std::min(column, last));
    }
}

BOOL CPSliderCtrl::SetMarkers(const UINT* positions, UINT count) {
    ++m_nChanges;
    // Clearing comes before the check, so a refused call leaves no markers. The colours go too,
    // and new markers stay plain until SetMarkerColours is called.
    m_positions.clear();
    m_columns.clear();
    m_colours.clear();
    m_nMarkers = 0;
    // The columns divide by the range: markers need the recording's range first.
    if (m_nRange == 0 || (positions == nullptr && count != 0)) {
        return FALSE;
    }
    const UINT n = std::min<UINT>(count, kMaxMarkers);
    m_positions.assign(positions, positions + n);
    m_nMarkers = n;
    UpdateColumns();
    return TRUE;
}

BOOL CPSliderCtrl::SetMarkerColours(const BYTE* codes) {
    ++m_nChanges;
    if (m_nMarkers == 0 || codes == nullptr) {
        return FALSE;
    }
    // The codes array must hold at least m_nMarkers bytes, since no length is passed.
    m_colours.resize(m_nMarkers);
    for (UINT i = 0; i < m_nMarkers; ++i) {
        m_colours[i] = ColourOfEventType(codes[i]);
    }
    return TRUE;
}

BOOL CPSliderCtrl::Reset() {
    ++m_nChanges;
    m_positions.clear();
    m_columns.clear();
    m_colours.clear();
    m_nMarkers = 0;
    m_bEnabled = 0;
    m_bDragging = 0;
    return 1;
}

int CPSliderCtrl::GetMarkerColumn(UINT index) const {
    return index < m_columns.size() ? m_columns[index] : 0;
}

COLORREF CPSliderCtrl::GetMarkerColour(UINT index) const {
    return index < m_colours.size() ? m_colours[index] : kPlainMarker;
}

int CPSliderCtrl::ColumnOfPosition(UINT position) const {
    // A range of 1 would divide by 0 below. With range 1001 and width 650, position 500 gives 640
    // * 500 / 1000 = 320.
    if (m_nRange < 2) {
        return 0;
    }
    const std::uint64_t end = static_cast<std::uint64_t>(m_nTrackWidth - 10);
    const std::uint64_t column = end * position / (m_nRange - 1);
    return static_cast<int>(std::min(column, end));
}

UINT CPSliderCtrl::PositionOfColumn(UINT column) const {
    if (m_nRange == 0) {
        return 0;
    }
    // With range 6500 and width 650, column 100 gives position 1000, while column 650 gives 6500
    // and is held at 6499.
    const std::uint64_t position = (static_cast<std::uint64_t>(column) * m_nScale) >> 10;
    return static_cast<UINT>(std::min<std::uint64_t>(position, m_nRange - 1));
}

void CPSliderCtrl::DrawAt(int x) {
    // The window repaints the slider at every frame step while the thumb moves a column every
    // few steps: a picture that would come out the same is not drawn again.
    const Shown shown{x, m_bEnabled, m_nChanges};
    if (m_shown != shown || !m_picture.GetSafeHandle()) {
        DrawPicture(x);
        m_shown = shown;
    }
    // This is posted on each call at an end, even when the picture was not drawn again.
    if (x == 0 || x == m_nTrackWidth - 10) {
        ::PostMessage(m_hOwner, kMsgSliderAtEnd, 0, 0);
    }
}

void CPSliderCtrl::DrawPicture(int x) {
    // Any counted change makes both prepared images again, a change of markers included; a mere
    // move of the thumb reuses them.
    if (m_imagesMadeAt != m_nChanges) {
        m_barKeyed = QImage();
        m_thumbFlat = QImage();
        if (m_pBar != nullptr && !m_pBar->isNull()) {
            const QImage bar = FlattenImage(*m_pBar, RGB(0, 0, 0));
            m_barKeyed = ColourKeyedImage(bar, bar.rect(), kBarWindow);
        }
        if (m_pThumb != nullptr && !m_pThumb->isNull()) {
            m_thumbFlat = FlattenImage(*m_pThumb, RGB(0, 0, 0));
        }
        m_imagesMadeAt = m_nChanges;
    }
    const int width = m_nTrackWidth + 3;
    m_picture.DeleteObject();
    m_picture.CreateBitmap(width, kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&m_picture);
    // The order makes the layers: track, markers, then the bar, whose key colour leaves them
    // visible, and the thumb on top. While disabled only the bar is drawn.
    if (m_bEnabled) {
        dc.FillSolidRect(0, 0, m_nTrackWidth, kHeight, kTrack);
        for (UINT i = 0; i < m_nMarkers; ++i) {
            dc.FillSolidRect(m_columns[i], 0, kMarkerWidth, kHeight, GetMarkerColour(i));
        }
    }
    if (QPainter* painter = dc.GetPainter(); painter != nullptr && !m_barKeyed.isNull()) {
        // The bar's part over the picture, its key colour letting the track and markers through.
        const int w = std::min(width, m_barKeyed.width());
        const int h = std::min(kHeight, m_barKeyed.height());
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->drawImage(QPoint(0, 0), m_barKeyed, QRect(0, 0, w, h));
        painter->restore();
    }
    if (m_bEnabled && !m_thumbFlat.isNull()) {
        CBitmap thumb;
        thumb.Attach(m_thumbFlat);
        CDC thumbDC;
        thumbDC.CreateCompatibleDC(&dc);
        thumbDC.SelectObject(&thumb);
        dc.BitBlt(x, 0, m_thumbFlat.width(), m_thumbFlat.height(), &thumbDC, 0, 0, SRCCOPY);
    }
    // The DC goes first, so that the bitmap is no longer selected into it when the control takes
    // it.
    dc.DeleteDC();
    SetBitmap(&m_picture);
}

// The pointer holds the thumb 8 pixels from its left edge: mouse column 100 gives 92. On a track
// of 650 the largest result is 638, below the 640 that DrawAt reports as the right end.
int CPSliderCtrl::ThumbColumnOfMouse(int x) const {
    if (x < 8) {
        return 0;
    }
    if (x > m_nTrackWidth - 12) {
        return m_nTrackWidth - 12;
    }
    return x - 8;
}

void CPSliderCtrl::OnLButtonDown(UINT, CPoint point) {
    // Without a recording the slider takes no part in the mouse.
    if (!m_bEnabled) {
        return;
    }
    // The press is taken here, so that the moves and the release come here until the button is up.
    m_bDragging = 1;
    const int t = ThumbColumnOfMouse(point.x);
    ::PostMessage(m_hOwner, kMsgSliderButton, static_cast<WPARAM>(t), 1);
    DrawAt(t);
}

void CPSliderCtrl::OnMouseMove(UINT, CPoint point) {
    if (!m_bEnabled || !m_bDragging) {
        return;
    }
    DrawAt(ThumbColumnOfMouse(point.x));
}

void CPSliderCtrl::OnLButtonUp(UINT, CPoint point) {
    if (!m_bEnabled || !m_bDragging) {
        return;
    }
    // The release posts the mouse's own column, not the thumb's: at 300 the thumb stands at 292
    // but 300 is posted. Past the right limit the whole track width goes out, which
    // PositionOfColumn turns into one of the last positions.
    int v = point.x;
    if (point.x < 9) {
        v = 0;
    } else if (point.x > m_nTrackWidth - 12) {
        v = m_nTrackWidth;
    }
    ::PostMessage(m_hOwner, kMsgSliderButton, static_cast<WPARAM>(v), 0);
    m_bDragging = 0;
}
