/*
 * Indexes the chosen GPS logs, links their samples to video frames recorded at the same time, and
 * then serves single samples and pictures from that index. Prepare must run first: it empties the
 * reader and collects the recording names on which LoadIndex builds. LoadIndex reads the logs in
 * order, and RecordSample finds the recording through RecordingAt and the frame and new events
 * through FindFrameAtTime. Afterwards ReadSample returns to the stored line position in the log,
 * and ReadFrame to the stored byte position in the ".vdd" file.
 */
#include "loading/file_log_reader.h"

#include "loading/binary_read_file.h"
#include "loading/file_layout_names.h"
#include "loading/file_rec_item.h"
#include "loading/frame_index_file.h"
#include "loading/progress_message.h"
#include "platform/core/app_messages.h"
#include "platform/core/text_file.h"
#include "platform/core/window_registry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <string>

namespace {

// Bounds the room reserved for a sample count that a damaged list could claim.
constexpr std::int64_t kMaxReservedSamples = 1 << 22;
// Bytes fetched per read in ReadSample; a sample that runs past one chunk continues in the next.
constexpr std::size_t kSampleReadChunk = 16 * 1024;
// Line positions are 32-bit: a log beyond that is no log a recorder wrote.
constexpr std::uint64_t kMaxLogBytes = INT32_MAX;
// The longest log line kept; a recorder's sentences are below 100 bytes.
constexpr std::size_t kMaxLogLine = 4096;

bool IsTag(std::string_view line, std::string_view tag) {
    // The comma must follow the tag directly, so "$QLDRL" does not match a line that starts
    // "$QLDRL3,".
    return line.size() > tag.size() && line.substr(0, tag.size()) == tag && line[tag.size()] == ',';
}

// The counter of the first event kind in word, as the drive reports count them.
int EventCounterOf(WORD word) {
    // A word may carry several bits and the order of these tests decides: steering and turn
    // together count as 2 only.
    if (word & kEventImpact) {
        return 0;
    }
    if (word & kEventStartOrBrake) {
        return 1;
    }
    if (word & kEventSteering) {
        return 2;
    }
    if (word & kEventTurn) {
        return 5;
    }
    if (word & kEventOneTouch) {
        return 4;
    }
    return 6;
}

} // namespace

bool CFileLogReader::Prepare(std::span<const CFileLogItem> logs, std::int64_t totalSamples) {
    // Starting from an empty reader matters because the names below are appended, as are the lists
    // LoadIndex fills.
    Close();
    if (logs.empty()) {
        return false;
    }
    mode_ = logs[0].mode;
    bool needsMpeg4 = false;
    for (const CFileLogItem& log : logs) {
        needsMpeg4 = needsMpeg4 || log.mode == kModeMpeg4;
        for (const CString& name : log.recordings) {
            // A recording named by two logs gets two numbers here; for a time inside it,
            // RecordingAt gives the higher one.
            recordingNames_.push_back(name);
        }
    }
    // This only reserves room. A count below zero reserves nothing, and more samples than reserved
    // still fit because the list grows.
    samples_.reserve(
        static_cast<std::size_t>(std::clamp<std::int64_t>(totalSamples, 0, kMaxReservedSamples)));
    maxSpeed_.assign(logs.size(), 0);
    averageSpeed_.assign(logs.size(), 0.0F);
    distance_.assign(logs.size(), 0.0);
    eventCounts_.assign(logs.size(), std::array<WORD, kEventCounters>{});
    // The first log sets the picture size the decoder is opened with, for all logs of this load.
    PictureSizeOfResolution(logs[0].resolution, preparedWidth_, preparedHeight_);
    currentWidth_ = 640;
    currentHeight_ = 480;
    if (needsMpeg4) {
        return transcoder_.OpenDecoder(preparedWidth_, preparedHeight_);
    }
    return true;
}

void CFileLogReader::ReadRecordingHeaders() {
    // The entries run parallel to recordingNames_, so the same number j finds the name, the index
    // and, in the samples, the recording. An unreadable header leaves its entry in place with
    // exists unset.
    recordings_.assign(recordingNames_.size(), RecordingIndex());
    for (std::size_t j = 0; j < recordingNames_.size(); ++j) {
        RecordingIndex& index = recordings_[j];
        CFrameRecord record;
        IndexFileHeader header;
        if (!ReadIndexHeader(record, recordingNames_[j] + ".vdx", &header)) {
            continue;
        }
        index.exists = true;
        index.version = header.version;
        index.firstCodec = header.firstCodec;
        index.start = ParseTimeFromFileName(recordingNames_[j]);
        // With several recordings, the last readable header decides this value.
        indexVersion_ = header.version;
    }
    // A recording whose index or name gives no start time covers no sample.
    validStarts_.clear();
    startsAscending_ = true;
    for (std::size_t j = 0; j < recordings_.size(); ++j) {
        const CTime start = recordings_[j].start;
        if (start.GetTime() == 0) {
            continue;
        }
        // Equal neighbouring starts still count as ascending. One step backwards switches
        // RecordingAt to its linear search.
        startsAscending_ = startsAscending_ && (validStarts_.empty() || validStarts_.back().first <= start);
        validStarts_.emplace_back(start, static_cast<std::int32_t>(j));
    }
}

void CFileLogReader::LoadRecordingIndex(RecordingIndex& index, const CString& name) {
    // Set before the check below, so that a recording without an index is not tried again for each
    // sample.
    index.loaded = true;
    if (!index.exists) {
        return;
    }
    const std::vector<BYTE> bytes = ReadIndexFileBytes(name + ".vdx");
    CFrameRecord record;
    // The record length follows the index version and has to be set before the loop, which steps
    // through the bytes by it.
    record.SetIndexRecordLength(index.version == 1 ? CFrameRecord::kIndexLengthV1
                                                   : CFrameRecord::kIndexLengthV2);
    const bool mpeg4 = index.firstCodec == 2 || index.firstCodec == 3;
    const std::uint64_t headerLength =
        mpeg4 ? CFrameRecord::kHeaderLengthMpeg4 : CFrameRecord::kHeaderLengthJpeg;
    record.SetFrameHeaderLength(headerLength);
    const std::size_t length = record.GetIndexRecordLength();
    const std::span<const BYTE> all(bytes);

    // Positions point behind the header of each block in the ".vdd" file. If the header were 100
    // bytes, blocks of 5100 and 4100 bytes would give data at 100 with 5000 bytes and at 5200 with
    // 4000 bytes.
    std::uint64_t position = headerLength;
    bool eventOpen = false;
    WORD lastWord = 0;
    std::int32_t r = 0;
    // The walk ends at the first record without the magic bytes or at a cut-off tail; what was
    // read before it stays usable.
    for (std::size_t offset = 0; offset + length <= all.size() && IsIndexRecord(all.subspan(offset, length));
         offset += length, ++r) {
        record.ParseIndexRecord(all.subspan(offset, length));
        // The first record alone supplies the resolution, which then stands for the whole
        // recording.
        if (r == 0) {
            ReadResolutionCode(record, name);
            index.resolution = record.GetResolutionCode();
        }
        const CTime time = record.GetTimeStamp().GetTime();
        const std::uint64_t size = record.GetBlockLength();
        const BYTE codec = record.GetCodec();
        // Records with another codec value give no frame but still advance r and position, so the
        // frames after them keep their right places.
        if (codec == 1 || codec == 2) {
            if (!index.frames.empty() && time < index.frames.back().time) {
                index.framesAscending = false;
            }
            // A block no longer than its header gets size 0 instead of wrapping below zero, and
            // SampleWithFrame later turns such a frame down.
            const std::int32_t dataSize =
                size > headerLength ? static_cast<std::int32_t>(size - headerLength) : 0;
            index.frames.push_back({time, position, dataSize, r});
        }
        const BYTE state = record.GetRecordingMode();
        const BYTE trigger = static_cast<BYTE>(record.GetEventBits() & 0xFF);
        // These states close the open event, so the same word seen again later counts as a new
        // event.
        if (state == 1 || state == 2) {
            eventOpen = false;
        }
        if ((trigger & kEventTriggerBits) != 0 && (state == 3 || state == 4)) {
            const WORD word = EventTypeWordOf(record);
            // An event spans many records but is listed once: the words A, A, B give two events,
            // and A, then a record of state 1, then A also give two.
            if (!eventOpen || word != lastWord) {
                lastWord = word;
                eventOpen = true;
                index.events.push_back({r, time, word});
            }
        }
        position += size;
    }
}

std::int32_t CFileLogReader::RecordingAt(CTime time) const {
    if (startsAscending_) {
        // The starts ascend in list order: the last one not later than the time has the highest number.
        const auto it = std::upper_bound(
            validStarts_.begin(), validStarts_.end(), time,
            [](CTime t, const std::pair<CTime, std::int32_t>& start) { return t < start.first; });
        return it == validStarts_.begin() ? kNoRecording : std::prev(it)->second;
    }
    // When the starts are out of order, the recording listed last among those already started
    // wins, even if another one started closer to the time.
    for (auto it = validStarts_.rbegin(); it != validStarts_.rend(); ++it) {
        if (it->first <= time) {
            return it->second;
        }
    }
    return kNoRecording;
}

std::int64_t CFileLogReader::FindFrameAtTime(int recording, CTime time, std::int32_t& frameSize,
                                             std::int32_t frameBase, WORD& eventWord) {
    // Both outputs are cleared first, so each early return leaves no frame size and no event.
    frameSize = 0;
    eventWord = 0;
    if (recording < 0 || static_cast<std::size_t>(recording) >= recordings_.size()) {
        return -1;
    }
    RecordingIndex& index = recordings_[static_cast<std::size_t>(recording)];
    // The index is read when the first sample falls into the recording; one that no sample reaches
    // costs only its header.
    if (!index.loaded) {
        LoadRecordingIndex(index, recordingNames_[static_cast<std::size_t>(recording)]);
    }
    const RecordingIndex::Frame* found = nullptr;
    // The frame wanted is the first one not earlier than the time: with frames at 10:00:00 and
    // 10:00:02, a sample at 10:00:01 gets the second. A time after the last frame finds none. The
    // binary search needs ascending times, so the other branch applies the same rule in list
    // order.
    if (index.framesAscending) {
        const auto it =
            std::lower_bound(index.frames.begin(), index.frames.end(), time,
                             [](const RecordingIndex::Frame& frame, CTime t) { return frame.time < t; });
        if (it != index.frames.end()) {
            found = &*it;
        }
    } else {
        const auto it =
            std::find_if(index.frames.begin(), index.frames.end(),
                         [time](const RecordingIndex::Frame& frame) { return frame.time >= time; });
        if (it != index.frames.end()) {
            found = &*it;
        }
    }
    // The events up to the frame found (all of them without one); those handed out before for
    // the same frame base are known already.
    const std::int32_t lastRecord = found != nullptr ? found->record : INT32_MAX;
    // A new frame base means a new log, whose samples may reach back into the same recording, so
    // its events are walked from the start again.
    if (index.eventBase != frameBase) {
        index.eventBase = frameBase;
        index.nextEvent = 0;
    }
    // nextEvent remembers how far the events were handed out, so samples moving forward in time do
    // not meet the same event twice.
    for (; index.nextEvent < index.events.size() && index.events[index.nextEvent].record <= lastRecord;
         ++index.nextEvent) {
        const RecordingIndex::Event& event = index.events[index.nextEvent];
        const std::int32_t frameNumber = frameBase + event.record;
        // Only a frame number not listed yet is added. If one sample passes several new events,
        // all are listed, but the caller receives the word of the last.
        if (eventFrameSet_.insert(frameNumber).second) {
            eventTimes_.push_back(event.time);
            eventFrames_.push_back(frameNumber);
            eventWords_.push_back(event.word);
            eventWord = event.word;
        }
    }
    if (found == nullptr) {
        return -1;
    }
    frameSize = found->size;
    return static_cast<std::int64_t>(found->position);
}

// Stores the values gathered in nmea_ as one sample, updates the totals of the log and the overall
// time range, then looks up the frame. It must run before the next sample line is parsed.
void CFileLogReader::RecordSample(std::uint32_t log, std::int32_t frameBase) {
    Sample sample;
    sample.accelX = nmea_.GetCorrectedX();
    sample.accelY = nmea_.GetCorrectedY();
    sample.accelZ = nmea_.GetCorrectedZNoGravity();
    const double kmh = nmea_.GetSpeedKmh();
    // The range is tested before the cast because converting a NaN or an oversized double to an
    // integer is undefined. The fraction is dropped: 63.9 becomes 63.
    sample.speed = (std::isfinite(kmh) && kmh > 0 && kmh < 1.0e9)
                       ? static_cast<std::uint32_t>(static_cast<std::int64_t>(kmh) & 0xFFFF)
                       : 0;
    sample.linePosition = nmea_.GetSampleTag();
    const bool fix = nmea_.GetFixQuality() != 0;
    // A fix without a valid RMC time keeps the recorder's own clock.
    sample.time = (fix && nmea_.GetUtcTime().GetTime() != 0) ? nmea_.GetUtcTime() : nmea_.GetSampleTime();
    sample.logNumber = log;
    sample.pulseCount = nmea_.GetPulseCount();
    sample.localTime = nmea_.GetSampleTime();
    sample.utcTime = nmea_.GetUtcTime();
    sample.secondText = CString::FromUtf8(nmea_.Field(NmeaField::SecondText).str());
    sample.firstText = CString::FromUtf8(nmea_.Field(NmeaField::FirstText).str());
    sample.course = nmea_.GetCourse();
    sample.gpsFlag = fix ? 4 : 0;
    // A fix at exactly 0, 0 is treated as having no position.
    if (fix && (nmea_.GetLatitude() != 0.0 || nmea_.GetLongitude() != 0.0)) {
        hasPosition_ = true;
        logHasPosition_ = true;
        // Latitude 0 marks the first position as not yet set.
        if (firstLatitude_ == 0.0) {
            firstLatitude_ = nmea_.GetLatitude();
            firstLongitude_ = nmea_.GetLongitude();
        }
        sample.latitude = nmea_.GetLatitude();
        sample.longitude = nmea_.GetLongitude();
    }
    if (sample.time.GetTime() != 0) {
        // Time 0 means not set, both for the sample and for the minimum, so it must not take part
        // in the comparison.
        if (minTime_.GetTime() == 0 || sample.time < minTime_) {
            minTime_ = sample.time;
        }
        maxTime_ = std::max(maxTime_, sample.time);
    }
    logMaxSpeed_ = std::max<WORD>(logMaxSpeed_, static_cast<WORD>(sample.speed));
    logSpeedSum_ += sample.speed;

    // This is the number the sample will have once it is appended at the end of the method.
    const auto k = static_cast<std::int32_t>(samples_.size());
    sample.recording = RecordingAt(sample.time);
    if (sample.recording != kNoRecording) {
        std::int32_t size = 0;
        WORD word = 0;
        const std::int64_t position = FindFrameAtTime(sample.recording, sample.time, size, frameBase, word);
        // Without a frame the sample keeps its initial position and size, which SampleWithFrame
        // checks before a picture is read.
        if (position >= 0) {
            sample.framePosition = static_cast<std::uint64_t>(position);
            sample.frameSize = size;
        }
        if (word != 0) {
            eventSamples_.push_back(k);
            std::array<WORD, kEventCounters>& counts = eventCounts_[log];
            WORD& count = counts[static_cast<std::size_t>(EventCounterOf(word))];
            // The counter stops at 65535 instead of wrapping round to 0.
            count = static_cast<WORD>(std::min(count + 1, 0xFFFF));
        }
    }
    samples_.push_back(std::move(sample));
}

// Reads all logs into one sample list. The result is 1 when done, 0 when a log cannot be read or
// is too long, or the poll's code when stopped; an early return leaves the entries made so far
// until Close.
BYTE CFileLogReader::LoadIndex(std::span<const CFileLogItem> logs, HWND progressWindow) {
    nmea_.ResetForLoad();
    // The boundaries hold one entry more than there are logs: 300 and 200 samples give 0, 300,
    // 500, so log l covers the samples from entry l up to entry l + 1.
    logBoundaries_.push_back(0);
    std::int64_t total = 0;
    for (const CFileLogItem& log : logs) {
        total += std::max(log.sampleCount, 0);
    }
    // Progress counts in millionths and is posted divided by 10000, as a percentage: 4000 samples
    // give a step of 250, and after 2000 of them 500000 is posted as 50. A total of 0 must not
    // reach the division.
    const std::uint64_t step = total > 0 ? 1000000u / static_cast<std::uint64_t>(total) : 0;
    minTime_ = logs.empty() ? CTime() : logs[0].firstTime;
    maxTime_ = CTime();
    ReadRecordingHeaders();
    // RecordSample writes eventCounts_ by log number without a check, so there must be room for
    // each log before the loop.
    if (eventCounts_.size() < logs.size()) {
        maxSpeed_.resize(logs.size(), 0);
        averageSpeed_.resize(logs.size(), 0.0F);
        distance_.resize(logs.size(), 0.0);
        eventCounts_.resize(logs.size(), std::array<WORD, kEventCounters>{});
    }

    for (std::size_t l = 0; l < logs.size(); ++l) {
        // The log is read line by line: memory follows its samples, not the size of the file,
        // and a file that line positions cannot address is refused.
        CTextReader reader(kMaxLogLine);
        if (!reader.Open(NativeFilePath(logs[l].path)) || reader.FileSize() > kMaxLogBytes) {
            return 0;
        }
        logPaths_.push_back(logs[l].path);
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return static_cast<BYTE>(poll);
        }
        // The number of samples before this log serves as base of its event frame numbers and
        // tells FindFrameAtTime that a new log has begun.
        const auto frameBase = static_cast<std::int32_t>(samples_.size());
        const std::size_t logStart = samples_.size();
        // The start is taken from the samples really stored, so a wrong count in one list entry
        // does not shift the progress of the logs after it.
        std::uint64_t progress = step * logStart;
        logMaxSpeed_ = 0;
        logSpeedSum_ = 0.0;
        logHasPosition_ = false;
        bool pending = false;
        const auto logNumber = static_cast<std::uint32_t>(l);
        std::string bytes;
        while (reader.ReadLine(bytes)) {
            // Polling on each line lets a long log be stopped part way.
            if (const int poll = PollCancelMessage(); poll != kPollContinue) {
                return static_cast<BYTE>(poll);
            }
            if (reader.LinePosition() > kMaxLogBytes) {
                return 0;
            }
            const auto position = static_cast<std::uint32_t>(reader.LinePosition());
            const CString line(bytes);
            const std::string_view text = line.str();
            // Each "$QLDRL" line with a valid time is one sample; the lines after it complete it.
            // A new head line or sample line ends the sample before it.
            const bool sampleLine = IsTag(text, "$QLDRL");
            // The finished sample is stored before the new line is parsed, because parsing
            // overwrites the values in nmea_. A "$QLDRL3" line ends it too, as its texts belong to
            // what follows.
            if (pending && (sampleLine || IsTag(text, "$QLDRL3"))) {
                RecordSample(logNumber, frameBase);
                pending = false;
                progress += step;
                PostProgress(progressWindow, progress / 10000);
            }
            if (sampleLine) {
                // A sample line without a valid time leaves pending false, so the lines after it
                // are parsed but produce no sample.
                pending = nmea_.ParseQldrl(line, position);
            } else if (!text.empty()) {
                nmea_.ParseLine(line, position);
            }
        }
        // ReadLine ends the loop on a read error as well as at the end of the file; this tells the
        // two apart.
        if (!reader.LastError().ok()) {
            return 0;
        }
        // The last sample of a log has no following line to end it.
        if (pending) {
            RecordSample(logNumber, frameBase);
        }
        const std::size_t count = samples_.size() - logStart;
        // 0xFFFF marks a log with neither speed nor position. A log recorded standing still with a
        // position keeps 0.
        maxSpeed_[l] = (logMaxSpeed_ == 0 && !logHasPosition_) ? 0xFFFF : logMaxSpeed_;
        averageSpeed_[l] = count > 0 ? static_cast<float>(logSpeedSum_ / static_cast<double>(count)) : 0.0F;
        logBoundaries_.push_back(static_cast<std::int32_t>(samples_.size()));
    }

    // With no spread between the times, as for a single sample, the range comes from the first and
    // last sample in list order.
    if (minTime_ < maxTime_) {
        startTime_ = minTime_;
        endTime_ = maxTime_;
    } else if (!samples_.empty()) {
        startTime_ = samples_.front().time;
        endTime_ = samples_.back().time;
    }
    return 1;
}

// Parses the lines of one sample again, so that nmea_ holds its full values and not just those
// kept in the index. It reads from the stored line position until ParseLine answers false or the
// file ends.
bool CFileLogReader::ReadSample(int sample) {
    if (sample < 0 || static_cast<std::size_t>(sample) >= samples_.size()) {
        return false;
    }
    const Sample& s = samples_[static_cast<std::size_t>(sample)];
    CBinaryReadFile file;
    if (s.logNumber >= logPaths_.size() || s.linePosition < 0 || !file.Open(logPaths_[s.logNumber])) {
        return false;
    }
    std::uint64_t offset = static_cast<std::uint64_t>(s.linePosition);
    std::string pending;
    bool first = true;
    std::vector<std::uint8_t> chunk(kSampleReadChunk);
    for (;;) {
        const std::size_t got = file.ReadAt(offset, chunk);
        offset += got;
        pending.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        // A read of 0 bytes is taken as the end of the file.
        const bool atEnd = got == 0;
        std::size_t start = 0;
        for (;;) {
            std::size_t end = pending.find('\n', start);
            if (end == std::string::npos) {
                // A line without a line feed may go on in the next chunk, so it waits; at the end
                // of the file the rest counts as a full line.
                if (!atEnd) {
                    break;
                }
                end = pending.size();
            }
            std::size_t stop = end;
            if (stop > start && pending[stop - 1] == '\r') {
                --stop;
            }
            const CString line(std::string_view(pending).substr(start, stop - start));
            start = end + 1;
            // The stored position points at the "$QLDRL" line, which has its own parser; the lines
            // after it go through ParseLine.
            if (first) {
                nmea_.ParseQldrl(line, static_cast<std::uint32_t>(s.linePosition));
                first = false;
            } else if (!nmea_.ParseLine(line, static_cast<std::uint32_t>(sample))) {
                return true;
            }
            if (atEnd && start >= pending.size()) {
                // The end of the file ends the sample as an empty line does.
                return true;
            }
        }
        // Finished lines are dropped and the unfinished rest is kept, to be completed by the next
        // chunk.
        pending.erase(0, start);
    }
}

// Gives the sample only when it has a known recording, a frame position and a size above 0;
// otherwise null. Callers rely on this when they index recordings_ and treat the size as unsigned.
const CFileLogReader::Sample* CFileLogReader::SampleWithFrame(int sample) const {
    if (sample < 0 || static_cast<std::size_t>(sample) >= samples_.size()) {
        return nullptr;
    }
    const Sample& s = samples_[static_cast<std::size_t>(sample)];
    if (s.recording == kNoRecording || static_cast<std::size_t>(s.recording) >= recordings_.size() ||
        s.framePosition == kNoFrame || s.frameSize <= 0) {
        return nullptr;
    }
    return &s;
}

bool CFileLogReader::ReadFrameBytes(int sample, std::uint32_t limit, std::vector<std::uint8_t>& data) const {
    // There is no range check here: the sample must have passed SampleWithFrame first.
    const Sample& s = samples_[static_cast<std::size_t>(sample)];
    CBinaryReadFile file;
    const auto size = static_cast<std::uint32_t>(s.frameSize);
    // The limit is tested before the buffer is sized, so a damaged index cannot demand a huge one.
    // The position is compared with the file size before the subtraction, which could otherwise
    // wrap.
    if (size > limit || !file.Open(recordingNames_[static_cast<std::size_t>(s.recording)] + ".vdd") ||
        s.framePosition > file.GetSize() || size > file.GetSize() - s.framePosition) {
        return false;
    }
    data.resize(size);
    return file.ReadExactly(s.framePosition, data);
}

bool CFileLogReader::ReadFrame(int sample) {
    frameBuffer_.clear();
    const Sample* s = SampleWithFrame(sample);
    if (s == nullptr) {
        return false;
    }
    // The codec of the whole recording decides, not that of the single frame.
    const BYTE codec = recordings_[static_cast<std::size_t>(s->recording)].firstCodec;
    return (codec == 2 || codec == 3) ? DecodeMpeg4Frame(sample) : ReadJpegFrame(sample);
}

bool CFileLogReader::ReadJpegFrame(int sample) {
    frameBuffer_.clear();
    const Sample* s = SampleWithFrame(sample);
    if (s == nullptr) {
        return false;
    }
    const RecordingIndex& index = recordings_[static_cast<std::size_t>(s->recording)];
    // This method and DecodeMpeg4Frame hand over to each other when called for the wrong codec.
    // Their conditions exclude one another, so the call cannot bounce back.
    if (index.firstCodec == 2 || index.firstCodec == 3) {
        return DecodeMpeg4Frame(sample);
    }
    PictureSizeOfResolution(index.resolution, currentWidth_, currentHeight_);
    std::vector<std::uint8_t> data;
    if (!ReadFrameBytes(sample, kMaxJpegFrame, data)) {
        return false;
    }
    // The recorder does not store the start-of-image marker in front of the frame data.
    frameBuffer_.reserve(data.size() + 2);
    frameBuffer_.assign({0xFF, 0xD8});
    frameBuffer_.insert(frameBuffer_.end(), data.begin(), data.end());
    return true;
}

bool CFileLogReader::DecodeMpeg4Frame(int sample) {
    frameBuffer_.clear();
    const Sample* s = SampleWithFrame(sample);
    if (s == nullptr) {
        return false;
    }
    if (recordings_[static_cast<std::size_t>(s->recording)].firstCodec == 1) {
        return ReadJpegFrame(sample);
    }
    std::vector<std::uint8_t> data;
    // Prepare opens the decoder only if some log has the MPEG-4 mode, so it is requested again
    // here.
    if (!ReadFrameBytes(sample, kMaxMpeg4Frame, data) ||
        !transcoder_.OpenDecoder(preparedWidth_, preparedHeight_)) {
        return false;
    }
    // The frames a sample shows are key frames: each decodes on its own.
    transcoder_.Flush();
    transcoder_.SendFrame(data, sample);
    std::int64_t shown = -1;
    bool picture = transcoder_.ReceivePicture(shown);
    // If no picture comes out at once, the end signal asks for one still held back. The flush
    // after it readies the decoder for the next frame.
    if (!picture) {
        transcoder_.SendEnd();
        picture = transcoder_.ReceivePicture(shown);
    }
    transcoder_.Flush();
    // The picture is encoded as JPEG so that frameBuffer_ has one format for both codecs. On
    // failure it is emptied, and the current picture size stays as it was.
    if (!picture || !transcoder_.EncodeJpeg(frameBuffer_)) {
        frameBuffer_.clear();
        return false;
    }
    currentWidth_ = transcoder_.PictureWidth();
    currentHeight_ = transcoder_.PictureHeight();
    return true;
}

WORD CFileLogReader::GetEventCount(int log, int counter) const {
    // A log or counter out of range reads as 0, the same as no events.
    if (log < 0 || static_cast<std::size_t>(log) >= eventCounts_.size() || counter < 0 ||
        counter >= kEventCounters) {
        return 0;
    }
    return eventCounts_[static_cast<std::size_t>(log)][static_cast<std::size_t>(counter)];
}

// Empties the lists and results of a load; Prepare calls it before each new one. The running time
// limits are not reset here because LoadIndex sets them itself.
bool CFileLogReader::Close() {
    samples_.clear();
    // Clearing alone keeps the memory of the sample list, so its release is requested as well.
    samples_.shrink_to_fit();
    maxSpeed_.clear();
    averageSpeed_.clear();
    distance_.clear();
    eventCounts_.clear();
    frameBuffer_.clear();
    transcoder_.Close();
    logPaths_.clear();
    recordingNames_.clear();
    recordings_.clear();
    validStarts_.clear();
    eventTimes_.clear();
    eventFrames_.clear();
    eventFrameSet_.clear();
    eventWords_.clear();
    eventSamples_.clear();
    logBoundaries_.clear();
    hasPosition_ = false;
    firstLatitude_ = 0.0;
    firstLongitude_ = 0.0;
    startTime_ = CTime();
    endTime_ = CTime();
    indexVersion_ = 0;
    return true;
}
