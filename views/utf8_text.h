// The program's texts are written in its sources as UTF-8 literals; the window layer, the prompts
// and the files take code page 932 strings.
#pragma once

#include "platform/core/cstring.h"

// The CString of a UTF-8 literal.
inline CString J(const char* utf8) {
    return CString::FromUtf8(utf8);
}
