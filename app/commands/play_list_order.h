// The four orders of the play list that the sort button (1072) cycles through for the event
// recordings of model 22: ascending and descending by the number in each entry's caption brackets,
// then descending and ascending by record index.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <functional>
#include <vector>

struct PlayListEntry {
    CString caption;
    WORD record = 0;
    friend bool operator==(const PlayListEntry&, const PlayListEntry&) = default;
};

// The key of a caption's bracketed text as the C library reads a decimal number: leading blanks,
// a sign and the leading digits; 0 without digits.
long PlayListKey(const CString& bracketText);

// The play list in order (0 to 3, the two top bits of the sort state): orders 0 and 1 keep the
// entries' texts and insert each before the first entry placed whose key is greater (0) or
// smaller (1), so that equal keys keep their order; orders 2 and 3 rebuild the entries from the
// records 0 to recordCount - 1 that the list holds, with their captions, descending (2) or
// ascending (3). key gives a record's key, caption its caption.
std::vector<PlayListEntry> OrderPlayList(const std::vector<PlayListEntry>& entries, BYTE order,
                                         WORD recordCount, const std::function<long(WORD)>& key,
                                         const std::function<CString(WORD)>& caption);

// The order after `order` (0, 1, 2, 3, then 0 again).
BYTE NextPlayListOrder(BYTE order);
