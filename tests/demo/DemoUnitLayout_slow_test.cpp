// The entry layout on the demo unit. From outside, through vardelin-entry on the served unit:
// a GCIDE entry found by its headword lays out as the reviewed listing
// tests/demo/data/demo-unit-layout-apple.txt, no body line is wider than the usable width, no
// jump address is cut by a line end, a joined line stays with its predecessor, and `hit`
// answers a known cross-reference with its target and a multi-jump with its targets, also on
// the first screen line of a wrapped label, and a multi-jump of three targets; an in-line
// picture takes a band line above its text; the idiom pop-up of "Rock" starts at its first
// phrase and shows its idiom blocks under the idiom mark and its headword, and a layout from
// the border lines of an idiom block starts at the block's phrase. In this process, over 2,000 GCIDE entries spread
// through the dictionary: line moves down and back restore the top, pages reach the end and
// the top of the entry, and a font switch 1 -> 4 -> 1 keeps the top tag line.
#include "DemoUnitFixture.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>

namespace {

constexpr char16_t kJumpEnd = 0xFF55, kMultiBegin = 0xFF59, kMultiEnd = 0xFF5A;

bool IsDigit(char16_t c) {
    return c >= 148 && c <= 163;
}

/// Codes of the listing's text: UTF-8 with control and private codes as \uXXXX.
std::u16string Codes(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\\' && i + 6 <= text.size() && text[i + 1] == 'u') {
            out.push_back(static_cast<char16_t>(std::stoul(text.substr(i + 2, 4), nullptr, 16)));
            i += 6;
            continue;
        }
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + static_cast<std::size_t>(k) < text.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(n);
        out.push_back(static_cast<char16_t>(c)); // the listing holds no supplementary plane
    }
    return out;
}

/// One node of `layout --nodes`.
struct TNode {
    int row = 0;
    bool below = false;
    unsigned y = 0, x = 0, width = 0, link = 0, append = 0, refer = 0;
    std::u16string codes;
};

std::vector<TNode> ParseNodes(const std::string& out) {
    std::vector<TNode> nodes;
    std::istringstream in(out);
    std::string row;
    while (std::getline(in, row)) {
        TNode n;
        n.below = row[0] == '+';
        std::istringstream f(row.substr(n.below));
        std::string link, append;
        f >> n.row >> n.y >> n.x >> n.width >> link >> append >> n.refer;
        n.link = static_cast<unsigned>(std::stoul(link, nullptr, 16));
        n.append = static_cast<unsigned>(std::stoul(append, nullptr, 16));
        std::size_t tab = 0;
        for (int k = 0; k < 7; ++k)
            tab = row.find('\t', tab) + 1;
        n.codes = Codes(row.substr(tab));
        nodes.push_back(std::move(n));
    }
    return nodes;
}

class DemoUnitLayout : public demounit::DemoUnitFixture {
protected:
    testsupport::TRun Entry(std::vector<std::string> args) {
        args.insert(args.begin(), {"--socket-dir", (m_temp / "sock").string()});
        return testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-entry", args);
    }
    /// The nodes of a headword's entry laid out at 240 x 400, font 1.
    std::vector<TNode> Nodes(const std::string& headword, const std::string& width = "240") {
        const testsupport::TRun run = Entry(
            {"layout", "--dict", "0x0101", "--headword", headword, "--nodes", "--width", width});
        EXPECT_EQ(run.status, 0) << run.err;
        return ParseNodes(run.out);
    }
};

/// The rows of a node listing, each the codes of its nodes in order.
std::map<int, std::u16string> Rows(const std::vector<TNode>& nodes) {
    std::map<int, std::u16string> rows;
    for (const TNode& n : nodes)
        rows[n.row] += n.codes;
    return rows;
}

TEST_F(DemoUnitLayout, AHeadwordLaysOutAsTheReviewedListing) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const testsupport::TRun run = Entry({"layout", "--dict", "0x0101", "--headword", "apple",
                                         "--width", "240", "--height", "400", "--font", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              demounit::Slurp(VARDELIN_SOURCE_DIR "/tests/demo/data/demo-unit-layout-apple.txt"));
    // The same entry by its number.
    const testsupport::TRun byNumber = Entry({"layout", "--dict", "0x0101", "--entry", "6159"});
    EXPECT_EQ(byNumber.out, run.out);
    EXPECT_EQ(Entry({"layout", "--dict", "0x0101", "--headword", "zzzqqq"}).status, 1);
    EXPECT_EQ(Entry({"layout", "--dict", "0x0101"}).status, 2);
}

/// The text of a listing's rows: the body's, the title head's rows (append flag 0x0001) left
/// out, or with `title` only the title head's.
std::string BodyText(const std::string& listing, bool title = false) {
    std::istringstream in(listing);
    std::string row, body;
    while (std::getline(in, row)) {
        std::vector<std::string> f;
        std::size_t at = 0;
        for (int k = 0; k < 5; ++k) {
            const std::size_t tab = row.find('\t', at);
            f.push_back(row.substr(at, tab - at));
            at = tab + 1;
        }
        if (((std::stoul(f[4], nullptr, 16) & 0x0001) != 0) == title)
            body += row.substr(at);
    }
    return body;
}

TEST_F(DemoUnitLayout, TheIdiomPopUpAndLayoutsFromIdiomBlockBordersOfRock) {
    const fs::path work = ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const std::string rock = "95348"; // GCIDE's "Rock" (n.), with a run of idiom blocks
    // Its phrases as the demo builder listed them for the phrase index, in line order.
    std::vector<std::string> phrases;
    std::istringstream list(demounit::Slurp(work / "gcide.examples"));
    for (std::string row; std::getline(list, row);)
        if (row.rfind(rock + "\t", 0) == 0)
            phrases.push_back(row.substr(row.find('\t', rock.size() + 1) + 1));
    ASSERT_GE(phrases.size(), 3u);

    // The idiom pop-up starts at the first phrase and walks on into the next idiom blocks; the
    // entry's senses are not shown.
    const testsupport::TRun popUp =
        Entry({"layout", "--dict", "0x0101", "--entry", rock, "--window", "1"});
    ASSERT_EQ(popUp.status, 0) << popUp.err;
    const std::string body = BodyText(popUp.out);
    EXPECT_EQ(body.rfind(phrases[0].substr(0, 20), 0), 0u) << body;
    EXPECT_NE(body.find(phrases[1]), std::string::npos) << body;
    EXPECT_NE(body.find(phrases[2]), std::string::npos) << body;
    EXPECT_EQ(body.find("concreted mass"), std::string::npos) << body;
    // Its title is the idiom mark (display codes 0x084D 0x04DA, code 7 and a space) and the
    // entry's index line, the headword first, with no jump.
    const std::string title = BodyText(popUp.out, true);
    EXPECT_EQ(title.rfind("\xE0\xA1\x8D\xD3\x9A\\u0007 Rock", 0), 0u) << title;
    EXPECT_EQ(title.find("\\uFF"), std::string::npos) << title;

    // The lines of "Rock cavy" (a phrase line that starts with a jump to the entry of that
    // name): a layout of the main text from the end line of the block before it, or from its
    // own block's begin line, starts with it.
    const testsupport::TRun walk =
        Entry({"walk", "--dict", "0x0101", "--entry", rock, "--line", "0"});
    ASSERT_EQ(walk.status, 0) << walk.err;
    const std::size_t at = walk.out.find("\\uFF54Rock\\u0001cavy\\uFF55");
    ASSERT_NE(at, std::string::npos);
    const std::size_t rowStart = walk.out.rfind('\n', at) + 1;
    std::istringstream fields(walk.out.substr(rowStart));
    unsigned long entry = 0, line = 0;
    fields >> entry >> line;
    for (unsigned long from : {line - 2, line - 1}) {
        const testsupport::TRun run =
            Entry({"layout", "--dict", "0x0101", "--entry", rock, "--line", std::to_string(from)});
        ASSERT_EQ(run.status, 0) << from << run.err;
        EXPECT_EQ(run.out.find("0\t0\t"), 0u) << run.out;
        EXPECT_NE(run.out.substr(0, run.out.find('\n')).find("\t\\uFF54Rock cavy\\uFF55"),
                  std::string::npos)
            << from << "\n"
            << run.out;
    }
}

TEST_F(DemoUnitLayout, LinesKeepToTheWidthAndKeepAddressesWhole) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // Entries with long etymologies, wrapped jump labels, multi-jumps, sound marks, example
    // references, a coloured web-address line (footrope) and pictures (circle).
    for (const char* word : {"apple", "footrope", "abandon", "take", "circle", "set"}) {
        for (const char* width : {"240", "161", "480"}) {
            const testsupport::TRun run = Entry({"layout", "--dict", "0x0101", "--headword",
                                                 word, "--width", width, "--nodes"});
            ASSERT_EQ(run.status, 0) << word << ": " << run.err;
            const std::vector<TNode> nodes = ParseNodes(run.out);
            ASSERT_FALSE(nodes.empty()) << word;
            const unsigned usable = static_cast<unsigned>(std::stoul(width));
            // Trailing blanks of a node that overran the width hang past the margin (at most
            // 8 pixels each at font 1); nothing else does.
            // A screen line's right edge: the x of its first node and the widths of its nodes.
            std::map<int, long> right;
            for (const TNode& n : nodes) {
                if (n.append & TD_APP_PICTURE)
                    continue;
                long hang = 0;
                for (std::size_t k = n.codes.size(); (n.link & TD_LNK_OVERRUN) && k > 0 &&
                                                     n.codes[k - 1] == u' ';
                     --k)
                    hang += 8;
                if (!right.count(n.row))
                    right[n.row] = static_cast<long>(n.x) - 1;
                right[n.row] += n.width - hang;
            }
            for (const auto& [row, r] : right)
                EXPECT_LE(r, static_cast<long>(usable)) << word << " " << width << " row " << row;
            const std::map<int, std::u16string> rows = Rows(nodes);
            for (const auto& [row, codes] : rows) {
                // An address follows its end code on the same screen line: no line begins
                // with an address digit or a list's end, none ends at a jump's end code.
                EXPECT_FALSE(!codes.empty() && (IsDigit(codes[0]) || codes[0] == kMultiEnd))
                    << word << " " << width << " row " << row;
                EXPECT_FALSE(!codes.empty() &&
                             (codes.back() == kJumpEnd || codes.back() == kMultiBegin))
                    << word << " " << width << " row " << row;
                for (std::size_t i = codes.find(kMultiBegin); i != std::u16string::npos;
                     i = codes.find(kMultiBegin, i + 1))
                    EXPECT_NE(codes.find(kMultiEnd, i), std::u16string::npos)
                        << word << " " << width << " row " << row;
            }
            // A joined tag line begins no laid-out text: its predecessor is always there.
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                if (nodes[i].link & TD_LNK_JOINED) {
                    EXPECT_GT(i, 0u) << word;
                }
            }
        }
    }
}

TEST_F(DemoUnitLayout, HitsAnswerJumpsAndMultiJumps) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<TNode> nodes = Nodes("apple");
    auto hit = [&](unsigned x, unsigned y, const char* width = "240") {
        return Entry({"hit", "--dict", "0x0101", "--headword", "apple", "--width", width, "--x",
                      std::to_string(x), "--y", std::to_string(y)})
            .out;
    };
    // "genus {Pyrus}": a jump to the one entry of "pyrus".
    const auto pyrus = std::find_if(nodes.begin(), nodes.end(), [](const TNode& n) {
        return n.codes.find(u"genus \uFF54Pyrus\uFF55") != std::u16string::npos;
    });
    ASSERT_NE(pyrus, nodes.end());
    const unsigned right = pyrus->x + pyrus->width;
    EXPECT_EQ(hit(right - 20, pyrus->y + 4), "type 4\n0x0101\t90231\t0\n");
    EXPECT_EQ(hit(right - 20, pyrus->y + 4 + 17), "type 0\n") << "the line below";
    // At 200 pixels "{Pyrus malus}" wraps: both its screen lines answer the multi-jump to the
    // two entries of "pyrus malus" in the headword list, at their head lines (line 1 behind
    // the attribute line of an entry with phrases).
    const std::vector<TNode> narrow = Nodes("apple", "200");
    const std::string multi = "type 5\n0x0101\t25923\t1\n0x0101\t6159\t1\n";
    const auto malus = std::find_if(narrow.begin(), narrow.end(), [](const TNode& n) {
        return n.codes.rfind(u"malus\uFF55", 0) == 0;
    });
    ASSERT_NE(malus, narrow.end());
    EXPECT_EQ(hit(malus->x + 4, malus->y + 4, "200"), multi);
    const auto first = std::find_if(narrow.rbegin(), narrow.rend(), [&](const TNode& n) {
        return n.row == malus->row - 1;
    });
    ASSERT_NE(first, narrow.rend());
    EXPECT_EQ(hit(first->x + first->width - 12, first->y + 4, "200"), multi) << "the first line";

    // "{basic}" in the entry of "acidic" names three entries.
    const std::vector<TNode> acidic = Nodes("acidic");
    const auto basic = std::find_if(acidic.begin(), acidic.end(), [](const TNode& n) {
        return n.codes.find(u"basic\uFF55") != std::u16string::npos;
    });
    ASSERT_NE(basic, acidic.end());
    // From the node's right end leftwards to the first point on a reference: the label.
    std::string got;
    for (int x = static_cast<int>(basic->x + basic->width); x > static_cast<int>(basic->x) && got.empty();
         x -= 4) {
        const std::string out = Entry({"hit", "--dict", "0x0101", "--headword", "acidic", "--x",
                                       std::to_string(x), "--y", std::to_string(basic->y + 4)})
                                    .out;
        if (out != "type 0\n")
            got = out;
    }
    EXPECT_EQ(got, "type 5\n0x0101\t10006\t1\n0x0101\t10007\t0\n0x0101\t51947\t0\n");
}

TEST_F(DemoUnitLayout, InlinePictureTakesABandLineAboveItsText) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // "circle" shows its 28-row picture in brackets at the end of its first text line: one band
    // line (append flag 0x0400) above the screen line that holds the picture, both with the
    // band record of the same picture, and the brackets around it on its screen line.
    for (const char* width : {"240", "161"}) {
        const testsupport::TRun run = Entry(
            {"layout", "--dict", "0x0101", "--headword", "circle", "--width", width, "--nodes"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<TNode> nodes = ParseNodes(run.out);
        const auto pic = std::find_if(nodes.begin(), nodes.end(), [](const TNode& n) {
            return (n.append & TD_APP_BAND) && n.codes.rfind(u"[in-line picture 0 band 2 ", 0) == 0;
        });
        ASSERT_NE(pic, nodes.end()) << width;
        EXPECT_EQ(pic->width, 28u);
        const auto band = std::find_if(nodes.begin(), nodes.end(), [&](const TNode& n) {
            return (n.append & TD_APP_BAND) && n.row == pic->row - 1;
        });
        ASSERT_NE(band, nodes.end()) << width;
        EXPECT_EQ(band->codes.rfind(u"[in-line picture 0 band 1 ", 0), 0u) << width;
        EXPECT_EQ(band->width, 28u);
        const std::u16string row = Rows(nodes).at(pic->row);
        const std::size_t at = row.find(u"[in-line picture 0 band 2 ");
        EXPECT_EQ(row.substr(at - 1, 1), u"(") << width;
        EXPECT_EQ(row.substr(row.find(u']', at) + 1, 1), u")") << width;
        // The band line is no reference.
        EXPECT_EQ(Entry({"hit", "--dict", "0x0101", "--headword", "circle", "--width", width,
                         "--x", std::to_string(band->x + 4), "--y", std::to_string(band->y + 4)})
                      .out,
                  "type 0\n");
    }
}

/// Lays GCIDE entries out in this process and scrolls them.
class DemoUnitScroll : public demounit::DemoUnitFixture {
protected:
    static constexpr WORD kDict = 0x0101;
    /// A window of 9 lines at font 1, so that most entries scroll.
    static constexpr WORD kHeight = 160;
    int Lay(CKTCommText& text, DWORD entryNo, DWORD font = 1) {
        tagEntryInfo entry = EntryRecord(kDict, entryNo);
        text.InitText(&entry);
        text.RequestTextGeometry(240, kHeight, font);
        text.SetTextGeometry(240, kHeight, font);
        return text.Build();
    }
    /// {top tag line, screen offset, first shown node's x}.
    static std::tuple<int, int, int> Top(CKTCommText& text) {
        const auto& pos = text.GetStartPos();
        return {pos.wTopLine, pos.wScrOffset, text.GetNodeMng()->m_pScrFirst->wX};
    }
};

TEST_F(DemoUnitScroll, TwoThousandEntriesScrollAndSwitchFonts) {
    ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    CKTDictionary* dict = project->GetDictionaryByDictID(kDict);
    ASSERT_NE(dict, nullptr);
    const WORD fileNo = dict->GetDictInfo()->m_FileMapNo;
    const DWORD total = project->GetDecodeDict()->GetEntryTotal(fileNo);
    ASSERT_GT(total, 2000u);
    int scrolled = 0, paged = 0;
    auto run = [&] {
        for (DWORD i = 0; i < 2000; ++i) {
            const DWORD entryNo = i * (total / 2000);
            CKTCommText text(project);
            ASSERT_EQ(Lay(text, entryNo), 0) << entryNo;
            const WORD shown = text.GetBodyLines();
            CKTNodeMng* mng = text.GetNodeMng();
            // k lines down (fewer when the entry ends first), as many up.
            const auto top = Top(text);
            const int k = 1 + static_cast<int>(i % 23);
            int down = 0;
            while (down < k && text.LineDown(shown) == 0)
                ++down;
            scrolled += down > 0;
            for (int d = 0; d < down; ++d)
                ASSERT_EQ(text.LineUp(shown), 0) << entryNo << " " << d;
            ASSERT_EQ(Top(text), top) << entryNo << " after " << down;
            // Pages to the end and back to the top.
            int pages = 0;
            while (text.PageDown(shown) == 0)
                ASSERT_LT(++pages, 2000) << entryNo;
            paged += pages > 0;
            EXPECT_TRUE(mng->m_pScrLast->wLinkFlag & TD_LNK_BOTTOM) << entryNo;
            for (int p = 0; text.PageUp(shown) == 0;)
                ASSERT_LT(++p, 2000) << entryNo;
            EXPECT_TRUE(mng->m_pScrFirst->wLinkFlag & TD_LNK_TOP) << entryNo;
            EXPECT_EQ(std::get<0>(Top(text)), std::get<0>(top)) << entryNo;
            // A font switch 1 -> 4 -> 1 a few lines down keeps the top tag line.
            for (int d = 0; d < 3 && text.LineDown(shown) == 0; ++d) {
            }
            const int line = std::get<0>(Top(text));
            for (DWORD size : {4u, 1u}) {
                text.RequestTextGeometry(240, kHeight, size);
                ASSERT_EQ(text.FontSwitch(), 0) << entryNo << " font " << size;
                EXPECT_EQ(std::get<0>(Top(text)), line) << entryNo << " font " << size;
            }
        }
    };
    EXPECT_EQ(KTSoftGuard(project, 0, [&] {
                  run();
                  return 1;
              }),
              1)
        << "the unit was lost";
    // The sample is not all one-screen entries (about 440 of the 2,000 scroll at this size).
    EXPECT_GT(scrolled, 300);
    EXPECT_GT(paged, 300);
}

} // namespace
