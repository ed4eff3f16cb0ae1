// The side files of a card's config folder that a recording-settings save keeps in line with the
// settings it writes: time.ini (the time the recorder sets its clock to), selfadj.ini (present
// while the recorder is to detect its mounting angle) and carpulsetype.ini (removed).
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

struct CfgSideFiles {
    // time.ini with this time, or no time.ini.
    bool setTime = false;
    CTime time;
    bool angleDetection = false;
    bool removePulseFile = true;
};

// Writes and removes the files through the card's file system (a card without one holds none to
// remove). A failure is told to the user over owner (write protection, or the file that could not
// be written or removed) and ends the work: false.
bool WriteCfgSideFiles(const SystemRoots& roots, const CString& sourcePath, const CfgSideFiles& files, HWND owner);
