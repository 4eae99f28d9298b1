// Reader and builder of the user-dictionary list file and the builders of
// list records and user-dictionary files (layouts in UserDictFormat.h).
#include "KTCommon/UserDictFormat.h"

#include "KTCommon/EntryBytes.h"
#include "KTCommon/TextCodec.h"

namespace ktud {

// Resets out first, so every return of 0 leaves it empty; returns 1 only when the signature, the
// counts, the size and the checksum all pass. The layout is a header of kListHeaderBytes, then
// total records of kRecordBytes each, then a 4-byte checksum of every byte before it.
int ParseListFile(const BYTE* data, std::size_t size, WORD maxCount, TListFile& out) {
    out = TListFile{};
    // The smallest file accepted is a header plus the checksum, with zero records.
    if (!data || size < kListHeaderBytes + 4)
        return 0;
    const std::size_t signatureLength = std::strlen(kListSignature);
    // The signature's text up to its first 0 must be the signature.
    if (std::memcmp(data, kListSignature, signatureLength) != 0 || data[signatureLength] != 0)
        return 0;
    // The three counts sit at fixed header offsets 260, 262 and 264, and kept and active are
    // copied to out as read.
    const WORD total = KTGetU16(data + 260);
    const WORD kept = KTGetU16(data + 262);
    const WORD active = KTGetU16(data + 264);
    // For example, total 3 needs at least kListHeaderBytes + 3 * kRecordBytes + 4 bytes, and total
    // may not exceed maxCount.
    if (total > maxCount || size < kListHeaderBytes + std::size_t{total} * kRecordBytes + 4)
        return 0;
    const std::size_t end = kListHeaderBytes + std::size_t{total} * kRecordBytes;
    if (CheckSum(data, static_cast<DWORD>(end)) != KTGetU32(data + end))
        return 0;
    out.records.resize(total);
    for (WORD i = 0; i < total; ++i)
        std::memcpy(out.records[i].data(), data + kListHeaderBytes + std::size_t{i} * kRecordBytes,
                    kRecordBytes);
    out.keptAside = kept;
    out.active = active;
    return 1;
}

// Writes the kept-aside records first and the active ones after, with the counts ParseListFile
// reads back. The buffer starts zeroed, so the byte after the signature is the 0 that
// ParseListFile checks.
std::vector<BYTE> BuildListFile(const std::vector<TRecordBytes>& keptAside,
                                const std::vector<TRecordBytes>& active) {
    const std::size_t total = keptAside.size() + active.size();
    std::vector<BYTE> bytes(kListHeaderBytes + total * kRecordBytes + 4, 0);
    std::memcpy(bytes.data(), kListSignature, std::strlen(kListSignature));
    KTPutU16(&bytes[260], static_cast<WORD>(total));
    KTPutU16(&bytes[262], static_cast<WORD>(keptAside.size()));
    KTPutU16(&bytes[264], static_cast<WORD>(active.size()));
    std::size_t at = kListHeaderBytes;
    for (const auto* list : {&keptAside, &active}) {
        for (const TRecordBytes& r : *list) {
            std::memcpy(&bytes[at], r.data(), kRecordBytes);
            at += kRecordBytes;
        }
    }
    // Here at equals kListHeaderBytes + total * kRecordBytes, so the checksum covers the header
    // and every record.
    KTPutU32(&bytes[at], CheckSum(bytes.data(), static_cast<DWORD>(at)));
    return bytes;
}

TRecordBytes BuildActiveRecord(const std::u16string& name, const std::u16string& path, WORD id,
                               WORD attribute, DWORD size, BYTE kind, const BYTE* textTag16) {
    TRecordBytes r{};
    // At most kPathUnits - 1 units are copied, so a zero unit from r{} always ends the name.
    for (std::size_t i = 0; i < name.size() && i < kPathUnits - 1; ++i)
        KTPutU16(&r[kOffName + 2 * i], name[i]);
    UnicodeToUtf8(path.c_str(), reinterpret_cast<char*>(&r[kOffPath]),
                  static_cast<int>(kPathBytes));
    KTPutU16(&r[kOffID], id);
    KTPutU16(&r[kOffFFFF], 0xFFFF);
    KTPutU16(&r[kOffFlags], FlagsOfAttribute(attribute));
    KTPutU32(&r[kOffSize], size);
    KTPutU32(&r[kOffChecked], 0xFFFFFFFF);
    r[kOffKind] = kind;
    // With no tag, the tag bytes stay zero.
    if (textTag16)
        std::memcpy(&r[kOffTextTag], textTag16, kTextTagBytes);
    return r;
}

// The trailer starts at (blocks + 1) * 16, for example at 48 for blocks 2. Byte 1 holds the block
// count, byte 3 the attribute and byte 8 the kind, and trailer offset 32 holds the whole file's
// size.
std::vector<BYTE> BuildUserDictFile(WORD blocks, BYTE attributeByte, BYTE kind, int formatTag,
                                    const BYTE* textTag16) {
    const std::size_t trailer = (std::size_t{blocks} + 1) * 16;
    std::vector<BYTE> bytes(trailer + kFileTrailerBytes, 0);
    KTPutU16(&bytes[1], blocks);
    bytes[3] = attributeByte;
    bytes[8] = kind;
    KTPutU32(&bytes[trailer + 32], static_cast<DWORD>(bytes.size()));
    // formatTag 1 selects the second tag and any other value the first.
    std::memcpy(&bytes[trailer + 36], kFormatTags[formatTag == 1 ? 1 : 0], kFormatTagBytes);
    if (textTag16)
        std::memcpy(&bytes[trailer + 48], textTag16, kTextTagBytes);
    return bytes;
}

} // namespace ktud
