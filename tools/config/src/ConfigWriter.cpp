// Writer of the unit's configuration file and of the card container.
//
// The engine reads the configuration in chunks of 16384 bytes: a full chunk
// is cut after its last CR or LF (ProfileFullChunkKeep) and the next chunk
// starts right after the cut, unscrambled with the key stream of its own file
// offset. The writer therefore walks the plain bytes with the same cut rule
// and scrambles each chunk in place at its offset (the scrambling is its own
// inverse).
//
// The reader looks for its cut after unscrambling all 16384 bytes of a full
// chunk with that chunk's key, so the bytes past the real cut, which belong to
// the next chunk and its key, reach it as noise; now and then the noise holds a
// CR or LF and the reader would cut there. BuildUnitConfig therefore reads its
// result back the reader's way, and where the reader would cut elsewhere it
// puts an empty line (skipped by the reader) at the real cut, which changes the
// bytes that follow, and tries again.
#include "tools/ConfigWriter.h"
#include "cli/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "KTCommon/ProfileScramble.h"

namespace tools {

std::u16string ConfigTextFromUtf8(std::string_view s) {
    std::u16string out;
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        s.remove_prefix(3); // the file's own mark: ours is added later
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '\r' || b == '\n') {
            out += u"\r\n";
            i += (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        auto cont = [&](std::size_t k) {
            return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        };
        // Only shortest-form sequences of scalar values are UTF-8: an overlong form, a
        // surrogate or a value past U+10FFFF is an invalid lead byte like any other.
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0 && cont(1)) {
            const char32_t v = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3F);
            if (v >= 0x80) {
                c = v;
                len = 2;
            }
        } else if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
            const char32_t v = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3F);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                c = v;
                len = 3;
            }
        } else if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
            const char32_t v = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) |
                               ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3F);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                c = v;
                len = 4;
            }
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

ByteVector ConfigPlainBytes(std::u16string_view text) {
    ByteVector out;
    out.reserve(2 * text.size() + 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    for (char16_t u : text) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

std::vector<std::uint32_t> ConfigChunkOffsets(const ByteVector& plain) {
    std::vector<std::uint32_t> offsets;
    std::size_t offset = 0;
    WCHAR units[ktprofile::kProfileChunkUnits];
    while (offset < plain.size()) {
        offsets.push_back(static_cast<std::uint32_t>(offset));
        const std::size_t left = plain.size() - offset;
        if (left < ktprofile::kProfileChunkBytes)
            break; // the last, shorter chunk
        for (DWORD i = 0; i < ktprofile::kProfileChunkUnits; ++i) {
            units[i] = static_cast<WCHAR>(plain[offset + 2 * i] | (plain[offset + 2 * i + 1] << 8));
        }
        offset += 2 * static_cast<std::size_t>(ktprofile::ProfileFullChunkKeep(units));
    }
    return offsets;
}

namespace {

// Scrambles plain bytes chunk by chunk at the plain text's cuts. Not enough alone: the
// reader may cut the result elsewhere (see the top of the file), so only BuildUnitConfig,
// which checks the reader's cuts, calls it.
ByteVector ScrambleConfig(ByteVector plain) {
    const std::vector<std::uint32_t> offsets = ConfigChunkOffsets(plain);
    for (std::size_t n = 0; n < offsets.size(); ++n) {
        const std::size_t end = n + 1 < offsets.size() ? offsets[n + 1] : plain.size();
        ktprofile::ProfileMixData(plain.data() + offsets[n], static_cast<DWORD>(end - offsets[n]),
                                  offsets[n]);
    }
    return plain;
}

} // namespace

std::vector<std::size_t> OverlongConfigLines(std::u16string_view text) {
    std::vector<std::size_t> lines;
    std::size_t number = 1;
    std::size_t length = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
            if (length > 1023)
                lines.push_back(number);
            if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            ++number;
            length = 0;
        } else {
            ++length;
        }
    }
    return lines;
}

std::vector<std::uint32_t> ReaderChunkOffsets(const ByteVector& scrambled) {
    std::vector<std::uint32_t> offsets;
    std::size_t offset = 0;
    BYTE chunk[ktprofile::kProfileChunkBytes];
    WCHAR units[ktprofile::kProfileChunkUnits];
    while (offset < scrambled.size()) {
        offsets.push_back(static_cast<std::uint32_t>(offset));
        if (scrambled.size() - offset < ktprofile::kProfileChunkBytes)
            break;
        std::copy_n(scrambled.begin() + static_cast<std::ptrdiff_t>(offset), sizeof chunk, chunk);
        ktprofile::ProfileMixData(chunk, sizeof chunk, static_cast<DWORD>(offset));
        for (DWORD i = 0; i < ktprofile::kProfileChunkUnits; ++i)
            units[i] = static_cast<WCHAR>(chunk[2 * i] | (chunk[2 * i + 1] << 8));
        offset += 2 * static_cast<std::size_t>(ktprofile::ProfileFullChunkKeep(units));
    }
    return offsets;
}

std::size_t ConfigSectionCount(std::u16string_view text) {
    std::size_t count = 0;
    bool lineStart = true; // only blanks since the last line end
    for (char16_t u : text) {
        if (u == u'\r' || u == u'\n') {
            lineStart = true;
        } else if (lineStart && u == u'[') {
            ++count;
            lineStart = false;
        } else if (u != u' ' && u != u'\t') {
            lineStart = false;
        }
    }
    return count;
}

ByteVector BuildUnitConfig(std::u16string_view original) {
    std::u16string text(original);
    // A chunk is misread with a chance of a few per cent, and a fix moves only the text
    // after that chunk's cut, so the bound is never reached for the largest description
    // the tool accepts (some 500 chunks).
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const ByteVector plain = ConfigPlainBytes(text);
        const std::vector<std::uint32_t> wanted = ConfigChunkOffsets(plain);
        ByteVector scrambled = ScrambleConfig(plain);
        const std::vector<std::uint32_t> seen = ReaderChunkOffsets(scrambled);
        const auto differ = std::mismatch(wanted.begin(), wanted.end(), seen.begin(), seen.end());
        if (differ.first == wanted.end() && differ.second == seen.end())
            return scrambled;
        // The reader cut the chunk before `differ` later than the real cut, which is the
        // start of the wanted chunk; byte 2 + 2u of the file holds text unit u.
        const std::size_t cut = differ.first != wanted.end() ? *differ.first : plain.size();
        text.insert((cut - 2) / 2, u"\r\n");
    }
    return {};
}

ByteVector BuildUnitConfig(std::string_view utf8) {
    return BuildUnitConfig(ConfigTextFromUtf8(utf8));
}

ByteVector
BuildCardContainer(const std::vector<std::pair<std::uint16_t, std::u16string>>& entries) {
    ByteVector out;
    auto put16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put32(static_cast<std::uint32_t>(entries.size()));
    std::vector<ByteVector> texts;
    auto offset = static_cast<std::uint32_t>(ktprofile::kCardContainerHeadBytes +
                                             ktprofile::kCardContainerEntryBytes * entries.size());
    for (const auto& [card, text] : entries) {
        texts.push_back(ConfigPlainBytes(text));
        put16(card);
        put32(offset);
        put32(static_cast<std::uint32_t>(texts.back().size()));
        offset += static_cast<std::uint32_t>(texts.back().size());
    }
    for (const ByteVector& t : texts) {
        for (std::uint8_t b : t)
            out.push_back(static_cast<std::uint8_t>(b ^ ktprofile::kCardContainerKey));
    }
    return out;
}

bool ReadDescriptionFile(const std::string& path, std::string& out, std::string& error,
                         std::size_t maxBytes) {
    return files::ReadInputFile(path, maxBytes, out, error);
}

bool WriteFileAtomically(const std::string& path, const ByteVector& bytes, std::string& error) {
    return files::WriteOutputFile(path, bytes.data(), bytes.size(), error);
}

bool WriteFileAtomically(const std::string& path, const ByteVector& bytes) {
    std::string ignored;
    return WriteFileAtomically(path, bytes, ignored);
}

} // namespace tools
