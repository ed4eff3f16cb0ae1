// CRawCardData: the loaded content of a raw-layout source (the card read by sectors, a folder of
// backup images or a folder of PC copies): the card's master boot record, the management area
// (format block, mirror, sub-blocks and further block sets) and the lists of normal recordings,
// event recordings and logs that the rest of the program shows and plays.
#pragma once

#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "loading/management_area.h"
#include "loading/physical_drive.h"
#include "loading/unread_sectors.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "records/mbr_record.h"
#include "records/ql_log_list.h"
#include "records/ql_rec_list.h"
#include "records/unit_array.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class CCardReader;
class ILogSequenceBuilder;
class CFrameDecoder;

class CRawCardData {
public:
    // Source kinds.
    static constexpr BYTE kNoSource = 0;
    static constexpr BYTE kCardSource = 1;
    static constexpr BYTE kBackupSource = 2;
    static constexpr BYTE kCopySource = 3;
    // List types of FormatDuration.
    static constexpr int kNormalList = 1;
    static constexpr int kEventList = 2;
    static constexpr int kLogList = 4;

    // No source, empty lists and tables, both format blocks as constructed.
    CRawCardData();
    CRawCardData(const CRawCardData&) = delete;
    CRawCardData& operator=(const CRawCardData&) = delete;

    // Stores the kind; keeps the path for the card itself (kind 1) and empties it otherwise.
    // True for kind 1. For the settings editor, which works on the card only.
    bool SetSource(BYTE kind, const CString& path);
    // The source the next load reads, as the list job's set-up names it: the card's drive or image
    // (kind 1) or the folder of backup images (kind 2) or PC copies (kind 3), the number of source
    // files the chooser found there, and the card volume reader that reads it (not owned).
    void SetSourceInfo(const CString& path, WORD fileCount, BYTE kind, CCardReader* reader);
    // Forgets the source: counts, kind, path, lists (the extraction list too), the block-set
    // tables and the parse results of both format blocks. True.
    bool Close();

    // The length of list entry index for the list views: "n分", or "n秒" below a minute, with a
    // suffix for stopped-vehicle recordings. One space for another list type. An index outside
    // the list (or a normal entry without areas) throws CIndexError.
    CString FormatDuration(int index, int listType) const;
    // The length of list entry index in seconds: the gap between the clocks of its first and last
    // frame (or record), which the list shows and the reports take; 0 for another list type. An
    // index outside the list throws CIndexError.
    std::int64_t GetEntryLength(int index, int listType) const;
    // The number of records of log index (end record number - start record number + 1); an index
    // outside the list throws CIndexError.
    std::int32_t GetLogRecordCount(int index) const;

    // The acceleration extraction (raw_card_data_extract.cpp): walks the normal recordings at
    // indexes, in that order, through the card volume reader, cuts them into pieces where the
    // recorder began another recording and at two-minute marks of their clocks, and counts per
    // piece the samples of each channel (accelerations X, Y, Z and the auxiliary value) that lie
    // further from the recording's mean than the channel's limit. The extraction list is made
    // anew from the pieces of at least 118 seconds, largest total first (equal totals in the order
    // found), at most extractCount of them. limits01 holds channel 0's limit in its low half and
    // channel 1's in its high half, limits23 those of channels 2 and 3. An index outside the list
    // or of a recording without areas is passed over. Progress of a recording's areas goes to the
    // window as kMsgProgress, each recording done as kMsgJobStep. 1 when a recording gave samples,
    // 0 when none did, 2 cancelled and 4 aborted (the list then keeps what was inserted).
    // Whether the last extraction met sectors of its recordings that the card could not read
    // (passed over, their samples lost), or a recording the list lacks a part of gave nothing.
    bool ExtractReadFailed() const { return m_extractReadFailed; }
    BYTE BuildAccelExtractList(std::span<const WORD> indexes, DWORD limits01, DWORD limits23,
                               WORD extractCount, HWND progress);

    // Builds the continuous-playback sequence of the logs whose flag byte is not 0 (in list order;
    // a flag array shorter than the list leaves the rest unticked), each one segment
    // (raw_card_data_logs.cpp). count becomes the number of ticked logs. 0 when the list is empty,
    // nothing is ticked, or a ticked log cannot be played (its last record number below its first,
    // its parts missing, or more records than its parts' sectors hold); otherwise the sequence's
    // own result (1 built, 2 cancelled, 4 aborted, 10 source lost, 0 failed).
    BYTE OpenSelectedLogs(ILogSequenceBuilder& sequence, std::span<const BYTE> flags, WORD& count,
                          HWND owner);
    // Opens entry index of the normal, event or extraction list in decoder, read through the
    // content's card volume reader (the decoder's previous recording is closed first). The normal
    // and event lists hand the card's pulses per turn to the decoder. The decoder's open status:
    // 1 opened, 0 failed, 2 cancelled, 4 aborted, 10 source lost. An index outside the list throws
    // CIndexError. (They open a playback engine, so the playback library defines them.)
    BYTE OpenNormalRecording(WORD index, CFrameDecoder& decoder, HWND owner);
    BYTE OpenEventRecording(WORD index, CFrameDecoder& decoder, HWND owner);
    BYTE OpenExtractRecording(WORD index, CFrameDecoder& decoder, HWND owner);
    // Where the source lives: the card's device, image or mount point as given (kind 1, or without
    // a reader); for a folder of backup images or copies the mount point that holds it (the folder
    // itself when the mount table does not say).
    CString GetRootPath() const;

    // The card's management area, for the settings editor. Opens drive again on the card at
    // rootPath (kind 1 only), reads the partition table, every block set and its mirror, applies
    // the card's config files, and answers whether the management area is accepted: the primary
    // set and every further set pass the one acceptance rule of the management area. The drive
    // stays open on the card for the caller.
    bool ReadCardSettings(const CString& rootPath, BYTE sourceKind, CPhysicalDrive& drive);
    // Reads the block at the fixed format-block sector and its mirror (located through the area
    // table), accepts them by the same rule, and makes one list entry per area from the first
    // record of each area. Posts progress 10 and 50 to the window. The block set and the lists
    // change only when the area is accepted.
    bool ScanFormatArea(HWND progressWindow, CPhysicalDrive& drive, DWORD unused);
    // 1 when the card last read by ReadCardSettings holds a recording or log record newer than
    // the block's pass counters, 5 when the card cannot be opened or read, 0 otherwise (also
    // when no card was read).
    BYTE HasNewerRecordings();
    // Writes a settings image back to the card read by ReadCardSettings: the checksum is made
    // over the block and its sub-blocks, the block goes to the area's first and last sector and
    // sub-block i to first + 1 + i and last - 1 - i. Further block set k (1..M), when given, goes
    // to first + k (N + 1) and last - k (N + 1) with its sub-blocks next to it in the same
    // pattern, each set with its own checksum; without them the further sets on the card stay as
    // they are. The copies are written so that a save stopped at any point leaves one whole copy
    // for the readers to take (WriteBlockSets): every mirror, a flush, every primary, a flush.
    // RAW_WRITE_DONE,
    // RAW_WRITE_PROTECTED, or RAW_WRITE_FAILED (also, with nothing written, when no card was read
    // or the image does not fit the card: SettingsImageFits). sectorsWritten, when given, counts
    // the sectors written before a failure. On success the images of the card data are those
    // written.
    BYTE WriteCardSettings(CPhysicalDrive& drive, CFormatBlock& block,
                           std::span<const CFormatSubBlock> subBlocks,
                           std::span<CFormatBlock> extraBlocks = {},
                           std::span<const CFormatSubBlock> extraSubBlocks = {},
                           DWORD* sectorsWritten = nullptr);
    // Whether a settings image can be written to the card read by ReadCardSettings: the block's
    // sub-block count N and further-set count M agree with the sub-blocks (and further sets, when
    // any are given) that go with it, every set and mirror lies in the card's management area
    // (the recorder's partition), and none of their sectors lies in an area that the block lays
    // out for recordings or logs.
    bool SettingsImageFits(const CFormatBlock& block, std::size_t subBlocks, std::size_t extraBlocks,
                           std::size_t extraSubBlocks, std::uint64_t diskSectors) const;

    // The three record counters the loaded card stands at, so that a format or data delete can
    // continue the card's numbering: per list, the sequence number of the newest record (the end
    // header of the newest recording's last area, the end record of the newest log), or the
    // primary block's own counter where no newest item is known or it lies outside its list.
    bool GetRecordCounters(DWORD& normal, DWORD& event, DWORD& log) const;

    const CString& GetSourcePath() const { return m_sourcePath; }
    BYTE GetSourceKind() const { return m_sourceKind; }
    WORD GetFileCount() const { return m_fileCount; }
    CCardReader* GetReader() const { return m_reader; }
    void SetReader(CCardReader* reader) { m_reader = reader; }

    // The lists' counts: their sizes (the counts are 16 bits wide; no pass lists more entries).
    WORD GetNormalCount() const { return CountOf(m_normalList.GetSize()); }
    WORD GetEventCount() const { return CountOf(m_eventList.GetSize()); }
    WORD GetLogCount() const { return CountOf(m_logList.GetSize()); }
    // 1-based positions of the entries that hold each list's newest record; 0 when not known.
    WORD GetNewestNormalItem() const { return m_newestNormal; }
    WORD GetNewestEventItem() const { return m_newestEvent; }
    WORD GetNewestLogItem() const { return m_newestLog; }
    CUnitArray<CQLRecList>& GetNormalList() { return m_normalList; }
    const CUnitArray<CQLRecList>& GetNormalList() const { return m_normalList; }
    CUnitArray<CQLRecList>& GetEventList() { return m_eventList; }
    const CUnitArray<CQLRecList>& GetEventList() const { return m_eventList; }
    CUnitArray<CQLLogList>& GetLogList() { return m_logList; }
    const CUnitArray<CQLLogList>& GetLogList() const { return m_logList; }
    CUnitArray<CQLRecList>& GetExtractList() { return m_extractList; }
    const CUnitArray<CQLRecList>& GetExtractList() const { return m_extractList; }

    const CMbrRecord& GetMbr() const { return m_mbr; }
    std::int32_t GetPartitionCount() const { return m_partitionCount; }
    DWORD GetAreaFirstSector() const { return m_areaFirst; }
    DWORD GetAreaLastSector() const { return m_areaLast; }
    CFormatBlock& GetPrimaryBlock() { return m_primary; }
    const CFormatBlock& GetPrimaryBlock() const { return m_primary; }
    CFormatBlock& GetMirrorBlock() { return m_mirror; }
    const CFormatBlock& GetMirrorBlock() const { return m_mirror; }
    BYTE GetSubBlockCount() const { return m_subBlockCount; }
    // A folder of backup images may hold images of recorders with more sub-blocks than the first:
    // the count rises to the largest, which the logs' cameras follow.
    void RaiseSubBlockCount(BYTE count) { m_subBlockCount = std::max(m_subBlockCount, count); }
    // The sub-blocks of the image that lends the content its format block.
    void SetPrimarySubBlocks(const std::vector<CFormatSubBlock>& subBlocks) {
        m_primarySubBlocks = subBlocks;
    }
    const std::vector<CFormatSubBlock>& GetPrimarySubBlocks() const { return m_primarySubBlocks; }
    const std::vector<CFormatSubBlock>& GetMirrorSubBlocks() const { return m_mirrorSubBlocks; }
    BYTE GetCopyCount() const { return m_copyCount; }
    // Further block set j's format block, and its sub-blocks at j x N ... j x N + N - 1.
    const std::vector<CFormatBlock>& GetCopyBlocks() const { return m_copyBlocks; }
    const std::vector<CFormatSubBlock>& GetCopySubBlocks() const { return m_copySubBlocks; }
    // The mirrors of the further block sets (set j's mirror block, and its mirror sub-blocks at
    // j x N ... j x N + N - 1, sub-block i where the reader took it: i + 1 sectors before the block).
    const std::vector<CFormatBlock>& GetCopyMirrorBlocks() const { return m_copyMirrorBlocks; }
    const std::vector<CFormatSubBlock>& GetCopyMirrorSubBlocks() const { return m_copyMirrorSubBlocks; }
    // The card's system sectors as a folder of backup images holds them (the first image whose
    // block sets are accepted): its first sector, the sectors of the primary block (P) and of the
    // backward mirror (M), and every block set with its mirror. Kept for backups of the folder.
    struct SystemSectors {
        CMbrRecord mbr;
        DWORD areaFirst = 0;
        DWORD areaLast = 0;
        BYTE subBlockCount = 0;
        CFormatBlock primary;
        std::vector<CFormatSubBlock> primarySubBlocks;
        CFormatBlock mirror;
        std::vector<CFormatSubBlock> mirrorSubBlocks;
        std::vector<CFormatBlock> copyBlocks;
        std::vector<CFormatSubBlock> copySubBlocks;
        std::vector<CFormatBlock> copyMirrorBlocks;
        std::vector<CFormatSubBlock> copyMirrorSubBlocks;
    };
    void SetSystemSectors(const SystemSectors& sectors);
    // An image lent the content its format block without system sectors of its own: those an
    // earlier image lent belong to another block and no longer count.
    void ForgetSystemSectors() { m_systemSectorsKnown = false; }
    // The system sectors of the source are known: the management area of the card was read, or a
    // backup image lent them.
    bool HasSystemSectors() const { return m_systemSectorsKnown; }
    // The sub-blocks of each block set the system sectors hold: the card's own count, or for a
    // folder of backup images the lending image's, which the content's count may have risen above.
    BYTE GetSystemSubBlockCount() const { return static_cast<BYTE>(m_primarySubBlocks.size()); }
    // ReadCardSettings read this card's management area.
    bool IsCardOpened() const { return m_cardOpened; }
    // Which copies of the management area the last ReadCardSettings took, and what it found of the
    // others (every set's worst).
    const BlockCopyChoice& GetAreaChoice() const { return m_areaChoice; }
    // Reads of the source that met an I/O error during the last load (LoadContent): its lists hold
    // what the readable sectors gave, and may lack what the others held. 0 for a load that read
    // everything; reads past the end of a file cut short do not count (the image is named instead).
    std::uint64_t GetFailedLoadReads() const { return m_failedLoadReads; }
    void SetFailedLoadReads(std::uint64_t reads) { m_failedLoadReads = reads; }
    // Of those, the reads of the log area, and the reads that no recording listed accounts for
    // (sectors of recordings the load could not list, or of the card's structures).
    std::uint64_t GetFailedLogReads() const { return m_failedLogReads; }
    void SetFailedLogReads(std::uint64_t reads) { m_failedLogReads = reads; }
    std::uint64_t GetFailedOtherReads() const { return m_failedOtherReads; }
    void SetFailedOtherReads(std::uint64_t reads) { m_failedOtherReads = reads; }
    // Whether what the last load could not read may hide a recording that it did not list
    // (UnreadMayHideRecordings): unread sectors of a recording region outside every listed
    // recording, or a failed read of no card sector. False when every unread sector lies in a listed
    // recording, the log ring or space that holds no recording.
    bool UnreadMayHideRecordings() const { return m_unreadMayHideRecordings; }
    void SetUnreadMayHideRecordings(bool may) { m_unreadMayHideRecordings = may; }
    // Whether the last load could not read sectors of the log ring that no listed log accounts for
    // (GetUnreadAtLoad of CQLLogList): a log may be missing from the list.
    bool UnreadLogSectorsUnnamed() const { return m_unreadLogSectorsUnnamed; }
    void SetUnreadLogSectorsUnnamed(bool unnamed) { m_unreadLogSectorsUnnamed = unnamed; }
    // The card sectors the last load of a card could not read (empty for images and copies, whose
    // reads are of file positions): an output tells from them a recording whose end the load lost
    // from one whose recorder stopped writing.
    const CSectorRuns& GetUnreadSectorsAtLoad() const { return m_unreadSectorsAtLoad; }
    void SetUnreadSectorsAtLoad(CSectorRuns sectors) { m_unreadSectorsAtLoad = std::move(sectors); }
    // What the user is told after a load whose reads met I/O errors: which listed recordings and
    // logs lack a part, and whether further logs or recordings may. Empty when every read succeeded.
    CString DescribeFailedLoadReads() const;
    // The ring [first, last] that the card's area table names lies inside its recorder area,
    // clear of the block sets at either end. False before the management area was read.
    bool IsRingInArea(std::uint64_t first, std::uint64_t last) const;
    // Rings of the card's area table that the last load could not read because the table places
    // them off the card or over its block sets; their recordings or logs are not listed.
    int GetUnreadableAreas() const { return m_unreadableAreas; }
    void SetUnreadableAreas(int areas) { m_unreadableAreas = areas; }
    // The files of a folder of backup images that the last load could not read as images (cut
    // short, a damaged header or format block): what they hold is not listed.
    const std::vector<CString>& GetUnreadableImages() const { return m_unreadableImages; }
    void SetUnreadableImages(std::vector<CString> names) { m_unreadableImages = std::move(names); }

private:
    static WORD CountOf(int size) { return static_cast<WORD>(std::clamp(size, 0, 0xFFFF)); }
    void ClearBlockTables();
    // The first record of each area as a one-area entry of its list (ScanFormatArea).
    bool TakeFirstRecordingOfArea(CPhysicalDrive& drive, DWORD start, DWORD passCounter, bool eventArea);
    bool TakeFirstLogOfArea(CPhysicalDrive& drive, DWORD start, DWORD passCounter);

    CString m_sourcePath;
    BYTE m_subBlockCount = 0;
    CMbrRecord m_mbr;
    CFormatBlock m_primary;
    CFormatBlock m_mirror;
    std::vector<CFormatSubBlock> m_primarySubBlocks;
    std::vector<CFormatSubBlock> m_mirrorSubBlocks;
    BYTE m_copyCount = 0;
    std::vector<CFormatBlock> m_copyBlocks;
    std::vector<CFormatSubBlock> m_copySubBlocks;
    std::vector<CFormatBlock> m_copyMirrorBlocks;
    std::vector<CFormatSubBlock> m_copyMirrorSubBlocks;
    bool m_systemSectorsKnown = false;
    CUnitArray<CQLRecList> m_normalList;
    CUnitArray<CQLRecList> m_eventList;
    CUnitArray<CQLLogList> m_logList;
    CUnitArray<CQLRecList> m_extractList;
    CCardReader* m_reader = nullptr;
    BYTE m_sourceKind = kNoSource;
    WORD m_fileCount = 0;
    std::int32_t m_partitionCount = 0;
    DWORD m_areaFirst = 0;
    DWORD m_areaLast = 0;
    WORD m_newestNormal = 0;
    WORD m_newestEvent = 0;
    WORD m_newestLog = 0;
    bool m_cardOpened = false;
    BlockCopyChoice m_areaChoice;
    std::uint64_t m_failedLoadReads = 0;
    std::uint64_t m_failedLogReads = 0;
    std::uint64_t m_failedOtherReads = 0;
    bool m_unreadMayHideRecordings = false;
    bool m_unreadLogSectorsUnnamed = false;
    CSectorRuns m_unreadSectorsAtLoad;
    bool m_extractReadFailed = false;
    int m_unreadableAreas = 0;
    std::vector<CString> m_unreadableImages;
    // The system roots of the drive ReadCardSettings read, for the drive of HasNewerRecordings.
    SystemRoots m_roots;
};
