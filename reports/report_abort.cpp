#include "reports/report_abort.h"

LRESULT EndReportDialogOnAbort(CDialog& dialog) {
    dialog.EndDialog(kReportAborted);
    return 0;
}
