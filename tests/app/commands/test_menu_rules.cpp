/*
 * Checks which popup menu a picture gets and what the display menu greys, checks, removes or
 * renames for a given state. Each case changes a default input through a small function, passes it
 * to PictureMenu or ViewMenu, and has the resulting plan flattened by Words into one sorted
 * string. Comparing that string whole makes a case fail on an unexpected change as well as on a
 * missing one. Renames are not part of the string and are checked apart, at the end of the display
 * menu test.
 */
#include "app/commands/menu_rules.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace menu_rules_test {

using namespace menucmd;

// A plan's greyed ids and positions, checked ids and removals as words ("g501 p3 c503 r7 -state"),
// sorted, so that a row names everything the menu changes.
std::string Words(const MenuPlan& plan) {
    // The prefix keeps ids and positions apart, as the same number can mean either; a new kind of
    // change in the plan needs its own word here, or the tests cannot see it.
    std::vector<std::string> words;
    for (UINT id : plan.greyIds) {
        words.push_back("g" + std::to_string(id));
    }
    for (int position : plan.greyPositions) {
        words.push_back("p" + std::to_string(position));
    }
    for (UINT id : plan.checkIds) {
        words.push_back("c" + std::to_string(id));
    }
    for (int position : plan.removePositions) {
        words.push_back("r" + std::to_string(position));
    }
    // Removal by id gets x, because r already stands for removal by position.
    for (UINT id : plan.removeIds) {
        words.push_back("x" + std::to_string(id));
    }
    if (plan.removeStateLine) {
        words.push_back("-state");
    }
    if (plan.removeSeparator) {
        words.push_back("-separator");
    }
    if (plan.releaseArmedZoom) {
        words.push_back("release");
    }
    // The order is that of text, not of numbers: the words with a leading dash come first, then c,
    // g, p, r and x. Expected strings must be written in this order.
    std::sort(words.begin(), words.end());
    // unique drops only neighbours, so it relies on the sort above. An id greyed twice shows once,
    // which means these tests do not notice duplicates in a plan.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    std::ostringstream out;
    for (const std::string& w : words) {
        // The stream position is still 0 before the first word, so no space leads the string and
        // an empty plan gives an empty string.
        out << (out.tellp() > 0 ? " " : "") << w;
    }
    return out.str();
}

// When menu is 0 the last two members are not compared, so such rows leave them empty.
struct Row {
    const char* what;
    std::function<void(PictureMenuInput&)> setup;
    UINT menu; // 0: no menu
    const char* words;
    const char* stateLine;
};

// The common starting point: mouse mode 2, which puts c503 in the front picture's rows and c523 in
// several side-pane rows that do not set another mode.
PictureMenuInput Picture(BYTE mode) {
    PictureMenuInput in;
    in.screenMode = mode;
    in.mouseMode = 2;
    return in;
}

void Check(const Row& row) {
    PictureMenuInput in = Picture(1);
    // Runs after the defaults, so a row can replace the screen mode and the mouse mode as well.
    row.setup(in);
    const MenuPlan plan = PictureMenu(in);
    if (row.menu == 0) {
        EXPECT_FALSE(plan.shows) << row.what;
        return;
    }
    // A fatal failure leaves only this function; the calling loop goes on with the next row.
    ASSERT_TRUE(plan.shows) << row.what;
    EXPECT_EQ(plan.menu, row.menu) << row.what;
    EXPECT_EQ(Words(plan), row.words) << row.what;
    EXPECT_EQ(plan.stateLine, row.stateLine) << row.what;
}

// The state line gives the orientation and, for most pictures, an angle. A mirrored picture counts
// the other way, so 30 degrees reads 360 - 30 = 330, while 0 stays 0 and does not become 360.
TEST(MenuRules, TheFrontPicturesMenuGreysWhatThePictureCannotDoAndStatesItsTurn) {
    const Row rows[] = {
        {"16-split of an unturned picture", [](PictureMenuInput& in) { in.screenMode = 2; }, 210,
         "c503 g501 g503 g509 p3 p6 p7 p9", "画像状態：正転  0°"},
        {"16-split turned by 200 degrees shows 180",
         [](PictureMenuInput& in) {
             // Unlike the unturned row above, 503 is not greyed here, since there is a turn to
             // undo.
             in.screenMode = 2;
             in.target.mode = 1;
             in.target.angle = 200;
         },
         210, "c503 g501 g509 p3 p6 p7 p9", "画像状態：正転  180°"},
        {"16-split of one camera while playing",
         [](PictureMenuInput& in) {
             in.screenMode = 6;
             in.playMode = 2;
             in.target.mode = 4;
         },
         210, "c503 g501 g503 g509 p3 p5 p6 p7 p9", "画像状態：反転  0°"},
        {"mirrored at 30 degrees shows 330",
         [](PictureMenuInput& in) {
             // 5 joins the 4 of the mirrored rows with the 1 of the turned row, so neither 501 nor
             // 503 is greyed.
             in.target.mode = 5;
             in.target.angle = 30;
         },
         210, "c503 g509 p7", "画像状態：反転  330°"},
        {"mirrored at 0 degrees shows 0", [](PictureMenuInput& in) { in.target.mode = 4; }, 210,
         "c503 g503 g509 p7", "画像状態：反転  0°"},
        {"held for turning at 0 degrees has nothing to reset",
         [](PictureMenuInput& in) {
             // The mode alone is not enough to offer the reset: with the angle at 0, 501 and 503
             // stay greyed.
             in.target.mode = 3;
             in.mouseMode = 3;
         },
         210, "c504 g501 g503 g509 p7", "画像状態：正転  0°"},
        {"zoomed to a tiny source: no further enlarging",
         [](PictureMenuInput& in) {
             // A source only 4 wide greys 508, while 509 becomes available because the picture is
             // zoomed.
             in.target.mode = 8;
             in.target.zoom = 4096;
             in.zoomCamera.sourceWidth = 4;
         },
         210, "c503 g508 p7", "画像状態：正転  0°"},
        {"the circle is adjusted on a surround recording; NIGHT is on",
         [](PictureMenuInput& in) {
             // This flag is what keeps position 7 from being greyed, as it is in the other rows of
             // menu 210.
             in.surroundAdjust = true;
             in.nightOn = true;
             // Mouse mode 1 checks 502 and also asks for the armed zoom to be released; the side
             // pane's row with this mode expects the same release.
             in.mouseMode = 1;
         },
         210, "c502 c517 g501 g503 g509 release", "画像状態：正転  0°"},
        {"a JPEG recording has no NIGHT and no circle",
         [](PictureMenuInput& in) {
             in.videoKind = 1;
             in.modelCode = 0xA00;
         },
         210, "c503 g501 g503 g509 g517 p7", "画像状態：正転  0°"},
        {"a separate window is open", [](PictureMenuInput& in) { in.separateWindowOpen = true; }, 210,
         "c503 g501 g503 g509 g516 p7", "画像状態：正転  0°"},
        {"projected flat front picture at 30 degrees, zoom level 2048",
         [](PictureMenuInput& in) {
             // For a projected picture the zoom comes from the view and not from the target. The
             // level falls as the factor grows: 1.5 stands for level 2048 here and 2.5 for level
             // 1024 in the next row.
             in.screenMode = 11;
             in.cameraTypes = 0x02;
             in.target.angle = 30;
             in.firstView.zoomFactor = 1.5f;
             // Checks 504, just as mouse mode 3 does for a flat picture.
             in.mouseMode = 5;
         },
         210, "c504 g501 g502 g503 g509 g512 g513 p7", "画像状態：正転  30°"},
        {"projected zoomed dome: level 1024 cannot shrink",
         [](PictureMenuInput& in) {
             in.screenMode = 12;
             in.cameraTypes = 0x05;
             in.firstView.bits = 0x8;
             in.firstView.zoomFactor = 2.5f;
         },
         210, "c503 g509 g512 g513 p3 p6 p7", "画像状態：正転  0°"},
        {"single VR panorama at its narrowest: no angle in the state line",
         [](PictureMenuInput& in) {
             // The view's bit 0x4 makes the state line read mirrored, and no angle follows it.
             in.screenMode = 14;
             in.cameraTypes = 0x06;
             in.firstView.bits = 0x4;
             in.firstView.fourthZoom = 0.1f;
         },
         210, "c503 g503 g506 g508 g512 g513 p3 p6 p7", "画像状態：反転"},
        {"the 360 view has its own menu and its circle",
         [](PictureMenuInput& in) {
             // Type 7 in layout 14 switches to menu 213, where position 7 is not greyed.
             in.screenMode = 14;
             in.cameraTypes = 0x07;
             in.firstView.bits = 0x1;
         },
         213, "c503 g503", "画像状態：正転"},
        {"the continuous log", [](PictureMenuInput& in) { in.screenMode = 3; }, 0, "", ""},
        {"the separate windows", [](PictureMenuInput& in) { in.screenMode = 16; }, 0, "", ""},
    };
    for (const Row& row : rows) {
        Check(row);
    }
}

// The checked projection is 554 plus the type of the camera that is not in front: 0x20 gives 556,
// 0x30 gives 557 and 0x50 gives 559. With camera 0 in front that is the high half of the types
// byte, with camera 1 in front the low half.
TEST(MenuRules, TheSidePanesMenuNamesTheSecondPicturesProjection) {
    const Row rows[] = {
        {"plain screens without a surround camera: no projections",
         [](PictureMenuInput& in) {
             // Without surroundAdjust the entry at position 7 is removed instead of greyed.
             in.sidePane = true;
             in.screenMode = 9;
             in.paneState = 0x02;
             in.mouseMode = 1;
         },
         211, "c522 g521 g523 g528 r7 release", "画像状態：正転  0°"},
        {"plain screens of a surround recording with the other camera flat",
         [](PictureMenuInput& in) {
             in.sidePane = true;
             in.screenMode = 9;
             in.paneState = 0x02;
             // Keeps position 7 in the menu, so that the projection can be checked there.
             in.surroundAdjust = true;
             in.cameraTypes = 0x20;
             in.target.mode = 1;
             in.target.angle = 90;
             in.target.sourceWidth = 4;
         },
         211, "c523 c556 g522 g527 g528", "画像状態：正転  90°"},
        {"plain screens whose pane shows the map",
         [](PictureMenuInput& in) {
             in.sidePane = true;
             in.screenMode = 9;
             // Only the pane state differs in kind from the first row: with 0x01 the pane holds no
             // picture, so there is no menu at all.
             in.paneState = 0x01;
         },
         0, "", ""},
        {"a projected front beside the second camera's panorama",
         [](PictureMenuInput& in) {
             in.sidePane = true;
             in.screenMode = 11;
             in.cameraTypes = 0x30;
         },
         212, "-state c523 c557 g521 g523 g528", ""},
        {"layout 10, dome at level 1024: no shrinking, no state line",
         [](PictureMenuInput& in) {
             in.sidePane = true;
             in.screenMode = 10;
             in.cameraTypes = 0x50;
             // The side pane reads the second view; the first view stays at its defaults.
             in.secondView.zoomFactor = 2.5f;
         },
         212, "-separator -state c559 g521 g523 g528", ""},
        {"layout 12, a flat view held at an angle keeps its reset",
         [](PictureMenuInput& in) {
             in.sidePane = true;
             in.screenMode = 12;
             // Camera 1 in front makes the low half of the types byte the one that counts, so 0x02
             // checks 556.
             in.frontCamera = 1;
             in.cameraTypes = 0x02;
             in.secondView.bits = 3;
             // The angle keeps 523 available, unlike in the two projected rows above, where it is
             // greyed.
             in.target.angle = 40;
         },
         211, "c556 g522", ""},
        {"the two-camera view has no side-pane menu",
         [](PictureMenuInput& in) {
             in.sidePane = true;
             in.screenMode = 4;
         },
         0, "", ""},
    };
    for (const Row& row : rows) {
        Check(row);
    }
}

// The layout is checked among 310 to 313 and the projection among 340 to 344. Scale step 1 checks
// 330 and step 4 checks 333, while cases that leave the step alone check 331. Types 3, 4 and 5
// check 339 plus the type, so 5 gives 344.
TEST(MenuRules, TheDisplayMenuChecksTheLayoutAndGreysWhatTheRecordingCannotShow) {
    struct Case {
        const char* what;
        std::function<void(ViewMenuInput&)> setup;
        const char* words;
    };
    const Case cases[] = {
        {"nothing loaded", [](ViewMenuInput& in) { in.recordingLoaded = false; },
         "c310 c331 g312 g313 p0 p1 p2"},
        {"one picture of a time-lapse recording", [](ViewMenuInput& in) { in.rateUnit = 60; },
         "c310 c331 g310 g311 g312 g313 p0 p2"},
        {"16-split", [](ViewMenuInput& in) { in.screenMode = 2; }, "c311 c331 g312 g313 g314 p2"},
        {"two cameras, the front one recording by the minute",
         [](ViewMenuInput& in) {
             // With camera 1 in front the second rate unit is the one set; 60 greys the 16-split,
             // 311, but leaves 310 available.
             in.screenMode = 4;
             in.frontCamera = 1;
             in.subRateUnit = 60;
             in.severalCameras = true;
         },
         "c312 c331 g311 p2"},
        {"two cameras of a model whose map follows its fix",
         [](ViewMenuInput& in) {
             in.screenMode = 4;
             in.severalCameras = true;
             in.modelCode = 0xA00;
         },
         "c312 c331"},
        {"camera 16-split",
         [](ViewMenuInput& in) {
             in.screenMode = 6;
             in.singleCamera2 = 1;
             in.severalCameras = true;
         },
         "c311 c331 g314 p2"},
        {"projected separate screens: the front camera's projection",
         [](ViewMenuInput& in) {
             in.screenMode = 11;
             // Here the front camera's own half of the byte counts, the high one for camera 1: 3
             // gives 342. The side pane's menu takes the other half.
             in.frontCamera = 1;
             in.cameraTypes = 0x30;
             in.severalCameras = true;
             in.scaleStep = 4;
         },
         "c313 c333 c342"},
        {"plain separate screens: the fisheye",
         [](ViewMenuInput& in) {
             in.screenMode = 9;
             in.severalCameras = true;
         },
         "c313 c331 c340 p2"},
        {"single projected view of the second camera",
         [](ViewMenuInput& in) {
             in.screenMode = 14;
             in.singleCamera2 = 1;
             in.cameraTypes = 0x50;
             in.scaleStep = 1;
         },
         "c310 c330 c344 g312 g313"},
        {"the single 360 view",
         [](ViewMenuInput& in) {
             in.screenMode = 14;
             in.cameraTypes = 0x07;
         },
         "c310 c331 g310 g311 g312 g313 p2"},
        {"the 360 group's projected view offers no other layout",
         [](ViewMenuInput& in) {
             // In this group 343 and 344 are removed and 342 is the projection that remains
             // checked, even though the type is 0x0F.
             in.group = 0x3000;
             in.screenMode = 14;
             in.cameraTypes = 0x0F;
         },
         "c310 c331 c342 g310 g311 g312 g313 x343 x344"},
        {"the separate windows",
         [](ViewMenuInput& in) {
             in.screenMode = 16;
             // The separate windows check a projection but none of the layouts 310 to 313.
             in.cameraTypes = 0x04;
         },
         "c331 c343 g312 g313 g314 p0 p2"},
        {"a continuous log",
         [](ViewMenuInput& in) {
             in.screenMode = 3;
             in.listType = 0x14;
         },
         "c331 g310 g311 g312 g313 g314 p0 p2"},
    };
    for (const Case& c : cases) {
        ViewMenuInput in;
        // Set before the case's own setup, so that the first case can clear it again.
        in.recordingLoaded = true;
        c.setup(in);
        EXPECT_EQ(Words(ViewMenu(in)), c.words) << c.what;
    }
    // Only the group is set, which is enough to produce the renames that Words leaves out.
    ViewMenuInput wide;
    wide.group = 0x3000;
    const MenuPlan plan = ViewMenu(wide);
    // Fatal on purpose: the lines below index the vector and must not run if it is shorter.
    ASSERT_EQ(plan.renames.size(), 2u);
    EXPECT_TRUE(plan.renames[0].byPosition);
    // Because byPosition is set, 2 is a place in the menu and not a command id, unlike the 342
    // below.
    EXPECT_EQ(plan.renames[0].item, 2u);
    EXPECT_EQ(plan.renames[0].text, "表示方法(&A)");
    EXPECT_EQ(plan.renames[1].item, 342u);
    EXPECT_EQ(plan.renames[1].text, "2画面表示(&T)");
}

} // namespace menu_rules_test
