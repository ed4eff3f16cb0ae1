/*
 * Gets a source path from a dialog or from a preset; 1 means chosenPath was set, 2 means it was
 * left as it was.
 */
#include "app/source_folder_picker.h"

#include "views/directory_dialog.h"

int CSourceFolderPicker::PickFolder(const CString& prompt, CString& chosenPath) {
    CDirectoryDialog picker(prompt, m_pOwner);
    picker.SetSystemRoots(m_roots);
    if (!m_strLast.IsEmpty()) {
        picker.SetInitialFolder(m_strLast);
    }
    if (picker.DoModal() != IDOK) {
        return 2;
    }
    chosenPath = picker.GetPath();
    // Stored only after OK, so cancelling keeps the earlier starting folder.
    m_strLast = chosenPath;
    return 1;
}

int CPresetFolderPicker::PickFolder(const CString&, CString& chosenPath) {
    if (m_bUsed) {
        return 2;
    }
    m_bUsed = true;
    chosenPath = m_strPath;
    return 1;
}
