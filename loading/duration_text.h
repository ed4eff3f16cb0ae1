// The length column of the recording and log lists of both families.
#pragma once

#include "platform/core/cstring.h"

#include <cstdint>

// A length in seconds (the gap between the clocks of an entry's first and last frame or record, as
// the entries hold it, which the reports take too) as the lists show it: below a minute (negative
// values included) "%ld秒" of the seconds, from a minute on "%ld分" of the whole minutes, the
// seconds over them cut off.
CString DurationText(std::int64_t seconds);
