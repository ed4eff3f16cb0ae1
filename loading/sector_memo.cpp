#include "loading/sector_memo.h"

#include <cstring>

void CSectorMemo::Begin() {
    End();
    on_ = true;
    keeping_ = true;
}

void CSectorMemo::End() {
    on_ = false;
    keeping_ = false;
    // Swapped with empty maps, so that the memory of a large listing goes at once.
    std::unordered_map<std::string, std::uint32_t>().swap(files_);
    lastFile_.clear();
    std::unordered_map<Key, std::array<BYTE, kSectorBytes>, KeyHash>().swap(sectors_);
}

std::uint32_t CSectorMemo::FileNumber(std::string_view file) {
    if (!files_.empty() && file == lastFile_) {
        return lastNumber_;
    }
    lastFile_.assign(file);
    const auto found = files_.find(lastFile_);
    if (found != files_.end()) {
        lastNumber_ = found->second;
    } else {
        lastNumber_ = static_cast<std::uint32_t>(files_.size());
        files_.emplace(lastFile_, lastNumber_);
    }
    return lastNumber_;
}

bool CSectorMemo::Serve(std::string_view file, std::uint64_t position, BYTE* sector) {
    if (!on_ || sectors_.empty()) {
        return false;
    }
    const auto found = sectors_.find(Key{FileNumber(file), position});
    if (found == sectors_.end()) {
        return false;
    }
    std::memcpy(sector, found->second.data(), kSectorBytes);
    return true;
}

void CSectorMemo::Keep(std::string_view file, std::uint64_t position, const BYTE* sector) {
    if (!on_ || !keeping_ || sectors_.size() >= limit_) {
        return;
    }
    std::array<BYTE, kSectorBytes>& kept = sectors_[Key{FileNumber(file), position}];
    std::memcpy(kept.data(), sector, kSectorBytes);
}
