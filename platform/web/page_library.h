// What the program serves the map pages under its own scheme (corvane://lib/...): the installed
// script libraries (Debian's libjs-leaflet and libjs-openlayers under /usr/share/javascript), and
// two small files it makes itself: tiles.js, which tells the pages their tile base, and logo.svg,
// the tile provider's mark on the report map. Nothing a page runs comes from the network.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

struct PageLibraryFile {
    QByteArray mimeType;
    QByteArray body;
};

// Where the script libraries are installed.
inline constexpr char kScriptLibraryRoot[] = "/usr/share/javascript";

// The reply to a request of the program's scheme: leaflet/... and openlayers/... from the library
// folders under root, tiles.js and logo.svg made here. nullopt for any other address, a path that
// climbs out of its folder, or a file that is not there.
std::optional<PageLibraryFile> ServePageLibrary(const QUrl& request, const QUrl& tileBase,
                                                const QString& root = QString::fromLatin1(kScriptLibraryRoot));

// The text of tiles.js: the tile base as a script string.
QByteArray TilesScript(const QUrl& tileBase);
