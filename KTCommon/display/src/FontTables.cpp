// Byte-level readers and the nibble writer of the per-character font tables
// and the external-image area (layout in FontTablesFormat.h). Everything here
// works on bytes already read from the unit, so the readers can be fuzzed
// and the builders share the exact packing.
#include "KTCommon/FontTablesFormat.h"

namespace fonttables {
namespace {

/// Nibble k of a byte string, high nibble of a byte first.
unsigned NibbleAt(const BYTE* data, std::size_t k) {
    // Nibble k lives in byte k/2, and an even k takes the high half, so k=3 reads the low nibble
    // of byte 1.
    const BYTE b = data[k / 2];
    return (k % 2 == 0) ? (b >> 4) : (b & 0x0F);
}

// Reads a big-endian field of consecutive nibbles that may start mid-byte: nibbles A, B, C give
// 0xABC.
std::uint64_t FieldAt(const BYTE* data, std::size_t first, int nibbles) {
    std::uint64_t v = 0;
    for (int i = 0; i < nibbles; ++i)
        v = (v << 4) | NibbleAt(data, first + static_cast<std::size_t>(i));
    return v;
}

bool FieldWidthOk(int nibbles) {
    return nibbles > 0 && nibbles <= kExtImageFieldMaxNibbles;
}

} // namespace

// Each entry takes n1 + n2 + 2·size nibbles. For example, 10 bytes with n1=2, n2=4 and size=2 hold
// 20/10 = 2 entries. Any width outside the allowed range gives 0, which also keeps the divisor
// nonzero.
std::size_t ExtImageIndexCount(DWORD lengthBytes, WORD n1, WORD n2, WORD n3) {
    const int size = ExtImageSizeNibbles(n3);
    if (!FieldWidthOk(n1) || !FieldWidthOk(n2) || !FieldWidthOk(size))
        return 0;
    const std::uint64_t entry = static_cast<std::uint64_t>(n1) + n2 + 2u * size;
    return static_cast<std::size_t>(static_cast<std::uint64_t>(lengthBytes) * 2 / entry);
}

std::vector<tagExtImageIdx> UnpackExtImageIndex(const BYTE* data, std::size_t size,
                                                std::size_t count, WORD n1, WORD n2, WORD n3) {
    std::vector<tagExtImageIdx> out;
    const int sizeNibbles = ExtImageSizeNibbles(n3);
    if (!data || !FieldWidthOk(n1) || !FieldWidthOk(n2) || !FieldWidthOk(sizeNibbles))
        return out;
    const std::size_t entry = static_cast<std::size_t>(n1) + n2 + 2u * sizeNibbles;
    // The count is clamped to the entries that fit in size bytes, so FieldAt never reads past the
    // data.
    const std::size_t available = size * 2 / entry;
    if (count > available)
        count = available;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Entries are packed back to back in nibbles, so an entry can begin in the low half of a
        // byte.
        std::size_t k = i * entry;
        tagExtImageIdx e;
        e.m_dwNumber = static_cast<DWORD>(FieldAt(data, k, n1));
        k += n1;
        e.m_dwOffset = static_cast<DWORD>(FieldAt(data, k, n2));
        k += n2;
        e.m_dwWidth = static_cast<DWORD>(FieldAt(data, k, sizeNibbles));
        k += sizeNibbles;
        e.m_dwHeight = static_cast<DWORD>(FieldAt(data, k, sizeNibbles));
        out.push_back(e);
    }
    return out;
}

// With oddStart, each output byte joins the low nibble of src[i] with the high nibble of src[i+1],
// so src needs one extra byte. For example, 3 nibbles from 1A BC DE give AB CD, then CD is masked
// to C0.
void ExtractNibbleRecord(const BYTE* src, bool oddStart, int widthNibbles, BYTE* out) {
    const int bytes = (widthNibbles + 1) / 2;
    for (int i = 0; i < bytes; ++i) {
        if (!oddStart)
            out[i] = src[i];
        else
            out[i] = static_cast<BYTE>(((src[i] & 0x0F) << 4) | (src[i + 1] >> 4));
    }
    // An odd width leaves the last low nibble outside the record.
    if (bytes > 0 && widthNibbles % 2 == 1)
        out[bytes - 1] &= 0xF0;
}

// The vectors are sized to the record's unit count before DecodeExtCharEntryTo fills them.
TExtCharEntry DecodeExtCharEntry(const BYTE* record, WORD recordBytes, int which) {
    TExtCharEntry e;
    const auto n = static_cast<std::size_t>(ExtCharUnits(recordBytes));
    e.m_flags.resize(n);
    e.m_units.resize(n);
    e.m_wCode =
        DecodeExtCharEntryTo(record, recordBytes, which, e.m_flags.data(), e.m_units.data());
    return e;
}

WORD DecodeExtCharEntryTo(const BYTE* record, WORD recordBytes, int which, BYTE* flags,
                          WORD* units) {
    const int n = ExtCharUnits(recordBytes);
    // Entry 0 starts at nibble 0. The other entry starts right after the first entry's nibbles.
    const std::size_t first = which == 0 ? 0 : static_cast<std::size_t>(ExtCharEntryNibbles(n));
    for (int u = 0; u < n; ++u) {
        // An entry is a 4-nibble code, then 5 nibbles per unit (a flag nibble and a 4-nibble
        // value). Unit 1 of entry 0 therefore has its flag at nibble 9 and its value at nibbles
        // 10–13.
        const std::size_t k = first + 4 + 5 * static_cast<std::size_t>(u);
        flags[u] = static_cast<BYTE>(NibbleAt(record, k));
        units[u] = static_cast<WORD>(FieldAt(record, k + 1, 4));
    }
    return static_cast<WORD>(FieldAt(record, first, 4));
}

// An even count opens a new byte in its high half, and an odd count fills the low half, which
// matches NibbleAt's order.
void CNibbleWriter::Put(unsigned nibble) {
    nibble &= 0x0F;
    if (m_nibbles % 2 == 0)
        m_bytes.push_back(static_cast<BYTE>(nibble << 4));
    else
        m_bytes.back() = static_cast<BYTE>(m_bytes.back() | nibble);
    ++m_nibbles;
}

// The most significant nibble is written first, so FieldAt reads the value back: 0x1234 in 4
// nibbles is written as 1, 2, 3, 4. Bits above the width are dropped.
void CNibbleWriter::PutField(std::uint64_t value, int nibbles) {
    for (int i = nibbles - 1; i >= 0; --i)
        Put(static_cast<unsigned>((value >> (4 * i)) & 0x0F));
}

} // namespace fonttables
