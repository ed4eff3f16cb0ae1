// The FAT writer on volumes made by the formatter: what it writes must read back through mtools
// with the names, case and bytes given, and every volume must still pass fsck.fat.
#include "loading/card_formatter.h"
#include "loading/fat_volume.h"
#include "tests/fixtures/damaged_fat_cards.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fixtures::TempDir;

// Returns a view, not a copy, so the text must outlive its use. A temporary passed inside one call
// expression lives until that call returns. The string's terminator is left out: "short" gives 5
// bytes.
std::span<const BYTE> BytesOf(const std::string& text) {
    return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

// A freshly formatted one-partition card image with its volume open.
struct FormattedCard {
    // Declared before image, whose initialiser calls dir.file. It is also destroyed last, after
    // the formatter and the volume have gone.
    TempDir dir;
    std::string image;
    CCardFormatter formatter;
    // Declared after the formatter so that it is destroyed first: it works on the formatter's
    // drive, and its end may still write.
    CFatVolume volume;
    DWORD first = 63;
    DWORD count = 0;

    // A constructor cannot use the ASSERT macros, so a failed step here is recorded and the test
    // body still runs.
    explicit FormattedCard(std::uint64_t sectors) : image(dir.file("card.img")) {
        fixtures::CreateSparseImage(image, sectors);
        EXPECT_TRUE(formatter.Drive().OpenWritable(image));
        // FormatFat is called directly here, so the disk size, work area and partition number it
        // works from are set by hand first.
        formatter.m_diskSectors = static_cast<DWORD>(sectors);
        formatter.m_workArea = &formatter.m_scratch;
        formatter.m_partitionNumber = 0;
        EXPECT_EQ(kFormatDone, formatter.FormatFat());
        count = formatter.GetLastLayout().volumeSectors;
        // A fixed time keeps the entries' time stamps the same from run to run. It is set before
        // the first folder or file is written.
        volume.SetClock([] { return CTime(2024, 5, 6, 7, 8, 10); });
        EXPECT_TRUE(volume.Open(formatter.Drive(), first));
    }

    // The tool reads the image file while the volume is still open, so it sees what has reached
    // the file and not what the writer only remembers.
    fixtures::ToolRun Mtools(const std::string& tool, const std::string& args) {
        return fixtures::RunMtools(tool, image, first, args);
    }
    void ExpectClean() {
        const auto run = fixtures::CheckFatVolume(image, first, count);
        EXPECT_EQ(0, run.exitCode) << run.output;
    }
};

struct VolumeCase {
    const char* what;
    std::uint64_t sectors;
    CFatVolume::FatType type;
};

// Only the card's size differs between the cases, and the formatter picks the FAT type from it:
// about 10 MB, 2 GB and 32 GB. The images are sparse, so the large ones cost little disk space.
const VolumeCase kVolumes[] = {
    {"FAT12", 20000, CFatVolume::FatType::Fat12},
    {"FAT16", 3862528, CFatVolume::FatType::Fat16},
    {"FAT32", 62333952, CFatVolume::FatType::Fat32},
};

TEST(FatVolume, TreeFilesAndLabelReadBackThroughMtools) {
    for (const VolumeCase& c : kVolumes) {
        SCOPED_TRACE(c.what);
        FormattedCard card(c.sectors);
        CFatVolume& v = card.volume;
        EXPECT_EQ(c.type, v.GetFatType());
        // Parents stand before their children, so the list does not depend on missing parents
        // being made.
        for (const char* folder : {"ch1", "ch1/normal", "ch1/event", "log", "config", "Audio"}) {
            EXPECT_TRUE(v.MakeDirectory(folder)) << folder;
        }
        // The backslash also shows that both separators lead to the same folder.
        EXPECT_TRUE(v.MakeDirectory("ch1\\normal")) << "an existing folder is success";
        const std::string setIni = "[SET]\r\nRECINGMODE1=2\r\n";
        EXPECT_TRUE(v.WriteFile("config/set.ini", BytesOf(setIni)));
        // The 12 letters before the dot do not fit an 8.3 name, so this file needs long-name
        // entries.
        EXPECT_TRUE(v.WriteFile("config/carpulsetype.ini", BytesOf("CARPULSETYPE=4\r\n")));
        EXPECT_TRUE(v.WriteFile("config/selfadj.ini", {}));
        EXPECT_TRUE(v.SetLabel("ZORUVIZI1"));

        const auto dir = card.Mtools("mdir", "-/ -b ::");
        ASSERT_EQ(0, dir.exitCode) << dir.output;
        for (const char* path : {"::/ch1/normal/", "::/ch1/event/", "::/log/", "::/config/set.ini",
                                 "::/config/carpulsetype.ini", "::/config/selfadj.ini", "::/Audio/"}) {
            EXPECT_NE(std::string::npos, dir.output.find(path)) << path << "\n" << dir.output;
        }
        const auto type = card.Mtools("mtype", "::/config/set.ini");
        EXPECT_EQ(setIni, type.output);
        const auto label = card.Mtools("mlabel", "-s ::");
        EXPECT_NE(std::string::npos, label.output.find("ZORUVIZI1")) << label.output;
        // mlabel has checked the label on the card; this checks that the volume's own reader
        // agrees with it.
        EXPECT_EQ("ZORUVIZI1", v.GetLabel());
        card.ExpectClean();
    }
}

TEST(FatVolume, ReplaceRemoveAndClearKeepTheVolumeConsistent) {
    for (const VolumeCase& c : kVolumes) {
        SCOPED_TRACE(c.what);
        FormattedCard card(c.sectors);
        CFatVolume& v = card.volume;
        // The baseline for the leak check after ClearRoot: a cluster lost by a grown folder, a
        // replaced file or a removal would leave the later count lower.
        const DWORD freeAtStart = v.GetFreeClusterCount();
        ASSERT_TRUE(v.MakeDirectory("ch1"));
        ASSERT_TRUE(v.MakeDirectory("ch1/normal"));
        // More entries than one folder cluster holds on the smallest volume.
        for (int i = 0; i < 40; ++i) {
            // A name of 15 or 16 characters takes two long-name entries and a short one. Forty
            // files and the two dot entries make 122 entries of 32 bytes, 3904 bytes in all.
            const std::string name = "ch1/normal/recording_" + std::to_string(i) + ".vdx";
            // Each file has its own size, so the 739 looked for below can only be that of number
            // 39.
            ASSERT_TRUE(v.WriteFile(name, BytesOf(std::string(700 + i, 'x')))) << name;
        }
        std::string big(100000, 'a');
        ASSERT_TRUE(v.WriteFile("ch1/big.bin", BytesOf(big)));
        // Going from 100000 bytes to 5 means the old chain has to be given back as well as the
        // entry changed.
        ASSERT_TRUE(v.WriteFile("ch1/big.bin", BytesOf("short"))) << "replaced";
        EXPECT_EQ(std::vector<BYTE>({'s', 'h', 'o', 'r', 't'}), *v.ReadFile("ch1/big.bin"));
        const auto listed = v.List("ch1/normal");
        ASSERT_TRUE(listed.has_value());
        // The folder's "." and ".." entries are not listed, or this would be 42.
        EXPECT_EQ(40u, listed->size());
        EXPECT_TRUE(std::any_of(listed->begin(), listed->end(), [](const FatDirEntry& e) {
            return e.name == "recording_39.vdx" && e.size == 739;
        }));
        card.ExpectClean();

        ASSERT_TRUE(v.Remove("ch1/normal/recording_3.vdx"));
        EXPECT_FALSE(v.Exists("ch1/normal/recording_3.vdx"));
        EXPECT_FALSE(v.Remove("ch1/normal/recording_3.vdx")) << "already gone";
        card.ExpectClean();

        // The label is itself an entry in the root, so ClearRoot has to step over it while
        // removing the rest, and List must not report it as a file.
        ASSERT_TRUE(v.SetLabel("ZORUVIZI1"));
        ASSERT_TRUE(v.ClearRoot());
        EXPECT_TRUE(v.List("")->empty());
        EXPECT_EQ("ZORUVIZI1", v.GetLabel()) << "the label stays";
        EXPECT_EQ(freeAtStart, v.GetFreeClusterCount()) << "every cluster is free again";
        card.ExpectClean();
    }
}

TEST(FatVolume, NamesKeepTheirCase) {
    FormattedCard card(20000);
    CFatVolume& v = card.volume;
    // Short names in one case, a mixed-case name, one too long for 8.3, one with a space, one
    // outside ASCII and one without an extension, as each may be stored differently.
    const char* names[] = {"set.ini",         "SET2.INI", "Mixed.ini",  "led_disp.ini",
                           "connectauth.ini", "a b.txt",  "日本語.txt", "noext"};
    for (const char* name : names) {
        // Each file holds its own name, which gives the read by another case below a known
        // content.
        ASSERT_TRUE(v.WriteFile(name, BytesOf(name))) << name;
    }
    const auto listed = v.List("");
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> got;
    for (const auto& e : *listed) {
        got.push_back(e.name);
    }
    // Comparing whole vectors also checks the order, which on a fresh root is the order of
    // creation, and that no extra entry is listed.
    EXPECT_EQ(std::vector<std::string>(std::begin(names), std::end(names)), got);
    const auto dir = card.Mtools("mdir", "-/ -b ::");
    for (const char* name : names) {
        // How mdir prints a non-ASCII name depends on the locale, so that name is checked only
        // through List. The cast matters where char is signed: the first byte 0xE6 would be
        // negative there and pass as ASCII.
        if (static_cast<unsigned char>(name[0]) < 0x80) {
            EXPECT_NE(std::string::npos, dir.output.find(std::string("::/") + name)) << name << "\n"
                                                                                     << dir.output;
        }
    }
    EXPECT_EQ(std::vector<BYTE>({'n', 'o', 'e', 'x', 't'}), *v.ReadFile("NOEXT"))
        << "names match without case";
    card.ExpectClean();
}

TEST(FatVolume, RefusesWhatIsNoVolume) {
    TempDir dir;
    const std::string image = dir.file("blank.img");
    fixtures::CreateSparseImage(image, 4000);
    CRawDrive drive;
    ASSERT_TRUE(drive.OpenWritable(image));
    CFatVolume v;
    // The sparse image reads as zeros, so sector 63 holds no boot sector.
    EXPECT_FALSE(v.Open(drive, 63)) << "a zero sector";
    // After a refused Open the volume takes no writes.
    EXPECT_FALSE(v.MakeDirectory("ch1"));
    // The image's sectors are 0 to 3999, so 4000 is the first one beyond it.
    EXPECT_FALSE(v.Open(drive, 4000)) << "past the end";

    // A volume that runs past the end of the drive is refused too.
    FormattedCard card(20000);
    CRawDrive shortDrive;
    // The cut keeps the boot sector at 63 but drops half of the 20000 sectors, so the refusal has
    // to come from comparing the volume's size with the drive's. The second drive is opened only
    // afterwards, on the shortened file.
    ASSERT_TRUE(truncate(card.image.c_str(), 10000 * 512) == 0);
    ASSERT_TRUE(shortDrive.OpenWritable(card.image));
    EXPECT_FALSE(v.Open(shortDrive, 63));
}

TEST(FatVolume, AFullVolumeSaysSo) {
    FormattedCard card(300);
    CFatVolume& v = card.volume;
    // As many bytes as the whole card has, while the volume starts at sector 63 and also holds its
    // FAT and root, so the file cannot fit.
    const std::string big(300 * 512, 'z');
    EXPECT_FALSE(v.WriteFile("big.bin", BytesOf(big)));
    EXPECT_EQ(SysStatus::DiskFull, v.LastError().status);
    EXPECT_FALSE(v.Exists("big.bin"));
    // The failed write must leave no clusters taken without an entry.
    card.ExpectClean();
}

// A file that is replaced stays whole until the new bytes are on the volume: on a full volume the
// old file is still there, and a replacement that fits takes the old entry's place.
TEST(FatVolume, AReplacedFileStaysUntilItsNewBytesAreWritten) {
    FormattedCard card(300);
    CFatVolume& v = card.volume;
    ASSERT_TRUE(v.MakeDirectory("config"));
    ASSERT_TRUE(v.WriteFile("config/connectauth.ini", BytesOf("ID=old\r\nPW=pw\r\n")));
    const DWORD freeBefore = v.GetFreeClusterCount();
    // With 512-byte clusters this needs one cluster more than is free. The old file holds exactly
    // one, so a writer that freed it first would find room; the expected failure shows that the
    // old file is kept until the new one is written.
    const std::string tooBig((freeBefore + 1) * 512, 'n');
    EXPECT_FALSE(v.WriteFile("config/connectauth.ini", BytesOf(tooBig)));
    EXPECT_EQ(SysStatus::DiskFull, v.LastError().status);
    EXPECT_EQ(card.Mtools("mtype", "::/config/connectauth.ini").output, "ID=old\r\nPW=pw\r\n");
    // Clusters taken for the failed replacement are given back.
    EXPECT_EQ(v.GetFreeClusterCount(), freeBefore);

    // The other spelling must find the existing entry and replace it; a second entry would show in
    // the count below. Old and new content each fit one cluster, so the free count stays the same.
    ASSERT_TRUE(v.WriteFile("config/CONNECTAUTH.INI", BytesOf("ID=new\r\nPW=pw2\r\n")));
    EXPECT_EQ(card.Mtools("mtype", "::/config/connectauth.ini").output, "ID=new\r\nPW=pw2\r\n");
    const auto entries = v.List("config");
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->size(), 1u);
    EXPECT_EQ(v.GetFreeClusterCount(), freeBefore);
    card.ExpectClean();
}

// Damaged FAT volumes on a 32 GB card: a FAT size that wraps the data start or that the partition
// cannot back is refused as no volume, and a chain or folder that loops ends at its first repeat
// instead of filling memory with the volume's every cluster or descending forever.
TEST(FatVolume, ADamagedFatGivesAResultInsteadOfAnAbort) {
    const std::string setIni = "[SET]\r\nCODEID=30\r\n";
    struct Case {
        const char* what;
        fixtures::FatDamage damage;
        // When false, the loop goes on to the next case after the refusal checks, and the two
        // fields below are not used.
        bool opens;
        bool setIniReads;     // set.ini reads back whole
        bool configRemovable; // the config folder and its file are removed
    } cases[] = {
        {"undamaged", fixtures::FatDamage::None, true, true, true},
        {"a FAT size that wraps the data start", fixtures::FatDamage::FatSizeWraps, false, false, false},
        {"a FAT size the partition cannot back", fixtures::FatDamage::FatSizeTooLarge, false, false, false},
        {"a root cluster that names itself", fixtures::FatDamage::RootLoops, true, true, true},
        {"a folder entry naming the root", fixtures::FatDamage::FolderHoldsRoot, true, false, false},
        {"a file cluster that names itself", fixtures::FatDamage::FileLoops, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string image = dir.file("card.img");
        const auto card = fixtures::MakeDamagedFatCard(image, 62333952, c.damage);
        if (!card) {
            // This leaves the whole test, not just the current case.
            GTEST_SKIP() << "mkfs.vfat or mtools is missing";
        }
        CRawDrive drive;
        ASSERT_TRUE(drive.OpenWritable(image));
        CFatVolume v;
        ASSERT_EQ(c.opens, v.Open(drive, card->volumeFirst));
        if (!c.opens) {
            EXPECT_EQ(SysStatus::NotADrive, v.LastError().status);
            // An unopened volume gives no list at all, which differs from the empty list of an
            // empty root.
            EXPECT_FALSE(v.List("").has_value());
            continue;
        }
        const auto root = v.List("");
        ASSERT_TRUE(root.has_value());
        // With the root's cluster naming itself, a walk that did not stop at the first repeat
        // would list config again and again.
        ASSERT_EQ(1u, root->size()) << "each entry once";
        EXPECT_EQ("config", root->front().name);
        const auto read = v.ReadFile("config/set.ini");
        // A file whose chain loops gives no result rather than the part read before the repeat.
        EXPECT_EQ(c.setIniReads, read.has_value());
        if (read) {
            EXPECT_EQ(setIni, std::string(read->begin(), read->end()));
        }
        // A looping file can still be removed, since its chain ends at the repeat. A folder that
        // leads back to the root is refused, and its entry stays.
        EXPECT_EQ(c.configRemovable, v.Remove("config"));
        EXPECT_EQ(!c.configRemovable, v.Exists("config"));
    }
}

} // namespace
