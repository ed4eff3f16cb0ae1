// A backup image whose bytes and size come from the input (see WriteSparseImage): its header and
// entry table as every reader takes them, then its folder loaded as the list job loads it and each
// listed recording and log played through the frame decoder (ExerciseBackupFolder). A crash, a
// sanitizer report, a hang or a load result other than 0 or 1 stops the run.
#include "fuzz/input_exercises.h"
#include "fuzz/sparse_image.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzing::ScratchFolder folder;
    fuzzing::ExerciseBackupFolder(std::span(data, size), folder.Path());
    return 0;
}
