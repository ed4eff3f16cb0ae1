// An edit that, while its filter is on, takes only ASCII: typed characters from 128 up are dropped,
// and Ctrl+V pastes only when the clipboard holds text without any byte above 127.
#pragma once

#include "platform/ui/edit.h"

#include <QObject>
#include <QPointer>

class CAsciiEdit : public CEdit {
public:
    CAsciiEdit() = default;
    ~CAsciiEdit() override;

    void SetAsciiOnly(BOOL bOn);
    BOOL IsAsciiOnly() const { return m_bAsciiOnly != 0; }

    // Whether the clipboard holds text that may be pasted while the filter is on.
    static bool ClipboardIsAscii();

protected:
    void OnAttached() override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);

    DECLARE_MESSAGE_MAP()

private:
    class PasteFilter;

    BYTE m_bAsciiOnly = 0;
    // Made for the widget and owned by it.
    QPointer<QObject> m_filter;
};
