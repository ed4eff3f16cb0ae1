// The name a finished file takes: a rename that never replaces a file, on the file systems that
// refuse the no-replace flag too (the FAT family through FUSE answers it EINVAL, others ENOSYS or
// EOPNOTSUPP), where the name is looked at first; any other refusal is the caller's failure, and the
// file keeps its temporary name. The calls ask the fault that tests put in place of a file system.
#include "platform/core/name_calls.h"
#include "tests/fixtures/temp_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    return fixtures::ReadFileText(path);
}

class ScopedNameFault {
public:
    explicit ScopedNameFault(NameCallFault fault) { SetNameCallFault(std::move(fault)); }
    ~ScopedNameFault() { SetNameCallFault({}); }
    ScopedNameFault(const ScopedNameFault&) = delete;
    ScopedNameFault& operator=(const ScopedNameFault&) = delete;
};

struct NamingCase {
    const char* name;
    int flagAnswer;   // what the file system answers the no-replace rename (0: it can)
    bool taken;       // a file has the name already
    SysStatus status; // what the naming gives
    bool renamed;     // the file took the name
};

const NamingCase kNamingCases[] = {
    {"AFileSystemWithTheFlag", 0, false, SysStatus::Ok, true},
    {"AFileSystemWithTheFlagAndTheNameTaken", 0, true, SysStatus::Exists, false},
    {"FatThroughFuse", EINVAL, false, SysStatus::Ok, true},
    {"FatThroughFuseWithTheNameTaken", EINVAL, true, SysStatus::Exists, false},
    {"AKernelWithoutTheCall", ENOSYS, false, SysStatus::Ok, true},
    {"AKernelWithoutTheCallWithTheNameTaken", ENOSYS, true, SysStatus::Exists, false},
    {"AFileSystemWithoutTheOperation", EOPNOTSUPP, false, SysStatus::Ok, true},
    {"AFileSystemWithoutTheOperationWithTheNameTaken", EOPNOTSUPP, true, SysStatus::Exists, false},
    {"AReadOnlyFileSystem", EROFS, false, SysStatus::WriteProtected, false},
    {"AFullDisk", ENOSPC, false, SysStatus::DiskFull, false},
};

class RenameWithoutReplacingCases : public ::testing::TestWithParam<NamingCase> {};

TEST_P(RenameWithoutReplacingCases, NamesTheFileOrLeavesBothAsTheyWere) {
    const NamingCase& c = GetParam();
    fixtures::TempDir dir;
    const std::string from = dir.file("set.vdd.tmp");
    const std::string to = dir.file("set.vdd");
    fixtures::WriteFile(from, "whole");
    if (c.taken) {
        fixtures::WriteFile(to, "someone's");
    }
    int plainRenames = 0;
    const ScopedNameFault fault([&](NameCall call, const std::string& path) {
        EXPECT_EQ(path, to);
        if (call == NameCall::Rename) {
            ++plainRenames;
        }
        return call == NameCall::RenameNoReplace ? c.flagAnswer : 0;
    });
    const SysError named = RenameWithoutReplacing(from, to);
    EXPECT_EQ(named.status, c.status);
    if (c.renamed) {
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(ReadAll(to), "whole");
    } else {
        EXPECT_EQ(ReadAll(from), "whole");
        EXPECT_EQ(fs::exists(to), c.taken);
        if (c.taken) {
            EXPECT_EQ(ReadAll(to), "someone's");
        }
    }
    // The plain rename stands in only where the file system refused the flag and the name is free.
    const bool fallback = c.flagAnswer == EINVAL || c.flagAnswer == ENOSYS || c.flagAnswer == EOPNOTSUPP;
    EXPECT_EQ(plainRenames, fallback && !c.taken ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenameWithoutReplacingCases, ::testing::ValuesIn(kNamingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name taken by a link or a folder counts as taken; a dangling link too.
TEST(RenameWithoutReplacing, ALinkOrAFolderUnderTheNameIsNeverReplaced) {
    fixtures::TempDir dir;
    const ScopedNameFault fault(
        [](NameCall call, const std::string&) { return call == NameCall::RenameNoReplace ? EINVAL : 0; });
    fs::create_directory(dir.file("folder"));
    fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    for (const char* taken : {"folder", "dangling"}) {
        SCOPED_TRACE(taken);
        fixtures::WriteFile(dir.file("file.tmp"), "whole");
        EXPECT_EQ(RenameWithoutReplacing(dir.file("file.tmp"), dir.file(taken)).status, SysStatus::Exists);
        EXPECT_EQ(ReadAll(dir.file("file.tmp")), "whole");
    }
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
    EXPECT_TRUE(fs::is_symlink(dir.file("dangling")));
}

// Each call asks the fault with its own kind and fails with its answer, as the file system would;
// without a fault it is the system call.
TEST(NameCalls, AskTheFaultWithTheirKind) {
    fixtures::TempDir dir;
    fixtures::WriteFile(dir.file("a"), "a");
    fs::create_directory(dir.file("e"));
    {
        const ScopedNameFault fault([](NameCall call, const std::string&) {
            switch (call) {
            case NameCall::MakeFolder:
                return EROFS;
            case NameCall::CreateFile:
                return ENOSPC;
            case NameCall::Rename:
                return EACCES;
            case NameCall::RenameNoReplace:
                return EINVAL;
            case NameCall::RemoveFile:
                return EPERM;
            case NameCall::RemoveFolder:
                return EBUSY;
            }
            return 0;
        });
        errno = 0;
        EXPECT_EQ(MakeFolderCall(dir.file("d"), 0777), -1);
        EXPECT_EQ(errno, EROFS);
        EXPECT_EQ(CreateFileCall(dir.file("f"), O_WRONLY | O_EXCL, 0666), -1);
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_EQ(RenameCall(dir.file("a"), dir.file("c")), -1);
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(RenameNoReplaceCall(dir.file("a"), dir.file("c")), -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(RemoveFileCall(dir.file("a")), -1);
        EXPECT_EQ(errno, EPERM);
        EXPECT_EQ(RemoveFolderCall(dir.file("e")), -1);
        EXPECT_EQ(errno, EBUSY);
        EXPECT_FALSE(fs::exists(dir.file("d")));
        EXPECT_FALSE(fs::exists(dir.file("f")));
        EXPECT_FALSE(fs::exists(dir.file("c")));
        EXPECT_TRUE(fs::exists(dir.file("a")));
        EXPECT_TRUE(fs::is_directory(dir.file("e")));
    }
    EXPECT_EQ(MakeFolderCall(dir.file("d"), 0777), 0);
    const int created = CreateFileCall(dir.file("f"), O_WRONLY | O_EXCL | O_CLOEXEC, 0666);
    EXPECT_GE(created, 0);
    ::close(created);
    EXPECT_EQ(CreateFileCall(dir.file("f"), O_WRONLY | O_EXCL | O_CLOEXEC, 0666), -1);
    EXPECT_EQ(errno, EEXIST);
    fixtures::WriteFile(dir.file("b"), "b");
    EXPECT_EQ(RenameNoReplaceCall(dir.file("a"), dir.file("b")), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(RenameCall(dir.file("a"), dir.file("c")), 0);
    EXPECT_TRUE(fs::is_directory(dir.file("d")));
    EXPECT_EQ(ReadAll(dir.file("c")), "a");
    EXPECT_EQ(RemoveFileCall(dir.file("c")), 0);
    EXPECT_EQ(RemoveFolderCall(dir.file("e")), 0);
    EXPECT_EQ(RemoveFolderCall(dir.file("e")), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(dir.file("c")));
    EXPECT_FALSE(fs::exists(dir.file("e")));
}

} // namespace
