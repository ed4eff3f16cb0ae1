// The one exception the layer's containers throw for an index outside their bounds.
#pragma once

#include <stdexcept>
#include <string>

class CIndexError : public std::out_of_range {
public:
    CIndexError(long long index, long long size)
        : std::out_of_range("index " + std::to_string(index) + " outside 0.." + std::to_string(size)),
          index_(index), size_(size) {}
    long long index() const { return index_; }
    long long size() const { return size_; }

private:
    long long index_;
    long long size_;
};
