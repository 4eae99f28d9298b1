// The pop-up text box (CBasePopBox), what the three pop-ups share
// (CPopDialog) and what the text box and the target list share
// (CPopCanvasDialog).
//
// A box draws its entry through the text model of its engine pop-up level on
// its own canvas and copies the canvas to the window after each model call.
// References inside it act as in the text pane, except that nothing acts on
// the main window: an example or explanation opens a further box on the next
// level, a list of targets opens the target list, a picture the picture box,
// and a jump or a chosen word is left as the project's return parameter while
// the box closes. An opener box closes itself only when a parameter exists, so
// a choice made in the top box travels down the stack unchanged and every box
// closes.
#include "desktop/PopBoxes.h"

#include "desktop/AutoTest.h"
#include "desktop/BCMenu.h"
#include "desktop/CanvasWindow.h"
#include "desktop/DictionaryApp.h"
#include "desktop/FrameKT.h"
#include "desktop/Resource.h"
#include "KTApi/WString.h"
#include "KTCommon/KTTextViewDataMng.h"
#include "KTCommon/UserSetting.h"
#include "platform/clipboard.h"
#include "platform/menu.h"
#include "platform/resource.h"

#include <algorithm>
#include <cstring>

namespace desk {

using namespace plat;

namespace {

HWND g_hLastClosedPopup = nullptr;

/// Dictionaries whose double-clicked words are not returned.
constexpr WORD kNoWordDictA = 0x0400, kNoWordDictB = 0x8400;

/// The program's cursor over an idiom reference.
constexpr UINT kIdiomCursor = 142;

/// The box's context menu (copy, clear the selection).
constexpr UINT kBoxContextMenu = 139;

TDialogTemplate PopBoxTemplate() {
    TDialogTemplate t;
    t.m_style =
        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VSCROLL | WS_VISIBLE | DS_SETFONT;
    t.m_cx = 188;
    t.m_cy = 93;
    t.m_caption = u"Pop Box";
    t.m_pointSize = 10;
    t.m_face = u"ＭＳ ゴシック";
    return t;
}

} // namespace

HWND GetLastClosedPopup() {
    return g_hLastClosedPopup;
}

// ---- CPopDialog ----

CPopDialog::CPopDialog(CWnd* parent)
    : CDialog(0, parent), m_pProject(CKTProject::GetDefaultObject()),
      m_pSetting(CUserSetting::GetInstance()) {}

CPopDialog::~CPopDialog() {
    if (m_hBkBrush)
        DeleteObject(m_hBkBrush);
}

bool CPopDialog::Soft() const {
    return m_pProject->GetSoftExceptionState() != 0;
}

COLORREF CPopDialog::Background() const {
    return m_pSetting->GetCustomColor(0);
}

void CPopDialog::NoteClosing() {
    g_hLastClosedPopup = m_hWnd;
}

void CPopDialog::SetAnchor(const RECT& reference) {
    m_rcAnchor = reference;
    m_bAnchored = true;
}

void CPopDialog::PlaceBox(bool aside) {
    RECT r;
    GetWindowRect(m_hWnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int x = 0, y = 0;
    if (m_bAnchored) {
        x = m_rcAnchor.left;
        y = m_rcAnchor.bottom;
        // Above the line when the box does not fit below it and fits above, or has more
        // room there.
        if (y + h > work.bottom && (m_rcAnchor.top - h >= work.top ||
                                    m_rcAnchor.top - work.top > work.bottom - m_rcAnchor.bottom))
            y = m_rcAnchor.top - h;
    } else {
        RECT around = work;
        if (HWND owner = GetWindow(m_hWnd, GW_OWNER); owner && IsWindowVisible(owner))
            GetWindowRect(owner, &around);
        x = (around.left + around.right - w) / 2;
        y = (around.top + around.bottom - h) / 2;
    }
    if (aside) {
        x += 20;
        y += 20;
    }
    x = std::clamp<int>(x, work.left, std::max<int>(work.left, work.right - w));
    y = std::clamp<int>(y, work.top, std::max<int>(work.top, work.bottom - h));
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT ReferenceLineRect(HWND wnd, CKTTextViewDataMng* model, POINT client) {
    const CKTText* text = model ? model->GetText() : nullptr;
    const int lh = std::max<int>(1, text && text->GetLineHeightPx()
                                        ? text->GetLineHeightPx()
                                        : CKTProject::GetDefaultObject()->GetLineHeight());
    const int origin = text ? text->GetYOrigin() : 1;
    const int top = client.y < origin ? origin : origin + (client.y - origin) / lh * lh;
    POINT at{client.x, top};
    ClientToScreen(wnd, &at);
    return RECT{at.x, at.y, at.x + 1, at.y + lh};
}

void CPopDialog::SetProgramIcon() {
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadIconW(nullptr, MAKEINTRESOURCEW(IDR_MAINFRAME))));
}

void CPopDialog::SetOuterSize(int width, int height) {
    SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

bool CPopDialog::SharedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_DICT_CLOSEPOPUP:
        // Each level passes the request down to its parent, then closes.
        if (m_pParentWnd && m_pParentWnd->m_hWnd)
            PostMessageW(m_pParentWnd->m_hWnd, WM_DICT_CLOSEPOPUP, wParam, lParam);
        OnCancel();
        *result = 0;
        return true;
    case WM_ENTERIDLE:
        *result = CDialog::WindowProc(message, wParam, lParam);
        // The automatic test runs its script when the main window sees idle time.
        if (m_pProject->IsAutoTest() && wParam == MSGF_DIALOGBOX && m_pParentWnd &&
            m_pParentWnd->m_hWnd)
            SendMessageW(m_pParentWnd->m_hWnd, WM_ENTERIDLE, 0, lParam);
        return true;
    case WM_SIZING: {
        RECT* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return false;
        // A smaller rectangle is held at the minimum: the dragged edge moves, the opposite
        // edge stays where it is.
        if (!HoldAtMinimum(wParam, *r, kPopMinWidth, kPopMinHeight))
            m_nSizing = 1;
        *result = 1;
        return true;
    }
    case WM_GETMINMAXINFO: {
        // The desktop's own resizing (its size hints) stops at the minimum too.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (!info)
            return false;
        info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, kPopMinWidth);
        info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, kPopMinHeight);
        *result = 0;
        return true;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
        if (m_hBkBrush)
            DeleteObject(m_hBkBrush);
        m_hBkBrush = CreateSolidBrush(Background());
        *result = reinterpret_cast<LRESULT>(m_hBkBrush);
        return true;
    default:
        return false;
    }
}

BOOL CPopDialog::PreTranslateMessage(MSG* msg) {
    if (DispatchNavigationKey(msg))
        return 1;
    return CDialog::PreTranslateMessage(msg);
}

void CPopDialog::PaintCanvas(CCanvas& canvas) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (dc && !canvas.IsEmpty())
        canvas.OnDraw(dc);
    EndPaint(m_hWnd, &ps);
}

bool CPopDialog::DispatchNavigationKey(MSG* msg) {
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP)
        return false;
    switch (msg->wParam) {
    case VK_DOWN:
    case VK_UP:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_CONTROL:
        TranslateMessage(msg);
        DispatchMessageW(msg);
        return true;
    default:
        return false;
    }
}

// ---- CPopCanvasDialog ----

CPopCanvasDialog::CPopCanvasDialog(CWnd* parent, int canvasWidth, int canvasHeight)
    : CPopDialog(parent), m_nCanvasWidth(canvasWidth), m_nCanvasHeight(canvasHeight) {
    m_nIDTemplate = IDD_POPBOX;
    SetTemplate(PopBoxTemplate());
}

CPopCanvasDialog::~CPopCanvasDialog() = default;

void CPopCanvasDialog::SetTitle(const std::u16string& title) {
    m_strTitle = title;
}

void CPopCanvasDialog::SetBoxSize(int width, int height) {
    m_nWidth = std::max(width, kPopMinWidth);
    m_nHeight = std::max(height, kPopMinHeight);
}

void CPopCanvasDialog::SetPlacement(UINT placement) {
    m_nPlacement = placement;
}

INT_PTR CPopCanvasDialog::DoModal() {
    return CDialog::DoModal();
}

BOOL CPopCanvasDialog::OnInitDialog() {
    if (CDictionaryApp* app = GetApp())
        app->SetModalWindow(this, 1);
    CDialog::OnInitDialog();
    if (!m_strTitle.empty())
        SetWindowTextW(m_hWnd, m_strTitle.c_str());
    SetProgramIcon();
    m_Canvas.Create(m_nCanvasWidth, m_nCanvasHeight, 7);
    ResizeBox(m_nWidth, m_nHeight);
    PlaceBox(m_nPlacement == 2);
    return 1;
}

LRESULT CPopCanvasDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (SharedMessage(message, wParam, lParam, &result))
        return result;
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintCanvas(m_Canvas);
        return 0;
    case WM_EXITSIZEMOVE:
        OnExitSizeMove();
        break;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        break;
    case WM_KEYDOWN: {
        const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        OnKeyDown(static_cast<UINT>(wParam));
        return r;
    }
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

SIZE CPopCanvasDialog::SizeCanvasToBox(int width, int height, bool moveWindow) {
    SetBoxSize(width, height);
    if (moveWindow && m_hWnd)
        SetOuterSize(m_nWidth, m_nHeight);
    RECT rc{};
    if (m_hWnd)
        GetClientRect(m_hWnd, &rc);
    const WORD cw = static_cast<WORD>(std::max<LONG>(1, rc.right));
    const WORD ch = static_cast<WORD>(std::max<LONG>(1, rc.bottom));
    m_Canvas.OnSize(cw, ch);
    return SIZE{cw, ch};
}

// ---- CBasePopBox: set-up ----

// The canvas starts as an 8 x 8 screen; the window's client area sizes it at once.
CBasePopBox::CBasePopBox(CWnd* parent) : CPopCanvasDialog(parent, 8, 8), CEntryTextScroll(1, 10) {}

CBasePopBox::~CBasePopBox() = default;

void CBasePopBox::SetEntry(const tagEntryInfo* entry) {
    if (!entry || Soft())
        return;
    m_Entry = *entry;
    // Level 0 is the main text pane: a box opened without a pop-up level of its own would
    // redraw the pane's text model on its canvas, so it shows nothing instead.
    m_pTextModel = m_pProject->GetTextType() == 0
                       ? nullptr
                       : m_pProject->GetTextViewDataMng(entry->wDictID, m_pProject->GetTextType());
    m_bDisplayed = 0;
}

void CBasePopBox::ResizeBox(int width, int height) {
    Resize(width, height, true);
}

void CBasePopBox::Resize(int width, int height, bool moveWindow) {
    m_bResizing = true;
    const SIZE client = SizeCanvasToBox(width, height, moveWindow);
    m_pProject->SetTextCanvas(&m_Canvas);
    m_pProject->SetTextScreenSize(static_cast<BYTE>(m_pProject->GetActivedWindow()),
                                  static_cast<WORD>(client.cx), static_cast<WORD>(client.cy));
    m_nBoxLines = m_pProject->GetTextLines();
    ShowText();
    m_pProject->RestoreTextCanvas();
    m_bResizing = false;
}

void CBasePopBox::ShowText() {
    if (m_Canvas.IsEmpty())
        return;
    m_Canvas.SetBkColor(m_pSetting->GetCustomColor(0));
    m_Canvas.SetCurrColor(m_pSetting->GetCustomColor(1));
    m_Canvas.ClearScreen();
    // A box without a model (or in the soft-exception state) shows an empty page.
    if (!m_pTextModel || Soft()) {
        Paint();
        return;
    }
    KTSoftGuard(m_pProject, 0, [&] {
        if (!m_bDisplayed) {
            m_pTextModel->DispText(&m_Canvas, &m_Entry, m_Entry.wDictID);
            m_bDisplayed = 1;
        } else {
            // Later sizes re-flow the text instead of showing it anew.
            m_pTextModel->TextFontSwitch(&m_Canvas);
        }
        return 0;
    });
    Paint();
}

// ---- drawing ----

void CBasePopBox::UpdateScrollBar() {
    if (!m_hWnd)
        return;
    int range = 1, page = 1;
    if (m_pTextModel) {
        range = m_nTotalLines > 0 ? m_nTotalLines : m_nBoxLines;
        page = m_nBoxLines > m_nFixedLines ? m_nBoxLines - m_nFixedLines : range;
        if (m_nFirstLine > 0 && range < m_nFirstLine + page)
            range = m_nFirstLine + page;
    }
    SetVerticalScroll(m_hWnd, range, page, m_nFirstLine);
}

void CBasePopBox::Paint() {
    if (m_pTextModel && !Soft())
        m_pTextModel->GetCurrTextInfo(&m_nTotalLines, &m_nFirstLine, &m_nFixedLines);
    UpdateScrollBar();
    CopyCanvasToWindow(m_hWnd, m_Canvas);
}

// ---- scrolling ----

void CBasePopBox::OnVScroll(int code, int pos) {
    TextScrollRequest(code, pos);
}

void CBasePopBox::OnKeyDown(UINT key) {
    if (GetCapture() == m_hWnd || Soft() || TextMoves().Key(key, true))
        return;
    if (key == 'C' && GetKeyState(VK_CONTROL) < 0)
        CopySelection();
}

// ---- selection, copy and drag ----

int CBasePopBox::CopySelection() {
    if (!m_pTextModel || Soft())
        return 0;
    return CopyTextToClipboard(m_hWnd, m_pTextModel->TextGetPKStr());
}

void CBasePopBox::ClearSelection() {
    if (!m_pTextModel || Soft())
        return;
    m_pTextModel->ClearInvert(&m_Canvas);
    Paint();
}

void CBasePopBox::DragSelection() {
    DragText(m_DragSource, m_pTextModel->TextGetPKStr());
}

bool CBasePopBox::ReturnWord(const WORD* text, bool firstLineOnly) {
    if (!text)
        return false;
    std::size_t n = TextLength(text);
    if (firstLineOnly)
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (text[i] == 13 && text[i + 1] == 10) {
                n = i;
                break;
            }
    // A search takes at most the input box's 250 units.
    n = std::min<std::size_t>(n, kPopWordLimit);
    TKTPopParam* parameter = m_pProject->GetNewReturnParameter(static_cast<WORD>(2 * n + 2));
    if (!parameter)
        return false;
    parameter->wCode = WM_DICT_SEARCHWORD;
    std::memset(parameter->pBuffer, 0, parameter->wSize);
    std::memcpy(parameter->pBuffer, text, 2 * n);
    m_pProject->SetPopReturnParameter(parameter);
    return true;
}

// ---- mouse ----

DWORD CBasePopBox::PointArg(POINT p) {
    const WORD x = static_cast<WORD>(std::max<LONG>(0, p.x));
    const WORD y = static_cast<WORD>(std::max<LONG>(0, p.y));
    return static_cast<DWORD>(x) | static_cast<DWORD>(y) << 16;
}

void CBasePopBox::OnLButtonDown(POINT p) {
    SetCapture(m_hWnd);
    if (Soft() || !m_pTextModel)
        return;
    const DWORD point = PointArg(p);
    if (m_pTextModel->IsInvertArea(point)) {
        // The automatic test mode sets up no drag and drop: the drag would wait for the real
        // mouse, which the test filter keeps away.
        if (m_pProject->IsAutoTest())
            ReleaseCapture();
        else
            DragSelection();
        return;
    }
    m_rcClicked = ReferenceLineRect(m_hWnd, m_pTextModel, p);
    m_bClicked = true;
    TKTReferInfo info{};
    const BYTE kind = m_pTextModel->GetReferInfo(point, &info);
    const bool hasTarget = info.wCount > 0 && info.pEntry;
    if (hasTarget && (info.pEntry[0].wDictID & 0x300) == 0x300)
        return;
    if (kind != 0 && kind != 10 && !hasTarget)
        return;
    // The targets live in the text's reference table: copied before anything redraws.
    const tagEntryInfo target = hasTarget ? info.pEntry[0] : tagEntryInfo{};
    switch (kind) {
    case 0:
        if (m_pTextModel->TextLBDown(&m_Canvas, point) != 0) {
            if (ReturnWord(m_pTextModel->TextGetPKStr(), false)) {
                ReleaseCapture();
                OnCancel();
            }
            return;
        }
        Paint();
        if (m_pProject->IsAutoTest())
            ReleaseCapture();
        break;
    case 2:
    case 3:
        OpenNestedBox(kind, target);
        break;
    case 4: {
        m_pProject->TerminatedMp3Player();
        TKTPopParam* parameter = m_pProject->GetNewReturnParameter(sizeof(tagEntryInfo));
        ReleaseCapture();
        if (!parameter)
            return;
        parameter->wCode = WM_DICT_JUMPENTRY;
        std::memcpy(parameter->pBuffer, &target, sizeof(tagEntryInfo));
        m_pProject->SetPopReturnParameter(parameter);
        OnCancel();
        break;
    }
    case 5:
        OpenTargetList(info);
        break;
    case 6:
        m_pProject->PlayMp3Data(target.wDictID, target.dwEntryNo);
        break;
    case 10:
        OpenAddress(target);
        break;
    case 11:
        OpenPicture(target);
        break;
    default:
        break;
    }
}

void CBasePopBox::OpenNestedBox(BYTE kind, const tagEntryInfo& target) {
    m_pProject->TerminatedMp3Player();
    // The engine has a fixed number of levels: at the last one no box opens.
    if (!m_pProject->CreatePopWindow(target.wDictID, kind)) {
        ReleaseCapture();
        MessageBeep(0);
        return;
    }
    CBasePopBox box(this);
    if (m_bClicked)
        box.SetAnchor(m_rcClicked);
    m_pProject->SetLastTextEntry(&m_Entry);
    box.SetTitle(kind == 2 ? u"例文" : u"解説");
    box.SetEntry(&target);
    int w = 0, h = 0;
    m_pProject->GetDefaultPopWindowSize(&w, &h);
    box.SetBoxSize(w, h);
    box.SetPlacement(2);
    ClearSelection();
    ReleaseCapture();
    box.DoModal();
    if (CDictionaryApp* app = GetApp())
        app->ModalClosed(this);
    m_pProject->DestroyPopWindow();
    if (m_pProject->GetPopReturnParameter())
        OnCancel();
}

void CBasePopBox::OpenTargetList(const TKTReferInfo& info) {
    m_pProject->TerminatedMp3Player();
    CPopList list(this);
    if (m_bClicked)
        list.SetAnchor(m_rcClicked);
    list.SetTitle(u"参照");
    list.Fill(&info);
    int w = 0, h = 0;
    m_pProject->GetDefaultPopWindowSize(&w, &h);
    list.SetBoxSize(w, h);
    list.SetPlacement(2);
    ClearSelection();
    ReleaseCapture();
    list.DoModal();
    if (CDictionaryApp* app = GetApp())
        app->ModalClosed(this);
    if (m_pProject->GetPopReturnParameter()) {
        ReleaseCapture();
        OnCancel();
    }
}

void CBasePopBox::OpenPicture(const tagEntryInfo& target) {
    m_pProject->TerminatedMp3Player();
    CImgPopBox box(this);
    if (m_bClicked)
        box.SetAnchor(m_rcClicked);
    box.SetEntry(&target);
    ClearSelection();
    ReleaseCapture();
    box.DoModal();
    if (CDictionaryApp* app = GetApp())
        app->ModalClosed(this);
}

void CBasePopBox::OpenAddress(const tagEntryInfo& target) {
    WORD buffer[512] = {};
    tagEntryInfo entry = target;
    if (m_pTextModel->GetURLString(&entry, buffer) < 0)
        return;
    buffer[511] = 0;
    const std::u16string url(buffer, buffer + TextLength(buffer));
    if (url.empty())
        return;
    // The automatic test lists the address beside its script instead of opening it.
    if (m_pProject->IsAutoTest() && !TestOptions().m_strUrlPath.empty()) {
        TestOptions().LogUrl(url);
        return;
    }
    // The layer opens only http and https addresses without spaces or control
    // characters, and never through a shell.
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    ShellExecuteW(nullptr, u"open", url.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
    SetCursor(previous);
}

void CBasePopBox::OnLButtonDblClk(POINT p) {
    if (Soft() || !m_pTextModel || m_Entry.wDictID == kNoWordDictA ||
        m_Entry.wDictID == kNoWordDictB || m_bWordSearch)
        return;
    // As in the text pane: the one character the first press selected grows to its word.
    if (m_pTextModel->TextSelectWord(&m_Canvas, PointArg(p)))
        Paint();
    if (!m_pTextModel->IsInvertArea(PointArg(p)))
        return;
    m_bWordSearch = 1;
    m_pProject->TerminatedMp3Player();
    // A word spanning two lines returns its first line only.
    if (ReturnWord(m_pTextModel->TextGetPKStr(), true)) {
        ReleaseCapture();
        OnCancel();
    }
}

void CBasePopBox::OnMouseMove(WPARAM keys, POINT p) {
    if (!(keys & MK_LBUTTON) || !m_pTextModel)
        return;
    CDictionaryApp* app = GetApp();
    if (app && app->GetFocusWnd() != this)
        return;
    p.x = std::max<LONG>(0, p.x);
    p.y = std::max<LONG>(0, p.y);
    if (Soft() || m_pTextModel->IsReferArea(PointArg(p)) != 0)
        return;
    m_pTextModel->TextLBDrag(&m_Canvas, PointArg(p));
    Paint();
}

void CBasePopBox::OnRButtonUp(POINT p) {
    ReleaseCapture();
    // The automatic test mode shows no context menu (its loop would wait for the real mouse).
    if (!m_pTextModel || Soft() || !m_pTextModel->GetInvertFlag() || m_pProject->IsAutoTest())
        return;
    BCMenu menu;
    if (!menu.LoadMenu(kBoxContextMenu))
        return;
    HMENU popup = GetSubMenu(menu.GetSafeHmenu(), 0);
    if (!popup)
        return;
    EnableMenuItem(popup, ID_POPUP_COPY, MF_BYCOMMAND | MF_ENABLED);
    EnableMenuItem(popup, ID_POPUP_CLEAR, MF_BYCOMMAND | MF_ENABLED);
    POINT screen = p;
    ClientToScreen(m_hWnd, &screen);
    m_pContextMenu = &menu;
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    m_pContextMenu = nullptr;
}

BOOL CBasePopBox::OnSetCursor(LPARAM lParam) {
    if (LOWORD(lParam) != HTCLIENT || !m_pTextModel || Soft())
        return 0;
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(m_hWnd, &p);
    const int area = m_pTextModel->IsReferArea(PointArg(p));
    if (area == 1) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return 1;
    }
    if (area == 2) {
        HCURSOR own = LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdiomCursor));
        SetCursor(own ? own : LoadCursorW(nullptr, IDC_HAND));
        return 1;
    }
    return 0;
}

void CBasePopBox::OnExitSizeMove() {
    m_nSizing = 0;
    RECT r;
    GetWindowRect(m_hWnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w == m_nWidth && h == m_nHeight) {
        InvalidateRect(m_hWnd, nullptr, 0);
        return;
    }
    Resize(w, h, true);
    // The next box opens at the size the user chose.
    m_pProject->SetDefaultPopWindowSize(m_nWidth, m_nHeight);
}

void CBasePopBox::OnCancel() {
    NoteClosing();
    m_pProject->TerminatedMp3Player();
    EndDialog(IDCANCEL);
}

LRESULT CBasePopBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_SIZE: {
        if (m_nSizing || m_bResizing || m_Canvas.IsEmpty())
            break;
        const int cw = LOWORD(lParam), ch = HIWORD(lParam);
        if (cw > 0 && ch > 0 &&
            (cw != m_Canvas.GetCanvasWidth() || ch != m_Canvas.GetCanvasHeight()))
            Resize(m_nWidth, m_nHeight, false);
        break;
    }
    case WM_MOUSEWHEEL:
        if (!Soft() && m_nTotalLines > 0)
            TextMoves().Wheel(wParam);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, p);
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(p);
        if (!m_hWnd)
            return 0;
        break;
    case WM_LBUTTONUP:
        if (m_pTextModel && !Soft() && m_pTextModel->IsReferArea(PointArg(p)) == 0) {
            m_pTextModel->TextLBUp(&m_Canvas, PointArg(p));
            Paint();
        }
        ReleaseCapture();
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(p);
        break;
    case WM_RBUTTONUP:
        OnRButtonUp(p);
        return 0;
    // The context menu's items are drawn and found by their letters by the menu kit.
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR: {
        LRESULT answer = 0;
        if (m_pContextMenu && BCMenu::ContextMenuMessage(message, wParam, lParam, &answer))
            return answer;
        break;
    }
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == m_hWnd && OnSetCursor(lParam))
            return 1;
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_POPUP_COPY) {
            CopySelection();
            return 0;
        }
        if (LOWORD(wParam) == ID_POPUP_CLEAR) {
            ClearSelection();
            return 0;
        }
        break;
    default:
        break;
    }
    return CPopCanvasDialog::WindowProc(message, wParam, lParam);
}

} // namespace desk
