/*
 * Ends the given dialog and answers its message with 0.
 */
#include "app/progress/end_dialog_on_abort.h"

LRESULT EndDialogOnAbort(CDialog& dialog) {
    dialog.EndDialog(kClosedByRequestResult);
    return 0;
}
