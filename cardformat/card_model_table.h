// The recorder models that a format block can name, as a view of the model table
// (`recorder_models.h`): model number, the identifier the block stores for it, and the model code
// (capability bits) the program works with.
#pragma once

#include "platform/core/types.h"

#include <cstdint>
#include <span>

struct CardModelEntry {
    int modelNumber;
    UINT storedId;
    // The code SetModel gives the block.
    UINT modelCode;
    // Bits that reading a stored identifier adds to modelCode; SetModel does not store them.
    UINT parseExtraBits;
};

// Model number of a block that names no model (stored identifier 0xFFFFFFFF).
constexpr int kModelNumberNoModel = -2;
// Model number of a stored identifier outside the table.
constexpr int kModelNumberUnknown = -1;
constexpr UINT kStoredIdNoModel = 0xFFFFFFFF;

// Every model that has a stored identifier, by model number.
std::span<const CardModelEntry> CardModelTable();

// The entry of a model number, or null when the model has no stored identifier.
const CardModelEntry* FindCardModelByNumber(int modelNumber);

// The entry of a stored identifier, or null for an identifier outside the table (0xFFFFFFFF too).
const CardModelEntry* FindCardModelByStoredId(UINT storedId);

// What reading a block derives from its stored identifier: the model number (-1 outside the table,
// -2 for 0xFFFFFFFF) and the model code (0 for both), with the extra bits the reader adds.
struct ParsedCardModel {
    int modelNumber;
    UINT modelCode;
};
ParsedCardModel ParseCardModelId(UINT storedId);
