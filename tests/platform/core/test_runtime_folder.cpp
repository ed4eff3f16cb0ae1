/*
 * Checks which folder EnsureRuntimeFolder accepts as XDG_RUNTIME_DIR when the session provides
 * none. Each case prepares something at the expected name inside a temporary TMPDIR, makes the
 * call, and then compares the result, the environment, the folder's mode and the error text. A
 * separate test covers a session that already has its folder. The tests change the environment of
 * the whole process, so scoped objects hold those changes.
 */
#include "platform/core/runtime_folder.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one both come back as "".
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Uses lstat so that a link is judged itself, not its target. The mask drops the file type bits,
// and 0 stands for a failed call.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What stands at the folder's name before the start, in a temporary folder of the test's own.
enum class Before { Nothing, OwnFolder, OpenFolder, File, Link, OtherUsersFolder };

struct Case {
    const char* what;
    Before before;
    // The expected return value, which also selects the set of checks made after the call.
    bool used;
};

class RuntimeFolder : public ::testing::TestWithParam<Case> {
protected:
    // Must stay the first member, because tmpdir_ and folder_ are initialised from its path.
    fixtures::TempDir tmp_;
    fixtures::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().c_str()};
    fixtures::ScopedEnv runtime_{"XDG_RUNTIME_DIR", nullptr};
    const std::string folder_ = tmp_.file("corvane-runtime-" + std::to_string(getuid()));
};

TEST_P(RuntimeFolder, UsesOnlyAPrivateFolderOfTheUser) {
    const Case& c = GetParam();
    switch (c.before) {
    case Before::Nothing:
        break;
    case Before::OwnFolder:
        ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
        break;
    case Before::OpenFolder:
        ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
        // The umask can remove bits from the mode given to mkdir, so chmod sets 0777 for certain.
        ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
        break;
    case Before::File:
        std::ofstream(folder_) << "x";
        break;
    case Before::Link:
        // The target is an ordinary folder of the same user, which leaves the link itself as the
        // reason to refuse.
        fs::create_directory(tmp_.file("elsewhere"));
        fs::create_directory_symlink(tmp_.file("elsewhere"), folder_);
        break;
    case Before::OtherUsersFolder:
        if (getuid() != 0) {
            GTEST_SKIP() << "only root can give a folder to another user";
        }
        ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder_.c_str(), 65534, 65534), 0);
        break;
    }
    std::string error;
    EXPECT_EQ(EnsureRuntimeFolder(&error), c.used) << c.what;
    if (c.used) {
        EXPECT_EQ(Env("XDG_RUNTIME_DIR"), folder_) << c.what;
        // For the folder that began as 0777 this proves that it was tightened, not merely
        // accepted.
        EXPECT_EQ(ModeOf(folder_), 0700u) << c.what;
        EXPECT_TRUE(error.empty()) << c.what;
    } else {
        EXPECT_EQ(Env("XDG_RUNTIME_DIR"), "") << c.what;
        EXPECT_NE(error.find(folder_), std::string::npos) << c.what << ": " << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, RuntimeFolder,
    ::testing::Values(Case{"nothing there yet: made", Before::Nothing, true},
                      Case{"the folder of an earlier start: reused", Before::OwnFolder, true},
                      Case{"own folder open to others: closed", Before::OpenFolder, true},
                      Case{"a file", Before::File, false},
                      Case{"a link to a folder", Before::Link, false},
                      Case{"another user's folder", Before::OtherUsersFolder, false}));

TEST(RuntimeFolderSet, ASessionsOwnFolderIsLeftAlone) {
    fixtures::TempDir tmp;
    fixtures::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
    fixtures::ScopedEnv runtime{"XDG_RUNTIME_DIR", "/run/user/1000"};
    EXPECT_TRUE(EnsureRuntimeFolder());
    EXPECT_EQ(Env("XDG_RUNTIME_DIR"), "/run/user/1000");
    // An empty temporary folder shows that no replacement was made beside the session's own.
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

} // namespace
