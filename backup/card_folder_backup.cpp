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
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/window_registry.h"
#include "playback/play_data.h"
#include "records/card_sector_reader.h"
#include "records/chunk_header.h"
#include "records/log_records.h"
#include "records/ql_rec_list.h"
#include "records/sensor_block.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Most sectors a frame's unit may span: beyond it a block's sector fields are damaged.
constexpr DWORD kMaxUnitSectors = 0x10000;
// Bits of an area end header's frame information that mark a trigger.
constexpr BYTE kTriggerStatusBits = 0x6D;
constexpr BYTE kTriggerStatusBits2 = 0x0F;

// A recording of the image: its areas (with their deltas into the image) and its frame total.
struct ImageRecording {
    CQLRecList recording;
    std::int64_t frames = 0;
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
};

// Where the frames of a recording lie in the image, found by walking its blocks.
struct FrameIndex {
    std::vector<std::uint64_t> block;    // image position of the frame's head block
    std::vector<std::uint64_t> audioEnd; // image position at which its sound ends
    std::vector<DWORD> length;           // its data length
    std::vector<DWORD> audio;            // its sound length
    std::vector<DWORD> unit;             // sectors between its head block and its tail block
    std::vector<BYTE> found;
    std::vector<FolderTrigger> triggers;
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
          m_image(input, m_plan) {}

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
    // The closing block of the unit whose frame block at torn is torn, below the closing block at
    // below: its sector into tail and kResultDone, kAreaNotUsable when none is intact there, or
    // kAreaReadFailed.
    BYTE TornUnitTail(DWORD torn, DWORD named, DWORD nextHead, DWORD below, std::int64_t delta, DWORD& tail);
    BYTE WriteLogs();
    BYTE WriteSettings();

    bool ReadImage(std::span<BYTE> out, std::uint64_t position);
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
    DWORD m_eventFirst = 0;
    DWORD m_logFirst = 0;
    DWORD m_logLast = 0;

    std::vector<ImageRecording> m_normal;
    std::vector<ImageRecording> m_events;
    std::vector<ImageLog> m_logs;

    std::uint64_t m_progress = 0;
    std::uint64_t m_step = 0;
    std::vector<BYTE> m_frameBuffer;
    std::vector<BYTE> m_soundBuffer;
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

DWORD CCardFolderRun::FindJpegEndInSector(DWORD a, long long b, std::int64_t delta) {
    if (b < 0 || !ReadCard(m_sector, a, delta)) {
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
    m_eventFirst = block.GetUInt453();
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
        const std::uint64_t length = m_header.GetEntryLength(i);
        const auto cardFirst = static_cast<DWORD>(m_header.GetEntrySourceStart(i) / kCardSectorSize);
        const auto cardLast = static_cast<DWORD>(m_header.GetEntrySourceEnd(i) / kCardSectorSize);
        if (!ReadImage(m_sector, offset)) {
            return FailRead();
        }
        CChunkHeader header;
        header.Parse(m_sector);

        if (header.IsStartTag() && (header.IsKindGroupA() || header.IsKindGroupB())) {
            const bool event = header.IsKindGroupB();
            CQLAreaDat area;
            // The area's start header counts the further cameras whose headers follow it, whatever
            // the card's settings say.
            const BYTE read =
                ReadCardAreaHeaders(readSector, m_sector, offset, length, header.GetMargin(), area);
            if (read == kResultCancelled || read == kResultAborted) {
                return Stop(read);
            }
            if (read == kAreaReadFailed) {
                return FailRead();
            }
            if (read != kAreaRead || (event && !area.IsEndKind2Or3())) {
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
            if (header.IsTagD103() && (!event || header.GetKind() == 2)) {
                AddRecording(building, event);
            }
            continue;
        }

        CLogRecord headRecord;
        headRecord.Parse(std::span<const BYTE>(m_sector).first(CLogRecord::kSize),
                         static_cast<int>(cardFirst));
        if (!headRecord.IsKnownKind()) {
            continue;
        }
        if (!ReadImage(m_sector, offset + length - kCardSectorSize)) {
            return FailRead();
        }
        CLogRecord end;
        end.Parse(std::span<const BYTE>(m_sector).subspan(CLogRecord::kSize), static_cast<int>(cardLast));
        if (!end.IsKnownKind()) {
            end.Parse(std::span<const BYTE>(m_sector).first(CLogRecord::kSize), static_cast<int>(cardLast));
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
    index.audioEnd.assign(n, 0);
    index.length.assign(n, 0);
    index.audio.assign(n, 0);
    index.unit.assign(n, 0);
    index.found.assign(n, 0);
    index.triggers.clear();
    std::int64_t b = static_cast<std::int64_t>(n);
    CSensorBlock block;
    CSensorBlock head;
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
        const DWORD floor = std::max(event ? m_eventFirst : m_normalFirst, area.GetFirstSector());
        const DWORD endSector = area.GetLastSector();
        DWORD s = event ? endSector - 1 : endSector - area.GetStartHeader().GetMargin() - 1;
        std::int64_t x = f - 1;
        if (!ReadCard(m_sector, s, delta)) {
            return kAreaReadFailed;
        }
        block.Parse(m_sector);
        while (x >= 0 && s > floor && s < endSector) {
            if (const int poll = PollBackupCancel(m_input); poll != kPollContinue) {
                return static_cast<BYTE>(poll);
            }
            if (block.IsIntactD102()) {
                const DWORD tail = s;
                const DWORD a = block.GetUIntA();
                if (a >= floor && a < tail && tail - a <= kMaxUnitSectors && ReadCard(m_sector, a, delta)) {
                    head.Parse(m_sector);
                    // Only the main camera's frames go into the file sets. A unit whose frame block
                    // is torn (power went while the recorder wrote it) keeps its place, known from
                    // its intact closing block, and goes without data: the frames before it keep
                    // theirs.
                    if (!head.IsValid() && block.GetFrameInfo().GetChunkType() == 0) {
                        --x;
                    } else if (head.IsValid() && head.GetFrameInfo().GetChunkType() == 0) {
                        const auto j = static_cast<std::size_t>(b + x);
                        index.block[j] =
                            std::uint64_t{a} * kCardSectorSize + static_cast<std::uint64_t>(delta);
                        DWORD length = head.GetUIntD();
                        if (length == 0) {
                            length = FindJpegEndInSector(
                                head.GetDataStartSectorA(),
                                static_cast<std::int32_t>(head.GetDataStartSectorB()), delta);
                        }
                        index.length[j] = length;
                        index.audioEnd[j] = std::uint64_t{head.GetUIntB()} * kCardSectorSize +
                                            static_cast<std::uint64_t>(delta);
                        index.audio[j] = head.GetDataSize();
                        index.unit[j] = tail - a - 1;
                        index.found[j] = 1;
                        --x;
                    }
                }
                const DWORD c = block.GetUIntC();
                if (c < floor || c >= tail || !ReadCard(m_sector, c, delta)) {
                    break;
                }
                previous.Parse(m_sector);
                if (previous.IsValid()) {
                    if (previous.GetUIntB() >= tail) {
                        break;
                    }
                    s = previous.GetUIntB();
                } else {
                    const BYTE stepped = TornUnitTail(c, previous.GetUIntB(), a, tail, delta, s);
                    if (stepped == kAreaReadFailed) {
                        return kAreaReadFailed;
                    }
                    if (stepped != kResultDone) {
                        break;
                    }
                }
            } else {
                --s;
            }
            if (!ReadCard(m_sector, s, delta)) {
                return kAreaReadFailed;
            }
            block.Parse(m_sector);
        }
    }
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
        if (!ReadCard(m_sector, candidate, delta)) {
            return kAreaReadFailed;
        }
        CSensorBlock closing;
        closing.Parse(m_sector);
        if (closing.IsIntactD102() && closing.GetUIntA() == torn) {
            tail = candidate;
            return kResultDone;
        }
    }
    return kAreaNotUsable;
}

BYTE CCardFolderRun::ConvertRecording(const ImageRecording& item, bool event, bool lastPart) {
    CFolderSetWriter& sets = event ? *m_eventSets : *m_normalSets;
    FrameIndex index;
    const BYTE indexed = IndexFrames(item, event, index);
    if (indexed == kResultCancelled || indexed == kResultAborted) {
        return Stop(indexed);
    }
    if (indexed != kResultDone) {
        return FailRead();
    }
    const std::size_t n = index.block.size();
    const auto firstFound = std::find(index.found.begin(), index.found.end(), 1);
    if (firstFound == index.found.end()) {
        return kResultDone; // no frame of the recording could be found: nothing to write
    }
    const std::size_t first = static_cast<std::size_t>(firstFound - index.found.begin());
    const CQLRecList& recording = item.recording;
    const CQLAreaDat& lastArea = recording.GetAreas()[recording.GetAreaCount() - 1];

    // How the recording ends and begins in this image. An area the recorder never closed has the
    // end header made for it, which ends the recording.
    const DWORD endTag = lastArea.GetEndHeader().GetTag();
    CChunkHeader header;
    CSensorBlock block;
    if (!ReadImage(m_sector, index.block[first])) {
        return FailRead();
    }
    block.Parse(m_sector);
    bool continues = false;
    // The first frame's block follows the start header and the further cameras' headers.
    const std::uint64_t headers =
        (recording.GetAreas()[0].GetStartHeader().GetMargin() + 1u) * kCardSectorSize;
    if (!event && index.block[first] >= headers && ReadImage(m_sector, index.block[first] - headers)) {
        header.Parse(m_sector);
        continues = header.IsTagD105();
        if (header.IsStartTag()) {
            // A first second with fewer frames than the rate numbers them up to the rate.
            const CTime t0 = block.GetFrameTime();
            int leading = 0;
            WORD perSecond = block.GetFramesPerSecond();
            CSensorBlock probe;
            for (std::size_t j = first; j < n; ++j) {
                if (!index.found[j] || !ReadImage(m_sector, index.block[j])) {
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
    }
    if (const SysError begun = sets.BeginRecording(block, index.triggers, continues); !begun.ok()) {
        return FailWrite("バックアップファイルを作成できませんでした。", m_files.GetJobFolder(), begun);
    }

    for (std::size_t j = 0; j < n; ++j) {
        if (const int poll = PollBackupCancel(m_input); poll != kPollContinue) {
            return Stop(static_cast<BYTE>(poll));
        }
        FolderFrame frame;
        if (index.found[j]) {
            if (!ReadImage(m_sector, index.block[j])) {
                return FailRead();
            }
            block.Parse(m_sector);
            frame.block = &block;
            // A frame and its sound lie inside its unit; what would run past it is not read.
            const DWORD unit = index.unit[j];
            const DWORD length = index.length[j];
            if (length != 0 && length != 0xFFFFFFFF && CFolderSetWriter::SectorsFor(length) <= unit) {
                m_frameBuffer.resize(std::size_t{CFolderSetWriter::SectorsFor(length)} * kCardSectorSize);
                if (!ReadImage(m_frameBuffer, index.block[j] + kCardSectorSize)) {
                    return FailRead();
                }
                frame.stored = m_frameBuffer;
                frame.storedSize = length;
            }
            const DWORD sound = index.audio[j];
            if (sound != 0 && sound != 0xFFFFFFFF && CFolderSetWriter::SectorsFor(sound) <= unit) {
                const std::uint64_t bytes =
                    std::uint64_t{CFolderSetWriter::SectorsFor(sound)} * kCardSectorSize;
                m_soundBuffer.resize(static_cast<std::size_t>(bytes));
                if (index.audioEnd[j] < bytes || !ReadImage(m_soundBuffer, index.audioEnd[j] - bytes)) {
                    return FailRead();
                }
                frame.sound = std::span<const BYTE>(m_soundBuffer).first(sound);
            }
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
    return kResultDone;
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
                return ReadCard(out, sector, log.delta[wrappedPiece ? 1 : 0]) &&
                       count * kCardSectorSize == out.size();
            });
        if (written == kResultCancelled || written == kResultAborted) {
            return Stop(written);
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

    std::size_t chosen = 0;
    try {
        chosen = PlanCardFolderImages(m_input, m_files.GetRunTime(), m_plan);
    } catch (const std::exception& error) {
        return Fail(CString::FromUtf8(std::string("バックアップするデータを読み取れませんでした。\n") +
                                      error.what()));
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
