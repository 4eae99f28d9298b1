// vardelin-unit: serves a folder as the handheld unit on the unit socket until
// SIGINT or SIGTERM, then removes its socket and ends.
#include "unit/UnitServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

namespace {

void Usage(std::FILE* to) {
    std::fputs("usage: vardelin-unit --root DIR [--index N] [--socket-dir DIR] [--version TEXT] [--sd DIR]\n"
               "                     [--fail-after N] [--drop-after N] [--delay-ms N] [--refuse-sessions]\n"
               "                     [--session-lapse-ms N] [--lenient] [-v]\n",
               to);
}

bool Number(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == 0 && out >= min && out <= max;
}

} // namespace

int main(int argc, char** argv) {
    unit::TUnitOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long n = 0;
        const auto number = [&](long min, long max) { return hasValue && Number(argv[++i], min, max, n); };
        if (arg == "-h" || arg == "--help") {
            Usage(stdout);
            return 0;
        } else if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--refuse-sessions") {
            options.refuseSessions = true;
        } else if (arg == "--lenient") {
            options.lenient = true;
        } else if (arg == "--root" && hasValue) {
            options.root = argv[++i];
        } else if (arg == "--socket-dir" && hasValue) {
            options.socketDir = argv[++i];
        } else if (arg == "--version" && hasValue) {
            options.version = argv[++i];
        } else if (arg == "--sd" && hasValue) {
            options.sdRoot = argv[++i];
        } else if (arg == "--index" && number(0, 9999)) {
            options.index = static_cast<int>(n);
        } else if (arg == "--fail-after" && number(1, 0x7FFFFFFF)) {
            options.failAfter = static_cast<int>(n);
        } else if (arg == "--drop-after" && number(1, 0x7FFFFFFF)) {
            options.dropAfter = static_cast<int>(n);
        } else if (arg == "--delay-ms" && number(0, 600000)) {
            options.delayMs = static_cast<int>(n);
        } else if (arg == "--session-lapse-ms" && number(0, 0x7FFFFFFF)) {
            options.sessionLapseMs = static_cast<unsigned>(n);
        } else {
            std::fprintf(stderr, "vardelin-unit: bad argument '%s'\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (options.root.empty()) {
        Usage(stderr);
        return 2;
    }

    // The signals are taken by sigwait below; every serving thread inherits the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    unit::CUnitServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "vardelin-unit: %s\n", server.LastError().c_str());
        return 1;
    }
    std::printf("vardelin-unit: serving %s on %s\n", options.root.c_str(), server.SocketPath().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    server.Stop();
    return 0;
}
