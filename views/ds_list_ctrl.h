// The skinned list box of the play list and the trigger list: every item is a rounded plate
// 37 pixels high with its text centred in yellow on the item brush (the system highlight when
// selected); clicks on the empty area below the last item are dropped.
#pragma once

#include "platform/ui/gdi_objects.h"
#include "platform/ui/list_box.h"
#include "platform/ui/owner_draw.h"

#include <QObject>
#include <QPointer>

class CDSListCtrl : public CListBox {
public:
    static constexpr int kItemHeight = 37;
    // Texts longer than this many bytes end with an ellipsis.
    static constexpr int kMaxPlainText = 27;

    CDSListCtrl();
    ~CDSListCtrl() override;

    // The brush of unselected items and of the list's background (the owner's choice: RGB(62,62,62)).
    void SetItemBrush(COLORREF colour);

    // Draws the item of the request (ODT_LISTBOX) into its context and rectangle.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

protected:
    void OnAttached() override;
    // A press is passed on only on an item: y above (count - top index) * item height.
    bool AcceptsPressAt(int y) const;

private:
    class Delegate;
    class PressFilter;

    CBrush m_brushItem;
    // Made for the widget and owned by it.
    QPointer<QObject> m_delegate;
    QPointer<QObject> m_filter;
};
