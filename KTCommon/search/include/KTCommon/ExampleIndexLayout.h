// Layout of the example (AND), kanji-pick, inflection and kanji phrase
// indexes, once, for the readers (CKTSearchComm, CKTIdiomSearch) and the
// builder (tools/dictbuild, ExampleIndexBuilder).
//
// Every header starts with the common head (kind code, a u32 value, the
// language byte) and, where the index names dictionaries, D u16 dictionary IDs
// from offset 12 (D = the container's dictionary count, ended early by
// 0xFFFF, all D slots taken). R is the first byte after them. All numbers are
// little-endian; addresses count from the header's own position and stand in
// 8-byte slots whose first four bytes are read.
//
// The word lists of the example, kanji-pick and inflection indexes have the
// key tables and front-coded blocks of a headword index
// (HeadwordIndexLayout.h): the primary and secondary key tables and the block
// data, with one word a search number (here: a word number).
//
// Example index (M = 1 in a multi-index file, 0 in a dictionary's container):
//   R + kEx*            fixed fields; from kExWordPosPacking on, one byte later
//                       when M = 1 (add M);
//   S = R + kExAfter + M:
//     M = 1: one u32 a listed dictionary, its number of examples;
//     M = 0: kExOwnBlockBytes bytes, the records' code flag and width at
//            kExOwnCodeFlag and kExOwnCodeWidth;
//   S' after that: kSp* fields, then T = S' + kSpEndMulti (M = 1) or
//   S' + kSpEndOwn (M = 0) with the kT* slots.
// An example is one record of (code, entry number, line offset) nibbles; the
// word-to-list-position table holds W + 1 values (start of the example list of
// each word, then the total), the list-position-to-example table the
// concatenated ascending example lists. Word-order data: an example-to-item
// table of E + 1 values and a stream of word numbers (the example's words in
// text order).
#pragma once

#include "platform/types.h"

namespace kt::exindex {

// ---- Common head ----
inline constexpr DWORD kHeaderBytes = 2048; // read once by the example and kanji-pick readers
inline constexpr DWORD kHdKept0 = 0;        // u16
inline constexpr DWORD kHdKept2 = 2;        // u8
inline constexpr DWORD kHdKind = 3;         // u16
inline constexpr DWORD kHdValue = 5;        // u32: examples (kept); kanji-pick, inflection: words
inline constexpr DWORD kHdLanguage = 9;     // u8
inline constexpr DWORD kHdKept10 = 10;      // u16
inline constexpr DWORD kHdDictIDs = 12;     // D x u16
inline constexpr WORD kEndOfIDs = 0xFFFF;

/// Index kinds: the example (AND) index of Latin and pinyin input, of kana and kanji input,
/// the multi-index file's example index, the kanji-pick map, the default inflection index.
inline constexpr WORD kKindExampleLatin = 4;
inline constexpr WORD kKindExampleJapanese = 5;
inline constexpr WORD kKindExampleMulti = 16;
inline constexpr WORD kKindKanjiPick = 22;
/// A user dictionary's Japanese example indexes over the same examples: kana words (searched
/// with language 4) and every other word (language 5).
inline constexpr WORD kKindUserExampleKana = 128;
inline constexpr WORD kKindUserExampleKanji = 129;
inline constexpr WORD kKindInflection = 25;
inline constexpr WORD kKindInflectionLang = 27; // kinds above it pick a language (kind - 27)
/// The kanji phrase index (kind 2, kind 3 for a pinyin dictionary).
inline constexpr WORD kKindKanjiPhrase = 2;
inline constexpr WORD kKindKanjiPhrasePinyin = 3;

// ---- Example index header: positions from R (add M from kExWordPosPacking on) ----
inline constexpr DWORD kExExtension = 0;
inline constexpr DWORD kExKept1 = 1;
inline constexpr DWORD kExCodeFlagMulti = 2;  // M = 1: records carry a code
inline constexpr DWORD kExCodeWidthMulti = 3; // M = 1 only: code nibbles (low nibble used)
inline constexpr DWORD kExWordPosPacking = 3; // 0 plain, 1 segment/offset, 2 step
inline constexpr DWORD kExWordPosParams = 4;  // 4 x u8
inline constexpr DWORD kExPosExPacking = 8;
inline constexpr DWORD kExPosExParams = 9; // 4 x u8
inline constexpr DWORD kExKept13 = 13;     // 5 x u8
inline constexpr DWORD kExTotal = 18;      // u32: examples
inline constexpr DWORD kExWordPosNibs = 22;
inline constexpr DWORD kExPosExNibs = 23;
inline constexpr DWORD kExEntryNibs = 24;
inline constexpr DWORD kExLineNibs = 25;
inline constexpr DWORD kExPriKeyLen = 26;
inline constexpr DWORD kExRevPriKeyLen = 27;
inline constexpr DWORD kExSecKeyLen = 28;
inline constexpr DWORD kExRevSecKeyLen = 29;
inline constexpr DWORD kExPriCount = 30;      // u16
inline constexpr DWORD kExBlockCount = 32;    // u16
inline constexpr DWORD kExRevPriCount = 34;   // u16
inline constexpr DWORD kExRevBlockCount = 36; // u16
inline constexpr DWORD kExGroupStride = 38;   // u16
inline constexpr DWORD kExGroupLength = 40;   // u16
inline constexpr DWORD kExKept42 = 42;        // 2 x u8
inline constexpr DWORD kExPostfixCount = 44;  // u16
inline constexpr DWORD kExFrontMarks = 46;
inline constexpr DWORD kExBackMarks = 47;
inline constexpr DWORD kExLengthBits = 48;
inline constexpr DWORD kExAfter = 49; // S = R + 49 + M

// M = 0: the block at S.
inline constexpr DWORD kExOwnBlockBytes = 38;
inline constexpr DWORD kExOwnCodeFlag = 36;
inline constexpr DWORD kExOwnCodeWidth = 37;

// ---- At S' ----
inline constexpr DWORD kSpOrder = 0;       // word-order data present
inline constexpr DWORD kSpItemOffNibs = 1; // nibbles of an example-to-item value
inline constexpr DWORD kSpItemNibs = 2;    // nibbles of a word number in the item stream
inline constexpr DWORD kSpKanjiParams = 3; // 5 x u8 (multi-index file, user dictionary)
inline constexpr DWORD kSpUserKept = 13;   // user dictionary only
inline constexpr DWORD kSpStreamFlag = 15; // example-word-stream flag: marked items
inline constexpr DWORD kSpPriAddr = 20;
inline constexpr DWORD kSpSecAddr = 28;
inline constexpr DWORD kSpBlockAddr = 36;
inline constexpr DWORD kSpFrontMarkMulti = 44; // M = 1 only
inline constexpr DWORD kSpBackMarkMulti = 52;
inline constexpr DWORD kSpLengthMulti = 60;
inline constexpr DWORD kSpEndMulti = 68; // T = S' + 68 (M = 1)
inline constexpr DWORD kSpEndOwn = 44;   // T = S' + 44 (M = 0)

// ---- At T (8-byte slots) ----
inline constexpr DWORD kTRevPri = 0;
inline constexpr DWORD kTRevSec = 8;
inline constexpr DWORD kTRevRec = 16;
inline constexpr DWORD kTPostfixMask = 24;
inline constexpr DWORD kTPostfixStr = 32;
inline constexpr DWORD kTWordPos = 40; // word-to-list-position table (plain)
inline constexpr DWORD kTWordPosScheme1 = 48;
inline constexpr DWORD kTWordPosScheme2 = 56;
inline constexpr DWORD kTPosEx = 64; // list-position-to-example table (plain)
inline constexpr DWORD kTPosExScheme1 = 72;
inline constexpr DWORD kTPosExScheme2 = 80;
inline constexpr DWORD kTRecords = 88; // example records
inline constexpr DWORD kTKept96 = 96;
inline constexpr DWORD kTKept104 = 104;
// M = 1.
inline constexpr DWORD kTMultiKept112 = 112;
inline constexpr DWORD kTMultiItemOff = 120;
inline constexpr DWORD kTMultiItems = 128;
inline constexpr DWORD kTMultiCodePair = 136;      // input languages 4 and 5
inline constexpr DWORD kTMultiCodePairCount = 140; // a count
// M = 0.
inline constexpr DWORD kTOwnCodePair = 136;
inline constexpr DWORD kTOwnCodePairCount = 140; // a count
inline constexpr DWORD kTOwnFrontMark = 144;
inline constexpr DWORD kTOwnBackMark = 152;
inline constexpr DWORD kTOwnLength = 160;
inline constexpr DWORD kTOwnItemOff = 232;
inline constexpr DWORD kTOwnItems = 240;

/// Position S of an example header (R from the head, M the multi-index flag).
inline constexpr DWORD ExS(DWORD r, DWORD m) {
    return r + kExAfter + m;
}

/// Item marks of a marked word stream (W2 = nibbles of an item): the group mark is the top bit,
/// the alternative mark the bit below it.
inline constexpr DWORD ItemGroupMark(int w2) {
    return DWORD(1) << (4 * w2 - 1);
}
inline constexpr DWORD ItemAltMark(int w2) {
    return DWORD(1) << (4 * w2 - 2);
}

/// Key lengths a record and the limits of what the readers take.
inline constexpr int kMaxDicts = 10;
inline constexpr int kMaxNibbleWidth = 8;

} // namespace kt::exindex

namespace kt::kjpick {

// ---- Kanji-pick header: positions from R ----
inline constexpr DWORD kKept0 = 0; // 6 x u8
inline constexpr DWORD kKept6 = 6;
inline constexpr DWORD kPriKeyLen = 7; // stored in characters: the reader doubles it
inline constexpr DWORD kPriCount = 8;  // u16
inline constexpr DWORD kGroupStride = 10;
inline constexpr DWORD kGroupLength = 12;
inline constexpr DWORD kSecKeyLen = 14; // doubled likewise
inline constexpr DWORD kBlockCount = 15;
inline constexpr DWORD kPacking = 17;     // entry table: 0 plain, 1 segment/offset, 2 step
inline constexpr DWORD kParams = 18;      // 4 x u8 segment/offset parameters
inline constexpr DWORD kEntryNibs = 22;   // nibbles of a plain entry table value
inline constexpr DWORD kKept23 = 23;      // u32
inline constexpr DWORD kKanjiParams = 50; // X, T1, T2, T3, T4
inline constexpr DWORD kPackWidth = 55;   // not for card files
inline constexpr DWORD kExtension = 56;
inline constexpr DWORD kRevPriCount = 57; // system files only: u16
inline constexpr DWORD kRevBlockCount = 59;
inline constexpr DWORD kKept61 = 61; // 2 x u8
inline constexpr DWORD kPostfixCount = 63;
inline constexpr DWORD kLine2Nibs = 65;
inline constexpr DWORD kPriAddr = 75;
inline constexpr DWORD kSecAddr = 83;
inline constexpr DWORD kBlockAddr = 91;
inline constexpr DWORD kKanjiCodeAddr = 99;
inline constexpr DWORD kKanjiCodeCount = 103; // a count
inline constexpr DWORD kEntryAddr = 107;
inline constexpr DWORD kScheme1Addr = 115;
inline constexpr DWORD kScheme2Addr = 123;
inline constexpr DWORD kWordDictAddr = 131; // the header's own position when there is none
inline constexpr DWORD kKeptAddr139 = 139;  // 6 slots
inline constexpr DWORD kDerivedAddr = 187;
inline constexpr DWORD kRevPriAddr = 195;
inline constexpr DWORD kRevSecAddr = 203;
inline constexpr DWORD kRevRecAddr = 211;
inline constexpr DWORD kPostfixMaskAddr = 219;
inline constexpr DWORD kPostfixStrAddr = 227;
inline constexpr DWORD kLine2Addr = 235;
inline constexpr DWORD kEnd = 239;

} // namespace kt::kjpick

namespace kt::inflindex {

inline constexpr DWORD kHeaderBytes = 512;
// ---- Inflection header: positions from R ----
inline constexpr DWORD kPriKeyLen = 0;
inline constexpr DWORD kPriCount = 1;    // u16
inline constexpr DWORD kGroupStride = 3; // u16
inline constexpr DWORD kSecKeyLen = 5;
inline constexpr DWORD kBlockCount = 6;  // u16
inline constexpr DWORD kGroupLength = 8; // u16, also the size of an inflection block
inline constexpr DWORD kPacking = 10;    // 5 x u8: entry table packing (0 plain, 1 segment/offset,
                                         // 2 step) and its 4 parameters; plain: width first
inline constexpr DWORD kValueNibs = 15;  // nibbles of a sum or block table value
inline constexpr DWORD kKept16 = 16;
inline constexpr DWORD kKept17 = 17;          // u16
inline constexpr DWORD kBlockTableCount = 19; // u32: inflection blocks
inline constexpr DWORD kHasLangTable = 23;
inline constexpr DWORD kPriAddr = 43;
inline constexpr DWORD kSecAddr = 51;
inline constexpr DWORD kBlockAddr = 59; // word list blocks
inline constexpr DWORD kEntryAddr = 67;
inline constexpr DWORD kScheme1Addr = 75;
inline constexpr DWORD kScheme2Addr = 83;
inline constexpr DWORD kKept91 = 91;
inline constexpr DWORD kInflBlockAddr = 99;   // blocks of the inflected forms
inline constexpr DWORD kBlockTableAddr = 107; // first form number of each inflection block
inline constexpr DWORD kSumTableAddr = 115;   // first form number of each word, then the total
inline constexpr DWORD kLangTableAddr = 123;  // one byte a word number
inline constexpr DWORD kEnd = 127;

/// Most forms one word has (more would not be a word's inflections).
inline constexpr DWORD kMaxForms = 1000;
/// Inflection index kind the spelling check reads when the request names none.
inline constexpr WORD kKindSpellInflection = 24;

/// Most equal words GetInfSearNoSum collects.
inline constexpr int kMaxEqualWords = 500;

} // namespace kt::inflindex

namespace kt::kjphrase {

// ---- Kanji phrase index header: offsets from the index's start ----
inline constexpr DWORD kHeaderBytes = 2046;
inline constexpr DWORD kSlot = 0;  // u16: position of its directory entry
inline constexpr DWORD kMark2 = 2; // non-zero
inline constexpr DWORD kKind = 3;  // u16: 2 (3 for a pinyin dictionary)
inline constexpr DWORD kMark12 = 12;
inline constexpr DWORD kPlainNibs = 13; // phrase-to-entry plain table width
inline constexpr DWORD kMark15 = 15;
inline constexpr DWORD kPinyin = 17;
inline constexpr DWORD kEntryNibs = 104; // A
inline constexpr DWORD kPtrNibs = 105;   // B
inline constexpr DWORD kTableKind = 106; // 2 step, 1 segment/offset, else plain
inline constexpr DWORD kSegParams = 107; // 4 x u8
inline constexpr DWORD kEntryTableOff = 492;
inline constexpr DWORD kEntryTableSize = 496;
inline constexpr DWORD kPlainOff = 500;
inline constexpr DWORD kScheme1Off = 508;
inline constexpr DWORD kScheme2Off = 516;

} // namespace kt::kjphrase
