// Where the person-detection dialog takes its reference picture from: a recording of the card,
// read into the loaded data set, and one of its frames as the JPEG pictures of its cameras. The
// dialog reaches the data set only through IDctReferenceSource, so that the lists, the read of a
// recording and the frames stay in one place.
#pragma once

#include "platform/core/types.h"

#include <memory>
#include <optional>
#include <vector>

class CCardReader;
class CPlayData;

// One frame of the reference recording: the count of frames of the recording, and the pictures of
// its cameras as JPEG bytes with the sizes of the decoded pictures.
struct DctReferenceFrame {
    WORD frameCount = 0;
    WORD frameIndex = 0; // the frame shown, counted from 0
    int mainWidth = 0;
    int mainHeight = 0;
    std::vector<BYTE> mainJpeg;
    bool hasSubCamera = false;
    int subWidth = 0;
    int subHeight = 0;
    std::vector<BYTE> subJpeg;
};

class IDctReferenceSource {
public:
    virtual ~IDctReferenceSource() = default;

    // Reads the card's recording lists into the data set: 1 read, 2 cancelled, 4 the dialog was
    // closed from outside, anything else failed.
    virtual INT_PTR ReadRecordingLists() = 0;
    // Reads recording index of the list type (0x11 normal, 0x12 event) into the data set, in
    // place of the one read before: 1 read, 2 cancelled, 4 closed from outside, else failed.
    virtual INT_PTR ReadRecording(BYTE listType, WORD index) = 0;
    // Moves the read recording to the frame (counted from 0; a frame beyond the end is taken as
    // the last) and gives its pictures, without bytes for a camera whose picture could not be
    // decoded; nothing when no recording of the list type is read.
    virtual std::optional<DctReferenceFrame> FetchFrame(BYTE listType, WORD frameIndex) = 0;
};

// How the data set gets to the frame: a seek after a jump (the first frame shown of a recording
// just read), or a move that reads the frame's values and texts.
enum class DctFrameMove { seek, move };

// The frame of the recording that the data set has read from the list of listType: the data set
// goes to the frame (clamped to the recording's frame count), decodes it for every camera as JPEG,
// and the pictures are copied out and released again. Nothing when the data set's open recording
// is not of that list or has no frames.
std::optional<DctReferenceFrame> FetchReferenceFrame(CPlayData& data, BYTE listType, WORD frameIndex,
                                                     DctFrameMove move);

// The data set as the source: lists and recordings are read by the progress dialog's list-reading
// and data-reading jobs (the recording read before is closed first), frames come from
// FetchReferenceFrame.
std::unique_ptr<IDctReferenceSource> MakePlayDataReferenceSource(CPlayData& data, CCardReader* reader);
