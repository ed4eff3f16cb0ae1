#include "loading/unread_sectors.h"

#include "cardformat/format_block.h"
#include "loading/raw_card_data.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

void CSectorRuns::Add(std::uint64_t first, std::uint64_t end) {
    if (first >= end) {
        return;
    }
    // Joins every run that overlaps or touches [first, end).
    auto it = m_runs.upper_bound(first);
    if (it != m_runs.begin() && std::prev(it)->second >= first) {
        --it;
    }
    while (it != m_runs.end() && it->first <= end) {
        first = std::min(first, it->first);
        end = std::max(end, it->second);
        it = m_runs.erase(it);
    }
    m_runs.emplace(first, end);
}

CSectorRuns CSectorRuns::Minus(const CSectorRuns& other) const {
    CSectorRuns left;
    for (const auto& run : m_runs) {
        std::uint64_t first = run.first;
        const std::uint64_t end = run.second;
        auto it = other.m_runs.upper_bound(first);
        if (it != other.m_runs.begin() && std::prev(it)->second > first) {
            --it;
        }
        for (; it != other.m_runs.end() && it->first < end && first < end; ++it) {
            if (it->first > first) {
                left.m_runs.emplace(first, it->first);
            }
            first = std::max(first, it->second);
        }
        if (first < end) {
            left.m_runs.emplace(first, end);
        }
    }
    return left;
}

namespace {

// A run of card sectors, [first, end).
struct Span {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// The card's ring [start, last] that holds sector; empty when none does.
Span RingOf(const CFormatBlock& block, std::uint64_t sector) {
    const std::pair<FormatField, FormatField> rings[] = {
        {FormatField::normalAreaStart, FormatField::normalAreaEnd},
        {FormatField::eventAreaStart, FormatField::eventAreaEnd},
        {FormatField::logAreaStart, FormatField::logAreaEnd}};
    for (const auto& [start, last] : rings) {
        const std::uint64_t first = block.GetValue(start);
        const std::uint64_t end = std::uint64_t{block.GetValue(last)} + 1;
        if (first < end && sector >= first && sector < end) {
            return {first, end};
        }
    }
    return {};
}

// The sectors between a listed area of the card and the area the recorder wrote next in its ring
// (the one numbered after it), in ring order (over the ring's end where the ring wrapped between
// them). They held no other area: sectors the recorder left unused before the ring's end, space
// it never wrote, or the rest of the earlier area where its end header was lost.
struct AreaGap {
    const CQLAreaDat* area = nullptr;
    CSectorRuns sectors;
};

std::vector<AreaGap> GapsAfterAreas(const CRawCardData& content) {
    std::vector<AreaGap> gaps;
    if (content.GetSourceKind() != CRawCardData::kCardSource) {
        return gaps;
    }
    const CFormatBlock& block = content.GetPrimaryBlock();
    for (const CUnitArray<CQLRecList>* list : {&content.GetNormalList(), &content.GetEventList()}) {
        std::map<DWORD, const CQLAreaDat*> byNumber;
        for (const CQLRecList& recording : *list) {
            for (const CQLAreaDat& area : recording.GetAreas()) {
                byNumber.emplace(area.GetEndHeader().GetHeaderId(), &area);
            }
        }
        for (const auto& [number, earlier] : byNumber) {
            const auto next = byNumber.find(number + 1);
            if (number + 1 == 0 || next == byNumber.end()) {
                continue;
            }
            const std::uint64_t after = std::uint64_t{earlier->GetLastSector()} + 1;
            const std::uint64_t laterFirst = next->second->GetFirstSector();
            const Span ring = RingOf(block, earlier->GetFirstSector());
            if (ring.end == 0 || RingOf(block, laterFirst).first != ring.first || after > ring.end ||
                after == laterFirst) {
                continue;
            }
            AreaGap gap{earlier, {}};
            if (after < laterFirst) {
                gap.sectors.Add(after, laterFirst);
            } else {
                gap.sectors.Add(after, ring.end);
                gap.sectors.Add(ring.first, laterFirst);
            }
            gaps.push_back(std::move(gap));
        }
    }
    return gaps;
}

} // namespace

bool UnreadMayHideRecordings(const UnreadAtLoad& unread, const CRawCardData& content,
                             const CArray<ST_VSD_INF>& regions) {
    if (unread.unplaced != 0) {
        return true;
    }
    if (unread.sectors.IsEmpty()) {
        return false;
    }
    const CFormatBlock& block = content.GetPrimaryBlock();
    // What the lists account for: the sectors of each listed recording's areas (an area that runs
    // over its ring's end goes on at the ring's start), and the log ring, whose losses the load
    // names apart.
    CSectorRuns known;
    for (const CUnitArray<CQLRecList>* list : {&content.GetNormalList(), &content.GetEventList()}) {
        for (const CQLRecList& recording : *list) {
            for (const CQLAreaDat& area : recording.GetAreas()) {
                const std::uint64_t first = area.GetFirstSector();
                const std::uint64_t last = area.GetLastSector();
                if (!area.RunsOverRingEnd()) {
                    known.Add(first, last + 1);
                } else if (const Span ring = RingOf(block, first); ring.end != 0) {
                    known.Add(first, ring.end);
                    known.Add(ring.first, last + 1);
                }
            }
        }
    }
    for (const AreaGap& gap : GapsAfterAreas(content)) {
        for (const auto& [first, end] : gap.sectors.Runs()) {
            known.Add(first, end);
        }
    }
    const std::uint64_t logFirst = block.GetValue(FormatField::logAreaStart);
    const std::uint64_t logLast = block.GetValue(FormatField::logAreaEnd);
    if (logFirst != 0 && logFirst <= logLast) {
        known.Add(logFirst, logLast + 1);
    }
    // The regions where a recording may have been: the written stretches of the recording rings
    // (on the card) or the recordings of the images and copies. An unread run that begins where a
    // stretch ends (or ends where one begins) may be where the stretch went on: the search for a
    // ring's last frame takes what it cannot read for unwritten, so that a recording lost whole at
    // the newest end of a ring lies just past its stretch. Unread sectors apart from every stretch
    // lie in space that the reads around them found unwritten.
    CSectorRuns recordable;
    for (const ST_VSD_INF& region : regions) {
        if (region.regionClass != kRegionClassLog && region.firstSector < region.endSector) {
            recordable.Add(region.firstSector != 0 ? region.firstSector - 1 : 0,
                           std::uint64_t{region.endSector} + 1);
        }
    }
    // A recording ring of the card in which the scan entered no region: where it could not read
    // what tells the ring's newest pass (its start, damaged), the ring was given up with whatever
    // it holds, and each of its unread sectors may have held a recording.
    if (content.GetSourceKind() == CRawCardData::kCardSource) {
        const std::pair<FormatField, FormatField> rings[] = {
            {FormatField::normalAreaStart, FormatField::normalAreaEnd},
            {FormatField::eventAreaStart, FormatField::eventAreaEnd}};
        for (const auto& [start, last] : rings) {
            const std::uint64_t first = block.GetValue(start);
            const std::uint64_t end = std::uint64_t{block.GetValue(last)} + 1;
            if (first == 0 || first >= end) {
                continue;
            }
            const bool scanned = std::any_of(regions.begin(), regions.end(), [&](const ST_VSD_INF& region) {
                return region.regionClass != kRegionClassLog && region.firstSector < end &&
                       region.endSector > first;
            });
            if (!scanned) {
                recordable.Add(first, end);
            }
        }
    }
    // Unread sectors of a recording region that no listed recording holds.
    const CSectorRuns unaccounted = unread.sectors.Minus(known);
    return !unaccounted.Minus(unaccounted.Minus(recordable)).IsEmpty();
}

void RunAreasOnIntoUnreadRingStart(const CSectorRuns& unread, CRawCardData& content) {
    if (unread.IsEmpty() || content.GetSourceKind() != CRawCardData::kCardSource) {
        return;
    }
    // No further from the ring's end and start than a recorder's longest frame reaches.
    constexpr std::uint64_t kReach = 16384;
    const CFormatBlock& block = content.GetPrimaryBlock();
    const auto isUnread = [&](std::uint64_t sector) {
        auto it = unread.Runs().upper_bound(sector);
        return it != unread.Runs().begin() && std::prev(it)->second > sector;
    };
    std::vector<std::pair<const CQLAreaDat*, DWORD>> runOn;
    for (const AreaGap& gap : GapsAfterAreas(content)) {
        const CQLAreaDat& area = *gap.area;
        const Span ring = RingOf(block, area.GetFirstSector());
        // The gap runs over the ring's end: what is left of the ring after the area, then the
        // ring's start up to the next area, which the load could not read from its first sector.
        const auto& runs = gap.sectors.Runs();
        if (!area.GetEndHeader().IsSynthesised() || area.RunsOverRingEnd() || ring.end == 0 || runs.empty() ||
            runs.size() > 2 || runs.begin()->first != ring.first || !isUnread(ring.first)) {
            continue;
        }
        const std::uint64_t atStart = runs.begin()->second - ring.first;
        const std::uint64_t beforeEnd =
            runs.size() == 2 ? std::prev(runs.end())->second - std::prev(runs.end())->first : 0;
        if ((runs.size() == 1 || std::prev(runs.end())->second == ring.end) &&
            std::uint64_t{area.GetLastSector()} + 1 + beforeEnd == ring.end && beforeEnd <= kReach &&
            atStart <= kReach) {
            runOn.emplace_back(&area, static_cast<DWORD>(runs.begin()->second - 1));
        }
    }
    for (CUnitArray<CQLRecList>* list : {&content.GetNormalList(), &content.GetEventList()}) {
        for (CQLRecList& recording : *list) {
            for (CQLAreaDat& area : recording.GetAreas()) {
                for (const auto& [which, last] : runOn) {
                    if (which == &area) {
                        area.RunOnOverRingEnd(last);
                    }
                }
            }
        }
    }
}

void ChargeUnreadToListedRecordings(const CSectorRuns& unread, CRawCardData& content) {
    if (unread.IsEmpty()) {
        return;
    }
    const CFormatBlock& block = content.GetPrimaryBlock();
    // An area whose end header was lost ends, as listed, at its last frame that reads: what the
    // load could not read between it and the area written after it is the rest of it.
    std::map<const CQLAreaDat*, CSectorRuns> rests;
    for (AreaGap& gap : GapsAfterAreas(content)) {
        if (gap.area->GetEndHeader().IsSynthesised()) {
            rests.emplace(gap.area, std::move(gap.sectors));
        }
    }
    for (CUnitArray<CQLRecList>* list : {&content.GetNormalList(), &content.GetEventList()}) {
        for (CQLRecList& recording : *list) {
            if (recording.GetUnreadAtLoad() != 0) {
                continue;
            }
            CSectorRuns held;
            for (const CQLAreaDat& area : recording.GetAreas()) {
                if (const auto rest = rests.find(&area); rest != rests.end()) {
                    for (const auto& [first, end] : rest->second.Runs()) {
                        held.Add(first, end);
                    }
                }
            }
            for (const CQLAreaDat& area : recording.GetAreas()) {
                const std::uint64_t first = area.GetFirstSector();
                const std::uint64_t last = area.GetLastSector();
                if (!area.RunsOverRingEnd()) {
                    held.Add(first, last + 1);
                } else if (const Span ring = RingOf(block, first); ring.end != 0) {
                    held.Add(first, ring.end);
                    held.Add(ring.first, last + 1);
                }
            }
            // The unread runs the recording's sectors meet: what is left of them once its sectors
            // are taken away differs from them.
            const CSectorRuns outside = unread.Minus(held);
            std::uint64_t met = 0;
            for (const auto& [first, end] : unread.Runs()) {
                const auto it = outside.Runs().find(first);
                met += it == outside.Runs().end() || it->second != end ? 1 : 0;
            }
            recording.AddUnreadAtLoad(met);
        }
    }
}
