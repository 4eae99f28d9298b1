// Example, kanji-pick and inflection index headers: hand-written headers read
// field by field (an index of a dictionary's own container and one of a
// multi-index file), built indexes read back against the examples and pairs
// they were built from, and the builder's command line.
#include "HeadwordIndexSupport.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTExampleIndex.h"
#include "KTCommon/KTIdiomSearch.h"
#include "tools/ExampleIndexBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

using namespace tools::dictbuild;
namespace fs = std::filesystem;

constexpr WORD kExampleDictID = 0x0131;

std::string Str(const BYTE* s) {
    return reinterpret_cast<const char*>(s);
}

tagNormalSearchInfo ExampleRequest(WORD dictID, BYTE lang = 1, WORD searchNo = 0xFFFF) {
    tagNormalSearchInfo r = HeadwordRequest(dictID, lang, "", 15, searchNo);
    r.wInflectSearchNo = 0xFFFF;
    return r;
}

/// A container with one index of `kind` (and dictionary count byte `dicts`).
Bytes Container(WORD kind, const Bytes& index, BYTE dicts = 0) {
    return BuildIndexContainer({{kind, index}}, 3, dicts);
}

// ---- Hand-written headers ----

/// An example header of a dictionary's own container, written at the positions the format
/// gives (R = 12, S = 61, S' = 99, T = 143): entry width 3, line width 2, a 2-nibble code,
/// records at 0x900.
Bytes OwnExampleHeader() {
    Bytes h(0x900, 0);
    PutLe16(h, 3, 4);             // kind
    PutLe32(h, 5, 7);             // words
    h[12] = 1;                    // extension flag
    h[15] = 2;                    // word-position packing: step
    h[16] = 9;                    // its first parameter
    h[20] = 0;                    // example-table packing: plain
    PutLe32(h, 30, 3);            // examples
    h[34] = 5;                    // word-position width
    h[35] = 4;                    // example-table width
    h[36] = 3;                    // entry width
    h[37] = 2;                    // line width
    h[38] = 2;                    // primary key length
    h[40] = 6;                    // secondary key length
    PutLe16(h, 42, 2);            // primary records
    PutLe16(h, 44, 1);            // blocks
    PutLe16(h, 50, 64);           // group stride
    PutLe16(h, 52, 64);           // group length
    h[58] = 3;                    // front mark positions
    h[97] = 1;                    // S + 36: records carry a code
    h[98] = 2;                    // S + 37: code width
    h[99] = 1;                    // S': word-order data
    h[100] = 4;                   // item-offset width
    h[101] = 3;                   // item width
    h[114] = 1;                   // marked stream
    PutLe32(h, 119, 0x800);       // primary table
    PutLe32(h, 127, 0x840);       // secondary table
    PutLe32(h, 135, 0x880);       // blocks
    PutLe32(h, 143 + 40, 0x8C0);  // word positions
    PutLe32(h, 143 + 48, 0x8D0);  // its step table
    PutLe32(h, 143 + 64, 0x8E0);  // example table
    PutLe32(h, 143 + 88, 0x900);  // records
    PutLe32(h, 143 + 232, 0x8F0); // example-to-item offsets
    PutLe32(h, 143 + 240, 0x8F8); // items
    // Records (code 2, entry 3, line 2 nibbles): (0x12, 0x345, 0x06), (0xAB, 0xFFF, 0x00),
    // (0x01, 0x002, 0xFF).
    PutBytes(h, 0x900,
             PackNibbles({1, 2, 3, 4, 5, 0, 6, 10, 11, 15, 15, 15, 0, 0, 0, 1, 0, 0, 2, 15, 15}));
    h.resize(0x910, 0);
    return h;
}

// AndCreateDataMap reads the hand-written header and turns each table offset into a file address.
// The records are then decoded by andGetEntryNoByPhNo, with or without their code.
TEST(ExampleIndexHeader, OwnContainerFieldsAndRecords) {
    CDataFileHost host;
    host.Add("EX.DAT", DataFileWithContainer(Container(4, OwnExampleHeader())), kExampleDictID);
    host.Open();
    CKTSearchComm* comm = CKTSearchComm::GetDefaultObject(host.project);
    const tagNormalSearchInfo r = ExampleRequest(kExampleDictID);
    tagAndIndexHeader x;
    ASSERT_EQ(comm->AndCreateDataMap(&r, &x), 1);
    // Every table offset in the header is relative to the start of the index, so each expected
    // address below is base plus the offset written in OwnExampleHeader.
    const DWORD base = x.Words.dwIndexAddr;
    EXPECT_EQ(x.bMultiIndex, 0);
    EXPECT_EQ(x.Words.wKind, 4);
    EXPECT_EQ(x.Words.bExtension, 1);
    EXPECT_EQ(x.bWordPosPacking, 2);
    EXPECT_EQ(x.bWordPosParams[0], 9);
    EXPECT_EQ(x.dwTotalExamples, 3u);
    EXPECT_EQ(x.bWordPosNibs, 5);
    EXPECT_EQ(x.bPosExNibs, 4);
    EXPECT_EQ(x.Words.bPriKeyLen, 2);
    EXPECT_EQ(x.Words.bSecKeyLen, 6);
    EXPECT_EQ(x.Words.wPriCount, 2);
    EXPECT_EQ(x.Words.wBlockCount, 1);
    EXPECT_EQ(x.Words.wGroupLength, 64);
    // The byte written at 58 comes back as element 4 of bKept14.
    EXPECT_EQ(x.Words.bKept14[18 - 14], 3);
    // The code flag and width come 36 bytes into the block after the header fields.
    EXPECT_EQ(x.Phs.bHasCode, 1);
    EXPECT_EQ(x.Phs.CodeNibs(), 2);
    EXPECT_EQ(x.bOrder, 1);
    EXPECT_EQ(x.bItemOffNibs, 4);
    EXPECT_EQ(x.bItemNibs, 3);
    EXPECT_EQ(x.bStreamFlag, 1);
    EXPECT_EQ(x.Words.dwPriAddr, base + 0x800);
    EXPECT_EQ(x.Words.dwSecAddr, base + 0x840);
    EXPECT_EQ(x.Words.dwBlockAddr, base + 0x880);
    EXPECT_EQ(x.dwWordPosAddr, base + 0x8C0);
    EXPECT_EQ(x.dwWordPosScheme1, base + 0x8D0);
    EXPECT_EQ(x.dwPosExAddr, base + 0x8E0);
    EXPECT_EQ(x.dwItemOffAddr, base + 0x8F0);
    EXPECT_EQ(x.dwItemsAddr, base + 0x8F8);
    EXPECT_EQ(x.Phs.dwRecordAddr, base + 0x900);

    struct Case {
        DWORD example, entry;
        WORD line;
        DWORD code;
    };
    for (const Case& c :
         {Case{0, 0x345, 0x06, 0x12}, Case{1, 0xFFF, 0, 0xAB}, Case{2, 0x002, 0xFF, 0x01}}) {
        // The 0xEEEE fill shows that both outputs were written and not just left alone.
        WORD line = 0xEEEE;
        DWORD code = 0xEEEE;
        EXPECT_EQ(comm->andGetEntryNoByPhNo(c.example, &line, &code, &x.Phs), c.entry);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(code, c.code);
    }
    // Example 3 equals dwTotalExamples, one past the last record, so the reader answers
    // 0xFFFFFFFF.
    EXPECT_EQ(comm->andGetEntryNoByPhNo(3, nullptr, nullptr, &x.Phs), 0xFFFFFFFFu);
    // Records without a code give the code 0xFFFF.
    tagPhsInfo plain = x.Phs;
    // With the code flag cleared, the reader takes the record as entry and line only. Record 0's
    // first three nibbles 1,2,3 then read as entry 0x123.
    plain.bHasCode = 0;
    DWORD code = 0;
    EXPECT_EQ(comm->andGetEntryNoByPhNo(0, nullptr, &code, &plain), 0x123u);
    EXPECT_EQ(code, 0xFFFFu);
}

/// An example header of a multi-index file of D = 2 dictionaries, the list ended early after
/// the first (R = 16, S = 66, S' = 70, T = 138); records at 0x900 (a 1-nibble code, entry 2,
/// line 1).
Bytes MultiExampleHeader() {
    // The buffer is sized so that the records at 0x900 come right after the header block; it is
    // grown to 0x910 at the end.
    Bytes h(0x900, 0);
    // Kind 16 matches the slot kind that the test passes to Container.
    PutLe16(h, 3, 16);
    PutLe16(h, 12, 0x0201);
    // 0xFFFF in the second dictionary slot ends the list after 0x0201, so only one dictionary is
    // listed, although the container says D = 2.
    PutLe16(h, 14, 0xFFFF);
    h[18] = 1;          // R + 2: records carry a code
    // Only the low nibble, 1, counts, so the code is one nibble wide.
    h[19] = 0x21;       // R + 3: code width byte (low nibble used)
    h[20] = 1;          // R + 4: word-position packing (one byte later than in a container)
    PutLe32(h, 35, 2);  // R + 19: examples
    h[40] = 2;          // example-table width
    h[41] = 2;          // entry width
    h[42] = 1;          // line width
    h[43] = 2;          // primary key length
    h[45] = 6;          // secondary key length
    PutLe16(h, 47, 2);  // primary records
    PutLe16(h, 57, 64); // group length
    // S = 66 is fixed by both of the D = 2 dictionary slots, and not by the one listed dictionary.
    PutLe32(h, 66, 2);  // examples of the first (listed) dictionary
    h[70] = 1;          // S': word-order data
    h[71] = 2;
    h[72] = 2;
    h[73] = 35; // kanji parameter X
    PutLe32(h, 90, 0x800);
    PutLe32(h, 138 + 88, 0x900);
    PutLe32(h, 138 + 120, 0x8F0);
    PutLe32(h, 138 + 128, 0x8F8);
    PutBytes(h, 0x900, PackNibbles({0, 2, 4, 7, 1, 2, 3, 4}));
    // The buffer ends at 0x910, so both 2-byte records lie inside the index.
    h.resize(0x910, 0);
    return h;
}

// The multi-index file comes in through the 0xFFF2 dictionary ID with selector 0xFFF3, the same
// pair the fuzz entry uses for its multi request.
TEST(ExampleIndexHeader, MultiIndexFileReadsCodeBeforePackingAndSkipsAllDictionarySlots) {
    CDataFileHost host;
    host.Add("SYS.IDX", Container(16, MultiExampleHeader(), 2), 4099, 0);
    host.Open();
    CKTSearchComm* comm = CKTSearchComm::GetDefaultObject(host.project);
    tagNormalSearchInfo r = ExampleRequest(0xFFF2);
    r.wMultiIndexSel = 0xFFF3;
    tagAndIndexHeader x;
    ASSERT_EQ(comm->AndCreateDataMap(&r, &x), 1);
    EXPECT_EQ(x.bMultiIndex, 1);
    EXPECT_EQ(x.bListedDicts, 1);
    EXPECT_EQ(x.wDictIDs[0], 0x0201);
    EXPECT_EQ(x.dwDictExamples[0], 2u);
    EXPECT_EQ(x.Phs.bHasCode, 1);
    EXPECT_EQ(x.Phs.CodeNibs(), 1);
    EXPECT_EQ(x.bWordPosPacking, 1);
    EXPECT_EQ(x.dwTotalExamples, 2u);
    EXPECT_EQ(x.Words.bKanjiParams[0], 35);
    EXPECT_EQ(x.Words.dwPriAddr, x.Words.dwIndexAddr + 0x800);
    EXPECT_EQ(x.dwItemOffAddr, x.Words.dwIndexAddr + 0x8F0);
    WORD line = 0;
    DWORD code = 0;
    EXPECT_EQ(comm->andGetEntryNoByPhNo(0, &line, &code, &x.Phs), 0x24u);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(line, 7);
    EXPECT_EQ(comm->andGetEntryNoByPhNo(1, &line, &code, &x.Phs), 0x23u);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(line, 4);
}

// Each case overwrites one field of a header that would otherwise open. AndCreateDataMap must then
// refuse it with -1 instead of returning addresses or counts that reach past the file.
TEST(ExampleIndexHeader, CountsAndWidthsOutsideTheFileAreRefused) {
    struct Case {
        const char* what;
        std::size_t at;
        Bytes value;
    };
    const Case cases[] = {
        {"examples past the file", 30, {0xFF, 0xFF, 0xFF, 0x0F}},
        {"entry width 9", 36, {9}},
        {"entry width 0", 36, {0}},
        {"word-position width 0 (plain)", 15, {0}}, // packing 0 then needs a width ...
        {"code width 9", 98, {9}},
        {"records past the file", 143 + 88, {0x00, 0x00, 0x01, 0x00}},
        {"no primary record", 42, {1, 0}},
        {"group too short", 52, {4, 0}},
    };
    // Each case starts again from a fresh copy of the valid header, so exactly one field is wrong
    // at a time.
    for (const Case& c : cases) {
        Bytes h = OwnExampleHeader();
        // Take "records past the file": it writes 0x00010000 at 143 + 88, which puts the records
        // at 0x10000, well past the 0x910-byte index.
        PutBytes(h, c.at, c.value);
        // Plain packing (0 at 15) takes its width from byte 34, so that byte is zeroed too. This
        // is what gives the case a width of 0.
        if (c.at == 15)
            h[34] = 0;
        CDataFileHost host;
        host.Add("EX.DAT", DataFileWithContainer(Container(4, h)), kExampleDictID);
        host.Open();
        const tagNormalSearchInfo r = ExampleRequest(kExampleDictID);
        tagAndIndexHeader x;
        EXPECT_EQ(CKTSearchComm::GetDefaultObject(host.project)->AndCreateDataMap(&r, &x), -1)
            << c.what;
    }
}

// ---- Built example indexes ----

/// Random examples over a small vocabulary (so that words share examples).
std::vector<TExample> RandomExamples(std::mt19937& rng, int count) {
    // "take" is listed twice, so it is drawn twice as often. "it's" gives two words, IT and S,
    // once text is split at anything that is not a letter.
    static const char* const kWords[] = {"take",  "off",       "go",    "going", "the", "a",
                                         "run",   "take",      "away",  "put",   "on",  "over",
                                         "zebra", "xylophone", "quiet", "it's"};
    std::vector<TExample> out;
    for (int i = 0; i < count; ++i) {
        TExample e;
        e.dwEntry = rng() % 400;
        e.wLineOffset = static_cast<WORD>(rng() % 30);
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k)
            e.text += std::string(k ? " " : "") + kWords[rng() % std::size(kWords)];
        e.text += ".";
        out.push_back(e);
    }
    return out;
}

/// Value n of a plain table of w-nibble values read from the file.
DWORD PlainValue(CKTSearchComm* comm, WORD file, DWORD addr, DWORD n, int w) {
    // The value sits at nibble n*w. Take n = 3 and w = 5: pos is 15, the read starts at byte 7
    // with a nibble skip of 1, and it reads (1+5+1)/2 = 3 bytes. That covers the 6 nibbles from
    // the skipped one onward. The 8-byte buffer holds widths up to 15.
    const DWORD pos = n * w;
    BYTE bytes[8] = {};
    EXPECT_TRUE(comm->ReadFileBytes(file, addr + pos / 2, bytes, (pos % 2 + w + 1) / 2));
    return CKTSearchComm::GetNibbleDataEx(bytes, pos % 2, w);
}

// One built index is checked four ways: the records, each word's list of examples, the key lookup
// in the word list, and the word-order item stream.
TEST(ExampleIndexBuilt, ListsRecordsAndItemsMatchTheExamples) {
    std::mt19937 rng(7);
    const std::vector<TExample> input = RandomExamples(rng, 600);
    TExampleIndexShape shape;
    TBuiltExampleIndex built;
    std::string error;
    ASSERT_TRUE(BuildExampleIndex(shape, input, built, error)) << error;
    CDataFileHost host;
    host.Add("EX.DAT", DataFileWithContainer(Container(4, built.bytes)), kExampleDictID);
    host.Open();
    CKTSearchComm* comm = CKTSearchComm::GetDefaultObject(host.project);
    const tagNormalSearchInfo r = ExampleRequest(kExampleDictID);
    tagAndIndexHeader x;
    ASSERT_EQ(comm->AndCreateDataMap(&r, &x), 1);
    // Every input example must come back as a record, so the totals match exactly.
    ASSERT_EQ(x.dwTotalExamples, input.size());
    ASSERT_EQ(x.Words.dwWordCount, built.words.size());
    // Records are in (entry, line) order and hold every example.
    std::multiset<std::pair<DWORD, WORD>> expected, read;
    // The records must come back sorted by entry, so each entry is compared with the one before
    // it.
    DWORD prevEntry = 0;
    for (const TExample& e : input)
        expected.insert({e.dwEntry, e.wLineOffset});
    for (DWORD n = 0; n < x.dwTotalExamples; ++n) {
        WORD line = 0;
        const DWORD entry = comm->andGetEntryNoByPhNo(n, &line, nullptr, &x.Phs);
        EXPECT_GE(entry, prevEntry);
        prevEntry = entry;
        read.insert({entry, line});
    }
    EXPECT_EQ(read, expected);
    // Each word's examples, through the word-position and example tables, are exactly the
    // examples whose text holds the word (the words split here by letters).
    const WORD file = x.Words.wFileNo;
    // Entries w and w+1 of the word-position table bound a run of the example table; that run
    // holds word w's example numbers.
    for (DWORD w = 0; w < x.Words.dwWordCount; ++w) {
        const std::string& word = built.words[w];
        std::set<DWORD> want;
        for (DWORD n = 0; n < built.examples.size(); ++n) {
            std::string t;
            // The extra space ends the last word, so it is compared as well; text such as "off."
            // yields OFF.
            for (char c : built.examples[n].text + " ") {
                if (std::isalpha(static_cast<unsigned char>(c)))
                    t.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
                else {
                    if (t == word)
                        want.insert(n);
                    t.clear();
                }
            }
        }
        // Word w's run starts at position a and ends before b. The table has one more value than
        // there are words, so w + 1 is still inside it.
        const DWORD a = PlainValue(comm, file, x.dwWordPosAddr, w, x.bWordPosNibs);
        const DWORD b = PlainValue(comm, file, x.dwWordPosAddr, w + 1, x.bWordPosNibs);
        std::set<DWORD> got;
        for (DWORD p = a; p < b; ++p)
            got.insert(PlainValue(comm, file, x.dwPosExAddr, p, x.bPosExNibs));
        EXPECT_EQ(got, want) << word;
    }
    // The word list: the key lookup of every word finds the block holding its word number.
    for (DWORD w = 0; w < x.Words.dwWordCount; w += 7) {
        const std::string& word = built.words[w];
        const DWORD range =
            comm->IdsReadPriIdx(reinterpret_cast<const BYTE*>(word.c_str()), 1, 0, 1, 0, &x.Words);
        ASSERT_NE(range, 0xFFFFFFFFu) << word;
        // The value for a block number is used as that block's first word number. So w must be at
        // least that of the low block and below that of the block after the high one.
        const DWORD lo = comm->IdsReadSecIdx(range & 0xFFFF, 1, nullptr, nullptr, &x.Words);
        const DWORD hi = comm->IdsReadSecIdx((range >> 16) + 1, 1, nullptr, nullptr, &x.Words);
        EXPECT_LE(lo, w);
        EXPECT_GT(hi, w);
    }
    // Word order: the item stream of an example lists its words in text order.
    for (DWORD n = 0; n < x.dwTotalExamples; n += 37) {
        const DWORD a = PlainValue(comm, file, x.dwItemOffAddr, n, x.bItemOffNibs);
        const DWORD b = PlainValue(comm, file, x.dwItemOffAddr, n + 1, x.bItemOffNibs);
        std::vector<std::string> words;
        for (DWORD i = a; i < b; ++i)
            words.push_back(built.words[PlainValue(comm, file, x.dwItemsAddr, i, x.bItemNibs)]);
        EXPECT_EQ(words, ExampleWords(built.examples[n].text));
    }
}

// Marked items are stored as word numbers with flags in the top two bits of each w2-nibble value.
TEST(ExampleIndexBuilt, MarkedItemsKeepTheirMarksAboveTheWordNumber) {
    TExample e;
    e.dwEntry = 3;
    e.items = {{"take", true, false}, {"get", false, true}, {"off", true, false}};
    TExampleIndexShape shape;
    shape.bMarked = true;
    TBuiltExampleIndex built;
    std::string error;
    ASSERT_TRUE(BuildExampleIndex(shape, {e}, built, error)) << error;
    CDataFileHost host;
    host.Add("EX.DAT", DataFileWithContainer(Container(4, built.bytes)), kExampleDictID);
    host.Open();
    CKTSearchComm* comm = CKTSearchComm::GetDefaultObject(host.project);
    const tagNormalSearchInfo r = ExampleRequest(kExampleDictID);
    tagAndIndexHeader x;
    ASSERT_EQ(comm->AndCreateDataMap(&r, &x), 1);
    ASSERT_EQ(x.bStreamFlag, 1);
    const int w2 = x.bItemNibs;
    // With 2-nibble items, group is 1 << 7 = 0x80 and alt is 1 << 6 = 0x40.
    const DWORD group = 1u << (4 * w2 - 1), alt = 1u << (4 * w2 - 2);
    const std::vector<std::string> words = {"GET", "OFF", "TAKE"};
    ASSERT_EQ(built.words, words);
    // The words sort to GET 0, OFF 1 and TAKE 2. In text order, take (first flag) gives 2|0x80,
    // get (second flag) gives 0|0x40, and off gives 1|0x80.
    const DWORD want[] = {2 | group, 0 | alt, 1 | group};
    for (DWORD i = 0; i < 3; ++i)
        EXPECT_EQ(PlainValue(comm, x.Words.wFileNo, x.dwItemsAddr, i, w2), want[i]);
}

// Both packed schemes must give the same word-position starts as the running sum of the built list
// sizes.
TEST(ExampleIndexBuilt, PackedWordPositionsReadBackThroughTheirSchemes) {
    std::mt19937 rng(11);
    const std::vector<TExample> input = RandomExamples(rng, 300);
    for (BYTE packing : {1, 2}) {
        TExampleIndexShape shape;
        shape.bPacking = packing;
        TBuiltExampleIndex built;
        std::string error;
        ASSERT_TRUE(BuildExampleIndex(shape, input, built, error)) << error;
        CDataFileHost host;
        host.Add("EX.DAT", DataFileWithContainer(Container(4, built.bytes)), kExampleDictID);
        host.Open();
        CKTSearchComm* comm = CKTSearchComm::GetDefaultObject(host.project);
        const tagNormalSearchInfo r = ExampleRequest(kExampleDictID);
        tagAndIndexHeader x;
        ASSERT_EQ(comm->AndCreateDataMap(&r, &x), 1);
        DWORD start = 0;
        // The loop runs to dwWordCount inclusive, because the last value is the end of the last
        // list, that is, the total count of positions.
        for (DWORD w = 0; w <= x.Words.dwWordCount; ++w) {
            DWORD v;
            // Packing 2 is the step scheme and reads two scheme addresses. Packing 1 unpacks by
            // segment offsets with the four parameter bytes from the header.
            if (packing == 2)
                v = host.mng->Y_Step_Unpack(x.Words.wFileNo, w, x.dwWordPosScheme1,
                                            x.dwWordPosScheme2);
            else {
                const IdxData t{0,
                                0,
                                x.dwWordPosScheme1,
                                x.dwWordPosScheme2,
                                x.bWordPosParams[0],
                                x.bWordPosParams[1],
                                x.bWordPosParams[2],
                                x.bWordPosParams[3]};
                v = host.mng->Segment_Offset_UnPack(x.Words.wFileNo, w, &t);
            }
            EXPECT_EQ(v, start) << int(packing) << " word " << w;
            if (w < built.lists.size())
                start += static_cast<DWORD>(built.lists[w].size());
        }
    }
}

// ---- Inflection index ----

struct CInflectionFixture : ::testing::Test {
    CDataFileHost host;
    CKTSearchComm* comm = nullptr;
    TBuiltInflectionIndex built;
    // Build must run once per fixture, before Forms or comm are used. Containers here hold one
    // kind-25 index, so the header is found the way the search looks for it.
    void Build(const std::vector<TInflection>& pairs, BYTE dicts = 0,
               std::vector<std::string> headwords = {}) {
        TInflectionIndexShape shape;
        shape.bDictCount = dicts;
        shape.headwords = std::move(headwords);
        shape.wGroupLength = 64; // small blocks: forms cross block boundaries
        std::string error;
        ASSERT_TRUE(BuildInflectionIndex(shape, pairs, built, error)) << error;
        // The inflection index goes into the multi-index file SYS.IDX, not into a dictionary data
        // file.
        host.Add("SYS.IDX", Container(25, built.bytes, dicts), 4099, 0);
        host.Open();
        comm = CKTSearchComm::GetDefaultObject(host.project);
    }
    /// The forms of a word as the search reads them: sum table, block table, blocks.
    std::vector<std::string> Forms(tagInflectionInfo& infl, const std::string& word) {
        tagNormalSearchInfo r = ExampleRequest(kExampleDictID);
        DWORD count = 0;
        // The sum table gives word n's forms as a range of form numbers, from entry n to entry
        // n+1. The block table gives each block's first form number.
        const DWORD n = comm->GetInfSearNoSum(
            &r, &infl, reinterpret_cast<const BYTE*>(word.c_str()), &count, 25);
        // "-" marks a word the index does not hold, so tests can compare a single vector.
        if (n == 0xFFFFFFFF)
            return {"-"};
        EXPECT_EQ(count, 1u) << word;
        const WORD f = infl.Words.wFileNo;
        const int w = infl.bValueNibs;
        const DWORD first = PlainValue(comm, f, infl.dwSumTableAddr, n, w);
        const DWORD end = PlainValue(comm, f, infl.dwSumTableAddr, n + 1, w);
        std::vector<DWORD> blockFirst;
        for (DWORD b = 0; b < infl.dwBlockTableCount; ++b)
            blockFirst.push_back(PlainValue(comm, f, infl.dwBlockTableAddr, b, w));
        // The sum table's last entry is the total count of forms; it is the end of the last block.
        const DWORD total = PlainValue(comm, f, infl.dwSumTableAddr, infl.Words.dwWordCount, w);
        std::vector<std::string> out;
        for (DWORD x = first; x < end; ++x) {
            // upper_bound minus one finds the block that holds form x. Take block starts {0, 12,
            // 25} and x = 14: the result is block 1, with index 2 in the block and last index 25 -
            // 12 - 1 = 12.
            const DWORD b = static_cast<DWORD>(
                std::upper_bound(blockFirst.begin(), blockFirst.end(), x) - blockFirst.begin() - 1);
            const DWORD next = b + 1 < blockFirst.size() ? blockFirst[b + 1] : total;
            // InflEngGetWord is taken to end the word with a zero within kWordRoom bytes, since
            // Str reads up to that zero.
            BYTE text[kt::hwindex::kWordRoom];
            comm->InflEngGetWord(&infl, b, static_cast<int>(x - blockFirst[b]),
                                 static_cast<int>(next - blockFirst[b] - 1), text);
            out.push_back(Str(text));
        }
        return out;
    }
};

TEST_F(CInflectionFixture, InflectedFormsReachTheirBaseAndBack) {
    std::vector<TInflection> pairs = {{"took", "take"},   {"taken", "take"}, {"takes", "take"},
                                      {"taking", "take"}, {"went", "go"},    {"gone", "go"},
                                      {"goes", "go"},     {"going", "go"},   {"mice", "mouse"}};
    // Many more words, so that the word list and the forms take several blocks.
    for (int i = 0; i < 300; ++i) {
        // base is "W" followed by the base-26 digits of i, lowest first. i = 0 gives "W", i = 27
        // gives "WBB", and i = 285 (25 + 10*26) gives "WZK".
        std::string base = "W";
        for (int k = i; k; k /= 26)
            base.push_back(static_cast<char>('A' + k % 26));
        pairs.push_back({base + "S", base});
        pairs.push_back({base + "ED", base});
    }
    // The dictionary count of 2 goes into the shape and into the container's count byte.
    Build(pairs, 2);
    tagInflectionInfo infl;
    EXPECT_EQ(Forms(infl, "TOOK"), std::vector<std::string>{"TAKE"});
    EXPECT_EQ(Forms(infl, "TAKE"), (std::vector<std::string>{"TAKEN", "TAKES", "TAKING", "TOOK"}));
    EXPECT_EQ(Forms(infl, "GO"), (std::vector<std::string>{"GOES", "GOING", "GONE", "WENT"}));
    EXPECT_EQ(Forms(infl, "MICE"), std::vector<std::string>{"MOUSE"});
    // WBBED is a form of WBB (i = 27). The lookup by WZK below lists its two forms in sorted
    // order.
    EXPECT_EQ(Forms(infl, "WBBED"), std::vector<std::string>{"WBB"});
    EXPECT_EQ(Forms(infl, "WZK"), (std::vector<std::string>{"WZKED", "WZKS"}));
    // A prefix of a stored word, such as TAK of TAKE, is not found.
    EXPECT_EQ(Forms(infl, "TAK"), std::vector<std::string>{"-"});
    EXPECT_EQ(Forms(infl, "ZZZ"), std::vector<std::string>{"-"});
    EXPECT_EQ(Forms(infl, "A"), std::vector<std::string>{"-"});
    // No language table: every word is of the search's language.
    for (DWORD n : {0u, 5u, 100000u})
        EXPECT_EQ(comm->IdsIsSearchInfLan(n), 1);
}

TEST_F(CInflectionFixture, EachWordRecordNamesOneHeadwordOfItsBaseForm) {
    // The headword index beside the inflection index: LEAVE twice (two dictionaries).
    const std::vector<std::string> headwords = {"CHILD", "LEAVE", "LEAVE", "LEFT", "MOUSE", "TAKE"};
    // The headwords are numbered by their place in the sorted list: CHILD 0, LEAVE 1 and 2, LEFT
    // 3, MOUSE 4, TAKE 5. These are the numbers that bases() reads.
    Build({{"took", "take"},
           {"left", "leave"},
           {"lefts", "left"},
           {"mice", "mouse"},
           {"geese", "goose"}},
          0, headwords);
    tagInflectionInfo infl;
    tagNormalSearchInfo r = ExampleRequest(kExampleDictID);
    // The entry table: plain nibbles, the width in the first parameter byte.
    auto bases = [&](const std::string& word) {
        DWORD count = 0;
        const DWORD n = comm->GetInfSearNoSum(
            &r, &infl, reinterpret_cast<const BYTE*>(word.c_str()), &count, 25);
        std::vector<DWORD> out;
        EXPECT_EQ(infl.bEntryPacking[0], 0);
        // A found word has count records from n; each one names a headword number.
        for (DWORD j = 0; n != 0xFFFFFFFF && j < count; ++j)
            out.push_back(PlainValue(comm, infl.Words.wFileNo, infl.dwEntryAddr, n + j,
                                     infl.bEntryPacking[1]));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(bases("TOOK"), std::vector<DWORD>{5});
    EXPECT_EQ(bases("TAKE"), std::vector<DWORD>{5});         // a base form is its own
    EXPECT_EQ(bases("LEFT"), (std::vector<DWORD>{1, 2, 3})); // LEAVE twice, and LEFT itself
    EXPECT_EQ(bases("MICE"), std::vector<DWORD>{4});
    EXPECT_EQ(bases("GEESE"), std::vector<DWORD>{6}); // GOOSE is no headword: the count
    // CHILD is neither a form nor a base in the pairs, so the lookup fails and gives no records.
    EXPECT_TRUE(bases("CHILD").empty());
    // The forms go with the first record of a run only, so the example search reads them once.
    DWORD count = 0;
    const DWORD n =
        comm->GetInfSearNoSum(&r, &infl, reinterpret_cast<const BYTE*>("LEFT"), &count, 25);
    ASSERT_EQ(count, 3u);
    auto sum = [&](DWORD k) {
        return PlainValue(comm, infl.Words.wFileNo, infl.dwSumTableAddr, k, infl.bValueNibs);
    };
    EXPECT_EQ(sum(n + 1) - sum(n), 2u); // LEAVE and LEFTS
    // Records n+1 and n+2 carry no forms, so the sum table does not advance past them.
    EXPECT_EQ(sum(n + 3), sum(n + 1));
}

// The apostrophe in "don't" fails the build, and the error says why.
TEST_F(CInflectionFixture, WordsOfOtherThanLettersAreRefused) {
    TInflectionIndexShape shape;
    std::string error;
    EXPECT_FALSE(BuildInflectionIndex(shape, {{"don't", "do"}}, built, error));
    EXPECT_NE(error.find("not a letter"), std::string::npos) << error;
}

// ---- Kanji-pick index ----

TEST(KanjiPickHeader, BuiltIndexReadsBackWithDoubledKeysAndItsCodes) {
    std::vector<THeadword> words;
    std::string error;
    // The list has four tab-separated lines with entry numbers 0 to 3.
    ASSERT_TRUE(ParseHeadwordList("\xE6\x97\xA5\xE6\x9C\xAC\t0\n\xE6\x9C\xAC\t1\n"
                                  "\xE5\xB1\xB1\t2\n\xE5\xB7\x9D\t3\n",
                                  EHeadwordScript::Kanji, words, error))
        << error;
    TBuiltIndex built;
    // Kind 22 matches the slot kind that the container is built with below.
    ASSERT_TRUE(BuildKanjiPickIndex(words, 22, 3, 0, built, error)) << error;
    CDataFileHost host;
    host.Add("KP.DAT", DataFileWithContainer(Container(22, built.bytes)), kExampleDictID);
    host.Open();
    CKTSearchComm* comm = CKTSearchComm::GetDefaultObject(host.project);
    const tagNormalSearchInfo r = HeadwordRequest(kExampleDictID, 5);
    tagIndexInfo h;
    ASSERT_EQ(comm->KjPickCreateDataMap(&r, &h), 1);
    EXPECT_EQ(h.wKind, 22);
    EXPECT_EQ(h.dwWordCount, 4u);
    EXPECT_EQ(h.bPriKeyLen, 4); // the builder's 4 bytes, stored as 2 characters
    EXPECT_EQ(h.bSecKeyLen, 8);
    EXPECT_EQ(h.bRevPriKeyLen, h.bPriKeyLen);
    EXPECT_EQ(h.wBlockCount, built.wBlockCount);
    // The test expects one code for each different character in the four words.
    EXPECT_EQ(h.KanjiCodes.size(), 4u); // four different characters
    EXPECT_EQ(h.dwWordDictAddr, 0u);
    EXPECT_EQ(h.wDictIDs[0], kExampleDictID);
    // Every word's key finds a block of the index.
    for (const std::string& w : built.words)
        EXPECT_NE(comm->IdsReadPriIdx(reinterpret_cast<const BYTE*>(w.c_str()), 5, 0, 1, 0x80, &h),
                  0xFFFFFFFFu);
}

// ---- The builder's command line ----

std::string Slurp(const fs::path& p) {
    // A file that cannot be read gives an empty string.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ExampleIndexCommandLine, BuildsExampleAndInflectionIndexesAndNamesBadLines) {
    // The process ID in the folder name keeps test runs that overlap from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("vardelin-exidx-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The source has two entries, 0 and 1, that the examples and phrases refer to.
    std::ofstream(dir / "d.src") << "entry\n1|take\nentry\n1|go\n";
    // Each example line is entry, line, text, and the "#" line is skipped. The words are TAKE, IT,
    // OFF, GO, AWAY, A and WALK, which makes the 7 in the summary.
    std::ofstream(dir / "ex.txt") << "# examples\n0\t2\tTake it off.\n1\t3\tGo away!\n0\t1\tTake "
                                     "a walk.\n";
    std::ofstream(dir / "infl.txt") << "took\ttake\nwent\tgo\n";
    std::ofstream(dir / "bad.txt") << "0\t2\tfine\n0\tx\tbroken\n";
    auto run = [&](const std::string& args) {
        const std::string cmd = std::string(VARDELIN_DICTBUILD) + " " + args + " >" +
                                (dir / "out").string() + " 2>" + (dir / "err").string();
        const int raw = std::system(cmd.c_str());
        // A run killed by a signal gives -1, so it can never match an expected exit code.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    const std::string src = (dir / "d.src").string(), dat = (dir / "d.dat").string();
    ASSERT_EQ(run("--examples " + (dir / "ex.txt").string() + " --inflections " +
                  (dir / "infl.txt").string() + " --inflection-kind 30 " + src + " " + dat),
              0)
        << Slurp(dir / "err");
    // The summary line is checked on standard output.
    EXPECT_NE(Slurp(dir / "out").find("3 examples, 7 words"), std::string::npos)
        << Slurp(dir / "out");
    {
        const std::string file = Slurp(dat);
        CDataFileHost host;
        host.Add("D.DAT", Bytes(file.begin(), file.end()), kExampleDictID);
        host.Open();
        CKTSearchComm* comm = CKTSearchComm::GetDefaultObject(host.project);
        const tagNormalSearchInfo r = ExampleRequest(kExampleDictID);
        tagAndIndexHeader x;
        ASSERT_EQ(comm->AndCreateDataMap(&r, &x), 1);
        EXPECT_EQ(x.dwTotalExamples, 3u);
        WORD line = 0;
        // Records sort by (entry, line). The three examples (0,2), (1,3) and (0,1) become record 0
        // = (0,1), record 1 = (0,2) and record 2 = (1,3).
        EXPECT_EQ(comm->andGetEntryNoByPhNo(0, &line, nullptr, &x.Phs), 0u);
        EXPECT_EQ(line, 1);
        EXPECT_EQ(comm->andGetEntryNoByPhNo(2, &line, nullptr, &x.Phs), 1u);
        EXPECT_EQ(line, 3);
        BYTE dir74[4];
        // --inflection-kind 30 put the inflection index into the data file under kind 30, so a
        // lookup of that kind must find it.
        EXPECT_NE(
            comm->IdsFindIndex(x.Words.wFileNo, host.mng->GetIndexAddr(x.Words.wFileNo), 30, dir74),
            0xFFFFFFFFu);
    }
    EXPECT_EQ(run("--examples " + (dir / "bad.txt").string() + " " + src + " " + dat), 1);
    EXPECT_NE(Slurp(dir / "err").find("line 2"), std::string::npos) << Slurp(dir / "err");
    // The examples ask for kind 25, and the inflection index in the same run also holds 25. The
    // builder refuses the clash with exit code 1.
    EXPECT_EQ(run("--examples " + (dir / "ex.txt").string() + " --example-kind 25 --inflections " +
                  (dir / "infl.txt").string() + " " + src + " " + dat),
              1);
    EXPECT_NE(Slurp(dir / "err").find("kind 25 is already taken"), std::string::npos)
        << Slurp(dir / "err");
    // The inflection index in a file of its own (a multi-index file), and a kanji phrase index.
    std::ofstream(dir / "kj.txt") << "1\t40\n1\t41\n0\t7\n";
    const std::string multi = (dir / "multi.idx").string();
    // --inflection-file writes the inflection index to multi.idx, which the host serves as the
    // multi-index file. The data file is rebuilt with the kanji phrases.
    ASSERT_EQ(run("--inflections " + (dir / "infl.txt").string() + " --inflection-file " + multi +
                  " --kanji-phrases " + (dir / "kj.txt").string() + " " + src + " " + dat),
              0)
        << Slurp(dir / "err");
    {
        const std::string file = Slurp(dat), idx = Slurp(multi);
        CDataFileHost host;
        host.Add("D.DAT", Bytes(file.begin(), file.end()), kExampleDictID);
        host.Add("SYS.IDX", Bytes(idx.begin(), idx.end()), 4099, 0);
        host.Open();
        CKTSearchComm* comm = CKTSearchComm::GetDefaultObject(host.project);
        tagNormalSearchInfo r = ExampleRequest(kExampleDictID);
        tagInflectionInfo infl;
        DWORD count = 0;
        // WENT is looked up in the multi-index file; the data file no longer holds the inflection
        // index.
        EXPECT_NE(
            comm->GetInfSearNoSum(&r, &infl, reinterpret_cast<const BYTE*>("WENT"), &count, 25),
            0xFFFFFFFFu);
        EXPECT_EQ(count, 1u);
        CKTIdiomSearch idiom(host.project);
        tagIdiomSearchInfo q{};
        KTEntryInfoSetNull(&q.Entry);
        q.Entry.wDictID = kExampleDictID;
        q.Entry.dwEntryNo = 1;
        q.bMode = 0;
        idiom.InitSearch(&q);
        idiom.StartSearch();
        // Mode 0 of the idiom search counts entry 1's two lines in kj.txt.
        EXPECT_EQ(idiom.GetCount(), 2);
    }
    // An unknown packing name is a usage error: the builder exits with 2, and the message names
    // the option.
    EXPECT_EQ(run("--example-packing zip " + src + " " + dat), 2);
    EXPECT_NE(Slurp(dir / "err").find("--example-packing"), std::string::npos);
    fs::remove_all(dir);
}

} // namespace
