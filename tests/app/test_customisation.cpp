/*
 * Checks how CCustomisation turns a [MENU] line into a mask of series and how it reads pcvc.ini
 * from a folder. The first test calls the parser directly; the others call Read on a temporary
 * folder that holds just the files the test needs.
 */
#include "app/customisation.h"
#include "tests/fixtures/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace customisation_test {

// Binary mode keeps line ends and code page 932 bytes as given; the temporary stream closes with
// the statement, before Read opens the file.
void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(CustomisationMenu, OneCharacterItemsSelectSeries) {
    // The row starting with 0 has twelve items for the twelve bits of 0x7FF80. The last row's
    // 0x76C00 lies within them, so different letters can select the same series.
    struct Case {
        const char* line;
        DWORD mask;
    } cases[] = {
        {"[MENU] 1,5", 0x5},        // VT and WLM
        {"[MENU] 1 5", 0xFFFFFFFF}, // one item of two characters: no code
        {"[MENU] 3, H ,  Q", 0x1 | 0x4 | 0x80},
        {"[MENU] h,q,z,!", 0xFFFFFFFF}, // codes are case-sensitive; nothing known keeps all
        {"[MENU] 0,A,B,C,D,E,F,G,J,K,L,M", 0x80 | 0x7F00 | 0x78000},
        {"[MENU] 2,,4,", 0x2},
        {"[MENU]", 0xFFFFFFFF},
        {"[MENU] R,W,S,Z,X,Y,U", 0x40000 | 0x20000 | 0x10000 | 0x4000 | 0x2000 | 0x800 | 0x400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCustomisation::ParseMenuLine(c.line), c.mask) << c.line;
    }
}

class CustomisationFile : public ::testing::Test {
protected:
    fixtures::TempDir dir;
};

TEST_F(CustomisationFile, MissingFileKeepsEverySeries) {
    CCustomisation custom;
    EXPECT_FALSE(custom.Read(dir.path()));
    EXPECT_EQ(custom.modelSeriesMask, CCustomisation::kAllSeries);
    EXPECT_TRUE(custom.customImagePath.empty());
}

TEST_F(CustomisationFile, LastMenuLineDecidesAndTheImageShowsOnlyWithARestrictedMenu) {
    WriteRaw(dir.file("panel.png"), "png");
    WriteRaw(dir.file("pcvc.ini"), "[MENU] 1,2\r\n[VIMG] \\panel.png\r\n[MENU] 6\r\n");
    CCustomisation custom;
    ASSERT_TRUE(custom.Read(dir.path()));
    EXPECT_EQ(custom.modelSeriesMask, 0x8u);
    EXPECT_EQ(custom.customImagePath, dir.file("panel.png"));
    EXPECT_EQ(custom.ImageToDraw(), dir.file("panel.png"));

    // Writing again truncates the file, so no [MENU] line is left: the path is kept but not drawn.
    WriteRaw(dir.file("pcvc.ini"), "[VIMG] \\panel.png\n");
    CCustomisation unrestricted;
    ASSERT_TRUE(unrestricted.Read(dir.path()));
    EXPECT_EQ(unrestricted.customImagePath, dir.file("panel.png"));
    EXPECT_TRUE(unrestricted.ImageToDraw().empty());
}

TEST_F(CustomisationFile, ImageThatDoesNotExistLeavesNoPath) {
    // The [MENU] line restricts the menu, so that only the missing image can leave ImageToDraw
    // empty.
    WriteRaw(dir.file("pcvc.ini"), "[MENU] 1\n[VIMG] \\missing.png\n");
    CCustomisation custom;
    ASSERT_TRUE(custom.Read(dir.path()));
    EXPECT_TRUE(custom.customImagePath.empty());
    EXPECT_TRUE(custom.ImageToDraw().empty());
}

TEST_F(CustomisationFile, ImageNameInCodePage932IsFoundUnderItsUtf8Name) {
    WriteRaw(dir.file("画像.png"), "png");
    // 89 E6 and 91 9C are the two characters of 画像 in code page 932.
    WriteRaw(dir.file("pcvc.ini"), "[MENU] 1\n[VIMG] \\\x89\xE6\x91\x9C.png\n");
    CCustomisation custom;
    ASSERT_TRUE(custom.Read(dir.path()));
    EXPECT_EQ(custom.ImageToDraw(), dir.file("画像.png"));
}

} // namespace customisation_test
