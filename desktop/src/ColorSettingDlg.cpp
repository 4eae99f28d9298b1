// The colour settings dialog: template, preview, swatches and the chooser.
//
// The preview is drawn into a 24-bit canvas the size of the hidden control
// 1008 with the unit's standard font (file 4096) and its mark font (file
// 4119): a line of text, a reference, a selected text, then the marks, each
// in its colour. Reading glyphs can reach the unit; a soft exception there
// ends the drawing, and the escape key is posted to the main window so that
// the dialog closes as the engine's other windows do when the unit is lost.
#include "desktop/ColorSettingDlg.h"

#include "desktop/DictionaryApp.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "platform/resource.h"

#include <mutex>

namespace desk {

using namespace plat;

namespace {

// Builds the dialog template in memory and registers it under IDD_COLOR_SETTING; std::call_once
// runs the body once per process, so every later dialog reuses the same registration.
void RegisterTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        TDialogTemplate t;
        t.m_style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
        t.m_cx = 183;
        t.m_cy = 172;
        t.m_caption = u"配色";
        t.m_pointSize = 10;
        t.m_face = u"ＭＳ ゴシック";
        auto add = [&](const char16_t* cls, const char16_t* text, int id, DWORD style, short x,
                       short y, short cx, short cy) {
            t.m_items.push_back(TDialogItemTemplate{cls, text, id, style, 0, x, y, cx, cy});
        };
        const DWORD shown = WS_VISIBLE;
        add(u"Button", u"表示ｲﾒｰｼﾞ", -1, BS_GROUPBOX | shown, 100, 7, 74, 138);
        // The preview static has no WS_VISIBLE, so it only marks a rectangle: OnInitDialog sizes
        // the canvas from it and OnPaint copies the canvas onto it.
        add(u"Static", u"Preview", IDC_COLOR_PREVIEW, SS_LEFT, 105, 17, 63, 124);
        add(u"Button", u"設定項目", -1, BS_GROUPBOX | shown, 7, 7, 87, 138);
        struct TRow {
            int button;
            const char16_t* caption;
            int swatch;
        };
        const TRow rows[9] = {
            {1026, u"背   景", 1015},  {1027, u"文   字", 1017},  {1029, u"参照先", 1019},
            {1034, u"選択領域", 1023}, {1035, u"選択文字", 1024}, {1031, u"例文ﾏｰｸ", 1020},
            {1032, u"解説ﾏｰｸ", 1021},  {1033, u"発音ﾏｰｸ", 1022},  {1038, u"拡大ﾏｰｸ", 1037}};
        for (int i = 0; i < 9; ++i) {
            // Rows are 14 dialog units apart from 18, so row 0 sits at y=18 and row 8 at
            // 18+14*8=130, ending at 142 inside the group box, which ends at 7+138=145.
            const short y = static_cast<short>(18 + 14 * i);
            add(u"Button", rows[i].caption, rows[i].button, BS_PUSHBUTTON | WS_TABSTOP | shown, 13,
                y, 44, 12);
            // Swatches are hidden and empty; OnPaint draws each one as a rectangle in its colour,
            // and PreTranslateMessage hit-tests them.
            add(u"Static", u"", rows[i].swatch, SS_LEFT, 62, y, 24, 12);
        }
        add(u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | shown, 23, 151, 44, 14);
        add(u"Button", u"キャンセル", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | shown, 70, 151, 44,
            14);
        add(u"Button", u"初期値", IDC_COLOR_RESET, BS_PUSHBUTTON | WS_TABSTOP | shown, 119, 151, 44,
            14);
        RegisterDialogResource(IDD_COLOR_SETTING, t);
    });
}

} // namespace

CColorSettingDlg::CColorSettingDlg(CWnd* parent)
    : CDialog((RegisterTemplate(), IDD_COLOR_SETTING), parent),
      m_pSetting(CUserSetting::GetInstance()) {
    // m_Colors is a working copy of the nine stored colours; the stored setting is written back
    // only in OnOK.
    for (int i = 0; i < 9; ++i)
        m_Colors[i] = m_pSetting->GetCustomColor(i);
    HandleCommand(IDC_COLOR_RESET, [this] { OnReset(); });
    for (int i = 0; i < 9; ++i)
        HandleCommand(static_cast<UINT>(kColorButtons[i]), [this, i] { PickColor(i); });
    HandleMessage(WM_PAINT, [this](WPARAM, LPARAM) -> LRESULT {
        OnPaint();
        return 0;
    });
}

CColorSettingDlg::~CColorSettingDlg() = default;

BOOL CColorSettingDlg::OnInitDialog() {
    if (CDictionaryApp* app = GetApp())
        app->SetModalWindow(this, 1);
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadIconW(nullptr, MAKEINTRESOURCEW(IDR_MAINFRAME))));
    const RECT r = ControlRect(IDC_COLOR_PREVIEW);
    // The canvas is made only for a non-empty rectangle; otherwise it stays empty and OnPaint
    // draws neither preview nor swatches.
    if (r.right > r.left && r.bottom > r.top)
        m_Canvas.Create(r.right - r.left, r.bottom - r.top, 7);
    InvalidateRect(m_hWnd, nullptr, 0);
    return 1;
}

void CColorSettingDlg::OnOK() {
    // The base OnOK runs first, then all nine working colours are written to the user setting.
    CDialog::OnOK();
    for (int i = 0; i < 9; ++i)
        m_pSetting->SetCustomColor(i, m_Colors[i]);
}

void CColorSettingDlg::OnReset() {
    // Only the working array is reset here, and the dialog is repainted to show it.
    CUserSetting::ResetCustomColor(m_Colors);
    InvalidateRect(m_hWnd, nullptr, 0);
}

void CColorSettingDlg::PickColor(int index) {
    // The chooser is owned by this dialog, so it stays above it.
    CColorDialog chooser(m_Colors[index], 0, this);
    CDictionaryApp* app = GetApp();
    if (app)
        app->SetModalWindow(&chooser, 1);
    if (chooser.DoModal() == IDOK) {
        // The mask keeps the low 24 bits of the chosen COLORREF and clears the high byte.
        m_Colors[index] = chooser.GetColor() & 0x00FFFFFFu;
        InvalidateRect(m_hWnd, nullptr, 1);
    }
    if (app)
        app->ModalClosed(this);
}

// Converts the control's screen rectangle to this dialog's client coordinates. A missing control
// gives an all-zero rectangle, which no point falls inside and which copies nothing.
RECT CColorSettingDlg::ControlRect(int id) const {
    RECT r{};
    HWND control = GetDlgItem(id);
    if (!control)
        return r;
    GetWindowRect(control, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ScreenToClient(m_hWnd, &tl);
    ScreenToClient(m_hWnd, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

BOOL CColorSettingDlg::PreTranslateMessage(MSG* msg) {
    // The swatches are hidden place-markers inside a group box, so the press
    // reaches the group box or the dialog: both are mapped to the dialog here.
    if (msg->message == WM_LBUTTONDOWN && msg->hwnd &&
        (msg->hwnd == m_hWnd || IsChild(m_hWnd, msg->hwnd))) {
        // The casts to short keep negative coordinates negative, e.g. a point left of the window's
        // origin.
        POINT point{static_cast<short>(LOWORD(msg->lParam)),
                    static_cast<short>(HIWORD(msg->lParam))};
        // The point is relative to whichever window got the press; mapping it into the dialog's
        // client area lets it be compared with ControlRect results.
        MapWindowPoints(msg->hwnd, m_hWnd, &point, 1);
        for (int i = 0; i < 9; ++i) {
            if (!GetDlgItem(kColorSwatches[i]))
                continue;
            const RECT r = ControlRect(kColorSwatches[i]);
            // Right and bottom edges are excluded, so a point on a shared border belongs to one
            // swatch only.
            if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) {
                PickColor(i);
                // Returning 1 swallows the press, so the window under it never sees it.
                return 1;
            }
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CColorSettingDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (dc && !m_Canvas.IsEmpty()) {
        // The preview is redrawn from m_Colors on every paint, so any colour change only needs an
        // invalidate.
        DrawPreview();
        const RECT p = ControlRect(IDC_COLOR_PREVIEW);
        BitBlt(dc, p.left, p.top, p.right - p.left, p.bottom - p.top, m_Canvas.GetDC(), 0, 0,
               SRCCOPY);
        for (int i = 0; i < 9; ++i) {
            if (!GetDlgItem(kColorSwatches[i]))
                continue;
            const RECT r = ControlRect(kColorSwatches[i]);
            HBRUSH brush = CreateSolidBrush(m_Colors[i]);
            HGDIOBJ old = SelectObject(dc, brush);
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
            SelectObject(dc, old);
            DeleteObject(brush);
        }
    }
    EndPaint(m_hWnd, &ps);
}

void CColorSettingDlg::DrawPreview() {
    if (!GetDlgItem(IDC_COLOR_PREVIEW))
        return;
    m_Canvas.SetCurrColor(m_Colors[1]);
    m_Canvas.SetBkColor(m_Colors[0]);
    m_Canvas.ClearScreen();
    // DrawCodes and DrawMark reset m_nDrawing to 0 when their guarded drawing fails; the check
    // after OnDraw reads it.
    m_nDrawing = 1;
    static const WORD text[] = {0x0C03, 0x06C3, 0};
    static const WORD reference[] = {0x067B, 0x07AB, 0x0887, 0};
    static const WORD selected[] = {0x08A7, 0x094D, 0x0C03, 0x06C3, 0};
    // Lines step 28 pixels down: 4, 32, 60, then the marks at 88, 116, 144 and 172.
    DrawCodes(text, 8, 4);
    m_Canvas.SetCurrColor(m_Colors[2]);
    DrawCodes(reference, 8, 32);
    m_Canvas.SetCurrColor(m_Colors[7]);
    m_Canvas.SetBkColor(m_Colors[6]);
    DrawCodes(selected, 8, 60);
    // The background goes back to colour 0 after the selected text, so the marks are masked
    // against the ordinary background.
    m_Canvas.SetBkColor(m_Colors[0]);
    m_Canvas.SetCurrColor(m_Colors[3]);
    DrawMark(0xF857, 8, 88);
    DrawMark(0xFE3B, 32, 88);
    m_Canvas.SetCurrColor(m_Colors[4]);
    DrawMark(0xF77B, 8, 116);
    m_Canvas.SetCurrColor(m_Colors[5]);
    DrawMark(0xF9DD, 8, 144);
    m_Canvas.SetCurrColor(m_Colors[8]);
    DrawMark(0xC041, 8, 172);
    m_Canvas.OnDraw(m_Canvas.GetDC());
    if (m_nDrawing == 0) {
        if (HWND main = CKTProject::GetDefaultObject()->GetMainWindowHandle())
            PostMessageW(main, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    // Cleared on every path, so the next paint starts its failure check afresh.
    m_nDrawing = 0;
}

void CColorSettingDlg::DrawCodes(const WORD* codes, short x, short y) {
    CKTProject* project = CKTProject::GetDefaultObject();
    // Once the project is in a soft exception state, each later call returns at once and draws
    // nothing.
    if (!codes || project->GetSoftExceptionState() != 0)
        return;
    const int done = KTSoftGuard(project, 0, [&] {
        const WORD file = project->FileID2No(4096);
        m_Canvas.MoveCursorTo(x, y);
        // Each code is first masked in the background colour, and then the whole string is drawn
        // over it from the same origin.
        for (const WORD* c = codes; *c; ++c)
            m_Canvas.CharMaskOutput(*c, 2, file, m_Canvas.GetBkColor());
        m_Canvas.MoveCursorTo(x, y);
        m_Canvas.TextOutput(codes, file, 2);
        return 1;
    });
    // A guarded call that did not finish marks the drawing as failed for DrawPreview.
    if (!done)
        m_nDrawing = 0;
}

void CColorSettingDlg::DrawMark(WORD code, short x, short y) {
    CKTProject* project = CKTProject::GetDefaultObject();
    if (project->GetSoftExceptionState() != 0)
        return;
    const int done = KTSoftGuard(project, 0, [&] {
        const WORD file = project->FileID2No(4119);
        m_Canvas.MoveCursorTo(x, y);
        // The same mask-then-draw pass as DrawCodes, for one mark in the mark font.
        m_Canvas.CharMaskOutput(code, 0x80010002, file, m_Canvas.GetBkColor());
        m_Canvas.MoveCursorTo(x, y);
        m_Canvas.CharOutput(code, 0x80010002, file, 1);
        return 1;
    });
    if (!done)
        m_nDrawing = 0;
}

} // namespace desk
