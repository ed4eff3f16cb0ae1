// The trigger kinds that the trigger filter dialog offers for a recorder model (the TriggerBoxSet
// column of the model table), the layout of their check boxes and the filter mask they give. The
// mask's bits are the bits of the event flag word of each event recording.
#pragma once

#include "platform/core/types.h"

#include <vector>

struct TriggerBox {
    const char* label; // UTF-8
    DWORD bit;         // the event flag bit the box filters; 0 for the numbered boxes
};

constexpr int kMaxTriggerBoxes = 23;

// The boxes of a model: the fixed ones, then the optional ones whose bit is among the trigger bits
// present in the loaded event recordings.
std::vector<TriggerBox> TriggerBoxesForModel(int model, DWORD presentBits);

// Whether box k starts checked for the current filter mask (numbered boxes start unchecked).
bool TriggerBoxStartsChecked(int model, const TriggerBox& box, DWORD mask);

// The new filter mask: all bits set, the bit of every unchecked box cleared (kinds the model does
// not offer always pass); for numbered boxes all bits when every box is checked, else none. Bit 31 is
// always clear.
DWORD TriggerMaskFromBoxes(int model, const std::vector<TriggerBox>& boxes, const std::vector<int>& checked);

// Client rectangle of box k in pixels (left, top, right, bottom).
struct TriggerBoxRect {
    int left;
    int top;
    int right;
    int bottom;
};
TriggerBoxRect TriggerBoxPlacement(int model, int k);

// The dialog's outer height for count boxes: the last box's bottom plus 120 (plus 80 more for
// numbered boxes); without boxes the buttons still fit below the prompt.
int TriggerDialogHeight(int model, int count);
