/*
 * Checks how a chunk header is rebuilt from a frame's sensor block, and how log and recording
 * entries copy. For the header, plain fields become a sector image, the image is parsed into a
 * block, the block fills a header, and the header is serialized again so that single bytes can be
 * compared at fixed offsets. An end flag picks whether the end or the start header is made. The
 * entry tests change one object after a copy, an assignment or a removal and look at what the
 * other then holds.
 */
#include "loading/entry_operations.h"
#include "records/ql_log_list.h"
#include "records/ql_rec_list.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using fixtures::Bytes;

CSensorBlock BlockOf(const fixtures::SensorBlockFields& fields) {
    CSensorBlock block;
    // The fields pass through a sector image and Parse, so a test depends on the block's byte
    // layout as well as on the header code.
    block.Parse(fixtures::SensorBlockSector(fields));
    return block;
}

// The header's sector image, read back byte by byte.
Bytes SectorOf(const CChunkHeader& header) {
    Bytes sector = fixtures::MakeSector();
    header.Serialize(sector);
    return sector;
}

// A valid frame block that the tests take as it is or change in one field. The expected values
// further down are these numbers, so a change here must be followed there.
fixtures::SensorBlockFields FrameBlock() {
    fixtures::SensorBlockFields fields;
    fields.tag = 0xFFFFD101;
    fields.blockId = 7;
    fields.kind = 2;
    fields.frameInfo.formatId = 9;
    fields.frameInfo.secondDateTime = {24, 2, 29, 13, 5, 9, 0};
    fields.frameInfo.chunkType = 2; // the camera channel
    fields.frameInfo.rateUnit = 1;
    fields.frameInfo.frameRate = 15;
    fields.recordingId = 0x1234;
    // Negative on purpose: the header must keep the sign, which the test compares as the unsigned
    // word 0xFFFFF1F0.
    fields.timeCorrection = -3600;
    fields.timeCorrectionKey = 0xCAFE;
    fields.uintA = 500; // head block of the frame
    fields.uintB = 530; // tail block of the frame
    fields.uint440 = 1000;
    fields.sequence = 41;
    fields.headerId = 0x77;
    return fields;
}

TEST(FillChunkHeaderFromSensorBlock, MakesTheMissingEndOrStartHeader) {
    // Pins the local time zone for the test, so the expected date-time does not hang on the
    // machine's setting.
    fixtures::ScopedTimeZone tokyo("Asia/Tokyo");
    struct Case {
        BYTE endFlag;
        std::uint32_t tag;
        std::uint32_t firstSector;
        std::size_t timeAt;      // the date-time that gets the block's time
        std::size_t untouchedAt; // the other one
    };
    // The end header expects sector 998, two below the block's uint440 of 1000; the start header
    // expects 500, which is uintA. The two date-times lie seven bytes apart, at 488 and 495, and
    // each case fills just one.
    const Case cases[] = {
        {1, 0xFFFFD106, 998, 495, 488},
        {0, 0xFFFFD105, 500, 488, 495},
    };
    for (const Case& c : cases) {
        CChunkHeader header;
        ASSERT_TRUE(FillChunkHeaderFromSensorBlock(BlockOf(FrameBlock()), c.endFlag, header));
        const Bytes sector = SectorOf(header);
        // Cast to int because a BYTE would be printed as a character.
        SCOPED_TRACE(int(c.endFlag));
        EXPECT_EQ(fixtures::PeekU32(sector, 0), c.tag);
        EXPECT_EQ(fixtures::PeekU32(sector, 480), c.firstSector);
        // 13:05:09 comes out as it went in: the correction of -3600 is carried in its own field
        // and not applied to the time.
        EXPECT_EQ(fixtures::PeekBytes(sector, c.timeAt, 6), (Bytes{24, 2, 29, 13, 5, 9}));
        EXPECT_EQ(fixtures::PeekBytes(sector, c.untouchedAt, 6), Bytes(6, 0));
        EXPECT_EQ(fixtures::PeekU32(sector, 428), 0xCAFEu); // area word
        EXPECT_EQ(fixtures::PeekU32(sector, 143), static_cast<std::uint32_t>(-3600));
        EXPECT_EQ(fixtures::PeekU8(sector, 160), 9);    // format id
        EXPECT_EQ(fixtures::PeekU8(sector, 12), 2);     // kind
        EXPECT_EQ(fixtures::PeekU8(sector, 131), 2);    // channel
        EXPECT_EQ(fixtures::PeekU32(sector, 504), 41u); // pass number
        EXPECT_EQ(fixtures::PeekU32(sector, 156), 0x1234u);
        EXPECT_EQ(fixtures::PeekU16(sector, 22), 80);
        EXPECT_EQ(fixtures::PeekU8(sector, 24), 1);
        EXPECT_EQ(fixtures::PeekU8(sector, 25), 8);
        EXPECT_TRUE(header.IsSynthesised());
    }
}

// The tail block 530 belongs to the end header alone, and the block id 7 to the start header
// alone.
TEST(FillChunkHeaderFromSensorBlock, EndAndStartOnlyTouchTheirOwnSectors) {
    CChunkHeader end;
    FillChunkHeaderFromSensorBlock(BlockOf(FrameBlock()), 1, end);
    const Bytes endSector = SectorOf(end);
    EXPECT_EQ(fixtures::PeekU32(endSector, 484), 530u);
    EXPECT_EQ(fixtures::PeekU32(endSector, 8), 0u); // no position mark from an end header
    EXPECT_EQ(fixtures::PeekU8(endSector, 132), 0);

    CChunkHeader start;
    FillChunkHeaderFromSensorBlock(BlockOf(FrameBlock()), 0, start);
    const Bytes startSector = SectorOf(start);
    EXPECT_EQ(fixtures::PeekU32(startSector, 484), 0u);
    EXPECT_EQ(fixtures::PeekU32(startSector, 8), 7u);
    EXPECT_EQ(fixtures::PeekU8(startSector, 132), 1);

    // With block id 0 the byte at 132 stays 0, where id 7 set it to 1.
    fixtures::SensorBlockFields first = FrameBlock();
    first.blockId = 0;
    CChunkHeader fromFirstFrame;
    FillChunkHeaderFromSensorBlock(BlockOf(first), 0, fromFirstFrame);
    EXPECT_EQ(fixtures::PeekU8(SectorOf(fromFirstFrame), 132), 0);
}

// A month of 13 does not make the fill fail: the header still gets its end tag, but the bad month
// must not reach byte 496, the second byte of the date-time at 495.
TEST(FillChunkHeaderFromSensorBlock, AnImpossibleDateLeavesNoRealTime) {
    fixtures::SensorBlockFields fields = FrameBlock();
    fields.frameInfo.secondDateTime.month = 13;
    CChunkHeader header;
    EXPECT_TRUE(FillChunkHeaderFromSensorBlock(BlockOf(fields), 1, header));
    EXPECT_NE(fixtures::PeekU8(SectorOf(header), 496), 13);
    EXPECT_EQ(header.GetTag(), 0xFFFFD106u);
}

// Entries move inside their lists (a removed recording shifts the later ones down); every copy
// must carry the whole entry, never keep parts of the entry it replaces.
TEST(ListEntries, CopiesAndAssignmentsCarryTheWholeLog) {
    CQLLogList two;
    two.AddPiece("a.qlog", 1, 10, 100);
    two.AddPiece("b.qlog", 2, 20, 200);
    CQLLogList one;
    // The target already holds a piece, so an assignment that appended would end with three names
    // instead of two.
    one.AddPiece("c.qlog", 3, 30, 300);

    const CQLLogList copy(two);
    EXPECT_EQ(copy.GetFileNames().GetSize(), 2);
    one = two;
    ASSERT_EQ(one.GetFileNames().GetSize(), 2);
    EXPECT_EQ(one.GetFileNames()[0], "a.qlog");
    EXPECT_EQ(one.GetEndSequences()[1], 200u);

    CUnitArray<CQLLogList> list;
    list.Add(CQLLogList());
    list.Add(two);
    // Gives the entry about to be removed a piece of its own; if the shift into slot 0 merged
    // entries, x.qlog would show up beside the two names.
    list[0].AddPiece("x.qlog", 9, 90, 900);
    list.RemoveAt(0);
    ASSERT_EQ(list[0].GetFileNames().GetSize(), 2);
    EXPECT_EQ(list[0].GetFileNames()[1], "b.qlog");
}

TEST(ListEntries, SampleBuffersOfRecordings) {
    CQLRecList recording;
    EXPECT_FALSE(recording.AllocateSampleBuffers(0));
    EXPECT_EQ(recording.GetSampleCount(), 0);

    ASSERT_TRUE(recording.AllocateSampleBuffers(3));
    for (int channel = 0; channel < 4; ++channel) {
        const auto buffer = recording.GetSampleBuffer(channel);
        EXPECT_EQ(buffer.size(), 366u) << channel;
        // All 366 values must be zero, so new buffers start cleared.
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 366) << channel;
    }
    recording.GetSampleBuffer(2)[5] = 77;
    // A refused request for zero samples must leave the earlier buffers and their contents alone.
    EXPECT_FALSE(recording.AllocateSampleBuffers(0));
    EXPECT_EQ(recording.GetSampleBuffer(2)[5], 77);

    // The copy owns its buffers: writing 1 into it must leave the 77 in the original.
    CQLRecList copy(recording);
    copy.GetSampleBuffer(2)[5] = 1;
    EXPECT_EQ(recording.GetSampleBuffer(2)[5], 77);
    EXPECT_EQ(copy.GetSampleCount(), 3);

    // Assigning an entry without buffers must drop those the target had, or it would show another
    // recording's samples.
    const CQLRecList withoutBuffers;
    CQLRecList target(recording);
    target = withoutBuffers;
    EXPECT_EQ(target.GetSampleCount(), 0);
    EXPECT_TRUE(target.GetSampleBuffer(0).empty());
}

} // namespace
