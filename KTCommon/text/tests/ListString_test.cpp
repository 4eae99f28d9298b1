// List strings over a built data file on an in-memory unit: the headword
// line a result shows (spaces, phonetic and pronunciation spans, reference
// addresses gone), the title line with its wrap codes and jump, the cleaning
// steps against their documented cases, every builder held to a size-8
// buffer, and the Unicode merge of 40 long continuation lines within its
// buffers.
#include "DataFileTestSupport.h"
#include "tools/DictBuilder.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/KTListString.h"
#include "KTCommon/KTTagRule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using V = std::vector<WORD>;

// Tags: 0 headword (0x100), 1 text, 2 list line (0x80), 3 continuation (0x80000), 4/5 example
// domain begin/end, 6 key line (0x10000000), 7 not-displayed line (0x2).
const char kRules[] = "rules\n"
                      "domain 0x1 1\ndomain 0x402 1\n"
                      "rule 0 0x100\nrule 0 0\nrule 0 0x80\nrule 0 0x80000\n"
                      "rule 0x101 0\nrule 0x201 0\nrule 0 0x10000000\nrule 0 0x2\n"
                      "map default: 0 1 2 3 4 5 6 7\n"
                      "domain-table: 0 1 0 0 0 0\n"
                      "end\n";

/// A dictionary whose configuration keys the tests set.
class CListDict : public CKTDictionary {
public:
    WORD GetDictIconID(WORD, tagEntryInfo*) override { return 0x77; }
    WORD GetNotDisplayHeadStrInExam() override { return notDisplayHead; }
    const WCHAR* GetBeginWordOfIgnoreExmHeadStr() override {
        return ignoreHead.empty() ? nullptr : ignoreHead.c_str();
    }
    WORD GetDisplayUnderLineInList() override { return underline; }
    const WCHAR* GetNoDisplayPariCtrlCodesInStrHeadTail() override {
        return pairs.empty() ? nullptr : pairs.c_str();
    }
    const WCHAR* GetExchangeKanjiStr() override { return kanji.empty() ? nullptr : kanji.c_str(); }

    WORD notDisplayHead = 0;
    WORD underline = 0;
    std::u16string ignoreHead, pairs, kanji;
};

/// The list string bound by hand to the built file, the test dictionary and the rules.
class CTestListString : public CKTListString {
public:
    CTestListString(WORD fileNo, CKTDictionary* dict, CKTTagRuleSet* rule, CKTDecodeDict* decoder)
        : CKTListString(0x7777) {
        m_DictID = 0x0101;
        m_FileNo = fileNo;
        m_pDictionary = dict;
        m_pTagRule = rule;
        m_pDecodeDict = decoder;
    }
};

std::string Hex(WORD c) {
    char b[8];
    std::snprintf(b, sizeof b, "\\u%04X", c);
    return b;
}

V Str(const WORD* s) {
    V v;
    while (*s)
        v.push_back(*s++);
    return v;
}

V Ascii(const std::string& s) {
    return V(s.begin(), s.end());
}

V Cat(std::initializer_list<V> parts) {
    V out;
    for (const V& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class CListStringFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string src = kRules;
        // Entry 0: a headword with leading spaces and a phonetic span; a pronunciation mark.
        src += "entry\n0|\\u0001\\u0001take\\u0001\\uFF52te\\u0001k\\uFF53\n1|text\n"
               "1|second text\n";
        // Entry 1: a headword with a style span for the title's wrap codes.
        src += "entry\n0|ab\\uFF04cd\\uFF05ef\n1|text\n";
        // Entry 2: 41 key lines of 500 codes after a headword (the Unicode merge).
        src += "entry\n0|long\n";
        for (int i = 0; i < 41; ++i)
            src += "6|" + std::string(500, char('a' + i % 26)) + "\n";
        // Entry 3: a list line with its continuation, then a headword.
        src += "entry\n2|list\n3|\\u0001more\n0|head\n";
        // Entry 4: a derived-word line whose marked stretch runs to its end.
        src += "entry\n0|head\n1|\\u002E\\u00D3x\n";
        tools::dictbuild::TDictSource source;
        std::string error;
        ASSERT_TRUE(tools::dictbuild::ParseDictSource(src, source, error)) << error;
        Bytes file;
        ASSERT_TRUE(tools::dictbuild::BuildDictFile(source, file, error)) << error;
        no = host.Add("l.dat", file, 0x100);
        host.Open();
        rule.ReadTagRuleInfo(no);
        ASSERT_EQ(rule.Tables().Rules.size(), 8u);
        list = std::make_unique<CTestListString>(no, &dict, &rule, host.decoder);
    }

    tagEntryInfo Record(DWORD entry, WORD line = 0) {
        tagEntryInfo r;
        KTEntryInfoSetNull(&r);
        r.wDictID = 0x0101;
        r.wIndexKind = 0;
        r.dwHistKey = 0;
        r.dwFlags = 0;
        r.wLineOffset = line;
        r.bCodeType = 0;
        r.dwEntryNo = entry;
        return r;
    }

    V Idx(DWORD entry, WORD line = 0, WORD line2 = 0xFFFF) {
        tagEntryInfo r = Record(entry, line);
        r.wLineOffset2 = line2;
        WORD out[512] = {};
        list->GetIdxListStr(&r, out, 512);
        return Str(out);
    }

    CDataFileHost host;
    WORD no = 0;
    CKTTagRule rule{host.project};
    CListDict dict;
    std::unique_ptr<CTestListString> list;
};

TEST_F(CListStringFixture, HeadwordLineLosesSpacesAndPhoneticSpan) {
    EXPECT_EQ(Idx(0), Ascii("take"));
    // A record naming a line shows exactly that line, cleaned.
    EXPECT_EQ(Idx(0, 0, 2), Ascii("second text"));
    // From a list line the walk goes on to the headword line below it.
    EXPECT_EQ(Idx(3), Ascii("head"));
}

TEST_F(CListStringFixture, BuilderRestoresTheDomainStack) {
    rule.InitTagRule();
    ASSERT_EQ(rule.PushDomain(0x101), 0);
    const WORD before = rule.CurrDomain();
    ASSERT_NE(before, 0); // the builders empty the stack while they work
    Idx(0);
    EXPECT_EQ(rule.CurrDomain(), before);
    tagEntryInfo r = Record(1);
    WORD out[512];
    list->GetTitleHeadStr(&r, out, 512);
    EXPECT_EQ(rule.CurrDomain(), before);
}

TEST_F(CListStringFixture, TitleWrapsPlainRunsAndClosesItsJump) {
    tagEntryInfo r = Record(1);
    WORD out[512] = {};
    list->GetTitleHeadStr(&r, out, 512);
    const V prefix = {0xFF4E, 0x77, 0xFF4F, 1, 0xFF54};
    EXPECT_EQ(Str(out), Cat({prefix,
                             {0xFF02, 'a', 'b', 0xFF03, 0xFF04, 'c', 'd', 0xFF05, 0xFF02, 'e', 'f',
                              0xFF03}}));
    // The jump is closed with the entry number and line 0 in the file's address widths.
    const WORD widths = host.decoder->GetEntryNo_LineOffsetWidth(no);
    list->addJumpForTitleHeadStr(nullptr, out, 0x1A, 0);
    V digits;
    for (int i = (widths >> 8) - 1; i >= 0; --i)
        digits.push_back(static_cast<WORD>(0x94 + ((0x1A >> (4 * i)) & 0xF)));
    digits.insert(digits.end(), widths & 0xFF, 0x94);
    EXPECT_EQ(Str(out), Cat({prefix,
                             {0xFF02, 'a', 'b', 0xFF03, 0xFF04, 'c', 'd', 0xFF05, 0xFF02, 'e', 'f',
                              0xFF03, 0xFF55},
                             digits}));

    // A dictionary that shows no headword in titles: the icon part alone, left unchanged.
    dict.notDisplayHead = 1;
    list->GetTitleHeadStr(&r, out, 512);
    EXPECT_EQ(Str(out), (V{0xFF4E, 0x77, 0xFF4F}));
    list->addJumpForTitleHeadStr(nullptr, out, 1, 0);
    EXPECT_EQ(Str(out), (V{0xFF4E, 0x77, 0xFF4F}));

    // A headword beginning with the ignored word: the prefix, whose jump begin goes.
    dict.notDisplayHead = 0;
    dict.ignoreHead = u"ab";
    list->GetTitleHeadStr(&r, out, 512);
    EXPECT_EQ(Str(out), prefix);
    list->addJumpForTitleHeadStr(nullptr, out, 1, 0);
    EXPECT_EQ(Str(out), (V{0xFF4E, 0x77, 0xFF4F}));
}

TEST_F(CListStringFixture, EveryBuilderHonoursASizeOfEight) {
    using Builder = std::function<void(tagEntryInfo*, WORD*)>;
    CKTListString& l = *list;
    const std::vector<std::pair<const char*, Builder>> builders = {
        {"title", [&](tagEntryInfo* r, WORD* o) { l.GetTitleHeadStr(r, o, 8); }},
        {"index", [&](tagEntryInfo* r, WORD* o) { l.GetIdxListStr(r, o, 8); }},
        {"normal", [&](tagEntryInfo* r, WORD* o) { l.GetNormalListStr(r, o, 8); }},
        {"example", [&](tagEntryInfo* r, WORD* o) { l.GetExampleListStr(r, o, 8); }},
        {"phrase", [&](tagEntryInfo* r, WORD* o) { l.GetPhraseListStr(r, o, 8); }},
        {"japanese", [&](tagEntryInfo* r, WORD* o) { l.GetJapExamListStr(r, o, 8); }},
        {"unicode", [&](tagEntryInfo* r, WORD* o) { l.GetUcNormalListStr(r, o, 8); }},
        {"derived", [&](tagEntryInfo* r, WORD* o) { l.GetDeriveWordStr(r, o, 8); }},
        {"pick", [&](tagEntryInfo* r, WORD* o) { l.GetPickJumpListStr(r, o, 8); }},
    };
    for (const auto& [name, build] : builders)
        for (const auto& [entry, line] : {std::pair{0u, 0}, {0u, 1}, {1u, 0}, {2u, 1}, {3u, 0}}) {
            SCOPED_TRACE(std::string(name) + " entry " + std::to_string(entry) + " line " +
                         std::to_string(line));
            tagEntryInfo r = Record(entry, static_cast<WORD>(line));
            std::vector<WORD> buf(8, 0xAAAA); // exactly the size: ASan sees any overrun
            build(&r, buf.data());
            const auto end = std::find(buf.begin(), buf.end(), 0);
            EXPECT_NE(end, buf.end()) << "no terminator within 8 codes";
        }
}

TEST_F(CListStringFixture, UnicodeMergeStopsAtItsBuffersEnd) {
    // 41 lines of 500 codes would fill 20500: the merge keeps 16383 and its 0.
    std::vector<WORD> buf(CKTListString::kMergeRoom, 0xAAAA);
    WORD count = 0;
    list->MergeNxlTag(2, 1, buf.data(), &count);
    EXPECT_EQ(count, 41);
    EXPECT_EQ(std::find(buf.begin(), buf.end(), 0) - buf.begin(), CKTListString::kMergeRoom - 1);
    // Counting without a buffer takes the continuation lines (bit 0x80000) after the line.
    list->MergeNxlTag(3, 0, nullptr, &count);
    EXPECT_EQ(count, 2);
    // The Unicode line of a key line goes through both merge buffers into the caller's.
    tagEntryInfo r = Record(2, 1);
    WORD out[512];
    EXPECT_EQ(list->GetUcNormalListStr(&r, out, 512), 511);
}

TEST_F(CListStringFixture, ReferencesAndStylesAreCleaned) {
    const WORD addr = host.decoder->GetAddrLen(no);
    ASSERT_GT(addr, 0);
    const V address(addr, 0x95);
    // A jump's address, a book reference's text and address, a dictionary jump.
    V s = Cat({{'a', 0xFF54, 'b', 0xFF55},
               address,
               {'c', 0xFF56, 'x', 0xFF0E, 'y', 0xFF57},
               address,
               {'d', 0xFF55, 0xFF58, 0x94, 0x94, 0x94, 0x95},
               address,
               {'e', 0xFF16, 'f'}});
    s.push_back(0);
    list->ClearReferString(s.data());
    EXPECT_EQ(Str(s.data()), (V{'a', 'b', 'c', 0xFF00, 'd', 'e', 'f'}));
    // With underlines shown in lists, 0xFF16 becomes 0xFF12.
    dict.underline = 1;
    V u = {'e', 0xFF16, 'f', 0xFF13, 0};
    list->ClearReferString(u.data());
    EXPECT_EQ(Str(u.data()), (V{'e', 0xFF12, 'f', 0xFF13}));
    // An address cut short by the line's end stops at the terminator.
    V cut = {'a', 0xFF55, 0x94, 0};
    list->ClearReferString(cut.data());
    EXPECT_EQ(Str(cut.data()), V{'a'});
}

struct TCase {
    const char* what;
    V in, out;
};

void RunCases(const std::vector<TCase>& cases, const std::function<void(WORD*)>& step) {
    for (const TCase& c : cases) {
        V s = c.in;
        s.push_back(0);
        step(s.data());
        V got = Str(s.data());
        std::string text;
        for (WORD w : got)
            text += Hex(w);
        EXPECT_EQ(got, c.out) << c.what << ": got " << text;
    }
}

constexpr WORD B = 0x34, E = 0x35; // a bracket pair of the derived-word table

TEST_F(CListStringFixture, DelMidKeepsOneSpaceBetweenWords) {
    RunCases(
        {{"span between words", {'a', 1, B, 'x', E, 1, 'b'}, {'a', 1, 'b'}},
         {"span at the start", {B, 'x', E, 1, 'b'}, {'b'}},
         {"nested span", {'a', 1, B, B, 'x', E, E, 1, 'b'}, {'a', 1, 'b'}},
         {"space after a control code stays", {0xFF04, 1, B, 'x', E, 1, 'b'}, {0xFF04, 1, 'b'}},
         {"end without begin", {'a', E, 1, B, 'x', E}, {'a', E, 1, B, 'x', E}},
         {"unclosed span", {'a', 1, B, 'x'}, {'a', 1, B, 'x'}}},
        [&](WORD* s) { list->WStrDelMid(s, B, E); });
}

TEST_F(CListStringFixture, HeadTailPairsSpacesAndKanjiBrackets) {
    dict.pairs = u"()";
    RunCases({{"pair around the whole", Ascii("(ab(c)d)"), Ascii("ab(c)d")},
              {"two bracketed parts", Ascii("(a)(b)"), Ascii("(a)(b)")},
              {"unbalanced", Ascii("((a)"), Ascii("((a)")}},
             [&](WORD* s) { list->RemoveBgnEndPariCode(s); });
    RunCases({{"double space", {'a', 1, 1, 'b'}, {'a', 1, 'b'}},
              {"space, control, space", {'a', 1, 0xFF04, 1, 'b'}, {'a', 0xFF04, 1, 'b'}},
              {"single spaces", {'a', 1, 'b', 1}, {'a', 1, 'b', 1}}},
             [&](WORD* s) { list->CheckSpaces(s); });
    dict.kanji = u"[]";
    RunCases({{"bracket after text", Ascii("ab[cd]ef"), Ascii("cd[ab]ef")},
              {"bracket at the start", Ascii("[cd]ef"), Ascii("ef[cd]")},
              {"no closing bracket", Ascii("ab[cd"), Ascii("ab[cd")}},
             [&](WORD* s) { list->ClearKanjiStr(s); });
    RunCases(
        {{"word class ends the line", {'a', 0xD2, 'b'}, {'a'}},
         {"inside a bracket it stays", {'a', 0x2E, 0xD2, 0x2F, 'b'}, {'a', 0x2E, 0xD2, 0x2F, 'b'}},
         {"kept control triple",
          {'a', 0xFF00, 0x1D, 0xFF01, 'b', 0xFF00, 'c'},
          {'a', 0xFF00, 0x1D, 0xFF01, 'b'}},
         {"0x41 ends anywhere", {0x2E, 'a', 0x41, 'b'}, {0x2E, 'a'}}},
        [&](WORD* s) { list->PreDealIndexList(s); });
}

TEST_F(CListStringFixture, IndexLineSpacesAndTagLines) {
    // Idx of entry 0 above shows all leading spaces go; a line with none loses one trailing.
    tagEntryInfo r = Record(0);
    WORD out[512] = {};
    EXPECT_EQ(list->GetTagLine(&r, 0, out, 1), -1);
    EXPECT_EQ(list->GetTagLine(&r, 0x80000, out, -1), 0); // backwards past line 0
    r.wLineOffset = 2;
    EXPECT_EQ(list->GetTagLine(&r, 0x100, out, -1), 1);
    EXPECT_EQ(Str(out).size(), 13u); // the headword line with its spaces and span
}

TEST_F(CListStringFixture, DerivedWordFilterThatEmptiesStaysEmpty) {
    // Only a marked stretch: 0x2E followed by a word-class code starts skipping to the end.
    tagEntryInfo marked = Record(4, 1);
    WORD out[512] = {};
    EXPECT_EQ(list->GetDeriveWordStr(&marked, out, 512), 0);
    EXPECT_EQ(out[0], 0);
    tagEntryInfo r = Record(3, 0);
    list->GetDeriveWordStr(&r, out, 512);
    // "list" with the entry's headword in brackets behind it.
    EXPECT_EQ(Str(out), Cat({Ascii("list"), {1, 0x31D6}, Ascii("head"), {0x31D7}}));
}

} // namespace
