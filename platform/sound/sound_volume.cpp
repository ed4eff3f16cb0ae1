/*
 * Turns a volume into an amplitude factor and scales PCM samples in place with it.
 */
#include "platform/sound/sound_volume.h"

#include <algorithm>
#include <cmath>

double SoundVolumeGain(std::int32_t volume) {
    if (volume <= kSoundVolumeMin) {
        return 0.0;
    }
    // -2000 gives 0.1 and -600 about 0.5; volumes above the maximum count as 0, a factor of 1.
    return std::pow(10.0, std::min(volume, kSoundVolumeMax) / 2000.0);
}

void ApplySoundVolume(std::span<std::uint8_t> bytes, const SoundFormat& format, std::int32_t volume) {
    if (volume >= kSoundVolumeMax) {
        return;
    }
    const double gain = SoundVolumeGain(volume);
    if (format.bitsPerSample == 8) {
        for (std::uint8_t& b : bytes) {
            // At -2000, byte 228 lies 100 above the midpoint, shrinks to 10 and becomes 138.
            const long v = std::lround((static_cast<int>(b) - 128) * gain);
            b = static_cast<std::uint8_t>(std::clamp(v + 128, 0L, 255L));
        }
        return;
    }
    if (format.bitsPerSample == 16) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // The cast restores the sign: bytes 0x18, 0xFC read as -1000.
            const auto s = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
            const long v = std::clamp(std::lround(s * gain), -32768L, 32767L);
            const auto u = static_cast<std::uint16_t>(v);
            bytes[i] = static_cast<std::uint8_t>(u & 0xFF);
            bytes[i + 1] = static_cast<std::uint8_t>(u >> 8);
        }
    }
}
