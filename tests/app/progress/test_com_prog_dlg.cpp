#include "app/progress/com_prog_dlg.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "platform/ui/progress_ctrl.h"
#include "tests/app/progress/scripted_job.h"
#include "tests/app/progress/ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace com_prog_dlg_test {

using test_progress::ItemText;
using test_progress::ScriptedJob;
using test_progress::ScriptedPresenter;
using test_progress::WhileOpen;

CString Jp(const char* utf8) {
    return CString::FromUtf8(utf8);
}

void Click(CDialog& dialog, int id) {
    auto* button = dynamic_cast<QAbstractButton*>(dialog.GetDlgItem(id)->GetWidget());
    ASSERT_NE(button, nullptr);
    button->click();
}

int ProgressPos(CDialog& dialog) {
    auto* bar = dynamic_cast<CProgressCtrl*>(dialog.GetDlgItem(CComProgDLG::kIdcProgress));
    return bar != nullptr ? bar->GetPos() : -1;
}

class ProgressDialog : public ::testing::Test {
protected:
    ProgressDialog() { test_progress::EnsureQtApplication(); }

    // A dialog that shows the test job, titled as the data-reading jobs are.
    void Prepare(CComProgDLG& dialog, BYTE jobType, BYTE family = kFamilyRaw) {
        dialog.SetJobOwner(&job);
        dialog.SetJobType(jobType);
        dialog.m_nFamily = family;
        dialog.m_strTitle = Jp("データ読み込み");
        dialog.m_strMessage = Jp("SDカード解析中・・・");
        dialog.m_strEndMessage = Jp("変換が完了しました。");
    }

    ScriptedJob job;
    ScriptedPresenter presenter;
};

TEST_F(ProgressDialog, StepsThroughTheJobAndEndsWithDone) {
    job.steps = 3;
    job.progressTotal = 5;
    job.untilStopped = true; // works until the test has looked at the dialog
    job.holdSteps = true;
    CComProgDLG dialog;
    Prepare(dialog, 26);
    dialog.m_nStepCount = 5;
    std::string stepAtStart;
    std::string seenStep;
    std::string caption;
    int seenPos = -1;
    bool cancelEnabled = false;
    WhileOpen([&](CDialog& open) {
        if (stepAtStart.empty()) {
            stepAtStart = ItemText(open, CComProgDLG::kIdcStep);
            job.stepsGo.SetEvent();
        }
        if (job.started.Wait(0) != WAIT_OBJECT_0 || ProgressPos(open) != 60) {
            return false;
        }
        seenStep = ItemText(open, CComProgDLG::kIdcStep);
        seenPos = ProgressPos(open);
        CString text;
        open.GetWindowText(text);
        caption = text.ToUtf8();
        cancelEnabled = open.GetDlgItem(CComProgDLG::kIdcCancel)->IsWindowEnabled();
        test_progress::SaveScreenshot(open, "progress_dialog.png");
        job.release.SetEvent();
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(stepAtStart, "ステップ 0/5");
    EXPECT_EQ(seenStep, "ステップ 3/5");
    EXPECT_EQ(seenPos, 60);
    EXPECT_EQ(caption, "データ読み込み");
    EXPECT_TRUE(cancelEnabled);
    EXPECT_EQ(job.runs.load(), 1);
    // The work ran on the worker, which belonged to the dialog while it ran.
    EXPECT_NE(job.workerThread.load(), GetCurrentThreadId());
    EXPECT_NE(job.workerMainWindow.load(), 0);
    EXPECT_EQ(job.workerMainWindow.load(), job.window.load());
    EXPECT_TRUE(presenter.Requests().empty());
}

TEST_F(ProgressDialog, CancelButtonStopsTheWorkAndEndsWithTwo) {
    job.untilStopped = true;
    CComProgDLG dialog;
    Prepare(dialog, 1);
    WhileOpen([&](CDialog& open) {
        if (job.started.Wait(0) != WAIT_OBJECT_0) {
            return false;
        }
        Click(open, CComProgDLG::kIdcCancel);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(job.stopSeen.load(), kResultCancelled);
    // The dialog ended only after the work was over, so the owner may go now.
    EXPECT_TRUE(job.finished);
}

// A cancel pressed as the work runs to its end reaches the worker only once it has no more looks
// for one: the run ends as the work ended, and a job done with a message says so; only work that
// stopped ends as cancelled. The worker holds before it returns until the dialog has taken the
// cancel, so that its report always comes after it.
TEST_F(ProgressDialog, ACancelTheWorkNeverSawEndsAsTheWorkEnded) {
    struct Case {
        BYTE jobType;
        int result; // what the work returns, the cancel unseen
        INT_PTR dialogResult;
        std::vector<std::string> boxes;
    } cases[] = {
        {8, 1, 1, {"変換が完了しました。"}}, // the backup: done, and its end message
        {27, 1, 1, {"変換が完了しました。"}},
        {2, 1, 1, {}},  // done without a word
        {8, 5, 2, {}},  // a failure stays the cancel's end, as before
        {10, 2, 2, {}}, // reported done for any result: a stop is still a stop
        {11, 2, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "job " << int(c.jobType) << " result " << c.result);
        ScriptedJob work;
        work.result = c.result;
        work.holdSteps = true;
        ScriptedPresenter boxes;
        CComProgDLG dialog;
        Prepare(dialog, c.jobType);
        dialog.SetJobOwner(&work);
        WhileOpen([&](CDialog& open) {
            if (work.started.Wait(0) != WAIT_OBJECT_0) {
                return false;
            }
            Click(open, CComProgDLG::kIdcCancel);
            work.stepsGo.SetEvent();
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), c.dialogResult);
        EXPECT_EQ(boxes.Texts(), c.boxes);
        EXPECT_EQ(work.stopSeen.load(), 0);
        EXPECT_TRUE(work.finished);
    }
}

TEST_F(ProgressDialog, FailedJobEndsWithItsCode) {
    struct Case {
        BYTE jobType;
        int result;
        INT_PTR dialogResult;
    } cases[] = {
        {26, 7, 7},  // the owner's code
        {2, 0, 2},   // data reading reports every failure as 2
        {9, 0, 100}, // format stages report 100
        {4, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "job " << int(c.jobType));
        ScriptedJob failing;
        failing.result = c.result;
        CComProgDLG dialog;
        dialog.SetJobOwner(&failing);
        dialog.SetJobType(c.jobType);
        dialog.m_nFamily = kFamilyFile;
        EXPECT_EQ(dialog.DoModal(), c.dialogResult);
        EXPECT_EQ(failing.runs.load(), 1);
    }
    EXPECT_TRUE(presenter.Requests().empty());
}

TEST_F(ProgressDialog, CloseRequestFromOutsideEndsWithFour) {
    job.untilStopped = true;
    CComProgDLG dialog;
    Prepare(dialog, 17);
    WhileOpen([&](CDialog& open) {
        if (job.started.Wait(0) != WAIT_OBJECT_0) {
            return false;
        }
        // What the main window posts to its open dialogs when the card is pulled.
        PostMessage(open.m_hWnd, kMsgCloseDialogs, 0x8004, 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), 4);
    EXPECT_EQ(job.stopSeen.load(), kResultAborted);
    EXPECT_TRUE(job.finished);
}

TEST_F(ProgressDialog, CloseRequestDoesNotStopACardFormat) {
    for (BYTE jobType : {9, 10, 11, 12}) {
        SCOPED_TRACE(int(jobType));
        ScriptedJob format;
        format.untilStopped = true;
        CComProgDLG dialog;
        dialog.SetJobOwner(&format);
        dialog.SetJobType(jobType);
        int phase = 0;
        WhileOpen([&](CDialog& open) {
            if (format.started.Wait(0) != WAIT_OBJECT_0) {
                return false;
            }
            if (phase++ == 0) {
                PostMessage(open.m_hWnd, kMsgCloseDialogs, 0x8004, 0);
                PostMessage(open.m_hWnd, kMsgProgress, 50, 0);
                return false;
            }
            if (ProgressPos(open) != 50) {
                return false;
            }
            // The close request, posted before, has been handled; the format goes on to its end.
            format.release.SetEvent();
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_EQ(format.stopSeen.load(), 0);
    }
}

TEST_F(ProgressDialog, EnterAndEscapeDoNotEndTheRun) {
    job.untilStopped = true;
    CComProgDLG dialog;
    Prepare(dialog, 26);
    int phase = 0;
    WhileOpen([&](CDialog& open) {
        if (job.started.Wait(0) != WAIT_OBJECT_0) {
            return false;
        }
        if (phase++ == 0) {
            QWidget* target =
                open.GetWidget()->focusWidget() ? open.GetWidget()->focusWidget() : open.GetWidget();
            for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
                QApplication::sendEvent(target, &release);
            }
            return false;
        }
        EXPECT_EQ(job.stopSeen.load(), 0);
        job.release.SetEvent();
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), 1);
}

TEST_F(ProgressDialog, StepLineCountsFromOneAndIgnoresStepsBeyondTheCount) {
    job.untilStopped = true;
    CComProgDLG dialog;
    Prepare(dialog, 26);
    dialog.m_nStepCount = 5;
    std::vector<std::string> seen;
    int phase = 0;
    // Each phase posts as the worker would, then waits until the dialog has taken a later report.
    WhileOpen([&](CDialog& open) {
        if (job.started.Wait(0) != WAIT_OBJECT_0) {
            return false;
        }
        switch (phase) {
        case 0:
            PostMessage(open.m_hWnd, kMsgJobStep, 0, 0);
            PostMessage(open.m_hWnd, kMsgProgress, 10, 0);
            break;
        case 1:
            if (ProgressPos(open) != 10) {
                return false;
            }
            seen.push_back(ItemText(open, CComProgDLG::kIdcStep));
            PostMessage(open.m_hWnd, kMsgJobStep, 5, 0);
            PostMessage(open.m_hWnd, kMsgProgress, 20, 0);
            break;
        case 2:
            if (ProgressPos(open) != 20) {
                return false;
            }
            seen.push_back(ItemText(open, CComProgDLG::kIdcStep));
            PostMessage(open.m_hWnd, kMsgJobStep, 0x10002, 0); // only the low 16 bits count
            PostMessage(open.m_hWnd, kMsgProgress, 30, 0);
            break;
        default:
            if (ProgressPos(open) != 30) {
                return false;
            }
            seen.push_back(ItemText(open, CComProgDLG::kIdcStep));
            job.release.SetEvent();
            return true;
        }
        ++phase;
        return false;
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"ステップ 1/5", "ステップ 1/5", "ステップ 3/5"}));
}

TEST_F(ProgressDialog, FormatStepsCarryOverOnOneObject) {
    CComProgDLG dialog;
    dialog.SetJobOwner(&job);
    dialog.m_strEndMessage = Jp("フォーマットが完了しました。");
    for (BYTE jobType : {9, 10, 11}) {
        dialog.SetJobType(jobType);
        EXPECT_EQ(dialog.DoModal(), 1) << int(jobType);
    }
    EXPECT_EQ(dialog.m_strStep.ToUtf8(), "ステップ 2/2");
    EXPECT_EQ(dialog.m_strMessage.ToUtf8(), "フォーマット中はSDカードの抜き差しをしないでください。");
    // Job 11 reports done with the end message.
    ASSERT_EQ(presenter.Requests().size(), 1u);
    EXPECT_EQ(presenter.Requests()[0].text.ToUtf8(), "フォーマットが完了しました。");

    CComProgDLG fresh;
    fresh.SetJobOwner(&job);
    fresh.SetJobType(11);
    EXPECT_EQ(fresh.DoModal(), 1);
    EXPECT_TRUE(fresh.m_strStep.IsEmpty());
}

TEST_F(ProgressDialog, DoneWithMessageShowsTheEndMessageUnderTheTitle) {
    CComProgDLG dialog;
    Prepare(dialog, 6);
    dialog.m_strTitle = Jp("動画変換");
    EXPECT_EQ(dialog.DoModal(), 1);
    const auto requests = presenter.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text.ToUtf8(), "変換が完了しました。");
    EXPECT_EQ(requests[0].caption.ToUtf8(), "動画変換");
    EXPECT_EQ(requests[0].type & MB_TYPEMASK, MB_OK);
}

TEST_F(ProgressDialog, JobThatCannotRunEndsAtOnceWithACode) {
    struct Case {
        BYTE jobType;
        BYTE family;
        bool withOwner;
    } cases[] = {
        {5, kFamilyRaw, true}, // no worker for the job type
        {1, 0x30, true},       // no worker for the family byte
        {26, 0, false},        // no owner handed in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.jobType));
        CComProgDLG dialog;
        Prepare(dialog, c.jobType, c.family);
        if (!c.withOwner) {
            dialog.SetJobOwner(nullptr);
        }
        EXPECT_EQ(dialog.DoModal(), kJobResultNoWorker);
    }
    EXPECT_EQ(job.runs.load(), 0);
}

TEST_F(ProgressDialog, WorkerThatOutlivesTheStopWaitKeepsTheDialogOpen) {
    // A worker that looks at its messages often, and one that the machine holds back for longer
    // than the stop wait.
    for (DWORD pollWaitMs : {1u, 100u}) {
        SCOPED_TRACE(pollWaitMs);
        ScriptedJob worker;
        worker.untilStopped = true;
        worker.ignoreStop = true;
        worker.pollWaitMs = pollWaitMs;
        CComProgDLG dialog(5);
        Prepare(dialog, 26);
        dialog.SetJobOwner(&worker);
        int phase = 0;
        std::string waitingText;
        bool cancelEnabledWhileWaiting = true;
        WhileOpen([&](CDialog& open) {
            if (worker.started.Wait(0) != WAIT_OBJECT_0) {
                return false;
            }
            if (phase == 0) {
                ++phase;
                Click(open, CComProgDLG::kIdcCancel);
                return false;
            }
            waitingText = ItemText(open, CComProgDLG::kIdcMessage);
            // The worker is let go only once it has seen the cancel: released before, it would
            // end as done, and the dialog rightly takes a done report that beat the cancel to the
            // worker.
            if (waitingText == "SDカード解析中・・・" || worker.stopSeen == 0) {
                return false;
            }
            cancelEnabledWhileWaiting = open.GetDlgItem(CComProgDLG::kIdcCancel)->IsWindowEnabled();
            EXPECT_FALSE(worker.finished);
            worker.release.SetEvent();
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), 2);
        EXPECT_EQ(waitingText, "処理の終了を待っています。しばらくお待ちください。");
        EXPECT_FALSE(cancelEnabledWhileWaiting);
        EXPECT_TRUE(worker.finished);
        // The waiting note was never the caller's message text.
        EXPECT_EQ(dialog.m_strMessage.ToUtf8(), "SDカード解析中・・・");
    }
}

TEST_F(ProgressDialog, MessageBoxOfTheWorkerIsShownWhileTheDialogWaitsForIt) {
    job.untilStopped = true;
    std::atomic<int> answer{0};
    job.onStop = [&] {
        answer = CPromptService::Get().Ask(Jp("書き込みを中止しました。"), Jp("エラー"), MB_OK);
    };
    CComProgDLG dialog;
    Prepare(dialog, 8);
    WhileOpen([&](CDialog& open) {
        if (job.started.Wait(0) != WAIT_OBJECT_0) {
            return false;
        }
        Click(open, CComProgDLG::kIdcCancel);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(answer.load(), IDOK);
    ASSERT_EQ(presenter.Requests().size(), 1u);
    EXPECT_EQ(presenter.Requests()[0].text.ToUtf8(), "書き込みを中止しました。");
}

TEST_F(ProgressDialog, ProgressAndCancelFollowTheWorkersReports) {
    job.untilStopped = true;
    CComProgDLG dialog;
    Prepare(dialog, 21);
    int phase = 0;
    WhileOpen([&](CDialog& open) {
        if (job.started.Wait(0) != WAIT_OBJECT_0) {
            return false;
        }
        CWnd* cancel = open.GetDlgItem(CComProgDLG::kIdcCancel);
        switch (phase) {
        case 0:
            PostMessage(open.m_hWnd, kMsgEnableCancel, 0, 0);
            PostMessage(open.m_hWnd, kMsgProgress, 37, 0);
            break;
        case 1:
            if (ProgressPos(open) != 37) {
                return false;
            }
            EXPECT_FALSE(cancel->IsWindowEnabled());
            // A close of the window acts as the cancel button, which is off now.
            open.SendMessage(WM_CLOSE);
            PostMessage(open.m_hWnd, kMsgEnableCancel, 1, 0);
            PostMessage(open.m_hWnd, kMsgProgress, 64, 0);
            break;
        default:
            if (ProgressPos(open) != 64) {
                return false;
            }
            EXPECT_TRUE(cancel->IsWindowEnabled());
            EXPECT_EQ(job.stopSeen.load(), 0);
            job.release.SetEvent();
            return true;
        }
        ++phase;
        return false;
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(phase, 2);
}

} // namespace com_prog_dlg_test
