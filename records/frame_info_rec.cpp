/*
 * Fills the sub-record from raw bytes and computes values from its fields. Both parse routes end
 * in Derive, which stores position and speed, whereas frame time, frame interval and trigger word
 * are worked out from the current fields at each call. A field changed through a setter therefore
 * leaves the stored position and speed as they were until the next successful parse.
 */
#include "records/frame_info_rec.h"

#include "records/datum.h"

#include <algorithm>

std::optional<std::size_t> CFrameInfoRec::Parse(std::span<const BYTE> buffer, std::size_t offset) {
    const std::optional<std::size_t> next = fields_.Parse(buffer, offset, nullptr);
    if (next) {
        Derive();
    }
    return next;
}

std::optional<std::size_t> CFrameInfoRec::ParseWithSum(std::span<const BYTE> buffer, std::size_t offset,
                                                       WORD& sum) {
    const std::optional<std::size_t> next = fields_.Parse(buffer, offset, &sum);
    if (next) {
        Derive();
    }
    return next;
}

void CFrameInfoRec::Derive() {
    // The height word is taken as thousandths of a metre.
    const CWgs84Position position = TokyoToWgs84(GetRawLatitude(), GetRawLongitude(), GetHeight() * 0.001);
    latitude_ = position.latitude;
    longitude_ = position.longitude;
    speedKmh_ = GetSpeedValue() * kKmhPerSpeedUnit;
}

CDateTimeWF CFrameInfoRec::GetFrameTime() const {
    const CDateTimeWF& stamp = GetTimeStamp();
    CDateTimeWF result = stamp;
    const std::span<const BYTE> bytes = stamp.GetBytes();
    // Only the first six bytes decide, so a stamp with nothing but a frame number still takes the
    // second date-time.
    if (std::any_of(bytes.begin(), bytes.begin() + 6, [](BYTE b) { return b != 0; })) {
        return result;
    }
    const WORD rate = GetFrameRate();
    // Frame number 35 at rate 30 becomes 5.
    const BYTE frame = rate != 0 ? static_cast<BYTE>(stamp.GetFrameNumber() % rate) : 0;
    std::copy_n(GetSecondDateTime().GetBytes().begin(), 6, result.GetBytes().begin());
    result.SetFrameNumber(frame);
    return result;
}

DWORD CFrameInfoRec::GetFrameIntervalMs() const {
    const DWORD rate = GetFrameRate();
    if (rate == 0) {
        return 0;
    }
    switch (GetRateUnit()) {
    case 2:
        return 1000 / (rate * 60);
    case 3:
        return 1000 / (rate * 3600);
    default:
        // Integer division drops the fraction: rate 30 gives 33, and a rate above 1000 gives 0.
        return 1000 / rate;
    }
}

// Bits 24 to 31 stay zero, so the result never has kNumberedTriggerBit: bytes 0x01, 0x30 and 0x00
// give 0x3001.
DWORD CFrameInfoRec::GetTriggerWord() const {
    return static_cast<DWORD>(GetByte(kTriggerWord0)) | static_cast<DWORD>(GetByte(kTriggerWord1)) << 8 |
           static_cast<DWORD>(GetByte(kTriggerWord2)) << 16;
}
