// NMEA sentences as a file-layout recorder's GPS log holds them: the input's lines go through the
// log reader's line parser, the quick readers of the log list and the derived values (position,
// times), and the parsed record is written back as sentences. A crash or a sanitizer report stops
// the run.
#include "fuzz/input_exercises.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::ExerciseNmea(std::span(data, size));
    return 0;
}
