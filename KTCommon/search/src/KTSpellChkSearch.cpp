// The spelling check: English by phonetic comparison over the headword index,
// Japanese by the dictionary's spelling index.
//
// English. The input and its respellings (the rule tables of KTSpellTables.h,
// at most 60, each with an initial cost) are turned into phonetic codes, and
// each respelling is placed in the block of the headword index where it would
// stand. Respellings that land in the same block form a group; for each group
// the block and its neighbours (c, c-1, c+1, c-2, ... up to the request's block
// amount) are decoded word by word, and every word whose length is within 3 of
// the input's (1 for a one-letter input) is compared with each respelling of
// the group both ways (CmpPhStr); a total cost of at most 40 makes the word a
// candidate. Candidates are kept in rising cost (arrival order on equal costs),
// one per headword line, 30 at most. Cost 0 is an exact result, anything else
// a near one. Base forms of an inflected input come first from the base-form
// source; an exact candidate that is also a base form replaces it.
//
// Japanese. The spelling index is a kana headword index (kind 28) whose words
// are readings, each carrying a type code; the blocks that can hold the input
// (and one on each side) are decoded and every word equal to the input is a
// result whose flags come from its type code (m_JapIndexType).
//
// The list: a first hint, the exact results, the base-form hint and the base
// forms, a last hint, the near results (their cost in the second field).
//
// Multi-dictionary request: the check runs on the system's multi-index file,
// then on the card's (when a card is present) and on each user dictionary (a
// user dictionary check), each on its index state of CKTMultiSearch; the parts
// of each group are merged into the saved ones: exact results and base forms
// in group order, near results by cost (the earlier group first on equal
// costs), the card's group first when the card is searched first.
//
// Base forms (CKTInflBaseForms). The input's run of equal words in the
// inflection index's word list gives one base form each: the entry table's
// value for the word's search number is the base form's search number in the
// headword index beside the inflection index. Its dictionary is the request's
// for a user custom dictionary, else the one that search number has in the
// index being checked.
//
// Search kind 22 (a menu request): the words checked are the menu's (read by a
// CKTMenuSearch of this object's own); with a class filter only words of the
// filter's class are listed, with the menu's entry numbers.
#include "KTCommon/KTSpellChkSearch.h"

#include "KTCommon/EntryBytes.h"
#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTExampleIndex.h"
#include "KTCommon/KTMenuSearch.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/SpellIndexLayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>

using namespace kt::hwindex;
using namespace kt::spellindex;

namespace {

// The hints of an English list stand for no dictionary of their own.
constexpr WORD kEnglishHintDict = 0xFFF2;

constexpr DWORD kNone32 = 0xFFFFFFFF;
constexpr int kMaxResults = 30;
constexpr WORD kDefaultBlockAmount = 3;
constexpr BYTE kUserCheckMode = 5; // multi-dictionary mode of a user dictionary check
constexpr WORD kCardMultiIndexSel = 0x1008;
constexpr WORD kMultiID = 0xFFF3;
constexpr BYTE kMenuClassKind = 22; // search kind of a menu request with a class filter

/// The Latin index's order of a word: its letters A-Z, then the whole word.
std::pair<std::string, std::string> LatinOrder(const BYTE* word) {
    std::pair<std::string, std::string> k;
    for (const BYTE* p = word; *p; ++p) {
        const char c = static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
        if (c >= 'A' && c <= 'Z')
            k.first += c;
        k.second += c;
    }
    return k;
}

/// Phonetic codes of a word of a Latin index through the codes of its alphabet positions (the
/// packed headword alphabet's own table); the rest of `codes` cleared. Returns the count.
int WordToPhone(const BYTE* word, BYTE codes[ktspell::kMaxPhoneCodes + 1]) {
    static const auto table = [] {
        std::array<BYTE, 256> t;
        t.fill(ktspell::kSeparator);
        for (int k = 45; k >= 0; --k)
            if (k != 13 && k != 15 && k != 31)
                t[kKTCompresCharSequ[k]] = ktspell::m_SpellCompresPhontic[k];
        return t;
    }();
    std::memset(codes, 0, ktspell::kMaxPhoneCodes + 1);
    int n = 0;
    for (; n < ktspell::kMaxPhoneCodes && word[n]; ++n)
        codes[n] = table[word[n]];
    return n;
}

int Length(const BYTE* s, int cap) {
    int n = 0;
    while (n < cap && s[n])
        ++n;
    return n;
}

} // namespace

// ---- Base forms from the inflection index ----

WORD CKTInflBaseForms::InfKind(const tagNormalSearchInfo& request) {
    return request.wInflectSearchNo == 0xFFFF ? kt::inflindex::kKindSpellInflection
                                              : request.wInflectSearchNo;
}

int CKTInflBaseForms::GetBaseForms(const tagNormalSearchInfo& request, const BYTE* word,
                                   std::vector<TSpellBaseForm>& out) {
    if (!m_pComm || !word || !word[0])
        return 0;
    tagInflectionInfo infl;
    DWORD count = 0;
    const DWORD first = m_pComm->GetInfSearNoSum(&request, &infl, word, &count, InfKind(request));
    if (first == kNone32)
        return 0;
    // The entry table, read as a headword index's: packing, then its parameters (the width
    // of a plain value first).
    tagIndexInfo table = infl.Words;
    table.bPacking = infl.bEntryPacking[0];
    std::memcpy(table.bSchemeParams, infl.bEntryPacking + 1, 4);
    table.bEntryNibs = infl.bEntryPacking[1];
    table.dwEntryAddr = infl.dwEntryAddr;
    table.dwScheme1Addr = infl.dwScheme1Addr;
    table.dwScheme2Addr = infl.dwScheme2Addr;
    if (!m_pReader || table.bPacking > 2 ||
        (table.bPacking == 0 && (table.bEntryNibs < 1 || table.bEntryNibs > 8)))
        return 0;
    // The index is a user custom dictionary's own when it is not in a multi-index file.
    const bool user = !infl.Words.bMultiIndex;
    int added = 0;
    for (DWORD j = 0; j < count; ++j) {
        const DWORD searchNo = m_pReader->IdsGetEntryNoBySearNo(first + j, &table);
        if (searchNo == kNone32)
            continue;
        TSpellBaseForm f;
        f.dwSearchNo = searchNo;
        f.wDictID = user ? request.wDictID : kBaseFormIndexDict;
        out.push_back(std::move(f));
        ++added;
    }
    return added;
}

// ---- The object ----

CKTSpellChkSearch* CKTSpellChkSearch::GetDefaultObject(CKTProject* project) {
    static CKTSpellChkSearch* s_object = new CKTSpellChkSearch(project);
    return s_object;
}

CKTSpellChkSearch::CKTSpellChkSearch(CKTProject* project)
    : CKTMultiSearch(project), m_pInflForms(std::make_unique<CKTInflBaseForms>(m_pComm, this)) {
    m_pBaseForms = m_pInflForms.get();
}

CKTSpellChkSearch::~CKTSpellChkSearch() = default;

void CKTSpellChkSearch::msSetRectPosForFontLay8(tagEntryInfo* record) {
    (void)record;
}

void CKTSpellChkSearch::GetHintString(std::basic_string<unsigned short>& text, unsigned long flags,
                                      unsigned char language) {
    std::u16string t(text.begin(), text.end());
    ktspell::GetHintString(t, flags, language);
    text.assign(t.begin(), t.end());
}

// ---- Request and index ----

void CKTSpellChkSearch::InitSearch(tagNormalSearchInfo* request) {
    m_List.clear();
    m_Candidates.clear();
    m_Origins.clear();
    m_Variants.clear();
    m_bHaveRequest = request != nullptr;
    m_bIndexOpen = false;
    if (!request)
        return;
    m_Request = *request;
    // The system state is the one in use; a multi-dictionary request opens the system's
    // multi-index file there.
    SwitchIndex(0, &m_SysIndex);
    if (IsMultNormlSrch(&m_Request)) {
        m_Request.wDictID = kMultiID;
        m_Request.wMultiIndexSel = kMultiID;
    }
    m_Index.Request = m_Request;
    // The English check reads the headword index the request names; the Japanese check opens
    // the spelling index when it runs.
    if (m_Request.bInputLang == 1)
        m_bIndexOpen = OpenIndex();
}

bool CKTSpellChkSearch::OpenIndex() {
    m_Index.Block.wBlock = 0xFFFF;
    if (m_Index.Request.bSearchKind == kMenuClassKind) {
        // A menu request: the menu's words, read by the menu search.
        if (!m_pMenu)
            m_pMenu = std::make_unique<CKTMenuSearch>(m_pProject);
        tagNormalSearchInfo r = m_Index.Request;
        m_pMenu->InitSearch(&r);
        if (m_pMenu->m_Index.Walk.nStatus != 1)
            return false;
        m_Index.Header = m_pMenu->m_Index.Header;
        m_Index.bSameComp = m_pMenu->m_Index.bSameComp;
        return true;
    }
    return NormalCreateDataMap(&m_Index) == 1 && m_Index.Header.wBlockCount >= 1 &&
           m_Index.Header.wBlockCount <= KT_BLKMASK_BLOCKS;
}

bool CKTSpellChkSearch::OpenGroup(int which, WORD id) {
    SwitchIndex(0, &m_SysIndex);
    tagNormalIndex* state = which == 1 ? &m_SDCardIndex : &m_UsrIndex;
    *state = tagNormalIndex{};
    SwitchIndex(which, state);
    m_Index.Request = m_Request;
    if (which == 2)
        m_Index.Request.bMultiMode = 0; // the index of one user dictionary
    // A listed user dictionary that is not a user file opens nothing (its request would
    // otherwise fall to the multi-index file).
    const bool userFile = which != 2 || (m_pProject && m_pProject->IsUserCustomDictID(id));
    if (userFile && OpenIndex())
        return true;
    SwitchIndex(0, &m_SysIndex);
    return false;
}

bool CKTSpellChkSearch::ClassFiltered() const {
    return m_Request.bSearchKind == kMenuClassKind && m_Request.dwClassFilter != kNone32 &&
           m_pMenu != nullptr;
}

DWORD CKTSpellChkSearch::GetMenuClsTypeEx(DWORD searchNo) {
    return m_pMenu ? m_pMenu->GetMenuClsType(searchNo) : kNone32;
}

DWORD CKTSpellChkSearch::MenuGetEntryNoBySearNoEx(DWORD searchNo) {
    return m_pMenu ? m_pMenu->MenuGetEntryNoBySearNo(searchNo) : kNone32;
}

int CKTSpellChkSearch::GetMultiIndexDictSet(std::vector<WORD>& list) const {
    const tagIndexInfo& h = m_Index.Header;
    list.clear();
    for (int k = 0; k < h.bIndexDictCount && k < 10; ++k)
        if (h.wDictIDs[static_cast<std::size_t>(k)] != 0xFFFF)
            list.push_back(h.wDictIDs[static_cast<std::size_t>(k)]);
    return static_cast<int>(list.size());
}

bool CKTSpellChkSearch::IsIgnoreSearNo(DWORD searchNo) {
    tagEntryInfo rec;
    rec.dwSearchNo = searchNo;
    return IsDeriveSearNo(&rec, &m_Index.Header) != 0;
}

int CKTSpellChkSearch::JapSplCreateDataMap() {
    tagNormalIndex& s = m_Index;
    s.Request = m_Request;
    // The dictionary's own container, kind 28, kana codes.
    s.Request.wSearchNo = kSpellIndexKind;
    s.Request.bInputLang = 4;
    s.Request.wMultiIndexSel = s.Request.wDictID;
    s.Block.wBlock = 0xFFFF;
    if (s.Request.wDictID == 0xFFF3 || ParseIndexInfo(&s) != 1 || s.Header.dwIndexAddr == kNone32)
        return -1;
    std::vector<BYTE> head(kHdrBytes, 0);
    if (!m_pComm->ReadFileBytes(s.Header.wFileNo, s.Header.dwIndexAddr, head.data(),
                                kSpellHeadBytes))
        return -1;
    // The code table's size is given in bytes, two a code.
    const DWORD bytes = KTGetU32(head.data() + kHdrCodePairCount);
    if (bytes % 2)
        return -1;
    KTPutU32(head.data() + kHdrCodePairCount, bytes / 2);
    if (!ReadSingleHeader(&s, head.data()))
        return -1;
    // The key lengths are stored halved: two bytes a key character.
    tagIndexInfo& h = s.Header;
    if (std::max({h.bPriKeyLen, h.bSecKeyLen, h.bRevPriKeyLen, h.bRevSecKeyLen}) > 0x7F)
        return -1;
    h.bPriKeyLen = static_cast<BYTE>(h.bPriKeyLen * 2);
    h.bSecKeyLen = static_cast<BYTE>(h.bSecKeyLen * 2);
    h.bRevPriKeyLen = static_cast<BYTE>(h.bRevPriKeyLen * 2);
    h.bRevSecKeyLen = static_cast<BYTE>(h.bRevSecKeyLen * 2);
    s.bSameComp = 0;
    const BYTE bits = h.bKept14[kSpellCodeBitsAt - kHdrKept14];
    if (h.wBlockCount < 1 || h.wBlockCount > KT_BLKMASK_BLOCKS ||
        (bits != 1 && bits != 2 && bits != 4 && bits != 8))
        return -1;
    return 1;
}

// ---- The check ----

void CKTSpellChkSearch::StartSearch() {
    if (!m_bHaveRequest)
        return;
    m_List.clear();
    if (m_Request.bInputLang == 1 && IsMultNormlSrch(&m_Request))
        MultiEngSpellChecker();
    else if (m_Request.bInputLang == 1)
        BuildList(SpellChecker());
    else
        JapSpellChecker();
}

void CKTSpellChkSearch::MultiEngSpellChecker() {
    const tagNormalSearchInfo saved = m_Request;
    const bool systemOpen = m_bIndexOpen;
    // The system's multi-index file (opened by InitSearch).
    SwitchIndex(0, &m_SysIndex);
    TSpellParts merged = SpellChecker();
    // The card's multi-index file.
    if (ExistSDCard() == 1) {
        m_Request.wMultiIndexSel = kCardMultiIndexSel;
        if (OpenGroup(1, kMultiID)) {
            m_bIndexOpen = true;
            MultSplSrchSaveResult(merged, SpellChecker(), IsCardFirst() == 1);
        }
        m_Request = saved;
    }
    // The user dictionaries, each a user dictionary check.
    int count = 0;
    const WORD* list = GetAllUserDictList(count);
    count = list ? std::min(count, int(kMaxUserDicts)) : 0;
    for (int i = 0; i < count && list[i] != 0xFFFF; ++i) {
        m_Request = saved;
        m_Request.bMultiMode = kUserCheckMode;
        m_Request.wInflectSearchNo = kt::inflindex::kKindSpellInflection;
        m_Request.wDictID = list[i];
        if (OpenGroup(2, list[i])) {
            m_bIndexOpen = true;
            MultSplSrchSaveResult(merged, SpellChecker(), false);
        }
    }
    m_Request = saved;
    m_bIndexOpen = systemOpen;
    SwitchIndex(0, &m_SysIndex);
    BuildList(merged);
    // Costs are not kept in a merged list.
    for (tagEntryInfo& r : m_List)
        r.wIndexKind = 0xFFFF;
}

void CKTSpellChkSearch::MultSplSrchSaveResult(TSpellParts& saved, const TSpellParts& added,
                                              bool addedFirst) {
    const TSpellParts& a = addedFirst ? added : saved;
    const TSpellParts& b = addedFirst ? saved : added;
    TSpellParts m;
    auto join = [](const std::vector<tagEntryInfo>& x, const std::vector<tagEntryInfo>& y,
                   std::vector<tagEntryInfo>& out) {
        out = x;
        out.insert(out.end(), y.begin(), y.end());
        if (out.size() > std::size_t(kMaxResults))
            out.resize(kMaxResults);
    };
    join(a.exact, b.exact, m.exact);
    join(a.base, b.base, m.base);
    // By cost; on equal costs the first list's results first (std::merge is stable).
    std::merge(a.nearby.begin(), a.nearby.end(), b.nearby.begin(), b.nearby.end(),
               std::back_inserter(m.nearby), [](const tagEntryInfo& x, const tagEntryInfo& y) {
                   return x.wIndexKind < y.wIndexKind;
               });
    if (m.nearby.size() > std::size_t(kMaxResults))
        m.nearby.resize(kMaxResults);
    m.keepNear = a.keepNear || b.keepNear;
    saved = std::move(m);
}

bool CKTSpellChkSearch::DictWanted(WORD id) const {
    if (id == m_Request.wDictID)
        return true;
    if (const WORD* list = m_Request.GetDictList())
        for (int i = 0; i < KT_SEARCH_DICTLIST_IDS && list[i] != 0xFFFF; ++i)
            if (list[i] == id)
                return true;
    return false;
}

bool CKTSpellChkSearch::SameHeadword(const tagEntryInfo& a, const tagEntryInfo& b) {
    return a.dwEntryNo == b.dwEntryNo && a.wLineOffset == b.wLineOffset &&
           a.wLineOffset2 == b.wLineOffset2 && a.wDictID == b.wDictID;
}

bool CKTSpellChkSearch::MakeRecord(DWORD searchNo, WORD dictID, tagEntryInfo* rec) {
    const tagIndexInfo& h = m_Index.Header;
    std::memset(rec, 0xFF, sizeof *rec);
    if (searchNo >= h.dwWordCount)
        return false;
    // A menu request with a class filter lists only the words of the filter's class.
    const bool classFiltered = ClassFiltered();
    if (classFiltered && GetMenuClsTypeEx(searchNo) != m_Request.dwClassFilter)
        return false;
    rec->dwSearchNo = searchNo;
    rec->wDictID = dictID;
    rec->dwFlags = 0;
    if (h.wKind == 29 || h.wKind == 30) {
        WORD line = 0;
        rec->dwEntryNo = IdsGetEntryNoBySearNoEx(searchNo, &line, &h);
        rec->wLineOffset = line;
    } else {
        rec->dwEntryNo = classFiltered ? MenuGetEntryNoBySearNoEx(searchNo)
                                       : IdsGetEntryNoBySearNo(searchNo, &h);
        idsSearNo2Off(rec, &h);
    }
    rec->wLineOffset2 = 0xFFFF;
    rec->dwFlags &= ~KTENTRY_LINE2;
    return rec->dwEntryNo != kNone32;
}

std::vector<DWORD> CKTSpellChkSearch::FindHeadwords(const std::string& word) {
    std::vector<DWORD> out;
    if (!m_bIndexOpen || word.empty())
        return out;
    const BYTE* w = reinterpret_cast<const BYTE*>(word.c_str());
    const auto key = LatinOrder(w);
    // The block that holds the word; equal words may begin in the blocks before it.
    WORD block = FindSecIndex(w);
    BYTE first[kWordRoom + 4];
    while (block > 0) {
        OneEngGetWord(block, 0, first);
        if (LatinOrder(first) != key)
            break;
        --block;
    }
    bool done = false;
    for (int b = block; b < m_Index.Header.wBlockCount && !done; ++b) {
        if (!LoadBlock(static_cast<WORD>(b)))
            break;
        ForEachBlockWord(1, [&](int k, BYTE* text, int) {
            const auto order = LatinOrder(text);
            if (order > key || out.size() >= std::size_t(kMaxResults)) {
                done = true;
                return false;
            }
            if (order == key)
                out.push_back(m_Index.Block.dwFirstSearNo + static_cast<DWORD>(k));
            return true;
        });
    }
    return out;
}

void CKTSpellChkSearch::SpellOrigin() {
    if (!m_pBaseForms || !m_bIndexOpen)
        return;
    std::vector<TSpellBaseForm> forms;
    m_pBaseForms->GetBaseForms(m_Request, reinterpret_cast<const BYTE*>(m_Input.c_str()), forms);
    // Search numbers of a multi-index file's inflection index are those of the file's Latin
    // index: a check of a dictionary's own index reads their records there.
    const bool indexNumbers = std::any_of(forms.begin(), forms.end(), [](const TSpellBaseForm& f) {
        return f.wDictID == kBaseFormIndexDict;
    });
    const bool borrow = indexNumbers && !m_Index.Header.bMultiIndex && !ClassFiltered();
    std::optional<tagNormalIndex> checked;
    if (borrow) {
        checked = m_Index;
        m_Index = tagNormalIndex{};
        m_Index.Request = m_Request;
        m_Index.Request.wDictID = kMultiID;
        if (m_Index.Request.wMultiIndexSel != kCardMultiIndexSel)
            m_Index.Request.wMultiIndexSel = kMultiID;
        if (NormalCreateDataMap(&m_Index) != 1 || !m_Index.Header.bMultiIndex) {
            m_Index = std::move(*checked);
            return;
        }
    }
    // In a multi-index file a base form counts only in one of the file's dictionaries.
    std::vector<WORD> fileDicts;
    if (m_Index.Header.bMultiIndex)
        GetMultiIndexDictSet(fileDicts);
    auto add = [&](DWORD searchNo, WORD dict) {
        if (!DictWanted(dict) ||
            (m_Index.Header.bMultiIndex &&
             std::find(fileDicts.begin(), fileDicts.end(), dict) == fileDicts.end()) ||
            IsIgnoreSearNo(searchNo))
            return;
        tagEntryInfo rec;
        if (!MakeRecord(searchNo, dict, &rec))
            return;
        rec.dwFlags = KTENTRY_BASEFORM;
        if (std::none_of(m_Origins.begin(), m_Origins.end(),
                         [&](const tagEntryInfo& o) { return SameHeadword(o, rec); }))
            m_Origins.push_back(rec);
    };
    for (const TSpellBaseForm& f : forms) {
        if (static_cast<int>(m_Origins.size()) >= kMaxResults)
            break;
        if (f.dwSearchNo != kNone32) {
            if (f.wDictID != kBaseFormIndexDict)
                add(f.dwSearchNo, f.wDictID);
            else if (m_Index.Header.bMultiIndex)
                add(f.dwSearchNo, GetDictIDBySearNo(f.dwSearchNo));
            continue;
        }
        if (borrow)
            continue; // texts are looked up in the checked index only
        for (DWORD searchNo : FindHeadwords(f.word))
            if (static_cast<int>(m_Origins.size()) < kMaxResults)
                add(searchNo, GetDictIDBySearNo(searchNo));
    }
    if (checked)
        m_Index = std::move(*checked);
}

CKTSpellChkSearch::TSpellParts CKTSpellChkSearch::SpellChecker() {
    m_Candidates.clear();
    m_Origins.clear();
    m_Variants.clear();
    // The input as an upper-case word of at most 250 characters.
    const int n =
        Length(m_Request.bInput, std::min<int>(ktspell::kMaxPhoneCodes, sizeof m_Request.bInput));
    m_Input.assign(reinterpret_cast<const char*>(m_Request.bInput), static_cast<size_t>(n));
    for (char& c : m_Input)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    ktspell::AscToPhone(m_Input, m_InputPhone);

    SpellOrigin();
    if (m_bIndexOpen && !m_Input.empty())
        CheckAllSubs();

    TSpellParts parts;
    const bool userFile = m_Request.bMultiMode == kUserCheckMode && m_pProject &&
                          m_pProject->IsUserCustomDictID(m_Request.wDictID);
    parts.keepNear =
        (m_Request.bSearchKind == kMenuClassKind && m_Request.dwClassFilter != kNone32) ||
        m_Request.wInflectSearchNo == 0xFFFF || userFile;
    for (const TCandidate& c : m_Candidates) {
        if (c.cost == 0) {
            parts.exact.push_back(c.rec);
        } else if (parts.keepNear) {
            tagEntryInfo r = c.rec;
            r.wIndexKind = static_cast<WORD>(c.cost);
            parts.nearby.push_back(r);
        }
    }
    parts.base = m_Origins;
    return parts;
}

void CKTSpellChkSearch::BuildList(const TSpellParts& parts) {
    m_List.clear();
    const int exact = static_cast<int>(parts.exact.size());
    const int origins = static_cast<int>(parts.base.size());
    // Exact results, base forms and near results, 30 in all.
    int room = kMaxResults;
    auto take = [&room](const std::vector<tagEntryInfo>& from, std::vector<tagEntryInfo>& to) {
        for (const tagEntryInfo& r : from)
            if (room > 0) {
                to.push_back(r);
                --room;
            }
    };
    std::vector<tagEntryInfo> exactRecs, baseRecs, nearRecs;
    take(parts.exact, exactRecs);
    if (origins > 0 && exact < kMaxResults)
        take(parts.base, baseRecs);
    take(parts.nearby, nearRecs);

    if (exact > 0)
        m_List.push_back(Hint(KTSPELL_HINT_EXACT, KTSPELL_HINTNO_FIRST, kEnglishHintDict));
    else if (origins == 0)
        m_List.push_back(Hint(KTSPELL_HINT_NOTFOUND, KTSPELL_HINTNO_FIRST, kEnglishHintDict));
    m_List.insert(m_List.end(), exactRecs.begin(), exactRecs.end());
    if (!baseRecs.empty()) {
        m_List.push_back(Hint(KTSPELL_HINT_BASEFORM, KTSPELL_HINTNO_BASEFORM, kEnglishHintDict));
        m_List.insert(m_List.end(), baseRecs.begin(), baseRecs.end());
    }
    // The last hint; a list without any result is the not-found hint alone.
    if (!nearRecs.empty() && exact + origins < kMaxResults)
        m_List.push_back(Hint(KTSPELL_HINT_NEAR, KTSPELL_HINTNO_LAST, kEnglishHintDict));
    else if (parts.keepNear && !(exactRecs.empty() && baseRecs.empty() && nearRecs.empty()))
        m_List.push_back(Hint(KTSPELL_HINT_END, KTSPELL_HINTNO_LAST, kEnglishHintDict));
    m_List.insert(m_List.end(), nearRecs.begin(), nearRecs.end());
}

tagEntryInfo CKTSpellChkSearch::Hint(DWORD flags, DWORD searchNo, WORD dictID) const {
    tagEntryInfo r;
    std::memset(&r, 0xFF, sizeof r);
    r.wDictID = dictID;
    r.dwFlags = flags;
    r.dwSearchNo = searchNo;
    return r;
}

WORD CKTSpellChkSearch::FindSecIndex(const BYTE* word) {
    const tagIndexInfo& h = m_Index.Header;
    const WORD last = static_cast<WORD>(h.wBlockCount - 1); // the last block
    const auto key = LatinOrder(word);
    DWORD range = m_pComm->IdsReadPriIdx(word, 1, 0, 0, 0, &h);
    WORD block = range == kNone32 ? 0 : static_cast<WORD>(std::min<DWORD>(range & 0xFFFF, last));
    BYTE first[kWordRoom + 4];
    auto firstKey = [&](WORD b) {
        OneEngGetWord(b, 0, first);
        return LatinOrder(first);
    };
    // Back while the block's first word is above the word.
    while (block > 0 && firstKey(block) > key)
        --block;
    // Forward while the next block's first word is not above it.
    while (block < last && firstKey(static_cast<WORD>(block + 1)) <= key)
        ++block;
    return block;
}

void CKTSpellChkSearch::CheckAllSubs() {
    for (ktspell::SpellVariant& v : ktspell::MakeSpellVariants(m_Input)) {
        TVariant t;
        t.spell = std::move(v);
        t.nLength = ktspell::AscToPhone(t.spell.word, t.bPhone);
        t.wBlock = FindSecIndex(reinterpret_cast<const BYTE*>(t.spell.word.c_str()));
        m_Variants.push_back(std::move(t));
    }
    // Groups of variants by block, in variant order.
    std::vector<char> grouped(m_Variants.size(), 0);
    std::vector<std::pair<WORD, std::vector<int>>> groups;
    for (size_t i = 0; i < m_Variants.size(); ++i) {
        if (grouped[i])
            continue;
        std::vector<int> members;
        for (size_t j = i; j < m_Variants.size(); ++j)
            if (!grouped[j] && m_Variants[j].wBlock == m_Variants[i].wBlock) {
                grouped[j] = 1;
                members.push_back(static_cast<int>(j));
            }
        groups.emplace_back(m_Variants[i].wBlock, std::move(members));
    }
    // Blocks around each group's block: c, c - 1, c + 1, c - 2, c + 2, ...
    int amount = m_Request.wSplBlockAmount ? m_Request.wSplBlockAmount : kDefaultBlockAmount;
    if (m_Request.wMultiIndexSel == kCardMultiIndexSel && IsMultNormlSrch(&m_Request) && m_pProject)
        amount = m_pProject->SetSDCardMulSplChckBlockAmout();
    if (m_Request.bMultiMode == kUserCheckMode && m_pProject &&
        m_pProject->IsUserCustomDictID(m_Request.wDictID))
        amount = kDefaultBlockAmount;
    if (amount == 0)
        amount = kDefaultBlockAmount;
    const int last = m_Index.Header.wBlockCount - 1;
    for (const auto& [c, members] : groups)
        for (int k = 0; k < amount; ++k) {
            const int step = (k + 1) / 2;
            const int block = k % 2 ? c - step : c + step;
            if (block >= 0 && block <= last)
                CheckBlock(static_cast<WORD>(block), members);
        }
}

void CKTSpellChkSearch::CheckBlock(WORD block, const std::vector<int>& group) {
    if (!LoadBlock(block))
        return;
    const int inputLen = static_cast<int>(m_Input.size());
    const int spread = inputLen == 1 ? 1 : 3;
    constexpr size_t cap = sizeof m_WordPhone;
    ForEachBlockWord(1, [&](int k, BYTE* text, int) {
        m_nWordLen = WordToPhone(text, m_WordPhone);
        if (std::abs(m_nWordLen - inputLen) > spread)
            return true;
        for (int v : group) {
            const TVariant& var = m_Variants[static_cast<size_t>(v)];
            int cost =
                ktspell::CmpPhStr(var.bPhone, cap, m_WordPhone, cap, m_nWordLen, var.spell.cost);
            if (cost <= ktspell::kMaxCost)
                cost = ktspell::CmpPhStr(m_WordPhone, cap, var.bPhone, cap, var.nLength, cost);
            if (cost == 0 && std::memcmp(var.bPhone, m_WordPhone, cap) != 0)
                cost = 1;
            if (cost <= ktspell::kMaxCost)
                AddToList(k, cost);
        }
        return true;
    });
}

void CKTSpellChkSearch::AddToList(int k, int cost) {
    const DWORD searchNo = m_Index.Block.dwFirstSearNo + static_cast<DWORD>(k);
    const WORD dict = GetDictIDBySearNo(searchNo);
    if (m_Index.Header.bMultiIndex && !DictWanted(dict))
        return; // a dictionary of the file not asked for
    TCandidate c;
    if (!MakeRecord(searchNo, dict, &c.rec))
        return;
    c.cost = cost;
    c.rec.dwFlags = cost == 0 ? KTENTRY_EXACT : KTENTRY_NEAR;
    // A base form of the same headword: an exact candidate takes its place, a near one goes.
    for (auto o = m_Origins.begin(); o != m_Origins.end(); ++o)
        if (SameHeadword(*o, c.rec)) {
            if (cost > 0)
                return;
            m_Origins.erase(o);
            break;
        }
    const auto place = std::find_if(m_Candidates.begin(), m_Candidates.end(),
                                    [&](const TCandidate& x) { return x.cost > cost; });
    const auto same = [&](const TCandidate& x) { return SameHeadword(x.rec, c.rec); };
    if (std::any_of(m_Candidates.begin(), place, same))
        return;
    const auto at = place - m_Candidates.begin();
    m_Candidates.erase(std::remove_if(m_Candidates.begin() + at, m_Candidates.end(), same),
                       m_Candidates.end());
    m_Candidates.insert(m_Candidates.begin() + at, c);
    if (static_cast<int>(m_Candidates.size()) > kMaxResults)
        m_Candidates.pop_back();
}

// ---- Japanese ----

void CKTSpellChkSearch::JapSpellChecker() {
    std::vector<tagEntryInfo> exactRecs, nearRecs;
    const int inputLen = Length(m_Request.bInput, sizeof m_Request.bInput - 1);
    if (inputLen > 0 && JapSplCreateDataMap() == 1) {
        const tagIndexInfo& h = m_Index.Header;
        const int last = h.wBlockCount - 1;
        const DWORD range = KeyBlockRange(m_Request.bInput, inputLen / 2);
        if (range != kNone32) {
            const int first = std::max(0, static_cast<int>(range & 0xFFFF) - 1);
            const int end = std::min(last, static_cast<int>(range >> 16) + 1);
            const std::string input(reinterpret_cast<const char*>(m_Request.bInput),
                                    static_cast<size_t>(inputLen));
            const int bits = h.bKept14[kSpellCodeBitsAt - kHdrKept14];
            for (int b = first; b <= end && exactRecs.size() + nearRecs.size() < kMaxResults; ++b) {
                if (!LoadBlock(static_cast<WORD>(b)))
                    continue;
                ForEachBlockWord(4, [&](int k, BYTE* text, int) {
                    if (input != reinterpret_cast<const char*>(text))
                        return true;
                    const DWORD searchNo = m_Index.Block.dwFirstSearNo + static_cast<DWORD>(k);
                    // The word's type code picks its flags; a code past the table is outside
                    // the format and the word is passed over.
                    BYTE packed = 0;
                    const DWORD perByte = 8u / static_cast<DWORD>(bits);
                    if (!m_pComm->ReadFileBytes(h.wFileNo, h.dwDerivedAddr + searchNo / perByte,
                                                &packed, 1))
                        return true;
                    const int code = ktspell::PackedCode(&packed, searchNo % perByte, bits);
                    if (code < 0 || code > kSpellMaxCode)
                        return true;
                    tagEntryInfo rec;
                    if (!MakeRecord(searchNo, m_Request.wDictID, &rec))
                        return true;
                    rec.dwFlags = ktspell::m_JapIndexType[code];
                    (rec.dwFlags & KTENTRY_NEAR ? nearRecs : exactRecs).push_back(rec);
                    return exactRecs.size() + nearRecs.size() < kMaxResults;
                });
            }
        }
    }
    m_List.push_back(Hint(exactRecs.empty() ? KTSPELL_HINT_NOTFOUND : KTSPELL_HINT_EXACT,
                          KTSPELL_HINTNO_FIRST, m_Request.wDictID));
    m_List.insert(m_List.end(), exactRecs.begin(), exactRecs.end());
    m_List.push_back(Hint(nearRecs.empty() ? KTSPELL_HINT_END : KTSPELL_HINT_NEAR,
                          KTSPELL_HINTNO_LAST, m_Request.wDictID));
    m_List.insert(m_List.end(), nearRecs.begin(), nearRecs.end());
}

// ---- Records ----

int CKTSpellChkSearch::FindInList(const tagEntryInfo* from) const {
    if (!from || from->dwSearchNo == kNone32)
        return -1;
    for (size_t i = 0; i < m_List.size(); ++i) {
        const tagEntryInfo& r = m_List[i];
        if (r.dwSearchNo == from->dwSearchNo && r.dwEntryNo == from->dwEntryNo &&
            r.wDictID == from->wDictID && r.wLineOffset2 == from->wLineOffset2 &&
            r.wLineOffset == from->wLineOffset)
            return static_cast<int>(i);
    }
    return -2;
}

tagEntryInfo CKTSpellChkSearch::Delivered(int i) const {
    tagEntryInfo r = m_List[static_cast<size_t>(i)];
    r.dwFlags |= KTENTRY_RESULT;
    if (r.wLineOffset != 0) // hint records (line offset 0xFFFF) too
        r.dwFlags |= KTENTRY_INNERLINE;
    if (i == 0)
        r.dwFlags = (r.dwFlags & ~KTENTRY_RESULT) | KTENTRY_FIRST;
    else if (i == static_cast<int>(m_List.size()) - 1)
        r.dwFlags = (r.dwFlags & ~KTENTRY_RESULT) | KTENTRY_LAST;
    return r;
}

bool CKTSpellChkSearch::OnlyHints() const {
    return std::all_of(m_List.begin(), m_List.end(),
                       [](const tagEntryInfo& r) { return (r.dwFlags & KTENTRY_HINTLINE) != 0; });
}

unsigned long CKTSpellChkSearch::GetNextRecord(tagEntryInfo* out, tagEntryInfo* from,
                                               unsigned short count) {
    if (!out || OnlyHints())
        return 0;
    const int at = FindInList(from);
    if (at == -2)
        return 0;
    unsigned long n = 0;
    for (int i = at + 1; i < static_cast<int>(m_List.size()) && n < count; ++i)
        out[n++] = Delivered(i);
    return n;
}

unsigned long CKTSpellChkSearch::GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from,
                                               unsigned short count) {
    if (!out || OnlyHints())
        return 0;
    int at = FindInList(from);
    if (at == -2)
        return 0;
    const int size = static_cast<int>(m_List.size());
    if (at == -1)
        at = size;
    unsigned long n = 0;
    for (int i = at - 1; i >= 0 && n < count; --i)
        out[n++] = Delivered(i);
    return n;
}
