// The headword search of a dictionary searched by pinyin: its headwords are
// stored with a tone digit after every letter (0 after a consonant, the tone
// after the main vowel), and Latin letters typed for it become a pinyin key in
// which every letter carries tone 0, which fits every tone. The results equal
// a filter of the words by their letters alone, paged both ways; the same
// input for a dictionary that is not searched by pinyin finds nothing in that
// index, and the project answers IsPinyinSearch per dictionary.
#include "HeadwordIndexSupport.h"
#include "HeadwordSearchSupport.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTProject.h"

#include <gtest/gtest.h>

namespace {

using namespace hwsearch;

constexpr WORD kPinyinDict = 0x0421;

/// A syllable "ZHONG" with tone 1 on its first vowel becomes "Z0H0O1N0G0".
std::string Toned(const std::string& syllable, int tone) {
    std::string out;
    bool toned = false;
    for (char c : syllable) {
        out += c;
        const bool vowel = std::string("AEIOUV").find(c) != std::string::npos;
        out += vowel && !toned ? static_cast<char>('0' + tone) : '0';
        toned = toned || vowel;
    }
    return out;
}

/// Two-syllable words of common syllables with their tones.
std::vector<std::string> PinyinHeadwords() {
    const char* syllables[] = {"ZHONG", "GUO", "BEI", "JING",  "MA",    "MING", "SHANG", "HAI",
                               "REN",   "DA",  "XUE", "ZHANG", "ZHENG", "SHI",  "WEN",   "HUA"};
    std::vector<std::string> out;
    std::set<std::string> seen;
    int k = 0;
    for (const char* a : syllables)
        for (const char* b : syllables) {
            const std::string w = Toned(a, 1 + k % 4) + Toned(b, 1 + (k / 4) % 4);
            ++k;
            if (seen.insert(w).second)
                out.push_back(w);
        }
    return out;
}

std::string Letters(const std::string& word) {
    std::string out;
    for (char c : word)
        if (c < '0' || c > '9')
            out += c;
    return out;
}

class PinyinSearch : public ::testing::Test {
protected:
    void SetUp() override {
        words = PinyinHeadwords();
        Bytes container;
        THeadwordIndexShape shape = SearchShape(false);
        shape.bFrontMarks = shape.bBackMarks = 0; // a pinyin index keeps no letter marks
        ASSERT_TRUE(BuildSearchIndex(words, shape, built, container));
        host.Add("PINYIN.DAT", DataFileWithContainer(container), kPinyinDict);
        host.Open();
        TKTDictInfo info;
        info.m_DictID = kPinyinDict;
        info.m_PinyinSearch = 1;
        host.project->GetDictionaryApp()->GetNewDictionary(&info, nullptr);
    }
    void TearDown() override { host.project->GetDictionaryApp()->FreeObject(); }

    CDataFileHost host{16};
    CKTNormalSearch search{host.project};
    std::vector<std::string> words;
    TBuiltIndex built;
};

} // namespace

TEST_F(PinyinSearch, LatinLettersFindTheHeadwordsThroughThePinyinKey) {
    EXPECT_NE(host.project->IsPinyinSearch(kPinyinDict), 0);
    EXPECT_EQ(host.project->IsPinyinSearch(0x0423), 0) << "no such dictionary";
    for (const char* typed : {"ZHONG", "ZH", "SHANGHAI", "MA", "ZH?NG*", "BEIJING", "Q"}) {
        std::vector<DWORD> expected;
        for (DWORD s = 0; s < built.words.size(); ++s)
            if (Fits(typed, Letters(built.words[s]), kLatin))
                expected.push_back(s);
        if (std::string(typed) != "Q") {
            EXPECT_FALSE(expected.empty()) << typed;
        }
        CheckSearch(search, built, kPinyinDict, 1, typed, expected);
        EXPECT_EQ(search.m_Index.Request.bInputLang, 9) << "the request became a pinyin one";
    }
    // The key the search used: every letter with tone 0.
    tagNormalSearchInfo r = Request(kPinyinDict, 1, "BEI?ING");
    search.InitSearch(&r);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(search.m_Index.Request.bInput)),
              "B0E0I0?I0N0G0");
}

TEST_F(PinyinSearch, KanaInputAndOtherDictionariesStayAsTyped) {
    // Only Latin input (language 1) is rewritten.
    tagNormalSearchInfo r = Request(kPinyinDict, 4, "ZHONG");
    search.InitSearch(&r);
    EXPECT_EQ(search.m_Index.Request.bInputLang, 4);
    // A dictionary that is not searched by pinyin keeps the letters.
    TKTDictInfo info;
    info.m_DictID = 0x0422;
    host.project->GetDictionaryApp()->GetNewDictionary(&info, nullptr);
    EXPECT_EQ(host.project->IsPinyinSearch(0x0422), 0);
    r = Request(0x0422, 1, "ZHONG");
    search.InitSearch(&r);
    EXPECT_EQ(search.m_Index.Request.bInputLang, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(search.m_Index.Request.bInput)), "ZHONG");
}

namespace {

/// A pinyin text as (letter, tone) pairs, a digit after its letter; -1: no digit.
std::vector<std::pair<char, int>> Syllabled(const std::string& s) {
    std::vector<std::pair<char, int>> out;
    for (char c : s) {
        if (c >= '0' && c <= '9' && !out.empty())
            out.back().second = c - '0';
        else
            out.push_back({c, -1});
    }
    return out;
}

/// Whether a pinyin word fits a typed pinyin pattern: '*' one or more letters, '?' one letter,
/// a pattern tone 1-4 fits the same tone or that tone plus 5, tone 0 or none fits any.
bool FitsToned(const std::string& pattern, const std::string& word) {
    const auto p = Syllabled(pattern), w = Syllabled(word);
    std::vector<std::vector<char>> fit(p.size() + 1, std::vector<char>(w.size() + 1, 0));
    fit[p.size()][w.size()] = 1;
    for (std::size_t i = p.size(); i-- > 0;)
        for (std::size_t j = w.size() + 1; j-- > 0;) {
            if (p[i].first == '*') {
                for (std::size_t k = j + 1; k <= w.size() && !fit[i][j]; ++k)
                    fit[i][j] = fit[i + 1][k];
                continue;
            }
            if (j == w.size() || (p[i].first != '?' && p[i].first != w[j].first))
                continue;
            const int pt = p[i].second, wt = std::max(w[j].second, 0);
            if (pt <= 0 || pt == wt || wt == pt + 5)
                fit[i][j] = fit[i + 1][j + 1];
        }
    return fit[0][0];
}

} // namespace

TEST_F(PinyinSearch, TonesTypedWithSeveralStarsExcludeTheOtherTones) {
    // Each pattern lists some headwords and leaves out others that differ only by a tone.
    for (const char* typed : {"*H0A1*", "*A2*N0G0", "*?0A2*", "*Z0H0?3*", "*U3*?1*", "*H0?4*"}) {
        std::vector<DWORD> expected;
        std::size_t sameLetters = 0;
        for (DWORD s = 0; s < built.words.size(); ++s) {
            if (FitsToned(typed, built.words[s]))
                expected.push_back(s);
            else
                sameLetters += Fits(Letters(typed), Letters(built.words[s]), kLatin);
        }
        EXPECT_FALSE(expected.empty()) << typed;
        EXPECT_GT(sameLetters, 0u) << typed << ": no headword is left out by its tone alone";
        CheckSearch(search, built, kPinyinDict, 9, typed, expected);
    }
}

TEST(PinyinMatch, ToneRuleAppliesInsideTheSeveralStarScheme) {
    struct TCase {
        const char* pattern;
        const char* word;
        int fit;
    };
    // Forwards and, as the walk asks, both reversed; syllable tones and letter tones.
    const TCase cases[] = {
        {"*MA1*", "ZHONG1MA2GUO2", -1},  {"*1AM*", "2OUG2AM1GNOHZ", -1},
        {"*MA2*", "ZHONG1MA2GUO2", 0},   {"*2AM*", "2OUG2AM1GNOHZ", 0},
        {"*MA1*", "ZHONG1MA6GUO2", 0},   {"*MA0*", "ZHONG1MA4GUO2", 0},
        {"*MA*", "ZHONG1MA3GUO2", 0},    {"*?0A2*", "ZHONG1MA2GUO2", 0},
        {"*?0A2*", "ZHONG1MA3GUO2", -1}, {"*?0?0*G0", "B0E0I3J0I0N0G0", 0},
        {"*O1*", "G0U0O2M0A1", -1},      {"*0?2O*", "0A1M2O0U0G", 0},
        {"*0?3O*", "0A1M2O0U0G", -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CKTNormalSearch::PinyinStrMatchEx(reinterpret_cast<const BYTE*>(c.pattern),
                                                    reinterpret_cast<const BYTE*>(c.word)),
                  c.fit)
            << c.pattern << " " << c.word;
    const BYTE* text = reinterpret_cast<const BYTE*>("ZHONG1MA3MA1GUO2");
    auto at = [&](const char* key) {
        const BYTE* p = CKTNormalSearch::PinyinStrStr(text, reinterpret_cast<const BYTE*>(key));
        return p ? static_cast<int>(p - text) : -1;
    };
    EXPECT_EQ(at("MA1"), 9) << "the first MA has another tone";
    EXPECT_EQ(at("MA0"), 6);
    EXPECT_EQ(at("MA6"), -1);
    EXPECT_EQ(at("?0UO2"), 12);
    EXPECT_EQ(at("GUO3"), -1);
}
