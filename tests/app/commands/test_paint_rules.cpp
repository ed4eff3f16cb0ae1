#include "app/commands/paint_rules.h"

#include <gtest/gtest.h>

namespace paint_rules_test {

TEST(PaintRules, SliderThumb) {
    // One position: the thumb stays at the left end.
    EXPECT_EQ(SliderThumbX(0, 1, 650), 0);
    EXPECT_EQ(SliderThumbX(5, 0, 650), 0);
    // The last frame puts the thumb at 640, 467 on the portrait layout's track.
    EXPECT_EQ(SliderThumbX(344, 345, 650), 640);
    EXPECT_EQ(SliderThumbX(344, 345, 477), 467);
    EXPECT_EQ(SliderThumbX(172, 345, 650), 320);
    // A frame past the range (a slider not yet set for the recording) stays on the track.
    EXPECT_EQ(SliderThumbX(9999, 345, 650), 640);
}

TEST(PaintRules, ValueFieldsByLampVariantAndFourthValue) {
    const struct {
        DWORD code;
        ValueFieldIds fields;
    } rows[] = {
        {0x00, {2020, 2021, 2022, 0}},    {0x02, {2023, 2025, 2024, 2026}}, {0x08, {2030, 2031, 2032, 0}},
        {0x0A, {2034, 2032, 2030, 2031}}, {0x10, {2030, 2031, 2032, 0}},    {0x1A, {2034, 2032, 2030, 2031}},
        {0x20, {2030, 2031, 2032, 0}},    {0x28, {2020, 2021, 2022, 0}},    {0x32, {2023, 2025, 2024, 2026}},
        {0x3A, {2023, 2025, 2024, 2026}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ValueFieldsOf(row.code), row.fields) << std::hex << row.code;
    }
    EXPECT_TRUE(HasLampPanel(0x18));
    EXPECT_FALSE(HasLampPanel(0x30));
}

TEST(PaintRules, TileNumbers) {
    // Tile 8 (third row, first column) holds the current frame.
    EXPECT_EQ(TileFrameNumber(100, 8, 8, 500), 101u);
    EXPECT_EQ(TileFrameNumber(100, 8, 0, 500), 93u);
    EXPECT_EQ(TileFrameNumber(100, 8, 15, 500), 108u);
    // Tiles before the start and after the end of the recording have no frame.
    EXPECT_EQ(TileFrameNumber(3, 8, 4, 500), std::nullopt);
    EXPECT_EQ(TileFrameNumber(3, 8, 5, 500), 1u);
    EXPECT_EQ(TileFrameNumber(498, 8, 9, 500), 500u);
    EXPECT_EQ(TileFrameNumber(498, 8, 10, 500), std::nullopt);
}

TEST(PaintRules, SidePanePlacementByGeometryMode) {
    using Way = SidePanePlacement::Way;
    const SidePanePlacement asBuilt{Way::AsBuilt, 0, 0};
    const SidePanePlacement turned{Way::Turned, 0, 0};
    const SidePanePlacement moved{Way::Stretched, 16, 15};
    const SidePanePlacement inPlace{Way::Stretched, 0, 0};
    const struct {
        BYTE mode;
        SidePanePlacement other;      // the second camera, or the first in the projected screen
        SidePanePlacement firstOfTwo; // the first camera in the two-camera screen
    } rows[] = {
        {0, asBuilt, asBuilt},  {1, turned, turned},     {2, moved, moved},      {3, moved, moved},
        {4, moved, moved},      {5, turned, turned},     {6, moved, moved},      {7, moved, moved},
        {8, inPlace, inPlace},  {9, turned, turned},     {10, inPlace, inPlace}, {11, inPlace, inPlace},
        {12, inPlace, inPlace}, {13, turned, turned},    {14, inPlace, inPlace}, {15, inPlace, asBuilt},
        {16, asBuilt, asBuilt}, {255, asBuilt, asBuilt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SidePanePlacementOf(row.mode, false), row.other) << int(row.mode);
        EXPECT_EQ(SidePanePlacementOf(row.mode, true), row.firstOfTwo) << int(row.mode);
    }
}

} // namespace paint_rules_test
