// CMovNCvtDLG: the pictures of projected cameras (rendered through the main window's 3D views,
// read back and encoded at their output size into the data set), the two previews of the chosen
// frame, and the JPEG encoder the conversion encodes with.
#include "export/mov_n_cvt_dlg.h"
#include "export/movie_choices.h"
#include "export/movie_frames.h"
#include "export/projected_picture.h"
#include "platform/core/app_messages.h"
#include "platform/ui/gdi_objects.h"
#include "playback/play_data.h"
#include "views/d3d_view.h"

#include <QPainter>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

// Chooses the 3D view for each camera, renders projected pictures through it, and keeps each
// camera's output size in the m_nOut and m_nSubOut members. LoadPreviewPicture runs the steps in
// the order they need: pixel buffers first, then the decode, then GetViewModeFrame, and last
// ShowPreview, which scales by the sizes just stored. ConvertToMotionJpeg calls GetViewModeFrame
// for its frames after the same preparation. With m_nFrontCamera at 1, camera 0 takes the second
// view and camera 1 the main one; otherwise they swap. The chosen view may be null.
CD3DView* CMovNCvtDLG::ViewOf(int camera) const {
    // The view of the main picture renders the front camera.
    const bool second = (camera == 0) == (m_nFrontCamera == 1);
    return second ? m_pSecondView : m_pMainView;
}

int CMovNCvtDLG::RenderCamera(int camera, BYTE t, CD3DView* view, int& width, int& height) {
    if (view == nullptr) {
        return kResultFailed;
    }
    MoviePictureSize out{};
    const int result =
        RenderProjectedPicture(*m_pPlayData, ListType(), camera, t, *view, ExportReencodes(t), out);
    // The sizes are written on success alone, so after a failure the caller still holds its old
    // values and has to set them itself.
    if (result == kResultDone) {
        width = out.width;
        height = out.height;
    }
    return result;
}

// Bit 0 of flags renders the main picture with type t1, bit 1 the sub picture with t2. A camera
// that is not rendered gets its recorded size, so both output sizes are set again for the frame.
int CMovNCvtDLG::GetViewModeFrame(BYTE flags, BYTE t1, BYTE t2) {
    if (m_pPlayData == nullptr) {
        return 0;
    }
    const CPlayData& data = *m_pPlayData;
    const int frameWidth = static_cast<int>(data.GetFrameWidth());
    const int frameHeight = static_cast<int>(data.GetFrameHeight());
    const int subWidth = static_cast<int>(data.GetSubFrameWidth(0));
    const int subHeight = static_cast<int>(data.GetSubFrameHeight(0));
    const auto renderedSize = [](const CD3DView* view, int& width, int& height) {
        if (view != nullptr) {
            width = view->GetRenderedWidth();
            height = view->GetRenderedHeight();
        }
    };
    switch (flags) {
    case 1: {
        const int result = RenderCamera(0, t1, ViewOf(0), m_nOutWidth, m_nOutHeight);
        m_nSubOutWidth = subWidth;
        m_nSubOutHeight = subHeight;
        return result;
    }
    case 2: {
        const int result = RenderCamera(1, t2, ViewOf(1), m_nSubOutWidth, m_nSubOutHeight);
        m_nOutWidth = frameWidth;
        m_nOutHeight = frameHeight;
        return result;
    }
    // A cancel or abort on the first camera ends the call at once. After another failure the size
    // comes from the view and the second camera is still rendered; its result alone is returned.
    case 3: {
        const int first = RenderCamera(0, t1, ViewOf(0), m_nOutWidth, m_nOutHeight);
        if (first == kResultCancelled || first == kResultAborted) {
            return first;
        }
        if (first != kResultDone) {
            renderedSize(ViewOf(0), m_nOutWidth, m_nOutHeight);
        }
        const int second = RenderCamera(1, t2, ViewOf(1), m_nSubOutWidth, m_nSubOutHeight);
        if (second != kResultDone && second != kResultCancelled && second != kResultAborted) {
            renderedSize(ViewOf(1), m_nSubOutWidth, m_nSubOutHeight);
        }
        return second;
    }
    default:
        // Without a view to render through, the pictures stay as recorded.
        if (t1 == 0 || t1 == 4 || t1 == 5 || m_pMainView == nullptr) {
            m_nOutWidth = frameWidth;
            m_nOutHeight = frameHeight;
            m_nSubOutWidth = subWidth;
            m_nSubOutHeight = subHeight;
            return 0;
        }
        {
            // Reached with no flag set but a projected t1: the main view is used whatever
            // m_nFrontCamera says, and the size is read from the view even when rendering failed.
            const int result = RenderCamera(0, t1, m_pMainView, m_nOutWidth, m_nOutHeight);
            renderedSize(m_pMainView, m_nOutWidth, m_nOutHeight);
            return result;
        }
    }
}

// Returns 0 and sets codecId when the JPEG encoder is there; otherwise returns -1 and leaves
// codecId as it was.
int CMovNCvtDLG::FindJpegEncoder(const char* mimeType, int& codecId) {
    if (mimeType == nullptr || std::strcmp(mimeType, "image/jpeg") != 0) {
        return -1;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) {
        return -1;
    }
    codecId = static_cast<int>(codec->id);
    return 0;
}

void CMovNCvtDLG::ShowPreview(int camera, const QImage& picture, int width, int height) {
    QImage& preview = m_preview[camera];
    preview = QImage(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    // A null picture or an empty size leaves the preview black, which also replaces the picture of
    // an earlier frame.
    preview.fill(Qt::black);
    if (!picture.isNull() && width > 0 && height > 0) {
        // The picture's output area, the width of the preview, centred on its middle row.
        const QRect area = QRect(0, 0, width, height).intersected(picture.rect());
        // Keeps the aspect ratio: a 1920 by 1080 area becomes 9/16 of kPreviewWidth high. At a
        // scaled height of 120 the drawing starts at row 23; a taller result may start above row 0
        // and is clipped by the painter.
        const int scaled = height * kPreviewWidth / width;
        QPainter painter(&preview);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 83 - scaled / 2, kPreviewWidth, scaled), picture, area);
    }
    CBitmap bitmap;
    bitmap.Attach(preview);
    CStatic& control = camera == 0 ? m_ctrlMainPreview : m_ctrlSubPreview;
    if (control.GetSafeHwnd() != 0) {
        control.SetBitmap(&bitmap);
    }
}

// Returns the cancel or abort code if one came up, and 1 in the other cases, even if no picture
// could be decoded.
int CMovNCvtDLG::LoadPreviewPicture(DWORD n) {
    if (m_pPlayData == nullptr) {
        return 1;
    }
    CPlayData& data = *m_pPlayData;
    const BYTE t1 = m_nCameraTypes & 0x0F;
    const BYTE t2 = m_nCameraTypes >> 4;
    BYTE flags = PreviewRenderFlags(m_nScreenMode, m_nFrontCamera, t1, t2);
    for (int camera = 0; camera < 2; ++camera) {
        if ((flags >> camera & 1) == 0) {
            continue;
        }
        if (CD3DView* view = ViewOf(camera)) {
            view->AllocPixelBuffer();
        } else {
            flags &= static_cast<BYTE>(~(1 << camera)); // no view: the picture as recorded
        }
    }
    // The flags go to the decoder only after cameras without a view were taken out, so decoding
    // and rendering agree on which pictures are projected.
    const int decoded = data.DecodeFrameAllCamerasForExport(n, ListType(), flags);
    if (decoded == kResultCancelled || decoded == kResultAborted) {
        return decoded;
    }
    if (const int viewed = GetViewModeFrame(flags, t1, t2);
        viewed == kResultCancelled || viewed == kResultAborted) {
        return viewed;
    }
    ShowPreview(0, data.GetFrameDataSize() != 0 ? MovieFrameImage(data.GetFrameBitmap()) : QImage(),
                m_nOutWidth, m_nOutHeight);
    // Without a first sub channel in the mask the second preview is not touched.
    if (data.GetChannelCount() != 0 && (data.GetChannelMask() & 0x02) != 0) {
        ShowPreview(
            1, data.GetSubPictureDataSize(0) != 0 ? MovieFrameImage(data.GetSubPictureBitmap(0)) : QImage(),
            m_nSubOutWidth, m_nSubOutHeight);
    }
    return 1;
}
