// Test helpers of the headword search walk: generated Latin and kana word
// lists, an index built from them, a brute-force filter of the words that
// fit an input (the oracle, written from the wildcard rules independently of
// the search), and paging through a search's results forward and back.
#pragma once

#include "KTCommon/KTNormalSearch.h"
#include "KTApi/DataCommon.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "tools/IndexBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace hwsearch {

using tools::dictbuild::TBuiltIndex;
using tools::dictbuild::THeadword;
using tools::dictbuild::THeadwordIndexShape;

/// 2,000 Latin headwords (upper-case): a long run beginning with "AB" that spans many blocks,
/// words ending in "ING", three-letter words, words with spaces, hyphens and apostrophes, and
/// random words.
inline std::vector<std::string> LatinHeadwords(std::size_t n = 2000, std::uint32_t seed = 11) {
    std::mt19937 rng(seed);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZAEIOUSTNRL";
    auto word = [&](int len) {
        std::string w;
        for (int i = 0; i < len; ++i)
            w += letters[rng() % letters.size()];
        return w;
    };
    std::set<std::string> seen;
    std::vector<std::string> out;
    auto join = [](std::string a, const std::string& b, const std::string& c = "") {
        a += b;
        a += c;
        return a;
    };
    auto put = [&](const std::string& w) {
        if (!w.empty() && seen.insert(w).second)
            out.push_back(w);
    };
    put("AB");
    put("ABC");
    put("ING");
    while (out.size() < n) {
        const int r = static_cast<int>(rng() % 20);
        if (r < 5)
            put(join("AB", word(static_cast<int>(rng() % 9))));
        else if (r < 7)
            put(word(1 + static_cast<int>(rng() % 6)) + "ING");
        else if (r < 9)
            put(word(3));
        else if (r < 10)
            put(join("A", word(1), "C"));
        else if (r < 11)
            put(word(2) + (rng() % 2 ? " " : "-") + word(3) + (rng() % 3 ? "" : "'S"));
        else
            put(word(1 + static_cast<int>(rng() % 10)));
    }
    return out;
}

/// The katakana of a hiragana 0x829F-0x82DD (the same sound).
inline WORD Katakana(WORD hira) {
    const WORD k = static_cast<WORD>(hira - 0x829F + 0x8340);
    return k >= 0x837F ? static_cast<WORD>(k + 1) : k;
}

/// Kana headwords (Shift-JIS): hiragana and katakana from a narrow range so that starts are
/// shared, some with the long-vowel mark.
inline std::vector<std::string> KanaHeadwords(std::size_t n = 600, std::uint32_t seed = 12) {
    std::mt19937 rng(seed);
    std::set<std::string> seen;
    std::vector<std::string> out;
    auto put = [](std::string& s, WORD c) {
        s.push_back(static_cast<char>(c >> 8));
        s.push_back(static_cast<char>(c & 0xFF));
    };
    while (out.size() < n) {
        std::string w;
        const int len = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < len; ++i) {
            if (i > 0 && rng() % 9 == 0) {
                put(w, 0x815B);
                continue;
            }
            const WORD hira = static_cast<WORD>(0x82A0 + 2 * (rng() % 10)); // a i u e o ka ki ...
            put(w, rng() % 4 == 0 ? Katakana(hira) : hira);
        }
        if (seen.insert(w).second)
            out.push_back(w);
    }
    return out;
}

/// Kanji headwords (Shift-JIS double-byte codes): a few dozen kanji so that starts and endings
/// are shared, with some hiragana.
inline std::vector<std::string> KanjiHeadwords(std::size_t n = 600, std::uint32_t seed = 13) {
    std::mt19937 rng(seed);
    std::set<std::string> seen;
    std::vector<std::string> out;
    while (out.size() < n) {
        std::string w;
        const int len = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < len; ++i) {
            const WORD c = rng() % 6 == 0 ? static_cast<WORD>(0x82A0 + rng() % 20)
                                          : static_cast<WORD>(0x8890 + rng() % 40);
            w.push_back(static_cast<char>(c >> 8));
            w.push_back(static_cast<char>(c & 0xFF));
        }
        if (seen.insert(w).second)
            out.push_back(w);
    }
    return out;
}

/// The index shape the searches are tested on: extension flag (length tables, reverse
/// index), mark and length records.
inline THeadwordIndexShape SearchShape(bool kana, bool kanji = false) {
    THeadwordIndexShape s;
    s.bKana = kana;
    s.wKind = kana ? 1 : 0;
    s.bExtension = true;
    s.wGroupLength = 128;
    s.bPriKeyLen = 3;
    s.bSecKeyLen = 6;
    s.bNumWidth = 3;
    s.bFrontMarks = 4;
    s.bBackMarks = 4;
    s.bLengthBits = 32;
    if (kanji) { // key lengths in bytes, two a character; no mark or length records
        s.bKanji = true;
        s.wKind = kt::hwindex::kKindKanji;
        s.bPriKeyLen = 4;
        s.bSecKeyLen = 8;
        s.bFrontMarks = s.bBackMarks = s.bLengthBits = 0;
    }
    return s;
}

/// Builds the index of `words` (entry number = place in the list); false on a builder error.
inline bool BuildSearchIndex(const std::vector<std::string>& words, const THeadwordIndexShape& s,
                             TBuiltIndex& out, std::vector<std::uint8_t>& container) {
    std::vector<THeadword> hw;
    for (std::size_t i = 0; i < words.size(); ++i)
        hw.push_back({words[i], static_cast<std::uint32_t>(i), 0, 0, false});
    std::string error;
    if (!tools::dictbuild::BuildHeadwordIndex(s, hw, out, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    container = tools::dictbuild::BuildIndexContainer({{s.wKind, out.bytes}}, s.bNumWidth);
    return true;
}

// ---- The oracle ----

/// Scripts of the oracle.
inline constexpr int kLatin = 0, kKana = 1, kKanji = 2;

/// Characters of a word: bytes (Latin), reading keys (kana; the long-vowel mark only equals
/// itself) or double-byte codes (kanji, with the full-width wildcards).
inline std::vector<int> Chars(const std::string& w, int script) {
    std::vector<int> out;
    for (std::size_t i = 0; i < w.size();) {
        const BYTE c = static_cast<BYTE>(w[i]);
        if (script != kLatin && c >= 0x80 && i + 1 < w.size()) {
            const WORD code = static_cast<WORD>(c << 8 | static_cast<BYTE>(w[i + 1]));
            if (script == kKanji)
                out.push_back(code == 0x8196 ? -2 : code == 0x8148 ? -1 : code);
            else
                out.push_back(code == 0x815B ? 0x10000 : CDataCommon::GetJpnCmpCode(code));
            i += 2;
        } else {
            out.push_back(c == '?' ? -1 : c == '*' ? -2 : c);
            ++i;
        }
    }
    return out;
}

/// Whether a word fits the typed input, both as Chars gives them: a plain input is a prefix;
/// '?' is one character; a typed '*' is at least one character (a search over all placements).
inline bool FitsChars(const std::vector<int>& p, const std::vector<int>& w) {
    if (std::find_if(p.begin(), p.end(), [](int c) { return c == -1 || c == -2; }) == p.end())
        return w.size() >= p.size() && std::equal(p.begin(), p.end(), w.begin());
    // fit[i][j] (row i of w.size() + 1): pattern from i matches word from j. An input with
    // '?' and no '*' fits words of exactly its length.
    const std::size_t row = w.size() + 1;
    std::vector<char> fit((p.size() + 1) * row, 0);
    const auto at = [&](std::size_t i, std::size_t j) -> char& { return fit[i * row + j]; };
    at(p.size(), w.size()) = 1;
    for (std::size_t i = p.size(); i-- > 0;)
        for (std::size_t j = w.size() + 1; j-- > 0;) {
            if (p[i] == -2) // one or more
                for (std::size_t k = j + 1; k <= w.size() && !at(i, j); ++k)
                    at(i, j) = at(i + 1, k);
            else if (j < w.size() && (p[i] == -1 || p[i] == w[j]))
                at(i, j) = at(i + 1, j + 1);
        }
    return at(0, 0);
}

/// Whether `word` fits the typed input (FitsChars).
inline bool Fits(const std::string& input, const std::string& word, int script) {
    return FitsChars(Chars(input, script), Chars(word, script));
}

/// The search numbers of the words that fit, in index order.
inline std::vector<DWORD> Expected(const TBuiltIndex& b, const std::string& input, int script) {
    std::vector<DWORD> out;
    const std::vector<int> typed = Chars(input, script);
    for (DWORD s = 0; s < b.words.size(); ++s)
        if (FitsChars(typed, Chars(b.words[s], script)))
            out.push_back(s);
    return out;
}

// ---- The merge oracle of multi-dictionary lists ----

/// One fitting word of one source of a merged list.
struct TMergeItem {
    std::string word;  // as stored (Latin: upper-case)
    int rank;          // the source's place in the merge order
    std::size_t place; // its place inside the source (index order of equal words)
    WORD dict;
    DWORD entry;
    DWORD number;  // search number in its source
    WORD line = 0; // the line of the entry it points at
};

/// Appends (dictionary, entry) to a merged list unless one of its last 247 records (the
/// merge's position table, paged forward) lists that entry already; false for such a repeat.
inline bool AppendOnce(std::vector<std::pair<WORD, DWORD>>& list, std::pair<WORD, DWORD> key) {
    const auto from = list.size() > 247 ? list.end() - 247 : list.begin();
    if (std::find(from, list.end(), key) != list.end())
        return false;
    list.push_back(key);
    return true;
}

/// The brute-force merge of Latin sources: sorted by the index collation (letters A-Z, then
/// the word), then by source rank, then by place; (dictionary, entry) of each in order. A line
/// of an entry that one of the last 247 records listed already (the merge's position table,
/// paged forward) is a repeat and left out; `repeats` counts them.
inline std::vector<std::pair<WORD, DWORD>> MergeLatin(std::vector<TMergeItem> items,
                                                      std::size_t* repeats = nullptr) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < items.size(); ++i)
        keys.push_back({tools::dictbuild::LatinIndexKey(items[i].word), i});
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const TMergeItem &x = items[a.second], &y = items[b.second];
        return std::tie(a.first, x.word, x.rank, x.place) <
               std::tie(b.first, y.word, y.rank, y.place);
    });
    std::vector<std::pair<WORD, DWORD>> out;
    std::vector<std::tuple<WORD, DWORD, WORD>> lines; // (dictionary, entry, line) of each
    std::size_t dropped = 0;
    for (const auto& k : keys) {
        const TMergeItem& it = items[k.second];
        const std::tuple<WORD, DWORD, WORD> line{it.dict, it.entry, it.line};
        const auto from = lines.size() > 247 ? lines.end() - 247 : lines.begin();
        if (std::find(from, lines.end(), line) != lines.end()) {
            ++dropped;
            continue;
        }
        lines.push_back(line);
        out.push_back({it.dict, it.entry});
    }
    if (repeats)
        *repeats = dropped;
    return out;
}

// ---- Paging ----

inline tagNormalSearchInfo Request(WORD dictID, BYTE lang, const std::string& input,
                                   BYTE kind = 19) {
    tagNormalSearchInfo r{};
    r.wDictID = dictID;
    r.bSearchKind = kind;
    r.bInputLang = lang;
    r.dwClassFilter = 0xFFFFFFFF;
    r.wMenuNo = 0xFFFF;
    r.wSearchNo = lang == 5 ? kt::hwindex::kKindKanji : 0xFFFF;
    r.wInflectSearchNo = 0xFFFF;
    std::copy(input.begin(), input.begin() + std::min<std::size_t>(input.size(), 499), r.bInput);
    return r;
}

/// Every record, fetched one at a time from the start as the list model does.
inline std::vector<tagEntryInfo> PageForward(CKTSearch& s) {
    std::vector<tagEntryInfo> out;
    tagEntryInfo cur;
    KTEntryInfoSetNull(&cur);
    tagEntryInfo rec;
    while (out.size() < 100000 && s.GetNextRecord(&rec, &cur, 1) == 1) {
        out.push_back(rec);
        cur = rec;
    }
    return out;
}

/// Every record before `last`, fetched one at a time, nearest first.
inline std::vector<tagEntryInfo> PageBackward(CKTSearch& s, const tagEntryInfo& last) {
    std::vector<tagEntryInfo> out;
    tagEntryInfo cur = last, rec;
    while (out.size() < 100000 && s.GetPrevRecord(&rec, &cur, 1) == 1) {
        out.push_back(rec);
        cur = rec;
    }
    return out;
}

/// Runs a search and checks its results, paged forward and back, against the oracle: the
/// search numbers in index order, entry numbers of the words, first and last marks.
inline void CheckSearch(CKTNormalSearch& search, const TBuiltIndex& b, WORD dictID, BYTE lang,
                        const std::string& input, const std::vector<DWORD>& expected,
                        BYTE kind = 19) {
    SCOPED_TRACE(std::string("input ").append(input));
    tagNormalSearchInfo r = Request(dictID, lang, input, kind);
    search.InitSearch(&r);
    search.StartSearch();
    const std::vector<tagEntryInfo> fwd = PageForward(search);
    std::vector<DWORD> got;
    for (const tagEntryInfo& e : fwd) {
        got.push_back(e.dwSearchNo);
        ASSERT_LT(e.dwSearchNo, b.words.size());
        EXPECT_EQ(e.dwEntryNo, b.order[e.dwSearchNo]);
        EXPECT_EQ(e.wDictID, dictID);
    }
    ASSERT_EQ(got, expected);
    if (fwd.empty())
        return;
    EXPECT_TRUE(fwd.front().dwFlags & KTENTRY_FIRST);
    EXPECT_TRUE(fwd.back().dwFlags & KTENTRY_LAST);
    EXPECT_FALSE(fwd.back().dwFlags & KTENTRY_RESULT);
    for (std::size_t i = 1; i + 1 < fwd.size(); ++i)
        ASSERT_EQ(fwd[i].dwFlags & (KTENTRY_FIRST | KTENTRY_LAST), 0u) << i;
    // Back from the last record to the first: the same records in reverse.
    const std::vector<tagEntryInfo> back = PageBackward(search, fwd.back());
    std::vector<DWORD> gotBack;
    for (auto it = back.rbegin(); it != back.rend(); ++it)
        gotBack.push_back(it->dwSearchNo);
    gotBack.push_back(fwd.back().dwSearchNo);
    EXPECT_EQ(gotBack, expected);
    if (!back.empty()) {
        EXPECT_TRUE(back.back().dwFlags & KTENTRY_FIRST);
    }
}

} // namespace hwsearch
