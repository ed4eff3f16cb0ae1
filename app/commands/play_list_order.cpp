/*
 * Sorts the play list in one of two ways: by inserting entries into a growing list by key, or by
 * scanning the record indices and keeping those listed. Keys and captions come through callbacks,
 * so the order can be worked out without the list control.
 */
#include "app/commands/play_list_order.h"

#include <algorithm>
#include <cstdlib>

long PlayListKey(const CString& bracketText) {
    return std::strtol(bracketText.GetString(), nullptr, 10);
}

std::vector<PlayListEntry> OrderPlayList(const std::vector<PlayListEntry>& entries, BYTE order,
                                         WORD recordCount, const std::function<long(WORD)>& key,
                                         const std::function<CString(WORD)>& caption) {
    std::vector<PlayListEntry> ordered;
    ordered.reserve(entries.size());
    switch (order & 3) {
    case 0:
    case 1: {
        const bool ascending = (order & 3) == 0;
        for (const PlayListEntry& entry : entries) {
            const long k = key(entry.record);
            // Ascending with keys 5, 3, 5: the 3 goes before the first 5, and the second 5 finds
            // nothing greater and goes to the end.
            const auto before =
                std::find_if(ordered.begin(), ordered.end(), [&](const PlayListEntry& placed) {
                    const long p = key(placed.record);
                    return ascending ? p > k : p < k;
                });
            ordered.insert(before, entry);
        }
        break;
    }
    default:
        for (WORD record = 0; record < recordCount; ++record) {
            // A record listed twice yields one entry here, and one at or beyond recordCount drops
            // out.
            const bool listed = std::any_of(entries.begin(), entries.end(),
                                            [record](const PlayListEntry& e) { return e.record == record; });
            if (!listed) {
                continue;
            }
            PlayListEntry entry{caption(record), record};
            if ((order & 3) == 2) {
                ordered.insert(ordered.begin(), entry);
            } else {
                ordered.push_back(entry);
            }
        }
        break;
    }
    return ordered;
}

BYTE NextPlayListOrder(BYTE order) {
    return static_cast<BYTE>((order + 1) & 3);
}
