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
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// What a card opened on one copy of its settings is told to do: save the settings again to mend
// a damaged copy, or, where the drive could not read a copy, back the card's data up.
constexpr const char* kSaveAgainAdvice = "記録設定をSDカードに保存し直してください。";
constexpr const char* kFailingCardAdvice =
    "SDカードの読み込みでエラーが発生しました。SDカードが故障している可能性があります。"
    "データをバックアップしてください。";

// Lines of the card's small text files are read up to this many characters.
constexpr std::size_t kMaxLineLength = 259;

// Every area the block lays out, as first and last sector.
constexpr std::array<std::pair<FormatField, FormatField>, 7> kAreaFields = {{
    {FormatField::areaCStart, FormatField::areaCEnd},
    {FormatField::areaDStart, FormatField::areaDEnd},
    {FormatField::areaEStart, FormatField::areaEEnd},
    {FormatField::areaFStart, FormatField::areaFEnd},
    {FormatField::normalAreaStart, FormatField::normalAreaEnd},
    {FormatField::eventAreaStart, FormatField::eventAreaEnd},
    {FormatField::logAreaStart, FormatField::logAreaEnd},
}};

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

// The block of a copy; a mirror block the disk holds only a part of takes the rest from the
// primary's bytes (ReadMirrorSector).
bool ReadCopyBlock(CPhysicalDrive& drive, DWORD sector, bool mirror, std::span<const BYTE> primaryBytes,
                   BlockCopy& copy) {
    std::array<BYTE, kFormatBlockSize> bytes{};
    const bool read = mirror && primaryBytes.size() >= kFormatBlockSize
                          ? ReadMirrorSector(drive, sector, primaryBytes, bytes)
                          : drive.ReadSector(bytes, sector);
    return read && copy.block.Parse(bytes);
}

// The copy's count sub-blocks after its block (primary) or before it (mirror); the copy counts as
// read when every one was.
bool ReadCopySubBlocks(CPhysicalDrive& drive, DWORD sector, bool mirror, BYTE count, BlockCopy& copy) {
    std::array<BYTE, kFormatBlockSize> bytes{};
    copy.subBlocks.assign(count, CFormatSubBlock());
    for (DWORD i = 0; i < count; ++i) {
        const DWORD at = mirror ? sector - 1 - i : sector + 1 + i;
        if (!drive.ReadSector(bytes, at) || !copy.subBlocks[i].Parse(bytes)) {
            return false;
        }
    }
    copy.read = true;
    return true;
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

bool ReadBlockCopyOf(CPhysicalDrive& drive, DWORD sector, bool mirror, BYTE count, BlockCopy& copy,
                     std::span<const BYTE> primaryBytes) {
    copy.read = false;
    copy.subBlocks.clear();
    if (!ReadCopyBlock(drive, sector, mirror, primaryBytes, copy)) {
        return false;
    }
    return ReadCopySubBlocks(drive, sector, mirror, count, copy);
}

bool ReadBlockCopy(CPhysicalDrive& drive, std::uint64_t first, std::uint64_t last, std::uint64_t diskSectors,
                   DWORD sector, bool mirror, std::span<const BYTE> primaryBytes, BlockCopy& copy) {
    copy.read = false;
    copy.subBlocks.clear();
    if (!ReadCopyBlock(drive, sector, mirror, primaryBytes, copy)) {
        return false;
    }
    const auto count = static_cast<BYTE>(copy.block.GetValue(FormatField::subBlockCount));
    const auto extraSets = static_cast<BYTE>(copy.block.GetValue(FormatField::extraSetCount));
    if (!BlockSetsFit(first, last, count, extraSets, diskSectors)) {
        // Counts that cannot be on this card: the block itself is damaged.
        copy.read = true;
        return true;
    }
    return ReadCopySubBlocks(drive, sector, mirror, count, copy);
}

bool IsBlockCopyWhole(const BlockCopy& copy) {
    if (!copy.read || !FormatBlockMagicRight(copy.block) ||
        copy.subBlocks.size() != copy.block.GetValue(FormatField::subBlockCount)) {
        return false;
    }
    WORD sum = SumOfSubBlocks(copy.subBlocks);
    copy.block.AddToSum(sum);
    return static_cast<WORD>(2 * sum) == copy.block.GetValue(FormatField::checksum);
}

void BlockCopyChoice::Add(const BlockCopyChoice& other) {
    usable = usable && other.usable;
    primary = std::max(primary, other.primary);
    mirror = std::max(mirror, other.mirror);
}

BlockCopyChoice ChooseBlockCopy(const BlockCopy& primary, const BlockCopy& mirror) {
    BlockCopyChoice choice;
    if (primary.read && mirror.read &&
        IsBlockSetAccepted(primary.block, primary.subBlocks, mirror.block, mirror.subBlocks)) {
        choice.usable = true;
        return choice;
    }
    auto faultOf = [](const BlockCopy& copy) {
        return copy.read ? CopyFault::kDamaged : CopyFault::kUnreadable;
    };
    // Two whole copies that differ are what a save stopped between its copies leaves: the primary
    // is the one the recorder reads.
    if (IsBlockCopyWhole(primary)) {
        choice.usable = true;
        choice.mirror = faultOf(mirror);
        return choice;
    }
    choice.primary = faultOf(primary);
    if (IsBlockCopyWhole(mirror)) {
        choice.usable = true;
        choice.mirrorTaken = true;
        return choice;
    }
    choice.mirror = faultOf(mirror);
    return choice;
}

AreaBlockSets ReadAreaBlockSets(CPhysicalDrive& drive, std::uint64_t first, std::uint64_t last,
                                std::uint64_t diskSectors) {
    AreaBlockSets sets;
    ReadBlockCopy(drive, first, last, diskSectors, static_cast<DWORD>(first), false, {}, sets.head);
    std::array<BYTE, kFormatBlockSize> headBytes{};
    sets.head.block.Serialize(headBytes, 0);
    ReadBlockCopy(drive, first, last, diskSectors, static_cast<DWORD>(last), true,
                  sets.head.read ? std::span<const BYTE>(headBytes) : std::span<const BYTE>(), sets.tail);
    sets.choice = ChooseBlockCopy(sets.head, sets.tail);
    const BlockCopy& taken = sets.Taken();
    const auto subBlocks = static_cast<BYTE>(taken.block.GetValue(FormatField::subBlockCount));
    const auto extraSets = static_cast<BYTE>(taken.block.GetValue(FormatField::extraSetCount));
    const BYTE further =
        taken.read && BlockSetsFit(first, last, subBlocks, extraSets, diskSectors) ? extraSets : 0;
    sets.furtherHeads.resize(further);
    sets.furtherTails.resize(further);
    sets.furtherChoices.resize(further);
    const DWORD step = subBlocks + 1u;
    for (DWORD j = 0; j < further; ++j) {
        const DWORD offset = step * (j + 1);
        ReadBlockCopyOf(drive, static_cast<DWORD>(first) + offset, false, subBlocks, sets.furtherHeads[j]);
        ReadBlockCopyOf(drive, static_cast<DWORD>(last) - offset, true, subBlocks, sets.furtherTails[j]);
        sets.furtherChoices[j] = ChooseBlockCopy(sets.furtherHeads[j], sets.furtherTails[j]);
    }
    return sets;
}

std::pair<const BlockCopy*, const BlockCopy*> SavedCopiesOf(const BlockCopy& primary, const BlockCopy& mirror,
                                                            const BlockCopyChoice& set) {
    if (set.usable && (set.primary != CopyFault::kNone || set.mirror != CopyFault::kNone)) {
        const BlockCopy* one = set.mirrorTaken ? &mirror : &primary;
        return {one, one};
    }
    return {&primary, &mirror};
}

CString DamagedCopyText(CopyFault primary, CopyFault mirror) {
    const char* what = nullptr;
    if (primary == CopyFault::kUnreadable) {
        what = "SDカードの設定データを読み込めなかったため、控えの設定データを使います。\n";
    } else if (primary == CopyFault::kDamaged) {
        what = "SDカードの設定データが壊れているため、控えの設定データを使います。\n";
    } else if (mirror == CopyFault::kUnreadable) {
        what = "SDカードの設定データの控えを読み込めませんでした。\n";
    } else if (mirror == CopyFault::kDamaged) {
        what = "SDカードの設定データの控えが壊れています。\n";
    }
    if (what == nullptr) {
        return CString();
    }
    // A copy the drive could not read is no damage a save would mend: the card itself is failing,
    // and the next open would ask for the same save again.
    const bool failing = primary == CopyFault::kUnreadable || mirror == CopyFault::kUnreadable;
    return CString::FromUtf8(std::string(what) + (failing ? kFailingCardAdvice : kSaveAgainAdvice));
}

bool AreaTableFits(const CFormatBlock& block, std::uint64_t dataFirst, std::uint64_t dataLast) {
    for (const auto& [startField, endField] : kAreaFields) {
        const std::uint64_t start = block.GetValue(startField);
        const std::uint64_t end = block.GetValue(endField);
        if (start == 0 && end == 0) {
            continue;
        }
        if (end < start || start < dataFirst || end > dataLast) {
            return false;
        }
    }
    return true;
}

BYTE WriteBlockSets(std::span<const BlockSetImage> sets, DWORD first, DWORD last, const SectorWrite& write,
                    const std::function<bool()>& flush) {
    std::array<BYTE, kFormatBlockSize> bytes{};
    auto put = [&](DWORD sector, const auto& image) {
        bytes.fill(0);
        image.Serialize(bytes, 0);
        return write(sector, bytes);
    };
    for (const bool mirror : {true, false}) {
        DWORD offset = 0;
        for (const BlockSetImage& set : sets) {
            const DWORD at = mirror ? last - offset : first + offset;
            for (DWORD i = 0; i < set.subBlocks.size(); ++i) {
                if (const BYTE result = put(mirror ? at - 1 - i : at + 1 + i, set.subBlocks[i]);
                    result != RAW_WRITE_DONE) {
                    return result;
                }
            }
            if (const BYTE result = put(at, *set.block); result != RAW_WRITE_DONE) {
                return result;
            }
            offset += static_cast<DWORD>(set.subBlocks.size()) + 1;
        }
        // The copy must be on the card before the other one is touched.
        if (!flush()) {
            return RAW_WRITE_FAILED;
        }
    }
    return RAW_WRITE_DONE;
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
    // The recorder's partition opens with the format block, which is judged with its mirror below.
    for (DWORD p = 0; p < mbr.GetUsedPartitionCount(); ++p) {
        const DWORD start = mbr.GetStartSector(static_cast<int>(p)).GetValue();
        if (start >= diskSectors || (p != 1 && !drive.ReadSector(sector, start))) {
            return false;
        }
    }
    const std::uint64_t first = mbr.GetStartSector(1).GetValue();
    const std::uint64_t count = mbr.GetSectorCount(1).GetValue();
    if (count == 0) {
        return false;
    }
    const std::uint64_t last = first + count - 1;
    if (!BlockSetsFit(first, last, 0, 0, diskSectors)) {
        return false;
    }

    // Each copy names its own sub-blocks; the copy taken names the further sets.
    const AreaBlockSets sets = ReadAreaBlockSets(drive, first, last, diskSectors);
    const BlockCopy& head = sets.head;
    const BlockCopy& tail = sets.tail;
    BlockCopyChoice choice = sets.choice;
    // A card none of whose copies can be taken, and one of whose copies could not even be read or
    // names more sets than the area holds, keeps the images the card data held.
    const bool headCounted =
        head.read && head.subBlocks.size() == head.block.GetValue(FormatField::subBlockCount);
    if (!choice.usable && !(headCounted && tail.read)) {
        m_areaChoice = choice;
        return false;
    }
    const auto subBlocks = static_cast<BYTE>(sets.Taken().block.GetValue(FormatField::subBlockCount));
    const auto extraSets = static_cast<BYTE>(sets.furtherChoices.size());
    for (DWORD j = 0; j < extraSets; ++j) {
        // A bad primary set is never made good by a later set: every set must be usable.
        choice.Add(sets.furtherChoices[j]);
        if (!sets.furtherHeads[j].read && !sets.furtherTails[j].read) {
            m_areaChoice = choice;
            return false;
        }
    }

    // The card data now holds this card's images: where a copy was taken alone, both images are
    // that copy, which is what the card holds once it is saved again.
    m_mbr = mbr;
    m_partitionCount = static_cast<std::int32_t>(mbr.GetUsedPartitionCount());
    m_areaFirst = static_cast<DWORD>(first);
    m_areaLast = static_cast<DWORD>(last);
    m_subBlockCount = subBlocks;
    m_copyCount = extraSets;
    const auto [primaryImage, mirrorImage] = SavedCopiesOf(head, tail, sets.choice);
    m_primary = primaryImage->block;
    m_mirror = mirrorImage->block;
    m_primarySubBlocks = primaryImage->subBlocks;
    m_mirrorSubBlocks = mirrorImage->subBlocks;
    m_primarySubBlocks.resize(subBlocks);
    m_mirrorSubBlocks.resize(subBlocks);
    m_copyBlocks.clear();
    m_copySubBlocks.clear();
    m_copyMirrorBlocks.clear();
    m_copyMirrorSubBlocks.clear();
    for (DWORD j = 0; j < extraSets; ++j) {
        const auto [copyImage, copyMirrorImage] =
            SavedCopiesOf(sets.furtherHeads[j], sets.furtherTails[j], sets.furtherChoices[j]);
        m_copyBlocks.push_back(copyImage->block);
        m_copySubBlocks.insert(m_copySubBlocks.end(), copyImage->subBlocks.begin(),
                               copyImage->subBlocks.end());
        m_copyMirrorBlocks.push_back(copyMirrorImage->block);
        m_copyMirrorSubBlocks.insert(m_copyMirrorSubBlocks.end(), copyMirrorImage->subBlocks.begin(),
                                     copyMirrorImage->subBlocks.end());
    }
    m_cardOpened = true;
    m_systemSectorsKnown = true;
    m_areaChoice = choice;

    ApplyCarPulseTypeFile(rootPath, m_primary, m_mirror, SumOfSubBlocks(m_primarySubBlocks));
    m_primary.SetSelfAdjustPresent(IsSelfAdjustFilePresent(rootPath));
    const std::optional<CTime> localTime = ReadLocalTimeFile(rootPath);
    m_primary.SetLocalTime(localTime.has_value(), localTime.value_or(CTime()));
    return choice.usable;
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
    if (!BlockSetsFit(kFormatBlockSector, last, subBlocks, extraSets, diskSectors)) {
        return false;
    }
    BlockCopy headCopy;
    BlockCopy tailCopy;
    ReadBlockCopyOf(drive, kFormatBlockSector, false, subBlocks, headCopy);
    ReadBlockCopyOf(drive, static_cast<DWORD>(last), true, subBlocks, tailCopy, sector);
    const BlockCopyChoice choice = ChooseBlockCopy(headCopy, tailCopy);
    if (!choice.usable) {
        return false;
    }
    // A copy taken alone stands for both, as the card holds them once it is saved again.
    const auto [primaryImage, mirrorImage] = SavedCopiesOf(headCopy, tailCopy, choice);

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
    m_primary = primaryImage->block;
    m_mirror = mirrorImage->block;
    m_primarySubBlocks = primaryImage->subBlocks;
    m_mirrorSubBlocks = mirrorImage->subBlocks;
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
    // The areas lie between the sets at the head of the area and their mirrors at its tail.
    const std::uint64_t setSectors = (count + 1ull) * (extraSets + 1ull);
    return AreaTableFits(block, m_areaFirst + setSectors, m_areaLast - setSectors);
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

    std::vector<BlockSetImage> sets{{&block, written}};
    for (std::size_t k = 0; k < extraBlocks.size(); ++k) {
        sets.push_back(
            {&extraBlocks[k], std::span<const CFormatSubBlock>(extraWritten).subspan(k * count, count)});
    }
    DWORD done = 0;
    const BYTE result = WriteBlockSets(
        sets, m_areaFirst, m_areaLast,
        [&](DWORD sector, std::span<const BYTE> bytes) {
            const BYTE wrote = drive.WriteSector(bytes, sector);
            if (wrote == RAW_WRITE_DONE) {
                ++done;
                if (sectorsWritten != nullptr) {
                    *sectorsWritten = done;
                }
            }
            return wrote;
        },
        [&] { return drive.Flush(); });
    if (result != RAW_WRITE_DONE) {
        return result;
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
    // Every set now has two whole copies alike; further sets left as they were keep what was
    // found of them, so that a later save still writes them.
    if (extraBlocks.size() == block.GetValue(FormatField::extraSetCount)) {
        m_areaChoice = BlockCopyChoice();
        m_areaChoice.usable = true;
    }
    return RAW_WRITE_DONE;
}
