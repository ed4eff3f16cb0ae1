// CGraphPanel: samples, setters, scales, time texts and the threshold search.
#include "views/graph_panel.h"

#include "platform/core/app_messages.h"
#include "platform/core/ctime.h"
#include "platform/ui/prompt_service.h"

#include <algorithm>

namespace {

// Angular velocity with one implied decimal, brought onto the acceleration grid (36.0 = 1 G).
short ConvertAngular(short raw) {
    return static_cast<short>(raw * 1000 / 360);
}

CString FormatTime(std::int64_t t) {
    return t == 0 ? CString() : CTime(t).Format("%H:%M:%S");
}

} // namespace

CGraphPanel::CGraphPanel() {
    m_labelFont.CreateFont(12, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, ANTIALIASED_QUALITY, FIXED_PITCH,
                           CString::FromUtf8("MS UI Gothic"));
}

CGraphPanel::~CGraphPanel() = default;

void CGraphPanel::FreeArrays() {
    Changed();
    m_x.clear();
    m_y.clear();
    m_z.clear();
    m_times.clear();
    m_unread.clear();
    m_speed.clear();
    m_pulse.clear();
    m_angular.clear();
    m_allocated = false;
    m_loaded = false;
    m_angularAllocated = false;
    m_markPositions.clear();
    m_markLabels.clear();
    m_hits.clear();
    m_segmentStarts.clear();
    m_segmentKinds.clear();
    m_ranges.clear();
    std::fill(std::begin(m_windowTimes), std::end(m_windowTimes), 0);
    m_overviewCursor = -1;
}

BOOL CGraphPanel::Reset() {
    Changed();
    FreeArrays();
    m_count = 0;
    m_windowLength = 0;
    m_scrollingStep = 0;
    m_overviewStep = 0;
    m_scrollingInverse = 0;
    m_overviewInverse = 0;
    return TRUE;
}

void CGraphPanel::FreeSamples() {
    FreeArrays();
}

BOOL CGraphPanel::SetScale(int step) {
    Changed();
    if (step < 1 || step > 4) {
        return FALSE;
    }
    m_scaleStep = static_cast<BYTE>(step);
    return TRUE;
}

BOOL CGraphPanel::AllocateSamples(UINT count, BYTE rate) {
    Changed();
    m_count = count;
    m_rate = rate;
    m_allocated = true;
    m_windowLength = std::min<UINT>(count, 30u * rate);
    m_x.assign(count, 0);
    m_y.assign(count, 0);
    m_z.assign(count, 0);
    m_speed.assign(count, 0);
    m_times.assign(count, 0);
    m_unread.clear();
    return TRUE;
}

BOOL CGraphPanel::SetSamples(const short* x, const short* y, const short* z, const std::int64_t* times) {
    return SetSampleRange(x, y, z, times, 0, m_count);
}

BOOL CGraphPanel::SetSampleRange(const short* x, const short* y, const short* z, const std::int64_t* times,
                                 UINT start, UINT n) {
    if (!m_allocated || start > m_count || n > m_count - start) {
        return FALSE;
    }
    Changed();
    std::copy(x + start, x + start + n, m_x.begin() + start);
    std::copy(y + start, y + start + n, m_y.begin() + start);
    std::copy(z + start, z + start + n, m_z.begin() + start);
    std::copy(times + start, times + start + n, m_times.begin() + start);
    m_loaded = true;
    return TRUE;
}

std::optional<CGraphPanel::Sample> CGraphPanel::GetShownSample(UINT i) const {
    if (!m_allocated || !IsShown(i)) {
        return std::nullopt;
    }
    return Sample{m_x[i], m_y[i], m_z[i], m_times[i]};
}

BOOL CGraphPanel::AllocateFourthTrace() {
    Changed();
    m_angular.assign(m_count, 0);
    m_angularAllocated = true;
    return TRUE;
}

BOOL CGraphPanel::SetFourthTrace(const short* raw) {
    return SetFourthTraceRange(raw, 0, m_count);
}

BOOL CGraphPanel::SetFourthTraceRange(const short* raw, UINT start, UINT n) {
    if (!m_angularAllocated || start > m_count || n > m_count - start) {
        return FALSE;
    }
    Changed();
    for (UINT i = start; i < start + n; ++i) {
        m_angular[i] = ConvertAngular(raw[i]);
    }
    return TRUE;
}

BOOL CGraphPanel::SetGpsSpeeds(const UINT* values, BOOL knots) {
    Changed();
    m_speed.assign(m_count, 0);
    for (UINT i = 0; i < m_count; ++i) {
        const double factor = knots ? 0.019438444 : 0.036;
        m_speed[i] = static_cast<WORD>(static_cast<int>(values[i] * factor));
    }
    return TRUE;
}

BOOL CGraphPanel::SetPulseSpeeds(const UINT* counts, UINT divisor, BOOL knots) {
    Changed();
    m_pulse.assign(m_count, 0);
    const UINT d = divisor == 0 ? 1 : divisor;
    for (UINT i = 0; i < m_count; ++i) {
        const float v = static_cast<float>(counts[i]) * 5.65149f;
        const double speed = knots ? v * 0.539956803 / d : static_cast<double>(v / static_cast<float>(d));
        m_pulse[i] = static_cast<WORD>(static_cast<int>(speed));
    }
    return TRUE;
}

BOOL CGraphPanel::AddSegmentMark(UINT start, BYTE kind) {
    Changed();
    m_segmentStarts.push_back(start);
    m_segmentKinds.push_back(kind);
    return TRUE;
}

BOOL CGraphPanel::SetRanges(const UINT* pairs, UINT n) {
    Changed();
    if (n == 0 || pairs == nullptr) {
        return FALSE;
    }
    m_ranges.assign(pairs, pairs + 2 * static_cast<std::size_t>(n));
    return TRUE;
}

BOOL CGraphPanel::SetTimeRange(std::int64_t start, std::int64_t end) {
    m_rangeTimes[0] = start;
    m_rangeTimes[1] = start + (end - start) / 2;
    m_rangeTimes[2] = end;
    return TRUE;
}

BOOL CGraphPanel::SetTimeLabels(std::int64_t start, std::int64_t middle, std::int64_t end) {
    m_rangeTimes[0] = start;
    m_rangeTimes[1] = middle;
    m_rangeTimes[2] = end;
    return TRUE;
}

BOOL CGraphPanel::ComputeScales() {
    Changed();
    const UINT span = m_segmentStarts.empty() ? 1 : m_segmentStarts.back() - m_segmentStarts.front();
    const auto small = static_cast<UINT>(m_scrollingWidth);
    const auto large = static_cast<UINT>(m_overviewWidth);
    m_scrollingStep = m_windowLength > 1 ? (small * 1024u) / (m_windowLength - 1) : small * 1024u;
    m_scrollingInverse = static_cast<UINT>(static_cast<std::uint64_t>(m_windowLength) * 1024u / small);
    if (span > 1 && m_segmentStarts.size() > 2) {
        m_overviewStep = (large * 65536u) / (span - 1);
    } else {
        m_overviewStep = m_count > 1 ? (large * 65536u) / (m_count - 1) : large * 65536u;
    }
    m_overviewInverse = static_cast<UINT>(static_cast<std::uint64_t>(m_count) * 1024u / large);
    return TRUE;
}

BOOL CGraphPanel::SetPaneGeometry(int scrollingWidth, int overviewWidth, int overviewLeft, int overviewTop) {
    // The overview's step is a width times 65536 in 32 bits: a width stays far below 65536.
    constexpr int kMinWidth = 8;
    constexpr int kMaxWidth = 4096;
    if (scrollingWidth < kMinWidth || overviewWidth < kMinWidth || scrollingWidth > kMaxWidth ||
        overviewWidth > kMaxWidth) {
        return FALSE;
    }
    if (scrollingWidth != m_scrollingWidth || overviewWidth != m_overviewWidth) {
        // Nothing drawn for the old widths is shown again.
        Changed();
        m_largeGrid.DeleteObject();
        m_overviewCursor = -1;
        m_overviewFullRedraw = true;
    }
    const bool resized = scrollingWidth != m_scrollingWidth || overviewWidth != m_overviewWidth;
    m_scrollingWidth = scrollingWidth;
    m_overviewWidth = overviewWidth;
    m_overviewOrigin = CPoint(overviewLeft, overviewTop);
    // Samples already loaded are spread over the new widths at once.
    if (resized && m_allocated) {
        ComputeScales();
    }
    return TRUE;
}

BOOL CGraphPanel::SetReportScales(int speedRange, int accelRange, int angularRange) {
    Changed();
    const std::int64_t timeSpan = m_count > 0 ? m_times[m_count - 1] - m_times[0] : 0;
    if (timeSpan > 0 && m_segmentStarts.size() > 2) {
        m_reportStep = static_cast<UINT>((563ll * 65536) / timeSpan);
    } else {
        m_reportStep = m_count > 1 ? (563u * 65536u) / (m_count - 1) : 563u * 65536u;
    }
    m_reportInverse = static_cast<UINT>(static_cast<std::uint64_t>(m_count) * 1024u / 563u);
    m_reportAccelScale = static_cast<short>(accelRange != 0 ? 70 / accelRange : 0);
    m_reportSpeedScale = static_cast<short>(speedRange != 0 ? 141000 / speedRange : 0);
    m_reportAngularScale = static_cast<short>(angularRange != 0 ? 25380 / angularRange : 0);
    return TRUE;
}

BOOL CGraphPanel::SetEventMarks(const UINT* positions, WORD n) {
    Changed();
    m_markPositions.assign(positions, positions + n);
    m_markLabels.assign(n, CString());
    return TRUE;
}

BOOL CGraphPanel::SetEventLabel(WORD i, const CString& label) {
    if (i >= m_markLabels.size()) {
        return FALSE;
    }
    Changed();
    m_markLabels[i] = label;
    return TRUE;
}

CString CGraphPanel::FormatWindowStartTime() const {
    return FormatTime(m_windowTimes[0]);
}
CString CGraphPanel::FormatWindowMidTime() const {
    return FormatTime(m_windowTimes[1]);
}
CString CGraphPanel::FormatWindowEndTime() const {
    return FormatTime(m_windowTimes[2]);
}
CString CGraphPanel::FormatRangeStartTime() const {
    return FormatTime(m_rangeTimes[0]);
}
CString CGraphPanel::FormatRangeMidTime() const {
    return FormatTime(m_rangeTimes[1]);
}
CString CGraphPanel::FormatRangeEndTime() const {
    return FormatTime(m_rangeTimes[2]);
}

void CGraphPanel::SetSearchThresholds(WORD speed, short x, short y, short z, short angular) {
    m_speedThreshold = speed;
    m_xThreshold = x;
    m_yThreshold = y;
    m_zThreshold = z;
    m_angularThreshold = angular;
}

int CGraphPanel::CrossesThreshold(short t, short previous, short current) {
    if (current >= t && previous < t) {
        return 1;
    }
    return (current <= -t && previous > -t) ? 1 : 0;
}

namespace {

// The tests of the search at sample i against the sample before it, each a small value type so
// that the loop over a block is compiled for the one test that leads it.
struct SpeedRise {
    const WORD* s;
    WORD a;
    bool operator()(UINT i) const { return s[i - 1] < a && a <= s[i]; }
};
// Speed 0 finds the stops: the speed falling to 0.
struct SpeedStop {
    const WORD* s;
    bool operator()(UINT i) const { return s[i - 1] != 0 && s[i] == 0; }
};
struct Crossing {
    const short* v;
    short t;
    bool operator()(UINT i) const { return CGraphPanel::CrossesThreshold(t, v[i - 1], v[i]) != 0; }
};
struct NoSample {
    bool operator()(UINT) const { return false; }
};

} // namespace

int CGraphPanel::SearchThresholds() {
    m_hits.clear();
    // Freed samples leave the count for the scales but no values to search.
    const UINT count = m_allocated ? m_count : 0;
    const std::vector<WORD>& speeds = (m_searchByPulse && !m_pulse.empty()) ? m_pulse : m_speed;
    const bool axes = m_switches.x || m_switches.y || m_switches.z;
    // The angular condition needs angular samples; a recording without them is searched as if
    // the switch were off.
    const bool angular = m_switches.angular && m_angularAllocated && m_angular.size() == m_count;
    const bool any = m_switches.speed || (m_switches.accel && axes) || angular;
    const bool speed = m_switches.speed && speeds.size() == m_count;
    // What the loop reads, held where nothing the loop writes can change it.
    const bool bySpeed = m_switches.speed;
    const bool x = m_switches.accel && m_switches.x;
    const bool y = m_switches.accel && m_switches.y;
    const bool z = m_switches.accel && m_switches.z;
    const WORD a = m_speedThreshold;
    const short tx = m_xThreshold, ty = m_yThreshold, tz = m_zThreshold, ta = m_angularThreshold;
    const WORD* sp = speed ? speeds.data() : nullptr;
    const short* xs = m_x.data();
    const short* ys = m_y.data();
    const short* zs = m_z.data();
    const short* as = angular ? m_angular.data() : nullptr;
    // Every condition switched on holds at i. A speed switched on without speed samples reads
    // as a standing vehicle, whose speed neither rises nor falls to 0.
    const auto holds = [&](UINT i) {
        if (bySpeed && !(sp == nullptr ? false : a == 0 ? SpeedStop{sp}(i) : SpeedRise{sp, a}(i))) {
            return false;
        }
        return (!x || Crossing{xs, tx}(i)) && (!y || Crossing{ys, ty}(i)) && (!z || Crossing{zs, tz}(i)) &&
               (as == nullptr || Crossing{as, ta}(i));
    };
    // The block loop runs the first condition alone, as tight as a plain loop over its samples;
    // only where it holds are the others tested. A cancel stays queued until it is taken, so one
    // look per block of samples finds it as surely as a look at every sample.
    const auto search = [&](auto lead) {
        for (UINT block = 1; block < count; block += kSearchPollBlock) {
            const int poll = PollCancelMessage();
            if (poll != kPollContinue) {
                m_hits.clear();
                return poll;
            }
            const UINT end = count - block > kSearchPollBlock ? block + kSearchPollBlock : count;
            for (UINT i = block; i < end; ++i) {
                // A record the source did not give holds no value to cross or stop at.
                if (!lead(i) || !IsShown(i - 1) || !IsShown(i) || !holds(i)) {
                    continue;
                }
                // Exactly 1000 hits are all listed; only a 1001st says that there were more.
                if (m_hits.size() >= kMaxHits) {
                    CPromptService::Get().Ask(
                        CString::FromUtf8("検索件数が1000件を超えました。\n1000件までの検索結果を表示します。"),
                        CString::FromUtf8("履歴検索"), MB_OK, m_progressWindow);
                    return 0;
                }
                m_hits.push_back(i);
            }
        }
        return 1;
    };
    if (!any || (bySpeed && sp == nullptr)) {
        return search(NoSample{});
    }
    if (bySpeed) {
        return a == 0 ? search(SpeedStop{sp}) : search(SpeedRise{sp, a});
    }
    if (x) {
        return search(Crossing{xs, tx});
    }
    if (y) {
        return search(Crossing{ys, ty});
    }
    if (z) {
        return search(Crossing{zs, tz});
    }
    return search(Crossing{as, ta});
}
