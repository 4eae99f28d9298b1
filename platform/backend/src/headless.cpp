// The headless back-end: a virtual screen in memory. Windows need no native
// counterpart; their surfaces are the picture. It keeps the message-box answer
// queue and log of the test interface, and models another program owning the
// desktop's clipboard, which may change its text without telling.
#include "platform/backend.h"
#include "platform/headless.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace plat {

namespace {

struct CHeadlessState {
    std::mutex m_mutex;
    SIZE m_screen{1024, 768};
    RECT m_frame{0, 0, 0, 0};     // extents of the frame around framed windows
    std::optional<RECT> m_work;   // the work area; the whole screen when unset
    std::vector<HWND> m_stacking; // shown top-level windows, top first
    std::map<HWND, std::pair<SIZE, SIZE>> m_limits;
    std::map<HWND, bool> m_maximized; // as the layer last told
    std::deque<int> m_answers;
    std::vector<headless::TMessageBoxRecord> m_log;
    // Another program's hold on the desktop's clipboard (none while the process owns it).
    bool m_outsideOwns = false;
    std::u16string m_outsideText;
};

CHeadlessState& HS() {
    static CHeadlessState* s = new CHeadlessState;
    return *s;
}

class CHeadless final : public IBackend {
public:
    const char* Name() const override { return "headless"; }
    SIZE ScreenSize() const override {
        std::lock_guard lock(HS().m_mutex);
        return HS().m_screen;
    }
    DWORD PollInterval() const override { return INFINITE; }
    void Pump() override {}
    void OnCreate(HWND hwnd, const RECT&, const std::u16string&, const TWindowDesc& desc) override {
        m_desc[hwnd] = desc;
    }
    // The keyboard follows activation as a desktop gives it: a pop-up menu or tip never takes
    // it, and a window that goes or is hidden hands it to the next shown window that can take it.
    void OnDestroy(HWND hwnd) override {
        LoseKeyboard(hwnd);
        m_desc.erase(hwnd);
        std::lock_guard lock(HS().m_mutex);
        HS().m_limits.erase(hwnd);
        HS().m_maximized.erase(hwnd);
    }
    void OnShow(HWND hwnd, bool visible) override {
        if (!visible)
            LoseKeyboard(hwnd);
    }
    void OnPlace(HWND, const RECT&) override {}
    void OnMaximize(HWND hwnd, bool maximized) override {
        std::lock_guard lock(HS().m_mutex);
        HS().m_maximized[hwnd] = maximized;
    }
    void OnCaption(HWND, const std::u16string&) override {}
    void OnActivate(HWND hwnd) override {
        if (TakesKeyboard(hwnd))
            m_keyboard = hwnd;
    }
    HWND KeyboardWindow() override { return m_keyboard; }
    void Restack(const std::vector<HWND>& shownTopFirst) override {
        std::lock_guard lock(HS().m_mutex);
        HS().m_stacking = shownTopFirst;
    }
    void OnLimits(HWND hwnd, SIZE minimum, SIZE maximum) override {
        std::lock_guard lock(HS().m_mutex);
        HS().m_limits[hwnd] = {minimum, maximum};
    }
    RECT FrameExtents(HWND hwnd) override {
        auto it = m_desc.find(hwnd);
        if (hwnd && (it == m_desc.end() || !it->second.m_decorated || !Framed(it->second.m_kind)))
            return RECT{0, 0, 0, 0};
        std::lock_guard lock(HS().m_mutex);
        return HS().m_frame;
    }
    RECT WorkArea() override {
        std::lock_guard lock(HS().m_mutex);
        return HS().m_work ? *HS().m_work : RECT{0, 0, HS().m_screen.cx, HS().m_screen.cy};
    }
    void Present(HWND, const std::uint32_t*, int, int) override {}
    bool ReadBack(HWND hwnd, TImage& image) override { return headless::ReadWindow(hwnd, image); }
    void SetSystemClipboardText(const std::u16string&) override {
        std::lock_guard lock(HS().m_mutex);
        HS().m_outsideOwns = false;
    }
    void SetCursorShape(std::uintptr_t) override {}
    void TextInput(bool) override {}
    bool SystemClipboardText(std::u16string& out) override {
        std::lock_guard lock(HS().m_mutex);
        if (!HS().m_outsideOwns || HS().m_outsideText.empty())
            return false;
        out = HS().m_outsideText;
        return true;
    }

private:
    static bool Framed(EWindowKind kind) {
        return kind == EWindowKind::Normal || kind == EWindowKind::Dialog;
    }
    bool TakesKeyboard(HWND hwnd) const {
        auto it = m_desc.find(hwnd);
        return it != m_desc.end() && Framed(it->second.m_kind);
    }
    void LoseKeyboard(HWND hwnd) {
        if (m_keyboard != hwnd)
            return;
        m_keyboard = nullptr;
        std::vector<HWND> order;
        {
            std::lock_guard lock(HS().m_mutex);
            order = HS().m_stacking;
        }
        for (HWND h : order)
            if (h != hwnd && TakesKeyboard(h)) {
                m_keyboard = h;
                break;
            }
    }
    HWND m_keyboard = nullptr;
    std::map<HWND, TWindowDesc> m_desc;
};

} // namespace

namespace detail {
IBackend* MakeHeadless() {
    return new CHeadless;
}
} // namespace detail

namespace headless {

void SetScreenSize(int width, int height) {
    std::lock_guard lock(HS().m_mutex);
    HS().m_screen = SIZE{width > 0 ? width : 1, height > 0 ? height : 1};
}

void SetClipboardTextFromOutside(std::u16string_view text) {
    {
        std::lock_guard lock(HS().m_mutex);
        HS().m_outsideOwns = true;
        HS().m_outsideText = text;
    }
    input::ClipboardChanged();
}

void ChangeOutsideClipboardTextSilently(std::u16string_view text) {
    std::lock_guard lock(HS().m_mutex);
    if (HS().m_outsideOwns)
        HS().m_outsideText = text;
}

void SetFrameExtents(int left, int top, int right, int bottom) {
    std::lock_guard lock(HS().m_mutex);
    HS().m_frame = RECT{left, top, right, bottom};
}

void SetWorkArea(const RECT* area) {
    std::lock_guard lock(HS().m_mutex);
    HS().m_work = area ? std::optional<RECT>(*area) : std::nullopt;
}

CDesktopShape::CDesktopShape(const RECT& frame, const RECT& work) {
    SetFrameExtents(frame.left, frame.top, frame.right, frame.bottom);
    SetWorkArea(&work);
}

CDesktopShape::~CDesktopShape() {
    SetFrameExtents(0, 0, 0, 0);
    SetWorkArea(nullptr);
}

std::vector<HWND> StackingOrder() {
    std::lock_guard lock(HS().m_mutex);
    return HS().m_stacking;
}

bool SizeLimits(HWND hwnd, SIZE* minimum, SIZE* maximum) {
    std::lock_guard lock(HS().m_mutex);
    auto it = HS().m_limits.find(hwnd);
    if (it == HS().m_limits.end())
        return false;
    if (minimum)
        *minimum = it->second.first;
    if (maximum)
        *maximum = it->second.second;
    return true;
}

bool Maximized(HWND hwnd) {
    std::lock_guard lock(HS().m_mutex);
    auto it = HS().m_maximized.find(hwnd);
    return it != HS().m_maximized.end() && it->second;
}

void MaximizeFromDesktop(HWND hwnd, bool maximized) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(hwnd, &placement))
        return;
    // A window manager restores a window to its place before the maximise, the manager's own or
    // the program's: the layer's normal rectangle.
    RECT to = placement.rcNormalPosition;
    if (maximized) {
        const RECT work = Backend().WorkArea();
        const RECT frame = Backend().FrameExtents(hwnd);
        to = RECT{work.left + frame.left, work.top + frame.top, work.right - frame.right,
                  work.bottom - frame.bottom};
    }
    {
        std::lock_guard lock(HS().m_mutex);
        HS().m_maximized[hwnd] = maximized;
    }
    input::ShowState(hwnd, maximized, to);
}

void AnswerMessageBoxes(std::vector<int> answers) {
    std::lock_guard lock(HS().m_mutex);
    HS().m_answers.insert(HS().m_answers.end(), answers.begin(), answers.end());
}

std::vector<TMessageBoxRecord> MessageBoxLog() {
    std::lock_guard lock(HS().m_mutex);
    return HS().m_log;
}

void ClearMessageBoxLog() {
    std::lock_guard lock(HS().m_mutex);
    HS().m_log.clear();
}

} // namespace headless

namespace detail {

bool TakeMessageBoxAnswer(int& answer) {
    std::lock_guard lock(HS().m_mutex);
    if (HS().m_answers.empty())
        return false;
    answer = HS().m_answers.front();
    HS().m_answers.pop_front();
    return true;
}

void LogMessageBox(const headless::TMessageBoxRecord& record) {
    std::lock_guard lock(HS().m_mutex);
    HS().m_log.push_back(record);
}

} // namespace detail

} // namespace plat
