// CPicCvtDLG: the still-picture conversion (template 102, "静止画変換"). It writes the pictures of the
// open recording as JPEG files into a folder the user picks: the stills the main window shows now,
// or a run of frames from the selected still at an output rate for a number of seconds. Projected
// cameras are rendered through the main window's 3D views as they are seen; plain pictures are
// written as the recorder stored them. The start button checks the choices and runs progress job
// 4, whose worker is ConvertToJpegFiles (pic_cvt_dlg_convert.cpp).
//
// Threads: the window runs on the user-interface thread; the job's worker reads the fields while
// the window is disabled, and reports only by posted messages and message boxes of the prompt
// service.
#pragma once

#include "export/left_out_frames.h"
#include "export/run_files.h"
#include "platform/core/cstring.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/spin_button_ctrl.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CD3DView;
class CPlayData;

class CPicCvtDLG : public CDialog {
public:
    enum { IDD = 102 };
    static constexpr int kIdcStart = 11000;
    static constexpr int kIdcBrowse = 11001;
    static constexpr int kIdcSaveFolder = 11010;
    static constexpr int kIdcSeconds = 11011;
    static constexpr int kIdcAllShown = 11020;
    static constexpr int kIdcFrameRun = 11021;
    static constexpr int kIdcRate = 11030;
    static constexpr int kIdcSecondsSpin = 11040;
    static constexpr BYTE kJobStill = 4;
    // The user declined to overwrite a file.
    static constexpr BYTE kResultDeclined = 11;
    // Room a save folder leaves for the separator and the longest still name.
    static constexpr int kNameRoom = 33;
    static constexpr int kMaxPathBytes = 254;

    explicit CPicCvtDLG(CWnd* pParent = nullptr);
    ~CPicCvtDLG() override;

    // --- Set by the main window before DoModal ---
    BYTE m_nListType = 0;
    BYTE m_nScreenMode = 0;
    CPlayData* m_pPlayData = nullptr;
    long long m_nCurrentFrame = 0;
    BYTE m_nTilePosition = 8;
    BYTE m_nFrontCamera = 0;
    // Display types: camera 1 in the low nibble, camera 2 in the high nibble. The worker may change
    // its own copy (a fisheye of model group 0x3000 is written as recorded).
    BYTE m_nCameraTypes = 0;
    CD3DView* m_pFirstView = nullptr;
    CD3DView* m_pSecondView = nullptr;
    CString m_strSaveFolder;

    // --- The dialog's own values (read by the worker) ---
    // Stills an hour of each rate entry, in entry order, and the entry chosen.
    std::vector<DWORD> m_intervalValues;
    int m_nIntervalIndex = 0;
    // The selection (kIdcAllShown or kIdcFrameRun) and the seconds of a run, as Start takes them.
    int m_nSelection = kIdcAllShown;
    int m_nRunSeconds = 1;

    // --- The job (progress dialog owner interface) ---
    void SetProgressWindow(HWND window) { m_hProgress = window; }
    int RunJob(BYTE jobType, BYTE family);
    // The job-4 worker: 1 done; 0 failed; 2 cancelled; 4 aborted; 6 disk full, 7 write-protected,
    // 8 another file failure (the first failed file ends the run); 11 an overwrite declined. A run
    // that does not end with 1 or 11 deletes the files it wrote.
    BYTE ConvertToJpegFiles();
    // Peeks at the worker's own queue: 2 cancel, 4 abort, else 1.
    static int PollCancel();
    // The files the last run wrote, in order.
    const std::vector<std::string>& WrittenFiles() const { return m_written.Paths(); }

    // Called by the worker before each still of a run or of the 16-split (its frame); tests stop
    // a run there.
    std::function<void(DWORD frame)> m_stillHook;

    HWND m_hProgress = 0;
    HWND m_hPicker = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedBrowse();
    void OnBnClickedAllShown();
    void OnBnClickedFrameCount();
    void OnBnClickedStart();
    LRESULT OnAbort(WPARAM wParam, LPARAM lParam);
    LRESULT OnFolderPickerOpened(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // A camera of a frame: 0 camera 1, c + 1 channel c.
    struct Camera {
        int index = 0;
        bool plain = false; // named "%Y%m%d_%H%M%S"
    };
    // pic_cvt_dlg.cpp
    void EnableRunControls(bool enable);
    void EnableRunChoices(bool enable);
    bool CheckStart();

    // pic_cvt_dlg_convert.cpp
    BYTE ConvertFrameRun();
    BYTE ConvertAllShown();
    // The sixteen frames of the 16-split screen around the current one.
    BYTE ConvertSixteen();
    // The stills of one frame by the screen mode: decoded after a jump (seek) or from the frame
    // before; run: part of a frame run. 0xFF to go on, or the code the job ends with.
    BYTE StillsOfFrame(DWORD frame, bool seek, bool run);
    // The frame's texts and then its stills; a code of its own, with nothing written, where the card
    // could not give the frame.
    BYTE StillsOfReadFrame(DWORD frame, bool seek, bool run);
    // Whether a frame from the key frame the pictures of frame are decoded from up to frame is one
    // the card could not give (its block unread): a still after a jump past frames not asked
    // before builds on them, and the decode that got nothing of them asks nothing of the card
    // again. The texts stay those of frame.
    bool BuildsOnUnreadFrame(DWORD frame, bool everyCamera);
    // Notes a frame left out as unread (numbered from the recording's start), after the frames of
    // the run before it (step apart).
    void LeaveOut(DWORD frame, DWORD step);
    // The messages and deletions of a run's end; the job's result.
    BYTE EndRun(BYTE result);
    // The render flags of a projected screen mode for this frame (the worker's copy of the
    // display types adjusted); views given a render buffer.
    BYTE ProjectionFlags(BYTE mode);
    // Renders the flagged cameras of the mode and encodes their read-backs into the data set; 1,
    // or 2 or 4 when the encoder saw a stop.
    int RenderProjected(BYTE mode, BYTE flags);
    CD3DView* ViewOfCamera(BYTE mode, int camera) const;
    // The picture bytes of a camera: empty with size 0 (no picture); error when the data set
    // answered an error or holds no stored picture for it.
    std::span<const BYTE> PictureOf(int camera, bool& error) const;
    bool HasCameraBit(int camera) const;
    std::string StillPath(DWORD frame, const Camera& camera) const;
    // Asks whether the existing file at path may be overwritten; true without a question when
    // nothing is there.
    bool MayWrite(const std::string& path, bool systemModal);
    // Writes the picture; kResultDone, or the failure's code after its message.
    BYTE WriteStill(const std::string& path, std::span<const BYTE> bytes);
    void PostProgress(WPARAM percent) const;

    CRunFiles m_written;
    // The save folder as a native path, taken once when the run starts.
    std::string m_folder;
    // The frames left out because the card could not give them, the frame read last, and the
    // watch of the frame being read.
    std::vector<LeftOutFrames> m_leftOut;
    std::vector<DWORD> m_leftStills; // the stills left out with each part
    std::optional<FrameClock> m_lastRead;
    // The frames of the open recording before the data set's frame 0 that the load could not read
    // (FramesLostAtStart): the data set's frame f is the recording's f + m_nLostLead, by which the
    // stills are named and the parts left out numbered, as the intact card numbers them.
    DWORD m_nLostLead = 0;
    // The last frame asked was one the card could not give, and no still was written since.
    bool m_afterUnread = false;
    std::optional<CSourceReadWatch> m_frameWatch;
    BYTE m_runTypes = 0;
    BYTE m_nResult = 0;
    bool m_bSuccess = true;
    CComboBox m_ctrlRate;
    CSpinButtonCtrl m_ctrlSeconds;
};
