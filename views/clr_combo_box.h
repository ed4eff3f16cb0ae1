// A drop-down list that marks forbidden choices red and a changed choice amber: the rule chosen by
// the owner decides, from the base index and the limit, which items are forbidden; a forbidden
// choice turns the whole control red, a choice other than the loaded one shows amber.
#pragma once

#include "platform/ui/combo_box.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/owner_draw.h"

#include <QObject>
#include <QPointer>

class CClrComboBox : public CComboBox {
public:
    static constexpr COLORREF kMarked = RGB(250, 0, 0);
    static constexpr COLORREF kChanged = RGB(250, 215, 0);
    static constexpr COLORREF kPlain = RGB(255, 255, 255);

    CClrComboBox();
    ~CClrComboBox() override;

    // The marking rule of an automatic-transmission list from the recording method it goes with:
    // 0 (continuous) rule 9, 1 (event) rule 10, 11 (both cameras of a two-camera card sent on the
    // first route) rule 11, any other rule 12. True.
    BOOL SetHighlightRule(int mode);
    // Whether the control, enabled, shows a choice its rule forbids; a disabled control never does.
    bool ShowsMarkedChoice() const;

    // Set by the owner: rule (0 ... 12, any other value acts as 0), base, limit and the loaded
    // selection. m_marked tells whether the
    // item drawn last was a forbidden one.
    BYTE m_marked = 0;
    int m_limit = 0;
    BYTE m_rule = 0;
    // The index selected when the dialog loaded its settings; -1 = none.
    int m_loadedSel = -1;
    int m_base = 0;

    // Whether the rule forbids item i.
    bool IsMarkedItem(int i) const;
    // The fill of item i drawn in the list (editPart false) or as the closed control's edit part.
    COLORREF FillOf(int i, bool editPart) const;

    // Draws an item (ODT_COMBOBOX) as the rule says.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    // The brush of the control's own background: the marked brush while enabled and marked, else none.
    const CBrush* CtlColorBrush() const;

protected:
    void OnAttached() override;

private:
    class Delegate;
    class PaintFilter;

    CBrush m_brushMarked;
    // The brush of the item drawn last, replaced for every item.
    CBrush m_brushItem;
    // Made for the widget and owned by it.
    QPointer<QObject> m_delegate;
    QPointer<QObject> m_filter;
};
