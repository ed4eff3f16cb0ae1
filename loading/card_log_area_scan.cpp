// The log ring of the card: CCardRegionTable's scan of the log area (records of 256 bytes, two to a
// sector), which enters one or two log regions like the recording scans.
#include "loading/card_bytes.h"
#include "loading/card_reader.h"
#include "loading/card_region_table.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "records/damage_edge.h"
#include "records/log_records.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Sectors of one window of the halving search.
constexpr DWORD kLogWindow = 200;
// Sectors the end search looks at.
constexpr int kLogEndSteps = 32;

std::span<const BYTE> FirstHalf(std::span<const BYTE> sector) {
    return sector.first(kHalf);
}

std::span<const BYTE> SecondHalf(std::span<const BYTE> sector) {
    return sector.subspan(kHalf, kHalf);
}

bool IsHistory(const CLogRecord& record) {
    return record.GetHeadTag() == log_tags::kHistoryHead && record.GetTailTag() == log_tags::kHistoryTail;
}

DWORD SectorOf(const CLogRecord& record) {
    return static_cast<DWORD>(record.GetSectorNumber());
}

// The first sector from first to last that read(sector) reads: first itself, or the edge of the
// damage at first, found in reads by the doublings of the stretch's length. None when nothing reads.
std::optional<DWORD> FirstReadableSector(DWORD first, DWORD last, const std::function<bool(DWORD)>& read) {
    if (read(first)) {
        return first;
    }
    if (last <= first) {
        return std::nullopt;
    }
    const std::uint64_t span = std::uint64_t{last} - first;
    const std::optional<std::uint64_t> edge = FindDamageEdge(span, [&](std::uint64_t distance) {
        return read(static_cast<DWORD>(first + 1 + distance)) ? DamageProbe::kReadable
                                                              : DamageProbe::kUnreadable;
    });
    if (!edge || *edge >= span) {
        return std::nullopt;
    }
    // The edge was the sector read last; it is read again into the buffer the caller parses.
    const auto at = static_cast<DWORD>(first + 1 + *edge);
    return read(at) ? std::optional(at) : std::nullopt;
}

} // namespace

BYTE CCardRegionTable::ScanLogArea(const CString& path, DWORD first, DWORD last, DWORD passCounter,
                                   BYTE formatId, int modelNumber) {
    if (!SetRing(path, first, last, passCounter, formatId, modelNumber)) {
        return 1;
    }
    // The reads of the log ring that fail are the log pass's to name with the logs they cost.
    struct FailedLogReads {
        CRawCardData& content;
        CCardReader& reader;
        const std::uint64_t before = reader.GetReadErrorCount();
        ~FailedLogReads() {
            content.SetFailedLogReads(content.GetFailedLogReads() + reader.GetReadErrorCount() - before);
        }
    } failedLogReads{m_content, m_reader};
    // Sectors the drive cannot read at the ring's start hide none of the logs after them: the
    // first sector that reads tells the ring's pass in their place.
    const std::optional<DWORD> head =
        FirstReadableSector(first, last, [this](DWORD s) { return ReadRingSector(s); });
    if (!head) {
        return 0;
    }
    const auto sectorNumber = static_cast<int>(*head);
    CLogRecord record;
    record.Parse(FirstHalf(m_sector), sectorNumber);
    if (record.IsE302Record()) {
        record.Parse(SecondHalf(m_sector), sectorNumber);
    }
    if (!record.IsAnyKind() || record.GetFormatId() != formatId || record.GetSequence() <= passCounter) {
        return 1;
    }
    if (record.GetSequence() == std::uint64_t{passCounter} + 1) {
        CLogRecord lastRecord;
        const BYTE result = FindLastLogRecord(lastRecord);
        if (result != 1) {
            return result;
        }
        const BYTE entered = EnterLogRegion(first, SectorOf(lastRecord), passCounter, formatId);
        return entered == kResultCancelled || entered == kResultAborted ? entered : 1;
    }
    CLogRecord oldest;
    if (const BYTE found = FindOldestLogRecord(oldest); found != 1) {
        return found == kResultCancelled || found == kResultAborted ? found : 1;
    }
    BYTE entered = EnterLogRegion(SectorOf(oldest), last, oldest.GetSequence(), oldest.GetFormatId());
    if (entered == kResultCancelled || entered == kResultAborted) {
        return entered;
    }
    if (SectorOf(oldest) > first) {
        entered = EnterLogRegion(first, SectorOf(oldest) - 1, record.GetSequence(), record.GetFormatId());
        if (entered == kResultCancelled || entered == kResultAborted) {
            return entered;
        }
    }
    return 1;
}

BYTE CCardRegionTable::FindLastLogRecord(CLogRecord& out) {
    const std::uint64_t pass = std::uint64_t{m_ring.passCounter} + 1;
    auto isNewest = [&](const CLogRecord& r) {
        return r.IsKnownKind() && r.GetSequence() == pass && r.GetFormatId() == m_ring.formatId;
    };
    bool found = false;
    std::uint64_t low = m_ring.first;
    std::uint64_t high = m_ring.last;
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        // The window is read in one call; where that fails (a sector cannot be read), through the
        // damaged-run reader, and a sector that cannot be read holds no find.
        const auto count = static_cast<DWORD>(
            m_ring.Holds(mid) ? std::min<std::uint64_t>(kLogWindow, std::uint64_t{m_ring.last} - mid + 1)
                              : 0);
        BYTE windowStop = 0;
        const bool windowRead = count > 0 && ReadRingWindow(mid, count, windowStop);
        if (windowStop != 0) {
            return windowStop;
        }
        bool hit = false;
        for (DWORD k = 0; k < count && windowRead && !hit; ++k) {
            BYTE stop = 0;
            if (m_cancel.Stopped(stop)) {
                return stop;
            }
            const std::span<BYTE> sector =
                std::span<BYTE>(m_window).subspan(std::size_t{k} * kSectorBytes, kSectorBytes);
            const auto sectorNumber = static_cast<int>(mid + k);
            CLogRecord second;
            second.Parse(SecondHalf(sector), sectorNumber);
            CLogRecord firstHalf;
            firstHalf.Parse(FirstHalf(sector), sectorNumber);
            if (isNewest(second)) {
                out = second;
                hit = true;
            } else if (isNewest(firstHalf)) {
                out = firstHalf;
                hit = true;
            }
            if (hit) {
                low = mid + k + 1;
                found = true;
            }
        }
        if (!hit) {
            high = mid;
        }
    }
    return found ? 1 : 0;
}

BYTE CCardRegionTable::FindOldestLogRecord(CLogRecord& out) {
    const std::optional<DWORD> head =
        FirstReadableSector(m_ring.first, m_ring.last, [this](DWORD s) { return ReadRingSector(s); });
    if (!head) {
        return 0;
    }
    const DWORD first = *head;
    CLogRecord record;
    record.Parse(FirstHalf(m_sector), static_cast<int>(first));
    DWORD position = first;
    if (record.IsE302Record() || IsHistory(record)) {
        // The ring's first sector opens with what belongs to the record before it, the newest
        // record written at the ring's end: it stands for the newest pass.
        bool found = false;
        for (std::uint64_t sector = m_ring.last; sector > first && !found; --sector) {
            BYTE stop = 0;
            if (m_cancel.Stopped(stop)) {
                return stop;
            }
            // A sector the drive cannot read holds no record; a long stretch of them is probed past
            // and not stepped through.
            if (!ReadRingSectorOrNothing(sector)) {
                continue;
            }
            if (m_deadStretch && sector > m_deadStretch->first && sector <= m_deadStretch->last) {
                sector = m_deadStretch->first;
                continue;
            }
            const auto sectorNumber = static_cast<int>(sector);
            record.Parse(SecondHalf(m_sector), sectorNumber);
            if (!record.IsKnownKind()) {
                record.Parse(FirstHalf(m_sector), sectorNumber);
            }
            if (record.IsKnownKind()) {
                record.SetSequence(record.GetSequence() + 1);
                position = static_cast<DWORD>(sector);
                found = true;
            }
        }
    }
    if (!record.IsKnownKind() || record.GetSequence() <= m_ring.passCounter ||
        record.GetFormatId() != m_ring.formatId) {
        return 0;
    }
    out = record;

    // Whether a record is older than every one found so far and belongs to a pass after the counter.
    auto isOlder = [&](const CLogRecord& candidate) {
        return candidate.IsKnownKind() && candidate.GetSequence() > m_ring.passCounter &&
               candidate.GetSequence() <= out.GetSequence() &&
               candidate.GetSampleCounter() < out.GetSampleCounter() &&
               candidate.GetFormatId() == m_ring.formatId;
    };
    // The record of a probe sector: its first half, or its second half after a log item or history
    // record; a sector whose record is none and carries no record number gives the sector below.
    auto probeRecord = [&](DWORD probe, CLogRecord& found, DWORD& foundSector) {
        for (DWORD attempt = 0; attempt < 2 && probe >= m_ring.first + attempt; ++attempt) {
            const DWORD sector = probe - attempt;
            if (!ReadRingSector(sector)) {
                return false;
            }
            found.Parse(FirstHalf(m_sector), static_cast<int>(sector));
            if (!found.IsKnownKind() && (found.IsE302Record() || IsHistory(found))) {
                found.Parse(SecondHalf(m_sector), static_cast<int>(sector));
            }
            foundSector = sector;
            if (found.IsKnownKind() || found.GetSampleCounter() != 0) {
                break;
            }
        }
        return true;
    };
    // The log record written just before the oldest one found: in the sector before it (the ring's
    // last sector before its first), past sectors that hold only log items and history records.
    auto recordBefore = [&](CLogRecord& found, DWORD& foundSector) {
        DWORD sector = position;
        for (int step = 0; step < kLogEndSteps; ++step) {
            sector = sector > m_ring.first ? sector - 1 : m_ring.last;
            if (sector == position || !ReadRingSector(sector)) {
                return false;
            }
            const auto sectorNumber = static_cast<int>(sector);
            found.Parse(SecondHalf(m_sector), sectorNumber);
            if (!found.IsKnownKind()) {
                const bool secondOther = found.IsAnyKind();
                found.Parse(FirstHalf(m_sector), sectorNumber);
                if (!found.IsKnownKind() && !(secondOther || found.IsAnyKind())) {
                    return false;
                }
            }
            if (found.IsKnownKind()) {
                foundSector = sector;
                return true;
            }
        }
        return false;
    };

    int level = 5;
    for (;;) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        CLogRecord candidate;
        DWORD candidateSector = 0;
        if (level > 0) {
            DWORD probe = LogBackPointer(record, level);
            while (probe == 0 && level > 1) {
                --level;
                probe = LogBackPointer(record, level);
            }
            if (probe == 0) {
                level = 0;
                continue;
            }
            if (probe == position || !m_ring.Holds(probe)) {
                --level;
                continue;
            }
            if (probeRecord(probe, candidate, candidateSector) && isOlder(candidate)) {
                out = candidate;
                record = candidate;
                position = candidateSector;
                continue;
            }
            --level;
            continue;
        }
        // Where the back pointers end (the first record of a log whose pointers stay inside it),
        // the record before is looked at directly, and the pointers take over again from there.
        if (!recordBefore(candidate, candidateSector) || !isOlder(candidate)) {
            break;
        }
        out = candidate;
        record = candidate;
        position = candidateSector;
        level = 5;
    }
    return 1;
}

BYTE CCardRegionTable::EnterLogRegion(DWORD first, DWORD start, DWORD passNumber, BYTE formatId) {
    bool taken = false;
    DWORD lastNumber = 0;
    DWORD runPass = passNumber;
    DWORD areaWord = 0;
    CString name;
    CString secondName;
    std::optional<std::uint64_t> runEnd;

    auto takeRecord = [&](const CLogRecord& r) {
        taken = true;
        lastNumber = r.GetSampleCounter();
        runPass = r.GetSequence();
        name = r.GetFirstText().GetText();
        secondName = r.GetSecondText().GetText();
    };
    // A log item continues the run when it belongs to the run's last record.
    auto itemContinues = [&](std::span<const BYTE> half) {
        CLogItemHeader item;
        item.Parse(half);
        return item.GetRecordNumber() == lastNumber && item.GetSequence() == runPass;
    };

    std::uint64_t sector = start;
    for (int step = 0; step < kLogEndSteps && !runEnd; ++step) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        if (!m_ring.Holds(sector)) {
            // The run reaches the ring's edge.
            if (!taken) {
                return 0;
            }
            runEnd = sector < m_ring.first ? m_ring.first : m_ring.last;
            break;
        }
        if (!ReadRingSector(sector)) {
            if (!taken) {
                return 0;
            }
            // The run goes on into sectors the drive cannot read: the region ends at the last
            // record read, and the log pass lists the log with what can be read.
            runEnd = sector - 1;
            break;
        }
        const auto sectorNumber = static_cast<int>(sector);
        CLogRecord half;
        half.Parse(FirstHalf(m_sector), sectorNumber);
        if (half.IsValidAt(passNumber, formatId)) {
            if (!taken) {
                takeRecord(half);
            } else if (half.GetSequence() == runPass && half.GetSampleCounter() > lastNumber) {
                takeRecord(half);
            }
        } else if (half.IsValidE204(passNumber, formatId)) {
            if (taken && half.GetSequence() != runPass) {
                runEnd = sector - 1;
                break;
            }
            areaWord = AreaWordOf(FirstHalf(m_sector));
        } else if (half.IsE302Record()) {
            if (taken && !itemContinues(FirstHalf(m_sector))) {
                runEnd = sector - 1;
                break;
            }
        } else if (taken) {
            runEnd = sector - 1;
            break;
        } else if (half.IsKnownKind() && std::uint64_t{half.GetSequence()} + 1 == passNumber) {
            runEnd = sector - 1;
            break;
        } else {
            return 0;
        }

        int direction = 1;
        half.Parse(SecondHalf(m_sector), sectorNumber);
        if (half.IsValidAt(passNumber, formatId)) {
            if (!taken) {
                takeRecord(half);
            } else if (half.GetSequence() == runPass && half.GetSampleCounter() > lastNumber) {
                takeRecord(half);
            } else {
                runEnd = sector;
            }
        } else if (half.IsValidE204(passNumber, formatId)) {
            if (taken && half.GetSequence() != runPass) {
                runEnd = sector;
            } else {
                areaWord = AreaWordOf(SecondHalf(m_sector));
            }
        } else if (half.IsE302Record()) {
            if (!taken) {
                direction = -1;
            } else if (!itemContinues(SecondHalf(m_sector))) {
                runEnd = sector;
            }
        } else if (taken) {
            runEnd = sector;
        } else {
            direction = -1;
        }
        if (direction < 0 && sector == 0) {
            return 0;
        }
        sector = direction > 0 ? sector + 1 : sector - 1;
    }
    const std::uint64_t lastSector = runEnd ? *runEnd : start;
    if (lastSector < first) {
        return 0;
    }
    m_reader.AddRegion(m_ring.path, first, static_cast<DWORD>(lastSector + 1), runPass, formatId, areaWord,
                       kNoOrderValue, kNoOrderValue, name, secondName, kRegionClassLog, kLayoutCard,
                       static_cast<DWORD>(m_ring.modelNumber), kExactRegionKey, 0);
    return 1;
}
