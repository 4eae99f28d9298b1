// Message dispatch and translation, modal and nested loops, accelerators,
// and the window system's part in message retrieval.
#include "winstate.h"
#include "platform/backend.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "../../src/queues.h"

#include <algorithm>
#include <memory>

namespace plat {

bool PaintMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi);
bool TimerMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove);
DWORD TimerWaitMs();
bool IsTimerProc(TIMERPROC proc);

using namespace win;

namespace {
// How many loops of boxes, menus and drags run on the thread, one inside another.
thread_local int t_nestedLoops = 0;
} // namespace

namespace detail {

// A pending paint wins over a timer. Only the timer path is given the remove flag, because
// WM_PAINT is built from the update region, and the region stays until it is validated.
bool SynthesizeMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
    return PaintMessage(msg, hwnd, lo, hi) || TimerMessage(msg, hwnd, lo, hi, remove);
}

// The back-end's poll interval shortens the wait only on the back-end thread, the only thread
// where PumpBackend does any work.
DWORD NextWakeMs() {
    DWORD wait = TimerWaitMs();
    CState& s = State();
    if (s.m_backendThread && s.m_backendThread == GetCurrentThreadId())
        wait = std::min(wait, Backend().PollInterval());
    return wait;
}

void PumpBackend() {
    CState& s = State();
    if (!s.m_backendThread || s.m_backendThread != GetCurrentThreadId())
        return;
    // Drawn surfaces are handed over before the back-end is pumped.
    PresentDirty();
    Backend().Pump();
}

} // namespace detail

// A WM_TIMER that carries a procedure calls it with the current tick count and never reaches the
// window procedure. Messages for windows owned by another thread, or unknown to Find, return 0
// without being dispatched.
LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        // Only a procedure a live timer was set with is called: a forged lParam is ignored.
        if (IsTimerProc(proc))
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    auto w = Find(msg->hwnd);
    if (!w || w->m_thread != GetCurrentThreadId())
        return 0;
    return detail::CallWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Counts per thread, so the depth rises and falls with the scope of each loop object.
CNestedLoop::CNestedLoop() {
    ++t_nestedLoops;
}

CNestedLoop::~CNestedLoop() {
    --t_nestedLoops;
}

int NestedLoopDepth() {
    return t_nestedLoops;
}

// The boxes are collected under the lock and ended without it. Only boxes whose loop runs on this
// thread and has not yet ended are chosen; each loop stops when it next checks.
void EndModalLoops(INT_PTR result) {
    std::vector<HWND> modal;
    {
        CState& s = State();
        std::lock_guard lock(s.m_mutex);
        for (const auto& [hwnd, w] : s.m_windows)
            if (w->m_modal && !w->m_ended && w->m_thread == GetCurrentThreadId())
                modal.push_back(hwnd);
    }
    for (HWND hwnd : modal)
        EndDialog(hwnd, result);
}

// Only Backspace, Tab, Return, Escape and Ctrl+letter without Alt produce characters here.
// Example: Ctrl+C gives 'C' - 'A' + 1 = 3. Other text arrives through input::Char. The modifier
// state is the one as of retrieved messages.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    WPARAM ch = 0;
    switch (msg->wParam) {
    case VK_BACK:
        ch = 8;
        break;
    case VK_TAB:
        ch = 9;
        break;
    case VK_RETURN:
        ch = 13;
        break;
    case VK_ESCAPE:
        ch = 27;
        break;
    default:
        if (ctrl && !alt && msg->wParam >= 'A' && msg->wParam <= 'Z')
            ch = msg->wParam - 'A' + 1;
        break;
    }
    if (!ch)
        return 0;
    return detail::PostFront(GetCurrentThreadId(), msg->hwnd,
                             msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam);
}

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
    if (!entries || count <= 0)
        return nullptr;
    // The handle is the heap vector itself; DestroyAcceleratorTable deletes it.
    auto* table = new std::vector<ACCEL>(entries, entries + count);
    return reinterpret_cast<HACCEL>(table);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    delete reinterpret_cast<std::vector<ACCEL>*>(table);
    return table ? 1 : 0;
}

// Only virtual-key entries count, and the modifiers must match exactly, so a Ctrl+S entry does not
// fire for Ctrl+Shift+S. The first match sends WM_COMMAND with high word 1 to hwnd, not to the
// window the key went to.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, const MSG* msg) {
    if (!hwnd || !table || !msg)
        return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : *reinterpret_cast<const std::vector<ACCEL>*>(table)) {
        if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam)
            continue;
        if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl ||
            ((a.fVirt & FALT) != 0) != alt)
            continue;
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

namespace {

// One loop step shared by the modal and nested loops; false when WM_QUIT came.
bool LoopStep(HWND owner, WPARAM msgf, HWND source, bool& idleSent,
              const std::function<BOOL(MSG*)>& preTranslate) {
    MSG msg;
    // WM_ENTERIDLE goes out once for each spell of empty queue. The step returns right away so
    // that the caller checks its end condition again after the owner's handler has run.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!idleSent && owner && IsWindow(owner)) {
            idleSent = true;
            SendMessageW(owner, WM_ENTERIDLE, msgf, reinterpret_cast<LPARAM>(source));
            return true;
        }
    }
    // WM_QUIT is posted again so that the outer loop also sees it and stops.
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    // Every processed message, timers and paints included, lets the next empty
    // queue send WM_ENTERIDLE again (a box whose only traffic is a timer keeps
    // telling its owner that it idles).
    idleSent = false;
    if (preTranslate && preTranslate(&msg))
        return true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

} // namespace

// The owner is disabled only if it was enabled, and enabled again only in that case. The result is
// -1 when the box is unknown, is destroyed during the loop, or a WM_QUIT arrives. Afterwards the
// owner is reactivated and the box is hidden but not destroyed.
INT_PTR RunModalLoop(HWND hwnd, const std::function<BOOL(MSG*)>& preTranslate) {
    auto w = Find(hwnd);
    if (!w)
        return -1;
    // EndDialog during WM_INITDIALOG (before the loop): the box is never shown.
    if (w->m_ended)
        return w->m_result;
    const HWND owner = GetWindow(hwnd, GW_OWNER);
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, 0);
    w->m_modal = true;
    const CNestedLoop nested;
    if (!IsWindowVisible(hwnd))
        ShowWindow(hwnd, SW_SHOW);
    else
        SetActiveWindow(hwnd);
    bool idleSent = false;
    INT_PTR result = -1;
    for (;;) {
        auto cur = Find(hwnd);
        if (!cur)
            break;
        if (cur->m_ended) {
            result = cur->m_result;
            break;
        }
        // The ended flag is checked before every step, so EndDialog called from any handler stops
        // the loop after that message.
        if (!LoopStep(owner, MSGF_DIALOGBOX, hwnd, idleSent, preTranslate))
            break;
    }
    if (auto cur = Find(hwnd))
        cur->m_modal = false;
    if (ownerWasEnabled && IsWindow(owner))
        EnableWindow(owner, 1);
    if (owner && IsWindow(owner))
        SetActiveWindow(owner);
    if (IsWindow(hwnd))
        ShowWindow(hwnd, SW_HIDE);
    return result;
}

BOOL EndDialog(HWND hwnd, INT_PTR result) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    // Only marks the box as ended; the loop notices this on its next check.
    w->m_ended = true;
    w->m_result = result;
    PostMessageW(hwnd, WM_NULL, 0, 0); // wakes the loop if it waits
    return 1;
}

// done is checked before each step; the result is 0 when WM_QUIT stops the loop early.
BOOL RunNestedLoop(HWND owner, WPARAM msgf, HWND source, const std::function<bool()>& done) {
    const CNestedLoop nested;
    bool idleSent = false;
    while (!done())
        if (!LoopStep(owner, msgf, source, idleSent, {}))
            return 0;
    return 1;
}

void PumpMessages() {
    MSG msg;
    // No more than 100000 messages per call, so handlers that keep posting cannot hold the caller
    // here forever.
    for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace plat
