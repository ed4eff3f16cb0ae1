// CMovNCvtDLG: the movie conversion dialog (template 103). It turns the recording open in the main
// window, whole or from a start to an end frame, into AVI files of each camera with the recording's
// sound, split into parts of about 1 GiB: Motion JPEG pictures drawn as the window shows them with
// subtitles and lamp icons, or the recorded H.264 frames copied unchanged. The start button checks
// the choices and runs progress job 6, whose worker is ConvertToH264Avi or ConvertToMotionJpeg.
//
// The class is spread over files by concern: mov_n_cvt_dlg.cpp (the window: set-up, range, codec,
// folder and start), mov_n_cvt_dlg_pictures.cpp (previews and the pictures of projected cameras),
// mov_n_cvt_dlg_h264.cpp and mov_n_cvt_dlg_mjpeg.cpp (the two workers), mov_n_cvt_dlg_streams.cpp
// (what both workers share: their camera streams and failures).
//
// Threads: the window runs on the user-interface thread; the job's worker reads the members while
// the window is disabled, and reports only by posted messages and message boxes of the prompt
// service.
#pragma once

#include "export/avi_part_writer.h"
#include "export/left_out_frames.h"
#include "export/run_files.h"
#include "loading/jpeg_encoder.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/slider_ctrl.h"
#include "platform/ui/spin_button_ctrl.h"
#include "platform/ui/static_ctrl.h"

#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class CD3DView;
class CPlayData;
class CViewGeometry;

class CMovNCvtDLG : public CDialog {
public:
    enum { IDD = 103 };
    static constexpr int kIdcStart = 13000;
    static constexpr int kIdcBrowse = 13001;
    static constexpr int kIdcFileName = 13010;
    static constexpr int kIdcSaveFolder = 13011;
    static constexpr int kIdcStartEdit = 13012;
    static constexpr int kIdcEndEdit = 13013;
    static constexpr int kIdcLampLabel = 13020;
    static constexpr int kIdcStartLabel = 13021;
    static constexpr int kIdcEndLabel = 13022;
    static constexpr int kIdcStartTime = 13023;
    static constexpr int kIdcEndTime = 13024;
    static constexpr int kIdcRate = 13030;
    static constexpr int kIdcConvertAll = 13040;
    static constexpr int kIdcDateTime =
        13041; // to 13045: date and time, speed, position, lamps, acceleration
    static constexpr int kIdcAccel = 13045;
    static constexpr int kIdcMotionJpeg = 13200;
    static constexpr int kIdcH264 = 13201;
    static constexpr int kIdcCodecGroup = 13300;
    static constexpr int kIdcMainPreview = 13400;
    static constexpr int kIdcSubPreview = 13401;
    static constexpr int kIdcStartBar = 13500;
    static constexpr int kIdcEndBar = 13501;
    static constexpr int kIdcStartSpin = 13600;
    static constexpr int kIdcEndSpin = 13601;
    // The job, and the preview pictures' size in pixels.
    static constexpr BYTE kJobMovie = 6;
    static constexpr int kPreviewWidth = 223;
    static constexpr int kPreviewHeight = 166;
    // Windows timer that loads a preview one second after the last keystroke in a frame edit.
    static constexpr UINT_PTR kStartPreviewTimer = 1;
    static constexpr UINT_PTR kEndPreviewTimer = 2;

    explicit CMovNCvtDLG(CWnd* pParent = nullptr);
    ~CMovNCvtDLG() override;

    // --- Set by the opener before DoModal ---
    BYTE m_nFamily = 0;
    CPlayData* m_pPlayData = nullptr;
    CString m_strSaveFolder; // given back to the opener after a conversion
    BYTE m_nSpeedSource = 0;
    // The main window's screen mode, front camera and display types (low nibble camera 1, high
    // nibble camera 2) in the modes with projected pictures; 0 otherwise.
    BYTE m_nScreenMode = 0;
    BYTE m_nFrontCamera = 0;
    BYTE m_nCameraTypes = 0;
    CD3DView* m_pMainView = nullptr;
    CD3DView* m_pSecondView = nullptr;
    CViewGeometry* m_pViewGeometry = nullptr;

    // --- The dialog's own values (read by the workers) ---
    BYTE m_bBusy = 0;
    int m_bConvertAll = 1;
    int m_nStartPos = 0; // 1-based frame positions
    int m_nEndPos = 0;
    std::array<int, 5> m_bSubtitle{}; // date and time, speed, position, lamps, acceleration
    BYTE m_nSavedSubtitleBits = 0;
    std::vector<WORD> m_rateValues;
    int m_nRateIndex = 0;
    int m_nSavedRateIndex = 0;
    BYTE m_nLampVariant = 0;
    int m_nCodecRadio = kIdcMotionJpeg;
    CString m_strFileName;
    // Output picture sizes of camera 1 and camera 2 (GetViewModeFrame).
    int m_nOutWidth = 0;
    int m_nOutHeight = 0;
    int m_nSubOutWidth = 0;
    int m_nSubOutHeight = 0;
    // The frames the worker converts: rangeFirst up to (not including) rangeEnd.
    DWORD m_nRangeFirst = 0;
    DWORD m_nRangeEnd = 0;
    // The frame a copy of the stored H.264 frames begins at: the key frame at or before
    // m_nRangeFirst (m_nRangeFirst itself for the other runs).
    DWORD m_nCopyFirst = 0;

    // --- Tests ---
    // The sizes at which the workers flush and split their parts.
    AviPartLimits m_partLimits;
    // Called by a worker before each source frame (its offset in the range).
    std::function<void(DWORD offset)> m_frameHook;
    // Where the mount table and block devices are, for the check of the save folder's card.
    SystemRoots m_roots;

    // --- The job (progress dialog owner interface) ---
    void SetProgressWindow(HWND window) { m_hProgress = window; }
    int RunJob(BYTE jobType, BYTE family);
    // The two workers: 1 done, 0 failed, 2 cancelled, 4 aborted, 6 disk full, 7 write-protected,
    // 8 other file failure, 9 not a frame read from a failing card. Every file of a run that does
    // not end with 1 is deleted. A card that stops giving frames ends the movie at the last frame
    // it gave: an AVI has one frame rate, so the frames after a gap would play at the wrong time.
    // The run then finishes what it has and names the part it left out.
    BYTE ConvertToH264Avi();
    BYTE ConvertToMotionJpeg();

    // --- Pictures (mov_n_cvt_dlg_pictures.cpp) ---
    // Shows frame n of camera 1 and camera 2 in the previews; 2 or 4 when a stop was seen, else 1.
    int LoadPreviewPicture(DWORD n);
    // Renders the cameras of flags (bit 0 camera 1, bit 1 camera 2) through their views and makes
    // the read-back their pictures at their output sizes; sets the output sizes. The result of
    // the last render (1 rendered), 2 or 4 when a stop was seen.
    int GetViewModeFrame(BYTE flags, BYTE t1, BYTE t2);
    // The index of the JPEG encoder of the MIME type ("image/jpeg"), or -1 without one; codecId
    // receives its codec id.
    static int FindJpegEncoder(const char* mimeType, int& codecId);
    const QImage& GetPreview(int camera) const { return m_preview[camera != 0 ? 1 : 0]; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnPaint();
    void OnTimer(UINT_PTR nIDEvent);
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar);
    void OnBnClickedBrowse();
    void OnBnClickedStart();
    void OnBnClickedMotionJpeg();
    void OnBnClickedH264();
    void OnBnClickedConvertAll();
    void OnEnChangeStartFrame();
    void OnEnChangeEndFrame();
    LRESULT OnAbort(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // One camera's series of part files in a run.
    struct Stream {
        int camera = 0; // 0 the main camera, c + 1 further channel c
        std::unique_ptr<CAviPartWriter> writer;
        CJpegEncoder encoder;
        std::vector<std::uint8_t> jpeg;
        bool sized = false; // the size of its pictures is known
        DWORD pictures = 0; // video chunks added
        bool gap = false;   // frames the card could not give came last, and no key frame since
    };
    using Streams = std::vector<std::unique_ptr<Stream>>;
    // mov_n_cvt_dlg.cpp
    void ApplyViewGeometry();
    void ApplyCameraGeometry(int camera, BYTE mode, CD3DView* own, CD3DView* render);
    void FillRateList();
    void ApplySubtitleItems();
    void EnableRange(bool enable);
    void EnableSubtitles(bool enable);
    void EnableRunControls(bool enable);
    void Enable(int id, bool enable);
    void Show(int id, bool show);
    // The time of frame in the time box id: its own when read (its texts were read for it),
    // else where it lies on the recording's clock.
    void ShowFrameTime(int id, DWORD frame, bool read);
    void FrameEditChanged(bool end);
    void UpdateRangeFromTrackbar(UINT code, CWnd* bar);
    // Asks with the caption "動画変換"; true for Yes.
    bool AskYes(const char* utf8) const;
    void Tell(const char* utf8, const char* caption) const;
    BYTE SubtitleBits() const;

    // mov_n_cvt_dlg_pictures.cpp
    int RenderCamera(int camera, BYTE t, CD3DView* view, int& width, int& height);
    CD3DView* ViewOf(int camera) const;
    void ShowPreview(int camera, const QImage& picture, int width, int height);

    // mov_n_cvt_dlg_streams.cpp
    // The list type code of the open recording: the family byte with the data set's list kind.
    BYTE ListType() const;
    void SetRange();
    // The streams of the cameras the recording holds (camera 1 when its mask bit is set, the
    // further cameras when there are any).
    // formatOf gives each camera's format; every stream's part 1 is created, the first failure
    // answered (streams then empty).
    BYTE MakeStreams(CRunFiles& files, const std::function<AviStreamFormat(int camera)>& formatOf,
                     Streams& streams);
    // Ends a run: shows the failure message of result (6, 7, 8, 0) and answers result.
    BYTE FailRun(BYTE result) const;
    // Adds a frame's sound to the stream; at the end of a group of frames (after offset 0 only
    // when every frame has a chunk of its own) the sound gathered becomes a chunk.
    static BYTE GatherSound(CAviPartWriter& writer, std::span<const BYTE> block, DWORD offset, DWORD group);
    BYTE StopRun(CRunFiles& files, int poll) const;
    // Ends the run at frame, the first the card could not give: a cancel or abort given meanwhile
    // stops it; a run with pictures finishes them and says which part of the recording it left
    // out (frame to the range's end), one without fails with the input/output message.
    BYTE EndAtUnreadFrame(CRunFiles& files, const Streams& streams, DWORD frame,
                          std::optional<FrameClock> before);
    // Finishes every stream's last part; a run in which no camera gave a single picture deletes
    // its files and fails as a conversion that could not be made.
    BYTE FinishStreams(CRunFiles& files, const Streams& streams) const;
    // Finishes the streams of a run that went to its range's end, and names the parts whose sound
    // the card could not give.
    BYTE FinishRun(CRunFiles& files, const Streams& streams);
    // Reads frame's sound into the data set's sound block (silence where the frame has none or the
    // card cannot give it); true when the card failed to give the sound the frame holds.
    static bool ReadFrameSoundFailed(CPlayData& data, DWORD frame, BYTE type);
    // The lines that name the kept parts whose sound is silence because the card could not give
    // it, after lead; empty without such parts.
    CString SilencedPartsText(const char* utf8Lead) const;
    // The lines that tell a copy of a range begun at the key frame before the range's start: the
    // time the movie begins at and how long before the range; empty when it begins at the range.
    CString CopyStartText() const;
    // The lines that tell a movie written without the recording's sound because nothing the card
    // still gives names its format (CPlayData::IsSoundFormatLost); empty otherwise.
    CString SoundLostText() const;
    // Shows the end-of-run lines of a run that kept every frame it was asked for: the parts whose
    // sound is silence, and where a copy began before its range.
    void TellKeptRun() const;
    void PostProgress(DWORD offset, DWORD factor) const;
    void CallFrameHook(DWORD offset) const;

    // Starts a run of the range [m_nRangeFirst, ...) (copied from first): takes the frames of the
    // recording the load lost before the data set's first (m_nLostLead) and, for a run from the
    // recording's first frame, notes them as frames the card could not give, with silence for their
    // sound, so that every frame after them keeps its time. The run's offsets of the data set's
    // frames then count from the lead (RunOffset).
    void NoteLostStart(CPlayData& data, DWORD first);
    DWORD RunOffset(DWORD i) const { return m_nLeadWritten + i; }

    // Notes frame (offset in the run) as one the card could not give: it waits, with its sound
    // (silence where the card gives none), until a frame the card gives comes after it (WritePending),
    // so that a run that meets no such frame again ends at the last frame it kept.
    BYTE NotePendingFrame(CPlayData& data, DWORD offset, DWORD frame, std::optional<FrameClock> before);
    // The frames noted as unread before the frame about to be written: each an empty picture chunk
    // (where the run writes a picture at its offset) and its sound, so that the frames after them
    // keep their time; they are named as left out.
    BYTE WritePending(const Streams& streams, DWORD step, DWORD group);
    // The frames a run left out between frames it kept, after lead; empty without them.
    CString SkippedPartsText(const char* utf8Lead) const;

    HWND m_hProgress = 0;
    // The frames of the run kept with silence for the sound the card could not give.
    std::vector<LeftOutFrames> m_silencedParts;
    // The frames of the open recording before the data set's frame 0 that the load could not read
    // (FramesLostAtStart): the parts the run names are numbered from the recording's start, the data
    // set's frame f being the recording's f + m_nLostLead; and how many of them the run wrote.
    DWORD m_nLostLead = 0;
    DWORD m_nLeadWritten = 0;
    // Unread frames waiting for a frame the card gives after them, with their sound: offset in the
    // run, frame numbered from the recording's start.
    struct PendingFrame {
        DWORD offset = 0;
        DWORD frame = 0;
        std::optional<FrameClock> before;
        std::vector<BYTE> sound;
    };
    std::vector<PendingFrame> m_pending;
    // The frames the card could not give between frames the run kept: empty pictures in the movie.
    std::vector<LeftOutFrames> m_skippedParts;
    UINT_PTR m_nPreviewTimer = 0;
    bool m_bPreviewLoaded = false;
    CComboBox m_ctrlRate;
    CSliderCtrl m_ctrlStartBar;
    CSliderCtrl m_ctrlEndBar;
    CSpinButtonCtrl m_ctrlStartSpin;
    CSpinButtonCtrl m_ctrlEndSpin;
    CStatic m_ctrlLampLabel;
    CStatic m_ctrlMainPreview;
    CStatic m_ctrlSubPreview;
    std::array<QImage, 2> m_preview;
};
