#include "loading/card_region_table.h"

#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "loading/card_bytes.h"
#include "loading/card_format_check.h"
#include "loading/card_reader.h"
#include "loading/management_area.h"
#include "loading/physical_drive.h"
#include "loading/progress_message.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "records/boot_sector.h"
#include "records/chunk_header.h"
#include "records/mbr_record.h"
#include "records/sensor_block.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <optional>

namespace {

// Sectors of one multi-sector read of the tail search.
constexpr DWORD kTailWindow = 2048;
// Sectors of the end searches and of the looks around one record.
constexpr int kNearSectors = 32;
// Sectors passed over sector by sector before a search gives up.
constexpr DWORD kLinearSectors = 2048;

// The first non-zero back pointer at the level or below; 0 when there is none.
DWORD FirstBackPointer(const CSensorBlock& block, int level) {
    for (int l = level; l >= 1; --l) {
        if (const DWORD pointer = FrameBackPointer(block, l); pointer != 0) {
            return pointer;
        }
    }
    return 0;
}

BYTE ClassOf(BYTE kind, BYTE flags) {
    const BYTE regionClass = RegionClassOfKind(kind);
    return (flags & 0x02) != 0 ? static_cast<BYTE>(regionClass * 4) : regionClass;
}

bool HasChunkTag(DWORD tag) {
    return tag >= CChunkHeader::kTagStart && tag <= CChunkHeader::kTagEndNext;
}

} // namespace

CCardRegionTable::CCardRegionTable(CRawCardData& content, CCardReader& reader, std::span<BYTE> sector,
                                   SystemRoots roots)
    : m_content(content), m_reader(reader), m_sector(sector), m_roots(std::move(roots)),
      m_runReader([this](std::uint64_t first, DWORD count,
                         std::span<BYTE> bytes) { return ReadRingRun(first, count, bytes); },
                  [this] { return m_cancel.Poll(); }) {}

// ---------------------------------------------------------------------------------------------
// The whole card

BYTE CCardRegionTable::ReadStructures() {
    const CString path = m_content.GetSourcePath();
    CPhysicalDrive drive(m_roots);
    if (m_sector.size() < kSectorBytes || !drive.Open(path)) {
        m_fault = CardStructureFault::kNoCard;
        return 0;
    }
    std::array<BYTE, kSectorBytes> sector{};
    CMbrRecord mbr;
    if (!drive.ReadSector(sector, 0) || !mbr.Parse(sector) || mbr.GetStatus() != 1 ||
        mbr.GetUsedPartitionCount() < 2) {
        m_fault = CardStructureFault::kPartitionTable;
        return 0;
    }
    // The recorder's area may end in a sector the card holds only a part of: an image cut short by
    // a few bytes lists what its whole sectors hold (the mirror's missing bytes are the primary's).
    const std::uint64_t diskSectors = drive.GetReachedSectorCount();
    // A complete format that stopped after its partition table has given the first partition no
    // volume yet, but left the recorder's partition where it was: the card lists what it still
    // holds, and the open tells the user that the format did not finish.
    const bool unfinishedFormat = ShowsUnfinishedFormat(drive);
    // The recorder's partition opens with the format block, which is judged with its mirror below.
    for (DWORD p = 0; p < mbr.GetUsedPartitionCount(); ++p) {
        const std::uint64_t start = mbr.GetStartSector(static_cast<int>(p)).GetValue();
        CBootSector boot;
        const bool judged = p != 1 && !(p == 0 && unfinishedFormat);
        if (start >= diskSectors ||
            (judged && (!drive.ReadSector(sector, static_cast<DWORD>(start)) || !boot.Parse(sector)))) {
            m_fault = CardStructureFault::kBootSector;
            return 0;
        }
    }
    const std::uint64_t first = mbr.GetStartSector(1).GetValue();
    const std::uint64_t count = mbr.GetSectorCount(1).GetValue();
    if (count == 0 || first + count - 1 >= diskSectors) {
        m_fault = CardStructureFault::kPartitionTable;
        return 0;
    }
    drive.Close();

    // The content takes the card's images (every block set, the speed-pulse override) through the
    // one reader of the management area, which takes a whole copy where the other is damaged.
    CPhysicalDrive settingsDrive(m_roots);
    const bool accepted = m_content.ReadCardSettings(path, CRawCardData::kCardSource, settingsDrive);
    settingsDrive.Close();
    if (!accepted || !m_content.IsCardOpened()) {
        // Copies read whole whose sums do not hold, or blocks that are not there or not readable.
        m_fault = m_content.IsCardOpened() && FormatBlockMagicRight(m_content.GetPrimaryBlock())
                      ? CardStructureFault::kChecksum
                      : CardStructureFault::kFormatBlock;
        return 0;
    }
    return 1;
}

BYTE CCardRegionTable::BuildCardRegions(HWND progressWindow) {
    m_fault = CardStructureFault::kNone;
    m_unreadableAreas = 0;
    if (ReadStructures() != 1) {
        return 0;
    }
    PostProgress(progressWindow, 10);

    const CString path = m_content.GetSourcePath();
    if (!m_reader.Open(path, true)) {
        m_fault = CardStructureFault::kReaderNotOpened;
        return 0;
    }
    PostProgress(progressWindow, 20);

    const CFormatBlock& block = m_content.GetPrimaryBlock();
    const auto formatId = static_cast<BYTE>(block.GetValue(FormatField::formatId));
    const int model = block.GetModelNumber();
    BYTE result = ScanRecordingArea(path, block.GetValue(FormatField::normalAreaStart),
                                    block.GetValue(FormatField::normalAreaEnd),
                                    block.GetValue(FormatField::normalPassCounter), formatId, model);
    if (result == kResultCancelled || result == kResultAborted) {
        return result;
    }
    result = ScanRecordingArea(path, block.GetValue(FormatField::eventAreaStart),
                               block.GetValue(FormatField::eventAreaEnd),
                               block.GetValue(FormatField::eventPassCounter), formatId, model);
    if (result == kResultCancelled || result == kResultAborted) {
        return result;
    }
    result =
        ScanLogArea(path, block.GetValue(FormatField::logAreaStart), block.GetValue(FormatField::logAreaEnd),
                    block.GetValue(FormatField::logPassCounter), formatId, model);
    if (result == kResultCancelled || result == kResultAborted) {
        return result;
    }
    m_content.SetUnreadableAreas(m_unreadableAreas);
    PostProgress(progressWindow, 40);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Reads inside the ring

bool CCardRegionTable::SetRing(const CString& path, DWORD first, DWORD last, DWORD passCounter, BYTE formatId,
                               int modelNumber) {
    // An area the table leaves out has both words 0.
    if ((first == 0 && last == 0) || m_sector.size() < kSectorBytes) {
        return false;
    }
    // A ring that the area table does not place on the open card, inside its recorder area and
    // clear of the block sets, holds nothing to read: the load tells that it could not read it.
    const std::uint64_t cardSectors = m_reader.GetPrimaryStream().handle.SectorCount();
    if (first == 0 || first > last || last >= cardSectors || !m_content.IsRingInArea(first, last)) {
        ++m_unreadableAreas;
        return false;
    }
    m_ring = Ring{path, first, last, passCounter, formatId, modelNumber};
    m_deadStretch.reset();
    m_walkFailedRun = 0;
    return true;
}

bool CCardRegionTable::ReadRingSector(std::uint64_t sector) {
    return ReadRingSector(sector, m_sector.first(kSectorBytes));
}

bool CCardRegionTable::ReadRingSector(std::uint64_t sector, std::span<BYTE> buffer) {
    if (!m_ring.Holds(sector)) {
        return false;
    }
    if (KnownUnreadable(sector, 1)) {
        std::fill_n(buffer.begin(), std::min<std::size_t>(buffer.size(), kSectorBytes), BYTE{0});
        return false;
    }
    if (m_reader.ReadRawSector(buffer, static_cast<DWORD>(sector))) {
        return true;
    }
    m_unreadable.Add(sector, sector + 1);
    return false;
}

bool CCardRegionTable::KnownUnreadable(std::uint64_t first, std::uint64_t count) const {
    const std::map<std::uint64_t, std::uint64_t>& runs = m_unreadable.Runs();
    const std::uint64_t end = first + count;
    auto it = runs.upper_bound(first);
    if (it != runs.begin() && std::prev(it)->second > first) {
        return true;
    }
    return it != runs.end() && it->first < end;
}

bool CCardRegionTable::ReadRingSectorOrNothing(std::uint64_t sector) {
    if (!m_ring.Holds(sector)) {
        return false;
    }
    // A search that gave up here would lose the whole ring: the sector is passed over instead.
    const bool dead = m_deadStretch && sector >= m_deadStretch->first && sector <= m_deadStretch->last;
    if (!dead && ReadRingSector(sector)) {
        m_walkFailedRun = 0;
        return true;
    }
    if (!dead) {
        // Failed reads of neighbouring sectors are a walk stepping through damage; once they come
        // many times in a row, the rest of the stretch is found by probes and not read again.
        const bool adjacent =
            m_walkFailedRun > 0 && (sector + 1 == m_lastWalkFailure || sector == m_lastWalkFailure + 1);
        const bool down = adjacent && sector < m_lastWalkFailure;
        m_walkFailedRun = adjacent ? m_walkFailedRun + 1 : 1;
        m_lastWalkFailure = sector;
        if (m_walkFailedRun >= CDamagedRunReader::kFailedReadRun) {
            MarkDeadStretch(sector, down);
            m_walkFailedRun = 0;
        }
    }
    std::fill_n(m_sector.begin(), kSectorBytes, BYTE{0});
    return true;
}

void CCardRegionTable::MarkDeadStretch(std::uint64_t bad, bool down) {
    const std::uint64_t span = down ? bad - m_ring.first : m_ring.last - bad;
    const auto at = [&](std::uint64_t distance) { return down ? bad - 1 - distance : bad + 1 + distance; };
    const std::optional<std::uint64_t> edge = FindDamageEdge(span, [&](std::uint64_t distance) {
        // A cancel stays queued: the walk's own next look sees it and ends the search.
        if (m_cancel.Poll() != kPollContinue) {
            return DamageProbe::kStop;
        }
        return ReadRingSector(at(distance)) ? DamageProbe::kReadable : DamageProbe::kUnreadable;
    });
    if (!edge || *edge == 0) {
        return;
    }
    const std::uint64_t far = at(*edge - 1);
    m_deadStretch = DeadStretch{std::min(far, bad), std::max(far, bad)};
}

CCardRegionTable::RingRecord CCardRegionTable::RingRecordIn(std::span<const BYTE> sector,
                                                            std::uint64_t& pass) const {
    const BYTE formatId = m_ring.formatId;
    CChunkHeader header;
    header.Parse(sector);
    if (header.IsStartTag() && header.GetFormatId() == formatId) {
        pass = header.GetSequence();
        return RingRecord::kStart;
    }
    CSensorBlock block;
    block.Parse(sector);
    if (header.IsEndTag() && header.GetFormatId() == formatId) {
        pass = header.GetSequence();
        return RingRecord::kOther;
    }
    if ((block.IsValid() || block.IsIntactD102()) && block.GetFormatId() == formatId) {
        pass = block.GetSequence();
        return RingRecord::kOther;
    }
    return RingRecord::kNone;
}

bool CCardRegionTable::FindRingStartRecord(RingRecord& record, DWORD& at, std::uint64_t& pass,
                                           bool& unreadable, BYTE& stopped) {
    record = RingRecord::kNone;
    stopped = 0;
    const DWORD last = m_ring.last;
    std::uint64_t sector = m_ring.first;
    // Sectors that read and hold nothing before the look ends: a few near the ring's start, where
    // an empty ring shows itself at once. After damage the first readable sectors may be the
    // pictures of a frame whose head the damage took: the look goes on to the next frame's head.
    DWORD look = static_cast<DWORD>(kNearSectors);
    DWORD looked = 0;
    bool damaged = false;
    while (sector <= last && looked < look) {
        if (m_cancel.Stopped(stopped)) {
            return false;
        }
        if (!ReadRingSector(sector)) {
            unreadable = true;
            damaged = true;
            const std::uint64_t bad = sector;
            const std::optional<std::uint64_t> edge =
                FindDamageEdge(std::uint64_t{last} - bad, [&](std::uint64_t distance) {
                    if (m_cancel.Poll() != kPollContinue) {
                        return DamageProbe::kStop;
                    }
                    return ReadRingSector(bad + 1 + distance) ? DamageProbe::kReadable
                                                              : DamageProbe::kUnreadable;
                });
            if (!edge) {
                m_cancel.Stopped(stopped);
                return false;
            }
            // The later walks of the scan read the stretch as zeros rather than fail on it again.
            m_deadStretch = DeadStretch{bad, bad + *edge};
            sector = bad + 1 + *edge;
            look = kLinearSectors;
            looked = 0;
            continue;
        }
        std::uint64_t sectorPass = 0;
        const RingRecord found = RingRecordIn(m_sector, sectorPass);
        // After damage the region must begin at a record it can begin at: a start header, or the
        // head of a whole frame.
        if (found != RingRecord::kNone &&
            (!damaged || found == RingRecord::kStart ||
             CSensorBlock::TagOf(m_sector.first(kSectorBytes)) == CSensorBlock::kTagHead)) {
            record = found;
            pass = sectorPass;
            at = static_cast<DWORD>(sector);
            return true;
        }
        ++looked;
        ++sector;
    }
    return true;
}

bool CCardRegionTable::ReadRingWindow(std::uint64_t first, DWORD count, BYTE& stop) {
    stop = 0;
    m_window.resize(std::size_t{count} * kSectorBytes);
    // One unreadable sector must not hide the frames beside it: a search that took the whole
    // window for unwritten would end the ring, and the recordings in it, before that sector. The
    // sectors the drive cannot read stay zero, which no search takes for a record.
    if (!m_runReader.Load(first, count, m_window, m_windowUnreadable)) {
        if (m_runReader.Ended() > 0) {
            stop = static_cast<BYTE>(m_runReader.Ended());
        }
        return false;
    }
    // What the reader took as unreadable, failed or inside a stretch it probed past, is not read
    // again by the windows of the searches that come back to it.
    for (DWORD i = 0; i < count; ++i) {
        if (m_windowUnreadable[i]) {
            DWORD j = i;
            while (j < count && m_windowUnreadable[j]) {
                ++j;
            }
            m_unreadable.Add(first + i, first + j);
            i = j;
        }
    }
    return std::find(m_windowUnreadable.begin(), m_windowUnreadable.end(), false) != m_windowUnreadable.end();
}

CDamagedRunReader::Read CCardRegionTable::ReadRingRun(std::uint64_t first, DWORD count,
                                                      std::span<BYTE> bytes) {
    // A run that holds a sector the drive failed on once fails without a read: the damaged-run
    // reader then reads the rest around it, and only sectors it has not met cost a failed read.
    if (KnownUnreadable(first, count)) {
        std::fill(bytes.begin(), bytes.end(), BYTE{0});
        return CDamagedRunReader::Read::kFailed;
    }
    if (m_reader.ReadRawSectors(bytes, first * kSectorBytes, count)) {
        return CDamagedRunReader::Read::kDone;
    }
    if (m_reader.GetState() == kReaderStateSourceLost) {
        return CDamagedRunReader::Read::kEnded;
    }
    if (count == 1) {
        m_unreadable.Add(first, first + 1);
    }
    return CDamagedRunReader::Read::kFailed;
}

// ---------------------------------------------------------------------------------------------
// Recording rings

BYTE CCardRegionTable::ScanRecordingArea(const CString& path, DWORD first, DWORD last, DWORD passCounter,
                                         BYTE formatId, int modelNumber) {
    if (!SetRing(path, first, last, passCounter, formatId, modelNumber)) {
        return 1;
    }
    // The ring's first sector tells the newest pass. When the drive cannot read it, or it holds no
    // record of the card's format (damage zeroed it), the sectors after it tell it as well: the
    // rest of a start-header group, or the first frame. A stretch the drive cannot read there is
    // passed as any other (in reads by the doublings of its length), and the look goes on after
    // it: a few bad sectors at the ring's start must not hide the recordings after them.
    const std::uint64_t counter = passCounter;
    std::uint64_t pass = 0;
    bool unreadable = false;
    RingRecord record = RingRecord::kNone;
    DWORD readable = first;
    BYTE stopped = 0;
    if (!FindRingStartRecord(record, readable, pass, unreadable, stopped)) {
        return stopped;
    }
    const bool firstLost = record == RingRecord::kNone || readable != first;
    // Sectors the drive cannot read lie before the first record: they are the start of the pass
    // the recorder began at the ring's first sector, and the recording that ran over them keeps
    // them (its end header names them), so that its loss is told and a backup keeps the rest.
    const bool startDamaged = unreadable && record != RingRecord::kNone;
    if (record == RingRecord::kNone) {
        // Nothing near the ring's start tells its pass. Where the drive read those sectors and they
        // hold nothing, the ring is empty; where it could not read some, the ring may hold
        // recordings that cannot be found, and the load must say so rather than show none.
        if (unreadable) {
            ++m_unreadableAreas;
            return 0;
        }
        return 1;
    }
    // After a wrap the ring's first sector may lie inside an area that the recorder went on
    // writing past the ring's end: its frame or end header tells the newest pass as well. Only a
    // lost first sector leaves the ring unwrapped with a frame there.
    if (record == RingRecord::kOther && !firstLost && pass <= counter + 1) {
        return 1;
    }
    if (pass <= counter) {
        return 1;
    }

    if (pass == counter + 1) {
        DWORD tail = 0;
        BYTE result = FindLastFrameTail(first, last, tail);
        if (result != 1) {
            return result == kResultCancelled || result == kResultAborted ? result : 1;
        }
        DWORD end = 0;
        result = FindEndAfterTail(tail, last, end);
        if (result != 1) {
            return result;
        }
        // The region begins at the first sector that can be read; past damage at the ring's start,
        // at the ring's start, where the recorder began the pass.
        result = EnterRecordingRegion(readable, end, startDamaged);
        return result == kResultCancelled || result == kResultAborted ? result : 1;
    }

    DWORD newestHead = 0;
    DWORD previousEnd = 0;
    BYTE result = FindWrapPoint(readable, newestHead, previousEnd);
    if (result != 1) {
        return result;
    }
    DWORD oldestHead = 0;
    result = FindOldestFrame(newestHead, previousEnd, oldestHead);
    if (result != 1) {
        return result;
    }
    DWORD newestEnd = 0;
    result = FindNewestEnd(oldestHead, newestEnd);
    if (result != 1) {
        return result == kResultCancelled || result == kResultAborted ? result : 1;
    }
    // Sectors the drive cannot read between the previous pass's last record found and the ring's
    // end may hold that pass's last records: the start headers and first frames of the recording
    // that runs over the ring's end. Its end header at the ring's start names its first sector
    // there, so the stretch keeps them, up to the ring's end, and the recording is listed whole
    // where it reads and named with what it lost.
    const bool endDamaged = previousEnd < m_ring.last &&
                            KnownUnreadable(std::uint64_t{previousEnd} + 1, m_ring.last - previousEnd);
    result = EnterRecordingRegion(oldestHead, previousEnd, false, endDamaged);
    if (result == kResultCancelled || result == kResultAborted) {
        return result;
    }
    // The newest pass began at the ring's first sector, also where that holds no frame (only the
    // end headers of the area that ran over the ring's end).
    result = EnterRecordingRegion(newestHead, newestEnd, startDamaged || readable == first);
    return result == kResultCancelled || result == kResultAborted ? result : 1;
}

BYTE CCardRegionTable::FindLastFrameTail(DWORD lo, DWORD hi, DWORD& tail) {
    const std::uint64_t pass = std::uint64_t{m_ring.passCounter} + 1;
    bool found = false;
    std::uint64_t low = lo;
    std::uint64_t high = hi;
    // Parsed again for every sector with a head's tag the search looks at: built once, as their
    // construction costs more than the parse.
    CSensorBlock head;
    CSensorBlock closing;
    // The window read last, from first: the head of a whole frame of the newest pass in it moves
    // the search's low end there. 1 when one is found, 0 when none, or the stop.
    const auto look = [&](std::uint64_t first, DWORD count) -> BYTE {
        for (DWORD i = 0; i < count; ++i) {
            BYTE stop = 0;
            if (m_cancel.Stopped(stop)) {
                return stop;
            }
            const auto sector =
                std::span<const BYTE>(m_window).subspan(std::size_t{i} * kSectorBytes, kSectorBytes);
            // Most sectors of a window are pictures: only a head's tag earns the full parse.
            if (CSensorBlock::TagOf(sector) != CSensorBlock::kTagHead) {
                continue;
            }
            head.Parse(sector);
            if (!head.IsValid()) {
                continue;
            }
            // The tail of a whole frame lies after its head, inside the ring.
            const DWORD tailSector = head.GetUIntB();
            if (tailSector < first + i || !ReadRingSector(tailSector)) {
                continue;
            }
            closing.Parse(m_sector);
            if (closing.IsIntactD102() && head.GetSequence() == pass && closing.GetSequence() == pass &&
                head.GetFormatId() == m_ring.formatId && closing.GetFormatId() == m_ring.formatId) {
                tail = tailSector;
                low = first + i;
                found = true;
                return 1;
            }
        }
        return 0;
    };
    while (low + 1 < high) {
        const std::uint64_t mid = (low + high) / 2;
        const auto count = static_cast<DWORD>(std::min<std::uint64_t>(kTailWindow, high - mid));
        BYTE windowStop = 0;
        const bool windowRead = ReadRingWindow(mid, count, windowStop);
        if (windowStop != 0) {
            return windowStop;
        }
        BYTE match = windowRead ? look(mid, count) : 0;
        if (match > 1) {
            return match;
        }
        if (match == 0 && !m_windowUnreadable.empty() && m_windowUnreadable.back()) {
            // A window that ends in sectors the drive cannot read tells nothing of what lies after
            // them: the newest recording may go on there, and taking the damage for unwritten
            // sectors would end the ring, and cut that recording, at the damage. The stretch is
            // passed in reads by the doublings of its length and the frames after it looked at.
            const std::uint64_t from = mid + count;
            std::optional<std::uint64_t> edge = high - std::min(from, high);
            if (from < high) {
                edge = FindDamageEdge(high - from, [&](std::uint64_t distance) {
                    if (m_cancel.Poll() != kPollContinue) {
                        return DamageProbe::kStop;
                    }
                    return ReadRingSector(from + distance) ? DamageProbe::kReadable
                                                           : DamageProbe::kUnreadable;
                });
            }
            if (!edge) {
                BYTE stop = 0;
                m_cancel.Stopped(stop);
                return stop;
            }
            if (from + *edge < high) {
                const std::uint64_t after = from + *edge;
                const auto afterCount =
                    static_cast<DWORD>(std::min<std::uint64_t>(kTailWindow, high - after));
                if (ReadRingWindow(after, afterCount, windowStop)) {
                    match = look(after, afterCount);
                    if (match > 1) {
                        return match;
                    }
                }
                if (windowStop != 0) {
                    return windowStop;
                }
            }
        }
        if (match == 0) {
            high = mid;
        }
    }
    return found ? 1 : 0;
}

BYTE CCardRegionTable::FindEndAfterTail(DWORD tail, DWORD hi, DWORD& end) {
    if (!m_ring.Holds(tail) || tail > hi) {
        return 0;
    }
    const auto count =
        static_cast<DWORD>(std::min<std::uint64_t>(std::uint64_t{hi} - tail + 1, kNearSectors));
    BYTE windowStop = 0;
    if (!ReadRingWindow(tail, count, windowStop)) {
        return windowStop;
    }
    CSensorBlock closing;
    closing.Parse(m_window);
    if (!closing.IsValidD102(m_ring.passCounter, m_ring.formatId)) {
        return 0;
    }
    const DWORD pass = closing.GetSequence();
    CChunkHeader header;
    for (DWORD i = 1; i < count; ++i) {
        header.Parse(std::span<const BYTE>(m_window).subspan(std::size_t{i} * kSectorBytes, kSectorBytes));
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        if (!header.IsValidEnd(pass, m_ring.formatId)) {
            end = tail + i - 1;
            return 1;
        }
    }
    // The tail and the end headers after it reach the ring's last sector: the data ends there.
    if (std::uint64_t{tail} + count - 1 == hi) {
        end = hi;
        return 1;
    }
    return 0;
}

BYTE CCardRegionTable::FindWrapPoint(DWORD from, DWORD& newestHead, DWORD& previousEnd) {
    const DWORD first = from;
    const auto count =
        static_cast<DWORD>(std::min<std::uint64_t>(std::uint64_t{m_ring.last} - first + 1, kNearSectors));
    BYTE windowStop = 0;
    if (!ReadRingWindow(first, count, windowStop)) {
        return windowStop;
    }
    bool found = false;
    CSensorBlock head;
    for (DWORD i = 0; i < count && !found; ++i) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        const auto sector =
            std::span<const BYTE>(m_window).subspan(std::size_t{i} * kSectorBytes, kSectorBytes);
        if (CSensorBlock::TagOf(sector) != CSensorBlock::kTagHead) {
            continue;
        }
        head.Parse(sector);
        if (head.IsValidD101(m_ring.passCounter, m_ring.formatId)) {
            newestHead = first + i;
            found = true;
        }
    }
    if (!found) {
        return 0;
    }
    const DWORD newestPass = head.GetSequence();
    if (newestPass == 0) {
        return 0;
    }
    const DWORD previousPass = newestPass - 1;

    // The newest head's level-1 back pointer names the frame written just before it: the previous
    // pass's last frame, followed by its end headers when its area ended there.
    const DWORD previous = head.GetUIntC();
    CSensorBlock block;
    if (previous != newestHead && ReadRingSector(previous)) {
        block.Parse(m_sector);
        const DWORD length = block.GetBlockCount();
        if (block.IsValidD101(previousPass, m_ring.formatId) && length >= 1 &&
            std::uint64_t{previous} + length - 1 <= m_ring.last &&
            ReadRingSector(std::uint64_t{previous} + length - 1)) {
            block.Parse(m_sector);
            if (block.IsValidD102(previousPass, m_ring.formatId)) {
                const DWORD tailPass = block.GetSequence();
                const std::uint64_t after = std::uint64_t{previous} + length;
                if (after > m_ring.last) {
                    previousEnd = m_ring.last;
                    return 1;
                }
                const auto headers =
                    static_cast<DWORD>(std::min<std::uint64_t>(m_ring.last - after + 1, kNearSectors));
                const bool headersRead = ReadRingWindow(after, headers, windowStop);
                if (windowStop != 0) {
                    return windowStop;
                }
                // No sector after the tail reads (the unused sectors up to the ring's end, which a
                // recorder leaves where the next frame does not fit): no end header is known
                // there, and the pass ends at the tail, as with any other sector that holds none.
                if (!headersRead) {
                    previousEnd = static_cast<DWORD>(after - 1);
                    return 1;
                }
                for (DWORD i = 0; i < headers; ++i) {
                    CChunkHeader header;
                    header.Parse(
                        std::span<const BYTE>(m_window).subspan(std::size_t{i} * kSectorBytes, kSectorBytes));
                    if (!header.IsValidEnd(tailPass, m_ring.formatId)) {
                        previousEnd = static_cast<DWORD>(after - 1 + i);
                        return 1;
                    }
                }
                if (after + headers - 1 == m_ring.last) {
                    previousEnd = m_ring.last;
                    return 1;
                }
                return 0;
            }
        }
    }
    // Back pointers that stay inside their area leave the first frame of an area without one:
    // the previous pass then ends where its last record lies near the ring's end.
    return FindPreviousPassEnd(newestHead, previousPass, previousEnd);
}

BYTE CCardRegionTable::FindPreviousPassEnd(DWORD newestHead, DWORD previousPass, DWORD& previousEnd) {
    std::uint64_t sector = m_ring.last;
    for (DWORD k = 0; k < kLinearSectors && sector > newestHead; ++k, --sector) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        if (!ReadRingSectorOrNothing(sector)) {
            return 0;
        }
        CChunkHeader header;
        header.Parse(m_sector);
        CSensorBlock block;
        block.Parse(m_sector);
        // The pass may end with the start headers of the area that runs over the ring's end, when
        // the room left after them held none of its frames: they end the pass as well.
        if ((header.IsValidEnd(previousPass, m_ring.formatId) && header.GetSequence() == previousPass) ||
            (header.IsValidStart(previousPass, m_ring.formatId) && header.GetSequence() == previousPass) ||
            (block.IsValidD102(previousPass, m_ring.formatId) && block.GetSequence() == previousPass)) {
            previousEnd = static_cast<DWORD>(sector);
            return 1;
        }
    }
    return 0;
}

BYTE CCardRegionTable::FindOldestFrame(DWORD newestHead, DWORD previousEnd, DWORD& oldestHead) {
    if (!ReadRingSector(newestHead)) {
        return 0;
    }
    CSensorBlock current;
    current.Parse(m_sector);
    if (!current.IsValidD101(m_ring.passCounter, m_ring.formatId)) {
        return 0;
    }
    DWORD smallestKey = current.GetChunkId();
    const DWORD newestPass = current.GetSequence();
    BYTE result = 0;
    std::optional<DWORD> best;

    // A head at sector that is older than every one found so far becomes the current block.
    auto takeOlderHead = [&](std::uint64_t sector) {
        if (!ReadRingSectorOrNothing(sector)) {
            return false;
        }
        CSensorBlock block;
        block.Parse(m_sector);
        if (!block.IsValidD101(m_ring.passCounter, m_ring.formatId) || block.GetChunkId() >= smallestKey) {
            return false;
        }
        current = block;
        smallestKey = block.GetChunkId();
        best = static_cast<DWORD>(sector);
        oldestHead = static_cast<DWORD>(sector);
        result = 1;
        return true;
    };

    int level = 5;
    bool walking = false;
    std::uint64_t position = 0;
    DWORD passedOver = 0;
    for (;;) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        if (level > 0) {
            const DWORD probe = FirstBackPointer(current, level);
            if (probe == 0) {
                // The chain of back pointers ends here: the walk goes on sector by sector.
                level = 0;
                continue;
            }
            if (!takeOlderHead(probe)) {
                --level;
            }
            continue;
        }
        if (!walking) {
            // From the oldest head so far; when none is older than the newest pass's first head,
            // from the previous pass's last sector, which lies at the ring's end.
            position = best ? *best : std::uint64_t{previousEnd} + 1;
            passedOver = 0;
            walking = true;
        }
        if (passedOver > kLinearSectors || position <= m_ring.first) {
            break;
        }
        --position;
        if (!ReadRingSectorOrNothing(position)) {
            return 0;
        }
        CChunkHeader header;
        header.Parse(m_sector);
        CSensorBlock block;
        block.Parse(m_sector);
        if (HasChunkTag(header.GetTag())) {
            if (header.GetSequence() == newestPass) {
                break;
            }
            ++passedOver;
            continue;
        }
        if ((block.IsValid() || block.IsIntactD102()) && block.GetSequence() == newestPass) {
            break;
        }
        if (block.IsValidD102(m_ring.passCounter, m_ring.formatId)) {
            const DWORD length = block.GetBlockCount();
            if (length >= 1 && length - 1 <= position - m_ring.first &&
                takeOlderHead(position + 1 - length)) {
                // An older frame: its own back pointers reach further at once.
                level = 5;
                walking = false;
                continue;
            }
            continue;
        }
        ++passedOver;
    }
    return result;
}

BYTE CCardRegionTable::FindNewestEnd(DWORD oldestHead, DWORD& newestEnd) {
    if (!ReadRingSector(oldestHead)) {
        return 0;
    }
    CSensorBlock head;
    head.Parse(m_sector);
    if (!head.IsValidD101(m_ring.passCounter, m_ring.formatId)) {
        return 0;
    }
    const std::uint64_t target = std::uint64_t{head.GetSequence()} + 1;
    std::uint64_t sector = oldestHead;
    for (DWORD k = 0; k < kLinearSectors && sector > m_ring.first; ++k) {
        --sector;
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        if (!ReadRingSectorOrNothing(sector)) {
            return 0;
        }
        CChunkHeader header;
        header.Parse(m_sector);
        if (header.IsValidEnd(m_ring.passCounter, m_ring.formatId) && header.GetSequence() == target) {
            newestEnd = static_cast<DWORD>(sector);
            return 1;
        }
        if (header.GetTag() == CSensorBlock::kTagTail) {
            CSensorBlock block;
            block.Parse(m_sector);
            if (block.IsValidD102(m_ring.passCounter, m_ring.formatId) && block.GetSequence() == target) {
                newestEnd = static_cast<DWORD>(sector);
                return 1;
            }
        }
    }
    return 0;
}

BYTE CCardRegionTable::EnterRecordingRegion(DWORD first, DWORD last, bool fromRingStart, bool toRingEnd) {
    const DWORD counter = m_ring.passCounter;
    const BYTE formatId = m_ring.formatId;

    // Start: the start-header group before the first frame, or the oldest head block met.
    bool started = false;
    DWORD start = 0;
    DWORD firstOrder = kNoOrderValue;
    std::uint64_t sector = first;
    for (int k = 0; k < kNearSectors && m_ring.Holds(sector); ++k) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        if (!ReadRingSectorOrNothing(sector)) {
            return 0;
        }
        CChunkHeader header;
        header.Parse(m_sector);
        CSensorBlock block;
        block.Parse(m_sector);
        if (header.IsValidStart(counter, formatId)) {
            // The start-header group around this header, in whichever order its cameras' headers
            // lie: the region takes the whole group once the main camera's header is in it.
            const DWORD pass = header.GetSequence();
            std::uint64_t bottom = sector;
            bool hasMain = header.GetChannel() == 0;
            // A neighbour the drive cannot read may be the main camera's header (a recorder that
            // writes the start header twice keeps the copy after it): the group is taken with it.
            bool lostBelow = false;
            bool lostAbove = false;
            auto groupMember = [&](std::uint64_t at, bool& main, bool& lost) {
                CChunkHeader other;
                if (!ReadRingSector(at)) {
                    lost = KnownUnreadable(at, 1);
                    return false;
                }
                if (!other.Parse(m_sector) || !other.IsValidStart(counter, formatId) ||
                    other.GetSequence() != pass) {
                    return false;
                }
                main = main || other.GetChannel() == 0;
                return true;
            };
            for (int j = 1; j <= kMaxGroupHeaders && bottom > m_ring.first &&
                            groupMember(bottom - 1, hasMain, lostBelow);
                 ++j) {
                --bottom;
            }
            for (std::uint64_t above = sector + 1;
                 !hasMain && above <= sector + kMaxGroupHeaders && groupMember(above, hasMain, lostAbove);
                 ++above) {
            }
            if (hasMain || lostBelow || lostAbove) {
                started = true;
                start = static_cast<DWORD>(hasMain || !lostBelow ? bottom : bottom - 1);
                break;
            }
        } else if (block.IsValidD101(counter, formatId)) {
            started = true;
            start = static_cast<DWORD>(sector);
            firstOrder = block.GetChunkId();
        } else if (started) {
            break;
        }
        if (sector == m_ring.first) {
            break;
        }
        --sector;
    }
    if (!started) {
        return 0;
    }
    if (fromRingStart) {
        start = m_ring.first;
    }

    // End: the end-header group after the last frame (identified by its main camera's header,
    // whichever place it has in the group), or the last tail block.
    bool endFound = false;
    DWORD end = 0;
    bool endHeaderMet = false;
    bool areaWordFromTail = false;
    DWORD pass = 0;
    DWORD areaWord = 0;
    DWORD secondOrder = kNoOrderValue;
    BYTE regionClass = 0;
    CString name;
    CString secondName;
    // The first end header of the run of end headers being stepped over: the group's last sector.
    bool inGroup = false;
    DWORD groupTop = 0;
    DWORD groupPass = 0;
    DWORD groupFirst = 0;
    sector = last;
    for (int k = 0; k < kNearSectors && m_ring.Holds(sector); ++k) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        if (!ReadRingSectorOrNothing(sector)) {
            return 0;
        }
        CChunkHeader header;
        header.Parse(m_sector);
        if (header.IsValidEnd(counter, formatId)) {
            if (!inGroup || header.GetSequence() != groupPass || header.GetFirstSector() != groupFirst) {
                inGroup = true;
                groupTop = static_cast<DWORD>(sector);
                groupPass = header.GetSequence();
                groupFirst = header.GetFirstSector();
            }
            if (header.GetChannel() == 0 && !endHeaderMet) {
                endHeaderMet = true;
                endFound = true;
                end = groupTop;
                name = header.GetRecSettings().GetFirstText();
                pass = header.GetSequence();
                areaWord = header.GetTimeCorrectionKey();
                regionClass = ClassOf(header.GetKind(), header.GetFlags());
                areaWordFromTail = (header.GetFlags() & 0x40) != 0;
            }
            if (sector == m_ring.first) {
                break;
            }
            --sector;
            continue;
        }
        inGroup = false;
        if (!endFound && sector == last && header.IsValidStart(counter, formatId)) {
            // The stretch ends with the start headers of an area whose frames all went to the
            // ring's start (the room left after the headers held none of them): the region keeps
            // the headers, so that the area is walked from them over the ring's end.
            endFound = true;
            end = static_cast<DWORD>(sector);
            name = header.GetRecSettings().GetFirstText();
            pass = header.GetSequence();
            areaWord = header.GetTimeCorrectionKey();
            regionClass = ClassOf(header.GetKind(), header.GetFlags());
            break;
        }
        CSensorBlock block;
        block.Parse(m_sector);
        if (block.IsValidD102(counter, formatId)) {
            secondName = block.GetFrameInfo().GetSecondText().GetText();
            if (endHeaderMet) {
                if (areaWordFromTail) {
                    areaWord = block.GetTimeCorrectionKey();
                }
            } else {
                endFound = true;
                end = static_cast<DWORD>(sector);
                name = block.GetFrameInfo().GetFirstText().GetText();
                pass = block.GetSequence();
                areaWord = block.GetTimeCorrectionKey();
                secondOrder = block.GetChunkId();
                regionClass = ClassOf(block.GetTypeByte(), block.GetByte(CSensorBlock::kFlag426));
            }
            break;
        }
        if (block.GetTag() != CSensorBlock::kTagTail && endHeaderMet) {
            break;
        }
        if (sector == m_ring.last) {
            break;
        }
        ++sector;
    }
    if (!endFound) {
        return 0;
    }
    if (toRingEnd) {
        end = m_ring.last;
    }
    m_reader.AddRegion(m_ring.path, start, end + 1, pass, formatId, areaWord, firstOrder, secondOrder, name,
                       secondName, regionClass, kLayoutCard, static_cast<DWORD>(m_ring.modelNumber),
                       kExactRegionKey, 0);
    return 1;
}

BYTE BuildCardRegions(CRawCardData& content, HWND progressWindow, CCardReader& reader, std::span<BYTE> sector,
                      CardStructureFault* fault, std::function<void()> cancelHook) {
    CCardRegionTable table(content, reader, sector);
    table.SetCancelHook(std::move(cancelHook));
    const BYTE result = table.BuildCardRegions(progressWindow);
    if (fault != nullptr) {
        *fault = table.GetFault();
    }
    return result;
}
