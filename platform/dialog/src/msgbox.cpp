// Message boxes: a modal dialog of the layer's own, made from a template in
// code, so the text and the buttons are drawn with the layer's fonts (Japanese
// included) on either back-end, like every other window.
//
// The buttons follow the type's low four bits (MB_OK ... MB_RETRYCANCEL), left
// to right as Win32 orders them; MB_DEFBUTTONn picks the default button (the
// first when there is no n-th), which has the focus, so Enter presses it.
// Escape and the close box answer Cancel when the box has one, OK for a box
// with OK alone, and nothing otherwise. Layout: the text is measured with the
// dialog's font, wrapped at five eighths of the screen's width; the buttons
// sit centred below it; the box is centred on its owner (else the screen) and
// kept on the screen. The owner's top-level window is disabled while the box
// runs, and the focus goes back where it was.
//
// Answers queued through the test interface (AnswerMessageBoxes) are taken
// here, before any window is made; with the headless back-end a box with none
// queued takes its default button at once, so unattended runs never wait.
// Every box is logged with its answer.
#include "platform/backend.h"
#include "platform/dialog.h"
#include "platform/headless.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace plat {

namespace {

constexpr int kTextId = 0xFFFF;

std::vector<int> ButtonsOf(UINT type) {
    switch (type & 0xF) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

const char16_t* Label(int id) {
    switch (id) {
    case IDCANCEL:
        return u"キャンセル";
    case IDABORT:
        return u"中止";
    case IDRETRY:
        return u"再試行";
    case IDIGNORE:
        return u"無視";
    case IDYES:
        return u"はい";
    case IDNO:
        return u"いいえ";
    default:
        return u"OK";
    }
}

std::size_t DefaultIndex(UINT type, std::size_t count) {
    const std::size_t n = (type >> 8) & 0xF;
    return n < count ? n : 0;
}

/// What Escape and the close box answer; 0 when they do nothing.
int EscapeAnswer(const std::vector<int>& buttons) {
    if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end())
        return IDCANCEL;
    return buttons.size() == 1 && buttons[0] == IDOK ? IDOK : 0;
}

struct TBox {
    std::u16string m_text;
    std::vector<int> m_buttons;
    std::size_t m_default = 0;
};

RECT DialogUnits(HWND dialog, int x, int y, int cx, int cy) {
    RECT r{x, y, x + cx, y + cy};
    MapDialogRect(dialog, &r);
    return r;
}

// Sizes the text, the buttons and the box from the text's measured extent.
void Layout(HWND dialog, const TBox& box) {
    const RECT unit = DialogUnits(dialog, 0, 0, 7, 7);     // margins
    const RECT button = DialogUnits(dialog, 0, 0, 50, 14); // one button
    const RECT gap = DialogUnits(dialog, 0, 0, 4, 4);
    const SIZE screen = ScreenSize();
    const int margin = unit.right, bw = button.right, bh = button.bottom, between = gap.right;

    RECT text{0, 0, std::max(bw, static_cast<int>(screen.cx) * 5 / 8), 0};
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    DrawTextW(dc, box.m_text.c_str(), -1, &text,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);

    const int count = static_cast<int>(box.m_buttons.size());
    const int buttonsWidth = count * bw + (count - 1) * between;
    const int width = std::max<int>(text.right, buttonsWidth) + 2 * margin;
    const int height = margin + text.bottom + margin + bh + margin;
    MoveWindow(GetDlgItem(dialog, kTextId), margin, margin, text.right + 1, text.bottom, 0);
    int x = (width - buttonsWidth) / 2;
    for (int id : box.m_buttons) {
        MoveWindow(GetDlgItem(dialog, id), x, height - margin - bh, bw, bh, 0);
        x += bw + between;
    }
    RECT around{0, 0, screen.cx, screen.cy};
    const HWND owner = GetWindow(dialog, GW_OWNER);
    if (owner && IsWindowVisible(owner))
        GetWindowRect(owner, &around);
    const int left = std::clamp<int>((around.left + around.right - width) / 2, 0,
                                     std::max(0, static_cast<int>(screen.cx) - width));
    const int top = std::clamp<int>((around.top + around.bottom - height) / 2, 0,
                                    std::max(0, static_cast<int>(screen.cy) - height));
    MoveWindow(dialog, left, top, width, height, 0);
}

INT_PTR BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        const auto& box = *reinterpret_cast<const TBox*>(lParam);
        Layout(dialog, box);
        // The default button has the focus, so Enter and Space press it.
        SendMessageW(dialog, WM_NEXTDLGCTL,
                     reinterpret_cast<WPARAM>(GetDlgItem(dialog, box.m_buttons[box.m_default])), 1);
        return 0;
    }
    case WM_COMMAND: {
        const auto* box = reinterpret_cast<const TBox*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (!box)
            return 0;
        const int id = LOWORD(wParam);
        // Escape and the close box come as IDCANCEL, also to a box without a Cancel button.
        const bool shown =
            std::find(box->m_buttons.begin(), box->m_buttons.end(), id) != box->m_buttons.end();
        const int answer = shown ? id : id == IDCANCEL ? EscapeAnswer(box->m_buttons) : 0;
        if (answer)
            EndDialog(dialog, answer);
        return 1;
    }
    default:
        return 0;
    }
}

int RunBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    TBox box;
    box.m_text = text;
    box.m_buttons = ButtonsOf(type);
    box.m_default = DefaultIndex(type, box.m_buttons.size());
    TDialogTemplate t;
    t.m_style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.m_caption = caption;
    t.m_pointSize = 9;
    t.m_face = u"ＭＳ Ｐゴシック";
    t.m_items.push_back(TDialogItemTemplate{u"Static", text, kTextId,
                                            SS_LEFT | SS_NOPREFIX | WS_VISIBLE | WS_GROUP});
    for (std::size_t i = 0; i < box.m_buttons.size(); ++i) {
        const int id = box.m_buttons[i];
        const DWORD kind = i == box.m_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        t.m_items.push_back(TDialogItemTemplate{
            u"Button", Label(id), id, kind | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0)});
    }
    const INT_PTR answer =
        DialogBoxIndirectParamW(nullptr, &t, owner, BoxProc, reinterpret_cast<LPARAM>(&box));
    // A box that could not be made answers as if its default button were pressed.
    return answer > 0 ? static_cast<int>(answer) : box.m_buttons[box.m_default];
}

} // namespace

int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
    const std::u16string body = text ? text : u"";
    const std::u16string title = caption ? caption : u"Error";
    int answer = 0;
    const bool queued = detail::TakeMessageBoxAnswer(answer);
    if (!queued || answer == headless::kAskTheUser) {
        if (!queued && std::string_view(Backend().Name()) == "headless") {
            const std::vector<int> buttons = ButtonsOf(type);
            answer = buttons[DefaultIndex(type, buttons.size())];
        } else {
            const HWND focus = GetFocus();
            answer = RunBox(owner && IsWindow(owner) ? owner : nullptr, body, title, type);
            if (focus && IsWindow(focus))
                SetFocus(focus);
        }
    }
    detail::LogMessageBox(headless::TMessageBoxRecord{owner, body, title, type, answer});
    return answer;
}

} // namespace plat
