/*
 * Finds out whether the tile host answers, and can do so on a worker thread.
 * CheckInternetConnection takes the target from the map host setting, asks a configured proxy
 * first, and tries a direct connection when there is no proxy or the proxy settles nothing.
 * CReachabilityCheck and its worker share one State, and its mutex guards the result as well as
 * the window to be told.
 */
#include "app/internet_check.h"

#include "platform/core/window_registry.h"
#include "platform/web/map_host_address.h"
#include "platform/web/page_view.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// A refused or silent host answers within these times, so a check never holds anything up long.
constexpr int kConnectTimeoutMs = 3000;
constexpr int kProxyReplyTimeoutMs = 5000;

// Owns one descriptor, with -1 meaning none. It can be moved but not copied, so a descriptor is
// closed by one object only.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept {
        // Swapping hands the old descriptor to other, whose destructor closes it.
        std::swap(fd_, other.fd_);
        return *this;
    }

    int fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_;
};

bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int n = 0;
    do {
        n = ::poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    // An error or hang-up counts as ready too, so that the caller's next socket call reports the
    // failure instead of the wait running out.
    return n > 0 && (p.revents & (events | POLLERR | POLLHUP)) != 0;
}

// A connected stream socket to the first address of host that accepts within the time-out.
Socket Connect(const HostPort& target) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const std::string port = std::to_string(target.port);
    if (::getaddrinfo(target.host.c_str(), port.c_str(), &hints, &addresses) != 0) {
        return Socket();
    }
    Socket connected;
    for (addrinfo* a = addresses; a != nullptr; a = a->ai_next) {
        // Non-blocking, so that connect returns at once with EINPROGRESS and WaitFor sets the
        // limit. That limit holds for each address separately: two silent addresses take up to 6
        // seconds. Each continue below closes s through its destructor.
        Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!s.IsOpen()) {
            continue;
        }
        if (::connect(s.fd(), a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS || !WaitFor(s.fd(), POLLOUT, kConnectTimeoutMs)) {
                continue;
            }
            // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
                continue;
            }
        }
        connected = std::move(s);
        break;
    }
    ::freeaddrinfo(addresses);
    return connected;
}

// Sends the whole of data, since one send may take only part of it; each round waits for room
// again.
bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        if (!WaitFor(fd, POLLOUT, kConnectTimeoutMs)) {
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the program.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The text of an environment variable, empty when unset.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Reachable and Unreachable settle the check; the other two values lead on to a direct connection.
enum class ProxyAnswer { Reachable, Unreachable, ClosedWithoutReply, NoProxy };

// Asks the proxy for the tile host: a tunnel to an https host, the host's page otherwise. A proxy
// that cannot be reached counts as no proxy.
ProxyAnswer AskProxy(const HostPort& proxy, const HostPort& target, bool https) {
    Socket s = Connect(proxy);
    if (!s.IsOpen()) {
        return ProxyAnswer::NoProxy;
    }
    std::string request;
    if (https) {
        request = "CONNECT " + target.host + ":" + std::to_string(target.port) + " HTTP/1.0\r\n\r\n";
    } else {
        request = "GET http://" + target.host;
        if (target.port != 80) {
            request += ":" + std::to_string(target.port);
        }
        request += "/index.html HTTP/1.0\r\n\r\n";
    }
    if (!SendAll(s.fd(), request) || !WaitFor(s.fd(), POLLIN, kProxyReplyTimeoutMs)) {
        return ProxyAnswer::Unreachable;
    }
    char reply[256];
    ssize_t n = 0;
    do {
        n = ::recv(s.fd(), reply, sizeof reply, 0);
    } while (n < 0 && errno == EINTR);
    // One byte is enough: the reply's status is not looked at, so an error page from the proxy
    // also counts as reachable.
    if (n > 0) {
        return ProxyAnswer::Reachable;
    }
    // A receive error is no answer from the host; a proxy that closed without a word leaves the
    // decision to the direct connection.
    return n == 0 ? ProxyAnswer::ClosedWithoutReply : ProxyAnswer::Unreachable;
}

} // namespace

std::optional<HostPort> ParseHostPort(const std::string& text) {
    std::string host;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        // For "[::1]:8080" close is 4, so the host is the three characters from 1 and the port
        // text starts at 6. The brackets are not part of the host.
        const std::size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        rest = std::string_view(text).substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        // Without brackets a second colon is refused, because the port could not be told from the
        // end of an IPv6 address.
        if (colon == std::string::npos || text.find(':') != colon) {
            return std::nullopt;
        }
        host = text.substr(0, colon);
        rest = std::string_view(text).substr(colon + 1);
    }
    // Five digits at most keep the sum below within 99999, so port cannot overflow before its
    // range is tested.
    if (host.empty() || rest.empty() || rest.size() > 5) {
        return std::nullopt;
    }
    int port = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return HostPort{host, port};
}

std::optional<HostPort> ParseProxy(const std::string& value) {
    std::string text = value;
    if (const std::size_t scheme = text.find("://"); scheme != std::string::npos) {
        text = text.substr(scheme + 3);
    }
    if (const std::size_t slash = text.find('/'); slash != std::string::npos) {
        text = text.substr(0, slash);
    }
    if (const std::size_t at = text.rfind('@'); at != std::string::npos) {
        text = text.substr(at + 1);
    }
    return ParseHostPort(text);
}

bool CheckInternetConnection() {
    // The host that will serve the tiles is the one asked; a tile host that is switched off or is
    // no address leaves the program offline without a connection.
    const std::optional<QUrl> tileBase = MapHostBaseUrl();
    if (!tileBase) {
        return false;
    }
    const TileHostPort hostPort = MapHostPort(*tileBase);
    std::string host = hostPort.host.toStdString();
    const HostPort target{host, hostPort.port};
    const bool https = tileBase->scheme() == "https";
    std::string proxyValue = Env("http_proxy");
    if (proxyValue.empty()) {
        proxyValue = Env("HTTP_PROXY");
    }
    // For an https host the https variables win, lower case first; when both are empty the http
    // proxy chosen above stays in use.
    if (https) {
        const std::string secure = !Env("https_proxy").empty() ? Env("https_proxy") : Env("HTTPS_PROXY");
        if (!secure.empty()) {
            proxyValue = secure;
        }
    }
    if (const std::optional<HostPort> proxy = ParseProxy(proxyValue)) {
        switch (AskProxy(*proxy, target, https)) {
        case ProxyAnswer::Reachable:
            return true;
        case ProxyAnswer::Unreachable:
            return false;
        case ProxyAnswer::ClosedWithoutReply:
        case ProxyAnswer::NoProxy:
            break;
        }
    }
    return Connect(target).IsOpen();
}

bool IsWebView2RuntimeInstalled() {
    return IsPageEngineAvailable();
}

// Held by shared pointer from both sides. A window of 0 means that nobody has asked for a message.
struct CReachabilityCheck::State {
    std::mutex mutex;
    bool done = false;
    bool reachable = false;
    HWND window = 0;
    UINT message = 0;
};

CReachabilityCheck::CReachabilityCheck() : state_(std::make_shared<State>()) {}

CReachabilityCheck::~CReachabilityCheck() {
    // The worker keeps the shared state alive; a window that goes first no longer hears of it.
    std::lock_guard lock(state_->mutex);
    state_->window = 0;
}

void CReachabilityCheck::Start() {
    std::shared_ptr<State> state = state_;
    // The worker captures the state, not this, and runs the slow check before it takes the lock,
    // so Result and NotifyWhenDone are not held up meanwhile.
    const bool started = thread_.Create([state]() -> UINT {
        const bool reachable = CheckInternetConnection();
        std::lock_guard lock(state->mutex);
        state->reachable = reachable;
        state->done = true;
        if (state->window != 0) {
            PostMessage(state->window, state->message, reachable ? 1 : 0, 0);
        }
        return 0;
    });
    if (!started) {
        std::lock_guard lock(state_->mutex);
        // Without a thread the check counts as ended with reachable still false, so that callers
        // do not wait for a result that cannot come.
        state_->done = true;
    }
}

std::optional<bool> CReachabilityCheck::Result() const {
    std::lock_guard lock(state_->mutex);
    return state_->done ? std::optional<bool>(state_->reachable) : std::nullopt;
}

void CReachabilityCheck::NotifyWhenDone(HWND window, UINT message) {
    std::lock_guard lock(state_->mutex);
    if (state_->done) {
        PostMessage(window, message, state_->reachable ? 1 : 0, 0);
        return;
    }
    // Stored under the same lock as the test of done, so the worker cannot finish in between and
    // miss the window.
    state_->window = window;
    state_->message = message;
}

bool CReachabilityCheck::Wait(DWORD timeoutMs) const {
    // With no thread to wait on, the answer depends only on whether a result is already recorded.
    if (!thread_.IsValid()) {
        return Result().has_value();
    }
    return thread_.Wait(timeoutMs) == WAIT_OBJECT_0;
}
