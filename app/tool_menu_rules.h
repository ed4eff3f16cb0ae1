// Which commands of the tool menu the window's state leaves greyed: the conversions and the report
// are offered for what is loaded (the movie and still conversions for a recording, the log
// conversion for a log), and not while the cameras are in windows of their own.
#pragma once

#include "platform/core/types.h"

#include <vector>

// The screen layout of the detached camera windows.
constexpr BYTE kLayoutSeparateWindows = 16;

// The commands among 372 (movie), 373 (still), 374 (log), 375 (backup) and 377 (report) that the
// state greys. listType: the loaded list's type code (its low nibble 4 for logs).
std::vector<UINT> GreyedToolCommands(bool recordingLoaded, BYTE listType, BYTE screenLayout);

// Whether 371 (the recording settings) is greyed: with a folder open, the menu offers it only for a
// raw-layout card read from the card itself (source kind 1) or from backup images (2), not for a
// folder of PC copies (3) nor for a file-layout source (0).
bool SettingsCommandGreyed(bool folderOpen, BYTE rawSourceKind);
