#include "platform/web/page_library.h"

#include "platform/web/map_host_address.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// The library folders a page may read, by their first path segment.
constexpr const char* kLibraries[] = {"leaflet", "openlayers"};

// Files larger than this are no script library of ours.
constexpr qint64 kLargestFile = 16 * 1024 * 1024;

QByteArray MimeTypeOf(const QString& path) {
    struct Type {
        const char* suffix;
        const char* mime;
    };
    static constexpr Type kTypes[] = {
        {".js", "text/javascript"}, {".css", "text/css"},  {".png", "image/png"},
        {".gif", "image/gif"},      {".svg", "image/svg+xml"}, {".jpg", "image/jpeg"},
    };
    for (const Type& t : kTypes) {
        if (path.endsWith(QLatin1String(t.suffix), Qt::CaseInsensitive)) {
            return t.mime;
        }
    }
    return "application/octet-stream";
}

// A JavaScript string literal of the text: every character outside plain ASCII letters, digits
// and a few address characters is escaped, so no address can end the string or the script.
QByteArray ScriptString(const QString& text) {
    static const QByteArray kPlain = ":/.-_~%[]@!$&()*+,;=?#";
    QByteArray out = "\"";
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool plain = u < 128 && ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                                       (u >= '0' && u <= '9') || kPlain.contains(static_cast<char>(u)));
        if (plain) {
            out += static_cast<char>(u);
        } else {
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        }
    }
    return out + "\"";
}

// The tile provider's mark: a small plate with its name, drawn as the report map's logo.
QByteArray LogoSvg() {
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"32\" viewBox=\"0 0 48 32\">"
                      "<rect x=\"0.5\" y=\"0.5\" width=\"47\" height=\"31\" rx=\"4\" fill=\"#ffffff\" "
                      "fill-opacity=\"0.85\" stroke=\"#2f6e3b\"/>"
                      "<text x=\"24\" y=\"21\" font-size=\"12\" text-anchor=\"middle\" fill=\"#2f6e3b\" "
                      "font-family=\"sans-serif\">") +
           QString::fromUtf8("地理院").toUtf8() + "</text></svg>";
}

} // namespace

QByteArray TilesScript(const QUrl& tileBase) {
    return "var kTileBase = " + ScriptString(tileBase.toString(QUrl::FullyEncoded)) + ";\n";
}

std::optional<PageLibraryFile> ServePageLibrary(const QUrl& request, const QUrl& tileBase, const QString& root) {
    if (request.scheme().compare(kProgramScheme, Qt::CaseInsensitive) != 0 ||
        request.host().compare("lib", Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const QString path = request.path(QUrl::FullyDecoded);
    if (path == "/tiles.js") {
        return PageLibraryFile{"text/javascript", TilesScript(tileBase)};
    }
    if (path == "/logo.svg") {
        return PageLibraryFile{"image/svg+xml", LogoSvg()};
    }
    // The script both map pages share, embedded beside them.
    if (path == "/control_tips.js") {
        QFile script(QStringLiteral(":/corvane/text/control_tips.js"));
        if (!script.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return PageLibraryFile{"text/javascript", script.readAll()};
    }
    const QStringList segments = path.split('/', Qt::SkipEmptyParts);
    if (segments.size() < 2 || segments.contains("..") || segments.contains(".") || path.contains('\\') ||
        path.contains(QChar(0))) {
        return std::nullopt;
    }
    bool known = false;
    for (const char* library : kLibraries) {
        known = known || segments.front() == QLatin1String(library);
    }
    if (!known) {
        return std::nullopt;
    }
    const QString file = root + '/' + segments.join('/');
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > kLargestFile) {
        return std::nullopt;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return PageLibraryFile{MimeTypeOf(file), in.readAll()};
}
