// CKTPrivateProfile: chunked reading and parsing of the unit's configuration text.
//
// Reading: GetLine hands out the text's non-empty lines. When its buffer is
// used up it reads the next chunk of 16384 bytes (ReadData, which unscrambles a
// scrambled file with MixData at the chunk's file offset). A full chunk is cut
// after its last CR or LF among units 1-8191 (ProfileFullChunkKeep) and the
// file is positioned right after the cut, so the next chunk starts on a fresh
// line and carries the key stream of its own offset; a shorter chunk is the
// last one. A line that reaches the end of the buffer goes on in the next chunk.
//
// Parsing: every line is either ignored (blank, or "//" after leading blanks),
// a section header ("[name]"), or a key line ("key = value"); see ParseLine.
#include "KTCommon/Profile.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "ConfigText.h"
#include "KTCommon/ProfileScramble.h"

// Loads one configuration text, either a unit file opened through CKTProfileSource or one numbered
// entry of a container file, into in-memory sections and answers lookups from them. SetCurrentFile
// or SetCardNo clears the sections, opens the data, runs BuildProString to the end and closes the
// data again, so later lookups need no open file. BuildProString pulls lines from GetLine and
// hands each to ParseLine, which appends sections and key pairs. GetLine, ReadData and SeekTo
// share the read position, buffer fill, chunk offset and end flag. Sections and keys are indexed
// by ASCII-folded names, so lookups ignore ASCII case.
static_assert(std::endian::native == std::endian::little, "the read buffer is used as UTF-16LE units");

namespace {

bool IsLineEnd(WCHAR u) { return u == 0x000D || u == 0x000A; }
bool IsBlank(WCHAR u) { return u == 0x0020 || u == 0x0009; }

} // namespace

const std::u16string* CKeyValueGroup::FindValue(std::u16string_view key) const {
    // With duplicate keys the index holds the first pair's position, so this returns the first
    // value.
    const auto it = m_index.find(ktcore::FoldAscii(key));
    return it != m_index.end() ? &m_pairs[it->second].value : nullptr;
}

std::vector<const CKeyValueGroup::TPair*> CKeyValueGroup::FindPrefix(std::u16string_view prefix) const {
    const std::u16string folded = ktcore::FoldAscii(prefix);
    std::vector<const TPair*> pairs;
    // m_index is ordered, so every folded key with the prefix sits together from lower_bound on,
    // and the loop stops at the first key without it. Each folded key appears once, in folded
    // order.
    for (auto it = m_index.lower_bound(folded); it != m_index.end() && it->first.starts_with(folded); ++it) {
        pairs.push_back(&m_pairs[it->second]);
    }
    return pairs;
}

void CKeyValueGroup::AddPair(std::u16string key, std::u16string value) {
    m_index.emplace(ktcore::FoldAscii(key), m_pairs.size()); // an earlier pair of the key stays first
    // m_pairs.size() was read before this push, so the index entry points at the pair added here.
    m_pairs.push_back(TPair{std::move(key), std::move(value)});
}

CKTPrivateProfile::CKTPrivateProfile(CKTProfileSource* source) : m_source(source) {}

CKTPrivateProfile::~CKTPrivateProfile() { CloseFile(); }

// Closes whichever of the two inputs is open and clears both, so a second call does nothing.
void CKTPrivateProfile::CloseFile() {
    if (m_handle >= 0 && m_source != nullptr) m_source->Close(m_handle, m_fileKind);
    m_handle = -1;
    if (m_container != nullptr) std::fclose(static_cast<std::FILE*>(m_container));
    m_container = nullptr;
}

void CKTPrivateProfile::FreeSections() {
    m_groups.clear();
    m_groupIndex.clear();
}

int CKTPrivateProfile::SetCurrentFile(const WCHAR* name, BYTE kind) {
    const std::u16string_view wanted(name != nullptr ? name : u"");
    // A name equal to the current one up to ASCII case keeps the loaded sections and returns 0
    // without reading.
    if (ktcore::IEqual(wanted, m_fileName)) return 0;

    CloseFile();
    FreeSections();
    m_fileKind = kind;
    m_fileName = std::u16string(wanted);
    m_cardNo = 0; // a unit file, not a container entry

    const int handle = m_source != nullptr ? m_source->OpenRead(m_fileName.c_str(), kind) : -1;
    // When the file cannot be opened the sections stay empty and the call still returns 0.
    if (handle < 0) {
        m_endOfData = 1;
        return 0;
    }
    m_handle = handle;
    m_endOfData = 0;
    m_readPos = -1;
    m_bufferUnits = 0;
    m_chunkOffset = 0;
    // m_readPos stays -1 only if the first chunk gave no data, for example a scrambled file
    // without the byte-order mark; the return below turns that into -1.
    BuildProString();
    CloseFile();
    m_bufferUnits = 0;
    m_chunkOffset = 0;
    return m_readPos < 0 ? -1 : 0;
}

WORD CKTPrivateProfile::SetCardNo(WORD cardNo) {
    FreeSections();
    CloseFile();
    m_fileName = u"AllCard.dat";
    m_cardNo = 0;
    std::FILE* file = std::fopen(m_containerPath.c_str(), "rb");
    if (file == nullptr) {
        m_endOfData = 1;
        return 0;
    }
    m_container = file;
    m_endOfData = 0;
    m_readPos = -1;
    m_bufferUnits = 0;
    // m_cardNo becomes nonzero only after the entry is found, and that is what switches ReadData
    // and SeekTo to the container; on failure the result is 0 with no sections.
    if (!CheckCardFile(cardNo)) {
        CloseFile();
        return 0;
    }
    m_cardNo = cardNo;
    BuildProString();
    CloseFile();
    m_bufferUnits = 0;
    m_chunkOffset = 0;
    return 1;
}

// Scans the entry table in order for the first entry numbered cardNo; all fields are
// little-endian. The head starts with a signed 32-bit entry count, and each entry holds a 16-bit
// number in bytes 0-1, a 32-bit absolute file offset in 2-5 and a 32-bit length in 6-9. On a match
// the file is left at the entry's first byte.
bool CKTPrivateProfile::CheckCardFile(WORD cardNo) {
    auto* file = static_cast<std::FILE*>(m_container);
    BYTE head[ktprofile::kCardContainerHeadBytes];
    if (std::fread(head, 1, sizeof head, file) != sizeof head) return false;
    const auto count = static_cast<std::int32_t>(head[0] | (head[1] << 8) | (head[2] << 16) |
                                                 (static_cast<DWORD>(head[3]) << 24));
    if (count <= 0) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        BYTE entry[ktprofile::kCardContainerEntryBytes];
        if (std::fread(entry, 1, sizeof entry, file) != sizeof entry) return false;
        const WORD number = static_cast<WORD>(entry[0] | (entry[1] << 8));
        if (number != cardNo) continue;
        const DWORD offset = entry[2] | (entry[3] << 8) | (entry[4] << 16) | (static_cast<DWORD>(entry[5]) << 24);
        const DWORD length = entry[6] | (entry[7] << 8) | (entry[8] << 16) | (static_cast<DWORD>(entry[9]) << 24);
        // Offsets beyond the long range are refused before the cast.
        if (offset > 0x7FFFFFFFu || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
        m_entryOffset = static_cast<LONG>(offset);
        m_entryLength = length;
        m_chunkOffset = offset;
        m_entryUsed = 0;
        return true;
    }
    return false;
}

bool CKTPrivateProfile::SeekTo(DWORD offset) {
    // A nonzero card number means the container is the input; otherwise the unit file handle is
    // seeked through the source.
    if (m_cardNo != 0) {
        return m_container != nullptr && offset <= 0x7FFFFFFFu &&
               std::fseek(static_cast<std::FILE*>(m_container), static_cast<long>(offset), SEEK_SET) == 0;
    }
    return m_source != nullptr && m_source->Seek(m_handle, m_fileKind, offset) >= 0;
}

void CKTPrivateProfile::MixData(BYTE* buffer, DWORD length, DWORD offset) {
    ktprofile::ProfileMixData(buffer, length, offset);
}

DWORD CKTPrivateProfile::ReadData(bool unscramble) {
    BYTE* bytes = reinterpret_cast<BYTE*>(m_buffer);
    DWORD count = 0;
    if (m_cardNo != 0) {
        // The entry ends at entry offset + entry length; never read into the next entry.
        const std::uint64_t end = static_cast<std::uint64_t>(static_cast<DWORD>(m_entryOffset)) + m_entryLength;
        // Example: an entry at offset 100 with length 20000 ends at 20100; with m_chunkOffset at
        // 10102 only 9998 bytes are left, so the read asks for 9998 and that short chunk becomes
        // the last.
        const std::uint64_t left = end > m_chunkOffset ? end - m_chunkOffset : 0;
        const DWORD want = left < ktprofile::kProfileChunkBytes ? static_cast<DWORD>(left) : ktprofile::kProfileChunkBytes;
        count = m_container != nullptr ? static_cast<DWORD>(std::fread(bytes, 1, want, static_cast<std::FILE*>(m_container))) : 0;
        // Counts the entry's bytes consumed through this read, measured from the entry's start.
        m_entryUsed = m_chunkOffset + count - static_cast<DWORD>(m_entryOffset);
        // Container bytes are XORed with one key byte before any MixData.
        for (DWORD i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(bytes[i] ^ ktprofile::kCardContainerKey);
    } else if (m_source != nullptr && m_handle >= 0) {
        const int got = m_source->Read(m_handle, m_fileKind, bytes, ktprofile::kProfileChunkBytes);
        count = got > 0 ? static_cast<DWORD>(got) : 0;
        if (count > ktprofile::kProfileChunkBytes) count = ktprofile::kProfileChunkBytes;
    }
    if (unscramble) {
        // The offset passed is m_chunkOffset, the byte position where this chunk begins.
        MixData(bytes, count, m_chunkOffset);
        // A scrambled file must begin with the byte-order mark once unscrambled.
        if (m_chunkOffset == 0 && (count < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE)) count = 0;
    }
    return count;
}

DWORD CKTPrivateProfile::GetLine(WCHAR* out, bool unscramble) {
    const WCHAR* units = m_buffer;
    std::size_t stored = 0;
    bool started = false;
    for (;;) {
        // m_readPos is -1 before the first chunk and otherwise indexes m_buffer; reaching
        // m_bufferUnits means a new chunk is needed. out must hold kMaxLineUnits + 1 units.
        if (m_readPos < 0 || static_cast<DWORD>(m_readPos) >= m_bufferUnits) {
            // End of data in mid-line returns the part gathered so far; only a call with nothing
            // gathered returns 0.
            if (m_endOfData != 0) {
                m_bufferUnits = 0;
                // Resetting to 0 keeps a negative position meaning that nothing was ever read,
                // which SetCurrentFile checks.
                if (m_readPos > 0) m_readPos = 0;
                out[stored] = 0;
                return static_cast<DWORD>(stored);
            }
            const DWORD count = ReadData(unscramble);
            if (count == 0) {
                m_endOfData = 1;
                m_bufferUnits = 0;
                if (m_readPos > 0) m_readPos = 0;
                out[stored] = 0;
                return static_cast<DWORD>(stored);
            }
            // count / 2 drops an odd trailing byte of a short chunk.
            DWORD kept = count / 2;
            if (count == ktprofile::kProfileChunkBytes) {
                kept = ktprofile::ProfileFullChunkKeep(units);
                // Example: if ProfileFullChunkKeep keeps 5001 of the 8192 units, the offset grows
                // by 10002 bytes and the file is seeked there, so the 3191 dropped units are read
                // again at the start of the next chunk. When all units are kept the file already
                // sits at the new offset.
                m_chunkOffset += kept * 2;
                // A failed seek still lets this chunk be used but makes it the last.
                if (kept != ktprofile::kProfileChunkUnits && !SeekTo(m_chunkOffset)) m_endOfData = 1;
            } else {
                m_endOfData = 1;
                m_chunkOffset += count;
            }
            const bool first = m_readPos < 0;
            m_bufferUnits = kept;
            // The byte-order mark is skipped only at the very start of the data, not at the start
            // of later chunks.
            m_readPos = (first && kept > 0 && units[0] == ktprofile::kProfileBom) ? 1 : 0;
            continue;
        }
        DWORD pos = static_cast<DWORD>(m_readPos);
        // Leading line ends are skipped, even across chunks since started stays false, so empty
        // lines are never returned.
        if (!started) {
            while (pos < m_bufferUnits && IsLineEnd(units[pos])) ++pos;
            if (pos >= m_bufferUnits) {
                m_readPos = static_cast<long>(pos);
                continue;
            }
            started = true;
        }
        while (pos < m_bufferUnits && !IsLineEnd(units[pos])) {
            // Units past kMaxLineUnits are read and dropped, so an overlong line is cut short but
            // the next call still starts on the following line.
            if (stored < kMaxLineUnits) out[stored++] = units[pos];
            ++pos;
        }
        if (pos >= m_bufferUnits) { // the line goes on in the next chunk
            m_readPos = static_cast<long>(pos);
            continue;
        }
        while (pos < m_bufferUnits && IsLineEnd(units[pos])) ++pos;
        // Every consecutive line end was consumed, so CR LF and runs of blank lines end a single
        // line.
        m_readPos = static_cast<long>(pos);
        out[stored] = 0;
        return static_cast<DWORD>(stored);
    }
}

bool CKTPrivateProfile::BuildProString() {
    // Unscrambling is chosen by whether the file name contains kScrambledProfilePath.
    const bool unscramble = m_fileName.find(ktprofile::kScrambledProfilePath) != std::u16string::npos;
    WCHAR line[kMaxLineUnits + 1];
    bool any = false;
    for (;;) {
        const DWORD length = GetLine(line, unscramble);
        // GetLine returns 0 only when the data is used up, so this reads the whole input; the
        // result tells whether any line was read.
        if (length == 0) break;
        any = true;
        ParseLine(line, length);
    }
    return any;
}

void CKTPrivateProfile::ParseLine(const WCHAR* line, std::size_t length) {
    std::size_t i = 0;
    while (i < length && IsBlank(line[i])) ++i;
    // Blank lines are ignored, and a comment line needs "//" right after the leading blanks.
    if (i >= length) return;
    if (line[i] == u'/' && i + 1 < length && line[i + 1] == u'/') return;

    auto findEquals = [&](std::size_t from) {
        while (from < length && line[from] != u'=') ++from;
        return from;
    };
    auto trimTail = [&](std::size_t from, std::size_t to) {
        while (to > from && IsBlank(line[to - 1])) --to;
        return to;
    };

    if (line[i] == u'[') {
        const std::size_t from = i + 1;
        // Example: "[Main] " gives "Main": the name runs to the first "=" or the line's end,
        // trailing blanks are trimmed, then one closing "]" is dropped; "[A]=x" gives "A".
        std::size_t to = trimTail(from, findEquals(from));
        if (to > from && line[to - 1] == u']') --to;
        std::u16string name(line + from, to - from);
        m_groupIndex.emplace(ktcore::FoldAscii(name), m_groups.size()); // an earlier section of the name stays first
        m_groups.emplace_back(std::move(name));
        return;
    }

    const std::size_t keyEnd = findEquals(i);
    const std::size_t keyTo = trimTail(i, keyEnd);
    // The value starts after every "=" and blank following the key, so "A == 5" gives key "A" and
    // value "5".
    std::size_t v = keyEnd;
    while (v < length && (line[v] == u'=' || IsBlank(line[v]))) ++v;
    std::size_t end = v;
    while (end < length) {
        if (line[end] == u'/' && end + 1 < length && line[end + 1] == u'/' && end > 0 &&
            (IsBlank(line[end - 1]) || line[end - 1] == u';')) {
            break;
        }
        ++end;
    }
    end = trimTail(v, end);
    // Lines without "=" or with an empty value, and key lines before any section header, add
    // nothing; an empty key such as "=5" is stored.
    if (end == v || m_groups.empty()) return;
    m_groups.back().AddPair(std::u16string(line + i, keyTo - i), std::u16string(line + v, end - v));
}

const CKeyValueGroup* CKTPrivateProfile::GetGroup(const WCHAR* section) const {
    // A null or empty section name finds nothing.
    if (section == nullptr || section[0] == 0) return nullptr;
    const auto it = m_groupIndex.find(ktcore::FoldAscii(section));
    return it != m_groupIndex.end() ? &m_groups[it->second] : nullptr;
}

DWORD CKTPrivateProfile::GetProfileStringA(const WCHAR* section, const WCHAR* key, WCHAR* out, DWORD max) const {
    if (out == nullptr || max == 0) return 0;
    out[0] = 0;
    const CKeyValueGroup* group = GetGroup(section);
    if (group == nullptr) return 0;
    const std::u16string* value = group->FindValue(key != nullptr ? key : u"");
    if (value == nullptr) return 0;
    // At most max - 1 units are copied and the text always ends with 0: with max 4 the value
    // "12345" becomes "123" and 3 is returned. Stored values are never empty, so 0 means the
    // section or key was missing, or max was 1.
    const std::size_t n = value->size() < max - 1 ? value->size() : max - 1;
    std::memcpy(out, value->data(), n * sizeof(WCHAR));
    out[n] = 0;
    return static_cast<DWORD>(n);
}
