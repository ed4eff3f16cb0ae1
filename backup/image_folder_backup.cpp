// The folder-layout backup of a folder of backup images or PC copies: the chosen recordings and
// logs of the loaded raw-layout source go into the folder tree of the file-layout recorders. Each
// recording is indexed by a frame decoder of its own, reading through the loaded source's reader,
// without decoding a picture; its frames are copied as stored into file sets, frames that no
// block chain reaches are left out. Logs are read through the regions of the source's log files,
// both pieces of a log that wrapped round the log area. A frame whose sectors the card could not
// read is left out as a missing frame, the rest of its recording kept, and the run ends by naming
// the recordings that lost frames so. "set.ini" comes from the management area that the backup
// images carry, and is written first, so that a folder of a run cut short still names its
// recorder; PC copies carry none, so their backup has no settings files. A run that stops or fails
// removes the set or log it was writing; what it finished stays with the run's marker, which marks
// the folder as incomplete, and a run that finished no set or log leaves nothing. The user is told
// which. A folder that holds the images of several cards gives each card a tree of its own
// ("SD1", "SD2", ... in the job folder, with that card's settings): a reader of the recorders'
// folders takes sets of one second for one recording, and two cards that recorded the same seconds
// would be read as recordings holding both cards' frames.
#include "backup/backup_card_sets.h"
#include "backup/backup_job.h"
#include "backup/backup_log_file.h"
#include "backup/folder_set_writer.h"
#include "loading/card_reader.h"
#include "loading/log_parts.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/window_registry.h"
#include "playback/frame_decoder.h"
#include "playback/play_data.h"
#include "records/card_sector_reader.h"
#include "records/ql_log_list.h"
#include "records/ql_rec_list.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The low 16 bits of an event's flag word are the trigger word of its area's end header.
constexpr DWORD kAreaTriggerWord = 0xFFFF;

class CImageFolderRun {
public:
    explicit CImageFolderRun(const BackupJobInput& input) : m_input(input), m_data(*input.data) {}
    BYTE Run();

private:
    // One recording into the continuous recordings' sets (a new one at every minute) or into an
    // event recording's one set.
    BYTE WriteNormalRecordingFiles(const CQLRecList& recording) { return WriteRecording(recording, false); }
    BYTE WriteEventRecordingFiles(const CQLRecList& recording) { return WriteRecording(recording, true); }
    BYTE WriteRecording(const CQLRecList& recording, bool event);
    BYTE WriteLog(const CQLLogList& log, const BackupSystemSectors* system);
    // The chosen recordings and logs of one card into the tree under the job folder (the job
    // folder itself when under is empty), with the settings of the card's system sectors, or of
    // the loaded source where system is null.
    BYTE WriteTree(const std::string& under, const BackupSelection& items, const BackupSystemSectors* system);
    SysError WriteTreeSettings(const std::string& under, const BackupSystemSectors* system,
                               std::string& failed);
    BYTE Fail(const CString& message, bool diskFull = false);
    BYTE FailWrite(const char* what, const SysError& error);
    BYTE Stop(BYTE code);
    // The run ends early: what ended it (empty for a stop) is told with what it left.
    BYTE End(BYTE code, const CString& failure);
    // Whether a read that failed lost the source (the run fails) rather than one frame's sectors.
    bool SourceLost() const;
    // The names the run made go to the disk (once, before it counts as done), and the run is whole.
    BYTE Complete();
    void Progress(std::uint64_t value) const;

    const BackupJobInput& m_input;
    const CPlayData& m_data;
    CBackupRunFiles m_files;
    std::unique_ptr<CFolderSetWriter> m_normalSets;
    std::unique_ptr<CFolderSetWriter> m_eventSets;
    std::unique_ptr<CBackupLogWriter> m_logWriter;
    std::uint64_t m_progress = 0; // millionths of the run
    std::uint64_t m_step = 0;     // millionths per entry
    std::vector<BYTE> m_frameBuffer;
    std::vector<BYTE> m_soundBuffer;
    // The recordings (their start times) of which frames or sounds could not be read.
    std::vector<CString> m_damaged;
};

bool CImageFolderRun::SourceLost() const {
    return m_input.reader->GetState() == kReaderStateSourceLost;
}

void CImageFolderRun::Progress(std::uint64_t value) const {
    if (m_input.progressWindow != 0 && m_step != 0) {
        PostMessage(m_input.progressWindow, kMsgProgress,
                    static_cast<WPARAM>(std::min<std::uint64_t>(value, 1000000) / 10000), 0);
    }
}

BYTE CImageFolderRun::Stop(BYTE code) {
    return End(code, CString());
}

BYTE CImageFolderRun::End(BYTE code, const CString& failure) {
    // The set being written goes; the sets and logs finished stay, marked as incomplete.
    for (CFolderSetWriter* sets : {m_normalSets.get(), m_eventSets.get()}) {
        if (sets != nullptr) {
            sets->Discard();
        }
    }
    return EndRunEarly(m_input, m_files, code, failure);
}

BYTE CImageFolderRun::Complete() {
    std::string failed;
    if (const SysError synced = m_files.Complete(failed); !synced.ok()) {
        return Fail(DescribeBackupFailure("バックアップファイルを保存できませんでした。", failed, synced),
                    synced.status == SysStatus::DiskFull);
    }
    return kResultDone;
}

BYTE CImageFolderRun::Fail(const CString& message, bool diskFull) {
    return End(kResultFailed, diskFull ? CString::FromUtf8(kDiskFullMessage) : message);
}

BYTE CImageFolderRun::FailWrite(const char* what, const SysError& error) {
    return Fail(DescribeBackupFailure(what, m_files.GetJobFolder(), error),
                error.status == SysStatus::DiskFull);
}

BYTE CImageFolderRun::WriteRecording(const CQLRecList& recording, bool event) {
    CFolderSetWriter& sets = event ? *m_eventSets : *m_normalSets;
    const CString name = recording.GetStartTime().Format("%Y/%m/%d %H:%M:%S");
    const auto unreadable = [&] { return Fail(CString::FromUtf8("記録を読み込めませんでした。\n") + name); };
    // Reads that fail while the recording is indexed and copied: a frame the index walk passed
    // over because the card could not read its block is lost as surely as one whose data failed.
    const std::uint64_t failedBefore = m_input.reader->GetFailedReadCount();
    const auto readsFailed = [&] { return m_input.reader->GetFailedReadCount() != failedBefore; };
    CFrameDecoder decoder;
    decoder.AttachRecording(recording, m_input.reader);
    // The complete index: its events are the trigger moments the recorder closed each area with,
    // as the backup from the card takes them; the index of a stored copy knows only the moments
    // marked at an area's start, and an event marked at its end would lose its trigger.
    const BYTE indexed = decoder.IndexRecordingData(0);
    if (indexed == kResultCancelled || indexed == kResultAborted) {
        return Stop(indexed);
    }
    if (indexed != 1) {
        return unreadable();
    }
    // A recording of the second camera alone keeps its frames in the second camera's columns.
    const bool sub = decoder.GetChannelMask() == 2;
    const auto n = static_cast<long long>(decoder.GetFrameCount());
    const auto lba = [&](long long i) { return sub ? decoder.GetSubLba(i) : decoder.GetFrameLba(i); };
    const auto size = [&](long long i) { return sub ? decoder.GetSubSize(i) : decoder.GetFrameSize(i); };

    bool damaged = false;
    const auto noteDamage = [&] {
        if (!damaged) {
            m_damaged.push_back(name);
        }
        damaged = true;
    };
    // The first frame whose block can be read names the first set and says whether the recording
    // has sound.
    CSensorBlock block;
    long long first = 0;
    for (; first < n; ++first) {
        if (lba(first) == CFrameDecoder::kNone) {
            continue;
        }
        if (decoder.ReadIndexedBlock(sub, first, block)) {
            break;
        }
        if (SourceLost()) {
            return unreadable();
        }
        noteDamage();
    }
    if (first == n) {
        // No frame of the recording could be found: nothing to write; none could be read: failed.
        return damaged || readsFailed() ? unreadable() : kResultDone;
    }
    // A frame that cannot be read, where the frame read before still can, lies on sectors the card
    // cannot read; when that one fails too the source is gone and the run fails.
    const auto sourceGone = [&] {
        CSensorBlock probe;
        return SourceLost() || !decoder.ReadIndexedBlock(sub, first, probe);
    };
    std::vector<FolderTrigger> triggers;
    const CUnitArray<UINT>& frames = decoder.GetEventFrames();
    const CUnitArray<UINT>& words = decoder.GetEventFlags();
    for (int k = 0; k < frames.GetSize() && k < words.GetSize(); ++k) {
        triggers.push_back(FolderTrigger{frames.GetAt(k), words.GetAt(k) & kAreaTriggerWord});
    }
    if (!event) {
        sets.ResetFrameClock();
    }
    if (const SysError begun = sets.BeginRecording(block, std::move(triggers), false); !begun.ok()) {
        return FailWrite("バックアップファイルを作成できませんでした。", begun);
    }

    for (long long i = 0; i < n; ++i) {
        if (m_input.hooks.beforeFrame) {
            m_input.hooks.beforeFrame(static_cast<DWORD>(i));
        }
        if (const int poll = PollBackupCancel(m_input); poll != kPollContinue) {
            return Stop(static_cast<BYTE>(poll));
        }
        FolderFrame frame;
        // A frame whose block or picture cannot be read goes in as a missing frame; one whose
        // sound cannot be read keeps its picture.
        bool readable = lba(i) != CFrameDecoder::kNone && decoder.ReadIndexedBlock(sub, i, block);
        // The index holds only lengths that the frame's unit can hold.
        const DWORD length = size(i);
        if (readable && length != 0 && length != CFrameDecoder::kNone) {
            m_frameBuffer.resize(std::size_t{CFolderSetWriter::SectorsFor(length)} * kCardSectorSize);
            readable = decoder.ReadStoredFrameData(sub, m_frameBuffer, i);
            frame.stored = m_frameBuffer;
            frame.storedSize = length;
        }
        const DWORD sound = decoder.GetAudioSize(i);
        if (readable && sound != 0 && sound != CFrameDecoder::kNone) {
            m_soundBuffer.resize(std::size_t{CFolderSetWriter::SectorsFor(sound)} * kCardSectorSize);
            if (decoder.ReadAudioBlock(m_soundBuffer, i)) {
                frame.sound = std::span<const BYTE>(m_soundBuffer).first(sound);
            } else if (sourceGone()) {
                return unreadable();
            } else {
                noteDamage();
            }
        }
        if (readable) {
            frame.block = &block;
        } else {
            frame = FolderFrame{};
            if (lba(i) != CFrameDecoder::kNone) {
                if (sourceGone()) {
                    return unreadable();
                }
                noteDamage();
            }
        }
        if (const SysError added = sets.AddFrame(static_cast<DWORD>(i), frame); !added.ok()) {
            return FailWrite("バックアップファイルに書き込めませんでした。", added);
        }
        Progress(m_progress + m_step * static_cast<std::uint64_t>(i + 1) / static_cast<std::uint64_t>(n));
    }
    if (readsFailed()) {
        noteDamage();
    }
    if (const SysError ended = sets.EndRecording(true); !ended.ok()) {
        return FailWrite("バックアップファイルを保存できませんでした。", ended);
    }
    return kResultDone;
}

BYTE CImageFolderRun::WriteLog(const CQLLogList& log, const BackupSystemSectors* system) {
    const BackupLogRun run{static_cast<DWORD>(log.GetFirstRecordCheckValue()),
                           static_cast<DWORD>(log.GetEndIndex()), log.GetEndRecord().GetSampleCounter()};
    // PC copies carry no format block: where the log area ends shows in the copies of the log.
    DWORD areaFirst = system != nullptr ? system->logAreaFirst : m_data.GetLogAreaStart();
    DWORD areaLast = system != nullptr ? system->logAreaLast : m_data.GetLogAreaEnd();
    if (system == nullptr && !m_data.HasCardSystemSectors() &&
        !LogRegionSpan(*m_input.reader, log, areaFirst, areaLast)) {
        areaFirst = 1;
        areaLast = 0; // no copy holds it: the writer refuses the log
    }
    const BYTE written = m_logWriter->WriteBackupLogFile(
        run, areaFirst, areaLast, [&](DWORD sector, DWORD count, std::span<BYTE> out) {
            return ReadLogSectors(*m_input.reader, log, sector, count, out);
        });
    if (written == kResultCancelled || written == kResultAborted) {
        return Stop(written);
    }
    if (written != kResultDone) {
        return Fail(m_logWriter->GetFailure(), m_logWriter->IsDiskFull());
    }
    return kResultDone;
}

SysError CImageFolderRun::WriteTreeSettings(const std::string& under, const BackupSystemSectors* system,
                                            std::string& failed) {
    if (system == nullptr) {
        return WriteBackupSettings(m_data, m_files, failed, m_input.hooks.writeFault);
    }
    // The card's own format block and sub-blocks, as its image holds them after its first sector.
    const std::span<const BYTE> head(system->head);
    CFormatBlock block;
    std::vector<CFormatSubBlock> subBlocks(system->subBlocks);
    bool parsed = head.size() >= (std::size_t{2} + system->subBlocks) * kCardSectorSize &&
                  block.Parse(head.subspan(kCardSectorSize, kCardSectorSize));
    for (std::size_t i = 0; parsed && i < subBlocks.size(); ++i) {
        parsed = subBlocks[i].Parse(head.subspan((2 + i) * kCardSectorSize, kCardSectorSize));
    }
    if (!parsed) {
        return WriteBackupSettings(m_data, m_files, failed, m_input.hooks.writeFault);
    }
    return system->subBlocks != 0
               ? WriteBackupSetIniAndSdid(block, subBlocks, system->subBlocks, m_files, failed,
                                          m_input.hooks.writeFault, under)
               : WriteBackupSetIni(block, m_files, failed, m_input.hooks.writeFault, under);
}

BYTE CImageFolderRun::WriteTree(const std::string& under, const BackupSelection& items,
                                const BackupSystemSectors* system) {
    std::string folder;
    if (const SysError error = MakeFolderLayout(m_files, folder, under); !error.ok()) {
        return Fail(DescribeBackupFailure("保存先のフォルダを作成できませんでした。", folder, error),
                    error.status == SysStatus::DiskFull);
    }
    const std::string root = under.empty() ? m_files.GetJobFolder() : JoinPath(m_files.GetJobFolder(), under);
    m_normalSets = std::make_unique<CFolderSetWriter>(m_files, root, CFolderSetWriter::ImageRules(false),
                                                      m_input.hooks.writeFault);
    m_eventSets = std::make_unique<CFolderSetWriter>(m_files, root, CFolderSetWriter::ImageRules(true),
                                                     m_input.hooks.writeFault);
    m_logWriter = std::make_unique<CBackupLogWriter>(m_files, root, m_input.hooks.writeFault);
    // Backup images carry the card's management area; PC copies do not.
    if (m_data.HasCardSystemSectors()) {
        std::string failed;
        if (const SysError written = WriteTreeSettings(under, system, failed); !written.ok()) {
            return Fail(DescribeBackupFailure("設定ファイルを作成できませんでした。", failed, written),
                        written.status == SysStatus::DiskFull);
        }
    }
    const auto next = [&] {
        m_progress += m_step;
        Progress(m_progress);
    };
    for (WORD i : items.normal) {
        if (const BYTE r = WriteNormalRecordingFiles(m_data.GetNormalRecording(i)); r != kResultDone) {
            return r;
        }
        next();
    }
    for (WORD i : items.events) {
        if (const BYTE r = WriteEventRecordingFiles(m_data.GetEventRecording(i)); r != kResultDone) {
            return r;
        }
        next();
    }
    for (WORD i : items.logs) {
        if (const BYTE r = WriteLog(m_data.GetLog(i), system); r != kResultDone) {
            return r;
        }
        next();
    }
    return kResultDone;
}

BYTE CImageFolderRun::Run() {
    const BYTE kind = m_data.GetRawSourceKind();
    if (m_input.reader == nullptr ||
        (kind != CRawCardData::kBackupSource && kind != CRawCardData::kCopySource)) {
        ShowBackupMessage(m_input, "この形式ではバックアップできません。", kBackupCaption);
        return kResultFailed;
    }
    if (const BYTE made = MakeBackupJobFolder(m_input, m_files); made != kResultDone) {
        return made;
    }

    // The reader serves playback too: it is left in the layout mode it had.
    struct ModeGuard {
        CCardReader& reader;
        BYTE mode;
        ~ModeGuard() { reader.SetLayoutMode(mode); }
    } guard{*m_input.reader, m_input.reader->GetLayoutMode()};

    const BackupSelection chosen = ChooseBackupEntries(m_input, false);
    m_step = chosen.Count() != 0 ? 1000000 / chosen.Count() : 0;

    // The cards of the folder, each with its chosen recordings and logs in list order.
    struct Card {
        BackupSelection items;
        std::optional<BackupSystemSectors> system;
    };
    std::vector<Card> cards;
    if (kind == CRawCardData::kBackupSource) {
        CString failure;
        std::vector<BackupCardSet> sets = SplitBackupByCard(m_data, chosen, failure);
        if (!failure.IsEmpty()) {
            return Fail(failure);
        }
        for (BackupCardSet& set : sets) {
            if (set.card >= cards.size()) {
                cards.resize(set.card + 1);
            }
            Card& card = cards[set.card];
            for (auto [to, from] : {std::pair{&card.items.normal, &set.items.normal},
                                    std::pair{&card.items.events, &set.items.events},
                                    std::pair{&card.items.logs, &set.items.logs}}) {
                to->insert(to->end(), from->begin(), from->end());
                std::sort(to->begin(), to->end());
            }
            if (!card.system) {
                card.system = std::move(set.system);
            }
        }
    }
    if (cards.size() <= 1) {
        // One card: its tree is the job folder, as a recorder's card holds it.
        if (const BYTE r = WriteTree({}, chosen, nullptr); r != kResultDone) {
            return r;
        }
    } else {
        for (std::size_t k = 0; k < cards.size(); ++k) {
            const Card& card = cards[k];
            if (const BYTE r =
                    WriteTree(CardFolderName(k), card.items, card.system ? &*card.system : nullptr);
                r != kResultDone) {
                return r;
            }
        }
    }
    if (const BYTE synced = Complete(); synced != kResultDone || m_damaged.empty()) {
        return synced;
    }
    CString text = CString::FromUtf8(
        "カードから読み込めなかったフレームがあります。次の記録は読み込めたフレームだけをバックアップしました。");
    for (const CString& name : m_damaged) {
        text += CString::FromUtf8("\n") + name;
    }
    ShowBackupMessage(m_input, text, kBackupCaption);
    return kResultDone;
}

} // namespace

BYTE WriteImageFolderBackup(const BackupJobInput& input) {
    if (input.data == nullptr) {
        return kResultFailed;
    }
    CImageFolderRun run(input);
    return run.Run();
}
