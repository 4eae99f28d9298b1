// The demo unit's references, pictures and pronunciations as a user of the served unit sees
// them: entry lines through vardelin-entry (the engine's decoder and tag-line walk), the data
// files through vardelin-readfile. A cross-reference's jump address names the entry of its
// word in the headword list (which comes straight from the dictd index), a multi-jump names
// every such entry, an example reference names its example block; a picture line's external
// image decodes with the picture decoder to the shape drawn; a sound mark's sound decodes
// with the MP3 decoder to the spoken word.
#include "DemoUnitFixture.h"

#include "KTCommon/DibFormat.h"
#include "KTCommon/KTMp3Player.h"
#include "KTCommon/PictureDecoder.h"
#include "tools/DictBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr char16_t kJumpBegin = 0xFF54, kJumpEnd = 0xFF55, kMultiBegin = 0xFF59,
                   kMultiEnd = 0xFF5A, kExheadBegin = 0xFF56, kExheadEnd = 0xFF57,
                   kPictureBegin = 0xFF5E, kSoundBegin = 0xFF62, kSoundEnd = 0xFF63;

bool IsDigit(char16_t c) {
    return c >= 148 && c <= 163;
}

/// The value of display digits (148-157 0-9, 158-163 A-F) in `base`.
std::uint64_t DigitsValue(const std::u16string& codes, std::size_t at, std::size_t n,
                          unsigned base = 16) {
    std::uint64_t v = 0;
    for (std::size_t i = at; i < at + n && i < codes.size(); ++i)
        v = v * base + static_cast<unsigned>(codes[i] - 148);
    return v;
}

/// A line of vardelin-entry's walk: entry, line, tag and the codes of its text.
struct TEngineLine {
    unsigned long entry = 0;
    unsigned line = 0, tag = 0;
    std::u16string codes;
};

/// The codes of a walk's text: UTF-8, with control and private codes as \uXXXX (a backslash
/// not starting such an escape is itself).
std::u16string WalkText(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\\' && i + 6 <= text.size() && text[i + 1] == 'u' &&
            text.substr(i + 2, 4).find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
            out.push_back(static_cast<char16_t>(std::stoul(text.substr(i + 2, 4), nullptr, 16)));
            i += 6;
            continue;
        }
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + static_cast<std::size_t>(k) < text.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(n);
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::vector<TEngineLine> ParseWalk(const std::string& out) {
    std::vector<TEngineLine> lines;
    std::istringstream in(out);
    std::string row;
    while (std::getline(in, row)) {
        TEngineLine l;
        std::istringstream fields(row);
        fields >> l.entry >> l.line >> l.tag;
        std::size_t tab = row.find('\t');
        tab = row.find('\t', tab + 1);
        tab = row.find('\t', tab + 1);
        l.codes = WalkText(row.substr(tab + 1));
        lines.push_back(std::move(l));
    }
    return lines;
}

/// The Latin headword list: word -> its entries, in list order.
std::map<std::string, std::vector<unsigned long>> ReadLatin(const fs::path& list) {
    std::map<std::string, std::vector<unsigned long>> words;
    std::ifstream in(list);
    std::string row;
    while (std::getline(in, row)) {
        const std::size_t tab = row.find('\t');
        words[row.substr(0, tab)].push_back(std::stoul(row.substr(tab + 1)));
    }
    return words;
}

std::string Lower(const std::u16string& label) {
    std::string s;
    for (char16_t c : label)
        s.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c));
    return s;
}

bool AllLetters(const std::u16string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

/// Hexadecimal digits of a number up to `max`.
std::size_t HexDigits(std::uint64_t max) {
    std::size_t d = 1;
    for (; max >= 16; max /= 16)
        ++d;
    return d;
}

/// The digits of an address's entry number and line offset in the data file built from a
/// source: enough for its last entry and for the last line of its longest entry.
std::pair<std::size_t, std::size_t> AddressWidths(const fs::path& source) {
    std::ifstream in(source);
    std::string row;
    std::size_t entries = 0, lines = 0, most = 0;
    while (std::getline(in, row)) {
        if (row == "entry") {
            ++entries;
            lines = 0;
        } else if (entries && !row.empty() && row[0] >= '0' && row[0] <= '9') {
            most = std::max(most, ++lines);
        }
    }
    return {HexDigits(entries - 1), HexDigits(most ? most - 1 : 0)};
}

/// The address after a jump or exhead end code: its entry and line.
struct TAddress {
    unsigned long entry;
    unsigned line;
};

/// Entries of the data file's directory item `item` (lead bytes 16, 16 a record, its
/// address at byte 2 of the record).
std::uint32_t ItemAddress(const std::string& file, int item) {
    const std::size_t at = 16 + 16 * static_cast<std::size_t>(item) + 2;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(file[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint32_t Big32(const std::string& b, std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(b[at])) << 24 |
           std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<unsigned char>(b[at + 3]);
}
std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

/// A big-endian field of `nibbles` nibbles starting at nibble `at` of `b` (from `base`).
std::uint32_t Nibbles(const std::string& b, std::size_t base, std::size_t at, std::size_t nibbles) {
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + nibbles; ++i) {
        const auto byte = static_cast<unsigned char>(b[base + i / 2]);
        v = v << 4 | ((i % 2) ? byte & 15 : byte >> 4);
    }
    return v;
}

class DemoUnitReferences : public demounit::DemoUnitFixture {
protected:
    void SetUp() override {
        DemoUnitFixture::SetUp();
        m_work = ServeDemoUnit();
    }
    testsupport::TRun Tool(const char* name, std::vector<std::string> args) {
        args.insert(args.begin(), {"--socket-dir", (m_temp / "sock").string()});
        return testsupport::RunProgram(std::string(VARDELIN_BIN_DIR "/") + name, args);
    }
    /// Every line of an entry but line 0 (a main-text walk from line 0) and line 0 itself
    /// (a backward walk from line 1).
    std::vector<TEngineLine> EntryLines(const char* dict, unsigned long entry) {
        const std::string e = std::to_string(entry);
        testsupport::TRun head =
            Tool("vardelin-entry", {"walk", "--dict", dict, "--entry", e, "--line", "1",
                                    "--backward"});
        testsupport::TRun rest =
            Tool("vardelin-entry", {"walk", "--dict", dict, "--entry", e, "--line", "0"});
        EXPECT_EQ(rest.status, 0) << rest.err;
        std::vector<TEngineLine> lines = ParseWalk(head.out);
        for (TEngineLine& l : ParseWalk(rest.out))
            lines.push_back(std::move(l));
        return lines;
    }
    /// A unit file read back through the engine.
    std::string ReadUnitFile(const std::string& name) {
        const fs::path copy = m_temp / fs::path(name).filename();
        const testsupport::TRun run =
            Tool("vardelin-readfile", {"/e-dict/Data/" + name, "--output", copy.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        return demounit::Slurp(copy);
    }

    fs::path m_work;
};

/// Entry and line of the first source line holding `code` (entry -1 when none) whose codes
/// `accept` takes.
template <class F>
std::pair<long, unsigned> FindLine(const fs::path& source, char16_t code, F accept) {
    std::ifstream in(source);
    std::string row, why;
    long entry = -1;
    unsigned line = 0;
    // The source writes control codes as their UTF-8 characters.
    const std::string hex = tools::dictbuild::SourceTextOf(std::u16string(1, code));
    while (std::getline(in, row)) {
        if (row == "entry") {
            ++entry;
            line = 0;
            continue;
        }
        if (entry < 0 || row.empty() || row[0] < '0' || row[0] > '9')
            continue;
        if (row.find(hex) != std::string::npos) {
            std::u16string codes;
            if (tools::dictbuild::SourceTextCodes(row.substr(row.find('|') + 1), codes, why) &&
                accept(codes))
                return {entry, line};
        }
        ++line;
    }
    return {-1, 0};
}

/// The engine's line `line` of `lines` (a failure when missing).
const TEngineLine* LineAt(const std::vector<TEngineLine>& lines, unsigned line) {
    for (const TEngineLine& l : lines)
        if (l.line == line)
            return &l;
    ADD_FAILURE() << "the engine gave no line " << line;
    return nullptr;
}

/// The engine's head line of an entry: its first laid-out line (line 1 behind the attribute
/// line that opens an entry with phrases, else line 0).
const TEngineLine* HeadLineOf(const std::vector<TEngineLine>& lines) {
    if (!lines.empty() && lines.front().line == 1)
        return &lines.front();
    return LineAt(lines, 0);
}

TEST_F(DemoUnitReferences, CrossReferencesJumpToTheEntriesTheirWordsName) {
    ASSERT_FALSE(HasFatalFailure());
    const auto latin = ReadLatin(m_work / "gcide.latin");
    const auto widths = AddressWidths(m_work / "gcide.src");
    const std::size_t entryDigits = widths.first, lineDigits = widths.second;
    const std::size_t addressDigits = entryDigits + lineDigits;
    // The jumps of one line as the engine decodes it: label and the target addresses.
    struct TJump {
        std::u16string label;
        std::vector<TAddress> targets;
        bool multi = false;
    };
    auto jumpsOf = [&](const std::u16string& c) {
        std::vector<TJump> jumps;
        for (std::size_t i = c.find(kJumpBegin); i != std::u16string::npos;
             i = c.find(kJumpBegin, i + 1)) {
            const std::size_t end = c.find(kJumpEnd, i);
            if (end == std::u16string::npos)
                break;
            TJump j;
            j.label = c.substr(i + 1, end - i - 1);
            std::size_t at = end + 1;
            j.multi = at < c.size() && c[at] == kMultiBegin;
            at += j.multi;
            std::size_t digits = 0;
            while (at + digits < c.size() && IsDigit(c[at + digits]))
                ++digits;
            if (j.multi) {
                EXPECT_EQ(at + digits < c.size() ? c[at + digits] : 0, kMultiEnd);
            }
            EXPECT_EQ(digits % addressDigits, 0u);
            for (std::size_t k = 0; k + addressDigits <= digits; k += addressDigits)
                j.targets.push_back(
                    {static_cast<unsigned long>(DigitsValue(c, at + k, entryDigits)),
                     static_cast<unsigned>(DigitsValue(c, at + k + entryDigits, lineDigits))});
            jumps.push_back(std::move(j));
        }
        return jumps;
    };
    // A single jump whose label is a word with one entry, and a multi-jump of a word with three.
    auto named = [&](const TJump& j) { return AllLetters(j.label) && latin.count(Lower(j.label)); };
    const std::function<bool(const TJump&)> single = [&](const TJump& j) {
        return !j.multi && named(j);
    };
    const std::function<bool(const TJump&)> triple = [&](const TJump& j) {
        return j.multi && named(j) && latin.at(Lower(j.label)).size() == 3;
    };
    for (const auto& [what, chosen] :
         {std::pair{"jump", single}, std::pair{"multi-jump of 3", triple}}) {
        SCOPED_TRACE(what);
        const std::function<bool(const TJump&)>& pick = chosen; // lambdas below capture it
        const auto [entry, line] = FindLine(m_work / "gcide.src", kJumpBegin, [&](const std::u16string& c) {
            const std::vector<TJump> jumps = jumpsOf(c);
            return std::any_of(jumps.begin(), jumps.end(), pick);
        });
        ASSERT_GE(entry, 0);
        const std::vector<TEngineLine> lines = EntryLines("0x0101", static_cast<unsigned long>(entry));
        const TEngineLine* l = LineAt(lines, line);
        ASSERT_NE(l, nullptr);
        const std::vector<TJump> jumps = jumpsOf(l->codes);
        const auto j = std::find_if(jumps.begin(), jumps.end(), pick);
        ASSERT_NE(j, jumps.end()) << "the engine's line holds no such jump";
        const std::vector<unsigned long>& named = latin.at(Lower(j->label));
        const std::set<unsigned long> want(named.begin(), named.end());
        std::set<unsigned long> got;
        for (const TAddress& a : j->targets)
            got.insert(a.entry);
        EXPECT_EQ(got, want) << Lower(j->label);
        EXPECT_EQ(j->targets.size(), want.size());
        // Each target is its entry's head line, which starts with the word in the headword's
        // style.
        for (const TAddress& a : j->targets) {
            const std::vector<TEngineLine> target = EntryLines("0x0101", a.entry);
            const TEngineLine* head = HeadLineOf(target);
            ASSERT_NE(head, nullptr);
            EXPECT_EQ(a.line, head->line);
            ASSERT_GE(head->codes.size(), 2u);
            EXPECT_EQ(head->codes[0], 0xFF02);
            const std::size_t close = head->codes.find(0xFF03);
            ASSERT_NE(close, std::u16string::npos);
            EXPECT_EQ(Lower(head->codes.substr(1, close - 1)), Lower(j->label));
        }
    }
}

TEST_F(DemoUnitReferences, ExampleReferencesNameTheirExampleBlocks) {
    ASSERT_FALSE(HasFatalFailure());
    const auto [entryDigits, lineDigits] = AddressWidths(m_work / "gcide.src");
    const auto [entry, line] =
        FindLine(m_work / "gcide.src", kExheadBegin, [](const std::u16string&) { return true; });
    ASSERT_GE(entry, 0);
    const std::vector<TEngineLine> lines = EntryLines("0x0101", static_cast<unsigned long>(entry));
    const TEngineLine* l = LineAt(lines, line);
    ASSERT_NE(l, nullptr);
    const std::u16string& c = l->codes;
    const std::size_t begin = c.find(kExheadBegin);
    ASSERT_NE(begin, std::u16string::npos);
    EXPECT_EQ(c[begin + 1], 0x25B8) << "the example kind code";
    const std::size_t end = c.find(kExheadEnd, begin);
    ASSERT_NE(end, std::u16string::npos);
    std::size_t digits = 0;
    while (end + 1 + digits < c.size() && IsDigit(c[end + 1 + digits]))
        ++digits;
    ASSERT_EQ(digits, entryDigits + lineDigits);
    EXPECT_EQ(DigitsValue(c, end + 1, entryDigits), static_cast<std::uint64_t>(entry));
    const auto target = static_cast<unsigned>(DigitsValue(c, end + 1 + entryDigits, lineDigits));
    // The target is the example block's begin line: an example walk from it lists its example.
    const testsupport::TRun walk =
        Tool("vardelin-entry", {"walk", "--dict", "0x0101", "--entry", std::to_string(entry),
                                "--line", std::to_string(target), "--kind", "2"});
    const std::vector<TEngineLine> block = ParseWalk(walk.out);
    ASSERT_EQ(block.size(), 1u) << walk.out;
    EXPECT_EQ(block[0].line, target + 1);
    EXPECT_EQ(block[0].tag, 8u);
}

TEST_F(DemoUnitReferences, PictureLinesShowExternalImagesThePictureDecoderReads) {
    ASSERT_FALSE(HasFatalFailure());
    const auto latin = ReadLatin(m_work / "gcide.latin");
    ASSERT_TRUE(latin.count("circle"));
    const unsigned long entry = latin.at("circle").front(); // the first entry the word names
    // The entry's last two lines: a picture line and a jump-picture line of image 1, kind 6.
    const std::vector<TEngineLine> lines = EntryLines("0x0101", entry);
    ASSERT_GE(lines.size(), 2u);
    const std::u16string want = {kPictureBegin, 148, 154, 148, 148, 148, 149, 0xFF5F};
    EXPECT_EQ(lines[lines.size() - 2].tag, 12u);
    EXPECT_EQ(lines[lines.size() - 2].codes, want);
    EXPECT_EQ(lines.back().tag, 13u);
    EXPECT_EQ(lines.back().codes, want);

    // The data file's external-image area, read through the engine; image 1 of both sets.
    const std::string file = ReadUnitFile("GCIDE.dat");
    const std::uint32_t a = ItemAddress(file, 14);
    ASSERT_LT(a, file.size());
    EXPECT_NE(file[a], 0) << "a large-image set";
    const std::size_t n1 = Le(file, a + 1, 2), n2 = Le(file, a + 3, 2), n3 = Le(file, a + 5, 2);
    const std::size_t width = n1 + n2 + 2 * n3;
    for (const auto& [set, side] : {std::pair<std::size_t, int>{26, 96}, {42, 288}}) {
        const std::size_t index = a + Le(file, a + set, 4);
        const std::size_t data = a + Le(file, a + set + 8, 4);
        const std::size_t entries = Le(file, a + set + 4, 4) * 2 / width;
        bool found = false;
        for (std::size_t i = 0; i + 1 < entries; ++i) {
            if (Nibbles(file, index, i * width, n1) != 1)
                continue;
            const std::size_t from = Nibbles(file, index, i * width + n1, n2);
            const std::size_t to = Nibbles(file, index, (i + 1) * width + n1, n2);
            EXPECT_EQ(Nibbles(file, index, i * width + n1 + n2, n3), static_cast<unsigned>(side));
            CPictureDecoder decoder;
            ASSERT_EQ(decoder.LoadPicture(reinterpret_cast<const BYTE*>(file.data()) + data + from,
                                          to - from),
                      1);
            std::size_t length = 0;
            BYTE* dib = decoder.SaveAsDib(&length);
            ASSERT_NE(dib, nullptr);
            const auto w = static_cast<int>(Le(std::string(reinterpret_cast<char*>(dib), 26), 18, 4));
            const auto h = static_cast<int>(Le(std::string(reinterpret_cast<char*>(dib), 26), 22, 4));
            EXPECT_EQ(w, side);
            EXPECT_EQ(h, side);
            // The circle is blue in the middle and white in the corner (24-bit rows, bottom up).
            const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
            const BYTE* mid = dib + 54 + static_cast<std::size_t>(h / 2) * stride + 3 * (w / 2);
            EXPECT_GT(mid[0], mid[2] + 60) << "blue over red";
            EXPECT_GT(dib[54], 230);
            ktdib::DibFree(dib);
            found = true;
        }
        EXPECT_TRUE(found) << "image 1 of the set at " << set;
    }
}

TEST_F(DemoUnitReferences, SoundMarksPlayTheSpokenHeadword) {
    ASSERT_FALSE(HasFatalFailure());
    // The first sound word: its GCIDE and EJ entries carry the mark of sound 0.
    std::ifstream words(m_work / "sounds.words");
    std::string row;
    ASSERT_TRUE(std::getline(words, row));
    const std::string word = row.substr(0, row.find('\t'));
    ASSERT_EQ(row.substr(row.find('\t') + 1), "0");
    std::size_t soundCount = 1;
    while (std::getline(words, row))
        ++soundCount;
    for (const auto& [dict, list, file] :
         {std::tuple<const char*, const char*, const char*>{"0x0101", "gcide.latin", "GCIDE.dat"},
          {"0x0102", "ej.latin", "EJ.dat"}}) {
        SCOPED_TRACE(dict);
        const auto latin = ReadLatin(m_work / list);
        ASSERT_TRUE(latin.count(word)) << word;
        const std::vector<TEngineLine> lines = EntryLines(dict, latin.at(word).back());
        const TEngineLine* head = HeadLineOf(lines);
        ASSERT_NE(head, nullptr);
        const std::size_t mark = head->codes.find(kSoundBegin);
        ASSERT_NE(mark, std::u16string::npos);
        ASSERT_LT(mark + 10, head->codes.size());
        EXPECT_EQ(DigitsValue(head->codes, mark + 1, 8, 10), 0u);
        EXPECT_EQ(head->codes[mark + 10], kSoundEnd);

        // Sound 0 of the data file's sound item decodes to about a second of speech.
        const std::string bytes = ReadUnitFile(file);
        const std::uint32_t a = ItemAddress(bytes, 13);
        ASSERT_LT(a, bytes.size());
        EXPECT_EQ(Big32(bytes, a + 4), soundCount);
        const std::uint32_t offset = Big32(bytes, a + 8), length = Big32(bytes, a + 12);
        ASSERT_LE(std::uint64_t(a) + offset + length, bytes.size());
        CKTMp3Player player(nullptr);
        std::vector<std::int16_t> pcm;
        int channels = 0, rate = 0;
        ASSERT_TRUE(player.DecodeMemory(reinterpret_cast<const BYTE*>(bytes.data()) + a + offset,
                                        length, pcm, &channels, &rate));
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(rate, 22050);
        EXPECT_GT(pcm.size(), static_cast<std::size_t>(rate) / 10);
        EXPECT_LT(pcm.size(), static_cast<std::size_t>(rate) * 3);
        int loudest = 0;
        for (std::int16_t s : pcm)
            loudest = std::max(loudest, std::abs(static_cast<int>(s)));
        EXPECT_GT(loudest, 1000) << "speech, not silence";
        // The last sound ends the item.
        const std::uint32_t last = a + 8 + 8 * static_cast<std::uint32_t>(soundCount - 1);
        EXPECT_EQ(std::uint64_t(a) + Big32(bytes, last) + Big32(bytes, last + 4),
                  std::uint64_t(a) + Big32(bytes, a + 8) +
                      [&] {
                          std::uint64_t sum = 0;
                          for (std::size_t n = 0; n < soundCount; ++n)
                              sum += Big32(bytes, a + 12 + 8 * n);
                          return sum;
                      }());
    }
}

} // namespace
