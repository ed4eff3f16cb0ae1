// ILogTrack: the GPS records of the logs a user chose, one after another as one drive, as the log
// conversion reads them: per record its time, whether it has a position, the position, the GPS
// speed and heading, and the vehicle-pulse count. The raw-layout logs (CSequenceLogTrack, through
// the history sequence in playback/) and the file-layout GPS logs (CFileLogTrack) are read through
// it alike.
#pragma once

#include "platform/core/ctime.h"
#include "platform/core/types.h"

struct LogTrackRecord {
    // The record was found (a log may miss records the card lost).
    bool present = false;
    bool hasPosition = false;
    CTime time;
    double latitude = 0.0; // degrees, north positive
    double longitude = 0.0;
    double speedKmh = 0.0;
    double heading = 0.0; // degrees
    WORD pulseCount = 0;
    BYTE pulseHundredths = 0;
};

class ILogTrack {
public:
    virtual ~ILogTrack() = default;

    // Reads the logs' records; long, on a worker, posting the percentage read to progressWindow
    // (0: none). 1 done; 0 when nothing could be read; 2 or 4 when the thread's queue holds a
    // cancel or abort message (the message stays queued).
    virtual BYTE Load(HWND progressWindow) = 0;
    // Records after Load: every index of the drive, whether or not its record was found.
    virtual DWORD GetRecordCount() const = 0;
    // Record index after Load; false (and record not present) for an index past the end.
    virtual bool ReadRecord(DWORD index, LogTrackRecord& record) = 0;
    // The drive's start as the log list gives it, known before Load.
    virtual CTime GetStartTime() const = 0;
    // Vehicle pulses per wheel turn for the pulse speed (0 when not known).
    virtual BYTE GetPulseDivisor() const = 0;
};
