// CKTSpellChkSearch: the spelling check (search type 5). For a word the
// headword search does not find it lists the headwords that sound or look
// alike. English input is compared by phonetic codes, with the input's
// respellings, against the words of the headword index around the place where
// each respelling would stand; base forms of an inflected input come from a
// base-form source (the inflection index). Japanese input is looked up in the
// dictionary's spelling index (index kind 28). The result is one list of
// records with hint records between its parts (their text comes from
// GetHintString).
#pragma once

#include "KTCommon/KTNormalSearch.h"
#include "KTCommon/KTSpellTables.h"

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
inline constexpr DWORD KTSPELL_HINTNO_BASEFORM = 0x60000000;
inline constexpr DWORD KTSPELL_HINTNO_LAST = 0x80000000;

/// One base form of an inflected input: the headword's search number in the headword index and
/// the dictionary the inflection index names for it.
struct TSpellBaseForm {
    DWORD dwSearchNo = 0xFFFFFFFF;
    WORD wDictID = 0xFFFF;
    BYTE bIgnored = 0; // the inflection index marks the search number as one to pass over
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

class CKTSpellChkSearch : public CKTNormalSearch {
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
    // clang-format on

    /// Replaces `text` by the hint text of a record's flags (see ktspell::GetHintString).
    static void GetHintString(std::basic_string<unsigned short>& text, unsigned long flags,
                              unsigned char language);

    /// Sets the source of base forms of inflected input (null: no base forms); not owned.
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

    /// The English check over the open headword index.
    void SpellChecker();
    /// The Japanese check over the dictionary's spelling index.
    void JapSpellChecker();
    /// Opens the request's spelling index into the index state; 1, or -1 when there is none or
    /// its header does not fit its file.
    int JapSplCreateDataMap();

private:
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
    tagEntryInfo Hint(DWORD flags, DWORD searchNo) const;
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
    // The word being compared (CheckBlock): its phonetic codes and length.
    BYTE m_WordPhone[ktspell::kMaxPhoneCodes + 1]{};
    int m_nWordLen = 0;
};
