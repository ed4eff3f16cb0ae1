/*
 * Exercises the text and byte file helpers on real files in a temporary folder that gtest builds
 * afresh for each test. Raw helpers put bytes on disk and fetch them back apart from the functions
 * under test, so a reading mistake cannot cancel out a writing mistake. CTextReader is opened and
 * drained with ReadLine until it returns false; LastError then tells the end of the file from a
 * failure. CTextWriter goes through Create, WriteLine and Close, and Close has to be checked
 * because buffered output may fail only there.
 */
#include "platform/core/text_file.h"
#include "tests/fixtures/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void WriteRaw(const std::string& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test reads it. Binary mode keeps CR and LF as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadRaw(const std::string& path) {
    return fixtures::ReadFileText(path);
}

class TextFile : public ::testing::Test {
protected:
    fixtures::TempDir dir;
};

TEST_F(TextFile, LinesComeWithoutTheirLineEnds) {
    using Lines = std::vector<std::string>;
    // Each pair holds the file's bytes and the lines expected from them. A final line end closes
    // the last line and starts no new one, so "a" and "a\n" both give one line, while "\r\n" gives
    // one empty line. The case with a NUL passes its length, as the string constructor would
    // otherwise stop at the NUL.
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\rb\n", {"a\rb"}}, // a lone CR is data
        {"a\r", {"a"}},       // a file cut between CR and LF
        {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
        {"[SET]\x95\x5C\r\n", {"[SET]\x95\x5C"}}, // code page 932 bytes stay as they are
    };
    for (const auto& [bytes, expected] : cases) {
        WriteRaw(dir.file("t.ini"), bytes);
        // The old entry must disappear, even for the empty file, whose expected result is no lines
        // at all.
        Lines lines{"stale"};
        SysError error;
        ASSERT_TRUE(ReadTextLines(dir.file("t.ini"), lines, &error)) << testing::PrintToString(bytes);
        EXPECT_TRUE(error.ok());
        EXPECT_EQ(lines, expected) << testing::PrintToString(bytes);
    }
}

TEST_F(TextFile, LongLinesAcrossTheReadBufferKeepTheirBytes) {
    // The CR of the first line is the last byte of the first 64 KiB read, its LF the first of the next.
    const std::string first(65535, 'a');
    // This line starts at offset 65537 and is longer than three 64 KiB reads, so it has to be
    // joined from several buffers.
    const std::string second(200000, 'b');
    WriteRaw(dir.file("long.log"), first + "\r\n" + second + "\r\n" + "end");
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(dir.file("long.log"), lines));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1], second);
    EXPECT_EQ(lines[2], "end");
}

TEST_F(TextFile, LinesBeyondTheLimitKeepTheirHeadAndTheRestIsSkipped) {
    struct Line {
        std::string text;
        std::uint64_t position;
    };
    const std::string huge(300000, 'x'); // spans several reads of the buffer
    const struct {
        const char* name;
        std::string bytes;
        std::vector<Line> expected;
    } cases[] = {
        {"short lines stay whole", "abc\r\nde\n", {{"abc", 0}, {"de", 5}}},
        {"a long line is cut", "0123456789\r\nxy\n", {{"01234567", 0}, {"xy", 12}}},
        {"exactly the limit", "01234567\nz", {{"01234567", 0}, {"z", 9}}},
        {"a file without line ends", huge, {{"xxxxxxxx", 0}}},
        {"a huge line between short ones", "a\n" + huge + "\r\nb", {{"a", 0}, {"xxxxxxxx", 2}, {"b", 300004}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaw(dir.file("t.log"), c.bytes);
        CTextReader reader(8);
        ASSERT_TRUE(reader.Open(dir.file("t.log")));
        EXPECT_EQ(reader.FileSize(), c.bytes.size());
        std::vector<Line> lines;
        std::string line;
        while (reader.ReadLine(line)) {
            lines.push_back({line, reader.LinePosition()});
        }
        // ReadLine returns false both at the end and on a failure; only an ok error shows that the
        // loop saw the whole file.
        EXPECT_TRUE(reader.LastError().ok());
        ASSERT_EQ(lines.size(), c.expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.expected[i].text) << i;
            EXPECT_EQ(lines[i].position, c.expected[i].position) << i;
        }
    }
}

// The limit is inclusive: 100000 bytes are refused at 99999 and accepted at 100000. A refusal also
// empties the output, so a caller is not left with earlier content.
TEST_F(TextFile, WholeFileReadsRefuseFilesAboveTheirLimit) {
    WriteRaw(dir.file("log"), std::string(100000, 'q'));
    std::string bytes = "stale";
    SysError error;
    EXPECT_FALSE(ReadFileBytes(dir.file("log"), bytes, &error, 99999));
    EXPECT_EQ(error.status, SysStatus::FileTooLarge);
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(ReadFileBytes(dir.file("log"), bytes, &error, 100000));
    // The same error object held FileTooLarge a moment ago, so success has to reset it.
    EXPECT_TRUE(error.ok());
    EXPECT_EQ(bytes.size(), 100000u);
}

TEST_F(TextFile, ReaderReportsMissingFilesAndReadErrors) {
    CTextReader reader;
    // The same reader is opened again below, so a failed Open must leave it usable.
    EXPECT_FALSE(reader.Open(dir.file("none.ini")));
    EXPECT_EQ(reader.LastError().status, SysStatus::NotFound);

    // A folder opens but cannot be read: the end of the lines is then a failure, not an empty file.
    ASSERT_TRUE(reader.Open(dir.path()));
    std::string line;
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_FALSE(reader.LastError().ok());
    EXPECT_EQ(reader.LastError().error, EISDIR);

    std::vector<std::string> lines;
    SysError error;
    EXPECT_FALSE(ReadTextLines(dir.path(), lines, &error));
    EXPECT_FALSE(error.ok());
}

TEST_F(TextFile, WriterUsesTheChosenLineEnd) {
    // The empty entry must become a bare line end. The last entry is two bytes whose second one
    // equals a backslash, and it must be written without escaping or conversion.
    const std::vector<std::string> lines{"[SET]", "CH=2", "", "\x95\x5C"};
    ASSERT_TRUE(WriteTextLines(dir.file("crlf.ini"), lines, LineEnd::CrLf));
    EXPECT_EQ(ReadRaw(dir.file("crlf.ini")), "[SET]\r\nCH=2\r\n\r\n\x95\x5C\r\n");
    ASSERT_TRUE(WriteTextLines(dir.file("lf.ini"), lines, LineEnd::Lf));
    EXPECT_EQ(ReadRaw(dir.file("lf.ini")), "[SET]\nCH=2\n\n\x95\x5C\n");

    std::vector<std::string> back;
    ASSERT_TRUE(ReadTextLines(dir.file("crlf.ini"), back));
    EXPECT_EQ(back, lines);
}

TEST_F(TextFile, WriterTruncatesOrAppends) {
    // The old content is longer than the new line, so any bytes left by a missing truncation would
    // show up in the final comparison.
    WriteRaw(dir.file("a.csv"), "old content that is longer\r\n");
    CTextWriter writer;
    ASSERT_TRUE(writer.Create(dir.file("a.csv"), LineEnd::CrLf));
    ASSERT_TRUE(writer.WriteLine("1"));
    ASSERT_TRUE(writer.Close());
    // The third argument selects appending; without it this Create would drop the line "1" written
    // before.
    ASSERT_TRUE(writer.Create(dir.file("a.csv"), LineEnd::CrLf, true));
    ASSERT_TRUE(writer.WriteLine("2"));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadRaw(dir.file("a.csv")), "1\r\n2\r\n");
}

TEST_F(TextFile, FullDiskIsReportedByClose) {
    CTextWriter writer;
    // On Linux, /dev/full opens normally but fails writes with a "no space" error, which gives a
    // full disk on demand.
    ASSERT_TRUE(writer.Create("/dev/full", LineEnd::CrLf));
    // The result is not checked, because the line may only have reached the buffer; the failure
    // has to surface in Close.
    writer.WriteLine("buffered");
    EXPECT_FALSE(writer.Close());
    EXPECT_EQ(writer.LastError().status, SysStatus::DiskFull);

    SysError error;
    EXPECT_FALSE(WriteFileBytes("/dev/full", "x", &error));
    EXPECT_EQ(error.status, SysStatus::DiskFull);
    EXPECT_FALSE(WriteFileBytes(dir.file("no/such/folder.ini"), "x", &error));
    EXPECT_EQ(error.status, SysStatus::NotFound);
}

TEST_F(TextFile, BytesRoundTripUnchanged) {
    std::string bytes;
    for (int i = 0; i < 70000; ++i) {
        // Since 7 and 256 share no factor, the low byte runs through all 256 values before it
        // repeats, NUL, CR and LF included. At i = 256 the product is 1792, which is 7 x 256, so
        // the cycle starts again at 0.
        bytes.push_back(static_cast<char>(i * 7));
    }
    ASSERT_TRUE(WriteFileBytes(dir.file("bin"), bytes));
    std::string back;
    ASSERT_TRUE(ReadFileBytes(dir.file("bin"), back));
    EXPECT_EQ(back, bytes);
}

TEST_F(TextFile, AtomicWriteReplacesTheWholeFileAndKeepsItsMode) {
    const std::string path = dir.file("pcsw.ini");
    WriteRaw(path, "[WPos] 1, 2, 3, 4\n[Vol] 50\n");
    // The mode is set explicitly because the umask decides what a newly created file gets.
    // Replacing a file by renaming another over it would lose this mode unless it is carried over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteTextLinesAtomic(path, {"[WPos] 5, 6, 7, 8"}, LineEnd::Lf));
    EXPECT_EQ(ReadRaw(path), "[WPos] 5, 6, 7, 8\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(TextFile, AtomicWriteFollowsALinkAndCreatesNewFiles) {
    fs::create_directory(dir.file("real"));
    WriteRaw(dir.file("real/pcvc.ini"), "old");
    // Renaming a new file onto the link's own path would replace the link and leave the real file
    // old. The checks below therefore look at both: the link is still a link, and its target has
    // the new bytes.
    fs::create_symlink(dir.file("real/pcvc.ini"), dir.file("pcvc.ini"));
    ASSERT_TRUE(WriteFileAtomic(dir.file("pcvc.ini"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.file("pcvc.ini")));
    EXPECT_EQ(ReadRaw(dir.file("real/pcvc.ini")), "new");

    ASSERT_TRUE(WriteFileAtomic(dir.file("fresh.ini"), "x"));
    EXPECT_EQ(ReadRaw(dir.file("fresh.ini")), "x");
}

TEST_F(TextFile, FailedAtomicWriteLeavesNothingBehind) {
    SysError error;
    EXPECT_FALSE(WriteFileAtomic(dir.file("missing/pcsw.ini"), "x", &error));
    EXPECT_EQ(error.status, SysStatus::NotFound);

    // The target is a folder: the rename fails and the temporary file is removed again.
    fs::create_directory(dir.file("pcsw.ini"));
    EXPECT_FALSE(WriteFileAtomic(dir.file("pcsw.ini"), "x", &error));
    EXPECT_FALSE(error.ok());
    // The one entry is the folder created above, so neither failed write left a temporary file
    // here.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
