// CCardFormatter: formats a recorder's SD card through raw sector access. A card of the raw-layout
// recorders gets a FAT partition followed by the recorder's own area (partition type 0, its first
// sector holding the format block); a card of the file-layout recorders one FAT volume over the
// whole card. The work object holds the partition-table writer and FAT formatter, the stages that
// take the card from the system (unmounted, held exclusively) around them, and the initialisers
// that write the recorder's management area or folder tree after a format.
#pragma once

#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "cardformat/set_ini.h"
#include "loading/fat_volume.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/raw_drive.h"
#include "platform/core/status.h"
#include "platform/core/types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Results of the FAT formatter and of the partition-table writer.
constexpr BYTE kFormatDone = 0;
constexpr BYTE kFormatDiskError = 1;
constexpr BYTE kFormatWriteProtected = 10;
constexpr BYTE kFormatNoWorkArea = 12;
constexpr BYTE kFormatBadTable = 14; // no 55 AA, an empty entry, or a volume too small for its FAT type
constexpr BYTE kFormatSlotTooLarge = 19;

// The sector where the recorder's area, and its format block, begins on every card of 6 GiB or more
// formatted here: 58 cylinders of 255 heads x 63 sectors.
constexpr DWORD kRawAreaFirstSector = 931770;
// The first partition a raw-layout card asks for: 460 MiB, rounded down to whole cylinders.
constexpr std::uint64_t kRawCardFatBytes = 0x1CC00000;
constexpr DWORD kRawCardFatSectors = 942080;
// The card sizes the recorders take: a raw-layout card from 6 GiB, a file-layout card from
// 1.25 GiB to 48 GiB (both bounds included).
constexpr std::uint64_t kRawCardMinBytes = 0x180000000ull;
constexpr std::uint64_t kSetIniCardMinBytes = 0x50000000ull;
constexpr std::uint64_t kSetIniCardMaxBytes = 0xC00000000ull;

// The user's texts of the formatter.
extern const char* const kCardWriteProtectedText;      // the card's write-protect switch is on
extern const char* const kCardCapacityText;            // the card's size does not suit the recorder
extern const char* const kCardWriteFailedText;         // a write to the card failed
extern const char* const kCardNeedsCompleteFormatText; // no recorder area for a quick format
extern const char* const kCardNotFormattableText;      // the drive is no removable card or image
extern const char* const kCardFatUnreadableText;       // the card's FAT volume cannot be read or written

// What the formatter shows while it works on a worker thread: message boxes (the worker waits
// until the user has closed them) and the progress of a long clear, with the number shown in the
// captions of the owner window and of the progress window.
class ICardFormatReport {
public:
    virtual ~ICardFormatReport() = default;
    virtual void ShowMessage(const CString& text) = 0;
    // percent goes to the progress window; captionPercent into "フォーマット中(%d%%)" of the
    // progress window and, when ownerCaption, "Corvane [フォーマット中(%d%%)]" of the owner.
    virtual void ShowProgress(int percent, int captionPercent, bool ownerCaption) = 0;
};

class CCardFormatter {
public:
    // The volume geometry the FAT formatter chose, kept for its callers and tests.
    struct FatLayout {
        BYTE fatBits = 0; // 12, 16 or 32
        DWORD volumeFirst = 0;
        DWORD volumeSectors = 0;
        DWORD sectorsPerCluster = 0;
        DWORD reservedSectors = 0;
        DWORD rootDirSectors = 0;
        DWORD fatSectors = 0;
        DWORD dataClusters = 0;
        BYTE partitionType = 0;
    };

    using Clock = std::function<CTime()>;

    CCardFormatter();
    CCardFormatter(const CCardFormatter&) = delete;
    CCardFormatter& operator=(const CCardFormatter&) = delete;

    // The card's whole disk (an image file or a whole-disk device), opened by the stages or by a
    // test; every read and write of the formatter goes through it.
    CRawDrive& Drive() { return m_drive; }
    // The clock whose local time becomes the volume serial number.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    CTime Now() const { return m_clock ? m_clock() : CTime::GetCurrentTime(); }

    // Lays out up to four partitions on a cylinder grid from sizes (up to 100: percent of the
    // cylinders; above: sectors; 0: empty) and writes sector 0. kFormatDone, kFormatDiskError,
    // kFormatWriteProtected, or kFormatSlotTooLarge with nothing written.
    BYTE WritePartitionTable(const std::array<DWORD, 4>& sizes, std::span<BYTE, 512> buffer);
    // The same layout without writing: the sector past the second slot's end, with its first
    // sector in first; 0 when a slot does not fit or the second slot is empty.
    DWORD LocateRawArea(const std::array<DWORD, 4>& sizes, std::span<BYTE, 512> buffer, DWORD& first);
    // The table a complete format of a raw-layout card lays out on a disk of diskSectors (the
    // first entry's type as the partitioning writes it, before the FAT format sets it); false when
    // the disk is too small for it.
    static bool RawCardTable(DWORD diskSectors, std::span<BYTE, 512> table);
    // Formats the partition named by the partition number (0: a new one-partition table first).
    BYTE FormatFat();
    // The same, with partition numbers 0 and 1 both making a new one-partition table.
    BYTE FormatFatWholeDisk();

    // Members the stages and tests set.
    DWORD m_diskSectors = 0;
    DWORD m_requestedSectors = 0;
    // The table entry after the formatted one, stored when an existing entry was formatted.
    DWORD m_followingStart = 0;
    DWORD m_followingSize = 0;
    std::array<DWORD, 4> m_sizes{50, 50, 0, 0};
    // The scratch sector of the FAT formatter; null refuses the format (kFormatNoWorkArea).
    std::array<BYTE, 512>* m_workArea = nullptr;
    std::array<BYTE, 512> m_scratch{};
    BYTE m_partitionNumber = 1;

    // The geometry of the last successful FAT format.
    const FatLayout& GetLastLayout() const { return m_lastLayout; }

    // ---- Taking the card from the system (card_format_stages.cpp) ----

    // Unmounts one mount of the card; the default uses umount2, or udisksctl without that right.
    using Unmounter = std::function<SysError(const MountEntry& mount)>;
    void SetSystemRoots(SystemRoots roots) { m_roots = std::move(roots); }
    const SystemRoots& GetSystemRoots() const { return m_roots; }
    void SetUnmounter(Unmounter unmounter) { m_unmounter = std::move(unmounter); }
    void SetReport(ICardFormatReport* report) { m_report = report; }
    // How long one wait for a busy card lasts and how many waits there are (200 ms, 200).
    void SetLockRetry(DWORD waitMs, int retries) {
        m_lockWaitMs = waitMs;
        m_lockRetries = retries;
    }

    // The stages: each resolves the card behind drivePath (an image file, a device, or a mount
    // point of the card), refuses anything but a removable disk or an image, unmounts the
    // card's partitions and holds it exclusively while it works, and shows its own failures.
    bool PartitionCard(const CString& drivePath, std::uint64_t requestedBytes);
    bool FormatFirstPartition(const CString& drivePath, std::uint64_t requestedBytes);
    bool FormatWholeDisk(const CString& drivePath, std::uint64_t requestedBytes);
    // Puts the written data on the card, makes the system read the new table and ejects the
    // card where the reader can.
    bool EjectCard(const CString& drivePath);
    // Leaves the card unmounted and held (Drive() open for writing, exclusively) for an
    // initialiser; ReleaseCard gives it back.
    bool OpenAndLockCard(const CString& drivePath);
    void ReleaseCard();
    bool IsCardHeld() const { return m_drive.IsOpen() && m_drive.HasWriteAccess(); }
    // The last stage or wait ended because the user cancelled.
    bool WasCancelled() const { return m_cancelled; }
    // Whether any stage or initialiser of this formatter tried a write to the card (the FAT
    // writer's of the held volume included): false when every step so far refused before writing.
    bool HasTriedWriting() const { return m_triedWriting; }
    // The whole-disk path the last stage resolved (an image file or a whole-disk device).
    const std::string& GetDiskPath() const { return m_diskPath; }

    // Waits (job 10) until the card has been taken out and put in again: an image file has
    // nothing to take out and ends it at once. Only a card whose sector 0 holds table ends the
    // wait; another one is named in a message and waited past. 1 back, 2 cancelled.
    int WaitForCardReturn(const CString& drivePath, std::span<const BYTE, 512> table);
    // Told on the waiting thread after each look at the reader, whether a card was in it, so that
    // a watcher (a test) can act on what the wait has seen rather than on time.
    using CardProbeObserver = std::function<void(bool cardPresent)>;
    void SetCardProbeObserver(CardProbeObserver observer) { m_probeObserver = std::move(observer); }

    // ---- Initialisers after a format (card_format_raw_init.cpp, card_format_set_ini_init.cpp) ----

    // The settings set a raw-layout initialiser writes: the block, its N sub-blocks, M further
    // blocks and their M x N sub-blocks (those of further block j from j x N).
    struct RawSettings {
        CFormatBlock block;
        std::vector<CFormatSubBlock> subBlocks;
        std::vector<CFormatBlock> extraBlocks;
        std::vector<CFormatSubBlock> extraSubBlocks;
    };
    bool InitRawCardComplete(const CString& drivePath, CFormatBlock block, BYTE cardState);
    bool InitRawCardCompleteSubBlocks(const CString& drivePath, CFormatBlock block, BYTE n,
                                      std::span<const CFormatSubBlock> subBlocks, BYTE cardState);
    bool InitRawCardCompleteExtraBlocks(const CString& drivePath, CFormatBlock block, BYTE n, BYTE m,
                                        std::span<const CFormatSubBlock> subBlocks,
                                        std::span<const CFormatBlock> extraBlocks,
                                        std::span<const CFormatSubBlock> extraSubBlocks, BYTE cardState);
    bool InitRawCardQuick(const CString& drivePath, CFormatBlock block);
    bool InitRawCardQuickSubBlocks(const CString& drivePath, CFormatBlock block, BYTE n,
                                   std::span<const CFormatSubBlock> subBlocks);
    bool InitRawCardQuickExtraBlocks(const CString& drivePath, CFormatBlock block, BYTE n, BYTE m,
                                     std::span<const CFormatSubBlock> subBlocks,
                                     std::span<const CFormatBlock> extraBlocks,
                                     std::span<const CFormatSubBlock> extraSubBlocks);
    bool InitSetIniCardComplete(const CString& drivePath, const CSetIni& settings);
    bool InitSetIniCardQuick(const CString& drivePath, const CSetIni& settings);

    // The FAT volume of partition 1 while the card is held (after an initialiser), for the side
    // files the format dialog writes; null when the card is not held or has no such volume.
    CFatVolume* HeldVolume();

    // Sectors of one write of the clearing (10 MiB); a caller's progress step counts them.
    static constexpr DWORD kChunkSectors = 20480;

    // Clears first..last of the held drive in chunks of kChunkSectors with progress (no owner
    // caption) and a cancel check before each chunk: 1 done, 2 cancelled, 0 failed (shown).
    int ZeroFillRange(DWORD first, DWORD last, double step) {
        return ZeroFillChunks(first, last, step, false, true, false);
    }

    // Removes a folder of the host's file system with everything in it, deepest first; true when
    // the folder itself went.
    static bool DeleteFolderTree(const std::string& folderPath);

    // The data area the last raw initialiser cleared (first and last sector, inclusive).
    DWORD GetDataFirst() const { return m_dataFirst; }
    DWORD GetDataLast() const { return m_dataLast; }

private:
    struct Grid;
    Grid MakeGrid() const;
    BYTE FormatFatVolume(bool wholeDisk);
    // Every write of the formatter goes through these two, which show it to the roots' write
    // fault first: a card that stops answering part way is staged there.
    BYTE PutSector(std::uint64_t sector, const BYTE* bytes);
    BYTE PutZeros(std::uint64_t first, std::uint64_t count);
    BYTE WriteScratch(std::uint64_t sector);
    BYTE BuildAndWriteBoot(const FatLayout& layout);

    // Stages.
    struct CardCheck;
    bool ResolveCard(const CString& drivePath, CardCheck& check);
    bool UnmountCard(const CardCheck& check, char stage);
    bool HoldCard(const CardCheck& check, const char* stageCode);
    bool RunFormatStage(const CString& drivePath, std::uint64_t requestedBytes, int stage);
    void ShowMessage(const CString& text) const;
    void ShowText(const char* utf8) const;
    void ShowStageError(const char* code, const SysError& error) const;
    void ShowResult(BYTE result) const;

    // Initialisers.
    bool CheckCardForInit(const CString& drivePath, std::uint64_t minBytes, std::uint64_t maxBytes);
    bool InitRawCard(const CString& drivePath, RawSettings settings, bool complete, BYTE cardState);
    bool WriteManagementArea(RawSettings& settings, DWORD first, DWORD last);
    // Clears [first, last] in chunks of kChunkSectors; 1 done, 2 cancelled, 0 failed (shown).
    int ZeroFillChunks(DWORD first, DWORD last, double step, bool ownerCaption, bool captionPlusOne,
                       bool holdBelow100);
    bool OpenVolumeOfPartition1(CFatVolume& volume);
    bool SetCardLabel();
    bool WriteSetIniTree(const CSetIni& settings, bool quickTree);

    CRawDrive m_drive;
    Clock m_clock;
    FatLayout m_lastLayout;
    SystemRoots m_roots;
    Unmounter m_unmounter;
    ICardFormatReport* m_report = nullptr;
    DWORD m_lockWaitMs = 200;
    int m_lockRetries = 200;
    bool m_cancelled = false;
    bool m_triedWriting = false;
    std::string m_diskPath;
    DWORD m_dataFirst = 0;
    DWORD m_dataLast = 0;
    std::unique_ptr<CFatVolume> m_heldVolume;
    CardProbeObserver m_probeObserver;
};

// Clears sectors first..last (inclusive) of the card in chunks of 20480 sectors with progress to
// report and cancel before each chunk (job 21). False when cancelled or a chunk failed (shown).
bool ZeroFillCardSectors(const CString& drivePath, DWORD first, DWORD last, ICardFormatReport* report,
                         const SystemRoots& roots = {});

// The FAT date-time form of a local time (year from 1980 in bits 25-31 down to the seconds / 2 in
// bits 0-4), used as the volume serial number.
DWORD FatDateTimeWord(const CTime& time);
