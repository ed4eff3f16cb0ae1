// What the graph panel tests share: a window of a panel's size whose retained picture is read
// back, and a synthetic drive of known samples.
#pragma once

#include "platform/ui/static_ctrl.h"
#include "platform/ui/window_handle.h"
#include "tests/views/views_test_support.h"
#include "views/graph_panel.h"

#include <QImage>
#include <cstdint>
#include <vector>

namespace graph_test {

// A static control of the panel's size in an owner window; what the panel draws into it stays in
// the window's picture.
class PanelWindow {
public:
    PanelWindow(int width, int height, UINT id = 5000) {
        m_panel.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), &m_owner, id);
    }
    CWnd* Window() { return &m_panel; }
    QImage Picture() const { return *ui_detail::WindowHandle::ForWidget(m_panel.GetWidget())->Surface(); }

private:
    views_test::OwnerWindow m_owner;
    CStatic m_panel;
};

// Samples of a drive: X, Y, Z in thousandths of a G, one second apart from `first`.
struct Drive {
    std::vector<short> x, y, z;
    std::vector<std::int64_t> times;

    explicit Drive(std::size_t count, std::int64_t first = 1700000000)
        : x(count), y(count), z(count), times(count) {
        for (std::size_t i = 0; i < count; ++i) {
            times[i] = first + static_cast<std::int64_t>(i);
        }
    }
    UINT Count() const { return static_cast<UINT>(x.size()); }
    // Allocates and fills the panel at one sample per second.
    void Load(CGraphPanel& panel, BYTE rate = 1) const {
        panel.FreeSamples();
        panel.AllocateSamples(Count(), rate);
        panel.SetSamples(x.data(), y.data(), z.data(), times.data());
    }
};

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 170, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(215, 215, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMarkColour = RGB(10, 10, 10);
constexpr COLORREF kLabelColour = RGB(200, 200, 200);

inline bool IsColour(const QImage& image, int x, int y, COLORREF c) {
    const QRgb p = image.pixel(x, y);
    return qRed(p) == GetRValue(c) && qGreen(p) == GetGValue(c) && qBlue(p) == GetBValue(c);
}

// Whether any pixel of the column between the rows (inclusive) has the colour.
inline bool ColumnHas(const QImage& image, int x, int top, int bottom, COLORREF c) {
    for (int y = top; y <= bottom; ++y) {
        if (IsColour(image, x, y, c)) {
            return true;
        }
    }
    return false;
}

} // namespace graph_test
