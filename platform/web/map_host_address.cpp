#include "platform/web/map_host_address.h"

#include <QByteArray>
#include <QString>

std::optional<QUrl> MapHostBaseUrl(const QString& hostPort) {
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

std::optional<QUrl> MapHostBaseUrl() {
    const QByteArray value = qgetenv("CORVANE_MAP_HOST");
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return MapHostBaseUrl(QString::fromUtf8(value));
}

bool IsMapHostRequest(const QUrl& request, const QUrl& mapHost) {
    const QString scheme = request.scheme().toLower();
    if (scheme == "data" || scheme == "blob" || scheme == "about") {
        return true;
    }
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    const int defaultPort = scheme == "https" ? 443 : 80;
    return request.host().compare(mapHost.host(), Qt::CaseInsensitive) == 0 &&
           request.port(defaultPort) == mapHost.port(80);
}
