/*
 * Pins how packed option words are unpacked into the 104-byte recording-settings sub-record, first
 * through the small code decoders and then through the Apply functions. A typical case parses a
 * record from one repeated byte, lets an Apply function change it, and reads the result back
 * through the field getters or as serialised bytes at the offsets below. Expected values are
 * literals, not results of the decoders, so a wrong decoder cannot hide a wrong field. The five
 * WritesOnlyItsFields tests compare the remaining bits with the fill, which guards options that
 * share a byte. Tests share no state, though some apply a second word to the same record to show
 * that old values are replaced.
 */
#include "cardformat/packed_word_codes.h"
#include "cardformat/rec_settings_flags.h"
#include "tests/fixtures/byte_pokes.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

using fixtures::Bytes;
using R = CRecSettings;

// Byte offsets of the recording-settings sub-record, as the recorder lays it out.
constexpr std::size_t kVariant = 0, kSize = 1, kQuality = 2, kRateUnit = 4, kRate = 5, kPreSize = 9,
                      kPreQuality = 10, kPreUnit = 12, kEventRate = 13, kPreFrames = 15, kPostSize = 17,
                      kPostQuality = 18, kPostUnit = 20, kPostRate = 21, kPostFrames = 23, kOverwrite = 26,
                      kEventOverwrite = 27, kHistoryOverwrite = 28, kStart = 29, kKinds = 30, kAudio = 31,
                      kExtension = 32, kWord34 = 34, kByte36 = 36, kOptionBits = 37, kSensitivity = 39,
                      kBrightness = 47, kBeep = 48, kByte49 = 49, kByte50 = 50, kByte51 = 51, kByte52 = 52,
                      kByte53 = 53, kPulses = 56, kPulseInput = 57, kWord58 = 58, kScOptions = 60,
                      kScValues = 61, kByte69 = 69;

// Serialises at offset 0 into a zeroed buffer, so the index of a byte in the result equals its
// offset in the sub-record. The expectation does not stop the test: if Serialize fails, the caller
// still gets the buffer and its own comparisons run too.
Bytes BytesOf(const CRecSettings& settings) {
    Bytes bytes = fixtures::MakeBytes(104);
    EXPECT_EQ(settings.Serialize(bytes, 0), std::optional<std::size_t>(104));
    return bytes;
}

// Every byte of the parsed record equals the fill, so a 16-bit field reads as the byte repeated,
// for example 0xA5A5 for 0xA5. That makes an untouched field recognisable and shows that an
// expected zero was really written.
CRecSettings Filled(std::uint8_t fill) {
    CRecSettings settings;
    const Bytes bytes = fixtures::MakeBytes(104, fill);
    EXPECT_TRUE(settings.ParseUnsummed(bytes, 0));
    return settings;
}

// Bits each operation may change, per byte of the sub-record; every other bit must keep its
// value. The option word at 37 changes only in its switch bits.
using Writable = std::map<std::size_t, std::uint8_t>;

// Both ends are inclusive, so a 16-bit field needs its offset and the offset plus one. A new map
// entry starts at 0 and the mask is ORed in, so overlapping ranges widen what is allowed and never
// narrow it.
void AddRange(Writable& w, std::size_t first, std::size_t last, std::uint8_t mask = 0xFF) {
    for (std::size_t i = first; i <= last; ++i) {
        w[i] |= mask;
    }
}

// Sets the upper limit on what an operation may touch. A byte that is allowed but not written also
// passes, so the values themselves have to be checked by the field tests.
void ExpectOnlyWritableBitsChanged(const std::function<void(CRecSettings&)>& apply,
                                   const Writable& writable) {
    // Fill 0x00 exposes a stray bit being set, 0xFF a stray bit being cleared, and 0xA5 mixes both
    // within one byte. With a single fill, writing the value already there would go unnoticed.
    for (std::uint8_t fill : {0x00, 0xA5, 0xFF}) {
        CRecSettings settings = Filled(fill);
        apply(settings);
        const Bytes after = BytesOf(settings);
        for (std::size_t i = 0; i < 104; ++i) {
            const auto it = writable.find(i);
            // A byte missing from the map gets mask 0, meaning no bit of it may change.
            const std::uint8_t mask = it == writable.end() ? 0 : it->second;
            // The XOR leaves the changed bits and the inverted mask removes the permitted ones.
            // With fill 0xA5 and mask 0x05, a result of 0xA0 differs by 0x05 and passes, while
            // 0x25 differs by 0x80 and fails.
            EXPECT_EQ((after[i] ^ fill) & ~mask & 0xFF, 0) << "byte " << i << " fill " << int(fill);
        }
    }
}

// The base set that all five WritesOnlyItsFields tests extend with their own bytes. It covers
// bytes 0 to 6, 9 to 24, 30, 31 and 48; bytes 7, 8 and 25 are left out on purpose of the ranges,
// so writing one of them fails in each of those tests.
Writable StreamFields() {
    Writable w;
    AddRange(w, kVariant, kRate + 1);
    AddRange(w, kPreSize, kPostFrames + 1);
    w[kKinds] = 0xFF;
    w[kAudio] = 0xFF;
    w[kBeep] = 0xFF;
    return w;
}

TEST(PackedWordCodes, FrameRateCodes) {
    // Rows are in the member order continuous rate, unit, event rate. From code 5 on the
    // continuous rate counts in a longer unit, and the event rate drops to 1 instead of following
    // it: code 7 is 12 in unit 3, yet events stay at 1.
    const std::vector<FrameRateCode> expected = {{30, 1, 30}, {15, 1, 15}, {10, 1, 10}, {5, 1, 5}, {1, 1, 1},
                                                 {2, 2, 1},   {1, 2, 1},   {12, 3, 1},  {6, 3, 1}};
    for (DWORD code = 0; code < 16; ++code) {
        const std::optional<FrameRateCode> rate = DecodeFrameRateCode(code);
        // This has to be an ASSERT: the table ends at code 8, so going on with a value for code 9
        // would index past its end.
        ASSERT_EQ(rate.has_value(), code <= 8) << code;
        if (rate) {
            EXPECT_EQ(rate->continuousRate, expected[code].continuousRate) << code;
            EXPECT_EQ(rate->unit, expected[code].unit) << code;
            EXPECT_EQ(rate->eventRate, expected[code].eventRate) << code;
        }
    }
}

TEST(PackedWordCodes, EventTimeCodes) {
    // Each pair is the time before and after an event, which the Apply functions multiply by the
    // event rate to get frame counts. Code 15 repeats the pair of code 0.
    const WORD pairs[16][2] = {{10, 10}, {12, 8},  {15, 5},  {18, 12}, {20, 10}, {25, 5},
                               {20, 20}, {25, 15}, {30, 10}, {30, 20}, {25, 25}, {40, 10},
                               {30, 30}, {40, 20}, {50, 10}, {10, 10}};
    for (DWORD code = 0; code < 16; ++code) {
        EXPECT_EQ(DecodeEventTimeCode(code).before, pairs[code][0]) << code;
        EXPECT_EQ(DecodeEventTimeCode(code).after, pairs[code][1]) << code;
    }
    for (DWORD code = 0; code < 8; ++code) {
        // The three-bit variant shares only the first six pairs. Codes 6 and 7 fall back to 10 and
        // 10 rather than to the 20/20 and 25/15 that the four-bit table has there.
        const DWORD same = code <= 5 ? code : 0;
        EXPECT_EQ(DecodeEventTimeCode3(code).before, pairs[same][0]) << code;
        EXPECT_EQ(DecodeEventTimeCode3(code).after, pairs[same][1]) << code;
    }
}

TEST(PackedWordCodes, SizeAndPulseCodes) {
    // The order is not monotonic: code 7 gives size 8, between 13 and 14, so a size cannot be
    // computed from its code by adding an offset.
    const BYTE sizes[17] = {4, 7, 9, 10, 11, 12, 13, 8, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    for (DWORD k = 0; k < 17; ++k) {
        EXPECT_EQ(DecodeSizeField(k, 0xAB000000), sizes[k]) << k;
    }
    // From 17 on, the size comes from the top byte of the second argument. The low bits are all
    // ones here to show that they do not leak in: 0xAB00FFFF still gives 0xAB.
    for (DWORD k = 17; k < 32; ++k) {
        EXPECT_EQ(DecodeSizeField(k, 0xAB00FFFF), 0xAB) << k;
    }
    // The leading 0 only keeps the index equal to the code. Code 0 has no table value and leaves
    // the choice to the caller's own pulse count, so the loop starts at 1.
    const BYTE pulses[8] = {0, 1, 2, 4, 8, 16, 20, 25};
    EXPECT_FALSE(DecodePulseCode(0).has_value());
    for (DWORD code = 1; code < 8; ++code) {
        EXPECT_EQ(DecodePulseCode(code), pulses[code]) << code;
    }
}

// A zero word still stands for definite settings, such as 30 frames, size 2 and quality 4, and
// must overwrite the 0xA5 pattern with them. Pulse code 0 takes the count passed in, here 7, and
// the sensitivity word 0x4321 is split lowest nibble first into 1, 2, 3, 4.
TEST(ApplyCfgFlags, AllZeroWord) {
    CRecSettings settings = Filled(0xA5);
    ASSERT_TRUE(ApplyCfgFlags(settings, 0, 0x4321, 7, false));
    const Bytes b = BytesOf(settings);
    EXPECT_EQ(b[kVariant], 1);
    EXPECT_EQ(b[kKinds], 1);
    EXPECT_EQ(b[kStart], 1);
    // The continuous, pre-event and post-event streams lie 8 bytes apart, so one size offset and
    // one quality offset reach all three: 1, 9, 17 and 2, 10, 18.
    for (std::size_t pair : {std::size_t{0}, std::size_t{8}, std::size_t{16}}) {
        EXPECT_EQ(b[kSize + pair], 2);
        EXPECT_EQ(fixtures::PeekU16(b, kQuality + pair), 4);
    }
    EXPECT_EQ(b[kByte53], 1);
    EXPECT_EQ(b[kRateUnit], 1);
    EXPECT_EQ(fixtures::PeekU16(b, kRate), 30);
    EXPECT_EQ(fixtures::PeekU16(b, kEventRate), 30);
    EXPECT_EQ(fixtures::PeekU16(b, kPostRate), 30);
    // Event time code 0 gives 10 before and 10 after; times the event rate of 30 that makes 300
    // frames on each side.
    EXPECT_EQ(fixtures::PeekU16(b, kPreFrames), 300);
    EXPECT_EQ(fixtures::PeekU16(b, kPostFrames), 300);
    EXPECT_EQ(fixtures::PeekU16(b, kExtension), 0);
    EXPECT_EQ(b[kAudio], 1);
    EXPECT_EQ(b[kOverwrite], 2);
    EXPECT_EQ(b[kEventOverwrite], 1) << "event recording is off";
    EXPECT_EQ(b[kHistoryOverwrite], 2);
    EXPECT_EQ(b[kBeep], 6);
    EXPECT_EQ(b[kBrightness], 1);
    // Both bits start set in the 0xA5A5 pattern, so a clear bit 10 shows that the function cleared
    // it.
    EXPECT_EQ(fixtures::PeekU16(b, kOptionBits) & 0x0500, 0x0100) << "option bit 8 set, bit 10 clear";
    EXPECT_EQ(b[kPulses], 7);
    EXPECT_EQ(b[kPulseInput], 1);
    EXPECT_EQ(fixtures::PeekBytes(b, kSensitivity, 8), Bytes({1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(fixtures::PeekBytes(b, kScOptions, 5), Bytes({0, 0, 0, 0, 0}));
}

TEST(ApplyCfgFlags, EveryField) {
    // kinds 3, start 2, quality 3, byte 53 off, frame code 8, brightness, event rate 4, event
    // code 3, extension 3, audio, continuous overwrite only, beep off, option 8 off, pulses 5.
    const DWORD f = 0x2 | 1u << 2 | 3u << 3 | 1u << 5 | 8u << 6 | 1u << 10 | 4u << 11 | 3u << 14 | 3u << 17 |
                    1u << 19 | 1u << 20 | 1u << 25 | 1u << 27 | 5u << 28;
    // A default record is used instead of a filled one so that the whole option word can be
    // compared below, not only its switch bits.
    CRecSettings settings;
    ApplyCfgFlags(settings, f, 0, 0, true);
    const Bytes b = BytesOf(settings);
    EXPECT_EQ(b[kKinds], 3);
    EXPECT_EQ(b[kStart], 2);
    EXPECT_EQ(b[kSize], 4);
    EXPECT_EQ(fixtures::PeekU16(b, kQuality), 64);
    EXPECT_EQ(b[kByte53], 0);
    EXPECT_EQ(b[kRateUnit], 3);
    EXPECT_EQ(fixtures::PeekU16(b, kRate), 6);
    EXPECT_EQ(b[kBrightness], 2);
    // The event rate has its own code, separate from the continuous one: code 4 gives 1 while the
    // continuous code 8 gives 6 in unit 3. The frame counts use the event rate, so event code 3
    // gives 18 × 1 and 12 × 1.
    EXPECT_EQ(fixtures::PeekU16(b, kEventRate), 1);
    EXPECT_EQ(fixtures::PeekU16(b, kPreFrames), 18);
    EXPECT_EQ(fixtures::PeekU16(b, kPostFrames), 12);
    EXPECT_EQ(fixtures::PeekU16(b, kExtension), 900);
    EXPECT_EQ(b[kAudio], 2);
    EXPECT_EQ(b[kOverwrite], 1);
    EXPECT_EQ(b[kEventOverwrite], 2);
    EXPECT_EQ(b[kHistoryOverwrite], 2);
    EXPECT_EQ(b[kBeep], 0);
    EXPECT_EQ(fixtures::PeekU16(b, kOptionBits), 0x0400);
    // Pulse code 5 selects 16 from the table, so the custom count of 0 passed in is not used.
    EXPECT_EQ(b[kPulses], 16);
    EXPECT_EQ(b[kPulseInput], 1);
}

TEST(ApplyCfgFlags, EventTimeCodeTimesTheEventRate) {
    CRecSettings settings;
    // Event rate code 2 is 10 frames and event code 3 is 18 before and 12 after, which gives 180
    // and 120. The second call on the same record must replace both counts.
    ApplyCfgFlags(settings, 2u << 11 | 3u << 14, 0, 0, false);
    EXPECT_EQ(settings.GetWord(R::kEventFrameRate), 10);
    EXPECT_EQ(settings.GetWord(R::kPreEventFrameCount), 180);
    EXPECT_EQ(settings.GetWord(R::kPostEventFrameCount), 120);
    ApplyCfgFlags(settings, 9u << 6 | 7u << 14, 0, 0, false);
    EXPECT_EQ(settings.GetWord(R::kContinuousFrameRate), 30) << "frame codes 9 to 15 count as 0";
    EXPECT_EQ(settings.GetWord(R::kPreEventFrameCount), 300) << "event code 7 gives 10 and 10";
}

TEST(ApplyCfgFlags, WritesOnlyItsFields) {
    Writable w = StreamFields();
    for (std::size_t i : {kStart, kOverwrite, kEventOverwrite, kHistoryOverwrite, kBrightness, kByte49,
                          kByte53, kPulses, kPulseInput}) {
        w[i] = 0xFF;
    }
    AddRange(w, kExtension, kExtension + 1);
    AddRange(w, kSensitivity, kSensitivity + 7);
    AddRange(w, kScOptions, kScValues + 3);
    // Byte 38 is the high half of the option word, so 0x05 allows only option bits 8 and 10.
    w[kOptionBits + 1] = 0x05;
    ExpectOnlyWritableBitsChanged([](CRecSettings& s) { ApplyCfgFlags(s, 0xFFFFFFFF, 0xFFFF, 0xFF, true); },
                                  w);
    ExpectOnlyWritableBitsChanged([](CRecSettings& s) { ApplyCfgFlags(s, 0, 0, 0, false); }, w);
}

// One row of a quality table: the raw size field and frame code that go into the flag word, the
// dialog entry naming the model, and the size and quality expected from them. The families that
// take no entry carry 0 there.
struct QualityCase {
    DWORD sizeField;
    DWORD frameCode;
    int entry;
    BYTE size;
    int quality; // -1: left as it was
};

// Shared by the four quality tests. A quality of -1 is compared with 0xA5A5, so callers must start
// from a record filled with 0xA5.
void CheckQualities(const char* family, const QualityCase& c, const CRecSettings& settings) {
    SCOPED_TRACE(testing::Message() << family << " size field " << c.sizeField << " frame code "
                                    << c.frameCode << " entry " << c.entry);
    EXPECT_EQ(settings.GetByte(R::kContinuousSize), c.size);
    EXPECT_EQ(settings.GetByte(R::kPostEventSize), c.size);
    const int quality = c.quality < 0 ? 0xA5A5 : c.quality;
    EXPECT_EQ(settings.GetWord(R::kContinuousQuality), quality);
    EXPECT_EQ(settings.GetWord(R::kPreEventQuality), quality);
    EXPECT_EQ(settings.GetWord(R::kPostEventQuality), quality);
}

// Size 11 and size 22 have a quality that depends on the frame code: size code 4 gives 10000,
// 11000, 12000 and 14000 for frame codes 0, 1, 3 and 8. Frame codes 9 and 15 leave the old
// quality. Size code 17 lies past the size table, so its size comes from an argument that is 0
// here.
TEST(ApplyMCJXFlags, QualityBySizeCodeAndFrameCode) {
    const QualityCase cases[] = {
        {0, 0, 0, 4, 2000},   {1, 3, 0, 7, 4000},   {7, 0, 0, 8, 4000},    {2, 0, 0, 9, 6000},
        {3, 0, 0, 10, 8000},  {4, 0, 0, 11, 10000}, {4, 1, 0, 11, 11000},  {4, 3, 0, 11, 12000},
        {4, 8, 0, 11, 14000}, {4, 9, 0, 11, -1},    {6, 0, 0, 13, 2000},   {8, 0, 0, 14, 12000},
        {12, 0, 0, 18, 4000}, {13, 0, 0, 19, 5000}, {14, 0, 0, 20, 10000}, {15, 0, 0, 21, 15000},
        {16, 1, 0, 22, 7000}, {16, 2, 0, 22, 8000}, {16, 4, 0, 22, 9000},  {16, 15, 0, 22, -1},
        {17, 0, 0, 0, 8000},
    };
    for (const QualityCase& c : cases) {
        CRecSettings settings = Filled(0xA5);
        // The size field starts at bit 2 and the frame code at bit 7, so size code 4 with frame
        // code 1 is 0x10 | 0x80 = 0x90.
        ApplyMCJXFlags(settings, c.sizeField << 2 | c.frameCode << 7, 0, 0, 0, 0, true, c.entry);
        CheckQualities("MC/JX", c, settings);
    }
}

// Unlike ApplyCfgFlags, which treats frame codes 9 to 15 as 0, this function skips the rates,
// their unit and the qualities for such a code. The size does not depend on the frame code and is
// still written.
TEST(ApplyMCJXFlags, FrameCode9LeavesRatesAndQualities) {
    CRecSettings settings = Filled(0xA5);
    ApplyMCJXFlags(settings, 4u << 2 | 9u << 7, 0, 0, 0, 0, false, 0);
    EXPECT_EQ(settings.GetByte(R::kContinuousSize), 11);
    EXPECT_EQ(settings.GetByte(R::kContinuousRateUnit), 0xA5);
    for (int field : {R::kContinuousFrameRate, R::kEventFrameRate, R::kPostEventFrameRate,
                      R::kContinuousQuality, R::kPreEventQuality, R::kPostEventQuality}) {
        EXPECT_EQ(settings.GetWord(field), 0xA5A5) << field;
    }
}

TEST(ApplyMCJXFlags, EveryField) {
    // kinds 2 (event only), frame code 2, byte 50 = 5, event code 3, audio, event overwrite,
    // history overwrite, option 8 off, option 13 on, beep off, byte 53 = 2.
    const DWORD f =
        0x1 | 2u << 7 | 5u << 11 | 3u << 14 | 1u << 18 | 1u << 24 | 1u << 25 | 1u << 26 | 1u << 29 | 1u << 31;
    const DWORD f2 = 3u << 13 | 1u << 22 | 2u << 26 | 1u << 30;
    CRecSettings settings = Filled(0xA5);
    ApplyMCJXFlags(settings, f, f2, 0x4321, 0x8765, 0, false, 0);
    const Bytes b = BytesOf(settings);
    EXPECT_EQ(b[kVariant], 2);
    EXPECT_EQ(b[kKinds], 2);
    // One frame code drives all three rates here, so code 2 gives 10 for the continuous, event and
    // post-event streams alike. The frame counts below are then 18 × 10 and 12 × 10.
    EXPECT_EQ(fixtures::PeekU16(b, kRate), 10);
    EXPECT_EQ(fixtures::PeekU16(b, kEventRate), 10);
    EXPECT_EQ(fixtures::PeekU16(b, kPostRate), 10);
    EXPECT_EQ(b[kPreUnit], 1);
    EXPECT_EQ(b[kPostUnit], 1);
    EXPECT_EQ(b[kByte50], 5);
    EXPECT_EQ(fixtures::PeekU16(b, kPreFrames), 180);
    EXPECT_EQ(fixtures::PeekU16(b, kPostFrames), 120);
    EXPECT_EQ(b[kAudio], 2);
    EXPECT_EQ(b[kOverwrite], 1) << "continuous recording is off";
    EXPECT_EQ(b[kEventOverwrite], 1);
    EXPECT_EQ(b[kHistoryOverwrite], 1);
    EXPECT_EQ(fixtures::PeekU16(b, kOptionBits), (0xA5A5 & ~0x0500) | 0x2000);
    EXPECT_EQ(b[kBeep], 0) << "entry 0 ignores the f2 beep level";
    EXPECT_EQ(b[kByte53], 2);
    EXPECT_EQ(b[kPulses], 4);
    // Only bit 0 of this byte belongs to the function: 0xA5 becomes 0xA4 and the other seven bits
    // survive.
    EXPECT_EQ(b[kByte52], 0xA4);
    EXPECT_EQ(b[kByte69], 1);
    EXPECT_EQ(fixtures::PeekBytes(b, kSensitivity, 8), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(b[kStart], 1);
    EXPECT_EQ(b[kBrightness], 0);
    EXPECT_EQ(fixtures::PeekU16(b, kExtension), 0);
    EXPECT_EQ(b[kByte49], 1);
    EXPECT_EQ(fixtures::PeekU16(b, kWord58), 0);

    // The same two flag words with another entry show that the beep level depends on the model and
    // not on the words alone.
    CRecSettings mc58 = Filled(0xA5);
    ApplyMCJXFlags(mc58, f, f2, 0, 0, 0, false, 31);
    EXPECT_EQ(mc58.GetByte(R::kBeep), 7) << "entries 31 and 32 take the beep level of f2";
}

TEST(ApplyMCJXFlags, WritesOnlyItsFields) {
    Writable w = StreamFields();
    for (std::size_t i : {kStart, kOverwrite, kEventOverwrite, kHistoryOverwrite, kBrightness, kByte49,
                          kByte50, kByte53, kPulses, kPulseInput, kByte69}) {
        w[i] = 0xFF;
    }
    w[kByte52] = 0x01;
    w[kOptionBits + 1] = 0x25;
    AddRange(w, kExtension, kExtension + 1);
    AddRange(w, kSensitivity, kSensitivity + 7);
    AddRange(w, kWord58, kScValues + 3);
    ExpectOnlyWritableBitsChanged(
        [](CRecSettings& s) { ApplyMCJXFlags(s, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFF, true, 31); },
        w);
    ExpectOnlyWritableBitsChanged([](CRecSettings& s) { ApplyMCJXFlags(s, 0, 0, 0, 0, 0, false, 0); }, w);
}

// The quality depends on size, frame code and entry together: size field 10 with frame code 2
// gives 18000 for entry 38 but 12000 for entry 0. Frame code 9 still yields a quality here instead
// of leaving the old one. Size field 20 takes 0x11 from the top byte of the custom word.
TEST(ApplyNSRKDFlags, QualityBySizeFrameCodeAndModel) {
    const QualityCase cases[] = {
        {0, 0, 24, 4, 2000},     {0, 1, 24, 4, 3000},    {0, 9, 24, 4, 4000},   {0, 1, 0, 4, 2000},
        {11, 1, 38, 17, 3000},   {1, 0, 38, 7, 6000},    {1, 1, 38, 7, 8000},   {12, 2, 24, 18, 10000},
        {1, 1, 0, 7, 4000},      {2, 1, 24, 9, 6000},    {4, 2, 38, 11, 10000}, {10, 0, 24, 16, 12000},
        {10, 1, 24, 16, 15000},  {10, 2, 38, 16, 18000}, {10, 2, 0, 16, 12000}, {3, 0, 38, 10, 8000},
        {3, 1, 38, 10, 9000},    {3, 3, 38, 10, 10000},  {3, 4, 38, 10, 12000}, {3, 4, 0, 10, 8000},
        {20, 0, 24, 0x11, 2000},
    };
    for (const QualityCase& c : cases) {
        CRecSettings settings = Filled(0xA5);
        ApplyNSRKDFlags(settings, c.sizeField << 2 | c.frameCode << 7, 0, 0, 0, 0, 0x11000000, c.entry);
        CheckQualities("NS/RKD", c, settings);
    }
}

TEST(ApplyNSRKDFlags, OptionFlagsAndOverwriteBits) {
    // Per-kind option bits: f 11 (0x04 of 26), f 15 (0x08 of 27), f2 23 (0x20 of 28); overwrite
    // bits of f 26 and 28 set, 27 clear.
    const DWORD f = 1u << 11 | 1u << 15 | 1u << 26 | 1u << 28 | 1u << 29 | 1u << 31;
    // 0xC0 sets just the two high bits of each overwrite byte, which the function must keep. Below
    // them, bits 0 and 1 hold the overwrite choice, 1 or 2, and bits 2, 3 and 5 hold options, so
    // the first byte becomes 0xC0 | 0x04 | 0x01 = 0xC5.
    CRecSettings settings = Filled(0xC0);
    ApplyNSRKDFlags(settings, f, 1u << 23 | 1u << 10, 0, 0x5431, 6, 0x01, 38);
    EXPECT_EQ(settings.GetByte(R::kContinuousOverwrite), 0xC0 | 0x04 | 0x01);
    EXPECT_EQ(settings.GetByte(R::kEventOverwrite), 0xC0 | 0x08 | 0x02);
    EXPECT_EQ(settings.GetByte(R::kHistoryOverwrite), 0xC0 | 0x20 | 0x01);
    EXPECT_EQ(settings.GetWord(R::kOptionBits), (0xC0C0 & ~0x0100) | 0x2000 | 0x0400);
    EXPECT_EQ(settings.GetByte(R::kBeep), 0);
    EXPECT_EQ(settings.GetByte(R::kByte52), 0xC0) << "f2 bit 10 clears bit 0";
    EXPECT_EQ(settings.GetByte(R::kPulsesPerTurn), 6);
    EXPECT_EQ(settings.GetByte(R::kPulseInput), 1);
    EXPECT_EQ(settings.GetWord(R::kWord58), 3) << "the NS entry";
    // Second sensitivity word in the individual mode (first nibble 1) keeps its nibbles.
    EXPECT_EQ(settings.GetByte(R::kSecondGSensorMode), 1);
    EXPECT_EQ(settings.GetByte(R::kSensitivity4), 3);
    EXPECT_EQ(settings.GetByte(R::kSensitivity6), 5);

    // Reuses the record, whose fields hold 3, 5 and 6 from the first call, so each zero below was
    // written. First nibble 2 instead of 1 selects a mode in which the other nibbles of the word
    // are dropped.
    ApplyNSRKDFlags(settings, 0, 0, 0, 0x5432, 0, 0, 24);
    EXPECT_EQ(settings.GetByte(R::kSecondGSensorMode), 2);
    EXPECT_EQ(settings.GetByte(R::kSensitivity4), 0);
    EXPECT_EQ(settings.GetByte(R::kSensitivity6), 0);
    EXPECT_EQ(settings.GetByte(R::kPulsesPerTurn), 0) << "pulse code 0 with a custom count 0";
    EXPECT_EQ(settings.GetByte(R::kPulseInput), 0);
    EXPECT_EQ(settings.GetWord(R::kWord58), 0);
}

TEST(ApplyNSRKDFlags, WritesOnlyItsFields) {
    Writable w = StreamFields();
    for (std::size_t i : {kStart, kBrightness, kByte49, kByte50, kByte53, kPulses, kPulseInput}) {
        w[i] = 0xFF;
    }
    for (std::size_t i : {kOverwrite, kEventOverwrite, kHistoryOverwrite}) {
        // 0x2F allows bits 0 to 3 and 5 of the overwrite bytes; bits 4, 6 and 7 must keep their
        // values.
        w[i] = 0x2F;
    }
    w[kByte52] = 0x01;
    w[kOptionBits + 1] = 0x25;
    AddRange(w, kExtension, kExtension + 1);
    AddRange(w, kSensitivity, kSensitivity + 7);
    AddRange(w, kWord58, kScValues + 3);
    ExpectOnlyWritableBitsChanged(
        [](CRecSettings& s) {
            ApplyNSRKDFlags(s, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFFFFFFFF, 38);
        },
        w);
    // The second sensitivity word is 1 rather than 0, so the zero run also passes through the mode
    // that keeps the separate nibbles.
    ExpectOnlyWritableBitsChanged([](CRecSettings& s) { ApplyNSRKDFlags(s, 0, 0, 0, 0x0001, 0, 0, 0); }, w);
}

// The quality follows the decoded size, not the size code: field 31 takes 0x16, that is 22, from
// the custom word and gets the same 7000 as code 16. The other sizes listed share one series by
// frame code, and codes 9 and 12 leave the old value.
TEST(ApplySCFlags, QualityByFrameCode) {
    const QualityCase cases[] = {
        {16, 0, 0, 22, 7000}, {16, 3, 0, 22, 8000},   {16, 8, 0, 22, 9000}, {16, 9, 0, 22, -1},
        {0, 0, 0, 4, 10000},  {4, 1, 0, 11, 11000},   {1, 2, 0, 7, 12000},  {1, 4, 0, 7, 14000},
        {1, 12, 0, 7, -1},    {31, 0, 0, 0x16, 7000},
    };
    for (const QualityCase& c : cases) {
        CRecSettings settings = Filled(0xA5);
        ApplySCFlags(settings, c.sizeField << 2 | c.frameCode << 7, 0, 0, 0, 0x16000000);
        CheckQualities("SC", c, settings);
    }
}

TEST(ApplySCFlags, LowBitsOverwriteAndOptionBits) {
    // Fill 0x2C has bits 2, 3 and 5 set, the option bits that ApplyNSRKDFlags writes. This
    // function must leave them, so only the low two bits change, to 0x2D or 0x2E.
    CRecSettings settings = Filled(0x2C);
    ApplySCFlags(settings, 1u << 20 | 1u << 23 | 1u << 24, 0x7B, 0x4321, 0xDCBA, 0);
    EXPECT_EQ(settings.GetByte(R::kContinuousOverwrite), 0x2D);
    EXPECT_EQ(settings.GetByte(R::kEventOverwrite), 0x2E);
    EXPECT_EQ(settings.GetByte(R::kHistoryOverwrite), 0x2E);
    // f2 0x7B sets bits 0, 1, 3, 4, 5, 6: every option off; bit 2 of f2 is not used.
    EXPECT_EQ(settings.GetByte(R::kScOptionBits), 0x00);
    // The bits of f2 switch options off, so a word without any of the used bits turns all six on,
    // 0x3F. Bit 1 alone then clears option bit 1, giving 0x3D.
    ApplySCFlags(settings, 0, 0x04, 0, 0, 0);
    EXPECT_EQ(settings.GetByte(R::kScOptionBits), 0x3F);
    ApplySCFlags(settings, 0, 0x02, 0x4321, 0xDCBA, 0);
    EXPECT_EQ(settings.GetByte(R::kScOptionBits), 0x3D);
    EXPECT_EQ(settings.GetByte(R::kScValue1), 0xA);
    EXPECT_EQ(settings.GetByte(R::kScValue4), 0xD);
    EXPECT_EQ(settings.GetByte(R::kGSensorMode), 1);
    EXPECT_EQ(settings.GetByte(R::kSensitivity3), 4);
    EXPECT_EQ(settings.GetByte(R::kSecondGSensorMode), 0);
    EXPECT_EQ(settings.GetByte(R::kPulsesPerTurn), 0);
    EXPECT_EQ(settings.GetByte(R::kBeep), 3);
}

TEST(ApplySCFlags, WritesOnlyItsFields) {
    Writable w = StreamFields();
    for (std::size_t i : {kStart, kBrightness, kByte49, kByte50, kByte53, kPulses, kPulseInput}) {
        w[i] = 0xFF;
    }
    for (std::size_t i : {kOverwrite, kEventOverwrite, kHistoryOverwrite}) {
        w[i] = 0x03;
    }
    w[kScOptions] = 0x3F;
    w[kOptionBits + 1] = 0x05;
    AddRange(w, kExtension, kExtension + 1);
    AddRange(w, kSensitivity, kSensitivity + 7);
    AddRange(w, kScValues, kScValues + 3);
    ExpectOnlyWritableBitsChanged(
        [](CRecSettings& s) { ApplySCFlags(s, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF); }, w);
    ExpectOnlyWritableBitsChanged([](CRecSettings& s) { ApplySCFlags(s, 0, 0, 0, 0, 0); }, w);
}

// Frame codes past 8 still select a quality here: size code 4 with frame code 9 gives 14000. Size
// code 17 takes both values from the custom word, size 0x0D from its top byte and quality 0x1234
// from its low half, although size 13 by code 6 would mean 2000.
TEST(ApplyFNFlags, SizeAndQualityTable) {
    const QualityCase cases[] = {
        {0, 0, 0, 4, 1800},    {1, 0, 0, 7, 3600},   {2, 0, 0, 9, 6000},    {3, 0, 0, 10, 7000},
        {4, 0, 0, 11, 10000},  {4, 1, 0, 11, 11000}, {4, 3, 0, 11, 12000},  {4, 9, 0, 11, 14000},
        {5, 0, 0, 12, 5200},   {6, 0, 0, 13, 2000},  {7, 0, 0, 8, 4000},    {8, 0, 0, 14, 12000},
        {10, 0, 0, 16, 12000}, {11, 0, 0, 17, 2000}, {13, 0, 0, 19, 5000},  {15, 0, 0, 21, 15000},
        {16, 1, 0, 22, 7000},  {16, 2, 0, 22, 8000}, {16, 15, 0, 22, 9000}, {17, 0, 0, 0x0D, 0x1234},
    };
    for (const QualityCase& c : cases) {
        CRecSettings settings = Filled(0xA5);
        ApplyFNFlags(settings, c.sizeField << 2 | c.frameCode << 7, 0, 0, 0, 0, 0, 0x0D001234, c.entry);
        CheckQualities("FN", c, settings);
    }
}

// Only some nibbles are signed. In 0xA951 the last nibble, 0xA, is -6 and is stored as 0xFA, while
// the 9 before it stays 9. In 0xFC02 both upper nibbles are extended, to 0xFC and 0xFF.
TEST(ApplyFNFlags, SignedSensitivities) {
    CRecSettings settings;
    ApplyFNFlags(settings, 0, 0, 0, 0xA951, 0xFC02, 0, 0, 0);
    const Bytes b = BytesOf(settings);
    EXPECT_EQ(fixtures::PeekBytes(b, kSensitivity, 4), Bytes({1, 5, 9, 0xFA}));
    EXPECT_EQ(fixtures::PeekBytes(b, kSensitivity + 4, 4), Bytes({2, 0, 0xFC, 0xFF}));
}

TEST(ApplyFNFlags, EveryField) {
    // frame code 5 (2 per minute), event rate 2, byte 50 = 2, option flags 17 (0x04 of 26),
    // 21 (0x08 of 27), 24 (0x20 of 27), audio, overwrite bit 29 (event).
    const DWORD f = 3 | 5u << 7 | 2u << 11 | 2u << 14 | 1u << 17 | 1u << 21 | 1u << 24 | 1u << 26 | 1u << 29;
    const DWORD f2 = 3 | 1u << 7 | 2u << 9 | 0u << 11 | 2u << 30;
    const DWORD f3 = 1u << 3 | 1u << 7 | 1u << 14 | 1u << 15 | 1u << 17;
    CRecSettings settings = Filled(0x80);
    ApplyFNFlags(settings, f, f2, f3, 0, 0, 9, 0x01, 29);
    const Bytes b = BytesOf(settings);
    EXPECT_EQ(b[kKinds], 4);
    EXPECT_EQ(b[kRateUnit], 2);
    EXPECT_EQ(fixtures::PeekU16(b, kRate), 2);
    // The continuous stream runs at 2 per minute while events use their own code 2, which is 10
    // frames. The post-event rate follows the event rate, and the frame counts are 18 × 10 and 12
    // × 10.
    EXPECT_EQ(fixtures::PeekU16(b, kEventRate), 10);
    EXPECT_EQ(fixtures::PeekU16(b, kPostRate), 10);
    EXPECT_EQ(fixtures::PeekU16(b, kPreFrames), 180);
    EXPECT_EQ(fixtures::PeekU16(b, kPostFrames), 120);
    EXPECT_EQ(b[kByte50], 0x0A);
    EXPECT_EQ(fixtures::PeekU16(b, kWord58), 3) << "entry 29, value 2";
    EXPECT_EQ(b[kOverwrite], 0x80 | 0x04 | 0x02);
    EXPECT_EQ(b[kEventOverwrite], 0x80 | 0x20 | 0x08 | 0x01);
    EXPECT_EQ(b[kHistoryOverwrite], 0x80 | 0x02);
    EXPECT_EQ(b[kAudio], 2);
    EXPECT_EQ(fixtures::PeekU16(b, kOptionBits), (0x8080 & ~0x0100) | 0x2000 | 0x0800 | 0x0400);
    EXPECT_EQ(b[kBeep], 7);
    EXPECT_EQ(b[kPulses], 9);
    EXPECT_EQ(b[kPulseInput], 1);
    EXPECT_EQ(fixtures::PeekU16(b, kExtension), 180);
    EXPECT_EQ(fixtures::PeekU16(b, kWord34), 17);
    EXPECT_EQ(b[kByte69], 1);
    EXPECT_EQ(b[kByte51], 1);
    EXPECT_EQ(b[kByte53], 0);
    EXPECT_EQ(b[kByte36], 1);
    EXPECT_EQ(b[kStart], 0x80) << "FN leaves the continuous start";
}

// The same field of the flag word is stored or ignored depending on the entry. Entry 35 yields 0
// although its neighbour 34 stores a value, so a range test on entries would not do. The 0xA5 fill
// shows that the zeros are written and not left over.
TEST(ApplyFNFlags, Word58ByModelEntry) {
    struct Case {
        int entry;
        DWORD value;
        WORD word58;
    };
    for (const Case& c : {Case{29, 0, 1}, Case{30, 4, 1}, Case{34, 2, 3}, Case{35, 1, 0}, Case{38, 1, 3},
                          Case{0, 2, 0}, Case{31, 0, 0}}) {
        CRecSettings settings = Filled(0xA5);
        ApplyFNFlags(settings, c.value << 14, 0, 0, 0, 0, 0, 0, c.entry);
        EXPECT_EQ(settings.GetWord(R::kWord58), c.word58) << c.entry << " " << c.value;
    }
}

TEST(ApplyFNFlags, WritesOnlyItsFields) {
    Writable w = StreamFields();
    for (std::size_t i : {kByte36, kByte50, kByte51, kByte53, kPulses, kPulseInput, kByte69}) {
        w[i] = 0xFF;
    }
    for (std::size_t i : {kOverwrite, kEventOverwrite, kHistoryOverwrite}) {
        w[i] = 0x2F;
    }
    // 0x2D allows option bits 8, 10, 11 and 13, one more than the 0x25 of ApplyMCJXFlags and
    // ApplyNSRKDFlags.
    w[kOptionBits + 1] = 0x2D;
    AddRange(w, kExtension, kWord34 + 1);
    AddRange(w, kSensitivity, kSensitivity + 7);
    AddRange(w, kWord58, kWord58 + 1);
    ExpectOnlyWritableBitsChanged(
        [](CRecSettings& s) {
            ApplyFNFlags(s, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFFFFFFFF, 29);
        },
        w);
    ExpectOnlyWritableBitsChanged([](CRecSettings& s) { ApplyFNFlags(s, 0, 0, 0, 0, 0, 0, 0, 38); }, w);
}

// The size is changed together with its quality, since 5200 is the value that belongs to size 12
// in the ApplyFNFlags table. The pre-event pair is left at the 0xA5 fill to show that a size other
// than 9 keeps both values.
TEST(ApplyMCExtraOptions, Size9BecomesSize12) {
    CRecSettings settings = Filled(0xA5);
    settings.SetByte(R::kContinuousSize, 9);
    settings.SetByte(R::kPostEventSize, 9);
    ASSERT_TRUE(ApplyMCExtraOptions(settings, 2u << 28 | 3u << 26));
    const Bytes b = BytesOf(settings);
    EXPECT_EQ(b[kSize], 12);
    EXPECT_EQ(fixtures::PeekU16(b, kQuality), 5200);
    EXPECT_EQ(b[kPreSize], 0xA5);
    EXPECT_EQ(fixtures::PeekU16(b, kPreQuality), 0xA5A5);
    EXPECT_EQ(b[kPostSize], 12);
    EXPECT_EQ(fixtures::PeekU16(b, kPostQuality), 5200);
    EXPECT_EQ(fixtures::PeekU16(b, kExtension), 180);
    EXPECT_EQ(b[kBeep], 12);
}

} // namespace
