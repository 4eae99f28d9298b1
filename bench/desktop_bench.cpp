// vardelin-bench-desktop: time from a key to both panes drawn.
//
// Serves the demo unit's image (--image, default the one scripts/demo-unit
// built: BUILD/demo-unit/path) with the unit emulator in this process, starts
// the program on the headless back-end in the engine's automatic test mode
// (a search runs to its end before the key's handler returns, so the handler's
// return is the moment both panes are drawn) and types each word of --words
// key by key into the list pane, as a user types into the program. Each word
// is typed twice: first right after a fresh connection (cold block cache),
// then again after the input was emptied (warm). Prints the 50th and 99th
// percentile of the time from a key to both panes drawn, cold and warm.
#include "BenchStats.h"
#include "desktop/DictionaryApp.h"
#include "desktop/MainFrame.h"
#include "desktop/Panes.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "platform/backend.h"
#include "platform/sync.h"
#include "cli/Cli.h"
#include "unit/UnitServer.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace bench;

namespace {

/// Handles what is queued now, as the program's loop does.
void Pump(desk::CDictionaryApp& app) {
    plat::MSG msg;
    while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        if (!app.PreTranslateMessage(&msg)) {
            plat::TranslateMessage(&msg);
            plat::DispatchMessageW(&msg);
        }
    }
}

/// The 99th percentile of a sorted sample.
double P99(const std::vector<double>& v) {
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(0.99 * (v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli("Time from a key typed into the desktop program to both panes drawn, on the demo "
                 "unit served in this process (cold and warm block cache).",
                 "vardelin-bench-desktop");
    tools::cli::AddVersion(cli);
    std::string image, wordList = "take,water,house,dictionary,example,abase,on,light,run,give";
    cli.add_option("--image", image, "unit image folder (default: the demo unit's)");
    cli.add_option("--words", wordList, "words to type, separated by commas");
    if (const int status = tools::cli::Parse(cli, argc, argv); status >= 0)
        return status;
    if (image.empty()) {
        std::ifstream in(fs::path(VARDELIN_BENCH_BUILD_DIR) / "demo-unit/path");
        std::getline(in, image);
    }
    if (image.empty()) {
        std::fprintf(stderr, "vardelin-bench-desktop: no unit image (build the demo unit with "
                             "scripts/demo-unit, or name one with --image)\n");
        return 1;
    }
    if (!fs::is_directory(image)) {
        std::fprintf(stderr,
                     "vardelin-bench-desktop: %s: %s (build the demo unit with "
                     "scripts/demo-unit)\n",
                     image.c_str(), std::strerror(fs::exists(image) ? ENOTDIR : ENOENT));
        return 1;
    }
    std::vector<std::u16string> words;
    std::stringstream list(wordList);
    for (std::string w; std::getline(list, w, ',');)
        if (!w.empty())
            words.emplace_back(w.begin(), w.end());

    char pattern[] = "/tmp/vardelin-bench-desktop-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path temp = pattern;
    fs::create_directories(temp / "sock");
    setenv("VARDELIN_UNIT_DIR", (temp / "sock").c_str(), 1);
    plat::ChooseBackend("headless");
    unit::TUnitOptions options;
    options.root = image;
    options.socketDir = (temp / "sock").string();
    options.sessionLapseMs = 0;
    unit::CUnitServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "vardelin-bench-desktop: %s\n", server.LastError().c_str());
        return 1;
    }
    CKTProject* project = CKTProject::GetDefaultObject();
    project->EnableAutoTest();
    std::vector<double> cold, warm;
    for (const std::u16string& word : words) {
        // A fresh program and connection: every block is read from the unit again.
        auto app = std::make_unique<desk::CDictionaryApp>();
        if (!app->InitInstance())
            return 1;
        desk::CMainFrame* frame = app->GetMainFrame();
        for (int i = 0; i < 20000 && frame->IsConnected() != 1; ++i) {
            Pump(*app);
            plat::Sleep(1);
        }
        if (frame->IsConnected() != 1) {
            std::fprintf(stderr, "vardelin-bench-desktop: the program did not connect\n");
            return 1;
        }
        Pump(*app);
        desk::CListerView* listPane = frame->GetListPane();
        for (std::vector<double>* sample : {&cold, &warm}) {
            frame->SetInputText(u"", 0);
            Pump(*app);
            plat::SetFocus(listPane->m_hWnd);
            for (char16_t c : word) {
                const auto t0 = Clock::now();
                plat::SendMessageW(plat::GetFocus(), plat::WM_CHAR, c, 0);
                Pump(*app);
                sample->push_back(Millis(Clock::now() - t0));
            }
        }
        app.reset();
        project->DisconnectUSB();
        CUserSetting::GetInstance()->SetUsbConectState(0);
    }
    server.Stop();
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    std::printf("vardelin-bench-desktop: %zu words, %zu keys a pass\n", words.size(), cold.size());
    for (auto [name, sample] : {std::pair<const char*, std::vector<double>*>{"cold", &cold},
                                {"warm", &warm}}) {
        const double p50 = Percentiles(*sample).first; // sorts the sample
        std::printf("  %s cache   key to both panes drawn: 50th percentile %8.3f ms   99th "
                    "percentile %8.3f ms\n",
                    name, p50, P99(*sample));
    }
    return 0;
}
