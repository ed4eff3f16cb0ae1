// The stream headers of movies made from a raw-layout recording's stored frames, for the movie
// conversion's H.264 copy and the ZIP export alike: each camera's picture size, rate and codec,
// and the recording's sound as its headers name it.
#pragma once

#include "export/avi_part_writer.h"

#include <optional>

class CPlayData;

// The recording's sound as the files declare it (none without sound). A header without its sound's
// format is taken as the recorders' 8 kHz 8-bit mono.
std::optional<AviSoundFormat> RecordingSoundFormat(const CPlayData& data);

// The stream of camera (0 the main camera, c + 1 further camera c) carrying its stored frames in
// their own coding (H.264, or the JPEG pictures of the other recorders), with the recording's sound.
AviStreamFormat StoredFrameStreamFormat(const CPlayData& data, int camera);
