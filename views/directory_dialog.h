// CDirectoryDialog: the program's one folder picker, for data sources, backup targets and output
// folders. Besides folders it accepts an SD card (a removable disk, or the mount point of one of
// its partitions) and a card image file, since on Linux a card is often imaged first; a card or
// image chosen in the tree enables OK only when the program can read it raw (CheckCardReadable).
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_box.h"

#include <QPointer>
#include <string>
#include <vector>

class QTreeView;
class QFileSystemModel;

// 1 when the card behind a path (a removable block device, the mount point of a partition of one,
// or a card image file) can be opened for raw reading and reports a size; else 0. Every failure but
// a reader without a card is told to the user, with the step and the system error in the text.
int CheckCardReadable(const CString& drivePath, const SystemRoots& roots = {});

// Whether a path names a card as a whole rather than a folder: a block device, the mount point of
// a removable disk's partition, or a regular file (a card image).
bool IsCardPath(const CString& path, const SystemRoots& roots = {});

class CDirectoryDialog : public CDialog {
public:
    enum { IDD = 250 };
    static constexpr int kIdcTitle = 25000;
    static constexpr int kIdcPlaces = 25002;
    static constexpr int kIdcTreeFrame = 25003;
    static constexpr int kIdcPath = 25004;
    static constexpr int kIdcNewFolder = 25005;

    // Browse flags: folders of the file system only (always), and the new style, which offers
    // the button that makes a new folder.
    static constexpr UINT kReturnOnlyFsDirs = 0x1;
    static constexpr UINT kNewDialogStyle = 0x40;
    // The longest path (code page 932 bytes) the program accepts from the picker.
    static constexpr int kMaxPathBytes = 240;

    explicit CDirectoryDialog(const char* title = nullptr, CWnd* pOwner = nullptr);
    ~CDirectoryDialog() override;

    // 1 with the chosen place in GetPath(); 2 when cancelled, or when the chosen path is longer
    // than the program can keep (the user is told).
    INT_PTR DoModal() override;

    // The folder the tree starts from; an empty path shows the whole file system. True.
    bool SetRootFolder(const CString& path);
    // The place selected when the picker opens (default: the home folder). True.
    bool SetInitialFolder(const CString& path);
    void SetTitle(const char* title) { m_strTitle = title != nullptr ? title : ""; }
    void SetFlags(UINT flags) { m_nFlags = flags; }
    UINT GetFlags() const { return m_nFlags; }
    void UseNewDialogStyle() { m_nFlags |= kNewDialogStyle; }
    // Where removable disks are looked up (fixture trees in tests).
    void SetSystemRoots(SystemRoots roots) { m_roots = std::move(roots); }

    // The chosen place (code page 932).
    const CString& GetPath() const { return m_strPath; }

    // Selects a place as a click in the tree or the places list does: the path field shows it, and
    // a card or card image enables OK only when it can be read.
    void SelectPath(const CString& path);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnPathEdited();
    void OnPlaceSelected();
    void OnBnClickedNewFolder();
    // The close request of the main window is not for the picker: it stays until the user ends it.
    LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    struct Place {
        CString label;
        std::string path; // native
    };

    void MakeTree();
    // Deletes the tree and its model now: the window itself is only deleted later, and the model
    // must neither keep watching the file system nor call back into a picker that is gone.
    void DropTree();
    void FillPlaces();
    void ShowInTree(const std::string& nativePath);
    // Whether the path may be confirmed: a card or card image must be readable.
    bool CheckChoice(const CString& path);

    UINT m_nFlags = kReturnOnlyFsDirs;
    CString m_strTitle;
    CWnd* m_pOwner = nullptr;
    CString m_strRoot;
    CString m_strInitial;
    CString m_strPath;
    SystemRoots m_roots;
    CListBox m_listPlaces;
    std::vector<Place> m_places;
    QPointer<QTreeView> m_pTree;
    QPointer<QFileSystemModel> m_pModel;
    // Set while the picker itself writes the path field, so that only the user's typing counts.
    bool m_bSettingPath = false;
    // A folder on the way to the path shown arrived: the model's sort that follows it moves the
    // rows, and the tree is brought back to the path until the user picks another folder.
    bool m_bFollowPath = false;
};
