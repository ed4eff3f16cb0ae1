// The backup of a file-layout card or folder: its files already have the recorder's layout, so
// the backup copies the ".ini" files of its config folder into the same place of a new job folder
// (first: a folder cut short still opens as its recorder's), then the listed recording and log
// files. Each copy is written under a temporary name and takes its own once the next copy is
// made and it is on the disk, so that a file under its name is always whole while the disk works
// on one copy as the next is made. Every copy is checked; a copy never replaces a file; a run that
// fails, is cancelled or aborted removes the copy not yet named and keeps the named ones with the
// run's marker, which marks the folder as incomplete (a run that named no recording or log
// leaves nothing), and the user is told which.
#include "backup/backup_job.h"
#include "backup/file_copy_list.h"
#include "loading/file_layout_names.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/window_registry.h"
#include "playback/play_data.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace {

CString AudioFolderOf(const CString& base) {
    // The 12 characters in front of the 30-character stem name the video folder ("\ch1\normal\");
    // the audio files lie in the same place under "audio".
    const int stemAt = base.GetLength() - kFileStemLength;
    const int from = std::max(0, stemAt - 12);
    CString folder = base.Mid(from, stemAt - from);
    if (folder.Find("ch1") >= 0) {
        folder.Replace("ch1", "audio");
    } else {
        folder.Replace("CH1", "audio");
    }
    return base.Left(from) + folder;
}

} // namespace

void CFileCopyList::Clear() {
    sourcePaths.clear();
    destinationPaths.clear();
    selectedCount = 0;
    selectedTotal = 0;
    wholeTotal = 0;
}

bool CFileCopyList::Add(const CString& source, const CString& destinationFolder, bool selected) {
    const std::string native = NativeFilePath(source);
    if (!IsRegularFile(native) || !seen.insert(native).second) {
        return false;
    }
    const std::uint64_t size = FileSizeOf(native).value_or(0);
    const CString target = destinationFolder + CString::FromUtf8(PathFileName(native));
    wholeTotal += size;
    if (selected) {
        ++selectedCount;
        selectedTotal += size;
        sourcePaths.insert(sourcePaths.begin(), source);
        destinationPaths.insert(destinationPaths.begin(), target);
    } else {
        sourcePaths.push_back(source);
        destinationPaths.push_back(target);
    }
    return true;
}

void CFileCopyList::AddRecording(const CString& base, bool selected, bool event) {
    const char* video = event ? "\\ch1\\event\\" : "\\ch1\\normal\\";
    const char* audio = event ? "\\audio\\event\\" : "\\audio\\normal\\";
    Add(base + ".vdx", video, selected);
    Add(base + ".vdd", video, selected);
    if (base.GetLength() < kFileStemLength) {
        return;
    }
    const CString stem = base.Right(kFileStemLength);
    const CString folder = AudioFolderOf(base);
    const CString candidateA = folder + stem;
    // The audio of a recording may carry the next second in its name.
    CString candidateB;
    if (const CTime time = ParseTimeFromFileName(stem); time.GetTime() != 0) {
        candidateB = folder + stem.Left(10) + "," + CTime(time.GetTime() + 1).Format("%Y.%m.%d,%H.%M.%S");
    }
    for (const char* extension : {".adx", ".add"}) {
        if (!Add(candidateA + extension, audio, selected) && !candidateB.IsEmpty()) {
            Add(candidateB + extension, audio, selected);
        }
    }
}

void CFileCopyList::Build(const IBackupSource& data) {
    Clear();
    seen.clear();
    const CFileCardData& card = data.GetFileCard();
    for (int i = 0; i < card.GetNormalCount(); ++i) {
        const bool selected = data.GetNormalEntryFlags(static_cast<WORD>(i)) != 0;
        for (const CString& base : card.GetNormalList()[i].files) {
            AddRecording(base, selected, false);
        }
    }
    for (int i = 0; i < card.GetEventCount(); ++i) {
        const bool selected = (data.GetEventEntryFlags(static_cast<WORD>(i)) & IBackupSource::kEntryMarked) != 0;
        for (const CString& base : card.GetEventList()[i].files) {
            AddRecording(base, selected, true);
        }
    }
    for (int i = 0; i < card.GetLogCount(); ++i) {
        Add(card.GetLogList()[i].path, "\\log\\", data.GetLogEntryFlags(static_cast<WORD>(i)) != 0);
    }
}

BYTE CopyFileFamily(const BackupJobInput& input) {
    if (input.data == nullptr) {
        return kResultFailed;
    }
    CBackupRunFiles files;
    if (const BYTE made = MakeBackupJobFolder(input, files); made != kResultDone) {
        return made;
    }
    auto fail = [&](const CString& message) { return EndRunEarly(input, files, kResultFailed, message); };
    const std::string root = NativeFilePath(input.data->GetFileCard().GetRootPath());
    const std::optional<std::string> config = ResolvePathNoCase(root, "config");
    const bool hasConfig = config && IsDirectory(*config);
    // The recorders' folders; "config" only when the source has one.
    for (const char* folder : kJobLayoutFolders) {
        if (std::string_view(folder) == "config" && !hasConfig) {
            continue;
        }
        if (const SysError error = files.MakeFolder(folder); !error.ok()) {
            return fail(DescribeBackupFailure("保存先のフォルダを作成できませんでした。",
                                              JoinPath(files.GetJobFolder(), folder), error));
        }
    }

    // The settings files of the config folder, then the listed files.
    std::vector<std::pair<std::string, std::string>> copies;
    if (hasConfig) {
        for (const std::string& name : FindFiles(*config, "*.ini")) {
            copies.emplace_back(JoinPath(*config, name),
                                JoinPath(JoinPath(files.GetJobFolder(), "config"), name));
        }
    }
    const std::size_t settings = copies.size();
    const std::size_t listed = std::min(input.sourcePaths.size(), input.destinationPaths.size());
    const std::size_t count = input.allMode ? listed : std::min<std::size_t>(input.selectedFiles, listed);
    for (std::size_t i = 0; i < count; ++i) {
        copies.emplace_back(NativeFilePath(input.sourcePaths[i]),
                            JoinPath(files.GetJobFolder(), NativeFilePath(input.destinationPaths[i])));
    }
    std::uint64_t total = 0;
    for (const auto& copy : copies) {
        total += FileSizeOf(copy.first).value_or(0);
    }
    if (const auto free = FreeBytesAt(files.GetJobFolder()); free && *free < total) {
        return fail(CString::FromUtf8(kDiskFullMessage));
    }

    const auto cancelled = [&] { return PollBackupCancel(input) != kPollContinue; };
    // The copy made last, which takes its name once the next one is made (or the run ends).
    std::string unnamed;
    auto name = [&]() -> BYTE {
        if (unnamed.empty()) {
            return kResultDone;
        }
        const SysError committed = CommitBackupCopy(files, unnamed, input.hooks.writeFault);
        if (committed.status == SysStatus::DiskFull) {
            return fail(CString::FromUtf8(kDiskFullMessage));
        }
        if (!committed.ok()) {
            return fail(
                DescribeBackupFailure("バックアップファイルを保存できませんでした。", unnamed, committed));
        }
        unnamed.clear();
        return kResultDone;
    };
    const int step = count != 0 ? static_cast<int>(1000000 / count) : 100;
    int sum = 0;
    for (std::size_t index = 0; index < copies.size(); ++index) {
        const auto& [source, target] = copies[index];
        if (input.hooks.beforeFile) {
            input.hooks.beforeFile(index);
        }
        if (const int poll = PollBackupCancel(input); poll != kPollContinue) {
            return EndRunEarly(input, files, poll == kResultAborted ? kResultAborted : kResultCancelled);
        }
        const BackupCopyResult result =
            CopyBackupFile(files, source, target, cancelled, input.hooks.writeFault);
        if (result.stopped) {
            return EndRunEarly(input, files,
                               PollBackupCancel(input) == kResultAborted ? kResultAborted : kResultCancelled);
        }
        if (result.error.status == SysStatus::DiskFull) {
            return fail(CString::FromUtf8(kDiskFullMessage));
        }
        if (!result.error.ok()) {
            return fail(DescribeBackupFailure("ファイルをコピーできませんでした。", source, result.error));
        }
        if (const BYTE named = name(); named != kResultDone) {
            return named;
        }
        unnamed = target;
        if (index >= settings) {
            sum += step;
            if (input.progressWindow != 0) {
                PostMessage(input.progressWindow, kMsgProgress, static_cast<WPARAM>(sum / 10000), 0);
            }
        }
    }
    // Done only once every copy has its name and the names are on the disk.
    if (const BYTE named = name(); named != kResultDone) {
        return named;
    }
    std::string failedFolder;
    if (const SysError synced = files.Complete(failedFolder); !synced.ok()) {
        return fail(
            DescribeBackupFailure("バックアップファイルを保存できませんでした。", failedFolder, synced));
    }
    return kResultDone;
}
