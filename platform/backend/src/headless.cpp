// The headless back-end: a virtual screen in memory. Windows need no native
// counterpart; their surfaces are the picture. Message boxes are answered
// from the test interface's queue (else by their default button) and logged.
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
};

CHeadlessState& HS() {
    static CHeadlessState* s = new CHeadlessState;
    return *s;
}

int DefaultAnswer(UINT type) {
    static const int first[6][3] = {{1, 1, 1}, {1, 2, 2}, {3, 4, 5},
                                    {6, 7, 2}, {6, 7, 7}, {4, 2, 2}};
    const UINT kind = type & 0xF;
    const UINT def = (type >> 8) & 0xF;
    if (kind > 5)
        return 1;
    return first[kind][def > 2 ? 0 : def];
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
    void SetSystemClipboardText(const std::u16string&) override {}
    int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption,
                   UINT type) override {
        std::lock_guard lock(HS().m_mutex);
        int answer = DefaultAnswer(type);
        if (!HS().m_answers.empty()) {
            answer = HS().m_answers.front();
            HS().m_answers.pop_front();
        }
        HS().m_log.push_back(headless::TMessageBoxRecord{owner, text, caption, type, answer});
        return answer;
    }
    void SetCursorShape(std::uintptr_t) override {}
    void TextInput(bool) override {}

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

} // namespace plat
