// The two checks that decide whether the online map is offered: whether the tile host can be
// reached, and whether a page engine is present. The host asked is the one that will serve the
// tiles (platform/web/map_host_address.h: CORVANE_MAP_HOST, the pcvc.ini setting, or the public
// tiles of 地理院地図), through the proxy of http_proxy (https_proxy for an https host) when one is
// set; with the map switched off ("off") the answer is "offline" at once, without a connection.
#pragma once

#include "platform/core/thread.h"
#include "platform/core/types.h"

#include <memory>
#include <optional>
#include <string>

// Blocking check with short time-outs; never call it on the user-interface thread (see
// CReachabilityCheck).
bool CheckInternetConnection();

// True when the program has a page engine for the map (Qt WebEngine, always built in).
bool IsWebView2RuntimeInstalled();

// A host and port from "host:port" ("[v6]:port" too); nullopt when the text names none.
struct HostPort {
    std::string host;
    int port = 0;
};
std::optional<HostPort> ParseHostPort(const std::string& text);
// The proxy of an http_proxy value ("http://user@proxy:3128/" and the like); nullopt when the
// value is empty or names no port, so that no proxy is used.
std::optional<HostPort> ParseProxy(const std::string& value);

// Runs CheckInternetConnection on a worker thread. The owner asks for the result when it needs
// it, or has a message posted to a window when the check ends (wParam 1 reachable, 0 not).
class CReachabilityCheck {
public:
    CReachabilityCheck();
    ~CReachabilityCheck();
    CReachabilityCheck(const CReachabilityCheck&) = delete;
    CReachabilityCheck& operator=(const CReachabilityCheck&) = delete;

    void Start();
    // The result once the check has ended.
    std::optional<bool> Result() const;
    // Posts message to window when the check ends, or at once when it already has.
    void NotifyWhenDone(HWND window, UINT message);
    // Waits for the end of the check; false when the time ran out first.
    bool Wait(DWORD timeoutMs) const;

private:
    struct State;
    std::shared_ptr<State> state_;
    CWinThread thread_;
};
