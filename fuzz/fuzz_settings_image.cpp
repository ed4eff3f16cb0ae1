// The settings image of a card as the family dialogs load it: the small raw-layout card of
// CardImageHarness with its partition table, format block, sub-blocks and mirror set from the
// input, read into the data set as the recording-settings command reads it and opened without a
// window by the JX, MC, RK, SC, NS and FN dialogs (ExerciseSettingsImage). A crash, a sanitizer
// report or a hang stops the run.
#include "fuzz/card_image_harness.h"
#include "fuzz/settings_image_exercise.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static int argc = 1;
    static char name[] = "fuzz_settings_image";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept to the end of the process, as the dialogs' widgets need it while any lives.
    new QApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<fuzzing::CardImageHarness> harness =
        std::make_unique<fuzzing::CardImageHarness>();
    fuzzing::ExerciseSettingsImage(*harness, std::span(data, size));
    return 0;
}
