// CKTNormalSearch: which words of the current block fit the input.
//
// The block's words are decoded in order with their front coding: a word
// takes over a stated number of leading characters of the word before it
// (14: the whole word again) and adds the characters of its own code. With
// the extension flag the block begins with a length table, so a word whose
// stored length cannot fit is never tested; otherwise the decoded length
// serves.
//
// Wildcards: '?' stands for one character. A typed '*' stands for at least
// one character (the walk lists only words longer than the input's fixed
// characters); the '*' that the input preparation appends to a plain input
// stands for none or more. StrMatch handles one '*': the part before it
// matches the word's start, the part after it the word's end, the two never
// overlapping. StrMatchEx handles several: each run of '*' and '?' after a
// '*' skips at least as many characters as it has marks, then the next
// literal segment is found; the earliest place of each segment leaves the
// most room for the rest, so one pass from the left decides the match, and
// the last segment must end the word.
//
// Pinyin words carry a tone digit after each letter (after each syllable in
// some texts). With several '*' the walk tests pattern and word reversed, so a
// digit then stands before its letter; either way each letter is compared
// together with its tone (1-4 fit themselves and themselves plus 5, 0 fits
// any), and "?0" is a wildcard letter of any tone.
//
// Kana words compare by reading (hiragana and katakana of the same sound are
// equal), with the index side's kana matchers.
#include "KTApi/DataCommon.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTNormalSearch.h"
#include "KTCommon/KTProject.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>

using namespace kt::hwindex;

namespace {

using ktsearch::Len;

/// Characters of a mixed byte string as 16-bit units (lead x 256 + trail).
std::vector<WORD> Units(const BYTE* s) {
    std::vector<WORD> out;
    for (std::size_t i = 0; s[i];) {
        if (s[i] >= 0x80 && s[i + 1]) {
            out.push_back(static_cast<WORD>(s[i] << 8 | s[i + 1]));
            i += 2;
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

/// Whether two characters are the same for a pattern ('?' any; kana by reading).
template <class Eq>
bool SegmentAt(const std::vector<WORD>& w, std::size_t at, const WORD* seg, std::size_t n,
               Eq&& eq) {
    if (at + n > w.size())
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (seg[i] != '?' && !eq(seg[i], w[at + i]))
            return false;
    return true;
}

/// The single-'*' rule on characters: head at the start, tail at the end, not overlapping.
template <class Eq> bool MatchOne(const std::vector<WORD>& p, const std::vector<WORD>& w, Eq&& eq) {
    std::size_t i = 0;
    for (; i < p.size() && p[i] != '*'; ++i)
        if (i >= w.size() || (p[i] != '?' && !eq(p[i], w[i])))
            return false;
    if (i == p.size())
        return true; // no '*': the word begins with the pattern
    const std::size_t head = i;
    const std::size_t tail = p.size() - head - 1;
    if (w.size() < head + tail)
        return false;
    for (std::size_t k = 0; k < tail; ++k) {
        const WORD pc = p[head + 1 + k];
        if (pc != '?' && pc != '*' && !eq(pc, w[w.size() - tail + k]))
            return false;
    }
    return true;
}

/// The several-'*' rule on characters (see the file's head).
template <class Eq>
bool MatchMany(const std::vector<WORD>& p, const std::vector<WORD>& w, Eq&& eq) {
    std::size_t i = 0, at = 0;
    for (; i < p.size() && p[i] != '*'; ++i, ++at)
        if (at >= w.size() || (p[i] != '?' && !eq(p[i], w[at])))
            return false;
    if (i == p.size())
        return at == w.size();
    while (i < p.size()) {
        std::size_t need = 0;
        while (i < p.size() && (p[i] == '*' || p[i] == '?')) {
            ++need;
            ++i;
        }
        if (w.size() < at + need)
            return false;
        at += need;
        if (i == p.size())
            return true; // a final run: enough characters remain
        std::size_t e = i;
        while (e < p.size() && p[e] != '*')
            ++e;
        const WORD* seg = p.data() + i;
        const std::size_t n = e - i;
        if (e == p.size()) // the last segment ends the word
            return w.size() >= at + n && SegmentAt(w, w.size() - n, seg, n, eq);
        std::size_t q = at;
        while (q + n <= w.size() && !SegmentAt(w, q, seg, n, eq))
            ++q;
        if (q + n > w.size())
            return false;
        at = q + n;
        i = e;
    }
    return true;
}

bool ByteEq(WORD a, WORD b) {
    return a == b;
}

/// Digits of a pinyin text in order, and the text without them.
void SplitTones(const BYTE* s, std::vector<BYTE>* tones, std::vector<WORD>* letters) {
    for (; *s; ++s) {
        if (*s >= '0' && *s <= '9')
            tones->push_back(static_cast<BYTE>(*s - '0'));
        else
            letters->push_back(*s);
    }
}

bool ToneFits(BYTE pattern, BYTE word) {
    return pattern == 0 || pattern == word || word == pattern + 5;
}

bool IsDigit(BYTE c) {
    return c >= '0' && c <= '9';
}

/// Whether a pinyin text is written backwards, each tone digit before the letter it belongs
/// to: the walk reverses pattern and word for patterns with several '*'.
bool TonesLead(const BYTE* s) {
    if (IsDigit(s[0]))
        return true;
    for (; s[0] && s[1]; ++s)
        if (s[0] == '*' && IsDigit(s[1]))
            return true;
    return false;
}

/// A pinyin text as characters that carry their tone: the letter (or '?', '*') in the low byte,
/// the tone plus one in the high byte (0: none). Tone 0 fits every tone, so it is left off; a
/// '?' with tone 0 is a plain wildcard. `starts` receives the byte where each character begins.
std::vector<WORD> TonedUnits(const BYTE* s, bool lead, std::vector<std::size_t>* starts = nullptr) {
    std::vector<WORD> out;
    for (std::size_t i = 0; s[i];) {
        const std::size_t from = i;
        int tone = -1;
        if (lead)
            while (IsDigit(s[i]))
                tone = s[i++] - '0';
        if (!s[i])
            break; // a digit with no character after it
        const BYTE c = s[i++];
        if (!lead)
            while (IsDigit(s[i]))
                tone = s[i++] - '0';
        if (c == '*' || tone <= 0)
            tone = -1;
        out.push_back(static_cast<WORD>(c | (tone + 1) << 8));
        if (starts)
            starts->push_back(from);
    }
    return out;
}

/// A pattern character against a word character: the letter ('?' any), then the tone.
bool ToneUnitEq(WORD p, WORD w) {
    const BYTE pc = p & 0xFF, wc = w & 0xFF;
    if (pc != '?' && pc != wc)
        return false;
    const int pt = p >> 8, wt = w >> 8;
    return pt == 0 || ToneFits(static_cast<BYTE>(pt - 1), static_cast<BYTE>(wt ? wt - 1 : 0));
}

} // namespace

// ---- Block words ----

void CKTNormalSearch::ForEachBlockWord(BYTE lang, const std::function<bool(int, BYTE*, int)>& f) {
    const tagCurBlock& cur = m_Index.Block;
    const tagIndexInfo& h = m_Index.WalkHeader();
    if (cur.wBlock == 0xFFFF)
        return;
    const BYTE* buf = cur.Bytes.data();
    const int c = cur.bLastWord;
    const int w = CKTSearchComm::IdsGetPackWordLen(&h);
    tagBlkWordOff offs[kMaxBlockWords];
    CKTSearchComm::GetBlkY_OffsetInfo(buf, c, offs, h.bExtension, w);
    const DWORD codes = static_cast<DWORD>(GetListStrNibOff(c, &h));
    const bool latin = lang == 1 || lang == 9 || lang == 16;
    const WordScript script = latin       ? WordScript::Latin
                              : lang == 5 ? WordScript::Kanji
                                          : WordScript::Kana;
    const int cb = latin ? 1 : 2;
    BYTE text[kWordRoom + 4] = {};
    int len = 0;
    for (int k = 0; k <= c; ++k) {
        if (k == 0 || offs[k].bKeep != kKeepSame) {
            len = std::min(len, k == 0 ? 0 : offs[k].bKeep * cb);
            WORD cursor = static_cast<WORD>(codes + offs[k].wOffset);
            len = DecodeChars(buf, &cursor, script, -1, text, len, kWordRoom);
        }
        text[len] = 0;
        const int stored = h.bExtension ? IdsGetSearLen(buf, static_cast<WORD>(k), w) : len / cb;
        if (!f(k, text, stored))
            return;
    }
}

// ---- Word tests ----

WORD CKTNormalSearch::IdsGetSearLen(const BYTE* lengths, WORD offset, int width) {
    if (width == 2)
        return lengths[offset];
    return static_cast<WORD>(
        CKTSearchComm::GetNibbleDataEx(lengths, DWORD(offset) * DWORD(width), width));
}

int CKTNormalSearch::StrMatch(const BYTE* pattern, const BYTE* word) {
    return MatchOne(Units(pattern), Units(word), ByteEq) ? 0 : -1;
}

int CKTNormalSearch::StrMatchEx(const BYTE* pattern, const BYTE* word) {
    return MatchMany(Units(pattern), Units(word), ByteEq) ? 0 : -1;
}

int CKTNormalSearch::PinyinStrMatch(const BYTE* pattern, const BYTE* word) {
    std::vector<BYTE> pt, wt;
    std::vector<WORD> pl, wl;
    SplitTones(pattern, &pt, &pl);
    SplitTones(word, &wt, &wl);
    if (!MatchOne(pl, wl, ByteEq))
        return -1;
    // Tones position by position: from the start up to a '*', then from the end.
    const BYTE* star =
        reinterpret_cast<const BYTE*>(std::strchr(reinterpret_cast<const char*>(pattern), '*'));
    std::size_t headTones = 0;
    for (const BYTE* p = pattern; *p && p != star; ++p)
        headTones += *p >= '0' && *p <= '9';
    for (std::size_t k = 0; k < headTones && k < pt.size(); ++k)
        if (k >= wt.size() || !ToneFits(pt[k], wt[k]))
            return -1;
    for (std::size_t k = 0; k + headTones < pt.size(); ++k) {
        const BYTE t = pt[pt.size() - 1 - k];
        if (k >= wt.size() || !ToneFits(t, wt[wt.size() - 1 - k]))
            return -1;
    }
    return 0;
}

int CKTNormalSearch::PinyinStrMatchEx(const BYTE* pattern, const BYTE* word) {
    const bool lead = TonesLead(word) || TonesLead(pattern);
    return MatchMany(TonedUnits(pattern, lead), TonedUnits(word, lead), ToneUnitEq) ? 0 : -1;
}

const BYTE* CKTNormalSearch::PinyinStrStr(const BYTE* text, const BYTE* key) {
    const bool lead = TonesLead(text) || TonesLead(key);
    std::vector<std::size_t> starts;
    const std::vector<WORD> t = TonedUnits(text, lead, &starts);
    const std::vector<WORD> k = TonedUnits(key, lead);
    for (std::size_t at = 0; at + k.size() <= t.size(); ++at)
        if (SegmentAt(t, at, k.data(), k.size(), ToneUnitEq))
            return text + (at < starts.size() ? starts[at] : Len(text));
    return nullptr;
}

int CKTNormalSearch::ParseSpCode(BYTE* text, int mode) {
    if (!std::strchr(reinterpret_cast<char*>(text), ':'))
        return 0;
    std::size_t n = Len(text), o = 0;
    std::vector<bool> drop(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] != ':')
            continue;
        drop[i] = true;
        for (std::size_t k = 1; k <= 2; ++k) {
            if (mode == 1 && i + k < n)
                drop[i + k] = true;
            if (mode != 1 && i >= k)
                drop[i - k] = true;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!drop[i])
            text[o++] = text[i];
    text[o] = 0;
    return 1;
}

// ---- Block tests ----

void CKTNormalSearch::AddMatch(int k) {
    tagNormalWalk& w = m_Index.Walk;
    if (w.nMatchLast + 1 < KT_MATCH_ROOM)
        w.bMatch[++w.nMatchLast] = static_cast<BYTE>(k);
}

int CKTNormalSearch::IdsSetMatMsgToCurBlk() {
    tagNormalWalk& w = m_Index.Walk;
    w.nMatchLast = w.nMatchCursor = -1;
    const BYTE lang = m_Index.Request.bInputLang;
    int r = -1;
    if (lang == 1 || lang == 9 || lang == 16)
        r = IdsEngGetCurBlkMatMsg();
    else if (lang == 5)
        r = IdsKanjiGetCurBlkMatMsg();
    else
        r = IdsJapGetCurBlkMatMsg();
    if (r != 0 || w.nMatchLast < 0) {
        SetBlkNoMask(m_Index.wCurBlock, 0);
        w.nMatchLast = w.nMatchCursor = -1;
        return -1;
    }
    return 0;
}

int CKTNormalSearch::EngBlkGetWord() {
    const tagNormalSearchInfo& r = m_Index.Request;
    const bool pinyin = r.bInputLang == 9;
    int n = m_Index.nInputLen;
    // A '*' of the text, up to its end mark: a reused request keeps older bytes after it.
    const std::size_t inLen = strnlen(reinterpret_cast<const char*>(r.bInput), sizeof r.bInput);
    if (!std::memchr(r.bInput, '*', inLen) || (r.bInputLang == 16 && m_Index.bMatchMode == 2))
        --n;
    if (pinyin)
        n *= 2;
    BYTE pattern[sizeof m_Index.bWorkInput];
    std::memcpy(pattern, m_Index.bWorkInput, sizeof pattern);
    pattern[sizeof pattern - 1] = 0;
    if (m_bMoreStars)
        CDataCommon::StrReverse(pattern);
    ForEachBlockWord(1, [&](int k, BYTE* text, int stored) {
        if (stored <= n)
            return true;
        int fit;
        if (m_bMoreStars) {
            BYTE rev[kWordRoom + 4];
            std::memcpy(rev, text, Len(text) + 1);
            CDataCommon::StrReverse(rev);
            fit = pinyin ? PinyinStrMatchEx(pattern, rev) : StrMatchEx(pattern, rev);
        } else {
            fit = pinyin ? PinyinStrMatch(pattern, text) : StrMatch(pattern, text);
        }
        if (fit == 0)
            AddMatch(k);
        return true;
    });
    return 0;
}

int CKTNormalSearch::IdsEngGetCurBlkMatMsg() {
    tagNormalWalk& w = m_Index.Walk;
    const tagNormalSearchInfo& r = m_Index.Request;
    const bool pinyin = r.bInputLang == 9;
    const int n = m_Index.nInputLen * (pinyin ? 2 : 1);
    switch (m_Index.bMatchMode) {
    case 0: // the browse from the nearest word lists every word
        ForEachBlockWord(1, [&](int k, BYTE*, int) {
            AddMatch(k);
            return true;
        });
        break;
    case 2:
    case 6:
    case 16:
        EngBlkGetWord();
        break;
    case 4: {
        const bool all = r.wSearchNo == 33;
        const bool ordered = r.bSearchKind == 21 && !pinyin && m_Index.WalkHeader().wKind != 29;
        ForEachBlockWord(1, [&](int k, BYTE* text, int stored) {
            if (!all && stored != n)
                return true;
            if (ordered && std::strcmp(reinterpret_cast<char*>(text),
                                       reinterpret_cast<char*>(m_Index.bWorkInput)) > 0)
                return false;
            const int fit = pinyin ? PinyinStrMatch(m_Index.bWorkInput, text)
                                   : StrMatch(m_Index.bWorkInput, text);
            if (fit == 0)
                AddMatch(k);
            return true;
        });
        break;
    }
    case 10:
    case 12:
        ForEachBlockWord(1, [&](int k, BYTE*, int stored) {
            if (m_Index.bMatchMode == 10 ? stored > n : stored == n)
                AddMatch(k);
            return true;
        });
        break;
    default:
        break;
    }
    return w.nMatchLast >= 0 ? 0 : -1;
}

int CKTNormalSearch::IdsJapGetCurBlkMatMsg() {
    tagNormalWalk& w = m_Index.Walk;
    const tagNormalSearchInfo& r = m_Index.Request;
    const int n = m_Index.nInputLen;
    // Several '*' are matched on the reversed strings.
    m_Index.bReverse = m_bMoreStars;
    switch (m_Index.bMatchMode) {
    case 0:
        ForEachBlockWord(4, [&](int k, BYTE*, int) {
            AddMatch(k);
            return true;
        });
        break;
    case 2:
    case 6:
    case 16:
        m_Index.Matches.clear();
        JapBlkGetWord();
        for (DWORD k : m_Index.Matches)
            AddMatch(static_cast<int>(k));
        break;
    case 4:
        ForEachBlockWord(4, [&](int k, BYTE* text, int stored) {
            if (stored == n && JpStrMatch(m_Index.bWorkInput, text) == 0)
                AddMatch(k);
            return true;
        });
        break;
    case 10:
    case 12:
        ForEachBlockWord(4, [&](int k, BYTE*, int stored) {
            const bool ok = m_Index.bMatchMode == 12 ? stored == n
                            : r.bSearchKind == 20    ? stored >= n
                                                     : stored > n;
            if (ok)
                AddMatch(k);
            return true;
        });
        break;
    default:
        break;
    }
    return w.nMatchLast >= 0 ? 0 : -1;
}

void CKTNormalSearch::GetSearchKey(WORD offset, BYTE* key) {
    const BYTE lang = m_Index.Request.bInputLang;
    key[0] = 0;
    if (lang == 1 || lang == 9 || lang == 16) {
        OneEngGetWord(0xFFFF, offset, key);
        return;
    }
    if (lang == 5) {
        OneKanjiGetWord(0xFFFF, offset, key);
        return;
    }
    const tagCurBlock& cur = m_Index.Block;
    const bool user = m_pProject && m_pProject->IsUserCustomDictID(m_Index.Request.wDictID);
    if (!user && m_Index.Header.bMultiIndex && cur.wBlock != 0xFFFF) {
        // A word of a multi-dictionary index is keyed by its run: every member takes the word
        // of the block's search number whose run base is the word's, so the merge never puts
        // another source's word between the dictionaries that share one word.
        const DWORD base = GetMulSearchBase(cur.dwFirstSearNo + offset);
        const DWORD s = base == 0xFFFFFFFF ? base : GetSearNoByBase(base);
        if (s != 0xFFFFFFFF && s >= cur.dwFirstSearNo && s - cur.dwFirstSearNo <= cur.bLastWord)
            offset = static_cast<WORD>(s - cur.dwFirstSearNo);
    }
    OneJapGetWord(0xFFFF, offset, key);
}
