#include "loading/backup_header.h"

#include "loading/backup_scramble.h"
#include "platform/core/index_error.h"
#include "platform/core/paths.h"
#include "platform/core/raw_drive.h"

#include <cstring>
#include <optional>

namespace {

constexpr std::uint64_t kPartShift = 56;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kPartShift) - 1;

std::uint64_t ReadU64(std::span<const BYTE> bytes, std::size_t offset) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        value |= static_cast<std::uint64_t>(bytes[offset + k]) << (8 * k);
    }
    return value;
}

// Where the image's table ends: the header plus N entries.
std::uint64_t TableEnd(std::uint64_t entries) {
    return CBackupHeader::kHeaderSize + entries * CBackupHeader::kEntrySize;
}

} // namespace

CBackupHeader::CBackupHeader() {
    m_magic.Allocate(kMagicLength);
    m_selector.SetValue(kBackupReservedSelector);
}

bool CBackupHeader::Parse(std::span<const BYTE> buffer) {
    if (buffer.size() < kParsedSize) {
        return false;
    }
    std::optional<std::size_t> at = m_magic.Parse(buffer, 0);
    at = m_version.Parse(buffer, *at);
    at = m_creationTime.Parse(buffer, *at);
    at = m_selector.Parse(buffer, *at);
    at = m_entryCountField.Parse(buffer, *at + 1);
    m_imageLength.Parse(buffer, *at);
    const auto magic = m_magic.GetBytes();
    if (std::memcmp(magic.data(), kMagicText, kMagicLength) != 0) {
        return false;
    }
    m_entryCount = static_cast<DWORD>(m_entryCountField.GetValue());
    return true;
}

void CBackupHeader::ReleaseTable() {
    m_sourceStarts.clear();
    m_sourceEnds.clear();
    m_fileOffsets.clear();
    m_lengths.clear();
    m_deltas.clear();
    m_partCount = 0;
    m_tablesAllocated = false;
}

bool CBackupHeader::PrepareEntryTable(const CString& imagePath) {
    m_imagePath = imagePath;
    return AllocateEntryTable();
}

bool CBackupHeader::AllocateEntryTable() {
    ReleaseTable();
    // The stored count decides: a count whose high half is set is no table of this format.
    const std::uint64_t stored = m_entryCountField.GetValue();
    if (stored != m_entryCount || stored > kMaxEntries) {
        return false;
    }
    if (!m_imagePath.IsEmpty()) {
        const std::optional<std::uint64_t> size = FileSizeOf(ToNativePath(m_imagePath.ToUtf8()));
        if (size && TableEnd(m_entryCount) > *size) {
            return false;
        }
    }
    m_sourceStarts.assign(m_entryCount, 0);
    m_sourceEnds.assign(m_entryCount, 0);
    m_fileOffsets.assign(m_entryCount, 0);
    m_lengths.assign(m_entryCount, 0);
    m_deltas.assign(m_entryCount, 0);
    m_tablesAllocated = true;
    return true;
}

bool CBackupHeader::ParseEntryTable(std::span<const BYTE> table) {
    if (!m_tablesAllocated || table.size() < static_cast<std::size_t>(m_entryCount) * kEntrySize) {
        return false;
    }
    for (std::size_t i = 0; i < m_entryCount; ++i) {
        const std::size_t at = i * kEntrySize;
        m_sourceStarts[i] = ReadU64(table, at);
        m_sourceEnds[i] = ReadU64(table, at + 8);
        m_fileOffsets[i] = ReadU64(table, at + 16);
        m_lengths[i] = ReadU64(table, at + 24);
        m_deltas[i] = static_cast<std::int64_t>((m_fileOffsets[i] & kOffsetMask) - m_sourceStarts[i]);
        m_partCount = static_cast<WORD>((m_fileOffsets[i] >> kPartShift) + 1);
    }
    return true;
}

bool CBackupHeader::ReadImage(const CString& imagePath) {
    CRawDrive file;
    if (!file.Open(ToNativePath(imagePath.ToUtf8())) || file.Kind() != RawDriveKind::ImageFile) {
        return false;
    }
    std::vector<BYTE> header(kHeaderSize);
    if (!file.ReadAt(0, header.data(), header.size()) || !Parse(header) || !PrepareEntryTable(imagePath)) {
        return false;
    }
    std::vector<BYTE> table(static_cast<std::size_t>(m_entryCount) * kEntrySize);
    if (!file.ReadAt(kHeaderSize, table.data(), table.size())) {
        ReleaseTable();
        return false;
    }
    ScrambleBackupBytes(table, GetSelectorByte());
    return ParseEntryTable(table);
}

std::size_t CBackupHeader::Checked(WORD i) const {
    if (i >= m_sourceStarts.size()) {
        throw CIndexError(i, static_cast<long long>(m_sourceStarts.size()));
    }
    return i;
}

std::uint64_t CBackupHeader::GetEntrySourceStart(WORD i) const {
    return m_sourceStarts[Checked(i)];
}

std::uint64_t CBackupHeader::GetEntrySourceEnd(WORD i) const {
    return m_sourceEnds[Checked(i)];
}

std::uint64_t CBackupHeader::GetEntryFileOffsetField(WORD i) const {
    return m_fileOffsets[Checked(i)];
}

std::uint64_t CBackupHeader::GetEntryFileOffset(WORD i) const {
    return m_fileOffsets[Checked(i)] & kOffsetMask;
}

BYTE CBackupHeader::GetEntryPartNumber(WORD i) const {
    return static_cast<BYTE>(m_fileOffsets[Checked(i)] >> kPartShift);
}

std::uint64_t CBackupHeader::GetEntryLength(WORD i) const {
    return m_lengths[Checked(i)];
}

std::int64_t CBackupHeader::GetEntryDelta(WORD i) const {
    return m_deltas[Checked(i)];
}

std::uint64_t CBackupHeader::GetEntry1FileOffset() const {
    return GetEntryFileOffsetField(1);
}

bool CBackupHeader::IsEntryConsistent(WORD i) const {
    const std::size_t k = Checked(i);
    return m_lengths[k] != 0 && m_sourceEnds[k] >= m_sourceStarts[k] &&
           m_sourceEnds[k] - m_sourceStarts[k] == m_lengths[k] - 1 &&
           (m_fileOffsets[k] & kOffsetMask) <= kOffsetMask - m_lengths[k];
}

DWORD CBackupHeader::GetEntryTableSectors() const {
    return m_entryCount / 16 + (m_entryCount % 16 != 0 ? 1 : 0);
}
