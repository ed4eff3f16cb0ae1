// What the settings-image fuzz target does with one input: the card of CardImageHarness with its
// management area from the input (RunWholeCard's runs) read as the recording-settings command
// reads it (the card's format block and sub-blocks into the data set), then opened without a
// window by every family dialog: JX, MC, RK, SC, NS and FN, each with a model of its own and with
// the card's model. Needs a Qt application (offscreen).
#pragma once

#include <cstdint>
#include <span>

namespace fuzzing {

class CardImageHarness;

void ExerciseSettingsImage(CardImageHarness& harness, std::span<const std::uint8_t> input);

} // namespace fuzzing
