// ST_VSD_INF: one region of the card volume reader, a run of card sectors of one recorded area
// that lies in one file (the card's drive, a backup image or a PC copy) at a byte offset.
// CCardStream: an open file of the reader with the region it stands on.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/raw_drive.h"
#include "platform/core/types.h"

#include <cstdint>

// Region classes as the builders give them.
constexpr BYTE kRegionClassNormal = 1;
constexpr BYTE kRegionClassEvent = 2;
constexpr BYTE kRegionClassLog = 4;

// The key byte of regions whose sector range is exact (the card's own regions, copy regions that
// were cut to their records); also the key under which backup image headers are read unscrambled.
constexpr BYTE kExactRegionKey = 122;

// Flag bits of a region.
constexpr BYTE kRegionFlagHalfOrOverlap = 0x01; // log region starting mid-sector, or overlapping copy
constexpr BYTE kRegionFlagSplitLog = 0x02;
constexpr BYTE kRegionFlagNoShiftAfter = 0x04;
constexpr BYTE kRegionFlagNoShiftBefore = 0x08;
// Backup images: the region's run of the image reaches the last sector of its ring, or begins at its
// first sector. Only such runs hold the two parts of an area over the ring's end: a run of a whole
// recording before the ring's end, followed by unused sectors, goes on nowhere.
constexpr BYTE kRegionFlagRingEnd = 0x10;
constexpr BYTE kRegionFlagRingStart = 0x20;

constexpr DWORD kNoSector = 0xFFFFFFFF;
constexpr DWORD kNoOrderValue = 0xFFFFFFFF;

struct ST_VSD_INF {
    DWORD firstSector = 0;
    DWORD endSector = 0;         // one past the last sector
    std::int64_t byteOffset = 0; // file position = card byte position + byteOffset
    DWORD imageDataStart = 0;    // backup images: where the copied sectors begin in the image
    BYTE key = 0;                // backup images: descrambling key; copies: 122 for exact ranges
    DWORD passNumber = 0;
    BYTE formatId = 0;
    DWORD areaWord = 0;
    DWORD firstOrder = kNoOrderValue;
    DWORD secondOrder = kNoOrderValue;
    CString name;
    CString secondName;
    CString path;
    // Backup images: the image file the region belongs to (path, or the image of its part file).
    CString image;
    // Backup images: the creation time of the backup run that wrote the image (0: not known). The
    // images of one run may share a recording's runs; those of two runs, backups of two moments,
    // hold the same card sectors with what each moment held, never one recording together.
    std::int64_t imageRun = 0;
    BYTE regionClass = 0;
    BYTE flags = 0;
    DWORD modelNumber = 0;

    bool Holds(DWORD sector) const { return sector >= firstSector && sector < endSector; }
    DWORD LastSector() const { return endSector - 1; }
    bool HasFlag(BYTE flag) const { return (flags & flag) != 0; }
    bool SameNamesAs(const ST_VSD_INF& other) const {
        return name == other.name && secondName == other.secondName;
    }
};

// A stream of the reader: the drive or file it has open, the path it was opened from (as the
// regions name it) and the index of the region it stands on. The primary, secondary and tertiary
// streams live in the reader; a decode thread keeps one of its own for ReadSectorVia.
struct CCardStream {
    CRawDrive handle;
    CString path;
    int region = 0;

    bool IsOpen() const { return handle.IsOpen(); }
    void Close() {
        handle.Close();
        path.Empty();
    }
};
