// CPasswdDLG: the SD card's password prompt and the check of the card behind it. Before a card is
// opened it inspects the card (the raw-layout management area with its mirrors and further copies,
// or the file-layout card's config\set.ini), learns whether a password is set, and after the
// prompt compares what the user typed with the card's stored code.
#pragma once

#include "loading/physical_drive.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "platform/ui/dialog.h"

#include <cstdint>

class CPasswdDLG : public CDialog {
public:
    enum { IDD = 106 };
    static constexpr int kIdcPassword = 18010;
    static constexpr int kIdcPrompt = 18100;

    // Results of ReadStoredPassword.
    static constexpr BYTE kCardInvalid = 0;
    static constexpr BYTE kNoPassword = 1;
    static constexpr BYTE kNoSetIni = 2;
    static constexpr BYTE kPasswordSet = 3;

    // The drive behind a raw-layout card is resolved through roots (fixture trees in tests).
    explicit CPasswdDLG(SystemRoots roots = {});
    ~CPasswdDLG() override;

    // Inspects the card or folder at path of the family (0x20 file layout, anything else raw
    // layout): 0 not a valid card (the status text names the failed step, except when only the
    // two password codes differ), 1 no password, 2 file layout without config\set.ini, 3 a
    // password is set and its code is kept for CheckPassword. The card is only read, and closed
    // before the call returns.
    BYTE ReadStoredPassword(const CString& path, BYTE family);
    // Whether the text entered in the prompt is the card's password: its leading number (white
    // space and sign allowed) taken as 16 bits, refused when it lies in 1000..9999 but was not
    // typed as exactly four characters, otherwise compared by its encoded form.
    bool CheckPassword() const;
    // What the user is told when ReadStoredPassword found no valid card: that the card cannot be
    // read for lack of rights when the system refused to open it, otherwise that it is no valid
    // SD card; the status text follows either.
    CString InvalidCardText() const;
    // What the user is told of a valid card opened on one copy of its settings, the other being
    // damaged or unreadable, or of a card whose format stopped before it finished; empty when both
    // copies were good.
    const CString& DamagedCopyNotice() const { return m_strNotice; }

    // Set by a caller that is itself a dialog: the close request ends that dialog too (with 2306).
    HWND m_hOwnerDialog = 0;
    // What the user typed (after the modal run).
    CString m_strPassword;
    // The line above the field; a caller may replace it before the run.
    CString m_strPrompt;
    // The step at which the card check failed, such as "(5:4)"; empty at start.
    CString m_strStatus;
    // The encoded password of the primary format block (or set.ini) and of its mirror.
    WORD m_nStoredCode = 0;
    WORD m_nMirrorCode = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    BYTE ReadRawLayoutPassword(const CString& path);
    BYTE ReadSetIniPassword(const CString& path);
    // Reads one sector into buffer; false when it cannot be read or lies beyond 32-bit numbers.
    bool ReadSector(CPhysicalDrive& drive, std::uint64_t sector, BYTE* buffer);

    SystemRoots m_roots;
    // The card could not be opened because the user may not read it.
    bool m_bNoReadRights = false;
    // A sector that the check needed could not be read.
    bool m_bReadFailed = false;
    // The card shows a complete format that stopped before it finished.
    bool m_bUnfinishedFormat = false;
    CString m_strNotice;
};
