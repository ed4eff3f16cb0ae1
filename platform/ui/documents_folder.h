// The user's Documents folder and the program's own folder inside it, where every output folder
// falls back to when the one remembered no longer exists.
#pragma once

#include "platform/core/cstring.h"

#include <string>

// The Documents folder as the desktop names it (UTF-8); empty when it is not known.
std::string DocumentsFolder();

// Documents + "/Quenlor/Corvane/" (code page 932); empty when Documents is not known. Nothing is
// created.
CString DefaultSaveFolder();
