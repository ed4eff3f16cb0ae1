// Volume of the sound ring in hundredths of a decibel: 0 is the sound as recorded, -10000 silence.
#pragma once

#include "platform/sound/sound_format.h"

#include <cstdint>
#include <span>

constexpr std::int32_t kSoundVolumeMax = 0;
constexpr std::int32_t kSoundVolumeMin = -10000;

// The amplitude factor of a volume: 10^(volume / 2000); exactly 0 at kSoundVolumeMin.
double SoundVolumeGain(std::int32_t volume);

// Scales every sample of bytes (whole samples of format, a partial sample at the end is left as
// it is) by the gain of volume, around the format's silence, rounding to the nearest step.
void ApplySoundVolume(std::span<std::uint8_t> bytes, const SoundFormat& format, std::int32_t volume);
