// CCardRegionTable: the region table of a raw-layout card read by sectors (layout mode 1). It reads
// the card's partition table and management area into the content, opens the card in the card
// volume reader and scans the normal, event and log areas: each scan decides whether its ring holds
// records newer than the ring's pass counter, whether the recorder has wrapped around it, and enters
// one region per contiguous stretch of records, the older stretch first.
//
// Entry for the load dispatch: BuildCardRegions below (one call per load of a card).
#pragma once

#include "loading/damaged_run_reader.h"
#include "loading/region_scan_helpers.h"
#include "loading/unread_sectors.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "records/log_records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class CCardReader;
class CRawCardData;

// Why a card's structures could not be used; kNone when they could.
enum class CardStructureFault : BYTE {
    kNone,
    kNoCard,          // the card behind the path cannot be opened
    kPartitionTable,  // no valid partition table with the recorder area as its second partition
    kBootSector,      // a partition's first sector is no boot sector (nor a format block)
    kFormatBlock,     // the format block or its mirror is missing, or its block sets do not fit
    kChecksum,        // the block set fails the checksum
    kReaderNotOpened, // the card volume reader cannot open the card
};

class CCardRegionTable {
public:
    // content: the card's content, whose source path names the card; reader: the content's card
    // volume reader; sector: a 512-byte buffer of the caller; roots: where mount points and block
    // devices are resolved.
    CCardRegionTable(CRawCardData& content, CCardReader& reader, std::span<BYTE> sector,
                     SystemRoots roots = {});

    // Reads the card and fills the reader's card table. 1 done (zero or more regions entered), 0 the
    // card's structures are unusable (GetFault says which; no region entered), 2 cancelled, 4
    // aborted. Posts progress 10, 20 and 40 to the progress window.
    BYTE BuildCardRegions(HWND progressWindow);
    CardStructureFault GetFault() const { return m_fault; }

    // One recording ring [first, last] of the open card: 1 scanned (zero, one or two regions), 0 a
    // read failed or the end of the data was not found, 2 / 4 cancelled / aborted.
    BYTE ScanRecordingArea(const CString& path, DWORD first, DWORD last, DWORD passCounter, BYTE formatId,
                           int modelNumber);
    // The log ring [first, last] of the open card, with the same results.
    BYTE ScanLogArea(const CString& path, DWORD first, DWORD last, DWORD passCounter, BYTE formatId,
                     int modelNumber);

    // Runs before every cancel check (tests post a cancel from it).
    void SetCancelHook(std::function<void()> hook) { m_cancel.SetHook(std::move(hook)); }

private:
    // The ring being scanned and the identity its regions get.
    struct Ring {
        CString path;
        DWORD first = 0;
        DWORD last = 0;
        DWORD passCounter = 0;
        BYTE formatId = 0;
        int modelNumber = 0;
        bool Holds(std::uint64_t sector) const { return sector >= first && sector <= last; }
    };

    BYTE ReadStructures();
    bool SetRing(const CString& path, DWORD first, DWORD last, DWORD passCounter, BYTE formatId,
                 int modelNumber);
    // One sector of the ring into the caller's buffer; false outside the ring or on a failed read.
    bool ReadRingSector(std::uint64_t sector);
    bool ReadRingSector(std::uint64_t sector, std::span<BYTE> buffer);
    // One sector of the ring into the caller's buffer for a search that steps over what it cannot
    // use: a sector the drive cannot read reads as zeros, no record. False only outside the ring.
    // A walk that steps sector by sector into damage reads a bounded number of them: after failed
    // reads of neighbouring sectors many times in a row, the stretch's end in the walk's direction
    // is found by probes (MarkDeadStretch), and the sectors before it read as zeros unread.
    bool ReadRingSectorOrNothing(std::uint64_t sector);
    void MarkDeadStretch(std::uint64_t bad, bool down);
    // count sectors from first into the window, through the damaged-run reader: a sector the drive
    // cannot read stays zero, which no search takes for a record, and the sectors around it are
    // judged as read. False when none could be read or the job was stopped (stop then holds 2 or 4).
    bool ReadRingWindow(std::uint64_t first, DWORD count, BYTE& stop);
    CDamagedRunReader::Read ReadRingRun(std::uint64_t first, DWORD count, std::span<BYTE> bytes);
    // Whether a sector of [first, first + count) is one the drive failed on (or one inside a
    // stretch probed past) earlier in this open: the searches of a ring come back to the same
    // sectors, and a failed read can cost a worn card's reader a second or two.
    bool KnownUnreadable(std::uint64_t first, std::uint64_t count) const;
    // What a sector of the ring holds of the card's format: a start header, another chunk header
    // or frame block (with its pass), or nothing; unreadable is set when the drive cannot read it.
    enum class RingRecord { kNone, kStart, kOther };
    RingRecord RingRecordIn(std::span<const BYTE> sector, std::uint64_t& pass) const;
    // The first record from the ring's start (RingRecordIn), passing what the drive cannot read
    // there; kNone when none was found near it. unreadable is set when a sector failed. False
    // when the job was stopped (stopped then holds 2 or 4).
    bool FindRingStartRecord(RingRecord& record, DWORD& at, std::uint64_t& pass, bool& unreadable,
                             BYTE& stopped);

    // The recording scan.
    BYTE FindLastFrameTail(DWORD lo, DWORD hi, DWORD& tail);
    BYTE FindEndAfterTail(DWORD tail, DWORD hi, DWORD& end);
    // From the first record after the ring's start (from), which damage may have pushed on.
    BYTE FindWrapPoint(DWORD from, DWORD& newestHead, DWORD& previousEnd);
    BYTE FindPreviousPassEnd(DWORD newestHead, DWORD previousPass, DWORD& previousEnd);
    BYTE FindOldestFrame(DWORD newestHead, DWORD previousEnd, DWORD& oldestHead);
    BYTE FindNewestEnd(DWORD oldestHead, DWORD& newestEnd);
    // The region of the records around first to last; fromRingStart: it begins at the ring's first
    // sector, whatever the start search found (damage there took the pass's first records);
    // toRingEnd: it ends at the ring's last sector, whatever the end search found (damage there
    // took the pass's last records).
    BYTE EnterRecordingRegion(DWORD first, DWORD last, bool fromRingStart = false, bool toRingEnd = false);

    // The log scan.
    BYTE FindLastLogRecord(CLogRecord& out);
    BYTE FindOldestLogRecord(CLogRecord& out);
    BYTE EnterLogRegion(DWORD first, DWORD start, DWORD passNumber, BYTE formatId);

    CRawCardData& m_content;
    CCardReader& m_reader;
    std::span<BYTE> m_sector;
    SystemRoots m_roots;
    CRegionScanCancel m_cancel;
    CardStructureFault m_fault = CardStructureFault::kNone;
    Ring m_ring;
    // Rings whose place in the area table cannot be read (SetRing).
    int m_unreadableAreas = 0;
    std::vector<BYTE> m_window;
    std::vector<bool> m_windowUnreadable;
    // The walks' run of failed reads of neighbouring sectors, and the stretch of the ring known to
    // be unreadable once a run was probed past.
    struct DeadStretch {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
    };
    int m_walkFailedRun = 0;
    std::uint64_t m_lastWalkFailure = 0;
    std::optional<DeadStretch> m_deadStretch;
    // The card sectors known to be unreadable (KnownUnreadable), for the whole open.
    CSectorRuns m_unreadable;
    // Reads every window of the scans: its count of failed reads in a row and its budget hold for
    // the whole card, so a dying card costs a bounded number of reads however often a search lands
    // in its dead stretch.
    CDamagedRunReader m_runReader;
};

// The region builder of source kind 1 for the load dispatch: reads the card named by the content's
// source path into the content and the reader's card table, as CCardRegionTable::BuildCardRegions.
// The fault, when asked for, says why a result 0 came. The hook runs before every cancel check.
BYTE BuildCardRegions(CRawCardData& content, HWND progressWindow, CCardReader& reader, std::span<BYTE> sector,
                      CardStructureFault* fault = nullptr, std::function<void()> cancelHook = {});
