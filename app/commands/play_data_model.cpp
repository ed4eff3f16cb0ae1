/*
 * Passes the transport's calls on to the data set for pictures, values and the 16-split, and to
 * the audio player for sound. Most methods are plain forwards whose result or index comes back
 * unchanged in meaning. Logic of its own sits in the format snapshot, the slot reduction, the
 * fast-play call and the opening and starting of sound. Sound has an order: AudioOpen binds the
 * player to the window and the data set and opens it, and until that has succeeded AudioStart
 * answers false.
 */
#include "app/commands/play_data_model.h"

#include "playback/audio_player.h"
#include "playback/play_data.h"

// Reads the values afresh at each call and returns them as a copy, so a format taken before
// another recording is opened does not follow the change. The sub rate unit is the one at index 0.
RecordingFormat CPlayDataModel::Format() const {
    RecordingFormat format;
    format.frameCount = m_data.GetFrameCount();
    format.frameRate = m_data.GetFrameRate();
    format.rateUnit = m_data.GetFrameRateUnit();
    format.subRateUnit = m_data.GetSubFrameRateUnit(0);
    format.videoKind = m_data.GetVideoKind();
    format.hasAudio = m_data.HasAudio();
    return format;
}

void CPlayDataModel::CloseRecording() {
    m_data.CloseRecording();
}

void CPlayDataModel::ReopenDecoders() {
    m_data.ReopenDecoders();
}

// The caller's index goes down by reference, here and in the three methods below, so a move past
// skipped frames shows up in the caller's own variable. Callers must go on from the changed value,
// not from the one they asked for.
bool CPlayDataModel::StepFrameOneCamera(DWORD& index, BYTE type, BYTE row) {
    return m_data.StepFrameOneCamera(index, type, row);
}

bool CPlayDataModel::SeekFrameOneCamera(DWORD& index, BYTE type, BYTE row) {
    return m_data.SeekFrameOneCamera(index, type, row);
}

bool CPlayDataModel::StepFrameAllCameras(DWORD& index, BYTE type, BYTE swap) {
    return m_data.StepFrameAllCameras(index, type, swap);
}

bool CPlayDataModel::SeekFrameAllCameras(DWORD& index, BYTE type, BYTE swap) {
    return m_data.SeekFrameAllCameras(index, type, swap);
}

void CPlayDataModel::StepFrameSplit16(DWORD index, BYTE position, BYTE type, BYTE forward) {
    m_data.StepFrameSplit16(index, position, type, forward);
}

void CPlayDataModel::SeekFrameSplit16(DWORD index, BYTE position, BYTE type, BYTE forward) {
    m_data.SeekFrameSplit16(index, position, type, forward);
}

void CPlayDataModel::StepFrameSplit16Camera(DWORD index, BYTE position, BYTE type, BYTE forward, BYTE row) {
    m_data.StepFrameSplit16Camera(index, position, type, forward, row);
}

void CPlayDataModel::SeekFrameSplit16Camera(DWORD index, BYTE position, BYTE type, BYTE forward, BYTE row) {
    m_data.SeekFrameSplit16Camera(index, position, type, forward, row);
}

void CPlayDataModel::LoadSplit16FrameData(DWORD index, BYTE position, BYTE type) {
    m_data.LoadSplit16FrameData(index, position, type);
}

void CPlayDataModel::DecodeSplit16Frames(DWORD index, BYTE position, BYTE type, BYTE row) {
    m_data.DecodeSplit16Frames(index, position, type, row);
}

// Reducing first keeps the low digits that the slot rule needs: frame 300 is passed as 300 & 15 =
// 12, which is 300 mod 16, so adding the position gives the same slot as the full index would.
void CPlayDataModel::RotateTileSlots(DWORD index, BYTE position) {
    // Only the frame index modulo 16 names a slot.
    m_data.RotateTileSlots(static_cast<BYTE>(index & 0x0F), position);
}

void CPlayDataModel::UpdateSensorValues(DWORD index, BYTE type) {
    m_data.UpdateSensorValues(index, type);
}

void CPlayDataModel::UpdateSensorValuesForTiles(DWORD index, BYTE type) {
    m_data.UpdateSensorValuesForTiles(index, type);
}

int CPlayDataModel::PrepareFastPlayFrame(DWORD index, BYTE type) {
    // The data set gets a local copy as its third argument, so whatever it does with that variable
    // stays here; the caller learns only the returned size, 0 or -1.
    DWORD reported = index;
    return m_data.PrepareFastPlayFrame(index, type, reported);
}

bool CPlayDataModel::DecodeFrameParallel(DWORD index, BYTE type, BYTE swap) {
    return m_data.DecodeFrameParallel(index, type, swap);
}

bool CPlayDataModel::DecodeCameraFrame(DWORD index, BYTE type, BYTE row) {
    return m_data.DecodeCameraFrame(index, type, row);
}

bool CPlayDataModel::DecodeFrame(DWORD index, BYTE type, BYTE swap) {
    return m_data.DecodeFrame(index, type, swap);
}

bool CPlayDataModel::RedecodeMainFrame(DWORD index, BYTE type) {
    return m_data.RedecodeMainFrame(index, type);
}

bool CPlayDataModel::TakeFrameReadFailure() {
    return m_data.TakeFrameReadFailure();
}

DWORD CPlayDataModel::GetFrameDataSize() const {
    return m_data.GetFrameDataSize();
}

void CPlayDataModel::CheckPositionData(BYTE type) {
    m_data.CheckPositionData(type);
}

bool CPlayDataModel::AudioOpen(HWND owner, BYTE type, int level) {
    if (!m_data.HasAudio()) {
        return false;
    }
    // The player is closed before it is bound to a new window and type, and bound before it is
    // opened. A recording without sound has already returned above, leaving the player as it was.
    m_audio.Close();
    m_audio.Attach(owner, &m_data, type);
    // One notice per frame a second; time-lapse recordings one a second.
    const int notices = m_data.GetFrameRateUnit() == 1 ? m_data.GetFrameRate() : 1;
    // At 30 frames per second this asks for 30 notices a second. If opening fails, the earlier
    // output is already closed and the volume is not set.
    if (!m_audio.Open(notices, m_data.GetAudioRate(), m_data.GetAudioChannels(), m_data.GetAudioBits())) {
        return false;
    }
    m_audio.SetVolume(level);
    return true;
}

bool CPlayDataModel::AudioEnabled() const {
    return m_audio.IsOpen();
}

void CPlayDataModel::AudioSetVolume(int level) {
    m_audio.SetVolume(level);
}

DWORD CPlayDataModel::AudioNextFrame() const {
    return m_audio.GetNextFrame();
}

void CPlayDataModel::AudioQueueFrame(DWORD index) {
    m_audio.QueueFrameAudio(index);
}

void CPlayDataModel::AudioSilence() {
    m_audio.Silence();
}

bool CPlayDataModel::AudioStart() {
    // The open check comes first, so Start is not called on a closed player and the transport gets
    // a plain false.
    return m_audio.IsOpen() && m_audio.Start();
}

void CPlayDataModel::AudioResume() {
    m_audio.PlayAudible();
}

void CPlayDataModel::AudioFinish() {
    m_audio.Finish();
}
