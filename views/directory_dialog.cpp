/*
 * Runs a modal picker in which a path field, a file system tree and a places list show the same
 * path. Tree picks, place picks and new folders go through SelectPath, which writes the field,
 * moves the other two views to match and sets the OK button. Typed text bypasses it and is checked
 * in OnOK, which reads the field again, so the field is the one source of the result. Two flags
 * and blocked selection signals keep these updates from triggering each other. The free functions
 * decide whether a path stands for a card and whether that card opens for raw reading.
 */
#include "views/directory_dialog.h"

#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/raw_drive.h"
#include "platform/core/status.h"
#include "platform/ui/documents_folder.h"
#include "platform/ui/prompt_service.h"
#include "views/utf8_text.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QWidget>
#include <filesystem>

namespace {

// Brings a path to the form the comparisons here rely on: native, without trailing slashes, so
// "/media/card/" and "/media/card" are equal. The size test keeps "/" itself from becoming empty;
// an empty path stays empty.
std::string Native(const CString& path) {
    std::string native = ToNativePath(path.ToUtf8());
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    return native;
}

// Card images as they are usually named; other files can still be typed into the path field.
const QStringList& ImagePatterns() {
    static const QStringList patterns = {"*.img", "*.IMG", "*.bin", "*.BIN",  "*.raw",
                                         "*.RAW", "*.dd",  "*.DD",  "*.image"};
    return patterns;
}

// Counts in decimal gigabytes with one digit after the point: 31914983424 bytes gives "31.9 GB".
QString SizeText(std::uint64_t bytes) {
    return QString::number(static_cast<double>(bytes) / 1e9, 'f', 1) + QStringLiteral(" GB");
}

// The mount table's own record of the path, without resolving links that may not exist.
bool IsMountPoint(const CBlockDevices& devices, const std::string& path) {
    const std::optional<MountEntry> mount = devices.MountOf(path);
    if (!mount) {
        return false;
    }
    // The second comparison lets a path that reaches the mount point through a symbolic link count
    // as well. The error_code overload reports a failed resolution without throwing, and then only
    // the literal match decides.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    return mount->mount_point == path || (!error && mount->mount_point == real.string());
}

} // namespace

// Tests run from the plainest case to the most indirect one. A regular file or a block device path
// is accepted at once, whether or not the disk is removable; a mount point counts only when the
// device behind it is removable. A folder below a mount point is an ordinary folder, so picking
// one does not lead to a raw read.
bool IsCardPath(const CString& path, const SystemRoots& roots) {
    const std::string native = Native(path);
    if (native.empty()) {
        return false;
    }
    if (IsRegularFile(native)) {
        return true;
    }
    const CBlockDevices devices(roots);
    if (devices.FromDevicePath(native)) {
        return true;
    }
    if (!IsMountPoint(devices, native)) {
        return false;
    }
    const std::optional<BlockDeviceInfo> device = devices.FromPath(native);
    return device && device->removable;
}

// Finds the disk or image to open first, then tries to open it. A failure on the way leaves text
// in code, and a non-empty code skips the open and leads to the prompt at the end. The first digit
// names the step: 1 for the device lookup, 2 for a device without a disk path, 3 for the open. The
// second is the system error in hexadecimal, so error 13 on opening reads "(3:d)".
int CheckCardReadable(const CString& drivePath, const SystemRoots& roots) {
    const std::string path = Native(drivePath);
    CString code;
    std::string disk;
    if (IsRegularFile(path)) {
        disk = path;
    } else {
        const CBlockDevices devices(roots);
        SysError error;
        std::optional<BlockDeviceInfo> device = devices.FromDevicePath(path, &error);
        if (!device) {
            // The path may still be a mount point, so a second lookup follows. The error is
            // cleared first, so that the code shown belongs to this lookup and not to the failed
            // device lookup before it.
            error = SysError{};
            device = devices.FromPath(path, &error);
        }
        if (!device) {
            code.Format("(1:%x)\n", error.error);
        } else if (device->disk_path.empty()) {
            code.Format("(2:%x)\n", 0);
        } else {
            // The whole disk is opened, even when the path named one of its partitions.
            disk = device->disk_path;
        }
    }
    if (code.IsEmpty()) {
        CRawDrive drive;
        if (!drive.Open(disk)) {
            // An empty card reader is not an error worth a message.
            if (drive.LastError().status == SysStatus::NoMedium) {
                return 0;
            }
            code.Format("(3:%x)\n", drive.LastError().error);
        } else {
            return drive.SizeBytes() > 0 ? 1 : 0;
        }
    }
    CPromptService::Get().Ask(
        J("このSDカードの記録データを読み込むことができません。\n実行ユーザの権限などを確認してください。") +
            code,
        nullptr, MB_OK, 0);
    return 0;
}

BEGIN_MESSAGE_MAP(CDirectoryDialog, CDialog)
ON_EN_CHANGE(CDirectoryDialog::kIdcPath, &CDirectoryDialog::OnPathEdited)
ON_LBN_SELCHANGE(CDirectoryDialog::kIdcPlaces, &CDirectoryDialog::OnPlaceSelected)
ON_BN_CLICKED(CDirectoryDialog::kIdcNewFolder, &CDirectoryDialog::OnBnClickedNewFolder)
ON_MESSAGE(kMsgCloseDialogs, &CDirectoryDialog::OnCloseRequest)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDirectoryDialog::CDirectoryDialog(const char* title, CWnd* pOwner)
    : CDialog(IDD, pOwner), m_strTitle(title != nullptr ? title : ""), m_pOwner(pOwner) {}

// Covers a picker whose OnDestroy did not run; after OnDestroy this second call finds nothing left
// to delete.
CDirectoryDialog::~CDirectoryDialog() {
    DropTree();
}

void CDirectoryDialog::OnDestroy() {
    DropTree();
    CDialog::OnDestroy();
}

// Can be called repeatedly: a QPointer turns null when its object is deleted, here or by the
// parent window, and deleting null does nothing. The signal connections use the tree as their
// context object, so they end with it.
void CDirectoryDialog::DropTree() {
    // The tree first: its selection reports to this picker, and it watches the model's rows.
    delete m_pTree.data();
    delete m_pModel.data();
}

// The value is only read while the dialog is being initialised, so it must be set before DoModal;
// the same holds for the initial folder.
bool CDirectoryDialog::SetRootFolder(const CString& path) {
    m_strRoot = path;
    return true;
}

bool CDirectoryDialog::SetInitialFolder(const CString& path) {
    m_strInitial = path;
    return true;
}

INT_PTR CDirectoryDialog::DoModal() {
    // Clears the result of an earlier run, so a cancelled picker does not hand out the old path.
    m_strPath.Empty();
    if (CDialog::DoModal() != IDOK) {
        return IDCANCEL;
    }
    // The limit counts bytes of the stored string, not characters, and a path of exactly 240 bytes
    // still passes.
    if (m_strPath.GetLength() > kMaxPathBytes) {
        CPromptService::Get().Ask(J("無効なフォルダです。別のフォルダを選択してください。"), J("エラー"),
                                  MB_OK, 0);
        return IDCANCEL;
    }
    return IDOK;
}

// The order matters: the places list must be attached before FillPlaces adds rows, and the tree
// and the places must exist before SelectPath marks the starting path in both. The start is the
// initial folder if one was set, else the root folder, else the home folder.
BOOL CDirectoryDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_listPlaces.SubclassDlgItem(kIdcPlaces, this);
    SetDlgItemText(kIdcTitle, m_strTitle);
    if (CWnd* button = GetDlgItem(kIdcNewFolder)) {
        button->ShowWindow((m_nFlags & kNewDialogStyle) != 0 ? SW_SHOW : SW_HIDE);
    }
    MakeTree();
    FillPlaces();
    const QString home = QDir::homePath();
    CString initial = m_strInitial;
    if (initial.IsEmpty()) {
        initial = m_strRoot.IsEmpty() ? CString::FromUtf8(home.toStdString()) : m_strRoot;
    }
    SelectPath(initial);
    if (m_pOwner != nullptr && m_pOwner->m_hWnd != 0) {
        m_pOwner->SendMessage(kMsgFolderPickerOpened, static_cast<WPARAM>(m_hWnd), 0);
    }
    // The focus starts on the path: a places list with the focus would mark its first row.
    GotoDlgCtrl(GetDlgItem(kIdcPath));
    // FALSE tells the dialog code that the focus was set here and must not be moved to the first
    // control.
    return FALSE;
}

// Builds the tree at run time over the frame control, which only supplies the position and size
// and is then hidden. If the frame or the window is not there, the pointers stay null and
// ShowInTree does nothing, while the path field and the places list go on working.
void CDirectoryDialog::MakeTree() {
    CWnd* frame = GetDlgItem(kIdcTreeFrame);
    QWidget* window = GetWidget();
    if (frame == nullptr || frame->GetWidget() == nullptr || window == nullptr) {
        return;
    }
    m_pModel = new QFileSystemModel(window);
    m_pModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Drives);
    m_pModel->setNameFilters(ImagePatterns());
    // Files that match no image pattern are hidden instead of being shown greyed out.
    m_pModel->setNameFilterDisables(false);
    const std::string root = m_strRoot.IsEmpty() ? std::string("/") : Native(m_strRoot);
    m_pModel->setRootPath(QString::fromStdString(root));

    m_pTree = new QTreeView(window);
    m_pTree->setModel(m_pModel);
    m_pTree->setRootIndex(m_pModel->index(QString::fromStdString(root)));
    // Column 0 holds the name; the size, type and date columns are hidden.
    for (int column = 1; column < m_pModel->columnCount(); ++column) {
        m_pTree->hideColumn(column);
    }
    m_pTree->header()->hide();
    m_pTree->setGeometry(frame->GetWidget()->geometry());
    frame->ShowWindow(SW_HIDE);
    m_pTree->show();
    // The model reads folders in the background: the path shown may lie below folders not read
    // yet when it is chosen. Each folder on its way that arrives opens the tree further down to it,
    // so that the tree shows the folder the path and the places list name; other folders the user
    // opens leave the view where it is.
    const auto shownPath = [this] {
        CString path;
        GetDlgItemText(kIdcPath, path);
        return QDir::cleanPath(QString::fromStdString(Native(path)));
    };
    const auto follow = [this](const QString& shown) {
        const QModelIndex index = m_pModel->index(shown);
        if (index.isValid()) {
            // Without the block, this move would fire currentChanged, whose handler clears
            // m_bFollowPath and calls SelectPath as if the user had picked the folder.
            const QSignalBlocker quiet(m_pTree->selectionModel());
            m_pTree->setCurrentIndex(index);
            m_pTree->scrollTo(index);
        }
    };
    QObject::connect(
        m_pModel, &QFileSystemModel::directoryLoaded, m_pTree,
        [this, shownPath, follow](const QString& loaded) {
            const QString shown = shownPath();
            const QString folder = QDir::cleanPath(loaded);
            // The slash is added so that only whole folder names match: with "/media/ab/x" shown,
            // loading "/media/ab" moves the tree, loading "/media/a" does not. The root already
            // ends in a slash and gets no second one.
            if (shown == folder ||
                shown.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'))) {
                m_bFollowPath = true;
                follow(shown);
            }
        });
    // The model sorts the rows of a folder after they arrived, which moves the path's row.
    QObject::connect(m_pModel, &QAbstractItemModel::layoutChanged, m_pTree, [this, shownPath, follow] {
        if (m_bFollowPath) {
            follow(shownPath());
        }
    });
    QObject::connect(m_pTree->selectionModel(), &QItemSelectionModel::currentChanged, m_pTree,
                     [this](const QModelIndex& current) {
                         // The user picked a folder in the tree: the view stays where the user is.
                         m_bFollowPath = false;
                         if (current.isValid()) {
                             SelectPath(CString::FromUtf8(m_pModel->filePath(current).toStdString()));
                         }
                     });
}

// Fills m_places first and the list box from it afterwards. Each row carries its index into
// m_places as item data, so a row is tied to its path by that number and not by its position or
// label.
void CDirectoryDialog::FillPlaces() {
    m_places.clear();
    const QString home = QDir::homePath();
    m_places.push_back({J("ホーム"), home.toStdString()});
    const std::string documents = DocumentsFolder();
    // Left out when it is the home folder itself, which would otherwise be listed twice.
    if (!documents.empty() && QString::fromStdString(documents) != home) {
        m_places.push_back({J("ドキュメント"), documents});
    }
    m_places.push_back({J("コンピュータ (/)"), "/"});
    // Removable disks with a card in them, then where their partitions are mounted.
    for (const BlockDeviceInfo& device : CBlockDevices(m_roots).ListRemovable()) {
        if (device.size_bytes == 0) {
            continue;
        }
        if (!device.is_partition) {
            const QString label = QStringLiteral("SDカード %1 (%2)")
                                      .arg(QString::fromStdString(device.name), SizeText(device.size_bytes));
            m_places.push_back({CString::FromUtf8(label.toStdString()), device.device_path});
        }
        // The label is the last part of the mount path, "CARD" for "/media/user/CARD"; a path
        // without a last part, such as "/", is shown whole.
        for (const std::string& mount : device.mount_points) {
            const QString label = QString::fromStdString(std::filesystem::path(mount).filename().string());
            m_places.push_back({CString::FromUtf8(label.isEmpty() ? mount : label.toStdString()), mount});
        }
    }
    m_listPlaces.ResetContent();
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        const int item = m_listPlaces.AddString(m_places[i].label);
        m_listPlaces.SetItemData(item, i);
    }
}

void CDirectoryDialog::ShowInTree(const std::string& nativePath) {
    if (m_pTree == nullptr || m_pModel == nullptr) {
        return;
    }
    const QModelIndex index = m_pModel->index(QString::fromStdString(nativePath));
    // When the tree itself started the change, its current index is already the right one and
    // nothing moves. The signals are blocked for the other cases, since this is called from
    // SelectPath and must not lead back into it.
    if (index.isValid() && index != m_pTree->currentIndex()) {
        const QSignalBlocker quiet(m_pTree->selectionModel());
        m_pTree->setCurrentIndex(index);
        m_pTree->scrollTo(index);
    }
}

void CDirectoryDialog::OnPlaceSelected() {
    const int item = m_listPlaces.GetCurSel();
    if (item < 0) {
        return;
    }
    const std::size_t place = m_listPlaces.GetItemData(item);
    if (place < m_places.size()) {
        SelectPath(CString::FromUtf8(m_places[place].path));
    }
}

// Brings the path field, the tree, the places list and the OK button into step. An ordinary folder
// leaves OK enabled without a check; a card or image is opened on the spot, so a failed open can
// prompt the user as soon as the item is selected.
void CDirectoryDialog::SelectPath(const CString& path) {
    // Setting the text can trigger OnPathEdited, which would enable OK; the flag makes it ignore
    // this write.
    m_bSettingPath = true;
    SetDlgItemText(kIdcPath, path);
    m_bSettingPath = false;
    ShowInTree(Native(path));
    // The places list marks the place shown, or none: never a place the path is not.
    int place = -1;
    for (int item = 0; item < m_listPlaces.GetCount(); ++item) {
        const std::size_t i = m_listPlaces.GetItemData(item);
        // Both sides are compared in native form, so a trailing slash does not hide a match. The
        // first matching row wins; with no match, place stays -1 and the selection is cleared.
        if (i < m_places.size() && Native(CString::FromUtf8(m_places[i].path)) == Native(path)) {
            place = item;
            break;
        }
    }
    m_listPlaces.SetCurSel(place);
    bool usable = true;
    if (IsCardPath(path, m_roots)) {
        usable = CheckCardReadable(path, m_roots) == 1;
    }
    if (CWnd* ok = GetDlgItem(IDOK)) {
        ok->EnableWindow(usable ? TRUE : FALSE);
    }
}

// Lifts a disabled state left by an unreadable card, so a newly typed path can be confirmed; OnOK
// then does the checking.
void CDirectoryDialog::OnPathEdited() {
    // A typed path is checked when it is confirmed, not at every keystroke.
    if (!m_bSettingPath) {
        if (CWnd* ok = GetDlgItem(IDOK)) {
            ok->EnableWindow(TRUE);
        }
    }
}

bool CDirectoryDialog::CheckChoice(const CString& path) {
    const std::string native = Native(path);
    if (native.empty() || !PathExists(native)) {
        CPromptService::Get().Ask(J("無効なフォルダ名です"), J("エラー"), MB_OK, 0);
        return false;
    }
    // CheckCardReadable does its own prompting, so no further message is added here.
    return !IsCardPath(path, m_roots) || CheckCardReadable(path, m_roots) == 1;
}

void CDirectoryDialog::OnOK() {
    CString typed;
    GetDlgItemText(kIdcPath, typed);
    typed.Trim();
    if (!CheckChoice(typed)) {
        return;
    }
    // Reached only after the check passed; on a refusal the dialog stays open with the typed text
    // in place. The stored path has its outer blanks and trailing slashes removed.
    m_strPath = CString::FromUtf8(Native(typed));
    EndDialog(IDOK);
}

void CDirectoryDialog::OnBnClickedNewFolder() {
    CString current;
    GetDlgItemText(kIdcPath, current);
    const std::string base = Native(current);
    // The field may hold an image file, a device or half-typed text; a folder is only made inside
    // an existing directory.
    if (!IsDirectory(base)) {
        return;
    }
    // "新しいフォルダー", then "新しいフォルダー (2)" and on, as file managers name them.
    const std::string name = "新しいフォルダー";
    std::string folder = JoinPath(base, name);
    // Tries the plain name, then the numbers 2 to 999. If all are taken, folder still names an
    // existing entry.
    for (int n = 2; PathExists(folder) && n < 1000; ++n) {
        folder = JoinPath(base, name + " (" + std::to_string(n) + ")");
    }
    std::error_code error;
    // False is also returned, without an error set, when the directory already exists. Running out
    // of numbers thus ends in the message too, and SelectPath is reached only with a folder made
    // by this call.
    if (!std::filesystem::create_directory(folder, error)) {
        CPromptService::Get().Ask(J("フォルダを作成できませんでした。"), J("エラー"), MB_OK, 0);
        return;
    }
    SelectPath(CString::FromUtf8(folder));
}

LRESULT CDirectoryDialog::OnCloseRequest(WPARAM, LPARAM) {
    return 0;
}
