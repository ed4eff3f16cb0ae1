/*
 * The tests drive a reader and a writer that step through the fields of one record inside a larger
 * buffer, then check the byte helpers that build such buffers. Calls are chained and the outcome
 * is asked for once at the end: the offset after the record, or no value if a step failed. The
 * reader can also add the bytes it reads to a sum owned by the caller.
 */
#include "records/field_cursor.h"
#include "tests/fixtures/byte_pokes.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace {

using fixtures::Bytes;

TEST(FieldCursor, ReadsInFileOrderWithSkipsAndAnUnsummedField) {
    Bytes buffer = fixtures::MakeBytes(32, 0xEE);
    fixtures::PokeU8(buffer, 4, 0x12);
    fixtures::PokeU16(buffer, 5, 0x3456);
    fixtures::PokeU16(buffer, 7, 0xFFFF);      // stored checksum, left out of the sum
    fixtures::PokeU32(buffer, 11, 0x01020304); // after two reserved bytes at 9..10
    CUnitTypeByte b;
    CUnitTypeUShort w;
    CUnitTypeUShort checksum;
    CUnitTypeUInt u;
    WORD sum = 0;
    CFieldReader reader(buffer, 4, 11, sum);
    reader.Read(b, w).ReadUnsummed(checksum).Skip(2).Read(u);
    // The result is an offset and not a length: 1 + 2 + 2 + 2 + 4 = 11 bytes from offset 4 end at
    // 15.
    ASSERT_EQ(reader.Result(), 15u);
    EXPECT_EQ(b.GetValue(), 0x12);
    EXPECT_EQ(w.GetValue(), 0x3456);
    EXPECT_EQ(checksum.GetValue(), 0xFFFF);
    EXPECT_EQ(u.GetValue(), 0x01020304u);
    // The sum runs over single bytes, so 0x3456 adds 0x34 + 0x56; the skipped 0xEE bytes add
    // nothing.
    EXPECT_EQ(sum, 0x12 + 0x34 + 0x56 + 1 + 2 + 3 + 4);

    Bytes out = fixtures::MakeBytes(32, 0xEE);
    CFieldWriter writer(out, 4, 11);
    writer.Write(b, w, checksum).Skip(2).Write(u);
    ASSERT_EQ(writer.Result(), 15u);
    EXPECT_EQ(fixtures::PeekBytes(out, 4, 11), fixtures::PeekBytes(buffer, 4, 11))
        << "skipped bytes keep the buffer's values";
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(out[15], 0xEE);
}

TEST(FieldCursor, ARecordOutsideTheBufferFailsBeforeAnyCopy) {
    const Bytes buffer = fixtures::MakeBytes(8, 0x77);
    struct Case {
        std::size_t offset;
        std::size_t size;
    } cases[] = {{2, 7},
                 {9, 0},
                 {std::numeric_limits<std::size_t>::max(), 2},
                 {0, std::numeric_limits<std::size_t>::max()}};
    // 2 + 7 is one past the 8 bytes, and offset 9 fails even for an empty record. The largest
    // offset plus 2 wraps round to 1, so a check on the plain sum would let it through.
    for (const Case& c : cases) {
        CUnitTypeByte first;
        WORD sum = 3;
        CFieldReader reader(buffer, c.offset, c.size, sum);
        reader.Read(first);
        EXPECT_FALSE(reader.Result().has_value()) << c.offset << "+" << c.size;
        EXPECT_EQ(first.GetValue(), 0);
        EXPECT_EQ(sum, 3);

        Bytes out = fixtures::MakeBytes(8, 0x11);
        CFieldWriter writer(out, c.offset, c.size);
        writer.Write(first);
        EXPECT_FALSE(writer.Result().has_value());
        EXPECT_EQ(out, Bytes(8, 0x11));
    }
}

// Units that add up to more than the record's stated size fail at the record's end, even when
// the buffer goes on.
TEST(FieldCursor, StepsNeverPassTheRecordEnd) {
    const Bytes buffer = fixtures::MakeBytes(16, 0x42);
    CUnitTypeUInt a, b;
    // The first unit takes 4 of the 6 bytes; the second would end at 8, so it fails and keeps its
    // zero.
    CFieldReader reader(buffer, 0, 6);
    reader.Read(a).Read(b);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(b.GetValue(), 0u);
    CFieldReader skipper(buffer, 0, 6);
    skipper.Skip(7);
    EXPECT_FALSE(skipper.ok());
}

TEST(BytePokes, LittleEndianAndBoundsChecked) {
    Bytes buffer = fixtures::MakeBytes(8);
    fixtures::PokeU32(buffer, 1, 0x11223344);
    EXPECT_EQ(buffer, (Bytes{0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0}));
    fixtures::PokeI16(buffer, 6, -2);
    EXPECT_EQ(fixtures::PeekU16(buffer, 6), 0xFFFE);
    EXPECT_EQ(fixtures::PeekU64(buffer, 0), 0xFFFE001122334400ull);
    EXPECT_EQ(fixtures::PeekU32(buffer, 1), 0x11223344u);
    // 300 x 255 = 76500, which wraps to 10964 in 16 bits.
    EXPECT_EQ(fixtures::ByteSum(fixtures::MakeBytes(300, 255), 0, 300),
              static_cast<std::uint16_t>(300 * 255));
    EXPECT_THROW(fixtures::PokeU16(buffer, 7, 1), std::out_of_range);
    EXPECT_THROW(fixtures::PeekU32(buffer, 5), std::out_of_range);
    EXPECT_THROW(fixtures::PokeText(buffer, 6, "abc"), std::out_of_range);
    EXPECT_THROW(fixtures::PeekBytes(buffer, std::numeric_limits<std::size_t>::max(), 2), std::out_of_range);
}

} // namespace
