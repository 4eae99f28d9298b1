// What each line of the demo tour (scripts/demo-tour.txt) means, checked at that line (label
// slow): the program runs the tour in its automatic test mode in this process, on the demo
// unit served with its SD card, and when a line's frame is taken the test reads the
// program's state (the entry the text pane shows, what the list holds, the focus, the open
// box, the clipboard, the mini window) and the frame's band. Entries are named by their
// heads in the demo's dictionary sources, which the unit was built from.
#include "AutoTestRun.h"
#include "DemoLists.h"
#include "DesktopFixture.h"

#include "desktop/AutoTest.h"
#include "desktop/TestDump.h"
#include "desktop/FrameKT.h"
#include "desktop/SimpleFrm.h"
#include "KTCommon/Canvas.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/HistMemoFormat.h"
#include "platform/clipboard.h"
#include "platform/utf.h"

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

using namespace plat;
using namespace desk;

namespace {

/// What the program shows when a line's frame is taken.
struct TLineState {
    bool mini = false;                // the mini window is the active frame
    std::u16string choice;            // the main bar's choice
    std::u16string input;             // the active frame's input box
    std::u16string focus;             // "input", "list", "text", "pop" or "other"
    bool aside = false;               // the list is set aside (an entry opened)
    std::vector<tagEntryInfo> listed; // the active list's records (at most 60)
    int selected = -1;                // the list's selected record
    bool shown = false;               // the text pane shows an entry
    tagEntryInfo entry{};             // which
    int firstLine = 0;                // the text pane's first line
    bool selection = false;           // the text pane has a selection
    bool fullText = false;            // the entry is shown in full text
    bool notice = false;              // the no-match notice
    std::u16string popup;             // "list", "box" or "" (no modal box)
    tagEntryInfo popupEntry{};        // the box's entry
    std::u16string clipboard;
    int searchFirst = 0;         // the user's search-first setting (0 unit, 1 card)
    SIZE listPane{}, textPane{}; // the panes' client areas
};

/// The application, noting the state as each line's frame is asked for.
class CTourApp : public CCountingApp {
public:
    BOOL PreTranslateMessage(plat::MSG* msg) override {
        if (!msg->hwnd && msg->message == WM_DICT_TESTCAPTURE + kTestMessageOffset)
            m_States.push_back(Note());
        return CCountingApp::PreTranslateMessage(msg);
    }
    TLineState Note() {
        TLineState s;
        auto* frame = dynamic_cast<CFrameKT*>(GetActiveFrame());
        CMainFrame* main = GetMainFrame();
        s.mini = frame && frame == GetMiniFrame();
        if (main)
            main->GetChoiceName(s.choice);
        if (frame && frame->GetInputBox()) {
            WCHAR text[512] = {};
            GetWindowTextW(frame->GetInputBox()->m_hWnd, text, 511);
            s.input = text;
        }
        CWnd* focus = GetFocusWnd();
        s.focus = u"other";
        if (frame && focus) {
            if (focus == frame->GetView(3) ||
                (frame->GetInputBox() && focus->m_hWnd == frame->GetInputBox()->m_hWnd))
                s.focus = u"input";
            else if (focus == frame->GetView(1))
                s.focus = u"list";
            else if (focus == frame->GetView(2))
                s.focus = u"text";
            else if (focus == frame->GetView(7))
                s.focus = u"pop";
        }
        CKTProject* project = CKTProject::GetDefaultObject();
        if (CKTListViewDataMng* list = project->GetActivedListDataMng())
            for (int i = 0; i < list->GetItemCount() && i < 60; ++i)
                if (tagEntryInfo* e = list->GetEntryInfo(i))
                    s.listed.push_back(*e);
        auto clientSize = [](CWnd* pane) {
            RECT r{};
            if (pane && IsWindowVisible(pane->m_hWnd))
                GetClientRect(pane->m_hWnd, &r);
            return SIZE{r.right - r.left, r.bottom - r.top};
        };
        if (frame) {
            s.listPane = clientSize(frame->GetListPane());
            s.textPane = clientSize(frame->GetTextPane());
        }
        if (frame && frame->GetListPane()) {
            s.selected = frame->GetListPane()->GetSelectedIndex();
            s.aside = frame->GetListPane()->m_nEntryOpened || frame->IsListAside();
        }
        if (CMainTextView* text = frame ? frame->GetTextPane() : nullptr) {
            s.shown = !text->IsEmpty();
            s.entry = text->GetShownEntry();
            s.firstLine = text->GetFirstLine();
            s.selection = text->HasSelection();
            s.fullText = text->IsFullTextShown();
            s.notice = text->IsNoticeShown();
        }
        if (IsModalOpen() && frame) {
            CWnd* pop = frame->GetView(7);
            if (dynamic_cast<CPopList*>(pop))
                s.popup = u"list";
            else if (auto* box = dynamic_cast<CBasePopBox*>(pop)) {
                s.popup = u"box";
                (void)box;
            }
        }
        if (OpenClipboard(nullptr)) {
            if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
                s.clipboard = static_cast<const char16_t*>(GlobalLock(data));
            CloseClipboard();
        }
        s.searchFirst = CUserSetting::GetInstance()->GetSearchFirst();
        return s;
    }
    std::vector<TLineState> m_States;
};

class DemoTourMeaning : public DesktopTest {
protected:
    void TearDown() override {
        TestOptions().Reset();
        desk::g_nTestMode = 0;
        SetShellTestMode(false);
        DesktopTest::TearDown();
    }
    /// Runs a script in the test mode as the program's loop runs it, until its last frame.
    void RunTour(const std::string& script, std::size_t lines) {
        const fs::path path = m_temp / "tour.txt";
        std::ofstream(path, std::ios::binary) << script;
        TestOptions().Reset();
        ParseArgs({"-T:" + path.string(), "/S"});
        ASSERT_EQ(desk::g_nTestMode, 1);
        auto app = std::make_unique<CTourApp>();
        m_tour = app.get();
        m_app = std::move(app);
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->GetMainFrame();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        bool quit = false;
        while (!quit && m_tour->m_States.size() < lines + 1) {
            plat::MSG msg;
            bool handled = false;
            while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
                handled = true;
                if (msg.message == 0x0012) { // WM_QUIT
                    quit = true;
                    break;
                }
                if (!m_app->PreTranslateMessage(&msg)) {
                    plat::TranslateMessage(&msg);
                    plat::DispatchMessageW(&msg);
                }
            }
            if (m_tour->m_States.size() == lines && !plat::PeekMessageW(&msg, nullptr, 0, 0, 0))
                break; // the last frame is taken
            if (!handled) {
                for (LONG n = 0; m_app->OnIdle(n); ++n) {
                }
                if (!plat::PeekMessageW(&msg, nullptr, 0, 0, 0))
                    plat::Sleep(1);
            }
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the tour did not end in time";
        }
    }
    void ParseArgs(const std::vector<std::string>& args) {
        std::vector<char*> argv{const_cast<char*>("vardelin")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        ParseTestCommandLine(static_cast<int>(argv.size()), argv.data());
    }
    CTourApp* m_tour = nullptr;
};

/// The demo source a dictionary was built from.
const char* SourceOf(WORD dict) {
    switch (dict) {
    case 0x0101:
        return "gcide.src";
    case 0x0102:
        return "ej.src";
    case 0x0103:
        return "je.src";
    case 0x3000:
        return "mine.src";
    case 0x3001:
        return "card.src";
    default:
        return nullptr;
    }
}

/// The lines of an entry in the demo's sources (the first `count`).
std::vector<std::u16string> EntryLines(WORD dict, DWORD entry, WORD count) {
    std::vector<std::u16string> out;
    const char* source = SourceOf(dict);
    if (!source)
        return out;
    std::vector<desktoptest::TKey> keys;
    for (WORD line = 0; line < count; ++line)
        keys.emplace_back(dict, entry, line);
    for (const auto& [key, text] : desktoptest::SourceLines(source, dict, keys))
        out.push_back(text);
    return out;
}

/// The head of an entry in the demo's sources: the text between its head marks, else its
/// first line that is not empty.
std::string Head(const tagEntryInfo& e) {
    const std::vector<std::u16string> lines = EntryLines(e.wDictID, e.dwEntryNo, 4);
    for (const std::u16string& line : lines) {
        const std::size_t open = line.find(u'＂'), close = line.find(u'＃');
        if (open != std::u16string::npos && close != std::u16string::npos && close > open)
            return Utf16ToUtf8(line.substr(open + 1, close - open - 1));
    }
    for (const std::u16string& line : lines)
        if (!line.empty())
            return Utf16ToUtf8(line);
    return "?";
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

desktoptest::TKey Key(const tagEntryInfo& e) {
    return {e.wDictID, e.dwEntryNo, e.wLineOffset};
}

/// A word and its forms in GCIDE's inflection list (FORM<TAB>WORD a line), lower case: the
/// forms of the word, and the words the word is a form of.
std::set<std::string> Forms(const std::string& word) {
    std::set<std::string> forms{word};
    std::ifstream in(desktoptest::DemoWork() / "gcide.inflections");
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string form = Lower(line.substr(0, tab)), base = Lower(line.substr(tab + 1));
        if (base == word)
            forms.insert(form);
        if (form == word)
            forms.insert(base);
    }
    return forms;
}

std::string Describe(const TLineState& s) {
    std::ostringstream out;
    out << (s.mini ? "mini " : "") << "choice=" << Utf16ToUtf8(s.choice)
        << " input=" << Utf16ToUtf8(s.input) << " focus=" << Utf16ToUtf8(s.focus)
        << (s.aside ? " aside" : "") << " selected=" << s.selected << " listed=" << s.listed.size()
        << "[";
    for (std::size_t i = 0; i < s.listed.size() && i < 4; ++i)
        out << std::hex << s.listed[i].wDictID << std::dec << ":" << Head(s.listed[i]) << ";";
    out << "]";
    if (s.shown)
        out << " entry=" << std::hex << s.entry.wDictID << std::dec << ":" << s.entry.dwEntryNo
            << ":" << Head(s.entry) << " first=" << s.firstLine;
    out << (s.selection ? " selection" : "") << (s.fullText ? " full" : "")
        << (s.notice ? " notice" : "") << " popup=" << Utf16ToUtf8(s.popup)
        << " clip=" << Utf16ToUtf8(s.clipboard).substr(0, 30) << " first=" << s.searchFirst;
    return out.str();
}

/// The 16-level gray pixels (as a dump keeps them) of a label as the band draws its texts
/// (black on the band's gray, with the unit's font the band uses), w x h from the top left.
std::vector<std::uint8_t> LabelPixels(const std::u16string& text, int w, int h) {
    CCanvas canvas;
    std::vector<std::uint8_t> out;
    if (!canvas.Create(w, h, 7))
        return out;
    canvas.FillRect(RECT{0, 0, w, h}, 0xDDDDDD);
    canvas.SetCurrColor(0x000000);
    canvas.SetBkColor(0xDDDDDD);
    canvas.MoveCursorTo(0, 0);
    std::vector<WORD> codes(text.begin(), text.end());
    codes.push_back(0);
    CKTProject* project = CKTProject::GetDefaultObject();
    canvas.TextOutput(codes.data(), project->FileID2No(4118), 1);
    const BYTE* block = canvas.ExportGray256Data();
    if (!block)
        return out;
    auto i32 = [block](int at) {
        return static_cast<std::int32_t>(block[at] | block[at + 1] << 8 | block[at + 2] << 16 |
                                         static_cast<std::uint32_t>(block[at + 3]) << 24);
    };
    const BYTE* rows = block + i32(10);
    const int stride = (w + 3) / 4 * 4;
    for (int y = 0; y < h; ++y) {
        const int row = i32(22) < 0 ? y : h - 1 - y;
        for (int x = 0; x < w; ++x)
            out.push_back(static_cast<std::uint8_t>(rows[row * stride + x] >> 4));
    }
    return out;
}

/// Rows y0 .. y0 + h - 1, columns 0 .. w - 1 of a frame, in 16 levels.
std::vector<std::uint8_t> FramePart(const desk::dump::TDumpFile& dump, std::size_t frame, int y0,
                                    int w, int h) {
    std::vector<std::uint8_t> pixels, out;
    if (!dump.Frame(frame, pixels))
        return out;
    const int width = dump.m_header.m_nWidth;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(
                static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y * width + x)] >> 4));
    return out;
}

/// The command lines of a script, comments and blank lines left out.
std::vector<std::string> CommandLines(const std::string& script) {
    std::vector<std::string> commands;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != ':' && line[0] != '\r')
            commands.push_back(line);
    return commands;
}

} // namespace

TEST_F(DemoTourMeaning, EachLineDoesWhatItsCommentSays) {
    ServeUnit(autotest::FreshDemoImage(DemoImage(), m_temp / "image"), m_temp / "image/mnt/extsd");
    std::ifstream in(fs::path(VARDELIN_SOURCE_DIR) / "scripts/demo-tour.txt", std::ios::binary);
    std::stringstream script;
    script << in.rdbuf();
    const std::vector<std::string> commands = CommandLines(script.str());
    RunTour(script.str(), commands.size());
    const std::vector<TLineState>& states = m_tour->m_States;
    ASSERT_EQ(states.size(), commands.size());

    // What a line means, checked on the state at its frame (and the state before it).
    using TCheck = std::function<void(const TLineState& now, const TLineState& before)>;
    auto chosen = [](const char* name) -> TCheck {
        return [name](const TLineState& s, const TLineState&) {
            EXPECT_EQ(Utf16ToUtf8(s.choice), name);
        };
    };
    auto focus = [](const char16_t* where) -> TCheck {
        return [where](const TLineState& s, const TLineState&) { EXPECT_EQ(s.focus, where); };
    };
    // The text pane shows the entry headed `head` (letter case aside), from the list's
    // selected record when the list is in view.
    auto shows = [](const std::string& head) -> TCheck {
        return [head](const TLineState& s, const TLineState&) {
            ASSERT_TRUE(s.shown);
            EXPECT_EQ(Lower(Head(s.entry)), Lower(head));
        };
    };
    auto showsSelected = [](int index) -> TCheck {
        return [index](const TLineState& s, const TLineState&) {
            EXPECT_EQ(s.selected, index);
            ASSERT_LT(static_cast<std::size_t>(index), s.listed.size());
            ASSERT_TRUE(s.shown);
            EXPECT_EQ(s.entry.wDictID, s.listed[static_cast<std::size_t>(index)].wDictID);
            EXPECT_EQ(s.entry.dwEntryNo, s.listed[static_cast<std::size_t>(index)].dwEntryNo);
        };
    };
    // The list holds the headword search of `word`: every head begins with it, the first is
    // it, and the text pane shows the first.
    auto headwords = [](const std::string& word) -> TCheck {
        return [word](const TLineState& s, const TLineState&) {
            EXPECT_EQ(Utf16ToUtf8(s.input), word);
            ASSERT_FALSE(s.listed.empty());
            EXPECT_EQ(Lower(Head(s.listed[0])), word);
            EXPECT_EQ(s.selected, 0);
            ASSERT_TRUE(s.shown);
            EXPECT_EQ(Lower(Head(s.entry)), word);
        };
    };
    // The list holds examples (or phrases): lines of GCIDE's source that each hold a word
    // beginning with the typed word or one of its forms in GCIDE's inflection list (the
    // searches find a word's forms too: "salt" is listed as a form of "sauce").
    auto examples = [](const std::string& typed) -> TCheck {
        return [typed](const TLineState& s, const TLineState&) {
            ASSERT_FALSE(s.listed.empty());
            const std::set<std::string> forms = Forms(typed);
            std::vector<desktoptest::TKey> listed;
            for (const tagEntryInfo& e : s.listed) {
                EXPECT_EQ(e.wDictID, 0x0101);
                listed.push_back(Key(e));
            }
            const auto lines = desktoptest::SourceLines("gcide.src", 0x0101, listed, true);
            EXPECT_EQ(lines.size(),
                      std::set<desktoptest::TKey>(listed.begin(), listed.end()).size());
            for (const auto& [key, text] : lines) {
                bool holds = false;
                std::string word;
                for (char c : Utf16ToUtf8(text) + " ") {
                    if (std::isalpha(static_cast<unsigned char>(c))) {
                        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                        continue;
                    }
                    for (const std::string& form : forms)
                        holds = holds || word.rfind(form, 0) == 0;
                    word.clear();
                }
                EXPECT_TRUE(holds) << Utf16ToUtf8(text);
            }
        };
    };
    auto empty = [](const TLineState& s, const TLineState&) { EXPECT_TRUE(s.listed.empty()); };
    auto popup = [](const char16_t* kind) -> TCheck {
        return [kind](const TLineState& s, const TLineState&) { EXPECT_EQ(s.popup, kind); };
    };
    // The same entry as the line before shows, scrolled to `first` (-1: as before).
    auto same = [](int first) -> TCheck {
        return [first](const TLineState& s, const TLineState& b) {
            EXPECT_EQ(Key(s.entry), Key(b.entry));
            EXPECT_EQ(s.firstLine, first < 0 ? b.firstLine : first);
        };
    };
    auto aside = [](bool on) -> TCheck {
        return [on](const TLineState& s, const TLineState&) { EXPECT_EQ(s.aside, on); };
    };
    auto all = [](std::vector<TCheck> checks) -> TCheck {
        return [checks](const TLineState& s, const TLineState& b) {
            for (const TCheck& c : checks)
                c(s, b);
        };
    };
    // Heads of the listed records, in order.
    auto heads = [](const TLineState& s) {
        std::vector<std::string> out;
        for (const tagEntryInfo& e : s.listed)
            out.push_back(Lower(Head(e)));
        return out;
    };
    // The user dictionaries' "acquire" in the multi-dictionary list: the unit's "Mine"
    // (0x3000) before the card's "Card" (0x3001), or the other way round.
    auto userOrder = [](WORD first, WORD second, int searchFirst) -> TCheck {
        return [=](const TLineState& s, const TLineState&) {
            EXPECT_EQ(s.searchFirst, searchFirst);
            std::vector<WORD> users;
            for (const tagEntryInfo& e : s.listed)
                if (e.wDictID >= 0x3000 && e.wDictID <= 0x3001)
                    users.push_back(e.wDictID);
            EXPECT_EQ(users, (std::vector<WORD>{first, second}));
        };
    };
    const char* const kGcide = "GCIDE English dictionary";

    const std::vector<std::pair<std::string, TCheck>> meanings = {
        {"DICT(7)", all({chosen(kGcide), empty, focus(u"input")})},
        {"INPUT(\"apple\")", headwords("apple")},
        {"FOCUS(LIST)", focus(u"list")},
        {"DOWN", showsSelected(1)},
        // The list (apple's headwords, its phrases with their own lines) is longer than the pane.
        {"PGDN",
         [](const TLineState& s, const TLineState& b) {
             EXPECT_GT(s.selected, b.selected + 10) << "a page down";
             ASSERT_LT(static_cast<std::size_t>(s.selected), s.listed.size());
             EXPECT_EQ(s.entry.dwEntryNo, s.listed[static_cast<std::size_t>(s.selected)].dwEntryNo);
         }},
        {"UP",
         [](const TLineState& s, const TLineState& b) {
             EXPECT_EQ(s.selected, b.selected - 1);
             ASSERT_GE(s.selected, 0);
             EXPECT_EQ(s.entry.dwEntryNo, s.listed[static_cast<std::size_t>(s.selected)].dwEntryNo);
         }},
        {"FOCUS(INPUT)", focus(u"input")},
        {"BS",
         [](const TLineState& s, const TLineState&) {
             EXPECT_EQ(s.input, u"pple");
             EXPECT_TRUE(s.listed.empty());
             EXPECT_TRUE(s.notice);
         }},
        // The spelling check lists words spelt like "pple" (after its own heading rows).
        {"END",
         [](const TLineState& s, const TLineState&) {
             EXPECT_EQ(s.input, u"pple");
             ASSERT_FALSE(s.listed.empty());
             ASSERT_TRUE(s.shown);
             EXPECT_EQ(s.entry.wDictID, 0x0101);
         }},
        {"INPUT(\"apple\")", headwords("apple")},
        {"FOCUS(TEXT)", all({focus(u"text"), same(0)})},
        {"DOWN(3)", same(3)},
        {"PGDN",
         [](const TLineState& s, const TLineState& b) {
             EXPECT_EQ(Key(s.entry), Key(b.entry));
             EXPECT_GT(s.firstLine, b.firstLine + 10) << "a page down";
         }},
        {"PGUP", same(3)},
        {"FOCUS(LIST)", all({focus(u"list"), same(-1)})},
        {"ENTER", all({aside(true), same(-1), focus(u"text")})},
        {"MOUSEDOWN(TEXT,LEFT,190,93) MOUSEUP(TEXT,LEFT,190,93)", shows("Pyrus")},
        {"INPUT(\"circle\")", all({headwords("circle"), aside(false)})},
        {"FOCUS(LIST)", focus(u"list")},
        {"ENTER", all({aside(true), shows("circle")})},
        {"MOUSEDOWN(TEXT,LEFT,765,93) MOUSEUP(TEXT,LEFT,765,93)", all({popup(u"box"), same(-1)})},
        {"FOCUS(POP)", all({popup(u"box"), focus(u"pop")})},
        {"ESC", all({popup(u""), shows("circle"), aside(true)})},
        // The mini window searches the typed word in its alphabet dictionary (EJ).
        {"WINSIMPLE",
         [](const TLineState& s, const TLineState&) {
             EXPECT_TRUE(s.mini);
             EXPECT_EQ(s.input, u"circle");
             ASSERT_TRUE(s.shown);
             EXPECT_EQ(s.entry.wDictID, 0x0102);
             EXPECT_EQ(Head(s.entry), "circle");
         }},
        {"UNSIMPLE",
         [](const TLineState& s, const TLineState&) {
             EXPECT_FALSE(s.mini);
             EXPECT_EQ(s.input, u"circle");
             ASSERT_TRUE(s.shown);
             EXPECT_EQ(s.entry.wDictID, 0x0101);
             EXPECT_EQ(Lower(Head(s.entry)), "circle");
         }},
        {"MOUSEDOWN(TEXT,LEFT,20,127) MOUSEMOVE(TEXT,LEFT,160,127) MOUSEUP(TEXT,LEFT,160,127)",
         [](const TLineState& s, const TLineState&) { EXPECT_TRUE(s.selection); }},
        // The copied words are words of the entry's source text.
        {"COPY",
         [](const TLineState& s, const TLineState&) {
             ASSERT_FALSE(s.clipboard.empty());
             std::u16string text;
             for (const std::u16string& line : EntryLines(0x0101, s.entry.dwEntryNo, 60))
                 text += line + u" ";
             std::u16string word;
             for (char16_t c : s.clipboard + u" ") {
                 if (c == u' ' || c == u'\n' || c == u'\r') {
                     if (!word.empty()) {
                         EXPECT_NE(text.find(word), std::u16string::npos) << Utf16ToUtf8(word);
                     }
                     word.clear();
                 } else {
                     word += c;
                 }
             }
         }},
        {"FOCUS(INPUT)", focus(u"input")},
        {"PASTE",
         [](const TLineState& s, const TLineState&) {
             EXPECT_EQ(s.input, s.clipboard);
             EXPECT_TRUE(s.listed.empty());
             EXPECT_TRUE(s.notice);
         }},
        {"INPUT(\"abaft\")", headwords("abaft")},
        {"FOCUS(LIST)", focus(u"list")},
        {"ENTER", all({aside(true), shows("abaft")})},
        {"PHRASE", all({popup(u"box"), shows("abaft")})},
        {"FOCUS(POP)", all({popup(u"box"), focus(u"pop")})},
        {"ESC", all({popup(u""), shows("abaft")})},
        {"ADDMEMO", shows("abaft")}, // seen in the word collection below
        {"FULLDISP", [](const TLineState& s, const TLineState&) { EXPECT_TRUE(s.fullText); }},
        {"FULLDISP", [](const TLineState& s, const TLineState&) { EXPECT_FALSE(s.fullText); }},
        // The history: the entries opened (Enter and the reference), newest first.
        {"VIEWHIST",
         [&](const TLineState& s, const TLineState&) {
             EXPECT_EQ(Utf16ToUtf8(s.choice), "履歴");
             EXPECT_EQ(heads(s), (std::vector<std::string>{"abaft", "circle", "pyrus", "apple"}));
         }},
        {"VIEWMEMO",
         [&](const TLineState& s, const TLineState&) {
             EXPECT_EQ(Utf16ToUtf8(s.choice), "単語帳");
             EXPECT_EQ(heads(s), (std::vector<std::string>{"abaft"}));
         }},
        {"DICT(1)", all({chosen("複数辞書一括検索"), empty})},
        // The multi-dictionary search: GCIDE's "pear" first, EJ's records among the rest.
        {"INPUT(\"pear\")",
         [&](const TLineState& s, const TLineState&) {
             ASSERT_GE(s.listed.size(), 2u);
             EXPECT_EQ(Lower(Head(s.listed[0])), "pear");
             EXPECT_EQ(s.listed[0].wDictID, 0x0101);
             std::set<WORD> dicts;
             for (const tagEntryInfo& e : s.listed)
                 dicts.insert(e.wDictID);
             EXPECT_EQ(dicts, (std::set<WORD>{0x0101, 0x0102}));
         }},
        {"DICT(2)", all({chosen("例文検索"), examples("pear")})},
        {"INPUT(\"sauce\")", examples("sauce")},
        {"DICT(3)", all({chosen("成句検索"), examples("sauce")})},
        {"INPUT(\"arms\")", examples("arms")},
        {"DICT(4)", all({chosen("日本語キーワード例文検索"), empty})},
        {"INPUT(0x308A,0x3093,0x3054)",
         [](const TLineState& s, const TLineState&) {
             const auto expected = desktoptest::JapaneseExamplesHolding(u"りんご");
             std::vector<desktoptest::TKey> listed;
             for (const tagEntryInfo& e : s.listed)
                 listed.push_back(Key(e));
             EXPECT_EQ(listed, expected);
         }},
        {"DICT(2)", all({chosen("例文検索"), empty})}, // no example holds the kana word
        {"INPUT(\"candle\")", examples("candle")},
        {"FOCUS(LIST)", focus(u"list")},
        // The example opened: its entry, with the list set aside.
        {"ENTER", all({aside(true), showsSelected(0)})},
        {"BACK", all({aside(false), chosen("例文検索"), examples("candle")})},
        {"DICT(7)", all({chosen(kGcide), headwords("candle")})},
        {"DICT(11)", all({chosen("Card"), empty})},
        {"INPUT(\"acquire\")",
         [](const TLineState& s, const TLineState&) {
             ASSERT_EQ(s.listed.size(), 1u);
             EXPECT_EQ(s.listed[0].wDictID, 0x3001);
             ASSERT_TRUE(s.shown);
             EXPECT_EQ(s.entry.wDictID, 0x3001);
             EXPECT_EQ(Head(s.entry), "acquire");
         }},
        {"DICT(1)", userOrder(0x3000, 0x3001, 0)},
        {"CARDFST(CARD)", userOrder(0x3001, 0x3000, 1)},
        {"CARDFST(UNIT)", userOrder(0x3000, 0x3001, 0)},
    };
    ASSERT_EQ(meanings.size(), commands.size()) << "every line of the tour has its meaning here";
    // The frame says it too: in the mini window the band names the dictionary whose entry it
    // shows (EJ's "circle"), in the main window the bar's choice.
    desk::dump::TDumpFile dump;
    std::string dumpError;
    ASSERT_TRUE(dump.Load((m_temp / "tour.bin").string(), dumpError)) << dumpError;
    ASSERT_EQ(dump.m_records.size(), commands.size());
    auto bandLabel = [&](std::size_t line) { return FramePart(dump, line - 1, 17, 240, 16); };
    auto dictName = [](WORD id) {
        CKTDictionary* dict = CKTProject::GetDefaultObject()->GetDictionaryByDictID(id);
        const WCHAR* name = dict ? dict->GetDictionaryName(id) : nullptr;
        return std::u16string(name ? name : u"");
    };
    EXPECT_EQ(dictName(0x0102), u"English-Japanese (FreeDict)");
    EXPECT_EQ(bandLabel(24), LabelPixels(dictName(0x0102), 240, 16))
        << "the mini window's frame names EJ";
    EXPECT_EQ(bandLabel(23), LabelPixels(u"GCIDE English dictionary", 240, 16));
    EXPECT_EQ(bandLabel(25), LabelPixels(u"GCIDE English dictionary", 240, 16));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1) + " (" + commands[i] +
                     "): " + Describe(states[i]));
        std::string command = commands[i];
        while (!command.empty() && (command.back() == '\r' || command.back() == ' '))
            command.pop_back();
        EXPECT_EQ(command, meanings[i].first) << "the tour changed: say what the line means";
        meanings[i].second(states[i], states[i == 0 ? 0 : i - 1]);
    }
}

TEST_F(DemoTourMeaning, FramesShowNoEarlierPixelsBelowThePanes) {
    // The first frame fixes the frame's size. Opening an entry and then the history once made
    // the window's bars take room late, so the panes got shorter than the frame; the bars now
    // take their room from the start. Whatever the panes' height, what lies below them is the
    // panes' background (white), never an earlier frame's rows.
    ServeUnit(autotest::FreshDemoImage(DemoImage(), m_temp / "image"));
    const std::string script = "DICT(7)\nINPUT(\"house\")\nFOCUS(LIST)\nDOWN\nENTER\nDICT(1)\n"
                               "INPUT(\"tree\")\nVIEWHIST\nDICT(2)\nINPUT(\"tree\")\nFONT(+)\n";
    RunTour(script, 11);
    const std::vector<TLineState>& states = m_tour->m_States;
    ASSERT_EQ(states.size(), 11u);
    desk::dump::TDumpFile dump;
    std::string error;
    ASSERT_TRUE(dump.Load((m_temp / "tour.bin").string(), error)) << error;
    ASSERT_EQ(dump.m_records.size(), 11u);
    const int width = dump.m_header.m_nWidth, height = dump.m_header.m_nHeight, band = 68;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const TLineState& s = states[i];
        if (s.aside)
            continue;
        std::vector<std::uint8_t> pixels;
        ASSERT_TRUE(dump.Frame(i, pixels));
        auto below = [&](int left, int right, int top) {
            int stale = 0;
            for (int y = band + top; y < height; ++y)
                for (int x = std::max(0, left); x < std::min(width, right); ++x)
                    stale += pixels[static_cast<std::size_t>(y * width + x)] < 0xF0;
            return stale;
        };
        EXPECT_EQ(below(0, s.listPane.cx, s.listPane.cy), 0)
            << "frame " << i + 1 << ": pixels below the list pane (" << s.listPane.cy << " rows)";
        EXPECT_EQ(below(width - s.textPane.cx, width, s.textPane.cy), 0)
            << "frame " << i + 1 << ": pixels below the text pane (" << s.textPane.cy << " rows)";
    }
}
