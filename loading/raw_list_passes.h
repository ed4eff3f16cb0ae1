// CRawListPasses: the nine list passes of a raw-layout source (normal recordings, event
// recordings and logs, for the card itself, backup images and PC copies). Each pass walks the
// regions of its class in the card volume reader from the newest sector downwards, lets the
// recording-area walker or the log-area walker take one area or log at a time, joins areas into
// recordings and leaves out logs that are listed already. On the card the recording walk begins at
// the newest stretch of the ring, goes back through the stretches in the order they were written
// and ends where it comes round to an area it took already. Each
// pass puts its entries ahead of what the list held, oldest first; the loader puts the checked
// lists in time order. Runs on the list job's worker.
#pragma once

#include "loading/log_area_walker.h"
#include "loading/recording_area_walker.h"
#include "platform/core/raw_drive.h"
#include "platform/core/types.h"
#include "records/ql_area_dat.h"
#include "records/ql_log_list.h"
#include "records/ql_rec_list.h"
#include "records/unit_array.h"

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class CCardReader;
class CRawCardData;

class CRawListPasses {
public:
    // Region classes of PC copies recorded by the recorders that mark their records (class 1
    // and 2 times 16); their regions are walked before the plain ones.
    static constexpr BYTE kMarkedNormalClass = 0x10;
    static constexpr BYTE kMarkedEventClass = 0x20;
    // The settings variant the log pass of PC copies gives every log.
    static constexpr BYTE kCopySettingsVariant = 2;

    // content: the source's content, whose lists the passes fill; reader: its card volume reader,
    // in the source's layout mode with its region tables built; buffer: a 512-byte sector buffer.
    CRawListPasses(CRawCardData& content, CCardReader& reader, std::span<BYTE> buffer);

    // Each returns 1 done (also when the source has no region of the pass's class), 2 cancelled,
    // 4 aborted; the entries inserted before a cancel stay in the list.
    BYTE ScanNormalCard();
    BYTE ScanNormalBackup();
    BYTE ScanNormalCopies();
    BYTE ScanEventCard();
    BYTE ScanEventBackup();
    BYTE ScanEventCopies();
    BYTE ScanLogsCard();
    BYTE ScanLogsBackup();
    BYTE ScanLogsCopies();

    // The number of entries each kind of pass inserted (the list's count).
    WORD GetNormalCount() const { return m_normalCount; }
    WORD GetEventCount() const { return m_eventCount; }
    WORD GetLogCount() const { return m_logCount; }

    // Runs before every cancel check of the passes and their walkers.
    void SetCancelHook(std::function<void()> hook);

private:
    enum class Layout { kCard, kBackup, kCopies };
    enum class ListKind { kNormal, kEvent };

    BYTE ScanRecordings(Layout layout, ListKind kind);
    // Walks the regions of one class, handing every area taken to TakeArea.
    BYTE WalkClass(Layout layout, ListKind kind, BYTE regionClass);
    // Where the walk goes on before the sector (StepBack) or before the current region
    // (StepToEarlierRegion): on the card in the order the recorder wrote the ring's stretches,
    // elsewhere in the table's order. False when nothing earlier is left.
    bool StepBack(Layout layout, BYTE regionClass, DWORD& sector, DWORD& pass, DWORD& areaWord,
                  BYTE& formatId);
    bool StepToEarlierRegion(Layout layout);
    // Where no area ends at sector: the nearest sector below it in the region walked that holds
    // an end header or a frame's tail block of the kind group, passing over sectors that cannot
    // be read, however many; that region is made current. False when the region holds none below
    // sector (stopped: the cancel or abort met).
    bool FindEarlierAreaEnd(int regionIndex, DWORD& sector, DWORD pass, BYTE formatId, DWORD areaWord,
                            BYTE kindGroup, BYTE& stopped);
    struct AreaEndSearch {
        DWORD pass = 0;
        BYTE formatId = 0;
        DWORD areaWord = 0;
        BYTE kindGroup = 0;
    };
    enum class SectorLook { kAreaEnd, kNothing, kUnreadable, kOutside };
    bool IsAreaEnd(std::span<const BYTE> bytes, const AreaEndSearch& search) const;
    // One sector of the search: an end, nothing, a sector the drive cannot read, or one that no
    // region holds.
    SectorLook ReadForAreaEnd(DWORD x, const AreaEndSearch& search);
    // below: a sector under the unreadable sector bad, down to floor, that reads while the one
    // right above it does not: an edge of the damage (FindDamageEdge), so not always the highest
    // that reads (damage in patches can leave readable sectors between the probes). None when no
    // probe down to floor reads. False when the search must stop (stopped: the cancel or abort met).
    bool ReadableBelowDamage(DWORD bad, DWORD floor, const AreaEndSearch& search, std::optional<DWORD>& below,
                             BYTE& stopped);
    // Whether the recording's areas lie in another backup image than the area just walked, whose
    // recording they then cannot be.
    bool OfAnotherImage(Layout layout, const CQLRecList& recording);
    // Of the failed reads the card reader logged from index from on, those of the sectors of the
    // area just walked (a read that reaches past it is of another area as well, and so not
    // charged to it), and where its end header was lost, those above it.
    std::uint64_t FailuresInArea(std::size_t from) const;
    void TakeNormalArea(Layout layout);
    void TakeEventArea(Layout layout);
    void Flush(ListKind kind);
    // Backup images: drops from the recordings a pass listed (from index from on) each one that an
    // image listed already holds (AreSameBackedUpRecording), so that a folder with two backups of
    // one card lists what they share once.
    void DropRecordingsListedTwice(ListKind kind, int from);
    // Whether two recordings listed from two images of a folder are one recording of one card
    // backed up twice: area for area the same card sectors, passes, format id, time key and frames
    // (SameAreaIdentity, which reads nothing), then the same bytes in both images where the
    // area's headers lie and at sectors spread over it (AreSameBackedUpArea).
    bool AreSameBackedUpRecording(const CQLRecList& a, const CQLRecList& b);
    static bool SameAreaIdentity(const CQLAreaDat& a, const CQLAreaDat& b);
    // Whether recording part, listed from one image, is what a later backup kept of recording
    // whole, listed from another, after the recorder overwrote its start: one area each, the same
    // last sector, passes, format id and time key, part's first sector inside whole's and after it,
    // no more frames, and the same bytes in both images where part lies (AreSameBackedUpArea).
    bool IsBackedUpPartOf(const CQLRecList& part, const CQLRecList& whole);
    // fromAreaFirst: compares from the area's first sector, not from the first sector of the run
    // it was read from (a part whose run holds what overwrote the rest).
    bool AreSameBackedUpArea(const CQLAreaDat& a, const CQLAreaDat& b, bool fromAreaFirst = false);
    // The image (the regions' image file) whose region in file holds sector; empty when none.
    CString ImageOfSector(const CString& file, DWORD sector, bool log) const;
    // Whether two images hold the card sectors first to last (of recorded areas or of logs) with
    // the same bytes.
    bool SameSectorsInImages(const CString& imageA, const CString& imageB, BYTE formatId, bool log,
                             DWORD first, DWORD last);
    // count card sectors from first as an image's regions (of recorded areas, or of logs) hold
    // them, descrambled, into out; false when a sector is in no such region or cannot be read.
    bool ReadImageSectors(const CString& image, BYTE formatId, bool log, DWORD first, DWORD count,
                          std::vector<BYTE>& out);
    // Backup images: the log is one that an image listed already holds byte for byte.
    bool IsLogListedFromAnotherImage(const CQLLogList& log);
    BYTE ScanLogs(Layout layout);
    bool IsListedLog(Layout layout, const CQLLogList& log) const;
    // How many walk steps the regions of a class can take: each step consumes sectors.
    std::uint64_t StepBudget(BYTE regionClass) const;
    // Backup images: for each region of the class (by its index in the table), the first sector
    // and pass of the first region of its image, where the walk of that image ends. Several
    // images of a folder, of one card or of several, each hold a ring of their own, whatever
    // order their names put them in. Empty for the other layouts.
    std::vector<std::pair<DWORD, DWORD>> ImageStarts(Layout layout, BYTE regionClass) const;
    // Where the walk of the current region's image ends, from starts; firstSector and firstPass
    // stay when starts has none for it.
    void ImageStart(const std::vector<std::pair<DWORD, DWORD>>& starts, DWORD& firstSector,
                    DWORD& firstPass) const;

    CRawCardData& m_content;
    CCardReader& m_reader;
    std::span<BYTE> m_buffer;
    // The runs of sectors FindEarlierAreaEnd reads.
    std::vector<BYTE> m_run;
    CRecordingAreaWalker m_areaWalker;
    CLogAreaWalker m_logWalker;
    CRegionScanCancel m_cancel;
    CQLRecList m_working;
    CQLAreaDat m_area;
    CQLLogList m_log;
    WORD m_normalCount = 0;
    WORD m_eventCount = 0;
    WORD m_logCount = 0;
    // The image of each file of a backup folder that OfAnotherImage looked at.
    std::map<std::string, std::string> m_imageOfFile;
    // The files of a backup folder that ReadImageSectors read, by native path.
    std::map<std::string, CRawDrive> m_compareFiles;
};
