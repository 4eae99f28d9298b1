// Web search: the user's ordered list of search sites (name, the address
// before and after the word, the encoding the word is escaped in) with one
// current site; the address built from a site and a word; the settings
// dialog that chooses the current site and its add, edit and delete dialogs.
#pragma once

#include "desktop/ByteStream.h"
#include "platform/dialog.h"

#include <string>
#include <vector>

namespace desk {

/// Longest name, prefix or suffix of a site, in UTF-16 units (the dialogs' edit limit).
inline constexpr DWORD kWebSiteTextLimit = 2047;
/// Longest address the web search builds, in UTF-16 units.
inline constexpr int kWebAddressLimit = 2046;

struct TWebSearchSite {
    std::u16string name;
    std::u16string prefix;
    std::u16string suffix;
    WORD encoding = 2; // 0 EUC-JP, 1 Shift_JIS, 2 UTF-8
};

class CWebSearchList {
public:
    /// Removes every site; no current site.
    void Clear();
    /// Appends a site; -1 (nothing changed) when an equal one is in the list, else its index.
    int Add(const std::u16string& name, const std::u16string& prefix, const std::u16string& suffix,
            WORD encoding);
    /// Removes the site at the index; its index, -1 when outside the list.
    int DeleteAt(int index);
    /// Overwrites the site at the index (no duplicate test); its index, -1 when outside.
    int ReplaceAt(int index, const TWebSearchSite& site);
    /// The site at the index, null when outside the list.
    const TWebSearchSite* GetAt(int index) const;
    int GetCount() const { return static_cast<int>(m_sites.size()); }
    /// Stores the index when it lies inside the list, else -1; the index stored.
    int SetCurrent(int index);
    /// The current site, null when there is none (also for a stored index outside the list).
    const TWebSearchSite* GetCurrent() const { return GetAt(m_nCurrent); }
    int GetCurrentIndex() const { return m_nCurrent; }
    /// Appends the list's record; the sum of the bytes written.
    DWORD Save(CByteWriter& out) const;
    /// Reads a record and appends its sites; false (list unchanged) on a bad record.
    bool Load(CByteReader& in);
    /// With no current site: appends the ten default sites and makes the first current.
    void SetDefaults();
    bool operator==(const CWebSearchList& other) const;

private:
    std::vector<TWebSearchSite> m_sites;
    int m_nCurrent = -1;
};

/// True when two sites are the same entry: equal names, prefixes and suffixes
/// equal ignoring ASCII letter case, equal encodings.
bool SameWebSite(const TWebSearchSite& a, const TWebSearchSite& b);
/// True for an address of the http or https scheme (letter case ignored).
bool IsWebAddress(const std::u16string& text);
/// The address of a search for word on site: the prefix, the word escaped in
/// the site's encoding (ASCII other than letters, digits and "-._~" as %XX)
/// within the room left by prefix and suffix, then the
/// suffix; at most kWebAddressLimit units. Empty when nothing is to be opened
/// (empty word, no room for it, or a prefix that is not an http/https address).
std::u16string BuildWebSearchAddress(const TWebSearchSite& site, const std::u16string& word);
/// Opens the current site's search for word in the browser (in the automatic test mode the
/// address goes to the address list); 1 when an address was opened. An address the shell
/// refuses is shown in a message box of `owner`.
int OpenWebSearch(const CWebSearchList& list, const std::u16string& word, HWND owner);
/// Display name of an encoding value ("" outside 0..2).
const char16_t* WebEncodingName(int encoding);

// Dialog resources and controls of the web-search dialogs.
inline constexpr UINT IDD_WEBSEARCH = 151, IDD_WEBSEARCH_ADD = 153, IDD_WEBSEARCH_EDIT = 155,
                      IDD_WEBSEARCH_DEL = 156;
inline constexpr int IDC_WS_LIST = 1067, IDC_WS_PREFIX = 1068, IDC_WS_ADD = 1069,
                     IDC_WS_EDIT = 1070, IDC_WS_ENCODING = 1071, IDC_WS_DELETE = 1072,
                     IDC_WS_SUFFIX = 1073;
inline constexpr int IDC_WSA_PREFIX = 1074, IDC_WSA_SUFFIX = 1077, IDC_WSA_NAME = 1078,
                     IDC_WSA_ENCODING = 1097;
inline constexpr int IDC_WSE_SUFFIX = 1080, IDC_WSE_PREFIX = 1098, IDC_WSE_ENCODING = 1099,
                     IDC_WSE_NAME = 1104;
inline constexpr int IDC_WSD_ENCODING = 1100, IDC_WSD_PREFIX = 1101, IDC_WSD_SUFFIX = 1102,
                     IDC_WSD_NAME = 1103;

/// Registers the four dialog templates (once).
void RegisterWebSearchDialogs();

/// The settings dialog: chooses the current site; adds, edits and deletes sites.
class CWebSearchDlg : public plat::CDialog {
public:
    CWebSearchDlg(CWebSearchList* list, plat::CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void Refill();
    void ShowSelected();
    void RunSubDialog(plat::CDialog& dialog);
    CWebSearchList* m_pList;
    int m_nSel = -1;
};

/// Add, edit and delete dialogs share the field handling.
class CWebSiteDlg : public plat::CDialog {
public:
    enum EKind { kAdd, kEdit, kDelete };
    CWebSiteDlg(EKind kind, CWebSearchList* list, int index, plat::CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void UpdateOk();
    TWebSearchSite ReadFields() const;
    EKind m_kind;
    CWebSearchList* m_pList;
    int m_nIndex;
    int m_nName, m_nPrefix, m_nSuffix, m_nEncoding;
};

class CWebSearchAddDlg : public CWebSiteDlg {
public:
    CWebSearchAddDlg(CWebSearchList* list, plat::CWnd* parent)
        : CWebSiteDlg(kAdd, list, -1, parent) {}
};
class CWebSearchEditDlg : public CWebSiteDlg {
public:
    CWebSearchEditDlg(CWebSearchList* list, int index, plat::CWnd* parent)
        : CWebSiteDlg(kEdit, list, index, parent) {}
};
class CWebSearchDelDlg : public CWebSiteDlg {
public:
    CWebSearchDelDlg(CWebSearchList* list, int index, plat::CWnd* parent)
        : CWebSiteDlg(kDelete, list, index, parent) {}
};

} // namespace desk
