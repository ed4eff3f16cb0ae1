// CPictureScaler: one libswscale conversion between two picture layouts, kept while the pictures
// keep their layout. The source's range and YUV matrix and the target's range are given to the
// scaler before it is set up, so that its tables are built once, and FFmpeg's full-range "J"
// layouts are never asked for: the scaler takes them as their plain layouts with the range set,
// stores them so, and a cache keyed on the asked layout would miss on every picture (and warn
// "deprecated pixel format used" on each).
#pragma once

#include <cstdint>

struct SwsContext;

class CPictureScaler {
public:
    // What a scaler converts: sizes, layouts (AVPixelFormat values), whether each side uses the
    // full range of its bytes, and the source's YUV matrix (an AVColorSpace value; the ones the
    // scaler has no table for, and unspecified, take the BT.601 matrix).
    struct Setup {
        int sourceWidth = 0;
        int sourceHeight = 0;
        int sourceFormat = -1;
        bool sourceFull = false;
        int sourceMatrix = 2;
        int targetWidth = 0;
        int targetHeight = 0;
        int targetFormat = -1;
        bool targetFull = true;
        bool operator==(const Setup&) const = default;
    };

    CPictureScaler() = default;
    ~CPictureScaler();
    CPictureScaler(const CPictureScaler&) = delete;
    CPictureScaler& operator=(const CPictureScaler&) = delete;

    // The scaler for setup: the one held when it was set up for the same, else a new one. Null
    // when it cannot be set up.
    SwsContext* For(const Setup& setup);
    void Close();

    // Scalers set up by every CPictureScaler of the process: a conversion that sets one up per
    // picture shows here.
    static std::int64_t BuiltCount();

private:
    SwsContext* context_ = nullptr;
    Setup setup_;
};

// The plain layout of one of FFmpeg's full-range "J" layouts (YUVJ420P gives YUV420P), any other
// layout unchanged.
int PlainPixelFormat(int format);
