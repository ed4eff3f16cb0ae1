// The count of the acceleration extraction (1 to 50) as it follows the trackbar of the
// extraction-count dialog.
#pragma once

#include "platform/core/types.h"

constexpr int kMinExtractCount = 1;
constexpr int kMaxExtractCount = 50;

// The count after a trackbar notification. position is where the trackbar now stands (after its
// own step), thumbPosition the position the notification carries, pageSize the trackbar's.
int ExtractCountAfterScroll(UINT code, int position, int thumbPosition, int pageSize);
