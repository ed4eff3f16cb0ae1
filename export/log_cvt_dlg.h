// CLogCvtDLG: the log conversion (template 104, "ログデータ変換"). It turns the GPS records of the
// logs the user chose into one KML file: a point placemark for every N-th record with a position,
// the route as one line through every record with a position, or both, in a folder the user picks;
// it writes the file as progress job 7 and may then open it in the globe application the desktop
// associates with KML files.
#pragma once

#include "loading/log_track.h"
#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/text_file.h"
#include "platform/ui/dialog.h"
#include "platform/ui/mfc_color_button.h"
#include "platform/ui/spin_button_ctrl.h"

#include <memory>
#include <string_view>

class CPlayData;

class CLogCvtDLG : public CDialog {
public:
    enum { IDD = 104 };
    static constexpr int kIdcStart = 15000;
    static constexpr int kIdcBrowse = 15001;
    static constexpr int kIdcFileName = 15010;
    static constexpr int kIdcSaveFolder = 15011;
    static constexpr int kIdcColour = 15080;
    static constexpr int kIdcDensity = 15100;
    static constexpr int kIdcWidth = 15101;
    static constexpr int kIdcOpacity = 15102;
    static constexpr int kIdcDensitySpin = 15110;
    static constexpr int kIdcWidthSpin = 15111;
    static constexpr int kIdcOpacitySpin = 15112;
    static constexpr int kIdcPoints = 15120;
    static constexpr int kIdcRoute = 15122;
    static constexpr int kIdcLaunch = 15124;
    static constexpr BYTE kJobLogConvert = 7;
    // Bytes of the whole path of the file.
    static constexpr int kMaxPathBytes = 254;
    // km/h per vehicle pulse counted in a record's period, before the pulses per turn.
    static constexpr double kKmhPerPulse = 5.651490211486816;

    explicit CLogCvtDLG(CWnd* pParent = nullptr);
    ~CLogCvtDLG() override;

    // Set by the caller before DoModal.
    BYTE m_nListType = 0;
    CPlayData* m_pPlayData = nullptr;
    CString m_strSaveFolder;
    // 0 GPS speed, any other value the vehicle-pulse speed.
    BYTE m_nSpeedSource = 0;

    // Fields of the controls.
    CString m_strFileName;
    int m_nPointDensity = 10;
    int m_nLineWidth = 5;
    int m_nLineOpacity = 100;
    CString m_strDocumentTitle;
    int m_bWritePoints = 0;
    int m_bWriteRoute = 0;
    int m_bOpenAfterConvert = 0;

    // What the job writes, taken from the controls on Start.
    int m_nJobDensity = 10;
    int m_nJobWidth = 5;
    int m_nJobOpacity = 100;
    COLORREF m_jobColour = 0;
    // The file's whole path, and whether the job created (or emptied) it.
    CString m_strKmlPath;

    // The records the job reads; the dialog makes them from the data set when none was given.
    void SetTrack(std::unique_ptr<ILogTrack> track) { m_pTrack = std::move(track); }
    // Makes the records when none were given, and the file name and the route's title from the
    // first record's time (the dialog's initialisation does it).
    void PrepareTrack();
    ILogTrack* GetTrack() const { return m_pTrack.get(); }
    // The first record's time: the name of the file and the title of the route are made from it.
    CTime GetStartTime() const { return m_startTime; }

    // The progress dialog's owner interface: job 7 writes the file of the family the list type's
    // high nibble names.
    void SetProgressWindow(HWND window) { m_hProgress = window; }
    int RunJob(BYTE jobType, BYTE family);
    // The job for each family: 1 done; 0 when the records cannot be read or a write failed; 2 or
    // 4 when cancelled or aborted; 6, 7 or 8 when the file cannot be created (disk full, write
    // protection, any other failure).
    BYTE WriteKmlRawFamily();
    BYTE WriteKmlFileFamily();
    // Writes one piece of the document (code page 932 text, "\n" line ends) as UTF-8 with CR LF.
    // A failure tells the user, closes the file and answers false.
    bool WriteKmlString(CTextWriter& file, const CString& text);
    bool IsFileWritten() const { return m_bFileWritten; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedBrowse();
    void OnBnClickedStart();
    void OnBnClickedColour();
    LRESULT OnAbort(WPARAM wParam, LPARAM lParam);
    LRESULT OnFolderPickerOpened(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Both families: the file-layout family counts only the records with a position towards the
    // point density, the raw-layout family counts every record.
    BYTE WriteKml(bool fileFamily);
    bool WriteBytes(CTextWriter& file, std::string_view bytes);
    // The message of a failed file call, with the conversion's caption.
    void ShowFileError(const SysError& error);
    // Start's checks in order; false after telling the user (or when the user keeps the file).
    bool CheckStart();
    void EnableRunControls(bool enable);

    std::unique_ptr<ILogTrack> m_pTrack;
    CTime m_startTime;
    HWND m_hProgress = 0;
    HWND m_hPicker = 0;
    HWND m_hSelf = 0;
    bool m_bFileWritten = false;
    CMFCColorButton m_btnColour;
    CSpinButtonCtrl m_spinDensity;
    CSpinButtonCtrl m_spinWidth;
    CSpinButtonCtrl m_spinOpacity;
};
