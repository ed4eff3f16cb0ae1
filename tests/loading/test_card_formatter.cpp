// The partition-table writer and the FAT formatter on sparse card images, checked byte by byte at
// the documented offsets and by fsck.fat, mtools and sfdisk.
#include "loading/card_format_check.h"
#include "loading/card_formatter.h"
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/temp_dir.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace {

using fixtures::k32GB;
using fixtures::PeekU16;
using fixtures::PeekU32;
using fixtures::ReadImageSector;
using fixtures::TempDir;

// Decoded view of one 16-byte partition table entry. The members are in the order the expected
// tables below spell them, not in disk order: on disk the end head (offset 5) sits between the
// type (4) and the first sector (8).
struct PartitionEntry {
    BYTE type;
    DWORD first;
    DWORD count;
    BYTE endHead;
};

PartitionEntry EntryOf(const std::vector<BYTE>& mbr, int slot) {
    // The four entries start at byte 446, 16 bytes apart, so slot 1 begins at 462 and its sector
    // count lies at 474. Slots count from 0 here, while m_partitionNumber counts partitions from
    // 1.
    const std::size_t at = 446 + 16 * static_cast<std::size_t>(slot);
    return PartitionEntry{mbr[at + 4], PeekU32(mbr, at + 8), PeekU32(mbr, at + 12), mbr[at + 5]};
}

// A formatter over a fresh sparse image of the given size.
struct ImageCard {
    // Must stay the first member: image is initialised from dir, and members are destroyed in
    // reverse order, so the formatter goes before the directory that holds its image.
    TempDir dir;
    std::string image;
    CCardFormatter formatter;

    explicit ImageCard(std::uint64_t sectors) : image(dir.file("card.img")) {
        fixtures::CreateSparseImage(image, sectors);
        // ASSERT_ macros cannot be used in a constructor, so a failed open is only recorded and
        // the test body still runs.
        EXPECT_TRUE(formatter.Drive().OpenWritable(image));
        // The size is handed to the formatter separately from the open drive, so the two can
        // disagree; WriteProtectedAndShortCards uses that on purpose.
        formatter.m_diskSectors = static_cast<DWORD>(sectors);
        // A fixed clock makes the volume serial number predictable. FatFormatter's serial check is
        // computed from this very date and time, so change both together.
        formatter.SetClock([] { return CTime(2024, 5, 6, 7, 8, 10); });
    }
};

constexpr std::uint64_t k16GB = 31116288; // sectors of a typical 16 GB card

// The head count decides the cylinder size, and so where partitions end. Expected counts are
// recomputed from the heads column, so a wrong head choice shows up both in the end head and in
// the sector count.
TEST(PartitionTable, HeadsFollowTheDiskSize) {
    struct Case {
        std::uint64_t sectors;
        DWORD heads;
    } cases[] = {{1000000, 16}, {3862528, 64}, {7741440, 128}, {12582912, 255}, {k32GB, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectors);
        ImageCard card(c.sectors);
        std::array<BYTE, 512> buffer{};
        ASSERT_EQ(kFormatDone, card.formatter.WritePartitionTable({100, 0, 0, 0}, buffer));
        const auto mbr = ReadImageSector(card.image, 0);
        const DWORD perCylinder = 63 * c.heads;
        const PartitionEntry e = EntryOf(mbr, 0);
        // Heads are numbered from 0, so a disk with 16 heads ends its partition on head 15.
        EXPECT_EQ(c.heads - 1, e.endHead);
        EXPECT_EQ(63u, e.first);
        // The end rounds down to a whole cylinder and the first 63 sectors stay outside the
        // partition. For 3862528 sectors with 64 heads, a cylinder is 4032 sectors, 957 of them
        // fit (3858624), and the count is 3858561.
        EXPECT_EQ(c.sectors / perCylinder * perCylinder - 63, e.count);
        // The table writer gives slot 0 this type at each size tried here, even on the 32 GB card;
        // FormatFat is the one that ends up with 0x0C there.
        EXPECT_EQ(0x06, e.type);
        EXPECT_EQ(0x55, mbr[510]);
        EXPECT_EQ(0xAA, mbr[511]);
    }
}

// A size up to 100 is read as a percentage of the cylinders, a larger one as sectors, and both
// become whole cylinders. So 50 gives 496 cylinders, 101 sectors give none and leave the slot
// empty, and 3023 sectors give 2. Only slot 0 loses 63 sectors at its start; later slots begin on
// a cylinder boundary. Slot 1 gets type 0x00, while slots 0 and 2 get 0x06.
TEST(PartitionTable, SizeListsPlaceTheSlots) {
    // 1000000 sectors: 16 heads, 1008 sectors per cylinder, 992 cylinders.
    struct Case {
        const char* what;
        std::array<DWORD, 4> sizes;
        std::array<PartitionEntry, 4> expected;
    } cases[] = {
        {"halves",
         {50, 50, 0, 0},
         {{{0x06, 63, 496 * 1008 - 63, 15}, {0x00, 496 * 1008, 496 * 1008, 15}, {}, {}}}},
        {"100 is a percentage", {100, 0, 0, 0}, {{{0x06, 63, 992 * 1008 - 63, 15}, {}, {}, {}}}},
        {"101 is a sector count below one cylinder", {101, 0, 0, 0}, {{{}, {}, {}, {}}}},
        {"an empty slot does not move the next",
         {25, 0, 25, 0},
         {{{0x06, 63, 248 * 1008 - 63, 15}, {}, {0x06, 248 * 1008, 248 * 1008, 15}, {}}}},
        {"sectors round down to cylinders",
         {2016 + 1007, 1008 * 3, 0, 0},
         {{{0x06, 63, 2 * 1008 - 63, 15}, {0x00, 2016, 3024, 15}, {}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageCard card(1000000);
        std::array<BYTE, 512> buffer{};
        ASSERT_EQ(kFormatDone, card.formatter.WritePartitionTable(c.sizes, buffer));
        const auto mbr = ReadImageSector(card.image, 0);
        for (int slot = 0; slot < 4; ++slot) {
            const PartitionEntry e = EntryOf(mbr, slot);
            EXPECT_EQ(c.expected[slot].type, e.type) << slot;
            EXPECT_EQ(c.expected[slot].first, e.first) << slot;
            EXPECT_EQ(c.expected[slot].count, e.count) << slot;
            // An unused slot has to be blank in its end head too, not merely have a zero count.
            if (c.expected[slot].count == 0) {
                EXPECT_EQ(0, e.endHead) << slot;
            }
        }
    }
}

// 60% and 50% of 992 cylinders come to 1091, more than the card has. The whole list is refused,
// including the first slot, which would have fitted by itself.
TEST(PartitionTable, ASlotPastTheCardWritesNothing) {
    ImageCard card(1000000);
    std::array<BYTE, 512> buffer{};
    // Filled with a nonzero pattern so that a stray write of the buffer would show in sector 0,
    // which is all zeros on a fresh image.
    buffer.fill(0x11);
    EXPECT_EQ(kFormatSlotTooLarge, card.formatter.WritePartitionTable({60, 50, 0, 0}, buffer));
    const auto mbr = ReadImageSector(card.image, 0);
    EXPECT_EQ(std::vector<BYTE>(512, 0), mbr);
    DWORD first = 7;
    // A return of 0 means there is no raw area, both for sizes that do not fit and for a list
    // without a second slot.
    EXPECT_EQ(0u, card.formatter.LocateRawArea({60, 50, 0, 0}, buffer, first));
    EXPECT_EQ(0u, card.formatter.LocateRawArea({100, 0, 0, 0}, buffer, first)) << "no second slot";
}

TEST(PartitionTable, RawCardLayoutOnA16GBCard) {
    ImageCard card(k16GB);
    std::array<BYTE, 512> buffer{};
    const std::array<DWORD, 4> sizes{kRawCardFatSectors, static_cast<DWORD>(k16GB) - kRawCardFatSectors, 0,
                                     0};
    DWORD first = 0;
    // Called before any table is on the card: the area is worked out from the sizes alone. It
    // returns the end and passes the start back through first. The table written afterwards has to
    // agree with both.
    const DWORD end = card.formatter.LocateRawArea(sizes, buffer, first);
    EXPECT_EQ(kRawAreaFirstSector, first);
    // With 255 heads a cylinder is 16065 sectors; 1936 of them fit, so the area ends at 31101840
    // and the last 14448 sectors of the card stay unused.
    EXPECT_EQ(k16GB / 16065 * 16065, end) << "the end of the last whole cylinder";
    ASSERT_EQ(kFormatDone, card.formatter.WritePartitionTable(sizes, buffer));
    const auto mbr = ReadImageSector(card.image, 0);
    const PartitionEntry fat = EntryOf(mbr, 0);
    const PartitionEntry raw = EntryOf(mbr, 1);
    EXPECT_EQ(63u, fat.first);
    // The FAT partition takes 58 cylinders: 58 * 16065 = 931770, where the raw area begins, less
    // the 63 sectors ahead of the partition.
    EXPECT_EQ(931707u, fat.count);
    EXPECT_EQ(0x00, raw.type);
    EXPECT_EQ(931770u, raw.first);
    EXPECT_EQ(end - 931770, raw.count);

    // An independent reading of the same table, done only where the tool is installed; the byte
    // checks above do not depend on it.
    if (fixtures::HaveTool("sfdisk")) {
        // The sbin directories are added because an ordinary user's PATH often lacks them.
        const auto run = fixtures::RunTool("PATH=\"$PATH:/sbin:/usr/sbin\" sfdisk --json " +
                                           fixtures::ShellQuote(card.image));
        ASSERT_EQ(0, run.exitCode) << run.output;
        // Blanks and newlines are dropped so the search does not depend on how sfdisk lays out its
        // JSON.
        std::string compact;
        for (char c : run.output) {
            if (c != ' ' && c != '\n') {
                compact += c;
            }
        }
        EXPECT_NE(std::string::npos, compact.find("\"start\":63,\"size\":931707,\"type\":\"6\""))
            << run.output;
        EXPECT_NE(std::string::npos, compact.find("\"start\":931770,\"size\":" +
                                                  std::to_string(end - 931770) + ",\"type\":\"0\""))
            << run.output;
    }
}

// Formats and returns the boot sector; every volume made must pass fsck.fat.
struct FatCase {
    const char* what;
    std::uint64_t diskSectors;
    // 0: a new one-partition table; 1: partition 1 of a table written first with these sizes.
    BYTE partition;
    std::array<DWORD, 4> sizes;
    BYTE fatBits;
    DWORD clusterSectors;
    // Zero here means that neither the FAT size nor the cluster count is compared for the case;
    // fsck.fat still judges the volume.
    DWORD fatSectors;
    DWORD dataClusters;
    BYTE type;
};

TEST(FatFormatter, VolumesGetTheirTypeClusterAndFatSize) {
    // The raw card's numbers can be checked by hand: 58215 clusters plus 2 reserved entries, at 2
    // bytes each, need 227.4 sectors, hence a FAT of 228. The sizes with + 63 allow for the
    // sectors ahead of the volume, which puts the volumes on either side of the 16-bit sector
    // count limit.
    const FatCase cases[] = {
        {"raw card's FAT partition",
         k16GB,
         1,
         {kRawCardFatSectors, static_cast<DWORD>(k16GB) - kRawCardFatSectors, 0, 0},
         16,
         16,
         228,
         58215,
         0x06},
        {"whole 32 GB card", k32GB, 0, {}, 32, 64, 7610, 973847, 0x0C},
        {"whole 3862528-sector card", 3862528, 0, {}, 16, 64, 0, 0, 0x06},
        {"65535-sector volume", 65535 + 63, 0, {}, 12, 32, 0, 0, 0x01},
        {"65536-sector volume", 65536 + 63, 0, {}, 12, 32, 0, 0, 0x01},
        {"tiny volume", 200, 0, {}, 12, 1, 0, 0, 0x01},
    };
    for (const FatCase& c : cases) {
        SCOPED_TRACE(c.what);
        ImageCard card(c.diskSectors);
        CCardFormatter& f = card.formatter;
        std::array<BYTE, 512> buffer{};
        // Partition 1 is formatted inside an existing table, so one has to be written first. With
        // partition 0, FormatFat makes the table itself.
        if (c.partition != 0) {
            ASSERT_EQ(kFormatDone, f.WritePartitionTable(c.sizes, buffer));
        }
        f.m_partitionNumber = c.partition;
        // FormatFat returns kFormatNoWorkArea while this pointer is null, so the formatter is lent
        // its own scratch buffer.
        f.m_workArea = &f.m_scratch;
        ASSERT_EQ(kFormatDone, f.FormatFat());
        const auto& layout = f.GetLastLayout();
        EXPECT_EQ(c.fatBits, layout.fatBits);
        EXPECT_EQ(c.clusterSectors, layout.sectorsPerCluster);
        if (c.fatSectors != 0) {
            EXPECT_EQ(c.fatSectors, layout.fatSectors);
            EXPECT_EQ(c.dataClusters, layout.dataClusters);
        }
        // Read only after the format, since FormatFat may have written a new table or changed the
        // entry's type; the volume's place is then taken from the card and not assumed.
        const auto mbr = ReadImageSector(card.image, 0);
        const PartitionEntry e = EntryOf(mbr, 0);
        EXPECT_EQ(c.type, e.type);
        const auto boot = ReadImageSector(card.image, e.first);
        // EB FE is an x86 jump to itself and 90 a no-op, so a PC that boots from the card just
        // loops.
        EXPECT_EQ(0xEB, boot[0]);
        EXPECT_EQ(0xFE, boot[1]);
        EXPECT_EQ(0x90, boot[2]);
        EXPECT_EQ(1, boot[16]) << "one FAT";
        // The boot sector repeats the partition's first sector, and this has to match the table.
        EXPECT_EQ(e.first, PeekU32(boot, 28));
        const DWORD volume = e.count;
        // Exactly one of the two total-sector fields is filled: 65535 still goes in the 16-bit
        // field at 19, while 65536 leaves that at 0 and goes in the 32-bit field at 32.
        EXPECT_EQ(volume < 65536 ? volume : 0u, PeekU16(boot, 19));
        EXPECT_EQ(volume >= 65536 ? volume : 0u, PeekU32(boot, 32));
        // 2024-05-06 07:08:10 as a FAT date-time.
        const DWORD serial = (44u << 25) | (5u << 21) | (6u << 16) | (7u << 11) | (8u << 5) | 5u;
        // FAT32 has a longer parameter block, which moves the serial number from offset 39 to 67.
        EXPECT_EQ(serial, PeekU32(boot, c.fatBits == 32 ? 67 : 39));
        if (c.fatBits == 32) {
            const auto info = ReadImageSector(card.image, e.first + 1);
            EXPECT_EQ(0x41615252u, PeekU32(info, 0));
            // The free count is one below the total because the FAT32 root folder already occupies
            // a cluster.
            EXPECT_EQ(layout.dataClusters - 1, PeekU32(info, 488));
            EXPECT_EQ(boot, ReadImageSector(card.image, e.first + 6)) << "backup boot sector";
            EXPECT_EQ(info, ReadImageSector(card.image, e.first + 7)) << "backup FSInfo";
        }
        if (c.partition == 1) {
            // Formatting partition 1 also records where the next partition lies, taken from the
            // table on the card.
            EXPECT_EQ(kRawAreaFirstSector, f.m_followingStart);
            EXPECT_EQ(EntryOf(mbr, 1).count, f.m_followingSize);
            EXPECT_EQ(0x00, EntryOf(mbr, 1).type) << "the raw area keeps its type";
            // The root folder follows the one FAT.
            EXPECT_EQ(63u + 1 + 228, e.first + layout.reservedSectors + layout.fatSectors);
        }
        const auto fsck = fixtures::CheckFatVolume(card.image, e.first, e.count);
        EXPECT_EQ(0, fsck.exitCode) << fsck.output;
    }
}

// Each refusal has its own code and must come before the first write. Partition 3 names the third
// entry, which the 50/50 table leaves empty.
TEST(FatFormatter, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        std::uint64_t diskSectors;
        BYTE partition;
        bool table; // a raw card table first
        bool dropSignature;
        bool workArea;
        BYTE expected;
    } cases[] = {
        {"no work area", 1000000, 0, false, false, false, kFormatNoWorkArea},
        {"card under 128 sectors", 127, 0, false, false, true, kFormatDiskError},
        {"table without 55 AA", 1000000, 1, true, true, true, kFormatBadTable},
        {"empty entry", 1000000, 3, true, false, true, kFormatBadTable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageCard card(c.diskSectors);
        CCardFormatter& f = card.formatter;
        std::array<BYTE, 512> buffer{};
        if (c.table) {
            ASSERT_EQ(kFormatDone, f.WritePartitionTable({50, 50, 0, 0}, buffer));
        }
        if (c.dropSignature) {
            auto mbr = ReadImageSector(card.image, 0);
            mbr[511] = 0;
            // Only the second signature byte is cleared; the entries stay intact, so the refusal
            // can come only from the signature.
            ASSERT_EQ(RAW_WRITE_DONE, f.Drive().WriteSector(0, mbr.data()));
        }
        // Taken after the table and the signature change, so the comparison covers what the format
        // found and not a blank card.
        const auto before = ReadImageSector(card.image, 0);
        f.m_partitionNumber = c.partition;
        f.m_workArea = c.workArea ? &f.m_scratch : nullptr;
        EXPECT_EQ(c.expected, f.FormatFat());
        EXPECT_EQ(before, ReadImageSector(card.image, 0));
        // Sector 63 is where the first volume would start, and writing the table does not touch
        // it.
        EXPECT_EQ(std::vector<BYTE>(512, 0), ReadImageSector(card.image, 63)) << "no boot sector";
    }
}

TEST(FatFormatter, WholeDiskVariantMakesANewTableForPartitionOne) {
    ImageCard card(3862528);
    CCardFormatter& f = card.formatter;
    std::array<BYTE, 512> buffer{};
    ASSERT_EQ(kFormatDone, f.WritePartitionTable({50, 50, 0, 0}, buffer));
    f.m_workArea = &f.m_scratch;
    f.m_partitionNumber = 1;
    // FormatFat would keep the existing table for partition 1; this variant replaces it, whatever
    // it held.
    ASSERT_EQ(kFormatDone, f.FormatFatWholeDisk());
    const auto mbr = ReadImageSector(card.image, 0);
    EXPECT_EQ(63u, EntryOf(mbr, 0).first);
    // The new partition runs to the card's last sector without rounding to a cylinder, and its end
    // head is 254. WritePartitionTable would use 64 heads for this size and stop at a whole
    // cylinder.
    EXPECT_EQ(3862528u - 63, EntryOf(mbr, 0).count);
    EXPECT_EQ(0u, EntryOf(mbr, 1).count) << "the old second slot is gone";
    EXPECT_EQ(254, EntryOf(mbr, 0).endHead);
}

TEST(FatFormatter, WriteProtectedAndShortCards) {
    TempDir dir;
    const std::string image = dir.file("card.img");
    fixtures::CreateSparseImage(image, 1000000);
    CCardFormatter f;
    // The open has to succeed, so that the refusal comes from the format calls and not from a
    // drive that was never opened.
    ASSERT_TRUE(f.Drive().Open(image));
    ASSERT_EQ(0, chmod(image.c_str(), 0444));
    f.m_diskSectors = 1000000;
    f.m_workArea = &f.m_scratch;
    f.m_partitionNumber = 0;
    EXPECT_EQ(kFormatWriteProtected, f.FormatFat());
    std::array<BYTE, 512> buffer{};
    EXPECT_EQ(kFormatWriteProtected, f.WritePartitionTable({100, 0, 0, 0}, buffer));
    EXPECT_EQ(std::vector<BYTE>(512, 0), ReadImageSector(image, 0));

    // A disk size larger than the drive: the writes past its end fail, never count as done.
    TempDir dir2;
    const std::string small = dir2.file("small.img");
    fixtures::CreateSparseImage(small, 100);
    CCardFormatter g;
    ASSERT_TRUE(g.Drive().OpenWritable(small));
    // The claimed size gets past the minimum-size check, so the error has to come from the writes
    // to a 100-sector image.
    g.m_diskSectors = 1000000;
    g.m_workArea = &g.m_scratch;
    g.m_partitionNumber = 0;
    EXPECT_EQ(kFormatDiskError, g.FormatFat());
}

// A card shows a complete format that did not finish from the partition table the format writes
// first until the volume is named at its end; a table laid out otherwise is no such format, nor is
// a first partition a PC formatted, nor a damaged boot sector beside settings that read whole.
TEST(UnfinishedFormatCheck, ACardShowsItsFormatUnfinishedUntilTheVolumeIsNamed) {
    constexpr std::uint64_t k8GiB = 16777216;
    struct Case {
        const char* what;
        // Brings a blank image to the state under test. An ASSERT_ that fails inside a step leaves
        // only that lambda, so the steps after it still run.
        std::function<void(const CString& card)> steps;
        bool unfinished;
    };
    // The steps build on each other: fat starts with table, and finished starts with fat. Each
    // uses a new formatter, so nothing passes between them except what is on the card.
    const auto table = [](const CString& card) {
        CCardFormatter f;
        ASSERT_TRUE(f.PartitionCard(card, kRawCardFatBytes));
    };
    const auto fat = [&](const CString& card) {
        table(card);
        CCardFormatter f;
        ASSERT_TRUE(f.FormatFirstPartition(card, kRawCardFatBytes));
    };
    const auto finished = [&](const CString& card) {
        fat(card);
        // The last stage gets a block filled with a model number and factory defaults, so a
        // finished card holds complete settings. The two cases that later alter the first
        // partition count on these to still read as finished.
        CFormatBlock block;
        block.SetModel(17);
        block.SetFactoryDefaults();
        CCardFormatter f;
        ASSERT_TRUE(f.InitRawCardComplete(card, block, 0));
    };
    const auto firstPartition = [](const CString& card) {
        const std::vector<BYTE> mbr = ReadImageSector(card.ToUtf8(), 0);
        return std::pair<std::uint64_t, std::uint64_t>{PeekU32(mbr, 446 + 8), PeekU32(mbr, 446 + 12)};
    };
    // A PC's formatter, given no label, names the volume "NO NAME" as the format leaves it until
    // its last step, and may write the same OEM name.
    const auto madeByPc = [&](const CString& card) {
        // The place is read back from the card, so the PC's volume fills exactly the partition
        // already there and the table stays as it was.
        const auto [first, count] = firstPartition(card);
        const fixtures::ToolRun made = fixtures::FormatFat16AsPc(card.ToUtf8(), first, count);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    };
    const auto bootDamaged = [&](const CString& card) {
        fixtures::WriteImageSector(card.ToUtf8(), firstPartition(card).first, std::vector<BYTE>(512, 0));
    };
    const Case cases[] = {
        {"a blank card", [](const CString&) {}, false},
        {"the table written", table, true},
        {"the first partition formatted", fat, true},
        {"the format finished", finished, false},
        {"the format finished, its volume made again by a PC",
         [&](const CString& card) {
             finished(card);
             madeByPc(card);
         },
         false},
        {"the format finished, its first partition's boot sector damaged",
         [&](const CString& card) {
             finished(card);
             bootDamaged(card);
         },
         false},
        {"a recorder partition of another size",
         [&](const CString& card) {
             fat(card);
             std::vector<BYTE> mbr = ReadImageSector(card.ToUtf8(), 0);
             // Entry 1 starts at 462, so this shortens the second partition by a single sector.
             // Nothing else differs from the case with the first partition formatted, which does
             // count as unfinished, so the size alone turns the answer.
             fixtures::PokeU32(mbr, 462 + 12, PeekU32(mbr, 462 + 12) - 1);
             fixtures::WriteImageSector(card.ToUtf8(), 0, mbr);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory and image for each case, so no state leaks from one to the next.
        TempDir dir;
        const std::string image = dir.file("card.img");
        fixtures::CreateSparseImage(image, k8GiB);
        c.steps(CString::FromUtf8(image));
        EXPECT_EQ(ShowsUnfinishedFormat(CString::FromUtf8(image), {}), c.unfinished);
    }
}

} // namespace
