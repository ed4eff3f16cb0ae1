// The one place the map pages may fetch from: the map host named by CORVANE_MAP_HOST ("host:port",
// "[v6]:port" too). Pages are based on it and every other address is refused.
#pragma once

#include <QUrl>
#include <optional>

// http://host:port/ of CORVANE_MAP_HOST; nullopt when it is unset or names no host and port.
std::optional<QUrl> MapHostBaseUrl();
std::optional<QUrl> MapHostBaseUrl(const QString& hostPort);

// Whether a page may make the request: data, blob and about addresses, and http or https on the
// map host's own host and port. Everything else (another host, port or scheme) is refused.
bool IsMapHostRequest(const QUrl& request, const QUrl& mapHost);
