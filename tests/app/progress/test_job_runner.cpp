#include "app/progress/job_runner.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/ui/prompt_service.h"
#include "tests/app/progress/scripted_job.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/fixtures/recording_window.h"

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace job_runner_test {

using test_progress::ScriptedJob;

// Runs the test thread's deliveries until done holds. The limit only keeps a broken build from
// hanging the test run; nothing here depends on how fast the worker is.
bool PumpUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        WaitForThreadMessage(20);
        DispatchPending();
    }
    return true;
}

// The dialog's part: the window that receives the reports and hands the notices to the runner.
class JobRunnerTest : public ::testing::Test {
protected:
    explicit JobRunnerTest(DWORD stopWaitMs = CJobRunner::kStopWaitMs)
        : runner(std::make_unique<CJobRunner>(stopWaitMs)) {
        window.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            const CJobRunner::Notice notice = runner->OnNotice(message, wParam);
            if (notice != CJobRunner::Notice::None) {
                notices.push_back(notice);
            }
            if (notice == CJobRunner::Notice::FlashWindow) {
                flashed = static_cast<HWND>(lParam);
            }
            return 0;
        });
    }

    std::vector<UINT> Messages() const {
        std::vector<UINT> numbers;
        for (const auto& m : window.Messages()) {
            numbers.push_back(m.message);
        }
        return numbers;
    }

    bool Ended() const {
        for (auto n : notices) {
            if (n == CJobRunner::Notice::WorkerEnded) {
                return true;
            }
        }
        return false;
    }

    fixtures::RecordingWindow window;
    std::unique_ptr<CJobRunner> runner;
    ScriptedJob job;
    std::vector<CJobRunner::Notice> notices;
    HWND flashed = 0;
};

TEST_F(JobRunnerTest, WorkerRunsAfterTheOwnerKnowsTheWindowAndReportsInOrder) {
    job.steps = 3;
    ASSERT_EQ(runner->Start(&job, 26, kFamilyRaw, window.hwnd()), CJobRunner::StartResult::Started);
    EXPECT_TRUE(runner->IsWorking());
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));

    EXPECT_TRUE(job.windowKnownBeforeRun);
    EXPECT_EQ(job.window.load(), window.hwnd());
    EXPECT_EQ(job.runs.load(), 1);
    EXPECT_EQ(job.jobType.load(), 26);
    EXPECT_EQ(job.family.load(), kFamilyRaw);
    EXPECT_NE(job.workerThread.load(), GetCurrentThreadId());
    // Message boxes that the work asks for belong to the progress window.
    EXPECT_EQ(job.workerMainWindow.load(), window.hwnd());

    const std::vector<UINT> expected = {kMsgJobStep, kMsgProgress, kMsgJobStep, kMsgProgress,
                                        kMsgJobStep, kMsgProgress, kMsgJobDone, kMsgJobWorkerEnded};
    EXPECT_EQ(Messages(), expected);
    const auto messages = window.Messages();
    EXPECT_EQ(messages[6].wParam, 100u);
    EXPECT_EQ(messages[5].wParam, 100u);
    EXPECT_FALSE(runner->IsWorking());
    EXPECT_EQ(runner->WaitForWorker(INFINITE), WAIT_OBJECT_0);
}

TEST_F(JobRunnerTest, CancelReachesTheWorkAndTheRunEndsOnlyWhenTheWorkerHasEnded) {
    job.untilStopped = true;
    ASSERT_EQ(runner->Start(&job, 26, 0, window.hwnd()), CJobRunner::StartResult::Started);
    ASSERT_EQ(job.started.Wait(INFINITE), WAIT_OBJECT_0);

    EXPECT_FALSE(runner->RequestEnd(kMsgCancelJob, kResultCancelled));
    EXPECT_TRUE(runner->IsEnding());
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
    EXPECT_TRUE(job.finished);
    EXPECT_EQ(job.stopSeen.load(), kResultCancelled);
    EXPECT_EQ(runner->Result(), kResultCancelled);
    // The worker's own failure report (the cancel result) came before its end notice.
    const auto messages = window.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2].message, kMsgJobFailed);
    EXPECT_EQ(messages[messages.size() - 2].wParam, 2u);
}

TEST_F(JobRunnerTest, AbortReplacesAnEarlierCancelButNothingElseDoes) {
    job.untilStopped = true;
    job.ignoreStop = true;
    ASSERT_EQ(runner->Start(&job, 1, kFamilyRaw, window.hwnd()), CJobRunner::StartResult::Started);
    ASSERT_EQ(job.started.Wait(INFINITE), WAIT_OBJECT_0);

    EXPECT_FALSE(runner->RequestEnd(kMsgCancelJob, 2));
    EXPECT_FALSE(runner->RequestEnd(0, 1)); // a late done report changes nothing
    EXPECT_EQ(runner->Result(), 2);
    EXPECT_FALSE(runner->RequestEnd(kMsgAbortJob, 4));
    EXPECT_EQ(runner->Result(), 4);
    job.release.SetEvent();
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
    EXPECT_EQ(runner->Result(), 4);
}

TEST_F(JobRunnerTest, JobsWithoutWorkerOrOwnerDoNotStart) {
    EXPECT_EQ(runner->Start(&job, 5, kFamilyRaw, window.hwnd()), CJobRunner::StartResult::NoWorker);
    EXPECT_EQ(runner->Start(&job, 1, 0x30, window.hwnd()), CJobRunner::StartResult::NoWorker);
    EXPECT_EQ(runner->Start(nullptr, 26, 0, window.hwnd()), CJobRunner::StartResult::NoWorker);
    EXPECT_FALSE(runner->IsWorking());
    EXPECT_EQ(job.window.load(), 0);
    // Nothing runs, so an end may happen at once.
    EXPECT_TRUE(runner->RequestEnd(kMsgCancelJob, kJobResultNoWorker));
    EXPECT_EQ(runner->Result(), kJobResultNoWorker);
    EXPECT_EQ(runner->WaitForWorker(0), WAIT_OBJECT_0);
    EXPECT_EQ(job.runs.load(), 0);
}

TEST_F(JobRunnerTest, WorkThatThrowsIsReportedAsFailed) {
    job.throws = true;
    ASSERT_EQ(runner->Start(&job, 4, 0, window.hwnd()), CJobRunner::StartResult::Started);
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
    const auto messages = window.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, kMsgJobFailed);
    EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(kJobResultNoWorker));
}

TEST_F(JobRunnerTest, BackupFlashesTheOwnersWindowAfterItsReport) {
    job.flashWindow = 4242;
    ASSERT_EQ(runner->Start(&job, 8, 0, window.hwnd()), CJobRunner::StartResult::Started);
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
    EXPECT_EQ(Messages(), (std::vector<UINT>{kMsgJobDoneMessage, kMsgJobFlashWindow, kMsgJobWorkerEnded}));
    EXPECT_EQ(flashed, 4242);

    // A job that is not meant to flash never asks.
    fixtures::RecordingWindow other;
    CJobRunner second;
    ASSERT_EQ(second.Start(&job, 4, 0, other.hwnd()), CJobRunner::StartResult::Started);
    ASSERT_TRUE(PumpUntil([&] { return other.Count() == 2; }));
    EXPECT_EQ(other.Messages()[1].message, kMsgJobWorkerEnded);
}

TEST_F(JobRunnerTest, NoticesOfAnotherRunAreIgnored) {
    job.untilStopped = true;
    ASSERT_EQ(runner->Start(&job, 26, 0, window.hwnd()), CJobRunner::StartResult::Started);
    EXPECT_EQ(runner->OnNotice(kMsgJobWorkerEnded, 0), CJobRunner::Notice::None);
    EXPECT_TRUE(runner->IsWorking());
    job.release.SetEvent();
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
    // The run is over: its own notice again, or one for a later run, changes nothing.
    EXPECT_EQ(runner->OnNotice(kMsgJobWorkerEnded, window.Messages().back().wParam),
              CJobRunner::Notice::None);
}

TEST_F(JobRunnerTest, OneRunnerRunsOneJobAtATime) {
    job.untilStopped = true;
    ASSERT_EQ(runner->Start(&job, 26, 0, window.hwnd()), CJobRunner::StartResult::Started);
    ScriptedJob second;
    EXPECT_EQ(runner->Start(&second, 26, 0, window.hwnd()), CJobRunner::StartResult::NoThread);
    runner->RequestEnd(kMsgCancelJob, 2);
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));

    // Once ended, the same runner takes the next job.
    notices.clear();
    ASSERT_EQ(runner->Start(&second, 13, 0, window.hwnd()), CJobRunner::StartResult::Started);
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
    EXPECT_FALSE(runner->IsEnding());
    EXPECT_EQ(second.runs.load(), 1);
}

// A stop wait that passes quickly, so that a worker that ignores the cancel outlives it.
class JobRunnerShortWait : public JobRunnerTest {
protected:
    JobRunnerShortWait() : JobRunnerTest(5) {}
};

TEST_F(JobRunnerShortWait, WorkerThatOutlivesTheWaitIsStillWaitedFor) {
    job.untilStopped = true;
    job.ignoreStop = true;
    ASSERT_EQ(runner->Start(&job, 26, 0, window.hwnd()), CJobRunner::StartResult::Started);
    ASSERT_EQ(job.started.Wait(INFINITE), WAIT_OBJECT_0);
    runner->RequestEnd(kMsgCancelJob, 2);

    auto stillWaiting = [&] {
        int count = 0;
        for (auto n : notices) {
            count += n == CJobRunner::Notice::StillWaiting ? 1 : 0;
        }
        return count;
    };
    ASSERT_TRUE(PumpUntil([&] { return stillWaiting() >= 2; }));
    // However long it takes, the run is not over while the worker still uses the owner.
    EXPECT_TRUE(runner->IsWorking());
    EXPECT_FALSE(job.finished);

    job.release.SetEvent();
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
    EXPECT_TRUE(job.finished);
    EXPECT_EQ(runner->Result(), 2);
}

TEST(JobRunnerLifetime, DestroyingTheRunnerWaitsForItsWorker) {
    fixtures::RecordingWindow window;
    ScriptedJob job;
    job.untilStopped = true;
    {
        CJobRunner runner;
        ASSERT_EQ(runner.Start(&job, 26, 0, window.hwnd()), CJobRunner::StartResult::Started);
        ASSERT_EQ(job.started.Wait(INFINITE), WAIT_OBJECT_0);
    }
    // The job (owned by this scope) outlives the worker, which was told to cancel.
    EXPECT_TRUE(job.finished);
    EXPECT_EQ(job.stopSeen.load(), kResultCancelled);
}

TEST(JobRunnerLifetime, WaitOnTheUserInterfaceThreadShowsTheWorkersMessageBox) {
    test_progress::EnsureQtApplication();
    test_progress::ScriptedPresenter presenter;
    fixtures::RecordingWindow window;
    ScriptedJob job;
    job.untilStopped = true;
    std::atomic<int> answer{0};
    job.onStop = [&] { answer = CPromptService::Get().Ask("stopped", "Corvane", MB_OK); };
    {
        CJobRunner runner;
        ASSERT_EQ(runner.Start(&job, 26, 0, window.hwnd()), CJobRunner::StartResult::Started);
        ASSERT_EQ(job.started.Wait(INFINITE), WAIT_OBJECT_0);
        // The worker asks its box only after the cancel that the destructor posts; the destructor's
        // wait must answer it or wait for ever.
    }
    EXPECT_TRUE(job.finished);
    EXPECT_EQ(answer.load(), IDOK);
    ASSERT_EQ(presenter.Requests().size(), 1u);
    EXPECT_EQ(presenter.Requests()[0].text, "stopped");
}

// A worker whose end notice has come still has its post to finish and its thread to end: the
// runner does not go before it (a thread left running could still be inside the post when the
// program exits). The worker's tail, released just before the runner goes, asks a message box:
// the runner's wait shows it while it waits, so the worker saw the runner still there.
TEST(JobRunnerLifetime, ARunnerGoesOnlyAfterTheThreadOfAnEndedWorker) {
    test_progress::EnsureQtApplication();
    test_progress::ScriptedPresenter presenter;
    fixtures::RecordingWindow window;
    ScriptedJob job;
    std::atomic<bool> runnerGone{false};
    std::atomic<bool> goneAtTheTail{false};
    std::atomic<bool> tailEnded{false};
    CEvent go{true, false};
    SetJobRunnerWorkerTail([&] {
        go.Wait(INFINITE);
        CPromptService::Get().Ask("tail", "Corvane", MB_OK);
        goneAtTheTail = runnerGone.load();
        tailEnded = true;
    });
    struct TailRemoved {
        ~TailRemoved() { SetJobRunnerWorkerTail({}); }
    } tailRemoved;
    bool ended = false;
    {
        CJobRunner runner;
        // However the steps below end, the worker's tail is let go just before the runner goes.
        struct Release {
            CEvent& go;
            ~Release() { go.SetEvent(); }
        } release{go};
        window.SetHandler([&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            ended = ended || runner.OnNotice(message, wParam) == CJobRunner::Notice::WorkerEnded;
            return 0;
        });
        ASSERT_EQ(runner.Start(&job, 26, 0, window.hwnd()), CJobRunner::StartResult::Started);
        ASSERT_TRUE(PumpUntil([&] { return ended; }));
        EXPECT_FALSE(runner.IsWorking());
        window.SetHandler({});
    }
    runnerGone = true;
    // A runner that went at once left the worker's box to the test's own event loop.
    EXPECT_TRUE(PumpUntil([&] {
        QCoreApplication::processEvents();
        return tailEnded.load();
    }));
    EXPECT_FALSE(goneAtTheTail.load());
    ASSERT_EQ(presenter.Requests().size(), 1u);
    EXPECT_EQ(presenter.Requests()[0].text, "tail");
}

} // namespace job_runner_test
