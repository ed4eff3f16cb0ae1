// CPlayDataModel: the open recording of the main window as the transport drives it, over the data
// set (pictures, values, 16-split) and its audio player (the sound output).
#pragma once

#include "app/commands/playback_model.h"

// Implements the playback interface on two objects that it neither creates nor destroys. Picture
// and value calls go to the data set and sound calls to the audio player; AudioOpen joins the two
// by attaching the data set to the player. Both classes are only declared ahead here, so code that
// calls their methods has to stay in the source file.
class CAudioPlayer;
class CPlayData;

class CPlayDataModel : public IPlaybackModel {
public:
    // Only references are kept, so both objects must outlive the model. Nothing is called on
    // either of them here.
    CPlayDataModel(CPlayData& data, CAudioPlayer& audio) : m_data(data), m_audio(audio) {}

    RecordingFormat Format() const override;
    void CloseRecording() override;
    void ReopenDecoders() override;

    // These four take the index by reference and may move it; the 16-split calls below take it by
    // value, so the caller's index stays.
    bool StepFrameOneCamera(DWORD& index, BYTE type, BYTE row) override;
    bool SeekFrameOneCamera(DWORD& index, BYTE type, BYTE row) override;
    bool StepFrameAllCameras(DWORD& index, BYTE type, BYTE swap) override;
    bool SeekFrameAllCameras(DWORD& index, BYTE type, BYTE swap) override;
    void StepFrameSplit16(DWORD index, BYTE position, BYTE type, BYTE forward) override;
    void SeekFrameSplit16(DWORD index, BYTE position, BYTE type, BYTE forward) override;
    void StepFrameSplit16Camera(DWORD index, BYTE position, BYTE type, BYTE forward, BYTE row) override;
    void SeekFrameSplit16Camera(DWORD index, BYTE position, BYTE type, BYTE forward, BYTE row) override;
    void LoadSplit16FrameData(DWORD index, BYTE position, BYTE type) override;
    void DecodeSplit16Frames(DWORD index, BYTE position, BYTE type, BYTE row) override;
    void RotateTileSlots(DWORD index, BYTE position) override;
    void UpdateSensorValues(DWORD index, BYTE type) override;
    void UpdateSensorValuesForTiles(DWORD index, BYTE type) override;
    int PrepareFastPlayFrame(DWORD index, BYTE type) override;
    bool DecodeFrameParallel(DWORD index, BYTE type, BYTE swap) override;
    bool DecodeCameraFrame(DWORD index, BYTE type, BYTE row) override;
    bool DecodeFrame(DWORD index, BYTE type, BYTE swap) override;
    bool RedecodeMainFrame(DWORD index, BYTE type) override;
    bool TakeFrameReadFailure() override;
    DWORD GetFrameDataSize() const override;
    void CheckPositionData(BYTE type) override;

    bool AudioOpen(HWND owner, BYTE type, int level) override;
    bool AudioEnabled() const override;
    void AudioSetVolume(int level) override;
    DWORD AudioNextFrame() const override;
    void AudioQueueFrame(DWORD index) override;
    void AudioSilence() override;
    // False also when AudioOpen has not succeeded before.
    bool AudioStart() override;
    void AudioResume() override;
    void AudioFinish() override;

private:
    CPlayData& m_data;
    CAudioPlayer& m_audio;
};
