// What the region builders of the card, of backup images and of PC copies share: the cancel check
// of their long loops (with a hook through which tests post a cancel at a chosen check), the region
// class of a recorded area's kind byte, and the model that a copy's settings text stands for.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <functional>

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
