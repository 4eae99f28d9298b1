// Test support of the pronunciation player (see Mp3TestSupport.h).
#include "Mp3TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace mp3test {

// Runs the fixture script once for the whole process, even across threads; the folder name is kept
// only if the script exits with 0, so callers treat an empty result as the tools having failed.
const std::string& FixtureDir() {
    static std::string dir;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string command =
            std::string("sh '") + MP3_FIXTURE_SCRIPT + "' '" + MP3_FIXTURE_DIR + "'";
        if (std::system(command.c_str()) == 0)
            dir = MP3_FIXTURE_DIR;
    });
    return dir;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    // A file that cannot be opened reads as an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::int16_t> ReadPcm(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    // Bytes pair up little-endian, so 0x34 then 0x12 gives 0x1234; an odd last byte is dropped.
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return pcm;
}

double SnrAfterGainFit(const std::vector<std::int16_t>& reference,
                       const std::vector<std::int16_t>& ours) {
    const std::size_t n = std::min(reference.size(), ours.size());
    double ro = 0, oo = 0, rr = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ro += double(reference[i]) * ours[i];
        oo += double(ours[i]) * ours[i];
        rr += double(reference[i]) * reference[i];
    }
    // The gain ro / oo is the least-squares fit of ours onto the reference. If ours is all zero,
    // the gain is 0 and the noise equals rr, which gives 0 dB.
    const double gain = oo > 0 ? ro / oo : 0;
    double noise = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = reference[i] - gain * ours[i];
        noise += e * e;
    }
    // With no residual at all, 200 dB stands in for an infinite ratio.
    return noise > 0 ? 10 * std::log10(rr / noise) : 200.0;
}

std::uint64_t Checksum(const void* data, std::size_t size) {
    std::uint64_t h = 1469598103934665603ull;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

std::uint64_t Checksum(const std::vector<std::int16_t>& samples) {
    // Splitting each sample low byte first makes the checksum match that of the same samples
    // stored little-endian, whatever the host's byte order.
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(samples[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>((samples[i] >> 8) & 0xFF);
    }
    return Checksum(bytes.data(), bytes.size());
}

} // namespace mp3test
