// CPlaySequence: the frames of the sequence. Building finds the video blocks that each record
// refers to and walks on from the main camera's block to the further cameras' blocks; afterwards a
// record is read again on demand, and a camera's frame is delivered as stored JPEG bytes, or
// decoded from its key frame through the one H.264 decoder of the sequence and then encoded as
// JPEG (the shared encoder) or converted to packed BGR from the picture's own size and format.
#include "loading/card_reader.h"
#include "loading/log_parts.h"
#include "platform/core/app_messages.h"
#include "playback/frame_decoder.h"
#include "playback/frame_unit.h"
#include "playback/picture_ops.h"
#include "playback/play_sequence.h"
#include "records/chunk_header.h"
#include "records/sensor_block.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Video-size codes with a size of their own (0 and 14 have none).
bool HasOwnSize(BYTE code) {
    // Code 27 and above also count as having no size, so GetVideoSize never asks VideoSizeFromCode
    // about them.
    return code != 0 && code != 14 && code <= 26;
}

} // namespace

// A code without a size of its own gets the size last stored in the picture members, which may
// still be zero early in a build. The result is true either way, so a caller that needs a usable
// size has to test width and height, as LocateFrameBlocks does.
bool CPlaySequence::GetVideoSize(BYTE code, int& width, int& height) const {
    if (HasOwnSize(code)) {
        VideoSizeFromCode(code, width, height);
    } else {
        width = m_nPictureWidth;
        height = m_nPictureHeight;
    }
    return true;
}

// Region, count and buffer room are tested before the reader is touched. After that the call
// leaves the reader's current region changed, even when opening or reading fails, so code that
// depends on the current region must set it again afterwards.
bool CPlaySequence::ReadRegionSectors(int region, DWORD sector, DWORD count, std::span<BYTE> buffer) {
    const CArray<ST_VSD_INF>& table = m_pReader->GetRegionTable(m_pReader->GetLayoutMode());
    if (region < 0 || region >= table.GetSize() || count == 0 ||
        buffer.size() < std::size_t{count} * kCardSectorSize) {
        return false;
    }
    const ST_VSD_INF& entry = table[region];
    m_pReader->SetCurrentRegion(region);
    if (!m_pReader->OpenRegionFile(region)) {
        return false;
    }
    // The sector is widened to 64 bits before the multiplication, because a byte offset on a large
    // card does not fit in a DWORD.
    return m_pReader->ReadSectors(buffer, std::uint64_t{sector} * kCardSectorSize, count, entry.passNumber,
                                  entry.formatId, entry.areaWord);
}

bool CPlaySequence::ReadRegionSector(int region, DWORD sector, std::span<BYTE> buffer) {
    return ReadRegionSectors(region, sector, 1, buffer);
}

// The count is signed so that a unit too short to hold a frame arrives as a negative number and is
// refused with kNone.
DWORD CPlaySequence::FindJpegEnd(int region, DWORD sector, long long count) {
    std::array<BYTE, kCardSectorSize> bytes{};
    if (count < 0 || !ReadRegionSector(region, sector, bytes)) {
        return kNone;
    }
    return JpegEndInSector(bytes, count);
}

// Takes the length written in the block or, when that is zero, looks for the JPEG's end in a
// sector near the unit's end. kNone means no usable length, and the readers of the size arrays
// refuse it.
DWORD CPlaySequence::FrameLength(int region, const CSensorBlock& block) {
    DWORD length = block.GetUIntD();
    if (length == 0) {
        // The audio sectors lie behind the picture, so they are stepped over from the end. With
        // GetUIntB() 1040, 3 audio sectors and a block count of 40, sector 1036 is searched with a
        // count of 34; a block count of 2 without audio gives -1 and so kNone.
        const DWORD audio = SectorsFor(block.GetDataSize());
        length = FindJpegEnd(region, block.GetUIntB() - audio - 1,
                             static_cast<long long>(block.GetBlockCount()) - audio - 3);
    }
    // A length the unit cannot hold is not the frame's.
    return length != kNone && length > UnitPayloadBytes(block) ? kNone : length;
}

// Learns from the end headers of a region which cameras have blocks there, one bit for each
// channel: channels 0 and 2 give 5. The mask is written only on success, and a false result leaves
// the caller's value alone.
bool CPlaySequence::ReadChannelMask(int region, BYTE& mask) {
    const CArray<ST_VSD_INF>& table = m_pReader->GetRegionTable(m_pReader->GetLayoutMode());
    if (region < 0 || region >= table.GetSize() || table[region].endSector < 2) {
        return false;
    }
    const DWORD end = table[region].endSector;
    std::array<BYTE, kCardSectorSize> bytes{};
    CChunkHeader header;
    if (!ReadRegionSector(region, end - 1, bytes)) {
        return false;
    }
    header.Parse(bytes);
    if (!header.IsEndTag()) {
        return false;
    }
    BYTE found = 0;
    auto take = [&found](const CChunkHeader& h) {
        if (h.GetPositionMark() != 0 && h.GetChannel() < 8) {
            found = static_cast<BYTE>(found | 1u << h.GetChannel());
        }
    };
    take(header);
    // The last header's margin tells how many more headers to read backwards. With endSector 1000
    // and a margin of 2, sectors 999, 998 and 997 are read. A failed read ends the loop but keeps
    // the channels found so far.
    const int others = header.GetMargin();
    for (int i = 0; i < others && std::int64_t{end} - 2 - i >= 0; ++i) {
        if (!ReadRegionSector(region, end - 2 - static_cast<DWORD>(i), bytes)) {
            break;
        }
        CChunkHeader other;
        other.Parse(bytes);
        if (other.IsEndTag()) {
            take(other);
        }
    }
    mask = found;
    return true;
}

// Tries one region after another until LocateFrameBlocks gives a nonzero result. A missing
// reference or no further region also returns 1, so a record without video does not stop the
// build; a cancel poll's result is passed up unchanged.
int CPlaySequence::FindVideo(BuildState& state, long long index, int partRegion, DWORD sector, DWORD sequence,
                             CTime time, BYTE kind) {
    if (sector == 0 || sector == kNone) {
        return 1;
    }
    int region = 0;
    for (;;) {
        // The video lies in regions of the log's own file.
        m_pReader->SetCurrentRegion(partRegion);
        if (!m_pReader->FindRegionForLba(sector, kind, region)) {
            return 1;
        }
        // Read until one region yields a mask, then kept in the build state for later records,
        // which spares them the header reads.
        if (!state.expected) {
            BYTE mask = 0;
            if (ReadChannelMask(region, mask)) {
                state.expected = mask;
            }
        }
        const int result = LocateFrameBlocks(state, index, region, sector, sequence, time);
        if (result != 0) {
            return result;
        }
        // The search resumes behind the region just tried; without this step the same region would
        // be found again.
        ++region;
    }
}

// Returns 0 to let FindVideo try the next region, 1 when this record is finished, or the poll
// result when the user interrupts. Entries stored before a 0 stay in the arrays.
int CPlaySequence::LocateFrameBlocks(BuildState& state, long long index, int region, DWORD sector,
                                     DWORD sequence, CTime time) {
    std::array<BYTE, kCardSectorSize> bytes{};
    if (!ReadRegionSector(region, sector, bytes)) {
        return 0;
    }
    CSensorBlock& block = state.block;
    block.Parse(bytes);
    // The same sector number can fall in several regions, so number and time must both match the
    // record before the block is taken as its frame.
    if (!block.IsValid() || block.GetChunkId() != sequence || block.GetFrameTime() != time) {
        return 0;
    }
    const auto k = static_cast<std::size_t>(index);
    const int channels = m_nChannels;
    // One bit for the main camera and one for each further camera: 2 channels give (1 << 3) - 1 =
    // 7. The limit of 7 keeps the mask within a byte.
    const BYTE needed = static_cast<BYTE>((1u << (std::min(channels, 7) + 1)) - 1);
    BYTE found = 0;
    // The first block met for a camera wins; later ones are refused here and only count as passed.
    auto isNeeded = [&](BYTE camera) {
        return camera <= channels && camera < 8 && (found & (1u << camera)) == 0;
    };
    auto store = [&](const CSensorBlock& b, DWORD at) {
        const BYTE camera = b.GetByte(24);
        const DWORD length = FrameLength(region, b);
        if (camera == 0) {
            // The region is kept once per record, with the main camera, and the later reads use it
            // for the further cameras too. This holds because the walk below stays in one region.
            m_pMainLba[k] = at;
            m_pFrameRegion[k] = static_cast<WORD>(region);
            m_pMainSize[k] = length;
        } else {
            m_pChannelLba[camera - 1u][k] = at;
            m_pChannelSize[camera - 1u][k] = length;
        }
        found = static_cast<BYTE>(found | 1u << camera);
        // The first block with a usable size fixes the picture size, which then serves the blocks
        // whose code has no size.
        if (!state.sizeKnown) {
            int width = 0;
            int height = 0;
            GetVideoSize(b.GetByte(25), width, height);
            if (width > 0 && height > 0) {
                m_nPictureWidth = width;
                m_nPictureHeight = height;
                state.sizeKnown = true;
            }
        }
        state.anyBlock = true;
        state.anyH264 = state.anyH264 || b.GetByte(9) != 1;
    };
    if (isNeeded(block.GetByte(24))) {
        store(block, sector);
    }
    // At this point at most one camera is found, so the expected mask saves the walk only when it
    // names just that camera. Without a mask from the headers, all cameras are looked for.
    const BYTE expected = state.expected.value_or(needed);
    if (found == expected || found == needed) {
        state.expected = found;
        return 1;
    }
    // From here the walk jumps from unit to unit by block count, looking for the cameras still
    // missing. Blocks not needed and area changes count towards kPassLimit, so an absent camera
    // cannot draw the walk through the whole region.
    CChunkHeader& header = state.header;
    int passed = 0;
    DWORD at = sector;
    CSensorBlock& current = state.next;
    current = block;
    for (;;) {
        if (passed >= kPassLimit) {
            return 0;
        }
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        // A step of zero would read the same block again, and a step past kNone would wrap round
        // to low sectors.
        const DWORD step = current.GetBlockCount();
        if (step == 0 || at > kNone - step) {
            break;
        }
        at += step;
        if (!ReadRegionSector(region, at, bytes)) {
            return 0;
        }
        current.Parse(bytes);
        if (!current.IsValid()) {
            // A sector that is no valid block may still be the end of an area that continues in
            // the next one; a different tag ends the walk with what was found.
            header.Parse(bytes);
            if (header.GetTag() != CChunkHeader::kTagEndNext) {
                break;
            }
            // Past the area's end headers and the next area's start headers.
            const DWORD skip = 2u * static_cast<DWORD>(channels) + 2;
            if (at > kNone - skip) {
                break;
            }
            // With 1 channel the skip is 4: end headers at 500 and 501, start headers at 502 and
            // 503, next block at 504.
            at += skip;
            ++passed;
            if (!ReadRegionSector(region, at, bytes)) {
                return 0;
            }
            current.Parse(bytes);
            if (!current.IsValid()) {
                break;
            }
        }
        const BYTE camera = current.GetByte(24);
        if (isNeeded(camera)) {
            store(current, at);
        } else {
            ++passed;
        }
        if (found == needed) {
            break;
        }
    }
    // What this record had becomes the expectation for the next one.
    state.expected = found;
    return 1;
}

// Fills m_recCurrent from the card. False means the record itself could not be read; a missing
// history record or frame size does not fail the call.
bool CPlaySequence::ReadFrameRecord(long long index) {
    const DWORD position = GetLogPos(index);
    if (!m_bBuilt || position == kNone || m_pReader == nullptr) {
        return false;
    }
    const Part& part = m_parts.at(m_pPartOfIndex[static_cast<std::size_t>(index)]);
    // A position counts half sectors: 2001 is the second half of sector 1000.
    const DWORD sector = position / 2;
    const bool secondHalf = (position & 1) != 0;
    std::array<BYTE, kCardSectorSize> bytes{};
    const int region = FindLogRegion(*m_pReader, part.name, sector, part.fileId);
    if (region < 0 || !ReadRegionSector(region, sector, bytes)) {
        return false;
    }
    const std::span<const BYTE> first(bytes.data(), 256);
    const std::span<const BYTE> second(bytes.data() + 256, 256);
    m_recCurrent = CLogRecord();
    m_recCurrent.Parse(secondHalf ? second : first, static_cast<int>(sector));
    CHistoryRecord history;
    history.Parse(secondHalf ? first : second);
    auto isHistory = [&history] {
        return history.GetHeadTag() == log_tags::kHistoryHead &&
               history.GetTailTag() == log_tags::kHistoryTail;
    };
    // For a record in the second half, the first half of the same sector is tried above, then the
    // first half of the following sector. The lambda looks at history by reference, so the test
    // below sees whichever was parsed last.
    if (secondHalf && !isHistory()) {
        std::array<BYTE, kCardSectorSize> next{};
        const int nextRegion = FindLogRegion(*m_pReader, part.name, sector + 1, part.fileId);
        if (nextRegion >= 0 && ReadRegionSector(nextRegion, sector + 1, next)) {
            history.Parse(std::span<const BYTE>(next.data(), 256));
        }
    }
    if (isHistory() && history.GetAreaWord() != 0) {
        // The history's area word selects the part whose time offset applies. With no matching key
        // the record keeps the time it was parsed with.
        for (const Part& p : m_parts) {
            if (static_cast<DWORD>(p.key) == history.GetAreaWord()) {
                m_recCurrent.SetTimeWithOffset(p.timeOffset);
                break;
            }
        }
    }
    const auto k = static_cast<std::size_t>(index);
    // A main size still at zero is worked out on first use. The block's number must be one of the
    // record's two references, so that a length from a foreign block is not stored.
    if (m_pMainSize[k] == 0 && m_pMainLba[k] != kNone) {
        if (ReadRegionSector(m_pFrameRegion[k], m_pMainLba[k], bytes)) {
            CSensorBlock block;
            block.Parse(bytes);
            const DWORD sequence = block.GetChunkId();
            if (block.IsValid() && (sequence == m_recCurrent.GetUInt(CLogRecord::kFirstRefSequence) ||
                                    sequence == m_recCurrent.GetUInt(CLogRecord::kSecondRefSequence))) {
                m_pMainSize[k] = FrameLength(m_pFrameRegion[k], block);
            }
        }
    }
    return true;
}

// Row 0 is the main camera and row n uses channel entry n - 1. The pointers lead to the member
// arrays themselves, and stay unset when the row is beyond the channels.
bool CPlaySequence::CameraArrays(BYTE row, std::vector<DWORD>*& lba, std::vector<DWORD>*& size) {
    if (row == 0) {
        lba = &m_pMainLba;
        size = &m_pMainSize;
        return true;
    }
    if (row > m_nChannels) {
        return false;
    }
    lba = &m_pChannelLba[row - 1u];
    size = &m_pChannelSize[row - 1u];
    return true;
}

// The block sector is read first, then the payload from the sector after it. m_pOut and m_nOutSize
// change only once all reads have succeeded.
bool CPlaySequence::FetchStoredJpeg(long long index, BYTE row) {
    std::vector<DWORD>* lbas = nullptr;
    std::vector<DWORD>* sizes = nullptr;
    if (!CameraArrays(row, lbas, sizes)) {
        return false;
    }
    const DWORD sector = At(*lbas, index, kNone);
    const DWORD length = At(*sizes, index);
    const int region = At(m_pFrameRegion, index);
    // The limit is tested before the buffer is allocated, since the length comes from card data.
    if (sector == kNone || length == 0 || length == kNone || length > kMaxFrameBytes) {
        return false;
    }
    std::array<BYTE, kCardSectorSize> bytes{};
    if (!ReadRegionSector(region, sector, bytes)) {
        return false;
    }
    CSensorBlock block;
    block.Parse(bytes);
    if (!block.IsValid() || length > UnitPayloadBytes(block)) {
        return false;
    }
    const DWORD sectors = SectorsFor(length);
    std::vector<BYTE> data(std::size_t{sectors} * kCardSectorSize);
    if (!ReadRegionSectors(region, sector + 1, sectors, data)) {
        return false;
    }
    // Only the main camera updates the JPEG size; a further camera's fetch leaves the main
    // camera's values in place.
    if (row == 0) {
        int width = 0;
        int height = 0;
        GetVideoSize(block.GetByte(25), width, height);
        m_nJpegWidth = static_cast<DWORD>(width);
        m_nJpegHeight = static_cast<DWORD>(height);
    }
    // Whole sectors were read, so the bytes behind the frame in the last one are cut off.
    data.resize(length);
    m_pOut = std::move(data);
    m_nOutSize = length;
    return true;
}

// Needs the picture size found by the build. An open decoder is closed first, so calling this
// again replaces it.
bool CPlaySequence::OpenDecoder() {
    CloseDecoder();
    m_decoder = OpenH264Decoder(m_nPictureWidth, m_nPictureHeight);
    m_packet = av_packet_alloc();
    m_picture = av_frame_alloc();
    // All three allocations are made before the test; CloseDecoder then frees those that
    // succeeded, as the FFmpeg free functions accept a null pointer.
    if (m_decoder == nullptr || m_packet == nullptr || m_picture == nullptr) {
        CloseDecoder();
        return false;
    }
    m_bDecoderOpen = 1;
    return true;
}

// The free functions also set the pointers to null, so a second call finds nothing to free. The
// scaler and the JPEG encoder end with the decoder.
void CPlaySequence::CloseDecoder() {
    avcodec_free_context(&m_decoder);
    av_packet_free(&m_packet);
    av_frame_free(&m_picture);
    m_scaler.Close();
    m_jpeg.Close();
    m_bDecoderOpen = 0;
}

// An H.264 frame may depend on earlier ones, so each frame of this camera from the key block up to
// the target is decoded in order, and m_picture holds the last one. The decoder must have been
// opened before.
bool CPlaySequence::DecodeFrame(long long index, BYTE row, bool jpeg) {
    std::vector<DWORD>* lbas = nullptr;
    std::vector<DWORD>* sizes = nullptr;
    if (!m_bDecoderOpen || !CameraArrays(row, lbas, sizes)) {
        return false;
    }
    const DWORD target = At(*lbas, index, kNone);
    const DWORD targetLength = At(*sizes, index);
    const int region = At(m_pFrameRegion, index);
    if (target == kNone || targetLength == 0 || targetLength == kNone || targetLength > kMaxFrameBytes) {
        return false;
    }
    std::array<BYTE, kCardSectorSize> bytes{};
    CSensorBlock block;
    if (!ReadRegionSector(region, target, bytes)) {
        return false;
    }
    block.Parse(bytes);
    if (!block.IsValid()) {
        return false;
    }
    // Number and camera are saved now because block is parsed again from the key sector and then
    // along the walk.
    const DWORD targetSequence = block.GetChunkId();
    const BYTE camera = block.GetByte(24);
    DWORD sector = target;
    const DWORD keySector = block.GetUInt(CSensorBlock::kUInt120);
    // A block with no key sector, or with 2 in byte 9, is decoded starting from itself.
    if (keySector != 0 && block.GetByte(9) != 2) {
        sector = keySector;
        if (!ReadRegionSector(region, sector, bytes)) {
            return false;
        }
        block.Parse(bytes);
        if (!block.IsValid()) {
            return false;
        }
    }
    const DWORD channels = m_nChannels;
    // Pictures kept from an earlier request, perhaps of another camera, must not serve as
    // references here.
    avcodec_flush_buffers(m_decoder);
    CChunkHeader header;
    // The inner walk raises the same counter, so decoded frames and passed blocks share one limit.
    // If all blocks belong to this camera, each advance costs two steps and the fifth frame is
    // decoded at step 8.
    for (int steps = 0; steps < kMaxDecodeSteps; ++steps) {
        // block is a valid block of the camera: its frame is decoded.
        const DWORD length =
            block.GetUIntD() != 0 ? block.GetUIntD() : static_cast<DWORD>(UnitPayloadBytes(block));
        if (length == 0 || length > kMaxFrameBytes || length > UnitPayloadBytes(block)) {
            return false;
        }
        const DWORD sectors = SectorsFor(length);
        // libavcodec may read past the end of its input, so it requires this zeroed padding behind
        // the data.
        m_input.assign(std::size_t{sectors} * kCardSectorSize + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        if (!ReadRegionSectors(region, sector + 1, sectors, m_input)) {
            return false;
        }
        // The sector read also brought in bytes behind the frame; they are cleared so that the
        // decoder sees zeros after length.
        std::memset(m_input.data() + length, 0, m_input.size() - length);
        if (!DecodeWholeFrame(m_decoder, m_packet, m_input.data(), length, m_picture)) {
            return false;
        }
        if (block.GetChunkId() == targetSequence) {
            break;
        }
        // The next block of the same camera.
        for (;;) {
            if (++steps >= kMaxDecodeSteps) {
                return false;
            }
            const DWORD step = block.GetBlockCount();
            // A unit of no sectors would not move the walk.
            if (step == 0 || sector > kNone - step) {
                return false;
            }
            sector += step;
            if (!ReadRegionSector(region, sector, bytes)) {
                return false;
            }
            block.Parse(bytes);
            if (!block.IsValid()) {
                header.Parse(bytes);
                if (!header.IsEndTag()) {
                    return false;
                }
                // As in the build's walk, this passes the end headers and the next area's start
                // headers, 4 sectors with 1 channel.
                DWORD skip = 2 * channels + 2;
                sector += skip;
                if (!ReadRegionSector(region, sector, bytes)) {
                    return false;
                }
                header.Parse(bytes);
                // A main camera JPEG request accepts one more set of start headers, 2 sectors with
                // 1 channel. For other requests the sector just read must already hold a block.
                if (row == 0 && jpeg && header.IsStartTag()) {
                    skip = channels + 1;
                    sector += skip;
                    if (!ReadRegionSector(region, sector, bytes)) {
                        return false;
                    }
                }
                block.Parse(bytes);
                if (!block.IsValid()) {
                    return false;
                }
            }
            // Blocks of other cameras are stepped over undecoded, since their frames do not belong
            // to this stream.
            if (block.GetByte(24) != camera) {
                continue;
            }
            // A walk that passed the target's number without meeting it will not meet it.
            if (block.GetChunkId() > targetSequence) {
                return false;
            }
            break;
        }
    }
    if (block.GetChunkId() != targetSequence) {
        return false;
    }
    if (jpeg) {
        std::vector<std::uint8_t> encoded;
        if (!m_jpeg.Encode(m_picture, encoded) || encoded.empty()) {
            return false;
        }
        m_pOut = std::move(encoded);
        m_nOutSize = static_cast<DWORD>(m_pOut.size());
        m_nJpegWidth = static_cast<DWORD>(m_picture->width);
        m_nJpegHeight = static_cast<DWORD>(m_picture->height);
        return true;
    }
    // This path stores its size in the picture members, which GetVideoSize falls back on, while
    // the JPEG path above sets only the JPEG size.
    if (!ConvertToBgr(m_scaler, m_picture, m_picture->width, m_picture->height, m_pOut)) {
        return false;
    }
    m_nOutSize = static_cast<DWORD>(m_pOut.size());
    m_nPictureWidth = m_picture->width;
    m_nPictureHeight = m_picture->height;
    return true;
}

bool CPlaySequence::GetMainJpeg(long long index) {
    return GetCameraJpeg(index, 0);
}

// On failure only the size is cleared and m_pOut may still hold an earlier frame, so m_nOutSize
// tells whether there is output. Before the build is done, not even the size is touched.
bool CPlaySequence::GetCameraJpeg(long long index, BYTE row) {
    if (!m_bBuilt) {
        return false;
    }
    const bool done =
        m_nVideoKind == kVideoJpeg ? FetchStoredJpeg(index, row) : DecodeFrame(index, row, true);
    if (!done) {
        m_nOutSize = 0;
    }
    return done;
}

// For a JPEG sequence this delivers the stored JPEG bytes just as GetCameraJpeg does; only the
// H.264 path gives BGR. The caller has to look at the video kind to know which it received.
bool CPlaySequence::GetCameraPicture(long long index, BYTE row) {
    if (!m_bBuilt) {
        return false;
    }
    const bool done =
        m_nVideoKind == kVideoJpeg ? FetchStoredJpeg(index, row) : DecodeFrame(index, row, false);
    if (!done) {
        m_nOutSize = 0;
    }
    return done;
}
