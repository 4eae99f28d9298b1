// The custom dictionaries on a served fixture unit: the connect builds the
// twelve as their own classes and every other dictionary as the engine's
// (and the factory scan ends at the table's end row); their list lines,
// layouts and walks as vardelin-entry shows them; the records 333 stores in
// the history and 258's search IDs; the starts of 100's and 587's layouts.
#include "CustomDictFixture.h"
#include "RunProgram.h"

#include "customdict/CustomDictionary.h"
#include "customdict/CustomListString.h"
#include "customdict/CustomText.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/HistMemo.h"
#include "KTCommon/HistMemoFormat.h"
#include "KTCommon/EntryBytes.h"
#include "KTCommon/KTListString.h"
#include "KTCommon/KTSearch.h"
#include "KTCommon/KTSoftException.h"
#include "platform/message.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

using namespace customdicttest;

namespace {

std::string Hex(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%u", v);
    return b;
}

class CustomDictUnit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CFixtureUnit::Get().Error().empty()) << CFixtureUnit::Get().Error();
        setenv("VARDELIN_UNIT_DIR", CFixtureUnit::Get().SocketDir().c_str(), 1);
        unsetenv("VARDELIN_PLUGIN_DIR");
    }

    /// Runs vardelin-entry against the fixture unit.
    testsupport::TRun Entry(std::vector<std::string> args) {
        args.insert(args.begin(), {"--socket-dir", CFixtureUnit::Get().SocketDir().string()});
        return testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-entry", args, 120);
    }
};

/// The engine connected in this process with a factory table (the program's by default).
class CustomDictEngine : public CustomDictUnit {
protected:
    void SetUp() override {
        CustomDictUnit::SetUp();
        project = CKTProject::GetDefaultObject();
        project->CleanSoftException();
        window = plat::CreateMessageWindow();
        project->SetMainWindowHandle(window);
        project->EnableAutoTest();
        project->SetHistInfo(kthm::kHistPath, kthm::kHistSignature);
        project->SetMemoInfo(kthm::kMemoPath, kthm::kMemoSignature);
    }
    void TearDown() override {
        project->DisconnectUSB();
        project->CleanSoftException();
        project->LoadCustomDictTbl(nullptr);
        plat::MSG msg{};
        while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        }
        plat::DestroyWindow(window);
    }

    bool Connect(const TCustomDict* table = CustomDictFactoryTable()) {
        project->LoadCustomDictTbl(table);
        if (project->ConnectUSB("QM27", 1) != 1)
            return false;
        return KTSoftGuard(project, 0, [&] { return project->LoadDictionary(); }) == 1;
    }

    CKTDictionary* Dict(WORD id) { return project->GetDictionaryByDictID(id); }

    static tagEntryInfo Record(WORD dict, DWORD entry, WORD line, DWORD flags = 0) {
        tagEntryInfo r;
        KTEntryInfoSetNull(&r);
        r.wDictID = dict;
        r.wIndexKind = 0;
        r.dwHistKey = DWORD(dict) << 16;
        r.dwFlags = flags;
        r.wLineOffset = line;
        r.dwEntryNo = entry;
        r.bCodeType = 1;
        return r;
    }

    CKTProject* project = nullptr;
    HWND window = nullptr;
};

// ---- Classes and the factory scan ------------------------------------------------------------

TEST_F(CustomDictEngine, TheConnectBuildsTheTwelveAsTheirOwnClassesAndTheOthersPlain) {
    ASSERT_TRUE(Connect());
    for (WORD id : kCustomIDs) {
        CKTDictionary* dict = Dict(id);
        ASSERT_NE(dict, nullptr) << id;
        EXPECT_EQ(KTClassNameOf(*dict), "CCustomDictionary" + std::to_string(id));
    }
    ASSERT_NE(Dict(kPlainID), nullptr);
    EXPECT_EQ(KTClassNameOf(*Dict(kPlainID)), "CKTDictionary");

    // The companions each class makes, on request, as their own classes.
    const std::map<WORD, std::vector<std::string>> companions = {
        {385, {"CCustomListString385", "", ""}},
        {322, {"CCustomListString322", "", ""}},
        {412, {"CCustomListString412", "", ""}},
        {319, {"CCustomListString319", "CCustomCommText319", ""}},
        {414, {"", "", "CCustomTagRule414"}},
        {100, {"CCustomListString100", "CCustomCommText100", "CCustomTagRule100"}},
        {66, {"CCustomListString66", "", ""}},
        {587, {"", "CCustomCommText587", "CCustomTagRule587"}},
        {410, {"CCustomListString410", "", ""}},
        {395, {"", "CCustomCommText395", ""}},
    };
    for (const auto& [id, names] : companions) {
        CKTDictionary* dict = Dict(id);
        if (!names[0].empty()) {
            ASSERT_NE(dict->GetListString(id), nullptr);
            EXPECT_EQ(KTClassNameOf(*dict->GetListString(id)), names[0]);
            EXPECT_EQ(dict->GetListString(id), dict->GetListString(id)); // kept
        }
        if (!names[1].empty()) {
            ASSERT_NE(dict->GetText(id, 0), nullptr);
            EXPECT_EQ(KTClassNameOf(*dict->GetText(id, 0)), names[1]);
        }
        if (!names[2].empty()) {
            ASSERT_NE(dict->GetTagRule(id, 0), nullptr);
            EXPECT_EQ(KTClassNameOf(*dict->GetTagRule(id, 0)), names[2]);
        }
    }
    // 587 makes a rule object of its own for a pop-up window too, and keeps it.
    CKTTagRuleSet* pop = Dict(587)->GetTagRule(587, 2);
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(KTClassNameOf(*pop), "CCustomTagRule587");
    EXPECT_NE(pop, Dict(587)->GetTagRule(587, 0));
    EXPECT_EQ(pop, Dict(587)->GetTagRule(587, 2));
    EXPECT_EQ(Dict(587)->GetTagRule(587, KT_TEXT_WINDOWS), nullptr);
}

TEST_F(CustomDictEngine, TheFactoryScanStopsAtTheEndRow) {
    // Rows after the end row are never looked at; an equal ID with a null factory is plain.
    static const TCustomDict table[] = {{385, &NewCustomDictionary385},
                                        {322, nullptr},
                                        {0xFFFF, nullptr},
                                        {412, &NewCustomDictionary412},
                                        {kPlainID, &NewCustomDictionary385}};
    ASSERT_TRUE(Connect(table));
    EXPECT_EQ(KTClassNameOf(*Dict(385)), "CCustomDictionary385");
    EXPECT_EQ(KTClassNameOf(*Dict(322)), "CKTDictionary");
    EXPECT_EQ(KTClassNameOf(*Dict(412)), "CKTDictionary");
    EXPECT_EQ(KTClassNameOf(*Dict(kPlainID)), "CKTDictionary");
}

// ---- Records and search IDs ------------------------------------------------------------------

TEST_F(CustomDictEngine, A333RecordGoesIntoTheHistoryAsTheWholeEntry) {
    ASSERT_TRUE(Connect());
    project->SetActivedDict(kPlainID, u"head", 0);
    ASSERT_NE(project->GetActivedDict(), nullptr);
    ASSERT_EQ(project->GetActivedDict()->GetSearchType(), 1);
    const tagEntryInfo record = Record(333, 2, 3, 0x20008);
    ASSERT_GT(project->AddHistoryItem(&record), 0);
    project->DisconnectUSB();

    std::ifstream in(CFixtureUnit::Get().Root() / "data/data/com.malvorin.dict/QM27Hist.bin",
                     std::ios::binary);
    const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in), {}};
    kthm::THistFile file;
    ASSERT_EQ(kthm::ParseHistFile(bytes.data(), bytes.size(), kthm::kHistSignature, file), 1);
    const TKTEntryBytes* stored = nullptr;
    for (const TKTEntryBytes& e : file.entries)
        if (e.DictID() == 333 && e.EntryNo() == 2)
            stored = &e;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Line(), 0);
    // The history marks what it stores (flag 0x40000) on top of the cleared flags.
    EXPECT_EQ(stored->Flags() & ~0x40000u, 0u);
    EXPECT_EQ(KTGetU16(&stored->b[TKTEntryBytes::kIndexKind]), 0xFFFF);
    EXPECT_EQ(stored->b[TKTEntryBytes::kCodeType], 4);
}

TEST_F(CustomDictEngine, Dictionary258SearchesAnIdiomBlockAsKind2AndOtherBlocksAsKind1) {
    ASSERT_TRUE(Connect());
    CKTDictionary* dict = Dict(258);
    struct TCase {
        WORD line;
        BYTE id;
    } cases[] = {{1, 2}, {3, 2}, {4, 2}, {6, 1}, {7, 1}};
    for (const TCase& c : cases) {
        tagEntryInfo r = Record(258, 5, c.line);
        EXPECT_EQ(dict->GetSearchID(&r, 1), c.id) << c.line;
        EXPECT_EQ(dict->GetPickNormalSearchID(&r), c.id) << c.line;
    }
    tagEntryInfo past = Record(258, 5, 40); // past the entry's last line
    EXPECT_EQ(dict->GetSearchID(&past, 1), 2);
}

// ---- Icons -------------------------------------------------------------------------------------

TEST_F(CustomDictEngine, Dictionary100ShowsTheSupplementIconPastEntry130236) {
    ASSERT_TRUE(Connect());
    auto* dict = dynamic_cast<CCustomDictionary100*>(Dict(100));
    ASSERT_NE(dict, nullptr);
    const WORD own = dict->GetDictInfo()->m_DictIcon;
    EXPECT_NE(dict->m_wSupplementIcon, own);
    for (WORD kind : {0, 1, 3}) {
        tagEntryInfo last = Record(100, 130236, 0), first = Record(100, 130237, 0);
        EXPECT_EQ(dict->GetDictIconID(kind, &last), own);
        EXPECT_EQ(dict->GetDictIconID(kind, &first), dict->m_wSupplementIcon);
        WCHAR s[8] = {};
        EXPECT_EQ(dict->GetDictIconString(s, &first), 3);
        EXPECT_EQ(std::u16string(s), (std::u16string{0xFF4E, dict->m_wSupplementIcon, 0xFF4F}));
    }
}

// ---- Layout starts -----------------------------------------------------------------------------

TEST_F(CustomDictEngine, LayoutStartsOfExampleAndListType3Entries) {
    ASSERT_TRUE(Connect());
    // 100 and 395: an example entry starts at its own line.
    // The engine's layout starts the same entry at the line after the entry's first line.
    for (WORD id : {kPlainID, WORD(100), WORD(395)}) {
        std::unique_ptr<CKTCommText> own(NewCustomCommText(project, id));
        if (id == kPlainID)
            own = std::make_unique<CKTCommText>(project);
        ASSERT_NE(own, nullptr);
        CKTCommText* text =
            id == kPlainID ? own.get() : static_cast<CKTCommText*>(Dict(id)->GetText(id, 0));
        ASSERT_NE(text, nullptr);
        tagEntryInfo r = Record(id, 3, 7, 0x2000);
        KTSoftGuard(project, 0, [&] {
            text->InitText(&r);
            return 0;
        });
        EXPECT_EQ(text->GetStartPos().wTopLine, id == kPlainID ? 1 : 7) << id;
    }
    // 587: a list-type-3 entry on key line 9 starts after the tag-14 line 5; without a tag-14
    // line above its key line the start is the base's.
    auto* text = static_cast<CKTCommText*>(Dict(587)->GetText(587, 0));
    ASSERT_NE(text, nullptr);
    tagEntryInfo key = Record(587, 3, 9, 0x200000), plain = Record(587, 3, 8, 0x200000),
                 none = Record(587, 7, 1, 0x200000);
    KTSoftGuard(project, 0, [&] {
        text->InitText(&key);
        EXPECT_EQ(text->GetStartPos().wTopLine, 6);
        text->InitText(&plain);
        EXPECT_EQ(text->GetStartPos().wTopLine, 8);
        text->InitText(&none);
        EXPECT_EQ(text->GetStartPos().wTopLine, 1);
        return 0;
    });
}

// ---- List strings over the fixture entries
// --------------------------------------------------------

/// The list line of a record through the dictionary's list string.
std::u16string Line(CKTDictionary* dict, const tagEntryInfo& r, unsigned size = 512) {
    std::vector<WORD> out(size + 1, 0xEEEE);
    CKTListString* list = dict->GetListString(r.wDictID);
    if (!list)
        return u"<none>";
    list->GetNormalListStr(&r, out.data(), size);
    EXPECT_EQ(out[size], 0xEEEE) << "wrote past the size";
    std::u16string s;
    for (unsigned i = 0; i < size && out[i]; ++i)
        s += out[i] == 1 ? u' ' : char16_t(out[i]);
    return s;
}

TEST_F(CustomDictEngine, ListLinesOfOneLineRecords) {
    ASSERT_TRUE(Connect());
    const DWORD kLine = 0x40000;
    struct TCase {
        WORD dict;
        DWORD entry;
        WORD line;
        DWORD flags;
        std::u16string want;
    } cases[] = {
        {385, 1, 0, kLine, u"list one"},  // title, two plain lines, the list line
        {385, 1, 1, kLine, u"plain a"},   // a plain line shows itself
        {385, 6, 0, kLine, u"Title six"}, // no list line: the walk ends with the entry
        {410, 1, 0, kLine, u"list one"},
        {410, 6, 0, kLine, u"Title six"}, // no list line: the first changing line
        {322, 1, 2, kLine, u"plain b"},
        {412, 1, 1, kLine, u"list one"}, // down to the list line
        {319, 2, 0, 0, u"zero"},         // headword line 0, two below
        {100, 0, 0, 0, u"head zero"},
        {100, 1, 0, kLine, u"Title one"}, // no headword line: the line itself
        {100, 8, 0, 0, u"list eight"},    // the list line right above the headword
        {100, 11, 0, 0, u"w11"},
    };
    for (const TCase& c : cases) {
        tagEntryInfo r = Record(c.dict, c.entry, c.line, c.flags);
        std::u16string got =
            KTSoftGuard(project, std::u16string(u"<lost>"), [&] { return Line(Dict(c.dict), r); });
        EXPECT_EQ(got, c.want) << c.dict << " entry " << c.entry << " line " << c.line;
    }
    // Every builder keeps to a small caller's size.
    for (WORD id : {385, 410, 322, 412, 319, 100}) {
        tagEntryInfo r = Record(id, 1, 0, kLine);
        const std::u16string got =
            KTSoftGuard(project, std::u16string(u"<lost>"), [&] { return Line(Dict(id), r, 4); });
        EXPECT_LE(got.size(), 3u) << id;
    }
    // 66's pick-jump line is the record's own line, within the size.
    CKTListString* list66 = Dict(66)->GetListString(66);
    tagEntryInfo r66 = Record(66, 1, 3, 0);
    WORD out[5] = {0, 0, 0, 0, 0xEEEE};
    KTSoftGuard(project, 0, [&] { return list66->GetPickJumpListStr(&r66, out, 4); });
    EXPECT_EQ(out[4], 0xEEEE);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out)), u"lis");
    // 410's title head is the icon mark alone.
    WORD head[8] = {};
    EXPECT_EQ(Dict(410)->GetListString(410)->GetTitleHeadStr(&r66, head, 8), 3);
    EXPECT_EQ(head[0], 0xFF4E);
    EXPECT_EQ(head[2], 0xFF4F);
}

// ---- Through vardelin-entry
// ------------------------------------------------------------------------

/// The third column (tag) of each walk line.
std::vector<std::string> WalkTexts(const std::string& out) {
    std::vector<std::string> texts;
    std::istringstream in(out);
    for (std::string row; std::getline(in, row);)
        texts.push_back(row.substr(row.rfind('\t') + 1));
    return texts;
}

TEST_F(CustomDictUnit, Dictionary414ExampleWalksNeverReturnADomain7Line) {
    // The ordinary dictionary's walk shows the block's line; 414's passes over it.
    const auto plain =
        Entry({"walk", "--dict", Hex(kPlainID), "--entry", "4", "--line", "0", "--kind", "1024"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(WalkTexts(plain.out), (std::vector<std::string>{"before", "inside"}));
    const auto own =
        Entry({"walk", "--dict", "414", "--entry", "4", "--line", "0", "--kind", "1024"});
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(WalkTexts(own.out), (std::vector<std::string>{"before"}));
    const auto back = Entry(
        {"walk", "--dict", "414", "--entry", "4", "--line", "5", "--kind", "1024", "--backward"});
    ASSERT_EQ(back.status, 0) << back.err;
    for (const std::string& t : WalkTexts(back.out))
        EXPECT_NE(t, "inside");
}

TEST_F(CustomDictUnit, Dictionary100BackwardExampleWalksFromATag15LineFindNothing) {
    auto walk = [&](const std::string& dict, const std::string& line) {
        const auto run = Entry({"walk", "--dict", dict, "--entry", "9", "--line", line, "--kind",
                                "1024", "--backward"});
        EXPECT_EQ(run.status, 0) << run.err;
        return WalkTexts(run.out);
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(walk(Hex(kPlainID), "2"), (V{"a", "head nine"}));
    EXPECT_EQ(walk("100", "2"), V{});
    // From the line below it the tag-15 line is found; the walk ends there.
    EXPECT_EQ(walk(Hex(kPlainID), "3"), (V{"fifteen", "a", "head nine"}));
    EXPECT_EQ(walk("100", "3"), (V{"fifteen"}));
}

TEST_F(CustomDictUnit, Dictionary587ExampleWalksJudgeLinesByTheirDomain) {
    // The engine finds every line of an example-entry walk; 587 passes over lines whose domain
    // does not belong to example entries.
    auto walk = [&](const std::string& dict) {
        const auto run =
            Entry({"walk", "--dict", dict, "--entry", "10", "--line", "1", "--kind", "1024"});
        EXPECT_EQ(run.status, 0) << run.err;
        return WalkTexts(run.out);
    };
    EXPECT_EQ(walk(Hex(kPlainID)), (std::vector<std::string>{"in block", "also"}));
    EXPECT_EQ(walk("587"), std::vector<std::string>{});
}

/// The text of the first screen line `layout` prints below the entry's title line.
std::string FirstBodyRow(const std::string& out) {
    std::istringstream in(out);
    std::string title, row;
    std::getline(in, title);
    std::getline(in, row);
    return row.substr(row.rfind('\t') + 1);
}

TEST_F(CustomDictUnit, LayoutsStartWhereTheirDictionariesSay) {
    struct TCase {
        std::string dict, entry, line, flags, first;
    } cases[] = {
        // An example entry: the engine starts after the entry's first line, 100 and 395 at
        // the entry's own line.
        {Hex(kPlainID), "3", "7", "0x2000", "a"},
        {"100", "3", "7", "0x2000", "seven"},
        {"395", "3", "7", "0x2000", "seven"},
        // Idiom text on key line 9: 587 starts after the tag-14 line 5.
        {Hex(kPlainID), "3", "9", "0x200000", "key nine"},
        {"587", "3", "9", "0x200000", "six"},
        {"587", "3", "8", "0x200000", "eight"},     // not a key line
        {"587", "7", "1", "0x200000", "key seven"}, // no tag-14 line above
    };
    for (const TCase& c : cases) {
        const auto run = Entry(
            {"layout", "--dict", c.dict, "--entry", c.entry, "--line", c.line, "--flags", c.flags});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(FirstBodyRow(run.out), c.first) << c.dict << " line " << c.line << "\n"
                                                  << run.out;
    }
}

TEST_F(CustomDictUnit, Dictionary100TitlesShowTheSupplementIconPastEntry130236) {
    // The icon code between the icon mark's codes in the title line of an example entry.
    auto icon = [&](const std::string& entry) -> std::string {
        const auto run = Entry({"layout", "--dict", "100", "--entry", entry, "--flags", "0x2000"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string mark = "\\uFF4E\\u";
        const std::size_t at = run.out.find(mark);
        if (at == std::string::npos || run.out.compare(at + mark.size() + 4, 6, "\\uFF4F") != 0)
            return "none in " + run.out;
        return run.out.substr(at + mark.size(), 4);
    };
    // The description gives no icon (0xFFFF); the supplement icon is an icon code of its own.
    EXPECT_EQ(icon("130236"), "FFFF");
    const std::string supplement = icon("130237");
    EXPECT_EQ(supplement.size(), 4u) << supplement;
    EXPECT_EQ(supplement[0], 'E') << supplement;
    EXPECT_EQ(icon("130239"), supplement);
}

TEST_F(CustomDictUnit, Dictionary319LaysTags2And0OutInTheirOwnCodes) {
    const auto run = Entry({"layout", "--dict", "319", "--entry", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\\uFF02two\\uFF03"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(".zero/"), std::string::npos) << run.out;
    const auto plain = Entry({"layout", "--dict", Hex(kPlainID), "--entry", "2"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("\\uFF02"), std::string::npos) << plain.out;
}

} // namespace
