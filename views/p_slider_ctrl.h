// The playback position slider: a track on which a thumb shows the current frame and 4-pixel
// markers, coloured by event type, show where the recording's events lie. It only reports mouse
// columns to its owner (kMsgSliderButton on press and release, kMsgSliderAtEnd when the thumb is
// drawn at either end); the owner turns columns into frames and tells the slider where to draw.
#pragma once

#include "platform/ui/gdi_objects.h"
#include "platform/ui/static_ctrl.h"

#include <QImage>
#include <cstdint>
#include <optional>
#include <vector>

class CPSliderCtrl : public CStatic {
public:
    // Track width of the standard and landscape layouts; the portrait layout uses 477.
    static constexpr int kTrackWidth = 650;
    // Height of the track, the bar and the thumb.
    static constexpr int kHeight = 15;
    // Width of an event marker.
    static constexpr int kMarkerWidth = 4;
    // Colour of markers without an event type colour.
    static constexpr COLORREF kPlainMarker = RGB(255, 255, 0);

    CPSliderCtrl();
    ~CPSliderCtrl() override;

    // The window that receives the notifications; returns TRUE.
    BOOL SetOwnerWnd(HWND hOwner);
    // The bar and thumb pictures (owned by the owner, kept alive while the slider draws); sets the
    // track width to 650 and the scale from it; returns TRUE.
    BOOL SetImages(const QImage* bar, const QImage* thumb);
    // Another track width (the portrait layout: 477); recomputes the scale and the marker columns.
    BOOL SetTrackWidth(int width);
    // Number of positions (frames); the scale becomes range * 1024 / track width. Returns TRUE.
    BOOL SetRange(UINT range);
    // Markers at the frame positions: column = position * track width / range, at most track
    // width - 5. Earlier markers go. FALSE (nothing kept) while the range is 0. At most 65535.
    BOOL SetMarkers(const UINT* positions, UINT count);
    // One event type code per marker chooses its colour: 10 green, 11 violet, 12 blue, 13 orange,
    // 14 sky blue, any other yellow. FALSE when there are no markers.
    BOOL SetMarkerColours(const BYTE* codes);
    // Forgets markers and colours and clears the enabled and dragging flags (range and scale stay);
    // returns 1.
    BOOL Reset();
    // Draws the bar, and when enabled the track, the markers and the thumb with its left edge at
    // column x (0 ... track width - 10); at either end kMsgSliderAtEnd goes to the owner.
    void DrawAt(int x);

    // A recording is loaded: the slider draws its track and takes the mouse. The owner sets it on every
    // paint.
    void SetSliderEnabled(BOOL bEnabled) { m_bEnabled = bEnabled ? 1 : 0; }
    BOOL IsSliderEnabled() const { return m_bEnabled != 0; }
    BOOL IsDragging() const { return m_bDragging != 0; }

    int GetTrackWidth() const { return m_nTrackWidth; }
    UINT GetRange() const { return m_nRange; }
    // Positions per pixel times 1024.
    UINT GetScale() const { return m_nScale; }
    UINT GetMarkerCount() const { return m_nMarkers; }
    int GetMarkerColumn(UINT index) const;
    COLORREF GetMarkerColour(UINT index) const;

    // The thumb column of a position: (track width - 10) * position / (range - 1), 0 below a range of 2.
    int ColumnOfPosition(UINT position) const;
    // The position a released column stands for: (column * scale) >> 10, at most range - 1.
    UINT PositionOfColumn(UINT column) const;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

private:
    // The thumb column for a mouse column while pressed or dragged.
    int ThumbColumnOfMouse(int x) const;
    void DrawPicture(int x);
    void UpdateScale();
    void UpdateColumns();

    HWND m_hOwner = 0;
    BYTE m_bEnabled = 0;
    BYTE m_bDragging = 0;
    int m_nTrackWidth = kTrackWidth;
    UINT m_nRange = 0;
    UINT m_nScale = 0;
    UINT m_nMarkers = 0;
    std::vector<UINT> m_positions;
    std::vector<int> m_columns;
    std::vector<COLORREF> m_colours;
    const QImage* m_pBar = nullptr;
    const QImage* m_pThumb = nullptr;
    CBitmap m_picture;
    // Every change of the images, the track, the range or the markers counts up, so a picture
    // drawn before it is never taken for the one to show.
    std::uint64_t m_nChanges = 0;
    // What the picture shows: drawn again only when one of these differs.
    struct Shown {
        int x;
        BYTE enabled;
        std::uint64_t changes;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::optional<Shown> m_shown;
    // The bar with its key colour left out and the thumb, both over black, as drawn: made again
    // with the images.
    QImage m_barKeyed;
    QImage m_thumbFlat;
    std::optional<std::uint64_t> m_imagesMadeAt;
};
