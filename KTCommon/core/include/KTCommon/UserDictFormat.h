// Layouts of the user-dictionary formats, shared by the engine's readers and
// the tools' writers (all numbers little-endian):
//
//  - the user-dictionary list file "/data/data/com.malvorin.dict/QM27User.bin":
//      260-byte signature field, u16 total, u16 kept aside, u16 active,
//      total x 1144-byte records (kept-aside records first), u32 byte sum;
//  - one list record (tagUCFileInfo), 1144 bytes: name (UTF-16, 520 bytes),
//    path (UTF-8 in the file, 520 bytes), dictionary ID at 1074, the flag
//    byte at 1078, file size at 1080, kind byte at 1096, text tag at 1116;
//  - TMemoUCFileInfo, 540 bytes: how history and word-collection files name a
//    user dictionary (UTF-8 path, 520 bytes; text tag and 0, 18 bytes; ID);
//  - the parts of a user-dictionary file ("*.usr") that the check reads:
//    u16 N at 1 (16-byte blocks after the 16-byte header), attribute byte at 3,
//    kind byte at 8, and a trailer at (N+1) x 16: u32 file size at +32, an
//    11-byte format tag at +36, the 16-byte text tag at +48; the file is at
//    least (N+1) x 16 + 64 bytes long.
#pragma once

#include "platform/types.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace ktud {

inline constexpr const char* kListSignature = "Malvorin(Halvern Oskolo) UserDict List V.QM27.01.01";
inline constexpr const char* kListPath = "/data/data/com.malvorin.dict/QM27User.bin";
inline constexpr DWORD kSignatureBytes = 260;
inline constexpr DWORD kListHeaderBytes = 266;
inline constexpr DWORD kRecordBytes = 1144;
inline constexpr DWORD kMemoRecordBytes = 540;
inline constexpr DWORD kPathBytes = 520;
inline constexpr DWORD kPathUnits = 260; // in memory, with the terminator
inline constexpr WORD kBaseID = 0x3000;
inline constexpr WORD kMaxUserDicts = 200;
inline constexpr DWORD kTextTagBytes = 16;

// Record offsets.
inline constexpr DWORD kOffName = 0, kOffPath = 520, kOffZero1040 = 1040, kOffID = 1074,
                       kOffFFFF = 1076, kOffFlags = 1078, kOffSize = 1080, kOffChecked = 1084,
                       kOffZero1088 = 1088, kOffKind = 1096, kOffZero1097 = 1097,
                       kOffZero1100 = 1100, kOffTextTag = 1116, kOff1132 = 1132,
                       kOffZero1136 = 1136;

// User-dictionary file.
inline constexpr DWORD kFileHeaderBytes = 16;
inline constexpr DWORD kFileTrailerBytes = 64; // from (N+1) x 16 to the least file end
inline constexpr DWORD kFormatTagBytes = 11;
/// The two format tags a user-dictionary file may carry (our choice; see docs/decisions.md).
inline constexpr std::array<const char*, 2> kFormatTags = {"VDUSERDIC01", "VDUSERDIC02"};

/// Attribute word bits (in memory) and their flag-byte bits (in the list file).
inline constexpr std::array<std::pair<WORD, BYTE>, 7> kAttrFlags = {{{0x0010, 0x01},
                                                                     {0x0020, 0x02},
                                                                     {0x0100, 0x04},
                                                                     {0x0200, 0x20},
                                                                     {0x0400, 0x10},
                                                                     {0x0800, 0x40},
                                                                     {0x1000, 0x80}}};
inline constexpr BYTE kFlagKeptAside = 0x02;
inline constexpr BYTE kFlagWritten = 0x08;

/// Attribute word of a flag byte (bit 0x08 ignored).
inline WORD AttributeOfFlags(BYTE flags) {
    WORD attribute = 0;
    for (const auto& [a, f] : kAttrFlags)
        if (flags & f)
            attribute |= a;
    return attribute;
}
/// Flag byte of an attribute word, with bit 0x08 set.
inline BYTE FlagsOfAttribute(WORD attribute) {
    BYTE flags = kFlagWritten;
    for (const auto& [a, f] : kAttrFlags)
        if (attribute & a)
            flags |= f;
    return flags;
}

/// One stored list record as its 1144 bytes.
using TRecordBytes = std::array<BYTE, kRecordBytes>;

/// The list file's sections.
struct TListFile {
    std::vector<TRecordBytes> records; // in file order: kept aside first, then active
    WORD keptAside = 0;
    WORD active = 0;
};

/// Parses a list file: signature, counts (the total at most maxCount), every record and the
/// sum; 1 when all hold, else 0 (out is then empty).
int ParseListFile(const BYTE* data, std::size_t size, WORD maxCount, TListFile& out);
/// The list file of these records, in order, with the counts and the sum.
std::vector<BYTE> BuildListFile(const std::vector<TRecordBytes>& keptAside,
                                const std::vector<TRecordBytes>& active);

/// A stored active record: name and path (UTF-16 path written as UTF-8), ID, attribute
/// (as its flag byte), size, kind, text tag; every other byte as a written active record has it.
TRecordBytes BuildActiveRecord(const std::u16string& name, const std::u16string& path, WORD id,
                               WORD attribute, DWORD size, BYTE kind, const BYTE* textTag16);

/// A user-dictionary file: N blocks after the header, the attribute and kind bytes, one of the
/// two format tags (index 0 or 1) and the text tag; exactly (N+1) x 16 + 64 bytes.
std::vector<BYTE> BuildUserDictFile(WORD blocks, BYTE attributeByte, BYTE kind, int formatTag,
                                    const BYTE* textTag16);

} // namespace ktud

/// How a history or word-collection file names a user dictionary: UTF-8 path, text tag, ID.
struct TMemoUCFileInfo {
    char m_szPath[ktud::kPathBytes] = {}; // 0-terminated
    BYTE m_TextTag[18] = {};              // 16-byte tag and a 0
    WORD m_wDictID = 0;

    /// The record from its 540 stored bytes.
    static TMemoUCFileInfo From(const BYTE* p) {
        TMemoUCFileInfo r;
        std::memcpy(r.m_szPath, p, ktud::kPathBytes);
        std::memcpy(r.m_TextTag, p + ktud::kPathBytes, sizeof r.m_TextTag);
        r.m_wDictID = static_cast<WORD>(p[538] | (p[539] << 8));
        return r;
    }
    /// Its 540 stored bytes at p.
    void To(BYTE* p) const {
        std::memcpy(p, m_szPath, ktud::kPathBytes);
        std::memcpy(p + ktud::kPathBytes, m_TextTag, sizeof m_TextTag);
        p[538] = static_cast<BYTE>(m_wDictID);
        p[539] = static_cast<BYTE>(m_wDictID >> 8);
    }
};
