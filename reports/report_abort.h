// The answer of the report dialogs and the preview to the application-wide close request
// (kMsgCloseDialogs, sent when the loaded source's drive goes away): the dialog ends with 4, and a
// report dialog whose preview ended so ends itself with 4 as well.
#pragma once

#include "platform/core/job_codes.h"
#include "platform/ui/dialog.h"

LRESULT EndReportDialogOnAbort(CDialog& dialog);
