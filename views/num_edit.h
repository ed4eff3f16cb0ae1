// An edit for decimal numbers: it takes digits, one point and Backspace; every other typed
// character, Ctrl+V included, is dropped (a paste from the context menu is not filtered).
#pragma once

#include "platform/ui/edit.h"

#include <QObject>
#include <QPointer>

class CNumEdit : public CEdit {
public:
    CNumEdit() = default;
    ~CNumEdit() override;

    // Whether a typed character is taken into the text.
    static bool AcceptsChar(UINT nChar, const CString& text);

protected:
    void OnAttached() override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);

    DECLARE_MESSAGE_MAP()

private:
    class PasteFilter;
    // Made for the widget and owned by it.
    QPointer<QObject> m_filter;
};
