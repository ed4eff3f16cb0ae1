// The alarm words of the person-detection areas: sound codes and list indexes, and the ON field
// that counts seconds, three times the seconds or a third of them by the sound.
#include "settings/dct_alarm_words.h"

#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace dct_alarm_words_tests {

namespace {

TEST(DctAlarmWords, SoundCodesAndListIndexes) {
    const std::pair<DWORD, int> codes[] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}, {9, 8}, {10, 0}, {15, 0}};
    for (const auto& [code, index] : codes) {
        EXPECT_EQ(AlarmSoundIndexFromCode(code), index) << "code " << code;
    }
    const std::pair<int, DWORD> indexes[] = {{-1, 0}, {0, 1}, {1, 2}, {8, 9}, {9, 0}};
    for (const auto& [index, code] : indexes) {
        EXPECT_EQ(AlarmSoundCodeFromIndex(index), code) << "index " << index;
    }
}

struct TimesCase {
    const char* what;
    int soundIndex;
    int on;
    int off;
    DWORD timeBits; // bits 4-19
};

// One row per sound class: the single tones count seconds, the repeated beep three times the
// seconds, the melodies a third of them; bits 12-19 always hold ON + OFF.
TEST(DctAlarmWords, EncodeAndDecodeBySoundClass) {
    const TimesCase cases[] = {
        {"ピー", 0, 5, 200, 205u << 12 | 5u << 4},
        {"ファーン×4", 2, 10, 0, 10u << 12 | 10u << 4},
        {"注意してください", 3, 1, 3, 4u << 12 | 1u << 4},
        {"プププ", 1, 2, 10, 12u << 12 | 6u << 4},
        {"プププ at its longest", 1, 85, 0, 85u << 12 | 255u << 4},
        {"メロディA", 4, 15, 200, 215u << 12 | 5u << 4},
        {"メロディE", 8, 255, 0, 255u << 12 | 85u << 4},
    };
    for (const TimesCase& c : cases) {
        EXPECT_EQ(EncodeAlarmTimes(c.soundIndex, c.on, c.off), c.timeBits) << c.what;
        const DWORD word = c.timeBits | AlarmSoundCodeFromIndex(c.soundIndex) | 3u << 28;
        int on = -1;
        int off = -1;
        DecodeAlarmTimes(word, on, off);
        EXPECT_EQ(on, c.on) << c.what;
        EXPECT_EQ(off, c.off) << c.what;
    }
    EXPECT_EQ(EncodeAlarmTimes(9, 5, 5), 0u);
}

TEST(DctAlarmWords, DecodingKeepsTimesOfUnknownCodesAndNeverGoesBelowZero) {
    int on = 7;
    int off = 9;
    DecodeAlarmTimes(0x22100010, on, off); // sound code 0
    EXPECT_EQ(on, 7);
    EXPECT_EQ(off, 9);
    // The repeated beep with an ON field of 7 keeps 2 seconds (7 / 3); the total of 1 leaves no OFF.
    DecodeAlarmTimes(0x22101072, on, off);
    EXPECT_EQ(on, 2);
    EXPECT_EQ(off, 0);
    // Written back with ON 2 the field becomes 6.
    EXPECT_EQ((EncodeAlarmTimes(1, on, off) >> 4) & 0xFF, 6u);
}

} // namespace

} // namespace dct_alarm_words_tests
