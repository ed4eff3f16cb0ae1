/*
 * Converts event-time choices between a code, an item index in one of the list kinds, and the
 * seconds or text shown. The constant tables hold the codes of each kind in list order, and codes
 * link the kinds, because an index changes meaning between them: item 5 is code 6 in kind 1 but
 * code 7 in kind 2. No current kind is remembered here, so the caller passes both the old and the
 * new kind when a selection carries over.
 */
#include "settings/families/mc_event_times.h"

#include "cardformat/packed_word_codes.h"

#include <algorithm>
#include <array>

namespace mc_event_time {

namespace {

// Each position is an item index and each value a code. A change here must be matched in the
// kIndexOfCode row of the same kind.
constexpr std::array<int, 12> kKind1 = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13};
constexpr std::array<int, 9> kKind2 = {0, 1, 3, 4, 6, 7, 9, 10, 12};
constexpr std::array<int, 10> kKind3 = {0, 1, 3, 4, 6, 7, 8, 9, 10, 12};
constexpr std::array<int, 2> kKind4 = {0, 6};
constexpr std::array<int, 15> kKind5 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

// The item each code selects in each kind's list (rows: kinds 1 to 5).
constexpr std::array<std::array<int, kCodeCount>, 5> kIndexOfCode = {{
    {0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 9, 10, 11, 11},
    {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 8, 8, 8, 8},
    {0, 1, 1, 2, 3, 3, 4, 5, 6, 7, 8, 8, 9, 9, 9},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
}};

// Kind 0 counts as 1 and kind 9 as 5, which keeps the row index kind - 1 within the table.
int ClampKind(int kind) {
    return std::clamp(kind, 1, 5);
}

} // namespace

const std::vector<std::string>& CodeTexts() {
    static const std::vector<std::string> kTexts = {
        "10,10 [20秒]", "12,8 [20秒]",  "15,5 [20秒]",  "18,12 [30秒]", "20,10 [30秒]",
        "25,5 [30秒]",  "20,20 [40秒]", "25,15 [40秒]", "30,10 [40秒]", "30,20 [50秒]",
        "25,25 [50秒]", "40,10 [50秒]", "30,30 [60秒]", "40,20 [60秒]", "50,10 [60秒]"};
    return kTexts;
}

std::span<const int> CodesOfKind(int kind) {
    switch (ClampKind(kind)) {
    case 1:
        return kKind1;
    case 2:
        return kKind2;
    case 3:
        return kKind3;
    case 4:
        return kKind4;
    default:
        return kKind5;
    }
}

std::vector<std::string> ItemsOfKind(int kind) {
    std::vector<std::string> items;
    for (int code : CodesOfKind(kind)) {
        items.push_back(CodeTexts()[static_cast<std::size_t>(code)]);
    }
    return items;
}

int IndexOfCode(int kind, int code) {
    return kIndexOfCode[static_cast<std::size_t>(ClampKind(kind) - 1)]
                       [static_cast<std::size_t>(std::clamp(code, 0, kCodeCount - 1))];
}

int CodeAtIndex(int kind, int index) {
    // Tested before the cast, since a negative index turned into size_t would be huge and select
    // the last item.
    if (index < 0) {
        return index;
    }
    const std::span<const int> codes = CodesOfKind(kind);
    return codes[std::min<std::size_t>(static_cast<std::size_t>(index), codes.size() - 1)];
}

int CodeOfPair(int before, int after) {
    // The card's own table of the codes; a pair it does not hold is the last one.
    for (int code = 0; code + 1 < kCodeCount; ++code) {
        const EventSeconds seconds = DecodeEventTimeCode(static_cast<DWORD>(code));
        if (seconds.before == before && seconds.after == after) {
            return code;
        }
    }
    return kCodeCount - 1;
}

int KindFor(int method, int mainResolution, int mainRate, bool subCameraOn) {
    if (!subCameraOn) {
        return 5;
    }
    if (method == 1 && mainRate == 0) {
        return mainResolution == 2 ? 1 : mainResolution == 3 ? 2 : 5;
    }
    // For example, resolution 3 gives kind 4 at rate 0, kind 3 at rates 1 and 2, and kind 5 from
    // rate 3 on.
    if (method == 2) {
        if (mainRate == 0 && mainResolution >= 1 && mainResolution <= 3) {
            return 4;
        }
        if ((mainResolution == 2 && mainRate == 1) ||
            (mainResolution == 3 && (mainRate == 1 || mainRate == 2))) {
            return 3;
        }
    }
    return 5;
}

int CarryOver(int fromKind, int toKind, int index) {
    if (fromKind == 0 || fromKind == toKind || index < 0) {
        return index;
    }
    const int code = CodeAtIndex(fromKind, index);
    // Kind 5 lists every code in order, so the code is also the index.
    if (toKind == 5) {
        return code;
    }
    // The table decides here, and it differs from the rules below: code 4 going to kind 4 becomes
    // item 1 from kind 5, but item 0 from kinds 1 to 3.
    if (fromKind == 5) {
        return IndexOfCode(toKind, code);
    }
    if (toKind == 4) {
        // Items before "20,20 [40秒]" become "10,10 [20秒]", the others "20,20 [40秒]".
        return code < 6 ? 0 : 1;
    }
    int kept = code;
    if (fromKind == 1 && toKind == 3 && index <= 2) {
        // The first three items keep their places.
        return index;
    }
    // Codes the new list lacks are swapped for a listed neighbour first: code 8 from kind 1
    // becomes 9, which is item 6 of kind 2.
    if (fromKind == 1 && toKind == 2) {
        kept = code == 2 ? 1 : code == 8 ? 9 : code == 13 ? 12 : code;
    } else if (fromKind == 3 && toKind == 2) {
        kept = code == 8 ? 7 : code;
    } else if (fromKind == 1 && toKind == 3) {
        kept = code == 13 ? 12 : code;
    }
    // The item keeps its text: the same code in the new list.
    const std::span<const int> codes = CodesOfKind(toKind);
    const auto found = std::find(codes.begin(), codes.end(), kept);
    return found != codes.end() ? static_cast<int>(found - codes.begin()) : IndexOfCode(toKind, kept);
}

} // namespace mc_event_time
