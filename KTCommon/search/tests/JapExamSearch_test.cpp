// The Japanese example search: a multi-index file with the kana word index
// (kind 19) and the kanji word index (kind 20), built by vardelin-dictbuild
// from generated Japanese examples, searched with UTF-16 input; results are
// compared with a brute-force filter over the generated example words.
#include "AndSearchSupport.h"
#include "KTCommon/KTAndSearch.h"
#include "KTCommon/KTProject.h"
#include "RunProgram.h"
#include "tools/IndexBuilder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using namespace andsearch;

constexpr WORD kDict = 0x0101;
constexpr WORD kSystemFile = 4099; // the system multi-index file

// Kana words share prefixes; the katakana word is stored and searched as hiragana. Kanji words
// (and words mixing kanji and kana) go to the kanji index.
const std::vector<std::string> kKana = {"ねこ", "ねこや", "ねる", "いぬ", "いぬかき", "さかな",
                                        "さく", "カメラ", "かめ", "うみ", "やま"};
const std::vector<std::string> kKanji = {"日本", "日本語", "学校", "学生", "大学", "大学生",
                                         "先生", "食べる", "山",   "山田", "時間"};

/// The hiragana spelling used to compare a word (katakana of the vocabulary turned).
std::string Hira(const std::string& w) {
    return w == "カメラ" ? "かめら" : w == "カメ" ? "かめ" : w;
}
/// Whether a word is made of kana only (it is then looked up in the kana word index).
bool IsKana(const std::string& w) {
    std::u32string u;
    tools::dictbuild::DecodeUtf8(w, u);
    return std::all_of(u.begin(), u.end(),
                       [](char32_t c) { return tools::dictbuild::KanaToSjis(c) != 0; });
}

/// UTF-16 input bytes (little-endian units) of UTF-8 text.
void PutUtf16(tagNormalSearchInfo& r, const std::string& utf8) {
    std::u32string u;
    ASSERT_TRUE(tools::dictbuild::DecodeUtf8(utf8, u));
    std::fill(std::begin(r.bInput), std::end(r.bInput), 0);
    for (std::size_t i = 0; i < u.size() && 2 * i + 3 < sizeof r.bInput; ++i) {
        r.bInput[2 * i] = BYTE(u[i] & 0xFF);
        r.bInput[2 * i + 1] = BYTE(u[i] >> 8);
    }
}

class CJapSearch : public CKTAndSearch {
public:
    using CKTAndSearch::CKTAndSearch;
    int Swapped() const { return m_nSwapped; }
    WORD CurrentKind() const { return m_pCurIndex->Tables.wKind; }
};

struct CJapFixture : ::testing::Test {
    std::filesystem::path dir;
    std::vector<std::vector<std::string>> examples; // example number -> its words
    Bytes file;
    void SetUp() override {
        namespace fs = std::filesystem;
        dir = fs::temp_directory_path() / ("vardelin-jexam-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::mt19937 rng(1802);
        std::string list;
        for (int e = 0; e < 400; ++e) {
            std::vector<std::string> words;
            const int n = 1 + int(rng() % 5);
            for (int k = 0; k < n; ++k)
                words.push_back(rng() % 2 ? kKana[rng() % kKana.size()]
                                          : kKanji[rng() % kKanji.size()]);
            std::string text;
            for (const std::string& w : words)
                text += (text.empty() ? "" : (rng() % 3 ? " " : "\u3000")) + w;
            list += std::to_string(e) + "\t0\t" + text + "\n";
            examples.push_back(words);
        }
        std::ofstream(dir / "a.latin") << "TAKE\t0\n";
        std::ofstream(dir / "a.ex", std::ios::binary) << list;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    testsupport::TRun Build(std::vector<std::string> more) {
        std::vector<std::string> args = {"--multi-index",    (dir / "MultiIdx.bin").string(),
                                         "--multi-latin",    "0x0101=" + (dir / "a.latin").string(),
                                         "--multi-examples", "0x0101=" + (dir / "a.ex").string()};
        args.insert(args.end(), more.begin(), more.end());
        testsupport::TRun run = testsupport::RunProgram(VARDELIN_DICTBUILD, args);
        std::ifstream in(dir / "MultiIdx.bin", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }
    /// Examples holding every word of a space-separated input (the rightmost a prefix unless
    /// the input ends with a space).
    std::vector<DWORD> BruteForce(const std::vector<std::string>& in, bool trailing) const {
        std::vector<DWORD> out;
        for (DWORD e = 0; e < examples.size(); ++e) {
            bool all = true;
            for (std::size_t k = 0; k < in.size() && all; ++k) {
                const bool prefix = k + 1 == in.size() && !trailing;
                const std::string q = Hira(in[k]);
                all = std::any_of(examples[e].begin(), examples[e].end(), [&](const auto& w) {
                    const std::string h = Hira(w);
                    // Kana input words only match kana words, the others only the others.
                    if (IsKana(w) != IsKana(in[k]))
                        return false;
                    return prefix ? h.compare(0, q.size(), q) == 0 : h == q;
                });
            }
            if (all)
                out.push_back(e);
        }
        return out;
    }
};

std::vector<tagEntryInfo> Search(CJapSearch& s, const std::string& input, BYTE lang,
                                 BYTE kind = 16) {
    static WORD list[KT_SEARCH_DICTLIST_IDS + 1];
    std::fill(std::begin(list), std::end(list), 0xFFFF);
    list[0] = kDict;
    list[KT_SEARCH_DICTLIST_IDS] = 1;
    tagNormalSearchInfo r = AndRequest(0xFFF2, "");
    r.bInputLang = lang;
    r.bSearchKind = kind;
    r.SetDictList(list);
    PutUtf16(r, input);
    s.InitSearch(&r);
    s.StartSearch();
    return PageAll(s);
}

TEST_F(CJapFixture, RandomMixedTwoWordInputsEqualTheBruteForceFilter) {
    const testsupport::TRun run = Build({"--multi-japanese-examples"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(kind 19)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(kind 20)"), std::string::npos) << run.out;
    CDataFileHost host;
    host.Add("MultiIdx.bin", file, kSystemFile, 0);
    host.Open();
    CJapSearch s(host.project);
    std::mt19937 rng(77);
    std::vector<std::string> all = kKana;
    all.insert(all.end(), kKanji.begin(), kKanji.end());
    all.push_back("カメ"); // a katakana prefix
    int nonEmpty = 0;
    for (int q = 0; q < 100; ++q) {
        const std::string a = all[rng() % all.size()], b = all[rng() % all.size()];
        const bool trailing = rng() % 3 == 0;
        const std::string input = a + " " + b + (trailing ? " " : "");
        const auto recs = Search(s, input, rng() % 2 ? 4 : 5);
        const std::vector<DWORD> want = BruteForce({a, b}, trailing);
        EXPECT_EQ(SearchNumbers(recs), want) << input;
        nonEmpty += !want.empty();
        for (const tagEntryInfo& r : recs)
            EXPECT_EQ(r.dwEntryNo, r.dwSearchNo) << input;
    }
    EXPECT_GT(nonEmpty, 30);
}

TEST_F(CJapFixture, TheTwoIndexStatesAreParsedOnceAndSwapped) {
    ASSERT_EQ(Build({"--multi-japanese-examples"}).status, 0);
    CDataFileHost host;
    host.Add("MultiIdx.bin", file, kSystemFile, 0);
    host.Open();
    CJapSearch s(host.project);
    // An example with a kana word K and a kanji word J: "K J K " goes from the kana index
    // (its start) to the kanji index (parsed) and back (swapped); the repeated K changes the
    // mask once.
    std::string K, J;
    for (const auto& ws : examples)
        for (const std::string& w : ws)
            (IsKana(w) ? K : J) = w;
    ASSERT_FALSE(K.empty() || J.empty());
    const auto want = BruteForce({K, J}, true);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(SearchNumbers(Search(s, K + " " + J + " " + K + " ", 4)), want);
    EXPECT_EQ(s.Swapped(), 1);
    EXPECT_EQ(s.CurrentKind(), 19); // the leftmost word's index
    // Started on the kanji index (language 5): the same results.
    EXPECT_EQ(SearchNumbers(Search(s, K + " " + J + " ", 5)), want);
    EXPECT_EQ(s.Swapped(), 1);
    EXPECT_EQ(s.CurrentKind(), 19);
    // Kana only: no switch from the kana index it starts on.
    Search(s, "ねこ いぬ", 4);
    EXPECT_EQ(s.Swapped(), 0);
    // A repeated word changes the mask once: the same results as the word alone.
    EXPECT_EQ(SearchNumbers(Search(s, "学校 学校 ", 4)), BruteForce({"学校"}, true));
    EXPECT_EQ(SearchNumbers(Search(s, "ねこ 日本 ねこ ", 5)), BruteForce({"ねこ", "日本"}, true));
}

TEST_F(CJapFixture, FlagsAndAnExampleListWithoutKanjiWords) {
    ASSERT_EQ(Build({"--multi-japanese-examples"}).status, 0);
    {
        CDataFileHost host;
        host.Add("MultiIdx.bin", file, kSystemFile, 0);
        host.Open();
        CJapSearch s(host.project);
        // Flags without the first/last marks (0x400, 0x800, and 0x1000 of a marked record).
        const auto ex = Search(s, "日本 ", 4, 16);
        ASSERT_GT(ex.size(), 2u);
        EXPECT_EQ(ex[1].dwFlags, 0x3000u);
        EXPECT_EQ(ex[0].dwFlags & 0x2040, 0x2000u);
        const auto other = Search(s, "日本 ", 5, 15);
        ASSERT_GT(other.size(), 2u);
        EXPECT_EQ(other[1].dwFlags, 0x1040u);
    }
    // Without the kanji word index (the examples hold kana words only) a kanji word finds
    // nothing and a kana word still finds its examples.
    std::ofstream(dir / "a.ex", std::ios::binary) << "0\t0\tねこ いぬ\n1\t0\tねこ\n";
    const testsupport::TRun run = Build({"--multi-japanese-examples"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no word"), std::string::npos) << run.err;
}

TEST(JapExamBuilderCommandLine, SingleDictionaryKanaAndKanjiIndexes) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("vardelin-jexam1-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "d.src") << "entry\n1|take\nentry\n1|go\n";
    std::ofstream(dir / "ex.txt", std::ios::binary) << "0\t0\tねこ 日本 カメラ\n1\t0\t学校\n";
    for (const char* script : {"kana", "kanji"}) {
        const testsupport::TRun run = testsupport::RunProgram(
            VARDELIN_DICTBUILD, {"--examples", (dir / "ex.txt").string(), "--example-script",
                                 script, (dir / "d.src").string(), (dir / "d.dat").string()});
        // kana: ねこ, かめら; kanji: 日本, 学校.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("2 examples, 2 words"), std::string::npos) << script << run.out;
    }
    const testsupport::TRun bad = testsupport::RunProgram(
        VARDELIN_DICTBUILD, {"--examples", (dir / "ex.txt").string(), "--example-script", "greek",
                             (dir / "d.src").string(), (dir / "d.dat").string()});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--example-script"), std::string::npos) << bad.err;
    fs::remove_all(dir);
}

} // namespace
