// CCfgSideFiles: the small files of a card's config folder that a settings save writes or removes
// (time.ini, selfadj.ini, led_disp.ini, carpulsetype.ini), through CCardConfigFiles. A failure is told to the
// user at once: the write-protect message, that the card is full, or the name of the file that
// could not be written.
#pragma once

#include "loading/card_config_files.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <functional>
#include <string>

class CCfgSideFiles {
public:
    // Shows a message box: UTF-8 text and caption, the box's buttons; answers the button chosen.
    using AskFunction = std::function<int(const char* utf8Text, const char* utf8Title, UINT type)>;

    // Finds the file system of the card behind the source path; a card without one holds no side
    // file to remove, and a write to it fails.
    CCfgSideFiles(SystemRoots roots, const CString& sourcePath, AskFunction ask);

    // time.ini with the local time ("[SET]", a line end, "LOCALTIME=" and the time, without a
    // final line end) when set, else removed. False after telling the user of a failure.
    bool WriteLocalTime(bool set, CTime time);
    // selfadj.ini, empty, when on (the recorder then detects its mounting angle), else removed.
    bool WriteAngleDetection(bool on);
    // led_disp.ini, the JX recorders' lamp display, when set: exactly "LED=1" (lamp on) or "LED=0",
    // five bytes without a line end; else removed.
    bool WriteLampDisplay(bool set, bool on);
    // Removes a file; an absent file counts as removed.
    bool Remove(const char* name);

private:
    bool Write(const char* name, const std::string& bytes);
    bool Failed(const char* name);

    CCardConfigFiles m_config;
    bool m_reachable = false;
    AskFunction m_ask;
};
