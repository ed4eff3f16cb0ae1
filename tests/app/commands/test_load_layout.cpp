/*
 * Pins down DecideLoadLayout with a table: a row holds one set of channel, camera and group
 * inputs, followed by the decision fields expected for it. The single test copies a row into a
 * fresh input, calls the function once and compares the result field by field, so one wrong field
 * does not hide the others.
 */
#include "app/commands/load_layout.h"

#include <gtest/gtest.h>

namespace load_layout_test {

using Switch = LoadLayoutDecision::Switch;

// Rows are filled by position and most members are BYTE, so a member moved or inserted here shifts
// the values of the table without a compile error. Change the struct and kRows together.
struct Row {
    const char* what;
    BYTE channels;
    BYTE mask;
    bool surround;
    BYTE types;
    BYTE kind;
    DWORD group;
    // Expected.
    BYTE layout;
    BYTE row;
    BYTE swap;
    // The decision may drop types that the layout cannot show: 0x05 comes out as 0x01 for a single
    // camera of two, and 0x34 as 0x00 for both surround cameras in group 0.
    BYTE newTypes;
    // In the two-camera rows each on/off pair divides the low four bits, such as 5 with 10 or 1
    // with 14; the one-camera rows leave all four at 0.
    BYTE enableOn, enableOff, pressOn, pressOff;
    Switch surroundSwitch;
    bool createViews;
};

// With both surround cameras in group 0x1000 the two halves of the types byte pick the layout:
// 0x00 gives 9, 0x30 gives 10, 0x03 gives 11 and 0x34 gives 12. Group 0 falls back to 9 and group
// 0x3000 to 14.
const Row kRows[] = {
    {"one JPEG camera", 0, 1, false, 0x00, 1, 0, 1, 0, 0, 0x00, 0, 0, 0, 0, Switch::Keep, false},
    {"one decoded camera", 0, 1, false, 0x00, 2, 0, 5, 0, 0, 0x00, 0, 0, 0, 0, Switch::Keep, false},
    {"one camera of kind 3", 0, 1, false, 0x00, 3, 0, 7, 0, 0, 0x00, 0, 0, 0, 0, Switch::Keep, false},
    {"only the second camera's channel", 0, 2, false, 0x00, 2, 0, 5, 1, 0, 0x00, 0, 0, 0, 0, Switch::Keep,
     false},
    {"one camera, 360 model", 0, 1, false, 0x00, 2, 0x3000, 14, 0, 0, 0x00, 0, 0, 0, 0, Switch::Keep, false},

    {"first camera of two, plain", 1, 1, false, 0x00, 2, 0, 5, 0, 0, 0x00, 1, 14, 1, 14, Switch::Keep, false},
    {"first camera of two, surround", 1, 1, true, 0x00, 2, 0x1000, 13, 0, 0, 0x00, 1, 14, 1, 14,
     Switch::Disable, false},
    {"first camera of two, surround projected", 1, 1, true, 0x03, 2, 0x1000, 14, 0, 0, 0x03, 1, 14, 1, 14,
     Switch::Disable, false},
    {"first camera of two, a projection it cannot show", 1, 1, false, 0x05, 2, 0x1000, 13, 0, 0, 0x01, 1, 14,
     1, 14, Switch::Keep, false},
    {"first camera of two, wide model", 1, 1, false, 0x00, 2, 0x2000, 14, 0, 0, 0x00, 1, 14, 1, 14,
     Switch::Keep, false},

    {"second camera of two, plain", 1, 2, false, 0x00, 2, 0, 5, 1, 1, 0x00, 2, 13, 2, 13, Switch::Keep,
     false},
    {"second camera of two, surround", 1, 2, true, 0x00, 2, 0x1000, 13, 1, 1, 0x00, 4, 11, 2, 13,
     Switch::Disable, false},
    {"second camera of two, projected", 1, 2, true, 0x40, 2, 0x1000, 14, 1, 1, 0x40, 4, 11, 2, 13,
     Switch::Disable, false},

    {"both cameras", 1, 3, false, 0x33, 2, 0, 4, 0, 0, 0x00, 15, 0, 4, 11, Switch::Keep, false},
    {"both cameras, wide model", 1, 3, false, 0x33, 2, 0x2000, 14, 0, 0, 0x00, 15, 0, 4, 11, Switch::Keep,
     false},
    {"both surround cameras, plain", 1, 3, true, 0x00, 2, 0x1000, 9, 0, 0, 0x00, 5, 10, 1, 14, Switch::Enable,
     true},
    {"both surround, second projected", 1, 3, true, 0x30, 2, 0x1000, 10, 0, 0, 0x30, 5, 10, 1, 14,
     Switch::Enable, true},
    {"both surround, first projected", 1, 3, true, 0x03, 2, 0x1000, 11, 0, 0, 0x03, 5, 10, 1, 14,
     Switch::Enable, true},
    {"both surround, both projected", 1, 3, true, 0x34, 2, 0x1000, 12, 0, 0, 0x34, 5, 10, 1, 14,
     Switch::Enable, true},
    {"both surround in group 0 forget the types", 1, 3, true, 0x34, 2, 0, 9, 0, 0, 0x00, 5, 10, 1, 14,
     Switch::Enable, true},
    {"both surround, 360 model", 1, 3, true, 0x00, 2, 0x3000, 14, 0, 0, 0x00, 5, 10, 1, 14, Switch::Enable,
     true},
};

TEST(LoadLayout, LayoutByCamerasAndGroup) {
    for (const Row& row : kRows) {
        // Adds the row's name to the failures below, which otherwise show only the two values.
        SCOPED_TRACE(row.what);
        LoadLayoutInput in;
        in.channelCount = row.channels;
        in.channelMask = row.mask;
        in.surroundChannels = row.surround;
        in.cameraTypes = row.types;
        in.videoKind = row.kind;
        in.group = row.group;
        // The same arrangement for all rows, so the table says nothing about how other values act.
        in.cameraArrangement = 2;
        const LoadLayoutDecision d = DecideLoadLayout(in);
        EXPECT_EQ(d.layout, row.layout);
        EXPECT_EQ(d.currentCameraRow, row.row);
        EXPECT_EQ(d.pictureSwap, row.swap);
        EXPECT_EQ(d.cameraTypes, row.newTypes);
        EXPECT_EQ(d.tileEnableOn, row.enableOn);
        EXPECT_EQ(d.tileEnableOff, row.enableOff);
        EXPECT_EQ(d.tilePressOn, row.pressOn);
        EXPECT_EQ(d.tilePressOff, row.pressOff);
        EXPECT_EQ(d.surroundSwitch, row.surroundSwitch);
        EXPECT_EQ(d.createViews, row.createViews);
    }
}

} // namespace load_layout_test
