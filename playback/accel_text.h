// The one text of an acceleration in thousandths of G, shared by the window's value fields, the
// movie subtitles (which take the window's texts) and the report lists: two decimals, cut rather
// than rounded, and a minus before every negative value, so that -1 to -9 thousandths read
// "-0.00" as the recorders' own software writes them.
#pragma once

#include <string>

// lead is what stands before a value that is not negative: a blank on the screen, where the
// columns line up with the minus of negative values, nothing in a list file.
std::string AccelText(int thousandths, const char* lead);
