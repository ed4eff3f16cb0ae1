/*
 * Puts a Qt date and time editor behind a picker control that exchanges CTime values in local
 * time. CreateDateTimeWidget chooses the display format from the style and sends
 * DTN_DATETIMECHANGE to the parent when the editor's value changes while its quiet flag is down.
 * SetTime and SetRange raise that flag around their own changes, which is how the user's edits are
 * told from the program's. The methods reach the editor through Picker and answer failure when
 * there is none.
 */
#include "platform/ui/date_time_ctrl.h"

#include "platform/ui/control_widgets.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_handle.h"

#include <QDateTimeEdit>
#include <QTimeZone>

namespace ui_detail {

namespace {

class DateTimeWidget : public WndWidget<QDateTimeEdit> {
public:
    explicit DateTimeWidget(QWidget* parent) : WndWidget<QDateTimeEdit>(parent) {}
    // Up while the program sets a value or a range. The signal is sent from inside Qt's setters,
    // so raising the flag before the call and lowering it after is enough.
    bool quiet = false;
};

} // namespace

QWidget* CreateDateTimeWidget(const ControlParams& params, QWidget* parent) {
    auto* picker = new DateTimeWidget(parent);
    picker->setTimeSpec(Qt::LocalTime);
    // Compared as a whole, because a date picker may have one of the bits of DTS_TIMEFORMAT
    // without being a time picker.
    if ((params.style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) {
        picker->setDisplayFormat(QStringLiteral("H:mm:ss"));
    } else if ((params.style & DTS_LONGDATEFORMAT) != 0) {
        picker->setDisplayFormat(QStringLiteral("yyyy'年'M'月'd'日'"));
    } else {
        picker->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    picker->setCalendarPopup((params.style & DTS_UPDOWN) == 0 &&
                             (params.style & DTS_TIMEFORMAT) != DTS_TIMEFORMAT);
    // Set before the signal is connected, so the starting value notifies nobody.
    picker->setDateTime(QDateTime::currentDateTime());
    QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, picker, [picker]() {
        if (!picker->quiet) {
            NMHDR hdr;
            NotifyParent(picker, &hdr, DTN_DATETIMECHANGE);
        }
    });
    return picker;
}

} // namespace ui_detail

using ui_detail::DateTimeWidget;

namespace {

DateTimeWidget* Picker(const CWnd* wnd) {
    return dynamic_cast<DateTimeWidget*>(wnd->GetWidget());
}

QDateTime ToDateTime(const CTime& time) {
    return QDateTime::fromSecsSinceEpoch(time.GetTime(), Qt::LocalTime);
}

} // namespace

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControlWindow(ControlClass::DateTime, "", dwStyle, rect, pParentWnd, nID);
}

bool CDateTimeCtrl::AcceptsWidget(QWidget* widget) const {
    return dynamic_cast<DateTimeWidget*>(widget) != nullptr;
}

DWORD CDateTimeCtrl::GetTime(CTime& timeDest) const {
    DateTimeWidget* picker = Picker(this);
    if (picker == nullptr) {
        return GDT_ERROR;
    }
    const QDateTime value = picker->dateTime();
    const QDate d = value.date();
    const QTime t = value.time();
    // The fields the user sees, read back as local time.
    timeDest = CTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    return GDT_VALID;
}

BOOL CDateTimeCtrl::SetTime(const CTime* pTimeNew) {
    DateTimeWidget* picker = Picker(this);
    if (picker == nullptr || pTimeNew == nullptr || pTimeNew->GetTime() == 0) {
        return FALSE;
    }
    const QDateTime value = ToDateTime(*pTimeNew);
    // The displayed sections decide, not the creation style, so a format given to SetFormat counts
    // here as well. The range test further down is not reached for a time of day.
    if ((picker->displayedSections() & QDateTimeEdit::DateSections_Mask) == 0) {
        // A time picker holds a time of day; Qt keeps its date fixed, so only the time is set.
        picker->quiet = true;
        picker->setTime(value.time());
        picker->quiet = false;
        return TRUE;
    }
    // A value outside the range is refused and the old one kept, so the caller learns of it
    // instead of finding the picker at a limit.
    if (value < picker->minimumDateTime() || value > picker->maximumDateTime()) {
        return FALSE;
    }
    picker->quiet = true;
    picker->setDateTime(value);
    picker->quiet = false;
    return TRUE;
}

BOOL CDateTimeCtrl::SetRange(const CTime* pMinRange, const CTime* pMaxRange) {
    DateTimeWidget* picker = Picker(this);
    if (picker == nullptr) {
        return FALSE;
    }
    // Narrowing the range can move the current value to a limit, which would otherwise be reported
    // as the user's change. A null pointer removes the limit on its side.
    picker->quiet = true;
    if (pMinRange != nullptr) {
        picker->setMinimumDateTime(ToDateTime(*pMinRange));
    } else {
        picker->clearMinimumDateTime();
    }
    if (pMaxRange != nullptr) {
        picker->setMaximumDateTime(ToDateTime(*pMaxRange));
    } else {
        picker->clearMaximumDateTime();
    }
    picker->quiet = false;
    return TRUE;
}

BOOL CDateTimeCtrl::SetFormat(const char* pstrFormat) {
    DateTimeWidget* picker = Picker(this);
    if (picker == nullptr || pstrFormat == nullptr) {
        return FALSE;
    }
    // The letters mean the same to Qt except the morning/afternoon mark.
    QString format = ToQString(CString(pstrFormat));
    // For example "hh:mm tt" becomes "hh:mm AP".
    format.replace(QStringLiteral("tt"), QStringLiteral("AP"));
    picker->setDisplayFormat(format);
    return TRUE;
}
