/*
 * Computes positions, control ids and placements for the main window's repaint from plain numbers,
 * without drawing or keeping state. Input out of range gets a defined answer, such as 0, no frame
 * number or the as-built placement.
 */
#include "app/commands/paint_rules.h"

#include <algorithm>

namespace {

// The value fields of the main window's panels.
constexpr int kAccelX = 2020;
constexpr int kAccelY = 2021;
constexpr int kAccelZ = 2022;
constexpr int kTAccelX = 2023;
// Z precedes Y in this group, unlike in the others.
constexpr int kTAccelZ = 2024;
constexpr int kTAccelY = 2025;
constexpr int kTGyroZ = 2026;
constexpr int kPAccelX = 2030;
constexpr int kPAccelY = 2031;
constexpr int kPAccelZ = 2032;
constexpr int kGAccelX = 2034;

} // namespace

int SliderThumbX(DWORD current, DWORD range, int trackWidth) {
    if (range < 2 || trackWidth < 10) {
        return 0;
    }
    const unsigned long long span = static_cast<unsigned long long>(trackWidth - 10);
    // Clamping current keeps the thumb on the track, and the 64-bit product cannot overflow. Track
    // 210, range 101 and current 50 give 200 * 50 / 100 = 100.
    return static_cast<int>(span * std::min<DWORD>(current, range - 1) / (range - 1));
}

bool HasLampPanel(DWORD modelCode) {
    const DWORD variant = modelCode & 0x38;
    // The mask leaves multiples of 8, so 0, 40, 48 and 56 are excluded.
    return variant >= 8 && variant <= 32;
}

ValueFieldIds ValueFieldsOf(DWORD modelCode) {
    const bool four = (modelCode & 0x2) != 0;
    if (HasLampPanel(modelCode)) {
        return four ? ValueFieldIds{kGAccelX, kPAccelZ, kPAccelX, kPAccelY}
                    : ValueFieldIds{kPAccelX, kPAccelY, kPAccelZ, 0};
    }
    return four ? ValueFieldIds{kTAccelX, kTAccelY, kTAccelZ, kTGyroZ}
                : ValueFieldIds{kAccelX, kAccelY, kAccelZ, 0};
}

std::optional<DWORD> TileFrameNumber(DWORD current, BYTE tilePosition, int tile, DWORD frameCount) {
    // Signed arithmetic lets early tiles go negative instead of wrapping: with current 3 and
    // tilePosition 5, tile 1 gives -1 (none) and tile 2 gives frame number 1.
    const long long frame = static_cast<long long>(current) - tilePosition + tile;
    if (frame < 0 || frame >= static_cast<long long>(frameCount)) {
        return std::nullopt;
    }
    return static_cast<DWORD>(frame + 1);
}

SidePanePlacement SidePanePlacementOf(BYTE mode, bool firstCameraOfTwoCameraScreen) {
    using Way = SidePanePlacement::Way;
    if (mode == 0 || mode > 15 || (mode == 15 && firstCameraOfTwoCameraScreen)) {
        return {Way::AsBuilt, 0, 0};
    }
    switch (mode) {
    case 1:
    case 5:
    case 9:
    case 13:
        // These are the modes with bit 0 set and bit 1 clear.
        return {Way::Turned, 0, 0};
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
        return {Way::Stretched, 16, 15};
    default:
        return {Way::Stretched, 0, 0};
    }
}
