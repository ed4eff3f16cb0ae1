/*
 * Takes sensor block fields through a sector image, CSensorBlock::Parse and FillFromCardRecords
 * into a CAudioRecord, then checks the bytes it writes as chunk header, chunk end, index record
 * and trailer. The same time stamp and sizes have to agree between these pieces, and an index
 * record is parsed back to close the circle. Buffers belong to the caller, and one that is too
 * short is refused.
 */
#include "records/audio_record.h"
#include "records/sensor_block.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using fixtures::Bytes;

TEST(AudioRecord, FreshRecordWritesItsDefaults) {
    CAudioRecord record;
    Bytes trailer = fixtures::MakeBytes(92);
    // Success answers 89 although GetTrailerLength is 92, so a caller can't compare the two.
    ASSERT_EQ(record.SerializeTrailer(trailer), 89);
    Bytes expected = fixtures::MakeBytes(92);
    fixtures::PokeBytes(expected, 0, Bytes{0xA0, 0x00, 0x00, 0xFF, 0x02, 0x01, 0x00, 0x00, 0x02, 0x64});
    EXPECT_EQ(trailer, expected);

    // The 0xEE fill shows which bytes the record skips: 29 to 34 keep what the caller had there,
    // so the buffer has to be cleared beforehand.
    Bytes index = fixtures::MakeBytes(35, 0xEE);
    ASSERT_EQ(record.SerializeIndexRecord(index), 35);
    EXPECT_EQ(fixtures::PeekBytes(index, 0, 5), (Bytes{0xA2, 0x00, 0x00, 0xDD, 0x02}));
    EXPECT_EQ(fixtures::PeekBytes(index, 29, 6), Bytes(6, 0xEE)) << "reserved bytes untouched";

    EXPECT_EQ(record.GetIndexRecordLength(), 35u);
    EXPECT_EQ(record.GetChunkHeaderLength(), 18u);
    EXPECT_EQ(record.GetTrailerLength(), 92u);
}

TEST(AudioRecord, ChunkFraming) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    fixtures::SensorBlockFields b;
    // The last field is a frame number, not milliseconds: at 5 frames a second, frame 2 lies at 2
    // * 200 = 400 ms.
    b.frameInfo.timeStamp = {24, 3, 10, 12, 0, 1, 2}; // a Sunday
    b.frameInfo.rateUnit = 1;
    b.frameInfo.frameRate = 5;
    CSensorBlock block;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
    CAudioRecord record;
    ASSERT_TRUE(record.FillFromCardRecords(3000, 100, block));

    // A chunk of n data bytes takes 18 + n + 2 bytes of the .add file.
    Bytes chunk = fixtures::MakeBytes(18 + 100 + 2);
    ASSERT_EQ(record.SerializeChunkHeader(chunk), 18);
    // The position passed is the end of the data, 18 + 100 = 118. The two end bytes go to 118 and
    // 119, and the new end, 120, is returned.
    EXPECT_EQ(record.SerializeChunkEnd(chunk, 18 + 100), 120u);
    EXPECT_EQ(fixtures::PeekBytes(chunk, 0, 2), (Bytes{0xFF, 0xD8}));
    EXPECT_EQ(fixtures::PeekU16(chunk, 2), 2024);
    EXPECT_EQ(fixtures::PeekU16(chunk, 6), 1) << "Sunday";
    EXPECT_EQ(fixtures::PeekU16(chunk, 16), 400) << "frame 2 at 200 ms";
    EXPECT_EQ(fixtures::PeekBytes(chunk, 118, 2), (Bytes{0xFF, 0xD9}));
    // Two bytes from 119 would end at 121, past the 120-byte buffer, so there is no result.
    EXPECT_FALSE(record.SerializeChunkEnd(chunk, 119).has_value());

    Bytes index = fixtures::MakeBytes(35);
    ASSERT_EQ(record.SerializeIndexRecord(index), 35);
    EXPECT_EQ(fixtures::PeekU32(index, 5), 3000u);
    EXPECT_EQ(fixtures::PeekU32(index, 9), 100u);
    // The index record repeats the chunk header's 16 bytes of time stamp.
    EXPECT_EQ(fixtures::PeekBytes(index, 13, 16), fixtures::PeekBytes(chunk, 2, 16));

    CAudioRecord reader;
    ASSERT_TRUE(reader.ParseIndexRecord(index));
    EXPECT_EQ(reader.GetIndexMagic(), 0xDD0000A2u);
    EXPECT_EQ(reader.GetChunkOffset(), 3000u);
    EXPECT_EQ(reader.GetDataSize(), 100u);
    EXPECT_EQ(reader.GetTimeStamp().GetWord(CDateTimeWM::kMilliseconds), 400);
    // One byte less than the 35 of an index record or the 18 of a chunk header is enough to be
    // refused.
    EXPECT_FALSE(reader.ParseIndexRecord(Bytes(34, 0)));
    Bytes small(34, 0);
    EXPECT_EQ(record.SerializeIndexRecord(small), 0);
    Bytes shortChunk(17, 0);
    EXPECT_EQ(record.SerializeChunkHeader(shortChunk), 0);
}

TEST(AudioRecord, TriggerClassAndTrailer) {
    struct Case {
        std::uint8_t flags;
        // Bit 0x02 or 0x04 gives class 2 and wins over 0x01, which gives 1 on its own; 0x08 alone
        // gives 0. So 0x05 is 2.
        std::uint8_t triggerClass;
    } cases[] = {{0x03, 2}, {0x01, 1}, {0x08, 0}, {0x04, 2}, {0x02, 2}, {0x00, 0}, {0x05, 2}};
    for (const Case& c : cases) {
        fixtures::SensorBlockFields b;
        b.frameInfo.triggerWord = c.flags;
        b.frameInfo.statusBits = 0x45;
        b.frameInfo.firstText = "CARD";
        b.frameInfo.secondText = "DEV";
        CSensorBlock block;
        ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
        CAudioRecord record;
        ASSERT_TRUE(record.FillFromCardRecords(0, 0, block));
        EXPECT_EQ(record.GetTriggerClass(), c.triggerClass) << int(c.flags);
        EXPECT_EQ(record.GetTriggerClassCopy(), c.triggerClass) << int(c.flags);
        EXPECT_EQ(record.GetSummaryBits(), 0x45);

        ASSERT_TRUE(record.SetTrailerInfo(250, 0x82));
        Bytes trailer = fixtures::MakeBytes(92);
        ASSERT_EQ(record.SerializeTrailer(trailer), 89);
        EXPECT_EQ(trailer[7], 0x82);
        EXPECT_EQ(fixtures::PeekU32(trailer, 10), 250u);
        // The texts swap order in the trailer: the second one is at 26, the first at 56, each
        // ended by a zero.
        EXPECT_EQ(fixtures::PeekBytes(trailer, 26, 4), (Bytes{'D', 'E', 'V', 0}));
        EXPECT_EQ(fixtures::PeekBytes(trailer, 56, 5), (Bytes{'C', 'A', 'R', 'D', 0}));
        EXPECT_EQ(trailer[86], c.triggerClass);
        EXPECT_EQ(trailer[88], c.triggerClass);
    }
}

} // namespace
