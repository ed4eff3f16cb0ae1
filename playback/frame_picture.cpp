#include "playback/frame_picture.h"

#include <algorithm>
#include <cstring>
#include <utility>

void CFramePicture::SetBitmap(std::span<const BYTE> packed, int width, int height) {
    kind_ = Kind::Bitmap;
    if (width <= 0 || height <= 0) {
        width_ = 0;
        height_ = 0;
        stride_ = 0;
        bytes_.clear();
        return;
    }
    width_ = width;
    height_ = height;
    stride_ = StrideOf(width);
    const std::size_t total = stride_ * static_cast<std::size_t>(height);
    // A picture of the same size is refilled in place; only the rows the pixels miss are cleared.
    bytes_.resize(total);
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        BYTE* to = bytes_.data() + stride_ * static_cast<std::size_t>(y);
        const std::size_t from = row * static_cast<std::size_t>(y);
        const std::size_t count = from < packed.size() ? std::min(row, packed.size() - from) : 0;
        if (count != 0) {
            std::memcpy(to, packed.data() + from, count);
        }
        std::memset(to + count, 0, stride_ - count);
    }
}

void CFramePicture::SetData(std::span<const BYTE> data, int width, int height) {
    kind_ = Kind::Data;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    stride_ = 0;
    bytes_.assign(data.begin(), data.end());
}

std::vector<BYTE> CFramePicture::PackedRows() const {
    std::vector<BYTE> packed;
    if (kind_ != Kind::Bitmap || width_ <= 0) {
        return packed;
    }
    const std::size_t row = static_cast<std::size_t>(width_) * 3;
    packed.resize(row * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        std::memcpy(packed.data() + row * static_cast<std::size_t>(y),
                    bytes_.data() + stride_ * static_cast<std::size_t>(y), row);
    }
    return packed;
}

CPictureSlot::CPictureSlot() : pool_(std::make_shared<Pool>()) {}

std::shared_ptr<const CFramePicture> CPictureSlot::Get() const {
    std::lock_guard lock(mutex_);
    return current_;
}

bool CPictureSlot::HasPicture() const {
    std::lock_guard lock(mutex_);
    return current_ != nullptr;
}

std::shared_ptr<CFramePicture> CPictureSlot::Take() {
    std::unique_ptr<CFramePicture> picture;
    {
        std::lock_guard lock(pool_->mutex);
        picture = std::move(pool_->spare);
    }
    if (!picture) {
        picture = std::make_unique<CFramePicture>();
    }
    // The last holder hands the picture back under the pool's lock, so the next Take sees
    // everything the readers did with it finished.
    std::weak_ptr<Pool> pool = pool_;
    return std::shared_ptr<CFramePicture>(picture.release(), [pool](CFramePicture* gone) {
        std::unique_ptr<CFramePicture> owned(gone);
        if (const std::shared_ptr<Pool> home = pool.lock()) {
            std::lock_guard lock(home->mutex);
            home->spare = std::move(owned);
        }
    });
}

void CPictureSlot::Publish(std::shared_ptr<CFramePicture> picture) {
    // The replaced picture is let go outside the lock: when it was its last reference, it goes
    // back to the pool.
    std::shared_ptr<CFramePicture> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(current_, std::move(picture));
    }
}

void CPictureSlot::Clear() {
    Publish(nullptr);
}
