// Test support of the pronunciation player: the fixtures made by
// make-fixtures.sh, file reading and the signal-to-noise figure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mp3test {

/// The fixture folder, made on first use; empty when the tools failed.
const std::string& FixtureDir();
std::vector<std::uint8_t> ReadBytes(const std::string& path);
std::vector<std::int16_t> ReadPcm(const std::string& path);
/// Signal-to-noise ratio in dB of ours against the reference after the best
/// single gain on ours, over their common length.
double SnrAfterGainFit(const std::vector<std::int16_t>& reference,
                       const std::vector<std::int16_t>& ours);
/// 64-bit FNV-1a checksum of bytes (the golden tests' bit-identity figure).
std::uint64_t Checksum(const void* data, std::size_t size);
/// Checksum of samples as little-endian 16-bit values.
std::uint64_t Checksum(const std::vector<std::int16_t>& samples);

} // namespace mp3test
