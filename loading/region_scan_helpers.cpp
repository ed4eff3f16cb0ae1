/*
 * Classifies kinds and names and picks fields out of raw records for the sector scans, which also
 * poll here for cancel. The history helpers parse the caller's bytes afresh on each call and keep
 * nothing between calls.
 */
#include "loading/region_scan_helpers.h"

#include "platform/core/app_messages.h"
#include "records/log_records.h"
#include "records/sensor_block.h"

int CRegionScanCancel::Poll() const {
    // The hook runs first, so a cancel it posts can be seen by this same poll.
    if (m_hook) {
        m_hook();
    }
    return PollCancelMessage();
}

// Writes result only when stopping; otherwise the caller's value stays.
bool CRegionScanCancel::Stopped(BYTE& result) const {
    const int poll = Poll();
    if (poll == kPollContinue) {
        return false;
    }
    result = static_cast<BYTE>(poll);
    return true;
}

BYTE RegionClassOfKind(BYTE kind) {
    switch (kind) {
    case 1:
    case 4:
        return 1;
    case 2:
    case 3:
    case 5:
        return 2;
    default:
        return 0;
    }
}

// Compares just the first three characters; shorter or unlisted names get 52.
int ModelNumberFromSecondName(const CString& secondName) {
    const CString code = secondName.Left(3);
    if (code == "QDS") {
        return 53;
    }
    if (code == "QDQ" || code == "QTB") {
        return 51;
    }
    if (code == "QDT") {
        return 58;
    }
    if (code == "QDU") {
        return 59;
    }
    return 52;
}

// Levels count from 1: level 1 reads kUIntC, level 5 kUInt464. Callers must stay within 1 to 5.
DWORD FrameBackPointer(const CSensorBlock& block, int level) {
    static constexpr int kOffsets[] = {CSensorBlock::kUIntC, CSensorBlock::kUInt452, CSensorBlock::kUInt456,
                                       CSensorBlock::kUInt460, CSensorBlock::kUInt464};
    return block.GetUInt(kOffsets[level - 1]);
}

DWORD LogBackPointer(const CLogRecord& record, int level) {
    static constexpr int kOffsets[] = {CLogRecord::kSecondSectorNumber, CLogRecord::kBackPointer2,
                                       CLogRecord::kBackPointer3, CLogRecord::kBackPointer4,
                                       CLogRecord::kBackPointer5};
    return record.GetUInt(kOffsets[level - 1]);
}

bool IsHistoryHalf(std::span<const BYTE> half) {
    CHistoryRecord history;
    history.Parse(half);
    // Both tags must match, so a half with only its head intact is rejected.
    return history.GetHeadTag() == log_tags::kHistoryHead && history.GetTailTag() == log_tags::kHistoryTail;
}

// Doesn't check the tags; IsHistoryHalf does that.
DWORD AreaWordOf(std::span<const BYTE> half) {
    CHistoryRecord history;
    history.Parse(half);
    return history.GetAreaWord();
}
