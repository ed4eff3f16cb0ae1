// The recorder models the main window can work for, as a view of the model table
// (`cardformat/recorder_models.h`): each model's menu command, model number, name, series and model
// code (the bit field of what the model records and how the window arranges its panes), and what
// the window derives from a model code: the layout group, the acceleration label set and the
// lamp-panel variant.
#pragma once

#include "cardformat/recorder_models.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <span>

struct ModelEntry {
    UINT command;       // model menu command 400 to 455
    int number;         // model number 5 to 64
    const char* name;   // "VT-05"
    ModelSeries series; // the submenu holding the entry
    DWORD code;         // model code
};

// Which acceleration labels the value panel shows for a model code.
enum class AccelLabelSet {
    None,        // no acceleration graph (bit 0x1 clear)
    A,           // 2020 to 2022 "加速度X/Y/Z"
    P,           // 2030 to 2032 "P加速度X/Y/Z"
    PG,          // P and 2034 "G加速度X"
    T,           // 2023, 2025, 2024 "T加速度X/Y/Z" with the gyro label 2026
    TWithoutGyro // 2023, 2025, 2024 without 2026
};

class CModelTable {
public:
    // Model number of "no model".
    static constexpr int kNoModel = -1;
    // The data set's number for a file-layout card that cannot tell VT-06 from VT-07; applied as
    // model 6 with code 0x505 and its own caption.
    static constexpr int kVt06Or07 = static_cast<int>(0x80000006u);

    static constexpr DWORD kLayoutGroupMask = 0x3000;
    static constexpr DWORD kGroup2000 = 0x2000;
    static constexpr DWORD kGroup3000 = 0x3000;

    // Every model in the order of its command ids.
    static std::span<const ModelEntry> All();
    // The entry of a menu command or a model number; null when there is none.
    static const ModelEntry* ByCommand(UINT command);
    static const ModelEntry* ByNumber(int number);

    // The series name shown as the submenu text ("VT", "RK", ...).
    static const char* SeriesName(ModelSeries series);
    // The commands of one series submenu in their menu order.
    static std::span<const UINT> SeriesCommands(ModelSeries series);

    // The window caption for a model number: "Corvane[VT-17]"; "Corvane[VT-06/07]" for kVt06Or07;
    // the product name alone for a number without a model.
    static CString Caption(int number);

    // The layout group: 0x2000 and 0x3000 have their own layouts, every other value the standard one.
    static DWORD LayoutGroup(DWORD code) { return code & kLayoutGroupMask; }
    // Whether the settings of a card of model cardModel may be edited as those of chosenModel:
    // the card's group of models accepts its own group (a card of no model, -2, every model but
    // VT-51); an unknown card, no chosen model (-1) and a chosen number outside the table always pass.
    static bool MayEditSettingsOf(int cardModel, int chosenModel);
    static AccelLabelSet LabelSet(DWORD code);
    // Lamp-panel variant 1 to 4 from bits 0x38 (0x08, 0x10, 0x18, 0x20), 0 for none.
    static int LampVariant(DWORD code);
};
