// Writer of the unit's configuration file: turns a readable INI description
// (UTF-8 text) into the unit's scrambled "edData/MI/ProjUnit.bin", and builds
// the PC-side card container "AllCard.dat". The inverse of the engine's
// profile reader; the layout and constants come from KTCommon/ProfileScramble.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

using ByteVector = std::vector<std::uint8_t>;

/// UTF-16 text of a UTF-8 description, every line end (CR LF, LF or CR) written as CR LF.
/// A leading UTF-8 byte-order mark is dropped; invalid UTF-8 bytes become U+FFFD.
std::u16string ConfigTextFromUtf8(std::string_view utf8);
/// UTF-16LE bytes of the text with the byte-order mark in front.
ByteVector ConfigPlainBytes(std::u16string_view text);
/// File offsets at which the engine's reader starts its chunks of these plain bytes.
std::vector<std::uint32_t> ConfigChunkOffsets(const ByteVector& plain);
/// Scrambles plain bytes chunk by chunk, at the reader's chunk offsets.
ByteVector ScrambleConfig(ByteVector plain);
/// File offsets at which the engine's reader starts its chunks of scrambled bytes (it
/// unscrambles each full chunk with its own key before it looks for the cut).
std::vector<std::uint32_t> ReaderChunkOffsets(const ByteVector& scrambled);
/// Lines of the text longer than the reader keeps (1023 units), numbered from 1.
std::vector<std::size_t> OverlongConfigLines(std::u16string_view text);
/// The scrambled unit configuration file of a UTF-8 description, with an empty line put
/// at a chunk's cut wherever the reader would otherwise cut that chunk elsewhere.
ByteVector BuildUnitConfig(std::string_view utf8);
/// The card container: for each {card number, text} an entry of the text's UTF-16LE
/// bytes with a byte-order mark, XORed with the container key.
ByteVector BuildCardContainer(const std::vector<std::pair<std::uint16_t, std::u16string>>& entries);
/// Writes bytes to a temporary name beside `path`, then renames it; false on failure.
bool WriteFileAtomically(const std::string& path, const ByteVector& bytes);

} // namespace tools
