/*
 * Holds the registered backup function pointer; null until one is set.
 */
#include "settings/cfg_backup_runner.h"

namespace {
CfgBackupRunner g_runner = nullptr;
} // namespace

void SetCfgBackupRunner(CfgBackupRunner runner) {
    g_runner = runner;
}

CfgBackupRunner GetCfgBackupRunner() {
    return g_runner;
}
