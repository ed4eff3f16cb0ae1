// The ZIP of a work folder: its files at the archive's root, movies stored and the rest deflated,
// checked by unzip; an existing file at the archive's name, an empty folder and a folder that is
// not there leave nothing behind.
#include "export/zip_ctrl.h"
#include "tests/export/golden_files.h"
#include "tests/fixtures/temp_dir.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>

namespace zip_ctrl_test {

namespace fs = std::filesystem;

// Stderr is folded into the returned text and the exit status is dropped, so callers judge a
// command by what it printed; a pipe that cannot be opened gives an empty string.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
        out += chunk.data();
    }
    ::pclose(pipe);
    return out;
}

// The standard fixes the sequence of mt19937, so the same size and seed give the same bytes on
// each run, and deflate can hardly shrink them.
std::string NoisyBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& ch : bytes) {
        ch = static_cast<char>(random());
    }
    return bytes;
}

// Name and method ("Stored" or "Defl:...") of each entry, as unzip lists them.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& zip) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream in(Shell("unzip -v '" + zip + "'"));
    for (std::string text; std::getline(in, text);) {
        // Length, method, size, ratio, date, time, CRC, name.
        std::istringstream fields(text);
        std::string length, method, size, ratio, date, time, crc, name;
        // Only entry rows pass: the heading and the dashed rule fail on the method word, and the
        // totals row has too few fields. A name is read up to its first blank, so entry names must
        // hold no spaces.
        if (fields >> length >> method >> size >> ratio >> date >> time >> crc >> name &&
            (method == "Stored" || method.rfind("Defl:", 0) == 0) && crc.size() == 8) {
            entries.emplace_back(name, method);
        }
    }
    return entries;
}

class ZipFolder : public ::testing::Test {
protected:
    // The work folder must exist already, since ofstream creates no directories and a failed open
    // goes unreported here. The temporary stream closes at the end of the statement, so the bytes
    // are on file before the archive is made.
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(work_ + "/" + name, std::ios::binary) << bytes;
    }
    // Files beside the archive besides the work folder.
    std::vector<std::string> Beside() const {
        std::vector<std::string> names;
        // The iteration order is unspecified, which does no harm while the expected lists hold at
        // most one name.
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            if (entry.path() != work_) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    fixtures::TempDir dir_;
    // Members are initialised in declaration order: dir_ has to precede work_, and work_ has to
    // precede zip_. This only forms a path; each test creates the folder itself.
    std::string work_ = dir_.file("DEV01_20240517090000");
    std::string zip_ = work_ + ".zip";
    CZipCtrl zip;
};

TEST_F(ZipFolder, TheFilesOfTheFolderGoToTheRootMoviesStoredTheRestDeflated) {
    fs::create_directories(work_ + "/sub");
    const std::string csv = "property,value\r\n\"deviceid\",\"DEV01\"\r\n";
    const std::string index = std::string(4096, '\x03') + NoisyBytes(512, 1);
    const std::string main = NoisyBytes(300000, 2);
    const std::string sub = NoisyBytes(70001, 3);
    Write("DEV01_20240517090000.csv", csv);
    Write("DEV01_20240517090000.qdx", index);
    Write("DEV01_20240517090000_main.avi", main);
    // The upper-case extension must be stored just like the lower-case one.
    Write("DEV01_20240517090000_sub.AVI", sub);
    // A file one level down must stay out of the archive, so the expected list has no entry for
    // it.
    std::ofstream(work_ + "/sub/left.txt") << "not in the archive";

    ASSERT_EQ(zip.ZipFolder(CString::FromUtf8(work_), CString::FromUtf8(zip_)), CZipCtrl::kZipDone);
    EXPECT_NE(Shell("unzip -t '" + zip_ + "'").find("No errors detected in compressed data"),
              std::string::npos);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DEV01_20240517090000.csv", "Defl:X"},
        {"DEV01_20240517090000.qdx", "Defl:X"},
        {"DEV01_20240517090000_main.avi", "Stored"},
        {"DEV01_20240517090000_sub.AVI", "Stored"},
    };
    std::vector<std::pair<std::string, std::string>> entries = Entries(zip_);
    // The letter after the colon depends on the deflate level, so "Defl:N" and "Defl:F" both
    // become "Defl:X". The comparison then tells stored from deflated only, but still demands the
    // listed order.
    for (auto& entry : entries) {
        if (entry.second.rfind("Defl", 0) == 0) {
            entry.second = "Defl:X";
        }
    }
    EXPECT_EQ(entries, expected);
    // Unpacking goes to a separate directory, so the extracted files cannot show up in Beside().
    const fixtures::TempDir unpacked;
    Shell("unzip -q '" + zip_ + "' -d '" + unpacked.path() + "'");
    EXPECT_EQ(test_export::ReadFileBytes(unpacked.file("DEV01_20240517090000.csv")), csv);
    EXPECT_EQ(test_export::ReadFileBytes(unpacked.file("DEV01_20240517090000.qdx")), index);
    EXPECT_EQ(test_export::ReadFileBytes(unpacked.file("DEV01_20240517090000_main.avi")), main);
    EXPECT_EQ(test_export::ReadFileBytes(unpacked.file("DEV01_20240517090000_sub.AVI")), sub);
    // Only the archive is left beside the folder, readable like any file the program writes.
    EXPECT_EQ(Beside(), std::vector<std::string>{"DEV01_20240517090000.zip"});
    // An archive created with mode 0600, as mkstemp does, would pass the checks above and fail
    // here.
    EXPECT_NE(fs::status(zip_).permissions() & fs::perms::others_read, fs::perms::none);
}

TEST_F(ZipFolder, WhatItRefusesLeavesNothingBehind) {
    struct Case {
        const char* what;
        bool folder;
        bool file;
        bool existingZip;
        BYTE result;
        std::vector<std::string> beside;
    };
    const Case cases[] = {
        {"an archive of that name exists",
         true,
         true,
         true,
         CZipCtrl::kZipExists,
         {"DEV01_20240517090000.zip"}},
        {"the folder holds no file", true, false, false, CZipCtrl::kZipEmpty, {}},
        {"the folder is not there", false, false, false, CZipCtrl::kZipFailed, {}},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so each starts by clearing what the last one left; removing
        // a path that does not exist is no error.
        fs::remove_all(work_);
        fs::remove(zip_);
        if (c.folder) {
            // This makes the work folder along with a subfolder, so the kZipEmpty case shows that
            // a directory alone does not count as a file.
            fs::create_directories(work_ + "/empty");
        }
        if (c.file) {
            Write("a.csv", "a");
        }
        if (c.existingZip) {
            std::ofstream(zip_) << "old";
        }
        EXPECT_EQ(zip.ZipFolder(CString::FromUtf8(work_), CString::FromUtf8(zip_)), c.result) << c.what;
        EXPECT_EQ(Beside(), c.beside) << c.what;
        // Beside() compares names only; the content shows that the earlier archive was not
        // overwritten.
        if (c.existingZip) {
            EXPECT_EQ(test_export::ReadFileBytes(zip_), "old") << c.what;
        }
    }
}

TEST_F(ZipFolder, AnArchiveThatCannotBeWrittenFails) {
    fs::create_directories(work_);
    Write("a.csv", "a");
    // The folder does hold a file, so the failure comes from the target, whose parent directory
    // was never created.
    EXPECT_EQ(zip.ZipFolder(CString::FromUtf8(work_), CString::FromUtf8(dir_.file("missing/a.zip"))),
              CZipCtrl::kZipFailed);
    EXPECT_EQ(Beside(), std::vector<std::string>{});
}

} // namespace zip_ctrl_test
