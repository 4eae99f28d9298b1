// Test helpers of the configuration reader: an in-memory unit file store that
// stands in for the unit-file object, UTF-16LE text building, a scrambler
// that cuts a plain text into the reader's chunks (written here from the
// documented cut rule, independently of the tools' writer), and a whole-text
// parser that is the oracle of the chunked reader.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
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

// ---- an independent whole-text parser: the oracle of the chunked reader ----

/// One section as the oracle and the tests compare it: name and pairs in file order.
struct TSection {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    bool operator==(const TSection&) const = default;
};

inline bool OracleBlank(char16_t u) { return u == u' ' || u == u'\t'; }

inline std::u16string OracleTrimRight(std::u16string s) {
    while (!s.empty() && OracleBlank(s.back())) s.pop_back();
    return s;
}

/// Sections of a whole text parsed at once: lines at CR or LF, each cut to 1023 units.
inline std::vector<TSection> OracleParse(std::u16string text) {
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    std::vector<TSection> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t e = text.find_first_of(u"\r\n", i);
        if (e == std::u16string::npos) e = text.size();
        std::u16string line = text.substr(i, e - i).substr(0, 1023);
        i = e + 1;
        const std::size_t b = line.find_first_not_of(u" \t");
        if (b == std::u16string::npos) continue;
        line.erase(0, b);
        if (line.rfind(u"//", 0) == 0) continue;
        const std::size_t eq = line.find(u'=');
        std::u16string head = OracleTrimRight(line.substr(0, eq));
        if (line[0] == u'[') {
            head = OracleTrimRight(line.substr(1, eq == std::u16string::npos ? std::u16string::npos : eq - 1));
            if (!head.empty() && head.back() == u']') head.pop_back();
            out.push_back({head, {}});
            continue;
        }
        if (eq == std::u16string::npos) continue;
        std::size_t p = eq;
        while (p < line.size() && (line[p] == u'=' || OracleBlank(line[p]))) ++p;
        std::size_t q = p;
        while (q < line.size() && !(line[q] == u'/' && q + 1 < line.size() && line[q + 1] == u'/' &&
                                    (OracleBlank(line[q - 1]) || line[q - 1] == u';'))) {
            ++q;
        }
        std::u16string value = line.substr(p, q - p);
        value = OracleTrimRight(value);
        if (!value.empty() && !out.empty()) out.back().pairs.push_back({head, value});
    }
    return out;
}

/// The reader's sections in the oracle's form.
inline std::vector<TSection> Sections(const CKTPrivateProfile& profile) {
    std::vector<TSection> out;
    for (const CKeyValueGroup& group : profile.GetGroups()) {
        TSection s{group.GetName(), {}};
        for (const auto& pair : group.GetPairs()) s.pairs.push_back({pair.key, pair.value});
        out.push_back(s);
    }
    return out;
}

} // namespace cfgtest
