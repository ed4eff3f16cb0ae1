// CFatVolume: a small FAT12/16/32 writer that works on a volume through raw sector access while
// the volume is not mounted, so that a format can lay out a card's folders, settings file and
// label without the system's file system driver. Names get 8.3 entries with the lower-case flags
// where the long name is a plain lower-case 8.3 name, and long-name entries otherwise; the FAT32
// FSInfo counts are kept right. One FAT copy or more are kept alike.
#pragma once

#include "platform/core/ctime.h"
#include "platform/core/raw_drive.h"
#include "platform/core/status.h"
#include "platform/core/types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

// One entry of a folder as listed: its long name (the 8.3 name with its case flags applied when it
// has none), attributes, size and first cluster.
struct FatDirEntry {
    std::string name;
    BYTE attributes = 0;
    DWORD size = 0;
    DWORD firstCluster = 0;

    bool IsDirectory() const { return (attributes & 0x10) != 0; }
};

class CFatVolume {
public:
    static constexpr BYTE kAttrReadOnly = 0x01;
    static constexpr BYTE kAttrVolumeLabel = 0x08;
    static constexpr BYTE kAttrDirectory = 0x10;
    static constexpr BYTE kAttrArchive = 0x20;

    enum class FatType : std::uint8_t { None, Fat12, Fat16, Fat32 };

    // The clock for entry times; the current local time unless a test sets another.
    using Clock = std::function<CTime()>;

    CFatVolume() = default;
    // Puts on the card what a failed write left to the next one (clusters given back whose FAT
    // write failed), so that no cluster stays taken with nothing naming it once the writer goes.
    ~CFatVolume();
    CFatVolume(const CFatVolume&) = delete;
    CFatVolume& operator=(const CFatVolume&) = delete;

    // Reads the boot sector at firstSector of drive and the first FAT. False, with the reason in
    // LastError(), when the sector is no FAT boot sector this writer understands (512-byte
    // sectors, a cluster size of 1 to 128 sectors, a volume that fits the drive) or a read fails.
    // The drive must stay open while the volume is used.
    bool Open(CRawDrive& drive, std::uint64_t firstSector);
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // Shown every write's first sector before it is made; true fails that write as the card's
    // input/output error would (tests stage a card that stops part way). Empty: no check.
    using WriteFault = std::function<bool(std::uint64_t sector)>;
    void SetWriteFault(WriteFault fault) { m_writeFault = std::move(fault); }

    FatType GetFatType() const { return m_type; }
    DWORD GetClusterCount() const { return m_clusterCount; }
    DWORD GetFreeClusterCount() const;

    // Paths are relative to the root, '/' or '\' separated; names match case-insensitively.
    // Creates a folder; an existing folder is success. The parent must exist. A folder that could
    // not be made gives back every cluster it took, its parent's growth included.
    bool MakeDirectory(const std::string& path);
    // Creates or replaces a file with the given bytes. A file that is replaced keeps its entry and
    // its clusters until the new bytes are on the volume, so a failure leaves it as it was; a file
    // that could not be created or replaced gives back every cluster it took.
    bool WriteFile(const std::string& path, std::span<const BYTE> data);
    // The file's bytes; empty result when it does not exist, is a folder, or its entry says it is
    // larger than maxBytes (a card's word is not trusted with an allocation).
    std::optional<std::vector<BYTE>> ReadFile(const std::string& path, std::uint64_t maxBytes = UINT64_MAX);
    // Removes a file, or a folder with everything in it. False when it does not exist.
    bool Remove(const std::string& path);
    // Removes every entry of the root but the volume label. False at the first failure.
    bool ClearRoot();
    // The folder's entries without "." and ".." and without the volume label; empty result when
    // the path names no folder.
    std::optional<std::vector<FatDirEntry>> List(const std::string& path);
    bool Exists(const std::string& path);
    // Stores the label (upper-cased, blank-padded to 11) in the boot sector (and its FAT32 backup)
    // and as the root's volume-label entry.
    bool SetLabel(const std::string& label);
    // The label of the root's volume-label entry, blanks trimmed; empty when there is none.
    std::string GetLabel();

    // Writes the changed FAT sectors to every FAT copy and, on FAT32, the FSInfo counts.
    bool Flush();

    const SysError& LastError() const { return m_error; }

private:
    struct Location; // where a directory's entries live
    struct Found;    // an entry found in a directory
    struct Taken;    // what a create took so far

    // Whether the FAT in memory holds what the card's FAT does not yet (a flush that failed).
    bool HasUnwrittenFat() const;
    bool Fail(SysStatus status);
    bool FailDrive();
    // The volume's writes, each shown to the write fault first.
    BYTE PutSectors(std::uint64_t first, std::uint64_t count, const BYTE* bytes);
    BYTE PutZeros(std::uint64_t first, std::uint64_t count);

    DWORD GetEntry(DWORD cluster) const;
    void SetEntry(DWORD cluster, DWORD value);
    bool IsEndOfChain(DWORD value) const;
    DWORD EndOfChain() const;
    // The clusters of a chain, at most maxLength of them, up to its end, a cluster out of the
    // volume or the first cluster met again.
    std::vector<DWORD> Chain(DWORD first, DWORD maxLength = UINT32_MAX) const;
    DWORD ClusterBytes() const;
    // Allocates count clusters linked into one chain (appended to after when it is non-zero).
    std::optional<DWORD> AllocateChain(DWORD count, DWORD after = 0);
    void FreeChain(DWORD first);
    std::uint64_t ClusterSector(DWORD cluster) const;
    bool ZeroCluster(DWORD cluster);

    Location RootLocation() const;
    Location DirLocation(DWORD cluster) const;
    std::vector<std::uint64_t> DirSectors(const Location& dir) const;
    bool ReadDir(const Location& dir, std::vector<BYTE>& bytes);
    bool WriteDirSlot(const Location& dir, std::size_t slot, std::span<const BYTE, 32> entry);
    // Writes entries into consecutive slots from firstSlot, one write per sector in slot order.
    bool WriteDirSlots(const Location& dir, std::size_t firstSlot,
                       std::span<const std::array<BYTE, 32>> entries);
    std::optional<Found> FindIn(const Location& dir, const std::string& name);
    std::vector<Found> Entries(const Location& dir);
    // The directory a path's parent names, and the last component.
    std::optional<Location> ResolveDir(const std::string& path);
    std::optional<Location> ParentOf(const std::string& path, std::string& leaf);
    // The entries of a new name in dir: its long-name entries, then its 8.3 entry (first cluster
    // 0, set when the entry is written).
    std::optional<std::vector<std::array<BYTE, 32>>> NewEntries(const Location& dir, const std::string& name,
                                                                BYTE attributes, DWORD size);
    // Creates name in dir with clusters clusters, whose bytes writeContent writes given the first
    // one (0 when there are none). The entry's slots are found first, the folder grown for them
    // where it must be, so that a name with no room takes nothing; the clusters are written and
    // taken in every FAT copy before the entry names them. A failed step gives back all it took.
    bool Create(const Location& dir, const std::string& name, BYTE attributes, DWORD size, DWORD clusters,
                const std::function<bool(DWORD first)>& writeContent);
    // Writes entries into their slots; when a write fails, puts the slots' old bytes back. restored:
    // whether the slots hold their old bytes (the card refused nothing of the putting back).
    bool WriteSlotsOrRestore(const Location& dir, std::size_t firstSlot,
                             std::span<const std::array<BYTE, 32>> entries, bool& restored);
    // Gives back in memory what a failed create took and puts it right on the card at once, the
    // folder's old chain end first; the create's error stays the one told.
    void GiveBack(const Taken& taken);
    // The first of count free slots in a row, the folder grown where it has none; a name that fits
    // one sector gets its slots in one sector. A growth leaves at least reserve clusters free or is
    // not begun (disk full); the clusters it added are noted in growth when given.
    std::optional<std::size_t> FreeSlots(const Location& dir, std::size_t count, DWORD reserve = 0,
                                         Taken* growth = nullptr);
    // Adds a cleared cluster to the chain that ends at last; its number.
    std::optional<DWORD> AppendCluster(DWORD last);
    // Whether the entry of cluster from, changed from an end mark to to, reads as one or the other
    // after any of the writes of a flush (a FAT12 entry may straddle two FAT sectors).
    bool LinkLandsWhole(DWORD from, DWORD to) const;
    // Whether a FAT12 entry's two bytes lie in two FAT sectors.
    bool EntryStraddles(DWORD cluster) const;
    // backwards: each copy's sectors from the last to the first, as a growth taken back is written
    // (a FAT12 link that straddles two sectors then passes through the end mark it is going back
    // to, as it did on the way out).
    bool WriteDirtyFat(bool backwards = false);
    bool FlushFat(bool backwards);
    bool RemoveFound(const Location& dir, const Found& found);
    // entered: the folders the removal went into so far, to end it at a folder met again.
    bool RemoveFound(const Location& dir, const Found& found, std::set<DWORD>& entered, std::size_t depth);
    // Rewrites a file's entry in place with another first cluster and size; restored as for
    // WriteSlotsOrRestore.
    bool PointEntryAt(const Location& dir, const Found& found, DWORD firstCluster, DWORD size,
                      bool& restored);
    bool ShortNameTaken(const Location& dir, const std::array<char, 11>& shortName);
    void StampEntry(BYTE* entry) const;

    CRawDrive* m_drive = nullptr;
    std::uint64_t m_first = 0;
    FatType m_type = FatType::None;
    DWORD m_sectorsPerCluster = 0;
    DWORD m_reservedSectors = 0;
    DWORD m_fatCount = 0;
    DWORD m_fatSectors = 0;
    DWORD m_fatUsedSectors = 0; // the FAT sectors that hold the volume's entries, read into m_fat
    DWORD m_rootEntries = 0;
    DWORD m_rootCluster = 0;
    DWORD m_rootDirSectors = 0;
    DWORD m_firstDataSector = 0;
    DWORD m_clusterCount = 0;
    DWORD m_fsInfoSector = 0;
    DWORD m_backupBootSector = 0;
    DWORD m_nextFree = 2;
    std::vector<BYTE> m_fat;
    std::vector<bool> m_dirtyFat;
    // Clusters to give back after the next flush has put the chains that pointed to them right.
    std::vector<DWORD> m_releaseAfterFlush;
    mutable std::vector<bool> m_seen; // clusters of the chain being walked
    Clock m_clock;
    WriteFault m_writeFault;
    SysError m_error;
};
