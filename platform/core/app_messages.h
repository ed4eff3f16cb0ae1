// The program's own window and thread messages, all counted from WM_USER, shared by the engine,
// its workers and the windows; and the cancel check of long loops on worker threads.
#pragma once

#include "platform/core/job_codes.h"
#include "platform/core/message_queue.h"
#include "platform/core/types.h"

// Thread messages to a job's worker: its long loops stop with result 2 (cancel) or 4 (abort).
constexpr UINT kMsgCancelJob = WM_USER + 260; // 0x504
constexpr UINT kMsgAbortJob = WM_USER + 1282; // 0x902
// The same number as a window message asks every open dialog to close itself (source gone).
constexpr UINT kMsgCloseDialogs = WM_USER + 1282; // 0x902

// Worker to progress dialog.
constexpr UINT kMsgProgress = WM_USER + 512;       // wParam percent 0..100
constexpr UINT kMsgJobDone = WM_USER + 513;        // wParam ignored
constexpr UINT kMsgJobFailed = WM_USER + 514;      // wParam the result code
constexpr UINT kMsgJobDoneMessage = WM_USER + 515; // wParam percent; the dialog shows its end message
constexpr UINT kMsgJobStep = WM_USER + 516;        // wParam zero-based step index
constexpr UINT kMsgEnableCancel = WM_USER + 519;   // wParam 1 enable, 0 disable

// To the main window.
constexpr UINT kMsgSliderButton = WM_USER + 257; // position slider: wParam column, lParam 1 press, 0 release
constexpr UINT kMsgVolumeSlider = WM_USER + 258; // volume slider moved
constexpr UINT kMsgSliderAtEnd = WM_USER + 261;  // position slider thumb drawn at x 0 or 640
constexpr UINT kMsgSourceLost = WM_USER + 518;   // a read of the source failed: the network drive is gone
constexpr UINT kMsgGraphSamplesLoaded = WM_USER + 770; // wParam first sample index, lParam sample count
constexpr UINT kMsgGraphSamplesComplete = WM_USER + 771;
constexpr UINT kMsgAudioReady = WM_USER + 1025;            // the sound output's pre-buffer is full
constexpr UINT kMsgAudioStopped = WM_USER + 1027;          // the sound feeder's wait ended on its stop event
constexpr UINT kMsgMediaRemoved = WM_USER + 1281;          // the removable-media watcher's notice
constexpr UINT kMsgSuppressRemovedNotice = WM_USER + 1283; // sent before a card is formatted

// From the map host to its owner.
constexpr UINT kMsgMapSnapshotReady = WM_USER + 513;
constexpr UINT kMsgMapPageLoaded = WM_USER + 517;

// From the folder picker to its owner when its window opens; wParam the picker's window handle.
constexpr UINT kMsgFolderPickerOpened = WM_USER + 1377;
// From a schedule column header to its dialog; wParam the control id, lParam the new state.
constexpr UINT kMsgScheduleColumn = WM_USER + 1360;

// PollCancelMessage answers kPollContinue, or kResultCancelled or kResultAborted, which long jobs
// return as their own.
constexpr int kPollContinue = 1;

// The cancel check of every long loop on a worker: looks at the first message of the calling
// thread's queue without removing it. Because the message stays queued, every later check of
// the same job sees it too, so one cancel stops all the job's remaining stages.
inline int PollCancelMessage() {
    MSG msg;
    if (!PeekMessage(&msg, 0, 0, PM_NOREMOVE)) {
        return kPollContinue;
    }
    if (msg.message == kMsgCancelJob) {
        return kResultCancelled;
    }
    return msg.message == kMsgAbortJob ? kResultAborted : kPollContinue;
}
