// The word splitter: control-code tests, type words from font records, the
// parser's tables against a recursive parser of the same grammar, and the
// lexer's documented cases over a fixed character table.
#include "KTCommon/KTSplitCode.h"
#include "KTCommon/KTSplitWord.h"
#include "SplitWordFixture.h"
#include "SplitWordFuzzEntry.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

using splitfix::CTableSplitWord;
using splitfix::CTableUCSplitWord;
using splitfix::Split;
using splitfix::Tiles;

namespace {

using TUnits = std::vector<std::pair<int, int>>; // {offset, length}

TUnits Spans(const std::vector<tagParseUnitInfo>& units) {
    TUnits out;
    for (const tagParseUnitInfo& u : units)
        out.emplace_back(u.wOffset, u.wLength);
    return out;
}

std::vector<WORD> W(const std::u16string& s) {
    return {s.begin(), s.end()};
}

// Codes used below: display space 1, a jump's begin and end, a picture's, a style pair.
constexpr WORD SP = 1;
constexpr WORD JB = 0xFF54, JE = 0xFF55, DF = 0xFF58, PB = 0xFF5E, PE = 0xFF5F;
constexpr WORD MJB = 0xFF59, MJE = 0xFF5A; // a multi-jump list's begin and end
constexpr WORD STY = 0xFF00, STYE = 0xFF01;
constexpr WORD HEX = 148; // display hex digit 0

} // namespace

// ---- Control-code tests ----------------------------------------------------------------------
TEST(SplitCode, DisplayAndUnicodeFormsAnswerTheirOwnRanges) {
    const CKTSplitCode& d = *KTDispSplitCode();
    const CKTSplitCode& u = *KTUnicodeSplitCode();
    EXPECT_FALSE(d.IsCtrlCode(0xFEFF));
    EXPECT_TRUE(d.IsCtrlCode(0xFF00));
    EXPECT_TRUE(u.IsCtrlCode(0xE0FF));
    EXPECT_FALSE(u.IsCtrlCode(0xE100));
    EXPECT_FALSE(u.IsCtrlCode(0xFF00));
    for (WORD c : {0xFF20, 0xFF21, 0xFF66, 0xFF67, 0xE020, 0xE021, 0xE066, 0xE067}) {
        EXPECT_FALSE(u.IsUrlBgnCode(c) || u.IsUrlEndCode(c) || u.IsBkColorBgnCode(c) ||
                     u.IsBkColorEndCode(c));
    }
    EXPECT_TRUE(d.IsUrlBgnCode(0xFF20) && d.IsUrlEndCode(0xFF21));
    EXPECT_TRUE(d.IsBkColorBgnCode(0xFF66) && d.IsBkColorEndCode(0xFF67));
    EXPECT_TRUE(u.IsSpaceCode(0x0020) && u.IsSpaceCode(0x3000) && !u.IsSpaceCode(0x0001));
    EXPECT_TRUE(d.IsSpaceCode(0x0001) && !d.IsSpaceCode(0x0020));
    EXPECT_TRUE(d.IsMatedCtrlCodeBgn(0xFF50) && d.IsMatedCtrlCodeEnd(0xFF51));
    EXPECT_FALSE(d.IsMatedCtrlCodeBgn(0xFF58) || d.IsMatedCtrlCodeEnd(0xFF58));
    EXPECT_FALSE(d.IsMatedCtrlCodeBgn(0xFF5B) || d.IsMatedCtrlCodeEnd(0xFF5B));
    EXPECT_FALSE(d.IsMatedCtrlCodeBgn(0) || u.IsMatedCtrlCodeEnd(0));
    EXPECT_TRUE(u.IsMatedCtrlCodeBgn(0xE01E) && !d.IsMatedCtrlCodeBgn(0xFF1E));
}

TEST(SplitCode, ReferenceGroupsDifferInTheMultiJump) {
    const CKTSplitCode& d = *KTDispSplitCode();
    const CKTSplitCode& u = *KTUnicodeSplitCode();
    struct TCase {
        WORD low;
        int refEnd, refCtrlEnd;
    } cases[] = {{0x55, 1, 1}, {0x57, 1, 1}, {0x5A, 1, 0}, {0x54, 0, 0}, {0x63, 0, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.low);
        EXPECT_EQ(d.IsRefEndCode(0xFF00 | c.low), c.refEnd);
        EXPECT_EQ(u.IsRefEndCode(0xE000 | c.low), c.refEnd);
        EXPECT_EQ(d.IsRefCtrlCodeEnd(0xFF00 | c.low), c.refCtrlEnd);
        EXPECT_EQ(u.IsRefCtrlCodeEnd(0xE000 | c.low), c.refCtrlEnd);
        EXPECT_EQ(u.IsRefEndCode(0xFF00 | c.low), 0);
    }
    EXPECT_TRUE(d.IsFontCtrlCode(0xFF19) && !d.IsFontCtrlCode(0xFF1A));
    EXPECT_TRUE(u.IsFontCtrlCode(0xE000) && !u.IsFontCtrlCode(0xE01A));
}

// ---- Type words from the font records
// ------------------------------------------------------------
TEST(SplitType, RecordBitsGiveTheTypeWord) {
    struct TCase {
        BYTE rec[8];
        BYTE ext[3];
        int unicode;
        DWORD type;
    } cases[] = {
        // display: letter wins over digit; digit needs both bits of byte 2
        {{0x01, 0, 0x03, 0, 0, 0, 0, 0}, {0, 0, 0}, 0, KT_CT_LETTER},
        {{0, 0, 0x03, 0x10, 0, 0, 0, 0}, {0, 0, 0}, 0, KT_CT_DIGIT},
        {{0, 0, 0x01, 0x10, 0x01, 0, 0, 0}, {0, 0, 0}, 0, KT_CT_KANA},
        {{0, 0, 0, 0, 0x01, 0x60, 0, 0}, {0, 0, 0}, 0, KT_CT_KANJI | KT_CT_OPEN_TYPE},
        {{0, 0, 0, 0, 0, 0x41, 0, 0}, {0, 0, 0}, 0, KT_CT_CLOSE_TYPE | KT_CT_ADSCRIPT},
        // nothing set: unclassified, with the extended bits added
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0x3F, 0x07, 0x07}, 0, 0x1FFF00},
        // Unicode positions
        {{0x80, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, 1, KT_CT_LETTER},
        {{0, 0x02, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, 1, KT_CT_DIGIT},
        {{0, 0, 0, 0x90, 0, 0, 0, 0}, {0, 0, 0}, 1, KT_CT_KANA},
        {{0, 0, 0, 0x10, 0x21, 0, 0, 0},
         {0x01, 0x02, 0x00},
         1,
         KT_CT_KANJI | KT_CT_CLOSE_TYPE | KT_CT_ADSCRIPT | KT_CT_CLOSE_MARK | KT_CT_LETTER_JOINER},
        {{0, 0, 0, 0, 0x03, 0, 0, 0},
         {0, 0x01, 0x04},
         1,
         KT_CT_OPEN_TYPE | KT_CT_BRACKET | KT_CT_DIGIT_ADHERE},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(KTTypeWordOfRecords(c.rec, c.ext, c.unicode), c.type);
    }
    EXPECT_EQ(KTTypeWordOfRecords(nullptr, nullptr, 0), KT_CT_UNCLASSIFIED);
}

// ---- The parser against a recursive parser of the grammar
// ------------------------------------------
namespace {

/// Delivers a fixed token string, one code per token.
class CTokenSplitWord : public CTableSplitWord {
public:
    std::vector<WORD> tokens;
    std::size_t next = 0;
    WORD yylex() override {
        const WORD t = next < tokens.size() ? tokens[next] : 0;
        m_yylval = {static_cast<WORD>(next), static_cast<WORD>(t ? 1 : 0), 0};
        ++next;
        return t;
    }
};

/// The grammar read as: a unit is [openings] then a word (257 [258], 258 [257], 259 or
/// 262) and any run of closing (261) and 263 tokens, or openings followed by such a run.
/// Returns the units and whether the whole string was accepted.
std::pair<TUnits, bool> RecursiveParse(const std::vector<WORD>& t) {
    TUnits units;
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return k < t.size() ? t[k] : WORD{0}; };
    for (;;) {
        if (at(i) == 0)
            return {units, !units.empty()};
        const std::size_t start = i;
        while (at(i) == 260)
            ++i;
        const bool prefix = i > start;
        bool word = true;
        if (at(i) == 257) {
            ++i;
            if (at(i) == 258)
                ++i;
        } else if (at(i) == 258) {
            ++i;
            if (at(i) == 257)
                ++i;
        } else if (at(i) == 259 || at(i) == 262) {
            ++i;
        } else {
            word = false;
        }
        const std::size_t suffixStart = i;
        while (at(i) == 261 || at(i) == 263)
            ++i;
        if (!word && !(prefix && i > suffixStart))
            return {units, false};
        units.emplace_back(static_cast<int>(start), static_cast<int>(i - start));
    }
}

} // namespace

TEST(SplitParser, TablesAgreeWithARecursiveParser) {
    std::mt19937 rng(41);
    CTokenSplitWord parser;
    const WORD kinds[] = {257, 258, 259, 260, 261, 262, 263};
    std::vector<WORD> text(64, 'a');
    text.push_back(0);
    std::vector<tagParseUnitInfo> units(text.size());
    for (int round = 0; round < 100000; ++round) {
        const std::size_t length = rng() % 24;
        parser.tokens.clear();
        for (std::size_t k = 0; k < length; ++k) {
            // Openings more often, so that strings end in open prefixes too.
            const unsigned r = rng() % 10;
            parser.tokens.push_back(r < 3 ? 260 : kinds[rng() % 7]);
        }
        parser.next = 0;
        const WORD n = parser.ParseStr(text.data(), units.data(), 1);
        const auto [expected, accepted] = RecursiveParse(parser.tokens);
        TUnits got;
        for (WORD k = 0; k < n; ++k)
            got.emplace_back(units[k].wOffset, units[k].wLength);
        ASSERT_EQ(got, expected) << "round " << round;
        ASSERT_EQ(parser.ErrorCount() == 0, accepted) << "round " << round;
    }
}

TEST(SplitParser, FiftyOneOpeningsEndTheParseWithWhatWasReduced) {
    CTokenSplitWord parser;
    std::vector<WORD> text(120, 'a');
    text.push_back(0);
    std::vector<tagParseUnitInfo> units(text.size());
    // A word, then 51 openings and the end: the openings give no unit.
    parser.tokens = {257};
    parser.tokens.insert(parser.tokens.end(), 51, 260);
    EXPECT_EQ(parser.ParseStr(text.data(), units.data(), 1), 1);
    EXPECT_EQ(parser.ErrorCount(), 1);
    EXPECT_EQ(units[0].wLength, 1);
    // 51 openings before a word fold into one prefix: one unit over all 52 tokens.
    parser.tokens.assign(51, 260);
    parser.tokens.push_back(259);
    parser.next = 0;
    ASSERT_EQ(parser.ParseStr(text.data(), units.data(), 1), 1);
    EXPECT_EQ(units[0].wLength, 52);
    EXPECT_EQ(parser.ErrorCount(), 0);
}

// ---- Lexer and classifier: the documented cases
// ------------------------------------------------------
TEST(SplitWord, OpeningsAndClosingsJoinTheirWord) {
    CTableSplitWord s;
    struct TCase {
        std::u16string text;
        TUnits units;
    } cases[] = {
        {u"", {}},
        {u"(word", {{0, 5}}},                   // an opening mark and its word
        {u"word.)", {{0, 6}}},                  // a word and two closing marks
        {u")word", {{0, 1}, {1, 4}}},           // a closing mark first is other
        {u"word((", {{0, 4}, {4, 2}}},          // the last sign has no N: other
        {u"one two", {{0, 3}, {3, 1}, {4, 3}}}, // display space is code 1 below
        {u"\u201Cquoted\u201D,", {{0, 9}}},
        {u"don't", {{0, 5}}},                              // a joiner between two letters
        {u"don'", {{0, 3}, {3, 1}}},                       // ... but not at the end
        {u"a(b)c d", {{0, 5}, {5, 1}, {6, 1}}},            // a bracketed letter group inside a word
        {u"3.14,", {{0, 5}}},                              // digit joiners and a closing mark
        {u"x\u00B2", {{0, 2}}},                            // an adscript after a letter closes it
        {u"\u6F22\u5B57\u8A9E", {{0, 1}, {1, 1}, {2, 1}}}, // one unit per kanji
        {u"\u6F22\u3002\u5B57", {{0, 2}, {2, 1}}},         // an adherer joins its kanji
        {u"\u300C\u304B\u300D", {{0, 3}}},
    };
    for (const TCase& c : cases) {
        std::vector<WORD> text = W(c.text);
        for (WORD& w : text)
            if (w == ' ')
                w = SP;
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(Spans(Split(s, text)), c.units);
    }
}

TEST(SplitWord, SpacesJoinTheClosingMarkAfterThemAndTheWordAfterAnOpening) {
    CTableSplitWord s;
    EXPECT_EQ(Spans(Split(s, {'a', 'b', SP, ')'})), (TUnits{{0, 4}}));
    EXPECT_EQ(Spans(Split(s, {'a', 'b', SP, SP, ')'})), (TUnits{{0, 5}}));
    EXPECT_EQ(Spans(Split(s, {'(', SP, 'a', 'b'})), (TUnits{{0, 4}}));
    // A leading space stands alone.
    EXPECT_EQ(Spans(Split(s, {SP, 'a'})), (TUnits{{0, 1}, {1, 1}}));
}

TEST(SplitWord, ReferencesPicturesAndControlCodes) {
    CTableSplitWord s(4);
    // A jump: its end code and 4 address codes join the word before them (type 1).
    auto units = Split(s, {JB, 's', 'e', 'e', JE, HEX, HEX, HEX, HEX, SP, 'x'});
    ASSERT_EQ(Spans(units), (TUnits{{0, 9}, {9, 1}, {10, 1}}));
    EXPECT_EQ(units[0].bType, KT_UNIT_REFER);
    EXPECT_EQ(units[2].bType, KT_UNIT_TEXT);
    // With a dictionary flag and its 4 codes before the address.
    units = Split(s, {JB, 'a', JE, DF, HEX, HEX, HEX, HEX, HEX, HEX, HEX, HEX, 'b'});
    ASSERT_EQ(Spans(units), (TUnits{{0, 12}, {12, 1}}));
    EXPECT_EQ(units[0].bType, KT_UNIT_REFER);
    // A picture: type 2.
    units = Split(s, {'a', SP, PB, 'x', PE});
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[2].bType, KT_UNIT_PICTURE);
    EXPECT_EQ(units[2].wOffset, 2);
    EXPECT_EQ(units[2].wLength, 3);
    // An opening mark whose trailing codes (a reference end with a multi-jump list) take the
    // rest of the text has nothing after it: other, a unit of its own.
    CTableSplitWord shortAddr(1);
    EXPECT_EQ(Spans(Split(shortAddr, {'a', SP, '(', JE, MJB, 'b', 'c', MJE})),
              (TUnits{{0, 1}, {1, 1}, {2, 6}}));
    // Opening signs with nothing after them that forms a unit give no unit: the Unicode lexer
    // ends the parse at a code it cannot classify (0xFF10 has no type in the table).
    CTableUCSplitWord ucOpen(4);
    EXPECT_EQ(Spans(Split(ucOpen, {'a', 0x20, '(', 0xFF10})), (TUnits{{0, 1}, {1, 1}}));
    // An address cut short by the end of the text ends the unit with the text.
    EXPECT_EQ(Spans(Split(s, {'a', JE, HEX})), (TUnits{{0, 3}}));
    // An unmatched style begin at the end: a last unit of its own in display text...
    EXPECT_EQ(Spans(Split(s, {0x6F22, STY})), (TUnits{{0, 1}, {1, 1}}));
    // ... and none in Unicode text.
    CTableUCSplitWord u(4);
    EXPECT_EQ(Spans(Split(u, {0x6F22, 0xE000})), (TUnits{{0, 1}}));
    // A word that reaches the end of the text keeps the style begin.
    EXPECT_EQ(Spans(Split(s, {'w', 'o', STY})), (TUnits{{0, 3}}));
    // A style pair inside a word stays with it; at its end it is taken as trailing codes.
    EXPECT_EQ(Spans(Split(s, {STY, 'a', 'b', STYE, SP, 'c'})), (TUnits{{0, 4}, {4, 1}, {5, 1}}));
}

TEST(SplitWord, FontSwitchSelectsTheUnicodeTestsUntilItsUnicodeEnd) {
    CTableSplitWord s(2);
    // Display text: 'a' takes the switch as a trailing code; then Unicode codes: a Unicode
    // jump end and its address join 'x' (a reference); after the switch back the same code
    // is an ordinary character.
    auto units = Split(s, {'a', 0xFF49, 'x', 0xE055, '1', '2', 0xE049, SP, 'y', 0xE055, 'z'});
    ASSERT_GE(units.size(), 4u);
    EXPECT_EQ(units[0].wLength, 2);
    EXPECT_EQ(units[1].wOffset, 2);
    EXPECT_EQ(units[1].wLength, 4);
    EXPECT_EQ(units[1].bType, KT_UNIT_REFER);
    EXPECT_TRUE(Tiles(units, 11));
    EXPECT_EQ(units.back().wOffset + units.back().wLength, 11);
    for (std::size_t k = 2; k < units.size(); ++k)
        EXPECT_EQ(units[k].bType, KT_UNIT_TEXT);
    EXPECT_EQ(s.IsDispCodeType(), 1);
}

TEST(SplitWord, NeighboursStepOverReferenceAddresses) {
    CTableSplitWord s(4);
    std::vector<WORD> text = {'a', JE, DF, HEX, HEX, HEX, HEX, HEX, HEX, HEX, HEX, 'b', 0};
    std::vector<tagParseUnitInfo> units(text.size());
    s.ParseStr(text.data(), units.data(), 1);
    WORD code = 0;
    EXPECT_EQ(s.GetCharNext(text.data(), &code), text.data() + 11);
    EXPECT_EQ(code, 'b');
    // Back from 'b': a flag between end code and address keeps the address a character...
    EXPECT_EQ(s.GetCharPrev(text.data(), text.data() + 11, &code), text.data() + 10);
    EXPECT_EQ(code, HEX);
    // ... without it the step goes back over the address and the end code.
    std::vector<WORD> plain = {'a', JE, HEX, HEX, HEX, HEX, 'b', 0};
    s.ParseStr(plain.data(), units.data(), 1);
    EXPECT_EQ(s.GetCharPrev(plain.data(), plain.data() + 6, &code), plain.data());
    EXPECT_EQ(code, 'a');
    // Nothing before the first code, nothing after the last.
    EXPECT_EQ(s.GetCharPrev(text.data(), text.data(), &code), text.data());
    EXPECT_EQ(code, 0);
    s.GetCharNext(text.data() + 11, &code);
    EXPECT_EQ(code, 0);
}

TEST(SplitWord, MultiJumpListsCarryNoAddressAfterTheirEnd) {
    CTableSplitWord s(4);
    // A joiner exactly address length + 1 codes after a list's end: the codes before it are
    // the word's letters, not an address, so the word stays whole.
    EXPECT_EQ(Spans(Split(s, {MJB, HEX, MJE, SP, 'x', SP, 'a', '-', 'b'})),
              (TUnits{{0, 3}, {3, 1}, {4, 1}, {5, 1}, {6, 3}}));
    // The same after a jump whose end code carries a list of one address.
    std::vector<WORD> text = {JB,  's', 'e', 'e', JE,  MJB, HEX, HEX, HEX,
                              HEX, MJE, SP,  'a', 'b', 'c', '-', 'd', 0};
    auto units = Split(s, {text.begin(), text.end() - 1});
    ASSERT_EQ(Spans(units), (TUnits{{0, 11}, {11, 1}, {12, 5}}));
    EXPECT_EQ(units[0].bType, KT_UNIT_REFER);
    // The neighbours step over the whole list in both directions.
    WORD code = 0;
    EXPECT_EQ(s.GetCharNext(text.data() + 3, &code), text.data() + 11);
    EXPECT_EQ(code, SP);
    EXPECT_EQ(s.GetCharPrev(text.data(), text.data() + 11, &code), text.data() + 3);
    EXPECT_EQ(code, 'e');
    // An unmatched list end is a plain control code.
    std::vector<WORD> stray = {'a', HEX, MJE, 'b', 0};
    units.resize(stray.size());
    s.ParseStr(stray.data(), units.data(), 1);
    EXPECT_EQ(s.GetCharPrev(stray.data(), stray.data() + 3, &code), stray.data() + 1);
    EXPECT_EQ(code, HEX);
}

TEST(SplitWord, RunsGiveBackOrKeepTheirTrailingControlCodes) {
    CTableSplitWord s;
    // An example-key end is a control code that both runs take.
    std::vector<WORD> eng = {'a', 'b', 0xFF65, SP, 0};
    std::vector<WORD> num = {'1', '2', 0xFF65, SP, 0};
    std::vector<WORD> end = {'a', 'b', STYE, 0};
    std::vector<tagParseUnitInfo> units(8);
    s.ParseStr(eng.data(), units.data(), 1);
    EXPECT_EQ(s.GetEngUnitLen(eng.data(), 1), 2);
    s.ParseStr(num.data(), units.data(), 1);
    EXPECT_EQ(s.GetNumUnitLen(num.data(), 1), 3);
    s.ParseStr(end.data(), units.data(), 1);
    EXPECT_EQ(s.GetEngUnitLen(end.data(), 1), 3);
    // An opening bracket without its closing one ends the run before it.
    std::vector<WORD> open = {'a', '(', 'b', 0};
    s.ParseStr(open.data(), units.data(), 1);
    EXPECT_EQ(s.GetEngUnitLen(open.data(), 1), 1);
}

TEST(SplitWord, RandomCodeArraysTileWithoutGaps) {
    std::mt19937 rng(7);
    const WORD alphabet[] = {'a',    'b',    '1',    '\'',   '-',    '.',    '(',    ')',    SP,
                             0x20,   0x3042, 0x6F22, 0x3002, 0x300C, 0x00B2, JB,     JE,     DF,
                             PB,     PE,     STY,    STYE,   0xFF52, 0xFF53, 0xFF62, 0xFF20, 0xFF49,
                             0xE049, 0xE055, 0xE052, 0xE053, 0xFF5A, 0xFF59, HEX};
    CTableSplitWord s(3);
    CTableUCSplitWord u(3);
    for (int round = 0; round < 20000; ++round) {
        std::vector<WORD> text(rng() % 40);
        for (WORD& w : text)
            w = alphabet[rng() % std::size(alphabet)];
        const auto a = Split(s, text);
        ASSERT_TRUE(Tiles(a, text.size())) << "display round " << round;
        const auto b = Split(u, text);
        ASSERT_TRUE(Tiles(b, text.size())) << "Unicode round " << round;
    }
}

TEST(SplitWord, FuzzEntryTakesGarbage) {
    std::mt19937 rng(11);
    std::vector<std::uint8_t> bytes;
    for (int round = 0; round < 2000; ++round) {
        bytes.resize(rng() % 200);
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
        SplitWordFuzzOne(bytes.data(), bytes.size()); // aborts on a split that does not tile
    }
}
