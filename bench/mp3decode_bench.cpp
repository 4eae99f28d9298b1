// Decoding time of the pronunciation player's decoder against libmpg123 on
// the same streams (the decoder's fixtures), in one run:
//   vardelin-bench-mp3 [--rounds N] [--kernels best|avx2|plain]
// Prints which of the decoder's kernels ran; then, per fixture, the best time
// of N rounds for each decoder, the ratio ours / libmpg123 and the real-time
// factor of ours; then the totals. --kernels picks the kernels: best (the
// decoder's own choice: AVX2, with AVX-512's products where the processor has
// them), avx2 (the AVX2 kernels without the AVX-512 products, as on a
// processor without AVX-512) or plain (no vector kernels).
#include "cli/Cli.h"
#include "KTCommon/KTMp3Player.h"
#include "Mp3Tables.h"
#include "Mp3TestSupport.h"

#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::size_t DecodeOurs(const std::vector<std::uint8_t>& mp3) {
    CKTMp3Player player(nullptr);
    std::vector<std::int16_t> pcm;
    player.DecodeMemory(mp3.data(), mp3.size(), pcm);
    return pcm.size();
}

std::size_t DecodeMpg123(mpg123_handle* h, const std::vector<std::uint8_t>& mp3) {
    mpg123_open_feed(h);
    std::size_t samples = 0;
    static unsigned char out[1 << 16];
    std::size_t done = 0;
    int rc = mpg123_decode(h, mp3.data(), mp3.size(), out, sizeof out, &done);
    samples += done / 2;
    while (rc != MPG123_ERR && rc != MPG123_NEED_MORE) {
        rc = mpg123_decode(h, nullptr, 0, out, sizeof out, &done);
        samples += done / 2;
    }
    mpg123_close(h);
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{"Decoding time of the player's decoder against libmpg123",
                         "vardelin-bench-mp3"};
    tools::cli::AddVersion(app);
    int rounds = 5;
    app.Option("--rounds", rounds, "Rounds per fixture (best time counts)").Range(1, 1000);
    std::string kernels = "best";
    app.Option("--kernels", kernels, "The decoder's kernels: best, avx2 or plain")
        .IsMember({"best", "avx2", "plain"});
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;

    // The switches are on by default where the processor has the instructions.
    if (kernels == "avx2" && !mp3::VectorKernels()) {
        std::fprintf(stderr, "vardelin-bench-mp3: --kernels avx2: this processor has no AVX2\n");
        return 1;
    }
    if (kernels != "best")
        mp3::UseWideKernels(false);
    if (kernels == "plain")
        mp3::UseVectorKernels(false);
    std::printf("kernels: %s\n", mp3::WideKernels()     ? "avx2+avx512"
                                 : mp3::VectorKernels() ? "avx2"
                                                        : "plain");

    const std::string& dir = mp3test::FixtureDir();
    if (dir.empty()) {
        std::fprintf(stderr, "fixtures could not be made\n");
        return 1;
    }
    mpg123_init();
    int err = 0;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    mpg123_param(h, MPG123_FLAGS, MPG123_QUIET, 0);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_NO_GAPLESS, 0);

    const char* names[] = {"mono44-cbr128",   "mono44-vbr",      "joint44-vbr",   "stereo44-crc",
                           "stereo48-cbr192", "joint32-cbr96",   "mono24-cbr40",  "joint22-cbr64",
                           "mono16-vbr",      "clicks44-cbr128", "clicks22-cbr48"};
    double totalOurs = 0, totalTheirs = 0;
    std::printf("%-18s %10s %10s %7s %9s\n", "fixture", "ours ms", "mpg123 ms", "ratio",
                "x realtime");
    for (const char* name : names) {
        const std::vector<std::uint8_t> mp3 = mp3test::ReadBytes(dir + "/" + name + ".mp3");
        const std::vector<std::int16_t> reference = mp3test::ReadPcm(dir + "/" + name + ".raw");
        double ours = 1e9, theirs = 1e9;
        for (int r = 0; r < rounds; ++r) {
            auto t0 = Clock::now();
            DecodeOurs(mp3);
            auto t1 = Clock::now();
            DecodeMpg123(h, mp3);
            auto t2 = Clock::now();
            ours = std::min(ours, Seconds(t1 - t0));
            theirs = std::min(theirs, Seconds(t2 - t1));
        }
        // Length in seconds from the reference PCM (its channels from the name).
        const int channels = (name[0] == 'm' || name[0] == 'c') ? 1 : 2;
        const int rate = std::string(name).find("44") != std::string::npos   ? 44100
                         : std::string(name).find("48") != std::string::npos ? 48000
                         : std::string(name).find("32") != std::string::npos ? 32000
                         : std::string(name).find("24") != std::string::npos ? 24000
                         : std::string(name).find("22") != std::string::npos ? 22050
                                                                             : 16000;
        const double length = double(reference.size()) / channels / rate;
        std::printf("%-18s %10.2f %10.2f %7.2f %9.0f\n", name, ours * 1e3, theirs * 1e3,
                    ours / theirs, length / ours);
        totalOurs += ours;
        totalTheirs += theirs;
    }
    std::printf("%-18s %10.2f %10.2f %7.2f\n", "total", totalOurs * 1e3, totalTheirs * 1e3,
                totalOurs / totalTheirs);
    mpg123_delete(h);
    mpg123_exit();
    return 0;
}
