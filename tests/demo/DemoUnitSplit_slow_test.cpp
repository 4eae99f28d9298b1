// The word splitter on the demo unit through vardelin-entry: the documented
// cases split with the demo fonts' character types (Unicode text with the
// standard Unicode font's), and every line of the three dictionaries and the
// user dictionary split: the units tile each line from its first code without
// gaps or overlaps, and no run of letters and joiners in GCIDE's head and
// sense lines is cut inside.
#include "DemoUnitFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

class DemoUnitSplit : public demounit::DemoUnitFixture {
protected:
    testsupport::TRun Entry(std::vector<std::string> args) {
        args.insert(args.begin(), {"--socket-dir", (m_temp / "sock").string()});
        return testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-entry", args);
    }
    /// The units of one text: "OFFSET LENGTH TYPE" items.
    std::vector<std::string> Units(const char* dict, const std::string& text) {
        const testsupport::TRun run = Entry({"split", "--dict", dict, text});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> units;
        std::istringstream in(run.out);
        std::string row;
        while (std::getline(in, row)) {
            std::istringstream f(row);
            unsigned off = 0, len = 0, type = 0;
            f >> off >> len >> type;
            units.push_back(std::to_string(off) + " " + std::to_string(len) + " " +
                            std::to_string(type));
        }
        return units;
    }
};

using TList = std::vector<std::string>;

/// A number written in `base` that is the whole of `s`; false for anything else.
bool Number(std::string_view s, unsigned& value, int base = 10) {
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    return error == std::errc() && end == s.data() + s.size() && !s.empty();
}

/// 16-bit codes of vardelin-entry's line text (UTF-8 with \uXXXX escapes).
std::u16string CodesOf(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned code = 0;
        if (s.compare(i, 2, "\\u") == 0 && i + 6 <= s.size() &&
            Number(s.substr(i + 2, 4), code, 16)) {
            out.push_back(static_cast<char16_t>(code));
            i += 6;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        std::uint32_t cp = extra ? b & (0x3F >> extra) : b;
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += 1 + extra;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

bool Letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool Joiner(char16_t c) {
    return c == u'\'' || c == u'-' || c == u'\u2019' || c == u'`' || c == u'"' || c == u'*';
}

} // namespace

TEST_F(DemoUnitSplit, DocumentedCasesHoldWithTheDemoFonts) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // An opening mark and its word are one unit; a word and two closing marks one unit.
    EXPECT_EQ(Units("0x0101", "(word"), (TList{"0 5 0"}));
    EXPECT_EQ(Units("0x0101", "word.)"), (TList{"0 6 0"}));
    // A closing mark first is other: it stands alone before the word.
    EXPECT_EQ(Units("0x0101", ")word"), (TList{"0 1 0", "1 4 0"}));
    // Joiners inside words and numbers; a blank is a unit of its own.
    EXPECT_EQ(Units("0x0101", "don't well-known 3.14,"),
              (TList{"0 5 0", "5 1 0", "6 10 0", "16 1 0", "17 5 0"}));
    // Dashes and pronunciation marks belong to the words they touch: a dash or a quote opens
    // the word after it and closes the word before it, and stress and syllable marks join
    // letters, so no line break parts "--Shak." or a pronunciation.
    EXPECT_EQ(Units("0x0101", "suns. --Shak. 'asth`r, \"Cir\"cle\", as`ter*isk"),
              (TList{"0 5 0", "5 1 0", "6 7 0", "13 1 0", "14 8 0", "22 1 0", "23 10 0", "33 1 0",
                     "34 10 0"}));
    // A run of kanji: one unit per kanji; the full stop adheres to the kanji before it.
    EXPECT_EQ(Units("0x0103", "\u6F22\u5B57\u8A9E\u3002"), (TList{"0 1 0", "1 1 0", "2 2 0"}));
    EXPECT_EQ(Units("0x0103", "\u300C\u304B\u300D"), (TList{"0 3 0"}));
    // A reference end with its address (of GCIDE's address width) joins the word before it:
    // a unit from the jump's begin, of type 1 (the digits after the address are a number,
    // which an English word takes along).
    const TList ref = Units("0x0101", "\\uFF54see\\uFF55" + std::string(40, '1') + " x");
    ASSERT_EQ(ref.size(), 3u);
    EXPECT_EQ(ref[0].substr(0, 2), "0 ");
    EXPECT_EQ(ref[0].back(), '1') << ref[0];
    // A picture begin gives type 2.
    const TList pic = Units("0x0101", "a \\uFF5Ex\\uFF5F");
    ASSERT_EQ(pic.size(), 3u);
    EXPECT_EQ(pic[2], "2 3 2");
    // 0xFF49 switches to the Unicode tests until 0xE049: a Unicode jump end joins its word.
    const TList uc = Units("0x0101", "a\\uFF49x\\uE055" + std::string(40, '1'));
    ASSERT_GE(uc.size(), 2u);
    EXPECT_EQ(uc[1].back(), '1') << uc[1];
    // Inside that stretch the standard Unicode font types the characters: a word with its
    // joiner and brackets is one unit (the blank before the switch takes the switch along).
    EXPECT_EQ(Units("0x0101", "a \\uFF49(well-known)\\uE049 b"),
              (TList{"0 1 0", "1 2 0", "3 13 0", "16 1 0", "17 1 0"}));
}

TEST_F(DemoUnitSplit, AMovedCharacterIsTypedAsTheCharacterItStandsFor) {
    const fs::path work = ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // English-Japanese "crêpe de Chine": the builder moves the e with circumflex to a code
    // of its own (from 0xD800), which is typed as that letter, so the word is one unit.
    std::ifstream latin(work / "ej.latin");
    std::string row, entry;
    while (std::getline(latin, row))
        if (row.rfind("crepe de chine\t", 0) == 0)
            entry = row.substr(row.find('\t') + 1);
    ASSERT_FALSE(entry.empty());
    const testsupport::TRun run = Entry({"layout", "--dict", "0x0102", "--entry", entry});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::size_t at = run.out.find("cr\\uD");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string word = run.out.substr(at, 10); // "cr", the escaped moved code, "pe"
    ASSERT_EQ(word.substr(8), "pe") << run.out;
    EXPECT_EQ(Units("0x0102", word + " de"), (TList{"0 5 0", "5 1 0", "6 2 0"}));
}

TEST_F(DemoUnitSplit, TheUnicodeSplitterReadsTheDemoUnicodeFont) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // The user dictionary's text is Unicode: blanks are U+0020, typed by UCFont.bin.
    EXPECT_EQ(Units("0x3000", "white-collar (well-known) 3.14,"),
              (TList{"0 12 0", "12 1 0", "13 12 0", "25 1 0", "26 5 0"}));
    // One unit per kanji; the full stop adheres to the kanji before it, the corner brackets
    // to the kana they enclose.
    EXPECT_EQ(Units("0x3000", "\u65E5\u672C\u8A9E\u3002\u300C\u304B\u300D"),
              (TList{"0 1 0", "1 1 0", "2 2 0", "4 3 0"}));
}

/// Every line of one dictionary (a test per dictionary, so that they run side by side).
class DemoUnitSplitAll : public DemoUnitSplit, public ::testing::WithParamInterface<const char*> {};

TEST_P(DemoUnitSplitAll, EveryLineIsTiledAndNoWordIsCut) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const char* dict = GetParam();
    const testsupport::TRun run = Entry({"split", "--dict", dict, "--all"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The output (up to some 200 MB) is read in place, line by line.
    const std::string_view all = run.out;
    std::size_t lines = 0, cut = 0, untiled = 0, words = 0;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        const std::string_view row = all.substr(start, end - start);
        start = end + 1;
        ++lines;
        std::vector<std::string_view> f;
        std::size_t at = 0;
        for (int k = 0; k < 5; ++k) {
            const std::size_t tab = row.find('\t', at);
            ASSERT_NE(tab, std::string::npos) << row;
            f.push_back(row.substr(at, tab - at));
            at = tab + 1;
        }
        const std::u16string text = CodesOf(row.substr(at));
        unsigned length = 0;
        ASSERT_TRUE(Number(f[3], length)) << row;
        ASSERT_EQ(text.size(), length) << row;
        // The units: from code 0, each where the last ended, none empty, inside the line.
        std::vector<bool> boundary(length + 1, false);
        std::size_t next = 0;
        bool tiled = true;
        for (std::size_t i = 0; i < f[4].size();) {
            if (f[4][i] == ' ') {
                ++i;
                continue;
            }
            // One "OFFSET,LENGTH,TYPE" item.
            const std::size_t stop = std::min(f[4].find(' ', i), f[4].size());
            const std::string_view item = f[4].substr(i, stop - i);
            i = stop;
            const std::size_t c1 = item.find(','), c2 = item.find(',', c1 + 1);
            unsigned off = 0, len = 0, type = 0;
            ASSERT_TRUE(c1 != std::string::npos && c2 != std::string::npos &&
                        Number(item.substr(0, c1), off) &&
                        Number(item.substr(c1 + 1, c2 - c1 - 1), len) &&
                        Number(item.substr(c2 + 1), type))
                << row;
            tiled = tiled && off == next && len > 0 && type <= 4;
            next = off + len;
            if (off <= length)
                boundary[off] = true;
        }
        tiled = tiled && next <= length;
        if (!tiled && ++untiled <= 5)
            ADD_FAILURE() << "units do not tile: " << row;
        // Runs of letters and joiners in GCIDE's head (tag 1) and sense (tag 2) lines.
        if (std::string(dict) != "0x0101" || (f[2] != "1" && f[2] != "2"))
            continue;
        for (std::size_t i = 0; i < length;) {
            if (!Letter(text[i])) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < length &&
                   (Letter(text[j]) || (Joiner(text[j]) && j + 1 < length && Letter(text[j + 1]))))
                ++j;
            ++words;
            for (std::size_t k = i + 1; k < j; ++k)
                if (boundary[k] && ++cut <= 5)
                    ADD_FAILURE() << "a word is cut at code " << k << ": " << row;
            i = j;
        }
    }
    EXPECT_GT(lines, 1000u);
    EXPECT_EQ(untiled, 0u);
    EXPECT_EQ(cut, 0u) << "of " << words << " words";
}

INSTANTIATE_TEST_SUITE_P(DemoDictionaries, DemoUnitSplitAll,
                         ::testing::Values("0x0101", "0x0102", "0x0103", "0x3000"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("Dict") + (info.param + 2);
                         });
