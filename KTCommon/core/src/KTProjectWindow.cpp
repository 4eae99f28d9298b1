// CKTProject: text windows, pop-up levels, colours and the simple mode.
//
// Window 0 is the main text pane, windows 1 to 9 the pop-up levels stacked on
// it. Each window has its dictionary, text type, text area, canvas, last shown
// entry and the layout objects the project makes for it; the calls act on the
// current window (normally the top level). The simple (mini-dictionary) mode
// keeps its own window 0: switching modes swaps window 0's set with the saved
// set of the other mode.
//
// The per-level arrays hold windows 0-9: a tenth pop-up level is refused and
// every index into them is the current or top level, which stay below 10.
#include "KTCommon/DictSeams.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/ProjectSeams.h"
#include "KTCommon/UserSetting.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// Highest pop-up level: the per-level arrays hold levels 0 to 9, so CreatePopWindow refuses once
// the active window reaches this value, and the canvas search in SetTextCanvas stops here.
constexpr WORD kTopLevel = 9;
// Heights indexed by font size 0 to 5, paired entry by entry with the line pitch below; for
// example size 2 draws 24-high glyphs on 28-high lines. GetFontHeight and GetLineHeight fall back
// to 16 and 17, the size-1 pair, for any other size.
constexpr int kFontHeights[] = {12, 16, 24, 32, 48, 96};
constexpr int kLineHeights[] = {13, 17, 28, 37, 57, 111};

/// Dictionary IDs with a splitter object of the project's own.
bool OwnSplitterID(WORD id) {
    // These two IDs select splitter kind 2 in GetDefaultSplitWord, unless IsUserCustomDictID
    // claims the ID first as kind 1.
    return id == 1024 || id == 0x8400;
}

} // namespace

// ---------------------------------------------------------------------------
// Pop-up levels

int CKTProject::CreatePopWindow(WORD dictID, BYTE textType) {
    // Returning 0 here leaves every array untouched and opens no new window.
    if (m_wActivedWindow >= kTopLevel)
        return 0;
    // The new level becomes both the active window and the current text window. Its canvas and
    // last entry are cleared so that a pointer left by an earlier window at this level is not
    // reused; its text, tag rule and data manager are made later, on demand, by the GetDefault
    // calls.
    const WORD level = ++m_wActivedWindow;
    m_wWindowDictID[level] = dictID;
    m_bTextType[level] = textType;
    m_wTextType = level;
    m_pCanvas[level] = nullptr;
    m_pLastEntry[level] = nullptr;
    return 1;
}

// Tears down only the top level, in a fixed order: every dictionary drops its pointers, the
// objects are deleted and their slots nulled, the level's own dictionary closes its window, and
// last the level below becomes current. With only the main pane open it does nothing and still
// returns 1.
int CKTProject::DestroyPopWindow() {
    const WORD level = m_wActivedWindow;
    if (level == 0 || level > kTopLevel)
        return 1;
    // Every dictionary shown at this level may hold the level's objects.
    for (std::size_t n = 0; CKTDictionary* dict = m_pDictionaryApp->GetAt(n); ++n) {
        dict->ForgetText(m_pText[level]);
        dict->ForgetTagRule(m_pTagRule[level]);
        dict->ForgetTextViewDataMng(m_pTextDataMng[level]);
    }
    KTDeleteTagRule(m_pTagRule[level]);
    KTDeleteTextViewDataMng(m_pTextDataMng[level]);
    KTDeleteTextObject(m_pText[level]);
    m_pText[level] = nullptr;
    m_pTagRule[level] = nullptr;
    m_pTextDataMng[level] = nullptr;
    m_pCanvas[level] = nullptr;
    m_pLastEntry[level] = nullptr;
    // This lookup must run before the level's dictionary ID is set to 0xFFFF below, or no
    // dictionary would be found.
    if (CKTDictionary* dict = GetDictionaryByDictID(m_wWindowDictID[level]))
        dict->DestroyPopWindow(level);
    m_wWindowDictID[level] = 0xFFFF;
    m_wActivedWindow = static_cast<WORD>(level - 1);
    m_wTextType = m_wActivedWindow;
    // The window now current may have another text type and height, so its line count is computed
    // again.
    RestoreTextParameter();
    return 1;
}

// ---------------------------------------------------------------------------
// Text area and fonts

void CKTProject::SetTextScreenSize(BYTE, WORD width, WORD height) {
    // The first argument is ignored; the size belongs to the current text window, which after
    // SetTextCanvas may be a lower level than the top one.
    m_wTextWidth[m_wTextType] = width;
    m_wTextHeight[m_wTextType] = height;
    RestoreTextParameter();
}

void CKTProject::RestoreTextParameter() {
    const WORD line = static_cast<WORD>(GetLineHeight());
    const WORD font = static_cast<WORD>(GetFontHeight());
    const WORD span = static_cast<WORD>(m_wTextHeight[m_wTextType] + line - font - 1);
    m_wTextLines = static_cast<WORD>(span / line);
}

int CKTProject::GetTextScreenSize(tagRect* rect) const {
    // Left and top are always 1; a null rect is skipped, and the result is 0 either way.
    if (rect)
        *rect = tagRect{1, 1, m_wTextWidth[m_wTextType], m_wTextHeight[m_wTextType]};
    return 0;
}

int CKTProject::GetFontSize() {
    // Pop-up levels whose text type is 8 or 9 get the fixed sizes 5 and 1; the main pane never
    // takes this override. Otherwise the user's setting applies, the simple-mode one in simple
    // mode.
    if (m_wTextType > 0) {
        if (m_bTextType[m_wTextType] == 8)
            return 5;
        if (m_bTextType[m_wTextType] == 9)
            return 1;
    }
    if (!m_nSimpleMode)
        return m_pUserSetting->GetFontSize();
    const int size = m_pUserSetting->GetSMFontSize();
    // In simple mode size 0 becomes 1 when the active dictionary's IsNonspportFont12 answers
    // nonzero; with no active dictionary size 0 stays.
    if (size == 0 && m_pActivedDict && m_pActivedDict->IsNonspportFont12())
        return 1;
    return size;
}

int CKTProject::GetFontHeight() {
    const int size = GetFontSize();
    // Sizes outside 0 to 5 fall back to 16, the size-1 height.
    return size >= 0 && size <= 5 ? kFontHeights[size] : 16;
}

int CKTProject::GetLineHeight() {
    const int size = GetFontSize();
    // Falls back to 17 for the same sizes as GetFontHeight, so RestoreTextParameter always gets a
    // matching pair.
    return size >= 0 && size <= 5 ? kLineHeights[size] : 17;
}

// ---------------------------------------------------------------------------
// Canvases

void CKTProject::SetTextCanvas(CCanvas* canvas) {
    // A reference, so assigning through it fills the array slot. An empty slot or the same canvas
    // is taken for the current window; a different canvas instead selects the level that already
    // holds it, leaving every slot as it was, and an unknown canvas changes nothing.
    CCanvas*& current = m_pCanvas[m_wTextType];
    if (!current || current == canvas) {
        current = canvas;
        return;
    }
    // Only open levels are searched; the kTopLevel bound keeps the index inside the arrays.
    for (WORD level = 0; level <= m_wActivedWindow && level <= kTopLevel; ++level) {
        if (m_pCanvas[level] == canvas) {
            m_wTextType = level;
            return;
        }
    }
}

void CKTProject::RestoreTextCanvas() {
    // Undoes a level switch made by SetTextCanvas: the top level is current again and its line
    // count is recomputed.
    m_wTextType = m_wActivedWindow;
    RestoreTextParameter();
}

void CKTProject::ForgetTextCanvas(CCanvas* canvas) {
    if (!canvas)
        return;
    // Every slot holding the canvas is cleared, even when several levels share it.
    for (CCanvas*& slot : m_pCanvas)
        if (slot == canvas)
            slot = nullptr;
    // The other window's canvas is kept aside while the mini-dictionary mode is switched; a
    // pane that goes away meanwhile must not come back with the next switch.
    if (m_pOtherCanvas == canvas)
        m_pOtherCanvas = nullptr;
}

// ---------------------------------------------------------------------------
// Per-window layout objects

CKTText* CKTProject::GetDefaultText(WORD dictID, WORD window) {
    // Window 0 takes the main-pane text, the slot SetSimpleMode swaps; any other window number
    // takes the current text window's slot, not the number given. The object is made once with the
    // first caller's dictID and handed to later callers whatever ID they pass.
    CKTText*& slot = window == 0 ? m_pMainText : m_pText[m_wTextType];
    if (!slot)
        slot = KTNewTextObject(this, dictID);
    return slot;
}

CKTTagRuleSet* CKTProject::GetDefaultTagRule(WORD dictID, WORD window) {
    const int userCustom = IsUserCustomDictID(dictID);
    // Window 0's tag rule is not kept: each call makes a new object and the project holds no
    // pointer to it, unlike the pop-up levels, which share one per level.
    if (window == 0)
        return KTNewTagRuleObject(this, dictID, userCustom);
    CKTTagRuleSet*& slot = m_pTagRule[m_wTextType];
    if (!slot)
        slot = KTNewTagRuleObject(this, dictID, userCustom);
    return slot;
}

CKTTextViewDataMng* CKTProject::GetDefaultTextViewDataMng(WORD, WORD window) {
    // dictID is not used; as for the text, window 0 maps to the main-pane slot and other windows
    // to the current level.
    CKTTextViewDataMng*& slot = window == 0 ? m_pMainTextDataMng : m_pTextDataMng[m_wTextType];
    if (!slot)
        slot = KTNewTextViewDataMngObject(this);
    return slot;
}

CKTSplitWord* CKTProject::GetDefaultSplitWord(WORD dictID) {
    // Kind 1 for user-custom IDs, checked first, 2 for the IDs OwnSplitterID names, 0 for the
    // rest; for example ID 1024, when not user-custom, takes kind 2. One splitter per kind is made
    // on first use.
    const int kind = IsUserCustomDictID(dictID) ? 1 : OwnSplitterID(dictID) ? 2 : 0;
    if (!m_pSplitWord[kind])
        m_pSplitWord[kind] = KTSplitWordObject(this, kind);
    return m_pSplitWord[kind];
}

CKTListString* CKTProject::GetDefaultListString(WORD dictID) {
    // One list string serves every dictionary and window; the dictID of the first call makes it.
    if (!m_pDefListString)
        m_pDefListString = KTNewListStringObject(this, dictID);
    return m_pDefListString;
}

CKTListViewDataMng* CKTProject::GetDefaultListViewDataMng(WORD) {
    if (!m_pDefListDataMng)
        m_pDefListDataMng = KTNewListViewDataMngObject(this);
    return m_pDefListDataMng;
}

// Frees every layout object the project keeps for its windows, both mode sets of window 0
// included. For each object the dictionaries forget it before it is deleted, so none keeps a
// pointer to freed memory; std::exchange nulls each member as its old value is passed on. Canvases
// are not touched.
void CKTProject::FreeWindowObjects() {
    for (std::size_t n = 0; CKTDictionary* dict = m_pDictionaryApp->GetAt(n); ++n) {
        dict->ForgetText(m_pMainText);
        dict->ForgetText(m_pOtherMainText);
    }
    KTDeleteTextObject(std::exchange(m_pMainText, nullptr));
    KTDeleteTextObject(std::exchange(m_pOtherMainText, nullptr));
    for (std::size_t n = 0; CKTDictionary* dict = m_pDictionaryApp->GetAt(n); ++n) {
        dict->ForgetTextViewDataMng(m_pMainTextDataMng);
        dict->ForgetTextViewDataMng(m_pOtherMainTextDataMng);
    }
    KTDeleteTextViewDataMng(std::exchange(m_pMainTextDataMng, nullptr));
    KTDeleteTextViewDataMng(std::exchange(m_pOtherMainTextDataMng, nullptr));
    for (int w = 0; w < KT_TEXT_WINDOWS; ++w) {
        for (std::size_t n = 0; CKTDictionary* dict = m_pDictionaryApp->GetAt(n); ++n) {
            dict->ForgetText(m_pText[w]);
            dict->ForgetTagRule(m_pTagRule[w]);
            dict->ForgetTextViewDataMng(m_pTextDataMng[w]);
        }
        KTDeleteTextObject(std::exchange(m_pText[w], nullptr));
        KTDeleteTagRule(std::exchange(m_pTagRule[w], nullptr));
        KTDeleteTextViewDataMng(std::exchange(m_pTextDataMng[w], nullptr));
    }
    // Splitters 0 and 1 are process-wide; the third is the project's own.
    KTDeleteSplitWord(std::exchange(m_pSplitWord[2], nullptr));
    KTResetSplitWordCaches();
    KTDeleteListString(std::exchange(m_pDefListString, nullptr));
    KTDeleteListViewDataMng(std::exchange(m_pDefListDataMng, nullptr));
}

// Defaults a card hands out when its library gives none.
CKTText* KTGetDefaultText(CKTProject* project, WORD dictID, WORD window) {
    // Each wrapper gives null for a null project instead of calling through it.
    return project ? project->GetDefaultText(dictID, window) : nullptr;
}
CKTTagRuleSet* KTGetDefaultTagRule(CKTProject* project, WORD dictID, WORD window) {
    return project ? project->GetDefaultTagRule(dictID, window) : nullptr;
}
CKTSplitWord* KTGetDefaultSplitWord(CKTProject* project, WORD dictID) {
    return project ? project->GetDefaultSplitWord(dictID) : nullptr;
}
CKTListString* KTGetDefaultListString(CKTProject* project, WORD dictID) {
    return project ? project->GetDefaultListString(dictID) : nullptr;
}
CKTListViewDataMng* KTGetDefaultListViewDataMng(CKTProject* project, WORD dictID) {
    return project ? project->GetDefaultListViewDataMng(dictID) : nullptr;
}
CKTTextViewDataMng* KTGetDefaultTextViewDataMng(CKTProject* project, WORD dictID, WORD window) {
    return project ? project->GetDefaultTextViewDataMng(dictID, window) : nullptr;
}

// ---------------------------------------------------------------------------
// Pop-up return parameter and pick jump

TKTPopParam* CKTProject::GetNewReturnParameter(WORD size) {
    // The zero-filled buffer gets at least one byte, so a size of 0 still yields a non-null
    // pBuffer; on any failed allocation null is returned and m_pPopParam keeps its old value.
    TKTPopParam* parameter = new (std::nothrow) TKTPopParam{0, size, nullptr};
    if (!parameter)
        return nullptr;
    parameter->pBuffer = new (std::nothrow) BYTE[size ? size : 1]();
    if (!parameter->pBuffer) {
        delete parameter;
        return nullptr;
    }
    m_pPopParam = parameter;
    return parameter;
}

void CKTProject::CleanPopReturnParameter() {
    // A second call finds null and does nothing; the buffer goes before the struct that points to
    // it.
    if (m_pPopParam) {
        delete[] m_pPopParam->pBuffer;
        delete m_pPopParam;
        m_pPopParam = nullptr;
    }
}

void CKTProject::SavePickJumpEntry(int flag, TKTPopParam* parameter) {
    // The previous entry goes first, so a save that returns early leaves no entry saved rather
    // than a stale one.
    FreePickJumpEntry();
    // Flag 1 takes the passed parameter; any other flag takes the stored return parameter and
    // ignores the argument.
    const TKTPopParam* source = flag == 1 ? parameter : m_pPopParam;
    // A buffer smaller than one entry holds none: nothing is saved.
    if (!source || !source->pBuffer || source->wSize < sizeof(tagEntryInfo))
        return;
    tagEntryInfo* copy = new (std::nothrow) tagEntryInfo;
    if (!copy)
        return;
    // Only the first entry is copied whatever the buffer's size, so the count is always 1.
    std::memcpy(copy, source->pBuffer, sizeof(tagEntryInfo));
    m_PickJumpEntry.pEntry = copy;
    m_PickJumpEntry.wCount = 1;
}

void CKTProject::FreePickJumpEntry() {
    delete m_PickJumpEntry.pEntry;
    m_PickJumpEntry.pEntry = nullptr;
    m_PickJumpEntry.wCount = 0;
}

// ---------------------------------------------------------------------------
// Colours, marks and settings

COLORREF CKTProject::GetColor(DWORD id) {
    // IDs 4097 to 4104 have fixed colours, 4102 and 4103 sharing one; 4105 to 4607 give 0; any
    // other ID asks the user's custom colours with its low 16 bits. For example 70000 is outside
    // that range and asks for colour 70000 % 65536 = 4464.
    switch (id) {
    case 4097:
        return 0xFF3C00;
    case 4098:
        return 0xFFFFFF;
    case 4099:
        return 0x700000;
    case 4100:
        return 0x005000;
    case 4101:
        return 0x0C139C;
    case 4102:
    case 4103:
        return 0xFF8000;
    case 4104:
        return 0x8000C0;
    default:
        if (id >= 4105 && id <= 4607)
            return 0;
        return m_pUserSetting->GetCustomColor(static_cast<int>(id % 65536));
    }
}

int CKTProject::GetCardMarkString(WCHAR* out, WORD dictID) {
    // Writes four units, the last a terminator, so out must hold at least four; the count returned
    // leaves the terminator out. Only the first unit depends on whether the dictionary is
    // user-custom.
    out[0] = IsUserCustomDictID(dictID) ? 0xE04E : 0xFF4E;
    out[1] = 0xE100;
    out[2] = 0xFF4F;
    out[3] = 0;
    return 3;
}

int CKTProject::GetFullTextMode() {
    return m_pUserSetting->GetFullTextMode();
}
int CKTProject::SetFullTextMode(int mode) {
    return m_pUserSetting->SetFullTextMode(mode);
}
int CKTProject::IsCardFirst() {
    // Any setting other than 1 counts as not card-first.
    return m_pUserSetting->GetSearchFirst() == 1 ? 1 : 0;
}
int CKTProject::GetExampleInputOrderFlag() {
    return m_pUserSetting->GetIdxExamOrder();
}

// ---------------------------------------------------------------------------
// Simple mode and its menus

void CKTProject::SetSimpleMode(int mode) {
    // Switching to the mode already set does nothing. A real switch exchanges window 0's size,
    // text type, canvas, last entry, text and data manager with those saved for the other mode,
    // and the next switch brings them back; pop-up levels are not swapped. The active dictionary
    // ID is reset to 0xFFFF.
    if (mode == m_nSimpleMode)
        return;
    std::swap(m_wTextWidth[0], m_wOtherTextWidth);
    std::swap(m_wTextHeight[0], m_wOtherTextHeight);
    std::swap(m_bTextType[0], m_bOtherTextType);
    std::swap(m_pCanvas[0], m_pOtherCanvas);
    std::swap(m_pLastEntry[0], m_pOtherLastEntry);
    std::swap(m_pMainText, m_pOtherMainText);
    std::swap(m_pMainTextDataMng, m_pOtherMainTextDataMng);
    m_nSimpleMode = mode;
    m_wActivedDictID = 0xFFFF;
}

DWORD CKTProject::GetSMMenuSel(DWORD menu) const {
    // Only menus 0 and 1 exist; any other index gives 0xFFFFFFFF.
    return menu < 2 ? m_dwSMMenuSel[menu] : 0xFFFFFFFF;
}

DWORD CKTProject::SetSMMenuSel(DWORD menu, DWORD item) {
    if (menu >= 2)
        return 0xFFFFFFFF;
    // Only the automatic test mode checks the item against the menu's list; otherwise any value is
    // stored and GetSMDictID answers 0xFFFFFFFF for it. The previous selection is returned.
    if (m_nAutoTest && item >= m_SMMenuItem[menu].size())
        return 0xFFFFFFFF;
    return std::exchange(m_dwSMMenuSel[menu], item);
}

DWORD CKTProject::GetDefaultSMMenuSel(DWORD menu) const {
    return menu < 2 ? m_dwSMMenuDefSel[menu] : 0xFFFFFFFF;
}

DWORD CKTProject::SetDefaultSMMenuSel(DWORD menu, DWORD item) {
    return menu < 2 ? std::exchange(m_dwSMMenuDefSel[menu], item) : 0xFFFFFFFF;
}

DWORD CKTProject::GetSMDictID(DWORD menu) const {
    // An unset or stale selection gives 0xFFFFFFFF: with two items, selection 3 fails the size
    // check.
    if (menu >= 2 || m_dwSMMenuSel[menu] >= m_SMMenuItem[menu].size())
        return 0xFFFFFFFF;
    return m_SMMenuItem[menu][m_dwSMMenuSel[menu]].wDictID;
}

// Rebuilds both menus from the dictionary list, in list order. Items are numbered from 1 to the
// count; an item that cannot be read or has no file number is skipped.
void CKTProject::InitSMMenuItem() {
    ResetSMMenuItem();
    if (m_nAutoTest) {
        // In automatic test mode the selections restart from the defaults; otherwise they are
        // kept, even when they now point past the rebuilt lists.
        m_dwSMMenuSel[0] = m_dwSMMenuDefSel[0];
        m_dwSMMenuSel[1] = m_dwSMMenuDefSel[1];
    }
    const int count = GetDictListCount();
    for (int n = 1; n <= count; ++n) {
        WORD id = 0xFFFF;
        const WCHAR* name = nullptr;
        if (!GetDictListItem(n, &id, &name))
            continue;
        const WORD fileNo = FileID2No(id);
        if (fileNo == 0xFFFF)
            continue;
        const WORD attribute = GetFileAttr(fileNo);
        // Files with attribute bit 0x2 join a menu only when their dictionary supports that menu's
        // searches: search 1 for SMMENU_ALPHA, 2 or 3 for SMMENU_JAPAN.
        if (attribute & 0x2) {
            CKTDictionary* dict = GetDictionaryByDictID(id);
            // The third field takes IsSDCardDict's answer here, IsSDCardUserDict's for user files.
            const TSMMenuItem item{id, name, static_cast<DWORD>(IsSDCardDict(id))};
            if (dict && dict->SupportSearch(1))
                m_SMMenuItem[SMMENU_ALPHA].push_back(item);
            if (dict && (dict->SupportSearch(2) || dict->SupportSearch(3)))
                m_SMMenuItem[SMMENU_JAPAN].push_back(item);
        }
        // User files join both menus without a dictionary check, so a file with both attribute
        // bits can be listed twice in a menu.
        if (attribute & KT_FILEATTR_USER) {
            const TSMMenuItem item{id, name, static_cast<DWORD>(IsSDCardUserDict(id))};
            m_SMMenuItem[SMMENU_ALPHA].push_back(item);
            m_SMMenuItem[SMMENU_JAPAN].push_back(item);
        }
    }
}

void CKTProject::ResetSMMenuItem() {
    // Selections are not touched; GetSMDictID gives 0xFFFFFFFF until the lists are filled again.
    m_SMMenuItem[0].clear();
    m_SMMenuItem[1].clear();
}
