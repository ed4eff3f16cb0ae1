// Pixel stores of the software renderer: 32-bit colour surfaces (the back buffer and read-back
// targets), the 16-bit depth buffer and textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A colour as the renderer passes it: 0xAARRGGBB.
using RenderColour = std::uint32_t;

constexpr RenderColour MakeRenderColour(int a, int r, int g, int b) {
    return (static_cast<RenderColour>(a & 0xFF) << 24) | (static_cast<RenderColour>(r & 0xFF) << 16) |
           (static_cast<RenderColour>(g & 0xFF) << 8) | static_cast<RenderColour>(b & 0xFF);
}

// A surface of 32-bit pixels, rows packed top first; in memory each pixel is blue, green, red and
// a fourth byte (always 0xFF), so the rows are ready for read-back as they stand.
class CRenderSurface {
public:
    CRenderSurface() = default;
    CRenderSurface(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const std::uint32_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    std::uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
    // The pixels as bytes: width x height x 4, blue, green, red, fourth byte, top row first.
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(pixels_.data()); }
    std::size_t ByteCount() const { return pixels_.size() * 4; }

    void Fill(int x, int y, int width, int height, RenderColour colour);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// Copies the whole of src onto the whole of dst, scaled with linear filtering (pixel centres at
// +0.5, edge pixels repeated).
void StretchRectLinear(const CRenderSurface& src, CRenderSurface* dst);

// A 16-bit depth buffer.
class CDepthSurface {
public:
    CDepthSurface() = default;
    CDepthSurface(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint16_t* Row(int y) { return depth_.data() + static_cast<std::size_t>(y) * width_; }
    std::uint16_t* Data() { return depth_.data(); }
    std::uint16_t Depth(int x, int y) const { return depth_[static_cast<std::size_t>(y) * width_ + x]; }

    void Fill(int x, int y, int width, int height, std::uint16_t value);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint16_t> depth_;
};

// A texture of 0xAARRGGBB texels, sampled bilinearly from level 0 with border colour 0 outside
// 0..1. Frames are uploaded into it with full alpha.
class CRenderTexture {
public:
    CRenderTexture(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    RenderColour Texel(int x, int y) const { return texels_[static_cast<std::size_t>(y) * width_ + x]; }
    void SetTexel(int x, int y, RenderColour colour) {
        texels_[static_cast<std::size_t>(y) * width_ + x] = colour;
    }

    // Copies a top-down picture of 24-bit (blue, green, red) or 32-bit (blue, green, red, any)
    // pixels into the texture's top-left corner. Only the part that both cover is copied; texels
    // outside it keep what they held.
    void UploadBgr(const std::uint8_t* pixels, int width, int height, std::size_t stride);
    void UploadBgrx(const std::uint8_t* pixels, int width, int height, std::size_t stride);

    // The four texels a bilinear sample reads: the top-left one (x0, y0) and the weights of the
    // right and lower ones in 1/256. `none` when every one of them lies outside.
    struct Taps {
        int x0 = 0, y0 = 0;
        std::uint32_t wx = 0, wy = 0;
        bool none = true;
    };
    Taps TapsAt(float u, float v) const;
    RenderColour SampleTaps(const Taps& taps) const;
    // Bilinear sample at texture coordinates (u, v); texel centres at (i + 0.5) / size.
    RenderColour Sample(float u, float v) const { return SampleTaps(TapsAt(u, v)); }

private:
    int width_;
    int height_;
    std::vector<RenderColour> texels_;
};
