// The 16-split display of CPlayData: sixteen consecutive frames of one camera as small tiles in
// the sixteen slots. Filling puts frame F into slot F mod 16; each step of playback fetches only the
// frame that enters the window and puts it into the slot of the frame that leaves it, so the other
// fifteen tiles stay while the window's tile map rotates. Tiles of the stored-data layouts keep the
// frame's stored bytes; the one-camera layout decodes small pictures.
#include "playback/play_data.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr int kTiles = CPlayData::kSlotCount;
constexpr int kTileWidth = 160;

BYTE SlotOf(long long position) {
    return static_cast<BYTE>(((position % kTiles) + kTiles) % kTiles);
}

} // namespace

std::optional<long long> CPlayData::EnteringFrame(DWORD base, BYTE position, bool forward, BYTE& slot) const {
    const long long b = base;
    const long long p = position % kTiles;
    const long long entry = m_nTileSlot[static_cast<std::size_t>(p)];
    slot = SlotOf(forward ? entry + p : entry + p - 1);
    const long long frame = forward ? b + p - 1 : b - p;
    if (frame < 0 || frame >= static_cast<long long>(m_nFrameCount)) {
        return std::nullopt;
    }
    return frame;
}

DWORD CPlayData::StoredSizeOf(long long frame) const {
    return m_decoder.GetChannelMask() == 2 ? m_decoder.GetSubSize(frame) : m_decoder.GetFrameSize(frame);
}

int CPlayData::FetchStoredFrame(long long& frame, bool seek) {
    // A frame the index knows is read as it lies: its tile keeps the stored bytes, so nothing is
    // decoded. Another is located by the decoder's fetch.
    if (ValidSize(StoredSizeOf(frame))) {
        return 1;
    }
    return seek ? m_decoder.SeekFrame(frame, 0) : m_decoder.StepFrame(frame, 0);
}

bool CPlayData::ReadRawTile(long long frame, std::vector<BYTE>& data) {
    data.clear();
    const DWORD size = StoredSizeOf(frame);
    if (!ValidSize(size) || size >= CFrameDecoder::kMaxFrameBytes) {
        return true;
    }
    // The read takes whole sectors; the tile keeps the frame's own bytes.
    data.resize((size + 511) / 512 * 512);
    if (!m_decoder.ReadMainFrameData(data, frame)) {
        data.clear();
        return false;
    }
    data.resize(size);
    return true;
}

void CPlayData::StoreRawTile(BYTE slot, const std::vector<BYTE>& data) {
    if (data.empty()) {
        return;
    }
    SetSubData(slot, data, static_cast<int>(m_nFrameWidth), static_cast<int>(m_nFrameHeight));
    m_slots[slot].width = m_nFrameWidth;
    m_slots[slot].height = m_nFrameHeight;
}

void CPlayData::StoreFileTile(BYTE slot) {
    SetSubData(slot, m_fileRecReader.GetFrameBuffer(), m_fileRecReader.GetWidth(),
               m_fileRecReader.GetHeight());
    m_slots[slot].width = static_cast<DWORD>(m_fileRecReader.GetWidth());
    m_slots[slot].height = static_cast<DWORD>(m_fileRecReader.GetHeight());
}

void CPlayData::TileValues(long long frame, BYTE type, bool fromFetch) {
    FrameValues values;
    if (IsRawRecording(type)) {
        const bool read = fromFetch || m_decoder.LoadFrameBlock(frame);
        if (read && RawValues(m_decoder.GetBlock(), values)) {
            ApplyValues(values, type, ValueUpdate::Full);
        } else {
            ApplyLostFix(type);
        }
    } else if (IsFileRecording(type) && FileValues(static_cast<DWORD>(frame), values)) {
        ApplyValues(values, type, ValueUpdate::Full);
    }
}

bool CPlayData::ReadFileTileFrame(long long frame, bool fromKey) {
    const int f = static_cast<int>(frame);
    if (m_fileRecReader.GetMode() == kModeJpeg) {
        return m_fileRecReader.ReadJpegFrame(f);
    }
    return fromKey ? m_fileRecReader.DecodeMpeg4FrameFromKey(f) : m_fileRecReader.DecodeNextMpeg4Frame(f);
}

void CPlayData::SplitStep(DWORD base, BYTE position, BYTE type, BYTE direction, bool seek) {
    const bool forward = direction != 0;
    BYTE slot = 0;
    const std::optional<long long> frame = EnteringFrame(base, position, forward, slot);
    if (IsRawRecording(type) && KnownUnreadable(base)) {
        // The counter's own frame entered the window some steps before and the card could not
        // give it then: the window stays on the frame shown.
        return;
    }
    if (!frame) {
        ClearSlot(slot);
        return;
    }
    if (IsRawRecording(type)) {
        if (IsKnownUnreadable(*frame)) {
            ClearSlot(slot);
            return;
        }
        long long f = *frame;
        const std::uint64_t errors = SourceReadErrors();
        const int answer = FetchStoredFrame(f, seek);
        if (answer == 2 || answer == 4) {
            return;
        }
        // Everything of the entering frame is read before its tile or a value changes. A frame
        // the card cannot give leaves its tile empty, and the window moves on up to the frame
        // before it: every frame the card gives is shown as the counter's.
        std::vector<BYTE> data;
        ReadRawTile(f, data);
        const bool block = m_decoder.LoadFrameBlock(f);
        if (FetchFailed(SourceReadErrors() == errors, errors, *frame)) {
            ClearSlot(slot);
            return;
        }
        FrameValues values;
        if (block && RawValues(m_decoder.GetBlock(), values)) {
            ApplyValues(values, type, ValueUpdate::Full);
        } else {
            ApplyLostFix(type);
        }
        StoreRawTile(slot, data);
    } else if (IsFileRecording(type)) {
        const bool read = ReadFileTileFrame(*frame, seek || !forward);
        TileValues(*frame, type, false);
        if (read) {
            StoreFileTile(slot);
        }
    }
}

void CPlayData::StepFrameSplit16(DWORD base, BYTE position, BYTE type, BYTE direction) {
    SplitStep(base, position, type, direction, false);
}

void CPlayData::SeekFrameSplit16(DWORD base, BYTE position, BYTE type, BYTE direction) {
    SplitStep(base, position, type, direction, true);
}

void CPlayData::TileSize(BYTE row, int& width, int& height) const {
    const int sourceWidth = static_cast<int>(row == 0 ? m_nFrameWidth : m_nSubFrameWidth);
    const int sourceHeight = static_cast<int>(row == 0 ? m_nFrameHeight : m_nSubFrameHeight);
    if ((m_nScaleMask >> row & 1) != 0 && sourceWidth > 0) {
        width = kTileWidth;
        height = sourceHeight * kTileWidth / sourceWidth;
    } else {
        width = sourceWidth;
        height = sourceHeight;
    }
}

BYTE CPlayData::TileFlags(BYTE row) const {
    return static_cast<BYTE>(row | ((m_nScaleMask >> row & 1) != 0 ? 0xA0 : 0xE0));
}

bool CPlayData::BuildTileFromDecoder(BYTE slot, BYTE row) {
    const bool sub = row != 0;
    const DWORD size = sub ? m_decoder.GetSubDataSize() : m_decoder.GetMainDataSize();
    if (!ValidSize(size)) {
        return false;
    }
    const int width = sub ? m_decoder.GetSubPictureWidth() : m_decoder.GetMainPictureWidth();
    const int height = sub ? m_decoder.GetSubPictureHeight() : m_decoder.GetMainPictureHeight();
    SetSubPictureDirect(sub ? m_decoder.GetSubData() : m_decoder.GetMainData(), slot, width, height);
    Slot& target = m_slots[slot];
    target.width = static_cast<DWORD>(width);
    target.height = static_cast<DWORD>(height);
    target.dataSize = size;
    return true;
}

void CPlayData::SplitCameraStep(DWORD base, BYTE position, BYTE type, BYTE direction, BYTE row, bool seek) {
    row = row > m_nChannelCount ? 0 : row;
    BYTE slot = 0;
    const std::optional<long long> frame = EnteringFrame(base, position, direction != 0, slot);
    if (IsRawRecording(type) && KnownUnreadable(base, CameraOfRow(row))) {
        // The counter's own frame could not be given when it entered the window.
        return;
    }
    if (!frame) {
        ClearSlot(slot);
        return;
    }
    int width = 0;
    int height = 0;
    TileSize(row, width, height);
    m_nDispWidth = static_cast<DWORD>(width);
    m_nDispHeight = static_cast<DWORD>(height);
    if (IsRawRecording(type)) {
        if (IsKnownUnreadable(*frame, CameraOfRow(row))) {
            m_nTileDecoded = -2;
            ClearSlot(slot);
            return;
        }
        long long f = *frame;
        // Only the frame right after the last tile decoded goes on from its picture; any other
        // (stepping back, or on after stepping back) is decoded from its key frame, which going on
        // from an unrelated picture would break.
        const bool fromKey = seek || f != m_nTileDecoded + 1;
        const std::uint64_t errors = SourceReadErrors();
        const int answer =
            fromKey ? m_decoder.SeekFrame(f, TileFlags(row)) : m_decoder.StepFrame(f, TileFlags(row));
        if (answer == 2 || answer == 4) {
            return;
        }
        if (FetchFailed(answer == 1, errors, *frame, CameraOfRow(row))) {
            // The tile stays empty and the window moves on up to the frame before it. The decoder
            // holds no true picture to go on from: the next tile starts at a key frame.
            m_nTileDecoded = -2;
            ClearSlot(slot);
            return;
        }
        m_nTileDecoded = f;
        TileValues(f, type, true);
        // A frame without a picture shows the last picture the decoder made, as it is.
        BuildTileFromDecoder(slot, row);
    } else if (IsFileRecording(type)) {
        const bool read = ReadFileTileFrame(*frame, false);
        TileValues(*frame, type, false);
        if (read) {
            StoreFileTile(slot);
        }
    }
}

void CPlayData::StepFrameSplit16Camera(DWORD base, BYTE position, BYTE type, BYTE direction, BYTE row) {
    SplitCameraStep(base, position, type, direction, row, false);
}

void CPlayData::SeekFrameSplit16Camera(DWORD base, BYTE position, BYTE type, BYTE direction, BYTE row) {
    SplitCameraStep(base, position, type, direction, row, true);
}

void CPlayData::DecodeSplit16Frames(DWORD frame, DWORD count, BYTE type, BYTE row) {
    row = row > m_nChannelCount ? 0 : row;
    int width = 0;
    int height = 0;
    TileSize(row, width, height);
    const long long first = static_cast<long long>(frame) - static_cast<long long>(count);
    bool fetched = false;
    // Whether the card could not give the current frame's own tile.
    bool own = false;
    for (int k = 0; k < kTiles; ++k) {
        const long long f = first + k;
        const BYTE slot = SlotOf(f);
        if (f < 0 || f >= static_cast<long long>(m_nFrameCount)) {
            ClearSlot(slot);
            continue;
        }
        if (IsRawRecording(type)) {
            if (IsKnownUnreadable(f, CameraOfRow(row))) {
                ClearSlot(slot);
                // The next tile is decoded from its key frame.
                fetched = false;
                own = own || f == frame;
                continue;
            }
            long long i = f;
            const std::uint64_t errors = SourceReadErrors();
            const int answer =
                fetched ? m_decoder.StepFrame(i, TileFlags(row)) : m_decoder.SeekFrame(i, TileFlags(row));
            fetched = true;
            m_nTileDecoded = i;
            if (answer == 2 || answer == 4) {
                return;
            }
            if (FetchFailed(answer == 1, errors, f, CameraOfRow(row))) {
                // A tile the card cannot give is left empty rather than showing another frame.
                ClearSlot(slot);
                fetched = false;
                own = own || f == frame;
                continue;
            }
            const DWORD size = row == 0 ? m_decoder.GetFrameSize(f) : m_decoder.GetSubSize(f);
            if (size == CFrameDecoder::kNone || !BuildTileFromDecoder(slot, row)) {
                ClearSlot(slot);
            }
        } else if (IsFileRecording(type)) {
            const bool read = fetched ? m_fileRecReader.ReadNextFrame(static_cast<int>(f))
                                      : m_fileRecReader.ReadFrameAt(static_cast<int>(f));
            fetched = true;
            if (read) {
                StoreFileTile(slot);
            } else {
                ClearSlot(slot);
            }
        }
    }
    if (IsRawRecording(type)) {
        for (Slot& slot : m_slots) {
            slot.width = static_cast<DWORD>(width);
            slot.height = static_cast<DWORD>(height);
        }
    }
    if (own) {
        m_bFrameReadFailed = true;
    }
}

bool CPlayData::LoadSplit16FrameData(DWORD frame, DWORD count, BYTE type) {
    const bool raw = IsRawRecording(type);
    if (!raw && !IsFileRecording(type)) {
        return false;
    }
    const long long first = static_cast<long long>(frame) - static_cast<long long>(count);
    bool fetched = false;
    // Whether the card could not give the current frame's own tile.
    bool own = false;
    for (int k = 0; k < kTiles; ++k) {
        const long long f = first + k;
        const BYTE slot = SlotOf(f);
        ClearSlot(slot);
        if (f < 0 || f >= static_cast<long long>(m_nFrameCount)) {
            continue;
        }
        if (raw) {
            // A tile the card cannot give is left empty.
            if (IsKnownUnreadable(f)) {
                own = own || f == frame;
                fetched = false;
                continue;
            }
            long long i = f;
            const std::uint64_t errors = SourceReadErrors();
            const int answer = FetchStoredFrame(i, !fetched);
            fetched = true;
            if (answer == 2 || answer == 4) {
                return true;
            }
            std::vector<BYTE> data;
            ReadRawTile(f, data);
            if (FetchFailed(SourceReadErrors() == errors, errors, f)) {
                own = own || f == frame;
                fetched = false;
                continue;
            }
            StoreRawTile(slot, data);
        } else {
            const bool read = fetched ? m_fileRecReader.ReadNextFrame(static_cast<int>(f))
                                      : m_fileRecReader.ReadFrameAt(static_cast<int>(f));
            fetched = true;
            if (read) {
                StoreFileTile(slot);
            }
        }
    }
    if (raw) {
        m_nDispWidth = m_nFrameWidth;
        m_nDispHeight = m_nFrameHeight;
        for (Slot& slot : m_slots) {
            slot.width = m_nFrameWidth;
            slot.height = m_nFrameHeight;
        }
    }
    if (own) {
        m_bFrameReadFailed = true;
    }
    return true;
}
