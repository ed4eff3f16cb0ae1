/*
 * Turns a trackbar notification into a count; an unknown code returns position unchanged.
 */
#include "app/extract_count.h"

#include "platform/ui/ui_types.h"

#include <algorithm>

int ExtractCountAfterScroll(UINT code, int position, int thumbPosition, int pageSize) {
    int count = position;
    switch (code) {
    case TB_LINEUP:
        count = std::max(count, kMinExtractCount);
        break;
    case TB_LINEDOWN:
        count = std::min(count, kMaxExtractCount);
        break;
    case TB_PAGEUP:
        // Clamping catches a page that passes the end: position 4 with pageSize 10 gives -6, which
        // becomes 1.
        count = std::max(count - pageSize, kMinExtractCount);
        break;
    case TB_PAGEDOWN:
        count = std::min(count + pageSize, kMaxExtractCount);
        break;
    case TB_THUMBPOSITION:
    case TB_THUMBTRACK:
        // The carried position is taken as it is, without clamping.
        count = thumbPosition;
        break;
    case TB_TOP:
        count = kMinExtractCount;
        break;
    case TB_BOTTOM:
        count = kMaxExtractCount;
        break;
    default:
        break;
    }
    return count;
}
