#include "app/commands/play_list_order.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace play_list_order_test {

// Event records 0 to 5 of model 22 with the numbers their captions show in brackets.
const std::map<WORD, std::string> kBrackets = {{0, "0012"}, {1, "7"},   {2, "abc"},
                                               {3, "12"},   {4, " -3"}, {5, "40"}};

CString CaptionOf(WORD record) {
    return CString(
        ("2024/01/01 00:00:0" + std::to_string(record) + " [" + kBrackets.at(record) + "]").c_str());
}

long KeyOf(WORD record) {
    return PlayListKey(kBrackets.at(record).c_str());
}

std::vector<WORD> Records(const std::vector<PlayListEntry>& list) {
    std::vector<WORD> out;
    for (const PlayListEntry& e : list) {
        out.push_back(e.record);
    }
    return out;
}

TEST(PlayListOrder, KeysAsTheCLibraryReadsThem) {
    EXPECT_EQ(PlayListKey("0012"), 12);
    EXPECT_EQ(PlayListKey("abc"), 0);
    EXPECT_EQ(PlayListKey(" -3x"), -3);
    EXPECT_EQ(PlayListKey(""), 0);
}

TEST(PlayListOrder, FourOrdersAndBackToTheFirst) {
    // The play list holds records 5, 0, 1, 3 and 4 in the order they were ticked (record 2 not).
    std::vector<PlayListEntry> list;
    for (WORD record : {5, 0, 1, 3, 4}) {
        list.push_back({CaptionOf(record), record});
    }
    BYTE order = 0;
    std::vector<std::vector<WORD>> seen;
    for (int press = 0; press < 5; ++press) {
        list = OrderPlayList(list, order, 6, KeyOf, CaptionOf);
        seen.push_back(Records(list));
        order = NextPlayListOrder(order);
    }
    // Ascending by key (equal keys 12 and 12 keep their order: 0 before 3), descending, then by
    // record index descending and ascending.
    EXPECT_EQ(seen[0], (std::vector<WORD>{4, 1, 0, 3, 5}));
    EXPECT_EQ(seen[1], (std::vector<WORD>{5, 0, 3, 1, 4}));
    EXPECT_EQ(seen[2], (std::vector<WORD>{5, 4, 3, 1, 0}));
    EXPECT_EQ(seen[3], (std::vector<WORD>{0, 1, 3, 4, 5}));
    EXPECT_EQ(seen[4], seen[0]);
    // The rebuilt orders take each record's caption again.
    for (const PlayListEntry& e : list) {
        EXPECT_EQ(e.caption, CaptionOf(e.record));
    }
    EXPECT_EQ(order, 1);
}

} // namespace play_list_order_test
