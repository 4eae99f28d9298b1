// The cleaning steps of CKTListString, each in place on a zero-ended code
// string (or from a source into a bounded destination):
//
// - references: book-reference texts and the addresses of jumps, exheads and
//   book references are dropped, style codes mapped to the list's forms;
// - bracketed spans: WStrDelMid removes every outermost span of a pair with
//   one of the spaces around it, so the words on both sides stay separated by
//   exactly one space (a space next to a control code stays: the control code
//   separates nothing);
// - head and tail: a configured pair enclosing the whole string is removed
//   only when its two ends belong together (a balanced scan between them);
// - spaces: a space followed by a space (or by a control code and a space)
//   goes.
//
// Every skip over an address or a fixed number of codes stops at the
// terminating 0.
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTListString.h"
#include "KTCommon/KTProject.h"
#include "ListStringCodes.h"

#include <cstring>
#include <vector>

using namespace ktlist;

namespace {

/// Skips up to k codes after position r (stopping before the terminator); the new position.
DWORD SkipCodes(const WORD* s, DWORD r, DWORD k) {
    for (DWORD i = 0; i < k && s[r + 1]; ++i)
        ++r;
    return r;
}

/// Removes the codes in [from, to) of s.
void Erase(WORD* s, DWORD from, DWORD to) {
    const DWORD n = Len(s);
    std::memmove(s + from, s + to, (n - to + 1) * sizeof *s);
}

} // namespace

bool CKTListString::IsUnicodeFile() {
    return m_pProject->GetFileCacheApp() && m_FileNo != 0xFFFF &&
           m_pProject->IsUnicodeFileNo(m_FileNo) != 0;
}

void CKTListString::CleanStringByCommonRule(unsigned short* s) {
    if (!s)
        return;
    ClearReferString(s);
    WStrDelBetween(s, kCommonRulePairs);
    RemoveNotDispCode(s);
}

void CKTListString::RemoveNotDispCode(unsigned short* s) {
    if (!s)
        return;
    static const WCHAR kCodes[] = {0xFF02, 0xFF03, 0};
    CWString::RemoveAnyCode(reinterpret_cast<WCHAR*>(s), kCodes);
}

void CKTListString::ClearReferString(unsigned short* s) {
    if (!s)
        return;
    const DWORD addr =
        m_pDecodeDict && m_FileNo != 0xFFFF ? m_pDecodeDict->GetAddrLen(m_FileNo) : 0;
    const bool underline = m_pDictionary && m_pDictionary->GetDisplayUnderLineInList() == 1;
    bool skipping = false;
    DWORD w = 0;
    for (DWORD r = 0; s[r]; ++r) {
        WORD c = s[r];
        switch (c) {
        case 0xFF56:
            skipping = true;
            continue;
        case 0xFF57:
            r = SkipCodes(s, r, addr);
            skipping = false;
            continue;
        case 0xFF54:
            continue;
        case 0xFF55:
            if (s[r + 1] == 0xFF58) {
                r = SkipCodes(s, r, 1 + 4 + addr);
            } else if (s[r + 1] == 0xFF59) {
                DWORD k = 1;
                while (s[r + k] && s[r + k] != 0xFF5A)
                    ++k;
                r = SkipCodes(s, r, s[r + k] ? k : k - 1);
            } else {
                r = SkipCodes(s, r, addr);
            }
            continue;
        case 0xFF0E:
            c = 0xFF00;
            break;
        case 0xFF0F:
            c = 0xFF01;
            break;
        case 0xFF0A:
            c = 0xFF04;
            break;
        case 0xFF0B:
            c = 0xFF05;
            break;
        case 0xFF12:
        case 0xFF13:
            if (!underline)
                continue;
            break;
        case 0xFF16:
        case 0xFF17:
            if (!underline)
                continue;
            c = c == 0xFF16 ? 0xFF12 : 0xFF13;
            break;
        default:
            if (skipping)
                continue;
            s[w++] = c;
            continue;
        }
        s[w++] = c; // style codes are written even while skipping
    }
    s[w] = 0;
}

void CKTListString::RemoveCodeAfterRefBook(unsigned short* s) {
    if (!s || !m_pDictionary)
        return;
    const WCHAR* codes = m_pDictionary->GetRemoveCodeAfterRefBook();
    if (!codes || !codes[0] || !codes[1])
        return;
    DWORD i = 0;
    while (s[i] && s[i] != 0xFF56)
        ++i;
    if (!s[i])
        return;
    while (s[i] && s[i] != 0xFF57)
        ++i;
    if (!s[i] || i == 0 || s[i - 1] != codes[0])
        return;
    const DWORD addr =
        m_pDecodeDict && m_FileNo != 0xFFFF ? m_pDecodeDict->GetAddrLen(m_FileNo) : 0;
    const DWORD from = SkipCodes(s, i, addr) + 1;
    DWORD w = from;
    for (DWORD r = from; s[r]; ++r)
        if (s[r] != codes[1])
            s[w++] = s[r];
    s[w] = 0;
}

void CKTListString::XMPRemoveNotDispCodeByExpand(unsigned short* s) {
    if (!s || !m_pDictionary)
        return;
    const WORD code = m_pDictionary->GetCodeByExpandHeadWordInExam();
    DWORD w = 0;
    for (DWORD r = 0; s[r]; ++r)
        if (!(s[r] == code && s[r + 1] == 0xFF60))
            s[w++] = s[r];
    s[w] = 0;
}

void CKTListString::ClearMP3String(unsigned short* s, int unicode) {
    if (!s)
        return;
    const WORD mark = unicode ? 0xE062 : 0xFF62;
    const WORD end = unicode ? 0xE063 : 0xFF63;
    DWORD w = 0;
    for (DWORD r = 0; s[r]; ++r) {
        if (s[r] == mark)
            r = SkipCodes(s, r, 8);
        else if (s[r] != end)
            s[w++] = s[r];
    }
    s[w] = 0;
}

void KTExchangeBracketGroup(unsigned short* s, DWORD n, DWORD at, DWORD end, WORD open,
                            WORD close) {
    const std::vector<WORD> before(s, s + at), inside(s + at + 1, s + end),
        after(s + end + 1, s + n);
    std::vector<WORD> out;
    out.reserve(n);
    if (at == 0) {
        out.insert(out.end(), after.begin(), after.end());
        out.push_back(open);
        out.insert(out.end(), inside.begin(), inside.end());
        out.push_back(close);
    } else {
        out.insert(out.end(), inside.begin(), inside.end());
        out.push_back(open);
        out.insert(out.end(), before.begin(), before.end());
        out.push_back(close);
        out.insert(out.end(), after.begin(), after.end());
    }
    std::memcpy(s, out.data(), n * sizeof *s);
    s[n] = 0;
}

bool KTFindBracketGroup(const unsigned short* s, DWORD n, const WCHAR* pairs, bool lastClose,
                        KTBracketGroup& group) {
    if (!pairs)
        return false;
    for (const WCHAR* p = pairs; p[0] && p[1]; p += 2) {
        const WORD open = p[0], close = p[1];
        DWORD at = 0;
        while (at < n && s[at] != open)
            ++at;
        if (at == n)
            continue;
        DWORD end = n;
        if (lastClose) {
            for (DWORD k = n; k-- > at + 1;)
                if (s[k] == close) {
                    end = k;
                    break;
                }
        } else {
            end = at + 1;
            while (end < n && s[end] != close)
                ++end;
        }
        if (end == n)
            continue;
        group = {at, end, open, close};
        return true;
    }
    return false;
}

void CKTListString::ClearKanjiStr(unsigned short* s) {
    if (!s || !m_pDictionary)
        return;
    const DWORD n = Len(s);
    KTBracketGroup g;
    if (!KTFindBracketGroup(s, n, m_pDictionary->GetExchangeKanjiStr(), true, g))
        return;
    // A pinyin dictionary on the SD card writes its 0x2E ... 0x2F pair as 0x3A ... 0x3B.
    if (g.open == 0x2E && g.close == 0x2F && m_pProject->GetActivedLangID() == 3 &&
        m_pDictionary->IsPinyinSearch() && m_pProject->GetFileCacheApp() &&
        m_pProject->IsSDCardDict(m_DictID)) {
        g.open = 0x3A;
        g.close = 0x3B;
    }
    KTExchangeBracketGroup(s, n, g.at, g.end, g.open, g.close);
}

void CKTListString::ClearUDictIdxList(const unsigned short* src, unsigned short* dst,
                                      unsigned short, unsigned int n) {
    if (!src || !dst || n == 0)
        return;
    const DWORD addr =
        m_pDecodeDict && m_FileNo != 0xFFFF ? m_pDecodeDict->GetAddrLen(m_FileNo) : 0;
    DWORD w = 0;
    for (DWORD r = 0; src[r] && w + 1 < n; ++r) {
        const WORD c = src[r];
        if (c == 0xE002 || c == 0xE003 || c == 0xE054 || c == 0xE063)
            continue;
        if (c == 0xE055 || c == 0xE057) {
            r = SkipCodes(src, r, addr);
            continue;
        }
        if (c == 0xE062) {
            r = SkipCodes(src, r, 8);
            continue;
        }
        dst[w++] = c;
    }
    dst[w] = 0;
}

void CKTListString::RemoveCtrExmKey(const unsigned short* src, unsigned short* dst,
                                    unsigned long n) {
    if (!src || !dst || n == 0)
        return;
    DWORD w = 0;
    for (DWORD r = 0; src[r] && w + 1 < n; ++r)
        if (src[r] != 0xE064 && src[r] != 0xE065)
            dst[w++] = src[r];
    dst[w] = 0;
}

void CKTListString::PreDealIndexList(unsigned short* s) {
    if (!s)
        return;
    bool bracket = false;
    for (DWORD i = 0; s[i]; ++i) {
        const WORD c = s[i];
        if (c == 0x41 || c == 0xFF56) {
            s[i] = 0;
            return;
        }
        if (c == 0x2E) {
            bracket = true;
        } else if (c == 0x2F) {
            bracket = false;
        } else if (c == 0xFF00) {
            if (s[i + 1] == 0x1D && s[i + 2] == 0xFF01) {
                i += 2;
            } else if (!bracket) {
                s[i] = 0;
                return;
            }
        } else if (!bracket && (InRange(c, 0xD2, 0x17A) || InRange(c, 0x289, 0x1B32))) {
            s[i] = 0;
            return;
        }
    }
}

void CKTListString::WStrDelBetween(unsigned short* s, const tagPairCode* pairs) {
    if (!s || !pairs)
        return;
    for (; pairs->open != 0xFFFF; ++pairs)
        WStrDelMid(s, pairs->open, pairs->close);
}

void CKTListString::WStrDelMid(unsigned short* s, unsigned short begin, unsigned short end) {
    if (!s)
        return;
    for (DWORD i = 0; s[i];) {
        if (s[i] == end)
            return; // an end without its begin: the rest stays as it is
        if (s[i] != begin) {
            ++i;
            continue;
        }
        // The matching end (an 8-bit nesting count); an unclosed span stays.
        BYTE depth = 0;
        DWORD e = i;
        for (; s[e]; ++e) {
            if (s[e] == begin)
                ++depth;
            else if (s[e] == end && --depth == 0)
                break;
        }
        if (!s[e])
            return;
        DWORD from = i, to = e + 1;
        const bool spaceBefore = i > 0 && s[i - 1] == 1;
        if (spaceBefore && !(i > 1 && s[i - 2] >= 0xFF00)) {
            from = i - 1;
        } else if (s[to] == 1) {
            const WORD next = s[to + 1];
            const WORD prev = i > 0 ? s[i - 1] : 0;
            if (next < 0xFF00 || prev == 0x2A || prev == 0x2E)
                ++to;
        }
        Erase(s, from, to);
        i = from;
    }
}

void CKTListString::RemoveBgnEndPariCode(unsigned short* s) {
    if (!s || !m_pDictionary)
        return;
    const WCHAR* pairs = m_pDictionary->GetNoDisplayPariCtrlCodesInStrHeadTail();
    if (!pairs)
        return;
    for (const WCHAR* p = pairs; p[0] && p[1]; p += 2) {
        const DWORD n = Len(s);
        if (n < 2 || s[0] != p[0] || s[n - 1] != p[1])
            continue;
        // Each pair is scanned from level 0: the ends belong together when no last code
        // closes the first one before the end.
        int level = 0;
        bool together = true;
        for (DWORD k = 1; k + 1 < n; ++k) {
            if (s[k] == p[0]) {
                ++level;
            } else if (s[k] == p[1]) {
                if (level == 0) {
                    together = false;
                    break;
                }
                --level;
            }
        }
        if (!together || level != 0)
            continue;
        std::memmove(s, s + 1, (n - 2) * sizeof *s);
        s[n - 2] = 0;
    }
}

void CKTListString::CheckSpaces(unsigned short* s) {
    if (!s)
        return;
    DWORD w = 0;
    for (DWORD r = 0; s[r]; ++r) {
        if (s[r] == 1 && (s[r + 1] == 1 || (s[r + 1] >= 0xFF00 && s[r + 2] == 1)))
            continue;
        s[w++] = s[r];
    }
    s[w] = 0;
}
