// The folder-layout backup of a raw-layout card: the chosen recordings and logs go into the folder
// tree of the file-layout recorders. The card's areas are planned part by part as backup images
// (unscrambled, up to 2 GiB of areas each); the job reads each planned image where its bytes lie
// (its head and tail blocks made from the loaded records, its areas on the card) without writing
// it, finds its recordings and logs again from the image's areas (repairing the end of an area the
// recorder never closed), walks each recording's frame blocks backwards to find its frames and
// writes the file sets and logs. A continuous recording that the plan split between two images
// goes on in the same file set. The settings go first, so that a folder of a run cut short still
// names its recorder. A run that stops or fails removes the set it was writing; the sets and logs
// it finished stay with the run's marker, which marks the folder as incomplete, and a run that
// finished no set or log leaves nothing. The user is told which.
//
// A worn card costs the backup only what it cannot read: the walk passes a block it cannot read
// (a head block's values are taken from its unit's closing block, a stretch of failing sectors is
// passed in a few reads), a frame whose picture cannot be read is left out, a sound or a log that
// fails in part keeps zeros there (a zeroed log record writes no sentence), an area whose headers
// fail is taken as the card's lists have it, and every later recording is backed up. The final
// message names each recording and log that lost something, and how much.
#include "backup/backup_image.h"
#include "backup/backup_job.h"
#include "backup/backup_log_file.h"
#include "backup/card_area_headers.h"
#include "backup/folder_set_writer.h"
#include "backup/image_file_writer.h"
#include "backup/planned_image.h"
#include "cardformat/format_block.h"
#include "loading/backup_header.h"
#include "loading/backup_scramble.h"
#include "loading/card_config_files.h"
#include "loading/damaged_run_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/status.h"
#include "platform/core/window_registry.h"
#include "playback/play_data.h"
#include "records/card_sector_reader.h"
#include "records/chunk_header.h"
#include "records/log_records.h"
#include "records/ql_area_dat.h"
#include "records/ql_rec_list.h"
#include "records/sensor_block.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

// Most sectors a frame's unit may span: beyond it a block's sector fields are damaged.
constexpr DWORD kMaxUnitSectors = 0x10000;
// Bits of an area end header's frame information that mark a trigger.
constexpr BYTE kTriggerStatusBits = 0x6D;
constexpr BYTE kTriggerStatusBits2 = 0x0F;

// A recording of the image: its areas (with their deltas into the image), its frame total and
// the recording of the chosen lists it was planned from (-1: not known).
struct ImageRecording {
    CQLRecList recording;
    std::int64_t frames = 0;
    int item = -1;
};

// A log of the image: its first and last record and the image deltas of its pieces (two when it
// wraps round the log area's end).
struct ImageLog {
    CLogRecord first;
    CLogRecord end;
    DWORD firstSector = 0;
    DWORD lastSector = 0;
    std::int64_t delta[2] = {0, 0};
    CTime start;
    int item = -1;
};

// Where the frames of a recording lie in the image, found by walking its blocks.
struct FrameIndex {
    // Image position of the frame's block: its head block, or its closing block (which carries
    // the same values) where the head block cannot be read.
    std::vector<std::uint64_t> block;
    std::vector<std::uint64_t> data;     // image position of its data: the sector after its head block
    std::vector<std::uint64_t> audioEnd; // image position at which its sound ends
    std::vector<DWORD> length;           // its data length
    std::vector<DWORD> audio;            // its sound length
    std::vector<DWORD> unit;             // sectors between its head block and its tail block
    std::vector<BYTE> found;             // kFrameFound, kFrameTorn, or 0 where the walk found nothing
    std::vector<FolderTrigger> triggers;
};

constexpr BYTE kFrameFound = 1;
// The recorder never finished the frame's head block (power went): the frame has no data, and its
// loss is the recorder's, not the card's.
constexpr BYTE kFrameTorn = 2;
// The frame's data length where the sector that gives it cannot be read.
constexpr DWORD kUnreadableLength = 0xFFFFFFFE;

// A read that failed where the medium could not read a sector, rather than a source that went away
// or cannot be opened: the sectors around it may still be read.
bool IsUnreadableSector(const SysError& error) {
    return error.status == SysStatus::Other && error.error == EIO;
}

// What the folder layout could not take of one recording of the chosen lists from a card whose
// sectors fail: the frames left out, and the frames whose sound holds zeros for what could not be
// read.
struct FolderLoss {
    std::uint64_t frames = 0;
    std::uint64_t silenced = 0;
    WORD framesPerSecond = 0;
    // Bytes of a log that went into its file as zeros (records without a sentence).
    std::uint64_t zeroBytes = 0;
    // The open lost the recording's end (its end header and frames before it) where nothing that
    // reads tells how many frames it held: the user learns that its end is missing.
    bool endUncounted = false;

    bool Any() const { return frames != 0 || silenced != 0 || zeroBytes != 0 || endUncounted; }
};

bool AreaHasTrigger(const CQLAreaDat& area) {
    const CFrameInfoRec& info = area.GetEndHeader().GetFrameInfo();
    return (info.GetByte(CFrameInfoRec::kStatusBits) & kTriggerStatusBits) != 0 ||
           (info.GetByte(CFrameInfoRec::kStatusBits2) & kTriggerStatusBits2) != 0;
}

// Low byte the first trigger-word byte (0x10 with the status bit of a steering trigger), high byte
// the second.
DWORD AreaTriggerWord(const CQLAreaDat& area) {
    const CFrameInfoRec& info = area.GetEndHeader().GetFrameInfo();
    const DWORD low = info.GetByte(CFrameInfoRec::kTriggerWord0) |
                      ((info.GetByte(CFrameInfoRec::kStatusBits) & 0x04) != 0 ? 0x10u : 0u);
    return (low & 0xFF) | DWORD{info.GetByte(CFrameInfoRec::kTriggerWord1)} << 8;
}

class CCardFolderRun {
public:
    explicit CCardFolderRun(const BackupJobInput& input)
        : m_input(input), m_data(*input.data),
          m_plan(CBackupImage::Limits{CBackupImage::kNormalLimit, input.hooks.wideContentLimit,
                                      CBackupImage::kMaxImageEntries}),
          m_image(input, m_plan),
          m_runReads([this](std::uint64_t sector, DWORD count,
                            std::span<BYTE> bytes) { return ReadRunSectors(sector, count, bytes); },
                     [this] { return PollCancel(); }) {}

    BYTE Run();

private:
    BYTE Fail(const CString& message, bool diskFull = false);
    BYTE Stop(BYTE code);
    // The run ends early: what ended it (empty for a stop) is told with what it left.
    BYTE End(BYTE code, const CString& failure);
    BYTE FailWrite(const char* what, const std::string& path, const SysError& error);
    BYTE FailRead() { return Fail(m_image.GetFailure()); }
    // The hook and the cancel check in front of the image's head (entry 0) and each of its content
    // entries: kResultDone, kResultCancelled or kResultAborted.
    BYTE CheckBeforeEntry(DWORD entry);
    void Progress();

    BYTE ConvertPart(WORD p, bool last);
    BYTE OpenImage(WORD p);
    BYTE Scan();
    void AddRecording(ImageRecording& building, bool event);
    BYTE ConvertRecording(const ImageRecording& item, bool event, bool lastPart);
    BYTE IndexFrames(const ImageRecording& item, bool event, FrameIndex& index);
    // A frame unit of the area walked: its head and closing block sectors, and the block read of
    // it (its head block when headRead, else its closing block).
    struct Unit {
        DWORD head = 0;
        DWORD tail = 0;
        bool headRead = false;
        CSensorBlock block;
    };
    // Looks from sector s down to (not into) floor for the closing block or the head block of a
    // unit of the area whose word is areaWord (of any area when 0) that lies below ceiling, passing
    // over a stretch the card cannot read in a few reads: kResultDone with the unit, kAreaNotUsable
    // when there is none, kAreaReadFailed, or the cancel.
    BYTE FindUnitBelow(DWORD s, DWORD floor, DWORD ceiling, DWORD areaWord, std::int64_t delta, Unit& unit);
    // Records the unit's frame into the index when it is one of the main camera's; x is the frame
    // of the area expected next going backwards, b the area's first frame in the recording.
    BYTE TakeUnit(Unit& unit, std::int64_t firstId, std::int64_t b, std::int64_t& x, std::int64_t delta,
                  FrameIndex& index);
    // The closing block of the unit whose frame block at torn is torn, below the closing block at
    // below: its sector into tail and kResultDone, kAreaNotUsable when none is intact there, or
    // kAreaReadFailed.
    BYTE TornUnitTail(DWORD torn, DWORD named, DWORD nextHead, DWORD below, std::int64_t delta, DWORD& tail);
    BYTE WriteLogs();
    BYTE WriteSettings();

    bool ReadImage(std::span<BYTE> out, std::uint64_t position);
    // One sector of the image into m_sector: a sector the card cannot read is asked once and
    // remembered, so that a walk that meets it again spends no further failed read on it.
    enum class SectorRead { kRead, kUnreadable, kFailed };
    SectorRead ReadSectorAt(std::uint64_t position);
    SectorRead ReadBlock(DWORD sector, std::int64_t delta) {
        return ReadSectorAt(std::uint64_t{sector} * kCardSectorSize + static_cast<std::uint64_t>(delta));
    }
    // A run of the image that the card may fail to read in part: kRead, kUnreadable (out zeroed),
    // or kFailed when the source cannot be read at all.
    SectorRead ReadRun(std::span<BYTE> out, std::uint64_t position);
    // The image position of a card sector of the image being read that reads, other than failed:
    // none when the few looked at all fail.
    std::optional<std::uint64_t> ReadableContentSector(std::uint64_t failed);
    CDamagedRunReader::Read ReadRunSectors(std::uint64_t sector, DWORD count, std::span<BYTE> bytes);
    int PollCancel() const;
    // Reads a frame's sound of size bytes ending at end: what the card cannot read of it stays
    // zero and the frame is counted. kResultDone, kResultFailed (the source cannot be read), or
    // the cancel.
    BYTE ReadSound(std::uint64_t end, DWORD size, int item);
    // A recording or log lost frames, sound or records to sectors the card could not read.
    bool HasLosses() const;
    // The chosen logs the run filled no sector of with zeros: those the open read only in part are
    // named as such (a log whose lost sectors the backup holds as zeros is named by its fill).
    std::vector<WORD> LogsNotFilled() const;
    // Names the recordings that lost frames or sound to sectors the card could not read, and the
    // logs the open read only in part.
    void ShowLosses() const;
    // Counts the frames of a recording that a read the card failed cost it.
    void NoteLoss(const ImageRecording& item, const FrameIndex& index, std::uint64_t written,
                  WORD framesPerSecond);
    // The recording of the chosen lists that planned entry e of the image being read belongs to.
    int ItemOf(DWORD e) const;
    // The recording of the chosen lists that item names (event: whether it is an event recording);
    // null when there is none.
    const CQLRecList* ListedRecording(int item, bool& event) const;
    // The log of the chosen lists that item names; null when it names none.
    const CQLLogList* ListedLog(int item) const;
    // The frames at the start of a recording that the open could not read, so that the card's
    // lists begin it at a later frame.
    std::uint64_t FramesLostAtOpen(const ImageRecording& item) const;
    // Whether the open lost the end of the recording whose last area the part holds: its end
    // header did not read, nor sectors of that area's run.
    bool EndLostAtOpen(const ImageRecording& item) const;
    // The area of a chosen recording that the card's lists hold at [first, last], for an area whose
    // headers the card can no longer read; null when there is none.
    const CQLAreaDat* ListedArea(int item, DWORD first, DWORD last, bool& event) const;
    // A card sector that a block of the area being walked names, as the walk counts it: a sector of
    // the ring's start, in an area that runs over the ring's end, comes after the ring's last.
    DWORD OnRing(DWORD sector) const {
        return m_wrap.on && sector < m_wrap.areaFirst && sector >= m_wrap.ringFirst
                   ? sector + m_wrap.ringLength
                   : sector;
    }
    // The ring of a recording kind whose last sector is last, and its first sector: false when
    // last is no ring's last sector.
    bool RingEndsAt(DWORD last, DWORD& ringFirst) const;
    // Entry e of the image being read holds an area's run up to its ring's end, and entry e + 1
    // the rest of the area from the ring's start, right after it in the image.
    bool GoesOnOverRingEnd(DWORD e) const;
    bool ReadCard(std::span<BYTE> out, DWORD sector, std::int64_t delta) {
        return ReadImage(out, std::uint64_t{sector} * kCardSectorSize + static_cast<std::uint64_t>(delta));
    }
    // The length of a JPEG frame whose data ends in sector a, b whole sectors after its first.
    DWORD FindJpegEndInSector(DWORD a, long long b, std::int64_t delta);

    const BackupJobInput& m_input;
    const CPlayData& m_data;
    CBackupRunFiles m_files;
    CBackupImage m_plan;
    std::unique_ptr<CImageFileWriter> m_imageWriter;
    std::unique_ptr<CFolderSetWriter> m_normalSets;
    std::unique_ptr<CFolderSetWriter> m_eventSets;
    std::unique_ptr<CBackupLogWriter> m_logWriter;

    // The planned image of the part being converted and its header.
    CPlannedImage m_image;
    WORD m_part = 0;
    CBackupHeader m_header;
    std::vector<BYTE> m_sector = std::vector<BYTE>(kCardSectorSize);
    DWORD m_normalFirst = 0;
    DWORD m_normalLast = 0;
    DWORD m_eventFirst = 0;
    DWORD m_eventLast = 0;
    // The area being walked runs over its ring's end: the walk counts the ring's start on after
    // its end (OnRing), as the image holds the two runs one after the other.
    struct RingWrap {
        bool on = false;
        DWORD areaFirst = 0;
        DWORD ringFirst = 0;
        DWORD ringLength = 0;
    };
    RingWrap m_wrap;
    DWORD m_logFirst = 0;
    DWORD m_logLast = 0;

    std::vector<ImageRecording> m_normal;
    std::vector<ImageRecording> m_events;
    std::vector<ImageLog> m_logs;

    std::uint64_t m_progress = 0;
    std::uint64_t m_step = 0;
    std::vector<BYTE> m_frameBuffer;
    std::vector<BYTE> m_soundBuffer;

    // Image positions of the sectors of the image being read that the card could not read, and of
    // the last of its card sectors that read.
    std::set<std::uint64_t> m_unreadable;
    std::optional<std::uint64_t> m_lastRead;
    std::vector<BYTE> m_probe = std::vector<BYTE>(kCardSectorSize);
    // A read of the recording being converted failed.
    bool m_damaged = false;
    // What the recordings of the chosen lists lost, by item.
    std::map<int, FolderLoss> m_losses;
    BackupSelection m_chosen;
    // The run being read around the sectors the card cannot read (a frame's sound, a piece of a
    // log): its first sector's image position.
    std::uint64_t m_runStart = 0;
    CDamagedRunReader m_runReads;
};

void CCardFolderRun::Progress() {
    // A recording that two images share counts in both.
    m_progress = std::min<std::uint64_t>(m_progress + m_step, 1000000);
    if (m_input.progressWindow != 0 && m_step != 0) {
        PostMessage(m_input.progressWindow, kMsgProgress, static_cast<WPARAM>(m_progress / 10000), 0);
    }
}

BYTE CCardFolderRun::Stop(BYTE code) {
    return End(code, CString());
}

BYTE CCardFolderRun::End(BYTE code, const CString& failure) {
    // The set being written goes; the sets and logs finished stay, marked as incomplete.
    for (auto* sets : {m_normalSets.get(), m_eventSets.get()}) {
        if (sets != nullptr) {
            sets->Discard();
        }
    }
    return EndRunEarly(m_input, m_files, code, failure);
}

BYTE CCardFolderRun::Fail(const CString& message, bool diskFull) {
    return End(kResultFailed, diskFull ? CString::FromUtf8(kDiskFullMessage) : message);
}

BYTE CCardFolderRun::FailWrite(const char* what, const std::string& path, const SysError& error) {
    return Fail(DescribeBackupFailure(what, path, error), error.status == SysStatus::DiskFull);
}

BYTE CCardFolderRun::CheckBeforeEntry(DWORD entry) {
    if (m_input.hooks.beforeEntry) {
        m_input.hooks.beforeEntry(m_part, entry);
    }
    const int poll = PollBackupCancel(m_input);
    if (poll == kPollContinue) {
        return kResultDone;
    }
    return poll == kResultAborted ? kResultAborted : kResultCancelled;
}

bool CCardFolderRun::ReadImage(std::span<BYTE> out, std::uint64_t position) {
    return out.size() % kCardSectorSize == 0 && m_image.Read(out, position);
}

CCardFolderRun::SectorRead CCardFolderRun::ReadSectorAt(std::uint64_t position) {
    if (m_unreadable.count(position) != 0) {
        std::fill(m_sector.begin(), m_sector.end(), BYTE{0});
        m_damaged = true;
        return SectorRead::kUnreadable;
    }
    const SectorRead read = ReadRun(m_sector, position);
    if (read == SectorRead::kUnreadable) {
        m_unreadable.insert(position);
    }
    return read;
}

CCardFolderRun::SectorRead CCardFolderRun::ReadRun(std::span<BYTE> out, std::uint64_t position) {
    if (ReadImage(out, position)) {
        m_lastRead = position;
        return SectorRead::kRead;
    }
    if (!IsUnreadableSector(m_image.GetReadError())) {
        return SectorRead::kFailed;
    }
    // A source that went away (a reader pulled out) may answer every read with an I/O error: a
    // sector of the card that read before tells it from sectors the medium cannot read. Before
    // any has read (the image's first run read is the one that failed), another run's sectors
    // are looked at for one.
    if (!m_lastRead) {
        m_lastRead = ReadableContentSector(position);
    }
    if (!m_lastRead || !ReadImage(m_probe, *m_lastRead)) {
        return SectorRead::kFailed;
    }
    m_damaged = true;
    return SectorRead::kUnreadable;
}

std::optional<std::uint64_t> CCardFolderRun::ReadableContentSector(std::uint64_t failed) {
    // A few runs' first and last sectors: a card that is there reads one of them.
    constexpr int kMostProbes = 8;
    int probes = 0;
    const DWORD contentEnd = m_plan.GetPartEntryCount(m_part) - m_plan.GroupEntries();
    for (DWORD e = m_plan.GetFirstContentEntry(); e < contentEnd && e < m_header.GetEntryCount(); ++e) {
        const auto i = static_cast<WORD>(e);
        if (!m_header.IsEntryConsistent(i)) {
            continue;
        }
        const std::uint64_t at = m_header.GetEntryFileOffset(i);
        for (const std::uint64_t position : {at + m_header.GetEntryLength(i) - kCardSectorSize, at}) {
            if (position == failed || m_unreadable.count(position) != 0) {
                continue;
            }
            if (probes++ == kMostProbes) {
                return std::nullopt;
            }
            if (ReadImage(m_probe, position)) {
                return position;
            }
        }
    }
    return std::nullopt;
}

int CCardFolderRun::PollCancel() const {
    const int poll = PollBackupCancel(m_input);
    if (poll == kPollContinue) {
        return kPollContinue;
    }
    return poll == kResultAborted ? kResultAborted : kResultCancelled;
}

CDamagedRunReader::Read CCardFolderRun::ReadRunSectors(std::uint64_t sector, DWORD count,
                                                       std::span<BYTE> bytes) {
    switch (
        ReadRun(bytes.first(std::size_t{count} * kCardSectorSize), m_runStart + sector * kCardSectorSize)) {
    case SectorRead::kRead:
        return CDamagedRunReader::Read::kDone;
    case SectorRead::kUnreadable:
        return CDamagedRunReader::Read::kFailed;
    case SectorRead::kFailed:
        break;
    }
    return CDamagedRunReader::Read::kEnded;
}

BYTE CCardFolderRun::ReadSound(std::uint64_t end, DWORD size, int item) {
    const DWORD sectors = CFolderSetWriter::SectorsFor(size);
    const std::uint64_t bytes = std::uint64_t{sectors} * kCardSectorSize;
    m_soundBuffer.assign(static_cast<std::size_t>(bytes), 0);
    if (end < bytes) {
        return kResultFailed;
    }
    m_runStart = end - bytes;
    std::vector<bool> unreadable;
    if (!m_runReads.Load(0, sectors, m_soundBuffer, unreadable)) {
        return m_runReads.Ended() > 0 ? static_cast<BYTE>(m_runReads.Ended()) : BYTE{kResultFailed};
    }
    if (std::find(unreadable.begin(), unreadable.end(), true) != unreadable.end()) {
        ++m_losses[item].silenced;
    }
    return kResultDone;
}

int CCardFolderRun::ItemOf(DWORD e) const {
    if (e >= m_plan.GetPartEntryCount(m_part)) {
        return -1;
    }
    return m_plan.GetEntry(m_part, e).item;
}

const CQLRecList* CCardFolderRun::ListedRecording(int item, bool& event) const {
    if (item < 0) {
        return nullptr;
    }
    auto i = static_cast<std::size_t>(item);
    if (i < m_chosen.normal.size()) {
        event = false;
        return &m_data.GetNormalRecording(m_chosen.normal[i]);
    }
    if ((i -= m_chosen.normal.size()) < m_chosen.events.size()) {
        event = true;
        return &m_data.GetEventRecording(m_chosen.events[i]);
    }
    return nullptr;
}

std::uint64_t CCardFolderRun::FramesLostAtOpen(const ImageRecording& item) const {
    bool event = false;
    const CQLRecList* listed = ListedRecording(item.item, event);
    if (listed == nullptr || !listed->HasAreas() || listed->GetUnreadAtLoad() == 0 ||
        !item.recording.HasAreas()) {
        return 0;
    }
    // Where the open could not read an area's start, the area is listed from its first frame that
    // reads: the frames before it are numbered in the frames' own ids, and the card could not give
    // them. Only the part that holds the recording's first area counts them.
    const CQLAreaDat& first = listed->GetAreas()[0];
    const CQLAreaDat& held = item.recording.GetAreas()[0];
    if (held.GetFirstSector() != first.GetFirstSector() || held.GetLastSector() != first.GetLastSector() ||
        !first.GetStartHeader().IsSynthesised()) {
        return 0;
    }
    return first.GetFirstFrameId();
}

const CQLLogList* CCardFolderRun::ListedLog(int item) const {
    if (item < 0) {
        return nullptr;
    }
    const auto i = static_cast<std::size_t>(item);
    const std::size_t recordings = m_chosen.normal.size() + m_chosen.events.size();
    if (i < recordings || i - recordings >= m_chosen.logs.size()) {
        return nullptr;
    }
    return &m_data.GetLog(m_chosen.logs[i - recordings]);
}

const CQLAreaDat* CCardFolderRun::ListedArea(int item, DWORD first, DWORD last, bool& event) const {
    const CQLRecList* recording = ListedRecording(item, event);
    if (recording == nullptr) {
        return nullptr;
    }
    for (int k = 0; k < recording->GetAreaCount(); ++k) {
        const CQLAreaDat& area = recording->GetAreas()[k];
        if (area.GetFirstSector() == first && area.GetLastSector() == last) {
            return &area;
        }
    }
    return nullptr;
}

// How much of a recording the folder layout lacks, after its name: the frames left out with the
// time they span (rounded down, so that a single frame never reads as nothing), and the frames
// whose sound holds zeros.
std::string DescribeFolderLoss(const FolderLoss& loss) {
    std::string text;
    if (loss.frames != 0) {
        text += "除いたフレーム：" + std::to_string(loss.frames) + "フレーム";
        if (loss.framesPerSecond != 0) {
            const std::uint64_t tenths = loss.frames * 10 / loss.framesPerSecond;
            text += tenths == 0
                        ? std::string("、0.1秒未満")
                        : "、" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "秒";
        }
    }
    if (loss.frames == 0 && loss.endUncounted) {
        text += "除いたフレーム：終わりの部分（フレーム数不明）";
    }
    if (loss.silenced != 0) {
        text += (text.empty() ? "" : "／") + std::string("音声を0で埋めたフレーム：") +
                std::to_string(loss.silenced) + "フレーム";
    }
    if (loss.zeroBytes != 0) {
        char size[32];
        if (loss.zeroBytes < 1024) {
            std::snprintf(size, sizeof size, "%lluバイト", static_cast<unsigned long long>(loss.zeroBytes));
        } else if (loss.zeroBytes < (std::uint64_t{1} << 20)) {
            std::snprintf(size, sizeof size, "%.1fKB", static_cast<double>(loss.zeroBytes) / 1024);
        } else {
            std::snprintf(size, sizeof size, "%.1fMB", static_cast<double>(loss.zeroBytes) / (1 << 20));
        }
        text += (text.empty() ? "" : "／") + std::string("0で埋めた部分：") + size;
    }
    return "（" + text + "）";
}

std::vector<WORD> CCardFolderRun::LogsNotFilled() const {
    std::vector<WORD> logs;
    const std::size_t recordings = m_chosen.normal.size() + m_chosen.events.size();
    for (std::size_t k = 0; k < m_chosen.logs.size(); ++k) {
        const auto loss = m_losses.find(static_cast<int>(recordings + k));
        if (loss == m_losses.end() || loss->second.zeroBytes == 0) {
            logs.push_back(m_chosen.logs[k]);
        }
    }
    return logs;
}

bool CCardFolderRun::HasLosses() const {
    return std::any_of(m_losses.begin(), m_losses.end(),
                       [](const auto& loss) { return loss.first >= 0 && loss.second.Any(); });
}

void CCardFolderRun::ShowLosses() const {
    const bool lost = std::any_of(m_losses.begin(), m_losses.end(), [](const auto& loss) {
        return loss.first >= 0 && (loss.second.frames != 0 || loss.second.endUncounted);
    });
    const bool silenced = std::any_of(m_losses.begin(), m_losses.end(), [](const auto& loss) {
        return loss.first >= 0 && (loss.second.silenced != 0 || loss.second.zeroBytes != 0);
    });
    const CString readInPart = DescribeLogsReadInPart(m_data, LogsNotFilled());
    if (!HasLosses()) {
        ShowBackupMessage(
            m_input, CString::FromUtf8("バックアップ元から読み込めなかった部分があります。") + readInPart,
            kBackupCaption);
        return;
    }
    std::string head = "バックアップ元から読み込めなかった部分があります。次の記録は";
    if (lost) {
        head += silenced ? "読み込めなかったフレームを除き、" : "読み込めなかったフレームを除いて";
    }
    if (silenced) {
        head += "読み込めなかった音声や履歴を0で埋めて";
    }
    CString text = CString::FromUtf8(head + "バックアップしました。");
    for (const auto& entry : m_losses) {
        // Copied out of the pair: clang 14 lets no lambda capture a structured binding.
        const int item = entry.first;
        const FolderLoss& loss = entry.second;
        if (item < 0 || !loss.Any()) {
            continue;
        }
        const auto line = [&](const char* kind, CTime time) {
            text += CString::FromUtf8("\n") + CString::FromUtf8(kind) + time.Format("%Y/%m/%d %H:%M:%S") +
                    CString::FromUtf8(DescribeFolderLoss(loss));
        };
        auto i = static_cast<std::size_t>(item);
        if (i < m_chosen.normal.size()) {
            line("常時録画 ", m_data.GetNormalRecording(m_chosen.normal[i]).GetStartTime());
        } else if ((i -= m_chosen.normal.size()) < m_chosen.events.size()) {
            line("イベント記録 ", m_data.GetEventRecording(m_chosen.events[i]).GetStartTime());
        } else if ((i -= m_chosen.events.size()) < m_chosen.logs.size()) {
            line("履歴記録 ", m_data.GetLog(m_chosen.logs[i]).GetStartTime());
        }
    }
    if (!readInPart.IsEmpty()) {
        text += CString::FromUtf8("\n") + readInPart;
    }
    ShowBackupMessage(m_input, text, kBackupCaption);
}

bool CCardFolderRun::GoesOnOverRingEnd(DWORD e) const {
    const auto i = static_cast<WORD>(e);
    const auto next = static_cast<WORD>(e + 1);
    DWORD ringFirst = 0;
    return e + 1 < m_header.GetEntryCount() && ItemOf(e) == ItemOf(e + 1) && m_header.IsEntryConsistent(i) &&
           m_header.IsEntryConsistent(next) &&
           RingEndsAt(static_cast<DWORD>(m_header.GetEntrySourceEnd(i) / kCardSectorSize), ringFirst) &&
           m_header.GetEntrySourceStart(next) == std::uint64_t{ringFirst} * kCardSectorSize &&
           m_header.GetEntryFileOffset(next) == m_header.GetEntryFileOffset(i) + m_header.GetEntryLength(i);
}

bool CCardFolderRun::RingEndsAt(DWORD last, DWORD& ringFirst) const {
    for (const auto& [first, end] :
         {std::pair{m_normalFirst, m_normalLast}, std::pair{m_eventFirst, m_eventLast}}) {
        if (first < end && last == end) {
            ringFirst = first;
            return true;
        }
    }
    return false;
}

DWORD CCardFolderRun::FindJpegEndInSector(DWORD a, long long b, std::int64_t delta) {
    if (b < 0 || ReadBlock(a, delta) != SectorRead::kRead) {
        return 0;
    }
    for (std::size_t i = 0; i + 1 < kCardSectorSize; ++i) {
        if (m_sector[i] == 0xFF && m_sector[i + 1] == 0xD9) {
            return static_cast<DWORD>(b * static_cast<long long>(kCardSectorSize) +
                                      static_cast<long long>(i) + 2);
        }
    }
    return static_cast<DWORD>(b * static_cast<long long>(kCardSectorSize) + kCardSectorSize - 1);
}

// ---------------------------------------------------------------------------------------------
// Reading the planned image

BYTE CCardFolderRun::OpenImage(WORD p) {
    m_unreadable.clear();
    m_lastRead.reset();
    if (!m_image.Open(p, *m_imageWriter)) {
        return FailRead();
    }
    // The header and the entry table as a reader of the image file takes them.
    std::vector<BYTE> head(CBackupHeader::kHeaderSize);
    if (!m_image.Read(head, 0)) {
        return FailRead();
    }
    if (!m_header.Parse(head) || !m_header.AllocateEntryTable() || m_header.GetEntryCount() < 2) {
        return Fail(CString::FromUtf8("バックアップするデータを読み取れませんでした。"));
    }
    std::vector<BYTE> table(std::size_t{m_header.GetEntryCount()} * CBackupHeader::kEntrySize);
    if (!m_image.Read(table, CBackupHeader::kHeaderSize)) {
        return FailRead();
    }
    ScrambleBackupBytes(table, m_header.GetSelectorByte());
    if (!m_header.ParseEntryTable(table)) {
        return Fail(CString::FromUtf8("バックアップするデータを読み取れませんでした。"));
    }
    if (!ReadImage(m_sector, m_header.GetEntryFileOffset(1))) {
        return FailRead();
    }
    CFormatBlock block;
    block.Parse(m_sector);
    m_normalFirst = block.GetUInt445();
    m_normalLast = block.GetValue(FormatField::normalAreaEnd);
    m_eventFirst = block.GetUInt453();
    m_eventLast = block.GetValue(FormatField::eventAreaEnd);
    m_logFirst = block.GetUInt461();
    m_logLast = block.GetUInt465();
    // The trigger codes that the frames' trigger classes name.
    m_normalSets->SetTriggerCodes(block.GetByte71(), block.GetByte72(), block.GetByte73());
    m_eventSets->SetTriggerCodes(block.GetByte71(), block.GetByte72(), block.GetByte73());
    return kResultDone;
}

void CCardFolderRun::AddRecording(ImageRecording& building, bool event) {
    std::vector<ImageRecording>& list = event ? m_events : m_normal;
    const CTime start = building.recording.GetStartTime();
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const ImageRecording& r) { return r.recording.GetStartTime() > start; });
    list.insert(at, building);
    building = ImageRecording{};
}

BYTE CCardFolderRun::Scan() {
    m_normal.clear();
    m_events.clear();
    m_logs.clear();
    ImageRecording building;
    bool buildingEvent = false;
    const ImageSectorRead readSector = [this](std::span<BYTE> out, std::uint64_t position) {
        return ReadImage(out, position);
    };
    const DWORD contentEnd = m_plan.GetPartEntryCount(m_part) - m_plan.GroupEntries();
    for (DWORD e = m_header.GetEntryCount() - 1; e >= 1; --e) {
        const auto i = static_cast<WORD>(e);
        if (e >= m_plan.GetFirstContentEntry() && e < contentEnd) {
            if (const BYTE stop = CheckBeforeEntry(e); stop != kResultDone) {
                return Stop(stop);
            }
        }
        if (!m_header.IsEntryConsistent(i)) {
            continue;
        }
        const std::uint64_t offset = m_header.GetEntryFileOffset(i);
        std::uint64_t length = m_header.GetEntryLength(i);
        const auto cardFirst = static_cast<DWORD>(m_header.GetEntrySourceStart(i) / kCardSectorSize);
        auto cardLast = static_cast<DWORD>(m_header.GetEntrySourceEnd(i) / kCardSectorSize);
        const int item = ItemOf(e);
        // The image's own head and tail blocks are made from the loaded records: only its content
        // runs are read from the card.
        const bool content = e >= m_plan.GetFirstContentEntry() && e < contentEnd;
        // An area that runs over its ring's end lies in two entries of one recording, one after the
        // other in the image: the ring's end from the area's first sector, then the ring's start
        // up to its end headers. The area is read as the one run of the image they make, from its
        // first entry; the second is no area of its own, whatever its first sector holds (the
        // card may not read it).
        if (content && e > m_plan.GetFirstContentEntry() && GoesOnOverRingEnd(e - 1)) {
            continue;
        }
        std::uint64_t toRingEnd = 0;
        if (content && e + 1 < contentEnd && GoesOnOverRingEnd(e)) {
            const auto next = static_cast<WORD>(e + 1);
            toRingEnd = length;
            length += m_header.GetEntryLength(next);
            cardLast = static_cast<DWORD>(m_header.GetEntrySourceEnd(next) / kCardSectorSize);
        }
        const SectorRead first = content                       ? ReadRun(m_sector, offset)
                                 : ReadImage(m_sector, offset) ? SectorRead::kRead
                                                               : SectorRead::kFailed;
        if (first == SectorRead::kFailed) {
            return FailRead();
        }
        CChunkHeader header;
        header.Parse(m_sector);
        // An area whose headers the card can no longer read is taken as the card's lists have it:
        // its frames may still read. So is one whose start the lists had to make up (the newest
        // pass of the ring overwrote it, or the open could not read it): what lies at its first
        // sector now is not its start header.
        bool listedEvent = false;
        const CQLAreaDat* listed = content ? ListedArea(item, cardFirst, cardLast, listedEvent) : nullptr;
        if (first != SectorRead::kUnreadable && listed != nullptr &&
            !listed->GetStartHeader().IsSynthesised()) {
            listed = nullptr;
        }
        // A log of the chosen lists whose first sector the card can no longer read keeps the
        // records the lists hold of it, and the records in between that read.
        const CQLLogList* listedLog = content ? ListedLog(item) : nullptr;
        const bool logFromList = first == SectorRead::kUnreadable && listedLog != nullptr &&
                                 static_cast<DWORD>(listedLog->GetFirstRecordCheckValue()) == cardFirst;
        // So does the piece from the log area's first sector on of a log that ran over the area's
        // end: the lists hold its last record, and the piece joins the log's first one.
        const bool logPieceFromList = first == SectorRead::kUnreadable && listedLog != nullptr &&
                                      cardFirst == m_logFirst &&
                                      static_cast<DWORD>(listedLog->GetEndIndex()) == cardLast &&
                                      static_cast<DWORD>(listedLog->GetFirstRecordCheckValue()) > cardLast;
        if (first == SectorRead::kUnreadable && listed == nullptr && !logFromList && !logPieceFromList) {
            return FailRead();
        }

        if (listed != nullptr || (header.IsStartTag() && (header.IsKindGroupA() || header.IsKindGroupB()))) {
            bool event = listed != nullptr ? listedEvent : header.IsKindGroupB();
            bool startTag = listed != nullptr ? listed->GetStartHeader().IsTagD103() : header.IsTagD103();
            bool kind2 = listed != nullptr ? listed->GetStartHeader().GetKind() == 2 : header.GetKind() == 2;
            CQLAreaDat area;
            // The area's start header counts the further cameras whose headers follow it, whatever
            // the card's settings say.
            const BYTE read = listed != nullptr ? kAreaReadFailed
                                                : ReadCardAreaHeaders(readSector, m_sector, offset, length,
                                                                      header.GetMargin(), area, toRingEnd);
            if (read == kResultCancelled || read == kResultAborted) {
                return Stop(read);
            }
            if (read == kAreaReadFailed) {
                if (listed == nullptr && !IsUnreadableSector(m_image.GetReadError())) {
                    return FailRead();
                }
                if (listed == nullptr) {
                    listed = ListedArea(item, cardFirst, cardLast, listedEvent);
                    if (listed == nullptr) {
                        return FailRead();
                    }
                    event = listedEvent;
                    startTag = listed->GetStartHeader().IsTagD103();
                    kind2 = listed->GetStartHeader().GetKind() == 2;
                }
                area = *listed;
            } else if (read != kAreaRead) {
                continue;
            }
            if (event && !area.IsEndKind2Or3()) {
                continue;
            }
            // Areas of one recording follow each other: an area of the other kind ends the one
            // being built. As the card's lists have them, so does an event area of another
            // recording, and a continuous area that the recorder closed (the newer areas held
            // form a recording of their own).
            if (building.recording.HasAreas()) {
                const CAreaHeader& held = building.recording.GetAreas()[0].GetEndHeader();
                const bool ends = buildingEvent != event ||
                                  (event ? area.GetEndHeader().GetRecordingId() != held.GetRecordingId()
                                         : area.GetEndHeader().GetTag() == CChunkHeader::kTagEnd);
                if (ends) {
                    AddRecording(building, buildingEvent);
                }
            }
            buildingEvent = event;
            area.SetSourceInfo(m_header.GetEntryDelta(i), m_header.GetSelectorByte());
            area.SetPartNumber(m_header.GetEntryPartNumber(i));
            building.recording.PrependArea(area);
            building.frames += std::max(area.GetFrameCount(), 0);
            building.item = item;
            if (startTag && (!event || kind2)) {
                AddRecording(building, event);
            }
            continue;
        }

        CLogRecord headRecord;
        if (logFromList) {
            headRecord = listedLog->GetStartRecord();
        } else if (logPieceFromList) {
            headRecord = listedLog->GetEndRecord();
        } else {
            headRecord.Parse(std::span<const BYTE>(m_sector).first(CLogRecord::kSize),
                             static_cast<int>(cardFirst));
        }
        if (!headRecord.IsKnownKind()) {
            continue;
        }
        CLogRecord end;
        const SectorRead last = content ? ReadRun(m_sector, offset + length - kCardSectorSize)
                                : ReadImage(m_sector, offset + length - kCardSectorSize)
                                    ? SectorRead::kRead
                                    : SectorRead::kFailed;
        if (last == SectorRead::kFailed) {
            return FailRead();
        }
        if (last == SectorRead::kUnreadable) {
            // The log's last sector: the lists hold its last record, where it ends the listed log.
            if (listedLog == nullptr || static_cast<DWORD>(listedLog->GetEndIndex()) != cardLast) {
                return FailRead();
            }
            end = listedLog->GetEndRecord();
        } else {
            end.Parse(std::span<const BYTE>(m_sector).subspan(CLogRecord::kSize), static_cast<int>(cardLast));
            if (!end.IsKnownKind()) {
                end.Parse(std::span<const BYTE>(m_sector).first(CLogRecord::kSize),
                          static_cast<int>(cardLast));
            }
        }
        if (!end.IsKnownKind()) {
            continue;
        }
        ImageLog log;
        log.first = headRecord;
        log.end = end;
        log.firstSector = cardFirst;
        log.lastSector = cardLast;
        log.delta[0] = m_header.GetEntryDelta(i);
        log.item = item;
        log.delta[1] = log.delta[0];
        // A log that wrapped round the log area's end lies in two entries: the piece from the
        // area's first sector on was found before (the scan runs backwards) without its first
        // record. Its end and its place in the image join this piece.
        auto joined = std::find_if(m_logs.begin(), m_logs.end(),
                                   [](const ImageLog& l) { return !l.first.IsE201Record(); });
        if (joined != m_logs.end() && log.first.IsE201Record()) {
            log.end = joined->end;
            log.lastSector = joined->lastSector;
            log.delta[1] = joined->delta[0];
            m_logs.erase(joined);
        }
        log.start = log.first.GetTime();
        auto at = std::find_if(m_logs.begin(), m_logs.end(),
                               [&](const ImageLog& l) { return l.start > log.start; });
        m_logs.insert(at, log);
    }
    // A recording whose first area is not in this image (it goes on from the image before).
    if (building.recording.HasAreas()) {
        bool appended = false;
        if (!buildingEvent) {
            const CQLAreaDat& first = building.recording.GetAreas()[0];
            for (ImageRecording& r : m_normal) {
                const CQLAreaDat& last = r.recording.GetAreas()[r.recording.GetAreaCount() - 1];
                if (last.GetEndHeader().GetHeaderId() + 1 == first.GetStartHeader().GetHeaderId() &&
                    last.GetEndSequence() == first.GetEndSequence()) {
                    r.recording.AppendAreasOf(building.recording);
                    r.frames += building.frames;
                    appended = true;
                    break;
                }
            }
        }
        if (!appended) {
            AddRecording(building, buildingEvent);
        }
    }
    return kResultDone;
}

// ---------------------------------------------------------------------------------------------
// Recordings

BYTE CCardFolderRun::IndexFrames(const ImageRecording& item, bool event, FrameIndex& index) {
    const CQLRecList& recording = item.recording;
    const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(item.frames, 0, 0x7FFFFFF));
    index.block.assign(n, 0);
    index.data.assign(n, 0);
    index.audioEnd.assign(n, 0);
    index.length.assign(n, 0);
    index.audio.assign(n, 0);
    index.unit.assign(n, 0);
    index.found.assign(n, 0);
    index.triggers.clear();
    std::int64_t b = static_cast<std::int64_t>(n);
    CSensorBlock previous;
    for (int k = recording.GetAreaCount() - 1; k >= 0; --k) {
        const CQLAreaDat& area = recording.GetAreas()[k];
        const std::int64_t f = std::min<std::int64_t>(std::max(area.GetFrameCount(), 0), b);
        b -= f;
        if (AreaHasTrigger(area)) {
            index.triggers.insert(index.triggers.begin(),
                                  FolderTrigger{static_cast<DWORD>(b), AreaTriggerWord(area)});
        }
        const std::int64_t delta = area.GetBaseOffset();
        // The walk stays inside the area: below its first sector lie other areas of the image.
        const DWORD ringFirst = event ? m_eventFirst : m_normalFirst;
        const DWORD ringLast = event ? m_eventLast : m_normalLast;
        const DWORD floor = std::max(ringFirst, area.GetFirstSector());
        m_wrap = RingWrap{};
        // Counted on past the ring's last sector, the ring's start must stay a sector number.
        if (area.RunsOverRingEnd() && ringFirst <= area.GetLastSector() &&
            area.GetFirstSector() <= ringLast &&
            std::uint64_t{ringLast} + (area.GetLastSector() - ringFirst) + 1 <= 0xFFFFFFFFu) {
            m_wrap = RingWrap{true, area.GetFirstSector(), ringFirst, ringLast - ringFirst + 1};
        }
        const DWORD endSector = OnRing(area.GetLastSector());
        // The end header names one past the number of the area's last frame, and each frame block
        // its frame's number: a frame keeps its place however many frames before it are lost.
        const DWORD mark = area.GetEndHeader().GetPositionMark();
        // Every record of the area carries its area word (0 where the recorder writes none).
        const DWORD areaWord = area.GetEndHeader().GetTimeCorrectionKey() != 0
                                   ? area.GetEndHeader().GetTimeCorrectionKey()
                                   : area.GetStartHeader().GetTimeCorrectionKey();
        const std::int64_t firstId = mark >= f ? std::int64_t{mark} - f : -1;
        const DWORD start = event ? endSector - 1 : endSector - area.GetStartHeader().GetMargin() - 1;
        std::int64_t x = f - 1;
        // Going down the area: from its last unit's closing block, each unit names the head block of
        // the one before it. Where that block cannot be read (or is torn), the closing block just
        // below the unit found last is looked for, past whatever the card cannot read.
        DWORD s = start;
        DWORD ceiling = start + 1;
        std::optional<DWORD> named;
        while (x >= 0) {
            if (const int poll = PollCancel(); poll != kPollContinue) {
                return static_cast<BYTE>(poll);
            }
            Unit unit;
            bool have = false;
            if (named) {
                const DWORD c = *named;
                named.reset();
                s = ceiling - 1;
                const SectorRead read = ReadBlock(c, delta);
                if (read == SectorRead::kFailed) {
                    return kAreaReadFailed;
                }
                if (read == SectorRead::kRead) {
                    previous.Parse(m_sector);
                    const DWORD tail = OnRing(previous.GetUIntB());
                    if (previous.IsValid()) {
                        if (OnRing(previous.GetUIntA()) == c && tail > c && tail < ceiling &&
                            tail - c <= kMaxUnitSectors) {
                            unit.head = c;
                            unit.tail = tail;
                            unit.headRead = true;
                            unit.block = previous;
                            have = true;
                        }
                    } else {
                        // A torn frame block: its closing block, when intact, keeps its place.
                        DWORD found = 0;
                        const BYTE stepped = TornUnitTail(c, tail, ceiling, ceiling, delta, found);
                        if (stepped == kAreaReadFailed) {
                            return kAreaReadFailed;
                        }
                        if (stepped == kResultDone) {
                            s = found;
                        }
                    }
                }
            }
            if (!have) {
                const BYTE looked = FindUnitBelow(s, floor, ceiling, areaWord, delta, unit);
                if (looked == kAreaNotUsable) {
                    break;
                }
                if (looked != kResultDone) {
                    return looked;
                }
            }
            if (const BYTE taken = TakeUnit(unit, firstId, b, x, delta, index); taken != kResultDone) {
                return taken;
            }
            ceiling = unit.head;
            const DWORD c = OnRing(unit.block.GetUIntC());
            if (c < floor || c >= unit.head) {
                break;
            }
            named = c;
        }
    }
    return kResultDone;
}

BYTE CCardFolderRun::FindUnitBelow(DWORD s, DWORD floor, DWORD ceiling, DWORD areaWord, std::int64_t delta,
                                   Unit& unit) {
    CSensorBlock block;
    while (s > floor && s < ceiling) {
        if (const int poll = PollCancel(); poll != kPollContinue) {
            return static_cast<BYTE>(poll);
        }
        const SectorRead read = ReadBlock(s, delta);
        if (read == SectorRead::kFailed) {
            return kAreaReadFailed;
        }
        if (read == SectorRead::kUnreadable) {
            // A stretch the card cannot read: its lower end is found in the doublings of its
            // length, not a failed read a sector.
            int stop = 0;
            const DWORD below = s - 1;
            const std::optional<std::uint64_t> edge =
                FindDamageEdge(below - floor, [&](std::uint64_t d) -> DamageProbe {
                    if (const int poll = PollCancel(); poll != kPollContinue) {
                        stop = poll;
                        return DamageProbe::kStop;
                    }
                    switch (ReadBlock(static_cast<DWORD>(below - d), delta)) {
                    case SectorRead::kRead:
                        return DamageProbe::kReadable;
                    case SectorRead::kUnreadable:
                        return DamageProbe::kUnreadable;
                    case SectorRead::kFailed:
                        break;
                    }
                    return DamageProbe::kStop;
                });
            if (!edge) {
                return stop != 0 ? static_cast<BYTE>(stop) : BYTE{kAreaReadFailed};
            }
            if (*edge >= below - floor) {
                return kAreaNotUsable;
            }
            s = below - static_cast<DWORD>(*edge);
            continue;
        }
        block.Parse(m_sector);
        if (areaWord != 0 && block.GetTimeCorrectionKey() != areaWord) {
            // Another area's block: an earlier pass's records lie in the sectors a recorder left
            // unused before the ring's end.
        } else if (block.IsIntactD102()) {
            const DWORD a = OnRing(block.GetUIntA());
            if (a >= floor && a < s && s - a <= kMaxUnitSectors) {
                unit.head = a;
                unit.tail = s;
                unit.headRead = false;
                unit.block = block;
                return kResultDone;
            }
        } else if (block.IsValid() && OnRing(block.GetUIntA()) == s) {
            // The head block of a unit whose closing block the card could not read.
            const DWORD tail = OnRing(block.GetUIntB());
            if (tail > s && tail < ceiling && tail - s <= kMaxUnitSectors) {
                unit.head = s;
                unit.tail = tail;
                unit.headRead = true;
                unit.block = block;
                return kResultDone;
            }
        }
        --s;
    }
    return kAreaNotUsable;
}

BYTE CCardFolderRun::TakeUnit(Unit& unit, std::int64_t firstId, std::int64_t b, std::int64_t& x,
                              std::int64_t delta, FrameIndex& index) {
    std::uint64_t blockAt = std::uint64_t{unit.headRead ? unit.head : unit.tail} * kCardSectorSize +
                            static_cast<std::uint64_t>(delta);
    bool torn = false;
    if (!unit.headRead) {
        const SectorRead read = ReadBlock(unit.head, delta);
        if (read == SectorRead::kFailed) {
            return kAreaReadFailed;
        }
        if (read == SectorRead::kRead) {
            CSensorBlock head;
            head.Parse(m_sector);
            if (!head.IsValid()) {
                // A unit whose frame block is torn (power went while the recorder wrote it) keeps its
                // place, known from its intact closing block, and goes without data: the frames
                // before it keep theirs.
                torn = true;
            } else if (OnRing(head.GetUIntA()) == unit.head) {
                unit.block = head;
                blockAt = std::uint64_t{unit.head} * kCardSectorSize + static_cast<std::uint64_t>(delta);
            }
        }
        // A head block the card cannot read: the closing block carries the frame's values.
    }
    const CSensorBlock& block = unit.block;
    // Only the main camera's frames go into the file sets.
    if (block.GetFrameInfo().GetChunkType() != 0 || x < 0) {
        return kResultDone;
    }
    std::int64_t at = x;
    if (firstId >= 0 && block.GetBlockId() >= firstId && block.GetBlockId() - firstId <= x) {
        at = std::int64_t{block.GetBlockId()} - firstId;
    }
    x = at - 1;
    const auto j = static_cast<std::size_t>(b + at);
    if (torn) {
        index.found[j] = kFrameTorn;
        return kResultDone;
    }
    index.block[j] = blockAt;
    index.data[j] = (std::uint64_t{unit.head} + 1) * kCardSectorSize + static_cast<std::uint64_t>(delta);
    DWORD length = block.GetUIntD();
    // A JPEG frame that names no length ends in the sector its block names; a sector outside the
    // unit is a damaged field, and the frame goes without data.
    if (const DWORD last = OnRing(block.GetDataStartSectorA());
        length == 0 && last > unit.head && last < unit.tail) {
        const SectorRead read = ReadBlock(last, delta);
        if (read == SectorRead::kFailed) {
            return kAreaReadFailed;
        }
        length =
            read == SectorRead::kUnreadable
                ? kUnreadableLength
                : FindJpegEndInSector(last, static_cast<std::int32_t>(block.GetDataStartSectorB()), delta);
    }
    index.length[j] = length;
    // The sound ends where the unit's closing block begins.
    index.audioEnd[j] = std::uint64_t{unit.tail} * kCardSectorSize + static_cast<std::uint64_t>(delta);
    index.audio[j] = block.GetDataSize();
    index.unit[j] = unit.tail - unit.head - 1;
    index.found[j] = kFrameFound;
    return kResultDone;
}

BYTE CCardFolderRun::TornUnitTail(DWORD torn, DWORD named, DWORD nextHead, DWORD below, std::int64_t delta,
                                  DWORD& tail) {
    // A torn frame block may still name its closing block, as a whole one does; where that field
    // is not to be trusted, the unit ends just before the next unit's frame block. Either sector
    // counts only when it holds an intact closing block of the torn unit.
    for (const DWORD candidate : {named, nextHead - 1}) {
        if (candidate <= torn || candidate >= below || candidate - torn > kMaxUnitSectors) {
            continue;
        }
        const SectorRead read = ReadBlock(candidate, delta);
        if (read == SectorRead::kFailed) {
            return kAreaReadFailed;
        }
        if (read == SectorRead::kUnreadable) {
            continue;
        }
        CSensorBlock closing;
        closing.Parse(m_sector);
        if (closing.IsIntactD102() && OnRing(closing.GetUIntA()) == torn) {
            tail = candidate;
            return kResultDone;
        }
    }
    return kAreaNotUsable;
}

BYTE CCardFolderRun::ConvertRecording(const ImageRecording& item, bool event, bool lastPart) {
    CFolderSetWriter& sets = event ? *m_eventSets : *m_normalSets;
    m_damaged = false;
    FrameIndex index;
    const BYTE indexed = IndexFrames(item, event, index);
    if (indexed == kResultCancelled || indexed == kResultAborted) {
        return Stop(indexed);
    }
    if (indexed != kResultDone) {
        return FailRead();
    }
    const std::size_t n = index.block.size();
    const CQLRecList& recording = item.recording;
    const CQLAreaDat& lastArea = recording.GetAreas()[recording.GetAreaCount() - 1];
    // How the recording ends and begins in this image. An area the recorder never closed has the
    // end header made for it, which ends the recording.
    const DWORD endTag = lastArea.GetEndHeader().GetTag();
    const CAreaHeader& startHeader = recording.GetAreas()[0].GetStartHeader();

    CSensorBlock block;
    // Reads frame j's block into block and its data into the frame buffer: false when the card
    // cannot read either (the frame is left out: a set's reader takes every record for a picture).
    SectorRead failed = SectorRead::kRead;
    const auto readFrame = [&](std::size_t j, FolderFrame& frame) {
        frame = FolderFrame{};
        if (index.found[j] != kFrameFound) {
            return false;
        }
        if (const SectorRead read = ReadSectorAt(index.block[j]); read != SectorRead::kRead) {
            failed = read;
            return false;
        }
        block.Parse(m_sector);
        // A frame and its sound lie inside its unit; what would run past it is not read.
        const DWORD unit = index.unit[j];
        const DWORD length = index.length[j];
        if (length == kUnreadableLength) {
            return false;
        }
        if (length != 0 && length != 0xFFFFFFFF && CFolderSetWriter::SectorsFor(length) <= unit) {
            m_frameBuffer.resize(std::size_t{CFolderSetWriter::SectorsFor(length)} * kCardSectorSize);
            if (const SectorRead read = ReadRun(m_frameBuffer, index.data[j]); read != SectorRead::kRead) {
                failed = read;
                return false;
            }
            frame.stored = m_frameBuffer;
            frame.storedSize = length;
        }
        frame.block = &block;
        return true;
    };

    // The set begins with the first frame that goes into it.
    FolderFrame frame;
    std::size_t first = 0;
    for (; first < n; ++first) {
        if (const int poll = PollCancel(); poll != kPollContinue) {
            return Stop(static_cast<BYTE>(poll));
        }
        if (readFrame(first, frame)) {
            break;
        }
        if (failed == SectorRead::kFailed) {
            return FailRead();
        }
        if (index.found[first] == kFrameFound) {
            index.found[first] = 0; // left out: not asked again
        }
    }
    if (first == n) {
        NoteLoss(item, index, 0, startHeader.GetFrameRate());
        return kResultDone; // no frame of the recording could be found: nothing to write
    }
    const CSensorBlock firstBlock = block;
    const bool continues = !event && startHeader.IsTagD105();
    if (!event && first == 0 && startHeader.IsStartTag()) {
        // A first second with fewer frames than the rate numbers them up to the rate.
        const CTime t0 = firstBlock.GetFrameTime();
        int leading = 0;
        WORD perSecond = firstBlock.GetFramesPerSecond();
        CSensorBlock probe;
        for (std::size_t j = first; j < n; ++j) {
            if (index.found[j] != kFrameFound || ReadSectorAt(index.block[j]) != SectorRead::kRead) {
                continue;
            }
            probe.Parse(m_sector);
            perSecond = probe.GetFramesPerSecond();
            if (probe.GetFrameTime() != t0) {
                break;
            }
            ++leading;
        }
        sets.StartPartialSecond(t0, leading, perSecond);
    }
    if (const SysError begun = sets.BeginRecording(firstBlock, index.triggers, continues); !begun.ok()) {
        return FailWrite("バックアップファイルを作成できませんでした。", m_files.GetJobFolder(), begun);
    }

    std::uint64_t written = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (const int poll = PollCancel(); poll != kPollContinue) {
            return Stop(static_cast<BYTE>(poll));
        }
        failed = SectorRead::kRead;
        if (!readFrame(j, frame)) {
            if (failed == SectorRead::kFailed) {
                return FailRead();
            }
            frame = FolderFrame{};
        } else {
            const DWORD sound = index.audio[j];
            if (sound != 0 && sound != 0xFFFFFFFF && CFolderSetWriter::SectorsFor(sound) <= index.unit[j]) {
                const BYTE heard = ReadSound(index.audioEnd[j], sound, item.item);
                if (heard == kResultCancelled || heard == kResultAborted) {
                    return Stop(heard);
                }
                if (heard != kResultDone) {
                    return FailRead();
                }
                frame.sound = std::span<const BYTE>(m_soundBuffer).first(sound);
            }
            ++written;
        }
        if (const SysError added = sets.AddFrame(static_cast<DWORD>(j), frame); !added.ok()) {
            return FailWrite("バックアップファイルに書き込めませんでした。", m_files.GetJobFolder(), added);
        }
    }
    // A continuous recording that goes on in the next image keeps its set open.
    const bool finish = event || lastPart || endTag == CChunkHeader::kTagEnd;
    if (const SysError ended = sets.EndRecording(finish); !ended.ok()) {
        return FailWrite("バックアップファイルを保存できませんでした。", m_files.GetJobFolder(), ended);
    }
    NoteLoss(item, index, written, firstBlock.GetFramesPerSecond());
    return kResultDone;
}

void CCardFolderRun::NoteLoss(const ImageRecording& item, const FrameIndex& index, std::uint64_t written,
                              WORD framesPerSecond) {
    // Frames a torn block cost the recorder never finished; every other frame not written is one the
    // card could not give, named only where a read failed, at the open or now.
    const std::uint64_t lostAtOpen = FramesLostAtOpen(item);
    const bool endLostAtOpen = EndLostAtOpen(item);
    if (!m_damaged && lostAtOpen == 0 && !endLostAtOpen) {
        return;
    }
    const auto torn =
        static_cast<std::uint64_t>(std::count(index.found.begin(), index.found.end(), kFrameTorn));
    const std::uint64_t n = index.found.size();
    FolderLoss& loss = m_losses[item.item];
    loss.frames += n - std::min(n, written + torn) + lostAtOpen;
    loss.endUncounted = loss.endUncounted || endLostAtOpen;
    if (loss.framesPerSecond == 0) {
        loss.framesPerSecond = framesPerSecond;
    }
}

bool CCardFolderRun::EndLostAtOpen(const ImageRecording& item) const {
    bool event = false;
    const CQLRecList* listed = ListedRecording(item.item, event);
    if (listed == nullptr || !listed->HasAreas() || listed->GetUnreadAtLoad() == 0 ||
        !item.recording.HasAreas()) {
        return false;
    }
    // The load made up the end header of the recording's last area (the card did not give it) and
    // could not read sectors of that area's run: what it held there is not among the frames
    // found. Only the part that holds that area tells it.
    const CQLAreaDat& last = listed->GetAreas()[listed->GetAreaCount() - 1];
    const CQLAreaDat& held = item.recording.GetAreas()[item.recording.GetAreaCount() - 1];
    if (!last.GetEndHeader().IsSynthesised() || held.GetLastSector() != last.GetLastSector()) {
        return false;
    }
    const std::map<std::uint64_t, std::uint64_t>& unread =
        m_data.GetRawCard().GetUnreadSectorsAtLoad().Runs();
    // Whether a sector of [from, to] failed to read at the load.
    const auto anyUnread = [&unread](std::uint64_t from, std::uint64_t to) {
        const auto run = unread.upper_bound(to);
        return run != unread.begin() && std::prev(run)->second > from;
    };
    const std::uint64_t first = last.GetFirstSector();
    const std::uint64_t end = last.GetLastSector();
    // A run over the ring's end holds the sectors from its first on and those up to its last.
    return first <= end ? anyUnread(first, end)
                        : anyUnread(first, ~std::uint64_t{0} - 1) || anyUnread(0, end);
}

// ---------------------------------------------------------------------------------------------
// Logs and settings

BYTE CCardFolderRun::WriteLogs() {
    for (const ImageLog& log : m_logs) {
        const BackupLogRun run{log.firstSector, log.lastSector, log.end.GetSampleCounter()};
        const BYTE written = m_logWriter->WriteBackupLogFile(
            run, m_logFirst, m_logLast, [&](DWORD sector, DWORD count, std::span<BYTE> out) {
                // The first piece of a wrapped log lies from its first sector to the area's end.
                const bool wrappedPiece = log.firstSector > log.lastSector && sector < log.firstSector;
                if (std::uint64_t{count} * kCardSectorSize != out.size()) {
                    return false;
                }
                // A sector the card cannot read holds zeros, which no record's tags match: the log
                // keeps every record that reads.
                m_runStart = std::uint64_t{sector} * kCardSectorSize +
                             static_cast<std::uint64_t>(log.delta[wrappedPiece ? 1 : 0]);
                std::vector<bool> unreadable;
                if (!m_runReads.Load(0, count, out, unreadable)) {
                    return false;
                }
                const auto zeros =
                    static_cast<std::uint64_t>(std::count(unreadable.begin(), unreadable.end(), true));
                if (zeros != 0) {
                    m_losses[log.item].zeroBytes += zeros * kCardSectorSize;
                }
                return true;
            });
        if (written == kResultCancelled || written == kResultAborted) {
            return Stop(written);
        }
        if (m_runReads.Ended() > 0) {
            return Stop(static_cast<BYTE>(m_runReads.Ended()));
        }
        if (written != kResultDone) {
            return Fail(m_logWriter->GetFailure(), m_logWriter->IsDiskFull());
        }
        Progress();
    }
    return kResultDone;
}

BYTE CCardFolderRun::WriteSettings() {
    std::string failed;
    if (const SysError written = WriteBackupSettings(m_data, m_files, failed, m_input.hooks.writeFault);
        !written.ok()) {
        return FailWrite("設定ファイルを作成できませんでした。", failed, written);
    }
    // The card's own version file, when its file system is mounted.
    CCardConfigFiles card(m_input.roots);
    if (card.Open(m_data.GetSourcePath()) && !card.MountedRoot().empty()) {
        if (const auto version = ResolvePathNoCase(card.MountedRoot(), "config/Version.ini");
            version && IsRegularFile(*version)) {
            const std::string target = JoinPath(JoinPath(m_files.GetJobFolder(), "config"), "Version.ini");
            const BackupCopyResult copied =
                CopyBackupFile(m_files, *version, target, {}, m_input.hooks.writeFault);
            if (!copied.error.ok() && copied.error.status != SysStatus::Exists) {
                return FailWrite("設定ファイルを作成できませんでした。", target, copied.error);
            }
            if (copied.error.ok()) {
                if (const SysError committed = CommitBackupCopy(m_files, target, m_input.hooks.writeFault);
                    !committed.ok()) {
                    return FailWrite("設定ファイルを作成できませんでした。", target, committed);
                }
            }
        }
    }
    return kResultDone;
}

// ---------------------------------------------------------------------------------------------
// The run

BYTE CCardFolderRun::ConvertPart(WORD p, bool last) {
    m_part = p;
    if (const BYTE stop = CheckBeforeEntry(0); stop != kResultDone) {
        return Stop(stop);
    }
    if (const BYTE read = OpenImage(p); read != kResultDone) {
        return read;
    }
    if (const BYTE scanned = Scan(); scanned != kResultDone) {
        return scanned;
    }
    for (const ImageRecording& item : m_normal) {
        if (const BYTE r = ConvertRecording(item, false, last); r != kResultDone) {
            return r;
        }
        Progress();
    }
    for (const ImageRecording& item : m_events) {
        if (const BYTE r = ConvertRecording(item, true, last); r != kResultDone) {
            return r;
        }
        Progress();
    }
    return WriteLogs();
}

BYTE CCardFolderRun::Run() {
    if (m_data.GetRawSourceKind() != CRawCardData::kCardSource || !m_data.HasCardSystemSectors()) {
        ShowBackupMessage(m_input, "SDカードの管理領域を読み込めなかったため、バックアップできません。",
                          kBackupCaption);
        return kResultFailed;
    }
    if (const BYTE made = MakeBackupJobFolder(m_input, m_files); made != kResultDone) {
        return made;
    }
    std::string folder;
    if (const SysError error = MakeFolderLayout(m_files, folder); !error.ok()) {
        return FailWrite("保存先のフォルダを作成できませんでした。", folder, error);
    }
    const std::string root = m_files.GetJobFolder();
    m_normalSets = std::make_unique<CFolderSetWriter>(m_files, root, CFolderSetWriter::CardRules(false),
                                                      m_input.hooks.writeFault);
    m_eventSets = std::make_unique<CFolderSetWriter>(m_files, root, CFolderSetWriter::CardRules(true),
                                                     m_input.hooks.writeFault);
    m_logWriter = std::make_unique<CBackupLogWriter>(m_files, root, m_input.hooks.writeFault);
    if (const BYTE r = WriteSettings(); r != kResultDone) {
        return r;
    }

    m_chosen = ChooseBackupEntries(m_input, true);
    std::size_t chosen = 0;
    try {
        chosen = PlanCardFolderImages(m_input, m_files.GetRunTime(), m_plan);
    } catch (const std::exception& error) {
        return Fail(DescribePlanFailure(error));
    }
    m_step = chosen != 0 ? 1000000 / chosen : 0;

    m_imageWriter = std::make_unique<CImageFileWriter>(m_input, m_plan, m_files);
    for (WORD p = 0; p < m_plan.GetPartCount(); ++p) {
        if (const BYTE r = ConvertPart(p, p + 1 == m_plan.GetPartCount()); r != kResultDone) {
            return r;
        }
    }
    // A set left open for a continuation that no image held ends with the job.
    if (const SysError ended = m_normalSets->EndRecording(true); !ended.ok()) {
        return FailWrite("バックアップファイルを保存できませんでした。", m_files.GetJobFolder(), ended);
    }
    // The names the run made go to the disk: once, before it counts as done.
    std::string failed;
    if (const SysError synced = m_files.Complete(failed); !synced.ok()) {
        return FailWrite("バックアップファイルを保存できませんでした。", failed, synced);
    }
    // Sectors the card could not read cost frames or sound: the backup holds all else, and the
    // user learns which recordings lack a part.
    // So does a log the open could read only in part: the lists hold it from and to the records
    // that read, and the lost ones are in no backup.
    if (HasLosses() || !DescribeLogsReadInPart(m_data, LogsNotFilled()).IsEmpty()) {
        ShowLosses();
    }
    return kResultDone;
}

} // namespace

BYTE WriteCardFolderBackup(const BackupJobInput& input) {
    if (input.data == nullptr) {
        return kResultFailed;
    }
    CCardFolderRun run(input);
    return run.Run();
}
