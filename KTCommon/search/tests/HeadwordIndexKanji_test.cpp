// Kanji headword indexes and the kana matchers: kanji codes decoded from
// hand-written nibbles, a built kanji index read back word by word (order by
// the bytes of the codes, key lookups, the reverse records), the builder's
// command line, the kana wildcard matchers against tables of cases, the kana
// block walk against a filter written here, and kanji input patterns.
#include "HeadwordIndexSupport.h"
#include "KTCommon/HeadwordIndexLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace {

using namespace tools::dictbuild;
namespace fs = std::filesystem;

// Reads the buffer as a NUL-terminated C string, so it stops at the first zero byte; every output
// buffer passed here must therefore carry a terminating zero after its last character.
std::string Str(const BYTE* s) {
    return reinterpret_cast<const char*>(s);
}

// ---- Kanji codes ----

/// Nibbles packed high nibble first.
Bytes Pack(const std::vector<int>& nibbles) {
    // One byte holds two nibbles, rounded up; four zero bytes are added after the last nibble so
    // the buffer stays in bounds if the decoder reads ahead.
    Bytes b((nibbles.size() + 1) / 2 + 4, 0);
    for (std::size_t i = 0; i < nibbles.size(); ++i)
        b[i / 2] = static_cast<BYTE>(b[i / 2] | (nibbles[i] << ((i & 1) ? 0 : 4)));
    return b;
}

// The table maps number k to 0x8800 + k, so a decoded number can be checked directly from the
// character that comes out.
TEST(KanjiCodes, ClassesNumberTheCodesContiguously) {
    CKTNormalSearch s;
    tagIndexInfo& h = s.m_Index.Header;
    for (WORD k = 0; k < 5000; ++k)
        h.KanjiCodes.push_back(static_cast<WORD>(0x8800 + k));
    // X 0, T1 8, T2 12, T3 14, T4 15: 8 one-nibble codes, 64 of two, 512 of three, 4096 of four.
    const BYTE params[5] = {0, 8, 12, 14, 15};
    // With these thresholds, first nibbles 0-7 are whole codes (numbers 0-7). Nibbles 8-11 lead
    // two-nibble codes, 4 × 16 of them from base 8. Nibbles 12-13 lead three-nibble codes, 2 × 256
    // from base 72. Nibble 14 leads four-nibble codes, 4096 from base 584. Nibble 15 ends the
    // word. For example, {11, 15} gives (11 - 8) × 16 + 15 + 8 = 71.
    std::copy(params, params + 5, h.bKanjiParams);
    struct Case {
        std::vector<int> nibbles;
        WORD number;
    };
    // Each class is tested at its first and last number. For example, {13, 15, 15} gives (13 - 12)
    // × 256 + 255 + 72 = 583.
    const Case cases[] = {
        {{3}, 3},
        {{7}, 7},
        {{8, 0}, 8},
        {{11, 15}, 8 + 63},
        {{12, 0, 0}, 72},
        {{13, 15, 15}, 72 + 511},
        {{14, 0, 0, 0}, 584},
        {{14, 15, 15, 15}, 584 + 4095},
    };
    BYTE out[kt::hwindex::kWordRoom];
    for (const Case& c : cases) {
        std::vector<int> n = c.nibbles;
        // Nibble 15 is appended as the word's end, so the decoder stops after one character.
        n.push_back(15);
        const Bytes buf = Pack(n);
        WORD cursor = 0;
        // A count of 255 is larger than any word here, so only the end nibble stops decoding. The
        // cursor counts the nibbles consumed.
        EXPECT_EQ(s.GetKanSearch(buf.data(), &cursor, out, 255), 0);
        const WORD ch = static_cast<WORD>(0x8800 + c.number);
        // The expected output is the code's lead byte followed by its trail byte, then the
        // terminating zero.
        EXPECT_EQ(Str(out), std::string({char(ch >> 8), char(ch & 0xFF)})) << c.number;
        // GetKanCompressCode maps a number back to its table code, so it must agree with what the
        // decoder produced.
        EXPECT_EQ(s.GetKanCompressCode(c.number), ch);
        EXPECT_EQ(cursor, c.nibbles.size() + 1); // the end nibble is read too
    }
    // 5000 is one past the last table index, and the lookup gives 0.
    EXPECT_EQ(s.GetKanCompressCode(5000), 0);
    // Five-nibble codes once T4 leaves room below 15: h = 14 and two bytes.
    const BYTE wide[5] = {0, 1, 2, 3, 14};
    // These thresholds make nibbles 3-13 lead four-nibble codes (11 × 4096 of them). That leaves
    // nibble 14 to lead five-nibble codes, with 15 still the end.
    std::copy(wide, wide + 5, h.bKanjiParams);
    // Bases: 1, 1 + 16 = 17, 17 + 256 = 273, 273 + 4096 * 11 = 45329.
    const Bytes buf = Pack({14, 0, 0, 0, 0, 15});
    WORD cursor = 0;
    // The return value is not checked here; only the decoded output is compared.
    s.GetKanSearch(buf.data(), &cursor, out, 255);
    EXPECT_EQ(out[0], 0); // number 45329 lies past the 5000-code table: nothing decoded
    const Bytes small = Pack({3, 0, 1, 0, 15});
    cursor = 0;
    s.GetKanSearch(small.data(), &cursor, out, 255);
    EXPECT_EQ(Str(out), "\x89\x21"); // 273 + 0x010 = 289 = 0x121
    // T1 = X = 35: every nibble is a code, one more than its value.
    const BYTE one[5] = {35, 35, 0, 0, 0};
    std::copy(one, one + 5, h.bKanjiParams);
    // Nibble 0 decodes to number 1 (0x8801) and nibble 14 to 15 (0x880F). Nibble 15 still ends the
    // word, so two characters come out.
    const Bytes ones = Pack({0, 14, 15});
    cursor = 0;
    s.GetKanSearch(ones.data(), &cursor, out, 255);
    EXPECT_EQ(Str(out), "\x88\x01\x88\x0F");
}

TEST(KanjiCodes, CountStopsTheWordEarly) {
    CKTNormalSearch s;
    tagIndexInfo& h = s.m_Index.Header;
    for (WORD k = 0; k < 20; ++k)
        h.KanjiCodes.push_back(static_cast<WORD>(0x9000 + k));
    const BYTE params[5] = {0, 8, 12, 14, 15};
    std::copy(params, params + 5, h.bKanjiParams);
    const Bytes buf = Pack({1, 2, 3, 4, 15});
    BYTE out[kt::hwindex::kWordRoom];
    WORD cursor = 0;
    // A count of 2 stops decoding after nibbles 1 and 2 (0x9001 and 0x9002). The cursor stays at
    // 2, so neither nibble 3 nor the end nibble is read.
    s.GetKanSearch(buf.data(), &cursor, out, 2);
    EXPECT_EQ(Str(out), "\x90\x01\x90\x02");
    EXPECT_EQ(cursor, 2);
}

// Builds frequency tables for several character counts and has ChooseKanjiParams pick thresholds
// for each. Every sampled code is then written with PutKanjiCode and read back with
// KTReadKanjiCode.
TEST(KanjiCodes, ChosenThresholdsCodeEveryCharacter) {
    // Few characters fit one nibble each; many spread over the classes, frequent ones shortest.
    for (std::size_t distinct : {3u, 12u, 13u, 300u, 5000u, 40000u}) {
        std::vector<std::uint64_t> freq(distinct);
        for (std::size_t i = 0; i < distinct; ++i)
            freq[i] = 100000 / (i + 1);
        TKanjiCodeParams p;
        ASSERT_TRUE(ChooseKanjiParams(freq, p)) << distinct;
        EXPECT_LT(p.T1, p.T2);
        EXPECT_LT(p.T3, p.T4);
        EXPECT_LE(p.T4, 15);
        // The step 1 + k/7 visits every k up to 7, then ever wider steps, so even 40000 characters
        // are only sampled.
        for (std::uint32_t k = 0; k < distinct; k += 1 + k / 7) {
            std::vector<std::uint8_t> nibbles;
            PutKanjiCode(nibbles, k, p);
            // With 12 or fewer characters every code must be a single nibble.
            if (distinct <= 12) {
                EXPECT_EQ(nibbles.size(), 1u);
            }
            // The end nibble lets the reader stop. Because at() throws on any read past the
            // written nibbles, an over-read shows up as a test failure.
            nibbles.push_back(15);
            std::size_t i = 0;
            const std::int64_t read = KTReadKanjiCode(p, [&]() { return nibbles.at(i++); });
            ASSERT_EQ(read, k) << distinct;
            // The reader must consume exactly the code's nibbles and leave the end nibble unread.
            EXPECT_EQ(i, nibbles.size() - 1);
        }
    }
    TKanjiCodeParams p;
    // Two million distinct characters must be refused by ChooseKanjiParams.
    EXPECT_FALSE(ChooseKanjiParams(std::vector<std::uint64_t>(2000000, 1), p));
}

// ---- A built kanji index ----

/// Words of double-byte codes: level-1 kanji from a narrow and a wide range, hiragana and
/// full-width digits; repeats and words sharing a start.
std::vector<std::string> KanjiWords(std::size_t n, std::uint32_t seed) {
    // A fixed seed makes every run build the same words.
    std::mt19937 rng(seed);
    auto put = [](std::string& s, unsigned c) {
        s.push_back(static_cast<char>(c >> 8));
        s.push_back(static_cast<char>(c & 0xFF));
    };
    auto kanji = [&]() {
        // Rows 0x88-0x97 of the first level, trail bytes 0x40-0x7E and 0x80-0xFC.
        const unsigned lead = 0x89 + rng() % (rng() % 3 ? 2 : 14);
        unsigned trail = 0x40 + rng() % 188;
        // Trail values 0x40 + 0..187 would include 0x7F. Shifting everything from 0x7F upward by
        // one gives 0x40-0x7E and 0x80-0xFC.
        if (trail >= 0x7F)
            ++trail;
        return lead << 8 | trail;
    };
    std::vector<std::string> out;
    while (out.size() < n) {
        const int r = static_cast<int>(rng() % 10);
        // About one word in ten is an exact repeat, so duplicates must survive the sort.
        if (r == 0 && !out.empty()) {
            out.push_back(out[rng() % out.size()]);
            continue;
        }
        std::string w;
        // About one word in ten starts with an earlier word's first two characters (4 bytes), so
        // some words share a start.
        if (r == 1 && !out.empty())
            w = out[rng() % out.size()].substr(0, 4);
        const int len = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < len; ++i) {
            const int k = static_cast<int>(rng() % 8);
            // One character in eight is hiragana 0x829F-0x82F1 (83 codes) and one in eight a
            // full-width digit 0x824F-0x8258. The rest are kanji.
            put(w, k == 0 ? 0x829F + rng() % 83 : k == 1 ? 0x824F + rng() % 10 : kanji());
        }
        out.push_back(w);
    }
    return out;
}

THeadwordIndexShape KanjiSpec() {
    THeadwordIndexShape shape;
    shape.bKanji = true;
    shape.wKind = kt::hwindex::kKindKanji;
    shape.wGroupLength = 96;
    shape.bPriKeyLen = 2;
    shape.bSecKeyLen = 4;
    shape.bNumWidth = 2;
    shape.bExtension = true;
    shape.bLineOffsets = true;
    return shape;
}

struct TKanjiBuilt {
    TBuiltIndex index;
    Bytes container;
};

// Entry number i is the word's index, so IdsGetEntryNoBySearNo leads straight back into the words
// vector.
TKanjiBuilt BuildKanji(const std::vector<std::string>& words, const THeadwordIndexShape& shape) {
    TKanjiBuilt b;
    std::vector<THeadword> hw;
    for (std::size_t i = 0; i < words.size(); ++i)
        hw.push_back({words[i], static_cast<DWORD>(i), 0, 0, false});
    std::string error;
    EXPECT_TRUE(BuildHeadwordIndex(shape, hw, b.index, error)) << error;
    // A kana index first, so the kanji index is found by its kind.
    THeadwordIndexShape kana;
    kana.bKana = true;
    kana.wKind = kt::hwindex::kKindKana;
    TBuiltIndex kanaIndex;
    EXPECT_TRUE(BuildHeadwordIndex(kana, {{"\x82\xA0", 0}}, kanaIndex, error)) << error;
    // The kana index comes first in the container. A reader that took the first index would
    // therefore get the wrong kind, which makes the kind lookup part of what is tested.
    b.container = BuildIndexContainer({{kana.wKind, kanaIndex.bytes}, {shape.wKind, b.index.bytes}},
                                      shape.bNumWidth);
    return b;
}

TEST(HeadwordIndexKanji, EveryWordIsRebuiltInCodeOrder) {
    const std::vector<std::string> words = KanjiWords(800, 41);
    const TKanjiBuilt b = BuildKanji(words, KanjiSpec());
    CIndexHost h(b.container, HeadwordRequest(kIndexDictID, 5, "", 19, kt::hwindex::kKindKanji));
    ASSERT_EQ(h.opened, 1);
    const tagIndexInfo& info = h.Header();
    ASSERT_EQ(info.wKind, kt::hwindex::kKindKanji);
    EXPECT_EQ(info.bPriKeyLen, 2); // stored as characters, read as bytes
    EXPECT_EQ(info.bSecKeyLen, 4);
    ASSERT_GT(info.wBlockCount, 20);
    EXPECT_GT(info.KanjiCodes.size(), 300u); // codes of several classes are in use
    std::vector<std::string> read;
    BYTE out[kt::hwindex::kWordRoom];
    // Walks every block. IdsSetCurBlkMsg loads the block named by wCurBlock, and bLastWord is the
    // index of the block's last word, hence the <=.
    for (WORD blk = 0; blk < info.wBlockCount; ++blk) {
        h.search.m_Index.wCurBlock = blk;
        ASSERT_EQ(h.search.IdsSetCurBlkMsg(), 1);
        for (int n = 0; n <= h.search.m_Index.Block.bLastWord; ++n) {
            // Odd word numbers are read by block and number, and even ones through the current
            // block. Both readers must decode to the same sequence.
            if (n % 2)
                h.search.OneKanjiGetWord(blk, static_cast<WORD>(n), out);
            else
                h.search.IdsGetWord(0, static_cast<WORD>(n), out);
            read.push_back(Str(out));
        }
    }
    // Multisets compare with repeats counted, so a lost or doubled duplicate fails.
    std::multiset<std::string> expected(words.begin(), words.end());
    EXPECT_EQ(std::multiset<std::string>(read.begin(), read.end()), expected);
    // std::string compares chars as unsigned char, so this checks plain byte order even for lead
    // bytes of 0x80 and above.
    for (std::size_t s = 1; s < read.size(); ++s)
        EXPECT_LE(read[s - 1], read[s]) << s; // byte order of the codes
    // Entry numbers come back through the sort.
    for (DWORD s = 0; s < read.size(); s += 7)
        EXPECT_EQ(words.at(h.search.IdsGetEntryNoBySearNo(s, &info)), read[s]);
    // Key lookups: every word's block lies in the range found for the word.
    CKTSearchComm comm(h.host.project);
    const std::vector<std::uint32_t>& firsts = b.index.blockFirst;
    // IdsReadPriIdx returns the first candidate block in the low 16 bits and the last in the high
    // 16 bits, or 0xFFFFFFFF when nothing is found.
    for (std::size_t s = 0; s < read.size(); s += 5) {
        const DWORD r =
            comm.IdsReadPriIdx(reinterpret_cast<const BYTE*>(read[s].c_str()), 5, 0, 1, 0, &info);
        ASSERT_NE(r, 0xFFFFFFFFu) << s;
        // Finds the last block whose first search number is at most s. For example, with firsts
        // {0, 30, 61} and s = 40, upper_bound lands on 61 (index 2), and 2 - 1 = block 1.
        const std::size_t blk =
            std::upper_bound(firsts.begin(), firsts.end(), s) - firsts.begin() - 1;
        EXPECT_LE(r & 0xFFFF, blk) << s;
        EXPECT_GE(r >> 16, blk) << s;
    }
    // Reverse records follow the words reversed character by character.
    auto reversed = [](const std::string& w) {
        std::string r;
        for (std::size_t i = 0; i < w.size(); i += 2)
            r.insert(0, w.substr(i, 2));
        return r;
    };
    // The reverse list holds search numbers in the order of the reversed words, so adjacent
    // entries must not descend.
    for (std::size_t r = 1; r < b.index.reverse.size(); ++r)
        EXPECT_LE(reversed(read[b.index.reverse[r - 1]]), reversed(read[b.index.reverse[r]]));
    EXPECT_EQ(info.bRevSecKeyLen, 4);
}

TEST(HeadwordIndexKanji, RefusedWords) {
    TBuiltIndex out;
    std::string error;
    THeadwordIndexShape shape = KanjiSpec();
    // "AB" is single-byte text, and the next word ends in half a character; both are refused.
    EXPECT_FALSE(BuildHeadwordIndex(shape, {{"AB", 1}}, out, error));
    EXPECT_FALSE(BuildHeadwordIndex(shape, {{"\x88\x9F\x88", 1}}, out, error));
    shape.bPriKeyLen = 3; // half a character
    EXPECT_FALSE(BuildHeadwordIndex(shape, {{"\x88\x9F", 1}}, out, error));
}

// ---- The command line ----

std::string Slurp(const fs::path& p) {
    // Reads the whole file in binary. A file that is not there yields an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HeadwordIndexKanji, BuiltThroughTheCommandLine) {
    // The process id in the folder name keeps concurrent runs from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("kanji-cli-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "d.src") << "entry\n1|a\nentry\n1|b\nentry\n1|c\n";
    // 日本 (0x93FA 0x967B), にほん, 本 (0x967B) and "CD" taken full-width (0x8262 0x8263).
    std::ofstream(dir / "kanji.txt") << "\xE6\x97\xA5\xE6\x9C\xAC\t0\n"
                                        "\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93\t0\n"
                                        "\xE6\x9C\xAC\t1\nCD\t2\n";
    std::ofstream(dir / "kana.txt") << "\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93\t0\n";
    std::ofstream(dir / "bad.txt") << "\xE6\x9C\xAC\t1\n\xF0\x9F\x98\x80\t2\n"; // an emoji
    // Runs the builder with its standard output and error sent to files. It returns the exit
    // status, or -1 if the builder did not exit normally.
    auto run = [&](const std::string& args) {
        const std::string cmd = std::string(VARDELIN_DICTBUILD) + " " + args + " >" +
                                (dir / "out").string() + " 2>" + (dir / "err").string();
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    const std::string src = (dir / "d.src").string();
    ASSERT_EQ(run("--headwords " + (dir / "kana.txt").string() + " --kana --kanji-headwords " +
                  (dir / "kanji.txt").string() + " " + src + " " + (dir / "d.dat").string()),
              0)
        << Slurp(dir / "err");
    // The built file is registered as a data file under kIndexDictID and opened like any other
    // index container.
    const std::string file = Slurp(dir / "d.dat");
    CDataFileHost host;
    host.Add("KANJI.DAT", Bytes(file.begin(), file.end()), kIndexDictID);
    host.Open();
    CKTNormalSearch search(host.project);
    search.m_Index.Request = HeadwordRequest(kIndexDictID, 5, "", 19, kt::hwindex::kKindKanji);
    ASSERT_EQ(search.NormalCreateDataMap(&search.m_Index), 1);
    // Four kanji-list lines give four words; the kana list is built separately.
    ASSERT_EQ(search.m_Index.Header.dwWordCount, 4u);
    std::vector<std::string> read;
    BYTE out[kt::hwindex::kWordRoom];
    for (WORD n = 0; n < 4; ++n) {
        search.OneKanjiGetWord(0, n, out);
        read.push_back(Str(out));
    }
    // The words come back in byte order: 0x8262 < 0x82C9 < 0x93FA < 0x967B.
    const std::vector<std::string> expected = {"\x82\x62\x82\x63", "\x82\xC9\x82\xD9\x82\xF1",
                                               "\x93\xFA\x96\x7B", "\x96\x7B"};
    EXPECT_EQ(read, expected);
    // Search number 3 is 本 (0x967B), whose line gave entry number 1.
    EXPECT_EQ(search.IdsGetEntryNoBySearNo(3, &search.m_Index.Header), 1u);
    // The kana index stays the default of kana input.
    CKTNormalSearch kana(host.project);
    // A request with no kind chooses the kana index for kana input.
    kana.m_Index.Request = HeadwordRequest(kIndexDictID, 4);
    ASSERT_EQ(kana.NormalCreateDataMap(&kana.m_Index), 1);
    EXPECT_EQ(kana.m_Index.Header.wKind, kt::hwindex::kKindKana);
    // A character without a double-byte code names its line; a clashing kind is refused.
    EXPECT_EQ(run("--kanji-headwords " + (dir / "bad.txt").string() + " " + src + " " +
                  (dir / "e.dat").string()),
              1);
    EXPECT_NE(Slurp(dir / "err").find("line 2"), std::string::npos) << Slurp(dir / "err");
    // Asked to, the builder leaves such a word out and counts it.
    EXPECT_EQ(run("--kanji-headwords " + (dir / "bad.txt").string() + " --skip-uncoded " + src +
                  " " + (dir / "s.dat").string()),
              0);
    EXPECT_NE(Slurp(dir / "out").find("1 words without a Shift-JIS code"), std::string::npos)
        << Slurp(dir / "out");
    EXPECT_EQ(run("--headwords " + (dir / "kana.txt").string() + " --kana --kanji-headwords " +
                  (dir / "kanji.txt").string() + " --kanji-kind 1 " + src + " " +
                  (dir / "e.dat").string()),
              2);
    EXPECT_NE(Slurp(dir / "err").find("--kanji-kind"), std::string::npos);
    // e.dat was the target of both the exit-1 run and the refused run; neither may leave it
    // behind.
    EXPECT_FALSE(fs::exists(dir / "e.dat"));
    fs::remove_all(dir);
}

// ---- Kana wildcard matching ----

constexpr WORD A = 0x82A0, I = 0x82A2, U = 0x82A4, KA = 0x82A9, LV = 0x815B, S = '*', Q = '?';

using Units = std::vector<WORD>;

// Appends the zero terminator the matchers expect at the end of each unit array.
Units Z(Units u) {
    u.push_back(0);
    return u;
}

// The plain matcher accepts a word that starts with the pattern: extra characters after the
// pattern are allowed, '*' may match nothing and '?' needs one character. It returns 0 on a match
// and -1 otherwise.
TEST(KanaMatch, PlainMatcherTable) {
    struct Case {
        Units pattern, word;
        int result;
    };
    const Case cases[] = {
        {{S}, {}, 0},
        {{S}, {A, I}, 0},
        {{Q}, {}, -1},
        {{Q}, {KA}, 0},
        {{Q}, {KA, A}, 0},
        {{}, {A}, 0},
        {{A, I}, {A, I, U}, 0},
        {{A, I}, {A}, -1},
        {{A, I}, {A, U}, -1},
        {{A, Q, U}, {A, I, U}, 0},
        {{A, S, U}, {A, U}, 0},
        {{A, S, U}, {A, I, I, U}, 0},
        {{A, S, U}, {A}, -1},
        {{A, S, U}, {U}, -1},
        {{A, S, U}, {A, U, I}, -1},
        {{S, I, U}, {I, U}, 0},
        {{S, Q, U}, {U}, -1},
        {{A, LV}, {A, LV}, 0},
        {{A, LV}, {A, A}, -1},
        {{A, S}, {A}, 0},
    };
    // The temporaries made by Z live until the end of the full expression, so both data() pointers
    // stay valid during the call.
    for (const Case& c : cases)
        EXPECT_EQ(CKTNormalSearch::JpuzStrMatch(Z(c.pattern).data(), Z(c.word).data()), c.result)
            << c.pattern.size() << " " << c.word.size();
}

// The extended matcher needs the whole word to match, and each '*' must cover at least one
// character. For example, {S, S} needs two characters and {A, S, U} fails on {A, U}.
TEST(KanaMatch, ExtendedMatcherTable) {
    struct Case {
        Units pattern, word;
        int result;
    };
    const Case cases[] = {
        {{S}, {}, -1},
        {{S}, {A}, 0},
        {{A, S, U}, {A, U}, -1},
        {{A, S, U}, {A, I, U}, 0},
        {{A, S, U}, {A, U, U}, 0},
        {{A, S, U}, {A, U, U, I}, -1},
        {{S, I, S}, {A, I, U}, 0},
        {{S, I, S}, {I, U}, -1},
        {{S, I, S}, {A, I}, -1},
        {{S, Q, U}, {A, U}, -1},
        {{S, Q, U}, {A, I, U}, 0},
        {{A, I}, {A, I, U}, -1},
        {{A, I}, {A, I}, 0},
        {{S, A, S, U}, {KA, A, I, U}, 0},
        {{S, A, S, U}, {KA, A, U}, -1},
        {{S, S}, {A}, -1},
        {{S, S}, {A, I}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKTNormalSearch::JpuzStrMatchEx(Z(c.pattern).data(), Z(c.word).data()), c.result)
            << c.pattern.size() << " " << c.word.size();
    // Many '*' over a long word end within the step budget (no match is found in time).
    Units stars, word(240, A);
    // The pattern is "*A" sixty times followed by I, but the word holds no I. So -1 is also the
    // true answer, whatever the budget does.
    for (int k = 0; k < 60; ++k) {
        stars.push_back(S);
        stars.push_back(A);
    }
    stars.push_back(I);
    EXPECT_EQ(CKTNormalSearch::JpuzStrMatchEx(Z(stars).data(), Z(word).data()), -1);
}

TEST(KanaMatch, SubstringsAndTheLongVowelMark) {
    const Units text = Z({A, I, U, I, U});
    // JpnStrstr returns a pointer to the first occurrence; {I, U} occurs first at offset 1.
    EXPECT_EQ(CKTNormalSearch::JpnStrstr(text.data(), Z({I, U}).data()), text.data() + 1);
    EXPECT_EQ(CKTNormalSearch::JpnStrstr(text.data(), Z({}).data()), text.data());
    EXPECT_EQ(CKTNormalSearch::JpnStrstr(text.data(), Z({U, A}).data()), nullptr);
    // JpCharCmp gives 0 for equal units and 1 otherwise; the long vowel mark equals only itself
    // here.
    EXPECT_EQ(CKTNormalSearch::JpCharCmp(LV, LV), 0);
    EXPECT_EQ(CKTNormalSearch::JpCharCmp(LV, A), 1);
    EXPECT_EQ(CKTNormalSearch::JpCharCmp(A, LV), 1);
    // 8-bit strings, and the reverse flag matching reversed strings by the extended matcher.
    CKTNormalSearch s;
    // These are 8-bit strings: each kana is two bytes and '*' is one.
    const BYTE* pattern = reinterpret_cast<const BYTE*>("\x82\xA0*");
    const BYTE* word = reinterpret_cast<const BYTE*>("\x82\xA0\x82\xA2");
    EXPECT_EQ(s.JpStrMatch(pattern, word), 0);
    // Swapping pattern and word fails, because the word text now holds the '*'.
    EXPECT_EQ(s.JpStrMatch(word, pattern), -1);
    s.m_Index.bReverse = 1;
    EXPECT_EQ(s.JpStrMatch(pattern, word), 0);
    // With bReverse set, '*' needs at least one character, so the one-kana word no longer matches.
    EXPECT_EQ(s.JpStrMatch(pattern, reinterpret_cast<const BYTE*>("\x82\xA0")), -1);
}

/// Hiragana words from a narrow range, so that starts and ends are shared.
std::vector<std::string> HiraganaWords(std::size_t n, std::uint32_t seed) {
    // Only the ten codes 0x829F-0x82A8 are used, in words of 1-5 characters.
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    while (out.size() < n) {
        std::string w;
        const int len = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < len; ++i) {
            const WORD c = static_cast<WORD>(0x829F + rng() % 10);
            w.push_back(static_cast<char>(c >> 8));
            w.push_back(static_cast<char>(c & 0xFF));
        }
        out.push_back(w);
    }
    return out;
}

TEST(KanaMatch, BlockWalkListsTheWordsAFilterFinds) {
    const std::vector<std::string> words = HiraganaWords(400, 51);
    std::vector<THeadword> hw;
    for (std::size_t i = 0; i < words.size(); ++i)
        hw.push_back({words[i], static_cast<DWORD>(i)});
    THeadwordIndexShape shape;
    shape.bKana = true;
    shape.wKind = kt::hwindex::kKindKana;
    shape.wGroupLength = 48;
    shape.bNumWidth = 2;
    // Each case is checked on an index built without and with the extension.
    for (bool extension : {false, true}) {
        shape.bExtension = extension;
        TBuiltIndex built;
        std::string error;
        ASSERT_TRUE(BuildHeadwordIndex(shape, hw, built, error)) << error;
        const Bytes container = BuildIndexContainer({{shape.wKind, built.bytes}}, shape.bNumWidth);
        const std::string a = "\x82\x9F", b = "\x82\xA0\x82\xA1", c = "\x82\xA2";
        struct Case {
            std::string input, head, tail;
            bool longer; // a typed '*' stands for at least one character
        };
        const Case cases[] = {
            {a, a, "", false},      {b, b, "", false},         {a + "*", a, "", true},
            {"*" + c, "", c, true}, {a + "*" + c, a, c, true},
        };
        for (const Case& k : cases) {
            CIndexHost h(container, HeadwordRequest(kIndexDictID, 4, k.input));
            ASSERT_EQ(h.opened, 1);
            // ParseInputStr turns the request's input into the pattern the block walk uses, so it
            // must run before JapBlkGetWord.
            h.search.ParseInputStr(&h.search.m_Index);
            std::vector<std::string> found;
            for (WORD blk = 0; blk < h.Header().wBlockCount; ++blk) {
                h.search.m_Index.wCurBlock = blk;
                ASSERT_EQ(h.search.IdsSetCurBlkMsg(), 1);
                // JapBlkGetWord appends word numbers within the current block, so the list is
                // cleared per block. Adding blockFirst[blk] turns a word number into an index into
                // built.words.
                h.search.m_Index.Matches.clear();
                h.search.JapBlkGetWord();
                for (DWORD m : h.search.m_Index.Matches)
                    found.push_back(built.words.at(built.blockFirst[blk] + m));
            }
            std::vector<std::string> expected;
            for (const std::string& w : built.words) {
                // Sizes are in bytes and every character is two. For a + "*" + c, fixed is 4, so a
                // word needs more than 4 bytes, that is at least 3 characters.
                const std::size_t fixed = k.head.size() + k.tail.size();
                const bool fits = w.compare(0, k.head.size(), k.head) == 0 &&
                                  w.size() >= k.tail.size() &&
                                  w.compare(w.size() - k.tail.size(), k.tail.size(), k.tail) == 0 &&
                                  (k.longer ? w.size() > fixed : w.size() >= fixed);
                if (fits)
                    expected.push_back(w);
            }
            EXPECT_EQ(found, expected) << k.input << " extension " << extension;
            // Each pattern must find at least one word, so that an empty-versus-empty pass cannot
            // hide a broken walk.
            EXPECT_FALSE(expected.empty()) << k.input;
        }
    }
}

// ---- Kanji input patterns ----

TEST(KanjiInput, ModesPrefixesAndPostfixes) {
    // The four values are 日, 本 and the full-width '*' and '?'.
    const std::string nichi = "\x93\xFA", hon = "\x96\x7B", star = "\x81\x96", ques = "\x81\x48";
    struct Case {
        std::string input;
        BYTE kind;
        int mode;
        std::string work, prefix, postfix;
        int length;
    };
    // In these cases '?' counts toward the length and '*' does not. Plain input of kind 19 gets a
    // '*' appended after its text, while kind 20 puts the '*' in front and moves the text into the
    // postfix.
    const Case cases[] = {
        {nichi + hon, 19, 2, nichi + hon + star, nichi + hon, "", 2},
        {nichi + star, 19, 6, nichi + star, nichi, "", 1},
        {star, 19, 6, star, "", "", 0},
        {ques + ques, 19, 12, ques + ques, "", "", 2},
        {nichi + ques + hon, 19, 4, nichi + ques + hon, nichi, hon, 3},
        {star + hon + star, 19, 0x10, star + hon + star, "", "", 2},
        {star + nichi + hon, 19, 6, star + nichi + hon, "", nichi + hon, 2},
        {hon, 20, 2, star + hon, "", hon, 1},
        {"", 22, 2, "\x82\xA0" + star, "\x82\xA0", "", 1},
    };
    for (const Case& c : cases) {
        CKTNormalSearch s;
        s.m_Index.Request = HeadwordRequest(kIndexDictID, 5, c.input, c.kind);
        s.KanjiParseInputStr(&s.m_Index);
        EXPECT_EQ(s.m_Index.bMatchMode, c.mode) << c.input;
        EXPECT_EQ(Str(s.m_Index.bWorkInput), c.work) << c.input;
        EXPECT_EQ(Str(s.m_Prefix), c.prefix) << c.input;
        EXPECT_EQ(Str(s.m_Postfix), c.postfix) << c.input;
        EXPECT_EQ(s.m_Index.nInputLen, c.length) << c.input;
    }
    BYTE post[8];
    // Returns the text after the first '*', here 本.
    CKTNormalSearch::KanjiGetPostStr(post,
                                     reinterpret_cast<const BYTE*>((nichi + star + hon).c_str()));
    EXPECT_EQ(Str(post), hon);
    // A lead byte 0x81 followed by 0x96 inside a character pair is a wildcard only on a unit
    // boundary: the trail byte of 0x9681 is not taken for one.
    CKTNormalSearch t;
    // The input is 0x9681 followed by 0x967B. Read from an odd byte, 0x81 0x96 would look like the
    // full-width '*', but the result matches plain two-character input.
    t.m_Index.Request = HeadwordRequest(kIndexDictID, 5, "\x96\x81\x96\x7B", 19);
    t.KanjiParseInputStr(&t.m_Index);
    EXPECT_EQ(t.m_Index.bMatchMode, 2);
    EXPECT_EQ(t.m_Index.nInputLen, 2);
}

} // namespace
