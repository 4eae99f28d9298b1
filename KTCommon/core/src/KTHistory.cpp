// The jump history (TKTHistUnit, CKTHistory) and the engine root's entry
// points to it and to the record lists: the history and the word collection,
// whose entries are first prepared by their dictionary.
//
// Push refuses a full stack (200 units) and a 101st step of a kind other than
// the opening of an entry. Pop hands the top unit back; when the caller's
// current search is the top history search and the unit saved another one,
// the step being undone had started that search, so it is deleted.
#include "KTCommon/KTHistory.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/HistMemo.h"
#include "KTCommon/KTProject.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// TKTHistUnit

TKTHistUnit::TKTHistUnit() {
    KTEntryInfoSetNull(&ListTopEntry);
    KTEntryInfoSetNull(&TextEntry);
}

TKTHistUnit* TKTHistUnit::NewObject() {
    return new (std::nothrow) TKTHistUnit;
}

void TKTHistUnit::DeleteObject(TKTHistUnit* unit) {
    delete unit;
}

// ---------------------------------------------------------------------------
// CKTHistory

CKTHistory* CKTHistory::GetDefaultObject(CKTProject* project) {
    static CKTHistory object(project);
    return &object;
}

CKTHistory::CKTHistory(CKTProject* project) : m_pProject(project) {}

CKTHistory::~CKTHistory() {
    // At process exit the project may be gone already: nothing asks it for
    // its singletons here (the search stack only ever holds objects made for it).
    for (CKTSearch* search : m_Searches)
        if (search != m_pMultiSearch && search != m_pNormalSearch)
            delete search;
    for (TKTHistUnit* unit : m_Units)
        TKTHistUnit::DeleteObject(unit);
}

void CKTHistory::FreeObject() {
    ClearJumpHistory();
}

int CKTHistory::PushJumpHistory(const TKTHistUnit* unit) {
    if (!unit || m_Units.size() >= m_wCapacity)
        return 0;
    const bool counted = unit->StepKind != KT_STEP_OPENENTRY;
    if (counted && m_wCounted >= m_wCapacity / 2)
        return 0;
    TKTHistUnit* copy = TKTHistUnit::NewObject();
    if (!copy)
        return 0;
    *copy = *unit;
    m_Units.push_back(copy);
    if (counted)
        ++m_wCounted;
    return 1;
}

int CKTHistory::PopJumpHistory(TKTHistUnit* unit, CKTSearch* search) {
    if (m_Units.empty())
        return 0;
    TKTHistUnit* top = m_Units.back();
    m_Units.pop_back();
    if (unit)
        *unit = *top;
    const CKTSearch* saved = top->ListSearch;
    const bool counted = top->StepKind != KT_STEP_OPENENTRY;
    TKTHistUnit::DeleteObject(top);
    if (search && search != saved && search == GetTopHistSearch())
        PopHistSearch();
    if (counted && m_wCounted > 0)
        --m_wCounted;
    return 1;
}

int CKTHistory::GetTopHistoryEntry(tagEntryInfo* entry) const {
    if (m_Units.empty() || !entry)
        return 0;
    std::memcpy(entry, &m_Units.back()->TextEntry, sizeof(tagEntryInfo));
    return 1;
}

CKTSearch* CKTHistory::PushSearch(CKTSearch* search) {
    if (search) {
        m_Searches.push_back(search);
        m_Deleted.erase(search); // a new object at a freed address
    }
    return search;
}

bool CKTHistory::IsDeletedSearch(const CKTSearch* search) const {
    return search && m_Deleted.count(search) != 0;
}

void CKTHistory::SearchInUse(const CKTSearch* search) {
    m_Deleted.erase(search);
}

CKTSearch* CKTHistory::GetNewHistSearch() {
    if (m_Units.size() > m_wCapacity)
        return nullptr;
    return PushSearch(m_pProject->GetNewMultiSearch());
}

CKTSearch* CKTHistory::GetNewHistNorSearch() {
    if (m_Units.size() > m_wCapacity)
        return nullptr;
    return PushSearch(m_pProject->GetNewNormalSearch());
}

void CKTHistory::DeleteSearch(CKTSearch* search) {
    // The singletons are fetched when first needed (the project may still be
    // under construction when this object is made).
    if (!m_pMultiSearch)
        m_pMultiSearch = m_pProject->GetDefaultMultiSearch();
    if (!m_pNormalSearch)
        m_pNormalSearch = m_pProject->GetDefaultNorSearch();
    if (search && search != m_pMultiSearch && search != m_pNormalSearch) {
        // A jump's search may still run on the search thread: stop it first.
        m_pProject->ReleaseSearch(search);
        delete search;
        m_Deleted.insert(search);
    }
}

int CKTHistory::PopHistSearch() {
    if (!m_Searches.empty()) {
        CKTSearch* search = m_Searches.back();
        m_Searches.pop_back();
        DeleteSearch(search);
    }
    return 1;
}

void CKTHistory::ClearJumpHistory() {
    while (!m_Searches.empty())
        PopHistSearch();
    for (TKTHistUnit* unit : m_Units)
        TKTHistUnit::DeleteObject(unit);
    m_Units.clear();
    m_wCounted = 0;
}

// ---------------------------------------------------------------------------
// CKTProject: jump history and record lists

int CKTProject::PushJumpHistory(TKTHistUnit* unit) {
    return m_pHistory->PushJumpHistory(unit);
}

int CKTProject::PopJumpHistory(TKTHistUnit* unit) {
    if (m_pHistory->GetJumpHistoryLayerCount() == 0)
        return 0;
    return m_pHistory->PopJumpHistory(unit, m_pActivedSearch);
}

void CKTProject::ClearJumpHistory() {
    m_pHistory->ClearJumpHistory();
}

int CKTProject::GetTopHistoryEntry(tagEntryInfo* entry) {
    return m_pHistory->GetTopHistoryEntry(entry);
}

int CKTProject::JumpHistoryIsEmpty() {
    return m_pHistory->GetJumpHistoryLayerCount() == 0 ? 1 : 0;
}

void CKTProject::SplChkCmdSave(TKTHistUnit* unit) {
    if (!unit)
        return;
    unit->SplChkState = m_nSplChkSearch;
    unit->SplChkCharClass = m_dwInputCharClass;
}

void CKTProject::SplChkCmdRestor(TKTHistUnit* unit) {
    if (!unit)
        return;
    m_nSplChkSearch = unit->SplChkState;
    m_dwInputCharClass = unit->SplChkCharClass;
}

int CKTProject::IsCanAddMemo() {
    const int layers = m_pHistory->GetJumpHistoryLayerCount();
    if (m_nSplChkSearch)
        return layers > 1 ? 1 : 0;
    return layers != 0 ? 1 : 0;
}

namespace {

/// A copy of the entry prepared by its dictionary (when it has one) for the list.
tagEntryInfo Prepared(CKTProject* project, const tagEntryInfo* entry, bool forMemo) {
    tagEntryInfo copy;
    std::memcpy(&copy, entry, sizeof copy);
    if (CKTDictionary* dict = project->GetDictionaryByDictID(copy.wDictID)) {
        if (forMemo)
            dict->ModifyMemoEntryInfo(&copy, 0);
        else
            dict->ModifyHistEntryInfo(&copy, 0);
    }
    return copy;
}

} // namespace

int CKTProject::AddHistoryItem(const tagEntryInfo* entry) {
    if (!entry)
        return 0;
    tagEntryInfo copy = Prepared(this, entry, false);
    return GetHistProxy()->Add(copy);
}

int CKTProject::AddMemo(const tagEntryInfo* entry) {
    if (!entry)
        return 0;
    tagEntryInfo copy = Prepared(this, entry, true);
    return GetMemoProxy()->Add(copy);
}

int CKTProject::DelHistoryItem(const tagEntryInfo* entry) {
    return entry && GetHistProxy()->DelOne(*entry) ? 1 : 0;
}

int CKTProject::DelMemoItem(const tagEntryInfo* entry) {
    return entry && GetMemoProxy()->DelOne(*entry) ? 1 : 0;
}

int CKTProject::DelAllHistory() {
    return GetHistProxy()->DelAll();
}
int CKTProject::DelAllMemo() {
    return GetMemoProxy()->DelAll();
}
int CKTProject::HistoryIsEmpty() {
    return GetHistProxy()->IsEmpty();
}
int CKTProject::MemoIsEmpty() {
    return GetMemoProxy()->IsEmpty();
}
int CKTProject::MemoIsModified() {
    return GetMemoProxy()->IsChanged();
}
int CKTProject::MemoIsFull() {
    // The process's word-collection proxy is always a CMemoProxy.
    return static_cast<CMemoProxy*>(GetMemoProxy())->IsFull();
}
