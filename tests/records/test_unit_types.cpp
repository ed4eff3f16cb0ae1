/*
 * Tests the units, small buffers with a typed view that the records are built from, and the text
 * unit with its two encodings. A unit has a width, fixed by its type or given by Allocate. Parse
 * fills that many bytes from a buffer, the getters interpret them, and Serialize writes them out.
 * The tests check numbers, sums, bounds, copies and moves across widths, and how texts are cut and
 * padded. For variable-width units Allocate has to come before Parse, as the width decides how
 * much is read.
 */
#include "records/date_time_units.h"
#include "records/unit_types.h"
#include "tests/fixtures/byte_pokes.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

using fixtures::Bytes;

// Copies the bytes out, so the result stays valid after the unit is changed or destroyed. The
// table below relies on this when it passes temporaries.
Bytes BytesOf(const CUnitType& unit) {
    return Bytes(unit.GetBytes().begin(), unit.GetBytes().end());
}

TEST(UnitTypes, FixedWidthsAndZeroedBuffers) {
    // Default-constructed units of fixed width start zeroed; the variable-length, text and plain
    // units have no bytes until Allocate or an assignment.
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        std::size_t width;
    } cases[] = {
        {"Byte", [] { return BytesOf(CUnitTypeByte()); }, 1},
        {"Short", [] { return BytesOf(CUnitTypeShort()); }, 2},
        {"UShort", [] { return BytesOf(CUnitTypeUShort()); }, 2},
        {"UInt", [] { return BytesOf(CUnitTypeUInt()); }, 4},
        {"ULong", [] { return BytesOf(CUnitTypeULong()); }, 8},
        {"DateTimeMN", [] { return BytesOf(CDateTimeMN()); }, 6},
        {"DateTimeWF", [] { return BytesOf(CDateTimeWF()); }, 7},
        {"DateTimeWM", [] { return BytesOf(CDateTimeWM()); }, 16},
        {"GPSTime", [] { return BytesOf(CGPSTime()); }, 7},
        {"GPSTimeWR", [] { return BytesOf(CGPSTimeWR()); }, 8},
        {"VL", [] { return BytesOf(CUnitTypeVL()); }, 0},
        {"String", [] { return BytesOf(CUnitTypeString()); }, 0},
        {"plain", [] { return BytesOf(CUnitType()); }, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.make(), Bytes(c.width, 0)) << c.name;
    }
}

TEST(UnitTypes, NumbersAreLittleEndian) {
    // The units read 2 bytes at 0, 2 at 2, 4 at 4 and 8 at 8. 52 and 18 give 0x1234, which is
    // 4660, and FE FF gives -2 when read as signed.
    const Bytes buffer = {52, 18, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 0x88};
    CUnitTypeUShort ushort;
    ASSERT_EQ(ushort.Parse(buffer, 0), 2u);
    EXPECT_EQ(ushort.GetValue(), 4660);
    CUnitTypeShort shortUnit;
    shortUnit.Parse(buffer, 2);
    EXPECT_EQ(shortUnit.GetValue(), -2);
    CUnitTypeUInt uint;
    uint.Parse(buffer, 4);
    EXPECT_EQ(uint.GetValue(), 0x12345678u);
    CUnitTypeULong ulong;
    ulong.Parse(buffer, 8);
    EXPECT_EQ(ulong.GetValue(), 0x8807060504030201ull);

    Bytes out = fixtures::MakeBytes(16, 0xEE);
    // The two-argument setter takes the low half first, so 0x11223344 is written in front of
    // 0xAABBCCDD.
    ASSERT_TRUE(ulong.SetValue(0x11223344u, 0xAABBCCDDu));
    ASSERT_EQ(ulong.Serialize(out, 4), 12u);
    EXPECT_EQ(fixtures::PeekU32(out, 4), 0x11223344u);
    EXPECT_EQ(fixtures::PeekU32(out, 8), 0xAABBCCDDu);
    // Serialize wrote bytes 4 to 11 only; the filler on both sides is still there.
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(out[12], 0xEE);
    ASSERT_TRUE(shortUnit.SetValue(-300));
    shortUnit.Serialize(out, 0);
    EXPECT_EQ(fixtures::PeekU16(out, 0), static_cast<std::uint16_t>(-300));
}

// Sets the value on a Unit of the given width parsed from the pattern: after gets the unit's bytes,
// the result tells whether the unit took the value.
template <class Unit, class... Value> auto SetOnWidth(const Bytes& pattern, Value... value) {
    // The pattern is captured by reference and must outlive the returned function; the values are
    // captured by copy.
    return [&pattern, value...](std::size_t width, Bytes& after) {
        Unit u;
        // Replaces the width that the type normally has, which is how a unit narrower than its
        // value comes about.
        u.Allocate(width);
        u.Parse(pattern, 0);
        const bool ok = u.SetValue(value...);
        after = BytesOf(u);
        return ok;
    };
}

// A unit given a narrower buffer (Allocate, or an assignment from a narrower unit) refuses
// values wider than itself and keeps its bytes.
TEST(UnitTypes, SettersRefuseNarrowUnits) {
    // Eight bytes, enough for the widest unit. The values set below differ from it, so a write is
    // always visible.
    const Bytes pattern = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    struct Case {
        const char* name;
        std::function<bool(std::size_t width, Bytes& after)> set;
        std::size_t narrow;
        std::size_t full;
    } cases[] = {
        {"Byte", SetOnWidth<CUnitTypeByte>(pattern, BYTE{0xAB}), 0, 1},
        {"UShort", SetOnWidth<CUnitTypeUShort>(pattern, WORD{0xABCD}), 1, 2},
        {"Short", SetOnWidth<CUnitTypeShort>(pattern, std::int16_t{-2}), 1, 2},
        {"UInt", SetOnWidth<CUnitTypeUInt>(pattern, DWORD{0xDEADBEEF}), 2, 4},
        {"ULong", SetOnWidth<CUnitTypeULong>(pattern, 1u, 2u), 7, 8},
    };
    for (const Case& c : cases) {
        Bytes after;
        EXPECT_FALSE(c.set(c.narrow, after)) << c.name;
        // After a refusal the unit still holds the first bytes of the pattern, with no part of the
        // value written.
        EXPECT_EQ(after, Bytes(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(c.narrow)))
            << c.name;
        EXPECT_TRUE(c.set(c.full, after)) << c.name;
        // Guards against a setter that returns true without storing anything.
        EXPECT_NE(after, Bytes(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(c.full)))
            << c.name;
    }

    // Assignment from a narrower unit takes its width; the getter then reads only those bytes.
    CUnitTypeUShort narrow;
    narrow.Parse(Bytes{0x34, 0x12}, 0);
    CUnitTypeUInt uint;
    // Names the base operator because the source is a different unit type; CUnitTypeUInt's own
    // copy assignment expects a CUnitTypeUInt.
    uint.CUnitType::operator=(narrow);
    EXPECT_EQ(uint.GetWidth(), 2u);
    EXPECT_EQ(uint.GetValue(), 0x1234u);
    // 7 would fit into two bytes, but the setter goes by the width of the unit and not by the size
    // of the number.
    EXPECT_FALSE(uint.SetValue(7));
    EXPECT_EQ(uint.GetValue(), 0x1234u);
}

TEST(UnitTypes, VariableLengthValue) {
    struct Case {
        Bytes bytes;
        DWORD value;
    } cases[] = {
        {{}, 0},
        {{0x9A}, 0x9A},
        {{1, 2}, 0x0201},
        {{1, 2, 3}, 1 + 2 * 256 + 3 * 65536},
        {{1, 2, 3, 4}, 0x04030201},
        {{1, 2, 3, 4, 5, 6}, 0x04030201},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
    };
    // The value is made of up to four bytes, low byte first: {1, 2, 3} gives 1 + 512 + 196608 =
    // 197121. Bytes from the fifth on do not count.
    for (const Case& c : cases) {
        CUnitTypeVL vl;
        vl.Allocate(c.bytes.size());
        EXPECT_EQ(vl.GetUsedLength(), c.bytes.size());
        // For the empty row this is a successful parse that returns offset 0, not an empty result.
        ASSERT_EQ(vl.Parse(c.bytes, 0), c.bytes.size());
        EXPECT_EQ(vl.GetValue(), c.value) << c.bytes.size() << " bytes";
    }
}

TEST(UnitTypes, CopiesTakeTheSourceWidthAndBytes) {
    CUnitTypeVL source;
    source.Allocate(3);
    source.Parse(Bytes{7, 8, 9}, 0);
    CUnitTypeVL copy(source);
    EXPECT_EQ(BytesOf(copy), (Bytes{7, 8, 9}));
    CUnitTypeVL target;
    // Far wider than the source, to show that assignment shrinks the target to 3 bytes instead of
    // filling its front.
    target.Allocate(446);
    target = source;
    EXPECT_EQ(target.GetUsedLength(), 3u);
    EXPECT_EQ(BytesOf(target), (Bytes{7, 8, 9}));

    // Changing the copy leaves the source alone: units never share buffers.
    target.Zero();
    EXPECT_EQ(BytesOf(source), (Bytes{7, 8, 9}));

    CDateTimeMN time;
    time.Parse(Bytes{24, 3, 5, 6, 7, 8}, 0);
    CDateTimeMN timeCopy;
    timeCopy = time;
    EXPECT_EQ(BytesOf(timeCopy), (Bytes{24, 3, 5, 6, 7, 8}));

    // A source without a buffer leaves the target without one.
    CUnitTypeUInt uint;
    uint.CUnitType::operator=(CUnitType());
    // The width of 4 that the type started with is gone, and the getter answers 0 for a unit
    // without bytes.
    EXPECT_FALSE(uint.HasBuffer());
    EXPECT_EQ(uint.GetValue(), 0u);
}

TEST(UnitTypes, CopiesAndMovesAcrossEveryBufferWidth) {
    // Narrow units keep their bytes inside themselves, wide ones on the heap: every pairing of
    // the two must copy whole, never share, and move whole.
    const std::size_t widths[] = {0, 1, 12, 13, 446};
    // Makes a unit with a recognisable pattern. It starts with 1, so clearing a unit that has any
    // bytes is noticed.
    const auto filled = [](std::size_t width) {
        CUnitTypeVL unit;
        unit.Allocate(width);
        for (std::size_t i = 0; i < width; ++i) {
            unit.GetBytes()[i] = static_cast<BYTE>(i * 7 + 1);
        }
        return unit;
    };
    // Each of the five widths is assigned to each other one and to itself, 25 pairs, so growing,
    // shrinking and equal widths are all covered.
    for (const std::size_t from : widths) {
        for (const std::size_t to : widths) {
            SCOPED_TRACE(testing::Message() << from << " bytes into " << to);
            const CUnitTypeVL source = filled(from);
            CUnitTypeVL target = filled(to);
            target = source;
            EXPECT_EQ(BytesOf(target), BytesOf(source));
            // Clearing the target would also clear the source if the two shared a buffer. The
            // source is compared with a fresh unit because its old bytes are not kept anywhere
            // else.
            target.Zero();
            EXPECT_EQ(BytesOf(source), BytesOf(filled(from)));

            CUnitTypeVL moved = filled(from);
            CUnitTypeVL into = filled(to);
            // The units moved from are not read afterwards; only the receiving side is checked,
            // first by assignment and then by construction.
            into = std::move(moved);
            EXPECT_EQ(BytesOf(into), BytesOf(source));
            CUnitTypeVL built(std::move(into));
            EXPECT_EQ(BytesOf(built), BytesOf(source));
        }
    }
}

TEST(UnitTypes, ParseAndSerializeStayInsideTheBuffer) {
    const Bytes buffer = {1, 2, 3, 4};
    CUnitTypeUInt uint;
    ASSERT_TRUE(uint.SetValue(0xCAFEF00D));
    // A 4-byte unit in a 4-byte buffer fits at offset 0 only. For the two huge offsets, offset + 4
    // wraps to 3 and 1, so a plain comparison of the end with the buffer size would accept them.
    struct Case {
        std::size_t offset;
        bool fits;
    } cases[] = {{0, true},
                 {1, false},
                 {3, false},
                 {4, false},
                 {std::numeric_limits<std::size_t>::max(), false},
                 {std::numeric_limits<std::size_t>::max() - 2, false}};
    for (const Case& c : cases) {
        CUnitTypeUInt parsed;
        // A known value set before the parse makes it visible whether a failed parse touched the
        // unit.
        ASSERT_TRUE(parsed.SetValue(0xCAFEF00D));
        WORD sum = 5;
        const auto next = parsed.ParseWithSum(buffer, c.offset, sum);
        EXPECT_EQ(next.has_value(), c.fits) << c.offset;
        if (!c.fits) {
            EXPECT_EQ(parsed.GetValue(), 0xCAFEF00Du) << "a failed parse copies nothing";
            EXPECT_EQ(sum, 5) << "a failed parse adds nothing";
        }
        Bytes out = buffer;
        EXPECT_EQ(uint.Serialize(out, c.offset).has_value(), c.fits) << c.offset;
        if (!c.fits) {
            EXPECT_EQ(out, buffer) << "a failed serialisation writes nothing";
        }
    }
}

TEST(UnitTypes, ByteSumsWrapModulo65536) {
    CUnitTypeUShort unit;
    WORD sum = 65535;
    ASSERT_EQ(unit.ParseWithSum(Bytes{255, 255}, 0, sum), 2u);
    // 65535 + 510 is 66045, which wraps to 509.
    EXPECT_EQ(sum, 509);
    WORD again = 65535;
    unit.AddToSum(again);
    EXPECT_EQ(again, 509);

    WORD big = 0;
    AddBytesToSum(fixtures::MakeBytes(300, 255), big);
    // 300 * 255 is 76500, and 10964 remains after the wrap.
    EXPECT_EQ(big, static_cast<WORD>(300 * 255 % 65536));
}

// Builds a text field of the given length holding the bytes followed by zeros.
CUnitTypeString TextField(std::size_t length, const Bytes& bytes) {
    CUnitTypeString field;
    field.Allocate(length);
    Bytes padded = bytes;
    // Parse needs length bytes in the buffer and copies nothing otherwise, so a short text has to
    // be padded first. A longer one would be cut here.
    padded.resize(length, 0);
    field.Parse(padded, 0);
    return field;
}

// Takes the bytes of the literal as they are, up to its NUL; nothing is converted.
Bytes Utf8(const char* text) {
    const std::string s(text);
    return Bytes(s.begin(), s.end());
}

// "漢" is 0x8A 0xBF in code page 932 and E6 BC A2 in UTF-8; "字" is 0x8E 0x9A and E5 AD 97.
const std::string kKanCp932 = "\x8A\xBF";
const std::string kJiCp932 = "\x8E\x9A";

TEST(UnitTypeString, GetTextStopsAtTheFirstNul) {
    EXPECT_EQ(TextField(24, Utf8("ABC")).GetText(), "ABC");
    EXPECT_EQ(TextField(0, {}).GetText(), "");
    const Bytes full = Utf8("0123456789");
    // A text that fills the field has no NUL, and the field length ends it instead.
    EXPECT_EQ(TextField(10, full).GetText(), "0123456789");
    EXPECT_EQ(TextField(10, {'A', 0, 'B'}).GetText(), "A");
    // A field of 260 bytes or more gives an empty text whatever it holds; 259 is the longest
    // length that is read.
    EXPECT_EQ(TextField(260, Utf8("ABC")).GetText(), "");
    EXPECT_EQ(TextField(259, Utf8("ABC")).GetText(), "ABC");
}

TEST(UnitTypeString, SetTextCutsAtAWholeCharacter) {
    // stored is the whole field afterwards, with zeros behind the text. In the last row the text
    // needs 2 + 1 + 2 = 5 bytes in a field of 4, so the second two-byte character is dropped whole
    // and a zero takes the free byte. whole is false whenever something was cut.
    struct Case {
        std::size_t length;
        std::string text;
        bool whole;
        Bytes stored;
    } cases[] = {
        {4, "ABC", true, {'A', 'B', 'C', 0}},  {3, "ABC", true, {'A', 'B', 'C'}},
        {2, "ABC", false, {'A', 'B'}},         {3, "A" + kKanCp932, true, {'A', 0x8A, 0xBF}},
        {2, "A" + kKanCp932, false, {'A', 0}}, {4, kKanCp932 + "A" + kJiCp932, false, {0x8A, 0xBF, 'A', 0}},
    };
    for (const Case& c : cases) {
        CUnitTypeString field;
        field.Allocate(c.length);
        // Old content of 0x55, so that a byte the setter forgets to clear shows up.
        field.Parse(fixtures::MakeBytes(c.length, 0x55), 0);
        EXPECT_EQ(field.SetText(CString(c.text)), c.whole) << c.text;
        EXPECT_EQ(BytesOf(field), c.stored) << c.text;
    }
}

// The whole text the field holds comes back, however many two-byte characters it has.
TEST(UnitTypeString, GetUtf8TextReturnsTheWholeText) {
    // Each of the eight characters takes three bytes in UTF-8 and two in code page 932: 24 bytes
    // in the field, 16 in the result.
    std::string eightKanji;
    std::string eightKanjiCp932;
    for (int i = 0; i < 8; ++i) {
        eightKanji += "\xE6\xBC\xA2";
        eightKanjiCp932 += kKanCp932;
    }
    const std::string longAscii(200, 'x');
    // utf8 is what the field stores and cp932 what GetUtf8Text returns. The two lengths differ:
    // half-width katakana go from three bytes to one each, so 9 stored bytes come back as 3.
    struct Case {
        const char* name;
        std::size_t length;
        std::string utf8;
        std::string cp932;
    } cases[] = {
        {"30-byte field with a kanji", 30, "AB\xE6\xBC\xA2", "AB" + kKanCp932},
        {"30-byte field of kanji", 30, "\xE6\xBC\xA2\xE5\xAD\x97", kKanCp932 + kJiCp932},
        {"24-byte field full of kanji", 24, eightKanji, eightKanjiCp932},
        {"24-byte field, kanji at the end", 24, "ABCDEFGHIJKLMNOPQRSTU\xE6\xBC\xA2",
         "ABCDEFGHIJKLMNOPQRSTU" + kKanCp932},
        {"ascii", 10, "ABC", "ABC"},
        {"half-width katakana", 10, "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3", "\xB1\xB2\xB3"},
        {"long ascii", 255, longAscii, longAscii},
        {"empty", 24, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextField(c.length, Utf8(c.utf8.c_str())).GetUtf8Text(), CString(c.cp932)) << c.name;
    }
    EXPECT_EQ(TextField(0, {}).GetUtf8Text(), "");
}

TEST(UnitTypeString, SetUtf8TextFillsTheFieldAndCutsInsideACharacter) {
    CUnitTypeString field;
    field.Allocate(10);
    field.Parse(fixtures::MakeBytes(10, 0x55), 0);
    // Goes the other way: the text comes in as code page 932, is stored as UTF-8, and the four
    // bytes left over are cleared.
    EXPECT_TRUE(field.SetUtf8Text(CString(kKanCp932 + kJiCp932)));
    EXPECT_EQ(BytesOf(field), (Bytes{0xE6, 0xBC, 0xA2, 0xE5, 0xAD, 0x97, 0, 0, 0, 0}));
    EXPECT_EQ(field.GetUtf8Text(), CString(kKanCp932 + kJiCp932));

    // Eight letters and a kanji take 11 bytes: the field keeps the first two bytes of the kanji
    // and no NUL; reading it back drops the broken character.
    EXPECT_TRUE(field.SetUtf8Text(CString("ABCDEFGH" + kKanCp932)));
    EXPECT_EQ(BytesOf(field), (Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0xE6, 0xBC}));
    EXPECT_EQ(field.GetUtf8Text(), "ABCDEFGH");

    CUnitTypeString exact;
    // Exactly the three bytes of one character: it is kept whole although no NUL fits behind it.
    exact.Allocate(3);
    exact.SetUtf8Text(CString(kKanCp932));
    EXPECT_EQ(BytesOf(exact), (Bytes{0xE6, 0xBC, 0xA2}));
    EXPECT_EQ(exact.GetUtf8Text(), CString(kKanCp932));
}

TEST(UnitTypeString, AssignmentTakesTheSourceLength) {
    CUnitTypeString source = TextField(10, Utf8("SOURCE"));
    CUnitTypeString target = TextField(24, Utf8("A LONGER TARGET TEXT"));
    target = source;
    // The target gives up its own 24 bytes for the length of the source, which also limits later
    // SetText calls to 10 bytes.
    EXPECT_EQ(target.GetLength(), 10u);
    EXPECT_EQ(target.GetCodePage(), 932u);
    EXPECT_TRUE(target.OwnsBuffer());
    EXPECT_EQ(target.GetText(), "SOURCE");
    // Writing to the target must not reach the source, as each has a buffer of its own.
    target.SetText("OTHER");
    EXPECT_EQ(source.GetText(), "SOURCE");
}

} // namespace
