/*
 * Splits a partition's first sector into its FAT fields and decides which FAT layout it has. Each
 * unit's allocated width sets how many bytes it takes from the sector, so the widths and the read
 * order together are the layout. CBootSector tries the FAT12/16 layout first and reads the sector
 * again as FAT32 when the 16-bit FAT size is zero.
 */
#include "records/boot_sector.h"

#include "records/field_cursor.h"

#include <cstring>

namespace {

// The widths add up to 36, so the layout-specific fields start at byte 36. Changing one shifts
// every field read after it.
void AllocateCommon(CBootSectorCommon& c) {
    c.jump.Allocate(3);
    c.oemName.Allocate(8);
    c.bytesPerSector.Allocate(2);
    c.sectorsPerCluster.Allocate(1);
    c.reservedSectors.Allocate(2);
    c.numberOfFats.Allocate(1);
    c.rootEntries.Allocate(2);
    c.totalSectors16.Allocate(2);
    c.mediaDescriptor.Allocate(1);
    c.sectorsPerFat16.Allocate(2);
    c.sectorsPerTrack.Allocate(2);
    c.numberOfHeads.Allocate(2);
    c.hiddenSectors.Allocate(4);
    c.totalSectors32.Allocate(4);
}

void ReadCommon(CFieldReader& reader, CBootSectorCommon& c) {
    reader.Read(c.jump, c.oemName, c.bytesPerSector, c.sectorsPerCluster, c.reservedSectors, c.numberOfFats,
                c.rootEntries, c.totalSectors16, c.mediaDescriptor, c.sectorsPerFat16, c.sectorsPerTrack,
                c.numberOfHeads, c.hiddenSectors, c.totalSectors32);
}

// Bytes 1..9 of the recorder's format block read "QL_FORMAT".
bool IsFormatBlock(std::span<const BYTE> sector) {
    // Reads bytes 1..9 without a length check; the caller must have made sure of the sector size.
    return std::memcmp(sector.data() + 1, "QL_FORMAT", 9) == 0;
}

} // namespace

bool HasBootSignature(std::span<const BYTE> sector) {
    return sector.size() >= 512 && sector[510] == 0x55 && sector[511] == 0xAA;
}

void CFatBootSector::AllocateFields() {
    AllocateCommon(common);
    driveNumber.Allocate(1);
    reserved.Allocate(1);
    extendedSignature.Allocate(1);
    volumeSerial.Allocate(4);
    volumeLabel.Allocate(11);
    fileSystemType.Allocate(8);
    signature.Allocate(2);
    // The fields before the boot code end at byte 62, and 62 + 448 = 510, where the signature
    // starts.
    bootCode.Allocate(448);
}

bool CFatBootSector::Parse(std::span<const BYTE> sector) {
    if (sector.size() < kSectorSize) {
        return false;
    }
    if (!HasFields()) {
        AllocateFields();
    }
    CFieldReader reader(sector, 0, kSectorSize);
    ReadCommon(reader, common);
    reader.Read(driveNumber, reserved, extendedSignature, volumeSerial, volumeLabel, fileSystemType, bootCode,
                signature);
    // The fields have been copied by now, so a false answer here still leaves the rejected
    // sector's values in the object.
    return reader.ok() && (HasBootSignature(sector) || IsFormatBlock(sector));
}

void CFat32BootSector::AllocateFields() {
    AllocateCommon(common);
    sectorsPerFat32.Allocate(4);
    extensionFlags.Allocate(2);
    fileSystemVersion.Allocate(2);
    rootCluster.Allocate(4);
    fsInfoSector.Allocate(2);
    backupBootSector.Allocate(2);
    reserved12.Allocate(12);
    driveNumber.Allocate(1);
    reserved.Allocate(1);
    extendedSignature.Allocate(1);
    volumeSerial.Allocate(4);
    volumeLabel.Allocate(11);
    fileSystemType.Allocate(8);
    signature.Allocate(2);
    // The extension brings the fields to byte 90 before the boot code, and 90 + 420 = 510 again
    // leaves the last two bytes for the signature.
    bootCode.Allocate(420);
}

bool CFat32BootSector::Parse(std::span<const BYTE> sector) {
    if (sector.size() < kSectorSize) {
        return false;
    }
    if (!HasFields()) {
        AllocateFields();
    }
    CFieldReader reader(sector, 0, kSectorSize);
    ReadCommon(reader, common);
    reader.Read(sectorsPerFat32, extensionFlags, fileSystemVersion, rootCluster, fsInfoSector,
                backupBootSector, reserved12, driveNumber, reserved, extendedSignature, volumeSerial,
                volumeLabel, fileSystemType, bootCode, signature);
    return reader.ok();
}

bool CBootSector::Parse(std::span<const BYTE> sector) {
    // Parsing into a local probe keeps a rejected sector from overwriting fat16_. IsValid may
    // still be true from an earlier parse, so go by the result or the FAT type.
    CFatBootSector probe;
    if (!probe.Parse(sector)) {
        fatType_ = kNoBootSector;
        return false;
    }
    valid_ = 0;
    if (probe.common.sectorsPerFat16.GetValue() != 0) {
        fatType_ = kFat16;
        fat16_ = probe;
    } else {
        fatType_ = kFat32;
        // The probe read the bytes from 36 on in the FAT12/16 layout, so the sector is parsed
        // anew. The probe has already checked its length.
        fat32_.Parse(sector);
    }
    valid_ = 1;
    return true;
}
