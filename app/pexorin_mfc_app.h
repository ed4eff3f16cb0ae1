// CPexorin_MFCApp: the application object. It refuses to run while another copy of the program
// runs, then runs the main window modally; the program ends when that window closes. A data source
// named on the command line is opened as soon as the window shows.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/single_instance.h"
#include "platform/ui/ui_types.h"

class CWnd;

class CPexorin_MFCApp {
public:
    CPexorin_MFCApp();
    virtual ~CPexorin_MFCApp();
    CPexorin_MFCApp(const CPexorin_MFCApp&) = delete;
    CPexorin_MFCApp& operator=(const CPexorin_MFCApp&) = delete;

    // Runs the program: always FALSE, so that the program ends after the main window's modal run
    // (or after refusing to run a second time).
    virtual BOOL InitInstance();
    // Gives up the single-instance guard; answers the program's exit code: 0 after a normal run,
    // 1 when the program was refused or its window could not be made.
    virtual int ExitInstance();

    // The main window while it runs.
    CWnd* m_pMainWnd = nullptr;
    // The card, card image or folder to open at start (code page 932); empty for none.
    CString m_strStartSource;

    // Whether a graphical display can be reached: an explicit Qt platform other than xcb and
    // wayland (offscreen, vnc, ...) needs none, otherwise DISPLAY or WAYLAND_DISPLAY must be set.
    static bool HasDisplay();
    // What the program says on a machine without a display, before it ends.
    static const char* NoDisplayMessage();

private:
    CSingleInstanceLock m_instanceLock;
    int m_nExitCode = 0;
};

// The one application object of the program.
extern CPexorin_MFCApp theApp;
