// What the region builders of the card, of backup images and of PC copies share: the cancel check
// of their long loops (with a hook through which tests post a cancel at a chosen check), the region
// class of a recorded area's kind byte, the model that a copy's settings text stands for, and the
// back pointers and history halves their searches step by.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <functional>
#include <span>

class CLogRecord;
class CSensorBlock;

// Most headers of one header group (one per camera) that the searches step over.
constexpr int kMaxGroupHeaders = 8;

class CRegionScanCancel {
public:
    // Looks at the calling thread's queue without removing anything: kPollContinue, or
    // kResultCancelled / kResultAborted for the job's cancel and abort messages. The hook runs first.
    int Poll() const;
    // True when Poll gives cancel or abort; result then holds 2 or 4.
    bool Stopped(BYTE& result) const;
    void SetHook(std::function<void()> hook) { m_hook = std::move(hook); }

private:
    std::function<void()> m_hook;
};

// 1 (normal) for kinds 1 and 4, 2 (event) for kinds 2, 3 and 5, 0 for any other kind.
BYTE RegionClassOfKind(BYTE kind);

// The model a copy without a known model code belongs to, by the first three characters of its
// second name: "QDS" 53, "QDQ" and "QTB" 51, "QDT" 58, "QDU" 59, anything else 52.
int ModelNumberFromSecondName(const CString& secondName);

// The back pointer of a frame block at a level 1 to 5 (block bytes 448, 452, 456, 460, 464).
DWORD FrameBackPointer(const CSensorBlock& block, int level);

// The back pointer of a log record at a level 1 to 5 (record bytes 178, 182, 186, 190, 194).
DWORD LogBackPointer(const CLogRecord& record, int level);

// Whether a half sector holds a history record: its head and tail tags.
bool IsHistoryHalf(std::span<const BYTE> half);

// The area word of the history record in a half sector.
DWORD AreaWordOf(std::span<const BYTE> half);
