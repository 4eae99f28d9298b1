// Character types and run lengths of the word splitter, and the classifier
// that turns the character at the lexer's position into a token.
//
// Every character gets a type word: class bits (letter, digit, kana, kanji),
// sign bits (closing, opening, adscript) from the font's 8-byte code-type
// record, and the extended bits (marks, joiners, brackets, adherers, run
// bits) from its extended-attribute record. A code without any class or sign
// bit is "unclassified" (0x100). Each GetCharType keeps a one-entry cache
// keyed by the code alone, because the classifier asks about the same
// character several times while it looks at it and its neighbours.
//
// The run lengths measure one unit from its first code: an English word
// takes letters, digits, joiners between two letters (or digits), bracketed
// letter groups and plain adhering signs; a number the same with digits; a
// Japanese unit one kana or kanji with the signs that adhere to it. Adhering
// signs ("adherers") carry run bits that say whether a run of them leads the
// next character or trails the previous one. Every walk stops at the text's
// terminating 0, so no measurement reads past the text.
#include "KTCommon/KTSplitWord.h"

#include "KTCommon/FontDisplay.h"
#include "KTCommon/FontTablesFormat.h"
#include "KTCommon/KTCtrlCode.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSplitCode.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

/// A one-entry type cache: the last code asked for and its type word.
struct TTypeCache {
    // The code whose type word is held in this entry; valid stays false until the first store, so
    // a fresh or reset cache never answers.
    WORD code = 0;
    DWORD type = 0;
    bool valid = false;
};
// One entry serves display-code lookups and the other Unicode lookups; CachedTypeWord picks
// between them with its unicode flag.
TTypeCache g_DispTypeCache;
TTypeCache g_UCTypeCache;

/// Every type word read from the font tables since they were last loaded, by file (display
/// and Unicode text apart) and code: Japanese text rarely repeats its last character, and each
/// miss of the one-entry caches would read two records through the block cache again.
struct TTypeMemo {
    // The font display's tables serial at which the memo was filled; once the display reports
    // another serial, CachedTypeWord drops every stored word.
    DWORD serial = 0;
    // Keyed by (unicode flag, file number); each vector holds 0x10000 entries, one per WORD code,
    // and an entry stays 0 until it has been read.
    std::map<std::pair<int, WORD>, std::vector<DWORD>> words; // kKnown | type, by code
};
TTypeMemo g_TypeMemo;
// The top bit marks a filled memo entry, so an entry that was never read (0) can be told apart
// from a stored word; it is stripped before the word is returned.
constexpr DWORD kKnown = 0x80000000;

// An adherer with any of these bits joins, leads or trails, so it is not "plain";
// TakePlainAdherers stops in front of it.
constexpr DWORD kPlainAdhererBlock =
    KT_CT_JOIN_NEXT | KT_CT_JOIN_PREV | KT_CT_LEAD_RUN | KT_CT_TRAIL_RUN;
// The font file ID that GetCharType turns into a file number with FileID2No when display text is
// typed as Unicode.
constexpr WORD kStandardUnicodeFontID = 4118;
/// Nesting of bracketed groups measured at most (deeper groups count as no group).
constexpr int kMaxParentDepth = 32;

// Lets each flag test add its bit with a plain OR, so a type word can be built up without
// branches.
DWORD Bit(bool on, DWORD bit) {
    return on ? bit : 0;
}

} // namespace

// r is the 8-byte code-type record, e the extended-attribute record, and unicode picks the byte
// layout of r; either pointer may be null. The class tests are ranked letter, digit, kana, kanji,
// so at most one class bit is set: a Unicode record with r[0]=0x80 and r[3]=0x80 types as a letter
// only. A closing type needs its bit without the opening bit in the same byte, so one code never
// gets both.
DWORD KTTypeWordOfRecords(const BYTE* r, const BYTE* e, int unicode) {
    DWORD t = 0;
    if (r) {
        bool letter, digit, kana, kanji;
        if (unicode) {
            letter = r[0] & 0x80;
            digit = !letter && (r[1] & 0x03);
            kana = !letter && !digit && (r[3] & 0x80);
            kanji = !letter && !digit && !kana && (r[3] & 0x10);
            t |= Bit((r[4] & 0x01) && !(r[4] & 0x02), KT_CT_CLOSE_TYPE);
            t |= Bit(r[4] & 0x02, KT_CT_OPEN_TYPE);
            t |= Bit(r[4] & 0x20, KT_CT_ADSCRIPT);
        } else {
            letter = r[0] & 0x01;
            digit = !letter && (r[2] & 0x03) == 0x03;
            kana = !letter && !digit && (r[3] & 0x10);
            kanji = !letter && !digit && !kana && (r[4] & 0x01);
            t |= Bit((r[5] & 0x40) && !(r[5] & 0x20), KT_CT_CLOSE_TYPE);
            t |= Bit(r[5] & 0x20, KT_CT_OPEN_TYPE);
            t |= Bit(r[5] & 0x01, KT_CT_ADSCRIPT);
        }
        t |= Bit(letter, KT_CT_LETTER) | Bit(digit, KT_CT_DIGIT) | Bit(kana, KT_CT_KANA) |
             Bit(kanji, KT_CT_KANJI);
    }
    // UNCLASSIFIED is set before the extended bits are added, so a code that has only marks or
    // joiners still carries it; IsCodeBreakPhon tests for that mix.
    if (t == 0)
        t = KT_CT_UNCLASSIFIED;
    if (e) {
        // The six low bits of e[0] become, in order, the six flags that start at KT_CT_CLOSE_MARK.
        for (int b = 0; b < 6; ++b)
            t |= Bit(e[0] & (1 << b), KT_CT_CLOSE_MARK << b);
        t |= Bit(e[1] & 0x01, KT_CT_BRACKET) | Bit(e[1] & 0x02, KT_CT_LETTER_JOINER) |
             Bit(e[1] & 0x04, KT_CT_DIGIT_JOINER);
        t |= Bit(e[2] & 0x01, KT_CT_JPN_ADHERE) | Bit(e[2] & 0x02, KT_CT_LETTER_ADHERE) |
             Bit(e[2] & 0x04, KT_CT_DIGIT_ADHERE);
    }
    return t;
}

// Clears both one-entry caches and the memo. The one-entry caches are checked before the tables
// serial, so after the font tables change only this reset stops them from answering with an old
// word.
void CKTCommSplitWord::ResetTypeCaches() {
    g_DispTypeCache = {};
    g_UCTypeCache = {};
    g_TypeMemo = {};
}

// ---- Type words ------------------------------------------------------------------------------
DWORD CKTCommSplitWord::GetExtAttr(WORD code, WORD fileNo) {
    // Returns only the extended bits of a code. Code 0, control codes, a missing font display or a
    // failed read all give 0.
    if (code == 0 || Codes().IsCtrlCode(code) || !m_pFontDisplay)
        return 0;
    // The buffer starts zeroed, so bytes the read does not set count as no flags.
    BYTE ext[fonttables::kExtAttrBufferBytes] = {};
    if (m_pFontDisplay->GetExtAttr(fileNo, code, ext, sizeof ext) != 0)
        return 0;
    // With no code-type record, KTTypeWordOfRecords adds UNCLASSIFIED; it is masked off so that
    // OR-ing these bits into a type word cannot mark a classified code as unclassified.
    return KTTypeWordOfRecords(nullptr, ext, 0) & ~static_cast<DWORD>(KT_CT_UNCLASSIFIED);
}

// Gives 0 (not even UNCLASSIFIED) for code 0 and control codes, and callers read that as "no
// character". When display text uses Unicode codes, the default Unicode splitter types the code,
// using the standard Unicode font when the project has a file cache app and the given file
// otherwise; with no such splitter the answer is 0.
DWORD CKTCommSplitWord::GetCharType(WORD code, WORD fileNo) {
    if (!IsDispCodeType()) {
        // Display text switched to Unicode codes: typed by the standard Unicode font.
        CKTUCSplitWord* uc = CKTUCSplitWord::GetDefaultObject(m_pProject);
        const WORD ucFile = m_pProject && m_pProject->GetFileCacheApp()
                                ? m_pProject->FileID2No(kStandardUnicodeFontID)
                                : fileNo;
        return uc ? uc->GetCharType(code, ucFile) : 0;
    }
    if (code == 0 || Codes().IsCtrlCode(code))
        return 0;
    // With a UI font, any code with one of its top three bits set is typed unclassified without
    // reading a table; for example 0x3042 & 0xE000 = 0x2000.
    if (m_bUIFont && (code & 0xE000))
        return KT_CT_UNCLASSIFIED;
    // unicode 0 selects the display-code record layout and the display one-entry cache.
    return CachedTypeWord(code, fileNo, 0);
}

// Looks in three places in order: the one-entry cache, the memo (only when a font display exists),
// then the font tables. Without a font display there is no record and no extended bits, so every
// code types as plain UNCLASSIFIED.
DWORD CKTCommSplitWord::CachedTypeWord(WORD code, WORD fileNo, int unicode) {
    TTypeCache& cache = unicode ? g_UCTypeCache : g_DispTypeCache;
    if (cache.valid && cache.code == code)
        return cache.type;
    DWORD* known = nullptr;
    if (m_pFontDisplay) {
        if (g_TypeMemo.serial != m_pFontDisplay->GetTablesSerial())
            g_TypeMemo = {m_pFontDisplay->GetTablesSerial(), {}};
        std::vector<DWORD>& words = g_TypeMemo.words[{unicode, fileNo}];
        // The vector for a file is sized to cover every WORD code the first time it is used, so
        // words[code] is always in range; on later calls the resize changes nothing.
        words.resize(0x10000);
        known = &words[code];
        if (*known & kKnown) {
            cache = {code, *known & ~kKnown, true};
            return cache.type;
        }
    }
    BYTE record[fonttables::kCodeTypeBytes] = {};
    // Only a GetCodeType result of 0 counts as found; any other result types the code from a null
    // record, which makes it unclassified.
    const bool found = m_pFontDisplay && m_pFontDisplay->GetCodeType(fileNo, code, record) == 0;
    const DWORD type =
        KTTypeWordOfRecords(found ? record : nullptr, nullptr, unicode) | GetExtAttr(code, fileNo);
    cache = {code, type, true};
    if (known)
        *known = kKnown | type;
    return type;
}

// The split code object is set up on the first call, using that call's file number, before control
// codes are tested.
DWORD CKTUCSplitWord::GetCharType(WORD code, WORD fileNo) {
    if (!m_pSplitCode)
        InitSplitCode(fileNo);
    if (code == 0 || Codes().IsCtrlCode(code))
        return 0;
    return CachedTypeWord(code, fileNo, 1);
}

// Each predicate tests one bit of the type word. Because KTTypeWordOfRecords ranks the classes, at
// most one of the letter, digit, kana and kanji bits is set for any code.
int CKTCommSplitWord::IsAdscript(WORD code, WORD fileNo) {
    return GetCharType(code, fileNo) & KT_CT_ADSCRIPT ? 1 : 0;
}
int CKTCommSplitWord::IsKanji(WORD code, WORD fileNo) {
    return GetCharType(code, fileNo) & KT_CT_KANJI ? 1 : 0;
}
int CKTCommSplitWord::IsJpnChar(WORD code, WORD fileNo) {
    return GetCharType(code, fileNo) & KT_CT_KANA ? 1 : 0;
}
int CKTCommSplitWord::IsEngChar(WORD code, WORD fileNo) {
    return GetCharType(code, fileNo) & KT_CT_LETTER ? 1 : 0;
}
int CKTCommSplitWord::IsDigit(WORD code, WORD fileNo) {
    return GetCharType(code, fileNo) & KT_CT_DIGIT ? 1 : 0;
}
// U+30FC (the prolonged sound mark) and U+3005 (the ideographic iteration mark) count as kanji
// whatever their table bits say.
int CKTUCSplitWord::IsKanji(WORD code, WORD fileNo) {
    return code == 0x30FC || code == 0x3005 || (GetCharType(code, fileNo) & KT_CT_KANJI) ? 1 : 0;
}

// Tells whether a code ends a phonetic run: kanji, kana and purely unclassified codes do. Other
// codes in 0x0001..0x2FFF do only when they are unclassified, carry a closing mark and are not
// brackets; a code typed UNCLASSIFIED|CLOSE_MARK breaks, but the same code with BRACKET added does
// not.
int CKTCommSplitWord::IsCodeBreakPhon(WORD code, WORD fileNo) {
    if (IsKanji(code, fileNo) || IsJpnChar(code, fileNo))
        return 1;
    const DWORD t = GetCharType(code, fileNo);
    if (t == KT_CT_UNCLASSIFIED)
        return 1;
    return code >= 0x0001 && code <= 0x2FFF && (t & KT_CT_UNCLASSIFIED) && (t & KT_CT_CLOSE_MARK) &&
                   !(t & KT_CT_BRACKET)
               ? 1
               : 0;
}

// Breaks on kanji (including the two extra codes), on katakana 0x30A1..0x30F6, half-width katakana
// 0xFF66..0xFF9D and hiragana 0x3041..0x3093, and on space, '+', ',', ';', '|', the ideographic
// space and the full-width forms of those four signs. The font tables are consulted only through
// IsKanji.
int CKTUCSplitWord::IsCodeBreakPhon(WORD code, WORD fileNo) {
    if (IsKanji(code, fileNo))
        return 1;
    if ((code >= 0x30A1 && code <= 0x30F6) || (code >= 0xFF66 && code <= 0xFF9D) ||
        (code >= 0x3041 && code <= 0x3093))
        return 1;
    switch (code) {
    case 0x0020:
    case 0x002B:
    case 0x002C:
    case 0x003B:
    case 0x007C:
    case 0x3000:
    case 0xFF0B:
    case 0xFF0C:
    case 0xFF1B:
    case 0xFF5C:
        return 1;
    default:
        return 0;
    }
}

// ---- Neighbours
// ----------------------------------------------------------------------------------
WORD* CKTCommSplitWord::GetCharNext(WORD* p, WORD* code) {
    // Finds the first character after p. The search starts at p+1, so p itself is never returned,
    // even when it is a character.
    WORD dummy;
    WORD& out = code ? *code : dummy;
    out = 0;
    // At a null pointer or at the terminator, p comes back unchanged with code 0.
    if (!p || *p == 0)
        return p;
    const CKTSplitCode& c = Codes();
    WORD* q = p + 1;
    // Control codes are stepped over. A reference end jumps past its address, so the address codes
    // are not read as characters, and a voice begin skips its 9 codes as a block.
    while (*q && c.IsCtrlCode(*q)) {
        if (c.IsRefEndCode(*q)) {
            q = PastRefEnd(q);
        } else if (c.IsMP3VoiceBgn(*q)) {
            Skip(q, 9);
        } else {
            ++q;
        }
    }
    // At the end of the text q points at the terminating 0 and the code handed back is 0.
    out = *q;
    return q;
}

// Walks back from p to the nearest character at or after begin. When there is none, the code
// handed back is 0 and the pointer may rest on a control code or on begin.
WORD* CKTCommSplitWord::GetCharPrev(WORD* begin, WORD* p, WORD* code) {
    WORD dummy;
    WORD& out = code ? *code : dummy;
    out = 0;
    if (!begin || !p || p <= begin)
        return begin;
    const CKTSplitCode& c = Codes();
    WORD* q = p;
    // Back over an address only where one ends at p: a multi-jump end, or a reference end
    // with a list or a dictionary flag after it, is not followed by an address of its own.
    if (p - begin > m_wAddrLen) {
        // Example with m_wAddrLen = 2: end is p-3, and when PastRefEnd(end) is p the walk starts
        // at p-2, so its first step lands on the reference end itself and never on the two address
        // codes.
        WORD* const end = p - m_wAddrLen - 1;
        if (c.IsRefEndCode(*end) && PastRefEnd(end) == p)
            q = p - m_wAddrLen;
    }
    bool stepped = false;
    while (q > begin) {
        --q;
        stepped = true;
        // The codes of a multi-jump list are its addresses, no characters.
        if (c.IsMultiJumpEnd(*q))
            q = MultiJumpListBgn(begin, q);
        if (!c.IsCtrlCode(*q))
            break;
    }
    // Without a step back there is no character before p (p itself is not one).
    if (stepped && !c.IsCtrlCode(*q))
        out = *q;
    return q;
}

// ---- Runs
// ----------------------------------------------------------------------------------------
WORD CKTCommSplitWord::GetAdhereLen(WORD* p, DWORD mode, WORD fileNo) {
    const DWORD adhere = mode & 1   ? KT_CT_LETTER_ADHERE
                         : mode & 2 ? KT_CT_DIGIT_ADHERE
                         : mode & 4 ? KT_CT_JPN_ADHERE
                                    : 0;
    const DWORD run = mode & 0x10 ? KT_CT_LEAD_RUN : mode & 0x20 ? KT_CT_TRAIL_RUN : 0;
    if (!adhere || !run || !p || *p == 0)
        return 1;
    // p counts as the first code. Each following character is taken while it has no class bit and
    // carries both the adhere bit and the run bit; for example, with mode 0x21, p followed by two
    // trailing-run letter adherers and then a letter gives 3.
    WORD count = 1;
    for (;;) {
        WORD next = 0;
        GetCharNext(p + count - 1, &next);
        const DWORD t = next ? GetCharType(next, fileNo) : 0;
        if (!next || (t & KT_CT_CLASSES) || !(t & adhere) || !(t & run))
            return count;
        ++count;
    }
}

// Measures a bracketed group from the opening bracket at p to its closing bracket, that closing
// bracket included. kind 1 admits letters, kind 2 digits, and any other value is used as the type
// mask itself. A result of 1 means there is no group.
WORD CKTCommSplitWord::GetParentLen(WORD* p, int kind, WORD fileNo) {
    // Nesting is followed by recursion; a group nested deeper than this is no group.
    static thread_local int depth = 0;
    if (depth >= kMaxParentDepth || !p || *p == 0)
        return 1;
    struct TDepth {
        TDepth() { ++depth; }
        ~TDepth() { --depth; }
    } guard;
    const DWORD mask = kind == 1   ? KT_CT_LETTER
                       : kind == 2 ? KT_CT_DIGIT
                                   : static_cast<DWORD>(kind);
    const CKTSplitCode& c = Codes();
    WORD count = 1;
    WORD* q = p + 1;
    // Control codes right after the opening bracket are counted as part of the group.
    while (*q && c.IsCtrlCode(*q)) {
        ++q;
        ++count;
    }
    for (;;) {
        // When the text ends before a closing bracket, there is no group.
        if (*q == 0)
            return 1;
        const DWORD t = GetCharType(*q, fileNo);
        const bool opening = (t & KT_CT_BRACKET) && (t & KT_CT_OPEN_MARK);
        if ((t & mask) || c.IsCtrlCode(*q) || opening) {
            if (opening) {
                // A nested group that fails makes the whole group fail, so "(a(b)" gives 1.
                const WORD m = GetParentLen(q, kind, fileNo);
                if (m <= 1)
                    return 1;
                count = static_cast<WORD>(count + m);
                q += m;
            } else if (c.IsRefCtrlCodeEnd(*q)) {
                // A reference end is taken together with its address: count grows by every code
                // PastRefEnd skips.
                WORD* const past = PastRefEnd(q);
                count = static_cast<WORD>(count + (past - q));
                q = past;
            } else {
                ++q;
                ++count;
            }
            continue;
        }
        // Example with kind 1 and "(ab)": count goes from 1 at '(' to 3 after "ab", then the
        // closing bracket gives 4. Any other code gives 1.
        return (t & KT_CT_BRACKET) && (t & KT_CT_CLOSE_MARK) ? static_cast<WORD>(count + 1) : 1;
    }
}

// p counts as 1. Each following code that carries adhereBit and no bit of kPlainAdhererBlock is
// taken together with any font control codes in front of it. The walk stops at a non-font control
// code, at 0 or at any other code. Example: p, a font code, a plain adherer, then a letter gives
// 3.
WORD CKTCommSplitWord::TakePlainAdherers(WORD* p, DWORD adhereBit) {
    const CKTSplitCode& c = Codes();
    WORD* q = p + 1;
    WORD taken = 1;
    for (;;) {
        WORD* r = q;
        while (*r && c.IsFontCtrlCode(*r))
            ++r;
        if (*r == 0 || c.IsCtrlCode(*r))
            return static_cast<WORD>(taken + (r - q)); // font codes after the run stay with it
        const DWORD t = TypeOf(*r);
        if (!(t & adhereBit) || (t & kPlainAdhererBlock))
            return static_cast<WORD>(taken + (r - q));
        taken = static_cast<WORD>(taken + (r - q) + 1);
        q = r + 1;
    }
}

// Decides how a unit of class cls (1 letter, 2 digit, any other value Japanese) starts at p. -1
// means p is no start, so the caller makes it a one-code unit; 0 means the unit starts at p
// itself; a positive value counts the leading adherers to take before the first class character.
int CKTCommSplitWord::RunStart(WORD* p, int cls) {
    const DWORD C = cls == 1 ? KT_CT_LETTER : cls == 2 ? KT_CT_DIGIT : KT_CT_JAPANESE;
    const DWORD adhere = cls == 1   ? KT_CT_LETTER_ADHERE
                         : cls == 2 ? KT_CT_DIGIT_ADHERE
                                    : KT_CT_JPN_ADHERE;
    const DWORD T0 = TypeOf(*p);
    // A code that is not an adherer of the class starts the unit itself, except a joiner that
    // lacks the class bit (or, for Japanese, a closing mark), which cannot open a unit.
    if (!(T0 & adhere)) {
        if (cls == 1)
            return (T0 & KT_CT_LETTER_JOINER) && !(T0 & KT_CT_LETTER) ? -1 : 0;
        if (cls == 2)
            return (T0 & KT_CT_DIGIT_JOINER) && !(T0 & KT_CT_DIGIT) ? -1 : 0;
        return T0 & KT_CT_CLOSE_MARK ? -1 : 0;
    }
    WORD prev = 0, next = 0;
    GetCharPrev(m_pTextBgn, p, &prev);
    GetCharNext(p, &next);
    const DWORD PT = prev ? TypeOf(prev) : 0;
    const DWORD NT = next ? TypeOf(next) : 0;
    const bool nC = NT & C, pC = PT & C;
    // A letter adherer directly followed by a bitmap begin never starts a word.
    if (cls == 1 && Codes().IsBitmapBgn(p[1]))
        return -1;
    if (!next || (NT & KT_CT_ADSCRIPT))
        return -1;
    if (!nC && (T0 & (KT_CT_JOIN_NEXT | KT_CT_JOIN_PREV)))
        return -1;
    // For letters and digits, an adherer between two class characters that carries no run bit is a
    // joiner inside a run, not a start.
    if (cls != 4 && nC && pC && !(T0 & (KT_CT_LEAD_RUN | KT_CT_TRAIL_RUN)))
        return -1;
    if (nC && (T0 & KT_CT_JOIN_NEXT))
        return 1;
    // A leading run counts only when the code right after the run has the class bit; otherwise the
    // run leads nothing and p is no start.
    if (T0 & KT_CT_LEAD_RUN) {
        const WORD r = GetAdhereLen(p, 0x10 | static_cast<DWORD>(cls), m_wParseFileNo);
        return TypeOf(p[r]) & C ? r : -1;
    }
    if (T0 & KT_CT_TRAIL_RUN)
        return -1;
    if (nC && pC)
        return -1;
    // A single adherer before a class character is taken as a lead of 1. In every other case p is
    // no start.
    return nC ? 1 : -1;
}

// Returns 0 for empty text and 1 when RunStart says p starts no word. Otherwise Skip takes the
// leading adherers, and the loop then takes letters, digits and control codes one code at a time.
WORD CKTCommSplitWord::GetEngUnitLen(WORD* p, WORD fileNo) {
    if (!p || *p == 0)
        return 0;
    const int s = RunStart(p, 1);
    if (s < 0)
        return 1;
    const CKTSplitCode& c = Codes();
    WORD* q = p;
    WORD count = Skip(q, s);
    // Control codes at the end of the taken codes go back to the text after the word.
    auto finish = [&] {
        // Example: "ab", a control code, then ','; when ',' ends the word, count is 3 and it is
        // cut back to 2.
        while (count > 0 && c.IsCtrlCode(p[count - 1]))
            --count;
        return count;
    };
    for (;;) {
        if (*q == 0 || !(c.IsCtrlCode(*q) || IsEngChar(*q, fileNo) || IsDigit(*q, fileNo)))
            return finish();
        ++q;
        ++count;
        if (*q == 0)
            return count;
        if (c.IsCtrlCode(*q)) {
            const WORD code = *q;
            // These control codes end the word at once. Any other control code is taken on the
            // next pass through the loop top.
            if (c.IsRefCtrlCodeEnd(code) || c.IsMP3VoiceBgn(code) || c.IsBitmapBgn(code) ||
                c.IsBitmapEnd(code) || c.IsPhoneticBgn(code) ||
                (code == CC_FONT_SWITCH && IsDispCodeType()))
                return finish();
            continue;
        }
        const DWORD t = GetCharType(*q, fileNo);
        if (t & KT_CT_ADSCRIPT)
            return finish();
        if (t & (KT_CT_LETTER | KT_CT_DIGIT))
            continue;
        // A joiner between two characters of its class is taken here, and the next pass through
        // the loop top takes the character after it. A letter joiner that does not sit between
        // letters and is not a letter adherer ends the word without cutting trailing control
        // codes; a digit joiner in that position goes on to the bracket and adherer tests.
        if (t & (KT_CT_LETTER_JOINER | KT_CT_DIGIT_JOINER)) {
            const DWORD cls = t & KT_CT_LETTER_JOINER ? KT_CT_LETTER : KT_CT_DIGIT;
            WORD prev = 0, next = 0;
            GetCharPrev(m_pTextBgn, q, &prev);
            GetCharNext(q, &next);
            if (!next)
                return count;
            if (prev && (GetCharType(prev, fileNo) & cls) && (GetCharType(next, fileNo) & cls)) {
                ++q; // the joiner; the loop takes the character after it
                ++count;
                continue;
            }
            if (cls == KT_CT_LETTER && !(t & KT_CT_LETTER_ADHERE))
                return count;
        }
        if ((t & KT_CT_BRACKET) && (t & KT_CT_OPEN_MARK)) {
            // A bracketed letter group is taken whole; if the group fails, the word ends before
            // the bracket.
            const WORD m = GetParentLen(q, 1, fileNo);
            if (m <= 1)
                return finish();
            count = static_cast<WORD>(count + Skip(q, m));
            if (c.IsMP3VoiceBgn(*q))
                return finish();
            continue;
        }
        if (!(t & KT_CT_LETTER_ADHERE))
            return finish();
        WORD next = 0;
        GetCharNext(q, &next);
        // At the end of the text an adherer is taken, unless it leads a run that has nothing left
        // to lead.
        if (!next) {
            if (!(t & KT_CT_LEAD_RUN))
                ++count;
            return count;
        }
        if (t & KT_CT_TRAIL_RUN) {
            // 0x21 asks for a trailing letter run. GetAdhereLen counts the adherer at q, so the
            // whole run is added.
            count = static_cast<WORD>(count + GetAdhereLen(q, 0x21, fileNo));
            return finish();
        }
        // Joining and leading adherers, and any adherer directly followed by a letter, stay
        // outside the word.
        if ((t & (KT_CT_JOIN_NEXT | KT_CT_JOIN_PREV | KT_CT_LEAD_RUN)) ||
            (GetCharType(next, fileNo) & KT_CT_LETTER))
            return finish();
        count = static_cast<WORD>(count + TakePlainAdherers(q, KT_CT_LETTER_ADHERE));
        return finish();
    }
}

// Works like GetEngUnitLen but for a number. It also takes letters and example-key codes, follows
// digit joiners, and applies the adherer rules with the digit bits.
WORD CKTCommSplitWord::GetNumUnitLen(WORD* p, WORD fileNo) {
    if (!p || *p == 0)
        return 0;
    const int s = RunStart(p, 2);
    if (s < 0)
        return 1;
    const CKTSplitCode& c = Codes();
    WORD* q = p;
    WORD count = Skip(q, s);
    // A number keeps the control codes at its end.
    for (;;) {
        if (*q == 0 || !(IsDigit(*q, fileNo) || IsEngChar(*q, fileNo) || c.IsExamKeyBgn(*q) ||
                         c.IsExamKeyEnd(*q)))
            return count;
        ++q;
        ++count;
        if (*q == 0)
            return count;
        const DWORD t = GetCharType(*q, fileNo);
        if (t & KT_CT_ADSCRIPT)
            return count;
        if (t & (KT_CT_LETTER | KT_CT_DIGIT))
            continue;
        // A digit joiner that does not sit between digits and is not a digit adherer ends the
        // number; a letter joiner in that position is only tested further as a digit adherer.
        if (t & (KT_CT_DIGIT_JOINER | KT_CT_LETTER_JOINER)) {
            const DWORD cls = t & KT_CT_DIGIT_JOINER ? KT_CT_DIGIT : KT_CT_LETTER;
            WORD prev = 0, next = 0;
            GetCharPrev(m_pTextBgn, q, &prev);
            GetCharNext(q, &next);
            if (!next)
                return count;
            if (prev && (GetCharType(prev, fileNo) & cls) && (GetCharType(next, fileNo) & cls)) {
                ++q;
                ++count;
                continue;
            }
            if (cls == KT_CT_DIGIT && !(t & KT_CT_DIGIT_ADHERE))
                return count;
        }
        if (!(t & KT_CT_DIGIT_ADHERE))
            continue; // step 1 ends the number unless an example-key code follows
        WORD next = 0;
        GetCharNext(q, &next);
        if (!next) {
            if (!(t & KT_CT_LEAD_RUN))
                ++count;
            return count;
        }
        if (t & KT_CT_TRAIL_RUN)
            return static_cast<WORD>(count + GetAdhereLen(q, 0x22, fileNo));
        if ((t & (KT_CT_JOIN_NEXT | KT_CT_JOIN_PREV | KT_CT_LEAD_RUN)) ||
            (GetCharType(next, fileNo) & KT_CT_DIGIT))
            return count;
        return static_cast<WORD>(count + TakePlainAdherers(q, KT_CT_DIGIT_ADHERE));
    }
}

// A Japanese unit is its leading signs, one kana or kanji, and at most the adherers that follow
// it. q is left on the code after the core character, and t is that code's type.
WORD CKTCommSplitWord::GetJpnUnitLen(WORD* p, WORD fileNo) {
    if (!p || *p == 0)
        return 0;
    const int s = RunStart(p, 4);
    if (s < 0)
        return 1;
    WORD* q = p;
    WORD length = Skip(q, s);                        // the leading signs
    length = static_cast<WORD>(length + Skip(q, 1)); // the core character
    if (*q == 0)
        return length;
    const DWORD t = GetCharType(*q, fileNo);
    if (!(t & KT_CT_JPN_ADHERE))
        return length;
    if (Codes().IsRefEndCode(q[1]))
        return t & KT_CT_OPEN_MARK ? length : static_cast<WORD>(length + 1);
    WORD next = 0;
    GetCharNext(q, &next);
    if (!next)
        return t & KT_CT_LEAD_RUN ? length : static_cast<WORD>(length + 1);
    if (t & (KT_CT_JOIN_NEXT | KT_CT_JOIN_PREV))
        return length;
    // 0x24 asks for a trailing Japanese run, counted from the adherer at q.
    if (t & KT_CT_TRAIL_RUN)
        return static_cast<WORD>(length + GetAdhereLen(q, 0x24, fileNo));
    if (t & KT_CT_LEAD_RUN)
        return length;
    // An adherer followed by another Japanese character is taken alone: kana, closing adherer,
    // kana gives a length of 2.
    if (GetCharType(next, fileNo) & KT_CT_JAPANESE)
        return static_cast<WORD>(length + 1);
    return static_cast<WORD>(length + TakePlainAdherers(q, KT_CT_JPN_ADHERE));
}

// Counts a run of adscript codes together with any control codes except reference control ends,
// then cuts trailing control codes; for example, two adscripts, a control code, then a letter
// gives 2.
WORD CKTCommSplitWord::GetAdscriptUnitLen(WORD* p, WORD fileNo) {
    if (!p || *p == 0)
        return 0;
    const CKTSplitCode& c = Codes();
    WORD count = 0;
    for (WORD* q = p; *q; ++q, ++count) {
        const bool control = c.IsCtrlCode(*q);
        if (control ? c.IsRefCtrlCodeEnd(*q) : !IsAdscript(*q, fileNo))
            break;
    }
    while (count > 0 && c.IsCtrlCode(p[count - 1]))
        --count;
    return count;
}

WORD CKTCommSplitWord::GetPhonUnitLen(WORD* p, WORD fileNo) {
    if (!p || *p == 0)
        return 0;
    const CKTSplitCode& c = Codes();
    // A code opens when it has the opening type or is an opening bracket.
    auto opens = [&](WORD code) {
        const DWORD t = GetCharType(code, fileNo);
        return (t & KT_CT_OPEN_TYPE) || ((t & KT_CT_BRACKET) && (t & KT_CT_OPEN_MARK));
    };
    WORD* q = p;
    WORD count = 0;
    // Takes codes that neither break a phonetic run nor begin a phonetic group. It stops in front
    // of the code that comes just before a phonetic end, so that code and the end are left for the
    // lexer.
    auto countPlain = [&] {
        while (*q && !IsCodeBreakPhon(*q, fileNo) && !c.IsPhoneticBgn(*q) &&
               !c.IsPhoneticEnd(q[1])) {
            ++q;
            ++count;
        }
    };
    countPlain();
    // When an opening sign sits right before a phonetic begin, the nested run is entered: the
    // depth is raised (capped at 127), the begin and the code after it are taken, and counting
    // goes on.
    if (count > 0 && opens(q[-1]) && c.IsPhoneticBgn(*q)) {
        // A nested phonetic run opened by the sign before it.
        if (m_cPhonDeep < 127)
            ++m_cPhonDeep;
        count = static_cast<WORD>(count + Skip(q, 2));
        countPlain();
    } else if (count > 1 && c.IsCtrlCode(q[-1])) {
        bool restControl = true;
        for (WORD* r = p + 1; r < q; ++r)
            restControl = restControl && c.IsCtrlCode(*r);
        if (restControl && opens(*p))
            count = static_cast<WORD>(count + Skip(q, 1));
    } else if (count == 1 && opens(*p)) {
        count = static_cast<WORD>(count + Skip(q, 1));
    }
    // When nothing could be taken, p is taken alone, unless p is the code before a phonetic end.
    if (count == 0) {
        if (c.IsPhoneticEnd(p[1]))
            return 0;
        count = 1;
        q = p + 1;
    }
    // A closing sign right after a space code is left to start the next unit; otherwise closing
    // signs are added to this unit until one comes just before a phonetic end.
    if (*q && (GetCharType(*q, fileNo) & KT_CT_CLOSE_TYPE) && q > m_pTextBgn &&
        c.IsSpaceCode(q[-1]))
        return count;
    while (*q && (GetCharType(*q, fileNo) & (KT_CT_CLOSE_TYPE | KT_CT_CLOSE_MARK)) &&
           !c.IsPhoneticEnd(q[1])) {
        ++q;
        ++count;
    }
    return count;
}

// ---- Classifier
// ------------------------------------------------------------------------------------
WORD CKTCommSplitWord::GetUnitInfo(WORD* begin, WORD* p, WORD* length) {
    // Returns the token for the unit at p and writes its length in codes to *length, which may be
    // null. The length stays 1 unless a branch measures a longer unit.
    WORD dummy;
    WORD& n = length ? *length : dummy;
    n = 1;
    if (!p || *p == 0)
        return KT_TOK_END;
    const CKTSplitCode& c = Codes();
    const WORD fileNo = m_wParseFileNo;
    const DWORD T = TypeOf(*p);
    WORD prev = 0, next = 0;
    GetCharPrev(begin, p, &prev);
    WORD* nextAt = GetCharNext(p, &next);
    const DWORD PT = prev ? TypeOf(prev) : 0;
    const DWORD NT = next ? TypeOf(next) : 0;
    const bool picEndBefore = p > begin && c.IsBitmapEnd(p[-1]);
    const bool picBgnAfter = c.IsBitmapBgn(p[1]);
    // A measured length never runs past the text (nor below one code).
    auto span = [&](WORD len) {
        WORD* q = p;
        // Skip takes no more codes than the text holds, and a length of 0 still takes p.
        const WORD room = Skip(q, len > 0 ? len : 1);
        n = room > 0 ? room : 1;
    };

    if (m_cPhonDeep > 0) {
        // 0 codes when p is the code before a phonetic end: the lexer takes both.
        WORD* q = p;
        n = Skip(q, GetPhonUnitLen(p, fileNo));
        if (n == 1 && (T & KT_CT_CLOSE_MARK))
            return prev ? KT_TOK_CLOSING : KT_TOK_OTHER;
        return KT_TOK_OTHER;
    }
    // A run of spaces followed by a closing mark becomes one closing unit that includes the mark.
    // For example, with two spaces and then ')', at ends on ')' and the span is 3.
    if (c.IsSpaceCode(*p)) {
        if (next && c.IsSpaceCode(next)) {
            WORD code = next;
            WORD* at = nextAt;
            while (code && c.IsSpaceCode(code))
                at = GetCharNext(at, &code);
            if (code && (TypeOf(code) & KT_CT_CLOSE_MARK)) {
                span(static_cast<WORD>(at - p + 1));
                return KT_TOK_CLOSING;
            }
        }
        if (!next || !prev)
            return KT_TOK_OTHER;
        // A space after an opening token or an opening mark opens too; a single space before a
        // closing mark is taken together with that mark as a closing unit.
        if (m_wLastToken == KT_TOK_OPENING || (PT & KT_CT_OPEN_MARK))
            return KT_TOK_OPENING;
        if (NT & KT_CT_CLOSE_MARK) {
            span(static_cast<WORD>(nextAt - p + 1));
            return KT_TOK_CLOSING;
        }
        return KT_TOK_OTHER;
    }
    // The unit is the whole adscript run, and after is the first character past it. The tests are
    // ranked: text edges first, then neighbouring letters or digits, then Japanese text or
    // brackets, then a space before the run. Anything left over closes.
    if (T & KT_CT_ADSCRIPT) {
        span(GetAdscriptUnitLen(p, fileNo));
        WORD after = 0;
        GetCharNext(p + n - 1, &after);
        const DWORD AT = after ? TypeOf(after) : 0;
        if (prev && !after)
            return KT_TOK_CLOSING;
        if (after && !prev)
            return KT_TOK_OPENING;
        if (PT & (KT_CT_LETTER | KT_CT_DIGIT))
            return KT_TOK_CLOSING;
        if (AT & (KT_CT_LETTER | KT_CT_DIGIT))
            return KT_TOK_OPENING;
        if ((PT & KT_CT_JAPANESE) || ((PT & KT_CT_BRACKET) && (PT & KT_CT_CLOSE_MARK)))
            return KT_TOK_CLOSING;
        if ((AT & KT_CT_JAPANESE) || ((AT & KT_CT_BRACKET) && (AT & KT_CT_OPEN_MARK)))
            return KT_TOK_OPENING;
        if (prev && c.IsSpaceCode(prev) && !(after && c.IsSpaceCode(after)))
            return KT_TOK_OPENING;
        return KT_TOK_CLOSING;
    }
    // The lone joiner or adherer of a class (rules 5c-5f and their digit form).
    auto lone = [&](DWORD cls, DWORD adhere, WORD* token) {
        if (T & KT_CT_CLOSE_MARK) {
            *token = !prev || picEndBefore ? KT_TOK_OTHER : KT_TOK_CLOSING;
            return true;
        }
        if (T & KT_CT_OPEN_MARK) {
            *token = !next || picBgnAfter ? KT_TOK_OTHER : KT_TOK_OPENING;
            return true;
        }
        if ((T & KT_CT_JOIN_NEXT) && (T & adhere)) {
            if (!next) {
                *token = prev ? KT_TOK_CLOSING : KT_TOK_OTHER;
                return true;
            }
            if (!picBgnAfter && (PT & cls)) {
                *token = KT_TOK_CLOSING;
                return true;
            }
            if (!picBgnAfter && (NT & cls)) {
                *token = KT_TOK_OPENING;
                return true;
            }
        }
        if ((T & KT_CT_JOIN_PREV) && (T & adhere)) {
            if (!next && !prev) {
                *token = KT_TOK_OTHER;
                return true;
            }
            if (next && !prev) {
                *token = KT_TOK_OPENING;
                return true;
            }
            if (!picEndBefore && (NT & cls)) {
                *token = KT_TOK_OPENING;
                return true;
            }
            if (!picEndBefore && (PT & cls)) {
                *token = KT_TOK_CLOSING;
                return true;
            }
        }
        return false;
    };
    WORD token = 0;
    if (T & (KT_CT_LETTER | KT_CT_LETTER_JOINER | KT_CT_LETTER_ADHERE)) {
        const WORD len = GetEngUnitLen(p, fileNo);
        // Example with m_wAddrLen = 2: back is 3, so the joiner counts as a joined tail when p[-3]
        // is a reference control end.
        const long back = static_cast<long>(m_wAddrLen) + 1;
        if ((T & KT_CT_LETTER_JOINER) && (PT & KT_CT_LETTER) && len > 1 && p - begin >= back &&
            c.IsRefCtrlCodeEnd(*(p - back))) {
            span(len);
            return KT_TOK_CLOSING; // the joined tail of a word whose reference ended before it
        }
        // A letter, or any code that starts a longer word, gives an English token. A lone joiner
        // or adherer goes to lone(), and when that declines, the same code is tested in the digit
        // block.
        if ((T & KT_CT_LETTER) || len != 1) {
            span(len);
            return KT_TOK_ENGLISH;
        }
        if (lone(KT_CT_LETTER, KT_CT_LETTER_ADHERE, &token))
            return token;
    }
    if (T & (KT_CT_DIGIT | KT_CT_DIGIT_JOINER | KT_CT_DIGIT_ADHERE)) {
        const WORD len = GetNumUnitLen(p, fileNo);
        if ((T & KT_CT_DIGIT) || len != 1) {
            span(len);
            return KT_TOK_NUMBER;
        }
        if (lone(KT_CT_DIGIT, KT_CT_DIGIT_ADHERE, &token))
            return token;
    }
    if (T & (KT_CT_JAPANESE | KT_CT_JPN_ADHERE)) {
        const WORD len = GetJpnUnitLen(p, fileNo);
        // A Japanese adherer that starts no longer unit is classed by its marks and by whether its
        // neighbours are Japanese.
        if ((T & KT_CT_JPN_ADHERE) && len == 1) {
            if (T & KT_CT_CLOSE_MARK)
                return !prev || picEndBefore ? KT_TOK_OTHER : KT_TOK_CLOSING;
            if (T & KT_CT_OPEN_MARK)
                return !next || picBgnAfter ? KT_TOK_OTHER : KT_TOK_OPENING;
            if (T & KT_CT_JOIN_NEXT)
                return NT & KT_CT_JAPANESE ? KT_TOK_OPENING : prev ? KT_TOK_CLOSING : KT_TOK_OTHER;
            if (T & KT_CT_JOIN_PREV)
                return PT & KT_CT_JAPANESE ? KT_TOK_CLOSING : next ? KT_TOK_OPENING : KT_TOK_OTHER;
            return KT_TOK_OTHER;
        }
        // A Japanese code with a closing mark gives a closing token and keeps the length at 1,
        // even when GetJpnUnitLen measured more.
        if (T & KT_CT_CLOSE_MARK)
            return prev ? KT_TOK_CLOSING : KT_TOK_OTHER;
        span(len);
        return KT_TOK_JAPANESE;
    }
    if (T & KT_CT_BRACKET) {
        // The picture tests apply only when p is not the first code of the text.
        const bool first = p == begin;
        if (!first && picBgnAfter && (T & (KT_CT_OPEN_MARK | KT_CT_OPEN_TYPE)))
            return KT_TOK_OTHER;
        if (!first && picEndBefore && (T & (KT_CT_CLOSE_MARK | KT_CT_CLOSE_TYPE)))
            return KT_TOK_OTHER;
        if (T & (KT_CT_OPEN_MARK | KT_CT_OPEN_TYPE)) {
            if (!next)
                return KT_TOK_OTHER;
            // An opening bracket before a letter or digit is first tried as a bracketed group; a
            // whole group becomes one English or number token.
            if (NT & (KT_CT_LETTER | KT_CT_DIGIT)) {
                const bool letter = NT & KT_CT_LETTER;
                const WORD m = GetParentLen(p, letter ? 1 : 2, fileNo);
                if (m > 1) {
                    span(m);
                    return letter ? KT_TOK_ENGLISH : KT_TOK_NUMBER;
                }
            }
            return KT_TOK_OPENING;
        }
        if (T & (KT_CT_CLOSE_MARK | KT_CT_CLOSE_TYPE))
            return prev ? KT_TOK_CLOSING : KT_TOK_OTHER;
        return KT_TOK_OTHER;
    }
    // Signs that have no class are classed by their marks alone. Next to a picture, or at the
    // start or end of the text, they give OTHER.
    if (T & (KT_CT_CLOSE_TYPE | KT_CT_CLOSE_MARK | KT_CT_JOIN_NEXT))
        return !prev || picEndBefore ? KT_TOK_OTHER : KT_TOK_CLOSING;
    if (T & (KT_CT_OPEN_TYPE | KT_CT_OPEN_MARK | KT_CT_JOIN_PREV))
        return !next || picBgnAfter ? KT_TOK_OTHER : KT_TOK_OPENING;
    if (T & KT_CT_UNCLASSIFIED)
        return KT_TOK_OTHER;
    // Only a type word with none of the tested bits, such as 0, gives KT_TOK_END.
    return KT_TOK_END;
}

// Finds the last character from the error offset to the end of the text. A closing sign or a
// join-next sign there gives CLOSING; anything else, or no character at all, gives OTHER.
WORD CKTCommSplitWord::GetErrorToken() {
    const CKTSplitCode& c = Codes();
    WORD last = 0;
    for (WORD* q = m_pTextBgn + m_yylval.wOffset; *q; ++q)
        if (!c.IsCtrlCode(*q))
            last = *q;
    if (!last)
        return KT_TOK_OTHER;
    return GetCharType(last, m_wFileNo) & (KT_CT_CLOSE_TYPE | KT_CT_CLOSE_MARK | KT_CT_JOIN_NEXT)
               ? KT_TOK_CLOSING
               : KT_TOK_OTHER;
}
