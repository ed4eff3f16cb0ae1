// CSectorMemo: the sectors a listing has read, kept by file and position so that the same sector
// is not read from the card twice in one listing. The area walks of the list passes read the
// start and end headers and the first and last frame blocks of every area; the entry checks after
// them read most of these sectors again. While the memo is on, every whole sector read from a file
// is kept (up to a bound, beyond which reads simply go to the file), and a read of a kept sector
// is answered from the memo. The memo holds file contents, not card sectors: whatever region
// table maps a card sector to a file position, the bytes there are the same for one listing.
#pragma once

#include "platform/core/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class CSectorMemo {
public:
    static constexpr std::size_t kSectorBytes = 512;
    // The most sectors kept at once (32 MiB of sector bytes): the four sectors of each of 16,000
    // areas.
    static constexpr std::size_t kDefaultLimit = 65536;

    explicit CSectorMemo(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // Starts keeping and serving sectors; a memo that was on starts empty.
    void Begin();
    // Keeps serving the sectors it holds but keeps no more.
    void Hold() { keeping_ = false; }
    // Forgets every sector and stops.
    void End();
    bool IsOn() const { return on_; }
    std::size_t GetSize() const { return sectors_.size(); }

    // Copies the kept sector of file at position into sector (kSectorBytes bytes); false when the
    // memo is off or does not hold it.
    bool Serve(std::string_view file, std::uint64_t position, BYTE* sector);
    // Keeps the sector of file at position (while on and below the bound).
    void Keep(std::string_view file, std::uint64_t position, const BYTE* sector);

private:
    struct Key {
        std::uint32_t file = 0;
        std::uint64_t position = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::uint64_t>()(key.position * 0x9E3779B97F4A7C15ULL ^ key.file);
        }
    };
    // The number of a file's path, given to it when it has none yet.
    std::uint32_t FileNumber(std::string_view file);

    std::size_t limit_;
    bool on_ = false;
    bool keeping_ = false;
    std::unordered_map<std::string, std::uint32_t> files_;
    // The file of the last look-up: reads come in runs from one file.
    std::string lastFile_;
    std::uint32_t lastNumber_ = 0;
    std::unordered_map<Key, std::array<BYTE, kSectorBytes>, KeyHash> sectors_;
};
