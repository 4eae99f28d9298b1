// CKTProject: input analysis and key conversion.
//
// What the user types is classified unit by unit through the glyph server's
// code-type records (alphabetic, kana, kanji, wildcards, unknown), cleaned
// for the class the search will use (leading spaces and runs of spaces go, a
// Latin search keeps letters only, a kana search kana only, headword keys
// lose their spaces, '&' and trailing full stops), then converted into the
// search key: upper-case ASCII bytes for class 1, Shift-JIS hiragana byte
// pairs for class 2, display-code byte pairs (high byte first) for class 3.
//
// Every buffer here is bounded: texts are cut at 250 units, the working
// buffers hold 252 units and the key 502 bytes (at most 500 written and two
// zero bytes).
#include "KTApi/DataCommon.h"
#include "KTApi/WString.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/ProjectSeams.h"

#include <cstring>

namespace {

// The working buffers take a 250-unit text plus its terminator and one spare unit, so
// CleanInputRule can end a full-length result with a zero without passing the buffer.
constexpr int kWorkUnits = KT_INPUT_UNITS + 2;
// Every writer stops at 500 bytes, so the two zero bytes that end a pair key always fit.
constexpr int kKeyBytes = 502;
constexpr WCHAR kIdeographicSpace = 0x3000;

bool IsSpace(WCHAR c) {
    return c == u' ' || c == kIdeographicSpace;
}

/// Class bits of the character-class word.
constexpr DWORD kClassKanjiOrWildcard = 0x1;
// CheckInputLanguage sets this bit for each type-1 unit; it then sends an input with no script
// units to class 8.
constexpr DWORD kClassUnknown = 0x2;

/// A byte key writer that never passes its room.
struct TKeyWriter {
    // The caller owns this buffer, and it must hold at least room plus two bytes for the
    // terminating zeros.
    BYTE* out;
    int room; // bytes that may be written before the terminating zeros
    int n = 0;
    bool Put(BYTE b) {
        if (n >= room)
            return false;
        out[n++] = b;
        return true;
    }
    // Room is checked before either byte is written, so a pair is never split: with room 500 and n
    // at 499, nothing is written. Callers ignore the result, so later units are simply dropped.
    bool Put2(WORD code) {
        return n + 2 <= room && Put(static_cast<BYTE>(code >> 8)) && Put(static_cast<BYTE>(code));
    }
};

} // namespace

// The order of the tests decides overlapping cases. Spaces and wildcards are settled before the
// glyph server is asked, and a failed lookup gives 1. A record with both top bits of byte 0 set
// gives 2, not the 8 of the next test.
int CKTProject::GetCharType(WCHAR code) {
    if (IsSpace(code))
        return 0;
    if (code == u'*' || code == 0xFF0A)
        return 128;
    if (code == u'?' || code == 0xFF1F)
        return 64;
    BYTE record[8] = {};
    if (KTGetCodeType(this, code, record) != 0)
        return 1;
    if ((record[0] & 0xC0) == 0xC0)
        return 2;
    if (record[0] & 0x80)
        return 8;
    if (record[1] & 0x03)
        return 32;
    if (record[3] & 0x80)
        return 4;
    if (record[3] & 0x10)
        return 8;
    return 1;
}

// The result is 2, 4 or 8. For example, all-letter input gives scripts 2 and result 2, but it
// becomes 8 if the active dictionary cannot search language 1. A mix such as letters and kana
// (2|4) gives 8, as does type 32 alone. Input of wildcards only gives 2, or 4 when language 1 is
// unsupported, and then 8 if language 2 is unsupported too.
int CKTProject::CheckInputLanguage(const WCHAR* text, WCHAR* out, int check) {
    WCHAR input[KT_INPUT_UNITS + 1] = {};
    if (text)
        CWString::WStrNCpy(input, text, KT_INPUT_UNITS);
    // An empty text or a lone ASCII space is class 2 with an empty output; a lone ideographic
    // space goes through the loop.
    if (!text || input[0] == 0 || (input[0] == u' ' && input[1] == 0)) {
        if (out)
            out[0] = 0;
        return 2;
    }
    DWORD classWord = 0;
    int scripts = 0;
    for (const WCHAR* p = input; *p; ++p) {
        const int type = GetCharType(*p);
        if (type == 2 || type == 4 || type == 8 || type == 32)
            scripts |= type;
        if (type == 1)
            classWord |= kClassUnknown;
        if (type == 8 || type == 64 || type == 128)
            classWord |= kClassKanjiOrWildcard;
    }
    // Without an active dictionary there is nothing to adjust the result to.
    CKTDictionary* dict = check ? m_pActivedDict : nullptr;
    const auto supports = [dict](BYTE language) {
        return !dict || dict->SupportSearch(language) != 0;
    };
    int result;
    if (scripts == 0)
        result = (classWord & kClassUnknown) ? 8 : supports(1) ? 2 : 4;
    else if (scripts == 2)
        result = 2;
    else if (scripts == 4)
        result = 4;
    else
        result = 8;
    if ((result == 2 && !supports(1)) || (result == 4 && !supports(2)))
        result = 8;
    // SetActivedDict reads bit 0 of this word (kanji or wildcard) to refuse a spell-check input.
    m_dwInputCharClass = classWord;
    if (out)
        CleanInputRule(input, out, result);
    return result;
}

// Out must hold 251 units. Both kinds of space become one ASCII space, and only after something
// has been kept, so "  a  b" for class 2 gives "a b". A trailing space can remain. Class 8 keeps
// every unit, and any other class keeps only units whose type equals the class, besides wildcards.
int CKTProject::CleanInputRule(const WCHAR* text, WCHAR* out, int language) {
    int n = 0;
    for (const WCHAR* p = text; *p && n < KT_INPUT_UNITS; ++p) {
        const WCHAR c = *p;
        if (IsSpace(c)) {
            if (n > 0 && out[n - 1] != u' ')
                out[n++] = u' ';
        } else if (c == u'?' || c == 0xFF1F) {
            out[n++] = u'?';
        } else if (c == u'*' || c == 0xFF0A) {
            out[n++] = u'*';
        } else if (language == 8 || GetCharType(c) == language) {
            out[n++] = c;
        }
    }
    out[n] = 0;
    return CheckInputRule(out, language);
}

// The headword search type 1 drops every space. Any other type keeps spaces but, unless the class
// is 8, loses all wildcards. The result is the length left after the removals.
int CKTProject::CheckInputRule(WCHAR* text, int language) {
    static const WCHAR kSpaces[] = {u' ', kIdeographicSpace, 0};
    static const WCHAR kAmpersand[] = {u'&', 0};
    static const WCHAR kFullStops[] = {u'.', 0x3002, 0xFF0E, 0};
    static const WCHAR kWildcards[] = {0xFF1F, u'?', u'*', 0xFF0A, 0};
    if (m_wActivedSearchType == 1) {
        CWString::RemoveAnyCode(text, kSpaces);
        if (language != 8) {
            CWString::RemoveAnyCode(text, kAmpersand);
            CWString::RemoveAnyCodeInTail(text, kFullStops);
        }
    } else if (language != 8) {
        CWString::RemoveAnyCode(text, kWildcards);
        CWString::RemoveAnyCodeInTail(text, kFullStops);
    }
    return static_cast<int>(CWString::WStrLen(text));
}

// The whole key is zeroed first, so every byte not written stays zero. The returned first byte is
// 0 exactly when the key is empty, and SetActivedDict tests it to decide whether to search.
BYTE CKTProject::CleanInputString(const WCHAR* text, BYTE* key, WORD* outClass) {
    std::memset(key, 0, kKeyBytes);
    WORD cls = 0;
    if (text && text[0]) {
        WCHAR cleaned[kWorkUnits] = {};
        switch (CheckInputLanguage(text, cleaned, 1)) {
        case 2:
            cls = 1;
            UcStrToAscii(cleaned, key, 1);
            break;
        case 4:
            cls = 2;
            // The katakana-to-hiragana pass runs only when at least one byte was written.
            if (UcStrToJanpanStr(cleaned, key) > 0)
                CDataCommon::ConvertKata2Hira(key, key);
            break;
        case 8:
            cls = 3;
            CWString::Alpha2FullString(cleaned);
            UcStrToKanjiStr(cleaned, key);
            break;
        default:
            break;
        }
    }
    if (outClass)
        *outClass = cls;
    return key[0];
}

// Printable ASCII is copied as it is. Other units go through their replacement string, whose
// full-width forms 0xFF00–0xFF5E map to ASCII by adding 0x20 and keeping the low byte: 0xFF21 plus
// 0x20 is 0xFF41, giving 0x41 'A'. Any other replacement unit keeps only its low byte.
int CKTProject::UcStrToAscii(const WCHAR* text, BYTE* out, int upper) {
    TKeyWriter w{out, kKeyBytes - 2};
    for (const WCHAR* p = text; *p; ++p) {
        if (*p >= 32 && *p <= 126) {
            w.Put(static_cast<BYTE>(*p));
            continue;
        }
        WCHAR rep[10] = {};
        const int n = KTCode2RepStr(this, *p, rep, 10);
        // The limit of nine keeps the last of the ten zero-initialised units as a terminator.
        for (int i = 0; i < n && i < 9 && rep[i]; ++i) {
            const WCHAR r = rep[i];
            w.Put(r >= 0xFF00 && r <= 0xFF5E ? static_cast<BYTE>((r + 0x20) & 0xFF)
                                             : static_cast<BYTE>(r));
        }
    }
    out[w.n] = 0;
    // Upper-casing runs after termination and touches only a–z, so replacement bytes outside that
    // range are left as they are.
    if (upper)
        for (int i = 0; i < w.n; ++i)
            if (out[i] >= 'a' && out[i] <= 'z')
                out[i] = static_cast<BYTE>(out[i] - 'a' + 'A');
    return w.n;
}

int CKTProject::UcStrToReleaceStr(const WCHAR* text, WCHAR* out) {
    int n = 0;
    for (const WCHAR* p = text; *p && n < KT_INPUT_UNITS;) {
        if (*p >= 32 && *p <= 126) {
            out[n++] = *p++;
            continue;
        }
        // On this path p is not advanced here; it is passed by address, so the combining call
        // decides how far the text moves.
        const WCHAR combined = CWString::UC_Kata_half_Accent_Rep(&p);
        if (combined != 0xFFFF) {
            out[n++] = combined;
            continue;
        }
        WCHAR rep[10] = {};
        const int r = KTCode2RepStr(this, *p, rep, 10);
        if (r > 0)
            for (int i = 0; i < r && i < 9 && rep[i] && n < KT_INPUT_UNITS; ++i)
                out[n++] = rep[i];
        else
            out[n++] = *p;
        ++p;
    }
    out[n] = 0;
    return n;
}

int CKTProject::UcStrToJanpanStr(const WCHAR* text, BYTE* out) {
    WCHAR replaced[kWorkUnits] = {};
    UcStrToReleaceStr(text, replaced);
    TKeyWriter w{out, kKeyBytes - 2};
    int codes = 0;
    // The codes counter counts input units, including those that write nothing, not bytes.
    for (const WCHAR* p = replaced; *p && codes < KT_INPUT_UNITS; ++p, ++codes) {
        const WORD code = KTUnicode2ShiftJis(this, *p);
        if (code == 0)
            continue;
        // These are the pairs UcStrToKanjiStr writes for '*' and '?'; here they become single
        // ASCII wildcard bytes.
        if (code == 0x8196)
            w.Put('*');
        else if (code == 0x8148)
            w.Put('?');
        else if ((code >> 8) == 0x20)
            w.Put2(0x2000);
        else if (CDataCommon::IsJapaness(code))
            w.Put2(code);
    }
    // Two zero bytes end the key because readers scan it in pairs, as SetActivedDict's copy stops
    // at the first zero pair.
    out[w.n] = 0;
    out[w.n + 1] = 0;
    return w.n;
}

int CKTProject::UcStrToKanjiStr(const WCHAR* text, BYTE* out) {
    TKeyWriter w{out, kKeyBytes - 2};
    int units = 0;
    // Besides the unit count, the loop also stops once 500 bytes are written.
    for (const WCHAR* p = text; *p && units < KT_INPUT_UNITS && w.n < 500; ++units) {
        const WCHAR c = *p;
        if (c == u'*' || c == 0xFF0A) {
            w.Put2(0x8196);
            ++p;
            continue;
        }
        if (c == u'?' || c == 0xFF1F) {
            w.Put2(0x8148);
            ++p;
            continue;
        }
        if (IsSpace(c)) {
            w.Put2(0x2000);
            ++p;
            continue;
        }
        // Unit 0x30FB is dropped and writes nothing.
        if (c == 0x30FB) {
            ++p;
            continue;
        }
        const int type = GetCharType(c);
        WCHAR rep[10] = {};
        // Types 2 and 32 are written in display code, type 4 in Shift-JIS, and any other type in
        // display code directly without replacement.
        if (type == 2 || type == 32) {
            const int r = KTCode2RepStr(this, c, rep, 10);
            if (r > 0)
                for (int i = 0; i < r && i < 9 && rep[i]; ++i)
                    w.Put2(KTUnicode2CommonCode(this, rep[i]));
            else
                w.Put2(KTUnicode2CommonCode(this, c));
            ++p;
        } else if (type == 4) {
            const WCHAR combined = CWString::UC_Kata_half_Accent_Rep(&p);
            if (combined != 0xFFFF) {
                w.Put2(KTUnicode2ShiftJis(this, combined));
                continue;
            }
            const int r = KTCode2RepStr(this, c, rep, 10);
            if (r > 0)
                for (int i = 0; i < r && i < 9 && rep[i]; ++i)
                    w.Put2(KTUnicode2ShiftJis(this, rep[i]));
            else
                w.Put2(KTUnicode2ShiftJis(this, c));
            ++p;
        } else {
            w.Put2(KTUnicode2CommonCode(this, c));
            ++p;
        }
    }
    out[w.n] = 0;
    out[w.n + 1] = 0;
    return w.n;
}
