// The result list on the demo unit: `vardelin-entry list` prints GCIDE's
// cleaned list lines for a typed word with the row of the best match and
// draws the page like the reviewed tests/demo/data/demo-unit-list.png; a
// multi-dictionary list (kind 1) puts its card-mark and icon columns at their edges;
// the spelling check lists hint lines the pane cannot select; and going back
// after a jump restores the saved top line while the jump's search is freed. Kana typed
// into `vardelin-entry list` finds the Japanese-English entries of that reading, against the
// kana headword list and the source the dictionary was built from, and typed text is
// normalised as the program normalises it (full-width letters, leading blanks).
#include "DemoPng.h"
#include "DemoUnitFixture.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/DictIcon.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/UserSetting.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr WORD kGcideID = 0x0101;
const char* const kReviewed = VARDELIN_SOURCE_DIR "/tests/demo/data/demo-unit-list.png";

/// One printed list line: its index and its columns (left edge, text).
struct TListLine {
    int index = 0;
    std::vector<std::pair<int, std::string>> columns;
};

struct TList {
    std::vector<TListLine> lines;
    int best = -1;
};

TList ParseList(const std::string& out) {
    TList list;
    std::istringstream in(out);
    std::string row;
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        std::string field;
        std::getline(fields, field, '\t');
        if (field == "best") {
            std::getline(fields, field, '\t');
            list.best = std::stoi(field);
            continue;
        }
        TListLine line;
        line.index = std::stoi(field);
        while (std::getline(fields, field, '\t')) {
            const auto colon = field.find(':');
            line.columns.push_back({std::stoi(field.substr(0, colon)), field.substr(colon + 1)});
        }
        list.lines.push_back(line);
    }
    return list;
}

class DemoUnitList : public demounit::DemoUnitFixture {
protected:
    testsupport::TRun Entry(std::vector<std::string> args) {
        args.insert(args.begin(), {"--socket-dir", (m_temp / "sock").string()});
        return testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-entry", args);
    }
};

TEST_F(DemoUnitList, TypedWordListsCleanLinesLikeTheReviewedPicture) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path png = m_temp / "list.png";
    const testsupport::TRun run =
        Entry({"list", "--dict", "0x0101", "--input", "take", "--png", png.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const TList list = ParseList(run.out);
    ASSERT_GE(list.lines.size(), 10u) << run.out;
    ASSERT_GE(list.best, 0);
    for (const TListLine& line : list.lines) {
        ASSERT_EQ(line.columns.size(), 1u) << run.out;
        EXPECT_EQ(line.columns[0].first, 1);
        const std::string& text = line.columns[0].second;
        EXPECT_FALSE(text.empty()) << line.index;
        EXPECT_NE(text.front(), ' ') << text;
        EXPECT_NE(text.rfind("\\u0001", 0), 0u) << text;
        for (const char* code : {"\\uFF55", "\\uFF57", "\\uFF52", "\\uFF62", "\\uFF54"})
            EXPECT_EQ(text.find(code), std::string::npos) << text;
    }
    const std::string& best = list.lines.at(std::size_t(list.best)).columns[0].second;
    std::string head = best.substr(0, 4);
    for (char& c : head)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(head, "take") << run.out;

    int width = 0, height = 0;
    const std::vector<png_byte> drawn = ReadPng(png.string(), &width, &height);
    ASSERT_FALSE(drawn.empty());
    if (std::getenv("VARDELIN_UPDATE_PNG")) {
        fs::copy_file(png, kReviewed, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << kReviewed << ": review it before committing";
    }
    int rw = 0, rh = 0;
    const std::vector<png_byte> reviewed = ReadPng(kReviewed, &rw, &rh);
    if (reviewed != drawn || rw != width || rh != height) {
        const fs::path actual = fs::path(VARDELIN_BUILD_DIR) / "demo-unit-list.actual.png";
        fs::copy_file(png, actual, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << "the drawn list differs from " << kReviewed << "; it is " << actual;
    }
}

/// The list model with its list kind set by hand.
class CKindListModel : public CKTListViewDataMng {
public:
    using CKTListViewDataMng::CKTListViewDataMng;
    void SetKind(WORD kind) { m_ListKind = kind; }
};

TEST_F(DemoUnitList, MultiDictionaryListHasCardMarkAndIconColumns) {
    ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    project->EnableAutoTest();
    // The icon labels the demo's configuration gives its dictionaries; a user dictionary shows
    // the unit's own label.
    const std::map<WORD, std::u16string> labels = {
        {0x0101, u"英英"}, {0x0102, u"英和"}, {0x0103, u"和英"}, {0x3000, u"ユーザー"}};
    std::set<WORD> seen;
    // GCIDE's list drawn as kind 1, and the multi-dictionary search over the three dictionaries
    // (kind 1 of its own), whose rows come from several dictionaries.
    for (const WORD dictID : {kGcideID, WORD(0xF001)}) {
        project->SetActivedDict(dictID, u"take", 0);
        CKindListModel model(project);
        model.InitObject(dictID, project->GetActivedSearch());
        model.SetKind(1);
        int first = 0, count = 0;
        ASSERT_GT(model.OnSearchEnd(&first, &count, 20), 0u);
        // Kind 1: card mark at 1, icon at h + 1, the list string at 4h + 1 + h / 2; the card
        // mark stays empty for a dictionary of the unit (not the SD card). The icon is the
        // row's dictionary's label, drawn framed, three cells wide, in its column, which the
        // list string does not overlap.
        const int h = project->GetUserSetting()->GetFontHeight();
        for (int i = model.GetFirstLine(); i <= model.GetLastLine(); ++i) {
            const TKTListUnit* unit = model.GetBuiltUnit(i);
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(unit->ColumnCount, 3);
            EXPECT_TRUE(unit->Columns[0].empty());
            EXPECT_FALSE(unit->Columns[2].empty()) << i;
            int edges[4];
            model.ColumnEdges(*unit, h, edges);
            EXPECT_EQ(edges[0], 1);
            EXPECT_EQ(edges[1], h + 1);
            EXPECT_EQ(edges[2], 4 * h + 1 + h / 2);
            EXPECT_EQ(edges[3], -1);
            const WORD rowDict = unit->EntryInfo.wDictID;
            seen.insert(rowDict);
            const auto& icon = unit->Columns[1];
            const bool user = rowDict >= 0x3000;
            ASSERT_EQ(icon.size(), user ? 5u : 3u) << i;
            const WORD code = user ? icon[2] : icon[1];
            // A user dictionary's text is Unicode: its icon run begins with 0xE04E.
            EXPECT_EQ(icon[user ? 1 : 0], user ? 0xE04E : 0xFF4E);
            EXPECT_EQ(icon[user ? 3 : 2], 0xFF4F);
            const WCHAR* label = CDictIconTable::GetInstance().FindLabel(code);
            ASSERT_NE(label, nullptr) << i << ": icon code " << code << " has no label";
            ASSERT_TRUE(labels.count(rowDict)) << rowDict;
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(label)), labels.at(rowDict))
                << i;

            CCanvas canvas;
            ASSERT_EQ(canvas.Create(400, h + 4, 7), 1);
            canvas.SetBkColor(0x00FFFFFF);
            canvas.SetCurrColor(0);
            canvas.ClearScreen();
            model.DispListLine(&canvas, i, 0, static_cast<WORD>(h + 1));
            auto ink = [&](int x0, int x1) {
                int n = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = x0; x < x1; ++x)
                        n += (canvas.GetLCD()->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
                return n;
            };
            // The label's frame (its left and right columns, rows 1 to h - 2), its characters,
            // the gap after it, and the list string.
            EXPECT_GE(ink(h + 1, h + 2), h - 2) << i << ": the label's left frame";
            EXPECT_GE(ink(4 * h, 4 * h + 1), h - 2) << i << ": the label's right frame";
            EXPECT_GT(ink(h + 3, 4 * h - 2), 4 * h) << i << ": the label's characters";
            EXPECT_EQ(ink(4 * h + 1, 4 * h + 1 + h / 2), 0) << i << ": the gap before the text";
            EXPECT_GT(ink(4 * h + 1 + h / 2, 400), 0) << i << ": the list string";
        }
    }
    EXPECT_EQ(seen, (std::set<WORD>{0x0101, 0x0102, 0x3000})) << "rows of several dictionaries";
    EXPECT_FALSE(project->GetSoftExceptionState());
}

TEST_F(DemoUnitList, SpellingHintsAreNotSelectableAndBackRestoresTheTopLine) {
    ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    project->EnableAutoTest();
    int first = 0, count = 0, added = 0;

    // A misspelt word's spelling check lists hint lines between its parts.
    project->SetActivedDict(kGcideID, u"recieve", 0);
    project->SetActivedDict(kGcideID, u"recieve", 3);
    CKTListViewDataMng* model = project->GetActivedListDataMng();
    ASSERT_NE(model, nullptr);
    ASSERT_GT(model->OnSearchEnd(&first, &count, 10), 0u);
    EXPECT_GE(model->GetListKind(), 3);
    int hints = 0;
    for (int i = model->GetFirstLine(); i <= model->GetLastLine(); ++i) {
        const bool hint = (model->GetEntryInfo(i)->dwFlags & KTENTRY_HINTLINE) != 0;
        hints += hint;
        EXPECT_EQ(model->IsValidLine(i), hint ? 0 : 1) << i;
        const TKTListUnit* unit = model->GetBuiltUnit(i);
        if (hint) {
            EXPECT_EQ(unit->ColumnCount, 1);
            EXPECT_FALSE(unit->Columns[0].empty());
        }
    }
    EXPECT_GT(hints, 0);

    // A typed word scrolled down, saved as a jump step; a jump; back.
    project->SetActivedDict(kGcideID, u"a", 0);
    model = project->GetActivedListDataMng();
    ASSERT_GT(model->OnSearchEnd(&first, &count, 10), 0u);
    for (int i = 0; i < 40; ++i)
        model->GetNextLine(0, &added, &count);
    ASSERT_GE(model->GetLastLine(), 30);
    TKTHistUnit* step = TKTHistUnit::NewObject();
    step->StepKind = 1813;
    step->ListDictID = kGcideID;
    step->ListTopLine = 30;
    step->ListLangID = project->GetActivedLangID();
    step->ListSearchType = project->GetActivedSearchType();
    ASSERT_EQ(model->SaveHistory(step), 1);
    const tagEntryInfo top = step->ListTopEntry;
    ASSERT_EQ(project->PushJumpHistory(step), 1);
    TKTHistUnit::DeleteObject(step);

    project->SetActivedDict(kGcideID, u"take", 2); // the jump's own search
    CKTSearch* jump = project->GetActivedSearch();
    ASSERT_GT(model->OnSearchEnd(&first, &count, 10), 0u);
    EXPECT_EQ(model->GetSearch(), jump);

    TKTHistUnit* back = TKTHistUnit::NewObject();
    ASSERT_EQ(project->PopJumpHistory(back), 1); // frees the jump's search
    EXPECT_TRUE(project->GetHistory()->IsDeletedSearch(jump));
    ASSERT_EQ(model->RestoreHistory(back), 1);
    EXPECT_NE(model->GetSearch(), jump);
    const tagEntryInfo* restored = model->GetEntryInfo(30);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->dwEntryNo, top.dwEntryNo);
    EXPECT_EQ(restored->wLineOffset, top.wLineOffset);
    // The restored list scrolls on from there.
    EXPECT_EQ(model->GetPrevLine(1, &added, &count), 1);
    EXPECT_EQ(model->GetNextLine(0, &added, &count), 1);
    TKTHistUnit::DeleteObject(back);
    EXPECT_FALSE(project->GetSoftExceptionState());
}

/// UTF-16 of UTF-8 text with \\uXXXX escapes (as the list prints codes and the source
/// writes them), without display spaces (code 1), which the list's cleaning drops in places.
// Characters the builder moves off their own code (full-width forms, written beyond the basic
// plane in the source) are listed as their moved codes (\uD800 on), which are no characters:
// both read as U+FFFD, so a list line and its source text compare as equal.
std::u16string Utf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        char16_t c = 0;
        if (s.compare(i, 2, "\\u") == 0 && i + 6 <= s.size()) {
            c = static_cast<char16_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16));
            if (c >= 0xD800 && c < 0xE000)
                c = 0xFFFD;
            i += 6;
        } else if (static_cast<unsigned char>(s[i]) >= 0xF0) {
            c = 0xFFFD;
            i += 4;
        } else {
            const unsigned char b = static_cast<unsigned char>(s[i]);
            const int extra = b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            char32_t u = extra ? b & (0x3F >> extra) : b;
            for (int k = 1; k <= extra && i + k < s.size(); ++k)
                u = u << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            c = static_cast<char16_t>(u);
            i += 1 + extra;
        }
        if (c != 1)
            out.push_back(c);
    }
    return out;
}

/// A reading with its katakana as hiragana: the kana index compares the two as one.
std::u16string Hiragana(std::u16string s) {
    for (char16_t& c : s)
        if (c >= 0x30A1 && c <= 0x30F6)
            c = static_cast<char16_t>(c - 0x60);
    return s;
}

/// The Japanese-English dictionary's lists from its build: the head line ("1|") of every
/// entry of its source, the list line of its entry; and the words of one of the headword
/// lists its indexes were built from ("je.kana" or "je.kanji": word, entry), as `fold` has
/// them.
struct TJeLists {
    std::vector<std::u16string> heads;
    std::multimap<std::u16string, std::size_t> words;
};
TJeLists ReadJeLists(const fs::path& work, const char* list,
                     std::u16string (*fold)(std::u16string)) {
    TJeLists out;
    std::ifstream source(work / "je.src");
    std::string row;
    while (std::getline(source, row))
        if (row == "entry")
            out.heads.emplace_back();
        else if (!out.heads.empty() && out.heads.back().empty() && row.rfind("1|", 0) == 0)
            out.heads.back() = Utf16(row.substr(2));
    std::ifstream words(work / list);
    while (std::getline(words, row)) {
        const auto tab = row.find('\t');
        EXPECT_NE(tab, std::string::npos) << row;
        if (tab != std::string::npos)
            out.words.insert({fold(Utf16(row.substr(0, tab))), std::stoul(row.substr(tab + 1))});
    }
    return out;
}

std::u16string Same(std::u16string s) {
    return s;
}

/// Lists `input` in the Japanese-English dictionary through `entry` (vardelin-entry with its
/// arguments): from the best row on, first the
/// entries of the word `key` itself (every one of them within the page), then entries of
/// longer words that begin with it.
void ExpectWordThenLongerWords(
    const std::function<testsupport::TRun(std::vector<std::string>)>& entry,
    const TJeLists& lists, const char* input, const std::u16string& key) {
    SCOPED_TRACE(input);
    std::set<std::u16string> exact, prefixed;
    for (auto it = lists.words.lower_bound(key);
         it != lists.words.end() && it->first.compare(0, key.size(), key) == 0; ++it) {
        ASSERT_LT(it->second, lists.heads.size());
        (it->first == key ? exact : prefixed).insert(lists.heads[it->second]);
    }
    ASSERT_FALSE(exact.empty());
    const testsupport::TRun run =
        entry({"list", "--dict", "0x0103", "--input", input, "--page", "20"});
    ASSERT_EQ(run.status, 0) << run.err;
    const TList list = ParseList(run.out);
    ASSERT_GE(list.best, 0) << run.out;
    std::set<std::u16string> seen;
    bool longer = false;
    for (const TListLine& line : list.lines) {
        if (line.index < list.best)
            continue;
        ASSERT_EQ(line.columns.size(), 1u) << run.out;
        const std::u16string text = Utf16(line.columns[0].second);
        if (!longer && !exact.count(text))
            longer = true;
        if (longer)
            EXPECT_TRUE(prefixed.count(text) || exact.count(text)) << line.columns[0].second;
        else
            seen.insert(text);
    }
    EXPECT_TRUE(seen == exact) << seen.size() << " of " << exact.size() << "\n" << run.out;
}

TEST_F(DemoUnitList, KanaInputListsTheEntriesOfItsReading) {
    const fs::path work = ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const auto run = [this](std::vector<std::string> args) { return Entry(std::move(args)); };
    const TJeLists lists = ReadJeLists(work, "je.kana", Hiragana);
    ASSERT_GT(lists.heads.size(), 1000u);
    // Hiragana, katakana and a longer reading.
    for (const char* input : {"\u3042\u3044", "\u30A2\u30A4", "\u3042\u3044\u3042\u3044"})
        ExpectWordThenLongerWords(run, lists, input, Hiragana(Utf16(input)));
}

TEST_F(DemoUnitList, KanjiInputListsTheEntriesOfItsHeadwords) {
    // Typed kanji reach the dictionary's kanji index as the list pane searches them.
    const fs::path work = ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const auto run = [this](std::vector<std::string> args) { return Entry(std::move(args)); };
    const TJeLists lists = ReadJeLists(work, "je.kanji", Same);
    // One kanji, and two.
    for (const char* input : {"\u611B", "\u611B\u60C5"})
        ExpectWordThenLongerWords(run, lists, input, Utf16(input));
}

TEST_F(DemoUnitList, TypedTextIsNormalisedAsTheProgramNormalisesIt) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // Full-width letters and a leading ideographic space list what the plain word lists.
    const testsupport::TRun plain = Entry({"list", "--dict", "0x0101", "--input", "apple"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const testsupport::TRun wide =
        Entry({"list", "--dict", "0x0101", "--input", "\u3000\uFF41\uFF50\uFF50\uFF4C\uFF45"});
    EXPECT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(wide.out, plain.out);
}

} // namespace
