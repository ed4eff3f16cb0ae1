// CMFCColorButton: a button that shows a colour and lets the user pick another in the colour
// chooser (QColorDialog). The colour is a COLORREF, 0x00BBGGRR. Bind it to an owner-drawn button
// of the template; the dialog's click handler calls ChooseColor. Tests put a chooser of their own
// in place of the dialog.
#pragma once

#include "platform/ui/button.h"
#include "platform/ui/ui_types.h"

#include <functional>
#include <optional>

class QColor;

class CMFCColorButton : public CButton {
public:
    // Answers the colour picked from initial, or nothing when the user cancelled.
    using Chooser = std::function<std::optional<COLORREF>(COLORREF initial, CWnd* owner)>;

    COLORREF GetColor() const { return m_colour; }
    void SetColor(COLORREF colour);

    // Runs the chooser from the current colour; a colour picked becomes the button's. True then.
    bool ChooseColor();

    // Puts a chooser in place of the colour dialog (empty: back to it); answers the one before.
    static Chooser SetChooser(Chooser chooser);

    static COLORREF FromQColor(const QColor& colour);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

private:
    COLORREF m_colour = RGB(0, 0, 0);
};
