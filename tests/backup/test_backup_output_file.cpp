// A backup output file filled by the kernel from another file: the bytes of the range arrive after
// what was written before, a range past the source's end fails rather than leaving the file
// short (and tells the bytes it copied before, which the file keeps, so that a caller can go on
// after them), and a source the kernel cannot copy from (a pipe) says so without writing anything, so
// that the caller can read and write the bytes itself. The run's one flush of its folders names
// the folder it could not flush.
#include "backup/backup_files.h"
#include "tests/fixtures/temp_dir.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<BYTE> ReadAll(const std::string& path) {
    return fixtures::ReadFileBytes(path);
}

class BackupOutputFileCopy : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 5000; ++i) {
            source_.push_back(static_cast<BYTE>(i * 7 + i / 256));
        }
        std::ofstream(dir_.file("source.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(source_.data()),
                   static_cast<std::streamsize>(source_.size()));
        fd_ = ::open(dir_.file("source.bin").c_str(), O_RDONLY);
        ASSERT_GE(fd_, 0);
        ASSERT_TRUE(run_.MakeJobFolder(CString::FromUtf8(dir_.path()), CTime(2026, 3, 4, 5, 6, 7)).ok());
    }
    void TearDown() override { ::close(fd_); }

    fixtures::TempDir dir_;
    std::vector<BYTE> source_;
    int fd_ = -1;
    CBackupRunFiles run_;
};

TEST_F(BackupOutputFileCopy, TheRangeFollowsWhatWasWritten) {
    const std::string path = run_.GetJobFolder() + "/out.bin";
    CBackupOutputFile file(run_);
    ASSERT_TRUE(file.Create(path, true).ok());
    const std::vector<BYTE> head{1, 2, 3};
    ASSERT_TRUE(file.Write(head).ok());
    const CBackupOutputFile::Copied copied = file.CopyFrom(fd_, 1000, 3000);
    ASSERT_TRUE(copied.error.ok());
    EXPECT_FALSE(copied.unsupported);
    EXPECT_EQ(copied.bytes, 3000u);
    EXPECT_EQ(file.GetSize(), 3003u);
    ASSERT_TRUE(file.Commit(false).ok());
    std::vector<BYTE> want = head;
    want.insert(want.end(), source_.begin() + 1000, source_.begin() + 4000);
    EXPECT_EQ(ReadAll(path), want);
}

TEST_F(BackupOutputFileCopy, ARangePastTheSourcesEndFailsAfterTheBytesThatAreThere) {
    const std::string path = run_.GetJobFolder() + "/out.bin";
    CBackupOutputFile file(run_);
    ASSERT_TRUE(file.Create(path, true).ok());
    const CBackupOutputFile::Copied copied = file.CopyFrom(fd_, 4000, 2000);
    EXPECT_FALSE(copied.unsupported);
    EXPECT_EQ(copied.error.status, SysStatus::EndOfMedium);
    EXPECT_EQ(copied.bytes, 1000u);
    EXPECT_EQ(file.GetSize(), 1000u);
    // The file goes on after them.
    const std::vector<BYTE> rest{9, 8, 7};
    ASSERT_TRUE(file.Write(rest).ok());
    ASSERT_TRUE(file.Commit(false).ok());
    std::vector<BYTE> want(source_.begin() + 4000, source_.end());
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(ReadAll(path), want);
}

TEST_F(BackupOutputFileCopy, APipeIsNoSourceForTheKernelAndNothingIsWritten) {
    int pipe[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipe), 0);
    ASSERT_EQ(::write(pipe[1], "abcd", 4), 4);
    CBackupOutputFile file(run_);
    ASSERT_TRUE(file.Create(run_.GetJobFolder() + "/out.bin").ok());
    const CBackupOutputFile::Copied copied = file.CopyFrom(pipe[0], 0, 4);
    EXPECT_TRUE(copied.error.ok());
    EXPECT_TRUE(copied.unsupported);
    EXPECT_EQ(copied.bytes, 0u);
    EXPECT_EQ(file.GetSize(), 0u);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

TEST_F(BackupOutputFileCopy, TheRunsFoldersAreFlushedOnceAndOneThatWentIsNamed) {
    ASSERT_TRUE(run_.MakeFolder("ch1/normal").ok());
    std::string failed;
    EXPECT_TRUE(run_.SyncFolders(failed).ok());
    EXPECT_EQ(failed, "");
    const std::string gone = run_.GetJobFolder() + "/ch1/normal";
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    const SysError synced = run_.SyncFolders(failed);
    EXPECT_EQ(synced.status, SysStatus::NotFound);
    EXPECT_EQ(failed, gone);
}

} // namespace
