// A file-layout card folder built from the input (set.ini, the recordings' .vdx/.vdd and sound
// .adx/.add files, GPS logs; see ExerciseFileLayout): detection, the lists, each recording opened
// with its frames and sound read, and the logs loaded and read. A crash, a sanitizer report or a
// hang stops the run.
#include "fuzz/input_exercises.h"
#include "fuzz/sparse_image.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzing::ScratchFolder folder;
    fuzzing::ExerciseFileLayout(std::span(data, size), folder.Path());
    return 0;
}
