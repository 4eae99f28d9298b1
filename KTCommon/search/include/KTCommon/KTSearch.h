// The search contract of the engine: the result record tagEntryInfo, the
// search request tagNormalSearchInfo, the idiom request tagIdiomSearchInfo,
// and the abstract search CKTSearch with its shared scratch area.
//
// tagEntryInfo is a stored format (history and word-collection files keep it
// byte for byte): 32 bytes, little-endian, no padding. tagNormalSearchInfo is
// 532 bytes; where the original kept a pointer in a 32-bit field (the list of
// dictionary IDs at offsets 12 and 20) it keeps a handle from
// KTRegisterDictList, so the record has the same size and offsets on a 64-bit
// build. Both are read and written through the byte helpers below when they
// leave memory.
#pragma once

#include "platform/types.h"

#include <cstddef>

// ---- tagEntryInfo ---------------------------------------------------------

/// Flag bits of tagEntryInfo::dwFlags.
inline constexpr DWORD KTENTRY_BASEFORM = 0x1;
inline constexpr DWORD KTENTRY_EXACT = 0x2;
inline constexpr DWORD KTENTRY_NEAR = 0x4;
inline constexpr DWORD KTENTRY_INNERLINE = 0x8;
inline constexpr DWORD KTENTRY_PHRASE = 0x10;
inline constexpr DWORD KTENTRY_DERIVED = 0x20;
inline constexpr DWORD KTENTRY_EXAMPLEKIND = 0x40;
inline constexpr DWORD KTENTRY_LINE2 = 0x80;
inline constexpr DWORD KTENTRY_HINT1 = 0x200;
inline constexpr DWORD KTENTRY_FIRST = 0x400;
inline constexpr DWORD KTENTRY_LAST = 0x800;
inline constexpr DWORD KTENTRY_RESULT = 0x1000;
inline constexpr DWORD KTENTRY_EXAMPLE = 0x2000;
inline constexpr DWORD KTENTRY_HINT2 = 0x10000;
inline constexpr DWORD KTENTRY_JUMP = 0x20000;
inline constexpr DWORD KTENTRY_STORED = 0x40000;
inline constexpr DWORD KTENTRY_IDIOMLAYOUT = 0x200000;
inline constexpr DWORD KTENTRY_HINTLINE = 0x400000;

/// Position of one dictionary entry or result line.
struct tagEntryInfo {
    WORD wDictID;      // 0: dictionary ID (0xFFFF in an empty record)
    WORD wIndexKind;   // 2: kind of the index that produced it (0xFFFF = none)
    DWORD dwHistKey;   // 4: dictionary ID << 16 | task ID << 8 | search ID
    DWORD dwFlags;     // 8: KTENTRY_* bits
    WORD wLineOffset;  // 12: line inside the entry (0 = first line)
    WORD wLineOffset2; // 14: line of a derived word (0xFFFF = none)
    DWORD dwSearchNo;  // 16: position in the index it came from (0xFFFFFFFF = none)
    DWORD dwSearchNo2; // 20: position in a second index (0xFFFFFFFF = none)
    DWORD dwEntryNo;   // 24: entry number in the data file (0xFFFFFFFF = none)
    BYTE bCodeType;    // 28: character coding of the text
    BYTE bState;       // 29: 2 = stored in history or word collection; bit 7 = deleted
    BYTE bReserved[2]; // 30: kept as they are
};
static_assert(sizeof(tagEntryInfo) == 32, "tagEntryInfo is a 32-byte stored record");
static_assert(offsetof(tagEntryInfo, dwFlags) == 8 && offsetof(tagEntryInfo, wLineOffset) == 12 &&
              offsetof(tagEntryInfo, dwSearchNo) == 16 && offsetof(tagEntryInfo, dwEntryNo) == 24 &&
              offsetof(tagEntryInfo, bCodeType) == 28 && offsetof(tagEntryInfo, bReserved) == 30);

/// Makes the record empty (32 bytes of 0xFF: "from the start").
void KTEntryInfoSetNull(tagEntryInfo* info);
/// Whether the record is empty by its dictionary ID and entry number.
bool KTEntryInfoIsNull(const tagEntryInfo* info);
/// Writes the record as its 32 stored bytes (little-endian, field by field).
void KTEntryInfoToBytes(const tagEntryInfo* info, BYTE out[32]);
/// Reads a record from its 32 stored bytes.
void KTEntryInfoFromBytes(const BYTE in[32], tagEntryInfo* info);

// ---- tagNormalSearchInfo --------------------------------------------------

/// Room of the list of dictionary IDs a request refers to: 80 IDs and a count.
inline constexpr int KT_SEARCH_DICTLIST_IDS = 80;

/// The search request (532 bytes).
struct tagNormalSearchInfo {
    WORD wDictID;          // 0: dictionary ID or pseudo ID of a multi-dictionary search
    BYTE bSearchKind;      // 2: 19 headword, 15 phrase and example, 16 Japanese example
    BYTE bInputLang;       // 3: 1 Latin, 4 kana, 5 kanji, 9 pinyin
    DWORD dwClassFilter;   // 4: class filter (0xFFFFFFFF = none)
    WORD wMenuNo;          // 8: menu number of a menu search (0xFFFF = none)
    WORD wSplBlockAmount;  // 10: spelling-check block amount
    DWORD dwDictList;      // 12: handle of the dictionary-ID list (KTRegisterDictList)
    WORD wSearchNo;        // 16: index kind to use (0xFFFF default, 33 multi-index file)
    WORD wInflectSearchNo; // 18: inflection index kind (0xFFFF = none)
    DWORD dwDictList2;     // 20: the same list handle
    BYTE bInput[500];      // 24: the search key, zero-ended
    BYTE bReserved1[2];    // 524
    BYTE bMultiMode;       // 526: 0 single, 1 multi headword, 2 multi example, 3 multi phrase...
    BYTE bReserved2;       // 527
    WORD wMultiIndexSel;   // 528: 0x1008 card file, 0xFFF3 system file, else a dictionary ID
    BYTE bReserved3[2];    // 530

    /// The dictionary-ID list of the request (80 IDs and a count), null when none.
    WORD* GetDictList() const;
    /// Refers the request to a list (both list fields); null clears them.
    void SetDictList(WORD* list);
};
static_assert(sizeof(tagNormalSearchInfo) == 532, "tagNormalSearchInfo is 532 bytes");
static_assert(offsetof(tagNormalSearchInfo, dwDictList) == 12 &&
              offsetof(tagNormalSearchInfo, wSearchNo) == 16 &&
              offsetof(tagNormalSearchInfo, dwDictList2) == 20 &&
              offsetof(tagNormalSearchInfo, bInput) == 24 &&
              offsetof(tagNormalSearchInfo, bMultiMode) == 526 &&
              offsetof(tagNormalSearchInfo, wMultiIndexSel) == 528);

/// A 32-bit handle for a dictionary-ID list (the engine root's lists and each search
/// object's copy); the same list always gets the same handle; 0 for null.
DWORD KTRegisterDictList(WORD* list);
/// Frees the slot of a list that is going away (its owner's destructor); a list never
/// registered is ignored. Handles of it then name nothing or a later list.
void KTUnregisterDictList(const WORD* list);
/// The list of a handle; null for 0 or an unknown handle.
WORD* KTDictListFromHandle(DWORD handle);

// ---- tagIdiomSearchInfo ---------------------------------------------------

/// The idiom request: the entry whose idioms or phrases are wanted and a mode.
struct tagIdiomSearchInfo {
    tagEntryInfo Entry; // 0
    BYTE bMode;         // 32: 1 = the dictionary's idiom table, otherwise kanji phrases
    BYTE bReserved[3];  // 33
};
static_assert(sizeof(tagIdiomSearchInfo) == 36, "tagIdiomSearchInfo is 36 bytes");

// ---- CKTSearch ------------------------------------------------------------

// clang-format off
/// Abstract search: the base of every search, with the defaults of its slots.
class CKTSearch {
public:
    /// Bytes of the shared scratch area.
    static constexpr std::size_t kCommonBuffBytes = 1048576;
    /// Scratch shared by the searches; filled and read within one call of the search using it.
    static BYTE m_gucCommonBuff[kCommonBuffBytes];

    virtual ~CKTSearch() = default;                                            // 0
    /// Takes the request.
    virtual void InitSearch(tagNormalSearchInfo* request) { (void)request; }   // 1
    /// Runs the search until its first records can be delivered.
    virtual void StartSearch() {}                                              // 2
    /// Records after `from`; how many were written (0).
    virtual unsigned long GetNextRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) {
        (void)out; (void)from; (void)count;
        return 0;
    }                                                                          // 3
    /// Records before `from`; how many were written (0).
    virtual unsigned long GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) {
        (void)out; (void)from; (void)count;
        return 0;
    }                                                                          // 4
    /// Number of hits where the search counts them (0).
    virtual unsigned long GetAndSearchSum() { return 0; }                      // 5
    /// Takes an inner position from a saved record.
    virtual void msSetRectPosForFontLay8(tagEntryInfo* record) { (void)record; } // 6
};
// clang-format on
