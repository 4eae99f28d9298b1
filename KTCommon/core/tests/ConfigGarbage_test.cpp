// Garbage-input test of the unit configuration reader. Configurations made
// from a fixed seed -- hand-made hostile shapes, random bytes, random units of
// the reader's own alphabet, and mutations of a whole valid configuration (plain
// and scrambled) and of a card container -- go through the fuzz target's entry
// (ConfigFuzzEntry.h). It loads each input in every way a configuration
// arrives, reads every section and key, and checks the parsed sections against
// the whole-text oracle, every buffer against its guard units and every unit
// file for being closed again; any finding is a failure here.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "ConfigFuzzEntry.h"

using cfgtest::Bytes;

namespace {

/// splitmix64: a small generator whose sequence is the same on every platform.
class CRandom {
public:
    explicit CRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// A number in [0, n); 0 when n is 0.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }

private:
    std::uint64_t m_state;
};

/// A dictionary section that reaches every reader: search languages with lists, and rules of
/// all three kinds.
std::u16string DictSection(const std::u16string& name, int id, bool multi) {
    std::u16string s = u"[" + name + u"]\r\nDictID = 0x" + std::u16string(1, static_cast<char16_t>(u'1' + id % 9)) +
                       u"0" + std::u16string(1, static_cast<char16_t>(u'A' + id % 6)) + u"\r\n";
    s += u"DictName = N" + name + u"\r\nDictFullName = Full " + name + u"\r\nFileName = " + name + u".bin\r\n";
    s += multi ? u"IsMulti = MultiDicts\r\n" : u"IsMulti = SingleDict\r\n";
    s += u"SearchType = NormalSearch\r\nFileMapNo = 7\r\nDictIcon = \"Ic" + name + u"\"\r\nTaskID = 0x1234\r\n";
    s += u"DictExmCode = 0xFF10, 0xFF11\r\nDictExpCode = 1,2,3\r\n";
    s += u"SearchLangCount = 2\r\nSearchLangType01 = ENGLISH\r\nSearchNo01 = 2\r\nSearchDictListCount01 = 2\r\n"
         u"SearchDictList0101 = EJ, OLDX, Thesaurus\r\nSearchDictList0102 = EJ\r\nSearchId01 = 0x105\r\n"
         u"SearchLangType02 = JAPANESE\r\nSearchCanSpellChk02 = 1\r\nSpellCheckBlockAmout02 = 5\r\n"
         u"SearchDictListCount02 = 1\r\nSearchDictList0201 = AB, CD\r\n";
    s += u"CleanListStringCount = 3\r\n"
         u"CleanListRuleLang01 = ENGLISH\r\nCleanListRuleSearch01 = NormalSearch\r\n"
         u"CleanListRuleType01 = RemovedCode\r\nCleanListRuleDefined01 = 0xFF20, 0xFF21\r\n"
         u"CleanListRuleLang02 = ENGLISH\r\nCleanListRuleSearch02 = NormalSearch\r\n"
         u"CleanListRuleType02 = RemovedBetweens\r\nCleanListRuleDefined02 = 0x28, 0x29, 0xFF30, 0xFF31\r\n"
         u"CleanListRuleLang03 = JAPANESE\r\nCleanListRuleSearch03 = NormalSearch\r\n"
         u"CleanListRuleType03 = RemovedAttr\r\nCleanListRuleDefined03 = bold\r\n";
    return s;
}

/// Name of extra dictionary section i ("Xaa", "Xba", ...). Built by appending: the
/// "literal + string" form trips a false -Wrestrict of g++ 12.
std::u16string ExtraName(int i) {
    std::u16string name(1, u'X');
    name.push_back(static_cast<char16_t>(u'a' + i % 26));
    name.push_back(static_cast<char16_t>(u'a' + i / 26));
    return name;
}

/// A whole configuration; `sections` extra dictionary sections make it span several chunks.
std::u16string Configuration(int sections) {
    std::u16string text = u"// the unit's configuration\r\n[CARDINFO]\r\nCardNo = 0x0102\r\n"
                          u"CardName = Unit Card   // the name shown\r\nCardVersion = VGA\r\nDataPath = Data\r\n"
                          u"UserDictIcon = 0xE0C0\r\nS3StdFntMapNo = 4096\r\nCprtFileName = Notices.bin\r\n"
                          u"DataMark = 1\r\n[MINIMENUINFO]\r\nMenuCount = 2\r\nMenuSel01 = 3\r\nMenuSel02 = 0x1\r\n"
                          u"[DICTIONARYINFO]\r\nDictCount = 2\r\nDict001 = EJ\r\nDict002 = USER\r\n[DICTLIST]\r\n"
                          u"EJ = On\r\nRetired = Off\r\nMULTI = 1\r\nUSER = 1\r\nLIB = 1\r\n";
    for (int i = 0; i < sections; ++i) text.append(ExtraName(i)).append(u" = On\r\n");
    text += DictSection(u"EJ", 1, false) + DictSection(u"MULTI", 2, true);
    text += u"[USER]\r\nDictID = 0x3001\r\nDictName = Mine\r\nIsMulti = UserDict\r\nFileName = mine.dic\r\n";
    text += u"[LIB]\r\nDictID = 0x44\r\nDictName = Lib\r\nIsMulti = SingleDict\r\nSearchType = NormalSearch\r\n"
            u"SearchLangCount = 1\r\nSearchLangType01 = KOREAN\r\nCustomDictDLL = Extra.Dll\r\n";
    for (int i = 0; i < sections; ++i) text += DictSection(ExtraName(i), i, i % 2 == 1);
    return text;
}

void Put32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

/// A card container of {card number, text} entries, from the documented layout.
Bytes Container(const std::vector<std::pair<WORD, std::u16string>>& entries) {
    Bytes out(ktprofile::kCardContainerHeadBytes + entries.size() * ktprofile::kCardContainerEntryBytes, 0);
    Put32(out, 0, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Bytes text = cfgtest::Utf16(entries[i].second);
        const std::size_t at = ktprofile::kCardContainerHeadBytes + i * ktprofile::kCardContainerEntryBytes;
        out[at] = static_cast<BYTE>(entries[i].first);
        out[at + 1] = static_cast<BYTE>(entries[i].first >> 8);
        Put32(out, at + 2, static_cast<std::uint32_t>(out.size()));
        Put32(out, at + 6, static_cast<std::uint32_t>(text.size()));
        for (BYTE b : text) out.push_back(static_cast<BYTE>(b ^ ktprofile::kCardContainerKey));
    }
    return out;
}

Bytes Units(std::u16string_view text) { return cfgtest::Utf16(text, false); }

/// Units the line reader, the key parser and the number reader look at, and hostile ones.
constexpr char16_t kAlphabet[] = {u'[', u']', u'=', u'/', u' ', u'\t', u'\r', u'\n', u',', u'"', u'0', u'x', u'9',
                                  u'F', u'a', u';', 0x3000, 0xFF0C, 0xFEFF, 0xFFFF, 0xD800, 0xDFFF, 0x0000, 0x0001};

/// Lines that push counts, icons, libraries and line shapes to their limits.
const std::vector<std::u16string>& HostileLines() {
    static const std::vector<std::u16string> lines = {
        u"MenuCount = 65535",
        u"DictCount = 0xFFFF",
        u"SearchLangCount = 0xffff",
        u"SearchDictListCount01 = 65535",
        u"SearchDictListCount02 = 0xFFFE",
        u"CleanListStringCount = 65535",
        u"DictIcon = \"",
        u"DictIcon = \"a label longer than fifteen units\"",
        u"DictIcon = 0x",
        u"CardNo = 99999999999999999999",
        u"CustomDictDLL = ../../evil.Dll",
        u"CustomCardDLL = /abs/x.Dll",
        u"CustomDictDLL = \xD800\xDC00.Dll",
        u"CleanListRuleDefined01 = 0x0001, 0x0001, 0, 0xFFFF, 0x28",
        u"CleanListRuleType01 = RemovedBetweens",
        u"SearchDictList0101 = ,,,\xFF0C,",
        u"[",
        u"]",
        u"=",
        u"[DICTLIST",
        u"[CARDINFO]",
        u"x = //",
        u"DictID = 0xF001",
        u"IsMulti = MultiCards",
        u"IsMulti = UserDict",
        std::u16string(3000, u'k') + u" = v",
        u"k = " + std::u16string(20000, u'v'),
    };
    return lines;
}

/// One random change of a configuration's bytes.
void Mutate(Bytes& bytes, CRandom& random) {
    auto unitAt = [&]() { return random.Below(bytes.size() / 2 + 1) * 2; };
    switch (random.Below(9)) {
    case 0: // bit flips
        for (std::size_t n = 1 + random.Below(8); n > 0 && !bytes.empty(); --n) {
            bytes[random.Below(bytes.size())] ^= static_cast<BYTE>(1u << random.Below(8));
        }
        break;
    case 1: { // a unit of the alphabet in place of another
        const std::size_t at = unitAt();
        if (at + 1 < bytes.size()) {
            const char16_t u = kAlphabet[random.Below(std::size(kAlphabet))];
            bytes[at] = static_cast<BYTE>(u);
            bytes[at + 1] = static_cast<BYTE>(u >> 8);
        }
        break;
    }
    case 2: { // a range removed (possibly an odd number of bytes)
        const std::size_t from = random.Below(bytes.size() + 1);
        const std::size_t length = random.Below(std::min<std::size_t>(bytes.size() - from, 4000) + 1);
        bytes.erase(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length));
        break;
    }
    case 3: { // a range repeated
        const std::size_t from = random.Below(bytes.size() + 1);
        const std::size_t length = random.Below(std::min<std::size_t>(bytes.size() - from, 3000) + 1);
        const Bytes copy(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length));
        bytes.insert(bytes.begin() + static_cast<long>(random.Below(bytes.size() + 1)), copy.begin(), copy.end());
        break;
    }
    case 4: // cut short
        bytes.resize(random.Below(bytes.size() + 1));
        break;
    case 5: { // random bytes inserted
        Bytes noise(1 + random.Below(64));
        for (BYTE& b : noise) b = static_cast<BYTE>(random.Next());
        bytes.insert(bytes.begin() + static_cast<long>(random.Below(bytes.size() + 1)), noise.begin(), noise.end());
        break;
    }
    case 6: { // a hostile line inserted at a unit boundary
        const std::u16string& line = HostileLines()[random.Below(HostileLines().size())];
        const Bytes text = Units(u"\r\n" + line + u"\r\n");
        bytes.insert(bytes.begin() + static_cast<long>(std::min(unitAt(), bytes.size())), text.begin(), text.end());
        break;
    }
    case 7: { // the line ends of a range turned into blanks
        const std::size_t from = unitAt();
        for (std::size_t i = from; i + 1 < bytes.size() && i < from + 2 * 20000; i += 2) {
            if (bytes[i + 1] == 0 && (bytes[i] == '\r' || bytes[i] == '\n')) bytes[i] = ' ';
        }
        break;
    }
    default: { // units of the alphabet sprinkled over the text
        for (std::size_t n = 1 + random.Below(32); n > 0; --n) {
            const std::size_t at = unitAt();
            if (at + 1 >= bytes.size()) continue;
            const char16_t u = kAlphabet[random.Below(std::size(kAlphabet))];
            bytes[at] = static_cast<BYTE>(u);
            bytes[at + 1] = static_cast<BYTE>(u >> 8);
        }
        break;
    }
    }
}

std::string Describe(const cfgfuzz::TRunReport& report) {
    std::string text;
    for (const std::string& fault : report.faults) text += "\n  " + fault;
    return text;
}

/// Runs one input through the entry and fails the test with its findings.
void Check(const Bytes& input, const std::string& name) {
    const cfgfuzz::TRunReport report = cfgfuzz::RunConfigInput(input.data(), input.size());
    EXPECT_TRUE(report.faults.empty()) << name << " (" << input.size() << " bytes):" << Describe(report);
}

} // namespace

TEST(ConfigGarbage, ValidInputsReachEveryReader) {
    // The entry itself must reach the readers: the valid configuration loads the card in
    // the plain, rescrambled and container feeds, and makes dictionaries, lists and rules.
    const Bytes text = cfgtest::Utf16(Configuration(2));
    const cfgfuzz::TRunReport plain = cfgfuzz::RunConfigInput(text.data(), text.size());
    EXPECT_TRUE(plain.faults.empty()) << Describe(plain);
    EXPECT_EQ(plain.cardsLoaded, 2); // plain and rescramble
    EXPECT_GT(plain.dictionaries, 0u);
    EXPECT_GT(plain.searchLists, 0u);
    EXPECT_GT(plain.rules, 0u);

    const Bytes scrambled = cfgtest::Scramble(text);
    EXPECT_EQ(cfgfuzz::RunConfigInput(scrambled.data(), scrambled.size()).cardsLoaded, 1);

    // The container's last byte (0xA7, an XORed 0) asks for entry 3, which is missing: the
    // first entry's card is asked for.
    const Bytes container = Container({{5, Configuration(0)}, {3, u"[A]\r\nk = v\r\n"}});
    const cfgfuzz::TRunReport entry = cfgfuzz::RunConfigInput(container.data(), container.size());
    EXPECT_TRUE(entry.faults.empty()) << Describe(entry);
    EXPECT_EQ(entry.cardsLoaded, 1);

    // ASCII text is widened to UTF-16: the text seeds of the fuzz corpus load as well.
    std::string ascii;
    for (char16_t u : Configuration(1)) ascii += static_cast<char>(u);
    const cfgfuzz::TRunReport widened =
        cfgfuzz::RunConfigInput(reinterpret_cast<const std::uint8_t*>(ascii.data()), ascii.size());
    EXPECT_TRUE(widened.faults.empty()) << Describe(widened);
    EXPECT_EQ(widened.cardsLoaded, 1);
}

TEST(ConfigGarbage, HostileShapes) {
    struct TCase {
        const char* name;
        Bytes bytes;
    };
    std::vector<TCase> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte", {0xFF}});
    cases.push_back({"only the byte-order mark", {0xFF, 0xFE}});
    cases.push_back({"odd length", cfgtest::Utf16(u"[CARDINFO]\r\nCardNo = 1\r\nCardName = X")});
    cases.back().bytes.push_back('\n');
    for (std::size_t units : {8191u, 8192u, 8193u, 16384u, 16385u, 40000u}) {
        // One line without any line end, around and across the chunk size.
        cases.push_back({"one line without line ends", cfgtest::Utf16(u"[A]" + std::u16string(units, u'x'))});
        cases.push_back({"one key line without line ends", Units(u"k = " + std::u16string(units, u'v'))});
    }
    {
        // Line ends only at unit 0 of a chunk and nowhere else.
        std::u16string text = u"[CARDINFO]\r\nCardName = " + std::u16string(8192 - 23, u'n');
        text += u"\n" + std::u16string(8191, u'm') + u"\r\nCardNo = 1\r\n";
        cases.push_back({"line end at a chunk's first unit", cfgtest::Utf16(text)});
    }
    cases.push_back({"line ends only", Units(std::u16string(20000, u'\n'))});
    cases.push_back({"zero units", Bytes(2 * 8192 + 6, 0)});
    cases.push_back({"0xFF bytes", Bytes(2 * 8192 + 1, 0xFF)});
    cases.push_back({"lone surrogates", cfgtest::Utf16(u"[\xD800]\r\n\xDC00 = \xD800\xD800\r\n[DICTLIST]\r\n\xDFFF = 1\r\n")});
    cases.push_back({"byte-order marks everywhere", Units(u"\xFEFF\xFEFF[\xFEFF]\r\n\xFEFF=\xFEFF\r\n")});
    cases.push_back({"scrambled without byte-order mark", cfgtest::Scramble(Units(u"[CARDINFO]\r\nCardNo = 1\r\n"))});
    cases.push_back({"scrambled, cut inside the mark", Bytes{cfgtest::Scramble(cfgtest::Utf16(u"x"))[0]}});
    {
        const Bytes scrambled = cfgtest::Scramble(cfgtest::Utf16(Configuration(40)));
        cases.push_back({"scrambled, second chunk missing", Bytes(scrambled.begin(), scrambled.begin() + 16384)});
        cases.push_back({"scrambled, last byte missing", Bytes(scrambled.begin(), scrambled.end() - 1)});
    }

    // Containers with wild counts, offsets and lengths.
    const Bytes good = Container({{3, u"[A]\r\nk = v\r\n"}, {3, u"[B]\r\nk = w\r\n"}});
    auto container = [&](const char* name, std::size_t at, std::uint32_t value) {
        Bytes bytes = good;
        Put32(bytes, at, value);
        cases.push_back({name, bytes});
    };
    container("container: count 0x7FFFFFFF", 0, 0x7FFFFFFFu);
    container("container: negative count", 0, 0x80000000u);
    container("container: count 0xFFFFFFFF", 0, 0xFFFFFFFFu);
    container("container: offset 0xFFFFFFFF", 6, 0xFFFFFFFFu);
    container("container: offset 0x7FFFFFFF", 6, 0x7FFFFFFFu);
    container("container: offset past the end", 6, 100000);
    container("container: offset into the directory", 6, 2);
    container("container: offset 0", 6, 0);
    container("container: length 0xFFFFFFFF", 10, 0xFFFFFFFFu);
    container("container: length 0", 10, 0);
    container("container: length past the end", 10, 1000);
    cases.push_back({"container: head only", Bytes(good.begin(), good.begin() + 4)});
    cases.push_back({"container: directory cut", Bytes(good.begin(), good.begin() + 9)});
    cases.push_back({"container: data cut", Bytes(good.begin(), good.end() - 5)});
    {
        // An entry whose text is the whole rest of a big file, with its line ends past 16384 bytes.
        Bytes bytes = Container({{1, u"[CARDINFO]\r\n" + std::u16string(9000, u'c') + u"\r\nCardNo = 1\r\n"}});
        Put32(bytes, 10, 0xFFFFFFF0u);
        cases.push_back({"container: long entry, wild length", bytes});
    }

    for (const TCase& c : cases) Check(c.bytes, c.name);
}

TEST(ConfigGarbage, RandomBytesAndUnits) {
    CRandom random(0x5EED0001);
    for (int i = 0; i < 120; ++i) {
        Bytes bytes;
        const std::size_t size = i % 10 == 0 ? 16000 + random.Below(2000) : random.Below(3000);
        if (i % 2 == 0) {
            bytes.resize(size);
            for (BYTE& b : bytes) b = static_cast<BYTE>(random.Next());
            if (i % 4 == 0 && size >= 2) { // half of them look like UTF-16 text from the start
                bytes[0] = 0xFF;
                bytes[1] = 0xFE;
            }
        } else {
            std::u16string text;
            for (std::size_t n = 0; n < size / 2; ++n) {
                text += random.Below(3) == 0 ? static_cast<char16_t>(random.Next())
                                             : kAlphabet[random.Below(std::size(kAlphabet))];
            }
            bytes = cfgtest::Utf16(text);
        }
        Check(bytes, "random input " + std::to_string(i));
    }
}

TEST(ConfigGarbage, MutatedConfigurations) {
    CRandom random(0x5EED0002);
    const Bytes small = cfgtest::Utf16(Configuration(0));
    const Bytes large = cfgtest::Utf16(Configuration(12)); // two chunks and more
    for (int i = 0; i < 160; ++i) {
        Bytes bytes = i % 4 == 3 ? large : small;
        for (std::size_t n = 1 + random.Below(4); n > 0; --n) Mutate(bytes, random);
        if (i % 5 == 4) {
            // Scrambled after the change, so that the unit's own reader gets past the mark;
            // or scrambled before it, so that the change garbles what it unscrambles.
            bytes = cfgtest::Scramble(bytes);
            if (i % 2 == 0) Mutate(bytes, random);
        }
        Check(bytes, "mutated configuration " + std::to_string(i));
    }
}

TEST(ConfigGarbage, MutatedContainers) {
    CRandom random(0x5EED0003);
    const Bytes base = Container({{3, u"[A]\r\nk = v\r\n"}, {5, Configuration(0)}, {7, u"[CARDINFO]\r\nCardNo = 7\r\n"}});
    constexpr std::uint32_t kWild[] = {0, 1, 4, 13, 34, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u, 16384};
    for (int i = 0; i < 100; ++i) {
        Bytes bytes = base;
        for (std::size_t n = 1 + random.Below(3); n > 0; --n) {
            if (random.Below(2) == 0) {
                // A wild count, offset or length in the head or the directory.
                const std::size_t field = random.Below(7);
                const std::size_t at = field == 0 ? 0 : 4 + 10 * ((field - 1) / 2) + 2 + 4 * ((field - 1) % 2);
                const std::uint32_t value =
                    random.Below(3) == 0 ? static_cast<std::uint32_t>(random.Next()) : kWild[random.Below(std::size(kWild))];
                if (at + 4 <= bytes.size()) Put32(bytes, at, value);
            } else {
                Mutate(bytes, random);
            }
        }
        Check(bytes, "mutated container " + std::to_string(i));
    }
}
