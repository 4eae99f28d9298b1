// Tests of the profile reader: the line rules (golden cases), the load results,
// the chunk cuts against a whole-text oracle, the unscrambling, and the card
// container.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ConfigTestSupport.h"
#include "KTCommon/Profile.h"
#include "KTCommon/ProfileScramble.h"

using cfgtest::Bytes;
using cfgtest::CMemorySource;
using cfgtest::OracleParse;
using cfgtest::Sections;
using cfgtest::TSection;
using cfgtest::Utf16;

namespace {

constexpr const char16_t* kPlainName = u"/e-dict/edData/MI/ProjCard.bin";

std::string Narrow(std::u16string_view s) {
    std::string out;
    for (char16_t u : s) out += u < 0x80 ? static_cast<char>(u) : '?';
    return out;
}

std::u16string Lookup(const CKTPrivateProfile& profile, const char16_t* section, const char16_t* key, DWORD max = 260) {
    std::vector<WCHAR> out(max + 1, u'#');
    const DWORD n = profile.GetProfileStringA(section, key, out.data(), max);
    EXPECT_EQ(n, std::char_traits<char16_t>::length(out.data()));
    return std::u16string(out.data());
}

} // namespace

// ---- line rules ----

struct TLineCase {
    const char16_t* text;
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected; // "" = not found
};

TEST(ProfileLines, GoldenCases) {
    const TLineCase cases[] = {
        {u"[S]\r\nk=v\r\n", u"S", u"k", u"v"},
        {u"[S]\nk=v\n", u"S", u"k", u"v"},
        {u"[S]\rk=v\r", u"S", u"k", u"v"},
        {u"\r\n\r\n[S]\n\n\r\rk=v", u"S", u"k", u"v"},
        {u"[S]   \t\nk=v", u"S", u"k", u"v"},               // blanks after the header
        {u"[S] x\nk=v", u"S] x", u"k", u"v"},               // text after the bracket joins the name
        {u"[S] x\nk=v", u"S", u"k", u""},
        {u"[A=B]\nk=v", u"A", u"k", u"v"},                  // the name stops at "="
        {u"  \t[S]\n \t k \t= v \t", u"S", u"k", u"v"},
        {u"[S]\nk = a //c", u"S", u"k", u"a"},              // blank then "//": comment
        {u"[S]\nk = a\t//c", u"S", u"k", u"a"},
        {u"[S]\nk = a//c", u"S", u"k", u"a//c"},            // "//" right after text stays
        {u"[S]\nk = http://x/y", u"S", u"k", u"http://x/y"},
        {u"[S]\nk = a;//c", u"S", u"k", u"a;"},             // after ";" the "//" ends, ";" stays
        {u"[S]\nk===v", u"S", u"k", u"v"},                  // all leading "=" are dropped
        {u"[S]\nk = = =\tv", u"S", u"k", u"v"},
        {u"[S]\nk=a=b", u"S", u"k", u"a=b"},
        {u"[S]\nk=", u"S", u"k", u""},                      // empty value: nothing stored
        {u"[S]\nk =   \t", u"S", u"k", u""},
        {u"[S]\nk", u"S", u"k", u""},                       // no "=": nothing stored
        {u"k=v\n[S]\nj=w", u"S", u"k", u""},                // key before the first section dropped
        {u"[S]\n// k=v\n  //j=w\nm=x", u"S", u"k", u""},
        {u"[S]\n// k=v\n  //j=w\nm=x", u"S", u"j", u""},
        {u"[S]\n// k=v\n  //j=w\nm=x", u"S", u"m", u"x"},
        {u"[SECTION]\nKEY=v", u"section", u"key", u"v"},    // lookups ignore case
        {u"[section]\nkey=v", u"SECTION", u"KEY", u"v"},
        {u"[S]\nk=1\n[S]\nk=2\nj=3", u"S", u"k", u"1"},     // only the first section of a name is found
        {u"[S]\nk=1\n[S]\nk=2\nj=3", u"S", u"j", u""},
        {u"[S]\nk=1\nK=2", u"S", u"k", u"1"},               // first of two equal keys
        {u"[S]\nK=1\nk=2", u"S", u"k", u"1"},
        {u"[s]\nk=1\n[S]\nk=2", u"S", u"k", u"1"},         // first of two names equal ignoring case
        {u"[S]\n\x00C4=1", u"S", u"\x00E4", u""},          // only A-Z are folded
        {u"[S]\nk=\xFEFFv", u"S", u"k", u"\xFEFFv"},        // U+FEFF is skipped only at the start
        {u"[S]\nk=v", u"", u"k", u""},
        {u"[S]\nk=v", u"T", u"k", u""},
    };
    for (const TLineCase& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        CMemorySource source;
        source.files[kPlainName] = Utf16(c.text);
        CKTPrivateProfile profile(&source);
        EXPECT_EQ(profile.SetCurrentFile(kPlainName, 1), 0);
        EXPECT_EQ(Lookup(profile, c.section, c.key), c.expected);
    }
}

TEST(ProfileLines, SecondByteOrderMarkIsPartOfTheFirstSectionName) {
    CMemorySource source;
    source.files[kPlainName] = Utf16(u"\xFEFF[S]\nk=v");
    CKTPrivateProfile profile(&source);
    profile.SetCurrentFile(kPlainName, 1);
    // Only the file's first unit is taken as the mark; the line "\xFEFF[S]" is then a key line.
    EXPECT_EQ(profile.GetGroup(u"S"), nullptr);
}

TEST(ProfileLines, ValueIsCutToTheCapacity) {
    CMemorySource source;
    source.files[kPlainName] = Utf16(u"[S]\nk=abcdef");
    CKTPrivateProfile profile(&source);
    profile.SetCurrentFile(kPlainName, 1);
    EXPECT_EQ(Lookup(profile, u"S", u"k", 4), u"abc");
    EXPECT_EQ(Lookup(profile, u"S", u"k", 7), u"abcdef");
    WCHAR one[1] = {u'#'};
    EXPECT_EQ(profile.GetProfileStringA(u"S", u"k", one, 1), 0u);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(profile.GetProfileStringA(u"S", u"k", one, 0), 0u); // no room: nothing written
}

TEST(ProfileLines, LongLineKeepsItsFirst1023Units) {
    CMemorySource source;
    const std::u16string value(3000, u'x');
    source.files[kPlainName] = Utf16(u"[S]\nk=" + value + u"\nj=after");
    CKTPrivateProfile profile(&source);
    profile.SetCurrentFile(kPlainName, 1);
    EXPECT_EQ(Lookup(profile, u"S", u"k", 4000).size(), 1023u - 2u); // "k=" and 1021 units of the value
    EXPECT_EQ(Lookup(profile, u"S", u"j"), u"after");
}

// ---- load results ----

TEST(ProfileLoad, Results) {
    CMemorySource source;
    source.files[u"/empty"] = {};
    source.files[u"/blank"] = Utf16(u"\r\n\r\n  \r\n");
    source.files[cfgtest::kUnitProfile] = Utf16(u"[S]\nk=v"); // not scrambled: no mark once unscrambled
    CKTPrivateProfile profile(&source);
    EXPECT_EQ(profile.SetCurrentFile(u"/missing", 1), 0);
    EXPECT_EQ(profile.SetCurrentFile(u"/empty", 1), -1);
    EXPECT_EQ(profile.SetCurrentFile(u"/blank", 1), 0);
    EXPECT_EQ(profile.SetCurrentFile(cfgtest::kUnitProfile, 1), -1);
    EXPECT_EQ(profile.GetGroup(u"S"), nullptr);
    EXPECT_EQ(source.OpenCount(), 0u); // every load closes its file
    EXPECT_EQ(std::u16string(profile.GetCurrentFile()), std::u16string(cfgtest::kUnitProfile));
}

TEST(ProfileLoad, SameNameInAnyCaseParsesOnce) {
    CMemorySource source;
    source.files[kPlainName] = Utf16(u"[S]\nk=v");
    CKTPrivateProfile profile(&source);
    EXPECT_EQ(profile.SetCurrentFile(kPlainName, 1), 0);
    source.files[kPlainName] = Utf16(u"[S]\nk=changed");
    EXPECT_EQ(profile.SetCurrentFile(u"/E-DICT/EDDATA/mi/projcard.BIN", 1), 0);
    EXPECT_EQ(source.opens, 1);
    EXPECT_EQ(Lookup(profile, u"S", u"k"), u"v");
    // A failed load of a name also counts: the name is not tried again.
    EXPECT_EQ(profile.SetCurrentFile(u"/missing", 1), 0);
    source.files[u"/missing"] = Utf16(u"[T]\nk=v");
    EXPECT_EQ(profile.SetCurrentFile(u"/missing", 1), 0);
    EXPECT_EQ(profile.GetGroup(u"T"), nullptr);
}

TEST(ProfileLoad, KindIsPassedToTheSource) {
    CMemorySource source;
    source.files[kPlainName] = Utf16(u"[S]\nk=v");
    CKTPrivateProfile profile(&source);
    profile.SetCurrentFile(kPlainName, 2);
    EXPECT_EQ(source.lastKind, 2);
}

// ---- unscrambling ----

TEST(ProfileMix, KnownAnswerAndInverse) {
    // Fixed vector of the format: changing a constant breaks every written unit image.
    BYTE data[12] = {0xFF, 0xFE, '[', 0, 'S', 0, ']', 0, 0x0D, 0, 0x0A, 0};
    const BYTE plain[12] = {0xFF, 0xFE, '[', 0, 'S', 0, ']', 0, 0x0D, 0, 0x0A, 0};
    ktprofile::ProfileMixData(data, 12, 0);
    const BYTE expected[12] = {0x17, 0x4D, 0x34, 0xA3, 0xCC, 0x6C, 0x76, 0x63, 0x69, 0x37, 0xF7, 0x3D};
    EXPECT_EQ(0, std::memcmp(data, expected, 12));
    ktprofile::ProfileMixData(data, 12, 0);
    EXPECT_EQ(0, std::memcmp(data, plain, 12));
    // The stream depends on the offset.
    BYTE other[12];
    std::memcpy(other, plain, 12);
    ktprofile::ProfileMixData(other, 12, 2);
    const BYTE expected2[12] = {0x07, 0x3F, 0x92, 0xFD, 0xE2, 0x7C, 0xDA, 0xBF, 0x75, 0x49, 0x51, 0x9B};
    EXPECT_EQ(0, std::memcmp(other, expected2, 12));
}

// ---- chunk cuts against the oracle ----

namespace {

/// A text of key lines (and a section every 40 lines) of pseudo-random lengths.
std::u16string Lines(std::size_t units, unsigned seed) {
    std::u16string text;
    unsigned state = seed;
    int n = 0;
    while (text.size() < units) {
        state = state * 1103515245u + 12345u;
        if (n % 40 == 0) text += u"[Sec" + std::u16string(1, static_cast<char16_t>(u'A' + (n / 40) % 26)) + u"]\r\n";
        std::u16string key = u"key";
        for (char c : std::to_string(n)) key += static_cast<char16_t>(c);
        text += key + u" = " + std::u16string(5 + (state >> 16) % 300, static_cast<char16_t>(u'a' + n % 26)) +
                (n % 7 == 0 ? u" // note" : u"") + (n % 3 == 0 ? u"\n" : u"\r\n");
        ++n;
    }
    return text;
}

/// Pads `text` with one key line so that the line's last unit before its end lands on
/// file unit `lineEndUnit - 1` and its LF on `lineEndUnit` (unit 0 is the mark).
std::u16string PadLineEndTo(std::u16string text, std::size_t lineEndUnit) {
    const std::size_t now = text.size() + 1; // file unit of the next text unit
    const std::size_t fill = lineEndUnit - now - 4;  // "z = " ... "\n"
    return text + u"z = " + std::u16string(fill, u'p') + u"\n";
}

struct TChunkCase {
    const char* name;
    std::u16string text;
};

std::vector<TChunkCase> ChunkCases() {
    std::vector<TChunkCase> cases;
    // A file of exactly one chunk (16384 bytes with the mark) ending in a line end.
    {
        std::u16string t = PadLineEndTo(Lines(7000, 1), 8191);
        cases.push_back({"one chunk ending in a line end", t});
    }
    // A file of exactly one chunk whose last line has no line end.
    {
        std::u16string t = PadLineEndTo(Lines(7000, 2), 8000);
        t += u"last = " + std::u16string(8192 - (t.size() + 1) - 7, u'q');
        cases.push_back({"one chunk without final line end", t});
    }
    // A line end on unit 8191, then more text.
    cases.push_back({"line end on unit 8191", PadLineEndTo(Lines(7000, 3), 8191) + Lines(5000, 4)});
    // CR on unit 8191, LF on unit 8192 (the first unit of the next chunk).
    {
        std::u16string t = PadLineEndTo(Lines(7000, 5), 8191);
        t[t.size() - 1] = u'\r';
        cases.push_back({"CR LF split over the cut", t + u"\n" + Lines(3000, 6)});
    }
    // Three chunks.
    cases.push_back({"three chunks", Lines(2 * 8192 + 3000, 7)});
    // A line longer than a chunk (no line end among units 1-8191 of a chunk).
    cases.push_back({"line longer than a chunk",
                     u"[Long]\nfirst = 1\nx = " + std::u16string(20000, u'l') + u"\nafter = yes\n"});
    return cases;
}

} // namespace

TEST(ProfileChunks, ChunkedReadParsesAsTheWholeText) {
    for (const TChunkCase& c : ChunkCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<TSection> expected = OracleParse(c.text);
        ASSERT_FALSE(expected.empty());
        for (bool scrambled : {false, true}) {
            SCOPED_TRACE(scrambled ? "scrambled" : "plain");
            CMemorySource source;
            const std::u16string name = scrambled ? cfgtest::kUnitProfile : kPlainName;
            std::vector<DWORD> chunks;
            source.files[name] = scrambled ? cfgtest::Scramble(Utf16(c.text), &chunks) : Utf16(c.text);
            CKTPrivateProfile profile(&source);
            ASSERT_EQ(profile.SetCurrentFile(name.c_str(), 1), 0);
            EXPECT_EQ(Sections(profile), expected);
            if (scrambled) {
                // Every chunk after the first starts where the reader seeked to, or right
                // after a chunk that was kept whole.
                for (DWORD seek : source.seeks) {
                    EXPECT_NE(std::find(chunks.begin(), chunks.end(), seek), chunks.end()) << seek;
                }
            }
        }
    }
}

TEST(ProfileChunks, CutPositions) {
    // Golden cut positions of the documented rule.
    CMemorySource source;
    // Last line end of the first chunk on unit 8000: the reader seeks to byte 16002.
    source.files[kPlainName] = Utf16(PadLineEndTo(Lines(7000, 8), 8000) + std::u16string(300, u'r') + u"\n" + Lines(100, 9));
    CKTPrivateProfile profile(&source);
    profile.SetCurrentFile(kPlainName, 1);
    ASSERT_FALSE(source.seeks.empty());
    EXPECT_EQ(source.seeks.front(), 16002u);

    // A line end on unit 8191 keeps the whole chunk: no seek at all.
    CMemorySource whole;
    whole.files[kPlainName] = Utf16(PadLineEndTo(Lines(7000, 10), 8191) + Lines(3000, 11));
    CKTPrivateProfile second(&whole);
    second.SetCurrentFile(kPlainName, 1);
    EXPECT_TRUE(whole.seeks.empty());
    EXPECT_EQ(whole.reads, 2); // the full chunk, then the short rest
}

// ---- the card container ----

namespace {

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("vardelin-allcard-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "AllCard.dat").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    /// Writes a container of entries {card number, text}; `count` overrides the count field.
    void Write(const std::vector<std::pair<WORD, std::u16string>>& entries, long count = -1) {
        Bytes out;
        auto put32 = [&](DWORD v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
        };
        put32(count >= 0 ? static_cast<DWORD>(count) : static_cast<DWORD>(entries.size()));
        DWORD offset = static_cast<DWORD>(4 + 10 * entries.size());
        std::vector<Bytes> texts;
        for (const auto& [card, text] : entries) {
            texts.push_back(Utf16(text));
            out.push_back(static_cast<BYTE>(card));
            out.push_back(static_cast<BYTE>(card >> 8));
            put32(offset);
            put32(static_cast<DWORD>(texts.back().size()));
            offset += static_cast<DWORD>(texts.back().size());
        }
        for (const Bytes& t : texts) {
            for (BYTE b : t) out.push_back(static_cast<BYTE>(b ^ ktprofile::kCardContainerKey));
        }
        std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
    }

    std::filesystem::path m_dir;
    std::string m_path;
};

} // namespace

TEST_F(ContainerTest, ReadsOnlyTheEntryOfTheCard) {
    // The first entry has no line end at its end: its last line must not run into the next entry.
    Write({{7, u"[A]\nk=seven"}, {9, u"[B]\nk=nine\r\n"}});
    CMemorySource source;
    CKTPrivateProfile profile(&source);
    profile.SetContainerPath(m_path);
    EXPECT_EQ(profile.SetCardNo(7), 1);
    EXPECT_EQ(Lookup(profile, u"A", u"k"), u"seven");
    EXPECT_EQ(profile.GetGroup(u"B"), nullptr);
    EXPECT_EQ(profile.SetCardNo(9), 1);
    EXPECT_EQ(Lookup(profile, u"B", u"k"), u"nine");
    EXPECT_EQ(profile.GetGroup(u"A"), nullptr);
    EXPECT_EQ(std::u16string(profile.GetCurrentFile()), u"AllCard.dat");
    // The container name is now current: SetCurrentFile of it is a no-op.
    EXPECT_EQ(profile.SetCurrentFile(u"allcard.dat", 1), 0);
    EXPECT_EQ(source.opens, 0);
}

TEST_F(ContainerTest, Failures) {
    CMemorySource source;
    CKTPrivateProfile profile(&source);
    profile.SetContainerPath(m_path);
    EXPECT_EQ(profile.SetCardNo(1), 0); // no container
    Write({{7, u"[A]\nk=v"}});
    EXPECT_EQ(profile.SetCardNo(8), 0); // no such entry
    EXPECT_TRUE(profile.GetGroups().empty());
    Write({{7, u"[A]\nk=v"}}, 0);
    EXPECT_EQ(profile.SetCardNo(7), 0); // count 0
    Write({{7, u"[A]\nk=v"}}, 0x80000000L);
    EXPECT_EQ(profile.SetCardNo(7), 0); // negative count
    Write({{7, u"[A]\nk=v"}}, 5);
    EXPECT_EQ(profile.SetCardNo(9), 0); // count beyond the directory: short read ends the search
}

TEST_F(ContainerTest, LongEntryIsCutLikeAFile) {
    const std::u16string text = Lines(3 * 8192, 12);
    Write({{3, u"[X]\nk=v\n"}, {4, text}});
    CMemorySource source;
    CKTPrivateProfile profile(&source);
    profile.SetContainerPath(m_path);
    ASSERT_EQ(profile.SetCardNo(4), 1);
    EXPECT_EQ(Sections(profile), OracleParse(text));
}
