#include "settings/cfg_side_files.h"

#include "loading/card_config_files.h"
#include "platform/ui/prompt_service.h"

#include <string>

bool WriteCfgSideFiles(const SystemRoots& roots, const CString& sourcePath, const CfgSideFiles& files, HWND owner) {
    CCardConfigFiles config(roots);
    const bool reachable = config.Open(sourcePath);
    auto tell = [&](const std::string& utf8) {
        CPromptService::Get().Ask(CString::FromUtf8(utf8.c_str()).GetString(),
                                  CString::FromUtf8("記録設定").GetString(), MB_OK, owner);
    };
    auto failed = [&](const char* name, const char* what) {
        if (config.LastError().status == SysStatus::WriteProtected) {
            tell("SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。");
        } else {
            tell(std::string("SDカードのconfig\\") + name + what +
                 "\nSDカードのファイルシステムを確認してください。");
        }
        return false;
    };
    auto remove = [&](const char* name) {
        return !reachable || config.RemoveFile(name) || failed(name, "を削除できませんでした。");
    };
    auto write = [&](const char* name, const std::string& bytes) {
        return (reachable && config.WriteFile(name, bytes)) || failed(name, "を書き込めませんでした。");
    };
    if (files.setTime ? !write("time.ini", "[SET]\r\nLOCALTIME=" + files.time.Format("%Y.%m.%d;%H:%M:%S").str())
                      : !remove("time.ini")) {
        return false;
    }
    if (files.angleDetection ? !write("selfadj.ini", "") : !remove("selfadj.ini")) {
        return false;
    }
    return !files.removePulseFile || remove("carpulsetype.ini");
}
