// Layout of a menu item of a dictionary data file (items 1-4), once, for the
// reader (CKTMenuSearch) and the builder (tools/dictbuild, MenuBuilder).
//
// A menu is a small headword index of its own with a class table:
//  - at the menu's address the 64-byte word-library header of the menu's own
//    word libraries (the four tables of the word-library item, offsets from
//    the menu's address), then the two bytes after the character class bases
//    and one 32-byte record a library;
//  - right after those records the 2048-byte menu index header;
//  - the tables the header's address slots name. Every address in the header
//    counts from the menu's address.
//
// Choices of this layout (docs/decisions.md, "Menu search"):
//  - the key tables' numbers are 3 bytes wide, big-endian, as in a headword
//    index; the blocks, key tables, reverse index and postfix table are laid
//    out as in a headword index (HeadwordIndexLayout.h);
//  - a class record is a class number of `key nibbles` followed by the class's
//    block mask of (blocks + 7) / 8 bytes, bit (b % 8) of byte b / 8 for
//    block b (the walk's own mask order). With the mask layout flag 0 the key
//    takes whole bytes (its nibbles rounded up to even), with 1 the records
//    are packed nibble after nibble. Records are sorted by class number;
//  - the class-type table gives the class of each search number: plain values
//    of the class-type width, the segment/offset scheme (non-decreasing
//    values only) or the step scheme;
//  - list offsets: a plain array of the offset width, one a search number
//    (the record's second line offset); the offset table: records of a search
//    number (offset-table key nibbles) and a line offset (the offset width),
//    sorted by search number;
//  - a kanji menu (input language 5) keeps its key lengths in characters, as
//    a kanji headword index does, its kanji code table in the code-pair slot,
//    and the code table's class thresholds X, T1, T2 in bytes 39-41 and T3, T4
//    in bytes 73-74;
//  - the special class mode (byte 71 = 1) gives each word a list of class
//    values instead of one class: the class-type slot names a table of two
//    4-nibble numbers a search number, the first value and the end (one past
//    the last) in the list of class values that the class-record slot names
//    (4 nibbles a value; the class count, bytes 2-3, is their number). No
//    class records or class-type table are read in that mode.
#pragma once

#include "platform/types.h"

namespace kt::menufile {

/// Bytes of the word-library header at the menu's start (laid out as the word-library item's
/// header, kt::dictfile::kWl*).
inline constexpr DWORD kWordLibHeaderBytes = 64;
/// Word libraries a menu may have.
inline constexpr int kMaxMenuLibraries = 16;

// ---- Menu index header (2048 bytes) ----
inline constexpr DWORD kMhBytes = 2048;
inline constexpr DWORD kMhClassKeyNibs = 0;  // u8 nibbles of a class record's class number
inline constexpr DWORD kMhMaskLayout = 1;    // u8 0 whole-byte keys, 1 packed nibbles
inline constexpr DWORD kMhClassCount = 2;    // u16 class records
inline constexpr DWORD kMhEntryNibs = 5;     // u8 nibbles of a plain entry-table value
inline constexpr DWORD kMhKept6 = 6;         // u32 kept
inline constexpr DWORD kMhPacking = 10;      // u8 entry table: 0 plain, 1 segment/offset, 2 step
inline constexpr DWORD kMhSchemeParams = 11; // 4 x u8 segment record width, shift, high, low
inline constexpr DWORD kMhExtension = 17;    // u8 length tables, reverse index, postfix table
inline constexpr DWORD kMhKept18 = 18;
inline constexpr DWORD kMhPriKeyLen = 19;     // then reverse primary, secondary, reverse secondary
inline constexpr DWORD kMhPriCount = 23;      // u16
inline constexpr DWORD kMhBlockCount = 25;    // u16
inline constexpr DWORD kMhRevPriCount = 27;   // u16
inline constexpr DWORD kMhRevBlockCount = 29; // u16
inline constexpr DWORD kMhGroupStride = 31;   // u16
inline constexpr DWORD kMhGroupLength = 33;   // u16
inline constexpr DWORD kMhRevBlockNibs = 35;
inline constexpr DWORD kMhRevPosNibs = 36;
inline constexpr DWORD kMhPostfixCount = 37;    // u16
inline constexpr DWORD kMhKanjiParams = 39;     // 3 x u8 kanji menus: X, T1, T2 of the kanji codes
inline constexpr DWORD kMhKanjiParamsLow = 3;   // thresholds in the first group
inline constexpr DWORD kMhKanjiParams2 = 73;    // 2 x u8 kanji menus: T3, T4
inline constexpr DWORD kMhWordCount = 48;       // u32 words: search numbers 0 .. count - 1
inline constexpr DWORD kMhClsTypePacking = 52;  // u8 0 plain, 1 segment/offset, 2 step
inline constexpr DWORD kMhClsTypeNibs = 53;     // u8 nibbles of a plain class-type value
inline constexpr DWORD kMhClsTypeParams = 54;   // 4 x u8 segment/offset parameters
inline constexpr DWORD kMhClassesPresent = 62;  // u8
inline constexpr DWORD kMhPrefixNarrowing = 67; // u8 1: a prefix narrows the block range
inline constexpr DWORD kMhHasListOfs = 69;      // u8 1: list offsets present
inline constexpr DWORD kMhOfsNibs = 70;         // u8 nibbles of list offsets and offset values
inline constexpr DWORD kMhSpecialMode = 71;     // u8 1: special class mode
inline constexpr DWORD kMhHasOffTable = 79;     // u8 1: offset table present
inline constexpr DWORD kMhOffKeyNibs = 80;      // u8 nibbles of an offset-table key
inline constexpr DWORD kMhOffLast = 81;         // u32 index of the offset table's last record
inline constexpr DWORD kMhLibraryKept = 88;     // 8 bytes a word library, kept
inline constexpr DWORD kMhSlotBytes = 8;        // address slots: the first four bytes read

/// Address slots in order, from 88 + 8 x (word-library count).
enum EMenuSlot : DWORD {
    kSlEntry = 0,
    kSlScheme1,
    kSlScheme2,
    kSlPri,
    kSlSec,
    kSlBlock,
    kSlCodePair, // address, then the count in the slot's second four bytes
    kSlRevPri,
    kSlRevSec,
    kSlRevRec,
    kSlPostfixMask,
    kSlPostfixStr,
    kSlClsType,
    kSlClsScheme1,
    kSlClsScheme2,
    kSlClassRec,
    kSlListOfs,
    kSlOffTable,
    kSlLibraries, // three a word library: word data, character table, group pointer table
};
/// Offset of slot `slot` in the menu index header of a menu with `libraries` word libraries.
inline constexpr DWORD MenuSlot(DWORD libraries, DWORD slot) {
    return kMhLibraryKept + kMhSlotBytes * libraries + kMhSlotBytes * slot;
}
/// Nibbles of a class value and of each bound of a word's class list (special class mode).
inline constexpr DWORD kClassValueNibs = 4;
/// The key tables' number width of a menu (bytes).
inline constexpr BYTE kMenuNumWidth = 3;
/// Menus of a data file (items 1-4).
inline constexpr int kMenuCount = 4;

/// Bytes of a class record's block mask for an index of `blocks` blocks.
inline constexpr DWORD ClassMaskBytes(DWORD blocks) {
    return (blocks + 7) / 8;
}
/// Nibbles a class record takes (key and mask) under a mask layout flag.
inline constexpr DWORD ClassRecordNibs(DWORD keyNibs, DWORD blocks, BYTE layout) {
    return (layout ? keyNibs : (keyNibs + 1) / 2 * 2) + 2 * ClassMaskBytes(blocks);
}

} // namespace kt::menufile
