// The codes that long jobs, their workers and the dialogs hand each other: the result of a job or
// a write, the result of a dialog the loaded source's removal ended, and the family byte that
// picks a job's worker. Every folder includes this one header instead of repeating the numbers.
#pragma once

#include "platform/core/types.h"

// Results of a job, a conversion, a backup or a render. A long loop's cancel check ends it with
// kResultCancelled (the user's cancel) or kResultAborted (the close request: the source went away).
constexpr BYTE kResultFailed = 0;
constexpr BYTE kResultDone = 1;
constexpr BYTE kResultCancelled = 2;
constexpr BYTE kResultAborted = 4;
// Results of a write to the output folder.
constexpr BYTE kResultDiskFull = 6;
constexpr BYTE kResultWriteProtected = 7;
constexpr BYTE kResultFileFailed = 8;

// The result of a dialog (and the exit code of a list worker) that the loaded source's removal
// ended: the owner closes itself on it too.
constexpr int kResultSourceRemoved = 2306;

// Family bytes: the raw-layout recorders (card read by sectors) and the file-layout recorders.
constexpr BYTE kFamilyRaw = 0x10;
constexpr BYTE kFamilyFile = 0x20;
