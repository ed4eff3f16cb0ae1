// The user's Documents folder and the program's own folder inside it, where every output folder
// falls back to when the one remembered no longer exists.
#pragma once

#include "platform/core/cstring.h"

#include <string>

// The Documents folder as the desktop names it, or the home folder where that folder does not
// exist (UTF-8); empty when neither is known.
std::string DocumentsFolder();

// Documents + "/Quenlor/Corvane/" (code page 932); empty when Documents is not known. Nothing is
// created.
CString DefaultSaveFolder();
