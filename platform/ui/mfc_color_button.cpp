/*
 * Shows a colour as a framed swatch on an owner-drawn button and runs the choice of a new one. A
 * choice starts from the current colour, goes through the installed chooser or else the Qt dialog,
 * and ends in SetColor, which also asks for a repaint. The chooser is shared by all buttons and
 * guarded by a mutex.
 */
#include "platform/ui/mfc_color_button.h"

#include "platform/ui/dc.h"
#include "platform/ui/sys_colors.h"

#include <QColor>
#include <QColorDialog>
#include <mutex>

namespace {

std::mutex g_chooserMutex;
CMFCColorButton::Chooser g_chooser;

std::optional<COLORREF> RunColourDialog(COLORREF initial, CWnd* owner) {
    const QColor picked =
        QColorDialog::getColor(QColor(GetRValue(initial), GetGValue(initial), GetBValue(initial)),
                               owner != nullptr ? owner->GetWidget() : nullptr);
    // Qt answers a cancelled dialog with an invalid colour.
    if (!picked.isValid()) {
        return std::nullopt;
    }
    return CMFCColorButton::FromQColor(picked);
}

} // namespace

COLORREF CMFCColorButton::FromQColor(const QColor& colour) {
    return RGB(colour.red(), colour.green(), colour.blue());
}

void CMFCColorButton::SetColor(COLORREF colour) {
    // Clears the top byte, so 0xFF0000FF is kept as 0x000000FF.
    m_colour = colour & 0x00FFFFFF;
    Invalidate();
}

bool CMFCColorButton::ChooseColor() {
    Chooser chooser;
    {
        // Only the copy is made under the lock. The chooser runs after its release, so it may
        // itself call SetChooser without a deadlock.
        std::lock_guard lock(g_chooserMutex);
        chooser = g_chooser;
    }
    CWnd* owner = GetParent();
    const std::optional<COLORREF> picked =
        chooser ? chooser(m_colour, owner) : RunColourDialog(m_colour, owner);
    if (!picked) {
        return false;
    }
    SetColor(*picked);
    return true;
}

CMFCColorButton::Chooser CMFCColorButton::SetChooser(Chooser chooser) {
    std::lock_guard lock(g_chooserMutex);
    Chooser previous = std::move(g_chooser);
    g_chooser = std::move(chooser);
    return previous;
}

void CMFCColorButton::DrawItem(LPDRAWITEMSTRUCT item) {
    CDC* dc = item->pDC;
    const RECT rect = item->rcItem;
    const bool enabled = (item->itemState & ODS_DISABLED) == 0;
    const COLORREF frame = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    dc->FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
    dc->Draw3dRect(&rect, frame, frame);
    // The colour fills the button but for a margin (wider while pressed), framed so that a white
    // colour still shows on the face.
    const int margin = (item->itemState & ODS_SELECTED) != 0 ? 5 : 4;
    const RECT swatch{rect.left + margin, rect.top + margin, rect.right - margin, rect.bottom - margin};
    // A button of 8 pixels or less in either direction has no room inside the margins and gets
    // only its face and frame.
    if (swatch.right > swatch.left && swatch.bottom > swatch.top) {
        dc->FillSolidRect(&swatch, enabled ? m_colour : GetSysColor(COLOR_BTNFACE));
        dc->Draw3dRect(&swatch, frame, frame);
    }
}
