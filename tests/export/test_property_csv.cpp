// The property file of an export package and the entry texts behind it: the CSV bytes of entries
// of the extraction, normal, event and history lists and of a list of another family against
// committed references; the resolution of a recording's last area; device IDs whose separators,
// wildcards and bytes outside code page 932 never leave the save folder and reach the file as
// U+FFFD; quotes doubled inside a value; a second write replaces the first.
#include "export/property_csv.h"
#include "platform/core/index_error.h"
#include "tests/export/golden_files.h"
#include "tests/export/log_test_sources.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/track_logs.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A device ID of ten bytes with every kind of byte a file name cannot hold.
const std::string kAwkwardDevice = "A/B\\C:*?\"\x80";

class PropertyCsv : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::CardImage card(dir_.file("card.img"), test_export::SmallCard(256));
        fixtures::RecordedAreaPlan plain;
        plain.frames = 2;
        plain.name = "SD-0001,\"A\"";
        plain.secondName = "DEV-01";
        card.AddRecordedArea(plain);
        // Two areas of one recording: 320 x 240 first, 1280 x 720 last.
        fixtures::RecordedAreaPlan first = plain;
        first.name = "SD\xFF"
                     "0002";
        first.secondName = kAwkwardDevice;
        first.areaWord = 0x5151;
        first.recordingId = 77;
        first.continuedNext = true;
        fixtures::RecordedAreaPlan last = first;
        last.sizeCode = 7;
        last.continuedNext = false;
        last.continuesPrevious = true;
        card.AddRecordedArea(first);
        card.AddRecordedArea(last);
        fixtures::RecordedAreaPlan event = plain;
        event.kind = 2;
        event.sizeCode = 10;
        event.secondName = "EV-1";
        card.AddRecordedArea(event);
        fixtures::AddTrackLog(card, fixtures::TrackPoints(4, {0}));
        card.Write();
        BYTE family = 0;
        ASSERT_EQ(test_export::LoadSource(data_, reader_, card.path(), family), 1);
        ASSERT_EQ(data_.GetNormalCount(), 2);
        ASSERT_EQ(data_.GetEventCount(), 1);
        ASSERT_EQ(data_.GetLogCount(), 1);
        // The extraction keeps pieces of normal recordings: the two-area one stands for its piece,
        // with the drive of the whole recording it was cut from (here: its own areas' span).
        CQLRecList piece = data_.GetNormalRecording(1);
        const CAreaHeader& opening = piece.GetAreas()[0].GetEndHeader();
        const CAreaHeader& closing = piece.GetAreas()[piece.GetAreaCount() - 1].GetEndHeader();
        piece.GetExtractCounts().recordingStart = opening.GetStartTime(opening.GetTimeCorrectionKey());
        piece.GetExtractCounts().recordingEnd = closing.GetEndTime(closing.GetTimeCorrectionKey());
        data_.GetRawCard().GetExtractList().Add(piece);
    }

    fixtures::TempDir dir_;
    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    CCardReader reader_;
    CPlayData data_;
};

TEST_F(PropertyCsv, TheBytesOfEachListEqualTheirReferences) {
    struct Case {
        const char* golden;
        BYTE type;
        WORD index;
    };
    const Case cases[] = {
        {"extraction_0.csv", CPlayData::kTypeRawExtract, 0},
        {"normal_0.csv", CPlayData::kTypeRawNormal, 0},
        {"normal_1.csv", CPlayData::kTypeRawNormal, 1},
        {"event_0.csv", CPlayData::kTypeRawEvent, 0},
        {"history_0.csv", CPlayData::kTypeRawLog, 0},
        {"other_family.csv", CPlayData::kTypeFileNormal, 0},
    };
    for (const Case& c : cases) {
        const std::string text = PropertyCsvText(data_, c.type, c.index);
        EXPECT_EQ(test_export::CompareWithGolden(c.golden, text), "");
        EXPECT_EQ(text.rfind("property,value\r\n", 0), 0u) << c.golden;
    }
}

TEST_F(PropertyCsv, TheResolutionComesFromTheLastArea) {
    EXPECT_EQ(data_.GetEntryResolution(CPlayData::kTypeRawNormal, 0).ToUtf8(), "640x480");
    EXPECT_EQ(data_.GetEntryResolution(CPlayData::kTypeRawNormal, 1).ToUtf8(), "1280x720");
    EXPECT_EQ(data_.GetEntryResolution(CPlayData::kTypeRawExtract, 0).ToUtf8(), "1280x720");
    EXPECT_EQ(data_.GetEntryResolution(CPlayData::kTypeRawEvent, 0).ToUtf8(), "1920x1080");
    EXPECT_EQ(data_.GetEntryResolution(CPlayData::kTypeRawLog, 0).ToUtf8(), "");
    EXPECT_EQ(data_.GetEntryResolution(CPlayData::kTypeFileLog, 0).ToUtf8(), "640x480");
    EXPECT_THROW(data_.GetEntryResolution(CPlayData::kTypeRawNormal, 2), CIndexError);
    EXPECT_THROW(data_.GetEntryDeviceId(CPlayData::kTypeRawLog, 1), CIndexError);
    data_.GetRawCard().GetExtractList().Add(CQLRecList());
    EXPECT_THROW(data_.GetEntryResolution(CPlayData::kTypeRawExtract, 1), CIndexError);
}

TEST_F(PropertyCsv, AnAwkwardDeviceIdNamesFilesInsideTheSaveFolder) {
    const CString name = ExportName(data_, CPlayData::kTypeRawNormal, 1);
    const std::string movieStart = data_.GetEntryMovieStartTime(CPlayData::kTypeRawNormal, 1).ToUtf8();
    // Ten bytes, each but A, B and C refused, then the separator.
    EXPECT_EQ(name.ToUtf8(), "A_B_C_____" + std::string("_") + movieStart);
    EXPECT_EQ(movieStart.size(), 14u);
    const std::string work = dir_.file(name.ToUtf8());
    fs::create_directories(work);
    ASSERT_EQ(WritePropertyCsv(data_, CPlayData::kTypeRawNormal, 1, CString::FromUtf8(dir_.path())), 1);
    const std::string csv = test_export::ReadFileBytes(work + "/" + name.ToUtf8() + ".csv");
    // The value keeps the ID, its quote doubled and its stray byte as U+FFFD.
    EXPECT_NE(csv.find("deviceid,\"A/B\\C:*?\"\"\xEF\xBF\xBD\"\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("sdcardid,\"SD\xEF\xBF\xBD"
                       "0002\"\r\n"),
              std::string::npos)
        << csv;
    // Written again, the file is replaced, not extended.
    ASSERT_EQ(WritePropertyCsv(data_, CPlayData::kTypeRawNormal, 1, CString::FromUtf8(dir_.path())), 1);
    EXPECT_EQ(test_export::ReadFileBytes(work + "/" + name.ToUtf8() + ".csv"), csv);
    // Without its work folder there is nowhere to write.
    EXPECT_EQ(WritePropertyCsv(data_, CPlayData::kTypeRawNormal, 0, CString::FromUtf8(dir_.path())), 0);
}

TEST(ExportTexts, BytesOutsideCodePage932BecomeReplacementCharacters) {
    struct Case {
        const char* cp932;
        const char* utf8;
    };
    const Case cases[] = {
        {"ABC", "ABC"},
        {"\x83\x5C", "ソ"},       // a trail byte that looks like a backslash
        {"\xB1", "ｱ"},            // half-width katakana
        {"\x80", "\xEF\xBF\xBD"}, // no character
        {"A\xFF"
         "B",
         "A\xEF\xBF\xBD"
         "B"},
        {"\x81", "\xEF\xBF\xBD"}, // a lead byte at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf8Replacing(CString(c.cp932)), c.utf8) << c.cp932;
    }
}

} // namespace
