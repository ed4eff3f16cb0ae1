/*
 * Answers the main window's playback calls from a test's script or from the model given to PassTo.
 * Calls that are to be logged pass through Enter, which may also block them; frame moves and
 * decodes go on through Move, which picks a scripted failure, a scripted success or the real
 * model. One mutex guards the log and the hold state, and it is dropped before the real model
 * runs, so a long decode keeps no other caller out. For a hold, a test calls HoldNext, then
 * WaitHeld, then Release.
 */
#include "tests/app/scripted_playback_model.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace test_player {

namespace {

// However loaded the machine, a held call comes long before this.
constexpr auto kHoldWait = std::chrono::seconds(60);

} // namespace

void ScriptedPlaybackModel::ScriptFormat(const RecordingFormat& format) {
    std::lock_guard lock(mutex_);
    format_ = format;
}

// Both ends count: 5 and 7 fail moves to 5, 6 and 7. Once a range is set, TakeFrameReadFailure
// answers from the script alone, whatever the real model met.
void ScriptedPlaybackModel::ScriptReadFailure(DWORD first, DWORD last) {
    std::lock_guard lock(mutex_);
    readFailure_ = {first, last};
}

// Even with opens false this puts the sound output under the script, because methods such as
// AudioQueueFrame test whether soundOpens_ holds a value, not which. AudioOpen must still come
// before AudioStart can succeed.
void ScriptedPlaybackModel::ScriptSound(bool opens, bool starts) {
    std::lock_guard lock(mutex_);
    soundOpens_ = opens;
    soundStarts_ = starts;
}

// The flag, not the value, marks the position as scripted, so 0 is a usable frame number. Move
// compares with the latest value set.
void ScriptedPlaybackModel::SetNextSoundFrame(DWORD next) {
    std::lock_guard lock(mutex_);
    nextSoundFrame_ = next;
    nextSoundScripted_ = true;
}

// Resets both flags, so an earlier Release cannot let this hold through. Arm again only after the
// last held call has returned: clearing released_ would take the wake-up from a call still waiting
// for it.
void ScriptedPlaybackModel::HoldNext(const std::string& name) {
    std::lock_guard lock(mutex_);
    holdName_ = name;
    holding_ = false;
    released_ = false;
}

bool ScriptedPlaybackModel::WaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHoldWait, [&] { return holding_; });
}

void ScriptedPlaybackModel::Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

std::vector<ModelCall> ScriptedPlaybackModel::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> ScriptedPlaybackModel::CallNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const ModelCall& call : calls_) {
        names.push_back(call.name);
    }
    return names;
}

// Empties only the log; whileHeld_ and movesAhead_ keep what they have gathered so far.
void ScriptedPlaybackModel::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

std::vector<ModelCall> ScriptedPlaybackModel::CallsWhileHeld() const {
    std::lock_guard lock(mutex_);
    return whileHeld_;
}

int ScriptedPlaybackModel::MovesAheadOfSound() const {
    std::lock_guard lock(mutex_);
    return movesAhead_;
}

int ScriptedPlaybackModel::CountOf(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const ModelCall& call) { return call.name == name; }));
}

void ScriptedPlaybackModel::Enter(const char* name, DWORD index) const {
    std::unique_lock lock(mutex_);
    const ModelCall call{name, index, std::this_thread::get_id() == uiThread_};
    calls_.push_back(call);
    // Tested before the name below, so a call made during a hold is never held itself. It stands
    // in both calls_ and whileHeld_, and as it sets released_, one hold notes at most one such
    // call.
    if (holding_ && !released_) {
        whileHeld_.push_back(call);
        // The window did not wait: let the held call go so that the test ends and reports it.
        released_ = true;
        changed_.notify_all();
        return;
    }
    if (!holdName_.empty() && holdName_ == name) {
        holdName_.clear();
        holding_ = true;
        changed_.notify_all();
        // The wait gives up the mutex, which lets WaitHeld, Release and calls from other threads
        // in. Without a release the call goes on after kHoldWait.
        changed_.wait_for(lock, kHoldWait, [&] { return released_; });
        holding_ = false;
    }
}

// The lambda in real runs only when a model is set, so callers use real_ in it without a test.
// index is a copy: a scripted answer leaves the caller's index alone, while the real model can
// change it through the captured reference.
bool ScriptedPlaybackModel::Move(const char* name, DWORD index, const std::function<bool()>& real) {
    Enter(name, index);
    {
        std::lock_guard lock(mutex_);
        // Comes after Enter, so a held move is judged by the sound position at its release. With
        // 20 as the next sound frame, a move to 20 is in step and 21 is ahead.
        if (nextSoundScripted_ && index > nextSoundFrame_) {
            ++movesAhead_;
        }
        // Tested before the scripted success, so a failure range also works with ScriptFrameMoves.
        // The move returns true; the failure shows only through TakeFrameReadFailure.
        if (readFailure_ && index >= readFailure_->first && index <= readFailure_->second) {
            readFailed_ = true;
            return true;
        }
        if (scriptMoves_ || real_ == nullptr) {
            // With a frameCount of 10, index 9 succeeds and 10 fails; without a scripted format
            // every index succeeds.
            return !format_ || index < format_->frameCount;
        }
    }
    return real();
}

// Does not go through Enter, so the window can ask for the format during a hold without ending it
// or appearing in CallsWhileHeld.
RecordingFormat ScriptedPlaybackModel::Format() const {
    {
        std::lock_guard lock(mutex_);
        if (format_) {
            return *format_;
        }
    }
    return real_ != nullptr ? real_->Format() : RecordingFormat{};
}

void ScriptedPlaybackModel::CloseRecording() {
    Enter("CloseRecording", 0);
    if (real_ != nullptr) {
        real_->CloseRecording();
    }
}

void ScriptedPlaybackModel::ReopenDecoders() {
    Enter("ReopenDecoders", 0);
    if (real_ != nullptr) {
        real_->ReopenDecoders();
    }
}

bool ScriptedPlaybackModel::StepFrameOneCamera(DWORD& index, BYTE type, BYTE row) {
    return Move("StepFrameOneCamera", index, [&] { return real_->StepFrameOneCamera(index, type, row); });
}

bool ScriptedPlaybackModel::SeekFrameOneCamera(DWORD& index, BYTE type, BYTE row) {
    return Move("SeekFrameOneCamera", index, [&] { return real_->SeekFrameOneCamera(index, type, row); });
}

bool ScriptedPlaybackModel::StepFrameAllCameras(DWORD& index, BYTE type, BYTE swap) {
    return Move("StepFrameAllCameras", index, [&] { return real_->StepFrameAllCameras(index, type, swap); });
}

bool ScriptedPlaybackModel::SeekFrameAllCameras(DWORD& index, BYTE type, BYTE swap) {
    return Move("SeekFrameAllCameras", index, [&] { return real_->SeekFrameAllCameras(index, type, swap); });
}

// There is no result to give, so the lambda's true only fits Move's signature; a scripted read
// failure still sets readFailed_.
void ScriptedPlaybackModel::StepFrameSplit16(DWORD index, BYTE position, BYTE type, BYTE forward) {
    Move("StepFrameSplit16", index, [&] {
        real_->StepFrameSplit16(index, position, type, forward);
        return true;
    });
}

void ScriptedPlaybackModel::SeekFrameSplit16(DWORD index, BYTE position, BYTE type, BYTE forward) {
    Move("SeekFrameSplit16", index, [&] {
        real_->SeekFrameSplit16(index, position, type, forward);
        return true;
    });
}

void ScriptedPlaybackModel::StepFrameSplit16Camera(DWORD index, BYTE position, BYTE type, BYTE forward,
                                                   BYTE row) {
    Move("StepFrameSplit16Camera", index, [&] {
        real_->StepFrameSplit16Camera(index, position, type, forward, row);
        return true;
    });
}

void ScriptedPlaybackModel::SeekFrameSplit16Camera(DWORD index, BYTE position, BYTE type, BYTE forward,
                                                   BYTE row) {
    Move("SeekFrameSplit16Camera", index, [&] {
        real_->SeekFrameSplit16Camera(index, position, type, forward, row);
        return true;
    });
}

void ScriptedPlaybackModel::LoadSplit16FrameData(DWORD index, BYTE position, BYTE type) {
    Move("LoadSplit16FrameData", index, [&] {
        real_->LoadSplit16FrameData(index, position, type);
        return true;
    });
}

void ScriptedPlaybackModel::DecodeSplit16Frames(DWORD index, BYTE position, BYTE type, BYTE row) {
    Move("DecodeSplit16Frames", index, [&] {
        real_->DecodeSplit16Frames(index, position, type, row);
        return true;
    });
}

void ScriptedPlaybackModel::RotateTileSlots(DWORD index, BYTE position) {
    Enter("RotateTileSlots", index);
    if (real_ != nullptr) {
        real_->RotateTileSlots(index, position);
    }
}

// Under ScriptFrameMoves the real model never made the move, so it is not asked for that frame's
// values; the call is still logged.
void ScriptedPlaybackModel::UpdateSensorValues(DWORD index, BYTE type) {
    Enter("UpdateSensorValues", index);
    if (real_ != nullptr && !scriptMoves_) {
        real_->UpdateSensorValues(index, type);
    }
}

void ScriptedPlaybackModel::UpdateSensorValuesForTiles(DWORD index, BYTE type) {
    Enter("UpdateSensorValuesForTiles", index);
    if (real_ != nullptr && !scriptMoves_) {
        real_->UpdateSensorValuesForTiles(index, type);
    }
}

int ScriptedPlaybackModel::PrepareFastPlayFrame(DWORD index, BYTE type) {
    Enter("PrepareFastPlayFrame", index);
    if (fastPlay_) {
        return *fastPlay_;
    }
    return real_ != nullptr ? real_->PrepareFastPlayFrame(index, type) : 1;
}

bool ScriptedPlaybackModel::DecodeFrameParallel(DWORD index, BYTE type, BYTE swap) {
    return Move("DecodeFrameParallel", index, [&] { return real_->DecodeFrameParallel(index, type, swap); });
}

bool ScriptedPlaybackModel::DecodeCameraFrame(DWORD index, BYTE type, BYTE row) {
    return Move("DecodeCameraFrame", index, [&] { return real_->DecodeCameraFrame(index, type, row); });
}

bool ScriptedPlaybackModel::DecodeFrame(DWORD index, BYTE type, BYTE swap) {
    return Move("DecodeFrame", index, [&] { return real_->DecodeFrame(index, type, swap); });
}

bool ScriptedPlaybackModel::RedecodeMainFrame(DWORD index, BYTE type) {
    return Move("RedecodeMainFrame", index, [&] { return real_->RedecodeMainFrame(index, type); });
}

bool ScriptedPlaybackModel::TakeFrameReadFailure() {
    // Not recorded: the window asks after every move, and the tests count the moves.
    {
        std::lock_guard lock(mutex_);
        if (readFailure_) {
            // Reads and clears in one step: failures since the last question are reported once,
            // then the answer is false until another move falls in the range.
            return std::exchange(readFailed_, false);
        }
    }
    return real_ != nullptr && real_->TakeFrameReadFailure();
}

DWORD ScriptedPlaybackModel::GetFrameDataSize() const {
    Enter("GetFrameDataSize", 0);
    return real_ != nullptr ? real_->GetFrameDataSize() : 0;
}

void ScriptedPlaybackModel::CheckPositionData(BYTE type) {
    Enter("CheckPositionData", 0);
    if (real_ != nullptr) {
        real_->CheckPositionData(type);
    }
}

bool ScriptedPlaybackModel::AudioOpen(HWND owner, BYTE type, int level) {
    Enter("AudioOpen", 0);
    {
        std::lock_guard lock(mutex_);
        if (soundOpens_) {
            soundOpen_ = *soundOpens_;
            return soundOpen_;
        }
    }
    return real_ != nullptr && real_->AudioOpen(owner, type, level);
}

bool ScriptedPlaybackModel::AudioEnabled() const {
    {
        std::lock_guard lock(mutex_);
        if (soundOpens_) {
            return soundOpen_;
        }
    }
    return real_ != nullptr && real_->AudioEnabled();
}

void ScriptedPlaybackModel::AudioSetVolume(int level) {
    // The level goes into the log's index field; a negative one wraps, so -1 is logged as
    // 0xFFFFFFFF.
    Enter("AudioSetVolume", static_cast<DWORD>(level));
    if (real_ != nullptr && !soundOpens_) {
        real_->AudioSetVolume(level);
    }
}

// Scripted by SetNextSoundFrame alone: after ScriptSound without it, the real model still answers,
// or 0 when there is none.
DWORD ScriptedPlaybackModel::AudioNextFrame() const {
    Enter("AudioNextFrame", 0);
    {
        std::lock_guard lock(mutex_);
        if (nextSoundScripted_) {
            return nextSoundFrame_;
        }
    }
    return real_ != nullptr ? real_->AudioNextFrame() : 0;
}

// With a scripted output the frame goes no further than the log, as AudioOpen did not open the
// real output either.
void ScriptedPlaybackModel::AudioQueueFrame(DWORD index) {
    Enter("AudioQueueFrame", index);
    if (real_ != nullptr && !soundOpens_) {
        real_->AudioQueueFrame(index);
    }
}

void ScriptedPlaybackModel::AudioSilence() {
    Enter("AudioSilence", 0);
    if (real_ != nullptr && !soundOpens_) {
        real_->AudioSilence();
    }
}

bool ScriptedPlaybackModel::AudioStart() {
    Enter("AudioStart", 0);
    {
        std::lock_guard lock(mutex_);
        if (soundOpens_) {
            // Needs an earlier AudioOpen that succeeded, so a script with opens false and starts
            // true still gives false.
            return soundOpen_ && soundStarts_;
        }
    }
    return real_ != nullptr && real_->AudioStart();
}

void ScriptedPlaybackModel::AudioResume() {
    Enter("AudioResume", 0);
    if (real_ != nullptr && !soundOpens_) {
        real_->AudioResume();
    }
}

void ScriptedPlaybackModel::AudioFinish() {
    Enter("AudioFinish", 0);
    {
        std::lock_guard lock(mutex_);
        if (soundOpens_) {
            soundOpen_ = false;
            return;
        }
    }
    if (real_ != nullptr) {
        real_->AudioFinish();
    }
}

} // namespace test_player
