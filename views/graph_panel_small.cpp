// CGraphPanel: the scrolling panel of the main window (88 high, as wide as the layout's pane), a
// window of 30 seconds of samples around the current one, with event marks, the cursor box and
// the window's times.
#include "views/graph_panel.h"
#include "views/graph_panel_paint.h"

#include <algorithm>
#include <memory>

using namespace graph_paint;

namespace {

constexpr int kSmallHeight = CGraphPanel::kScrollingHeight;
constexpr int kSmallMiddle = 44;

} // namespace

int CGraphPanel::SmallScale() const {
    static constexpr int kScales[] = {44, 22, 15, 11};
    return kScales[std::clamp<int>(m_scaleStep, 1, 4) - 1];
}

CGraphPanel::Window CGraphPanel::PlaceWindow(UINT current) const {
    const UINT half = m_windowLength / 2;
    if (current < half) {
        return {Window::Start, 0, half};
    }
    if (current > m_count - half) {
        return {Window::End, m_count - m_windowLength, half};
    }
    return {Window::Middle, current - half, half};
}

UINT CGraphPanel::GetWindowStart(UINT current) const {
    return PlaceWindow(current).start;
}

void CGraphPanel::PaintSmallGrid(CDC& dc) const {
    PaintGrid(dc, m_scrollingWidth, kSmallHeight, {1, 22, 44, 66, 88},
              {m_scrollingWidth / 4, m_scrollingWidth / 2, (m_scrollingWidth / 4) * 3});
}

void CGraphPanel::PaintSmallLayer(CDC& dc, const Window& w, bool four) {
    PaintSmallGrid(dc);
    if (!m_allocated) {
        return;
    }
    if (!m_loaded) {
        PaintLabel(dc, &m_labelFont, CString::FromUtf8("Now Loading..."),
                   CRect(m_scrollingWidth / 2 - 100, 36, m_scrollingWidth / 2 + 100, 52));
        return;
    }
    if (m_count == 0) {
        return;
    }
    const int p = SmallScale();
    const UINT s = w.start;
    const UINT step = m_scrollingStep;

    std::vector<Trace> traces;
    if (four) {
        traces.push_back({m_angular.data(), p, kAngular});
    }
    traces.push_back({m_z.data(), p, kAccelZ});
    traces.push_back({m_y.data(), p, kAccelY});
    traces.push_back({m_x.data(), p, kAccelX});
    std::vector<std::unique_ptr<CPen>> pens;
    std::vector<int> heights;
    for (const Trace& t : traces) {
        pens.push_back(std::make_unique<CPen>(PS_SOLID, 1, t.colour));
        heights.push_back(t.values[s] * p / 1000);
    }
    CPen* oldPen = dc.SelectObject(pens.front().get());
    // A window as long as an odd-length recording would reach one past its last sample in the
    // middle case; the traces end at the last sample. A line joins two samples that were given: a
    // sample not read yet leaves a gap.
    for (UINT k = 1; k < m_windowLength && s + k < m_count; ++k) {
        const int x0 = static_cast<int>(((k - 1) * step) >> 10);
        const int x1 = static_cast<int>((k * step) >> 10);
        const bool joined = IsShown(s + k - 1) && IsShown(s + k);
        for (std::size_t t = 0; t < traces.size(); ++t) {
            const int h = traces[t].values[s + k] * p / 1000;
            if (joined) {
                dc.SelectObject(pens[t].get());
                dc.MoveTo(x0, kSmallMiddle - heights[t]);
                if (h >= -132 && h <= kSmallMiddle) {
                    dc.LineTo(x1, kSmallMiddle - h);
                }
            }
            heights[t] = h;
        }
    }

    if (m_windowLength > 0) {
        CPen markPen(PS_DOT, 1, kMark);
        dc.SelectObject(&markPen);
        const int oldMode = dc.SetBkMode(TRANSPARENT);
        for (std::size_t i = 0; i < m_markPositions.size(); ++i) {
            const UINT mark = m_markPositions[i];
            bool shown = false;
            switch (w.place) {
            case Window::Start:
                shown = mark < m_windowLength;
                break;
            case Window::End:
                shown = mark >= m_count - m_windowLength && mark < m_count;
                break;
            case Window::Middle:
                // The current sample is start + half here.
                shown = mark >= s && mark < s + 2 * w.half;
                break;
            }
            if (!shown) {
                continue;
            }
            const int x = static_cast<int>(((mark - s) * step) >> 10);
            dc.MoveTo(x, 0);
            dc.LineTo(x, kSmallHeight);
            PaintLabel(dc, &m_labelFont, m_markLabels[i], CRect(x - 25, 73, x + 25, 86));
        }
        dc.SetBkMode(oldMode);
    }
    dc.SelectObject(oldPen);
}

void CGraphPanel::PaintSmallCursor(CDC& dc, UINT current, const Window& w) {
    if (!m_allocated || !m_loaded || m_count == 0) {
        return;
    }
    const UINT s = w.start;
    const UINT step = m_scrollingStep;
    int left = 0;
    int right = 0;
    switch (w.place) {
    case Window::Start: {
        const int x = static_cast<int>((current * step) >> 10);
        left = x < 4 ? 0 : x - 4;
        right = x + 4;
        break;
    }
    case Window::Middle: {
        const int x = static_cast<int>((w.half * step) >> 10);
        left = x - 4;
        right = x + 4;
        break;
    }
    case Window::End: {
        const int x = static_cast<int>(((current - s) * step) >> 10);
        left = x - 4;
        right = std::min(x + 4, m_scrollingWidth);
        break;
    }
    }
    PaintCursorBox(dc, left, 0, right, kSmallHeight);

    switch (w.place) {
    case Window::Start:
        // Also at sample 0: the times stand beside the panel from the load on, not from the first step.
        if (w.half != 0) {
            m_windowTimes[0] = m_times[0];
            m_windowTimes[1] = m_times[w.half - 1];
            m_windowTimes[2] = m_times[m_windowLength - 1];
        }
        break;
    case Window::End:
        m_windowTimes[0] = m_times[m_count - m_windowLength];
        m_windowTimes[1] = m_times[m_count - w.half - 1];
        m_windowTimes[2] = m_times[m_count - 1];
        break;
    case Window::Middle:
        if (w.half != 0) {
            m_windowTimes[0] = m_times[current - w.half];
            m_windowTimes[1] = m_times[current];
            m_windowTimes[2] = m_times[current + w.half - 1];
        }
        break;
    }
}

void CGraphPanel::DrawSmallLayered(CWnd* window, UINT current, bool four) {
    if (window == nullptr) {
        return;
    }
    CRect client;
    window->GetClientRect(&client);
    const int width = client.Width();
    const int height = client.Height();
    if (width <= 0 || height <= 0) {
        return;
    }
    const Window w = PlaceWindow(current);
    // While the window of samples stays, a step moves the cursor alone: the grid, traces and marks
    // are drawn once into the kept layer and copied under the cursor at every paint.
    const SmallLayerKey key{m_drawnVersion, w.start, w.place, four, Background(), width, height};
    if (!m_smallLayer.GetSafeHandle() || !(key == m_smallLayerKey)) {
        m_smallLayer.DeleteObject();
        m_smallLayer.CreateBitmap(width, height);
        CDC layer;
        layer.CreateCompatibleDC(nullptr);
        layer.SelectObject(&m_smallLayer);
        PaintSmallLayer(layer, w, four);
        m_smallLayerKey = key;
    }
    CDC layer;
    layer.CreateCompatibleDC(nullptr);
    layer.SelectObject(&m_smallLayer);
    // The frame the cursor is drawn into is kept too: the layer is copied over all of it.
    if (!m_smallFrame.GetSafeHandle() || m_smallFrame.GetBitmapDimension() != CSize(width, height)) {
        m_smallFrame.DeleteObject();
        m_smallFrame.CreateBitmap(width, height);
    }
    CClientDC target(window);
    CDC frame;
    frame.CreateCompatibleDC(&target);
    frame.SelectObject(&m_smallFrame);
    frame.BitBlt(0, 0, width, height, &layer, 0, 0, SRCCOPY);
    PaintSmallCursor(frame, current, w);
    target.BitBlt(0, 0, width, height, &frame, 0, 0, SRCCOPY);
}

void CGraphPanel::DrawSmall(CWnd* window, UINT current, UINT modelCode) {
    switch (modelCode & 3) {
    case 1:
        DrawSmallTraces(window, current);
        break;
    case 3:
        DrawSmallTraces4(window, current);
        break;
    default:
        DrawSmallGrid(window);
        break;
    }
}

void CGraphPanel::DrawSmallGrid(CWnd* window) {
    DrawBuffered(window, [this](CDC& dc) { PaintSmallGrid(dc); });
}

void CGraphPanel::DrawSmallTraces(CWnd* window, UINT current) {
    DrawSmallLayered(window, current, false);
}

void CGraphPanel::DrawSmallTraces4(CWnd* window, UINT current) {
    const bool four = m_angularAllocated && m_angular.size() == m_count;
    DrawSmallLayered(window, current, four);
}
