/*
 * Serves a separate camera window from the open play data. Sizes, the channel count and the scale
 * mask pass straight through, and DecodeFrame has the data set decode the wanted frame. The
 * picture methods then fetch the current picture, keep a shared reference in m_main or m_sub and
 * hand out raw pointers into its bytes. MainPicture and MainJpeg share m_main, so a call to either
 * replaces the reference the other one held.
 */
#include "app/play_data_view_source.h"

#include "playback/play_data.h"

namespace {

// A decoded picture of the data set as a window draws it.
bool FillPixels(const std::shared_ptr<const CFramePicture>& picture, AWViewPicture* out) {
    if (!picture || !picture->IsBitmap() || picture->GetWidth() <= 0 || picture->GetHeight() <= 0) {
        return false;
    }
    // These are plain pointers into the picture's own bytes, with no copy made, so the caller must
    // hold the shared_ptr for as long as they are used.
    out->pixels = {picture->GetBytes().data(), picture->GetWidth(), picture->GetHeight(),
                   picture->GetStride(), 3};
    out->jpeg = nullptr;
    out->jpegBytes = 0;
    out->width = picture->GetWidth();
    out->height = picture->GetHeight();
    return true;
}

} // namespace

CSize CPlayDataViewSource::MainFrameSize() const {
    return CSize(static_cast<int>(m_data.GetFrameWidth()), static_cast<int>(m_data.GetFrameHeight()));
}

CSize CPlayDataViewSource::SubFrameSize() const {
    return CSize(static_cast<int>(m_data.GetSubFrameWidth(0)), static_cast<int>(m_data.GetSubFrameHeight(0)));
}

int CPlayDataViewSource::ExtraChannelCount() const {
    return m_data.GetChannelCount();
}

BYTE CPlayDataViewSource::VideoKind() const {
    return m_data.GetVideoKind();
}

BYTE CPlayDataViewSource::ScaleMask() const {
    return m_data.GetScaleMask();
}

void CPlayDataViewSource::SetScaleMask(BYTE mask) {
    m_data.SetScaleMask(mask);
}

bool CPlayDataViewSource::DecodeFrame(long long i, BYTE formatCode) {
    // The data set takes a DWORD index. Without this check the cast would wrap, and 0x100000000
    // would decode frame 0.
    if (i < 0 || i > 0xFFFFFFFFLL) {
        return false;
    }
    return m_data.DecodeFrame(static_cast<DWORD>(i), formatCode, 0);
}

void CPlayDataViewSource::TakeSubSizeFromDecoder() {
    // Every picture of the data set carries the size it was built at, so the second camera's
    // slot has nothing to take over.
}

bool CPlayDataViewSource::MainPicture(AWViewPicture* picture) const {
    m_main = m_data.GetFrameBitmap();
    return picture != nullptr && FillPixels(m_main, picture);
}

bool CPlayDataViewSource::SubPicture(AWViewPicture* picture) const {
    m_sub = m_data.GetSubPictureBitmap(0);
    return picture != nullptr && FillPixels(m_sub, picture);
}

bool CPlayDataViewSource::MainJpeg(AWViewPicture* picture) const {
    m_main = m_data.GetFrameBitmap();
    // Takes just the case FillPixels refuses, a picture still in compressed form, so for one
    // picture at most one of MainPicture and MainJpeg succeeds.
    if (picture == nullptr || !m_main || m_main->IsBitmap() || m_main->GetBytes().empty()) {
        return false;
    }
    picture->jpeg = m_main->GetBytes().data();
    picture->jpegBytes = m_main->GetBytes().size();
    picture->width = m_main->GetWidth();
    picture->height = m_main->GetHeight();
    return true;
}
