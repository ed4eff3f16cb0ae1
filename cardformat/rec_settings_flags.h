// The recorder families' settings dialogs pack their choices into 32-bit words of bit fields;
// these operations decode one family's words into the recording-settings sub-record. Each writes
// only the fields its family sets and leaves every other field as it was.
#pragma once

#include "platform/core/types.h"
#include "records/rec_settings.h"

// Older card-based group (settings variant 1). The quality switch sets option bit 10.
bool ApplyCfgFlags(CRecSettings& settings, DWORD f, WORD sensitivityWord, DWORD customPulseCount,
                   bool qualitySwitch);

// MC and JX families. modelEntry is the model's index in the settings dialogs' model list.
bool ApplyMCJXFlags(CRecSettings& settings, DWORD f, DWORD f2, WORD sensitivityWord,
                    WORD secondSensitivityWord, DWORD customPulseCount, bool qualitySwitch, int modelEntry);

// NS and RKD families. The quality word's low byte is the quality switch; its top byte is the
// size code of a size field of 17 or more.
bool ApplyNSRKDFlags(CRecSettings& settings, DWORD f, DWORD f2, WORD sensitivityWord,
                     WORD secondSensitivityWord, DWORD customPulseCount, DWORD qualityWord, int modelEntry);

// SC family.
bool ApplySCFlags(CRecSettings& settings, DWORD f, DWORD f2, WORD sensitivityWord, WORD valueWord,
                  DWORD qualityWord);

// FN family. For a size field of 17 or more the quality word's top byte is the size code and its
// low 16 bits the quality.
bool ApplyFNFlags(CRecSettings& settings, DWORD f, DWORD f2, DWORD f3, WORD sensitivityWord,
                  WORD secondSensitivityWord, DWORD customPulseCount, DWORD qualityWord, int modelEntry);

// The extra options of MC models 58 and 59, applied after ApplyMCJXFlags with the dialog's f2.
bool ApplyMCExtraOptions(CRecSettings& settings, DWORD f2);
