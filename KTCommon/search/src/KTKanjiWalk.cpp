// CKTNormalSearch: the headword search over a kanji index (input language 5).
//
// Kanji input is double-byte Shift-JIS with the full-width wildcards '＊'
// (0x81 0x96) and '？' (0x81 0x48); the index's keys and words are the
// characters' bytes. The block range: with the extension flag and a postfix
// after the input's last '？', the blocks of the words ending in it (postfix
// table, else the reverse index, whose records are sorted by the words
// reversed character by character); otherwise every block. The prefix then
// narrows the range as for the other languages.
//
// Block test: a plain input lists the words that begin with it; an input with
// '＊' is matched on the reversed input and word (several '＊' like
// StrMatchEx); an input of '？' marks lists the words of its length.
#include "KTApi/DataCommon.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTNormalSearch.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace kt::hwindex;

namespace {

using ktsearch::Len;

constexpr BYTE kFullLead = 0x81;
constexpr BYTE kFullStar = 0x96;
constexpr BYTE kFullQuestion = 0x48;

bool HasFullStar(const BYTE* s, std::size_t room) {
    for (std::size_t i = 0; i + 1 < room && s[i]; i += (s[i] >= 0x80 && s[i + 1]) ? 2 : 1)
        if (s[i] == kFullLead && s[i + 1] == kFullStar)
            return true;
    return false;
}

/// The text reversed by characters (two bytes each), into out.
void ReverseChars(const BYTE* s, BYTE* out) {
    std::memcpy(out, s, Len(s) + 1);
    CDataCommon::DByteFullStrRev(out);
}

} // namespace

int CKTNormalSearch::KanjiStrMatchEx(const BYTE* pattern, const BYTE* word) {
    // The full-width wildcards become the 8-bit ones of StrMatchEx; lengths count characters.
    auto narrow = [](const BYTE* s, std::string& out) {
        for (std::size_t i = 0; s[i];) {
            if (s[i] == kFullLead && (s[i + 1] == kFullStar || s[i + 1] == kFullQuestion)) {
                out.push_back(s[i + 1] == kFullStar ? '*' : '?');
                i += 2;
            } else if (s[i] >= 0x80 && s[i + 1]) {
                out.append(reinterpret_cast<const char*>(s + i), 2);
                i += 2;
            } else {
                out.push_back(static_cast<char>(s[i++]));
            }
        }
    };
    std::string p, w;
    narrow(pattern, p);
    narrow(word, w);
    return StrMatchEx(reinterpret_cast<const BYTE*>(p.c_str()),
                      reinterpret_cast<const BYTE*>(w.c_str()));
}

int CKTNormalSearch::chnSetBlkRange() {
    tagNormalWalk& w = m_Index.Walk;
    const tagIndexInfo& h = m_Index.WalkHeader();
    ResetBlkNo(0);
    w.wFirstBlock = w.wLastBlock = 0;
    if (h.wBlockCount == 0)
        return 1;
    const BYTE mode = m_Index.bMatchMode;
    if (mode == 2 || mode == 4 || mode == 6) {
        // The postfix's part after its last full-width '?'.
        const BYTE* seg = m_Postfix;
        for (std::size_t i = 0; m_Postfix[i] && m_Postfix[i + 1]; i += 2)
            if (m_Postfix[i] == kFullLead && m_Postfix[i + 1] == kFullQuestion)
                seg = m_Postfix + i + 2;
        BYTE segment[sizeof m_Postfix];
        std::memcpy(segment, seg, Len(seg) + 1);
        if (h.bExtension && segment[0]) {
            IdsKanjiSetByRevIdx(segment);
        } else {
            SetBlkNoGroupMask(0xFF, 0, LastIndexBlock());
            RangeFromMask();
        }
        FilterBlkByPrefix();
        return 1;
    }
    if (mode == 10 || mode == 12 || mode == 16) {
        SetBlkNoGroupMask(0xFF, 0, LastIndexBlock());
        RangeFromMask();
    }
    return 1;
}

int CKTNormalSearch::IdsKanjiSetByRevIdx(BYTE* text) {
    if (KanjiGetBlknoMaskByPostfix(text, &m_Index))
        return 1;
    BYTE rev[kWordRoom + 8];
    ReverseChars(text, rev);
    MarkByReverseKey(std::string(reinterpret_cast<const char*>(rev)), 5, 0xFF);
    return 1;
}

int CKTNormalSearch::KanjiBlkGetWord() {
    const tagNormalSearchInfo& r = m_Index.Request;
    const bool star = HasFullStar(r.bInput, sizeof r.bInput);
    const int n = m_Index.nInputLen - (star ? 0 : 1);
    const bool ext = m_Index.WalkHeader().bExtension != 0;
    // A plain input: the words that begin with it.
    std::size_t inLen = 0;
    while (inLen + 1 < sizeof r.bInput && r.bInput[inLen])
        ++inLen;
    BYTE revPattern[sizeof m_Index.bWorkInput];
    ReverseChars(m_Index.bWorkInput, revPattern);
    ForEachBlockWord(5, [&](int k, BYTE* text, int stored) {
        if (ext && stored <= n)
            return true;
        bool fit;
        if (!star) {
            fit = std::memcmp(text, r.bInput, inLen) == 0 && Len(text) >= inLen;
        } else {
            BYTE rev[kWordRoom + 8];
            ReverseChars(text, rev);
            fit = KanjiStrMatchEx(revPattern, rev) == 0;
        }
        if (fit)
            AddMatch(k);
        return true;
    });
    return 0;
}

int CKTNormalSearch::IdsKanjiGetCurBlkMatMsg() {
    tagNormalWalk& w = m_Index.Walk;
    const tagNormalSearchInfo& r = m_Index.Request;
    const int n = m_Index.nInputLen;
    const bool ext = m_Index.WalkHeader().bExtension != 0;
    auto length = [&](BYTE* text, int stored) {
        return ext ? stored : CDataCommon::DByteFullStrLen(text);
    };
    switch (m_Index.bMatchMode) {
    case 0: // the browse from the nearest word lists every word
        ForEachBlockWord(5, [&](int k, BYTE*, int) {
            AddMatch(k);
            return true;
        });
        break;
    case 2:
    case 6:
    case 16:
        KanjiBlkGetWord();
        break;
    case 4: {
        BYTE revPattern[sizeof m_Index.bWorkInput];
        ReverseChars(m_Index.bWorkInput, revPattern);
        const std::size_t units = Len(m_Index.bWorkInput);
        ForEachBlockWord(5, [&](int k, BYTE* text, int stored) {
            if (r.wSearchNo != 33 && ext && stored != n)
                return true;
            if (Len(text) != units)
                return true;
            BYTE rev[kWordRoom + 8];
            ReverseChars(text, rev);
            if (KanjiStrMatchEx(revPattern, rev) == 0)
                AddMatch(k);
            return true;
        });
        break;
    }
    case 10:
    case 12:
        ForEachBlockWord(5, [&](int k, BYTE* text, int stored) {
            const int l = length(text, stored);
            if (m_Index.bMatchMode == 10 ? l > n : l == n)
                AddMatch(k);
            return true;
        });
        break;
    default:
        break;
    }
    return w.nMatchLast >= 0 ? 0 : -1;
}
