#include "platform/ui/command_fault.h"

#include "platform/ui/prompt_service.h"

#include <utility>

namespace {

// Set and read on the user-interface thread only.
CommandFaultHandler& Handler() {
    static CommandFaultHandler handler;
    return handler;
}

} // namespace

CommandFaultHandler SetCommandFaultHandler(CommandFaultHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

void ReportCommandFault(CWnd& window, const std::exception& fault) {
    // A handler that fails in turn must not take the program with it either.
    try {
        if (const CommandFaultHandler& handler = Handler()) {
            handler(window, fault);
        } else {
            AfxMessageBox(fault.what(), MB_OK | MB_ICONERROR);
        }
    } catch (const std::exception&) {
    }
}
