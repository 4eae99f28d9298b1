// Built data files read back through the block cache over an in-memory
// unit: every line of a 500-entry source in each entry address scheme, in
// any order, with patches, web addresses and pictures.
#include "DataFileRoundTrip.h"
#include "DataFileTestSupport.h"

#include <gtest/gtest.h>

class DataFileRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(DataFileRoundTrip, EveryLineDecodesBack) {
    auto src = roundtrip::MakeSource(500, 1234);
    src.bScheme = static_cast<std::uint8_t>(GetParam());
    tools::dictbuild::ByteVector file;
    std::string error;
    ASSERT_TRUE(tools::dictbuild::BuildDictFile(src, file, error)) << error;
    CDataFileHost host(64); // a small pool: blocks are replaced while the entries are walked
    const WORD no = host.Add("rt.dat", Bytes(file.begin(), file.end()), 0x101);
    host.Open();
    roundtrip::CheckDecodesBack(host.decoder, host.mng, no, src, 99 + GetParam());
    // The entry table's scheme is the one asked for.
    EXPECT_EQ(host.decoder->GetTextDecodeInfo(no)->bScheme, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Schemes, DataFileRoundTrip, ::testing::Values(0, 1, 2));
