/*
 * Turns size fields and frame-rate codes into video-size codes and quality figures. A field is
 * looked up by position, and sizes 11 and 22 then get a figure that follows the rate code.
 */
#include "cardformat/stream_quality_codes.h"

#include <array>

namespace {

constexpr std::array<StreamSizeQuality, 17> kFNSizes = {{
    {4, 1800},
    {7, 3600},
    {9, 6000},
    {10, 7000},
    {11, 10000},
    {12, 5200},
    {13, 2000},
    {8, 4000},
    {14, 12000},
    {15, 12000},
    {16, 12000},
    {17, 2000},
    {18, 4000},
    {19, 5000},
    {20, 10000},
    {21, 15000},
    {22, 7000},
}};

constexpr DWORD kLastFNRateCode = 15;

} // namespace

std::optional<StreamSizeQuality> DecodeFNSizeField(DWORD k) {
    // The table's length is the limit, so a new entry widens the accepted range by itself.
    if (k >= kFNSizes.size()) {
        return std::nullopt;
    }
    return kFNSizes[k];
}

std::optional<WORD> QualityOfSize11(DWORD z, DWORD lastCode) {
    if (z > lastCode) {
        return std::nullopt;
    }
    if (z <= 1) {
        return z == 0 ? 10000 : 11000;
    }
    return z <= 3 ? 12000 : 14000;
}

std::optional<WORD> QualityOfSize22(DWORD z, DWORD lastCode) {
    if (z > lastCode) {
        return std::nullopt;
    }
    if (z <= 1) {
        return 7000;
    }
    return z <= 3 ? 8000 : 9000;
}

StreamSizeQuality WithFNRateQuality(StreamSizeQuality sizeQuality, DWORD z) {
    if (sizeQuality.size == 11) {
        // Size 11 at rate code 5 gets 14000 in place of the table's 10000; a code above 15 would
        // keep the table's figure.
        sizeQuality.quality = QualityOfSize11(z, kLastFNRateCode).value_or(sizeQuality.quality);
    } else if (sizeQuality.size == 22) {
        sizeQuality.quality = QualityOfSize22(z, kLastFNRateCode).value_or(sizeQuality.quality);
    }
    return sizeQuality;
}
