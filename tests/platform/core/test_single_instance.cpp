#include "platform/core/single_instance.h"
#include "tests/fixtures/temp_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Restores an environment variable when the test ends.
class SavedEnv {
public:
    explicit SavedEnv(const char* name) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
    }
    ~SavedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    SavedEnv(const SavedEnv&) = delete;
    SavedEnv& operator=(const SavedEnv&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Points $XDG_RUNTIME_DIR at a fresh folder for the test.
class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1); }

    fixtures::TempDir dir_;
    SavedEnv runtime_{"XDG_RUNTIME_DIR"};
    SavedEnv tmp_{"TMPDIR"};
};

// Runs a program to its end; its exit status (-1 when it did not exit normally).
int RunProgram(const char* const argv[]) {
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What another copy of the program finds: a child process tries the lock and reports the result.
CSingleInstanceLock::Result TryInChild() {
    pid_t pid = fork();
    if (pid == 0) {
        CSingleInstanceLock lock;
        _exit(static_cast<int>(lock.Acquire("Corvane")));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return static_cast<CSingleInstanceLock::Result>(WEXITSTATUS(status));
}

TEST_F(SingleInstance, TheLockFileIsNamedAfterTheProduct) {
    EXPECT_EQ(CSingleInstanceLock::LockFilePath("Corvane"), dir_.file("Corvane.lock"));

    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", dir_.path().c_str(), 1);
    EXPECT_EQ(CSingleInstanceLock::LockFilePath("Corvane"),
              dir_.file("Corvane-" + std::to_string(getuid()) + ".lock"));
    unsetenv("TMPDIR");
    EXPECT_EQ(CSingleInstanceLock::LockFilePath("Corvane"),
              "/tmp/Corvane-" + std::to_string(getuid()) + ".lock");
}

TEST_F(SingleInstance, ASecondProcessFindsTheLockTakenUntilItIsReleased) {
    CSingleInstanceLock lock;
    ASSERT_EQ(lock.Acquire("Corvane"), CSingleInstanceLock::Result::Acquired);
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_EQ(TryInChild(), CSingleInstanceLock::Result::AlreadyRunning);

    // The system's flock tool agrees that the file is locked.
    const std::string path = dir_.file("Corvane.lock");
    const char* const probe[] = {"/usr/bin/flock", "-n", path.c_str(), "/bin/true", nullptr};
    EXPECT_EQ(RunProgram(probe), 1);

    lock.Release();
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_EQ(TryInChild(), CSingleInstanceLock::Result::Acquired);
    EXPECT_EQ(RunProgram(probe), 0);
}

TEST_F(SingleInstance, AHolderThatCrashedDoesNotBlockTheNextStart) {
    pid_t pid = fork();
    if (pid == 0) {
        CSingleInstanceLock lock;
        if (lock.Acquire("Corvane") == CSingleInstanceLock::Result::Acquired) {
            raise(SIGKILL);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)); // it had the lock and died holding it

    CSingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire("Corvane"), CSingleInstanceLock::Result::Acquired);
}

// A program that we start (a viewer, a browser) must not keep the lock after we end.
TEST_F(SingleInstance, ProgramsStartedByTheHolderDoNotInheritTheLock) {
    CSingleInstanceLock lock;
    ASSERT_EQ(lock.Acquire("Corvane"), CSingleInstanceLock::Result::Acquired);
    pid_t sleeper = 0;
    const char* const argv[] = {"/bin/sleep", "60", nullptr};
    ASSERT_EQ(posix_spawn(&sleeper, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);

    lock.Release();
    EXPECT_EQ(TryInChild(), CSingleInstanceLock::Result::Acquired);

    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}

TEST_F(SingleInstance, AFolderThatCannotHoldTheLockFileIsAFailureWithItsErrno) {
    setenv("XDG_RUNTIME_DIR", dir_.file("missing").c_str(), 1);
    CSingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire("Corvane"), CSingleInstanceLock::Result::Failed);
    EXPECT_EQ(lock.Error(), ENOENT);
    EXPECT_FALSE(lock.IsHeld());
}

} // namespace
