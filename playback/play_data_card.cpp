/*
 * Gives callers read-only access to the raw card's recordings, logs, log area and system sectors,
 * all held by m_rawCard. The list getters share one checked lookup that throws CIndexError. The
 * serializers write a single structure into the caller's buffer at an offset and answer nullopt
 * when the set or sub-block asked for does not exist. In all of them set 0 is the card's first set
 * and sets from 1 up are its copies.
 */
#include "cardformat/format_block_fields.h"
#include "platform/core/index_error.h"
#include "playback/play_data.h"

namespace {

// The check runs before GetAt, so an index equal to the size already throws: a list of 3 takes 0
// to 2.
template <class List> const auto& EntryOf(const List& list, WORD index) {
    if (index >= list.GetSize()) {
        throw CIndexError(index, list.GetSize());
    }
    return list.GetAt(index);
}

} // namespace

const CQLRecList& CPlayData::GetNormalRecording(WORD index) const {
    return EntryOf(m_rawCard.GetNormalList(), index);
}

const CQLRecList& CPlayData::GetEventRecording(WORD index) const {
    return EntryOf(m_rawCard.GetEventList(), index);
}

const CQLLogList& CPlayData::GetLog(WORD index) const {
    return EntryOf(m_rawCard.GetLogList(), index);
}

DWORD CPlayData::GetLogAreaStart() const {
    return m_rawCard.GetPrimaryBlock().GetValue(FormatField::logAreaStart);
}

DWORD CPlayData::GetLogAreaEnd() const {
    return m_rawCard.GetPrimaryBlock().GetValue(FormatField::logAreaEnd);
}

bool CPlayData::HasCardSystemSectors() const {
    // A folder of backup images may count more sub-blocks than the image that lent its system
    // sectors holds: the sets are judged by their own count.
    const std::size_t a = m_rawCard.GetSystemSubBlockCount();
    // Copy sub-blocks lie in one flat list, a for each copy, so a = 4 and c = 2 call for 8 in it
    // and 8 in its mirror.
    const std::size_t c = m_rawCard.GetCopyCount();
    return m_rawCard.HasSystemSectors() && m_rawCard.GetMbr().GetStatus() == 1 &&
           m_rawCard.GetPrimarySubBlocks().size() == a && m_rawCard.GetMirrorSubBlocks().size() == a &&
           m_rawCard.GetCopyBlocks().size() == c && m_rawCard.GetCopyMirrorBlocks().size() == c &&
           m_rawCard.GetCopySubBlocks().size() == a * c && m_rawCard.GetCopyMirrorSubBlocks().size() == a * c;
}

std::optional<std::size_t> CPlayData::SerializeCardMbr(std::span<BYTE> buffer, std::size_t offset) const {
    return m_rawCard.GetMbr().Serialize(buffer, offset);
}

std::optional<std::size_t> CPlayData::SerializeFormatBlock(BYTE set, std::span<BYTE> buffer,
                                                           std::size_t offset) const {
    if (set == 0) {
        return m_rawCard.GetPrimaryBlock().Serialize(buffer, offset);
    }
    // Set 1 is blocks[0], hence the test with <=: with 2 copies, set 2 is the last one that is
    // written.
    const auto& blocks = m_rawCard.GetCopyBlocks();
    return set <= blocks.size() ? blocks[set - 1u].Serialize(buffer, offset) : std::nullopt;
}

std::optional<std::size_t> CPlayData::SerializeMirrorFormatBlock(BYTE set, std::span<BYTE> buffer,
                                                                 std::size_t offset) const {
    if (set == 0) {
        return m_rawCard.GetMirrorBlock().Serialize(buffer, offset);
    }
    const auto& blocks = m_rawCard.GetCopyMirrorBlocks();
    return set <= blocks.size() ? blocks[set - 1u].Serialize(buffer, offset) : std::nullopt;
}

namespace {

// Shared by the primary and the mirror side; first holds set 0 and further holds the copies one
// after another.
std::optional<std::size_t> SerializeOfSet(const std::vector<CFormatSubBlock>& first,
                                          const std::vector<CFormatSubBlock>& further, std::size_t a,
                                          BYTE set, BYTE k, std::span<BYTE> buffer, std::size_t offset) {
    // Without this test, k = a in set 1 would run on into the first sub-block of set 2.
    if (k >= a) {
        return std::nullopt;
    }
    if (set == 0) {
        return k < first.size() ? first[k].Serialize(buffer, offset) : std::nullopt;
    }
    // With a = 4, set 2 and k = 1 give (2 - 1) * 4 + 1 = 5, the second sub-block of the second
    // copy.
    const std::size_t at = (set - 1u) * a + k;
    return at < further.size() ? further[at].Serialize(buffer, offset) : std::nullopt;
}

} // namespace

std::optional<std::size_t> CPlayData::SerializeSubBlock(BYTE set, BYTE k, std::span<BYTE> buffer,
                                                        std::size_t offset) const {
    return SerializeOfSet(m_rawCard.GetPrimarySubBlocks(), m_rawCard.GetCopySubBlocks(),
                          m_rawCard.GetSystemSubBlockCount(), set, k, buffer, offset);
}

std::optional<std::size_t> CPlayData::SerializeMirrorSubBlock(BYTE set, BYTE k, std::span<BYTE> buffer,
                                                              std::size_t offset) const {
    return SerializeOfSet(m_rawCard.GetMirrorSubBlocks(), m_rawCard.GetCopyMirrorSubBlocks(),
                          m_rawCard.GetSystemSubBlockCount(), set, k, buffer, offset);
}
