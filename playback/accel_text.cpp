/*
 * Formats by integer arithmetic alone, so no floating-point rounding touches the digits.
 */
#include "playback/accel_text.h"

#include <cstdio>
#include <cstdlib>

std::string AccelText(int thousandths, const char* lead) {
    const long long magnitude = std::llabs(static_cast<long long>(thousandths));
    const long long hundredths = magnitude / 10;
    char buffer[48];
    // The sign comes from thousandths itself, since -5 leaves 0 hundredths.
    const int n = std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", thousandths < 0 ? "-" : lead,
                                hundredths / 100, hundredths % 100);
    return std::string(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
}
