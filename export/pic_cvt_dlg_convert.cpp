// CPicCvtDLG::ConvertToJpegFiles: the JPEG files of the still-picture conversion, one per frame and
// camera, for the stills the main window shows or for a run of frames. A plain picture is written
// as the data set delivers it for export; a projected camera is rendered through its 3D view and
// encoded by the data set's still encoder. Every file is checked as it is written: the first that
// fails ends the run with its code and message, and a run that fails or is stopped removes the
// files it wrote.
#include "export/convert_result.h"
#include "export/left_out_frames.h"
#include "export/movie_choices.h"
#include "export/one_of.h"
#include "export/pic_cvt_dlg.h"
#include "export/projected_picture.h"
#include "export/still_choices.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "platform/core/window_registry.h"
#include "platform/ui/prompt_service.h"
#include "playback/frame_decoder.h"
#include "playback/play_data.h"
#include "views/d3d_view.h"
#include "views/utf8_text.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

constexpr const char* kStillCaption = "静止画変換";
// Results that end a run at once.
constexpr BYTE kGoOn = 0xFF;
// A frame the card could not give: its stills are left out.
constexpr BYTE kUnreadFrame = 0xFE;

bool IsStop(int result) {
    return result == kResultCancelled || result == kResultAborted;
}

// The screens whose cameras are all written, as recorded or projected.
bool IsMultiCamera(BYTE mode) {
    return In(mode, {4, 5, 6, 9, 13});
}
bool IsProjected(BYTE mode) {
    return In(mode, {10, 11, 12, 14});
}

} // namespace

int CPicCvtDLG::PollCancel() {
    return PollCancelMessage();
}

void CPicCvtDLG::PostProgress(WPARAM percent) const {
    if (m_hProgress != 0) {
        ::PostMessage(m_hProgress, kMsgProgress, percent, 0);
    }
}

bool CPicCvtDLG::HasCameraBit(int camera) const {
    const CPlayData& data = *m_pPlayData;
    return (camera == 0 || camera <= data.GetChannelCount()) && (data.GetChannelMask() >> camera & 1) != 0;
}

std::span<const BYTE> CPicCvtDLG::PictureOf(int camera, bool& error) const {
    const CPlayData& data = *m_pPlayData;
    const BYTE slot = static_cast<BYTE>(camera - 1);
    const DWORD size = camera == 0 ? data.GetFrameDataSize() : data.GetSubPictureDataSize(slot);
    const std::shared_ptr<const CFramePicture> picture =
        camera == 0 ? data.GetFrameBitmap() : data.GetSubPictureBitmap(slot);
    error = false;
    if (size == 0) {
        return {};
    }
    // A picture left as a bitmap (its render failed) is no JPEG to write.
    if (size == 0xFFFFFFFF || !picture || picture->IsBitmap() || size > picture->GetBytes().size()) {
        error = true;
        return {};
    }
    return picture->GetBytes().first(size);
}

std::string CPicCvtDLG::StillPath(DWORD frame, const Camera& camera) const {
    const CPlayData& data = *m_pPlayData;
    StillName name;
    name.time = data.GetFrameTime();
    name.camera = camera.index;
    name.plain = camera.plain;
    if (HasNumberedTriggers(data.GetModel())) {
        data.GetFirstTriggerText(name.trigger);
    }
    name.frame = frame + m_nLostLead;
    name.frameCount = data.GetFrameCount() + m_nLostLead;
    return JoinPath(m_folder, StillFileName(name).ToUtf8());
}

bool CPicCvtDLG::MayWrite(const std::string& path, bool systemModal) {
    if (!IsRegularFile(path)) {
        return true;
    }
    // The progress dialog cannot be cancelled under the question.
    if (m_hProgress != 0) {
        ::PostMessage(m_hProgress, kMsgEnableCancel, 0, 0);
    }
    const CString text =
        CString::FromUtf8(path) + "\n" + J("同じ名前のファイルが存在します。\n上書きしますか?");
    const int answer = CPromptService::Get().Ask(
        text, J(kStillCaption), MB_YESNO | MB_ICONQUESTION | (systemModal ? MB_SYSTEMMODAL : 0), m_hProgress);
    if (m_hProgress != 0) {
        ::PostMessage(m_hProgress, kMsgEnableCancel, 1, 0);
    }
    return answer == IDYES;
}

BYTE CPicCvtDLG::WriteStill(const std::string& path, std::span<const BYTE> bytes) {
    SysError error;
    const bool existed = IsRegularFile(path);
    const bool written = WriteFileBytes(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error);
    // A file this run created or emptied belongs to the run, written whole or not.
    if (written || existed || IsRegularFile(path)) {
        m_written.Add(path);
    }
    return written ? kResultDone : ConvertResultOf(error);
}

CD3DView* CPicCvtDLG::ViewOfCamera(BYTE mode, int camera) const {
    const int front = m_nFrontCamera == 1 ? 1 : 0;
    switch (mode) {
    case 11:
        return camera == front ? m_pFirstView : nullptr;
    case 10:
        return camera != front ? m_pSecondView : nullptr;
    case 12:
    case 14:
        return camera == 0 ? m_pFirstView : m_pSecondView;
    default:
        return nullptr;
    }
}

BYTE CPicCvtDLG::ProjectionFlags(BYTE mode) {
    BYTE flags = 0;
    for (int camera = 0; camera < 2; ++camera) {
        CD3DView* view = ViewOfCamera(mode, camera);
        if (view == nullptr) {
            continue;
        }
        const int shift = 4 * camera;
        const BYTE t = (m_runTypes >> shift) & 0x0F;
        if (In(t, {2, 3, 6, 10, 14, 15}) || ((mode == 12 || mode == 14) && t == 7)) {
            view->AllocPixelBuffer();
            flags |= static_cast<BYTE>(1 << camera);
        } else if (t == 9) {
            // Model group 0x3000's fisheye is the picture as recorded.
            m_runTypes &= static_cast<BYTE>(~(0x0F << shift));
        }
    }
    return flags;
}

int CPicCvtDLG::RenderProjected(BYTE mode, BYTE flags) {
    CPlayData& data = *m_pPlayData;
    int result = kResultDone;
    for (int camera = 0; camera < 2 && !IsStop(result); ++camera) {
        CD3DView* view = ViewOfCamera(mode, camera);
        if (view == nullptr || (flags >> camera & 1) == 0) {
            continue;
        }
        const BYTE t = (m_runTypes >> (4 * camera)) & 0x0F;
        // A camera without a decoded picture, or one the view cannot render, is left out.
        MoviePictureSize out{};
        const int rendered = RenderProjectedPicture(data, m_nListType, camera, t, *view, true, out);
        if (IsStop(rendered)) {
            result = rendered;
        }
    }
    for (CD3DView* view : {m_pFirstView, m_pSecondView}) {
        if (view != nullptr) {
            view->FreeRenderedPixels();
        }
    }
    return result;
}

BYTE CPicCvtDLG::StillsOfFrame(DWORD frame, bool seek, bool run) {
    CPlayData& data = *m_pPlayData;
    const BYTE mode = m_nScreenMode;
    const bool projected = IsProjected(mode);
    const bool every = projected || IsMultiCamera(mode);
    // The one picture of a single-picture screen is the whole job.
    const bool alone = !run && (mode == 1 || mode == 7);
    const Camera first{0, !every};
    const std::string firstPath = StillPath(frame, first);
    // Declined: in a run the still counts as not converted; the one picture alone ends the job.
    const auto declineFirst = [&]() -> BYTE {
        m_nResult = kResultDeclined;
        if (run) {
            m_bSuccess = false;
        }
        return alone ? kResultDeclined : kGoOn;
    };
    bool writeFirst = true;
    if (!projected && !MayWrite(firstPath, false)) {
        writeFirst = false;
        if (const BYTE stop = declineFirst(); stop != kGoOn) {
            return stop;
        }
    }
    const BYTE flags = projected ? ProjectionFlags(mode) : 0;
    const int decoded = seek ? data.DecodeFrameAllCamerasForExport(frame, m_nListType, flags)
                             : data.DecodeFrameForExport(frame, m_nListType, 0);
    if (IsStop(decoded)) {
        return static_cast<BYTE>(decoded);
    }
    // A frame that gives no picture after frames the card could not give builds on a picture
    // that was among them: the card cannot give it either. A screen of the main camera alone asks
    // nothing of the other camera, whose picture the card may not give where it gives the main one.
    const bool lacking = every ? decoded != kResultDone : data.GetFrameDataSize() == 0;
    if (lacking && ((m_frameWatch && m_frameWatch->ReadFailed()) || m_afterUnread ||
                    (seek && BuildsOnUnreadFrame(frame, every)))) {
        return kUnreadFrame;
    }
    // A picture the card could not give before (the stretch the run passes, or a key frame in it
    // that the picture builds on) is not asked of the card again, and no other picture stands in
    // for it: the still is left out as unread.
    const BYTE cameras =
        every && data.GetChannelCount() != 0 ? CPlayData::kEveryCamera : CPlayData::kMainCamera;
    if (!data.IsPictureGiven(frame, m_nListType, cameras)) {
        return kUnreadFrame;
    }
    if (projected) {
        if (!MayWrite(firstPath, run && (mode == 12 || mode == 14))) {
            writeFirst = false;
            declineFirst();
        }
        if (const int rendered = RenderProjected(mode, flags); IsStop(rendered)) {
            return static_cast<BYTE>(rendered);
        }
    }

    // A camera without its picture: a run asks the missing-picture rules in the screens of
    // recorded pictures and counts it as not converted elsewhere; a still once not converted
    // stays so.
    const auto missing = [&](int camera) {
        if (!run) {
            return;
        }
        if (!IsMultiCamera(mode)) {
            m_bSuccess = false;
        } else if (camera == 0) {
            m_bSuccess = m_bSuccess && data.IsMissingMainFrameAccepted(frame, m_nListType);
        } else {
            m_bSuccess = m_bSuccess &&
                         data.IsMissingSubFrameAccepted(frame, static_cast<BYTE>(camera - 1), m_nListType);
        }
    };
    const auto write = [&](const std::string& path, std::span<const BYTE> bytes) -> BYTE {
        if (const BYTE written = WriteStill(path, bytes); written != kResultDone) {
            return written;
        }
        m_nResult = kResultDone;
        const int poll = PollCancel();
        return poll != kPollContinue ? static_cast<BYTE>(poll) : kGoOn;
    };

    if (writeFirst && (!every || HasCameraBit(0))) {
        bool error = false;
        const std::span<const BYTE> bytes = PictureOf(0, error);
        if (error || bytes.empty()) {
            if (error && run) {
                m_bSuccess = false;
            } else if (!error) {
                missing(0);
            }
            // The one picture alone without its picture is no still at all.
            if (alone) {
                return kResultFailed;
            }
        } else if (const BYTE stop = write(firstPath, bytes); stop != kGoOn) {
            return stop;
        }
    }
    if (!every) {
        return kGoOn;
    }
    const int count = data.GetChannelCount();
    for (int channel = 0; channel < count; ++channel) {
        const Camera camera{channel + 1, false};
        if (!HasCameraBit(camera.index)) {
            continue;
        }
        bool error = false;
        const std::span<const BYTE> bytes = PictureOf(camera.index, error);
        if (error) {
            if (run) {
                m_bSuccess = false;
            }
            continue;
        }
        if (bytes.empty()) {
            missing(camera.index);
            continue;
        }
        const std::string path = StillPath(frame, camera);
        if (!MayWrite(path, false)) {
            if (!run) {
                m_nResult = kResultDeclined;
            }
            continue;
        }
        if (const BYTE stop = write(path, bytes); stop != kGoOn) {
            return stop;
        }
        if (!run) {
            PostProgress(static_cast<WPARAM>(100 * channel / count));
        }
    }
    return kGoOn;
}

bool CPicCvtDLG::BuildsOnUnreadFrame(DWORD frame, bool everyCamera) {
    CPlayData& data = *m_pPlayData;
    WORD distance = 0;
    for (int camera = 0; camera <= (everyCamera ? data.GetChannelCount() : 0); ++camera) {
        const WORD d = data.GetStoredKeyDistance(frame, m_nListType, camera);
        if (d != CFrameDecoder::kNoKeyDistance && d <= frame) {
            distance = std::max(distance, d);
        }
    }
    bool unread = false;
    for (DWORD g = frame - distance; g < frame && !unread; ++g) {
        const CSourceReadWatch watch(data);
        unread = !data.UpdateFrameTexts(g, m_nListType) && watch.ReadFailed();
    }
    if (distance != 0) {
        data.UpdateFrameTexts(frame, m_nListType);
    }
    return unread;
}

BYTE CPicCvtDLG::StillsOfReadFrame(DWORD frame, bool seek, bool run) {
    CPlayData& data = *m_pPlayData;
    m_frameWatch.emplace(data);
    if (!data.UpdateFrameTexts(frame, m_nListType) && m_frameWatch->ReadFailed()) {
        m_afterUnread = true;
        return kUnreadFrame;
    }
    const CTime time = data.GetFrameTime();
    const BYTE stop = StillsOfFrame(frame, seek, run);
    if (stop == kUnreadFrame) {
        m_afterUnread = true;
    } else {
        m_lastRead = FrameClock{frame + m_nLostLead, time.GetTime()};
        m_afterUnread = false;
    }
    return stop;
}

void CPicCvtDLG::LeaveOut(DWORD frame, DWORD step) {
    if (m_leftOut.empty() || m_leftOut.back().last + step != frame) {
        m_leftOut.push_back({frame, frame, m_lastRead, {}});
        m_leftStills.push_back(0);
    }
    m_leftOut.back().last = frame;
    ++m_leftStills.back();
    m_leftOut.back().count = "静止画" + std::to_string(m_leftStills.back()) + "枚";
}

BYTE CPicCvtDLG::ConvertFrameRun() {
    CPlayData& data = *m_pPlayData;
    if (m_nIntervalIndex < 0 || static_cast<std::size_t>(m_nIntervalIndex) >= m_intervalValues.size()) {
        return kResultFailed;
    }
    const StillRun plan =
        PlanStillRun(m_nCurrentFrame + m_nTilePosition - 8, m_nRunSeconds, m_intervalValues[m_nIntervalIndex],
                     data.GetFrameCount(), data.GetFrameRate(), data.GetFrameRateUnit());
    const DWORD stills = plan.Count();
    const DWORD share = stills != 0 ? std::max<DWORD>(100000 / stills, 1) : 1;
    DWORD progress = 0;
    for (DWORD frame = plan.first; frame < plan.end; frame += plan.step) {
        if (m_stillHook) {
            m_stillHook(frame);
        }
        if (const int poll = PollCancel(); poll != kPollContinue) {
            return static_cast<BYTE>(poll);
        }
        // Every still is asked of the data set, which passes a stretch the card cannot read as the
        // movie does: it does not ask the card again for what failed, so the stills after a
        // stretch cost no more than the movie's frames, and those the card gives are written.
        if (const BYTE stop = StillsOfReadFrame(frame, true, true); stop == kUnreadFrame) {
            // A cancel given during the failed reads stops the run before anything else.
            if (const int poll = PollCancel(); poll != kPollContinue) {
                return static_cast<BYTE>(poll);
            }
            LeaveOut(frame + m_nLostLead, plan.step);
        } else if (stop != kGoOn) {
            return stop;
        }
        progress += share;
        PostProgress(progress / 1000);
        if (plan.end - frame <= plan.step) {
            break;
        }
    }
    // Not one still of a run the card could not give is a failure to read it.
    if (!m_leftOut.empty() && m_nResult != kResultDone) {
        return kResultSourceUnread;
    }
    return m_bSuccess ? m_nResult : kResultFailed;
}

BYTE CPicCvtDLG::ConvertSixteen() {
    CPlayData& data = *m_pPlayData;
    const long long frames = data.GetFrameCount();
    bool seek = true;
    for (int k = 0; k < 16; ++k) {
        const long long frame = m_nCurrentFrame - 8 + k;
        // A tile before the data set's first frame shows a frame of the recording's start that the
        // load could not read: the intact card's still of it is left out, as the movie leaves it out.
        if (frame < 0 && frame + m_nLostLead >= 0) {
            LeaveOut(static_cast<DWORD>(frame + m_nLostLead), 1);
            continue;
        }
        if (frame < 0 || frame >= frames) {
            continue;
        }
        if (m_stillHook) {
            m_stillHook(static_cast<DWORD>(frame));
        }
        if (const int poll = PollCancel(); poll != kPollContinue) {
            return static_cast<BYTE>(poll);
        }
        if (const BYTE stop = StillsOfReadFrame(static_cast<DWORD>(frame), seek, false);
            stop == kUnreadFrame) {
            if (const int poll = PollCancel(); poll != kPollContinue) {
                return static_cast<BYTE>(poll);
            }
            LeaveOut(static_cast<DWORD>(frame) + m_nLostLead, 1);
            // The next frame follows no decoded one.
            seek = true;
            continue;
        } else if (stop != kGoOn) {
            return stop;
        }
        seek = false;
        PostProgress(static_cast<WPARAM>(6 * k));
    }
    if (!m_leftOut.empty() && m_nResult != kResultDone) {
        return kResultSourceUnread;
    }
    return m_nResult;
}

BYTE CPicCvtDLG::ConvertAllShown() {
    switch (m_nScreenMode) {
    case 2:
    case 6:
    case 8:
        return ConvertSixteen();
    case 1:
    case 7:
    case 4:
    case 5:
    case 9:
    case 13:
    case 10:
    case 11:
    case 12:
    case 14: {
        const DWORD frame = static_cast<DWORD>(std::max<long long>(m_nCurrentFrame, 0));
        const BYTE stop = StillsOfReadFrame(frame, true, false);
        if (stop == kUnreadFrame) {
            const int poll = PollCancel();
            return poll != kPollContinue ? static_cast<BYTE>(poll) : kResultSourceUnread;
        }
        return stop != kGoOn ? stop : m_nResult;
    }
    default:
        // The continuous screen and the detached windows show no still of their own.
        return kResultFailed;
    }
}

BYTE CPicCvtDLG::EndRun(BYTE result) {
    const HWND self = GetSafeHwnd();
    switch (result) {
    case kResultDone:
        if (!m_leftOut.empty()) {
            CPromptService::Get().Ask(
                LeftOutMessage(
                    LeftOutSourceOf(*m_pPlayData, m_nListType),
                    "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分の静止画を"
                    "除いて変換しました。",
                    m_leftOut),
                J(kStillCaption), MB_OK, self);
        }
        return result;
    case kResultDeclined:
        return result;
    case kResultCancelled:
    case kResultAborted:
        m_written.DeleteAll();
        return result;
    case kResultDiskFull:
    case kResultFileFailed:
        m_written.DeleteAll();
        break;
    case kResultWriteProtected:
    case kResultSourceUnread:
        break;
    default:
        result = kResultFailed;
        break;
    }
    CPromptService::Get().Ask(J(ConvertFailureMessage(result)), J(kStillCaption), MB_OK, self);
    return result;
}

BYTE CPicCvtDLG::ConvertToJpegFiles() {
    m_written = CRunFiles();
    m_leftOut.clear();
    m_leftStills.clear();
    m_lastRead.reset();
    m_afterUnread = false;
    m_frameWatch.reset();
    m_nResult = kResultFailed;
    m_bSuccess = true;
    m_runTypes = m_nCameraTypes;
    m_folder = ToNativePath(m_strSaveFolder.ToUtf8());
    if (m_pPlayData == nullptr) {
        return EndRun(kResultFailed);
    }
    m_nLostLead = FramesLostAtStart(*m_pPlayData, m_nListType);
    return EndRun(m_nSelection == kIdcFrameRun ? ConvertFrameRun() : ConvertAllShown());
}
