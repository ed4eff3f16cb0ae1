/*
 * Passes web addresses and file paths as URL strings to the opener that an atomic pointer holds,
 * the desktop's unless another was set.
 */
#include "platform/ui/links.h"

#include "platform/core/paths.h"

#include <QDesktopServices>
#include <QUrl>
#include <atomic>

namespace {

class DesktopOpener : public ILinkOpener {
public:
    bool Open(const std::string& url) override {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    }
};

DesktopOpener g_desktop;
std::atomic<ILinkOpener*> g_opener{&g_desktop};

} // namespace

bool CLinks::OpenWebPage(const char* url) {
    return url != nullptr && g_opener.load()->Open(url);
}

bool CLinks::OpenFile(const CString& path) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(ToNativePath(path.ToUtf8())));
    return g_opener.load()->Open(url.toString(QUrl::FullyEncoded).toStdString());
}

ILinkOpener* CLinks::SetOpener(ILinkOpener* opener) {
    // The opener is held by plain pointer and not owned, so it must outlive its use here.
    return g_opener.exchange(opener != nullptr ? opener : &g_desktop);
}
