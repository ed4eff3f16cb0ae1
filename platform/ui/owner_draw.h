// Owner-drawn list boxes and combo boxes: the parts of a draw request that button.h does not name.
#pragma once

#include "platform/ui/button.h"

constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
// The item's selection or focus changed (instead of a whole draw).
constexpr UINT ODA_SELECT = 0x2;
constexpr UINT ODA_FOCUS = 0x4;
// The item is the edit part of a combo box; no focus rectangle and no accelerator underline.
constexpr UINT ODS_NOACCEL = 0x100;
constexpr UINT ODS_NOFOCUSRECT = 0x200;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;
