// A large generated dictionary source and the check that a built data file
// decodes back to it, shared by the in-memory round trip and the run against
// the unit emulator.
//
// The source has entries of 0 to 12 lines (and one over 500 codes), tag
// codes below and above 14 spread over four word libraries, text with Latin
// words, digits, punctuation and Japanese characters, patches inside and past
// their entries' lines, web addresses and 1-bit pictures.
#pragma once

#include "KTCommon/DataMng.h"
#include "KTCommon/KTDecodeDict.h"
#include "tools/DictBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace roundtrip {

using tools::dictbuild::TDictSource;

inline TDictSource MakeSource(int entries, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto below = [&rng](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    static const char16_t* const kSyllables[] = {u"ka",  u"ro",  u"min", u"tel",  u"a",  u"s",
                                                 u"ver", u"dal", u"ine", u"or",   u"qu", u"th",
                                                 u"辞",  u"書",  u"の",  u"言葉", u"ア", u"ン"};
    static const char16_t* const kGlue[] = {u" ",  u" ",  u" ", u", ", u". ", u"; ",
                                            u" (", u") ", u"-", u"・", u"、"};
    static const WORD kTags[] = {0, 1, 2, 3, 5, 13, 14, 15, 27, 28, 31, 40, 120, 299, 300, 1000};
    TDictSource src;
    src.bWordsPerGroup = 12;
    src.tagLibrary = {{5, 2}, {13, 2}, {14, 3}, {27, 3}, {31, 3}, {40, 4}, {299, 4}};
    auto text = [&](std::size_t maxUnits) {
        std::u16string s;
        const std::size_t words = 1 + below(12);
        for (std::size_t w = 0; w < words; ++w) {
            const std::size_t parts = 1 + below(3);
            for (std::size_t p = 0; p < parts; ++p)
                s += kSyllables[below(std::size(kSyllables))];
            if (below(5) == 0)
                s += std::u16string(1, static_cast<char16_t>(u'0' + below(10)));
            s += kGlue[below(std::size(kGlue))];
        }
        if (s.size() > maxUnits)
            s.resize(maxUnits);
        return s;
    };
    for (int e = 0; e < entries; ++e) {
        tools::dictbuild::TSourceEntry entry;
        const std::uint32_t lines = e % 37 == 5 ? 0 : below(13);
        for (std::uint32_t l = 0; l < lines; ++l)
            entry.lines.push_back({kTags[below(std::size(kTags))], text(300)});
        src.entries.push_back(std::move(entry));
    }
    // One line of 510 codes (the most a line holds) and an empty one.
    std::u16string longest;
    while (longest.size() < 510)
        longest += text(510 - longest.size());
    src.entries[7].lines = {{31, longest}, {0, u""}, {14, u"end"}};
    for (int i = 0; i < 20; ++i) {
        tools::dictbuild::TSourcePatch patch;
        patch.dwEntry = below(static_cast<std::uint32_t>(entries));
        const std::size_t count = src.entries[patch.dwEntry].lines.size();
        patch.wLine = static_cast<WORD>(i % 4 == 0 ? count + below(3) : below(count + 1));
        patch.line = {kTags[below(std::size(kTags))], u"patched " + text(100)};
        src.patches.push_back(std::move(patch));
    }
    for (int i = 0; i < 10; ++i)
        src.urls.push_back(u"https://example.org/d/" + std::u16string(1, u'a' + i) + u"?q=" +
                           text(20));
    src.urls.push_back(u"");
    for (auto [w, h] : {std::pair{37, 23}, std::pair{8, 1}, std::pair{200, 64}}) {
        tools::dictbuild::TSourcePicture pic;
        pic.wWidth = static_cast<WORD>(w);
        pic.wHeight = static_cast<WORD>(h);
        const std::size_t rowBytes = (w + 7) / 8;
        pic.rows.assign(rowBytes * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x / 5 + y / 3) % 3 == 0 || below(17) == 0)
                    pic.rows[y * rowBytes + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        src.pictures.push_back(std::move(pic));
    }
    return src;
}

/// Decodes every line of every entry in a shuffled order (and the patched lines past an
/// entry's end) and compares it with the source; a patch wins over the stored line.
inline void CheckDecodesBack(CKTDecodeDict* dec, CDataMng* mng, WORD fileNo, const TDictSource& src,
                             std::uint32_t seed) {
    std::map<std::pair<DWORD, WORD>, const tools::dictbuild::TSourceLine*> patched;
    for (const auto& p : src.patches)
        if (!patched.count({p.dwEntry, p.wLine}))
            patched[{p.dwEntry, p.wLine}] = &p.line;
    ASSERT_EQ(dec->GetEntryTotal(fileNo), src.entries.size());
    std::vector<std::pair<DWORD, WORD>> asks;
    for (DWORD e = 0; e < src.entries.size(); ++e)
        for (WORD l = 0; l < src.entries[e].lines.size(); ++l)
            asks.push_back({e, l});
    for (const auto& [key, line] : patched)
        if (key.second >= src.entries[key.first].lines.size())
            asks.push_back(key);
    std::shuffle(asks.begin(), asks.end(), std::mt19937(seed));
    int mismatches = 0;
    for (const auto& [e, l] : asks) {
        const auto& entry = src.entries[e];
        const auto it = patched.find({e, l});
        const tools::dictbuild::TSourceLine& want =
            it != patched.end() ? *it->second : entry.lines[l];
        WORD out[kt::dictfile::kLineRoom + 1];
        std::fill(std::begin(out), std::end(out), 0xEEEE);
        const WORD tag = dec->GetAbsLine(fileNo, e, l, out);
        std::u16string got;
        for (int i = 0; i < kt::dictfile::kLineRoom && out[i]; ++i)
            got.push_back(static_cast<char16_t>(out[i]));
        if (tag != want.wTag || got != want.text || out[kt::dictfile::kLineRoom] != 0xEEEE) {
            if (++mismatches <= 5)
                ADD_FAILURE() << "entry " << e << " line " << l << ": tag " << tag << " want "
                              << want.wTag << ", " << got.size() << " codes, want "
                              << want.text.size();
        }
        const WORD wantTag = l < entry.lines.size() ? want.wTag : 0xFFFF;
        EXPECT_EQ(dec->GetTagCode(fileNo, e, l), wantTag) << e << "/" << l;
        EXPECT_EQ(dec->GetEntryLines(fileNo, e), entry.lines.size());
    }
    EXPECT_EQ(mismatches, 0);
    for (DWORD n = 0; n < src.urls.size(); ++n) {
        WORD url[512];
        dec->GetURLString(fileNo, n, url);
        std::u16string got;
        for (int i = 0; url[i]; ++i)
            got.push_back(static_cast<char16_t>(url[i]));
        EXPECT_EQ(got, src.urls[n]) << "web address " << n;
    }
    for (DWORD n = 0; n < src.pictures.size(); ++n) {
        std::vector<BYTE> rows;
        WORD w = 0, h = 0;
        ASSERT_EQ(mng->GetBitmapData(fileNo, n, rows, &w, &h), 0) << "picture " << n;
        EXPECT_EQ(w, src.pictures[n].wWidth);
        EXPECT_EQ(h, src.pictures[n].wHeight);
        EXPECT_EQ(rows, src.pictures[n].rows) << "picture " << n;
    }
}

} // namespace roundtrip
