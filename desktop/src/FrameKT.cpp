// The frame base: panes, status texts, setting the list aside, the shared
// end-of-search handler, the session's texts and numbers, what both frames do
// alike with their bars (creation, sizing, the input text, jump steps, the
// spelling check, clipboard search), and the splitter whose first column
// collapses.
#include "desktop/FrameKT.h"

#include "desktop/BCMenu.h"
#include "desktop/CueEdit.h"
#include "desktop/DictionaryApp.h"
#include "desktop/InputBox.h"
#include "desktop/Panes.h"
#include "desktop/PopBoxes.h"
#include "KTApi/WString.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "customdict/SearchText.h"
#include "platform/clipboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace desk {

using namespace plat;

// ---- CSplitterWndEx ----

void CSplitterWndEx::SetCollapsed(int on) {
    // Any non-zero argument counts as 1, so asking for the state the splitter is already in does
    // nothing. A splitter with fewer than two columns is never changed.
    on = on ? 1 : 0;
    if (on == m_nCollapsed || m_pColInfo.size() < 2)
        return;
    if (on) {
        // The bar width and column 0's ideal and minimum sizes are saved here so that expanding
        // can put them back. The bar and its gap shrink to one pixel, which leaves the thin strip
        // that OnPaint draws.
        m_nSavedBar = m_cxSplitter;
        m_cxSplitter = 1;
        m_cxSplitterGap = 1;
        m_nSavedWidth = m_pColInfo[0].m_nIdealSize;
        m_nSavedMin = m_pColInfo[0].m_nMinSize;
        // Zero ideal and minimum sizes let the layout give column 0 no width at all.
        SetColumnInfo(0, 0, 0);
    } else {
        // A splitter with no window keeps a zero client rectangle, so the check below cuts the
        // restored width down when the other sizes take room.
        RECT client{};
        if (m_hWnd)
            GetClientRect(m_hWnd, &client);
        // The room is the client width left for column 0 after both borders, the restored bar and
        // column 1's minimum. For example, with client 800, border 2, bar 6 and minimum 300, the
        // room is 490. A saved width of 600 needs 910 > 800, so it is cut to 490.
        const int room = client.right - 2 * m_cxBorder - m_nSavedBar - m_pColInfo[1].m_nMinSize;
        if (client.right < m_nSavedWidth + 2 * m_cxBorder + m_nSavedBar + m_pColInfo[1].m_nMinSize)
            m_nSavedWidth = std::max(0, room);
        m_cxSplitter = m_nSavedBar;
        m_cxSplitterGap = m_nSavedBar;
        SetColumnInfo(0, m_nSavedWidth, m_nSavedMin);
    }
    // The flag is set after the column sizes change, because HitTest, OnDrawSplitter,
    // TrackColumnSize and OnPaint all read it to choose their behaviour.
    m_nCollapsed = on;
    if (m_hWnd)
        RecalcLayout();
}

int CSplitterWndEx::HitTest(POINT point) const {
    // While collapsed, every point tests as 0, whatever the base class would report for it.
    return m_nCollapsed ? 0 : CSplitterWnd::HitTest(point);
}

void CSplitterWndEx::OnDrawSplitter(HDC dc, const RECT& rect) {
    // The base class draws the bar only while the splitter is expanded; the collapsed strip is
    // painted by OnPaint instead.
    if (!m_nCollapsed)
        CSplitterWnd::OnDrawSplitter(dc, rect);
}

void CSplitterWndEx::TrackColumnSize(int x, int column) {
    // While collapsed, a size request for column 0 zeroes its sizes again instead of resizing it,
    // so the column stays hidden.
    if (m_nCollapsed && column == 0) {
        SetColumnInfo(0, 0, 0);
        return;
    }
    // The splitter's point in the dragged column's coordinates becomes its width, between its
    // minimum and what the next column leaves.
    CSplitterWnd::TrackColumnSize(x, column);
}

void CSplitterWndEx::OnPaint() {
    CSplitterWnd::OnPaint();
    if (!m_nCollapsed)
        return;
    // The strip is drawn over the base class's painting. A band of custom colour 0 fills x 2 to 4,
    // and column x=1 copies the colour at (3,1) down its length.
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int h = client.bottom;
    HDC dc = GetDC(m_hWnd);
    // The brush is made on each paint and deleted straight after FillRect, so no GDI object
    // outlives the call.
    HBRUSH band = CreateSolidBrush(CUserSetting::GetInstance()->GetCustomColor(0));
    RECT r{2, 2, 4, h - 2};
    FillRect(dc, &r, band);
    DeleteObject(band);
    const COLORREF top = GetPixel(dc, 3, 1);
    // For h=100, the band covers rows 2 to 97, this loop colours x=1 for rows 1 to 97, and row 98
    // takes the pixel below the band at (3,98).
    for (int y = 1; y < 1 + h - 3; ++y)
        SetPixel(dc, 1, y, top);
    SetPixel(dc, 1, h - 2, GetPixel(dc, 3, h - 2));
    // The window DC from GetDC is released here, as each GetDC requires.
    ReleaseDC(m_hWnd, dc);
}

void CSplitterWndEx::FitColumnsTo(int width) {
    // A column 0 with no minimum is skipped; this covers the collapsed case, because SetCollapsed
    // zeroes that minimum.
    if (m_pColInfo.size() < 2 || m_pColInfo[0].m_nMinSize <= 0)
        return;
    const TRowColInfo &first = m_pColInfo[0], &second = m_pColInfo[1];
    // "needed" is the width the current layout takes; "spare" is how far column 1 can shrink
    // before it reaches its minimum.
    const int needed = m_cxSplitter + 2 * m_cxBorder + first.m_nCurSize + second.m_nCurSize;
    const int spare = second.m_nCurSize - second.m_nMinSize;
    // What the text column cannot give above its minimum comes off the list column.
    if (width < needed && spare < needed - width)
        m_pColInfo[0].m_nIdealSize = std::max(0, first.m_nCurSize + width + spare - needed);
}

LRESULT CSplitterWndEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Returning 1 tells Windows the background is erased without painting it, so the panes' own
    // painting is all that shows.
    if (message == WM_ERASEBKGND)
        return 1;
    // The new client width (the low word) is fitted before the base handler sees the size.
    // Minimised and zero-sized windows are left alone.
    if (message == WM_SIZE && wParam != SIZE_MINIMIZED && LOWORD(lParam) > 0 && HIWORD(lParam) > 0)
        FitColumnsTo(LOWORD(lParam));
    return CSplitterWnd::WindowProc(message, wParam, lParam);
}

// ---- CFrameKT ----

CFrameKT::CFrameKT()
    : m_pSetting(CUserSetting::GetInstance()), m_pProject(CKTProject::GetDefaultObject()) {
    // End-of-search notices go to OnSearchDone, which ignores them while a newer search is still
    // running.
    HandleMessage(WM_DICT_SEARCHDONE, [this](WPARAM, LPARAM) { return OnSearchDone(); });
    HandleCommand(ID_NEXT_PANE, [this] { ActivateNextPane(false); });
    HandleCommand(ID_PREV_PANE, [this] { ActivateNextPane(true); });
    HandleMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) -> LRESULT { return 1; });
    // While a search runs, every cursor request shows the wait cursor. Returning 1 keeps the
    // default handling from setting the cursor back.
    HandleMessage(WM_SETCURSOR, [this](WPARAM wp, LPARAM lp) -> LRESULT {
        if (m_pProject->SearchState() != 0) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return 1;
        }
        return DefWindowProc(WM_SETCURSOR, wp, lp);
    });
    // This is the clipboard viewer chain rule: when the window leaving the chain is the next
    // viewer, the window after it becomes the next one; otherwise the notice is passed down the
    // chain.
    HandleMessage(WM_CHANGECBCHAIN, [this](WPARAM wp, LPARAM lp) -> LRESULT {
        if (reinterpret_cast<HWND>(wp) == m_hNextViewer)
            m_hNextViewer = reinterpret_cast<HWND>(lp);
        else if (m_hNextViewer)
            SendMessageW(m_hNextViewer, WM_CHANGECBCHAIN, wp, lp);
        return 0;
    });
    // The items of the kit's menus are owner-drawn: the kit measures, draws and finds
    // their mnemonics (the mini window tracks the main window's kit menu).
    HandleMessage(WM_MEASUREITEM, [this](WPARAM wp, LPARAM lp) -> LRESULT {
        if (BCMenu::MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lp)))
            return 1;
        return DefWindowProc(WM_MEASUREITEM, wp, lp);
    });
    HandleMessage(WM_DRAWITEM, [this](WPARAM wp, LPARAM lp) -> LRESULT {
        if (BCMenu::DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lp)))
            return 1;
        return DefWindowProc(WM_DRAWITEM, wp, lp);
    });
    HandleMessage(WM_MENUCHAR, [this](WPARAM wp, LPARAM lp) -> LRESULT {
        const HMENU menu = reinterpret_cast<HMENU>(lp);
        if (BCMenu::IsKitMenu(menu))
            return BCMenu::FindKeyboardShortcut(LOWORD(wp), HIWORD(wp), menu);
        return DefWindowProc(WM_MENUCHAR, wp, lp);
    });
    // While the frame is switching, size messages skip the layout work. A maximise instead takes
    // the other frame's normal rectangle.
    HandleMessage(WM_SIZE, [this](WPARAM wp, LPARAM) -> LRESULT {
        if (m_nSwitching) {
            if (wp == SIZE_MAXIMIZED)
                TakeRectOf(OtherFrame());
            return 0;
        }
        // The frame's layout comes before the bar's relayout, so the bar is laid out in the space
        // the frame has just given it.
        RecalcLayout();
        if (CInputBar* bar = FrameBar()) {
            bar->Relayout(this);
            // The rebar repaints its band when laid out: the bar and its buttons come after it.
            if (bar->m_hWnd)
                RedrawWindow(bar->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        }
        return 0;
    });
    // The default activation handling runs only when FocusOnActivate cannot hand the focus back.
    HandleMessage(WM_ACTIVATE, [this](WPARAM wp, LPARAM lp) -> LRESULT {
        FocusOnActivate(wp, lp);
        return 0;
    });
}

// ---- what both frames do alike ----

CComboBox* CFrameKT::GetInputBox() {
    // The result is null when there is no bar, no box, or a box without a window, so callers need
    // only one check.
    CInputBar* bar = FrameBar();
    CComboBox* box = bar ? bar->GetInputBox() : nullptr;
    return box && box->m_hWnd ? box : nullptr;
}

BOOL CFrameKT::CreateFrameWindow(const RECT& rect) {
    // The accelerator table is loaded before the window is created and freed in the destructor. If
    // CreateEx fails, the table is still freed there.
    m_hAccelTable = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(IDR_MAINFRAME));
    // WS_VISIBLE is masked out of the style, so the frame is created hidden and shown later.
    if (!CreateEx(0, AfxRegisterWndClass(0, LoadCursorW(nullptr, IDC_ARROW)), kWindowTitle,
                  0x00CF8000 & ~WS_VISIBLE, rect, nullptr, 0))
        return 0;
    return 1;
}

int CFrameKT::CreateRebarAndPanes() {
    // Each failure returns −1: the rebar, adding the frame's bar, the status bar, or a list pane
    // without a window.
    if (!m_wndReBar.Create(this, RBS_BANDBORDERS, 0x56002800, AFX_IDW_REBAR) ||
        !m_wndReBar.AddBar(FrameBar(), 0x121))
        return -1;
    if (!m_wndStatusBar.Create(this, 0x50008200, AFX_IDW_STATUS_BAR))
        return -1;
    // The status bar gets two indicators, matching panes 0 and 1, the only ones SetStatusText and
    // GetStatusText accept.
    const UINT indicators[] = {IDS_INDICATOR_0, IDS_NOT_CONNECTED};
    m_wndStatusBar.SetIndicators(indicators, 2);
    CreatePanes();
    if (!m_pListView || !m_pListView->m_hWnd)
        return -1;
    return 0;
}

void CFrameKT::SetPaneColumns(int listWidth, int listLeast, int textWidth, int textLeast) {
    // Column 0 holds the list and column 1 the text, as MakePanes creates them.
    m_wndSplitter.SetColumnInfo(0, listWidth, listLeast);
    m_wndSplitter.SetColumnInfo(1, textWidth, textLeast);
    SetActiveView(m_pListView);
    RecalcLayout();
    // The splitter keeps its size when the bars take no room yet (they are shown later), so
    // it gets no WM_SIZE: its panes are laid out to the column widths here.
    m_wndSplitter.RecalcLayout();
}

void CFrameKT::RegisterFileCommands() {
    // These commands get empty handlers and an update handler that disables them, so their menu
    // and toolbar items show greyed out and do nothing.
    for (UINT id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT}) {
        HandleCommand(id, [] {});
        HandleUpdate(id, [](CCmdUI* ui) { ui->Enable(0); });
    }
    // Cut and undo get empty handlers but no update handler.
    for (UINT id : {ID_EDIT_CUT, ID_EDIT_UNDO})
        HandleCommand(id, [] {});
}

void CFrameKT::FocusOnActivate(WPARAM wParam, LPARAM lParam) {
    CDictionaryApp* app = GetApp();
    CWnd* focus = app ? app->GetFocusWnd() : nullptr;
    // On activation, the focus goes back to the window the application remembers, as long as that
    // window still exists. Deactivation, or a missing or dead window, falls back to the default
    // handling.
    if (LOWORD(wParam) != WA_INACTIVE && focus && IsWindow(focus->m_hWnd))
        SetFocus(focus->m_hWnd);
    else
        DefWindowProc(WM_ACTIVATE, wParam, lParam);
}

void CFrameKT::EnterInputText(const WCHAR* text, int mode) {
    CInputBar* bar = FrameBar();
    CComboBox* box = GetInputBox();
    // A null text empties the box and the bar's stored input, then returns without searching.
    if (!text) {
        if (box) {
            SetWindowTextW(box->m_hWnd, u"");
            box->SetEditSel(0, -1);
        }
        if (bar)
            bar->m_strInput.clear();
        return;
    }
    WCHAR buffer[kInputLimit + 1];
    // Carriage returns and line feeds are stripped, and at most kInputLimit characters are kept.
    // The buffer has one more element for the terminator.
    CWString::DeleteAnyCodeW(text, buffer, u"\r\n", kInputLimit);
    // All kInputLimit+1 elements are copied, so m_szInput must hold at least that many.
    std::copy_n(buffer, kInputLimit + 1, m_szInput);
    if (bar)
        bar->SetBoxText(buffer);
    // Mode 1 only fills the box; mode 2 also searches; any other mode searches and then puts the
    // focus on the box with all its text selected.
    if (mode == 1)
        return;
    Search(mode);
    if (mode == 2)
        return;
    if (box) {
        SetFocus(box->m_hWnd);
        box->SetEditSel(0, -1);
    }
}

LRESULT CFrameKT::SaveStep(WPARAM kind, int choice) {
    bool full = false;
    // A step refused because a pane declined leaves "full" false: no message is shown and the
    // selection stays.
    if (PushStep(kind, choice, full) == kStepDone)
        return kStepDone;
    if (full) {
        // The pop-message-box flag is raised only for the length of the "history full" message, so
        // the project sees a box as open while it shows.
        m_pProject->SetPopMsgBoxFlag(1);
        SayJumpHistoryFull();
        m_pProject->SetPopMsgBoxFlag(0);
        // The selection that would have been searched or jumped from goes with the step.
        if (CMainTextView* text = GetTextPane())
            text->ClearSelection();
    }
    return kStepRefused;
}

LRESULT CFrameKT::RunSpellCheck(WORD dict) {
    CKTDictionary* active = m_pProject->GetActivedDict();
    // The language ID is narrowed to a BYTE before it is checked. Without an active dictionary
    // that supports spell checking for that language, nothing happens.
    if (!active || !active->SupportSplChck(static_cast<BYTE>(m_pProject->GetActivedLangID())))
        return 0;
    // The step is saved before the dictionary changes, so OnRestoreState below can go back to it.
    if (OnSaveState(WM_DICT_SPELLCHECK) == kStepRefused)
        return 0;
    const int r =
        KTSoftGuard(m_pProject, 0, [&] { return m_pProject->SetActivedDict(dict, m_szInput, 3); });
    // A result of 0 restores the saved state; a result of 4 lets the list take the end of search.
    // Any other result leaves everything as it is. The method always returns 0.
    if (r == 0)
        OnRestoreState();
    else if (r == 4)
        if (CListerView* list = GetListPane())
            list->OnSearchDone();
    return 0;
}

bool CFrameKT::ClipboardToSearch(bool connected) {
    // If the clipboard cannot be opened, it counts as holding no text.
    bool hasText = false;
    if (OpenClipboard(m_hWnd)) {
        hasText = IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT);
        CloseClipboard();
    }
    CDictionaryApp* app = GetApp();
    // The method only tests the conditions and searches nothing. It gives true when the clipboard
    // holds ANSI or Unicode text, the frame is connected, no modal window is open, and the project
    // reports no message box.
    return hasText && connected && !(app && app->IsModalOpen()) && !m_pProject->IsPopMsgBox();
}

void CFrameKT::PasteIntoInputBox() {
    if (CComboBox* box = GetInputBox()) {
        // Clearing the combo's selection first means the paste goes into the edit text, not into a
        // chosen history item.
        box->SetCurSel(-1);
        SendMessageW(box->m_hWnd, WM_PASTE, 0, 0);
    }
}

LRESULT CFrameKT::PassClipboardOn() {
    // Each clipboard viewer must pass the change notice on to the next one in the chain.
    if (m_hNextViewer)
        SendMessageW(m_hNextViewer, WM_DRAWCLIPBOARD, 0, 0);
    return 0;
}

void CFrameKT::MoveFocusOnCtrlTab() {
    CDictionaryApp* app = GetApp();
    CWnd* focus = app ? app->GetFocusWnd() : nullptr;
    CListerView* list = GetListPane();
    CMainTextView* text = GetTextPane();
    CComboBox* box = GetInputBox();
    const bool rows = list && list->GetLineCount() > 0;
    // The focus cycles as follows. From the box it goes to the text when the list is aside, to the
    // list when the list has rows, and otherwise stays. From a list with rows it goes to the text.
    // From anywhere else it goes to the box.
    CWnd* next = box;
    if (focus && box && focus->m_hWnd == box->m_hWnd) {
        if (IsListAside())
            next = text;
        else if (rows)
            next = list;
    } else if (focus && list && focus == list && rows) {
        next = text;
    }
    if (!next)
        return;
    // The application's remembered focus is updated too, so FocusOnActivate later returns to the
    // same window.
    SetFocus(next->m_hWnd);
    if (app)
        app->SetFocusWnd(next);
    // Only the two panes become the active view; the box does not.
    if (next == list || next == text)
        SetActiveView(next);
}

BOOL CFrameKT::PreTranslateMessage(MSG* msg) {
    // A negative key state means Ctrl is held. Ctrl+Tab is taken here, so no child control sees
    // it.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
        MoveFocusOnCtrlTab();
        return 1;
    }
    // While a search runs, key presses, commands and left clicks are swallowed, so nothing can
    // start while the search is in progress.
    if (m_pProject->SearchState() != 0 &&
        (msg->message == WM_KEYDOWN || msg->message == WM_COMMAND ||
         msg->message == WM_LBUTTONDOWN))
        return 1;
    return CFrameWnd::PreTranslateMessage(msg);
}

LRESULT CFrameKT::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // While switching, non-client painting is skipped. WM_NCACTIVATE answers 1 without the default
    // handling.
    if ((message == WM_NCPAINT || message == WM_NCACTIVATE) && m_nSwitching)
        return message == WM_NCACTIVATE ? 1 : 0;
    // A wParam of 0 (MSGF_DIALOGBOX) limits this to dialog boxes; idles from open menus do not
    // step the script.
    if (message == WM_ENTERIDLE && wParam == 0 && g_nTestMode == 1) {
        // An open pop-up idles in its own modal loop, which never reaches the application's
        // idle processing: the script is stepped here until a message was posted, so the
        // script goes on (and frames keep coming) while a box is open.
        const LRESULT r = CFrameWnd::WindowProc(message, wParam, lParam);
        if (CDictionaryApp* app = GetApp(); app && app->GetTestRunner())
            while (app->RunTestStep()) {
            }
        return r;
    }
    if (message == WM_SIZING && lParam) {
        // OnSizing may change the proposed rectangle in place. Returning 1 tells Windows the
        // rectangle was processed.
        OnSizing(wParam, reinterpret_cast<RECT*>(lParam));
        return 1;
    }
    if (message == WM_GETMINMAXINFO && lParam) {
        // The desktop's own resizing stops at the frame's minimum too.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, m_MinSize.cx);
        info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, m_MinSize.cy);
        return 0;
    }
    if (message == WM_EXITSIZEMOVE)
        OnExitSizeMove();
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

void KeepOnWorkArea(RECT& rect, HWND framedLike) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{};
    GetDesktopFrame(framedLike, &frame);
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The framed window's far edges first, then its near ones: a window larger than the work
    // area keeps its caption and left edge in view.
    const LONG left =
        std::max(std::min(rect.left, work.right - frame.right - width), work.left + frame.left);
    const LONG top =
        std::max(std::min(rect.top, work.bottom - frame.bottom - height), work.top + frame.top);
    rect = RECT{left, top, left + width, top + height};
}

bool HoldAtMinimum(WPARAM edge, RECT& rect, int minWidth, int minHeight) {
    bool held = false;
    // When the rectangle is too narrow, the edge being dragged is held: a left-edge drag moves the
    // left side back out, and any other drag moves the right side. For example, a width of 300
    // with minimum 400 dragged from the left gets left = right − 400.
    if (rect.right - rect.left < minWidth) {
        if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
            rect.left = rect.right - minWidth;
        else
            rect.right = rect.left + minWidth;
        held = true;
    }
    if (rect.bottom - rect.top < minHeight) {
        if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
            rect.top = rect.bottom - minHeight;
        else
            rect.bottom = rect.top + minHeight;
        held = true;
    }
    // The result is true when either size had to be held.
    return held;
}

void CFrameKT::OnSizing(WPARAM edge, RECT* rect) {
    // A rectangle held at its minimum skips the splitter adjustment and the panes' sizing flags.
    if (HoldAtMinimum(edge, *rect, m_MinSize.cx, m_MinSize.cy))
        return;
    if (m_wndSplitter.m_hWnd && !m_wndSplitter.IsCollapsed()) {
        // The client area the dragged rectangle leaves, less the splitter's bar and borders.
        RECT window, client;
        GetWindowRect(m_hWnd, &window);
        GetClientRect(m_hWnd, &client);
        // The client width is the proposed window width less the current non-client width. For
        // example, a proposed 700 with window 820 and client 800 gives 680.
        const int clientWidth =
            (rect->right - rect->left) - ((window.right - window.left) - client.right);
        int width0 = 0, min0 = 0, width1 = 0, min1 = 0;
        m_wndSplitter.GetColumnInfo(0, width0, min0);
        m_wndSplitter.GetColumnInfo(1, width1, min1);
        // Continuing that example, with bar 6, border 2 and minimum 300, the room is 370, so a
        // column 0 of 400 is cut to 370 before the splitter is laid out.
        const int room =
            clientWidth - m_wndSplitter.m_cxSplitter - 2 * m_wndSplitter.m_cxBorder - min1;
        if (width0 > room)
            m_wndSplitter.SetColumnInfo(0, std::max(0, room), min0);
    }
    // The panes stay in sizing mode until OnExitSizeMove clears it.
    if (m_pListView)
        m_pListView->SetSizing(1);
    if (m_pTextView)
        m_pTextView->SetSizing(1);
}

void CFrameKT::OnExitSizeMove() {
    if (m_pListView)
        m_pListView->SetSizing(0);
    if (m_pTextView)
        m_pTextView->SetSizing(0);
}

CFrameKT::~CFrameKT() {
    // The frame owns both views that MakePanes allocated, even when creating the splitter failed.
    delete m_pListView;
    delete m_pTextView;
    // Each frame loads its own copy of the accelerator table in LoadFrame.
    if (m_hAccelTable)
        DestroyAcceleratorTable(m_hAccelTable);
    // The handle is cleared so that no later code sees a destroyed table.
    m_hAccelTable = nullptr;
}

bool CFrameKT::MakePanes(int listWidth) {
    // The splitter is a static one row by two column splitter holding the list and the text.
    if (!m_wndSplitter.CreateStatic(this, 1, 2, 0x50000000, AFX_IDW_PANE_FIRST))
        return false;
    m_pListView = new CListerView;
    m_pTextView = new CMainTextView;
    if (!m_wndSplitter.CreateView(0, 0, m_pListView, SIZE{listWidth, 100}) ||
        !m_wndSplitter.CreateView(0, 1, m_pTextView, SIZE{100, 100})) {
        // The views stay in the members on this failure path and are deleted by the destructor.
        m_wndSplitter.DestroyWindow();
        return false;
    }
    // Each view gets the frame's handle and the other pane's handle, so the two can reach each
    // other directly.
    m_pListView->m_hFrame = m_hWnd;
    m_pListView->m_hTextPane = m_pTextView->m_hWnd;
    m_pTextView->m_hFrame = m_hWnd;
    m_pTextView->m_hListPane = m_pListView->m_hWnd;
    // The bar and its input box come before the panes: the box's cue edit learns them here.
    if (CComboBox* box = GetInputBox())
        if (auto* cue = dynamic_cast<CCueEdit*>(CWnd::FromHandlePermanent(box->GetEditHwnd())))
            cue->SetPanes(m_pTextView->m_hWnd, m_pListView->m_hWnd);
    return true;
}

void CFrameKT::SetStatusText(const WCHAR* text, int pane) {
    // Null text, a pane outside 0 to 1, or a missing status bar is ignored.
    if (!text || pane < 0 || pane > 1 || !m_wndStatusBar.m_hWnd)
        return;
    m_wndStatusBar.SetPaneText(pane, text);
    if (pane == 0) {
        UINT id, style;
        int width;
        m_wndStatusBar.GetPaneInfo(0, id, style, width);
        // Pane 0 is set to stretch again after each text, so it fills the width the other
        // indicator leaves.
        m_wndStatusBar.SetPaneInfo(0, id, style | SBPS_STRETCH, width);
    }
}

int CFrameKT::GetStatusText(std::u16string& text, int pane) {
    // On failure the method returns 0 and leaves the text as it was.
    if (!m_wndStatusBar.m_hWnd || pane < 0 || pane > 1)
        return 0;
    text = m_wndStatusBar.GetPaneText(pane);
    return 1;
}

CWnd* CFrameKT::GetView(int kind) {
    // Only kinds 1, 2, 3 and 7 give a window; any other kind gives null.
    switch (kind) {
    case 1:
        return GetListPane();
    case 2:
        return GetTextPane();
    case 3:
        return GetInputBox();
    case 7: {
        // The open pop-up: the active window, or the focus window the application keeps when
        // no window is active, when it is a text box, a target list or a picture box.
        CWnd* wnd = nullptr;
        if (HWND active = GetActiveWindow())
            wnd = CWnd::FromHandlePermanent(active);
        else if (CDictionaryApp* app = GetApp())
            wnd = app->GetFocusWnd();
        // The result is null unless the window is a CPopDialog with a live handle.
        return dynamic_cast<CPopDialog*>(wnd) && IsWindow(wnd->m_hWnd) ? wnd : nullptr;
    }
    default:
        return nullptr;
    }
}

CListerView* CFrameKT::GetListPane() {
    // dynamic_cast gives null when the pane is of another type. No splitter window gives null too.
    return m_wndSplitter.m_hWnd ? dynamic_cast<CListerView*>(m_wndSplitter.GetPane(0, 0)) : nullptr;
}

CMainTextView* CFrameKT::GetTextPane() {
    return m_wndSplitter.m_hWnd ? dynamic_cast<CMainTextView*>(m_wndSplitter.GetPane(0, 1))
                                : nullptr;
}

void CFrameKT::SetActiveColumn(int column) {
    if (m_wndSplitter.m_hWnd)
        m_wndSplitter.SetActivePane(0, column);
}

void CFrameKT::ActivateNextPane(bool previous) {
    if (!m_wndSplitter.m_hWnd)
        return;
    // The active pane is the pane that has the keyboard (a click in the pane of an active
    // window gives it the focus without making it the active view), else the view the frame
    // last made active (Ctrl+Tab), else the splitter's own.
    const int n = m_wndSplitter.GetColumnCount();
    // Each later loop overrides the earlier one: first the splitter's own column, then the active
    // view, then the focus holder.
    int column = 0;
    m_wndSplitter.GetActivePane(nullptr, &column);
    for (int k = 0; k < n; ++k)
        if (CWnd* pane = m_wndSplitter.GetPane(0, k); pane && pane == GetActiveView())
            column = k;
    const HWND focus = GetFocus();
    for (int k = 0; k < n; ++k)
        if (CWnd* pane = m_wndSplitter.GetPane(0, k);
            pane && focus && (pane->m_hWnd == focus || IsChild(pane->m_hWnd, focus)))
            column = k;
    // A pane that is not shown (the list set aside) is passed over.
    for (int step = 1; step < n; ++step) {
        // Adding n − step goes backward modulo n. With two columns, both directions reach the
        // other column; if that column is hidden, the loop ends and the active pane stays.
        const int next = (column + (previous ? n - step : step)) % n;
        CWnd* pane = m_wndSplitter.GetPane(0, next);
        if (pane && IsWindowVisible(pane->m_hWnd)) {
            m_wndSplitter.SetActivePane(0, next);
            return;
        }
    }
}

void CFrameKT::RefreshPanes(int how) {
    // Both panes get the same "how" value, the list first.
    if (CListerView* list = GetListPane())
        list->RefreshView(how);
    if (CMainTextView* text = GetTextPane())
        text->RefreshView(how);
}

void CFrameKT::SetListAside() {
    CListerView* list = GetListPane();
    CMainTextView* text = GetTextPane();
    if (!list || !text)
        return;
    // The list's flag is what IsListAside reports, so it is set before the splitter collapses.
    list->m_nEntryOpened = 1;
    m_wndSplitter.SetCollapsed(1);
    text->SetEntryOpened(1);
}

void CFrameKT::BringListBack() {
    CListerView* list = GetListPane();
    CMainTextView* text = GetTextPane();
    if (!list || !text || !list->m_nEntryOpened)
        return;
    // m_nListComingBack is raised only while the splitter expands and the text is told, so the
    // text view can tell this change from its other updates.
    text->m_nListComingBack = 1;
    m_wndSplitter.SetCollapsed(0);
    list->m_nEntryOpened = 0;
    text->SetEntryOpened(0);
    text->m_nListComingBack = 0;
}

int CFrameKT::IsListAside() {
    CListerView* list = GetListPane();
    // This reads the list's flag, not the splitter's collapsed state.
    return list && list->m_nEntryOpened ? 1 : 0;
}

void CFrameKT::CopyPanesToClipboard() {
    CListerView* list = GetListPane();
    CMainTextView* text = GetTextPane();
    if (!list || !text)
        return;
    RECT rl, rt;
    GetClientRect(list->m_hWnd, &rl);
    GetClientRect(text->m_hWnd, &rt);
    const int wl = rl.right, hl = rl.bottom, wt = rt.right;
    HDC screen = GetDC(nullptr);
    // The bitmap is the width of both panes plus 6, and the list's height plus 2. For example,
    // list 200×300 and text 400 give 606×302. The list sits at x 1 to 200, black fills 201 to 204,
    // the text sits at 205 to 604, and column 605 is the border.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, wl + wt + 6, hl + 2);
    ReleaseDC(nullptr, screen);
    if (!bitmap)
        return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, wl + wt + 6, hl + 2};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Each pane copies its canvas (the windows show it only on the frames a test allows).
    list->DrawTo(dc, 1, 1);
    text->DrawTo(dc, wl + 5, 1);
    // The bitmap is selected out and the DC deleted before the bitmap goes on the clipboard.
    SelectObject(dc, old);
    DeleteDC(dc);
    if (!OpenClipboard(nullptr)) {
        // If the clipboard cannot be opened, the bitmap is deleted here. Once SetClipboardData
        // succeeds, the system owns it.
        DeleteObject(bitmap);
        return;
    }
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
}

int CFrameKT::NormaliseText(WCHAR* text) {
    // The text is normalised in place by the search-text helper, and its result is returned
    // unchanged.
    return NormaliseSearchText(text);
}

void CFrameKT::CopyInputHistory(std::vector<std::u16string>& out) {
    out.clear();
    CComboBox* box = GetInputBox();
    if (!box || !box->m_hWnd)
        return;
    for (int i = 0, n = box->GetCount(); i < n; ++i) {
        // CB_ERR (−1) is treated as length 0. One more element is kept for the terminator, then
        // trimmed off.
        const int len = static_cast<int>(SendMessageW(box->m_hWnd, CB_GETLBTEXTLEN, i, 0));
        std::u16string item(static_cast<std::size_t>(std::max(0, len)) + 1, u'\0');
        SendMessageW(box->m_hWnd, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        item.resize(static_cast<std::size_t>(std::max(0, len)));
        out.push_back(item);
    }
}

const char* CFrameKT::GetProductCode() {
    // The code is written into a member buffer on each call, so the returned pointer stays valid
    // while the frame lives.
    std::snprintf(m_szProductCode, sizeof m_szProductCode, "%s", "QM27");
    return m_szProductCode;
}

DWORD CFrameKT::BuildDateNumber(const char* dateText) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0, year = 0;
    // %d skips the extra space the compiler puts before a one-digit day. If fewer than three
    // fields parse, the result is 0.
    if (std::sscanf(dateText, "%3s %d %d", month, &day, &year) != 3)
        return 0;
    // A month name not in the table gives 13.
    int m = 13;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(month, kMonths[i]) == 0) {
            m = i + 1;
            break;
        }
    // The number is year × 10000 + month × 100 + day, so month Mar and day 5 give last four digits
    // 0305.
    return static_cast<DWORD>(year * 10000 + m * 100 + day);
}

std::string CFrameKT::BuildText(const char* code, const char* dateText, const char* timeText) {
    const DWORD date = BuildDateNumber(dateText);
    int hour = 0, minute = 0;
    // A time that fails to parse leaves hour and minute at 0.
    std::sscanf(timeText, "%d:%d", &hour, &minute);
    char out[32];
    // The text is the code's first four characters, "H", then two-digit year, month, day, hour and
    // minute. A time of 9:07 ends in "0907", and the usual text has 15 characters.
    std::snprintf(out, sizeof out, "%.4sH%02u%02u%02u%02d%02d", code,
                  static_cast<unsigned>(date / 10000 % 100),
                  static_cast<unsigned>(date / 100 % 100), static_cast<unsigned>(date % 100), hour,
                  minute);
    return out;
}

// The compiler's date and time texts, which honour SOURCE_DATE_EPOCH.
DWORD CFrameKT::GetBuildDate() {
    return BuildDateNumber(__DATE__);
}

char* CFrameKT::GetBuildText(char* out) {
    const std::string text = BuildText(GetProductCode(), __DATE__, __TIME__);
    // The text is copied with its terminator, so "out" needs 16 bytes for the usual text.
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

LRESULT CFrameKT::PushStep(WPARAM kind, int choice, bool& full) {
    full = false;
    // A double click's word search may go again once its step is taken or refused.
    if (CMainTextView* text = GetTextPane())
        text->ResetWordSearch();
    TKTHistUnit* unit = TKTHistUnit::NewObject();
    if (!unit)
        return kStepRefused;
    // The unit records the kind of the previous step, because SetHistoryType below stores each
    // pushed kind for the next push.
    unit->HistoryType = m_pProject->GetHistoryType();
    unit->StepKind = static_cast<WORD>(kind);
    unit->DictChoice = choice;
    // The search text is truncated to the unit's array, always leaving room for the terminator.
    const std::size_t room = std::size(unit->SearchText) - 1;
    std::size_t n = 0;
    for (; n < room && m_szInput[n]; ++n)
        unit->SearchText[n] = m_szInput[n];
    unit->SearchText[n] = 0;
    // Each pane fills its own part of the unit in answer to WM_DICT_SAVESTATE, list first. Either
    // pane refusing discards the unit before anything reaches the history.
    for (CWnd* pane : {static_cast<CWnd*>(GetListPane()), static_cast<CWnd*>(GetTextPane())})
        if (pane && SendMessageW(pane->m_hWnd, WM_DICT_SAVESTATE, reinterpret_cast<WPARAM>(unit),
                                 0) == kStepRefused) {
            TKTHistUnit::DeleteObject(unit);
            return kStepRefused;
        }
    const bool pushed = m_pProject->PushJumpHistory(unit) != 0;
    // The unit is deleted right after the push, whether or not the push succeeded.
    TKTHistUnit::DeleteObject(unit);
    if (!pushed) {
        full = true;
        return kStepRefused;
    }
    // Only pushed spell-check steps are counted.
    if (kind == WM_DICT_SPELLCHECK)
        ++m_nSpellSteps;
    m_pProject->SetHistoryType(static_cast<WORD>(kind));
    return kStepDone;
}

// The caller gets the unit made by NewObject. Null means the history was empty, no unit could be
// made, or the pop failed.
TKTHistUnit* CFrameKT::PopStep() {
    if (m_pProject->JumpHistoryIsEmpty())
        return nullptr;
    TKTHistUnit* unit = TKTHistUnit::NewObject();
    if (!unit)
        return nullptr;
    if (!m_pProject->PopJumpHistory(unit)) {
        TKTHistUnit::DeleteObject(unit);
        return nullptr;
    }
    // The step says whether its list was set aside; the panes take their flags from it too,
    // so the splitter follows the step, not the state being left.
    m_pProject->SetExpandTextMark(1);
    if (unit->ListEntryOpened)
        SetListAside();
    else
        BringListBack();
    m_pProject->SetExpandTextMark(0);
    return unit;
}

void CFrameKT::SendStepToPanes(UINT message, TKTHistUnit* step) {
    // The same step goes to the list, then to the text.
    for (CWnd* pane : {static_cast<CWnd*>(GetListPane()), static_cast<CWnd*>(GetTextPane())})
        if (pane)
            SendMessageW(pane->m_hWnd, message, reinterpret_cast<WPARAM>(step), 0);
}

LRESULT CFrameKT::OnOpenEntry(WPARAM wParam, LPARAM lParam) {
    // A refused step changes nothing: the list stays and the entry is not opened.
    if (OnSaveState(WM_DICT_OPENENTRY) == kStepRefused)
        return kStepRefused;
    m_pProject->SetExpandTextMark(1);
    SetListAside();
    m_pProject->SetExpandTextMark(0);
    if (CMainTextView* text = GetTextPane()) {
        SendMessageW(text->m_hWnd, WM_DICT_OPENENTRY, wParam, lParam);
        SetFocus(text->m_hWnd);
    }
    // The splitter is laid out again after the text has the entry.
    m_wndSplitter.RecalcLayout();
    return kStepDone;
}

LRESULT CFrameKT::OnJumpEntry(WPARAM wParam, LPARAM lParam) {
    // The entry record is marked as reached by a jump (bit 17 of its flags word).
    if (auto* entry = reinterpret_cast<BYTE*>(wParam)) {
        DWORD word;
        // The flags word is read and written with memcpy, so the record needs no particular
        // alignment. The mark is set even when the step below is refused.
        std::memcpy(&word, entry + 8, 4);
        word |= 0x20000;
        std::memcpy(entry + 8, &word, 4);
    }
    if (OnSaveState(WM_DICT_JUMPENTRY) == kStepRefused)
        return kStepRefused;
    m_pProject->SetExpandTextMark(1);
    SetListAside();
    m_pProject->SetExpandTextMark(0);
    // Unlike OnOpenEntry, the focus is not moved to the text.
    if (CMainTextView* text = GetTextPane())
        SendMessageW(text->m_hWnd, WM_DICT_OPENENTRY, wParam, lParam);
    return kStepDone;
}

void CFrameKT::TakeRectOf(CWnd* other) {
    static bool inside = false; // moving a maximised window sizes it again
    // The guard is function-static, so it is shared by every frame.
    if (inside || !other || !other->m_hWnd)
        return;
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    // A maximised other frame is left as it is; otherwise its normal rectangle is used.
    if (!GetWindowPlacement(other->m_hWnd, &p) || p.showCmd == SW_SHOWMAXIMIZED)
        return;
    const RECT& r = p.rcNormalPosition;
    inside = true;
    // The frame is shown at the top of the z-order without being activated.
    SetWindowPos(m_hWnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    inside = false;
}

void CFrameKT::StartListSearch(WORD dict, WORD mode) {
    // Any wait cursor left from an earlier search is ended first, so m_nSearchWait stands for at
    // most one outstanding BeginWaitCursor.
    EndSearchWaitCursor();
    BeginWaitCursor();
    m_nSearchWait = 1;
    // In test mode 1, the list comes back before the search. Otherwise it comes back only when
    // results are ready at once.
    if (g_nTestMode == 1)
        BringListBack();
    CListerView* list = GetListPane();
    // A non-zero answer: the results are shown already and no search thread runs.
    if (!list || list->SearchDict(dict, m_szInput, mode)) {
        // With no list, the cursor also ends here. When a search thread runs, OnSearchDone ends
        // the cursor instead.
        EndSearchWaitCursor();
        if (list && g_nTestMode != 1)
            BringListBack();
    }
}

void CFrameKT::EndSearchWaitCursor() {
    // A second call does nothing until StartListSearch sets the flag again.
    if (!m_nSearchWait)
        return;
    m_nSearchWait = 0;
    EndWaitCursor();
}

LRESULT CFrameKT::OnSearchDone() {
    if (m_pProject->SearchState() != 0)
        return 0; // a newer search runs
    // The display is marked ready and the cursor ends even when the project is neither connected
    // nor in an exception state; nothing else happens in that case.
    m_nDisplayReady = 1;
    EndSearchWaitCursor();
    if (m_pProject->GetConnectedState() == 1 && m_pProject->GetSoftExceptionState() == 0) {
        // The opened entry's text goes before the list comes back with the new results.
        if (IsListAside())
            if (CMainTextView* text = GetTextPane())
                text->ForgetText();
        BringListBack();
        if (CListerView* list = GetListPane())
            list->OnSearchDone();
    } else if (m_pProject->GetSoftExceptionState() != 0) {
        // The disconnect command is posted, so it runs after this handler returns.
        PostMessageW(m_hWnd, WM_COMMAND, ID_DISCONNECT, 0);
    }
    return 0;
}

} // namespace desk
