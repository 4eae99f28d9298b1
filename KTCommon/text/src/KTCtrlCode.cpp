// Control-code pair tables, code tests and in-place text filters (see
// KTCommon/KTCtrlCode.h). The filters edit a zero-ended code array: a removed
// range is closed by moving the rest of the text (with its 0) up.
#include "KTCommon/KTCtrlCode.h"

#include "KTCommon/KTTagRule.h"

#include <algorithm>

namespace {

// Builds a pair whose end code is its begin code plus one. Every table below keeps this rule, and
// PopCharStack matches end codes by the same plus-one rule; P(0xFF52) gives {0xFF52, 0xFF53}.
constexpr tagFilterPair P(WORD bgn) {
    return {bgn, static_cast<WORD>(bgn + 1)};
}

/// Length of a zero-ended text.
std::size_t Len(const WORD* text) {
    // Counts the codes before the terminating 0; the text must be non-null and zero-ended.
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

/// Removes text[from, to) (to at most the text's end).
void Erase(WORD* text, std::size_t from, std::size_t to) {
    // Moves the tail, from to through its terminator (n + 1 codes in all), down onto from. A to
    // past the end is clamped, so the range is simply cut at the text's end. Example: on "abcd",
    // Erase(1, 3) leaves "ad".
    const std::size_t n = Len(text);
    to = std::min(to, n);
    if (from >= to)
        return;
    std::copy(text + to, text + n + 1, text + from);
}

/// Position after skipping up to `count` codes from `at`, stopping at the terminating 0.
std::size_t Skip(const WORD* text, std::size_t at, std::size_t count) {
    // Never passes the terminator: on "abc", Skip(text, 2, 4) answers 3, the place of the 0.
    while (count-- > 0 && text[at])
        ++at;
    return at;
}

/// Removes every code for which drop(code) holds.
template <class F> void RemoveIf(WORD* text, F drop) {
    // Compacts in place: out trails i, so kept codes only move down, and the terminator is written
    // right after the last kept code.
    std::size_t out = 0;
    for (std::size_t i = 0; text[i]; ++i)
        if (!drop(text[i]))
            text[out++] = text[i];
    text[out] = 0;
}

} // namespace

// Answers how many address codes follow p[0]. The multi-jump form counts through its end code, or
// to the text's end without the 0. Otherwise it counts an optional dictionary flag with its four
// codes, then digits codes, each step stopping at the terminator. Example: digits 8 gives 8
// without the flag and 13 with it.
int KTAddressLength(const WORD* p, int digits, int unicode) {
    // Matches the display code itself or, in Unicode mode, also its Unicode counterpart.
    auto is = [unicode](WORD c, WORD display) {
        return c == display || (unicode && c == KTUnicodeCtrlCode(display));
    };
    int n = 1;
    if (is(p[1], CC_MJUMP_BGN)) {
        while (p[n] && !is(p[n], CC_MJUMP_END))
            ++n;
        // With the end code found, the count runs from p[1] through p[n]; without it, p[n] is the
        // terminator and is not counted.
        return p[n] ? n : n - 1;
    }
    if (is(p[1], CC_DICT_FLAG))
        for (int k = 0; k < 5 && p[n]; ++k)
            ++n;
    for (int k = 0; k < digits && p[n]; ++k)
        ++n;
    return n - 1;
}

// Begin and end codes of display-code pairs; every lookup stops at the {0, 0} row.
const tagFilterPair g_DispCtrlPairs[25] = {P(0xFF00), P(0xFF02), P(0xFF04), P(0xFF06), P(0xFF08),
                                           P(0xFF0A), P(0xFF0C), P(0xFF0E), P(0xFF10), P(0xFF12),
                                           P(0xFF14), P(0xFF16), P(0xFF18), P(0xFF40), P(0xFF50),
                                           P(0xFF52), P(0xFF5E), P(0xFF54), P(0xFF56), P(0xFF50),
                                           P(0xFF5C), P(0xFF62), P(0xFF20), P(0xFF66), {0, 0}};

// The Unicode pairs, in the 0xE0xx range, also ended by a {0, 0} row.
const tagFilterPair g_UCCtrlPairs[26] = {
    P(0xE000), P(0xE002), P(0xE004), P(0xE006), P(0xE008), P(0xE00A), P(0xE00C),
    P(0xE00E), P(0xE010), P(0xE012), P(0xE014), P(0xE016), P(0xE018), P(0xE01A),
    P(0xE01C), P(0xE01E), P(0xE050), P(0xE052), P(0xE05E), P(0xE054), P(0xE056),
    P(0xE050), P(0xE05C), P(0xE062), P(0xE066), {0, 0}};

// The pairs whose end codes IsMatedCtrlCodeEnd tests.
const tagFilterPair g_MatedCtrlPairs[17] = {P(0xFF00), P(0xFF02), P(0xFF04), P(0xFF06), P(0xFF08),
                                            P(0xFF0A), P(0xFF0C), P(0xFF0E), P(0xFF10), P(0xFF12),
                                            P(0xFF14), P(0xFF16), P(0xFF18), P(0xFF40), P(0xFF64),
                                            P(0xFF66), {0, 0}};

// ---------------------------------------------------------------------------
// Code tests

int CKTCtrlCodeText::IsEmptyCode(WORD code) {
    // Code 1 and every code from 0xFF00 up count as empty, which is what NoPostChar skips.
    return code == 1 || code >= 0xFF00 ? 1 : 0;
}

int CKTCtrlCodeText::IsUC_EmptyCode(WORD code) {
    // Unicode empty codes: the space, 0x3000 and the private codes 0xE000 to 0xE0FF.
    return code == 0x0020 || code == 0x3000 || (code >= 0xE000 && code <= 0xE0FF) ? 1 : 0;
}

int CKTCtrlCodeText::IsUC_RefEndCode(WORD code) {
    return code == 0xE055 || code == 0xE057 || code == 0xE05A ? 1 : 0;
}

int CKTCtrlCodeText::IsMatedCtrlCodeEnd(WORD code) {
    return IsFilterCharEnd(code, g_MatedCtrlPairs);
}

// Linear search that stops at the first row with a zero begin code; a null table answers 0.
int CKTCtrlCodeText::IsFilterCharBgn(WORD code, const tagFilterPair* pairs) {
    for (const tagFilterPair* p = pairs; p && p->wBgn; ++p)
        if (p->wBgn == code)
            return 1;
    return 0;
}

// Compares end codes, but still ends at the row whose begin code is 0.
int CKTCtrlCodeText::IsFilterCharEnd(WORD code, const tagFilterPair* pairs) {
    for (const tagFilterPair* p = pairs; p && p->wBgn; ++p)
        if (p->wEnd == code)
            return 1;
    return 0;
}

// Display digits: 148 to 163 give 0 to 15, and 184 to 189 give 10 to 15. Any other code reads as
// 0. Example: 150 gives 2 and 186 gives 12.
int CKTCtrlCodeText::ConvDispCodeToNum(WORD code) {
    if (code >= 148 && code <= 163)
        return code - 148;
    if (code >= 184 && code <= 189)
        return code - 184 + 10;
    return 0;
}

int CKTCtrlCodeText::ConvDispCodeToNumBoth(WORD code, int unicode) {
    if (!unicode)
        return ConvDispCodeToNum(code);
    // A code that is no ASCII hex digit answers 0 rather than a negative value.
    return std::max(KTAsciiHexValue(code), 0);
}

// Answers 1 when only empty codes follow the first code; the first code itself is never tested. A
// null or empty text also answers 1.
int CKTCtrlCodeText::NoPostChar(const WORD* text) {
    if (!text || !text[0])
        return 1;
    for (const WORD* p = text + 1; *p; ++p)
        if (!IsEmptyCode(*p))
            return 0;
    return 1;
}

int CKTCtrlCodeText::UCNoPostChar(const WORD* text) {
    if (!text || !text[0])
        return 1;
    for (const WORD* p = text + 1; *p; ++p)
        if (!IsUC_EmptyCode(*p))
            return 0;
    return 1;
}

// Any one of the five rule tests is enough; without a rule object no line is ignored.
int CKTCtrlCodeText::IsQuickViewIgnoreLine(CKTTagRuleSet* rule, WORD tag) {
    if (!rule)
        return 0;
    return rule->BMP_LN(tag) || rule->TITLE_LN(tag) || rule->JBMP_LN(tag) || rule->FILL_LN(tag) ||
                   rule->TBL_LN(tag)
               ? 1
               : 0;
}

int CKTCtrlCodeText::IsUserQuickViewIgnoreLine(CKTTagRuleSet* rule, WORD tag) {
    if (!rule)
        return 0;
    // Also ignores lines whose tag has the TLA_USER_END attribute.
    return IsQuickViewIgnoreLine(rule, tag) || rule->TAG_GET_ATTR(tag, TLA_USER_END) ? 1 : 0;
}

int CKTCtrlCodeText::IsAllIgnoreLine(CKTTagRuleSet* rule, WORD tag) {
    return rule && rule->TITLE_LN(tag) ? 1 : 0;
}

int CKTCtrlCodeText::IsAllCantFilterLine(CKTTagRuleSet* rule, WORD tag) {
    return rule && rule->FILL_LN(tag) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Text filters

void CKTCtrlCodeText::FilterExamKey(WORD* text) {
    // Both codes go wherever they stand, paired or not.
    if (text)
        RemoveIf(text, [](WORD c) { return c == CC_EXAMKEY_BGN || c == CC_EXAMKEY_END; });
}

void CKTCtrlCodeText::UC_FilterExamKey(WORD* text) {
    if (text)
        RemoveIf(text, [](WORD c) {
            return c == KTUnicodeCtrlCode(CC_EXAMKEY_BGN) || c == KTUnicodeCtrlCode(CC_EXAMKEY_END);
        });
}

// Each end code takes the text from the nearest begin code before it through itself, so nested
// pairs go inner first. Example: "a(b(c)d)e" becomes "a(bd)e", then "ae".
void CKTCtrlCodeText::RemoveParentheses(WORD* text) const {
    if (!text)
        return;
    const WORD bgn = m_bUnicode ? KTUnicodeCtrlCode(CC_EXPAND_BGN) : WORD(CC_EXPAND_BGN);
    const WORD end = m_bUnicode ? KTUnicodeCtrlCode(CC_EXPAND_END) : WORD(CC_EXPAND_END);
    std::size_t i = 0;
    while (text[i]) {
        if (text[i] != end) {
            ++i;
            continue;
        }
        // The latest begin code before this end code.
        std::size_t b = i;
        while (b > 0 && text[b - 1] != bgn)
            --b;
        if (b == 0) {
            ++i; // an end code without a begin stays
            continue;
        }
        Erase(text, b - 1, i + 1);
        // The text has shifted down, so resuming at b - 1 tests the codes that moved into the gap.
        i = b - 1;
    }
}

// Each begin code goes together with everything up to its end code, then m_wAddrLen address codes.
// In display mode one more code goes when it is above 0x3000. i stays in place after an erase, so
// the code that moves there is tested next.
void CKTCtrlCodeText::RemoveLittleBook(WORD* text) const {
    if (!text)
        return;
    const WORD bgn = m_bUnicode ? KTUnicodeCtrlCode(CC_EXHEAD_BGN) : WORD(CC_EXHEAD_BGN);
    const WORD end = m_bUnicode ? KTUnicodeCtrlCode(CC_EXHEAD_END) : WORD(CC_EXHEAD_END);
    for (std::size_t i = 0; text[i];) {
        if (text[i] != bgn) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (text[j] && text[j] != end)
            ++j;
        if (!text[j]) {
            text[i] = 0; // a reference cut off by the line's end goes with it
            return;
        }
        std::size_t stop = Skip(text, j + 1, m_wAddrLen);
        if (!m_bUnicode && text[stop] > 0x3000)
            ++stop;
        Erase(text, i, stop);
    }
}

// Only an expandCode directly before a display expand begin code goes; the begin code itself
// stays. An expandCode of 0 changes nothing.
void CKTCtrlCodeText::XMPRemoveNotDispCodeByExpand(WORD* text, WORD expandCode) {
    if (!text || expandCode == 0)
        return;
    for (std::size_t i = 0; text[i];) {
        if (text[i] == expandCode && text[i + 1] == CC_EXPAND_BGN)
            Erase(text, i, i + 1);
        else
            ++i;
    }
}

// Works in display mode only. A jump unwraps when its end code is followed by the dictionary flag
// and four hex digits with both bits 0x300 set: its label stays and the rest goes. Example: digits
// 0x0312 unwrap the jump, while 0x0212 leave it whole.
void CKTCtrlCodeText::DataCheckJumpStr(WORD* text) const {
    if (!text || m_bUnicode)
        return;
    for (std::size_t i = 0; text[i];) {
        if (text[i] != CC_JUMP_BGN) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (text[j] && text[j] != CC_JUMP_END)
            ++j;
        // A jump without an end code ends the scan; the text is left as it is from there.
        if (!text[j])
            return;
        if (text[j + 1] != CC_DICT_FLAG) {
            i = j + 1;
            continue;
        }
        const std::size_t digits = j + 2;
        const std::size_t afterDigits = Skip(text, digits, 4);
        // Reads the digits as a hex value; there are fewer than four when the text ends first.
        DWORD v = 0;
        for (std::size_t k = digits; k < afterDigits; ++k)
            v = v * 16 + static_cast<DWORD>(ConvDispCodeToNum(text[k]));
        if ((v & 0x300) != 0x300) {
            i = j + 1;
            continue;
        }
        // The label moves to the begin code's place; the end code, the flag, its digits and
        // the address go.
        const std::size_t label = j - i - 1;
        // The later range goes first, so that i still points at the begin code for the second
        // erase.
        Erase(text, j, Skip(text, afterDigits, m_wAddrLen));
        Erase(text, i, i + 1);
        // After both erases the label starts at i, so this moves i to the code after the label.
        i += label;
    }
}

// ---------------------------------------------------------------------------
// Quick-view filter

int CKTCtrlCodeText::QuickViewFilterData(WORD* text, WORD tag, DWORD entry, WORD line,
                                         CKTTagRuleSet* rule, int fullMode,
                                         const WCHAR* noDispInExhead) {
    // Answers 1 to keep the line. Answers 0 when the line is emptied: a title line, or a line the
    // exhead filter empties that is not a fill line.
    if (!text || !rule)
        return 1;
    // The stack of open codes is reset on each line that does not link to the previous one, so a
    // continuation line keeps the codes left open before it.
    if (!rule->LNKPREV_LN(tag))
        InitCharStack();
    DataCheckJumpStr(text);
    if (!fullMode)
        return 1;
    // An exhead whose picture line follows two lines further on stays whole.
    if (text[0] == CC_EXHEAD_BGN && line < 0xFFFD &&
        rule->JBMP_LN(rule->Tag_GetTagCode(entry, static_cast<WORD>(line + 2))))
        return 1;
    // An empty change line is kept as it is.
    if (text[0] == 0 && rule->CHG_LN(tag))
        return 1;
    if (rule->TITLE_LN(tag)) {
        text[0] = 0;
        return 0;
    }
    // Each exhead begin code goes with its kind code, its end code and its address; the code
    // after those too when it is a private code or the dictionary's hidden exhead code. A label
    // of more codes than the kind code goes whole, up to its end code, so that no digit of its
    // address is left to show as text.
    const WORD hidden = noDispInExhead ? static_cast<WORD>(noDispInExhead[0]) : 0;
    for (std::size_t i = 0; text[i];) {
        if (text[i] != CC_EXHEAD_BGN) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        // Also stops at the next begin code, so an exhead without an end code does not swallow the
        // one after it.
        while (text[end] && text[end] != CC_EXHEAD_END && text[end] != CC_EXHEAD_BGN)
            ++end;
        // end > i + 2 means at least two codes stand between the begin and end codes. Example:
        // with m_wAddrLen 8, the second form removes the begin code and the 10 codes after it.
        std::size_t stop = text[end] == CC_EXHEAD_END && end > i + 2
                               ? Skip(text, end + 1, m_wAddrLen)
                               : Skip(text, i + 1, std::size_t(m_wAddrLen) + 2);
        if ((text[stop] >= 0xE000 && text[stop] <= 0xEFFF) || (hidden && text[stop] == hidden))
            ++stop;
        Erase(text, i, stop);
    }
    // A line emptied here survives only as a fill line.
    if (text[0] == 0)
        return rule->FILL_LN(tag) ? 1 : 0;
    return 1;
}

// Answers 1 for an empty change line that is not an ignored line, when the next line that is not
// an ND_LN line is no change line. Answers 0 when the entry ends first, or when the text has
// codes.
int CKTCtrlCodeText::IsTrueNullChangeLine(WORD tag, const WORD* text, DWORD entry, WORD line,
                                          CKTTagRuleSet* rule) const {
    if (!rule || (text && text[0]) || !rule->CHG_LN(tag))
        return 0;
    if (m_bUnicode ? IsUserQuickViewIgnoreLine(rule, tag) : IsQuickViewIgnoreLine(rule, tag))
        return 0;
    // The counter is a DWORD, so the loop ends at 0xFFFF instead of wrapping.
    for (DWORD l = DWORD(line) + 1; l < 0xFFFF; ++l) {
        const WORD next = rule->Tag_GetTagCode(entry, static_cast<WORD>(l));
        if (next == 0xFFFF)
            return 0;
        if (!rule->ND_LN(next))
            return rule->CHG_LN(next) ? 0 : 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Stack of open control codes

void CKTCtrlCodeText::InitCharStack() {
    m_wCharStackDeep = 0;
    std::fill(std::begin(m_CharStack), std::end(m_CharStack), WORD(0));
}

// Answers the new depth, or -1 with the stack unchanged when it already holds KT_CHAR_STACK_DEPTH
// codes.
int CKTCtrlCodeText::PushCharStack(WORD code) {
    if (m_wCharStackDeep >= KT_CHAR_STACK_DEPTH)
        return -1;
    m_CharStack[m_wCharStackDeep++] = code;
    return m_wCharStackDeep;
}

// Removes the topmost code whose plus-one end code matches, shifts the codes above it down and
// answers the new depth; an empty stack answers -1. Example: [0xFF02, 0xFF52] with end 0xFF03
// leaves [0xFF52] and answers 1.
int CKTCtrlCodeText::PopCharStack(WORD endCode) {
    if (m_wCharStackDeep == 0)
        return -1;
    int found = m_wCharStackDeep - 1; // nothing matches: the top goes
    for (int k = m_wCharStackDeep - 1; k >= 0; --k)
        if (static_cast<WORD>(m_CharStack[k] + 1) == endCode) {
            found = k;
            break;
        }
    std::copy(m_CharStack + found + 1, m_CharStack + m_wCharStackDeep, m_CharStack + found);
    // The freed top place is zeroed, as InitCharStack leaves unused places.
    m_CharStack[--m_wCharStackDeep] = 0;
    return m_wCharStackDeep;
}
