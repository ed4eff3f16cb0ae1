// The sample formats the sound tests play: the recorders' 8-bit mono at 8 kHz, and 16-bit stereo
// at the recorders' rate and at a rate that is not a multiple of it.
#pragma once

#include "platform/sound/sound_format.h"

namespace sound_test {

inline const SoundFormat kMono8{1, 8000, 8};
inline const SoundFormat kStereo16At8000{2, 8000, 16};
inline const SoundFormat kStereo16At11025{2, 11025, 16};

} // namespace sound_test
