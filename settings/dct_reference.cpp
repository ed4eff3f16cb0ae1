#include "settings/dct_reference.h"

#include "app/progress/com_prog_dlg.h"
#include "app/progress/job_owner.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"

namespace {

// A job whose owner could not be made ends as a failure of its own.
constexpr INT_PTR kNoReader = -1;

class CPlayDataReferenceSource : public IDctReferenceSource {
public:
    CPlayDataReferenceSource(CPlayData& data, CCardReader* reader) : m_data(data), m_reader(reader) {}

    INT_PTR ReadRecordingLists() override {
        if (m_reader == nullptr) {
            return kNoReader;
        }
        CComProgDLG progress;
        CProgressJobOwner<CPlayData> owner(m_data);
        ApplyJobSetup(progress, owner,
                      CProgressJobSetup::SetupListReadJob(m_data, CPlayData::kFamilyRaw, *m_reader));
        return progress.DoModal();
    }

    INT_PTR ReadRecording(BYTE listType, WORD index) override {
        CComProgDLG progress;
        CProgressJobOwner<CPlayData> owner(m_data);
        ApplyJobSetup(progress, owner, CProgressJobSetup::SetupDataReadJob(m_data, listType, index));
        return progress.DoModal();
    }

    std::optional<DctReferenceFrame> FetchFrame(BYTE listType, WORD frameIndex) override {
        return FetchReferenceFrame(m_data, listType, frameIndex);
    }

private:
    CPlayData& m_data;
    CCardReader* m_reader;
};

} // namespace

std::optional<DctReferenceFrame> FetchReferenceFrame(CPlayData& data, BYTE listType, WORD frameIndex) {
    // The data set does not decode the frames of a read recording yet: the move to a frame, the
    // JPEG pictures of every camera with their sizes and the frame count arrive with its picture
    // half. Until then no frame is decoded, and the dialog shows no reference picture.
    static_cast<void>(data);
    static_cast<void>(listType);
    static_cast<void>(frameIndex);
    return std::nullopt;
}

std::unique_ptr<IDctReferenceSource> MakePlayDataReferenceSource(CPlayData& data, CCardReader* reader) {
    return std::make_unique<CPlayDataReferenceSource>(data, reader);
}
