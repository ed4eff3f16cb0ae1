#include "export/left_out_frames.h"

#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/ctime.h"
#include "playback/play_data.h"
#include "playback/play_sequence.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>

namespace {

// Parts named one by one; a card that fails all over has no shorter name.
constexpr std::size_t kMostNamedParts = 5;
// Sectors after the last frame of a recording within which a sector the load could not read is
// taken as the recording's lost end: more than the longest frame (its blocks, data and sound).
constexpr std::uint64_t kLostEndReach = 0x10000;

std::int64_t SecondsOf(std::int64_t frames, WORD unitSeconds, WORD rate) {
    return rate > 0 ? frames * unitSeconds / rate : 0;
}

} // namespace

std::int64_t UnreadFrameTime(std::int64_t start, WORD unitSeconds, WORD rate,
                             std::optional<FrameClock> before, std::optional<FrameClock> after, DWORD i) {
    const auto even = [&](const std::optional<FrameClock>& read) {
        return !read || read->time == start + SecondsOf(read->frame, unitSeconds, rate);
    };
    if (start > 0 && even(before) && even(after)) {
        return start + SecondsOf(i, unitSeconds, rate);
    }
    if (before) {
        return before->time + SecondsOf(static_cast<std::int64_t>(i) - before->frame, unitSeconds, rate);
    }
    if (after) {
        return after->time - SecondsOf(static_cast<std::int64_t>(after->frame) - i, unitSeconds, rate);
    }
    return start;
}

namespace {

// Reads of the source that have failed so far for this thread's frames, those the data set no
// longer asks of the card included; 0 for a source not read through the card reader.
std::uint64_t SourceReadErrors(const CPlayData& data) {
    return data.GetRawCard().GetReader() != nullptr ? data.GetSourceReadFailures() : 0;
}

} // namespace

CSourceReadWatch::CSourceReadWatch(const CPlayData& data) : m_data(data), m_nErrors(SourceReadErrors(data)) {}

bool CSourceReadWatch::ReadFailed() const {
    return SourceReadErrors(m_data) != m_nErrors;
}

namespace {

// The open raw-layout recording's entry in its list (an extraction's piece included); nullptr for
// any other.
const CQLRecList* OpenRawEntry(const CPlayData& data, BYTE type) {
    const BYTE kind = type & 0x0F;
    if (!CPlayData::IsRawRecording(type) ||
        (kind != CPlayData::kKindNormal && kind != CPlayData::kKindEvent &&
         kind != CPlayData::kKindExtract)) {
        return nullptr;
    }
    const CRawCardData& card = data.GetRawCard();
    const CUnitArray<CQLRecList>& list = kind == CPlayData::kKindNormal  ? card.GetNormalList()
                                         : kind == CPlayData::kKindEvent ? card.GetEventList()
                                                                         : card.GetExtractList();
    const WORD index = data.GetSelectedIndex();
    return index < list.GetSize() && list[index].HasAreas() ? &list[index] : nullptr;
}

} // namespace

DWORD FramesLostBeforeFirstListed(const CRawCardData& card, const CQLRecList& entry) {
    if (!entry.HasAreas()) {
        return 0;
    }
    // A start header the list made up where the recorder overwrote it (or an extraction cut)
    // loses nothing; one whose own sector failed to read lost the frames before the first found.
    const CQLAreaDat& area = entry.GetAreas()[0];
    if (!area.GetStartHeader().IsSynthesised() || area.StartsAtCut()) {
        return 0;
    }
    return IsUnreadAtLoad(card, area.GetFirstSector()) ? area.GetFirstFrameId() : 0;
}

std::optional<std::uint64_t> FirstUnreadAtLoad(const CRawCardData& card, std::uint64_t first,
                                               std::uint64_t count) {
    const std::map<std::uint64_t, std::uint64_t>& unread = card.GetUnreadSectorsAtLoad().Runs();
    const auto run = unread.upper_bound(first);
    if (run != unread.begin() && std::prev(run)->second > first) {
        return first;
    }
    if (run != unread.end() && run->first - first < count) {
        return run->first;
    }
    return std::nullopt;
}

bool IsUnreadAtLoad(const CRawCardData& card, std::uint64_t sector) {
    return FirstUnreadAtLoad(card, sector, 1).has_value();
}

DWORD FramesLostAtStart(const CPlayData& data, BYTE type) {
    // A piece of the extraction keeps no count of its own of what the load could not read: the
    // sectors the load could not read tell it of every entry.
    const CQLRecList* entry = OpenRawEntry(data, type);
    if (entry == nullptr || data.GetFrameCount() == 0) {
        return 0;
    }
    return FramesLostBeforeFirstListed(data.GetRawCard(), *entry);
}

LeftOutSource LeftOutSourceOf(const CPlayData& data, BYTE type) {
    LeftOutSource source;
    source.kind = (type & 0x0F) == CPlayData::kKindEvent ? "イベント記録 " : "常時録画 ";
    source.start = data.GetStartTime(type);
    // The data set's frame 0 is not the recording's first, or the card did not give it: the list
    // names the recording by the start its headers keep.
    if (source.start.GetTime() == 0 || FramesLostAtStart(data, type) != 0) {
        if (const CQLRecList* entry = OpenRawEntry(data, type)) {
            source.start = entry->GetStartFrameTime();
        }
    }
    source.unitSeconds = data.GetFrameRateUnit();
    source.rate = data.GetFrameRate();
    return source;
}

CString LeftOutMessage(const LeftOutSource& source, const char* utf8Lead,
                       const std::vector<LeftOutFrames>& parts, const char* utf8Label) {
    std::string text = utf8Lead;
    const std::int64_t start = source.start.GetTime();
    const WORD unit = source.unitSeconds;
    const WORD rate = source.rate;
    std::size_t shown = 0;
    for (const LeftOutFrames& part : parts) {
        if (shown == kMostNamedParts) {
            text += "\n...";
            break;
        }
        const std::int64_t from = UnreadFrameTime(start, unit, rate, part.before, std::nullopt, part.first);
        // A part that runs to the recording's end has no length the card still tells.
        std::string span = "～記録の終わり";
        if (!part.toRecordingEnd) {
            const std::int64_t to =
                std::max(from, UnreadFrameTime(start, unit, rate, part.before, std::nullopt, part.last));
            std::string length = part.count;
            if (length.empty()) {
                char seconds[32];
                std::snprintf(seconds, sizeof seconds, "%.1f秒",
                              rate > 0 ? static_cast<double>(part.last - part.first + 1) * unit / rate : 0.0);
                length = seconds;
            }
            span = "～" + CTime(to).Format("%H:%M:%S").str() + "、" + length;
        }
        text += "\n";
        text += source.kind;
        text += source.start.Format("%Y/%m/%d %H:%M:%S").str();
        text += "（";
        text += utf8Label;
        text += "：";
        text += CTime(from).Format("%H:%M:%S").str();
        text += span;
        text += "）";
        ++shown;
    }
    return CString::FromUtf8(text);
}

std::optional<LeftOutFrames> EndLostAtLoad(const CPlayData& data, BYTE type) {
    if (!CPlayData::IsRawRecording(type) || data.GetFrameCount() == 0) {
        return std::nullopt;
    }
    const CRawCardData& card = data.GetRawCard();
    const std::map<std::uint64_t, std::uint64_t>& unread = card.GetUnreadSectorsAtLoad().Runs();
    const BYTE kind = type & 0x0F;
    if (unread.empty() || (kind != CPlayData::kKindNormal && kind != CPlayData::kKindEvent)) {
        return std::nullopt;
    }
    const CUnitArray<CQLRecList>& list =
        kind == CPlayData::kKindNormal ? card.GetNormalList() : card.GetEventList();
    const WORD index = data.GetSelectedIndex();
    if (index >= list.GetSize()) {
        return std::nullopt;
    }
    const CQLRecList& entry = list[index];
    // An end header read whole ends the recording where the recorder ended it.
    if (entry.GetUnreadAtLoad() == 0 || !entry.HasAreas() ||
        !entry.GetAreas()[entry.GetAreaCount() - 1].GetEndHeader().IsSynthesised()) {
        return std::nullopt;
    }
    const std::uint64_t end = entry.GetAreas()[entry.GetAreaCount() - 1].GetLastSector();
    // The first sector after the last frame found that the load could not read.
    std::optional<std::uint64_t> failed;
    auto run = unread.upper_bound(end);
    if (run != unread.begin() && std::prev(run)->second > end + 1) {
        failed = end + 1;
    } else if (run != unread.end()) {
        failed = run->first;
    }
    // Farther than the longest frame from the last one found, it is no sector of this recording.
    if (!failed || *failed - end > kLostEndReach) {
        return std::nullopt;
    }
    // Nor when another listed recording's area begins before it.
    for (const CUnitArray<CQLRecList>* other : {&card.GetNormalList(), &card.GetEventList()}) {
        for (const CQLRecList& recording : *other) {
            for (const CQLAreaDat& area : recording.GetAreas()) {
                if (area.GetFirstSector() > end && area.GetFirstSector() <= *failed) {
                    return std::nullopt;
                }
            }
        }
    }
    LeftOutFrames part;
    part.first = data.GetFrameCount() + FramesLostAtStart(data, type);
    part.last = part.first;
    part.toRecordingEnd = true;
    return part;
}

void AddLeftOutFrame(std::vector<LeftOutFrames>& parts, DWORD frame, std::optional<FrameClock> before) {
    if (!parts.empty() && parts.back().last + 1 == frame) {
        parts.back().last = frame;
        return;
    }
    parts.push_back(LeftOutFrames{frame, frame, before, {}});
}

std::vector<UnreadLogPart> UnreadLogParts(const CPlaySequence& sequence) {
    std::vector<UnreadLogPart> parts;
    if (!sequence.IsBuilt() || !sequence.ReadFailed()) {
        return parts;
    }
    for (int g = 0; g < sequence.GetSegmentCount(); ++g) {
        const long long base = sequence.GetSegmentStart(g);
        const long long end = sequence.GetSegmentStart(g + 1);
        const std::int64_t start = sequence.GetSegmentStartTime(g).GetTime();
        const BYTE rate = std::max<BYTE>(sequence.GetSegmentRate(g), 1);
        const auto clockOf = [&](long long i) {
            return FrameClock{static_cast<DWORD>(i - base), sequence.GetRecordTime(i).GetTime()};
        };
        std::optional<FrameClock> before;
        for (long long i = base; i < end;) {
            if (sequence.HasRecord(i)) {
                before = clockOf(i);
                ++i;
                continue;
            }
            long long last = i;
            while (last + 1 < end && !sequence.HasRecord(last + 1)) {
                ++last;
            }
            const std::optional<FrameClock> after =
                last + 1 < end ? std::optional<FrameClock>(clockOf(last + 1)) : std::nullopt;
            const auto first = static_cast<DWORD>(i - base);
            const auto final = static_cast<DWORD>(last - base);
            UnreadLogPart part;
            part.logStart = sequence.GetSegmentStartTime(g);
            part.from = UnreadFrameTime(start, 1, rate, before, after, first);
            // Where the clock jumps, the run's last record is counted back from the one after it.
            part.to = std::max(part.from,
                               UnreadFrameTime(start, 1, rate, after ? std::nullopt : before, after, final));
            part.records = final - first + 1;
            part.rate = rate;
            parts.push_back(part);
            i = last + 1;
        }
    }
    return parts;
}

CString UnreadLogText(const std::vector<UnreadLogPart>& parts) {
    if (parts.empty()) {
        return CString();
    }
    std::string text = "入出力エラーが発生したため、記録の一部を読み込めませんでした。\n"
                       "読み込めなかった部分:";
    std::size_t shown = 0;
    for (const UnreadLogPart& part : parts) {
        if (shown == kMostNamedParts) {
            text += "\n...";
            break;
        }
        text += "\n";
        text += CTime(part.from).Format("%Y/%m/%d %H:%M:%S").str();
        text += "～";
        text += CTime(part.to).Format("%H:%M:%S").str();
        ++shown;
    }
    return CString::FromUtf8(text);
}

CString LeftOutLogMessage(const char* utf8Lead, const std::vector<UnreadLogPart>& parts) {
    std::string text = utf8Lead;
    std::size_t shown = 0;
    for (const UnreadLogPart& part : parts) {
        if (shown == kMostNamedParts) {
            text += "\n...";
            break;
        }
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f秒", static_cast<double>(part.records) / part.rate);
        text += "\n履歴記録 ";
        text += part.logStart.Format("%Y/%m/%d %H:%M:%S").str();
        text += "（除いた部分：";
        text += CTime(part.from).Format("%H:%M:%S").str();
        text += "～";
        text += CTime(part.to).Format("%H:%M:%S").str();
        text += "、";
        text += seconds;
        text += "）";
        ++shown;
    }
    return CString::FromUtf8(text);
}
