// Built headword indexes read back: every word rebuilt from its block, the
// sort order checked against comparisons written here from the collation
// rules, key lookups against a brute-force walk over the block keys, and the
// number mappings (entry numbers in the three packings, line offsets, second
// line offsets, derived-word bits) against values derived from the words.
#include "HeadwordIndexSupport.h"
#include "KTCommon/HeadwordIndexLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

using namespace tools::dictbuild;

// ---- Word lists ----

/// Latin words: letters in both cases, some digits, spaces, hyphens and apostrophes;
/// repeated words and words that are prefixes of others.
std::vector<std::string> LatinWords(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::string letters = "abcdefghijklmnopqrstuvwxyzEEAAIIOOSSTT";
    const std::string others = " -'.0123";
    std::vector<std::string> out;
    while (out.size() < n) {
        const int r = static_cast<int>(rng() % 10);
        if (r == 0 && !out.empty()) { // the same word again
            out.push_back(out[rng() % out.size()]);
            continue;
        }
        if (r == 1 && !out.empty()) { // a longer word sharing a start
            std::string w = out[rng() % out.size()];
            w += letters[rng() % 26];
            out.push_back(w.substr(0, 30));
            continue;
        }
        std::string w;
        const int len = 1 + static_cast<int>(rng() % 14);
        for (int i = 0; i < len; ++i)
            w += (i > 0 && rng() % 9 == 0) ? others[rng() % others.size()]
                                           : letters[rng() % letters.size()];
        out.push_back(w);
    }
    return out;
}

/// Kana words of hiragana and katakana, some with a long-vowel mark after the first character.
std::vector<std::string> KanaWords(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    auto put = [](std::string& s, WORD c) {
        s.push_back(static_cast<char>(c >> 8));
        s.push_back(static_cast<char>(c & 0xFF));
    };
    while (out.size() < n) {
        if (rng() % 10 == 0 && !out.empty()) {
            out.push_back(out[rng() % out.size()]);
            continue;
        }
        std::string w;
        const int len = 1 + static_cast<int>(rng() % 7);
        for (int i = 0; i < len; ++i) {
            if (i > 0 && rng() % 8 == 0) {
                put(w, 0x815B);
                continue;
            }
            WORD c;
            if (rng() % 3 == 0) {
                c = static_cast<WORD>(0x8340 + rng() % 84); // katakana 0x8340-0x8393
                if (c == 0x837F)
                    c = 0x8380;
            } else {
                // A narrow range of hiragana makes shared starts common.
                c = static_cast<WORD>(0x829F + (rng() % 4 == 0 ? rng() % 83 : rng() % 12));
            }
            put(w, c);
        }
        out.push_back(w);
    }
    return out;
}

// ---- Independent collation ----

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

/// Latin order: letters A-Z only, case folded; then the whole word upper-cased.
bool LatinBefore(const std::string& a, const std::string& b) {
    auto letters = [](const std::string& s) {
        std::string k;
        for (char c : Upper(s))
            if (c >= 'A' && c <= 'Z')
                k += c;
        return k;
    };
    const std::string ka = letters(a), kb = letters(b);
    if (ka != kb)
        return ka < kb;
    return Upper(a) < Upper(b);
}

/// Fifty-sound position (row x 16 + column) of the hiragana U+3041.. in Shift-JIS order
/// 0x829F-0x82F1, written out syllable by syllable.
std::vector<int> HiraganaPositions() {
    std::vector<int> p;
    auto row = [&](int r, std::initializer_list<int> cols) {
        for (int c : cols)
            p.push_back(r * 16 + c);
    };
    row(0, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4});    // small a, a, small i, i, ... o
    row(1, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4});    // ka ga ki gi ku gu ke ge ko go
    row(2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4});    // sa za shi ji su zu se ze so zo
    row(3, {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4}); // ta da chi dji small-tsu tsu dzu te de to do
    row(4, {0, 1, 2, 3, 4});                   // na ni nu ne no
    row(5, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}); // ha ba pa hi bi pi ...
    row(6, {0, 1, 2, 3, 4});                               // ma mi mu me mo
    row(7, {0, 0, 2, 2, 4, 4});                            // small ya, ya, small yu, yu, ...
    row(8, {0, 1, 2, 3, 4});                               // ra ri ru re ro
    row(9, {0, 0, 1, 3, 4});                               // small wa, wa, wi, we, wo
    row(10, {0});                                          // n
    return p;
}

/// The reading key of a kana word: one position a character; the long-vowel mark is the vowel
/// of the character before it; katakana read as their hiragana.
std::vector<int> ReadingKey(const std::string& w) {
    static const std::vector<int> pos = HiraganaPositions();
    std::vector<int> key;
    for (std::size_t i = 0; i + 1 < w.size(); i += 2) {
        const int code = static_cast<BYTE>(w[i]) << 8 | static_cast<BYTE>(w[i + 1]);
        if (code == 0x815B) {
            key.push_back(key.empty() ? 12 : key.back() % 16);
            continue;
        }
        int hira = code;
        if (code >= 0x8340 && code <= 0x837E)
            hira = code - 0xA1;
        else if (code >= 0x8380 && code <= 0x8393)
            hira = code - 0xA2;
        key.push_back(pos.at(static_cast<std::size_t>(hira - 0x829F)));
    }
    return key;
}

// ---- Building and opening ----

/// Entry number, line offset, second line offset and derived bit given to a word.
/// The order entries are numbered in: the Latin collation, or the reading and then the bytes.
bool EntryBefore(const std::string& a, const std::string& b) {
    if (!a.empty() && static_cast<BYTE>(a[0]) >= 0x80) {
        const auto ka = ReadingKey(a), kb = ReadingKey(b);
        return ka != kb ? ka < kb : a < b;
    }
    return LatinBefore(a, b);
}
/// Entry numbers rise with the collation, so every packing can hold them.
DWORD EntryOf(const std::string& w, const std::vector<std::string>& sortedDistinct) {
    return static_cast<DWORD>(
        3 * (std::lower_bound(sortedDistinct.begin(), sortedDistinct.end(), w, EntryBefore) -
             sortedDistinct.begin()) +
        7);
}
WORD Hash(const std::string& w) {
    WORD h = 17;
    for (char c : w)
        h = static_cast<WORD>(h * 31 + static_cast<BYTE>(c));
    return h;
}
WORD LineOf(const std::string& w) {
    return Hash(w) % 3 == 0 ? 0 : Hash(w) % 40;
}
WORD Line2Of(const std::string& w) {
    return Hash(w) % 5 == 0 ? static_cast<WORD>(Hash(w) % 60 + 1) : 0;
}
bool DerivedOf(const std::string& w) {
    return Hash(w) % 7 == 0;
}

struct TBuilt {
    std::vector<std::string> input;  // as given
    std::vector<std::string> sorted; // distinct words as stored, in entry order
    TBuiltIndex index;
    Bytes container;
};

/// Builds an index of `words`; the stored form of a word is Upper() for Latin.
TBuilt Build(const std::vector<std::string>& words, THeadwordIndexShape shape) {
    TBuilt b;
    b.input = words;
    std::set<std::string> distinct;
    for (const std::string& w : words)
        distinct.insert(shape.bKana ? w : Upper(w));
    b.sorted.assign(distinct.begin(), distinct.end());
    std::sort(b.sorted.begin(), b.sorted.end(), EntryBefore);
    std::vector<THeadword> hw;
    for (const std::string& w : words) {
        const std::string s = shape.bKana ? w : Upper(w);
        hw.push_back({w, EntryOf(s, b.sorted), LineOf(s), Line2Of(s), DerivedOf(s)});
    }
    std::string error;
    EXPECT_TRUE(BuildHeadwordIndex(shape, hw, b.index, error)) << error;
    b.container =
        BuildIndexContainer({{0xFFFF, {}}, {shape.wKind, b.index.bytes}}, shape.bNumWidth);
    return b;
}

/// Every word of every block, rebuilt by the reader.
std::vector<std::string> ReadAllWords(CIndexHost& h, bool kana) {
    std::vector<std::string> words;
    BYTE out[kt::hwindex::kWordRoom];
    for (WORD b = 0; b < h.Header().wBlockCount; ++b) {
        h.search.m_Index.wCurBlock = b;
        EXPECT_EQ(h.search.IdsSetCurBlkMsg(), 1) << b;
        const tagCurBlock& cur = h.search.m_Index.Block;
        EXPECT_EQ(cur.dwFirstSearNo, words.size());
        for (int n = 0; n <= cur.bLastWord; ++n) {
            if (kana)
                h.search.OneJapGetWord(n % 2 ? b : 0xFFFF, static_cast<WORD>(n), out);
            else
                h.search.OneEngGetWord(n % 2 ? b : 0xFFFF, static_cast<WORD>(n), out);
            words.emplace_back(reinterpret_cast<char*>(out));
        }
    }
    return words;
}

std::multiset<std::string> Stored(const std::vector<std::string>& words, bool kana) {
    std::multiset<std::string> s;
    for (const std::string& w : words)
        s.insert(kana ? w : Upper(w));
    return s;
}

// ---- Latin ----

THeadwordIndexShape LatinShape(BYTE packing) {
    THeadwordIndexShape shape;
    shape.wKind = kt::hwindex::kKindLatin;
    shape.bPacking = packing;
    shape.bLineOffsets = true;
    shape.bLineList = true;
    shape.wGroupLength = 96; // small blocks: many blocks and several secondary groups
    shape.bPriKeyLen = 2;
    shape.bSecKeyLen = 6;
    shape.bNumWidth = 2;
    return shape;
}

TEST(HeadwordIndexLatin, EveryWordIsRebuiltInCollationOrder) {
    const std::vector<std::string> words = LatinWords(2000, 11);
    TBuilt b = Build(words, LatinShape(0));
    CIndexHost h(b.container, HeadwordRequest(kIndexDictID, 1, "a"));
    ASSERT_EQ(h.opened, 1);
    ASSERT_EQ(h.Header().dwWordCount, 2000u);
    ASSERT_GT(h.Header().wBlockCount, 100); // several secondary groups of 12 records
    const std::vector<std::string> read = ReadAllWords(h, false);
    ASSERT_EQ(read.size(), 2000u);
    EXPECT_EQ(Stored(read, false), Stored(words, false));
    for (std::size_t s = 1; s < read.size(); ++s)
        EXPECT_FALSE(LatinBefore(read[s], read[s - 1])) << read[s - 1] << " / " << read[s];
    // A word past the block's end gives the block's last word.
    BYTE out[kt::hwindex::kWordRoom];
    h.search.OneEngGetWord(0, 255, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), read[b.index.blockFirst[1] - 1]);
}

TEST(HeadwordIndexLatin, FrontCodingEdgeCases) {
    // Same words (keep 14) and words that all keep two characters.
    const std::vector<std::string> words = {"ABX", "ABY", "ABZ", "ABZ", "ABZ", "ABZA", "CD"};
    THeadwordIndexShape shape = LatinShape(0);
    shape.wGroupLength = 200;
    TBuilt b = Build(words, shape);
    CIndexHost h(b.container, HeadwordRequest(kIndexDictID, 1));
    ASSERT_EQ(h.opened, 1);
    ASSERT_EQ(h.Header().wBlockCount, 1);
    const std::vector<std::string> read = ReadAllWords(h, false);
    EXPECT_EQ(read, std::vector<std::string>({"ABX", "ABY", "ABZ", "ABZ", "ABZ", "ABZA", "CD"}));
    h.search.m_Index.wCurBlock = 0;
    ASSERT_EQ(h.search.IdsSetCurBlkMsg(), 1);
    tagBlkWordOff offs[7];
    CKTSearchComm::GetBlkY_OffsetInfo(h.search.m_Index.Block.Bytes.data(), 6, offs, 0, 2);
    const int keeps[] = {0, 2, 2, 14, 14, 3, 0};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(offs[k].bKeep, keeps[k]) << k;
}

TEST(HeadwordIndexLatin, KeyLookupsGiveTheBlockRangesOfTheWords) {
    const std::vector<std::string> words = LatinWords(2000, 12);
    TBuilt b = Build(words, LatinShape(0));
    CIndexHost h(b.container, HeadwordRequest(kIndexDictID, 1));
    ASSERT_EQ(h.opened, 1);
    const std::vector<std::string>& stored = b.index.words;
    const std::vector<std::uint32_t>& firsts = b.index.blockFirst;
    const std::size_t blocks = firsts.size() - 1;
    auto letters = [](const std::string& s, std::size_t n) {
        std::string k;
        for (char c : s)
            if (c >= 'A' && c <= 'Z' && k.size() < n)
                k += c;
        return k;
    };
    // Secondary keys read through the reader agree with the blocks' first words.
    for (std::size_t blk = 0; blk < blocks; ++blk) {
        BYTE key[16];
        DWORD offset = 0;
        EXPECT_EQ(CKTSearchComm::GetDefaultObject(h.host.project)
                      ->IdsReadSecIdx(static_cast<DWORD>(blk), 1, key, &offset, &h.Header()),
                  firsts[blk]);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(key)), letters(stored[firsts[blk]], 6));
        EXPECT_EQ(offset, blk * 96);
    }
    CKTSearchComm comm(h.host.project);
    for (std::size_t s = 0; s < stored.size(); s += 7) {
        const std::string key = letters(stored[s], 100);
        if (key.empty())
            continue;
        const DWORD r =
            comm.IdsReadPriIdx(reinterpret_cast<const BYTE*>(key.c_str()), 1, 0, 0, 0, &h.Header());
        ASSERT_NE(r, 0xFFFFFFFFu) << key;
        const DWORD first = r & 0xFFFF, last = r >> 16;
        // Brute force over the block keys: the last block whose first key is at or below the key.
        const std::string cut = key.substr(0, 6);
        std::size_t bfLast = 0;
        for (std::size_t blk = 0; blk < blocks; ++blk)
            if (letters(stored[firsts[blk]], 6) <= cut)
                bfLast = blk;
        EXPECT_EQ(last, bfLast) << key;
        // Every word whose key agrees with it over the secondary key length lies in the range
        // (words that only begin with the key may follow in later blocks; the search walks on).
        for (std::size_t t = 0; t < stored.size(); ++t) {
            if (letters(stored[t], 6) != cut)
                continue;
            const std::size_t blk =
                std::upper_bound(firsts.begin(), firsts.end(), t) - firsts.begin() - 1;
            EXPECT_LE(first, blk) << key << " word " << stored[t];
            EXPECT_GE(last, blk) << key << " word " << stored[t];
        }
    }
}

TEST(HeadwordIndexLatin, KeysBelowEveryPrimaryKey) {
    const std::vector<std::string> words = {"MANGO", "NUT", "OLIVE", "PEAR", "QUINCE", "RAISIN"};
    THeadwordIndexShape shape = LatinShape(0);
    shape.wGroupLength = 12; // one word a block, two records a secondary group
    shape.bSecKeyLen = 4;
    TBuilt b = Build(words, shape);
    CIndexHost h(b.container, HeadwordRequest(kIndexDictID, 1));
    ASSERT_EQ(h.opened, 1);
    ASSERT_GE(h.Header().wPriCount, 3);
    CKTSearchComm comm(h.host.project);
    const BYTE* low = reinterpret_cast<const BYTE*>("ABC");
    EXPECT_EQ(comm.IdsReadPriIdx(low, 1, 0, 1, 0, &h.Header()), 0xFFFFFFFFu);
    EXPECT_EQ(comm.IdsReadPriIdx(low, 1, 0, 0, 0, &h.Header()) & 0xFFFF, 0u);
    const DWORD r =
        comm.IdsReadPriIdx(reinterpret_cast<const BYTE*>("quince"), 1, 0, 1, 0, &h.Header());
    ASSERT_NE(r, 0xFFFFFFFFu);
    BYTE out[kt::hwindex::kWordRoom];
    bool found = false;
    for (DWORD blk = r & 0xFFFF; blk <= r >> 16; ++blk)
        for (WORD n = 0; n < 2; ++n) {
            h.search.OneEngGetWord(static_cast<WORD>(blk), n, out);
            found |= std::string(reinterpret_cast<char*>(out)) == "QUINCE";
        }
    EXPECT_TRUE(found);
    // A table without its end record finds nothing.
    tagIndexInfo broken = h.Header();
    broken.wPriCount = 1;
    EXPECT_EQ(comm.IdsReadPriIdx(low, 1, 0, 0, 0, &broken), 0xFFFFFFFFu);
}

// A damaged primary table whose numbers are not multiples of a group's record count: a group
// whose records would run past the end of its secondary group finds nothing; lookups in the
// groups before and after it are unchanged.
TEST(HeadwordIndexLatin, PrimaryNumbersOffTheGroupsFindNothingInThoseGroups) {
    // Distinct six-letter starts, so the six-letter primary keys order the groups strictly.
    std::mt19937 rng(31);
    std::set<std::string> starts;
    while (starts.size() < 1500) {
        std::string w;
        for (int i = 0; i < 6; ++i)
            w += static_cast<char>('A' + rng() % 26);
        starts.insert(w);
    }
    std::vector<std::string> words;
    for (const std::string& s : starts)
        words.push_back(s + static_cast<char>('A' + rng() % 26));
    THeadwordIndexShape shape = LatinShape(0);
    shape.bPriKeyLen = 6;
    TBuilt b = Build(words, shape);
    const DWORD perGroup = shape.wGroupLength / (shape.bSecKeyLen + shape.bNumWidth);
    const std::vector<std::uint32_t>& firsts = b.index.blockFirst;
    const DWORD blocks = static_cast<DWORD>(firsts.size() - 1);
    ASSERT_GE(blocks, 6 * perGroup);
    // Lookups of each block's first word (not a group's first: its lookup starts in the group
    // before) in the undamaged index.
    std::map<DWORD, DWORD> want;
    {
        CIndexHost good(b.container, HeadwordRequest(kIndexDictID, 1));
        ASSERT_EQ(good.opened, 1);
        CKTSearchComm comm(good.host.project);
        for (DWORD blk = 0; blk < blocks; ++blk) {
            if (blk % perGroup == 0)
                continue;
            const std::string& key = b.index.words[firsts[blk]];
            want[blk] = comm.IdsReadPriIdx(reinterpret_cast<const BYTE*>(key.c_str()), 1, 0, 1, 0,
                                           &good.Header());
            ASSERT_EQ(want[blk] >> 16, blk) << key;
        }
    }
    // Groups 2 and 3 start 4 records late: group 1 grows past its room (already refused) and
    // group 2's records would reach 4 records past the end of its group.
    Bytes damagedIndex = b.index.bytes;
    ShiftPrimaryNumbers(damagedIndex, shape.bNumWidth, 2, 3, 4);
    const Bytes damaged =
        BuildIndexContainer({{0xFFFF, {}}, {shape.wKind, damagedIndex}}, shape.bNumWidth);
    CIndexHost bad(damaged, HeadwordRequest(kIndexDictID, 1));
    ASSERT_EQ(bad.opened, 1);
    CKTSearchComm comm(bad.host.project);
    int refused = 0;
    for (const auto& [blk, range] : want) {
        const std::string& key = b.index.words[firsts[blk]];
        for (int strict = 0; strict < 2; ++strict) {
            const DWORD got = comm.IdsReadPriIdx(reinterpret_cast<const BYTE*>(key.c_str()), 1, 0,
                                                 strict, 0, &bad.Header());
            const DWORD group = blk / perGroup;
            if (group == 1 || group == 2) {
                EXPECT_EQ(got, 0xFFFFFFFFu) << key << " in block " << blk;
                refused += got == 0xFFFFFFFFu;
            } else if (group != 3) {
                EXPECT_EQ(got, range) << key << " in block " << blk;
            }
        }
    }
    EXPECT_EQ(refused, 2 * 2 * static_cast<int>(perGroup - 1));
}

TEST(HeadwordIndexLatin, SearchNumbersMapToEntriesAndLineOffsetsInEveryPacking) {
    const std::vector<std::string> words = LatinWords(2000, 13);
    for (BYTE packing : {0, 1, 2}) {
        for (WORD kind : {WORD(0), WORD(29)}) {
            THeadwordIndexShape shape = LatinShape(packing);
            shape.wKind = kind;
            TBuilt b = Build(words, shape);
            CIndexHost h(b.container, HeadwordRequest(kIndexDictID, 1, "a", 19, kind));
            ASSERT_EQ(h.opened, 1) << int(packing);
            const std::vector<std::string> read = ReadAllWords(h, false);
            ASSERT_EQ(read.size(), words.size());
            for (DWORD s = 0; s < read.size(); ++s) {
                const std::string& w = read[s];
                const std::string where = "packing " + std::to_string(packing) + " kind " +
                                          std::to_string(kind) + " word " + w;
                if (kind == 29) {
                    WORD line = 0xFFFF;
                    EXPECT_EQ(h.search.IdsGetEntryNoBySearNoEx(s, &line, &h.Header()),
                              EntryOf(w, b.sorted))
                        << where;
                    EXPECT_EQ(line, LineOf(w)) << where;
                    continue;
                }
                EXPECT_EQ(h.search.IdsGetEntryNoBySearNo(s, &h.Header()), EntryOf(w, b.sorted))
                    << where;
                tagEntryInfo rec{};
                rec.wDictID = kIndexDictID;
                rec.dwSearchNo = s;
                h.search.idsSearNo2Off(&rec, &h.Header());
                EXPECT_EQ(rec.wLineOffset, LineOf(w)) << where;
                EXPECT_EQ((rec.dwFlags & KTENTRY_INNERLINE) != 0, LineOf(w) != 0) << where;
                EXPECT_EQ(rec.wLineOffset2, Line2Of(w) ? Line2Of(w) : 0xFFFF) << where;
                EXPECT_TRUE(rec.dwFlags & KTENTRY_LINE2);
                EXPECT_EQ(h.search.IsDeriveSearNo(&rec, &h.Header()), DerivedOf(w) ? 1 : 0)
                    << where;
            }
            EXPECT_EQ(h.search.IdsGetEntryNoBySearNo(static_cast<DWORD>(words.size()), &h.Header()),
                      0xFFFFFFFFu);
        }
    }
}

TEST(HeadwordIndexLatin, AnEntryTableWithLineOffsetsGivesTheLineAsTheSecondLineOffset) {
    // Kinds 29 and 30: going forward, a Latin word that is not a derived form shows its entry
    // from the top with its line as the second line offset, also when that line is 0.
    const std::vector<std::string> words = LatinWords(600, 15);
    THeadwordIndexShape shape = LatinShape(0);
    shape.wKind = 29;
    TBuilt b = Build(words, shape);
    tagNormalSearchInfo request = HeadwordRequest(kIndexDictID, 1, "*", 19, 29);
    CIndexHost h(b.container, request);
    ASSERT_EQ(h.opened, 1);
    h.search.InitSearch(&request);
    h.search.StartSearch();
    tagEntryInfo from, rec;
    KTEntryInfoSetNull(&from);
    int zero = 0, count = 0;
    while (count < 5000 && h.search.GetNextRecord(&rec, &from, 1) == 1) {
        ++count;
        from = rec;
        SCOPED_TRACE(rec.dwSearchNo);
        WORD line = 0xFFFF; // the word's line in the table (checked above)
        ASSERT_EQ(h.search.IdsGetEntryNoBySearNoEx(rec.dwSearchNo, &line, &h.Header()),
                  rec.dwEntryNo);
        if (h.search.IsDeriveSearNo(&rec, &h.Header())) {
            EXPECT_EQ(rec.wLineOffset, line);
            EXPECT_EQ(rec.wLineOffset2, 0xFFFF);
        } else {
            EXPECT_EQ(rec.wLineOffset, 0);
            EXPECT_EQ(rec.wLineOffset2, line);
            zero += line == 0;
        }
    }
    EXPECT_GT(count, 100);
    EXPECT_GT(zero, 0) << "no word of line 0 that is not derived";
}

TEST(HeadwordIndexLatin, PlainEntryTablesOfOddWidthAndWideBlockRecords) {
    // Entry numbers of three nibbles: every odd entry starts in a low nibble.
    std::vector<std::string> words = LatinWords(300, 14);
    THeadwordIndexShape shape = LatinShape(0);
    shape.bExtension = true;
    TBuilt b = Build(words, shape);
    CIndexHost h(b.container, HeadwordRequest(kIndexDictID, 1));
    ASSERT_EQ(h.opened, 1);
    EXPECT_EQ(h.Header().bEntryNibs, 3);
    EXPECT_EQ(h.Header().bExtension, 1);
    const std::vector<std::string> read = ReadAllWords(h, false);
    EXPECT_EQ(Stored(read, false), Stored(words, false));
    for (DWORD s = 0; s < read.size(); ++s)
        EXPECT_EQ(h.search.IdsGetEntryNoBySearNo(s, &h.Header()), EntryOf(read[s], b.sorted));
    // Pack width 3 is read for pinyin requests.
    shape.bPackWidth = 3;
    shape.bExtension = false;
    TBuilt wide = Build(words, shape);
    CIndexHost p(wide.container, HeadwordRequest(kIndexDictID, 9));
    ASSERT_EQ(p.opened, 1);
    EXPECT_EQ(CKTSearchComm::IdsGetPackWordLen(&p.Header()), 3);
    EXPECT_EQ(Stored(ReadAllWords(p, false), false), Stored(words, false));
}

// ---- Kana ----

THeadwordIndexShape KanaShape() {
    THeadwordIndexShape shape;
    shape.bKana = true;
    shape.wKind = kt::hwindex::kKindKana;
    shape.wGroupLength = 64;
    shape.bPriKeyLen = 2;
    shape.bSecKeyLen = 4;
    shape.bNumWidth = 2;
    shape.bLineOffsets = true;
    return shape;
}

TEST(HeadwordIndexKana, EveryWordIsRebuiltInReadingOrder) {
    const std::vector<std::string> words = KanaWords(500, 21);
    TBuilt b = Build(words, KanaShape());
    CIndexHost h(b.container, HeadwordRequest(kIndexDictID, 4));
    ASSERT_EQ(h.opened, 1);
    ASSERT_GT(h.Header().wBlockCount, 20);
    EXPECT_GT(h.Header().CodePairs.size(), 15u); // codes past one nibble are used
    const std::vector<std::string> read = ReadAllWords(h, true);
    ASSERT_EQ(read.size(), 500u);
    EXPECT_EQ(Stored(read, true), Stored(words, true));
    for (std::size_t s = 1; s < read.size(); ++s)
        EXPECT_LE(ReadingKey(read[s - 1]), ReadingKey(read[s])) << s;
    BYTE out[kt::hwindex::kWordRoom];
    h.search.GetBlkFirstWord(1, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), read[b.index.blockFirst[1]]);
    h.search.GetBlkFirstWord(h.Header().wBlockCount, out);
    EXPECT_EQ(out[0], 0);
    // Entry numbers and the derived-word bits.
    for (DWORD s = 0; s < read.size(); ++s) {
        EXPECT_EQ(h.search.IdsGetEntryNoBySearNo(s, &h.Header()), EntryOf(read[s], b.sorted));
        tagEntryInfo rec{};
        rec.wDictID = kIndexDictID;
        rec.dwSearchNo = s;
        EXPECT_EQ(h.search.IsDeriveSearNo(&rec, &h.Header()), DerivedOf(read[s]) ? 1 : 0);
    }
}

TEST(HeadwordIndexKana, KeyLookupsHoldEveryWord) {
    const std::vector<std::string> words = KanaWords(500, 22);
    TBuilt b = Build(words, KanaShape());
    CIndexHost h(b.container, HeadwordRequest(kIndexDictID, 4));
    ASSERT_EQ(h.opened, 1);
    CKTSearchComm comm(h.host.project);
    const std::vector<std::uint32_t>& firsts = b.index.blockFirst;
    for (std::size_t s = 0; s < b.index.words.size(); s += 3) {
        const std::string& w = b.index.words[s];
        const DWORD r =
            comm.IdsReadPriIdx(reinterpret_cast<const BYTE*>(w.c_str()), 4, 0, 1, 0, &h.Header());
        ASSERT_NE(r, 0xFFFFFFFFu) << s;
        const std::size_t blk =
            std::upper_bound(firsts.begin(), firsts.end(), s) - firsts.begin() - 1;
        EXPECT_LE(r & 0xFFFF, blk) << s;
        EXPECT_GE(r >> 16, blk) << s;
    }
}

} // namespace

namespace {

// ---- Block marks, lengths and the reverse index ----

TEST(HeadwordIndexTables, MarksLengthsAndReverseRecordsDescribeTheBlocks) {
    const std::vector<std::string> words = LatinWords(600, 31);
    THeadwordIndexShape shape = LatinShape(0);
    shape.bExtension = true;
    shape.bFrontMarks = 4;
    shape.bBackMarks = 3;
    shape.bLengthBits = 16;
    TBuilt b = Build(words, shape);
    CIndexHost h(b.container, HeadwordRequest(kIndexDictID, 1));
    ASSERT_EQ(h.opened, 1);
    const tagIndexInfo& info = h.Header();
    const std::vector<std::string> read = ReadAllWords(h, false);
    ASSERT_EQ(read.size(), words.size());
    const Bytes& idx = b.index.bytes;
    auto bit = [&](DWORD addr, std::size_t record, std::size_t bytes, std::size_t n) {
        const std::size_t at = addr - info.dwIndexAddr + record * bytes + n / 8;
        return (idx.at(at) >> (n % 8)) & 1;
    };
    const std::vector<std::uint32_t>& firsts = b.index.blockFirst;
    for (std::size_t blk = 0; blk + 1 < firsts.size(); ++blk) {
        std::set<std::size_t> front, back, lengths;
        for (std::size_t s = firsts[blk]; s < firsts[blk + 1]; ++s) {
            const std::string& w = read[s];
            for (std::size_t i = 0; i < w.size() && i < 4; ++i)
                if (w[i] >= 'A' && w[i] <= 'Z')
                    front.insert(static_cast<std::size_t>(w[i] - 'A') + i * 26);
            for (std::size_t i = 0; i < w.size() && i < 3; ++i)
                if (w[w.size() - 1 - i] >= 'A' && w[w.size() - 1 - i] <= 'Z')
                    back.insert(static_cast<std::size_t>(w[w.size() - 1 - i] - 'A') + i * 26);
            if (w.size() <= 16)
                lengths.insert(w.size() - 1);
        }
        for (std::size_t n = 0; n < 4 * 26; ++n)
            EXPECT_EQ(bit(info.dwFrontMarkAddr, blk, 13, n), front.count(n))
                << blk << " front " << n;
        for (std::size_t n = 0; n < 3 * 26; ++n)
            EXPECT_EQ(bit(info.dwBackMarkAddr, blk, 10, n), back.count(n)) << blk << " back " << n;
        for (std::size_t n = 0; n < 16; ++n)
            EXPECT_EQ(bit(info.dwLengthAddr, blk, 2, n), lengths.count(n))
                << blk << " length " << n;
    }

    // Reverse records: every headword once, in the order of the reversed letters.
    const int recNibs = info.bRevBlockNibs + info.bRevPosNibs;
    const std::size_t perBlock = 2u * info.wGroupStride / recNibs;
    auto reversedKey = [](const std::string& w) {
        std::string k;
        for (std::size_t i = w.size(); i-- > 0;)
            if (w[i] >= 'A' && w[i] <= 'Z')
                k += w[i];
        return k;
    };
    std::set<std::pair<DWORD, DWORD>> seen;
    std::string previous;
    CKTSearchComm comm(h.host.project);
    for (std::size_t r = 0; r < read.size(); ++r) {
        const std::size_t nib = (r / perBlock) * 2 * info.wGroupStride + (r % perBlock) * recNibs;
        const DWORD rec = CKTSearchComm::GetNibbleDataEx(
            idx.data() + (info.dwRevRecAddr - info.dwIndexAddr), static_cast<DWORD>(nib), recNibs);
        const DWORD blk = (rec >> (4 * info.bRevPosNibs)) - 1, pos = rec & 0xFF;
        ASSERT_LT(blk + 1, firsts.size());
        ASSERT_LT(firsts[blk] + pos, firsts[blk + 1]);
        EXPECT_TRUE(seen.insert({blk, pos}).second);
        const std::string key = reversedKey(read[firsts[blk] + pos]);
        EXPECT_LE(previous, key) << r;
        previous = key;
        if (r % 5 == 0 && !key.empty()) {
            const DWORD range =
                comm.IdsReadPriIdx(reinterpret_cast<const BYTE*>(key.c_str()), 1, 1, 1, 0, &info);
            ASSERT_NE(range, 0xFFFFFFFFu) << key;
            EXPECT_LE(range & 0xFFFF, r / perBlock) << key;
            if (key.size() >= shape.bSecKeyLen || r + 1 == read.size())
                continue; // longer keys may run on into later reverse blocks
            EXPECT_GE(range >> 16, r / perBlock) << key;
        }
    }
    EXPECT_EQ(seen.size(), read.size());
}

} // namespace
