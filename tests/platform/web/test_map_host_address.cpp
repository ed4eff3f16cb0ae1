// Where the map's tiles come from (the public tiles, or the host named by CORVANE_MAP_HOST or the
// pcvc.ini setting) and which addresses a map page may fetch: the program's own scheme and the
// tile host, nothing else.
#include "platform/web/map_host_address.h"

#include <gtest/gtest.h>

namespace {

// A bare host needs a port from 1 to 65535 and becomes an http base; a full http or https address
// may leave the port out. Accepted bases end in a slash, added where the text has none, so that
// tile paths can be appended. User names, queries, other schemes and an empty host are refused.
TEST(MapHostAddress, HostAndPortBecomeTheBaseOfThePages) {
    struct Case {
        const char* text;
        const char* base; // null: none
    } const cases[] = {
        {"127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"maps.example.test:80", "http://maps.example.test:80/"},
        {"[::1]:9000", "http://[::1]:9000/"},
        {"127.0.0.1", nullptr},
        {"127.0.0.1:", nullptr},
        {":8080", nullptr},
        {"127.0.0.1:0", nullptr},
        {"127.0.0.1:65536", nullptr},
        {"127.0.0.1:80x", nullptr},
        {"[::1:9000", nullptr},
        {"", nullptr},
        {"off", nullptr},
        {"https://tiles.example.test/xyz", "https://tiles.example.test/xyz/"},
        {"http://127.0.0.1:8080/gsi/", "http://127.0.0.1:8080/gsi/"},
        {"https://tiles.example.test", "https://tiles.example.test/"},
        {"https://tiles.example.test/xyz/?k=1", nullptr},
        {"https://user@tiles.example.test/", nullptr},
        {"ftp://tiles.example.test/", nullptr},
        {"file:///srv/tiles/", nullptr},
        {"https:///xyz/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> base = MapHostBaseUrl(QString::fromUtf8(c.text));
        if (c.base == nullptr) {
            // The streamed text is evaluated only when the expectation fails, which is when base
            // holds a value, so the dereference never meets an empty optional.
            EXPECT_FALSE(base.has_value()) << base->toString().toStdString();
        } else {
            ASSERT_TRUE(base.has_value());
            EXPECT_EQ(base->toString().toStdString(), c.base);
        }
    }
}

TEST(MapHostAddress, OnlyTheMapHostsOwnHostAndPortAreFetched) {
    // Dereferenced without a check, so this address has to be one that the table of the first test
    // accepts.
    const QUrl mapHost = *MapHostBaseUrl("127.0.0.1:8080");
    struct Case {
        const char* url;
        bool allowed;
    } const cases[] = {
        {"http://127.0.0.1:8080/map/leaflet.js?key=abc", true},
        {"https://127.0.0.1:8080/tiles/road/14/1/2.png", true},
        {"HTTP://127.0.0.1:8080/x", true},
        {"data:image/png;base64,AAAA", true},
        {"about:blank", true},
        {"http://127.0.0.1:8081/x", false},
        {"http://127.0.0.1/x", false},
        {"http://127.0.0.2:8080/x", false},
        {"http://maps.example.test:8080/x", false},
        {"http://127.0.0.1.evil.test:8080/x", false},
        {"ws://127.0.0.1:8080/x", false},
        {"file:///etc/passwd", false},
        {"ftp://127.0.0.1:8080/x", false},
        {"corvane://lib/leaflet/leaflet.js?key=abc", true},
        {"https://cyberjapandata.gsi.go.jp/xyz/std/14/1/2.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsMapHostRequest(QUrl(c.url), mapHost), c.allowed);
    }
    // A map host on port 80 also matches addresses that leave the port out.
    const QUrl plain = *MapHostBaseUrl("maps.example.test:80");
    EXPECT_TRUE(IsMapHostRequest(QUrl("http://maps.example.test/x"), plain));
    // Without a port https means 443, which is not the 80 of this map host.
    EXPECT_FALSE(IsMapHostRequest(QUrl("https://maps.example.test/x"), plain));
}

// The variable and the setting both belong to the whole process, so the test clears them first and
// walks through the sources from the weakest to the strongest.
TEST(MapHostAddress, TheVariableComesBeforeTheSettingWhichComesBeforeThePublicTiles) {
    qunsetenv("CORVANE_MAP_HOST");
    SetMapHostSetting("");
    ASSERT_TRUE(MapHostBaseUrl().has_value());
    EXPECT_EQ(MapHostBaseUrl()->toString().toStdString(), "https://cyberjapandata.gsi.go.jp/xyz/");
    SetMapHostSetting("tiles.lan:8080");
    EXPECT_EQ(MapHostBaseUrl()->toString().toStdString(), "http://tiles.lan:8080/");
    qputenv("CORVANE_MAP_HOST", "127.0.0.1:9000");
    EXPECT_EQ(MapHostBaseUrl()->toString().toStdString(), "http://127.0.0.1:9000/");
    // A host that is named but is no address switches the map off; it never falls back to the
    // public tiles.
    qputenv("CORVANE_MAP_HOST", "off");
    // The setting still names tiles.lan:8080 here, so an unusable variable also hides a usable
    // setting.
    EXPECT_FALSE(MapHostBaseUrl().has_value());
    qunsetenv("CORVANE_MAP_HOST");
    // With the variable gone the setting decides again, and an unusable one gives no base either.
    SetMapHostSetting("no host here");
    EXPECT_FALSE(MapHostBaseUrl().has_value());
    // The setting outlives the test; this puts it back to the state the test started from, for
    // tests that run later in the same process.
    SetMapHostSetting("");
}

TEST(MapHostAddress, ThePublicTilesAreFetchedOnlyFromTheirOwnHostOverHttps) {
    // Built from the constant and not from MapHostBaseUrl(), so the result does not depend on the
    // variable or the setting.
    const QUrl publicTiles(QString::fromLatin1(kDefaultTileBase));
    struct Case {
        const char* url;
        bool allowed;
    } const cases[] = {
        {"https://cyberjapandata.gsi.go.jp/xyz/std/14/14553/6451.png", true},
        {"https://cyberjapandata.gsi.go.jp:443/xyz/pale/1/1/1.png", true},
        {"http://cyberjapandata.gsi.go.jp/xyz/std/1/1/1.png", false},
        {"https://maps.gsi.go.jp/development/ichiran.html", false},
        {"https://unpkg.com/leaflet/dist/leaflet.js", false},
        {"corvane://lib/openlayers/OpenLayers.js", true},
    };
    // The plain http address is refused by its port: it defaults to 80, while the https base
    // stands for 443. Writing :443 out changes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsMapHostRequest(QUrl(c.url), publicTiles), c.allowed);
    }
    const TileHostPort hostPort = MapHostPort(publicTiles);
    EXPECT_EQ(hostPort.host.toStdString(), "cyberjapandata.gsi.go.jp");
    // The base names no port, so this one has to come from the https scheme.
    EXPECT_EQ(hostPort.port, 443);
    EXPECT_EQ(MapHostPort(*MapHostBaseUrl("127.0.0.1:8080")).port, 8080);
}

} // namespace
