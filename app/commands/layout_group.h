// The layout group of a model (its model code & 0x3000).
#pragma once

#include "platform/core/types.h"

// Models whose surround cameras the flat views project.
constexpr DWORD kGroupSurround = 0x1000;

// Groups 0x2000 and 0x3000 lay the window out for wide pictures; every other group has the
// standard layout.
inline bool IsWideGroup(DWORD group) {
    return group == 0x2000 || group == 0x3000;
}
