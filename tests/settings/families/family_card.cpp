// The family settings dialogs' card: its settings loaded into a data set.
#include "tests/settings/families/family_card.h"

#include <gtest/gtest.h>

namespace settings_test {

void LoadedFamilyCard::LoadSettings() {
    data.SetRawSourceInfo(Path(), 0, CRawCardData::kCardSource, &reader);
    EXPECT_TRUE(data.LoadCardFormat(Path(), true));
}

bool LoadedFamilyCard::Reloads(CPlayData& again) const {
    again.SetRawSourceInfo(Path(), 0, CRawCardData::kCardSource, nullptr);
    return again.LoadCardFormat(Path(), true);
}

} // namespace settings_test
