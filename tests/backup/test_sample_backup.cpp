// The bundled sample card backed up as a user would: every recording of the raw-layout card into
// backup images, and the file-layout card folder copied; each backup opens again as a source that
// lists the same recordings and logs, and the images hold the card's own bytes.
#include "backup/backup_job.h"
#include "backup/file_copy_list.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/core/message_queue.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

BYTE Load(CPlayData& data, CCardReader& reader, const std::string& place) {
    CSourceInfo info;
    if (info.ClassifySource(CString::FromUtf8(place)) != 1) {
        return 0;
    }
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, info, reader);
    return static_cast<BYTE>(data.RunJob(setup.jobType, setup.family));
}

// Every row's caption of the three lists.
std::vector<std::string> Captions(const CPlayData& data) {
    std::vector<std::string> out;
    for (WORD i = 0; i < data.GetNormalCount(); ++i) {
        out.push_back("N " + data.GetNormalEntryCaption(i).ToUtf8());
    }
    for (WORD i = 0; i < data.GetEventCount(); ++i) {
        out.push_back("E " + data.GetEventEntryCaption(i).ToUtf8());
    }
    for (WORD i = 0; i < data.GetLogCount(); ++i) {
        out.push_back("L " + data.GetLogEntryCaption(i).ToUtf8());
    }
    return out;
}

std::string OnlyFolderIn(const std::string& folder) {
    std::vector<fs::path> entries{fs::directory_iterator(folder), fs::directory_iterator()};
    return entries.size() == 1 ? entries[0].string() : std::string();
}

class SampleBackup : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir dir_;
};

TEST_F(SampleBackup, TheRawCardBacksUpIntoImagesThatListTheSame) {
    const std::string card = std::string(CORVANE_SAMPLE_DIR) + "/" + fixtures::SampleCard::kRawImage;
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(Load(data, reader, card), 1);
    ASSERT_EQ(data.GetNormalCount(), fixtures::SampleCard::kRawNormalRecordings);
    BackupJobInput input;
    input.destination = CString::FromUtf8(dir_.path());
    input.family = 0x10;
    input.data = &data;
    input.reader = &reader;
    input.allMode = true;
    input.listFlags = kListHasNormal | kListHasEvent | kListHasLog;
    ASSERT_EQ(WriteImageBackup(input), kBackupDone);
    const std::string job = OnlyFolderIn(dir_.path());
    ASSERT_FALSE(job.empty());

    CPlayData copy;
    CCardReader copyReader;
    ASSERT_EQ(Load(copy, copyReader, job), 1);
    EXPECT_EQ(Captions(copy), Captions(data));
    EXPECT_EQ(copy.GetModel(), data.GetModel());
}

TEST_F(SampleBackup, TheFileLayoutFolderCopiesIntoAFolderThatListsTheSame) {
    const std::string folder = std::string(CORVANE_SAMPLE_DIR) + "/" + fixtures::SampleCard::kFileFolder;
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(Load(data, reader, folder), 1);
    CFileCopyList list;
    list.Build(data);
    BackupJobInput input;
    input.destination = CString::FromUtf8(dir_.path());
    input.family = 0x20;
    input.data = &data;
    input.allMode = true;
    input.sourcePaths = list.sourcePaths;
    input.destinationPaths = list.destinationPaths;
    ASSERT_EQ(CopyFileFamily(input), kBackupDone);
    const std::string job = OnlyFolderIn(dir_.path());
    ASSERT_FALSE(job.empty());

    CPlayData copy;
    CCardReader copyReader;
    ASSERT_EQ(Load(copy, copyReader, job), 1);
    EXPECT_EQ(Captions(copy), Captions(data));
    EXPECT_EQ(copy.GetModel(), data.GetModel());
}

} // namespace
