// CDateTimeCtrl: a date or time picker (DTS_TIMEFORMAT for times) holding a CTime in local time.
// The user's changes reach the parent as DTN_DATETIMECHANGE; the program's changes notify nothing.
#pragma once

#include "platform/core/ctime.h"
#include "platform/ui/wnd.h"

constexpr DWORD GDT_ERROR = 0xFFFFFFFF;
constexpr DWORD GDT_VALID = 0;
constexpr DWORD GDT_NONE = 1;

class CDateTimeCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    DWORD GetTime(CTime& timeDest) const;
    // False for a null time or one outside the range.
    BOOL SetTime(const CTime* pTimeNew);
    BOOL SetRange(const CTime* pMinRange, const CTime* pMaxRange);
    // A display format with the system's letters (yyyy, MM, dd, HH, H, mm, ss, 'text').
    BOOL SetFormat(const char* pstrFormat);

protected:
    bool AcceptsWidget(QWidget* widget) const override;
};
