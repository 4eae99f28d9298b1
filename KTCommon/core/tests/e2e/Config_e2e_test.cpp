// The unit configuration end to end: a configuration written by the tools'
// writer is served by the unit emulator and read by CKTConfig through the
// engine's unit-file object and the real transport into the card, the
// mini-menu defaults and the dictionary descriptions with their search
// configurations and clean-list rules.
#include "unit_fixture.h"

#include "ConfigFakeHost.h"
#include "KTCommon/DictIcon.h"
#include "tools/ConfigWriter.h"

namespace {

class ConfigE2ETest : public UnitE2ETest {
protected:
    void SetUp() override {
        UnitE2ETest::SetUp();
        CDictIconTable::GetInstance().Clear();
        fs::create_directories(m_root / "e-dict/edData/MI");
    }

    void PutConfig(const std::string& description) {
        const tools::ByteVector bytes = tools::BuildUnitConfig(description);
        std::ofstream(m_root / "e-dict/edData/MI/ProjUnit.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    /// LoadCard(1) of a fresh configuration reader; the unit is connected on the first call
    /// and serves the image as it is at each call.
    int LoadCard() {
        if (!server) {
            StartUnit();
            EXPECT_EQ(project->ConnectUSB("QM27", 1), 1);
        }
        CKTConfig config(project, &host);
        return config.LoadCard(1);
    }

    cfgtest::CFakeHost host;
};

constexpr const char* kCard =
    "[CARDINFO]\n"
    "CardNo = 0x0201\n"
    "CardName = 単語カード   // shown in the dictionary list\n"
    "CardVersion = VGA\n"
    "DataPath = Data\n"
    "S3StdFntMapNo = 0x10\n";

/// A dictionary section with one language and a clean-list rule; `pad` long lines make the file large.
std::string Dict(const std::string& name, int id, int pad) {
    std::string s = "[" + name + "]\nDictID = " + std::to_string(id) + "\nDictName = " + name +
                    " 辞典\nIsMulti = SingleDict\nSearchType = NormalSearch\nFileName = " + name +
                    ".bin\nDictIcon = \"" + name + "\"\nSearchLangCount = 1\nSearchLangType01 = ENGLISH\n"
                    "CleanListStringCount = 1\nCleanListRuleLang01 = ENGLISH\nCleanListRuleSearch01 = NormalSearch\n"
                    "CleanListRuleType01 = RemovedCode\nCleanListRuleDefined01 = 0xFF10\n";
    for (int i = 0; i < pad; ++i) s += "Note" + std::to_string(i) + " = " + std::string(200, 'n') + "\n";
    return s;
}

} // namespace

TEST_F(ConfigE2ETest, ConfigurationOfSeveralChunksLoadsIntoTheModel) {
    std::string description = kCard;
    description += "[MINIMENUINFO]\nMenuCount = 2\nMenuSel01 = 2\nMenuSel02 = 1\n";
    description += "[DICTLIST]\nEJ = On\nJE = On\nOLD = Off\n";
    description += "[DICTIONARYINFO]\nDictCount = 1\nDict001 = OLD\n";
    description += Dict("EJ", 0x11, 80) + Dict("JE", 0x12, 80) + Dict("OLD", 0x13, 0);
    ASSERT_GT(tools::ConfigChunkOffsets(tools::ConfigPlainBytes(tools::ConfigTextFromUtf8(description))).size(), 2u);
    PutConfig(description);

    ASSERT_EQ(LoadCard(), 1);
    ASSERT_EQ(host.cards.size(), 1u);
    EXPECT_EQ(host.cards[0].m_CardNo, 0x0201);
    EXPECT_EQ(host.cards[0].m_CardName, u"単語カード");
    EXPECT_EQ(host.cards[0].m_CardVersion, 2);
    EXPECT_EQ(host.cards[0].m_MapNo[KT_CARD_S3STDFNT], 0x10);
    EXPECT_EQ(host.cards[0].m_FileName[KT_CARD_UCFONT], u"/e-dict/Data/UCFont.bin");
    EXPECT_EQ(host.menus, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}}));

    ASSERT_EQ(host.dicts.size(), 2u); // DICTLIST, not DICTIONARYINFO; OLD is off
    const auto& ej = host.dicts[0];
    EXPECT_EQ(ej.info.m_DictID, 0x11);
    EXPECT_EQ(ej.info.m_DictName, u"EJ 辞典");
    EXPECT_EQ(ej.info.m_FileName, u"/e-dict/Data/EJ.bin");
    EXPECT_EQ(std::u16string(CDictIconTable::GetInstance().FindLabel(ej.info.m_DictIcon)), u"EJ");
    ASSERT_TRUE(ej.search && ej.rules);
    EXPECT_EQ(ej.search->GetSpellChkFlag(1), 1);
    EXPECT_EQ(ej.rules->GetRule(0)->m_Codes, u"\xFF10");
    EXPECT_EQ(host.dicts[1].info.m_DictName, u"JE 辞典");
    EXPECT_EQ(host.disabled, 0);
}

TEST_F(ConfigE2ETest, CardCases) {
    PutConfig("[CARDINFO]\nCardNo = 1\nCardName = NoName\n[DICTLIST]\n");
    EXPECT_EQ(LoadCard(), 0);
    PutConfig("[CARDINFO]\nCardName = C\n[DICTLIST]\n");
    EXPECT_EQ(LoadCard(), 0);
    PutConfig("[CARDINFO]\nCardNo = 1\nCardName = C\n[DICTLIST]\n");
    EXPECT_EQ(LoadCard(), 1);
    ASSERT_EQ(host.cards.size(), 1u);
    EXPECT_EQ(host.cards[0].m_FileName[KT_CARD_UCFONT], u"UCFont.bin"); // no DataPath: as written
    EXPECT_EQ(host.disabled, 0);
}

TEST_F(ConfigE2ETest, MissingConfigurationFile) {
    EXPECT_EQ(LoadCard(), 0);
    EXPECT_EQ(host.disabled, 1);
    EXPECT_TRUE(host.cards.empty());
}
