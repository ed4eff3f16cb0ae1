// Cancels a zero fill from its progress window at a chosen chunk, without racing the fill: the
// fill waits at that chunk until the user's cancel has reached its thread, so the cancel is seen
// before the chunk is written however fast or slow the machine is.
#pragma once

#include "platform/core/block_devices.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace settings_test {

class ZeroFillCanceller {
public:
    // The number of sectors the fill clears between two cancel checks.
    static constexpr std::uint64_t kChunkSectors = 20480;

    // cancelAt: the first sector of the chunk before which the cancel is clicked.
    explicit ZeroFillCanceller(std::uint64_t cancelAt);
    // Lets a fill that still waits go on and stops the watch, should the progress window never
    // have shown.
    ~ZeroFillCanceller();
    ZeroFillCanceller(const ZeroFillCanceller&) = delete;
    ZeroFillCanceller& operator=(const ZeroFillCanceller&) = delete;

    // Roots for the dialog under test, carrying the hook that holds the fill.
    SystemRoots Roots();
    // Watches for the progress window: once the fill waits at the chunk, clicks its cancel button
    // and lets the fill go on. Call before the save that starts the fill.
    void Arm();
    // The chunks the fill came to, by first sector.
    std::vector<std::uint64_t> ChunksReached() const;
    // The cancel was clicked while the fill waited.
    bool Cancelled() const;

private:
    // Shared with the hook and the watch, which may outlive the canceller in a failing test.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::uint64_t> reached;
        bool waiting = false;
        bool released = false;
        bool cancelled = false;
        void Release();
    };

    const std::uint64_t cancelAt_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The files under a folder (paths relative to it) with their sizes: a save that stopped wrote
// no side file beside the card.
std::map<std::string, std::uintmax_t> FilesUnder(const std::string& folder);

} // namespace settings_test
