// CKTSpellChkSearch: the spelling check (search type 5). For a word the
// headword search does not find it lists the headwords that sound or look
// alike. English input is compared by phonetic codes, with the input's
// respellings, against the words of the headword index around the place where
// each respelling would stand; base forms of an inflected input come from a
// base-form source (the inflection index). Japanese input is looked up in the
// dictionary's spelling index (index kind 28). The result is one list of
// records with hint records between its parts (their text comes from
// GetHintString). A multi-dictionary request checks the system's multi-index
// file, the card's and every user dictionary on the states of CKTMultiSearch
// and merges their lists; a menu request of search kind 22 checks the words of
// the menu (through a CKTMenuSearch of its own) and keeps those of the class
// filter's class.
#pragma once

#include "KTCommon/KTMultiSearch.h"
#include "KTCommon/KTSpellTables.h"

#include <memory>
#include <string>
#include <vector>

/// Flags of the hint records of a spelling-check list.
inline constexpr DWORD KTSPELL_HINT_EXACT = 0x400002;    // exact results follow
inline constexpr DWORD KTSPELL_HINT_NOTFOUND = 0x410000; // nothing exact, no base form
inline constexpr DWORD KTSPELL_HINT_BASEFORM = 0x400001; // base forms follow
inline constexpr DWORD KTSPELL_HINT_NEAR = 0x400004;     // near candidates follow
inline constexpr DWORD KTSPELL_HINT_END = 0x400200;      // nothing more (not found)

/// Search numbers of the hint records (they carry no entry): the first hint, the base-form hint
/// and the last hint of a list.
inline constexpr DWORD KTSPELL_HINTNO_FIRST = 0x40000000;
inline constexpr DWORD KTSPELL_HINTNO_BASEFORM = 0xC0000000;
inline constexpr DWORD KTSPELL_HINTNO_LAST = 0x80000000;

/// One base form of an inflected input: the headword's search number in the headword index and
/// its dictionary, or (search number 0xFFFFFFFF) the base form's text, which the check looks up
/// in the headword index it reads (every headword of that text in a dictionary asked for).
struct TSpellBaseForm {
    DWORD dwSearchNo = 0xFFFFFFFF;
    WORD wDictID = 0xFFFF;
    std::string word; // upper-case text, used when dwSearchNo is 0xFFFFFFFF
};

/// Where the base forms of an inflected English input come from (the inflection index reader).
class ISpellBaseFormSource {
public:
    virtual ~ISpellBaseFormSource() = default;
    /// Appends the base forms of `word` (upper-case key) for the request to `out`, in the
    /// inflection index's order; returns how many were appended (0 when none or no index).
    virtual int GetBaseForms(const tagNormalSearchInfo& request, const BYTE* word,
                             std::vector<TSpellBaseForm>& out) = 0;
};

/// A base form's dictionary: the one its search number has in the index being checked.
inline constexpr WORD kBaseFormIndexDict = 0xFFFE;

/// The base forms of an inflection index: the input's run of equal words in the index's word
/// list (CKTSearchComm::GetInfSearNoSum, index kind = the request's inflection number, 24 when
/// it has none; in a user custom dictionary's own container or the request's multi-index file)
/// gives one base form each, by search number: the entry table's value for the word (read
/// with `reader`'s entry-table reader). The dictionary is the request's for a user custom
/// dictionary, else kBaseFormIndexDict.
class CKTInflBaseForms : public ISpellBaseFormSource {
public:
    CKTInflBaseForms(CKTSearchComm* comm, CKTNormalSearch* reader)
        : m_pComm(comm), m_pReader(reader) {}
    int GetBaseForms(const tagNormalSearchInfo& request, const BYTE* word,
                     std::vector<TSpellBaseForm>& out) override;
    /// The inflection kind a request reads.
    static WORD InfKind(const tagNormalSearchInfo& request);

private:
    CKTSearchComm* m_pComm;
    CKTNormalSearch* m_pReader;
};

class CKTMenuSearch;

class CKTSpellChkSearch : public CKTMultiSearch {
public:
    /// The process-wide object, built on the first call.
    static CKTSpellChkSearch* GetDefaultObject(CKTProject* project = nullptr);

    // clang-format off
    /// Takes the request and opens its dictionary's headword index.
    void InitSearch(tagNormalSearchInfo* request) override;                    // 1
    /// Runs the check and builds the result list (nothing without a request).
    void StartSearch() override;                                               // 2
    /// Up to `count` records after `from` (the empty record: from the start); how many were
    /// written, 0 when the list holds only hints.
    unsigned long GetNextRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 3
    /// Up to `count` records before `from` (the empty record: from the end), nearest first.
    unsigned long GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 4
    /// Does nothing: the list is the check's own.
    void msSetRectPosForFontLay8(tagEntryInfo* record) override;               // 6
    // clang-format on

    /// Replaces `text` by the hint text of a record's flags (see ktspell::GetHintString).
    static void GetHintString(std::basic_string<unsigned short>& text, unsigned long flags,
                              unsigned char language);

    /// Sets the source of base forms of inflected input (null: no base forms; the default is
    /// the inflection index, CKTInflBaseForms); not owned.
    void SetBaseFormSource(ISpellBaseFormSource* source) { m_pBaseForms = source; }

    /// The whole result list of the last StartSearch, hints included.
    const std::vector<tagEntryInfo>& GetResultList() const { return m_List; }
    /// Respellings of the last English check with the block each one stands in.
    struct TVariant {
        ktspell::SpellVariant spell;
        WORD wBlock = 0;
        int nLength = 0;
        BYTE bPhone[ktspell::kMaxPhoneCodes + 1]{};
    };
    const std::vector<TVariant>& GetVariants() const { return m_Variants; }

    /// The block where `word` (upper-case) stands in the open Latin index: the last block whose
    /// first word is not above it, never above the index's last block.
    WORD FindSecIndex(const BYTE* word);

protected:
    explicit CKTSpellChkSearch(CKTProject* project = nullptr);
    ~CKTSpellChkSearch() override;

    /// The parts of one check's list before the hints are placed: exact results, base forms
    /// and near results (cost in the second field); whether near results are kept.
    struct TSpellParts {
        std::vector<tagEntryInfo> exact, base, nearby;
        bool keepNear = false;
    };

    /// The English check over the open headword index; its parts.
    TSpellParts SpellChecker();
    /// The check of a multi-dictionary request: the system's multi-index file, the card's
    /// (when present) and each user dictionary in turn, their parts merged.
    void MultiEngSpellChecker();
    /// Merges the parts of a further group into `saved`: `saved` first, or `added` first
    /// when `addedFirst` (the card searched first); near results by cost, first list first.
    static void MultSplSrchSaveResult(TSpellParts& saved, const TSpellParts& added,
                                      bool addedFirst);
    /// Places the parts in the list with their hints (30 results at most).
    void BuildList(const TSpellParts& parts);
    /// The Japanese check over the dictionary's spelling index.
    void JapSpellChecker();
    /// Opens the request's spelling index into the index state; 1, or -1 when there is none or
    /// its header does not fit its file.
    int JapSplCreateDataMap();

private:
    /// Opens the request's index into the state in use (the menu for search kind 22); false
    /// when it cannot be read.
    bool OpenIndex();
    /// Opens the index of group `which` (1 card, 2 user dictionary `id`) on its state of the
    /// multi search; false when it cannot be read (the system state is then in use again).
    bool OpenGroup(int which, WORD id);
    /// Search numbers of the headwords equal to `word` (upper-case) in the open Latin index.
    std::vector<DWORD> FindHeadwords(const std::string& word);
    /// Whether the request is a menu request with a class filter.
    bool ClassFiltered() const;
    /// The class of a menu word (the menu search's class-type table).
    DWORD GetMenuClsTypeEx(DWORD searchNo);
    /// The entry number of a menu word.
    DWORD MenuGetEntryNoBySearNoEx(DWORD searchNo);
    /// The dictionaries of the open multi-index headword index (its header's list).
    int GetMultiIndexDictSet(std::vector<WORD>& list) const;
    /// Whether the open headword index marks `searchNo` as a word to pass over as a base form:
    /// its packed code in the index's ignore and type table (the table of derived-word codes)
    /// is not 0. An index without that table (no line-offset tables) marks none.
    bool IsIgnoreSearNo(DWORD searchNo);

    struct TCandidate {
        tagEntryInfo rec;
        int cost = 0;
    };
    /// Base forms of the input into m_Origins.
    void SpellOrigin();
    /// Variants, their groups and the block scan.
    void CheckAllSubs();
    /// Compares every word of `block` with the variants of one group.
    void CheckBlock(WORD block, const std::vector<int>& group);
    /// Offers word `k` of the loaded block at `cost`.
    void AddToList(int k, int cost);
    /// Fills a record of a search number of the open index; false when the number has no entry.
    bool MakeRecord(DWORD searchNo, WORD dictID, tagEntryInfo* rec);
    /// Whether two records lead to the same headword line.
    static bool SameHeadword(const tagEntryInfo& a, const tagEntryInfo& b);
    /// Whether `id` is a dictionary the request asks for.
    bool DictWanted(WORD id) const;
    /// A hint record of the request's dictionary.
    tagEntryInfo Hint(DWORD flags, DWORD searchNo, WORD dictID) const;
    /// Place of `from` in the list: -1 for the empty record, -2 for a record not there.
    int FindInList(const tagEntryInfo* from) const;
    /// List record i as delivered: result flag, inner-line flag, first or last flag.
    tagEntryInfo Delivered(int i) const;
    /// Whether the list holds nothing but hints.
    bool OnlyHints() const;

    tagNormalSearchInfo m_Request{};
    bool m_bHaveRequest = false;
    bool m_bIndexOpen = false;
    std::string m_Input;
    BYTE m_InputPhone[ktspell::kMaxPhoneCodes + 1]{};
    std::vector<TVariant> m_Variants;
    std::vector<TCandidate> m_Candidates; // by cost, at most 30
    std::vector<tagEntryInfo> m_Origins;  // base forms, at most 30
    std::vector<tagEntryInfo> m_List;     // the delivered list with its hints
    ISpellBaseFormSource* m_pBaseForms = nullptr;
    std::unique_ptr<CKTInflBaseForms> m_pInflForms; // the default source
    std::unique_ptr<CKTMenuSearch> m_pMenu;         // the menu of a search kind 22 request
    // The word being compared (CheckBlock): its phonetic codes and length.
    BYTE m_WordPhone[ktspell::kMaxPhoneCodes + 1]{};
    int m_nWordLen = 0;
};
