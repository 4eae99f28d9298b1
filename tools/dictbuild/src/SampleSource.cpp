// A generated dictionary source for tests, benchmarks and demo images: entries
// of 0 to 12 lines (entry 7 holds a line of 510 codes, the most a line can
// hold, and an empty line), tag codes below and above 14 spread over four word
// libraries, text of Latin syllables, digits, punctuation and Japanese
// characters, patches inside and past their entries' lines, web addresses
// and three 1-bit pictures. The same entries and seed give the same source.
#include "tools/DictBuilder.h"

#include <iterator>
#include <random>

namespace tools::dictbuild {

using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using DWORD = std::uint32_t;

TDictSource SampleSource(int entries, std::uint32_t seed) {
    if (entries < 1)
        entries = 1;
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
        TSourceEntry entry;
        const std::uint32_t lines = e % 37 == 5 ? 0 : below(13);
        for (std::uint32_t l = 0; l < lines; ++l)
            entry.lines.push_back({kTags[below(std::size(kTags))], text(300)});
        src.entries.push_back(std::move(entry));
    }
    // One line of 510 codes (the most a line holds) and an empty one.
    std::u16string longest;
    while (longest.size() < 510)
        longest += text(510 - longest.size());
    if (src.entries.size() > 7)
        src.entries[7].lines = {{31, longest}, {0, u""}, {14, u"end"}};
    for (int i = 0; i < 20; ++i) {
        TSourcePatch patch;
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
        TSourcePicture pic;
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

} // namespace tools::dictbuild
