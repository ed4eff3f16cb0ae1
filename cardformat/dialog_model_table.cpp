#include "cardformat/dialog_model_table.h"

#include "cardformat/card_model_table.h"

#include <array>

namespace {

// Model number of each entry, in the dialogs' order; 0 marks the entry that names no model.
constexpr std::array<int, 39> kEntryModels = {
    15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 22, 31, 27, 28, 29, 30, 32, 33, 34,
    35, 45, 48, 49, 43, 54, 55, 56, 38, 52, 53, 58, 59, 60, 62, 63, 64, 0,  51,
};

} // namespace

DialogModelEntry DialogModelOfEntry(int modelEntry) {
    if (modelEntry >= 0 && static_cast<std::size_t>(modelEntry) < kEntryModels.size()) {
        if (const CardModelEntry* model = FindCardModelByNumber(kEntryModels[modelEntry])) {
            return {model->modelNumber, model->storedId, model->modelCode};
        }
    }
    return {kModelNumberUnknown, kStoredIdNoModel, 0};
}

bool DialogQualitySwitch(int modelEntry) {
    return modelEntry != 1 && modelEntry != 11 && modelEntry != 17 && modelEntry != 18;
}

int DialogEntryOfModel(int modelNumber) {
    for (std::size_t entry = 0; entry < kEntryModels.size(); ++entry) {
        if (kEntryModels[entry] == modelNumber && modelNumber != 0) {
            return static_cast<int>(entry);
        }
    }
    return kDialogEntryNoModel;
}
