#include "settings/families/family_cfg_dialogs.h"

#include "settings/cfg_dialog_factory.h"
#include "settings/families/fn_cfg_dlg.h"
#include "settings/families/ql_jx_cfg_dlg.h"
#include "settings/families/ql_mc_cfg_dlg.h"

void RegisterFamilyCfgDialogs() {
    RegisterCfgFamilyDialog(CfgFamily::mc, &RunCfgDialogOf<CQLMCCfgDLG>);
    RegisterCfgFamilyDialog(CfgFamily::fn, &RunCfgDialogOf<CQLFNCfgDLG>);
    RegisterCfgFamilyDialog(CfgFamily::jx, &RunCfgDialogOf<CQLJXCfgDLG>);
}
