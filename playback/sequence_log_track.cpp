/*
 * Turns a byte mask over the card's log list into track records read by index. Load builds the
 * shared sequence that ReadRecord then reads from, so it comes first. The start time needs only
 * the mask and the log list and does not depend on Load.
 */
#include "playback/sequence_log_track.h"

#include "loading/raw_card_data.h"
#include "platform/core/job_codes.h"
#include "records/rec_settings.h"

#include <algorithm>

namespace {

constexpr BYTE kBuilt = 1;

} // namespace

CSequenceLogTrack::CSequenceLogTrack(CRawCardData& content, std::vector<BYTE> chosen)
    : m_content(content), m_chosen(std::move(chosen)) {}

BYTE CSequenceLogTrack::Load(HWND progressWindow) {
    m_sequence.Close();
    WORD count = 0;
    const BYTE result = m_content.OpenSelectedLogs(m_sequence, m_chosen, count, progressWindow);
    // A stop keeps its own code, so the caller can tell it from the 0 that means nothing to read.
    if (result == kResultCancelled || result == kResultAborted) {
        return result;
    }
    if (result != kBuilt) {
        return 0;
    }
    // A built sequence can still hold no record at all, so one index with a log position is needed
    // for success.
    for (DWORD i = 0; i < m_sequence.GetCount(); ++i) {
        if (m_sequence.GetLogPos(i) != CPlaySequence::kNone) {
            return kBuilt;
        }
    }
    return 0;
}

// False means only that the index is past the end. A lost record answers true with present false,
// so test present before using the other fields.
bool CSequenceLogTrack::ReadRecord(DWORD index, LogTrackRecord& record) {
    record = LogTrackRecord{};
    if (index >= m_sequence.GetCount()) {
        return false;
    }
    // An index whose record the card lost is part of the drive, without a record.
    if (!m_sequence.ReadFrameRecord(index)) {
        return true;
    }
    const CLogRecord& read = m_sequence.GetCurrentRecord();
    record.present = true;
    record.hasPosition = read.IsGpsValid();
    record.time = read.GetTime();
    record.latitude = read.GetLatitude();
    record.longitude = read.GetLongitude();
    record.speedKmh = read.GetSpeedKmh();
    record.heading = read.GetValue58();
    record.pulseCount = read.GetWord(CLogRecord::kPulseCount);
    record.pulseHundredths = read.GetByte(CLogRecord::kByte171);
    return true;
}

// Takes the first chosen log in list order, without comparing times; with none chosen the time is
// a default CTime.
CTime CSequenceLogTrack::GetStartTime() const {
    const CUnitArray<CQLLogList>& logs = m_content.GetLogList();
    for (int i = 0; i < logs.GetSize() && static_cast<std::size_t>(i) < m_chosen.size(); ++i) {
        if (m_chosen[static_cast<std::size_t>(i)] != 0) {
            return logs.GetAt(i).GetStartTime();
        }
    }
    return CTime();
}

BYTE CSequenceLogTrack::GetPulseDivisor() const {
    if (m_sequence.IsBuilt()) {
        return m_sequence.GetPulseDivisor();
    }
    return m_content.GetPrimaryBlock().GetRecSettings().GetByte(CRecSettings::kPulsesPerTurn);
}
