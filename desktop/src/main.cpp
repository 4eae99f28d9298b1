// vardelin: the desktop program. Chooses the window back-end as the platform
// does (sdl with a display, headless without), starts the application object
// and runs its message loop until the main window closes.
#include "desktop/DictionaryApp.h"
#include "platform/backend.h"
#include "tools/Cli.h"

#include <cstdio>

int main(int argc, char** argv) {
    CLI::App app(
        "The desktop program of the HV-R20514 handheld dictionary: connects to the unit (reached "
        "through the socket folder $VARDELIN_UNIT_DIR, else $XDG_RUNTIME_DIR/vardelin, else "
        "/tmp/vardelin-<uid>), lists its dictionaries and searches them from its window. The "
        "window appears on the desktop when $DISPLAY or $WAYLAND_DISPLAY is set ($VARDELIN_BACKEND "
        "chooses sdl or headless). Its settings file VARDELIN.dat lies in the current folder.",
        "vardelin");
    tools::cli::AddVersion(app);
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    plat::ChooseBackend("");
    desk::CDictionaryApp theApp;
    if (!theApp.InitInstance())
        return 1; // InitInstance said why on stderr
    return theApp.Run();
}
