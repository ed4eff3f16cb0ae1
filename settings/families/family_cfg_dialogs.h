// The recording-settings dialogs of the families whose settings live in the card's format block,
// put in place in the family-dialog factory (settings/cfg_dialog_factory.h): from then on every
// settings dialog, the model chooser and the main window's settings command open them by model
// number.
#pragma once

// Registers every family dialog of this folder; calling it again changes nothing.
void RegisterFamilyCfgDialogs();
