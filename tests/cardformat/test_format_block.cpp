/*
 * Holds the 512-byte card format block to a fixed byte layout. Tests build sectors with the
 * FormatBlockBytes fixture, parse them into a CFormatBlock, read the fields through its accessors
 * and serialise it again, so reading and writing are both compared with bytes poked at known
 * offsets. Multi-byte values are little-endian. Parsing also derives state beside the raw image,
 * such as model number, model code, byte sum and log period class, and the tests check that
 * refused calls, copies and round trips keep that state and the image in step.
 */
#include "cardformat/card_model_table.h"
#include "cardformat/card_password.h"
#include "cardformat/format_block.h"
#include "platform/core/ctime.h"
#include "tests/cardformat/sector_checks.h"
#include "tests/fixtures/format_block_bytes.h"
#include "tests/fixtures/temp_dir.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using cardformat_test::ParsedBlock;
using cardformat_test::SerializedBlock;
using fixtures::Bytes;
using fixtures::FormatBlockBytes;

// Model state comes from parsing, not from construction. A fresh block holds identifier 0 in its
// image yet reports model -1, while the same bytes parsed report model 15, because 0 is itself a
// valid stored identifier.
TEST(FormatBlock, FreshImageIsZeroButTheMagicAndReadsAsTheFirstModel) {
    const CFormatBlock fresh;
    EXPECT_EQ(fresh.GetModelNumber(), -1);
    EXPECT_EQ(fresh.GetModelCode(), 0u);
    EXPECT_EQ(SerializedBlock(fresh), FormatBlockBytes().bytes());

    const CFormatBlock parsed = ParsedBlock(SerializedBlock(fresh));
    EXPECT_EQ(parsed.GetValue(FormatField::cardModelId), 0u);
    EXPECT_EQ(parsed.GetModelNumber(), 15);
    EXPECT_EQ(parsed.GetModelCode(), 0x245u);
    EXPECT_EQ(parsed.GetText(FormatField::headMagic), CFormatBlock::kMagicText);
    EXPECT_EQ(parsed.GetText(FormatField::tailMagic), CFormatBlock::kMagicText);
}

// A sector poked byte by byte at the recorder's offsets: every field lands where the recorder
// reads it, and the image writes back exactly the sector it read.
TEST(FormatBlock, GoldenSectorParsesToItsFieldsAndSerialisesBack) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    FormatBlockBytes s;
    // FormatId fills both the head byte and its tail copy, and the areas are given as inclusive
    // first and last sectors. Checksum stays last in the chain because it has to cover the bytes
    // poked before it; its argument is the sub-blocks' total.
    s.FormatId(7)
        .Counts(2, 1)
        .RecSettingsByte(0, 2)
        .RecSettingsByte(30, 3)
        .RecSettingsByte(70, 'C')
        .RecSettingsByte(71, 'A')
        .RecSettingsByte(72, 'R')
        .Password(1, 0xBEEF)
        .LogRate(0, 1)
        .Areas(931771, 1500000, 1500001, 1599999, 1600000, 1600000 + 302400 - 1)
        .Stamp(24, 3, 5, 6, 7, 8)
        .ModelId(35)
        .PassCounters(11, 0x22222222, 0xFFFFFFFF)
        .Poke8(21, 0x21)
        .Poke8(139, 0x08)
        .Poke16(141, 0x1234)
        .Poke8(184, 0x5A)
        .Poke32(256, 0xDEADBEEF)
        .Poke8(290, 0x11)
        .Poke16(294, 0x4321)
        .Poke8(306 + 21, 0x77)
        .Poke16(306 + 28, 0xCAFE)
        .Poke16(412, 0x0412)
        .Poke32(414, 0x01020304)
        .Poke32(442, 0x0A0B0C0D)
        .Poke8(509, 0xA1)
        .Poke8(510, 0xA2)
        .Checksum(0x1357);

    const CFormatBlock block = ParsedBlock(s.bytes());
    EXPECT_EQ(block.GetValue(FormatField::formatId), 7u);
    EXPECT_EQ(block.GetValue(FormatField::tailFormatId), 7u);
    EXPECT_EQ(block.GetValue(FormatField::subBlockCount), 2u);
    EXPECT_EQ(block.GetValue(FormatField::extraSetCount), 1u);
    EXPECT_EQ(block.GetValue(FormatField::option21), 0x21u);
    // The recording settings begin at block byte 32, so settings byte 0 is what GetByte31 returns,
    // and settings bytes 70 to 72 open the text at block byte 102.
    EXPECT_EQ(block.GetByte31(), 2);
    EXPECT_EQ(block.GetRecSettings().GetByte(CRecSettings::kRecordingKinds), 3);
    EXPECT_EQ(block.GetText101(), "CAR");
    EXPECT_EQ(block.GetValue(FormatField::passwordFlag), 1u);
    EXPECT_EQ(block.GetValue(FormatField::passwordCode), 0xBEEFu);
    EXPECT_EQ(block.GetValue(FormatField::option139), 0x08u);
    EXPECT_EQ(block.GetValue(FormatField::option141), 0x1234u);
    EXPECT_EQ(block.GetValue(FormatField::logRateUnit), 0u);
    EXPECT_EQ(block.GetValue(FormatField::logRateCount), 1u);
    EXPECT_EQ(block.GetValue(FormatField::option184), 0x5Au);
    EXPECT_EQ(block.GetValue(FormatField::option256), 0xDEADBEEFu);
    EXPECT_EQ(block.GetSettingsRec16().GetByte(0), 0x11);
    EXPECT_EQ(block.GetSettingsRec16().GetWord(4), 0x4321);
    EXPECT_EQ(block.GetSettingsRec30().GetByte(21), 0x77);
    EXPECT_EQ(block.GetSettingsRec30().GetWord(28), 0xCAFE);
    EXPECT_EQ(block.GetValue(FormatField::option412), 0x0412u);
    EXPECT_EQ(block.GetValue(FormatField::areaCStart), 0x01020304u);
    EXPECT_EQ(block.GetValue(FormatField::areaFEnd), 0x0A0B0C0Du);
    EXPECT_EQ(block.GetValue(FormatField::normalAreaStart), 931771u);
    EXPECT_EQ(block.GetValue(FormatField::normalAreaEnd), 1500000u);
    EXPECT_EQ(block.GetValue(FormatField::eventAreaStart), 1500001u);
    EXPECT_EQ(block.GetValue(FormatField::eventAreaEnd), 1599999u);
    EXPECT_EQ(block.GetValue(FormatField::logAreaStart), 1600000u);
    EXPECT_EQ(block.GetValue(FormatField::logAreaEnd), 1902399u);
    EXPECT_EQ(block.GetStampTime(), CTime(2024, 3, 5, 6, 7, 8));
    EXPECT_EQ(block.GetValue(FormatField::normalPassCounter), 11u);
    EXPECT_EQ(block.GetValue(FormatField::eventPassCounter), 0x22222222u);
    EXPECT_EQ(block.GetValue(FormatField::logPassCounter), 0xFFFFFFFFu);
    EXPECT_EQ(block.GetValue(FormatField::optionBlock509), 0xA2A1u);
    EXPECT_EQ(block.GetText(FormatField::headMagic), "QL_FORMAT_1.01__");
    EXPECT_EQ(block.GetText(FormatField::tailMagic), "QL_FORMAT_1.01__");

    // Stored identifier 35 is model 49 (not 50); seven days of log area at two records per second.
    EXPECT_EQ(block.GetModelNumber(), 49);
    EXPECT_EQ(block.GetModelCode(), 0x164C5u);
    // The 302400 sectors doubled, then divided by count + 1 = 2, give 302400. That lies between
    // the 36-hour threshold of 259200 and the 84-hour one of 604800, hence class 7.
    EXPECT_EQ(block.GetLogPeriodClass(), 7);

    EXPECT_EQ(block.GetByteSum(), s.SummedBytes());
    EXPECT_EQ(block.GetValue(FormatField::checksum), fixtures::PeekU16(s.bytes(), 18));
    EXPECT_EQ(SerializedBlock(block), s.bytes());

    // Recomputing the checksum with the same sub-block total reproduces the stored word.
    CFormatBlock recomputed = block;
    // The stored word is cleared first; otherwise an update that did nothing would still compare
    // equal.
    recomputed.SetWord(FormatField::checksum, 0);
    recomputed.UpdateChecksumWithSubBlocks(0x1357);
    EXPECT_EQ(SerializedBlock(recomputed), s.bytes());
}

// Serialize returns the offset just past what it wrote, here 512 + 512 = 1024, or no value when
// the sector does not fit. The 0xEE filler shows up any byte written by a refused call or outside
// the target range.
TEST(FormatBlock, SerialisesAtAnOffsetAndNeverOutsideTheBuffer) {
    FormatBlockBytes s;
    s.FormatId(3).ModelId(41).Checksum();
    const CFormatBlock block = ParsedBlock(s.bytes());

    Bytes two = fixtures::MakeBytes(1024, 0xEE);
    EXPECT_EQ(block.Serialize(two, 512), std::optional<std::size_t>(1024));
    EXPECT_EQ(fixtures::PeekBytes(two, 512, 512), s.bytes());
    EXPECT_EQ(fixtures::PeekBytes(two, 0, 512), fixtures::MakeBytes(512, 0xEE));

    // In 1024 bytes, 512 is the last offset that fits; 513 would end at 1025. Adding 512 to the
    // largest size_t wraps to 511, so a bounds check written as offset + 512 <= size would wrongly
    // accept it.
    for (std::size_t offset :
         {std::size_t{513}, std::size_t{1024}, std::size_t{2000}, std::numeric_limits<std::size_t>::max()}) {
        Bytes buffer = fixtures::MakeBytes(1024, 0xEE);
        EXPECT_EQ(block.Serialize(buffer, offset), std::nullopt) << offset;
        EXPECT_EQ(buffer, fixtures::MakeBytes(1024, 0xEE));
    }
    Bytes short_buffer = fixtures::MakeBytes(511, 0xEE);
    EXPECT_EQ(block.Serialize(short_buffer, 0), std::nullopt);
    EXPECT_EQ(short_buffer, fixtures::MakeBytes(511, 0xEE));
}

// A failed parse must change neither the bytes nor the derived model. The other sector carries
// identifier 0, so a parse that updated the model before refusing would report 15 instead of 53,
// the model of identifier 41.
TEST(FormatBlock, ShortBufferIsAFailedParseThatLeavesTheImage) {
    FormatBlockBytes s;
    s.FormatId(9).ModelId(41).Checksum();
    CFormatBlock block = ParsedBlock(s.bytes());

    FormatBlockBytes other;
    other.FormatId(1).ModelId(0);
    EXPECT_FALSE(block.Parse(std::span(other.bytes()).first(511)));
    EXPECT_FALSE(block.Parse({}));
    EXPECT_EQ(block.GetModelNumber(), 53);
    EXPECT_EQ(SerializedBlock(block), s.bytes());
}

// Parse succeeds on a full-length sector whatever its checksum or magic says, so a caller that
// cares has to compare them itself.
TEST(FormatBlock, BadChecksumOrMagicStillParses) {
    FormatBlockBytes s;
    s.FormatId(5).ModelId(2).Checksum();
    const WORD sum = ParsedBlock(s.bytes()).GetByteSum();

    s.Poke16(FormatBlockBytes::kChecksum, 0x0BAD);
    const CFormatBlock wrongChecksum = ParsedBlock(s.bytes());
    EXPECT_EQ(wrongChecksum.GetByteSum(), sum) << "the checksum word is not summed";
    EXPECT_EQ(wrongChecksum.GetValue(FormatField::checksum), 0x0BADu);

    // The magic is 16 characters followed by a zero byte. Replacing that zero with Y yields 17
    // characters, so the tail text is not cut at a fixed length of 16.
    s.Poke8(FormatBlockBytes::kHeadMagic, 'X').Poke8(FormatBlockBytes::kTailMagic + 16, 'Y');
    const CFormatBlock wrongMagic = ParsedBlock(s.bytes());
    EXPECT_EQ(wrongMagic.GetText(FormatField::headMagic), "XL_FORMAT_1.01__");
    EXPECT_EQ(wrongMagic.GetText(FormatField::tailMagic), "QL_FORMAT_1.01__Y");
    EXPECT_EQ(wrongMagic.GetModelNumber(), 17);
    EXPECT_EQ(SerializedBlock(wrongMagic), s.bytes());
}

struct ChecksumCase {
    std::uint8_t fill;
    std::uint16_t subBlockSum;
    std::uint16_t expected;
};

// The checksum is twice the 16-bit sum of the 510 summed bytes plus the sub-block total, wrapped
// at 65536 before and after the doubling.
TEST(FormatBlock, ChecksumIsTwiceTheWrappedSum) {
    const ChecksumCase cases[] = {
        {0x00, 0x0000, 0},     {0x01, 0x0000, 1020}, // 510
        {0x80, 0x1000, 7680},                        // 65280 + 4096 = 69376 -> 3840
        {0xFF, 0x0000, 63492},                       // 130050 -> 64514, doubled 129028 -> 63492
        {0xFF, 0xFFFF, 63490},                       // 64514 + 65535 -> 64513, doubled -> 63490
        {0x00, 0x8000, 0},                           // 2 x 32768 wraps to 0
    };
    for (const ChecksumCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "fill " << int(c.fill) << " sub-blocks " << c.subBlockSum);
        Bytes sector = fixtures::MakeBytes(512, c.fill);
        // Plants a stale checksum: a sum that wrongly included bytes 18 and 19 would come out 170
        // too high (0x55 + 0x55).
        fixtures::PokeU16(sector, 18, 0x5555);
        CFormatBlock block = ParsedBlock(sector);
        EXPECT_EQ(block.GetByteSum(), static_cast<WORD>(510 * c.fill));

        ASSERT_TRUE(block.UpdateChecksumWithSubBlocks(c.subBlockSum));
        EXPECT_EQ(block.GetValue(FormatField::checksum), c.expected);
        // After the update the byte sum includes the sub-block share, so it is no longer the sum
        // of the block's own bytes: for fill 0x80 with 0x1000 it reads 3840, not 65280.
        EXPECT_EQ(block.GetByteSum(), static_cast<WORD>(510 * c.fill + c.subBlockSum));
        const Bytes out = SerializedBlock(block);
        EXPECT_EQ(out[18], c.expected & 0xFF);
        EXPECT_EQ(out[19], c.expected >> 8);

        // UpdateChecksum must equal an update with a sub-block total of zero. It runs on a newly
        // parsed block because the first one already holds the new checksum.
        if (c.subBlockSum == 0) {
            CFormatBlock plain = ParsedBlock(sector);
            ASSERT_TRUE(plain.UpdateChecksum());
            EXPECT_EQ(plain.GetValue(FormatField::checksum), c.expected);
        }
    }
}

// With the sub-blocks' sums as the starting value, the checksum is the plain byte sum over the
// block, its mirror, its sub-blocks and their mirrors, the checksum word alone excepted.
TEST(FormatBlock, ChecksumCoversBlockMirrorAndSubBlocks) {
    FormatBlockBytes s;
    for (std::size_t i = 0; i < 512; ++i) {
        s.bytes()[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    Bytes sub1 = fixtures::MakeBytes(512), sub2 = fixtures::MakeBytes(512);
    for (std::size_t i = 0; i < 512; ++i) {
        sub1[i] = static_cast<std::uint8_t>(i * 13 + 200);
        sub2[i] = static_cast<std::uint8_t>(255 - i);
    }
    const auto subTotal =
        static_cast<WORD>(fixtures::ByteSum(sub1, 0, 512) + fixtures::ByteSum(sub2, 0, 512));
    CFormatBlock block = ParsedBlock(s.bytes());
    block.UpdateChecksumWithSubBlocks(subTotal);

    const Bytes written = SerializedBlock(block);
    WORD everything = 0;
    // Each pass adds the same 510 + 512 + 512 bytes, once for the originals and once for the
    // mirrors. The doubling inside the update stands in for the second pass. Summing bytes 0 to 17
    // and 20 to 511 leaves out the checksum word.
    for (int copy = 0; copy < 2; ++copy) {
        everything = static_cast<WORD>(everything + fixtures::ByteSum(written, 0, 18) +
                                       fixtures::ByteSum(written, 20, 492) + fixtures::ByteSum(sub1, 0, 512) +
                                       fixtures::ByteSum(sub2, 0, 512));
    }
    EXPECT_EQ(block.GetValue(FormatField::checksum), everything);
}

// AddToSum continues the total passed in instead of starting at zero. Bytes 0 and 511 mark both
// ends of the summed range; counting the two checksum bytes as well would add 510 and give 766.
TEST(FormatBlock, RunningSumWrapsAndSkipsOnlyTheChecksum) {
    Bytes sector = fixtures::MakeBytes(512, 0);
    sector[0] = 0xFF;
    sector[18] = 0xFF;
    sector[19] = 0xFF;
    sector[511] = 0x02;
    const CFormatBlock block = ParsedBlock(sector);
    WORD sum = 0xFFFF;
    block.AddToSum(sum);
    EXPECT_EQ(sum, 0x0100) << "65535 + 255 + 2 wraps to 256";
}

// Start and end are inclusive, so the log area has end - start + 1 sectors in 32-bit arithmetic.
// The v in the row notes is twice that size, divided by count + 1 when the unit is 0.
struct PeriodCase {
    std::uint8_t unit;
    std::uint16_t count;
    std::uint32_t start;
    std::uint32_t end;
    BYTE expected;
};

// The classes are codes, not a rising scale. Below 172800 the result drops to 0, yet the tiny
// values v = 2 and v = 0 give class 3, while v = 4 gives 0 again.
TEST(FormatBlock, RecordablePeriodClassFollowsTheLogAreaAndRate) {
    // For 100..0 the size wraps to 4294967197 sectors, hence top class 9. In the last row the size
    // wraps to 0, and count + 1 would also be 0 in 16 bits, so a WORD divisor would divide by
    // zero.
    const PeriodCase cases[] = {
        {0, 0, 1000, 1000 + 86399, 4}, // v = 172800
        {0, 0, 1000, 1000 + 86398, 0}, // one sector fewer
        {0, 0, 1000, 1000, 3},         // one sector: v = 2
        {0, 0, 1000, 1001, 0},         // v = 4
        {0, 1, 1000, 1001, 3},         // v = 4 / 2
        {0, 0, 100, 0, 9},             // the end below the start wraps to a huge area
        {0, 2, 0, 3 * 86400 - 1, 4},   // 518400 / 3 = 172800
        {1, 2, 0, 3 * 86400 - 1, 7},   // per minute: the count does not divide
        {2, 0xFFFF, 0, 86400 - 1, 4},  // per hour: not divided either
        {0, 0xFFFF, 0, 0xFFFFFFFF, 3}, // v wraps to 0
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << int(c.unit) << " count " << c.count << " area "
                                        << c.start << ".." << c.end);
        FormatBlockBytes s;
        s.LogRate(c.unit, c.count).Areas(0, 0, 0, 0, c.start, c.end);
        const CFormatBlock block = ParsedBlock(s.bytes());
        EXPECT_EQ(block.GetRecordablePeriodClass(), c.expected);
        EXPECT_EQ(block.GetLogPeriodClass(), c.expected);
    }
}

// Each class starts at 2 x H x 3600 for the hours H that the area layout gives it.
TEST(FormatBlock, RecordablePeriodClassThresholds) {
    struct Threshold {
        std::uint32_t hours;
        BYTE atThreshold;
        BYTE justBelow;
    };
    // The justBelow of a row is the atThreshold of the next, so the rows walk down the classes
    // without a gap and end in 0. For 24 hours the threshold is 2 x 24 x 3600 = 172800; one sector
    // fewer gives 172798.
    const Threshold thresholds[] = {{720, 9, 6}, {480, 6, 8}, {252, 8, 2}, {240, 2, 5},
                                    {168, 5, 1}, {84, 1, 7},  {36, 7, 4},  {24, 4, 0}};
    for (const Threshold& t : thresholds) {
        SCOPED_TRACE(testing::Message() << t.hours << " hours");
        FormatBlockBytes s;
        s.Areas(0, 0, 0, 0, 5000, 5000 + t.hours * 3600 - 1);
        EXPECT_EQ(ParsedBlock(s.bytes()).GetRecordablePeriodClass(), t.atThreshold);
        s.Areas(0, 0, 0, 0, 5000, 5000 + t.hours * 3600 - 2);
        EXPECT_EQ(ParsedBlock(s.bytes()).GetRecordablePeriodClass(), t.justBelow);
    }
}

// For unit 0 the result is count + 1 held in a WORD: 59 gives 60, and 0xFFFF wraps to 0. The other
// units give 0 as well, so the result must be checked before it is used as a divisor.
TEST(FormatBlock, IntervalCountIsPerSecondOnly) {
    struct Case {
        std::uint8_t unit;
        std::uint16_t count;
        WORD expected;
    };
    for (const Case& c :
         {Case{0, 0, 1}, Case{0, 59, 60}, Case{0, 0xFFFF, 0}, Case{1, 59, 0}, Case{2, 0, 0}}) {
        FormatBlockBytes s;
        s.LogRate(c.unit, c.count);
        EXPECT_EQ(ParsedBlock(s.bytes()).GetIntervalCount(), c.expected) << int(c.unit) << " " << c.count;
    }
}

// Every single-setting reader reads the block byte one above the number in its name.
TEST(FormatBlock, AccessorsReadTheBytesTheirNamesCount) {
    struct Accessor {
        const char* name;
        std::size_t byte;
        int width;
        std::function<DWORD(const CFormatBlock&)> read;
    };
    const std::vector<Accessor> accessors = {
        {"GetByte31", 32, 1, [](const CFormatBlock& b) { return b.GetByte31(); }},
        {"GetWord38", 39, 2, [](const CFormatBlock& b) { return b.GetWord38(); }},
        {"GetWord44", 45, 2, [](const CFormatBlock& b) { return b.GetWord44(); }},
        {"GetWord46", 47, 2, [](const CFormatBlock& b) { return b.GetWord46(); }},
        {"GetWord52", 53, 2, [](const CFormatBlock& b) { return b.GetWord52(); }},
        {"GetWord54", 55, 2, [](const CFormatBlock& b) { return b.GetWord54(); }},
        {"GetByte57", 58, 1, [](const CFormatBlock& b) { return b.GetByte57(); }},
        {"GetByte58", 59, 1, [](const CFormatBlock& b) { return b.GetByte58(); }},
        {"GetByte59", 60, 1, [](const CFormatBlock& b) { return b.GetByte59(); }},
        {"GetWord63", 64, 2, [](const CFormatBlock& b) { return b.GetWord63(); }},
        {"GetByte70", 71, 1, [](const CFormatBlock& b) { return b.GetByte70(); }},
        {"GetByte71", 72, 1, [](const CFormatBlock& b) { return b.GetByte71(); }},
        {"GetByte72", 73, 1, [](const CFormatBlock& b) { return b.GetByte72(); }},
        {"GetByte73", 74, 1, [](const CFormatBlock& b) { return b.GetByte73(); }},
        {"GetByte79", 80, 1, [](const CFormatBlock& b) { return b.GetByte79(); }},
        {"GetUInt445", 446, 4, [](const CFormatBlock& b) { return b.GetUInt445(); }},
        {"GetUInt453", 454, 4, [](const CFormatBlock& b) { return b.GetUInt453(); }},
        {"GetUInt461", 462, 4, [](const CFormatBlock& b) { return b.GetUInt461(); }},
        {"GetUInt465", 466, 4, [](const CFormatBlock& b) { return b.GetUInt465(); }},
    };
    // Every field at once with a value of its own, so a reader one byte off reads a neighbour.
    FormatBlockBytes s;
    std::vector<DWORD> expected;
    for (std::size_t i = 0; i < accessors.size(); ++i) {
        const Accessor& a = accessors[i];
        // The seed rises with the index and becomes the top byte of the value. GetWord38, index 1,
        // expects 0x11C3, stored as C3 11; GetUInt445, index 15, expects 0x1FC3B2A1, stored as A1
        // B2 C3 1F. The lower bytes differ from the seed, so a swapped byte order fails too.
        const auto seed = static_cast<DWORD>(0x10 + i);
        const DWORD value =
            a.width == 1 ? seed : (a.width == 2 ? (seed << 8 | 0xC3) : (seed << 24 | 0x00C3B2A1));
        expected.push_back(value);
        for (int b = 0; b < a.width; ++b) {
            s.Poke8(a.byte + b, static_cast<std::uint8_t>(value >> (8 * b)));
        }
    }
    // The text fills bytes 102 to 125 completely, so its reader must stop at the field width; one
    // that searched for a terminator would run on into the Z.
    fixtures::PokeText(s.bytes(), 102, "SDCARD-0123456789ABCDEFG"); // 24 bytes, no NUL
    s.Poke8(126, 'Z');                                              // the next text's first byte
    const CFormatBlock block = ParsedBlock(s.bytes());
    for (std::size_t i = 0; i < accessors.size(); ++i) {
        EXPECT_EQ(accessors[i].read(block), expected[i]) << accessors[i].name;
    }
    EXPECT_EQ(block.GetText101(), "SDCARD-0123456789ABCDEFG");
}

// A value too wide for its field is refused whole instead of being truncated: a word for the
// one-byte format id, a 32-bit value for the password word. The settings records stay closed to
// the generic calls, as SetByte on recSettings and GetBytes on settingsRec30 show; they are edited
// through their own objects, such as GetRecSettings.
TEST(FormatBlock, SettersWriteOnlyIntoFieldsWideEnough) {
    CFormatBlock block;
    EXPECT_FALSE(block.SetWord(FormatField::formatId, 0x1234));
    EXPECT_FALSE(block.SetUInt(FormatField::passwordCode, 0x12345678));
    EXPECT_FALSE(block.SetByte(FormatField::recSettings, 1));
    EXPECT_TRUE(block.GetBytes(FormatField::settingsRec30).empty());
    EXPECT_FALSE(block.SetBytes(FormatField::optionBlock25, fixtures::MakeBytes(8, 1)));
    EXPECT_EQ(SerializedBlock(block), FormatBlockBytes().bytes()) << "a refused write changes nothing";

    EXPECT_TRUE(block.SetUInt(FormatField::logPassCounter, 0x11223344));
    EXPECT_TRUE(block.SetWord(FormatField::option412, 0xA55A));
    EXPECT_TRUE(block.SetBytes(FormatField::optionBlock25, fixtures::MakeBytes(3, 9)));
    FormatBlockBytes expected;
    expected.PassCounters(0, 0, 0x11223344).Poke16(412, 0xA55A).Poke8(25, 9).Poke8(26, 9).Poke8(27, 9);
    EXPECT_EQ(SerializedBlock(block), expected.bytes());
}

// 06:07:08 on 5 March in Tokyo is 21:07:08 on 4 March in UTC, so a stamp stored in UTC would hold
// day 4 and hour 21. The year byte counts from 2000.
TEST(FormatBlock, StampTimeIsStoredAsLocalCalendarBytes) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    CFormatBlock block;
    ASSERT_TRUE(block.SetStampTime(CTime(2024, 3, 5, 6, 7, 8)));
    FormatBlockBytes expected;
    expected.Stamp(24, 3, 5, 6, 7, 8);
    EXPECT_EQ(SerializedBlock(block), expected.bytes());

    FormatBlockBytes bad;
    // Month 13 must read as CTime(0), not roll over into January of the next year.
    bad.Stamp(24, 13, 5, 6, 7, 8);
    EXPECT_EQ(ParsedBlock(bad.bytes()).GetStampTime(), CTime(0));
}

struct ModelIdCase {
    std::uint32_t storedId;
    int modelNumber;
    UINT modelCode;
};

// Identifiers need a table, not an offset: 0 gives 15 and 33 gives 48, both 15 higher, but 34
// gives 51 and 35 gives 49. Gaps such as 21 parse to -1 with code 0, while all bits set gives -2.
// With 0x100, a lookup by the low byte alone would find identifier 0 and report model 15.
TEST(FormatBlock, StoredModelIdentifiersParseToModels) {
    const ModelIdCase cases[] = {
        {0, 15, 0x245},    {20, 35, 0x6445},    {21, -1, 0},         {22, -1, 0},         {23, 38, 0x46CD},
        {24, -1, 0},       {27, -1, 0},         {28, 43, 0x74C5},    {33, 48, 0x64C5},    {34, 51, 0x74C5},
        {35, 49, 0x164C5}, {36, 52, 0x5ADB},    {37, -1, 0},         {38, 54, 0x44C1},    {39, 55, 0x44C5},
        {40, 56, 0x1C6C5}, {41, 53, 0x5ADB},    {42, -1, 0},         {48, 64, 0x16CC5},   {49, -1, 0},
        {0x100, -1, 0},    {0x80000000, -1, 0}, {0xFFFFFFFE, -1, 0}, {0xFFFFFFFF, -2, 0},
    };
    for (const ModelIdCase& c : cases) {
        FormatBlockBytes s;
        s.ModelId(c.storedId);
        const CFormatBlock block = ParsedBlock(s.bytes());
        EXPECT_EQ(block.GetModelNumber(), c.modelNumber) << c.storedId;
        EXPECT_EQ(block.GetModelCode(), c.modelCode) << c.storedId;
    }
}

// SetModel stores the model's identifier, and reading it back gives the same model; the model
// code gains only the bits that reading adds for a few identifiers.
TEST(FormatBlock, SetModelThenParseGivesTheModelBack) {
    for (const CardModelEntry& entry : CardModelTable()) {
        SCOPED_TRACE(testing::Message() << "model " << entry.modelNumber);
        CFormatBlock block;
        ASSERT_TRUE(block.SetModel(entry.modelNumber));
        EXPECT_EQ(block.GetModelNumber(), entry.modelNumber);
        EXPECT_EQ(block.GetModelCode(), entry.modelCode);
        const Bytes sector = SerializedBlock(block);
        EXPECT_EQ(fixtures::PeekU32(sector, FormatBlockBytes::kModelId), entry.storedId);

        const CFormatBlock parsed = ParsedBlock(sector);
        EXPECT_EQ(parsed.GetModelNumber(), entry.modelNumber);
        // The first check demands exactly the entry's extra bits, the second that none of its own
        // bits is lost. Plain equality would fail wherever parseExtraBits is not zero.
        EXPECT_EQ(parsed.GetModelCode() & ~entry.modelCode, entry.parseExtraBits);
        EXPECT_EQ(parsed.GetModelCode() & entry.modelCode, entry.modelCode);
    }
}

// A refused model leaves number, code and stored identifier at the earlier model 53. The unknown
// model -1 cannot be stored, whereas -2 is written as 0xFFFFFFFF and survives a round trip.
TEST(FormatBlock, SetModelRefusesModelsWithoutIdentifier) {
    CFormatBlock block;
    ASSERT_TRUE(block.SetModel(53));
    for (int model : {-1, -3, 0, 5, 14, 36, 37, 39, 40, 41, 42, 44, 46, 47, 50, 57, 61, 65, 1000}) {
        EXPECT_FALSE(block.SetModel(model)) << model;
    }
    EXPECT_EQ(block.GetModelNumber(), 53);
    EXPECT_EQ(block.GetModelCode(), 0x5ADBu);
    EXPECT_EQ(block.GetValue(FormatField::cardModelId), 41u);

    ASSERT_TRUE(block.SetModel(-2));
    EXPECT_EQ(block.GetModelNumber(), -2);
    EXPECT_EQ(block.GetModelCode(), 0u);
    EXPECT_EQ(fixtures::PeekBytes(SerializedBlock(block), 476, 4), Bytes({255, 255, 255, 255}));
    EXPECT_EQ(ParsedBlock(SerializedBlock(block)).GetModelNumber(), -2);
}

TEST(FormatBlock, CopiesAreWholeAndIndependent) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    FormatBlockBytes s;
    s.FormatId(4).ModelId(44).RecSettingsByte(48, 3).Areas(1, 2, 3, 4, 100, 100 + 86399).Checksum(7);
    CFormatBlock source = ParsedBlock(s.bytes());
    // These three settings live beside the image: the serialised copy still equals the original
    // sector after they are set. A copy that took just the 512 bytes would lose them.
    source.SetSelfAdjustPresent(true);
    source.SetLocalTime(true, CTime(2024, 1, 2, 3, 4, 5));
    source.SetLed(true, 2);

    CFormatBlock copy(source);
    EXPECT_EQ(SerializedBlock(copy), s.bytes());
    EXPECT_EQ(copy.GetModelNumber(), 59);
    EXPECT_EQ(copy.GetModelCode(), 0x464Fu);
    EXPECT_EQ(copy.GetByteSum(), source.GetByteSum());
    EXPECT_EQ(copy.GetLogPeriodClass(), 4);
    EXPECT_TRUE(copy.IsSelfAdjustPresent());
    EXPECT_TRUE(copy.IsLocalTimeRead());
    EXPECT_EQ(copy.GetLocalTime(), CTime(2024, 1, 2, 3, 4, 5));
    EXPECT_TRUE(copy.GetLedFileFlag());
    EXPECT_EQ(copy.GetLedValue(), 2);

    copy.SetModel(58);
    copy.SetByte(FormatField::formatId, 5);
    copy.GetRecSettings().SetByte(CRecSettings::kBeep, 12);
    // Class 9 contradicts the log area, whose 86400 sectors work out to class 4. Finding 9 again
    // in the assigned block shows that the class is copied, not recalculated.
    copy.SetLogPeriodClass(9);
    EXPECT_EQ(source.GetModelNumber(), 59);
    EXPECT_EQ(source.GetByte79(), 3);
    EXPECT_EQ(source.GetLogPeriodClass(), 4);
    EXPECT_EQ(SerializedBlock(source), s.bytes());

    CFormatBlock assigned;
    assigned = copy;
    EXPECT_EQ(SerializedBlock(assigned), SerializedBlock(copy));
    EXPECT_EQ(assigned.GetModelNumber(), 58);
    EXPECT_EQ(assigned.GetLogPeriodClass(), 9);
}

TEST(CardPassword, EncodingIsReversibleForEveryWord) {
    // The counter must be wider than a WORD: a 16-bit value is always <= 0xFFFF, so the loop would
    // not end. ASSERT stops at the first mismatch instead of reporting up to 65536 of them.
    for (std::uint32_t value = 0; value <= 0xFFFF; ++value) {
        const auto word = static_cast<WORD>(value);
        ASSERT_EQ(DecodeCardPassword(EncodeCardPassword(word)), word) << value;
    }
}

// The text is turned into a number, and the encoded form of that number is what the image holds;
// GetPasswordText decodes it again. Setting text also raises the password flag.
TEST(FormatBlock, PasswordTextIsStoredEncoded) {
    CFormatBlock block;
    block.SetPasswordText("4821");
    EXPECT_EQ(block.GetValue(FormatField::passwordFlag), 1u);
    EXPECT_EQ(block.GetValue(FormatField::passwordCode), EncodeCardPassword(4821));
    const CFormatBlock parsed = ParsedBlock(SerializedBlock(block));
    EXPECT_EQ(parsed.GetPasswordText(), "4821");

    for (int password : {1000, 5000, 9999}) {
        block.SetPasswordText(CStringFormat("%d", password));
        EXPECT_EQ(block.GetPasswordText(), CStringFormat("%d", password));
    }

    // An empty text removes the password. The code is cleared along with the flag, so the old
    // encoded word does not stay behind in the image.
    block.SetPasswordText("");
    EXPECT_EQ(block.GetValue(FormatField::passwordFlag), 0u);
    EXPECT_EQ(block.GetValue(FormatField::passwordCode), 0u);
}

} // namespace
