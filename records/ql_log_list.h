// CQLLogList: one log of the raw-layout recorders, a run of log records between a start and an
// end record, possibly stitched together from several pieces (log files or card regions) of the
// same trip, with its start time and duration, and what the log walker found beside the records:
// the history record's time, the region's model and the settings variant the log was read with.
#pragma once

#include "platform/core/ctime.h"
#include "records/log_records.h"
#include "records/unit_array.h"

#include <algorithm>
#include <cstdint>
#include <limits>

class CQLLogList {
public:
    // Tolerance, in seconds, within which a duration taken from record times must agree with
    // the one counted from the samples.
    static constexpr std::int64_t kDurationTolerance = 30;

    // Empty, one sample per second, no time offset, log key 0.
    CQLLogList() = default;

    // Takes both records and empties the file names and the three piece arrays (the time values
    // stay). Returns true.
    bool SetRecords(const CLogRecord& start, const CLogRecord& end);
    // Start time and duration 0, both records cleared, file names and piece arrays emptied, no
    // time offset, no history time, no model and no unread sectors (so that an element used again
    // for the next log carries nothing of the one before). Samples per second, log key, kind, walk
    // sector, settings variant and the time values stay. Returns true.
    bool Clear();
    // Start time and duration from the two records' times. The duration stays only when it is
    // positive and within 30 seconds of the one counted from the samples (sample counters and
    // samples per second); otherwise the counted one replaces it. Looks at the thread's queue
    // first: 2 cancelled, 4 aborted, nothing changed then; otherwise 1.
    int ComputeSpan();
    // Takes in other when it is a piece of the same trip (equal texts of the start records, log
    // key and offset use) that lies before, after or between this element's pieces; true then.
    bool Merge(const CQLLogList& other);

    // The start record's stored time.
    CTime GetStartTimeValue() const { return start_.GetTime(); }
    // The first file name, empty when there is none.
    CString GetFirstName() const;
    // The end record's stored sector number.
    std::int32_t GetEndIndex() const { return end_.GetSectorNumber(); }
    DWORD GetEndSequence() const { return end_.GetSequence(); }

    // Bytes the log occupies on the card: (last sector - first sector + 1) x 512 when its last
    // record lies in a later sector than its first; otherwise (a log that wraps past the end of
    // the log area, or lies in one sector) its records, raised to an even number, x 256.
    std::uint64_t GetByteSize() const;
    const CLogRecord& GetStartRecord() const { return start_; }
    bool HasFileNames() const { return !fileNames_.IsEmpty(); }
    // The first record is a log record found where it says it was (head 0xFFFFE201, tail
    // 0xFFFFE203, its own sector field equal to the sector it was read from).
    bool IsFirstRecordValid() const { return start_.IsE201Record(); }
    std::int32_t GetFirstRecordCheckValue() const { return start_.GetSectorNumber(); }
    const CLogRecord& GetEndRecord() const { return end_; }
    CTime GetStartTime() const { return startTime_; }
    std::int64_t GetDuration() const { return duration_; }

    BYTE GetKind() const { return kind_; }
    void SetKind(BYTE kind) { kind_ = kind; }
    WORD GetSamplesPerSecond() const { return samplesPerSecond_; }
    void SetSamplesPerSecond(WORD samples) { samplesPerSecond_ = samples; }
    // Record times are corrected by offset seconds when use is set.
    void SetTimeOffset(bool use, std::int64_t offset);
    bool UsesTimeOffset() const { return useOffset_ != 0; }
    std::int64_t GetTimeOffset() const { return timeOffset_; }
    std::uint64_t GetLogKey() const { return logKey_; }
    void SetLogKey(std::uint64_t key) { logKey_ = key; }

    // The sector at which the walk that found the log started.
    DWORD GetWalkSector() const { return walkSector_; }
    void SetWalkSector(DWORD sector) { walkSector_ = sector; }
    // The time of the log's history record (with its time offset when it names an area word); 0
    // for a log without one.
    CTime GetHistoryTime() const { return historyTime_; }
    void SetHistoryTime(CTime time) { historyTime_ = time; }
    // The model of the region the log was read from: its number and the model code that goes
    // with it in the log's own table. A number that is not in the table gives false and changes
    // nothing. Number -1 and code 0 until one is set.
    bool SetModel(std::int32_t modelNumber);
    std::int32_t GetModelNumber() const { return modelNumber_; }
    DWORD GetModelCode() const { return modelCode_; }
    // The settings variant the log pass read the log with.
    BYTE GetSettingsVariant() const { return settingsVariant_; }
    void SetSettingsVariant(BYTE variant) { settingsVariant_ = variant; }

    // Adds one piece in log order: its file name, the stored index of its first record, its
    // value and the sequence number of its end record.
    void AddPiece(const CString& fileName, std::int32_t recordIndex, std::int32_t value, DWORD endSequence);
    const CUnitArray<CString>& GetFileNames() const { return fileNames_; }
    const CUnitArray<std::int32_t>& GetRecordIndexes() const { return recordIndexes_; }
    const CUnitArray<std::int32_t>& GetPieceValues() const { return pieceValues_; }
    const CUnitArray<DWORD>& GetEndSequences() const { return endSequences_; }
    CUnitArray<std::int64_t>& GetTimeValues() { return timeValues_; }
    const CUnitArray<std::int64_t>& GetTimeValues() const { return timeValues_; }

    // Sectors of the log that the list's load could not read: the log is listed from the records
    // that could be read, and the user is told which log lacks a part.
    std::uint32_t GetUnreadAtLoad() const { return unreadAtLoad_; }
    void AddUnreadAtLoad(std::uint64_t sectors) {
        unreadAtLoad_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            std::uint64_t{unreadAtLoad_} + sectors, std::numeric_limits<std::uint32_t>::max()));
    }

private:
    // A record's time as this element takes it: offset-corrected when the offset is in use.
    CTime RecordTime(const CLogRecord& record) const;
    // The duration counted from the sample counters of the two records.
    DWORD CountedDuration() const;
    // Inserts other's first piece (its first file name and piece value, its start record's
    // stored index and its end record's sequence number) at index of the four piece arrays, or
    // at their ends when index is negative.
    void InsertPieceOf(const CQLLogList& other, int index);

    BYTE kind_ = 0;
    CLogRecord start_;
    CLogRecord end_;
    CTime startTime_;
    std::int64_t duration_ = 0;
    WORD samplesPerSecond_ = 1;
    std::int32_t useOffset_ = 0;
    std::int64_t timeOffset_ = 0;
    std::uint64_t logKey_ = 0;
    DWORD walkSector_ = 0;
    CTime historyTime_;
    std::int32_t modelNumber_ = -1;
    DWORD modelCode_ = 0;
    BYTE settingsVariant_ = 0;
    CUnitArray<CString> fileNames_;
    CUnitArray<std::int32_t> recordIndexes_;
    CUnitArray<std::int32_t> pieceValues_;
    CUnitArray<DWORD> endSequences_;
    CUnitArray<std::int64_t> timeValues_;
    std::uint32_t unreadAtLoad_ = 0;
};
