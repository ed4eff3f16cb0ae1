#include "app/progress/job_table.h"

#include "platform/core/app_messages.h"

#include <array>

namespace {

using enum JobReportRule;

// Job types without a row (5, 14 to 16, 19, 20, 22 to 25) have no worker.
constexpr std::array<JobRow, 23> kJobTable = {{
    // List reading.
    {1, kFamilyRaw, DoneIfOneElseCode, false, 0, false},
    {1, kFamilyFile, DoneIfOneElseCode, false, 0, false},
    // Data reading and continuous (history) reading.
    {2, kFamilyRaw, DoneIfOneElse2, false, 0, false},
    {2, kFamilyFile, DoneIfOneElse2, false, 0, false},
    {3, kFamilyRaw, DoneIfOneElse2, false, 0, false},
    {3, kFamilyFile, DoneIfOneElse2, false, 0, false},
    // Still, movie and log conversion.
    {4, 0, DoneIfOneElseCode, true, 100, false},
    {6, 0, DoneIfOneElseCode, true, 100, false},
    {7, 0, DoneIfOneElseCode, true, 100, false},
    // Backup.
    {8, 0, DoneIfOneElse100, true, 100, true},
    // Card format, waiting for the card to come back, its initialisation, whole-card format.
    {9, 0, DoneIfOneElse100, false, 100, false},
    {10, 0, AlwaysDone, false, 10, false},
    {11, 0, DoneIfNonzeroElse100, true, 100, true},
    {12, 0, DoneIfNonzeroElse100, false, 100, false},
    // History search.
    {13, 0, DoneIfZeroOrOneElse2, false, 100, false},
    // Report data of a recording and of the history.
    {17, kFamilyRaw, DoneIfOneElseCode, false, 100, false},
    {17, kFamilyFile, DoneUnlessStopped, false, 0, false},
    {18, kFamilyRaw, DoneIfOneElseCode, false, 100, false},
    {18, kFamilyFile, DoneIfOneElseCode, false, 0, false},
    // Zero fill of a card area (data deletion); acceleration extraction.
    {21, 0, DoneIfOneElse100, false, 100, false},
    {26, 0, DoneIfOneElseCode, false, 100, false},
    // File output (ZIP export).
    {27, 0, DoneIfOneElseCode, true, 100, false},
    // Printing the stills of the print preview.
    {28, 0, DoneIfOneElseCode, false, 100, false},
}};

} // namespace

const JobRow* FindJobRow(BYTE jobType, BYTE family) {
    for (const JobRow& row : kJobTable) {
        if (row.jobType == jobType && (row.family == 0 || row.family == family)) {
            return &row;
        }
    }
    return nullptr;
}

JobReport ReportForResult(const JobRow& row, int result) {
    const bool stopped = result == kResultCancelled || result == kResultAborted;
    const JobReport done{row.withMessage ? kMsgJobDoneMessage : kMsgJobDone, row.doneParam,
                         stopped ? 0 : kJobReportCompleted};
    auto failed = [](int code) { return JobReport{kMsgJobFailed, static_cast<WPARAM>(code)}; };
    switch (row.rule) {
    case DoneIfOneElseCode:
        return result == 1 ? done : failed(result);
    case DoneIfOneElse2:
        return result == 1 ? done : failed(kResultCancelled);
    case DoneIfOneElse100:
        return result == 1 ? done : failed(100);
    case DoneIfNonzeroElse100:
        return result != 0 ? done : failed(100);
    case DoneIfZeroOrOneElse2:
        return result == 0 || result == 1 ? done : failed(kResultCancelled);
    case DoneUnlessStopped:
        return result == kResultCancelled || result == kResultAborted ? failed(result) : done;
    case AlwaysDone:
        return done;
    }
    return failed(kJobResultNoWorker);
}

DWORD WorkerExitCode(const JobRow& row, int result) {
    if (row.jobType != 1 || row.family != kFamilyRaw) {
        return 0;
    }
    if (result == 1) {
        return 1;
    }
    return result == kResultAborted ? kResultSourceRemoved : 1284;
}

bool IsCardFormatJob(BYTE jobType) {
    return jobType >= 9 && jobType <= 12;
}
