// What the main window's transport, frame clock and jumps ask of the open recording: move to a frame
// by the decoder step of the screen mode, fill the 16-split, feed and restart the sound output,
// and close. The window talks to the recording only through this, so that its commands and timer
// callbacks can be run against a scripted recording; CPlayDataModel is the program's own, over the
// data set and its audio player.
#pragma once

#include "platform/core/types.h"

// The open recording as the transport paces it.
struct RecordingFormat {
    DWORD frameCount = 0;
    // Frames per rate unit, and the unit in seconds (1, 60, 3600); the second camera's unit.
    BYTE frameRate = 0;
    WORD rateUnit = 1;
    WORD subRateUnit = 1;
    // 1 JPEG pictures, 2 and 3 decoded video.
    BYTE videoKind = 0;
    bool hasAudio = false;
};

class IPlaybackModel {
public:
    virtual ~IPlaybackModel() = default;

    // The format of the recording opened last.
    virtual RecordingFormat Format() const = 0;
    // Closes the open recording; the lists stay.
    virtual void CloseRecording() = 0;
    // Opens the recording's H.264 decoders anew after a dialog decoded other frames through them.
    virtual void ReopenDecoders() = 0;

    // Moves to frame index for one camera row or for every camera (swap: the second camera in
    // front); step follows the frame before, seek comes after a jump. False when index lies beyond
    // the last frame. The model may move index on past frames the recorder skipped.
    virtual bool StepFrameOneCamera(DWORD& index, BYTE type, BYTE row) = 0;
    virtual bool SeekFrameOneCamera(DWORD& index, BYTE type, BYTE row) = 0;
    virtual bool StepFrameAllCameras(DWORD& index, BYTE type, BYTE swap) = 0;
    virtual bool SeekFrameAllCameras(DWORD& index, BYTE type, BYTE swap) = 0;
    // The frame entering the 16-split (forward: index + position - 1; backward: index - position)
    // into its tile; of every camera or of one camera row.
    virtual void StepFrameSplit16(DWORD index, BYTE position, BYTE type, BYTE forward) = 0;
    virtual void SeekFrameSplit16(DWORD index, BYTE position, BYTE type, BYTE forward) = 0;
    virtual void StepFrameSplit16Camera(DWORD index, BYTE position, BYTE type, BYTE forward, BYTE row) = 0;
    virtual void SeekFrameSplit16Camera(DWORD index, BYTE position, BYTE type, BYTE forward, BYTE row) = 0;
    // The 16 tiles around index at once: their stored data (JPEG recordings) or decoded pictures of
    // a camera row; and the tile map, slot of position i = (index + position + i) mod 16.
    virtual void LoadSplit16FrameData(DWORD index, BYTE position, BYTE type) = 0;
    virtual void DecodeSplit16Frames(DWORD index, BYTE position, BYTE type, BYTE row) = 0;
    virtual void RotateTileSlots(DWORD index, BYTE position) = 0;
    // Only the frame's values and texts.
    virtual void UpdateSensorValues(DWORD index, BYTE type) = 0;
    virtual void UpdateSensorValuesForTiles(DWORD index, BYTE type) = 0;
    // Fast play of decoded video: the frame's size when it is a key frame (to decode), 0 for a
    // frame to skip, -1 for a frame that needs a seek.
    virtual int PrepareFastPlayFrame(DWORD index, BYTE type) = 0;
    // Both cameras at once, when play with sound must catch up.
    virtual bool DecodeFrameParallel(DWORD index, BYTE type, BYTE swap) = 0;
    // The picture of one camera row, or of the main and first further camera.
    virtual bool DecodeCameraFrame(DWORD index, BYTE type, BYTE row) = 0;
    virtual bool DecodeFrame(DWORD index, BYTE type, BYTE swap) = 0;
    // Every camera's picture of the frame again, at the scale mask set now.
    virtual bool RedecodeMainFrame(DWORD index, BYTE type) = 0;
    // Whether a move or decode of a frame got nothing of it because a read of the source failed,
    // since the last call (which the answer clears): playback stops there instead of asking for
    // the frame again, as it would for a frame still being located.
    virtual bool TakeFrameReadFailure() = 0;
    // Bytes of the picture data last placed in the main picture.
    virtual DWORD GetFrameDataSize() const = 0;
    // The map follows the position of the frame shown next.
    virtual void CheckPositionData(BYTE type) = 0;

    // The sound output of the recording: opened for the window (which is told when a start has
    // filled its first blocks) at a level 0 to 100; false when the recording has no sound or no
    // output could open.
    virtual bool AudioOpen(HWND owner, BYTE type, int level) = 0;
    virtual bool AudioEnabled() const = 0;
    virtual void AudioSetVolume(int level) = 0;
    // The next frame whose sound the output reads: play with sound keeps the picture behind it.
    virtual DWORD AudioNextFrame() const = 0;
    virtual void AudioQueueFrame(DWORD index) = 0;
    virtual void AudioSilence() = 0;
    // Starts the output silently where it stands; false when it cannot start.
    virtual bool AudioStart() = 0;
    // Makes the started output audible.
    virtual void AudioResume() = 0;
    virtual void AudioFinish() = 0;
};
