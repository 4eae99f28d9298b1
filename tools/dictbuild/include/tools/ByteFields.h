// Little-endian 16- and 32-bit fields written into and read from the bytes of
// a file being built, in place (the room must already be there), and a writer
// that appends them. Shared by the data file, rule item, headword index,
// example index and menu builders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools::dictbuild {

inline void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

inline std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

inline std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

/// Appends little- and big-endian fields to a growing byte vector (the data file and rule
/// item builders).
class CByteWriter {
public:
    void U8(std::uint32_t v) { m_b.push_back(static_cast<std::uint8_t>(v)); }
    void U16(std::uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void U16BE(std::uint32_t v) {
        U8(v >> 8);
        U8(v);
    }
    void U32BE(std::uint32_t v) {
        U16BE(v >> 16);
        U16BE(v);
    }
    void Bytes(const std::vector<std::uint8_t>& bytes) {
        m_b.insert(m_b.end(), bytes.begin(), bytes.end());
    }
    void Zeros(std::size_t n) { m_b.insert(m_b.end(), n, 0); }
    void AlignTo(std::size_t n) {
        while (m_b.size() % n)
            m_b.push_back(0);
    }
    void Set32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void Set16(std::size_t at, std::uint32_t v) {
        m_b[at] = static_cast<std::uint8_t>(v);
        m_b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(m_b.size()); }
    std::vector<std::uint8_t>& Data() { return m_b; }

private:
    std::vector<std::uint8_t> m_b;
};

} // namespace tools::dictbuild
