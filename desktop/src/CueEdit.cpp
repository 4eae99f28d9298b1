// The input box's edit field with its grey cue text.
#include "desktop/CueEdit.h"

#include "desktop/Panes.h"
#include "desktop/Resource.h"

namespace desk {

using namespace plat;

void CCueEdit::PasteAtSelection() {
    // The selection saved in WM_KILLFOCUS is restored, so the paste replaces what was selected
    // when the field lost the focus.
    SendMessageW(m_hWnd, EM_SETSEL, LOWORD(m_nSavedSel), HIWORD(m_nSavedSel));
    SendMessageW(m_hWnd, EM_SCROLLCARET, 0, 0);
    SendMessageW(m_hWnd, WM_PASTE, 0, 0);
    // EM_GETSEL packs the start in the low word and the end in the high word; after the paste both
    // mark the end of the pasted text.
    m_nSavedSel = static_cast<DWORD>(SendMessageW(m_hWnd, EM_GETSEL, 0, 0));
    SetFocus(m_hWnd);
    // The selection is applied again after SetFocus so that the caret shows at the end of the
    // paste.
    SendMessageW(m_hWnd, EM_SETSEL, LOWORD(m_nSavedSel), HIWORD(m_nSavedSel));
    SendMessageW(m_hWnd, EM_SCROLLCARET, 0, 0);
}

void CCueEdit::PaintCue() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT r{};
    SendMessageW(m_hWnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    // Only the formatting rectangle is filled, because WM_ERASEBKGND is suppressed.
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    if (m_nFocused) {
        // The caret at the end (of an empty field: its start); set only when it is
        // elsewhere, since setting it asks for another paint.
        if (SendMessageW(m_hWnd, EM_GETSEL, 0, 0) != 0) {
            SendMessageW(m_hWnd, EM_SETSEL, static_cast<WPARAM>(-1), -1);
            SendMessageW(m_hWnd, EM_SCROLLCARET, 0, 0);
        }
    } else {
        HWND parent = plat::GetParent(m_hWnd);
        // The cue uses the parent's font when the parent returns one; otherwise the DC keeps its
        // current font.
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
        HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
        const COLORREF oldColour = SetTextColor(dc, m_crCue);
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, m_strCue.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SetBkMode(dc, oldMode);
        SetTextColor(dc, oldColour);
        if (oldFont)
            SelectObject(dc, oldFont);
    }
    EndPaint(m_hWnd, &ps);
}

LRESULT CCueEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        // With any text, the edit paints normally; the cue is painted only for an empty field.
        if (GetWindowTextLengthW(m_hWnd) > 0)
            break;
        PaintCue();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFOCUS: {
        // The base handler runs first; setting the flag and invalidating then repaints the empty
        // field without the cue.
        const LRESULT r = CEdit::WindowProc(message, wParam, lParam);
        m_nFocused = 1;
        InvalidateRect(m_hWnd, nullptr, 1);
        if (auto* text = dynamic_cast<CMainTextView*>(CWnd::FromHandlePermanent(m_hTextPane));
            text && text->HasSelection())
            SendMessageW(m_hTextPane, WM_COMMAND, ID_POPUP_CLEAR, 0);
        if (auto* list = dynamic_cast<CListerView*>(CWnd::FromHandlePermanent(m_hListPane)))
            list->SetFocusLook(0);
        if (HWND frame = GetAncestor(m_hWnd, GA_ROOT))
            SendMessageW(frame, WM_DICT_UPDATEBUTTONS, IDC_BTN_PASTE, 0);
        return r;
    }
    case WM_KILLFOCUS: {
        // Saved before the base handler runs, so PasteAtSelection can restore it later.
        m_nSavedSel = static_cast<DWORD>(SendMessageW(m_hWnd, EM_GETSEL, 0, 0));
        const LRESULT r = CEdit::WindowProc(message, wParam, lParam);
        m_nFocused = 0;
        InvalidateRect(m_hWnd, nullptr, 1);
        const HWND to = reinterpret_cast<HWND>(wParam);
        // The paste button is updated only when the focus moves to the text pane or the list pane.
        if (to && (to == m_hTextPane || to == m_hListPane))
            if (HWND frame = GetAncestor(m_hWnd, GA_ROOT))
                SendMessageW(frame, WM_DICT_UPDATEBUTTONS, IDC_BTN_PASTE, 0);
        return r;
    }
    default:
        break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

} // namespace desk
