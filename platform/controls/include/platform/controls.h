// The standard controls of the window layer, shaped as Win32's: buttons
// (push, default, check box, radio, group box, owner-drawn), single-line and
// multi-line edits, list boxes (owner-drawn fixed rows included), combo boxes
// with an edit or a static field and a drop-down list, static text and
// pictures, scroll bars (controls and the scroll bars of any window with
// WS_VSCROLL / WS_HSCROLL), and the common controls the program uses: status
// bar, rebar, tool tips and progress bar.
//
// The classes are registered when the layer is loaded, under Win32's class
// names (compared case-insensitively), so CreateWindowExW(0, u"BUTTON", ...)
// works as it does there. Controls talk to their parent with the usual
// WM_COMMAND notifications (MAKEWPARAM(id, code), control window),
// WM_DRAWITEM / WM_MEASUREITEM / WM_DELETEITEM for owner-drawn items,
// WM_CTLCOLOR* for their colours and WM_VSCROLL / WM_HSCROLL for scroll bars.
#pragma once

#include "platform/gdi.h"
#include "platform/window.h"

#include <string>

namespace plat {

// ---- class names ----
inline const WCHAR* const WC_BUTTONW = u"Button";
inline const WCHAR* const WC_EDITW = u"Edit";
inline const WCHAR* const WC_STATICW = u"Static";
inline const WCHAR* const WC_LISTBOXW = u"ListBox";
inline const WCHAR* const WC_COMBOBOXW = u"ComboBox";
inline const WCHAR* const WC_SCROLLBARW = u"ScrollBar";
inline const WCHAR* const STATUSCLASSNAMEW = u"msctls_statusbar32";
inline const WCHAR* const REBARCLASSNAMEW = u"ReBarWindow32";
inline const WCHAR* const TOOLTIPS_CLASSW = u"tooltips_class32";
inline const WCHAR* const PROGRESS_CLASSW = u"msctls_progress32";

// ---- messages shared by several controls ----
inline constexpr UINT WM_DELETEITEM = 0x002D, WM_COMPAREITEM = 0x0039, WM_NEXTDLGCTL = 0x0028,
                      WM_CTLCOLORMSGBOX = 0x0132, WM_CTLCOLORSCROLLBAR = 0x0137,
                      WM_UNINITMENUPOPUP = 0x0125;
inline constexpr UINT DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4,
                      DLGC_WANTMESSAGE = 0x4, DLGC_HASSETSEL = 0x8, DLGC_DEFPUSHBUTTON = 0x10,
                      DLGC_UNDEFPUSHBUTTON = 0x20, DLGC_RADIOBUTTON = 0x40, DLGC_WANTCHARS = 0x80,
                      DLGC_STATIC = 0x100, DLGC_BUTTON = 0x2000;

// ---- owner drawing ----
inline constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4,
                      ODT_STATIC = 5;
inline constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
inline constexpr UINT ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8,
                      ODS_FOCUS = 0x10, ODS_DEFAULT = 0x20, ODS_HOTLIGHT = 0x40,
                      ODS_COMBOBOXEDIT = 0x1000;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem; // the control; for a menu item the menu handle
    HDC hDC;
    RECT rcItem;
    std::uintptr_t itemData;
};

struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    std::uintptr_t itemData;
};

struct DELETEITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    HWND hwndItem;
    std::uintptr_t itemData;
};

// ---- buttons ----
inline constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2,
                       BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5,
                       BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7, BS_AUTORADIOBUTTON = 0x9,
                       BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20, BS_BITMAP = 0x80,
                       BS_LEFT = 0x100, BS_RIGHT = 0x200, BS_CENTER = 0x300, BS_PUSHLIKE = 0x1000,
                       BS_MULTILINE = 0x2000, BS_NOTIFY = 0x4000, BS_FLAT = 0x8000;
inline constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2,
                      BM_SETSTATE = 0x00F3, BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5,
                      BM_GETIMAGE = 0x00F6, BM_SETIMAGE = 0x00F7;
inline constexpr WPARAM BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4,
                        BST_FOCUS = 8;
inline constexpr WORD BN_CLICKED = 0, BN_PAINT = 1, BN_DBLCLK = 5, BN_SETFOCUS = 6,
                      BN_KILLFOCUS = 7;

// ---- edits ----
inline constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4,
                       ES_UPPERCASE = 0x8, ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20,
                       ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80, ES_NOHIDESEL = 0x100,
                       ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
inline constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETRECT = 0x00B2,
                      EM_SETRECT = 0x00B3, EM_SCROLL = 0x00B5, EM_LINESCROLL = 0x00B6,
                      EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8, EM_SETMODIFY = 0x00B9,
                      EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB, EM_LINELENGTH = 0x00C1,
                      EM_REPLACESEL = 0x00C2, EM_GETLINE = 0x00C4, EM_LIMITTEXT = 0x00C5,
                      EM_SETLIMITTEXT = 0x00C5, EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7,
                      EM_LINEFROMCHAR = 0x00C9, EM_GETFIRSTVISIBLELINE = 0x00CE,
                      EM_SETREADONLY = 0x00CF, EM_SETMARGINS = 0x00D3, EM_GETLIMITTEXT = 0x00D5,
                      EM_POSFROMCHAR = 0x00D6, EM_CHARFROMPOS = 0x00D7;
inline constexpr WORD EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300,
                      EN_UPDATE = 0x0400, EN_MAXTEXT = 0x0501, EN_HSCROLL = 0x0601,
                      EN_VSCROLL = 0x0602;

// ---- list boxes ----
inline constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_NOREDRAW = 0x4,
                       LBS_OWNERDRAWFIXED = 0x10, LBS_OWNERDRAWVARIABLE = 0x20,
                       LBS_HASSTRINGS = 0x40, LBS_NOINTEGRALHEIGHT = 0x100,
                       LBS_WANTKEYBOARDINPUT = 0x400, LBS_DISABLENOSCROLL = 0x1000,
                       LBS_NOSEL = 0x4000;
inline constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
                      LB_RESETCONTENT = 0x0184, LB_SETCURSEL = 0x0186, LB_GETSEL = 0x0187,
                      LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A,
                      LB_GETCOUNT = 0x018B, LB_SELECTSTRING = 0x018C, LB_GETTOPINDEX = 0x018E,
                      LB_FINDSTRING = 0x018F, LB_SETTOPINDEX = 0x0197, LB_GETITEMRECT = 0x0198,
                      LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A, LB_SETITEMHEIGHT = 0x01A0,
                      LB_GETITEMHEIGHT = 0x01A1, LB_FINDSTRINGEXACT = 0x01A2,
                      LB_ITEMFROMPOINT = 0x01A9;
inline constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
inline constexpr WORD LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4,
                      LBN_KILLFOCUS = 5;

// ---- combo boxes ----
inline constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3,
                       CBS_OWNERDRAWFIXED = 0x10, CBS_AUTOHSCROLL = 0x40, CBS_SORT = 0x100,
                       CBS_HASSTRINGS = 0x200, CBS_NOINTEGRALHEIGHT = 0x400;
inline constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142,
                      CB_ADDSTRING = 0x0143, CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146,
                      CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149,
                      CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C,
                      CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F,
                      CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151,
                      CB_GETDROPPEDCONTROLRECT = 0x0152, CB_SETITEMHEIGHT = 0x0153,
                      CB_GETITEMHEIGHT = 0x0154, CB_GETDROPPEDSTATE = 0x0157,
                      CB_FINDSTRINGEXACT = 0x0158;
inline constexpr LRESULT CB_OKAY = 0, CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4,
                      CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8,
                      CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
/// Control ID of the edit inside a combo box (as in Win32).
inline constexpr int COMBO_EDIT_ID = 1001;

// ---- statics ----
inline constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3,
                       SS_BLACKRECT = 0x4, SS_GRAYRECT = 0x5, SS_WHITERECT = 0x6,
                       SS_BLACKFRAME = 0x7, SS_SIMPLE = 0xB, SS_LEFTNOWORDWRAP = 0xC,
                       SS_OWNERDRAW = 0xD, SS_BITMAP = 0xE, SS_ETCHEDHORZ = 0x10,
                       SS_ETCHEDFRAME = 0x12, SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80,
                       SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200, SS_SUNKEN = 0x1000;
inline constexpr UINT STM_SETICON = 0x0170, STM_GETICON = 0x0171, STM_SETIMAGE = 0x0172,
                      STM_GETIMAGE = 0x0173;
inline constexpr WORD STN_CLICKED = 0, STN_DBLCLK = 1;

// ---- scroll bars ----
inline constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
inline constexpr WORD SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1,
                      SB_PAGEUP = 2, SB_PAGELEFT = 2, SB_PAGEDOWN = 3, SB_PAGERIGHT = 3,
                      SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6,
                      SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
inline constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8,
                      SIF_TRACKPOS = 0x10, SIF_ALL = 0x17;
inline constexpr DWORD SBS_HORZ = 0x0, SBS_VERT = 0x1, SBS_TOPALIGN = 0x2, SBS_LEFTALIGN = 0x2,
                       SBS_BOTTOMALIGN = 0x4, SBS_RIGHTALIGN = 0x4;
inline constexpr UINT SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1, SBM_SETRANGE = 0x00E2,
                      SBM_GETRANGE = 0x00E3, SBM_ENABLE_ARROWS = 0x00E4,
                      SBM_SETRANGEREDRAW = 0x00E6, SBM_SETSCROLLINFO = 0x00E9,
                      SBM_GETSCROLLINFO = 0x00EA;
inline constexpr UINT ESB_ENABLE_BOTH = 0, ESB_DISABLE_BOTH = 3;

/// Scroll state of a bar (28 bytes, as the program fills it).
struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
static_assert(sizeof(SCROLLINFO) == 28);

/// Sets a window's bar (SB_VERT, SB_HORZ) or a scroll-bar control's (SB_CTL)
/// range, page and position; the page is held to the range and the position to
/// [min, max - page + 1]. A window's bar disappears (the client area grows)
/// when the range no longer needs scrolling, unless SIF_DISABLENOSCROLL keeps
/// it, disabled. Returns the new position; 0 for an unknown window.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
/// Reads what fMask asks (SIF_TRACKPOS: the thumb's place during a drag); FALSE
/// when the window has no such bar or the record is missing.
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
/// Sets the position; returns the previous one (0 on failure).
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
/// Shows or hides a window's bars (SB_BOTH for both) or a scroll-bar control.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, int bar, UINT arrows);
/// Moves the pixels of a window's client area (clipped to it) and invalidates
/// what was uncovered; children move with them when asked (SW_SCROLLCHILDREN).
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* updateRect, UINT flags);
inline constexpr UINT SW_SCROLLCHILDREN = 0x1, SW_INVALIDATE = 0x2, SW_ERASE = 0x4;
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);

// ---- status bar ----
inline constexpr DWORD CCS_TOP = 0x1, CCS_NOMOVEY = 0x2, CCS_BOTTOM = 0x3, CCS_NORESIZE = 0x4,
                       CCS_NOPARENTALIGN = 0x8, CCS_NODIVIDER = 0x40, SBARS_SIZEGRIP = 0x100;
inline constexpr UINT SB_SETPARTS = 0x0404, SB_GETPARTS = 0x0406, SB_SETMINHEIGHT = 0x0408,
                      SB_SIMPLE = 0x0409, SB_GETRECT = 0x040A, SB_SETTEXTW = 0x040B,
                      SB_GETTEXTLENGTHW = 0x040C, SB_GETTEXTW = 0x040D;
inline constexpr UINT SBT_NOBORDERS = 0x100, SBT_POPOUT = 0x200;

// ---- rebar ----
inline constexpr DWORD RBS_VARHEIGHT = 0x200, RBS_BANDBORDERS = 0x400;
inline constexpr UINT RB_DELETEBAND = 0x0402, RB_INSERTBANDW = 0x040A, RB_SETBANDINFOW = 0x040B,
                      RB_GETBANDCOUNT = 0x040C, RB_GETROWCOUNT = 0x040D, RB_GETBARHEIGHT = 0x041B,
                      RB_GETBANDINFOW = 0x041C, RB_SHOWBAND = 0x0423;
inline constexpr UINT RBBIM_STYLE = 0x1, RBBIM_COLORS = 0x2, RBBIM_TEXT = 0x4, RBBIM_CHILD = 0x10,
                      RBBIM_CHILDSIZE = 0x20, RBBIM_SIZE = 0x40, RBBIM_BACKGROUND = 0x80,
                      RBBIM_ID = 0x100, RBBIM_LPARAM = 0x400;
inline constexpr UINT RBBS_BREAK = 0x1, RBBS_FIXEDSIZE = 0x2, RBBS_CHILDEDGE = 0x4,
                      RBBS_HIDDEN = 0x8, RBBS_FIXEDBMP = 0x20, RBBS_NOGRIPPER = 0x100;

struct REBARBANDINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fStyle;
    COLORREF clrFore;
    COLORREF clrBack;
    WCHAR* lpText;
    UINT cch;
    int iImage;
    HWND hwndChild;
    UINT cxMinChild;
    UINT cyMinChild;
    UINT cx;
    HBITMAP hbmBack;
    UINT wID;
    UINT cyChild;
    UINT cyMaxChild;
    UINT cyIntegral;
    UINT cxIdeal;
    LPARAM lParam;
    UINT cxHeader;
};

// ---- progress bar ----
inline constexpr DWORD PBS_SMOOTH = 0x1, PBS_VERTICAL = 0x4;
inline constexpr UINT PBM_SETRANGE = 0x0401, PBM_SETPOS = 0x0402, PBM_DELTAPOS = 0x0403,
                      PBM_SETSTEP = 0x0404, PBM_STEPIT = 0x0405, PBM_SETRANGE32 = 0x0406,
                      PBM_GETRANGE = 0x0407, PBM_GETPOS = 0x0408, PBM_SETBARCOLOR = 0x0409,
                      PBM_SETBKCOLOR = 0x2001;

// ---- tool tips ----
inline constexpr UINT TTM_ACTIVATE = 0x0401, TTM_SETDELAYTIME = 0x0403, TTM_RELAYEVENT = 0x0407,
                      TTM_GETTOOLCOUNT = 0x040D, TTM_SETMAXTIPWIDTH = 0x0418, TTM_POP = 0x041C,
                      TTM_ADDTOOLW = 0x0432, TTM_DELTOOLW = 0x0433, TTM_UPDATETIPTEXTW = 0x0439;
inline constexpr UINT TTF_IDISHWND = 0x1, TTF_CENTERTIP = 0x2, TTF_SUBCLASS = 0x10;
/// A tip that shows even while its tool's window is not the active one.
inline constexpr DWORD TTS_ALWAYSTIP = 0x1;
inline constexpr int TTN_FIRST = -520, TTN_GETDISPINFOW = TTN_FIRST - 10,
                     TTN_NEEDTEXTW = TTN_GETDISPINFOW;
inline WCHAR* const LPSTR_TEXTCALLBACKW = reinterpret_cast<WCHAR*>(static_cast<std::intptr_t>(-1));

struct TOOLINFOW {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    std::uintptr_t uId;
    RECT rect;
    HINSTANCE hinst;
    WCHAR* lpszText; // text, a string resource number (with hinst), or LPSTR_TEXTCALLBACKW
    LPARAM lParam;
    void* lpReserved;
};

struct NMHDR {
    HWND hwndFrom;
    std::uintptr_t idFrom;
    UINT code;
};

struct NMTTDISPINFOW {
    NMHDR hdr;
    WCHAR* lpszText;
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};

/// The text a tool tip shows at this moment ("" when none shows); for tests.
std::u16string ToolTipShownText(HWND tooltip);

} // namespace plat
