// CRecordingAreaWalker: turns the sector at which a list pass expects the end of a recorded area
// into that area (its start and end chunk headers, frame count, first frame index, times and the
// region data through which playback finds its sectors again). Intact areas take a handful of
// reads; areas cut short by power loss, areas whose start the ring overwrote and copies whose
// sectors are not contiguous go to the recovery, which finds the first and last frames through
// the frames' back pointers, makes up missing headers and repairs the reader's region table.
// Reads go only through the card volume reader, so one walker serves cards, backup images and
// PC copies. Runs on the list job's worker; the long searches look for cancel and abort.
#pragma once

#include "loading/region_scan_helpers.h"
#include "platform/core/cstring.h"
#include "platform/core/job_codes.h"
#include "platform/core/types.h"
#include "records/chunk_header.h"
#include "records/sensor_block.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class CCardReader;
class CQLAreaDat;
struct ST_VSD_INF;

class CRecordingAreaWalker {
public:
    // Results of the walks (the list job's result bytes), besides kResultCancelled and kResultAborted.
    static constexpr BYTE kNoArea = 0;
    static constexpr BYTE kAreaBuilt = 1;
    // Kind groups: normal recordings (kinds 1 and 4) and event recordings (kinds 2, 3 and 5).
    static constexpr BYTE kNormalGroup = 1;
    static constexpr BYTE kEventGroup = 2;

    // reader: the card volume reader in the source's layout mode; buffer: the caller's 512-byte
    // sector buffer, which holds the last sector read after each call.
    CRecordingAreaWalker(CCardReader& reader, std::span<BYTE> buffer);

    // Builds the area whose last sector is lba (an end header of the kind group, or the tail
    // block of an area that has none). passCounter is the lowest acceptable pass number;
    // formatId, areaWord and passCounter choose the region of every read. 1 built, 0 none, 2 / 4
    // cancelled / aborted (by the longer searches and the recovery).
    BYTE WalkRecordingArea(DWORD lba, DWORD passCounter, BYTE formatId, DWORD areaWord, BYTE kindGroup,
                           CQLAreaDat& area);
    // The recovery of an area the fast paths could not resolve; the same contract without a kind
    // group. The area may have been written to when the result is 0.
    BYTE RecoverRecordingArea(DWORD lba, DWORD passCounter, BYTE formatId, DWORD areaWord, CQLAreaDat& area);
    // Walks back frame by frame from the head block at headLba to the area's first frame (at
    // most 2048 steps). True with that frame's head in firstLba; splitLba receives the sector at
    // which the current region was split, when it was.
    bool FindFirstFrameOfArea(DWORD headLba, DWORD pass, BYTE formatId, DWORD areaWord, DWORD areaId,
                              const CString& fileName, DWORD& firstLba, DWORD& splitLba);
    // Makes header the end header of an area whose recorder wrote none, from its last frame
    // block: tag 0xFFFFD104, frameCount frames, last sector lastSector. True.
    static bool BuildEndHeaderFromSensorBlock(const CSensorBlock& block, DWORD frameCount, DWORD lastSector,
                                              CChunkHeader& header);
    // The time of the frame block at lba into time (7 bytes: date, time and frame number). False,
    // and time unchanged, when the sector cannot be read.
    bool ReadSensorBlockTime(DWORD lba, DWORD pass, BYTE formatId, DWORD areaWord, std::array<BYTE, 7>& time);
    // The time of an area's first frame, from its head block at from; where that cannot be read
    // or holds no time, from the first frame block of the area up to sector to that does. False,
    // and time all zero, when none does.
    bool ReadFirstFrameTime(DWORD from, DWORD to, DWORD pass, BYTE formatId, DWORD areaWord,
                            std::array<BYTE, 7>& time);

    // Runs before every cancel check (tests post a cancel from it).
    void SetCancelHook(std::function<void()> hook) { m_cancel.SetHook(std::move(hook)); }

private:
    // What the recovery knows about the end of the area once its last frame is found.
    struct Ending {
        CChunkHeader end;
        bool synthesised = false;
        std::int64_t frameCount = 0;
        CSensorBlock last; // the last frame's tail block
    };
    // The descent from the last frame to the first one.
    struct Descent {
        CSensorBlock oldest; // the oldest frame block confirmed so far
        DWORD head = 0;      // its head block's sector
        DWORD headPass = 0;  // the pass number of that sector
        DWORD pass = 0;      // the area's pass number (its last frame's)
        DWORD areaId = 0;
        CString fileName;
        DWORD lastCandidate = 0;
        bool settled = false;    // the descent found the first frame by the back pointers
        bool searched = false;   // the frame-by-frame walk ran
        bool firstFound = false; // and found the first frame
    };

    // A block's camera channel (0 the main camera), and its frame's length in sectors, where a
    // stored 0 counts as 1 so that no walk stands still on it.
    static BYTE Channel(const CSensorBlock& block);
    static DWORD Length(const CSensorBlock& block);

    // Reads a sector into the buffer. A failed read sets m_unreadable when the drive could not
    // read the sector (rather than no region holding it).
    bool Read(DWORD sector, DWORD pass, BYTE formatId, DWORD areaWord);
    bool ReadBlock(DWORD sector, DWORD pass, BYTE formatId, DWORD areaWord, CSensorBlock& block);
    // After a read of sector the drive could not do: how many of the span sectors after it still
    // lie in the stretch it cannot read (FindDamageEdge), so that a search passes a dead stretch
    // in reads by the doublings of its length. A sector no region holds ends the stretch.
    DWORD DeadAfter(DWORD sector, DWORD span, DWORD pass, BYTE formatId, DWORD areaWord);
    const ST_VSD_INF* CurrentRegion() const;
    // The mode-3 test that a sector lies before the first sector of the region's copy file.
    bool LiesBeforeCopyFile(DWORD sector, DWORD pass, BYTE formatId, DWORD areaWord) const;
    // The position of a card sector within its file's data in the current region; empty when
    // there is no current region.
    std::optional<std::int64_t> FilePositionOf(DWORD sector) const;
    // The sector is the first one of its file (backup image or copy), or lies before it.
    bool StartsItsFile(DWORD sector) const;
    void StepAcross(DWORD& sector, DWORD pass);
    // The least pass of the records at sector, once a step of an area of pass went across the
    // ring's end: pass, or the pass before where the current region is the older stretch of the
    // ring that the area began in.
    DWORD PassOfStretch(DWORD sector, DWORD pass) const;
    // Whether an intact end header of pass, whose area's first frame that reads lies at
    // firstSector in the ring's newer stretch (on the card, or its run in a backup image), names
    // its first sector (named) over the ring's end, in the older stretch the pass before left
    // there.
    bool NamesStartOverRingEnd(DWORD named, DWORD firstSector, DWORD pass, const CChunkHeader& end) const;
    // Splits the current region before secondFirst: the part before it ends at firstEnd, carries
    // areaWord and reads anchorTarget from the file position at which anchorSector was read; with
    // selectEarlier that part becomes current.
    void SplitBehind(DWORD firstEnd, DWORD secondFirst, DWORD areaWord, DWORD pass, DWORD anchorSector,
                     DWORD anchorTarget, bool selectEarlier);
    // The header of channel 0 in the group of sectors [groupFirst, groupFirst + extra] that holds
    // header: recorders may write the main camera's header first or last in its group.
    CChunkHeader MainHeaderOfGroup(const CChunkHeader& header, DWORD groupFirst, bool endGroup, DWORD pass,
                                   BYTE formatId, DWORD areaWord);
    void FillRegionFields(CQLAreaDat& area, bool withModel) const;
    bool ContinuesRegion(DWORD firstSector, DWORD pass) const;
    // The end texts, area word and block time that the area takes from its last frame block.
    void TakeLastBlock(const CSensorBlock& block, CQLAreaDat& area) const;

    BYTE WalkFromEndHeader(const CChunkHeader& found, DWORD passCounter, BYTE formatId, DWORD areaWord,
                           BYTE kindGroup, CQLAreaDat& area);
    // Reads on the card what follows the last sector of an area (of header id headerId) whose
    // recording goes on past it, or whose end header was made up from its last frame (see there).
    void ReadPastOpenEnd(DWORD last, DWORD headerId, DWORD pass, BYTE formatId);
    BYTE WalkFromTail(DWORD lba, const CSensorBlock& found, DWORD passCounter, BYTE formatId, DWORD areaWord,
                      BYTE kindGroup, CQLAreaDat& area);

    // The recovery: the last frame behind an end header (an area without frames is built at once
    // and reported through framesless), or from a tail without an end header.
    BYTE FindLastFrameBehindEnd(DWORD lba, const CChunkHeader& found, DWORD passCounter, BYTE formatId,
                                DWORD areaWord, CQLAreaDat& area, Ending& ending, DWORD& position,
                                bool& framesless);
    BYTE FindLastFrameWithoutEnd(DWORD lba, const CSensorBlock& tail, DWORD passCounter, BYTE formatId,
                                 DWORD areaWord, Ending& ending, DWORD& position);
    // Descends through the back pointers (and, where they end, frame by frame) to the first frame.
    // 1 when the recovery goes on to build the area, 0 / 2 / 4 to end it with that result.
    BYTE Descend(BYTE formatId, DWORD areaWord, Ending& ending, Descent& descent, CQLAreaDat& area,
                 bool& built);
    BYTE FinishRecovery(DWORD position, BYTE formatId, DWORD areaWord, Ending& ending, CQLAreaDat& area);
    static void BuildSynthesisedStart(const CSensorBlock& first, DWORD areaId, DWORD firstSector,
                                      CChunkHeader& end, CChunkHeader& start);
    void BuildArea(const CChunkHeader& start, const Ending& ending, const CSensorBlock& first,
                   CQLAreaDat& area) const;
    void RepairRegionBefore(DWORD firstFrame, DWORD pass, BYTE formatId, DWORD areaWord,
                            const CChunkHeader& end);

    CCardReader& m_reader;
    std::span<BYTE> m_buffer;
    CRegionScanCancel m_cancel;
    // The last failed read met a sector the drive could not read.
    bool m_unreadable = false;
};

// A kind byte belongs to a kind group: 1 and 4 to group 1, 2, 3 and 5 to group 2.
bool KindMatchesGroup(BYTE kind, BYTE kindGroup);
