// CGraphPanel: the sensor samples of the loaded recording or history range, drawn as line graphs
// (accelerations X, Y, Z in thousandths of a G, an optional angular-velocity trace, the speed).
// One object serves the scrolling panel of the main window (88 high, 384 wide unless the window's
// layout says otherwise), its overview with the moving cursor (120 high, 592 wide by default), and
// the two 563x141 graphs of the drive report; it also runs the threshold search over its samples.
// The caller hands it plain arrays; the panel copies what it keeps.
//
// Every drawing paints into an off-screen bitmap of the target window's client size and copies it
// to the window in one block, so the panels never flicker.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "platform/ui/gdi_objects.h"

#include <QImage>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class CDC;
class CWnd;

class CGraphPanel {
public:
    // Panel sizes and where the overview lies in the main window (the widths and the overview's
    // origin are the standard layout's; SetPaneGeometry takes another layout's).
    static constexpr int kScrollingWidth = 384;
    static constexpr int kScrollingHeight = 88;
    static constexpr int kOverviewWidth = 592;
    static constexpr int kOverviewHeight = 120;
    static constexpr int kReportWidth = 563;
    static constexpr int kReportHeight = 141;
    // The search stops at this many hits.
    static constexpr std::size_t kMaxHits = 1000;
    // The search looks for a cancel once per this many samples.
    static constexpr UINT kSearchPollBlock = 16384;

    CGraphPanel();
    ~CGraphPanel();
    CGraphPanel(const CGraphPanel&) = delete;
    CGraphPanel& operator=(const CGraphPanel&) = delete;

    // Drops samples, marks, hits, segments, ranges and the window times (the range times stay).
    BOOL Reset();
    // The same freeing, keeping the sample count, window length and steps.
    void FreeSamples();

    // The widths of the scrolling panel and of the overview and the overview's top-left corner in
    // the main window, as the window's layout places the two panes. The steps follow at the next
    // ComputeScales, which the caller runs when samples are loaded; false for a width below 8.
    BOOL SetPaneGeometry(int scrollingWidth, int overviewWidth, int overviewLeft, int overviewTop);
    int GetScrollingWidth() const { return m_scrollingWidth; }
    int GetOverviewWidth() const { return m_overviewWidth; }
    CPoint GetOverviewOrigin() const { return m_overviewOrigin; }

    BOOL SetScale(int step);
    BYTE GetScale() const { return m_scaleStep; }
    BOOL AllocateSamples(UINT count, BYTE rate);
    BOOL SetSamples(const short* x, const short* y, const short* z, const std::int64_t* times);
    // Copies a slice of the samples as they arrive while the recording is indexed, and marks the
    // values as loaded. False before allocation or for a slice past the sample count.
    BOOL SetSampleRange(const short* x, const short* y, const short* z, const std::int64_t* times, UINT start,
                        UINT n);
    // The traces are drawn from now on, as far as the samples have arrived (a seek by the slider
    // asks for them at once instead of "Now Loading...").
    void MarkSamplesLoaded() {
        m_loaded = m_allocated;
        Changed();
    }
    // The traces are drawn (false while the panel says "Now Loading...").
    bool AreSamplesLoaded() const { return m_loaded; }
    // Whether a sample without a time is one the source has not given yet (the samples of a
    // recording whose index fills while it plays): it is drawn as a gap, never as a value. Off, a
    // sample stands for its values whatever its time (a history's records without a fix).
    void SetUntimedSamplesUnread(bool unread) {
        m_untimedUnread = unread;
        Changed();
    }
    // Marks the samples the source could not give (records of a history that the card failed to
    // read): each is drawn as a gap, never as a value, whatever its time; unread[i] for sample i,
    // samples past its end given. The next allocation clears the marks.
    void SetUnreadSamples(std::vector<bool> unread) {
        m_unread = std::move(unread);
        Changed();
    }
    // One sample as the panel holds it.
    struct Sample {
        short x = 0;
        short y = 0;
        short z = 0;
        std::int64_t time = 0;
    };
    // Sample i as it is drawn; none outside the samples or where it has not been given yet.
    std::optional<Sample> GetShownSample(UINT i) const;
    BOOL AllocateFourthTrace();
    // raw: angular velocity with one implied decimal; stored as raw * 1000 / 360 so that 36.0 lies
    // on the 1 G grid line.
    BOOL SetFourthTrace(const short* raw);
    BOOL SetFourthTraceRange(const short* raw, UINT start, UINT n);
    // values: hundredths of a metre per second.
    BOOL SetGpsSpeeds(const UINT* values, BOOL knots);
    BOOL SetPulseSpeeds(const UINT* counts, UINT divisor, BOOL knots);
    BOOL AddSegmentMark(UINT start, BYTE kind);
    BOOL SetRanges(const UINT* pairs, UINT n);
    BOOL SetTimeRange(std::int64_t start, std::int64_t end);
    BOOL SetTimeLabels(std::int64_t start, std::int64_t middle, std::int64_t end);
    BOOL ComputeScales();
    // speedRange d, accelRange b (G), angularRange c; 0 leaves that graph empty.
    BOOL SetReportScales(int speedRange, int accelRange, int angularRange);
    BOOL SetEventMarks(const UINT* positions, WORD n);
    BOOL SetEventLabel(WORD i, const CString& label);

    // The scrolling panel; modelCode's two low bits choose three traces (1), four (3) or the grid.
    void DrawSmall(CWnd* window, UINT current, UINT modelCode);
    void DrawSmallGrid(CWnd* window);
    void DrawSmallTraces(CWnd* window, UINT current);
    void DrawSmallTraces4(CWnd* window, UINT current);

    // The overview. The two overlay windows of the cursor strips stay where the main window parked
    // them: the strips are painted straight into the overview's retained picture.
    void DrawLarge(CWnd* panel, CWnd* firstOverlay, CWnd* secondOverlay, UINT current, UINT modelCode);
    void DrawLargeGrid(CWnd* panel);
    void DrawLargeTraces(CWnd* panel, UINT current);
    void DrawLargeTraces4(CWnd* panel, UINT current);
    void UpdateLargeCursor(CWnd* panel, CWnd* firstOverlay, CWnd* secondOverlay, UINT current);
    void DrawLargeCursorStrips(CWnd* panel, CWnd* firstOverlay, CWnd* secondOverlay, UINT current, int cursor);
    void DrawLargeCursorStripsWide(CWnd* panel, CWnd* firstOverlay, CWnd* secondOverlay, UINT current,
                                   int cursor);
    void DrawLargeCursorStrips4(CWnd* panel, CWnd* firstOverlay, CWnd* secondOverlay, UINT current, int cursor);
    void DrawLargeCursorStripsWide4(CWnd* panel, CWnd* firstOverlay, CWnd* secondOverlay, UINT current,
                                    int cursor);
    void SetFullRedraw() { m_overviewFullRedraw = true; }

    // The report graphs; the trace drawings answer false when their scale is 0 (grid only).
    void DrawReportAccel(CWnd* window, UINT modelCode);
    void DrawReportSpeed(CWnd* window, UINT flags);
    void DrawReportGrid(CWnd* window);
    bool DrawReportAccelTraces(CWnd* window);
    bool DrawReportAccelTraces4(CWnd* window);
    bool DrawReportSpeedTrace(CWnd* window);
    // The same report graphs as 563 x 141 pictures, for the report's printed page.
    QImage RenderReportAccel(UINT modelCode) const;
    QImage RenderReportSpeed(UINT flags) const;

    // "%H:%M:%S" in local time; empty while the time is 0.
    CString FormatWindowStartTime() const;
    CString FormatWindowMidTime() const;
    CString FormatWindowEndTime() const;
    CString FormatRangeStartTime() const;
    CString FormatRangeMidTime() const;
    CString FormatRangeEndTime() const;

    // The threshold search: switches and thresholds are set before each run.
    struct SearchSwitches {
        bool speed = false;
        bool accel = false;
        bool x = false;
        bool y = false;
        bool z = false;
        bool angular = false;
    };
    void SetSearchSwitches(const SearchSwitches& switches) { m_switches = switches; }
    // speed in speed-sample units, X/Y/Z in thousandths of a G, angular in converted units.
    void SetSearchThresholds(WORD speed, short x, short y, short z, short angular);
    void SetSearchByPulseSpeed(bool pulse) { m_searchByPulse = pulse; }
    void SetProgressWindow(HWND window) { m_progressWindow = window; }
    void ClearSearchHits() { m_hits.clear(); }
    // Runs on the progress dialog's worker: 1 done, 0 stopped at a 1001st hit (after telling the
    // user; the first 1000 are kept), 2 cancelled, 4 aborted (the hits are emptied). The speed
    // condition holds where the speed rises to or through its value, for 0 where it falls to 0.
    int SearchThresholds();
    static int CrossesThreshold(short t, short previous, short current);
    const std::vector<UINT>& GetSearchHits() const { return m_hits; }
    // The first samples of the overview's segments, ascending.
    const std::vector<UINT>& GetSegmentStarts() const { return m_segmentStarts; }

    UINT GetSampleCount() const { return m_count; }
    UINT GetWindowLength() const { return m_windowLength; }
    UINT GetScrollingStep() const { return m_scrollingStep; }
    UINT GetScrollingInverse() const { return m_scrollingInverse; }
    UINT GetOverviewStep() const { return m_overviewStep; }
    UINT GetOverviewInverse() const { return m_overviewInverse; }
    int GetOverviewCursor() const { return m_overviewCursor; }
    UINT GetReportStep() const { return m_reportStep; }
    short GetReportSpeedScale() const { return m_reportSpeedScale; }
    // The first sample of the scrolling panel's window for the current sample (the window's
    // placement of a click on the panel).
    UINT GetWindowStart(UINT current) const;
    bool HasFourthTrace() const { return m_angularAllocated; }
    const std::vector<WORD>& GetSpeeds() const { return m_speed; }
    const std::vector<WORD>& GetPulseSpeeds() const { return m_pulse; }
    const std::vector<short>& GetFourthTrace() const { return m_angular; }

private:
    // The scrolling window around the current sample.
    struct Window {
        enum Case { Start, Middle, End } place;
        UINT start;
        UINT half;
    };
    Window PlaceWindow(UINT current) const;
    void PaintSmallGrid(CDC& dc) const;
    // The small panel's grid, traces and marks for a window of samples, and the cursor drawn over
    // them (which also sets the window's times).
    void PaintSmallLayer(CDC& dc, const Window& w, bool four);
    void PaintSmallCursor(CDC& dc, UINT current, const Window& w);
    void DrawSmallLayered(CWnd* window, UINT current, bool four);
    // Every change of what the panels draw (samples, marks, scales, loading state) passes here, so
    // a kept drawing of older values is never shown again.
    void Changed() { ++m_drawnVersion; }
    void PaintLargeGrid(CDC& dc) const;
    void PaintLargeTraces(CDC& dc, UINT current, bool four);
    // The trace lines of the overview that end at samples first .. last.
    void PaintLargeLines(CDC& dc, UINT first, UINT last, bool four) const;
    void PaintReportGrid(CDC& dc) const;
    bool PaintReportAccel(CDC& dc, bool four) const;
    bool PaintReportSpeed(CDC& dc) const;
    void DrawStrips(CWnd* panel, UINT current, int cursor, bool wide, bool four);
    int SmallScale() const;
    int LargeScale() const;
    UINT FirstSegmentStart() const { return m_segmentStarts.empty() ? 0 : m_segmentStarts.front(); }
    void FreeArrays();
    bool IsShown(UINT i) const {
        return i < m_count && (i >= m_unread.size() || !m_unread[i]) && (!m_untimedUnread || m_times[i] != 0);
    }

    std::vector<short> m_x;
    std::vector<short> m_y;
    std::vector<short> m_z;
    std::vector<std::int64_t> m_times;
    std::vector<bool> m_unread;
    std::vector<WORD> m_speed;
    std::vector<WORD> m_pulse;
    UINT m_count = 0;
    BYTE m_rate = 0;
    std::int64_t m_windowTimes[3] = {0, 0, 0};
    std::int64_t m_rangeTimes[3] = {0, 0, 0};
    UINT m_windowLength = 0;
    UINT m_scrollingStep = 0;
    UINT m_overviewStep = 0;
    UINT m_scrollingInverse = 0;
    UINT m_overviewInverse = 0;
    int m_overviewCursor = -1;
    int m_scrollingWidth = kScrollingWidth;
    int m_overviewWidth = kOverviewWidth;
    CPoint m_overviewOrigin{37, 435};
    UINT m_reportStep = 0;
    UINT m_reportInverse = 0;
    short m_reportAccelScale = 0;
    short m_reportSpeedScale = 0;
    short m_reportAngularScale = 0;
    std::vector<short> m_angular;
    SearchSwitches m_switches;
    WORD m_speedThreshold = 0;
    short m_xThreshold = 0;
    short m_yThreshold = 0;
    short m_zThreshold = 0;
    short m_angularThreshold = 0;
    std::vector<UINT> m_hits;
    std::vector<UINT> m_segmentStarts;
    std::vector<BYTE> m_segmentKinds;
    std::vector<UINT> m_ranges;
    HWND m_progressWindow = 0;
    std::vector<UINT> m_markPositions;
    std::vector<CString> m_markLabels;
    mutable CFont m_labelFont; // selected into the drawing contexts
    // What the small panel's kept layer shows: drawn for this state of the values, window of
    // samples, trace count, background colour and panel size.
    struct SmallLayerKey {
        std::uint64_t version;
        UINT start;
        Window::Case place;
        bool four;
        COLORREF background;
        int width;
        int height;
        bool operator==(const SmallLayerKey&) const = default;
    };
    std::uint64_t m_drawnVersion = 0;
    CBitmap m_smallLayer;
    CBitmap m_smallFrame;
    SmallLayerKey m_smallLayerKey{};
    // The overview's empty grid, from which the cursor strips are cut.
    CBitmap m_largeGrid;
    BYTE m_scaleStep = 2;
    bool m_allocated = false;
    bool m_loaded = false;
    bool m_untimedUnread = false;
    bool m_searchByPulse = false;
    bool m_angularAllocated = false;
    bool m_overviewFullRedraw = false;
};
