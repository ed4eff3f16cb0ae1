#include "loading/duration_text.h"

CString DurationText(std::int64_t seconds) {
    if (seconds >= 60) {
        return CStringFormat("%lld", static_cast<long long>((seconds + 30) / 60)) + CString::FromUtf8("分");
    }
    return CStringFormat("%lld", static_cast<long long>(seconds % 60)) + CString::FromUtf8("秒");
}

std::int64_t RecordingSeconds(std::int64_t clockSeconds, std::int64_t frames, int perSecond) {
    if (perSecond <= 0 || frames <= 0) {
        return clockSeconds;
    }
    const std::int64_t counted = (frames + perSecond / 2) / perSecond;
    return counted >= clockSeconds && counted <= clockSeconds + 1 ? counted : clockSeconds;
}
