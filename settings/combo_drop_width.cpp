/*
 * Measures the items one by one in a client DC of the combo and widens the drop-down to the
 * widest; an empty list leaves just the edges and the scroll bar.
 */
#include "settings/combo_drop_width.h"

#include "platform/ui/combo_box.h"
#include "platform/ui/dc.h"
#include "platform/ui/sys_colors.h"

#include <algorithm>

int FitComboDropWidth(CComboBox& combo) {
    CClientDC dc(&combo);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    int widest = 0;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString text;
        combo.GetLBText(i, text);
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx + metrics.tmAveCharWidth));
    }
    const int width = widest + 2 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL);
    combo.SetDroppedWidth(static_cast<UINT>(width));
    return width;
}
