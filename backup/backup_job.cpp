/*
 * Gathers what a backup run needs around the copying itself: choosing list entries, making the job
 * folder, checking for a cancel, and ending early with a message. MakeBackupJobFolder clears up
 * after killed runs before it makes the new folder, and EndRunEarly abandons the run's files
 * before it reports what stayed. The Describe functions only build text, and ShowBackupMessage
 * passes it to the prompt service. Nothing is remembered here between calls; the state lives in
 * the BackupJobInput and CBackupRunFiles that the caller passes in.
 */
#include "backup/backup_job.h"

#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"

#include <new>
#include <string>
#include <vector>

const char* const kJobFolderFailure = "保存先のフォルダを作成できませんでした。";
const char* const kDiskFullMessage = "保存先の空き容量が不足しています。";

// The cast works on the address, so another exception type gives null instead of throwing, and
// falls through to the general text.
CString DescribePlanFailure(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return CString::FromUtf8("バックアップに必要なメモリを確保できませんでした。");
    }
    // What the planner found wrong is the program's own wording for its developers; the user
    // learns that the chosen records could not be taken into the backup.
    return CString::FromUtf8("バックアップするデータを読み取れませんでした。");
}
const char* const kBackupCaption = "バックアップ";

CString DescribeLogsReadInPart(const CPlayData& data, const std::vector<WORD>& logs) {
    CString named;
    for (const WORD i : logs) {
        // The range test has to stay first: it keeps GetLog from being called with an index past
        // the end of the list.
        if (i >= data.GetLogCount() || data.GetLog(i).GetUnreadAtLoad() == 0) {
            continue;
        }
        const CTime start = data.GetLog(i).GetStartTime();
        // Each name begins with its own line break, so the heading can be put in front without a
        // separator. A start time of 0 is shown as unknown instead of being formatted as a date.
        named +=
            CString::FromUtf8("\n履歴記録 ") +
            (start.GetTime() != 0 ? start.Format("%Y/%m/%d %H:%M:%S") : CString::FromUtf8("（時刻不明）"));
    }
    // Without a named log the heading is left out too, so a caller can append the result as it is.
    if (named.IsEmpty()) {
        return named;
    }
    return CString::FromUtf8("次の記録は読み込めた部分だけをバックアップしました。") + named;
}

namespace {

CString DescribeKilledRuns(const std::vector<KilledBackupRun>& runs) {
    // One run with removed files is enough to choose the wording that speaks of deletion.
    bool removedFiles = false;
    for (const KilledBackupRun& run : runs) {
        removedFiles = removedFiles || run.removedFiles != 0;
    }
    CString text =
        CString::FromUtf8(removedFiles ? "途中で終了したバックアップの書きかけのファイルを削除しました。"
                                       : "途中で終了したバックアップが見つかりました。");
    // Folders that keep what their run finished, then those that held nothing finished.
    for (const bool removed : {false, true}) {
        // Reset for each pass, so a group gets its heading once, and none when no run belongs to
        // it. With runs A kept, B removed, C kept, the text is heading, A, C, heading, B.
        bool first = true;
        for (const KilledBackupRun& run : runs) {
            if (run.folderRemoved != removed) {
                continue;
            }
            if (first) {
                text += CString::FromUtf8(
                    removed ? "\n次のフォルダには完成したファイルがなかったため、フォルダを削除しました。"
                            : "\n次のフォルダのバックアップは完全ではありません。");
                first = false;
            }
            text += CString::FromUtf8("\n") + CString::FromUtf8(run.folder);
        }
    }
    return text;
}

} // namespace

BYTE MakeBackupJobFolder(const BackupJobInput& input, CBackupRunFiles& files) {
    // A run killed midway (the program ended by force, the machine off) left what it had begun;
    // the user learns what was removed and which backup is incomplete.
    if (const std::vector<KilledBackupRun> killed = RemoveKilledRunLeftovers(input.destination);
        !killed.empty()) {
        ShowBackupMessage(input, DescribeKilledRuns(killed), kBackupCaption);
    }
    const CTime start = input.hooks.clock ? input.hooks.clock() : CTime::GetCurrentTime();
    // Has to come before MakeJobFolder, so that the hook is already in place for folder syncs made
    // there.
    files.SetFolderSyncFault(input.hooks.folderSyncFault);
    const SysError made = files.MakeJobFolder(input.destination, start, input.hooks.markerMade);
    if (made.ok()) {
        return kResultDone;
    }
    // A destination that cannot be written (a read-only mount, a locked card taken as the
    // destination) is named as one that refuses anything else: the trouble is the destination's,
    // not the source card's.
    ShowBackupMessage(input,
                      made.status == SysStatus::DiskFull
                          ? CString::FromUtf8(kDiskFullMessage)
                          : DescribeBackupFailure(kJobFolderFailure, input.destination.ToUtf8(), made),
                      kBackupCaption);
    // Only write protection has a code of its own here. A full disk gets its own message above but
    // answers kResultFailed like the other errors.
    return made.status == SysStatus::WriteProtected ? kResultWriteProtected : kResultFailed;
}

// Builds the text in a fixed order: the cause, what was kept or removed, then the files and
// folders that could not be removed, and last the system's error. The claim that everything was
// deleted appears only when leftovers is empty, so it never stands beside a list of remaining
// files.
CString DescribeEndedRun(const CString& failure, BackupRunLeft left, const std::string& folder,
                         const BackupLeftovers& leftovers) {
    CString text = failure.IsEmpty() ? CString::FromUtf8("バックアップを途中で中止しました。") : failure;
    text += CString::FromUtf8("\n");
    if (left == BackupRunLeft::Incomplete) {
        text +=
            CString::FromUtf8(
                "\n完成したファイルは残してありますが、次のフォルダのバックアップは完全ではありません。\n") +
            CString::FromUtf8(folder);
    } else if (leftovers.empty()) {
        text += CString::FromUtf8("\nこのバックアップで作成したファイルはすべて削除しました。");
    }
    // What the run meant to remove and could not (the destination refused it too): named, with the
    // system's answer, so that the user knows what stays.
    if (!leftovers.files.empty()) {
        text += CString::FromUtf8(
            "\nこのバックアップで作成したファイルのうち、次のファイルを削除できませんでした。");
        for (const std::string& path : leftovers.files) {
            text += CString::FromUtf8("\n" + path);
        }
    }
    if (!leftovers.folders.empty()) {
        text += CString::FromUtf8("\nこのバックアップで作成した次のフォルダを削除できませんでした。");
        for (const std::string& path : leftovers.folders) {
            text += CString::FromUtf8("\n" + path);
        }
    }
    if (!leftovers.empty()) {
        text += CString::FromUtf8("\n" + DescribeError(leftovers.error));
    }
    return text;
}

BYTE EndRunEarly(const BackupJobInput& input, CBackupRunFiles& files, BYTE code, const CString& failure) {
    // Copied before Abandon, because the message needs the folder's path even when the folder
    // itself is gone. The leftovers, in contrast, can only be asked for after Abandon has tried to
    // remove things.
    const std::string folder = files.GetJobFolder();
    const BackupRunLeft left = files.Abandon();
    if (code != kResultAborted) {
        ShowBackupMessage(input, DescribeEndedRun(failure, left, folder, files.GetLeftovers()),
                          kBackupCaption);
    }
    return code;
}

int PollBackupCancel(const BackupJobInput& input) {
    const int poll = PollCancelMessage();
    // The job's message is looked at first, so an abort is answered as an abort even when the copy
    // flag is raised as well.
    if (poll != kPollContinue) {
        return poll;
    }
    // A null copyCancel means the run has no such flag.
    return input.copyCancel != nullptr && input.copyCancel->load() ? kResultCancelled : kPollContinue;
}

void ShowBackupMessage(const BackupJobInput& input, const CString& text, const char* utf8Caption) {
    CPromptService::Get().Ask(text, CString::FromUtf8(utf8Caption), MB_OK, input.ownerWindow);
}

void ShowBackupMessage(const BackupJobInput& input, const char* utf8Text, const char* utf8Caption) {
    ShowBackupMessage(input, CString::FromUtf8(utf8Text), utf8Caption);
}

// Needs input.data to be set, as it is dereferenced without a test. The indexes come out ascending
// within each list.
BackupSelection ChooseBackupEntries(const BackupJobInput& input, bool filteredEvents) {
    const CPlayData& data = *input.data;
    BackupSelection chosen;
    const BYTE flags = input.listFlags;
    // The mode picks which half of the flags counts. With listFlags 0x21, all mode takes only
    // events (0x20), while selection mode takes only normal entries (0x01).
    const bool takeNormal = (flags & (input.allMode ? kListHasNormal : kListSelectsNormal)) != 0;
    const bool takeEvents = (flags & (input.allMode ? kListHasEvent : kListSelectsEvent)) != 0;
    const bool takeLogs = (flags & (input.allMode ? kListHasLog : kListSelectsLog)) != 0;
    const WORD normal = static_cast<WORD>(data.GetRawCard().GetNormalList().GetSize());
    const WORD events = static_cast<WORD>(data.GetRawCard().GetEventList().GetSize());
    const WORD logs = static_cast<WORD>(data.GetRawCard().GetLogList().GetSize());
    const BYTE eventBits =
        filteredEvents ? CPlayData::kEntryMarked | CPlayData::kEntryFilterMatch : CPlayData::kEntryMarked;
    // The take flag sits in the loop condition, so a list that is not wanted is skipped whole.
    for (WORD i = 0; takeNormal && i < normal; ++i) {
        if (input.allMode || data.GetNormalEntryFlags(i) != 0) {
            chosen.normal.push_back(i);
        }
    }
    for (WORD i = 0; takeEvents && i < events; ++i) {
        // Compared with the whole mask, not with 0: when both bits are asked for, an event that is
        // ticked but hidden by the filter is left out. All mode ignores ticks and filter alike.
        if (input.allMode || (data.GetEventEntryFlags(i) & eventBits) == eventBits) {
            chosen.events.push_back(i);
        }
    }
    for (WORD i = 0; takeLogs && i < logs; ++i) {
        if (input.allMode || data.GetLogEntryFlags(i) != 0) {
            chosen.logs.push_back(i);
        }
    }
    return chosen;
}
