/*
 * Registers one run function per family key with the dialog factory, each made from the same
 * template for that family's dialog class. The factory then needs only the key to start a dialog,
 * so these calls must come before such a dialog is asked for.
 */
#include "settings/families/family_cfg_dialogs.h"

#include "settings/cfg_dialog_factory.h"
#include "settings/families/fn_cfg_dlg.h"
#include "settings/families/ql_jx_cfg_dlg.h"
#include "settings/families/ql_mc_cfg_dlg.h"
#include "settings/families/ql_ns_cfg_dlg.h"
#include "settings/families/ql_rkd_cfg_dlg.h"
#include "settings/families/ql_sc_cfg_dlg.h"

void RegisterFamilyCfgDialogs() {
    RegisterCfgFamilyDialog(CfgFamily::mc, &RunCfgDialogOf<CQLMCCfgDLG>);
    RegisterCfgFamilyDialog(CfgFamily::fn, &RunCfgDialogOf<CQLFNCfgDLG>);
    RegisterCfgFamilyDialog(CfgFamily::ns, &RunCfgDialogOf<CQLNSCfgDLG>);
    RegisterCfgFamilyDialog(CfgFamily::rk, &RunCfgDialogOf<CQLRKDCfgDLG>);
    RegisterCfgFamilyDialog(CfgFamily::sc, &RunCfgDialogOf<CQLSCCfgDLG>);
    RegisterCfgFamilyDialog(CfgFamily::jx, &RunCfgDialogOf<CQLJXCfgDLG>);
}
