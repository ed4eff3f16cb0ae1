// CMenu: menus from menu resources and menus built by code, with the operations the windows use
// on them (grey, enable, check, rename, remove, insert) and pop-up menus shown at a point. The
// menu is the program's own model; a Qt menu is made from it only while it is shown, so the
// program can change items at any time. Tests put a scripted chooser in place of the screen.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/ui_types.h"

#include <memory>
#include <vector>

class CWnd;

constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_BYCOMMAND = 0x0;
constexpr UINT MF_BYPOSITION = 0x400;
constexpr UINT MF_SEPARATOR = 0x800;
constexpr UINT MF_ENABLED = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_DISABLED = 0x2;
constexpr UINT MF_UNCHECKED = 0x0;
constexpr UINT MF_CHECKED = 0x8;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT TPM_LEFTALIGN = 0x0;
constexpr UINT TPM_CENTERALIGN = 0x4;
constexpr UINT TPM_RIGHTALIGN = 0x8;
constexpr UINT TPM_TOPALIGN = 0x0;
constexpr UINT TPM_VCENTERALIGN = 0x10;
constexpr UINT TPM_BOTTOMALIGN = 0x20;
constexpr UINT TPM_LEFTBUTTON = 0x0;
constexpr UINT TPM_RIGHTBUTTON = 0x2;
constexpr UINT TPM_NONOTIFY = 0x80;
constexpr UINT TPM_RETURNCMD = 0x100;
// Answer of GetMenuState, CheckMenuItem and EnableMenuItem for an item that does not exist.
constexpr UINT kNoMenuItem = 0xFFFFFFFF;

class CMenu;

// Lets the user pick a command of a shown pop-up menu: its id, or 0 when the menu was closed.
class IMenuPresenter {
public:
    virtual ~IMenuPresenter() = default;
    virtual UINT Choose(const CMenu& popup, CPoint screen, CWnd* owner) = 0;
};

class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // FALSE when the resource is missing or broken, or the menu already has items.
    BOOL LoadMenu(UINT nIDResource);
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    bool IsCreated() const { return created_; }

    int GetMenuItemCount() const;
    // The pop-up at the position, or null.
    CMenu* GetSubMenu(int nPos) const;
    // The command id at the position: 0 for a separator, 0xFFFFFFFF for a pop-up or no item.
    UINT GetMenuItemID(int nPos) const;
    // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP of the item; kNoMenuItem when absent.
    // By command, pop-ups are searched too.
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    // The previous check state (MF_CHECKED or MF_UNCHECKED), kNoMenuItem when absent.
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    // The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), kNoMenuItem when absent.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    // Checks nIDCheck and unchecks the others of [nIDFirst, nIDLast].
    BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDCheck, UINT nFlags);
    // Replaces the item's text, id and state (MF_STRING or MF_SEPARATOR).
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, const char* lpszNewItem = nullptr);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    BOOL RemoveMenu(UINT nPosition, UINT nFlags) { return DeleteMenu(nPosition, nFlags); }
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const char* lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, const char* lpszNewItem = nullptr);
    // A new pop-up appended with its text; the menu owns it.
    CMenu* AppendPopup(const char* text, UINT nFlags = MF_ENABLED);

    // Shows the menu at the screen point. With TPM_RETURNCMD answers the chosen id (0: none);
    // otherwise posts WM_COMMAND with it to pWnd and answers whether a command was chosen.
    // Only enabled command items can be chosen.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const RECT* lpRect = nullptr);

    // Puts a chooser in place of the Qt pop-up (null: back to it); answers the one before.
    static IMenuPresenter* SetPresenter(IMenuPresenter* presenter);

    struct Item {
        CString text;
        UINT id = 0;
        UINT state = 0;
        std::unique_ptr<CMenu> popup;
    };
    const std::vector<Item>& Items() const { return items_; }

private:
    // The item named by position or command (searched through pop-ups); null when absent.
    Item* Find(UINT nItem, UINT nFlags);
    const Item* Find(UINT nItem, UINT nFlags) const;
    // The list holding the item of the command and its index there.
    bool Locate(UINT nID, std::vector<Item>** list, std::size_t* index);
    bool IsChoosable(UINT id) const;

    std::vector<Item> items_;
    bool created_ = false;
};
