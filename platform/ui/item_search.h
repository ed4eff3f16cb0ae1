// The item search that list boxes and combo boxes share: from the item after a start index
// around the list once, the first item whose text begins with, or equals, a text, ignoring ASCII
// case.
#pragma once

#include "platform/core/cstring.h"

enum class ItemMatch { Prefix, Whole };

// Index of the first of count items from after startAfter (-1 or below: from the top) whose
// itemText(index) matches text; -1 when none does.
template <class ItemText>
int FindItemText(int count, int startAfter, const char* text, ItemMatch match, ItemText itemText) {
    const CString wanted(text);
    for (int step = 1; step <= count; ++step) {
        const int i = ((startAfter < 0 ? -1 : startAfter) + step) % count;
        const CString item = itemText(i);
        const CString compared = match == ItemMatch::Prefix ? item.Left(wanted.GetLength()) : item;
        if (compared.CompareNoCase(wanted) == 0) {
            return i;
        }
    }
    return -1;
}
