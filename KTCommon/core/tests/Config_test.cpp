// Tests of the unit configuration: the card, the dictionary lists, the
// mini-menu defaults, the value readers, the configuration folders, the
// keyword tables and the card libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ConfigFakeHost.h"
#include "KTCommon/DictIcon.h"

using namespace cfgtest;

namespace {

// Each test gets a fresh fixture, but within a test the same source and host serve every Load:
// files stay in the source and the host keeps adding cards, dictionaries and errors until a test
// assigns a new CFakeHost.
class ConfigTest : public ::testing::Test {
protected:
    // The icon table is a process-wide instance, so entries added by one test's dictionaries would
    // otherwise still be there in the next test.
    void SetUp() override { CDictIconTable::GetInstance().Clear(); }

    /// LoadCard(1) of a unit whose configuration is `text`.
    int Load(std::u16string_view text) {
        // The text is stored as the unit's configuration file before the config object exists, so
        // the new object reads this text and not an earlier one.
        PutUnitProfile(source, text);
        // Replacing the config each time means every Load reads from scratch; only the host and
        // source carry over between calls.
        config = std::make_unique<CTestConfig>(nullptr, &host, &source);
        return config->LoadCard(1);
    }

    // The memory source counts opens, reads, seeks and closes, which lets later tests check, for
    // example, that no handle is left open.
    CMemorySource source;
    CFakeHost host;
    std::unique_ptr<CTestConfig> config;
};

// Has a card number, a name and a version but no list section, so tests append a DICTLIST or
// DICTIONARYINFO section. Loaded on its own, it fails unless the host reports user dictionaries on
// the SD card.
constexpr const char16_t* kCard = u"[CARDINFO]\r\nCardNo = 0x0102\r\nCardName = Unit\r\nCardVersion = VGA\r\n";

/// A dictionary section with one English search language.
std::u16string Dict(std::u16string_view name, std::u16string_view id, std::u16string_view extra = u"") {
    // Built by appending: the "literal + string" form trips a false -Wrestrict of g++ 12.
    std::u16string s = u"[";
    // The name is used four times: as the section name, after "N" in DictName, and as the base of
    // FileName. So Dict(u"A", u"1") gives DictName NA and FileName A.bin.
    s.append(name).append(u"]\r\nDictID = ").append(id).append(u"\r\nDictName = N").append(name);
    s.append(u"\r\nIsMulti = SingleDict\r\nSearchType = NormalSearch\r\nFileName = ").append(name);
    // `extra` comes last, so its lines end up inside this dictionary's section; each of them must
    // end in CRLF for the next section header to start a new line.
    s.append(u".bin\r\nSearchLangCount = 1\r\nSearchLangType01 = ENGLISH\r\n").append(extra);
    return s;
}

} // namespace

TEST_F(ConfigTest, WholeUnitConfiguration) {
    // The text opens with a comment line, has a trailing comment on CardName and writes the
    // version in lower case. It carries both a DICTLIST and a DICTIONARYINFO list, which name
    // different dictionaries.
    const std::u16string text = std::u16string(u"// the unit's configuration\r\n")
        + u"[CARDINFO]\r\n"
        u"CardNo = 0x0102\r\n"
        u"CardName = Unit Card   // the name shown\r\n"
        u"CardVersion = vga\r\n"
        u"DataPath = Data\r\n"
        u"UserDictIcon = 0xE0C0\r\n"
        u"S3StdFntMapNo = 4096\r\n"
        u"CprtFileName = Notices.bin\r\n"
        u"DataMark = 1\r\n"
        u"[MINIMENUINFO]\r\n"
        u"MenuCount = 2\r\nMenuSel01 = 3\r\nMenuSel02 = 0x1\r\n"
        u"[DICTLIST]\r\n"
        u"EJ = On\r\nRetired = off\r\nMULTI = 1\r\n"
        u"[DICTIONARYINFO]\r\nDictCount = 1\r\nDict001 = OLD\r\n" +
        Dict(u"EJ", u"0x0011",
             u"FileMapNo = 7\r\nDictSelectList = 1\r\nTaskID = 0x1234\r\nDictExmCode = 0xFF10, 0xFF11\r\n"
             u"SearchNo01 = 2\r\nSearchId01 = 0x105\r\nCodeType01 = 1\r\n"
             u"CleanListStringCount = 1\r\nCleanListRuleLang01 = ENGLISH\r\nCleanListRuleSearch01 = NormalSearch\r\n"
             u"CleanListRuleType01 = RemovedCode\r\nCleanListRuleDefined01 = 0xFF20, 0xFF21\r\n") +
        Dict(u"Retired", u"0x0099") + Dict(u"OLD", u"0x0098") +
        u"[MULTI]\r\nDictID = 0xFFF2\r\nDictName = All\r\nIsMulti = MultiDicts\r\nSearchType = ExampleSearch\r\n"
        u"FileName = none\r\nSearchLangCount = 1\r\nSearchLangType01 = JAPANESE\r\nSearchDictListCount01 = 2\r\n"
        u"SearchDictList0101 = EJ, OLD\r\nSearchDictList0102 = EJ\r\n";
    ASSERT_EQ(Load(text), 1);

    ASSERT_EQ(host.cards.size(), 1u);
    const TKTCardInfo& card = host.cards[0];
    EXPECT_EQ(card.m_CardNo, 0x0102);
    // The trailing "// the name shown" and the blanks before it are cut, leaving "Unit Card".
    EXPECT_EQ(card.m_CardName, u"Unit Card");
    // "vga" maps to 2 just as "VGA" does; the Keywords test below shows the keyword match ignores
    // case.
    EXPECT_EQ(card.m_CardVersion, 2);
    EXPECT_EQ(card.m_CardType, 1);
    EXPECT_EQ(card.m_UserDictIcon, 0xE0C0);
    EXPECT_EQ(card.m_ReadFromAllCards, 1);
    EXPECT_EQ(card.m_SDSpellCheckBlocks, 3);
    EXPECT_EQ(card.m_MapNo[KT_CARD_S3STDFNT], 4096);
    // No map number is given for the notices file, so it keeps 0xFFFF, while the font's
    // S3StdFntMapNo = 4096 is stored as written.
    EXPECT_EQ(card.m_MapNo[KT_CARD_CPRT], 0xFFFF);
    // The file name of the font is never written in the text. It is built from the default name
    // under "/e-dict/" plus DataPath = Data. The notices file takes its name from CprtFileName
    // under the same folder.
    EXPECT_EQ(card.m_FileName[KT_CARD_S3STDFNT], u"/e-dict/Data/S3StdFnt.bin");
    EXPECT_EQ(card.m_FileName[KT_CARD_S3STDMBF], u"/e-dict/Data/MI/mfont.mbf");
    EXPECT_EQ(card.m_FileName[KT_CARD_CPRT], u"/e-dict/Data/Notices.bin");
    EXPECT_EQ(config->GetCardDataFolder(), u"/e-dict/Data");
    EXPECT_EQ(config->GetCardVersion(), 2);
    EXPECT_EQ(config->GetCard(), CFakeHost::CardToken(1));

    // DICTLIST wins over DICTIONARYINFO; "off" is skipped; the rest load in file order.
    ASSERT_EQ(host.dicts.size(), 2u);
    const CFakeHost::TDict& ej = host.dicts[0];
    EXPECT_EQ(ej.maker, "unit");
    EXPECT_EQ(ej.card, CFakeHost::CardToken(1));
    // DictID = 0x0011 comes from the Dict helper's second argument.
    EXPECT_EQ(ej.info.m_DictID, 0x0011);
    EXPECT_EQ(ej.info.m_EnglishName, u"EJ");
    EXPECT_EQ(ej.info.m_DictName, u"NEJ");
    // A single dictionary's FileName EJ.bin gets the card's data folder in front. The
    // multi-dictionary's "none" below stays bare.
    EXPECT_EQ(ej.info.m_FileName, u"/e-dict/Data/EJ.bin");
    EXPECT_EQ(ej.info.m_FileMapNo, 7);
    // TaskID = 0x1234 keeps only its low byte, 0x34.
    EXPECT_EQ(ej.info.m_TaskID, 0x34);
    EXPECT_EQ(ej.info.m_DictSelectList, 1);
    EXPECT_EQ(ej.info.m_CardType, 1);
    // The dictionary's version is the card's version (VGA = 2), since the dictionary section gives
    // none.
    EXPECT_EQ(ej.info.m_Version, 2);
    // DictExmCode "0xFF10, 0xFF11" becomes a two-unit string, one unit per comma-separated number.
    EXPECT_EQ(ej.info.m_ExmCode, u"\xFF10\xFF11");
    EXPECT_EQ(ej.info.m_IgnoreCodeByExpandHeadWord, 0xFFFF);
    ASSERT_TRUE(ej.search);
    EXPECT_EQ(ej.search->GetIsMultiSearch(), 1);
    EXPECT_EQ(ej.search->GetSearchType(), 1);
    // GetLangInfo is indexed by language number: English is 1 here, Japanese 2 below, as
    // StrToLangID gives Kanji 3 and Korean 4.
    const CKTSearchLangInfo* english = ej.search->GetLangInfo(1);
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->GetSearchNo(), 2);
    EXPECT_EQ(english->GetSearchInfNo(), 0xFFFF);
    EXPECT_EQ(english->GetSpellChkFlag(), 1); // English defaults to the spelling check
    // The block count matches the card's m_SDSpellCheckBlocks of 3 checked above.
    EXPECT_EQ(english->GetSpllChckBlockAmout(), 3);
    // SearchId01 = 0x105 keeps only its low byte, 0x05.
    EXPECT_EQ(english->GetSearchId(), 0x05);
    EXPECT_EQ(english->GetCodeType(), 1);
    ASSERT_TRUE(ej.rules);
    ASSERT_EQ(ej.rules->GetRuleCount(), 1u);
    EXPECT_EQ(ej.rules->GetRule(0)->m_Codes, u"\xFF20\xFF21");

    const CFakeHost::TDict& multi = host.dicts[1];
    EXPECT_EQ(multi.info.m_FileName, u"none"); // multi-dictionary names stay as written
    ASSERT_TRUE(multi.search);
    // MultiDicts maps to 3, beside SingleDict 1 (as for EJ above), MultiCards 2 and USERDICT 4.
    EXPECT_EQ(multi.search->GetIsMultiSearch(), 3);
    EXPECT_EQ(multi.search->GetSearchType(), 3);
    const CKTSearchLangInfo* japanese = multi.search->GetLangInfo(2);
    ASSERT_NE(japanese, nullptr);
    EXPECT_EQ(japanese->GetSpellChkFlag(), 0);
    ASSERT_NE(japanese->GetSearchDictList(), nullptr);
    ASSERT_EQ(japanese->GetSearchDictList()->GetListCount(), 2u);
    // "EJ, OLD" splits at the comma into two names. OLD is kept in the list although it was not
    // loaded as a dictionary, since DICTLIST took precedence over DICTIONARYINFO.
    EXPECT_EQ(japanese->GetSearchDictList()->GetList(0)->GetNames(), (std::vector<std::u16string>{u"EJ", u"OLD"}));
    // The multi section has no CleanList lines, so no rule set is made for it.
    EXPECT_FALSE(multi.rules);

    // Menus: item i gets default choice value - 1.
    EXPECT_EQ(host.menus, (std::vector<std::pair<int, int>>{{0, 2}, {1, 0}}));
    EXPECT_EQ(host.disabled, 0);
}

// Without a DICTLIST the old list is used, and its Dict001, Dict002 entries fix the load order.
TEST_F(ConfigTest, OldFormatList) {
    ASSERT_EQ(Load(std::u16string(kCard) + u"[DICTIONARYINFO]\r\nDictCount = 2\r\nDict001 = A\r\nDict002 = B\r\n" +
                   Dict(u"A", u"1") + Dict(u"B", u"2")),
              1);
    ASSERT_EQ(host.dicts.size(), 2u);
    EXPECT_EQ(host.dicts[1].info.m_EnglishName, u"B");
}

TEST_F(ConfigTest, FailingSectionEndsTheList) {
    // New format: the dictionaries made so far remain and the list counts as read.
    ASSERT_EQ(Load(std::u16string(kCard) + u"[DICTLIST]\r\nA=1\r\nBAD=1\r\nB=1\r\n" + Dict(u"A", u"1") +
                   u"[BAD]\r\nDictName = x\r\n" + Dict(u"B", u"2")),
              1);
    // [BAD] has only a DictName, so its section fails. A, listed before it, stays loaded; B,
    // listed after it, is never made.
    EXPECT_EQ(host.dicts.size(), 1u);
    // Old format: the list counts as failed.
    host = CFakeHost();
    // In the old format the same failing section makes LoadCard return 0.
    EXPECT_EQ(Load(std::u16string(kCard) + u"[DICTIONARYINFO]\r\nDictCount = 2\r\nDict001 = A\r\nDict002 = BAD\r\n" +
                   Dict(u"A", u"1") + u"[BAD]\r\nDictName = x\r\n"),
              0);
    host = CFakeHost();
    // DictCount = 2 with only a Dict001 entry also fails the old list, even though A itself could
    // be read.
    EXPECT_EQ(Load(std::u16string(kCard) + u"[DICTIONARYINFO]\r\nDictCount = 2\r\nDict001 = A\r\n" + Dict(u"A", u"1")), 0);
}

TEST_F(ConfigTest, SectionNamedAgainIsReadOnce) {
    // A list that names a section again (in any case) makes its dictionary once; the repeat
    // counts as read. A list naming one section thousands of times, whose 60 languages each
    // count 0xFFFE lists, used to keep the connect busy for hours.
    std::u16string big = u"[A]\r\nDictID = 1\r\nDictName = NA\r\nIsMulti = SingleDict\r\n"
                         u"SearchType = NormalSearch\r\nSearchLangCount = 60\r\n";
    for (int n = 1; n <= 60; ++n) {
        // The two-digit language number, e.g. n = 7 gives "07" and n = 60 gives "60".
        const std::u16string two{static_cast<char16_t>(u'0' + n / 10), static_cast<char16_t>(u'0' + n % 10)};
        big.append(u"SearchLangType").append(two).append(u" = KOREAN\r\nSearchDictListCount").append(two);
        // Makes keys such as "SearchDictList0740": language 07, list 40.
        big.append(u" = 65534\r\nSearchDictList").append(two).append(u"40 = A\r\n");
    }
    std::u16string text(kCard);
    text.append(u"[DICTLIST]\r\n");
    // A and a alternate 2000 times. The test expects one dictionary A, which shows that section
    // names match regardless of case.
    for (int i = 0; i < 2000; ++i) text.append(i % 2 == 0 ? u"A = On\r\n" : u"a = On\r\n");
    text.append(u"B = On\r\n").append(big).append(Dict(u"B", u"2"));
    ASSERT_EQ(Load(text), 1);
    ASSERT_EQ(host.dicts.size(), 2u);
    EXPECT_EQ(host.dicts[0].info.m_EnglishName, u"A");
    // All 60 entries name KOREAN, yet the count is 60: each numbered entry counts once.
    EXPECT_EQ(host.dicts[0].search->GetLangCount(), 60u);
    // B comes after the repeats and still loads, so a repeated name neither fails the list nor
    // cuts it short.
    EXPECT_EQ(host.dicts[1].info.m_EnglishName, u"B");

    host = CFakeHost();
    std::u16string old(kCard);
    old.append(u"[DICTIONARYINFO]\r\nDictCount = 3\r\nDict001 = A\r\nDict002 = a\r\nDict003 = B\r\n");
    old.append(Dict(u"A", u"1")).append(Dict(u"B", u"2"));
    ASSERT_EQ(Load(old), 1);
    // In the old format, "a" repeating "A" is likewise made once and does not fail the list.
    EXPECT_EQ(host.dicts.size(), 2u);
}

TEST_F(ConfigTest, EmptyOldListNeedsUserDictionariesOfTheSDCard) {
    const std::u16string text = std::u16string(kCard) + u"[DICTIONARYINFO]\r\nDictCount = 0\r\n";
    // An old list with DictCount 0 fails the load on a host without user dictionaries.
    EXPECT_EQ(Load(text), 0);
    EXPECT_EQ(host.cards.size(), 1u); // the card was made all the same
    host = CFakeHost();
    host.dictCardFromSD = 1;
    // Reading from the SD card is not enough on its own; the card also needs user dictionaries.
    EXPECT_EQ(Load(text), 0);
    host.cardUserDictCnt = 2;
    // The host is not reset here, so the cards from the earlier loads stay in host.cards.
    EXPECT_EQ(Load(text), 1);
    // With the same host flags, a text with no list section at all loads too.
    EXPECT_EQ(Load(kCard), 1); // no list section at all: DictCount defaults to 0
}

struct TCardCase {
    const char* name;
    const char16_t* lines; // CARDINFO body
    // This is also the number of cards the host should hold afterwards, since a card is made only
    // when the load succeeds.
    int result;
};

TEST_F(ConfigTest, CardCases) {
    const TCardCase cases[] = {
        {"complete", u"CardNo = 1\r\nCardName = C\r\nCardVersion = QVGA\r\n", 1},
        {"name missing", u"CardNo = 1\r\nCardVersion = VGA\r\n", 0},
        {"name NoName", u"CardNo = 1\r\nCardName = NoName\r\n", 0},
        {"name noname in other case", u"CardNo = 1\r\nCardName = noname\r\n", 1},
        {"name NoName with comment", u"CardNo = 1\r\nCardName = NoName//x\r\n", 0},
        {"number missing", u"CardName = C\r\n", 0},
        {"number 0xffff", u"CardNo = 0xFFFF\r\nCardName = C\r\n", 0},
        {"number 65535", u"CardNo = 65535\r\nCardName = C\r\n", 0},
        {"number 0", u"CardNo = 0\r\nCardName = C\r\n", 1},
        {"number with sign is not a number", u"CardNo = +1\r\nCardName = C\r\n", 0},
        {"bad hex is not a number", u"CardNo = 0x1G\r\nCardName = C\r\n", 0},
        {"version missing gives 255", u"CardNo = 1\r\nCardName = C\r\n", 1},
    };
    for (const TCardCase& c : cases) {
        SCOPED_TRACE(c.name);
        host = CFakeHost();
        // An empty DICTLIST is appended so the result depends only on the card lines; an empty
        // new-format list still lets the card load.
        EXPECT_EQ(Load(u"[CARDINFO]\r\n" + std::u16string(c.lines) + u"[DICTLIST]\r\n"), c.result);
        EXPECT_EQ(host.cards.size(), static_cast<std::size_t>(c.result));
    }
    host = CFakeHost();
    ASSERT_EQ(Load(u"[CARDINFO]\r\nCardNo = 1\r\nCardName = C\r\n[DICTLIST]\r\n"), 1);
    EXPECT_EQ(host.cards[0].m_CardVersion, 255);
    // Without UserDictIcon the card gets 0xFFFF from the reader, not whatever value the record
    // starts with.
    EXPECT_EQ(host.cards[0].m_UserDictIcon, 0xFFFF); // the reader's default, not the record's
    EXPECT_EQ(host.cards[0].m_FileName[KT_CARD_MULTIIDX], u"MultiIdx.bin"); // without DataPath: as written
    EXPECT_EQ(host.cards[0].m_FileName[KT_CARD_UCKOFONT], u"ucKoFont.bin");
    // Without DataPath the data folder is just the unit's root folder.
    EXPECT_EQ(config->GetCardDataFolder(), u"/e-dict/");
}

TEST_F(ConfigTest, AFailedLoadNamesTheFileAndWhatIsWrongWithIt) {
    // What a damaged configuration file gives: the reason a failed connect is told by.
    const std::u16string list = Dict(u"A", u"0x0101");
    const struct {
        const char* name;
        std::u16string text;
        const char* fault;
    } cases[] = {
        {"a sound file", std::u16string(kCard) + u"[DICTLIST]\r\nA = On\r\n" + list, ""},
        {"first line damaged", u"\x7F" + std::u16string(kCard + 1) + u"[DICTLIST]\r\n",
         "has no [CARDINFO] section"},
        {"no card name", u"[CARDINFO]\r\nCardNo = 1\r\n[DICTLIST]\r\n",
         "names no card (no CardName in [CARDINFO])"},
        {"no card number", u"[CARDINFO]\r\nCardName = C\r\n[DICTLIST]\r\n",
         "has no card number (CardNo in [CARDINFO])"},
        {"no list", kCard, "lists no dictionary that can be read (DICTLIST or DICTIONARYINFO)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = CFakeHost();
        // An empty fault marks the one case expected to load. Every failing case gets the file's
        // path in front of its message.
        EXPECT_EQ(Load(c.text), *c.fault ? 0 : 1);
        EXPECT_EQ(config->GetFault(),
                  *c.fault ? std::string("/e-dict/edData/MI/ProjUnit.bin: ") + c.fault : "");
    }
    // Bytes that do not unscramble to the byte-order mark: no text at all.
    host = CFakeHost();
    // Scramble cuts the text at the same chunk offsets the reader uses, so the reader can
    // unscramble the bytes; only the flipped first byte is wrong.
    Bytes scrambled = Scramble(Utf16(kCard));
    // Flipping every bit of the first byte keeps it from unscrambling to the byte-order mark, so
    // the reader finds no text at all.
    scrambled[0] ^= 0xFF;
    source.files[kUnitProfile] = scrambled;
    config = std::make_unique<CTestConfig>(nullptr, &host, &source);
    EXPECT_EQ(config->LoadCard(1), 0);
    EXPECT_EQ(config->GetFault(), "/e-dict/edData/MI/ProjUnit.bin: holds no configuration text "
                                  "(cut short or damaged at its start)");
    // With no files in the source, the open fails, and the fault differs from that of a file that
    // opens but holds no text.
    source.files.clear();
    config = std::make_unique<CTestConfig>(nullptr, &host, &source);
    EXPECT_EQ(config->LoadCard(1), 0);
    EXPECT_EQ(config->GetFault(), "/e-dict/edData/MI/ProjUnit.bin: cannot be opened");
}

TEST_F(ConfigTest, ADamagedValueIsRecordedWithItsSectionAndKey) {
    // One damaged value of two listed dictionaries: the fault names the file, the section and
    // key and what is wrong, for the dictionary it spoils (0xFFFF when its ID is not known).
    const std::u16string whole = std::u16string(kCard) + u"[DICTLIST]\r\nA = On\r\nB = On\r\n" +
                                 Dict(u"A", u"0x0101") + Dict(u"B", u"0x0102");
    // Replaces the first match only. Because A comes first, each damage below hits section A, and
    // "[A]" matches A's header and not "A = On" in the list.
    auto damaged = [&](std::u16string_view from, std::u16string_view to) {
        std::u16string text = whole;
        return text.replace(text.find(from), from.size(), to);
    };
    const std::string file = "/e-dict/edData/MI/ProjUnit.bin: ";
    const struct {
        const char* name;
        std::u16string text;
        std::size_t dicts;
        std::vector<std::pair<WORD, std::string>> faults;
    } cases[] = {
        {"undamaged", whole, 2, {}},
        {"search kind",
         damaged(u"NormalSearch", u"NormXlSearch"),
         2,
         {{0x0101, file + "[A] SearchType: \"NormXlSearch\" is not a kind of search"}}},
        {"language",
         damaged(u"ENGLISH", u"ENGLXSH"),
         2,
         {{0x0101, file + "[A] SearchLangType01: \"ENGLXSH\" is not a language"}}},
        {"kind of dictionary",
         damaged(u"SingleDict", u"SingleDXct"),
         0,
         {{0x0101, file + "[A] IsMulti: \"SingleDXct\" is not a kind of dictionary"},
          {0xFFFF, file + "[DICTLIST] A: its section cannot be read, so the dictionaries listed "
                          "after it are left out"}}},
        {"dictionary ID",
         damaged(u"0x0101", u"0x01X1"),
         0,
         {{0xFFFF, file + "[A] DictID: missing or not a number"},
          {0xFFFF, file + "[DICTLIST] A: its section cannot be read, so the dictionaries listed "
                          "after it are left out"}}},
        {"no section",
         damaged(u"[A]", u"[X]"),
         0,
         {{0xFFFF, file + "[DICTLIST] A: names a section the file does not hold"},
          {0xFFFF, file + "[DICTLIST] A: its section cannot be read, so the dictionaries listed "
                          "after it are left out"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = CFakeHost();
        // The list section is there, so LoadCard returns 1 even when no dictionary loads.
        EXPECT_EQ(Load(c.text), 1); // the list is there, so the card loads
        EXPECT_EQ(host.dicts.size(), c.dicts);
        // Each fault is paired with the ID of the dictionary it spoils, in the order it was
        // recorded.
        EXPECT_EQ(config->GetValueFaults(), c.faults);
    }
}

TEST_F(ConfigTest, MissingConfigurationFileDisablesTheCard) {
    config = std::make_unique<CTestConfig>(nullptr, &host, &source);
    // The source holds no file, so the load fails and the card is disabled.
    EXPECT_EQ(config->LoadCard(1), 0);
    EXPECT_EQ(host.disabled, 1);
    EXPECT_TRUE(host.cards.empty());
    host.dictCardFromSD = 1;
    host.cardUserDictCnt = 1;
    CTestConfig second(nullptr, &host, &source);
    EXPECT_EQ(second.LoadCard(1), 0);
    // The disable count stays at 1, so this second failed load on a host with SD user dictionaries
    // does not disable the card again.
    EXPECT_EQ(host.disabled, 1); // a card with user dictionaries stays enabled
    // No handle is left open after either failed load.
    EXPECT_EQ(source.OpenCount(), 0u);
}

TEST_F(ConfigTest, OnlyTheUnitsOwnConfigurationLoadsByType) {
    config = std::make_unique<CTestConfig>(nullptr, &host, &source);
    // Types 2 and 3 return 0 before any file is opened.
    EXPECT_EQ(config->LoadCard(2), 0);
    EXPECT_EQ(config->LoadCard(3), 0);
    EXPECT_EQ(source.opens, 0);
}

TEST_F(ConfigTest, ValueReaders) {
    ASSERT_EQ(Load(std::u16string(kCard) +
                   u"[DICTLIST]\r\n[V]\r\nc = \t\x3000 text \x3000//comment\r\nhex = 0X1f\r\nbig = 70000\r\nneg = -1\r\n"
                   u"x = 0x\r\nl = 1, 0x20\xFF0C 3 ,\r\nblank = , \xFF0C , \r\nzero = 5, 0, 6\r\n"),
              1);
    WCHAR out[CKTConfig::kValueUnits];
    // The leading tab is skipped and the comment after the ideographic space is cut, and the trim
    // then leaves "text", 4 units.
    EXPECT_EQ(config->KTGetPrivateProfileString(u"V", u"c", u"d", out, CKTConfig::kValueUnits), 4u);
    EXPECT_EQ(std::u16string(out), u"text");
    // The default goes through the same comment cut and trim, so "  dflt // c" gives "dflt".
    EXPECT_EQ(config->KTGetPrivateProfileString(u"V", u"missing", u"  dflt // c", out, CKTConfig::kValueUnits), 4u);
    EXPECT_EQ(std::u16string(out), u"dflt");
    // The buffer takes "\x3000 te" before the comment cut and the trim.
    EXPECT_EQ(config->KTGetPrivateProfileString(u"V", u"c", u"d", out, 5), 2u);
    struct {
        const char16_t* key;
        const char16_t* def;
        WORD expected;
    } const numbers[] = {
        {u"hex", u"0", 0x1F},   {u"big", u"0", 70000 & 0xFFFF}, {u"neg", u"7", 7}, {u"x", u"0x3", 3},
        {u"c", u"0xffff", 0xFFFF}, {u"missing", u"42", 42},
    };
    for (const auto& n : numbers) {
        WORD value = 0;
        config->ReadOneItemToWord(u"V", n.key, n.def, &value);
        EXPECT_EQ(value, n.expected) << std::string(n.key, n.key + std::char_traits<char16_t>::length(n.key));
    }
    // Items split at both the ASCII comma and the full-width comma U+FF0C; blanks around items and
    // an empty last item are skipped.
    EXPECT_EQ(CTestConfig::WStrToWordStr(u"1, 0x20\xFF0C 3 ,"), u"\x0001\x0020\x0003");
    EXPECT_EQ(CTestConfig::WStrToWordStr(u", \xFF0C , "), u"");
    EXPECT_EQ(CTestConfig::WStrToWordStr(u"5, 0, 6"), u"\x0005"); // the array ends at a 0 code
    EXPECT_EQ(CTestConfig::WStrToWordStr(u"-1"), std::u16string(1, static_cast<char16_t>(451)));
}

TEST(ConfigStatic, ConfigFolders) {
    struct {
        int type, user, sdUser;
        const char16_t* expected;
    } const cases[] = {
        {1, 0, 0, u"/e-dict/"},          {2, 0, 0, u""},           {3, 0, 0, u""},
        {1, 1, 0, u"/mnt/sdcard/User/"}, {2, 1, 1, u"/mnt/extsd/User/"}, {2, 1, 0, u"/mnt/extsd/"},
        {3, 1, 0, u""},
    };
    for (const auto& c : cases) {
        // The buffer starts with '#', so an empty expected result proves the function wrote the
        // terminator itself.
        WCHAR out[260] = {u'#'};
        // Type 1 gives the unit's folder, or the internal SD card's User folder when the user flag
        // is set. Type 2 gives nothing unless the user flag is set, and then the external SD card,
        // under User when sdUser is set. Type 3 always gives an empty path.
        const DWORD n = CKTConfig::KTGetConfigFilePath(c.type, out, 260, c.user, c.sdUser);
        EXPECT_EQ(std::u16string(out), c.expected);
        EXPECT_EQ(n, std::char_traits<char16_t>::length(c.expected));
    }
    WCHAR small[4];
    // With 4 units, the path is cut to 3 plus the terminator, and the return value counts only the
    // units written.
    EXPECT_EQ(CKTConfig::KTGetConfigFilePath(1, small, 4, 0, 0), 3u);
    EXPECT_EQ(std::u16string(small), u"/e-");
}

TEST(ConfigStatic, Keywords) {
    EXPECT_EQ(CKTConfig::StrToVersionNo(u"qvga"), 1);
    EXPECT_EQ(CKTConfig::StrToVersionNo(u"VGA"), 2);
    EXPECT_EQ(CKTConfig::StrToVersionNo(u"SVGA"), 255);
    EXPECT_EQ(CKTConfig::StrToLangID(u"Korean"), 4);
    EXPECT_EQ(CKTConfig::StrToLangID(u"kanji"), 3);
    EXPECT_EQ(CKTConfig::StrToRemovedType(u"removedbetweens"), 2);
    EXPECT_EQ(CKTConfig::StrToRemovedType(u"RemovedCode"), 0);
    EXPECT_EQ(CKTConfig::StrToSearchType(u"RecordSearch"), 6);
    EXPECT_EQ(CKTConfig::StrToSearchType(u"JapExampleSearch"), 4);
    // Unknown or empty keywords give 255, the same value as the version default seen in CardCases.
    EXPECT_EQ(CKTConfig::StrToSearchType(u""), 255);
    EXPECT_EQ(CKTConfig::StrToMultiType(u"USERDICT"), 4);
    EXPECT_EQ(CKTConfig::StrToMultiType(u"MultiCards"), 2);
    // A null keyword also gives 255 rather than failing.
    EXPECT_EQ(CKTConfig::StrToMultiType(nullptr), 255);
}

TEST_F(ConfigTest, UserCardAndUserDictionaries) {
    config = std::make_unique<CTestConfig>(nullptr, &host, &source);
    EXPECT_EQ(config->CreateUserCard(7), 1);
    ASSERT_EQ(host.cards.size(), 1u);
    // A user card is type 3 with VGA version 2, whatever number is passed.
    EXPECT_EQ(host.cards[0].m_CardType, 3);
    EXPECT_EQ(host.cards[0].m_CardVersion, 2);
    EXPECT_EQ(config->LoadUserDictionary(), 1);
    EXPECT_EQ(host.userListLoads, (std::vector<std::u16string>{u"/data/data/com.malvorin.dict/QM27User.bin"}));
    // Once the host refuses cards, CreateUserCard returns 0.
    host.refuseCards = true;
    EXPECT_EQ(config->CreateUserCard(3), 0);
}

// ---- card libraries ----

namespace {

class ConfigLibraryTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // The folder name includes the test's name, so each test gets its own folder and its own
        // libCardX.so.
        m_dir = std::filesystem::temp_directory_path() /
                ("vardelin-plugins-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(m_dir);
        // A one-byte file is enough, since the tests only check that a file exists under the name
        // the loader would take.
        std::ofstream(m_dir / "libCardX.so") << "x";
        host.pluginFolder = m_dir.string();
    }
    // The folder is removed after each test so no file is left behind for a later run.
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

} // namespace

TEST_F(ConfigLibraryTest, CardLibraryFromThePluginFolder) {
    // "CardX.Dll" is the shared object "libCardX.so" of the plug-in folder, the file the loader takes.
    ASSERT_EQ(Load(std::u16string(kCard) + u"CustomCardDLL = CardX.Dll\r\n[DICTLIST]\r\n"), 1);
    EXPECT_EQ(host.cardLibraries, (std::vector<std::u16string>{u"CardX.Dll"})); // the name as written
    EXPECT_TRUE(host.errors.empty());
    std::u16string resolved;
    EXPECT_EQ(config->CheckDllFile(u"CardX", resolved), 1); // no extension maps to the same file
    // The resolved path is the plug-in folder plus the name as given, without a "lib" prefix or
    // ".so" suffix.
    EXPECT_EQ(resolved, m_dir.u16string() + u"/CardX");
}

TEST_F(ConfigLibraryTest, MissingOrPathLibraryFailsTheCardWithAMessage) {
    // A missing file, any path part, a name already in "lib...so" form, a leading dot and a blank
    // each make the card fail.
    const char16_t* names[] = {u"Missing.Dll", u"../CardX.Dll", u"/tmp/CardX.Dll", u"sub\\CardX.Dll",
                               u"libCardX.so", // present under that name, but it would load "liblibCardX.so.so"
                               u".CardX.Dll",  u"Card X.Dll"};
    for (const char16_t* name : names) {
        host = CFakeHost();
        host.pluginFolder = m_dir.string();
        EXPECT_EQ(Load(std::u16string(kCard) + u"CustomCardDLL = " + name + u"\r\n[DICTLIST]\r\n"), 0);
        EXPECT_TRUE(host.cards.empty());
        // Each refused name gives exactly one message and no card.
        EXPECT_EQ(host.errors, (std::vector<std::u16string>{u"Cannot open file " + std::u16string(name) + u"\n"}));
    }
}

TEST_F(ConfigLibraryTest, SDCardLibraryIsNeverCopied) {
    // The SD card's configuration is stored under the folder passed to LoadCardFrom, with
    // ProjCard.bin in place of the unit's ProjUnit.bin.
    source.files[u"/mnt/extsd/edData/MI/ProjCard.bin"] = Utf16(std::u16string(kCard) + u"[DICTLIST]\r\n");
    CTestConfig sd(nullptr, &host, &source);
    ASSERT_EQ(sd.LoadCardFrom(2, u"/mnt/extsd/"), 1);
    // resolved starts non-empty so the test can show that a refusal clears it.
    std::u16string resolved = u"x";
    EXPECT_EQ(sd.CheckDllFile(u"libCardX.so", resolved), 0);
    EXPECT_TRUE(resolved.empty());
    // On the SD card the library is never copied, even though the plug-in folder holds the file;
    // one error message naming the file is posted.
    EXPECT_EQ(host.errors, (std::vector<std::u16string>{u"libCardX.soファイルを生成できませんでした。"}));
    host.softException = 1;
    EXPECT_EQ(sd.CheckDllFile(u"libCardX.so", resolved), 0);
    // With softException set, the refusal still returns 0 but posts no further message.
    EXPECT_EQ(host.errors.size(), 1u); // no message once the unit is lost
}
