#include "loading/management_area.h"

#include "loading/physical_drive.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "platform/core/window_registry.h"
#include "records/chunk_header.h"
#include "records/log_records.h"
#include "records/ql_area_dat.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Lines of the card's small text files are read up to this many characters.
constexpr std::size_t kMaxLineLength = 259;

constexpr std::string_view kCarPulseKey = "CARPULSETYPE";
constexpr std::string_view kLocalTimeKey = "LOCALTIME";

// The file of the card's config folder, matched without case as on the card's own file system.
std::optional<std::string> ConfigFile(const CString& cardRoot, const char* name) {
    if (cardRoot.IsEmpty()) {
        return std::nullopt;
    }
    const std::string root = ToNativePath(cardRoot.ToUtf8());
    if (!IsDirectory(root)) {
        return std::nullopt;
    }
    std::optional<std::string> path = ResolvePathNoCase(root, std::string("config/") + name);
    if (!path || !IsRegularFile(*path)) {
        return std::nullopt;
    }
    return path;
}

// Reads a file's lines, each cut to the length the recorder's files allow. A file that cannot be
// opened reads as empty.
std::vector<std::string> ReadCardLines(const std::string& path) {
    std::vector<std::string> lines;
    CTextReader reader;
    if (!reader.Open(path)) {
        return lines;
    }
    std::string line;
    while (reader.ReadLine(line)) {
        if (line.size() > kMaxLineLength) {
            line.resize(kMaxLineLength);
        }
        lines.push_back(line);
    }
    return lines;
}

// The text after the first "=", or the whole line when it has none.
std::string_view ValueOf(std::string_view line) {
    const std::size_t equals = line.find('=');
    return equals == std::string_view::npos ? line : line.substr(equals + 1);
}

// The decimal number at the start of a text as the recorders' files write it: leading blanks, an
// optional sign, digits; 0 without digits. Values wrap at 32 bits (only low bytes are kept).
std::int64_t LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
        any = true;
    }
    if (!any) {
        return 0;
    }
    const auto magnitude = static_cast<std::int64_t>(value);
    return negative ? -magnitude : magnitude;
}

// Cuts the next field off text at separator; a missing separator takes the rest.
std::int64_t TakeField(std::string_view& text, char separator) {
    const std::size_t at = text.find(separator);
    const std::string_view field = at == std::string_view::npos ? text : text.substr(0, at);
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    return LeadingNumber(field);
}

// The local time of "year.month.day;hour:minute:second" when every field survives the trip to a
// time value and back (no 30th of February, no hour skipped by daylight saving), the time does
// not lie before 1970 and the year not after lastYear.
std::optional<CTime> LocalTimeOf(std::string_view text, int lastYear) {
    const std::int64_t year = TakeField(text, '.');
    const std::int64_t month = TakeField(text, '.');
    const std::int64_t day = TakeField(text, ';');
    const std::int64_t hour = TakeField(text, ':');
    const std::int64_t minute = TakeField(text, ':');
    const std::int64_t second = LeadingNumber(text);
    if (year < 1970 || year > lastYear || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    const CTime time(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                     static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
    std::tm back{};
    if (time.GetTime() < 0 || !time.GetLocalTm(back)) {
        return std::nullopt;
    }
    if (back.tm_year + 1900 != year || back.tm_mon + 1 != month || back.tm_mday != day ||
        back.tm_hour != hour || back.tm_min != minute || back.tm_sec != second) {
        return std::nullopt;
    }
    return time;
}

// The time of the last LOCALTIME line that names a real time.
std::optional<CTime> LastLocalTime(const std::vector<std::string>& lines, int lastYear = kLastTimeIniYear) {
    std::optional<CTime> accepted;
    for (const std::string& line : lines) {
        if (std::string_view(line).substr(0, kLocalTimeKey.size()) != kLocalTimeKey) {
            continue;
        }
        if (const std::optional<CTime> time = LocalTimeOf(ValueOf(line), lastYear)) {
            accepted = time;
        }
    }
    return accepted;
}

} // namespace

bool FormatBlockMagicRight(const CFormatBlock& block) {
    return block.GetText(FormatField::headMagic) == CFormatBlock::kMagicText &&
           block.GetText(FormatField::tailMagic) == CFormatBlock::kMagicText;
}

WORD SumOfSubBlocks(std::span<const CFormatSubBlock> subBlocks) {
    WORD sum = 0;
    for (const CFormatSubBlock& sub : subBlocks) {
        sum = static_cast<WORD>(sum + sub.GetByteSum());
    }
    return sum;
}

bool BlockSetsFit(std::uint64_t first, std::uint64_t last, BYTE subBlocks, BYTE extraSets,
                  std::uint64_t diskSectors) {
    const std::uint64_t setSectors = (static_cast<std::uint64_t>(subBlocks) + 1) * (extraSets + 1u);
    if (first == 0 || last < first || last >= diskSectors || last > 0xFFFFFFFEULL) {
        return false;
    }
    return last - first + 1 >= 2 * setSectors;
}

bool ReadMirrorSector(CPhysicalDrive& drive, DWORD sector, std::span<const BYTE> primary,
                      std::span<BYTE> buffer) {
    if (buffer.size() < kFormatBlockSize || primary.size() < kFormatBlockSize) {
        return false;
    }
    if (drive.ReadSector(buffer, sector)) {
        return true;
    }
    const std::size_t held = drive.ReadIncompleteSector(buffer, sector);
    if (held == 0) {
        return false;
    }
    std::copy(primary.begin() + static_cast<std::ptrdiff_t>(held), primary.begin() + kFormatBlockSize,
              buffer.begin() + static_cast<std::ptrdiff_t>(held));
    return true;
}

bool IsBlockSetAccepted(const CFormatBlock& block, std::span<const CFormatSubBlock> subBlocks,
                        const CFormatBlock& mirror, std::span<const CFormatSubBlock> mirrorSubBlocks) {
    const DWORD count = block.GetValue(FormatField::subBlockCount);
    if (!FormatBlockMagicRight(block) || !FormatBlockMagicRight(mirror) || subBlocks.size() != count ||
        mirrorSubBlocks.size() != count || mirror.GetValue(FormatField::subBlockCount) != count ||
        mirror.GetValue(FormatField::extraSetCount) != block.GetValue(FormatField::extraSetCount)) {
        return false;
    }
    const DWORD checksum = block.GetValue(FormatField::checksum);
    if (mirror.GetValue(FormatField::checksum) != checksum) {
        return false;
    }
    // The blocks' own sums, whatever a checksum update left in their kept sums.
    WORD sum = static_cast<WORD>(SumOfSubBlocks(subBlocks) + SumOfSubBlocks(mirrorSubBlocks));
    block.AddToSum(sum);
    mirror.AddToSum(sum);
    return sum == checksum;
}

bool ApplyCarPulseTypeFile(const CString& cardRoot, CFormatBlock& primary, CFormatBlock& mirror,
                           WORD subBlockSum) {
    if (primary.GetRecSettings().GetByte(CRecSettings::kPulsesPerTurn) != 1) {
        return false;
    }
    const std::optional<std::string> path = ConfigFile(cardRoot, "carpulsetype.ini");
    if (!path) {
        return false;
    }
    for (const std::string& line : ReadCardLines(*path)) {
        if (std::string_view(line).substr(0, kCarPulseKey.size()) != kCarPulseKey) {
            continue;
        }
        const auto value = static_cast<BYTE>(LeadingNumber(ValueOf(line)) & 0xFF);
        primary.GetRecSettings().SetByte(CRecSettings::kPulsesPerTurn, value);
        mirror.GetRecSettings().SetByte(CRecSettings::kPulsesPerTurn, value);
    }
    primary.UpdateChecksumWithSubBlocks(subBlockSum);
    mirror.UpdateChecksumWithSubBlocks(subBlockSum);
    return true;
}

bool IsSelfAdjustFilePresent(const CString& cardRoot) {
    return ConfigFile(cardRoot, "selfadj.ini").has_value();
}

std::optional<CTime> ReadLocalTimeFile(const CString& cardRoot) {
    const std::optional<std::string> path = ConfigFile(cardRoot, "time.ini");
    if (!path) {
        return std::nullopt;
    }
    const std::optional<CTime> accepted = LastLocalTime(ReadCardLines(*path));
    return accepted ? *accepted : CTime::GetCurrentTime();
}

std::optional<CTime> LocalTimeOfTimeIni(std::string_view text, int lastYear) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line.substr(0, kMaxLineLength));
    }
    return LastLocalTime(lines, lastYear);
}

std::string TimeIniText(CTime localTime) {
    return "[SET]\r\nLOCALTIME=" + localTime.Format("%Y.%m.%d;%H:%M:%S").str();
}

// The card data's own reading and writing of the management area.

bool CRawCardData::ReadBlockSet(CPhysicalDrive& drive, DWORD head, DWORD tail, BYTE count, BlockSet& set) {
    std::array<BYTE, kFormatBlockSize> block{};
    std::array<BYTE, kFormatBlockSize> sector{};
    if (!drive.ReadSector(block, head) || !set.block.Parse(block) ||
        !ReadMirrorSector(drive, tail, block, sector) || !set.mirror.Parse(sector)) {
        return false;
    }
    set.subBlocks.assign(count, CFormatSubBlock());
    set.mirrorSubBlocks.assign(count, CFormatSubBlock());
    for (DWORD i = 0; i < count; ++i) {
        if (!drive.ReadSector(sector, head + 1 + i) || !set.subBlocks[i].Parse(sector) ||
            !drive.ReadSector(sector, tail - 1 - i) || !set.mirrorSubBlocks[i].Parse(sector)) {
            return false;
        }
    }
    return true;
}

bool CRawCardData::ReadCardSettings(const CString& rootPath, BYTE sourceKind, CPhysicalDrive& drive) {
    if (sourceKind != kCardSource) {
        return false;
    }
    m_sourcePath = rootPath;
    m_cardOpened = false;
    m_roots = drive.GetRoots();
    drive.Close();
    if (!drive.Open(rootPath)) {
        return false;
    }

    std::array<BYTE, kFormatBlockSize> sector{};
    CMbrRecord mbr;
    if (!drive.ReadSector(sector, 0) || !mbr.Parse(sector) || mbr.GetStatus() != 1 ||
        mbr.GetUsedPartitionCount() < 2) {
        return false;
    }
    // The area may end in a sector the disk holds only a part of (the mirror's bytes it lacks are
    // the primary's).
    const std::uint64_t diskSectors = drive.GetReachedSectorCount();
    for (DWORD p = 0; p < mbr.GetUsedPartitionCount(); ++p) {
        const DWORD start = mbr.GetStartSector(static_cast<int>(p)).GetValue();
        if (start >= diskSectors || !drive.ReadSector(sector, start)) {
            return false;
        }
    }
    const std::uint64_t first = mbr.GetStartSector(1).GetValue();
    const std::uint64_t count = mbr.GetSectorCount(1).GetValue();
    if (count == 0) {
        return false;
    }
    const std::uint64_t last = first + count - 1;

    // The primary block says how many sub-blocks and further sets the area holds.
    CFormatBlock head;
    if (!BlockSetsFit(first, last, 0, 0, diskSectors) ||
        !drive.ReadSector(sector, static_cast<DWORD>(first)) || !head.Parse(sector)) {
        return false;
    }
    const auto subBlocks = static_cast<BYTE>(head.GetValue(FormatField::subBlockCount));
    const auto extraSets = static_cast<BYTE>(head.GetValue(FormatField::extraSetCount));
    BlockSet primary;
    if (!BlockSetsFit(first, last, subBlocks, extraSets, diskSectors) ||
        !ReadBlockSet(drive, static_cast<DWORD>(first), static_cast<DWORD>(last), subBlocks, primary)) {
        return false;
    }
    std::vector<BlockSet> further(extraSets);
    const DWORD step = subBlocks + 1u;
    for (DWORD j = 0; j < extraSets; ++j) {
        const DWORD offset = step * (j + 1);
        if (!ReadBlockSet(drive, static_cast<DWORD>(first) + offset, static_cast<DWORD>(last) - offset,
                          subBlocks, further[j])) {
            return false;
        }
    }

    // The management area was read whole: the card data now holds this card's images.
    m_mbr = mbr;
    m_partitionCount = static_cast<std::int32_t>(mbr.GetUsedPartitionCount());
    m_areaFirst = static_cast<DWORD>(first);
    m_areaLast = static_cast<DWORD>(last);
    m_subBlockCount = subBlocks;
    m_copyCount = extraSets;
    m_primary = primary.block;
    m_mirror = primary.mirror;
    m_primarySubBlocks = primary.subBlocks;
    m_mirrorSubBlocks = primary.mirrorSubBlocks;
    m_copyBlocks.clear();
    m_copySubBlocks.clear();
    m_copyMirrorBlocks.clear();
    m_copyMirrorSubBlocks.clear();
    for (const BlockSet& set : further) {
        m_copyBlocks.push_back(set.block);
        m_copySubBlocks.insert(m_copySubBlocks.end(), set.subBlocks.begin(), set.subBlocks.end());
        m_copyMirrorBlocks.push_back(set.mirror);
        m_copyMirrorSubBlocks.insert(m_copyMirrorSubBlocks.end(), set.mirrorSubBlocks.begin(),
                                     set.mirrorSubBlocks.end());
    }
    m_cardOpened = true;
    m_systemSectorsKnown = true;

    // A bad primary set is never made good by a later set: every set must pass.
    bool accepted =
        IsBlockSetAccepted(primary.block, primary.subBlocks, primary.mirror, primary.mirrorSubBlocks);
    for (const BlockSet& set : further) {
        accepted = accepted && IsBlockSetAccepted(set.block, set.subBlocks, set.mirror, set.mirrorSubBlocks);
    }

    ApplyCarPulseTypeFile(rootPath, m_primary, m_mirror, SumOfSubBlocks(m_primarySubBlocks));
    m_primary.SetSelfAdjustPresent(IsSelfAdjustFilePresent(rootPath));
    const std::optional<CTime> localTime = ReadLocalTimeFile(rootPath);
    m_primary.SetLocalTime(localTime.has_value(), localTime.value_or(CTime()));
    return accepted;
}

bool CRawCardData::ScanFormatArea(HWND progressWindow, CPhysicalDrive& drive, DWORD /*unused*/) {
    std::array<BYTE, kFormatBlockSize> sector{};
    CMbrRecord mbr;
    if (!drive.ReadSector(sector, 0) || !mbr.Parse(sector) || mbr.GetStatus() != 1) {
        return false;
    }
    const std::uint64_t diskSectors = drive.GetSectorCount();
    CFormatBlock head;
    if (!drive.ReadSector(sector, kFormatBlockSector) || !head.Parse(sector) ||
        head.GetText(FormatField::headMagic) != CFormatBlock::kMagicText ||
        head.GetText(FormatField::tailMagic) != CFormatBlock::kMagicText) {
        return false;
    }
    const auto subBlocks = static_cast<BYTE>(head.GetValue(FormatField::subBlockCount));
    const auto extraSets = static_cast<BYTE>(head.GetValue(FormatField::extraSetCount));
    const std::uint64_t allSets = (subBlocks + 1ull) * (extraSets + 1ull);

    // The mirror lies after the block sets that follow the last area of the layout.
    std::uint64_t last = 0;
    if (const DWORD logEnd = head.GetValue(FormatField::logAreaEnd); logEnd != 0) {
        last = logEnd + allSets;
    } else {
        DWORD end = head.GetValue(FormatField::eventAreaEnd);
        if (end == 0) {
            end = head.GetValue(FormatField::normalAreaEnd);
        }
        if (end == 0) {
            return false;
        }
        last = end + allSets + 1;
    }
    BlockSet set;
    if (!BlockSetsFit(kFormatBlockSector, last, subBlocks, extraSets, diskSectors) ||
        !ReadBlockSet(drive, kFormatBlockSector, static_cast<DWORD>(last), subBlocks, set) ||
        !IsBlockSetAccepted(set.block, set.subBlocks, set.mirror, set.mirrorSubBlocks)) {
        return false;
    }

    m_areaFirst = kFormatBlockSector;
    m_areaLast = static_cast<DWORD>(last);
    // Further sets read with another sub-block count no longer belong to this block.
    if (subBlocks != m_subBlockCount || extraSets != m_copyCount) {
        m_copyBlocks.clear();
        m_copySubBlocks.clear();
        m_copyMirrorBlocks.clear();
        m_copyMirrorSubBlocks.clear();
        m_systemSectorsKnown = false;
        m_copyCount = 0;
    }
    m_subBlockCount = subBlocks;
    m_primary = set.block;
    m_mirror = set.mirror;
    m_primarySubBlocks = set.subBlocks;
    m_mirrorSubBlocks = set.mirrorSubBlocks;
    PostMessage(progressWindow, kMsgProgress, 10, 0);

    TakeFirstRecordingOfArea(drive, m_primary.GetValue(FormatField::normalAreaStart),
                             m_primary.GetValue(FormatField::normalPassCounter), false);
    TakeFirstRecordingOfArea(drive, m_primary.GetValue(FormatField::eventAreaStart),
                             m_primary.GetValue(FormatField::eventPassCounter), true);
    PostMessage(progressWindow, kMsgProgress, 50, 0);
    TakeFirstLogOfArea(drive, m_primary.GetValue(FormatField::logAreaStart),
                       m_primary.GetValue(FormatField::logPassCounter));
    return true;
}

bool CRawCardData::TakeFirstRecordingOfArea(CPhysicalDrive& drive, DWORD start, DWORD passCounter,
                                            bool eventArea) {
    CUnitArray<CQLRecList>& list = eventArea ? m_eventList : m_normalList;
    WORD& newest = eventArea ? m_newestEvent : m_newestNormal;
    list.RemoveAll();
    newest = 0;
    std::array<BYTE, CChunkHeader::kSize> sector{};
    CChunkHeader header;
    // An area that the recording mode leaves out starts at sector 0.
    if (start == 0 || !drive.ReadSector(sector, start) || !header.Parse(sector) || !header.IsStartTag() ||
        !(eventArea ? header.IsKindGroupB() : header.IsKindGroupA())) {
        return false;
    }
    // A stale header counts as the newest pass of the area.
    if (header.GetSequence() < passCounter ||
        header.GetFormatId() > m_primary.GetValue(FormatField::formatId)) {
        header.SetSequence(passCounter);
    }
    CQLAreaDat area;
    area.SetHeaders(header, header);
    CQLRecList recording;
    recording.PrependArea(area);
    list.InsertAt(0, recording);
    newest = 1;
    return true;
}

bool CRawCardData::TakeFirstLogOfArea(CPhysicalDrive& drive, DWORD start, DWORD passCounter) {
    m_logList.RemoveAll();
    m_newestLog = 0;
    std::array<BYTE, kFormatBlockSize> sector{};
    if (start == 0 || !drive.ReadSector(sector, start)) {
        return false;
    }
    const auto sectorNumber = static_cast<int>(start);
    CLogRecord record;
    record.Parse(std::span<const BYTE>(sector).first(CLogRecord::kSize), sectorNumber);
    // A sector that opens with a log-item record holds its log record in the second half.
    if (record.GetHeadTag() == log_tags::kItemRecordHead &&
        record.GetTailTag() == log_tags::kItemRecordTail) {
        record.Parse(std::span<const BYTE>(sector).subspan(CLogRecord::kSize), sectorNumber);
    }
    if (!record.IsAnyKind()) {
        return false;
    }
    if (record.GetSequence() < passCounter ||
        record.GetFormatId() > m_primary.GetValue(FormatField::formatId)) {
        record.SetSequence(passCounter);
    }
    CQLLogList log;
    log.SetRecords(record, record);
    m_logList.InsertAt(0, log);
    m_newestLog = 1;
    return true;
}

BYTE CRawCardData::HasNewerRecordings() {
    if (!m_cardOpened) {
        return 0;
    }
    CPhysicalDrive drive(m_roots);
    if (!drive.Open(m_sourcePath)) {
        return 5;
    }
    const BYTE formatId = static_cast<BYTE>(m_primary.GetValue(FormatField::formatId));
    std::array<BYTE, kFormatBlockSize> sector{};
    struct RecordingArea {
        FormatField start;
        FormatField counter;
        bool eventArea;
    };
    for (const RecordingArea& area :
         {RecordingArea{FormatField::normalAreaStart, FormatField::normalPassCounter, false},
          RecordingArea{FormatField::eventAreaStart, FormatField::eventPassCounter, true}}) {
        const DWORD start = m_primary.GetValue(area.start);
        if (start == 0) {
            continue;
        }
        if (!drive.ReadSector(sector, start)) {
            return 5;
        }
        CChunkHeader header;
        header.Parse(sector);
        if (header.IsStartTag() && header.GetFormatId() == formatId &&
            (area.eventArea ? header.IsKindGroupB() : header.IsKindGroupA()) &&
            header.GetSequence() > m_primary.GetValue(area.counter)) {
            return 1;
        }
    }
    const DWORD logStart = m_primary.GetValue(FormatField::logAreaStart);
    if (logStart != 0) {
        if (!drive.ReadSector(sector, logStart)) {
            return 5;
        }
        CLogRecord record;
        record.Parse(std::span<const BYTE>(sector).first(CLogRecord::kSize), static_cast<int>(logStart));
        if (record.IsKnownKind() && record.GetFormatId() == formatId &&
            record.GetSequence() > m_primary.GetValue(FormatField::logPassCounter)) {
            return 1;
        }
    }
    return 0;
}

bool CRawCardData::IsRingInArea(std::uint64_t first, std::uint64_t last) const {
    if (!m_cardOpened || m_areaLast <= m_areaFirst) {
        return false;
    }
    const std::uint64_t setSectors = (m_primary.GetValue(FormatField::subBlockCount) + 1ull) *
                                     (m_primary.GetValue(FormatField::extraSetCount) + 1ull);
    return first <= last && first >= std::uint64_t{m_areaFirst} + setSectors &&
           last + setSectors <= m_areaLast;
}

bool CRawCardData::SettingsImageFits(const CFormatBlock& block, std::size_t subBlocks,
                                     std::size_t extraBlocks, std::size_t extraSubBlocks,
                                     std::uint64_t diskSectors) const {
    const auto count = static_cast<BYTE>(block.GetValue(FormatField::subBlockCount));
    const auto extraSets = static_cast<BYTE>(block.GetValue(FormatField::extraSetCount));
    if (!m_cardOpened || subBlocks != count || (extraBlocks != 0 && extraBlocks != extraSets) ||
        extraSubBlocks != extraBlocks * count ||
        !BlockSetsFit(m_areaFirst, m_areaLast, count, extraSets, diskSectors)) {
        return false;
    }
    // The sets at the head of the area and their mirrors at its tail.
    const std::uint64_t setSectors = (count + 1ull) * (extraSets + 1ull);
    const std::uint64_t headLast = m_areaFirst + setSectors - 1;
    const std::uint64_t tailFirst = m_areaLast + 1 - setSectors;
    // Every area the block lays out, as first and last sector; an area left out has both 0.
    constexpr std::array<std::pair<FormatField, FormatField>, 7> kAreas = {{
        {FormatField::areaCStart, FormatField::areaCEnd},
        {FormatField::areaDStart, FormatField::areaDEnd},
        {FormatField::areaEStart, FormatField::areaEEnd},
        {FormatField::areaFStart, FormatField::areaFEnd},
        {FormatField::normalAreaStart, FormatField::normalAreaEnd},
        {FormatField::eventAreaStart, FormatField::eventAreaEnd},
        {FormatField::logAreaStart, FormatField::logAreaEnd},
    }};
    for (const auto& [startField, endField] : kAreas) {
        const std::uint64_t start = block.GetValue(startField);
        const std::uint64_t end = block.GetValue(endField);
        if (start == 0 && end == 0) {
            continue;
        }
        const bool overlapsHead = start <= headLast && end >= m_areaFirst;
        const bool overlapsTail = start <= m_areaLast && end >= tailFirst;
        if (end < start || overlapsHead || overlapsTail) {
            return false;
        }
    }
    return true;
}

BYTE CRawCardData::WriteCardSettings(CPhysicalDrive& drive, CFormatBlock& block,
                                     std::span<const CFormatSubBlock> subBlocks,
                                     std::span<CFormatBlock> extraBlocks,
                                     std::span<const CFormatSubBlock> extraSubBlocks, DWORD* sectorsWritten) {
    if (sectorsWritten != nullptr) {
        *sectorsWritten = 0;
    }
    if (!drive.IsOpen() || !SettingsImageFits(block, subBlocks.size(), extraBlocks.size(),
                                              extraSubBlocks.size(), drive.GetSectorCount())) {
        return RAW_WRITE_FAILED;
    }
    const auto count = static_cast<BYTE>(block.GetValue(FormatField::subBlockCount));
    // The checksum covers the sub-blocks as they are written, whatever sums they kept from before
    // a change.
    auto summed = [](std::span<const CFormatSubBlock> subs, CFormatBlock& head) {
        std::vector<CFormatSubBlock> written(subs.begin(), subs.end());
        for (CFormatSubBlock& sub : written) {
            sub.UpdateChecksum();
        }
        head.UpdateChecksumWithSubBlocks(SumOfSubBlocks(written));
        return written;
    };
    std::vector<CFormatSubBlock> written = summed(subBlocks, block);
    std::vector<CFormatSubBlock> extraWritten;
    for (std::size_t k = 0; k < extraBlocks.size(); ++k) {
        const std::vector<CFormatSubBlock> set =
            summed(extraSubBlocks.subspan(k * count, count), extraBlocks[k]);
        extraWritten.insert(extraWritten.end(), set.begin(), set.end());
    }

    std::array<BYTE, kFormatBlockSize> sector{};
    DWORD done = 0;
    auto writeBoth = [&](DWORD head, DWORD tail) {
        for (const DWORD at : {head, tail}) {
            if (const BYTE result = drive.WriteSector(sector, at); result != RAW_WRITE_DONE) {
                return result;
            }
            ++done;
            if (sectorsWritten != nullptr) {
                *sectorsWritten = done;
            }
        }
        return RAW_WRITE_DONE;
    };
    auto writeSet = [&](const CFormatBlock& head, std::span<const CFormatSubBlock> subs, DWORD offset) {
        sector.fill(0);
        head.Serialize(sector, 0);
        if (const BYTE result = writeBoth(m_areaFirst + offset, m_areaLast - offset);
            result != RAW_WRITE_DONE) {
            return result;
        }
        for (DWORD i = 0; i < subs.size(); ++i) {
            sector.fill(0);
            subs[i].Serialize(sector, 0);
            if (const BYTE result = writeBoth(m_areaFirst + offset + 1 + i, m_areaLast - offset - 1 - i);
                result != RAW_WRITE_DONE) {
                return result;
            }
        }
        return RAW_WRITE_DONE;
    };
    if (const BYTE result = writeSet(block, written, 0); result != RAW_WRITE_DONE) {
        return result;
    }
    const DWORD step = count + 1u;
    for (std::size_t k = 0; k < extraBlocks.size(); ++k) {
        const std::span<const CFormatSubBlock> subs(extraWritten.data() + k * count, count);
        if (const BYTE result = writeSet(extraBlocks[k], subs, step * static_cast<DWORD>(k + 1));
            result != RAW_WRITE_DONE) {
            return result;
        }
    }
    m_primary = block;
    m_mirror = block;
    m_subBlockCount = count;
    m_primarySubBlocks = std::move(written);
    m_mirrorSubBlocks = m_primarySubBlocks;
    if (!extraBlocks.empty()) {
        m_copyCount = static_cast<BYTE>(extraBlocks.size());
        m_copyBlocks.assign(extraBlocks.begin(), extraBlocks.end());
        m_copyMirrorBlocks = m_copyBlocks;
        m_copySubBlocks = std::move(extraWritten);
        m_copyMirrorSubBlocks = m_copySubBlocks;
    }
    return RAW_WRITE_DONE;
}
