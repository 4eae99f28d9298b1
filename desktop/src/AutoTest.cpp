// The automatic test mode's command line, script reader, commands and the
// runner's message side (the recorder is in TestRecorder.cpp).
//
// A script line is a list of commands (upper-case words, some with an
// argument in parentheses) separated by blanks, tabs, commas and line ends;
// ':' starts a comment line, "[LOOP]=n" repeats the lines up to the next '['
// line n times and then runs the block's first line once more, and any other
// '[' line ends the script. Every line ends with an implicit end-of-line
// command that records a frame. Each command yields its messages step by step
// (GetMessage); the runner hands them to the idle step one at a time, so a
// command's messages are handled before the next ones are produced.
#include "desktop/AutoTest.h"

#include "desktop/DictionaryApp.h"
#include "desktop/FrameKT.h"
#include "desktop/MainFrame.h"
#include "KTApi/WString.h"
#include "KTCommon/Canvas.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "platform/clipboard.h"
#include "platform/utf.h"
#include "cli/FileIo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {
/// The largest test script read (a script is a few hundred lines of text).
constexpr std::uint64_t kScriptFileLimit = 16u << 20;
} // namespace

namespace desk {

using namespace plat;

namespace {

// The platform's standard message numbers for focus, key-down, command and mouse-move, which the
// commands post besides the program's own WM_DICT messages.
constexpr UINT kWmSetFocus = 0x0007, kWmKeyDown = 0x0100, kWmCommand = 0x0111,
               kWmMouseMove = 0x0200;

// A command's id is its position here plus one (TestCommandId), so reordering or inserting words
// renumbers the commands; the null entry holds the end-of-line id, which no script word can name.
// GetMessage indexes a five-entry table by m_nKind - TC_COPY, which takes TC_COPY to TC_PHRASE as
// consecutive ids.
const char16_t* const kCommandWords[] = {u"COPY",
                                         u"PASTE",
                                         u"BACK",
                                         u"FULLDISP",
                                         u"PHRASE",
                                         u"FONT",
                                         u"CARDFST",
                                         u"WORDER",
                                         u"DORDER",
                                         u"DICT",
                                         u"FOCUS",
                                         u"LEFT",
                                         u"RIGHT",
                                         u"UP",
                                         u"DOWN",
                                         u"PGUP",
                                         u"PGDN",
                                         u"HOME",
                                         u"END",
                                         u"DEL",
                                         u"ENTER",
                                         u"ESC",
                                         u"INPUT",
                                         u"MOUSEDOWN",
                                         u"MOUSEMOVE",
                                         u"MOUSEUP",
                                         u"MOUSEDCK",
                                         u"BS",
                                         nullptr /* 29: end of line, no word */,
                                         u"WINSIMPLE",
                                         u"UNSIMPLE",
                                         u"VIEWHIST",
                                         u"VIEWMEMO",
                                         u"ADDMEMO"};

// Pairs a script's argument word with the id a command stores in m_nValue.
struct TArgWord {
    const char16_t* word;
    WORD id;
};
// Lookup is by exact match, case included; LV and TV are other spellings of LIST and TEXT and give
// the same ids. FOCUS indexes a seven-entry view table by id - TA_WORDER for TA_WORDER to TA_POP,
// and the mouse commands test the range TA_LEFT to TA_MID, so those ids depend on staying
// consecutive.
const TArgWord kArgumentWords[] = {
    {u"+", TA_PLUS},      {u"-", TA_MINUS},       {u"UNIT", TA_UNIT},     {u"CARD", TA_CARD},
    {u"NO", TA_NO},       {u"YES", TA_YES},       {u"EJ", TA_EJ},         {u"EE", TA_EE},
    {u"JE", TA_JE},       {u"WORDER", TA_WORDER}, {u"DORDER", TA_DORDER}, {u"DICT", TA_DICT},
    {u"INPUT", TA_INPUT}, {u"LIST", TA_LIST},     {u"TEXT", TA_TEXT},     {u"LV", TA_LIST},
    {u"TV", TA_TEXT},     {u"POP", TA_POP},       {u"LEFT", TA_LEFT},     {u"RIGHT", TA_RIGHT},
    {u"MID", TA_MID}};

// Longest command or argument word; ParseLine reads one letter past it so that a ten-letter word
// is seen as too long rather than cut to a known one.
constexpr std::size_t kMaxWord = 9;

bool IsUpper(WCHAR c) {
    return c >= u'A' && c <= u'Z';
}
bool IsDigit(WCHAR c) {
    return c >= u'0' && c <= u'9';
}
// Blanks, tabs, line ends and commas all separate commands; ParseLine skips any run of them.
bool IsSeparator(WCHAR c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u',';
}

/// A decimal number of 1 to `limit` (0 allowed when `zero`); null when there is none or it is
/// out of range.
const WCHAR* ReadNumber(const WCHAR* p, WORD& value, unsigned limit, bool zero = false) {
    if (!IsDigit(*p))
        return nullptr;
    unsigned v = 0;
    // The range test after each digit stops early: with limit 0x7FFF, "32768" fails on its last
    // digit. Leading zeros pass, so "007" reads as 7. The result points at the first non-digit,
    // for the caller's next test.
    for (; IsDigit(*p); ++p) {
        v = v * 10 + static_cast<unsigned>(*p - u'0');
        if (v > limit)
            return nullptr;
    }
    if (v == 0 && !zero)
        return nullptr;
    value = static_cast<WORD>(v);
    return p;
}

/// An argument word (at most 9 characters, up to ')' or ','); its id, 0 when it is none.
const WCHAR* ReadArgument(const WCHAR* p, WORD& id) {
    std::u16string word;
    // Collects up to ')', ',' or the terminating zero; a tenth character fails at once, so
    // "DICTIONARY" is refused before lookup, and a word outside the argument table (id 0) fails
    // too.
    while (*p && *p != u')' && *p != u',') {
        if (word.size() == kMaxWord)
            return nullptr;
        word += *p++;
    }
    id = TestArgumentId(word);
    return id ? p : nullptr;
}

// Steps over one expected character; a null input stays null, so a chain of Expect and read calls
// fails as a whole at the first miss.
const WCHAR* Expect(const WCHAR* p, WCHAR c) {
    return p && *p == c ? p + 1 : nullptr;
}

CDictionaryApp* App() {
    return GetApp();
}

// dynamic_cast gives null when the active frame is not a CFrameKT, and each helper here passes
// null on when the application or frame is missing.
CFrameKT* ActiveFrame() {
    CDictionaryApp* app = App();
    return app ? dynamic_cast<CFrameKT*>(app->GetActiveFrame()) : nullptr;
}

CMainFrame* MainFrame() {
    CDictionaryApp* app = App();
    return app ? app->GetMainFrame() : nullptr;
}

/// Whether the mini-dictionary window is the active frame.
bool InSimpleMode() {
    CDictionaryApp* app = App();
    return app && app->GetMiniFrame() && app->GetActiveFrame() == app->GetMiniFrame();
}

HWND HandleOf(CWnd* wnd) {
    return wnd ? wnd->m_hWnd : nullptr;
}

// A missing frame or view gives a null handle, which GetNextMessage drops instead of handing on.
HWND ActiveView(int kind) {
    CFrameKT* frame = ActiveFrame();
    return frame ? HandleOf(frame->GetView(kind)) : nullptr;
}

// Fills the message and always returns 1, so commands can write step == 0 && Post(...) to yield a
// message only on the step that posts it.
int Post(TTestMessage& msg, HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    msg = TTestMessage{hwnd, message, wParam, lParam};
    return 1;
}

/// Code page 932 to UTF-16, by the inverse of the engine's own encoder; false at the first
/// byte (or pair) that is no character of it, with its offset in `bad`.
bool DecodeCp932(const std::string& bytes, std::u16string& out, std::size_t& bad) {
    // Built once on first use: each UTF-16 unit outside the surrogate range goes through the
    // engine's encoder and its code is mapped back to it; when several units give one code the
    // lowest unit keeps it, and a code of 0 is skipped.
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(65536, 0);
        for (unsigned u = 1; u < 0x10000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            const WORD code = CWString::UNI2SJIS(static_cast<WCHAR>(u));
            if (code && !t[code])
                t[code] = static_cast<char16_t>(u);
        }
        return t;
    }();
    out.clear();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // ASCII bytes pass through unchanged.
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            continue;
        }
        // A lead byte is read with the next byte as one code, high byte first; a lead byte at the
        // very end of the input, or a pair with no entry, fails at the lead byte's offset.
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (lead && i + 1 < bytes.size()) {
            const WORD code = static_cast<WORD>(b << 8 | static_cast<unsigned char>(bytes[i + 1]));
            if (const char16_t u = table[code]) {
                out += u;
                ++i;
                continue;
            }
        } else if (const char16_t u = table[static_cast<WORD>(b << 8)]; !lead && u) {
            out += u; // a single-byte code (half-width katakana)
            continue;
        }
        bad = i;
        return false;
    }
    return true;
}

/// The 1-based line of a decoded text that holds the character at `at`.
std::size_t LineOf(const std::u16string& text, std::size_t at) {
    return 1 + static_cast<std::size_t>(
                   std::count(text.begin(), text.begin() + static_cast<long>(at), u'\n'));
}

/// A short piece of a script's text for a message, in UTF-8.
std::string Quote(const WCHAR* text) {
    // Trailing line ends are dropped and anything past 60 units is cut and marked with "...", so a
    // long line still gives a one-line message.
    std::u16string rest(text);
    while (!rest.empty() && (rest.back() == u'\n' || rest.back() == u'\r'))
        rest.pop_back();
    if (rest.size() > 60)
        rest = rest.substr(0, 60) + u"...";
    // Appended piece by piece: gcc 12 at -O3 warns (-Wrestrict) about "\"" + s + "\"".
    std::string quoted(1, '"');
    quoted += Utf16ToUtf8(rest);
    quoted += '"';
    return quoted;
}

} // namespace

// ---- options and command line ----

CTestOptions::~CTestOptions() {
    // Closes the dump and address files on destruction.
    Reset();
}

// Puts every option back to its start value and closes both files; the dump size limit returns to
// the default.
void CTestOptions::Reset() {
    CloseDump();
    if (m_pUrlFile)
        std::fclose(m_pUrlFile);
    m_pUrlFile = nullptr;
    m_strScriptPath.clear();
    m_strBaseName.clear();
    m_strUrlPath.clear();
    m_nScriptGiven = m_nCaptureMode = m_nTestMode = m_nDumpNumber = 0;
    m_nFrameCounter = 0;
    m_nUrlFailed = m_nDumpFailed = 0;
    m_nConnectFailed = 0;
    m_nScriptEnded = 0;
    m_nDumpBytes = 0;
    m_nDumpLimitBytes = dump::kDefaultDumpLimitBytes;
    m_strScriptError.clear();
}

void CTestOptions::CloseDump() {
    if (m_pDumpFile)
        std::fclose(m_pDumpFile);
    m_pDumpFile = nullptr;
}

void CTestOptions::SetScriptPath(const std::string& path) {
    m_strScriptPath = path;
    // The base name is the path without its extension, and only a '.' after the last '/' counts:
    // "tests/run.txt" gives "tests/run" and the list "tests/run_url.txt", "a.b/run" keeps its
    // whole path, and an empty base gives "Dump_url.txt".
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const bool inName = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    m_strBaseName = inName ? path.substr(0, dot) : path;
    m_strUrlPath = (m_strBaseName.empty() ? std::string("Dump") : m_strBaseName) + "_url.txt";
}

// Opens the list on first use and writes a UTF-16LE byte-order mark; after a failed open
// m_nUrlFailed stops every later try, so the error is printed once and each later call returns 0.
int CTestOptions::LogUrl(const std::u16string& url) {
    if (!m_pUrlFile) {
        if (m_nUrlFailed)
            return 0;
        m_pUrlFile = std::fopen(m_strUrlPath.c_str(), "wb");
        if (!m_pUrlFile || std::fwrite("\xFF\xFE", 1, 2, m_pUrlFile) != 2) {
            std::fprintf(stderr, "vardelin: the address list %s cannot be written\n",
                         m_strUrlPath.c_str());
            if (m_pUrlFile)
                std::fclose(m_pUrlFile);
            m_pUrlFile = nullptr;
            m_nUrlFailed = 1;
            return 0;
        }
    }
    // Each unit goes low byte first, matching the mark, with CR LF after the address; the flush
    // after every address puts it in the file at once, and a failed write or flush returns 0.
    std::string bytes;
    for (char16_t u : url + u"\r\n") {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), m_pUrlFile) == bytes.size() &&
                    std::fflush(m_pUrlFile) == 0;
    return ok ? 1 : 0;
}

// One instance for the process, created on first use and shared by the command-line parser and the
// runner.
CTestOptions& TestOptions() {
    static CTestOptions options;
    return options;
}

int ParseTestCommandLine(int argc, char** argv) {
    CTestOptions& o = TestOptions();
    // Matches a prefix ignoring the argument's case, so the prefixes are written lower case; an
    // argument shorter than the prefix fails at its terminating zero.
    auto startsWith = [](const char* arg, const char* prefix) {
        for (; *prefix; ++arg, ++prefix)
            if (std::tolower(static_cast<unsigned char>(*arg)) != *prefix)
                return false;
        return true;
    };
    // taken is the index of the last argument used; parsing stops at the first argument it does
    // not know or at a refused script, so taken counts the leading options consumed.
    int taken = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (startsWith(arg, "-d:")) {
            // Only the exact spelling "Normal" after the prefix sets mode 3, and a later -t: does
            // not lower it; a script sets mode 1 only while mode 3 is not set.
            if (std::strcmp(arg + 3, "Normal") == 0)
                o.m_nTestMode = 3;
        } else if (startsWith(arg, "-t:")) {
            // A script must be a readable regular file: a fifo would hold the program.
            std::string why;
            // An empty name or a file the check refuses records the reason in m_strScriptError and
            // stops parsing without setting a script path.
            if (!arg[3] || !tools::files::CheckInputFile(arg + 3, kScriptFileLimit, why)) {
                o.m_strScriptError =
                    std::string(arg[3] ? arg + 3 : "\"\"") + ": " + (arg[3] ? why : "no file name");
                break;
            }
            // Bytes that are no script are refused before any window opens.
            std::string bytes;
            std::vector<std::u16string> lines;
            // The whole script is read and decoded here only to check it; the decoded lines are
            // dropped, and Start reads the file again.
            if (!tools::files::ReadInputFile(arg + 3, kScriptFileLimit, bytes, why) ||
                !CTestScript::Decode(bytes, lines, why)) {
                o.m_strScriptError = std::string(arg + 3) + ": " + why;
                break;
            }
            o.SetScriptPath(arg + 3);
            o.m_nScriptGiven = 1;
            if (o.m_nTestMode < 3)
                o.m_nTestMode = 1;
        } else if (arg[0] == '/') {
            // "/S" (any case) selects capture mode 2, which IsTestScreenCapture reports, and "/W"
            // mode 1, which paints every frame; other letters after '/' are taken but change
            // nothing.
            if (arg[1] == 'S' || arg[1] == 's')
                o.m_nCaptureMode = 2;
            else if (arg[1] == 'W' || arg[1] == 'w')
                o.m_nCaptureMode = 1;
        } else {
            break;
        }
        taken = i;
    }
    g_nTestMode = o.m_nTestMode;
    return taken;
}

bool IsTestPaintFrame() {
    const CTestOptions& o = TestOptions();
    // Only counter values that are multiples of 512 paint, e.g. 0, 512, 1024, unless capture mode
    // 1 asks for every frame.
    return o.m_nFrameCounter % 512 == 0 || o.m_nCaptureMode == 1;
}

bool IsTestScreenCapture() {
    return TestOptions().m_nCaptureMode == 2;
}

WORD TestCommandId(const std::u16string& word) {
    // Returns the table position plus one, so COPY gives 1 and BS 28; null entries are skipped,
    // and any unlisted word gives TC_UNKNOWN.
    for (std::size_t i = 0; i < std::size(kCommandWords); ++i)
        if (kCommandWords[i] && word == kCommandWords[i])
            return static_cast<WORD>(i + 1);
    return TC_UNKNOWN;
}

// Returns 0 for any word not in the table, which ReadArgument treats as a failed read.
WORD TestArgumentId(const std::u16string& word) {
    for (const TArgWord& a : kArgumentWords)
        if (word == a.word)
            return a.id;
    return 0;
}

// ---- commands ----

void CTestCommand::Init(WORD kind, WORD value) {
    m_nKind = kind;
    m_nValue = value;
}

const WCHAR* CTestCommand::Parse(WORD kind, const WCHAR* text) {
    Init(kind, 0);
    // Without parentheses the command has value 0; at the terminating zero the position stays on
    // the zero rather than stepping past it.
    if (*text != u'(')
        return *text ? text + 1 : text; // the separator after the word
    ++text;
    if (*text == u')')
        return text; // empty parentheses: parsing goes on at the ')', which is an error
    // A number gives the repeat count or value, 1 to 0xFFFF; any other argument must be a word of
    // the argument table, e.g. CARDFST(UNIT) stores TA_UNIT.
    if (IsDigit(*text))
        return Expect(ReadNumber(text, m_nValue, 0xFFFF), u')');
    WORD id = 0;
    const WCHAR* p = ReadArgument(text, id);
    m_nValue = id;
    return Expect(p, u')');
}

int CTestCommand::GetMessage(TTestMessage& msg, int step) {
    CMainFrame* main = MainFrame();
    const HWND mainWnd = HandleOf(main);
    const bool simple = InSimpleMode();
    // A value of 0 (no argument) counts as one repetition, so DOWN posts one key-down and DOWN(3)
    // three, one per step.
    const int count = m_nValue ? m_nValue : 1;
    // Each press is a key-down with repeat count 1 to the application's focus window, posted on
    // steps 0 to count - 1.
    auto key = [&](UINT vk) {
        CDictionaryApp* app = App();
        return step < count &&
               Post(msg, HandleOf(app ? app->GetFocusWnd() : nullptr), kWmKeyDown, vk, 1);
    };
    switch (m_nKind) {
    case TC_COPY:
    case TC_PASTE:
    case TC_BACK:
    case TC_FULLDISP:
    case TC_PHRASE: {
        static const UINT ids[] = {ID_EDIT_COPY, ID_EDIT_PASTE, ID_BACK, ID_FULLTEXT, ID_IDIOM};
        // m_nKind - TC_COPY picks the command id for the five menu commands, each posted once to
        // the main frame.
        return step == 0 && Post(msg, mainWnd, kWmCommand, ids[m_nKind - TC_COPY]);
    }
    case TC_CARDFST:
        // CARDFST(UNIT) goes to the first unit, any other or no argument to the first card; in the
        // mini window nothing is posted.
        return step == 0 && !simple &&
               Post(msg, mainWnd, kWmCommand, m_nValue == TA_UNIT ? ID_UNIT_FIRST : ID_CARD_FIRST);
    case TC_WORDER:
    case TC_DORDER: {
        if (step > 1 || simple)
            return 0;
        // No argument sets the focus on one of the main frame's views, 5 for WORDER and 6 for
        // DORDER; NO and YES choose the word-order command, and EJ, EE, JE map in that order onto
        // the ids from ID_EXAM_PRIO_EJ. Any other argument posts nothing.
        if (m_nValue == 0)
            return Post(msg, main ? HandleOf(main->GetView(m_nKind == TC_WORDER ? 5 : 6)) : nullptr,
                        kWmSetFocus);
        UINT id = 0;
        if (m_nKind == TC_WORDER && (m_nValue == TA_NO || m_nValue == TA_YES))
            id = m_nValue == TA_NO ? ID_EXAM_ORDER_NONE : ID_EXAM_ORDER_ON;
        if (m_nKind == TC_DORDER && m_nValue >= TA_EJ && m_nValue <= TA_JE)
            id = ID_EXAM_PRIO_EJ + (m_nValue - TA_EJ);
        return id && Post(msg, mainWnd, kWmCommand, id);
    }
    case TC_FOCUS: {
        // Only the arguments TA_WORDER to TA_POP name a view; others, and steps after the first,
        // post nothing.
        if (step != 0 || m_nValue < TA_WORDER || m_nValue > TA_POP)
            return 0;
        static const int views[] = {5, 6, 4, 3, 1, 2, 7}; // WORDER .. POP
        return Post(msg, ActiveView(views[m_nValue - TA_WORDER]), kWmSetFocus);
    }
    case TC_LEFT:
        return key(37);
    case TC_RIGHT:
        return key(39);
    case TC_UP:
        return key(38);
    case TC_DOWN:
        return key(40);
    case TC_PGUP:
        return key(33);
    case TC_PGDN:
        return key(34);
    case TC_HOME:
        return key(36);
    case TC_DEL:
        return key(46);
    case TC_ENTER:
        return key(13);
    case TC_ESC:
        return key(27);
    case TC_END:
        return step == 0 && Post(msg, HandleOf(ActiveFrame()), WM_DICT_SPELLCHECK);
    case TC_BS: {
        // BS(n) takes 2n steps, alternating the LEFT case's key code on even steps with the DEL
        // case's on odd ones: BS(2) posts LEFT, DEL, LEFT, DEL.
        if (step >= 2 * count)
            return 0;
        CDictionaryApp* app = App();
        return Post(msg, HandleOf(app ? app->GetFocusWnd() : nullptr), kWmKeyDown,
                    step % 2 ? 46 : 37, 1);
    }
    case TC_WINSIMPLE:
        // Each switch posts only from the other mode: WINSIMPLE needs the main window active and
        // UNSIMPLE the mini window, so a repeated switch posts nothing.
        return step == 0 && !simple && Post(msg, mainWnd, WM_DICT_MINIMODE);
    case TC_UNSIMPLE: {
        CDictionaryApp* app = App();
        return step == 0 && simple &&
               Post(msg, HandleOf(app ? app->GetMiniFrame() : nullptr), WM_DICT_NORMALMODE);
    }
    case TC_VIEWHIST:
        return step == 0 && Post(msg, mainWnd, WM_DICT_VIEWHISTORY);
    case TC_VIEWMEMO:
        return step == 0 && Post(msg, mainWnd, WM_DICT_VIEWMEMO);
    case TC_ADDMEMO:
        return step == 0 && Post(msg, mainWnd, WM_DICT_ADDMEMO);
    case TC_ENDOFLINE:
        // The end-of-line message has no window; GetNextMessage lets it through by its message and
        // null handle, and it records the frame.
        return step == 0 && Post(msg, nullptr, WM_DICT_TESTCAPTURE);
    default:
        return 0;
    }
}

const WCHAR* CTestFontCommand::Parse(WORD kind, const WCHAR* text) {
    // 0xFFFF marks no valid size, and GetMessage posts nothing for a value above 4; unlike the
    // plain commands, FONT requires parentheses.
    Init(kind, 0xFFFF);
    if (*text != u'(')
        return nullptr;
    ++text;
    // + and - step the current setting within 1 to 4 and hold at the ends, and a setting outside
    // 1..4 stays as it is: 4 with + stays 4, 2 with - becomes 1.
    if (*text == u'+' || *text == u'-') {
        const int index = CUserSetting::GetInstance()->GetFontSize();
        int next = index;
        if (*text == u'+' && index >= 1 && index <= 4)
            next = index == 4 ? 4 : index + 1;
        if (*text == u'-' && index >= 1 && index <= 4)
            next = index == 1 ? 1 : index - 1;
        m_nValue = static_cast<WORD>(next);
        return Expect(text + 1, u')');
    }
    WORD size = 0;
    const WCHAR* p = ReadNumber(text, size, 0xFFFF);
    // A pixel size selects its index, so FONT(24) stores 2; a size not in the list, or no number,
    // fails.
    static const WORD sizes[] = {12, 16, 24, 32, 48};
    for (WORD i = 0; i < 5; ++i)
        if (p && size == sizes[i]) {
            m_nValue = i;
            return Expect(p, u')');
        }
    return nullptr;
}

int CTestFontCommand::GetMessage(TTestMessage& msg, int step) {
    if (step != 0 || m_nValue > 4)
        return 0;
    // The mini window takes all five indexes, counted down from ID_MINI_FONT_SMALLEST; the main
    // window takes 1 to 4, counted down from ID_FONT_SMALL + 1, so index 2 sends ID_FONT_SMALL - 1
    // and index 0 (size 12) posts nothing there.
    if (InSimpleMode())
        return Post(msg, HandleOf(App()->GetMiniFrame()), kWmCommand,
                    ID_MINI_FONT_SMALLEST - m_nValue);
    return m_nValue >= 1 &&
           Post(msg, HandleOf(MainFrame()), kWmCommand, ID_FONT_SMALL + 1 - m_nValue);
}

const WCHAR* CTestDictCommand::Parse(WORD kind, const WCHAR* text) {
    Init(kind, 0);
    // m_nSecond -1 means no second argument; after the number, 1 or EN store 0 and 2 or JP store
    // 1, so DICT(3,EN) and DICT(3,1) both give 3 and 0.
    m_nSecond = -1;
    if (*text != u'(')
        return nullptr;
    // A missing or out-of-range dictionary number leaves p null, and Expect then fails the
    // command.
    const WCHAR* p = ReadNumber(text + 1, m_nValue, 0xFFFF);
    if (p && *p == u',') {
        ++p;
        if (*p == u'1' || *p == u'2') {
            m_nSecond = *p - u'1';
            ++p;
        } else if ((p[0] == u'E' && p[1] == u'N') || (p[0] == u'J' && p[1] == u'P')) {
            m_nSecond = p[0] == u'E' ? 0 : 1;
            p += 2;
        } else {
            return nullptr;
        }
    }
    return Expect(p, u')');
}

int CTestDictCommand::GetMessage(TTestMessage& msg, int step) {
    if (step != 0)
        return 0;
    const bool simple = InSimpleMode();
    // The mini window takes a choice with a menu, the main window one without; any other
    // combination has no window that would handle it.
    if (simple && m_nSecond >= 0)
        return Post(msg, HandleOf(App()->GetMiniFrame()), WM_DICT_SELECTDICT, m_nValue, m_nSecond);
    // The main window's message carries -1 in lParam, where the mini window's carries the second
    // choice.
    if (!simple && m_nSecond < 0)
        return Post(msg, HandleOf(MainFrame()), WM_DICT_SELECTDICT, m_nValue, -1);
    return 0;
}

const WCHAR* CTestInputCommand::Parse(WORD kind, const WCHAR* text) {
    Init(kind, 0);
    m_strText.clear();
    if (*text != u'(')
        return nullptr;
    const WCHAR* p = text + 1;
    // A quoted text runs to the first '"' followed directly by ')'; other quotes are kept, so
    // INPUT("a"b") gives a"b, and an empty text or a missing close fails.
    if (*p == u'"') {
        ++p;
        for (; *p; ++p) {
            if (*p == u'"' && p[1] == u')')
                return m_strText.empty() ? nullptr : p + 2;
            m_strText += *p;
        }
        return nullptr;
    }
    // Otherwise a comma-separated list of 0x-prefixed hex units: INPUT(0x41,0x3042) gives two
    // units. A unit above 0xFFFF, with no digits, or equal to 0 fails, as a zero would end the
    // text early.
    while (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        p += 2;
        unsigned v = 0;
        const WCHAR* start = p;
        for (;; ++p) {
            unsigned d;
            if (IsDigit(*p))
                d = static_cast<unsigned>(*p - u'0');
            else if (*p >= u'a' && *p <= u'f')
                d = static_cast<unsigned>(*p - u'a' + 10);
            else if (*p >= u'A' && *p <= u'F')
                d = static_cast<unsigned>(*p - u'A' + 10);
            else
                break;
            v = v * 16 + d;
            if (v > 0xFFFF)
                return nullptr;
        }
        if (p == start || v == 0)
            return nullptr;
        m_strText += static_cast<char16_t>(v);
        if (*p != u',')
            break;
        ++p;
    }
    return m_strText.empty() ? nullptr : Expect(p, u')');
}

int CTestInputCommand::GetMessage(TTestMessage& msg, int step) {
    // The text travels as a pointer into this command, so the command must outlive the message's
    // handling, which the runner ensures by keeping finished commands in m_Retired.
    return step == 0 && Post(msg, HandleOf(ActiveFrame()), WM_DICT_SETINPUT, 0,
                             reinterpret_cast<LPARAM>(m_strText.c_str()));
}

const WCHAR* CTestMouseCommand::Parse(WORD kind, const WCHAR* text) {
    Init(kind, 0);
    if (*text != u'(')
        return nullptr;
    // The target must be LIST, TEXT or POP (LV and TV too, as they share the ids); the button is
    // LEFT, RIGHT or MID, and MOUSEMOVE alone may give 0 for no button, e.g.
    // MOUSEMOVE(LIST,0,10,20).
    const WCHAR* p = ReadArgument(text + 1, m_nTarget);
    if (!p || (m_nTarget != TA_LIST && m_nTarget != TA_TEXT && m_nTarget != TA_POP))
        return nullptr;
    p = Expect(p, u',');
    if (p && kind == TC_MOUSEMOVE && p[0] == u'0' && p[1] == u',') {
        m_nButton = 0;
        ++p;
    } else if (p) {
        p = ReadArgument(p, m_nButton);
        if (p && (m_nButton < TA_LEFT || m_nButton > TA_MID))
            return nullptr;
    }
    // Coordinates stay inside a signed 16-bit half of the message's point.
    p = Expect(p, u',');
    p = p ? ReadNumber(p, m_nX, 0x7FFF, true) : nullptr;
    p = Expect(p, u',');
    p = p ? ReadNumber(p, m_nY, 0x7FFF, true) : nullptr;
    return Expect(p, u')');
}

int CTestMouseCommand::GetMessage(TTestMessage& msg, int step) {
    HWND target = nullptr;
    // POP is only aimed at while a modal popup is open; otherwise the command posts nothing.
    if (m_nTarget == TA_POP) {
        if (!App() || !App()->IsModalOpen())
            return 0;
        target = ActiveView(7);
    } else {
        target = ActiveView(m_nTarget == TA_LIST ? 1 : 2);
    }
    // Down, up and double-click messages for each button sit at base, base + 1 and base + 2, the
    // base stepping by 3 from 0x201 per button in the platform's numbering; wParam carries the
    // matching held-button flag.
    const int button = m_nButton ? m_nButton - TA_LEFT : -1; // 0 left, 1 right, 2 middle
    static const WPARAM flags[] = {1, 2, 16};
    const WPARAM wParam = button >= 0 ? flags[button] : 0;
    // x fills the low 16 bits and y the high ones: (10,20) gives 10 | 20 << 16.
    const LPARAM point = static_cast<LPARAM>(m_nX) | static_cast<LPARAM>(m_nY) << 16;
    const UINT base = button >= 0 ? 0x201 + 3 * static_cast<UINT>(button) : 0x201;
    switch (m_nKind) {
    case TC_MOUSEDOWN:
    case TC_MOUSEDCK:
        // Down and double click give the target the focus on step 0 and send the button message on
        // step 1.
        if (step == 0)
            return Post(msg, target, kWmSetFocus);
        return step == 1 &&
               Post(msg, target, base + (m_nKind == TC_MOUSEDCK ? 2 : 0), wParam, point);
    case TC_MOUSEUP:
        return step == 0 && Post(msg, target, base + 1, wParam, point);
    case TC_MOUSEMOVE:
        return step == 0 && Post(msg, target, kWmMouseMove, wParam, point);
    default:
        return 0;
    }
}

// ---- the script ----

void CTestScript::Reset() {
    // Clears every piece of reading state, loop and queue included, so the same reader can open
    // another script.
    m_Lines.clear();
    m_nNextLine = 0;
    m_nLineCounter = 0;
    m_nLoopCount = 0;
    m_nLoopIndex = 0;
    m_LoopLines.clear();
    m_LoopLineNumbers.clear();
    m_nCurrentLine = 0;
    m_strError.clear();
    m_Queue.clear();
    m_nEnded = 0;
}

BOOL CTestScript::Open(const std::string& path) {
    std::string bytes, why;
    // A missing path or unreadable file leaves the reader ended with its reason as the error, so
    // the first NextCommand returns null and the runner fails the run.
    if (path.empty() || !tools::files::ReadInputFile(path, kScriptFileLimit, bytes, why)) {
        // Ended before its first line, with the reason as its error.
        Reset();
        m_strError = path.empty() ? "no script was given" : why;
        m_nEnded = 1;
        return 0;
    }
    return OpenBytes(bytes) ? 1 : 0;
}

bool CTestScript::Decode(const std::string& bytes, std::vector<std::u16string>& lines,
                         std::string& error) {
    lines.clear();
    std::u16string text;
    // A leading FF FE or FE FF mark selects little- or big-endian UTF-16, and the mark itself is
    // dropped; any other input is read as code page 932.
    const bool le = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                    static_cast<unsigned char>(bytes[1]) == 0xFE;
    const bool be = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                    static_cast<unsigned char>(bytes[1]) == 0xFF;
    if (le || be) {
        if (bytes.size() % 2 != 0) {
            error = "the script is UTF-16 (it starts with a byte-order mark) but has an odd "
                    "number of bytes";
            return false;
        }
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]);
            const auto b = static_cast<unsigned char>(bytes[i + 1]);
            text += static_cast<char16_t>(le ? (a | b << 8) : (a << 8 | b));
        }
    } else if (std::size_t bad = 0; !DecodeCp932(bytes, text, bad)) {
        char shown[8];
        std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned char>(bytes[bad]));
        error = "line " + std::to_string(LineOf(text, text.size())) + ": the byte " + shown +
                " is not code page 932 (a script without a UTF-16 byte-order mark is read as "
                "code page 932)";
        return false;
    }
    // A NUL is refused because the parsers stop at the first zero and would cut the line there.
    if (const std::size_t nul = text.find(u'\0'); nul != std::u16string::npos) {
        error = "line " + std::to_string(LineOf(text, nul)) + ": a NUL character";
        return false;
    }
    std::u16string line;
    // Lines keep their line-end characters, so "A\r\nB" splits into "A\r\n" and "B"; a last line
    // without a line end is kept too.
    for (char16_t u : text) {
        line += u;
        if (u == u'\n') {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The length limit ignores trailing CR and LF; on failure no lines are returned.
        std::size_t length = lines[i].size();
        while (length > 0 && (lines[i][length - 1] == u'\n' || lines[i][length - 1] == u'\r'))
            --length;
        if (length > kLineUnits) {
            error = "line " + std::to_string(i + 1) + " is longer than " +
                    std::to_string(kLineUnits) + " characters";
            lines.clear();
            return false;
        }
    }
    return true;
}

bool CTestScript::OpenBytes(const std::string& bytes) {
    // A failed decode leaves the reader ended with the decoder's message as its error.
    Reset();
    if (Decode(bytes, m_Lines, m_strError))
        return true;
    m_nEnded = 1;
    return false;
}

bool CTestScript::NextLine(std::u16string& line) {
    // While passes remain, each block line is returned in turn with its file line number, and the
    // count drops after each full pass: block A, B with count 2 yields A, B, A, B, then A once
    // more from the last branch.
    if (m_nLoopCount > 0) {
        m_nCurrentLine = m_LoopLineNumbers[m_nLoopIndex];
        line = m_LoopLines[m_nLoopIndex++];
        if (m_nLoopIndex == m_LoopLines.size()) {
            m_nLoopIndex = 0;
            --m_nLoopCount;
        }
        return true;
    }
    // Outside a block lines come straight from the file; m_nNextLine is advanced first, so
    // m_nCurrentLine is the 1-based line number.
    if (m_nLoopIndex == 0 && m_LoopLines.empty()) {
        if (m_nNextLine >= m_Lines.size())
            return false;
        line = m_Lines[m_nNextLine++];
        m_nCurrentLine = m_nNextLine;
        return true;
    }
    // After the last pass the block's first line runs once more.
    line = m_LoopLines.front();
    m_nCurrentLine = m_LoopLineNumbers.front();
    m_LoopLines.clear();
    m_LoopLineNumbers.clear();
    m_nLoopIndex = 0;
    return true;
}

void CTestScript::SyntaxError(const WCHAR* rest) {
    // The error names the line and quotes the text from the failing point, which the message box
    // also shows; the queue is emptied so no command parsed from the line runs, and the reader
    // ends.
    m_strError = "line " + std::to_string(m_nCurrentLine) + ": syntax error at " + Quote(rest);
    std::u16string text(rest);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r'))
        text.pop_back();
    CDictionaryApp* app = App();
    HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
    MessageBoxW(owner, text.c_str(), kWindowTitle, MB_OK);
    m_Queue.clear();
    m_nEnded = 1;
}

bool CTestScript::ParseLine(const std::u16string& line) {
    // The buffer always ends in zeros, so a word at the very end passes over a zero.
    std::u16string buffer = line;
    buffer.append(2, u'\0');
    const WCHAR* p = buffer.c_str();
    for (;;) {
        while (IsSeparator(*p))
            ++p;
        if (!*p)
            return true;
        const WCHAR* start = p;
        if (!IsUpper(*p)) {
            SyntaxError(start);
            return false;
        }
        std::u16string word;
        // Reads at most kMaxWord + 1 capitals, and a word of that length counts as unknown, so
        // "MOUSEDOWNS" fails instead of matching MOUSEDOWN.
        while (IsUpper(*p) && word.size() <= kMaxWord)
            word += *p++;
        const WORD kind =
            word.size() <= kMaxWord ? TestCommandId(word) : static_cast<WORD>(TC_UNKNOWN);
        std::unique_ptr<CTestCommand> command;
        // FONT, DICT, INPUT and the mouse words have their own parsers and messages; every other
        // word uses the plain command.
        switch (kind) {
        case TC_UNKNOWN:
            // A word outside the table would never finish; it ends the script instead.
            SyntaxError(start);
            return false;
        case TC_FONT:
            command = std::make_unique<CTestFontCommand>();
            break;
        case TC_DICT:
            command = std::make_unique<CTestDictCommand>();
            break;
        case TC_INPUT:
            command = std::make_unique<CTestInputCommand>();
            break;
        case TC_MOUSEDOWN:
        case TC_MOUSEMOVE:
        case TC_MOUSEUP:
        case TC_MOUSEDCK:
            command = std::make_unique<CTestMouseCommand>();
            break;
        default:
            command = std::make_unique<CTestCommand>();
            break;
        }
        p = command->Parse(kind, p);
        if (!p) {
            SyntaxError(start);
            return false;
        }
        // A double click queues a copy of itself as MOUSEDOWN first, so the target gets focus and
        // a button-down before the focus and double click of MOUSEDCK itself.
        if (kind == TC_MOUSEDCK) {
            std::unique_ptr<CTestCommand> down(command->Clone());
            down->m_nKind = TC_MOUSEDOWN;
            m_Queue.push_back(std::move(down));
        }
        m_Queue.push_back(std::move(command));
    }
}

CTestCommand* CTestScript::NextCommand() {
    // Lines are read only when the queue is empty, so each line's commands and its end-of-line are
    // all handed out before the next line is parsed.
    while (m_Queue.empty()) {
        if (m_nEnded)
            return nullptr;
        // The status shows how many lines were read before this one, blank and comment lines
        // included.
        if (CDictionaryApp* app = App())
            app->SetActiveStatus(Utf8ToUtf16(std::to_string(m_nLineCounter)).c_str(), 1);
        ++m_nLineCounter;
        std::u16string line;
        if (!NextLine(line)) {
            m_nEnded = 1;
            return nullptr;
        }
        const WCHAR first = line.empty() ? 0 : line[0];
        if (!first || first == u'\n' || first == u'\r' || first == u':')
            continue;
        // n is read after any blanks, tabs and '=' that follow [LOOP], so "[LOOP]=3" gives 3;
        // reading stops once n passes kMaxLoopCount, which makes a syntax error.
        if (line.compare(0, 6, u"[LOOP]") == 0) {
            std::size_t i = 6;
            while (i < line.size() && (line[i] == u' ' || line[i] == u'\t' || line[i] == u'='))
                ++i;
            long long n = 0;
            for (; i < line.size() && IsDigit(line[i]) && n <= kMaxLoopCount; ++i)
                n = n * 10 + (line[i] - u'0');
            if (n > kMaxLoopCount) {
                SyntaxError(line.c_str());
                return nullptr;
            }
            m_LoopLines.clear();
            m_LoopLineNumbers.clear();
            // The block is the following lines up to the next one starting with '['; blank and ':'
            // lines are left out, and each kept line's 1-based number is stored beside it.
            while (m_nNextLine < m_Lines.size()) {
                const std::u16string& next = m_Lines[m_nNextLine++];
                if (!next.empty() && next[0] == u'[')
                    break;
                if (!next.empty() && next[0] != u'\n' && next[0] != u'\r' && next[0] != u':') {
                    m_LoopLines.push_back(next);
                    m_LoopLineNumbers.push_back(m_nNextLine);
                }
            }
            // A count of 0, a missing number or an empty block ends the script without an error.
            if (n <= 0 || m_LoopLines.empty()) {
                m_LoopLines.clear();
                m_LoopLineNumbers.clear();
                m_nEnded = 1;
                return nullptr;
            }
            m_nLoopCount = static_cast<int>(n);
            m_nLoopIndex = 0;
            continue;
        }
        // Any other '[' line ends the script without an error.
        if (first == u'[') {
            m_nEnded = 1;
            return nullptr;
        }
        if (!ParseLine(line))
            return nullptr;
        // Each parsed line ends with the end-of-line command, which records the frame after the
        // line's own commands.
        auto end = std::make_unique<CTestCommand>();
        end->Init(TC_ENDOFLINE, 0);
        m_Queue.push_back(std::move(end));
    }
    // The caller takes ownership of the command released from the queue.
    CTestCommand* command = m_Queue.front().release();
    m_Queue.pop_front();
    return command;
}

// ---- the runner: messages ----

CAutoTestRunner::CAutoTestRunner() = default;

CAutoTestRunner::~CAutoTestRunner() = default;

int CAutoTestRunner::Start() {
    // The test mode runs on the headless back-end, whose clipboard is the process's own:
    // emptying it never touches the user's desktop clipboard.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    // The reader is kept even when the script can no longer be read (removed or changed since
    // the command line read it): its first step then ends the run with the reason, which fails
    // it, and the engine still goes into its automatic test mode, so the run neither reads nor
    // writes the user's settings file.
    m_pScript = std::make_unique<CTestScript>();
    m_pScript->Open(TestOptions().m_strScriptPath);
    return 1;
}

CTestCommand* CAutoTestRunner::NextCommand() {
    // Ownership of the returned command passes to the caller.
    CTestCommand* command = m_pScript ? m_pScript->NextCommand() : nullptr;
    // A script that ended on an error fails the run (main says why and ends with status 1).
    if (!command && m_pScript && !m_pScript->GetError().empty() &&
        TestOptions().m_strScriptError.empty())
        TestOptions().m_strScriptError =
            TestOptions().m_strScriptPath + ": " + m_pScript->GetError();
    return command;
}

void CAutoTestRunner::NoteConnection() {
    // The connect at start-up has run by the first idle step: a script that runs without
    // its unit shows only the program's unconnected face, so the run fails at its end.
    if (m_nConnectChecked || !MainFrame())
        return;
    // Checked only once, at the first idle step where the main frame exists.
    m_nConnectChecked = 1;
    if (!MainFrame()->IsConnected())
        TestOptions().m_nConnectFailed = 1;
}

int CAutoTestRunner::GetNextMessage(TTestMessage& msg) {
    CDictionaryApp* app = App();
    HWND popup = nullptr;
    // While a modal popup is open, only messages for the popup view and frame records get through;
    // messages for other windows are dropped.
    if (app && app->IsModalOpen())
        popup = ActiveView(7);
    if (TestOptions().m_nDumpFailed == 3)
        return 0; // the dump is full: the script ends
    // Each call returns at most one message; m_pCommand and m_nStep keep the place, so the next
    // call resumes the same command at the following step.
    for (;;) {
        if (!m_pCommand) {
            m_pCommand.reset(NextCommand());
            if (!m_pCommand)
                return 0;
            m_nStep = 0;
        }
        TTestMessage m;
        while (m_pCommand->GetMessage(m, m_nStep)) {
            ++m_nStep;
            // A frame record is told apart by its message together with a null window.
            const bool capture = m.message == WM_DICT_TESTCAPTURE && !m.hwnd;
            // A window message without its window (a view that does not exist) goes nowhere.
            if (!capture && !m.hwnd)
                continue;
            if (capture || !popup || m.hwnd == popup) {
                msg = m;
                msg.message += kTestMessageOffset;
                return 1;
            }
        }
        // A command is finished once GetMessage returns 0; it goes to m_Retired instead of being
        // deleted, so pointers already sent in its messages, such as INPUT's text, stay valid, and
        // the loop moves on to the next command.
        m_Retired.push_back(std::move(m_pCommand));
    }
}

} // namespace desk
