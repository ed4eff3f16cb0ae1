// CRawCardData: opening the ticked logs as one continuous sequence. The logs are checked before
// the sequence sizes anything by their record numbers: a log whose last record number lies below
// its first, or that claims more records than its parts' sectors hold (two to a sector), cannot be
// played.
#include "loading/card_reader.h"
#include "loading/log_parts.h"
#include "loading/log_sequence_builder.h"
#include "loading/raw_card_data.h"

#include <vector>

namespace {

// The model whose PC copies hold no further camera.
constexpr std::int32_t kSingleCameraCopyModel = 51;

} // namespace

BYTE CRawCardData::OpenSelectedLogs(ILogSequenceBuilder& sequence, std::span<const BYTE> flags, WORD& count,
                                    HWND owner) {
    if (m_logList.IsEmpty()) {
        return 0;
    }
    std::vector<CQLLogList> chosen;
    for (int i = 0; i < m_logList.GetSize() && static_cast<std::size_t>(i) < flags.size(); ++i) {
        if (flags[static_cast<std::size_t>(i)] != 0) {
            chosen.push_back(m_logList[i]);
        }
    }
    count = static_cast<WORD>(std::min<std::size_t>(chosen.size(), 0xFFFF));
    if (chosen.empty() || chosen.size() > 0xFFFF || m_reader == nullptr) {
        return 0;
    }
    std::uint64_t total = 0;
    for (const CQLLogList& log : chosen) {
        const DWORD first = log.GetStartRecord().GetSampleCounter();
        const DWORD last = log.GetEndRecord().GetSampleCounter();
        if (last < first) {
            return 0;
        }
        if (log.GetKind() != 0) {
            m_reader->SetLayoutMode(log.GetKind());
        }
        const std::uint64_t records = std::uint64_t{last} - first + 1;
        const std::uint64_t sectors = LogPartSectors(*m_reader, log);
        if (sectors == 0 || records > 2 * sectors) {
            return 0;
        }
        total += records;
    }
    if (total > 0xFFFFFFFFu) {
        return 0;
    }
    BYTE channels = GetSubBlockCount();
    if (m_reader->GetLayoutMode() == kLayoutCopies) {
        channels = m_primary.GetModelNumber() == kSingleCameraCopyModel ? 0 : 1;
    }
    const CRecSettings& settings = m_primary.GetRecSettings();
    sequence.Init(m_reader, chosen, static_cast<DWORD>(total), channels,
                  settings.GetByte(CRecSettings::kPulsesPerTurn),
                  settings.GetByte(CRecSettings::kPulseInput));
    return sequence.Build(chosen, owner);
}
