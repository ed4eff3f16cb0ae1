/*
 * Checks the path helpers in two parts: text work such as joining, splitting and wildcard
 * matching, much of it driven by tables, and lookups in a real folder tree. The lookups share a
 * fixture with a temporary folder that Touch fills. Paths may come with backslashes and in another
 * letter case than on disk, so the cases fix how separators are turned into '/', which name wins
 * when several differ only in case, and what is reported through SysError when nothing is found.
 */
#include "platform/core/paths.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Parent folders are made first, since ofstream creates a file but no folders. The temporary
// stream closes at the end of the statement, so the bytes are written before the caller goes on.
void Touch(const std::string& path, const std::string& bytes = "") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PathText, SeparatorsFromRecorderDataBecomeNative) {
    struct Case {
        const char* base;
        const char* relative;
        const char* joined;
    };
    // Separators at the seam come out as one: "/media/card/" with "\config" gives a single slash.
    // An empty base leaves the result relative, an empty second part leaves the base as it is, and
    // "." parts and repeated separators vanish.
    const Case cases[] = {
        {"/media/card", "ch1\\normal", "/media/card/ch1/normal"},
        {"/media/card", "ch1/normal", "/media/card/ch1/normal"},
        {"/media/card/", "\\config", "/media/card/config"},
        {"/media/card\\", "\\config\\set.ini", "/media/card/config/set.ini"},
        {"/", "config", "/config"},
        {"", "ch1\\event", "ch1/event"},
        {"/media/card", "", "/media/card"},
        {"/media/card", ".\\log\\\\20240101.log", "/media/card/log/20240101.log"},
        {"/データ", "録画\\normal", "/データ/録画/normal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinPath(c.base, c.relative), c.joined) << c.base << " + " << c.relative;
    }
    // ToNativePath shortens runs of separators but keeps a trailing one, while SplitPath yields no
    // empty parts at either end.
    EXPECT_EQ(ToNativePath("C:\\\\a\\b/"), "C:/a/b/");
    EXPECT_EQ(SplitPath("\\ch1\\\\normal\\"), (std::vector<std::string>{"ch1", "normal"}));
}

TEST(PathText, FileNameAndFolder) {
    EXPECT_EQ(PathFileName("a/b/c.vdx"), "c.vdx");
    EXPECT_EQ(PathFileName("a\\b\\c.vdx"), "c.vdx");
    EXPECT_EQ(PathFileName("/media/card/"), "card");
    EXPECT_EQ(PathFolder("/media/card/ch1"), "/media/card");
    EXPECT_EQ(PathFolder("/media/card/ch1/"), "/media/card");
    // The root keeps its slash, whereas a bare name has no folder at all, so the two answers must
    // differ.
    EXPECT_EQ(PathFolder("/x"), "/");
    EXPECT_EQ(PathFolder("x"), "");
    EXPECT_EQ(PathFolder("ch1\\normal"), "ch1");
}

TEST(MatchWildcard, StarQuestionMarkAndCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool ignore_case;
        bool matches;
    };
    // A pattern has to cover the whole name, so "*.vdx" refuses one that goes on with ".bak".
    // "*ab" against "aaab" needs the star to be stretched again after a first try at the leading
    // "aa" fails. "*.*" also takes a name without a dot, and square brackets are plain characters.
    const Case cases[] = {
        {"*.vdx", "20240101_120000.vdx", true, true},
        {"*.vdx", "20240101_120000.VDX", true, true},
        {"*.vdx", "20240101_120000.VDX", false, false},
        {"*.vdx", "20240101_120000.vdx.bak", true, false},
        {"*.vdx", ".vdx", true, true},
        {"???.log", "abc.log", true, true},
        {"???.log", "ab.log", true, false},
        {"?.ini", "設.ini", true, true}, // '?' is one character, not one byte
        {"??.ini", "設.ini", true, false},
        {"*", "", true, true},
        {"?", "", true, false},
        {"*ab", "aaab", true, true},
        {"a*b*c", "axxbyyc", true, true},
        {"a*b*c", "axxbyy", true, false},
        {"*.*", "README", true, true},
        {"Version*.ini", "version2.ini", true, true},
        {"[SET]", "[SET]", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchWildcard(c.pattern, c.name, c.ignore_case), c.matches)
            << c.pattern << " vs " << c.name << (c.ignore_case ? " (no case)" : "");
    }
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// temporary folder.
class PathsOnDisk : public ::testing::Test {
protected:
    fixtures::TempDir dir;
};

TEST_F(PathsOnDisk, FindsTheActualNameWithoutCase) {
    Touch(dir.file("ch1/normal/a.vdx"));
    const auto actual = ResolvePathNoCase(dir.path(), "CH1/Normal");
    ASSERT_TRUE(actual.has_value());
    EXPECT_EQ(*actual, dir.file("ch1/normal"));
    // Each part is matched for itself, folders as well as the file, and the result carries the
    // names as they are on disk.
    EXPECT_EQ(ResolvePathNoCase(dir.path(), "Ch1\\NORMAL\\A.VDX"), dir.file("ch1/normal/a.vdx"));
    EXPECT_EQ(FindActualName(dir.path(), "CH1"), "ch1");

    SysError error;
    EXPECT_FALSE(ResolvePathNoCase(dir.path(), "ch1/event", &error).has_value());
    EXPECT_EQ(error.status, SysStatus::NotFound);
    // A recorder path never leads out of the folder it is resolved in.
    EXPECT_FALSE(ResolvePathNoCase(dir.file("ch1"), "../ch1").has_value());
}

TEST_F(PathsOnDisk, ExactNameWinsOverOtherCaseAndOtherwiseByteOrderDecides) {
    // Needs a file system that tells case apart; otherwise the three calls would share one folder.
    Touch(dir.file("Normal/x"));
    Touch(dir.file("normal/x"));
    Touch(dir.file("NORMAL/x"));
    EXPECT_EQ(FindActualName(dir.path(), "normal"), "normal");
    EXPECT_EQ(FindActualName(dir.path(), "Normal"), "Normal");
    // No name fits exactly, so the lowest in byte order is taken: capitals sort before small
    // letters, which gives "NORMAL", "Normal", "normal".
    EXPECT_EQ(FindActualName(dir.path(), "nORMAL"), "NORMAL");
}

TEST_F(PathsOnDisk, MissingBaseFolderIsReported) {
    SysError error;
    EXPECT_FALSE(ResolvePathNoCase(dir.file("nothing"), "ch1", &error).has_value());
    EXPECT_EQ(error.status, SysStatus::NotFound);
    EXPECT_FALSE(FindActualName(dir.file("nothing"), "ch1", &error).has_value());
    EXPECT_EQ(error.status, SysStatus::NotFound);
    // The plain errno value is kept beside the translated status.
    EXPECT_EQ(error.error, ENOENT);
}

TEST_F(PathsOnDisk, FindFilesGivesNamesInByteOrder) {
    for (const char* name : {"b.vdx", "A.VDX", "a.vdd", "c.VDX", "x.vdx.bak", "10.vdx", "9.vdx"}) {
        Touch(dir.file(name));
    }
    fs::create_directory(dir.file("d.vdx"));
    fs::create_symlink(dir.file("b.vdx"), dir.file("link.vdx"));
    fs::create_symlink(dir.file("gone"), dir.file("dangling.vdx"));

    // By default only files are listed and case is ignored: the folder d.vdx is left out, a link
    // to a file counts as one, and a link leading nowhere does not. Names are compared as bytes
    // and not as numbers, so "10" comes before "9".
    EXPECT_EQ(FindFiles(dir.path(), "*.vdx"),
              (std::vector<std::string>{"10.vdx", "9.vdx", "A.VDX", "b.vdx", "c.VDX", "link.vdx"}));
    EXPECT_EQ(FindFiles(dir.path(), "*.vdx", {FindKind::Files, false}),
              (std::vector<std::string>{"10.vdx", "9.vdx", "b.vdx", "link.vdx"}));
    EXPECT_EQ(FindFiles(dir.path(), "*.VDX", {FindKind::Folders, true}), (std::vector<std::string>{"d.vdx"}));
    const std::vector<std::string> any = FindFiles(dir.path(), "*", {FindKind::Any, true});
    // Seven files, one folder and two links make ten, so FindKind::Any lists the dangling link
    // too.
    EXPECT_EQ(any.size(), 10u);
    EXPECT_TRUE(std::is_sorted(any.begin(), any.end()));
}

TEST_F(PathsOnDisk, FindFilesInMissingFolderIsEmptyWithReason) {
    SysError error;
    EXPECT_TRUE(FindFiles(dir.file("log"), "*.log", {}, &error).empty());
    EXPECT_EQ(error.status, SysStatus::NotFound);
    Touch(dir.file("log/a.log"));
    // The same error object is passed again, so a success has to clear the NotFound left by the
    // call before.
    EXPECT_EQ(FindFiles(dir.file("log"), "*.log", {}, &error), (std::vector<std::string>{"a.log"}));
    EXPECT_TRUE(error.ok());
}

TEST_F(PathsOnDisk, ExistenceAndSize) {
    Touch(dir.file("set.ini"), std::string(1234, 'x'));
    fs::create_directory(dir.file("config"));
    EXPECT_TRUE(PathExists(dir.file("set.ini")));
    EXPECT_TRUE(IsRegularFile(dir.file("set.ini")));
    EXPECT_FALSE(IsDirectory(dir.file("set.ini")));
    EXPECT_TRUE(IsDirectory(dir.file("config")));
    EXPECT_FALSE(PathExists(dir.file("none")));
    EXPECT_EQ(FileSizeOf(dir.file("set.ini")), 1234u);

    SysError error;
    EXPECT_FALSE(FileSizeOf(dir.file("none"), &error).has_value());
    EXPECT_EQ(error.status, SysStatus::NotFound);
    // A folder exists but has no file size, so the call gives no value and reports an error.
    EXPECT_FALSE(FileSizeOf(dir.file("config"), &error).has_value());
    EXPECT_FALSE(error.ok());
}

} // namespace
