// Which addresses a map page may fetch: only the map host named by CORVANE_MAP_HOST.
#include "platform/web/map_host_address.h"

#include <gtest/gtest.h>

namespace {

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> base = MapHostBaseUrl(QString::fromUtf8(c.text));
        if (c.base == nullptr) {
            EXPECT_FALSE(base.has_value()) << base->toString().toStdString();
        } else {
            ASSERT_TRUE(base.has_value());
            EXPECT_EQ(base->toString().toStdString(), c.base);
        }
    }
}

TEST(MapHostAddress, OnlyTheMapHostsOwnHostAndPortAreFetched) {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsMapHostRequest(QUrl(c.url), mapHost), c.allowed);
    }
    // A map host on port 80 also matches addresses that leave the port out.
    const QUrl plain = *MapHostBaseUrl("maps.example.test:80");
    EXPECT_TRUE(IsMapHostRequest(QUrl("http://maps.example.test/x"), plain));
    EXPECT_FALSE(IsMapHostRequest(QUrl("https://maps.example.test/x"), plain));
}

TEST(MapHostAddress, WithoutTheVariableThereIsNoMapHost) {
    qunsetenv("CORVANE_MAP_HOST");
    EXPECT_FALSE(MapHostBaseUrl().has_value());
    qputenv("CORVANE_MAP_HOST", "127.0.0.1:8080");
    ASSERT_TRUE(MapHostBaseUrl().has_value());
    EXPECT_EQ(MapHostBaseUrl()->port(), 8080);
    qunsetenv("CORVANE_MAP_HOST");
}

} // namespace
