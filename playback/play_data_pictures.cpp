// The pictures of CPlayData: the main camera's and the sixteen slots (further camera rows, or the
// tiles of the 16-split display), built as bitmaps from decoded pixels or kept as stored bytes,
// published so that a picture being painted is never freed or written, and released.
#include "playback/play_data.h"

namespace {

// Clears a busy flag on every way out of a build.
class BusyGuard {
public:
    // test_and_set returns the flag's previous state, so only the guard that found the flag clear
    // counts as the holder. A second guard made meanwhile does not wait; its taken() is false.
    explicit BusyGuard(std::atomic_flag& flag) : flag_(flag), taken_(!flag.test_and_set()) {}
    ~BusyGuard() {
        // A guard that lost must leave the flag set: clearing it would let a third caller in while
        // the holder still builds.
        if (taken_) {
            flag_.clear();
        }
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool taken() const { return taken_; }

private:
    std::atomic_flag& flag_;
    bool taken_;
};

} // namespace

void CPlayData::ResetTileSlots() {
    for (BYTE i = 0; i < kSlotCount; ++i) {
        m_nTileSlot[i] = i;
    }
}

BYTE CPlayData::GetTileSlot(BYTE i) const {
    return m_nTileSlot[i % kSlotCount];
}

bool CPlayData::RotateTileSlots(BYTE a, BYTE b) {
    for (BYTE i = 0; i < kSlotCount; ++i) {
        // The sum is taken as int, so it cannot wrap as a BYTE before the modulo. With a = 3 and b
        // = 14, entry 0 becomes 1 and entry 15 becomes 0. The old map plays no part, so calls do
        // not accumulate.
        m_nTileSlot[i] = static_cast<BYTE>((a + b + i) % kSlotCount);
    }
    return true;
}

bool CPlayData::IsFrameJpeg() const {
    const std::shared_ptr<const CFramePicture> picture = m_main.Get();
    return picture && !picture->IsBitmap();
}

const BYTE* CPlayData::GetFrameBits() const {
    const std::shared_ptr<const CFramePicture> picture = m_main.Get();
    return picture ? picture->GetBytes().data() : nullptr;
}

bool CPlayData::HasSubPicture(BYTE slot) const {
    return m_slots[slot % kSlotCount].picture.HasPicture();
}

std::shared_ptr<const CFramePicture> CPlayData::GetSubPictureBitmap(BYTE slot) const {
    return m_slots[slot % kSlotCount].picture.Get();
}

const BYTE* CPlayData::GetSubPictureBits(BYTE slot) const {
    const std::shared_ptr<const CFramePicture> picture = GetSubPictureBitmap(slot);
    return picture ? picture->GetBytes().data() : nullptr;
}

DWORD CPlayData::GetSubPictureDataSize(BYTE slot) const {
    return m_slots[slot % kSlotCount].dataSize;
}

DWORD CPlayData::GetSubPictureWidth(BYTE slot) const {
    return m_slots[slot % kSlotCount].width;
}

// Records the size beside the picture without touching its pixels.
bool CPlayData::SetSubPictureSize(BYTE slot, DWORD width, DWORD height) {
    m_slots[slot % kSlotCount].width = width;
    m_slots[slot % kSlotCount].height = height;
    return true;
}

DWORD CPlayData::GetSubPictureHeight(BYTE slot) const {
    return m_slots[slot % kSlotCount].height;
}

bool CPlayData::SetMainPicture(std::span<const BYTE> pixels, int width, int height) {
    const BusyGuard busy(m_mainBusy);
    // A call that arrives during another build drops its picture and still returns true, so the
    // result does not tell whether the pixels were taken.
    if (!busy.taken()) {
        return true;
    }
    std::shared_ptr<CFramePicture> picture = m_main.Take();
    picture->SetBitmap(pixels, width, height);
    m_main.Publish(std::move(picture));
    return true;
}

// Takes no busy flag itself. The picture is filled between Take and Publish, so it is published
// only once complete.
void CPlayData::BuildSlotBitmap(BYTE slot, std::span<const BYTE> pixels, int width, int height) {
    CPictureSlot& target = m_slots[slot % kSlotCount].picture;
    std::shared_ptr<CFramePicture> picture = target.Take();
    picture->SetBitmap(pixels, width, height);
    target.Publish(std::move(picture));
}

bool CPlayData::SetSubPicture(std::span<const BYTE> pixels, BYTE slot, int width, int height) {
    // One flag serves all sixteen slots: while slot 3 is being built here, a picture for slot 7 is
    // dropped too.
    const BusyGuard busy(m_slotBusy);
    if (busy.taken()) {
        BuildSlotBitmap(slot, pixels, width, height);
    }
    return true;
}

// Bypasses the busy flag, so a tile from BuildTileFromDecoder is not dropped because another build
// is running.
bool CPlayData::SetSubPictureDirect(std::span<const BYTE> pixels, BYTE slot, int width, int height) {
    BuildSlotBitmap(slot, pixels, width, height);
    return true;
}

void CPlayData::SetMainData(std::span<const BYTE> data, int width, int height) {
    std::shared_ptr<CFramePicture> picture = m_main.Take();
    picture->SetData(data, width, height);
    m_main.Publish(std::move(picture));
    m_nMainJpegSize = static_cast<DWORD>(data.size());
}

// The size given here goes into the picture only; StoreRawTile and StoreFileTile set the slot's
// own width and height afterwards.
void CPlayData::SetSubData(BYTE slot, std::span<const BYTE> data, int width, int height) {
    Slot& target = m_slots[slot % kSlotCount];
    std::shared_ptr<CFramePicture> picture = target.picture.Take();
    picture->SetData(data, width, height);
    target.picture.Publish(std::move(picture));
    target.dataSize = static_cast<DWORD>(data.size());
}

// The slot's width and height stay as they were.
void CPlayData::ClearSlot(BYTE slot) {
    Slot& target = m_slots[slot % kSlotCount];
    target.picture.Clear();
    target.dataSize = 0;
}

bool CPlayData::ReleasePictures() {
    m_main.Clear();
    // The second test keeps the index inside the array: with 20 channels the loop ends after slot
    // 15.
    for (BYTE slot = 0; slot < m_nChannelCount && slot < kSlotCount; ++slot) {
        m_slots[slot].picture.Clear();
    }
    return true;
}

// Releases only pictures held as stored bytes; bitmaps stay, and so does each slot's dataSize.
bool CPlayData::ReleaseJpegBuffers() {
    if (IsFrameJpeg()) {
        m_main.Clear();
    }
    for (Slot& slot : m_slots) {
        const std::shared_ptr<const CFramePicture> picture = slot.picture.Get();
        if (picture && !picture->IsBitmap()) {
            slot.picture.Clear();
        }
    }
    return true;
}

bool CPlayData::ReleaseSubPictureBuffers() {
    for (Slot& slot : m_slots) {
        const std::shared_ptr<const CFramePicture> picture = slot.picture.Get();
        if (picture && !picture->IsBitmap()) {
            slot.picture.Clear();
        }
        // Outside the test, so a slot that keeps its bitmap also reports size 0 afterwards.
        slot.dataSize = 0;
    }
    return true;
}
