#include "loading/log_area_walker.h"

#include "loading/card_bytes.h"
#include "loading/card_reader.h"
#include "records/ql_log_list.h"

#include <algorithm>

namespace {

// Sectors below the walk's sector searched for the log's last record, and below the descent's
// sector for its first record.
constexpr DWORD kNearSearchSectors = 32;
// Sectors without a record of the log after which the sector-by-sector search gives up.
constexpr int kScanMissLimit = 2048;
constexpr int kScanPollInterval = 256;
// Jumps of the back-pointer descent; a log has fewer records than this.
constexpr int kLogDescentLimit = 1 << 20;

// Offsets inside a 256-byte record.
constexpr std::size_t kTailTagOffset = 252;
constexpr std::size_t kRecordNumberOffset = 202;

DWORD U32(std::span<const BYTE> bytes, std::size_t offset) {
    return static_cast<DWORD>(bytes[offset]) | static_cast<DWORD>(bytes[offset + 1]) << 8 |
           static_cast<DWORD>(bytes[offset + 2]) << 16 | static_cast<DWORD>(bytes[offset + 3]) << 24;
}

// Head tag 0xFFFFE201 or 0xFFFFE202 with tail tag 0xFFFFE203, nothing else tested.
bool IsLogShaped(std::span<const BYTE> half) {
    const DWORD head = U32(half, 0);
    return (head == log_tags::kSampleFirst || head == log_tags::kSampleNext) &&
           U32(half, kTailTagOffset) == log_tags::kSampleTail;
}

bool IsHistory(std::span<const BYTE> half) {
    return U32(half, 0) == log_tags::kHistoryHead && U32(half, kTailTagOffset) == log_tags::kHistoryTail;
}

// The record's calendar time from its date-time bytes (0 for bytes that are no time).
CTime RecordTime(const CLogRecord& record) {
    return record.GetTimeStamp().GetTime();
}

// The sector that holds the first record of the record's log.
DWORD FirstRecordSector(const CLogRecord& record) {
    return record.GetOwnSectorNumber();
}

CHistoryRecord EmptyHistory() {
    const std::array<BYTE, kHalf> zero{};
    CHistoryRecord history;
    history.Parse(zero);
    return history;
}

} // namespace

CLogAreaWalker::CLogAreaWalker(CCardReader& reader, std::span<BYTE> buffer)
    : m_reader(reader), m_buffer(buffer) {}

bool CLogAreaWalker::Read(DWORD sector, DWORD pass, BYTE formatId, DWORD areaWord) {
    if (m_buffer.size() < m_last.size() || !m_reader.ReadSector(m_buffer, sector, pass, formatId, areaWord)) {
        return false;
    }
    std::copy_n(m_buffer.begin(), m_last.size(), m_last.begin());
    m_lastSector = sector;
    return true;
}

const ST_VSD_INF* CLogAreaWalker::CurrentRegion() const {
    const CArray<ST_VSD_INF>& table = m_reader.GetRegionTable(m_reader.GetLayoutMode());
    const int index = m_reader.GetCurrentRegion();
    if (index < 0 || index >= table.GetSize()) {
        return nullptr;
    }
    return &table.GetAt(index);
}

std::optional<std::int64_t> CLogAreaWalker::PositionAfter(DWORD sector) const {
    const ST_VSD_INF* region = CurrentRegion();
    if (region == nullptr) {
        return std::nullopt;
    }
    std::int64_t position = static_cast<std::int64_t>(sector) * kSignedSectorBytes + kSignedSectorBytes;
    if (m_reader.GetLayoutMode() == kLayoutBackup) {
        position += region->byteOffset - static_cast<std::int64_t>(region->imageDataStart);
    } else if (m_reader.GetLayoutMode() == kLayoutCopies) {
        position += region->byteOffset;
    }
    return position;
}

bool CLogAreaWalker::PastFileStart() const {
    if (m_reader.GetLayoutMode() == kLayoutCard) {
        return true;
    }
    const std::optional<std::int64_t> position = PositionAfter(m_lastSector);
    return position && *position > kSignedSectorBytes;
}

std::span<const BYTE> CLogAreaWalker::Half(int half) const {
    return HalfOf(m_last, half);
}

std::span<const BYTE> CLogAreaWalker::HalfOf(const Sector& sector, int half) {
    return std::span<const BYTE>(sector).subspan(half == 0 ? 0 : kHalf, kHalf);
}

bool CLogAreaWalker::ParseValid(std::span<const BYTE> half, DWORD sector, DWORD pass, BYTE formatId,
                                CLogRecord& record) {
    record = CLogRecord();
    record.Parse(half, static_cast<int>(sector));
    return record.IsValidAt(pass, formatId);
}

BYTE CLogAreaWalker::WalkLogArea(DWORD lba, DWORD passCounter, BYTE formatId, DWORD areaWord,
                                 BYTE settingsVariant, CQLLogList& log, bool endInFirstHalf) {
    log.Clear();
    m_startSecondHalf = false;
    WORD sampleStep = 1;

    // The last record of the log: in lba (its second half preferred), else in the sectors below.
    if (!Read(lba, passCounter, formatId, areaWord)) {
        return kNoLog;
    }
    const Sector atLba = m_last;
    CLogRecord end;
    enum class EndCase { kSecondHalfOfLba, kFirstHalfOfLba, kSecondHalfBelow, kFirstHalfBelow };
    EndCase where = EndCase::kSecondHalfOfLba;
    DWORD endSector = lba;
    if (!endInFirstHalf && ParseValid(Half(1), lba, passCounter, formatId, end)) {
        where = EndCase::kSecondHalfOfLba;
    } else if (ParseValid(Half(0), lba, passCounter, formatId, end)) {
        where = EndCase::kFirstHalfOfLba;
    } else {
        bool found = false;
        for (DWORD i = 1; i <= kNearSearchSectors && !found; ++i) {
            BYTE stopped = 0;
            if (m_cancel.Stopped(stopped)) {
                return stopped;
            }
            endSector = lba - i;
            if (!Read(endSector, passCounter, formatId, areaWord)) {
                return kNoLog;
            }
            if (ParseValid(Half(1), endSector, passCounter, formatId, end)) {
                where = EndCase::kSecondHalfBelow;
                found = true;
            } else if (ParseValid(Half(0), endSector, passCounter, formatId, end)) {
                where = EndCase::kFirstHalfBelow;
                found = true;
            }
        }
        if (!found) {
            return kNoLog;
        }
    }

    // The half next to the last record, and the sector the record-time test starts from.
    std::array<BYTE, kHalf> neighbour{};
    auto take = [&neighbour](std::span<const BYTE> half) {
        std::copy(half.begin(), half.end(), neighbour.begin());
    };
    DWORD reference = endSector;
    switch (where) {
    case EndCase::kSecondHalfOfLba:
        if (IsHistory(HalfOf(atLba, 0))) {
            take(HalfOf(atLba, 0));
        } else {
            if (!Read(lba - 1, passCounter, formatId, areaWord)) {
                return kNoLog;
            }
            take(IsHistory(Half(1)) ? Half(1) : Half(0));
        }
        break;
    case EndCase::kFirstHalfOfLba:
        // The next log's first record beside it says nothing about this log.
        if (!endInFirstHalf) {
            take(HalfOf(atLba, 1));
        }
        if (!Read(lba - 1, passCounter, formatId, areaWord)) {
            return kNoLog;
        }
        if (!IsLogShaped(Half(1)) && !IsLogShaped(Half(0))) {
            if (!Read(lba - 2, passCounter, formatId, areaWord)) {
                return kNoLog;
            }
            bool moved = false;
            if (IsLogShaped(Half(1))) {
                moved = true;
            } else if (IsLogShaped(Half(0))) {
                moved = U32(Half(0), CLogRecord::kOwnSectorNumber) != lba - 2;
            } else {
                return kNoLog;
            }
            if (moved) {
                end.Parse(HalfOf(atLba, 0), static_cast<int>(lba + 1));
            }
        }
        break;
    case EndCase::kSecondHalfBelow:
        if (Read(endSector + 1, passCounter, formatId, areaWord)) {
            take(Half(0));
        }
        break;
    case EndCase::kFirstHalfBelow:
        take(Half(1));
        break;
    }
    CHistoryRecord history;
    history.Parse(neighbour);

    // Two records with the same time: the recorder logged twice a second.
    if (IsLogShaped(neighbour) || U32(neighbour, 0) == 0) {
        CLogRecord near;
        near.Parse(neighbour, static_cast<int>(reference));
        if (RecordTime(near) == RecordTime(end)) {
            sampleStep = 2;
        } else if (reference - 1 >= FirstRecordSector(end)) {
            if (!Read(reference - 1, passCounter, formatId, areaWord)) {
                return kNoLog;
            }
            CLogRecord before;
            if (ParseValid(Half(1), reference - 1, passCounter, formatId, before)) {
                if (RecordTime(before) == RecordTime(end)) {
                    sampleStep = 2;
                } else if (near.IsValidAt(passCounter, formatId) && RecordTime(before) == RecordTime(near)) {
                    sampleStep = 2;
                } else if (U32(neighbour, 0) == 0) {
                    CLogRecord other;
                    if (ParseValid(Half(0), reference - 1, passCounter, formatId, other) &&
                        RecordTime(other) == RecordTime(before)) {
                        sampleStep = 2;
                    }
                }
            }
        }
    }

    // The first record, where the last one says it is.
    CLogRecord start;
    bool searched = true;
    const DWORD x = FirstRecordSector(end);
    const std::int64_t offset = m_reader.GetCurrentRegionBaseOffset();
    // A first record the drive cannot read is looked for as one that is not where the last record
    // says: the log is listed from the oldest of its records that can be read.
    if (m_reader.IsSectorAvailable(x, passCounter) &&
        static_cast<std::int64_t>(x) * kSignedSectorBytes + offset >= 0 &&
        Read(x, passCounter, formatId, areaWord)) {
        const Sector atX = m_last;
        if (!ParseValid(HalfOf(atX, 0), x, passCounter, formatId, start)) {
            if (static_cast<std::int64_t>(x) * kSignedSectorBytes + offset % kSignedSectorBytes == 0) {
                start = CLogRecord();
                start.Parse(HalfOf(atX, 1), static_cast<int>(x));
            } else {
                // A copy or image that begins with the log holds its first record at its start.
                const ST_VSD_INF* region = CurrentRegion();
                if (region != nullptr && m_reader.GetLayoutMode() == kLayoutCopies) {
                    const std::int64_t first =
                        static_cast<std::int64_t>(region->firstSector) * kSignedSectorBytes;
                    m_reader.ReadSectorAt(m_buffer, first, -first, region->key);
                } else if (region != nullptr) {
                    const ST_VSD_INF copy = *region;
                    m_reader.ReadSector(m_buffer, copy.firstSector, copy.passNumber, copy.formatId,
                                        copy.areaWord);
                }
                start = CLogRecord();
                start.Parse(m_buffer.first(kHalf), static_cast<int>(x));
            }
        }
        // The first half may end the log before this one, whose first record then follows it.
        CLogRecord second;
        if (!start.IsE201Record() && ParseValid(HalfOf(atX, 1), x, passCounter, formatId, second) &&
            second.IsE201Record() && second.GetSampleCounter() <= end.GetSampleCounter()) {
            start = second;
            m_startSecondHalf = true;
        }
        searched = !start.IsE201Record();
    }
    if (searched) {
        const BYTE found = FindFirstLogRecord(lba, passCounter, formatId, areaWord, start);
        if (found != kLogBuilt) {
            return found;
        }
        // The history record follows the first record, in the pass the log began in.
        const DWORD at = static_cast<DWORD>(start.GetSectorNumber());
        const DWORD startPass = std::min(passCounter, start.GetSequence());
        // A history record the drive cannot read leaves the log without one.
        history = EmptyHistory();
        const bool atRead = Read(at, startPass, formatId, areaWord);
        if (atRead && U32(Half(1), 0) == log_tags::kHistoryHead) {
            CHistoryRecord candidate;
            candidate.Parse(Half(1));
            if (candidate.GetTailTag() == log_tags::kHistoryTail &&
                candidate.GetRecordNumber() == start.GetSampleCounter()) {
                history = candidate;
            }
        } else if (atRead && IsLogShaped(Half(1)) &&
                   U32(Half(1), kRecordNumberOffset) == start.GetSampleCounter() &&
                   Read(at + 1, startPass, formatId, areaWord) && IsHistory(Half(0)) &&
                   U32(Half(0), kRecordNumberOffset) == start.GetSampleCounter()) {
            history.Parse(Half(0));
        }
    }

    log.SetRecords(start, end);
    log.SetKind(m_reader.GetLayoutMode());
    log.AddPiece(m_reader.GetCurrentRegionFileName(), start.GetSectorNumber(), end.GetSectorNumber(),
                 end.GetSequence());
    log.SetWalkSector(lba);
    // A region whose model the logs' table does not know leaves the log without a model.
    log.SetModel(static_cast<std::int32_t>(m_reader.GetCurrentRegionTag()));
    log.SetSettingsVariant(settingsVariant);
    if (history.GetHeadTag() == log_tags::kHistoryHead && history.GetTailTag() == log_tags::kHistoryTail) {
        const DWORD historyWord = history.GetAreaWord();
        const std::int64_t timeOffset = history.GetTimeOffset();
        log.SetLogKey(historyWord);
        log.SetTimeOffset(historyWord != 0, timeOffset);
        const BYTE stepKind = history.GetByte(CHistoryRecord::kStepKind);
        log.SetSamplesPerSecond(
            stepKind == 0 ? static_cast<WORD>(history.GetWord(CHistoryRecord::kStepMinusOne) + 1) : 0);
        const CTime time = history.GetTimeStamp().GetTime();
        log.SetHistoryTime(historyWord != 0 ? CTime(time.GetTime() + timeOffset) : time);
    } else {
        log.SetLogKey(0);
        log.SetSamplesPerSecond(sampleStep);
    }
    return kLogBuilt;
}

BYTE CLogAreaWalker::FindFirstLogRecord(DWORD lba, DWORD passCounter, BYTE formatId, DWORD areaWord,
                                        CLogRecord& out) {
    if (!Read(lba, passCounter, formatId, areaWord)) {
        return kNoLog;
    }
    CLogRecord current;
    bool found = ParseValid(Half(0), lba, passCounter, formatId, current);
    for (DWORD i = 1; i <= kNearSearchSectors && !found; ++i) {
        const DWORD sector = lba - i;
        if (!Read(sector, passCounter, formatId, areaWord)) {
            return kNoLog;
        }
        found = ParseValid(Half(1), sector, passCounter, formatId, current) ||
                ParseValid(Half(0), sector, passCounter, formatId, current);
    }
    if (!found) {
        return kNoLog;
    }
    const DWORD first = FirstRecordSector(current);
    DWORD pass = current.GetSequence();

    int level = 5;
    for (int jump = 0; jump < kLogDescentLimit; ++jump) {
        BYTE stopped = 0;
        if (m_cancel.Stopped(stopped)) {
            return stopped;
        }
        const DWORD at = static_cast<DWORD>(current.GetSectorNumber());
        DWORD probe = 0;
        for (int l = level; l >= 1 && probe == 0; --l) {
            probe = LogBackPointer(current, l);
        }
        if (probe == 0) {
            break;
        }
        if (probe > at) {
            if (level > 1) {
                --level;
                continue;
            }
            // A pointer above the record leads into the previous pass of the ring: the log began
            // before the recorder wrapped. Without a record of the log there, this is its start.
            CLogRecord earlier;
            if (!FollowIntoPreviousPass(probe, pass, formatId, areaWord, first, current, earlier)) {
                out = current;
                return kLogBuilt;
            }
            if (earlier.IsE201Record()) {
                out = earlier;
                return kLogBuilt;
            }
            pass = earlier.GetSequence();
            current = earlier;
            level = 5;
            continue;
        }
        if (!m_reader.IsSectorAvailable(probe, pass)) {
            if (level > 1) {
                --level;
                continue;
            }
            if (!PastFileStart()) {
                // The file begins here: the record read last is the first one it holds.
                out = CLogRecord();
                out.Parse(Half(0), static_cast<int>(at));
                return kLogBuilt;
            }
            probe = at;
        }
        if (!Read(probe, pass, formatId, areaWord)) {
            // A record the drive cannot read leads nowhere; a shorter pointer may lead past it.
            if (level > 1) {
                --level;
                continue;
            }
            // At the log area's first sectors, a longer pointer that leads over the area's end into
            // the previous pass passes it: the log goes on there.
            CLogRecord earlier;
            bool passed = false;
            for (int l = 5; l >= 2 && !passed; --l) {
                const DWORD over = LogBackPointer(current, l);
                passed = over > at &&
                         FollowIntoPreviousPass(over, pass, formatId, areaWord, first, current, earlier);
            }
            if (!passed) {
                break;
            }
            if (earlier.IsE201Record()) {
                out = earlier;
                return kLogBuilt;
            }
            pass = earlier.GetSequence();
            current = earlier;
            level = 5;
            continue;
        }
        CLogRecord candidate;
        bool isCandidate = false;
        for (int half = 0; half < 2 && !isCandidate; ++half) {
            isCandidate = ParseValid(Half(half), probe, pass, formatId, candidate) &&
                          FirstRecordSector(candidate) == first &&
                          candidate.GetSampleCounter() < current.GetSampleCounter();
        }
        if (isCandidate) {
            if (candidate.IsE201Record()) {
                out = candidate;
                return kLogBuilt;
            }
            current = candidate;
            continue;
        }
        if (level == 1) {
            break;
        }
        --level;
    }
    return ScanBackForFirstLogRecord(static_cast<DWORD>(current.GetSectorNumber()), pass, formatId, areaWord,
                                     out);
}

bool CLogAreaWalker::FollowIntoPreviousPass(DWORD probe, DWORD pass, BYTE formatId, DWORD areaWord,
                                            DWORD first, const CLogRecord& current, CLogRecord& earlier) {
    DWORD previous = pass - 1;
    if (pass == 0 || !m_reader.SelectRegionForLogSector(probe, previous, formatId, previous) ||
        !Read(probe, previous, formatId, areaWord)) {
        return false;
    }
    for (int half = 0; half < 2; ++half) {
        if (ParseValid(Half(half), probe, previous, formatId, earlier) && earlier.GetSequence() == previous &&
            FirstRecordSector(earlier) == first && earlier.GetSampleCounter() < current.GetSampleCounter()) {
            return true;
        }
    }
    return false;
}

BYTE CLogAreaWalker::ScanBackForFirstLogRecord(DWORD lba, DWORD passCounter, BYTE formatId, DWORD areaWord,
                                               CLogRecord& out) {
    int misses = 0;
    DWORD sector = lba;
    DWORD limit = 0;
    bool found = false;
    // The oldest record of the log read so far.
    CLogRecord oldest;
    for (DWORD i = 0; i < kNearSearchSectors && !found; ++i) {
        if (!Read(sector, passCounter, formatId, areaWord)) {
            return kNoLog;
        }
        limit = U32(Half(0), kRecordNumberOffset);
        found = ParseValid(Half(0), sector, passCounter, formatId, oldest);
        if (!found) {
            limit = U32(Half(1), kRecordNumberOffset);
            found = ParseValid(Half(1), sector, passCounter, formatId, oldest);
        }
        if (!found) {
            ++misses;
            --sector;
        }
    }
    bool haveOldest = found;
    if (!found) {
        return kNoLog;
    }

    // The record that heads the log's run: records with smaller numbers lead to it, each hop
    // costs nothing, and sectors without one count against the limit.
    DWORD pass = passCounter;
    for (int step = 1;; ++step) {
        if (misses >= kScanMissLimit) {
            return kNoLog;
        }
        if (step % kScanPollInterval == 0) {
            BYTE stopped = 0;
            if (m_cancel.Stopped(stopped)) {
                return stopped;
            }
        }
        const Sector previous = m_last;
        const DWORD previousSector = m_lastSector;
        const std::uint64_t failedBefore = m_reader.GetFailedReadCount();
        if (!Read(sector, pass, formatId, areaWord)) {
            if (haveOldest && m_reader.GetFailedReadCount() != failedBefore) {
                // The drive cannot read on: the log is listed from the oldest of its records that
                // could be read, and the load names what it lost.
                out = oldest;
                return kLogBuilt;
            }
            // The sector after it may be the first of the region or of the file.
            auto headOfRun = [&](const Sector& bytes) {
                CLogRecord record;
                if (ParseValid(HalfOf(bytes, 0), sector + 1, passCounter, formatId, record) ||
                    ParseValid(HalfOf(bytes, 1), sector + 1, pass, formatId, record)) {
                    out = record;
                    return kLogBuilt;
                }
                return kNoLog;
            };
            if (PastFileStart()) {
                if (sector + 1 != m_reader.GetCurrentRegionStart() ||
                    !Read(sector + 1, pass, formatId, areaWord)) {
                    return kNoLog;
                }
                return headOfRun(m_last);
            }
            DWORD stepped = sector - 1;
            int region = m_reader.GetCurrentRegion();
            if (!m_reader.StepAcrossRegion(stepped, pass, region)) {
                return previousSector == sector + 1 ? headOfRun(previous) : kNoLog;
            }
            m_reader.SetCurrentRegion(region);
            sector = stepped;
            ++misses;
            continue;
        }
        CLogRecord hit;
        bool isHit = false;
        for (int half = 0; half < 2 && !isHit; ++half) {
            isHit = ParseValid(Half(half), sector, pass, formatId, hit) && hit.GetSampleCounter() < limit;
        }
        if (!isHit) {
            --sector;
            ++misses;
            continue;
        }
        if (FirstRecordSector(hit) == sector) {
            out = hit;
            return kLogBuilt;
        }
        --sector;
        limit = hit.GetSampleCounter();
        oldest = hit;
        haveOldest = true;
        const DWORD pointer = LogBackPointer(hit, 1);
        if (sector < FirstRecordSector(hit) && sector < pointer) {
            // The log goes on in the previous pass of the ring.
            DWORD selected = pass;
            if (m_reader.SelectRegionForLogSector(pointer, hit.GetSequence() - 1, hit.GetFormatId(),
                                                  selected)) {
                pass = selected;
            }
        }
    }
}
