// CBackupImage: the plan of one backup set of a raw-layout source. From the recordings and logs a
// backup takes, it decides how many image files the set needs and which image file each recorded
// area and log goes into, and builds every image file's header and complete entry table: the card
// range, file offset and byte count of every run, and where each content run is read from. It reads
// no sector and writes no file; the image-file backup fills the files from the plan.
//
// Use, in this order: the counting pass (Count* for every recording and log taken, ClosePartCount
// after the first kind), BuildTables, the filling pass (Add* with the same recordings and logs in
// the same order), AddTailMirrorEntries, then SerializeHeader / SerializeEntryTable and the read
// accessors per image file. The filling pass places every entry where the counting pass decided,
// so it can never write past the tables the counting pass sized.
#pragma once

#include "loading/backup_scramble.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

class CQLRecList;
class CQLLogList;
class CQLAreaDat;

class CBackupImage {
public:
    // Content bytes after which an image file takes no further recording: 192 MiB normally, 2 GiB
    // in the wide mode.
    static constexpr std::uint64_t kNormalLimit = 0xC000000;
    static constexpr std::uint64_t kWideLimit = 0x80000000;
    // Entry indexes of an image file are 16 bits wide.
    static constexpr DWORD kMaxImageEntries = 0xFFFF;
    static constexpr std::size_t kHeaderSize = 48;
    static constexpr std::size_t kEntrySize = 32;
    static constexpr std::uint64_t kSectorSize = 512;
    static constexpr DWORD kVersion = 1;

    struct Limits {
        std::uint64_t normalBytes = kNormalLimit;
        std::uint64_t wideBytes = kWideLimit;
        DWORD maxEntries = kMaxImageEntries;
    };

    // Where the bytes of a run are read from: the file that holds them (empty: the card itself),
    // the delta from a card byte position to its place in that file, and the file's selector.
    struct Source {
        CString name;
        std::int64_t delta = 0;
        BYTE selector = kBackupReservedSelector;
    };

    struct Entry {
        std::uint64_t sourceStart = 0;
        std::uint64_t sourceEnd = 0; // inclusive
        std::uint64_t fileOffset = 0;
        std::uint64_t byteCount = 0;
        bool content = false;
        Source source;
        // The recording or log of the filling pass the run belongs to, counted from 0 in the
        // order the Add operations took them; -1 for the card's system sectors.
        int item = -1;
    };

    CBackupImage();
    explicit CBackupImage(Limits limits);
    CBackupImage(const CBackupImage&) = delete;
    CBackupImage& operator=(const CBackupImage&) = delete;

    // The sub-block count a and the copy count c that BuildTables will be given, so that the
    // counting pass knows how many entries the system sectors take of the 16-bit entry range.
    // Without it the counting pass assumes a = c = 0, and BuildTables refuses other values.
    void SetSystemGroups(BYTE a, BYTE c);

    // The recording rings of the card, [first, last] sector each. An area that runs over the end
    // of its ring (a recorder whose ring filled in the middle of a recording) goes into an image
    // file as two runs, from its first sector to the ring's last and from the ring's first sector
    // to its own last, kept in one image file. Without the rings such an area cannot be planned.
    struct Ring {
        DWORD first = 0;
        DWORD last = 0;
    };
    void SetRings(std::vector<Ring> rings) { m_rings = std::move(rings); }

    // --- Counting pass ---
    bool CountNormalRecording(const CQLRecList& recording, bool wide);
    bool CountEventRecording(const CQLRecList& recording, bool wide);
    bool CountLog(const CQLLogList& log);
    bool CountEventRecordingMerged(const CQLRecList& recording, bool wide);
    bool CountLogMerged(const CQLLogList& log);
    bool ClosePartCount();

    // Allocates the tables of every image file, draws the selectors (the reserved selector with
    // fixedSelector) and places entry 0 and the head groups of the format block at P.
    bool BuildTables(BYTE a, BYTE c, std::uint64_t formatBlockPosition, bool fixedSelector,
                     CTime creationTime);

    // --- Filling pass ---
    bool AddNormalRecording(const CQLRecList& recording, bool wide);
    bool AddEventRecording(const CQLRecList& recording, bool wide);
    bool AddLog(DWORD logAreaFirst, DWORD logAreaLast, const CQLLogList& log);
    bool AddEventRecordingMerged(const CQLRecList& recording, bool wide);
    bool AddLogMerged(DWORD logAreaFirst, DWORD logAreaLast, const CQLLogList& log);

    // Closes every table with the tail groups that end with the mirror block at M.
    bool AddTailMirrorEntries(std::uint64_t mirrorBlockPosition);

    // Header bytes 0..47 of image t (magic, version, creation time, selector, entry count, image
    // length); returns 48. The buffer must hold 48 bytes.
    std::size_t SerializeHeader(std::span<BYTE> buffer, WORD image) const;
    // The entry table of image t from offset; returns the offset after it.
    std::size_t SerializeEntryTable(std::span<BYTE> buffer, std::size_t offset, WORD image) const;

    // --- The finished plan ---
    WORD GetPartCount() const { return static_cast<WORD>(m_parts.size()); }
    DWORD GetPartEntryCount(WORD image) const;
    CTime GetPartTime(WORD image) const;
    DWORD GetPartNumber(WORD image) const;
    BYTE GetPartSelector(WORD image) const;
    std::uint64_t GetPartLength(WORD image) const;
    const Entry& GetEntry(WORD image, DWORD entry) const;
    // Source start plus the source delta: where the entry's bytes lie in its source.
    std::int64_t GetEntrySourcePosition(WORD image, DWORD entry) const;
    DWORD GetEntrySectorCount(WORD image, DWORD entry) const;
    std::uint64_t GetEntryByteCount(WORD image, DWORD entry) const {
        return GetEntry(image, entry).byteCount;
    }
    // Index of the first content entry, (a + 1)(c + 1) + 1, and the entries of one block-set group.
    DWORD GetFirstContentEntry() const { return GroupEntries() + 1; }
    DWORD GroupEntries() const { return (m_a + 1u) * (m_c + 1u); }
    BYTE GetSubBlockCount() const { return m_a; }
    BYTE GetCopyCount() const { return m_c; }

private:
    struct Part {
        CTime startTime;
        DWORD number = 0;
        DWORD contentEntries = 0;
        std::uint64_t contentBytes = 0;
        BYTE selector = kBackupReservedSelector;
        DWORD entryCount = 0; // N
        std::uint64_t nextOffset = 0;
        std::uint64_t length = 0;
        std::vector<Entry> entries;
    };
    struct Run {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        Source source;
        // The recording's area the run holds bytes of (-1: its preceding area); the two runs of
        // an area over its ring's end share it.
        int area = 0;
    };

    std::uint64_t Limit(bool wide) const { return wide ? m_limits.wideBytes : m_limits.normalBytes; }
    DWORD MaxContentEntries() const;
    bool IsOpen() const { return m_parts.size() > m_current; }
    void Open(CTime time, DWORD number);
    void Close() { ++m_current; }
    bool Fits(std::size_t image, std::size_t entries) const;
    void Count(std::size_t image, std::uint64_t bytes, bool addBytes);
    std::size_t ChooseImage(CTime time, std::size_t count) const;
    void CountRecordingIntoCurrent(const std::vector<Run>& runs);

    std::vector<Run> AreaRuns(const CQLRecList& recording, bool withOwnArea) const;
    // The run of an area, or its two runs when it runs over its ring's end.
    std::vector<Run> RunsOfArea(const CQLAreaDat& area, int index) const;
    static std::vector<Run> LogRuns(const CQLLogList& log, DWORD logAreaFirst, DWORD logAreaLast);
    static bool LogWraps(const CQLLogList& log);
    void Place(const Run& run, int item);
    const Part& PartAt(WORD image) const;

    Limits m_limits;
    std::vector<Ring> m_rings;
    BYTE m_a = 0;
    BYTE m_c = 0;
    bool m_groupsSet = false;
    std::vector<Part> m_parts;
    std::size_t m_current = 0;
    bool m_appended = false;
    std::size_t m_firstAppended = 0;
    // The image file of every content entry, in counting order; the filling pass takes them back.
    std::deque<std::size_t> m_placements;
    CTime m_creationTime;
    int m_itemsAdded = 0;
    bool m_tablesBuilt = false;
    bool m_tailsAdded = false;
};
