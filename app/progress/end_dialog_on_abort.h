// The answer of the maintenance, settings and small tool dialogs to the application-wide close
// request (kMsgCloseDialogs, sent when the loaded source's drive goes away): the dialog ends at
// once with 2306, whatever it was doing. Each such dialog maps the message to a handler that
// calls this.
#pragma once

#include "platform/ui/dialog.h"

// The result of a dialog closed by the close request (the number of the request itself).
constexpr int kClosedByRequestResult = 0x902;

LRESULT EndDialogOnAbort(CDialog& dialog);
