// CFramePicture: one camera picture the data set built for the window, converters and printing:
// a 24-bit BGR bitmap with its rows top-down, each row padded to a multiple of 4 bytes (the window
// wraps it as a QImage of Format_BGR888 without copying), or a frame's stored bytes (a JPEG picture,
// or the raw data of a 16-split tile). CPictureSlot publishes the picture of one camera row: a
// painter takes a reference that keeps the picture whole for as long as it holds it, while the
// thread that steps builds the next picture into another buffer and publishes that. A picture
// nobody holds any more goes back to its slot to be refilled, so stepping through a recording of
// one size allocates nothing.
#pragma once

#include "platform/core/types.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class CFramePicture {
public:
    enum class Kind : BYTE {
        Bitmap, // 24-bit BGR rows, top-down, padded to 4 bytes
        Data,   // stored bytes (JPEG or a frame's raw data)
    };

    // Bytes of one bitmap row of width pixels.
    static std::size_t StrideOf(int width) {
        return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    }

    Kind GetKind() const { return kind_; }
    bool IsBitmap() const { return kind_ == Kind::Bitmap; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    // Bytes per bitmap row (0 for stored bytes).
    std::size_t GetStride() const { return stride_; }
    std::span<const BYTE> GetBytes() const { return bytes_; }
    std::span<BYTE> GetBytes() { return bytes_; }

    // Makes the picture a bitmap of width x height (a size of 0 or less in either makes it empty)
    // and fills it from packed rows of width x 3 bytes: only the rows (and the part of the last
    // row) that the pixels hold are copied; rows they do not reach stay black.
    void SetBitmap(std::span<const BYTE> packed, int width, int height);
    // Makes the picture stored bytes (a copy), with the picture size when it is known (0 when not).
    void SetData(std::span<const BYTE> data, int width, int height);
    // The bitmap's rows without their padding, as packed rows of width x 3 bytes.
    std::vector<BYTE> PackedRows() const;

private:
    Kind kind_ = Kind::Bitmap;
    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
    std::vector<BYTE> bytes_;
};

class CPictureSlot {
public:
    CPictureSlot();
    CPictureSlot(const CPictureSlot&) = delete;
    CPictureSlot& operator=(const CPictureSlot&) = delete;

    // The published picture, held for as long as the caller keeps the reference; null when none.
    std::shared_ptr<const CFramePicture> Get() const;
    bool HasPicture() const;

    // A picture to build into that no reader can see: a recycled one when there is, else a new one.
    std::shared_ptr<CFramePicture> Take();
    // Makes picture the published one; the one it replaces goes back to the slot once its last
    // reader lets it go.
    void Publish(std::shared_ptr<CFramePicture> picture);
    // Publishes nothing: readers holding the old picture keep it.
    void Clear();

private:
    // Where pictures nobody holds any more wait to be refilled; pictures point at it weakly, so a
    // picture that outlives its slot simply goes.
    struct Pool {
        std::mutex mutex;
        std::unique_ptr<CFramePicture> spare;
    };

    mutable std::mutex mutex_;
    std::shared_ptr<CFramePicture> current_;
    std::shared_ptr<Pool> pool_;
};
