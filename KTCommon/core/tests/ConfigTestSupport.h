// Test helpers of the configuration reader: an in-memory unit file store that
// stands in for the unit-file object, UTF-16LE text building, and a scrambler
// that cuts a plain text into the reader's chunks (written here from the
// documented cut rule, independently of the tools' writer).
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "KTCommon/Profile.h"
#include "KTCommon/ProfileScramble.h"

namespace cfgtest {

using Bytes = std::vector<BYTE>;

/// Unit files held in memory by name; records every open, read and seek.
class CMemorySource : public CKTProfileSource {
public:
    std::map<std::u16string, Bytes> files;
    std::vector<DWORD> seeks;   // offsets of every seek
    int reads = 0;
    int opens = 0;
    int closes = 0;
    BYTE lastKind = 0;

    int OpenRead(const WCHAR* name, BYTE kind) override {
        ++opens;
        lastKind = kind;
        auto it = files.find(name);
        if (it == files.end()) return -1;
        m_open[m_next] = {&it->second, 0};
        return m_next++;
    }
    int Read(int handle, BYTE, BYTE* buffer, DWORD length) override {
        ++reads;
        auto it = m_open.find(handle);
        if (it == m_open.end()) return 0;
        const Bytes& data = *it->second.data;
        std::size_t pos = it->second.pos;
        const std::size_t n = pos >= data.size() ? 0 : std::min<std::size_t>(length, data.size() - pos);
        if (n != 0) std::memcpy(buffer, data.data() + pos, n);
        it->second.pos = pos + n;
        return static_cast<int>(n);
    }
    int Seek(int handle, BYTE, DWORD offset) override {
        seeks.push_back(offset);
        auto it = m_open.find(handle);
        if (it == m_open.end()) return -1;
        it->second.pos = offset;
        return static_cast<int>(offset);
    }
    void Close(int handle, BYTE) override {
        ++closes;
        m_open.erase(handle);
    }
    std::size_t OpenCount() const { return m_open.size(); }

private:
    struct TOpen {
        const Bytes* data;
        std::size_t pos;
    };
    std::map<int, TOpen> m_open;
    int m_next = 3;
};

/// UTF-16LE bytes of a text, with an optional byte-order mark.
inline Bytes Utf16(std::u16string_view text, bool bom = true) {
    Bytes out;
    if (bom) {
        out.push_back(0xFF);
        out.push_back(0xFE);
    }
    for (char16_t u : text) {
        out.push_back(static_cast<BYTE>(u & 0xFF));
        out.push_back(static_cast<BYTE>(u >> 8));
    }
    return out;
}

/// Scrambles plain UTF-16LE bytes chunk by chunk at the offsets the reader cuts them:
/// a full chunk ends after its last CR or LF among units 1-8191 (whole when it has none).
inline Bytes Scramble(Bytes plain, std::vector<DWORD>* chunkOffsets = nullptr) {
    std::size_t offset = 0;
    while (offset < plain.size()) {
        std::size_t length = std::min<std::size_t>(ktprofile::kProfileChunkBytes, plain.size() - offset);
        if (length == ktprofile::kProfileChunkBytes) {
            std::size_t keep = ktprofile::kProfileChunkUnits;
            for (std::size_t i = ktprofile::kProfileChunkUnits - 1; i >= 1; --i) {
                const char16_t u = static_cast<char16_t>(plain[offset + 2 * i] | (plain[offset + 2 * i + 1] << 8));
                if (u == 0x0D || u == 0x0A) {
                    keep = i + 1;
                    break;
                }
            }
            length = keep * 2;
        }
        if (chunkOffsets != nullptr) chunkOffsets->push_back(static_cast<DWORD>(offset));
        ktprofile::ProfileMixData(plain.data() + offset, static_cast<DWORD>(length), static_cast<DWORD>(offset));
        offset += length;
    }
    return plain;
}

inline constexpr const char16_t* kUnitProfile = u"/e-dict/edData/MI/ProjUnit.bin";

} // namespace cfgtest
