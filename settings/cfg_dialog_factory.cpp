#include "settings/cfg_dialog_factory.h"

#include "platform/ui/prompt_service.h"
#include "settings/dr_cfg_dlg.h"
#include "settings/ql_cfg_dlg.h"
#include "settings/ql_v_cfg_dlg.h"

#include <array>

namespace {

// The dialogs of this folder; every other family registers its own.
CfgDialogRunner BuiltInRunner(CfgFamily family) {
    switch (family) {
    case CfgFamily::firstCard:
        return &RunCfgDialogOf<CQLCfgDLG>;
    case CfgFamily::olderGroup:
        return &RunCfgDialogOf<CDRCfgDLG>;
    case CfgFamily::chooser:
        return &RunCfgDialogOf<CQLVCfgDLG>;
    default:
        return nullptr;
    }
}

std::array<CfgDialogRunner, kCfgFamilyCount>& Runners() {
    static std::array<CfgDialogRunner, kCfgFamilyCount> runners = [] {
        std::array<CfgDialogRunner, kCfgFamilyCount> all;
        for (int i = 0; i < kCfgFamilyCount; ++i) {
            all[i] = BuiltInRunner(static_cast<CfgFamily>(i));
        }
        return all;
    }();
    return runners;
}

} // namespace

CfgFamily CfgFamilyOfModel(int modelNumber) {
    switch (modelNumber) {
    case 15:
    case 16:
    case 17:
    case 18:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 32:
    case 33:
        return CfgFamily::firstCard;
    case 5:
    case 6:
    case 7:
    case 8:
    case 13:
    case 14:
    case static_cast<int>(0x80000006u):
        return CfgFamily::olderGroup;
    case 19:
    case 20:
    case 21:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 34:
    case 38:
    case 54:
    case 55:
    case 56:
    case 58:
    case 59:
        return CfgFamily::mc;
    case 35:
    case 45:
    case 49:
    case 60:
    case 64:
        return CfgFamily::jx;
    case 43:
        return CfgFamily::rk;
    case 48:
        return CfgFamily::sc;
    case 51:
        return CfgFamily::ns;
    case 52:
    case 53:
    case 62:
    case 63:
        return CfgFamily::fn;
    default:
        return CfgFamily::chooser;
    }
}

void RegisterCfgFamilyDialog(CfgFamily family, CfgDialogRunner runner) {
    Runners()[static_cast<int>(family)] = runner ? std::move(runner) : BuiltInRunner(family);
}

bool IsCfgFamilyDialogBuilt(CfgFamily family) {
    return static_cast<bool>(Runners()[static_cast<int>(family)]);
}

INT_PTR RunCfgFamilyDialog(const CfgLaunch& launch) {
    const CfgDialogRunner& runner = Runners()[static_cast<int>(CfgFamilyOfModel(launch.modelNumber))];
    if (!runner) {
        CPromptService::Get().Ask(
            CString::FromUtf8("設定が非対応の機種です。\nCorvaneが最新のバージョンかどうか確認してください。")
                .GetString(),
            CString::FromUtf8("記録設定").GetString(), MB_OK, launch.owner);
        return IDCANCEL;
    }
    return runner(launch);
}
