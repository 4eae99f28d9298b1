// The check that a built data file decodes back to its source, shared by the
// in-memory round trip and the run against the unit emulator; the source is
// the builder's sample source (tools::dictbuild::SampleSource).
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
    return tools::dictbuild::SampleSource(entries, seed);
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
