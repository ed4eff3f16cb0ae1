// The image-file backup of a raw-layout source: the chosen recordings and logs with the card's
// system sectors go into the backup image files of a new job folder, planned by CBackupImage.
// Every image file is written under a temporary name and renamed once it is complete and on disk;
// a run that fails, is cancelled or aborted removes the image it was writing and keeps those it
// finished with the run's marker, which marks the folder as incomplete (a run that finished no
// image leaves nothing), and the user is told which.
#include "backup/backup_card_sets.h"
#include "backup/backup_image.h"
#include "backup/backup_job.h"
#include "backup/image_file_writer.h"
#include "backup/planned_image.h"
#include "loading/backup_scramble.h"
#include "loading/card_reader.h"
#include "loading/card_region.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/raw_drive.h"
#include "platform/core/window_registry.h"
#include "playback/play_data.h"
#include "records/card_sector_reader.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// The card's block-set groups and places that a set's images take: the loaded card's, or those of
// the source image the set's recordings and logs come from.
struct SetLayout {
    BYTE a = 0;
    BYTE c = 0;
    std::uint64_t p = 0;
    std::uint64_t m = 0;
    DWORD logFirst = 0;
    DWORD logLast = 0;
    std::vector<CBackupImage::Ring> rings;
};

SetLayout LayoutOf(const CPlayData& data, const BackupCardSet& set) {
    if (set.system) {
        const BackupSystemSectors& s = *set.system;
        return {s.subBlocks,
                s.copies,
                s.formatBlockPosition,
                s.mirrorBlockPosition,
                s.logAreaFirst,
                s.logAreaLast,
                {{s.normalAreaFirst, s.normalAreaLast}, {s.eventAreaFirst, s.eventAreaLast}}};
    }
    return {data.GetSystemSubBlockCount(),
            data.GetFormatBlockCopyCount(),
            static_cast<std::uint64_t>(data.GetFormatBlockSector()) * kCardSectorSize,
            static_cast<std::uint64_t>(data.GetMirrorFormatBlockSector()) * kCardSectorSize,
            data.GetLogAreaStart(),
            data.GetLogAreaEnd(),
            RecordingRingsOf(data.GetRawCard())};
}

// Counting pass, tables, filling pass and tails: the first chosen kind with its plain operations,
// every later kind merged into the image files of the first by time.
void Plan(CBackupImage& plan, const CPlayData& data, const BackupSelection& chosen, const SetLayout& layout,
          CTime runTime, bool unscrambled) {
    const DWORD logFirst = layout.logFirst;
    const DWORD logLast = layout.logLast;
    const std::uint64_t p = layout.p;
    const std::uint64_t m = layout.m;
    plan.SetSystemGroups(layout.a, layout.c);
    plan.SetRings(layout.rings);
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

    plan.BuildTables(layout.a, layout.c, p, unscrambled, runTime);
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

// The file name of image t of a set: its image number and start time, as the recorders' tools
// name backup images. The images of every set after the first carry the set's number after them,
// so that two cards' images, whose first recordings often share number and start time, keep
// names of their own; a name taken all the same gets a further number.
std::string ImageFileName(const CBackupImage& plan, WORD t, std::size_t set, std::set<std::string>& taken) {
    CString base;
    base.Format("%010u_", plan.GetPartNumber(t));
    base += plan.GetPartTime(t).Format("%Y%m%d_%H%M%S");
    std::string name = base.ToUtf8();
    if (set != 0) {
        name += "-" + std::to_string(set + 1);
    }
    std::string candidate = name;
    for (int n = 2; taken.count(candidate + ".bak") != 0; ++n) {
        candidate = name + "-" + std::to_string(n);
    }
    candidate += ".bak";
    taken.insert(candidate);
    return candidate;
}

// How much of a recording the images hold as zeros, after its name: the size, and the share of the
// recording rounded down, so that a recording with one unreadable sector never reads as 0 % and one
// that lost nearly all never as 100 %.
std::string DescribeZeroFill(std::uint64_t zeroBytes, std::uint64_t itemBytes) {
    char size[32];
    if (zeroBytes < 1024) {
        std::snprintf(size, sizeof size, "%lluバイト", static_cast<unsigned long long>(zeroBytes));
    } else if (zeroBytes < (std::uint64_t{1} << 20)) {
        std::snprintf(size, sizeof size, "%.1fKB", static_cast<double>(zeroBytes) / 1024);
    } else if (zeroBytes < (std::uint64_t{1} << 30)) {
        std::snprintf(size, sizeof size, "%.1fMB", static_cast<double>(zeroBytes) / (1 << 20));
    } else {
        std::snprintf(size, sizeof size, "%.1fGB", static_cast<double>(zeroBytes) / (1 << 30));
    }
    std::string share;
    if (itemBytes == 0 || zeroBytes >= itemBytes) {
        share = "100%";
    } else if (const std::uint64_t tenths = zeroBytes * 1000 / itemBytes; tenths == 0) {
        share = "0.1%未満";
    } else {
        share = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
    }
    return std::string("（0で埋めた部分：") + size + "、記録の" + share + "）";
}

class CImageBackupRun {
public:
    explicit CImageBackupRun(const BackupJobInput& input) : m_input(input), m_data(*input.data) {}

    BYTE Run();

private:
    // One backup set: the recordings and logs of one card that fit one set, and its plan.
    struct Set {
        BackupCardSet card;
        std::unique_ptr<CBackupImage> plan;
        std::map<int, CImageFileWriter::ZeroFill> unreadable;
    };

    BYTE Fail(const CString& message);
    // The run is whole: its folders on the disk, its marker gone.
    BYTE Complete();
    void Progress(int value) const;
    // Names the recordings and logs whose sectors the source could not read, with how much of
    // each went into the images as zeros.
    // zeroFilled: the images hold zeros for some; else only logs the open read in part are named.
    void ShowUnreadable(bool zeroFilled) const;
    // The set's logs that its images hold no zeros for: those the open read only in part are named
    // as such (a log whose lost sectors the images hold as zeros is named by its fill).
    static std::vector<WORD> LogsNotFilled(const Set& set);
    // The line that tells that recordings the load could not list are not in the backup; empty
    // when the load listed everything it met.
    CString UnlistedNote() const;

    const BackupJobInput& m_input;
    const CPlayData& m_data;
    CBackupRunFiles m_files;
    std::vector<Set> m_sets;
};

void CImageBackupRun::Progress(int value) const {
    if (m_input.progressWindow != 0) {
        PostMessage(m_input.progressWindow, kMsgProgress, static_cast<WPARAM>(value), 0);
    }
}

BYTE CImageBackupRun::Fail(const CString& message) {
    return EndRunEarly(m_input, m_files, kResultFailed, message);
}

void CImageBackupRun::ShowUnreadable(bool zeroFilled) const {
    std::vector<WORD> logs;
    for (const Set& set : m_sets) {
        const std::vector<WORD> notFilled = LogsNotFilled(set);
        logs.insert(logs.end(), notFilled.begin(), notFilled.end());
    }
    const CString readInPart = DescribeLogsReadInPart(m_data, logs);
    if (!zeroFilled) {
        ShowBackupMessage(m_input,
                          CString::FromUtf8("バックアップ元から読み込めなかった部分があります。") +
                              readInPart + UnlistedNote(),
                          kBackupCaption);
        return;
    }
    CString text =
        CString::FromUtf8("バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかった部分を"
                          "0で埋めてバックアップしました。");
    for (const Set& set : m_sets) {
        const BackupSelection& chosen = set.card.items;
        // A plan counts its items in the order Plan added them: normal, event, log.
        for (const auto& entry : set.unreadable) {
            // Copied out of the pair: clang 14 lets no lambda capture a structured binding.
            const int item = entry.first;
            const auto& fill = entry.second;
            const auto line = [&](const char* kind, CTime time) {
                text += CString::FromUtf8("\n") + CString::FromUtf8(kind) + time.Format("%Y/%m/%d %H:%M:%S") +
                        CString::FromUtf8(DescribeZeroFill(fill.zeroBytes, fill.itemBytes));
            };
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
    }
    if (!readInPart.IsEmpty()) {
        text += CString::FromUtf8("\n") + readInPart;
    }
    ShowBackupMessage(m_input, text + UnlistedNote(), kBackupCaption);
}

std::vector<WORD> CImageBackupRun::LogsNotFilled(const Set& set) {
    std::vector<WORD> logs;
    const BackupSelection& chosen = set.card.items;
    // A plan counts its items in the order Plan added them: normal, event, log.
    const std::size_t recordings = chosen.normal.size() + chosen.events.size();
    for (std::size_t k = 0; k < chosen.logs.size(); ++k) {
        if (set.unreadable.count(static_cast<int>(recordings + k)) == 0) {
            logs.push_back(chosen.logs[k]);
        }
    }
    return logs;
}

CString CImageBackupRun::UnlistedNote() const {
    // A backup of the whole source holds what its lists hold: where the load could not read a part
    // of the card in which a recording it did not list may lie, the user must not take the backup
    // for the whole card. Unread sectors of listed recordings are named with their zero fill, and
    // those of space that holds no recording leave nothing out.
    if (!m_input.allMode || !m_data.GetRawCard().UnreadMayHideRecordings()) {
        return CString();
    }
    return CString::FromUtf8(
        "\n読み込み時に読み込めなかった部分に記録があった場合、その記録は一覧に表示されず、"
        "バックアップされていません。");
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

    // The plans: one backup set per card of the source.
    try {
        CString failure;
        std::vector<BackupCardSet> cards =
            SplitBackupByCard(m_data, ChooseBackupEntries(m_input, true), failure);
        if (!failure.IsEmpty()) {
            return Fail(failure);
        }
        for (BackupCardSet& card : cards) {
            Set set{std::move(card),
                    std::make_unique<CBackupImage>(CBackupImage::Limits{m_input.hooks.imageContentLimit,
                                                                        CBackupImage::kWideLimit,
                                                                        CBackupImage::kMaxImageEntries}),
                    {}};
            Plan(*set.plan, m_data, set.card.items, LayoutOf(m_data, set.card), m_files.GetRunTime(),
                 m_input.hooks.unscrambledImages);
            m_sets.push_back(std::move(set));
        }
    } catch (const std::exception& error) {
        return Fail(DescribePlanFailure(error));
    }
    Progress(10);

    // Room for every set, when the file system says how much it has.
    std::uint64_t total = 0;
    std::uint64_t entries = 0;
    for (const Set& set : m_sets) {
        for (WORD t = 0; t < set.plan->GetPartCount(); ++t) {
            total += set.plan->GetPartLength(t);
            entries += set.plan->GetPartEntryCount(t);
        }
    }
    if (const auto free = FreeBytesAt(m_files.GetJobFolder()); free && *free < total) {
        return Fail(CString::FromUtf8(kDiskFullMessage));
    }

    const int step = entries != 0 ? static_cast<int>(9000 / entries) : 9000;
    int progress = 1000;
    std::set<std::string> names;
    bool unreadable = false;
    for (std::size_t k = 0; k < m_sets.size(); ++k) {
        Set& set = m_sets[k];
        const CBackupImage& plan = *set.plan;
        if (plan.GetPartCount() == 0) {
            continue;
        }
        // One work buffer for the set: a head block, a piece of an entry or a tail block at a time.
        CImageFileWriter writer(m_input, plan, m_files);
        writer.SetSystemSectors(set.card.system ? &*set.card.system : nullptr);
        if (!writer.Allocate()) {
            return Fail(CString::FromUtf8("バックアップに必要なメモリを確保できませんでした。"));
        }
        for (WORD t = 0; t < plan.GetPartCount(); ++t) {
            const std::string path = JoinPath(m_files.GetJobFolder(), ImageFileName(plan, t, k, names));
            progress += step * static_cast<int>(1 + plan.GroupEntries());
            const BYTE written = writer.Write(t, path, [&] {
                progress += step;
                Progress(progress / 100);
            });
            if (written == kResultCancelled || written == kResultAborted) {
                return EndRunEarly(m_input, m_files, written);
            }
            if (written != kResultDone) {
                return Fail(writer.GetFailure());
            }
            progress += step * static_cast<int>(plan.GroupEntries());
            Progress(progress / 100);
        }
        set.unreadable = writer.GetZeroFills();
        unreadable = unreadable || !set.unreadable.empty();
    }
    // Sectors the medium could not read went into the images as zeros: the backup holds all
    // else, and the user learns which recordings miss a part.
    if (const BYTE completed = Complete(); completed != kResultDone) {
        return completed;
    }
    // A log the open could read only in part is in the images as the lists hold it: from and to
    // the records that read.
    bool readInPart = false;
    for (const Set& set : m_sets) {
        readInPart = readInPart || !DescribeLogsReadInPart(m_data, LogsNotFilled(set)).IsEmpty();
    }
    if (unreadable || readInPart) {
        ShowUnreadable(unreadable);
    } else if (const CString unlisted = UnlistedNote(); !unlisted.IsEmpty()) {
        ShowBackupMessage(m_input,
                          CString::FromUtf8("バックアップ元から読み込めなかった部分があります。") + unlisted,
                          kBackupCaption);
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
