// CSequenceLogTrack: the records of chosen raw-layout logs for the log conversion, read through a
// history sequence built as the history's playback builds it (CRawCardData::OpenSelectedLogs), so
// that the conversion and playback read the same records: one index per record number, each read
// again with its time (and its log's time offset), position, GPS speed, heading and pulse count.
#pragma once

#include "loading/log_track.h"
#include "playback/play_sequence.h"

#include <vector>

class CRawCardData;

class CSequenceLogTrack : public ILogTrack {
public:
    // chosen: one byte per entry of the content's log list, not 0 for a log of the drive.
    CSequenceLogTrack(CRawCardData& content, std::vector<BYTE> chosen);

    // Builds the sequence: 1 when any record was found; 0 when no log is chosen, a chosen log
    // cannot be played or no record could be read (a lost source too); 2 or 4 when stopped.
    BYTE Load(HWND progressWindow) override;
    DWORD GetRecordCount() const override { return m_sequence.GetCount(); }
    bool ReadRecord(DWORD index, LogTrackRecord& record) override;
    CTime GetStartTime() const override;
    // The sequence's divisor after Load (a log's history record may name its own, or none), the
    // card's before.
    BYTE GetPulseDivisor() const override;

private:
    CRawCardData& m_content;
    std::vector<BYTE> m_chosen;
    CPlaySequence m_sequence;
};
