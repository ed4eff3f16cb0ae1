// The firmware versions that a recorder card reports in its config folder (Version.ini and its
// numbered siblings), put together as the version dialog shows them.
#pragma once

#include "platform/core/cstring.h"

// The firmware text for the card at cardPath (code page 932, as the program keeps source paths;
// empty without a source). Each file that exists gives the line after each of its "[INFO]" lines
// (the part after its first "="); a file that does not exist gives an empty line, except
// Version3.ini, whose value shares the line with Version4.ini's.
CString BuildFirmwareText(const CString& cardPath);
