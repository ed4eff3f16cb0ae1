/*
 * Writes small version files into a temporary card's config folder and compares the whole text
 * built from them, so a lost or extra line break fails too. Each test gets a fresh card from the
 * fixture.
 */
#include "app/firmware_versions.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace firmware_versions_test {

class FirmwareVersions : public ::testing::Test {
protected:
    FirmwareVersions() { std::filesystem::create_directory(dir.file("config")); }

    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the card is read; binary mode keeps \r\n and \n as given.
        std::ofstream(dir.file("config/" + name), std::ios::binary) << text;
    }
    CString Card() const { return CString::FromUtf8(dir.path()); }

    fixtures::TempDir dir;
};

TEST_F(FirmwareVersions, WithoutASourceFourEmptyLines) {
    EXPECT_EQ(BuildFirmwareText(CString()), "\n\n\n\n");
}

TEST_F(FirmwareVersions, CardWithoutVersionFilesGivesTheSameEmptyLines) {
    EXPECT_EQ(BuildFirmwareText(Card()), "\n\n\n\n");
}

TEST_F(FirmwareVersions, EveryInfoSectionGivesTheLineAfterIt) {
    Write("Version.ini", "[INFO]\r\nFW=QLDR_V1.20\r\nOther=1\r\n[INFO]\r\nBOOT=BL_0.9\r\n");
    // Version.ini's two values take a line each, so the text has five line breaks instead of four.
    EXPECT_EQ(BuildFirmwareText(Card()), "QLDR_V1.20\nBL_0.9\n\n\n\n");
}

TEST_F(FirmwareVersions, AcFirmwareIsShownUnderItsRNameOnlyInVersionIni) {
    Write("Version.ini", "[INFO]\nFW=QLDR_AC_2.01 (QLDR_AC_base)\n");
    Write("Version1.ini", "[INFO]\nFW=QLDR_AC_2.01\n");
    // Both occurrences in the Version.ini value change, the bracketed one too.
    EXPECT_EQ(BuildFirmwareText(Card()), "QLDR_R_2.01 (QLDR_R_base)\nQLDR_AC_2.01\n\n\n");
}

TEST_F(FirmwareVersions, LineWithoutEqualsSignIsTakenWhole) {
    Write("Version2.ini", "junk\n[INFO]\nCAM 3.4\n[INFO]"); // the last [INFO] has no line after it
    EXPECT_EQ(BuildFirmwareText(Card()), "\n\nCAM 3.4\n\n");
}

TEST_F(FirmwareVersions, Version3AndVersion4ShareOneLine) {
    Write("Version3.ini", "[INFO]\nA=SUB_1.0\n");
    Write("Version4.ini", "[INFO]\nB=GPS_2.0\n");
    // The empty middle place keeps its separators.
    EXPECT_EQ(BuildFirmwareText(Card()), "\n\n\nSUB_1.0, , GPS_2.0\n");
}

TEST_F(FirmwareVersions, ConfigFolderAndFileNamesMayDifferInCase) {
    // Succeeds only while the folder is empty, so nothing may be written before it.
    std::filesystem::remove(dir.file("config"));
    std::filesystem::create_directory(dir.file("CONFIG"));
    std::ofstream(dir.file("CONFIG/VERSION.INI"), std::ios::binary) << "[INFO]\nFW=X1\n";
    EXPECT_EQ(BuildFirmwareText(Card()), "X1\n\n\n\n");
}

} // namespace firmware_versions_test
