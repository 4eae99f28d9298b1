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

#include <vector>

class CKTProject;

/// Step kind of the opening of an entry (WM_DICT_OPENENTRY).
inline constexpr WORD KT_STEP_OPENENTRY = 1811;

/// One saved state of the views. Made and freed only through NewObject and DeleteObject.
class TKTHistUnit {
public:
    /// A new unit with the constructor's values; null when out of memory.
    static TKTHistUnit* NewObject();
    /// Destroys and frees a unit (null allowed).
    static void DeleteObject(TKTHistUnit* unit);
    virtual ~TKTHistUnit() = default;

    WORD m_wHistoryType = 0;        // 1: history type in force before this step
    WORD m_wStepKind = 0;           // 2: message number of the step
    DWORD m_dwDictPos = 0;          // 3: position in the program's dictionary list
    WCHAR m_szInput[250] = {};      // 4: input text at the time of the step
    WORD m_wFrameState = 0;         // 5
    WORD m_wListDictID = 0xFFFF;    // 6: dictionary ID of the list
    DWORD m_dwListState[7] = {};    // 7: top line, selection and scroll words
    tagEntryInfo m_ListTop;         // 8: entry of the list's top line (all 0xFF when empty)
    CKTSearch* m_pSearch = nullptr; // 9: the search the list was showing
    WORD m_wLangID = 0;             // 10: active search language
    WORD m_wSearchType = 0;         // 11: active search type
    tagEntryInfo m_TextEntry;       // 12: entry shown in the text pane
    DWORD m_dwTextState[13] = {};   // 13: text state; [1] spelling-check mode, [2] class word

    TKTHistUnit();
    TKTHistUnit(const TKTHistUnit&) = default;
    TKTHistUnit& operator=(const TKTHistUnit&) = default;
};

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
};
