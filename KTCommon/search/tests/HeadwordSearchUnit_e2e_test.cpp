// The headword search over dictionaries served by the unit emulator program
// (vardelin-unit) through the real transport and the engine root's own block
// cache: a Latin dictionary of 2,000 headwords and a kana one, searched for
// prefixes and wildcard patterns, paged forward and back, against the
// brute-force filter of their words in index order.
#include "HeadwordSearchSupport.h"
#include "UnitProgramFixture.h"
#include "tools/DictBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace hwsearch;

class HeadwordSearchUnit : public DataFileUnit {
protected:
    /// Writes a data file holding a little entry text and the index of `words` into the image.
    void WriteDictionary(const std::string& name, const std::vector<std::string>& words, bool kana,
                         TBuiltIndex& built) {
        std::vector<std::uint8_t> container;
        ASSERT_TRUE(BuildSearchIndex(words, SearchShape(kana), built, container));
        tools::dictbuild::CDictFileBuilder builder(tools::dictbuild::SampleSource(4, 5));
        builder.SetItem(6, container);
        tools::dictbuild::ByteVector file;
        std::string error;
        ASSERT_TRUE(builder.Build(file, error)) << error;
        std::ofstream(m_temp / "image/e-dict" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }
    /// Registers a unit file in the engine root's cache as a dictionary registers its file.
    void Register(WORD id, const std::string& name) {
        TKTFileInfo info;
        info.m_wFileID = id;
        info.m_wAttr = 0x2;
        const std::string path = "/e-dict/" + name;
        info.m_strFileName.assign(path.begin(), path.end());
        ASSERT_NE(project->GetFileCacheApp()->AddOneDictFile(&info), 0xFFFF);
    }
};

TEST_F(HeadwordSearchUnit, PrefixesAndPatternsThroughTheUnit) {
    const std::vector<std::string> latin = LatinHeadwords();
    const std::vector<std::string> kana = KanaHeadwords();
    TBuiltIndex latinIndex, kanaIndex;
    WriteDictionary("latin.dat", latin, false, latinIndex);
    WriteDictionary("kana.dat", kana, true, kanaIndex);
    StartUnit();
    ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
    constexpr WORD kLatinID = 0x0201, kKanaID = 0x0202;
    Register(kLatinID, "latin.dat");
    Register(kKanaID, "kana.dat");
    project->GetFileCacheApp()->InitialObject();
    CKTProjectTestAccess::FileTotal(project) = project->GetFileCacheApp()->GetFileTotal();

    CKTNormalSearch search(project);
    for (const char* input : {"AB", "A?C", "AB*", "*ING", "*AB*", "???"})
        CheckSearch(search, latinIndex, kLatinID, 1, input, Expected(latinIndex, input, false));
    std::vector<DWORD> ing;
    for (DWORD s = 0; s < latinIndex.words.size(); ++s) {
        const std::string& w = latinIndex.words[s];
        if (w.size() >= 3 && w.compare(w.size() - 3, 3, "ING") == 0)
            ing.push_back(s);
    }
    CheckSearch(search, latinIndex, kLatinID, 1, "ING", ing, 20);
    for (std::size_t i = 0; i < kana.size(); i += 97) {
        const std::string& w = kana[i];
        for (const std::string& in : {w.substr(0, 2), w.substr(0, 2).append("*"),
                                      std::string("*").append(w.substr(w.size() - 2))})
            CheckSearch(search, kanaIndex, kKanaID, 4, in, Expected(kanaIndex, in, true));
    }
    EXPECT_FALSE(project->GetSoftExceptionState());
}

} // namespace
