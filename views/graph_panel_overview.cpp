// CGraphPanel: the overview of the whole loaded range (120 high, as wide as the layout's pane)
// with its moving cursor, and the two 563x141 graphs of the drive report.
//
// The overview is redrawn on every frame while playing. A cursor that stays in its column draws
// nothing; a moving one repaints only a strip around its old and its new column, painted straight
// into the overview's retained picture (the strips are parts of the full drawing, translated).
#include "views/graph_panel.h"
#include "views/graph_panel_paint.h"

#include <algorithm>
#include <climits>
#include <memory>

using namespace graph_paint;

namespace {

constexpr int kHeight = CGraphPanel::kOverviewHeight;
constexpr int kMiddle = 60;
constexpr int kReportMiddle = 70;
constexpr int kReportBottom = 140;

// The pens of the traces in drawing order, made once per drawing.
struct TracePens {
    std::vector<Trace> traces;
    std::vector<std::unique_ptr<CPen>> pens;

    void Add(const short* values, int scale, COLORREF colour) {
        traces.push_back({values, scale, colour});
        pens.push_back(std::make_unique<CPen>(PS_SOLID, 1, colour));
    }
};

// Lines from sample i - 1 to sample i of every trace, the new point drawn to only when its height
// lies within [low, high]; middle is the row of the value 0.
void JoinSamples(CDC& dc, const TracePens& t, UINT i, int x0, int x1, int middle, int low, int high) {
    for (std::size_t k = 0; k < t.traces.size(); ++k) {
        const Trace& trace = t.traces[k];
        dc.SelectObject(t.pens[k].get());
        dc.MoveTo(x0, middle - trace.values[i - 1] * trace.scale / 1000);
        const int h = trace.values[i] * trace.scale / 1000;
        if (h >= low && h <= high) {
            dc.LineTo(x1, middle - h);
        }
    }
}

} // namespace

int CGraphPanel::LargeScale() const {
    static constexpr int kScales[] = {60, 30, 22, 15};
    return kScales[std::clamp<int>(m_scaleStep, 1, 4) - 1];
}

void CGraphPanel::PaintLargeGrid(CDC& dc) const {
    const int w = m_overviewWidth;
    PaintGrid(dc, w, kHeight, {1, 30, 60, 90, 120}, {w / 4, w / 2, (w / 4) * 3});
}

void CGraphPanel::PaintLargeLines(CDC& dc, UINT first, UINT last, bool four) const {
    if (m_segmentStarts.size() < 2 || !m_loaded) {
        return;
    }
    const int p = LargeScale();
    TracePens t;
    if (four) {
        t.Add(m_angular.data(), p, kAngular);
    }
    t.Add(m_z.data(), p, kAccelZ);
    t.Add(m_y.data(), p, kAccelY);
    t.Add(m_x.data(), p, kAccelX);
    CPen* oldPen = dc.SelectObject(t.pens.front().get());
    const UINT start0 = m_segmentStarts.front();
    auto column = [&](UINT i) {
        return static_cast<int>((static_cast<std::uint64_t>(i - start0) * m_overviewStep) >> 16);
    };
    // Each segment is drawn on its own: its last sample is not joined to the next one's first.
    for (std::size_t m = 0; m + 1 < m_segmentStarts.size(); ++m) {
        const UINT a = m_segmentStarts[m];
        const UINT b = std::min(m_segmentStarts[m + 1], m_count);
        if (a < start0 || a + 1 >= b) {
            continue;
        }
        const UINT from = std::max(a + 1, first);
        const UINT to = std::min(b - 1, last);
        for (UINT i = from; i <= to; ++i) {
            // A sample the source did not give leaves a gap, as in the scrolling panel.
            if (IsShown(i - 1) && IsShown(i)) {
                JoinSamples(dc, t, i, column(i - 1), column(i), kMiddle, -180, kMiddle);
            }
        }
    }
    dc.SelectObject(oldPen);
}

void CGraphPanel::PaintLargeTraces(CDC& dc, UINT current, bool four) {
    PaintLargeGrid(dc);
    PaintLargeLines(dc, 0, UINT_MAX, four);
    if (current == 0) {
        PaintCursorBox(dc, 0, 0, 4, kHeight);
        m_overviewCursor = 0;
    } else {
        const UINT start0 = FirstSegmentStart();
        const std::uint64_t u =
            static_cast<std::uint64_t>(current > start0 ? current - start0 : 0) * m_overviewStep;
        const int c = static_cast<int>(std::min<std::uint64_t>(u >> 16, INT_MAX / 65536));
        PaintCursorBox(dc, c < 4 ? 0 : c - 4, 0, c + 4, kHeight);
        m_overviewCursor = static_cast<int>(std::min<std::uint64_t>(u, INT_MAX));
    }
}

void CGraphPanel::DrawLargeGrid(CWnd* panel) {
    DrawBuffered(panel, [this](CDC& dc) { PaintLargeGrid(dc); });
}

void CGraphPanel::DrawLargeTraces(CWnd* panel, UINT current) {
    DrawBuffered(panel, [this, current](CDC& dc) { PaintLargeTraces(dc, current, false); });
}

void CGraphPanel::DrawLargeTraces4(CWnd* panel, UINT current) {
    const bool four = m_angularAllocated && m_angular.size() == m_count;
    DrawBuffered(panel, [this, current, four](CDC& dc) { PaintLargeTraces(dc, current, four); });
}

void CGraphPanel::DrawLarge(CWnd* panel, CWnd* firstOverlay, CWnd* secondOverlay, UINT current,
                            UINT modelCode) {
    const UINT mode = modelCode & 3;
    const bool four = m_angularAllocated && m_angular.size() == m_count;
    if (m_overviewFullRedraw) {
        m_overviewFullRedraw = false;
        if (mode == 1) {
            DrawLargeTraces(panel, current);
        } else if (mode == 3) {
            DrawLargeTraces4(panel, current);
        } else {
            DrawLargeGrid(panel);
        }
        return;
    }
    if (mode == 0 || mode == 2) {
        DrawLargeGrid(panel);
        return;
    }
    if (!four) {
        if (m_overviewCursor == -1) {
            DrawLargeTraces(panel, current);
        } else {
            UpdateLargeCursor(panel, firstOverlay, secondOverlay, current);
        }
        return;
    }
    if (m_overviewCursor == -1) {
        DrawLargeTraces4(panel, current);
        return;
    }
    const UINT start0 = FirstSegmentStart();
    const int g = static_cast<int>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(current > start0 ? current - start0 : 0) * m_overviewStep, INT_MAX));
    if ((g >> 16) != (m_overviewCursor >> 16)) {
        if (m_overviewStep >= 0x20000) {
            DrawLargeCursorStripsWide4(panel, firstOverlay, secondOverlay, current, g);
        } else {
            DrawLargeCursorStrips4(panel, firstOverlay, secondOverlay, current, g);
        }
    }
    m_overviewCursor = g;
}

void CGraphPanel::UpdateLargeCursor(CWnd* panel, CWnd* firstOverlay, CWnd* secondOverlay, UINT current) {
    const UINT start0 = FirstSegmentStart();
    const int g = static_cast<int>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(current > start0 ? current - start0 : 0) * m_overviewStep, INT_MAX));
    if ((g >> 16) != (m_overviewCursor >> 16)) {
        if (m_overviewStep >= 0x20000) {
            DrawLargeCursorStripsWide(panel, firstOverlay, secondOverlay, current, g);
        } else {
            DrawLargeCursorStrips(panel, firstOverlay, secondOverlay, current, g);
        }
    }
    m_overviewCursor = g;
}

void CGraphPanel::DrawLargeCursorStrips(CWnd* panel, CWnd*, CWnd*, UINT current, int cursor) {
    DrawStrips(panel, current, cursor, false, false);
}

void CGraphPanel::DrawLargeCursorStripsWide(CWnd* panel, CWnd*, CWnd*, UINT current, int cursor) {
    DrawStrips(panel, current, cursor, true, false);
}

void CGraphPanel::DrawLargeCursorStrips4(CWnd* panel, CWnd*, CWnd*, UINT current, int cursor) {
    DrawStrips(panel, current, cursor, false, m_angularAllocated && m_angular.size() == m_count);
}

void CGraphPanel::DrawLargeCursorStripsWide4(CWnd* panel, CWnd*, CWnd*, UINT current, int cursor) {
    DrawStrips(panel, current, cursor, true, m_angularAllocated && m_angular.size() == m_count);
}

void CGraphPanel::DrawStrips(CWnd* panel, UINT current, int cursor, bool wide, bool four) {
    // The samples of the range, with their columns rising from the first segment start.
    const UINT start0 = FirstSegmentStart();
    const UINT end = m_segmentStarts.size() >= 2 ? std::min(m_segmentStarts.back(), m_count) : start0;
    const UINT lastSample = m_count > 0 ? m_count - 1 : 0;
    auto column = [&](UINT i) {
        return static_cast<int>((static_cast<std::uint64_t>(i - start0) * m_overviewStep) >> 16);
    };
    // The first sample whose column exceeds x (end when none).
    auto firstBeyond = [&](int x) {
        UINT lo = start0;
        UINT hi = end;
        while (lo < hi) {
            const UINT mid = lo + (hi - lo) / 2;
            if (column(mid) > x) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    };
    struct Strip {
        int left;
        int right;
    };
    auto stripAt = [&](int c) {
        Strip s{0, m_overviewWidth};
        if (!wide) {
            const UINT first = firstBeyond(c - 6); // at or beyond c - 5
            if (first < end) {
                s.left = column(first);
            }
            // Up to the panel's edge after the last sample, where a full drawing's box may reach.
            const UINT past = firstBeyond(c + 5);
            if (past > start0 && past < end) {
                s.right = column(past - 1);
            }
        } else {
            const UINT past = firstBeyond(c - 4);
            if (past > start0) {
                s.left = column(past - 1);
            }
            const UINT beyond = firstBeyond(c + 4);
            if (beyond < end) {
                s.right = column(beyond);
            }
        }
        return s;
    };
    const int oldC = m_overviewCursor >> 16;
    const int newC = cursor >> 16;
    const Strip oldStrip = stripAt(oldC);
    Strip newStrip = stripAt(newC);
    if (!wide) {
        // A one-column move repaints adjacent strips at least 10 pixels wide, so nothing of the old
        // cursor frame stays between them.
        if (newC == oldC - 1 && newStrip.left > 4) {
            if (newStrip.left == oldStrip.left) {
                --newStrip.left;
            }
            newStrip.right = std::max(newStrip.right, newStrip.left + 10);
        } else if (newC == oldC + 1 && newStrip.right < m_overviewWidth - 4) {
            if (newStrip.right == oldStrip.right) {
                ++newStrip.right;
            }
            newStrip.left = std::min(newStrip.left, newStrip.right - 10);
        }
    }
    newStrip.left = std::max(newStrip.left, 0);
    newStrip.right = std::min(newStrip.right, m_overviewWidth);
    // The grid of a strip is cut from a picture of the whole grid, so that its dotted lines keep
    // the phase of a full drawing.
    if (!m_largeGrid.GetSafeHandle()) {
        m_largeGrid.CreateBitmap(m_overviewWidth, kHeight);
        CDC grid;
        grid.CreateCompatibleDC(nullptr);
        grid.SelectObject(&m_largeGrid);
        PaintLargeGrid(grid);
    }
    CDC grid;
    grid.CreateCompatibleDC(nullptr);
    grid.SelectObject(&m_largeGrid);
    // Every line with a part inside the strip: from the line that ends at its first sample to the
    // one that ends beyond its right edge.
    auto paintStrip = [&](const Strip& s, bool withCursor) {
        const int width = s.right - s.left;
        DrawBuffered(panel, s.left, 0, width, kHeight, [&](CDC& dc) {
            dc.BitBlt(0, 0, width, kHeight, &grid, s.left, 0, SRCCOPY);
            dc.SetViewportOrg(-s.left, 0);
            PaintLargeLines(dc, firstBeyond(s.left - 1), firstBeyond(s.right), four);
            if (!withCursor) {
                return;
            }
            dc.SetViewportOrg(0, 0);
            if (!wide) {
                PaintCursorBox(dc, 1, 1, width - 1, kHeight - 1);
            } else if (current == 0) {
                PaintCursorBox(dc, 0, 0, 4, kHeight);
            } else if (current >= lastSample) {
                PaintCursorBox(dc, width - 4, 0, width, kHeight);
            } else {
                PaintCursorBox(dc, width / 2 - 4, 0, width / 2 + 4, kHeight);
            }
        });
    };
    paintStrip(oldStrip, false);
    paintStrip(newStrip, true);
}

void CGraphPanel::PaintReportGrid(CDC& dc) const {
    PaintGrid(dc, kReportWidth, kReportHeight, {1, 35, 70, 105, 140}, {140, 281, 421});
}

bool CGraphPanel::PaintReportAccel(CDC& dc, bool four) const {
    PaintReportGrid(dc);
    if (m_reportAccelScale == 0) {
        return false;
    }
    auto column = [&](UINT i) {
        return static_cast<int>((static_cast<std::uint64_t>(i) * m_reportStep) >> 16);
    };
    if (m_loaded) {
        TracePens t;
        if (four) {
            t.Add(m_angular.data(), m_reportAngularScale, kAngular);
        }
        t.Add(m_z.data(), m_reportAccelScale, kAccelZ);
        t.Add(m_y.data(), m_reportAccelScale, kAccelY);
        t.Add(m_x.data(), m_reportAccelScale, kAccelX);
        CPen* oldPen = dc.SelectObject(t.pens.front().get());
        // The report step puts the last sample at the right edge: the traces reach it.
        for (UINT i = 1; i < m_count; ++i) {
            JoinSamples(dc, t, i, column(i - 1), column(i), kReportMiddle, -211, kReportMiddle);
        }
        dc.SelectObject(oldPen);
    }
    CPen markPen(PS_DOT, 1, kMark);
    CPen* oldPen = dc.SelectObject(&markPen);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    for (std::size_t i = 0; i < m_markPositions.size(); ++i) {
        const int x = column(m_markPositions[i]);
        dc.MoveTo(x, 0);
        dc.LineTo(x, kReportHeight);
        // A label that the graph's edge would cut (a mark at the first or last sample, where an
        // event recording names its event) is left out: a cut time reads as another time.
        const CRect label(x - 25, 126, x + 25, 139);
        if (label.left >= 0 && label.right <= kReportWidth) {
            PaintLabel(dc, &m_labelFont, m_markLabels[i], label);
        }
    }
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldPen);
    return true;
}

bool CGraphPanel::PaintReportSpeed(CDC& dc) const {
    PaintReportGrid(dc);
    if (m_reportSpeedScale == 0) {
        return false;
    }
    if (m_speed.size() != m_count) {
        return true;
    }
    CPen pen(PS_SOLID, 1, kCursor);
    CPen* oldPen = dc.SelectObject(&pen);
    auto column = [&](UINT i) {
        return static_cast<int>((static_cast<std::uint64_t>(i) * m_reportStep) >> 16);
    };
    for (UINT i = 1; i < m_count; ++i) {
        dc.MoveTo(column(i - 1), kReportBottom - m_speed[i - 1] * m_reportSpeedScale / 1000);
        dc.LineTo(column(i), kReportBottom - m_speed[i] * m_reportSpeedScale / 1000);
    }
    dc.SelectObject(oldPen);
    return true;
}

void CGraphPanel::DrawReportGrid(CWnd* window) {
    DrawBuffered(window, [this](CDC& dc) { PaintReportGrid(dc); });
}

bool CGraphPanel::DrawReportAccelTraces(CWnd* window) {
    bool drawn = false;
    DrawBuffered(window, [this, &drawn](CDC& dc) { drawn = PaintReportAccel(dc, false); });
    return drawn;
}

bool CGraphPanel::DrawReportAccelTraces4(CWnd* window) {
    const bool four = m_angularAllocated && m_angular.size() == m_count;
    bool drawn = false;
    DrawBuffered(window, [this, four, &drawn](CDC& dc) { drawn = PaintReportAccel(dc, four); });
    return drawn;
}

bool CGraphPanel::DrawReportSpeedTrace(CWnd* window) {
    bool drawn = false;
    DrawBuffered(window, [this, &drawn](CDC& dc) { drawn = PaintReportSpeed(dc); });
    return drawn;
}

void CGraphPanel::DrawReportAccel(CWnd* window, UINT modelCode) {
    switch (modelCode & 3) {
    case 1:
        DrawReportAccelTraces(window);
        break;
    case 3:
        DrawReportAccelTraces4(window);
        break;
    default:
        DrawReportGrid(window);
        break;
    }
}

namespace {

QImage RenderReportPicture(const std::function<void(CDC&)>& paint) {
    QImage image(CGraphPanel::kReportWidth, CGraphPanel::kReportHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    if (dc.AttachDevice(&image)) {
        paint(dc);
        dc.DeleteDC();
    }
    return image;
}

} // namespace

QImage CGraphPanel::RenderReportAccel(UINT modelCode) const {
    const bool four = (modelCode & 3) == 3 && m_angularAllocated && m_angular.size() == m_count;
    return RenderReportPicture([this, modelCode, four](CDC& dc) {
        if ((modelCode & 3) == 1 || (modelCode & 3) == 3) {
            PaintReportAccel(dc, four);
        } else {
            PaintReportGrid(dc);
        }
    });
}

QImage CGraphPanel::RenderReportSpeed(UINT flags) const {
    return RenderReportPicture([this, flags](CDC& dc) {
        if ((flags & 4) != 0) {
            PaintReportSpeed(dc);
        } else {
            PaintReportGrid(dc);
        }
    });
}

void CGraphPanel::DrawReportSpeed(CWnd* window, UINT flags) {
    if (flags & 4) {
        DrawReportSpeedTrace(window);
    } else {
        DrawReportGrid(window);
    }
}
