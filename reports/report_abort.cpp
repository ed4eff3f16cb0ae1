/*
 * Ends the dialog with kResultAborted and returns 0 as the result.
 */
#include "reports/report_abort.h"

LRESULT EndReportDialogOnAbort(CDialog& dialog) {
    dialog.EndDialog(kResultAborted);
    return 0;
}
