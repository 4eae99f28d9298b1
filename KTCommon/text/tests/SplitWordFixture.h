// Word splitters whose character types come from a small fixed table instead
// of the unit's fonts, for the splitter's tests and its fuzz target. The table
// types ASCII letters and digits, a few joiners, brackets and marks, kana,
// kanji and two Japanese adherers the way the demo unit's font tables do.
#pragma once

#include "KTCommon/KTSplitCode.h"
#include "KTCommon/KTSplitWord.h"

#include <vector>

namespace splitfix {

/// The type word the fixture gives a code (0 for 0 and control codes of either form).
inline DWORD TypeOf(WORD c) {
    if (c >= 'a' && c <= 'z')
        return KT_CT_LETTER;
    if (c >= 'A' && c <= 'Z')
        return KT_CT_LETTER;
    if (c >= '0' && c <= '9')
        return KT_CT_DIGIT;
    switch (c) {
    case '\'':
        return KT_CT_UNCLASSIFIED | KT_CT_LETTER_JOINER;
    case '-':
        return KT_CT_UNCLASSIFIED | KT_CT_LETTER_JOINER | KT_CT_DIGIT_JOINER;
    case '.':
    case ',':
        return KT_CT_CLOSE_TYPE | KT_CT_CLOSE_MARK | KT_CT_DIGIT_JOINER;
    case ';':
    case ':':
    case '!':
    case '?':
        return KT_CT_CLOSE_TYPE | KT_CT_CLOSE_MARK;
    case '(':
    case '[':
        return KT_CT_OPEN_TYPE | KT_CT_OPEN_MARK | KT_CT_BRACKET;
    case ')':
    case ']':
        return KT_CT_CLOSE_TYPE | KT_CT_CLOSE_MARK | KT_CT_BRACKET;
    case 0x201C: // left double quotation mark
        return KT_CT_OPEN_TYPE | KT_CT_OPEN_MARK;
    case 0x201D:
        return KT_CT_CLOSE_TYPE | KT_CT_CLOSE_MARK;
    case 0x3001: // ideographic comma and full stop adhere to the character before them
    case 0x3002:
        return KT_CT_CLOSE_TYPE | KT_CT_CLOSE_MARK | KT_CT_JPN_ADHERE;
    case 0x300C:
        return KT_CT_OPEN_TYPE | KT_CT_OPEN_MARK | KT_CT_BRACKET;
    case 0x300D:
        return KT_CT_CLOSE_TYPE | KT_CT_CLOSE_MARK | KT_CT_BRACKET;
    case 0x00B2: // superscript two
        return KT_CT_ADSCRIPT;
    default:
        break;
    }
    if (c >= 0x3041 && c <= 0x30F6)
        return KT_CT_KANA;
    if (c >= 0x4E00 && c <= 0x9FFF)
        return KT_CT_KANJI;
    if (c == 0 || c >= 0xFF00 || (c >= 0xE000 && c <= 0xE0FF))
        return 0;
    return KT_CT_UNCLASSIFIED;
}

/// A splitter (display or Unicode) over the fixture's types; `addrLen` codes follow a
/// reference end.
template <class TBase> class CTableSplitter : public TBase {
public:
    explicit CTableSplitter(WORD addrLen = 4) : TBase(nullptr), m_wAddr(addrLen) {
        this->GetwwOrderInfo(1);
    }
    DWORD GetCharType(WORD code, WORD) override {
        return this->Codes().IsCtrlCode(code) ? 0 : splitfix::TypeOf(code);
    }
    WORD GetAddrLen(WORD) override { return m_wAddr; }

private:
    WORD m_wAddr;
};
using CTableSplitWord = CTableSplitter<CKTCommSplitWord>;
using CTableUCSplitWord = CTableSplitter<CKTUCSplitWord>;

/// Splits a zero-ended copy of `text`.
inline std::vector<tagParseUnitInfo> Split(CKTSplitWord& splitter, std::vector<WORD> text) {
    text.push_back(0);
    std::vector<tagParseUnitInfo> units(text.size());
    const WORD n = splitter.ParseStr(text.data(), units.data(), 1);
    units.resize(n);
    return units;
}

/// True when the units follow each other from code 0 without gaps or overlaps, each at least
/// one code long, and end inside the text of `length` codes.
inline bool Tiles(const std::vector<tagParseUnitInfo>& units, std::size_t length) {
    std::size_t at = 0;
    for (const tagParseUnitInfo& u : units) {
        if (u.wOffset != at || u.wLength == 0)
            return false;
        at += u.wLength;
    }
    return at <= length;
}

} // namespace splitfix
