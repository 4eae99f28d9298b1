// Built data files served by the unit emulator program (vardelin-unit, run as
// a process) and read through the real transport and the engine root's own
// block cache: the same 500-entry source in all three entry address schemes,
// three files at once, lines asked in a shuffled order across the files.
#include "DataFileRoundTrip.h"
#include "UnitProgramFixture.h"

#include <gtest/gtest.h>

TEST_F(DataFileUnit, EveryLineOfEverySchemeThroughTheUnit) {
    auto src = roundtrip::MakeSource(500, 777);
    for (int scheme = 0; scheme < 3; ++scheme) {
        src.bScheme = static_cast<std::uint8_t>(scheme);
        tools::dictbuild::ByteVector file;
        std::string error;
        ASSERT_TRUE(tools::dictbuild::BuildDictFile(src, file, error)) << error;
        std::ofstream(m_temp / "image/e-dict" / ("dict" + std::to_string(scheme) + ".dat"),
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }
    StartUnit();
    ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);

    // Registered in the engine root's cache as the dictionaries will register them.
    CKTFileCache* cache = project->GetFileCacheApp();
    WORD numbers[3];
    for (int scheme = 0; scheme < 3; ++scheme) {
        TKTFileInfo info;
        info.m_wFileID = static_cast<WORD>(0x200 + scheme);
        info.m_wAttr = 0x2;
        const std::string name = "/e-dict/dict" + std::to_string(scheme) + ".dat";
        info.m_strFileName.assign(name.begin(), name.end());
        numbers[scheme] = cache->AddOneDictFile(&info);
        ASSERT_NE(numbers[scheme], 0xFFFF);
    }
    cache->InitialObject();
    CKTProjectTestAccess::FileTotal(project) = cache->GetFileTotal();
    CKTDecodeDict* dec = project->GetDecodeDict();
    dec->ResetObject();
    for (int scheme = 0; scheme < 3; ++scheme) {
        src.bScheme = static_cast<std::uint8_t>(scheme);
        roundtrip::CheckDecodesBack(dec, project->GetDataMng(), numbers[scheme], src, 31 + scheme);
        EXPECT_EQ(dec->GetTextDecodeInfo(numbers[scheme])->bScheme, scheme);
    }
    // The same lines asked alternately from the three files decode alike.
    for (DWORD e = 0; e < 500; e += 7) {
        for (WORD l = 0; l < src.entries[e].lines.size(); ++l) {
            WORD a[512], b[512], c[512];
            const WORD ta = dec->GetAbsLine(numbers[0], e, l, a);
            const WORD tb = dec->GetAbsLine(numbers[1], e, l, b);
            const WORD tc = dec->GetAbsLine(numbers[2], e, l, c);
            EXPECT_EQ(ta, tb);
            EXPECT_EQ(tb, tc);
            EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(a)),
                      std::u16string(reinterpret_cast<char16_t*>(c)));
        }
    }
    EXPECT_FALSE(project->GetSoftExceptionState());
}
