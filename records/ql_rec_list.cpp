#include "records/ql_rec_list.h"

#include "platform/core/app_messages.h"
#include "records/damage_edge.h"
#include "records/event_labels.h"
#include "records/sensor_block.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <type_traits>

namespace {

constexpr DWORD kNoSector = 0xFFFFFFFF;

// The sensor block's date-time field (its frame information's second date-time) as local time,
// plus correction when key is non-zero and equals the block's time-correction key.
CTime CorrectedDateTime(const CSensorBlock& block, DWORD key, std::int64_t correction) {
    const CTime t = block.GetFrameInfo().GetSecondDateTime().GetTime();
    if (key != 0 && key == block.GetTimeCorrectionKey()) {
        return CTime(t.GetTime() + correction);
    }
    return t;
}

// The block's frame time, or its date-time field when the frame time is no valid time.
CTime FrameTimeOrDateTime(const CSensorBlock& block) {
    const CTime t = block.GetFrameTime();
    return t.GetTime() != 0 ? t : block.GetFrameInfo().GetSecondDateTime().GetTime();
}

// The frame information marks a triggered sample.
bool HasStatusBits(const CFrameInfoRec& info) {
    return (info.GetStatusBits() & 0x6D) != 0 || (info.GetStatusBits2() & 0x0F) != 0;
}

bool IsBlockTag(DWORD tag) {
    return tag == CSensorBlock::kTagHead || tag == CSensorBlock::kTagTail;
}

std::int32_t ClampCount(std::int64_t n) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::int32_t>::max()));
}

// Sector after s moved by delta, or empty when that leaves the 32-bit sector numbers.
std::optional<DWORD> Moved(DWORD s, std::int64_t delta) {
    const std::int64_t moved = static_cast<std::int64_t>(s) + delta;
    if (moved < 0 || moved > static_cast<std::int64_t>(kNoSector - 1)) {
        return std::nullopt;
    }
    return static_cast<DWORD>(moved);
}

// The steps a scan of reach steps has left after step.
DWORD StepsLeft(int reach, int step) {
    return step + 1 < reach ? static_cast<DWORD>(reach - step - 1) : 0;
}

} // namespace

// The card reads of one scan: the area's region, the step across regions before every read and
// the caller's sector buffer, and the look at the thread's queue once per step.
class CQLRecList::CScan {
public:
    enum class Fetch { kOk, kStepFailed, kReadFailed };

    CScan(CCardSectorReader& reader, std::span<BYTE> sector)
        : reader_(reader), sector_(sector.first(kCardSectorSize)) {}

    CCardSectorReader& Reader() { return reader_; }
    std::span<const BYTE> Sector() const { return sector_; }

    bool Begin(const CQLAreaDat& area, DWORD sector) { return Begin(area, sector, area.GetEndSequence()); }

    // The same for a sector of the area that was written in pass (the start side of an area that
    // runs over the ring's end lies in a region of the pass before the end header's); a region of
    // the end header's pass is the fallback.
    bool Begin(const CQLAreaDat& area, DWORD sector, DWORD pass) {
        CardAreaSource source = area.GetSource();
        source.sequence = pass;
        if (reader_.SelectArea(source, sector) != CCardSectorReader::kOk) {
            if (pass == area.GetEndSequence()) {
                return false;
            }
            source.sequence = area.GetEndSequence();
            if (reader_.SelectArea(source, sector) != CCardSectorReader::kOk) {
                return false;
            }
        }
        sequence_ = source.sequence;
        source_ = source;
        return true;
    }

    // Steps the sector across regions where needed and reads it into the caller's buffer. A
    // sector that cannot be read leaves zeros, which hold no record, never what a read before left.
    Fetch Read(DWORD& sector) {
        if (reader_.StepAcrossRegion(sector, sequence_) != CCardSectorReader::kOk) {
            return Fetch::kStepFailed;
        }
        const CCardSectorReader::Result result = reader_.ReadSectors(sector, 1, sector_);
        unreadable_ = result == CCardSectorReader::kReadFailed;
        if (result == CCardSectorReader::kOk) {
            return Fetch::kOk;
        }
        std::fill(sector_.begin(), sector_.end(), BYTE{0});
        return Fetch::kReadFailed;
    }
    // The last read failed because the source could not read the sector (rather than no region
    // holding it).
    bool Unreadable() const { return unreadable_; }

    // After the read at s failed: how many of the sectors that follow it (upwards, or downwards
    // with downwards set), at most span, still lie in the stretch the drive cannot read. A failed
    // read can cost a worn card's reader a second or two, so a scan passes a dead stretch in reads
    // by the doublings of its length (FindDamageEdge), as the list walk does, instead of failing on
    // each of its sectors; a lone bad sector costs one read more, of the sector the scan reads
    // next. A sector no region holds ends the stretch: the scan's own step decides there. Nothing
    // when the job was stopped, with the poll's code in stopped.
    std::optional<DWORD> DeadAfter(DWORD s, bool downwards, DWORD span, int& stopped) {
        // A probe past the end of a wrapped ring's stretch is carried into the stretch that goes
        // on after it (the ring's start), which it leaves current: the probes nearer s, and the
        // scan's own next step, are taken again from the stretch that holds s.
        bool carried = false;
        const auto back = [&] {
            if (carried) {
                reader_.SelectArea(source_, s);
                carried = false;
            }
        };
        const std::optional<std::uint64_t> edge = FindDamageEdge(span, [&](std::uint64_t distance) {
            if (const int poll = PollCancelMessage(); poll != kPollContinue) {
                stopped = poll;
                return DamageProbe::kStop;
            }
            const auto step = static_cast<std::int64_t>(distance) + 1;
            std::optional<DWORD> at = Moved(s, downwards ? -step : step);
            if (!at) {
                return DamageProbe::kReadable;
            }
            back();
            DWORD sector = *at;
            const Fetch fetch = Read(sector);
            carried = sector != *at;
            return fetch == Fetch::kReadFailed && unreadable_ ? DamageProbe::kUnreadable
                                                              : DamageProbe::kReadable;
        });
        back();
        if (!edge) {
            return std::nullopt;
        }
        return static_cast<DWORD>(*edge);
    }

    // The sector of a chunk's other end: from a tail at s back to its head, from a head forward
    // to its tail. A block count below 2 (a chunk holds a head and a tail) or an end outside
    // the source gives none, so a damaged count never sends a walk off the card.
    std::optional<DWORD> OtherEnd(DWORD s, DWORD blockCount, bool fromTail) const {
        if (blockCount < 2) {
            return std::nullopt;
        }
        const std::int64_t delta = static_cast<std::int64_t>(blockCount) - 1;
        const std::optional<DWORD> other = Moved(s, fromTail ? -delta : delta);
        if (!other || *other >= reader_.GetTotalSectors()) {
            return std::nullopt;
        }
        return other;
    }

    enum class Pairing { kPaired, kUnpaired };

    // Reads the other end block of the chunk whose end block at s is end (its tail with fromTail,
    // else its head) into other, and tells whether it is that chunk's other end of at least the
    // sequence number and of the format id. otherSector, when given, gets the other end's sector.
    // An other end that cannot be read pairs with nothing: the scans go on to the next chunk, as
    // they do past a damaged one, instead of dropping the whole recording.
    Pairing ReadOtherEnd(DWORD s, const CSensorBlock& end, bool fromTail, DWORD sequence, BYTE formatId,
                         CSensorBlock& other, DWORD* otherSector = nullptr) {
        const std::optional<DWORD> at = OtherEnd(s, end.GetBlockCount(), fromTail);
        if (!at) {
            return Pairing::kUnpaired;
        }
        if (otherSector != nullptr) {
            *otherSector = *at;
        }
        DWORD sector = *at;
        if (Read(sector) != Fetch::kOk) {
            return Pairing::kUnpaired;
        }
        other.Parse(sector_);
        const bool intact =
            fromTail ? other.IsValidD101(sequence, formatId) : other.IsValidD102(sequence, formatId);
        return intact && other.GetChunkId() == end.GetChunkId() ? Pairing::kPaired : Pairing::kUnpaired;
    }

private:
    CCardSectorReader& reader_;
    std::span<BYTE> sector_;
    DWORD sequence_ = 0;
    // The area's identity the scan began with (Begin), by which a probe returns to its stretch.
    CardAreaSource source_{};
    bool unreadable_ = false;
};

struct CQLRecList::StartInfo {
    CTime outStart;
    bool dataFlag = false;
    BYTE rateUnit = 0;
    WORD rate = 0;
};

struct CQLRecList::TriggerCollector {
    DWORD word = 0;
    BYTE status = 0;
    WORD count = 0;
    BYTE firstNumber = 255;
};

bool CQLRecList::Reset() {
    startTime_ = 0;
    endTime_ = 0;
    duration_ = 0;
    frameTotal_ = 0;
    margin_ = 0;
    areaMix_ = 0;
    eventFlags_ = 0;
    eventFlagsUnion_ = 0;
    timeKey_ = 0;
    timeCorrection_ = 0;
    frameRate_ = 0;
    extract_ = ExtractCounts();
    unreadAtLoad_ = 0;
    areas_.RemoveAll();
    precedingArea_.reset();
    return true;
}

void CQLRecList::SetPrecedingArea(const CQLAreaDat& area) {
    precedingArea_ = area;
}

const CQLAreaDat& CQLRecList::GetPrecedingArea() const {
    static const CQLAreaDat kNone;
    return precedingArea_.get() != nullptr ? *precedingArea_.get() : kNone;
}

// A recording list grows by moving its entries, never by copying every area of every entry.
static_assert(std::is_nothrow_move_constructible_v<CQLRecList>);
static_assert(std::is_nothrow_move_constructible_v<CQLAreaDat>);

bool CQLRecList::PrependArea(const CQLAreaDat& area) {
    areas_.InsertAt(0, area);
    return true;
}

bool CQLRecList::AppendAreasOf(const CQLRecList& other) {
    areas_.Append(other.areas_);
    return true;
}

bool CQLRecList::AllocateSampleBuffers(WORD count) {
    if (count == 0) {
        return false;
    }
    sampleCount_ = count;
    for (std::vector<std::int16_t>& buffer : samples_) {
        buffer.assign(std::size_t{count} * kSamplesPerFrame, 0);
    }
    return true;
}

std::span<std::int16_t> CQLRecList::GetSampleBuffer(int channel) {
    return samples_.at(static_cast<std::size_t>(channel));
}

std::span<const std::int16_t> CQLRecList::GetSampleBuffer(int channel) const {
    return samples_.at(static_cast<std::size_t>(channel));
}

int CQLRecList::ReadStartInfo(CScan& scan, StartInfo& info) {
    CQLAreaDat& firstArea = areas_[0];
    const CQLAreaDat& lastArea = areas_[areas_.GetUpperBound()];
    const DWORD sequence = firstArea.GetStartSequence();
    const BYTE formatId = firstArea.GetEndHeader().GetFormatId();
    const bool startSynthesised = firstArea.GetStartHeader().IsSynthesised();
    const DWORD firstSector = firstArea.GetFirstSector();

    // Past the start-header group of every camera, unless the start header was built by the
    // loader from the first block.
    DWORD s = firstSector;
    const BYTE groupMargin = lastArea.GetStartHeader().GetMargin();
    if (groupMargin != 0 && !startSynthesised) {
        s = Moved(firstSector, std::int64_t{groupMargin} + 1).value_or(firstSector);
    }
    if (!scan.Begin(firstArea, s, sequence)) {
        // The group may end the ring, its frames going on at the ring's start: the scan begins
        // at the group and its first read steps over the ring's end.
        if (s == firstSector || !scan.Begin(firstArea, firstSector, sequence)) {
            return 0;
        }
    }

    CSensorBlock block;
    CSensorBlock tail;
    CChunkHeader header;
    std::optional<CSensorBlock> keptHead;
    std::optional<BYTE> foundMargin;
    bool finishedWithTail = false;
    // The scan met a sector the drive could not read before it found a whole frame: the first
    // frame it found may be a later one than the recording's first.
    bool firstLost = false;
    // The first frame is often longer than the steps of the scan: where its head block cannot be
    // read (or was zero-filled by a backup) the scan goes on to the next whole frame, so that one
    // lost sector does not hide the whole recording.
    for (int step = 0; step < kMaxScanSteps || (!keptHead && step < kMaxFrameSearchSteps); ++step) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        if (s > lastArea.GetLastSector() && sequence >= lastArea.GetEndSequence()) {
            break;
        }
        CScan::Fetch fetch = scan.Read(s);
        if (fetch == CScan::Fetch::kStepFailed && s > firstArea.GetLastSector()) {
            break;
        }
        if (fetch == CScan::Fetch::kStepFailed) {
            return 0;
        }
        // A sector that cannot be read holds no frame this scan can take: the next one may.
        block.Parse(scan.Sector());
        if (step == 0 && !block.IsValid() && !startSynthesised && s != firstSector) {
            s = firstSector;
            fetch = scan.Read(s);
            if (fetch == CScan::Fetch::kStepFailed) {
                return 0;
            }
            block.Parse(scan.Sector());
        }
        const bool unreadable = fetch == CScan::Fetch::kReadFailed && scan.Unreadable();

        if (block.IsValidD101(sequence, formatId)) {
            const CScan::Pairing pairing = scan.ReadOtherEnd(s, block, false, sequence, formatId, tail);
            if (pairing == CScan::Pairing::kPaired) {
                if (!keptHead) {
                    keptHead = block;
                }
                if (tail.GetFrameInfo().GetChunkType() == 0) {
                    info.rateUnit = tail.GetFrameInfo().GetRateUnit();
                    info.rate = tail.GetFrameInfo().GetFrameRate();
                    firstArea.SetFirstFrameId(tail.GetBlockId());
                    finishedWithTail = true;
                    break;
                }
                // A chunk of a further camera: on to the next chunk.
                const std::optional<DWORD> next = Moved(s, block.GetBlockCount());
                if (!next) {
                    break;
                }
                s = *next;
                continue;
            }
        } else {
            header.Parse(scan.Sector());
            if (header.IsStartTag() && header.IsValidStart(sequence, formatId) && !foundMargin) {
                foundMargin = header.GetMargin();
            }
        }
        std::int64_t advance = 1;
        if (unreadable) {
            firstLost = firstLost || !keptHead;
            // The stretch the drive cannot read is passed within the scan's reach: its steps and,
            // on a ring that does not wrap within the recording, the last area's end.
            DWORD span = StepsLeft(keptHead ? kMaxScanSteps : kMaxFrameSearchSteps, step);
            if (sequence >= lastArea.GetEndSequence() && s < lastArea.GetLastSector()) {
                span = std::min(span, lastArea.GetLastSector() - s);
            }
            int stopped = 0;
            const std::optional<DWORD> dead = scan.DeadAfter(s, false, span, stopped);
            if (!dead) {
                return stopped;
            }
            advance += *dead;
            step += static_cast<int>(*dead);
        }
        const std::optional<DWORD> next = Moved(s, advance);
        if (!next) {
            break;
        }
        s = *next;
    }

    if (!finishedWithTail) {
        if (!keptHead) {
            return 0;
        }
        info.rateUnit = keptHead->GetFrameInfo().GetRateUnit();
        info.rate = keptHead->GetFrameInfo().GetFrameRate();
        firstArea.SetFirstFrameId(keptHead->GetBlockId());
    }
    const CSensorBlock& finished = finishedWithTail ? tail : *keptHead;
    firstChunkId_ = finished.GetChunkId();
    margin_ = foundMargin.value_or(groupMargin);
    startFlagByte_ = finished.GetByte(CSensorBlock::kStartFlag);
    startWord_ = finished.GetWord(CSensorBlock::kStartWord);
    info.dataFlag = finished.HasData();

    const CAreaHeader& lastEnd = lastArea.GetEndHeader();
    const DWORD key = lastEnd.GetTimeCorrectionKey();
    if (key != 0) {
        timeKey_ = key;
    }
    if (finished.GetTimeCorrectionKey() == key) {
        timeCorrection_ = lastEnd.GetTimeCorrection();
        startTime_ = finished.GetTimeAt(key, timeCorrection_);
        info.outStart = CorrectedDateTime(finished, key, timeCorrection_);
    } else if (finished.IsValid()) {
        // Under a foreign key only a head block gives the start; a tail leaves the times unset.
        startTime_ = FrameTimeOrDateTime(finished);
        info.outStart = finished.GetFrameInfo().GetSecondDateTime().GetTime();
    }
    // Where the recording's first frame could not be read, the frame found tells when the part
    // that could be read begins, not when the recording did (a recording of which only its last
    // frame reads would be listed a second before the next one, with no length): the start its
    // first area's header keeps stands in, the time the open names the recording by.
    if (firstLost) {
        const CAreaHeader& header = firstArea.GetEndHeader();
        if (const CTime stored = header.GetStartTime(timeKey_); stored.GetTime() != 0) {
            startTime_ = stored;
            info.outStart = stored;
        }
    }
    return 1;
}

int CQLRecList::ReadEndInfo(CScan& scan, CTime& outEnd) {
    const CQLAreaDat& lastArea = areas_[areas_.GetUpperBound()];
    // The last frame of an area over the ring's end may lie before the end, in the pass of its
    // start header (only the end headers went on at the ring's start).
    const DWORD sequence = lastArea.GetStartSequence();
    const BYTE formatId = lastArea.GetEndHeader().GetFormatId();
    const bool endSynthesised = lastArea.GetEndHeader().IsSynthesised();
    const DWORD lastSector = lastArea.GetLastSector();

    // Before the end-header group of every camera, unless the end header was built by the
    // loader from the last block.
    DWORD s = lastSector;
    const BYTE groupMargin = lastArea.GetStartHeader().GetMargin();
    if (groupMargin != 0 && !endSynthesised) {
        s = Moved(lastSector, -(std::int64_t{groupMargin} + 1)).value_or(lastSector);
    }
    if (!scan.Begin(lastArea, s)) {
        s = lastSector;
        if (!scan.Begin(lastArea, s)) {
            return 0;
        }
    }

    CSensorBlock block;
    CSensorBlock head;
    // As at the start: past a last frame whose tail cannot be read, longer than the usual steps,
    // to the whole frame before it, within the area.
    const DWORD areaFirst = lastArea.GetFirstSector();
    for (int step = 0; step < kMaxScanSteps || (step < kMaxFrameSearchSteps && s > areaFirst); ++step) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        // A sector that cannot be read holds no frame: the scan goes on before it.
        CScan::Fetch fetch = scan.Read(s);
        if (fetch == CScan::Fetch::kStepFailed) {
            return 0;
        }
        block.Parse(scan.Sector());
        if (step == 0 && !block.IsIntactD102() && !endSynthesised && s != lastSector) {
            s = lastSector;
            fetch = scan.Read(s);
            if (fetch == CScan::Fetch::kStepFailed) {
                return 0;
            }
            block.Parse(scan.Sector());
        }
        const bool unreadable = fetch == CScan::Fetch::kReadFailed && scan.Unreadable();
        if (block.IsValidD102(sequence, formatId)) {
            const CScan::Pairing pairing = scan.ReadOtherEnd(s, block, true, sequence, formatId, head);
            if (pairing == CScan::Pairing::kPaired) {
                lastChunkId_ = head.GetChunkId();
                endTime_ =
                    timeKey_ != 0 ? head.GetTimeAt(timeKey_, timeCorrection_) : FrameTimeOrDateTime(head);
                outEnd = CorrectedDateTime(head, timeKey_, timeCorrection_);
                return 1;
            }
        }
        std::int64_t back = 1;
        if (unreadable) {
            // The stretch the drive cannot read is passed within the scan's reach: its first steps
            // wherever they lead, and the area's first sector for the longer search.
            DWORD span = StepsLeft(kMaxScanSteps, step);
            if (s > areaFirst) {
                span = std::max(span, std::min(StepsLeft(kMaxFrameSearchSteps, step), s - areaFirst));
            }
            int stopped = 0;
            const std::optional<DWORD> dead = scan.DeadAfter(s, true, std::min(span, s), stopped);
            if (!dead) {
                return stopped;
            }
            back += *dead;
            step += static_cast<int>(*dead);
        }
        const std::optional<DWORD> previous = Moved(s, -back);
        if (!previous) {
            return 0;
        }
        s = *previous;
    }
    return 0;
}

std::int64_t CQLRecList::StoredCount(int i) {
    const CQLAreaDat& firstArea = areas_[0];
    const CQLAreaDat& area = areas_[i];
    const bool copies = firstArea.GetLayoutMode() == 3;
    if (area.GetFrameCount() == 0 || copies) {
        return 0;
    }
    if (i == 0) {
        // A start header the loader made up leaves the area's first frames unknown; one made up
        // where the extraction cut a recording does not. The frames the loader found behind it
        // are the main camera's all the same: the count walk starts below the other camera's end
        // header, as for the intact area, rather than taking that camera's count for the area's.
        if (area.GetStartHeader().IsSynthesised() && !area.StartsAtCut()) {
            areaMix_ = 1;
            return 0;
        }
        areaMix_ = 1;
        const DWORD mark = area.GetEndHeader().GetPositionMark();
        const DWORD firstId = area.GetFirstFrameId();
        return mark > firstId ? std::int64_t{mark} - firstId : area.GetFrameCount();
    }
    if (margin_ != 0 && area.GetEndHeader().IsSynthesised()) {
        return 0;
    }
    areaMix_ |= 1;
    return area.GetFrameCount();
}

int CQLRecList::FindFirstFrameId(CScan& scan, DWORD& id) {
    const CQLAreaDat& firstArea = areas_[0];
    const DWORD sequence = firstArea.GetStartSequence();
    const BYTE formatId = firstArea.GetEndHeader().GetFormatId();
    id = 0;
    DWORD s = firstArea.GetFirstSector();
    if (!scan.Begin(firstArea, s, sequence)) {
        return 0;
    }
    CSensorBlock head;
    CSensorBlock tail;
    for (int step = 0; step < kMaxScanSteps; ++step) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        const CScan::Fetch fetch = scan.Read(s);
        if (fetch == CScan::Fetch::kStepFailed) {
            return 0;
        }
        const DWORD tag = CSensorBlock::TagOf(scan.Sector());
        if (tag == CChunkHeader::kTagEnd || tag == CChunkHeader::kTagEndNext) {
            break;
        }
        head.Parse(scan.Sector());
        std::int64_t advance = 1;
        if (fetch == CScan::Fetch::kReadFailed && scan.Unreadable()) {
            int stopped = 0;
            const std::optional<DWORD> dead =
                scan.DeadAfter(s, false, StepsLeft(kMaxScanSteps, step), stopped);
            if (!dead) {
                return stopped;
            }
            advance += *dead;
            step += static_cast<int>(*dead);
        } else if (head.IsValidD101(sequence, formatId)) {
            const CScan::Pairing pairing =
                scan.ReadOtherEnd(s, head, false, head.GetSequence(), head.GetFormatId(), tail);
            if (pairing == CScan::Pairing::kPaired) {
                if (head.GetFrameInfo().GetChunkType() != 0) {
                    id = head.GetBlockId();
                    return 1;
                }
                advance = head.GetBlockCount();
            }
        }
        const std::optional<DWORD> next = Moved(s, advance);
        if (!next) {
            break;
        }
        s = *next;
    }
    return 1;
}

int CQLRecList::ScanAreaBlockTriggers(CScan& scan, int i, TriggerCollector& triggers, bool& found) {
    const CQLAreaDat& area = areas_[i];
    const DWORD sequence = area.GetStartSequence();
    const BYTE formatId = area.GetEndHeader().GetFormatId();
    found = false;
    DWORD s = area.GetFirstSector();
    if (!scan.Begin(area, s, sequence)) {
        return 0;
    }
    CSensorBlock head;
    CSensorBlock tail;
    for (int step = 0; step < kMaxScanSteps; ++step) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        const CScan::Fetch fetch = scan.Read(s);
        if (fetch == CScan::Fetch::kStepFailed) {
            return 0;
        }
        if (fetch == CScan::Fetch::kReadFailed && scan.Unreadable()) {
            int stopped = 0;
            const std::optional<DWORD> dead =
                scan.DeadAfter(s, false, StepsLeft(kMaxScanSteps, step), stopped);
            if (!dead) {
                return stopped;
            }
            const std::optional<DWORD> next = Moved(s, std::int64_t{*dead} + 1);
            if (!next) {
                break;
            }
            s = *next;
            step += static_cast<int>(*dead);
            continue;
        }
        head.Parse(scan.Sector());
        if (head.IsValidD101(sequence, formatId) && HasStatusBits(head.GetFrameInfo())) {
            const CScan::Pairing pairing = scan.ReadOtherEnd(s, head, false, sequence, formatId, tail);
            if (pairing == CScan::Pairing::kPaired) {
                const CFrameInfoRec& info = head.GetFrameInfo();
                AccumulateTrigger(area.GetRegionTag(), info.GetTriggerWord(), info.GetStatusBits(),
                                  info.GetTriggerNumber(), triggers);
                found = true;
                return 1;
            }
        }
        const std::optional<DWORD> next = Moved(s, 1);
        if (!next) {
            break;
        }
        s = *next;
    }
    return 1;
}

int CQLRecList::CountAreaFrames(CScan& scan, int i, std::int64_t& n) {
    return WalkArea(scan, i, n, nullptr);
}

int CQLRecList::ScanAreaTriggers(CScan& scan, int i, std::int64_t& n, TriggerCollector& triggers) {
    return WalkArea(scan, i, n, &triggers);
}

int CQLRecList::WalkArea(CScan& scan, int i, std::int64_t& n, TriggerCollector* triggers) {
    CQLAreaDat& area = areas_[i];
    const bool firstArea = i == 0;
    const bool copies = area.GetLayoutMode() == 3;
    const DWORD sequence = area.GetEndSequence();
    const BYTE formatId = area.GetEndHeader().GetFormatId();
    const DWORD firstId = area.GetFirstFrameId();
    const bool endSynthesised = area.GetEndHeader().IsSynthesised();
    // The stored end mark less the first frame id, for the first area when that is smaller.
    const auto fromMark = [&](DWORD mark) -> std::int64_t {
        return (firstArea && firstId < mark) ? std::int64_t{mark} - firstId : std::int64_t{mark};
    };

    // With a stored count in hand the walk starts below the last camera's end header; an area
    // of one camera has no such header to step over.
    DWORD s = area.GetLastSector();
    if ((areaMix_ & 1) != 0 && !copies && margin_ != 0) {
        s = Moved(s, -1).value_or(s);
    }
    if (!scan.Begin(area, s)) {
        return 0;
    }

    BYTE marks = 0;
    const auto addMark = [&](BYTE value) {
        marks |= value;
        if (triggers) {
            areaMix_ |= value;
        }
    };
    bool triggerTaken = false;
    const auto blockTriggers = [&]() -> int {
        bool found = false;
        const int result = ScanAreaBlockTriggers(scan, i, *triggers, found);
        triggerTaken = found;
        if (result == 1 && !scan.Begin(area, s)) {
            return 0;
        }
        return result;
    };

    CChunkHeader header;
    CSensorBlock block;
    CSensorBlock other;
    bool walkEnded = false;
    for (int step = 0; step < kMaxScanSteps && !walkEnded; ++step) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        const CScan::Fetch fetch = scan.Read(s);
        if (fetch == CScan::Fetch::kStepFailed) {
            break;
        }
        std::optional<DWORD> previous = Moved(s, -1);
        if (fetch == CScan::Fetch::kReadFailed) {
            if (scan.Unreadable()) {
                int stopped = 0;
                const std::optional<DWORD> dead =
                    scan.DeadAfter(s, true, std::min(StepsLeft(kMaxScanSteps, step), s), stopped);
                if (!dead) {
                    return stopped;
                }
                previous = Moved(s, -(std::int64_t{*dead} + 1));
                step += static_cast<int>(*dead);
            }
            if (!previous) {
                break;
            }
            s = *previous;
            continue;
        }
        const DWORD tag = CSensorBlock::TagOf(scan.Sector());
        header.Parse(scan.Sector());

        if (header.IsValidEnd(sequence, formatId)) {
            if (triggers && !triggerTaken && header.GetKind() == 3) {
                const CFrameInfoRec& info = header.GetFrameInfo();
                if (HasStatusBits(info)) {
                    AccumulateTrigger(area.GetRegionTag(), info.GetTriggerWord(), info.GetStatusBits(),
                                      info.GetTriggerNumber(), *triggers);
                    triggerTaken = true;
                } else if (info.GetTriggerWord() == 0 && info.GetStatusBits() == 0) {
                    if (const int result = blockTriggers(); result != 1) {
                        return result;
                    }
                }
            }
            // A count the area cannot hold is damage, passed over like a header without one.
            const DWORD mark = header.PositionMarkFitsArea() ? header.GetPositionMark() : 0;
            if (header.GetChannel() != 0) {
                if (mark != 0 && !copies) {
                    DWORD h = 0;
                    if (firstArea) {
                        if (const int result = FindFirstFrameId(scan, h); result != 1) {
                            return result;
                        }
                    }
                    const std::int64_t needed = std::int64_t{mark} - h;
                    if (needed > 0 && std::int64_t{area.GetFrameCount()} < needed - 1) {
                        n = firstArea ? needed : std::int64_t{mark};
                        area.GetEndHeader().SetPositionMark(mark);
                        area.SetFrameCount(ClampCount(n));
                    }
                    addMark(2);
                    break;
                }
                if (mark == 0 && !endSynthesised && !copies) {
                    break;
                }
            } else if (mark != 0 && !copies) {
                addMark(1);
            }
        } else if (IsBlockTag(tag) && !(triggers && tag == CSensorBlock::kTagHead)) {
            const bool fromTail = tag == CSensorBlock::kTagTail;
            block.Parse(scan.Sector());
            if (triggers && fromTail && !triggerTaken && s == area.GetLastSector()) {
                if (const int result = blockTriggers(); result != 1) {
                    return result;
                }
            }
            // The frames of an area over the ring's end before the end were written in the pass
            // of its start header.
            const DWORD least = area.GetStartSequence();
            const bool intact =
                fromTail ? block.IsValidD102(least, formatId) : block.IsValidD101(least, formatId);
            DWORD otherSector = 0;
            // A chunk whose other end cannot be read is passed over like one without it.
            if (intact && scan.ReadOtherEnd(s, block, fromTail, least, formatId, other, &otherSector) ==
                              CScan::Pairing::kPaired) {
                const DWORD mark = area.GetEndHeader().GetPositionMark();
                if (block.GetFrameInfo().GetChunkType() != 0) {
                    const bool hadMainCamera = (marks & 1) != 0;
                    addMark(2);
                    if (hadMainCamera) {
                        if (mark != 0) {
                            n = fromMark(mark);
                        }
                        if (n == 0) {
                            const DWORD id = block.GetBlockId();
                            n = (firstArea && firstId <= id) ? std::int64_t{id} + 1 - firstId
                                                             : std::int64_t{id} + 1;
                            area.GetEndHeader().SetPositionMark(id + 1);
                            area.SetFrameCount(ClampCount(n));
                        }
                        walkEnded = true;
                    }
                } else {
                    addMark(1);
                    if (marks == 3) {
                        if (n == 0 && mark != 0) {
                            n = fromMark(mark);
                        }
                        walkEnded = true;
                    }
                }
                const DWORD chunkHead = fromTail ? otherSector : s;
                previous = Moved(chunkHead, -1);
            }
        } else if (tag == CChunkHeader::kTagStart || tag == CChunkHeader::kTagStartNext) {
            break;
        }
        if (!previous) {
            break;
        }
        s = *previous;
    }

    // An end header the loader made up for an area whose last frame is torn has no trigger of its
    // own on the card: the area's start header names the same trigger.
    if (triggers && !triggerTaken && endSynthesised) {
        const CAreaHeader& start = area.GetStartHeader();
        const CFrameInfoRec& info = start.GetFrameInfo();
        if (!start.IsSynthesised() && HasStatusBits(info)) {
            AccumulateTrigger(area.GetRegionTag(), info.GetTriggerWord(), info.GetStatusBits(),
                              info.GetTriggerNumber(), *triggers);
        }
    }
    areaMix_ |= marks;
    if (n == 0) {
        const DWORD mark = area.GetEndHeader().GetPositionMark();
        if (mark != 0) {
            if (firstArea && firstId < mark) {
                n = std::int64_t{mark} - firstId;
            } else {
                n = area.IsInRegionEnd() ? area.GetFrameCount() : std::int64_t{mark};
            }
        }
    }
    return 1;
}

void CQLRecList::AccumulateTrigger(std::int32_t regionTag, DWORD word, BYTE status, BYTE number,
                                   TriggerCollector& triggers) {
    if (triggers.count != 0) {
        eventFlags_ |= kFlagFurtherTrigger;
        eventFlagsUnion_ |= word;
        if ((status & triggers.status) != 0 && (triggers.status & 0x4) != 0 && (triggers.word & word) == 0) {
            eventFlags_ |= kFlagKeyLeftOn;
        }
    }
    triggers.word |= word;
    triggers.status |= status;
    if (regionTag == kNumberedTriggerRegionTag) {
        // Only the low four bits name a trigger: a larger number read from the card must not
        // shift the bit out of the word.
        const DWORD bit = DWORD{1} << (15 - (number & 0x0F));
        if (triggers.firstNumber == 255) {
            triggers.firstNumber = number;
            eventFlags_ = bit;
        } else {
            eventFlags_ |= (eventFlags_ & bit) != 0 ? bit << 16 : bit;
        }
        eventFlagsUnion_ |= eventFlags_;
    } else {
        if (eventFlags_ == 0) {
            eventFlags_ = word;
            if (word == 0 && status == 4) {
                word = kFlagKeyLeftOn;
                eventFlags_ = kFlagKeyLeftOn;
            }
        }
        if (eventFlagsUnion_ == 0) {
            eventFlagsUnion_ = word;
        }
    }
    if (word != 0) {
        ++triggers.count;
    }
}

void CQLRecList::SetEventLabel(const TriggerCollector& triggers) {
    const DWORD w = triggers.word;
    bool matched = false;
    for (const EventTriggerName& name : EventTriggerNames()) {
        if ((w & name.bit) == 0) {
            continue;
        }
        matched = true;
        if (name.bit == 0x100 && areas_[0].GetRegionTag() == kNumberedTriggerRegionTag) {
            label_ = ((triggers.status & 0x20) != 0 && triggers.firstNumber != 255)
                         ? CStringFormat("%d", 15 - (triggers.firstNumber & 0x0F))
                         : CString();
        } else {
            label_ = name.name;
        }
        break;
    }
    if (!matched) {
        if ((triggers.status & 0x4) != 0) {
            label_ = CString::FromUtf8("ワンタッチ");
            eventFlags_ |= kFlagOneTouch;
        } else {
            label_ = CString::FromUtf8("イベント");
            eventFlags_ |= kFlagNoTrigger;
            eventFlagsUnion_ |= kFlagNoTrigger;
        }
    }
    static const CString kAndMore = CString::FromUtf8(", など");
    if (triggers.count >= 2) {
        label_ += kAndMore;
        if ((triggers.status & 0x4) != 0) {
            eventFlags_ |= kFlagOneTouch;
        }
    } else if (std::popcount(w & 0xFFFF) > 1) {
        label_ += kAndMore;
    }
}

int CQLRecList::CountAll(CCardSectorReader& reader, std::span<BYTE> sector, TriggerCollector* triggers) {
    if (areas_.IsEmpty() || sector.size() < kCardSectorSize) {
        return 0;
    }
    CScan scan(reader, sector);
    StartInfo info;
    if (const int result = ReadStartInfo(scan, info); result != 1) {
        return result;
    }
    CTime outEnd;
    if (const int result = ReadEndInfo(scan, outEnd); result != 1) {
        return result;
    }

    areaMix_ = 0;
    std::int64_t total = 0;
    const bool copies = areas_[0].GetLayoutMode() == 3;
    for (int i = 0; i < areas_.GetSize(); ++i) {
        std::int64_t n = StoredCount(i);
        // A start header made up for one that was lost leaves the stored count unknown: the
        // area's frames are counted instead of listing a recording without frames.
        const bool uncounted =
            n == 0 && i == 0 && areas_[0].GetStartHeader().IsSynthesised() && !areas_[0].StartsAtCut();
        if (triggers) {
            if (const int result = ScanAreaTriggers(scan, i, n, *triggers); result != 1) {
                return result;
            }
        } else if (margin_ != 0 || copies || uncounted) {
            if (const int result = CountAreaFrames(scan, i, n); result != 1) {
                return result;
            }
        }
        areas_[i].SetStartFrame(ClampCount(total));
        total += std::max<std::int64_t>(n, 0);
    }
    frameTotal_ = ClampCount(total);

    if (!triggers) {
        duration_ = (info.outStart.GetTime() != 0 && outEnd.GetTime() != 0)
                        ? (outEnd - info.outStart).GetTotalSeconds()
                        : 0;
        if (info.rate != 0) {
            // Counted in 64 bits so that a large frame total per hour cannot wrap.
            const std::uint64_t frames = static_cast<std::uint32_t>(frameTotal_);
            std::int64_t counted = 0;
            switch (info.rateUnit) {
            case 1:
                counted = static_cast<std::int64_t>(frames / info.rate);
                break;
            case 2:
                counted = info.dataFlag ? static_cast<std::int64_t>(frames)
                                        : static_cast<std::int64_t>(frames * 60 / info.rate);
                break;
            case 3:
                counted = info.dataFlag ? static_cast<std::int64_t>(frames)
                                        : static_cast<std::int64_t>(frames * 3600 / info.rate);
                break;
            default:
                break;
            }
            if (copies) {
                if (duration_ <= 0) {
                    duration_ = counted;
                }
            } else {
                const bool agrees = duration_ > 0 && duration_ - kDurationTolerance <= counted &&
                                    counted <= duration_ + kDurationTolerance;
                if (!agrees) {
                    duration_ = counted;
                }
            }
        }
        frameRate_ = info.rateUnit == 1 ? info.rate : 1;
    }
    if (margin_ == 0 && areaMix_ == 3) {
        margin_ = 1;
    }
    regionTag_ = static_cast<std::int32_t>(reader.GetCurrentRegionTag());
    if (triggers) {
        SetEventLabel(*triggers);
    }
    return 1;
}

int CQLRecList::CountFrames(CCardSectorReader& reader, std::span<BYTE> sector) {
    return CountAll(reader, sector, nullptr);
}

int CQLRecList::CountFramesAndEventKind(CCardSectorReader& reader, std::span<BYTE> sector) {
    TriggerCollector triggers;
    return CountAll(reader, sector, &triggers);
}

std::uint64_t CQLRecList::GetAreaFirstByte(int area) const {
    return static_cast<std::uint64_t>(areas_[area].GetFirstSector()) * kCardSectorSize;
}

std::uint64_t CQLRecList::GetAreaLastByte(int area) const {
    return static_cast<std::uint64_t>(areas_[area].GetLastSector()) * kCardSectorSize + (kCardSectorSize - 1);
}

DWORD CQLRecList::GetNumber() const {
    return areas_.IsEmpty() ? 0 : areas_[0].GetEndHeader().GetRecordingId();
}

std::uint64_t CQLRecList::GetByteSize() const {
    if (areas_.IsEmpty()) {
        return 0;
    }
    const DWORD first = areas_[0].GetFirstSector();
    const DWORD last = areas_[areas_.GetSize() - 1].GetLastSector();
    if (first < last) {
        return (static_cast<std::uint64_t>(last) - first + 1) * kCardSectorSize;
    }
    std::uint64_t total = 0;
    for (const CQLAreaDat& area : areas_) {
        if (area.GetLastSector() >= area.GetFirstSector()) {
            total += (static_cast<std::uint64_t>(area.GetLastSector()) - area.GetFirstSector() + 1) *
                     kCardSectorSize;
        }
    }
    return total;
}
