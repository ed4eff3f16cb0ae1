// A file or folder the FAT writer fails to create gives back every cluster it took, in memory and
// on the card: a name with no room in its folder (a full fixed root, a full folder on a full
// volume, a folder that cannot grow while the file's bytes would fit) takes nothing however often
// it is tried, and a create whose one write the card refuses leaves the volume as it found it, also
// after the next write goes through. The card's users are the settings writes through the config
// files of an unmounted card.
#include "loading/card_config_files.h"
#include "loading/card_formatter.h"
#include "loading/fat_volume.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fat_failed_create {

using fixtures::TempDir;

std::vector<BYTE> Bytes(std::size_t size, BYTE seed) {
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<BYTE>(seed + i * 13);
    }
    return bytes;
}

// Volumes as a PC's formatter makes them, with 512-byte clusters: a 5,000-byte file spans 10
// clusters and a folder fills its one cluster with ".", ".." and 14 names.
struct Volume {
    const char* what;
    const char* fatBits;
    int kibibytes;
    bool fixedRoot;
};

const Volume kVolumes[] = {
    {"FAT12", "12", 1536, true},
    {"FAT16", "16", 16384, true},
    {"FAT32", "32", 40960, false},
};

void MakeBlank(const Volume& v, const std::string& image) {
    std::filesystem::remove(image);
    const auto made =
        fixtures::RunTool("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.fat -F " + std::string(v.fatBits) +
                          " -s 1 -C " + fixtures::ShellQuote(image) + " " + std::to_string(v.kibibytes));
    ASSERT_EQ(0, made.exitCode) << made.output;
}

// What fsck.fat -n says of the volume: whether it passed, whether it reclaimed clusters nothing
// names, and the clusters in use by its count.
struct Check {
    bool clean = false;
    bool reclaimed = false;
    long used = -1;
    std::string output;
};

Check CheckImage(const std::string& image, std::uint64_t first, std::uint64_t sectors) {
    const auto run = fixtures::CheckFatVolume(image, first, sectors);
    Check check;
    check.clean = run.exitCode == 0;
    check.reclaimed = run.output.find("Reclaimed") != std::string::npos;
    check.output = run.output;
    std::smatch m;
    static const std::regex counts("files, ([0-9]+)/[0-9]+ clusters");
    if (std::regex_search(run.output, m, counts)) {
        check.used = std::stol(m[1]);
    }
    return check;
}

// The free clusters of the volume as a writer that opens it afresh counts them.
DWORD FreeOnCard(const std::string& image, std::uint64_t first) {
    CRawDrive drive;
    EXPECT_TRUE(drive.OpenWritable(image));
    CFatVolume volume;
    EXPECT_TRUE(volume.Open(drive, first));
    return volume.GetFreeClusterCount();
}

bool Named(CFatVolume& v, const std::string& folder, const std::string& name) {
    const auto listed = v.List(folder);
    return listed &&
           std::any_of(listed->begin(), listed->end(), [&](const FatDirEntry& e) { return e.name == name; });
}

// Empty files into the root until it holds no more.
bool FillRoot(CFatVolume& v) {
    for (int i = 0; i < 100000; ++i) {
        if (!v.WriteFile("r" + std::to_string(i), {})) {
            return v.LastError().status == SysStatus::DiskFull && i > 0;
        }
    }
    return false;
}

// "full" with its one cluster filled, then a file over every free cluster but `left`.
bool FullFolderOnAFullVolume(CFatVolume& v, DWORD left) {
    if (!v.MakeDirectory("full")) {
        return false;
    }
    for (int i = 0; i < 14; ++i) {
        if (!v.WriteFile("full/f" + std::to_string(i) + ".ini", {})) {
            return false;
        }
    }
    const DWORD free = v.GetFreeClusterCount();
    return free > left && v.WriteFile("fill.bin", Bytes(std::size_t(free - left) * 512, 5)) &&
           v.GetFreeClusterCount() == left;
}

struct NoRoom {
    const char* what;
    bool needsFixedRoot;
    std::function<bool(CFatVolume&)> fill;
    const char* folder; // where the names go
    bool folderFails;   // whether a new folder fails there too (it fits where the file's room is left)
};

const NoRoom kNoRoom[] = {
    {"a full root folder", true, FillRoot, "", true},
    {"a full folder on a full volume", false, [](CFatVolume& v) { return FullFolderOnAFullVolume(v, 0); },
     "full", true},
    {"a full folder on a volume with room for the file but not for the folder's growth", false,
     [](CFatVolume& v) { return FullFolderOnAFullVolume(v, 10); }, "full", false},
};

TEST(FatFailedCreate, ANameWithNoRoomTakesNothingHoweverOftenItIsTried) {
    if (!fixtures::HaveTool("fsck.fat") || !fixtures::HaveTool("mkfs.fat")) {
        GTEST_SKIP() << "dosfstools is not installed";
    }
    TempDir dir;
    for (const Volume& vol : kVolumes) {
        for (const NoRoom& c : kNoRoom) {
            if (c.needsFixedRoot && !vol.fixedRoot) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << vol.what << ", " << c.what);
            const std::string image = dir.file("card.img");
            MakeBlank(vol, image);
            const std::uint64_t sectors = std::uint64_t(vol.kibibytes) * 2;
            CRawDrive drive;
            ASSERT_TRUE(drive.OpenWritable(image));
            CFatVolume v;
            ASSERT_TRUE(v.Open(drive, 0));
            ASSERT_TRUE(c.fill(v));
            const DWORD freeBefore = v.GetFreeClusterCount();
            const Check before = CheckImage(image, 0, sectors);
            ASSERT_TRUE(before.clean) << before.output;
            const std::string folder = c.folder;
            const std::string prefix = folder.empty() ? "" : folder + "/";
            for (int attempt = 0; attempt < 4; ++attempt) {
                SCOPED_TRACE(testing::Message() << "attempt " << attempt + 1);
                if (c.folderFails) {
                    EXPECT_FALSE(v.MakeDirectory(prefix + "newdir"));
                    EXPECT_EQ(SysStatus::DiskFull, v.LastError().status);
                }
                EXPECT_FALSE(v.WriteFile(prefix + "data.bin", Bytes(5000, 1)));
                EXPECT_EQ(SysStatus::DiskFull, v.LastError().status);
                EXPECT_FALSE(v.WriteFile(prefix + "a settings file with a long name.ini", Bytes(5000, 2)));
                EXPECT_EQ(SysStatus::DiskFull, v.LastError().status);
                EXPECT_EQ(freeBefore, v.GetFreeClusterCount());
            }
            EXPECT_FALSE(Named(v, folder, "newdir"));
            EXPECT_FALSE(Named(v, folder, "data.bin"));
            drive.Close();
            const Check after = CheckImage(image, 0, sectors);
            EXPECT_TRUE(after.clean) << after.output;
            EXPECT_FALSE(after.reclaimed) << after.output;
            EXPECT_EQ(before.used, after.used) << after.output;
            EXPECT_EQ(freeBefore, FreeOnCard(image, 0));
        }
    }
}

// One create: what is on the volume before it, the create, and the name it makes.
struct Creation {
    const char* what;
    std::function<bool(CFatVolume&)> setUp;
    std::function<bool(CFatVolume&)> create;
    const char* folder;
    const char* name;
};

bool FullConfig(CFatVolume& v) {
    bool ok = v.MakeDirectory("config");
    for (int i = 0; ok && i < 14; ++i) {
        ok = v.WriteFile("config/f" + std::to_string(i) + ".ini", {});
    }
    return ok;
}

const std::vector<Creation>& Creations() {
    static const std::vector<Creation> creations = {
        {"a folder in the root", nullptr, [](CFatVolume& v) { return v.MakeDirectory("config"); }, "",
         "config"},
        {"a folder in a folder", [](CFatVolume& v) { return v.MakeDirectory("ch1"); },
         [](CFatVolume& v) { return v.MakeDirectory("ch1/normal"); }, "ch1", "normal"},
        {"a 5,000-byte file", [](CFatVolume& v) { return v.MakeDirectory("config"); },
         [](CFatVolume& v) { return v.WriteFile("config/data.bin", Bytes(5000, 3)); }, "config", "data.bin"},
        {"a file with a long name", [](CFatVolume& v) { return v.MakeDirectory("config"); },
         [](CFatVolume& v) { return v.WriteFile("config/carpulsetype.ini", Bytes(600, 4)); }, "config",
         "carpulsetype.ini"},
        {"a folder whose parent grows", FullConfig,
         [](CFatVolume& v) { return v.MakeDirectory("config/extra"); }, "config", "extra"},
        {"an empty file whose folder grows", FullConfig,
         [](CFatVolume& v) { return v.WriteFile("config/selfadj.ini", {}); }, "config", "selfadj.ini"},
        {"a 5,000-byte file whose folder grows", FullConfig,
         [](CFatVolume& v) { return v.WriteFile("config/data.bin", Bytes(5000, 6)); }, "config", "data.bin"},
    };
    return creations;
}

// Runs fn on a volume of image with the write numbered `refused` (from 1) refused as the card's
// input/output error would be, every other write let through (0: none refused). The writes fn
// tried come back.
struct Session {
    CRawDrive drive;
    // Before the volume, which may still write as it goes.
    long seen = 0;
    long refused = 0;
    CFatVolume volume;

    explicit Session(const std::string& image) {
        EXPECT_TRUE(drive.OpenWritable(image));
        volume.SetClock([] { return CTime(2024, 5, 6, 7, 8, 10); });
        EXPECT_TRUE(volume.Open(drive, 0));
        volume.SetWriteFault([this](std::uint64_t) { return ++seen == refused; });
    }
};

// The next write after the failed one: a small file in the root, as the next side file of a format.
bool NextWrite(CFatVolume& v) {
    return v.WriteFile("next.ini", Bytes(100, 9));
}

TEST(FatFailedCreate, ACreateWhoseOneWriteFailsGivesBackWhatItTookAtEveryWrite) {
    if (!fixtures::HaveTool("fsck.fat") || !fixtures::HaveTool("mkfs.fat")) {
        GTEST_SKIP() << "dosfstools is not installed";
    }
    TempDir dir;
    for (const Volume& vol : kVolumes) {
        const std::string blank = dir.file(std::string("blank-") + vol.fatBits + ".img");
        MakeBlank(vol, blank);
        const std::uint64_t sectors = std::uint64_t(vol.kibibytes) * 2;
        for (const Creation& c : Creations()) {
            SCOPED_TRACE(testing::Message() << vol.what << ", " << c.what);
            const std::string base = dir.file("base.img");
            std::filesystem::remove(base);
            ASSERT_TRUE(fixtures::CopySparseImage(blank, base));
            if (c.setUp) {
                Session s(base);
                ASSERT_TRUE(c.setUp(s.volume));
            }
            const DWORD freeBefore = FreeOnCard(base, 0);
            const std::string image = dir.file("card.img");
            long writes = 0;
            {
                std::filesystem::remove(image);
                ASSERT_TRUE(fixtures::CopySparseImage(base, image));
                Session s(image);
                ASSERT_TRUE(c.create(s.volume));
                writes = s.seen;
            }
            ASSERT_GT(writes, 0);
            for (long refused = 1; refused <= writes; ++refused) {
                SCOPED_TRACE(testing::Message() << "write " << refused << " of " << writes << " refused");
                std::filesystem::remove(image);
                ASSERT_TRUE(fixtures::CopySparseImage(base, image));
                Session s(image);
                s.refused = refused;
                EXPECT_FALSE(c.create(s.volume)) << "a failed write is told";
                EXPECT_EQ(freeBefore, s.volume.GetFreeClusterCount());
                EXPECT_FALSE(Named(s.volume, c.folder, c.name));
                const Check failed = CheckImage(image, 0, sectors);
                EXPECT_TRUE(failed.clean) << "after the failed create\n" << failed.output;
                EXPECT_FALSE(failed.reclaimed) << "after the failed create\n" << failed.output;
                EXPECT_EQ(freeBefore, FreeOnCard(image, 0)) << "after the failed create";
                EXPECT_TRUE(NextWrite(s.volume));
                s.drive.Close();
                const Check next = CheckImage(image, 0, sectors);
                EXPECT_TRUE(next.clean) << "after the next write\n" << next.output;
                EXPECT_FALSE(next.reclaimed) << "after the next write\n" << next.output;
                EXPECT_EQ(freeBefore - 1, FreeOnCard(image, 0)) << "after the next write";
            }
        }
    }
}

// A file rewritten with more clusters: the write the card refuses leaves the old bytes or, once the
// entry names the new ones, the new; what the other took is given back by the next write at the
// latest, and no cut of the way leaves an entry on clusters the FAT gives away.
TEST(FatFailedCreate, ARewriteWhoseOneWriteFailsKeepsOneWholeFileAndGivesBackTheOther) {
    if (!fixtures::HaveTool("fsck.fat") || !fixtures::HaveTool("mkfs.fat")) {
        GTEST_SKIP() << "dosfstools is not installed";
    }
    TempDir dir;
    const std::vector<BYTE> oldBytes = Bytes(1300, 1);
    const std::vector<BYTE> newBytes = Bytes(5000, 2);
    for (const Volume& vol : kVolumes) {
        SCOPED_TRACE(vol.what);
        const std::string base = dir.file("base.img");
        MakeBlank(vol, base);
        {
            Session s(base);
            ASSERT_TRUE(s.volume.MakeDirectory("config"));
            ASSERT_TRUE(s.volume.WriteFile("config/set.ini", oldBytes));
        }
        const std::uint64_t sectors = std::uint64_t(vol.kibibytes) * 2;
        const DWORD freeBefore = FreeOnCard(base, 0);
        const std::string image = dir.file("card.img");
        auto rewrite = [&](CFatVolume& v) { return v.WriteFile("config/set.ini", newBytes); };
        long writes = 0;
        {
            std::filesystem::remove(image);
            ASSERT_TRUE(fixtures::CopySparseImage(base, image));
            Session s(image);
            ASSERT_TRUE(rewrite(s.volume));
            writes = s.seen;
        }
        for (long refused = 1; refused <= writes; ++refused) {
            SCOPED_TRACE(testing::Message() << "write " << refused << " of " << writes << " refused");
            std::filesystem::remove(image);
            ASSERT_TRUE(fixtures::CopySparseImage(base, image));
            Session s(image);
            s.refused = refused;
            EXPECT_FALSE(rewrite(s.volume)) << "a failed write is told";
            const auto read = s.volume.ReadFile("config/set.ini");
            ASSERT_TRUE(read.has_value());
            const bool replaced = *read == newBytes;
            EXPECT_TRUE(replaced || *read == oldBytes);
            const auto failed = fixtures::CheckFatVolume(image, 0, sectors);
            const auto findings = fixtures::UnsafeFatFindings(failed.output);
            EXPECT_TRUE(findings.empty()) << failed.output;
            EXPECT_TRUE(NextWrite(s.volume));
            s.drive.Close();
            const Check next = CheckImage(image, 0, sectors);
            EXPECT_TRUE(next.clean) << "after the next write\n" << next.output;
            EXPECT_FALSE(next.reclaimed) << "after the next write\n" << next.output;
            // The new file holds 10 clusters where the old held 3; next.ini takes one.
            EXPECT_EQ(freeBefore - 1 - (replaced ? 7 : 0), FreeOnCard(image, 0)) << "after the next write";
        }
    }
}

// The settings writes of an unmounted card go through the card's config files: a card whose root
// is full, or whose full config folder cannot grow while the file alone would fit, is told as full
// each time a side file is written, and keeps every cluster free that it had.
TEST(FatFailedCreate, TheConfigFilesOfAFullCardTellTheDiskFullAndTakeNothing) {
    if (!fixtures::HaveTool("fsck.fat")) {
        GTEST_SKIP() << "dosfstools is not installed";
    }
    constexpr std::uint64_t kFirst = 63;
    // Fills config's one cluster with names, then the volume with a file but for one cluster.
    auto fullConfig = [](CFatVolume& v, DWORD clusterBytes) {
        bool ok = v.MakeDirectory("config");
        for (DWORD i = 0; ok && i + 2 < clusterBytes / 32; ++i) {
            ok = v.WriteFile("config/f" + std::to_string(i) + ".ini", {});
        }
        const DWORD free = v.GetFreeClusterCount();
        return ok && free > 1 && v.WriteFile("fill.bin", Bytes(std::size_t(free - 1) * clusterBytes, 7)) &&
               v.GetFreeClusterCount() == 1;
    };
    struct Card {
        const char* what;
        std::uint64_t sectors;
        bool fullRoot;
    };
    const Card cards[] = {
        {"a FAT12 card whose root is full", 20000, true},
        {"a FAT16 card whose root is full", 200000, true},
        {"a card whose full config folder cannot grow", 20000, false},
    };
    TempDir dir;
    for (const Card& card : cards) {
        SCOPED_TRACE(card.what);
        const std::string image = dir.file("card.img");
        std::filesystem::remove(image);
        fixtures::CreateSparseImage(image, card.sectors);
        std::uint64_t count = 0;
        {
            CCardFormatter formatter;
            ASSERT_TRUE(formatter.Drive().OpenWritable(image));
            formatter.m_diskSectors = static_cast<DWORD>(card.sectors);
            formatter.m_workArea = &formatter.m_scratch;
            formatter.m_partitionNumber = 0;
            ASSERT_EQ(kFormatDone, formatter.FormatFat());
            count = formatter.GetLastLayout().volumeSectors;
        }
        const fixtures::Bytes boot = fixtures::ReadImageSector(image, kFirst);
        const DWORD clusterBytes = DWORD(boot[13]) * fixtures::PeekU16(boot, 11);
        {
            CRawDrive drive;
            ASSERT_TRUE(drive.OpenWritable(image));
            CFatVolume v;
            ASSERT_TRUE(v.Open(drive, kFirst));
            ASSERT_TRUE(card.fullRoot ? FillRoot(v) : fullConfig(v, clusterBytes));
        }
        const DWORD freeBefore = FreeOnCard(image, kFirst);
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(testing::Message() << "attempt " << attempt + 1);
            CCardConfigFiles files;
            ASSERT_TRUE(files.Open(CString::FromUtf8(image)));
            EXPECT_FALSE(files.WriteFile("time.ini", "[SET]\r\nLOCALTIME=2024.05.06;07:08:10"));
            EXPECT_EQ(SysStatus::DiskFull, files.LastError().status);
        }
        const Check after = CheckImage(image, kFirst, count);
        EXPECT_TRUE(after.clean) << after.output;
        EXPECT_FALSE(after.reclaimed) << after.output;
        EXPECT_EQ(freeBefore, FreeOnCard(image, kFirst));
    }
}

} // namespace fat_failed_create
