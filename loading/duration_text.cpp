/*
 * Formats a length as whole minutes or plain seconds: 119 gives 1分, 59 gives 59秒.
 */
#include "loading/duration_text.h"

CString DurationText(std::int64_t seconds) {
    if (seconds >= 60) {
        return CStringFormat("%lld", static_cast<long long>(seconds / 60)) + CString::FromUtf8("分");
    }
    return CStringFormat("%lld", static_cast<long long>(seconds % 60)) + CString::FromUtf8("秒");
}
