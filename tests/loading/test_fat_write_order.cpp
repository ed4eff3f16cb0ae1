// The order of the FAT writer's writes: a card pulled after any write of a folder, a file, a
// removal or a label holds a volume on which fsck.fat names no file or folder (the FAT copies take
// a cluster before an entry names it, an entry goes before its clusters are given back, the root's
// label before the boot sector's), and the last write leaves a volume that passes whole. Volumes
// made by a PC's formatter (mkfs.fat, two FATs) and by our own formatter, through the formatter's
// initialisers as a format drives them.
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
#include <string>
#include <vector>

namespace {

using fixtures::TempDir;

std::vector<BYTE> Pattern(std::size_t size, BYTE seed) {
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<BYTE>(seed + i * 7);
    }
    return bytes;
}

// A volume made by mkfs.fat as a PC formats a card: two FATs, 512-byte clusters (so that a folder
// fills its cluster after 14 entries and a file of a few hundred bytes spans clusters), and on
// FAT32 the FSInfo sector and the boot sector's backup.
struct PcVolume {
    const char* what;
    const char* fatBits;
    int kibibytes;
};

const PcVolume kPcVolumes[] = {
    {"FAT12", "12", 1536},
    {"FAT16", "16", 16384},
    {"FAT32", "32", 40960},
};

// One writer: what is on the volume before it (made without cuts), and the writer's own work.
struct Writer {
    const char* what;
    std::function<bool(CFatVolume&)> setUp;
    std::function<bool(CFatVolume&)> write;
};

bool Folders(CFatVolume& v, std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        if (!v.MakeDirectory(path)) {
            return false;
        }
    }
    return true;
}

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"a folder in the root", nullptr, [](CFatVolume& v) { return v.MakeDirectory("config"); }},
        {"a folder in a folder", [](CFatVolume& v) { return Folders(v, {"ch1"}); },
         [](CFatVolume& v) { return v.MakeDirectory("ch1/normal"); }},
        {"a folder whose parent grows by a cluster",
         [](CFatVolume& v) {
             // ".", ".." and 14 files fill the folder's one cluster.
             bool ok = Folders(v, {"config"});
             for (int i = 0; ok && i < 14; ++i) {
                 ok = v.WriteFile("config/f" + std::to_string(i) + ".ini", {});
             }
             return ok;
         },
         [](CFatVolume& v) { return v.MakeDirectory("config/extra"); }},
        {"a file over three clusters whose folder grows by a cluster",
         [](CFatVolume& v) {
             bool ok = Folders(v, {"config"});
             for (int i = 0; ok && i < 14; ++i) {
                 ok = v.WriteFile("config/f" + std::to_string(i) + ".ini", {});
             }
             return ok;
         },
         [](CFatVolume& v) { return v.WriteFile("config/set.ini", Pattern(1300, 1)); }},
        {"a new file over three clusters", [](CFatVolume& v) { return Folders(v, {"config"}); },
         [](CFatVolume& v) { return v.WriteFile("config/set.ini", Pattern(1300, 1)); }},
        {"a file rewritten",
         [](CFatVolume& v) {
             return Folders(v, {"config"}) && v.WriteFile("config/set.ini", Pattern(1300, 1));
         },
         [](CFatVolume& v) { return v.WriteFile("config/set.ini", Pattern(2000, 9)); }},
        {"an empty file", [](CFatVolume& v) { return Folders(v, {"config"}); },
         [](CFatVolume& v) { return v.WriteFile("config/selfadj.ini", {}); }},
        {"a file with a long name", [](CFatVolume& v) { return Folders(v, {"config"}); },
         [](CFatVolume& v) { return v.WriteFile("config/carpulsetype.ini", Pattern(600, 3)); }},
        {"a folder removed with what it holds",
         [](CFatVolume& v) {
             return Folders(v, {"ch1", "ch1/normal", "ch1/event"}) &&
                    v.WriteFile("ch1/normal/a.bin", Pattern(1000, 5));
         },
         [](CFatVolume& v) { return v.Remove("ch1"); }},
        {"the root cleared",
         [](CFatVolume& v) {
             return Folders(v, {"ch1", "ch1/normal", "log"}) &&
                    v.WriteFile("ch1/normal/a.bin", Pattern(700, 2)) &&
                    v.WriteFile("notes.txt", Pattern(100, 4));
         },
         [](CFatVolume& v) { return v.ClearRoot(); }},
        {"a label on a volume without one", nullptr, [](CFatVolume& v) { return v.SetLabel("ZORUVIZI1"); }},
        {"a label renamed", [](CFatVolume& v) { return v.SetLabel("OLDNAME"); },
         [](CFatVolume& v) { return v.SetLabel("ZORUVIZI1"); }},
    };
    return writers;
}

// Runs the writer on a copy of base, with every write after the first `cut` failing as a pulled
// card's would; a negative cut lets every write through. The writes the writer tried come back.
std::size_t RunCut(const Writer& writer, const std::string& base, const std::string& image, long cut,
                   bool& result) {
    std::filesystem::remove(image);
    EXPECT_TRUE(fixtures::CopySparseImage(base, image));
    CRawDrive drive;
    EXPECT_TRUE(drive.OpenWritable(image));
    // The writes counted outlive the volume: its end may still write what a failed write left.
    long seen = 0;
    CFatVolume volume;
    volume.SetClock([] { return CTime(2024, 5, 6, 7, 8, 10); });
    EXPECT_TRUE(volume.Open(drive, 0));
    volume.SetWriteFault([&](std::uint64_t) { return ++seen > cut && cut >= 0; });
    result = writer.write(volume);
    return static_cast<std::size_t>(seen);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(FatWriteOrder, EveryWriterCutAtEveryWriteLeavesAVolumeThatNamesNoLostFile) {
    if (!fixtures::HaveTool("fsck.fat") || !fixtures::HaveTool("mkfs.fat")) {
        GTEST_SKIP() << "dosfstools is not installed";
    }
    TempDir dir;
    for (const PcVolume& pc : kPcVolumes) {
        const std::string blank = dir.file(std::string("blank-") + pc.fatBits + ".img");
        const auto made =
            fixtures::RunTool("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.fat -F " + std::string(pc.fatBits) +
                              " -s 1 -C " + fixtures::ShellQuote(blank) + " " + std::to_string(pc.kibibytes));
        ASSERT_EQ(0, made.exitCode) << made.output;
        for (const Writer& writer : Writers()) {
            SCOPED_TRACE(testing::Message() << pc.what << ", " << writer.what);
            const std::string base = dir.file("base.img");
            std::filesystem::remove(base);
            ASSERT_TRUE(fixtures::CopySparseImage(blank, base));
            if (writer.setUp) {
                CRawDrive drive;
                ASSERT_TRUE(drive.OpenWritable(base));
                CFatVolume volume;
                ASSERT_TRUE(volume.Open(drive, 0));
                ASSERT_TRUE(writer.setUp(volume));
            }
            const std::string image = dir.file("card.img");
            const std::uint64_t sectors = std::uint64_t(pc.kibibytes) * 2;
            bool done = false;
            const std::size_t writes = RunCut(writer, base, image, -1, done);
            ASSERT_TRUE(done);
            ASSERT_GT(writes, 0u);
            const auto whole = fixtures::CheckFatVolume(image, 0, sectors);
            EXPECT_EQ(0, whole.exitCode) << "after every write\n" << whole.output;
            for (std::size_t cut = 0; cut < writes; ++cut) {
                SCOPED_TRACE(testing::Message() << "cut after " << cut << " of " << writes << " writes");
                RunCut(writer, base, image, static_cast<long>(cut), done);
                EXPECT_FALSE(done) << "a failed write is told";
                const auto run = fixtures::CheckFatVolume(image, 0, sectors);
                const auto findings = fixtures::UnsafeFatFindings(run.output);
                EXPECT_TRUE(findings.empty()) << Joined(findings) << "--- fsck.fat -n:\n" << run.output;
            }
        }
    }
}

// A folder that grows where a used card has its chains: the folder's last cluster has the last
// entry of a FAT sector (on FAT12 the entries that straddle two sectors, whose link lands in two
// writes), so that the cluster it grows by has its entry in a later sector. The clusters after the
// folder hold stale folder entries, as the free clusters of a used card do, naming a file in a
// free cluster: a growth that reads a cluster it did not clear shows that file.
struct GrowthVolume {
    const char* what;
    const char* fatBits;
    int kibibytes;
    DWORD lastCluster;
};

const GrowthVolume kGrowthVolumes[] = {
    {"FAT12, the last entry of the first FAT sector straddling the second", "12", 1536, 341},
    {"FAT12, an even entry straddling the second and third FAT sectors", "12", 1536, 682},
    {"FAT12, the last whole entry of the first FAT sector", "12", 1536, 340},
    {"FAT16, the last entry of the first FAT sector", "16", 16384, 255},
    {"FAT32, the last entry of the first FAT sector", "32", 40960, 127},
};

// The volume's layout as its boot sector gives it.
struct VolumeLayout {
    std::uint64_t firstDataSector = 0;
    DWORD sectorsPerCluster = 0;
    std::uint64_t ClusterSector(DWORD cluster) const {
        return firstDataSector + std::uint64_t(cluster - 2) * sectorsPerCluster;
    }
};

VolumeLayout LayoutOf(const std::string& image) {
    const fixtures::Bytes boot = fixtures::ReadImageSector(image, 0);
    const std::uint32_t fatSectors =
        fixtures::PeekU16(boot, 22) != 0 ? fixtures::PeekU16(boot, 22) : fixtures::PeekU32(boot, 36);
    const std::uint32_t rootSectors = (fixtures::PeekU16(boot, 17) * 32u + 511) / 512;
    VolumeLayout layout;
    layout.firstDataSector = fixtures::PeekU16(boot, 14) + std::uint64_t(boot[16]) * fatSectors + rootSectors;
    layout.sectorsPerCluster = boot[13];
    return layout;
}

// A filler file up to the cluster before lastCluster, then "config" in lastCluster, filled with
// `files` empty files (".", ".." and 14 files fill its one 512-byte cluster).
bool FolderEndingAt(CFatVolume& v, DWORD lastCluster, int files) {
    const DWORD used = v.GetClusterCount() - v.GetFreeClusterCount();
    const DWORD firstFree = 2 + used;
    if (lastCluster < firstFree) {
        return false;
    }
    if (lastCluster > firstFree &&
        !v.WriteFile("fill.bin", Pattern(std::size_t(lastCluster - firstFree) * 512, 7))) {
        return false;
    }
    bool ok = v.MakeDirectory("config");
    for (int i = 0; ok && i < files; ++i) {
        ok = v.WriteFile("config/f" + std::to_string(i) + ".ini", {});
    }
    return ok;
}

// Stale folder entries in the first sector of the clusters after `after`: a file GHOST.BIN in a
// cluster the volume holds free.
void StaleEntriesAfter(const std::string& image, DWORD after, DWORD count, DWORD ghostCluster) {
    const VolumeLayout layout = LayoutOf(image);
    fixtures::Bytes sector(512, 0);
    for (int slot = 0; slot < 16; ++slot) {
        const std::size_t at = std::size_t(slot) * 32;
        fixtures::PokeText(sector, at, "GHOST   BIN");
        sector[at + 11] = 0x20;
        fixtures::PokeU16(sector, at + 26, static_cast<std::uint16_t>(ghostCluster));
        fixtures::PokeU32(sector, at + 28, 100);
    }
    for (DWORD c = after + 1; c <= after + count; ++c) {
        fixtures::WriteImageSector(image, layout.ClusterSector(c), sector);
    }
}

struct GrowthWriter {
    const char* what;
    int files; // in config before the writer
    std::function<bool(CFatVolume&)> write;
};

const GrowthWriter kGrowthWriters[] = {
    {"a folder made in a full folder", 14, [](CFatVolume& v) { return v.MakeDirectory("config/extra"); }},
    {"a settings file written into a full folder", 14,
     [](CFatVolume& v) { return v.WriteFile("config/set.ini", Pattern(600, 1)); }},
    {"a long name that would start in the last slot of a full sector", 13,
     [](CFatVolume& v) { return v.WriteFile("config/carpulsetype.ini", Pattern(300, 3)); }},
};

// Makes base: the PC's volume with config ending at the volume's cluster and stale entries after.
void MakeGrowthBase(const GrowthVolume& g, const GrowthWriter& w, const std::string& blank,
                    const std::string& base) {
    std::filesystem::remove(base);
    ASSERT_TRUE(fixtures::CopySparseImage(blank, base));
    {
        CRawDrive drive;
        ASSERT_TRUE(drive.OpenWritable(base));
        CFatVolume volume;
        ASSERT_TRUE(volume.Open(drive, 0));
        ASSERT_TRUE(FolderEndingAt(volume, g.lastCluster, w.files));
        const auto root = volume.List("");
        ASSERT_TRUE(root);
        const auto config =
            std::find_if(root->begin(), root->end(), [](const FatDirEntry& e) { return e.name == "config"; });
        ASSERT_NE(config, root->end());
        ASSERT_EQ(config->firstCluster, g.lastCluster);
    }
    StaleEntriesAfter(base, g.lastCluster, 300, 2500);
}

// What a PC does with the card next: copies a file of a few clusters into its root.
fixtures::ToolRun PcAddsAFile(const std::string& image, const std::string& file) {
    return fixtures::RunMtools("mcopy", image, 0, fixtures::ShellQuote(file) + " ::/pc.bin");
}

TEST(FatWriteOrder, AFolderGrownAcrossFatSectorsCutAtEveryWriteNeverRunsIntoAFreeCluster) {
    if (!fixtures::HaveTool("fsck.fat") || !fixtures::HaveTool("mkfs.fat") || !fixtures::HaveTool("mcopy")) {
        GTEST_SKIP() << "dosfstools or mtools is not installed";
    }
    TempDir dir;
    const std::string pcFile = dir.file("pc.bin");
    ASSERT_EQ(0, fixtures::RunTool("head -c 3000 /dev/urandom > " + fixtures::ShellQuote(pcFile)).exitCode);
    for (const GrowthVolume& g : kGrowthVolumes) {
        const std::string blank = dir.file(std::string("blank-") + g.fatBits + ".img");
        std::filesystem::remove(blank);
        const auto made =
            fixtures::RunTool("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.fat -F " + std::string(g.fatBits) +
                              " -s 1 -C " + fixtures::ShellQuote(blank) + " " + std::to_string(g.kibibytes));
        ASSERT_EQ(0, made.exitCode) << made.output;
        const std::uint64_t sectors = std::uint64_t(g.kibibytes) * 2;
        for (const GrowthWriter& w : kGrowthWriters) {
            SCOPED_TRACE(testing::Message() << g.what << ", " << w.what);
            const std::string base = dir.file("base.img");
            MakeGrowthBase(g, w, blank, base);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
            const Writer writer{w.what, nullptr, w.write};
            const std::string image = dir.file("card.img");
            bool done = false;
            const std::size_t writes = RunCut(writer, base, image, -1, done);
            ASSERT_TRUE(done);
            const auto whole = fixtures::CheckFatVolume(image, 0, sectors);
            EXPECT_EQ(0, whole.exitCode) << "after every write\n" << whole.output;
            for (std::size_t cut = 0; cut < writes; ++cut) {
                SCOPED_TRACE(testing::Message() << "cut after " << cut << " of " << writes << " writes");
                RunCut(writer, base, image, static_cast<long>(cut), done);
                EXPECT_FALSE(done) << "a failed write is told";
                const auto run = fixtures::CheckFatVolume(image, 0, sectors);
                const auto findings = fixtures::UnsafeFatFindings(run.output);
                EXPECT_TRUE(findings.empty()) << Joined(findings) << "--- fsck.fat -n:\n" << run.output;
                const auto pc = PcAddsAFile(image, pcFile);
                EXPECT_EQ(0, pc.exitCode) << pc.output;
                const auto after = fixtures::CheckFatVolume(image, 0, sectors);
                const auto afterFindings = fixtures::UnsafeFatFindings(after.output);
                EXPECT_TRUE(afterFindings.empty()) << "after a PC added a file\n"
                                                   << Joined(afterFindings) << "--- fsck.fat -n:\n"
                                                   << after.output;
            }
        }
    }
}

// The clearing of the cluster a full folder grows by fails once (the card refuses that write), and
// the next file is written as the format's next side file is: the first file is not there, the
// second is, and the volume passes whole, with no entry the uncleared cluster held.
TEST(FatWriteOrder, AGrowthWhoseClearingFailsLeavesNothingForTheNextWriteToCarry) {
    if (!fixtures::HaveTool("fsck.fat") || !fixtures::HaveTool("mkfs.fat")) {
        GTEST_SKIP() << "dosfstools is not installed";
    }
    TempDir dir;
    for (const GrowthVolume& g : kGrowthVolumes) {
        SCOPED_TRACE(g.what);
        const std::string blank = dir.file(std::string("blank-") + g.fatBits + ".img");
        std::filesystem::remove(blank);
        const auto made =
            fixtures::RunTool("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.fat -F " + std::string(g.fatBits) +
                              " -s 1 -C " + fixtures::ShellQuote(blank) + " " + std::to_string(g.kibibytes));
        ASSERT_EQ(0, made.exitCode) << made.output;
        const std::string image = dir.file("card.img");
        MakeGrowthBase(g, kGrowthWriters[0], blank, image);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        const VolumeLayout layout = LayoutOf(image);
        CRawDrive drive;
        ASSERT_TRUE(drive.OpenWritable(image));
        // The first write into the data area past the folder is the clearing of the new cluster
        // (an empty file has no clusters of its own); it fails, every other write goes through.
        bool failed = false;
        std::uint64_t refused = 0;
        CFatVolume volume;
        volume.SetClock([] { return CTime(2024, 5, 6, 7, 8, 10); });
        ASSERT_TRUE(volume.Open(drive, 0));
        volume.SetWriteFault([&](std::uint64_t sector) {
            if (failed || sector < layout.ClusterSector(g.lastCluster + 1)) {
                return false;
            }
            failed = true;
            refused = sector;
            return true;
        });
        EXPECT_FALSE(volume.WriteFile("config/selfadj.ini", {}));
        ASSERT_TRUE(failed);
        const std::string text = "[SET]\r\nLOCALTIME=2024.05.06;07:08:10";
        EXPECT_TRUE(
            volume.WriteFile("config/time.ini", {reinterpret_cast<const BYTE*>(text.data()), text.size()}));
        const auto listed = volume.List("config");
        ASSERT_TRUE(listed);
        std::vector<std::string> names;
        for (const FatDirEntry& e : *listed) {
            names.push_back(e.name);
        }
        EXPECT_EQ(std::count(names.begin(), names.end(), "time.ini"), 1) << testing::PrintToString(names);
        EXPECT_EQ(std::count(names.begin(), names.end(), "selfadj.ini"), 0) << testing::PrintToString(names);
        EXPECT_EQ(std::count(names.begin(), names.end(), "GHOST.BIN"), 0) << testing::PrintToString(names);
        drive.Close();
        const auto checked = fixtures::CheckFatVolume(image, 0, std::uint64_t(g.kibibytes) * 2);
        EXPECT_EQ(0, checked.exitCode) << "refused sector " << refused << "\n" << checked.output;
    }
}

// A create into a full folder whose one write after the folder grew is refused takes the growth
// back, and the card is pulled after any write of that taking back: the folder's last cluster is
// given its end mark again before the cluster it grew by is freed, and on FAT12 a link that
// straddles two FAT sectors passes through an end mark on its way back as on its way out. No cut
// leaves the folder running into a free cluster, also after a PC adds a file.
TEST(FatWriteOrder, AGrowthTakenBackCutAtEveryWriteNeverRunsIntoAFreeCluster) {
    if (!fixtures::HaveTool("fsck.fat") || !fixtures::HaveTool("mkfs.fat") || !fixtures::HaveTool("mcopy")) {
        GTEST_SKIP() << "dosfstools or mtools is not installed";
    }
    TempDir dir;
    const std::string pcFile = dir.file("pc.bin");
    ASSERT_EQ(0, fixtures::RunTool("head -c 3000 /dev/urandom > " + fixtures::ShellQuote(pcFile)).exitCode);
    const GrowthWriter& w = kGrowthWriters[1];
    for (const GrowthVolume& g : kGrowthVolumes) {
        SCOPED_TRACE(g.what);
        const std::string blank = dir.file(std::string("blank-") + g.fatBits + ".img");
        std::filesystem::remove(blank);
        const auto made =
            fixtures::RunTool("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.fat -F " + std::string(g.fatBits) +
                              " -s 1 -C " + fixtures::ShellQuote(blank) + " " + std::to_string(g.kibibytes));
        ASSERT_EQ(0, made.exitCode) << made.output;
        const std::uint64_t sectors = std::uint64_t(g.kibibytes) * 2;
        const std::string base = dir.file("base.img");
        MakeGrowthBase(g, w, blank, base);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        const VolumeLayout layout = LayoutOf(base);
        const std::string image = dir.file("card.img");
        // Write `refused` fails, the next `through` writes reach the card, and every one after
        // them fails as a pulled card's would (through < 0: none after the refused one fails).
        // The writes tried after the refused one come back.
        auto run = [&](long refused, long through) {
            std::filesystem::remove(image);
            EXPECT_TRUE(fixtures::CopySparseImage(base, image));
            CRawDrive drive;
            EXPECT_TRUE(drive.OpenWritable(image));
            long seen = 0;
            CFatVolume volume;
            volume.SetClock([] { return CTime(2024, 5, 6, 7, 8, 10); });
            EXPECT_TRUE(volume.Open(drive, 0));
            volume.SetWriteFault([&](std::uint64_t) {
                ++seen;
                return seen == refused || (through >= 0 && seen > refused + through);
            });
            EXPECT_FALSE(w.write(volume));
            return seen - refused;
        };
        // The writes of the whole create; those made once the folder's new cluster is cleared
        // are the ones after which a failure has a growth to take back.
        std::vector<std::uint64_t> sectorsWritten;
        {
            std::filesystem::remove(image);
            ASSERT_TRUE(fixtures::CopySparseImage(base, image));
            CRawDrive drive;
            ASSERT_TRUE(drive.OpenWritable(image));
            CFatVolume volume;
            volume.SetClock([] { return CTime(2024, 5, 6, 7, 8, 10); });
            ASSERT_TRUE(volume.Open(drive, 0));
            volume.SetWriteFault([&](std::uint64_t sector) {
                sectorsWritten.push_back(sector);
                return false;
            });
            ASSERT_TRUE(w.write(volume));
        }
        const auto clearing =
            std::find_if(sectorsWritten.begin(), sectorsWritten.end(),
                         [&](std::uint64_t s) { return s >= layout.ClusterSector(g.lastCluster + 1); });
        ASSERT_NE(clearing, sectorsWritten.end());
        const long firstAfterGrowth = static_cast<long>(clearing - sectorsWritten.begin()) + 1;
        for (long refused = firstAfterGrowth; refused <= static_cast<long>(sectorsWritten.size());
             ++refused) {
            const long after = run(refused, -1);
            for (long through = 0; through < after; ++through) {
                SCOPED_TRACE(testing::Message() << "write " << refused << " of " << sectorsWritten.size()
                                                << " refused, cut after " << through << " more");
                run(refused, through);
                const auto checked = fixtures::CheckFatVolume(image, 0, sectors);
                const auto findings = fixtures::UnsafeFatFindings(checked.output);
                EXPECT_TRUE(findings.empty()) << Joined(findings) << "--- fsck.fat -n:\n" << checked.output;
                const auto pc = PcAddsAFile(image, pcFile);
                EXPECT_EQ(0, pc.exitCode) << pc.output;
                const auto again = fixtures::CheckFatVolume(image, 0, sectors);
                const auto againFindings = fixtures::UnsafeFatFindings(again.output);
                EXPECT_TRUE(againFindings.empty()) << "after a PC added a file\n"
                                                   << Joined(againFindings) << "--- fsck.fat -n:\n"
                                                   << again.output;
            }
        }
    }
}

// The formatter's initialisers as a format runs them, the card pulled after each write they make:
// the quick format of a file-layout card (the root cleared of what a PC put there, the folder
// tree, set.ini and the label), its complete format, and the quick format of a raw-layout card,
// which names the FAT volume after the recorder's area. Cards the formatter laid out, named by an
// earlier format or not yet.
struct FormatFlow {
    const char* what;
    std::uint64_t sectors;
    // Lays the card out before the initialiser runs (no cuts there).
    std::function<void(const std::string& image)> lay;
    std::function<bool(CCardFormatter&, const CString&)> init;
    // The initialiser clears the partition before it lays a new volume out: the cuts within the
    // clear leave the old volume part wiped (its boot sector kept, the root gone), and are not
    // the FAT writer's; the cuts are taken once the new volume's boot sector is written.
    bool clearsFirst = false;
};

void Prepare(CCardFormatter& f) {
    f.SetClock([] { return CTime(2024, 5, 6, 7, 8, 10); });
}

CSetIni ModelSettings(std::int32_t code) {
    CSetIni settings;
    settings.SetModelCode(code);
    settings.ResetToModelDefaults();
    return settings;
}

void LaySetIniCard(const std::string& image, std::uint64_t sectors, bool named) {
    CCardFormatter f;
    Prepare(f);
    const CString path = CString::FromUtf8(image);
    ASSERT_TRUE(f.PartitionCard(path, sectors * 512));
    ASSERT_TRUE(f.FormatWholeDisk(path, sectors * 512));
    if (named) {
        CCardFormatter g;
        Prepare(g);
        ASSERT_TRUE(g.InitSetIniCardComplete(path, ModelSettings(13)));
    }
    // What a PC put on the card since: a nested folder and files.
    const auto pc = fixtures::RunMtools("mmd", image, 63, "::/photos ::/photos/2024");
    ASSERT_EQ(0, pc.exitCode) << pc.output;
    const std::string notes = image + ".txt";
    ASSERT_TRUE(fixtures::RunTool("head -c 70000 /dev/urandom > " + fixtures::ShellQuote(notes)).exitCode ==
                0);
    for (const char* target : {"::/photos/2024/a.jpg", "::/notes.txt"}) {
        const auto copied =
            fixtures::RunMtools("mcopy", image, 63, fixtures::ShellQuote(notes) + " " + target);
        ASSERT_EQ(0, copied.exitCode) << copied.output;
    }
    std::filesystem::remove(notes);
}

TEST(FatWriteOrder, AFormatCutAtEveryWriteLeavesAVolumeThatNamesNoLostFile) {
    if (!fixtures::HaveTool("fsck.fat") || !fixtures::HaveTool("mcopy")) {
        GTEST_SKIP() << "dosfstools or mtools is not installed";
    }
    constexpr std::uint64_t kSetIniCard = kSetIniCardMinBytes / 512;
    constexpr std::uint64_t kRawCard = kRawCardMinBytes / 512;
    const FormatFlow flows[] = {
        {"quick format of a named file-layout card", kSetIniCard,
         [](const std::string& image) { LaySetIniCard(image, kSetIniCard, true); },
         [](CCardFormatter& f, const CString& p) { return f.InitSetIniCardQuick(p, ModelSettings(6)); }},
        {"quick format of a file-layout card not yet named", kSetIniCard,
         [](const std::string& image) { LaySetIniCard(image, kSetIniCard, false); },
         [](CCardFormatter& f, const CString& p) { return f.InitSetIniCardQuick(p, ModelSettings(13)); }},
        {"complete format of a named file-layout card", kSetIniCard,
         [](const std::string& image) { LaySetIniCard(image, kSetIniCard, true); },
         [](CCardFormatter& f, const CString& p) { return f.InitSetIniCardComplete(p, ModelSettings(14)); },
         true},
        {"quick format of a raw-layout card not yet named", kRawCard,
         [](const std::string& image) {
             CCardFormatter f;
             Prepare(f);
             const CString path = CString::FromUtf8(image);
             ASSERT_TRUE(f.PartitionCard(path, kRawCardFatBytes));
             ASSERT_TRUE(f.FormatFirstPartition(path, kRawCardFatBytes));
         },
         [](CCardFormatter& f, const CString& p) {
             CFormatBlock block;
             block.SetModel(17);
             block.SetFactoryDefaults();
             return f.InitRawCardQuick(p, block);
         }},
    };
    TempDir dir;
    for (const FormatFlow& flow : flows) {
        SCOPED_TRACE(flow.what);
        const std::string base = dir.file("base.img");
        std::filesystem::remove(base);
        fixtures::CreateSparseImage(base, flow.sectors);
        flow.lay(base);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        const fixtures::Bytes mbr = fixtures::ReadImageSector(base, 0);
        const std::uint32_t first = fixtures::PeekU32(mbr, 446 + 8);
        const std::uint32_t count = fixtures::PeekU32(mbr, 446 + 12);
        const std::string image = dir.file("card.img");
        // The card pulled after `cut` writes; negative: not pulled. The sectors of the writes
        // tried come back.
        auto run = [&](long cut, bool& done) {
            std::filesystem::remove(image);
            EXPECT_TRUE(fixtures::CopySparseImage(base, image));
            std::vector<std::uint64_t> tried;
            SystemRoots roots;
            roots.writeFault = [&](std::uint64_t sector) {
                tried.push_back(sector);
                return cut >= 0 && tried.size() > static_cast<std::size_t>(cut);
            };
            CCardFormatter f;
            Prepare(f);
            f.SetSystemRoots(roots);
            done = flow.init(f, CString::FromUtf8(image));
            f.ReleaseCard();
            return tried;
        };
        bool done = false;
        const std::vector<std::uint64_t> writes = run(-1, done);
        ASSERT_TRUE(done);
        const auto whole = fixtures::CheckFatVolume(image, first, count);
        EXPECT_EQ(0, whole.exitCode) << "after every write\n" << whole.output;
        std::size_t from = 0;
        if (flow.clearsFirst) {
            from =
                static_cast<std::size_t>(std::find(writes.begin(), writes.end(), first) - writes.begin()) + 1;
            ASSERT_LE(from, writes.size()) << "the new volume's boot sector is written";
        }
        for (std::size_t cut = from; cut < writes.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "cut after " << cut << " of " << writes.size() << " writes");
            run(static_cast<long>(cut), done);
            EXPECT_FALSE(done) << "a failed write is told";
            const auto checked = fixtures::CheckFatVolume(image, first, count);
            const auto findings = fixtures::UnsafeFatFindings(checked.output);
            EXPECT_TRUE(findings.empty()) << Joined(findings) << "--- fsck.fat -n:\n" << checked.output;
        }
    }
}

} // namespace
