// CPlayDataViewSource: the open recording of the data set as a separate camera window reads it:
// the cameras' frame sizes, the scale mask, a decode of a frame, and the current pictures.
#pragma once

#include "playback/frame_picture.h"
#include "views/aw_view_owner.h"

#include <memory>

class CPlayData;

class CPlayDataViewSource : public IAWViewSource {
public:
    explicit CPlayDataViewSource(CPlayData& data) : m_data(data) {}

    CSize MainFrameSize() const override;
    CSize SubFrameSize() const override;
    int ExtraChannelCount() const override;
    BYTE VideoKind() const override;
    BYTE ScaleMask() const override;
    void SetScaleMask(BYTE mask) override;
    bool DecodeFrame(long long i, BYTE formatCode) override;
    void TakeSubSizeFromDecoder() override;
    bool MainPicture(AWViewPicture* picture) const override;
    bool SubPicture(AWViewPicture* picture) const override;
    bool MainJpeg(AWViewPicture* picture) const override;

private:
    CPlayData& m_data;
    // The pictures handed out last, held while a window draws them.
    mutable std::shared_ptr<const CFramePicture> m_main;
    mutable std::shared_ptr<const CFramePicture> m_sub;
};
