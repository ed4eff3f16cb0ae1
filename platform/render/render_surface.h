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

// One 8-bit channel of a colour: shift 0 is blue, 8 green, 16 red, 24 alpha.
constexpr std::uint32_t ColourChannel(RenderColour c, int shift) {
    return (c >> shift) & 0xFF;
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
// 0..1. Frames are uploaded into it with full alpha. The texels are kept inside a frame of one
// texel of colour 0 on every side, so that a sample reaching past an edge reads the border colour
// where it stands; sides are at most kMaxSide texels.
class CRenderTexture {
public:
    static constexpr int kMaxSide = 16384;

    CRenderTexture(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    RenderColour Texel(int x, int y) const { return texels_[Index(x, y)]; }
    void SetTexel(int x, int y, RenderColour colour) { texels_[Index(x, y)] = colour; }

    // Copies a top-down picture of 24-bit (blue, green, red) or 32-bit (blue, green, red, any)
    // pixels into the texture's top-left corner. Only the part that both cover is copied; texels
    // outside it keep what they held. The rows [rowBegin, rowEnd) of the picture alone may be
    // copied, so that bands of rows can be copied at once.
    void UploadBgr(const std::uint8_t* pixels, int width, int height, std::size_t stride, int rowBegin = 0,
                   int rowEnd = INT32_MAX);
    void UploadBgrx(const std::uint8_t* pixels, int width, int height, std::size_t stride, int rowBegin = 0,
                    int rowEnd = INT32_MAX);

    // The four texels a bilinear sample reads, as the place of the top-left one in the framed
    // store and the weights of the right and lower ones in 1/256. A sample whose texels all lie
    // outside reads the frame's top-left corner with weights 0: the border colour.
    struct Taps {
        std::uint32_t offset = 0;
        std::uint8_t wx = 0, wy = 0;
    };
    Taps TapsAt(float u, float v) const;
    RenderColour SampleTaps(Taps taps) const;
    // Bilinear sample at texture coordinates (u, v); texel centres at (i + 0.5) / size.
    RenderColour Sample(float u, float v) const { return SampleTaps(TapsAt(u, v)); }

    // The framed store: rows of Stride() texels, the texel (x, y) at (y + 1) Stride() + x + 1.
    const RenderColour* Framed() const { return texels_.data(); }
    std::size_t Stride() const { return static_cast<std::size_t>(width_) + 2; }

private:
    std::size_t Index(int x, int y) const { return (static_cast<std::size_t>(y) + 1) * Stride() + x + 1; }

    int width_;
    int height_;
    std::vector<RenderColour> texels_;
};
