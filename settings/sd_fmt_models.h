// The recorder models the SD-card format knows: each model's name, layout family (format block on
// the raw card, or set.ini on a file-layout card), its sub-block and further-block counts where
// they differ from the caller's, and its group by the number of management sectors that precede
// the recording area.
#pragma once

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

// Layout groups: A one management sector, B two (one sub-block), C four (HW-48: one sub-block and
// one further block with its own); 0 for any other model number.
enum class SdLayoutGroup : std::uint8_t { None, A, B, C };
SdLayoutGroup LayoutGroupOf(int modelNumber);
