// The image-file backup of a raw-layout source: the chosen recordings and logs with the card's
// system sectors go into the backup image files of a new job folder, planned by CBackupImage.
// Every image file is written under a temporary name and renamed once it is complete and on disk;
// a run that fails, is cancelled or aborted removes every file and folder it made.
#include "backup/backup_image.h"
#include "backup/backup_job.h"
#include "loading/backup_scramble.h"
#include "loading/card_reader.h"
#include "loading/card_region.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/raw_drive.h"
#include "platform/core/window_registry.h"
#include "playback/play_data.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::uint64_t kSector = 512;

// The entries a backup takes, list by list, in list order.
struct Selection {
    std::vector<WORD> normal;
    std::vector<WORD> events;
    std::vector<WORD> logs;
};

Selection ChooseEntries(const BackupJobInput& input) {
    const CPlayData& data = *input.data;
    Selection chosen;
    const BYTE flags = input.listFlags;
    const bool takeNormal = (flags & (input.allMode ? kListHasNormal : kListSelectsNormal)) != 0;
    const bool takeEvents = (flags & (input.allMode ? kListHasEvent : kListSelectsEvent)) != 0;
    const bool takeLogs = (flags & (input.allMode ? kListHasLog : kListSelectsLog)) != 0;
    const WORD normal = static_cast<WORD>(data.GetRawCard().GetNormalList().GetSize());
    const WORD events = static_cast<WORD>(data.GetRawCard().GetEventList().GetSize());
    const WORD logs = static_cast<WORD>(data.GetRawCard().GetLogList().GetSize());
    constexpr BYTE kTickedAndShown = CPlayData::kEntryMarked | CPlayData::kEntryFilterMatch;
    for (WORD i = 0; takeNormal && i < normal; ++i) {
        if (input.allMode || data.GetNormalEntryFlags(i) != 0) {
            chosen.normal.push_back(i);
        }
    }
    // An event recording is taken when it is ticked and the event filter shows it.
    for (WORD i = 0; takeEvents && i < events; ++i) {
        if (input.allMode || (data.GetEventEntryFlags(i) & kTickedAndShown) == kTickedAndShown) {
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

// Counting pass, tables, filling pass and tails: the first chosen kind with its plain operations,
// every later kind merged into the image files of the first by time.
void Plan(CBackupImage& plan, const CPlayData& data, const Selection& chosen, std::uint64_t p,
          std::uint64_t m, CTime runTime) {
    const DWORD logFirst = data.GetLogAreaStart();
    const DWORD logLast = data.GetLogAreaEnd();
    plan.SetSystemGroups(data.GetSubBlockCount(), data.GetFormatBlockCopyCount());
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

    plan.BuildTables(data.GetSubBlockCount(), data.GetFormatBlockCopyCount(), p, false, runTime);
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
    BYTE Stop(int poll);
    BYTE Check(WORD image, DWORD entry);
    void Progress(int value) const;

    // The head block (header, table, first sector, head groups) and the tail block of image t.
    std::size_t AssembleHead(WORD image);
    std::size_t AssembleTail();
    // Reads count bytes of the card as the entry's source holds them at a card position; the bytes
    // come back as they lie on the card.
    bool ReadSource(const CBackupImage::Entry& entry, std::uint64_t cardPosition, std::span<BYTE> buffer,
                    CString& failure);
    bool ResolveLogSource(const CBackupImage::Entry& entry, CBackupImage::Source& source);
    CRawDrive* OpenSource(const CString& name, CString& failure);

    const BackupJobInput& m_input;
    const CPlayData& m_data;
    CBackupRunFiles m_files;
    CBackupImage m_plan{CBackupImage::Limits{m_input.hooks.imageContentLimit, CBackupImage::kWideLimit,
                                             CBackupImage::kMaxImageEntries}};
    std::unique_ptr<BYTE[]> m_buffer;
    std::size_t m_bufferSize = 0;
    std::map<std::string, std::unique_ptr<CRawDrive>> m_sources;
    int m_progress = 1000;
    int m_step = 0;
};

void CImageBackupRun::Progress(int value) const {
    if (m_input.progressWindow != 0) {
        PostMessage(m_input.progressWindow, kMsgProgress, static_cast<WPARAM>(value), 0);
    }
}

BYTE CImageBackupRun::Fail(const CString& message) {
    m_files.Discard();
    ShowBackupMessage(m_input, message, kBackupCaption);
    return kBackupFailed;
}

BYTE CImageBackupRun::Stop(int poll) {
    m_files.Discard();
    return poll == kPollAborted ? kBackupAborted : kBackupCancelled;
}

BYTE CImageBackupRun::Check(WORD image, DWORD entry) {
    if (m_input.hooks.beforeEntry) {
        m_input.hooks.beforeEntry(image, entry);
    }
    const int poll = PollBackupCancel(m_input);
    return poll == kPollContinue ? kBackupDone : Stop(poll);
}

std::size_t CImageBackupRun::AssembleHead(WORD image) {
    std::span<BYTE> buffer(m_buffer.get(), m_bufferSize);
    std::size_t at = m_plan.SerializeHeader(buffer, image);
    at = m_plan.SerializeEntryTable(buffer, at, image);
    auto put = [&](std::optional<std::size_t> next) {
        if (!next) {
            throw std::runtime_error("a system sector of the source was not loaded");
        }
        at = *next;
    };
    put(m_data.SerializeCardMbr(buffer, at));
    for (BYTE set = 0; set <= m_plan.GetCopyCount(); ++set) {
        put(m_data.SerializeFormatBlock(set, buffer, at));
        for (BYTE k = 0; k < m_plan.GetSubBlockCount(); ++k) {
            put(m_data.SerializeSubBlock(set, k, buffer, at));
        }
    }
    return at;
}

std::size_t CImageBackupRun::AssembleTail() {
    // Each tail entry holds the sector the card has at its place: for set l = c .. 0, the mirror
    // sub-blocks from the lowest sector up (sub-block k lies k + 1 sectors below the mirror
    // block), then the mirror block.
    std::span<BYTE> buffer(m_buffer.get(), m_bufferSize);
    std::size_t at = 0;
    for (int set = m_plan.GetCopyCount(); set >= 0; --set) {
        for (int k = m_plan.GetSubBlockCount() - 1; k >= 0; --k) {
            const auto next =
                m_data.SerializeMirrorSubBlock(static_cast<BYTE>(set), static_cast<BYTE>(k), buffer, at);
            if (!next) {
                throw std::runtime_error("a mirror sub-block of the source was not loaded");
            }
            at = *next;
        }
        const auto next = m_data.SerializeMirrorFormatBlock(static_cast<BYTE>(set), buffer, at);
        if (!next) {
            throw std::runtime_error("a mirror block of the source was not loaded");
        }
        at = *next;
    }
    return at;
}

CRawDrive* CImageBackupRun::OpenSource(const CString& name, CString& failure) {
    std::string path;
    if (name.IsEmpty()) {
        const CString card = m_data.GetRawCard().GetSourcePath();
        const CString disk = m_input.reader != nullptr ? m_input.reader->GetPhysicalDrivePath(card) : card;
        path = ToNativePath((disk.IsEmpty() ? card : disk).ToUtf8());
    } else {
        path = ToNativePath(name.ToUtf8());
    }
    auto& slot = m_sources[path];
    if (!slot) {
        auto drive = std::make_unique<CRawDrive>();
        if (!drive->Open(path)) {
            failure =
                DescribeBackupFailure("バックアップ元を読み込めませんでした。", path, drive->LastError());
            m_sources.erase(path);
            return nullptr;
        }
        slot = std::move(drive);
    }
    return slot.get();
}

bool CImageBackupRun::ResolveLogSource(const CBackupImage::Entry& entry, CBackupImage::Source& source) {
    // A log names the image file it was read from; the region of that file that holds the run's
    // first sector gives its place and selector.
    if (m_input.reader == nullptr) {
        return false;
    }
    const auto sector = static_cast<DWORD>(entry.sourceStart / kSector);
    for (const ST_VSD_INF& region : m_input.reader->GetRegionTable(kLayoutBackup)) {
        if (region.regionClass == kRegionClassLog && region.path == entry.source.name &&
            region.Holds(sector)) {
            source.name = region.path;
            source.delta = region.byteOffset;
            source.selector = region.key;
            return true;
        }
    }
    return false;
}

bool CImageBackupRun::ReadSource(const CBackupImage::Entry& entry, std::uint64_t cardPosition,
                                 std::span<BYTE> buffer, CString& failure) {
    CBackupImage::Source source = entry.source;
    const bool fromCard = m_data.GetRawSourceKind() == CRawCardData::kCardSource;
    if (fromCard) {
        source = CBackupImage::Source{};
    } else if (source.delta == 0 && source.selector == kBackupReservedSelector &&
               !ResolveLogSource(entry, source)) {
        failure = DescribeBackupFailure("バックアップ元のファイルが見つかりません。", source.name.ToUtf8(),
                                        MakeSysError(SysStatus::NotFound));
        return false;
    }
    const std::int64_t position = static_cast<std::int64_t>(cardPosition) + source.delta;
    if (position < 0) {
        failure = DescribeBackupFailure("バックアップ元を読み込めませんでした。", source.name.ToUtf8(),
                                        MakeSysError(SysStatus::EndOfMedium));
        return false;
    }
    if (m_input.hooks.readSource) {
        if (!m_input.hooks.readSource(fromCard ? CString() : source.name,
                                      static_cast<std::uint64_t>(position), buffer)) {
            failure = DescribeBackupFailure("バックアップ元を読み込めませんでした。", source.name.ToUtf8(),
                                            MakeSysError(SysStatus::Other));
            return false;
        }
    } else {
        CRawDrive* drive = OpenSource(fromCard ? CString() : source.name, failure);
        if (drive == nullptr) {
            return false;
        }
        if (!drive->ReadAt(static_cast<std::uint64_t>(position), buffer.data(), buffer.size())) {
            failure = DescribeBackupFailure("バックアップ元を読み込めませんでした。", drive->Path(),
                                            drive->LastError());
            return false;
        }
    }
    if (!fromCard) {
        // A source image stores its bytes scrambled with its own selector.
        ScrambleBackupBytes(buffer, source.selector);
    }
    return true;
}

BYTE CImageBackupRun::Run() {
    if (m_data.GetRawSourceKind() != CRawCardData::kCardSource &&
        m_data.GetRawSourceKind() != CRawCardData::kBackupSource) {
        ShowBackupMessage(m_input, "PCにコピーしたデータはCorvaneタイプではバックアップできません。",
                          kBackupCaption);
        return kBackupFailed;
    }
    if (!m_data.HasCardSystemSectors()) {
        ShowBackupMessage(m_input, "SDカードの管理領域を読み込めなかったため、バックアップできません。",
                          kBackupCaption);
        return kBackupFailed;
    }

    // The job folder.
    const CTime start = m_input.hooks.clock ? m_input.hooks.clock() : CTime::GetCurrentTime();
    const SysError made = m_files.MakeJobFolder(m_input.destination, start);
    if (made.status == SysStatus::WriteProtected) {
        ShowBackupMessage(m_input, kWriteProtectMessage, kBackupCaption);
        return kBackupWriteProtected;
    }
    if (made.status == SysStatus::DiskFull) {
        ShowBackupMessage(m_input, kDiskFullMessage, kBackupCaption);
        return kBackupFailed;
    }
    if (!made.ok()) {
        return Fail(DescribeBackupFailure("保存先のフォルダを作成できませんでした。",
                                          m_input.destination.ToUtf8(), made));
    }

    // The plan.
    const std::uint64_t p = static_cast<std::uint64_t>(m_data.GetFormatBlockSector()) * kSector;
    const std::uint64_t m = static_cast<std::uint64_t>(m_data.GetMirrorFormatBlockSector()) * kSector;
    try {
        Plan(m_plan, m_data, ChooseEntries(m_input), p, m, m_files.GetRunTime());
    } catch (const std::exception& error) {
        return Fail(CString::FromUtf8(std::string("バックアップするデータを読み取れませんでした。\n") +
                                      error.what()));
    }
    Progress(10);

    // Room for the whole set, when the file system says how much it has.
    std::uint64_t total = 0;
    std::uint64_t entries = 0;
    std::uint64_t largestHead = 0;
    std::uint64_t largestEntry = 0;
    for (WORD t = 0; t < m_plan.GetPartCount(); ++t) {
        total += m_plan.GetPartLength(t);
        entries += m_plan.GetPartEntryCount(t);
        largestHead = std::max<std::uint64_t>(
            largestHead, CBackupImage::kHeaderSize + CBackupImage::kEntrySize * m_plan.GetPartEntryCount(t) +
                             kSector * (1 + m_plan.GroupEntries()));
        for (DWORD e = m_plan.GetFirstContentEntry(); e + m_plan.GroupEntries() < m_plan.GetPartEntryCount(t);
             ++e) {
            largestEntry = std::max(largestEntry, m_plan.GetEntryByteCount(t, e));
        }
    }
    if (const auto free = FreeBytesAt(m_files.GetJobFolder()); free && *free < total) {
        m_files.Discard();
        ShowBackupMessage(m_input, kDiskFullMessage, kBackupCaption);
        return kBackupFailed;
    }
    if (m_plan.GetPartCount() == 0) {
        return kBackupDone;
    }

    // One work buffer for the run: a head block, a piece of an entry or a tail block at a time.
    const std::uint64_t piece = std::max<std::uint64_t>(kSector, m_input.hooks.pieceSize / kSector * kSector);
    m_bufferSize = static_cast<std::size_t>(
        std::max({largestHead, std::min(largestEntry, piece), kSector * m_plan.GroupEntries()}));
    m_buffer.reset(new (std::nothrow) BYTE[m_bufferSize]);
    if (!m_buffer) {
        return Fail(CString::FromUtf8("バックアップに必要なメモリを確保できませんでした。"));
    }
    m_step = entries != 0 ? static_cast<int>(9000 / entries) : 9000;

    for (WORD t = 0; t < m_plan.GetPartCount(); ++t) {
        CString name;
        name.Format("%010u_", m_plan.GetPartNumber(t));
        name += m_plan.GetPartTime(t).Format("%Y%m%d_%H%M%S.bak");
        const std::string path = JoinPath(m_files.GetJobFolder(), name.ToUtf8());
        CBackupOutputFile file(m_files, m_input.hooks.writeFault);
        const BYTE key = BackupScrambleKey(m_plan.GetPartSelector(t));

        std::size_t head = 0;
        try {
            head = AssembleHead(t);
        } catch (const std::exception& error) {
            return Fail(CString::FromUtf8(std::string("バックアップするデータを読み取れませんでした。\n") +
                                          error.what()));
        }
        m_progress += m_step * static_cast<int>(1 + m_plan.GroupEntries());
        if (const BYTE stop = Check(t, 0); stop != kBackupDone) {
            return stop;
        }
        if (const SysError created = file.Create(path); !created.ok()) {
            return Fail(DescribeBackupFailure("バックアップファイルを作成できませんでした。", path, created));
        }
        auto write = [&](std::size_t from, std::size_t count) -> BYTE {
            const SysError written = file.Write(std::span<const BYTE>(m_buffer.get() + from, count));
            if (written.status == SysStatus::DiskFull) {
                m_files.Discard();
                ShowBackupMessage(m_input, kDiskFullMessage, kBackupCaption);
                return kBackupFailed;
            }
            if (!written.ok()) {
                return Fail(
                    DescribeBackupFailure("バックアップファイルに書き込めませんでした。", path, written));
            }
            return kBackupDone;
        };
        ScrambleBackupBytes(
            std::span<BYTE>(m_buffer.get() + CBackupImage::kHeaderSize, head - CBackupImage::kHeaderSize),
            m_plan.GetPartSelector(t));
        if (const BYTE r = write(0, head); r != kBackupDone) {
            return r;
        }

        const DWORD count = m_plan.GetPartEntryCount(t);
        for (DWORD e = m_plan.GetFirstContentEntry(); e + m_plan.GroupEntries() < count; ++e) {
            if (const BYTE stop = Check(t, e); stop != kBackupDone) {
                return stop;
            }
            const CBackupImage::Entry& entry = m_plan.GetEntry(t, e);
            for (std::uint64_t done = 0; done < entry.byteCount;) {
                const auto n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(m_bufferSize / kSector * kSector, entry.byteCount - done));
                CString failure;
                if (!ReadSource(entry, entry.sourceStart + done, std::span<BYTE>(m_buffer.get(), n),
                                failure)) {
                    return Fail(failure);
                }
                if (key != 0) {
                    ScrambleBackupBytes(std::span<BYTE>(m_buffer.get(), n), m_plan.GetPartSelector(t));
                }
                if (const BYTE r = write(0, n); r != kBackupDone) {
                    return r;
                }
                done += n;
            }
            m_progress += m_step;
            Progress(m_progress / 100);
        }

        std::size_t tail = 0;
        try {
            tail = AssembleTail();
        } catch (const std::exception& error) {
            return Fail(CString::FromUtf8(std::string("バックアップするデータを読み取れませんでした。\n") +
                                          error.what()));
        }
        m_progress += m_step * static_cast<int>(m_plan.GroupEntries());
        ScrambleBackupBytes(std::span<BYTE>(m_buffer.get(), tail), m_plan.GetPartSelector(t));
        if (const BYTE r = write(0, tail); r != kBackupDone) {
            return r;
        }
        if (file.GetSize() != m_plan.GetPartLength(t)) {
            return Fail(DescribeBackupFailure("バックアップファイルの長さが計画と一致しません。", path,
                                              MakeSysError(SysStatus::Other)));
        }
        if (const SysError committed = file.Commit(); !committed.ok()) {
            if (committed.status == SysStatus::DiskFull) {
                m_files.Discard();
                ShowBackupMessage(m_input, kDiskFullMessage, kBackupCaption);
                return kBackupFailed;
            }
            return Fail(
                DescribeBackupFailure("バックアップファイルを保存できませんでした。", path, committed));
        }
        Progress(m_progress / 100);
    }
    return kBackupDone;
}

} // namespace

BYTE WriteImageBackup(const BackupJobInput& input) {
    if (input.data == nullptr) {
        return kBackupFailed;
    }
    CImageBackupRun run(input);
    return run.Run();
}
