// CCardReader: building the region tables. Each layout mode has its own insertion rule, so that
// the regions of one recording stay together and in the order the reads step through them.
#include "loading/card_bytes.h"
#include "loading/card_reader.h"

namespace {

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

bool CCardReader::SameRecording(const ST_VSD_INF& a, const ST_VSD_INF& b, BYTE layoutMode) const {
    return a.SameNamesAs(b) && a.passNumber == b.passNumber && a.regionClass == b.regionClass &&
           a.formatId == b.formatId && (layoutMode == kLayoutBackup || a.areaWord == b.areaWord);
}

bool CCardReader::AddRegion(const CString& path, DWORD firstSector, DWORD endSector, DWORD passNumber,
                            BYTE formatId, DWORD areaWord, DWORD firstOrder, DWORD secondOrder,
                            const CString& name, const CString& secondName, BYTE regionClass, BYTE layoutMode,
                            DWORD modelNumber, BYTE key, std::int64_t byteOffset) {
    return AddRegionEntry(path, firstSector, endSector, passNumber, formatId, areaWord, firstOrder,
                          secondOrder, name, secondName, regionClass, layoutMode, modelNumber, key,
                          byteOffset, std::nullopt, path);
}

bool CCardReader::AddBackupRegion(const CString& path, DWORD firstSector, DWORD endSector, DWORD passNumber,
                                  BYTE formatId, DWORD areaWord, DWORD firstOrder, DWORD secondOrder,
                                  const CString& name, const CString& secondName, BYTE regionClass,
                                  BYTE layoutMode, DWORD modelNumber, BYTE key, std::int64_t byteOffset,
                                  DWORD imageDataStart, const CString& image, BYTE ringFlags,
                                  std::int64_t imageRun) {
    return AddRegionEntry(path, firstSector, endSector, passNumber, formatId, areaWord, firstOrder,
                          secondOrder, name, secondName, regionClass, layoutMode, modelNumber, key,
                          byteOffset, imageDataStart, image.IsEmpty() ? path : image,
                          ringFlags & (kRegionFlagRingEnd | kRegionFlagRingStart), imageRun);
}

bool CCardReader::AddRegionEntry(const CString& path, DWORD firstSector, DWORD endSector, DWORD passNumber,
                                 BYTE formatId, DWORD areaWord, DWORD firstOrder, DWORD secondOrder,
                                 const CString& name, const CString& secondName, BYTE regionClass,
                                 BYTE layoutMode, DWORD modelNumber, BYTE key, std::int64_t byteOffset,
                                 std::optional<DWORD> imageDataStart, const CString& image, BYTE flags,
                                 std::int64_t imageRun) {
    if (TableOf(layoutMode) == nullptr || endSector < firstSector) {
        return false;
    }
    const bool backupBuilder = imageDataStart.has_value();
    ST_VSD_INF entry;
    entry.path = path;
    entry.image = image;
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
    entry.flags = flags;
    entry.imageRun = imageRun;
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
        if (!entry.SameNamesAs(e)) {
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
    // The list walks step back through one class's regions, from its last one, and take the
    // regions of two images for two recordings (a backup puts a recording whole into one image).
    // So each class's regions stay together, and inside a class each image's regions stay
    // together, oldest pass first and by first sector: two cards formatted alike may hold
    // recordings at the same sectors, with the same pass and names, which nothing but the image
    // tells apart, and regions of two images mixed by sector would end a recording at every
    // switch of image or leave some where no walk reaches them. Images follow each other by
    // format id, then in the order they were read.
    int classFirst = -1;
    int classEnd = -1;
    for (int k = 0; k < n; ++k) {
        if (t[k].regionClass == entry.regionClass) {
            if (classFirst < 0) {
                classFirst = k;
            }
            classEnd = k + 1;
        }
    }
    if (classFirst < 0) {
        // The first region of its class: before a region of a later class of the same card that
        // lies after it, else after every class.
        for (int k = 0; k < n; ++k) {
            const ST_VSD_INF& kk = t[k];
            if (entry.formatId == kk.formatId && entry.regionClass < kk.regionClass &&
                entry.firstSector < kk.firstSector) {
                t.InsertAt(k, entry);
                return;
            }
        }
        t.Add(entry);
        return;
    }
    int imageFirst = -1;
    int imageEnd = -1;
    for (int k = classFirst; k < classEnd; ++k) {
        if (t[k].regionClass == entry.regionClass && t[k].image == entry.image) {
            if (imageFirst < 0) {
                imageFirst = k;
            }
            imageEnd = k + 1;
        }
    }
    if (imageFirst < 0) {
        // An image not met in this class yet: after the images of its format id and the lower ones.
        for (int k = classFirst; k < classEnd; ++k) {
            if (t[k].formatId > entry.formatId) {
                t.InsertAt(k, entry);
                return;
            }
        }
        t.InsertAt(classEnd, entry);
        return;
    }
    for (int k = imageFirst; k < imageEnd; ++k) {
        const ST_VSD_INF& kk = t[k];
        if (entry.passNumber < kk.passNumber ||
            (entry.passNumber == kk.passNumber && entry.firstSector < kk.firstSector)) {
            t.InsertAt(k, entry);
            return;
        }
    }
    t.InsertAt(imageEnd, entry);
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
            a.areaWord != b.areaWord || !a.SameNamesAs(b)) {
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
