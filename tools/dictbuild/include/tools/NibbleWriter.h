// A writer of nibble-packed data (high nibble of a byte first; numbers most
// significant nibble first), shared by the data file and index builders.
#pragma once

#include <cstdint>
#include <vector>

namespace tools::dictbuild {

class CNibbleWriter {
public:
    void Put(unsigned v) {
        if (m_count & 1)
            m_bytes.back() |= static_cast<std::uint8_t>(v & 15);
        else
            m_bytes.push_back(static_cast<std::uint8_t>((v & 15) << 4));
        ++m_count;
    }
    void PutNum(std::uint64_t v, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i)
            Put(static_cast<unsigned>(v >> (4 * i)) & 15);
    }
    /// Moves to the next byte boundary (the skipped low nibble stays 0).
    void Align() {
        if (m_count & 1)
            ++m_count;
    }
    std::uint64_t Nibbles() const { return m_count; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_count = 0;
};

/// The number of nibbles (1-16) that hold v.
inline int NibblesFor(std::uint64_t v) {
    int n = 1;
    while (n < 16 && (v >> (4 * n)) != 0)
        ++n;
    return n;
}

} // namespace tools::dictbuild
