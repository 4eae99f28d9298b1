// Shared index readers against hand-written vectors: nibble readers, key
// comparisons, block word records, the container walk, pinyin masks, the kana
// comparison and the input patterns of the headword search.
#include "HeadwordIndexSupport.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTSearchComm.h"
#include "KTCommon/KTWordCodes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reinterprets a literal as the BYTE text that the readers take; the pointer points into the
// literal, so it stays valid for as long as the literal does.
const BYTE* U(const char* s) {
    return reinterpret_cast<const BYTE*>(s);
}

TEST(SearchCommNibbles, EightNibblesFromEitherParityAndFixedCounts) {
    // Twelve nibbles, 1 to C in order, high nibble first in each byte, so nibble cursor n reads
    // the digit n+1 and any run reads as consecutive hex digits.
    const BYTE buf[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    WORD cur = 0;
    EXPECT_EQ(CKTSearchComm::IdsGet8Nibs(buf, &cur), 0x12345678u);
    EXPECT_EQ(cur, 8);
    // An odd cursor reads across byte borders: starting at nibble 1 yields the digits 2 through 9,
    // 0x23456789.
    cur = 1;
    EXPECT_EQ(CKTSearchComm::IdsGet8Nibs(buf, &cur), 0x23456789u);
    // The readers share one cursor. Nibble 3 gives 4 and moves the cursor to 4. The byte at
    // nibbles 4-5 gives 0x56 and moves it to 6. Three nibbles then give 0x789 and leave the cursor
    // at 9.
    cur = 3;
    EXPECT_EQ(CKTSearchComm::IdsGetNib(buf, &cur), 4);
    EXPECT_EQ(CKTSearchComm::IdsGetByte(buf, &cur), 0x56);
    EXPECT_EQ(CKTSearchComm::IdsGet3Nibs(buf, &cur), 0x789u);
    EXPECT_EQ(cur, 9);
    // Takes a start nibble and a count instead of a cursor: nibbles 5, 6 and 7 give 0x678.
    EXPECT_EQ(CKTSearchComm::GetNibbleDataEx(buf, 5, 3), 0x678u);
}

TEST(SearchCommKeys, EcStrcmpAndStrncmpCases) {
    struct Case {
        const char *a, *b;
        int expected;
    };
    const Case cases[] = {
        {"ab1", "ab2", -1}, // digits ignored first, then positional
        {"ab1", "ab0", 0},  // a 0 in the second key matches anything
        {"ab2", "ab1", 1},  {"abc", "abd", -1}, {"abd", "abc", 1}, {"abc", "ab", 1},
        {"ab", "abc", -1},  {"ma1", "ma", 1}, // one digit skipped, then positional over a
        {"a1b", "ab", -1},                    // equal without digits; positionally '1' is below 'b'
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKTSearchComm::ec_strcmp(U(c.a), U(c.b)), c.expected) << c.a << " " << c.b;
    // Only the first three characters are compared, so the trailing 'd' makes no difference.
    EXPECT_EQ(CKTSearchComm::ec_strncmp(U("abcd"), U("abc"), 3), 0);
    EXPECT_EQ(CKTSearchComm::ec_strncmp(U("abd"), U("abc"), 3), 1);
    // Within the counted length, the '0' in the second key matches the '1', as in the full
    // comparison.
    EXPECT_EQ(CKTSearchComm::ec_strncmp(U("ab1x"), U("ab0y"), 3), 0);
    EXPECT_EQ(CKTSearchComm::ec_strncmp(U("ab1"), U("ab2"), 3), -1);
    // removeNum rewrites its argument in place, so it needs a writable array rather than a
    // literal.
    BYTE s[] = "zhong1guo2";
    CKTSearchComm::removeNum(s);
    EXPECT_STREQ(reinterpret_cast<char*>(s), "zhongguo");
    // Matches whole space-separated words of the list: "an" is one of them, while "th" only starts
    // "the" and gives 0.
    EXPECT_EQ(CKTSearchComm::PreMatchWord(U("the a an"), 8, U("an")), 1);
    EXPECT_EQ(CKTSearchComm::PreMatchWord(U("the a an"), 8, U("th")), 0);
    // The four codes take 8 bytes, the length passed; the searched pair follows the 0x0020
    // separator.
    const WORD list[] = {0x82A0, 0x0020, 0x82A2, 0x82A4};
    const WORD word[] = {0x82A2, 0x82A4, 0};
    EXPECT_EQ(CKTSearchComm::JapPreMatchWord(list, 8, word), 1);
}

TEST(SearchCommKeys, DisplayOrderCodesPastTheTableAreNoCharacter) {
    EXPECT_EQ(CKTSearchComm::DispChar(1), 'A');
    EXPECT_EQ(CKTSearchComm::DispChar(26), 'Z');
    EXPECT_EQ(CKTSearchComm::DispChar(97), 0);
    // Every code from 97 to 255 maps to 0, so callers can read 0 as no character.
    for (int c = 98; c < 256; ++c)
        EXPECT_EQ(CKTSearchComm::DispChar(static_cast<BYTE>(c)), 0) << c;
    BYTE out[8];
    // Codes 200 and 0xFF add nothing, so only 1 and 2 come out, as "AB".
    const BYTE stored[] = {1, 200, 2, 0xFF};
    CKTSearchComm::ConvertKey(stored, 4, 1, out);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "AB");
    // Under language 4 the first two bytes come out one higher, 0x10 as 0x11 and 0x00 as 0x01; the
    // string check stops at the first zero.
    const BYTE kana[] = {0x10, 0x00, 0xFF, 0x20};
    CKTSearchComm::ConvertKey(kana, 4, 4, out);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "\x11\x01");
    // Language 0x84 copies the bytes unchanged and the key's 0x00 ends it, so only the first byte
    // is checked.
    CKTSearchComm::ConvertKey(kana, 4, 0x84, out);
    EXPECT_EQ(out[0], 0x10); // raw bytes, 0 ends the key
}

TEST(SearchCommBlocks, WordRecordsAndCharacterCodes) {
    // Three words, w = 2: keeps 0, 2, 14; lengths 5, 3, 0 nibbles.
    const Bytes block = PackNibbles({0, 0, 5, 2, 0, 3, 14, 0, 0});
    tagBlkWordOff offs[3];
    CKTSearchComm::GetBlkY_OffsetInfo(block.data(), 2, offs, 0, 2);
    EXPECT_EQ(offs[0].bKeep, 0);
    EXPECT_EQ(offs[1].bKeep, 2);
    EXPECT_EQ(offs[2].bKeep, 14);
    // The offsets are running sums of the lengths: 0, then 0+5, then 5+3 = 8.
    EXPECT_EQ(offs[0].wOffset, 0);
    EXPECT_EQ(offs[1].wOffset, 5);
    EXPECT_EQ(offs[2].wOffset, 8);
    // With the extension flag the records follow one length value a word.
    const Bytes ext = PackNibbles({0, 4, 0, 2, 0, 0, 7, 1, 0, 2});
    // With the flag set and width 1, the second record keeps 1 and starts at nibble 7.
    CKTSearchComm::GetBlkY_OffsetInfo(ext.data(), 1, offs, 1, 2);
    EXPECT_EQ(offs[1].bKeep, 1);
    EXPECT_EQ(offs[1].wOffset, 7);
    // Latin codes: 13,15,3 is character 35 ('1'); 13,4 is character 20 ('P').
    const int nibbles[] = {13, 15, 3, 13, 4, 15};
    int k = 0;
    auto next = [&]() { return nibbles[k++]; };
    EXPECT_EQ(kKTCompresCharSequ[KTReadLatinCode(next)], '1');
    EXPECT_EQ(kKTCompresCharSequ[KTReadLatinCode(next)], 'P');
    // The lone 15 left over gives -1, the value meaning no character.
    EXPECT_EQ(KTReadLatinCode(next), -1);
    // A pack length of 2 comes back both for the info as constructed here and for width 0xFF; a
    // width of 3 comes back as 3.
    tagIndexInfo info;
    EXPECT_EQ(CKTSearchComm::IdsGetPackWordLen(&info), 2);
    info.bPackWidth = 0xFF;
    EXPECT_EQ(CKTSearchComm::IdsGetPackWordLen(&info), 2);
    info.bPackWidth = 3;
    EXPECT_EQ(CKTSearchComm::IdsGetPackWordLen(&info), 3);
}

TEST(SearchCommMasks, PinyinMaskBounds) {
    // The 512 bytes hold 4096 bits, so 4095 is the highest value the mask holds and 4096 lies
    // outside it.
    BYTE mask[512] = {};
    EXPECT_EQ(CKTSearchComm::GetPinYinMaxMask(mask), 0);
    CKTSearchComm::SetPinYinMask(mask, 4095);
    EXPECT_EQ(CKTSearchComm::GetPinYinMaxMask(mask), 4095);
    EXPECT_EQ(CKTSearchComm::GetPinYinMinMask(mask), 4095);
    CKTSearchComm::SetPinYinMask(mask, 9);
    // Value 9 lands in byte 9/8 = 1 at bit 9%8 = 1, hence 0x02. The minimum moves down to 9, while
    // the maximum stays 4095.
    EXPECT_EQ(mask[1], 0x02);
    EXPECT_EQ(CKTSearchComm::GetPinYinMinMask(mask), 9);
    CKTSearchComm::SetPinYinMask(mask, 4096); // outside: ignored
    EXPECT_EQ(CKTSearchComm::GetPinYinMask(mask, 4096), 0);
}

// ---- Container walk ----

Bytes Directory(std::initializer_list<WORD> kinds, WORD count, std::vector<DWORD> offsets) {
    // The directory holds a u16 index count at byte 0 and 36 u16 kind slots from byte 2, with
    // unused slots set to 0xFFFF. Bytes 76-77 are then set, the u32 offsets follow, and the whole
    // is padded to 256 bytes.
    Bytes d(80, 0);
    PutLe16(d, 0, count);
    int s = 0;
    for (WORD k : kinds)
        PutLe16(d, 2 + 2 * s++, k);
    for (; s < 36; ++s)
        PutLe16(d, 2 + 2 * s, 0xFFFF);
    // Byte 76 is the value that the walk test below reads back as attrs[2].
    d[76] = 3;
    d[77] = 0xFF;
    // Each offset is appended at the current end, so the first lands at byte 80 and the next at
    // 84.
    for (DWORD o : offsets)
        PutLe32(d, d.size(), o);
    d.resize(256, 0);
    return d;
}

// An empty slot takes no offset, so kind 5 gets the first offset, 0x60, and kind 0 the second,
// 0x80. An absent kind gives 0xFFFFFFFF.
TEST(SearchCommContainer, SlotsAreCountedUpToTheNumberOfIndexes) {
    // Slots: empty, 5, 0; two indexes -> kind 0 is the second offset.
    Bytes dir = Directory({0xFFFF, 5, 0}, 2, {0x60, 0x80});
    {
        CDataFileHost host;
        const WORD no = host.Add("C.DAT", DataFileWithContainer(dir), kIndexDictID);
        host.Open();
        CKTSearchComm comm(host.project);
        const DWORD container = host.mng->GetIndexAddr(no);
        BYTE attrs[4];
        EXPECT_EQ(comm.IdsFindIndex(no, container, 0, attrs), container + 0x80);
        EXPECT_EQ(attrs[2], 3);
        EXPECT_EQ(comm.IdsFindIndex(no, container, 5, nullptr), container + 0x60);
        EXPECT_EQ(comm.IdsFindIndex(no, container, 7, nullptr), 0xFFFFFFFFu);
        // With the extra argument 0, the absent kind 9 yields the address of kind 0.
        EXPECT_EQ(comm.IdsFindIndex(no, container, 9, nullptr, 0), container + 0x80);
    }
    // The same directory claiming one index: the kind-0 slot comes after it and is not found.
    dir = Directory({0xFFFF, 5, 0}, 1, {0x60, 0x80});
    CDataFileHost host;
    const WORD no = host.Add("C.DAT", DataFileWithContainer(dir), kIndexDictID);
    host.Open();
    CKTSearchComm comm(host.project);
    EXPECT_EQ(comm.IdsFindIndex(no, host.mng->GetIndexAddr(no), 0, nullptr), 0xFFFFFFFFu);
}

TEST(SearchCommContainer, AMissingKindOpensNoIndexAndTheMultiIndexKindNeedsNoHeader) {
    tools::dictbuild::TBuiltIndex built;
    std::string error;
    tools::dictbuild::THeadwordIndexShape shape;
    ASSERT_TRUE(tools::dictbuild::BuildHeadwordIndex(shape, {{"WORD", 1}}, built, error)) << error;
    // The single index goes into the kind-0 slot, and the 3 passed here is read back below as
    // wKind of the multi-index header.
    const Bytes container = tools::dictbuild::BuildIndexContainer({{0, built.bytes}}, 3);
    // Request kind 6 matches no slot, so opening reports -1; kind 33 opens the same container as a
    // multi-index one.
    CIndexHost missing(container, HeadwordRequest(kIndexDictID, 1, "w", 19, 6));
    EXPECT_EQ(missing.opened, -1);
    CIndexHost multi(container, HeadwordRequest(kIndexDictID, 1, "w", 19, 33));
    EXPECT_EQ(multi.opened, 1);
    EXPECT_EQ(multi.Header().bMultiIndex, 1);
    EXPECT_EQ(multi.Header().wKind, 3);
    CIndexHost latin(container, HeadwordRequest(kIndexDictID, 1, "w"));
    ASSERT_EQ(latin.opened, 1);
    EXPECT_EQ(latin.Header().dwWordCount, 1u);
    EXPECT_EQ(latin.Header().bNumWidth, 3);
    CIndexHost kana(container, HeadwordRequest(kIndexDictID, 4, "w"));
    EXPECT_EQ(kana.opened, -1); // a kana request looks for kind 1 or 8
}

// ---- Kana comparison ----

std::string Sj(std::initializer_list<WORD> codes) {
    // Each code is written high byte first, giving the double-byte text that CompJpStr and
    // GetMatchLen read; a code with a zero low byte would end the string early.
    std::string s;
    for (WORD c : codes) {
        s.push_back(static_cast<char>(c >> 8));
        s.push_back(static_cast<char>(c & 0xFF));
    }
    return s;
}

constexpr WORD kKa = 0x82A9, kGa = 0x82AA, kKaKata = 0x834A, kA = 0x82A0, kTsu = 0x82C2,
               kTsuSmall = 0x82C1, kLong = 0x815B, kSa = 0x82B3;

TEST(KanaCompare, KeysAndTieBreaksByFlags) {
    struct Case {
        std::string a, b;
        int flags, sign;
    };
    const Case cases[] = {
        {Sj({kKa}), Sj({kKaKata}), 7, 0},     // hiragana = katakana at the first level
        {Sj({kKa}), Sj({kKaKata}), 0, -1},    // ... and differ without flags
        {Sj({kKa}), Sj({kGa}), 7, 0},         // voicing is a tie-break
        {Sj({kKa}), Sj({kGa}), 5, -1},        // first sub-attribute counts without flag 2
        {Sj({kKa}), Sj({kGa}), 2, 0},         // second sub-attributes are equal
        {Sj({kTsuSmall}), Sj({kTsu}), 6, -1}, // small before plain (second sub-attribute)
        {Sj({kTsuSmall}), Sj({kTsu}), 7, 0},
        {Sj({kKa, kLong}), Sj({kKa, kKa}), 3, 1}, // long-vowel mark on a's side only
        {Sj({kKa, kLong}), Sj({kKa, kKa}), 7, 0},
        {Sj({kKa, kLong}), Sj({kKa, kA}), 7, 1},          // the mark stands for ka's key, above a
        {Sj({kKa}), Sj({kKa, kA}), 7, -1},                // shorter first
        {Sj({kSa}), Sj({kKa, kA}), 7, 1},                 // key order decides before length
        {Sj({kKa}), "a", 7, 1},                           // Japanese after non-Japanese
        {std::string("?\x82\xA9"), Sj({kSa, kKa}), 7, 0}, // '?' matches one double-byte character
        {Sj({kKa, kGa}), Sj({kGa, kKa}), 5, -1},          // the first difference decides
    };
    for (const Case& c : cases) {
        const int r = CKTNormalSearch::CompJpStr(U(c.a.c_str()), U(c.b.c_str()), c.flags);
        // Only the sign is compared, since the size of the result is not fixed. The case index
        // comes from the pointer difference.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << "flags " << c.flags << " case " << (&c - cases);
    }
    // Under flags 7, ka and katakana ka agree, the two a's agree, and sa and ka differ. That is
    // two double-byte characters matched, so 4 bytes.
    EXPECT_EQ(CKTNormalSearch::GetMatchLen(U(Sj({kKa, kA, kSa}).c_str()),
                                           U(Sj({kKaKata, kA, kKa}).c_str()), 7),
              4);
    // The long-vowel mark has the key and sub-attributes of the character before it; flag 4
    // lets it match that character.
    const WORD aKata = 0x8341;
    // Here the sign field holds the expected match length in bytes.
    const Case lengths[] = {
        {Sj({kKa, kA}), Sj({kGa, kA}), 0, 0},
        {Sj({aKata, kLong}), Sj({aKata, aKata}), 4, 4},
        {Sj({aKata, kLong}), Sj({aKata, aKata}), 3, 2}, // without flag 4 the mark must agree
        {Sj({kKa, kLong}), Sj({kKa, kA}), 7, 2},        // ka's key, not a's
        {Sj({kGa, kLong}), Sj({kGa, kKa}), 5, 2},       // ga's first sub-attribute
        {Sj({kGa, kLong}), Sj({kGa, kKa}), 7, 4},
        {Sj({kKa, kLong, kA}), Sj({kKa, kLong, kKa}), 0, 4},
    };
    for (const Case& c : lengths)
        EXPECT_EQ(CKTNormalSearch::GetMatchLen(U(c.a.c_str()), U(c.b.c_str()), c.flags), c.sign)
            << "flags " << c.flags << " length case " << (&c - lengths);
}

TEST(KanaCompare, KeyValuesCharacterOrderAndTheFailureValue) {
    BYTE f, s, k;
    // Voiced ga and katakana ka share key 0x1000; the third output tells them apart, 0 for ga and
    // 1 for katakana ka.
    EXPECT_EQ(CKTNormalSearch::GetKeyValue(kGa, &f, &s, &k), 0x1000);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(CKTNormalSearch::GetKeyValue(kKaKata, &f, &s, &k), 0x1000);
    EXPECT_EQ(k, 1);
    EXPECT_EQ(CKTNormalSearch::GetKeyValue(0xF67D, &f, &s, &k), 0x1300);
    EXPECT_EQ(CKTNormalSearch::GetKeyValue(0x82F2, &f, &s, &k), 0x0200);
    EXPECT_EQ(f, 16);
    // Codes outside the table, including a plain ASCII letter, return 0xFFFF, the failure value.
    for (WORD outside : {0x8240, 0x829E, 0x8398, 0x83FF, 0x8440, 0x0041})
        EXPECT_EQ(CKTNormalSearch::GetKeyValue(outside, &f, &s, &k), 0xFFFF) << std::hex << outside;
    EXPECT_EQ(CKTNormalSearch::JpCharCmp(kLong, kLong), 0);
    // The long-vowel mark against ka gives 1 in either order, so swapping the arguments does not
    // flip the sign.
    EXPECT_EQ(CKTNormalSearch::JpCharCmp(kLong, kKa), 1);
    EXPECT_EQ(CKTNormalSearch::JpCharCmp(kKa, kLong), 1);
    EXPECT_LT(CKTNormalSearch::JpCharCmp(kKa, kSa), 0);
    // Characters without a kana key differ by their codes: two kanji, two full-width letters.
    EXPECT_NE(CKTNormalSearch::JpCharCmp(0x88A0, 0x88A1), 0);
    EXPECT_LT(CKTNormalSearch::JpCharCmp(0x8260, 0x8261), 0);
    EXPECT_EQ(CKTNormalSearch::JpCharCmp(0x88A0, 0x88A0), 0);
    // A '?' in the WORD pattern matches one character. JpuzStrMatch returns 0 on a fit and
    // non-zero otherwise, so here the first code alone decides.
    const WORD pattern[] = {0x88A0, '?', 0}, other[] = {0x88A1, kKa, 0}, same[] = {0x88A0, kKa, 0};
    EXPECT_NE(CKTNormalSearch::JpuzStrMatch(pattern, other), 0);
    EXPECT_EQ(CKTNormalSearch::JpuzStrMatch(pattern, same), 0);
}

// ---- Input patterns ----

TEST(InputPatterns, ModesPrefixesAndLengths) {
    struct Case {
        const char* input;
        BYTE lang, kind;
        int mode;
        const char *prefix, *postfix, *work;
        int length;
        BYTE moreStars;
    };
    // Mode 2 marks a prefix search, 6 a pattern with '*', 12 '?' only, 4 '?' among fixed text, 16
    // a contains search, and 10 an empty or '?'-only postfix search. In these cases moreStars is 1
    // just where two '*' appear.
    const Case cases[] = {
        {"abc", 1, 19, 2, "abc", "", "abc*", 3, 0}, // plain input: a prefix search
        {"*", 1, 19, 6, "", "", "*", 0, 0},         // '*' alone
        {"???", 1, 19, 12, "", "", "???", 3, 0},    // '?' only
        {"a?c", 1, 19, 4, "a", "c", "a?c", 3, 0},
        {"ab*cd", 1, 19, 6, "ab", "cd", "ab*cd", 4, 0},
        {"a*b*c", 1, 19, 6, "a", "c", "a*b*c", 4, 1},
        {"?*", 1, 19, 6, "", "", "?*", 1, 0}, // '?' prefix and no postfix: any word
        {"a?*", 1, 19, 6, "a?", "", "a?*", 2, 0},
        {"*ab*", 1, 19, 16, "", "", "*ab*", 3, 1},  // contains
        {"xyz", 1, 20, 2, "", "xyz", "*xyz", 3, 0}, // postfix search
        {"", 1, 20, 10, "", "", "*", 0, 0},
        {"??", 1, 20, 10, "", "", "*??", 2, 0},
        {"", 1, 22, 2, "A", "", "A*", 1, 0},
        {"\x82\x2A", 4, 19, 2, "\x82\x2A", "", "\x82\x2A*", 1, 0}, // a trail byte is no wildcard
        {"?a", 9, 19, 4, "", "a", "?0a", 2, 0},                    // pinyin: '?' gets a tone digit
        {"ab", 1, 21, 4, "ab", "", "ab", 2, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh search without a project, so only the parsing of the request is
        // exercised and no state carries over from one case to the next.
        CKTNormalSearch search(nullptr);
        search.m_Index.Request = HeadwordRequest(1, c.lang, c.input, c.kind);
        search.ParseInputStr(&search.m_Index);
        const std::string where =
            std::string("input '") + c.input + "' kind " + std::to_string(c.kind);
        EXPECT_EQ(search.m_Index.bMatchMode, c.mode) << where;
        EXPECT_STREQ(reinterpret_cast<char*>(search.m_Prefix), c.prefix) << where;
        EXPECT_STREQ(reinterpret_cast<char*>(search.m_Postfix), c.postfix) << where;
        EXPECT_STREQ(reinterpret_cast<char*>(search.m_Index.bWorkInput), c.work) << where;
        EXPECT_EQ(search.m_Index.nInputLen, c.length) << where;
        EXPECT_EQ(search.m_bMoreStars, c.moreStars) << where;
    }
}

TEST(InputPatterns, PinyinRewriteAndPostfix) {
    BYTE s[504] = "Ni3 HAO?*x";
    CKTNormalSearch::ToPinYinSearchStr(s);
    // The lower-case letter, the tone digit, the space and the text after '*' are dropped, and
    // every kept letter carries tone 0.
    EXPECT_STREQ(reinterpret_cast<char*>(s), "N0H0A0O0?*");
    // Doubling 400 letters would give 800; the result is cut to 498 characters inside the 504-byte
    // field.
    std::memset(s, 'A', 400);
    s[400] = 0;
    CKTNormalSearch::ToPinYinSearchStr(s); // doubling is cut within the field
    EXPECT_EQ(std::strlen(reinterpret_cast<char*>(s)), 498u);
    BYTE t[504] = "a?b?1";
    // A '?' with no digit after it gets '0', while "?1" keeps its tone.
    CKTNormalSearch::AddQuesTone(t);
    EXPECT_STREQ(reinterpret_cast<char*>(t), "a?0b?1");
    BYTE post[504];
    // Returns the text after the last '*', here "ef".
    CKTNormalSearch::GetPostStr(post, U("ab*cd*ef"));
    EXPECT_STREQ(reinterpret_cast<char*>(post), "ef");
}

} // namespace

namespace {

TEST(SearchCommContainer, KanjiPhraseIndexAmongTheFirstThreeSlots) {
    using tools::dictbuild::BuildIndexContainer;
    // Header of a kanji phrase index in slot `slot`: u16 slot, a non-zero byte, u16 kind 2.
    auto head = [](WORD slot, BYTE flag, WORD kind) {
        // The header is a little-endian slot, the flag byte, a little-endian kind and three zero
        // bytes; the kind's low byte sits at offset 3, where the test reads it back.
        return Bytes{BYTE(slot), BYTE(slot >> 8), flag, BYTE(kind), BYTE(kind >> 8), 0, 0, 0};
    };
    struct Case {
        std::vector<tools::dictbuild::TContainerSlot> slots;
        bool found;
    };
    // To be found, the header must name its own position among the slots, counting an empty 0xFFFF
    // slot, and must carry a non-zero flag and kind 2. It must also sit in one of the first three
    // slots.
    const Case cases[] = {
        {{{0, {1}}, {2, head(1, 1, 2)}}, true},
        {{{0xFFFF, {}}, {0, {1}}, {2, head(2, 9, 2)}}, true},
        {{{0, {1}}, {2, head(0, 1, 2)}}, false}, // the header names another slot
        {{{0, {1}}, {2, head(1, 0, 2)}}, false}, // a zero byte
        {{{0, {1}}, {2, head(1, 1, 3)}}, false}, // another kind in the header
        {{{0, {1}}, {1, {1}}, {5, {1}}, {2, head(3, 1, 2)}}, false}, // the fourth slot
    };
    for (const Case& c : cases) {
        CDataFileHost host;
        const WORD no =
            host.Add("K.DAT", DataFileWithContainer(BuildIndexContainer(c.slots, 2)), kIndexDictID);
        host.Open();
        CKTSearchComm comm(host.project);
        const DWORD addr = comm.GetKanjiIndexAddr(kIndexDictID);
        if (!c.found) {
            EXPECT_EQ(addr, 0u) << c.slots.size();
            continue;
        }
        ASSERT_NE(addr, 0u) << c.slots.size();
        BYTE kind[2];
        ASSERT_TRUE(comm.ReadFileBytes(no, addr + 3, kind, 2));
        EXPECT_EQ(kind[0], 2);
    }
    CDataFileHost empty;
    empty.Open();
    // A project with no files, asked for an unknown dictionary, gives 0, the same not-found value
    // as a rejected header.
    EXPECT_EQ(CKTSearchComm(empty.project).GetKanjiIndexAddr(0x0999), 0u); // no such dictionary
}

TEST(SearchCommTables, SpecialTablesAndPinyinZeros) {
    CKTSearchComm comm;
    ASSERT_NE(comm.IdsGetSpecialTypeEx(0, 0), nullptr);
    EXPECT_EQ(comm.IdsGetSpecialTypeEx(0, 0)->wSize, 76);
    // Type 1 with second argument 1 returns the same table as with 0; type 3, type 128 and second
    // argument 2 all give null.
    EXPECT_EQ(comm.IdsGetSpecialTypeEx(1, 1), comm.IdsGetSpecialTypeEx(1, 0)); // falls back
    EXPECT_EQ(comm.IdsGetSpecialTypeEx(2, 0)->wSize, 60);
    EXPECT_EQ(comm.IdsGetSpecialTypeEx(3, 0), nullptr);
    EXPECT_EQ(comm.IdsGetSpecialTypeEx(128, 0), nullptr);
    EXPECT_EQ(comm.IdsGetSpecialTypeEx(0, 2), nullptr);
    // A default-built object starts with line-2 width 0 and line-2 address 0xFFFFFFFF.
    EXPECT_EQ(comm.m_bSysLine2Width, 0);
    EXPECT_EQ(comm.m_dwCardLine2Addr, 0xFFFFFFFFu);
    struct Case {
        const char* in;
        bool fuyin;
        const char* out;
    };
    // AddPinyin puts 0 after each vowel, V included, so "ZHONGGUO" becomes "ZHO0NGGU0O0". AddFuyin
    // also puts 0 after consonants and keeps an existing digit, so "MA1MA" becomes "M0A1M0A0".
    // Digits alone stay as they are.
    const Case cases[] = {
        {"ZHONGGUO", false, "ZHO0NGGU0O0"}, {"LV", false, "LV0"}, {"", false, ""},
        {"MA1MA", true, "M0A1M0A0"},        {"A", true, "A0"},    {"42", true, "42"},
    };
    for (const Case& c : cases) {
        BYTE s[252] = {};
        std::strcpy(reinterpret_cast<char*>(s), c.in);
        if (c.fuyin)
            CKTSearchComm::AddFuyin(s);
        else
            CKTSearchComm::AddPinyin(s);
        EXPECT_STREQ(reinterpret_cast<char*>(s), c.out) << c.in;
    }
    // A long input keeps to 251 characters.
    BYTE s[252];
    std::memset(s, 'A', 200);
    s[200] = 0;
    CKTSearchComm::AddPinyin(s);
    // 200 letters would grow to 400, but the 252-byte buffer keeps 251 characters plus the
    // terminator.
    EXPECT_EQ(std::strlen(reinterpret_cast<char*>(s)), 251u);
}

} // namespace
