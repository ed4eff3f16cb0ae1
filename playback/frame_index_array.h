// CFrameIndexArray: one per-frame column of the frame decoder's index (a sector, a length, a key
// distance, a sample), filled by the background index workers while the playing thread reads it.
// Every entry is atomic: a writer stores the values of a frame with release order and stores the
// frame's length last, so a reader that acquires a non-zero length also sees the rest of the frame.
// Reads and writes outside the array are refused (a read gives the empty value), never wild.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

template <class T> class CFrameIndexArray {
public:
    CFrameIndexArray() = default;
    CFrameIndexArray(const CFrameIndexArray&) = delete;
    CFrameIndexArray& operator=(const CFrameIndexArray&) = delete;

    // count entries, each value; the previous entries go (no worker may run).
    void Allocate(std::size_t count, T value) {
        entries_ = std::make_unique<std::atomic<T>[]>(count);
        size_ = count;
        Fill(value);
    }
    void Free() {
        entries_.reset();
        size_ = 0;
    }
    void Fill(T value) {
        for (std::size_t i = 0; i < size_; ++i) {
            entries_[i].store(value, std::memory_order_relaxed);
        }
    }

    explicit operator bool() const { return entries_ != nullptr; }
    std::size_t Size() const { return size_; }
    bool Holds(long long i) const { return i >= 0 && static_cast<unsigned long long>(i) < size_; }

    T Get(long long i, T outside = T{}) const {
        return Holds(i) ? entries_[static_cast<std::size_t>(i)].load(std::memory_order_acquire) : outside;
    }
    bool Set(long long i, T value) {
        if (!Holds(i)) {
            return false;
        }
        entries_[static_cast<std::size_t>(i)].store(value, std::memory_order_release);
        return true;
    }
    // Stores value only while the entry is still empty (0): the first writer of a frame wins, and
    // a frame once indexed or marked missing never changes back.
    bool SetIfEmpty(long long i, T value) {
        if (!Holds(i)) {
            return false;
        }
        T expected{};
        return entries_[static_cast<std::size_t>(i)].compare_exchange_strong(expected, value,
                                                                             std::memory_order_acq_rel);
    }

private:
    std::unique_ptr<std::atomic<T>[]> entries_;
    std::size_t size_ = 0;
};
