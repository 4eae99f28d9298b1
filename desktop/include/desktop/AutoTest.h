// The automatic test mode: a script file drives the program's windows. The
// command line chooses it ("-T:script", "/S" or "/W" for the capture mode,
// "-D:Normal" for the plain test mode); the script reader turns each line
// into commands, each command into window messages, and the runner hands
// them, one at a time, to the application's idle step, which posts them with
// their number raised by 2048 so that the application's test filter can tell
// them from real input (which it drops). After every script line one screen
// frame is recorded into the dump file (TestDump.h).
#pragma once

#include "desktop/TestDump.h"
#include "platform/framework.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CCanvas;

namespace desk {

class CFrameKT;

/// Offset of the runner's posted messages.
inline constexpr UINT kTestMessageOffset = 0x800;

/// Process-wide options of the test mode, set by the command line.
class CTestOptions {
public:
    CTestOptions() = default;
    CTestOptions(const CTestOptions&) = delete;
    CTestOptions& operator=(const CTestOptions&) = delete;
    ~CTestOptions();

    /// Closes both files and forgets every option (tests run several scripts in one process).
    void Reset();
    /// Script path, base name (cut at the last '.' of the file name, not of a folder) and the
    /// address list's path.
    void SetScriptPath(const std::string& path);
    /// Appends an address to the address list (UTF-16 with FF FE, one address and CR LF a
    /// line); 0 when the list cannot be opened (said once on stderr).
    int LogUrl(const std::u16string& url);
    /// Closes the dump file (a failed close is reported by the caller).
    void CloseDump();

    std::FILE* m_pDumpFile = nullptr;
    std::FILE* m_pUrlFile = nullptr;
    std::string m_strScriptPath;
    std::string m_strBaseName;
    std::string m_strUrlPath;
    int m_nScriptGiven = 0;
    int m_nCaptureMode = 0;
    int m_nTestMode = 0;
    int m_nDumpNumber = 0;
    std::uint32_t m_nFrameCounter = 0;
    int m_nUrlFailed = 0;
    // 1 after a dump could not be made, 2 after one could not be written, 3 after the
    // dump reached its size limit (the script then stops).
    int m_nDumpFailed = 0;
    long long m_nDumpBytes = 0; // frame records written in all files of the run
    long long m_nDumpLimitBytes = dump::kDefaultDumpLimitBytes;
    /// Why the "-T:" script failed ("NAME: reason"): it could not be opened or read, or it
    /// ended on a syntax error; empty when none. The run then ends with status 1.
    std::string m_strScriptError;
    /// 1 when the unit was not connected as the script's first line came: the script runs
    /// on (its frames show the program without a unit) and the run ends with status 1.
    int m_nConnectFailed = 0;
    /// 1 once the runner has nothing more to do (the script's end, or where it stopped on an
    /// error or a full dump); a run closed before (an ending signal) has failed.
    int m_nScriptEnded = 0;
};

/// The test options of the process.
CTestOptions& TestOptions();

/// Reads the test arguments from argv[1] on (see the file comment); stops at the first
/// other argument or at a script that cannot be opened (named with the reason in
/// m_strScriptError). Returns how many arguments it took, so that the rest can go to the
/// ordinary command line.
int ParseTestCommandLine(int argc, char** argv);
/// Whether the views copy their canvas to the window in the test mode: every 512th frame,
/// or always when the screen itself is captured (mode 1).
bool IsTestPaintFrame();
/// Whether frames carry the status band (capture mode 2).
bool IsTestScreenCapture();

/// One message a command produces: a null window means a thread message.
struct TTestMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

/// Ids of the command words (and of the end-of-line command, 29).
enum ETestCommand : WORD {
    TC_COPY = 1,
    TC_PASTE,
    TC_BACK,
    TC_FULLDISP,
    TC_PHRASE,
    TC_FONT,
    TC_CARDFST,
    TC_WORDER,
    TC_DORDER,
    TC_DICT,
    TC_FOCUS,
    TC_LEFT,
    TC_RIGHT,
    TC_UP,
    TC_DOWN,
    TC_PGUP,
    TC_PGDN,
    TC_HOME,
    TC_END,
    TC_DEL,
    TC_ENTER,
    TC_ESC,
    TC_INPUT,
    TC_MOUSEDOWN,
    TC_MOUSEMOVE,
    TC_MOUSEUP,
    TC_MOUSEDCK,
    TC_BS,
    TC_ENDOFLINE,
    TC_WINSIMPLE,
    TC_UNSIMPLE,
    TC_VIEWHIST,
    TC_VIEWMEMO,
    TC_ADDMEMO,
    TC_UNKNOWN = 0xFFFF
};

/// Ids of the argument words.
enum ETestArgument : WORD {
    TA_PLUS = 1,
    TA_MINUS,
    TA_UNIT,
    TA_CARD,
    TA_NO,
    TA_YES,
    TA_EJ,
    TA_EE,
    TA_JE,
    TA_WORDER,
    TA_DORDER,
    TA_DICT,
    TA_INPUT,
    TA_LIST,
    TA_TEXT,
    TA_POP,
    TA_LEFT,
    TA_RIGHT,
    TA_MID
};

/// The id of a command word, TC_UNKNOWN when it is none.
WORD TestCommandId(const std::u16string& word);
/// The id of an argument word, 0 when it is none.
WORD TestArgumentId(const std::u16string& word);

/// One script command: a kind and a value, and the messages it stands for.
class CTestCommand {
public:
    CTestCommand() = default;
    virtual ~CTestCommand() = default;
    /// Reads the command's argument from text (just after the word); the text after the
    /// command, or null when the syntax is wrong.
    virtual const WCHAR* Parse(WORD kind, const WCHAR* text);
    virtual void Init(WORD kind, WORD value);
    /// 1 with the message of step `step` (0, 1, ...), 0 when the command has no more.
    virtual int GetMessage(TTestMessage& msg, int step);
    virtual CTestCommand* Clone() const { return new CTestCommand(*this); }
    virtual void SetValue(WORD value) { m_nValue = value; }

    WORD m_nKind = 0;
    WORD m_nValue = 0;
};

/// FONT: the value is the size index (0-4) to switch to, 0xFFFF for none.
class CTestFontCommand : public CTestCommand {
public:
    const WCHAR* Parse(WORD kind, const WCHAR* text) override;
    int GetMessage(TTestMessage& msg, int step) override;
    CTestCommand* Clone() const override { return new CTestFontCommand(*this); }
};

/// DICT(n) or DICT(n, 1|EN|2|JP): the second value is -1 without, else 0 or 1.
class CTestDictCommand : public CTestCommand {
public:
    const WCHAR* Parse(WORD kind, const WCHAR* text) override;
    int GetMessage(TTestMessage& msg, int step) override;
    CTestCommand* Clone() const override { return new CTestDictCommand(*this); }
    int m_nSecond = -1;
};

/// INPUT("text") or INPUT(0x3042,0x3044,...).
class CTestInputCommand : public CTestCommand {
public:
    const WCHAR* Parse(WORD kind, const WCHAR* text) override;
    int GetMessage(TTestMessage& msg, int step) override;
    CTestCommand* Clone() const override { return new CTestInputCommand(*this); }
    std::u16string m_strText;
};

/// MOUSEDOWN, MOUSEMOVE, MOUSEUP, MOUSEDCK (target, button, x, y).
class CTestMouseCommand : public CTestCommand {
public:
    const WCHAR* Parse(WORD kind, const WCHAR* text) override;
    int GetMessage(TTestMessage& msg, int step) override;
    CTestCommand* Clone() const override { return new CTestMouseCommand(*this); }
    WORD m_nTarget = 0; // TA_LIST, TA_TEXT or TA_POP
    WORD m_nButton = 0; // 0 (MOUSEMOVE only), TA_LEFT, TA_RIGHT or TA_MID
    WORD m_nX = 0;
    WORD m_nY = 0;
};

/// The script file: its lines, the running loop and the queue of parsed commands.
class CTestScript {
public:
    CTestScript() = default;
    CTestScript(const CTestScript&) = delete;
    CTestScript& operator=(const CTestScript&) = delete;
    ~CTestScript() { Reset(); }

    /// Opens a script: UTF-16 after FF FE (or FE FF), else code page 932. FALSE for an empty
    /// path, a file that cannot be read or bytes that are no script (see Decode): the script is
    /// then ended, with the reason in GetError.
    BOOL Open(const std::string& path);
    /// Reads a script from bytes as Open reads a file (tests); false when Decode refuses them.
    bool OpenBytes(const std::string& bytes);
    /// Cuts a script's bytes into lines (each with its line feed). Refused, with the reason
    /// ("line N: ..."): bytes that are not code page 932, an odd number of UTF-16 bytes, a
    /// NUL character and a line of more than kLineUnits characters before its line end.
    static bool Decode(const std::string& bytes, std::vector<std::u16string>& lines,
                       std::string& error);
    /// Why the script ended early: its file's line number and the syntax error; empty when
    /// it ran (or runs) to its end.
    const std::string& GetError() const { return m_strError; }
    /// The next command (owned by the caller), or null at the end of the script (also after
    /// a syntax error, which is shown in a message box first).
    CTestCommand* NextCommand();
    /// Empties loop and queue and forgets the file.
    void Reset();
    /// 1 once the script has ended.
    int IsEnded() const { return m_nEnded; }

    /// Most passes a [LOOP] may ask for.
    static constexpr int kMaxLoopCount = 100000;
    /// Most characters of one line, its line end not counted.
    static constexpr std::size_t kLineUnits = 4095;

private:
    bool NextLine(std::u16string& line);
    /// Parses one line into the queue; false after a syntax error.
    bool ParseLine(const std::u16string& line);
    void SyntaxError(const WCHAR* rest);

    std::vector<std::u16string> m_Lines; // the file, decoded and cut into lines
    std::size_t m_nNextLine = 0;
    int m_nLineCounter = 0;
    int m_nLoopCount = 0;         // passes still to run
    std::size_t m_nLoopIndex = 0; // next loop line
    std::vector<std::u16string> m_LoopLines;
    std::vector<std::size_t> m_LoopLineNumbers; // the file's line number of each loop line
    std::size_t m_nCurrentLine = 0;             // the file's line number of the line parsed
    std::string m_strError;
    std::deque<std::unique_ptr<CTestCommand>> m_Queue;
    int m_nEnded = 0;
};

class CTestStatusPainter;

/// Turns the script's commands into messages and records the frames.
class CAutoTestRunner {
public:
    CAutoTestRunner();
    CAutoTestRunner(const CAutoTestRunner&) = delete;
    CAutoTestRunner& operator=(const CAutoTestRunner&) = delete;
    virtual ~CAutoTestRunner();

    /// Opens the script named by the test options; 1 (the reader exists). A script that cannot
    /// be read leaves a reader that ends at once with the reason as its error (the run fails).
    virtual int Start();
    /// 1 with the next message (its number already raised by 2048), 0 at the end of the script.
    virtual int GetNextMessage(TTestMessage& msg);
    /// The next command of the script, null at its end.
    virtual CTestCommand* NextCommand();
    virtual int SkipMessage(TTestMessage&) { return 0; }
    /// Notes, at the first idle step (the connect at start-up has run), whether the program
    /// is connected: a run without its unit fails (CTestOptions::m_nConnectFailed).
    void NoteConnection();
    /// True before the script's first line and after each line's capture was handed out:
    /// the next message belongs to a new line.
    bool AtLineStart() const {
        return !m_pCommand || (m_pCommand->m_nKind == TC_ENDOFLINE && m_nStep > 0);
    }

    /// Records one frame; 1 when written, 0 when the preparation failed.
    int Capture();
    /// Makes the canvas, opens the dump file and writes its header; 1 or 0.
    int PrepareDump();
    /// Packs and appends one frame, rolling the file over at the size limit; 1 when written,
    /// 0 when the write failed (the dump is then closed).
    int WriteFrame(const BYTE* gray, std::size_t count);
    /// The script reader (tests).
    CTestScript* GetScript() { return m_pScript.get(); }
    /// Lowers the roll-over size (tests).
    void SetRollOverBytes(long long bytes) { m_nRollOverBytes = bytes; }
    /// Frames in the current dump file.
    std::uint32_t GetFramesInFile() const { return m_nFramesInFile; }
    /// Fixes the frame size without a canvas, for writing frames directly (tests).
    void SetFrameSize(int width, int height) {
        m_nWidth = width;
        m_nHeight = height;
    }

private:
    /// Opens the dump file (when none is open) and writes its header; 1 or 0.
    int OpenDump();
    /// Writes header and build block at the start of the open dump file; false on failure.
    bool WriteHeader();
    void ComposePanes(CFrameKT* frame, int band);
    /// Fills the gap between the panes and draws its two border lines.
    void PaintGap(int band, int listWidth, int textWidth);
    /// Closes the dump after a failure, said once on stderr; after a failed write (`written`)
    /// the dump stays closed for the rest of the run.
    void FailDump(const char* what, bool written);

    std::unique_ptr<CTestScript> m_pScript;
    std::unique_ptr<CTestCommand> m_pCommand;
    int m_nStep = 0;
    int m_nConnectChecked = 0; // whether the connection was looked at before the first line
    /// Commands whose messages were posted but maybe not yet handled (INPUT hands a pointer
    /// into its text); dropped at the next frame, which is handled after them.
    std::vector<std::unique_ptr<CTestCommand>> m_Retired;

    std::unique_ptr<CCanvas> m_pCanvas;
    RECT m_rcWindow{};
    std::uint32_t m_nFramesInFile = 0;
    std::vector<BYTE> m_WorkBuffer;
    int m_nListAsideBefore = 0;
    int m_nPopupCopied = 0;
    long long m_nRollOverBytes = dump::kRollOverBytes;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

/// Draws the status band of capture mode 2 on top of a frame.
class CTestStatusPainter {
public:
    static constexpr int kRowHeight = 17;
    static constexpr int kBandHeight = 68;
    /// 68 in capture mode 2, else 0.
    int GetHeight() const;
    /// Draws the band; nothing without a canvas or outside mode 2.
    void Draw(CCanvas* canvas);
};

} // namespace desk
