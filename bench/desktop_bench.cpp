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
// percentile of the time from a key to both panes drawn, cold and warm, with
// the unit exchanges a key costs. --delay-ms makes the emulator wait before it
// answers each exchange (as vardelin-unit --delay-ms). --phases first runs one
// connect and one key with the engine's steps listened to and prints, for the
// connect up to the first screen and for the first key, the exchanges, bytes
// and time of each step.
#include "BenchStats.h"
#include "desktop/DictionaryApp.h"
#include "desktop/MainFrame.h"
#include "desktop/Panes.h"
#include "KTCommon/KTPhases.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "platform/backend.h"
#include "platform/sync.h"
#include "cli/Cli.h"
#include "unit/UnitServer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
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
    return v.empty()
               ? 0
               : v[std::min(v.size() - 1, static_cast<std::size_t>(0.99 * (v.size() - 1) + 0.5))];
}

/// One span of the phase run: the step that was current, and what it cost.
struct TSpan {
    std::string m_segment, m_phase;
    int m_nFrom = 0, m_nTo = 0; // exchanges, as numbered in the server's log
    double m_dMillis = 0;
};

/// What the phase listener records (the listener is a plain function).
struct TPhaseRun {
    unit::CUnitServer* m_pServer = nullptr;
    int m_nLogBase = 0; // the exchange count when the log was last cleared
    std::string m_segment, m_phase;
    Clock::time_point m_start;
    int m_nStartExchange = 0;
    std::vector<TSpan> m_spans;

    /// Closes the current span and opens one for phase.
    void Switch(const std::string& segment, const std::string& phase) {
        const auto now = Clock::now();
        const int exchanges = m_pServer->ExchangeCount() - m_nLogBase;
        if (!m_segment.empty())
            m_spans.push_back(
                {m_segment, m_phase, m_nStartExchange, exchanges, Millis(now - m_start)});
        m_segment = segment;
        m_phase = phase;
        m_start = now;
        m_nStartExchange = exchanges;
    }
} g_run;

void OnPhase(const char* phase) {
    g_run.Switch(g_run.m_segment, phase ? phase : "");
}

/// Bytes moved by one exchange of the log ("34 len=296 -> ..." reads 296 sectors).
double LoggedBytes(const std::string& line) {
    const std::size_t at = line.find("len=");
    const double len = at == std::string::npos ? 0 : std::atof(line.c_str() + at + 4);
    return line.compare(0, 3, "34 ") == 0 ? len * 512 : len;
}

/// Prints the spans of each segment summed per step, in the order the steps first came.
void PrintPhases(const std::vector<std::string>& log) {
    std::vector<std::string> segments;
    for (const TSpan& s : g_run.m_spans)
        if (std::find(segments.begin(), segments.end(), s.m_segment) == segments.end())
            segments.push_back(s.m_segment);
    for (const std::string& segment : segments) {
        std::vector<std::string> order;
        std::map<std::string, std::array<double, 3>> sums; // exchanges, bytes, ms
        for (const TSpan& s : g_run.m_spans) {
            if (s.m_segment != segment)
                continue;
            const std::string name = s.m_phase.empty() ? "(program)" : s.m_phase;
            if (!sums.count(name))
                order.push_back(name);
            auto& sum = sums[name];
            sum[0] += s.m_nTo - s.m_nFrom;
            for (int i = s.m_nFrom; i < s.m_nTo && i < static_cast<int>(log.size()); ++i)
                sum[1] += LoggedBytes(log[static_cast<std::size_t>(i)]);
            sum[2] += s.m_dMillis;
        }
        std::array<double, 3> total{};
        std::printf("  %s:\n    %-18s %10s %10s %10s\n", segment.c_str(), "step", "exchanges",
                    "KiB", "ms");
        for (const std::string& name : order) {
            const auto& sum = sums[name];
            for (int i = 0; i < 3; ++i)
                total[static_cast<std::size_t>(i)] += sum[static_cast<std::size_t>(i)];
            std::printf("    %-18s %10.0f %10.1f %10.1f\n", name.c_str(), sum[0], sum[1] / 1024,
                        sum[2]);
        }
        std::printf("    %-18s %10.0f %10.1f %10.1f\n", "total", total[0], total[1] / 1024,
                    total[2]);
    }
}

/// A fresh program connected to the unit with its first screen drawn; null when it did not connect.
std::unique_ptr<desk::CDictionaryApp> StartProgram() {
    auto app = std::make_unique<desk::CDictionaryApp>();
    if (!app->InitInstance())
        return nullptr;
    desk::CMainFrame* frame = app->GetMainFrame();
    for (int i = 0; i < 20000 && frame->IsConnected() != 1; ++i) {
        Pump(*app);
        plat::Sleep(1);
    }
    if (frame->IsConnected() != 1) {
        std::fprintf(stderr, "vardelin-bench-desktop: the program did not connect\n");
        return nullptr;
    }
    Pump(*app);
    return app;
}

/// Types one key into the list pane and handles what it queued.
void TypeKey(desk::CDictionaryApp& app, char16_t c) {
    plat::SendMessageW(plat::GetFocus(), plat::WM_CHAR, c, 0);
    Pump(app);
}

/// Empties the input and puts the focus on the list pane.
void ReadyToType(desk::CDictionaryApp& app) {
    desk::CMainFrame* frame = app.GetMainFrame();
    frame->SetInputText(u"", 0);
    Pump(app);
    plat::SetFocus(frame->GetListPane()->m_hWnd);
}

void StopProgram(std::unique_ptr<desk::CDictionaryApp>& app, CKTProject* project) {
    app.reset();
    project->DisconnectUSB();
    CUserSetting::GetInstance()->SetUsbConectState(0);
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp cli(
        "Time from a key typed into the desktop program to both panes drawn, on the demo "
        "unit served in this process (cold and warm block cache).",
        "vardelin-bench-desktop");
    tools::cli::AddVersion(cli);
    std::string image, wordList = "take,water,house,dictionary,example,abase,on,light,run,give";
    int delayMs = 0;
    bool phases = false;
    cli.Option("--image", image, "unit image folder (default: the demo unit's)");
    cli.Option("--words", wordList, "words to type, separated by commas");
    cli.Option("--delay-ms", delayMs, "the emulator waits this long before answering each exchange")
        .Range(0, 600000);
    cli.Flag(
        "--phases", phases,
        "first print the exchanges, bytes and time of each step of one connect and its first key");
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
    if (words.empty()) {
        std::fprintf(stderr, "vardelin-bench-desktop: no words to type\n");
        return 2;
    }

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
    options.delayMs = delayMs;
    unit::CUnitServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "vardelin-bench-desktop: %s\n", server.LastError().c_str());
        return 1;
    }
    CKTProject* project = CKTProject::GetDefaultObject();
    project->EnableAutoTest();
    std::printf("vardelin-bench-desktop: unit delay %d ms\n", delayMs);

    if (phases) {
        // One connect and one key, with every step of the engine listened to.
        server.ClearLog();
        g_run.m_pServer = &server;
        g_run.m_nLogBase = server.ExchangeCount();
        kt::SetPhaseListener(&OnPhase);
        g_run.Switch("connect to the first screen", "");
        auto app = StartProgram();
        if (!app)
            return 1;
        ReadyToType(*app);
        g_run.Switch("first key ('" + std::string(words[0].begin(), words[0].begin() + 1) + "')",
                     "");
        TypeKey(*app, words[0][0]);
        g_run.Switch("", "");
        kt::SetPhaseListener(nullptr);
        std::printf("steps of the first connect and its first key:\n");
        PrintPhases(server.ExchangeLog());
        StopProgram(app, project);
    }

    std::vector<double> cold, warm, connects, firsts;
    std::vector<double> coldExchanges, warmExchanges, connectExchanges, firstExchanges;
    for (const std::u16string& word : words) {
        // A fresh program and connection: every block is read from the unit again.
        const auto t0 = Clock::now();
        const int e0 = server.ExchangeCount();
        auto app = StartProgram();
        if (!app)
            return 1;
        connects.push_back(Millis(Clock::now() - t0));
        connectExchanges.push_back(server.ExchangeCount() - e0);
        for (auto [sample, exchanges] :
             {std::pair{&cold, &coldExchanges}, {&warm, &warmExchanges}}) {
            ReadyToType(*app);
            for (char16_t c : word) {
                const int e1 = server.ExchangeCount();
                const auto t1 = Clock::now();
                TypeKey(*app, c);
                sample->push_back(Millis(Clock::now() - t1));
                exchanges->push_back(server.ExchangeCount() - e1);
                if (sample == &cold && c == word[0]) {
                    firsts.push_back(sample->back());
                    firstExchanges.push_back(exchanges->back());
                }
            }
        }
        StopProgram(app, project);
    }
    server.Stop();
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    std::printf("%zu words, %zu keys a pass\n", words.size(), cold.size());
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0 : sum / static_cast<double>(v.size());
    };
    const double connectExchangeMean = mean(connectExchanges);
    const double connectP50 = Percentiles(connects).first;
    std::printf("  connect to the first screen: 50th percentile %8.3f ms, %.1f exchanges\n",
                connectP50, connectExchangeMean);
    const double firstExchangeMean = mean(firstExchanges);
    const double firstP50 = Percentiles(firsts).first;
    std::printf("  first key after connecting:  50th percentile %8.3f ms, %.1f exchanges\n",
                firstP50, firstExchangeMean);
    for (auto [name, sample, exchanges] :
         {std::tuple<const char*, std::vector<double>*, std::vector<double>*>{"cold", &cold,
                                                                              &coldExchanges},
          {"warm", &warm, &warmExchanges}}) {
        const double perKey = mean(*exchanges);
        const double p50 = Percentiles(*sample).first; // sorts the sample
        std::printf("  %s cache   key to both panes drawn: 50th percentile %8.3f ms   99th "
                    "percentile %8.3f ms   %.1f exchanges a key\n",
                    name, p50, P99(*sample), perKey);
    }
    return 0;
}
