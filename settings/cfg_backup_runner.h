// The backup that a settings save offers before it wipes the card's recordings. The backup
// dialog's module registers how it runs; the settings dialogs only call it.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"


class CPlayData;

struct CfgBackupRequest {
    CPlayData* data = nullptr;
    // 0x10 from the card-based dialogs, 0x20 from the older group's.
    BYTE family = 0x10;
    // Whether the data set holds the card's recording lists; the runner reads them first when not.
    bool listsLoaded = false;
    // The caller's list-loading context, handed to the list job and the backup dialog.
    void* listContext = nullptr;
    HWND owner = 0;
};

// Runs the backup; 1 after a backup was made. dataPath comes in as the data folder and goes out as
// the folder the user chose.
using CfgBackupRunner = INT_PTR (*)(const CfgBackupRequest& request, CString& dataPath);

void SetCfgBackupRunner(CfgBackupRunner runner);
// The registered runner; null while no backup dialog is built into the program.
CfgBackupRunner GetCfgBackupRunner();
