// The alarm words of the person-detection settings: how a recorder that watches for persons around
// the vehicle keeps one area's alarm in 32 bits. Bits 0-3 hold the sound code 1..9, bits 4-11 the ON
// field, bits 12-19 the ON time plus the OFF time in seconds and bits 28-31 the volume 1..6. The ON
// field counts seconds for the single tones (codes 1, 3, 4), three times the seconds for the
// repeated beep (code 2) and a third of the seconds for the melodies (codes 5-9), which the
// recorder plays in steps of 3 seconds.
#pragma once

#include "platform/core/types.h"

// Index in the dialog's sound list of a sound code: codes 2..9 give 1..8, anything else 0.
int AlarmSoundIndexFromCode(DWORD code);
// The sound code of a list index: 0..8 give 1..9, anything else 0.
DWORD AlarmSoundCodeFromIndex(int index);
// The melodies (sound codes 5 to 9) run in steps of 3 seconds.
bool IsMelodySoundIndex(int index);
// The repeated beep (sound code 2) keeps three times its ON time in 8 bits.
bool IsRepeatedBeepSoundIndex(int index);

// ON and OFF seconds of a word whose sound code lies in 1..9; for any other code both keep their
// values. OFF is never below 0.
void DecodeAlarmTimes(DWORD word, int& on, int& off);
// Bits 4-19 for a sound index: the ON field and (ON + OFF), each modulo 256; 0 for an index
// outside the list.
DWORD EncodeAlarmTimes(int soundIndex, int on, int off);

// The longest ON time of a sound: the repeated beep keeps 3 x ON in its 8-bit field, so 85 s.
constexpr int kRepeatedBeepMaxOn = 85;
