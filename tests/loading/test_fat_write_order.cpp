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
    CFatVolume volume;
    volume.SetClock([] { return CTime(2024, 5, 6, 7, 8, 10); });
    EXPECT_TRUE(volume.Open(drive, 0));
    long seen = 0;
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
