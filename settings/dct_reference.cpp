#include "settings/dct_reference.h"

#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"

#include <algorithm>

namespace {

// A job whose owner could not be made ends as a failure of its own.
constexpr INT_PTR kNoReader = -1;
// The dialog counts the frames of its reference in 16 bits.
constexpr DWORD kMaxFrames = 0xFFFF;

// The stored bytes of a picture the data set decoded as JPEG; nothing for a bitmap or no picture.
std::vector<BYTE> JpegBytesOf(const std::shared_ptr<const CFramePicture>& picture) {
    if (!picture || picture->IsBitmap()) {
        return {};
    }
    const std::span<const BYTE> bytes = picture->GetBytes();
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

class CPlayDataReferenceSource : public IDctReferenceSource {
public:
    CPlayDataReferenceSource(CPlayData& data, CCardReader* reader) : m_data(data), m_reader(reader) {}

    INT_PTR ReadRecordingLists() override {
        if (m_reader == nullptr) {
            return kNoReader;
        }
        CComProgDLG progress;
        CProgressJobOwner<CPlayData> owner(m_data);
        ApplyJobSetup(progress, owner, CProgressJobSetup::SetupListReadJob(m_data, kFamilyRaw, *m_reader));
        return progress.DoModal();
    }

    INT_PTR ReadRecording(BYTE listType, WORD index) override {
        // The recording read before goes first, with its pictures: a read that fails leaves
        // nothing of it behind to be shown as the new one.
        m_data.CloseRecording();
        m_seekNext = true;
        CComProgDLG progress;
        CProgressJobOwner<CPlayData> owner(m_data);
        ApplyJobSetup(progress, owner, CProgressJobSetup::SetupDataReadJob(m_data, listType, index));
        return progress.DoModal();
    }

    std::optional<DctReferenceFrame> FetchFrame(BYTE listType, WORD frameIndex) override {
        // The first frame of a recording just read (or handed over) is a jump; later frames are
        // moves within it.
        const DctFrameMove move = m_seekNext ? DctFrameMove::seek : DctFrameMove::move;
        std::optional<DctReferenceFrame> frame = FetchReferenceFrame(m_data, listType, frameIndex, move);
        if (frame) {
            m_seekNext = false;
        }
        return frame;
    }

private:
    CPlayData& m_data;
    CCardReader* m_reader;
    bool m_seekNext = true;
};

} // namespace

std::optional<DctReferenceFrame> FetchReferenceFrame(CPlayData& data, BYTE listType, WORD frameIndex,
                                                     DctFrameMove move) {
    // Only the recording the data set has read from this list gives frames.
    if (!CPlayData::IsRawRecording(listType) && !CPlayData::IsFileRecording(listType)) {
        return std::nullopt;
    }
    if (data.GetFamily() != (listType & 0xF0) || data.GetListKind() != (listType & 0x0F)) {
        return std::nullopt;
    }
    const DWORD count = std::min(data.GetFrameCount(), kMaxFrames);
    if (count == 0) {
        return std::nullopt;
    }
    DWORD frame = std::min<DWORD>(frameIndex, count - 1);
    // The data set follows the frame shown: a seek after a jump (the decoder may move on past
    // frames the recorder skipped), else the frame's values and texts.
    if (move == DctFrameMove::seek) {
        data.SeekFrameAllCameras(frame, listType, 0);
        frame = std::min(frame, count - 1);
    } else {
        data.UpdateFrameTexts(frame, listType);
    }
    // Pictures of an earlier frame must not stand in for a camera this frame has none of.
    data.ReleasePictures();
    DctReferenceFrame out;
    out.frameCount = static_cast<WORD>(count);
    out.frameIndex = static_cast<WORD>(frame);
    out.hasSubCamera = data.GetChannelCount() != 0;
    // 0 (a camera without a picture) still leaves what was decoded; 2 or 4 leave nothing, and the
    // frame shows black.
    data.DecodeFrameAllCamerasForExport(frame, listType, 0);
    if (const std::shared_ptr<const CFramePicture> main = data.GetFrameBitmap()) {
        out.mainJpeg = JpegBytesOf(main);
        out.mainWidth = main->GetWidth();
        out.mainHeight = main->GetHeight();
    }
    if (out.hasSubCamera) {
        if (const std::shared_ptr<const CFramePicture> sub = data.GetSubPictureBitmap(0)) {
            out.subJpeg = JpegBytesOf(sub);
            out.subWidth = static_cast<int>(data.GetSubPictureWidth(0));
            out.subHeight = static_cast<int>(data.GetSubPictureHeight(0));
        }
    }
    data.ReleasePictures();
    return out;
}

std::unique_ptr<IDctReferenceSource> MakePlayDataReferenceSource(CPlayData& data, CCardReader* reader) {
    return std::make_unique<CPlayDataReferenceSource>(data, reader);
}
