// The rules that every reader of a raw-layout card's management area shares: where its block sets
// lie between the area's first sector B and last sector E, when a block set and its mirror are
// accepted, and the three small files of the card's config folder that adjust the settings image.
// The settings loader, the format-area scan and the card loader all decide through these.
#pragma once

#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class CPhysicalDrive;

// The sector at which the formatter puts the primary format block.
constexpr DWORD kFormatBlockSector = 931770;

// Whether the block's head and tail magic texts both read CFormatBlock::kMagicText.
bool FormatBlockMagicRight(const CFormatBlock& block);

// The 16-bit total of the sub-blocks' byte sums.
WORD SumOfSubBlocks(std::span<const CFormatSubBlock> subBlocks);

// Whether N sub-blocks and M further sets fit the area [first, last] of a disk of diskSectors
// sectors: the sets after first and their mirrors before last do not overlap, and the area lies on
// the disk. Every sector that a reader or writer of the sets computes then lies inside the area.
bool BlockSetsFit(std::uint64_t first, std::uint64_t last, BYTE subBlocks, BYTE extraSets,
                  std::uint64_t diskSectors);

// Reads the mirror block at sector into buffer (a sector's size). A card image that ends inside
// that sector (one cut short by a few bytes) still holds the mirror's first bytes: the ones it
// lacks are taken from the primary block, whose copy the mirror is, so that the set's checksum
// still judges every byte the card holds. False when the sector cannot be read.
bool ReadMirrorSector(CPhysicalDrive& drive, DWORD sector, std::span<const BYTE> primary,
                      std::span<BYTE> buffer);

// The acceptance rule of one block set, the same for every reader: both magic texts of the block
// and of its mirror are right, the mirror carries the block's checksum word, the set's sub-block
// counts agree with the block, and the checksum word equals the 16-bit sum of the block, its
// sub-blocks, the mirror and the mirror's sub-blocks. (The card stores twice the sum of one copy, so
// a mirror that differs from its block in any byte sum fails.)
bool IsBlockSetAccepted(const CFormatBlock& block, std::span<const CFormatSubBlock> subBlocks,
                        const CFormatBlock& mirror, std::span<const CFormatSubBlock> mirrorSubBlocks);

// "\config\carpulsetype.ini" of the card root: when the pulses-per-turn byte (byte 56 of the
// recording settings) of the primary block is 1 and the file exists, the number after the first
// "=" of every line starting "CARPULSETYPE" (the last one wins) goes into that byte of both blocks,
// and both checksum words are recomputed over the block and the given sub-block total. Returns
// whether the file was applied.
bool ApplyCarPulseTypeFile(const CString& cardRoot, CFormatBlock& primary, CFormatBlock& mirror,
                           WORD subBlockSum);

// Whether "\config\selfadj.ini" exists on the card.
bool IsSelfAdjustFilePresent(const CString& cardRoot);

// "\config\time.ini": nullopt when the file does not exist; otherwise the time of the last
// "LOCALTIME=year.month.day;hour:minute:second" line that names a real local date and time from
// 1970 on, or the current time when no line does.
std::optional<CTime> ReadLocalTimeFile(const CString& cardRoot);
// The latest year a LOCALTIME line may name.
constexpr int kLastTimeIniYear = 3000;
// The same rule on the text of a time.ini however it was read (lines end in LF or CR LF), with the
// latest year accepted; nullopt when no line names such a time.
std::optional<CTime> LocalTimeOfTimeIni(std::string_view text, int lastYear = kLastTimeIniYear);
// The bytes of a time.ini that sets the recorder's clock: "[SET]", CR LF, "LOCALTIME=" and the
// local time as year.month.day;hour:minute:second, with no line end after it.
std::string TimeIniText(CTime localTime);
