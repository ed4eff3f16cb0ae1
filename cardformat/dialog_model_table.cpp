/*
 * Turns the recorder model table into the rows of the dialogs' model combo and translates between
 * dialog entries, model numbers and the values a format block stores. The rows are built once, on
 * first use, and sorted by a combo place that is then dropped. A lookup by entry finds the row
 * first and takes its model number to the card or recorder table for the rest.
 */
#include "cardformat/dialog_model_table.h"

#include "cardformat/card_model_table.h"
#include "cardformat/recorder_models.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The rows of the recording-settings dialogs, in the order of their model combo: a view of the
// model table. Entry 38 (VT-51) is used by its family's own dialog only and is never offered in a
// combo (mask bit 0).
const std::vector<DialogModelRow>& Rows() {
    static const std::vector<DialogModelRow> rows = [] {
        std::vector<std::pair<int, DialogModelRow>> placed;
        for (const RecorderModel& model : RecorderModels()) {
            const CfgDialogRow& row = model.cfgDialog;
            if (row.entry >= 0) {
                placed.push_back(
                    {row.comboRow, {row.entry, model.number, model.name, row.maskBit, row.firstChoice}});
            }
        }
        // The sort keeps no order between equal places, so each listed model needs its own
        // comboRow for a fixed order in the combo.
        std::sort(placed.begin(), placed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<DialogModelRow> ordered;
        for (const auto& [place, row] : placed) {
            ordered.push_back(row);
        }
        return ordered;
    }();
    return rows;
}

const DialogModelRow* RowOfEntry(int modelEntry) {
    for (const DialogModelRow& row : Rows()) {
        if (row.entry == modelEntry) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::span<const DialogModelRow> DialogModelRows() {
    return Rows();
}

DialogModelEntry DialogModelOfEntry(int modelEntry) {
    if (const DialogModelRow* row = RowOfEntry(modelEntry)) {
        // A listed model may still lack a stored identifier; it then gets the same no-model result
        // as an unknown entry.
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
    const RecorderModel* model = FindRecorderModel(DialogModelNumberOfEntry(modelEntry));
    // A failed lookup leaves the switch on, so turning it off takes a model row that says so.
    return model == nullptr || model->qualitySwitch;
}

int DialogEntryOfModel(int modelNumber) {
    for (const DialogModelRow& row : Rows()) {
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
