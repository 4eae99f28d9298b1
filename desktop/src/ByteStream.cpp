// Little-endian byte writer with a running byte sum, and the bounded reader.
#include "desktop/ByteStream.h"

#include <cstring>

namespace desk {

void CByteWriter::PutLE(DWORD v, int n) {
    for (int i = 0; i < n; ++i) {
        const BYTE b = static_cast<BYTE>(v >> (8 * i));
        m_bytes.push_back(b);
        m_sum += b;
    }
}

void CByteWriter::PutRaw(const void* data, std::size_t n) {
    const BYTE* p = static_cast<const BYTE*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        m_bytes.push_back(p[i]);
        m_sum += p[i];
    }
}

void CByteWriter::PutText(const std::u16string& text) {
    PutU32(static_cast<DWORD>(text.size()));
    for (char16_t c : text)
        PutU16(static_cast<WORD>(c));
    PutU16(0);
}

bool CByteReader::GetRaw(void* out, std::size_t n) {
    if (m_failed || n > m_size - m_pos) {
        m_failed = true;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
}

DWORD CByteReader::GetU32() {
    BYTE b[4];
    GetRaw(b, 4);
    return static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 |
           static_cast<DWORD>(b[2]) << 16 | static_cast<DWORD>(b[3]) << 24;
}

WORD CByteReader::GetU16() {
    BYTE b[2];
    GetRaw(b, 2);
    return static_cast<WORD>(b[0] | b[1] << 8);
}

bool CByteReader::GetText(std::u16string& out, DWORD maxUnits) {
    out.clear();
    const DWORD n = GetU32();
    // The length is tested before anything is reserved, so a hostile count
    // cannot make the reader allocate more than the bound.
    if (m_failed || n > maxUnits || (static_cast<std::size_t>(n) + 1) * 2 > Remaining()) {
        m_failed = true;
        return false;
    }
    out.resize(n);
    for (DWORD i = 0; i < n; ++i)
        out[i] = static_cast<char16_t>(GetU16());
    if (GetU16() != 0)
        m_failed = true;
    return !m_failed;
}

} // namespace desk
