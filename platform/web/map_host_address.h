// Where the map pages get their tiles, and the only addresses they may fetch. Tiles come from the
// public tiles of 地理院地図 unless a tile host is named: CORVANE_MAP_HOST first (tests and offline
// tile servers), then the "[MAPH]" line of pcvc.ini. A named host is "host:port" (plain HTTP,
// "[v6]:port" too) or a whole base address "http(s)://host[:port]/path/"; under its base it serves
// the same layer folders as 地理院地図 (std/, seamlessphoto/, pale/ with {z}/{x}/{y} below them).
// Everything else a page uses comes from the program itself, through its own scheme.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The program's own scheme: corvane://lib/... serves the installed script libraries and the
// pages' small generated files (see page_library.h); the pages themselves are based on it.
inline constexpr char kProgramScheme[] = "corvane";
// The public tiles of 地理院地図.
inline constexpr char kDefaultTileBase[] = "https://cyberjapandata.gsi.go.jp/xyz/";

// The tile base a named host gives (ending in "/"); nullopt when the text names no host.
std::optional<QUrl> MapHostBaseUrl(const QString& text);

// The tile host named in pcvc.ini; an empty text names none.
void SetMapHostSetting(const QString& text);

// The tile base in force: CORVANE_MAP_HOST when set, else the pcvc.ini setting, else the public
// tiles. nullopt when the host named first is not an address: the map is then not offered rather
// than fetched from somewhere the user did not name.
std::optional<QUrl> MapHostBaseUrl();

// The host and port a tile base is reached on (the scheme's port when it names none).
struct TileHostPort {
    QString host;
    int port = 0;
};
TileHostPort MapHostPort(const QUrl& tileBase);

// Whether a page may make the request: the program's own scheme, data, blob and about addresses,
// and http or https on the tile host's own host and port. Everything else is refused.
bool IsMapHostRequest(const QUrl& request, const QUrl& tileBase);
