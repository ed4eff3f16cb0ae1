/*
 * Checks that a CRecSettings maps its 104 bytes to the right fields and carries them unchanged.
 * ByteOffsets, kWordOffsets and WordValue describe the expected layout, PokedSector writes a
 * sector from them, and the tests parse that sector and compare each getter with the value poked
 * at its offset. Other tests go the opposite way, from setters through Serialize to raw bytes. The
 * rest cover byte sums, text cutting and records that do not fit the buffer. Parse and Serialize
 * return the offset after the record, or an empty result on failure.
 */
#include "platform/core/index_error.h"
#include "records/rec_settings.h"
#include "tests/fixtures/byte_pokes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using fixtures::Bytes;

// The 104-byte layout as the recorder writes it: byte, word and raw fields by offset.
const std::vector<int> kWordOffsets = {2, 5, 10, 13, 15, 18, 21, 23, 32, 34, 37, 58};
const std::vector<int> kRawOffsets = {7, 65};

// Lists the offsets of the single-byte fields. The gaps belong to the words and raw fields: 25 to
// 31 are bytes, 32 and 34 start words, and 36 is a byte again.
std::vector<int> ByteOffsets() {
    std::vector<int> bytes = {0, 1, 4, 9, 12, 17, 20};
    for (int o = 25; o <= 31; ++o) {
        bytes.push_back(o);
    }
    bytes.push_back(36);
    for (int o = 39; o <= 57; ++o) {
        bytes.push_back(o);
    }
    for (int o = 60; o <= 64; ++o) {
        bytes.push_back(o);
    }
    for (int o = 67; o <= 69; ++o) {
        bytes.push_back(o);
    }
    return bytes;
}

// Gives each word offset its own value, so a read from the wrong word shows up. Offset 2 gives
// 0xA006 and offset 58 gives 0xA0AE.
WORD WordValue(int offset) {
    return static_cast<WORD>(0xA000 + offset * 3);
}

// A sector with distinct values poked into every field of a sub-record starting at base.
Bytes PokedSector(std::size_t base) {
    // The 0xEE filler is above 70, the largest value poked into a byte field, so a byte read from
    // outside the record cannot pass for a field.
    Bytes sector = fixtures::MakeBytes(512, 0xEE);
    for (int o : ByteOffsets()) {
        fixtures::PokeU8(sector, base + o, static_cast<std::uint8_t>(o + 1));
    }
    for (int o : kWordOffsets) {
        fixtures::PokeU16(sector, base + o, WordValue(o));
    }
    fixtures::PokeU16(sector, base + 7, 0x0807);
    fixtures::PokeU16(sector, base + 65, 0x4241);
    fixtures::PokeFill(sector, base + 70, 24, 0);
    fixtures::PokeText(sector, base + 70, "CARD-0001");
    fixtures::PokeFill(sector, base + 94, 10, 0);
    fixtures::PokeText(sector, base + 94, "DEV42");
    return sector;
}

TEST(RecSettings, LayoutOfEveryField) {
    // 42 bytes, 12 words and 2 raw words make 70 bytes; the texts of 24 and 10 bytes complete the
    // 104.
    ASSERT_EQ(ByteOffsets().size(), 42u);
    // Two different bases show that field offsets count from the start of the record, not from the
    // start of the sector.
    for (std::size_t base : {std::size_t{32}, std::size_t{26}}) {
        const Bytes sector = PokedSector(base);
        CRecSettings settings;
        ASSERT_EQ(settings.ParseUnsummed(sector, base), base + 104);
        for (int o : ByteOffsets()) {
            EXPECT_EQ(settings.GetByte(o), o + 1) << "byte at " << o;
            // The accessors are strict about width: a byte offset is refused as a word, and a word
            // answers only at its first byte.
            EXPECT_THROW(settings.GetWord(o), CIndexError) << o;
        }
        for (int o : kWordOffsets) {
            EXPECT_EQ(settings.GetWord(o), WordValue(o)) << "word at " << o;
            EXPECT_THROW(settings.GetByte(o), CIndexError) << o;
            EXPECT_THROW(settings.GetByte(o + 1), CIndexError) << "inside the word at " << o;
        }
        EXPECT_EQ(settings.GetRawField(CRecSettings::kRaw7).GetValue(), 0x0807u);
        EXPECT_EQ(settings.GetRawField(CRecSettings::kRaw65).GetValue(), 0x4241u);
        // The raw fields are two bytes wide but are not words to GetWord; they are reached through
        // GetRawField only.
        EXPECT_THROW(settings.GetWord(CRecSettings::kRaw7), CIndexError);
        EXPECT_EQ(settings.GetFirstText(), "CARD-0001");
        EXPECT_EQ(settings.GetSecondText(), "DEV42");
        EXPECT_EQ(settings.GetFirstTextUnit().GetLength(), 24u);
        EXPECT_EQ(settings.GetSecondTextUnit().GetLength(), 10u);
    }
}

TEST(RecSettings, NamedOffsetsMatchTheLayout) {
    const Bytes sector = PokedSector(0);
    CRecSettings settings;
    ASSERT_TRUE(settings.ParseUnsummed(sector, 0));
    // PokedSector stores offset + 1 in each byte field, so the value 27 proves that the constant
    // is 26.
    EXPECT_EQ(settings.GetByte(CRecSettings::kContinuousOverwrite), 27);
    EXPECT_EQ(settings.GetByte(CRecSettings::kBeep), 49);
    EXPECT_EQ(settings.GetByte(CRecSettings::kPulseInput), 58);
    EXPECT_EQ(settings.GetByte(CRecSettings::kByte69), 70);
    EXPECT_EQ(settings.GetWord(CRecSettings::kPostEventFrameCount), WordValue(23));
    EXPECT_EQ(settings.GetWord(CRecSettings::kOptionBits), WordValue(37));
    EXPECT_EQ(settings.GetWord(CRecSettings::kWord58), WordValue(58));
}

TEST(RecSettings, SettersWriteTheirOffsets) {
    CRecSettings settings;
    EXPECT_TRUE(settings.SetByte(CRecSettings::kVariant, 2));
    EXPECT_TRUE(settings.SetWord(CRecSettings::kContinuousQuality, 18000));
    EXPECT_TRUE(settings.SetByte(CRecSettings::kSensitivity3, 0xFA));
    EXPECT_TRUE(settings.SetWord(CRecSettings::kWord58, 3));
    EXPECT_TRUE(settings.SetByte(CRecSettings::kByte69, 1));
    // Refused offsets: the start of a text field, the first offset past the record, and a negative
    // one. The sector sum below also shows that these calls stored nothing.
    EXPECT_THROW(settings.SetByte(CRecSettings::kCardIdText, 1), CIndexError);
    EXPECT_THROW(settings.SetWord(104, 1), CIndexError);
    EXPECT_THROW(settings.SetByte(-1, 1), CIndexError);

    Bytes sector = fixtures::MakeBytes(512);
    ASSERT_EQ(settings.Serialize(sector, 32), 136u);
    EXPECT_EQ(fixtures::PeekU8(sector, 32), 2);
    EXPECT_EQ(fixtures::PeekU16(sector, 34), 18000);
    EXPECT_EQ(fixtures::PeekU8(sector, 32 + 42), 0xFA);
    EXPECT_EQ(fixtures::PeekU16(sector, 32 + 58), 3);
    EXPECT_EQ(fixtures::PeekU8(sector, 32 + 69), 1);
    // The other bytes are zero, so the sum of the whole sector is that of the bytes set: 2 + 80 +
    // 70 + 250 + 3 + 1 = 406, where 18000 is 0x4650.
    EXPECT_EQ(fixtures::ByteSum(sector, 0, 512),
              static_cast<WORD>(2 + (18000 & 0xFF) + (18000 >> 8) + 0xFA + 3 + 1));
}

TEST(RecSettings, RoundTripKeepsEveryByte) {
    Bytes sector = fixtures::MakeBytes(512);
    // 53 is odd, so any 256 consecutive bytes all differ and a shifted or swapped byte cannot go
    // unnoticed.
    for (std::size_t i = 0; i < sector.size(); ++i) {
        sector[i] = static_cast<BYTE>(i * 53 + 7);
    }
    // A text followed by non-zero bytes inside its field is carried as it is.
    fixtures::PokeText(sector, 26 + 70, std::string("AB\0XYZ", 6));
    CRecSettings settings;
    ASSERT_EQ(settings.ParseUnsummed(sector, 26), 130u);
    EXPECT_EQ(settings.GetFirstText(), "AB");
    Bytes out = fixtures::MakeBytes(512);
    ASSERT_EQ(settings.Serialize(out, 26), 130u);
    EXPECT_EQ(fixtures::PeekBytes(out, 26, 104), fixtures::PeekBytes(sector, 26, 104));

    const CRecSettings copy(settings);
    CRecSettings assigned;
    assigned = settings;
    Bytes a = fixtures::MakeBytes(104), b = fixtures::MakeBytes(104);
    copy.Serialize(a, 0);
    assigned.Serialize(b, 0);
    EXPECT_EQ(a, fixtures::PeekBytes(sector, 26, 104));
    EXPECT_EQ(b, a);
}

TEST(RecSettings, SumsMatchTheBytes) {
    const Bytes ones = fixtures::MakeBytes(512, 0xFF);
    struct Case {
        WORD start;
        WORD expected;
    } cases[] = {{0, 104 * 255}, {50000, static_cast<WORD>(50000 + 104 * 255)}};
    // 104 * 255 is 26520. Started at 50000 the sum reaches 76520 and wraps to 10984. AddToSum must
    // get the same result from the stored bytes as the parse did from the buffer.
    for (const Case& c : cases) {
        CRecSettings settings;
        WORD sum = c.start;
        ASSERT_EQ(settings.ParseWithSum(ones, 32, sum), 136u);
        EXPECT_EQ(sum, c.expected);
        WORD again = c.start;
        EXPECT_TRUE(settings.AddToSum(again));
        EXPECT_EQ(again, c.expected);
    }
    const Bytes sector = PokedSector(32);
    CRecSettings settings;
    WORD sum = 0;
    settings.ParseWithSum(sector, 32, sum);
    EXPECT_EQ(sum, fixtures::ByteSum(sector, 32, 104));
}

TEST(RecSettings, FreshRecordIsZero) {
    CRecSettings settings;
    Bytes out = fixtures::MakeBytes(106, 0xEE);
    ASSERT_EQ(settings.Serialize(out, 1), 105u);
    EXPECT_EQ(fixtures::PeekBytes(out, 1, 104), Bytes(104, 0));
    // The bytes on either side of the record must keep their filler.
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(out[105], 0xEE);
    WORD sum = 77;
    settings.AddToSum(sum);
    EXPECT_EQ(sum, 77);
}

TEST(RecSettings, CardIdTextIsStoredAsBytes) {
    CRecSettings settings;
    EXPECT_TRUE(settings.SetFirstText("ABC"));
    Bytes sector = fixtures::MakeBytes(512, 0);
    settings.Serialize(sector, 32);
    EXPECT_EQ(fixtures::PeekBytes(sector, 32 + 70, 3), (Bytes{'A', 'B', 'C'}));
    EXPECT_EQ(fixtures::PeekBytes(sector, 32 + 73, 21), Bytes(21, 0));

    // A longer text is cut before the two-byte character that would not fit whole.
    const std::string kan = "\x8A\xBF";
    // 23 letters and a two-byte character need 25 bytes in a field of 24, so only the letters stay
    // and the setter returns false.
    const std::string text = std::string(23, 'X') + kan;
    EXPECT_FALSE(settings.SetFirstText(CString(text)));
    EXPECT_EQ(settings.GetFirstText(), CString(std::string(23, 'X')));
    // 8 + 2 bytes fill the 10-byte field exactly: nothing is cut and no room is left for a NUL.
    EXPECT_TRUE(settings.SetSecondText(CString(std::string(8, 'Y') + kan)));
    EXPECT_EQ(settings.GetSecondText(), CString(std::string(8, 'Y') + kan));
}

TEST(RecSettings, RecordOutsideTheBufferIsAFailedParse) {
    const Bytes sector = PokedSector(0);
    CRecSettings settings;
    WORD sum = 9;
    // 409 + 104 is 513, one byte past the sector, while 408 below ends exactly at 512. A failed
    // parse must leave the caller's sum alone.
    EXPECT_FALSE(settings.ParseWithSum(sector, 409, sum).has_value());
    EXPECT_EQ(sum, 9);
    EXPECT_FALSE(settings.ParseUnsummed(Bytes(103, 1), 0).has_value());
    // Still the zero of a fresh record; a partial copy from the 103-byte buffer would have left a
    // 1 here.
    EXPECT_EQ(settings.GetByte(CRecSettings::kVariant), 0);
    EXPECT_TRUE(settings.ParseUnsummed(sector, 408).has_value());

    Bytes small = fixtures::MakeBytes(120, 0xEE);
    EXPECT_FALSE(settings.Serialize(small, 17).has_value());
    EXPECT_EQ(small, Bytes(120, 0xEE));
}

} // namespace
