#include "loading/card_reader.h"

#include "loading/backup_scramble.h"
#include "loading/physical_drive.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/window_registry.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr std::uint64_t kSectorBytes = kCardSectorSize;

// Removes one trailing separator of either kind ("E:\" and "/media/card/" name the drive
// without it); a lone separator stays.
CString WithoutTrailingSeparator(const CString& path) {
    const int length = path.GetLength();
    if (length > 1 && (path.GetAt(length - 1) == '\\' || path.GetAt(length - 1) == '/')) {
        return path.Left(length - 1);
    }
    return path;
}

bool SameNames(const ST_VSD_INF& a, const ST_VSD_INF& b) {
    return a.name == b.name && a.secondName == b.secondName;
}

// Another recording of the same class that the entry goes before.
bool GoesBeforeInClass(const ST_VSD_INF& entry, const ST_VSD_INF& e) {
    return entry.regionClass == e.regionClass &&
           (entry.passNumber < e.passNumber || entry.formatId < e.formatId || entry.areaWord < e.areaWord);
}

// Inserts the entry before the first entry from index on whose value of the field is greater
// than the entry's; false when there is none.
bool InsertBeforeFirstGreater(CArray<ST_VSD_INF>& t, int from, const ST_VSD_INF& entry,
                              DWORD ST_VSD_INF::*field) {
    for (int j = from; j < t.GetSize(); ++j) {
        if (t[j].*field > entry.*field) {
            t.InsertAt(j, entry);
            return true;
        }
    }
    return false;
}

} // namespace

CCardReader::CCardReader() : m_descrambleTable(kBackupScrambleTable) {}

CCardReader::~CCardReader() {
    StopReadAhead();
}

// ---------------------------------------------------------------------------------------------
// Source and streams

CString CCardReader::GetPhysicalDrivePath(const CString& drivePath) const {
    if (drivePath.IsEmpty()) {
        return CString();
    }
    CPhysicalDrive drive(m_roots);
    return drive.ResolvePhysicalDrive(drivePath);
}

std::string CCardReader::NativePath(const CString& path, BYTE layoutMode) const {
    const CString trimmed = WithoutTrailingSeparator(path);
    if (layoutMode == kLayoutCard) {
        return GetPhysicalDrivePath(trimmed).ToUtf8();
    }
    return ToNativePath(trimmed.ToUtf8());
}

bool CCardReader::OpenStreamFile(CCardStream& stream, const CString& path, BYTE layoutMode) const {
    const std::string native = NativePath(path, layoutMode);
    if (native.empty()) {
        return false;
    }
    // Reading never asks for write access, on a device as on a file.
    return stream.handle.Open(native);
}

bool CCardReader::Open(const CString& path, bool device) {
    if (m_primary.IsOpen() && path == m_primary.path) {
        return true;
    }
    if (m_primary.IsOpen()) {
        Close();
    }
    if (!OpenStreamFile(m_primary, path, device ? kLayoutCard : kLayoutCopies)) {
        m_primary.Close();
        return false;
    }
    m_primary.path = path;
    m_lastSectorFilePosition = -1;
    return true;
}

bool CCardReader::Close() {
    StopReadAhead();
    m_primary.Close();
    m_secondary.Close();
    m_tertiary.Close();
    m_ownerWindow.store(0);
    m_state.store(kReaderStateNormal);
    m_lastSectorFilePosition = -1;
    return true;
}

bool CCardReader::OpenRegionFile(CCardStream& stream, int region) {
    const ST_VSD_INF* entry = Entry(region);
    if (entry == nullptr) {
        return false;
    }
    const CString& path = entry->path;
    if (path.IsEmpty()) {
        return false;
    }
    if (stream.IsOpen() && path == stream.path) {
        return true;
    }
    stream.Close();
    if (!OpenStreamFile(stream, path, m_layoutMode)) {
        return false;
    }
    stream.path = path;
    if (&stream == &m_primary) {
        m_lastSectorFilePosition = -1;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Region tables

CArray<ST_VSD_INF>* CCardReader::TableOf(BYTE layoutMode) {
    switch (layoutMode) {
    case kLayoutCard:
        return &m_cardRegions;
    case kLayoutBackup:
        return &m_backupRegions;
    case kLayoutCopies:
        return &m_copyRegions;
    default:
        return nullptr;
    }
}

CArray<ST_VSD_INF>* CCardReader::Table() {
    return TableOf(m_layoutMode);
}

const CArray<ST_VSD_INF>* CCardReader::Table() const {
    return const_cast<CCardReader*>(this)->TableOf(m_layoutMode);
}

const CArray<ST_VSD_INF>& CCardReader::GetRegionTable(BYTE layoutMode) const {
    static const CArray<ST_VSD_INF> kNone;
    const CArray<ST_VSD_INF>* table = const_cast<CCardReader*>(this)->TableOf(layoutMode);
    return table != nullptr ? *table : kNone;
}

int CCardReader::GetRegionCount() const {
    const CArray<ST_VSD_INF>* table = Table();
    return table != nullptr ? table->GetSize() : 0;
}

void CCardReader::ClearRegions() {
    m_cardRegions.RemoveAll();
    m_backupRegions.RemoveAll();
    m_copyRegions.RemoveAll();
    m_primary.region = 0;
    m_nearRegion = 0;
    m_secondary.region = 0;
    m_tertiary.region = 0;
}

const ST_VSD_INF* CCardReader::Entry(int region) const {
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr || region < 0 || region >= table->GetSize()) {
        return nullptr;
    }
    return &table->GetAt(region);
}

const ST_VSD_INF* CCardReader::CurrentEntry() const {
    return Entry(m_primary.region);
}

CString CCardReader::GetRegionPath(int region) const {
    const ST_VSD_INF* entry = Entry(region);
    return entry != nullptr ? entry->path : CString();
}

// ---------------------------------------------------------------------------------------------
// Region lookups

bool CCardReader::FindRegion(const CString& path, DWORD sector, DWORD passNumber, int& index) const {
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr) {
        return false;
    }
    const int count = table->GetSize();
    if (m_layoutMode == kLayoutCopies) {
        // A copy region is first looked for by its ends, which walks name exactly.
        for (int i = 0; i < count; ++i) {
            const ST_VSD_INF& e = table->GetAt(i);
            if (e.passNumber == passNumber && e.path == path && e.endSector > e.firstSector &&
                (e.firstSector == sector || e.LastSector() == sector)) {
                index = i;
                return true;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        const ST_VSD_INF& e = table->GetAt(i);
        if (e.passNumber == passNumber && e.Holds(sector) && e.path == path) {
            index = i;
            return true;
        }
    }
    return false;
}

bool CCardReader::SelectRegion(const CString& path, DWORD sector, DWORD passNumber) {
    return FindRegion(path, sector, passNumber, m_primary.region);
}

bool CCardReader::RegionMatches(DWORD sector, DWORD passNumber, BYTE formatId, DWORD areaWord,
                                int region) const {
    const ST_VSD_INF* entry = Entry(region);
    if (entry == nullptr) {
        return false;
    }
    const ST_VSD_INF& r = *entry;
    switch (m_layoutMode) {
    case kLayoutCard:
        return r.passNumber == passNumber && r.formatId == formatId && r.Holds(sector);
    case kLayoutBackup:
        return r.passNumber == passNumber && r.formatId == formatId && r.areaWord == areaWord &&
               r.Holds(sector);
    case kLayoutCopies:
        if (r.passNumber != passNumber) {
            return false;
        }
        if (r.key == kExactRegionKey) {
            return r.formatId == formatId && r.areaWord == areaWord && r.Holds(sector);
        }
        return r.formatId == formatId;
    default:
        return false;
    }
}

bool CCardReader::LocateRegion(DWORD sector, DWORD passNumber, BYTE formatId, DWORD areaWord,
                               CCardStream& stream) {
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr || stream.region < 0 || stream.region >= table->GetSize()) {
        return false;
    }
    const int i = stream.region;
    if (RegionMatches(sector, passNumber, formatId, areaWord, i)) {
        // Normally the stream stands on the region's file already; a stream opened on another
        // file must not read this region's sectors from it.
        return OpenRegionFile(stream, i);
    }
    const ST_VSD_INF& e = table->GetAt(i);
    const int count = table->GetSize();
    const bool marked = m_layoutMode == kLayoutCopies && e.HasFlag(kRegionFlagHalfOrOverlap);
    int found = -1;
    if (sector < e.firstSector && i > 0) {
        if (marked) {
            return false;
        }
        for (int j = i - 1; j >= 0; --j) {
            const ST_VSD_INF& c = table->GetAt(j);
            if (c.passNumber <= passNumber && c.formatId == formatId && c.areaWord == areaWord &&
                c.Holds(sector)) {
                found = j;
                break;
            }
        }
    } else {
        if (sector < e.endSector || count == 1 || i == count - 1 || marked) {
            return false;
        }
        const int step = passNumber >= e.passNumber ? 1 : -1;
        for (int j = i + step; j >= 0 && j < count; j += step) {
            const ST_VSD_INF& c = table->GetAt(j);
            if (c.formatId == formatId && c.areaWord == areaWord && c.Holds(sector)) {
                found = j;
                break;
            }
        }
    }
    if (found < 0) {
        return false;
    }
    stream.region = found;
    return OpenRegionFile(stream, found);
}

bool CCardReader::FindNearRegion(DWORD sector, int& index) const {
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr || m_nearRegion < 0 || m_nearRegion >= table->GetSize()) {
        return false;
    }
    const int c = m_nearRegion;
    const int count = table->GetSize();
    const ST_VSD_INF& e = table->GetAt(c);
    if (e.Holds(sector)) {
        index = c;
        return true;
    }
    auto isAnswer = [&](const ST_VSD_INF& k) {
        return k.Holds(sector) && k.passNumber <= e.passNumber && k.formatId == e.formatId &&
               k.areaWord == e.areaWord && SameNames(k, e);
    };
    // The search runs to the table's ends: a neighbouring region of the same recording is found
    // however few entries the table has.
    if (sector >= e.endSector) {
        for (int j = c + 1; j < count; ++j) {
            const ST_VSD_INF& k = table->GetAt(j);
            if (isAnswer(k)) {
                index = j;
                return true;
            }
            if (k.passNumber > e.passNumber && k.formatId == e.formatId && k.areaWord == e.areaWord) {
                return false;
            }
        }
        return false;
    }
    for (int j = c - 1; j >= 0; --j) {
        if (isAnswer(table->GetAt(j))) {
            index = j;
            return true;
        }
    }
    return false;
}

std::int64_t CCardReader::MapPosition(std::uint64_t position, int region) const {
    const ST_VSD_INF* entry = Entry(region);
    if (entry == nullptr) {
        return 0;
    }
    const ST_VSD_INF& r = *entry;
    const std::int64_t mapped = static_cast<std::int64_t>(position) + r.byteOffset;
    if (m_layoutMode == kLayoutCopies && mapped < 0) {
        return static_cast<std::int64_t>(position) -
               static_cast<std::int64_t>(std::uint64_t{r.firstSector} * kSectorBytes);
    }
    return mapped;
}

bool CCardReader::SeekRegion(std::uint64_t position, const CCardStream& stream, int region,
                             std::uint64_t& filePosition) const {
    const std::int64_t mapped = MapPosition(position, region);
    if (mapped < 0 || !stream.IsOpen() || static_cast<std::uint64_t>(mapped) > stream.handle.SizeBytes()) {
        return false;
    }
    filePosition = static_cast<std::uint64_t>(mapped);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reads

void CCardReader::Descramble(BYTE* bytes, std::size_t count, BYTE key) const {
    const BYTE value = m_descrambleTable[key];
    if (value == 0) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] ^= value;
    }
}

void CCardReader::ReportSourceLost(const CCardStream& stream) {
    const HWND owner = m_ownerWindow.load();
    if (m_layoutMode != kLayoutCopies || owner == 0) {
        return;
    }
    const SysError& error = stream.handle.LastError();
    if (error.error == 0) {
        return;
    }
    const std::string native = ToNativePath(stream.path.ToUtf8());
    const ErrnoOrigin origin = CBlockDevices(m_roots).IsOnNetworkFileSystem(native) ? ErrnoOrigin::NetworkFile
                                                                                    : ErrnoOrigin::LocalFile;
    if (StatusFromErrno(error.error, origin) != SysStatus::SourceLost) {
        return;
    }
    PostMessage(owner, kMsgSourceLost, 0, 0);
    m_state.store(kReaderStateSourceLost);
}

bool CCardReader::ReadFile(CCardStream& stream, std::uint64_t filePosition, BYTE* buffer, std::size_t bytes,
                           bool notice) {
    if (!stream.IsOpen()) {
        return false;
    }
    m_fileReads.fetch_add(1);
    // A read that does not deliver every byte fails and leaves zeros, never older contents.
    if (stream.handle.ReadAt(filePosition, buffer, bytes)) {
        return true;
    }
    if (notice) {
        ReportSourceLost(stream);
    }
    return false;
}

bool CCardReader::CheckRun(std::span<BYTE> buffer, DWORD count) const {
    return count > 0 && count <= kMaxRunSectors && buffer.size() >= std::size_t{count} * kSectorBytes;
}

bool CCardReader::ServeFromCache(std::uint64_t position, std::size_t bytes, BYTE* buffer) const {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    const BYTE order[3] = {m_currentSlot, NextSlot(m_currentSlot), PreviousSlot(m_currentSlot)};
    for (BYTE s : order) {
        const CacheSlot& slot = m_slots[s];
        if (!slot.hasData) {
            continue;
        }
        const std::uint64_t first = slot.firstSector * kSectorBytes;
        const std::uint64_t end = first + std::uint64_t{slot.count} * kSectorBytes;
        if (position >= first && position + bytes <= end && slot.buffer.size() >= end - first) {
            std::memcpy(buffer, slot.buffer.data() + (position - first), bytes);
            return true;
        }
    }
    return false;
}

void CCardReader::NoteLastSector(std::uint64_t position, std::int64_t filePosition) {
    if (m_layoutMode != kLayoutCopies) {
        return;
    }
    m_lastSector = static_cast<DWORD>(position / kSectorBytes);
    m_lastSectorFilePosition = filePosition - static_cast<std::int64_t>(position % kSectorBytes);
}

CCardReader::ReadResult CCardReader::ReadRegionRun(CCardStream& stream, std::uint64_t position, BYTE* buffer,
                                                   std::size_t bytes, const Identity& id, bool relocate,
                                                   bool notice) {
    const CArray<ST_VSD_INF>* table = Table();
    while (bytes > 0) {
        if (table == nullptr || stream.region < 0 || stream.region >= table->GetSize()) {
            return ReadResult::NoRegion;
        }
        const ST_VSD_INF& region = table->GetAt(stream.region);
        std::size_t part = bytes;
        // The bytes after a backup region's end in its image belong to another run of card
        // sectors: a run that crosses the end goes on in the region that holds the next sector.
        if (m_layoutMode == kLayoutBackup) {
            const std::uint64_t regionEnd = std::uint64_t{region.endSector} * kSectorBytes;
            if (position >= regionEnd) {
                return ReadResult::NoRegion;
            }
            part = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, regionEnd - position));
        }
        std::uint64_t filePosition = 0;
        if (!SeekRegion(position, stream, stream.region, filePosition)) {
            std::memset(buffer, 0, bytes);
            return ReadResult::Failed;
        }
        if (!ReadFile(stream, filePosition, buffer, part, notice)) {
            return ReadResult::Failed;
        }
        if (m_layoutMode == kLayoutBackup) {
            Descramble(buffer, part, region.key);
        }
        buffer += part;
        bytes -= part;
        position += part;
        if (bytes > 0) {
            const DWORD next = static_cast<DWORD>(position / kSectorBytes);
            if (!relocate || !LocateRegion(next, id.passNumber, id.formatId, id.areaWord, stream)) {
                std::memset(buffer, 0, bytes);
                return ReadResult::NoRegion;
            }
        }
    }
    return ReadResult::Done;
}

CCardReader::ReadResult CCardReader::ReadLocated(CCardStream& stream, std::span<BYTE> buffer,
                                                 std::uint64_t position, DWORD count, const Identity& id,
                                                 bool useCache, bool notice) {
    if (!CheckRun(buffer, count) || position / kSectorBytes >= kNoSector) {
        return ReadResult::Failed;
    }
    const DWORD sector = static_cast<DWORD>(position / kSectorBytes);
    if (!LocateRegion(sector, id.passNumber, id.formatId, id.areaWord, stream)) {
        return ReadResult::NoRegion;
    }
    const std::size_t bytes = std::size_t{count} * kSectorBytes;
    if (useCache && ServeFromCache(position, bytes, buffer.data())) {
        return ReadResult::Done;
    }
    return ReadRegionRun(stream, position, buffer.data(), bytes, id, true, notice);
}

bool CCardReader::ReadSector(std::span<BYTE> buffer, DWORD sector, DWORD passNumber, BYTE formatId,
                             DWORD areaWord) {
    if (sector == kNoSector || !m_primary.IsOpen()) {
        return false;
    }
    const std::uint64_t position = std::uint64_t{sector} * kSectorBytes;
    if (ReadLocated(m_primary, buffer, position, 1, {passNumber, formatId, areaWord}, true, true) !=
        ReadResult::Done) {
        return false;
    }
    NoteLastSector(position, MapPosition(position, m_primary.region));
    return true;
}

bool CCardReader::ReadSectors(std::span<BYTE> buffer, std::uint64_t position, DWORD count, DWORD passNumber,
                              BYTE formatId, DWORD areaWord) {
    const std::uint64_t first = position;
    if (!m_primary.IsOpen()) {
        return false;
    }
    if (ReadLocated(m_primary, buffer, position, count, {passNumber, formatId, areaWord}, true, true) !=
        ReadResult::Done) {
        return false;
    }
    if (m_layoutMode == kLayoutCopies) {
        NoteLastSector(first, MapPosition(first, m_primary.region));
    }
    return true;
}

bool CCardReader::ReadRawSector(std::span<BYTE> buffer, DWORD sector) {
    if (sector == kNoSector) {
        return false;
    }
    return ReadRawSectors(buffer, std::uint64_t{sector} * kSectorBytes, 1);
}

bool CCardReader::ReadRawSectors(std::span<BYTE> buffer, std::uint64_t position, DWORD count) {
    if (!CheckRun(buffer, count)) {
        return false;
    }
    return ReadFile(m_primary, position, buffer.data(), std::size_t{count} * kSectorBytes, true);
}

bool CCardReader::ReadSectorVia(CCardStream& stream, std::span<BYTE> buffer, DWORD sector, DWORD passNumber,
                                BYTE formatId, DWORD areaWord) {
    if (sector == kNoSector) {
        return false;
    }
    const std::uint64_t position = std::uint64_t{sector} * kSectorBytes;
    if (ReadLocated(stream, buffer, position, 1, {passNumber, formatId, areaWord}, false, true) !=
        ReadResult::Done) {
        return false;
    }
    if (m_layoutMode == kLayoutCopies) {
        m_lastViaSector.store(sector);
    }
    return true;
}

bool CCardReader::ReadSectorsTertiary(std::span<BYTE> buffer, std::uint64_t position, DWORD count,
                                      DWORD passNumber, BYTE formatId, DWORD areaWord) {
    if (!CheckRun(buffer, count) || position / kSectorBytes >= kNoSector || !m_tertiary.IsOpen()) {
        return false;
    }
    const DWORD sector = static_cast<DWORD>(position / kSectorBytes);
    if (!RegionMatches(sector, passNumber, formatId, areaWord, m_tertiary.region)) {
        return false;
    }
    const std::size_t bytes = std::size_t{count} * kSectorBytes;
    if (ServeFromCache(position, bytes, buffer.data())) {
        return true;
    }
    return ReadRegionRun(m_tertiary, position, buffer.data(), bytes, {passNumber, formatId, areaWord}, false,
                         true) == ReadResult::Done;
}

bool CCardReader::ReadSectorSecondary(std::span<BYTE> buffer, DWORD sector, DWORD passNumber, BYTE formatId,
                                      DWORD areaWord) {
    if (sector == kNoSector) {
        return false;
    }
    return ReadLocated(m_secondary, buffer, std::uint64_t{sector} * kSectorBytes, 1,
                       {passNumber, formatId, areaWord}, true, false) == ReadResult::Done;
}

bool CCardReader::ReadSectorsSecondary(std::span<BYTE> buffer, std::uint64_t position, DWORD count,
                                       DWORD passNumber, BYTE formatId, DWORD areaWord) {
    return ReadLocated(m_secondary, buffer, position, count, {passNumber, formatId, areaWord}, true, false) ==
           ReadResult::Done;
}

bool CCardReader::ReadSectorNear(std::span<BYTE> buffer, DWORD sector) {
    if (sector == kNoSector) {
        return false;
    }
    return ReadSectorsNear(buffer, std::uint64_t{sector} * kSectorBytes, 1);
}

bool CCardReader::ReadSectorsNear(std::span<BYTE> buffer, std::uint64_t position, DWORD count) {
    if (!CheckRun(buffer, count) || position / kSectorBytes >= kNoSector) {
        return false;
    }
    int index = 0;
    if (!FindNearRegion(static_cast<DWORD>(position / kSectorBytes), index)) {
        return false;
    }
    CCardStream* stream = &m_primary;
    if (GetRegionPath(index) != m_primary.path) {
        // The secondary stream reads regions in other files; it is moved to the region's file
        // when it stands on another one.
        stream = &m_secondary;
        if (!OpenRegionFile(m_secondary, index)) {
            return false;
        }
    }
    const int previous = stream->region;
    stream->region = index;
    const ReadResult result =
        ReadRegionRun(*stream, position, buffer.data(), std::size_t{count} * kSectorBytes, {}, false, true);
    if (stream == &m_primary) {
        stream->region = previous;
    }
    return result == ReadResult::Done;
}

bool CCardReader::ReadSectorAt(std::span<BYTE> buffer, std::int64_t offset, std::int64_t base, BYTE key) {
    return ReadSectorsAt(buffer, offset, 1, base, key);
}

bool CCardReader::ReadSectorsAt(std::span<BYTE> buffer, std::int64_t offset, DWORD count, std::int64_t base,
                                BYTE key) {
    std::int64_t filePosition = 0;
    if (!CheckRun(buffer, count) || __builtin_add_overflow(offset, base, &filePosition) || filePosition < 0) {
        return false;
    }
    const std::size_t bytes = std::size_t{count} * kSectorBytes;
    if (!ReadFile(m_primary, static_cast<std::uint64_t>(filePosition), buffer.data(), bytes, false)) {
        return false;
    }
    if (m_layoutMode == kLayoutBackup) {
        Descramble(buffer.data(), bytes, key);
    }
    if (offset >= 0) {
        NoteLastSector(static_cast<std::uint64_t>(offset), filePosition);
    }
    return true;
}

bool CCardReader::ReadHalfSector(std::span<BYTE> buffer, std::uint64_t position, DWORD passNumber,
                                 BYTE formatId, DWORD areaWord) {
    constexpr std::size_t kHalf = kSectorBytes / 2;
    if (buffer.size() < kHalf || position / kSectorBytes >= kNoSector) {
        return false;
    }
    const DWORD sector = static_cast<DWORD>(position / kSectorBytes);
    if (!m_primary.IsOpen() || !LocateRegion(sector, passNumber, formatId, areaWord, m_primary)) {
        return false;
    }
    const ST_VSD_INF& region = Table()->GetAt(m_primary.region);
    std::int64_t filePosition = MapPosition(position, m_primary.region);
    // A copied log that starts in the middle of a card sector holds that sector's second record
    // at the very start of its file.
    if (sector == region.firstSector && filePosition % static_cast<std::int64_t>(kSectorBytes) != 0) {
        filePosition = 0;
    }
    if (filePosition < 0 ||
        !ReadFile(m_primary, static_cast<std::uint64_t>(filePosition), buffer.data(), kHalf, true)) {
        return false;
    }
    if (m_layoutMode == kLayoutBackup) {
        Descramble(buffer.data(), kHalf, region.key);
    }
    NoteLastSector(position, filePosition);
    return true;
}

bool CCardReader::ReadNextSector(std::span<BYTE> buffer, DWORD sector, DWORD passNumber, BYTE formatId,
                                 DWORD areaWord) {
    if (m_layoutMode != kLayoutCopies) {
        return ReadSector(buffer, sector, passNumber, formatId, areaWord);
    }
    if (sector == kNoSector || buffer.size() < kSectorBytes || m_lastSector == kNoSector ||
        m_lastSectorFilePosition < 0) {
        return false;
    }
    // The file position follows from the sector read last, whatever run that read covered.
    const std::int64_t move = (static_cast<std::int64_t>(sector) - static_cast<std::int64_t>(m_lastSector)) *
                              static_cast<std::int64_t>(kSectorBytes);
    const std::int64_t filePosition = m_lastSectorFilePosition + move;
    if (filePosition < 0 ||
        !ReadFile(m_primary, static_cast<std::uint64_t>(filePosition), buffer.data(), kSectorBytes, false)) {
        return false;
    }
    m_lastSector = sector;
    m_lastSectorFilePosition = filePosition;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Segment cache and read-ahead

DWORD CCardReader::GetSlotSegment(BYTE slot) const {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return slot < 3 ? m_slots[slot].segment : kEmptySegment;
}

bool CCardReader::SlotHasData(BYTE slot) const {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return slot < 3 && m_slots[slot].hasData;
}

bool CCardReader::NextSlotHoldsSegment(DWORD segment) const {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return m_slots[NextSlot(m_currentSlot)].segment == segment;
}

void CCardReader::EmptySlot(CacheSlot& slot) {
    slot.hasData = false;
    slot.unused = false;
    slot.firstSector = 0;
    slot.count = 0;
    slot.segment = kEmptySegment;
    slot.path.Empty();
}

bool CCardReader::JobFills(BYTE slot) const {
    return m_readAheadState != ReadAheadState::Idle && m_job.slot == slot &&
           m_slots[slot].ticket == m_job.ticket;
}

std::vector<BYTE> CCardReader::RenewSlot(BYTE slot) {
    CacheSlot& renewed = m_slots[slot];
    ++renewed.ticket;
    if (m_readAheadState == ReadAheadState::Requested && m_job.slot == slot) {
        m_readAheadState = ReadAheadState::Idle;
        m_job.buffer = {};
        m_readAheadDone.notify_all();
    }
    renewed.hasData = false;
    renewed.unused = false;
    std::vector<BYTE> old = std::move(renewed.buffer);
    renewed.buffer.clear();
    return old;
}

bool CCardReader::ClearSectorCache() {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    for (BYTE s = 0; s < 3; ++s) {
        RenewSlot(s);
        EmptySlot(m_slots[s]);
        m_slots[s].buffer.shrink_to_fit();
    }
    return true;
}

void CCardReader::SetReadAheadSpeedLimit(std::uint64_t bytesPerSecond) {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_readAheadSpeedLimit = bytesPerSecond;
}

void CCardReader::NoteSegmentRead(std::size_t bytes, std::chrono::steady_clock::duration took) {
    if (bytes == 0) {
        return;
    }
    const double sample =
        static_cast<double>(std::chrono::nanoseconds(took).count()) / static_cast<double>(bytes);
    m_readNanosPerByte = m_readNanosPerByte < 0 ? sample : (3 * m_readNanosPerByte + sample) / 4;
}

void CCardReader::NoteReadAhead(bool inTime) {
    if (inTime) {
        m_readAheadLate -= m_readAheadLate > 0 ? 1 : 0;
    } else if (m_readAheadLate < 2 * kReadAheadLateToStandDown) {
        ++m_readAheadLate;
    }
}

bool CCardReader::ReadAheadStandsDown() {
    if (m_readAheadSpeedLimit != 0 && m_readNanosPerByte >= 0 &&
        m_readNanosPerByte * static_cast<double>(m_readAheadSpeedLimit) < 1e9) {
        return true;
    }
    if (m_readAheadLate < kReadAheadLateToStandDown) {
        return false;
    }
    // Now and then a probe finds out whether the worker keeps up again.
    if (++m_readAheadSkipped < kReadAheadProbeInterval) {
        return true;
    }
    m_readAheadSkipped = 0;
    return false;
}

bool CCardReader::LoadSegment(WORD segment, DWORD firstSector, DWORD lastSector, DWORD passNumber,
                              BYTE formatId, DWORD areaWord, const CString& path) {
    if (m_layoutMode == kLayoutCopies) {
        return true;
    }
    std::unique_lock<std::mutex> lock(m_cacheMutex);
    for (BYTE s = 0; s < 3; ++s) {
        CacheSlot& held = m_slots[s];
        if (held.segment != segment) {
            continue;
        }
        m_currentSlot = s;
        if (!JobFills(s)) {
            if (held.unused) {
                held.unused = false;
                NoteReadAhead(true);
            }
            return true;
        }
        if (m_readAheadState == ReadAheadState::Requested) {
            // The worker has not begun: reading here is sooner than waking it and waiting.
            m_readAheadState = ReadAheadState::Reading;
            RunJob(lock);
            m_readAheadDone.notify_all();
            NoteReadAhead(false);
        } else {
            // The worker is reading this very segment: the rest of its one read ends sooner
            // than a second read of the same bytes would. It was in time when more of the read
            // lay behind than the wait for the rest.
            const auto arrived = std::chrono::steady_clock::now();
            m_readAheadDone.wait(lock, [this, s] { return !JobFills(s); });
            const auto resumed = std::chrono::steady_clock::now();
            NoteReadAhead(m_jobReadStart <= arrived && arrived - m_jobReadStart >= resumed - arrived);
        }
        held.unused = false;
        if (held.hasData) {
            return true;
        }
        break;
    }
    if (lastSector < firstSector || lastSector - firstSector >= kMaxRunSectors) {
        return false;
    }
    const DWORD count = lastSector - firstSector + 1;
    m_currentSlot = 1;
    CacheSlot& slot = m_slots[1];
    std::vector<BYTE> data = RenewSlot(1);
    slot.firstSector = firstSector;
    slot.count = count;
    slot.segment = segment;
    slot.path = path;
    const std::uint64_t ticket = slot.ticket;
    lock.unlock();

    FindRegion(path, firstSector, passNumber, m_primary.region);
    data.resize(std::size_t{count} * kSectorBytes);
    const auto start = std::chrono::steady_clock::now();
    const bool read =
        ReadSectors(data, std::uint64_t{firstSector} * kSectorBytes, count, passNumber, formatId, areaWord);
    const auto took = std::chrono::steady_clock::now() - start;
    lock.lock();
    if (read) {
        NoteSegmentRead(data.size(), took);
    }
    if (slot.ticket != ticket) {
        return read;
    }
    if (read) {
        slot.buffer = std::move(data);
        slot.hasData = true;
    } else {
        // A segment that could not be read leaves the slot empty, so reads go to the file.
        EmptySlot(slot);
    }
    return read;
}

bool CCardReader::PrefetchNextSegment(WORD segment, DWORD firstSector, DWORD lastSector, DWORD passNumber,
                                      BYTE formatId, DWORD areaWord, const CString& path) {
    return PrepareReadAhead(segment, DWORD{segment} + 1, firstSector, lastSector,
                            {passNumber, formatId, areaWord}, path, true);
}

bool CCardReader::PrefetchPreviousSegment(WORD segment, DWORD firstSector, DWORD lastSector, DWORD passNumber,
                                          BYTE formatId, DWORD areaWord, const CString& path) {
    return PrepareReadAhead(segment, DWORD{segment} - 1, firstSector, lastSector,
                            {passNumber, formatId, areaWord}, path, false);
}

bool CCardReader::PrepareReadAhead(WORD segmentNumber, DWORD neighbour, DWORD firstSector, DWORD lastSector,
                                   const Identity& id, const CString& path, bool forward) {
    if (m_layoutMode == kLayoutCopies) {
        return true;
    }
    const DWORD n = segmentNumber;
    auto toward = [forward](BYTE slot) { return forward ? NextSlot(slot) : PreviousSlot(slot); };
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        if (m_slots[m_currentSlot].segment == n && m_slots[toward(m_currentSlot)].segment == neighbour) {
            return true;
        }
    }
    int candidate = m_primary.region;
    FindRegion(path, firstSector, id.passNumber, candidate);
    if (!RegionMatches(firstSector, id.passNumber, id.formatId, id.areaWord, candidate)) {
        return false;
    }
    if (lastSector < firstSector || lastSector - firstSector >= kMaxRunSectors) {
        return false;
    }
    const DWORD count = lastSector - firstSector + 1;
    const ST_VSD_INF& region = Table()->GetAt(candidate);
    // A backup region holds only its own sectors: a segment that runs past its end is left to
    // LoadSegment, which reads it region by region.
    if (m_layoutMode == kLayoutBackup && lastSector >= region.endSector) {
        return true;
    }

    std::unique_lock<std::mutex> lock(m_cacheMutex);
    const BYTE c = m_currentSlot;
    if (forward) {
        const auto nextSegment = static_cast<std::int32_t>(m_slots[NextSlot(c)].segment);
        if (static_cast<std::int32_t>(n) >= nextSegment &&
            m_slots[NextSlot(NextSlot(c))].segment != neighbour && m_slots[c].segment != n) {
            m_currentSlot = NextSlot(c);
        }
    } else {
        const CacheSlot& previous = m_slots[PreviousSlot(c)];
        if (static_cast<std::int32_t>(n) <= static_cast<std::int32_t>(previous.segment) &&
            previous.segment != kEmptySegment && m_slots[NextSlot(c)].segment != neighbour &&
            m_slots[c].segment != n) {
            m_currentSlot = PreviousSlot(c);
        }
    }
    if (m_slots[m_currentSlot].segment != n) {
        return true;
    }
    const BYTE target = toward(m_currentSlot);
    if (m_slots[target].segment == neighbour || m_readAheadState != ReadAheadState::Idle) {
        return true;
    }
    if (ReadAheadStandsDown()) {
        return true;
    }
    if (!m_readAheadThread) {
        m_readAheadThread = AfxBeginThread(&CCardReader::ReadAheadProc, this);
        if (!m_readAheadThread) {
            return true;
        }
    }
    CacheSlot& slot = m_slots[target];
    m_job.buffer = RenewSlot(target);
    slot.firstSector = firstSector;
    slot.count = count;
    slot.segment = neighbour;
    slot.path = path;
    m_job.slot = target;
    m_job.ticket = slot.ticket;
    m_job.layoutMode = m_layoutMode;
    m_job.region = region;
    m_job.firstSector = firstSector;
    m_job.count = count;
    m_job.path = path;
    m_jobReadStart = std::chrono::steady_clock::time_point::max();
    m_readAheadState = ReadAheadState::Requested;
    lock.unlock();
    m_readAheadPosted.notify_one();
    return true;
}

UINT CCardReader::ReadAheadProc(void* reader) {
    return static_cast<CCardReader*>(reader)->RunReadAhead();
}

bool CCardReader::OpenWorkerHandle() {
    if (m_workerHandle.IsOpen() && m_workerPath == m_job.path && m_workerLayoutMode == m_job.layoutMode) {
        return true;
    }
    m_workerHandle.Close();
    m_workerPath.Empty();
    const std::string native = NativePath(m_job.path, m_job.layoutMode);
    if (native.empty() || !m_workerHandle.Open(native)) {
        return false;
    }
    m_workerPath = m_job.path;
    m_workerLayoutMode = m_job.layoutMode;
    return true;
}

bool CCardReader::ReadJob() {
    const std::size_t bytes = std::size_t{m_job.count} * kSectorBytes;
    const std::int64_t filePosition =
        static_cast<std::int64_t>(m_job.firstSector * kSectorBytes) + m_job.region.byteOffset;
    if (!OpenWorkerHandle() || filePosition < 0 ||
        static_cast<std::uint64_t>(filePosition) > m_workerHandle.SizeBytes() ||
        bytes > m_workerHandle.SizeBytes() - static_cast<std::uint64_t>(filePosition)) {
        return false;
    }
    m_job.buffer.resize(bytes);
    m_fileReads.fetch_add(1);
    if (!m_workerHandle.ReadAt(static_cast<std::uint64_t>(filePosition), m_job.buffer.data(), bytes)) {
        return false;
    }
    if (m_job.layoutMode == kLayoutBackup) {
        Descramble(m_job.buffer.data(), bytes, m_job.region.key);
    }
    return true;
}

void CCardReader::RunJob(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    m_jobReadStart = std::chrono::steady_clock::now();
    const bool read = ReadJob();
    const auto took = std::chrono::steady_clock::now() - m_jobReadStart;
    lock.lock();
    CompleteJob(read, took);
}

void CCardReader::CompleteJob(bool read, std::chrono::steady_clock::duration took) {
    if (read) {
        NoteSegmentRead(m_job.buffer.size(), took);
    }
    CacheSlot& slot = m_slots[m_job.slot];
    if (slot.ticket == m_job.ticket) {
        if (read) {
            slot.buffer = std::move(m_job.buffer);
            slot.hasData = true;
            slot.unused = true;
        } else {
            EmptySlot(slot);
        }
    }
    m_job.buffer = {};
    m_readAheadState = ReadAheadState::Idle;
}

UINT CCardReader::RunReadAhead() {
    std::unique_lock<std::mutex> lock(m_cacheMutex);
    for (;;) {
        m_readAheadPosted.wait(
            lock, [this] { return m_stopReadAhead || m_readAheadState == ReadAheadState::Requested; });
        if (m_readAheadHook && !m_stopReadAhead) {
            lock.unlock();
            m_readAheadHook(ReadAheadPoint::TakeUp);
            lock.lock();
            // Meanwhile LoadSegment may have read the segment itself, or the slot went.
            if (!m_stopReadAhead && m_readAheadState != ReadAheadState::Requested) {
                continue;
            }
        }
        if (m_stopReadAhead) {
            // The source is going: a request not begun is dropped.
            if (m_readAheadState == ReadAheadState::Requested) {
                CompleteJob(false, {});
                m_readAheadDone.notify_all();
            }
            return 0;
        }
        m_readAheadState = ReadAheadState::Reading;
        if (m_readAheadHook) {
            lock.unlock();
            m_readAheadHook(ReadAheadPoint::Read);
            lock.lock();
        }
        RunJob(lock);
        lock.unlock();
        m_readAheadDone.notify_all();
        lock.lock();
    }
}

bool CCardReader::IsReadAheadRunning() const {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return m_readAheadState != ReadAheadState::Idle;
}

void CCardReader::WaitForReadAhead() {
    std::unique_lock<std::mutex> lock(m_cacheMutex);
    m_readAheadDone.wait(lock, [this] { return m_readAheadState == ReadAheadState::Idle; });
}

void CCardReader::StopReadAhead() {
    if (m_readAheadThread) {
        {
            std::lock_guard<std::mutex> lock(m_cacheMutex);
            m_stopReadAhead = true;
        }
        m_readAheadPosted.notify_all();
        // The worker ends after the read it is in (one bounded read); its handle and buffers
        // must outlive it.
        m_readAheadThread->Wait(INFINITE);
        m_readAheadThread.reset();
    }
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_stopReadAhead = false;
    m_readNanosPerByte = -1;
    m_readAheadLate = 0;
    m_readAheadSkipped = 0;
    m_workerHandle.Close();
    m_workerPath.Empty();
}

// ---------------------------------------------------------------------------------------------
// Continuity and seeking

DWORD CCardReader::GetCurrentRegionStart() const {
    const ST_VSD_INF* e = CurrentEntry();
    return e != nullptr ? e->firstSector : 0;
}

CString CCardReader::GetCurrentRegionFileName() const {
    const ST_VSD_INF* e = CurrentEntry();
    return e != nullptr ? e->path : CString();
}

DWORD CCardReader::GetCurrentRegionTag() const {
    const ST_VSD_INF* e = CurrentEntry();
    return e != nullptr ? e->modelNumber : 0xFFFFFFFF;
}

std::int64_t CCardReader::GetCurrentRegionBaseOffset() const {
    const ST_VSD_INF* e = CurrentEntry();
    return e != nullptr ? e->byteOffset : 0;
}

BYTE CCardReader::GetCurrentRegionKey() const {
    const ST_VSD_INF* e = CurrentEntry();
    return e != nullptr ? e->key : 0;
}

bool CCardReader::GetCurrentRegionInfo(DWORD& lastSector, DWORD& passNumber, DWORD& areaWord,
                                       BYTE& formatId) const {
    const ST_VSD_INF* e = CurrentEntry();
    if (e == nullptr) {
        return false;
    }
    lastSector = e->LastSector();
    passNumber = e->passNumber;
    areaWord = e->areaWord;
    formatId = e->formatId;
    return true;
}

std::uint64_t CCardReader::GetRegionFileOrigin() const {
    const ST_VSD_INF* e = CurrentEntry();
    return e != nullptr ? static_cast<std::uint64_t>(e->byteOffset) - e->imageDataStart : 0;
}

bool CCardReader::StepAcrossRegion(DWORD& sector, DWORD passNumber, int& region) const {
    if (m_layoutMode == kLayoutCard || m_layoutMode == kLayoutBackup) {
        return true;
    }
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr || region < 0 || region >= table->GetSize()) {
        return false;
    }
    const ST_VSD_INF& e = table->GetAt(region);
    if (e.Holds(sector)) {
        return passNumber == e.passNumber;
    }
    auto continues = [&e](const ST_VSD_INF& x) {
        return x.regionClass == e.regionClass && x.areaWord == e.areaWord && x.formatId == e.formatId;
    };
    if (sector >= e.endSector) {
        if (region + 1 >= table->GetSize()) {
            return false;
        }
        const ST_VSD_INF& x = table->GetAt(region + 1);
        if (!continues(x)) {
            return false;
        }
        const DWORD expected = sector > x.firstSector ? x.passNumber - 1 : x.passNumber;
        if (passNumber != expected) {
            return false;
        }
        sector = x.firstSector;
        ++region;
        return true;
    }
    if (region == 0) {
        return false;
    }
    const ST_VSD_INF& w = table->GetAt(region - 1);
    if (!continues(w)) {
        return false;
    }
    const DWORD expected = sector < w.endSector ? w.passNumber + 1 : w.passNumber;
    if (passNumber != expected) {
        return false;
    }
    sector = w.LastSector();
    --region;
    return true;
}

bool CCardReader::SelectEarlierRegion(DWORD sector, DWORD passNumber, int& region) const {
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr || region <= 0 || region >= table->GetSize()) {
        return false;
    }
    const ST_VSD_INF& e = table->GetAt(region);
    if (e.passNumber == passNumber && e.Holds(sector)) {
        return false;
    }
    for (int j = region - 1; j >= 0; --j) {
        const ST_VSD_INF& c = table->GetAt(j);
        if (c.passNumber <= passNumber && c.Holds(sector)) {
            region = j;
            return true;
        }
    }
    return false;
}

CCardReader::Selection CCardReader::SelectHolding(DWORD sector, DWORD passNumber, BYTE formatId,
                                                  std::optional<DWORD> areaWord, DWORD& outPassNumber) {
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr) {
        return Selection::None;
    }
    const ST_VSD_INF* current = CurrentEntry();
    if (current != nullptr && current->passNumber == passNumber && current->Holds(sector)) {
        outPassNumber = passNumber;
        return Selection::Current;
    }
    for (int j = 0; j < table->GetSize(); ++j) {
        const ST_VSD_INF& c = table->GetAt(j);
        if (c.passNumber == passNumber && c.formatId == formatId && (!areaWord || c.areaWord == *areaWord) &&
            c.Holds(sector)) {
            m_primary.region = j;
            outPassNumber = c.passNumber;
            return Selection::Found;
        }
    }
    return Selection::None;
}

bool CCardReader::SelectRegionFor(DWORD sector, DWORD passNumber, BYTE formatId, DWORD areaWord,
                                  DWORD& outPassNumber) {
    if (SelectHolding(sector, passNumber, formatId, areaWord, outPassNumber) != Selection::Found) {
        return true;
    }
    switch (m_layoutMode) {
    case kLayoutBackup:
        return CurrentEntry()->path != m_primary.path;
    case kLayoutCopies:
        return CurrentEntry()->path == m_primary.path;
    default:
        return true;
    }
}

bool CCardReader::SelectRegionForLogSector(DWORD sector, DWORD passNumber, BYTE formatId,
                                           DWORD& outPassNumber) {
    return SelectHolding(sector, passNumber, formatId, std::nullopt, outPassNumber) != Selection::None;
}

bool CCardReader::SearchHolding(DWORD sector, DWORD passNumber, int from, int to, int step,
                                int& found) const {
    const CArray<ST_VSD_INF>* table = Table();
    for (int j = from; j != to; j += step) {
        const ST_VSD_INF& c = table->GetAt(j);
        if (c.passNumber == passNumber && c.Holds(sector)) {
            found = j;
            return true;
        }
    }
    return false;
}

bool CCardReader::IsSectorAvailable(DWORD sector, DWORD passNumber) const {
    const ST_VSD_INF* e = CurrentEntry();
    if (e == nullptr) {
        return false;
    }
    const int c = m_primary.region;
    const int count = Table()->GetSize();
    int found = 0;
    if (m_layoutMode == kLayoutCard || m_layoutMode == kLayoutBackup) {
        if (e->passNumber == passNumber && e->Holds(sector)) {
            return true;
        }
        if (sector >= e->endSector && passNumber <= e->passNumber) {
            return SearchHolding(sector, passNumber, c - 1, -1, -1, found);
        }
        if (sector < e->firstSector && passNumber >= e->passNumber) {
            return SearchHolding(sector, passNumber, c + 1, count, 1, found);
        }
        return false;
    }
    if (passNumber == e->passNumber) {
        return sector < e->endSector && (e->key != kExactRegionKey || sector >= e->firstSector);
    }
    if (passNumber < e->passNumber) {
        return SearchHolding(sector, passNumber, c - 1, -1, -1, found);
    }
    return SearchHolding(sector, passNumber, c + 1, count, 1, found);
}

bool CCardReader::SelectLastRegionOfClass(BYTE regionClass, DWORD& firstSector, DWORD& lastSector,
                                          DWORD& firstPassNumber, DWORD& lastPassNumber, DWORD& firstAreaWord,
                                          DWORD& lastAreaWord, BYTE& lastFormatId) {
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr) {
        return false;
    }
    int last = -1;
    for (int j = table->GetSize() - 1; j >= 0; --j) {
        if (table->GetAt(j).regionClass == regionClass) {
            last = j;
            break;
        }
    }
    if (last < 0) {
        return false;
    }
    const ST_VSD_INF& l = table->GetAt(last);
    lastSector = l.LastSector();
    lastPassNumber = l.passNumber;
    lastAreaWord = l.areaWord;
    lastFormatId = l.formatId;
    m_primary.region = last;
    for (int j = 0; j <= last; ++j) {
        const ST_VSD_INF& f = table->GetAt(j);
        if (f.regionClass == regionClass) {
            firstSector = f.firstSector;
            firstPassNumber = f.passNumber;
            firstAreaWord = f.areaWord;
            break;
        }
    }
    return true;
}

bool CCardReader::StepToPreviousRegion() {
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr || m_primary.region <= 0 || m_primary.region >= table->GetSize()) {
        return false;
    }
    if (table->GetAt(m_primary.region - 1).regionClass != table->GetAt(m_primary.region).regionClass) {
        return false;
    }
    --m_primary.region;
    return true;
}

bool CCardReader::StepBackWithinClass(BYTE regionClass, DWORD& sector, DWORD& passNumber, DWORD& areaWord,
                                      BYTE& formatId) {
    const CArray<ST_VSD_INF>* table = Table();
    if (CurrentEntry() == nullptr) {
        return false;
    }
    const int c = m_primary.region;
    const bool holds = table->GetAt(c).Holds(sector);
    if (c == 0 || table->GetAt(c - 1).regionClass != regionClass) {
        if (!holds) {
            return false;
        }
    } else if (!holds) {
        m_primary.region = c - 1;
        sector = table->GetAt(c - 1).LastSector();
    }
    const ST_VSD_INF& e = table->GetAt(m_primary.region);
    passNumber = e.passNumber;
    areaWord = e.areaWord;
    formatId = e.formatId;
    return true;
}

bool CCardReader::FindRegionForLba(DWORD lba, BYTE regionClass, int& index) {
    const CArray<ST_VSD_INF>* table = Table();
    const ST_VSD_INF* current = CurrentEntry();
    if (table == nullptr || current == nullptr || index < 0) {
        return false;
    }
    const ST_VSD_INF reference = *current;
    for (int j = index; j < table->GetSize(); ++j) {
        const ST_VSD_INF& c = table->GetAt(j);
        if (c.regionClass == regionClass && c.Holds(lba) && SameNames(c, reference)) {
            m_primary.region = j;
            index = j;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Region table building

bool CCardReader::SameRecording(const ST_VSD_INF& a, const ST_VSD_INF& b, BYTE layoutMode) const {
    return SameNames(a, b) && a.passNumber == b.passNumber && a.regionClass == b.regionClass &&
           a.formatId == b.formatId && (layoutMode == kLayoutBackup || a.areaWord == b.areaWord);
}

bool CCardReader::AddRegion(const CString& path, DWORD firstSector, DWORD endSector, DWORD passNumber,
                            BYTE formatId, DWORD areaWord, DWORD firstOrder, DWORD secondOrder,
                            const CString& name, const CString& secondName, BYTE regionClass, BYTE layoutMode,
                            DWORD modelNumber, BYTE key, std::int64_t byteOffset) {
    return AddRegionEntry(path, firstSector, endSector, passNumber, formatId, areaWord, firstOrder,
                          secondOrder, name, secondName, regionClass, layoutMode, modelNumber, key,
                          byteOffset, std::nullopt);
}

bool CCardReader::AddBackupRegion(const CString& path, DWORD firstSector, DWORD endSector, DWORD passNumber,
                                  BYTE formatId, DWORD areaWord, DWORD firstOrder, DWORD secondOrder,
                                  const CString& name, const CString& secondName, BYTE regionClass,
                                  BYTE layoutMode, DWORD modelNumber, BYTE key, std::int64_t byteOffset,
                                  DWORD imageDataStart) {
    return AddRegionEntry(path, firstSector, endSector, passNumber, formatId, areaWord, firstOrder,
                          secondOrder, name, secondName, regionClass, layoutMode, modelNumber, key,
                          byteOffset, imageDataStart);
}

bool CCardReader::AddRegionEntry(const CString& path, DWORD firstSector, DWORD endSector, DWORD passNumber,
                                 BYTE formatId, DWORD areaWord, DWORD firstOrder, DWORD secondOrder,
                                 const CString& name, const CString& secondName, BYTE regionClass,
                                 BYTE layoutMode, DWORD modelNumber, BYTE key, std::int64_t byteOffset,
                                 std::optional<DWORD> imageDataStart) {
    if (TableOf(layoutMode) == nullptr || endSector < firstSector) {
        return false;
    }
    const bool backupBuilder = imageDataStart.has_value();
    ST_VSD_INF entry;
    entry.path = path;
    entry.firstSector = firstSector;
    entry.endSector = endSector;
    entry.passNumber = passNumber;
    entry.formatId = formatId;
    entry.areaWord = areaWord;
    entry.firstOrder = firstOrder;
    entry.secondOrder = secondOrder;
    entry.modelNumber = modelNumber;
    entry.byteOffset = byteOffset;
    entry.imageDataStart = imageDataStart.value_or(0);
    entry.name = name;
    entry.secondName = secondName;
    entry.regionClass = regionClass;
    entry.key = key;
    if (regionClass == kRegionClassLog && byteOffset % static_cast<std::int64_t>(kSectorBytes) != 0) {
        entry.flags |= kRegionFlagHalfOrOverlap;
        // The card and copy builders move the offset of a log that starts in mid-sector on by
        // half a sector; the backup-image builder keeps it as it is.
        if (!backupBuilder) {
            entry.byteOffset += static_cast<std::int64_t>(kSectorBytes / 2);
        }
    }
    if (!backupBuilder && layoutMode == kLayoutCopies && regionClass == kRegionClassLog) {
        entry.key = kExactRegionKey;
        entry.flags |= key & (kRegionFlagNoShiftAfter | kRegionFlagNoShiftBefore);
    }
    switch (layoutMode) {
    case kLayoutCard:
        InsertCardRegion(entry);
        break;
    case kLayoutBackup:
        InsertBackupRegion(entry);
        break;
    default:
        InsertCopyRegion(entry);
        break;
    }
    return true;
}

void CCardReader::InsertCardRegion(const ST_VSD_INF& entry) {
    CArray<ST_VSD_INF>& t = m_cardRegions;
    const int n = t.GetSize();
    for (int i = 0; i < n; ++i) {
        const ST_VSD_INF& e = t[i];
        if (!SameNames(entry, e)) {
            continue;
        }
        if (SameRecording(entry, e, kLayoutCard)) {
            if (InsertBeforeFirstGreater(t, i, entry, &ST_VSD_INF::firstOrder)) {
                return;
            }
            continue;
        }
        if (GoesBeforeInClass(entry, e)) {
            t.InsertAt(i, entry);
            return;
        }
        if (entry.formatId == e.formatId && entry.regionClass < e.regionClass &&
            entry.firstOrder < e.firstOrder) {
            t.InsertAt(i, entry);
            return;
        }
    }
    t.Add(entry);
}

void CCardReader::InsertBackupRegion(const ST_VSD_INF& entry) {
    CArray<ST_VSD_INF>& t = m_backupRegions;
    const int n = t.GetSize();
    for (int i = 0; i < n; ++i) {
        const ST_VSD_INF& e = t[i];
        if (!SameNames(entry, e)) {
            continue;
        }
        if (SameRecording(entry, e, kLayoutBackup)) {
            for (int f = i; f < n; ++f) {
                if (!(t[f].firstSector <= entry.firstSector && t[f].endSector >= entry.endSector)) {
                    continue;
                }
                const ST_VSD_INF& last = t[n - 1];
                if (entry.firstSector < last.firstSector && entry.passNumber >= last.passNumber) {
                    t.Add(entry);
                    return;
                }
                DWORD seenFirst = last.firstSector;
                DWORD seenPass = last.passNumber;
                for (int k = n - 1; k >= 0; --k) {
                    const ST_VSD_INF& kk = t[k];
                    if (entry.firstSector > kk.firstSector && entry.passNumber >= kk.passNumber) {
                        t.InsertAt(k + 1, entry);
                        return;
                    }
                    if (kk.firstSector > seenFirst || kk.passNumber > seenPass) {
                        t.InsertAt(k, entry);
                        return;
                    }
                    seenFirst = kk.firstSector;
                    seenPass = kk.passNumber;
                }
            }
            if (InsertBeforeFirstGreater(t, i, entry, &ST_VSD_INF::firstSector)) {
                return;
            }
            continue;
        }
        if (GoesBeforeInClass(entry, e)) {
            t.InsertAt(i, entry);
            return;
        }
    }
    for (int k = 0; k < n; ++k) {
        const ST_VSD_INF& kk = t[k];
        if ((entry.regionClass == kk.regionClass &&
             (entry.passNumber < kk.passNumber || entry.formatId < kk.formatId)) ||
            (entry.formatId == kk.formatId && entry.regionClass < kk.regionClass &&
             entry.firstSector < kk.firstSector)) {
            t.InsertAt(k, entry);
            return;
        }
    }
    t.Add(entry);
}

void CCardReader::InsertCopyRegion(const ST_VSD_INF& entry) {
    CArray<ST_VSD_INF>& t = m_copyRegions;
    const int n = t.GetSize();
    const DWORD a = entry.firstOrder;
    const DWORD b = entry.secondOrder;
    auto place = [&](int index) {
        t.InsertAt(index, entry);
        m_primary.region = index;
    };
    for (int i = 0; i < n; ++i) {
        if (!SameRecording(entry, t[i], kLayoutCopies)) {
            continue;
        }
        for (int f = i; f < n; ++f) {
            const DWORD u = t[f].firstOrder;
            const DWORD v = t[f].secondOrder;
            if (a >= u && b <= v) {
                place(f + 1);
                return;
            }
            if ((a < u || (a == u && b > v)) && b >= v) {
                place(f);
                return;
            }
            if (b <= u && a <= u) {
                place(f);
                return;
            }
        }
    }
    for (int k = 0; k < n; ++k) {
        const ST_VSD_INF& kk = t[k];
        if (kk.regionClass != entry.regionClass) {
            continue;
        }
        const bool bySecondName =
            entry.secondName == kk.secondName &&
            (entry.areaWord < kk.areaWord || (entry.areaWord == kk.areaWord && entry.formatId < kk.formatId));
        const bool byName =
            entry.name == kk.name && (entry.formatId < kk.formatId ||
                                      (entry.formatId == kk.formatId && entry.passNumber < kk.passNumber));
        const bool notAfter = entry.passNumber <= kk.passNumber && entry.formatId <= kk.formatId &&
                              entry.areaWord <= kk.areaWord;
        const bool someSmaller =
            entry.passNumber < kk.passNumber || entry.formatId < kk.formatId || entry.areaWord < kk.areaWord;
        const bool allSmaller =
            entry.passNumber < kk.passNumber && entry.formatId < kk.formatId && entry.areaWord < kk.areaWord;
        if (bySecondName || byName || (notAfter && someSmaller && !allSmaller)) {
            place(k);
            return;
        }
    }
    place(n);
}

void CCardReader::MarkOverlappingRegions() {
    if (m_layoutMode != kLayoutCopies) {
        return;
    }
    CArray<ST_VSD_INF>& t = m_copyRegions;
    for (int i = 0; i + 1 < t.GetSize(); ++i) {
        ST_VSD_INF& a = t[i];
        ST_VSD_INF& b = t[i + 1];
        if (a.regionClass != b.regionClass || a.formatId != b.formatId || a.areaWord != b.areaWord ||
            a.passNumber != b.passNumber) {
            continue;
        }
        const bool endsInsideB = a.endSector > b.firstSector && a.endSector < b.endSector;
        if ((a.firstSector < b.firstSector && endsInsideB) ||
            (a.endSector > b.endSector && a.endSector > b.firstSector)) {
            b.flags |= kRegionFlagHalfOrOverlap;
        }
        if (a.firstSector >= b.firstSector && endsInsideB) {
            a.flags |= kRegionFlagHalfOrOverlap;
            b.flags &= static_cast<BYTE>(~kRegionFlagHalfOrOverlap);
        }
    }
}

bool CCardReader::ShiftHalfSectorLogRegions() {
    CArray<ST_VSD_INF>& t = m_copyRegions;
    for (int i = 0; i + 1 < t.GetSize(); ++i) {
        const ST_VSD_INF& a = t[i];
        ST_VSD_INF& b = t[i + 1];
        if (a.regionClass != kRegionClassLog || b.regionClass != kRegionClassLog ||
            a.endSector < b.firstSector || b.firstOrder != a.secondOrder + 1 ||
            !a.HasFlag(kRegionFlagHalfOrOverlap) || a.HasFlag(kRegionFlagNoShiftBefore) ||
            b.HasFlag(kRegionFlagNoShiftAfter) || b.passNumber < a.passNumber || a.formatId != b.formatId ||
            a.areaWord != b.areaWord || !SameNames(a, b)) {
            continue;
        }
        b.byteOffset += static_cast<std::int64_t>(kSectorBytes / 2);
        if (b.HasFlag(kRegionFlagHalfOrOverlap)) {
            if (b.endSector > b.firstSector) {
                --b.endSector;
            }
            b.flags &= static_cast<BYTE>(~kRegionFlagHalfOrOverlap);
        } else {
            b.flags |= kRegionFlagHalfOrOverlap;
        }
    }
    return true;
}

bool CCardReader::SplitRegionAt(DWORD firstEnd, DWORD secondFirst, DWORD firstAreaWord,
                                DWORD secondPassNumber, std::int64_t firstByteOffset) {
    CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr || m_primary.region < 0 || m_primary.region >= table->GetSize()) {
        return false;
    }
    ST_VSD_INF& c = table->GetAt(m_primary.region);
    if (secondFirst > c.endSector || firstEnd < c.firstSector) {
        return false;
    }
    ST_VSD_INF first = c;
    c.firstSector = secondFirst;
    c.passNumber = secondPassNumber;
    if (m_layoutMode == kLayoutCopies) {
        c.key = kExactRegionKey;
        if (c.regionClass == kRegionClassLog) {
            c.flags &= static_cast<BYTE>(~kRegionFlagSplitLog);
        }
    }
    first.endSector = firstEnd;
    first.areaWord = firstAreaWord;
    first.byteOffset = firstByteOffset;
    if (m_layoutMode == kLayoutCopies && first.regionClass == kRegionClassLog) {
        first.flags &= static_cast<BYTE>(~(kRegionFlagHalfOrOverlap | kRegionFlagNoShiftAfter));
    }
    table->InsertAt(m_primary.region, first);
    if (m_layoutMode == kLayoutCopies) {
        MarkOverlappingRegions();
    }
    ++m_primary.region;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The recording scans' view

std::uint64_t CCardReader::GetTotalSectors() const {
    if (m_layoutMode == kLayoutCard) {
        return m_primary.IsOpen() ? m_primary.handle.SectorCount() : 0;
    }
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr) {
        return 0;
    }
    DWORD end = 0;
    for (const ST_VSD_INF& e : *table) {
        end = std::max(end, e.endSector);
    }
    return end;
}

CCardSectorReader::Result CCardReader::SelectArea(const CardAreaSource& area, DWORD sector) {
    m_layoutMode = area.layoutMode;
    m_scanArea = {area.sequence, area.formatId, area.key};
    if (Table() == nullptr) {
        return kNoRegion;
    }
    if (!SelectRegion(area.fileName, sector, area.sequence)) {
        return kNoRegion;
    }
    return OpenRegionFile(m_primary, m_primary.region) ? kOk : kReadFailed;
}

CCardSectorReader::Result CCardReader::StepAcrossRegion(DWORD& sector, DWORD sequence) {
    if (!StepAcrossRegion(sector, sequence, m_primary.region)) {
        return kNoRegion;
    }
    return kOk;
}

CCardSectorReader::Result CCardReader::ReadSectors(DWORD sector, DWORD count, std::span<BYTE> buffer) {
    if (count == 0 || count > kMaxRunSectors || buffer.size() < std::size_t{count} * kSectorBytes) {
        return kBufferTooSmall;
    }
    if (sector == kNoSector || std::uint64_t{sector} + count > GetTotalSectors()) {
        return kOutOfRange;
    }
    const std::uint64_t position = std::uint64_t{sector} * kSectorBytes;
    const ReadResult result = ReadLocated(m_primary, buffer, position, count, m_scanArea, true, true);
    if (result == ReadResult::NoRegion) {
        return kNoRegion;
    }
    if (result != ReadResult::Done) {
        return kReadFailed;
    }
    if (m_layoutMode == kLayoutCopies) {
        NoteLastSector(position, MapPosition(position, m_primary.region));
    }
    return kOk;
}
