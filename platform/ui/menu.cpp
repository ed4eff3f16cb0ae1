/*
 * Holds menus as an in-memory tree, where an item may own a submenu, and builds real Qt widgets
 * only while a popup is on screen. A menu must be created or loaded before it accepts items.
 * Lookups work by position within one menu or by command id through the whole tree. Tracking
 * passes the tree to a replaceable presenter, checks the returned id against the tree, then
 * returns it or posts it as WM_COMMAND. The presenter slot is shared by the whole program.
 */
#include "platform/ui/menu.h"

#include "platform/ui/qt_text.h"
#include "platform/ui/resource_script.h"
#include "platform/ui/wnd.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace {

// Returns a reference so that SetPresenter can assign through it. Null means the built-in Qt
// presenter is used.
IMenuPresenter*& Presenter() {
    static IMenuPresenter* presenter = nullptr;
    return presenter;
}

// Recurses into submenus in template order. The target must already be marked created, because
// AppendPopup otherwise returns null and the recursion would run on it.
void Fill(CMenu* menu, const std::vector<MenuTemplateItem>& items) {
    for (const MenuTemplateItem& t : items) {
        const CString text = CString::FromUtf8(t.text);
        const UINT state = (t.checked ? MF_CHECKED : 0) | (t.grayed ? MF_GRAYED : 0);
        if (t.separator) {
            menu->AppendMenu(MF_SEPARATOR);
        } else if (t.popup) {
            Fill(menu->AppendPopup(text, state), t.items);
        } else {
            menu->AppendMenu(MF_STRING | state, t.id, text);
        }
    }
}

// A Qt menu standing for the program's menu while it is shown.
void Build(QMenu* target, const CMenu& menu) {
    for (const CMenu::Item& item : menu.Items()) {
        if (item.state & MF_SEPARATOR) {
            target->addSeparator();
            continue;
        }
        const QString text = ToQString(item.text);
        if (item.popup) {
            QMenu* sub = target->addMenu(text);
            // Either bit, grayed or disabled, makes the Qt entry unavailable, since Qt has a
            // single enabled flag.
            sub->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0);
            Build(sub, *item.popup);
            continue;
        }
        QAction* action = target->addAction(text);
        // The command id travels with the action, which is how Choose gets it back after exec.
        action->setData(item.id);
        action->setEnabled((item.state & (MF_GRAYED | MF_DISABLED)) == 0);
        if (item.state & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

class QtMenuPresenter : public IMenuPresenter {
public:
    UINT Choose(const CMenu& popup, CPoint screen, CWnd* owner) override {
        // Widgets need a QApplication. With no application object, or one without widget support,
        // the answer is 0, the same as a dismissed menu.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            return 0;
        }
        QMenu menu(owner != nullptr ? owner->GetWidget() : nullptr);
        Build(&menu, popup);
        // Blocks in a nested event loop until the user picks an entry or dismisses the menu, which
        // yields null.
        QAction* chosen = menu.exec(QPoint(screen.x, screen.y));
        return chosen != nullptr ? chosen->data().toUInt() : 0;
    }
};

} // namespace

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

// Stores the bare pointer without taking ownership, so the presenter must outlive its use. The
// previous one is returned so a caller can put it back.
IMenuPresenter* CMenu::SetPresenter(IMenuPresenter* presenter) {
    IMenuPresenter* previous = Presenter();
    Presenter() = presenter;
    return previous;
}

BOOL CMenu::LoadMenu(UINT nIDResource) {
    // A created but still empty menu may be loaded; one that has items may not.
    if (!items_.empty()) {
        return FALSE;
    }
    std::shared_ptr<const MenuTemplate> menu;
    if (LoadMenuTemplate(nIDResource, &menu) != ResourceStatus::Ok) {
        return FALSE;
    }
    // Must come before Fill, because appending to a menu that is not created fails.
    created_ = true;
    Fill(this, menu->items);
    return TRUE;
}

BOOL CMenu::CreateMenu() {
    if (created_) {
        return FALSE;
    }
    created_ = true;
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
    return CreateMenu();
}

BOOL CMenu::DestroyMenu() {
    if (!created_) {
        return FALSE;
    }
    // Submenus go with their items, so pointers obtained from GetSubMenu or AppendPopup become
    // invalid here.
    items_.clear();
    created_ = false;
    return TRUE;
}

int CMenu::GetMenuItemCount() const {
    // -1 tells a menu that was not created from an empty one, which gives 0.
    return created_ ? static_cast<int>(items_.size()) : -1;
}

CMenu* CMenu::GetSubMenu(int nPos) const {
    if (nPos < 0 || static_cast<std::size_t>(nPos) >= items_.size()) {
        return nullptr;
    }
    return items_[static_cast<std::size_t>(nPos)].popup.get();
}

// A submenu entry has no command id and reports kNoMenuItem, as a bad position does; a separator
// reports 0.
UINT CMenu::GetMenuItemID(int nPos) const {
    if (nPos < 0 || static_cast<std::size_t>(nPos) >= items_.size()) {
        return kNoMenuItem;
    }
    const Item& item = items_[static_cast<std::size_t>(nPos)];
    if (item.popup) {
        return kNoMenuItem;
    }
    return (item.state & MF_SEPARATOR) ? 0 : item.id;
}

CMenu::Item* CMenu::Find(UINT nItem, UINT nFlags) {
    return const_cast<Item*>(static_cast<const CMenu*>(this)->Find(nItem, nFlags));
}

// By position, looks only at this menu's own items. By id, walks depth first in menu order and the
// first match wins; submenu entries and separators never match by id themselves.
const CMenu::Item* CMenu::Find(UINT nItem, UINT nFlags) const {
    if (nFlags & MF_BYPOSITION) {
        return nItem < items_.size() ? &items_[nItem] : nullptr;
    }
    for (const Item& item : items_) {
        if (item.popup) {
            if (const Item* found = item.popup->Find(nItem, nFlags)) {
                return found;
            }
        } else if ((item.state & MF_SEPARATOR) == 0 && item.id == nItem) {
            return &item;
        }
    }
    return nullptr;
}

// Same walk as the id branch of Find, but yields the owning vector and index, which erasing and
// inserting need. The outputs are written only on success and hold until that vector changes.
bool CMenu::Locate(UINT nID, std::vector<Item>** list, std::size_t* index) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Item& item = items_[i];
        if (item.popup) {
            if (item.popup->Locate(nID, list, index)) {
                return true;
            }
        } else if ((item.state & MF_SEPARATOR) == 0 && item.id == nID) {
            *list = &items_;
            *index = i;
            return true;
        }
    }
    return false;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
    const Item* item = Find(nID, nFlags);
    if (item == nullptr) {
        return kNoMenuItem;
    }
    UINT state = item->state & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR);
    if (item->popup) {
        // The submenu's item count goes in from bit 8 up: three entries add 3 << 8 = 0x300 beside
        // MF_POPUP.
        state |= MF_POPUP | (static_cast<UINT>(item->popup->GetMenuItemCount()) << 8);
    }
    return state;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
    const Item* item = Find(nIDItem, nFlags);
    rString = item != nullptr ? item->text : CString();
    return rString.GetLength();
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    // nCheck carries both the lookup mode and the new tick, so only MF_BYPOSITION is passed on to
    // the search.
    Item* item = Find(nIDCheckItem, nCheck & MF_BYPOSITION);
    if (item == nullptr) {
        return kNoMenuItem;
    }
    const UINT previous = item->state & MF_CHECKED;
    item->state = (item->state & ~MF_CHECKED) | (nCheck & MF_CHECKED);
    return previous;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    Item* item = Find(nIDEnableItem, nEnable & MF_BYPOSITION);
    if (item == nullptr) {
        return kNoMenuItem;
    }
    const UINT previous = item->state & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together: passing neither to a grayed item enables it and returns
    // MF_GRAYED.
    item->state = (item->state & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

// For the range 10 to 12 with 11 chosen, 10 and 12 lose their tick and 11 gains it. Ids missing
// from the menu are skipped, and the result is FALSE if the chosen one was not met.
BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDCheck, UINT nFlags) {
    bool found = false;
    for (UINT id = nIDFirst; id <= nIDLast; ++id) {
        if (Item* item = Find(id, nFlags)) {
            found = found || id == nIDCheck;
            item->state = (item->state & ~MF_CHECKED) | (id == nIDCheck ? MF_CHECKED : 0);
        }
        // Leaves before the increment: if nIDLast is the largest UINT, id would wrap to 0 and the
        // loop would never end.
        if (id == nIDLast) {
            break;
        }
    }
    return found ? TRUE : FALSE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const char* lpszNewItem) {
    Item* item = Find(nPosition, nFlags);
    if (item == nullptr || (nFlags & MF_POPUP)) {
        return FALSE;
    }
    if (nFlags & MF_SEPARATOR) {
        // Find tests for a submenu before it tests for a separator, so a submenu left here would
        // keep its commands reachable.
        item->popup.reset();
        item->text.Empty();
        item->id = 0;
        item->state = MF_SEPARATOR;
        return TRUE;
    }
    item->text = CString(lpszNewItem);
    if (!item->popup) {
        item->id = static_cast<UINT>(nIDNewItem);
    }
    // The old state is replaced, not merged, so leaving out MF_CHECKED removes the tick. A submenu
    // entry keeps its submenu and ignores the new id.
    item->state = nFlags & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
    return TRUE;
}

// By position, can remove any entry of this menu, including a submenu with its contents. By id,
// removes a command from whichever submenu holds it.
BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    if (nFlags & MF_BYPOSITION) {
        if (nPosition >= items_.size()) {
            return FALSE;
        }
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(nPosition));
        return TRUE;
    }
    std::vector<Item>* list = nullptr;
    std::size_t index = 0;
    if (!Locate(nPosition, &list, &index)) {
        return FALSE;
    }
    list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const char* lpszNewItem) {
    return InsertMenu(static_cast<UINT>(items_.size()), nFlags | MF_BYPOSITION, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const char* lpszNewItem) {
    // Submenus are added through AppendPopup instead.
    if (!created_ || (nFlags & MF_POPUP)) {
        return FALSE;
    }
    Item item;
    if (nFlags & MF_SEPARATOR) {
        item.state = MF_SEPARATOR;
    } else {
        item.text = CString(lpszNewItem);
        item.id = static_cast<UINT>(nIDNewItem);
        item.state = nFlags & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
    }
    if (nFlags & MF_BYPOSITION) {
        // A position past the end appends: 9 in a menu of three items becomes 3.
        const std::size_t at = std::min<std::size_t>(nPosition, items_.size());
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
        return TRUE;
    }
    std::vector<Item>* list = nullptr;
    std::size_t index = 0;
    if (!Locate(nPosition, &list, &index)) {
        return FALSE;
    }
    // The new item lands just before the one found, in that item's own submenu.
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    return TRUE;
}

CMenu* CMenu::AppendPopup(const char* text, UINT nFlags) {
    if (!created_) {
        return nullptr;
    }
    Item item;
    item.text = CString(text);
    item.state = nFlags & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
    item.popup = std::make_unique<CMenu>();
    // Marked created at once so the caller can append to the returned submenu straight away.
    item.popup->created_ = true;
    items_.push_back(std::move(item));
    // Read from the stored item, as the local one was emptied by the move.
    return items_.back().popup.get();
}

bool CMenu::IsChoosable(UINT id) const {
    if (id == 0) {
        return false;
    }
    for (const Item& item : items_) {
        // Skipping a grayed submenu also rules out everything beneath it, even entries that are
        // themselves enabled.
        if (item.state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) {
            continue;
        }
        if (item.popup ? item.popup->IsChoosable(id) : item.id == id) {
            return true;
        }
    }
    return false;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const RECT*) {
    if (!created_) {
        return FALSE;
    }
    static QtMenuPresenter qtPresenter;
    IMenuPresenter* presenter = Presenter() != nullptr ? Presenter() : &qtPresenter;
    UINT chosen = presenter->Choose(*this, CPoint(x, y), pWnd);
    // A presenter's answer counts only if the menu offers it as an enabled command; otherwise it
    // is treated as nothing chosen.
    if (!IsChoosable(chosen)) {
        chosen = 0;
    }
    if (nFlags & TPM_RETURNCMD) {
        return static_cast<BOOL>(chosen);
    }
    if (chosen != 0 && pWnd != nullptr && (nFlags & TPM_NONOTIFY) == 0) {
        // Posted rather than sent, so the command is handled after this call has returned.
        pWnd->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    }
    return chosen != 0 ? TRUE : FALSE;
}
