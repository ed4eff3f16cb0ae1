/*
 * Builds 512-byte sectors byte by byte at fixed offsets and checks how CMbrRecord, CBootSector,
 * CFatBootSector and CFat32BootSector read or refuse them. MbrSector lays out a partition table
 * through PokeEntry; Fat16BootSector writes a boot sector, and Fat32BootSector starts from that
 * one and rewrites what differs. The tests alter a few bytes, parse the result and check the
 * return value together with the state left in the object. That state can depend on an earlier
 * parse, because a refusal resets some of it and leaves the rest.
 */
#include "records/boot_sector.h"
#include "records/mbr_record.h"
#include "tests/fixtures/byte_pokes.h"

#include <array>
#include <gtest/gtest.h>

namespace {

using fixtures::Bytes;

struct Entry {
    std::uint8_t status = 0;
    std::uint32_t firstChs = 0;
    std::uint8_t type = 0;
    std::uint32_t lastChs = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
};

void PokeEntry(Bytes& sector, int i, const Entry& e) {
    // Entries follow one another from 446 in steps of 16, so i must be 0 to 3: entry 3 covers 494
    // to 509 and ends right before the signature at 510.
    const std::size_t at = 446 + 16 * static_cast<std::size_t>(i);
    fixtures::PokeU8(sector, at, e.status);
    // A CHS value takes three bytes, the lowest first and then the upper 16 bits. 0x010203 becomes
    // 0x03 at offset 1 and 0x0102 at offset 2 of the entry; bits above the 24th are dropped.
    fixtures::PokeU8(sector, at + 1, static_cast<std::uint8_t>(e.firstChs));
    fixtures::PokeU16(sector, at + 2, static_cast<std::uint16_t>(e.firstChs >> 8));
    fixtures::PokeU8(sector, at + 4, e.type);
    fixtures::PokeU8(sector, at + 5, static_cast<std::uint8_t>(e.lastChs));
    fixtures::PokeU16(sector, at + 6, static_cast<std::uint16_t>(e.lastChs >> 8));
    fixtures::PokeU32(sector, at + 8, e.start);
    fixtures::PokeU32(sector, at + 12, e.size);
}

// Sector 0 of a card: boot code, the given entries, signature 55 AA.
Bytes MbrSector(const std::array<Entry, 4>& entries) {
    Bytes sector = fixtures::MakeBytes(512);
    // The filler repeats after 256 bytes, which makes a shifted copy visible. It also puts "678"
    // at 54 and "RST" at 82, so a plain table does not show "FAT" at the two places where a
    // file-system type would stand.
    for (std::size_t i = 0; i < 446; ++i) {
        sector[i] = static_cast<std::uint8_t>(i);
    }
    for (int i = 0; i < 4; ++i) {
        PokeEntry(sector, i, entries[static_cast<std::size_t>(i)]);
    }
    fixtures::PokeU8(sector, 510, 0x55);
    fixtures::PokeU8(sector, 511, 0xAA);
    return sector;
}

// The two partitions adjoin: 2048 + 929722 = 931770, the start of kSecond. All three bytes of each
// CHS value differ, so a swapped byte order would show.
const Entry kFirst{0x80, 0x010203, 0x0B, 0x040506, 2048, 929722};
const Entry kSecond{0x00, 0x0A0B0C, 0xDA, 0x0D0E0F, 931770, 30000000};

TEST(MbrRecord, ReadsTheEntriesOfAPartitionTable) {
    const Bytes sector = MbrSector({kFirst, kSecond, Entry{}, Entry{}});
    CMbrRecord mbr;
    ASSERT_TRUE(mbr.Parse(sector));
    // The status is 1 after an accepted sector and 0 after a refused one, as the rejection test
    // checks.
    EXPECT_EQ(mbr.GetStatus(), 1u);
    EXPECT_EQ(mbr.GetUsedPartitionCount(), 2u);
    EXPECT_EQ(mbr.GetEntryStatus(0), 0x80);
    EXPECT_EQ(mbr.GetFirstChs(0).GetValue(), 0x010203u);
    EXPECT_EQ(mbr.GetPartitionType(0), 0x0B);
    EXPECT_EQ(mbr.GetLastChs(0).GetValue(), 0x040506u);
    EXPECT_EQ(mbr.GetStartSector(0).GetValue(), 2048u);
    EXPECT_EQ(mbr.GetSectorCount(0).GetValue(), 929722u);
    EXPECT_EQ(mbr.GetPartitionType(1), 0xDA);
    EXPECT_EQ(mbr.GetFirstChs(1).GetValue(), 0x0A0B0Cu);
    EXPECT_EQ(mbr.GetLastChs(1).GetValue(), 0x0D0E0Fu);
    EXPECT_EQ(mbr.GetStartSector(1).GetValue(), 931770u);
    EXPECT_EQ(mbr.GetSectorCount(1).GetValue(), 30000000u);
    EXPECT_EQ(mbr.GetBootCode().GetUsedLength(), 446u);
    // 445 does not fit a byte and wraps to 0xBD, just as the filler in MbrSector does.
    EXPECT_EQ(mbr.GetBootCode().GetBytes()[445], static_cast<BYTE>(445));
    // The bytes 55 AA are read low byte first, which gives 0xAA55.
    EXPECT_EQ(mbr.GetSignature().GetValue(), 0xAA55u);
    // Valid indexes are 0 to 3. The getters throw on both sides of that range instead of returning
    // a zero that could pass for an empty entry.
    EXPECT_THROW(mbr.GetStartSector(4), CIndexError);
    EXPECT_THROW(mbr.GetPartitionType(-1), CIndexError);
}

// The count is the length of the unbroken run from entry 0, not the number of filled entries: {e,
// empty, e, e} gives 1 although three entries are filled.
TEST(MbrRecord, UsedPartitionsStopAtTheFirstEmptyEntry) {
    const Entry e{0, 0, 0x0B, 0, 100, 50};
    struct Case {
        std::array<Entry, 4> entries;
        DWORD count;
    } cases[] = {
        {{Entry{}, e, e, e}, 0}, {{e, e, Entry{}, Entry{}}, 2}, {{e, Entry{}, e, e}, 1},
        {{e, e, e, e}, 4},       {{e, e, e, Entry{}}, 3},
    };
    for (const Case& c : cases) {
        CMbrRecord mbr;
        EXPECT_TRUE(mbr.Parse(MbrSector(c.entries)));
        EXPECT_EQ(mbr.GetUsedPartitionCount(), c.count);
    }
}

TEST(MbrRecord, RejectsSectorsThatAreNoPartitionTable) {
    const Bytes good = MbrSector({kFirst, kSecond, Entry{}, Entry{}});
    struct Case {
        const char* name;
        Bytes sector;
        // True where the sector is refused before its entries are read, false where the entries
        // are already taken over when the signature fails.
        bool fieldsKept; // the previous parse's entries stay
    } cases[] = {
        {"FAT at 54", good, true},
        {"FAT at 82", good, true},
        {"no signature", good, false},
        {"reversed signature", good, false},
        {"short buffer", Bytes(511, 0), true},
        {"empty buffer", Bytes(), true},
    };
    fixtures::PokeText(cases[0].sector, 54, "FAT16   ");
    fixtures::PokeText(cases[1].sector, 82, "FAT32   ");
    fixtures::PokeU16(cases[2].sector, 510, 0);
    // Swapping the two bytes makes the signature read 0x55AA, so both values are present but in
    // the wrong order.
    fixtures::PokeU8(cases[3].sector, 510, 0xAA);
    fixtures::PokeU8(cases[3].sector, 511, 0x55);
    for (Case& c : cases) {
        // Start sector 7 replaces 931770 in entry 1, so the value read later tells whether the
        // refused parse touched the entries. The entry lies at 462 to 477, which an empty buffer
        // does not have.
        if (c.sector.size() == 512) {
            PokeEntry(c.sector, 1, Entry{0, 0, 0, 0, 7, 7});
        }
        CMbrRecord mbr;
        // A good parse comes first so that status 1 and count 2 are there to be reset by the
        // refusal.
        ASSERT_TRUE(mbr.Parse(good));
        EXPECT_FALSE(mbr.Parse(c.sector)) << c.name;
        EXPECT_EQ(mbr.GetStatus(), 0u) << c.name;
        EXPECT_EQ(mbr.GetUsedPartitionCount(), 0u) << c.name;
        // Status and count drop to 0 in each case, yet the entry fields may hold old or refused
        // data. They mean something only after Parse has returned true.
        EXPECT_EQ(mbr.GetStartSector(1).GetValue(), c.fieldsKept ? 931770u : 7u) << c.name;
    }
    EXPECT_FALSE(IsPartitionTableSector(cases[0].sector));
    EXPECT_FALSE(IsPartitionTableSector(cases[1].sector));
    EXPECT_TRUE(IsPartitionTableSector(good));
    // "FAT" must be whole: "FA" alone is no file-system type.
    Bytes almost = good;
    fixtures::PokeText(almost, 54, "FAX");
    EXPECT_TRUE(IsPartitionTableSector(almost));
}

// A boot sector poked field by field at the documented offsets.
Bytes Fat16BootSector() {
    Bytes s = fixtures::MakeBytes(512);
    // The short jump EB 3C lands at 2 + 0x3C = 62, where the boot code begins.
    fixtures::PokeBytes(s, 0, Bytes{0xEB, 0x3C, 0x90});
    fixtures::PokeText(s, 3, "MSDOS5.0");
    fixtures::PokeU16(s, 11, 512);
    fixtures::PokeU8(s, 13, 64);
    fixtures::PokeU16(s, 14, 6);
    fixtures::PokeU8(s, 16, 2);
    fixtures::PokeU16(s, 17, 512);
    // A zero 16-bit sector total sends readers to the 32-bit total at 32, needed here because
    // 929722 does not fit in 16 bits.
    fixtures::PokeU16(s, 19, 0);
    fixtures::PokeU8(s, 21, 0xF8);
    // This non-zero value is what makes the sector count as FAT16.
    fixtures::PokeU16(s, 22, 243);
    fixtures::PokeU16(s, 24, 63);
    fixtures::PokeU16(s, 26, 255);
    fixtures::PokeU32(s, 28, 2048);
    fixtures::PokeU32(s, 32, 929722);
    fixtures::PokeU8(s, 36, 0x80);
    fixtures::PokeU8(s, 38, 0x29);
    fixtures::PokeU32(s, 39, 0x12345678);
    fixtures::PokeText(s, 43, "NO NAME    ");
    fixtures::PokeText(s, 54, "FAT16   ");
    // 62 + 448 = 510, so the fill ends right before the signature.
    fixtures::PokeFill(s, 62, 448, 0xF4);
    fixtures::PokeU8(s, 510, 0x55);
    fixtures::PokeU8(s, 511, 0xAA);
    return s;
}

Bytes Fat32BootSector() {
    Bytes s = Fat16BootSector();
    fixtures::PokeU16(s, 17, 0);
    // The 16-bit sectors per FAT must be zero for the sector to count as FAT32; the real number
    // then stands in the 32-bit field at 36.
    fixtures::PokeU16(s, 22, 0);
    // From here on the FAT32 layout differs from FAT16. The pokes cover 36 to 509 without a gap,
    // so the FAT16 drive number, serial, label and type text are all overwritten.
    fixtures::PokeU32(s, 36, 7577);
    fixtures::PokeU16(s, 40, 0);
    fixtures::PokeU16(s, 42, 0);
    fixtures::PokeU32(s, 44, 2);
    fixtures::PokeU16(s, 48, 1);
    fixtures::PokeU16(s, 50, 6);
    // Bytes 52 to 63 are reserved, and zeroing them also removes the "FAT16   " left at 54 to 61.
    fixtures::PokeFill(s, 52, 12, 0);
    fixtures::PokeU8(s, 64, 0x80);
    fixtures::PokeU8(s, 65, 0);
    fixtures::PokeU8(s, 66, 0x29);
    fixtures::PokeU32(s, 67, 0xCAFEBABE);
    fixtures::PokeText(s, 71, "RECORDER   ");
    fixtures::PokeText(s, 82, "FAT32   ");
    fixtures::PokeFill(s, 90, 420, 0xF4);
    return s;
}

TEST(BootSector, Fat16AndFat32AreToldApartBySectorsPerFat) {
    CBootSector fat16;
    ASSERT_TRUE(fat16.Parse(Fat16BootSector()));
    EXPECT_EQ(fat16.GetFatType(), CBootSector::kFat16);
    EXPECT_TRUE(fat16.IsValid());
    const CFatBootSector& f = fat16.GetFat16();
    EXPECT_EQ(f.common.bytesPerSector.GetValue(), 512u);
    EXPECT_EQ(f.common.sectorsPerCluster.GetBytes()[0], 64);
    EXPECT_EQ(f.common.reservedSectors.GetValue(), 6u);
    EXPECT_EQ(f.common.numberOfFats.GetValue(), 2u);
    EXPECT_EQ(f.common.rootEntries.GetValue(), 512u);
    EXPECT_EQ(f.common.mediaDescriptor.GetBytes()[0], 0xF8);
    EXPECT_EQ(f.common.sectorsPerFat16.GetValue(), 243u);
    EXPECT_EQ(f.common.sectorsPerTrack.GetValue(), 63u);
    EXPECT_EQ(f.common.numberOfHeads.GetValue(), 255u);
    EXPECT_EQ(f.common.hiddenSectors.GetValue(), 2048u);
    EXPECT_EQ(f.common.totalSectors32.GetValue(), 929722u);
    EXPECT_EQ(f.driveNumber.GetBytes()[0], 0x80);
    EXPECT_EQ(f.extendedSignature.GetBytes()[0], 0x29);
    EXPECT_EQ(f.volumeSerial.GetValue(), 0x12345678u);
    EXPECT_EQ(f.volumeLabel.GetBytes()[0], 'N');
    // Index 4 holds the digit in which "FAT16" and "FAT32" differ at their end: '6' here, '2' in
    // the other sector.
    EXPECT_EQ(f.fileSystemType.GetBytes()[4], '6');
    EXPECT_EQ(f.bootCode.GetUsedLength(), 448u);
    EXPECT_EQ(f.bootCode.GetBytes()[447], 0xF4);
    EXPECT_EQ(f.signature.GetValue(), 0xAA55u);

    CBootSector fat32;
    ASSERT_TRUE(fat32.Parse(Fat32BootSector()));
    EXPECT_EQ(fat32.GetFatType(), CBootSector::kFat32);
    const CFat32BootSector& g = fat32.GetFat32();
    EXPECT_EQ(g.common.sectorsPerFat16.GetValue(), 0u);
    EXPECT_EQ(g.sectorsPerFat32.GetValue(), 7577u);
    EXPECT_EQ(g.rootCluster.GetValue(), 2u);
    EXPECT_EQ(g.fsInfoSector.GetValue(), 1u);
    EXPECT_EQ(g.backupBootSector.GetValue(), 6u);
    EXPECT_EQ(g.driveNumber.GetBytes()[0], 0x80);
    EXPECT_EQ(g.volumeSerial.GetValue(), 0xCAFEBABEu);
    EXPECT_EQ(g.volumeLabel.GetBytes()[0], 'R');
    EXPECT_EQ(g.fileSystemType.GetBytes()[4], '2');
    EXPECT_EQ(g.bootCode.GetUsedLength(), 420u);
    EXPECT_EQ(g.bootCode.GetBytes()[0], 0xF4);
    EXPECT_EQ(g.signature.GetValue(), 0xAA55u);
}

TEST(BootSector, AcceptsTheSignatureOrTheFormatBlock) {
    Bytes formatBlock = fixtures::MakeBytes(512);
    fixtures::PokeU8(formatBlock, 0, 0x37);
    // The text fills 1 to 16 behind the leading 0x37 and stands in for the signature, as 510 and
    // 511 are not set.
    fixtures::PokeText(formatBlock, 1, "QL_FORMAT_1.01__");
    Bytes otherNinth = formatBlock;
    // Offset 9 is the T of FORMAT, so this shows that the comparison reaches at least that far.
    fixtures::PokeU8(otherNinth, 9, 'X');
    Bytes noSignature = Fat16BootSector();
    fixtures::PokeU16(noSignature, 510, 0);
    struct Case {
        const char* name;
        Bytes sector;
        bool accepted;
    } cases[] = {
        {"boot sector", Fat16BootSector(), true},
        {"format block without signature", formatBlock, true},
        {"format block with a different ninth byte", otherNinth, false},
        {"no signature", noSignature, false},
        {"zero sector", fixtures::MakeBytes(512), false},
        {"short buffer", Bytes(200, 0x55), false},
    };
    for (const Case& c : cases) {
        CFatBootSector fat;
        // A CFatBootSector has no fields until they are allocated, whereas the CBootSector below
        // is parsed without such a call.
        fat.AllocateFields();
        EXPECT_EQ(fat.Parse(c.sector), c.accepted) << c.name;
        CBootSector boot;
        EXPECT_EQ(boot.Parse(c.sector), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(boot.GetFatType(), CBootSector::kNoBootSector) << c.name;
        }
    }
    // The format block has zero sectors per FAT at 22..23 and so counts as FAT32.
    CBootSector boot;
    ASSERT_TRUE(boot.Parse(formatBlock));
    EXPECT_EQ(boot.GetFatType(), CBootSector::kFat32);
}

// IsValid stays true once a parse has succeeded, while GetFatType follows the latest one. Code
// that must know whether the last sector was accepted has to use the return value or GetFatType.
TEST(BootSector, RejectionKeepsTheValidFlag) {
    CBootSector boot;
    EXPECT_EQ(boot.GetFatType(), CBootSector::kNotParsed);
    EXPECT_FALSE(boot.IsValid());
    ASSERT_TRUE(boot.Parse(Fat16BootSector()));
    EXPECT_FALSE(boot.Parse(fixtures::MakeBytes(512)));
    EXPECT_EQ(boot.GetFatType(), CBootSector::kNoBootSector);
    EXPECT_TRUE(boot.IsValid());
}

TEST(BootSector, AllocateFieldsGivesTheWidthsOfTheSector) {
    CFatBootSector fat;
    EXPECT_FALSE(fat.HasFields());
    fat.AllocateFields();
    EXPECT_EQ(fat.bootCode.GetUsedLength(), 448u);
    EXPECT_EQ(fat.volumeLabel.GetUsedLength(), 11u);
    ASSERT_TRUE(fat.Parse(Fat16BootSector()));
    // The widths come back but the contents do not: bytesPerSector was 512 after the parse.
    fat.AllocateFields();
    EXPECT_EQ(fat.common.bytesPerSector.GetValue(), 0u) << "allocating anew zeroes the fields";

    CFat32BootSector fat32;
    fat32.AllocateFields();
    EXPECT_EQ(fat32.bootCode.GetUsedLength(), 420u);
    EXPECT_EQ(fat32.reserved12.GetUsedLength(), 12u);
}

} // namespace
