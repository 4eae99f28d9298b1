// Drawing the bars' pictures at start-up.
//
// A button picture is a rounded panel with its label centred in it: the
// normal look light, the hover look lighter with a blue rim, the pressed look
// darker and shifted one pixel down and right, the disabled look grey with a
// grey label. The mask is black inside the panel and white outside, so the
// bar's background shows through the corners. The backgrounds (1500 x 204 for
// the main bar, 1500 x 40 for the mini bar) are a vertical gradient of
// blue-grey; the main bar stretches the last column over a wider window. The
// program's icon 128 (the dialogs' big icon) is drawn the same way.
#include "desktop/ButtonArt.h"

#include "desktop/Resource.h"
#include "platform/gdi.h"
#include "platform/resource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace desk {

using namespace plat;

// clang-format off
const TButtonRow kCommandButtons[13] = {
    {IDC_BTN_COPY, 0, 172, 0, 171, 242, 222},      {IDC_BTN_PASTE, 0, 181, 0, 179, 246, 231},
    {IDC_BTN_IDIOM, 0, 186, 0, 187, 247, 232},     {IDC_BTN_SPELL, 0, 182, 0, 185, 249, 234},
    {IDC_BTN_MINI, 0, 178, 0, 177, 245, 230},      {IDC_BTN_BACK, 0, 170, 0, 169, 241, 221},
    {IDC_BTN_FULLTEXT, 2, 176, 0, 175, 244, 229},  {IDC_BTN_WEB, 0, 174, 0, 173, 243, 228},
    {IDC_BTN_CBSEARCH, 2, 168, 0, 167, 240, 220},  {IDC_BTN_LARGER, 0, 184, 0, 183, 253, 233},
    {IDC_BTN_SMALLER, 0, 166, 0, 180, 239, 219},   {IDC_BTN_TRANSLATE, 0, 268, 0, 270, 269, 271},
    {IDC_BTN_ADDMEMO, 0, 267, 0, 265, 264, 266},
};
const TButtonRow kModeButtons[7] = {
    {IDC_MODE_DROP, 2, 202, 0, 204, 203, 227},     {IDC_MODE_MULTI, 2, 199, 0, 198, 197, 225},
    {IDC_MODE_EXAMPLE, 2, 193, 0, 192, 191, 223},  {IDC_MODE_IDIOM, 2, 196, 0, 201, 200, 226},
    {IDC_MODE_JEXAMPLE, 2, 190, 0, 195, 194, 224}, {IDC_MODE_MEMO, 2, 262, 0, 259, 260, 261},
    {IDC_MODE_HISTORY, 2, 263, 0, 256, 255, 258},
};
const TButtonRow kSimpleButtons[4] = {
    {IDC_MINI_NORMAL, 0, 217, 0, 216, 252, 235},   {IDC_MINI_SPELL, 0, 215, 0, 214, 251, 238},
    {IDC_MINI_MENU, 0, 213, 0, 212, 250, 237},     {IDC_MINI_BACK, 0, 211, 0, 210, 248, 236},
};
// clang-format on

namespace {

constexpr int kCommandWidth = 66, kCommandHeight = 62, kModeHeight = 24;

const char16_t* LabelOf(UINT id) {
    switch (id) {
    case IDC_BTN_COPY:
        return u"コピー";
    case IDC_BTN_PASTE:
        return u"貼付";
    case IDC_BTN_IDIOM:
        return u"成句";
    case IDC_BTN_SPELL:
        return u"スペル";
    case IDC_BTN_MINI:
        return u"ミニ";
    case IDC_BTN_BACK:
        return u"戻る";
    case IDC_BTN_FULLTEXT:
        return u"全文";
    case IDC_BTN_WEB:
        return u"Web";
    case IDC_BTN_CBSEARCH:
        return u"CB検索";
    case IDC_BTN_LARGER:
        return u"拡大";
    case IDC_BTN_SMALLER:
        return u"縮小";
    case IDC_BTN_TRANSLATE:
        return u"翻訳";
    case IDC_BTN_ADDMEMO:
        return u"登録";
    case IDC_MODE_DROP:
        return u"辞書 ▼";
    case IDC_MINI_NORMAL:
        return u"標準";
    case IDC_MINI_SPELL:
        return u"綴";
    case IDC_MINI_MENU:
        return u"設定";
    case IDC_MINI_BACK:
        return u"戻";
    case IDC_MODE_MULTI:
        return u"一括";
    case IDC_MODE_EXAMPLE:
        return u"例文";
    case IDC_MODE_IDIOM:
        return u"成句";
    case IDC_MODE_JEXAMPLE:
        return u"和例文";
    case IDC_MODE_MEMO:
        return u"単語帳";
    case IDC_MODE_HISTORY:
        return u"履歴";
    default:
        return u"";
    }
}

/// A 32-bit top-down drawing surface that becomes a packed DIB.
class CPicture {
public:
    CPicture(int width, int height) : m_width(width), m_height(height) {
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{40, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~CPicture() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    HDC Dc() const { return m_dc; }
    void Fill(const RECT& r, COLORREF colour) {
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(m_dc, &r, b);
        DeleteObject(b);
    }
    /// A panel with cut corners (two pixels), filled and rimmed.
    void Panel(RECT r, COLORREF fill, COLORREF rim) {
        Fill(RECT{r.left + 2, r.top, r.right - 2, r.bottom}, rim);
        Fill(RECT{r.left, r.top + 2, r.right, r.bottom - 2}, rim);
        Fill(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, rim);
        Fill(RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, fill);
    }
    void Label(const char16_t* text, RECT r, COLORREF colour, int pixels) {
        HFONT font = CreateFontW(-pixels, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                                 u"IPAGothic");
        HGDIOBJ old = SelectObject(m_dc, font);
        SetBkMode(m_dc, TRANSPARENT);
        SetTextColor(m_dc, colour);
        DrawTextW(m_dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(m_dc, old);
        DeleteObject(font);
    }
    /// The picture as a packed DIB (header, then bottom-up rows).
    std::vector<BYTE> Dib() const {
        std::vector<BYTE> dib(40 + static_cast<std::size_t>(m_width) * m_height * 4);
        const BITMAPINFOHEADER h{40, m_width, m_height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::memcpy(dib.data(), &h, 40);
        const auto* px = static_cast<const BYTE*>(m_bits);
        const std::size_t row = static_cast<std::size_t>(m_width) * 4;
        for (int y = 0; y < m_height; ++y)
            std::memcpy(dib.data() + 40 + row * static_cast<std::size_t>(m_height - 1 - y),
                        px + row * static_cast<std::size_t>(y), row);
        return dib;
    }

private:
    int m_width, m_height;
    void* m_bits = nullptr;
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

void RegisterButton(const TButtonRow& row, int width, int height, int pixels) {
    const char16_t* label = LabelOf(row.m_id);
    const RECT all{0, 0, width, height};
    struct TLook {
        UINT m_id;
        COLORREF m_fill, m_rim, m_text;
        int m_shift;
    };
    const TLook looks[] = {
        {row.m_normal, 0x00F2E8DE, 0x00806040, 0x00402010, 0},
        {row.m_hover, 0x00FFF6EE, 0x00D08030, 0x00402010, 0},
        {row.m_pressed, 0x00C8A888, 0x00604020, 0x00FFFFFF, 1},
        {row.m_disabled, 0x00D8D8D8, 0x00A0A0A0, 0x00909090, 0},
    };
    for (const TLook& look : looks) {
        if (!look.m_id)
            continue;
        CPicture p(width, height);
        p.Fill(all, 0x00000000);
        p.Panel(all, look.m_fill, look.m_rim);
        RECT text{look.m_shift, look.m_shift, width + look.m_shift, height + look.m_shift};
        p.Label(label, text, look.m_text, pixels);
        RegisterBitmapResource(look.m_id, p.Dib());
    }
    if (row.m_mask) {
        CPicture m(width, height);
        m.Fill(all, 0x00FFFFFF);
        m.Panel(all, 0x00000000, 0x00000000);
        RegisterBitmapResource(row.m_mask, m.Dib());
    }
}

void RegisterBackground(UINT id, int h) {
    constexpr int w = 1500;
    CPicture p(w, h);
    for (int y = 0; y < h; ++y) {
        const int k = y * 48 / h;
        p.Fill(RECT{0, y, w, y + 1},
               static_cast<COLORREF>(((0xC8 - k) << 16) | ((0xB8 - k) << 8) | (0xA8 - k)));
    }
    RegisterBitmapResource(id, p.Dib());
}

/// A picture of width x height in `back` holding a panel at `panel` with a white label.
std::vector<BYTE> LabelledPanel(int width, int height, COLORREF back, const RECT& panel,
                                COLORREF fill, COLORREF rim, const char16_t* label, int pixels) {
    CPicture p(width, height);
    p.Fill(RECT{0, 0, width, height}, back);
    p.Panel(panel, fill, rim);
    p.Label(label, panel, 0x00FFFFFF, pixels);
    return p.Dib();
}

void RegisterSDMark() {
    RegisterBitmapResource(IDB_SDMARK, LabelledPanel(23, 16, 0x00FFFFFF, RECT{1, 1, 22, 15},
                                                     0x00306080, 0x00204060, u"SD", 10));
}

/// The program's icon 128: a 32 x 32 dark blue panel with a "V".
void RegisterProgramIcon() {
    RegisterIconResource(IDR_MAINFRAME, LabelledPanel(32, 32, 0x00000000, RECT{0, 0, 32, 32},
                                                      0x00804020, 0x00402010, u"V", 24));
}

/// The text pane's cursor over an in-line picture, 32 x 32: an arrow (hot spot at its tip)
/// above a small framed landscape. The key colour is see-through (alpha 0), the rest opaque.
void RegisterPictureCursor() {
    constexpr COLORREF key = 0x00FF00FF;
    CPicture p(32, 32);
    p.Fill(RECT{0, 0, 32, 32}, key);
    for (int y = 0; y < 14; ++y) {
        const int w = std::min(y + 2, 10);
        p.Fill(RECT{0, y, w, y + 1}, 0x00FFFFFF);
        if (y >= 1 && y < 13)
            p.Fill(RECT{1, y, w - 1, y + 1}, 0x00000000);
    }
    p.Fill(RECT{11, 14, 31, 30}, 0x00000000);
    p.Fill(RECT{12, 15, 30, 29}, 0x00FFFFFF);
    p.Fill(RECT{13, 16, 29, 28}, 0x00E0B070); // sky (BGR)
    for (int y = 0; y < 7; ++y)
        p.Fill(RECT{20 - y, 21 + y, 22 + y, 22 + y}, 0x00308030); // hill
    std::vector<BYTE> dib = p.Dib();
    for (std::size_t i = 40; i + 3 < dib.size(); i += 4) {
        const bool clear = dib[i] == 0xFF && dib[i + 1] == 0x00 && dib[i + 2] == 0xFF;
        if (clear)
            dib[i] = dib[i + 1] = dib[i + 2] = 0;
        dib[i + 3] = clear ? 0x00 : 0xFF;
    }
    RegisterCursorResource(IDC_PICTURE_CURSOR, std::move(dib), POINT{0, 0});
}

} // namespace

void RegisterButtonArt() {
    for (const TButtonRow& row : kCommandButtons)
        RegisterButton(row, kCommandWidth, kCommandHeight, 14);
    for (const TButtonRow& row : kModeButtons)
        RegisterButton(row, row.m_id == IDC_MODE_DROP ? 84 : 64, kModeHeight, 13);
    for (const TButtonRow& row : kSimpleButtons)
        RegisterButton(row, 35, 35, 12);
    RegisterBackground(IDB_BAR_BACKGROUND, 204);
    RegisterBackground(IDB_MINIBAR_BACKGROUND, 40);
    RegisterSDMark();
    RegisterProgramIcon();
    RegisterPictureCursor();
}

} // namespace desk
