/*
 * Checks how a chunk header sector and the frame information embedded in it are parsed, changed
 * and written back. The field tests build a sector from plain values with the fixtures, parse it
 * into a CChunkHeader, then compare getters or the bytes found at fixed offsets after Serialize.
 * The round-trip and sum tests start from raw pattern bytes instead and use the reserved ranges
 * below to tell which bytes a record must carry. Each test parses before it reads, sets, sums or
 * copies, because those steps work on the parsed record.
 */
#include "platform/core/index_error.h"
#include "records/chunk_header.h"
#include "records/sensor_block.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/records/raw_record_checks.h"

#include <gtest/gtest.h>

namespace {

using fixtures::Bytes;
using raw_checks::Ranges;

// Reserved bytes of the frame information and of the chunk header around it.
const Ranges kFrameInfoReserved = {{28, 29}, {57, 59}, {60, 61}, {70, 71}};
// The end of a range is exclusive: {368, 428} stops before the correction key at 428, and {464,
// 480} before the first sector number at 480. The frame information counts its gaps from its own
// start, so they are shifted to their place in the sector. A gap that becomes a field must leave
// these lists, or the round trip stops comparing it and the expected sum leaves it out.
const Ranges kHeaderReserved = raw_checks::Joined({
    {{21, 22}, {147, 149}, {162, 164}, {275, 320}, {368, 428}, {464, 480}, {502, 504}},
    raw_checks::Shifted(kFrameInfoReserved, CChunkHeader::kFrameInfo),
});

// Values differ between neighbouring fields so that a read at a wrong offset shows up, and the
// signed fields include negative numbers to catch a lost sign. The position is in units of
// 1/600000 degree: 21300000 is 35.5 degrees and 81000000 is 135 degrees.
fixtures::FrameInfoFields SampleFrameInfo() {
    fixtures::FrameInfoFields f;
    f.videoFormat = 2;
    f.timeStamp = {24, 3, 5, 6, 7, 8, 9};
    f.formatId = 0x33;
    f.secondDateTime = {23, 12, 31, 23, 59, 58};
    f.chunkType = 1;
    f.resolution = 10;
    f.word17 = 0x1711;
    f.rateUnit = 1;
    f.frameRate = 30;
    f.word22 = 0x2212;
    f.byte25 = 0x25;
    f.statusWord = 0x0001;
    f.latitude = 21300000;
    f.longitude = 81000000;
    f.height = -1234;
    f.speed = 1000;
    f.byte49 = 0x49;
    f.word50 = 0x5050;
    f.triggerNumber = 7;
    f.statusBits = 0x45;
    f.statusBits2 = 0x0A;
    f.accelX = -100;
    f.accelY = 200;
    f.accelZ = -300;
    // Three bytes with the lowest first, so a byte read at the start of this field gives 0x01.
    f.triggerWord = 0x030201;
    f.short75 = -75;
    f.firstText = "CARD-ID-24";
    f.secondText = "DEV-10";
    return f;
}

// The frame rate is 15 here but 30 in the embedded frame information, so a getter that reads the
// wrong one of the two records is noticed. Several tests rely on these exact numbers, among them
// the id, the position mark 1234, the margin 2 and the first sector 100000.
fixtures::ChunkHeaderFields SampleHeader() {
    fixtures::ChunkHeaderFields h;
    h.tag = CChunkHeader::kTagEnd;
    h.id = 0x11223344;
    h.positionMark = 1234;
    h.kind = 3;
    h.resolution = 10;
    h.word14 = 0x1414;
    h.rateUnit = 1;
    h.frameRate = 15;
    h.word19 = 0x1919;
    h.word22 = 80;
    h.byte24 = 1;
    h.byte25 = 8;
    h.cardIdText = "SD-CARD-0001";
    h.settingsText = "DEVICE42";
    h.margin = 2;
    h.channel = 1;
    h.positionMarkFlag = 1;
    h.timeCorrection = -3600;
    h.recordingId = 0xABCD0001;
    h.formatId = 0x33;
    h.flags = 0x4A;
    h.frameInfo = SampleFrameInfo();
    h.timeCorrectionKey = 0x5151;
    h.firstSector = 100000;
    h.lastSector = 100999;
    h.startTime = {24, 3, 5, 6, 7, 8, 2};
    h.endTime = {24, 3, 5, 6, 9, 10, 14};
    h.sequence = 42;
    return h;
}

TEST(ChunkHeader, ReadsEveryFieldAtItsOffset) {
    // The expected times are built from local calendar parts, so the zone is fixed to keep the
    // result independent of the machine.
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    const Bytes sector = fixtures::ChunkHeaderSector(SampleHeader());
    CChunkHeader header;
    ASSERT_TRUE(header.Parse(sector));

    EXPECT_EQ(header.GetTag(), CChunkHeader::kTagEnd);
    EXPECT_EQ(header.GetHeaderId(), 0x11223344u);
    // One id from the fixture is stored twice, at offset 4 and again at 508, and both copies must
    // read the same.
    EXPECT_EQ(header.GetTailId(), 0x11223344u);
    EXPECT_EQ(header.GetPositionMark(), 1234u);
    EXPECT_EQ(header.GetKind(), 3);
    EXPECT_EQ(header.GetResolution(), 10);
    EXPECT_EQ(header.GetWord(CChunkHeader::kWord14), 0x1414);
    EXPECT_EQ(header.GetRateUnit(), 1);
    EXPECT_EQ(header.GetFrameRate(), 15);
    EXPECT_EQ(header.GetWord(CChunkHeader::kWord19), 0x1919);
    EXPECT_EQ(header.GetWord(CChunkHeader::kWord22), 80);
    EXPECT_EQ(header.GetByte(CChunkHeader::kByte24), 1);
    EXPECT_EQ(header.GetByte(CChunkHeader::kByte25), 8);
    EXPECT_EQ(header.GetRecSettings().GetFirstText(), "SD-CARD-0001");
    EXPECT_EQ(header.GetRecSettings().GetSecondText(), "DEVICE42");
    EXPECT_EQ(header.GetMargin(), 2);
    EXPECT_EQ(header.GetChannel(), 1);
    EXPECT_EQ(header.GetPositionMarkFlag(), 1);
    EXPECT_EQ(header.GetTimeCorrection(), -3600);
    EXPECT_EQ(header.GetRecordingId(), 0xABCD0001u);
    EXPECT_EQ(header.GetFormatId(), 0x33);
    EXPECT_EQ(header.GetFlags(), 0x4A);
    EXPECT_EQ(header.GetTimeCorrectionKey(), 0x5151u);
    EXPECT_EQ(header.GetFirstSector(), 100000u);
    EXPECT_EQ(header.GetLastSector(), 100999u);
    EXPECT_EQ(header.GetSequence(), 42u);
    // Key 0 asks for the stored time without correction, so the -3600 seconds in the sample leave
    // 06:07:08 unchanged.
    EXPECT_EQ(header.GetStartTime(0), CTime(2024, 3, 5, 6, 7, 8));
    EXPECT_EQ(header.GetEndTime(0), CTime(2024, 3, 5, 6, 9, 10));
    EXPECT_EQ(header.GetStartDateTime().GetFrameNumber(), 2);
    EXPECT_EQ(header.GetEndDateTime().GetFrameNumber(), 14);

    const CFrameInfoRec& info = header.GetFrameInfo();
    EXPECT_EQ(info.GetVideoFormat(), 2);
    EXPECT_EQ(info.GetTimeStamp().GetTime(), CTime(2024, 3, 5, 6, 7, 8));
    EXPECT_EQ(info.GetTimeStamp().GetFrameNumber(), 9);
    EXPECT_EQ(info.GetFormatId(), 0x33);
    EXPECT_EQ(info.GetSecondDateTime().GetTime(), CTime(2023, 12, 31, 23, 59, 58));
    EXPECT_EQ(info.GetChunkType(), 1);
    EXPECT_EQ(info.GetResolution(), 10);
    EXPECT_EQ(info.GetWord(CFrameInfoRec::kWord17), 0x1711);
    EXPECT_EQ(info.GetRateUnit(), 1);
    EXPECT_EQ(info.GetFrameRate(), 30);
    EXPECT_EQ(info.GetWord(CFrameInfoRec::kWord22), 0x2212);
    EXPECT_EQ(info.GetByte(CFrameInfoRec::kByte25), 0x25);
    EXPECT_EQ(info.GetStatusWord(), 1);
    EXPECT_EQ(info.GetRawLatitude(), 21300000);
    EXPECT_EQ(info.GetRawLongitude(), 81000000);
    EXPECT_EQ(info.GetHeight(), -1234);
    EXPECT_EQ(info.GetSpeedValue(), 1000u);
    EXPECT_EQ(info.GetByte(CFrameInfoRec::kByte49), 0x49);
    EXPECT_EQ(info.GetWord(CFrameInfoRec::kWord50), 0x5050);
    EXPECT_EQ(info.GetTriggerNumber(), 7);
    EXPECT_EQ(info.GetStatusBits(), 0x45);
    EXPECT_EQ(info.GetStatusBits2(), 0x0A);
    EXPECT_EQ(info.GetAccelX(), -100);
    EXPECT_EQ(info.GetAccelY(), 200);
    EXPECT_EQ(info.GetAccelZ(), -300);
    EXPECT_EQ(info.GetTriggerWord(), 0x030201u);
    EXPECT_EQ(info.GetShort(CFrameInfoRec::kShort75), -75);
    EXPECT_EQ(info.GetFirstText().GetText(), "CARD-ID-24");
    EXPECT_EQ(info.GetSecondText().GetText(), "DEV-10");
    // The getters convert from the Tokyo datum to WGS 84, which moves the stored 35.5 and 135
    // degrees by a few thousandths. The raw getters above return the stored units.
    EXPECT_NEAR(info.GetLatitude(), 35.5032, 0.00005);
    EXPECT_NEAR(info.GetLongitude(), 134.9972, 0.00005);
    // The stored speed 1000 gives 36.0 km/h, a factor of 0.036.
    EXPECT_DOUBLE_EQ(info.GetSpeedKmh(), 36.0);
}

TEST(ChunkHeader, OffsetAccessReachesTheEmbeddedRecords) {
    const Bytes sector = fixtures::ChunkHeaderSector(SampleHeader());
    CChunkHeader header;
    ASSERT_TRUE(header.Parse(sector));
    // Sector offsets as the loaders use them: trigger number 218, status bits 219 and 220, the
    // accelerations and the latitude inside the frame information.
    EXPECT_EQ(header.GetByte(218), 7);
    EXPECT_EQ(header.GetByte(219), 0x45);
    EXPECT_EQ(header.GetByte(220), 0x0A);
    // Offset 231 is the first byte of the trigger word 0x030201, which is stored lowest byte
    // first.
    EXPECT_EQ(header.GetByte(231), 0x01);
    EXPECT_EQ(header.GetShort(225), -100);
    EXPECT_EQ(header.GetUInt(195), 21300000u);
    // Offset 196 lies inside the latitude that starts at 195. A typed read must hit the first byte
    // of a field of that type, otherwise it throws instead of returning a mix of bytes.
    EXPECT_THROW(header.GetUInt(196), CIndexError);
    EXPECT_THROW(header.GetShort(26), CIndexError) << "the recording settings hold no signed words";
    EXPECT_THROW(header.GetByte(21), CIndexError) << "reserved";
    EXPECT_THROW(header.GetByte(-1), CIndexError);
    // The tail id fills 508 to 511, so 512 is the first offset past the sector.
    EXPECT_THROW(header.GetByte(512), CIndexError);

    // A write by sector offset goes through to the embedded record, which the record's own getter
    // confirms. The same holds for the recording settings below, where the sector offset is the
    // start of the settings plus the field's offset within them.
    EXPECT_TRUE(header.SetByte(218, 9));
    EXPECT_EQ(header.GetFrameInfo().GetTriggerNumber(), 9);
    EXPECT_TRUE(header.SetWord(
        CChunkHeader::kRecSettings + static_cast<int>(CRecSettings::kContinuousQuality), 0xBEEF));
    EXPECT_EQ(header.GetRecSettings().GetWord(CRecSettings::kContinuousQuality), 0xBEEF);
}

TEST(ChunkHeader, WritesBackEveryByteButTheReservedOnes) {
    // Parsing accepts arbitrary bytes: only the length is a condition for success, so the tag and
    // the dates need not make sense here.
    const Bytes original = raw_checks::PatternBytes(CChunkHeader::kSize, 1);
    CChunkHeader header;
    ASSERT_TRUE(header.Parse(original));
    Bytes written = fixtures::MakeSector();
    ASSERT_EQ(header.Serialize(written), CChunkHeader::kSize);
    raw_checks::ExpectSameExceptReserved(original, written, kHeaderReserved);

    // Reserved bytes keep what the caller's buffer holds.
    Bytes filled = fixtures::MakeBytes(CChunkHeader::kSize, 0xEE);
    ASSERT_EQ(header.Serialize(filled), CChunkHeader::kSize);
    EXPECT_EQ(filled[21], 0xEE);
    EXPECT_EQ(filled[300], 0xEE);
    // The gaps inside the embedded frame information follow the same rule as those of the header
    // itself.
    EXPECT_EQ(filled[CChunkHeader::kFrameInfo + 28], 0xEE);
}

TEST(ChunkHeader, SumsEveryFieldByte) {
    const Bytes original = raw_checks::PatternBytes(CChunkHeader::kSize, 2);
    // The expected sum is taken from the raw bytes, independently of the record's own code.
    // Reserved bytes are left out, since the record does not hold them.
    const std::uint16_t expected = raw_checks::SumOutside(original, kHeaderReserved);
    CChunkHeader header;
    WORD sum = 0;
    ASSERT_TRUE(header.ParseWithSum(original, sum));
    EXPECT_EQ(sum, expected);
    WORD again = 0;
    // Summing the parsed record again must agree with the sum taken while parsing.
    header.AddToSum(again);
    EXPECT_EQ(again, expected);
    // The sum runs on from the caller's value and wraps.
    WORD running = 0xFFFF;
    header.AddToSum(running);
    // Adding to 0xFFFF is the same as subtracting 1 modulo 65536: a sum of 0x1234 would give
    // 0x11233, cut to 0x1233.
    EXPECT_EQ(running, static_cast<WORD>(expected - 1));
}

// The record is filled first, so that a failed parse which had already overwritten some fields
// would be seen. The length has to be checked before the first field is stored or the first byte
// is summed.
TEST(ChunkHeader, ShortBuffersAreRefusedWithoutTouchingTheRecord) {
    CChunkHeader header;
    ASSERT_TRUE(header.Parse(fixtures::ChunkHeaderSector(SampleHeader())));
    const Bytes shortSector = raw_checks::PatternBytes(CChunkHeader::kSize - 1, 3);
    EXPECT_FALSE(header.Parse(shortSector));
    WORD sum = 5;
    EXPECT_FALSE(header.ParseWithSum(shortSector, sum));
    // The caller's running sum must also survive a refusal, because it may already hold the bytes
    // of earlier data.
    EXPECT_EQ(sum, 5);
    EXPECT_EQ(header.GetHeaderId(), 0x11223344u);
    EXPECT_EQ(header.GetFrameInfo().GetTriggerNumber(), 7);

    Bytes shortOut(CChunkHeader::kSize - 1, 0xEE);
    EXPECT_FALSE(header.Serialize(shortOut).has_value());
    // The 0xEE filling would show a partial write: a refused Serialize leaves the whole buffer as
    // it was.
    EXPECT_EQ(shortOut, Bytes(CChunkHeader::kSize - 1, 0xEE));
}

TEST(ChunkHeader, TagKindAndValidity) {
    // The tag decides start, end and D103, while the kind alone decides the groups: 1 and 4 are in
    // group A, 2, 3 and 5 in group B, and 0 and 6 in neither. The row 0x0000D103 shows that all 32
    // bits of the tag are compared, not just the low word.
    struct Case {
        DWORD tag;
        BYTE kind;
        bool start, end, d103, groupA, groupB;
    } cases[] = {
        {0xFFFFD103, 1, true, false, true, true, false},
        {0xFFFFD105, 4, true, false, false, true, false},
        {0xFFFFD104, 2, false, true, false, false, true},
        {0xFFFFD106, 3, false, true, false, false, true},
        {0xFFFFD101, 5, false, false, false, false, true},
        {0xFFFFD102, 0, false, false, false, false, false},
        {0x0000D103, 6, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        fixtures::ChunkHeaderFields fields;
        fields.tag = c.tag;
        fields.kind = c.kind;
        fields.formatId = 3;
        fields.sequence = 10;
        CChunkHeader header;
        ASSERT_TRUE(header.Parse(fixtures::ChunkHeaderSector(fields)));
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << " kind " << int(c.kind));
        EXPECT_EQ(header.IsStartTag(), c.start);
        EXPECT_EQ(header.IsEndTag(), c.end);
        EXPECT_EQ(header.IsTagD103(), c.d103);
        EXPECT_EQ(header.IsKindGroupA(), c.groupA);
        EXPECT_EQ(header.IsKindGroupB(), c.groupB);
        // A valid start needs a start tag, the same format id, and a sequence no lower than the
        // bound. With sequence 10 the bounds 9 and 10 pass and 11 fails. IsValidEnd applies the
        // same rules to the end tags.
        EXPECT_EQ(header.IsValidStart(10, 3), c.start);
        EXPECT_EQ(header.IsValidEnd(10, 3), c.end);
        EXPECT_EQ(header.IsValidStart(9, 3), c.start);
        EXPECT_FALSE(header.IsValidStart(11, 3)) << "sequence below the bound";
        EXPECT_FALSE(header.IsValidEnd(11, 3));
        EXPECT_FALSE(header.IsValidStart(10, 4)) << "another format id";
        EXPECT_FALSE(header.IsValidEnd(10, 2));
    }
}

TEST(ChunkHeader, SequenceBoundIsUnsigned) {
    fixtures::ChunkHeaderFields fields;
    fields.tag = 0xFFFFD105;
    fields.sequence = 0x80000000u;
    CChunkHeader header;
    ASSERT_TRUE(header.Parse(fixtures::ChunkHeaderSector(fields)));
    // Read as a signed number, 0x80000000 would be negative and fail against 0x7FFFFFFF. The next
    // two checks put the bound exactly on the sequence and one above it.
    EXPECT_TRUE(header.IsValidStart(0x7FFFFFFFu, 0));
    EXPECT_TRUE(header.IsValidStart(0x80000000u, 0));
    EXPECT_FALSE(header.IsValidStart(0x80000001u, 0));
}

TEST(ChunkHeader, StartAndEndTimesWithTheCorrectionKey) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    // The correction is added only when the caller's key is not 0 and equals the stored key. Bytes
    // that form no time count as 0 before the correction, so month 13 with a matching key and 3600
    // gives 3600, which is no longer recognisable as an invalid time.
    struct Case {
        const char* what;
        fixtures::StampBytes start;
        DWORD storedKey;
        std::int32_t correction;
        DWORD key;
        std::int64_t expected; // seconds since 1970
    };
    const std::int64_t t = CTime(2024, 3, 5, 6, 7, 8).GetTime();
    const Case cases[] = {
        {"no key", {24, 3, 5, 6, 7, 8, 0}, 7, -3600, 0, t},
        {"key 0 never matches, not even a stored 0", {24, 3, 5, 6, 7, 8, 0}, 0, -3600, 0, t},
        {"matching key", {24, 3, 5, 6, 7, 8, 0}, 7, -3600, 7, t - 3600},
        {"other key", {24, 3, 5, 6, 7, 8, 0}, 7, -3600, 8, t},
        {"positive correction", {24, 3, 5, 6, 7, 8, 0}, 7, 90, 7, t + 90},
        {"month 13 is no time", {24, 13, 5, 6, 7, 8, 0}, 7, 3600, 0, 0},
        {"month 13 with a matching key gives the correction alone",
         {24, 13, 5, 6, 7, 8, 0},
         7,
         3600,
         7,
         3600},
    };
    for (const Case& c : cases) {
        fixtures::ChunkHeaderFields fields;
        fields.startTime = c.start;
        // Start and end get the same bytes, so one expected value covers both getters.
        fields.endTime = c.start;
        fields.timeCorrectionKey = c.storedKey;
        fields.timeCorrection = c.correction;
        CChunkHeader header;
        ASSERT_TRUE(header.Parse(fixtures::ChunkHeaderSector(fields)));
        EXPECT_EQ(header.GetStartTime(c.key).GetTime(), c.expected) << c.what;
        EXPECT_EQ(header.GetEndTime(c.key).GetTime(), c.expected) << c.what;
    }
}

TEST(ChunkHeader, SettersWriteTheirFieldsOnly) {
    fixtures::ScopedTimeZone tz("Asia/Tokyo");
    CChunkHeader header;
    ASSERT_TRUE(header.Parse(fixtures::ChunkHeaderSector(SampleHeader())));

    EXPECT_TRUE(header.SetStartTime(CTime(2025, 1, 2, 3, 4, 5)));
    EXPECT_TRUE(header.SetId(0xCAFEF00D));
    // The first value is the correction key, stored at 428, and the second is the correction in
    // seconds, stored at 143 as a signed number.
    EXPECT_TRUE(header.SetTwoUInts(0x99, static_cast<DWORD>(-60)));
    Bytes out = fixtures::MakeSector();
    ASSERT_TRUE(header.Serialize(out));
    EXPECT_EQ(fixtures::PeekBytes(out, 488, 7), (Bytes{25, 1, 2, 3, 4, 5, 2})) << "the frame byte stays";
    EXPECT_EQ(fixtures::PeekU32(out, 4), 0xCAFEF00Du);
    // SetId has to update both copies of the id, or the head and the tail of the sector would
    // disagree.
    EXPECT_EQ(fixtures::PeekU32(out, 508), 0xCAFEF00Du);
    EXPECT_EQ(fixtures::PeekU32(out, 428), 0x99u);
    EXPECT_EQ(fixtures::PeekU32(out, 143), static_cast<std::uint32_t>(-60));
    // Key 0x99 now matches the stored one, so the new correction applies: 03:04:05 minus 60
    // seconds is 03:03:05.
    EXPECT_EQ(header.GetStartTime(0x99), CTime(2025, 1, 2, 3, 3, 5));

    // The first argument goes to the second text and the second argument to the first text. The
    // second text holds ten characters, so "0123456789AB" loses its last two.
    EXPECT_TRUE(header.SetTexts(CString("0123456789AB"), CString("NEW-CARD")));
    EXPECT_EQ(header.GetRecSettings().GetSecondText(), "0123456789");
    EXPECT_EQ(header.GetRecSettings().GetFirstText(), "NEW-CARD");
    EXPECT_TRUE(header.SetTexts(CString("X"), CString("Y")));
    // Without clearing, the rest of the longer text would remain behind the new one and read as
    // "X123456789".
    EXPECT_EQ(header.GetRecSettings().GetSecondText(), "X") << "the old text is cleared";
}

TEST(ChunkHeader, PositionMarkSetsItsFlagOnce) {
    // A value other than 0 raises a flag of 0 to 1. A flag that is already set keeps its number,
    // here 7, and a value of 0 neither sets nor clears it.
    struct Case {
        BYTE flag;
        DWORD value;
        BYTE flagAfter;
    } cases[] = {{0, 5, 1}, {0, 0, 0}, {7, 5, 7}, {1, 0, 1}};
    for (const Case& c : cases) {
        fixtures::ChunkHeaderFields fields;
        fields.positionMarkFlag = c.flag;
        // 77 occurs in no case, so an unwritten position mark cannot pass for a written one.
        fields.positionMark = 77;
        CChunkHeader header;
        ASSERT_TRUE(header.Parse(fixtures::ChunkHeaderSector(fields)));
        EXPECT_TRUE(header.SetPositionMark(c.value));
        EXPECT_EQ(header.GetPositionMark(), c.value);
        EXPECT_EQ(header.GetPositionMarkFlag(), c.flagAfter) << int(c.flag) << " " << c.value;
    }
}

TEST(ChunkHeader, CopiesTheSharedFieldsOfASensorBlock) {
    // The values differ from the sample header in nearly all copied fields, and the odd
    // hexadecimal numbers make a swapped field easy to spot in a failure.
    fixtures::SensorBlockFields b;
    b.kind = 2;
    b.frameInfo.chunkType = 1;
    b.frameInfo.resolution = 12;
    b.frameInfo.word17 = 0xA17A;
    b.frameInfo.rateUnit = 2;
    b.frameInfo.frameRate = 600;
    b.frameInfo.word22 = 0xB22B;
    b.frameInfo.formatId = 0x44;
    b.recordingId = 0x14414414;
    b.sequence = 0x47247247;
    b.headerId = 0x47647647;
    b.blockId = 0x55;
    CSensorBlock block;
    ASSERT_TRUE(block.Parse(fixtures::SensorBlockSector(b)));

    CChunkHeader header;
    ASSERT_TRUE(header.Parse(fixtures::ChunkHeaderSector(SampleHeader())));
    EXPECT_TRUE(header.CopySensorFields(block));
    Bytes out = fixtures::MakeSector();
    ASSERT_TRUE(header.Serialize(out));
    EXPECT_EQ(fixtures::PeekU32(out, 4), 0x47647647u);
    EXPECT_EQ(fixtures::PeekU32(out, 508), 0x47647647u);
    EXPECT_EQ(fixtures::PeekU8(out, 12), 2);
    EXPECT_EQ(fixtures::PeekU8(out, 13), 12);
    // The shared fields sit at different offsets in the two records: word 17 of the block's frame
    // information lands at 14 of the header, and its word 22 at 19.
    EXPECT_EQ(fixtures::PeekU16(out, 14), 0xA17A);
    EXPECT_EQ(fixtures::PeekU8(out, 16), 2);
    EXPECT_EQ(fixtures::PeekU16(out, 17), 600);
    EXPECT_EQ(fixtures::PeekU16(out, 19), 0xB22B);
    EXPECT_EQ(fixtures::PeekU8(out, 131), 1);
    EXPECT_EQ(fixtures::PeekU32(out, 156), 0x14414414u);
    EXPECT_EQ(fixtures::PeekU8(out, 160), 0x44);
    EXPECT_EQ(fixtures::PeekU32(out, 504), 0x47247247u);
    // Everything else stays as it was.
    EXPECT_EQ(fixtures::PeekU32(out, 480), 100000u);
    EXPECT_EQ(fixtures::PeekU32(out, 8), 1234u);
    EXPECT_EQ(fixtures::PeekU8(out, 130), 2);
}

TEST(ChunkHeader, CopiesKeepTheInMemoryValues) {
    CChunkHeader header;
    ASSERT_TRUE(header.Parse(fixtures::ChunkHeaderSector(SampleHeader())));
    // These two values are not read from the sector, so a copy made through Serialize and Parse
    // would not bring them along. The copy constructor and the assignment must both carry them.
    header.SetSynthesised(true);
    header.SetLastBlockTime(CTime(123456));

    const CChunkHeader copy(header);
    CChunkHeader assigned;
    assigned = header;
    // The cast gives both pointers the type const CChunkHeader*. Without it the element type of
    // the braced list could not be deduced.
    for (const CChunkHeader* h : {&copy, static_cast<const CChunkHeader*>(&assigned)}) {
        EXPECT_TRUE(h->IsSynthesised());
        EXPECT_EQ(h->GetLastBlockTime(), CTime(123456));
        Bytes a = fixtures::MakeSector();
        Bytes b = fixtures::MakeSector();
        ASSERT_TRUE(header.Serialize(a));
        ASSERT_TRUE(h->Serialize(b));
        EXPECT_EQ(a, b);
        EXPECT_DOUBLE_EQ(h->GetFrameInfo().GetLatitude(), header.GetFrameInfo().GetLatitude());
    }

    // Parsing clears the synthesised flag and leaves the last block time.
    header.Parse(fixtures::ChunkHeaderSector(SampleHeader()));
    EXPECT_FALSE(header.IsSynthesised());
    EXPECT_EQ(header.GetLastBlockTime(), CTime(123456));
}

TEST(FrameInfoRec, FrameTimeFallsBackToTheSecondDateTime) {
    // The stamp counts as set when its date or time bytes are not all 0; the frame byte does not
    // count, as the rows with frame 45 show. On the fallback the frame is reduced by the rate, 45
    // modulo 30 being 15, and a rate of 0 gives frame 0 rather than a division by zero.
    struct Case {
        const char* what;
        fixtures::StampBytes stamp;
        fixtures::StampBytes second;
        WORD rate;
        std::array<std::uint8_t, 7> expected;
    } cases[] = {
        {"stamp set: returned as stored, frame beyond the rate kept",
         {24, 3, 5, 6, 7, 8, 45},
         {23, 1, 1, 0, 0, 0},
         30,
         {24, 3, 5, 6, 7, 8, 45}},
        {"only the year set counts as set",
         {1, 0, 0, 0, 0, 0, 3},
         {23, 1, 1, 0, 0, 0},
         30,
         {1, 0, 0, 0, 0, 0, 3}},
        {"stamp zero: second date-time, frame modulo the rate",
         {0, 0, 0, 0, 0, 0, 45},
         {23, 12, 31, 23, 59, 58},
         30,
         {23, 12, 31, 23, 59, 58, 15}},
        {"stamp zero, rate zero: frame 0",
         {0, 0, 0, 0, 0, 0, 45},
         {23, 12, 31, 23, 59, 58},
         0,
         {23, 12, 31, 23, 59, 58, 0}},
    };
    for (const Case& c : cases) {
        fixtures::FrameInfoFields f;
        f.timeStamp = c.stamp;
        f.secondDateTime = c.second;
        f.frameRate = c.rate;
        Bytes buffer = fixtures::MakeBytes(CFrameInfoRec::kSize + 3);
        fixtures::WriteFrameInfo(buffer, 3, f);
        CFrameInfoRec info;
        // Parse returns the offset just past the record, here the starting offset 3 plus the size,
        // so that a caller can go on reading from there.
        ASSERT_EQ(info.Parse(buffer, 3), CFrameInfoRec::kSize + 3);
        const CDateTimeWF time = info.GetFrameTime();
        EXPECT_EQ(Bytes(time.GetBytes().begin(), time.GetBytes().end()),
                  Bytes(c.expected.begin(), c.expected.end()))
            << c.what;
    }
}

TEST(FrameInfoRec, FrameIntervalByRateUnit) {
    // Milliseconds are cut, not rounded: 1000 / 30 gives 33. Unit 2 counts 60 times slower in the
    // divisor, so rate 2 gives 1000 / 120 = 8. Units 0 and 9 behave like unit 1, unit 3 gives 0
    // even at rate 1, and a rate of 0 gives 0 for each unit tried.
    struct Case {
        WORD rate;
        BYTE unit;
        DWORD expected;
    } cases[] = {
        {30, 1, 33}, {2, 2, 8}, {1, 3, 0}, {1, 2, 16}, {10, 9, 100},  {1, 0, 1000},
        {0, 1, 0},   {0, 2, 0}, {0, 3, 0}, {0, 7, 0},  {65535, 3, 0}, {65535, 1, 0},
    };
    for (const Case& c : cases) {
        fixtures::FrameInfoFields f;
        f.frameRate = c.rate;
        f.rateUnit = c.unit;
        Bytes buffer = fixtures::MakeBytes(CFrameInfoRec::kSize);
        fixtures::WriteFrameInfo(buffer, 0, f);
        CFrameInfoRec info;
        ASSERT_TRUE(info.Parse(buffer, 0));
        EXPECT_EQ(info.GetFrameIntervalMs(), c.expected) << c.rate << " per unit " << int(c.unit);
    }
}

TEST(FrameInfoRec, StoredZeroPositionDerivesZero) {
    Bytes buffer = fixtures::MakeBytes(CFrameInfoRec::kSize);
    fixtures::FrameInfoFields f;
    f.height = 500;
    fixtures::WriteFrameInfo(buffer, 0, f);
    CFrameInfoRec info;
    ASSERT_TRUE(info.Parse(buffer, 0));
    // The comparison is exact on purpose: a stored 0 means no position, so the datum shift must
    // not turn it into a small number, even when a height is present.
    EXPECT_EQ(info.GetLatitude(), 0.0);
    EXPECT_EQ(info.GetLongitude(), 0.0);
    EXPECT_EQ(info.GetSpeedKmh(), 0.0);
}

TEST(FrameInfoRec, WritesBackAtAnOffsetAndSums) {
    const Bytes original = raw_checks::PatternBytes(CFrameInfoRec::kSize + 10, 4);
    CFrameInfoRec info;
    WORD sum = 0;
    ASSERT_EQ(info.ParseWithSum(original, 10, sum), CFrameInfoRec::kSize + 10);
    Bytes written = fixtures::MakeBytes(CFrameInfoRec::kSize + 10);
    ASSERT_EQ(info.Serialize(written, 10), CFrameInfoRec::kSize + 10);
    // The ten bytes before the record count as reserved too, since neither the parse nor the sum
    // may include them. The record's gaps move along, so {28, 29} becomes {38, 39}.
    const Ranges reserved = raw_checks::Joined({{{0, 10}}, raw_checks::Shifted(kFrameInfoReserved, 10)});
    raw_checks::ExpectSameExceptReserved(original, written, reserved);
    EXPECT_EQ(sum, raw_checks::SumOutside(original, reserved));
    // Starting at 11 the record would need one byte more than the buffer's size plus 10.
    EXPECT_FALSE(info.Parse(original, 11).has_value()) << "one byte short";
}

} // namespace
