/*
 * Checks how the program settings are read and written, and how the settings folder and the map
 * tile host are found. Single lines go through ReadLine onto fresh start values, which shows the
 * rule for each tag. The store tests work on whole files in a temporary folder: they write,
 * compare the raw bytes and read back into a second object, because some values change on the way
 * through the file. The folder test changes environment variables, which the whole process shares,
 * so ScopedEnv puts them back.
 */
#include "app/program_settings.h"
#include "app/settings_folder.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;

namespace program_settings_test {

// Binary mode keeps the line ends exactly as given. The stream is a temporary that closes at the
// end of the statement, so the file is complete when the function returns.
void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadRaw(const std::string& path) {
    return fixtures::ReadFileText(path);
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied into a string before the variable changes, since the pointer from
    // getenv may not survive setenv. A null value clears the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // An empty optional means the variable did not exist, so it is removed again rather than left
    // as an empty string. Nested scopes on one name unwind correctly because the last one made is
    // destroyed first.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Starts from a new object, so a field the line does not set still has its start value.
CProgramSettings ReadLine(const std::string& line) {
    CProgramSettings settings;
    settings.ApplyLine(line);
    return settings;
}

// "保存先" in code page 932: a folder name of two-byte characters, one with a '\' trail byte (表).
const char kJapaneseFolder[] = "/home/u/\x95\xDB\x91\xB6\x90\xE6\\\x95\x5C";

// Narrow fields keep the low bits: 300 in [RSTS] gives 300 - 256 = 44, 256 in [Mute] gives 0, and
// 70000 in [CamH] gives 70000 - 65536 = 4464. For [EVTF], 5 comes back with the upper half filled,
// 0xFFFF0005, while 2147483647, which has bits there already, stays as it is, and a number too
// large for 32 bits ends at 0xFFFFFFFF.
TEST(ProgramSettingsRead, EachTagFollowsItsRule) {
    struct Case {
        const char* line;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*check)(const CProgramSettings&);
    } cases[] = {
        {"[SVol] 100", [](const CProgramSettings& s) { EXPECT_EQ(s.volume, 58); }},
        {"[SVol] 40", [](const CProgramSettings& s) { EXPECT_EQ(s.volume, 40); }},
        {"[SVol] loud", [](const CProgramSettings& s) { EXPECT_EQ(s.volume, 0); }},
        {"[SPos] 7", [](const CProgramSettings& s) { EXPECT_EQ(s.cameraArrangement, 0); }},
        {"[SPos] 3", [](const CProgramSettings& s) { EXPECT_EQ(s.cameraArrangement, 3); }},
        {"[SPos] 259",
         [](const CProgramSettings& s) { EXPECT_EQ(s.cameraArrangement, 3); }}, // taken as a byte
        {"[RAng] 400, -5",
         [](const CProgramSettings& s) {
             // One full turn comes off, 400 - 360 = 40, but a negative angle becomes 0 and is not
             // wrapped to 355.
             EXPECT_EQ(s.savedAngle, 40);
             EXPECT_EQ(s.savedCameraAngle, 0);
         }},
        {"[RAng] 360, 720",
         [](const CProgramSettings& s) {
             // Exactly 360 stays 360 for the first angle, although 400 is reduced.
             EXPECT_EQ(s.savedAngle, 360);
             EXPECT_EQ(s.savedCameraAngle, 0);
         }},
        // The first item's comma is missing: it and every item after it read as 0.
        {"[RAng] 90",
         [](const CProgramSettings& s) {
             EXPECT_EQ(s.savedAngle, 0);
             EXPECT_EQ(s.savedCameraAngle, 0);
         }},
        {"[MMod] 4", [](const CProgramSettings& s) { EXPECT_EQ(s.mouseMode, 0x82); }},
        {"[MMod] 0", [](const CProgramSettings& s) { EXPECT_EQ(s.mouseMode, 0x81); }},
        {"[MMod] 3", [](const CProgramSettings& s) { EXPECT_EQ(s.mouseMode, 0x83); }},
        {"[MMod] 35", [](const CProgramSettings& s) { EXPECT_EQ(s.mouseMode, 0x83); }}, // low five bits
        {"[GMPV] 1", [](const CProgramSettings& s) { EXPECT_EQ(s.mapFlags, 1); }},
        {"[GMPV] 2", [](const CProgramSettings& s) { EXPECT_EQ(s.mapFlags, 5); }},
        {"[GMPV] 3", [](const CProgramSettings& s) { EXPECT_EQ(s.mapFlags, 0); }},
        {"[EVTF] 5", [](const CProgramSettings& s) { EXPECT_EQ(s.triggerMask, 0xFFFF0005u); }},
        {"[EVTF] 4294967295", [](const CProgramSettings& s) { EXPECT_EQ(s.triggerMask, 0xFFFFFFFFu); }},
        {"[EVTF] 2147483647", [](const CProgramSettings& s) { EXPECT_EQ(s.triggerMask, 0x7FFFFFFFu); }},
        {"[EVTF] 99999999999", [](const CProgramSettings& s) { EXPECT_EQ(s.triggerMask, 0xFFFFFFFFu); }},
        {"[GVSz] 3", [](const CProgramSettings& s) { EXPECT_EQ(s.graphScale, 3); }},
        {"[GVSz] 7", [](const CProgramSettings& s) { EXPECT_EQ(s.graphScale, 2); }},
        {"[GVSz] 0", [](const CProgramSettings& s) { EXPECT_EQ(s.graphScale, 2); }},
        {"[Mute] 1", [](const CProgramSettings& s) { EXPECT_TRUE(s.muted); }},
        {"[Mute] 256", [](const CProgramSettings& s) { EXPECT_FALSE(s.muted); }},
        {"[SPVM] 9", [](const CProgramSettings& s) { EXPECT_EQ(s.preferredSpeedSource, 1); }},
        {"[RSTS] 300", [](const CProgramSettings& s) { EXPECT_EQ(s.savedViewModes, 44); }},
        {"[AVCV] 33", [](const CProgramSettings& s) { EXPECT_EQ(s.surroundTypes, 0x21); }},
        {"[CamH] 70000", [](const CProgramSettings& s) { EXPECT_EQ(s.camH, 4464); }},
        {"[CamH] -12", [](const CProgramSettings& s) { EXPECT_EQ(s.camH, -12); }},
        {"[AWVP] 10, 20, 300, 400",
         [](const CProgramSettings& s) {
             // The two windows' positions: the main camera's, then the second camera's.
             EXPECT_EQ(s.separateWindows[0].x, 10);
             EXPECT_EQ(s.separateWindows[0].y, 20);
             EXPECT_EQ(s.separateWindows[1].x, 300);
             EXPECT_EQ(s.separateWindows[1].y, 400);
         }},
        {"[IDir] /data/out dir/",
         [](const CProgramSettings& s) { EXPECT_EQ(s.outputFolder, "/data/out dir/"); }},
        {"[IDir]", [](const CProgramSettings& s) { EXPECT_TRUE(s.outputFolder.IsEmpty()); }},
        {"[UPLD] keep  this,text ",
         [](const CProgramSettings& s) { EXPECT_EQ(s.uploadText, "keep  this,text "); }},
        // Tags are case-sensitive and must start the line; other lines change nothing.
        {"[svol] 10", [](const CProgramSettings& s) { EXPECT_EQ(s.volume, 33); }},
        {" [SVol] 10", [](const CProgramSettings& s) { EXPECT_EQ(s.volume, 33); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Volume 33 in the last two cases is the start value, which proves that those lines were
        // ignored.
        c.check(ReadLine(c.line));
    }
}

// Both coordinates must be above 0 and below the screen's size: 100, 0 is refused for its y alone,
// and 1919, 1079 is the last position accepted on a 1920 by 1080 screen. The other two numbers are
// the same in all the lines, so the first two decide.
TEST(ProgramSettingsRead, WindowIsMovedOnlyToAPositionInsideTheScreen) {
    struct Case {
        const char* line;
        // Empty when the window is to stay where it is.
        std::optional<std::pair<int, int>> moveTo;
    } cases[] = {
        {"[WPos] 0, 0, 800, 600", std::nullopt},
        {"[WPos] 100, 50, 800, 600", std::make_pair(100, 50)},
        {"[WPos] 100, 0, 800, 600", std::nullopt},
        {"[WPos] 1920, 50, 800, 600", std::nullopt}, // at the right edge of a 1920-pixel screen
        {"[WPos] 1919, 1079, 800, 600", std::make_pair(1919, 1079)},
        {"[WPos] -5, 50, 800, 600", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto position = ReadLine(c.line).WindowPositionToApply(1920, 1080);
        // Stops the test on a mismatch, so moveTo is known to hold a value wherever position does.
        ASSERT_EQ(position.has_value(), c.moveTo.has_value());
        if (position) {
            EXPECT_EQ(position->x, c.moveTo->first);
            EXPECT_EQ(position->y, c.moveTo->second);
        }
    }
}

class ProgramSettingsStore : public ::testing::Test {
protected:
    fixtures::TempDir dir;
};

// Read reports the missing file by returning false and leaves the object usable with its start
// values.
TEST_F(ProgramSettingsStore, MissingFileKeepsTheStartValues) {
    CProgramSettings settings;
    EXPECT_FALSE(settings.Read(dir.file("pcsw.ini")));
    EXPECT_EQ(settings.volume, 33);
    EXPECT_EQ(settings.mouseMode, 0x81);
    EXPECT_EQ(settings.mapFlags, 1);
    EXPECT_EQ(settings.graphScale, 2);
    EXPECT_EQ(settings.triggerMask, 0xFFFFFFFFu);
    EXPECT_EQ(settings.camH, 200);
    // The start placement gives no position either, so without a file the window is not moved.
    EXPECT_FALSE(settings.WindowPositionToApply(1920, 1080).has_value());
}

// The values differ from the start values where those are known, such as volume 45 against 33 and
// camH -300 against 200, so a field lost on the way shows up.
TEST_F(ProgramSettingsStore, IsWrittenInOrderWithCrLfAndReadsBackTheSameValues) {
    CProgramSettings settings;
    settings.windowPlacement = {120, 80, 1180, 1040};
    settings.cameraArrangement = 2;
    // The folder's last byte equals a backslash but is half of a character; the bytes must reach
    // the file and come back unchanged.
    settings.outputFolder = kJapaneseFolder;
    settings.volume = 45;
    settings.muted = true;
    settings.preferredSpeedSource = 1;
    settings.graphScale = 4;
    settings.savedViewModes = 0x12;
    settings.savedAngle = 90;
    settings.savedCameraAngle = 270;
    // The low five bits of 0xC3 are 3, which is what the file gets; reading 3 gives 0x83, so bit
    // 0x40 is lost.
    settings.mouseMode = 0xC3; // press bits are never written
    // Of 7 only 1 reaches the file; bits 2 and 4 do not come back.
    settings.mapFlags = 0x7;
    settings.surroundTypes = 0x35;
    // Written in decimal: 0x7FFFFFFF - 16 = 2147483631. Its upper half is not zero, so reading
    // does not fill it.
    settings.triggerMask = 0x7FFFFFEF;
    settings.separateWindows = {CProgramSettings::Point{5, 6}, CProgramSettings::Point{700, 500}};
    settings.uploadText = "https://example.invalid/up";
    settings.camH = -300;
    ASSERT_TRUE(settings.Write(dir.file("pcsw.ini")));

    // The first literal is made a std::string because two character arrays cannot be joined with
    // +.
    const std::string expected = std::string("[WPos] 120, 80, 1180, 1040\r\n"
                                             "[SPos] 2\r\n"
                                             "[IDir] ") +
                                 kJapaneseFolder +
                                 "\r\n"
                                 "[SVol] 45\r\n"
                                 "[Mute] 1\r\n"
                                 "[SPVM] 1\r\n"
                                 "[GVSz] 4\r\n"
                                 "[RSTS] 18\r\n"
                                 "[RAng] 90, 270\r\n"
                                 "[MMod] 3\r\n"
                                 "[GMPV] 1\r\n"
                                 "[AVCV] 53\r\n"
                                 "[EVTF] 2147483631\r\n"
                                 "[AWVP] 5, 6, 700, 500\r\n"
                                 "[UPLD] https://example.invalid/up\r\n"
                                 "[CamH] -300\r\n";
    EXPECT_EQ(ReadRaw(dir.file("pcsw.ini")), expected);

    CProgramSettings back;
    ASSERT_TRUE(back.Read(dir.file("pcsw.ini")));
    // Compares the saved fields as text in one step, against a copy that already has the two
    // expected changes.
    EXPECT_EQ(back.Lines(), [&] {
        CProgramSettings written = settings;
        written.mouseMode = 0x83; // the gesture comes back in the start byte
        written.mapFlags = 1;     // only the user's map choice is kept
        return written.Lines();
    }());
    EXPECT_EQ(back.outputFolder, kJapaneseFolder);
    // Checked on its own because the file holds just the gesture 3, and the 0x80 has to be added
    // again on reading.
    EXPECT_EQ(back.mouseMode, 0x83);
    EXPECT_EQ(back.camH, -300);
}

// The round trip is deliberately not exact: 0x84 is written as 4, and a 4 in the file reads as
// 0x82, which is gesture 2.
TEST_F(ProgramSettingsStore, LookAroundGestureIsSavedAsFourAndComesBackAsMove) {
    CProgramSettings settings;
    settings.mouseMode = 0x84;
    ASSERT_TRUE(settings.Write(dir.file("pcsw.ini")));
    EXPECT_NE(ReadRaw(dir.file("pcsw.ini")).find("[MMod] 4\r\n"), std::string::npos);
    CProgramSettings back;
    ASSERT_TRUE(back.Read(dir.file("pcsw.ini")));
    EXPECT_EQ(back.MouseGesture(), 2);
}

TEST_F(ProgramSettingsStore, LaterLinesWinAndLongOrUnknownLinesDoNotDisturbReading) {
    // 602 characters with the two slashes, to be read whole and without spilling into the next
    // line.
    const std::string longFolder = "/" + std::string(600, 'd') + "/";
    // Mixes LF and CR LF line ends. The second [SVol] replaces the first, and the last line counts
    // although no line end follows: 16 is 0x10, which reads as 0xFFFF0010.
    WriteRaw(dir.file("pcsw.ini"), "[SVol] 20\n"
                                   "garbage line without a tag\n"
                                   "[IDir] " +
                                       longFolder +
                                       "\n"
                                       "[XXXX] 1\r\n"
                                       "[SVol] 30\r\n"
                                       "[EVTF] 16"); // no final line end
    CProgramSettings settings;
    ASSERT_TRUE(settings.Read(dir.file("pcsw.ini")));
    EXPECT_EQ(settings.volume, 30);
    EXPECT_EQ(settings.outputFolder, longFolder.c_str());
    EXPECT_EQ(settings.triggerMask, 0xFFFF0010u);
}

TEST_F(ProgramSettingsStore, WriteCreatesTheFolderAndReplacesTheOldFileWhole) {
    // Neither config nor the folder inside it exists yet, so the first Write has to make two
    // levels.
    const std::string folder = dir.file("config/Corvane");
    const std::string path = folder + "/pcsw.ini";
    CProgramSettings settings;
    settings.volume = 12;
    ASSERT_TRUE(settings.Write(path));
    settings.volume = 13;
    // This second Write meets an existing file, unlike the first, and must replace it.
    ASSERT_TRUE(settings.Write(path));

    CProgramSettings back;
    ASSERT_TRUE(back.Read(path));
    EXPECT_EQ(back.volume, 13);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"pcsw.ini"}); // no temporary file left behind
}

TEST_F(ProgramSettingsStore, WriteIntoAPathThatCannotBeAFolderFails) {
    // A plain file takes the place of the folder, so the folder cannot be made. Write must return
    // false and leave that file's content alone.
    WriteRaw(dir.file("plain"), "x");
    CProgramSettings settings;
    EXPECT_FALSE(settings.Write(dir.file("plain/pcsw.ini")));
    EXPECT_EQ(ReadRaw(dir.file("plain")), "x");
}

TEST_F(ProgramSettingsStore, DefaultOutputFolderIsMadeUnderDocuments) {
    const std::string documents = dir.file("Documents");
    fs::create_directory(documents);

    CProgramSettings missing;
    // This folder was never made, so the default under the documents folder replaces it, ending in
    // a slash.
    missing.outputFolder = CString::FromUtf8(dir.file("gone"));
    missing.ApplyDefaultOutputFolder(documents);
    EXPECT_EQ(missing.outputFolder.ToUtf8(), documents + "/Quenlor/Corvane/");
    EXPECT_TRUE(fs::is_directory(documents + "/Quenlor/Corvane"));

    CProgramSettings existing;
    existing.outputFolder = CString::FromUtf8(dir.path());
    existing.ApplyDefaultOutputFolder(documents);
    // An existing folder is kept exactly as given; no slash is added.
    EXPECT_EQ(existing.outputFolder.ToUtf8(), dir.path());

    CProgramSettings noDocuments;
    // Without a documents folder there is nowhere to make the default, and the setting ends up
    // empty.
    noDocuments.ApplyDefaultOutputFolder("");
    EXPECT_TRUE(noDocuments.outputFolder.IsEmpty());
}

TEST(ProgramSettingsFolder, ComesFromTheEnvironmentInOrder) {
    // Fixed for the whole test, so the fallback results don't depend on who runs it.
    ScopedEnv home("HOME", "/home/tester");
    {
        // Wins over XDG_CONFIG_HOME although both are set. It is used as the folder itself,
        // without a Corvane level, and loses its trailing slash.
        ScopedEnv config("CORVANE_CONFIG_DIR", "/tmp/cfg/");
        ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
        EXPECT_EQ(ProgramSettingsFolder(), "/tmp/cfg");
        EXPECT_EQ(ProgramSettingsFile("pcsw.ini"), "/tmp/cfg/pcsw.ini");
    }
    // Cleared for the rest of the test; a value in the surrounding environment would otherwise win
    // over the cases below.
    ScopedEnv config("CORVANE_CONFIG_DIR", nullptr);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
        EXPECT_EQ(ProgramSettingsFolder(), "/xdg/Corvane");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config"); // not absolute: ignored
        EXPECT_EQ(ProgramSettingsFolder(), "/home/tester/.config/Corvane");
    }
    // An unset variable leads to the same fallback under HOME as the relative path above.
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(ProgramSettingsFile("pcvc.ini"), "/home/tester/.config/Corvane/pcvc.ini");
}

// The value is returned as text: "off" comes back as that word, and blanks after the host are
// dropped. A missing file, a missing tag and a tag without a value all give an empty host.
TEST(MapTileHostSetting, TheLastMaphLineOfPcvcIniNamesTheTileHost) {
    struct Case {
        const char* file; // null: no pcvc.ini
        const char* host;
    } const cases[] = {
        {nullptr, ""},
        {"[MENU] 1,2\r\n", ""},
        {"[MAPH] https://tiles.example.org/xyz/\r\n", "https://tiles.example.org/xyz/"},
        {"[MAPH] 127.0.0.1:8765  \r\n[MENU] 5\r\n", "127.0.0.1:8765"},
        {"[MAPH] tiles.lan:80\n[MAPH] off\n", "off"},
        {"[MAPH]\n", ""},
        {"[MAPX] tiles.lan:80\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "(none)");
        // A new folder for each case, so a file from an earlier case can't be found by one that
        // expects none.
        fixtures::TempDir dir;
        if (c.file != nullptr) {
            WriteRaw(dir.file("pcvc.ini"), c.file);
        }
        EXPECT_EQ(ReadMapTileHost(dir.path()), c.host);
    }
}

} // namespace program_settings_test
