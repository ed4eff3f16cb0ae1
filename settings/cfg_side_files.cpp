/*
 * Each public method turns a setting into a small file written to the card or removed from it.
 * Write and Remove hand a failed operation to Failed, which picks a message by the last error,
 * shows it and returns false, so that result goes straight back to the caller. The constructor
 * tries to open the card once and keeps the answer in m_reachable, which later calls consult
 * before touching the card.
 */
#include "settings/cfg_side_files.h"

#include "loading/management_area.h"
#include "settings/ql_cfg_dlg_texts.h"

using namespace cfg_dlg_texts;

CCfgSideFiles::CCfgSideFiles(SystemRoots roots, const CString& sourcePath, AskFunction ask)
    : m_config(std::move(roots)), m_ask(std::move(ask)) {
    m_reachable = m_config.Open(sourcePath);
}

bool CCfgSideFiles::WriteLocalTime(bool set, CTime time) {
    if (set) {
        return Write("time.ini", TimeIniText(time));
    }
    return Remove("time.ini");
}

bool CCfgSideFiles::WriteAngleDetection(bool on) {
    return on ? Write("selfadj.ini", "") : Remove("selfadj.ini");
}

bool CCfgSideFiles::WriteLampDisplay(bool set, bool on) {
    if (set) {
        return Write("led_disp.ini", on ? "LED=1" : "LED=0");
    }
    return Remove("led_disp.ini");
}

bool CCfgSideFiles::Remove(const char* name) {
    // Without a reachable file system the first test already gives true and no message appears;
    // Failed runs when RemoveFile itself returned false.
    return !m_reachable || m_config.RemoveFile(name) || Failed(name);
}

bool CCfgSideFiles::Write(const char* name, const std::string& bytes) {
    return (m_reachable && m_config.WriteFile(name, bytes)) || Failed(name);
}

bool CCfgSideFiles::Failed(const char* name) {
    const SysStatus why = m_config.LastError().status;
    if (why == SysStatus::WriteProtected) {
        m_ask(kWriteProtected, kTitle, MB_OK);
    } else if (why == SysStatus::DiskFull) {
        // A card that is simply full: nothing is wrong with its file system, and room made on it
        // lets the save through.
        m_ask(kDiskFull, kTitle, MB_OK);
    } else {
        const std::string text = std::string("SDカードのconfig\\") + name +
                                 "を書き込めませんでした。\nSDカードのファイルシステムを確認してください。";
        m_ask(text.c_str(), kTitle, MB_OK);
    }
    return false;
}
