// CKTMultiExamSearch: the example or phrase search of a multi-dictionary
// search (pseudo dictionary 0xFFF2). One result list is drawn from three
// groups, each searched by CKTAndSearch's word loop on an index state and a
// result mask of its own:
//   group 0  built-in dictionaries: the system's multi-index file (0xFFF3)
//   group 1  card dictionaries: the SD card's multi-index file (4104)
//   group 2  user dictionaries: each one's own example index, searched one by
//            one into one mask in the per-dictionary mode (segment i holds the
//            examples of the i-th user dictionary)
// The list shows the groups one after the other (the card first when the
// search-first setting says so, the user group always last); inside the
// built-in and card groups the results follow the request's dictionary list,
// inside the user group the user-dictionary list, inside one dictionary
// ascending example numbers.
//
// Budgets: in the ordered mode each group verifies at most its budget of
// results when the search starts; the first group has 1,000 and each later
// group what the earlier groups left (at least 1), so about 1,000 results are
// verified in all. The walk verifies further batches as it goes.
#pragma once

#include "KTCommon/KTAndSearch.h"

#include <vector>

class CKTMultiExamSearch : public CKTAndSearch {
public:
    /// Results verified at the start of a search over all groups.
    static constexpr WORD kBudget = 1000;
    /// Examples the user group's mask can hold over all user dictionaries.
    static constexpr DWORD kUserExamples = KT_AND_MASK_BITS;

    /// The process-wide object, built on the first call.
    static CKTMultiExamSearch* GetDefaultObject(CKTProject* project = nullptr);
    explicit CKTMultiExamSearch(CKTProject* project = nullptr);
    ~CKTMultiExamSearch() override = default;
    CKTMultiExamSearch(const CKTMultiExamSearch&) = delete;
    CKTMultiExamSearch& operator=(const CKTMultiExamSearch&) = delete;

    // clang-format off
    /// The base's request copy, then the three index states prepared (InitSD_USRAndIndex).
    void InitSearch(tagNormalSearchInfo* request) override;                                    // 1
    /// Searches the three groups anew; the current group is then the first of the order.
    void StartSearch() override;                                                               // 2
    /// The record after `from` (search number -1: the first of the list); 1, or 0 at the end.
    /// Delivers at most one record whatever count asks.
    unsigned long GetNextRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 3
    /// The record before `from` (search number -1: the last of the list); 1, or 0 at the start.
    unsigned long GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 4
    /// Set bits of the three masks together.
    unsigned long GetAndSearchSum() override;                                                  // 5
    // clang-format on

    /// Prepares the card and user index states and their masks (not parsed).
    void InitSD_USRAndIndex();
    /// Gives each index state its own mask.
    void MulExmSrchSwitchAndMaskBuffer();
    /// Clears the group flags, kept counts, remembered records and the three masks; group 0.
    void MultExmplSrchInitMemo();
    /// Makes group g (0 built-in, 1 card, 2 user) current: its index state, its request copy
    /// and the multi-index file selector.
    void MultExmplSrchSwitchAndIndex(int group);
    /// Resets the current built-in or card state for a search with this budget (mask cleared,
    /// display-sort table rebuilt, segment base 0).
    void MultExmplSrchAndInitSear(WORD budget);
    /// Resets the user state for one user dictionary's search with this budget.
    void UsrExmplSrchAndInitSear(WORD budget);
    /// Searches the card group: 1 when it has results, 0 when it is empty (no card, the card
    /// index cannot be parsed, no dictionary of the list on the card).
    int MultExmplSrchSearchSDCARD(int navigate, WORD budget);
    /// Searches the user group: 1 when it has results, else 0.
    int MultExmplSrchSearchUsr(int navigate, WORD budget);
    /// The user dictionaries whose example index can be parsed, in the user-dictionary list's
    /// order, while their examples fit the mask; how many.
    int InitAndSrchUsrDictInfo();
    /// One segment per user dictionary in the user state's and the per-dictionary tables.
    void UsrCreateDispSort();
    /// Selects the group of a record (search number -1: the first group with results); 1 when
    /// no group has any result, else 0.
    int MulExmSrchAndSwitchIndexByRect(const tagEntryInfo* record);
    /// Whether a record follows `record` in the list; when the next one is the first of a later
    /// group, that group becomes current and record's search number becomes -1.
    int MultExmplSrchnorHaveNextRecord(tagEntryInfo* record);
    /// Whether a record precedes `record`; when the previous one is the last of an earlier
    /// group, that group becomes current and record's search number becomes -1.
    int MultExmplSrchnorHavePrevRecord(tagEntryInfo* record);
    /// Records equal in search number, entry number, dictionary, the field at offset 14 and the
    /// line offset.
    static int MultExmplSrchRectIsEqual(const tagEntryInfo* a, const tagEntryInfo* b);
    /// User-group segment holding an example number; -1 when none.
    int MultExmplSrchAndGetSegNoByPhNo(long n) const;
    /// Forgets the remembered last records (the walk left no group yet).
    void MulExmSrchInitVarScrolOutScope();

    // Read access for tests.
    int GroupFound(int g) const { return g >= 0 && g < 3 ? m_nGroupFound[g] : 0; }
    long GroupKept(int g) const { return g >= 0 && g < 3 ? m_nGroupKept[g] : 0; }
    int CurrentGroup() const { return m_nCurGroup; }
    const std::vector<WORD>& UserDicts() const { return m_SegDictIDs; }

protected:
    /// The engine's answers (overridable for tests).
    virtual const WORD* GetAllUserDictList(int& count);
    virtual int ExistSDCard();
    virtual int IsCardFirst();
    virtual int ReadDataFromAllCards();

    /// The groups in list order: card first or built-in first, then user.
    std::vector<int> Order();
    /// Group of a record: 2 user dictionary, 1 card dictionary, 0 built-in; -1 when the card
    /// test gives another answer.
    int GroupOfRecord(const tagEntryInfo& r);
    /// The next (or previous) record of group g after `from` (search number -1: from the
    /// group's start or end), without marks; false when none.
    bool GroupStep(int g, const tagEntryInfo& from, bool forward, tagEntryInfo* out);
    /// Whether group g may deliver records (it found results; the card group needs a card).
    bool GroupHasResults(int g);
    /// Searches the current built-in or card group with the budget into its state; kept count,
    /// first record and found flag.
    void SearchGroup(int g, WORD budget);
    /// The next group of the order after g (forward) or before it that has results (g = -1:
    /// from the list's start or end); -1 when none.
    int NextGroupWithResults(int g, bool forward);
    /// MultExmplSrchnorHaveNextRecord (forward) and MultExmplSrchnorHavePrevRecord.
    int HaveAdjacentRecord(tagEntryInfo* record, bool forward);
    /// Sets the list's first and last marks on a delivered record.
    void MarkEnds(tagEntryInfo* r);

    tagNormalSearchInfo m_UsrRequest{};  // second request copy (user group)
    tagNormalSearchInfo m_MainRequest{}; // the main copy while the user group is current
    tagAndIndex* m_pIndexes[3]{};
    tagAndIndex m_UsrIndex;
    tagAndIndex m_CardIndex;
    std::vector<DWORD> m_CardMask, m_UsrMask, m_Scratch;
    WORD m_wBudget = kBudget;
    std::vector<DWORD> m_SegTotals; // examples of each user dictionary
    std::vector<WORD> m_UserList;   // copy of the engine's list
};
