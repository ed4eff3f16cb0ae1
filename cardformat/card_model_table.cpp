/*
 * Builds one list of the models with a stored identifier, sorted by model number, and answers
 * lookups by number or by identifier from it. The list is a function-local static filled on first
 * use and not changed afterwards, so the span and the entry pointers handed out stay valid until
 * the program ends.
 */
#include "cardformat/card_model_table.h"

#include "cardformat/recorder_models.h"

#include <algorithm>
#include <vector>

namespace {

// The models that have a stored identifier, by model number: a view of the model table.
const std::vector<CardModelEntry>& StoredModels() {
    static const std::vector<CardModelEntry> entries = [] {
        std::vector<CardModelEntry> rows;
        for (const RecorderModel& model : RecorderModels()) {
            // Tested before the cast to UINT: a storedId of -1 would otherwise become 0xFFFFFFFF,
            // the identifier that stands for no model.
            if (model.storedId >= 0) {
                rows.push_back(
                    {model.number, static_cast<UINT>(model.storedId), model.code, model.parseExtraBits});
            }
        }
        std::sort(rows.begin(), rows.end(), [](const CardModelEntry& a, const CardModelEntry& b) {
            return a.modelNumber < b.modelNumber;
        });
        return rows;
    }();
    return entries;
}

} // namespace

std::span<const CardModelEntry> CardModelTable() {
    return StoredModels();
}

const CardModelEntry* FindCardModelByNumber(int modelNumber) {
    for (const CardModelEntry& entry : StoredModels()) {
        if (entry.modelNumber == modelNumber) {
            return &entry;
        }
    }
    return nullptr;
}

const CardModelEntry* FindCardModelByStoredId(UINT storedId) {
    for (const CardModelEntry& entry : StoredModels()) {
        if (entry.storedId == storedId) {
            return &entry;
        }
    }
    return nullptr;
}

ParsedCardModel ParseCardModelId(UINT storedId) {
    // Tested ahead of the lookup, which would find nothing for this value and so report -1 in
    // place of -2.
    if (storedId == kStoredIdNoModel) {
        return {kModelNumberNoModel, 0};
    }
    if (const CardModelEntry* entry = FindCardModelByStoredId(storedId)) {
        return {entry->modelNumber, entry->modelCode | entry->parseExtraBits};
    }
    return {kModelNumberUnknown, 0};
}
