// CFileRecItem: one entry of a file-layout card's normal or event list, a run of files recorded back
// to back (each a `.vdx` frame index with its `.vdd` frame data): its times, length, frame count,
// frame rate, resolution and coding, the base paths of its files and, for event recordings, the
// event-type word and the label that names what triggered it.
#pragma once

#include "platform/core/carray.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "records/frame_record.h"

#include <cstdint>

// Bits of the event-type word that the labels name.
constexpr WORD kEventImpact = 0x0001;
constexpr WORD kEventStartOrBrake = 0x0002;
constexpr WORD kEventSteering = 0x0004;
constexpr WORD kEventTurn = 0x0008;
constexpr WORD kEventOneTouch = 0x0200;

// Coding modes of a recording, from the codec byte of its first index record.
constexpr BYTE kModeJpeg = 1;
constexpr BYTE kModeFurther = 2;
constexpr BYTE kModeMpeg4 = 3;
constexpr BYTE kModeUnknown = 255;

// The coding mode of a codec byte: 1 gives 1, 2 and 3 give 3, 5 and 6 give 2, any other 255.
BYTE ModeOfCodec(BYTE codec);

class CFileRecItem {
public:
    // Fills a new entry from its first file. angleBit (0 or 1) makes the trailer's mounting angle
    // and G offsets count even when its first text is empty.
    void StartNormal(const CString& indexPath, const CString& dataPath, BYTE angleBit);
    // Extends the entry by one file: frames, end time, length and file list.
    void AppendNormal(const CString& indexPath, const CString& dataPath);
    // As StartNormal and AppendNormal, with the event-type word and label of event recordings.
    void StartEvent(const CString& indexPath, const CString& dataPath, BYTE angleBit);
    void AppendEvent(const CString& indexPath, const CString& dataPath);

    // Time of the first frame and of the last, from the frame headers (UTC); 0 when a header could
    // not be read.
    CTime startTime;
    CTime endTime;
    std::int64_t length = 0;
    // Event entries only: what triggered the recording (code page 932).
    CString label;
    BYTE version = 0;
    BYTE mode = 0;
    std::int32_t frameCount = 0;
    // Frames per second, never 0.
    WORD frameRate = 0;
    BYTE resolution = 0;
    // As the last read left it: lengths of the first file, the trailer's angle and offsets.
    CFrameRecord frameRecord;
    // Base paths (the `.vdx` path without its extension), in recording order.
    CArray<CString> files;
    // Event entries: OR of the event-type words of the entry's files.
    WORD eventWord = 0;

private:
    // Steps shared by both starts; returns the frame-rate word of the last frame header.
    WORD StartFromFile(const CString& indexPath, const CString& dataPath, BYTE angleBit);
    void AppendFile(const CString& indexPath, const CString& dataPath);
    // Seconds from the first frame's time to the last one's; 0 when they give no length.
    std::int64_t ClockSeconds() const;
    // The event-type word and number of events of one index file.
    void FileEvents(const CString& indexPath, WORD& word, int& count) const;
};
