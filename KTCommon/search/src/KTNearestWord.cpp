// CKTNormalSearch: nearest-word positioning, the start of a walk in match
// mode 0 (a browse of the whole index from the word nearest to the input).
//
// Every block of the index is marked, and every word of a decoded block is in
// its match list. The walk starts at the word nearest to the input:
//   1. The key tables give the block where the input would stand; the walk
//      starts one block earlier (the key tables name a block by its first key,
//      so the input may sort before that block's first word).
//   2. Blocks are decoded from there until one holds a word not below the
//      input in the index's order (Latin: letters A-Z, then bytes; pinyin:
//      `CDataCommon::PinyinStrCmp`; kanji: bytes; kana: comparison codes of
//      the reading, then bytes, word by word in `IdsJapBlkSearch`). That word and the one before it
//      (which may be the previous block's last word) are the two candidates; when every word is
//      below the input, the index's last word is the only one.
//   3. `GetNearMatchWordNo` takes the candidate sharing the longer start with
//      the input (`EngGetMatchLen`: characters equal from the start, pinyin
//      tone digits removed; kanji by double-byte characters; kana by
//      `GetMatchLen` with every attribute, the long-vowel mark equal only to
//      itself),
//      on equal length the word below the input.
// The match cursor is left just before the chosen word, so the first record
// the walk delivers is that word; the words before it are reached backwards.
#include "KTApi/DataCommon.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTNormalSearch.h"
#include "KTCommon/KTWordCodes.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace kt::hwindex;

namespace {

using ktsearch::Len;

int RawByteCmp(const BYTE* a, const BYTE* b) {
    return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

/// The words of the loaded block, decoded in order.
using TBlockWords = std::vector<std::vector<BYTE>>;

} // namespace

int CKTNormalSearch::NearCompare(const BYTE* word, const BYTE* input) {
    const BYTE lang = m_Index.Request.bInputLang;
    if (lang == 9)
        return CDataCommon::PinyinStrCmp(word, input);
    if (KTIsLatinLang(lang)) {
        const std::string a = KTLatinLetters(word), b = KTLatinLetters(input);
        const int c = std::strcmp(a.c_str(), b.c_str());
        return c ? c : RawByteCmp(word, input);
    }
    if (lang == 5)
        return RawByteCmp(word, input);
    // Kana: by comparison codes (the reading), then by bytes, as the index is sorted.
    BYTE a[kWordRoom + 8] = {}, b[kWordRoom + 8] = {}, ka[kWordRoom + 8] = {},
                       kb[kWordRoom + 8] = {};
    std::memcpy(a, word, std::min<std::size_t>(Len(word), kWordRoom));
    std::memcpy(b, input, std::min<std::size_t>(Len(input), kWordRoom));
    CDataCommon::GetStrCompCode(a, ka);
    CDataCommon::GetStrCompCode(b, kb);
    const int c = RawByteCmp(ka, kb);
    return c ? c : RawByteCmp(word, input);
}

int CKTNormalSearch::EngGetMatchLen(const BYTE* word, const BYTE* input) {
    BYTE a[kWordRoom + 8] = {}, b[kWordRoom + 8] = {};
    std::memcpy(a, word, std::min<std::size_t>(Len(word), kWordRoom));
    std::memcpy(b, input, std::min<std::size_t>(Len(input), kWordRoom));
    if (m_Index.Request.bInputLang == 9) {
        CDataCommon::RemovePinyin(a);
        CDataCommon::RemovePinyin(b);
    }
    int n = 0;
    while (a[n] && a[n] == b[n])
        ++n;
    return n;
}

int CKTNormalSearch::NearMatchLen(const BYTE* word, const BYTE* input) {
    const BYTE lang = m_Index.Request.bInputLang;
    if (KTIsLatinLang(lang))
        return EngGetMatchLen(word, input);
    if (lang == 5) {
        int n = 0;
        while (word[n] && word[n + 1] && word[n] == input[n] && word[n + 1] == input[n + 1])
            n += 2;
        return n / 2;
    }
    return GetMatchLen(word, input, 0);
}

int CKTNormalSearch::IdsJapBlkSearch(const BYTE* input) {
    int found = -1;
    ForEachBlockWord(4, [&](int k, BYTE* text, int) {
        if (NearCompare(text, input) >= 0) {
            found = k;
            return false;
        }
        return true;
    });
    return found;
}

int CKTNormalSearch::SetMatchInfo() {
    tagNormalWalk& w = m_Index.Walk;
    const BYTE* input = m_Index.bWorkInput;
    const BYTE lang = m_Index.Request.bInputLang;
    const bool kana = !KTIsLatinLang(lang) && lang != 5;
    WORD start = w.wFirstBlock;
    if (input[0]) {
        const DWORD range = KeyBlockRange(input, kWordRoom);
        if (range != 0xFFFFFFFF) {
            const WORD low = static_cast<WORD>(range & 0xFFFF);
            start = low > 0 ? static_cast<WORD>(low - 1) : WORD(0);
        }
    }
    start = std::clamp(start, w.wFirstBlock, w.wLastBlock);
    for (DWORD b = start; b <= w.wLastBlock; ++b) {
        m_Index.wCurBlock = static_cast<WORD>(b);
        if (IdsSetCurBlkMsg() != 1)
            continue;
        int k = -1;
        if (kana) {
            k = IdsJapBlkSearch(input);
        } else {
            ForEachBlockWord(lang == 5 ? 5 : 1, [&](int i, BYTE* text, int) {
                if (NearCompare(text, input) < 0)
                    return true;
                k = i;
                return false;
            });
        }
        if (k >= 0) {
            GetNearMatchWordNo(static_cast<WORD>(k));
            return 1;
        }
    }
    // Every word sorts below the input: the index's last word.
    m_Index.wCurBlock = w.wLastBlock;
    if (IdsSetCurBlkMsg() != 1)
        return 0;
    GetNearMatchWordNo(static_cast<WORD>(m_Index.Block.bLastWord + 1));
    return 1;
}

int CKTNormalSearch::EngSetMatchInfo() {
    return SetMatchInfo();
}

int CKTNormalSearch::KanjiSetMatchInfo() {
    return SetMatchInfo();
}

int CKTNormalSearch::JapSetMatchInfo() {
    return SetMatchInfo();
}

WORD CKTNormalSearch::JapGetNearestWordNo(WORD n) {
    return GetNearMatchWordNo(n);
}

WORD CKTNormalSearch::GetNearMatchWordNo(WORD n) {
    tagNormalWalk& w = m_Index.Walk;
    const BYTE lang = m_Index.Request.bInputLang;
    const BYTE script = KTIsLatinLang(lang) ? 1 : lang == 5 ? 5 : 4;
    const BYTE* input = m_Index.bWorkInput;
    auto words = [&](TBlockWords& out) {
        out.clear();
        ForEachBlockWord(script, [&](int, BYTE* text, int) {
            out.emplace_back(text, text + Len(text) + 1);
            return true;
        });
    };
    TBlockWords cur;
    words(cur);
    const WORD block = m_Index.Block.wBlock;
    if (block == 0xFFFF || cur.empty())
        return 0xFFFF;
    // The word not below the input (none past the block's end) and the word before it.
    struct TCand {
        WORD block;
        int offset;
        std::vector<BYTE> text;
    };
    std::vector<TCand> cands;
    if (n > 0)
        cands.push_back({block, std::min<int>(n, int(cur.size())) - 1,
                         cur[static_cast<std::size_t>(std::min<int>(n, int(cur.size())) - 1)]});
    else if (block > w.wFirstBlock) {
        m_Index.wCurBlock = static_cast<WORD>(block - 1);
        TBlockWords prev;
        if (IdsSetCurBlkMsg() == 1) {
            words(prev);
            if (!prev.empty())
                cands.push_back({static_cast<WORD>(block - 1), int(prev.size()) - 1, prev.back()});
        }
    }
    if (n < cur.size())
        cands.push_back({block, n, cur[n]});
    if (cands.empty())
        return 0xFFFF;
    // The longer common start wins; on equal length the word below the input (listed first).
    const TCand* best = &cands[0];
    if (cands.size() == 2 &&
        NearMatchLen(cands[1].text.data(), input) > NearMatchLen(cands[0].text.data(), input))
        best = &cands[1];
    const WORD chosen = static_cast<WORD>(best->offset);
    m_Index.wCurBlock = best->block;
    if (IdsForwardSearch(1) != 0 || m_Index.wCurBlock != best->block)
        return 0xFFFF;
    // Every word is listed in match mode 0: the list place is the word's offset.
    w.nMatchCursor = static_cast<int>(chosen) - 1;
    return chosen;
}
