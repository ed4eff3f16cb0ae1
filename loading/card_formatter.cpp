// The partition-table writer and the FAT formatter: every sector built in the work area and
// written by its own positioned write, each write checked.
#include "loading/card_formatter.h"

#include "loading/card_bytes.h"

#include <algorithm>
#include <cstring>

// Turns a sector count into a disk geometry, a partition table and an empty FAT12, FAT16 or FAT32
// volume. Writing the table, locating the raw area and building a table for comparison share
// LayOutTable, so equal sizes give equal extents. Formatting goes through FormatFatVolume, which
// settles the layout first and then writes table, boot sector, FAT with root folder and, on FAT32,
// the info sectors, stopping at the first failed write. Callers must set m_diskSectors and hold
// the drive for writing; a format also needs m_workArea and m_partitionNumber.
const char* const kCardFatUnreadableText =
    "SDカードのFAT領域を読み取れません。\n完全フォーマットを実行してください。";

namespace {

constexpr DWORD kSectorsPerTrack = 63;
constexpr std::size_t kTableOffset = 446;
constexpr std::size_t kPartitionEntrySize = 16;

// Sector (bits 0-5) with bits 8-9 of the cylinder (bits 6-7), then the cylinder's low byte.
void PutChs(BYTE* p, DWORD head, DWORD sector, DWORD cylinder) {
    p[0] = static_cast<BYTE>(head);
    // Sector 1 of cylinder 300 gives 0x41 here and 0x2C in the next byte: 300 is 0x12C, and its
    // bit 8 moves to bit 6.
    p[1] = static_cast<BYTE>((sector & 0x3F) | ((cylinder >> 2) & 0xC0));
    p[2] = static_cast<BYTE>(cylinder);
}

// Sectors per cluster by the volume size in units of 2000 sectors.
DWORD ClusterSectorsFor(DWORD volumeSectors) {
    // Volumes from 128,000 up to 4,193,664 sectors come out at 32,000 to 65,525 clusters, which
    // FormatFatVolume makes FAT16; larger ones stay at 64 sectors and become FAT32.
    const DWORD n = volumeSectors / 2000;
    if (n >= 1024)
        return 64;
    if (n >= 512)
        return 32;
    if (n >= 256)
        return 16;
    if (n >= 128)
        return 8;
    if (n >= 64)
        return 4;
    // The ladder starts again at 32 here: 64,000 to 127,999 sectors give 2000 to 3999 clusters,
    // few enough for FAT12, and so do the steps below.
    if (n >= 32)
        return 32;
    if (n >= 16)
        return 16;
    if (n >= 8)
        return 8;
    if (n >= 4)
        return 4;
    if (n >= 2)
        return 2;
    return 1;
}

BYTE ResultOfWrite(BYTE rawResult) {
    if (rawResult == RAW_WRITE_DONE) {
        return kFormatDone;
    }
    return rawResult == RAW_WRITE_PROTECTED ? kFormatWriteProtected : kFormatDiskError;
}

} // namespace

DWORD FatDateTimeWord(const CTime& time) {
    // The year has seven bits, hence 1980 to 2107, and seconds are halved to fit five. 2024-03-15
    // 10:30:20 packs to 0x586F53CA.
    const DWORD year = static_cast<DWORD>(std::clamp(time.GetYear(), 1980, 2107) - 1980);
    return (year << 25) | (DWORD(time.GetMonth()) << 21) | (DWORD(time.GetDay()) << 16) |
           (DWORD(time.GetHour()) << 11) | (DWORD(time.GetMinute()) << 5) | (DWORD(time.GetSecond()) / 2);
}

struct CCardFormatter::Grid {
    DWORD heads = 16;
    DWORD perCylinder = 0;
    DWORD cylinders = 0;
};

CCardFormatter::CCardFormatter() = default;

// For 8,000,000 sectors the heads double from 16 to 128, where 62,500 falls below the limit; that
// gives 8064 sectors per cylinder and 992 cylinders. Sectors past the last whole cylinder stay
// outside the grid.
CCardFormatter::Grid CCardFormatter::MakeGrid() const {
    Grid grid;
    // Heads double while the cylinder count would pass 1024 (1025 x 63 = 64575); 256 becomes 255.
    while (m_diskSectors / grid.heads >= 64575) {
        grid.heads *= 2;
        if (grid.heads >= 256) {
            grid.heads = 255;
            break;
        }
    }
    grid.perCylinder = kSectorsPerTrack * grid.heads;
    grid.cylinders = m_diskSectors / grid.perCylinder;
    return grid;
}

// Fills the table's entries into buffer (zeroed first); the slot of index 1 is reported through
// rawFirst and rawEnd. False when a slot does not fit.
static bool LayOutTable(const std::array<DWORD, 4>& sizes, DWORD heads, DWORD perCylinder, DWORD cylinders,
                        std::span<BYTE, 512> buffer, DWORD& rawFirst, DWORD& rawEnd) {
    std::fill(buffer.begin(), buffer.end(), 0);
    rawFirst = 0;
    rawEnd = 0;
    DWORD c = 0;
    for (std::size_t slot = 0; slot < sizes.size(); ++slot) {
        const DWORD s = sizes[slot];
        // A size up to 100 is a percentage of the cylinders, a larger one a sector count, both
        // rounded down to whole cylinders. On 992 cylinders of 8064 sectors, 50 gives 496 and
        // 1,000,000 gives 124.
        const DWORD k = s <= 100 ? static_cast<DWORD>(std::uint64_t(s) * cylinders / 100) : s / perCylinder;
        // An empty slot, or one smaller than a cylinder, leaves its entry zero and takes no space
        // from the slots after it.
        if (k == 0) {
            continue;
        }
        const DWORD endCylinder = c + k - 1;
        if (endCylinder >= cylinders) {
            return false;
        }
        BYTE* e = buffer.data() + kTableOffset + slot * kPartitionEntrySize;
        // The first slot gives up one track so that sector 0 stays free for the table; its count
        // shrinks by the same 63 sectors, and it still ends on a cylinder boundary.
        const DWORD firstSector = slot == 0 ? c * perCylinder + kSectorsPerTrack : c * perCylinder;
        const DWORD count = slot == 0 ? k * perCylinder - kSectorsPerTrack : k * perCylinder;
        e[0] = 0x00;
        PutChs(e + 1, slot == 0 ? 1 : 0, 1, c);
        // Slot 1 keeps type 0, which FormatFatVolume takes as an unusable entry when asked to
        // format that partition.
        e[4] = slot == 1 ? 0x00 : 0x06;
        PutChs(e + 5, heads - 1, kSectorsPerTrack, endCylinder);
        Put32(e + 8, firstSector);
        Put32(e + 12, count);
        if (slot == 1) {
            rawFirst = c * perCylinder;
            // This end is exclusive, one past the area's last sector, and cannot be 0 for a slot
            // that was placed, so 0 can mean no area.
            rawEnd = (c + k) * perCylinder;
        }
        c += k;
    }
    buffer[510] = 0x55;
    buffer[511] = 0xAA;
    return true;
}

BYTE CCardFormatter::WritePartitionTable(const std::array<DWORD, 4>& sizes, std::span<BYTE, 512> buffer) {
    const Grid grid = MakeGrid();
    DWORD rawFirst = 0;
    DWORD rawEnd = 0;
    if (!LayOutTable(sizes, grid.heads, grid.perCylinder, grid.cylinders, buffer, rawFirst, rawEnd)) {
        // A slot that fails leaves the entries before it in the buffer; clearing them keeps a
        // half-built table from being used.
        std::fill(buffer.begin(), buffer.end(), 0);
        return kFormatSlotTooLarge;
    }
    return ResultOfWrite(PutSector(0, buffer.data()));
}

DWORD CCardFormatter::LocateRawArea(const std::array<DWORD, 4>& sizes, std::span<BYTE, 512> buffer,
                                    DWORD& first) {
    const Grid grid = MakeGrid();
    DWORD rawFirst = 0;
    DWORD rawEnd = 0;
    const bool fits =
        LayOutTable(sizes, grid.heads, grid.perCylinder, grid.cylinders, buffer, rawFirst, rawEnd);
    std::fill(buffer.begin(), buffer.end(), 0);
    // Nothing is written to the card here, and first keeps its old value when the result is 0.
    if (!fits || rawEnd == 0) {
        return 0;
    }
    first = rawFirst;
    return rawEnd;
}

bool CCardFormatter::RawCardTable(DWORD diskSectors, std::span<BYTE, 512> table) {
    if (diskSectors <= kRawCardFatSectors) {
        return false;
    }
    // This temporary formatter only lends its grid calculation for the given size and opens no
    // drive.
    CCardFormatter layout;
    layout.m_diskSectors = diskSectors;
    const Grid grid = layout.MakeGrid();
    DWORD rawFirst = 0;
    DWORD rawEnd = 0;
    // A remainder too small for a cylinder lays out without error but has no raw slot, so rawEnd
    // is tested as well.
    return LayOutTable({kRawCardFatSectors, diskSectors - kRawCardFatSectors, 0, 0}, grid.heads,
                       grid.perCylinder, grid.cylinders, table, rawFirst, rawEnd) &&
           rawEnd != 0;
}

BYTE CCardFormatter::FormatFat() {
    return FormatFatVolume(false);
}

BYTE CCardFormatter::FormatFatWholeDisk() {
    return FormatFatVolume(true);
}

BYTE CCardFormatter::PutSector(std::uint64_t sector, const BYTE* bytes) {
    // Set before the fault hook and the write, so a failed attempt counts as tried too.
    m_triedWriting = true;
    if (m_roots.writeFault && m_roots.writeFault(sector)) {
        return RAW_WRITE_FAILED;
    }
    return m_drive.WriteSector(sector, bytes);
}

BYTE CCardFormatter::PutZeros(std::uint64_t first, std::uint64_t count) {
    m_triedWriting = true;
    // The hook sees only the first sector of the run, not each sector in it.
    if (m_roots.writeFault && m_roots.writeFault(first)) {
        return RAW_WRITE_FAILED;
    }
    return m_drive.ZeroSectors(first, count);
}

BYTE CCardFormatter::WriteScratch(std::uint64_t sector) {
    return ResultOfWrite(PutSector(sector, m_workArea->data()));
}

BYTE CCardFormatter::FormatFatVolume(bool wholeDisk) {
    if (m_workArea == nullptr) {
        return kFormatNoWorkArea;
    }
    BYTE* const sector = m_workArea->data();
    // Partition number 0 gets a new table in both modes, number 1 only for the whole disk;
    // otherwise the existing entry is read and kept.
    const bool newTable = m_partitionNumber == 0 || (wholeDisk && m_partitionNumber == 1);
    if (!newTable && m_partitionNumber > 4) {
        return kFormatBadTable;
    }
    FatLayout layout;
    std::array<BYTE, 512> table{};
    if (newTable) {
        // This minimum also keeps the subtraction of 63 below from wrapping.
        if (m_diskSectors < 128) {
            return kFormatDiskError;
        }
        layout.volumeFirst = kSectorsPerTrack;
        layout.volumeSectors = m_diskSectors - kSectorsPerTrack;
    } else {
        if (!m_drive.ReadSector(0, table.data())) {
            return kFormatDiskError;
        }
        const BYTE* e = table.data() + kTableOffset + (m_partitionNumber - 1) * kPartitionEntrySize;
        if (table[510] != 0x55 || table[511] != 0xAA || e[4] == 0) {
            return kFormatBadTable;
        }
        layout.volumeFirst = Get32(e + 8);
        layout.volumeSectors = Get32(e + 12);
        // A table from the card is not trusted: the entry must lie on the card.
        if (layout.volumeFirst == 0 ||
            std::uint64_t(layout.volumeFirst) + layout.volumeSectors > m_drive.SectorCount()) {
            return kFormatBadTable;
        }
    }
    const DWORD vol = layout.volumeSectors;
    layout.sectorsPerCluster = ClusterSectorsFor(vol);
    // This count ignores the reserved, FAT and root sectors, so it is never below the real one and
    // the FAT sized from it has room for each cluster.
    const DWORD h = vol / layout.sectorsPerCluster;
    if (h < 4086) {
        layout.fatBits = 12;
        // One and a half bytes per cluster, 3 bytes for entries 0 and 1, and 511 to round up: 3000
        // clusters need 9 sectors. The FAT16 and FAT32 formulas follow the same pattern with 4 and
        // 8 bytes.
        layout.fatSectors = ((3 * h + 1) / 2 + 514) / 512;
        layout.reservedSectors = 1;
        layout.rootDirSectors = 32;
    } else if (h < 65526) {
        layout.fatBits = 16;
        layout.fatSectors = (2 * h + 515) / 512;
        layout.reservedSectors = 1;
        layout.rootDirSectors = 32;
    } else {
        layout.fatBits = 32;
        layout.fatSectors = static_cast<DWORD>((4 * std::uint64_t(h) + 519) / 512);
        layout.reservedSectors = 32;
        layout.rootDirSectors = 0;
    }
    const std::uint64_t overhead =
        std::uint64_t(layout.reservedSectors) + layout.rootDirSectors + layout.fatSectors;
    // Room for at least one cluster is required, which also keeps the unsigned subtraction below
    // from going negative.
    if (vol < overhead + layout.sectorsPerCluster) {
        return kFormatBadTable;
    }
    layout.dataClusters = static_cast<DWORD>((vol - overhead) / layout.sectorsPerCluster);
    // Taking off the overhead can drop the count under the limit that chose the FAT width. A
    // volume of 4,193,920 sectors starts at 65,530 clusters, loses 544 sectors, ends at 65,521 and
    // is refused, since readers tell the width from the cluster count.
    if ((layout.fatBits == 32 && layout.dataClusters < 65526) ||
        (layout.fatBits == 16 && layout.dataClusters < 4086)) {
        return kFormatBadTable;
    }
    layout.partitionType = layout.fatBits == 12   ? 0x01
                           : layout.fatBits == 32 ? 0x0C
                           : vol < 65536          ? 0x04
                                                  : 0x06;

    if (newTable) {
        // The other three entries are wiped along with the first; the new volume takes the card to
        // its end.
        std::fill(table.begin(), table.end(), 0);
        BYTE* e = table.data() + kTableOffset;
        PutChs(e + 1, 1, 1, 0);
        e[4] = layout.partitionType;
        // This entry assumes 255 heads of 63 sectors, 16065 per cylinder, whatever MakeGrid would
        // choose; a card of 8,000,000 sectors ends in cylinder 497.
        PutChs(e + 5, 254, kSectorsPerTrack, (kSectorsPerTrack + vol) / 16065);
        Put32(e + 8, layout.volumeFirst);
        Put32(e + 12, vol);
        table[510] = 0x55;
        table[511] = 0xAA;
    } else {
        BYTE* e = table.data() + kTableOffset + (m_partitionNumber - 1) * kPartitionEntrySize;
        e[4] = layout.partitionType;
        m_followingStart = 0;
        m_followingSize = 0;
        // Entry 4 has no successor; reading one would run into the signature bytes.
        if (m_partitionNumber < 4) {
            m_followingStart = Get32(e + kPartitionEntrySize + 8);
            m_followingSize = Get32(e + kPartitionEntrySize + 12);
        }
    }
    if (const BYTE r = ResultOfWrite(PutSector(0, table.data())); r != kFormatDone) {
        return r;
    }
    if (const BYTE r = BuildAndWriteBoot(layout); r != kFormatDone) {
        return r;
    }
    // The FAT (one copy): entries 0 and 1, and on FAT32 entry 2 ending the root folder's chain.
    const std::uint64_t fatFirst = std::uint64_t(layout.volumeFirst) + layout.reservedSectors;
    std::memset(sector, 0, 512);
    sector[0] = 0xF8;
    sector[1] = 0xFF;
    sector[2] = 0xFF;
    if (layout.fatBits >= 16) {
        sector[3] = 0xFF;
    }
    if (layout.fatBits == 32) {
        Put32(sector + 4, 0xFFFFFFFF);
        Put32(sector + 8, 0x0FFFFFFF);
    }
    if (const BYTE r = WriteScratch(fatFirst); r != kFormatDone) {
        return r;
    }
    const DWORD rootSectors = layout.fatBits == 32 ? layout.sectorsPerCluster : layout.rootDirSectors;
    // The root folder follows the single FAT directly, so one run clears both, less the FAT sector
    // just written. A 126-sector FAT with 32 root sectors needs 157 zeroed.
    const std::uint64_t zeroCount = std::uint64_t(layout.fatSectors) - 1 + rootSectors;
    if (const BYTE r = ResultOfWrite(PutZeros(fatFirst + 1, zeroCount)); r != kFormatDone) {
        return r;
    }
    if (layout.fatBits == 32) {
        std::memset(sector, 0, 512);
        Put32(sector, 0x41615252);
        Put32(sector + 484, 0x61417272);
        // One cluster is already taken by the root folder and is not counted as free.
        Put32(sector + 488, layout.dataClusters - 1);
        Put32(sector + 492, 2);
        sector[510] = 0x55;
        sector[511] = 0xAA;
        // Sector 7 is the copy that goes with the backup boot sector at 6, as sector 1 goes with
        // sector 0 of the volume.
        for (DWORD at : {1u, 7u}) {
            if (const BYTE r = WriteScratch(std::uint64_t(layout.volumeFirst) + at); r != kFormatDone) {
                return r;
            }
        }
    }
    m_drive.Flush();
    m_lastLayout = layout;
    return kFormatDone;
}

BYTE CCardFormatter::BuildAndWriteBoot(const FatLayout& layout) {
    BYTE* const s = m_workArea->data();
    std::memset(s, 0, 512);
    // EB FE is a short jump to itself, so a machine that starts from this card just loops.
    s[0] = 0xEB;
    s[1] = 0xFE;
    s[2] = 0x90;
    std::memcpy(s + 3, "MSDOS5.0", 8);
    Put16(s + 11, 512);
    s[13] = static_cast<BYTE>(layout.sectorsPerCluster);
    Put16(s + 14, layout.reservedSectors);
    s[16] = 1;
    // 512 entries of 32 bytes fill the 32 root sectors of the layout; FAT32 stores 0 because its
    // root is a cluster chain.
    Put16(s + 17, layout.fatBits == 32 ? 0 : 512);
    // Just one of the two total-sector fields is filled: this one below 65536 sectors, the 32-bit
    // one at offset 32 otherwise.
    Put16(s + 19, layout.volumeSectors < 65536 ? layout.volumeSectors : 0);
    s[21] = 0xF8;
    Put16(s + 22, layout.fatBits == 32 ? 0 : layout.fatSectors);
    Put16(s + 24, 63);
    Put16(s + 26, 255);
    Put32(s + 28, layout.volumeFirst);
    Put32(s + 32, layout.volumeSectors >= 65536 ? layout.volumeSectors : 0);
    const DWORD serial = FatDateTimeWord(Now());
    if (layout.fatBits == 32) {
        Put32(s + 36, layout.fatSectors);
        // These three fields must match what FormatFatVolume writes: root at cluster 2, info
        // sector at 1, backup boot sector at 6.
        Put32(s + 44, 2);
        Put16(s + 48, 1);
        Put16(s + 50, 6);
        s[64] = 0x80;
        s[66] = 0x29;
        Put32(s + 67, serial);
        std::memcpy(s + 71, "NO NAME    ", 11);
        std::memcpy(s + 82, "FAT32   ", 8);
    } else {
        s[36] = 0x80;
        s[38] = 0x29;
        Put32(s + 39, serial);
        std::memcpy(s + 43, "NO NAME    ", 11);
        std::memcpy(s + 54, "FAT     ", 8);
    }
    s[510] = 0x55;
    s[511] = 0xAA;
    if (const BYTE r = WriteScratch(layout.volumeFirst); r != kFormatDone) {
        return r;
    }
    // The work area still holds the boot sector, so the backup is an exact copy.
    return layout.fatBits == 32 ? WriteScratch(std::uint64_t(layout.volumeFirst) + 6) : kFormatDone;
}
