/*
 * Composes a bar and a knob into one bitmap for a static control and turns mouse input into
 * messages posted to the owner. A press starts the drag, and movement is ignored until then. Press
 * and drag redraw the knob at once and then post the column, while release only posts it.
 */
#include "views/volume_slider.h"

#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "platform/ui/dc.h"
#include "platform/ui/png_resource.h"

#include <algorithm>
#include <cstdint>
#include <utility>

BEGIN_MESSAGE_MAP(CVolumeSlider, CStatic)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CVolumeSlider::CVolumeSlider() = default;

CVolumeSlider::~CVolumeSlider() = default;

BOOL CVolumeSlider::SetOwnerWnd(HWND hOwner) {
    m_hOwner = hOwner;
    return TRUE;
}

BOOL CVolumeSlider::SetImages(const QImage* bar, const QImage* knob) {
    m_pBar = bar;
    m_pKnob = knob;
    return TRUE;
}

void CVolumeSlider::DrawAt(int k) {
    m_picture.DeleteObject();
    m_picture.CreateBitmap(kWidth, kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&m_picture);
    // The bar comes first because each copy is opaque, so the knob has to land on top of it.
    for (const auto& [image, x] : {std::pair{m_pBar, 0}, std::pair{m_pKnob, k}}) {
        if (image == nullptr || image->isNull()) {
            continue;
        }
        CBitmap bitmap;
        bitmap.Attach(FlattenImage(*image, RGB(0, 0, 0)));
        CDC source;
        source.CreateCompatibleDC(&dc);
        source.SelectObject(&bitmap);
        dc.BitBlt(x, 0, bitmap.GetImage().width(), bitmap.GetImage().height(), &source, 0, 0, SRCCOPY);
    }
    dc.DeleteDC();
    SetBitmap(&m_picture);
}

void CVolumeSlider::Notify(int x) {
    // The column as the mouse gave it, negative to the left of the slider; the owner limits it.
    ::PostMessage(m_hOwner, kMsgVolumeSlider, static_cast<WPARAM>(static_cast<std::intptr_t>(x)), 0);
}

void CVolumeSlider::OnLButtonDown(UINT, CPoint point) {
    m_bDragging = 1;
    // The knob's left edge goes 8 columns left of the pointer, within its travel: 30 draws it at
    // 22, 3 at 0 and 70 at 50.
    DrawAt(std::clamp(point.x - 8, 0, kKnobTravel));
    Notify(point.x);
}

void CVolumeSlider::OnMouseMove(UINT, CPoint point) {
    if (!m_bDragging) {
        return;
    }
    DrawAt(std::clamp(point.x - 8, 0, kKnobTravel));
    Notify(point.x);
}

void CVolumeSlider::OnLButtonUp(UINT, CPoint point) {
    Notify(point.x);
    m_bDragging = 0;
}
