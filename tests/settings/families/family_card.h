// A family's card for the family settings dialogs' tests: the card image (fixtures::FamilyCardImage)
// with a data set that loaded its settings as the main window's does, and a second load that tells
// whether the loader still takes what a save wrote. Each family's card adds its own block.
#pragma once

#include "tests/fixtures/family_card_image.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "loading/card_reader.h"
#include "playback/play_data.h"

namespace settings_test {

struct LoadedFamilyCard : fixtures::FamilyCardImage {
    using fixtures::FamilyCardImage::FamilyCardImage;

    CString Path() const { return CString(card.path().c_str()); }
    // Points the data set at the written card, as the program does at a card it has chosen, and
    // loads its settings.
    void LoadSettings();
    // Reads the card's settings again, as the loader does; false when it refuses them.
    bool Reloads(CPlayData& again) const;

    // The reader outlives the data set, which closes its recording through it.
    CCardReader reader;
    CPlayData data;
};

} // namespace settings_test
