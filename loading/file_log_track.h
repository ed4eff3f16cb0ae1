// CFileLogTrack: the samples of chosen GPS logs of a file-layout card or folder, indexed by a log
// reader of its own (the data set's reader, which playback uses, is left alone).
#pragma once

#include "loading/file_log_reader.h"
#include "loading/log_track.h"

#include <vector>

class CFileCardData;

class CFileLogTrack : public ILogTrack {
public:
    // selection: one byte per entry of the card's log list, not 0 for a chosen log.
    CFileLogTrack(CFileCardData& card, std::vector<BYTE> selection);

    BYTE Load(HWND progressWindow) override;
    DWORD GetRecordCount() const override { return static_cast<DWORD>(m_reader.GetSampleCount()); }
    bool ReadRecord(DWORD index, LogTrackRecord& record) override;
    CTime GetStartTime() const override;
    // The log samples carry no pulse speed of their own for the track.
    BYTE GetPulseDivisor() const override { return 0; }

private:
    CFileCardData& m_card;
    std::vector<BYTE> m_selection;
    CFileLogReader m_reader;
};
