// CCardReader: finding the region that holds a sector for a recorded area, and stepping from one
// region of a recording to the next.
#include "loading/card_bytes.h"
#include "loading/card_reader.h"

int CCardReader::WrappedRingContinuation(int region) const {
    const ST_VSD_INF* e = Entry(region);
    const CArray<ST_VSD_INF>* table = Table();
    if (m_layoutMode != kLayoutCard || e == nullptr || table == nullptr) {
        return -1;
    }
    for (int j = 0; j < table->GetSize(); ++j) {
        const ST_VSD_INF& x = table->GetAt(j);
        if (x.regionClass == e->regionClass && x.formatId == e->formatId &&
            x.passNumber == e->passNumber + 1 && x.firstSector < e->firstSector) {
            return j;
        }
    }
    return -1;
}

int CCardReader::WrappedRingOrigin(int region) const {
    const ST_VSD_INF* e = Entry(region);
    const CArray<ST_VSD_INF>* table = Table();
    if (m_layoutMode != kLayoutCard || e == nullptr || table == nullptr || e->passNumber == 0) {
        return -1;
    }
    for (int j = 0; j < table->GetSize(); ++j) {
        const ST_VSD_INF& x = table->GetAt(j);
        if (x.regionClass == e->regionClass && x.formatId == e->formatId &&
            x.passNumber + 1 == e->passNumber && x.firstSector > e->firstSector) {
            return j;
        }
    }
    return -1;
}

namespace {

// Whether two regions of backup images come from one backup run (or one of them does not say).
bool SameBackupRun(const ST_VSD_INF& a, const ST_VSD_INF& b) {
    return a.image == b.image || a.imageRun == 0 || b.imageRun == 0 || a.imageRun == b.imageRun;
}

// Runs of one image and one ring of the card.
bool SameImageRing(const ST_VSD_INF& a, const ST_VSD_INF& b) {
    return a.image == b.image && a.regionClass == b.regionClass && a.formatId == b.formatId;
}

} // namespace

int CCardReader::BackupRingContinuation(int region) const {
    const ST_VSD_INF* e = Entry(region);
    const CArray<ST_VSD_INF>* table = Table();
    // Only a run that reaches its ring's last sector goes on at the ring's start: a recording
    // that ended before unused sectors there, or whose successor over the end left no run before
    // the end, is whole in its run.
    if (m_layoutMode != kLayoutBackup || e == nullptr || table == nullptr ||
        !e->HasFlag(kRegionFlagRingEnd)) {
        return -1;
    }
    int next = -1;
    for (int j = 0; j < table->GetSize(); ++j) {
        const ST_VSD_INF& x = table->GetAt(j);
        if (!SameImageRing(x, *e)) {
            continue;
        }
        if (x.firstSector >= e->endSector) {
            return -1; // the ring goes on in this image: region is not its end
        }
        if (x.HasFlag(kRegionFlagRingStart) && x.passNumber == e->passNumber + 1 &&
            x.firstSector < e->firstSector && (next < 0 || x.firstSector < table->GetAt(next).firstSector)) {
            next = j;
        }
    }
    return next;
}

int CCardReader::BackupRingOrigin(int region) const {
    const ST_VSD_INF* e = Entry(region);
    const CArray<ST_VSD_INF>* table = Table();
    if (m_layoutMode != kLayoutBackup || e == nullptr || table == nullptr || e->passNumber == 0 ||
        !e->HasFlag(kRegionFlagRingStart)) {
        return -1;
    }
    int before = -1;
    for (int j = 0; j < table->GetSize(); ++j) {
        const ST_VSD_INF& x = table->GetAt(j);
        if (!SameImageRing(x, *e)) {
            continue;
        }
        if (x.endSector <= e->firstSector) {
            return -1; // the ring has runs before this one in the image: region is not its start
        }
        if (x.HasFlag(kRegionFlagRingEnd) && x.passNumber + 1 == e->passNumber &&
            x.firstSector > e->firstSector && (before < 0 || x.endSector > table->GetAt(before).endSector)) {
            before = j;
        }
    }
    return before;
}

int CCardReader::EarlierRegionInTime(int region) const {
    const ST_VSD_INF* e = Entry(region);
    if (e == nullptr) {
        return -1;
    }
    if (const int origin = WrappedRingOrigin(region); origin >= 0) {
        return origin;
    }
    int before = region - 1;
    if (before >= 0 && before == WrappedRingContinuation(region)) {
        --before;
    }
    if (before < 0 || Table()->GetAt(before).regionClass != e->regionClass) {
        return -1;
    }
    return before;
}

int CCardReader::CardRegionHolding(DWORD sector, DWORD passNumber) const {
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr) {
        return -1;
    }
    int earlier = -1;
    for (int i = 0; i < table->GetSize(); ++i) {
        const ST_VSD_INF& e = table->GetAt(i);
        if (!e.Holds(sector)) {
            continue;
        }
        if (e.passNumber == passNumber) {
            return i;
        }
        // An area that runs over the ring's end began in the pass before its end header's, in the
        // stretch of the ring that the next pass continues at the ring's first sector.
        if (e.passNumber + 1 == passNumber && WrappedRingContinuation(i) >= 0) {
            earlier = i;
        }
    }
    return earlier;
}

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
    if (m_layoutMode == kLayoutCard) {
        const int earlier = CardRegionHolding(sector, passNumber);
        if (earlier >= 0 && table->GetAt(earlier).path == path) {
            index = earlier;
            return true;
        }
    }
    if (m_layoutMode == kLayoutBackup || m_layoutMode == kLayoutCopies) {
        // An area over its ring's end began in the pass before its end header's, at the ring's
        // end run of its image, or in the region of its copy cut at the ring's end.
        for (int i = 0; i < count; ++i) {
            const ST_VSD_INF& e = table->GetAt(i);
            if (e.passNumber + 1 == passNumber && e.Holds(sector) && e.path == path &&
                (m_layoutMode == kLayoutBackup ? BackupRingContinuation(i) >= 0 : CopyGoesOnOverRingEnd(i))) {
                index = i;
                return true;
            }
        }
    }
    return false;
}

bool CCardReader::CopyGoesOnOverRingEnd(int region) const {
    // A copy recorded across a wrap of its ring is cut at the ring's end into a region of each
    // pass, the later one next in the table.
    const ST_VSD_INF* e = Entry(region);
    const ST_VSD_INF* next = Entry(region + 1);
    return m_layoutMode == kLayoutCopies && e != nullptr && next != nullptr && next->path == e->path &&
           next->passNumber == e->passNumber + 1 && next->regionClass == e->regionClass &&
           next->formatId == e->formatId && next->firstSector < e->firstSector;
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
        // An area over the ring's end is read by its end header's pass in the stretch it began in,
        // and by its start header's pass in the stretch at the ring's start that it goes on in.
        return r.formatId == formatId && r.Holds(sector) &&
               (r.passNumber == passNumber ||
                (r.passNumber + 1 == passNumber && WrappedRingContinuation(region) >= 0) ||
                (r.passNumber == passNumber + 1 && WrappedRingOrigin(region) >= 0));
    case kLayoutBackup:
        return r.formatId == formatId && r.areaWord == areaWord && r.Holds(sector) &&
               (r.passNumber == passNumber ||
                (r.passNumber + 1 == passNumber && BackupRingContinuation(region) >= 0));
    case kLayoutCopies:
        // As on the card, an area over the ring's end is read by its end header's pass in the
        // region of its copy before the cut, and by its start header's pass in the region after
        // it (a scan from the start headers before the ring's end goes on into the frames).
        if (r.passNumber != passNumber &&
            (r.passNumber + 1 != passNumber || !CopyGoesOnOverRingEnd(region)) &&
            (r.passNumber != passNumber + 1 || region == 0 || !CopyGoesOnOverRingEnd(region - 1))) {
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
    if (m_layoutMode == kLayoutCard) {
        // A card holds every sector at its own place: the region that holds it is the one.
        const int found = CardRegionHolding(sector, passNumber);
        if (found < 0 || table->GetAt(found).formatId != formatId) {
            return false;
        }
        stream.region = found;
        return OpenRegionFile(stream, found);
    }
    const ST_VSD_INF& e = table->GetAt(i);
    const int count = table->GetSize();
    const bool marked = m_layoutMode == kLayoutCopies && e.HasFlag(kRegionFlagHalfOrOverlap);
    // The runs of an image of another backup run, though they may hold the same card sectors (a
    // backup of another moment), are never the next ones of the recording read.
    const auto sameRun = [&](const ST_VSD_INF& c) {
        return m_layoutMode != kLayoutBackup || SameBackupRun(c, e);
    };
    int found = -1;
    if (sector < e.firstSector && i > 0) {
        if (marked) {
            return false;
        }
        for (int j = i - 1; j >= 0; --j) {
            const ST_VSD_INF& c = table->GetAt(j);
            if (c.passNumber <= passNumber && c.formatId == formatId && c.areaWord == areaWord &&
                c.Holds(sector) && sameRun(c)) {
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
            if (c.formatId == formatId && c.areaWord == areaWord && c.Holds(sector) && sameRun(c)) {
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
               k.areaWord == e.areaWord && k.SameNamesAs(e);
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
// Continuity and seeking: the current region, and stepping from it to the regions around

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
    if (m_layoutMode == kLayoutCard) {
        // A walk over the end of a ring the recorder wrapped goes on at the ring's first sector,
        // past the unused sectors after the last records of the pass before; a walk back from
        // there returns to those records.
        const ST_VSD_INF* e = Entry(region);
        if (e == nullptr || e->Holds(sector)) {
            return true;
        }
        if (sector >= e->endSector) {
            if (const int next = WrappedRingContinuation(region); next >= 0) {
                sector = Table()->GetAt(next).firstSector + (sector - e->endSector);
                region = next;
            }
        } else if (const int before = WrappedRingOrigin(region); before >= 0) {
            sector = Table()->GetAt(before).LastSector() - (e->firstSector - 1 - sector);
            region = before;
        }
        return true;
    }
    if (m_layoutMode == kLayoutBackup) {
        // An image holds an area over its ring's end in two runs, the ring's end and its start: a
        // walk over the end of the one goes on at the other, as on the card.
        const ST_VSD_INF* e = Entry(region);
        if (e == nullptr || e->Holds(sector)) {
            return true;
        }
        if (sector >= e->endSector) {
            if (const int next = BackupRingContinuation(region); next >= 0) {
                sector = Table()->GetAt(next).firstSector + (sector - e->endSector);
                region = next;
            }
        } else if (const int before = BackupRingOrigin(region); before >= 0) {
            sector = Table()->GetAt(before).LastSector() - (e->firstSector - 1 - sector);
            region = before;
        }
        return true;
    }
    const CArray<ST_VSD_INF>* table = Table();
    if (table == nullptr || region < 0 || region >= table->GetSize()) {
        return false;
    }
    const ST_VSD_INF& e = table->GetAt(region);
    // A walk of an area over its ring's end may go by the pass of the area's end header from its
    // first sector on: in a copy cut at the ring's end that pass is the next region's, as the
    // lookups of the area's region take it.
    const bool endPassOfCut = passNumber == e.passNumber + 1 && CopyGoesOnOverRingEnd(region);
    // And by the pass of its start header after the cut: the frames of an area whose start
    // headers alone lie before the ring's end are scanned from those headers on.
    const bool startPassOfCut =
        passNumber + 1 == e.passNumber && region > 0 && CopyGoesOnOverRingEnd(region - 1);
    if (e.Holds(sector)) {
        return passNumber == e.passNumber || endPassOfCut || startPassOfCut;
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
        if (passNumber != expected && !endPassOfCut) {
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
    // A walk of a recording in a folder of backup images takes the runs of the image it walks,
    // and those of another image only when that image was written by the same backup run: another
    // run's image, a backup of another moment, may hold the same card sectors of the same pass.
    const bool walk = m_layoutMode == kLayoutBackup && current != nullptr && areaWord.has_value();
    for (const bool ownImage : {true, false}) {
        if (!walk && ownImage) {
            continue;
        }
        for (int j = 0; j < table->GetSize(); ++j) {
            const ST_VSD_INF& c = table->GetAt(j);
            if (c.passNumber == passNumber && c.formatId == formatId &&
                (!areaWord || c.areaWord == *areaWord) && c.Holds(sector) &&
                (!walk || (ownImage ? c.image == current->image : SameBackupRun(c, *current)))) {
                m_primary.region = j;
                outPassNumber = c.passNumber;
                return Selection::Found;
            }
        }
    }
    return Selection::None;
}

bool CCardReader::SelectRegionFor(DWORD sector, DWORD passNumber, BYTE formatId, DWORD areaWord,
                                  DWORD& outPassNumber) {
    if (SelectHolding(sector, passNumber, formatId, areaWord, outPassNumber) != Selection::Found) {
        return true;
    }
    // A copy holds one recording: a region of another copy holds another recording. A backup
    // image holds the card's sectors as the card does, and SelectHolding keeps to the image walked:
    // a recording over its ring's end has its frames before the ring's end in a run of the same
    // image as those after it.
    return m_layoutMode != kLayoutCopies || CurrentEntry()->path == m_primary.path;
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
        if (c.regionClass == regionClass && c.Holds(lba) && c.SameNamesAs(reference)) {
            m_primary.region = j;
            index = j;
            return true;
        }
    }
    return false;
}
