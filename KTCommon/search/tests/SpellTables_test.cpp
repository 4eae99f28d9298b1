// Spelling-check tables, hint texts, phonetic distance and respellings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "KTCommon/KTSpellTables.h"

using namespace ktspell;

namespace {

std::u16string Codes(std::initializer_list<WORD> codes) {
    std::u16string s;
    for (WORD c : codes)
        s.push_back(char16_t(c));
    return s;
}

struct Phone {
    BYTE codes[kMaxPhoneCodes + 1];
    int n;
    explicit Phone(std::string_view w) { n = AscToPhone(w, codes); }
};

int Distance(std::string_view a, std::string_view b) {
    Phone pa(a), pb(b);
    return CmpPhStr(pa.codes, sizeof pa.codes, pb.codes, sizeof pb.codes, pb.n, 0);
}

} // namespace

TEST(SpellTables, RuleTablesHaveTheirRowsAndEnds) {
    EXPECT_EQ(RuleCount(m_EngEndPhonetics), 48);
    EXPECT_EQ(RuleCount(m_EngStrPhonetics), 339);
    EXPECT_EQ(RuleCount(m_EngJapPhonetics), 4);
    EXPECT_EQ(RuleCount(m_JapPhonetics), 2);
    struct Row {
        const tagPrefixSubs* table;
        int index;
        int cost;
        const char* pattern;
        const char* replace;
    } rows[] = {
        {m_EngEndPhonetics, 0, 1, "K", "X"},     {m_EngEndPhonetics, 28, 1, "E", ""},
        {m_EngEndPhonetics, 47, 1, "", "E"},     {m_EngStrPhonetics, 0, 1, "BA", "BU"},
        {m_EngStrPhonetics, 7, 2, "INA", "INO"}, {m_EngStrPhonetics, 338, 3, "Z", "X"},
        {m_EngStrPhonetics, 337, 3, "YOU", "U"}, {m_EngJapPhonetics, 3, 1, "B", "V"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pattern);
        EXPECT_EQ(int(r.table[r.index].dwCost), r.cost);
        EXPECT_STREQ(r.table[r.index].pPattern, r.pattern);
        EXPECT_STREQ(r.table[r.index].pReplace, r.replace);
    }
}

TEST(SpellTables, PhoneticCodesAndCosts) {
    Phone river("RIVER");
    EXPECT_EQ(river.n, 5);
    EXPECT_EQ(std::memcmp(river.codes, "\x18\x21\x12\x11\x18\0", 6), 0);
    Phone other("A-Z");
    EXPECT_EQ(other.codes[1], kSeparator);
    EXPECT_EQ(Phone(std::string(300, 'A')).n, 250);
    // The packed alphabet's letters map to the same codes as the display letters.
    const char alphabet[] = "EIANSTRLOYC";
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(m_SpellCompresPhontic[k], m_Disp2Phon[alphabet[k] - 0x3E]) << alphabet[k];
    EXPECT_EQ(PhonErrCost(40), 4);
    EXPECT_EQ(PhonErrCost(1), 16);
    EXPECT_EQ(PhonErrCost(15), 5);
    EXPECT_EQ(PhonErrCost(0), 16); // an empty word reads the first entry, not before the table
    const BYTE packed[] = {0xE4, 0x5A};
    EXPECT_EQ(PackedCode(packed, 0, 2), 3);
    EXPECT_EQ(PackedCode(packed, 3, 2), 0);
    EXPECT_EQ(PackedCode(packed, 1, 4), 4);
    EXPECT_EQ(PackedCode(packed, 9, 1), 1);
    EXPECT_EQ(PackedCode(packed, 0, 9), 0);
}

TEST(SpellTables, HintTexts) {
    const auto eGai = Codes({0x0393, 0x0A6B, 0x0007});
    const auto eOri = Codes({0x0565, 0x0512, 0x0007});
    const auto eCan = Codes({0x05A4, 0x0C2F, 0x0007});
    const auto jGai = Codes({0x072F, 0x06A8, 0x0512, 0x0001, 0x0001, 0x0007});
    const auto jCan = Codes({0x0AD1, 0x0D92, 0x0393, 0x0A6B, 0x0007});
    const auto none = Codes({0x0393, 0x0A6B, 0x00EA, 0x011C, 0x096A, 0x059B, 0x00DD, 0x00D3, 0x011B,
                             0x010F, 0x00EC, 0x0124, 0x0003});
    struct Case {
        unsigned long flags;
        std::u16string english, japanese;
    } cases[] = {
        {0x410000, eGai + none, jGai + none},
        {0x400002, eGai, jGai},
        {0x400001, eOri, eOri},
        {0x400004, eCan, jCan},
        {0x400200, eCan + none, jCan + none},
    };
    for (const Case& c : cases) {
        std::u16string text = u"old";
        GetHintString(text, c.flags, 1);
        EXPECT_EQ(text, c.english) << std::hex << c.flags;
        GetHintString(text, c.flags, 2);
        EXPECT_EQ(text, c.japanese) << std::hex << c.flags;
    }
    std::u16string text = u"old";
    GetHintString(text, 0x400200, 1);
    EXPECT_EQ(text.size(), 16u);
    text = u"old";
    GetHintString(text, 0x10202, 1); // no bit 22: unchanged
    EXPECT_EQ(text, u"old");
}

TEST(SpellTables, PhoneticDistance) {
    EXPECT_EQ(Distance("RECEIVE", "RECEIVE"), 0);
    EXPECT_EQ(Distance("RIVER", "LIVER"), 1); // L and R share a class
    EXPECT_EQ(Distance("LIVER", "RIVER"), 1);
    EXPECT_EQ(Distance("RECIEVE", "RECEIVE"), 2); // swapped neighbours cost 1 each
    // Nothing near: twice the base cost of a 3-letter word (13) for D and G, 1 for O (a vowel
    // like A): 26 + 1 + 26; the walk stops once past 40 but reports what it added.
    EXPECT_EQ(Distance("CAT", "DOG"), 53);
    // Separator runs are skipped where the strings differ: the C then stands one class away
    // (cost 1), not nowhere near (twice the base cost).
    EXPECT_EQ(Distance("AB--C", "ABC"), 1);
    // A cost already past 40 adds nothing.
    Phone a("ABC"), b("XYZ");
    EXPECT_EQ(CmpPhStr(a.codes, sizeof a.codes, b.codes, sizeof b.codes, b.n, 41), 41);
}

TEST(SpellTables, Respellings) {
    const auto variants = MakeSpellVariants("RIVER");
    ASSERT_FALSE(variants.empty());
    EXPECT_EQ(variants[0].word, "RIVER");
    EXPECT_EQ(variants[0].cost, 0);
    const auto find = [&](const char* w) {
        return std::find_if(variants.begin(), variants.end(),
                            [&](const SpellVariant& v) { return v.word == w; });
    };
    ASSERT_NE(find("LIVEL"), variants.end());
    EXPECT_EQ(find("LIVEL")->cost, 2);
    ASSERT_NE(find("RIBER"), variants.end());
    EXPECT_EQ(find("RIBER")->cost, 3);        // the single-letter cost runs on from R > L
    ASSERT_NE(find("REVER"), variants.end()); // beginning rule RI > RE
    EXPECT_EQ(find("REVER")->cost, 2);
    ASSERT_NE(find("RIVERE"), variants.end()); // an empty ending pattern appends
    EXPECT_LT(find("REVER"), find("RIVERE"));  // beginning rules come before ending rules
    ASSERT_NE(find("REVEER"), variants.end()); // beginning and ending rule: 2 + 1
    EXPECT_EQ(find("REVEER")->cost, 3);
    // Beginning and single-letter rule: 2 + the running cost from REVER (R > L 2, V > B 1).
    ASSERT_NE(find("REBER"), variants.end());
    EXPECT_EQ(find("REBER")->cost, 5);
    EXPECT_LE(variants.size(), size_t(kMaxVariants));
    for (const auto& v : variants)
        EXPECT_FALSE(v.word.empty());
    // "E" loses its only letter to the ending rule E > (empty): no empty variant.
    for (const auto& v : MakeSpellVariants("E"))
        EXPECT_FALSE(v.word.empty());
    // Many applicable rules: cut at 60.
    EXPECT_EQ(MakeSpellVariants("ABBREVIATE").size(), size_t(kMaxVariants));
}
