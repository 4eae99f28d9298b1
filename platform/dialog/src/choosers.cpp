// The common choosers: colours (ChooseColorW, CColorDialog) and folders
// (SHBrowseForFolderW), built as ordinary dialogs from templates declared
// here.
//
// The colour chooser shows 48 basic colours and the caller's 16 custom ones
// as swatches it paints itself, a preview, and red, green and blue fields
// (0 to 255); a click on a swatch fills the fields, a change of the fields
// updates the preview, OK returns the fields' colour. The folder chooser
// lists the sub-folders of the current folder (".." first); a double click
// or Enter on a row enters it, the path field shows the current folder, OK
// returns it. Folder names that are not UTF-8 are shown with U+FFFD and
// cannot be entered.
#include "platform/dialog.h"

#include "../../controls/src/ctlcommon.h"
#include "platform/utf.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace plat {

namespace {

// A visible control of a chooser's template.
void AddItem(TDialogTemplate& t, const char16_t* cls, const char16_t* text, int id, DWORD style,
             short x, short y, short cx, short cy, DWORD ex = 0) {
    // WS_VISIBLE is added to every item here, and the dialog layer adds WS_CHILD itself, so
    // callers pass only the control's own styles.
    t.m_items.push_back(TDialogItemTemplate{cls, text, id, style | WS_VISIBLE, ex, x, y, cx, cy});
}

// A modal, centred chooser of the given size (dialog units) and caption.
TDialogTemplate ChooserTemplate(const char16_t* caption, short cx, short cy) {
    TDialogTemplate t;
    // DS_SETFONT with the point size and face below makes every dialog unit follow that font;
    // DS_CENTER centres the chooser over a visible owner, else over the screen.
    t.m_style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.m_cx = cx;
    t.m_cy = cy;
    t.m_caption = caption;
    t.m_pointSize = 9;
    t.m_face = u"MS UI Gothic";
    return t;
}

// ---- colours ----

constexpr int kIdRed = 706, kIdGreen = 707, kIdBlue = 708, kIdPreview = 709;
// Swatch geometry is in client pixels, not dialog units: 16-pixel squares with 4 pixels between,
// eight to a row, starting 8 pixels from the top left corner.
constexpr int kSwatch = 16, kGap = 4, kColumns = 8, kLeft = 8, kTop = 8;

// Read row by row by SwatchRect into six rows of eight swatches.
const COLORREF kBasic[48] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255)};

// The working state lives on ChooseColorW's stack and is reached from the dialog through
// DWLP_USER. m_colour is the colour the fields and preview show, and m_updating is true only while
// ShowColour writes the fields.
struct TColourState {
    CHOOSECOLORW* m_cc = nullptr;
    COLORREF m_colour = 0;
    bool m_updating = false;
};

// Swatch i (0-47 basic, 48-63 custom) in client pixels.
RECT SwatchRect(int i) {
    // Custom swatches skip one row, so a blank row separates them from the basic ones. Example: i
    // = 8 gives row 1, column 0, rect (8, 28)-(24, 44); i = 48 lands on row 7 at y 148; i = 63
    // ends at bottom 184.
    const int row = i / kColumns + (i >= 48 ? 1 : 0);
    const int col = i % kColumns;
    const int x = kLeft + col * (kSwatch + kGap), y = kTop + row * (kSwatch + kGap);
    return RECT{x, y, x + kSwatch, y + kSwatch};
}

COLORREF SwatchColour(const TColourState& s, int i) {
    if (i < 48)
        return kBasic[i];
    // Without a caller's custom array the 16 custom swatches show white.
    return s.m_cc->lpCustColors ? s.m_cc->lpCustColors[i - 48] : RGB(255, 255, 255);
}

void ShowColour(HWND dlg, TColourState& s) {
    // Each SetDlgItemInt below makes its edit report EN_CHANGE. With m_updating set, ColourProc
    // ignores those, instead of rebuilding m_colour from fields of which only some hold the new
    // value yet.
    s.m_updating = true;
    SetDlgItemInt(dlg, kIdRed, GetRValue(s.m_colour), 0);
    SetDlgItemInt(dlg, kIdGreen, GetGValue(s.m_colour), 0);
    SetDlgItemInt(dlg, kIdBlue, GetBValue(s.m_colour), 0);
    s.m_updating = false;
    // The whole client area is invalidated so the frame moves to the matching swatch, and the
    // preview separately because it paints itself through WM_DRAWITEM.
    InvalidateRect(dlg, nullptr, 0);
    InvalidateRect(GetDlgItem(dlg, kIdPreview), nullptr, 0);
}

// The swatches are placed in pixels, the fields and buttons in dialog units: with a large
// font the units would put the fields over the custom colours' rows, so the controls move
// below the last row and the window grows by as much.
void KeepControlsBelowSwatches(HWND dlg) {
    const int below = SwatchRect(63).bottom + 2 * kGap;
    std::vector<std::pair<HWND, POINT>> controls;
    int top = below;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        POINT o{r.left, r.top};
        ScreenToClient(dlg, &o);
        controls.emplace_back(c, o);
        top = std::min<int>(top, o.y);
    }
    // top is the highest child top, capped at the 192 line. Example: with a vertical unit of 2
    // pixels the red field's 90 units are 180 pixels, so every control moves down 12 and the
    // window grows by 12. With a small font nothing moves.
    const int shift = below - top;
    if (shift <= 0)
        return;
    for (const auto& [c, o] : controls)
        SetWindowPos(c, nullptr, o.x, o.y + shift, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT w;
    GetWindowRect(dlg, &w);
    SetWindowPos(dlg, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + shift,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR ColourProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
    // The state pointer lives in DWLP_USER; the checks on s below cover messages that come before
    // WM_INITDIALOG stores it.
    auto* s = reinterpret_cast<TColourState*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<TColourState*>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        for (int id : {kIdRed, kIdGreen, kIdBlue})
            SendDlgItemMessageW(dlg, id, EM_LIMITTEXT, 3, 0);
        // Runs while the dialog is still hidden, since the modal dialog is made without
        // WS_VISIBLE.
        KeepControlsBelowSwatches(dlg);
        ShowColour(dlg, *s);
        // Returning 1 lets creation put the focus on the first tab stop, the red field.
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dlg, &ps);
        // Each of the 64 swatches gets its own brush, deleted right after the fill, and a
        // shadow-coloured frame.
        for (int i = 0; s && i < 64; ++i) {
            RECT r = SwatchRect(i);
            HBRUSH b = CreateSolidBrush(SwatchColour(*s, i));
            FillRect(dc, &r, b);
            DeleteObject(b);
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
            // Every swatch equal to the current colour, basic or custom, gets a second frame 2
            // pixels outside its own.
            if (SwatchColour(*s, i) == s->m_colour) {
                RECT f = r;
                InflateRect(&f, 2, 2);
                FrameRect(dc, &f, GetSysColorBrush(COLOR_WINDOWTEXT));
            }
        }
        EndPaint(dlg, &ps);
        return 1;
    }
    case WM_DRAWITEM: {
        // The preview is a control of its own, drawn over the dialog: it paints the colour.
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        // Only the preview's item is drawn; returning 0 leaves anything else to the default
        // handling.
        if (!s || wp != kIdPreview || !di)
            return 0;
        RECT r = di->rcItem;
        HBRUSH b = CreateSolidBrush(s->m_colour);
        FillRect(di->hDC, &r, b);
        DeleteObject(b);
        FrameRect(di->hDC, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        return 1;
    }
    case WM_LBUTTONDOWN:
        // The click point is in client pixels, the space SwatchRect uses. The first swatch under
        // it becomes the colour, and a click elsewhere changes nothing.
        for (int i = 0; s && i < 64; ++i) {
            RECT r = SwatchRect(i);
            if (PtInRect(&r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) {
                s->m_colour = SwatchColour(*s, i);
                ShowColour(dlg, *s);
                break;
            }
        }
        return 1;
    case WM_COMMAND:
        if (!s)
            return 0;
        // A change in any field rebuilds the colour from all three. An empty field reads as 0, and
        // values above 255 are clamped, so 300 in red gives red 255.
        if (HIWORD(wp) == EN_CHANGE && !s->m_updating) {
            BOOL ok = 0;
            const UINT r = std::min<UINT>(255, GetDlgItemInt(dlg, kIdRed, &ok, 0));
            const UINT g = std::min<UINT>(255, GetDlgItemInt(dlg, kIdGreen, &ok, 0));
            const UINT b = std::min<UINT>(255, GetDlgItemInt(dlg, kIdBlue, &ok, 0));
            s->m_colour = RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
            InvalidateRect(dlg, nullptr, 0);
            InvalidateRect(GetDlgItem(dlg, kIdPreview), nullptr, 0);
            return 1;
        }
        // OK is the only path that writes rgbResult; Cancel, Escape and closing the window leave
        // the caller's value untouched.
        if (LOWORD(wp) == IDOK) {
            s->m_cc->rgbResult = s->m_colour;
            EndDialog(dlg, IDOK);
            return 1;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

TDialogTemplate ColourTemplate() {
    TDialogTemplate t = ChooserTemplate(u"色の設定", 150, 150);
    // SS_OWNERDRAW makes the preview send WM_DRAWITEM with its id to the dialog, where ColourProc
    // fills it with the current colour.
    AddItem(t, u"Static", u"", kIdPreview, SS_OWNERDRAW, 104, 92, 38, 24);
    AddItem(t, u"Static", u"赤(&R):", -1, SS_LEFT, 8, 92, 30, 9);
    // WS_GROUP here starts the group of the three fields, and the OK button's WS_GROUP closes it.
    AddItem(t, u"Edit", u"", kIdRed, ES_NUMBER | WS_TABSTOP | WS_GROUP, 40, 90, 26, 12,
            WS_EX_CLIENTEDGE);
    AddItem(t, u"Static", u"緑(&G):", -1, SS_LEFT, 8, 106, 30, 9);
    AddItem(t, u"Edit", u"", kIdGreen, ES_NUMBER | WS_TABSTOP, 40, 104, 26, 12, WS_EX_CLIENTEDGE);
    AddItem(t, u"Static", u"青(&U):", -1, SS_LEFT, 8, 120, 30, 9);
    AddItem(t, u"Edit", u"", kIdBlue, ES_NUMBER | WS_TABSTOP, 40, 118, 26, 12, WS_EX_CLIENTEDGE);
    // As the default button, OK receives Enter pressed in a field, which ends the chooser with the
    // fields' colour.
    AddItem(t, u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 40, 134, 48, 13);
    AddItem(t, u"Button", u"キャンセル", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 94, 134, 48, 13);
    return t;
}

// ---- folders ----

constexpr int kIdPath = 1100, kIdFolders = 1101, kIdTitle = 1102;

// Lives on SHBrowseForFolderW's stack and is reached through DWLP_USER. m_entries holds the list
// box's rows in the same order, so a row index picks its name.
struct TFolderState {
    BROWSEINFOW* m_info = nullptr;
    std::string m_folder; // UTF-8, absolute, no trailing '/' except the root
    std::vector<std::string> m_entries;
};

std::string& StartFolder() {
    // Allocated once and never deleted, so it outlives every other static object.
    static auto* s = new std::string;
    return *s;
}

std::string Parent(const std::string& folder) {
    // Example: "/home/a" gives "/home", "/home" gives "/", and "/" stays "/".
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return folder.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    // The root gets no doubled slash: Join("/", "usr") is "/usr", and Join("/home", "a") is
    // "/home/a".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder; a missing path does
    // not.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A UTF-8 name that converts to UTF-16 and back unchanged.
bool CleanUtf8(const std::string& name) {
    return Utf16ToUtf8(Utf8ToUtf16(name)) == name;
}

void Fill(HWND dlg, TFolderState& s) {
    // Rebuilds both m_entries and the list from the disk. A folder that cannot be opened leaves
    // only the ".." row.
    s.m_entries.clear();
    if (DIR* d = opendir(s.m_folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // Every name starting with a dot is hidden, which also drops "." and "..".
            if (name == "." || name == ".." || name.empty() || name[0] == '.')
                continue;
            if (IsFolder(Join(s.m_folder, name)))
                s.m_entries.push_back(name);
        }
        closedir(d);
    }
    // Byte-order sort, so upper-case names come before lower-case ones. ".." then goes first,
    // except at the root, which has no parent.
    std::sort(s.m_entries.begin(), s.m_entries.end());
    if (s.m_folder != "/")
        s.m_entries.insert(s.m_entries.begin(), "..");
    HWND list = GetDlgItem(dlg, kIdFolders);
    // The template gives the list box no sort style, so row k stays m_entries[k].
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& name : s.m_entries)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToUtf16(name).c_str()));
    SetDlgItemTextW(dlg, kIdPath, Utf8ToUtf16(s.m_folder).c_str());
}

void Enter(HWND dlg, TFolderState& s, int row) {
    // A negative row, as when nothing is selected, or one past the end is ignored.
    if (row < 0 || static_cast<std::size_t>(row) >= s.m_entries.size())
        return;
    const std::string& name = s.m_entries[static_cast<std::size_t>(row)];
    // A name that is not clean UTF-8, or a folder that is gone since the list was filled, leaves
    // everything as it is.
    if (name == "..")
        s.m_folder = Parent(s.m_folder);
    else if (CleanUtf8(name) && IsFolder(Join(s.m_folder, name)))
        s.m_folder = Join(s.m_folder, name);
    else
        return;
    Fill(dlg, s);
}

INT_PTR FolderProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
    auto* s = reinterpret_cast<TFolderState*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG:
        s = reinterpret_cast<TFolderState*>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        if (s->m_info->lpszTitle)
            SetDlgItemTextW(dlg, kIdTitle, s->m_info->lpszTitle);
        Fill(dlg, *s);
        return 1;
    case WM_COMMAND:
        if (!s)
            return 0;
        // LBN_DBLCLK arrives because the list box has LBS_NOTIFY; the selection is then the
        // double-clicked row.
        if (LOWORD(wp) == kIdFolders && HIWORD(wp) == LBN_DBLCLK) {
            Enter(dlg, *s,
                  static_cast<int>(SendDlgItemMessageW(dlg, kIdFolders, LB_GETCURSEL, 0, 0)));
            return 1;
        }
        if (LOWORD(wp) == IDOK) {
            // Enter on a row of the list enters it; OK elsewhere takes the current folder.
            if (GetFocus() == GetDlgItem(dlg, kIdFolders) && HIWORD(wp) == BN_CLICKED) {
                Enter(dlg, *s,
                      static_cast<int>(SendDlgItemMessageW(dlg, kIdFolders, LB_GETCURSEL, 0, 0)));
                return 1;
            }
            // m_folder is left as it is, and SHBrowseForFolderW returns it.
            EndDialog(dlg, IDOK);
            return 1;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

TDialogTemplate FolderTemplate() {
    TDialogTemplate t = ChooserTemplate(u"フォルダの参照", 200, 180);
    AddItem(t, u"Static", u"", kIdTitle, SS_LEFT, 7, 7, 186, 18);
    AddItem(t, u"Edit", u"", kIdPath, ES_READONLY | ES_AUTOHSCROLL, 7, 27, 186, 12,
            WS_EX_CLIENTEDGE);
    // LBS_NOTIFY is needed for the double-click notification.
    AddItem(t, u"ListBox", u"", kIdFolders,
            LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
            7, 43, 186, 110, WS_EX_CLIENTEDGE);
    AddItem(t, u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 88, 160, 50, 14);
    AddItem(t, u"Button", u"キャンセル", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 143, 160, 50, 14);
    return t;
}

} // namespace

BOOL ChooseColorW(CHOOSECOLORW* cc) {
    // Null or a wrong lStructSize answers FALSE without showing anything.
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW))
        return 0;
    TColourState state;
    state.m_cc = cc;
    // Without CC_RGBINIT the chooser starts at black, whatever rgbResult holds.
    state.m_colour = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : RGB(0, 0, 0);
    const TDialogTemplate t = ColourTemplate();
    // Only IDOK gives TRUE, so Cancel and a dialog that could not be made (-1) both give FALSE.
    // The state stays alive on this frame for the whole modal run.
    return DialogBoxIndirectParamW(nullptr, &t, cc->hwndOwner, &ColourProc,
                                   reinterpret_cast<LPARAM>(&state)) == IDOK
               ? 1
               : 0;
}

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent) {
    // The custom colours start white. CC_RGBINIT is always added, so the initial colour is what
    // the chooser shows.
    std::fill(std::begin(m_custom), std::end(m_custom), RGB(255, 255, 255));
    m_cc.lStructSize = sizeof m_cc;
    m_cc.hwndOwner = parent ? parent->GetSafeHwnd() : nullptr;
    m_cc.rgbResult = initial;
    m_cc.lpCustColors = m_custom;
    m_cc.Flags = flags | CC_RGBINIT;
}

INT_PTR CColorDialog::DoModal() {
    // An object already attached to a window answers IDCANCEL at once.
    if (m_hWnd)
        return IDCANCEL;
    AfxHookWindowCreate(this); // the chooser's window is the first one ChooseColorW makes
    const BOOL chosen = ChooseColorW(&m_cc);
    AfxUnhookWindowCreate();
    return chosen ? IDOK : IDCANCEL;
}

void SetBrowseStartFolder(const std::u16string& folder) {
    StartFolder() = Utf16ToUtf8(folder);
}

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info) {
    if (!info)
        return nullptr;
    TFolderState state;
    state.m_info = info;
    // The start folder is SetBrowseStartFolder's folder if it exists, else a non-empty $HOME that
    // is a folder, else the root.
    state.m_folder = StartFolder();
    if (state.m_folder.empty() || !IsFolder(state.m_folder)) {
        const char* home = std::getenv("HOME");
        state.m_folder = home && *home && IsFolder(home) ? home : "/";
    }
    // Keeps m_folder's form: "/home/a//" becomes "/home/a", while "/" keeps its only slash.
    while (state.m_folder.size() > 1 && state.m_folder.back() == '/')
        state.m_folder.pop_back();
    const TDialogTemplate t = FolderTemplate();
    if (DialogBoxIndirectParamW(nullptr, &t, info->hwndOwner, &FolderProc,
                                reinterpret_cast<LPARAM>(&state)) != IDOK)
        return nullptr;
    const std::u16string path = Utf8ToUtf16(state.m_folder);
    if (info->pszDisplayName) {
        // The display name is the last path part: "/home/a" gives "a", and the root gives an empty
        // name. At most MAX_PATH - 1 units are copied, then a terminator.
        const std::u16string name = path.substr(path.find_last_of(u'/') + 1);
        const std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
        std::copy_n(name.begin(), n, info->pszDisplayName);
        info->pszDisplayName[n] = 0;
    }
    // The list is a heap u16string holding the path, cast to the opaque pointer;
    // SHGetPathFromIDListW reads it and CoTaskMemFree deletes it.
    return reinterpret_cast<PIDLIST_ABSOLUTE>(new std::u16string(path));
}

BOOL SHGetPathFromIDListW(PIDLIST_ABSOLUTE list, WCHAR* path) {
    if (!list || !path)
        return 0;
    const auto* p = reinterpret_cast<const std::u16string*>(list);
    // path must hold MAX_PATH units. A path of 260 units or more leaves it empty and answers
    // FALSE, because the terminator would not fit.
    if (p->size() >= static_cast<std::size_t>(MAX_PATH)) {
        path[0] = 0;
        return 0;
    }
    std::copy(p->begin(), p->end(), path);
    path[p->size()] = 0;
    return 1;
}

void CoTaskMemFree(void* block) {
    // Only blocks from SHBrowseForFolderW may come here, since each is deleted as the u16string it
    // was made as.
    delete reinterpret_cast<std::u16string*>(block);
}

} // namespace plat
