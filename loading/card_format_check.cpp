// The card's sector 0 against the table a complete format writes for a card of its size; the first
// partition's boot sector against the one the FAT formatter writes before the card is named; and,
// where that partition has no boot sector at all, the recorder's management area.
#include "loading/card_format_check.h"

#include "loading/card_bytes.h"
#include "loading/card_formatter.h"
#include "loading/fat_volume.h"
#include "loading/management_area.h"
#include "loading/physical_drive.h"

#include <algorithm>
#include <array>
#include <cstring>

const char* const kCardFormatUnfinishedText =
    "SDカードのフォーマットが完了していません。\nSDカードをフォーマットし直してください。";
const char* const kCardFormatErasesRecordingsText =
    "フォーマットするとSDカードの記録はすべて消去されます。\n必要な記録は先にバックアップしてください。";

namespace {

constexpr std::size_t kEntries = 446;
constexpr std::size_t kEntrySize = 16;

// What the FAT formatter writes into a boot sector before the card is named: a jump to itself (no
// boot code), its OEM name, one FAT on media F8 with the 63 x 255 geometry, and the label a volume
// carries until the format names it as its last step.
constexpr BYTE kFormatterJump[] = {0xEB, 0xFE, 0x90};
constexpr char kFormatterOem[] = "MSDOS5.0";
constexpr char kUnnamedLabel[] = "NO NAME    ";

bool SameLayout(const std::array<BYTE, 512>& card, const std::array<BYTE, 512>& formatted) {
    for (std::size_t e = 0; e < 4; ++e) {
        const BYTE* c = card.data() + kEntries + e * kEntrySize;
        const BYTE* f = formatted.data() + kEntries + e * kEntrySize;
        if (Get32(c + 8) != Get32(f + 8) || Get32(c + 12) != Get32(f + 12)) {
            return false;
        }
    }
    // The recorder's partition keeps type 0; the FAT formatter sets the first one's type.
    return card[kEntries + kEntrySize + 4] == 0 && card[kEntries + 4] != 0;
}

bool HasSignature(const std::array<BYTE, 512>& sector) {
    return sector[510] == 0x55 && sector[511] == 0xAA;
}

// Only the formatter's own unnamed boot sector counts: a PC's formatter may write the same OEM
// name and label ("MSDOS5.0", "NO NAME") when no label is given, but it writes boot code, its own
// jump and its own geometry, and a volume it made is finished. Every field the formatter writes
// the same on any card is compared, and the volume must be the partition's.
bool IsFormatterUnnamedBoot(const std::array<BYTE, 512>& boot, DWORD volumeFirst, DWORD volumeSectors) {
    const BYTE* s = boot.data();
    const bool fat32 = Get16(s + 22) == 0;
    const std::size_t extended = fat32 ? 64 : 36;
    const std::size_t codeFirst = fat32 ? 90 : 62;
    const DWORD total = Get16(s + 19) != 0 ? Get16(s + 19) : Get32(s + 32);
    return HasSignature(boot) && std::memcmp(s, kFormatterJump, 3) == 0 &&
           std::memcmp(s + 3, kFormatterOem, 8) == 0 && Get16(s + 11) == 512 && s[16] == 1 && s[21] == 0xF8 &&
           Get16(s + 24) == 63 && Get16(s + 26) == 255 && Get32(s + 28) == volumeFirst &&
           total == volumeSectors && s[extended] == 0x80 && s[extended + 2] == 0x29 &&
           std::memcmp(s + extended + 7, kUnnamedLabel, 11) == 0 &&
           std::memcmp(s + extended + 18, fat32 ? "FAT32   " : "FAT     ", 8) == 0 &&
           std::all_of(s + codeFirst, s + 510, [](BYTE b) { return b == 0; });
}

// Whether every block set of the recorder's partition reads whole in both its copies. The
// formatter writes both copies of every set after the first partition has its boot sector, so a
// card whose first partition has none, but whose sets are whole, was not left so by a format.
bool SettingsCopiesWhole(CPhysicalDrive& drive, const std::array<BYTE, 512>& card) {
    const std::uint64_t first = Get32(card.data() + kEntries + kEntrySize + 8);
    const std::uint64_t count = Get32(card.data() + kEntries + kEntrySize + 12);
    const std::uint64_t diskSectors = drive.GetReachedSectorCount();
    if (count == 0 || !BlockSetsFit(first, first + count - 1, 0, 0, diskSectors)) {
        return false;
    }
    const AreaBlockSets sets = ReadAreaBlockSets(drive, first, first + count - 1, diskSectors);
    const auto whole = [](const BlockCopyChoice& choice) {
        return choice.usable && choice.primary == CopyFault::kNone && choice.mirror == CopyFault::kNone;
    };
    return whole(sets.choice) && std::all_of(sets.furtherChoices.begin(), sets.furtherChoices.end(), whole);
}

} // namespace

bool ShowsUnfinishedFormat(CPhysicalDrive& drive) {
    const std::uint64_t sectors = drive.GetSectorCount();
    if (sectors * 512 < kRawCardMinBytes || sectors > 0xFFFFFFFFu) {
        return false;
    }
    std::array<BYTE, 512> card{};
    std::array<BYTE, 512> formatted{};
    if (!drive.ReadSector(card, 0) || !HasSignature(card) ||
        !CCardFormatter::RawCardTable(static_cast<DWORD>(sectors), formatted) ||
        !SameLayout(card, formatted)) {
        return false;
    }
    const DWORD volumeFirst = Get32(card.data() + kEntries + 8);
    const DWORD volumeSectors = Get32(card.data() + kEntries + 12);
    std::array<BYTE, 512> boot{};
    if (!drive.ReadSector(boot, volumeFirst)) {
        return false;
    }
    if (IsFormatterUnnamedBoot(boot, volumeFirst, volumeSectors)) {
        return true;
    }
    // A format stopped after its table, before the boot sector: the settings copies are those of
    // the card before (laid out for another table, so not both found) or none. A boot sector that
    // is merely damaged on a card whose settings read whole is no format of ours.
    return !HasSignature(boot) && !SettingsCopiesWhole(drive, card);
}

bool ShowsUnfinishedFormat(const CString& path, const SystemRoots& roots) {
    CPhysicalDrive drive(roots);
    return drive.Open(path) && ShowsUnfinishedFormat(drive);
}

bool QuickFormatCanRun(const CString& path, const SystemRoots& roots, bool rawLayout, BYTE subBlocks,
                       BYTE extraSets) {
    CPhysicalDrive resolver(roots);
    const CString disk = resolver.ResolvePhysicalDrive(path);
    CRawDrive drive;
    if (disk.IsEmpty() || !drive.Open(disk.ToUtf8())) {
        return true;
    }
    std::array<BYTE, 512> table{};
    if (!drive.ReadSector(0, table.data()) || !HasSignature(table) || table[kEntries + 4] == 0) {
        return false;
    }
    if (rawLayout) {
        const std::uint64_t first = Get32(table.data() + kEntries + kEntrySize + 8);
        const std::uint64_t count = Get32(table.data() + kEntries + kEntrySize + 12);
        if (first != kRawAreaFirstSector || count == 0 || first + count > drive.SectorCount() ||
            !BlockSetsFit(first, first + count - 1, subBlocks, extraSets, drive.SectorCount())) {
            return false;
        }
    }
    CFatVolume volume;
    return volume.Open(drive, Get32(table.data() + kEntries + 8));
}
