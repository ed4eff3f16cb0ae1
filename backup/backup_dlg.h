// CBackupDLG: the backup dialog (template 105). It lists what will be backed up and its size,
// checks the destination on Start and runs the chosen writer as progress job 8 on the progress
// dialog's worker: backup image files ("Corvaneタイプ") of a raw-layout source; the recorders'
// folder layout ("Delvaroタイプ"), written from a raw-layout card, from backup images or PC copies,
// or copied from a file-layout card or folder; or captioned AVI movies ("AVI動画ファイル", three
// models). It ends with 1 only after a completed backup, 2 otherwise, and 2306 when the loaded
// source went away.
#pragma once

#include "backup/backup_job.h"
#include "backup/file_copy_list.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/ui/button.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_box.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

class IBackupSource;
class CCardReader;

// What Start checks, and the refusal of the first check that fails.
struct BackupStartCheck {
    CString destination; // code page 932
    CString sourcePath;  // the data set's source path: not empty only for the card itself
    bool allMode = false;
    bool listsEmpty = true;
    std::uint64_t needed = 0;    // bytes the backup writes
    bool folderForm = false;     // the recorder's folder layout is chosen
    bool slowRecordings = false; // a recording of fewer than one frame per second is taken
    SystemRoots roots;           // where the mount table and block devices are
    // Bytes free at a folder; empty when the query fails (the check is then skipped).
    std::function<std::optional<std::uint64_t>(const std::string&)> freeBytes = FreeBytesAt;
};
struct BackupRefusal {
    const char* message; // UTF-8
    const char* caption;
};
std::optional<BackupRefusal> CheckBackupStart(const BackupStartCheck& check);

class CBackupDLG : public CDialog {
public:
    enum { IDD = 105 };
    static constexpr int kIdcStart = 14000;
    static constexpr int kIdcBrowse = 14001;
    static constexpr int kIdcDestination = 14010;
    static constexpr int kIdcImageForm = 14020;
    static constexpr int kIdcFolderForm = 14021;
    static constexpr int kIdcAviForm = 14022;
    static constexpr int kIdcAll = 14040;
    static constexpr int kIdcCaptionDate = 14041;
    static constexpr int kIdcCaptionSpeed = 14042;
    static constexpr int kIdcCaptionPosition = 14043;
    static constexpr int kIdcCaptionEvent = 14044;
    static constexpr int kIdcEventList = 14060;
    static constexpr int kIdcNormalList = 14061;
    static constexpr int kIdcLogList = 14062;
    static constexpr int kIdcEventLabel = 14070;
    static constexpr int kIdcNormalLabel = 14071;
    static constexpr int kIdcLogLabel = 14072;
    static constexpr int kIdcSize = 14075;
    static constexpr int kIdcCaptionGroup = 14100;

    explicit CBackupDLG(CWnd* pParent = nullptr);
    ~CBackupDLG() override;

    // Set by the caller before DoModal.
    BYTE m_nFamily = 0;
    int m_nModel = -1;
    CString m_strDestination;
    IBackupSource* m_pData = nullptr;
    CCardReader* m_pReader = nullptr;
    int m_bAllMode = 0;
    // Tests: the writers' hooks and the system roots of the card-drive check.
    BackupHooks m_hooks;
    SystemRoots m_roots;

    // The progress dialog's owner interface: job 8 runs RunBackupJob.
    void SetProgressWindow(HWND window) { m_hProgress = window; }
    int RunJob(BYTE jobType, BYTE family);
    // Job 8: the writer of the chosen form and family; 1 done, the writer's code otherwise, 0 for a
    // form this source has no writer for.
    BYTE RunBackupJob();
    BYTE BackupToImageFiles();
    BYTE BackupCardToFolderLayout();
    BYTE BackupImagesToFolderLayout();
    BYTE CopyCardFolders();
    BYTE BackupToAviFiles();

    // Sizes and lists (initialisation).
    void ComputeCardBackupSize();
    void BuildFileCopyList();
    std::uint64_t GetSelectedTotal() const { return m_nSelectedTotal; }
    std::uint64_t GetWholeTotal() const { return m_nWholeTotal; }
    DWORD GetSelectedCount() const { return m_nSelectedCount; }
    DWORD GetWholeCount() const { return m_nWholeCount; }
    BYTE GetListFlags() const { return m_nListFlags; }
    BYTE GetRateFlags() const { return m_nRateFlags; }
    int GetChosenForm() const { return m_nChosenForm; }
    const CFileCopyList& GetCopyList() const { return m_copyList; }
    const CString& GetSizeText() const { return m_strSize; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedBrowse();
    void OnBnClickedStart();
    void OnBnClickedAll();
    void OnBnClickedImageForm();
    void OnBnClickedAviForm();
    LRESULT OnSourceRemoved(WPARAM wParam, LPARAM lParam);
    LRESULT OnPickerWindow(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    BackupJobInput MakeJobInput() const;
    void FormatSizeTexts();
    void ApplyModelTable();
    void ApplyAllMode();
    bool IsCopySource() const;
    // The models whose folder layout is off (the file-layout family's copy is always offered).
    bool FolderFormOff() const;
    // Start stays off while the form checked is one the source cannot be backed up in.
    void EnableStartForForms();
    void EnableRunControls(bool enable);
    void Enable(int id, bool enable);
    void Show(int id, bool show);

    HWND m_hProgress = 0;
    HWND m_hPicker = 0;
    CString m_strSelectedSize;
    CString m_strWholeSize;
    std::uint64_t m_nSelectedTotal = 0;
    std::uint64_t m_nWholeTotal = 0;
    CListBox m_ctrlEventList;
    CListBox m_ctrlNormalList;
    CListBox m_ctrlLogList;
    CFileCopyList m_copyList;
    DWORD m_nSelectedCount = 0;
    DWORD m_nWholeCount = 0;
    std::atomic<bool> m_bCopyCancel{false};
    BYTE m_nListFlags = 0;
    int m_nChosenForm = 0;
    BYTE m_nRateFlags = 0;
    int m_bCaptionDate = 0;
    int m_bCaptionSpeed = 0;
    int m_bCaptionPosition = 0;
    int m_bCaptionEvent = 0;
    CString m_strSize;
};
