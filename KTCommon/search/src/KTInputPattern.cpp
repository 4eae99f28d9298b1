// Input patterns of the headword search: the match mode, prefix, postfix,
// length and working input of a request's input.
//
// Modes: 2 plain input (searched as a prefix: a '*' is appended), 4 holds
// '?' and no '*', 6 holds '*' (perhaps '?'), 10 a postfix search of nothing
// or of '?' marks only, 12 '?' marks only, 16 begins and ends with '*' with
// something between (contains). Wildcards are single bytes: the second byte
// of a double-byte character is never taken for one.
#include "KTApi/DataCommon.h"
#include "KTCommon/KTNormalSearch.h"
#include "SearchShared.h"

#include <cstring>

namespace {

using ktsearch::Len;

constexpr std::size_t kRoom = 504;

/// Byte positions of the characters of a mixed string.
std::size_t NextChar(const BYTE* s, std::size_t i) {
    return i + ((s[i] >= 0x80 && s[i + 1]) ? 2 : 1);
}

/// Position of the first (or last) single-byte character ch, or npos.
std::size_t FindChar(const BYTE* s, BYTE ch, bool last) {
    std::size_t found = std::string::npos;
    for (std::size_t i = 0; s[i]; i = NextChar(s, i))
        if (s[i] == ch) {
            found = i;
            if (!last)
                return found;
        }
    return found;
}

void CopyRange(BYTE* out, const BYTE* s, std::size_t from, std::size_t to) {
    const std::size_t n = to > from ? std::min(to - from, kRoom - 1) : 0;
    std::memcpy(out, s + from, n);
    out[n] = 0;
}

bool OnlyQuestionMarks(const BYTE* s) {
    for (std::size_t i = 0; s[i]; ++i)
        if (s[i] != '?')
            return false;
    return true;
}

/// Match mode of the wildcards found: 0x10 for the contains form, else 2 with a '*'; then 4
/// more with a '?' (not for the contains form).
int WildcardMode(int stars, bool question, bool contains) {
    int mode = stars ? (contains ? 0x10 : 2) : 0;
    if (mode != 0x10 && question)
        mode += 4;
    return mode;
}

/// The mode a prepared input searches with (search kinds but 20): a plain input as a prefix
/// (its '*' appended by `appendStar`), a lone-wildcard one as mode 6, others with bit 4.
template <class F> int SearchMode(int mode, BYTE kind, F&& appendStar) {
    if (kind == 20)
        return mode;
    if (mode == 10)
        return 6;
    if (mode == 0) {
        appendStar();
        return 2;
    }
    return mode == 0x10 ? mode : mode | 4;
}

void Append(BYTE* s, BYTE ch) {
    const std::size_t n = Len(s);
    if (n + 1 < kRoom) {
        s[n] = ch;
        s[n + 1] = 0;
    }
}

} // namespace

void CKTNormalSearch::GetPostStr(BYTE* target, const BYTE* text) {
    const std::size_t star = FindChar(text, '*', true);
    if (star == std::string::npos) {
        target[0] = 0;
        return;
    }
    CopyRange(target, text, star + 1, Len(text));
}

void CKTNormalSearch::AddQuesTone(BYTE* text) {
    BYTE out[kRoom];
    std::size_t o = 0;
    for (std::size_t i = 0; text[i] && o < kRoom - 2; ++i) {
        out[o++] = text[i];
        if (text[i] == '?' && !(text[i + 1] >= '0' && text[i + 1] <= '4'))
            out[o++] = '0';
    }
    out[o] = 0;
    std::memcpy(text, out, o + 1);
}

void CKTNormalSearch::ToPinYinSearchStr(BYTE* text) {
    // Letters double in size; the result is cut to whole characters within 499 bytes.
    BYTE out[kRoom];
    std::size_t o = 0;
    for (std::size_t i = 0; text[i]; ++i) {
        const BYTE c = text[i];
        if (c >= 'A' && c <= 'Z') {
            if (o + 2 > 499)
                break;
            out[o++] = c;
            out[o++] = '0';
        } else if (c == '?' || c == '*') {
            if (o + 1 > 499)
                break;
            out[o++] = c;
        }
    }
    out[o] = 0;
    std::memcpy(text, out, o + 1);
}

void CKTNormalSearch::ParseInputStr(tagNormalIndex* state) {
    const tagNormalSearchInfo& r = state->Request;
    const BYTE lang = r.bInputLang, kind = r.bSearchKind;
    BYTE* work = state->bWorkInput;
    int mode = 0;
    // 1. The working input.
    std::size_t inLen = 0;
    while (inLen < sizeof r.bInput && r.bInput[inLen])
        ++inLen;
    std::size_t o = 0;
    if (kind == 20)
        work[o++] = '*';
    const std::size_t n = std::min(inLen, kRoom - 4 - o);
    std::memcpy(work + o, r.bInput, n);
    work[o + n] = 0;
    if (kind == 22 && inLen == 0) {
        if (lang == 1)
            std::memcpy(work, "A", 2);
        else
            std::memcpy(work, "\x82\xA0", 3);
    }
    // 2. Wildcards.
    m_bMoreStars = 0;
    const std::size_t len = Len(work);
    if (kind != 21) {
        int stars = 0;
        bool question = false;
        for (std::size_t i = 0; work[i]; i = NextChar(work, i)) {
            stars += work[i] == '*';
            question |= work[i] == '?';
        }
        mode = WildcardMode(stars, question, len > 1 && work[0] == '*' && work[len - 1] == '*');
        m_bMoreStars = stars > 1;
    }
    // 3. Length.
    if (lang == 9) {
        if (kind == 17 || kind == 19)
            AddQuesTone(work);
        state->nInputLen = CDataCommon::PinyinStrLength(work);
    } else {
        state->nInputLen = CDataCommon::DByteStrLength(work);
    }
    // 4. Prefix and postfix by mode.
    m_Prefix[0] = m_Postfix[0] = 0;
    const std::size_t end = Len(work);
    const std::size_t firstStar = FindChar(work, '*', false), lastStar = FindChar(work, '*', true);
    switch (mode) {
    case 0:
        if (kind == 21)
            mode = 4;
        CopyRange(m_Prefix, work, 0, end);
        if (lang == 16) {
            mode = 2;
            Append(work, '*');
        }
        break;
    case 2:
        --state->nInputLen;
        if (end == 1) {
            mode = 10;
        } else {
            CopyRange(m_Prefix, work, 0, firstStar);
            CopyRange(m_Postfix, work, lastStar + 1, end);
        }
        break;
    case 4: {
        const std::size_t q = FindChar(work, '?', false);
        CopyRange(m_Prefix, work, 0, q);
        CopyRange(m_Postfix, work, q + 1, end);
        if (work[0] == '?' && OnlyQuestionMarks(work)) {
            mode |= 8;
            m_Prefix[0] = m_Postfix[0] = 0;
        }
        break;
    }
    case 6:
        CopyRange(m_Prefix, work, 0, firstStar);
        CopyRange(m_Postfix, work, lastStar + 1, end);
        if (OnlyQuestionMarks(m_Prefix) && OnlyQuestionMarks(m_Postfix)) {
            mode = 10;
            m_Prefix[0] = m_Postfix[0] = 0;
        }
        --state->nInputLen;
        break;
    case 0x10:
        --state->nInputLen;
        break;
    default:
        break;
    }
    // 5. Pinyin tone digits are not part of prefix and postfix.
    if (lang == 9) {
        CDataCommon::RemovePinyin(m_Prefix);
        CDataCommon::RemovePinyin(m_Postfix);
    }
    // 6. A plain input always searches as a prefix.
    mode = SearchMode(mode, kind, [&] { Append(work, '*'); });
    state->bMatchMode = static_cast<BYTE>(mode);
    state->bFilterLongVowel = 0;
}

// ---- Kanji input: double-byte characters, full-width wildcards ----

namespace {

constexpr BYTE kFullStar[2] = {0x81, 0x96};
constexpr BYTE kFullQues[2] = {0x81, 0x48};

bool IsUnit(const BYTE* s, std::size_t i, const BYTE unit[2]) {
    return s[i] == unit[0] && s[i + 1] == unit[1];
}

/// Bytes of a double-byte string up to its zero unit (or a lone zero byte).
std::size_t UnitLen(const BYTE* s) {
    std::size_t n = 0;
    while (s[n] && s[n + 1])
        n += 2;
    return n;
}

/// Byte position of the first (or last) unit, or npos.
std::size_t FindUnit(const BYTE* s, const BYTE unit[2], bool last) {
    std::size_t found = std::string::npos;
    for (std::size_t i = 0, n = UnitLen(s); i < n; i += 2)
        if (IsUnit(s, i, unit)) {
            found = i;
            if (!last)
                return found;
        }
    return found;
}

/// Copies units [from, to) and ends the copy with a zero unit.
void CopyUnits(BYTE* out, const BYTE* s, std::size_t from, std::size_t to) {
    const std::size_t n = to > from ? std::min(to - from, kRoom - 2) & ~std::size_t(1) : 0;
    std::memcpy(out, s + from, n);
    out[n] = out[n + 1] = 0;
}

bool OnlyFullQuestionMarks(const BYTE* s) {
    for (std::size_t i = 0, n = UnitLen(s); i < n; i += 2)
        if (!IsUnit(s, i, kFullQues))
            return false;
    return true;
}

void AppendUnit(BYTE* s, const BYTE unit[2]) {
    const std::size_t n = UnitLen(s);
    if (n + 4 <= kRoom) {
        s[n] = unit[0];
        s[n + 1] = unit[1];
        s[n + 2] = s[n + 3] = 0;
    }
}

} // namespace

void CKTNormalSearch::KanjiGetPostStr(BYTE* target, const BYTE* text) {
    const std::size_t star = FindUnit(text, kFullStar, true);
    if (star == std::string::npos) {
        target[0] = target[1] = 0;
        return;
    }
    CopyUnits(target, text, star + 2, UnitLen(text));
}

void CKTNormalSearch::KanjiParseInputStr(tagNormalIndex* state) {
    const tagNormalSearchInfo& r = state->Request;
    const BYTE kind = r.bSearchKind;
    BYTE* work = state->bWorkInput;
    int mode = 0;
    // 1. The working input: the request's units, after a full-width '*' for a postfix search.
    std::size_t o = 0;
    if (kind == 20) {
        work[o++] = kFullStar[0];
        work[o++] = kFullStar[1];
    }
    std::size_t inLen = 0;
    while (inLen + 1 < sizeof r.bInput && r.bInput[inLen] && r.bInput[inLen + 1])
        inLen += 2;
    const std::size_t n = std::min(inLen, kRoom - 4 - o);
    std::memcpy(work + o, r.bInput, n);
    work[o + n] = work[o + n + 1] = 0;
    if (kind == 22 && inLen == 0)
        std::memcpy(work, "\x82\xA0\0", 4);
    // 2. Wildcards.
    m_bMoreStars = 0;
    const std::size_t len = UnitLen(work);
    if (kind != 21) {
        int stars = 0;
        bool question = false;
        for (std::size_t i = 0; i < len; i += 2) {
            stars += IsUnit(work, i, kFullStar);
            question |= IsUnit(work, i, kFullQues);
        }
        mode =
            WildcardMode(stars, question,
                         len > 3 && IsUnit(work, 0, kFullStar) && IsUnit(work, len - 2, kFullStar));
        m_bMoreStars = stars > 1;
    }
    // 3. Length in characters.
    state->nInputLen = CDataCommon::DByteFullStrLen(work);
    // 4. Prefix and postfix by mode.
    m_Prefix[0] = m_Prefix[1] = m_Postfix[0] = m_Postfix[1] = 0;
    const std::size_t firstStar = FindUnit(work, kFullStar, false);
    const std::size_t lastStar = FindUnit(work, kFullStar, true);
    switch (mode) {
    case 0:
        if (kind == 21)
            mode = 4;
        CopyUnits(m_Prefix, work, 0, len);
        break;
    case 2:
        --state->nInputLen;
        if (len == 2) {
            mode = 10;
        } else {
            CopyUnits(m_Prefix, work, 0, firstStar);
            KanjiGetPostStr(m_Postfix, work);
        }
        break;
    case 4: {
        const std::size_t q = FindUnit(work, kFullQues, false);
        CopyUnits(m_Prefix, work, 0, q);
        CopyUnits(m_Postfix, work, q + 2, len);
        if (IsUnit(work, 0, kFullQues) && OnlyFullQuestionMarks(work)) {
            mode |= 8;
            m_Prefix[0] = m_Prefix[1] = m_Postfix[0] = m_Postfix[1] = 0;
        }
        break;
    }
    case 6:
        CopyUnits(m_Prefix, work, 0, firstStar);
        CopyUnits(m_Postfix, work, lastStar + 2, len);
        if (OnlyFullQuestionMarks(m_Prefix) && OnlyFullQuestionMarks(m_Postfix)) {
            mode = 10;
            m_Prefix[0] = m_Prefix[1] = m_Postfix[0] = m_Postfix[1] = 0;
        }
        --state->nInputLen;
        break;
    case 0x10:
        --state->nInputLen;
        break;
    default:
        break;
    }
    // 5. A plain input always searches as a prefix.
    mode = SearchMode(mode, kind, [&] { AppendUnit(work, kFullStar); });
    state->bMatchMode = static_cast<BYTE>(mode);
    // No index field asks for filtering long-vowel marks out of kanji input: the flag stays 0.
    state->bFilterLongVowel = 0;
}
