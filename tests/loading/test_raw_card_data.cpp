/*
 * Checks what CRawCardData keeps about a loaded source: its kind, path, file count and reader, the
 * lists of recordings and logs, and the text it makes of their durations. The helpers build log
 * records and chunk headers as raw bytes and pass them through Parse before they go into the
 * lists. The last test reads settings from a small card image first, so that Close has filled
 * state to clear.
 */
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/index_error.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/raw_records.h"
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using fixtures::Bytes;

// A log record at 10:00:00 + offset seconds with the given sample counter.
CLogRecord LogRecordAt(int offset, std::uint32_t counter) {
    Bytes sector = fixtures::MakeSector();
    fixtures::LogRecordFields fields;
    // The time carries over: an offset of 93 gives 10:01:33 and 3600 gives 11:00:00. Offsets must
    // stay below 50400 seconds, because the hour would then pass 23 while the day is fixed.
    fields.timeStamp = {24,
                        5,
                        6,
                        static_cast<std::uint8_t>(10 + offset / 3600),
                        static_cast<std::uint8_t>(offset / 60 % 60),
                        static_cast<std::uint8_t>(offset % 60),
                        0};
    fields.sampleCounter = counter;
    fixtures::WriteLogRecord(sector, 0, fields);
    CLogRecord record;
    record.Parse(std::span<const BYTE>(sector).first(256), 0);
    return record;
}

// A log entry of the given length in seconds (one sample per second).
CQLLogList LogOfLength(int seconds, std::uint32_t firstCounter = 0) {
    CQLLogList log;
    // The last counter is firstCounter + seconds - 1, so with both ends included there are as many
    // samples as seconds: LogOfLength(60, 100) runs from 100 to 159, which is 60 records.
    log.SetRecords(LogRecordAt(0, firstCounter), LogRecordAt(seconds, firstCounter + seconds - 1));
    log.ComputeSpan();
    return log;
}

// A normal recording of one area whose end header has the given kind and flags byte.
CQLRecList RecordingEndingWith(std::uint8_t kind, std::uint8_t flags) {
    fixtures::ChunkHeaderFields fields;
    fields.tag = 0xFFFFD104;
    fields.kind = kind;
    fields.flags = flags;
    CChunkHeader header;
    header.Parse(fixtures::ChunkHeaderSector(fields));
    CQLAreaDat area;
    // One header serves as start and end, so the recording lasts 0 seconds; that is why the tests
    // expect 0秒 in front of the suffix.
    area.SetHeaders(header, header);
    CQLRecList recording;
    recording.PrependArea(area);
    return recording;
}

TEST(RawCardData, SetSourceKeepsOnlyACardsPath) {
    CRawCardData data;
    EXPECT_TRUE(data.SetSource(1, "/media/CARD"));
    EXPECT_EQ(data.GetSourceKind(), 1);
    EXPECT_EQ(data.GetSourcePath(), "/media/CARD");
    // Kind 3 returns false and yet is stored as the new kind, and the path left by the first call
    // is cleared.
    EXPECT_FALSE(data.SetSource(3, "/home/user/copies"));
    EXPECT_EQ(data.GetSourceKind(), 3);
    EXPECT_TRUE(data.GetSourcePath().IsEmpty());
}

TEST(RawCardData, TheLoadsSourceKeepsItsPlaceForEveryKind) {
    CCardReader reader;
    for (const BYTE kind :
         {CRawCardData::kCardSource, CRawCardData::kBackupSource, CRawCardData::kCopySource}) {
        CRawCardData data;
        // Unlike SetSource, SetSourceInfo keeps the path for the backup and copy kinds too.
        data.SetSourceInfo("/media/place", 9, kind, &reader);
        EXPECT_EQ(data.GetSourcePath(), "/media/place") << int(kind);
        EXPECT_EQ(data.GetFileCount(), 9) << int(kind);
        EXPECT_EQ(data.GetSourceKind(), kind) << int(kind);
        EXPECT_EQ(data.GetReader(), &reader) << int(kind);
    }
}

TEST(RawCardData, FormatsLengthsInSecondsOrWholeMinutes) {
    CRawCardData data;
    // The values sit around the change of unit: below 60 the text gives seconds, from 60 on it
    // gives seconds / 60 in minutes. An hour reads 60分, as the text does not change to hours.
    for (const int seconds : {1, 59, 60, 89, 90, 93, 119, 3600}) {
        data.GetLogList().Add(LogOfLength(seconds));
    }
    // The seconds over the whole minutes are cut off: 119 seconds read 1分.
    const char* expected[] = {"1秒", "59秒", "1分", "1分", "1分", "1分", "1分", "60分"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(data.FormatDuration(i, CRawCardData::kLogList), CString::FromUtf8(expected[i])) << i;
    }
    // List types 3 and 0 yield a single space instead of an exception, unlike a bad index in a
    // valid list.
    EXPECT_EQ(data.FormatDuration(0, 3), " ");
    EXPECT_EQ(data.FormatDuration(0, 0), " ");
}

TEST(RawCardData, StoppedVehicleRecordingsGetTheirSuffix) {
    struct Case {
        int model;
        std::uint8_t kind;
        std::uint8_t flags;
        const char* expected;
    };
    // For kind 4, models 45, 35 and 49 read as time lapse even with flags 0. Model 20 decides by
    // bit 0x08: one case sets just that bit, and 0xF7 sets the other seven to show that they do
    // not count. Kind 1 gets no suffix although the bit is set.
    const Case cases[] = {
        {45, 4, 0x00, "0秒 (タイムラプスモード)"},
        {35, 4, 0x00, "0秒 (タイムラプスモード)"},
        {49, 4, 0x00, "0秒 (タイムラプスモード)"},
        {20, 4, 0x00, "0秒 (駐停車記録)"},
        {20, 4, 0x08, "0秒 (タイムラプスモード)"},
        {20, 4, 0xF7, "0秒 (駐停車記録)"},
        {45, 1, 0x08, "0秒"},
    };
    for (const Case& c : cases) {
        CRawCardData data;
        ASSERT_TRUE(data.GetPrimaryBlock().SetModel(c.model));
        data.GetNormalList().Add(RecordingEndingWith(c.kind, c.flags));
        data.GetEventList().Add(RecordingEndingWith(c.kind, c.flags));
        EXPECT_EQ(data.FormatDuration(0, CRawCardData::kNormalList), CString::FromUtf8(c.expected))
            << c.model << " kind " << int(c.kind) << " flags " << int(c.flags);
        // Event recordings never carry the suffix.
        EXPECT_EQ(data.FormatDuration(0, CRawCardData::kEventList), CString::FromUtf8("0秒"));
    }
}

TEST(RawCardData, IndexesOutsideTheListsAreRefused) {
    CRawCardData data;
    data.GetLogList().Add(LogOfLength(10));
    for (const int type : {CRawCardData::kNormalList, CRawCardData::kEventList}) {
        EXPECT_THROW(data.FormatDuration(0, type), CIndexError) << type;
    }
    EXPECT_THROW(data.FormatDuration(1, CRawCardData::kLogList), CIndexError);
    EXPECT_THROW(data.FormatDuration(-1, CRawCardData::kLogList), CIndexError);
    EXPECT_THROW(data.GetLogRecordCount(1), CIndexError);
    data.GetNormalList().Add(CQLRecList()); // a recording without areas
    // Index 0 exists now, but a recording without areas has no headers to take a duration from, so
    // it is refused as well.
    EXPECT_THROW(data.FormatDuration(0, CRawCardData::kNormalList), CIndexError);
}

TEST(RawCardData, LogRecordCountSpansTheRecordNumbers) {
    CRawCardData data;
    data.GetLogList().Add(LogOfLength(60, 100));
    data.GetLogList().Add(LogOfLength(1, 7));
    EXPECT_EQ(data.GetLogRecordCount(0), 60);
    EXPECT_EQ(data.GetLogRecordCount(1), 1);
}

TEST(RawCardData, CloseForgetsTheSource) {
    fixtures::TempDir dir;
    const std::string image = dir.file("card.img");
    const std::uint32_t first = fixtures::ManagementAreaImage::kFormatBlockSector;
    fixtures::CreateSparseImage(image, first + 10000);
    // The partition of 10000 sectors covers first to first + 9999, the same range that WriteTo
    // gets. The three areas lie inside it one after another, from first + 10 to first + 9990.
    fixtures::WriteCardPartitionTable(image, 63, 931707, first, 10000);
    fixtures::ManagementAreaImage area(2, 1);
    area.Block().FormatId(1).ModelId(20).Areas(first + 10, first + 4000, first + 4001, first + 8000,
                                               first + 8001, first + 9990);
    area.Block(1) = area.Block();
    area.Seal().WriteTo(image, first, first + 9999);

    CRawCardData data;
    CPhysicalDrive drive;
    ASSERT_TRUE(data.ReadCardSettings(CString::FromUtf8(image), 1, drive));
    data.SetSourceInfo(CString::FromUtf8(image), 4, 1, nullptr);
    data.GetNormalList().Add(CQLRecList());
    data.GetLogList().Add(CQLLogList());
    data.GetExtractList().Add(CQLRecList());
    // These asserts show that there is something to clear; without them the checks after Close
    // would also pass on an object that was not filled. The stored id 20 means model number 35, so
    // the two numberings must not be mixed up.
    ASSERT_EQ(data.GetPrimaryBlock().GetModelNumber(), 35);
    ASSERT_EQ(data.GetNormalCount(), 1);
    ASSERT_EQ(data.GetLogCount(), 1);

    EXPECT_TRUE(data.Close());
    EXPECT_EQ(data.GetSourceKind(), 0);
    EXPECT_TRUE(data.GetSourcePath().IsEmpty());
    EXPECT_EQ(data.GetFileCount(), 0);
    EXPECT_EQ(data.GetPartitionCount(), 0);
    EXPECT_EQ(data.GetAreaFirstSector(), 0u);
    EXPECT_EQ(data.GetAreaLastSector(), 0u);
    EXPECT_EQ(data.GetNormalList().GetSize(), 0);
    EXPECT_EQ(data.GetLogList().GetSize(), 0);
    EXPECT_EQ(data.GetNormalCount(), 0);
    EXPECT_EQ(data.GetLogCount(), 0);
    EXPECT_EQ(data.GetExtractList().GetSize(), 0);
    EXPECT_EQ(data.GetSubBlockCount(), 0);
    EXPECT_EQ(data.GetCopyCount(), 0);
    EXPECT_TRUE(data.GetPrimarySubBlocks().empty());
    EXPECT_TRUE(data.GetCopySubBlocks().empty());
    // A cleared block reports model -1, not 0, for no model.
    EXPECT_EQ(data.GetPrimaryBlock().GetModelNumber(), -1);
    EXPECT_EQ(data.GetPrimaryBlock().GetByteSum(), 0);
    EXPECT_EQ(data.GetMirrorBlock().GetModelNumber(), -1);
    EXPECT_EQ(data.HasNewerRecordings(), 0);
}

} // namespace
