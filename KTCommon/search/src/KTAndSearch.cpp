// CKTAndSearch: request, input words and the result mask of the example
// search.
//
// The input is split from right to left: the rightmost word is a prefix word
// (every word of the list that begins with it) unless the input ends with a
// space; every other word is a whole word. Two spaces in a row end the
// splitting, so only the words right of them count. A word that occurs again
// further left changes the mask once; its left occurrence only adds its forms
// to the matched-word list.
//
// Each word is looked up in the index's sorted word list (blocks of
// front-coded words behind a two-level key table, as in a headword index):
// the walk starts one block before the block the key tables name and stops at
// the first word above the input. English words also bring their inflected
// forms (the inflection index maps "TOOK" to the forms of "TAKE"), each looked
// up in the word list too. The word's examples are the list positions
// start(first) .. start(last + 1) - 1 of the concatenated example lists.
//
// The first word sets the mask from its lists; each later word intersects:
// one ascending list in place (windowed), several lists (a prefix with several
// words, inflected forms) by building their union and ANDing the saved mask in.
#include "KTCommon/KTAndSearch.h"

#include "KTCommon/DataMng.h"
#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTWordCodes.h"
#include "KTApi/DataCommon.h"
#include "KTApi/WString.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using ktsearch::kFail;
using ktsearch::Len;

// Builds a bitmask of example numbers from a request's input, narrowed by each input word's lists.
// InitSearch copies the request and marks the index unparsed. StartSearch parses the index once,
// then andCalcMatchedItem splits the input, looks each word up through FindWordNo and
// ForEachBlockWord, and passes the word's ranges in m_nRangeStarts and m_nRangeCounts to one mask
// step. The steps share the current index's mask: the first step fills it and later steps narrow
// it. They also share m_gucCommonBuff, whose first kSavedMaskBytes hold a copy of the mask while
// new lists are read; the rest is scratch for those reads. TableValue and ReadNibbles read every
// packed table from the current index's file.
constexpr std::size_t kSavedMaskBytes = KT_AND_MASK_WORDS * 4;

/// Letters A-Z of a Latin word: the key the word list is sorted by first.
std::string Letters(const BYTE* w) {
    // Anything outside A-Z is dropped, lowercase letters included, so "O'BRIEN" gives "OBRIEN".
    std::string s;
    for (; *w; ++w)
        if (*w >= 'A' && *w <= 'Z')
            s.push_back(char(*w));
    return s;
}

} // namespace

// There is one shared instance. If the first call passed a null project, the first later call with
// a project fills in the project, data-manager and common pointers. Calls after that keep the
// first project.
CKTAndSearch* CKTAndSearch::GetDefaultObject(CKTProject* project) {
    static CKTAndSearch object(project);
    if (!object.m_pProject && project) {
        object.m_pProject = project;
        object.m_pDataMng = CDataMng::GetDefaultObject(project);
        object.m_pComm = CKTSearchComm::GetDefaultObject(project);
    }
    return &object;
}

// The common object is fetched even for a null project; only the data manager stays null then.
CKTAndSearch::CKTAndSearch(CKTProject* project)
    : m_pProject(project), m_pDataMng(project ? CDataMng::GetDefaultObject(project) : nullptr),
      m_pComm(CKTSearchComm::GetDefaultObject(project)), m_pCurIndex(&m_MainIndex),
      m_dwMask(KT_AND_MASK_WORDS, 0) {
    std::memset(m_pMatched, 0, sizeof m_pMatched);
    std::memset(m_bMatched, 0, sizeof m_bMatched);
    // All-0xFF bytes make each long -1, the end marker that the range walkers stop on.
    std::memset(m_nRangeCounts, 0xFF, sizeof m_nRangeCounts);
    std::memset(m_nRangeStarts, 0xFF, sizeof m_nRangeStarts);
    std::memset(m_MainIndex.nWordRec, 0xFF, sizeof m_MainIndex.nWordRec);
    std::memset(m_Scr, 0, sizeof m_Scr);
    // The main index and its display sort both work on the one member mask vector.
    m_MainIndex.pMask = m_dwMask.data();
    m_MainIndex.DispSort.pMask = m_dwMask.data();
    // The per-dictionary table walks whichever mask the current index state has.
    m_UserSort.pMask = nullptr;
    m_UserSort.bRoom = KT_AND_USER_SEGMENTS;
    // Every WORD becomes 0xFFFF, an empty dictionary list.
    std::memset(m_wDictList, 0xFF, sizeof m_wDictList);
}

CKTAndSearch::~CKTAndSearch() {
    // Unregisters the dictionary list that InitSearch handed to the copied request.
    KTUnregisterDictList(m_wDictList);
}

// ---- Request ----

void CKTAndSearch::InitSearch(tagNormalSearchInfo* request) {
    // A null request leaves the previous request and state untouched.
    if (!request)
        return;
    std::memcpy(&m_Request, request, sizeof m_Request);
    // The dictionary list is copied into the member, and the copied request is pointed at it. This
    // keeps the list valid after the caller's request is gone; without one, the list stays all
    // 0xFFFF.
    std::memset(m_wDictList, 0xFF, sizeof m_wDictList);
    if (const WORD* list = request->GetDictList())
        std::memcpy(m_wDictList, list, sizeof m_wDictList);
    m_Request.SetDictList(m_wDictList);
    m_MainIndex.pRequest = &m_Request;
    const int order = m_pProject ? m_pProject->GetExampleInputOrderFlag() : 0;
    // Order flag 1 becomes class filter 1; any other flag becomes all ones. andCalcMatchedItem
    // reads this value as its option.
    m_Request.dwClassFilter = order == 1 ? 1 : 0xFFFFFFFF;
    m_MainIndex.wBatch = KT_AND_FIRST_BATCH;
    m_MainIndex.nVerFirst = m_MainIndex.nVerLast = -1;
    m_MainIndex.nKept = 0;
    m_MainIndex.bOrdered = 0;
    // 0xFFFF marks the index as not yet parsed; StartSearch parses it once and sets this to 0.
    m_MainIndex.wNotParsed = 0xFFFF;
    m_pCurIndex = &m_MainIndex;
    m_nScrCount = 0;
}

// Empties the mask and the example window, and zeroes the segment base before rebuilding the
// display sort. Callers that need the segment base must save it around this call.
void CKTAndSearch::AndInit() {
    tagAndIndex& x = *m_pCurIndex;
    andResetMask(0, -1, -1);
    x.nMinExam = x.nMaxExam = -1;
    x.nCurPos = -1;
    m_nScrCount = 0;
    m_nSegBase = 0;
    CreateDispSort();
}

// Each entry is copied up to its terminator; a separator entry added in mode 2 comes out as the
// single byte 0xFF.
std::vector<std::vector<BYTE>> CKTAndSearch::MatchedWords() const {
    std::vector<std::vector<BYTE>> out;
    for (int i = 0; i < m_nMatched; ++i) {
        const BYTE* p = m_bMatched[i];
        out.emplace_back(p, p + Len(p));
    }
    return out;
}

// Mode 0 adds a new input word unless an equal entry exists, mode 2 adds a separator, and other
// modes add without checking. Nothing is added while m_nWordDone is set or the list is full.
void CKTAndSearch::AddInflWords(const BYTE* text, int first, int mode, tagAndIndex* index) {
    (void)first;
    (void)index;
    if (m_nWordDone || m_nMatched >= KT_AND_MATCHED)
        return;
    BYTE e[KT_AND_MATCHED_BYTES] = {};
    if (mode == 2) {
        e[0] = 0xFF;
    } else {
        // Truncation to one byte less than the entry keeps a zero terminator, since e starts
        // zeroed. For the same reason, comparing whole buffers also compares the text.
        const std::size_t n = std::min<std::size_t>(Len(text), KT_AND_MATCHED_BYTES - 1);
        std::memcpy(e, text, n);
        // A new input word already in the list is not added twice.
        if (mode == 0)
            for (int i = 0; i < m_nMatched; ++i)
                if (std::memcmp(m_bMatched[i], e, KT_AND_MATCHED_BYTES) == 0)
                    return;
    }
    std::memcpy(m_bMatched[m_nMatched], e, KT_AND_MATCHED_BYTES);
    // A separator's pointer is all-ones, so readers of m_pMatched can tell it from a text entry.
    m_pMatched[m_nMatched] =
        mode == 2 ? reinterpret_cast<const BYTE*>(~std::uintptr_t(0)) : m_bMatched[m_nMatched];
    ++m_nMatched;
    // The pointer list is kept null-terminated after its last entry.
    m_pMatched[m_nMatched] = nullptr;
}

// ---- The search ----

void CKTAndSearch::ClearResult() {
    // Leaves an empty result: no bits, no verify window, nothing kept, no current position.
    tagAndIndex& x = *m_pCurIndex;
    andResetMask(0, -1, -1);
    x.nMinExam = x.nMaxExam = -1;
    x.nVerFirst = x.nVerLast = -1;
    x.nKept = 0;
    x.nCurPos = -1;
}

void CKTAndSearch::StartSearch() {
    m_pCurIndex = &m_MainIndex;
    tagAndIndex& x = m_MainIndex;
    x.pRequest = &m_Request;
    // The kind is set before parsing because the parser takes the index language from the request.
    andJapDefaultKind();
    if (x.wNotParsed == 0xFFFF) {
        // On a parse failure wNotParsed stays 0xFFFF, so the next StartSearch tries to parse
        // again.
        if (ParseIndex(&x) != 1) {
            AndInit();
            ClearResult();
            return;
        }
        x.wNotParsed = 0;
    }
    andCalcMatchedItem();
}

void CKTAndSearch::andCalcMatchedItem() {
    tagAndIndex& x = *m_pCurIndex;
    // The per-dictionary mode computes each dictionary at its own segment base.
    const long segBase = m_nSegBase;
    m_nSwapped = 0;
    // Snapshot of the tables before any Japanese index switch, used by andSwitchJapIndex.
    m_SavedTables = x.Tables;
    AndInit();
    m_nSegBase = segBase;
    x.bWordCount = 0;
    std::memset(x.nWordRec, 0xFF, sizeof x.nWordRec);
    m_bExactWord = 0;
    const tagAndTables& t = x.Tables;
    const DWORD option = m_Request.dwClassFilter;
    const bool user = m_pProject && m_pProject->IsUserCustomDictID(m_Request.wDictID);
    const bool multiFile = m_Request.wDictID == 0xFFF2;
    // With a multi-index file, only option 1 orders. Otherwise the option must not be all ones and
    // must have bit 0x4000 set or name a user dictionary. So the order flag 1 from InitSearch
    // orders both kinds of file when the dictionary is a user one.
    if (t.bOrderData) {
        x.bOrdered =
            t.bMultiIndex ? (option == 1) : (option != 0xFFFFFFFF && ((option & 0x4000) || user));
    } else {
        x.bOrdered = 0;
    }
    // With m_nKeepList set, the matched words of an earlier run are kept and added to.
    if (!m_nKeepList) {
        m_nMatched = 0;
        m_pMatched[0] = nullptr;
    }
    // Starts at -1 so the first word handled gets counter 0.
    m_nWordCounter = -1;
    m_nMaskSteps = 0;

    // Words from right to left. The Japanese example search (over a multi-index file, or over a
    // user dictionary's kana and kanji word indexes) takes UTF-16 input (split at the 16-bit
    // space) and searches each word, as Shift-JIS with katakana turned into hiragana, in the kana
    // word index or the kanji word index.
    const bool jap =
        (m_Request.bInputLang == 4 || m_Request.bInputLang == 5) &&
        ((multiFile && t.bMultiIndex) || (user && (t.wKind == kt::exindex::kKindUserExampleKana ||
                                                   t.wKind == kt::exindex::kKindUserExampleKanji)));
    const BYTE* in = m_Request.bInput;
    constexpr int kUnits = int(sizeof m_Request.bInput) / 2;
    WORD units[kUnits + 1] = {};
    int p = 0;
    if (jap) {
        // Japanese input is counted in 16-bit units up to a zero unit and at most kUnits - 1;
        // other input is counted in bytes up to a NUL.
        while (p < kUnits - 1 && (in[2 * p] | in[2 * p + 1]))
            ++p;
        for (int i = 0; i < p; ++i)
            units[i] = WORD(in[2 * i] | in[2 * i + 1] << 8);
    } else {
        while (p < int(sizeof m_Request.bInput) - 1 && in[p])
            ++p;
    }
    auto isSpace = [&](int i) { return jap ? units[i] == 0x0020 : in[i] == ' '; };
    bool failed = false;
    while (p > 0 && !failed) {
        int end = p - 1;
        bool exact = false;
        // A trailing space makes the word exact and stays out of it. For "ab cd ", end is 5 and
        // the word is "cd". Every later word also ends before a space, so only an unspaced
        // rightmost word is a prefix. For "ab cd", end becomes 5 and "cd" is a prefix.
        if (isSpace(end)) {
            exact = true;
        } else {
            ++end; // the character belongs to the word
        }
        int start = end;
        while (start > 0 && !isSpace(start - 1))
            --start;
        // An empty word means two spaces in a row, or a lone space: for "ab  cd", after "cd" start
        // equals end at 3 and the loop stops.
        if (start == end)
            break;
        BYTE word[KT_AND_MATCHED_BYTES + 470] = {};
        if (jap) {
            int n = 0;
            // The bound leaves room for a two-byte character plus the terminator.
            for (int i = start; i < end && n + 2 < int(sizeof word); ++i) {
                const WORD c = CWString::UNI2SJIS(WCHAR(units[i]));
                // Double-byte codes go through ToHirakana; single-byte codes are kept; a zero code
                // (no Shift-JIS mapping) is dropped.
                if (c > 0xFF) {
                    const WORD h = CDataCommon::ToHirakana(c);
                    word[n++] = BYTE(h >> 8);
                    word[n++] = BYTE(h & 0xFF);
                } else if (c) {
                    word[n++] = BYTE(c);
                }
            }
        } else {
            const int n = std::min<int>(end - start, int(sizeof word) - 1);
            std::memcpy(word, in + start, std::size_t(n));
        }
        p = start;
        m_bExactWord = exact ? 1 : 0;
        // A word made only of the codes IsFullJapStr accepts goes to language 4's index, any other
        // to language 5's. If the switch fails, the whole search fails.
        if (jap && !andSwitchJapIndex(IsFullJapStr(word) ? 4 : 5, user)) {
            failed = true;
            break;
        }

        ++m_nWordCounter;
        m_nWordDone = 0;
        // Word records are numbered from 1 and stop growing at KT_AND_WORD_RECORDS.
        if (x.bOrdered && x.bWordCount < KT_AND_WORD_RECORDS)
            ++x.bWordCount;
        const bool userNine = user && t.wKind == 9;
        bool looked = false;
        // In these modes the word numbers and record are set up first. andSetMaskForMatchExam uses
        // the ranges left by that call, and the m_nWordDone flag keeps AddInflWords from adding
        // forms for this word.
        if (multiFile || userNine ||
            (option != 0xFFFFFFFF && t.bOrderData && ((option & 0x4000) || user)) || x.bOrdered) {
            looked = andSetWordNoForExam(word) == 1;
            m_nWordDone = 1;
        }
        WORD wordUnits[kUnits + 1] = {};
        if (jap)
            std::copy(units + start, units + end, wordUnits);
        // A true result skips the mask step for this word; if the word was not yet looked up, its
        // inflected forms are still gathered.
        if (jap ? CKTSearchComm::JapPreMatchWord(units, 2 * start, wordUnits)
                : CKTSearchComm::PreMatchWord(in, start, word)) {
            if (!m_nWordDone)
                GetInflectionWordExam(&x, word);
            continue;
        }
        int ok = 0;
        if (multiFile || userNine)
            ok = looked ? andSetMaskForMatchExam(word) : 0;
        else if (m_Request.bInputLang == 9)
            ok = andSetMaskForMatchPingYin(word);
        else
            ok = andSetMaskForMatch(word);
        // A word with no list, or a mask left empty by the step, ends the search with an empty
        // result.
        if (!ok || !andHasMatch())
            failed = true;
    }
    // No mask step happens when every word was skipped or the input held no word at all, for
    // example only spaces.
    if (failed || m_nMaskSteps == 0) {
        ClearResult();
        return;
    }
    // Each word index has its own word numbers and item streams: examples can be checked for the
    // input order only when every word came from the index now current.
    if (m_nSwapped)
        x.bOrdered = 0;
    // The verify window starts as the lowest and highest set bits, and nKept as the number of set
    // bits.
    GetAndMaskMinMax();
    x.nVerFirst = x.nMinExam;
    x.nVerLast = x.nMaxExam;
    x.nKept = andMaskSum();
    x.nCurPos = -1;
    // For ordered searches the window and count are rebuilt by the order check, starting from the
    // first set bit; if no bit is set, no check runs.
    if (x.bOrdered) {
        x.nVerFirst = x.nVerLast = -1;
        x.nKept = 0;
        long first = -1;
        if (andGetNextMaskEx(-1, &first))
            andForwardSetExmInpSortMask(first);
        GetAndMaskMinMax();
    }
}

void CKTAndSearch::andJapDefaultKind() {
    // The Japanese example search starts on the index of its language's words (the parser
    // takes the language from the request, so index and language must agree).
    const BYTE lang = m_Request.bInputLang;
    // Only the two Japanese input languages have a default kind.
    if (lang != 4 && lang != 5)
        return;
    const WORD kind = m_Request.wSearchNo;
    // A multi-file request with no kind chosen gets kind 19 for language 4 and 20 for language 5.
    // A user dictionary's kana or kanji kind is switched to match the language.
    if (m_Request.wDictID == 0xFFF2 && kind == 0xFFFF)
        m_Request.wSearchNo = lang == 4 ? 19 : 20;
    else if ((kind == kt::exindex::kKindUserExampleKana ||
              kind == kt::exindex::kKindUserExampleKanji) &&
             m_pProject && m_pProject->IsUserCustomDictID(m_Request.wDictID))
        m_Request.wSearchNo =
            lang == 4 ? kt::exindex::kKindUserExampleKana : kt::exindex::kKindUserExampleKanji;
}

// True only for a non-empty string of whole two-byte codes that all lie in the three ranges tested
// below. An odd trailing byte or any single-byte character gives false.
bool CKTAndSearch::IsFullJapStr(const BYTE* sjis) {
    if (!sjis[0])
        return false;
    for (const BYTE* c = sjis; *c; c += 2) {
        if (!c[1])
            return false;
        const WORD code = WORD(c[0] << 8 | c[1]);
        if (!((code >= 0x829F && code <= 0x82F1) || (code >= 0x8340 && code <= 0x8396) ||
              code == 0x815B))
            return false;
    }
    return true;
}

bool CKTAndSearch::andSwitchJapIndex(BYTE lang, bool user) {
    tagAndIndex& x = *m_pCurIndex;
    // The current index already has the wanted language: nothing to do.
    if (x.Tables.bLang == lang)
        return true;
    auto useLang = [&](BYTE l) {
        m_Request.bInputLang = l;
        m_Request.wSearchNo = l == 4 ? (user ? kt::exindex::kKindUserExampleKana : 19)
                                     : (user ? kt::exindex::kKindUserExampleKanji : 20);
    };
    if (m_nSwapped) {
        // Both states were parsed: exchange them (the example-record description with them).
        // A second index that could not be parsed stays unusable.
        if (m_SavedTables.bLang != lang || m_SavedTables.wFileNo == 0xFFFF)
            return false;
        std::swap(x.Tables, m_SavedTables);
        useLang(lang);
        return true;
    }
    // First switch: the current tables are saved, m_nSwapped is set, and the other index is parsed
    // into the current state.
    const BYTE before = x.Tables.bLang;
    m_SavedTables = x.Tables;
    m_nSwapped = 1;
    useLang(lang);
    // On failure the current tables and the request's language come back. m_nSwapped stays set, so
    // later words of this language take the exchange branch and fail its check without parsing
    // again.
    if (ParseIndex(&x) != 1) {
        x.Tables = m_SavedTables;
        m_SavedTables = tagAndTables{};
        m_SavedTables.bLang = lang;
        useLang(before);
        return false;
    }
    return true;
}

// ---- Mask steps ----

int CKTAndSearch::andSetMaskForMatch(const BYTE* word) {
    tagAndIndex& x = *m_pCurIndex;
    // Ranges here are example-list positions with an inclusive count: {a, c} covers a..a+c.
    std::vector<std::pair<long, long>> ranges; // {start, count}
    long is[KT_AND_RANGES + 1], ic[KT_AND_RANGES + 1];
    int forms = 0;
    // English words look up their inflected forms with exactness forced on, so only a whole-word
    // form match counts.
    if (m_Request.bInputLang == 1) {
        const BYTE exact = m_bExactWord;
        m_bExactWord = 1;
        forms = GetOriginWordNo(&x, word, is, ic);
        m_bExactWord = exact;
    }
    const long first = idsGetFirstWdNoByInStrJap(word, &x.Tables.Words);
    if (first < 0 && forms == 0)
        return 0;
    bool several = forms > 0; // several lists: not one ascending run
    if (first >= 0) {
        const long last = m_bExactWord ? first : idsGetLastWdNoByInStrJap(word, &x.Tables.Words);
        // The word's list runs from the start of first to one before the start of last + 1. For
        // words 10..12 with starts 100 and 130, the range is {100, 29}, covering positions
        // 100..129.
        const long a = andGetWdSequNo(first), b = andGetWdSequNo(std::max(first, last) + 1);
        // b > a needs at least one example; an empty list adds no range.
        if (a >= 0 && b > a)
            ranges.push_back({a, b - a - 1});
        several = several || last > first;
    }
    for (int i = 0; i < forms && is[i] >= 0; ++i)
        ranges.push_back({is[i], ic[i]});
    // Ranges past KT_AND_RANGES are dropped, and a -1 pair ends the list.
    const int nr = std::min<int>(int(ranges.size()), KT_AND_RANGES);
    for (int i = 0; i < nr; ++i) {
        m_nRangeStarts[i] = ranges[std::size_t(i)].first;
        m_nRangeCounts[i] = ranges[std::size_t(i)].second;
    }
    m_nRangeStarts[nr] = m_nRangeCounts[nr] = -1;
    // The post-increment makes the first word's step the one that sets the mask.
    if (m_nMaskSteps++ == 0) {
        andSetFirstMask(m_nRangeStarts, m_nRangeCounts);
        FilterMaskByDispSort();
        GetAndMaskMinMax();
    } else if (several || nr > 1) {
        // Several lists: their union, then the earlier words' mask ANDed in.
        std::memcpy(m_gucCommonBuff, CurMask(), kSavedMaskBytes);
        andResetMask(0, -1, -1);
        andSetFirstMask(m_nRangeStarts, m_nRangeCounts);
        FilterMaskByDispSort();
        const DWORD* saved = reinterpret_cast<const DWORD*>(m_gucCommonBuff);
        for (DWORD i = 0; i < KT_AND_MASK_WORDS; ++i)
            CurMask()[i] &= saved[i];
    } else {
        // A single ascending run can narrow the mask in place without the union.
        andSetNextMaskByBuf(m_nRangeStarts, m_nRangeCounts);
        FilterMaskByDispSort();
    }
    return 1;
}

// Unlike andSetMaskForMatch, the ranges here hold word numbers, not list positions: the word's own
// words with count last - first, and then each inflected form as a single word with count 0.
int CKTAndSearch::andSetWordNoForExam(const BYTE* word) {
    tagAndIndex& x = *m_pCurIndex;
    long is[KT_AND_RANGES + 1], ic[KT_AND_RANGES + 1];
    const BYTE exact = m_bExactWord;
    m_bExactWord = 1;
    // Forms are found with exactness forced on, as in andSetMaskForMatch.
    int forms = GetOriginWordNoExam(&x, word, is, ic);
    m_bExactWord = exact;
    const long first = idsGetFirstWdNoByInStrJap(word, &x.Tables.Words);
    const long last = first < 0      ? -1
                      : m_bExactWord ? first
                                     : idsGetLastWdNoByInStrJap(word, &x.Tables.Words);
    if (first < 0 && forms == 0)
        return 0;
    int n = 0;
    if (first >= 0) {
        m_nRangeStarts[n] = first;
        m_nRangeCounts[n] = std::max(last, first) - first;
        ++n;
    }
    for (int i = 0; i < forms && n < KT_AND_RANGES; ++i, ++n) {
        m_nRangeStarts[n] = is[i];
        m_nRangeCounts[n] = 0;
    }
    m_nRangeStarts[n] = m_nRangeCounts[n] = -1;
    // Record bWordCount keeps the word's number range in slots 0-1 and its forms after them. With
    // no word match, the first form stands in slots 0-1 and the copying of forms starts from the
    // second.
    if (x.bOrdered && x.bWordCount >= 1) {
        int* rec = x.nWordRec[x.bWordCount];
        std::memset(rec, 0xFF, sizeof(int) * KT_AND_WORD_RECORD_INTS);
        int k = 2;
        if (first >= 0) {
            rec[0] = int(first);
            rec[1] = int(std::max(last, first));
        } else {
            rec[0] = rec[1] = int(is[0]);
        }
        // Up to 13 further word numbers (indexes 2-14); a full record needs no -1 after them,
        // as IsMatchedWord stops at the record's end.
        for (int i = first >= 0 ? 0 : 1; i < forms && k < KT_AND_WORD_RECORD_INTS; ++i)
            rec[k++] = int(is[i]);
    }
    return 1;
}

// It reads the ranges andSetWordNoForExam left, so it runs only after that call succeeded. After
// the first word it always takes the union-then-AND path.
int CKTAndSearch::andSetMaskForMatchExam(const BYTE* word) {
    (void)word;
    if (m_nMaskSteps++ == 0) {
        andSetExamFirstMask(m_nRangeStarts, m_nRangeCounts);
        FilterMaskByDispSort();
        GetAndMaskMinMax();
        return 1;
    }
    std::memcpy(m_gucCommonBuff, CurMask(), kSavedMaskBytes);
    andResetMask(0, -1, -1);
    andSetExamFirstMask(m_nRangeStarts, m_nRangeCounts);
    FilterMaskByDispSort();
    const DWORD* saved = reinterpret_cast<const DWORD*>(m_gucCommonBuff);
    for (DWORD i = 0; i < KT_AND_MASK_WORDS; ++i)
        CurMask()[i] &= saved[i];
    return 1;
}

int CKTAndSearch::idsGetFirstWdNoByInStrPingYin(const BYTE* word, tagIndexInfo* info, BYTE* bits) {
    BYTE in[512] = {};
    // The copy keeps the input within 511 bytes and terminated before removeNum changes it.
    std::memcpy(in, word, std::min<std::size_t>(Len(word), sizeof in - 1));
    CKTSearchComm::removeNum(in);
    const DWORD range = m_pComm->IdsReadPriIdx(in, 1, 0, 0, 0, info);
    DWORD b = range == kFail ? 0 : (range & 0xFFFF);
    // The walk starts one block early, as FindWordNo does, so matches at the end of the previous
    // block are not missed.
    if (b > 0)
        --b;
    int found = 0;
    bool done = false;
    for (; b < info->wBlockCount && !done; ++b)
        ForEachBlockWord(*info, b, [&](long w, const BYTE* text) {
            BYTE t[512] = {};
            std::memcpy(t, text, std::min<std::size_t>(Len(text), sizeof t - 1));
            // Each list word goes through removeNum as the input did, so both sides are compared
            // in the same form.
            CKTSearchComm::removeNum(t);
            const int c = CKTSearchComm::ec_strcmp(t, in);
            // Only word numbers below 32768 fit the caller's 4096-byte bit buffer; higher matches
            // are not marked or counted.
            if (c == 0 && w < 4096 * 8) {
                CKTSearchComm::SetPinYinMask(bits, int(w));
                ++found;
            } else if (c > 0 && Letters(t).compare(0, Letters(in).size(), Letters(in)) > 0) {
                done = true;
                return false;
            }
            return true;
        });
    return found;
}

int CKTAndSearch::andSetMaskForMatchPingYin(const BYTE* word) {
    tagAndIndex& x = *m_pCurIndex;
    BYTE bits[4096] = {};
    const BYTE exact = m_bExactWord;
    m_bExactWord = 1;
    const int n = idsGetFirstWdNoByInStrPingYin(word, &x.Tables.Words, bits);
    m_bExactWord = exact;
    if (n == 0)
        return 0;
    const int lo = CKTSearchComm::GetPinYinMinMask(bits),
              hi = CKTSearchComm::GetPinYinMaxMask(bits);
    int nr = 0;
    // Each marked word becomes its own range of list positions, so later words always take the
    // union path. A negative lowest word ends the loop at once.
    for (int w = lo; w >= 0 && w <= hi && nr < KT_AND_RANGES; ++w) {
        if (!CKTSearchComm::GetPinYinMask(bits, w))
            continue;
        const long a = andGetWdSequNo(w), b = andGetWdSequNo(w + 1);
        if (a >= 0 && b > a) {
            m_nRangeStarts[nr] = a;
            m_nRangeCounts[nr] = b - a - 1;
            ++nr;
        }
    }
    m_nRangeStarts[nr] = m_nRangeCounts[nr] = -1;
    // Words that all have empty lists make the step fail.
    if (nr == 0)
        return 0;
    if (m_nMaskSteps++ == 0) {
        andSetFirstMask(m_nRangeStarts, m_nRangeCounts);
        FilterMaskByDispSort();
        GetAndMaskMinMax();
        return 1;
    }
    std::memcpy(m_gucCommonBuff, CurMask(), kSavedMaskBytes);
    andResetMask(0, -1, -1);
    andSetFirstMask(m_nRangeStarts, m_nRangeCounts);
    FilterMaskByDispSort();
    const DWORD* saved = reinterpret_cast<const DWORD*>(m_gucCommonBuff);
    for (DWORD i = 0; i < KT_AND_MASK_WORDS; ++i)
        CurMask()[i] &= saved[i];
    return 1;
}

// ---- Setting bits from lists ----

void CKTAndSearch::andSetFirstMask(const long* starts, const long* counts) {
    const tagAndTables& t = m_pCurIndex->Tables;
    // last = start + count, with count clamped at -1: a count of -1 gives no positions, 0 gives
    // one.
    for (int r = 0; r < KT_AND_RANGES && starts[r] >= 0; ++r) {
        const long first = starts[r];
        const long last = starts[r] + std::max(counts[r], -1L);
        if (t.Examples.bPacking == 0 && t.Examples.bWidth > 0 && t.Examples.bWidth <= 8) {
            // Plain values: read in runs into the scratch behind the saved mask.
            const DWORD w = t.Examples.bWidth;
            BYTE* run = m_gucCommonBuff + kSavedMaskBytes;
            const std::size_t room = kCommonBuffBytes - kSavedMaskBytes - 8;
            // Each run holds room * 2 / w - 2 entries of w nibbles, capped at 0x60000, so a run's
            // bytes fit the scratch.
            const long perRun = long(std::min<std::size_t>(room * 2 / w - 2, 0x60000));
            for (long p = first; p <= last;) {
                const long n = std::min(perRun, last - p + 1);
                // Entry p starts at nibble p * w. For w = 5, p = 3 and n = 2, nib0 is 15 and bytes
                // is (1 + 10 + 1) / 2 = 6, the bytes holding nibbles 15-24.
                const std::uint64_t nib0 = std::uint64_t(p) * w;
                const std::uint64_t bytes = (nib0 % 2 + std::uint64_t(n) * w + 1) / 2;
                // An address that would not fit a DWORD, or a failed read, ends the whole call,
                // keeping bits already set.
                if (t.Examples.dwAddr + nib0 / 2 >= kFail ||
                    !m_pComm->ReadFileBytes(t.wFileNo, DWORD(t.Examples.dwAddr + nib0 / 2), run,
                                            DWORD(bytes)))
                    return;
                for (long i = 0; i < n; ++i)
                    SetExampleBit(CKTSearchComm::GetNibbleDataEx(
                                      run, DWORD(nib0 % 2 + std::uint64_t(i) * w), int(w)) +
                                  DWORD(m_nSegBase));
                p += n;
            }
        } else {
            for (long p = first; p <= last; ++p) {
                const long g = andGetPhNoBySeqNo(p);
                if (g < 0)
                    break;
                // andGetPhNoBySeqNo has already added the segment base.
                SetExampleBit(DWORD(g));
            }
        }
    }
}

void CKTAndSearch::andSetExamFirstMask(const long* words, const long* counts) {
    const tagAndTables& t = m_pCurIndex->Tables;
    const int width = t.WordStart.bWidth;
    // The top bit of a width-w nibble entry marks bitmap storage; for width 6 it is bit 23.
    const DWORD topBit = width > 0 && width <= 8 ? 1u << (4 * width - 1) : 0;
    for (int r = 0; r < KT_AND_RANGES && words[r] >= 0; ++r) {
        // Word w's list is WordStart[w] up to WordStart[w + 1] - 1; the word range is inclusive.
        for (long w = words[r]; w <= words[r] + std::max(counts[r], 0L); ++w) {
            const DWORD ra = TableValue(t.WordStart, DWORD(w));
            const DWORD rb = TableValue(t.WordStart, DWORD(w) + 1);
            if (ra == kFail || rb == kFail)
                break;
            const DWORD a = ra & ~topBit, b = rb & ~topBit;
            if (b <= a)
                continue;
            if (topBit && t.WordStart.bPacking == 0 && (ra & topBit)) {
                // Bitmap storage: the first example number, then raw 32-bit words of bits.
                const DWORD base = TableValue(t.Examples, a);
                const int ew = t.Examples.bWidth;
                if (base == kFail || ew <= 0)
                    continue;
                // After the base entry, the b - a - 1 entries' nibbles hold the bits as 32-bit
                // words. For base 70, ew 4 and six entries, three words go to mask words 2, 3 and
                // 4.
                const std::uint64_t words32 = std::uint64_t(b - a - 1) * DWORD(ew) / 8;
                const std::uint64_t nib0 = std::uint64_t(a + 1) * DWORD(ew);
                for (std::uint64_t k = 0; k < words32; ++k) {
                    DWORD bitsWord = 0;
                    const std::uint64_t mw = base / 32 + k;
                    // A mask word past the end of the mask, or a failed read, ends this word's
                    // bitmap.
                    if (mw >= KT_AND_MASK_WORDS ||
                        !ReadNibbles(t.Examples.dwAddr, nib0 + 8 * k, 8, &bitsWord))
                        break;
                    if (m_nSegBase == 0) {
                        CurMask()[mw] |= bitsWord;
                        continue;
                    }
                    // Per-dictionary mode: the bits move up by the segment base.
                    for (int bit = 0; bit < 32; ++bit)
                        if ((bitsWord >> bit) & 1)
                            SetExampleBit(DWORD(mw * 32 + DWORD(bit) + DWORD(m_nSegBase)));
                }
                continue;
            }
            for (DWORD p = a; p < b; ++p) {
                const long g = andGetPhNoBySeqNo(long(p));
                if (g < 0)
                    break;
                SetExampleBit(DWORD(g));
            }
        }
    }
}

// ---- Tables ----

bool CKTAndSearch::ReadNibbles(DWORD addr, std::uint64_t nibblePos, int w, DWORD* value,
                               WORD fileNo) {
    // The result must fit a DWORD, so at most eight nibbles are read.
    if (w <= 0 || w > 8)
        return false;
    const std::uint64_t first = addr + nibblePos / 2;
    // For nibblePos 5 and w 4, the bytes at addr + 2 through addr + 4 are read and decoding starts
    // at nibble 1. Eight nibbles at an odd start take five bytes.
    const std::uint64_t last = addr + (nibblePos + DWORD(w) - 1) / 2;
    BYTE bytes[6];
    // 0xFFFF, the default, means the current index's file.
    if (fileNo == 0xFFFF)
        fileNo = m_pCurIndex->Tables.wFileNo;
    if (last >= kFail ||
        !m_pComm->ReadFileBytes(fileNo, DWORD(first), bytes, DWORD(last - first + 1)))
        return false;
    *value = CKTSearchComm::GetNibbleDataEx(bytes, DWORD(nibblePos & 1), w);
    return true;
}

DWORD CKTAndSearch::TableValue(const tagAndTable& t, DWORD n) {
    const WORD file = m_pCurIndex->Tables.wFileNo;
    // Packing 2 and 1 go through the data manager's two unpackers and give kFail without one;
    // packing 0 is fixed-width nibbles, entry n at nibble n * width.
    if (t.bPacking == 2)
        return m_pDataMng ? m_pDataMng->Y_Step_Unpack(file, n, t.dwScheme1, t.dwScheme2) : kFail;
    if (t.bPacking == 1) {
        if (!m_pDataMng)
            return kFail;
        IdxData d{
            0, 0, t.dwScheme1, t.dwScheme2, t.bParams[0], t.bParams[1], t.bParams[2], t.bParams[3]};
        return m_pDataMng->Segment_Offset_UnPack(file, n, &d);
    }
    DWORD v = kFail;
    if (!ReadNibbles(t.dwAddr, std::uint64_t(t.bWidth) * n, t.bWidth, &v))
        return kFail;
    return v;
}

long CKTAndSearch::andGetWdSequNo(long w) {
    const tagAndTables& t = m_pCurIndex->Tables;
    // w may equal dwWordCount so that the end of the last word's list can be read; a count of 0
    // means no bound.
    if (w < 0 || (t.dwWordCount && DWORD(w) > t.dwWordCount))
        return -1;
    DWORD v = TableValue(t.WordStart, DWORD(w));
    if (v == kFail)
        return -1;
    if (t.WordStart.bPacking == 0 && t.WordStart.bWidth > 0 && t.WordStart.bWidth <= 8)
        v &= ~(1u << (4 * t.WordStart.bWidth - 1)); // the bitmap-storage mark
    return long(v);
}

long CKTAndSearch::andGetPhNoBySeqNo(long p) {
    const tagAndTables& t = m_pCurIndex->Tables;
    // p must be below the list count, unless the count is 0; the segment base is added to the
    // example number.
    if (p < 0 || (t.dwListCount && DWORD(p) >= t.dwListCount))
        return -1;
    const DWORD v = TableValue(t.Examples, DWORD(p));
    if (v == kFail)
        return -1;
    return long(v) + m_nSegBase;
}

DWORD CKTAndSearch::ReadExampleRecord(long n, WORD* lineOffset, WORD* code) {
    const tagAndTables& t = m_pCurIndex->Tables;
    *code = 0xFFFF;
    if (n < 0)
        return kFail;
    DWORD c = 0xFFFF;
    const DWORD entry = m_pComm->andGetEntryNoByPhNo(DWORD(n), lineOffset, &c, &t.Phs);
    if (t.Phs.CodeNibs())
        *code = WORD(c);
    return entry;
}

// ---- The word list ----

template <class F> bool CKTAndSearch::ForEachBlockWord(const tagIndexInfo& h, DWORD b, F&& f) {
    DWORD offset = 0;
    // The block's first word number and the next block's give its word count; offset locates the
    // block's data.
    const DWORD first = m_pComm->IdsReadSecIdx(b, 0x80, nullptr, &offset, &h);
    const DWORD next = m_pComm->IdsReadSecIdx(b + 1, 0x80, nullptr, nullptr, &h);
    if (first == kFail || next == kFail || next <= first ||
        next - first > DWORD(kt::hwindex::kMaxBlockWords))
        return false;
    // Eight zero bytes after the group give the nibble reader slack at the block's end.
    std::vector<BYTE> buf(std::size_t(h.wGroupLength) + 8, 0);
    if (std::uint64_t(h.dwBlockAddr) + offset >= kFail ||
        !m_pComm->ReadFileBytes(h.wFileNo, h.dwBlockAddr + offset, buf.data(), h.wGroupLength))
        return false;
    const int c = int(next - first) - 1;
    tagBlkWordOff offs[kt::hwindex::kMaxBlockWords];
    const int w = CKTSearchComm::IdsGetPackWordLen(&h);
    const int e = h.bExtension ? 1 : 0;
    // The nibble cursor is 16 bits: a block longer than that cannot be walked.
    if (buf.size() * 2 > 0xFFFF || std::size_t((c + 1) * (w * (e + 1) + 1)) >= buf.size() * 2)
        return false;
    CKTSearchComm::GetBlkY_OffsetInfo(buf.data(), c, offs, e, w);
    const DWORD codes = DWORD((c + 1) * (w * (e + 1) + 1));
    const BYTE lang = m_pCurIndex->Tables.bLang;
    BYTE text[kt::hwindex::kWordRoom] = {};
    int len = 0;
    const std::size_t limit = buf.size() * 2;
    for (int s = 0; s <= c; ++s) {
        // kKeepSame leaves the text as the previous word's. Any other value keeps that many
        // leading characters of the previous word and reads the rest from the codes.
        if (offs[s].bKeep != kt::hwindex::kKeepSame) {
            // The keep count counts characters: two bytes each in kana and kanji words.
            const int cb = (lang == 1 || lang == 9 || lang == 16) ? 1 : 2;
            // The kept part can never be longer than the previous word.
            len = std::min<int>(offs[s].bKeep * cb, len);
            WORD cursor = WORD(std::min<std::size_t>(codes + offs[s].wOffset, limit - 1));
            auto next = [&]() {
                // Past the buffer's end the reader gets 15 in place of a byte read.
                return cursor < limit ? CKTSearchComm::IdsGetNib(buf.data(), &cursor) : BYTE(15);
            };
            const int room = int(sizeof text) - 1;
            for (;;) {
                if (lang == 1 || lang == 9 || lang == 16) {
                    const int code = KTReadLatinCode(next);
                    // Latin codes 0-45 map through kKTCompresCharSequ; any other code ends the
                    // word.
                    if (code < 0 || code >= 46 || len + 1 > room)
                        break;
                    text[len++] = kKTCompresCharSequ[code];
                } else if (lang == 5) {
                    const TKanjiCodeParams kp{h.bKanjiParams[0], h.bKanjiParams[1],
                                              h.bKanjiParams[2], h.bKanjiParams[3],
                                              h.bKanjiParams[4]};
                    const std::int64_t code = KTReadKanjiCode(kp, next);
                    if (code < 0 || code >= std::int64_t(h.KanjiCodes.size()) || len + 2 > room)
                        break;
                    const WORD ch = h.KanjiCodes[std::size_t(code)];
                    text[len++] = BYTE(ch >> 8);
                    text[len++] = BYTE(ch & 0xFF);
                } else {
                    const int code = KTReadKanaCode(next);
                    if (code < 0 || std::size_t(code) >= h.CodePairs.size() || len + 2 > room)
                        break;
                    // Each kana pair is stored with its bytes in reverse order.
                    text[len++] = h.CodePairs[std::size_t(code)][1];
                    text[len++] = h.CodePairs[std::size_t(code)][0];
                }
            }
        }
        text[len] = 0;
        // The callback gets the word number and text and returns false to stop the walk. Only a
        // block that cannot be read makes this function return false.
        if (!f(long(first) + s, static_cast<const BYTE*>(text)))
            break;
    }
    return true;
}

int CKTAndSearch::CompareWord(const BYTE* w, const BYTE* in, bool exact) const {
    // A prefix compare looks only at the input's length, so "TAKEN" matches the prefix "TAKE".
    const std::size_t n = Len(in);
    if (exact)
        return std::strcmp(reinterpret_cast<const char*>(w), reinterpret_cast<const char*>(in));
    return std::strncmp(reinterpret_cast<const char*>(w), reinterpret_cast<const char*>(in), n);
}

namespace {

/// Whether a list word lies past every word that can match the input, in the list's order
/// (Latin lists are sorted by their letters first).
bool PastInput(const BYTE* w, const BYTE* in, bool exact, BYTE lang) {
    // For input "TA", the list word "TE" is past it, because its first two letters "TE" sort above
    // "TA".
    if (lang == 1 || lang == 9 || lang == 16) {
        const std::string lw = Letters(w), li = Letters(in);
        return exact ? lw > li : lw.compare(0, li.size(), li) > 0;
    }
    if (lang != 5) {
        // Kana word lists are sorted by the kana comparison codes.
        BYTE kw[kt::hwindex::kWordRoom * 2 + 2] = {}, ki[sizeof kw] = {};
        // Kana words compare by their comparison codes when both fit the buffers. Longer words,
        // and kanji words, fall back to a byte compare.
        if (Len(w) < kt::hwindex::kWordRoom && Len(in) < kt::hwindex::kWordRoom) {
            CDataCommon::GetStrCompCode(w, kw);
            CDataCommon::GetStrCompCode(in, ki);
            const std::string a(reinterpret_cast<const char*>(kw)),
                b(reinterpret_cast<const char*>(ki));
            return exact ? a > b : a.compare(0, b.size(), b) > 0;
        }
    }
    const std::size_t n = Len(in);
    const int c =
        exact
            ? std::strcmp(reinterpret_cast<const char*>(w), reinterpret_cast<const char*>(in))
            : std::strncmp(reinterpret_cast<const char*>(w), reinterpret_cast<const char*>(in), n);
    return c > 0;
}

} // namespace

// The blocks are walked from the one before the key's block to the first word past the
// input; the last match needs the walk to go on past the first.
long CKTAndSearch::FindWordNo(const BYTE* word, tagIndexInfo* info, bool last) {
    if (!word[0])
        return -1;
    const bool exact = m_bExactWord != 0;
    const BYTE lang = m_pCurIndex->Tables.bLang;
    // The kanji index is read with flag 0x80. The low 16 bits of the primary lookup name the
    // block; a failed lookup starts at block 0.
    const DWORD range = m_pComm->IdsReadPriIdx(word, lang, 0, 0, lang == 5 ? 0x80 : 0, info);
    DWORD b = range == kFail ? 0 : (range & 0xFFFF);
    if (b > 0)
        --b;
    long found = -1;
    bool done = false;
    for (; b < info->wBlockCount && !done; ++b) {
        // For the first match the walk stops at once. For the last match found is updated at each
        // match, and the walk ends only at a word past the input or an unreadable block.
        if (!ForEachBlockWord(*info, b, [&](long w, const BYTE* text) {
                if (CompareWord(text, word, exact) == 0) {
                    found = w;
                    done = !last;
                    return last;
                }
                if (PastInput(text, word, exact, lang)) {
                    done = true;
                    return false;
                }
                return true;
            }))
            break;
    }
    return found;
}

long CKTAndSearch::idsGetFirstWdNoByInStrJap(const BYTE* word, tagIndexInfo* info) {
    // Returns the first matching word number, or -1 for no match.
    return FindWordNo(word, info, false);
}

long CKTAndSearch::idsGetLastWdNoByInStrJap(const BYTE* word, tagIndexInfo* info) {
    // Returns the last matching word number, so first..last spans all matches of a prefix.
    return FindWordNo(word, info, true);
}
