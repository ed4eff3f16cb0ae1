/*
 * Takes a camera's decoded picture, has the view render it, works out the export size from what
 * the view read back and, on request, hands those pixels to the data set's still encoder.
 */
#include "export/projected_picture.h"

#include "platform/core/app_messages.h"
#include "playback/play_data.h"
#include "views/d3d_view.h"

#include <span>

int RenderProjectedPicture(CPlayData& data, BYTE listType, int camera, BYTE t, CD3DView& view, bool encode,
                           MoviePictureSize& out) {
    // Held here so that the pixel pointer handed to the view below stays valid while it renders.
    const std::shared_ptr<const CFramePicture> picture =
        camera == 0 ? data.GetFrameBitmap() : data.GetSubPictureBitmap(0);
    if (!picture || !picture->IsBitmap() || picture->GetWidth() <= 0) {
        return kResultFailed;
    }
    const FramePixels pixels{picture->GetBytes().data(), picture->GetWidth(), picture->GetHeight(),
                             picture->GetStride(), 3};
    if (const BYTE rendered = view.RenderToPixels(t, pixels, picture->GetWidth(), picture->GetHeight());
        rendered != kResultDone) {
        return rendered;
    }
    const int w = static_cast<int>(camera == 0 ? data.GetFrameWidth() : data.GetSubFrameWidth(0));
    const int h = static_cast<int>(camera == 0 ? data.GetFrameHeight() : data.GetSubFrameHeight(0));
    const MoviePictureSize read{view.GetRenderedWidth(), view.GetRenderedHeight()};
    // Set before the encode test, so a call without encode still learns the size. The encoder gets
    // both sizes: read describes the pixels, out the still.
    out = ExportPictureSize(t, w, h, read);
    if (!encode || view.GetPixelBuffer() == nullptr) {
        return kResultDone;
    }
    const std::span<const BYTE> bytes(view.GetPixelBuffer(),
                                      static_cast<std::size_t>(view.GetRenderedByteCount()));
    const int encoded =
        camera == 0
            ? data.EncodeMainStill(listType, bytes, read.width, read.height, out.width, out.height)
            : data.EncodeFirstSubStill(listType, bytes, read.width, read.height, out.width, out.height);
    // Only a cancel or an abort is passed on; the caller gets kResultDone for every other encoder
    // result.
    return encoded == kResultCancelled || encoded == kResultAborted ? encoded : kResultDone;
}
