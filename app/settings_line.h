// The line form shared by the program's settings files pcsw.ini and pcvc.ini: a six-character tag
// such as "[SVol]", one blank, then a single value or a comma-separated list of values.
#pragma once

#include "platform/core/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace settings_line {

// Width of a tag ("[WPos]") and the index where a single value starts (after the tag's blank).
constexpr std::size_t kTagWidth = 6;
constexpr std::size_t kValueStart = 7;

// True when the line begins with the six characters of tag.
bool HasTag(std::string_view line, std::string_view tag);

// The single value of a line: everything from index 7 to the end (empty for a shorter line).
std::string_view SingleValue(std::string_view line);

// count list items after the first "]": each item but the last ends at its comma, the last runs
// to the line's end. An item whose comma is missing reads as "", and so do all after it.
std::vector<std::string_view> ListItems(std::string_view line, std::size_t count);

// A decimal integer as the program reads one: leading blanks and one sign, digits up to the first
// other character, 0 when there are none; values beyond the 32-bit range stop at its ends.
int ToInt(std::string_view text);

// An unsigned 32-bit decimal: leading blanks and one sign, digits up to the first other character;
// a value beyond 32 bits reads as 0xFFFFFFFF, a minus sign negates modulo 2^32.
DWORD ToUnsigned(std::string_view text);

} // namespace settings_line
