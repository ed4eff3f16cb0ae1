#include "tests/app/test_main_support.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace test_app {

namespace {

// A listening socket on 127.0.0.1 with a port chosen by the kernel.
int Listen(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("listen");
    }
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

struct LoopbackServer::State {
    int listener = -1;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable received;
    bool done = false;
    std::string request;
};

LoopbackServer::LoopbackServer(Reply reply) : state_(std::make_shared<State>()) {
    state_->listener = Listen(&port_);
    if (reply == Reply::Silent) {
        return;
    }
    state_->worker = std::thread([state = state_, reply]() {
        // Serves one client after the other until the listener is shut down.
        for (;;) {
            const int client = ::accept(state->listener, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            std::string request;
            char buffer[512];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(n));
            }
            if (reply == Reply::HttpOk) {
                const char answer[] = "HTTP/1.0 200 OK\r\n\r\n";
                ::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
            }
            ::close(client);
            std::lock_guard lock(state->mutex);
            state->request = request;
            state->done = true;
            state->received.notify_all();
        }
    });
}

LoopbackServer::~LoopbackServer() {
    // Shutting the listener down wakes an accept that no client came for.
    ::shutdown(state_->listener, SHUT_RDWR);
    if (state_->worker.joinable()) {
        state_->worker.join();
    }
    ::close(state_->listener);
}

std::string LoopbackServer::Request() {
    std::unique_lock lock(state_->mutex);
    state_->received.wait(lock, [this]() { return state_->done; });
    return state_->request;
}

int LoopbackServer::UnusedPort() {
    int port = 0;
    const int fd = Listen(&port);
    ::close(fd);
    return port;
}

} // namespace test_app
