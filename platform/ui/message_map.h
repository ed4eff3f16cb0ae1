// Message maps: a static table per window class from a message, or a command or notification of a
// control, to a member handler. Lookups walk from the class's own table to its bases' tables.
#pragma once

#include "platform/ui/ui_types.h"

// Forward declarations are enough here, because the thunk templates need the complete window class
// only where a message map instantiates them.
class CWnd;
class CDC;

// One entry: for WM_COMMAND and WM_NOTIFY, `code` and the id range [id, lastId] select it.
struct MessageMapEntry {
    // A default-made entry, with message 0 and a null invoke, is what END_MESSAGE_MAP puts last in
    // a table, so 0 cannot serve as the message of a real entry.
    UINT message = 0;
    // ON_COMMAND and the entries for plain window messages store 0 here; the ON_CONTROL and
    // ON_NOTIFY families store the notification code.
    UINT code = 0;
    UINT id = 0;
    // The end is part of the range: the single-id macros store the same id twice, and a range of
    // 100 to 109 covers ten ids.
    UINT lastId = 0;
    // Points at a thunk instantiated for one handler. Since the handler is a template argument and
    // not data, handlers with different signatures can share one table of plain function pointers.
    LRESULT (*invoke)(CWnd* wnd, UINT id, WPARAM wParam, LPARAM lParam) = nullptr;
};

// One class's table and the link to its base class's table, which together form the chain a lookup
// follows.
struct CMessageMap {
    // A function and not a pointer to the map, because each map is a local static built on the
    // first call. Linking to the function therefore doesn't depend on the order in which source
    // files are initialised.
    const CMessageMap* (*base)() = nullptr;
    // No length is stored, so a walk over the entries has to stop at the blank one at the end.
    const MessageMapEntry* entries = nullptr;
};

// What a WM_CTLCOLOR message carries (lParam points at it): the DC whose text colour and
// background mode the handler sets, the control, and its CTLCOLOR_ kind.
struct CtlColorRequest {
    CDC* dc = nullptr;
    // Travels as a handle; the CtlColor thunk turns it into a CWnd* for the handler.
    HWND control = 0;
    UINT type = 0;
};

namespace message_map_detail {

// Left undefined on purpose: a handler that is not a plain member function, or that is const or
// noexcept, matches no specialisation and fails to compile.
template <typename F> struct MemberOf;
// The class found is the one that declares the function. For an inherited handler named through a
// derived class, that is the base.
template <typename C, typename R, typename... A> struct MemberOf<R (C::*)(A...)> { using Class = C; };

// The cast is unchecked, so wnd must really be an object of the handler's class. That holds as
// long as the entry comes from the chain that starts at the window's own GetMessageMap.
template <auto F> typename MemberOf<decltype(F)>::Class* Self(CWnd* wnd) {
    return static_cast<typename MemberOf<decltype(F)>::Class*>(wnd);
}

CWnd* WndFromHandle(HWND hwnd);
CPoint PointFromLParam(LPARAM lParam);

// For handlers without arguments. Whatever the handler returns is dropped and the message is
// answered with 0.
template <auto F> LRESULT Plain(CWnd* wnd, UINT, WPARAM, LPARAM) {
    (Self<F>(wnd)->*F)();
    return 0;
}
// Hands over the id, so that one handler serving a range can tell which control or command it was
// called for.
template <auto F> LRESULT WithId(CWnd* wnd, UINT id, WPARAM, LPARAM) {
    (Self<F>(wnd)->*F)(id);
    return 0;
}
template <auto F> LRESULT Notify(CWnd* wnd, UINT, WPARAM, LPARAM lParam) {
    // Starts at 0, so a handler that never writes to its result pointer answers 0.
    LRESULT result = 0;
    (Self<F>(wnd)->*F)(reinterpret_cast<NMHDR*>(lParam), &result);
    return result;
}
template <auto F> LRESULT NotifyWithId(CWnd* wnd, UINT id, WPARAM, LPARAM lParam) {
    LRESULT result = 0;
    (Self<F>(wnd)->*F)(id, reinterpret_cast<NMHDR*>(lParam), &result);
    return result;
}
// Passes both parameters through untouched and returns the handler's own answer, so a void handler
// doesn't compile here.
template <auto F> LRESULT Message(CWnd* wnd, UINT, WPARAM wParam, LPARAM lParam) {
    return (Self<F>(wnd)->*F)(wParam, lParam);
}
// wParam packs the scroll code in its low word and the position in its high word: 0x00320005 gives
// code 5 and position 50. The position has only 16 bits.
template <auto F> LRESULT Scroll(CWnd* wnd, UINT, WPARAM wParam, LPARAM lParam) {
    (Self<F>(wnd)->*F)(LOWORD(wParam), HIWORD(wParam), WndFromHandle(static_cast<HWND>(lParam)));
    return 0;
}
// The whole of wParam goes over as the button and key flags; the position is unpacked from lParam.
template <auto F> LRESULT Mouse(CWnd* wnd, UINT, WPARAM wParam, LPARAM lParam) {
    (Self<F>(wnd)->*F)(static_cast<UINT>(wParam), PointFromLParam(lParam));
    return 0;
}
// The wheel distance is signed, hence the cast to short: a high word of 0xFF88 means -120 and
// would read as 65416 without it. Unlike the other mouse messages, the handler's answer is
// returned.
template <auto F> LRESULT MouseWheel(CWnd* wnd, UINT, WPARAM wParam, LPARAM lParam) {
    return (Self<F>(wnd)->*F)(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), PointFromLParam(lParam));
}
// Splits lParam into the repeat count (low word) and the key flags (high word): 0x001E0001 gives a
// count of 1 and flags of 0x1E.
template <auto F> LRESULT Key(CWnd* wnd, UINT, WPARAM wParam, LPARAM lParam) {
    (Self<F>(wnd)->*F)(static_cast<UINT>(wParam), static_cast<UINT>(lParam & 0xFFFF),
                       static_cast<UINT>((lParam >> 16) & 0xFFFF));
    return 0;
}
// The timer id keeps pointer width, so it is not cut to 32 bits on the way.
template <auto F> LRESULT Timer(CWnd* wnd, UINT, WPARAM wParam, LPARAM) {
    (Self<F>(wnd)->*F)(static_cast<UINT_PTR>(wParam));
    return 0;
}
// Width is the low word and height the high word of lParam: 0x01E00280 is 640 by 480. The cast to
// an unsigned type comes before the split.
template <auto F> LRESULT Size(CWnd* wnd, UINT, WPARAM wParam, LPARAM lParam) {
    (Self<F>(wnd)->*F)(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)),
                       HIWORD(static_cast<DWORD_PTR>(lParam)));
    return 0;
}
// Here the window's handle comes in wParam, where Scroll takes it from lParam.
template <auto F> LRESULT ContextMenu(CWnd* wnd, UINT, WPARAM wParam, LPARAM lParam) {
    (Self<F>(wnd)->*F)(WndFromHandle(static_cast<HWND>(wParam)), PointFromLParam(lParam));
    return 0;
}
template <auto F> LRESULT ShowWindow(CWnd* wnd, UINT, WPARAM wParam, LPARAM lParam) {
    (Self<F>(wnd)->*F)(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
    return 0;
}
// wParam must hold a CDC pointer, not a device context handle. The handler's answer is returned,
// since it tells the sender whether the background was erased.
template <auto F> LRESULT EraseBackground(CWnd* wnd, UINT, WPARAM wParam, LPARAM) {
    return (Self<F>(wnd)->*F)(reinterpret_cast<CDC*>(wParam));
}

// The handler's answer goes back as the bits of an LRESULT, which the sender has to cast back to
// the handler's return type.
template <auto F> LRESULT CtlColor(CWnd* wnd, UINT, WPARAM, LPARAM lParam) {
    // The request belongs to the sender and must stay alive until the handler returns.
    const auto* request = reinterpret_cast<const CtlColorRequest*>(lParam);
    return reinterpret_cast<LRESULT>(
        (Self<F>(wnd)->*F)(request->dc, WndFromHandle(request->control), request->type));
}
// The reflected form goes to the control itself, so the control's handle is not passed on: the
// handler's own object is the control.
template <auto F> LRESULT CtlColorReflect(CWnd* wnd, UINT, WPARAM, LPARAM lParam) {
    const auto* request = reinterpret_cast<const CtlColorRequest*>(lParam);
    return reinterpret_cast<LRESULT>((Self<F>(wnd)->*F)(request->dc, request->type));
}

} // namespace message_map_detail

// The static function lets a derived class link to this table without an object; the virtual one
// starts a lookup at the object's real class. The macro leaves the access at protected, so members
// declared after it need their own access specifier.
#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const CMessageMap* GetThisMessageMap();                                                           \
    const CMessageMap* GetMessageMap() const override;

// Opens a function body and an array that only END_MESSAGE_MAP closes, so the two must be used as
// a pair. It defines ordinary member functions and so belongs in one source file, not in a header.
// ThisClass serves the ON_WM_ macros and stays unused in a map without them.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const CMessageMap* theClass::GetMessageMap() const {                                                     \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const CMessageMap* theClass::GetThisMessageMap() {                                                       \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        using TheBaseClass = baseClass;                                                                      \
        static const MessageMapEntry entries[] = {

// The blank entry ends the table and also keeps the array from being empty when a map has no
// entries. The base's function is stored, not called, so building this map doesn't build the
// base's.
#define END_MESSAGE_MAP()                                                                                    \
    MessageMapEntry {}                                                                                       \
    }                                                                                                        \
    ;                                                                                                        \
    static const CMessageMap map{&TheBaseClass::GetThisMessageMap, entries};                                 \
    return &map;                                                                                             \
    }

// Commands (menus, buttons) and control notifications sent as WM_COMMAND.
#define ON_COMMAND(id, fn) MessageMapEntry{WM_COMMAND, 0, UINT(id), UINT(id), &message_map_detail::Plain<fn>},
// Entry macros bring their own trailing comma, so they are written one after another without
// separators; a semicolon between them would break the array.
#define ON_COMMAND_RANGE(first, last, fn)                                                                    \
    MessageMapEntry{WM_COMMAND, 0, UINT(first), UINT(last), &message_map_detail::WithId<fn>},
// The code must match as well as the id, so one control can have a separate entry for each
// notification.
#define ON_CONTROL(code, id, fn)                                                                             \
    MessageMapEntry{WM_COMMAND, UINT(code), UINT(id), UINT(id), &message_map_detail::Plain<fn>},
#define ON_CONTROL_RANGE(code, first, last, fn)                                                              \
    MessageMapEntry{WM_COMMAND, UINT(code), UINT(first), UINT(last), &message_map_detail::WithId<fn>},
// The shorthands from here to ON_STN_CLICKED fix only the notification code; their handlers take
// no arguments.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)

// Notifications sent as WM_NOTIFY; handlers take (NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, fn)                                                                              \
    MessageMapEntry{WM_NOTIFY, UINT(code), UINT(id), UINT(id), &message_map_detail::Notify<fn>},
// The cast to UINT matters for negative notification codes, which brace initialisation would
// otherwise reject as narrowing.
#define ON_NOTIFY_RANGE(code, first, last, fn)                                                               \
    MessageMapEntry{WM_NOTIFY, UINT(code), UINT(first), UINT(last), &message_map_detail::NotifyWithId<fn>},

// Any message by number (application messages from WM_USER); handler LRESULT (WPARAM, LPARAM).
#define ON_MESSAGE(message, fn) MessageMapEntry{UINT(message), 0, 0, 0, &message_map_detail::Message<fn>},

// Window messages with their usual handler names and arguments.
#define ON_WM_HSCROLL()                                                                                      \
    MessageMapEntry{WM_HSCROLL, 0, 0, 0, &message_map_detail::Scroll<&ThisClass::OnHScroll>},
// Macros of this family take no arguments: the handler's name is fixed, and the class must have a
// member of that name whose parameters fit the thunk.
#define ON_WM_VSCROLL()                                                                                      \
    MessageMapEntry{WM_VSCROLL, 0, 0, 0, &message_map_detail::Scroll<&ThisClass::OnVScroll>},
#define ON_WM_PAINT() MessageMapEntry{WM_PAINT, 0, 0, 0, &message_map_detail::Plain<&ThisClass::OnPaint>},
#define ON_WM_CLOSE() MessageMapEntry{WM_CLOSE, 0, 0, 0, &message_map_detail::Plain<&ThisClass::OnClose>},
#define ON_WM_DESTROY()                                                                                      \
    MessageMapEntry{WM_DESTROY, 0, 0, 0, &message_map_detail::Plain<&ThisClass::OnDestroy>},
#define ON_WM_TIMER() MessageMapEntry{WM_TIMER, 0, 0, 0, &message_map_detail::Timer<&ThisClass::OnTimer>},
#define ON_WM_SIZE() MessageMapEntry{WM_SIZE, 0, 0, 0, &message_map_detail::Size<&ThisClass::OnSize>},
#define ON_WM_SHOWWINDOW()                                                                                   \
    MessageMapEntry{WM_SHOWWINDOW, 0, 0, 0, &message_map_detail::ShowWindow<&ThisClass::OnShowWindow>},
#define ON_WM_ERASEBKGND()                                                                                   \
    MessageMapEntry{WM_ERASEBKGND, 0, 0, 0, &message_map_detail::EraseBackground<&ThisClass::OnEraseBkgnd>},
#define ON_WM_CONTEXTMENU()                                                                                  \
    MessageMapEntry{WM_CONTEXTMENU, 0, 0, 0, &message_map_detail::ContextMenu<&ThisClass::OnContextMenu>},
#define ON_WM_LBUTTONDOWN()                                                                                  \
    MessageMapEntry{WM_LBUTTONDOWN, 0, 0, 0, &message_map_detail::Mouse<&ThisClass::OnLButtonDown>},
#define ON_WM_LBUTTONUP()                                                                                    \
    MessageMapEntry{WM_LBUTTONUP, 0, 0, 0, &message_map_detail::Mouse<&ThisClass::OnLButtonUp>},
#define ON_WM_LBUTTONDBLCLK()                                                                                \
    MessageMapEntry{WM_LBUTTONDBLCLK, 0, 0, 0, &message_map_detail::Mouse<&ThisClass::OnLButtonDblClk>},
#define ON_WM_RBUTTONDOWN()                                                                                  \
    MessageMapEntry{WM_RBUTTONDOWN, 0, 0, 0, &message_map_detail::Mouse<&ThisClass::OnRButtonDown>},
#define ON_WM_RBUTTONUP()                                                                                    \
    MessageMapEntry{WM_RBUTTONUP, 0, 0, 0, &message_map_detail::Mouse<&ThisClass::OnRButtonUp>},
#define ON_WM_MOUSEMOVE()                                                                                    \
    MessageMapEntry{WM_MOUSEMOVE, 0, 0, 0, &message_map_detail::Mouse<&ThisClass::OnMouseMove>},
#define ON_WM_MOUSEWHEEL()                                                                                   \
    MessageMapEntry{WM_MOUSEWHEEL, 0, 0, 0, &message_map_detail::MouseWheel<&ThisClass::OnMouseWheel>},
#define ON_WM_MOUSELEAVE()                                                                                   \
    MessageMapEntry{WM_MOUSELEAVE, 0, 0, 0, &message_map_detail::Plain<&ThisClass::OnMouseLeave>},
#define ON_WM_CTLCOLOR()                                                                                     \
    MessageMapEntry{WM_CTLCOLOR, 0, 0, 0, &message_map_detail::CtlColor<&ThisClass::OnCtlColor>},
// The handler is called CtlColor here, without the On prefix, and takes only the DC and the kind.
#define ON_WM_CTLCOLOR_REFLECT()                                                                             \
    MessageMapEntry{WM_REFLECT_CTLCOLOR, 0, 0, 0, &message_map_detail::CtlColorReflect<&ThisClass::CtlColor>},
#define ON_WM_KEYDOWN() MessageMapEntry{WM_KEYDOWN, 0, 0, 0, &message_map_detail::Key<&ThisClass::OnKeyDown>},
#define ON_WM_KEYUP() MessageMapEntry{WM_KEYUP, 0, 0, 0, &message_map_detail::Key<&ThisClass::OnKeyUp>},
// Shares the key thunk, but the first argument is a character and not a key code.
#define ON_WM_CHAR() MessageMapEntry{WM_CHAR, 0, 0, 0, &message_map_detail::Key<&ThisClass::OnChar>},
