// FindDamageEdge: the one search for the end of a stretch of sectors the drive cannot read. A failed
// read can cost a worn card's reader a second or two where a good one costs a millisecond, so every
// scan that meets such a stretch (the list walk, the entry check's scans for a recording's first and
// last frames, the area walker, the reader of damaged runs) passes it in reads by the doublings of
// its length rather than failing on each of its sectors.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// What one probe of FindDamageEdge met: a sector that reads, one the drive cannot read, or a reason
// to stop the search (the job's cancel or abort, the source gone, a sector outside the region).
enum class DamageProbe { kReadable, kUnreadable, kStop };

// Where a stretch of damage ends. probe(d) reads the sector d steps from the first sector of the
// stretch whose state is not known (in whichever direction the caller searches), d below span.
// Probes at distances 0, 1, 3, 7, ... and at last span - 1 until one reads, then halves the gap
// between the last that failed and that one, down to a readable sector right after one that is not
// (or distance 0 when that reads): an edge of the damage, found in reads by the doublings of the
// stretch's length.
// Where damage comes in patches, readable sectors between the probes are passed: it is an edge,
// not always the nearest readable sector. span when no probe reads; nothing when a probe said stop.
std::optional<std::uint64_t> FindDamageEdge(std::uint64_t span,
                                            const std::function<DamageProbe(std::uint64_t)>& probe);
