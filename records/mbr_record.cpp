/*
 * Splits a master boot record into boot code, partition entries and signature, and writes the same
 * fields back. Parse first turns away sectors that look like a FAT volume's own boot sector, then
 * reads the fields and checks the signature. The entry getters return what was last read and do
 * not check whether that Parse succeeded.
 */
#include "records/mbr_record.h"

#include "platform/core/index_error.h"
#include "records/field_cursor.h"

#include <cstring>

namespace {

// Does no bounds check, so the caller must first make sure the sector reaches offset + 3.
bool ReadsFat(std::span<const BYTE> sector, std::size_t offset) {
    return std::memcmp(sector.data() + offset, "FAT", 3) == 0;
}

std::size_t CheckedEntry(int entry) {
    if (entry < 0 || entry >= CMbrRecord::kEntryCount) {
        throw CIndexError(entry, CMbrRecord::kEntryCount);
    }
    return static_cast<std::size_t>(entry);
}

} // namespace

bool IsPartitionTableSector(std::span<const BYTE> sector) {
    if (sector.size() < CMbrRecord::kSectorSize) {
        return false;
    }
    // A FAT boot sector can end in the same 55 AA signature, so its type label tells it apart: at
    // byte 54 for FAT12/16, at 82 for FAT32.
    return !ReadsFat(sector, 54) && !ReadsFat(sector, 82);
}

CMbrRecord::CMbrRecord() {
    // The widths give each entry 1 + 3 + 1 + 3 + 4 + 4 = 16 bytes.
    for (int i = 0; i < kEntryCount; ++i) {
        statuses_[i].Allocate(1);
        firstChs_[i].Allocate(3);
        types_[i].Allocate(1);
        lastChs_[i].Allocate(3);
        startSectors_[i].Allocate(4);
        sizes_[i].Allocate(4);
    }
    bootCode_.Allocate(446);
    signature_.Allocate(2);
}

bool CMbrRecord::Parse(std::span<const BYTE> sector) {
    status_ = 0;
    usedPartitions_ = 0;
    if (!IsPartitionTableSector(sector)) {
        return false;
    }
    CFieldReader reader(sector, 0, kSectorSize);
    reader.Read(bootCode_);
    for (int i = 0; i < kEntryCount; ++i) {
        reader.Read(statuses_[i], firstChs_[i], types_[i], lastChs_[i], startSectors_[i], sizes_[i]);
    }
    reader.Read(signature_);
    // On a wrong signature the fields already hold the new bytes, while status and partition count
    // stay 0.
    if (!reader.ok() || !(signature_.GetBytes()[0] == 0x55 && signature_.GetBytes()[1] == 0xAA)) {
        return false;
    }
    status_ = 1;
    // Counting stops at the first zero size: sizes 100, 0, 50 give 1.
    for (int i = 0; i < kEntryCount && sizes_[i].GetValue() != 0; ++i) {
        usedPartitions_ = static_cast<DWORD>(i + 1);
    }
    return true;
}

std::optional<std::size_t> CMbrRecord::Serialize(std::span<BYTE> buffer, std::size_t offset) const {
    CFieldWriter writer(buffer, offset, kSectorSize);
    writer.Write(bootCode_);
    for (int i = 0; i < kEntryCount; ++i) {
        writer.Write(statuses_[i], firstChs_[i], types_[i], lastChs_[i], startSectors_[i], sizes_[i]);
    }
    writer.Write(signature_);
    return writer.Result();
}

BYTE CMbrRecord::GetEntryStatus(int entry) const {
    return statuses_[CheckedEntry(entry)].GetBytes()[0];
}

BYTE CMbrRecord::GetPartitionType(int entry) const {
    return types_[CheckedEntry(entry)].GetBytes()[0];
}

const CUnitTypeVL& CMbrRecord::GetFirstChs(int entry) const {
    return firstChs_[CheckedEntry(entry)];
}

const CUnitTypeVL& CMbrRecord::GetLastChs(int entry) const {
    return lastChs_[CheckedEntry(entry)];
}

const CUnitTypeVL& CMbrRecord::GetStartSector(int entry) const {
    return startSectors_[CheckedEntry(entry)];
}

const CUnitTypeVL& CMbrRecord::GetSectorCount(int entry) const {
    return sizes_[CheckedEntry(entry)];
}
