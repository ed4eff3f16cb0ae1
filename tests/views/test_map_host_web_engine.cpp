// The map host on Qt WebEngine (built only with it): the main map page loads from a loopback map
// host and asks for its map script with the key right after "key=".
#ifdef CORVANE_WEB_ENGINE

#include "tests/views/views_test_support.h"
#include "views/map_host.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Answers every request with a small script and keeps the request lines.
class LoopbackMapHost {
public:
    LoopbackMapHost() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this]() {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket]() {
                    const QByteArray request = socket->readAll();
                    requests.append(request.left(request.indexOf("\r\n")));
                    const QByteArray body = "window.mapScriptLoaded = true;";
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/javascript\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 Port() const { return server_.serverPort(); }
    QList<QByteArray> requests;

private:
    QTcpServer server_;
};

TEST(MapHostWebEngine, MainPageLoadsFromTheMapHostWithTheKeyInItsScriptAddress) {
    LoopbackMapHost mapHost;
    ASSERT_NE(mapHost.Port(), 0);
    qputenv("CORVANE_MAP_HOST", "127.0.0.1:" + QByteArray::number(mapHost.Port()));
    views_test::OwnerWindow owner;
    owner.ShowWindow(SW_SHOW);
    CMapHost host;
    ASSERT_TRUE(host.Create(owner.m_hWnd));
    const QByteArray expected =
        "GET /map/leaflet.js?key=" + QByteArray(host.m_strKey.ToUtf8().c_str()) + " HTTP/1.1";
    // Bounded so that an engine that never starts fails the test instead of hanging it.
    QDeadlineTimer deadline(30000);
    while (!mapHost.requests.contains(expected) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(host.m_bPageLoaded, 1);
    EXPECT_TRUE(mapHost.requests.contains(expected)) << mapHost.requests.join(" | ").toStdString();
    host.Close();
    qunsetenv("CORVANE_MAP_HOST");
}

} // namespace

#endif
