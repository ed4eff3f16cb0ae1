/*
 * Holds the arithmetic behind the graph panes as functions that depend on their arguments alone.
 * Scale commands move a step from 1 to 4, which also picks the axis labels. The two click
 * functions turn a pixel into a frame and clamp it to the recording. The threshold functions
 * convert between typed text, hundredths and trace units, and the last one orders the search
 * results.
 */
#include "app/commands/graph_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace graphcmd {

namespace {

constexpr AxisLabels kAxisLabels[4] = {
    {{"1.0", "0.5", "-0.5", "-1.0"}, {" 36", " 18", "-18", "-36"}},
    {{"2.0", "1.0", "-1.0", "-2.0"}, {" 72", " 36", "-36", "-72"}},
    {{"3.0", "1.5", "-1.5", "-3.0"}, {" 108", " 54", "-54", "-108"}},
    {{"4.0", "2.0", "-2.0", "-4.0"}, {" 144", " 72", "-72", "-144"}},
};

constexpr int kMaxThreshold = 999;

} // namespace

BYTE ScaleStepAfter(ScaleCommand command, BYTE step) {
    switch (command) {
    case ScaleCommand::Up:
        // A smaller step means a smaller axis range and so a larger curve, which is why Up counts
        // down; both ends stop without wrapping.
        return step > 1 ? static_cast<BYTE>(step - 1) : step;
    case ScaleCommand::Down:
        return step < 4 ? static_cast<BYTE>(step + 1) : step;
    case ScaleCommand::Standard:
        return 2;
    case ScaleCommand::Enlarge:
        return 1;
    case ScaleCommand::Reduce1:
        return 3;
    case ScaleCommand::Reduce2:
        return 4;
    }
    return step;
}

const AxisLabels& AxisLabelsOf(BYTE step) {
    // A step outside 1 to 4 uses the labels of step 2, the standard scale, so the index stays
    // inside the table.
    return kAxisLabels[(step >= 1 && step <= 4 ? step : 2) - 1];
}

DWORD GraphClickFrame(int x, const ScrollingPane& pane, DWORD current, DWORD frameCount) {
    if (frameCount == 0) {
        return 0;
    }
    const long long s = pane.step;
    const long long n = pane.count;
    const long long w = pane.window;
    const long long f = current;
    // The sample offset from the pane's left edge. A step of 2048 is 2 samples per pixel, so x =
    // 200 gives 400.
    const long long c = (static_cast<long long>(std::max(x, 0)) * s) >> 10;
    long long target = 0;
    if (n <= w) {
        target = c <= n ? c : n - 1;
    } else {
        const long long h = w / 2;
        if (f < h) {
            target = c;
        } else if (f > n - h) {
            // Near the end the pane stands still on the last w samples. With n = 10000, w = 768
            // and c = 400 the click lands on 9632.
            target = n - w + c;
        } else {
            // Measured from the middle, with signed values so that a click left of it goes back.
            // At f = 5000, width 384 and step 2048, x = 200 gives 5016.
            target = f + ((static_cast<long long>(x) - pane.width / 2) * s >> 10);
        }
    }
    target = std::clamp<long long>(target, 0, static_cast<long long>(frameCount) - 1);
    return static_cast<DWORD>(target);
}

std::optional<DWORD> LogGraphClickFrame(int x, const std::vector<UINT>& b, int width, UINT count) {
    // The mapping needs the span of the first and last boundary.
    if (b.size() < 2 || width <= 0 || count == 0) {
        return std::nullopt;
    }
    // A click lies within the pane: at most its last column.
    const unsigned long long ux = static_cast<unsigned long long>(std::clamp(x, 0, width - 1));
    const unsigned long long v = (static_cast<unsigned long long>(b.back()) - b.front()) * ux / width;
    const unsigned long long t = b.front() + v;
    std::optional<unsigned long long> frame;
    for (std::size_t i = 0; i + 1 < b.size() && !frame; ++i) {
        // Leaves out a segment's last sample, which the second loop places. With starts 0, 100 and
        // 250, t = 99 is past the middle of its segment and goes to 100.
        if (b[i] <= t && t + 1 < b[i + 1]) {
            frame = t <= count ? t : static_cast<unsigned long long>(count) * ux / width;
        }
    }
    for (std::size_t j = 0; j + 1 < b.size() && !frame; ++j) {
        const unsigned long long mid = b[j] + (static_cast<unsigned long long>(b[j + 1]) - b[j]) / 2;
        if (v < mid) {
            frame = b[j + 1] > 0 ? b[j + 1] - 1 : 0;
        } else if (mid < v && v < b[j + 1]) {
            frame = b[j + 1];
        }
    }
    unsigned long long result = frame.value_or(0);
    // The count was checked for 0 above, so count - 1 cannot wrap.
    if (result >= count) {
        result = count - 1;
    }
    return static_cast<DWORD>(result);
}

ThresholdEntry ReadThreshold(const char* typed) {
    const double value = typed != nullptr ? std::strtod(typed, nullptr) : 0.0;
    // Hundredths as typed: 0.29 is 29 even though 0.29 x 100 comes out a hair below it in binary.
    const double hundredths = std::trunc(value * 100.0 + (value >= 0 ? 1e-6 : -1e-6));
    ThresholdEntry entry;
    // Written as a negated test so that NaN, which strtod can return for typed text, also becomes
    // 0.
    if (!(hundredths >= 0)) {
        entry.hundredths = 0;
        entry.shown = true;
    } else if (hundredths > kMaxThreshold) {
        entry.hundredths = kMaxThreshold;
        entry.shown = true;
    } else {
        entry.hundredths = static_cast<int>(hundredths);
    }
    return entry;
}

std::string FormatThreshold(int hundredths) {
    const int v = std::clamp(hundredths, 0, kMaxThreshold);
    // The two decimals are written one by one to keep a leading zero: 5 gives "0.05".
    return std::to_string(v / 100) + "." + std::to_string(v % 100 / 10) + std::to_string(v % 10);
}

short AngularThreshold(int spin) {
    // A spin value of 36 gives 100; the wider type keeps the product from overflowing an int.
    return static_cast<short>(static_cast<long long>(spin) * 1000 / 360);
}

int CompareSearchRows(int column, bool descending, long number1, long number2, std::int64_t time1,
                      std::int64_t time2) {
    int order = 0;
    if (column == 0) {
        order = number1 < number2 ? -1 : (number1 > number2 ? 1 : 0);
    } else if (column == 1) {
        order = time1 < time2 ? -1 : (time1 > time2 ? 1 : 0);
    } else {
        return 0;
    }
    return descending ? -order : order;
}

} // namespace graphcmd
