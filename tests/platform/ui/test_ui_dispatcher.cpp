// The dispatcher of the window's thread: calls posted from workers run on the application's thread
// in the order they were posted, and under ThreadSanitizer the queue between them counts as the
// order it is: what a worker wrote before posting is in place for the call, and what it writes
// after posting is still reported as a race.
#include "platform/ui/ui_dispatcher.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define CORVANE_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_TEST_THREAD_SANITIZER 1
#endif
#endif

namespace {

TEST(UiDispatcher, CallsPostedByWorkersRunOnTheWindowThreadInTheirOrder) {
    std::vector<int> order;
    std::vector<bool> onUiThread;
    std::thread worker([&] {
        EXPECT_FALSE(CUiDispatcher::Get()->IsOwnerThread());
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(CUiDispatcher::Get()->Post([&, i] {
                order.push_back(i);
                onUiThread.push_back(IsUiThread());
            }));
        }
    });
    worker.join();
    EXPECT_TRUE(order.empty()) << "a posted call ran before the window's thread took its events";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
    EXPECT_EQ(std::vector<bool>(5, true), onUiThread);
}

#if defined(CORVANE_TEST_THREAD_SANITIZER)

// A worker hands a value to a posted call. The window's thread learns that the call is queued
// only through a relaxed flag, which orders nothing for the sanitizer, and then runs the queued
// events itself: the queue is the only link between the worker's write and the call's read.
void HandOver(bool writeAfterPosting) {
    auto* value = new int(0);
    int seen = -1;
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        if (!writeAfterPosting) {
            *value = 7;
        }
        CUiDispatcher::Get()->Post([value, &seen] { seen = *value; });
        if (writeAfterPosting) {
            *value = 7;
        }
        posted.store(true, std::memory_order_relaxed);
    });
    while (!posted.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
    QCoreApplication::sendPostedEvents();
    worker.join();
    std::fprintf(stderr, "call ran: %s\n", seen == -1 ? "no" : "yes");
    delete value;
}

// Runs the hand-over in a program of its own that stops at its first report (exit code 66).
class UiDispatcherUnderThreadSanitizer : public ::testing::Test {
protected:
    UiDispatcherUnderThreadSanitizer() {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char* options = std::getenv("TSAN_OPTIONS");
        saved_ = options != nullptr ? options : "";
        hadOptions_ = options != nullptr;
        ::setenv("TSAN_OPTIONS", (saved_ + ":halt_on_error=1:exitcode=66").c_str(), 1);
    }
    ~UiDispatcherUnderThreadSanitizer() override {
        if (hadOptions_) {
            ::setenv("TSAN_OPTIONS", saved_.c_str(), 1);
        } else {
            ::unsetenv("TSAN_OPTIONS");
        }
    }

private:
    std::string saved_;
    bool hadOptions_ = false;
};

TEST_F(UiDispatcherUnderThreadSanitizer, WhatAWorkerWroteBeforePostingIsHandedOverWithoutAReport) {
    EXPECT_EXIT(
        {
            HandOver(false);
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::HasSubstr("call ran: yes"));
}

TEST_F(UiDispatcherUnderThreadSanitizer, AWriteAfterPostingIsStillReportedAsARace) {
    EXPECT_EXIT(
        {
            HandOver(true);
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(66),
        ::testing::AllOf(::testing::HasSubstr("WARNING: ThreadSanitizer: data race"),
                         ::testing::HasSubstr("HandOver")));
}

#endif

} // namespace

// The switch is this file's own; sources compiled after it in one unit decide for themselves.
#undef CORVANE_TEST_THREAD_SANITIZER
