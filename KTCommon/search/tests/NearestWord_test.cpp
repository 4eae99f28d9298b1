// Nearest-word positioning (match mode 0) over built Latin, kana and kanji
// indexes: the walk starts at the word an independent oracle picks (the first
// index word not below the input and the word before it, the longer common
// start winning, the lower word on a tie), lists every word from there on,
// and reaches the words before it backwards; hand-made cases for the rules.
#include "HeadwordIndexSupport.h"
#include "HeadwordSearchSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace hwsearch;
using tools::dictbuild::KanaIndexKey;
using tools::dictbuild::LatinIndexKey;

struct CNearHost {
    CDataFileHost host{16};
    CKTNormalSearch search{host.project};
    TBuiltIndex built;
    CNearHost(const std::vector<std::string>& words, const THeadwordIndexShape& shape) {
        Bytes container;
        if (!BuildSearchIndex(words, shape, built, container))
            return;
        host.Add("IDX.DAT", DataFileWithContainer(container), kIndexDictID);
        host.Open();
    }

    /// Starts a browse from `input` (match mode 0 set after the input preparation) and
    /// returns the search numbers of up to `n` records forward.
    std::vector<DWORD> Browse(BYTE lang, const std::string& input, std::size_t n) {
        tagNormalSearchInfo r = Request(kIndexDictID, lang, input);
        search.InitSearch(&r);
        search.m_Index.bMatchMode = 0;
        std::memset(search.m_Index.bWorkInput, 0, sizeof search.m_Index.bWorkInput);
        std::memcpy(search.m_Index.bWorkInput, input.data(), input.size());
        search.StartSearch();
        std::vector<DWORD> out;
        tagEntryInfo from, rec;
        KTEntryInfoSetNull(&from);
        while (out.size() < n && search.GetNextRecord(&rec, &from, 1) == 1)
            out.push_back((from = rec).dwSearchNo);
        return out;
    }
};

/// Index order key of a word by script (the builder's own keys, then the bytes).
std::string OrderKey(const std::string& w, int script) {
    if (script == kLatin)
        return LatinIndexKey(w) + '\0' + w;
    if (script == kKana)
        return KanaIndexKey(w) + '\0' + w;
    return w;
}

/// The oracle: the search number of the nearest word.
DWORD Nearest(const TBuiltIndex& b, const std::string& input, int script) {
    const std::string key = OrderKey(input, script);
    std::size_t i = 0;
    while (i < b.words.size() && OrderKey(b.words[i], script) < key)
        ++i;
    auto common = [&](const std::string& w) {
        const std::vector<int> a = Chars(w, script), c = Chars(input, script);
        std::size_t n = 0;
        while (n < a.size() && n < c.size() && a[n] == c[n])
            ++n;
        return n;
    };
    if (i == b.words.size())
        return DWORD(i - 1);
    if (i == 0)
        return 0;
    return common(b.words[i]) > common(b.words[i - 1]) ? DWORD(i) : DWORD(i - 1);
}

/// Inputs around the words: prefixes, words with a letter more or changed, and words between.
std::vector<std::string> InputsAround(const std::vector<std::string>& words, std::size_t step,
                                      const std::string& extra) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < words.size(); i += step) {
        const std::string& w = words[i];
        out.push_back(w);
        out.push_back(w + extra);
        if (w.size() > extra.size())
            out.push_back(w.substr(0, w.size() - extra.size()));
    }
    return out;
}

void CheckBrowse(CNearHost& h, BYTE lang, int script, const std::vector<std::string>& inputs) {
    int acrossBorder = 0;
    for (const std::string& input : inputs) {
        SCOPED_TRACE(testing::PrintToString(input));
        const DWORD want = Nearest(h.built, input, script);
        const std::vector<DWORD> got = h.Browse(lang, input, 20);
        ASSERT_FALSE(got.empty());
        ASSERT_EQ(got.front(), want) << testing::PrintToString(h.built.words[want - 1]) << " "
                                     << testing::PrintToString(h.built.words[want]) << " "
                                     << testing::PrintToString(h.built.words[want + 1]);
        // Every word from there on, in index order.
        for (std::size_t k = 0; k < got.size(); ++k)
            ASSERT_EQ(got[k], want + k);
        // Backwards from the first record: the word before it.
        tagEntryInfo first = h.search.GetWindowRecord(0), rec;
        if (want > 0) {
            ASSERT_EQ(h.search.GetPrevRecord(&rec, &first, 1), 1u);
            EXPECT_EQ(rec.dwSearchNo, want - 1);
        } else {
            EXPECT_EQ(h.search.GetPrevRecord(&rec, &first, 1), 0u);
        }
        // The chosen word opens a block while the first word not below the input is the
        // one before: the step crossed a block border.
        const auto& firsts = h.built.blockFirst;
        if (std::binary_search(firsts.begin(), firsts.end(), want + 1) &&
            OrderKey(h.built.words[want], script) < OrderKey(input, script))
            ++acrossBorder;
    }
    EXPECT_GT(acrossBorder, 0) << "no input chose a word across a block border";
}

TEST(NearestWord, LatinBrowseStartsAtTheOraclesWord) {
    const std::vector<std::string> words = LatinHeadwords(1200, 51);
    CNearHost h(words, SearchShape(false));
    std::vector<std::string> inputs = InputsAround(h.built.words, 7, "M");
    // Words ending blocks with a letter more: the next block's first word competes.
    for (std::size_t b = 1; b + 1 < h.built.blockFirst.size(); ++b)
        inputs.push_back(h.built.words[h.built.blockFirst[b] - 1] + "Z");
    inputs.push_back("A");
    inputs.push_back("ZZZZZZZ");
    CheckBrowse(h, 1, kLatin, inputs);
}

TEST(NearestWord, KanjiAndKanaBrowseStartAtTheOraclesWord) {
    {
        const std::vector<std::string> words = KanjiHeadwords(700, 52);
        CNearHost h(words, SearchShape(false, true));
        std::vector<std::string> inputs = InputsAround(h.built.words, 5, "\x88\xb7");
        for (std::size_t b = 1; b + 1 < h.built.blockFirst.size(); ++b)
            inputs.push_back(h.built.words[h.built.blockFirst[b] - 1] + "\x88\xb7");
        CheckBrowse(h, 5, kKanji, inputs);
    }
    const std::vector<std::string> words = KanaHeadwords(700, 53);
    CNearHost h(words, SearchShape(true));
    std::vector<std::string> inputs = InputsAround(h.built.words, 5, "\x82\xf1");
    for (std::size_t b = 1; b + 1 < h.built.blockFirst.size(); ++b)
        inputs.push_back(h.built.words[h.built.blockFirst[b] - 1] + "\x82\xf1");
    CheckBrowse(h, 2, kKana, inputs);
}

TEST(NearestWord, LongerCommonStartWinsAndATieTakesTheLowerWord) {
    CNearHost h({"ABC", "ABDX", "ABE", "ZZZ"}, SearchShape(false));
    struct {
        const char* input;
        const char* want;
    } const cases[] = {
        {"ABD", "ABDX"},                // the word above shares more
        {"ABCA", "ABC"},                // the word below shares more
        {"ABDZ", "ABDX"},               // below again, across the word above
        {"ABEA", "ABE"},  {"A", "ABC"}, // nothing below: the first word
        {"ZZZZZ", "ZZZ"},               // nothing above: the last word
        {"ABCZZ", "ABC"},
    };
    for (const auto& c : cases) {
        const std::vector<DWORD> got = h.Browse(1, c.input, 1);
        ASSERT_EQ(got.size(), 1u) << c.input;
        EXPECT_EQ(h.built.words[got[0]], c.want) << c.input;
    }
    // Equal common starts: "ABC" and "ABE" both share "AB" with "ABD"; the lower one wins.
    CNearHost tie({"ABC", "ABE", "ZZZ"}, SearchShape(false));
    const std::vector<DWORD> got = tie.Browse(1, "ABD", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(tie.built.words[got[0]], "ABC");
}

TEST(NearestWord, PinyinMatchLengthIgnoresToneDigits) {
    CDataFileHost host(4);
    CKTNormalSearch search(host.project);
    auto len = [&](BYTE lang, const char* a, const char* b) {
        search.m_Index.Request.bInputLang = lang;
        return search.EngGetMatchLen(reinterpret_cast<const BYTE*>(a),
                                     reinterpret_cast<const BYTE*>(b));
    };
    EXPECT_EQ(len(9, "MA1NG2", "MANG3"), 4);
    EXPECT_EQ(len(1, "MA1NG2", "MANG3"), 2);
    EXPECT_EQ(len(9, "ZHONG1", "ZHANG1"), 2);
    EXPECT_EQ(len(1, "ABC", "ABC"), 3);
    EXPECT_EQ(len(1, "", "ABC"), 0);
}

} // namespace
