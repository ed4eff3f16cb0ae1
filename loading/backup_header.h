// CBackupHeader: the reading side of a backup image's header and entry table. The header (48
// bytes, never scrambled) names the image and its selector; the table maps every run of card
// bytes that the image holds to its position in the image or in one of its continuation files.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "records/date_time_units.h"
#include "records/unit_types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CBackupHeader {
public:
    static constexpr const char* kMagicText = "ZMQBACKUP___";
    static constexpr std::size_t kMagicLength = 12;
    static constexpr std::size_t kHeaderSize = 48;
    // Bytes of the header that Parse reads.
    static constexpr std::size_t kParsedSize = 40;
    static constexpr std::size_t kEntrySize = 32;
    // The most entries a table may have; a larger count is a corrupt header, not a table to
    // allocate (a 32 GB card holds far fewer recorded areas).
    static constexpr std::uint64_t kMaxEntries = 1u << 20;

    // Zeroed magic, version 0, time zero, the reserved selector, counts 0, no table, no path.
    CBackupHeader();
    CBackupHeader(const CBackupHeader&) = delete;
    CBackupHeader& operator=(const CBackupHeader&) = delete;

    // Copies the header fields from the image's first bytes. True when the magic is
    // "ZMQBACKUP___"; the entry count is then taken from the header (its low 32 bits). A
    // mismatch, or a buffer shorter than the parsed header, gives false with the entry count
    // unchanged.
    bool Parse(std::span<const BYTE> buffer);

    // Keeps the image path and allocates the table for the entry count (an earlier table is
    // released). False, with nothing allocated, when the header's count exceeds kMaxEntries or
    // when the table would not fit into the image file at path.
    bool PrepareEntryTable(const CString& imagePath);
    // The same for the path kept already.
    bool AllocateEntryTable();
    // Fills the table from its bytes, already descrambled, starting at the table's first byte.
    // False without an allocated table or when the buffer is shorter than the table.
    bool ParseEntryTable(std::span<const BYTE> table);

    // Reads the header and the descrambled table of the image file at path, as every reader of
    // backup images does. False when the file cannot be read, is not a backup image or holds a
    // table that does not fit into it.
    bool ReadImage(const CString& imagePath);

    DWORD GetEntryCount() const { return m_entryCount; }
    WORD GetPartCount() const { return m_partCount; }
    CString GetMagic() const { return m_magic.GetText(); }
    DWORD GetVersion() const { return m_version.GetValue(); }
    const CDateTimeMN& GetCreationTime() const { return m_creationTime; }
    BYTE GetSelectorByte() const { return m_selector.GetValue(); }
    std::uint64_t GetStoredEntryCount() const { return m_entryCountField.GetValue(); }
    std::uint64_t GetImageLength() const { return m_imageLength.GetValue(); }
    const CString& GetImagePath() const { return m_imagePath; }
    bool HasEntryTable() const { return m_tablesAllocated; }

    // Entry i's fields. An index outside the table throws CIndexError.
    std::uint64_t GetEntrySourceStart(WORD i) const;
    std::uint64_t GetEntrySourceEnd(WORD i) const;
    // The file offset field as stored: the part number in its top byte.
    std::uint64_t GetEntryFileOffsetField(WORD i) const;
    // The file offset without the part number, and the part number alone.
    std::uint64_t GetEntryFileOffset(WORD i) const;
    BYTE GetEntryPartNumber(WORD i) const;
    std::uint64_t GetEntryLength(WORD i) const;
    // (file offset without the part number) - source start.
    std::int64_t GetEntryDelta(WORD i) const;
    // Entry 1's file offset field (the primary format block); the table needs two entries.
    std::uint64_t GetEntry1FileOffset() const;
    // Whether entry i describes a run a reader may follow: a non-empty run whose end follows its
    // start by its byte count.
    bool IsEntryConsistent(WORD i) const;

    // 512-byte sectors that the table occupies: ceil(entry count / 16).
    DWORD GetEntryTableSectors() const;

private:
    std::size_t Checked(WORD i) const;
    void ReleaseTable();

    DWORD m_entryCount = 0;
    WORD m_partCount = 0;
    CUnitTypeString m_magic;
    CUnitTypeUInt m_version;
    CDateTimeMN m_creationTime;
    CUnitTypeByte m_selector;
    CUnitTypeULong m_entryCountField;
    CUnitTypeULong m_imageLength;
    std::vector<std::uint64_t> m_sourceStarts;
    std::vector<std::uint64_t> m_sourceEnds;
    std::vector<std::uint64_t> m_fileOffsets;
    std::vector<std::uint64_t> m_lengths;
    std::vector<std::int64_t> m_deltas;
    CString m_imagePath;
    bool m_tablesAllocated = false;
};

// The card's system sectors as one backup image holds them, descrambled: its first sector and the
// head groups of its block sets (entry 0, then (a + 1)(c + 1) sectors from entry 1's place), and
// the tail groups that end with the backward mirror block (the (a + 1)(c + 1) sectors up to the
// last entry's place), with the card places of the primary and the mirror block and the log area
// that the primary block names. Images of one card's backups carry the same bytes; two cards, or
// one card formatted anew between its backups, differ in them.
struct BackupSystemSectors {
    BYTE subBlocks = 0;                    // a
    BYTE copies = 0;                       // c
    std::uint64_t formatBlockPosition = 0; // card byte position of the primary block
    std::uint64_t mirrorBlockPosition = 0; // card byte position of the backward mirror block
    DWORD logAreaFirst = 0;
    DWORD logAreaLast = 0;
    // The recording rings, [first, last] sector each.
    DWORD normalAreaFirst = 0;
    DWORD normalAreaLast = 0;
    DWORD eventAreaFirst = 0;
    DWORD eventAreaLast = 0;
    std::vector<BYTE> head; // (1 + (a + 1)(c + 1)) x 512 bytes
    std::vector<BYTE> tail; // (a + 1)(c + 1) x 512 bytes
    bool operator==(const BackupSystemSectors&) const = default;
};

// Reads the system sectors of the image file at path (following its part files as its table
// names them). False when the file is no backup image or lacks one of its system sectors.
bool ReadBackupSystemSectors(const CString& imagePath, BackupSystemSectors& sectors);

// Whether a file name ends in ".bak" in any case: the recorders' tools name images on file systems
// that ignore case, so an image copied from them may be "B.BAK".
bool HasBackupImageExtension(std::string_view name);
// The file that holds part n (1 and up) of the image at imagePath: "<image>_<n>" with the image's
// own extension, in its case.
std::string BackupPartFileOf(const std::string& imagePath, int part);

// The image file of a file that holds runs of a backup image: the file itself when it is a backup
// image, else, for a part file "<image>_<n>.bak", "<image>.bak" when that is one. Empty when
// neither is.
CString BackupImageOfFile(const CString& path);
