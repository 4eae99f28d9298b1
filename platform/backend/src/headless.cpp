// The headless back-end: a virtual screen in memory. Windows need no native
// counterpart; their surfaces are the picture. It keeps the message-box answer
// queue and log of the test interface, and models another program owning the
// desktop's clipboard, which may change its text without telling.
#include "platform/backend.h"
#include "platform/headless.h"

#include <deque>
#include <mutex>

namespace plat {

namespace {

struct CHeadlessState {
    std::mutex m_mutex;
    SIZE m_screen{1024, 768};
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
    void OnCreate(HWND, const RECT&, const std::u16string&, DWORD) override {}
    // The keyboard follows activation as on a desktop without a window manager: a window
    // that goes or is hidden takes it along, until the layer activates another.
    void OnDestroy(HWND hwnd) override { LoseKeyboard(hwnd); }
    void OnShow(HWND hwnd, bool visible) override {
        if (!visible)
            LoseKeyboard(hwnd);
    }
    void OnPlace(HWND, const RECT&) override {}
    void OnCaption(HWND, const std::u16string&) override {}
    void OnActivate(HWND hwnd) override { m_keyboard = hwnd; }
    HWND KeyboardWindow() override { return m_keyboard; }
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
    void LoseKeyboard(HWND hwnd) {
        if (m_keyboard == hwnd)
            m_keyboard = nullptr;
    }
    HWND m_keyboard = nullptr;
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
