// CMbrRecord: the master boot record in sector 0 of a raw-layout card (boot code, four partition
// entries, signature 55 AA). The loader takes the recorder's area from the second entry.
#pragma once

#include "platform/core/index_error.h"
#include "records/unit_types.h"

#include <array>
#include <optional>
#include <span>

// True when sector 0 is not itself a FAT boot sector: neither bytes 54..56 nor 82..84 read
// "FAT". False for a buffer shorter than a sector.
bool IsPartitionTableSector(std::span<const BYTE> sector);

class CMbrRecord {
public:
    static constexpr std::size_t kSectorSize = 512;
    static constexpr int kEntryCount = 4;

    CMbrRecord();

    // Parses sector 0. True when it is a partition table with the 55 AA signature; then the used
    // partition count covers the entries before the first one of size 0. A sector that is a FAT
    // boot sector keeps the fields as they were; a missing signature leaves the copied fields.
    // Every failure (a buffer shorter than a sector too) gives status 0 and count 0.
    bool Parse(std::span<const BYTE> sector);
    // Writes the 512 bytes (boot code, the four entries, the signature) at offset and returns the
    // offset after them; nothing is written, and the result is empty, when they do not fit.
    std::optional<std::size_t> Serialize(std::span<BYTE> buffer, std::size_t offset) const;

    // 1 when the last parse accepted the sector as a partition table, else 0.
    DWORD GetStatus() const { return status_; }
    DWORD GetUsedPartitionCount() const { return usedPartitions_; }

    // Entry fields, entry 0..3; another index throws CIndexError.
    BYTE GetEntryStatus(int entry) const;
    BYTE GetPartitionType(int entry) const;
    const CUnitTypeVL& GetFirstChs(int entry) const;
    const CUnitTypeVL& GetLastChs(int entry) const;
    const CUnitTypeVL& GetStartSector(int entry) const;
    const CUnitTypeVL& GetSectorCount(int entry) const;
    const CUnitTypeVL& GetBootCode() const { return bootCode_; }
    const CUnitTypeVL& GetSignature() const { return signature_; }

private:
    std::array<CUnitType, kEntryCount> statuses_;
    std::array<CUnitTypeVL, kEntryCount> firstChs_;
    std::array<CUnitType, kEntryCount> types_;
    std::array<CUnitTypeVL, kEntryCount> lastChs_;
    std::array<CUnitTypeVL, kEntryCount> startSectors_;
    std::array<CUnitTypeVL, kEntryCount> sizes_;
    CUnitTypeVL bootCode_;
    CUnitTypeVL signature_;
    DWORD status_ = 0;
    DWORD usedPartitions_ = 0;
};
