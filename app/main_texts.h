// The main window's texts are written in UTF-8 in its sources.
#pragma once

#include "platform/core/cstring.h"

namespace mainwnd {

inline CString J(const char* utf8) {
    return CString::FromUtf8(utf8);
}

} // namespace mainwnd
