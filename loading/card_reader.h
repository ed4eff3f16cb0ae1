// CCardReader: the card volume reader. Reads the sectors of a raw-layout recorder card by card
// sector number and recorded-area identity (pass number, format id, area word), whether they come
// from the card itself (layout mode 1), from backup images (2, stored scrambled) or from PC copies
// (3): a region table per layout mode says which file holds which run of sectors. Its segment
// cache for playback, with the read-ahead worker that fills it, is a CCardReadAhead.
//
// The class is spread over files by concern: card_reader.cpp (source, streams, tables),
// card_reader_regions.cpp (building the region tables), card_reader_lookup.cpp (finding and
// stepping between regions), card_reader_reads.cpp (every read, and the recording scans' view);
// the cache and its worker live in card_read_ahead.h/.cpp.
#pragma once

#include "loading/card_read_ahead.h"
#include "loading/card_region.h"
#include "loading/sector_memo.h"
#include "loading/unread_sectors.h"
#include "platform/core/block_devices.h"
#include "platform/core/carray.h"
#include "platform/core/cstring.h"
#include "platform/core/thread.h"
#include "platform/core/types.h"
#include "records/card_sector_reader.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Layout modes: which region table the reader reads through.
constexpr BYTE kLayoutCard = 1;
constexpr BYTE kLayoutBackup = 2;
constexpr BYTE kLayoutCopies = 3;

// Reader states.
constexpr BYTE kReaderStateNormal = 1;
constexpr BYTE kReaderStateSourceLost = 10;

class CCardReader : public CCardSectorReader {
public:
    // When read-ahead stands down (see CCardReadAhead).
    static constexpr std::uint64_t kReadAheadSpeedLimit = CCardReadAhead::kSpeedLimit;
    static constexpr DWORD kReadAheadLateToStandDown = CCardReadAhead::kLateToStandDown;
    static constexpr DWORD kReadAheadProbeInterval = CCardReadAhead::kProbeInterval;
    // Largest run of sectors read at once (a segment, or one read of a run): bounds what a bogus
    // sector count from a card can make the reader allocate.
    static constexpr DWORD kMaxRunSectors = 0x80000; // 256 MiB

    CCardReader();
    // Lets the read-ahead worker finish the read it is in, ends it, then frees the cache.
    ~CCardReader() override;
    CCardReader(const CCardReader&) = delete;
    CCardReader& operator=(const CCardReader&) = delete;

    // --- Source, streams and state (card_reader.cpp) ---

    // Opens the primary stream on a file, or with device set on the whole disk behind a drive
    // path (a mount point, partition or disk device, or an image file). Always read-only. A path
    // equal to the open one answers true at once; another path closes everything first.
    bool Open(const CString& path, bool device);
    // Closes the three streams, forgets the owner window, sets the state to normal and ends the
    // read-ahead worker (after the read it is in; a request it has not begun is dropped). The
    // region tables and the cache stay. True.
    bool Close();
    bool IsOpen() const { return m_primary.IsOpen(); }
    // The whole disk that carries a drive path: a disk device for a mount point or partition, the
    // file itself for an image file; empty when there is none.
    CString GetPhysicalDrivePath(const CString& drivePath) const;
    // Points a stream at the file of a region, reopening only when the path differs. False for an
    // empty region path or a file that cannot be opened.
    bool OpenRegionFile(CCardStream& stream, int region);
    bool OpenRegionFile(int region) { return OpenRegionFile(m_primary, region); }

    BYTE GetLayoutMode() const { return m_layoutMode; }
    void SetLayoutMode(BYTE mode) { m_layoutMode = mode; }
    BYTE GetState() const { return m_state.load(); }
    void SetOwnerWindow(HWND window) { m_ownerWindow.store(window); }
    HWND GetOwnerWindow() const { return m_ownerWindow.load(); }
    const CString& GetPrimaryPath() const { return m_primary.path; }
    CCardStream& GetPrimaryStream() { return m_primary; }
    CCardStream& GetSecondaryStream() { return m_secondary; }
    CCardStream& GetTertiaryStream() { return m_tertiary; }
    // Where the mount table and the kernel's block device tree are (tests use fixture trees).
    void SetSystemRoots(SystemRoots roots) { m_roots = std::move(roots); }
    // Called before each read of a file with its path and position: a non-zero errno makes the
    // read fail with that error, as a file whose share went away does (tests). Set before reads.
    using ReadFault = std::function<int(const std::string& path, std::uint64_t position)>;
    void SetReadFault(ReadFault fault) { m_readFault = std::move(fault); }

    // --- Region tables (card_reader.cpp, built in card_reader_regions.cpp) ---

    // The table of a layout mode; the current mode's table for the accessors without a mode.
    const CArray<ST_VSD_INF>& GetRegionTable(BYTE layoutMode) const;
    int GetRegionCount() const;
    // Empties the three tables and sets the current region back to 0.
    void ClearRegions();
    // The current region is the one the primary stream stands on.
    int GetCurrentRegion() const { return m_primary.region; }
    void SetCurrentRegion(int region) { m_primary.region = region; }
    void SetNearRegion(int region) { m_nearRegion = region; }
    int GetNearRegion() const { return m_nearRegion; }

    // Builds a region entry and inserts it into the table of its layout mode so that regions of
    // one recording stay together and in order. Log regions (class 4) whose byte offset lies
    // inside a sector are marked. False for another layout mode or an end sector before the
    // first sector.
    bool AddRegion(const CString& path, DWORD firstSector, DWORD endSector, DWORD passNumber, BYTE formatId,
                   DWORD areaWord, DWORD firstOrder, DWORD secondOrder, const CString& name,
                   const CString& secondName, BYTE regionClass, BYTE layoutMode, DWORD modelNumber, BYTE key,
                   std::int64_t byteOffset);
    // The backup-image builder's variant: keeps a mid-sector log offset as it is, stores the
    // image data start, the image file the region belongs to (path when none is named), the
    // ring flags of its run (kRegionFlagRingEnd, kRegionFlagRingStart) and the image's backup run.
    bool AddBackupRegion(const CString& path, DWORD firstSector, DWORD endSector, DWORD passNumber,
                         BYTE formatId, DWORD areaWord, DWORD firstOrder, DWORD secondOrder,
                         const CString& name, const CString& secondName, BYTE regionClass, BYTE layoutMode,
                         DWORD modelNumber, BYTE key, std::int64_t byteOffset, DWORD imageDataStart,
                         const CString& image = CString(), BYTE ringFlags = 0, std::int64_t imageRun = 0);
    void InsertCardRegion(const ST_VSD_INF& entry);
    void InsertBackupRegion(const ST_VSD_INF& entry);
    // The inserted entry becomes the current region.
    void InsertCopyRegion(const ST_VSD_INF& entry);
    // Copy table (layout mode 3 only): marks neighbours of one recording that overlap.
    void MarkOverlappingRegions();
    // Copy table: moves log regions that continue a log ending mid-sector by half a sector. True.
    bool ShiftHalfSectorLogRegions();
    // Splits the current region: the part before secondFirst keeps the old first sector and gets
    // the given end sector, area word and byte offset; the current region becomes the second
    // part with the given pass number. False when secondFirst lies beyond the region's end or
    // the first part would end before it starts.
    bool SplitRegionAt(DWORD firstEnd, DWORD secondFirst, DWORD firstAreaWord, DWORD secondPassNumber,
                       std::int64_t firstByteOffset);

    // --- Region lookups (card_reader_lookup.cpp) ---

    bool FindRegion(const CString& path, DWORD sector, DWORD passNumber, int& index) const;
    bool SelectRegion(const CString& path, DWORD sector, DWORD passNumber);
    bool RegionMatches(DWORD sector, DWORD passNumber, BYTE formatId, DWORD areaWord, int region) const;
    // Moves the stream to a region that holds the sector for this identity, reopening its file
    // when the region lies in another one.
    bool LocateRegion(DWORD sector, DWORD passNumber, BYTE formatId, DWORD areaWord, CCardStream& stream);
    // From the near region: the region itself or a neighbour of the same recording.
    bool FindNearRegion(DWORD sector, int& index) const;
    // File position of a card byte position in a region; 0 for another layout mode.
    std::int64_t MapPosition(std::uint64_t position, int region) const;
    // The file position of a card byte position in a region when it lies inside the stream's
    // file; false otherwise.
    bool SeekRegion(std::uint64_t position, const CCardStream& stream, int region,
                    std::uint64_t& filePosition) const;
    CString GetRegionPath(int region) const;

    // --- Reads: true when all requested bytes are in the buffer (card_reader_reads.cpp) ---

    bool ReadSector(std::span<BYTE> buffer, DWORD sector, DWORD passNumber, BYTE formatId, DWORD areaWord);
    bool ReadSectors(std::span<BYTE> buffer, std::uint64_t position, DWORD count, DWORD passNumber,
                     BYTE formatId, DWORD areaWord);
    bool ReadRawSector(std::span<BYTE> buffer, DWORD sector);
    bool ReadRawSectors(std::span<BYTE> buffer, std::uint64_t position, DWORD count);
    bool ReadSectorVia(CCardStream& stream, std::span<BYTE> buffer, DWORD sector, DWORD passNumber,
                       BYTE formatId, DWORD areaWord);
    bool ReadSectorsTertiary(std::span<BYTE> buffer, std::uint64_t position, DWORD count, DWORD passNumber,
                             BYTE formatId, DWORD areaWord);
    bool ReadSectorSecondary(std::span<BYTE> buffer, DWORD sector, DWORD passNumber, BYTE formatId,
                             DWORD areaWord);
    bool ReadSectorsSecondary(std::span<BYTE> buffer, std::uint64_t position, DWORD count, DWORD passNumber,
                              BYTE formatId, DWORD areaWord);
    bool ReadSectorNear(std::span<BYTE> buffer, DWORD sector);
    bool ReadSectorsNear(std::span<BYTE> buffer, std::uint64_t position, DWORD count);
    // Reads at offset + base of the primary file, without regions; backup images descramble
    // with the given key.
    bool ReadSectorAt(std::span<BYTE> buffer, std::int64_t offset, std::int64_t base, BYTE key);
    bool ReadSectorsAt(std::span<BYTE> buffer, std::int64_t offset, DWORD count, std::int64_t base, BYTE key);
    // 256 bytes: one log record.
    bool ReadHalfSector(std::span<BYTE> buffer, std::uint64_t position, DWORD passNumber, BYTE formatId,
                        DWORD areaWord);
    // The sector after the last one read; on copies without a region lookup.
    bool ReadNextSector(std::span<BYTE> buffer, DWORD sector, DWORD passNumber, BYTE formatId,
                        DWORD areaWord);

    DWORD GetLastSector() const { return m_lastSector; }
    DWORD GetLastViaSector() const { return m_lastViaSector.load(); }
    // Reads that went to a file or drive (cache hits do not count), from every thread.
    std::uint64_t GetFileReadCount() const { return m_fileReads.load(); }
    // Reads of a file or drive that failed (an unreadable sector, a vanished medium), from every
    // thread: a load tells from it whether it listed all that the source holds.
    std::uint64_t GetFailedReadCount() const { return m_failedReads.load(); }
    // The failed reads that met an I/O error. A read that runs past the end of a file finds a file
    // cut short, not a failing drive: it fails (and counts above) but not here.
    std::uint64_t GetReadErrorCount() const { return m_readErrors.load(); }
    // The failed reads with an I/O error that the calling thread met, through any reader: a reader
    // of frames tells its own failed read from one that another thread (an index worker) met at the
    // same time elsewhere on the card.
    static std::uint64_t GetThreadReadErrorCount();

    // The load's account of what it could not read: from BeginUnreadLog to EndUnreadLog, the card
    // sectors of every read that met an I/O error and of every read that succeeded are kept; what
    // failed and was never read after, and the failed reads of no card sector, are the answer.
    // rawIsCard: the primary stream is the card itself, so that a raw read's position is a card
    // position (in the files of images and copies it is a position of the file).
    void BeginUnreadLog(bool rawIsCard);
    UnreadAtLoad EndUnreadLog();
    // The failed reads of card sectors the unread log kept so far, in the order they came: the
    // sectors [first, end) of each. A list pass tells by them which recording a failed read was
    // of, rather than charging every failure to the next recording it lists. Empty while the log
    // is off.
    struct FailedRun {
        std::uint64_t first = 0;
        std::uint64_t end = 0;
    };
    bool IsUnreadLogOn() const { return m_unreadLogOn.load(); }
    std::size_t GetLoggedFailureCount() const;
    std::vector<FailedRun> GetLoggedFailures(std::size_t from) const;
    // The card sectors the load could not read so far (empty when no unread log is kept).
    CSectorRuns UnreadSectorsSoFar();

    // The listing's sector memo (CSectorMemo): while it is on, whole sectors read from files are
    // kept and read again from memory. The list job turns it on for its passes and entry checks,
    // on its own thread; nothing else reads through the reader meanwhile.
    void BeginSectorMemo() { m_memo.Begin(); }
    // The memo keeps no more sectors (it still serves those it holds).
    void HoldSectorMemo() { m_memo.Hold(); }
    void EndSectorMemo() { m_memo.End(); }

    // --- Segment cache and read-ahead (card_read_ahead.cpp) ---

    // Makes the segment's slot current, reading the segment into slot 1 when no slot holds it.
    // When the read-ahead worker is reading this very segment, waits for its one read; when the
    // worker has not begun it yet, reads it here instead of waking the worker first.
    bool LoadSegment(WORD segment, DWORD firstSector, DWORD lastSector, DWORD passNumber, BYTE formatId,
                     DWORD areaWord, const CString& path);
    // Asks the worker for the neighbour of segment n in the direction of play and never waits
    // for it: while the worker has a request, or while read-ahead stands down, the prefetch is
    // skipped.
    bool PrefetchNextSegment(WORD segment, DWORD firstSector, DWORD lastSector, DWORD passNumber,
                             BYTE formatId, DWORD areaWord, const CString& path);
    bool PrefetchPreviousSegment(WORD segment, DWORD firstSector, DWORD lastSector, DWORD passNumber,
                                 BYTE formatId, DWORD areaWord, const CString& path);
    // Waits until the worker has no request left (the worker itself stays).
    void WaitForReadAhead() { m_readAhead.Wait(); }
    // Whether the worker has a request that is not finished.
    bool IsReadAheadRunning() const { return m_readAhead.IsRunning(); }
    bool NextSlotHoldsSegment(DWORD segment) const { return m_readAhead.NextSlotHoldsSegment(segment); }
    BYTE GetCurrentSlot() const { return m_readAhead.CurrentSlot(); }
    DWORD GetSlotSegment(BYTE slot) const { return m_readAhead.SlotSegment(slot); }
    // Whether a slot holds its sectors (a slot the worker still fills has none yet).
    bool SlotHasData(BYTE slot) const { return m_readAhead.SlotHasData(slot); }
    bool ClearSectorCache();
    using ReadAheadPoint = CCardReadAhead::Point;
    // Set before the first prefetch.
    void SetReadAheadHook(std::function<void(ReadAheadPoint)> hook) { m_readAhead.SetHook(std::move(hook)); }
    // Another speed limit (kReadAheadSpeedLimit); 0 keeps read-ahead on whatever the speed.
    // Close forgets the speed and the late segments.
    void SetReadAheadSpeedLimit(std::uint64_t bytesPerSecond) { m_readAhead.SetSpeedLimit(bytesPerSecond); }

    // --- Continuity and seeking (card_reader_lookup.cpp) ---

    DWORD GetCurrentRegionStart() const;
    CString GetCurrentRegionFileName() const;
    DWORD GetCurrentRegionTag() const override;
    std::int64_t GetCurrentRegionBaseOffset() const;
    BYTE GetCurrentRegionKey() const;
    bool GetCurrentRegionInfo(DWORD& lastSector, DWORD& passNumber, DWORD& areaWord, BYTE& formatId) const;
    // Byte offset minus image data start of the current region.
    std::uint64_t GetRegionFileOrigin() const;

    // Keeps a walk inside the regions of its recording; on the card itself it steps from the end
    // of the older stretch of a wrapped ring to the ring's first sector, and back.
    bool StepAcrossRegion(DWORD& sector, DWORD passNumber, int& region) const;
    bool SelectEarlierRegion(DWORD sector, DWORD passNumber, int& region) const;
    bool SelectRegionFor(DWORD sector, DWORD passNumber, BYTE formatId, DWORD areaWord, DWORD& outPassNumber);
    bool SelectRegionForLogSector(DWORD sector, DWORD passNumber, BYTE formatId, DWORD& outPassNumber);
    bool IsSectorAvailable(DWORD sector, DWORD passNumber) const;
    bool SelectLastRegionOfClass(BYTE regionClass, DWORD& firstSector, DWORD& lastSector,
                                 DWORD& firstPassNumber, DWORD& lastPassNumber, DWORD& firstAreaWord,
                                 DWORD& lastAreaWord, BYTE& lastFormatId);
    bool StepToPreviousRegion();
    bool StepBackWithinClass(BYTE regionClass, DWORD& sector, DWORD& passNumber, DWORD& areaWord,
                             BYTE& formatId);
    // The card itself: the region of region's class that holds what the recorder wrote before
    // region, for walks back in time. The newer stretch of a wrapped ring is preceded by its older
    // stretch and the older stretch by the region before it in the table, never by its own newer
    // stretch, in whichever order the table keeps the two; -1 for none.
    int EarlierRegionInTime(int region) const;
    // From region index on, the first region of the class that holds the sector and names the
    // same recording as the current region becomes current.
    bool FindRegionForLba(DWORD lba, BYTE regionClass, int& index);

    // --- The recording scans' view (CCardSectorReader; card_reader_reads.cpp) ---

    std::uint64_t GetTotalSectors() const override;
    Result SelectArea(const CardAreaSource& area, DWORD sector) override;
    Result StepAcrossRegion(DWORD& sector, DWORD sequence) override;
    Result ReadSectors(DWORD sector, DWORD count, std::span<BYTE> buffer) override;

private:
    // The cache reads through the reader, and counts its reads among the reader's.
    friend class CCardReadAhead;

    struct Identity {
        DWORD passNumber = 0;
        BYTE formatId = 0;
        DWORD areaWord = 0;
    };
    enum class ReadResult : BYTE { Done, NoRegion, Failed };

    CArray<ST_VSD_INF>* Table();
    const CArray<ST_VSD_INF>* Table() const;
    CArray<ST_VSD_INF>* TableOf(BYTE layoutMode);
    // The entry of a region of the current table; null beyond the table or without one.
    const ST_VSD_INF* Entry(int region) const;
    // The card itself: the region of the next pass that continues a wrapped ring at its first
    // sector after region (its older stretch), or the older stretch before region (-1: none).
    int WrappedRingContinuation(int region) const;
    int WrappedRingOrigin(int region) const;
    // A folder of backup images: the run of the same image that holds the ring's start where an
    // area over the ring's end goes on after region (the last run of its ring in the image), or the
    // ring's end run before region (the first run of its ring in the image); -1: none.
    int BackupRingContinuation(int region) const;
    int BackupRingOrigin(int region) const;
    // PC copies: region is the part at the ring's end of a copy cut at a wrap of its ring.
    bool CopyGoesOnOverRingEnd(int region) const;
    // The card region that holds sector for an area of passNumber (or, for an area that runs over
    // the ring's end, the older stretch it began in); -1 for none.
    int CardRegionHolding(DWORD sector, DWORD passNumber) const;
    const ST_VSD_INF* CurrentEntry() const;
    bool SameRecording(const ST_VSD_INF& a, const ST_VSD_INF& b, BYTE layoutMode) const;
    // AddRegion, and with an image data start AddBackupRegion.
    bool AddRegionEntry(const CString& path, DWORD firstSector, DWORD endSector, DWORD passNumber,
                        BYTE formatId, DWORD areaWord, DWORD firstOrder, DWORD secondOrder,
                        const CString& name, const CString& secondName, BYTE regionClass, BYTE layoutMode,
                        DWORD modelNumber, BYTE key, std::int64_t byteOffset,
                        std::optional<DWORD> imageDataStart, const CString& image, BYTE flags = 0,
                        std::int64_t imageRun = 0);

    bool OpenStreamFile(CCardStream& stream, const CString& path, BYTE layoutMode) const;
    std::string NativePath(const CString& path, BYTE layoutMode) const;
    // A read of no known card sector (a backup image's own bytes, a copy's file).
    static constexpr std::uint64_t kNoCardPosition = ~std::uint64_t{0};
    // One read of a file: counts it, reports a lost source, never leaves stale bytes behind. The
    // card byte position it reads goes into the unread log.
    bool ReadFile(CCardStream& stream, std::uint64_t filePosition, BYTE* buffer, std::size_t bytes,
                  bool notice, std::uint64_t cardPosition = kNoCardPosition);
    void LogRead(std::uint64_t cardPosition, std::size_t bytes, bool read);
    void ReportSourceLost(const CCardStream& stream, const SysError& error);
    void CountFileRead() { m_fileReads.fetch_add(1); }
    void Descramble(BYTE* bytes, std::size_t count, BYTE key) const;
    // Reads bytes at a card byte position through a stream that was located on a region; in
    // layout mode 2 a run that goes past the region's end continues in the next region.
    ReadResult ReadRegionRun(CCardStream& stream, std::uint64_t position, BYTE* buffer, std::size_t bytes,
                             const Identity& id, bool relocate, bool notice);
    ReadResult ReadLocated(CCardStream& stream, std::span<BYTE> buffer, std::uint64_t position, DWORD count,
                           const Identity& id, bool useCache, bool notice);
    bool CheckRun(std::span<BYTE> buffer, DWORD count) const;
    void NoteLastSector(std::uint64_t position, std::int64_t filePosition);

    bool SearchHolding(DWORD sector, DWORD passNumber, int from, int to, int step, int& found) const;
    enum class Selection : BYTE { Current, Found, None };
    // SelectRegionFor and SelectRegionForLogSector (without an area word): the current region
    // when it holds the sector for the pass number, else the first region that holds it for the
    // identity, which becomes current.
    Selection SelectHolding(DWORD sector, DWORD passNumber, BYTE formatId, std::optional<DWORD> areaWord,
                            DWORD& outPassNumber);

    CCardStream m_primary;
    CCardStream m_secondary;
    CCardStream m_tertiary;
    const std::array<BYTE, 256>& m_descrambleTable;
    CArray<ST_VSD_INF> m_cardRegions;
    CArray<ST_VSD_INF> m_backupRegions;
    CArray<ST_VSD_INF> m_copyRegions;
    BYTE m_layoutMode = 0;
    DWORD m_lastSector = kNoSector;
    std::int64_t m_lastSectorFilePosition = -1;
    std::atomic<DWORD> m_lastViaSector{kNoSector};

    int m_nearRegion = 0;
    std::atomic<HWND> m_ownerWindow{0};
    std::atomic<BYTE> m_state{kReaderStateNormal};
    std::atomic<std::uint64_t> m_fileReads{0};
    std::atomic<std::uint64_t> m_failedReads{0};
    std::atomic<std::uint64_t> m_readErrors{0};
    SystemRoots m_roots;
    ReadFault m_readFault;

    // The unread log of a load (BeginUnreadLog).
    std::atomic<bool> m_unreadLogOn{false};
    std::atomic<bool> m_rawIsCard{false};
    mutable std::mutex m_unreadLock;
    CSectorRuns m_failedRuns;
    CSectorRuns m_readRuns;
    std::uint64_t m_unplacedFailures = 0;
    std::vector<FailedRun> m_failureOrder;

    // The area the recording scans selected through SelectArea.
    Identity m_scanArea;
    CSectorMemo m_memo;

    // Last, so that its worker ends before anything it reads through goes.
    CCardReadAhead m_readAhead{*this};
};
