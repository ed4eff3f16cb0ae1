// The option fields of the format block read back in the form the FN dialog keeps them: the
// standby schedule and the person-detection settings.
#include "cardformat/format_block.h"

#include <algorithm>

namespace {

using R = CRecSettings;

// The bits 3-5 of a byte.
DWORD ActionBits(BYTE value) {
    return (value >> 3) & 0x7u;
}

} // namespace

bool CFormatBlock::GetStandbySchedule(std::span<BYTE> schedule) const {
    const std::span<const BYTE> stored = GetBytes(FormatField::optionBlock370);
    if (stored.size() > schedule.size()) {
        return false;
    }
    std::copy(stored.begin(), stored.end(), schedule.begin());
    return true;
}

bool CFormatBlock::GetFNPackedOptions(DWORD& flags, std::uint64_t& a, WORD& b, WORD& c, DWORD& r1, DWORD& r2,
                                      DWORD& r3, DWORD& r4, DWORD& r5, BYTE& d, std::uint64_t& r6) const {
    constexpr DWORD kKept = 0x00FFFF80u; // bits 7-23
    const DWORD eventActions = ActionBits(m_recSettings.GetByte(R::kByte67));
    flags = (flags & kKept) | ActionBits(m_recSettings.GetByte(R::kByte68)) << 7 | eventActions << 13;
    if (eventActions != 0) {
        // The seconds recorded after an event, which the event actions record; a recorder without
        // a post-event rate has none.
        const WORD rate = m_recSettings.GetWord(R::kPostEventFrameRate);
        const DWORD seconds = rate == 0 ? 0 : m_recSettings.GetWord(R::kPostEventFrameCount) / rate;
        flags |= (seconds & 0xFFu) << 24;
    }
    if (m_recSettings.GetByte(R::kByte51) == 0) {
        flags &= ~(0x7u << 10);
    }
    a = 0;
    for (int i = 0; i < 4; ++i) {
        a |= static_cast<std::uint64_t>(m_settingsRec16.GetWord(4 + 2 * i)) << (16 * i);
    }
    b = m_settingsRec16.GetWord(12);
    c = m_settingsRec16.GetWord(14);
    m_settingsRec30.GetPackedValues(r1, r2, r3, r4, r5, r6);
    d = m_settingsRec16.GetByte(3);
    return true;
}
