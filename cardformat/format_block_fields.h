// The byte layout of the card's format block: the one table of its fields, in sector order, with
// the offset and width of each. Every read and write of the block goes through this table.
#pragma once

#include "cardformat/sector_field_table.h"

#include <array>
#include <cstddef>
#include <cstdint>

// How a field's bytes are read: a number, a byte block, a text, a date-time, or one of the three
// embedded sub-records, which read and write themselves.
enum class FormatUnitKind : std::uint8_t {
    // One byte. In the table this kind appears only with width 1, so there is no byte order to
    // settle. A one-byte field can also be listed as Bytes, as optionBlock340 and optionBlock343
    // are, so width 1 alone does not tell a caller which kind it has; the kind must be read as
    // well.
    Byte,
    // Two bytes, with every entry of this kind having width 2. Many sit on odd offsets, such as
    // passwordCode at 137 and option141 at 141, so code that reads them cannot assume the address
    // is aligned for a 16-bit load. The table gives the position and size but not the byte order.
    UShort,
    // Four bytes, with every entry of this kind having width 4. Alignment cannot be assumed here
    // either: option256 starts on a multiple of four, but option274 and areaCStart at 414 do not.
    // The start and end pairs from areaCStart to logAreaEnd are all of this kind: seven pairs of 8
    // bytes fill 414 to 469, and stampTime follows at 470.
    UInt,
    // A run of raw bytes whose length is known only from the entry's width, since the kind is used
    // for runs from 1 byte (optionBlock340) to 23 bytes (optionBlock198). Code handling this kind
    // must take the length from the entry and never from a constant.
    Bytes,
    // Fixed-width characters, used for headMagic and tailMagic, both 17 bytes wide. The next field
    // starts straight after the seventeenth byte, checksum at 18 and optionBlock509 at 509, so a
    // write longer than the width would run over that neighbour.
    Text,
    // A date-time packed into 6 bytes, used only by stampTime at 470 to 475. Six bytes match none
    // of the integer kinds, which is one reason it needs a kind of its own; cardModelId begins
    // right after it at 476.
    DateTimeMN,
    // The largest field of the block, 104 bytes from 32 to 135. The table treats it as one opaque
    // span, so a change inside the sub-record is invisible here as long as its total size stays
    // 104; if the size changes, passwordFlag at 136 and everything after it would have to move.
    RecSettings,
    // A 16-byte sub-record at 290 to 305. It ends exactly where the 30-byte one begins, so the
    // sub-record's own code must read and write exactly 16 bytes.
    SettingsRec16,
    // A 30-byte sub-record at 306 to 335, followed by option336. It has a kind separate from the
    // 16-byte record so that a switch on the kind can pick the matching reader without comparing
    // widths.
    SettingsRec30,
};

// X(name, offset, width, kind). Fields whose meaning is not settled carry their byte offset in
// their name (option151, optionBlock185); the settings dialogs fill them.
#define CORVANE_FORMAT_BLOCK_FIELDS(X)                                                                       \
    X(formatId, 0, 1, Byte)                                                                                  \
    X(headMagic, 1, 17, Text)                                                                                \
    X(checksum, 18, 2, UShort)                                                                               \
    X(subBlockCount, 20, 1, Byte)                                                                            \
    X(option21, 21, 1, Byte)                                                                                 \
    X(option22, 22, 1, Byte)                                                                                 \
    X(extraSetCount, 23, 1, Byte)                                                                            \
    X(option24, 24, 1, Byte)                                                                                 \
    X(optionBlock25, 25, 7, Bytes)                                                                           \
    X(recSettings, 32, 104, RecSettings)                                                                     \
    X(passwordFlag, 136, 1, Byte)                                                                            \
    X(passwordCode, 137, 2, UShort)                                                                          \
    X(option139, 139, 1, Byte)                                                                               \
    X(option140, 140, 1, Byte)                                                                               \
    X(option141, 141, 2, UShort)                                                                             \
    X(logRateUnit, 143, 1, Byte)                                                                             \
    X(logRateCount, 144, 2, UShort)                                                                          \
    X(option146, 146, 1, Byte)                                                                               \
    X(option147, 147, 1, Byte)                                                                               \
    X(option148, 148, 1, Byte)                                                                               \
    X(option149, 149, 2, UShort)                                                                             \
    X(option151, 151, 1, Byte)                                                                               \
    X(option152, 152, 2, UShort)                                                                             \
    X(option154, 154, 1, Byte)                                                                               \
    X(option155, 155, 1, Byte)                                                                               \
    X(option156, 156, 1, Byte)                                                                               \
    X(option157, 157, 1, Byte)                                                                               \
    X(option158, 158, 1, Byte)                                                                               \
    X(option159, 159, 2, UShort)                                                                             \
    X(option161, 161, 1, Byte)                                                                               \
    X(option162, 162, 2, UShort)                                                                             \
    X(option164, 164, 1, Byte)                                                                               \
    X(option165, 165, 1, Byte)                                                                               \
    X(option166, 166, 1, Byte)                                                                               \
    X(option167, 167, 1, Byte)                                                                               \
    X(option168, 168, 1, Byte)                                                                               \
    X(option169, 169, 2, UShort)                                                                             \
    X(option171, 171, 1, Byte)                                                                               \
    X(option172, 172, 2, UShort)                                                                             \
    X(option174, 174, 2, UShort)                                                                             \
    X(option176, 176, 1, Byte)                                                                               \
    X(option177, 177, 2, UShort)                                                                             \
    X(option179, 179, 1, Byte)                                                                               \
    X(option180, 180, 2, UShort)                                                                             \
    X(option182, 182, 2, UShort)                                                                             \
    X(option184, 184, 1, Byte)                                                                               \
    X(optionBlock185, 185, 4, Bytes)                                                                         \
    X(option189, 189, 1, Byte)                                                                               \
    X(option190, 190, 1, Byte)                                                                               \
    X(optionBlock191, 191, 6, Bytes)                                                                         \
    X(option197, 197, 1, Byte)                                                                               \
    X(optionBlock198, 198, 23, Bytes)                                                                        \
    X(option221, 221, 1, Byte)                                                                               \
    X(option222, 222, 1, Byte)                                                                               \
    X(option223, 223, 2, UShort)                                                                             \
    X(option225, 225, 1, Byte)                                                                               \
    X(option226, 226, 2, UShort)                                                                             \
    X(option228, 228, 1, Byte)                                                                               \
    X(option229, 229, 1, Byte)                                                                               \
    X(option230, 230, 2, UShort)                                                                             \
    X(option232, 232, 1, Byte)                                                                               \
    X(option233, 233, 2, UShort)                                                                             \
    X(option235, 235, 1, Byte)                                                                               \
    X(option236, 236, 1, Byte)                                                                               \
    X(option237, 237, 2, UShort)                                                                             \
    X(optionBlock239, 239, 17, Bytes)                                                                        \
    X(option256, 256, 4, UInt)                                                                               \
    X(option260, 260, 4, UInt)                                                                               \
    X(option264, 264, 4, UInt)                                                                               \
    X(option268, 268, 1, Byte)                                                                               \
    X(option269, 269, 2, UShort)                                                                             \
    X(option271, 271, 1, Byte)                                                                               \
    X(option272, 272, 2, UShort)                                                                             \
    X(option274, 274, 4, UInt)                                                                               \
    X(option278, 278, 4, UInt)                                                                               \
    X(option282, 282, 1, Byte)                                                                               \
    X(option283, 283, 2, UShort)                                                                             \
    X(option285, 285, 1, Byte)                                                                               \
    X(option286, 286, 2, UShort)                                                                             \
    X(option288, 288, 2, UShort)                                                                             \
    X(settingsRec16, 290, 16, SettingsRec16)                                                                 \
    X(settingsRec30, 306, 30, SettingsRec30)                                                                 \
    X(option336, 336, 1, Byte)                                                                               \
    X(option337, 337, 2, UShort)                                                                             \
    X(option339, 339, 1, Byte)                                                                               \
    X(optionBlock340, 340, 1, Bytes)                                                                         \
    X(option341, 341, 2, UShort)                                                                             \
    X(optionBlock343, 343, 1, Bytes)                                                                         \
    X(option344, 344, 1, Byte)                                                                               \
    X(option345, 345, 2, UShort)                                                                             \
    X(optionBlock347, 347, 5, Bytes)                                                                         \
    X(option352, 352, 1, Byte)                                                                               \
    X(option353, 353, 2, UShort)                                                                             \
    X(option355, 355, 1, Byte)                                                                               \
    X(option356, 356, 2, UShort)                                                                             \
    X(option358, 358, 1, Byte)                                                                               \
    X(option359, 359, 2, UShort)                                                                             \
    X(option361, 361, 1, Byte)                                                                               \
    X(option362, 362, 2, UShort)                                                                             \
    X(option364, 364, 1, Byte)                                                                               \
    X(option365, 365, 1, Byte)                                                                               \
    X(option366, 366, 1, Byte)                                                                               \
    X(option367, 367, 1, Byte)                                                                               \
    X(option368, 368, 2, UShort)                                                                             \
    X(optionBlock370, 370, 21, Bytes)                                                                        \
    X(option391, 391, 2, UShort)                                                                             \
    X(option393, 393, 1, Byte)                                                                               \
    X(option394, 394, 1, Byte)                                                                               \
    X(option395, 395, 1, Byte)                                                                               \
    X(option396, 396, 1, Byte)                                                                               \
    X(optionBlock397, 397, 15, Bytes)                                                                        \
    X(option412, 412, 2, UShort)                                                                             \
    X(areaCStart, 414, 4, UInt)                                                                              \
    X(areaCEnd, 418, 4, UInt)                                                                                \
    X(areaDStart, 422, 4, UInt)                                                                              \
    X(areaDEnd, 426, 4, UInt)                                                                                \
    X(areaEStart, 430, 4, UInt)                                                                              \
    X(areaEEnd, 434, 4, UInt)                                                                                \
    X(areaFStart, 438, 4, UInt)                                                                              \
    X(areaFEnd, 442, 4, UInt)                                                                                \
    X(normalAreaStart, 446, 4, UInt)                                                                         \
    X(normalAreaEnd, 450, 4, UInt)                                                                           \
    X(eventAreaStart, 454, 4, UInt)                                                                          \
    X(eventAreaEnd, 458, 4, UInt)                                                                            \
    X(logAreaStart, 462, 4, UInt)                                                                            \
    X(logAreaEnd, 466, 4, UInt)                                                                              \
    X(stampTime, 470, 6, DateTimeMN)                                                                         \
    X(cardModelId, 476, 4, UInt)                                                                             \
    X(normalPassCounter, 480, 4, UInt)                                                                       \
    X(eventPassCounter, 484, 4, UInt)                                                                        \
    X(logPassCounter, 488, 4, UInt)                                                                          \
    X(tailMagic, 492, 17, Text)                                                                              \
    X(optionBlock509, 509, 2, Bytes)                                                                         \
    X(tailFormatId, 511, 1, Byte)

// One enumerator per table row, in the same order, so an enumerator's value is also its row index
// in kFormatBlockFields. Adding, splitting or merging a row renumbers all later enumerators, so
// these numbers should not be stored; the byte offset is what identifies a field on the card. The
// uint8_t base leaves room for 256 rows, and the compiler rejects an enumerator beyond that.
enum class FormatField : std::uint8_t {
// Takes all four columns because the table passes four, but keeps only the name. The trailing
// comma separates the enumerators, and C++ allows it after the last one.
#define CORVANE_FORMAT_FIELD_NAME(name, offset, width, kind) name,
    // No enumerator gets an explicit value, so counting starts at 0 with formatId, then headMagic
    // is 1 and checksum is 2. FormatFieldOf depends on this unbroken count; giving any row a value
    // of its own would break the lookup.
    CORVANE_FORMAT_BLOCK_FIELDS(CORVANE_FORMAT_FIELD_NAME)
#undef CORVANE_FORMAT_FIELD_NAME
};

// One table row as data that code can loop over or look up. The member order matters, because the
// rows are built by position from the macro's name, offset, width and kind; swapping offset and
// width here would still compile and silently exchange the two values.
struct FormatFieldInfo {
    // Repeats the row's own index as a name, so that code walking the whole array knows which
    // field it is looking at without counting.
    FormatField field;
    // First byte of the field, counted from 0 at the start of the block. Sixteen bits are needed
    // because offsets run up to 511, past what one byte can hold.
    std::uint16_t offset;
    // Length in bytes; offset plus width is the first byte after the field. For checksum that is
    // 18 + 2 = 20, which is where subBlockCount starts. For the number kinds it has to agree with
    // the kind.
    std::uint16_t width;
    // Selects how the span is interpreted; the offset and width alone cannot, since Bytes and Byte
    // can both be one byte wide.
    FormatUnitKind kind;
};

// The element type and count are deduced from the initialisers, so a new row in the macro
// lengthens the array with no count to update. Both this array and the enum expand the same macro,
// which keeps index and enumerator in step. Being inline constexpr, it is one object shared by all
// source files that include the header, and it can be used in compile-time checks.
inline constexpr std::array kFormatBlockFields = {
#define CORVANE_FORMAT_FIELD_INFO(name, offset, width, kind)                                                 \
    FormatFieldInfo{FormatField::name, offset, width, FormatUnitKind::kind},
    CORVANE_FORMAT_BLOCK_FIELDS(CORVANE_FORMAT_FIELD_INFO)
#undef CORVANE_FORMAT_FIELD_INFO
};

// Size in bytes of the whole block. The last row, tailFormatId, is at 511 with width 1, so it ends
// at exactly 512. A field cannot be added by growing the end; its bytes have to come out of an
// existing row, usually one of the option blocks.
inline constexpr std::size_t kFormatBlockSize = 512;

// Finds a row by direct indexing rather than a search. FormatFieldOf(FormatField::checksum), for
// example, has index 2 and gives offset 18, width 2 and kind UShort. The reference points into the
// constant array, which lives for the whole program, so callers may keep it.
constexpr const FormatFieldInfo& FormatFieldOf(FormatField field) {
    // The index is not range-checked at run time. Every named enumerator has a row, but a
    // FormatField made by casting an arbitrary number may not, and using one past the end is
    // undefined behaviour; in a constant expression the compiler rejects it instead.
    return kFormatBlockFields[static_cast<std::size_t>(field)];
}

// Runs at compile time in every source file that includes this header, so a table that fails the
// check stops the build before any block is read or written with it. When editing, keep each row's
// offset equal to the previous offset plus width: optionBlock25 at 25 with width 7 leads to
// recSettings at 32, and its 104 bytes lead to passwordFlag at 136. Resizing one row therefore
// means adjusting its neighbours, including names that carry an offset.
static_assert(FieldsTileTheSector(kFormatBlockFields, kFormatBlockSize));
