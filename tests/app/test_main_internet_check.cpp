#include "app/internet_check.h"
#include "platform/web/map_host_address.h"
#include "tests/app/test_main_support.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace main_internet_check_test {

using test_app::LoopbackServer;
using test_app::ScopedEnv;

TEST(InternetCheckParsing, HostAndPortFromTheSettingAndTheProxy) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        int port;
    } hosts[] = {
        {"maps.example:443", true, "maps.example", 443},
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"[::1]:80", true, "::1", 80},
        {"maps.example", false, "", 0},
        {"maps.example:", false, "", 0},
        {":80", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:8o", false, "", 0},
        {"a:b:80", false, "", 0},
    };
    for (const Case& c : hosts) {
        const auto parsed = ParseHostPort(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(parsed->host, c.host) << c.text;
            EXPECT_EQ(parsed->port, c.port) << c.text;
        }
    }
    struct Proxy {
        const char* value;
        bool valid;
        const char* host;
        int port;
    } proxies[] = {
        {"http://proxy.lan:3128/", true, "proxy.lan", 3128},
        {"http://user:secret@proxy.lan:8080", true, "proxy.lan", 8080},
        {"proxy.lan:3128", true, "proxy.lan", 3128},
        {"http://proxy.lan/", false, "", 0}, // no port: no proxy
        {"", false, "", 0},
    };
    for (const Proxy& p : proxies) {
        const auto parsed = ParseProxy(p.value);
        ASSERT_EQ(parsed.has_value(), p.valid) << p.value;
        if (p.valid) {
            EXPECT_EQ(parsed->host, p.host) << p.value;
            EXPECT_EQ(parsed->port, p.port) << p.value;
        }
    }
}

// Each check runs with the map host and the proxy set by the test alone.
class InternetCheck : public ::testing::Test {
protected:
    ScopedEnv mapHost_{"CORVANE_MAP_HOST", nullptr};
    ScopedEnv proxy_{"http_proxy", nullptr};
    ScopedEnv upperProxy_{"HTTP_PROXY", nullptr};
    ScopedEnv secureProxy_{"https_proxy", nullptr};
    ScopedEnv upperSecureProxy_{"HTTPS_PROXY", nullptr};

    static std::string Address(int port) { return "127.0.0.1:" + std::to_string(port); }
};

TEST_F(InternetCheck, AMapSwitchedOffOrANamedHostThatIsNoAddressIsOfflineAtOnce) {
    for (const char* value : {"off", "not a host", "https://user@tiles.example.test/"}) {
        SCOPED_TRACE(value);
        setenv("CORVANE_MAP_HOST", value, 1);
        EXPECT_FALSE(CheckInternetConnection());
    }
}

TEST_F(InternetCheck, TheTileHostOfTheSettingIsAskedAndTheVariableComesFirst) {
    LoopbackServer tiles(LoopbackServer::Reply::Silent);
    const std::string unused = Address(LoopbackServer::UnusedPort());
    SetMapHostSetting(QString::fromStdString("http://" + Address(tiles.Port()) + "/xyz/"));
    EXPECT_TRUE(CheckInternetConnection());
    setenv("CORVANE_MAP_HOST", unused.c_str(), 1);
    EXPECT_FALSE(CheckInternetConnection());
    unsetenv("CORVANE_MAP_HOST");
    SetMapHostSetting(QString::fromStdString(unused));
    EXPECT_FALSE(CheckInternetConnection());
    SetMapHostSetting("");
}

TEST_F(InternetCheck, AnHttpsTileHostIsAskedThroughTheProxysTunnel) {
    LoopbackServer proxy(LoopbackServer::Reply::HttpOk);
    setenv("https_proxy", ("http://" + Address(proxy.Port()) + "/").c_str(), 1);
    setenv("CORVANE_MAP_HOST", "https://tiles.example.invalid/xyz/", 1);
    EXPECT_TRUE(CheckInternetConnection());
    EXPECT_EQ(proxy.Request(), "CONNECT tiles.example.invalid:443 HTTP/1.0\r\n\r\n");
}

TEST_F(InternetCheck, DirectConnectionDecidesWithoutProxy) {
    LoopbackServer host(LoopbackServer::Reply::Silent);
    setenv("CORVANE_MAP_HOST", Address(host.Port()).c_str(), 1);
    EXPECT_TRUE(CheckInternetConnection());
    setenv("CORVANE_MAP_HOST", Address(LoopbackServer::UnusedPort()).c_str(), 1);
    EXPECT_FALSE(CheckInternetConnection());
}

TEST_F(InternetCheck, ProxyIsAskedForTheMapHostsPage) {
    LoopbackServer proxy(LoopbackServer::Reply::HttpOk);
    setenv("http_proxy", ("http://" + Address(proxy.Port()) + "/").c_str(), 1);
    // The map host itself is never reached: only the proxy answers.
    setenv("CORVANE_MAP_HOST", "maps.example.invalid:8080", 1);
    EXPECT_TRUE(CheckInternetConnection());
    EXPECT_EQ(proxy.Request(), "GET http://maps.example.invalid:8080/index.html HTTP/1.0\r\n\r\n");
}

TEST_F(InternetCheck, ProxyThatClosesOrCannotBeReachedLeavesTheDecisionToTheDirectConnection) {
    LoopbackServer host(LoopbackServer::Reply::Silent);
    const std::string reachable = Address(host.Port());
    const std::string unreachable = Address(LoopbackServer::UnusedPort());
    {
        LoopbackServer proxy(LoopbackServer::Reply::Close);
        setenv("http_proxy", Address(proxy.Port()).c_str(), 1);
        setenv("CORVANE_MAP_HOST", reachable.c_str(), 1);
        EXPECT_TRUE(CheckInternetConnection());
        setenv("CORVANE_MAP_HOST", unreachable.c_str(), 1);
        EXPECT_FALSE(CheckInternetConnection());
    }
    setenv("http_proxy", Address(LoopbackServer::UnusedPort()).c_str(), 1);
    setenv("CORVANE_MAP_HOST", reachable.c_str(), 1);
    EXPECT_TRUE(CheckInternetConnection());
}

TEST_F(InternetCheck, RunsOnAWorkerAndKeepsItsResult) {
    LoopbackServer host(LoopbackServer::Reply::Silent);
    setenv("CORVANE_MAP_HOST", Address(host.Port()).c_str(), 1);
    CReachabilityCheck check;
    check.Start();
    ASSERT_TRUE(check.Wait(INFINITE));
    ASSERT_TRUE(check.Result().has_value());
    EXPECT_TRUE(*check.Result());

    setenv("CORVANE_MAP_HOST", "off", 1);
    CReachabilityCheck offline;
    offline.Start();
    ASSERT_TRUE(offline.Wait(INFINITE));
    EXPECT_EQ(offline.Result(), std::optional<bool>(false));
}

TEST(WebViewRuntime, ThePageEngineIsAlwaysBuiltIn) {
    EXPECT_TRUE(IsWebView2RuntimeInstalled());
}

} // namespace main_internet_check_test
