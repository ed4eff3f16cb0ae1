// CBackupRegionTable: the region table of a folder of backup images (layout mode 2). Every image
// "*.bak" of the folder is read through the card volume reader: its header and entry table, its
// copies of the card's format block (the first image whose block set passes the checksum lends the
// content its format block), and every entry that holds a recorded area or a run of log records
// becomes one region that maps the entry's card sectors to their place in the image (or in the
// part file "<image>_<n>.bak" that the entry names).
//
// Entry for the load dispatch: BuildBackupRegions below (one call per load of a backup folder).
#pragma once

#include "cardformat/format_sub_block.h"
#include "loading/backup_header.h"
#include "loading/region_scan_helpers.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class CCardReader;
class CRawCardData;
class CFormatBlock;

// The sub-blocks of the format block that a backup folder lent the content, which the content keeps
// beside that block, and the largest sub-block count met in the folder.
struct BackupSettingsImage {
    bool hasSubBlocks = false;
    std::vector<CFormatSubBlock> subBlocks;
    BYTE subBlockCount = 0;
};

class CBackupRegionTable {
public:
    // Backup images with more entries are not read: the entries are counted in 16 bits.
    static constexpr DWORD kMaxImageEntries = 0xFFFF;

    // content: the folder's content; reader: its card volume reader; sector: a 512-byte buffer of
    // the caller; folder: the folder of images (the content's source path).
    CBackupRegionTable(CRawCardData& content, CCardReader& reader, std::span<BYTE> sector, CString folder);

    // Reads every image of the folder and fills the reader's backup table. 0 when the folder holds
    // no "*.bak" (or cannot be read), 1 when every image was visited (images that are no backup
    // image, hold a table that does not fit or fail the checksum are skipped), 2 cancelled, 4
    // aborted; regions already entered stay. Posts progress 95 to the window at the end.
    BYTE BuildBackupRegions(HWND ownerWindow);

    // What the content keeps beside the format block it took from the folder.
    const BackupSettingsImage& GetSettingsImage() const { return m_settings; }
    // Images passed over because they are no usable backup image.
    int GetSkippedImageCount() const { return m_skipped; }
    // The names of those files that are no part file of another image of the folder: images cut
    // short, with a damaged header, table or format block, or that cannot be opened.
    const std::vector<CString>& GetUnreadableImages() const { return m_unreadable; }

    // Runs before every cancel check (tests post a cancel from it).
    void SetCancelHook(std::function<void()> hook) { m_cancel.SetHook(std::move(hook)); }

private:
    // Where an entry's recorded area or log run begins.
    struct Start {
        BYTE regionClass = 0;
        DWORD firstSector = 0;
        DWORD passNumber = 0;
    };
    // What an end search found.
    struct End {
        bool found = false;
        DWORD lastSector = 0;
        DWORD areaWord = 0;
        CString name;
        CString secondName;
    };

    BYTE ReadImage(const CString& imagePath);
    // Makes the file that holds a part of the image the reader's primary source.
    bool OpenPart(BYTE part);
    // One sector of the image at a file position (descrambled), or at a card byte position of an
    // entry; false outside the entry or the file.
    bool ReadFileSector(BYTE part, std::uint64_t filePosition);
    bool ReadEntrySector(WORD entry, std::uint64_t cardPosition);
    bool ReadBlockSet(CFormatBlock& primary, std::vector<CFormatSubBlock>& primarySubs, CFormatBlock& mirror,
                      std::vector<CFormatSubBlock>& mirrorSubs);

    // Lends the content the card's system sectors as this image holds them (entry 0, every block
    // set and mirror); nothing, and false, when the image lacks one of them.
    bool TakeSystemSectors(const CFormatBlock& primary, const std::vector<CFormatSubBlock>& primarySubs,
                           const CFormatBlock& mirror, const std::vector<CFormatSubBlock>& mirrorSubs);
    bool FindStart(WORD entry, Start& start);
    BYTE FindRecordingEnd(WORD entry, const Start& start, End& end);
    bool FindLogEnd(WORD entry, const Start& start, End& end);
    // Steps down over an end-header group of the area that lies at position: takes the main
    // camera's header (whichever place it has) and the group's last sector. Returns the card
    // position of the sector below the group.
    std::uint64_t StepOverEndGroup(WORD entry, std::uint64_t position, const Start& start, End& end);
    void TakeTail(WORD entry, std::uint64_t position, const Start& start, End& end, bool normalAreaWord);
    DWORD PassCounterOf(BYTE regionClass) const;
    // Whether the entry's run reaches the last sector of the ring of its class, or begins at its
    // first sector (kRegionFlagRingEnd, kRegionFlagRingStart).
    BYTE RingFlagsOf(WORD entry, BYTE regionClass) const;
    DWORD EntryFirstSector(WORD entry) const;
    DWORD EntryLastSector(WORD entry) const;

    CRawCardData& m_content;
    CCardReader& m_reader;
    std::span<BYTE> m_sector;
    CString m_folder;
    CRegionScanCancel m_cancel;
    BackupSettingsImage m_settings;
    int m_skipped = 0;
    std::vector<CString> m_unreadable;

    // The image being read.
    CString m_imagePath;
    std::unique_ptr<CBackupHeader> m_header;
    BYTE m_selector = 0;
    BYTE m_openPart = 0xFF;
    BYTE m_formatId = 0;
    int m_modelNumber = -1;
    DWORD m_counters[3] = {0, 0, 0}; // normal, event, log
    // The recording rings of the image's format block, [first, last] sector: normal, event.
    struct Ring {
        DWORD first = 1;
        DWORD last = 0;
    };
    Ring m_rings[2];
};

// The region builder of source kind 2 for the load dispatch: the images of the folder named by the
// content's source path, as CBackupRegionTable::BuildBackupRegions. The content takes the format
// block of the first usable image itself, and the names of the images it could not read; the
// sub-blocks it keeps beside the block come back in settings, when asked for. The hook runs before
// every cancel check.
BYTE BuildBackupRegions(CRawCardData& content, HWND ownerWindow, CCardReader& reader, std::span<BYTE> sector,
                        BackupSettingsImage* settings = nullptr, std::function<void()> cancelHook = {});
