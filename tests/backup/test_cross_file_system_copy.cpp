// Copies between two file systems, as from a card mounted as vfat or exfat into a home folder on
// ext4: here a tmpfs (/dev/shm) and the test's folder on disk, in both directions, where the kernel
// cannot copy between the files (EXDEV) and the program reads and writes the bytes itself. A copy
// arrives whole, under its temporary name until it is flushed and named; a failing read or write,
// a source that shrinks and a cancel in the middle of such a copy end it as they end a kernel copy,
// with the program's messages and nothing left. The file-layout copy of the sample folder runs
// through its job and through the backup dialog, and the folder-layout backup copies the mounted
// card's version file across.
#include "backup/backup_dlg.h"
#include "backup/backup_files.h"
#include "backup/backup_job.h"
#include "backup/file_copy_list.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/core/status.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/backup/killed_runs.h"
#include "tests/fixtures/folder_cards.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using backup_test::Entries;
using backup_test::FilesOf;
using backup_test::ReadWholeFile;
using test_progress::WhileOpen;

constexpr const char* kTmpfs = "/dev/shm";

std::string SampleFileFolder() {
    return fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFileFolder;
}

// A folder on a tmpfs beside the test's folder on disk. Tests skip where the system has no
// /dev/shm, or where it lies on the disk's own file system (then there is nothing to cross).
class CrossFileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(kTmpfs)) {
            GTEST_SKIP() << kTmpfs << " does not exist: no second file system to copy between";
        }
        shm_ = std::make_unique<fixtures::TempDir>(kTmpfs);
        struct stat onDisk {};
        struct stat onTmpfs {};
        ASSERT_EQ(::stat(disk_.path().c_str(), &onDisk), 0);
        ASSERT_EQ(::stat(shm_->path().c_str(), &onTmpfs), 0);
        if (onDisk.st_dev == onTmpfs.st_dev) {
            GTEST_SKIP() << kTmpfs << " lies on the file system of " << disk_.path()
                         << ": no second file system to copy between";
        }
    }
    void TearDown() override { backup_test::DrainQueue(); }

    // The folder on the source's side and the one on the destination's.
    std::string Side(bool tmpfs) const { return tmpfs ? shm_->path() : disk_.path(); }

    fixtures::TempDir disk_;
    std::unique_ptr<fixtures::TempDir> shm_;
};

struct Direction {
    const char* name;
    bool fromTmpfs;
};

constexpr Direction kDirections[] = {{"FromTmpfsToDisk", true}, {"FromDiskToTmpfs", false}};

std::string DirectionName(const ::testing::TestParamInfo<Direction>& info) {
    return info.param.name;
}

class CrossFileSystemCopy : public CrossFileSystem, public ::testing::WithParamInterface<Direction> {};

INSTANTIATE_TEST_SUITE_P(Directions, CrossFileSystemCopy, ::testing::ValuesIn(kDirections), DirectionName);

// A file of several pieces and an odd tail arrives whole with its time, under the temporary name
// until it is committed, and the run notes the copy as its own.
TEST_P(CrossFileSystemCopy, AFileArrivesWholeUnderItsTemporaryNameThenItsOwn) {
    const std::string source = Side(GetParam().fromTmpfs) + "/source.vdd";
    fixtures::WriteNoiseFile(source, (3u << 20) + 1234, 7);
    const struct timespec times[2] = {{1700000000, 0}, {1710000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    CBackupRunFiles run;
    ASSERT_TRUE(
        run.MakeJobFolder(CString::FromUtf8(Side(!GetParam().fromTmpfs)), CTime(2026, 3, 4, 5, 6, 7)).ok());
    const std::string target = run.GetJobFolder() + "/copy.vdd";
    const std::string temporary = target + kBackupTemporarySuffix;

    const BackupCopyResult copied = CopyBackupFile(run, source, target, [] { return false; });
    ASSERT_TRUE(copied.error.ok()) << DescribeError(copied.error);
    EXPECT_FALSE(copied.stopped);
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(fs::exists(temporary));
    EXPECT_TRUE(ReadWholeFile(temporary) == ReadWholeFile(source));

    ASSERT_TRUE(CommitBackupCopy(run, target).ok());
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(ReadWholeFile(target) == ReadWholeFile(source));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(info.st_mtim.tv_nsec, times[1].tv_nsec);
    // A discarded run takes its copy with it.
    run.Discard();
    EXPECT_FALSE(fs::exists(target));
}

// Troubles met after the first piece of a copy the program makes itself: a read or a write that
// fails (the fault stands in for the disk), the source cut short under the copy, the user's
// cancel. Each ends the copy with its own answer and removes the temporary file.
struct Trouble {
    const char* name;
    int faultError;   // asked of the fault after the first piece; 0 none
    bool shrink;      // the source is cut to one piece after the first piece
    bool cancel;      // the cancel is asked for after the first piece
    int error;        // the copy's errno; 0 none
    SysStatus status; // the copy's status
};

const Trouble kTroubles[] = {
    {"AReadOrWriteThatFails", EIO, false, false, EIO, SysStatus::Other},
    {"ADestinationThatIsFull", ENOSPC, false, false, ENOSPC, SysStatus::DiskFull},
    {"ASourceCutShort", 0, true, false, EIO, SysStatus::Other},
    {"ACancel", 0, false, true, 0, SysStatus::Ok},
};

class CrossFileSystemTrouble : public CrossFileSystem, public ::testing::WithParamInterface<Trouble> {};

INSTANTIATE_TEST_SUITE_P(Cases, CrossFileSystemTrouble, ::testing::ValuesIn(kTroubles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(CrossFileSystemTrouble, EndsTheCopyAndLeavesNothing) {
    const Trouble& trouble = GetParam();
    const std::string source = Side(true) + "/source.vdd";
    fixtures::WriteNoiseFile(source, 3u << 20, 11);
    CBackupRunFiles run;
    ASSERT_TRUE(run.MakeJobFolder(CString::FromUtf8(Side(false)), CTime(2026, 3, 4, 5, 6, 7)).ok());
    const std::string target = run.GetJobFolder() + "/copy.vdd";
    std::uint64_t furthest = 0;
    const BackupWriteFault fault = [&](const std::string& path, std::uint64_t done) {
        EXPECT_EQ(path, target);
        furthest = std::max(furthest, done);
        if (done == 0) {
            return 0;
        }
        if (trouble.shrink) {
            fs::resize_file(source, done);
        }
        return trouble.faultError;
    };
    const BackupCopyResult copied = CopyBackupFile(
        run, source, target, [&] { return trouble.cancel && furthest > 0; }, fault);
    EXPECT_GT(furthest, 0u) << "no piece was copied";
    EXPECT_EQ(copied.stopped, trouble.cancel);
    EXPECT_EQ(copied.error.error, trouble.error) << DescribeError(copied.error);
    EXPECT_EQ(copied.error.status, trouble.status) << DescribeError(copied.error);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + kBackupTemporarySuffix));
    EXPECT_EQ(ReadWholeFile(source).size(), trouble.shrink ? furthest : std::uint64_t{3u << 20});
}

// The file-layout sample folder, copied as its job copies it: every file of the folder arrives
// equal, and the copy lists what the folder lists.
class CrossFileSystemFolder : public CrossFileSystemCopy {
protected:
    // The sample folder on the source's side: the build's own on disk, a copy of it on the tmpfs.
    std::string SourceFolder() {
        if (!GetParam().fromTmpfs) {
            return SampleFileFolder();
        }
        const std::string copy = shm_->path() + "/sample-file";
        fs::copy(SampleFileFolder(), copy, fs::copy_options::recursive);
        return copy;
    }

    BackupJobInput Input(const std::string& destination, const CFileCopyList& list) {
        BackupJobInput input;
        input.destination = CString::FromUtf8(destination);
        input.family = 0x20;
        input.data = &data_;
        input.allMode = true;
        input.sourcePaths = list.sourcePaths;
        input.destinationPaths = list.destinationPaths;
        input.hooks.clock = [] { return CTime(2026, 3, 4, 5, 6, 7); };
        return input;
    }

    std::string source_;
    CPlayData data_;
    CCardReader reader_;
};

INSTANTIATE_TEST_SUITE_P(Directions, CrossFileSystemFolder, ::testing::ValuesIn(kDirections), DirectionName);

TEST_P(CrossFileSystemFolder, TheSampleFolderCopiesWhole) {
    source_ = SourceFolder();
    ASSERT_EQ(backup_test::LoadSource(data_, reader_, source_), 1);
    CFileCopyList list;
    list.Build(data_);
    const std::string out = Side(!GetParam().fromTmpfs) + "/out";
    fs::create_directory(out);
    test_progress::ScriptedPresenter prompts;
    ASSERT_EQ(CopyFileFamily(Input(out, list)), kResultDone);
    EXPECT_TRUE(prompts.Texts().empty());
    const std::string job = out + "/20260304_050607";
    // Every file of the sample folder (only ".ini" files in its config folder), nothing else.
    EXPECT_TRUE(FilesOf(job) == FilesOf(source_));
    EXPECT_EQ(FilesOf(job).size(), 12u);

    CPlayData copy;
    CCardReader copyReader;
    ASSERT_EQ(backup_test::LoadSource(copy, copyReader, job), 1);
    EXPECT_EQ(copy.GetModel(), data_.GetModel());
    EXPECT_EQ(copy.GetNormalCount(), data_.GetNormalCount());
    EXPECT_EQ(copy.GetEventCount(), data_.GetEventCount());
    EXPECT_EQ(copy.GetLogCount(), data_.GetLogCount());
}

// A read or write failing in the middle of the folder's largest file ends the run with the
// program's message; the copies finished before it stay, marked as an incomplete backup, and the
// file that failed leaves nothing under either of its names.
TEST_P(CrossFileSystemFolder, AFailureInTheMiddleOfAFileEndsTheRunWithItsMessage) {
    source_ = SourceFolder();
    ASSERT_EQ(backup_test::LoadSource(data_, reader_, source_), 1);
    CFileCopyList list;
    list.Build(data_);
    const std::string largest = "0000000003,2024.05.17,09.01.00.vdd";
    for (const int error : {EIO, ENOSPC}) {
        SCOPED_TRACE(error);
        const std::string out = Side(!GetParam().fromTmpfs) + "/out" + std::to_string(error);
        fs::create_directory(out);
        BackupJobInput input = Input(out, list);
        bool failed = false;
        input.hooks.writeFault = [&](const std::string& path, std::uint64_t done) {
            if (done == 0 || fs::path(path).filename() != largest) {
                return 0;
            }
            failed = true;
            return error;
        };
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(CopyFileFamily(input), kResultFailed);
        EXPECT_TRUE(failed);
        const std::string message = error == ENOSPC
                                        ? std::string(kDiskFullMessage)
                                        : DescribeBackupFailure("ファイルをコピーできませんでした。",
                                                                source_ + "/ch1/normal/" + largest,
                                                                SysError{StatusFromErrno(EIO), EIO})
                                              .ToUtf8();
        const std::string job = out + "/20260304_050607";
        EXPECT_EQ(prompts.Texts(),
                  std::vector<std::string>{message + "\n" + backup_test::IncompleteNote(job)});
        EXPECT_EQ(Entries(out), std::vector<std::string>{job});
        EXPECT_TRUE(fs::exists(job + "/" + kRunMarkerName));
        for (const auto& [name, bytes] : FilesOf(job)) {
            EXPECT_EQ(name.find(largest), std::string::npos) << name;
        }
    }
}

// The caller: the backup dialog copies the folder from the tmpfs into a folder on disk and ends
// with its done message.
TEST_F(CrossFileSystem, TheBackupDialogCopiesAFolderFromTheTmpfs) {
    test_progress::EnsureQtApplication();
    const std::string source = shm_->path() + "/sample-file";
    fs::copy(SampleFileFolder(), source, fs::copy_options::recursive);
    CPlayData data;
    CCardReader reader;
    CSourceInfo info;
    ASSERT_EQ(info.ClassifySource(CString::FromUtf8(source)), 1);
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, info, reader);
    ASSERT_EQ(data.RunJob(setup.jobType, setup.family), 1);
    const std::string out = disk_.file("out");
    fs::create_directory(out);

    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(backup_test::RunWholeBackupDialog(data, nullptr, setup.family, data.GetModel(), out), IDOK);
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"完了しました"});
    const std::vector<std::string> jobs = Entries(out);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(FilesOf(jobs[0]) == FilesOf(source));
    EXPECT_EQ(FilesOf(jobs[0]).size(), 12u);
}

// The folder-layout backup of a card whose file system is mounted on the tmpfs copies the card's
// version file into the backup on disk.
TEST_F(CrossFileSystem, TheMountedCardsVersionFileCrossesIntoTheFolderBackup) {
    fixtures::FolderCardOptions options;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    const fixtures::FolderCard card = fixtures::BuildFolderCard(disk_.file("card.img"), options);
    fixtures::SysfsTree tree(disk_.file("system"));
    tree.AddDisk("sdb", 8, 16, 1u << 17, true);
    tree.AddPartition("sdb", "sdb1", 8, 17, 1, 63, (1u << 17) - 63);
    const std::string device = tree.AddDeviceImage("sdb", 0);
    fs::copy_file(card.image->path(), device, fs::copy_options::overwrite_existing);
    const std::string mounted = shm_->path() + "/mounted";
    fs::create_directories(mounted + "/config");
    std::ofstream(mounted + "/config/Version.ini") << "VERSION=1.23";
    tree.AddMount(mounted, 8, 17, "vfat", "/dev/sdb1");
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(device), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.LoadListsRaw(), 1);

    const std::string out = disk_.file("out");
    fs::create_directory(out);
    BackupJobInput input = backup_test::EverythingOf(data, reader, out);
    input.roots = tree.Roots();
    test_progress::ScriptedPresenter prompts;
    ASSERT_EQ(WriteCardFolderBackup(input), kResultDone) << ::testing::PrintToString(prompts.Texts());
    const fixtures::Bytes copied = ReadWholeFile(Entries(out).at(0) + "/config/Version.ini");
    EXPECT_EQ(std::string(copied.begin(), copied.end()), "VERSION=1.23");
}

} // namespace
