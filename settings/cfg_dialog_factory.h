// The one road to a recording-settings dialog: which family's dialog a model number gets, the
// launch values every such dialog takes, and running it. The first card-based family's dialog and
// the model chooser are built in; the dialogs of the other families register themselves here, and
// until one has, its models are told that their settings are not supported.
#pragma once

#include "cardformat/recorder_models.h"
#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <functional>

class ILoadedSource;

// The number of dialog families (CfgFamily, a column of the model table).
constexpr int kCfgFamilyCount = 9;

CfgFamily CfgFamilyOfModel(int modelNumber);

// What a settings dialog is given before its modal run, and hands on unchanged (but for the model
// number) to the dialog of another family that it opens.
struct CfgLaunch {
    ILoadedSource* data = nullptr;
    BYTE listsLoaded = 0;
    // The caller's own lists-loaded flag, which a dialog that reads the card's lists may set; null
    // when the caller keeps none.
    BYTE* listsLoadedFlag = nullptr;
    // -1: the model of the card's settings.
    int modelNumber = -1;
    // The models offered, one bit per model-menu series; all ones when nothing restricts them.
    DWORD allowedMask = 0xFFFFFFFF;
    CString dataPath;
    // Settings shown from a folder rather than a card: nothing may be written.
    BYTE readOnly = 0;
    // The main window's camera-height value and its card reader (CCardReader), handed on to the
    // dialogs and jobs that need them.
    void* callerA = nullptr;
    void* callerB = nullptr;
    // The recording the caller has selected (selected 1: its list type and index are set) and the
    // frame it shows, for the dialogs that take a reference picture from it.
    BYTE recordingSelected = 0;
    BYTE recordingListType = 0;
    WORD recordingIndex = 0;
    WORD frameIndex = 0;
    // Where a dialog that reads another recording into the data set (the person detection's
    // reference) leaves the record index the data set holds at its end; untouched otherwise, so
    // that the caller sees whether it must read its own recording again.
    WORD* recordingIndexAfter = nullptr;
    // The list type of that recording (a normal and an event recording may share an index).
    BYTE* recordingListTypeAfter = nullptr;
    HWND owner = 0;
    // Where card drives and mounts are looked up (fixture trees in tests).
    SystemRoots roots;
};

// Runs a family's dialog modally and answers its result.
using CfgDialogRunner = std::function<INT_PTR(const CfgLaunch& launch)>;

// The runner of a dialog class that takes the launch values through SetLaunch.
template <class Dialog> INT_PTR RunCfgDialogOf(const CfgLaunch& launch) {
    Dialog dialog(launch.roots);
    dialog.SetLaunch(launch);
    return dialog.DoModal();
}

// Puts a family's dialog in place (a null runner takes it away again: the family is unsupported).
void RegisterCfgFamilyDialog(CfgFamily family, CfgDialogRunner runner);
bool IsCfgFamilyDialogBuilt(CfgFamily family);

// Runs the dialog of the family of launch.modelNumber. A family without a dialog shows "設定が非対応の
// 機種です。" with the advice to look for a newer version, and answers IDCANCEL.
INT_PTR RunCfgFamilyDialog(const CfgLaunch& launch);
