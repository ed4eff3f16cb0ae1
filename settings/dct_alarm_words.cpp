/*
 * Converts between sound codes, list indexes and the time bits of an alarm word, the ON field
 * being scaled by sound in opposite directions when decoding and encoding.
 */
#include "settings/dct_alarm_words.h"

namespace {

constexpr int kSoundCount = 9;
constexpr int kFirstMelodyIndex = 4;
constexpr int kRepeatedBeepIndex = 1;

} // namespace

int AlarmSoundIndexFromCode(DWORD code) {
    return code >= 2 && code <= kSoundCount ? static_cast<int>(code) - 1 : 0;
}

DWORD AlarmSoundCodeFromIndex(int index) {
    return index >= 0 && index < kSoundCount ? static_cast<DWORD>(index + 1) : 0;
}

bool IsMelodySoundIndex(int index) {
    return index >= kFirstMelodyIndex && index < kSoundCount;
}

bool IsRepeatedBeepSoundIndex(int index) {
    return index == kRepeatedBeepIndex;
}

void DecodeAlarmTimes(DWORD word, int& on, int& off) {
    const DWORD code = word & 0xF;
    if (code < 1 || code > kSoundCount) {
        return;
    }
    const int field = static_cast<int>((word >> 4) & 0xFF);
    const int total = static_cast<int>((word >> 12) & 0xFF);
    const int index = static_cast<int>(code) - 1;
    if (IsRepeatedBeepSoundIndex(index)) {
        on = field / 3;
    } else if (IsMelodySoundIndex(index)) {
        on = field * 3;
    } else {
        on = field;
    }
    // Example: 0xF1E2 has code 2, field 30 and total 15, which gives 10 s ON and 5 s OFF.
    off = total - on < 0 ? 0 : total - on;
}

DWORD EncodeAlarmTimes(int soundIndex, int on, int off) {
    if (soundIndex < 0 || soundIndex >= kSoundCount) {
        return 0;
    }
    int field = on;
    if (IsRepeatedBeepSoundIndex(soundIndex)) {
        field = 3 * on;
    } else if (IsMelodySoundIndex(soundIndex)) {
        // The division drops the remainder while the total keeps it: 10 s ON and 5 s OFF decode as
        // 9 and 6.
        field = on / 3;
    }
    const auto total = static_cast<DWORD>(on + off) & 0xFF;
    return total << 12 | (static_cast<DWORD>(field) & 0xFF) << 4;
}
