// The card catalogue "AllCard.bin": finding a card's records, the tables by
// code range, the external-character table (also into the glyph server's
// map), the mark-up rule tables, catalogues that end early, and the message
// box of a missing catalogue.
#include "KTCommon/AllCards.h"
#include "KTCommon/EntryBytes.h"
#include "KTCommon/FontDisplay.h"
#include "platform/clipboard.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using Bytes = std::vector<BYTE>;

std::vector<std::string> g_messages;

class AllCardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        CKTAllCards::SetMessageProc([](const char* text) { g_messages.emplace_back(text); });
        char pattern[] = "/tmp/vardelin-allcard-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/AllCard.dat";
    }
    void TearDown() override {
        CKTAllCards::SetMessageProc(nullptr);
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    void Save(const Bytes& b) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    /// Directory of cards "ONE" (2 records) and "TWO" (6 records) and the closing entry; records
    /// at 16 + 32E + (index + 5 x entry) x 32, their ID the record's number + 0x100.
    Bytes Catalogue(std::size_t tail = 4096) {
        const DWORD entries = 3;
        Bytes b(16 + 32 * entries + (8 + 15) * 32 + tail, 0);
        KTPutU32(&b[0], entries);
        const char* names[] = {"ONE", "TWO", ""};
        const DWORD first[] = {0, 2, 8};
        for (DWORD e = 0; e < entries; ++e) {
            std::memcpy(&b[16 + 32 * e], names[e], std::strlen(names[e]));
            KTPutU32(&b[16 + 32 * e + 28], first[e]);
        }
        for (DWORD card = 0; card < 2; ++card) {
            for (DWORD r = first[card]; r < first[card + 1]; ++r) {
                const std::size_t at = 16 + 32 * entries + (r + 5 * card) * 32;
                KTPutU16(&b[at], static_cast<WORD>(0x100 + r));
            }
        }
        return b;
    }
    std::string folder, path;
};

} // namespace

TEST_F(AllCardsTest, FindsTheCardsRecordsPastTheUnreadOnes) {
    Save(Catalogue());
    CKTAllCards two(u"TWO", nullptr, path);
    ASSERT_EQ(two.GetRecordCount(), 6u);
    // The fifth record of the second card (first index 2): at 16 + 32 x 3 + (2 + 4 + 5) x 32.
    EXPECT_NE(two.GetDictInfo(0x106), nullptr);
    EXPECT_EQ(two.GetDictInfo(0x100), nullptr);
    CKTAllCards one(u"ONE", nullptr, path);
    EXPECT_EQ(one.GetRecordCount(), 2u);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(AllCardsTest, MissingCardsAndShortFilesAreReadErrors) {
    Save(Catalogue());
    CKTAllCards closing(u"", nullptr, path); // only the closing entry has this name
    EXPECT_EQ(closing.GetRecordCount(), 0u);
    CKTAllCards none(u"THREE", nullptr, path);
    EXPECT_EQ(none.GetRecordCount(), 0u);
    Bytes cut = Catalogue(0);
    cut.resize(400); // the second card's records end at 528
    Save(cut);
    CKTAllCards shortFile(u"TWO", nullptr, path);
    EXPECT_EQ(shortFile.GetRecordCount(), 0u);
    EXPECT_EQ(g_messages, (std::vector<std::string>(3, "Read file \"AllCard.bin\" error!")));
    std::remove(path.c_str());
    CKTAllCards missing(u"TWO", nullptr, path);
    EXPECT_EQ(g_messages.back(), "Can't open file \"AllCard.bin\"");
    BYTE out[8];
    EXPECT_EQ(missing.GetCodeTypeByDict(0x103, 0x3001, out), 0xFFFF);
}

TEST_F(AllCardsTest, TablesByCodeRange) {
    Bytes b = Catalogue(0);
    const std::size_t tables = b.size();
    b.resize(tables + 0x2000, 0);
    // Dictionary 0x103 (card TWO): code-type table at `tables`, base 0x40; records hold their
    // index.
    const std::size_t rec = 16 + 32 * 3 + (3 + 5) * 32;
    KTPutU32(&b[rec + 14], static_cast<DWORD>(tables));
    KTPutU16(&b[tables + 6], 0x40);
    for (DWORD i = 0; i < 0x50; ++i)
        KTPutU32(&b[tables + 12 + 8 * i], i);
    // Extended attributes: width 3 nibbles, records 0xABC, 0xDEF, ...
    const std::size_t ext = tables + 0x400;
    KTPutU32(&b[rec + 6], static_cast<DWORD>(ext));
    KTPutU16(&b[ext + 4], 3);
    const BYTE nibbles[] = {0xAB, 0xCD, 0xEF};
    std::memcpy(&b[ext + 12], nibbles, 3);
    // External characters: 3 records (odd), pair width 4 + 5 = 9 bytes: one Unicode value each.
    const std::size_t waizi = tables + 0x800;
    KTPutU32(&b[rec + 10], static_cast<DWORD>(waizi));
    KTPutU32(&b[waizi], 3);
    KTPutU16(&b[waizi + 4], 9);
    const BYTE stream[] = {0xE0, 0x01, 0x1F, 0x60, 0x0E, 0x00, 0x20,
                           0x00, 0x03, 0xE0, 0x03, 0x00, 0x04, 0x10};
    std::memcpy(&b[waizi + 12], stream, sizeof stream);
    Save(b);

    CKTAllCards two(u"TWO", nullptr, path);
    BYTE out[8] = {};
    ASSERT_EQ(two.GetCodeTypeByDict(0x103, 0xE005, out), 0);
    EXPECT_EQ(KTGetU32(out), 0x45u); // five above 0xE000 with a base of 0x40
    ASSERT_EQ(two.GetCodeTypeByDict(0x103, 0x3002, out), 0);
    EXPECT_EQ(KTGetU32(out), 2u);
    EXPECT_EQ(two.GetCodeTypeByDict(0x103, 0xFF01, out), 0xFFFF);
    EXPECT_EQ(two.GetCodeTypeByDict(0x103, 0x0041, out),
              0xFFFF); // the shared dictionary is not in the card
    EXPECT_EQ(two.GetCodeTypeByDict(0x103, 0x9000, out), 0xFFFF);
    EXPECT_EQ(two.GetCodeTypeByDict(0x103, 0x7000, out), 0xFFFF); // past the file's end

    BYTE attr[16] = {};
    ASSERT_EQ(two.GetCodeExtAttrByDict(0x103, 0x3001, attr), 0);
    EXPECT_EQ(attr[0], 0xDE);
    EXPECT_EQ(attr[1], 0xF0);
    EXPECT_EQ(two.GetCodeExtAttrByDict(0x103, 0xFF20, attr), 0xFFFF);

    const auto rows = two.ReadWaiziTable(0x103);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].m_wCode, 0xE001);
    EXPECT_EQ(rows[0].m_Unicode, std::vector<DWORD>{0x1F600});
    EXPECT_EQ(rows[1].m_wCode, 0xE002);
    EXPECT_EQ(rows[1].m_Unicode, std::vector<DWORD>{0x00003});
    EXPECT_EQ(rows[2].m_wCode, 0xE003);
    EXPECT_EQ(rows[2].m_Unicode, std::vector<DWORD>{0x00041}); // from half a pair
    EXPECT_TRUE(two.ReadWaiziTable(0x104).empty());
}

TEST_F(AllCardsTest, AMissingCatalogueIsAPlatformMessageBox) {
    // Through the engine's own box: the headless back-end answers with the default button
    // and logs it.
    CKTAllCards::SetMessageProc(nullptr);
    plat::headless::ClearMessageBoxLog();
    CKTAllCards missing(u"TWO", nullptr, path);
    const auto log = plat::headless::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].m_text, u"Can't open file \"AllCard.bin\"");
    EXPECT_EQ(log[0].m_caption, u"VARDELIN");
    EXPECT_EQ(log[0].m_type, plat::MB_ICONWARNING);
    EXPECT_EQ(log[0].m_answer, plat::IDOK);
    EXPECT_EQ(log[0].m_owner, nullptr);
    EXPECT_TRUE(g_messages.empty());
}

namespace {

/// Little-endian writer of the rule tables.
struct CRuleWriter {
    Bytes b;
    void W(WORD v) { b.push_back(static_cast<BYTE>(v)), b.push_back(static_cast<BYTE>(v >> 8)); }
    void D(DWORD v) { W(static_cast<WORD>(v)), W(static_cast<WORD>(v >> 16)); }
    void List(std::initializer_list<WORD> words) {
        W(static_cast<WORD>(words.size()));
        for (WORD w : words)
            W(w);
    }
};

/// Rule tables of 3 tags, 2 rules, 1 list-type table, word lists of 2, 0, 1 and 3 words, 2
/// font-height tables, a last list of 1 word and 3 constant strings (a string, parameters
/// only, both).
Bytes RuleTables() {
    CRuleWriter w;
    w.W(3);
    for (WORD t : {0x10, 0x20, 0x30})
        w.W(t);
    for (WORD r : {1, 0, 1})
        w.W(r);
    w.W(2);
    for (DWORD i = 0; i < 2; ++i) {
        w.W(static_cast<WORD>(0x100 + i));
        w.D(0x80000000u | i);
        for (WORD k = 0; k < 6; ++k)
            w.W(static_cast<WORD>(10 * i + k));
        w.D(0xABCD0000u + i);
    }
    w.W(1);
    for (WORD r : {7, 8, 9})
        w.W(r);
    w.List({5, 6});
    w.List({});
    w.List({4});
    w.List({1, 2, 3});
    w.W(2);
    w.W(16), w.W(0xA1), w.W(0xA2);
    w.W(24), w.W(0xB1), w.W(0xB2);
    w.List({0x77});
    w.W(3);
    w.D(0xDEADBEEF); // not read
    w.W(0x0400), w.W(u'a'), w.W(u'b'), w.W(0);
    w.W(0x8800), w.W(0x11), w.W(0x22);
    w.W(0x1400), w.W(0x33), w.W(u'c'), w.W(0);
    return w.b;
}

} // namespace

TEST_F(AllCardsTest, RuleTablesAndTheExternalCharacterMap) {
    Bytes b = Catalogue(0);
    const std::size_t rules = b.size();
    const Bytes tables = RuleTables();
    b.insert(b.end(), tables.begin(), tables.end());
    const std::size_t waizi = b.size();
    b.resize(waizi + 12, 0);
    KTPutU32(&b[waizi], 2);
    KTPutU16(&b[waizi + 4], 9); // one Unicode value a record
    const BYTE stream[] = {0xE0, 0x01, 0x1F, 0x60, 0x0E, 0x00, 0x20, 0x00, 0x41};
    b.insert(b.end(), stream, stream + sizeof stream);
    // Dictionary 0x104 (card TWO, its fourth record) points at both.
    const std::size_t rec = 16 + 32 * 3 + (4 + 5) * 32;
    KTPutU32(&b[rec + 2], static_cast<DWORD>(rules));
    KTPutU32(&b[rec + 10], static_cast<DWORD>(waizi));
    Save(b);

    CKTAllCards two(u"TWO", nullptr, path);
    TKTCardTagRuleInfo info;
    ASSERT_EQ(two.GetTagRuleInfo(&info, 0x104), 1);
    EXPECT_EQ(info.bLoaded, 1);
    EXPECT_EQ(info.TagCodes, (std::vector<WORD>{0x10, 0x20, 0x30}));
    EXPECT_EQ(info.TagRules, (std::vector<WORD>{1, 0, 1}));
    ASSERT_EQ(info.Rules.size(), 2u);
    EXPECT_EQ(info.Rules[1].wDomain, 0x101);
    EXPECT_EQ(info.Rules[1].dwAttr, 0x80000001u);
    EXPECT_EQ(info.Rules[1].wWords[5], 15);
    EXPECT_EQ(info.Rules[1].dwReserved, 0xABCD0001u);
    EXPECT_EQ(info.ListTables, (std::vector<std::vector<WORD>>{{7, 8, 9}}));
    EXPECT_EQ(info.WordLists[0], (std::vector<WORD>{5, 6}));
    EXPECT_TRUE(info.WordLists[1].empty());
    EXPECT_EQ(info.WordLists[3], (std::vector<WORD>{1, 2, 3}));
    EXPECT_EQ(info.FontHeights, (std::vector<WORD>{16, 24}));
    EXPECT_EQ(info.FontTables, (std::vector<std::vector<WORD>>{{0xA1, 0xA2}, {0xB1, 0xB2}}));
    EXPECT_EQ(info.LastList, std::vector<WORD>{0x77});
    ASSERT_EQ(info.ConstStrings.size(), 3u);
    EXPECT_EQ(std::vector<WORD>(info.ConstStrings[0].begin(), info.ConstStrings[0].begin() + 5),
              (std::vector<WORD>{0x0400, u'a', u'b', 0, 0}));
    EXPECT_EQ(std::vector<WORD>(info.ConstStrings[1].begin(), info.ConstStrings[1].begin() + 4),
              (std::vector<WORD>{0x8800, 0x11, 0x22, 0}));
    EXPECT_EQ(std::vector<WORD>(info.ConstStrings[2].begin(), info.ConstStrings[2].begin() + 4),
              (std::vector<WORD>{0x1400, 0x33, u'c', 0}));

    // A dictionary the card lacks, and tables cut short: nothing, but marked loaded.
    EXPECT_EQ(two.GetTagRuleInfo(&info, 0x1FF), 0);
    EXPECT_EQ(info.bLoaded, 1);
    EXPECT_TRUE(info.Rules.empty());
    Bytes cut = b;
    cut.resize(rules + tables.size() - 3);
    Save(cut);
    CKTAllCards shortFile(u"TWO", nullptr, path);
    EXPECT_EQ(shortFile.GetTagRuleInfo(&info, 0x104), 0);
    EXPECT_TRUE(info.TagCodes.empty() && info.Rules.empty() && info.ConstStrings.empty());
    Save(b);

    // The external-character table arrives in the glyph server's map (file numbers are IDs
    // without a project).
    CMngMapCode map;
    two.ReadWaizi2UCTbl(0x104, &map);
    EXPECT_EQ(map.m_bRead, 1);
    EXPECT_EQ(map.m_wRecordBytes, 9);
    ASSERT_EQ(map.m_dwCount, 2u);
    EXPECT_EQ(map.m_pItems[0].m_wCode, 0xE001);
    ASSERT_EQ(map.m_pItems[0].m_nCount, 1);
    EXPECT_EQ(map.m_pItems[0].m_pCodes[0].m_bFlag, 1);
    EXPECT_EQ(map.m_pItems[0].m_pCodes[0].m_wCode, 0xF600);
    EXPECT_EQ(map.m_pItems[1].m_wCode, 0xE002);
    EXPECT_EQ(map.m_pItems[1].m_pCodes[0].m_bFlag, 0);
    EXPECT_EQ(map.m_pItems[1].m_pCodes[0].m_wCode, 0x0041);
    const CMapCodeItem* found = CFontDisplay::SearchUCByWaiziTbl(0xE002, &map);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_pCodes[0].m_wCode, 0x41);
    // A map already read is left alone; an empty table is read as empty.
    map.m_pItems[0].m_wCode = 0xE00F;
    two.ReadWaizi2UCTbl(0x104, &map);
    EXPECT_EQ(map.m_pItems[0].m_wCode, 0xE00F);
    CMngMapCode none;
    two.ReadWaizi2UCTbl(0x103, &none);
    EXPECT_EQ(none.m_bRead, 1);
    EXPECT_EQ(none.m_dwCount, 0u);
}
