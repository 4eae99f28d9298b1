// Search configuration of a dictionary, read from its configuration section:
//   CKTSearchInfo         one per dictionary: multi type, search type, languages
//   CKTSearchLangInfo     one per search language: search numbers, spelling check
//   CKTSearchDictListSet  the dictionary lists of one language
//   CKTSearchDictList     one list: dictionary names, resolved to IDs later
// Language numbers: 1 English, 2 Japanese, 3 kanji, 4 Korean (255 unknown).
// Multi types: 1 single dictionary, 2 multi-card, 3 multi-dictionary, 4 user.
// Search types: 1 headword, 2 phrase, 3 example, 4 Japanese example, 6 record.
// The virtual operations keep their documented slot order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

class CKTProject;

/// Resolves a dictionary's English name (its section name) to its ID; 0xFFFF when none.
using PFN_KTDictIDByEngName = WORD (*)(CKTProject* project, const WCHAR* englishName);

class CKTSearchDictList {
public:
    /// A list numbered `listIndex` holding the names of a comma list (null: an empty list).
    CKTSearchDictList(BYTE listIndex, const WCHAR* text);
    virtual ~CKTSearchDictList() = default;
    /// The list's index within its language.
    virtual BYTE GetIndexNo() const { return m_IndexNo; }
    /// Resolves every name to an ID in order; 0 at the first unknown name (IDs found so far stay), else 1.
    virtual int InitialObject(CKTProject* project);
    /// Writes the IDs, then 0xFFFF and 0, into out (room for the IDs and two more); the ID count.
    virtual WORD GetSearchDictList(WORD* out) const;

    /// The names in list order.
    const std::vector<std::u16string>& GetNames() const { return m_Names; }
    /// The resolved IDs (empty before InitialObject).
    const std::vector<WORD>& GetIDs() const { return m_IDs; }

    /// Sets the resolver InitialObject uses (null: every name is unknown); returns the previous one.
    static PFN_KTDictIDByEngName SetDictIDResolver(PFN_KTDictIDByEngName resolver);

private:
    virtual void AddOneDictStr(const std::u16string& name);
    virtual void AddOneDict(WORD dictID);

    BYTE m_IndexNo;
    std::vector<WORD> m_IDs;
    std::vector<std::u16string> m_Names;
};

class CKTSearchDictListSet {
public:
    /// An empty set; with a text, the set starts with that list.
    explicit CKTSearchDictListSet(const WCHAR* text = nullptr);
    virtual ~CKTSearchDictListSet() = default;
    /// Appends a list numbered by the lists already held; 1.
    virtual int AddOneList(const WCHAR* text);
    /// Each list's InitialObject in order; the first 0 is returned at once; 1 otherwise.
    virtual int InitialObject(CKTProject* project);
    /// The list numbered `listIndex` writes its IDs; 0 and nothing written when no list has it.
    virtual WORD GetSearchDictList(BYTE listIndex, WORD* out) const;

    /// Number of lists.
    std::size_t GetListCount() const { return m_Lists.size(); }
    /// List at position n (null past the end).
    const CKTSearchDictList* GetList(std::size_t n) const { return n < m_Lists.size() ? m_Lists[n].get() : nullptr; }

private:
    std::vector<std::unique_ptr<CKTSearchDictList>> m_Lists;
};

class CKTSearchLangInfo {
public:
    /// An entry with these values; code type 0xFF and search ID 0.
    CKTSearchLangInfo(BYTE language = 0, WORD searchNo = 0xFFFF, WORD searchInfNo = 0xFFFF,
                      WORD multiFlag = 0, WORD spellCheckFlag = 0, WORD blockAmount = 3);
    ~CKTSearchLangInfo() = default;
    CKTSearchLangInfo(const CKTSearchLangInfo&) = delete;
    CKTSearchLangInfo& operator=(const CKTSearchLangInfo&) = delete;

    /// Code type of the language's texts (0xFF: none given).
    BYTE GetCodeType() const { return m_CodeType; }
    /// Sets the code type.
    void SetCodeType(BYTE codeType) { m_CodeType = codeType; }
    /// Search ID stored in history keys.
    BYTE GetSearchId() const { return m_SearchId; }
    /// Sets the search ID.
    void SetSearchId(BYTE searchId) { m_SearchId = searchId; }
    /// Language number.
    BYTE GetLangType() const { return m_LangType; }
    /// Search number.
    WORD GetSearchNo() const { return m_SearchNo; }
    /// Search information number.
    WORD GetSearchInfNo() const { return m_SearchInfNo; }
    /// Multi-search flag.
    WORD GetMultiFlag() const { return m_MultiFlag; }
    /// Spelling-check flag.
    WORD GetSpellChkFlag() const { return m_SpellChkFlag; }
    /// Spelling-check block amount.
    WORD GetSpllChckBlockAmout() const { return m_BlockAmount; }
    /// Replaces the first five values; 1.
    int SetLangInfo(BYTE language, WORD searchNo, WORD searchInfNo, WORD multiFlag, WORD spellCheckFlag);
    /// The list set, null when none was made.
    CKTSearchDictListSet* GetSearchDictList() const { return m_pDictLists.get(); }
    /// The list set, made empty on the first call.
    CKTSearchDictListSet* GetNewSearchDictList();
    /// The list set's InitialObject; 0 without a list set.
    int InitialObject(CKTProject* project);

private:
    BYTE m_CodeType = 0xFF;
    BYTE m_SearchId = 0;
    BYTE m_LangType;
    WORD m_SearchNo;
    WORD m_SearchInfNo;
    WORD m_MultiFlag;
    WORD m_SpellChkFlag;
    WORD m_BlockAmount;
    [[maybe_unused]] BYTE m_Spare = 0xFF; // kept for the layout; never read
    std::u16string m_SpareText;
    std::unique_ptr<CKTSearchDictListSet> m_pDictLists;
};

class CKTSearchInfo {
public:
    /// Multi type 1 and search type 1.
    CKTSearchInfo() : CKTSearchInfo(1, 1) {}
    /// A configuration of this multi type and search type without languages.
    CKTSearchInfo(BYTE multiType, BYTE searchType) : m_MultiType(multiType), m_SearchType(searchType) {}
    CKTSearchInfo(const CKTSearchInfo&) = delete;
    CKTSearchInfo& operator=(const CKTSearchInfo&) = delete;

    /// Destroys every language entry.
    virtual ~CKTSearchInfo() = default;
    /// Stores the multi type; 1.
    virtual int SetSearchMulti(BYTE multiType);
    /// Stores the search type; 1.
    virtual int SetSearchType(BYTE searchType);
    /// Appends a language entry with these values and returns it (null when it cannot be made).
    virtual CKTSearchLangInfo* GetNewSearchLangnfo(BYTE language, WORD searchNo, WORD searchInfNo,
                                                    WORD multiFlag, WORD spellCheckFlag, WORD blockAmount);
    /// InitialObject of every language entry in order; 0 at the first that gives 0; else 1.
    virtual int InitialObject(CKTProject* project);
    /// 1 when an entry for the language exists, else 0.
    virtual int SupportSearch(BYTE language) const;
    /// The entry's search number; 0xFFFF without an entry.
    virtual WORD GetSearchNo(BYTE language) const;
    /// The entry's search information number; 0xFFFF without an entry.
    virtual WORD GetSearchInfNo(BYTE language) const;
    /// The entry's multi-search flag; 0 without an entry.
    virtual WORD GetMultiFlag(BYTE language) const;
    /// The entry's spelling-check flag; 0 without an entry.
    virtual WORD GetSpellChkFlag(BYTE language) const;
    /// The entry's spelling-check block amount; 3 without an entry.
    virtual WORD GetSpllChckBlockAmout(BYTE language) const;
    /// The IDs of list `listIndex` of the language into out; 0 (nothing written) without entry, set or list.
    virtual WORD GetSearchDictList(BYTE language, BYTE listIndex, WORD* out) const;
    /// Changes nothing; the length of text.
    virtual WORD CleanListString(BYTE language, WCHAR* text, WORD flags);
    /// The multi type.
    virtual BYTE GetIsMultiSearch() const { return m_MultiType; }
    /// The search type.
    virtual BYTE GetSearchType() const { return m_SearchType; }

    /// The first entry of the language, null when none.
    CKTSearchLangInfo* GetLangInfo(BYTE language) const;
    /// The first entry, null when there is none.
    CKTSearchLangInfo* GetDefaultLangInfo() const;
    /// Number of language entries.
    std::size_t GetLangCount() const { return m_Langs.size(); }
    /// The first list name that names no dictionary (through the resolver of
    /// CKTSearchDictList), with the positions of its language and list counted from 1; an
    /// empty name when every name is known.
    std::u16string FindUnknownListName(CKTProject* project, int* lang, int* list) const;

private:
    BYTE m_MultiType;
    BYTE m_SearchType;
    std::vector<std::unique_ptr<CKTSearchLangInfo>> m_Langs;
};
