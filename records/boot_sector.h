// Boot sectors of a card's partitions: CFatBootSector (FAT12/16), CFat32BootSector (FAT32) and
// CBootSector, which tells which of the two a partition's first sector is. The program only
// reads them; the card formatter builds its own sectors.
#pragma once

#include "records/unit_types.h"

#include <span>

// True when the sector's bytes 510..511 read 55 AA.
bool HasBootSignature(std::span<const BYTE> sector);

// The fields both boot sector layouts share up to byte 35.
struct CBootSectorCommon {
    CUnitTypeVL jump;
    CUnitTypeVL oemName;
    CUnitTypeVL bytesPerSector;
    CUnitType sectorsPerCluster;
    CUnitTypeVL reservedSectors;
    CUnitTypeVL numberOfFats;
    CUnitTypeVL rootEntries;
    CUnitTypeVL totalSectors16;
    CUnitType mediaDescriptor;
    CUnitTypeVL sectorsPerFat16;
    CUnitTypeVL sectorsPerTrack;
    CUnitTypeVL numberOfHeads;
    CUnitTypeVL hiddenSectors;
    CUnitTypeVL totalSectors32;
};

class CFatBootSector {
public:
    static constexpr std::size_t kSectorSize = 512;

    // Units without buffers until AllocateFields.
    CFatBootSector() = default;
    // Gives every unit its width and zeroes it (anew on every call).
    void AllocateFields();
    bool HasFields() const { return signature.HasBuffer(); }

    // Copies the sector's fields (allocating them first when needed). True when the sector ends
    // in 55 AA, or when bytes 1..9 read "QL_FORMAT" (the recorder's format block, which begins
    // its second partition). A buffer shorter than a sector is rejected and copies nothing.
    bool Parse(std::span<const BYTE> sector);

    CBootSectorCommon common;
    CUnitType driveNumber;
    CUnitType reserved;
    CUnitType extendedSignature;
    CUnitTypeVL volumeSerial;
    CUnitTypeVL volumeLabel;
    CUnitTypeVL fileSystemType;
    // The signature unit comes before the boot code, although the sector holds the code first.
    CUnitTypeVL signature;
    CUnitTypeVL bootCode;
};

class CFat32BootSector {
public:
    static constexpr std::size_t kSectorSize = 512;

    CFat32BootSector() = default;
    void AllocateFields();
    bool HasFields() const { return signature.HasBuffer(); }

    // Copies the sector's fields (allocating them first when needed); false, nothing copied, for
    // a buffer shorter than a sector. Acceptance is CBootSector's business.
    bool Parse(std::span<const BYTE> sector);

    CBootSectorCommon common;
    CUnitTypeVL sectorsPerFat32;
    CUnitTypeVL extensionFlags;
    CUnitTypeVL fileSystemVersion;
    CUnitTypeVL rootCluster;
    CUnitTypeVL fsInfoSector;
    CUnitTypeVL backupBootSector;
    CUnitTypeVL reserved12;
    CUnitType driveNumber;
    CUnitType reserved;
    CUnitType extendedSignature;
    CUnitTypeVL volumeSerial;
    CUnitTypeVL volumeLabel;
    CUnitTypeVL fileSystemType;
    CUnitTypeVL signature;
    CUnitTypeVL bootCode;
};

class CBootSector {
public:
    enum FatType : BYTE { kNotParsed = 0, kFat16 = 1, kFat32 = 2, kNoBootSector = 255 };

    CBootSector() = default;

    // Parses a partition's first sector. A sector that CFatBootSector rejects gives FAT type 255
    // and false (the valid flag stays). Otherwise the 16-bit sectors-per-FAT field decides: non-zero
    // FAT12/16 (type 1), zero FAT32 (type 2); the sector is kept in the member of that type, the
    // valid flag set, and the result is true.
    bool Parse(std::span<const BYTE> sector);

    FatType GetFatType() const { return fatType_; }
    bool IsValid() const { return valid_ != 0; }
    const CFatBootSector& GetFat16() const { return fat16_; }
    const CFat32BootSector& GetFat32() const { return fat32_; }

private:
    CFatBootSector fat16_;
    CFat32BootSector fat32_;
    FatType fatType_ = kNotParsed;
    BYTE valid_ = 0;
};
