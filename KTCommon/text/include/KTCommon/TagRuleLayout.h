// Layout of the mark-up rule item (item 11 of a dictionary data file), once:
// the rule tables of the unit's dictionaries and the smaller table of user
// dictionaries. The reader (CKTTagRule, CKTUCTagRule) and the builder of
// tools/dictbuild both take every offset, width and fixed value from here.
//
// Both forms start with the word-library selector head of the text decoder
// (DictDataLayout.h): a u16 count n at offset 0, 14 bytes, then n records of
// 4 bytes. The rule tables follow at item offset 16 + 4 x n.
//
// Unit dictionaries (all little-endian, sections without gaps):
//   u16 A domains; A match words; A attribute words;
//   u16 R rules; R records of 22 bytes (below);
//   u16 L override tables; L tables of A rule numbers;
//   u16 B tags; the default map (B rule numbers);
//   three list-type maps (quick view, example entry, idiom text): u16 count, count words;
//   u16 N font-height maps; N times {i16 pixel height, B rule numbers};
//   u16 G; the domain table (G words);
//   u16 S constant strings; when S > 0 a u32 not read; S records (below).
// User dictionaries: the selector count is also the rule count R; R records
// of 8 bytes follow the head, big-endian; every other table is fixed.
#pragma once

#include "KTCommon/DictDataLayout.h"
#include "platform/types.h"

namespace kt::tagrule {

/// Where the rule tables start: 16 + 4 x (the selector count at offset 0).
inline constexpr DWORD kHeadCount = kt::dictfile::kSelCount;
inline constexpr DWORD kHeadFixedBytes = kt::dictfile::kSelRecords;
inline constexpr DWORD kHeadRecordBytes = kt::dictfile::kSelRecordBytes;

/// "None" in rule, override and string fields.
inline constexpr WORD kNone = 0xFFFF;

// ---- Rule record of a unit dictionary (22 bytes) -----------------------------
inline constexpr DWORD kRuleBytes = 22;
inline constexpr DWORD kRuleDomain = 0;   // u16 TagDomainCode
inline constexpr DWORD kRuleAttr = 2;     // u32 TagLineAttr
inline constexpr DWORD kRuleReserved = 6; // u16 kept
inline constexpr DWORD kRuleOverride = 8; // u16 override-table number, kNone = none
inline constexpr DWORD kRulePrefix = 10;  // u16 constant-string number, kNone = none
inline constexpr DWORD kRulePostfix = 12; // u16 constant-string number, kNone = none
inline constexpr DWORD kRuleIndent = 14;  // u16: low byte first-line indent, high byte fixed length
inline constexpr DWORD kRuleWrap = 16;    // u16 wrap indent
inline constexpr DWORD kRuleReserved2 = 18; // u32 kept

/// Number of list-type maps (list types 1, 2, 3).
inline constexpr int kListTypeMaps = 3;

// ---- Constant strings ---------------------------------------------------------
/// A record is held in 128 words: flag word, parameter words, string, terminating 0.
inline constexpr int kConstStrWords = 128;
/// Flag bits that each bring one parameter word, in the order the words follow.
inline constexpr WORD kConstStrParamFlags[5] = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800};
/// Flag bit of a string of codes ended by 0 after the parameter words.
inline constexpr WORD kConstStrHasString = 0x0400;

// ---- Domain codes ---------------------------------------------------------------
inline constexpr WORD kDomainNumberMask = 0x00FF;
inline constexpr WORD kDomainBegin = 0x0100;
inline constexpr WORD kDomainEnd = 0x0200;
/// Depth of the domain stack.
inline constexpr int kMaxDomainDepth = 8;
/// Domain-table index of a walk kind: 1 for kind 2, 2 for 32, 3 for 16, 4 for 1024, 5 for
/// a kind with bit 0x80 or 0x08, 0 for every other kind.
inline constexpr int DomainTableIndex(WORD kind) {
    return kind == 2       ? 1
           : kind == 32    ? 2
           : kind == 16    ? 3
           : kind == 1024  ? 4
           : (kind & 0x88) ? 5
                           : 0;
}

// ---- User dictionaries ------------------------------------------------------------
inline constexpr DWORD kUserRuleBytes = 8;
inline constexpr DWORD kUserRuleDomain = 0; // u16 big-endian
inline constexpr DWORD kUserRuleAttr = 2;   // u32 big-endian
inline constexpr DWORD kUserRuleIndent = 6; // u8 first-line indent
inline constexpr DWORD kUserRuleWrap = 7;   // u8 wrap indent
/// Attribute bit of the end line of a block in a user dictionary.
inline constexpr DWORD kUserBlockEndLine = 0x40000000;
/// The fixed tables of every user dictionary.
inline constexpr int kUserDomains = 4;
inline constexpr WORD kUserDomainMatch[kUserDomains] = {3, 3, 0x403, 1};
inline constexpr WORD kUserDomainAttr[kUserDomains] = {1, 1, 2, 1};
inline constexpr int kUserDomainTableWords = 7;
inline constexpr WORD kUserDomainTable[kUserDomainTableWords] = {0, 2, 0, 0, 2, 0, 0};

} // namespace kt::tagrule
