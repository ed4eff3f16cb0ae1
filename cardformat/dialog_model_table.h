// The model list of the recording-settings dialogs, as a view of the model table
// (`recorder_models.h`): the entry a dialog passes to the format block's apply operations, and the
// model, stored identifier and model code that entry stands for.
#pragma once

#include "platform/core/types.h"

#include <span>

struct DialogModelEntry {
    int modelNumber;
    UINT storedId;
    UINT modelCode;
};

// One model of the dialogs' model table: its entry (what the dialogs pass on), model number, the
// name the model combo shows, the bit of the allowed-model mask that offers it (one bit may offer
// several models; 0 never) and whether it may become the combo's default selection.
struct DialogModelRow {
    int entry;
    int modelNumber;
    const char* name;
    DWORD maskBit;
    bool firstChoice;
};

// Every row, in the order the model combo lists them.
std::span<const DialogModelRow> DialogModelRows();
// The name of an entry's model; null for entry 37 and every entry outside the table.
const char* DialogModelName(int modelEntry);
// The model number of an entry; -1 for entry 37 and every entry outside the table.
int DialogModelNumberOfEntry(int modelEntry);

// The model of a dialog entry; entry 37 and every entry outside the list give no model: model
// number -1, stored identifier 0xFFFFFFFF, model code 0.
DialogModelEntry DialogModelOfEntry(int modelEntry);

// The dialogs write the quality switch (option bit 10 of the recording settings) as the model table
// says (off for ZMQ-16, PX-22, PX-32 and PX-33) and on for an entry without a model.
bool DialogQualitySwitch(int modelEntry);

// The entry of a model number; the entry of no model (37) for a model not in the list.
int DialogEntryOfModel(int modelNumber);

// Entries that some operations treat apart.
constexpr int kDialogEntryNoModel = 37;
constexpr int kEntryJX64 = 36;
