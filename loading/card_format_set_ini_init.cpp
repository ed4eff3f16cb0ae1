// The file-layout card initialisers: after a format they lay out the recorder's folders, write
// config/set.ini for the chosen model and name the volume, all through the FAT writer while the
// card is held. Every step is checked and a failure is named.
#include "loading/card_bytes.h"
#include "loading/card_formatter.h"
#include "platform/core/app_messages.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// Two initialisers share one tail. The complete one zero-fills the old first partition and formats
// the whole card, the quick one only empties the root of the volume it finds, and both then let
// WriteSetIniTree create folders, store the settings text and set the label. The tree step works
// on HeldVolume, so it has to follow the format or the root clearing. DeleteFolderTree stands
// apart and removes a folder through ordinary system calls.
bool CCardFormatter::WriteSetIniTree(const CSetIni& settings, bool quickTree) {
    CFatVolume* volume = HeldVolume();
    if (volume == nullptr) {
        ShowText(kCardWriteFailedText);
        return false;
    }
    std::vector<const char*> folders{"ch1", "ch1/normal", "ch1/event", "log"};
    const std::int32_t code = settings.CODEID;
    const bool audio = quickTree || code == 13 || code == 14;
    if (quickTree) {
        folders.insert(folders.end(), {"audio", "audio/normal", "audio/event"});
    }
    folders.push_back("config");
    if (!quickTree && audio) {
        folders.insert(folders.end(), {"audio", "audio/normal", "audio/event"});
    }
    for (const char* folder : folders) {
        if (!volume->MakeDirectory(folder)) {
            ShowText(kCardWriteFailedText);
            return false;
        }
    }
    if (!quickTree && (code == 5 || code == 6 || code == 7 || code == 26) && volume->Exists("audio")) {
        if (!volume->Remove("audio")) {
            ShowText(kCardWriteFailedText);
            return false;
        }
    }
    const std::string text = settings.ToFileText();
    if (!volume->WriteFile("config/set.ini", {reinterpret_cast<const BYTE*>(text.data()), text.size()})) {
        ShowText(kCardWriteFailedText);
        return false;
    }
    return SetCardLabel();
}

bool CCardFormatter::InitSetIniCardComplete(const CString& drivePath, const CSetIni& settings) {
    m_cancelled = false;
    if (!CheckCardForInit(drivePath, kSetIniCardMinBytes, kSetIniCardMaxBytes)) {
        return false;
    }
    if (!IsCardHeld() && !OpenAndLockCard(drivePath)) {
        // The flag is tested before the second attempt because OpenAndLockCard clears it on entry;
        // a cancel would otherwise be followed by a new wait for the card.
        if (m_cancelled || !OpenAndLockCard(drivePath)) {
            return false;
        }
    }
    BYTE mbr[512];
    if (!m_drive.ReadSector(0, mbr) || mbr[510] != 0x55 || mbr[511] != 0xAA) {
        ShowText(kCardNeedsCompleteFormatText);
        return false;
    }
    // Clear partition 1's old extent past its first three sectors.
    const DWORD start = Get32(mbr + 446 + 8);
    const DWORD count = Get32(mbr + 446 + 12);
    int filled = 1;
    if (count > 3 && std::uint64_t(start) + count <= m_drive.SectorCount()) {
        // A small partition can round down to zero chunks, and the floor of 1 keeps the progress
        // step from dividing by zero. With start 63 and count 1000 the fill covers sectors 66 to
        // 1062.
        const DWORD chunks = std::max<DWORD>((count - 3) / kChunkSectors, 1);
        filled = ZeroFillChunks(start + 3, start + count - 1, 100.0 / chunks, true, false, false);
        if (filled == 0) {
            return false;
        }
    }
    m_diskSectors = static_cast<DWORD>(std::min<std::uint64_t>(m_drive.SectorCount(), 0xFFFFFFFFu));
    // FormatFatVolume refuses to run without a work area, and partition number 1 makes the
    // whole-disk format write a new table.
    m_workArea = &m_scratch;
    m_partitionNumber = 1;
    // A volume opened on the old layout may still write what a failed write left, so it goes
    // before the format.
    m_heldVolume.reset();
    const BYTE result = FormatFatWholeDisk();
    ShowResult(result);
    if (result != kFormatDone) {
        return false;
    }
    m_workArea = nullptr;
    // A cancelled clear still leaves a freshly formatted, empty card, without folders or label.
    if (filled == 2) {
        return false;
    }
    if (!WriteSetIniTree(settings, false)) {
        return false;
    }
    if (m_report != nullptr) {
        m_report->ShowProgress(100, 100, true);
    }
    return true;
}

bool CCardFormatter::InitSetIniCardQuick(const CString& drivePath, const CSetIni& settings) {
    m_cancelled = false;
    if (!CheckCardForInit(drivePath, kSetIniCardMinBytes, kSetIniCardMaxBytes)) {
        return false;
    }
    if (!IsCardHeld() && !OpenAndLockCard(drivePath)) {
        if (m_cancelled || !OpenAndLockCard(drivePath)) {
            return false;
        }
    }
    CFatVolume* volume = HeldVolume();
    if (volume == nullptr) {
        ShowText(kCardNeedsCompleteFormatText);
        return false;
    }
    if (!volume->ClearRoot()) {
        ShowText(kCardWriteFailedText);
        return false;
    }
    return WriteSetIniTree(settings, true);
}

bool CCardFormatter::DeleteFolderTree(const std::string& folderPath) {
    std::string folder = folderPath;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    // Names are gathered and the handle closed first, so nothing is deleted while the folder is
    // being read and the recursion keeps no handles open.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        // lstat does not follow links, so a link to a folder is unlinked and its target stays
        // untouched.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            DeleteFolderTree(path);
        } else {
            unlink(path.c_str());
        }
    }
    // Failed deletions inside are not reported one by one, but whatever remains keeps the folder
    // non-empty and makes this rmdir fail.
    return rmdir(folder.c_str()) == 0;
}
