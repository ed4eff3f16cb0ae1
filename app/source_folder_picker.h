// The folder pickers through which the main window asks for a data source: the program's own
// picker dialog, and a preset place (the source named on the command line), which goes the same
// road as a place the user picked.
#pragma once

#include "loading/source_info.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"

class CWnd;

// Shows CDirectoryDialog owned by the window; it starts at the place picked last.
class CSourceFolderPicker : public IFolderPicker {
public:
    explicit CSourceFolderPicker(CWnd* owner) : m_pOwner(owner) {}

    int PickFolder(const CString& prompt, CString& chosenPath) override;
    void SetSystemRoots(const SystemRoots& roots) { m_roots = roots; }

private:
    CWnd* m_pOwner;
    SystemRoots m_roots;
    CString m_strLast;
};

// Answers with its place once, as if the user had picked it; cancelled afterwards.
class CPresetFolderPicker : public IFolderPicker {
public:
    explicit CPresetFolderPicker(const CString& path) : m_strPath(path) {}

    int PickFolder(const CString& prompt, CString& chosenPath) override;

private:
    CString m_strPath;
    bool m_bUsed = false;
};
