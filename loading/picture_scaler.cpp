#include "loading/picture_scaler.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <atomic>

namespace {

std::atomic<std::int64_t> g_built{0};

// The scaler's table of a matrix, as FFmpeg's own scale filter picks it: the matrices it has a
// table for by their colour-space number, every other number (unspecified among them) BT.601.
const int* MatrixTable(int matrix) {
    if (matrix < 1 || matrix > 10 || matrix == AVCOL_SPC_YCGCO) {
        matrix = SWS_CS_ITU601;
    }
    return sws_getCoefficients(matrix);
}

bool IsRgb(int format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

SwsContext* Build(CPictureScaler::Setup s) {
    // RGB has no video range: the scaler takes its levels whole whatever it is told, and is told
    // so, so that it picks its conversion path from the ranges that apply.
    if (IsRgb(s.sourceFormat)) {
        s.sourceFull = false;
    }
    if (IsRgb(s.targetFormat)) {
        s.targetFull = false;
    }
    SwsContext* context = sws_alloc_context();
    if (context == nullptr) {
        return nullptr;
    }
    const bool set = av_opt_set_int(context, "srcw", s.sourceWidth, 0) >= 0 &&
                     av_opt_set_int(context, "srch", s.sourceHeight, 0) >= 0 &&
                     av_opt_set_int(context, "src_format", PlainPixelFormat(s.sourceFormat), 0) >= 0 &&
                     av_opt_set_int(context, "src_range", s.sourceFull ? 1 : 0, 0) >= 0 &&
                     av_opt_set_int(context, "dstw", s.targetWidth, 0) >= 0 &&
                     av_opt_set_int(context, "dsth", s.targetHeight, 0) >= 0 &&
                     av_opt_set_int(context, "dst_format", PlainPixelFormat(s.targetFormat), 0) >= 0 &&
                     av_opt_set_int(context, "dst_range", s.targetFull ? 1 : 0, 0) >= 0 &&
                     av_opt_set_int(context, "sws_flags", SWS_BILINEAR, 0) >= 0;
    if (!set || sws_init_context(context, nullptr, nullptr) < 0) {
        sws_freeContext(context);
        return nullptr;
    }
    // The target's matrix matters only for a YUV target, which the program always writes as
    // JPEG pictures do: BT.601.
    sws_setColorspaceDetails(context, MatrixTable(s.sourceMatrix), s.sourceFull ? 1 : 0,
                             sws_getCoefficients(SWS_CS_ITU601), s.targetFull ? 1 : 0, 0, 1 << 16, 1 << 16);
    ++g_built;
    return context;
}

} // namespace

int PlainPixelFormat(int format) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

CPictureScaler::~CPictureScaler() {
    Close();
}

void CPictureScaler::Close() {
    sws_freeContext(context_);
    context_ = nullptr;
    setup_ = Setup{};
}

SwsContext* CPictureScaler::For(const Setup& setup) {
    if (context_ != nullptr && setup == setup_) {
        return context_;
    }
    Close();
    if (setup.sourceWidth <= 0 || setup.sourceHeight <= 0 || setup.targetWidth <= 0 ||
        setup.targetHeight <= 0) {
        return nullptr;
    }
    context_ = Build(setup);
    if (context_ != nullptr) {
        setup_ = setup;
    }
    return context_;
}

std::int64_t CPictureScaler::BuiltCount() {
    return g_built.load();
}
