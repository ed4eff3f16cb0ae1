#include "app/progress/job_table.h"
#include "platform/core/app_messages.h"

#include <gtest/gtest.h>

namespace job_table_test {

TEST(JobTable, JobsWithoutAWorkerHaveNoRow) {
    for (BYTE job : {0, 5, 14, 15, 16, 19, 20, 22, 23, 24, 25, 29, 255}) {
        EXPECT_EQ(FindJobRow(job, kFamilyRaw), nullptr) << int(job);
    }
    // The reading jobs pick their worker by family byte; no other family has one.
    for (BYTE job : {1, 2, 3, 17, 18}) {
        EXPECT_NE(FindJobRow(job, kFamilyRaw), nullptr) << int(job);
        EXPECT_NE(FindJobRow(job, kFamilyFile), nullptr) << int(job);
        EXPECT_EQ(FindJobRow(job, 0x30), nullptr) << int(job);
        EXPECT_EQ(FindJobRow(job, 0), nullptr) << int(job);
    }
    // The owners' jobs do not look at the family byte.
    for (BYTE job : {4, 6, 7, 8, 9, 10, 11, 12, 13, 21, 26, 27, 28}) {
        EXPECT_NE(FindJobRow(job, 0), nullptr) << int(job);
        EXPECT_NE(FindJobRow(job, 0x77), nullptr) << int(job);
    }
}

TEST(JobTable, ReportsFollowTheOwnersResult) {
    constexpr UINT kDone = kMsgJobDone;
    constexpr UINT kNotify = kMsgJobDoneMessage;
    constexpr UINT kFailed = kMsgJobFailed;
    struct Case {
        BYTE job;
        BYTE family;
        int result;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {1, kFamilyRaw, 1, kDone, 0},
        {1, kFamilyRaw, 7, kFailed, 7},
        {1, kFamilyRaw, 4, kFailed, 4},
        {2, kFamilyRaw, 1, kDone, 0},
        {2, kFamilyFile, 0, kFailed, 2}, // data reading reports every
                                         // failure as 2
        {3, kFamilyFile, 9, kFailed, 2},
        {4, 0, 1, kNotify, 100},
        {4, 0, 3, kFailed, 3},
        {6, 0, 1, kNotify, 100},
        {7, 0, 2, kFailed, 2},
        {8, 0, 1, kNotify, 100},
        {8, 0, 5, kFailed, 100},
        {9, 0, 1, kDone, 100},
        {9, 0, 0, kFailed, 100},
        {10, 0, 0, kDone, 10}, // card back, or cancelled: always done
        {10, 0, 2, kDone, 10},
        {11, 0, 3, kNotify, 100}, // any nonzero result is done
        {11, 0, 0, kFailed, 100},
        {12, 0, 1, kDone, 100},
        {12, 0, 0, kFailed, 100},
        {13, 0, 0, kDone, 100},
        {13, 0, 1, kDone, 100},
        {13, 0, 4, kFailed, 2},
        {17, kFamilyRaw, 1, kDone, 100},
        {17, kFamilyRaw, 2, kFailed, 2},
        {18, kFamilyRaw, 6, kFailed, 6},
        {21, 0, 1, kDone, 100},
        {21, 0, 2, kFailed, 100},
        {26, 0, 1, kDone, 100},
        {26, 0, 8, kFailed, 8},
        {27, 0, 1, kNotify, 100},
        {27, 0, 4, kFailed, 4},
        {28, 0, 1, kDone, 100}, // printing: no word when done, the code when stopped
        {28, 0, 2, kFailed, 2},
        {28, 0, 0, kFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "job " << int(c.job) << " result " << c.result);
        const JobRow* row = FindJobRow(c.job, c.family);
        ASSERT_NE(row, nullptr);
        const JobReport report = ReportForResult(*row, c.result);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.wParam, c.wParam);
        // A done report says whether the work ran to its end: a cancel or abort that stopped it
        // does not count, also where the row reports it as done.
        const bool completed =
            c.message != kFailed && c.result != kResultCancelled && c.result != kResultAborted;
        EXPECT_EQ(report.lParam, completed ? kJobReportCompleted : 0);
    }
}

// The file-layout list, report and log-report workers report a failed, cancelled or aborted
// operation as failed, so that its caller does not show a half-read list or report as complete.
TEST(JobTable, FileLayoutReadingJobsReportFailures) {
    struct Case {
        BYTE job;
        int result;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {1, 1, kMsgJobDone, 0},   {1, 2, kMsgJobFailed, 2},  {1, 4, kMsgJobFailed, 4},
        {1, 0, kMsgJobFailed, 0}, {17, 2, kMsgJobFailed, 2}, {17, 4, kMsgJobFailed, 4},
        {17, 1, kMsgJobDone, 0},  {17, 0, kMsgJobDone, 0}, // its other results say nothing about success
        {18, 1, kMsgJobDone, 0},  {18, 2, kMsgJobFailed, 2}, {18, 4, kMsgJobFailed, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "job " << int(c.job) << " result " << c.result);
        const JobReport report = ReportForResult(*FindJobRow(c.job, kFamilyFile), c.result);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.wParam, c.wParam);
    }
}

TEST(JobTable, WorkerExitCodes) {
    const JobRow& rawList = *FindJobRow(1, kFamilyRaw);
    EXPECT_EQ(WorkerExitCode(rawList, 1), 1u);
    EXPECT_EQ(WorkerExitCode(rawList, 4), 2306u);
    EXPECT_EQ(WorkerExitCode(rawList, 2), 1284u);
    EXPECT_EQ(WorkerExitCode(*FindJobRow(1, kFamilyFile), 2), 0u);
    EXPECT_EQ(WorkerExitCode(*FindJobRow(26, 0), 1), 0u);
}

TEST(JobTable, OnlyTheFormatJobsIgnoreTheCloseRequest) {
    for (int job = 0; job < 32; ++job) {
        EXPECT_EQ(IsCardFormatJob(static_cast<BYTE>(job)), job >= 9 && job <= 12) << job;
    }
}

} // namespace job_table_test
