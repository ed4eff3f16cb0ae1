// CCardReader: reads of card sectors through the region tables (descrambling backup images,
// following a run across regions, serving from the segment cache), raw and near reads, and the
// view that the recording scans read through.
#include "loading/backup_scramble.h"
#include "loading/card_bytes.h"
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/window_registry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Counts up beside m_readErrors in ReadFile, but separately for each thread, so the difference of
// two values taken around a call covers just the caller's own failed reads. Nothing here sets it
// back to zero.
thread_local std::uint64_t t_cardReadErrorsOfThread = 0;

} // namespace

std::uint64_t CCardReader::GetThreadReadErrorCount() {
    return t_cardReadErrorsOfThread;
}

// Works in place. The key picks the table that is applied, so the caller must pass the key of the
// region the bytes came from.
void CCardReader::Descramble(BYTE* bytes, std::size_t count, BYTE key) const {
    // Every byte of a backup image's frames passes here: a word at a time.
    XorBackupBytes(std::span<BYTE>(bytes, count), m_descrambleTable[key]);
}

// Tells the owner window that the copied files can no longer be reached. This applies to the
// copies layout only, and only when an owner window is set; other failures are left to the
// caller's return value.
void CCardReader::ReportSourceLost(const CCardStream& stream, const SysError& error) {
    const HWND owner = m_ownerWindow.load();
    if (m_layoutMode != kLayoutCopies || owner == 0) {
        return;
    }
    // Without an errno there is nothing to classify, so the path lookup below is skipped.
    if (error.error == 0) {
        return;
    }
    const std::string native = ToNativePath(stream.path.ToUtf8());
    // The same errno can mean different things on a network share and on a local disk, so the
    // file's location is passed along with the error.
    const ErrnoOrigin origin = CBlockDevices(m_roots).IsOnNetworkFileSystem(native) ? ErrnoOrigin::NetworkFile
                                                                                    : ErrnoOrigin::LocalFile;
    if (StatusFromErrno(error.error, origin) != SysStatus::SourceLost) {
        return;
    }
    // The message is queued rather than sent, so the reading thread does not wait for the window
    // to handle it.
    PostMessage(owner, kMsgSourceLost, 0, 0);
    m_state.store(kReaderStateSourceLost);
}

// Starts a fresh log of failed and successful reads. rawIsCard says whether positions given to
// ReadRawSectors are also card positions; if not, their failures can only be counted as unplaced.
void CCardReader::BeginUnreadLog(bool rawIsCard) {
    std::lock_guard<std::mutex> lock(m_unreadLock);
    m_rawIsCard.store(rawIsCard);
    m_failedRuns = {};
    m_readRuns = {};
    m_unplacedFailures = 0;
    m_failureOrder.clear();
    // Raised last and under the lock: LogRead tests this flag before it locks, and an entry that
    // follows must land in the emptied lists.
    m_unreadLogOn.store(true);
}

UnreadAtLoad CCardReader::EndUnreadLog() {
    std::lock_guard<std::mutex> lock(m_unreadLock);
    m_unreadLogOn.store(false);
    UnreadAtLoad unread;
    // A sector that failed once but was read by a later try does not count as unread. With
    // failures on 100 to 108 and good reads on 100 to 104 (ends exclusive), 104 to 108 remain.
    unread.sectors = m_failedRuns.Minus(m_readRuns);
    unread.unplaced = m_unplacedFailures;
    m_failedRuns = {};
    m_readRuns = {};
    m_failureOrder.clear();
    return unread;
}

std::size_t CCardReader::GetLoggedFailureCount() const {
    std::lock_guard<std::mutex> lock(m_unreadLock);
    return m_failureOrder.size();
}

// Returns the failures from index from onwards, in the order they happened, so a caller that keeps
// the count it has seen gets just the new ones. The bound check also keeps the iterator below from
// running past the end.
std::vector<CCardReader::FailedRun> CCardReader::GetLoggedFailures(std::size_t from) const {
    std::lock_guard<std::mutex> lock(m_unreadLock);
    if (from >= m_failureOrder.size()) {
        return {};
    }
    return {m_failureOrder.begin() + static_cast<std::ptrdiff_t>(from), m_failureOrder.end()};
}

// The same difference that EndUnreadLog returns, taken while the log goes on. It leaves out
// failures without a card position.
CSectorRuns CCardReader::UnreadSectorsSoFar() {
    std::lock_guard<std::mutex> lock(m_unreadLock);
    return m_failedRuns.Minus(m_readRuns);
}

// Records one read by the card sectors it touched. ReadFile calls it for good and failed reads
// alike, because the unread set is the difference of the two.
void CCardReader::LogRead(std::uint64_t cardPosition, std::size_t bytes, bool read) {
    // Tested without the lock so that reads cost almost nothing while no log is running.
    if (!m_unreadLogOn.load()) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_unreadLock);
    // A read with no known card position cannot be matched with a later good read, so its failure
    // is counted and a success is ignored.
    if (cardPosition == kNoCardPosition) {
        m_unplacedFailures += read ? 0 : 1;
        return;
    }
    const std::uint64_t first = cardPosition / kSectorBytes;
    // Rounds up, so a partly read sector counts as a whole one. A half-sector read from the middle
    // of sector 10 gives first 10 and end 11; three whole sectors from 10 give end 13.
    const std::uint64_t end = (cardPosition + bytes + kSectorBytes - 1) / kSectorBytes;
    (read ? m_readRuns : m_failedRuns).Add(first, end);
    // Kept apart from m_failedRuns: this list keeps order and repeats, and later good reads do not
    // shorten it.
    if (!read) {
        m_failureOrder.push_back({first, end});
    }
}

// The reads in the methods below end here unless the segment cache serves them. The bytes come
// back as they stand in the file, still scrambled for a backup image. cardPosition serves the
// unread log only, and notice decides whether a lost source is reported to the window.
bool CCardReader::ReadFile(CCardStream& stream, std::uint64_t filePosition, BYTE* buffer, std::size_t bytes,
                           bool notice, std::uint64_t cardPosition) {
    if (!stream.IsOpen()) {
        return false;
    }
    // A nonzero errno from this hook makes the read fail as a real one would: zeroed buffer,
    // counters, log entry and notice. It is asked before the memo, so a remembered sector can be
    // made to fail too.
    if (m_readFault) {
        if (const int error = m_readFault(stream.path.ToUtf8(), filePosition); error != 0) {
            std::memset(buffer, 0, bytes);
            m_failedReads.fetch_add(1);
            m_readErrors.fetch_add(1);
            ++t_cardReadErrorsOfThread;
            LogRead(cardPosition, bytes, false);
            if (notice) {
                ReportSourceLost(stream, SysError{SysStatus::Other, error});
            }
            return false;
        }
    }
    // The memo deals in single sectors; longer runs and half sectors go straight to the file.
    const bool memo = bytes == kSectorBytes && m_memo.IsOn();
    if (memo && m_memo.Serve(stream.path.str(), filePosition, buffer)) {
        LogRead(cardPosition, bytes, true);
        return true;
    }
    m_fileReads.fetch_add(1);
    // A read that does not deliver every byte fails and leaves zeros, never older contents.
    if (stream.handle.ReadAt(filePosition, buffer, bytes)) {
        // Kept before the caller descrambles, so bytes from the memo and bytes from the file need
        // the same treatment afterwards.
        if (memo) {
            m_memo.Keep(stream.path.str(), filePosition, buffer);
        }
        LogRead(cardPosition, bytes, true);
        return true;
    }
    m_failedReads.fetch_add(1);
    // Reading past the end of the file is a failed read but not a read error: it raises neither
    // error counter and leaves no entry in the unread log.
    if (stream.handle.LastError().status != SysStatus::EndOfMedium) {
        m_readErrors.fetch_add(1);
        ++t_cardReadErrorsOfThread;
        LogRead(cardPosition, bytes, false);
    }
    if (notice) {
        ReportSourceLost(stream, stream.handle.LastError());
    }
    return false;
}

// Guards the buffer for a whole run. The count is widened before the multiplication so that the
// product cannot wrap in 32 bits.
bool CCardReader::CheckRun(std::span<BYTE> buffer, DWORD count) const {
    return count > 0 && count <= kMaxRunSectors && buffer.size() >= std::size_t{count} * kSectorBytes;
}

// Remembers where the last sector lies in its file, as the base from which ReadNextSector works
// out its position. The offset inside the sector is taken off: a read half a sector into card
// sector 10, found half a sector into file sector 4, is noted as sector 10 at the start of file
// sector 4.
void CCardReader::NoteLastSector(std::uint64_t position, std::int64_t filePosition) {
    if (m_layoutMode != kLayoutCopies) {
        return;
    }
    m_lastSector = static_cast<DWORD>(position / kSectorBytes);
    m_lastSectorFilePosition = filePosition - static_cast<std::int64_t>(position % kSectorBytes);
}

// Reads a run starting in the region that stream.region already names, so the caller must have set
// it. In a backup image the run is cut at region ends, and with relocate set the stream moves on
// to the next matching region. After such a run stream.region names the last region used, not the
// first.
CCardReader::ReadResult CCardReader::ReadRegionRun(CCardStream& stream, std::uint64_t position, BYTE* buffer,
                                                   std::size_t bytes, const Identity& id, bool relocate,
                                                   bool notice) {
    const CArray<ST_VSD_INF>* table = Table();
    while (bytes > 0) {
        // Checked on each pass, since LocateRegion below can change the region.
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
            // A run of 8 sectors from 96 in a region whose endSector is 100 gives a first part of
            // 4 sectors; the next pass looks up sector 100 for the other 4.
            part = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, regionEnd - position));
        }
        std::uint64_t filePosition = 0;
        if (!SeekRegion(position, stream, stream.region, filePosition)) {
            std::memset(buffer, 0, bytes);
            return ReadResult::Failed;
        }
        if (!ReadFile(stream, filePosition, buffer, part, notice, position)) {
            return ReadResult::Failed;
        }
        // Done part by part, because each region carries its own key and the next part may need
        // another one.
        if (m_layoutMode == kLayoutBackup) {
            Descramble(buffer, part, region.key);
        }
        buffer += part;
        bytes -= part;
        position += part;
        // Only a backup image gets here with bytes left; in the other layouts the part is the
        // whole run and the loop ends after one pass.
        if (bytes > 0) {
            const DWORD next = static_cast<DWORD>(position / kSectorBytes);
            // Without relocate the caller has fixed the region, so a run past its end fails. Parts
            // already read stay in the buffer and the rest is zeroed.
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
    // The sector number must be checked while it is still 64 bits wide; the cast below would
    // otherwise cut a large position down to some other sector.
    if (!CheckRun(buffer, count) || position / kSectorBytes >= kNoSector) {
        return ReadResult::Failed;
    }
    const DWORD sector = static_cast<DWORD>(position / kSectorBytes);
    // Comes before the cache on purpose: callers use stream.region afterwards to map the position,
    // and that must be right even when no file is read.
    if (!LocateRegion(sector, id.passNumber, id.formatId, id.areaWord, stream)) {
        return ReadResult::NoRegion;
    }
    const std::size_t bytes = std::size_t{count} * kSectorBytes;
    // Cached bytes are returned without a call to Descramble, so the cache has to hold them in
    // clear form, keyed by card position.
    if (useCache && m_readAhead.Serve(position, bytes, buffer.data())) {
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
    // In this layout the run stays in one region, so m_primary.region still belongs to the first
    // sector and can map its position.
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

// The position is taken as the file position itself: no region is looked up, nothing is
// descrambled and the last sector stays as it was.
bool CCardReader::ReadRawSectors(std::span<BYTE> buffer, std::uint64_t position, DWORD count) {
    if (!CheckRun(buffer, count)) {
        return false;
    }
    return ReadFile(m_primary, position, buffer.data(), std::size_t{count} * kSectorBytes, true,
                    m_rawIsCard.load() ? position : kNoCardPosition);
}

// Reads through the caller's own stream and past the segment cache. It leaves m_lastSector alone,
// since that describes the primary stream, and notes the sector in m_lastViaSector instead.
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

// Does not search for a region: the tertiary stream must already stand on one that matches. In a
// backup image a run that crosses that region's end fails, so callers have to stay inside it.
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
    if (m_readAhead.Serve(position, bytes, buffer.data())) {
        return true;
    }
    return ReadRegionRun(m_tertiary, position, buffer.data(), bytes, {passNumber, formatId, areaWord}, false,
                         true) == ReadResult::Done;
}

// Uses the cache like ReadSector, but a failure is not reported to the window and the last sector
// is not noted, so these reads do not disturb a ReadNextSector sequence on the primary stream.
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

// Finds the region from the sector number alone, with no pass, format or area word to match. The
// run must fit in that one region, which is why an empty identity is enough for ReadRegionRun.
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
    // The primary stream only borrowed this region, and later calls still rely on the one it had.
    // The secondary stream keeps the new index, because its file may have been changed to match
    // it.
    if (stream == &m_primary) {
        stream->region = previous;
    }
    return result == ReadResult::Done;
}

bool CCardReader::ReadSectorAt(std::span<BYTE> buffer, std::int64_t offset, std::int64_t base, BYTE key) {
    return ReadSectorsAt(buffer, offset, 1, base, key);
}

// Reads without the region table: the caller supplies the base that turns a card offset into a
// file position, and the key. With an offset of sector 5000 and a base of minus 4000 sectors, file
// sector 1000 is read and the log gets card sector 5000.
bool CCardReader::ReadSectorsAt(std::span<BYTE> buffer, std::int64_t offset, DWORD count, std::int64_t base,
                                BYTE key) {
    std::int64_t filePosition = 0;
    // The two signed values are added with an overflow check, and a sum before the start of the
    // file is refused, since the cast below would turn it into a huge position.
    if (!CheckRun(buffer, count) || __builtin_add_overflow(offset, base, &filePosition) || filePosition < 0) {
        return false;
    }
    const std::size_t bytes = std::size_t{count} * kSectorBytes;
    // A negative offset can still give a valid file position, but it names no card sector, so the
    // read is logged as unplaced and not noted as the last sector.
    if (!ReadFile(m_primary, static_cast<std::uint64_t>(filePosition), buffer.data(), bytes, false,
                  offset >= 0 ? static_cast<std::uint64_t>(offset) : kNoCardPosition)) {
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

// Reads one half-sector record at a byte position, which may be the middle of a sector. The
// segment cache is not asked, and the half-size read also bypasses the memo.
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
    if (filePosition < 0 || !ReadFile(m_primary, static_cast<std::uint64_t>(filePosition), buffer.data(),
                                      kHalf, true, position)) {
        return false;
    }
    if (m_layoutMode == kLayoutBackup) {
        Descramble(buffer.data(), kHalf, region.key);
    }
    NoteLastSector(position, filePosition);
    return true;
}

// For copied files this skips the region lookup and steps from the last noted sector, so the
// primary stream must still have that sector's file open. The other layouts do a full ReadSector.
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
    if (filePosition < 0 || !ReadFile(m_primary, static_cast<std::uint64_t>(filePosition), buffer.data(),
                                      kSectorBytes, false, std::uint64_t{sector} * kSectorBytes)) {
        return false;
    }
    // Updated after a good read only, so a failed step leaves the last good sector as the base for
    // the next call.
    m_lastSector = sector;
    m_lastSectorFilePosition = filePosition;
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
    // The highest end is searched for, so the table need not be sorted. endSector is exclusive and
    // can therefore serve as the total as it stands.
    DWORD end = 0;
    for (const ST_VSD_INF& e : *table) {
        end = std::max(end, e.endSector);
    }
    return end;
}

// Prepares the scan reads: ReadSectors below uses the layout and identity set here, so this has to
// be called first. Both stay changed even when no region is found or the file does not open.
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

// The scans' form of ReadSectors, which takes a sector number and the identity from SelectArea,
// and tells the kinds of failure apart instead of returning false for all.
CCardSectorReader::Result CCardReader::ReadSectors(DWORD sector, DWORD count, std::span<BYTE> buffer) {
    if (count == 0 || count > kMaxRunSectors || buffer.size() < std::size_t{count} * kSectorBytes) {
        return kBufferTooSmall;
    }
    // Added in 64 bits, so a start near the top of the 32-bit range cannot wrap to a small sum and
    // pass. With no table the total is 0 and every run is out of range.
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
