// A card whose description sets the read-from-catalogue flag takes its mark-up
// rules, character types, extended attributes and external characters from the
// card catalogue "AllCard.bin", not from its own files; the same card without
// the flag reads its own.
#include "DataFileTestSupport.h"
#include "tools/DictBuilder.h"

#include "KTCommon/AllCards.h"
#include "KTCommon/Card.h"
#include "KTCommon/EntryBytes.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTTagRule.h"
#include "KTCommon/KTText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

constexpr WORD kCardDict = 0x300, kShared = 0xA002;

// The card file's own rules (one rule), and the catalogue's (a domain, three rules, an override
// table, a list-type map, a font-height map and a constant string).
const char kOwnRules[] = "rules\nrule 0 0x400\nmap default: 0 0\nend\n";
const char kCatalogueRules[] = "rules\n"
                               "domain 0x3 1\ndomain 0x402 2\n"
                               "rule 0 0x1 prefix=0\nrule 0x101 2 override=0\nrule 0 0x41\n"
                               "override: 0 2\n"
                               "map default: 0 1 2\nmap example: 2 1 0\nmap height 17: 2 2 2\n"
                               "domain-table: 0 1 0 0 1 0\n"
                               "string 0x0400 | >\\u0001\n"
                               "end\n";

Bytes Built(const std::string& rules) {
    tools::dictbuild::TDictSource source;
    std::string error;
    EXPECT_TRUE(tools::dictbuild::ParseDictSource(rules + "entry\n0|x\n", source, error)) << error;
    Bytes file;
    EXPECT_TRUE(tools::dictbuild::BuildDictFile(source, file, error)) << error;
    return file;
}

/// Little-endian writer of the catalogue.
struct CWriter {
    Bytes b;
    void U16(WORD v) { b.insert(b.end(), {BYTE(v), BYTE(v >> 8)}); }
    void U32(DWORD v) { U16(WORD(v)), U16(WORD(v >> 16)); }
    void Words(const std::vector<WORD>& w) {
        for (WORD x : w)
            U16(x);
    }
    void List(const std::vector<WORD>& w) {
        U16(WORD(w.size()));
        Words(w);
    }
    void Put32(std::size_t at, DWORD v) { KTPutU32(&b[at], v); }
};

/// The rule tables in the catalogue's order.
void WriteRules(CWriter& w, const tagTagRuleInfo& t) {
    w.List(t.DomainMatch);
    w.Words(t.DomainAttr);
    w.U16(WORD(t.Rules.size()));
    for (const tagTagRule& r : t.Rules) {
        w.U16(r.wDomain);
        w.U32(r.dwAttr);
        for (WORD x : {r.wReserved, r.wOverride, r.wPrefix, r.wPostfix, r.wIndent, r.wWrapIndent})
            w.U16(x);
        w.U32(r.dwReserved);
    }
    w.U16(WORD(t.Override.size()));
    for (const auto& table : t.Override)
        w.Words(table);
    w.List(t.DefaultMap);
    for (const auto& map : t.ListMap)
        w.List(map);
    w.U16(WORD(t.FontHeight.size()));
    for (std::size_t i = 0; i < t.FontHeight.size(); ++i) {
        w.U16(WORD(t.FontHeight[i]));
        w.Words(t.FontMap[i]);
    }
    w.List(t.DomainTable);
    w.U16(WORD(t.ConstStr.size()));
    if (!t.ConstStr.empty())
        w.U32(0);
    for (const auto& rec : t.ConstStr) {
        std::size_t n = 1 + CKTTagRule::GetConstStrFlagNo(rec[0]);
        if (rec[0] & 0x0400)
            while (rec[n++] != 0) {
            }
        for (std::size_t i = 0; i < n; ++i)
            w.U16(rec[i]);
    }
}

/// Code-type record i of a table: {i, 0xC0 + the table's mark, 6 more bytes}.
void WriteCodeTypes(CWriter& w, BYTE mark, WORD base, int records) {
    for (int i = 0; i < 6; ++i)
        w.b.push_back(0);
    w.U16(base);
    w.U32(0);
    for (int i = 0; i < records; ++i)
        w.b.insert(w.b.end(), {BYTE(i), BYTE(0xC0 + mark), 1, 2, 3, 4, 5, 6});
}

/// Extended attributes 4 nibbles wide, record i = {0xA0 + mark, i}.
void WriteExtAttrs(CWriter& w, BYTE mark, WORD base, int records) {
    w.U32(0);
    w.U16(4);
    w.U16(base);
    w.U32(0);
    for (int i = 0; i < records; ++i)
        w.b.insert(w.b.end(), {BYTE(0xA0 + mark), BYTE(i)});
}

class CardCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vardelin-catalogue-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        other = host.Add("other.dat", Built(kCatalogueRules), 0x301);
        no = host.Add("card.dat", Built(kOwnRules), kCardDict, kDataFileAttr | KT_FILEATTR_CARD);
        host.Open();
        CKTTagRule source(host.project);
        source.ReadTagRuleInfo(other);
        catalogueTables = source.Tables();
        ASSERT_EQ(catalogueTables.Rules.size(), 3u);
        ASSERT_EQ(catalogueTables.ConstStr.size(), 1u);
        font = CFontDisplay::GetDefaultObject(host.project);
        font->InitWaizi2UCTbl();
    }
    void TearDown() override {
        delete CKTProjectTestAccess::AllCards(host.project);
        CKTProjectTestAccess::AllCards(host.project) = nullptr;
        host.project->GetCardApp()->FreeObject();
        font->InitWaizi2UCTbl();
        std::remove((folder + "/AllCard.bin").c_str());
        rmdir(folder.c_str());
    }

    /// Writes the catalogue: card "SDC" with records for the card's dictionary and the shared
    /// one; opens it for the project and puts in an SD card with the flag as given.
    void Catalogue(WORD readFromCatalogue) {
        CWriter w;
        w.U32(2); // "SDC" and the closing entry
        w.b.resize(16);
        w.b.resize(16 + 64);
        std::memcpy(&w.b[16], "SDC", 3);
        w.Put32(16 + 28, 0);
        w.Put32(16 + 32 + 28, 2);
        const std::size_t records = w.b.size();
        w.b.resize(records + 7 * 32); // 2 records and 5 unread ones
        auto record = [&](int i, WORD id, DWORD rules, DWORD ext, DWORD waizi, DWORD types) {
            const std::size_t at = records + 32 * i;
            KTPutU16(&w.b[at], id);
            w.Put32(at + 2, rules);
            w.Put32(at + 6, ext);
            w.Put32(at + 10, waizi);
            w.Put32(at + 14, types);
        };
        const DWORD rules = DWORD(w.b.size());
        WriteRules(w, catalogueTables);
        const DWORD types = DWORD(w.b.size());
        WriteCodeTypes(w, 1, 0x10, 0x20);
        const DWORD ext = DWORD(w.b.size());
        WriteExtAttrs(w, 1, 0x10, 0x20);
        // External characters: 0xE001 -> U+1F600 and 0xE002 -> U+00E9, one Unicode value each.
        const DWORD waizi = DWORD(w.b.size());
        w.U32(2);
        w.U16(9);
        w.b.resize(w.b.size() + 6);
        w.b.insert(w.b.end(), {0xE0, 0x01, 0x1F, 0x60, 0x0E, 0x00, 0x20, 0x00, 0xE9});
        const DWORD sharedTypes = DWORD(w.b.size());
        WriteCodeTypes(w, 2, 0, 0x50);
        const DWORD sharedExt = DWORD(w.b.size());
        WriteExtAttrs(w, 2, 0, 0x40);
        record(0, kCardDict, rules, ext, waizi, types);
        record(1, kShared, 0, sharedExt, 0, sharedTypes);
        const std::string path = folder + "/AllCard.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(w.b.data()), std::streamsize(w.b.size()));
        CKTProjectTestAccess::AllCards(host.project) = new CKTAllCards(u"SDC", host.project, path);
        ASSERT_EQ(host.project->GetAllCards()->GetRecordCount(), 2u);
        TKTCardInfo sd;
        sd.m_CardType = 2;
        sd.m_ReadFromAllCards = readFromCatalogue;
        host.project->GetCardApp()->GetNewCard(&sd);
    }

    CDataFileHost host;
    std::string folder;
    WORD no = 0, other = 0;
    tagTagRuleInfo catalogueTables;
    CFontDisplay* font = nullptr;
};

} // namespace

TEST_F(CardCatalogue, AFlaggedCardTakesItsRulesAndCharacterTablesFromTheCatalogue) {
    Catalogue(1);
    CKTTagRule rule(host.project);
    rule.ReadTagRuleInfo(no);
    const tagTagRuleInfo& t = rule.Tables();
    EXPECT_EQ(t.wFileNo, no);
    EXPECT_EQ(t.bLoaded, 1);
    EXPECT_EQ(t.DomainAttr, catalogueTables.DomainAttr);
    EXPECT_EQ(t.Override, catalogueTables.Override);
    EXPECT_EQ(t.ListMap[1], catalogueTables.ListMap[1]);
    EXPECT_EQ(t.FontMap, catalogueTables.FontMap);
    EXPECT_EQ(t.DomainTable, catalogueTables.DomainTable);
    EXPECT_EQ(t.ConstStr, catalogueTables.ConstStr);
    ASSERT_EQ(t.Rules.size(), 3u);
    EXPECT_EQ(rule.TITLE_LN(2), 0x40u);
    EXPECT_EQ(rule.GetBgnDomain(2), 0x101);
    ASSERT_NE(rule.GetTagPrevfix(0), nullptr);
    EXPECT_EQ(rule.GetTagPrevfix(0)[1], '>');

    // Character types: 0x3001 and 0xE002 from the dictionary's table (base 0x10), 0x0041 from
    // the shared dictionary's; control codes have none.
    BYTE rec[8] = {};
    ASSERT_EQ(font->GetCodeType(no, 0x3001, rec), 0);
    EXPECT_EQ(std::make_pair(rec[0], rec[1]), std::make_pair(BYTE(1), BYTE(0xC1)));
    ASSERT_EQ(font->GetCodeType(no, 0xE002, rec), 0);
    EXPECT_EQ(rec[0], 0x12);
    ASSERT_EQ(font->GetCodeType(no, 0x0041, rec), 0);
    EXPECT_EQ(std::make_pair(rec[0], rec[1]), std::make_pair(BYTE(0x41), BYTE(0xC2)));
    EXPECT_NE(font->GetCodeType(no, 0xFF20, rec), 0);
    BYTE ext[20] = {};
    ASSERT_EQ(font->GetExtAttr(no, 0x3005, ext, sizeof ext), 0);
    EXPECT_EQ(std::make_pair(ext[0], ext[1]), std::make_pair(BYTE(0xA1), BYTE(5)));
    // The catalogue answers by the card file's number, 0 for a record.
    BYTE rec16[CKTAllCards::kExtAttrRecordBytes] = {};
    ASSERT_EQ(host.project->GetAllCards()->GetCodeExtAttr(no, 0x3005, rec16), 0);
    EXPECT_EQ(std::make_pair(rec16[0], rec16[1]), std::make_pair(BYTE(0xA1), BYTE(5)));
    EXPECT_EQ(host.project->GetAllCards()->GetCodeExtAttr(no, 0xFF20, rec16), 0xFFFF);
    int count = 0;
    const CCodeAttr* u = font->Dispcode2Unicode(no, 0xE001, &count);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::make_pair(u[0].m_bFlag, u[0].m_wCode), std::make_pair(BYTE(1), WORD(0xF600)));
    u = font->Dispcode2Unicode(no, 0xE002, &count);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u[0].m_wCode, 0xE9);

    // An example entry of such a card starts at its own line.
    CKTCommText text(host.project, host.decoder);
    tagEntryInfo entry{};
    KTEntryInfoSetNull(&entry);
    entry.wDictID = kCardDict;
    entry.dwEntryNo = 0;
    entry.wLineOffset = 0;
    text.InitText(&entry);
    entry.wLineOffset = 3;
    EXPECT_EQ(text.AdjustExampleOffset(&entry), 3);
}

TEST_F(CardCatalogue, ACardWithoutTheFlagReadsItsOwnFiles) {
    Catalogue(0);
    CKTTagRule rule(host.project);
    rule.ReadTagRuleInfo(no);
    ASSERT_EQ(rule.Tables().Rules.size(), 1u);
    EXPECT_EQ(rule.GET_TAG_ATTR(0), 0x400u);
    BYTE rec[8] = {};
    EXPECT_NE(font->GetCodeType(no, 0x3001, rec), 0); // the card's file has no font tables
    int count = 0;
    EXPECT_EQ(font->Dispcode2Unicode(no, 0xE001, &count), nullptr);
}

TEST_F(CardCatalogue, TablesThatDoNotHoldTogetherLoadAsNoRules) {
    // A rule naming an override table the catalogue does not have.
    catalogueTables.Override.clear();
    Catalogue(1);
    CKTTagRule rule(host.project);
    rule.ReadTagRuleInfo(no);
    EXPECT_EQ(rule.Tables().bLoaded, 1);
    EXPECT_TRUE(rule.Tables().Rules.empty());
    EXPECT_EQ(rule.GET_TAG_ATTR(0), 0u);
}
