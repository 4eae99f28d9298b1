// The web-search settings dialog (choosing the current site) and its add,
// edit and delete dialogs, with their templates declared in code.
#include "desktop/WebSearch.h"

#include "desktop/DictionaryApp.h"
#include "desktop/Resource.h"
#include "platform/clipboard.h"

#include <mutex>

namespace desk {

using namespace plat;

// ---- the dialogs ----

void RegisterWebSearchDialogs() {
    // call_once registers the three templates once, even if several dialogs are built at the same
    // time. Every dialog constructor calls this function before its CDialog base reads the
    // template id.
    static std::once_flag once;
    std::call_once(once, [] {
        // Builds the frame all four dialogs share: a centred, captioned modal popup with a 9-point
        // font (DS_SETFONT). Sizes are in dialog units.
        auto base = [](const char16_t* caption, short cx, short cy) {
            TDialogTemplate t;
            t.m_style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
            t.m_cx = cx;
            t.m_cy = cy;
            t.m_caption = caption;
            t.m_pointSize = 9;
            t.m_face = u"ＭＳ Ｐゴシック";
            return t;
        };
        auto item = [](const char16_t* cls, const char16_t* text, int id, DWORD style, short x,
                       short y, short cx, short cy) {
            // WS_VISIBLE is added here, so no control in the lists needs it in its own style.
            return TDialogItemTemplate{cls, text, id, style | WS_VISIBLE, 0, x, y, cx, cy};
        };
        // The read-only style keeps the field style's scrolling and tab stop, so a long shown
        // prefix can still be reached.
        const DWORD label = SS_LEFT, field = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP,
                    readOnly = field | ES_READONLY,
                    drop = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                    button = BS_PUSHBUTTON | WS_TABSTOP;
        // BS_DEFPUSHBUTTON makes OK the button that Enter presses.
        const DWORD okButton = BS_DEFPUSHBUTTON | WS_TABSTOP;

        // Controls with id -1 are labels that the code never addresses.
        TDialogTemplate main = base(u"インターネット検索", 260, 110);
        main.m_items = {
            item(u"Static", u"検索サイト:", -1, label, 7, 9, 50, 8),
            item(u"ComboBox", u"", IDC_WS_LIST, drop, 60, 7, 193, 100),
            item(u"Static", u"前:", -1, label, 7, 27, 50, 8),
            item(u"Edit", u"", IDC_WS_PREFIX, readOnly, 60, 25, 193, 12),
            item(u"Static", u"後:", -1, label, 7, 43, 50, 8),
            item(u"Edit", u"", IDC_WS_SUFFIX, readOnly, 60, 41, 193, 12),
            item(u"Static", u"エンコード:", -1, label, 7, 59, 50, 8),
            item(u"Edit", u"", IDC_WS_ENCODING, readOnly, 60, 57, 193, 12),
            item(u"Button", u"追加", IDC_WS_ADD, button, 7, 89, 40, 14),
            item(u"Button", u"編集", IDC_WS_EDIT, button, 51, 89, 40, 14),
            item(u"Button", u"削除", IDC_WS_DELETE, button, 95, 89, 40, 14),
            item(u"Button", u"OK", IDOK, okButton, 160, 89, 44, 14),
            item(u"Button", u"キャンセル", IDCANCEL, button, 209, 89, 44, 14),
        };
        RegisterDialogResource(IDD_WEBSEARCH, main);

        // One layout serves add, edit and delete. When editable is false, the fields become
        // read-only and the encoding becomes a read-only edit instead of a drop list, because
        // delete only shows the site.
        auto siteDialog = [&](const char16_t* caption, int name, int prefix, int suffix,
                              int encoding, bool editable) {
            TDialogTemplate t = base(caption, 260, 100);
            const DWORD f = editable ? field : readOnly;
            t.m_items = {
                item(u"Static", u"名前:", -1, label, 7, 9, 50, 8),
                item(u"Edit", u"", name, f, 60, 7, 193, 12),
                item(u"Static", u"前:", -1, label, 7, 25, 50, 8),
                item(u"Edit", u"", prefix, f, 60, 23, 193, 12),
                item(u"Static", u"後:", -1, label, 7, 41, 50, 8),
                item(u"Edit", u"", suffix, f, 60, 39, 193, 12),
                item(u"Static", u"エンコード:", -1, label, 7, 57, 50, 8),
                editable ? item(u"ComboBox", u"", encoding, drop, 60, 55, 193, 60)
                         : item(u"Edit", u"", encoding, readOnly, 60, 55, 193, 12),
                item(u"Button", u"OK", IDOK, okButton, 160, 79, 44, 14),
                item(u"Button", u"キャンセル", IDCANCEL, button, 209, 79, 44, 14),
            };
            return t;
        };
        RegisterDialogResource(IDD_WEBSEARCH_ADD,
                               siteDialog(u"検索サイトの追加", IDC_WSA_NAME, IDC_WSA_PREFIX,
                                          IDC_WSA_SUFFIX, IDC_WSA_ENCODING, true));
        RegisterDialogResource(IDD_WEBSEARCH_EDIT,
                               siteDialog(u"検索サイトの編集", IDC_WSE_NAME, IDC_WSE_PREFIX,
                                          IDC_WSE_SUFFIX, IDC_WSE_ENCODING, true));
        RegisterDialogResource(IDD_WEBSEARCH_DEL,
                               siteDialog(u"検索サイトの削除", IDC_WSD_NAME, IDC_WSD_PREFIX,
                                          IDC_WSD_SUFFIX, IDC_WSD_ENCODING, false));
    });
}

// The comma operator runs the registration before the base constructor is given IDD_WEBSEARCH.
CWebSearchDlg::CWebSearchDlg(CWebSearchList* list, CWnd* parent)
    : CDialog((RegisterWebSearchDialogs(), IDD_WEBSEARCH), parent), m_pList(list) {
    HandleCommand(
        IDC_WS_LIST,
        [this] {
            // CB_GETCURSEL gives -1 when no row is selected. GetAt(-1) is then null, and
            // ShowSelected clears the three fields.
            m_nSel = static_cast<int>(SendDlgItemMessageW(m_hWnd, IDC_WS_LIST, CB_GETCURSEL, 0, 0));
            ShowSelected();
        },
        CBN_SELCHANGE);
    HandleCommand(IDC_WS_ADD, [this] {
        CWebSearchAddDlg dialog(m_pList, this);
        RunSubDialog(dialog);
    });
    HandleCommand(IDC_WS_EDIT, [this] {
        // Edit and delete act on the row shown (m_nSel), not on the list's current site.
        CWebSearchEditDlg dialog(m_pList, m_nSel, this);
        RunSubDialog(dialog);
    });
    HandleCommand(IDC_WS_DELETE, [this] {
        CWebSearchDelDlg dialog(m_pList, m_nSel, this);
        RunSubDialog(dialog);
    });
}

BOOL CWebSearchDlg::OnInitDialog() {
    if (CDictionaryApp* app = GetApp())
        app->SetModalWindow(this, 1);
    Refill();
    return 1;
}

// After any sub-dialog closes, ModalClosed(this) is reported to the app. The list is only reloaded
// on IDOK, since only the sub-dialogs' OK changes it.
void CWebSearchDlg::RunSubDialog(CDialog& dialog) {
    const INT_PTR result = dialog.DoModal();
    if (CDictionaryApp* app = GetApp())
        app->ModalClosed(this);
    if (result == IDOK)
        Refill();
}

// The rows are rebuilt in list order, so row i is site i, and GetAt(m_nSel) stays in step with the
// combo.
void CWebSearchDlg::Refill() {
    SendDlgItemMessageW(m_hWnd, IDC_WS_LIST, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < m_pList->GetCount(); ++i)
        SendDlgItemMessageW(m_hWnd, IDC_WS_LIST, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(m_pList->GetAt(i)->name.c_str()));
    // The selection returns to the list's current site. After a sub-dialog's OK that is the added
    // or edited site, or the first site after a delete.
    m_nSel = m_pList->GetCurrentIndex();
    // A current index of -1 is sent as WPARAM(-1), which leaves the combo with no selection.
    SendDlgItemMessageW(m_hWnd, IDC_WS_LIST, CB_SETCURSEL, static_cast<WPARAM>(m_nSel), 0);
    ShowSelected();
    // With no sites, Edit and Delete are disabled.
    const BOOL any = m_pList->GetCount() > 0;
    EnableWindow(GetDlgItem(IDC_WS_EDIT), any);
    EnableWindow(GetDlgItem(IDC_WS_DELETE), any);
}

void CWebSearchDlg::ShowSelected() {
    const TWebSearchSite* site = m_pList->GetAt(m_nSel);
    SetDlgItemTextW(m_hWnd, IDC_WS_PREFIX, site ? site->prefix.c_str() : u"");
    SetDlgItemTextW(m_hWnd, IDC_WS_SUFFIX, site ? site->suffix.c_str() : u"");
    SetDlgItemTextW(m_hWnd, IDC_WS_ENCODING, site ? WebEncodingName(site->encoding) : u"");
}

// SetCurrent turns an out-of-range selection into -1. Sub-dialogs have already changed the list
// itself, so Cancel here keeps those changes and leaves only the current site unchanged.
void CWebSearchDlg::OnOK() {
    m_pList->SetCurrent(m_nSel);
    CDialog::OnOK();
}

CWebSiteDlg::CWebSiteDlg(EKind kind, CWebSearchList* list, int index, CWnd* parent)
    : CDialog((RegisterWebSearchDialogs(), kind == kAdd    ? IDD_WEBSEARCH_ADD
                                           : kind == kEdit ? IDD_WEBSEARCH_EDIT
                                                           : IDD_WEBSEARCH_DEL),
              parent),
      m_kind(kind), m_pList(list), m_nIndex(index) {
    // The control ids are picked per kind, so one class reads and writes any of the three
    // templates.
    m_nName = kind == kAdd ? IDC_WSA_NAME : kind == kEdit ? IDC_WSE_NAME : IDC_WSD_NAME;
    m_nPrefix = kind == kAdd ? IDC_WSA_PREFIX : kind == kEdit ? IDC_WSE_PREFIX : IDC_WSD_PREFIX;
    m_nSuffix = kind == kAdd ? IDC_WSA_SUFFIX : kind == kEdit ? IDC_WSE_SUFFIX : IDC_WSD_SUFFIX;
    m_nEncoding = kind == kAdd    ? IDC_WSA_ENCODING
                  : kind == kEdit ? IDC_WSE_ENCODING
                                  : IDC_WSD_ENCODING;
    // Only name and prefix decide whether OK is enabled, so only their changes are tracked; the
    // delete dialog's fields never change.
    if (kind != kDelete) {
        HandleCommand(
            static_cast<UINT>(m_nName), [this] { UpdateOk(); }, EN_CHANGE);
        HandleCommand(
            static_cast<UINT>(m_nPrefix), [this] { UpdateOk(); }, EN_CHANGE);
    }
}

BOOL CWebSiteDlg::OnInitDialog() {
    if (CDictionaryApp* app = GetApp())
        app->SetModalWindow(this, 1);
    // Add starts blank. Edit and delete look up their index, and a null site leaves the fields
    // empty.
    const TWebSearchSite* site = m_kind == kAdd ? nullptr : m_pList->GetAt(m_nIndex);
    if (m_kind != kDelete) {
        // The limit matches the kWebSiteTextLimit + 1 buffer in ReadFields, so the typed text is
        // never cut when it is read back.
        for (int id : {m_nName, m_nPrefix, m_nSuffix})
            SendDlgItemMessageW(m_hWnd, id, EM_LIMITTEXT, kWebSiteTextLimit, 0);
        // The names are added for encodings 0, 1 and 2 in order, so a row index equals its
        // encoding value.
        for (int i = 0; i < 3; ++i)
            SendDlgItemMessageW(m_hWnd, m_nEncoding, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(WebEncodingName(i)));
        // Add defaults to encoding 0. Edit without a site gets -1, which selects no row.
        const int encoding = m_kind == kAdd ? 0 : site ? site->encoding : -1;
        SendDlgItemMessageW(m_hWnd, m_nEncoding, CB_SETCURSEL, static_cast<WPARAM>(encoding), 0);
    } else {
        SetDlgItemTextW(m_hWnd, m_nEncoding, site ? WebEncodingName(site->encoding) : u"");
    }
    if (site) {
        SetDlgItemTextW(m_hWnd, m_nName, site->name.c_str());
        SetDlgItemTextW(m_hWnd, m_nPrefix, site->prefix.c_str());
        SetDlgItemTextW(m_hWnd, m_nSuffix, site->suffix.c_str());
    }
    // Called after the fields are filled, so OK reflects the loaded text.
    UpdateOk();
    return 1;
}

TWebSearchSite CWebSiteDlg::ReadFields() const {
    auto text = [this](int id) {
        std::u16string buffer(kWebSiteTextLimit + 1, u'\0');
        GetDlgItemTextW(m_hWnd, id, buffer.data(), static_cast<int>(buffer.size()));
        // The buffer is shrunk to the text that was actually copied, up to the first zero.
        buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
        return buffer;
    };
    TWebSearchSite site{text(m_nName), text(m_nPrefix), text(m_nSuffix), 2};
    const LRESULT sel = SendDlgItemMessageW(m_hWnd, m_nEncoding, CB_GETCURSEL, 0, 0);
    // Any selection outside 0..2, including -1 for none, becomes encoding 2.
    site.encoding = static_cast<WORD>(sel >= 0 && sel <= 2 ? sel : 2);
    return site;
}

void CWebSiteDlg::UpdateOk() {
    if (m_kind == kDelete) {
        // Delete's OK stays enabled only while the index still names a site.
        EnableWindow(GetDlgItem(IDOK), m_pList->GetAt(m_nIndex) != nullptr);
        return;
    }
    // Only web addresses are taken: the browser is the one program a site may start.
    const TWebSearchSite site = ReadFields();
    EnableWindow(GetDlgItem(IDOK), !site.name.empty() && IsWebAddress(site.prefix));
}

void CWebSiteDlg::OnOK() {
    const TWebSearchSite site = ReadFields();
    switch (m_kind) {
    case kAdd: {
        // The checks are repeated here, so add and edit never store a site that UpdateOk would
        // reject.
        if (site.name.empty() || !IsWebAddress(site.prefix))
            return;
        const int index = m_pList->Add(site.name, site.prefix, site.suffix, site.encoding);
        // Add returns -1 when an equal site exists (same name, same prefix and suffix ignoring
        // ASCII case, same encoding). The dialog then stays open.
        if (index == -1) {
            MessageBoxW(m_hWnd, u"Engine has existed.", kWindowTitle, MB_OK);
            return;
        }
        m_pList->SetCurrent(index);
        break;
    }
    case kEdit:
        if (site.name.empty() || !IsWebAddress(site.prefix))
            return;
        // ReplaceAt does not look for duplicates. It returns -1 for an index out of range, and
        // passing that to SetCurrent clears the current site.
        m_pList->SetCurrent(m_pList->ReplaceAt(m_nIndex, site));
        break;
    case kDelete:
        m_pList->DeleteAt(m_nIndex);
        // After a delete the first site becomes current, or none (-1) when the list is now empty.
        m_pList->SetCurrent(0);
        break;
    }
    // Reached only when the change succeeded. The IDOK result makes the settings dialog reload its
    // list.
    CDialog::OnOK();
}

} // namespace desk
