// What becomes of an exception that a command or notification handler lets out (a card read
// that fails deep inside a dialog a command opened). Qt's event loop, which called the handler,
// cannot carry an exception: one that leaves a handler ends the program. The layer's dispatch
// therefore ends it at the handler and hands it to the program's fault handler, which tells the
// user; the window and the dialogs around it stay as they are.
#pragma once

#include <exception>
#include <functional>

class CWnd;

using CommandFaultHandler = std::function<void(CWnd& window, const std::exception& fault)>;

// Sets the handler the dispatch calls (on the user-interface thread) and answers the one it
// replaces. Without one, a box shows the exception's own text.
CommandFaultHandler SetCommandFaultHandler(CommandFaultHandler handler);

// Called by the dispatch with the window whose handler threw.
void ReportCommandFault(CWnd& window, const std::exception& fault);
