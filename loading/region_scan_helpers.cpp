#include "loading/region_scan_helpers.h"

#include "platform/core/app_messages.h"

int CRegionScanCancel::Poll() const {
    if (m_hook) {
        m_hook();
    }
    return PollCancelMessage();
}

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
