// CCardReader: opening the source and its streams, and the region tables it reads through.
#include "loading/card_reader.h"

#include "loading/backup_scramble.h"
#include "loading/physical_drive.h"
#include "platform/core/paths.h"

namespace {

// Removes one trailing separator of either kind ("E:\" and "/media/card/" name the drive
// without it); a lone separator stays.
CString WithoutTrailingSeparator(const CString& path) {
    const int length = path.GetLength();
    if (length > 1 && (path.GetAt(length - 1) == '\\' || path.GetAt(length - 1) == '/')) {
        return path.Left(length - 1);
    }
    return path;
}

} // namespace

// The table is held by reference, not copied.
CCardReader::CCardReader() : m_descrambleTable(kBackupScrambleTable) {}

CCardReader::~CCardReader() {
    // Ends the worker while all members still exist. The destructor of m_readAhead calls Stop
    // again and then finds no thread.
    m_readAhead.Stop();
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

// The read-ahead worker calls this from its own thread through OpenWorkerHandle, so it must not
// come to depend on reader state that changes during playback. For the card, an empty result means
// that no disk was found.
std::string CCardReader::NativePath(const CString& path, BYTE layoutMode) const {
    const CString trimmed = WithoutTrailingSeparator(path);
    if (layoutMode == kLayoutCard) {
        return GetPhysicalDrivePath(trimmed).ToUtf8();
    }
    return ToNativePath(trimmed.ToUtf8());
}

// Leaves the stream's path alone; Open and OpenRegionFile record it after success, and a later
// call compares against it to decide whether to reopen.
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
    // The layout mode chosen here just tells NativePath how to resolve the path: as a whole disk
    // or as a plain file. m_layoutMode, which picks the region table, does not change.
    if (!OpenStreamFile(m_primary, path, device ? kLayoutCard : kLayoutCopies)) {
        m_primary.Close();
        return false;
    }
    m_primary.path = path;
    // A position remembered from the previous file means nothing in this one; -1 stands for none.
    m_lastSectorFilePosition = -1;
    return true;
}

// The worker is stopped first, which also closes its separate handle on the source. Cached
// segments survive, so a caller that moves to another source needs ClearSectorCache as well.
bool CCardReader::Close() {
    m_readAhead.Stop();
    m_primary.Close();
    m_secondary.Close();
    m_tertiary.Close();
    m_ownerWindow.store(0);
    m_state.store(kReaderStateNormal);
    m_lastSectorFilePosition = -1;
    return true;
}

// Looks the region up in the current layout mode's table. It does not set stream.region, which is
// left to the caller. Once the old file is closed, a failed open leaves the stream closed rather
// than back on its former file.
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
    // The remembered position belongs to the primary stream, so reopening another stream must not
    // discard it.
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
    // The cast lets the const accessor share TableOf; the pointer goes out as const again and
    // nothing is modified.
    return const_cast<CCardReader*>(this)->TableOf(m_layoutMode);
}

const CArray<ST_VSD_INF>& CCardReader::GetRegionTable(BYTE layoutMode) const {
    // Gives an unknown layout mode an empty table to refer to; being static, it outlives the call.
    static const CArray<ST_VSD_INF> kNone;
    const CArray<ST_VSD_INF>* table = const_cast<CCardReader*>(this)->TableOf(layoutMode);
    return table != nullptr ? *table : kNone;
}

int CCardReader::GetRegionCount() const {
    const CArray<ST_VSD_INF>* table = Table();
    return table != nullptr ? table->GetSize() : 0;
}

// The region indexes go back to 0 with the tables, since they would point past the end of the
// next, perhaps shorter, table. Open streams and cached segments are not touched.
void CCardReader::ClearRegions() {
    m_cardRegions.RemoveAll();
    m_backupRegions.RemoveAll();
    m_copyRegions.RemoveAll();
    m_primary.region = 0;
    m_nearRegion = 0;
    m_secondary.region = 0;
    m_tertiary.region = 0;
}

// Lookups that answer -1 for no region can be passed in directly and give null. The pointer leads
// into the table itself, so do not keep it across an insertion or ClearRegions.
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

// Can be called while the worker reads: Clear renews the tickets, so the late result is dropped
// instead of filling a cleared slot.
bool CCardReader::ClearSectorCache() {
    m_readAhead.Clear();
    return true;
}

bool CCardReader::LoadSegment(WORD segment, DWORD firstSector, DWORD lastSector, DWORD passNumber,
                              BYTE formatId, DWORD areaWord, const CString& path) {
    // Copies are read file by file, never through the cache.
    if (m_layoutMode == kLayoutCopies) {
        return true;
    }
    return m_readAhead.Load(segment, firstSector, lastSector, passNumber, formatId, areaWord, path);
}

bool CCardReader::PrefetchNextSegment(WORD segment, DWORD firstSector, DWORD lastSector, DWORD passNumber,
                                      BYTE formatId, DWORD areaWord, const CString& path) {
    if (m_layoutMode == kLayoutCopies) {
        return true;
    }
    // The sum is formed in 32 bits, so segment 65535 has neighbour 65536 and does not wrap to 0.
    return m_readAhead.Prefetch(segment, DWORD{segment} + 1, firstSector, lastSector, passNumber, formatId,
                                areaWord, path, true);
}

bool CCardReader::PrefetchPreviousSegment(WORD segment, DWORD firstSector, DWORD lastSector, DWORD passNumber,
                                          BYTE formatId, DWORD areaWord, const CString& path) {
    if (m_layoutMode == kLayoutCopies) {
        return true;
    }
    // For segment 0 the neighbour becomes 0xFFFFFFFF, which equals neither a WORD segment number
    // nor kEmptySegment, so it cannot be mistaken for a real segment or an empty slot.
    return m_readAhead.Prefetch(segment, DWORD{segment} - 1, firstSector, lastSector, passNumber, formatId,
                                areaWord, path, false);
}
