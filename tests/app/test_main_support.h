// Helpers of the main window's tests: environment variables set for one test, and a loopback TCP
// server that stands for the map host or an HTTP proxy.
#pragma once

#include "tests/fixtures/scoped_env.h"

#include <memory>
#include <string>

namespace test_app {

using ScopedEnv = fixtures::ScopedEnv;

// A server on 127.0.0.1 with a port of its own. Silent accepts nothing itself (the kernel completes
// connections); HttpOk reads each request and answers "HTTP/1.0 200 OK"; Close reads each request
// and closes without a word.
class LoopbackServer {
public:
    enum class Reply { Silent, HttpOk, Close };

    explicit LoopbackServer(Reply reply);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }
    // The last request the server read (HttpOk and Close), once a client has sent one.
    std::string Request();

    // A loopback port that nothing listens on.
    static int UnusedPort();

private:
    struct State;
    std::shared_ptr<State> state_;
    int port_ = 0;
};

} // namespace test_app
