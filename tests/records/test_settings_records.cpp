/*
 * Tests the settings records of 16, 30 and 49 bytes, which have the same interface but different
 * field layouts. Layout turns runs of fields into offsets, and ExpectLayout writes a value at each
 * one, parses the record and reads the values back. The other tests cover byte order, 16-bit sums,
 * copies and buffers that are too small. They also pass the offset returned by one record's Parse
 * or Serialize to the next, which is how adjacent records are processed.
 */
#include "platform/core/index_error.h"
#include "records/settings_records.h"
#include "tests/fixtures/byte_pokes.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using fixtures::Bytes;

// One expected field: its offset from the start of the record and its width.
struct FieldAt {
    int offset;
    int width; // 1 byte, 2 word
};

// Pokes a distinct value for every field at base + offset and checks that the parsed record
// returns each at its documented offset.
template <class Record> void ExpectLayout(const std::vector<FieldAt>& layout, std::size_t size) {
    // A base other than 0 catches a record that forgets to add it.
    const std::size_t base = 100;
    Bytes sector = fixtures::MakeBytes(512, 0xEE);
    int total = 0;
    for (const FieldAt& f : layout) {
        if (f.width == 1) {
            fixtures::PokeU8(sector, base + f.offset, static_cast<BYTE>(f.offset + 1));
        } else {
            // The high byte is offset + 1 and the low byte offset + 2, so the word at 4 is 0x0506.
            // The two bytes differ, so reading them in the wrong order fails.
            fixtures::PokeU16(sector, base + f.offset,
                              static_cast<WORD>(0x0100 * (f.offset + 1) + f.offset + 2));
        }
        total += f.width;
    }
    // Checks the table itself: its widths must add up to the record size, or a field is missing
    // from the layout. A failed ASSERT only leaves this function, not the test that called it.
    ASSERT_EQ(total, static_cast<int>(size));
    Record record;
    ASSERT_EQ(record.Parse(sector, base), base + size);
    for (const FieldAt& f : layout) {
        if (f.width == 1) {
            EXPECT_EQ(record.GetByte(f.offset), f.offset + 1) << "byte at " << f.offset;
            // A field answers only to the accessor of its own width and only at its first byte.
            EXPECT_THROW(record.GetWord(f.offset), CIndexError) << f.offset;
        } else {
            EXPECT_EQ(record.GetWord(f.offset), 0x0100 * (f.offset + 1) + f.offset + 2)
                << "word at " << f.offset;
            EXPECT_THROW(record.GetByte(f.offset), CIndexError) << f.offset;
            EXPECT_THROW(record.GetByte(f.offset + 1), CIndexError) << "inside the word at " << f.offset;
        }
    }
}

std::vector<FieldAt> Layout(std::initializer_list<std::pair<int, int>> runs) {
    // Each run: (count, width), laid out back to back.
    std::vector<FieldAt> layout;
    // The running offset makes each field start where the last one ended: {4, 1}, {6, 2} gives
    // bytes at 0 to 3 and words at 4, 6, 8, 10, 12 and 14, 16 bytes in total.
    int offset = 0;
    for (auto [count, width] : runs) {
        for (int i = 0; i < count; ++i) {
            layout.push_back({offset, width});
            offset += width;
        }
    }
    return layout;
}

TEST(SettingsRecords, FieldLayouts) {
    ExpectLayout<CSettingsRec16>(Layout({{4, 1}, {6, 2}}), 16);
    ExpectLayout<CSettingsRec30>(Layout({{22, 1}, {4, 2}}), 30);
    const std::vector<FieldAt> layout49 =
        Layout({{1, 2}, {9, 1}, {4, 2}, {2, 1}, {4, 2}, {2, 1}, {4, 2}, {2, 1}, {4, 2}});
    // Spot checks on the table before it is used. One word and nine bytes take offsets 0 to 10, so
    // entry 10 is the word at 11; most words of this record therefore start at odd offsets.
    ASSERT_EQ(layout49.size(), 32u);
    ASSERT_EQ(layout49[10].offset, 11);
    ASSERT_EQ(layout49[14].offset, 19);
    ASSERT_EQ(layout49[31].offset, 47);
    ExpectLayout<CSettingsRec49>(layout49, 49);
}

TEST(SettingsRecords, WordAtFourReadsLittleEndian) {
    Bytes bytes = fixtures::MakeBytes(16);
    // 52 + 18 * 256 is 4660; the other byte order would give 13330.
    fixtures::PokeU8(bytes, 4, 52);
    fixtures::PokeU8(bytes, 5, 18);
    CSettingsRec16 record;
    record.Parse(bytes, 0);
    EXPECT_EQ(record.GetWord(4), 4660);
}

TEST(SettingsRecords, SumsOfAllOnesAndWrapping) {
    const Bytes ones = fixtures::MakeBytes(512, 255);
    struct Case {
        WORD start;
        WORD after16;
        WORD after30;
    } cases[] = {{0, 4080, 7650}, {65000, static_cast<WORD>(65000 + 4080), static_cast<WORD>(65000 + 7650)}};
    // 16 * 255 is 4080 and 30 * 255 is 7650. From 65000 the sums pass 65535 and wrap to 3544 and
    // 7114.
    for (const Case& c : cases) {
        CSettingsRec16 rec16;
        WORD sum = c.start;
        EXPECT_EQ(rec16.ParseWithSum(ones, 290, sum), 306u);
        EXPECT_EQ(sum, c.after16);
        WORD again = c.start;
        EXPECT_TRUE(rec16.AddToSum(again));
        EXPECT_EQ(again, sum);

        CSettingsRec30 rec30;
        // Starts over, so after30 counts the 30-byte record alone and not both records.
        sum = c.start;
        EXPECT_EQ(rec30.ParseWithSum(ones, 306, sum), 336u);
        EXPECT_EQ(sum, c.after30);
        again = c.start;
        EXPECT_TRUE(rec30.AddToSum(again));
        EXPECT_EQ(again, sum);
    }
}

// A sensor block carries the three records back to back from byte 234.
TEST(SettingsRecords, ChainedParseInASensorBlock) {
    // The records take 49, 16 and 30 bytes, so they start at 234, 283 and 299 and end at 329. The
    // pokes hit the first and last field of each one, where a wrong size or start shows first.
    Bytes sector = fixtures::MakeBytes(512);
    fixtures::PokeU16(sector, 234, 0xA1B2);
    fixtures::PokeU16(sector, 234 + 47, 0xC3D4);
    fixtures::PokeU8(sector, 283, 0x11);
    fixtures::PokeU16(sector, 283 + 14, 0x2233);
    fixtures::PokeU8(sector, 299, 0x44);
    fixtures::PokeU16(sector, 299 + 28, 0x5566);
    // Belongs to whatever follows the records. The last word of the third one occupies 327 and 328
    // and must not take it in.
    fixtures::PokeU8(sector, 329, 0x99);

    CSettingsRec49 rec49;
    CSettingsRec16 rec16;
    CSettingsRec30 rec30;
    // Each Parse returns where the next record starts. The assertions in between end the test
    // before an empty result could be dereferenced.
    const auto after49 = rec49.Parse(sector, 234);
    ASSERT_EQ(after49, 283u);
    const auto after16 = rec16.Parse(sector, *after49);
    ASSERT_EQ(after16, 299u);
    ASSERT_EQ(rec30.Parse(sector, *after16), 329u);
    EXPECT_EQ(rec49.GetWord(0), 0xA1B2);
    EXPECT_EQ(rec49.GetWord(47), 0xC3D4);
    EXPECT_EQ(rec16.GetByte(0), 0x11);
    EXPECT_EQ(rec16.GetWord(14), 0x2233);
    EXPECT_EQ(rec30.GetByte(0), 0x44);
    EXPECT_EQ(rec30.GetWord(28), 0x5566);
}

TEST(SettingsRecords, SerializeWritesExactlyTheRecord) {
    Bytes out = fixtures::MakeBytes(64, 0xEE);
    CSettingsRec30 fresh;
    ASSERT_EQ(fresh.Serialize(out, 10), 40u);
    EXPECT_EQ(fixtures::PeekBytes(out, 10, 30), Bytes(30, 0));
    // The neighbours at 9 and 40 keep their filler, so exactly bytes 10 to 39 were written.
    EXPECT_EQ(out[9], 0xEE);
    EXPECT_EQ(out[40], 0xEE);

    CSettingsRec16 rec16;
    EXPECT_TRUE(rec16.SetByte(3, 0x7F));
    EXPECT_TRUE(rec16.SetWord(12, 0xBEEF));
    // Offset 3 is a byte field and 16 is the first offset past the record. The byte set at 3 must
    // survive the refused call, as checked below.
    EXPECT_THROW(rec16.SetWord(3, 1), CIndexError);
    EXPECT_THROW(rec16.SetByte(16, 1), CIndexError);
    Bytes out16 = fixtures::MakeBytes(16);
    ASSERT_EQ(rec16.Serialize(out16, 0), 16u);
    EXPECT_EQ(fixtures::PeekU8(out16, 3), 0x7F);
    EXPECT_EQ(fixtures::PeekU16(out16, 12), 0xBEEF);
}

TEST(SettingsRecords, RoundTripKeepsEveryByte) {
    Bytes sector = fixtures::MakeBytes(512);
    for (std::size_t i = 0; i < sector.size(); ++i) {
        sector[i] = static_cast<BYTE>(i * 37 + 11);
    }
    CSettingsRec16 rec16;
    CSettingsRec30 rec30;
    WORD sum = 0;
    // One sum runs through both parses and ends as the sum of the 46 bytes from 290 to 335.
    ASSERT_TRUE(rec16.ParseWithSum(sector, 290, sum));
    ASSERT_TRUE(rec30.ParseWithSum(sector, 306, sum));
    EXPECT_EQ(sum, fixtures::ByteSum(sector, 290, 46));

    Bytes out = fixtures::MakeBytes(512);
    const auto next = rec16.Serialize(out, 290);
    ASSERT_EQ(next, 306u);
    ASSERT_EQ(rec30.Serialize(out, *next), 336u);
    EXPECT_EQ(fixtures::PeekBytes(out, 290, 46), fixtures::PeekBytes(sector, 290, 46));

    // Copies carry every byte.
    CSettingsRec30 copy(rec30);
    CSettingsRec30 assigned;
    assigned = rec30;
    Bytes a = fixtures::MakeBytes(30), b = fixtures::MakeBytes(30);
    copy.Serialize(a, 0);
    assigned.Serialize(b, 0);
    EXPECT_EQ(a, fixtures::PeekBytes(sector, 306, 30));
    EXPECT_EQ(b, a);
}

TEST(SettingsRecords, RecordOutsideTheBufferIsAFailedParse) {
    Bytes sector = fixtures::MakeBytes(512, 0x5A);
    CSettingsRec16 rec16;
    WORD sum = 123;
    // 497 + 16 is 513, one byte too many, while 496 below ends exactly at the end of the sector.
    EXPECT_FALSE(rec16.ParseWithSum(sector, 497, sum).has_value());
    EXPECT_EQ(sum, 123);
    EXPECT_EQ(rec16.GetByte(0), 0) << "nothing copied";
    EXPECT_TRUE(rec16.Parse(sector, 496).has_value());

    CSettingsRec49 rec49;
    EXPECT_FALSE(rec49.Parse(Bytes(48, 1), 0).has_value());
    // A copy of the 48 bytes available would have made this word 0x0101.
    EXPECT_EQ(rec49.GetWord(0), 0);

    CSettingsRec30 rec30;
    // The largest offset: adding the size of 30 wraps around to 29, so a plain check of offset +
    // size against 512 would let it through.
    EXPECT_FALSE(rec30.Parse(sector, static_cast<std::size_t>(-1)).has_value());
    Bytes small = fixtures::MakeBytes(29, 0xEE);
    EXPECT_FALSE(rec30.Serialize(small, 0).has_value());
    EXPECT_EQ(small, Bytes(29, 0xEE)) << "nothing written";
}

} // namespace
