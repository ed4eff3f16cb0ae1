// Vertex buffers of the software renderer in the two layouts the views use.
#pragma once

#include "platform/render/render_surface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Position and one texture pair: 20 bytes.
struct VertexPT {
    float x, y, z;
    float u, v;
};

// Position, diffuse colour (0xAARRGGBB) and one texture pair: 24 bytes.
struct VertexPCT {
    float x, y, z;
    RenderColour colour;
    float u, v;
};

static_assert(sizeof(VertexPT) == 20 && sizeof(VertexPCT) == 24);

enum class VertexLayout { PositionTexture, PositionColourTexture };

// A buffer of a fixed size in bytes holding vertices of one layout; a new buffer holds zeros.
class CVertexBuffer {
public:
    CVertexBuffer(VertexLayout layout, std::size_t bytes);

    VertexLayout Layout() const { return layout_; }
    std::size_t Bytes() const { return bytes_; }
    std::size_t Stride() const;
    // Whole vertices the buffer holds.
    std::size_t VertexCount() const { return bytes_ / Stride(); }
    // A number no other buffer of this run has, and a count that changes whenever the vertices
    // are handed out for writing: together they tell the device that a buffer is unchanged.
    std::uint64_t Id() const { return id_; }
    std::uint64_t Version() const { return version_; }

    // The vertices, for the layout the buffer was made with (empty span for the other).
    VertexPT* PositionTexture();
    const VertexPT* PositionTexture() const;
    VertexPCT* PositionColourTexture();
    const VertexPCT* PositionColourTexture() const;

private:
    VertexLayout layout_;
    std::size_t bytes_;
    std::uint64_t id_;
    std::uint64_t version_ = 0;
    std::vector<VertexPT> pt_;
    std::vector<VertexPCT> pct_;
};
