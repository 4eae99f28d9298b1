// Little-endian byte writer and bounded reader for the program's own binary
// files (the settings file and the site list inside it). The writer keeps an
// unsigned 32-bit sum of every byte it appends; the reader never reads past
// its end: a short read sets a sticky failure flag and yields zeros, so a
// parser can read field after field and test the flag once.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace desk {

class CByteWriter {
public:
    void PutU16(WORD v) { PutLE(v, 2); }
    void PutU32(DWORD v) { PutLE(v, 4); }
    void PutI32(int v) { PutU32(static_cast<DWORD>(v)); }
    /// Raw bytes as they are.
    void PutRaw(const void* data, std::size_t n);
    /// A text as a u32 unit count, the UTF-16LE units and one zero unit.
    void PutText(const std::u16string& text);
    /// Sum of every byte appended so far (unsigned, wraps at 2^32).
    DWORD Sum() const { return m_sum; }
    std::vector<BYTE>& Bytes() { return m_bytes; }

private:
    void PutLE(DWORD v, int n);
    std::vector<BYTE> m_bytes;
    DWORD m_sum = 0;
};

class CByteReader {
public:
    CByteReader(const BYTE* data, std::size_t size) : m_data(data), m_size(size) {}
    DWORD GetU32();
    int GetI32() { return static_cast<int>(GetU32()); }
    WORD GetU16();
    /// n raw bytes into out; false (and the failure flag) when fewer remain.
    bool GetRaw(void* out, std::size_t n);
    /// A text written by PutText with at most maxUnits units before its zero;
    /// false (and the failure flag) for a longer text, a missing zero or a short read.
    bool GetText(std::u16string& out, DWORD maxUnits);
    bool Failed() const { return m_failed; }
    void Fail() { m_failed = true; }
    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_size - m_pos; }

private:
    const BYTE* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

} // namespace desk
