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
/// File offsets at which the engine's reader starts its chunks of scrambled bytes (it
/// unscrambles each full chunk with its own key before it looks for the cut).
std::vector<std::uint32_t> ReaderChunkOffsets(const ByteVector& scrambled);
/// Lines of the text longer than the reader keeps (1023 units), numbered from 1.
std::vector<std::size_t> OverlongConfigLines(std::u16string_view text);
/// Section headers in the text: lines whose first unit after blanks is '[' (key lines
/// before the first header belong to no section and the engine drops them).
std::size_t ConfigSectionCount(std::u16string_view text);
/// The scrambled unit configuration file of a text, with an empty line put at a chunk's
/// cut wherever the reader would otherwise cut that chunk elsewhere, so that the engine
/// reads every line back; empty when no such placement was found (never in practice).
/// This is the only way the unit's scrambled file is written.
ByteVector BuildUnitConfig(std::u16string_view text);
/// BuildUnitConfig of the text of a UTF-8 description (ConfigTextFromUtf8).
ByteVector BuildUnitConfig(std::string_view utf8);
/// The card container: for each {card number, text} an entry of the text's UTF-16LE
/// bytes with a byte-order mark, XORed with the container key.
ByteVector BuildCardContainer(const std::vector<std::pair<std::uint16_t, std::u16string>>& entries);
/// Largest description file ReadDescriptionFile accepts, in bytes (4 MiB).
inline constexpr std::size_t kMaxDescriptionBytes = 4u << 20;
/// Reads a description through the shared input check (`cli/FileIo.h`): only a regular
/// file of at most `maxBytes` bytes is read (a folder, device or fifo is refused without
/// reading or blocking). False with the reason in `error` (the
/// system's error text where there is one).
bool ReadDescriptionFile(const std::string& path, std::string& out, std::string& error,
                         std::size_t maxBytes = kMaxDescriptionBytes);
/// Writes bytes as an output file through the shared output writer (`cli/FileIo.h`):
/// a fresh temporary file beside `path`, created exclusively, renamed over `path` (a link
/// at `path` is replaced, never followed); a character device is written through; any
/// other non-regular output is refused. False with the reason in `error`.
bool WriteFileAtomically(const std::string& path, const ByteVector& bytes, std::string& error);
/// As above, without the reason.
bool WriteFileAtomically(const std::string& path, const ByteVector& bytes);

} // namespace tools
