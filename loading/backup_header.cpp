/*
 * Turns the first bytes of a backup image into header fields and a per-entry table, then answers
 * where each run of card bytes lies. ReadImage runs the whole chain: Parse takes the plain header,
 * PrepareEntryTable checks the count against the file and sizes the arrays, the table bytes are
 * descrambled with the header's selector, and ParseEntryTable fills the arrays that the getters
 * read. ReadBackupSystemSectors builds on that to collect the format blocks from both ends of the
 * card. The last functions relate image names to the names of their part files.
 */
#include "loading/backup_header.h"

#include "cardformat/format_block.h"
#include "loading/backup_scramble.h"
#include "platform/core/index_error.h"
#include "platform/core/paths.h"
#include "platform/core/raw_drive.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace {

// A file offset field carries the part number in its top byte and the offset in the low 56 bits:
// 0x0200000000001000 is offset 0x1000 of part 2.
constexpr std::uint64_t kPartShift = 56;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kPartShift) - 1;

// Reads lowest byte first, whatever the host's byte order; the caller must make sure that 8 bytes
// exist from offset on.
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
    // Only now is the count taken over; on a magic mismatch the other fields have already been
    // overwritten.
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
    // A stored count of 0x100000002 was cut to 2 by Parse; comparing with the full 64 bits refuses
    // it instead of reading a table of two entries.
    if (stored != m_entryCount || stored > kMaxEntries) {
        return false;
    }
    if (!m_imagePath.IsEmpty()) {
        // With 3 entries the table ends at 48 + 3 * 32 = 144, so a file of 143 bytes is refused.
        // When the size cannot be found, kMaxEntries is the only bound.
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
        // Card position plus delta gives the file position. Start 8192 stored at file offset 1536
        // gives -6656: the unsigned difference wraps and the cast makes it negative.
        m_deltas[i] = static_cast<std::int64_t>((m_fileOffsets[i] & kOffsetMask) - m_sourceStarts[i]);
        // Each entry overwrites this, so the last one decides: a last entry in part 2 gives a
        // count of 3.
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
    // The header is plain but the table is scrambled, so Parse must have supplied the selector
    // before this.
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
    // The end is inclusive: start 1024 with length 1024 must end at 2047. Testing the length for
    // zero first keeps length - 1 from wrapping.
    const std::size_t k = Checked(i);
    return m_lengths[k] != 0 && m_sourceEnds[k] >= m_sourceStarts[k] &&
           m_sourceEnds[k] - m_sourceStarts[k] == m_lengths[k] - 1 &&
           (m_fileOffsets[k] & kOffsetMask) <= kOffsetMask - m_lengths[k];
}

DWORD CBackupHeader::GetEntryTableSectors() const {
    return m_entryCount / 16 + (m_entryCount % 16 != 0 ? 1 : 0);
}

namespace {

constexpr std::size_t kImageSectorBytes = 512;

// The file of an image that holds part n: the image itself, or "<image>_<n>.bak".
std::string BackupPartPath(const CString& imagePath, BYTE part) {
    const std::string path = ToNativePath(imagePath.ToUtf8());
    return part != 0 ? BackupPartFileOf(path, part) : path;
}

// count sectors of part `part` of an image from a file position, descrambled, appended to out.
bool ReadImageSectors(const CString& imagePath, BYTE part, std::uint64_t position, std::size_t count,
                      BYTE selector, std::vector<BYTE>& out) {
    CRawDrive file;
    if (!file.Open(BackupPartPath(imagePath, part)) || file.Kind() != RawDriveKind::ImageFile) {
        return false;
    }
    // Appends behind what out holds, which lets the caller join several runs. A failed read leaves
    // out enlarged, so callers drop it then.
    const std::size_t at = out.size();
    out.resize(at + count * kImageSectorBytes);
    if (!file.ReadAt(position, out.data() + at, count * kImageSectorBytes)) {
        return false;
    }
    ScrambleBackupBytes(std::span<BYTE>(out).subspan(at), selector);
    return true;
}

} // namespace

bool ReadBackupSystemSectors(const CString& imagePath, BackupSystemSectors& sectors) {
    CBackupHeader header;
    // Entry 0, entry 1 and the last entry must be three different ones, and the last index has to
    // fit into a WORD.
    if (!header.ReadImage(imagePath) || header.GetEntryCount() < 3 || header.GetEntryCount() > 0xFFFFu) {
        return false;
    }
    const BYTE selector = header.GetSelectorByte();
    std::vector<BYTE> primary;
    if (!ReadImageSectors(imagePath, header.GetEntryPartNumber(1), header.GetEntryFileOffset(1), 1, selector,
                          primary)) {
        return false;
    }
    CFormatBlock block;
    if (!block.Parse(primary)) {
        return false;
    }
    // Filled locally and moved out at the end, so a failure leaves the caller's sectors untouched.
    BackupSystemSectors read;
    read.subBlocks = static_cast<BYTE>(block.GetValue(FormatField::subBlockCount));
    read.copies = static_cast<BYTE>(block.GetValue(FormatField::extraSetCount));
    read.logAreaFirst = block.GetValue(FormatField::logAreaStart);
    read.logAreaLast = block.GetValue(FormatField::logAreaEnd);
    read.normalAreaFirst = block.GetValue(FormatField::normalAreaStart);
    read.normalAreaLast = block.GetValue(FormatField::normalAreaEnd);
    read.eventAreaFirst = block.GetValue(FormatField::eventAreaStart);
    read.eventAreaLast = block.GetValue(FormatField::eventAreaEnd);
    // With a = 2 and c = 1 there are 3 * 2 = 6 sectors at each end, so at least 13 entries are
    // needed and the tail read begins 5 sectors before the last entry's place.
    const std::size_t groups = (read.subBlocks + 1u) * (read.copies + 1u);
    const DWORD entries = header.GetEntryCount();
    const auto last = static_cast<WORD>(entries - 1);
    const std::uint64_t tailLast = header.GetEntryFileOffset(last);
    // The last test keeps the subtraction in the tail read from wrapping below zero.
    if (entries < 1 + 2 * groups || header.GetEntrySourceStart(0) != 0 ||
        tailLast < kImageSectorBytes * (groups - 1)) {
        return false;
    }
    read.formatBlockPosition = header.GetEntrySourceStart(1);
    read.mirrorBlockPosition = header.GetEntrySourceStart(last);
    if (!ReadImageSectors(imagePath, header.GetEntryPartNumber(0), header.GetEntryFileOffset(0), 1, selector,
                          read.head) ||
        !ReadImageSectors(imagePath, header.GetEntryPartNumber(1), header.GetEntryFileOffset(1), groups,
                          selector, read.head) ||
        !ReadImageSectors(imagePath, header.GetEntryPartNumber(last),
                          tailLast - kImageSectorBytes * (groups - 1), groups, selector, read.tail)) {
        return false;
    }
    sectors = std::move(read);
    return true;
}

bool HasBackupImageExtension(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - 4);
    // tolower is undefined for most negative char values, hence the cast to unsigned char.
    return std::equal(tail.begin(), tail.end(), ".bak", ".bak" + 4,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::string BackupPartFileOf(const std::string& imagePath, int part) {
    // Expects a four-character extension and does not check it: "B.BAK" with part 2 becomes
    // "B_2.BAK". A shorter path gets the suffix at its end.
    const std::size_t keep = imagePath.size() >= 4 ? imagePath.size() - 4 : imagePath.size();
    return imagePath.substr(0, keep) + "_" + std::to_string(part) + imagePath.substr(keep);
}

CString BackupImageOfFile(const CString& path) {
    CBackupHeader header;
    // Trying the file itself first means a true image whose name merely looks like a part, such as
    // "trip_1.bak", is returned as it is.
    if (header.ReadImage(path)) {
        return path;
    }
    // A part file holds no header: its image is named by the part of its name before the last
    // "_<n>".
    const std::string name = path.ToUtf8();
    const std::size_t underscore = name.rfind('_');
    // At least one digit must stand between the underscore and the extension: "a_1.bak" has its
    // underscore at 1 and 7 characters, and the first non-digit after it is the dot at 3 = 7 - 4.
    if (underscore == std::string::npos || name.size() < underscore + 6 || !HasBackupImageExtension(name) ||
        name.find_first_not_of("0123456789", underscore + 1) != name.size() - 4) {
        return CString();
    }
    const CString image = CString::FromUtf8(name.substr(0, underscore) + name.substr(name.size() - 4));
    return header.ReadImage(image) ? image : CString();
}
