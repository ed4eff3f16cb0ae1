/*
 * Pins down, model by model, the check boxes of the trigger dialog, from the choice of boxes to
 * the layout. A model number and a mask of present bits give an ordered box list. That list and an
 * equally ordered list of checked states then give a trigger mask, so position alone ties a state
 * to its bit. Placement and height need only the model and a box index or count.
 */
#include "app/trigger_boxes.h"

#include <gtest/gtest.h>
#include <string>

namespace trigger_boxes_test {

// Keeps the order and any repeats of the offered boxes, so a comparison with the result checks the
// sequence as well as the set.
std::vector<DWORD> Bits(int model, DWORD present) {
    std::vector<DWORD> bits;
    for (const TriggerBox& box : TriggerBoxesForModel(model, present)) {
        bits.push_back(box.bit);
    }
    return bits;
}

// Present bits can add boxes to those a model has with none present, and order is not by bit
// value: model 34 puts 0x10 after 0x200.
TEST(TriggerBoxes, EachModelOffersItsKindsInOrder) {
    using Bits_ = std::vector<DWORD>;
    struct Case {
        int model;
        DWORD present;
        Bits_ bits;
    } cases[] = {
        {15, 0, {0x10}},
        {60, 0x800000, {0x10, 0x800000}},
        {16, 0xFFFFFFFF, {}}, // not even the event box
        {21, 0, {0x1, 0x2, 0x4, 0x10, 0x100}},
        {31, 0, {0x1, 0x2, 0x4, 0x8, 0x200}},
        {34, 0x10, {0x1, 0x2, 0x4, 0x8, 0x200, 0x10}},
        {32, 0, {0x100}},
        {38, 0, {0x1, 0x20, 0x40, 0x4, 0x10, 0x100}},
        {64, 0, {0x1, 0x20, 0x40, 0x4, 0x10}},
        {52, 0, {0x1, 0x20, 0x40, 0x4, 0x8}},
        {53, 0x80000 | 0x200, {0x1, 0x20, 0x40, 0x4, 0x8, 0x200, 0x80000}},
        // Any one of the three area bits brings all three area boxes.
        {62, 0x200000, {0x1, 0x20, 0x40, 0x4, 0x8, 0x100000, 0x200000, 0x400000}},
        {63,
         0xFFFFFFFF,
         {0x1, 0x20, 0x40, 0x4, 0x8, 0x100, 0x200, 0x10, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000}},
        {56, 0x40000, {0x1, 0x20, 0x40, 0x4, 0x10, 0x40000}},
        {56, 0x60000, {0x1, 0x20, 0x40, 0x4, 0x10, 0x20000, 0x40000}},
        {5, 0, {0x1, 0x2, 0x4, 0x10}},
        {-1, 0x800000, {0x1, 0x2, 0x4, 0x10, 0x800000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bits(c.model, c.present), c.bits) << "model " << c.model;
    }
}

TEST(TriggerBoxes, LargestSetsFitTheDialog) {
    EXPECT_EQ(TriggerBoxesForModel(52, 0xFFFFFFFF).size(), 13u);
    const auto numbered = TriggerBoxesForModel(22, 0xFFFFFFFF);
    // Asserted, because the label checks below index up to 22: numbered boxes 0 to 21, then the
    // event box.
    ASSERT_EQ(numbered.size(), 23u);
    EXPECT_STREQ(numbered[0].label, "0");
    EXPECT_STREQ(numbered[21].label, "21");
    EXPECT_STREQ(numbered[22].label, "イベント");
    for (int model = 0; model <= 64; ++model) {
        EXPECT_LE(TriggerBoxesForModel(model, 0xFFFFFFFF).size(), std::size_t(kMaxTriggerBoxes));
    }
}

TEST(TriggerBoxes, MaskKeepsKindsWithoutABoxAndNeverBit31) {
    const auto boxes = TriggerBoxesForModel(15, 0);
    // Only an offered, unchecked box clears its bit: 0x7FFFFFFF without 0x10 is 0x7FFFFFEF.
    EXPECT_EQ(TriggerMaskFromBoxes(15, boxes, {0}), 0x7FFFFFEFu);
    EXPECT_EQ(TriggerMaskFromBoxes(15, boxes, {1}), 0x7FFFFFFFu);
    const auto many = TriggerBoxesForModel(52, 0x100 | 0x800000);
    // Shock and event unchecked.
    EXPECT_EQ(TriggerMaskFromBoxes(52, many, {0, 1, 1, 1, 1, 1, 0}), 0x7FFFFFFFu & ~0x1u & ~0x800000u);
    EXPECT_EQ(TriggerMaskFromBoxes(16, {}, {}), 0x7FFFFFFFu);
}

TEST(TriggerBoxes, NumberedBoxesWorkOnlyAllTogether) {
    const auto boxes = TriggerBoxesForModel(22, 0);
    std::vector<int> all(boxes.size(), 1);
    EXPECT_EQ(TriggerMaskFromBoxes(22, boxes, all), 0x7FFFFFFFu);
    // A single unchecked box empties the whole mask here, where on model 15 it costs just its own
    // bit.
    all[13] = 0;
    EXPECT_EQ(TriggerMaskFromBoxes(22, boxes, all), 0u);
    EXPECT_FALSE(TriggerBoxStartsChecked(22, boxes[0], 0xFFFFFFFF));
    EXPECT_TRUE(TriggerBoxStartsChecked(15, {"", 0x10}, 0x10));
    EXPECT_FALSE(TriggerBoxStartsChecked(15, {"", 0x10}, 0xFFFFFFEF));
}

TEST(TriggerBoxes, PlacementAndDialogHeight) {
    const TriggerBoxRect third = TriggerBoxPlacement(52, 2);
    EXPECT_EQ(third.left, 50);
    EXPECT_EQ(third.top, 120);
    EXPECT_EQ(third.right, 470);
    EXPECT_EQ(third.bottom, 170);
    // Model 22: four rows, as many columns as needed.
    const TriggerBoxRect numbered = TriggerBoxPlacement(22, 9);
    EXPECT_EQ(numbered.left, 190);
    EXPECT_EQ(numbered.top, 80);
    EXPECT_EQ(numbered.right, 250);
    EXPECT_EQ(numbered.bottom, 130);

    EXPECT_EQ(TriggerDialogHeight(15, 1), 90 + 120);
    EXPECT_EQ(TriggerDialogHeight(52, 14), 610 + 120);
    // The first term is the last box's bottom edge: index 21 falls in row 1 (40 + 40 + 50 = 130),
    // index 22 in row 2 (170).
    EXPECT_EQ(TriggerDialogHeight(22, 22), 130 + 80 + 120);
    EXPECT_EQ(TriggerDialogHeight(22, 23), 170 + 80 + 120);
    // No boxes: room for the two rows of buttons (at height - 110 and height - 70) below the prompt.
    EXPECT_GE(TriggerDialogHeight(16, 0) - 110, 40);
}

} // namespace trigger_boxes_test
