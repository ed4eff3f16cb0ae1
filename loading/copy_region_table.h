// CCopyRegionTable: the region table of a folder of PC copies (layout mode 3). Copies are single
// recordings (".qfd" in the sub-folders "normal" and "event") and logs (".qlog" in "log"), each a
// run of consecutive card sectors written into a file. Each copy is read from both ends for the
// card sectors of its first and last records and becomes one region that maps those card sectors to
// file positions; a copy recorded across a wrap of its ring is cut into one region per pass.
// Copies carry no format block: the first copy that names a model gives the content its model.
//
// Entry for the load dispatch: BuildCopyRegions below (one call per load of a copy folder).
#pragma once

#include "loading/card_region.h"
#include "loading/region_scan_helpers.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

class CCardReader;
class CCopyFileStream;
class CRawCardData;

class CCopyRegionTable {
public:
    // content: the folder's content; reader: its card volume reader; sector: a 512-byte buffer of
    // the caller; folder: the folder of copies (the content's source path).
    CCopyRegionTable(CRawCardData& content, CCardReader& reader, std::span<BYTE> sector, CString folder);

    // Reads the copies of "normal", "event" and "log" (in that order, each folder's files in name
    // order) and fills the reader's copy table; afterwards log regions that continue a log ending
    // in mid-sector are joined. 1 done (also for a folder without copies), 2 cancelled, 4 aborted;
    // regions already entered stay.
    BYTE BuildCopyRegions();

    // One copy of a recording: 1 when the file was read (with or without a region), 2 / 4 when
    // cancelled or aborted before its region was entered.
    BYTE ReadRecordingCopy(const CString& path);
    // One copy of a log, with the same results.
    BYTE ReadLogCopy(const CString& path);

    // Whether a copy's file name carries the copy's time stamp: 14 digits right before the
    // extension (of extensionLength characters with its dot), or 14 digits followed by any 6
    // characters there.
    static bool IsCopyFileName(std::string_view name, std::size_t extensionLength);

    // Runs before every cancel check (tests post a cancel from it).
    void SetCancelHook(std::function<void()> hook) { m_cancel.SetHook(std::move(hook)); }

private:
    // Walks back from the stream's position, at most 32 sectors, to a sector that holds a log
    // record in either half; adds the sectors passed over to counter. 1, or 2 / 4.
    BYTE StepBackToLogRecord(CCopyFileStream& stream, DWORD& counter);
    // What a copy reader found: the fields of its region.
    struct Found {
        CString path;
        DWORD first = 0;
        DWORD last = 0;
        DWORD passNumber = 0;
        DWORD endPassNumber = 0;
        BYTE formatId = 0;
        DWORD areaWord = 0;
        DWORD firstOrder = kNoOrderValue;
        DWORD secondOrder = kNoOrderValue;
        CString name;
        CString secondName;
        BYTE regionClass = 0;
        int modelNumber = 0;
        BYTE key = 0;
        std::int64_t byteOffset = 0;
    };
    // Enters a copy's region (the model of a copy without a known model code from its second
    // name), cut at its pass boundaries first when its records belong to more than one pass. 1, or
    // 2 / 4 when the cut was cancelled (nothing entered then).
    BYTE EnterCopyRegion(Found found);

    CRawCardData& m_content;
    CCardReader& m_reader;
    std::span<BYTE> m_sector;
    CString m_folder;
    CRegionScanCancel m_cancel;
};

// The region builder of source kind 3 for the load dispatch: the copies of the folder named by the
// content's source path, as CCopyRegionTable::BuildCopyRegions. The hook runs before every cancel
// check.
BYTE BuildCopyRegions(CRawCardData& content, CCardReader& reader, std::span<BYTE> sector,
                      std::function<void()> cancelHook = {});
