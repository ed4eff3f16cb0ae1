// The FAT reader and writer on a volume image from the input (see WriteSparseImage: a size of up
// to 4 GiB and patches of its bytes, so a FAT size that wraps or a chain through a large volume is
// reachable): open, list the root and the folders in it, read every file, the label and the free
// count, then make a folder, write, replace and remove files, set the label and clear the root.
// A crash, a sanitizer report, a hang or an allocation beyond the limits stops the run.
#include "fuzz/input_exercises.h"
#include "fuzz/sparse_image.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzing::ScratchFolder folder;
    fuzzing::ExerciseFatVolume(std::span(data, size), folder.Path());
    return 0;
}
