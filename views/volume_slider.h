// The volume slider: a bar with a knob from column 0 to 50. It reports the mouse column to its
// owner (kMsgVolumeSlider) on press, while dragging and on release; the owner keeps the volume and
// tells the slider where to draw the knob.
#pragma once

#include "platform/ui/gdi_objects.h"
#include "platform/ui/static_ctrl.h"

#include <QImage>

class CVolumeSlider : public CStatic {
public:
    static constexpr int kWidth = 66;
    static constexpr int kHeight = 15;
    // The knob's last column.
    static constexpr int kKnobTravel = 50;

    CVolumeSlider();
    ~CVolumeSlider() override;

    // The window that receives the notifications; returns TRUE.
    BOOL SetOwnerWnd(HWND hOwner);
    // The bar and knob pictures (owned by the owner, kept alive while the slider draws); returns TRUE.
    BOOL SetImages(const QImage* bar, const QImage* knob);
    // Draws the bar and the knob with its left edge at column k.
    void DrawAt(int k);

    BOOL IsDragging() const { return m_bDragging != 0; }

protected:
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

private:
    void Notify(int x);

    HWND m_hOwner = 0;
    BYTE m_bDragging = 0;
    const QImage* m_pBar = nullptr;
    const QImage* m_pKnob = nullptr;
    CBitmap m_picture;
};
