/*
 * Builds the description of one recording from its index and data files: mode, frame count, times,
 * length, rate and, for event recordings, a label and event word. A Start method comes first,
 * because it clears the item and reads the version and mode; an Append method then adds each
 * following file, in recording order. The methods share frameRecord, whose contents carry over
 * from one read to the next, so the order of reads matters.
 */
#include "loading/file_rec_item.h"

#include "loading/binary_read_file.h"
#include "loading/file_layout_names.h"
#include "loading/frame_index_file.h"

#include <array>
#include <vector>

namespace {

// The named bits in the order in which a label names the first one found.
struct EventName {
    WORD bit;
    const char* utf8;
};
constexpr std::array<EventName, 5> kEventNames = {{
    {kEventImpact, "衝撃"},
    {kEventStartOrBrake, "急発進/急ブレーキ"},
    {kEventSteering, "急ハンドル"},
    {kEventTurn, "急旋回"},
    {kEventOneTouch, "ワンタッチ"},
}};
constexpr const char* kPlainEventUtf8 = "イベント";
constexpr const char* kMoreEventsUtf8 = ", など";

// The name of the first named bit of word; empty when it has none.
CString FirstEventName(WORD word) {
    // Table order decides, not bit value: a word with both the steering and the turn bit is named
    // after steering.
    for (const EventName& name : kEventNames) {
        if (word & name.bit) {
            return CString::FromUtf8(name.utf8);
        }
    }
    return CString();
}

// Seconds of the date-times of the first four index records, 0 for a record that is missing or
// holds no valid time.
std::array<int, 4> FirstRecordSeconds(const CString& indexPath, std::size_t recordLength) {
    std::array<int, 4> seconds{};
    CBinaryReadFile file;
    if (!file.Open(indexPath)) {
        return seconds;
    }
    CFrameRecord record;
    record.SetIndexRecordLength(recordLength);
    std::vector<BYTE> buffer(recordLength);
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        if (!file.ReadExactly(i * recordLength, buffer) || !IsIndexRecord(buffer)) {
            // The seconds not reached stay 0, so a short file still gives four values to compare.
            break;
        }
        record.ParseIndexRecord(buffer);
        if (record.GetTimeStamp().GetTime().GetTime() != 0) {
            seconds[i] = record.GetTimeStamp().GetWord(CDateTimeWM::kSecond);
        }
    }
    return seconds;
}

} // namespace

BYTE ModeOfCodec(BYTE codec) {
    switch (codec) {
    case 1:
        return kModeJpeg;
    case 2:
    case 3:
        return kModeMpeg4;
    case 5:
    case 6:
        return kModeFurther;
    default:
        return kModeUnknown;
    }
}

// Returns the rate word of the data file, 0 when that file cannot be opened; both callers turn 0
// into one frame a second.
WORD CFileRecItem::StartFromFile(const CString& indexPath, const CString& dataPath, BYTE angleBit) {
    *this = CFileRecItem();
    IndexFileHeader header;
    ReadIndexHeader(frameRecord, indexPath, &header);
    version = header.version;
    mode = ModeOfCodec(header.firstCodec);
    CBinaryReadFile data;
    const bool dataOpen = data.Open(dataPath);
    const IndexScan scan = ScanIndexFile(frameRecord, indexPath, angleBit, dataOpen ? &data : nullptr);
    frameCount = scan.frames;

    WORD rateWord = 0;
    if (dataOpen) {
        if (scan.frames > 0 && ReadFrameHeaderAt(frameRecord, data, scan.first)) {
            startTime = FrameHeaderUtcTime(frameRecord);
        }
        if (scan.frames > 0 && ReadFrameHeaderAt(frameRecord, data, scan.last)) {
            endTime = FrameHeaderUtcTime(frameRecord);
        }
        // Rate and resolution come from what frameRecord holds after the two reads above, normally
        // the header of the last frame.
        rateWord = frameRecord.GetFramesPerSecond();
        resolution = frameRecord.GetResolutionCode();
    }
    length = ClockSeconds();
    files.Add(WithoutExtension(indexPath));
    return rateWord;
}

void CFileRecItem::AppendFile(const CString& indexPath, const CString& dataPath) {
    CBinaryReadFile data;
    const bool dataOpen = data.Open(dataPath);
    const IndexScan scan = ScanNextIndexFile(frameRecord, indexPath, dataOpen ? &data : nullptr);
    frameCount += scan.frames;
    // If the file has no frames or its last header cannot be read, the end time of the files
    // before it stays.
    if (dataOpen && scan.frames > 0 && ReadFrameHeaderAt(frameRecord, data, scan.last)) {
        endTime = FrameHeaderUtcTime(frameRecord);
    }
    length = ClockSeconds();
    files.Add(WithoutExtension(indexPath));
}

std::int64_t CFileRecItem::ClockSeconds() const {
    // A length is never negative: an end before the start, or one not read, gives none.
    if (startTime.GetTime() == 0 || endTime < startTime) {
        return 0;
    }
    // This is clock time from first to last frame, so gaps between the files count: 10:00:00 to
    // 10:02:30 gives 150.
    return (endTime - startTime).GetTotalSeconds();
}

void CFileRecItem::StartNormal(const CString& indexPath, const CString& dataPath, BYTE angleBit) {
    const WORD rateWord = StartFromFile(indexPath, dataPath, angleBit);
    frameRate = rateWord;
    // A header without a rate, or records that advance one second at a time, mean one frame a second.
    if (frameRate == 0 || (frameRecord.GetReferenceRate() == 1 && frameRate != 1)) {
        frameRate = 1;
    }
    const std::array<int, 4> s = FirstRecordSeconds(indexPath, frameRecord.GetIndexRecordLength());
    // Three neighbouring records one second apart override the header's rate. The second window
    // lets an odd first record pass: seconds 0, 11, 12, 13 fail the first test but meet the
    // second.
    if ((s[2] - s[1] == 1 && s[1] - s[0] == 1) || (s[3] - s[2] == 1 && s[2] - s[1] == 1)) {
        frameRate = 1;
    }
}

void CFileRecItem::AppendNormal(const CString& indexPath, const CString& dataPath) {
    AppendFile(indexPath, dataPath);
}

void CFileRecItem::StartEvent(const CString& indexPath, const CString& dataPath, BYTE angleBit) {
    const WORD rateWord = StartFromFile(indexPath, dataPath, angleBit);
    // The recording reader divides by the rate; an event file without one plays at one frame a second.
    frameRate = rateWord == 0 ? 1 : rateWord;
    WORD word = 0;
    int count = 0;
    // Has to follow StartFromFile, which sets the version and leaves in frameRecord the record
    // length and last event that FileEvents uses.
    FileEvents(indexPath, word, count);
    eventWord = word;
    label = FirstEventName(word);
    // A single event without a named bit leaves the label empty; two or more get the plain word
    // and then the suffix.
    if (label.IsEmpty() && count > 1) {
        label = CString::FromUtf8(kPlainEventUtf8);
    }
    if (count > 1) {
        label += CString::FromUtf8(kMoreEventsUtf8);
    }
}

void CFileRecItem::AppendEvent(const CString& indexPath, const CString& dataPath) {
    // Runs before FileEvents so that frameRecord describes this file and not the one before it.
    AppendFile(indexPath, dataPath);
    WORD word = 0;
    int count = 0;
    FileEvents(indexPath, word, count);
    eventWord |= word;
    if (label.IsEmpty()) {
        label = FirstEventName(word);
        if (label.IsEmpty()) {
            label = CString::FromUtf8(kPlainEventUtf8);
        }
        if (count > 1) {
            label += CString::FromUtf8(kMoreEventsUtf8);
        }
    } else if (count >= 1) {
        label += CString::FromUtf8(kMoreEventsUtf8);
    }
}

void CFileRecItem::FileEvents(const CString& indexPath, WORD& word, int& count) const {
    // The last record's trigger with the trailer's cause and detail in place of the record's own.
    const WORD last = EventTypeWordOf(frameRecord);
    word = 0;
    count = 0;
    if (version == 1) {
        // Version 1 takes its event from the high byte alone, so 0x0400 becomes 0x0004. The count
        // stays 0, which keeps the suffix off the label.
        word = static_cast<WORD>(last >> 8);
        return;
    }
    const std::vector<BYTE> bytes = ReadIndexFileBytes(indexPath);
    const std::size_t length = frameRecord.GetIndexRecordLength();
    CFrameRecord record;
    record.SetIndexRecordLength(length);
    const std::span<const BYTE> all(bytes);
    // Starting from 1 makes a file that opens in state 3 or 4 with a trigger count as an event at
    // its first record.
    BYTE previousState = 1;
    for (std::size_t position = 0;
         position + length <= all.size() && IsIndexRecord(all.subspan(position, length));
         position += length) {
        record.ParseIndexRecord(all.subspan(position, length));
        const BYTE state = record.GetRecordingMode();
        const BYTE trigger = static_cast<BYTE>(record.GetEventBits() & 0xFF);
        // Only a change into state 3 or 4 counts, not each record in it: triggered records with
        // states 1, 3, 3, 1, 4 give two events, and a step from 3 straight to 4 is a new one.
        if ((trigger & kEventTriggerBits) != 0 && (state == 3 || state == 4) && state != previousState) {
            word |= EventTypeWordOf(record);
            ++count;
        }
        // Updated for records without a trigger too, so a trigger that appears later within the
        // same state adds no event.
        previousState = state;
    }
    if (count == 0 && word == 0) {
        // With no event start found, the last record's word still names the recording, while the
        // count stays 0.
        word = last;
    }
}
