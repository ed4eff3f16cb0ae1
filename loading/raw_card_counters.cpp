// The record counters a loaded raw-layout card stands at.
#include "loading/raw_card_data.h"

namespace {

DWORD RecordingCounter(const CUnitArray<CQLRecList>& list, WORD newest, DWORD fallback) {
    // newest is a 1-based position, so 3 means list[2] and 0 means not known. The range test has
    // to come before the indexing, and an entry without areas has no last area to take a sequence
    // number from.
    if (newest == 0 || newest > list.GetSize() || list[newest - 1].GetAreaCount() == 0) {
        return fallback;
    }
    return list[newest - 1].GetLastAreaSequence();
}

} // namespace

bool CRawCardData::GetRecordCounters(DWORD& normal, DWORD& event, DWORD& log) const {
    normal = RecordingCounter(m_normalList, m_newestNormal, m_primary.GetNormalCounter());
    event = RecordingCounter(m_eventList, m_newestEvent, m_primary.GetEventCounter());
    log = m_newestLog == 0 || m_newestLog > m_logList.GetSize() ? m_primary.GetLogCounter()
                                                                : m_logList[m_newestLog - 1].GetEndSequence();
    return true;
}
