// Drag and drop: drops from the desktop (WM_DROPFILES with an HDROP, text to
// the drop target under the pointer) and the OLE-shaped drag loop between
// the program's windows.
//
// The drag loop reads every message itself, as the system's does: mouse moves
// find the window under the pointer and the nearest ancestor with a
// registered target (OnDragEnter when the target changes, OnDragOver while it
// stays, OnDragLeave when the pointer leaves it), the release of the left
// button drops, Escape cancels; other messages are dispatched as usual.
#include "platform/dragdrop.h"

#include "platform/resource.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace plat {

namespace {

// The object behind an HDROP. DropFiles allocates it, it travels in the wParam of WM_DROPFILES,
// the Drag* queries read it and DragFinish deletes it. m_point is in the receiving window's client
// coordinates, and m_inClient says whether it lay inside that window's client rectangle.
struct TDrop {
    std::vector<std::u16string> m_files;
    POINT m_point{0, 0};
    bool m_inClient = true;
};

// Allocated on the heap and never freed, so the lock can still be taken while static objects are
// being destroyed.
std::mutex& TargetMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Maps each registered window to its target. It is guarded by TargetMutex and is never destroyed
// either.
std::map<HWND, COleDropTarget*>& Targets() {
    static auto* t = new std::map<HWND, COleDropTarget*>;
    return *t;
}

// The lock is released before the pointer is returned, so callers invoke the target's handlers
// without holding it.
COleDropTarget* TargetOf(HWND hwnd) {
    std::lock_guard lock(TargetMutex());
    auto it = Targets().find(hwnd);
    return it == Targets().end() ? nullptr : it->second;
}

// The window under a screen point that has a drop target, or null.
HWND TargetWindow(POINT screen) {
    // Walks from the deepest window up through parents while the window has WS_CHILD; a top-level
    // window ends the walk. A disabled window with a target is passed over, and the walk goes on
    // to its parent.
    for (HWND h = WindowFromPoint(screen); h;
         h = (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr)
        if (TargetOf(h) && IsWindowEnabled(h))
            return h;
    return nullptr;
}

// Builds MK_* flags from the live key state; GetAsyncKeyState is negative while a key is down.
DWORD KeyState() {
    DWORD k = 0;
    if (GetAsyncKeyState(VK_LBUTTON) < 0)
        k |= MK_LBUTTON;
    if (GetAsyncKeyState(VK_RBUTTON) < 0)
        k |= MK_RBUTTON;
    if (GetAsyncKeyState(VK_SHIFT) < 0)
        k |= MK_SHIFT;
    if (GetAsyncKeyState(VK_CONTROL) < 0)
        k |= MK_CONTROL;
    return k;
}

POINT ClientPointOf(HWND hwnd, POINT screen) {
    ScreenToClient(hwnd, &screen);
    return screen;
}

// The UTF-16 units are copied as they lie in memory, plus a two-byte zero: "ab" gives 6 bytes.
std::vector<BYTE> TextBytes(const std::u16string& text) {
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    return bytes;
}

} // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                      accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~WS_EX_ACCEPTFILES));
}

// count includes the terminator: with count 4 and "file.txt", only "fil" is copied and 3 is
// returned. An index past the end gives 0.
UINT DragQueryFileW(HDROP drop, UINT index, WCHAR* file, UINT count) {
    const auto* d = reinterpret_cast<const TDrop*>(drop);
    if (!d)
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(d->m_files.size());
    if (index >= d->m_files.size())
        return 0;
    const std::u16string& f = d->m_files[index];
    // Without a buffer the length excludes the terminator, so the caller must allow one more
    // element.
    if (!file || count == 0)
        return static_cast<UINT>(f.size());
    const std::size_t n = std::min<std::size_t>(f.size(), count - 1);
    std::copy_n(f.begin(), n, file);
    file[n] = 0;
    return static_cast<UINT>(n);
}

// The point is written even when the drop fell outside the client area.
BOOL DragQueryPoint(HDROP drop, POINT* point) {
    const auto* d = reinterpret_cast<const TDrop*>(drop);
    if (!d || !point)
        return 0;
    *point = d->m_point;
    return d->m_inClient ? 1 : 0;
}

// Called once for each HDROP received; the handle must not be used afterwards.
void DragFinish(HDROP drop) {
    delete reinterpret_cast<TDrop*>(drop);
}

HGLOBAL COleDataObject::GetGlobalData(UINT format) const {
    auto it = m_data.find(format);
    if (it == m_data.end())
        return nullptr;
    // At least one byte is allocated, so empty data still yields a handle.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::max<std::size_t>(1, it->second.size()));
    if (void* p = GlobalLock(h)) {
        std::memcpy(p, it->second.data(), it->second.size());
        GlobalUnlock(h);
    }
    return h;
}

std::u16string COleDataObject::Text() const {
    std::u16string text;
    if (auto it = m_data.find(CF_UNICODETEXT); it != m_data.end()) {
        // Reads little-endian byte pairs and stops at the first zero unit; an odd trailing byte is
        // ignored.
        for (std::size_t i = 0; i + 1 < it->second.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(it->second[i] | (it->second[i + 1] << 8));
            if (!c)
                break;
            text += c;
        }
    } else if (auto a = m_data.find(CF_TEXT); a != m_data.end()) {
        for (BYTE b : a->second) {
            if (!b)
                break;
            // Bytes of 0x80 and above become '?', so only ASCII text survives.
            text += b < 0x80 ? static_cast<char16_t>(b) : u'?';
        }
    }
    return text;
}

// Revoking here keeps the map from pointing at a destroyed target.
COleDropTarget::~COleDropTarget() {
    Revoke();
}

BOOL COleDropTarget::Register(CWnd* wnd) {
    if (!wnd || !IsWindow(wnd->GetSafeHwnd()))
        return 0;
    std::lock_guard lock(TargetMutex());
    // A second registration for the same window fails and leaves the first one in place.
    if (Targets().count(wnd->GetSafeHwnd()))
        return 0;
    Targets()[wnd->GetSafeHwnd()] = this;
    m_pWnd = wnd;
    return 1;
}

// Erases every entry that points at this target, not only the one for m_pWnd.
void COleDropTarget::Revoke() {
    std::lock_guard lock(TargetMutex());
    for (auto it = Targets().begin(); it != Targets().end();)
        it = it->second == this ? Targets().erase(it) : std::next(it);
    m_pWnd = nullptr;
}

// The default handlers refuse every drop; a subclass overrides them to accept one.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, POINT) {
    return DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, POINT) {
    return DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd*) {}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, POINT) {
    return 0;
}

// Copies GlobalSize bytes and then frees the block, so the caller must neither use nor free it
// afterwards. A null block is ignored and keeps any earlier data for that format.
void COleDataSource::CacheGlobalData(UINT format, HGLOBAL block) {
    if (!block)
        return;
    const auto* p = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> bytes(p, p + GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);
    m_data.SetData(format, std::move(bytes));
}

DROPEFFECT COleDataSource::DoDragDrop(DROPEFFECT allowed) {
    HWND over = nullptr; // the window whose target the pointer is over
    DROPEFFECT effect = DROPEFFECT_NONE;
    // Tells the current target the pointer has left, then clears both the target and the effect.
    auto leave = [&] {
        if (COleDropTarget* t = over ? TargetOf(over) : nullptr)
            t->OnDragLeave(CWnd::FromHandlePermanent(over));
        over = nullptr;
        effect = DROPEFFECT_NONE;
    };
    // Each answer is masked by allowed: a target returning COPY|MOVE when only COPY is allowed
    // yields COPY. A zero effect shows the no-entry cursor.
    auto move = [&](POINT screen) {
        const HWND now = TargetWindow(screen);
        if (now != over) {
            leave();
            over = now;
            if (COleDropTarget* t = over ? TargetOf(over) : nullptr)
                effect = t->OnDragEnter(CWnd::FromHandlePermanent(over), &m_data, KeyState(),
                                        ClientPointOf(over, screen)) &
                         allowed;
        } else if (COleDropTarget* t = over ? TargetOf(over) : nullptr) {
            effect = t->OnDragOver(CWnd::FromHandlePermanent(over), &m_data, KeyState(),
                                   ClientPointOf(over, screen)) &
                     allowed;
        }
        SetCursor(LoadCursorW(nullptr, effect ? IDC_ARROW : IDC_NO));
    };
    const CNestedLoop nested;
    for (;;) {
        MSG msg;
        // WM_QUIT cancels the drag, and the quit is posted again so the outer loop sees it too.
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            leave();
            return DROPEFFECT_NONE;
        }
        // Client mouse messages carry client coordinates and are converted to screen coordinates;
        // non-client ones already carry screen coordinates.
        const bool client = msg.message >= WM_MOUSEMOVE && msg.message <= WM_MBUTTONUP;
        const bool nonClient = msg.message >= WM_NCMOUSEMOVE && msg.message <= 0x00A9;
        if (client || nonClient) {
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            if (client && msg.hwnd)
                ClientToScreen(msg.hwnd, &p);
            const bool release = msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP;
            // The release drops where the pointer is; it is no move over the target.
            if (!release || TargetWindow(p) != over)
                move(p);
            // Only the left-button release ends the drag. Every other mouse message in these
            // ranges is consumed here and never dispatched.
            if (release) {
                if (over && effect) {
                    COleDropTarget* t = TargetOf(over);
                    const HWND target = over;
                    // over is cleared before OnDrop, so no OnDragLeave follows the drop. If OnDrop
                    // returns FALSE, the result is DROPEFFECT_NONE.
                    over = nullptr;
                    if (t && t->OnDrop(CWnd::FromHandlePermanent(target), &m_data, effect,
                                       ClientPointOf(target, p)))
                        return effect;
                    return DROPEFFECT_NONE;
                }
                leave();
                return DROPEFFECT_NONE;
            }
            continue;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            leave();
            return DROPEFFECT_NONE;
        }
        // Other key messages are swallowed, so the windows under the drag see no typing.
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

namespace input {

void DropFiles(const std::vector<std::u16string>& files, POINT screen) {
    if (files.empty())
        return;
    // The first enabled window from the pointer upward that has WS_EX_ACCEPTFILES gets the drop as
    // a posted message. The receiver then owns the TDrop and frees it with DragFinish; if posting
    // fails, it is deleted here.
    for (HWND h = WindowFromPoint(screen); h;
         h = (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr) {
        if (!(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) || !IsWindowEnabled(h))
            continue;
        auto* drop = new TDrop;
        drop->m_files = files;
        drop->m_point = ClientPointOf(h, screen);
        RECT c;
        GetClientRect(h, &c);
        drop->m_inClient = PtInRect(&c, drop->m_point) != 0;
        if (!PostMessageW(h, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0))
            delete drop;
        return;
    }
    // No window takes files: a drop target that takes text gets the paths, one a line.
    std::u16string lines;
    // {"a", "b"} becomes "a\r\nb".
    for (const std::u16string& f : files)
        lines += (lines.empty() ? u"" : u"\r\n") + f;
    DropText(lines, screen);
}

// A one-shot drag: OnDragEnter and then OnDrop, with key state 0 and no OnDragOver in between.
void DropText(const std::u16string& text, POINT screen) {
    const HWND h = TargetWindow(screen);
    COleDropTarget* t = h ? TargetOf(h) : nullptr;
    if (!t)
        return;
    COleDataObject data;
    data.SetData(CF_UNICODETEXT, TextBytes(text));
    CWnd* wnd = CWnd::FromHandlePermanent(h);
    const POINT p = ClientPointOf(h, screen);
    const DROPEFFECT effect = t->OnDragEnter(wnd, &data, 0, p);
    if (effect == DROPEFFECT_NONE) {
        t->OnDragLeave(wnd);
        return;
    }
    // COPY is chosen whenever it is offered, otherwise the returned effect as it is: COPY|MOVE
    // gives COPY, and MOVE stays MOVE.
    t->OnDrop(wnd, &data, effect & DROPEFFECT_COPY ? DROPEFFECT_COPY : effect, p);
}

} // namespace input

} // namespace plat
