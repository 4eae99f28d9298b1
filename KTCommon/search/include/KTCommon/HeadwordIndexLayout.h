// Layout of the index container and of headword indexes, once, for the
// readers (CKTSearchComm, CKTNormalSearch) and the builder (tools/dictbuild).
//
// Container: an 80-byte directory (u16 count, 36 u16 kind codes, four
// attribute bytes), then one u32 offset per non-empty slot, counted from the
// container's start. A headword index starts with a 2048-byte header whose
// addresses count from the header's own position.
//
// Choices of this layout (docs/decisions.md, "Headword indexes"):
//  - a word block is exactly one group length long; block b starts at
//    b x group length in the block data, and the secondary key groups have a
//    stride equal to their length;
//  - the secondary table has one record more than there are blocks: record B
//    (B = number of blocks) holds the word count, so the word range of the last
//    block is known; its key is the sentinel key;
//  - the primary table has one record per secondary group and a last sentinel
//    record whose number is B; the sentinel key is all 'Z' (Latin) or 0xFE
//    bytes (kana);
//  - keys shorter than their length are padded with a byte that converts to
//    0 (94 for Latin, 0xFF for kana), so a converted key ends there;
//  - the derived-word table holds one bit a search number, first in the high bit;
//  - numbers in the key tables are big-endian, of the container's width.
#pragma once

#include "platform/types.h"

namespace kt::hwindex {

// ---- Container directory ----
inline constexpr DWORD kDirBytes = 80;
inline constexpr DWORD kDirCount = 0; // u16 number of indexes
inline constexpr DWORD kDirKinds = 2; // 36 x u16 kind codes
inline constexpr int kDirSlots = 36;
inline constexpr WORD kEmptySlot = 0xFFFF;
inline constexpr DWORD kDirAttr74 = 74;
inline constexpr DWORD kDirAttr75 = 75;
inline constexpr DWORD kDirNumWidth = 76;  // bytes of a key-table number
inline constexpr DWORD kDirDictCount = 77; // 0xFF reads as 10
inline constexpr DWORD kDirOffsets = 80;   // u32 a non-empty slot

// ---- First 20 bytes of every index header ----
inline constexpr DWORD kHeadBytes = 20;
inline constexpr DWORD kHeadForwardKind = 10; // kind to look for in the multi-index file
inline constexpr DWORD kHeadFlags = 11;
inline constexpr BYTE kHeadForwardBit = 0x10;

// ---- Headword index header (single dictionary) ----
inline constexpr DWORD kHdrBytes = 2048;
inline constexpr DWORD kHdrKind = 3;        // u16
inline constexpr DWORD kHdrWordCount = 5;   // u32
inline constexpr DWORD kHdrLanguage = 9;    // u8
inline constexpr DWORD kHdrExtension = 12;  // u8
inline constexpr DWORD kHdrHasLineOff = 13; // u8
inline constexpr DWORD kHdrKept14 = 14;     // 9 x u8
inline constexpr DWORD kHdrFrontMarkPos = 18;
inline constexpr DWORD kHdrBackMarkPos = 19;
inline constexpr DWORD kHdrLengthBits = 20;
inline constexpr DWORD kHdrDerivedBits = 21;
inline constexpr DWORD kHdrPriKeyLen = 27;
inline constexpr DWORD kHdrRevPriKeyLen = 28;
inline constexpr DWORD kHdrSecKeyLen = 29;
inline constexpr DWORD kHdrRevSecKeyLen = 30;
inline constexpr DWORD kHdrPriCount = 31;      // u16
inline constexpr DWORD kHdrBlockCount = 33;    // u16
inline constexpr DWORD kHdrRevPriCount = 35;   // u16
inline constexpr DWORD kHdrRevBlockCount = 37; // u16
inline constexpr DWORD kHdrGroupStride = 39;   // u16
inline constexpr DWORD kHdrGroupLength = 41;   // u16
inline constexpr DWORD kHdrRevBlockNibs = 43;
inline constexpr DWORD kHdrRevPosNibs = 44;
inline constexpr DWORD kHdrPostfixCount = 45; // u16
inline constexpr DWORD kHdrPacking = 47;
inline constexpr DWORD kHdrSchemeParams = 48; // seg record width, seg shift, high width, low width
inline constexpr DWORD kHdrLineOffCount = 57; // u32
inline constexpr DWORD kHdrEntryNibs = 65;
inline constexpr DWORD kHdrLoKeyNibs = 66;
inline constexpr DWORD kHdrLoValNibs = 67;
inline constexpr DWORD kHdrHasLineList = 68;
inline constexpr DWORD kHdrKanjiParams = 69; // kanji index: X, T1, T2, T3, T4 of the kanji codes
inline constexpr DWORD kHdrPackWidth = 74;
// Address slots (8 bytes each, the first four read).
inline constexpr DWORD kHdrPriAddr = 89;
inline constexpr DWORD kHdrSecAddr = 97;
inline constexpr DWORD kHdrBlockAddr = 105;
inline constexpr DWORD kHdrEntryAddr = 113;
inline constexpr DWORD kHdrScheme1Addr = 121;
inline constexpr DWORD kHdrScheme2Addr = 129;
inline constexpr DWORD kHdrDerivedAddr = 137;
inline constexpr DWORD kHdrLineOffAddr = 153;
inline constexpr DWORD kHdrFrontMarkAddr = 185;
inline constexpr DWORD kHdrBackMarkAddr = 193;
inline constexpr DWORD kHdrLengthAddr = 201;
inline constexpr DWORD kHdrRevPriAddr = 209;
inline constexpr DWORD kHdrRevSecAddr = 217;
inline constexpr DWORD kHdrRevRecAddr = 225;
inline constexpr DWORD kHdrPostfixMaskAddr = 233;
inline constexpr DWORD kHdrPostfixStrAddr = 241;
inline constexpr DWORD kHdrCodePairAddr = 249;
inline constexpr DWORD kHdrCodePairCount = 253; // a count, not an address
// A kanji index keeps its kanji code table (one u16 a code, lead byte high) in the code-pair
// slot: address at 249, number of codes at 253.
inline constexpr DWORD kHdrKanjiCodeAddr = kHdrCodePairAddr;
inline constexpr DWORD kHdrKanjiCodeCount = kHdrCodePairCount;
inline constexpr DWORD kHdrLineListAddr = 289;

// ---- Headword index header (multi-dictionary index of N dictionaries) ----
// N u16 dictionary IDs from offset 12 (ended early by 0xFFFF, all N slots taken), a u8
// line-offset-tables flag, N u16 IDs of the dictionaries with a line-offset table, a 65-byte
// block of geometry, one 14-byte record a line-offset table (N of them), a u8 line-offset-list
// flag, N u16 IDs of the lists and N u32 list counts, 20 bytes, then the 8-byte address slots.
inline constexpr DWORD kMhDictIDs = 12;
inline constexpr DWORD MhLineOffFlag(DWORD n) {
    return kMhDictIDs + 2 * n;
}
inline constexpr DWORD MhLineOffIDs(DWORD n) {
    return MhLineOffFlag(n) + 1;
}
inline constexpr DWORD MhBlock(DWORD n) {
    return MhLineOffIDs(n) + 2 * n;
}
inline constexpr DWORD kMhBlockBytes = 65;
// Offsets inside the 65-byte block.
inline constexpr DWORD kMbExtension = 1;
inline constexpr DWORD kMbKept16 = 2; // seven bytes: header bytes 16-22 of a single index
inline constexpr DWORD kMbDictBits = 13;
inline constexpr DWORD kMbPriKeyLen = 14; // then reverse primary, secondary, reverse secondary
inline constexpr DWORD kMbPriCount = 18;  // u16: then blocks, reverse primary, reverse blocks
inline constexpr DWORD kMbGroupStride = 26;
inline constexpr DWORD kMbGroupLength = 28;
inline constexpr DWORD kMbRevBlockNibs = 30;
inline constexpr DWORD kMbRevPosNibs = 31;
inline constexpr DWORD kMbPostfixCount = 32;
inline constexpr DWORD kMbPacking = 34;
inline constexpr DWORD kMbSchemeParams = 35;
inline constexpr DWORD kMbMultiValues = 43; // 19 bytes
inline constexpr DWORD kMbEntryNibs = 62;
inline constexpr DWORD kMbLoKeyNibs = 63;
inline constexpr DWORD kMbLoValNibs = 64;
inline constexpr DWORD MhLineOffRecords(DWORD n) {
    return MhBlock(n) + kMhBlockBytes;
}
inline constexpr DWORD kMhLineOffRecordBytes = 14; // u32 count, six bytes, u32
inline constexpr DWORD MhListFlag(DWORD n) {
    return MhLineOffRecords(n) + kMhLineOffRecordBytes * n;
}
inline constexpr DWORD MhListIDs(DWORD n) {
    return MhListFlag(n) + 1;
}
inline constexpr DWORD MhListCounts(DWORD n) {
    return MhListIDs(n) + 2 * n;
}
inline constexpr DWORD MhSlots(DWORD n) {
    return MhListCounts(n) + 4 * n + 20;
}
/// Address slots of a multi-dictionary header, in order (8 bytes each).
enum EMultiSlot : DWORD {
    kMsPri = 0,
    kMsSec,
    kMsBlock,
    kMsCodePair /* address, then the count */,
    kMsEntry,
    kMsScheme1,
    kMsScheme2,
    kMsDerived,
    kMsKept8,
    kMsFrontMark,
    kMsBackMark,
    kMsLength,
    kMsRevPri,
    kMsRevSec,
    kMsRevRec,
    kMsPostfixMask,
    kMsPostfixStr,
    kMsWordDict,
    kMsRunBase = 18,      // run-base table: plain values, or the first scheme address
    kMsRunBase2 = 19,     // second scheme address of the run-base table
    kMsRunCountSeg = 20,  // run counts: segment table (5-nibble positions)
    kMsRunCountData = 21, //   and the class-coded codes
    kMsRunOrderSeg = 22,  // run order: segment table
    kMsWdno1 = 23,        // value table of the run counts
    kMsRunOrderData = 24, //   and the run order's codes
    kMsWdno2 = 28,        // value table of the run order
    kMsLineOff = 29       /* 4 a table, then 1 a list */
};
inline constexpr DWORD MhSlot(DWORD n, DWORD slot) {
    return MhSlots(n) + 8 * slot;
}
inline constexpr DWORD MhLineOffSlot(DWORD n, DWORD k) {
    return MhSlot(n, kMsLineOff + 4 * k);
}
inline constexpr DWORD MhListSlot(DWORD n, DWORD k) {
    return MhSlot(n, kMsLineOff + 4 * n + k);
}

// ---- Word-number table of a multi-dictionary index ----
inline constexpr DWORD kWdnoHeadBytes = 17; // 16-byte head and one kept byte, then the values

// ---- Word numbering of a multi-dictionary index ----
// A search number is one word of one dictionary; the search numbers of one word (sorted by
// their dictionary's place in the ID list) form a run. Two layouts: a word stored once per
// dictionary (every search number a word of the blocks, a run their equal stored words), or,
// for a kana index, a shared word stored once (the blocks' words numbered 0 .. word count - 1,
// each with a run of search numbers of its own, the runs following one another). For each word
// the run-base table gives its run's first search number and the run-count table the run's
// length; for each search number the run-order table gives the order value (dictionary place
// << shift), and the entry, line-offset and word-to-dictionary tables are by search number. A
// shared-word index's last run ends past the word count, which tells the layouts apart. The
// count and order tables are coded alike: a segment table of 5-nibble positions (one a segment
// of kRunSegmentWords values) into a data area of class-coded codes; a code is a record of the
// value table (a word-number table: repeat count, value). Their parameters are bytes of the
// 19 multi-dictionary values of the header (offsets below, from kMbMultiValues).
inline constexpr DWORD kMvRunBasePacking = 0; // 0 plain nibbles, 1 segment/offset, 2 step
inline constexpr DWORD kMvRunBaseNibs = 1;    // nibbles of a plain value (0: no run-base table)
inline constexpr DWORD kMvRunBaseParams = 2;  // four segment/offset parameters
inline constexpr DWORD kMvRunSwitch = 6;      // 1 or 2: the index has no run counts
inline constexpr DWORD kMvOrderFlag = 7;      // 1: the run-order table is present
inline constexpr DWORD kMvOrderShift = 8;     // shift of the dictionary place in an order value
inline constexpr DWORD kMvSegmentWords = 9;   // values a segment
inline constexpr DWORD kMvThresholds = 10;    // three first-nibble thresholds
inline constexpr DWORD kMvBase1 = 13;         // u8
inline constexpr DWORD kMvBase2 = 14;         // u16
inline constexpr DWORD kMvBase3 = 16;         // u16
inline constexpr int kRunSegmentWords = 16;
inline constexpr int kRunSegmentPosNibs = 5;
/// The class coding the builder writes: codes 0-7 take one nibble, 8-71 two, 72-583 three and
/// 584-8775 four.
inline constexpr BYTE kRunT1 = 8, kRunT2 = 12, kRunT3 = 14;
inline constexpr WORD kRunBase1 = 0x80 - 8, kRunBase2 = 0xC00 - 72, kRunBase3 = 0xE000 - 584;

// ---- Key tables ----
inline constexpr BYTE kLatinKeyPad = 94;   // converts to character 0
inline constexpr BYTE kLatinSentinel = 26; // 'Z'
inline constexpr BYTE kKanaKeyPad = 0xFF;  // compared as 0
inline constexpr BYTE kKanaSentinel = 0xFE;
inline constexpr BYTE kKanjiKeyPad = 0x00; // kanji keys are raw bytes: 0 ends a key
inline constexpr BYTE kKanjiSentinel = 0xFF;

// ---- Kanji codes ----
inline constexpr DWORD kMaxKanjiCodes = 0x10000; // entries of a kanji code table
inline constexpr BYTE kKanjiOneNibble = 35;      // T1 of 35: every nibble is a one-nibble code

// ---- Blocks ----
inline constexpr int kKeepSame = 14; // keep count of a word identical to the one before
inline constexpr int kMaxKeep = 13;  // the most characters a word keeps otherwise
inline constexpr int kMaxBlockWords = 256;
inline constexpr int kWordRoom = 500; // bytes of a rebuilt word with its zero

/// Index kinds of the headword search.
inline constexpr WORD kKindLatin = 0;
inline constexpr WORD kKindKana = 1;
inline constexpr WORD kKindDerived = 8;
/// Kind the builder gives a kanji headword index unless told otherwise; the unit's
/// configuration names it as the search number of the kanji language.
inline constexpr WORD kKindKanji = 10;

} // namespace kt::hwindex
