// vardelin: the desktop program. Chooses the window back-end as the platform
// does (sdl with a display, headless without), starts the application object
// and runs its message loop until the main window closes. The automatic test
// mode's arguments ("-T:script", "/S", "/W", "-D:Normal") come first and are
// read before the ordinary options; a test run always uses the headless
// back-end and lists on stderr every message box it answered.
#include "desktop/AutoTest.h"
#include "desktop/DictionaryApp.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/utf.h"
#include "cli/Cli.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    CLI::App app(
        "The desktop program of the HV-R20514 handheld dictionary: connects to the unit (reached "
        "through the socket folder $VARDELIN_UNIT_DIR, else $XDG_RUNTIME_DIR/vardelin, else "
        "/tmp/vardelin-<uid>), lists its dictionaries and searches them from its window. The "
        "window appears on the desktop when $DISPLAY or $WAYLAND_DISPLAY is set ($VARDELIN_BACKEND "
        "chooses sdl or headless). Its settings file VARDELIN.dat lies in the current folder. "
        "Automatic test mode: vardelin -T:SCRIPT [/S|/W] runs the script headless and records "
        "one screen frame per script line into SCRIPT's name with .bin (the test arguments come "
        "before any other option).",
        "vardelin");
    tools::cli::AddVersion(app);
    const int testArgs = desk::ParseTestCommandLine(argc, argv);
    std::vector<char*> rest{argv[0]};
    rest.insert(rest.end(), argv + 1 + testArgs, argv + argc);
    if (const int status = tools::cli::Parse(app, static_cast<int>(rest.size()), rest.data());
        status >= 0)
        return status;
    const bool scripted = desk::g_nTestMode == 1;
    plat::ChooseBackend(scripted ? "headless" : "");
    int status = 1;
    {
        desk::CDictionaryApp theApp;
        if (!theApp.InitInstance())
            return 1; // InitInstance said why on stderr
        status = theApp.Run();
    }
    if (scripted)
        for (const auto& box : plat::headless::MessageBoxLog())
            std::fprintf(stderr, "vardelin: message box: %s\n",
                         plat::Utf16ToUtf8(box.m_text).c_str());
    return status;
}
