#include "export/left_out_frames.h"

#include "loading/card_reader.h"
#include "platform/core/ctime.h"
#include "playback/play_data.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Parts named one by one; a card that fails all over has no shorter name.
constexpr std::size_t kMostNamedParts = 5;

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

LeftOutSource LeftOutSourceOf(const CPlayData& data, BYTE type) {
    LeftOutSource source;
    source.kind = (type & 0x0F) == CPlayData::kKindEvent ? "イベント記録 " : "常時録画 ";
    source.start = data.GetStartTime(type);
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
        const std::int64_t to =
            std::max(from, UnreadFrameTime(start, unit, rate, part.before, std::nullopt, part.last));
        std::string length = part.count;
        if (length.empty()) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f秒",
                          rate > 0 ? static_cast<double>(part.last - part.first + 1) * unit / rate : 0.0);
            length = seconds;
        }
        text += "\n";
        text += source.kind;
        text += source.start.Format("%Y/%m/%d %H:%M:%S").str();
        text += "（";
        text += utf8Label;
        text += "：";
        text += CTime(from).Format("%H:%M:%S").str();
        text += "～";
        text += CTime(to).Format("%H:%M:%S").str();
        text += "、";
        text += length;
        text += "）";
        ++shown;
    }
    return CString::FromUtf8(text);
}

void AddLeftOutFrame(std::vector<LeftOutFrames>& parts, DWORD frame, std::optional<FrameClock> before) {
    if (!parts.empty() && parts.back().last + 1 == frame) {
        parts.back().last = frame;
        return;
    }
    parts.push_back(LeftOutFrames{frame, frame, before, {}});
}
