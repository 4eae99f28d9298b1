// The constant tables of the spelling check and the pure operations built on
// them: phonetic codes of letters and of packed headword characters, the
// substitution rules that respell an input, the base substitution costs by
// word length, the hint texts of the result list, the phonetic distance of
// two words and the generation of an input's respellings.
//
// Phonetic codes: one byte per character; the low nibble is the class, the
// high nibble tells members of a class apart; two codes are similar when
// their classes are equal. 0x10 is the separator (class 0).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

/// One substitution rule: cost, pattern, replacement (zero-ended bytes). A table ends with a
/// row whose cost is 0.
struct tagPrefixSubs {
    DWORD dwCost;
    const char* pPattern;
    const char* pReplace;
};

namespace ktspell {

inline constexpr int kMaxPhoneCodes = 250; // phonetic codes of one word
inline constexpr int kMaxVariants = 60;    // respellings of one input
inline constexpr int kMaxCost = 40;        // a comparison stops once its cost passes this
inline constexpr BYTE kSeparator = 0x10;

extern const BYTE m_Disp2Phon[32];                 // upper-case letter - 0x3E -> phonetic code
extern const BYTE m_SpellCompresPhontic[46];       // packed headword alphabet -> phonetic code
extern const BYTE m_EngPhonErrs[32];               // base substitution cost by word length
extern const BYTE m_DicTypeMask[8];                // masks of packed codes of 1 to 8 bits
extern const DWORD m_JapIndexType[5];              // flags of a Japanese result by packed code
extern const tagPrefixSubs m_EngEndPhonetics[49];  // ending rules and the end row
extern const tagPrefixSubs m_EngStrPhonetics[340]; // beginning rules and the end row
extern const tagPrefixSubs m_EngJapPhonetics[5];   // single-letter confusions and the end row
extern const tagPrefixSubs m_JapPhonetics[3];      // kept with the others; no search uses it

// Hint texts: zero-ended display codes of the unit.
extern const WORD m_gEngGaiDan[4];
extern const WORD m_gEngOrigin[4];
extern const WORD m_gEngCandi[4];
extern const WORD m_gJapGaiDan[7];
extern const WORD m_gJapCandi[6];
extern const WORD m_gNotFoundGanDan[14];
extern const WORD* const m_gpEngSpllToken[3];
extern const WORD* const m_gpJapSpllToken[3];

/// Number of rows of a rule table before its end row.
int RuleCount(const tagPrefixSubs* table);

/// Base substitution cost for a word of `length` codes (lengths below 1 take the first entry,
/// lengths above 31 the last).
int PhonErrCost(int length);

/// Packed code `n` of `bits` bits (1, 2, 4 or 8) from `packed`, the first code in the most
/// significant bits of its byte; 0 for another width.
int PackedCode(const BYTE* packed, DWORD n, int bits);

/// Replaces `text` by the hint text of a result record's flags (nothing unless bit 22 is set):
/// language 1 takes the English texts, any other the Japanese ones; bit 9 or 16 appends the
/// not-found text. Flags with bit 22 and no selector bit leave `text` empty.
void GetHintString(std::u16string& text, unsigned long flags, unsigned char language);

/// Phonetic string of an upper-case word: one code per character (at most 250), the rest of
/// `codes` (251 bytes) cleared. Returns the number of codes written.
int AscToPhone(std::string_view word, BYTE codes[kMaxPhoneCodes + 1]);

/// Phonetic distance of `a` against `b` over `n` positions of `b`, added to `cost`; stops as
/// soon as the cost passes 40. Both strings are read only within their `cap` bytes (codes past
/// the end count as 0).
int CmpPhStr(const BYTE* a, size_t aCap, const BYTE* b, size_t bCap, int n, int cost);

/// One respelling of an input: the word and its initial cost.
struct SpellVariant {
    std::string word;
    int cost = 0;
};

/// The respellings of an upper-case input in the order the check tries them (the input itself,
/// the beginning rules, the ending rules, the single-letter rules, then each beginning rule
/// combined with each ending rule and with each single-letter rule), at most 60; a rule whose
/// result is empty makes none.
std::vector<SpellVariant> MakeSpellVariants(std::string_view input);

} // namespace ktspell
