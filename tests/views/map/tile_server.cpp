/*
 * Answers tile requests on a loopback port with one-colour PNGs and gives map tests their grid
 * maths, pixel comparison, bounded wait and host override. A request is gathered per connection,
 * parsed in Answer, coloured by the test's callback and encoded once per colour by TileBytes.
 * Sockets are served by Qt signals, so replies leave only while the test's event loop runs, as it
 * does inside WaitFor.
 */
#include "tests/views/map/tile_server.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <cmath>
#include <cstdlib>

namespace map_test {

TileServer::TileServer(std::function<QColor(const Tile&)> colourOf) : colourOf_(std::move(colourOf)) {
    // No port is given, so the system picks a free one, which Port() reports.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this]() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // A request can arrive in pieces; the lambda's shared buffer keeps them until the
            // blank line ends the headers.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer]() {
                buffer->append(socket->readAll());
                // One request a connection: the reply closes it.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                Answer(socket, buffer->left(end));
                buffer->clear();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QByteArray TileServer::HostPort() const {
    return "127.0.0.1:" + QByteArray::number(Port());
}

QByteArray TileServer::TileBytes(const QColor& colour) {
    // A new key starts as an empty array, which marks a colour not yet encoded. QBuffer then
    // writes straight into the map's entry.
    QByteArray& png = pngs_[colour.rgb()];
    if (png.isEmpty()) {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(colour);
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        tile.save(&out, "PNG");
    }
    return png;
}

void TileServer::Answer(QTcpSocket* socket, const QByteArray& request) {
    const QByteArray line = request.left(request.indexOf("\r\n") < 0 ? request.size() : request.indexOf("\r\n"));
    requests.append(line);
    const QList<QByteArray> words = line.split(' ');
    QByteArray body;
    if (words.size() >= 2 && words[0] == "GET") {
        const QList<QByteArray> parts = words[1].split('/');
        // "", layer, z, x, "y.png"
        if (parts.size() == 5) {
            Tile tile;
            tile.layer = parts[1];
            bool zOk = false;
            bool xOk = false;
            bool yOk = false;
            tile.z = parts[2].toInt(&zOk);
            tile.x = parts[3].toInt(&xOk);
            tile.y = parts[4].left(parts[4].indexOf('.')).toInt(&yOk);
            // The callback is asked only when all three numbers parse; otherwise the invalid
            // colour leaves the body empty, which becomes the 404.
            const QColor colour = zOk && xOk && yOk ? colourOf_(tile) : QColor();
            if (colour.isValid()) {
                body = TileBytes(colour);
            }
        }
    }
    const QByteArray status = body.isEmpty() ? "404 Not Found" : "200 OK";
    const QByteArray reading = allowReading ? "Access-Control-Allow-Origin: *\r\n" : "";
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n" + reading + "Connection: close\r\n\r\n" + body);
    // Qt sends what is still queued for writing before it closes the connection.
    socket->disconnectFromHost();
}

Tile TileOf(double latitude, double longitude, int zoom) {
    const double n = std::ldexp(1.0, zoom);
    const double rad = latitude * M_PI / 180.0;
    Tile tile;
    tile.z = zoom;
    // Columns count from longitude -180: at zoom 1, longitude 0 gives 0.5 * 2, column 1.
    tile.x = static_cast<int>(std::floor((longitude + 180.0) / 360.0 * n));
    // Web Mercator rows count from the north; the equator at zoom 1 is row 1.
    tile.y = static_cast<int>(std::floor((1.0 - std::asinh(std::tan(rad)) / M_PI) / 2.0 * n));
    return tile;
}

void TileCentre(int z, int x, int y, double* latitude, double* longitude) {
    // Inverse of TileOf at the tile's middle: tile 0/0/0 gives latitude 0, longitude 0.
    const double n = std::ldexp(1.0, z);
    *longitude = (x + 0.5) / n * 360.0 - 180.0;
    *latitude = std::atan(std::sinh(M_PI * (1.0 - 2.0 * (y + 0.5) / n))) * 180.0 / M_PI;
}

bool Near(QRgb pixel, QColor expected, int tolerance) {
    return std::abs(qRed(pixel) - expected.red()) <= tolerance &&
           std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

QString Describe(QRgb pixel) {
    return QString("rgb(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            // Asked once more, since the last batch of events may have met the condition.
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// qgetenv gives an empty array for an unset variable too, so had_ records which it was.
ScopedMapHost::ScopedMapHost(const QByteArray& value)
    : old_(qgetenv("CORVANE_MAP_HOST")), had_(qEnvironmentVariableIsSet("CORVANE_MAP_HOST")) {
    qputenv("CORVANE_MAP_HOST", value);
}

ScopedMapHost::~ScopedMapHost() {
    if (had_) {
        qputenv("CORVANE_MAP_HOST", old_);
    } else {
        qunsetenv("CORVANE_MAP_HOST");
    }
}

} // namespace map_test
