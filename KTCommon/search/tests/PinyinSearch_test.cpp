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
