// Where the program keeps its own settings files (pcsw.ini, pcvc.ini): the folder named by
// CORVANE_CONFIG_DIR, else $XDG_CONFIG_HOME/Corvane, else ~/.config/Corvane.
#pragma once

#include <string>

// The folder as a UTF-8 path without a trailing separator; it need not exist yet.
std::string ProgramSettingsFolder();

// The path of one settings file (a name such as "pcsw.ini") in that folder.
std::string ProgramSettingsFile(const std::string& name);
