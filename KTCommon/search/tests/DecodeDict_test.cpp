// CKTDecodeDict against a data file written nibble by nibble from the
// documented layout (not by the builder): tag codes with the 14 escape, word
// numbers and character indexes in their classes, front-coded words, an
// entry at a low nibble, an entry without lines, a line longer than the room,
// patches and web addresses.
#include "DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kt::dictfile;

namespace {

// Word library: thresholds T = 2 4 6 8 10 with base B1 = 30 (word numbers 2.. are
// (u << 4 | n) - 30); character thresholds 3 5 7 9 with D1 = 45; two words a group.
// Group 0: "ab" (keep 0, indexes 0 1), "abd" (keep 2, index 3 written 3 0). A spare nibble,
// then group 1 at nibble 9: "m" (keep 0, index 12 written as itself: 12 >= C4), "mc" (keep 1,
// index 2).
const char16_t* const kWords[] = {u"ab", u"abd", u"m", u"mc"};
const std::vector<int> kWordCode[] = {{0}, {1}, {2, 0}, {2, 1}};

Bytes WordLibraryItem() {
    Bytes item(kWlHeaderBytes, 0);
    auto table = [&](DWORD tab, DWORD off, DWORD len, int per) {
        PutLe32(item, tab + kWlTabOffset, off);
        PutLe32(item, tab + kWlTabLength, len);
        PutLe16(item, tab + kWlTabLibs, 1);
        item[tab + kWlTabPerLib] = static_cast<BYTE>(per);
    };
    table(kWlWordThresh, 64, 5, 5);
    PutBytes(item, 64, {2, 4, 6, 8, 10});
    table(kWlWordBases, 72, 24, 6);
    for (DWORD i = 0; i < 6; ++i)
        PutLe32(item, 72 + 4 * i, i == 1 ? 30 : i == 2 ? 990 : 0);
    table(kWlCharThresh, 96, 4, 4);
    PutBytes(item, 96, {3, 5, 7, 9});
    table(kWlCharBases, 100, 16, 4);
    for (DWORD i = 0; i < 4; ++i)
        PutLe32(item, 100 + 4 * i, i == 1 ? 45 : 0);
    PutBytes(item, 116, {6, 2}); // group pointer width, words per group
    Bytes record(32, 0);
    PutLe32(record, kWlLibWordData, 236);
    PutLe32(record, kWlLibCharTable, 150);
    PutLe32(record, kWlLibGroupTable, 230);
    PutBytes(item, 118, record);
    for (int i = 0; i < 40; ++i)
        PutBytes(item, 150 + 2 * i, {0, static_cast<BYTE>('a' + i)});
    PutBytes(item, 230, {0, 0, 0, 0, 0, 9});
    PutBytes(item, 236, PackNibbles({0, 0, 1, 15, 2, 3, 0, 15, 15, 0, 12, 15, 1, 2, 15}));
    return item;
}

/// Entry 3's line i holds words i % 4 and (i + 1) % 4.
std::u16string Entry3Line(int i) {
    return std::u16string(kWords[i % 4]) + kWords[(i + 1) % 4];
}

Bytes TextData() {
    std::vector<int> n = {14, 14, 3,  2, 15, 0, // entry 0: tags 31 and 2, byte boundary
                          0,  1,  15,           // "ab" "abd"
                          2,  0,  2,  1, 15,    // "m" "mc"
                          0,                    // spare: entry 1 starts at nibble 15
                          15,                   // entry 1: no lines
                          1,  1,  15, 0};       // entry 2 (nibble 16): two lines of tag 1
    n.insert(n.end(), 171, 1);                  // 171 x "abd": longer than the room
    n.insert(n.end(), {15, 0, 15});             // then "ab"
    n.insert(n.end(), 8, 0);                    // entry 3 (nibble 194): eight lines of tag 0
    n.insert(n.end(), {15, 0});
    for (int i = 0; i < 8; ++i) {
        for (int w : {i % 4, (i + 1) % 4})
            n.insert(n.end(), kWordCode[w].begin(), kWordCode[w].end());
        n.push_back(15);
    }
    Bytes out;
    for (std::size_t i = 0; i < n.size(); ++i) {
        if (i % 2 == 0)
            out.push_back(static_cast<BYTE>(n[i] << 4));
        else
            out.back() |= static_cast<BYTE>(n[i]);
    }
    return out;
}

Bytes TextItem() {
    const Bytes text = TextData();
    Bytes item(kTextHdrBytes, 0);
    PutLe32(item, kTextHdrDataOff, kTextHdrBytes);
    PutLe32(item, kTextHdrDataLen, static_cast<DWORD>(text.size()));
    item.insert(item.end(), text.begin(), text.end());
    while (item.size() % 4)
        item.push_back(0);
    PutLe32(item, kTextHdrUrlOff, static_cast<DWORD>(item.size()));
    // Two web addresses: count, three offsets from the first offset, UTF-16LE text.
    item.insert(item.end(), {0, 0, 0,  2,   0, 0,   0, 12,  0, 0,   0, 16,  0,
                             0, 0, 22, 'a', 0, 'b', 0, 'x', 0, 'y', 0, 'z', 0});
    return item;
}

Bytes EntryTableItem(BYTE quickFlag = 0) {
    Bytes item(kEtHeaderBytes, 0);
    item[kEtEntryNoWidth] = 1;
    item[kEtLineOffWidth] = 1;
    item[kEtScheme] = SCHEME_PLAIN;
    PutLe32(item, kEtEntryCount, 4);
    PutLe16(item, kEtAddrWidth, 4);
    item[kEtQuickFlag] = quickFlag;
    PutLe32(item, kEtQuickTable, 0xFFFFFF00); // never read
    PutLe32(item, kEtPlainTable, kEtHeaderBytes);
    item.insert(item.end(), {0x00, 0x00, 0x00, 0x0F, 0x00, 0x10, 0x00, 0xC2}); // 0 15 16 194
    return item;
}

Bytes SelectorItem() {
    Bytes item(16, 0);
    PutLe16(item, kSelCount, 3);
    item.insert(item.end(), {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0});
    return item;
}

/// Patches: (entry 0, line 1) -> tag 9 "zz"; (entry 1, line 4) -> tag 5 "q", past its lines.
Bytes PatchItem() {
    Bytes item(kPatHeaderBytes, 0);
    item[kPatFlag] = 1;
    item[kPatGroups] = 1;
    item[kPatOffWidth] = 2;
    Bytes group(kPatGroupBytes, 0);
    PutLe32(group, kPatGrpOffList, 48);
    PutLe32(group, kPatGrpOffListLen, 2);
    PutLe32(group, kPatGrpKeyList, 50);
    PutLe32(group, kPatGrpKeyListLen, 2);
    PutLe32(group, kPatGrpData, 52);
    PutBytes(item, kPatHeaderBytes, group);
    PutBytes(item, 48, {0x00, 0x08, 0x01, 0x14});
    PutBytes(item, 52, {0, 9, 0, 'z', 0, 'z', 0, 0, 0, 5, 0, 'q', 0, 0});
    return item;
}

Bytes GoldenFile(BYTE quickFlag = 0) {
    return AssembleDataFile({{ITEM_TEXT, TextItem()},
                             {ITEM_ENTRYTABLE, EntryTableItem(quickFlag)},
                             {ITEM_WORDLIB, WordLibraryItem()},
                             {ITEM_TAGRULE, SelectorItem()},
                             {ITEM_PATCH, PatchItem()}});
}

class DecodeGolden : public ::testing::TestWithParam<BYTE> {
protected:
    void SetUp() override {
        no = host.Add("g.dat", GoldenFile(GetParam()), 0x100);
        host.Open();
        dec = host.decoder;
    }
    std::u16string Line(DWORD entry, WORD line, WORD* tag = nullptr) {
        WORD out[kLineRoom];
        std::fill(std::begin(out), std::end(out), 0xEEEE);
        const WORD t = dec->GetAbsLine(no, entry, line, out);
        if (tag)
            *tag = t;
        if (t == 0xFFFF)
            return u"<none>";
        return std::u16string(
            out, out + std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(out)));
    }
    CDataFileHost host;
    WORD no = 0;
    CKTDecodeDict* dec = nullptr;
};

} // namespace

TEST_P(DecodeGolden, HeadersAndAddresses) {
    EXPECT_EQ(dec->GetEntryTotal(no), 4u);
    EXPECT_EQ(dec->GetEntryNo_LineOffsetWidth(no), 0x0101);
    EXPECT_EQ(dec->GetAddrLen(no), 2);
    tagTextDecodeInfo* info = dec->GetTextDecodeInfo(no);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bQuickFlag, 0); // cleared whatever the header says
    const DWORD text = info->dwTextData;
    EXPECT_EQ(dec->GetEntryAddrByEntryNo(info, 0), text);
    EXPECT_EQ(dec->GetEntryAddrByEntryNo(info, 1), (text + 7) | kNibbleLow); // an odd value
    EXPECT_EQ(dec->GetEntryAddrByEntryNo(info, 3), text + 97);
    EXPECT_EQ(dec->GetEntryAddrByEntryNo(info, 4), 0xFFFFFFFFu); // past the entries
}

TEST_P(DecodeGolden, LinesTagCodesAndPatches) {
    struct Case {
        DWORD entry;
        WORD line;
        WORD tag;
        std::u16string text;
    } cases[] = {
        {0, 0, 31, u"ababd"},      // tag 14, 14, 3; keep 2 takes "ab" over from "ab"
        {0, 1, 9, u"zz"},          // patched: the patch wins over the stored "mmc"
        {1, 0, 0xFFFF, u"<none>"}, // an entry without lines
        {1, 4, 5, u"q"},           // a patch past the entry's lines still gives its line
        {2, 1, 1, u"ab"},          // after the over-long line: its end was still found
        {3, 7, 0, u"mcab"},        // class-1 word numbers
        {0, 2, 0xFFFF, u"<none>"},
    };
    for (const Case& c : cases) {
        WORD tag = 0;
        EXPECT_EQ(Line(c.entry, c.line, &tag), c.text) << c.entry << "/" << c.line;
        EXPECT_EQ(tag, c.tag) << c.entry << "/" << c.line;
    }
    EXPECT_EQ(dec->GetTagCode(no, 0, 0), 31);
    EXPECT_EQ(dec->GetTagCode(no, 0, 1), 9);      // a patched line's tag
    EXPECT_EQ(dec->GetTagCode(no, 1, 4), 0xFFFF); // patched, but past the line count
    EXPECT_EQ(dec->GetTagCode(no, 0, 2), 0xFFFF);
    EXPECT_EQ(dec->GetEntryLines(no, 0), 2);
    EXPECT_EQ(dec->GetEntryLines(no, 1), 0);
    EXPECT_EQ(dec->GetEntryLines(no, 3), 8);
    EXPECT_EQ(dec->GetEntryLines(no, 9), 0xFFFF);

    // A failed line leaves the caller's buffer as it was.
    WORD out[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    EXPECT_EQ(dec->GetAbsLine(no, 1, 0, out), 0xFFFF);
    EXPECT_EQ(out[0], 0x1111);
}

TEST_P(DecodeGolden, LongLineEndsBeforeTheWordThatOverflows) {
    WORD out[kLineRoom + 8];
    std::fill(std::begin(out), std::end(out), 0xEEEE);
    ASSERT_EQ(dec->GetAbsLine(no, 2, 0, out), 1);
    std::u16string want;
    for (int i = 0; i < 170; ++i)
        want += u"abd";
    EXPECT_EQ(Codes(want), LineOf(out)); // 510 codes; the 171st word is dropped whole
    EXPECT_EQ(out[510], 0);
    EXPECT_EQ(out[kLineRoom], 0xEEEE);
    EXPECT_EQ(Line(2, 1), u"ab");
}

TEST_P(DecodeGolden, LinesInAnyOrder) {
    // 5, then 2 (from its recorded start), then 6 (the next unwalked line), then all backwards.
    for (int line : {5, 2, 6, 7, 4, 3, 1, 0})
        EXPECT_EQ(Line(3, static_cast<WORD>(line)), Entry3Line(line)) << line;
    // Another entry in between replaces the current entry; going back reads it again.
    EXPECT_EQ(Line(0, 0), u"ababd");
    EXPECT_EQ(Line(3, 6), Entry3Line(6));
    // Headers read again after the records are marked unread give the same lines.
    dec->ClearTextDecodeDataStateFlag();
    EXPECT_EQ(Line(3, 1), Entry3Line(1));
    EXPECT_EQ(Line(0, 1), u"zz");
}

TEST_P(DecodeGolden, MenuLinesAndWebAddresses) {
    WORD out[kLineRoom];
    EXPECT_EQ(dec->menuGetAbsLine(dec->GetTextDecodeInfo(no), 0, 0, out), 0);
    EXPECT_EQ(LineOf(out), Codes(u"ababd"));
    EXPECT_EQ(dec->menuGetAbsLine(dec->GetTextDecodeInfo(no), 7, 0, out), 0xFFFF);

    struct Case {
        DWORD n;
        DWORD room;
        std::u16string text;
    } cases[] = {{0, 512, u"ab"}, {1, 512, u"xyz"}, {1, 3, u"xy"}, {2, 512, u""}};
    for (const Case& c : cases) {
        WORD url[520];
        std::fill(std::begin(url), std::end(url), 0xEEEE);
        EXPECT_EQ(dec->GetURLString(no, c.n, url, c.room), 0);
        EXPECT_EQ(LineOf(url), Codes(c.text)) << c.n;
        EXPECT_EQ(url[c.room], 0xEEEE);
    }
}

// The quick-entry flag, whatever its value, does not change how entries are addressed.
INSTANTIATE_TEST_SUITE_P(QuickFlag, DecodeGolden, ::testing::Values(0, 1));

TEST(DecodeCorrupt, HeadersThatDoNotHoldTogether) {
    // Each spoiled file: the calls give their failure values, never a line.
    auto check = [](const Bytes& file, bool linesGone) {
        CDataFileHost host;
        const WORD no = host.Add("c.dat", file, 0x100);
        host.Open();
        WORD out[kLineRoom];
        const WORD tag = host.decoder->GetAbsLine(no, 0, 0, out);
        if (linesGone) {
            EXPECT_EQ(tag, 0xFFFF);
            EXPECT_EQ(host.decoder->GetEntryTotal(no), 0u);
            EXPECT_EQ(host.decoder->GetEntryLines(no, 0), 0xFFFF);
        }
        return tag;
    };
    // Words per group 0, 17 libraries' worth of a count, a threshold table of 11 a library.
    std::map<int, Bytes> items = {{ITEM_TEXT, TextItem()},
                                  {ITEM_ENTRYTABLE, EntryTableItem()},
                                  {ITEM_WORDLIB, WordLibraryItem()},
                                  {ITEM_TAGRULE, SelectorItem()}};
    Bytes wl = items[ITEM_WORDLIB];
    wl[117] = 0;
    items[ITEM_WORDLIB] = wl;
    check(AssembleDataFile(items), true);
    wl = WordLibraryItem();
    wl[kWlWordThresh + kWlTabPerLib] = 11;
    items[ITEM_WORDLIB] = wl;
    check(AssembleDataFile(items), true);
    wl = WordLibraryItem();
    PutLe32(wl, 118 + kWlLibCharTable, 0x7FFFFFF0); // a table outside the file
    items[ITEM_WORDLIB] = wl;
    check(AssembleDataFile(items), true);
    // 400 selectors claimed: 300 are read, the file still decodes.
    items[ITEM_WORDLIB] = WordLibraryItem();
    Bytes sel = SelectorItem();
    PutLe16(sel, kSelCount, 400);
    sel.resize(16 + 4 * 400, 0);
    items[ITEM_TAGRULE] = sel;
    EXPECT_EQ(check(AssembleDataFile(items), false), 31);
    // An entry of more tag codes than an entry can have.
    items[ITEM_TAGRULE] = SelectorItem();
    Bytes text = TextItem();
    Bytes many(kTextHdrBytes, 0);
    PutLe32(many, kTextHdrDataOff, kTextHdrBytes);
    many.insert(many.end(), 6000, 0x11); // 12000 tag codes of 1 and no end
    many.push_back(0xFF);
    items[ITEM_TEXT] = many;
    check(AssembleDataFile(items), false);
    {
        CDataFileHost host;
        const WORD no = host.Add("c.dat", AssembleDataFile(items), 0x100);
        host.Open();
        EXPECT_EQ(host.decoder->GetEntryLines(no, 0), 0xFFFF);
    }
    // Entry text that never ends (word 0 over and over, no end nibble, to past the read
    // budget): the calls give up with 0xFFFF, and asking again fails at once.
    {
        items[ITEM_TEXT] = TextItem();
        Bytes file = AssembleDataFile(items);
        const std::size_t text = file[kLeadBytes + 2] | file[kLeadBytes + 3] << 8;
        PutLe32(file, text + kTextHdrDataOff, static_cast<DWORD>(file.size() - text));
        file.push_back(0x1F); // one tag code, then its line of zeros
        file.resize(file.size() + CKTDecodeDict::kNibbleBudget / 2 + 4096, 0);
        CDataFileHost host;
        const WORD no = host.Add("c.dat", file, 0x100);
        host.Open();
        WORD out[kLineRoom];
        EXPECT_EQ(host.decoder->GetAbsLine(no, 0, 0, out), 0xFFFF);
        EXPECT_EQ(host.decoder->GetAbsLine(no, 0, 0, out), 0xFFFF);
        EXPECT_EQ(host.decoder->GetEntryLines(no, 0), 0xFFFF);
        EXPECT_EQ(host.decoder->GetAbsLine(no, 3, 1, out), 0xFFFF); // past the end of the file
    }
    // Web-address offsets that shrink give an empty string.
    items[ITEM_TEXT] = text;
    const std::size_t url = text.size() - 26;
    items[ITEM_TEXT][url + 8] = 0xFF; // offset 1 far beyond offset 2
    CDataFileHost host;
    const WORD no = host.Add("c.dat", AssembleDataFile(items), 0x100);
    host.Open();
    WORD out[8] = {0xEEEE};
    EXPECT_EQ(host.decoder->GetURLString(no, 1, out, 8), 0);
    EXPECT_EQ(out[0], 0);
}
