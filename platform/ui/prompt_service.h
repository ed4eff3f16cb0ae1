// The prompt service: every message box of the program goes through it. A box asked for on a
// worker is shown on the user-interface thread while the worker waits; the user-interface thread
// keeps serving such requests while it waits for a worker with WaitServingPrompts. Tests put a
// scripted presenter in place of the Qt boxes.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/thread.h"
#include "platform/ui/ui_types.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// Buttons, icons and default button of a message box.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_DEFBUTTON1 = 0x0;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFMASK = 0xF00;
constexpr UINT MB_APPLMODAL = 0x0;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

// One message box: text and caption in code page 932, the MB_ flags, the owner window (0: none).
struct PromptRequest {
    CString text;
    CString caption;
    UINT type = MB_OK;
    HWND owner = 0;
};

// Shows a message box and answers the button chosen (IDOK, IDCANCEL, IDYES, IDNO, ...). Always
// called on the user-interface thread when a Qt application exists.
class IPromptPresenter {
public:
    virtual ~IPromptPresenter() = default;
    virtual int Present(const PromptRequest& request) = 0;
};

class CPromptService {
public:
    static CPromptService& Get();

    // Shows the box and answers the button chosen. Without a presenter and without a Qt application
    // nobody can answer, and the box answers as if closed without a choice (DismissAnswer).
    int Ask(const char* text, const char* caption, UINT type, HWND owner = 0);

    // The caption of boxes that name none (code page 932).
    static const char* ProgramName();

    // Puts a presenter in place of the Qt message boxes (null: back to them); answers the one before.
    IPromptPresenter* SetPresenter(IPromptPresenter* presenter);

    // Shows the boxes that workers wait for; the count shown. User-interface thread only.
    int ServePending();

    // Waits until a worker asks for a box or the time passes.
    void WaitForRequest(DWORD timeoutMs);

    // The answer of a box closed without a choice: IDOK for MB_OK, IDNO for MB_YESNO, IDABORT for
    // MB_ABORTRETRYIGNORE, IDCANCEL for the others.
    static int DismissAnswer(UINT type) {
        switch (type & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDCANCEL;
        }
    }

private:
    CPromptService() = default;

    struct Pending {
        PromptRequest request;
        int answer = 0;
        bool answered = false;
    };

    int Present(const PromptRequest& request);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending*> queue_;
    IPromptPresenter* presenter_ = nullptr;
};

// The class-library form: a box with the program's name as caption.
int AfxMessageBox(const char* text, UINT type = MB_OK);

// Waits on the user-interface thread for a thread of the layer (as WaitForSingleObject does) and
// shows the boxes its workers ask for meanwhile, so that a worker waiting for an answer never
// holds up a bounded wait for that worker. WAIT_OBJECT_0 or WAIT_TIMEOUT (WAIT_FAILED without a thread).
DWORD WaitServingPrompts(const CWinThread& thread, DWORD timeoutMs);
// The same for any condition: true once ready() holds, false when the time passed first.
bool WaitServingPrompts(const std::function<bool()>& ready, DWORD timeoutMs);
