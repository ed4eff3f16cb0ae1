/*
 * Finds the recordings and log runs inside the backup images of a folder and registers them as
 * regions with the card reader. An image passes three stages: its header and table, its format
 * blocks from both ends of the card, then its table entries, where FindStart names class and pass
 * and FindLogEnd or FindRecordingEnd finds the end. The format id, pass counters and rings of the
 * primary block judge the entries, so they must be set before the entry loop. The sector reads
 * share the buffer m_sector, so a read destroys what the previous one left there.
 */
#include "loading/backup_region_table.h"

#include "cardformat/format_block.h"
#include "loading/card_bytes.h"
#include "loading/card_reader.h"
#include "loading/management_area.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/window_registry.h"
#include "records/chunk_header.h"
#include "records/damage_edge.h"
#include "records/log_records.h"
#include "records/sensor_block.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Sectors the backward end search of a recorded area passes over.
constexpr int kEndSearchSectors = 2048;
// Sectors the search for a recording's first frame block looks at where its start is lost: more
// than the longest frame a recorder writes.
constexpr std::uint64_t kFrameSearchSectors = 16384;
// Sectors the end search of a log run looks back when the run ends in log items.
constexpr int kLogItemSectors = 31;

// The native path of an image file of the folder.
CString FileInFolder(const CString& folder, const std::string& name) {
    return CString::FromUtf8(JoinPath(ToNativePath(folder.ToUtf8()), name));
}

// A part file "<image>_<n>.bak" of an image "<image>.bak" of the folder: no image of its own, it
// holds runs that its image's table names.
bool IsPartOfAnImage(const std::string& name, const std::vector<std::string>& names) {
    // For "trip_2.bak" the underscore is at 4 and the size is 10, so digits is 10 - 4 - 5 = 1
    // character, "2", and the image sought is "trip.bak". The name must match a listed one
    // exactly, case included.
    const std::size_t underscore = name.rfind('_');
    if (underscore == std::string::npos || underscore == 0 || name.size() <= underscore + 5) {
        return false;
    }
    const std::string digits = name.substr(underscore + 1, name.size() - underscore - 5);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const std::string image = name.substr(0, underscore) + name.substr(name.size() - 4);
    return std::find(names.begin(), names.end(), image) != names.end();
}

} // namespace

// Keeps references to the content and the reader and a view of the sector buffer, so all three
// must outlive the table; the folder string is its own.
CBackupRegionTable::CBackupRegionTable(CRawCardData& content, CCardReader& reader, std::span<BYTE> sector,
                                       CString folder)
    : m_content(content), m_reader(reader), m_sector(sector), m_folder(std::move(folder)) {}

// Goes through the folder's images one by one. Gives 1 when the whole list was gone through, even
// if some images were skipped, 0 when the buffer is too small or no file matches, and the stop
// code when cancelled.
BYTE CBackupRegionTable::BuildBackupRegions(HWND ownerWindow) {
    m_settings = BackupSettingsImage{};
    m_settings.subBlockCount = m_content.GetSubBlockCount();
    m_skipped = 0;
    m_unreadable.clear();
    // The sector reads take the first kSectorBytes of this span without asking again, and a
    // shorter span would make that undefined.
    if (m_sector.size() < kSectorBytes) {
        return 0;
    }
    const CString& folder = m_folder;
    const std::vector<std::string> names = FindFiles(ToNativePath(folder.ToUtf8()), "*.bak");
    if (names.empty()) {
        return 0;
    }
    for (const std::string& name : names) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        const CString path = FileInFolder(folder, name);
        // The search matches without case, as the recorders' tools do: "B.BAK" is an image too.
        if (!HasBackupImageExtension(name)) {
            continue;
        }
        // ReadImage raises m_skipped as well, so comparing with this value afterwards catches a
        // failed open and a refused image alike.
        const int skippedBefore = m_skipped;
        m_reader.SetLayoutMode(kLayoutBackup);
        if (!m_reader.Open(path, false)) {
            ++m_skipped;
        } else {
            // The reader now has the image itself open. Without this, a part number left from the
            // previous image would make OpenPart take the wrong file for the part it was asked
            // for.
            m_openPart = 0;
            const BYTE result = ReadImage(path);
            if (result == kResultCancelled || result == kResultAborted) {
                return result;
            }
        }
        // A part file is refused for want of a header, which is normal, so it is counted as
        // skipped but not listed while its image is in the folder.
        if (m_skipped != skippedBefore && !IsPartOfAnImage(name, names)) {
            m_unreadable.push_back(CString::FromUtf8(name));
        }
    }
    if (ownerWindow != 0) {
        PostMessage(ownerWindow, kMsgProgress, 95, 0);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// One image

bool CBackupRegionTable::OpenPart(BYTE part) {
    if (part == m_openPart) {
        return true;
    }
    CString path = m_imagePath;
    if (part != 0) {
        path = CString::FromUtf8(BackupPartFileOf(m_imagePath.ToUtf8(), part));
    }
    if (!m_reader.Open(path, false)) {
        // The reader no longer holds a known file; 0xFF makes a later request for part 0 open the
        // image again.
        m_openPart = 0xFF;
        return false;
    }
    m_openPart = part;
    return true;
}

bool CBackupRegionTable::ReadFileSector(BYTE part, std::uint64_t filePosition) {
    if (!OpenPart(part) || filePosition > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    return m_reader.ReadSectorAt(m_sector.first(kSectorBytes), static_cast<std::int64_t>(filePosition), 0,
                                 m_selector);
}

bool CBackupRegionTable::ReadEntrySector(WORD entry, std::uint64_t cardPosition) {
    // Both bounds are card byte positions and the end is inclusive, so a whole sector needs
    // kSectorBytes - 1 bytes after its first: in a run from 8192 to 9215 with 512-byte sectors,
    // 8704 is the last position that passes.
    const std::uint64_t start = m_header->GetEntrySourceStart(entry);
    const std::uint64_t end = m_header->GetEntrySourceEnd(entry);
    // Reads stay inside the entry's run: bytes beyond it belong to other runs of the image.
    if (cardPosition < start || cardPosition > end || end - cardPosition < kSectorBytes - 1 ||
        cardPosition > static_cast<std::uint64_t>(INT64_MAX) ||
        !OpenPart(m_header->GetEntryPartNumber(entry))) {
        return false;
    }
    return m_reader.ReadSectorAt(m_sector.first(kSectorBytes), static_cast<std::int64_t>(cardPosition),
                                 m_header->GetEntryDelta(entry), m_selector);
}

// The two copies of the set grow towards each other: the sub-blocks follow the primary block at
// rising positions and precede the mirror block at falling ones. With 2 sub-blocks, 512-byte
// sectors and the mirror at 10240, the mirror's sub-blocks lie at 9728 and 9216.
bool CBackupRegionTable::ReadBlockSet(CFormatBlock& primary, std::vector<CFormatSubBlock>& primarySubs,
                                      CFormatBlock& mirror, std::vector<CFormatSubBlock>& mirrorSubs) {
    const BYTE headPart = m_header->GetEntryPartNumber(1);
    const std::uint64_t head = m_header->GetEntryFileOffset(1);
    if (!ReadFileSector(headPart, head) || !primary.Parse(m_sector)) {
        return false;
    }
    const auto count = static_cast<BYTE>(primary.GetValue(FormatField::subBlockCount));
    m_settings.subBlockCount = std::max(m_settings.subBlockCount, count);
    m_content.RaiseSubBlockCount(count);
    primarySubs.assign(count, CFormatSubBlock());
    mirrorSubs.assign(count, CFormatSubBlock());
    for (DWORD i = 1; i <= count; ++i) {
        if (!ReadFileSector(headPart, head + kSectorBytes * i) || !primarySubs[i - 1].Parse(m_sector)) {
            return false;
        }
    }
    const auto lastEntry = static_cast<WORD>(m_header->GetEntryCount() - 1);
    const BYTE tailPart = m_header->GetEntryPartNumber(lastEntry);
    const std::uint64_t tail = m_header->GetEntryFileOffset(lastEntry);
    if (tail < kSectorBytes * count || !ReadFileSector(tailPart, tail) || !mirror.Parse(m_sector)) {
        return false;
    }
    for (DWORD i = 1; i <= count; ++i) {
        if (!ReadFileSector(tailPart, tail - kSectorBytes * i) || !mirrorSubs[i - 1].Parse(m_sector)) {
            return false;
        }
    }
    return true;
}

bool CBackupRegionTable::TakeSystemSectors(const CFormatBlock& primary,
                                           const std::vector<CFormatSubBlock>& primarySubs,
                                           const CFormatBlock& mirror,
                                           const std::vector<CFormatSubBlock>& mirrorSubs) {
    const auto a = static_cast<BYTE>(primarySubs.size());
    const auto c = static_cast<BYTE>(primary.GetValue(FormatField::extraSetCount));
    // One group is a block with its a sub-blocks. Copy n lies n groups after the primary block in
    // the head and n groups before the mirror block in the tail.
    const std::uint64_t group = kSectorBytes * (a + 1u);
    const DWORD entries = m_header->GetEntryCount();
    // One entry for the first card sector plus both ends: a = 1 and c = 1 need 1 + 2 * 2 * 2 = 9
    // entries.
    if (entries < 1 + 2 * (a + 1u) * (c + 1u) || m_header->GetEntrySourceStart(0) != 0) {
        return false;
    }
    // Collected locally and handed over only when complete, so a failure halfway does not give the
    // content a mixed set.
    CRawCardData::SystemSectors sectors;
    if (!ReadFileSector(m_header->GetEntryPartNumber(0), m_header->GetEntryFileOffset(0)) ||
        !sectors.mbr.Parse(m_sector)) {
        return false;
    }
    const auto lastEntry = static_cast<WORD>(entries - 1);
    sectors.areaFirst = static_cast<DWORD>(m_header->GetEntrySourceStart(1) / kSectorBytes);
    sectors.areaLast = static_cast<DWORD>(m_header->GetEntrySourceStart(lastEntry) / kSectorBytes);
    sectors.subBlockCount = a;
    sectors.primary = primary;
    sectors.primarySubBlocks = primarySubs;
    sectors.mirror = mirror;
    sectors.mirrorSubBlocks = mirrorSubs;
    const BYTE headPart = m_header->GetEntryPartNumber(1);
    const std::uint64_t head = m_header->GetEntryFileOffset(1);
    const BYTE tailPart = m_header->GetEntryPartNumber(lastEntry);
    const std::uint64_t tail = m_header->GetEntryFileOffset(lastEntry);
    // The lowest sector read below lies c groups and a sub-blocks under the mirror block; with a
    // smaller tail the unsigned position would wrap.
    if (tail < group * c + kSectorBytes * a) {
        return false;
    }
    for (DWORD n = 1; n <= c; ++n) {
        CFormatBlock block;
        CFormatBlock blockMirror;
        if (!ReadFileSector(headPart, head + group * n) || !block.Parse(m_sector) ||
            !ReadFileSector(tailPart, tail - group * n) || !blockMirror.Parse(m_sector)) {
            return false;
        }
        sectors.copyBlocks.push_back(block);
        sectors.copyMirrorBlocks.push_back(blockMirror);
        for (DWORD i = 1; i <= a; ++i) {
            CFormatSubBlock sub;
            CFormatSubBlock subMirror;
            if (!ReadFileSector(headPart, head + group * n + kSectorBytes * i) || !sub.Parse(m_sector) ||
                !ReadFileSector(tailPart, tail - group * n - kSectorBytes * i) ||
                !subMirror.Parse(m_sector)) {
                return false;
            }
            // The sub-blocks of all copies go into one flat list: sub-block i of copy n stands at
            // (n - 1) * a + i - 1, so the pushes must keep this loop order.
            sectors.copySubBlocks.push_back(sub);
            sectors.copyMirrorSubBlocks.push_back(subMirror);
        }
    }
    m_content.SetSystemSectors(sectors);
    return true;
}

// Registers the regions of one image. A refused image is counted in m_skipped and still gives 1,
// so the caller goes on to the next; only a stop code ends the whole search.
BYTE CBackupRegionTable::ReadImage(const CString& imagePath) {
    m_imagePath = imagePath;
    m_header = std::make_unique<CBackupHeader>();
    // The header and the table, checked against the file's size; more entries than a 16-bit
    // count reaches is a damaged header.
    if (!m_header->ReadImage(imagePath) || m_header->GetEntryCount() < 2 ||
        m_header->GetEntryCount() > kMaxImageEntries) {
        ++m_skipped;
        return 1;
    }
    m_selector = m_header->GetSelectorByte();

    CFormatBlock primary;
    CFormatBlock mirror;
    std::vector<CFormatSubBlock> primarySubs;
    std::vector<CFormatSubBlock> mirrorSubs;
    if (!ReadBlockSet(primary, primarySubs, mirror, mirrorSubs) ||
        !IsBlockSetAccepted(primary, primarySubs, mirror, mirrorSubs)) {
        ++m_skipped;
        return 1;
    }
    // The first image with a known model lends the content its format block; one without a model
    // lends it only until such an image comes.
    CFormatBlock& contentBlock = m_content.GetPrimaryBlock();
    if (contentBlock.GetModelNumber() == -1) {
        contentBlock = primary;
        if (!primarySubs.empty()) {
            m_settings.subBlocks = primarySubs;
            m_settings.hasSubBlocks = true;
            m_content.SetPrimarySubBlocks(primarySubs);
        }
        if (!TakeSystemSectors(primary, primarySubs, mirror, mirrorSubs)) {
            // Without this, the new primary block could stand beside system sectors kept from an
            // earlier image.
            m_content.ForgetSystemSectors();
        }
        // The system sectors carry this image's count (GetSystemSubBlockCount keeps it); the
        // images before it may have had more, which the content's count follows.
        m_content.RaiseSubBlockCount(m_settings.subBlockCount);
    }
    // From here on these describe the current image: PassCounterOf, RingFlagsOf and the validity
    // tests read them for its entries.
    m_formatId = static_cast<BYTE>(primary.GetValue(FormatField::formatId));
    m_modelNumber = primary.GetModelNumber();
    m_counters[0] = primary.GetValue(FormatField::normalPassCounter);
    m_counters[1] = primary.GetValue(FormatField::eventPassCounter);
    m_counters[2] = primary.GetValue(FormatField::logPassCounter);
    m_rings[0] = {primary.GetValue(FormatField::normalAreaStart),
                  primary.GetValue(FormatField::normalAreaEnd)};
    m_rings[1] = {primary.GetValue(FormatField::eventAreaStart), primary.GetValue(FormatField::eventAreaEnd)};

    const DWORD entries = m_header->GetEntryCount();
    // Offset of the first byte after the table: 20 entries give 48 + 32 * 20 = 688.
    const auto dataStart =
        static_cast<DWORD>(CBackupHeader::kHeaderSize + CBackupHeader::kEntrySize * entries);
    for (DWORD i = 0; i < entries; ++i) {
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        const auto entry = static_cast<WORD>(i);
        Start start;
        // Taken before FindStart so that reads that fail while looking for the start count towards
        // the log as well.
        const std::uint64_t failedBefore = m_reader.GetReadErrorCount();
        if (!FindStart(entry, start)) {
            continue;
        }
        End end;
        if (start.regionClass == kRegionClassLog) {
            const bool found = FindLogEnd(entry, start, end);
            // The reads of a log run that fail are the log pass's to name with the log they cost.
            m_content.SetFailedLogReads(m_content.GetFailedLogReads() + m_reader.GetReadErrorCount() -
                                        failedBefore);
            if (!found) {
                continue;
            }
        } else {
            // The result is a BYTE, not a bool, because the search can also be stopped: a stop
            // code leaves at once, while 0 drops just this entry.
            const BYTE found = FindRecordingEnd(entry, start, end);
            if (found == kResultCancelled || found == kResultAborted) {
                return found;
            }
            if (found != 1) {
                continue;
            }
        }
        // The region stays inside the entry's run of card sectors.
        const DWORD last = std::min(end.lastSector, EntryLastSector(entry));
        if (last < start.firstSector) {
            continue;
        }
        CString path = m_imagePath;
        if (const BYTE part = m_header->GetEntryPartNumber(entry); part != 0) {
            path = CString::FromUtf8(BackupPartFileOf(m_imagePath.ToUtf8(), part));
        }
        // The end is passed as last + 1, one past the region. The path is the file holding the
        // run, while m_imagePath goes along separately, as the two differ for runs in a part file.
        m_reader.AddBackupRegion(path, start.firstSector, last + 1, start.passNumber, m_formatId,
                                 end.areaWord, kNoOrderValue, kNoOrderValue, end.name, end.secondName,
                                 start.regionClass, kLayoutBackup, static_cast<DWORD>(m_modelNumber),
                                 m_selector, m_header->GetEntryDelta(entry), dataStart, m_imagePath,
                                 RingFlagsOf(entry, start.regionClass),
                                 m_header->GetCreationTime().GetTime().GetTime());
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// One entry

DWORD CBackupRegionTable::PassCounterOf(BYTE regionClass) const {
    // The order matches how ReadImage fills m_counters: 0 normal, 1 event, 2 log. Any class but
    // the first two gets the log counter.
    switch (regionClass) {
    case kRegionClassNormal:
        return m_counters[0];
    case kRegionClassEvent:
        return m_counters[1];
    default:
        return m_counters[2];
    }
}

// Tells whether an entry touches the first or last sector of its recording ring; one that covers
// the whole ring gets both flags. Log runs, and a ring whose first sector lies after its last, get
// none.
BYTE CBackupRegionTable::RingFlagsOf(WORD entry, BYTE regionClass) const {
    if (regionClass != kRegionClassNormal && regionClass != kRegionClassEvent) {
        return 0;
    }
    const Ring& ring = m_rings[regionClass == kRegionClassNormal ? 0 : 1];
    if (ring.first > ring.last) {
        return 0;
    }
    BYTE flags = 0;
    if (EntryLastSector(entry) == ring.last) {
        flags |= kRegionFlagRingEnd;
    }
    if (EntryFirstSector(entry) == ring.first) {
        flags |= kRegionFlagRingStart;
    }
    return flags;
}

// Capped below kNoSector so that a huge stored position neither loses its high bits in the cast
// nor turns into the no-sector mark.
DWORD CBackupRegionTable::EntryFirstSector(WORD entry) const {
    return static_cast<DWORD>(
        std::min<std::uint64_t>(m_header->GetEntrySourceStart(entry) / kSectorBytes, kNoSector - 1));
}

DWORD CBackupRegionTable::EntryLastSector(WORD entry) const {
    return static_cast<DWORD>(
        std::min<std::uint64_t>(m_header->GetEntrySourceEnd(entry) / kSectorBytes, kNoSector - 1));
}

// Tries ever weaker evidence for what the run holds: the start header, a frame head where the lost
// header group ends, a log record in the first sector, and last a scan for a block that can still
// be read. The order matters, as the first match returns and decides class, pass and start.
bool CBackupRegionTable::FindStart(WORD entry, Start& start) {
    if (!m_header->IsEntryConsistent(entry) || m_header->GetEntryLength(entry) < kSectorBytes) {
        return false;
    }
    const std::uint64_t from = m_header->GetEntrySourceStart(entry);
    // Keeps a start sector inside the entry's run.
    auto inside = [&](DWORD sector) {
        return sector >= EntryFirstSector(entry) && sector <= EntryLastSector(entry)
                   ? sector
                   : EntryFirstSector(entry);
    };

    std::uint64_t blockPosition = from;
    CChunkHeader header;
    const bool firstRead = ReadEntrySector(entry, from);
    if (firstRead) {
        header.Parse(m_sector);
    }
    if (header.IsStartTag()) {
        if (header.GetChannel() != 0) {
            // The run begins with another camera's start header: the main camera's header is
            // another one of the group.
            bool mainFound = false;
            const int others = std::min<int>(header.GetMargin(), kMaxGroupHeaders);
            for (int j = 1; j <= others && !mainFound; ++j) {
                CChunkHeader other;
                if (!ReadEntrySector(entry, from + kSectorBytes * j) || !other.Parse(m_sector) ||
                    !other.IsStartTag()) {
                    break;
                }
                if (other.GetChannel() == 0) {
                    header = other;
                    mainFound = true;
                }
            }
            if (!mainFound) {
                // Clearing the header keeps the other camera's data out of the result; the frame
                // search then starts at the sector after it.
                header = CChunkHeader();
                blockPosition = from + kSectorBytes;
            }
        }
        if (header.IsStartTag()) {
            const BYTE regionClass = RegionClassOfKind(header.GetKind());
            if ((regionClass == kRegionClassNormal || regionClass == kRegionClassEvent) &&
                header.GetSequence() >= PassCounterOf(regionClass) && header.GetFormatId() == m_formatId) {
                start = Start{regionClass, inside(header.GetFirstSector()), header.GetSequence()};
                return true;
            }
        }
    }
    // A start-header group lost to damage, or to sectors the drive cannot read, leaves the
    // recording in the run: its first frame follows the group.
    const int lostGroup = header.IsStartTag() ? 0 : kMaxGroupHeaders;
    for (int k = 0; k <= lostGroup; ++k) {
        if (!ReadEntrySector(entry, blockPosition + kSectorBytes * k)) {
            continue;
        }
        CSensorBlock block;
        block.Parse(m_sector);
        const BYTE regionClass = RegionClassOfKind(block.GetTypeByte());
        if (block.IsValid() && (regionClass == kRegionClassNormal || regionClass == kRegionClassEvent) &&
            block.IsValidD101(PassCounterOf(regionClass), m_formatId)) {
            start = Start{regionClass, inside(block.GetUIntA()), block.GetSequence()};
            return true;
        }
    }
    // Read again because the loop above has reused m_sector; if the first read failed, the log
    // test is left to the scan below.
    if (firstRead && ReadEntrySector(entry, from)) {
        const DWORD logCounter = PassCounterOf(kRegionClassLog);
        const std::span<const BYTE> sector(m_sector.data(), kSectorBytes);
        CLogRecord record;
        record.Parse(sector.first(kHalf), static_cast<int>(EntryFirstSector(entry)));
        if (!record.IsValidAt(logCounter, m_formatId)) {
            record.Parse(sector.subspan(kHalf, kHalf), static_cast<int>(EntryFirstSector(entry)));
        }
        if (record.IsValidAt(logCounter, m_formatId)) {
            start = Start{kRegionClassLog, EntryFirstSector(entry), record.GetSequence()};
            return true;
        }
    }
    // The head of the first frame is lost as well (a backup keeps zeros where the card could not be
    // read), and the first frame is often longer than the group: the first frame block that can be
    // read, a head or a tail, tells the recording's class and pass, and the run is the recording's
    // from its first sector.
    const std::uint64_t length = m_header->GetEntryLength(entry);
    // Starts behind the sectors the frame loop has tried and stops at the run's end or after
    // kFrameSearchSectors, whichever comes first. With blockPosition at from and no lost group,
    // the scan begins at the run's second sector.
    const std::uint64_t searched = blockPosition + kSectorBytes * (lostGroup + 1);
    const std::uint64_t limit =
        std::min<std::uint64_t>(from + length, searched + kSectorBytes * kFrameSearchSectors);
    for (std::uint64_t position = searched; position + kSectorBytes <= limit; position += kSectorBytes) {
        if (!ReadEntrySector(entry, position)) {
            continue;
        }
        CSensorBlock block;
        block.Parse(m_sector);
        const BYTE regionClass = RegionClassOfKind(block.GetTypeByte());
        if ((regionClass == kRegionClassNormal || regionClass == kRegionClassEvent) &&
            (block.IsValidD101(PassCounterOf(regionClass), m_formatId) ||
             block.IsValidD102(PassCounterOf(regionClass), m_formatId))) {
            start = Start{regionClass, EntryFirstSector(entry), block.GetSequence()};
            return true;
        }
        // A run of log records whose first sectors cannot be read: the first record that can be
        // read tells the run's pass, and the log pass lists the log from it.
        if (!firstRead) {
            const DWORD logCounter = PassCounterOf(kRegionClassLog);
            const auto sectorNumber =
                static_cast<int>(EntryFirstSector(entry) + (position - from) / kSectorBytes);
            CLogRecord record;
            for (int half = 0; half < 2; ++half) {
                record.Parse(std::span<const BYTE>(m_sector.data() + half * kHalf, kHalf), sectorNumber);
                if (record.IsValidAt(logCounter, m_formatId)) {
                    start = Start{kRegionClassLog, EntryFirstSector(entry), record.GetSequence()};
                    return true;
                }
            }
        }
    }
    return false;
}

// Walks back from position over the end headers of this pass, at most kMaxGroupHeaders, and
// returns the position below them, where the last frame's tail is expected. end is filled only
// when a valid header of channel 0 and the start's class turned up; otherwise only the position
// has moved.
std::uint64_t CBackupRegionTable::StepOverEndGroup(WORD entry, std::uint64_t position, const Start& start,
                                                   End& end) {
    const std::uint64_t from = m_header->GetEntrySourceStart(entry);
    const DWORD counter = PassCounterOf(start.regionClass);
    const std::uint64_t top = position;
    DWORD groupLast = 0;
    bool mainFound = false;
    CChunkHeader main;
    for (int g = 0; g < kMaxGroupHeaders; ++g) {
        CChunkHeader header;
        if (!ReadEntrySector(entry, position) || !header.Parse(m_sector) || !header.IsEndTag() ||
            header.GetSequence() != start.passNumber) {
            break;
        }
        if (header.GetLastSector() >= EntryFirstSector(entry) &&
            header.GetLastSector() <= EntryLastSector(entry)) {
            groupLast = std::max(groupLast, header.GetLastSector());
        }
        if (!mainFound && header.GetChannel() == 0 &&
            RegionClassOfKind(header.GetKind()) == start.regionClass &&
            header.IsValidEnd(counter, m_formatId)) {
            main = header;
            mainFound = true;
        }
        // At the run's first sector there is nothing below to step to, so the position stays on
        // that header.
        if (position < from + kSectorBytes) {
            break;
        }
        position -= kSectorBytes;
    }
    if (mainFound) {
        end.found = true;
        // The group's last sector, as its headers name it, or where its top header lies.
        end.lastSector = groupLast != 0 ? groupLast : static_cast<DWORD>(top / kSectorBytes);
        end.name = main.GetRecSettings().GetFirstText();
        end.areaWord = main.GetTimeCorrectionKey();
    }
    return position;
}

// Adds what the frame tail at position tells. When no end header was found, the tail supplies the
// last sector, first name and area word; the second name comes from it in both cases, since the
// end header is not asked for one.
void CBackupRegionTable::TakeTail(WORD entry, std::uint64_t position, const Start& start, End& end,
                                  bool normalAreaWord) {
    if (!ReadEntrySector(entry, position)) {
        return;
    }
    CSensorBlock block;
    block.Parse(m_sector);
    const DWORD counter = PassCounterOf(start.regionClass);
    if (!block.IsIntactD102() || block.GetSequence() != start.passNumber ||
        RegionClassOfKind(block.GetTypeByte()) != start.regionClass ||
        !block.IsValidD102(counter, m_formatId)) {
        return;
    }
    if (!end.found) {
        end.found = true;
        end.lastSector = block.GetUIntB();
        end.name = block.GetFrameInfo().GetFirstText().GetText();
        end.areaWord = block.GetTimeCorrectionKey();
    }
    end.secondName = block.GetFrameInfo().GetSecondText().GetText();
    if (normalAreaWord && start.regionClass == kRegionClassNormal && end.areaWord == 0) {
        end.areaWord = block.GetTimeCorrectionKey();
    }
}

// Gives 1 with end filled, 0 without an end, or the stop code. The entry's last sectors are tried
// first; only if they show no end does the search go back sector by sector.
BYTE CBackupRegionTable::FindRecordingEnd(WORD entry, const Start& start, End& end) {
    const std::uint64_t from = m_header->GetEntrySourceStart(entry);
    // The end is inclusive: a run of bytes 0 to 4095 with 512-byte sectors has its last sector at
    // 4095 + 1 - 512 = 3584. FindStart has refused runs shorter than a sector, so this stays
    // inside the run.
    const std::uint64_t lastPosition = m_header->GetEntrySourceEnd(entry) + 1 - kSectorBytes;
    // The entry's last sector: the end-header group of the area, or its last frame's tail.
    const std::uint64_t below = StepOverEndGroup(entry, lastPosition, start, end);
    TakeTail(entry, below, start, end, true);
    if (start.firstSector == 0 || end.found) {
        return end.found ? 1 : 0;
    }
    // The area ends further inside the entry.
    std::uint64_t position = below;
    for (int k = 0; k < kEndSearchSectors && position >= from + kSectorBytes; ++k) {
        position -= kSectorBytes;
        BYTE stop = 0;
        if (m_cancel.Stopped(stop)) {
            return stop;
        }
        if (!ReadEntrySector(entry, position)) {
            // Unlike in FindStart, an unreadable sector stops this search, and the entry is left
            // without an end.
            return 0;
        }
        CChunkHeader header;
        header.Parse(m_sector);
        std::uint64_t tail = position;
        if (header.IsEndTag() && header.GetSequence() == start.passNumber) {
            tail = StepOverEndGroup(entry, position, start, end);
            // StepOverEndGroup has used m_sector for its own reads, so the sector below the group
            // is loaded again for the tag test. If it cannot be read, the end headers alone
            // decide.
            if (!ReadEntrySector(entry, tail)) {
                return end.found ? 1 : 0;
            }
        }
        CSensorBlock block;
        block.Parse(m_sector);
        if (block.GetTag() == CSensorBlock::kTagTail) {
            TakeTail(entry, tail, start, end, false);
        }
        if (end.found) {
            return 1;
        }
    }
    return 0;
}

// Handles three shapes of a run's end by what the last readable sector's first half holds: a log
// record, a history record whose log record lies in the sector before, or log items, for which it
// looks back up to kLogItemSectors sectors. The names come from the log record found, the area
// word from a history record.
bool CBackupRegionTable::FindLogEnd(WORD entry, const Start& start, End& end) {
    const std::uint64_t from = m_header->GetEntrySourceStart(entry);
    std::uint64_t lastPosition = m_header->GetEntrySourceEnd(entry) + 1 - kSectorBytes;
    const DWORD counter = PassCounterOf(kRegionClassLog);
    DWORD entryLast = EntryLastSector(entry);
    const std::span<const BYTE> sector(m_sector.data(), kSectorBytes);
    auto takeNames = [&](const CLogRecord& record) {
        end.name = record.GetFirstText().GetText();
        end.secondName = record.GetSecondText().GetText();
        end.found = true;
    };
    // The run ends at lastSector; a history record in the sector's other half gives the area word.
    auto takeEnd = [&](const CLogRecord& record, DWORD lastSector, std::span<const BYTE> otherHalf) {
        end.lastSector = lastSector;
        takeNames(record);
        if (IsHistoryHalf(otherHalf)) {
            end.areaWord = AreaWordOf(otherHalf);
        }
    };
    auto validRecord = [&](const CLogRecord& record) {
        return record.IsValidAt(counter, m_formatId) && record.GetSequence() == start.passNumber;
    };
    auto validHistory = [&](const CLogRecord& record) {
        return record.IsValidE204(counter, m_formatId) && record.GetSequence() == start.passNumber;
    };

    if (!ReadEntrySector(entry, lastPosition)) {
        // The run's last sectors cannot be read: the run ends at the last sector that can, found
        // in reads by the doublings of the stretch's length, and the log pass lists the log from
        // what it holds.
        const std::uint64_t span = (lastPosition - from) / kSectorBytes;
        // span counts the sectors below the last one. Distance d stands for the sector d + 1 below
        // it, so d = span - 1 is the run's first sector.
        const std::optional<std::uint64_t> edge = FindDamageEdge(span, [&](std::uint64_t distance) {
            return ReadEntrySector(entry, lastPosition - kSectorBytes * (distance + 1))
                       ? DamageProbe::kReadable
                       : DamageProbe::kUnreadable;
        });
        if (!edge || *edge >= span) {
            return false;
        }
        // An edge of 2 moves the end back 3 sectors, say from sector 109 to 106. entryLast moves
        // by the same amount, so position and sector number keep naming the same sector.
        lastPosition -= kSectorBytes * (*edge + 1);
        entryLast -= static_cast<DWORD>(*edge + 1);
        // The probes leave m_sector with whichever sector was tried last, so the chosen one is
        // read again.
        if (!ReadEntrySector(entry, lastPosition)) {
            return false;
        }
    }
    CLogRecord record;
    record.Parse(sector.first(kHalf), static_cast<int>(entryLast));
    if (validRecord(record)) {
        takeEnd(record, entryLast, sector.subspan(kHalf, kHalf));
        return true;
    }
    if (validHistory(record)) {
        end.areaWord = AreaWordOf(sector.first(kHalf));
        // The step back must stay within the run; a history record in the run's only sector has no
        // log record to go with it.
        if (lastPosition < from + kSectorBytes || !ReadEntrySector(entry, lastPosition - kSectorBytes)) {
            return false;
        }
        record.Parse(sector.subspan(kHalf, kHalf), static_cast<int>(entryLast - 1));
        if (!validRecord(record)) {
            return false;
        }
        end.lastSector = record.GetUInt(CLogRecord::kSecondSectorNumber) + 2;
        takeNames(record);
        return true;
    }
    if (!record.IsE302Record()) {
        return false;
    }
    for (int k = 1; k <= kLogItemSectors; ++k) {
        const std::uint64_t back = kSectorBytes * static_cast<std::uint64_t>(k);
        if (lastPosition < from + back || !ReadEntrySector(entry, lastPosition - back)) {
            return false;
        }
        const auto sectorNumber = static_cast<int>(entryLast - static_cast<DWORD>(k));
        record.Parse(sector.first(kHalf), sectorNumber);
        if (validRecord(record)) {
            takeEnd(record, entryLast, sector.subspan(kHalf, kHalf));
            return true;
        }
        record.Parse(sector.subspan(kHalf, kHalf), sectorNumber);
        if (validRecord(record)) {
            // A record in the first half takes the run to entryLast; one in the second half gives
            // the end by its stored sector number plus k, so 500 found 3 sectors back gives 503.
            takeEnd(record, record.GetUInt(CLogRecord::kSecondSectorNumber) + static_cast<DWORD>(k),
                    sector.first(kHalf));
            return true;
        }
        // A history record met on the way back leaves its area word in end and the search goes on;
        // takeEnd later replaces the word only when the log record's own sector holds another
        // history half.
        if (validHistory(record)) {
            end.areaWord = AreaWordOf(sector.subspan(kHalf, kHalf));
        }
    }
    return false;
}

// Runs one table over the content's source folder. The unreadable images and, when settings is not
// null, the settings are handed over whatever the result, so after a stop they hold just what was
// gathered until then.
BYTE BuildBackupRegions(CRawCardData& content, HWND ownerWindow, CCardReader& reader, std::span<BYTE> sector,
                        BackupSettingsImage* settings, std::function<void()> cancelHook) {
    CBackupRegionTable table(content, reader, sector, content.GetSourcePath());
    table.SetCancelHook(std::move(cancelHook));
    const BYTE result = table.BuildBackupRegions(ownerWindow);
    content.SetUnreadableImages(table.GetUnreadableImages());
    if (settings != nullptr) {
        *settings = table.GetSettingsImage();
    }
    return result;
}
