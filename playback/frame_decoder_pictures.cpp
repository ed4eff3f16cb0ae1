// CFrameDecoder: the picture operations. H.264 frames are decoded one by one or from their key
// frame, passed through the brightening filter ("lutyuv=y=gammaval(0.50)") while night view is on,
// converted to packed 24-bit BGR of a requested size, or encoded as JPEG; stills that the caller
// composes are encoded as JPEG too. Conversions start from the decoded picture's own size, pixel
// format and range. The first camera reads through the reader's primary stream, the second through
// its secondary stream, so the two cameras can decode at the same time.
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "playback/frame_decoder.h"
#include "playback/picture_ops.h"
#include "records/chunk_header.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Blocks a key-frame decode walks at most before it gives up.
constexpr int kMaxDecodeSteps = 1024;

DWORD SectorsFor(DWORD bytes) {
    return bytes / 512 + (bytes % 512 != 0 ? 1 : 0);
}

// One Motion JPEG picture of a full-range YUV 4:2:0 frame, at the encoder's finest fixed quantiser.
bool EncodeFullRangeJpeg(const AVFrame* picture, std::vector<std::uint8_t>& jpeg) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* encoder = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* input = av_frame_alloc();
    bool done = false;
    if (encoder != nullptr && packet != nullptr && input != nullptr) {
        encoder->width = picture->width;
        encoder->height = picture->height;
        encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
        encoder->color_range = AVCOL_RANGE_JPEG;
        encoder->codec_type = AVMEDIA_TYPE_VIDEO;
        encoder->time_base = AVRational{1, 10};
        encoder->thread_count = 1;
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        encoder->global_quality = encoder->qmin * FF_QP2LAMBDA;
        encoder->mb_lmin = encoder->qmin * FF_QP2LAMBDA;
        encoder->mb_lmax = encoder->qmax * FF_QP2LAMBDA;
        if (avcodec_open2(encoder, codec, nullptr) >= 0 && av_frame_ref(input, picture) >= 0) {
            input->pts = 1;
            input->quality = encoder->global_quality;
            input->pict_type = AV_PICTURE_TYPE_NONE;
            if (avcodec_send_frame(encoder, input) >= 0 && avcodec_receive_packet(encoder, packet) >= 0 &&
                packet->size > 0) {
                jpeg.assign(packet->data, packet->data + packet->size);
                done = true;
            }
        }
    }
    av_frame_free(&input);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    return done;
}

} // namespace

bool CFrameDecoder::ReadFrameDataInto(Camera& camera, bool sub, long long i, DWORD sector, DWORD length) {
    const WORD a = GetFrameArea(i);
    if (!ValidArea(a) || length == 0 || length > kMaxFrameBytes || sector == kNone) {
        return false;
    }
    const DWORD sectors = SectorsFor(length);
    const std::size_t bytes = std::size_t{sectors} * kCardSectorSize;
    if (camera.input.size() < bytes + AV_INPUT_BUFFER_PADDING_SIZE) {
        camera.input.resize(bytes + AV_INPUT_BUFFER_PADDING_SIZE);
    }
    const Via via{sub ? Via::kSecondary : Via::kPrimary};
    if (!SelectVia(via, a, sector)) {
        return false;
    }
    const AreaIdentity id = Identity(a);
    const std::uint64_t position = (std::uint64_t{sector} + 1) * kCardSectorSize;
    const std::span<BYTE> target(camera.input.data(), bytes);
    const bool read =
        sub ? m_pReader->ReadSectorsSecondary(target, position, sectors, id.fileId, id.formatId, id.key)
            : m_pReader->ReadSectors(target, position, sectors, id.fileId, id.formatId, id.key);
    if (!read) {
        return false;
    }
    // The decoder may read past the data: zeros behind it.
    std::memset(camera.input.data() + length, 0, camera.input.size() - length);
    return true;
}

bool CFrameDecoder::SendAndReceive(Camera& camera, DWORD length) {
    if (!DecodeWholeFrame(camera.ctx, camera.pkt, camera.input.data(), length, camera.yuv)) {
        return false;
    }
    camera.picture = camera.yuv;
    return true;
}

bool CFrameDecoder::DecodeAt(Camera& camera, bool sub, long long i, DWORD sector, DWORD length) {
    if (!camera.open || sector == kNone || length == kNone || length == 0 || length > kMaxFrameBytes ||
        i < 0 || i >= static_cast<long long>(m_nFrames)) {
        return false;
    }
    if (!ReadFrameDataInto(camera, sub, i, sector, length)) {
        return false;
    }
    return SendAndReceive(camera, length);
}

bool CFrameDecoder::DecodeMainAt(long long i, DWORD sector, DWORD length) {
    return DecodeAt(m_main, false, i, sector, length);
}

bool CFrameDecoder::DecodeSubAt(long long i, DWORD sector, DWORD length) {
    return DecodeAt(m_sub, true, i, sector, length);
}

int CFrameDecoder::SeekDecode(Camera& camera, bool sub, long long i) {
    const CFrameIndexArray<DWORD>& lba = sub ? m_pSubLba : m_pFrameLba;
    const CFrameIndexArray<DWORD>& size = sub ? m_pSubSize : m_pFrameSize;
    const CFrameIndexArray<WORD>& keyDist = sub ? m_pSubKeyDist : m_pKeyDist;
    if (!camera.open || i < 0 || i >= static_cast<long long>(m_nFrames)) {
        return 0;
    }
    if (sub) {
        // A frame without a second-camera block shows the nearest earlier one.
        while (i > 0 && lba.Get(i, kNone) == kNone) {
            --i;
        }
    }
    const DWORD sector = lba.Get(i, kNone);
    const DWORD length = size.Get(i);
    const WORD distance = keyDist.Get(i, kNoKeyDistance);
    if (sector == kNone || ((length == 0 || length == kNone) && distance == 0)) {
        return 0;
    }
    avcodec_flush_buffers(camera.ctx);
    auto fail = [&camera] {
        avcodec_flush_buffers(camera.ctx);
        camera.dataSize = 0;
        return 0;
    };
    if (distance != kNoKeyDistance) {
        for (long long f = std::max(i - distance, 0LL); f <= i; ++f) {
            const DWORD s = lba.Get(f, kNone);
            const DWORD n = size.Get(f);
            if (s == kNone || n == kNone || n == 0 || n > kMaxFrameBytes) {
                continue;
            }
            if (const int poll = PollCancelMessage(); poll != kPollContinue) {
                return poll;
            }
            if (!ReadFrameDataInto(camera, sub, f, s, n)) {
                return fail();
            }
            if (const int poll = PollCancelMessage(); poll != kPollContinue) {
                return poll;
            }
            if (!SendAndReceive(camera, n)) {
                return fail();
            }
        }
        return PollCancelMessage();
    }
    const int a = GetFrameArea(i);
    if (!ValidArea(a)) {
        return fail();
    }
    const Via via{sub ? Via::kSecondary : Via::kPrimary};
    std::vector<BYTE> buffer(kCardSectorSize);
    AreaIdentity id = Identity(a);
    if (!SelectVia(via, a, sector) || !ReadVia(via, buffer, sector, id)) {
        return fail();
    }
    CSensorBlock block;
    block.Parse(buffer);
    if (!block.IsValid()) {
        return fail();
    }
    const DWORD keySector = block.GetUInt(120);
    DWORD target = block.GetChunkId();
    DWORD start = sector;
    if (!(block.GetByte(9) == 2 && (keySector == 0 || keySector == sector || block.GetUIntD() != 0))) {
        if (keySector == 0) {
            return fail();
        }
        int keyArea = a;
        if (keySector < m_pAreas[a].GetFirstSector() && a > 0) {
            keyArea = a - 1;
        }
        const bool hasData = block.GetUIntD() != 0;
        id = Identity(keyArea);
        if (!SelectVia(via, keyArea, keySector) || !ReadVia(via, buffer, keySector, id)) {
            return fail();
        }
        block.Parse(buffer);
        if (!block.IsValid()) {
            return fail();
        }
        start = block.GetUIntA();
        if (!hasData) {
            target = block.GetChunkId();
        }
        return DecodeFromBlock(camera, sub, i, start, target, keyArea);
    }
    return DecodeFromBlock(camera, sub, i, start, target, a);
}

int CFrameDecoder::DecodeFromBlock(Camera& camera, bool sub, long long i, DWORD startSector,
                                   DWORD targetNumber, int area) {
    (void)i;
    const Via via{sub ? Via::kSecondary : Via::kPrimary};
    CCardStream& stream = sub ? m_pReader->GetSecondaryStream() : m_pReader->GetPrimaryStream();
    std::vector<BYTE> buffer(kCardSectorSize);
    auto fail = [&camera] {
        avcodec_flush_buffers(camera.ctx);
        camera.dataSize = 0;
        return 0;
    };
    DWORD sector = startSector;
    AreaIdentity id = Identity(area);
    if (!SelectVia(via, area, sector) || !ReadVia(via, buffer, sector, id)) {
        return fail();
    }
    CSensorBlock block;
    block.Parse(buffer);
    const BYTE channel = block.GetByte(24);
    CChunkHeader header;
    for (int steps = 0; steps < kMaxDecodeSteps; ++steps) {
        // block is a valid block of the camera, to be decoded.
        DWORD length = block.GetUIntD();
        if (length == 0) {
            length = ReadJpegEnd(buffer, via, block);
        }
        if (length == kNone || length == 0 || length > kMaxFrameBytes) {
            return fail();
        }
        const DWORD dataSector = block.GetUIntA();
        const DWORD sectors = SectorsFor(length);
        const std::size_t bytes = std::size_t{sectors} * kCardSectorSize;
        if (camera.input.size() < bytes + AV_INPUT_BUFFER_PADDING_SIZE) {
            camera.input.resize(bytes + AV_INPUT_BUFFER_PADDING_SIZE);
        }
        const std::uint64_t position = (std::uint64_t{dataSector} + 1) * kCardSectorSize;
        const std::span<BYTE> target(camera.input.data(), bytes);
        const bool read =
            sub ? m_pReader->ReadSectorsSecondary(target, position, sectors, id.fileId, id.formatId, id.key)
                : m_pReader->ReadSectors(target, position, sectors, id.fileId, id.formatId, id.key);
        if (!read) {
            return fail();
        }
        std::memset(camera.input.data() + length, 0, camera.input.size() - length);
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        if (!SendAndReceive(camera, length)) {
            return fail();
        }
        if (block.GetChunkId() == targetNumber) {
            return 1;
        }
        // The next block of the same camera.
        bool next = false;
        int passed = 0;
        while (!next && steps < kMaxDecodeSteps) {
            const DWORD step = block.IsValid() ? block.GetBlockCount() : 1;
            if (step == 0 || sector > kNone - step) {
                return fail();
            }
            sector += step;
            m_pReader->StepAcrossRegion(sector, id.fileId, stream.region);
            if (sector > m_pAreas[area].GetLastSector()) {
                if (area + 1 >= m_nAreas) {
                    return 1;
                }
                ++area;
                sector = m_pAreas[area].GetFirstSector();
                id = Identity(area);
                if (!SelectVia(via, area, sector)) {
                    return fail();
                }
            }
            if (const int poll = PollCancelMessage(); poll != kPollContinue) {
                return poll;
            }
            if (!ReadVia(via, buffer, sector, id)) {
                return fail();
            }
            block.Parse(buffer);
            header.Parse(buffer);
            if (header.GetTag() >= CChunkHeader::kTagStart && header.GetTag() <= CChunkHeader::kTagEndNext) {
                block = CSensorBlock();
                if (++passed > kWalkLimit) {
                    return fail();
                }
                continue;
            }
            if (!block.IsValid()) {
                return fail();
            }
            if (block.GetByte(24) != channel) {
                ++steps;
                continue;
            }
            if (block.GetChunkId() > targetNumber) {
                return 1;
            }
            next = true;
        }
    }
    return fail();
}

int CFrameDecoder::SeekDecodeMain(long long i) {
    return SeekDecode(m_main, false, i);
}

int CFrameDecoder::SeekDecodeSub(long long i) {
    return SeekDecode(m_sub, true, i);
}

bool CFrameDecoder::BuildBrightenGraph(Camera& camera) {
    const AVFrame* picture = camera.yuv;
    if (camera.graph != nullptr && camera.graphWidth == picture->width &&
        camera.graphHeight == picture->height && camera.graphFormat == picture->format &&
        camera.graphRange == picture->color_range) {
        return true;
    }
    avfilter_graph_free(&camera.graph);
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
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1001/60000:pixel_aspect=1/1",
                      picture->width, picture->height, picture->format);
        ok = avfilter_graph_create_filter(&camera.src, buffer, "in", args, nullptr, camera.graph) >= 0 &&
             avfilter_graph_create_filter(&camera.sink, sink, "out", nullptr, nullptr, camera.graph) >= 0;
    }
    if (ok) {
        outputs->name = av_strdup("in");
        outputs->filter_ctx = camera.src;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = camera.sink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        ok = avfilter_graph_parse_ptr(camera.graph, "lutyuv=y=gammaval(0.50)", &inputs, &outputs, nullptr) >=
                 0 &&
             avfilter_graph_config(camera.graph, nullptr) >= 0;
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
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

bool CFrameDecoder::Brighten(Camera& camera) {
    if (camera.yuv == nullptr || camera.yuv->data[0] == nullptr || !BuildBrightenGraph(camera)) {
        return false;
    }
    av_frame_unref(camera.filtered);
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
    if (picture == nullptr || picture->data[0] == nullptr || picture->width <= 0 || picture->height <= 0) {
        return false;
    }
    // The JPEG holds full-range YUV 4:2:0: the picture is converted from its own format and range.
    const int width = picture->width;
    const int height = picture->height;
    camera.jpegScaler =
        sws_getCachedContext(camera.jpegScaler, width, height, static_cast<AVPixelFormat>(picture->format),
                             width, height, AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (camera.jpegScaler == nullptr ||
        (camera.jpegPicture == nullptr && (camera.jpegPicture = av_frame_alloc()) == nullptr)) {
        return false;
    }
    AVFrame* full = camera.jpegPicture;
    if (full->width != width || full->height != height || full->data[0] == nullptr ||
        av_frame_make_writable(full) < 0) {
        av_frame_unref(full);
        full->format = AV_PIX_FMT_YUVJ420P;
        full->width = width;
        full->height = height;
        if (av_frame_get_buffer(full, 0) < 0) {
            return false;
        }
    }
    const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    sws_setColorspaceDetails(camera.jpegScaler, coefficients, IsFullRange(picture) ? 1 : 0, coefficients, 1,
                             0, 1 << 16, 1 << 16);
    if (sws_scale(camera.jpegScaler, picture->data, picture->linesize, 0, height, full->data,
                  full->linesize) != height) {
        return false;
    }
    full->color_range = AVCOL_RANGE_JPEG;
    std::vector<std::uint8_t> jpeg;
    if (!EncodeFullRangeJpeg(full, jpeg)) {
        return false;
    }
    camera.data = std::move(jpeg);
    camera.dataSize = static_cast<DWORD>(camera.data.size());
    camera.pictureWidth = width;
    camera.pictureHeight = height;
    return true;
}

bool CFrameDecoder::EncodeJpeg(Camera& camera, DWORD length) {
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

int CFrameDecoder::EncodeStill(Camera& camera, std::span<const BYTE> pixels, int w, int h, int tw, int th,
                               bool cancelFirst) {
    camera.dataSize = 0;
    if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) {
        return 0;
    }
    const std::size_t count = pixels.size();
    AVPixelFormat format = AV_PIX_FMT_NONE;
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
    camera.stillScaler = sws_getCachedContext(camera.stillScaler, w, h, format, tw, th, AV_PIX_FMT_YUVJ420P,
                                              SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (camera.stillScaler == nullptr ||
        (camera.still == nullptr && (camera.still = av_frame_alloc()) == nullptr)) {
        return 0;
    }
    // The target picture is sized from the target, never from the source.
    if (camera.still->width != tw || camera.still->height != th || camera.still->data[0] == nullptr ||
        av_frame_make_writable(camera.still) < 0) {
        av_frame_unref(camera.still);
        camera.still->format = AV_PIX_FMT_YUVJ420P;
        camera.still->width = tw;
        camera.still->height = th;
        if (av_frame_get_buffer(camera.still, 0) < 0) {
            return 0;
        }
    }
    camera.still->color_range = AVCOL_RANGE_JPEG;
    const int bytesPerPixel = format == AV_PIX_FMT_BGR24 ? 3 : 4;
    const std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {w * bytesPerPixel, 0, 0, 0};
    if (sws_scale(camera.stillScaler, planes, strides, 0, h, camera.still->data, camera.still->linesize) !=
        th) {
        return 0;
    }
    if (!cancelFirst) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
    }
    std::vector<std::uint8_t> jpeg;
    if (!EncodeFullRangeJpeg(camera.still, jpeg)) {
        return 0;
    }
    if (const int poll = PollCancelMessage(); poll != kPollContinue) {
        return poll;
    }
    camera.data = std::move(jpeg);
    camera.dataSize = static_cast<DWORD>(camera.data.size());
    camera.pictureWidth = tw;
    camera.pictureHeight = th;
    return 1;
}

int CFrameDecoder::EncodeStillMain(std::span<const BYTE> pixels, int w, int h, int tw, int th) {
    return EncodeStill(m_main, pixels, w, h, tw, th, false);
}

int CFrameDecoder::EncodeStillSub(std::span<const BYTE> pixels, int w, int h, int tw, int th) {
    return EncodeStill(m_sub, pixels, w, h, tw, th, true);
}
