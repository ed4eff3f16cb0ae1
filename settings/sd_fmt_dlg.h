// CSDFmtDLG: formats the SD card in a drive for one recorder model and writes that model's
// recording settings to it: a quick format rewrites the recorder's management area (or folder
// tree) in the card's partitions, a complete format first writes a new partition table and FAT
// file system. The long work runs as progress-dialog jobs (9 or 12 partition and format, 10 wait
// for the card to come back, 11 initialise it) with this dialog as their owner.
#pragma once

#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "cardformat/set_ini.h"
#include "loading/card_formatter.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "platform/ui/dialog.h"

#include <array>
#include <memory>
#include <vector>

class CComProgDLG;
class ILoadedSource;

// What the format says when it starts without a model to format the card for.
extern const char* const kFormatNeedsModelText;

class CSDFmtDLG : public CDialog {
public:
    enum { IDD = 120 };
    static constexpr int kIdcStart = 16000;
    static constexpr int kIdcQuick = 16020;
    static constexpr int kIdcComplete = 16021;
    static constexpr int kIdcKeepSettings = 16040;
    static constexpr int kIdcDrive = 16100;
    static constexpr int kIdcModel = 16101;
    static constexpr int kIdcCard = 16102;

    // The smallest card a complete format accepts once the card is back (60800 sectors).
    static constexpr std::uint64_t kMinCardBytes = 0x1DB0000;

    // The settings a format writes (target) or that the card holds: a format block with N
    // sub-blocks, M further blocks with M x N sub-blocks (those of further block u from u x N), and
    // a set.ini model.
    struct SettingsSet {
        CFormatBlock block;
        std::vector<CFormatSubBlock> subBlocks;
        std::vector<CFormatBlock> extraBlocks;
        std::vector<CFormatSubBlock> extraSubBlocks;
        CSetIni setIni;
    };

    // Card drives and mount points are resolved through roots (fixture trees in tests).
    explicit CSDFmtDLG(SystemRoots roots = {});
    ~CSDFmtDLG() override;

    // Set by the caller before the run.
    CString m_strDrivePath;
    int m_nModelNumber = 0;
    HWND m_hOwnerWindow = 0;

    // What a recording-settings dialog hands over before the run.
    BOOL AllocSubBlocks(BYTE count);
    BOOL AllocUnitBlocks(BYTE count);
    BOOL CopySettingsFromCard(const ILoadedSource& data);
    BOOL SetRecordCounters(DWORD normal, DWORD event, DWORD log);

    SettingsSet m_target;
    SettingsSet m_card;
    BYTE m_nSubBlocks = 0;   // N
    BYTE m_nExtraBlocks = 0; // M
    // 0 nothing read; 1 the card's format block was read; 2 a file-layout card with its settings;
    // 3 no format block where the table says, but the fixed format-block sector gave counters.
    BYTE m_nCardState = 0;
    // 1 format-block family, 2 set.ini family, 0 a model outside the table.
    BYTE m_nFamily = 0;
    // 1 quick, 2 complete.
    BYTE m_nFormatKind = 1;
    int m_bKeepSettings = 1;
    BYTE m_bCallerSettings = 0;
    BYTE m_bCountersSet = 0;
    // The range of the zero-fill job when another dialog runs it with this object as owner.
    DWORD m_nZeroFillFirst = 0;
    DWORD m_nZeroFillLast = 0;
    // The window the jobs report to: this dialog, or the progress dialog while it runs a job.
    HWND m_hReportWindow = 0;

    // The jobs' owner side (called by the progress dialog's worker through its job interface).
    void SetProgressWindow(HWND window) { m_hReportWindow = window; }
    int RunJob(BYTE jobType, BYTE family);
    BOOL RunWholeCardFormat();
    BOOL RunCardInitialiser();

    // Whether the start ran a job that may have written to the card: true for a format that
    // finished, and for one cancelled or failed after its confirmations, which may leave the card
    // partly formatted; false when the dialog ended before (cancelled, refused card).
    bool HasStartedWriting() const { return m_bStartedWriting; }

    // The card's settings as the dialog reads them at start; true when either family was
    // recognised.
    BOOL LoadCardSettings();
    // The card text "SDカードの設定　：　" with the card block's model name; false when the
    // model has no name.
    BOOL ShowCardModelText();
    // The model the card's settings name (its format block, or the set.ini of a file-layout card)
    // and the one the target set names, which decide whether the keep box starts on.
    int CardModelNumber() const;
    int TargetModelNumber() const;

    // Completing the target set before job 11 (card_format_preparation).
    void PrepareFormatSettings();
    BOOL ContinueCountersFromScan();
    BOOL TakeCountersFromScan();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedStart();
    void OnBnClickedKeepSettings();
    LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);
    LRESULT OnFormatCaption(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    class Report;

    void EnableStartControls(BOOL enable);
    void EnableModelTexts();
    // The failure ending: controls back, the message, result 2.
    void FailFormat();
    // Runs one job on the progress dialog of this start; its result.
    INT_PTR RunFormatJob(BYTE jobType);
    // The size and write-protection rules of the family, before anything is written.
    bool CheckCardBeforeFormat();
    // selfadj.ini, time.ini and led_disp.ini in the card's config folder.
    bool WriteSideFiles();
    // The card's drive as the jobs name it: the whole disk resolved at the start.
    CString JobDrivePath() const;

    SystemRoots m_roots;
    CString m_strDrive;
    CString m_strModel;
    CString m_strCard;
    CString m_strDiskPath;
    std::unique_ptr<CCardFormatter> m_formatter;
    std::unique_ptr<Report> m_report;
    std::array<BYTE, 512> m_writtenTable{};
    CComProgDLG* m_pProgress = nullptr;
    bool m_bStartedWriting = false;
    CString m_strOwnerCaption;
};
