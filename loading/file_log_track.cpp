/*
 * Loads the chosen logs into a private reader and hands out its indexed samples by number. Load
 * has to run before ReadRecord, which finds no samples in an unfilled reader; GetStartTime needs
 * only the card's log list and the selection.
 */
#include "loading/file_log_track.h"

#include "loading/file_card_data.h"

CFileLogTrack::CFileLogTrack(CFileCardData& card, std::vector<BYTE> selection)
    : m_card(card), m_selection(std::move(selection)) {}

CTime CFileLogTrack::GetStartTime() const {
    const CArray<CFileLogItem>& logs = m_card.GetLogList();
    // Both lists are walked up to the end of the shorter one. The first chosen log in list order
    // decides, even if a later one starts earlier.
    for (std::size_t i = 0; i < m_selection.size() && static_cast<int>(i) < logs.GetSize(); ++i) {
        if (m_selection[i] != 0) {
            return logs.GetAt(static_cast<int>(i)).firstTime;
        }
    }
    return CTime();
}

BYTE CFileLogTrack::Load(HWND progressWindow) {
    WORD chosen = 0;
    const BYTE result = m_card.OpenSelectedLogs(m_reader, m_selection, chosen, progressWindow);
    // Logs that hold no sample (emptied, or nothing in them parses) give no track.
    if (result == 1 && m_reader.GetSampleCount() == 0) {
        return 0;
    }
    return result;
}

bool CFileLogTrack::ReadRecord(DWORD index, LogTrackRecord& record) {
    record = LogTrackRecord{};
    const std::vector<CFileLogReader::Sample>& samples = m_reader.GetSamples();
    if (index >= samples.size()) {
        return false;
    }
    const CFileLogReader::Sample& sample = samples[index];
    record.present = true;
    record.hasPosition = sample.gpsFlag != 0;
    record.time = sample.time;
    record.latitude = sample.latitude;
    record.longitude = sample.longitude;
    record.heading = sample.course;
    record.pulseCount = sample.pulseCount;
    // The index keeps whole km/h; the sentence itself gives the speed to a tenth of a knot.
    record.speedKmh = static_cast<double>(sample.speed);
    // Without a fix, or when the log cannot be read again, the whole km/h set above stays.
    if (record.hasPosition && m_reader.ReadSample(static_cast<int>(index))) {
        record.speedKmh = m_reader.GetSentenceSet().GetSpeedKmh();
    }
    return true;
}
