/*
 * Turns the text that names a tile host into a base URL and decides which page requests may go
 * out. The first source that is not empty settles the base, so a malformed one gives nullopt and
 * does not fall through to the next. Text is parsed as a whole address or as host and port, and
 * both forms give a path ending in "/". The setting is shared under a mutex, while the environment
 * is read on each call.
 */
#include "platform/web/map_host_address.h"

#include <QByteArray>
#include <mutex>

namespace {

std::mutex g_settingMutex;
QString g_setting;

int DefaultPort(const QString& scheme) {
    return scheme.compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// "host:port" as plain HTTP.
std::optional<QUrl> FromHostPort(const QString& hostPort) {
    // The last colon splits the text, so "[::1]:8080" gives "[::1]" and 8080; a result of 0 means
    // the host is empty.
    const qsizetype colon = hostPort.lastIndexOf(':');
    if (colon <= 0) {
        return std::nullopt;
    }
    QString host = hostPort.left(colon);
    if (host.startsWith('[') != host.endsWith(']')) {
        return std::nullopt;
    }
    if (host.startsWith('[')) {
        host = host.mid(1, host.size() - 2);
    }
    bool number = false;
    const int port = hostPort.mid(colon + 1).toInt(&number);
    if (!number || port <= 0 || port > 65535 || host.isEmpty()) {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme("http");
    url.setHost(host);
    url.setPort(port);
    url.setPath("/");
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// "http(s)://host[:port][/path]": the path becomes a folder, query and fragment are refused.
std::optional<QUrl> FromAddress(const QString& text) {
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty() ||
        url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    url.setScheme(scheme);
    QString path = url.path();
    if (!path.endsWith('/')) {
        path += '/';
    }
    url.setPath(path);
    return url;
}

} // namespace

std::optional<QUrl> MapHostBaseUrl(const QString& text) {
    const QString trimmed = text.trimmed();
    // Tested first because QUrl would read "localhost:8080" as a scheme named localhost.
    if (trimmed.contains("://")) {
        return FromAddress(trimmed);
    }
    return FromHostPort(trimmed);
}

void SetMapHostSetting(const QString& text) {
    std::lock_guard<std::mutex> lock(g_settingMutex);
    g_setting = text.trimmed();
}

std::optional<QUrl> MapHostBaseUrl() {
    // A variable holding only spaces still counts as named: it trims to nothing and yields
    // nullopt.
    const QByteArray variable = qgetenv("CORVANE_MAP_HOST");
    if (!variable.isEmpty()) {
        return MapHostBaseUrl(QString::fromUtf8(variable));
    }
    QString setting;
    {
        std::lock_guard<std::mutex> lock(g_settingMutex);
        setting = g_setting;
    }
    if (!setting.isEmpty()) {
        return MapHostBaseUrl(setting);
    }
    return QUrl(QString::fromLatin1(kDefaultTileBase));
}

TileHostPort MapHostPort(const QUrl& tileBase) {
    return TileHostPort{tileBase.host(), tileBase.port(DefaultPort(tileBase.scheme()))};
}

bool IsMapHostRequest(const QUrl& request, const QUrl& tileBase) {
    const QString scheme = request.scheme().toLower();
    if (scheme == kProgramScheme || scheme == "data" || scheme == "blob" || scheme == "about") {
        return true;
    }
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    return request.host().compare(tileBase.host(), Qt::CaseInsensitive) == 0 &&
           request.port(DefaultPort(scheme)) == tileBase.port(DefaultPort(tileBase.scheme()));
}
