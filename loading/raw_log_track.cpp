/*
 * Turns chosen logs into one flat table of track records, and offers two helpers that find and
 * read a log's raw sectors. Load first plans: it clips the regions of a log's files to runs of
 * sectors and takes the slot count from the first and last record numbers. Once the table is
 * sized, LoadLog reads the runs in chunks and TakeSector writes a matching record into the slot
 * its number gives, so the reading order of the runs does not decide where records land. The
 * shared card reader must be in the log's layout mode while its runs are read.
 */
#include "loading/raw_log_track.h"

#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"

#include <algorithm>

namespace {

constexpr std::size_t kSectorBytes = 512;
constexpr std::size_t kHalfBytes = 256;

// Puts the bytes together lowest first, so neither alignment nor the host's byte order matters: 10
// 02 00 00 gives 0x210. The caller must make sure that four bytes follow from offset.
DWORD U32(const BYTE* bytes, std::size_t offset) {
    return static_cast<DWORD>(bytes[offset]) | static_cast<DWORD>(bytes[offset + 1]) << 8 |
           static_cast<DWORD>(bytes[offset + 2]) << 16 | static_cast<DWORD>(bytes[offset + 3]) << 24;
}

// The record numbers of a log, first and last; none for a log whose last number lies below its first.
bool RecordNumbers(const CQLLogList& log, DWORD& first, DWORD& last) {
    first = log.GetStartRecord().GetSampleCounter();
    last = log.GetEndRecord().GetSampleCounter();
    // Callers take last - first + 1 as a count in unsigned arithmetic, which needs this order;
    // equal numbers mean one record. Both outputs are written even when the result is false.
    return last >= first;
}

// A log region of one of the log's files.
bool HoldsLogFile(const ST_VSD_INF& region, const CUnitArray<CString>& files) {
    // endSector is exclusive, so a region whose end is not above its first sector is empty.
    if (region.regionClass != kRegionClassLog || region.endSector <= region.firstSector) {
        return false;
    }
    for (int f = 0; f < files.GetSize(); ++f) {
        if (files.GetAt(f) == region.path) {
            return true;
        }
    }
    return false;
}

} // namespace

// Looks in the table of the log's own kind, whatever mode the reader is in. The first match sets
// both bounds and later ones widen them, so the values passed in do not count; without a match
// they stay untouched.
bool LogRegionSpan(const CCardReader& reader, const CQLLogList& log, DWORD& first, DWORD& last) {
    bool any = false;
    for (const ST_VSD_INF& region : reader.GetRegionTable(log.GetKind())) {
        if (HoldsLogFile(region, log.GetFileNames())) {
            first = any ? std::min(first, region.firstSector) : region.firstSector;
            last = any ? std::max(last, region.LastSector()) : region.LastSector();
            any = true;
        }
    }
    return any;
}

bool ReadLogSectors(CCardReader& reader, const CQLLogList& log, DWORD sector, DWORD count,
                    std::span<BYTE> out) {
    // The size must match exactly, because the loop below cuts its pieces out of this span by
    // sector offset.
    if (out.size() != std::size_t{count} * kSectorBytes) {
        return false;
    }
    // The old mode is saved before the switch below and put back on every return path, failures
    // included.
    struct ModeGuard {
        CCardReader& reader;
        BYTE mode;
        ~ModeGuard() { reader.SetLayoutMode(mode); }
    } guard{reader, reader.GetLayoutMode()};
    reader.SetLayoutMode(log.GetKind());
    const CArray<ST_VSD_INF>& table = reader.GetRegionTable(log.GetKind());
    DWORD done = 0;
    // A request may span several regions: each turn reads as far as one region reaches and looks
    // up the next sector anew. For 100 sectors from 950 with a region ending at 1000, the first
    // turn reads 50 and the second needs a region that holds 1000.
    while (done < count) {
        const DWORD at = sector + done;
        int found = -1;
        for (int i = 0; i < table.GetSize() && found < 0; ++i) {
            if (table.GetAt(i).Holds(at) && HoldsLogFile(table.GetAt(i), log.GetFileNames())) {
                found = i;
            }
        }
        if (found < 0 || !reader.OpenRegionFile(found)) {
            return false;
        }
        const ST_VSD_INF region = table.GetAt(found);
        const DWORD run = std::min(count - done, region.endSector - at);
        reader.SetCurrentRegion(found);
        // The byte position is widened first, since sector 8388608 already begins at byte
        // 4294967296, past 32 bits.
        if (!reader.ReadSectors(
                out.subspan(std::size_t{done} * kSectorBytes, std::size_t{run} * kSectorBytes),
                std::uint64_t{at} * kSectorBytes, run, region.passNumber, region.formatId, region.areaWord)) {
            return false;
        }
        done += run;
    }
    return true;
}

// Nothing is read here; the record count stays 0 until Load has run.
CRawLogTrack::CRawLogTrack(CCardReader& reader, std::vector<CQLLogList> logs, BYTE pulsesPerTurn)
    : m_reader(reader), m_logs(std::move(logs)), m_nPulseDivisor(pulsesPerTurn) {}

CTime CRawLogTrack::GetStartTime() const {
    return m_logs.empty() ? CTime() : m_logs.front().GetStartTime();
}

// True means no more than that the index lies in the table. Slots of records that were not found
// are handed out too, so the caller has to check present.
bool CRawLogTrack::ReadRecord(DWORD index, LogTrackRecord& record) {
    if (index >= m_records.size()) {
        record = LogTrackRecord{};
        return false;
    }
    record = m_records[index];
    return true;
}

int CRawLogTrack::PollStop() {
    if (m_cancelHook) {
        // The hook comes before the poll, so a cancel it posts can be met by this same check.
        m_cancelHook();
    }
    return PollCancelMessage();
}

std::vector<CRawLogTrack::Run> CRawLogTrack::RunsOf(const CQLLogList& log) const {
    std::vector<Run> runs;
    const DWORD first = static_cast<DWORD>(log.GetStartRecord().GetSectorNumber());
    const DWORD last = static_cast<DWORD>(log.GetEndRecord().GetSectorNumber());
    const CUnitArray<CString>& files = log.GetFileNames();
    const CArray<ST_VSD_INF>& table = m_reader.GetRegionTable(log.GetKind());
    for (int i = 0; i < table.GetSize(); ++i) {
        const ST_VSD_INF& region = table.GetAt(i);
        if (!HoldsLogFile(region, files)) {
            continue;
        }
        // Regions that miss the log's range give from >= to and are dropped here, which also keeps
        // the later end - first from wrapping below zero.
        auto add = [&](DWORD from, DWORD to) {
            if (from < to) {
                runs.push_back({i, from, to});
            }
        };
        // Runs are half-open while the last record's sector is inclusive, hence the added one;
        // kNoSector is left as it is.
        const DWORD lastEnd = last == kNoSector ? kNoSector : last + 1;
        // With first 100 and last 109, a region [50, 105) yields [100, 105). With first 1900 and
        // last 1049, a region [1000, 2000) yields [1900, 2000) and [1000, 1050).
        if (first <= last) {
            add(std::max(region.firstSector, first), std::min(region.endSector, lastEnd));
        } else {
            // Over the end of the log area: from the first record on, and up to the last one.
            add(std::max(region.firstSector, first), region.endSector);
            add(region.firstSector, std::min(region.endSector, lastEnd));
        }
    }
    return runs;
}

// run.region is an index into the table of the log's kind, while the lookup here goes by the
// reader's current mode. Load must therefore have set that mode before, or the index would name
// another region.
bool CRawLogTrack::ReadRun(const Run& run, DWORD first, DWORD sectors, std::vector<BYTE>& buffer) {
    const ST_VSD_INF region = m_reader.GetRegionTable(m_reader.GetLayoutMode()).GetAt(run.region);
    if (!m_reader.OpenRegionFile(run.region)) {
        return false;
    }
    m_reader.SetCurrentRegion(run.region);
    buffer.assign(std::size_t{sectors} * kSectorBytes, 0);
    return m_reader.ReadSectors(buffer, std::uint64_t{first} * kSectorBytes, sectors, region.passNumber,
                                region.formatId, region.areaWord);
}

// The two halves are judged separately, as one sector can hold records of different logs or kinds.
// A rejected half is passed over silently and its slot, if it has one, stays as it was; a record
// met twice overwrites the earlier copy.
void CRawLogTrack::TakeSector(const CQLLogList& log, std::size_t base, std::size_t count, const BYTE* sector,
                              BYTE& historyPulses, BYTE& historySwitch) {
    const CLogRecord& start = log.GetStartRecord();
    const CLogRecord& end = log.GetEndRecord();
    const DWORD firstNumber = start.GetSampleCounter();
    for (std::size_t half = 0; half < 2; ++half) {
        const BYTE* bytes = sector + half * kHalfBytes;
        const DWORD head = U32(bytes, CLogRecord::kHeadTag);
        const DWORD tail = U32(bytes, CLogRecord::kTailTag);
        const DWORD number = U32(bytes, CLogRecord::kSampleCounter);
        if (head == log_tags::kHistoryHead && tail == log_tags::kHistoryTail) {
            // The log's own history record names the pulses per turn it was recorded with.
            if (number == firstNumber && bytes[CHistoryRecord::kPulsesPerTurn] != 0) {
                // Matching the log's first record number keeps the setting of another log's
                // history record out, and a zero count does not replace one found before.
                historyPulses = bytes[CHistoryRecord::kPulsesPerTurn];
                historySwitch = bytes[CHistoryRecord::kPulseSpeedSwitch];
            }
            continue;
        }
        if ((head != log_tags::kSampleFirst && head != log_tags::kSampleNext) ||
            tail != log_tags::kSampleTail) {
            continue;
        }
        // A record of this log: its first-record sector, pass and format id, and a number in range.
        const DWORD sequence = U32(bytes, CLogRecord::kSequence);
        // The pass may lie anywhere between those of the first and last record, since a log can
        // run on into a later pass. number < firstNumber is tested before the subtraction, which
        // would otherwise wrap, and the comparison with count keeps the write below inside this
        // log's slots.
        if (U32(bytes, CLogRecord::kOwnSectorNumber) != start.GetOwnSectorNumber() ||
            bytes[CLogRecord::kFormatId] != end.GetFormatId() || sequence < start.GetSequence() ||
            sequence > end.GetSequence() || number < firstNumber || number - firstNumber >= count) {
            continue;
        }
        CLogRecord record;
        if (!record.Parse(std::span<const BYTE>(bytes, kHalfBytes), 0)) {
            continue;
        }
        // With base 500, first number 100 and count 50, record 149 goes to slot 549, while 150 was
        // refused above.
        LogTrackRecord& out = m_records[base + (number - firstNumber)];
        out.present = true;
        // Latitude and longitude are filled in either way, so readers of the slot must look at
        // hasPosition first.
        out.hasPosition = record.IsGpsValid();
        out.time = log.UsesTimeOffset() ? record.GetOffsetTime(log.GetTimeOffset()) : record.GetTime();
        out.latitude = record.GetLatitude();
        out.longitude = record.GetLongitude();
        out.speedKmh = record.GetSpeedKmh();
        out.heading = record.GetValue58();
        out.pulseCount = record.GetWord(CLogRecord::kPulseCount);
        out.pulseHundredths = record.GetByte(CLogRecord::kByte171);
    }
}

// Unreadable sectors do not make the load fail: their slots just stay unfilled, and the result is
// still kPollContinue. Another value is the stop code of the poll.
BYTE CRawLogTrack::LoadLog(const CQLLogList& log, std::size_t base, std::size_t count,
                           const std::vector<Run>& runs, std::uint64_t totalSectors, HWND progressWindow) {
    std::vector<BYTE> buffer;
    BYTE historyPulses = 0;
    BYTE historySwitch = 0;
    for (const Run& run : runs) {
        for (DWORD at = run.first; at < run.end;) {
            if (const int stop = PollStop(); stop != kPollContinue) {
                return static_cast<BYTE>(stop);
            }
            // A run of 5000 sectors is read as 2048, 2048 and 904.
            const DWORD sectors = std::min(kChunkSectors, run.end - at);
            if (ReadRun(run, at, sectors, buffer)) {
                for (DWORD s = 0; s < sectors; ++s) {
                    TakeSector(log, base, count, buffer.data() + std::size_t{s} * kSectorBytes, historyPulses,
                               historySwitch);
                }
            } else {
                // One bad sector costs its own two records, not the whole chunk's.
                for (DWORD s = 0; s < sectors; ++s) {
                    // The buffer now holds this one sector, so it is taken from its start and not
                    // at an offset of s.
                    if (ReadRun(run, at + s, 1, buffer)) {
                        TakeSector(log, base, count, buffer.data(), historyPulses, historySwitch);
                    }
                }
            }
            at += sectors;
            // Sectors that failed count as well, so the progress still reaches 100.
            m_nSectorsRead += sectors;
            const WPARAM percent =
                static_cast<WPARAM>(m_nSectorsRead * 100 / std::max<std::uint64_t>(1, totalSectors));
            // A message is posted just when the whole percentage changes, which spares the
            // window's queue; as the last value starts at 0, no message is sent for 0.
            if (progressWindow != 0 && percent != m_nLastPercent) {
                m_nLastPercent = percent;
                PostMessage(progressWindow, kMsgProgress, percent, 0);
            }
        }
    }
    // A recorder that counts pulses writes its count per turn into the history record; a count
    // with its switch off means the pulse speed is not known.
    if (historyPulses != 0 && historyPulses != 1) {
        // One divisor serves the whole track, so a later log with a usable history record replaces
        // the value of an earlier one.
        m_nPulseDivisor = historySwitch != 0 ? historyPulses : 0;
    }
    return kPollContinue;
}

// Planning comes first because the progress needs the total of sectors and the table its final
// size. Returns 1 when at least one record was found, 0 when none was, or the stop code; after a
// stop the table keeps its full size, partly filled.
BYTE CRawLogTrack::Load(HWND progressWindow) {
    // The reader serves playback too: it is left in the layout mode it had.
    struct ModeGuard {
        CCardReader& reader;
        BYTE mode;
        ~ModeGuard() { reader.SetLayoutMode(mode); }
    } guard{m_reader, m_reader.GetLayoutMode()};
    m_records.clear();
    m_nSectorsRead = 0;
    m_nLastPercent = 0;
    struct Plan {
        std::size_t count = 0;
        std::vector<Run> runs;
    };
    std::vector<Plan> plans;
    std::uint64_t totalSectors = 0;
    std::uint64_t totalRecords = 0;
    for (const CQLLogList& log : m_logs) {
        Plan plan;
        m_reader.SetLayoutMode(log.GetKind());
        plan.runs = RunsOf(log);
        std::uint64_t sectors = 0;
        for (const Run& run : plan.runs) {
            sectors += run.end - run.first;
        }
        DWORD first = 0;
        DWORD last = 0;
        // A log holds at most two records a sector: a larger count from the card is no log to read.
        if (RecordNumbers(log, first, last) && std::uint64_t{last - first} + 1 <= 2 * sectors &&
            totalRecords + (last - first) + 1 <= kMaxRecords) {
            // Numbers 100 to 299 make 200 slots and need runs of at least 100 sectors. The
            // difference is widened before one is added, so that the largest range cannot wrap to
            // 0.
            plan.count = std::size_t{last - first} + 1;
        } else {
            // A refused log keeps an empty plan instead of being left out, so plans and m_logs
            // stay in step by index; without runs LoadLog reads nothing for it.
            plan.runs.clear();
            sectors = 0;
        }
        totalSectors += sectors;
        totalRecords += plan.count;
        plans.push_back(std::move(plan));
    }
    // TakeSector indexes straight into the table, so the slots must exist before the first read.
    m_records.resize(static_cast<std::size_t>(totalRecords));
    std::size_t base = 0;
    for (std::size_t i = 0; i < m_logs.size(); ++i) {
        m_reader.SetLayoutMode(m_logs[i].GetKind());
        const BYTE result =
            LoadLog(m_logs[i], base, plans[i].count, plans[i].runs, totalSectors, progressWindow);
        if (result != kPollContinue) {
            return result;
        }
        // The base moves on by the planned count, not by the records found: after a log of 200
        // slots the next begins at 200, and gaps keep their places.
        base += plans[i].count;
    }
    const bool any =
        std::any_of(m_records.begin(), m_records.end(), [](const LogTrackRecord& r) { return r.present; });
    return any ? 1 : 0;
}
