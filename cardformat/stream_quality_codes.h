// Size codes and quality figures of the recording streams that the format block's second settings
// set and the settings sub-blocks decode from the dialogs' words the way the recording settings do.
#pragma once

#include "platform/core/types.h"

#include <optional>

struct StreamSizeQuality {
    BYTE size;
    WORD quality;
};

// The FN families' 5-bit size field 0 to 16: video-size code and quality figure; none above 16.
std::optional<StreamSizeQuality> DecodeFNSizeField(DWORD k);

// Quality of the size codes whose figure rises with the frame rate, by the frame-rate code z:
// size 11 gives 10000 (z 0), 11000 (1), 12000 (2, 3), 14000 (4 up to lastCode); size 22 gives
// 7000 (z 0, 1), 8000 (2, 3), 9000 (4 up to lastCode). None for a code above lastCode.
std::optional<WORD> QualityOfSize11(DWORD z, DWORD lastCode);
std::optional<WORD> QualityOfSize22(DWORD z, DWORD lastCode);

// An FN size and quality with the figure of sizes 11 and 22 taken from the frame-rate code z
// (every code counts, 9 to 15 as 4 to 8).
StreamSizeQuality WithFNRateQuality(StreamSizeQuality sizeQuality, DWORD z);
