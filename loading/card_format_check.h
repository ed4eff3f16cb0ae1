// Whether a raw-layout card shows a complete format that did not finish: the partition table a
// complete format writes first is on the card, and its first partition holds either the boot
// sector the FAT formatter writes there before the card is named at the very end, or no boot
// sector at all while the recorder's settings copies do not both read whole. A card a PC formatted
// (whatever label it gave) and a card whose settings read whole beside a damaged boot sector show
// no such format. Whatever the management area of a card that does show one still says was laid
// out for the partitions before, or is half written, and only a format finishes it.
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

class CPhysicalDrive;

// What the user is told of such a card where it is opened or checked.
extern const char* const kCardFormatUnfinishedText;
// Added to that advice where the card still shows recordings, which the format would erase.
extern const char* const kCardFormatErasesRecordingsText;

// Reads sector 0, the first partition's boot sector and, where that is no boot sector, the
// management area of the open drive; false when sector 0 or the boot sector cannot be read.
bool ShowsUnfinishedFormat(CPhysicalDrive& drive);
// The same for the card at path, opened for reading through roots.
bool ShowsUnfinishedFormat(const CString& path, const SystemRoots& roots);

// Whether a quick format can run on the card at path, read through roots: it keeps the card's
// partitions and its first partition's FAT volume, so that volume must be one the FAT writer
// follows (a partition a PC made exFAT is not) and, on a raw-layout card (rawLayout), the table's
// second entry must hold the recorder's area where the recorder has it, with room for the block
// sets of subBlocks sub-blocks and extraSets further sets. A card that cannot be opened here (a
// folder that is no mount point) is not judged: true, and the format tells what it finds.
bool QuickFormatCanRun(const CString& path, const SystemRoots& roots, bool rawLayout, BYTE subBlocks,
                       BYTE extraSets);
