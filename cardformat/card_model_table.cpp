#include "cardformat/card_model_table.h"

#include <array>

namespace {

// Up to model 48 the stored identifier is the model number minus 15; later models took free
// identifiers, so the table is the only source for them. Stored identifiers 21, 22, 24 to 27, 29,
// 31, 32, 37 and 42 belong to no model.
constexpr std::array<CardModelEntry, 38> kModels = {{
    {15, 0, 0x245, 0},    {16, 1, 0x40, 0},       {17, 2, 0x445, 0},      {18, 3, 0x645, 0},
    {19, 4, 0x4441, 0},   {20, 5, 0x4445, 0},     {21, 6, 0x464D, 0},     {22, 7, 0x840, 0},
    {23, 8, 0x441, 0},    {24, 9, 0x445, 0},      {25, 10, 0x645, 0},     {26, 11, 0x64D, 0},
    {27, 12, 0x4441, 0},  {28, 13, 0x4445, 0},    {29, 14, 0x14645, 0},   {30, 15, 0x464D, 0},
    {31, 16, 0x5A53, 0},  {32, 17, 0x840, 0},     {33, 18, 0x840, 0},     {34, 19, 0x5A53, 0},
    {35, 20, 0x6445, 0},  {38, 23, 0x464D, 0x80}, {43, 28, 0x74C5, 0},    {45, 30, 0x64C5, 0},
    {48, 33, 0x64C5, 0},  {49, 35, 0x164C5, 0},   {51, 34, 0x74C5, 0},    {52, 36, 0x5ADB, 0},
    {53, 41, 0x5ADB, 0},  {54, 38, 0x4441, 0x80}, {55, 39, 0x4445, 0x80}, {56, 40, 0x14645, 0x8080},
    {58, 43, 0x14647, 0}, {59, 44, 0x464F, 0},    {60, 45, 0x16CC5, 0},   {62, 46, 0x5ADB, 0},
    {63, 47, 0x5ADB, 0},  {64, 48, 0x16CC5, 0},
}};

} // namespace

std::span<const CardModelEntry> CardModelTable() {
    return kModels;
}

const CardModelEntry* FindCardModelByNumber(int modelNumber) {
    for (const CardModelEntry& entry : kModels) {
        if (entry.modelNumber == modelNumber) {
            return &entry;
        }
    }
    return nullptr;
}

const CardModelEntry* FindCardModelByStoredId(UINT storedId) {
    for (const CardModelEntry& entry : kModels) {
        if (entry.storedId == storedId) {
            return &entry;
        }
    }
    return nullptr;
}

ParsedCardModel ParseCardModelId(UINT storedId) {
    if (storedId == kStoredIdNoModel) {
        return {kModelNumberNoModel, 0};
    }
    if (const CardModelEntry* entry = FindCardModelByStoredId(storedId)) {
        return {entry->modelNumber, entry->modelCode | entry->parseExtraBits};
    }
    return {kModelNumberUnknown, 0};
}
