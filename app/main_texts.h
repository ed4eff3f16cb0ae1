// The main window's texts are written in UTF-8 in its sources.
#pragma once

#include "views/utf8_text.h"

namespace mainwnd {

using ::J;

} // namespace mainwnd
