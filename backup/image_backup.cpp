// The image-file backup of a raw-layout source: the chosen recordings and logs with the card's
// system sectors go into the backup image files of a new job folder, planned by CBackupImage.
// Every image file is written under a temporary name and renamed once it is complete and on disk;
// a run that fails, is cancelled or aborted removes every file and folder it made.
#include "backup/backup_image.h"
#include "backup/backup_job.h"
#include "backup/image_file_writer.h"
#include "loading/backup_scramble.h"
#include "loading/card_reader.h"
#include "loading/card_region.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/raw_drive.h"
#include "platform/core/window_registry.h"
#include "playback/play_data.h"
#include "records/card_sector_reader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// Counting pass, tables, filling pass and tails: the first chosen kind with its plain operations,
// every later kind merged into the image files of the first by time.
void Plan(CBackupImage& plan, const CPlayData& data, const BackupSelection& chosen, std::uint64_t p,
          std::uint64_t m, CTime runTime, bool unscrambled) {
    const DWORD logFirst = data.GetLogAreaStart();
    const DWORD logLast = data.GetLogAreaEnd();
    plan.SetSystemGroups(data.GetSystemSubBlockCount(), data.GetFormatBlockCopyCount());
    bool first = true;
    auto kindDone = [&](bool any) {
        if (any && first) {
            plan.ClosePartCount();
            first = false;
        }
    };
    const bool normalFirst = !chosen.normal.empty();
    const bool eventsFirst = !normalFirst && !chosen.events.empty();
    for (WORD i : chosen.normal) {
        plan.CountNormalRecording(data.GetNormalRecording(i), false);
    }
    kindDone(!chosen.normal.empty());
    for (WORD i : chosen.events) {
        if (eventsFirst) {
            plan.CountEventRecording(data.GetEventRecording(i), false);
        } else {
            plan.CountEventRecordingMerged(data.GetEventRecording(i), false);
        }
    }
    kindDone(!chosen.events.empty());
    const bool logsFirst = first;
    for (WORD i : chosen.logs) {
        if (logsFirst) {
            plan.CountLog(data.GetLog(i));
        } else {
            plan.CountLogMerged(data.GetLog(i));
        }
    }
    kindDone(!chosen.logs.empty());
    if (first) {
        return; // nothing chosen: the plan holds no image file
    }

    plan.BuildTables(data.GetSystemSubBlockCount(), data.GetFormatBlockCopyCount(), p, unscrambled, runTime);
    for (WORD i : chosen.normal) {
        plan.AddNormalRecording(data.GetNormalRecording(i), false);
    }
    for (WORD i : chosen.events) {
        if (eventsFirst) {
            plan.AddEventRecording(data.GetEventRecording(i), false);
        } else {
            plan.AddEventRecordingMerged(data.GetEventRecording(i), false);
        }
    }
    for (WORD i : chosen.logs) {
        if (logsFirst) {
            plan.AddLog(logFirst, logLast, data.GetLog(i));
        } else {
            plan.AddLogMerged(logFirst, logLast, data.GetLog(i));
        }
    }
    plan.AddTailMirrorEntries(m);
}

class CImageBackupRun {
public:
    explicit CImageBackupRun(const BackupJobInput& input) : m_input(input), m_data(*input.data) {}

    BYTE Run();

private:
    BYTE Fail(const CString& message);
    // The run is whole: its folders on the disk, its marker gone.
    BYTE Complete();
    void Progress(int value) const;
    // Names the recordings and logs whose sectors the source could not read.
    void ShowUnreadable(const BackupSelection& chosen, const std::set<int>& items) const;

    const BackupJobInput& m_input;
    const CPlayData& m_data;
    CBackupRunFiles m_files;
    CBackupImage m_plan{CBackupImage::Limits{m_input.hooks.imageContentLimit, CBackupImage::kWideLimit,
                                             CBackupImage::kMaxImageEntries}};
};

void CImageBackupRun::Progress(int value) const {
    if (m_input.progressWindow != 0) {
        PostMessage(m_input.progressWindow, kMsgProgress, static_cast<WPARAM>(value), 0);
    }
}

BYTE CImageBackupRun::Fail(const CString& message) {
    m_files.Discard();
    ShowBackupMessage(m_input, message, kBackupCaption);
    return kResultFailed;
}

void CImageBackupRun::ShowUnreadable(const BackupSelection& chosen, const std::set<int>& items) const {
    CString text =
        CString::FromUtf8("バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかった部分を"
                          "0で埋めてバックアップしました。");
    const auto line = [&](const char* kind, CTime time) {
        text += CString::FromUtf8("\n") + CString::FromUtf8(kind) + time.Format("%Y/%m/%d %H:%M:%S");
    };
    // The plan counts its items in the order Plan added them: normal, event, log.
    for (const int item : items) {
        auto i = static_cast<std::size_t>(item);
        if (item < 0) {
            continue;
        }
        if (i < chosen.normal.size()) {
            line("常時録画 ", m_data.GetNormalRecording(chosen.normal[i]).GetStartTime());
        } else if ((i -= chosen.normal.size()) < chosen.events.size()) {
            line("イベント記録 ", m_data.GetEventRecording(chosen.events[i]).GetStartTime());
        } else if ((i -= chosen.events.size()) < chosen.logs.size()) {
            line("履歴記録 ", m_data.GetLog(chosen.logs[i]).GetStartTime());
        }
    }
    ShowBackupMessage(m_input, text, kBackupCaption);
}

BYTE CImageBackupRun::Run() {
    if (m_data.GetRawSourceKind() != CRawCardData::kCardSource &&
        m_data.GetRawSourceKind() != CRawCardData::kBackupSource) {
        ShowBackupMessage(m_input, "PCにコピーしたデータはCorvaneタイプではバックアップできません。",
                          kBackupCaption);
        return kResultFailed;
    }
    if (!m_data.HasCardSystemSectors()) {
        ShowBackupMessage(m_input, "SDカードの管理領域を読み込めなかったため、バックアップできません。",
                          kBackupCaption);
        return kResultFailed;
    }

    if (const BYTE made = MakeBackupJobFolder(m_input, m_files); made != kResultDone) {
        return made;
    }

    // The plan.
    const std::uint64_t p = static_cast<std::uint64_t>(m_data.GetFormatBlockSector()) * kCardSectorSize;
    const std::uint64_t m = static_cast<std::uint64_t>(m_data.GetMirrorFormatBlockSector()) * kCardSectorSize;
    BackupSelection chosen;
    try {
        chosen = ChooseBackupEntries(m_input, true);
        Plan(m_plan, m_data, chosen, p, m, m_files.GetRunTime(), m_input.hooks.unscrambledImages);
    } catch (const std::exception& error) {
        return Fail(CString::FromUtf8(std::string("バックアップするデータを読み取れませんでした。\n") +
                                      error.what()));
    }
    Progress(10);

    // Room for the whole set, when the file system says how much it has.
    std::uint64_t total = 0;
    std::uint64_t entries = 0;
    for (WORD t = 0; t < m_plan.GetPartCount(); ++t) {
        total += m_plan.GetPartLength(t);
        entries += m_plan.GetPartEntryCount(t);
    }
    if (const auto free = FreeBytesAt(m_files.GetJobFolder()); free && *free < total) {
        m_files.Discard();
        ShowBackupMessage(m_input, kDiskFullMessage, kBackupCaption);
        return kResultFailed;
    }
    if (m_plan.GetPartCount() == 0) {
        return Complete();
    }

    // One work buffer for the run: a head block, a piece of an entry or a tail block at a time.
    CImageFileWriter writer(m_input, m_plan, m_files);
    if (!writer.Allocate()) {
        return Fail(CString::FromUtf8("バックアップに必要なメモリを確保できませんでした。"));
    }
    const int step = entries != 0 ? static_cast<int>(9000 / entries) : 9000;
    int progress = 1000;
    for (WORD t = 0; t < m_plan.GetPartCount(); ++t) {
        CString name;
        name.Format("%010u_", m_plan.GetPartNumber(t));
        name += m_plan.GetPartTime(t).Format("%Y%m%d_%H%M%S.bak");
        const std::string path = JoinPath(m_files.GetJobFolder(), name.ToUtf8());
        progress += step * static_cast<int>(1 + m_plan.GroupEntries());
        const BYTE written = writer.Write(t, path, [&] {
            progress += step;
            Progress(progress / 100);
        });
        if (written == kResultCancelled || written == kResultAborted) {
            m_files.Discard();
            return written;
        }
        if (written != kResultDone) {
            return Fail(writer.GetFailure());
        }
        progress += step * static_cast<int>(m_plan.GroupEntries());
        Progress(progress / 100);
    }
    // Sectors the medium could not read went into the images as zeros: the backup holds all
    // else, and the user learns which recordings miss a part.
    if (const BYTE completed = Complete(); completed != kResultDone) {
        return completed;
    }
    if (!writer.GetUnreadableItems().empty()) {
        ShowUnreadable(chosen, writer.GetUnreadableItems());
    }
    return kResultDone;
}

BYTE CImageBackupRun::Complete() {
    std::string failed;
    if (const SysError synced = m_files.Complete(failed); !synced.ok()) {
        return Fail(DescribeBackupFailure("バックアップファイルを保存できませんでした。", failed, synced));
    }
    return kResultDone;
}

} // namespace

BYTE WriteImageBackup(const BackupJobInput& input) {
    if (input.data == nullptr) {
        return kResultFailed;
    }
    CImageBackupRun run(input);
    return run.Run();
}
