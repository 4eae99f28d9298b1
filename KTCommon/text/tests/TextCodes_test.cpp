// Control codes (pair tables, code tests, text filters, the stack of open
// codes) and colour marks, against the documented cases and lines cut short.
#include "KTCommon/Canvas.h"
#include "KTCommon/KTColorMark.h"
#include "KTCommon/KTCtrlCode.h"
#include "TagRuleFuzzEntry.h"
#include "tools/RuleSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Text = std::vector<WORD>;

/// Runs an in-place filter on a copy of the codes (with room and the terminating 0).
template <class F> Text Filtered(Text t, F filter) {
    t.push_back(0);
    filter(t.data());
    return Text(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(
                                           std::find(t.begin(), t.end(), 0) - t.begin()));
}

/// Display-code hex digits (148-163) of a value, `n` digits.
Text Digits(DWORD v, int n) {
    Text out;
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<WORD>(148 + ((v >> (4 * i)) & 15)));
    return out;
}

Text Cat(std::initializer_list<Text> parts) {
    Text out;
    for (const Text& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(CtrlCodeTables, PairTablesAndTheirTests) {
    int n = 0;
    for (const tagFilterPair* p = g_DispCtrlPairs; p->wBgn; ++p)
        ++n;
    EXPECT_EQ(n, 24);
    n = 0;
    for (const tagFilterPair* p = g_UCCtrlPairs; p->wBgn; ++p, ++n)
        EXPECT_EQ(p->wEnd, p->wBgn + 1);
    EXPECT_EQ(n, 25);
    EXPECT_EQ(g_UCCtrlPairs[15].wBgn, 0xE01E);
    EXPECT_EQ(g_DispCtrlPairs[22].wBgn, 0xFF20);
    // The layout's mated table holds no jump codes.
    EXPECT_EQ(CKTCtrlCodeText::IsMatedCtrlCodeEnd(0xFF55), 0);
    EXPECT_EQ(CKTCtrlCodeText::IsMatedCtrlCodeEnd(0xFF67), 1);
    EXPECT_EQ(CKTCtrlCodeText::IsMatedCtrlCodeEnd(0xFF65), 1);
    EXPECT_EQ(CKTCtrlCodeText::IsFilterCharBgn(0xFF54, g_DispCtrlPairs), 1);
    EXPECT_EQ(CKTCtrlCodeText::IsFilterCharEnd(0xFF54, g_DispCtrlPairs), 0);
    EXPECT_EQ(CKTCtrlCodeText::IsFilterCharBgn(0xE020, g_UCCtrlPairs), 0);
}

TEST(CtrlCodeTests, DigitsEmptyCodesAndPostChars) {
    const struct {
        WORD code;
        int value;
    } digits[] = {{157, 9}, {158, 10}, {163, 15}, {184, 10}, {189, 15}, {164, 0}, {148, 0}};
    for (const auto& d : digits)
        EXPECT_EQ(CKTCtrlCodeText::ConvDispCodeToNum(d.code), d.value) << d.code;
    EXPECT_EQ(CKTCtrlCodeText::ConvDispCodeToNumBoth('f', 1), 15);
    EXPECT_EQ(CKTCtrlCodeText::ConvDispCodeToNumBoth('G', 1), 0);
    EXPECT_EQ(CKTCtrlCodeText::ConvDispCodeToNumBoth(157, 0), 9);
    EXPECT_TRUE(CKTCtrlCodeText::IsEmptyCode(1) && CKTCtrlCodeText::IsEmptyCode(0xFF00));
    EXPECT_FALSE(CKTCtrlCodeText::IsEmptyCode(0x20));
    EXPECT_TRUE(CKTCtrlCodeText::IsUC_EmptyCode(0x3000) && CKTCtrlCodeText::IsUC_EmptyCode(0xE0FF));
    EXPECT_FALSE(CKTCtrlCodeText::IsUC_EmptyCode(0xE100));
    EXPECT_TRUE(CKTCtrlCodeText::IsUC_RefEndCode(0xE05A));
    const WORD post[] = {'a', 1, 0xFF01, 0};
    const WORD word[] = {'a', 1, 'b', 0};
    const WORD ucPost[] = {'a', 0x20, 0xE001, 0};
    EXPECT_EQ(CKTCtrlCodeText::NoPostChar(post), 1);
    EXPECT_EQ(CKTCtrlCodeText::NoPostChar(word), 0);
    EXPECT_EQ(CKTCtrlCodeText::UCNoPostChar(ucPost), 1);
    EXPECT_EQ(CKTCtrlCodeText::GetNotSupporQuickViewType(), 1074);
}

TEST(CtrlCodeStack, PushPopAndFullStack) {
    CKTCtrlCodeText t;
    t.InitCharStack();
    EXPECT_EQ(t.PopCharStack(0xFF01), -1);
    // {0xFF00, 0xFF02} with 0xFF03: 0xFF02 goes, 0xFF00 stays.
    t.PushCharStack(0xFF00);
    t.PushCharStack(0xFF02);
    EXPECT_EQ(t.PopCharStack(0xFF03), 1);
    EXPECT_EQ(t.CharStack()[0], 0xFF00);
    // The same with the matching code below the top: the entries above move down.
    t.InitCharStack();
    t.PushCharStack(0xFF02);
    t.PushCharStack(0xFF00);
    EXPECT_EQ(t.PopCharStack(0xFF03), 1);
    EXPECT_EQ(t.CharStack()[0], 0xFF00);
    // No match: the top goes.
    t.InitCharStack();
    t.PushCharStack(0xFF04);
    EXPECT_EQ(t.PopCharStack(0xFF03), 0);
    // Twenty codes fill it; the 21st is refused and the twenty stay.
    t.InitCharStack();
    for (int i = 0; i < KT_CHAR_STACK_DEPTH; ++i)
        EXPECT_EQ(t.PushCharStack(static_cast<WORD>(0xFF00 + 2 * (i % 13))), i + 1);
    EXPECT_EQ(t.PushCharStack(0xFF40), -1);
    EXPECT_EQ(t.GetCharStackDeep(), KT_CHAR_STACK_DEPTH);
    EXPECT_EQ(t.CharStack()[19], 0xFF00 + 2 * (19 % 13));
}

TEST(CtrlCodeFilters, ExamKeysBracketsAndExpandCodes) {
    EXPECT_EQ(Filtered({'a', 0xFF64, 'b', 0xFF65, 'c'}, CKTCtrlCodeText::FilterExamKey),
              (Text{'a', 'b', 'c'}));
    EXPECT_EQ(Filtered({0xE064, 'b', 0xE065, 0xFF64}, CKTCtrlCodeText::UC_FilterExamKey),
              (Text{'b', 0xFF64}));
    CKTCtrlCodeText t;
    auto parens = [&t](WORD* s) { t.RemoveParentheses(s); };
    // Nested: the inner bracket goes first, then the outer one from its own begin code.
    EXPECT_EQ(Filtered({'a', 0xFF60, 'b', 0xFF60, 'c', 0xFF61, 'd', 0xFF61, 'e'}, parens),
              (Text{'a', 'e'}));
    EXPECT_EQ(Filtered({'a', 0xFF61, 'b', 0xFF60, 'c'}, parens),
              (Text{'a', 0xFF61, 'b', 0xFF60, 'c'}));
    t.SetTextFile(4, 1);
    EXPECT_EQ(Filtered({'a', 0xE060, 'b', 0xE061, 'c'}, parens), (Text{'a', 'c'}));
    auto expand = [](WORD* s) { CKTCtrlCodeText::XMPRemoveNotDispCodeByExpand(s, 0x2A); };
    EXPECT_EQ(Filtered({0x2A, 0xFF60, 'x', 0xFF61, 0x2A, 'y'}, expand),
              (Text{0xFF60, 'x', 0xFF61, 0x2A, 'y'}));
}

TEST(CtrlCodeFilters, ExheadReferencesAndTheirAddresses) {
    CKTCtrlCodeText t;
    t.SetTextFile(5, 0);
    auto book = [&t](WORD* s) { t.RemoveLittleBook(s); };
    // Begin, kind, label, end, a 5-digit address and one code above 0x3000 go.
    const Text ref = Cat({{0xFF56, 7, 'l', 0xFF57}, Digits(0x12345, 5), {0x3001}});
    EXPECT_EQ(Filtered(Cat({{'a'}, ref, {'b'}}), book), (Text{'a', 'b'}));
    // A code at or below 0x3000 after the address stays.
    EXPECT_EQ(Filtered(Cat({{0xFF56, 7, 0xFF57}, Digits(1, 5), {'z'}}), book), (Text{'z'}));
    // The address cut short by the line's end: removal stops at its 0.
    EXPECT_EQ(Filtered(Cat({{'a', 0xFF56, 7, 0xFF57}, Digits(1, 2)}), book), (Text{'a'}));
    EXPECT_EQ(Filtered({'a', 0xFF56, 'b'}, book), (Text{'a'}));
    // Unicode text: no extra code.
    t.SetTextFile(2, 1);
    EXPECT_EQ(Filtered({0xE056, 7, 0xE057, '1', '2', 0x3001}, book), (Text{0x3001}));
}

TEST(CtrlCodeFilters, JumpsToMenuDictionariesBecomeTheirLabels) {
    CKTCtrlCodeText t;
    t.SetTextFile(3, 0);
    auto check = [&t](WORD* s) { t.DataCheckJumpStr(s); };
    auto jump = [](DWORD dict, Text label) {
        return Cat({{0xFF54}, label, {0xFF55, 0xFF58}, Digits(dict, 4), Digits(0xABC, 3)});
    };
    // 0x8117 stays a jump; 0x8317 becomes its label; the text between two jumps stays.
    const Text keep = jump(0x8117, {'k'});
    EXPECT_EQ(Filtered(keep, check), keep);
    EXPECT_EQ(Filtered(Cat({{'<'}, jump(0x8317, {'m', 'n'}), {'>'}}), check),
              (Text{'<', 'm', 'n', '>'}));
    EXPECT_EQ(Filtered(Cat({jump(0x8317, {'a'}), {'-'}, jump(0x0300, {'b'}), {'.'}}), check),
              (Text{'a', '-', 'b', '.'}));
    // A jump without the dictionary flag stays.
    const Text plain = Cat({{0xFF54, 'p', 0xFF55}, Digits(1, 3)});
    EXPECT_EQ(Filtered(plain, check), plain);
    // Flag digits cut short by the line's end: the skip stops at its 0.
    EXPECT_EQ(Filtered({0xFF54, 'q', 0xFF55, 0xFF58, 148 + 3, 148 + 3}, check),
              (Text{0xFF54, 'q', 0xFF55, 0xFF58, 151, 151}));
    EXPECT_EQ(Filtered(Cat({{0xFF54, 'r', 0xFF55, 0xFF58}, Digits(0x0300, 4)}), check),
              (Text{'r'}));
    // Unicode text is left as it is.
    t.SetTextFile(3, 1);
    const Text uc = jump(0x8317, {'u'});
    EXPECT_EQ(Filtered(uc, check), uc);
}

// ---- The quick-view filter -----------------------------------------------------------------

/// Rules over given tag codes: tag t uses rule t (0 plain, 1 CHG_LN, 2 ND_LN, 3 TITLE_LN,
/// 4 FILL_LN, 5 JBMP_LN, 6 LNKPREV_LN, 7 CHG_LN with BMP_LN); the entry's lines are `tags`.
class CLinesRule : public CParsedTagRule {
public:
    explicit CLinesRule(std::vector<WORD> lineTags) : tags(std::move(lineTags)) {
        tools::dictbuild::TSourceRules r;
        r.present = true;
        for (DWORD attr : {0u, 0x1u, 0x2u, 0x40u, 0x400000u, 0x80000000u, 0x80000u, 0x11u}) {
            r.rules.push_back({});
            r.rules.back().dwAttr = attr;
            r.defaultMap.push_back(static_cast<WORD>(r.defaultMap.size()));
        }
        const auto item = tools::dictbuild::TagRuleItemBytes(r, {});
        EXPECT_TRUE(Load(item.data(), item.size(), false));
    }
    WORD Tag_GetTagCode(DWORD, WORD line) override {
        return line < tags.size() ? tags[line] : 0xFFFF;
    }
    CKTTagRuleSet* self() { return this; }
    std::vector<WORD> tags;
};

TEST(QuickViewFilter, TitlesExheadsAndEmptiedLines) {
    CLinesRule rule({0, 0, 5, 0});
    CKTCtrlCodeText t;
    t.SetTextFile(3, 0);
    auto filter = [&](Text text, WORD tag, WORD line, int full, Text* out = nullptr) {
        text.push_back(0);
        const WCHAR hidden[] = {0x2A, 0};
        const int keep = t.QuickViewFilterData(text.data(), tag, 0, line, &rule, full, hidden);
        if (out)
            *out = Filtered(text, [](WORD*) {});
        return keep;
    };
    Text out;
    // Not in full mode: kept as it is (after the jump check).
    EXPECT_EQ(filter({0xFF56, 1, 'a'}, 0, 0, 0, &out), 1);
    EXPECT_EQ(out, (Text{0xFF56, 1, 'a'}));
    // A title line is never shown.
    EXPECT_EQ(filter({'t'}, 3, 1, 1, &out), 0);
    EXPECT_TRUE(out.empty());
    // An exhead goes with its kind code, the address (3) and one more code; then a private code
    // or the hidden code goes too.
    EXPECT_EQ(filter({'a', 0xFF56, 7, 148, 149, 150, 'x', 0xE001, 'b'}, 0, 1, 1, &out), 1);
    EXPECT_EQ(out, (Text{'a', 'b'}));
    EXPECT_EQ(filter({0xFF56, 7, 148, 149, 150, 'x', 0x2A, 'c'}, 0, 1, 1, &out), 1);
    EXPECT_EQ(out, (Text{'c'}));
    // A label of several codes goes up to its end code and the address after it (3), whatever
    // its length, and no more.
    EXPECT_EQ(filter({'a', 0xFF56, 7, 'e', 'x', '.', 0xFF57, 148, 149, 150, 'b'}, 0, 1, 1, &out),
              1);
    EXPECT_EQ(out, (Text{'a', 'b'}));
    EXPECT_EQ(filter({0xFF56, 7, 'e', 0xFF57, 148, 149, 150, 0xFF56, 7, 0xFF57, 148, 149, 150, 'c'},
                     0, 1, 1, &out),
              1);
    EXPECT_EQ(out, (Text{'c'}));
    // Emptied: dropped, unless a fill line; an exhead cut short stops at the line's end.
    EXPECT_EQ(filter({0xFF56, 7, 148}, 0, 1, 1, &out), 0);
    EXPECT_EQ(filter({0xFF56, 7, 148, 149, 150, 'x'}, 4, 1, 1), 1);
    // An exhead whose picture line is two lines further on stays.
    EXPECT_EQ(filter({0xFF56, 7, 148, 149, 150, 'x'}, 0, 0, 1, &out), 1);
    EXPECT_EQ(out.size(), 6u);
    // An empty change line is kept.
    EXPECT_EQ(filter({}, 1, 1, 1), 1);
    // The stack of open codes is emptied, except for a line linked to the previous one.
    t.PushCharStack(0xFF00);
    filter({'a'}, 6, 1, 1);
    EXPECT_EQ(t.GetCharStackDeep(), 1);
    filter({'a'}, 0, 1, 1);
    EXPECT_EQ(t.GetCharStackDeep(), 0);
}

TEST(QuickViewFilter, TrueNullChangeLines) {
    const WORD empty[] = {0};
    const WORD word[] = {'w', 0};
    CKTCtrlCodeText t;
    // Followed (past not laid-out lines) by a plain line: 1; by a change line or the end: 0.
    EXPECT_EQ(t.IsTrueNullChangeLine(1, empty, 0, 0, CLinesRule({1, 2, 2, 0}).self()), 1);
    EXPECT_EQ(t.IsTrueNullChangeLine(1, empty, 0, 0, CLinesRule({1, 2, 1}).self()), 0);
    EXPECT_EQ(t.IsTrueNullChangeLine(1, empty, 0, 0, CLinesRule({1, 2}).self()), 0);
    // Not empty, not a change line, or a quick-view ignore line: 0.
    EXPECT_EQ(t.IsTrueNullChangeLine(1, word, 0, 0, CLinesRule({1, 0}).self()), 0);
    EXPECT_EQ(t.IsTrueNullChangeLine(0, empty, 0, 0, CLinesRule({0, 0}).self()), 0);
    EXPECT_EQ(t.IsTrueNullChangeLine(7, empty, 0, 0, CLinesRule({7, 0}).self()), 0);
}

// ---- Colour marks ------------------------------------------------------------------------

TEST(ColorMark, LengthsOfTheForms) {
    const Text disp = Cat({{0xFF66}, Digits(0x1002, 4), {'x'}});
    EXPECT_EQ(GetColorMarkLen(disp.data(), 0), 5u);
    EXPECT_EQ(GetColorMarkLen(disp.data(), 1), 0u);
    const std::u16string hex = u"\uE066FF0000FFtext";
    EXPECT_EQ(GetColorMarkLen(reinterpret_cast<const WORD*>(hex.c_str()), 1), 9u);
    const std::u16string name = u"\uE066Tteal#text";
    EXPECT_EQ(GetColorMarkLen(reinterpret_cast<const WORD*>(name.c_str()), 1), 7u);
    const std::u16string open = u"\uE066Tteal\uE067";
    EXPECT_EQ(GetColorMarkLen(reinterpret_cast<const WORD*>(open.c_str()), 1), 6u);
    // The 'T' form is scanned to code 100 of the mark at most.
    const std::u16string longName = u"\uE066T" + std::u16string(300, u'a');
    EXPECT_EQ(GetColorMarkLen(reinterpret_cast<const WORD*>(longName.c_str()), 1), 100u);
    // Marks cut short by the text's end count only their codes.
    const WORD cutDisp[] = {0xFF66, 149, 0};
    EXPECT_EQ(GetColorMarkLen(cutDisp, 0), 2u);
    const std::u16string cutHex = u"\uE066FF";
    EXPECT_EQ(GetColorMarkLen(reinterpret_cast<const WORD*>(cutHex.c_str()), 1), 3u);
}

TEST(ColorMark, DisplayFormSetsTheBlueBackgroundForColour0x1002) {
    CCanvas canvas;
    ASSERT_EQ(canvas.Create(8, 8, 7), 1);
    canvas.SetBkColor(0xFFFFFF);
    const Text mark = Cat({{0xFF66}, Digits(0x1002, 4)});
    Text z = mark;
    z.push_back(0);
    EXPECT_EQ(ApplyColorMark(&canvas, z.data(), 0), 0x1002);
    EXPECT_EQ(canvas.GetBkColor(), 0xFF5000u);
    canvas.SetBkColor(0xFFFFFF);
    Text other = Cat({{0xFF66}, Digits(0x0005, 4), {0}});
    EXPECT_EQ(ApplyColorMark(&canvas, other.data(), 0), 5);
    EXPECT_EQ(canvas.GetBkColor(), 0xFFFFFFu);
    // Non-digits end the number; no digit gives 0.
    const WORD partial[] = {149, 150, 'x', 151, 0};
    EXPECT_EQ(ParseColorMark(&canvas, partial, 0), 0x12);
    const WORD none[] = {'x', 0};
    EXPECT_EQ(ParseColorMark(&canvas, none, 0), 0);
}

TEST(ColorMark, UnicodeHexAndNamedColours) {
    CCanvas canvas;
    ASSERT_EQ(canvas.Create(8, 8, 7), 1);
    canvas.SetBkColor(0xFFFFFF);
    auto apply = [&canvas](const std::u16string& s) {
        return ApplyColorMark(&canvas, reinterpret_cast<const WORD*>(s.c_str()), 1);
    };
    EXPECT_EQ(apply(u"\uE06680FF0000"), 0x007F7FFF);
    EXPECT_EQ(apply(u"\uE066FF0000FF"), 0x00FF0000);
    EXPECT_EQ(apply(u"\uE066000000FF"), 0x00FF0000);
    EXPECT_EQ(apply(u"\uE066Tteal#"), 0x00808000);
    EXPECT_EQ(apply(u"\uE066TTeal#"), 0);
    EXPECT_EQ(apply(u"\uE066Torange#"), 0x0000A5FF);
    EXPECT_EQ(apply(u"\uE066F"), 0); // fewer than 3 digit codes
    // A name of 29 characters still fits the key; 30 do not (not found, not cut).
    EXPECT_EQ(apply(u"\uE066T" + std::u16string(29, u'x') + u"#"), 0);
    EXPECT_EQ(apply(u"\uE066Tred" + std::u16string(27, u' ') + u"#"), 0);
    EXPECT_EQ(LookupColorName("=silver;"), 0x00C0C0C0u);
    EXPECT_EQ(LookupColorName("red;"), 0u);
    EXPECT_EQ(LookupColorName(nullptr), 0u);
}

} // namespace
