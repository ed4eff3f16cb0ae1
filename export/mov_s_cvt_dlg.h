// CMovSCvtDLG: the file output (template 242, "ファイル出力"). It packs each recording the user ticked
// in the acceleration-extraction list into one ZIP file in a folder of the user's choice: a work
// folder named after the recording (device ID, "_", the movie's start) receives the property CSV,
// an H.264 AVI file of each camera with the recording's sound and the sensor index file (".qdx",
// the recording's chunk headers and sensor blocks), the folder is zipped beside itself and
// deleted. The start button runs progress job 27, whose worker is ExportSelectedToZip.
//
// The class is spread over files by concern: mov_s_cvt_dlg.cpp (the window and the job's loop over
// the recordings) and mov_s_cvt_dlg_movie.cpp (WriteMovieFiles: the walk over one recording's
// sectors into its AVI files and index file).
//
// Threads: the window runs on the user-interface thread; the job's worker reads the members while
// the window is disabled, and reports only by posted messages and message boxes of the prompt
// service.
#pragma once

#include "export/avi_part_writer.h"
#include "export/left_out_frames.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_box.h"

#include <functional>
#include <vector>

class CPlayData;

// Deletes every file directly inside folder, then the folder (sub-folders and their folder are
// left). True when nothing of the files is left; a folder that does not exist is no failure.
bool DeleteWorkFolder(const CString& folder);

class CMovSCvtDLG : public CDialog {
public:
    enum { IDD = 242 };
    static constexpr int kIdcStart = 35600;
    static constexpr int kIdcBrowse = 35601;
    static constexpr int kIdcSaveFolder = 35610;
    static constexpr int kIdcList = 35620;
    static constexpr BYTE kJobFileOutput = 27;
    static constexpr WORD kNoEntry = 0xFFFF;

    explicit CMovSCvtDLG(CWnd* pParent = nullptr);
    ~CMovSCvtDLG() override;

    // --- Set by the main window before DoModal ---
    BYTE m_nListType = 0;
    CPlayData* m_pPlayData = nullptr;
    CString m_strSaveFolder;
    // The list index of the recording the main window had open, reopened after the export.
    WORD m_nPreviousEntry = kNoEntry;

    // Ticked entries, counted by the window's initialisation.
    WORD m_nSelectedCount = 0;

    // --- The job (progress dialog owner interface) ---
    void SetProgressWindow(HWND window) { m_hProgress = window; }
    int RunJob(BYTE jobType, BYTE family);
    // Job 27: 1 every ticked recording exported (or passed over at the user's word); 2 cancelled;
    // 4 aborted; 6 disk full, 7 write-protected, 8 another failure of the save folder's files, after
    // which nothing more is exported; 0 when a recording could not be read, written or zipped: it
    // was told to the user and passed over, and the others were still exported. A recording that
    // fails leaves no work folder and no ZIP file. A recording the card gives in part is zipped
    // with every frame it gives, and the part it lacks is told with the recording's name.
    BYTE ExportSelectedToZip();
    // The property CSV of entry index into its work folder: 1 written, 0 not.
    BYTE WritePropertyCsv(WORD index);
    // The AVI files and the sensor index file of entry index (open in the data set) into its work
    // folder: 1 done; 0 read failure; 2 cancelled; 4 aborted; 6, 7 and 8 file failures, told to the
    // user here. On any result but 1 the AVI files are deleted.
    BYTE WriteMovieFiles(WORD index);
    // The frames of the recording WriteMovieFiles wrote last that a camera's file lacks, numbered
    // from the recording's start: the walk passes a stretch it cannot read, keeps every frame after
    // it at its own time (a frame the card does not give, or one built on a key frame it does not
    // give, is an empty picture, its sound silence) and ends each file at the last frame the card
    // gave of it. The frames before the first one the list gives, where the load could not read
    // the recording's start, keep their places alike.
    std::vector<LeftOutFrames> m_leftOut;
    // The frames of it kept with silence for their sound, which the card did not give.
    std::vector<LeftOutFrames> m_silenced;
    // That recording's start as its list entry names it, which the parts are counted from.
    CTime m_leftOutStart;
    // What the user is told of that recording's files after the ZIP was made: the parts they
    // left out and a sound whose format no header the card gave names; empty when they hold all.
    CString LeftOutText() const;

    HWND m_hProgress = 0;
    HWND m_hPicker = 0;

    // --- Tests ---
    // Where the mount table and block devices are, for the check of the save folder's card.
    SystemRoots m_roots;
    // The sizes at which the AVI writers flush.
    AviPartLimits m_partLimits = ExportPartLimits();
    // Called by the worker before each recording (its list index); tests stop a run there.
    std::function<void(WORD entry)> m_entryHook;

    // The export's AVI files are one file each: never split.
    static AviPartLimits ExportPartLimits();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedBrowse();
    void OnBnClickedStart();
    LRESULT OnAbort(WPARAM wParam, LPARAM lParam);
    LRESULT OnFolderPickerOpened(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // mov_s_cvt_dlg.cpp
    void EnableRunControls(bool enable);
    // One ticked recording: whether the job goes on (the recording zipped, passed over at the
    // user's word, or failed and told), else the code the job ends with.
    BYTE ExportEntry(WORD index, WORD step);
    // Tells the user of a recording (its export name) that could not be read, written or zipped.
    void TellFailure(BYTE result, const CString& name) const;
    void PostStep(WORD step) const;

    CListBox m_ctrlExtractList;
};
