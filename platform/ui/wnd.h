// CWnd: a window of the program over one Qt widget. It owns a window handle in the window
// registry (so that messages posted from any thread reach it on the user-interface thread), runs
// its class's message map and offers the window operations the dialogs use.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/message_queue.h"
#include "platform/core/window_registry.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resource_script.h"
#include "platform/ui/ui_types.h"

#include <map>
#include <memory>

class QWidget;
class QTimer;
class CDC;
class CFont;

namespace ui_detail {
class WindowHandle;
}

class CWnd : public IWindowTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The window's handle while it has a window; 0 before Create/DoModal/data exchange and after it went.
    HWND m_hWnd = 0;
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object attached to a window handle (layer windows only), or null.
    static CWnd* FromHandle(HWND hwnd);

    // Runs the message through the message map, else DefWindowProc.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of the message being handled now (inside a handler).
    LRESULT Default();
    // Key messages pass here first, from the window with the focus up through its parents; TRUE
    // when the message is used up.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Routes a command or control notification to its message-map handler; TRUE when one ran.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

    // Sends on the calling thread when it owns the window, else through the registry.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // A plain child window that paints itself (custom controls); rect in the parent's client pixels.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Binds this object to the parent's child window with the id (what DDX_Control does).
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    BOOL DestroyWindow();

    void SetWindowText(const char* text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    // Nonzero when the window was disabled before.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    // Nonzero when the window was visible before.
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    DWORD GetStyle() const;

    // Child windows: client pixels of the parent; top-level windows: the outer rectangle on screen.
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void GetWindowRect(RECT* rect) const;
    void GetClientRect(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void CenterWindow(CWnd* pAlternateOwner = nullptr);

    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL bErase = TRUE);
    void UpdateWindow();

    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* GetParent() const;
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;

    void SetDlgItemText(int nID, const char* text);
    int GetDlgItemText(int nID, CString& text) const;
    void SetDlgItemInt(int nID, UINT value, BOOL bSigned = TRUE);
    UINT GetDlgItemInt(int nID, BOOL* pTranslated = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nID, UINT nCheck);
    UINT IsDlgButtonChecked(int nID) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;

    // The mouse goes to this window until ReleaseCapture, wherever the pointer is.
    CWnd* SetCapture();
    static CWnd* GetCapture();
    // The pointer's shape over the window.
    enum class MouseCursor { Arrow, SizeAll, Hand };
    void SetMouseCursor(MouseCursor cursor);
    // Whether the window system lets a program place its top-level windows (some, such as Wayland
    // compositors, only move a window on the user's drag); where it does not, StartSystemMove hands
    // the drag of the pressed mouse to the window system. False when it cannot.
    static bool MovesByPosition();
    bool StartSystemMove();

    // WM_TIMER with the id every elapse milliseconds, on the user-interface thread.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // A message box through the prompt service, owned by this window; without a caption it
    // carries the program's name.
    int MessageBox(const char* text, const char* caption = nullptr, UINT nType = 0);

    void SetFont(CFont* font, BOOL bRedraw = TRUE);

    // The Qt widget of the window (null without one), for the layer and for custom controls.
    QWidget* GetWidget() const;

    // Handlers of the window messages with their usual arguments; each does the default handling,
    // so that a class's handler can end with its base's.
    void OnDestroy() { Default(); }
    void OnClose() { Default(); }
    void OnPaint() { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
    void OnHScroll(UINT, UINT, CWnd*) { Default(); }
    void OnVScroll(UINT, UINT, CWnd*) { Default(); }
    void OnContextMenu(CWnd*, CPoint) { Default(); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnLButtonDblClk(UINT, CPoint) { Default(); }
    void OnRButtonDown(UINT, CPoint) { Default(); }
    void OnRButtonUp(UINT, CPoint) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
    void OnMouseLeave() { Default(); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    // The default leaves the colours to the control itself (its reflected handler), else to the layer.
    HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

protected:
    virtual const CMessageMap* GetMessageMap() const;
    static const CMessageMap* GetThisMessageMap();

    // Looks the message up in the maps of the class and its bases.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    // Whether this class can stand for the widget (control classes accept their own kind).
    virtual bool AcceptsWidget(QWidget* widget) const;
    // Called once a widget is attached.
    virtual void OnAttached() {}

    // Attaches this object to a widget that has a handle; ownsWidget: DestroyWindow and the destructor delete
    // it.
    bool AttachWidget(QWidget* widget, bool ownsWidget);
    void DetachWidget();
    // The Create of the control classes: makes the control's widget in the parent and attaches it.
    BOOL CreateControlWindow(ControlClass controlClass, const char* text, DWORD dwStyle, const RECT& rect,
                             CWnd* pParentWnd, UINT nID);

private:
    friend class ui_detail::WindowHandle;

    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        CurrentMessage* previous;
    };

    ui_detail::WindowHandle* handle_ = nullptr;
    bool ownsWidget_ = false;
    CurrentMessage* current_ = nullptr;
    std::map<UINT_PTR, std::unique_ptr<QTimer>> timers_;
};

// Ends the mouse capture of SetCapture.
BOOL ReleaseCapture();
