/*
 * Checks, from a table of trackbar scroll codes, the count that ExtractCountAfterScroll gives for
 * each.
 */
#include "app/extract_count.h"
#include "platform/ui/ui_types.h"

#include <gtest/gtest.h>

namespace extract_count_test {

TEST(ExtractCount, FollowsTheTrackbarWithinOneToFifty) {
    struct Case {
        UINT code;
        int position;
        // Decides the count only in the two TB_THUMB rows; the others pass 0.
        int thumb;
        int count;
    } cases[] = {
        {TB_LINEUP, 1, 0, 1},                                  // a line-up step at 1 keeps 1
        {TB_LINEUP, 7, 0, 7},        {TB_LINEDOWN, 50, 0, 50}, // a line-down step at 50 keeps 50
        {TB_PAGEDOWN, 49, 0, 50},                              // page down to 49 gives 50
        {TB_PAGEDOWN, 20, 0, 22},    {TB_PAGEUP, 2, 0, 1},           {TB_PAGEUP, 20, 0, 18},
        {TB_THUMBTRACK, 20, 33, 33}, {TB_THUMBPOSITION, 20, 12, 12}, {TB_TOP, 20, 0, 1},
        {TB_BOTTOM, 20, 0, 50},      {TB_ENDTRACK, 20, 0, 20},
    };
    for (const Case& c : cases) {
        // The 2 is the page step: 20 pages to 22 or 18, while 49 + 2 = 51 is held to 50 and 2 - 2
        // = 0 to 1.
        EXPECT_EQ(ExtractCountAfterScroll(c.code, c.position, c.thumb, 2), c.count)
            << "code " << c.code << " at " << c.position;
    }
}

} // namespace extract_count_test
