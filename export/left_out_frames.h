// What an output tells of the frames a failing card could not give it: whether a read of the
// source failed while a frame was read, the times of frames the card did not give, and the message
// that names the part an output left out, as the image backup names the part it filled with zeros.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CPlayData;
class CPlaySequence;
class CQLRecList;
class CRawCardData;

// A frame whose clock time the card gave.
struct FrameClock {
    DWORD frame = 0;
    std::int64_t time = 0;
};

// The time of frame i, which the card did not give, to the second: the recording's start and
// frame rate (a frame lasts unitSeconds / rate) place it where the clock runs evenly from the start
// through the frames read before and after it that are given; otherwise (a recording whose clock
// jumps between its areas) it is counted on from the frame read before it, or back from the one
// read after it; the start where nothing else is known.
std::int64_t UnreadFrameTime(std::int64_t start, WORD unitSeconds, WORD rate,
                             std::optional<FrameClock> before, std::optional<FrameClock> after, DWORD i);

// Whether a read of the open recording's source failed between the watch's making and the
// question (a frame read that got nothing counts as unread only then, not where the frame was
// simply missing or did not decode).
class CSourceReadWatch {
public:
    explicit CSourceReadWatch(const CPlayData& data);
    bool ReadFailed() const;

private:
    const CPlayData& m_data;
    std::uint64_t m_nErrors;
};

// Frames [first, last] of a recording (or records of a log) that an output left out because the
// card could not give them (or, for a movie, gave no more), with the frame read last before them
// where there is one.
struct LeftOutFrames {
    DWORD first = 0;
    DWORD last = 0;
    std::optional<FrameClock> before;
    // How much was left out when it is not told in seconds ("静止画5枚"); empty for seconds.
    std::string count;
    // The part runs from first to the recording's end, whose length the card no longer tells.
    bool toRecordingEnd = false;
};

// The end of the open recording that the load of the card could not read: the frames from the
// first one the list lacks to the recording's end. The list ends such a recording at the last frame
// the load found; only sectors that failed right after it, before any other listed area, tell a
// lost end from one the recorder never wrote. nullopt for a recording the load read to its end.
std::optional<LeftOutFrames> EndLostAtLoad(const CPlayData& data, BYTE type);

// The frames of the open recording (or of the extraction's piece that begins at a recording's
// start) before the first one its list gives that the load could not read: the recording's start
// header failed to read, and the list begins the recording at the first frame it found (the data
// set's frame 0), which is the recording's frame of that number. The
// outputs keep their places (the data set's frame f is the recording's frame f + this) and number
// the parts they name from the recording's start. 0 for a recording the load read from its start.
DWORD FramesLostAtStart(const CPlayData& data, BYTE type);
// The same of any listed recording of the card, an extraction's piece included (a piece that
// begins at its recording's start keeps the start header the load made up): the frames before
// the first one its first area gives that the load could not read, 0 where it read the start.
DWORD FramesLostBeforeFirstListed(const CRawCardData& card, const CQLRecList& entry);
// Whether the last load of the card failed to read the card sector; the first of the count card
// sectors from first that it failed to read.
bool IsUnreadAtLoad(const CRawCardData& card, std::uint64_t sector);
std::optional<std::uint64_t> FirstUnreadAtLoad(const CRawCardData& card, std::uint64_t first,
                                               std::uint64_t count);

// What the message says of the source of the parts: its kind and start as the lists show it, and
// how long a frame (or record) lasts: unitSeconds / rate. Parts are numbered from the recording's
// start (FramesLostAtStart), and start is the time of its frame 0.
struct LeftOutSource {
    const char* kind = "";
    CTime start;
    WORD unitSeconds = 1;
    WORD rate = 1;
};
// The open recording of type, named by the time its list entry names it where the card did not give
// its first frame.
LeftOutSource LeftOutSourceOf(const CPlayData& data, BYTE type);

// The message of an output that finished without the parts: the output's own lead sentence, then
// a line per part with the source's kind and start, and the part from-to with its length
// ("（除いた部分：10:00:10～10:00:14、4.4秒）", a part to the recording's end of a length the card
// no longer tells "（除いた部分：10:00:14～記録の終わり）"); utf8Label names what became of the parts (a
// movie that kept a part's pictures with silence for its sound: "無音にした部分").
CString LeftOutMessage(const LeftOutSource& source, const char* utf8Lead,
                       const std::vector<LeftOutFrames>& parts, const char* utf8Label = "除いた部分");

// Adds frame to the parts, as a part of its own or at the end of the last part when it follows it.
void AddLeftOutFrame(std::vector<LeftOutFrames>& parts, DWORD frame, std::optional<FrameClock> before);

// A run of records of one log of a history that the card did not give: the log's start as its
// list entry names it, the times of the run's first and last record (from the records read around
// it, as UnreadFrameTime places a frame), and how many records it holds at how many a second.
struct UnreadLogPart {
    CTime logStart;
    std::int64_t from = 0;
    std::int64_t to = 0;
    DWORD records = 0;
    BYTE rate = 1;
};
// The runs of records of a history sequence built while a read of the card failed, log by log;
// none when every read succeeded (a log may lack records the card simply does not hold).
std::vector<UnreadLogPart> UnreadLogParts(const CPlaySequence& sequence);
// What the history's load and report tell of them: that part of the history could not be read,
// and which part, a line a run ("2024/05/17 09:00:31～09:00:46"). Empty without parts.
CString UnreadLogText(const std::vector<UnreadLogPart>& parts);
// The message of an output of the history's records that left them out: the output's lead
// sentence, then a line a run with its log's start, from-to and length
// ("履歴記録 2024/05/17 09:00:00（除いた部分：09:00:31～09:00:46、16.0秒）").
CString LeftOutLogMessage(const char* utf8Lead, const std::vector<UnreadLogPart>& parts);
