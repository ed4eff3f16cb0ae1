// CFolderSetWriter: the file sets in which the file-layout recorders keep their recordings, written
// from the frames of raw-layout recordings: per set a frame index (".vdx": one record per frame and
// a trailer), the frames' data (".vdd": each frame's 65-byte header and its data), and with sound
// an audio index (".adx") and the sound chunks (".add"), all four named "%010d," with the set's
// number and "%Y.%m.%d,%H.%M.%S" of its first frame. A continuous recording begins a new set with
// the first frame of every minute; an event recording is one set. Frames are marked by the
// recording's trigger moments, and each set's trailers sum its marks.
//
// Both folder-layout backups write through it: the one from backup images and PC copies (frames
// found by the frame decoder's index) and the one from the card (frames found by walking the
// planned images). Where the two differ, Rules says how. A set is written under temporary names
// and renamed once it has its trailers and its files are on the disk; the run flushes the folders
// that hold the names once (CBackupRunFiles::Complete). A set that is still open when the run
// stops is removed.
#pragma once

#include "backup/backup_files.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "records/audio_record.h"
#include "records/frame_record.h"
#include "records/sensor_block.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One frame as the writer takes it.
struct FolderFrame {
    // The frame's sensor block; null for a frame that was not found (it is left out of the set,
    // while its place still counts for the trigger marks of the frames after it).
    const CSensorBlock* block = nullptr;
    // The bytes of the frame's data sectors, beginning with the 16-byte prefix that the ".vdd"
    // record replaces by its header, and how many of them the frame declares (prefix included);
    // 0: a frame without data.
    std::span<const BYTE> stored;
    DWORD storedSize = 0;
    // The frame's sound (may be empty).
    std::span<const BYTE> sound;
};

// A trigger moment of a recording: the frame at which it was triggered and its trigger word.
struct FolderTrigger {
    DWORD frame = 0;
    DWORD word = 0;
};

class CFolderSetWriter {
public:
    // Bytes of a frame's stored data that the ".vdd" record does not carry.
    static constexpr DWORD kStoredPrefix = 16;
    // Frames after a trigger moment that a continuous recording marks, in seconds of its rate.
    static constexpr DWORD kMarkSeconds = 5;

    // Where the two backups differ.
    struct Rules {
        bool event = false;                   // event folders, one set per recording, post-trigger flag
        bool writeFramesWithoutData = false;  // a found frame without data: an index record of size
                                              // 0 (else nothing at all)
        bool windowTriggerClass = false;      // frames marked after a trigger take its trigger class
        bool outsideWindowClearsMark = false; // unmarked frames of a continuous recording: mark 0
        bool sumsFromEveryFrame = false;      // the trailers sum every frame's own bits, not only triggers
        bool savedFromFirstTrigger = false;   // an event recording's frames before its first trigger
                                              // take the first trigger's class as their mark
        // At a minute split the mark sum carries on into the next set while the trigger sum and the
        // last trigger start again; otherwise the mark sum and the trigger sum start again and the
        // last trigger carries on.
        bool splitCarriesMarkSum = false;
    };
    static Rules ImageRules(bool event);
    static Rules CardRules(bool event);

    // root: the job folder, whose "ch1" and "audio" folders exist.
    CFolderSetWriter(CBackupRunFiles& files, std::string root, Rules rules, BackupWriteFault fault = {});
    ~CFolderSetWriter();
    CFolderSetWriter(const CFolderSetWriter&) = delete;
    CFolderSetWriter& operator=(const CFolderSetWriter&) = delete;

    // The trigger codes of the recorder's settings, which the frames' trigger classes name.
    void SetTriggerCodes(BYTE first, BYTE second, BYTE third) {
        m_frame.SetTriggerCodes(first, second, third);
    }
    // The number of the next set (16 bits: the set after 65535 is numbered 0).
    WORD GetSetNumber() const { return m_setNumber; }
    void SetSetNumber(WORD number) { m_setNumber = number; }

    // Continuous recordings: forgets the frame before (every recording of its own), or starts with
    // a first second that holds only `leading` frames of `perSecond`, so that they are numbered
    // up to perSecond - 1 and the next second's first frame is the first of its second.
    void ResetFrameClock();
    void StartPartialSecond(CTime first, int leading, int perSecond);

    // Starts a recording. first: its first frame's block, whose sound size decides whether the
    // set has sound and whose time names the set. continues: a continuous recording that goes on
    // in the set the recording before left open. triggers in recording order.
    SysError BeginRecording(const CSensorBlock& first, std::vector<FolderTrigger> triggers, bool continues);
    // Frame i of the recording.
    SysError AddFrame(DWORD i, const FolderFrame& frame);
    // Ends the recording: with finish the open set gets its trailers and is kept; without it
    // stays open for the recording that continues it.
    SysError EndRecording(bool finish);
    // Removes the set that is open (it has no trailers).
    void Discard();
    bool HasOpenSet() const { return m_open; }

    DWORD GetFramesInSet() const { return m_framesInSet; }

    // The length of a JPEG frame's data: up to and with its first FF D9, searched from the data's
    // start over every byte read; the declared size when there is none.
    static DWORD JpegDataLength(std::span<const BYTE> data, DWORD declared);
    // ceil(bytes / 512): the sectors that hold a byte count.
    static DWORD SectorsFor(std::uint64_t bytes) { return static_cast<DWORD>((bytes + 511) / 512); }

private:
    class CStream;

    SysError OpenSet();
    // minuteSplit: the set ends at a minute of a continuous recording that goes on in the next.
    SysError FinishSet(bool minuteSplit);
    // found: the frame goes into the set (else it is left out and only counts its place).
    void ApplyTriggers(DWORD i, const CSensorBlock& block, bool found);
    void MarkTriggerFrame(const CSensorBlock& block);
    std::string PathOf(bool audio, const char* extension) const;

    CBackupRunFiles& m_files;
    const std::string m_root;
    const Rules m_rules;
    const BackupWriteFault m_fault;

    CFrameRecord m_frame;
    CAudioRecord m_audio;
    CSensorBlock m_lastBlock;
    bool m_haveBlock = false;
    std::vector<FolderTrigger> m_triggers;
    // The recording's last trigger frame was left out: the next frame written takes its mark.
    bool m_pendingTrigger = false;

    // The set: open (files created) or only named (the next frame creates it).
    std::array<std::unique_ptr<CStream>, 4> m_streams;
    bool m_open = false;
    bool m_named = false;
    bool m_sound = false;
    WORD m_setNumber = 1;
    CTime m_setTime;
    DWORD m_framesInSet = 0;
    DWORD m_frameOffset = 0;
    DWORD m_audioOffset = 0;
    BYTE m_markSum = 0;
    BYTE m_triggerSum = 0;
    BYTE m_lastTrigger = 0;
    BYTE m_savedEvent = 0;

    // The frame clock of continuous recordings and the post-trigger state of event recordings.
    CTime m_previousTime;
    WORD m_sameSecond = 0;
    BYTE m_previousType = 0;
    BYTE m_postTrigger = 0;

    std::vector<BYTE> m_record;
};
