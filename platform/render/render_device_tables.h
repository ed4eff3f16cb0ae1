// What CRenderDevice keeps between its setup of a draw and the shading of its bands: screen
// triangles with their edge functions and attribute planes, and the per-pixel tables a draw writes.
// Internal to the renderer.
#pragma once

#include "platform/render/render_device.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace render_detail {

// Attributes carried through clipping: u, v, then blue, green, red, alpha of the diffuse colour.
constexpr int kAttributes = 6;
// Rows of one band of work. A band starts the edge walks of every triangle reaching it anew, and a
// sphere's triangles at 1080p are tens of rows tall: 32 rows halve that against 16 while a moving
// camera's band table (32 x 1920 pixels of 8 bytes) still stays in a core's cache, and a 1080p
// frame still gives 34 bands to share among the threads.
constexpr int kBandRows = 32;

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// q = floor(a / b) and r = a - q b for b > 0, exactly, as FloorDiv gives. The rasteriser starts a
// triangle's three edge walks anew in every band the triangle reaches, and there a 64-bit integer
// division cost more than the rows of a small triangle: the quotient comes from a division in
// double instead (close, as a and b stay far below 2^53) and is put right by whole steps.
inline void FloorDivide(std::int64_t a, std::int64_t b, std::int64_t* q, std::int64_t* r) {
    std::int64_t quotient = static_cast<std::int64_t>(static_cast<double>(a) / static_cast<double>(b));
    std::int64_t rest = a - quotient * b;
    while (rest < 0) {
        --quotient;
        rest += b;
    }
    while (rest >= b) {
        ++quotient;
        rest -= b;
    }
    *q = quotient;
    *r = rest;
}

// A growing array of plain values that, unlike a vector, leaves new room uninitialised: a table is
// refilled every time the camera moves, and zeroing it first would cost as much as filling it.
template <typename T> class PlainBuffer {
public:
    T* Data() { return data_.get(); }
    const T* Data() const { return data_.get(); }
    std::size_t Size() const { return size_; }
    void Clear() { size_ = 0; }
    // Room for n values past the end; Commit counts those written.
    T* Reserve(std::size_t n) {
        if (size_ + n > capacity_) {
            const std::size_t capacity = std::max(size_ + n, capacity_ * 2 + 64);
            std::unique_ptr<T[]> grown(new T[capacity]);
            if (size_ != 0) {
                std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
            }
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        return data_.get() + size_;
    }
    void Commit(std::size_t n) { size_ += n; }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

// One pixel a draw wrote: where in the texture's framed store its four texels start, their
// weights, and the depth it left.
struct Fragment {
    std::uint32_t offset;
    std::uint8_t wx, wy;
    std::uint16_t depth;
};
static_assert(sizeof(Fragment) == 8);

// Pixels y * width + x, pixel .. pixel + count - 1, that one triangle wrote one after another.
struct Span {
    std::uint32_t pixel;
    std::uint32_t count;
};

// What a draw wrote in one band, in drawing order: spans, their fragments one after another and,
// for vertices with colours, each fragment's diffuse colour. Replaying it in this order gives
// every pixel the same sequence of writes as the draw.
struct BandTable {
    PlainBuffer<Span> spans;
    PlainBuffer<Fragment> fragments;
    PlainBuffer<RenderColour> diffuse;
    void Clear() {
        spans.Clear();
        fragments.Clear();
        diffuse.Clear();
    }
};

// A triangle ready for the rasteriser: snapped edges and attribute planes over the screen.
struct ScreenTriangle {
    // Edge functions: value at pixel (0, y) centre is e0[i] + ey[i] * y; per pixel in x: ex[i].
    std::int64_t e0[3], ex[3], ey[3];
    int minX, maxX, minY, maxY;
    // Reference point (vertex 0) and planes: value = base + dx (px + 0.5 - refX) + dy (py + 0.5 - refY).
    float refX, refY;
    struct Plane {
        float base, dx, dy;
        float At(float fx, float fy) const { return base + dx * fx + dy * fy; }
    };
    Plane z, q;           // depth (linear in screen space), 1/w
    Plane a[kAttributes]; // attribute / w
    bool hasColour;
};

} // namespace render_detail
