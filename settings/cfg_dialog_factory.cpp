/*
 * Maps a recorder model number to a dialog family and runs that family's settings dialog through
 * one shared table of runners. CfgFamilyOfModel picks the slot, RegisterCfgFamilyDialog fills it,
 * and RunCfgFamilyDialog calls it or tells the user that the model is not supported. A
 * registration has to come before the run that needs it.
 */
#include "settings/cfg_dialog_factory.h"

#include "cardformat/recorder_models.h"
#include "cardformat/set_ini.h"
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
    // Built on first use, so a registration made during static initialisation in another source
    // file still finds a filled table.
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
    // The data set's number for a file-layout card that cannot tell VT-06 from VT-07.
    if (modelNumber == CSetIni::kCodeNoAudioCard) {
        return CfgFamily::olderGroup;
    }
    // A number missing from the model table leads to the chooser, not to the unsupported message.
    const RecorderModel* model = FindRecorderModel(modelNumber);
    return model != nullptr ? model->cfgFamily : CfgFamily::chooser;
}

void RegisterCfgFamilyDialog(CfgFamily family, CfgDialogRunner runner) {
    // A null runner on a built-in family puts its own dialog back; only the other families become
    // empty slots.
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
