// What the map tests share: a loopback HTTP tile server with generated PNG tiles of known colours,
// the place of a position on the tile grid, pixel checks and waits bounded so that an engine that
// never answers fails a test instead of hanging it.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QTcpServer>
#include <functional>
#include <map>

namespace map_test {

// One tile of the grid: layer folder, zoom, column and row.
struct Tile {
    QByteArray layer;
    int z = 0;
    int x = 0;
    int y = 0;
};

// Serves GET /<layer>/<z>/<x>/<y>.png (or .jpg) as a PNG of one colour, chosen per tile by
// colourOf; every request line is kept. Anything else, and a tile whose colour is not valid, gets
// 404.
class TileServer {
public:
    explicit TileServer(std::function<QColor(const Tile&)> colourOf);
    quint16 Port() const { return server_.serverPort(); }
    // "127.0.0.1:port", as CORVANE_MAP_HOST names it.
    QByteArray HostPort() const;
    // The request lines so far ("GET /std/14/1/2.png HTTP/1.1").
    QList<QByteArray> requests;
    // Whether the answers let pages of other origins read them.
    bool allowReading = false;

private:
    void Answer(class QTcpSocket* socket, const QByteArray& request);
    QByteArray TileBytes(const QColor& colour);

    QTcpServer server_;
    std::function<QColor(const Tile&)> colourOf_;
    std::map<QRgb, QByteArray> pngs_;
};

// The tile that holds a position, and the position at the middle of a tile.
Tile TileOf(double latitude, double longitude, int zoom);
void TileCentre(int z, int x, int y, double* latitude, double* longitude);

// Whether two colours differ by at most tolerance in each channel.
bool Near(QRgb pixel, QColor expected, int tolerance);
QString Describe(QRgb pixel);

// Processes events until done answers true or timeoutMs have passed; answers done's last word.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

// Sets up what the real engine needs in a test run and puts CORVANE_MAP_HOST back afterwards.
class ScopedMapHost {
public:
    explicit ScopedMapHost(const QByteArray& value);
    ~ScopedMapHost();

private:
    QByteArray old_;
    bool had_;
};

} // namespace map_test
