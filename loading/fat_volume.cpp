#include "loading/fat_volume.h"

#include "loading/card_bytes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace {

constexpr std::size_t kEntrySize = 32;
constexpr BYTE kDeleted = 0xE5;
constexpr BYTE kAttrLongName = 0x0F;
// Case flags of an 8.3 entry: the base name, the extension is lower case.
constexpr BYTE kLowerBase = 0x08;
constexpr BYTE kLowerExt = 0x10;
// The most clusters a FAT16 volume can have; more make a FAT32 volume, fewer than 4085 FAT12.
constexpr DWORD kFat12Limit = 4085;
constexpr DWORD kFat16Limit = 65525;
// Cluster numbers are 28 bits, and the top ones mark bad clusters and chain ends.
constexpr DWORD kMaxClusters = 0x0FFFFFF5;
// The most entries a folder may have; a folder chain longer than that is damage.
constexpr DWORD kMaxDirEntries = 65536;
// Folders nested deeper than a path of the longest length can reach.
constexpr std::size_t kMaxDepth = 130;
// Sectors a formatter may add to a FAT to align the data area (4 MiB).
constexpr std::uint64_t kFatAlignmentSlack = 8192;

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) {
        parts.push_back(part);
    }
    return parts;
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Characters an 8.3 name may hold besides letters and digits.
bool IsShortNameChar(unsigned char c) {
    return std::isalnum(c) || std::strchr("$%'-_@~`!(){}^#&", c) != nullptr;
}

// The 8.3 form of a name when it has one: upper-cased base and extension, and the case flags
// under which the entry shows the name as given. Empty when the name needs a long-name entry.
std::optional<std::pair<std::array<char, 11>, BYTE>> ExactShortName(const std::string& name) {
    const auto dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != std::string::npos && ext.empty())) {
        return std::nullopt;
    }
    BYTE flags = 0;
    auto part = [&](const std::string& text, BYTE lowerFlag) {
        bool lower = false;
        bool upper = false;
        for (unsigned char c : text) {
            if (c >= 0x80 || !IsShortNameChar(c)) {
                return false;
            }
            lower |= std::islower(c) != 0;
            upper |= std::isupper(c) != 0;
        }
        if (lower && upper) {
            return false;
        }
        if (lower) {
            flags |= lowerFlag;
        }
        return true;
    };
    if (!part(base, kLowerBase) || !part(ext, kLowerExt)) {
        return std::nullopt;
    }
    std::array<char, 11> shortName;
    shortName.fill(' ');
    for (std::size_t i = 0; i < base.size(); ++i) {
        shortName[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[i])));
    }
    for (std::size_t i = 0; i < ext.size(); ++i) {
        shortName[8 + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(ext[i])));
    }
    return std::make_pair(shortName, flags);
}

// The basis of a generated 8.3 name: letters and digits of the base (up to 6) and of the
// extension (up to 3), upper-cased; other characters become '_'.
std::array<char, 11> ShortNameBasis(const std::string& name, int number) {
    const auto dot = name.rfind('.');
    const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
    std::array<char, 11> shortName;
    shortName.fill(' ');
    auto clean = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x80 && IsShortNameChar(u) ? static_cast<char>(std::toupper(u)) : '_';
    };
    std::string stem;
    for (char c : base) {
        if (c != ' ' && c != '.') {
            stem += clean(c);
        }
    }
    const std::string tail = "~" + std::to_string(number);
    stem = stem.substr(0, 8 - tail.size()) + tail;
    std::copy(stem.begin(), stem.end(), shortName.begin());
    std::size_t e = 0;
    for (char c : ext) {
        if (e < 3 && c != ' ') {
            shortName[8 + e++] = clean(c);
        }
    }
    return shortName;
}

BYTE ShortNameChecksum(const std::array<char, 11>& shortName) {
    BYTE sum = 0;
    for (char c : shortName) {
        sum = static_cast<BYTE>(((sum & 1) << 7) + (sum >> 1) + static_cast<BYTE>(c));
    }
    return sum;
}

// UTF-8 to UTF-16 code units (names on the card are written as the user's text; anything that is
// no valid UTF-8 is taken byte by byte).
std::u16string ToUtf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        std::size_t len = 1;
        if (c >= 0xF0 && i + 3 < text.size()) {
            cp = ((c & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) |
                 (text[i + 3] & 0x3F);
            len = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            len = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
            len = 2;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The name an 8.3 entry shows, with its case flags applied.
std::string ShortEntryName(const BYTE* entry) {
    auto part = [&](int from, int len, bool lower) {
        std::string s;
        for (int i = from; i < from + len; ++i) {
            char c = static_cast<char>(i == 0 && entry[0] == 0x05 ? 0xE5 : entry[i]);
            s += lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
        }
        while (!s.empty() && s.back() == ' ') {
            s.pop_back();
        }
        return s;
    };
    const std::string base = part(0, 8, (entry[12] & kLowerBase) != 0);
    const std::string ext = part(8, 3, (entry[12] & kLowerExt) != 0);
    return ext.empty() ? base : base + "." + ext;
}

constexpr int kLongNameOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

} // namespace

struct CFatVolume::Location {
    // 0 with a fixed root (FAT12/16): the root region; otherwise the folder's first cluster.
    DWORD cluster = 0;
};

struct CFatVolume::Found {
    FatDirEntry entry;
    std::size_t firstSlot = 0; // the first long-name slot, or the short entry itself
    std::size_t shortSlot = 0;
};

struct CFatVolume::Taken {
    DWORD chain = 0;          // the first cluster of the new file's or folder's chain
    DWORD grownFrom = 0;      // the folder's last cluster before it grew
    DWORD grownFromValue = 0; // and its FAT entry then
    std::vector<DWORD> grownBy;
};

bool CFatVolume::Fail(SysStatus status) {
    m_error = MakeSysError(status);
    return false;
}

bool CFatVolume::FailDrive() {
    m_error = m_drive->LastError();
    if (m_error.ok()) {
        m_error = MakeSysError(SysStatus::Other);
    }
    return false;
}

BYTE CFatVolume::PutSectors(std::uint64_t first, std::uint64_t count, const BYTE* bytes) {
    if (m_writeFault && m_writeFault(first)) {
        return RAW_WRITE_FAILED;
    }
    return m_drive->WriteSectors(first, count, bytes);
}

BYTE CFatVolume::PutZeros(std::uint64_t first, std::uint64_t count) {
    if (m_writeFault && m_writeFault(first)) {
        return RAW_WRITE_FAILED;
    }
    return m_drive->ZeroSectors(first, count);
}

bool CFatVolume::Open(CRawDrive& drive, std::uint64_t firstSector) {
    m_drive = &drive;
    m_first = firstSector;
    m_type = FatType::None;
    m_error = {};
    BYTE boot[RAW_SECTOR_SIZE];
    if (!drive.ReadSector(firstSector, boot)) {
        return FailDrive();
    }
    const DWORD bytesPerSector = Get16(boot + 11);
    m_sectorsPerCluster = boot[13];
    m_reservedSectors = Get16(boot + 14);
    m_fatCount = boot[16];
    m_rootEntries = Get16(boot + 17);
    const DWORD total = Get16(boot + 19) != 0 ? Get16(boot + 19) : Get32(boot + 32);
    m_fatSectors = Get16(boot + 22) != 0 ? Get16(boot + 22) : Get32(boot + 36);
    const bool powerOfTwo =
        m_sectorsPerCluster != 0 && (m_sectorsPerCluster & (m_sectorsPerCluster - 1)) == 0;
    if (boot[510] != 0x55 || boot[511] != 0xAA || bytesPerSector != RAW_SECTOR_SIZE || !powerOfTwo ||
        m_reservedSectors == 0 || m_fatCount == 0 || m_fatCount > 2 || m_fatSectors == 0) {
        return Fail(SysStatus::NotADrive);
    }
    m_rootDirSectors = (m_rootEntries * kEntrySize + RAW_SECTOR_SIZE - 1) / RAW_SECTOR_SIZE;
    // The layout is summed in 64 bits: a FAT size near 2^31 with two copies would wrap 32 bits and
    // put the data start before the FATs' end.
    const std::uint64_t dataStart =
        std::uint64_t(m_reservedSectors) + std::uint64_t(m_fatCount) * m_fatSectors + m_rootDirSectors;
    if (total <= dataStart || firstSector + total > drive.SectorCount()) {
        return Fail(SysStatus::NotADrive);
    }
    m_firstDataSector = static_cast<DWORD>(dataStart);
    m_clusterCount = (total - m_firstDataSector) / m_sectorsPerCluster;
    m_type = m_clusterCount < kFat12Limit   ? FatType::Fat12
             : m_clusterCount < kFat16Limit ? FatType::Fat16
                                            : FatType::Fat32;
    const std::uint64_t entryBits = m_type == FatType::Fat12 ? 12 : m_type == FatType::Fat16 ? 16 : 32;
    const std::uint64_t entries = std::uint64_t(m_clusterCount) + 2;
    // A FAT larger than a 32-bit entry for every sector of the volume could need is damage too.
    const std::uint64_t largestFat =
        ((std::uint64_t(total) / m_sectorsPerCluster + 2) * 4 + RAW_SECTOR_SIZE - 1) / RAW_SECTOR_SIZE;
    if (m_clusterCount > kMaxClusters || entries * entryBits > std::uint64_t(m_fatSectors) * RAW_SECTOR_SIZE * 8 ||
        m_fatSectors > largestFat + kFatAlignmentSlack || (m_type == FatType::Fat32) != (m_rootEntries == 0)) {
        m_type = FatType::None;
        return Fail(SysStatus::NotADrive);
    }
    m_rootCluster = m_type == FatType::Fat32 ? Get32(boot + 44) : 0;
    m_fsInfoSector = m_type == FatType::Fat32 ? Get16(boot + 48) : 0;
    m_backupBootSector = m_type == FatType::Fat32 ? Get16(boot + 50) : 0;
    if (m_type == FatType::Fat32 && (m_rootCluster < 2 || m_rootCluster >= m_clusterCount + 2)) {
        m_type = FatType::None;
        return Fail(SysStatus::NotADrive);
    }
    // Only the FAT sectors that hold the volume's cluster entries are read and kept: a FAT may be
    // far larger than its volume needs (a damaged size), and nothing past the last entry is used.
    // The extra byte covers the two-byte read of the last FAT12 entry.
    const std::uint64_t usedBytes = (entries * entryBits + 7) / 8 + 1;
    m_fatUsedSectors = static_cast<DWORD>(
        std::min<std::uint64_t>(m_fatSectors, (usedBytes + RAW_SECTOR_SIZE - 1) / RAW_SECTOR_SIZE));
    m_fat.assign(std::size_t(m_fatUsedSectors) * RAW_SECTOR_SIZE, 0);
    if (!drive.ReadSectors(firstSector + m_reservedSectors, m_fatUsedSectors, m_fat.data())) {
        m_type = FatType::None;
        return FailDrive();
    }
    m_dirtyFat.assign(m_fatUsedSectors, false);
    m_releaseAfterFlush.clear();
    m_seen.assign(entries, false);
    m_nextFree = 2;
    return true;
}

DWORD CFatVolume::GetEntry(DWORD cluster) const {
    switch (m_type) {
    case FatType::Fat12: {
        const std::size_t at = cluster + cluster / 2;
        const WORD pair = Get16(&m_fat[at]);
        return (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
    }
    case FatType::Fat16:
        return Get16(&m_fat[std::size_t(cluster) * 2]);
    case FatType::Fat32:
        return Get32(&m_fat[std::size_t(cluster) * 4]) & 0x0FFFFFFF;
    case FatType::None:
        break;
    }
    return 0;
}

void CFatVolume::SetEntry(DWORD cluster, DWORD value) {
    std::size_t at = 0;
    std::size_t width = 0;
    switch (m_type) {
    case FatType::Fat12: {
        at = cluster + cluster / 2;
        width = 2;
        WORD pair = Get16(&m_fat[at]);
        pair = (cluster & 1) != 0 ? static_cast<WORD>((pair & 0x000F) | (value << 4))
                                  : static_cast<WORD>((pair & 0xF000) | (value & 0x0FFF));
        Put16(&m_fat[at], pair);
        break;
    }
    case FatType::Fat16:
        at = std::size_t(cluster) * 2;
        width = 2;
        Put16(&m_fat[at], static_cast<WORD>(value));
        break;
    case FatType::Fat32:
        at = std::size_t(cluster) * 4;
        width = 4;
        Put32(&m_fat[at], (Get32(&m_fat[at]) & 0xF0000000) | (value & 0x0FFFFFFF));
        break;
    case FatType::None:
        return;
    }
    m_dirtyFat[at / RAW_SECTOR_SIZE] = true;
    m_dirtyFat[(at + width - 1) / RAW_SECTOR_SIZE] = true;
}

bool CFatVolume::IsEndOfChain(DWORD value) const {
    switch (m_type) {
    case FatType::Fat12:
        return value >= 0xFF8;
    case FatType::Fat16:
        return value >= 0xFFF8;
    default:
        return value >= 0x0FFFFFF8;
    }
}

DWORD CFatVolume::EndOfChain() const {
    return m_type == FatType::Fat12 ? 0xFFF : m_type == FatType::Fat16 ? 0xFFFF : 0x0FFFFFFF;
}

std::vector<DWORD> CFatVolume::Chain(DWORD first, DWORD maxLength) const {
    std::vector<DWORD> chain;
    DWORD cluster = first;
    // A chain holds each cluster once: it ends at the first cluster seen before (a damaged FAT
    // that loops), and what was read up to there is kept.
    while (cluster >= 2 && cluster < m_clusterCount + 2 && chain.size() < maxLength && !m_seen[cluster]) {
        m_seen[cluster] = true;
        chain.push_back(cluster);
        const DWORD next = GetEntry(cluster);
        if (IsEndOfChain(next)) {
            break;
        }
        cluster = next;
    }
    for (DWORD c : chain) {
        m_seen[c] = false;
    }
    return chain;
}

DWORD CFatVolume::ClusterBytes() const {
    return m_sectorsPerCluster * RAW_SECTOR_SIZE;
}

DWORD CFatVolume::GetFreeClusterCount() const {
    DWORD free = 0;
    for (DWORD c = 2; c < m_clusterCount + 2; ++c) {
        free += GetEntry(c) == 0 ? 1 : 0;
    }
    return free;
}

std::optional<DWORD> CFatVolume::AllocateChain(DWORD count, DWORD after) {
    std::vector<DWORD> taken;
    DWORD cluster = std::clamp<DWORD>(m_nextFree, 2, m_clusterCount + 1);
    for (DWORD looked = 0; taken.size() < count && looked < m_clusterCount; ++looked) {
        if (GetEntry(cluster) == 0) {
            taken.push_back(cluster);
        }
        cluster = cluster + 1 < m_clusterCount + 2 ? cluster + 1 : 2;
    }
    if (taken.size() < count) {
        Fail(SysStatus::DiskFull);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < taken.size(); ++i) {
        SetEntry(taken[i], i + 1 < taken.size() ? taken[i + 1] : EndOfChain());
    }
    if (after != 0 && !taken.empty()) {
        SetEntry(after, taken.front());
    }
    m_nextFree = cluster;
    return taken.empty() ? 0 : taken.front();
}

void CFatVolume::FreeChain(DWORD first) {
    for (DWORD cluster : Chain(first)) {
        SetEntry(cluster, 0);
    }
}

std::uint64_t CFatVolume::ClusterSector(DWORD cluster) const {
    return m_first + m_firstDataSector + std::uint64_t(cluster - 2) * m_sectorsPerCluster;
}

bool CFatVolume::ZeroCluster(DWORD cluster) {
    if (PutZeros(ClusterSector(cluster), m_sectorsPerCluster) != RAW_WRITE_DONE) {
        return FailDrive();
    }
    return true;
}

CFatVolume::Location CFatVolume::RootLocation() const {
    return Location{m_type == FatType::Fat32 ? m_rootCluster : 0};
}

CFatVolume::Location CFatVolume::DirLocation(DWORD cluster) const {
    return Location{cluster};
}

std::vector<std::uint64_t> CFatVolume::DirSectors(const Location& dir) const {
    std::vector<std::uint64_t> sectors;
    if (dir.cluster == 0) {
        const std::uint64_t root = m_first + m_reservedSectors + std::uint64_t(m_fatCount) * m_fatSectors;
        for (DWORD i = 0; i < m_rootDirSectors; ++i) {
            sectors.push_back(root + i);
        }
        return sectors;
    }
    // A folder holds at most kMaxDirEntries entries: a longer chain is damage, and is not read.
    const DWORD maxClusters = (kMaxDirEntries * kEntrySize + ClusterBytes() - 1) / ClusterBytes();
    for (DWORD cluster : Chain(dir.cluster, maxClusters)) {
        for (DWORD i = 0; i < m_sectorsPerCluster; ++i) {
            sectors.push_back(ClusterSector(cluster) + i);
        }
    }
    return sectors;
}

bool CFatVolume::ReadDir(const Location& dir, std::vector<BYTE>& bytes) {
    const auto sectors = DirSectors(dir);
    bytes.assign(sectors.size() * RAW_SECTOR_SIZE, 0);
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        if (!m_drive->ReadSector(sectors[i], &bytes[i * RAW_SECTOR_SIZE])) {
            return FailDrive();
        }
    }
    return true;
}

bool CFatVolume::WriteDirSlot(const Location& dir, std::size_t slot, std::span<const BYTE, 32> entry) {
    std::array<BYTE, 32> copy;
    std::memcpy(copy.data(), entry.data(), kEntrySize);
    return WriteDirSlots(dir, slot, {&copy, 1});
}

bool CFatVolume::WriteDirSlots(const Location& dir, std::size_t firstSlot,
                               std::span<const std::array<BYTE, 32>> entries) {
    const auto sectors = DirSectors(dir);
    const std::size_t perSector = RAW_SECTOR_SIZE / kEntrySize;
    if (entries.empty() || (firstSlot + entries.size() - 1) / perSector >= sectors.size()) {
        return Fail(SysStatus::Other);
    }
    // One write per sector, in slot order: a name's long-name entries share the write of its
    // 8.3 entry wherever they share its sector, and the 8.3 entry goes last.
    std::size_t slot = firstSlot;
    for (std::size_t done = 0; done < entries.size();) {
        const std::size_t sectorIndex = slot / perSector;
        BYTE sector[RAW_SECTOR_SIZE];
        if (!m_drive->ReadSector(sectors[sectorIndex], sector)) {
            return FailDrive();
        }
        for (; done < entries.size() && slot / perSector == sectorIndex; ++done, ++slot) {
            std::memcpy(sector + slot % perSector * kEntrySize, entries[done].data(), kEntrySize);
        }
        if (PutSectors(sectors[sectorIndex], 1, sector) != RAW_WRITE_DONE) {
            return FailDrive();
        }
    }
    return true;
}

std::vector<CFatVolume::Found> CFatVolume::Entries(const Location& dir) {
    std::vector<Found> found;
    std::vector<BYTE> bytes;
    if (!ReadDir(dir, bytes)) {
        return found;
    }
    std::u16string longName;
    std::size_t longStart = 0;
    BYTE longSum = 0;
    bool longValid = false;
    for (std::size_t slot = 0; slot * kEntrySize < bytes.size(); ++slot) {
        const BYTE* e = &bytes[slot * kEntrySize];
        if (e[0] == 0) {
            break;
        }
        if (e[0] == kDeleted) {
            longValid = false;
            continue;
        }
        if ((e[11] & 0x3F) == kAttrLongName) {
            if ((e[0] & 0x40) != 0) {
                longName.clear();
                longStart = slot;
                longSum = e[13];
                longValid = true;
            }
            std::u16string part;
            for (int off : kLongNameOffsets) {
                const char16_t c = static_cast<char16_t>(Get16(e + off));
                if (c == 0 || c == 0xFFFF) {
                    break;
                }
                part += c;
            }
            longName = part + longName;
            longValid = longValid && e[13] == longSum;
            continue;
        }
        std::array<char, 11> shortName;
        std::memcpy(shortName.data(), e, 11);
        Found f;
        f.shortSlot = slot;
        const bool hasLong = longValid && ShortNameChecksum(shortName) == longSum;
        f.firstSlot = hasLong ? longStart : slot;
        f.entry.name = hasLong ? ToUtf8(longName) : ShortEntryName(e);
        f.entry.attributes = e[11];
        f.entry.size = Get32(e + 28);
        f.entry.firstCluster = (DWORD(Get16(e + 20)) << 16) | Get16(e + 26);
        if (m_type != FatType::Fat32) {
            f.entry.firstCluster &= 0xFFFF;
        }
        found.push_back(f);
        longValid = false;
    }
    return found;
}

std::optional<CFatVolume::Found> CFatVolume::FindIn(const Location& dir, const std::string& name) {
    for (const Found& f : Entries(dir)) {
        if ((f.entry.attributes & kAttrVolumeLabel) == 0 && SameName(f.entry.name, name)) {
            return f;
        }
    }
    return std::nullopt;
}

std::optional<CFatVolume::Location> CFatVolume::ResolveDir(const std::string& path) {
    if (m_type == FatType::None) {
        Fail(SysStatus::NotADrive);
        return std::nullopt;
    }
    Location dir = RootLocation();
    for (const std::string& part : SplitPath(path)) {
        const auto f = FindIn(dir, part);
        if (!f || !f->entry.IsDirectory()) {
            Fail(SysStatus::NotFound);
            return std::nullopt;
        }
        dir = f->entry.firstCluster == 0 ? RootLocation() : DirLocation(f->entry.firstCluster);
    }
    return dir;
}

std::optional<CFatVolume::Location> CFatVolume::ParentOf(const std::string& path, std::string& leaf) {
    auto parts = SplitPath(path);
    if (parts.empty()) {
        Fail(SysStatus::NotFound);
        return std::nullopt;
    }
    leaf = parts.back();
    parts.pop_back();
    std::string parent;
    for (const auto& p : parts) {
        parent += "/" + p;
    }
    return ResolveDir(parent);
}

void CFatVolume::StampEntry(BYTE* entry) const {
    const CTime now = m_clock ? m_clock() : CTime::GetCurrentTime();
    const int year = std::clamp(now.GetYear(), 1980, 2107);
    const WORD date = static_cast<WORD>(((year - 1980) << 9) | (now.GetMonth() << 5) | now.GetDay());
    const WORD time =
        static_cast<WORD>((now.GetHour() << 11) | (now.GetMinute() << 5) | (now.GetSecond() / 2));
    Put16(entry + 14, time);
    Put16(entry + 16, date);
    Put16(entry + 18, date);
    Put16(entry + 22, time);
    Put16(entry + 24, date);
}

bool CFatVolume::ShortNameTaken(const Location& dir, const std::array<char, 11>& shortName) {
    std::vector<BYTE> bytes;
    if (!ReadDir(dir, bytes)) {
        return true;
    }
    for (std::size_t at = 0; at < bytes.size(); at += kEntrySize) {
        if (bytes[at] == 0) {
            break;
        }
        if (bytes[at] != kDeleted && (bytes[at + 11] & 0x3F) != kAttrLongName &&
            std::memcmp(&bytes[at], shortName.data(), 11) == 0) {
            return true;
        }
    }
    return false;
}

std::optional<std::size_t> CFatVolume::FreeSlots(const Location& dir, std::size_t count, DWORD reserve,
                                                 Taken* growth) {
    std::vector<BYTE> bytes;
    if (!ReadDir(dir, bytes)) {
        return std::nullopt;
    }
    constexpr std::size_t perSector = RAW_SECTOR_SIZE / kEntrySize;
    // A name that fits one sector is put into one: its entries then reach the card in one write,
    // and a card pulled between two writes never holds part of a long name.
    const bool oneSector = count <= perSector;
    std::size_t run = 0;
    const std::size_t slots = bytes.size() / kEntrySize;
    // Where the free tail of the folder starts: the run of deleted entries before its end marker.
    std::size_t tail = 0;
    bool ended = false;
    for (std::size_t slot = 0; slot < slots && !ended; ++slot) {
        if (oneSector && slot % perSector == 0) {
            run = 0;
        }
        const BYTE first = bytes[slot * kEntrySize];
        if (first == 0) {
            tail = slot - run;
            ended = true;
            break;
        }
        run = first == kDeleted ? run + 1 : 0;
        if (run == count) {
            return slot + 1 - count;
        }
    }
    if (!ended) {
        tail = slots - run;
    }
    // Past the end of a sector the name starts at the next one; the end markers it skips are
    // marked deleted first, or a reader would stop at them and never see the name.
    std::size_t at = tail;
    if (oneSector && tail % perSector + count > perSector) {
        at = (tail / perSector + 1) * perSector;
        // A root of fixed size that has room only across the sectors takes the name there.
        if (dir.cluster == 0 && at + count > slots && tail + count <= slots) {
            at = tail;
        }
    }
    if (at + count > slots) {
        const auto chain = Chain(dir.cluster);
        if (dir.cluster == 0 || chain.empty() || at + count > kMaxDirEntries) {
            Fail(SysStatus::DiskFull);
            return std::nullopt;
        }
        // A growth the volume cannot finish, or that would leave too little for the bytes the
        // name's entry is for, is not begun.
        const std::size_t perCluster = ClusterBytes() / kEntrySize;
        const std::uint64_t clustersNeeded = (at + count - slots + perCluster - 1) / perCluster;
        if (std::uint64_t(GetFreeClusterCount()) < clustersNeeded + reserve) {
            Fail(SysStatus::DiskFull);
            return std::nullopt;
        }
        DWORD last = chain.back();
        if (growth != nullptr) {
            growth->grownFrom = last;
            growth->grownFromValue = GetEntry(last);
        }
        while (DirSectors(dir).size() * RAW_SECTOR_SIZE / kEntrySize < at + count) {
            const auto added = AppendCluster(last);
            if (!added) {
                return std::nullopt;
            }
            if (growth != nullptr) {
                growth->grownBy.push_back(*added);
            }
            last = *added;
        }
    }
    if (at != tail) {
        std::vector<std::array<BYTE, 32>> skipped;
        for (std::size_t slot = tail; slot < at; ++slot) {
            std::array<BYTE, 32> entry;
            std::memcpy(entry.data(), &bytes[slot * kEntrySize], kEntrySize);
            if (entry[0] == 0) {
                entry.fill(0);
                entry[0] = kDeleted;
            }
            skipped.push_back(entry);
        }
        if (!WriteDirSlots(dir, tail, skipped)) {
            return std::nullopt;
        }
    }
    return at;
}

bool CFatVolume::EntryStraddles(DWORD cluster) const {
    return m_type == FatType::Fat12 && (std::size_t(cluster) + cluster / 2 + 1) % RAW_SECTOR_SIZE == 0;
}

bool CFatVolume::LinkLandsWhole(DWORD from, DWORD to) const {
    if (!EntryStraddles(from)) {
        return true;
    }
    // The entry straddles two FAT sectors, which a flush writes in order: between the two writes
    // the entry holds its new low bits under the high bits of the end mark it had, which must
    // still read as an end mark.
    const DWORD half = (from & 1) == 0 ? 0xF00 | (to & 0xFF) : 0xFF0 | (to & 0x0F);
    return IsEndOfChain(half);
}

std::optional<DWORD> CFatVolume::AppendCluster(DWORD last) {
    // The first free cluster from the allocation point on whose own entry lies in one FAT sector
    // and to which the link from last is written whole; else the first free one.
    std::optional<DWORD> fallback;
    std::optional<DWORD> pick;
    DWORD cluster = std::clamp<DWORD>(m_nextFree, 2, m_clusterCount + 1);
    for (DWORD looked = 0; !pick && looked < m_clusterCount; ++looked) {
        if (GetEntry(cluster) == 0) {
            if (!fallback) {
                fallback = cluster;
            }
            if (LinkLandsWhole(last, cluster) && !EntryStraddles(cluster)) {
                pick = cluster;
            }
        }
        cluster = cluster + 1 < m_clusterCount + 2 ? cluster + 1 : 2;
    }
    if (!pick) {
        pick = fallback;
    }
    if (!pick) {
        Fail(SysStatus::DiskFull);
        return std::nullopt;
    }
    const DWORD added = *pick;
    const DWORD lastValue = GetEntry(last);
    // The cluster is taken (its end mark in every FAT copy) and cleared before the chain points to
    // it: a card pulled in between holds a cluster nothing names, never a chain that runs into a
    // cluster its FAT calls free, wherever the two entries lie in the FAT. A failed step takes the
    // growth back in memory, so that no later flush carries it to the card.
    SetEntry(added, EndOfChain());
    if (!ZeroCluster(added) || !Flush()) {
        SetEntry(added, 0);
        return std::nullopt;
    }
    SetEntry(last, added);
    if (!Flush()) {
        // The link may have reached the card in part: the cluster is given back only once the
        // chain's end is on the card again.
        SetEntry(last, lastValue);
        m_releaseAfterFlush.push_back(added);
        return std::nullopt;
    }
    m_nextFree = added + 1 < m_clusterCount + 2 ? added + 1 : 2;
    return added;
}

std::optional<std::vector<std::array<BYTE, 32>>>
CFatVolume::NewEntries(const Location& dir, const std::string& name, BYTE attributes, DWORD size) {
    std::array<BYTE, 32> entry{};
    std::vector<std::array<BYTE, 32>> longEntries;
    std::array<char, 11> shortName;
    if (const auto exact = ExactShortName(name)) {
        shortName = exact->first;
        entry[12] = exact->second;
    } else {
        int number = 1;
        do {
            shortName = ShortNameBasis(name, number++);
        } while (ShortNameTaken(dir, shortName) && number < 1000000);
        const std::u16string units = ToUtf16(name);
        if (units.empty() || units.size() > 255) {
            Fail(SysStatus::Other);
            return std::nullopt;
        }
        const BYTE sum = ShortNameChecksum(shortName);
        const std::size_t count = (units.size() + 12) / 13;
        for (std::size_t n = count; n >= 1; --n) {
            std::array<BYTE, 32> le{};
            le[0] = static_cast<BYTE>(n | (n == count ? 0x40 : 0));
            le[11] = kAttrLongName;
            le[13] = sum;
            for (int k = 0; k < 13; ++k) {
                const std::size_t at = (n - 1) * 13 + k;
                const WORD unit = at < units.size() ? units[at] : at == units.size() ? 0 : 0xFFFF;
                Put16(&le[kLongNameOffsets[k]], unit);
            }
            longEntries.push_back(le);
        }
    }
    std::memcpy(entry.data(), shortName.data(), 11);
    if (static_cast<BYTE>(entry[0]) == kDeleted) {
        entry[0] = 0x05;
    }
    entry[11] = attributes;
    StampEntry(entry.data());
    Put32(&entry[28], size);
    longEntries.push_back(entry);
    return longEntries;
}

bool CFatVolume::WriteSlotsOrRestore(const Location& dir, std::size_t firstSlot,
                                     std::span<const std::array<BYTE, 32>> entries, bool& restored) {
    restored = true;
    std::vector<BYTE> bytes;
    if (!ReadDir(dir, bytes)) {
        return false;
    }
    if ((firstSlot + entries.size()) * kEntrySize > bytes.size()) {
        return Fail(SysStatus::Other);
    }
    std::vector<std::array<BYTE, 32>> before(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(before[i].data(), &bytes[(firstSlot + i) * kEntrySize], kEntrySize);
    }
    if (WriteDirSlots(dir, firstSlot, entries)) {
        return true;
    }
    // A write the card refused may still have reached it in part: the slots are known to be as
    // they were only once their old bytes are written back.
    const SysError error = m_error;
    restored = WriteDirSlots(dir, firstSlot, before);
    m_error = error;
    return false;
}

CFatVolume::~CFatVolume() {
    // A give-back whose own FAT write failed (a card refusing two writes of one save) waits for
    // the next write of this volume; the writer of a dialog's save goes with the save, so the
    // give-back is tried once more here rather than left as clusters lost for good.
    if (m_drive != nullptr && m_type != FatType::None && HasUnwrittenFat()) {
        FlushFat(true);
    }
}

bool CFatVolume::HasUnwrittenFat() const {
    return !m_releaseAfterFlush.empty() ||
           std::find(m_dirtyFat.begin(), m_dirtyFat.end(), true) != m_dirtyFat.end();
}

void CFatVolume::GiveBack(const Taken& taken) {
    const SysError error = m_error;
    if (taken.chain >= 2) {
        FreeChain(taken.chain);
    }
    // The folder's old last cluster ends its chain again; the clusters it grew by are freed only
    // once that end is on the card, so that no cut leaves the folder running into a free cluster.
    if (!taken.grownBy.empty()) {
        SetEntry(taken.grownFrom, taken.grownFromValue);
        m_releaseAfterFlush.insert(m_releaseAfterFlush.end(), taken.grownBy.begin(), taken.grownBy.end());
    }
    if (HasUnwrittenFat()) {
        // A flush that fails here leaves the FAT sectors dirty, and the next one carries them.
        FlushFat(true);
    }
    m_error = error;
}

bool CFatVolume::Create(const Location& dir, const std::string& name, BYTE attributes, DWORD size,
                        DWORD clusters, const std::function<bool(DWORD first)>& writeContent) {
    auto entries = NewEntries(dir, name, attributes, size);
    if (!entries) {
        return false;
    }
    if (clusters > GetFreeClusterCount()) {
        return Fail(SysStatus::DiskFull);
    }
    // The entry's room comes first: a folder with no room for the name takes nothing, and one
    // that grows for it grows only when the bytes fit after the growth.
    Taken taken;
    const auto slot = FreeSlots(dir, entries->size(), clusters, &taken);
    if (!slot) {
        GiveBack(taken);
        return false;
    }
    DWORD first = 0;
    if (clusters > 0) {
        const auto chain = AllocateChain(clusters);
        if (!chain) {
            GiveBack(taken);
            return false;
        }
        first = *chain;
        taken.chain = first;
    }
    // The clusters are written while the card's FAT still calls them free, then the FAT copies
    // take them, and only then does an entry name them: a card pulled at any write holds at worst
    // clusters that nothing names, never an entry naming clusters the FAT gives away.
    if (!writeContent(first) || !Flush()) {
        GiveBack(taken);
        return false;
    }
    auto& entry = entries->back();
    Put16(&entry[20], static_cast<WORD>(first >> 16));
    Put16(&entry[26], static_cast<WORD>(first));
    bool restored = false;
    if (!WriteSlotsOrRestore(dir, *slot, *entries, restored)) {
        // An entry that may be on the card keeps what it names.
        if (restored) {
            GiveBack(taken);
        }
        return false;
    }
    return true;
}

bool CFatVolume::MakeDirectory(const std::string& path) {
    std::string leaf;
    const auto parent = ParentOf(path, leaf);
    if (!parent) {
        return false;
    }
    if (const auto existing = FindIn(*parent, leaf)) {
        return existing->entry.IsDirectory() ? true : Fail(SysStatus::Exists);
    }
    // The folder's cluster is written whole: "." and ".." lead it; ".." of a folder in the root
    // names cluster 0.
    const DWORD parentCluster = parent->cluster == RootLocation().cluster ? 0 : parent->cluster;
    return Create(*parent, leaf, kAttrDirectory, 0, 1, [&](DWORD cluster) {
        std::vector<BYTE> bytes(ClusterBytes(), 0);
        for (int i = 0; i < 2; ++i) {
            BYTE* dot = &bytes[std::size_t(i) * kEntrySize];
            std::memset(dot, ' ', 11);
            dot[0] = '.';
            if (i == 1) {
                dot[1] = '.';
            }
            dot[11] = kAttrDirectory;
            StampEntry(dot);
            const DWORD target = i == 0 ? cluster : parentCluster;
            Put16(dot + 20, static_cast<WORD>(target >> 16));
            Put16(dot + 26, static_cast<WORD>(target));
        }
        return PutSectors(ClusterSector(cluster), m_sectorsPerCluster, bytes.data()) == RAW_WRITE_DONE ||
               FailDrive();
    });
}

bool CFatVolume::WriteFile(const std::string& path, std::span<const BYTE> data) {
    std::string leaf;
    const auto parent = ParentOf(path, leaf);
    if (!parent) {
        return false;
    }
    const auto existing = FindIn(*parent, leaf);
    if (existing && existing->entry.IsDirectory()) {
        return Fail(SysStatus::Exists);
    }
    if (data.size() > 0xFFFFFFFFull) {
        return Fail(SysStatus::FileTooLarge);
    }
    const std::size_t clusterBytes = std::size_t(m_sectorsPerCluster) * RAW_SECTOR_SIZE;
    const auto count = static_cast<DWORD>((data.size() + clusterBytes - 1) / clusterBytes);
    const auto size = static_cast<DWORD>(data.size());
    auto writeData = [&](DWORD first) {
        if (first == 0) {
            return true;
        }
        std::vector<BYTE> buffer(clusterBytes);
        std::size_t offset = 0;
        for (DWORD cluster : Chain(first)) {
            const std::size_t n = std::min(clusterBytes, data.size() - offset);
            std::fill(buffer.begin(), buffer.end(), 0);
            std::memcpy(buffer.data(), data.data() + offset, n);
            if (PutSectors(ClusterSector(cluster), m_sectorsPerCluster, buffer.data()) != RAW_WRITE_DONE) {
                return FailDrive();
            }
            offset += n;
        }
        return true;
    };
    if (!existing) {
        return Create(*parent, leaf, kAttrArchive, size, count, writeData);
    }
    // The new bytes go into clusters of their own; the old file gives its clusters up only once
    // its entry names the new ones, so a failed write leaves it whole. The FAT copies hold the
    // new chain before the entry names it.
    Taken taken;
    DWORD first = 0;
    if (count > 0) {
        const auto chainStart = AllocateChain(count);
        if (!chainStart) {
            return false;
        }
        first = *chainStart;
        taken.chain = first;
    }
    if (!writeData(first) || !Flush()) {
        GiveBack(taken);
        return false;
    }
    bool restored = false;
    if (!PointEntryAt(*parent, *existing, first, size, restored)) {
        if (restored) {
            GiveBack(taken);
        }
        return false;
    }
    if (existing->entry.firstCluster >= 2) {
        FreeChain(existing->entry.firstCluster);
    }
    return Flush();
}

bool CFatVolume::PointEntryAt(const Location& dir, const Found& found, DWORD firstCluster, DWORD size,
                              bool& restored) {
    restored = true;
    std::vector<BYTE> bytes;
    if (!ReadDir(dir, bytes)) {
        return false;
    }
    if ((found.shortSlot + 1) * kEntrySize > bytes.size()) {
        return Fail(SysStatus::Other);
    }
    std::array<BYTE, 32> entry;
    std::memcpy(entry.data(), &bytes[found.shortSlot * kEntrySize], kEntrySize);
    StampEntry(entry.data());
    Put16(&entry[20], static_cast<WORD>(firstCluster >> 16));
    Put16(&entry[26], static_cast<WORD>(firstCluster));
    Put32(&entry[28], size);
    return WriteSlotsOrRestore(dir, found.shortSlot, {&entry, 1}, restored);
}

std::optional<std::vector<BYTE>> CFatVolume::ReadFile(const std::string& path, std::uint64_t maxBytes) {
    std::string leaf;
    const auto parent = ParentOf(path, leaf);
    if (!parent) {
        return std::nullopt;
    }
    const auto f = FindIn(*parent, leaf);
    if (!f || f->entry.IsDirectory()) {
        Fail(SysStatus::NotFound);
        return std::nullopt;
    }
    if (f->entry.size > maxBytes) {
        Fail(SysStatus::FileTooLarge);
        return std::nullopt;
    }
    const std::size_t clusterBytes = ClusterBytes();
    const std::uint64_t clusters = (std::uint64_t(f->entry.size) + clusterBytes - 1) / clusterBytes;
    // A size the volume cannot hold is damage; the bytes are read as the chain gives them, so
    // nothing is allocated for a size the chain does not back.
    if (clusters > m_clusterCount) {
        Fail(SysStatus::Other);
        return std::nullopt;
    }
    std::vector<BYTE> data;
    std::vector<BYTE> buffer(clusterBytes);
    for (DWORD cluster : Chain(f->entry.firstCluster, static_cast<DWORD>(clusters))) {
        if (!m_drive->ReadSectors(ClusterSector(cluster), m_sectorsPerCluster, buffer.data())) {
            FailDrive();
            return std::nullopt;
        }
        data.insert(data.end(), buffer.begin(),
                    buffer.begin() +
                        static_cast<std::ptrdiff_t>(std::min(clusterBytes, f->entry.size - data.size())));
    }
    // A chain that ends before the file's size is a damaged FAT: no short file is passed on.
    if (data.size() < f->entry.size) {
        Fail(SysStatus::Other);
        return std::nullopt;
    }
    return data;
}

bool CFatVolume::RemoveFound(const Location& dir, const Found& found) {
    std::set<DWORD> entered;
    if (dir.cluster != 0) {
        entered.insert(dir.cluster);
    }
    return RemoveFound(dir, found, entered, 0);
}

bool CFatVolume::RemoveFound(const Location& dir, const Found& found, std::set<DWORD>& entered,
                             std::size_t depth) {
    if (found.entry.IsDirectory() && found.entry.firstCluster >= 2) {
        // A folder met twice in one removal (an entry naming its own folder or one above it) or
        // nested deeper than any path can reach is damage: the removal ends there, not in a loop.
        if (depth >= kMaxDepth || !entered.insert(found.entry.firstCluster).second) {
            return Fail(SysStatus::Other);
        }
        const Location inner = DirLocation(found.entry.firstCluster);
        for (const Found& child : Entries(inner)) {
            if (child.entry.name == "." || child.entry.name == "..") {
                continue;
            }
            if (!RemoveFound(inner, child, entered, depth + 1)) {
                return false;
            }
        }
    }
    std::vector<BYTE> bytes;
    if (!ReadDir(dir, bytes)) {
        return false;
    }
    if ((found.shortSlot + 1) * kEntrySize > bytes.size()) {
        return Fail(SysStatus::Other);
    }
    std::vector<std::array<BYTE, 32>> deleted(found.shortSlot - found.firstSlot + 1);
    for (std::size_t slot = found.firstSlot; slot <= found.shortSlot; ++slot) {
        auto& e = deleted[slot - found.firstSlot];
        std::memcpy(e.data(), &bytes[slot * kEntrySize], kEntrySize);
        e[0] = kDeleted;
    }
    // The entry goes before its clusters are given back: the FAT copies are written after it (by
    // the caller's flush), so a card pulled between holds clusters nothing names, never an entry
    // naming free ones; and an entry that could not be removed keeps its clusters.
    if (!WriteDirSlots(dir, found.firstSlot, deleted)) {
        return false;
    }
    if (found.entry.firstCluster >= 2) {
        FreeChain(found.entry.firstCluster);
    }
    return true;
}

bool CFatVolume::Remove(const std::string& path) {
    std::string leaf;
    const auto parent = ParentOf(path, leaf);
    if (!parent) {
        return false;
    }
    const auto f = FindIn(*parent, leaf);
    if (!f) {
        return Fail(SysStatus::NotFound);
    }
    return RemoveFound(*parent, *f) && Flush();
}

bool CFatVolume::ClearRoot() {
    const auto root = ResolveDir("");
    if (!root) {
        return false;
    }
    for (const Found& f : Entries(*root)) {
        if ((f.entry.attributes & kAttrVolumeLabel) != 0 && (f.entry.attributes & 0x3F) != kAttrLongName) {
            continue;
        }
        if (!RemoveFound(*root, f)) {
            return false;
        }
    }
    return Flush();
}

std::optional<std::vector<FatDirEntry>> CFatVolume::List(const std::string& path) {
    const auto dir = ResolveDir(path);
    if (!dir) {
        return std::nullopt;
    }
    std::vector<FatDirEntry> list;
    for (const Found& f : Entries(*dir)) {
        if ((f.entry.attributes & kAttrVolumeLabel) == 0 && f.entry.name != "." && f.entry.name != "..") {
            list.push_back(f.entry);
        }
    }
    return list;
}

bool CFatVolume::Exists(const std::string& path) {
    std::string leaf;
    const auto parent = ParentOf(path, leaf);
    return parent && FindIn(*parent, leaf).has_value();
}

bool CFatVolume::SetLabel(const std::string& label) {
    const auto root = ResolveDir("");
    if (!root) {
        return false;
    }
    std::array<char, 11> text;
    text.fill(' ');
    for (std::size_t i = 0; i < label.size() && i < text.size(); ++i) {
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[i])));
    }
    std::vector<Found> labels;
    for (const Found& f : Entries(*root)) {
        if ((f.entry.attributes & 0x3F) != kAttrLongName && (f.entry.attributes & kAttrVolumeLabel) != 0) {
            labels.push_back(f);
        }
    }
    std::vector<BYTE> rootBytes;
    if (!ReadDir(*root, rootBytes)) {
        return false;
    }
    // The root's entry is named first and the boot sector last (its backup after it): a card
    // pulled between holds the new name where a PC shows it, with the boot sector still saying the
    // volume was not named, which a check settles towards the new name. Named the other way round,
    // the boot sector would claim a name the root does not hold, which a check removes. A label
    // already in place is not written again.
    const bool rootNamed =
        labels.size() == 1 &&
        std::memcmp(&rootBytes[labels.front().shortSlot * kEntrySize], text.data(), 11) == 0;
    if (!rootNamed) {
        std::array<BYTE, 32> entry{};
        std::memcpy(entry.data(), text.data(), text.size());
        entry[11] = kAttrVolumeLabel;
        StampEntry(entry.data());
        Put16(&entry[14], 0);
        Put16(&entry[16], 0);
        Put16(&entry[18], 0);
        // An old label entry is renamed in place; a second one (damage) goes after it.
        std::optional<std::size_t> slot;
        if (!labels.empty()) {
            slot = labels.front().shortSlot;
        } else {
            slot = FreeSlots(*root, 1);
        }
        if (!slot || !WriteDirSlot(*root, *slot, entry)) {
            return false;
        }
        for (std::size_t i = 1; i < labels.size(); ++i) {
            if (!RemoveFound(*root, labels[i])) {
                return false;
            }
        }
    }
    const std::size_t labelOffset = m_type == FatType::Fat32 ? 71 : 43;
    std::vector<DWORD> bootSectors{0};
    if (m_backupBootSector != 0 && m_backupBootSector < m_reservedSectors) {
        bootSectors.push_back(m_backupBootSector);
    }
    for (DWORD sector : bootSectors) {
        BYTE boot[RAW_SECTOR_SIZE];
        if (!m_drive->ReadSector(m_first + sector, boot)) {
            return FailDrive();
        }
        if (std::memcmp(boot + labelOffset, text.data(), text.size()) == 0) {
            continue;
        }
        std::memcpy(boot + labelOffset, text.data(), text.size());
        if (PutSectors(m_first + sector, 1, boot) != RAW_WRITE_DONE) {
            return FailDrive();
        }
    }
    return Flush();
}

std::string CFatVolume::GetLabel() {
    const auto root = ResolveDir("");
    if (!root) {
        return {};
    }
    for (const Found& f : Entries(*root)) {
        if ((f.entry.attributes & 0x3F) != kAttrLongName && (f.entry.attributes & kAttrVolumeLabel) != 0) {
            std::vector<BYTE> bytes;
            ReadDir(*root, bytes);
            std::string label(reinterpret_cast<const char*>(&bytes[f.shortSlot * kEntrySize]), 11);
            while (!label.empty() && label.back() == ' ') {
                label.pop_back();
            }
            return label;
        }
    }
    return {};
}

bool CFatVolume::WriteDirtyFat(bool backwards) {
    // The first copy whole before the second: a card pulled between them holds two intact FATs
    // that differ, of which a check takes the first, never a FAT half of one and half of the other.
    for (DWORD copy = 0; copy < m_fatCount; ++copy) {
        for (DWORD n = 0; n < m_fatUsedSectors; ++n) {
            const DWORD i = backwards ? m_fatUsedSectors - 1 - n : n;
            if (!m_dirtyFat[i]) {
                continue;
            }
            const std::uint64_t sector = m_first + m_reservedSectors + std::uint64_t(copy) * m_fatSectors + i;
            if (PutSectors(sector, 1, &m_fat[std::size_t(i) * RAW_SECTOR_SIZE]) != RAW_WRITE_DONE) {
                return FailDrive();
            }
        }
    }
    std::fill(m_dirtyFat.begin(), m_dirtyFat.end(), false);
    return true;
}

bool CFatVolume::Flush() {
    return FlushFat(false);
}

bool CFatVolume::FlushFat(bool backwards) {
    if (m_type == FatType::None) {
        return Fail(SysStatus::NotADrive);
    }
    if (!WriteDirtyFat(backwards)) {
        return false;
    }
    // Clusters a failed growth took: given back only now that no chain on the card points to them.
    if (!m_releaseAfterFlush.empty()) {
        for (DWORD cluster : m_releaseAfterFlush) {
            SetEntry(cluster, 0);
        }
        m_releaseAfterFlush.clear();
        if (!WriteDirtyFat()) {
            return false;
        }
    }
    if (m_type != FatType::Fat32 || m_fsInfoSector == 0 || m_fsInfoSector >= m_reservedSectors) {
        return true;
    }
    const DWORD free = GetFreeClusterCount();
    DWORD next = 2;
    while (next < m_clusterCount + 2 && GetEntry(next) != 0) {
        ++next;
    }
    for (DWORD sector :
         {m_fsInfoSector, m_backupBootSector != 0 ? m_backupBootSector + m_fsInfoSector : 0u}) {
        if (sector == 0 || sector >= m_reservedSectors) {
            continue;
        }
        BYTE info[RAW_SECTOR_SIZE];
        if (!m_drive->ReadSector(m_first + sector, info)) {
            return FailDrive();
        }
        if (Get32(info) != 0x41615252 || Get32(info + 484) != 0x61417272) {
            continue;
        }
        Put32(info + 488, free);
        Put32(info + 492, next < m_clusterCount + 2 ? next : 0xFFFFFFFF);
        if (PutSectors(m_first + sector, 1, info) != RAW_WRITE_DONE) {
            return FailDrive();
        }
    }
    return true;
}
