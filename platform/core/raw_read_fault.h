// A card that fails at some of its sectors, for tests: while a fault is set, every read of a drive
// (CRawDrive, under the card reader's streams and the management area's reads alike) asks it
// first, and a read it answers with an errno fails as the medium's own read would: that error, a
// cleared buffer. Nothing but the tests sets it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The errno a read of size bytes at offset of the drive at path fails with; 0 lets it read.
using RawReadFault = std::function<int(const std::string& path, std::uint64_t offset, std::size_t size)>;

// Sets the fault for every drive of the process; an empty function clears it. Reads under way on
// other threads see the old or the new fault, never a torn one.
void SetRawReadFault(RawReadFault fault);
// Whether a fault is set: a reader that would move a drive's bytes without ReadAt (a copy in the
// kernel between two files) reads them through ReadAt instead, so that the fault stands in there
// as well.
bool IsRawReadFaultSet();
