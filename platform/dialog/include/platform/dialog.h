// Dialogs of the window layer, shaped as Win32's and the class library's:
// templates declared in code (registered by number, as a resource script
// would), laid out in dialog units of the template's font, modal
// (DialogBox..., CDialog::DoModal) and modeless (CreateDialog...,
// CDialog::Create, child dialogs included), the dialog manager's keyboard
// (Tab and Shift+Tab in creation order over WS_TABSTOP controls, arrows in a
// WS_GROUP group, Enter for the default button, Escape for IDCANCEL),
// WM_INITDIALOG, DM_GETDEFID / DM_SETDEFID, and the common choosers the
// program needs: colours (ChooseColorW, CColorDialog) and folders
// (SHBrowseForFolderW).
//
// Dialog units: with the font's average character width cx (the extent of
// "A".."Z" "a".."z" / 26, plus one, halved) and height cy (tmHeight), a
// horizontal unit is cx / 4 pixels and a vertical unit cy / 8 pixels.
#pragma once

#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/framework.h"

#include <string>
#include <vector>

namespace plat {

inline constexpr DWORD DS_ABSALIGN = 0x1, DS_SETFONT = 0x40, DS_MODALFRAME = 0x80,
                       DS_NOIDLEMSG = 0x100, DS_CONTROL = 0x400, DS_CENTER = 0x800,
                       DS_CENTERMOUSE = 0x1000;
inline constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;
inline constexpr int DWLP_MSGRESULT = 0, DWLP_DLGPROC = 8, DWLP_USER = 16;
/// Class of dialog windows.
inline const WCHAR* const WC_DIALOGW = u"#32770";

/// One control of a template; position and size in dialog units.
struct TDialogItemTemplate {
    std::u16string m_class; // "Button", "Edit", "Static", "ListBox", "ComboBox", "ScrollBar", ...
    std::u16string m_text;
    int m_id = 0;
    DWORD m_style = 0; // WS_CHILD is added
    DWORD m_exStyle = 0;
    short m_x = 0, m_y = 0, m_cx = 0, m_cy = 0;
};

/// A dialog template; position and size in dialog units of its font.
struct TDialogTemplate {
    DWORD m_style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD m_exStyle = 0;
    short m_x = 0, m_y = 0, m_cx = 100, m_cy = 50;
    std::u16string m_caption;
    WORD m_pointSize = 0; // with DS_SETFONT: the font (points) and face
    std::u16string m_face;
    LONG m_weight = FW_NORMAL;
    std::vector<TDialogItemTemplate> m_items;
};

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

/// Registers (or replaces) a dialog template under its number.
void RegisterDialogResource(UINT id, TDialogTemplate dialog);
/// The registered template, null when there is none.
const TDialogTemplate* FindDialogResource(UINT id);

/// Makes a dialog from a template: the window (a child of parent with WS_CHILD,
/// else a pop-up owned by parent's top-level window, placed relative to its
/// client area or centred with DS_CENTER), WM_SETFONT, the controls in order
/// (each gets the font), then WM_INITDIALOG (focus control, param); a TRUE
/// answer puts the focus on the first tab stop. Null when a control class is
/// unknown or WM_CREATE failed.
HWND CreateDialogIndirectParamW(HINSTANCE instance, const TDialogTemplate* dialog, HWND parent,
                                DLGPROC proc, LPARAM param);
HWND CreateDialogParamW(HINSTANCE instance, const WCHAR* name, HWND parent, DLGPROC proc,
                        LPARAM param);
/// Runs a modal dialog: its owner disabled, the dialog manager's keys, until
/// EndDialog; returns EndDialog's result (-1 when it could not be made).
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const TDialogTemplate* dialog, HWND owner,
                                DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParamW(HINSTANCE instance, const WCHAR* name, HWND owner, DLGPROC proc,
                        LPARAM param);
/// The dialog class's window procedure: calls the dialog procedure, then the
/// default handling (background, Escape/close as IDCANCEL, default button, focus).
LRESULT DefDlgProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Handles the dialog manager's keys for a message meant for the dialog or one
/// of its controls and dispatches it; FALSE (nothing done) for other messages.
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
/// Converts a rectangle from the dialog's units to pixels; FALSE for a window that is no dialog.
BOOL MapDialogRect(HWND dialog, RECT* rect);
/// Base units of the system font: LOWORD horizontal, HIWORD vertical.
LONG GetDialogBaseUnits();
/// Base units of a font (average character width, height), as dialogs use them.
SIZE DialogBaseUnitsOf(HFONT font);
/// The next (or previous) enabled, visible WS_TABSTOP control in creation order, wrapping.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
/// The next (or previous) control of the control's WS_GROUP group, wrapping inside it.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
BOOL SetDlgItemTextW(HWND dialog, int id, const WCHAR* text);
UINT GetDlgItemTextW(HWND dialog, int id, WCHAR* buffer, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
/// The control's text as a number; *ok FALSE (and 0) when it is not one.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

/// The class library's dialog: a template by number (or set in code), modal
/// (DoModal) or modeless (Create, a child dialog when the template has WS_CHILD).
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
    /// Uses this template instead of a registered one.
    void SetTemplate(const TDialogTemplate& dialog);
    /// Runs the dialog modally (owner: the parent, else the main window); the
    /// result of EndDialog, IDOK / IDCANCEL from OnOK / OnCancel, -1 on failure.
    virtual INT_PTR DoModal();
    /// Makes the dialog modeless; FALSE on failure.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    virtual BOOL OnInitDialog() { return 1; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    /// Ends a modal dialog with the result, or destroys a modeless one.
    void EndDialog(INT_PTR result);
    /// The dialog manager's keys for this dialog and its controls.
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND GetDlgItem(int id) const { return plat::GetDlgItem(m_hWnd, id); }

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    const TDialogTemplate* Template() const;
    bool m_modal = false;
    bool m_hasOwnTemplate = false;
    TDialogTemplate m_template;
};

// ---- the colour chooser ----

inline constexpr DWORD CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4,
                       CC_SOLIDCOLOR = 0x80, CC_ANYCOLOR = 0x100;

struct CHOOSECOLORW {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors; // 16 colours the user may keep
    DWORD Flags;
    LPARAM lCustData;
    void* lpfnHook;
    const WCHAR* lpTemplateName;
};

/// Lets the user pick a colour: 48 basic colours, 16 custom ones and red,
/// green and blue fields; TRUE with rgbResult set on OK, FALSE on Cancel.
BOOL ChooseColorW(CHOOSECOLORW* choose);

/// The class library's colour dialog.
/// The class library's colour chooser: while DoModal runs, the chooser's window is attached to
/// the object (so that it can be registered as a modal window before it opens).
class CColorDialog : public CWnd {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    /// IDOK or IDCANCEL.
    INT_PTR DoModal();
    COLORREF GetColor() const { return m_cc.rgbResult; }
    CHOOSECOLORW m_cc{};

private:
    COLORREF m_custom[16];
};

// ---- the folder chooser ----

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x1, BIF_EDITBOX = 0x10, BIF_NEWDIALOGSTYLE = 0x40;
inline constexpr int MAX_PATH = 260;
struct ITEMIDLIST_TAG;
using PIDLIST_ABSOLUTE = ITEMIDLIST_TAG*;

struct BROWSEINFOW {
    HWND hwndOwner;
    PIDLIST_ABSOLUTE pidlRoot;
    WCHAR* pszDisplayName; // MAX_PATH units: the chosen folder's name
    const WCHAR* lpszTitle;
    UINT ulFlags;
    void* lpfn;
    LPARAM lParam;
    int iImage;
};

/// Lets the user pick a folder of the file system (starting at the folder of
/// $HOME, or the one named by SetBrowseStartFolder); the chosen folder as an
/// opaque list for SHGetPathFromIDListW, null on Cancel. Free it with CoTaskMemFree.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info);
/// Copies the folder's path (at most MAX_PATH units); FALSE when it does not fit.
BOOL SHGetPathFromIDListW(PIDLIST_ABSOLUTE list, WCHAR* path);
void CoTaskMemFree(void* block);
/// The folder the next folder chooser starts in (empty: $HOME).
void SetBrowseStartFolder(const std::u16string& folder);

} // namespace plat
