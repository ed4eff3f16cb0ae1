// What the SD-card format reads from the model table: each model's name, layout family (format
// block on the raw card, or set.ini on a file-layout card), its sub-block and further-block counts
// where they differ from the caller's, and its group by the number of management sectors that
// precede the recording area. A card whose format block names no model (-2) has a row of its own.
#pragma once

#include "cardformat/recorder_models.h"
#include "platform/core/types.h"

#include <cstdint>
#include <optional>

struct SdFormatModel {
    int modelNumber;
    const char* name;
    BYTE family;     // 1 format-block family, 2 set.ini family
    int subBlocks;   // -1: as the caller set it
    int extraBlocks; // -1: as the caller set it
};

// The row of a model number; empty for a number outside the table. -2 is the card without a model.
std::optional<SdFormatModel> FindSdFormatModel(int modelNumber);

// The layout group of a model (HW-48 is the one of group C); None for a number without a model.
SdLayoutGroup LayoutGroupOf(int modelNumber);
