/*
 * Checks DecideCarryOver, which turns the previous screen mode and the cameras of a newly opened
 * recording into the screen it opens in. The main table feeds one row at a time through it and
 * compares the mode and camera fields by value and the remaining effects as one text built by
 * Effects. The tests after it cover inputs that the rows have no column for, the continuous log
 * and the separate windows, and the tile-button flags that the text leaves out.
 */
#include "app/commands/carry_over.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace carry_over_test {

// The decision's effects besides the mode and camera flags, as short words in a fixed order, so
// that a row names exactly what must happen and nothing else may.
std::string Effects(const CarryOverDecision& d) {
    // The order of the checks below is the order of the words in the expected strings, so moving
    // one breaks the rows that name both effects. placeTiles, hideAllTiles, deselectSplit16 and
    // switchTipSingle are not written out; a test that depends on them asserts them directly.
    std::ostringstream out;
    auto change = [&](const char* name, Change c) {
        // Keep adds no word, so a control appears in the text only when it is switched: On gives
        // "fast+", any other change "fast-".
        if (c != Change::Keep) {
            out << name << (c == Change::On ? "+ " : "- ");
        }
    };
    if (d.skipCameraGeometry)
        out << "noGeometry ";
    if (d.resetSpeedSearch)
        out << "resetSearch ";
    if (d.buildMainMesh)
        out << "mesh ";
    // The two masks hold one bit per tile: 1/14 turns bit 0 on and bits 1 to 3 off, 5/10 turns
    // bits 0 and 2 on and the other two off, 15/0 turns all four on. Either mask being non-zero is
    // enough for the word to appear. The casts make sure that numbers are printed, as a byte-sized
    // value would be streamed as a character.
    if (d.tileEnableOn || d.tileEnableOff)
        out << "enable:" << int(d.tileEnableOn) << "/" << int(d.tileEnableOff) << " ";
    if (d.tileSelectOn || d.tileSelectOff)
        out << "select:" << int(d.tileSelectOn) << "/" << int(d.tileSelectOff) << " ";
    change("surroundButtons", d.surroundButtons);
    if (d.tabs == CarryOverDecision::Tabs::GlobalOnly)
        out << "tabs:global ";
    if (d.tabs == CarryOverDecision::Tabs::FirstCameraType)
        out << "tabs:type ";
    change("flat", d.flatPicture);
    change("view", d.mainView);
    change("placeholder", d.placeholder);
    change("second", d.secondView);
    if (d.pane == CarryOverDecision::Pane::SecondPicture)
        out << "pane:second ";
    if (d.pane == CarryOverDecision::Pane::Cleared)
        out << "pane:clear ";
    if (d.hideMap)
        out << "map- ";
    if (d.reapplyMain)
        out << "reapplyMain ";
    if (d.reapplySecond)
        out << "reapplySecond ";
    if (d.swapImageShapes)
        out << "swapShapes ";
    if (d.tips == CarryOverDecision::Tips::Move)
        out << "tips:move ";
    if (d.tips == CarryOverDecision::Tips::Show)
        out << "tips:show ";
    if (d.singleTipMulti)
        out << "tip3000:multi ";
    if (d.decodeSplit16)
        out << "split16 ";
    if (d.resetSingleCamera)
        out << "single ";
    change("fast", d.fastButtons);
    std::string text = out.str();
    // Each word ends with a space, so the last one is cut off. The guard is needed because
    // pop_back on an empty string is undefined.
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

// One case of the table. The rows fill it by position, so a field added or moved here shifts the
// meaning of the values in every row.
struct Row {
    const char* what;
    // Input.
    BYTE previous;
    // The number of cameras besides the first: 0 is a recording of one camera.
    BYTE channels;
    // Bit 0 is set when the first camera recorded and bit 1 when the second did, so 3 means both.
    BYTE mask;
    DWORD group;
    bool surround;
    BYTE kind;
    // Cameras count from 0 here and in single, newSingle and newFront: 1 is the second camera.
    BYTE front;
    BYTE single;
    // The low four bits belong to the first camera and the high four to the second, with 0 for a
    // plain picture: 0x30 is a plain first and a projected second camera.
    BYTE types;
    // Expected.
    BYTE mode;
    BYTE newSingle;
    BYTE newFront;
    // Equal to the input types unless the decision drops them, as in "after JPEG single", where
    // 0x33 becomes 0x00.
    BYTE newTypes;
    // Compared as a whole, so an empty string demands that none of the listed effects occurs.
    const char* effects;
};

// Rows whose first camera alone recorded keep one tile and one picture.
#define ONE_CAMERA "enable:1/14 select:1/14"

// Many neighbouring rows differ in one input, which then explains the changed outcome. From mode
// 10 with only the first camera recorded and the second in front, types 0x30 leave the first
// camera plain and give mode 13 with the flat picture on and the main view off; types 0x33 project
// it and give mode 14 with the two the other way round. Adjacent literals are joined, so text that
// follows ONE_CAMERA must begin with a space.
const Row kRows[] = {
    {"one camera, JPEG", 2, 0, 1, 0, false, 1, 0, 0, 0x20, 1, 0, 0, 0x20, "fast+"},
    {"one camera recorded as the second, decoded video", 4, 0, 2, 0, false, 2, 0, 0, 0, 5, 1, 0, 0, "fast+"},
    {"one surround camera", 5, 0, 1, 0, true, 2, 0, 0, 0, 13, 0, 0, 0, "fast+"},
    {"one camera, wide model", 1, 0, 1, 0x2000, false, 2, 0, 0, 0, 14, 0, 0, 0, "mesh fast+"},
    {"one camera, decoded video of kind 3", 1, 0, 1, 0, false, 3, 0, 0, 0, 7, 0, 0, 0, "fast+"},
    {"separate windows stay", 16, 0, 1, 0, false, 2, 0, 0, 0, 16, 0, 0, 0, "fast+"},
    {"separate windows stay with two cameras", 16, 1, 3, 0, true, 2, 1, 0, 0x21, 16, 0, 1, 0x21, ""},

    // Only the first camera recorded.
    {"mask 1 after the two-camera view, surround", 4, 1, 1, 0, true, 2, 0, 0, 0, 13, 0, 0, 0,
     ONE_CAMERA " placeholder+ second- fast+"},
    {"mask 1 after the two-camera view", 4, 1, 1, 0, false, 2, 0, 0, 0, 5, 0, 0, 0,
     ONE_CAMERA " placeholder+ second- fast+"},
    {"mask 1 after JPEG single, group 0", 1, 1, 1, 0, false, 1, 0, 0, 0, 5, 0, 0, 0,
     ONE_CAMERA " placeholder+ second- fast+"},
    {"mask 1 after JPEG single, surround group", 1, 1, 1, 0x1000, false, 1, 0, 0, 0, 1, 0, 0, 0,
     ONE_CAMERA " placeholder+ second- fast+"},
    {"mask 1 from both plain surround views keeps 9 in group 0", 9, 1, 1, 0, true, 2, 0, 0, 0, 9, 0, 0, 0,
     ONE_CAMERA " placeholder+ second- fast+"},
    {"mask 1 from mode 10, flat camera in front", 10, 1, 1, 0x1000, true, 2, 0, 0, 0x30, 13, 0, 0, 0x30,
     ONE_CAMERA " placeholder+ second- fast+"},
    {"mask 1 from mode 10, plain first camera", 10, 1, 1, 0x1000, true, 2, 1, 0, 0x30, 13, 0, 0, 0x30,
     ONE_CAMERA " tabs:global flat+ view- placeholder+ second- fast+"},
    {"mask 1 from mode 10, projected first camera", 10, 1, 1, 0x1000, true, 2, 1, 0, 0x33, 14, 0, 0, 0x33,
     ONE_CAMERA " surroundButtons+ tabs:type flat- view+ placeholder+ second- reapplyMain fast+"},
    {"mask 1 from mode 11, first camera in front", 11, 1, 1, 0, true, 2, 0, 0, 0x03, 14, 0, 0, 0x03,
     ONE_CAMERA " placeholder+ second- reapplyMain fast+"},
    {"mask 1 from mode 11, second camera in front", 11, 1, 1, 0, true, 2, 1, 0, 0x03, 13, 0, 0, 0x03,
     ONE_CAMERA " tabs:global flat+ view- placeholder+ second- reapplyMain fast+"},
    {"mask 1 from mode 12", 12, 1, 1, 0x1000, false, 2, 0, 0, 0x55, 14, 0, 0, 0x55,
     ONE_CAMERA " tabs:type placeholder+ second- reapplyMain fast+"},
    {"mask 1 from mode 12 without surround recording", 12, 1, 1, 0, false, 2, 0, 0, 0x55, 5, 0, 0, 0x55,
     ONE_CAMERA " placeholder+ second- fast+"},
    {"mask 1 from mode 14, plain", 14, 1, 1, 0, true, 2, 0, 0, 0x50, 13, 0, 0, 0x50,
     ONE_CAMERA " tabs:global flat+ view- placeholder+ second- fast+"},
    {"mask 1, group 0x3000", 4, 1, 1, 0x3000, false, 2, 0, 0, 0x09, 14, 0, 0, 0x09,
     "mesh " ONE_CAMERA " placeholder+ second- fast+"},

    // Only the second camera recorded.
    {"mask 2 after the two-camera view", 4, 1, 2, 0x1000, true, 2, 0, 0, 0, 5, 1, 1, 0,
     "enable:2/13 select:2/13 placeholder+ second- fast+"},
    {"mask 2 after mode 11 with the second camera in front", 11, 1, 2, 0, true, 2, 1, 0, 0x30, 13, 1, 1, 0x30,
     "enable:4/11 select:4/11 tabs:global flat+ view- placeholder+ second- reapplyMain fast+"},
    {"mask 2 after mode 10, first camera shown", 10, 1, 2, 0x1000, false, 2, 0, 0, 0x30, 14, 1, 1, 0x30,
     "enable:4/11 select:4/11 placeholder+ second- reapplyMain fast+"},
    {"mask 2 after mode 12 without surround recording", 12, 1, 2, 0, false, 2, 0, 0, 0x30, 5, 1, 1, 0x30,
     "enable:2/13 select:2/13 placeholder+ second- fast+"},
    {"mask 2 keeps JPEG single", 1, 1, 2, 0, false, 1, 0, 0, 0, 1, 1, 1, 0, "placeholder+ second- fast+"},

    // Both cameras recorded.
    {"after mode 13 with plain types, surround group", 13, 1, 3, 0x1000, true, 2, 0, 0, 0x00, 9, 0, 0, 0x00,
     "placeholder- second+ pane:second map- reapplyMain reapplySecond fast+"},
    {"after mode 13 with a projected second camera", 13, 1, 3, 0x1000, true, 2, 1, 0, 0x30, 10, 0, 0, 0x30,
     "placeholder- second+ pane:second map- reapplyMain reapplySecond swapShapes fast+"},
    {"after mode 5, surround group", 5, 1, 3, 0x1000, true, 2, 0, 0, 0x30, 4, 0, 0, 0x30,
     "enable:15/0 select:1/14 flat+ view- pane:clear fast+"},
    {"after JPEG single, surround group", 1, 1, 3, 0x1000, false, 1, 0, 0, 0x30, 4, 0, 0, 0x30,
     "enable:15/0 select:4/11 surroundButtons- flat+ view- second- tips:move fast+"},
    {"after mode 11 with the second camera in front, surround group", 11, 1, 3, 0x1000, true, 2, 1, 0, 0x03,
     10, 0, 0, 0x03,
     "enable:5/10 select:1/14 tabs:global flat+ view- map- reapplyMain reapplySecond swapShapes fast+"},
    {"after mode 12, surround group", 12, 1, 3, 0x1000, true, 2, 0, 0, 0x33, 12, 0, 0, 0x33,
     "enable:5/10 select:1/14 flat- view+ map- reapplyMain reapplySecond fast+"},
    {"after JPEG single, surround recording", 1, 1, 3, 0, true, 1, 0, 0, 0x33, 9, 0, 0, 0x00,
     "placeholder- second+ pane:second map- reapplyMain reapplySecond fast+"},
    {"after JPEG single", 1, 1, 3, 0, false, 1, 0, 0, 0x33, 1, 0, 0, 0x00, "enable:15/0 select:4/11 fast+"},
    {"after mode 9 without surround recording", 9, 1, 3, 0, false, 2, 0, 0, 0x11, 4, 0, 0, 0x00,
     "enable:15/0 select:4/11 fast+"},
    {"after mode 5 with three further cameras", 5, 3, 3, 0, false, 2, 0, 1, 0x00, 5, 0, 0, 0x00,
     "enable:15/0 select:1/14 tips:show tip3000:multi single fast+"},
    {"after mode 5 with one further camera", 5, 1, 0, 0, false, 2, 0, 1, 0x00, 5, 0, 0, 0x00,
     "enable:3/0 select:1/14 tips:show tip3000:multi single fast+"},
    // The 16-split of one camera stays and is decoded at once; it has no fast modes.
    {"after mode 6", 6, 1, 3, 0, false, 2, 0, 0, 0x00, 6, 0, 0, 0x00, "split16 fast-"},
    {"after mode 6, surround group", 6, 1, 3, 0x1000, false, 2, 0, 0, 0x00, 4, 0, 0, 0x00,
     "enable:15/0 select:4/11 surroundButtons- flat+ view- second- tips:move fast+"},
};

#undef ONE_CAMERA

TEST(CarryOver, DecisionTable) {
    for (const Row& row : kRows) {
        // The checks below do not end the loop when they fail, so the trace is what tells which
        // row a failure belongs to.
        SCOPED_TRACE(row.what);
        // Built afresh for each row, so that no value of one row reaches the next.
        CarryOverInput in;
        in.previousMode = row.previous;
        in.channelCount = row.channels;
        in.channelMask = row.mask;
        in.group = row.group;
        in.surroundChannels = row.surround;
        in.videoKind = row.kind;
        in.frontCamera = row.front;
        in.singleCamera2 = row.single;
        in.cameraTypes = row.types;
        // The rows have no column for the corner, so the tile masks they expect hold for corner 2.
        in.subPictureCorner = 2;
        const CarryOverDecision d = DecideCarryOver(in);
        EXPECT_EQ(d.screenMode, row.mode);
        EXPECT_EQ(d.singleCamera2, row.newSingle);
        EXPECT_EQ(d.frontCamera, row.newFront);
        EXPECT_EQ(d.cameraTypes, row.newTypes);
        EXPECT_EQ(Effects(d), row.effects);
    }
}

// Both cameras recorded and the previous mode is the two-camera view, yet the log flag outranks
// them and gives mode 3. The words noGeometry and resetSearch occur in no row of the table, so
// this test alone covers them.
TEST(CarryOver, AContinuousLogPlaysInItsOwnScreen) {
    CarryOverInput in;
    in.previousMode = 4;
    in.channelCount = 1;
    in.channelMask = 3;
    in.continuousLog = true;
    const CarryOverDecision d = DecideCarryOver(in);
    EXPECT_EQ(d.screenMode, 3);
    EXPECT_EQ(Effects(d), "noGeometry resetSearch fast+");
}

// The placing and hiding flags exclude each other here. Mode 4 with both cameras places the tile
// buttons, while group 0x3000 hides them all from the same start.
TEST(CarryOver, TileButtonsFollowTheResultingScreen) {
    CarryOverInput in;
    in.previousMode = 4;
    in.channelCount = 1;
    in.channelMask = 3;
    CarryOverDecision d = DecideCarryOver(in);
    EXPECT_TRUE(d.placeTiles);
    EXPECT_FALSE(d.hideAllTiles);
    EXPECT_TRUE(d.deselectSplit16);
    in.group = 0x3000;
    d = DecideCarryOver(in);
    EXPECT_FALSE(d.placeTiles);
    EXPECT_TRUE(d.hideAllTiles);
    // Recordings without further cameras touch neither.
    in.channelCount = 0;
    // The group is still 0x3000, so this also shows that a channel count of 0 outranks the group
    // that hid the tiles a moment ago.
    d = DecideCarryOver(in);
    EXPECT_FALSE(d.placeTiles || d.hideAllTiles || d.deselectSplit16);
}

// While the separate camera windows are open the window hands over the mode they were prepared
// with as the previous mode: whatever it is, the windows keep mode 16 and no control changes.
TEST(CarryOver, TheSeparateWindowsKeepTheirModeWhateverTheyWerePreparedWith) {
    const struct {
        BYTE prepared;
        BYTE channels;
        BYTE mask;
        DWORD group;
        bool surround;
    } cases[] = {
        {9, 1, 3, 0x1000, true},  // both cameras of a surround recorder
        {4, 1, 3, 0, false},      // both cameras
        {5, 1, 1, 0, false},      // the first camera alone
        {5, 1, 2, 0x1000, false}, // the second camera alone
        {11, 1, 3, 0x1000, true}, // the first camera projected
        {7, 0, 1, 0, false},      // no further camera
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.prepared));
        CarryOverInput in;
        in.previousMode = c.prepared;
        // None of the prepared modes is 16, so this flag alone has to hold the windows' mode.
        in.separateWindows = true;
        in.channelCount = c.channels;
        in.channelMask = c.mask;
        in.group = c.group;
        in.surroundChannels = c.surround;
        in.videoKind = 2;
        // Non-zero so that a reset of the types, which some rows of the table expect, would be
        // noticed.
        in.cameraTypes = 0x21;
        const CarryOverDecision d = DecideCarryOver(in);
        EXPECT_EQ(d.screenMode, 16);
        EXPECT_EQ(d.cameraTypes, 0x21);
        // The fast buttons of a recording without a further camera are the one change let through,
        // the same as in the table's rows that start from mode 16.
        EXPECT_EQ(Effects(d), c.channels == 0 ? "fast+" : "");
        EXPECT_FALSE(d.placeTiles || d.hideAllTiles || d.deselectSplit16 || d.switchTipSingle);
    }
}

} // namespace carry_over_test
