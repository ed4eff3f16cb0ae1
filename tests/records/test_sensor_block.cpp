/*
 * Tests CSensorBlock, a 512-byte sector holding a frame information part, settings records, times
 * and sector positions. Most tests fill a SensorBlockFields, let SensorBlockSector turn it into
 * bytes, parse them and query the block. One test parses a byte pattern instead, to compare what
 * is read, summed and written back outside the reserved ranges. The others check values the block
 * derives: validity from tag and ids, data start sectors, model index, frame rate and times that
 * depend on a correction key.
 */
#include "platform/core/index_error.h"
#include "records/sensor_block.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/records/raw_record_checks.h"

#include <gtest/gtest.h>

namespace {

using fixtures::Bytes;
using raw_checks::Ranges;

// Each pair is a first offset and an end that is no longer reserved: {69, 70} covers byte 69
// alone, as the short at 70 is a real field. All offsets count from the start of the sector, also
// those inside the frame information, where 37 is its byte 28.
const Ranges kBlockReserved = {{161, 192},
                               {196, 206},
                               {214, 218},
                               {222, 230},
                               {329, 393},
                               {400, 414},
                               {427, 428},
                               {481, 482},
                               {502, 504},
                               // inside the frame information at 9
                               {37, 38},
                               {66, 68},
                               {69, 70},
                               {79, 80}};

// Builds the block that several tests share. Neighbouring fields get different values, so that a
// getter reading the wrong offset fails.
fixtures::SensorBlockFields SampleBlock() {
    fixtures::SensorBlockFields b;
    b.blockId = 0x0BADF00D;
    b.kind = 3;
    b.frameInfo.videoFormat = 1;
    // The stamp, the second date-time and blockTime differ only in their seconds (8, 0 and 9), so
    // a test can tell from the result which of them a getter used.
    b.frameInfo.timeStamp = {24, 3, 5, 6, 7, 8, 4};
    b.frameInfo.formatId = 3;
    b.frameInfo.secondDateTime = {24, 3, 5, 6, 7, 0};
    b.frameInfo.chunkType = 1;
    b.frameInfo.resolution = 6;
    b.frameInfo.rateUnit = 1;
    b.frameInfo.frameRate = 15;
    b.frameInfo.statusBits = 0x20;
    b.frameInfo.triggerNumber = 4;
    b.frameInfo.accelX = 11;
    b.frameInfo.accelY = -22;
    b.frameInfo.accelZ = 980;
    b.frameInfo.latitude = 21300000;
    b.frameInfo.longitude = 81000000;
    b.frameInfo.firstText = "NAME";
    b.frameInfo.secondText = "SECOND";
    b.uint120 = 0x120;
    b.recordingId = 0x1444;
    b.startFlag = 1;
    b.startWord = 0x1490;
    // Negative on purpose: the getter has to keep the sign.
    b.timeCorrection = -3600;
    b.gpsTime = {2024, 3, 4, 21, 7, 8, 0xAA};
    b.timeCorrectionKey = 0x2180;
    b.byte230 = 12;
    b.blockTime = {24, 3, 5, 6, 7, 9, 0};
    b.word414 = 0x414;
    b.uintD = 4096;
    b.flag426 = 1;
    b.blockCount = 12;
    b.uintA = 5000;
    b.uintB = 5011;
    b.uint440 = 4990;
    b.dataSize = 1000;
    b.uintC = 4980;
    b.uint452 = {4452, 4456, 4460, 4464};
    b.chunkId = 0x468;
    b.sequence = 10;
    b.headerId = 0x476;
    b.modelId = 36;
    return b;
}

TEST(SensorBlock, ReadsEveryFieldAtItsOffset) {
    // Fixes the time zone, so that the stored local times and the expected CTime values do not
    // depend on the machine running the test.
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    CSensorBlock block;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(SampleBlock())));
    EXPECT_EQ(block.GetTag(), CSensorBlock::kTagHead);
    EXPECT_EQ(block.GetBlockId(), 0x0BADF00Du);
    // SampleBlock sets no tail id; the sector then carries the block id at the tail too, which is
    // what a completely written block looks like.
    EXPECT_EQ(block.GetTailBlockId(), 0x0BADF00Du);
    EXPECT_EQ(block.GetTypeByte(), 3);
    EXPECT_EQ(block.GetFormatId(), 3);
    EXPECT_EQ(block.GetByte(CSensorBlock::kFormatId), 3);
    EXPECT_EQ(block.GetUInt(CSensorBlock::kUInt120), 0x120u);
    EXPECT_EQ(block.GetRecordingId(), 0x1444u);
    EXPECT_EQ(block.GetByte(CSensorBlock::kStartFlag), 1);
    EXPECT_EQ(block.GetWord(CSensorBlock::kStartWord), 0x1490);
    EXPECT_EQ(block.GetTimeCorrection(), -3600);
    // The year takes the first two bytes, low byte first: 2024 is 0x07E8, stored as E8 07. The
    // shift binds tighter than the OR, so no brackets are needed.
    EXPECT_EQ(block.GetGpsTime().GetBytes()[0] | block.GetGpsTime().GetBytes()[1] << 8, 2024);
    EXPECT_EQ(block.GetGpsTime().GetBytes()[7], 0xAA);
    EXPECT_EQ(block.GetTimeCorrectionKey(), 0x2180u);
    EXPECT_EQ(block.GetByte(CSensorBlock::kByte230), 12);
    EXPECT_EQ(block.GetBlockDateTime().GetTime(), CTime(2024, 3, 5, 6, 7, 9));
    EXPECT_EQ(block.GetWord(CSensorBlock::kWord414), 0x414);
    EXPECT_EQ(block.GetUIntD(), 4096u);
    EXPECT_EQ(block.GetByte(CSensorBlock::kFlag426), 1);
    EXPECT_EQ(block.GetBlockCount(), 12u);
    EXPECT_EQ(block.GetUIntA(), 5000u);
    EXPECT_EQ(block.GetUIntB(), 5011u);
    EXPECT_EQ(block.GetUInt(CSensorBlock::kUInt440), 4990u);
    EXPECT_EQ(block.GetDataSize(), 1000u);
    EXPECT_TRUE(block.HasData());
    EXPECT_EQ(block.GetUIntC(), 4980u);
    EXPECT_EQ(block.GetUInt(CSensorBlock::kUInt452), 4452u);
    EXPECT_EQ(block.GetUInt(CSensorBlock::kUInt464), 4464u);
    EXPECT_EQ(block.GetChunkId(), 0x468u);
    EXPECT_EQ(block.GetSequence(), 10u);
    EXPECT_EQ(block.GetHeaderId(), 0x476u);
    EXPECT_EQ(block.GetModelId(), 36u);
    EXPECT_EQ(block.GetModelIndex(), 52);
    // Frame information fields by sector offset.
    EXPECT_EQ(block.GetByte(63), 4) << "trigger number";
    EXPECT_EQ(block.GetByte(64), 0x20) << "status bits";
    EXPECT_EQ(block.GetShort(70), 11);
    // GetShort is signed; read as a word, -22 would come back as 65514.
    EXPECT_EQ(block.GetShort(72), -22);
    EXPECT_EQ(block.GetShort(74), 980);
    EXPECT_EQ(block.GetWord(29), 15) << "frame rate";
    EXPECT_EQ(block.GetFrameInfo().GetFirstText().GetText(), "NAME");
    EXPECT_EQ(block.GetFrameInfo().GetSecondText().GetText(), "SECOND");
    // The getter returns degrees, not the stored integer 21300000; the tolerance is half a unit of
    // the fourth decimal.
    EXPECT_NEAR(block.GetFrameInfo().GetLatitude(), 35.5032, 0.00005);
    EXPECT_EQ(block.GetCachedTime(), CTime(2024, 3, 5, 6, 7, 8));
    EXPECT_EQ(block.GetFrameTime(), CTime(2024, 3, 5, 6, 7, 8));
    EXPECT_THROW(block.GetByte(161), CIndexError) << "reserved";
    // The settings record lies inside the block but is not a number field, so its offset is
    // refused; GetSettingsRec49 is the way to it.
    EXPECT_THROW(block.GetUInt(CSensorBlock::kSettingsRec49), CIndexError);
}

TEST(SensorBlock, WritesBackEveryByteButTheReservedOnesAndSums) {
    const Bytes original = raw_checks::PatternBytes(CSensorBlock::kSize, 11);
    CSensorBlock block;
    WORD sum = 0;
    ASSERT_TRUE(block.ParseWithSum(original, sum));
    // Reserved bytes are left out of the sum as well as out of the block, so a checksum over the
    // plain 512 bytes would differ from this one.
    EXPECT_EQ(sum, raw_checks::SumOutside(original, kBlockReserved));
    WORD again = 0;
    // Summing again from the parsed fields must agree with the sum taken while parsing.
    block.AddToSum(again);
    EXPECT_EQ(again, sum);
    Bytes written = fixtures::MakeSector();
    ASSERT_EQ(block.Serialize(written), CSensorBlock::kSize);
    raw_checks::ExpectSameExceptReserved(original, written, kBlockReserved);
    // The 49-byte settings record is read as well as carried.
    EXPECT_EQ(block.GetSettingsRec49().GetWord(0), fixtures::PeekU16(original, CSensorBlock::kSettingsRec49));
    EXPECT_EQ(block.GetSettingsRec16().GetByte(0), original[CSensorBlock::kSettingsRec16]);
    // Byte 21 is the last of the single-byte fields in the 30-byte record; words follow from 22.
    EXPECT_EQ(block.GetSettingsRec30().GetByte(21), original[CSensorBlock::kSettingsRec30 + 21]);
}

TEST(SensorBlock, ShortBufferIsRefused) {
    CSensorBlock block;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(SampleBlock())));
    EXPECT_FALSE(block.Parse(raw_checks::PatternBytes(100, 1)));
    // The failed parse leaves the values of the earlier one in place, so callers have to look at
    // the result and not at the fields.
    EXPECT_EQ(block.GetBlockId(), 0x0BADF00Du);
    // One byte less than a sector is already too small.
    Bytes small(511, 0);
    EXPECT_FALSE(block.Serialize(small).has_value());
}

TEST(SensorBlock, Validity) {
    // tailId is the id written at the end of the sector; without one the builder repeats blockId.
    // The four flags are the expected answers of IsValid, IsValidD101, IsIntactD102 and
    // IsValidD102.
    struct Case {
        const char* what;
        DWORD tag;
        std::optional<DWORD> tailId;
        bool valid, validD101, intactD102, validD102;
    } cases[] = {
        {"head block", 0xFFFFD101, std::nullopt, true, true, false, false},
        {"tail block", 0xFFFFD102, std::nullopt, false, false, true, true},
        {"head block half written", 0xFFFFD101, 0x99, false, false, false, false},
        {"tail block half written", 0xFFFFD102, 0x99, false, false, false, false},
        {"chunk header", 0xFFFFD103, std::nullopt, false, false, false, false},
    };
    for (const Case& c : cases) {
        fixtures::SensorBlockFields b;
        b.tag = c.tag;
        b.blockId = 0x10;
        b.tailBlockId = c.tailId;
        b.frameInfo.formatId = 3;
        b.sequence = 10;
        CSensorBlock block;
        const Bytes sector = fixtures::SensorBlockSector(b);
        // Parsing succeeds for each of these tags and for mismatched ids. Whether the sector
        // really is a sensor block is decided only by the validity methods below.
        ASSERT_TRUE(block.Parse(sector));
        SCOPED_TRACE(c.what);
        // The scans pass over a sector on its tag alone, read without the parse.
        EXPECT_EQ(CSensorBlock::TagOf(sector), block.GetTag());
        EXPECT_EQ(CSensorBlock::TagOf(sector), c.tag);
        // IsValid accepts the head tag only, and both kinds need the tail id to equal the block
        // id: with 0x10 in front and 0x99 behind, all four answers are false.
        EXPECT_EQ(block.IsValid(), c.valid);
        EXPECT_EQ(block.IsValidD101(10, 3), c.validD101);
        EXPECT_EQ(block.IsIntactD102(), c.intactD102);
        EXPECT_EQ(block.IsValidD102(10, 3), c.validD102);
        // A wrong sequence number or a wrong format id alone is enough for a refusal, also in the
        // two rows that are otherwise valid.
        EXPECT_FALSE(block.IsValidD101(11, 3));
        EXPECT_FALSE(block.IsValidD101(10, 4));
        EXPECT_FALSE(block.IsValidD102(11, 3));
        EXPECT_FALSE(block.IsValidD102(10, 4));
    }
    // IsValid ignores the format id and the sequence number.
    fixtures::SensorBlockFields b;
    // The tag and ids keep the fixture's defaults, which make a valid head block.
    b.frameInfo.formatId = 99;
    CSensorBlock block;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
    EXPECT_TRUE(block.IsValid());
    EXPECT_FALSE(block.IsValidD101(1, 3));
}

TEST(SensorBlock, DataStartSectors) {
    // sectors is dataSize divided by 512 and rounded up: 512 bytes take 1 sector and 513 take 2.
    // The largest size takes 8388608; adding 511 to it in 32 bits before dividing would wrap to
    // 510 and give 0.
    struct Case {
        DWORD dataSize;
        DWORD sectors;
    } cases[] = {{0, 0}, {1, 1}, {512, 1}, {513, 2}, {1024, 2}, {0xFFFFFFFFu, 8388608}};
    for (const Case& c : cases) {
        fixtures::SensorBlockFields b;
        b.dataSize = c.dataSize;
        b.uintB = 1000;
        b.blockCount = 2000;
        CSensorBlock block;
        ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
        // A counts back from uintB and one sector more, B from blockCount and three more. For 513
        // bytes that is 1000 - 2 - 1 = 997 and 2000 - 2 - 3 = 1995.
        EXPECT_EQ(block.GetDataStartSectorA(), 1000 - c.sectors - 1) << c.dataSize;
        EXPECT_EQ(block.GetDataStartSectorB(), 2000 - c.sectors - 3) << c.dataSize;
        EXPECT_EQ(block.HasData(), c.dataSize != 0);
    }
    // Unsigned arithmetic wraps rather than going negative.
    fixtures::SensorBlockFields b;
    CSensorBlock block;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
    // With size, uintB and blockCount at 0 the results are 0 - 1 and 0 - 3 in 32 bits.
    EXPECT_EQ(block.GetDataStartSectorA(), 0xFFFFFFFFu);
    EXPECT_EQ(block.GetDataStartSectorB(), 0xFFFFFFFDu);
}

TEST(SensorBlock, ModelNumberOfTheStoredModelId) {
    // The mapping follows no formula: 34 gives 51 and 36 gives 52, while 35 between them is
    // unknown. An unknown id gives 0.
    const std::pair<DWORD, int> cases[] = {{19, 34}, {34, 51}, {36, 52}, {41, 53}, {43, 58}, {44, 59},
                                           {46, 62}, {47, 63}, {35, 0},  {0, 0},   {48, 0},  {0xFFFFFFFF, 0}};
    for (const auto& [id, model] : cases) {
        fixtures::SensorBlockFields b;
        b.modelId = id;
        CSensorBlock block;
        ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
        EXPECT_EQ(block.GetModelIndex(), model) << id;
    }
}

TEST(SensorBlock, FramesPerSecondAndInterval) {
    // The unit says what the rate counts against. 0 and 1 take it per second, 2 divides by 60 (600
    // gives 10) and 3 by 3600 (7200 gives 2). The division drops the remainder, so 59 with unit 2
    // gives 0.
    struct Case {
        WORD rate;
        BYTE unit;
        WORD fps;
        DWORD intervalMs;
    } cases[] = {{30, 1, 30, 33}, {600, 2, 10, 0}, {7200, 3, 2, 0},
                 {59, 2, 0, 0},   {5, 0, 5, 200},  {0, 2, 0, 0}};
    for (const Case& c : cases) {
        fixtures::SensorBlockFields b;
        b.frameInfo.frameRate = c.rate;
        b.frameInfo.rateUnit = c.unit;
        CSensorBlock block;
        ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
        // The cast prints the unit as a number; a BYTE would be streamed as a character.
        EXPECT_EQ(block.GetFramesPerSecond(), c.fps) << c.rate << "/" << int(c.unit);
        // The interval is 1000 / rate in whole milliseconds, 33 for a rate of 30, and only for
        // units 0 and 1. The rows with units 2 and 3 expect 0 even where the frame rate is not 0.
        EXPECT_EQ(block.GetFrameIntervalMs(), c.intervalMs) << c.rate << "/" << int(c.unit);
    }
}

TEST(SensorBlock, TimesWithTheCorrectionKey) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    fixtures::SensorBlockFields b = SampleBlock();
    b.timeCorrectionKey = 0x77;
    b.timeCorrection = -3600;
    CSensorBlock block;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
    const CTime stamp(2024, 3, 5, 6, 7, 8);
    const CTime second(2024, 3, 5, 6, 7, 0);
    const CTime blockTime(2024, 3, 5, 6, 7, 9);

    // With the matching key the result is the second date-time plus the 30 seconds passed in,
    // 06:07:30; the stored correction of -3600 plays no part here.
    EXPECT_EQ(block.GetTimeAt(0x77, 30).GetTime(), second.GetTime() + 30);
    // With another key the frame's own stamp is returned and the 30 seconds are ignored.
    EXPECT_EQ(block.GetTimeAt(0x78, 30), stamp);
    // The block time does use the stored correction: 06:07:09 becomes 05:07:09 with the matching
    // key and stays as it is with another.
    EXPECT_EQ(block.GetBlockTime(0x77).GetTime(), blockTime.GetTime() - 3600);
    EXPECT_EQ(block.GetBlockTime(0x78), blockTime);

    // A key of 0 never matches, not even a stored key of 0.
    b.timeCorrectionKey = 0;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
    EXPECT_EQ(block.GetTimeAt(0, 30), stamp);
    EXPECT_EQ(block.GetBlockTime(0), blockTime);

    // An all-zero stamp: the cached time is 0, the frame time comes from the second date-time.
    b.frameInfo.timeStamp = {};
    // The same object is parsed again, so this also shows that the cached time is renewed and does
    // not keep the stamp of the previous sector.
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));
    EXPECT_EQ(block.GetCachedTime().GetTime(), 0);
    EXPECT_EQ(block.GetFrameTime(), second);
    EXPECT_EQ(block.GetDateTime().GetTime(), second);
}

TEST(SensorBlock, CopiesAnswerLikeTheOriginal) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    CSensorBlock block;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(SampleBlock())));
    const CSensorBlock copy(block);
    CSensorBlock assigned;
    assigned = block;
    // The cast is needed because a braced list must hold one type: &copy points to a const block
    // and &assigned does not.
    for (const CSensorBlock* c : {&copy, static_cast<const CSensorBlock*>(&assigned)}) {
        Bytes a = fixtures::MakeSector();
        Bytes b = fixtures::MakeSector();
        ASSERT_TRUE(block.Serialize(a));
        ASSERT_TRUE(c->Serialize(b));
        EXPECT_EQ(a, b);
        EXPECT_EQ(c->GetCachedTime(), block.GetCachedTime());
        // 0x2180 is the key stored by SampleBlock, so the corrected path is compared, not just the
        // plain block time.
        EXPECT_EQ(c->GetBlockTime(0x2180), block.GetBlockTime(0x2180));
        EXPECT_EQ(c->GetDataStartSectorA(), block.GetDataStartSectorA());
        EXPECT_EQ(c->GetSettingsRec49().GetWord(0), block.GetSettingsRec49().GetWord(0));
        EXPECT_DOUBLE_EQ(c->GetFrameInfo().GetLongitude(), block.GetFrameInfo().GetLongitude());
    }
}

} // namespace
