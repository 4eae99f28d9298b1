// Deterministic garbage input for the outline font reader (the fuzz target's
// entry, run by CI with gcc): damaged copies of built fonts, cut files and
// random bytes must give an error or a fallback, never a crash or a hang.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "EngineFixture.h"
#include "FontLibFuzzEntry.h"
#include "OutlineFuzzEntry.h"

using namespace enginetest;
using namespace ofmt;

namespace {

std::vector<tools::ByteVector> Seeds() {
    tools::TFaceSpec full = SimpleFace(0);
    for (int id = 0; id < kTableCount; ++id) {
        tools::ByteVector t = tools::TableBytes(kTables[id].tag, 96);
        if (id == kTblKJHT)
            tools::Put32(t, kKjhtVersion, kKjhtVersionValue);
        if (id == kTblGDHT)
            tools::Put32(t, kGdhtVersion, 1);
        tools::Put32(t, 16, 3);
        tools::Put32(t, 20, 16);
        full.tables.emplace_back(kTables[id].tag, t);
    }
    full.hasOutlineTable = true;
    full.outlines.push_back({{{{0, 0, true}, {100, 0, true}, {50, 80, false}}}});
    tools::TFaceSpec second = SimpleFace(1);
    second.codePage = 1252;
    second.companion = 0;
    // A face of outline records of every kind, with composites, glyphs and a map.
    tools::TFaceSpec records;
    records.faceId = 3;
    records.hasOutlineTable = true;
    records.outlines = {{{{{0, 0, true}, {200, 0, true}, {100, 90, false}, {0, 200, true}}}},
                        {{{{20, 20, true}, {240, 20, true}, {240, 240, true}}}}};
    tools::RecodeOutlines(&records, tools::TRecordKind::CompactPadded);
    records.records.push_back({tools::EncodeSegmentRecord(records.outlines[1]), 0});
    records.records.push_back({tools::EncodePointRecord(records.outlines[0]), 0});
    records.records.push_back(
        {tools::EncodeCompositeRecord({{0, false, 0, 0}, {1, true, 300, -200}}), 0});
    std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
    for (std::uint32_t i = 0; i < 5; ++i) {
        records.glyphs.push_back(std::vector<tools::TComponentRef>{{i + 1, 0, 0}});
        map.emplace_back(0x41 + i, std::uint16_t(i));
    }
    records.glyphs.push_back(std::vector<tools::TComponentRef>{{1, 0, 0}, {3, 0, 0}});
    map.emplace_back(0x3042, std::uint16_t(5));
    records.charMap = tools::SegmentCharMap(map);
    // The per-glyph tables of the glyph driver, and glyphs stored as parts.
    std::ifstream in(OUTLINE_TABLES_DESC);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<tools::TFaceSpec> tables;
    std::string error;
    EXPECT_TRUE(tools::ParseOutlineDescription(text.str(), &tables, &error)) << error;
    return {Build({full, second}), Build({SimpleFace(2)}), Build({records}), Build(tables)};
}

TEST(OutlineFontGarbage, DamagedCutAndRandomFontsAreRefusedSafely) {
    std::mt19937 random(4121);
    int opened = 0;
    for (const tools::ByteVector& seed : Seeds()) {
        FuzzOutlineFont(seed.data(), seed.size());
        for (int round = 0; round < 150; ++round) {
            tools::ByteVector bytes = seed;
            const int changes = 1 + int(random() % 12);
            for (int k = 0; k < changes; ++k) {
                const std::size_t at = random() % bytes.size();
                switch (random() % 4) {
                case 0:
                    bytes[at] = std::uint8_t(random());
                    break;
                case 1:
                    bytes[at] = 0xFF;
                    break;
                case 2: // a 32-bit field set to a large or "absent" value
                    for (int b = 0; b < 4 && at + b < bytes.size(); ++b)
                        bytes[at + b] = 0xFF;
                    break;
                default:
                    bytes[at] = 0;
                    break;
                }
            }
            FuzzOutlineFont(bytes.data(), bytes.size());
            ++opened;
        }
        for (std::size_t cut : {std::size_t(4), std::size_t(64), std::size_t(190), seed.size() / 2,
                                seed.size() - 1}) {
            FuzzOutlineFont(seed.data(), std::min(cut, seed.size()));
        }
    }
    for (int round = 0; round < 50; ++round) {
        tools::ByteVector bytes(64 + random() % 4096);
        for (auto& b : bytes)
            b = std::uint8_t(random());
        bytes[0] = 0xAA;
        bytes[1] = 0x55;
        FuzzOutlineFont(bytes.data(), bytes.size());
    }
    EXPECT_EQ(opened, 600);
    // Hinting programs: random opcodes of the subset and random bytes.
    static const std::uint8_t kOps[] = {0x00, 0x01, 0x10, 0x11, 0x12, 0x18, 0x19, 0x2B, 0x2E, 0x2F,
                                        0x30, 0x31, 0x32, 0x33, 0x3E, 0x3F, 0x40, 0x41, 0x5D, 0x5E,
                                        0x5F, 0xB0, 0xB3, 0xB8, 0xC4, 0xDF, 0xE0, 0xFF};
    for (int round = 0; round < 400; ++round) {
        tools::ByteVector program(1 + random() % 200);
        for (std::size_t i = 0; i < program.size(); ++i)
            program[i] =
                (random() % 3 == 0) ? kOps[random() % sizeof kOps] : std::uint8_t(random() % 12);
        FuzzOutlineRecords(program.data(), program.size());
    }
}

TEST(OutlineFontGarbage, TheWrapperOverDamagedUnitFontsStaysSafe) {
    // The wrapper fuzz target's pass over damaged copies of the unit-font fixture, each with a
    // control trailer of its own (sizes, mode, style and code of the second selection).
    std::ifstream in(UNIT_TABLES_DESC);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<tools::TFaceSpec> faces;
    std::string error;
    ASSERT_TRUE(tools::ParseOutlineDescription(text.str(), &faces, &error)) << error;
    const tools::ByteVector seed = Build(faces);
    std::mt19937 random(81);
    for (int round = 0; round < 60; ++round) {
        tools::ByteVector bytes = seed;
        for (int k = 0; k < 4; ++k)
            bytes.push_back(std::uint8_t(random()));
        const int changes = round == 0 ? 0 : 1 + int(random() % 8);
        for (int k = 0; k < changes; ++k)
            bytes[random() % seed.size()] = std::uint8_t(random() % 3 == 0 ? 0xFF : random());
        FuzzFontLib(bytes.data(), bytes.size());
    }
}

} // namespace
