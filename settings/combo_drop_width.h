// The drop-down width of the settings dialogs' combos: wide enough for their longest item.
#pragma once

class CComboBox;

// Sets the combo's drop-down width to the largest of (item text width + the font's average
// character width) over its items, plus two edge widths and a vertical scroll bar; returns it.
int FitComboDropWidth(CComboBox& combo);
