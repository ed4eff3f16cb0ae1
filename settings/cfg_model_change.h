// The model change of the first card-based family's dialog, on its controls as plain values: the
// values of the model in force that the new model does not show are parked, the controls are laid
// out for the new model, and the values it shows are taken from the controls or from where an
// earlier change parked them, so that going back to a model brings its choices back.
#pragma once

#include "platform/core/types.h"
#include "settings/cfg_controls.h"

// Where a model change keeps what the model shown does not: the default word in the layout of
// setting word 1 (quality as its code 0..3, speed pulse as its index + 1, 0 standing for the
// card's own count), the external trigger in bits 0-1 of the second word, and the easy-mode check.
struct CfgParking {
    DWORD defaultWord = 0;
    DWORD secondWord = 0;
    DWORD easyModeMemory = 0;
};

// Lays the controls of oldModel out for newModel, a model of the family other than oldModel.
// Slider positions are left as they are.
void ChangeCfgModel(CfgControls& controls, int oldModel, int newModel, CfgParking& parking);
