// The class library's pieces the program's frames, views and bars derive
// from: views (CView), the static splitter (CSplitterWnd, with the hooks a
// derived splitter overrides to collapse a column), the frame's status bar
// and rebar (CStatusBar, CReBar), and thin objects over the standard controls
// (CButton, CEdit, CComboBox, CListBox, CScrollBar, CStatic, CProgressCtrl,
// CToolTipCtrl) whose owner-drawn operations are called through reflection.
#pragma once

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/framework.h"

#include <string>
#include <vector>

namespace plat {

/// A view: a child window that paints through OnDraw and becomes its frame's
/// active view when clicked.
class CView : public CWnd {
public:
    /// Makes the view window (WS_CHILD | WS_VISIBLE added); FALSE on failure.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual void OnDraw(HDC dc) { (void)dc; }
    virtual void OnInitialUpdate() {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    /// The frame window above the view (null when none is a CFrameWnd).
    CFrameWnd* GetParentFrame() const;
};

/// A splitter of fixed rows and columns holding one pane each (the program
/// uses one row of two columns). Column widths: the ideal width where it is
/// at least the minimum (else 0: the column hides); the last column takes what
/// is left. The bar between two columns is m_cxSplitter pixels wide and can be
/// dragged; derived splitters override the hooks to change hit-testing,
/// drawing and tracking.
class CSplitterWnd : public CWnd {
public:
    BOOL CreateStatic(CWnd* parent, int rows, int columns, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = AFX_IDW_PANE_FIRST);
    /// Makes the pane's window from the view object (which the splitter keeps); FALSE on failure.
    BOOL CreateView(int row, int column, CView* view, SIZE initial);
    CWnd* GetPane(int row, int column) const;
    int IdFromRowCol(int row, int column) const {
        return static_cast<int>(AFX_IDW_PANE_FIRST) + row * 16 + column;
    }
    void SetColumnInfo(int column, int ideal, int min);
    void GetColumnInfo(int column, int& current, int& min) const;
    void SetRowInfo(int row, int ideal, int min);
    /// Places the panes and bars from the column and row information.
    virtual void RecalcLayout();
    void SetActivePane(int row, int column);
    CWnd* GetActivePane(int* row = nullptr, int* column = nullptr) const;
    int GetRowCount() const { return m_rows; }
    int GetColumnCount() const { return m_columns; }

    /// The bar under a client point: 1 + the column left of it, 0 for none.
    virtual int HitTest(POINT point) const;
    /// Draws a split bar (the rectangle in client coordinates).
    virtual void OnDrawSplitter(HDC dc, const RECT& rect);
    /// Sets the width of the column left of a dragged bar for a bar position x.
    virtual void TrackColumnSize(int x, int column);
    /// Paints the bars (derived splitters paint more afterwards).
    virtual void OnPaint();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    struct TRowColInfo {
        int m_nMinSize = 0;
        int m_nIdealSize = 0;
        int m_nCurSize = 0;
    };
    int m_cxSplitter = 7, m_cySplitter = 7;
    int m_cxBorder = 2, m_cyBorder = 2;
    int m_cxSplitterGap = 7, m_cySplitterGap = 7;
    std::vector<TRowColInfo> m_pColInfo, m_pRowInfo;

protected:
    int m_rows = 0, m_columns = 0;
    std::vector<CWnd*> m_panes;
    int m_tracking = 0; // the bar being dragged (1-based), 0 when none
    int m_activeRow = 0, m_activeColumn = 0;
};

inline constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200,
                      SBPS_DISABLED = 0x04000000, SBPS_STRETCH = 0x0800;

/// The frame's status bar: panes named by string resources, one of them may stretch.
class CStatusBar : public CWnd {
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_STATUS_BAR);
    /// One pane per indicator; each pane is as wide as its indicator's string resource.
    BOOL SetIndicators(const UINT* ids, int count);
    BOOL SetPaneText(int index, const WCHAR* text, BOOL update = 1);
    std::u16string GetPaneText(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct TPane {
        UINT m_id = 0;
        UINT m_style = 0;
        int m_width = 0;
    };
    void Layout();
    std::vector<TPane> m_panes;
};

/// The frame's rebar: bands holding bar windows.
class CReBar : public CWnd {
public:
    BOOL Create(CWnd* parent, DWORD controlStyle = RBS_BANDBORDERS,
                DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CCS_TOP,
                UINT id = AFX_IDW_REBAR);
    /// Adds a band holding the bar (band style RBBS_*); FALSE on failure.
    BOOL AddBar(CWnd* bar, UINT bandStyle = RBBS_GRIPPERALWAYS_OR_NONE);
    static constexpr UINT RBBS_GRIPPERALWAYS_OR_NONE = RBBS_NOGRIPPER;
};

/// Objects over the standard controls.
class CButton : public CWnd {
public:
    BOOL Create(const WCHAR* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCheck() const { return static_cast<int>(SendMessageW(m_hWnd, BM_GETCHECK, 0, 0)); }
    void SetCheck(int check) { SendMessageW(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
    UINT GetState() const { return static_cast<UINT>(SendMessageW(m_hWnd, BM_GETSTATE, 0, 0)); }
    void SetButtonStyle(UINT style, BOOL redraw = 1) {
        SendMessageW(m_hWnd, BM_SETSTYLE, style, redraw);
    }
    /// Owner-drawn buttons draw here (reflected WM_DRAWITEM).
    virtual void DrawItem(DRAWITEMSTRUCT* item) { (void)item; }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetSel(int start, int end, BOOL noScroll = 0);
    DWORD GetSel() const { return static_cast<DWORD>(SendMessageW(m_hWnd, EM_GETSEL, 0, 0)); }
    void LimitText(int n) { SendMessageW(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(n), 0); }
    void ReplaceSel(const WCHAR* text, BOOL canUndo = 0) {
        SendMessageW(m_hWnd, EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
    void Paste() { SendMessageW(m_hWnd, WM_PASTE, 0, 0); }
};

class CListBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(const WCHAR* text) {
        return static_cast<int>(
            SendMessageW(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    int GetCount() const { return static_cast<int>(SendMessageW(m_hWnd, LB_GETCOUNT, 0, 0)); }
    int GetCurSel() const { return static_cast<int>(SendMessageW(m_hWnd, LB_GETCURSEL, 0, 0)); }
    int SetCurSel(int i) {
        return static_cast<int>(SendMessageW(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(i), 0));
    }
    int GetTopIndex() const { return static_cast<int>(SendMessageW(m_hWnd, LB_GETTOPINDEX, 0, 0)); }
    int SetTopIndex(int i) {
        return static_cast<int>(SendMessageW(m_hWnd, LB_SETTOPINDEX, static_cast<WPARAM>(i), 0));
    }
    int GetItemHeight(int i) const {
        return static_cast<int>(SendMessageW(m_hWnd, LB_GETITEMHEIGHT, static_cast<WPARAM>(i), 0));
    }
    std::uintptr_t GetItemData(int i) const {
        return static_cast<std::uintptr_t>(
            SendMessageW(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    }
    int SetItemData(int i, std::uintptr_t data) {
        return static_cast<int>(SendMessageW(m_hWnd, LB_SETITEMDATA, static_cast<WPARAM>(i),
                                             static_cast<LPARAM>(data)));
    }
    virtual void DrawItem(DRAWITEMSTRUCT* item) { (void)item; }
    virtual void MeasureItem(MEASUREITEMSTRUCT* item) { (void)item; }
    virtual int CompareItem(const void* item) {
        (void)item;
        return 0;
    }
    virtual void DeleteItem(DELETEITEMSTRUCT* item) { (void)item; }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CComboBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(const WCHAR* text) {
        return static_cast<int>(
            SendMessageW(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    int InsertString(int i, const WCHAR* text) {
        return static_cast<int>(SendMessageW(m_hWnd, CB_INSERTSTRING, static_cast<WPARAM>(i),
                                             reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(int i) {
        return static_cast<int>(SendMessageW(m_hWnd, CB_DELETESTRING, static_cast<WPARAM>(i), 0));
    }
    int GetCount() const { return static_cast<int>(SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0)); }
    int GetCurSel() const { return static_cast<int>(SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0)); }
    int SetCurSel(int i) {
        return static_cast<int>(SendMessageW(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(i), 0));
    }
    void LimitText(int n) { SendMessageW(m_hWnd, CB_LIMITTEXT, static_cast<WPARAM>(n), 0); }
    BOOL SetEditSel(int start, int end) {
        return static_cast<BOOL>(SendMessageW(m_hWnd, CB_SETEDITSEL, 0, MAKELPARAM(start, end)));
    }
    DWORD GetEditSel() const {
        return static_cast<DWORD>(SendMessageW(m_hWnd, CB_GETEDITSEL, 0, 0));
    }
    void ShowDropDown(BOOL show = 1) { SendMessageW(m_hWnd, CB_SHOWDROPDOWN, show, 0); }
    BOOL GetDroppedState() const {
        return static_cast<BOOL>(SendMessageW(m_hWnd, CB_GETDROPPEDSTATE, 0, 0));
    }
    void ResetContent() { SendMessageW(m_hWnd, CB_RESETCONTENT, 0, 0); }
    /// The edit inside a drop-down combo (control 1001), null for a drop-down list.
    HWND GetEditHwnd() const { return plat::GetDlgItem(m_hWnd, COMBO_EDIT_ID); }
};

class CScrollBar : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL SetScrollInfo(SCROLLINFO* info, BOOL redraw = 1) {
        return plat::SetScrollInfo(m_hWnd, SB_CTL, info, redraw) >= 0;
    }
    BOOL GetScrollInfo(SCROLLINFO* info) const { return plat::GetScrollInfo(m_hWnd, SB_CTL, info); }
    int GetScrollPos() const { return plat::GetScrollPos(m_hWnd, SB_CTL); }
    int SetScrollPos(int pos, BOOL redraw = 1) {
        return plat::SetScrollPos(m_hWnd, SB_CTL, pos, redraw);
    }
};

class CStatic : public CWnd {
public:
    BOOL Create(const WCHAR* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
};

class CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange32(int low, int high) {
        SendMessageW(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(low), high);
    }
    int SetPos(int pos) {
        return static_cast<int>(SendMessageW(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(pos), 0));
    }
    int GetPos() const { return static_cast<int>(SendMessageW(m_hWnd, PBM_GETPOS, 0, 0)); }
};

class CToolTipCtrl : public CWnd {
public:
    BOOL Create(CWnd* parent);
    /// A tip for a tool window; text LPSTR_TEXTCALLBACKW asks the owner (TTN_GETDISPINFOW).
    BOOL AddTool(CWnd* tool, const WCHAR* text);
    void Activate(BOOL on) { SendMessageW(m_hWnd, TTM_ACTIVATE, on, 0); }
    void RelayEvent(MSG* msg) {
        SendMessageW(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    }
};

} // namespace plat
