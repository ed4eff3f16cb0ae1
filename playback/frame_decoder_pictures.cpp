// CFrameDecoder: the picture operations. H.264 frames are decoded one by one or from their key
// frame, passed through the brightening filter ("lutyuv=y=gammaval(0.50)") while night view is on,
// converted to packed 24-bit BGR of a requested size, or encoded as JPEG; stills that the caller
// composes are encoded as JPEG too. Conversions start from the decoded picture's own size, pixel
// format and range. The first camera reads through the reader's primary stream, the second through
// its secondary stream, so the two cameras can decode at the same time.
#include "loading/card_reader.h"
#include "loading/jpeg_encoder.h"
#include "platform/core/app_messages.h"
#include "playback/frame_decoder.h"
#include "playback/frame_unit.h"
#include "playback/picture_ops.h"
#include "records/chunk_header.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cstring>

// Reads the whole sectors that hold a frame's data into camera.input, whose first length bytes are
// then ready for SendAndReceive. The buffer is the camera's own, so the two cameras do not
// overwrite each other's input. False means nothing usable was read, and DecodeAt and
// DecodeIndexedFrames then treat the decoding chain as interrupted.
bool CFrameDecoder::ReadFrameDataInto(Camera& camera, bool sub, long long i, DWORD sector, DWORD length) {
    const WORD a = GetFrameArea(i);
    if (!ValidArea(a) || length == 0 || length > kMaxFrameBytes || sector == kNone) {
        return false;
    }
    const DWORD sectors = SectorsFor(length);
    const std::size_t bytes = std::size_t{sectors} * kCardSectorSize;
    // The buffer only grows, so after a large frame it stays large for the smaller ones. The
    // padding that FFmpeg's parsers may read beyond the data is counted in. The resize can move
    // the memory, which is why the span is taken after it.
    if (camera.input.size() < bytes + AV_INPUT_BUFFER_PADDING_SIZE) {
        camera.input.resize(bytes + AV_INPUT_BUFFER_PADDING_SIZE);
    }
    const Via via{sub ? Via::kSecondary : Via::kPrimary};
    if (!SelectVia(via, a, sector)) {
        return false;
    }
    const AreaIdentity id = Identity(a);
    // Widened to 64 bits before the multiplication, because a byte position on a large card does
    // not fit a DWORD. The data begins one sector after the number that the index holds for the
    // frame.
    const std::uint64_t position = (std::uint64_t{sector} + 1) * kCardSectorSize;
    const std::span<BYTE> target(camera.input.data(), bytes);
    const bool read = ReadOwnSectors(sub, target, position, sectors, id);
    if (!read) {
        return false;
    }
    // The decoder may read past the data: zeros behind it.
    std::memset(camera.input.data() + length, 0, camera.input.size() - length);
    return true;
}

// Decodes the bytes that the caller left in camera.input. On success the current picture is the
// plain decoded one again, so a brightened picture lasts for one frame only and Brighten has to be
// called after each decode. On failure camera.picture stays as it was.
bool CFrameDecoder::SendAndReceive(Camera& camera, DWORD length) {
    if (!DecodeWholeFrame(camera.ctx, camera.pkt, camera.input.data(), length, camera.yuv)) {
        return false;
    }
    camera.picture = camera.yuv;
    return true;
}

// Decodes frame i on top of the decoder's present state, which is right only when i follows the
// frame decoded last. The method does not check that order; a caller that jumps has to go through
// SeekDecode. After a failure chainBroken sends the next call to the key frame by itself.
bool CFrameDecoder::DecodeAt(Camera& camera, bool sub, long long i, DWORD sector, DWORD length) {
    if (!camera.open || sector == kNone || length == kNone || length == 0 || length > kMaxFrameBytes ||
        i < 0 || i >= static_cast<long long>(m_nFrames)) {
        // A frame that cannot be decoded (unknown, or of a bogus length) breaks the chain; one the
        // recorder skipped does not.
        if (length != kNone) {
            // With the flag set, the next decodable frame is rebuilt from its key frame instead of
            // being decoded against a reference that is missing.
            camera.chainBroken = true;
        }
        return false;
    }
    if (camera.chainBroken) {
        // Decoded on top of what the decoder holds now, the frame would come out as a picture of
        // some other frame.
        return SeekDecode(camera, sub, i) == 1;
    }
    camera.chainBroken =
        !ReadFrameDataInto(camera, sub, i, sector, length) || !SendAndReceive(camera, length);
    return !camera.chainBroken;
}

bool CFrameDecoder::DecodeMainAt(long long i, DWORD sector, DWORD length) {
    return DecodeAt(m_main, false, i, sector, length);
}

bool CFrameDecoder::DecodeSubAt(long long i, DWORD sector, DWORD length) {
    return DecodeAt(m_sub, true, i, sector, length);
}

// Decodes the indexed frames from "from" to "to", both included, and leaves the last decoded one
// as the camera's picture. With 60 and 75 that is up to sixteen frames. The caller flushes the
// decoder first and chooses a start that needs no earlier reference. A negative start is raised to
// frame 0.
int CFrameDecoder::DecodeIndexedFrames(Camera& camera, bool sub, long long from, long long to) {
    const CFrameIndexArray<DWORD>& lba = sub ? m_pSubLba : m_pFrameLba;
    const CFrameIndexArray<DWORD>& size = sub ? m_pSubSize : m_pFrameSize;
    for (long long f = std::max(from, 0LL); f <= to; ++f) {
        const DWORD s = lba.Get(f, kNone);
        const DWORD n = size.Get(f);
        // A first-camera frame of the chain that no walk could find (its sectors unreadable)
        // leaves the frames after it without their reference; one the recorder skipped does not.
        // So does a second-camera frame at the first camera's rate, where every frame has one
        // (at a lower rate a frame without a place may simply have none).
        if ((!sub || m_nRateRatio <= 1) && f < to && n == 0) {
            return FailDecode(camera);
        }
        // Frames without a place or usable length are passed over. When that happens to the last
        // frame, the picture of the frame decoded before it remains and stands for it.
        if (s == kNone || n == kNone || n == 0 || n > kMaxFrameBytes) {
            continue;
        }
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        if (!ReadFrameDataInto(camera, sub, f, s, n)) {
            return FailDecode(camera);
        }
        // Polled again after the card read, which can take long, so that a message that came in
        // meanwhile is answered before time goes into decoding.
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        if (!SendAndReceive(camera, n)) {
            return FailDecode(camera);
        }
    }
    // The closing poll supplies the result, so a message that arrives during the last decode still
    // reaches the caller. SeekDecode takes only 1 as success.
    return PollCancelMessage();
}

// Common exit for a failed seek: drops the decoder's references, so that no later frame builds on
// a half-decoded chain, and sets dataSize to 0, so that an earlier converted picture does not pass
// for this one. The 0 it returns is the failure result of its callers.
int CFrameDecoder::FailDecode(Camera& camera) {
    avcodec_flush_buffers(camera.ctx);
    camera.dataSize = 0;
    return 0;
}

// Reads one sector through the camera's own stream and parses it as a block. True means the block
// is valid; its camera and frame type are left for the caller to check.
bool CFrameDecoder::ReadCameraBlock(bool sub, int a, DWORD sector, CSensorBlock& block) {
    std::vector<BYTE> buffer(kCardSectorSize);
    const Via via{sub ? Via::kSecondary : Via::kPrimary};
    if (!ValidArea(a) || sector == kNone || !SelectVia(via, a, sector) ||
        !ReadVia(via, buffer, sector, Identity(a))) {
        return false;
    }
    block.Parse(buffer);
    return block.IsValid();
}

// Finds a second-camera picture when frame j has no readable block. For j above 0 it looks back
// through the index for a key block; for frame 0, which has no earlier index entries, it searches
// the card itself. Both ways go through the secondary stream.
int CFrameDecoder::SeekDecodeSubFallback(Camera& camera, long long j) {
    avcodec_flush_buffers(camera.ctx);
    if (j > 0) {
        // The frames before it, at most kSubKeySearch of them, for a readable key block of the
        // second camera with data; decoding runs from there over the indexed frames up to j.
        for (long long k = j - 1; k >= std::max(j - kSubKeySearch, 0LL); --k) {
            const DWORD sector = m_pSubLba.Get(k, kNone);
            const DWORD length = m_pSubSize.Get(k);
            if (sector == kNone || length == 0 || length == kNone) {
                continue;
            }
            CSensorBlock block;
            if (ReadCameraBlock(true, GetFrameArea(k), sector, block) && block.GetByte(9) == 2 &&
                block.GetUIntD() != 0) {
                // The run ends at j - 1 because j's own block is the one that could not be read.
                // With j at 40 and a key block at 34, frames 34 to 39 are decoded and 39 is shown.
                return DecodeIndexedFrames(camera, true, k, j - 1);
            }
        }
        return FailDecode(camera);
    }
    // Frame 0: the second camera's key block may lie before the first camera's first block. The
    // sectors before that block are searched backwards, passing chunk headers, down to the first
    // area's first sector and at most kWalkLimit of them.
    long long firstMain = -1;
    for (long long f = 0; f < AreaFrameCount(0) && f < static_cast<long long>(m_nFrames); ++f) {
        if (m_pFrameLba.Get(f, kNone) != kNone) {
            firstMain = f;
            break;
        }
    }
    if (firstMain < 0 || !ValidArea(0)) {
        return FailDecode(camera);
    }
    const DWORD floor = m_pAreas[0].GetFirstSector();
    DWORD sector = m_pFrameLba.Get(firstMain, kNone);
    const Via via{Via::kSecondary};
    const AreaIdentity id = Identity(0);
    std::vector<BYTE> buffer(kCardSectorSize);
    CChunkHeader header;
    CSensorBlock block;
    // The sector is lowered before the read, so the first camera's own block is not read again and
    // the floor sector is still tried. With that block at 1005 and the floor at 1000, the search
    // covers 1004 down to 1000 if the limit allows. Testing against the floor first also keeps the
    // DWORD from wrapping below 0.
    for (int searched = 0; searched < kWalkLimit && sector > floor; ++searched) {
        --sector;
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        if (!SelectVia(via, 0, sector) || !ReadVia(via, buffer, sector, id)) {
            return FailDecode(camera);
        }
        header.Parse(buffer);
        if (header.GetTag() >= CChunkHeader::kTagStart && header.GetTag() <= CChunkHeader::kTagEndNext) {
            continue;
        }
        block.Parse(buffer);
        if (block.IsValid() && block.GetByte(24) != 0 && block.GetByte(9) == 2 && block.GetUIntD() != 0) {
            // The block's own number is given as the target, so DecodeFromBlock stops after this
            // single key frame.
            return DecodeFromBlock(camera, true, 0, sector, block.GetChunkId(), 0);
        }
    }
    return FailDecode(camera);
}

// Any result but 1, a cancel included, marks the chain as broken, because the decoder may then
// hold only part of the way to frame i. Success clears the mark, and DecodeAt can go on with the
// following frame.
int CFrameDecoder::SeekDecode(Camera& camera, bool sub, long long i) {
    const int result = DecodeFromKeyFrame(camera, sub, i);
    camera.chainBroken = result != 1;
    return result;
}

// Decodes frame i from its key frame by one of two ways. If the index knows the key distance, the
// indexed frames are decoded in order; otherwise frame i's block is read from the card and the key
// sector it names leads to DecodeFromBlock. Returns 1 on success, 0 on failure, or the code of the
// message that interrupted it.
int CFrameDecoder::DecodeFromKeyFrame(Camera& camera, bool sub, long long i) {
    const CFrameIndexArray<DWORD>& lba = sub ? m_pSubLba : m_pFrameLba;
    const CFrameIndexArray<DWORD>& size = sub ? m_pSubSize : m_pFrameSize;
    const CFrameIndexArray<WORD>& keyDist = sub ? m_pSubKeyDist : m_pKeyDist;
    if (!camera.open || i < 0 || i >= static_cast<long long>(m_nFrames)) {
        return 0;
    }
    if (sub && lba.Get(i, kNone) == kNone) {
        // At the first camera's rate every frame after the first has a second-camera picture
        // unless the recorder skipped it: one no walk could place has none to show, and an earlier
        // one would pass for it. (The first frame's may lie before the first camera's first
        // block, where the search below finds it.)
        if (i > 0 && m_nRateRatio <= 1 && size.Get(i) != kNone) {
            return FailDecode(camera);
        }
        // A frame without a second-camera block shows the nearest earlier one. When that one's
        // block cannot be read as a block, or there is none, the picture comes from a key block
        // found nearby.
        long long j = i;
        // The loop also stops at frame 0 whether or not that has a place, hence the second test
        // below. If frames 11 and 12 have no place and 10 has one, a request for 12 gives j = 10,
        // and the key distance is then taken from frame 10.
        while (j > 0 && lba.Get(j, kNone) == kNone) {
            --j;
        }
        CSensorBlock block;
        if (lba.Get(j, kNone) == kNone || !ReadCameraBlock(true, GetFrameArea(j), lba.Get(j, kNone), block)) {
            return SeekDecodeSubFallback(camera, j);
        }
        i = j;
    }
    const DWORD sector = lba.Get(i, kNone);
    const DWORD length = size.Get(i);
    const WORD distance = keyDist.Get(i, kNoKeyDistance);
    // A key frame without data has nothing to show. A later frame without data goes on, because
    // the frames between its key frame and itself still give a picture.
    if (sector == kNone || ((length == 0 || length == kNone) && distance == 0)) {
        return 0;
    }
    // References from the position decoded before must not leak into the new chain.
    avcodec_flush_buffers(camera.ctx);
    if (distance != kNoKeyDistance) {
        return DecodeIndexedFrames(camera, sub, i - distance, i);
    }
    const int a = GetFrameArea(i);
    if (!ValidArea(a)) {
        return FailDecode(camera);
    }
    const Via via{sub ? Via::kSecondary : Via::kPrimary};
    std::vector<BYTE> buffer(kCardSectorSize);
    AreaIdentity id = Identity(a);
    if (!SelectVia(via, a, sector) || !ReadVia(via, buffer, sector, id)) {
        return FailDecode(camera);
    }
    CSensorBlock block;
    block.Parse(buffer);
    if (!block.IsValid()) {
        return FailDecode(camera);
    }
    const DWORD keySector = block.GetUInt(120);
    // The target is the number in the block, not the frame index, because DecodeFromBlock follows
    // blocks on the card and compares their numbers.
    DWORD target = block.GetChunkId();
    DWORD start = sector;
    // A key block (byte 9 is 2) starts the decoding itself unless it has no data and names another
    // sector. For example, a key block at sector 950 that names 900 is decoded from 950 if it has
    // data, and from 900 if it has none.
    if (!(block.GetByte(9) == 2 && (keySector == 0 || keySector == sector || block.GetUIntD() != 0))) {
        if (keySector == 0) {
            return FailDecode(camera);
        }
        int keyArea = a;
        // The first frames of an area may depend on a key frame at the end of the area before it.
        // Only one area back is considered.
        if (m_pAreas[a].IsBeforeFirstSector(keySector) && a > 0) {
            keyArea = a - 1;
        }
        // Must be taken before the key block is parsed into the same variable.
        const bool hasData = block.GetUIntD() != 0;
        id = Identity(keyArea);
        if (!SelectVia(via, keyArea, keySector) || !ReadVia(via, buffer, keySector, id)) {
            return FailDecode(camera);
        }
        block.Parse(buffer);
        if (!block.IsValid()) {
            return FailDecode(camera);
        }
        start = block.GetUIntA();
        if (!hasData) {
            // A frame without data would give the decoder nothing to stop at, so the key frame's
            // own picture is shown for it.
            target = block.GetChunkId();
        }
        return DecodeFromBlock(camera, sub, i, start, target, keyArea);
    }
    return DecodeFromBlock(camera, sub, i, start, target, a);
}

// Decodes without the index: starts at a block, follows the block counts along the card and
// decodes each block of the same camera until it reaches targetNumber. Having passed the target or
// the last area also returns 1, with the last decoded picture in place. The step limit bounds the
// walk.
int CFrameDecoder::DecodeFromBlock(Camera& camera, bool sub, long long i, DWORD startSector,
                                   DWORD targetNumber, int area) {
    (void)i;
    const Via via{sub ? Via::kSecondary : Via::kPrimary};
    // Region changes are kept in this camera's own stream rather than in the reader's current
    // region, so a walk for one camera does not shift the other.
    CCardStream& stream = sub ? m_pReader->GetSecondaryStream() : m_pReader->GetPrimaryStream();
    std::vector<BYTE> buffer(kCardSectorSize);
    DWORD sector = startSector;
    AreaIdentity id = Identity(area);
    if (!SelectVia(via, area, sector) || !ReadVia(via, buffer, sector, id)) {
        return FailDecode(camera);
    }
    CSensorBlock block;
    block.Parse(buffer);
    const BYTE channel = block.GetByte(24);
    CChunkHeader header;
    for (int steps = 0; steps < kMaxDecodeSteps; ++steps) {
        // block is a valid block of the camera, to be decoded.
        DWORD length = block.GetUIntD();
        if (length == 0) {
            // A block that gives no length has it worked out from the card. The buffer must still
            // hold this block's sector here, so nothing may be read into it between parsing and
            // this call.
            length = ReadJpegEnd(buffer, via, block);
        }
        if (length == kNone || length == 0 || length > kMaxFrameBytes) {
            return FailDecode(camera);
        }
        const DWORD dataSector = block.GetUIntA();
        const DWORD sectors = SectorsFor(length);
        const std::size_t bytes = std::size_t{sectors} * kCardSectorSize;
        if (camera.input.size() < bytes + AV_INPUT_BUFFER_PADDING_SIZE) {
            camera.input.resize(bytes + AV_INPUT_BUFFER_PADDING_SIZE);
        }
        const std::uint64_t position = (std::uint64_t{dataSector} + 1) * kCardSectorSize;
        const std::span<BYTE> target(camera.input.data(), bytes);
        const bool read = ReadOwnSectors(sub, target, position, sectors, id);
        if (!read) {
            return FailDecode(camera);
        }
        std::memset(camera.input.data() + length, 0, camera.input.size() - length);
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        if (!SendAndReceive(camera, length)) {
            return FailDecode(camera);
        }
        // Tested after the decode, so the target itself is in the picture.
        if (block.GetChunkId() == targetNumber) {
            return 1;
        }
        // The next block of the same camera.
        bool next = false;
        int passed = 0;
        // Blocks of the other camera use up steps too. If the limit ends this loop with next still
        // false, the outer loop ends as well, so a block that was not accepted is not decoded.
        while (!next && steps < kMaxDecodeSteps) {
            const DWORD step = block.IsValid() ? block.GetBlockCount() : 1;
            // A step of 0 would read the same block over and over, and a step too large would wrap
            // the sector number back to the start of the card.
            if (step == 0 || sector > kNone - step) {
                return FailDecode(camera);
            }
            const DWORD from = sector;
            sector += step;
            const DWORD ahead = sector;
            m_pReader->StepAcrossRegion(sector, id.fileId, stream.region);
            if (m_pAreas[area].StepLeavesArea(from, ahead, sector)) {
                if (area + 1 >= m_nAreas) {
                    // At least one frame has been decoded by now, so the end of the recording
                    // still leaves a picture to show.
                    return 1;
                }
                ++area;
                sector = m_pAreas[area].GetFirstSector();
                // The identity has to change with the area, since the reads that follow, those of
                // the frame data included, are made with it.
                id = Identity(area);
                if (!SelectVia(via, area, sector)) {
                    return FailDecode(camera);
                }
            }
            if (const int poll = PollCancelMessage(); poll != kPollContinue) {
                return poll;
            }
            if (!ReadVia(via, buffer, sector, id)) {
                return FailDecode(camera);
            }
            block.Parse(buffer);
            header.Parse(buffer);
            // Chunk headers lie between blocks and are recognised before the validity test, which
            // would otherwise end the decoding at them.
            if (header.GetTag() >= CChunkHeader::kTagStart && header.GetTag() <= CChunkHeader::kTagEndNext) {
                // Whatever the header's bytes parsed to must not serve as a block count for the
                // next step.
                block = CSensorBlock();
                if (++passed > kWalkLimit) {
                    return FailDecode(camera);
                }
                continue;
            }
            if (!block.IsValid()) {
                return FailDecode(camera);
            }
            if (block.GetByte(24) != channel) {
                ++steps;
                continue;
            }
            // The target is not on the way. With target 58 and blocks 57 and 59, block 59 is left
            // undecoded and the picture of 57 stands in.
            if (block.GetChunkId() > targetNumber) {
                return 1;
            }
            next = true;
        }
    }
    return FailDecode(camera);
}

int CFrameDecoder::SeekDecodeMain(long long i) {
    return SeekDecode(m_main, false, i);
}

int CFrameDecoder::SeekDecodeSub(long long i) {
    return SeekDecode(m_sub, true, i);
}

// Builds the night-view filter for the decoded picture's size, format and range, and keeps it
// until one of these changes, so that a running playback does not set up a graph for every frame.
bool CFrameDecoder::BuildBrightenGraph(Camera& camera) {
    const AVFrame* picture = camera.yuv;
    if (camera.graph != nullptr && camera.graphWidth == picture->width &&
        camera.graphHeight == picture->height && camera.graphFormat == picture->format &&
        camera.graphRange == picture->color_range) {
        return true;
    }
    avfilter_graph_free(&camera.graph);
    // The graph owns both contexts and frees them with itself, so the pointers would dangle.
    camera.src = nullptr;
    camera.sink = nullptr;
    camera.graph = avfilter_graph_alloc();
    const AVFilter* buffer = avfilter_get_by_name("buffer");
    const AVFilter* sink = avfilter_get_by_name("buffersink");
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    bool ok = camera.graph != nullptr && buffer != nullptr && sink != nullptr && outputs != nullptr &&
              inputs != nullptr;
    if (ok) {
        camera.graph->nb_threads = 1;
        char args[160];
        // The time base is only there because the buffer source demands one; the filter works on
        // pixel values alone.
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1001/60000:pixel_aspect=1/1",
                      picture->width, picture->height, picture->format);
        ok = avfilter_graph_create_filter(&camera.src, buffer, "in", args, nullptr, camera.graph) >= 0 &&
             avfilter_graph_create_filter(&camera.sink, sink, "out", nullptr, nullptr, camera.graph) >= 0;
    }
    if (ok) {
        // The two lists are named from the side of the parsed chain's surroundings: the source's
        // open output feeds the chain, and the chain ends in the sink's open input. The names are
        // duplicated because avfilter_inout_free frees them.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = camera.src;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = camera.sink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        // An exponent of 0.50 lifts dark luma most and leaves the ends of the range in place. In
        // limited range, 16 to 235, a luma of 71 becomes about 126, while 16 and 235 stay; chroma
        // is not changed.
        ok = avfilter_graph_parse_ptr(camera.graph, "lutyuv=y=gammaval(0.50)", &inputs, &outputs, nullptr) >=
                 0 &&
             avfilter_graph_config(camera.graph, nullptr) >= 0;
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
        // Without a graph the next call starts afresh instead of matching the stored size against
        // a half-built one.
        avfilter_graph_free(&camera.graph);
        camera.src = nullptr;
        camera.sink = nullptr;
        return false;
    }
    camera.graphWidth = picture->width;
    camera.graphHeight = picture->height;
    camera.graphFormat = picture->format;
    camera.graphRange = picture->color_range;
    return true;
}

// Filters the decoded picture, not the current one, so calling it twice for a frame does not
// brighten twice. On failure camera.picture is left as it was.
bool CFrameDecoder::Brighten(Camera& camera) {
    if (camera.yuv == nullptr || camera.yuv->data[0] == nullptr || !BuildBrightenGraph(camera)) {
        return false;
    }
    av_frame_unref(camera.filtered);
    // The flag keeps camera.yuv's own reference; without it the source would take the frame over
    // and leave it empty.
    if (av_buffersrc_add_frame_flags(camera.src, camera.yuv, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
        av_buffersink_get_frame(camera.sink, camera.filtered) < 0) {
        return false;
    }
    camera.picture = camera.filtered;
    return true;
}

bool CFrameDecoder::BrightenMain() {
    return Brighten(m_main);
}

bool CFrameDecoder::BrightenSub() {
    return Brighten(m_sub);
}

// Converts the current picture, plain or brightened, so Brighten has to come first if it is
// wanted. BGR and JPEG output share camera.data, and each call replaces what the one before left
// there. On failure dataSize is 0, and that, not the vector's size, tells whether there is a
// result.
bool CFrameDecoder::Convert(Camera& camera, int width, int height) {
    if (!ConvertToBgr(camera.scaler, camera.picture, width, height, camera.data)) {
        camera.dataSize = 0;
        return false;
    }
    camera.dataSize = static_cast<DWORD>(camera.data.size());
    camera.pictureWidth = width;
    camera.pictureHeight = height;
    return true;
}

bool CFrameDecoder::ConvertMainPicture(int width, int height) {
    return Convert(m_main, width, height);
}

bool CFrameDecoder::ConvertSubPicture(int width, int height) {
    return Convert(m_sub, width, height);
}

bool CFrameDecoder::EncodePictureJpeg(Camera& camera, const AVFrame* picture) {
    camera.dataSize = 0;
    // Encoded into a vector of its own and moved over on success only, so a failed encoding does
    // not leave partial bytes in camera.data.
    std::vector<std::uint8_t> jpeg;
    if (!camera.jpeg.Encode(picture, jpeg)) {
        return false;
    }
    camera.data = std::move(jpeg);
    camera.dataSize = static_cast<DWORD>(camera.data.size());
    camera.pictureWidth = picture->width;
    camera.pictureHeight = picture->height;
    return true;
}

bool CFrameDecoder::EncodeJpeg(Camera& camera, DWORD length) {
    // The length is only checked, not used for encoding. kNone, which marks a frame the recorder
    // skipped, is let through, and the picture held at that time is encoded for it.
    if (length > kMaxFrameBytes && length != kNone) {
        camera.dataSize = 0;
        return false;
    }
    return EncodePictureJpeg(camera, camera.picture);
}

bool CFrameDecoder::EncodeMainJpeg(DWORD length) {
    return EncodeJpeg(m_main, length);
}

bool CFrameDecoder::EncodeSubJpeg(DWORD length) {
    return EncodeJpeg(m_sub, length);
}

// Scales a composed still to tw by th and encodes it as JPEG. The result goes into the same fields
// as a video picture, but camera.picture and the decoder are not touched. Returns 1, 0 on failure,
// or a message code; unless it returns 1, dataSize stays 0.
int CFrameDecoder::EncodeStill(Camera& camera, std::span<const BYTE> pixels, int w, int h, int tw, int th,
                               bool cancelFirst) {
    camera.dataSize = 0;
    if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) {
        return 0;
    }
    const std::size_t count = pixels.size();
    AVPixelFormat format = AV_PIX_FMT_NONE;
    // The pixel format follows from the byte count: at 1920 by 1080, 6220800 bytes mean BGR and
    // 8294400 mean BGRA. Rows with padding match neither and are refused.
    if (count == std::size_t(w) * h * 3) {
        format = AV_PIX_FMT_BGR24;
    } else if (count == std::size_t(w) * h * 4) {
        format = AV_PIX_FMT_BGRA;
    } else {
        return 0;
    }
    if (cancelFirst) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
    }
    CPictureScaler::Setup setup;
    setup.sourceWidth = w;
    setup.sourceHeight = h;
    setup.sourceFormat = format;
    setup.sourceFull = true;
    setup.targetWidth = tw;
    setup.targetHeight = th;
    setup.targetFormat = AV_PIX_FMT_YUV420P;
    SwsContext* scaler = camera.stillScaler.For(setup);
    if (scaler == nullptr || (camera.still == nullptr && (camera.still = av_frame_alloc()) == nullptr)) {
        return 0;
    }
    // The target picture is sized from the target, never from the source.
    if (camera.still->width != tw || camera.still->height != th || camera.still->data[0] == nullptr ||
        av_frame_make_writable(camera.still) < 0) {
        // Also reached when the frame cannot be made writable. Unref clears format and size, so
        // they are set again before av_frame_get_buffer, which needs them. If that fails, data[0]
        // stays null and the next call tries again.
        av_frame_unref(camera.still);
        camera.still->format = AV_PIX_FMT_YUV420P;
        camera.still->width = tw;
        camera.still->height = th;
        if (av_frame_get_buffer(camera.still, 0) < 0) {
            return 0;
        }
    }
    // Set on each call, because the unref above resets it.
    camera.still->color_range = AVCOL_RANGE_JPEG;
    const int bytesPerPixel = format == AV_PIX_FMT_BGR24 ? 3 : 4;
    const std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    // Rows follow each other without gaps, as the byte count check ensured; 1920 BGR pixels give a
    // stride of 5760.
    const int strides[4] = {w * bytesPerPixel, 0, 0, 0};
    if (sws_scale(scaler, planes, strides, 0, h, camera.still->data, camera.still->linesize) != th) {
        return 0;
    }
    if (!cancelFirst) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
    }
    std::vector<std::uint8_t> jpeg;
    if (!camera.jpeg.Encode(camera.still, jpeg)) {
        return 0;
    }
    // Last chance to cancel before the result is published; the finished JPEG is then dropped.
    if (const int poll = PollCancelMessage(); poll != kPollContinue) {
        return poll;
    }
    camera.data = std::move(jpeg);
    camera.dataSize = static_cast<DWORD>(camera.data.size());
    camera.pictureWidth = tw;
    camera.pictureHeight = th;
    return 1;
}

// The first camera's still is polled for a cancel after scaling, the second's before it; both are
// polled again after encoding.
int CFrameDecoder::EncodeStillMain(std::span<const BYTE> pixels, int w, int h, int tw, int th) {
    return EncodeStill(m_main, pixels, w, h, tw, th, false);
}

int CFrameDecoder::EncodeStillSub(std::span<const BYTE> pixels, int w, int h, int tw, int th) {
    return EncodeStill(m_sub, pixels, w, h, tw, th, true);
}
