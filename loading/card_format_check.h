// Whether a raw-layout card shows a complete format that did not finish: the partition table a
// complete format writes first is on the card, but the FAT volume the format makes and names at its
// very end is not (no boot sector yet, or one not yet named). Such a card holds nothing the user
// can rely on: whatever its management area still says was laid out for the partitions before, or
// is half written, and only a format finishes it.
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"

class CPhysicalDrive;

// What the user is told of such a card where it is opened or checked.
extern const char* const kCardFormatUnfinishedText;

// Reads sector 0 and the first partition's boot sector of the open drive; false when either
// cannot be read.
bool ShowsUnfinishedFormat(CPhysicalDrive& drive);
// The same for the card at path, opened for reading through roots.
bool ShowsUnfinishedFormat(const CString& path, const SystemRoots& roots);
