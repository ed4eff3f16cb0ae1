// A recording for the main window's playback tests: it passes every call on to the window's own
// model unless a test scripts it (its format, its sound output, its frame moves), records what the
// window asks of it, and can hold one call on whatever thread makes it until the test lets it go.
// While a call is held, any other call is counted as one the window made under a running step.
#pragma once

#include "app/commands/playback_model.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_player {

struct ModelCall {
    std::string name;
    DWORD index = 0;
    bool onUiThread = false;
};

class ScriptedPlaybackModel : public IPlaybackModel {
public:
    explicit ScriptedPlaybackModel(std::thread::id uiThread) : uiThread_(uiThread) {}

    // The model the calls go to; none: every call is scripted.
    void PassTo(IPlaybackModel* real) { real_ = real; }

    // --- Scripting (set before the window asks) ---
    // The format the window is told; nothing: the real one.
    void ScriptFormat(const RecordingFormat& format);
    // Frame moves succeed without a real decode (beyond a scripted frame count they fail).
    void ScriptFrameMoves() { scriptMoves_ = true; }
    // Moves to the frames [first, last] fail as a read of a failing card does: they leave the index
    // where it was and report the failed read.
    void ScriptReadFailure(DWORD first, DWORD last);
    // Fast play answers this size for every frame.
    void ScriptFastPlay(int size) { fastPlay_ = size; }
    // A sound output that opens, starts and reports next as its next frame.
    void ScriptSound(bool opens, bool starts);
    void SetNextSoundFrame(DWORD next);

    // --- Holding ---
    // The next call of that name blocks until Release.
    void HoldNext(const std::string& name);
    // Waits (bounded) until the held call has come; false when it never did.
    bool WaitHeld();
    void Release();

    // --- Record ---
    std::vector<ModelCall> Calls() const;
    std::vector<std::string> CallNames() const;
    void ClearCalls();
    // Calls that came while a held call had not yet returned.
    std::vector<ModelCall> CallsWhileHeld() const;
    // Frame moves beyond the sound output's next frame.
    int MovesAheadOfSound() const;
    int CountOf(const std::string& name) const;

    // IPlaybackModel
    RecordingFormat Format() const override;
    void CloseRecording() override;
    void ReopenDecoders() override;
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
    bool AudioStart() override;
    void AudioResume() override;
    void AudioFinish() override;

private:
    // Records the call and holds it when it is the one to hold.
    void Enter(const char* name, DWORD index) const;
    bool Move(const char* name, DWORD index, const std::function<bool()>& real);

    const std::thread::id uiThread_;
    IPlaybackModel* real_ = nullptr;
    std::optional<RecordingFormat> format_;
    bool scriptMoves_ = false;
    std::optional<int> fastPlay_;
    std::optional<std::pair<DWORD, DWORD>> readFailure_;
    bool readFailed_ = false;
    std::optional<bool> soundOpens_;
    bool soundStarts_ = true;
    bool soundOpen_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<ModelCall> calls_;
    mutable std::vector<ModelCall> whileHeld_;
    mutable std::string holdName_;
    mutable bool holding_ = false;
    mutable bool released_ = false;
    mutable int movesAhead_ = 0;
    DWORD nextSoundFrame_ = 0xFFFFFFFF;
    bool nextSoundScripted_ = false;
};

} // namespace test_player
