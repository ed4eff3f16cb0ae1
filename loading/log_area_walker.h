// CLogAreaWalker: builds one log of the log list from the log area of a raw-layout source. Every
// sector of the area holds two 256-byte records; a log is a run of log records with growing
// record numbers, each naming the sector of the log's first record and carrying five levels of
// back pointers, with a history record after its first record. Given the sector at which a log
// pass expects the end of a log, the walker finds the log's last record, its first record (where
// the last one says, else by the back pointers, else sector by sector) and its history record.
// Reads go only through the card volume reader; the searches look for cancel and abort.
#pragma once

#include "loading/region_scan_helpers.h"
#include "platform/core/types.h"
#include "records/log_records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class CCardReader;
class CQLLogList;
struct ST_VSD_INF;

class CLogAreaWalker {
public:
    static constexpr BYTE kNoLog = 0;
    static constexpr BYTE kLogBuilt = 1;

    // reader: the card volume reader in the source's layout mode; buffer: the caller's 512-byte
    // sector buffer.
    CLogAreaWalker(CCardReader& reader, std::span<BYTE> buffer);

    // Builds the log that ends at or shortly before lba into log (cleared first, whatever the
    // result): its records and piece, the walk sector lba, the region's model, settingsVariant
    // and what its history record says. passCounter is the lowest acceptable pass number; it,
    // formatId and areaWord choose the region of every read. With endInFirstHalf the second half
    // of lba belongs to the log after this one (its first record), and the log's last record is
    // looked for in lba's first half and below. 1 built, 0 none, 2 / 4 cancelled / aborted.
    BYTE WalkLogArea(DWORD lba, DWORD passCounter, BYTE formatId, DWORD areaWord, BYTE settingsVariant,
                     CQLLogList& log, bool endInFirstHalf = false);
    // The log built last begins in the second half of its first sector: the first half holds the
    // last record of the log before it.
    bool StartsInSecondHalf() const { return m_startSecondHalf; }
    // The first record of the log whose records lie at and below lba, by the back pointers. 1
    // with the record in out, 0 none, 2 / 4 cancelled / aborted.
    BYTE FindFirstLogRecord(DWORD lba, DWORD passCounter, BYTE formatId, DWORD areaWord, CLogRecord& out);
    // The same sector by sector from lba downwards (at most 2048 sectors without a record of the
    // log). 1 with the record in out, 0 none, 2 / 4 cancelled / aborted.
    BYTE ScanBackForFirstLogRecord(DWORD lba, DWORD passCounter, BYTE formatId, DWORD areaWord,
                                   CLogRecord& out);

    // Runs before every cancel check (tests post a cancel from it).
    void SetCancelHook(std::function<void()> hook) { m_cancel.SetHook(std::move(hook)); }

private:
    using Sector = std::array<BYTE, 512>;

    bool Read(DWORD sector, DWORD pass, BYTE formatId, DWORD areaWord);
    const ST_VSD_INF* CurrentRegion() const;
    // The file position after reading sector, within its file's data; empty without a region.
    std::optional<std::int64_t> PositionAfter(DWORD sector) const;
    // Layout mode 1, or the sector read last is not its file's first: a failed read is then no
    // file boundary.
    bool PastFileStart() const;
    std::span<const BYTE> Half(int half) const;
    static std::span<const BYTE> HalfOf(const Sector& sector, int half);
    // The record of the log (first-record sector first, record number below current's) at probe in
    // the pass before pass, into earlier; false when that pass holds none there.
    bool FollowIntoPreviousPass(DWORD probe, DWORD pass, BYTE formatId, DWORD areaWord, DWORD first,
                                const CLogRecord& current, CLogRecord& earlier);
    // Parses a half as a log record kept with its sector; the result is valid for (pass, format).
    static bool ParseValid(std::span<const BYTE> half, DWORD sector, DWORD pass, BYTE formatId,
                           CLogRecord& record);

    CCardReader& m_reader;
    std::span<BYTE> m_buffer;
    CRegionScanCancel m_cancel;
    // The sector read last (a failed read leaves the buffer undefined) and its number.
    Sector m_last{};
    DWORD m_lastSector = 0xFFFFFFFF;
    bool m_startSecondHalf = false;
};
