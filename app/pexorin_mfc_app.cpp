#include "app/pexorin_mfc_app.h"

#include "app/pexorin_mfc_dlg.h"
#include "platform/core/cstring.h"
#include "platform/ui/prompt_service.h"
#include "platform/web/page_view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

CPexorin_MFCApp theApp;

namespace {

// The single-instance lock (and its file) is named after the product.
constexpr const char* kInstanceLockName = "Corvane";

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

CPexorin_MFCApp::CPexorin_MFCApp() = default;

CPexorin_MFCApp::~CPexorin_MFCApp() = default;

BOOL CPexorin_MFCApp::InitInstance() {
    m_nExitCode = 0;
    switch (m_instanceLock.Acquire(kInstanceLockName)) {
    case CSingleInstanceLock::Result::AlreadyRunning:
        AfxMessageBox(CString::FromUtf8("Corvaneはすでに起動しています。"), MB_OK);
        m_nExitCode = 1;
        return FALSE;
    case CSingleInstanceLock::Result::Failed:
        // Without a lock file a second copy cannot be kept out, but this one still runs.
        std::fprintf(stderr, "Corvane: the single-instance lock %s cannot be taken: %s\n",
                     CSingleInstanceLock::LockFilePath(kInstanceLockName).c_str(),
                     std::strerror(m_instanceLock.Error()));
        break;
    case CSingleInstanceLock::Result::Acquired:
        break;
    }
    CPexorin_MFCDlg dlg;
    dlg.SetStartSource(m_strStartSource);
    m_pMainWnd = &dlg;
    if (dlg.DoModal() == -1) {
        m_nExitCode = 1;
    }
    m_pMainWnd = nullptr;
    return FALSE;
}

int CPexorin_MFCApp::ExitInstance() {
    // The map page closed with the main window is deleted only from an event loop, and none runs
    // after the window's: it goes now, before the page engine's profile goes with the application.
    ReleaseClosedPageViews();
    m_instanceLock.Release();
    return m_nExitCode;
}

bool CPexorin_MFCApp::HasDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') {
        const bool needsServer =
            std::strncmp(platform, "xcb", 3) == 0 || std::strncmp(platform, "wayland", 7) == 0;
        if (!needsServer) {
            return true;
        }
    }
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

const char* CPexorin_MFCApp::NoDisplayMessage() {
    return "Corvane needs a graphical display, and none is set (DISPLAY and WAYLAND_DISPLAY are empty).\n"
           "Start it from a desktop session, or under a virtual display:\n"
           "    xvfb-run -a bash scripts/run.sh\n";
}
