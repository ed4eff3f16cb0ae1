// Loaded data sets for the log conversion's tests: a card image, or a folder source, read into a
// data set by the list job as the open command reads it.
#pragma once

#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "tests/fixtures/card_image.h"

#include <cstdint>
#include <string>

namespace test_export {

// A small card of a recorder of model 45 with a log area of logSectors sectors.
fixtures::CardImage::Options SmallCard(std::uint32_t logSectors);

// Classifies place, runs the list job's body and answers its result; the family read lands in family.
int LoadSource(CPlayData& data, CCardReader& reader, const std::string& place, BYTE& family);

// Empties the thread's queue (a cancel a test posted stays there otherwise).
void DrainThreadQueue();

} // namespace test_export
