// The jump history: the states of the program's views saved before each step
// the user takes (TKTHistUnit), kept on a stack (CKTHistory) so that the back
// command can restore them, and the searches that belong to steps which opened
// a search of their own.
//
// The stack holds at most 200 steps, of which at most 100 may be steps other
// than the opening of an entry (step kind 1811). A step that started a search
// of its own owns that search: undoing the step deletes it. The two search
// singletons are never deleted here.
#pragma once

#include "KTCommon/KTSearch.h"
#include "platform/types.h"

#include <unordered_set>
#include <vector>

class CKTProject;

/// Step kind of the opening of an entry (WM_DICT_OPENENTRY).
inline constexpr WORD KT_STEP_OPENENTRY = 1811;

/// One saved state of the views. Made and freed only through NewObject and DeleteObject.
///
/// The list pane's and list model's words under the names the list code uses:
///   pane:  dictionary ID -> ListDictID, top line index -> ListTopLine, selected row ->
///          ListCurRow, entry-opened flag -> ListEntryOpened, active language -> ListLangID,
///          active search type -> ListSearchType;
///   model: record of the top line -> ListTopEntry, m_bAtEnd -> ListAtEnd, m_bAtBegin ->
///          ListAtBegin, m_LineCount -> ListLineCount, m_FirstLine -> ListFirstLine,
///          m_pSearch -> ListSearch;
///   project: spelling-check flag -> SplChkState, its companion word -> SplChkCharClass.
///
/// The fields keep the order and widths of the record the program and the engine share:
/// the frame's part, the list pane's part (with the list model's words) and the text
/// pane's part. The frame copies its whole 251-unit text buffer into `SearchText`, so the
/// last unit (the frame word after the 250 text units) always holds the text's end.
class TKTHistUnit {
public:
    /// A new unit with the constructor's values; null when out of memory.
    static TKTHistUnit* NewObject();
    /// Destroys and frees a unit (null allowed).
    static void DeleteObject(TKTHistUnit* unit);
    virtual ~TKTHistUnit() = default;

    // The frame (desktop program).
    WORD HistoryType = 0;       // history type in force before this step
    WORD StepKind = 0;          // message number of the step (KT_STEP_OPENENTRY, 1812, 1813, 1822)
    int DictChoice = 0;         // the main bar's choice index (position in the dictionary list)
    WCHAR SearchText[251] = {}; // the input: up to 250 units and its terminating 0
    // The list pane and its list model.
    WORD ListDictID = 0xFFFF;        // dictionary ID of the list
    int ListTopLine = 0;             // index of the pane's top line
    int ListCurRow = 0;              // selected row
    int ListEntryOpened = 0;         // an entry was opened from the list (the list is set aside)
    int ListAtEnd = 0;               // the model's end-of-results mark
    int ListAtBegin = 0;             // the model's start-of-results mark
    int ListFirstLine = 0;           // the model's first cached line
    int ListLineCount = 0;           // lines in the list; 0 for an empty list
    tagEntryInfo ListTopEntry;       // record of the top line, all 0xFF when the list is empty
    CKTSearch* ListSearch = nullptr; // the search the list was showing
    WORD ListLangID = 0;             // active search language
    WORD ListSearchType = 0;         // active search type
    // The text pane and the project.
    tagEntryInfo TextEntry;    // entry shown in the text pane
    int TextEntryOpened = 0;   // the text pane showed an opened entry
    int SplChkState = 0;       // the project's spelling-check mode (SplChkCmdSave)
    DWORD SplChkCharClass = 0; // its companion: the project's character-class word
    DWORD TextState[10] = {};  // further text-pane words, unused

    TKTHistUnit();
    TKTHistUnit(const TKTHistUnit&) = default;
    TKTHistUnit& operator=(const TKTHistUnit&) = default;
};

// The shared record's widths: 251 text units (250 and the frame word); the list words and
// the text words (TextEntryOpened, SplChkState, SplChkCharClass and TextState) are seven and
// thirteen 32-bit words.
static_assert(sizeof(TKTHistUnit::SearchText) == 251 * sizeof(WORD));
static_assert(sizeof(TKTHistUnit::TextState) == 10 * sizeof(DWORD));

class CKTHistory {
public:
    /// The one jump history of the process.
    static CKTHistory* GetDefaultObject(CKTProject* project);
    explicit CKTHistory(CKTProject* project);
    CKTHistory(const CKTHistory&) = delete;
    CKTHistory& operator=(const CKTHistory&) = delete;
    virtual ~CKTHistory();
    /// Empties both stacks (history searches deleted unless singletons, units freed).
    virtual void FreeObject();

    /// Pushes a copy of the unit; 1, or 0 when refused (full, or 100 counted steps held).
    int PushJumpHistory(const TKTHistUnit* unit);
    /// Copies the top unit into unit and pops it, deleting the step's own search when
    /// `search` is it; 0 when empty.
    int PopJumpHistory(TKTHistUnit* unit, CKTSearch* search);
    int GetJumpHistoryLayerCount() const { return static_cast<int>(m_Units.size()); }
    /// Copies the top unit's text-pane entry; 0 when empty.
    int GetTopHistoryEntry(tagEntryInfo* entry) const;
    /// A new multi-dictionary search pushed on the search stack; null when the unit stack is
    /// over capacity or no search can be made.
    CKTSearch* GetNewHistSearch();
    /// A new headword search pushed on the search stack; null as GetNewHistSearch.
    CKTSearch* GetNewHistNorSearch();
    /// The top history search, null when none.
    CKTSearch* GetTopHistSearch() const { return m_Searches.empty() ? nullptr : m_Searches.back(); }
    /// Pops the top history search and deletes it unless it is a singleton; 1.
    int PopHistSearch();
    /// Empties both stacks.
    void ClearJumpHistory();
    /// Whether the search is one this history deleted (and no new history search took its
    /// address since): a saved pointer to it must not be used.
    bool IsDeletedSearch(const CKTSearch* search) const;
    /// Notes that a live search object (just handed out by the engine) has the address.
    void SearchInUse(const CKTSearch* search);
    /// Number of held units whose step kind is not 1811.
    WORD GetCountedUnits() const { return m_wCounted; }

protected:
    /// Pushes a history search (null is not pushed); returns it.
    CKTSearch* PushSearch(CKTSearch* search);

private:
    void DeleteSearch(CKTSearch* search);

    CKTProject* m_pProject;
    WORD m_wCapacity = 200;
    WORD m_wCounted = 0;
    CKTSearch* m_pMultiSearch = nullptr;
    CKTSearch* m_pNormalSearch = nullptr;
    std::vector<TKTHistUnit*> m_Units;
    std::vector<CKTSearch*> m_Searches;
    std::unordered_set<const CKTSearch*> m_Deleted; // our own: searches deleted here
};
