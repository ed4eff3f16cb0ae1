// CSampleView: one per-frame column of the open recording (an acceleration axis, the times, the
// speeds), read in place from whichever reader holds it: the frame decoder's index columns, which
// its workers fill while playback runs, a file reader's arrays, or a field of the log reader's
// samples. It copies nothing; it is valid until the recording closes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

template <class T> class CSampleView {
public:
    // Reads entry i of source (i below size).
    using Reader = T (*)(const void* source, std::size_t i);

    CSampleView() = default;
    CSampleView(const void* source, std::size_t size, Reader read)
        : source_(source), size_(size), read_(read) {}
    // A view of a plain array.
    static CSampleView Of(std::span<const T> values) {
        return CSampleView(values.data(), values.size(), [](const void* source, std::size_t i) {
            return static_cast<const T*>(source)[i];
        });
    }

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    // Entry i; 0 outside the column.
    T operator[](std::size_t i) const { return i < size_ ? read_(source_, i) : T{}; }
    // Copies the entries from first on into out (as many as both hold); answers the count copied.
    std::size_t CopyTo(std::size_t first, std::span<T> out) const {
        const std::size_t count = first < size_ ? std::min(out.size(), size_ - first) : 0;
        for (std::size_t k = 0; k < count; ++k) {
            out[k] = read_(source_, first + k);
        }
        return count;
    }

private:
    const void* source_ = nullptr;
    std::size_t size_ = 0;
    Reader read_ = nullptr;
};
