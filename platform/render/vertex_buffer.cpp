/*
 * Allocates zeroed vertex storage, filling only the vector of the chosen layout so that the
 * accessors for the other layout return null, and counts each writable access as a new version.
 */
#include "platform/render/vertex_buffer.h"

#include <atomic>

namespace {

std::atomic<std::uint64_t> nextBufferId{1};

} // namespace

CVertexBuffer::CVertexBuffer(VertexLayout layout, std::size_t bytes)
    : layout_(layout), bytes_(bytes), id_(nextBufferId.fetch_add(1)) {
    if (layout == VertexLayout::PositionTexture) {
        pt_.assign(bytes / sizeof(VertexPT), VertexPT{});
    } else {
        pct_.assign(bytes / sizeof(VertexPCT), VertexPCT{});
    }
}

std::size_t CVertexBuffer::Stride() const {
    return layout_ == VertexLayout::PositionTexture ? sizeof(VertexPT) : sizeof(VertexPCT);
}

VertexPT* CVertexBuffer::PositionTexture() {
    // Counts the hand-out, not the writes: a caller that keeps the pointer and writes later must
    // ask for it again, or the version stays the same.
    ++version_;
    return pt_.empty() ? nullptr : pt_.data();
}
const VertexPT* CVertexBuffer::PositionTexture() const {
    return pt_.empty() ? nullptr : pt_.data();
}
VertexPCT* CVertexBuffer::PositionColourTexture() {
    ++version_;
    return pct_.empty() ? nullptr : pct_.data();
}
const VertexPCT* CVertexBuffer::PositionColourTexture() const {
    return pct_.empty() ? nullptr : pct_.data();
}
