#include "app/main_colours.h"
#include "app/main_control_ids.h"
#include "app/main_layouts.h"
#include "app/main_skin_images.h"

#include <gtest/gtest.h>
#include <set>

namespace main_layouts_test {

using namespace mainwnd;

const ControlRect* Find(std::span<const ControlRect> table, int id) {
    for (const ControlRect& r : table) {
        if (r.id == id) {
            return &r;
        }
    }
    return nullptr;
}

TEST(MainLayoutTables, EachLayoutMovesItsControlsOnceAndInsideTheWindow) {
    struct Case {
        MainLayout layout;
        std::size_t count;
    } cases[] = {{MainLayout::Standard, 85},
                 {MainLayout::Group2000Browse, 50},
                 {MainLayout::Group2000Play, 36},
                 {MainLayout::Group3000Browse, 50},
                 {MainLayout::Group3000Play, 36}};
    for (const Case& c : cases) {
        const auto table = LayoutRects(c.layout);
        EXPECT_EQ(table.size(), c.count);
        std::set<int> ids;
        for (const ControlRect& r : table) {
            EXPECT_TRUE(ids.insert(r.id).second) << r.id;
            EXPECT_GE(r.x, 0) << r.id;
            EXPECT_GE(r.y, 0) << r.id;
            EXPECT_LE(r.x + r.cx, kMainClientWidth) << r.id;
            EXPECT_LE(r.y + r.cy, kMainClientHeight) << r.id;
        }
    }
}

TEST(MainLayoutTables, FixedControlsAreNotMovedByTheBrowseLayouts) {
    std::set<int> fixed;
    for (const ControlRect& r : FixedControlRects()) {
        EXPECT_TRUE(fixed.insert(r.id).second) << r.id;
        EXPECT_LE(r.x + r.cx, kMainClientWidth) << r.id;
        EXPECT_LE(r.y + r.cy, kMainClientHeight) << r.id;
        for (MainLayout layout :
             {MainLayout::Standard, MainLayout::Group2000Browse, MainLayout::Group3000Browse}) {
            EXPECT_EQ(Find(LayoutRects(layout), r.id), nullptr) << r.id;
        }
    }
}

TEST(MainSkinImages, BackgroundAndValuePanelFollowTheModelCode) {
    EXPECT_EQ(BackgroundImage(0x5ADB).id, kPngBackground);
    EXPECT_EQ(BackgroundImage(0x6445).id, kPngBackgroundWide);
    EXPECT_EQ(BackgroundImage(0x74C5).id, kPngBackgroundWide);
    struct Case {
        DWORD code;
        bool pulse;
        bool knots;
        UINT id;
        int cx;
        int cy;
    } cases[] = {
        {0x6445, false, false, 40029, 139, 121}, // group 2000, B & 7 = 5: the small panel
        {0x16CC5, false, true, 40035, 139, 121},
        {0x74C5, false, false, 40021, 173, 185}, // the same bits in group 3000: the full panel
        {0x14647, false, false, 40026, 173, 185},
        {0x14647, false, true, 40036, 173, 185},
        {0x501, false, false, 40020, 173, 185},
        {0x70D, false, false, 40022, 173, 185},  // lamp models without a fourth value
        {0x5ADB, false, false, 40025, 173, 185}, // with it, no speed row
        {0x5ADB, true, false, 40024, 173, 185},  // the vehicle pulse brings the speed row
        {0x464F, false, true, 40037, 173, 185},  // ... as positions do
        {0x22, false, false, 40028, 173, 185},
        {0x20, false, false, 40023, 173, 185},
    };
    for (const Case& c : cases) {
        const SkinImage image = ValuePanelImage(c.code, c.pulse, c.knots);
        EXPECT_EQ(image.id, c.id) << std::hex << c.code;
        EXPECT_EQ(image.cx, c.cx) << std::hex << c.code;
        EXPECT_EQ(image.cy, c.cy) << std::hex << c.code;
    }
}

TEST(MainSkinImages, SpeedAndPositionFieldsFollowTheRowsOfTheValuePanel) {
    struct Case {
        DWORD code;
        bool pulse;
        bool speed;
        bool positions;
        bool onLampRow;
    } cases[] = {
        {0x464F, false, true, false, true},   // lamps with positions and four values: 40024
        {0x464F, true, true, false, true},    //
        {0x70D, false, false, false, false},  // lamps and three values: 40022 has no speed row
        {0x70D, true, false, false, false},   //
        {0x5ADB, false, false, false, false}, // four values without a speed: 40025
        {0x5ADB, true, true, false, true},    // the vehicle pulse brings the speed row
        {0x22, true, false, false, false},    // the body-signal panel 40028 has no speed row
        {0x14647, false, true, true, false},  // the standard panels, with positions
        {0x6445, false, true, true, false},   // the small panel of group 2000
        {0x40, false, false, false, false},   // no positions and no value panel
    };
    for (const Case& c : cases) {
        const ValuePanelFields fields = ValuePanelFieldsOf(c.code, c.pulse);
        EXPECT_EQ(fields.speed, c.speed) << std::hex << c.code << " " << c.pulse;
        EXPECT_EQ(fields.positions, c.positions) << std::hex << c.code << " " << c.pulse;
        EXPECT_EQ(fields.speedOnLampRow, c.onLampRow) << std::hex << c.code << " " << c.pulse;
    }
}

TEST(MainSkinImages, SidePaneShowsTheVehicleOfThePanelImageGroup) {
    struct Case {
        DWORD code;
        UINT id;
        int cx;
        bool customisable;
    } cases[] = {
        {0x245, 40040, 351, true},  {0x445, 40041, 351, true},   {0x6445, 40048, 196, true},
        {0x74C5, 40049, 303, true}, {0x645, 40043, 351, true},   {0x840, 40044, 351, true},
        {0x5ADB, 40045, 351, true}, {0x16CC5, 40050, 196, true}, {0xC00, 40041, 351, true},
        {0x0, 40042, 351, false},   {0xE00, 40042, 351, false},
    };
    for (const Case& c : cases) {
        bool customisable = !c.customisable;
        const SkinImage image = SidePaneImage(c.code, &customisable);
        EXPECT_EQ(image.id, c.id) << std::hex << c.code;
        EXPECT_EQ(image.cx, c.cx) << std::hex << c.code;
        EXPECT_EQ(customisable, c.customisable) << std::hex << c.code;
    }
}

TEST(MainColours, ControlsGetTheirTextColoursAndBrushes) {
    struct Case {
        int id;
        CtlColorType type;
        bool setsText;
        COLORREF text;
        SkinBrush brush;
    } cases[] = {
        {2010, CtlColorType::Static, true, RGB(200, 200, 200), SkinBrush::Panel},
        {2033, CtlColorType::Static, true, RGB(200, 200, 200), SkinBrush::Hollow},
        {5031, CtlColorType::Static, true, RGB(170, 170, 0), SkinBrush::Panel},
        {6127, CtlColorType::Static, true, RGB(215, 215, 0), SkinBrush::Panel},
        {1030, CtlColorType::Static, true, RGB(255, 255, 255), SkinBrush::Title},
        {6201, CtlColorType::Static, true, RGB(255, 0, 0), SkinBrush::List},
        {6202, CtlColorType::Static, true, RGB(0, 170, 0), SkinBrush::List},
        {6203, CtlColorType::Static, true, RGB(0, 0, 255), SkinBrush::List},
        {6204, CtlColorType::Static, true, RGB(215, 215, 0), SkinBrush::List},
        {1010, CtlColorType::Static, false, 0, SkinBrush::Default},
        {4010, CtlColorType::Button, false, 0, SkinBrush::Panel},
        {4011, CtlColorType::Button, false, 0, SkinBrush::Default},
        {1090, CtlColorType::ListBox, false, 0, SkinBrush::List},
        {1080, CtlColorType::ReportList, true, RGB(200, 200, 200), SkinBrush::List},
        {6010, CtlColorType::ReportList, true, RGB(200, 200, 200), SkinBrush::List},
    };
    for (const Case& c : cases) {
        const CtlColorChoice choice = ChooseCtlColor(c.id, c.type, 0);
        EXPECT_EQ(choice.setsTextColour, c.setsText) << c.id;
        if (c.setsText) {
            EXPECT_EQ(choice.textColour, c.text) << c.id;
        }
        EXPECT_EQ(choice.transparentText, c.type == CtlColorType::Static) << c.id;
        EXPECT_EQ(choice.brush, c.brush) << c.id;
    }
}

TEST(MainColours, PlayAndTriggerListsAreFramedByLayoutGroup) {
    struct Case {
        DWORD code;
        int width;
        int height;
    } cases[] = {{0x5ADB, 345, 296}, {0x6445, 345, 145}, {0x74C5, 460, 145}};
    for (const Case& c : cases) {
        for (int id : {1090, 1100}) {
            const CtlColorChoice choice = ChooseCtlColor(id, CtlColorType::ListBox, c.code);
            EXPECT_TRUE(choice.drawsFrame);
            EXPECT_EQ(choice.frameWidth, c.width) << std::hex << c.code;
            EXPECT_EQ(choice.frameHeight, c.height) << std::hex << c.code;
        }
    }
    EXPECT_FALSE(ChooseCtlColor(1080, CtlColorType::ListBox, 0).drawsFrame);
}

} // namespace main_layouts_test
