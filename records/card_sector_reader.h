// CCardSectorReader: how the recording scans and the export walk reach the sectors of a
// raw-layout source (the card itself, backup images or PC copies). The card volume reader
// implements it; the scans only name card sector numbers and the area they belong to, and the
// reader finds the region and file that hold them.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t kCardSectorSize = 512;

// The recorded area whose sectors a scan reads: where the area was found and the values of its
// end chunk header that choose its region.
struct CardAreaSource {
    BYTE layoutMode = 0; // 1 the card itself, 2 backup images, 3 PC copies
    CString fileName;    // the region file (card, backup image or PC copy)
    DWORD sequence = 0;  // the end header's sequence number
    BYTE formatId = 0;   // the end header's format id
    DWORD key = 0;       // the end header's time-correction key (the region's area word)
};

class CCardSectorReader {
public:
    enum Result : BYTE {
        kOk = 0,
        kOutOfRange,     // the sector lies outside the source
        kNoRegion,       // no region of the source holds the sector for this area
        kReadFailed,     // the source could not be opened or read
        kBufferTooSmall, // the buffer cannot hold the sectors asked for
    };

    virtual ~CCardSectorReader() = default;

    // Number of 512-byte sectors of the source.
    virtual std::uint64_t GetTotalSectors() const = 0;
    // Makes the region that holds sector for this area current and opens its file; later reads
    // and steps use the area's identity.
    virtual Result SelectArea(const CardAreaSource& area, DWORD sector) = 0;
    // Keeps sector inside the chain of regions that continue the recording, moving it into the
    // neighbouring region when it has left the current one.
    virtual Result StepAcrossRegion(DWORD& sector, DWORD sequence) = 0;
    // Reads count sectors from sector into buffer, which must hold count * 512 bytes.
    virtual Result ReadSectors(DWORD sector, DWORD count, std::span<BYTE> buffer) = 0;
    // The 32-bit tag word of the current region (0xFFFFFFFF when there is none).
    virtual DWORD GetCurrentRegionTag() const = 0;
};
