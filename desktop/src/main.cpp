// vardelin: the desktop program. Chooses the window back-end as the platform
// does (sdl with a display, headless without), starts the application object
// and runs its message loop until the main window closes. The automatic test
// mode's arguments ("-T:script", "/S", "/W", "-D:Normal") come first and are
// read before the ordinary options; a script that cannot be read, or whose
// bytes are no script, ends the program with status 1 before a window opens.
// A test run always uses the headless back-end, lists on stderr every message
// box it answered and ends with status 1, saying why, when its frames could not
// be recorded, its script stopped on a syntax error, the unit could not be
// connected or an ending signal closed it before the script's end. Outside the
// test mode the program needs a display (or VARDELIN_BACKEND=headless).
#include "desktop/AutoTest.h"
#include "desktop/DictionaryApp.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/signals.h"
#include "platform/utf.h"
#include "cli/Cli.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    // Before any thread starts: SIGTERM, SIGINT and SIGHUP then close the main window as the
    // user's own close does (settings written, the unit released).
    plat::CatchEndSignals();
    tools::cli::CApp app(
        "The desktop program of the HV-R20514 handheld dictionary: connects to the unit (reached "
        "through the socket folder $VARDELIN_UNIT_DIR, else $XDG_RUNTIME_DIR/vardelin, else "
        "/tmp/vardelin-<uid>), lists its dictionaries and searches them from its window. The "
        "window appears on the desktop when $DISPLAY or $WAYLAND_DISPLAY is set; without a "
        "display it ends with status 1, unless $VARDELIN_BACKEND=headless asks for an unseen "
        "window ($VARDELIN_BACKEND chooses sdl or headless). Its settings file VARDELIN.dat lies "
        "in $XDG_CONFIG_HOME/vardelin, else ~/.config/vardelin (a damaged one is set aside there as "
        "VARDELIN.dat.damaged and the defaults are used). SIGTERM, SIGINT and SIGHUP "
        "close the window as the user's own close does (a second one ends it at once); when the X "
        "server ends, it writes its settings, releases the unit and ends with status 1. "
        "Automatic test mode: vardelin -T:SCRIPT [/S|/W] runs the script headless and records "
        "one screen frame per script line into SCRIPT's name with .bin (tour.txt gives tour.bin; "
        "vardelin-dumpview turns it into PNG files). Without /S or /W a frame is the list pane "
        "and the text pane side by side; /S adds a band of 68 rows on top that spells out the "
        "bar's buttons and status texts; /W copies the window as the screen shows it. The test "
        "arguments come before any other option. The script is code page 932 text unless it "
        "starts with a UTF-16 byte-order mark; its commands are described in desktop/README.md "
        "(\"The automatic test's script language\"). A run ends with status 1, saying why, when "
        "the script cannot be read or has a syntax error, the unit cannot be connected, the "
        "frames cannot be written or a signal stops it before the script's end.",
        "vardelin");
    tools::cli::AddVersion(app);
    long long dumpLimit = desk::dump::kDefaultDumpLimitBytes >> 20;
    app.Option("--dump-limit", dumpLimit,
               "Automatic test mode: the most the screen dump may take, in MiB (default " +
                   std::to_string(dumpLimit) +
                   "); the script stops when its next frame would pass it")
        .Range(1LL, 1LL << 20)
        .TypeName("MIB");
    const int testArgs = desk::ParseTestCommandLine(argc, argv);
    if (const std::string& error = desk::TestOptions().m_strScriptError; !error.empty()) {
        std::fprintf(stderr, "vardelin: %s\n", error.c_str());
        return 1;
    }
    std::vector<char*> rest{argv[0]};
    rest.insert(rest.end(), argv + 1 + testArgs, argv + argc);
    if (const int status = tools::cli::Parse(app, static_cast<int>(rest.size()), rest.data());
        status >= 0)
        return status;
    const bool scripted = desk::g_nTestMode == 1;
    desk::TestOptions().m_nDumpLimitBytes = dumpLimit << 20;
    // A file-size limit then fails the dump's write (said, and the run fails) instead of
    // killing the program with the frames it took.
    if (scripted)
        std::signal(SIGXFSZ, SIG_IGN);
    const std::string backend = plat::ChooseBackend(scripted ? "headless" : "");
    if (backend.empty()) {
        std::fprintf(stderr, "vardelin: $VARDELIN_BACKEND names no back-end (sdl or headless)\n");
        return 1;
    }
    // Without a display the program would run unseen and never end: outside the test mode it
    // goes headless only when asked to.
    const char* asked = std::getenv("VARDELIN_BACKEND");
    if (backend == "headless" && desk::g_nTestMode == 0 &&
        !(asked && std::string_view(asked) == "headless")) {
        std::fprintf(stderr,
                     "vardelin: no display to show the window on ($DISPLAY and "
                     "$WAYLAND_DISPLAY are not set, or the display cannot be opened); start it "
                     "on a desktop, or run a test script with -T:SCRIPT\n");
        return 1;
    }
    int status = 1;
    {
        desk::CDictionaryApp theApp;
        if (!theApp.InitInstance())
            return 1; // InitInstance said why on stderr
        status = theApp.Run();
    }
    if (scripted) {
        for (const auto& box : plat::headless::MessageBoxLog())
            std::fprintf(stderr, "vardelin: message box: %s\n",
                         plat::Utf16ToUtf8(box.m_text).c_str());
        // A run whose frames could not all be recorded (said on stderr), whose script ended
        // on an error or which had no unit has failed.
        const desk::CTestOptions& options = desk::TestOptions();
        if (!options.m_strScriptError.empty())
            std::fprintf(stderr, "vardelin: %s; the script stopped there\n",
                         options.m_strScriptError.c_str());
        if (options.m_nConnectFailed)
            std::fprintf(stderr, "vardelin: the unit could not be connected; the script ran "
                                 "without it\n");
        // Closed before the script's end (an ending signal): the frames are whole but too few.
        if (!options.m_nScriptEnded) {
            const int signo = plat::CaughtEndSignal();
            const std::string by = signo == SIGTERM  ? "was stopped by SIGTERM"
                                   : signo == SIGINT ? "was stopped by SIGINT"
                                   : signo == SIGHUP ? "was stopped by SIGHUP"
                                                     : "ended";
            std::fprintf(stderr,
                         "vardelin: %s: the run %s after %u frames, before the script's end\n",
                         options.m_strScriptPath.c_str(), by.c_str(),
                         static_cast<unsigned>(options.m_nFrameCounter));
        }
        if (status == 0 && (options.m_nDumpFailed != 0 || !options.m_strScriptError.empty() ||
                            options.m_nConnectFailed || !options.m_nScriptEnded))
            status = 1;
    }
    return status;
}
