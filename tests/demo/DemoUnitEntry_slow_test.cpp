// The demo unit's mark-up through vardelin-entry on the served unit: the rule
// tables the engine reads for each dictionary and the user dictionary are the
// rules blocks their sources were built from, and tag-line walks over GCIDE
// list exactly an example block's lines, an idiom block's phrase, and every
// laid-out line of an entry.
#include "DemoUnitFixture.h"

#include "KTCommon/ProfileScramble.h"
#include "tools/DictBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

class DemoUnitEntry : public demounit::DemoUnitFixture {
protected:
    testsupport::TRun Entry(std::vector<std::string> args) {
        args.insert(args.begin(), {"--socket-dir", (m_temp / "sock").string()});
        return testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-entry", args);
    }
    /// A fresh copy of the demo image in m_temp/image, which the unit serves once started.
    void CopyImage() {
        const fs::path root = BuildDemoUnit();
        ASSERT_FALSE(HasFatalFailure());
        fs::remove_all(m_temp / "image");
        fs::copy(root, m_temp / "image", fs::copy_options::recursive);
    }
};

/// The rules block of a source file as the builder's source format writes it.
std::string RulesBlockOf(const fs::path& source) {
    std::ifstream in(source);
    std::string line, block;
    bool inBlock = false;
    while (std::getline(in, line)) {
        inBlock = inBlock || line.rfind("rules", 0) == 0;
        if (inBlock)
            block += line + "\n";
        if (inBlock && line == "end")
            break;
        if (line == "entry")
            break; // the block comes before the entries
    }
    tools::dictbuild::TDictSource parsed;
    std::string error;
    EXPECT_TRUE(tools::dictbuild::ParseDictSource(block, parsed, error)) << error;
    EXPECT_TRUE(parsed.rules.present) << source;
    return tools::dictbuild::WriteRuleBlock(parsed.rules);
}

/// A line of a walk's output: entry, line, tag.
struct TWalkLine {
    unsigned long entry;
    unsigned line, tag;
    bool operator==(const TWalkLine&) const = default;
};

std::vector<TWalkLine> WalkLines(const std::string& out) {
    std::vector<TWalkLine> lines;
    std::istringstream in(out);
    std::string row;
    while (std::getline(in, row)) {
        TWalkLine w{};
        std::istringstream fields(row);
        fields >> w.entry >> w.line >> w.tag;
        lines.push_back(w);
    }
    return lines;
}

/// Entry number, line number and tags of the first entry of a source holding a line of tag
/// `tag`; entry -1 when none.
struct TFound {
    long entry = -1;
    unsigned line = 0;
    std::vector<unsigned> tags;
};
TFound FirstEntryWith(const fs::path& source, unsigned tag) {
    std::ifstream in(source);
    std::string row;
    TFound f;
    long entry = -1;
    std::vector<unsigned> tags;
    auto done = [&] {
        for (unsigned l = 0; l < tags.size(); ++l)
            if (tags[l] == tag) {
                f.entry = entry;
                f.line = l;
                f.tags = tags;
                return true;
            }
        return false;
    };
    while (std::getline(in, row)) {
        if (row == "entry") {
            if (entry >= 0 && done())
                return f;
            ++entry;
            tags.clear();
        } else if (entry >= 0 && !row.empty() && row[0] >= '0' && row[0] <= '9') {
            tags.push_back(static_cast<unsigned>(std::stoul(row.substr(0, row.find('|')))));
        }
    }
    done();
    return f;
}

TEST_F(DemoUnitEntry, RulesAreTheBlocksTheDictionariesWereBuiltFrom) {
    const fs::path work = ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const std::pair<const char*, const char*> dicts[] = {{"0x0101", "gcide.src"},
                                                         {"0x0102", "ej.src"},
                                                         {"0x0103", "je.src"},
                                                         {"0x3000", "mine.src"}};
    for (const auto& [id, source] : dicts) {
        const testsupport::TRun run = Entry({"rules", "--dict", id});
        EXPECT_EQ(run.status, 0) << id << ": " << run.err;
        EXPECT_EQ(run.out, RulesBlockOf(work / source)) << id;
    }
    EXPECT_NE(Entry({"rules", "--dict", "0x0101"}).out.find("domain-table: 0 1 0 2 1 0"),
              std::string::npos);
    EXPECT_EQ(Entry({"rules", "--dict", "0x0104"}).status, 1);
}

TEST_F(DemoUnitEntry, WalksListExactlyTheirBlocks) {
    const fs::path work = ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // An example block (begin 6, example 8, end 7): the walk lists its one example line.
    const TFound ex = FirstEntryWith(work / "gcide.src", 6);
    ASSERT_GE(ex.entry, 0);
    const std::string entry = std::to_string(ex.entry);
    testsupport::TRun run = Entry({"walk", "--dict", "0x0101", "--entry", entry, "--line",
                                   std::to_string(ex.line), "--kind", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WalkLines(run.out),
              (std::vector<TWalkLine>{{static_cast<unsigned long>(ex.entry), ex.line + 1, 8}}))
        << run.out;
    // Backward from the block's end line: the same line.
    run = Entry({"walk", "--dict", "0x0101", "--entry", entry, "--line",
                 std::to_string(ex.line + 2), "--kind", "2", "--backward"});
    EXPECT_EQ(WalkLines(run.out),
              (std::vector<TWalkLine>{{static_cast<unsigned long>(ex.entry), ex.line + 1, 8}}))
        << run.out;
    // The main text: every line but the four kinds of block border, in order.
    run = Entry({"walk", "--dict", "0x0101", "--entry", entry, "--line", "0"});
    std::vector<TWalkLine> want;
    for (unsigned l = 1; l < ex.tags.size(); ++l)
        if (ex.tags[l] != 6 && ex.tags[l] != 7 && ex.tags[l] != 9 && ex.tags[l] != 10)
            want.push_back({static_cast<unsigned long>(ex.entry), l, ex.tags[l]});
    EXPECT_EQ(WalkLines(run.out), want) << run.out;
    // An idiom block (begin 9, phrase 11, end 10): an idiom walk lists its phrase line.
    const TFound idiom = FirstEntryWith(work / "gcide.src", 9);
    ASSERT_GE(idiom.entry, 0);
    run = Entry({"walk", "--dict", "0x0101", "--entry", std::to_string(idiom.entry), "--line",
                 std::to_string(idiom.line), "--kind", "16"});
    EXPECT_EQ(WalkLines(run.out), (std::vector<TWalkLine>{{static_cast<unsigned long>(idiom.entry),
                                                           idiom.line + 1, 11}}))
        << run.out;
}

TEST_F(DemoUnitEntry, ToolsReadmeExamplesRunAsWritten) {
    const fs::path work = ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // The walk example, taken from the README as written (its backquotes may span a line).
    std::ifstream in(fs::path(VARDELIN_SOURCE_DIR) / "tools/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const std::size_t at = readme.find("e.g. `vardelin-entry walk ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = at + 6, end = readme.find('`', start);
    std::istringstream words(readme.substr(start, end - start));
    std::vector<std::string> args;
    for (std::string word; words >> word;)
        args.push_back(word);
    ASSERT_EQ(args.front(), "vardelin-entry");
    args.erase(args.begin());
    const testsupport::TRun walk = Entry(args);
    ASSERT_EQ(walk.status, 0) << walk.err;
    // What the README says it prints: the block's one example line, 12, tag 8.
    EXPECT_EQ(WalkLines(walk.out), (std::vector<TWalkLine>{{96, 12, 8}})) << walk.out;
    // A list page of N lines: the record before the first match (none for "apple", the
    // first entry of its word), then at most N + 6 records.
    const testsupport::TRun list =
        Entry({"list", "--dict", "0x0101", "--input", "apple", "--page", "3"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::istringstream rows(list.out);
    std::vector<std::string> lines;
    for (std::string row; std::getline(rows, row);)
        if (row.rfind("best", 0) != 0)
            lines.push_back(row);
    EXPECT_EQ(lines.size(), 3u + 6u) << list.out;
    EXPECT_EQ(lines.front().rfind("0\t", 0), 0u) << list.out;
}

TEST_F(DemoUnitEntry, ADamagedRuleItemOfTheRealFileLoadsAsNoRules) {
    // A copy of the demo image whose GCIDE.dat has a domain count that runs past its rule item.
    const fs::path root = BuildDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    fs::remove_all(m_temp / "image");
    fs::copy(root, m_temp / "image", fs::copy_options::recursive);
    const fs::path gcide = m_temp / "image/e-dict/Data/GCIDE.dat";
    {
        std::fstream f(gcide, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f.good());
        auto read = [&f](std::streamoff at, int bytes) {
            unsigned char b[4] = {};
            f.seekg(at);
            f.read(reinterpret_cast<char*>(b), bytes);
            return bytes == 2 ? unsigned(b[0] | b[1] << 8)
                              : unsigned(b[0] | b[1] << 8 | b[2] << 16 | unsigned(b[3]) << 24);
        };
        const unsigned item = read(16 + 11 * 16 + 2, 4);
        const unsigned head = read(item, 2);
        f.seekp(item + 16 + 4 * std::streamoff(head));
        f.write("\xFF\xFF", 2);
        ASSERT_TRUE(f.good());
    }
    StartUnit();
    ASSERT_FALSE(HasFatalFailure());
    testsupport::TRun run = Entry({"rules", "--dict", "0x0101"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "rules\nend\n");
    // Without rules the main text walks every line; the other dictionaries keep theirs.
    const TFound ex = FirstEntryWith(root.parent_path() / "work/gcide.src", 6);
    ASSERT_GE(ex.entry, 0);
    run = Entry({"walk", "--dict", "0x0101", "--entry", std::to_string(ex.entry), "--line", "0"});
    EXPECT_EQ(WalkLines(run.out).size(), ex.tags.size() - 1) << run.out;
    EXPECT_NE(Entry({"rules", "--dict", "0x0102"}).out.find("domain-table:"), std::string::npos);
}

TEST_F(DemoUnitEntry, ADictionaryFileCutShortGivesNoRow) {
    // Copies of the demo image with one data file cut: GCIDE.dat 317,171 bytes into its
    // headword index (item 6; the entry numbers of its words are gone), EJ.dat just past the
    // start of its font item (item 7; its word library and rules after it are gone, so its
    // rows would have no text). The cut dictionary lists nothing; the other one still lists.
    const fs::path root = BuildDemoUnit();
    struct TCase {
        const char* file;
        int item;
        unsigned into;
        const char *cut, *other;
    } cases[] = {{"GCIDE.dat", 6, 317171, "0x0101", "0x0102"},
                 {"EJ.dat", 7, 1, "0x0102", "0x0101"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        StopUnit();
        fs::remove_all(m_temp / "image");
        fs::copy(root, m_temp / "image", fs::copy_options::recursive);
        const fs::path file = m_temp / "image/e-dict/Data" / c.file;
        unsigned item = 0;
        {
            std::ifstream f(file, std::ios::binary);
            unsigned char b[4] = {};
            f.seekg(16 + c.item * 16 + 2);
            f.read(reinterpret_cast<char*>(b), 4);
            item = unsigned(b[0] | b[1] << 8 | b[2] << 16 | unsigned(b[3]) << 24);
        }
        ASSERT_GT(item, 0u);
        fs::resize_file(file, item + c.into);
        StartUnit();
        ASSERT_FALSE(HasFatalFailure());
        for (const char* word : {"circ", "apple"}) {
            const testsupport::TRun run = Entry({"list", "--dict", c.cut, "--input", word});
            EXPECT_NE(run.status, 0) << word;
            EXPECT_EQ(run.out, "") << word;
            // The error names the cause, not a word missing from the dictionary.
            EXPECT_NE(
                run.err.find(std::string("the data file of dictionary ") + c.cut + " is cut short"),
                std::string::npos)
                << run.err;
        }
        const testsupport::TRun layout = Entry({"layout", "--dict", c.cut, "--headword", "apple"});
        EXPECT_NE(layout.status, 0);
        EXPECT_NE(layout.err.find("is cut short"), std::string::npos) << layout.err;
        const testsupport::TRun other = Entry({"list", "--dict", c.other, "--input", "apple"});
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_NE(other.out.find("best"), std::string::npos);
    }
}

TEST_F(DemoUnitEntry, ADamagedListLineIsAFailedReadNotARowWithoutText) {
    // A copy of the demo image with one byte flipped: in EJ.dat the directory record of its
    // item 5 (at 0x60, the item's place), in GCIDE.dat the first byte of that item. Rows whose
    // lines cannot be read give no list, and the tool says the data is damaged.
    CopyImage();
    ASSERT_FALSE(HasFatalFailure());
    auto flip = [](const fs::path& file, std::streamoff at) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        char b = 0;
        f.seekg(at);
        f.get(b);
        f.seekp(at);
        f.put(static_cast<char>(~b));
        ASSERT_TRUE(f.good()) << file;
    };
    const fs::path data = m_temp / "image/e-dict/Data";
    flip(data / "EJ.dat", 98);
    {
        std::ifstream f(data / "GCIDE.dat", std::ios::binary);
        unsigned char b[4] = {};
        f.seekg(0x60 + 2);
        f.read(reinterpret_cast<char*>(b), 4);
        flip(data / "GCIDE.dat", b[0] | b[1] << 8 | b[2] << 16 | std::streamoff(b[3]) << 24);
    }
    StartUnit();
    ASSERT_FALSE(HasFatalFailure());
    for (const char* dict : {"0x0102", "0x0101"}) {
        const testsupport::TRun run = Entry({"list", "--dict", dict, "--input", "apple"});
        EXPECT_EQ(run.status, 1) << dict;
        EXPECT_EQ(run.out, "") << dict;
        EXPECT_NE(run.err.find(std::string("the data file of dictionary ") + dict + " is damaged"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(DemoUnitEntry, ADamagedUnitConfigurationIsToldAsSuchNotAsALostUnit) {
    CopyImage();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path file = m_temp / "image/e-dict/edData/MI/ProjUnit.bin";
    const std::string whole = demounit::Slurp(file);
    StartUnit();
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        int flip;           // the byte flipped, or -1
        std::size_t length; // the bytes kept
        const char* why;
    } cases[] = {
        {0, whole.size(), "holds no configuration text (cut short or damaged at its start)"},
        {2, whole.size(), "has no [CARDINFO] section"},
        {24, whole.size(), "has no card number (CardNo in [CARDINFO])"},
        {-1, 0, "is empty"},
        {-1, 16, "has no [CARDINFO] section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flip " << c.flip << ", length " << c.length);
        std::string bytes = whole.substr(0, c.length);
        if (c.flip >= 0)
            bytes[static_cast<std::size_t>(c.flip)] =
                static_cast<char>(~bytes[static_cast<std::size_t>(c.flip)]);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        const testsupport::TRun run = Entry({"list", "--dict", "0x0102", "--input", "apple"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.find("was lost"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(std::string("the unit's configuration is damaged: "
                                           "/e-dict/edData/MI/ProjUnit.bin: ") +
                               c.why),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(DemoUnitEntry, ADamagedConfigurationValueNamesTheFileTheKeyAndWhatIsWrong) {
    // Copies of the demo image whose configuration has one byte flipped (each at a key or value
    // found in its unscrambled text; scrambling is a byte-wise XOR) or is cut. The connect or
    // the search fails with the configuration's fault, not with a lost unit or "nothing found";
    // a dictionary whose search list is damaged leaves the others searchable.
    CopyImage();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path file = m_temp / "image/e-dict/edData/MI/ProjUnit.bin";
    const std::string whole = demounit::Slurp(file);
    ASSERT_LT(whole.size(), std::size_t(ktprofile::kProfileChunkBytes));
    StartUnit();
    ASSERT_FALSE(HasFatalFailure());
    std::string plain = whole;
    ktprofile::ProfileMixData(reinterpret_cast<BYTE*>(plain.data()),
                              static_cast<DWORD>(plain.size()), 0);
    // The byte of the first unit of `text` (ASCII) after `after` in the plain text.
    auto at = [&](const char* after, const char* text) {
        auto utf16 = [](std::string_view a) {
            std::string out;
            for (char ch : a)
                out += std::string{ch, '\0'};
            return out;
        };
        const std::size_t from = plain.find(utf16(after));
        EXPECT_NE(from, std::string::npos) << after;
        const std::size_t found = plain.find(utf16(text), from);
        EXPECT_NE(found, std::string::npos) << text;
        return found;
    };
    const std::string config = "the unit's configuration is damaged: ";
    const std::string search = "dictionary 0x0101 cannot be searched, the unit's data is damaged: ";
    const struct {
        const char* name;
        std::size_t flip, keep; // the byte flipped (npos: none) and the bytes kept
        const char* says;
    } cases[] = {
        {"file name", at("[GCIDE]", "GCIDE.dat"), whole.size(),
         "CIDE.dat: not on the unit (named by FileName in [GCIDE] and DataPath in [CARDINFO]"},
        {"data path key", at("[CARDINFO]", "DataPath") + 2, whole.size(),
         "/e-dict//GCIDE.dat: not on the unit (named by FileName in [GCIDE] and DataPath"},
        {"search kind", at("[GCIDE]", "NormalSearch"), whole.size(),
         "/e-dict/edData/MI/ProjUnit.bin: [GCIDE] SearchType: "},
        {"search language", at("[GCIDE]", "ENGLISH"), whole.size(),
         "/e-dict/edData/MI/ProjUnit.bin: [GCIDE] SearchLangType01: "},
        {"search list", at("SearchDictList0101", "GCIDE"), whole.size(),
         "the unit's configuration: [GCIDE] SearchDictList0101: "},
        {"list count key", at("[GCIDE]", "SearchDictListCount01") + 2, whole.size(),
         "/e-dict/edData/MI/ProjUnit.bin: [GCIDE] SearchDictListCount01: missing or 0"},
        {"list count value", at("SearchDictListCount01", "= ") + 4, whole.size(),
         "/e-dict/edData/MI/ProjUnit.bin: [GCIDE] SearchDictListCount01: "},
        {"cut in the list", std::string::npos, at("[DICTLIST]", "Memo") + 4,
         "/e-dict/edData/MI/ProjUnit.bin: [DICTLIST] GCIDE: names a section the file does not "
         "hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = whole.substr(0, c.keep);
        if (c.flip != std::string::npos)
            bytes[c.flip] = static_cast<char>(~bytes[c.flip]);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        const testsupport::TRun run = Entry({"list", "--dict", "0x0101", "--input", "circle"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.find("was lost"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("nothing found"), std::string::npos) << run.err;
        const bool connects = std::string_view(c.says).find("not on the unit") == std::string::npos;
        EXPECT_NE(run.err.find((connects ? search : config)), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // The damaged search list of GCIDE leaves EJ's set up.
    std::string bytes = whole;
    const std::size_t list = at("SearchDictList0101", "GCIDE");
    bytes[list] = static_cast<char>(~bytes[list]);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const testsupport::TRun other = Entry({"list", "--dict", "0x0102", "--input", "apple"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.out.find("best"), std::string::npos);
}

TEST_F(DemoUnitEntry, ADamagedCharacterTypeTableIsLeftOutAndSaidNotEverySearchEmpty) {
    // UCFont.bin with the size of a character-type record (byte 8) or the table's place (byte
    // 166) flipped: the table is left out as in a font without one, so the lists are those of
    // the undamaged image, and the log says which file, which header bytes and what is wrong.
    CopyImage();
    ASSERT_FALSE(HasFatalFailure());
    StartUnit();
    ASSERT_FALSE(HasFatalFailure());
    const testsupport::TRun clean = Entry({"list", "--dict", "0x0101", "--input", "circle"});
    ASSERT_EQ(clean.status, 0) << clean.err;
    const fs::path file = m_temp / "image/e-dict/Data/UCFont.bin";
    const std::string whole = demounit::Slurp(file);
    const struct {
        std::size_t flip;
        const char* says;
    } cases[] = {
        {8, "UCFont.bin: the size of a character-type record (header bytes 8-11) is 247"},
        {166, "UCFont.bin: the character types (table 16, header bytes 164-167, at "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flip);
        std::string bytes = whole;
        bytes[c.flip] = static_cast<char>(~bytes[c.flip]);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        const testsupport::TRun run = Entry({"list", "--dict", "0x0101", "--input", "circle"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, clean.out);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST_F(DemoUnitEntry, AccentedHeadwordsTypedAsTheDictionaryWritesThemComeFirst) {
    // EJ's headwords with letters outside ASCII, as Debian's dictd index writes them; its
    // Latin index holds them folded to ASCII, and typed text is keyed the same way through
    // UCFont.bin's replacement strings, so each typed word opens the list at its own entry
    // (without them "café" searched CAF and "apéritif" APRITIF).
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const std::string index = demounit::Slurp("/usr/share/dictd/freedict-eng-jpn.index");
    for (const std::string typed : {"café", "apéritif", "bokmål", "bogotá", "attaché"}) {
        SCOPED_TRACE(typed);
        ASSERT_NE(index.find("\n" + typed + "\t"), std::string::npos) << "not an EJ headword";
        const testsupport::TRun run = Entry({"list", "--dict", "0x0102", "--input", typed});
        ASSERT_EQ(run.status, 0) << run.err;
        // The first row: "0<TAB>1:" and the headword up to its first blank (\u0001).
        const std::size_t at = run.out.find("0\t1:");
        ASSERT_EQ(at, 0u) << run.out;
        std::string shown = run.out.substr(4, run.out.find("\\u0001") - 4);
        for (char& c : shown)
            c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        EXPECT_EQ(shown, typed) << run.out.substr(0, 200);
    }
}

} // namespace
