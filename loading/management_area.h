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
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// One copy of a block set as read from the card: the block with its own sub-blocks, at the head of
// the area (the primary copy, sub-blocks after the block) or at its tail (the mirror copy,
// sub-blocks before it). A save that stops part way leaves one copy as it was before or as it
// was meant to be, so each copy is judged on its own as well as with the other.
struct BlockCopy {
    CFormatBlock block;
    std::vector<CFormatSubBlock> subBlocks;
    // Every sector of the copy was read.
    bool read = false;
};

// Reads the copy whose block lies at sector: the primary copy (mirror false) with its sub-blocks
// after the block, or the mirror copy with its sub-blocks before it, read through
// ReadMirrorSector with the primary's bytes. The copy names its own sub-block count, which is read
// when the copy's sets fit the area [first, last] of the disk; a copy whose counts do not fit
// counts as read, so that it is judged damaged rather than unreadable. False (and copy.read false)
// at the first sector that cannot be read.
bool ReadBlockCopy(CPhysicalDrive& drive, std::uint64_t first, std::uint64_t last, std::uint64_t diskSectors,
                   DWORD sector, bool mirror, std::span<const BYTE> primaryBytes, BlockCopy& copy);
// Reads the copy at sector with count sub-blocks, whatever its block names (the further sets,
// whose count is the primary's).
bool ReadBlockCopyOf(CPhysicalDrive& drive, DWORD sector, bool mirror, BYTE count, BlockCopy& copy,
                     std::span<const BYTE> primaryBytes = {});

// Whether one copy is whole by itself: both magic texts right, as many sub-blocks as the block
// names, and the checksum word twice the 16-bit sum of the block and its sub-blocks (the card
// stores the sum over both copies, which are alike).
bool IsBlockCopyWhole(const BlockCopy& copy);

// What became of one copy of the management area.
enum class CopyFault : BYTE { kNone, kDamaged, kUnreadable };

// Which copy of a block set a reader takes. Both copies accepted together (IsBlockSetAccepted)
// take the primary with no fault; otherwise a whole primary copy is taken, else a whole mirror
// copy, and the other copy is named damaged or unreadable. Neither whole: nothing is usable.
struct BlockCopyChoice {
    bool usable = false;
    bool mirrorTaken = false;
    CopyFault primary = CopyFault::kNone;
    CopyFault mirror = CopyFault::kNone;
    // The faults of another set, so that a card tells the worst of every set.
    void Add(const BlockCopyChoice& other);
    // A card opened on one whole copy (the other damaged, unreadable or different): the copy the
    // recorder reads may be the damaged one, so the next save writes both copies, changed or not.
    bool NeedsBothCopiesWritten() const {
        return usable && (primary != CopyFault::kNone || mirror != CopyFault::kNone);
    }
};
BlockCopyChoice ChooseBlockCopy(const BlockCopy& primary, const BlockCopy& mirror);

// The block sets of a card's management area [first, last] as the card loader and the card check
// both read them: the primary set's two copies, each naming its own sub-blocks, and the choice
// between them; then the further sets, as many as the copy taken names and the area holds, each
// read with that copy's sub-block count and judged the same way. No further set is read when the
// copy taken could not be read.
struct AreaBlockSets {
    BlockCopy head;
    BlockCopy tail;
    BlockCopyChoice choice;
    std::vector<BlockCopy> furtherHeads;
    std::vector<BlockCopy> furtherTails;
    std::vector<BlockCopyChoice> furtherChoices;
    const BlockCopy& Taken() const { return choice.mirrorTaken ? tail : head; }
};
AreaBlockSets ReadAreaBlockSets(CPhysicalDrive& drive, std::uint64_t first, std::uint64_t last,
                                std::uint64_t diskSectors);
// The copies a set is held as once it is saved again: both where both were good (or neither can
// be taken), else the copy taken, for both.
std::pair<const BlockCopy*, const BlockCopy*> SavedCopiesOf(const BlockCopy& primary, const BlockCopy& mirror,
                                                            const BlockCopyChoice& set);

// What the user is told of a card opened on one copy of its settings: empty when both copies
// were good.
CString DamagedCopyText(CopyFault primary, CopyFault mirror);

// One block set of a settings image as it goes to the card: the block and its sub-blocks.
struct BlockSetImage {
    const CFormatBlock* block = nullptr;
    std::span<const CFormatSubBlock> subBlocks;
};
// Writes one 512-byte sector; answers RAW_WRITE_DONE, RAW_WRITE_PROTECTED or RAW_WRITE_FAILED.
using SectorWrite = std::function<BYTE(DWORD sector, std::span<const BYTE> bytes)>;
// Writes the block sets (the primary set first in sets, then the further sets) to the area
// [first, last], each set (N + 1) sectors after the one before it at the head and before it at
// the tail, so that a write that stops at any point leaves one whole copy on the card: the mirror
// copies first, then flush, then the primary copies, then flush; a copy's block goes after its
// sub-blocks. Every set must fit the area (BlockSetsFit). Answers RAW_WRITE_DONE, the first
// failed write's result, or RAW_WRITE_FAILED when a flush fails.
BYTE WriteBlockSets(std::span<const BlockSetImage> sets, DWORD first, DWORD last, const SectorWrite& write,
                    const std::function<bool()>& flush);

// Whether every area the block's table lays out (an area left out has both words 0) lies inside
// [dataFirst, dataLast] and ends after it starts: where the table does not, the recorder would
// write its rings over the block sets or off its partition.
bool AreaTableFits(const CFormatBlock& block, std::uint64_t dataFirst, std::uint64_t dataLast);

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
