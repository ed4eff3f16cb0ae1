// The one text of an acceleration in thousandths of G, shared by the window's value fields, the
// movie subtitles (which take the window's texts) and the report lists: two decimals, cut rather
// than rounded. A minus stands only before a value that shows other than 0.00, so that a slightly
// negative value never reads "-0.00".
#pragma once

#include <string>

// lead is what stands before a value that shows without a minus: a blank on the screen, where the
// columns line up with the minus of negative values, nothing in a list file.
std::string AccelText(int thousandths, const char* lead);
