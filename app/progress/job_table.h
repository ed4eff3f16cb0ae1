// The progress dialog's job table: which job types run a worker (for which family byte), and how
// a worker turns the result of the owner's operation into its report to the dialog.
#pragma once

#include "platform/core/job_codes.h"
#include "platform/core/types.h"

#include <cstdint>

// The job could not run: no worker for its job type and family, no owner was given, the worker
// thread could not be started, or the owner's operation ended by an exception.
constexpr int kJobResultNoWorker = 255;

// How a worker maps the owner's result to its report.
enum class JobReportRule : std::uint8_t {
    DoneIfOneElseCode,    // 1: done; else failed with the result
    DoneIfOneElse2,       // 1: done; else failed with 2
    DoneIfOneElse100,     // 1: done; else failed with 100
    DoneIfNonzeroElse100, // not 0: done; else failed with 100
    DoneIfZeroOrOneElse2, // 0 or 1: done; else failed with 2
    DoneUnlessStopped,    // 2 or 4 (cancel, abort): failed with it; anything else done
    AlwaysDone,           // done whatever the result
};

struct JobRow {
    BYTE jobType = 0;
    BYTE family = 0; // 0: any family byte
    JobReportRule rule = JobReportRule::DoneIfOneElseCode;
    bool withMessage = false; // done is reported as done-with-message (the dialog's end message)
    WPARAM doneParam = 0;     // wParam of the done report
    bool flashAfter = false;  // the owner's main window flashes after the report
};

// The lParam of a done report whose owner's operation ran to its end: neither a cancel nor an abort
// stopped it (rows that report every result as done report stopped work as done too).
constexpr LPARAM kJobReportCompleted = 1;

// One report of a worker: the message to the dialog and its parameters.
struct JobReport {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The row of a job type and family byte, or null when that combination has no worker.
const JobRow* FindJobRow(BYTE jobType, BYTE family);

// The report a worker posts for the owner's result.
JobReport ReportForResult(const JobRow& row, int result);

// The exit code of the worker thread (read by nobody; kept for the record): the raw-layout list
// worker ends with 1 after success, 2306 after an abort and 1284 after any other failure.
DWORD WorkerExitCode(const JobRow& row, int result);

// Jobs 9 to 12 format a card: the close request (the card went away) must not stop them.
bool IsCardFormatJob(BYTE jobType);
