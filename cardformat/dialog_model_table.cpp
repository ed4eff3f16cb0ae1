#include "cardformat/dialog_model_table.h"

#include "cardformat/card_model_table.h"

#include <array>

namespace {

// The one model table of the recording-settings dialogs, in the order of their model combo. Entry
// 38 (VT-51) is used by its family's own dialog only and is never offered in a combo.
constexpr std::array<DialogModelRow, 38> kRows = {{
    {0, 15, "ZMQ-15", 0x1, true},          {1, 16, "ZMQ-16", 0x2, true},
    {2, 17, "VT-17", 0x1, true},           {3, 18, "VT-18", 0x2, true},
    {4, 19, "VT-19", 0x4, false},          {5, 20, "VT-20", 0x8, false},
    {6, 21, "VT-21", 0x10, false},         {7, 23, "VT-23", 0x800, true},
    {8, 24, "VT-24", 0x1000, true},        {9, 25, "VT-25", 0x2000, true},
    {10, 26, "VT-26", 0x4000, true},       {11, 22, "PX-22", 0x4, true},
    {12, 31, "WLM-31", 0x8, false},        {13, 27, "VT-27", 0x8000, false},
    {14, 28, "VT-28", 0x10000, false},     {15, 29, "VT-29", 0x20000, false},
    {16, 30, "VT-30", 0x40000, false},     {17, 32, "PX-32", 0x10, true},
    {18, 33, "PX-33", 0x20, true},         {19, 34, "WLM-34", 0x40, true},
    {20, 35, "JX-35", 0x80, true},         {21, 45, "JX-45", 0x800, true},
    {24, 43, "RK-43", 0x400, true},        {22, 48, "HW-48", 0x2000, true},
    {23, 49, "JX-49", 0x4000, true},       {25, 54, "VT-54", 0x8000, false},
    {26, 55, "VT-55", 0x10000, false},     {27, 56, "VT-56", 0x20000, false},
    {28, 38, "VT-38", 0x40000, false},     {29, 52, "WLM-52", 0x10000, true},
    {30, 53, "WLM-53", 0x20000, true},     {31, 58, "VT-58", 0x1000000, false},
    {32, 59, "VT-59", 0x2000000, false},   {33, 60, "GNT-60", 0x80000, true},
    {34, 62, "WLM-62", 0x100000, true},    {35, 63, "WLM-63", 0x200000, true},
    {36, 64, "JX-64", 0x400000, true},     {38, 51, "VT-51", 0, false},
}};

const DialogModelRow* RowOfEntry(int modelEntry) {
    for (const DialogModelRow& row : kRows) {
        if (row.entry == modelEntry) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::span<const DialogModelRow> DialogModelRows() {
    return kRows;
}

DialogModelEntry DialogModelOfEntry(int modelEntry) {
    if (const DialogModelRow* row = RowOfEntry(modelEntry)) {
        if (const CardModelEntry* model = FindCardModelByNumber(row->modelNumber)) {
            return {model->modelNumber, model->storedId, model->modelCode};
        }
    }
    return {kModelNumberUnknown, kStoredIdNoModel, 0};
}

const char* DialogModelName(int modelEntry) {
    const DialogModelRow* row = RowOfEntry(modelEntry);
    return row != nullptr ? row->name : nullptr;
}

bool DialogQualitySwitch(int modelEntry) {
    return modelEntry != 1 && modelEntry != 11 && modelEntry != 17 && modelEntry != 18;
}

int DialogEntryOfModel(int modelNumber) {
    for (const DialogModelRow& row : kRows) {
        if (row.modelNumber == modelNumber) {
            return row.entry;
        }
    }
    return kDialogEntryNoModel;
}

int DialogModelNumberOfEntry(int modelEntry) {
    const DialogModelRow* row = RowOfEntry(modelEntry);
    return row != nullptr ? row->modelNumber : -1;
}
