// vardelin-bench-cache: speed of the engine's block cache against the unit
// emulator.
//
// For each unit delay asked for (--delay-ms, default 0 and 1), the program
// serves a temporary unit image holding one file (--file-mb, default 50 MB)
// with the emulator in this process, connects the engine through the real
// transport, registers the file in a cache of the default size and runs three
// phases, each until its work is done or its time (--seconds) is up:
//   sequential  reads of --read-bytes bytes from the start of the file on;
//   random      positioning at a random address, then one read;
//   random-warm the same random addresses again (what a cache keeps).
// Each phase prints its bytes per second, the unit exchanges per 1,000 reads
// (from the emulator's exchange count) and the hit rate of the cache's block
// lookups (positionings whose block was cached).
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "cli/Cli.h"
#include "unit/UnitServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TOptions {
    std::vector<int> delays;
    unsigned fileMB = 50;
    double seconds = 10;
    unsigned readBytes = 64;
    unsigned randomReads = 5000;
    unsigned poolBlocks = 0; // 0: the cache's default
};

/// Parses the command line: -1 to go on, else the status to exit with.
int ParseOptions(int argc, char** argv, TOptions& options) {
    tools::cli::CApp app(
        "Speed of the engine's block cache against the unit emulator in this process, through the "
        "real transport: for each unit delay, sequential, random and warm random reads of one "
        "file, "
        "with bytes per second, unit exchanges per 1,000 reads and the cache's hit rate.",
        "vardelin-bench-cache");
    tools::cli::AddVersion(app);
    app.Option(
           "--delay-ms", options.delays,
           "The emulator waits N ms before answering each exchange; repeatable (default 0 and 1)")
        .Range(0, 600000);
    app.Option("--file-mb", options.fileMB, "Size of the file read, in MB (default 50)")
        .Range(1, 4096);
    app.Option("--seconds", options.seconds, "Time limit of each phase (default 10)")
        .PositiveUpTo(86400);
    app.Option("--read-bytes", options.readBytes, "Bytes per read (default 64)").Range(1, 6656);
    app.Option("--random-reads", options.randomReads, "Reads of the random phases (default 5000)")
        .Range(1, 100000000);
    app.Option("--pool-blocks", options.poolBlocks,
               "Blocks in the cache (default 0: the cache's own 229376)")
        .Range(0, 16777216);
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (options.delays.empty())
        options.delays = {0, 1};
    return -1;
}

/// Counters at the start of a phase; Report prints what changed since.
struct TPhase {
    const char* name;
    unit::CUnitServer& server;
    CKTFileCacheApp& cache;
    int exchanges = server.ExchangeCount();
    std::uint64_t lookups = cache.GetLookupCount();
    std::uint64_t hits = cache.GetHitCount();
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    void Report(std::uint64_t reads, std::uint64_t bytes) const {
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double exch = server.ExchangeCount() - exchanges;
        const double look = static_cast<double>(cache.GetLookupCount() - lookups);
        const double hit = static_cast<double>(cache.GetHitCount() - hits);
        std::printf(
            "  %-12s %9llu reads %11llu bytes %8.2f s %12.0f bytes/s %9.1f exchanges/1000 reads "
            "%6.1f%% hits\n",
            name, static_cast<unsigned long long>(reads), static_cast<unsigned long long>(bytes), s,
            s > 0 ? static_cast<double>(bytes) / s : 0.0,
            reads ? exch * 1000.0 / static_cast<double>(reads) : 0.0,
            look > 0 ? 100.0 * hit / look : 0.0);
    }
    bool TimeUp(double seconds) const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
               seconds;
    }
};

int RunDelay(const TOptions& options, const fs::path& temp, int delay) {
    unit::TUnitOptions unitOptions;
    unitOptions.root = (temp / "image").string();
    unitOptions.socketDir = (temp / "sock").string();
    unitOptions.delayMs = delay;
    unit::CUnitServer server(unitOptions);
    if (!server.Start()) {
        std::fprintf(stderr, "vardelin-bench-cache: the unit does not start: %s\n",
                     server.LastError().c_str());
        return 1;
    }
    CKTProject* project = CKTProject::GetDefaultObject();
    project->CleanSoftException();
    if (project->ConnectUSB("QM27", 1) != 1) {
        std::fprintf(
            stderr,
            "vardelin-bench-cache: no connection (is libUsbTether.so beside the program?)\n");
        return 1;
    }
    int result = 0;
    {
        CKTFileCacheApp cache(project, nullptr, options.poolBlocks);
        cache.ResetObject();
        TKTFileInfo info;
        info.m_wFileID = 1;
        info.m_strFileName = u"/e-dict/bench.dat";
        const WORD no = cache.AddOneDictFile(&info);
        const DWORD size = options.fileMB * 1024u * 1024u;
        std::vector<BYTE> buffer(options.readBytes);
        try {
            cache.InitialObject();
            std::printf("delay %d ms, file %u MiB, %u-byte reads, pool %u blocks\n", delay,
                        options.fileMB, options.readBytes,
                        options.poolBlocks ? options.poolBlocks
                                           : CKTFileCacheApp::kDefaultPoolBlocks);

            TPhase sequential{"sequential", server, cache};
            std::uint64_t reads = 0, bytes = 0;
            cache.NC_SetAddr(no, 0);
            while (bytes + options.readBytes <= size && !sequential.TimeUp(options.seconds)) {
                cache.NC_ReadEx(no, buffer.data(), options.readBytes);
                ++reads;
                bytes += options.readBytes;
            }
            sequential.Report(reads, bytes);

            std::mt19937 rng(12345);
            std::vector<DWORD> addresses(options.randomReads);
            for (DWORD& a : addresses)
                a = rng() % (size - options.readBytes);
            for (const char* name : {"random", "random-warm"}) {
                TPhase phase{name, server, cache};
                reads = bytes = 0;
                for (DWORD a : addresses) {
                    if (phase.TimeUp(options.seconds))
                        break;
                    cache.NC_SetAddr(no, a);
                    cache.NC_ReadEx(no, buffer.data(), options.readBytes);
                    ++reads;
                    bytes += options.readBytes;
                }
                phase.Report(reads, bytes);
            }
        } catch (const CKTSoftException& e) {
            std::fprintf(stderr, "vardelin-bench-cache: the unit was lost (0x%08X)\n", e.GetCode());
            result = 1;
        }
        cache.FreeObject();
    }
    project->DisconnectUSB();
    server.Stop();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    if (const int status = ParseOptions(argc, argv, options); status >= 0)
        return status;
    char pattern[] = "/tmp/vardelin-bench-cache-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("vardelin-bench-cache: mkdtemp");
        return 1;
    }
    const fs::path temp = pattern;
    fs::create_directories(temp / "image/e-dict");
    {
        std::ofstream file(temp / "image/e-dict/bench.dat", std::ios::binary);
        std::vector<char> chunk(1024 * 1024);
        for (unsigned mb = 0; mb < options.fileMB; ++mb) {
            for (std::size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<char>((i * 131 + mb * 7) ^ (i >> 11));
            file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    setenv("VARDELIN_UNIT_DIR", (temp / "sock").c_str(), 1);
    CKTProject::GetDefaultObject()->EnableAutoTest(); // no keep-alive pings among the exchanges
    int result = 0;
    for (int delay : options.delays)
        result |= RunDelay(options, temp, delay);
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    return result;
}
