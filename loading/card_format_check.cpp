// The card's sector 0 against the table a complete format writes for a card of its size, and the
// first partition's boot sector against the one the FAT formatter writes before the card is named.
#include "loading/card_format_check.h"

#include "loading/card_bytes.h"
#include "loading/card_formatter.h"
#include "loading/physical_drive.h"

#include <array>
#include <cstring>

const char* const kCardFormatUnfinishedText =
    "SDカードのフォーマットが完了していません。\nSDカードをフォーマットし直してください。";

namespace {

constexpr std::size_t kEntries = 446;
constexpr std::size_t kEntrySize = 16;

// The label and OEM name the FAT formatter writes; the format names the volume only as its last
// step, so a volume still called so was left by a format that stopped.
constexpr char kFreshOem[] = "MSDOS5.0";
constexpr char kFreshLabel[] = "NO NAME    ";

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

// The first partition of a raw-layout card is always made FAT16 by the formatter (460 MiB), so the
// label is looked for where that layout keeps it.
bool IsFreshVolume(const std::array<BYTE, 512>& boot) {
    if (boot[510] != 0x55 || boot[511] != 0xAA) {
        return true;
    }
    return std::memcmp(boot.data() + 3, kFreshOem, 8) == 0 && boot[38] == 0x29 &&
           std::memcmp(boot.data() + 43, kFreshLabel, 11) == 0;
}

} // namespace

bool ShowsUnfinishedFormat(CPhysicalDrive& drive) {
    const std::uint64_t sectors = drive.GetSectorCount();
    if (sectors * 512 < kRawCardMinBytes || sectors > 0xFFFFFFFFu) {
        return false;
    }
    std::array<BYTE, 512> card{};
    std::array<BYTE, 512> formatted{};
    if (!drive.ReadSector(card, 0) || card[510] != 0x55 || card[511] != 0xAA ||
        !CCardFormatter::RawCardTable(static_cast<DWORD>(sectors), formatted) ||
        !SameLayout(card, formatted)) {
        return false;
    }
    std::array<BYTE, 512> boot{};
    return drive.ReadSector(boot, Get32(card.data() + kEntries + 8)) && IsFreshVolume(boot);
}

bool ShowsUnfinishedFormat(const CString& path, const SystemRoots& roots) {
    CPhysicalDrive drive(roots);
    return drive.Open(path) && ShowsUnfinishedFormat(drive);
}
