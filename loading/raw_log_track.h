// CRawLogTrack: the records of chosen logs of a raw-layout source, read through the card volume
// reader from the card, a folder of backup images or a folder of PC copies. A log's records lie in
// the log area from its first record's sector to its last record's (over the area's end when the
// log wrapped), two 256-byte records to a sector, beside history records and the records of other
// logs. Each record is placed by its record number; a record counts as the log's when its tags,
// pass, format id and first-record sector say so, whatever file or region it was read from.
#pragma once

#include "loading/log_track.h"
#include "records/ql_log_list.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class CCardReader;
struct ST_VSD_INF;

// Reads count sectors of a log's own files from a card sector on, through the regions of the
// log's layout that hold them (the reader's layout mode is restored after). False when a sector
// lies in none of them or cannot be read; out must hold count x 512 bytes.
bool ReadLogSectors(CCardReader& reader, const CQLLogList& log, DWORD sector, DWORD count,
                    std::span<BYTE> out);

// The first and the last sector of the regions that hold the log's files: the log area as far as
// its copies show it (a copy of a log that wrapped is split where the area ends). False when no
// region holds one of them.
bool LogRegionSpan(const CCardReader& reader, const CQLLogList& log, DWORD& first, DWORD& last);

class CRawLogTrack : public ILogTrack {
public:
    // Sectors read at once.
    static constexpr DWORD kChunkSectors = 2048;
    // Records of all chosen logs together: weeks of driving at two records a second. A log that
    // would take the track past it is not read.
    static constexpr std::uint64_t kMaxRecords = 1u << 22;

    // logs: the chosen logs in drive order (copied). pulsesPerTurn: the card's vehicle pulses per
    // wheel turn; a history record of a log that names a count of its own replaces it.
    CRawLogTrack(CCardReader& reader, std::vector<CQLLogList> logs, BYTE pulsesPerTurn);

    BYTE Load(HWND progressWindow) override;
    DWORD GetRecordCount() const override { return static_cast<DWORD>(m_records.size()); }
    bool ReadRecord(DWORD index, LogTrackRecord& record) override;
    CTime GetStartTime() const override;
    BYTE GetPulseDivisor() const override { return m_nPulseDivisor; }

    // Runs before every cancel check of Load (tests post a cancel from it).
    void SetCancelHook(std::function<void()> hook) { m_cancelHook = std::move(hook); }

private:
    // A run of card sectors [first, end) of one region.
    struct Run {
        int region = 0;
        DWORD first = 0;
        DWORD end = 0;
    };
    // The runs of a log's sectors within the regions that hold its files.
    std::vector<Run> RunsOf(const CQLLogList& log) const;
    // Reads a log's records into m_records from base on; 1, or 2 / 4 when stopped.
    BYTE LoadLog(const CQLLogList& log, std::size_t base, std::size_t count, const std::vector<Run>& runs,
                 std::uint64_t totalSectors, HWND progressWindow);
    // The records of one sector (two halves), and a pulse setting of the log's history record.
    void TakeSector(const CQLLogList& log, std::size_t base, std::size_t count, const BYTE* sector,
                    BYTE& historyPulses, BYTE& historySwitch);
    bool ReadRun(const Run& run, DWORD first, DWORD sectors, std::vector<BYTE>& buffer);
    int PollStop();

    CCardReader& m_reader;
    std::vector<CQLLogList> m_logs;
    BYTE m_nPulseDivisor = 0;
    std::vector<LogTrackRecord> m_records;
    std::uint64_t m_nSectorsRead = 0;
    WPARAM m_nLastPercent = 0;
    std::function<void()> m_cancelHook;
};
