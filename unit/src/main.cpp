// vardelin-unit: serves a folder as the handheld unit on the unit socket until
// SIGINT or SIGTERM, then removes its socket and ends.
#include "unit/UnitServer.h"

#include "cli/Cli.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/stat.h>

namespace {

/// False after saying why on standard error when `path` is not a folder.
bool CheckFolder(const char* option, const std::string& path) {
    // stat follows symbolic links, so a link to a folder passes. A failing stat reports its own
    // errno text, and anything that exists but is not a folder reports the ENOTDIR text.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "vardelin-unit: %s %s: %s\n", option, path.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "vardelin-unit: %s %s: %s\n", option, path.c_str(),
                     std::strerror(ENOTDIR));
        return false;
    }
    return true;
}

} // namespace

// Parses the options, checks the folders, blocks the stop signals, starts the server, then waits
// for a signal before stopping it. The exit status is 0 after a stop and 1 when a folder check or
// Start fails.
int main(int argc, char** argv) {
    unit::TUnitOptions options;
    tools::cli::CApp app(
        "Serves a folder (a unit image) as the handheld dictionary unit on the unit socket "
        "\"edict<INDEX>\", until SIGINT or SIGTERM. Prints one line when ready.",
        "vardelin-unit");
    tools::cli::AddVersion(app);
    // The largest 32-bit signed value, used as the upper bound of the count and millisecond
    // options.
    constexpr int kMaxCount = 0x7FFFFFFF;
    app.Option("--root", options.root, "The unit image to serve (required)").TypeName("DIR");
    app.Option("--index", options.index, "Serve socket \"edict<N>\" (default 0)").Range(0, 9999);
    app.Option(
           "--socket-dir", options.socketDir,
           "Folder of the socket (default $VARDELIN_UNIT_DIR, else $XDG_RUNTIME_DIR/vardelin, else "
           "/tmp/vardelin-<uid>); its parent must exist")
        .TypeName("DIR");
    app.Option("--unit-version", options.version,
               "Version text the unit reports (default \"" + unit::DefaultVersionText() + "\")");
    app.Option("--sd", options.sdRoot, "Serve this folder as the unit's SD card").TypeName("DIR");
    app.Option("--fail-after", options.failAfter,
               "From exchange N on, every command fails (status 1)")
        .Range(1, kMaxCount);
    app.Option("--drop-after", options.dropAfter,
               "Drop the connection of exchange N after its command")
        .Range(1, kMaxCount);
    app.Option("--delay-ms", options.delayMs, "Wait N ms before answering each command")
        .Range(0, 600000);
    app.Flag("--refuse-sessions", options.refuseSessions, "Never accept a session");
    app.Option("--session-lapse-ms", options.sessionLapseMs,
               "A session silent this long lapses and the unit becomes free (default 10000; 0: "
               "never, for automatic-test runs, which send no keep-alive)")
        .Range(0, kMaxCount);
    app.Flag("--lenient", options.lenient,
             "Accept what a real unit may refuse (handle families, link state, open flags, "
             "data phases), as earlier versions did");
    app.Flag("-v,--verbose", options.verbose, "Log each exchange on standard error");
    // A non-negative status from Parse ends the program with that status; a negative one lets it
    // go on.
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (options.root.empty())
        return tools::cli::UsageError(app, "--root is required: the folder to serve");
    // The SD folder is checked only when one was given.
    if (!CheckFolder("--root", options.root) ||
        (!options.sdRoot.empty() && !CheckFolder("--sd", options.sdRoot)))
        return 1;

    // The signals are taken by sigwait below; every serving thread inherits the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // The mask must be set before Start so every serving thread inherits it. Otherwise a SIGINT
    // could land on a serving thread and end the process by default, skipping Stop.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // A write to a peer that has closed its end then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    unit::CUnitServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "vardelin-unit: %s\n", server.LastError().c_str());
        return 1;
    }
    // The ready line comes only after Start succeeded. The flush makes it visible at once when
    // standard output is a pipe, where it would otherwise stay buffered.
    std::printf("vardelin-unit: serving %s on %s\n", options.root.c_str(),
                server.SocketPath().c_str());
    std::fflush(stdout);
    int sig = 0;
    // Blocks until SIGINT or SIGTERM arrives; which of the two it was does not change what
    // follows.
    sigwait(&stop, &sig);
    server.Stop();
    return 0;
}
