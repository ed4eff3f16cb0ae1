/*
 * Describes one camera's movie stream: codec, picture size and rate come from the loaded
 * recording, and StoredFrameStreamFormat attaches the sound that RecordingSoundFormat works out.
 */
#include "export/movie_stream_format.h"

#include "playback/play_data.h"

#include <algorithm>
#include <cstring>

std::optional<AviSoundFormat> RecordingSoundFormat(const CPlayData& data) {
    if (!data.HasAudio()) {
        return std::nullopt;
    }
    AviSoundFormat sound;
    // One zero among the three keeps the defaults for all of them.
    if (data.GetAudioRate() != 0 && data.GetAudioChannels() != 0 && data.GetAudioBits() != 0) {
        // The header's rate counts hundreds: 80 becomes 8000 samples per second.
        sound.samplesPerSec = DWORD{data.GetAudioRate()} * 100;
        sound.channels = data.GetAudioChannels();
        sound.bitsPerSample = data.GetAudioBits();
    }
    return sound;
}

AviStreamFormat StoredFrameStreamFormat(const CPlayData& data, int camera) {
    AviStreamFormat format;
    const bool h264 = data.GetVideoKind() == CFrameDecoder::kCodecH264;
    std::memcpy(format.handler, h264 ? "H264" : "MJPG", sizeof format.handler);
    // Camera 2 reads channel 1; for camera 0 the clamp avoids a negative index and channel goes
    // unused.
    const BYTE channel = static_cast<BYTE>(std::max(camera - 1, 0));
    format.width = camera == 0 ? data.GetFrameWidth() : data.GetSubFrameWidth(channel);
    format.height = camera == 0 ? data.GetFrameHeight() : data.GetSubFrameHeight(channel);
    format.framesPerUnit = camera == 0 ? data.GetFrameRate() : data.GetSubFrameRate(channel);
    format.unitSeconds = camera == 0 ? data.GetFrameRateUnit() : data.GetSubFrameRateUnit(channel);
    format.sound = RecordingSoundFormat(data);
    return format;
}
