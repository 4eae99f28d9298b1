// The 32-byte entry position record as the history and word-collection files
// store it, reached field by field at its fixed offsets (little-endian). The
// engine's tagEntryInfo has exactly these bytes; the files and the lists of
// history and word collection keep them in TKTEntryBytes, so that they copy
// and compare stored records without depending on the search records' type.
#pragma once

#include "UsbTether/UsbProtocol.h"
#include "platform/types.h"

#include <array>
#include <cstring>

/// Size of a stored entry record.
inline constexpr std::size_t KT_ENTRY_BYTES = 32;

/// Little-endian field helpers over a byte array (the device protocol's own).
inline WORD KTGetU16(const BYTE* p) {
    return usb::GetU16(p);
}
inline DWORD KTGetU32(const BYTE* p) {
    return usb::GetU32(p);
}
inline void KTPutU16(BYTE* p, WORD v) {
    usb::PutU16(p, v);
}
inline void KTPutU32(BYTE* p, DWORD v) {
    usb::PutU32(p, v);
}

/// One stored entry record.
struct TKTEntryBytes {
    std::array<BYTE, KT_ENTRY_BYTES> b{};

    // Field offsets.
    static constexpr int kDictID = 0, kIndexKind = 2, kHistKey = 4, kFlags = 8, kLine = 12,
                         kLine2 = 14, kSearchNo = 16, kSearchNo2 = 20, kEntryNo = 24,
                         kCodeType = 28, kState = 29, kPosition = 30;

    /// The record at p (32 bytes).
    static TKTEntryBytes From(const void* p) {
        TKTEntryBytes e;
        std::memcpy(e.b.data(), p, KT_ENTRY_BYTES);
        return e;
    }
    /// Copies the record to p (32 bytes).
    void To(void* p) const { std::memcpy(p, b.data(), KT_ENTRY_BYTES); }
    /// The empty record of an unused slot of a word-collection folder.
    static TKTEntryBytes Empty() {
        TKTEntryBytes e;
        KTPutU32(&e.b[kSearchNo], 0xFFFFFFFF);
        KTPutU32(&e.b[kSearchNo2], 0xFFFFFFFF);
        e.b[kCodeType] = 0xFF;
        e.b[kState] = 1;
        return e;
    }

    WORD DictID() const { return KTGetU16(&b[kDictID]); }
    void SetDictID(WORD id) { KTPutU16(&b[kDictID], id); }
    DWORD HistKey() const { return KTGetU32(&b[kHistKey]); }
    DWORD Flags() const { return KTGetU32(&b[kFlags]); }
    void SetFlags(DWORD flags) { KTPutU32(&b[kFlags], flags); }
    WORD Line() const { return KTGetU16(&b[kLine]); }
    WORD Line2() const { return KTGetU16(&b[kLine2]); }
    DWORD EntryNo() const { return KTGetU32(&b[kEntryNo]); }
    BYTE State() const { return b[kState]; }
    void SetState(BYTE state) { b[kState] = state; }
    WORD Position() const { return KTGetU16(&b[kPosition]); }
    void SetPosition(WORD position) { KTPutU16(&b[kPosition], position); }

    /// Two records are the same entry when their dictionary IDs, the high halves of their
    /// history keys, their entry numbers and both line offsets are equal.
    bool SameEntry(const TKTEntryBytes& o) const {
        return DictID() == o.DictID() && (HistKey() >> 16) == (o.HistKey() >> 16) &&
               EntryNo() == o.EntryNo() && Line() == o.Line() && Line2() == o.Line2();
    }
    bool operator==(const TKTEntryBytes& o) const { return b == o.b; }
};
