// The Japanese example search: a multi-index file with the kana word index
// (kind 19) and the kanji word index (kind 20), and a user dictionary with its
// kana (kind 128) and kanji (kind 129) word indexes, built by vardelin-dictbuild
// from generated Japanese examples, searched with UTF-16 input alone and in the
// user group of the multi-dictionary example search; results are compared with
// a brute-force filter over the generated example words. Damaged kanji word
// indexes, a user dictionary without Japanese indexes and the builder's option
// errors too.
#include "AndSearchSupport.h"
#include "EngineAnswers.h"
#include "KTCommon/KTAndSearch.h"
#include "KTCommon/KTMultiExamSearch.h"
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

/// n generated Japanese examples (example e at entry e, line 0): 1-5 words each, kana or kanji,
/// separated by U+0020 or U+3000. The list text goes to `list`; returns each example's words.
std::vector<std::vector<std::string>> GenerateExamples(int n, unsigned seed, std::string& list) {
    std::mt19937 rng(seed);
    std::vector<std::vector<std::string>> examples;
    for (int e = 0; e < n; ++e) {
        std::vector<std::string> words;
        const int count = 1 + int(rng() % 5);
        for (int k = 0; k < count; ++k)
            words.push_back(rng() % 2 ? kKana[rng() % kKana.size()]
                                      : kKanji[rng() % kKanji.size()]);
        std::string text;
        for (const std::string& w : words)
            text += (text.empty() ? "" : (rng() % 3 ? " " : "\u3000")) + w;
        list += std::to_string(e) + "\t0\t" + text + "\n";
        examples.push_back(words);
    }
    return examples;
}

/// Examples holding every word of a space-separated input (the rightmost a prefix unless the
/// input ends with a space).
std::vector<DWORD> JapBruteForce(const std::vector<std::vector<std::string>>& examples,
                                 const std::vector<std::string>& in, bool trailing) {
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

/// A random two-word input over the vocabulary and a katakana prefix; `trailing` tells whether
/// it ends with a space.
std::string RandomJapInput(std::mt19937& rng, std::string* a, std::string* b, bool* trailing) {
    std::vector<std::string> all = kKana;
    all.insert(all.end(), kKanji.begin(), kKanji.end());
    all.push_back("カメ");
    *a = all[rng() % all.size()];
    *b = all[rng() % all.size()];
    *trailing = rng() % 3 == 0;
    return *a + " " + *b + (*trailing ? " " : "");
}

struct CJapFixture : ::testing::Test {
    std::filesystem::path dir;
    std::vector<std::vector<std::string>> examples; // example number -> its words
    Bytes file;
    void SetUp() override {
        namespace fs = std::filesystem;
        dir = fs::temp_directory_path() / ("vardelin-jexam-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::string list;
        examples = GenerateExamples(400, 1802, list);
        std::ofstream(dir / "a.latin") << "TAKE\t0\n";
        std::ofstream(dir / "a.ex", std::ios::binary) << list;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    testsupport::TRun Build(std::vector<std::string> more) {
        std::vector<std::string> args = {"--multi-index",
                                         (dir / "MultiIdx.bin").string(),
                                         "--multi-latin",
                                         "0x0101=" + (dir / "a.latin").string(),
                                         "--multi-japanese-examples",
                                         "0x0101=" + (dir / "a.ex").string()};
        args.insert(args.end(), more.begin(), more.end());
        testsupport::TRun run = testsupport::RunProgram(VARDELIN_DICTBUILD, args);
        std::ifstream in(dir / "MultiIdx.bin", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }
    std::vector<DWORD> BruteForce(const std::vector<std::string>& in, bool trailing) const {
        return JapBruteForce(examples, in, trailing);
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
    const testsupport::TRun run = Build({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(kind 19)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(kind 20)"), std::string::npos) << run.out;
    CDataFileHost host;
    host.Add("MultiIdx.bin", file, kSystemFile, 0);
    host.Open();
    CJapSearch s(host.project);
    std::mt19937 rng(77);
    int nonEmpty = 0;
    for (int q = 0; q < 100; ++q) {
        std::string a, b;
        bool trailing = false;
        const std::string input = RandomJapInput(rng, &a, &b, &trailing);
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
    ASSERT_EQ(Build({}).status, 0);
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
    ASSERT_EQ(Build({}).status, 0);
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
    const testsupport::TRun run = Build({});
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

// ---- User dictionaries: kinds 128 (kana words) and 129 (other words) ----

constexpr WORD kUser = 0x3000, kUserLatin = 0x3001, kUserDamaged = 0x3002;
constexpr WORD kUserAttr = kDataFileAttr | 0x10;

using CJapMultiSearch = CEngineAnswers<CKTMultiExamSearch>;

/// A user dictionary built through the command line from 300 other generated Japanese examples,
/// with a Latin example index (kind 9) beside its Japanese ones, and one with the Latin index
/// only.
struct CUserJapFixture : CJapFixture {
    std::vector<std::vector<std::string>> userExamples;
    Bytes usr, latinUsr;
    void SetUp() override {
        CJapFixture::SetUp();
        std::string list, source;
        userExamples = GenerateExamples(300, 2718, list);
        std::ofstream(dir / "u.ex", std::ios::binary) << list;
        for (int e = 0; e < 300; ++e)
            source += "entry\n1|x\n";
        std::ofstream(dir / "u.src") << source;
        std::ofstream(dir / "u.latin") << "0\t0\tTAKE OFF\n1\t0\tGO HOME\n";
        testsupport::TRun run =
            BuildUser({"--examples", Path("u.latin"), "--example-kind", "9", "--japanese-examples",
                       Path("u.ex"), "--user-dict", "MINE-0001"},
                      "u.usr");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("300 examples, 11 words (kind 128)"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("300 examples, 11 words (kind 129)"), std::string::npos) << run.out;
        usr = Read("u.usr");
        run = BuildUser(
            {"--examples", Path("u.latin"), "--example-kind", "9", "--user-dict", "LATIN-0001"},
            "l.usr");
        ASSERT_EQ(run.status, 0) << run.err;
        latinUsr = Read("l.usr");
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    Bytes Read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    /// vardelin-dictbuild over the user dictionary's source with `args`, writing OUT.
    testsupport::TRun BuildUser(std::vector<std::string> args, const std::string& out) {
        args.push_back(Path("u.src"));
        args.push_back(Path(out));
        return testsupport::RunProgram(VARDELIN_DICTBUILD, args);
    }
    std::vector<DWORD> UserBruteForce(const std::vector<std::string>& in, bool trailing) const {
        return JapBruteForce(userExamples, in, trailing);
    }
};

/// A Japanese example search over one user dictionary (UTF-16 input).
std::vector<tagEntryInfo> SearchUser(CJapSearch& s, WORD dict, const std::string& input, BYTE lang,
                                     WORD kind = 128) {
    tagNormalSearchInfo r = AndRequest(dict, "");
    r.bInputLang = lang;
    r.bSearchKind = 16;
    r.wSearchNo = kind;
    PutUtf16(r, input);
    s.InitSearch(&r);
    s.StartSearch();
    return PageAll(s);
}

TEST_F(CUserJapFixture, RandomMixedInputsOverAUserDictionaryEqualTheBruteForceFilter) {
    CDataFileHost host;
    host.AddUser("U.USR", usr, kUser, kUserAttr);
    host.Open();
    CJapSearch s(host.project);
    std::mt19937 rng(128);
    int nonEmpty = 0;
    for (int q = 0; q < 100; ++q) {
        std::string a, b;
        bool trailing = false;
        const std::string input = RandomJapInput(rng, &a, &b, &trailing);
        // Either language, with either of the two kinds asked for.
        const auto recs = SearchUser(s, kUser, input, rng() % 2 ? 4 : 5, rng() % 2 ? 128 : 129);
        const std::vector<DWORD> want = UserBruteForce({a, b}, trailing);
        EXPECT_EQ(SearchNumbers(recs), want) << input;
        nonEmpty += !want.empty();
        for (std::size_t i = 0; i < recs.size(); ++i) {
            EXPECT_EQ(recs[i].dwEntryNo, recs[i].dwSearchNo) << input;
            EXPECT_EQ(recs[i].wDictID, kUser) << input;
            // 0x1040 for a user dictionary (the list's ends trade 0x1000 for 0x400/0x800).
            EXPECT_EQ(recs[i].dwFlags & ~0x1C00u, 0x40u) << input;
            if (i > 0 && i + 1 < recs.size()) {
                EXPECT_EQ(recs[i].dwFlags, 0x1040u) << input;
            }
        }
    }
    EXPECT_GT(nonEmpty, 30);
    // The Latin example index beside the Japanese ones still serves Latin input.
    tagNormalSearchInfo r = AndRequest(kUser, "TAKE ");
    r.wSearchNo = 9;
    s.InitSearch(&r);
    s.StartSearch();
    EXPECT_EQ(SearchNumbers(PageAll(s)), std::vector<DWORD>{0});
}

TEST_F(CUserJapFixture, TheKanaAndKanjiStatesAreParsedOnceAndSwappedInAUserDictionary) {
    CDataFileHost host;
    host.AddUser("U.USR", usr, kUser, kUserAttr);
    host.AddUser("L.USR", latinUsr, kUserLatin, kUserAttr);
    host.Open();
    CJapSearch s(host.project);
    std::string K, J;
    for (const auto& ws : userExamples)
        for (const std::string& w : ws)
            (IsKana(w) ? K : J) = w;
    const auto want = UserBruteForce({K, J}, true);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(SearchNumbers(SearchUser(s, kUser, K + " " + J + " " + K + " ", 4)), want);
    EXPECT_EQ(s.Swapped(), 1);
    EXPECT_EQ(s.CurrentKind(), 128); // the leftmost word's index
    EXPECT_EQ(SearchNumbers(SearchUser(s, kUser, J + " " + K + " " + J + " ", 4, 129)),
              UserBruteForce({J, K}, true));
    EXPECT_EQ(s.Swapped(), 1);
    EXPECT_EQ(s.CurrentKind(), 129);
    SearchUser(s, kUser, "ねこ いぬ", 4);
    EXPECT_EQ(s.Swapped(), 0);
    // With the example-order setting the words of two indexes cannot be checked for their order
    // in one item stream: every example holding both is kept.
    {
        COrderSetting order(host.project, 1);
        EXPECT_EQ(SearchNumbers(SearchUser(s, kUser, J + " " + K + " ", 5)),
                  UserBruteForce({J, K}, true));
    }
    // A user dictionary without the Japanese indexes finds nothing for Japanese input.
    EXPECT_TRUE(SearchUser(s, kUserLatin, K + " " + J + " ", 4).empty());
    EXPECT_TRUE(SearchUser(s, kUserLatin, J, 5, 129).empty());
}

TEST_F(CUserJapFixture, ADamagedKanjiWordIndexFindsNothingForKanjiWords) {
    // Where the kanji word index lies in the file, as the reader finds it.
    DWORD at = 0;
    {
        CDataFileHost host;
        host.AddUser("U.USR", usr, kUser, kUserAttr);
        host.Open();
        tagNormalSearchInfo r = AndRequest(kUser, "");
        r.bInputLang = 5;
        r.wSearchNo = 129;
        tagAndIndexHeader h;
        ASSERT_EQ(CKTSearchComm::GetDefaultObject(host.project)->AndCreateDataMap(&r, &h), 1);
        at = h.Words.dwIndexAddr;
        ASSERT_LT(at + 2048 + 512, usr.size());
    }
    // The header past its kind, or the start of the word list, overwritten with 0xFF.
    for (const auto& [from, to] : {std::pair{at + 5, at + 2048}, std::pair{at + 2048, at + 2560}}) {
        Bytes bad = usr;
        std::fill(bad.begin() + long(from), bad.begin() + long(to), BYTE(0xFF));
        CDataFileHost host;
        host.AddUser("U.USR", usr, kUser, kUserAttr);
        host.AddUser("B.USR", bad, kUserDamaged, kUserAttr);
        host.Open();
        CJapSearch s(host.project);
        for (BYTE lang : {4, 5}) {
            EXPECT_TRUE(SearchUser(s, kUserDamaged, "ねこ 日本", lang).empty()) << from;
            EXPECT_TRUE(SearchUser(s, kUserDamaged, "学", lang).empty()) << from;
        }
        // The kana word index still serves kana words.
        EXPECT_EQ(SearchNumbers(SearchUser(s, kUserDamaged, "ねこ いぬ ", 4)),
                  UserBruteForce({"ねこ", "いぬ"}, true))
            << from;
        // In the user group (no built-in file, no card) the sound dictionary keeps its results,
        // although its search ended on the kanji word index the damaged one cannot open.
        CJapMultiSearch m(host.project);
        m.card = 0;
        m.users = {kUser, kUserDamaged};
        tagNormalSearchInfo r = AndRequest(0xFFF2, "");
        r.bInputLang = 4;
        r.bSearchKind = 16;
        r.bMultiMode = 2;
        PutUtf16(r, "日本 ねこ ");
        m.InitSearch(&r);
        m.StartSearch();
        std::vector<DWORD> got;
        for (const tagEntryInfo& rec : PageAll(m)) {
            EXPECT_EQ(rec.wDictID, kUser);
            got.push_back(rec.dwEntryNo);
        }
        EXPECT_EQ(got, UserBruteForce({"日本", "ねこ"}, true)) << from;
    }
}

TEST_F(CUserJapFixture, TheMultiDictionarySearchListsUserResultsInTheUserGroup) {
    ASSERT_EQ(Build({}).status, 0);
    CDataFileHost host;
    host.Add("MultiIdx.bin", file, kSystemFile, 0);
    host.AddUser("L.USR", latinUsr, kUserLatin, kUserAttr);
    host.AddUser("U.USR", usr, kUser, kUserAttr);
    host.Open();
    CJapMultiSearch s(host.project);
    s.card = 0;
    // The user dictionary without Japanese indexes comes first in the list: it is left out.
    s.users = {kUserLatin, kUser};
    WORD list[KT_SEARCH_DICTLIST_IDS + 1];
    std::fill(std::begin(list), std::end(list), 0xFFFF);
    list[0] = kDict;
    list[KT_SEARCH_DICTLIST_IDS] = 1;
    std::mt19937 rng(129);
    int withUser = 0;
    for (int q = 0; q < 40; ++q) {
        std::string a, b;
        bool trailing = false;
        const std::string input = RandomJapInput(rng, &a, &b, &trailing);
        SCOPED_TRACE(input);
        tagNormalSearchInfo r = AndRequest(0xFFF2, "");
        r.bInputLang = rng() % 2 ? 4 : 5;
        r.bSearchKind = 16;
        r.bMultiMode = 2;
        r.SetDictList(list);
        PutUtf16(r, input);
        s.InitSearch(&r);
        s.StartSearch();
        // The built-in group's examples, then the user dictionary's.
        std::vector<std::pair<WORD, DWORD>> want, got;
        for (DWORD e : BruteForce({a, b}, trailing))
            want.push_back({kDict, e});
        for (DWORD e : UserBruteForce({a, b}, trailing))
            want.push_back({kUser, e});
        const auto recs = PageAll(s);
        for (const tagEntryInfo& rec : recs) {
            got.push_back({rec.wDictID, rec.dwEntryNo});
            // 0x3000 in the built-in group, 0x1040 in the user group.
            EXPECT_EQ(rec.dwFlags & 0x2040, rec.wDictID == kUser ? 0x40u : 0x2000u);
        }
        ASSERT_EQ(got, want);
        EXPECT_EQ(s.GetAndSearchSum(), want.size());
        withUser += !UserBruteForce({a, b}, trailing).empty();
    }
    EXPECT_GT(withUser, 10);
}

TEST_F(CUserJapFixture, JapaneseExampleOptionErrors) {
    std::ofstream(dir / "kana.ex", std::ios::binary) << "0\t0\tねこ いぬ\n";
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        // Kinds 128 and 129 belong to user dictionaries only.
        {{"--japanese-examples", Path("u.ex")}, 2, "--japanese-examples"},
        {{"--multi-index", Path("m.bin"), "--multi-latin", "1=" + Path("a.latin"),
          "--japanese-examples", Path("u.ex")},
         2,
         "--japanese-examples"},
        {{"--examples", Path("u.latin"), "--example-kind", "128", "--japanese-examples",
          Path("u.ex"), "--user-dict", "MINE-0001"},
         1,
         "kind 128 is already taken"},
        // Examples without a kanji word make no kind-129 index.
        {{"--japanese-examples", Path("kana.ex"), "--user-dict", "MINE-0001"}, 1, "kind 129"},
    };
    for (const auto& c : cases) {
        const testsupport::TRun run = BuildUser(c.args, "x.usr");
        EXPECT_EQ(run.status, c.status) << c.message << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "x.usr")) << c.message;
    }
}

} // namespace
