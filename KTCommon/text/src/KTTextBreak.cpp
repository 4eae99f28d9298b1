// Line breaking: TdmAppend places the units of one prepared tag line into
// text data nodes of the temporary list.
//
// A line starts on a new screen line (a change line, a title text), on the
// current screen line behind what earlier lines put there, right-aligned, or
// in a table column. Each unit (a word with its spaces and the control codes
// that belong to it) is measured: a unit that fits is copied; one that fits
// without its trailing spaces stays and its spaces hang past the margin; any
// other unit moves to the next screen line, or, when it is wider than a whole
// line, is broken code by code (DealWithSpace). A node holds at most 511
// codes: a unit that would pass that goes on in a continuation node of the
// same screen line. Reference addresses (the codes after a jump or exhead end
// code) and URL numbers are copied whole, never split between nodes.
//
// Widths are summed in 32 bits and clamped into the 16-bit fields, so a long
// line or a large font never wraps a position around.
#include "KTCommon/Dictionary.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTColorMark.h"
#include "KTCommon/KTTagRule.h"
#include "KTTextArgs.h"
#include "TextShared.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using kttext::CtrlForm;
using kttext::FixedSpan;
using kttext::kSpace;

constexpr WORD kNoTag = 0xFFFF;
/// Codes of an all-lines prefix that each screen line repeats (a prefix never fills a node).
constexpr int kMaxAllLinesPrefix = 64;

bool IsSpaceCode(WORD c, bool unicode) {
    return unicode ? (c == 0x0020 || c == 0x3000) : c == kSpace;
}

bool IsCtrlCode(WORD c, bool unicode) {
    return c >= 0xFF00 || (unicode && c >= 0xE000 && c <= 0xE0FF);
}

/// Number of codes a reference end code at p takes with its address (end code included):
/// a multi-jump list up to its end code, or an optional dictionary flag with 4 digits and
/// then addrLen digits. Never runs past the text's 0.
int AddressSpan(const WORD* p, WORD addrLen, bool unicode) {
    return 1 + KTAddressLength(p, addrLen, unicode ? 1 : 0);
}

/// Number of codes of the picture reference at p: up to and with its end code, never past the
/// text's 0 nor past a node's codes.
int PictureSpan(const WORD* p, bool unicode) {
    int n = 1;
    while (p[n] && CtrlForm(p[n], unicode) != CC_PIC_END && n < KT_NODE_MAX_CODES)
        ++n;
    return p[n] && n < KT_NODE_MAX_CODES ? n + 1 : n;
}

} // namespace

int kttext::FixedSpan(const WORD* p, WORD addrLen, bool unicode) {
    if (!IsCtrlCode(p[0], unicode))
        return 1;
    const WORD cc = CtrlForm(p[0], unicode);
    int want = 1;
    if (cc == CC_JUMP_END || cc == CC_EXHEAD_END)
        return AddressSpan(p, addrLen, unicode);
    if (cc == CC_PIC_BGN)
        return PictureSpan(p, unicode);
    if ((!unicode && p[0] == CC_URL_BGN) || cc == CC_SOUND_BGN)
        want = 9;
    else if (cc == CC_COLOR_BGN)
        want = std::max(1, static_cast<int>(GetColorMarkLen(p, unicode ? 1 : 0)));
    int span = 1;
    while (span < want && p[span])
        ++span;
    return span;
}

namespace {

/// The units with every fixed run (FixedSpan) inside one unit: a unit whose run reaches past
/// its end takes in the units the run reaches, so that no line break falls between a control
/// code and its digits.
std::vector<tagParseUnitInfo> JoinFixedRuns(const WORD* text, const tagParseUnitInfo* units,
                                            WORD count, WORD addrLen, bool unicode) {
    std::vector<tagParseUnitInfo> out;
    out.reserve(count);
    for (WORD k = 0; k < count;) {
        tagParseUnitInfo u = units[k++];
        int end = u.wOffset + u.wLength;
        for (int i = u.wOffset; i < end && text[i];) {
            const int span = FixedSpan(text + i, addrLen, unicode);
            while (i + span > end && k < count && units[k].wOffset < i + span) {
                end = std::max<int>(end, units[k].wOffset + units[k].wLength);
                ++k;
            }
            i += span;
        }
        // A unit that begins a picture reference is the reference alone: what the run took in
        // after the reference's end code is a unit of its own.
        const int picEnd = IsCtrlCode(text[u.wOffset], unicode) &&
                                   CtrlForm(text[u.wOffset], unicode) == CC_PIC_BGN
                               ? u.wOffset + PictureSpan(text + u.wOffset, unicode)
                               : end;
        if (picEnd < end) {
            const BYTE restType = units[k - 1].bType == KT_UNIT_PICTURE ? 0 : units[k - 1].bType;
            u.wLength = static_cast<WORD>(picEnd - u.wOffset);
            out.push_back(u);
            out.push_back({static_cast<WORD>(picEnd), static_cast<WORD>(end - picEnd), restType});
            continue;
        }
        u.wLength = static_cast<WORD>(end - u.wOffset);
        out.push_back(u);
    }
    return out;
}

/// Reference type of an exhead that begins with code `next`: an example head when the code is
/// one of the dictionary's example codes, else an explanation head.
BYTE ExheadReferType(CKTDictionary* dict, WORD next) {
    const WCHAR* ex = dict ? dict->GetExampleCodeStr() : nullptr;
    for (int k = 0; ex && ex[k] && next; ++k)
        if (ex[k] == next)
            return REFER_EXAMPLE;
    return REFER_EXPLAIN;
}

} // namespace

// ---------------------------------------------------------------------------
// Measuring

WORD CKTCommText::CalWordWidth(WORD code, DWORD* style) {
    if (ProcessFontStyleBoth(code, style))
        return 0;
    if (IsCtrlCode(code, IsUnicodeFile() != 0))
        return 0;
    return GetFontWidth(code, *style);
}

DWORD CKTCommText::CalUnitWidth(WORD* text, tagParseUnitInfo* unit, DWORD* style, WORD addrLen) {
    const bool unicode = IsUnicodeFile() != 0;
    const WORD* p = text + unit->wOffset;
    const int count = unit->wLength;
    if (count > 0 && CtrlForm(p[0], unicode) == CC_PIC_BGN && IsCtrlCode(p[0], unicode)) {
        DWORD number = 0;
        BYTE kind = 1;
        ParsePictureRef(p, 1, &number, &kind);
        WORD w = 0, h = 0;
        PictureSize(number, kind, &w, &h);
        return static_cast<DWORD>(h) << 16 | w;
    }
    long width = 0, trailing = 0;
    for (int i = 0; i < count && p[i]; ++i) {
        const WORD c = p[i];
        const WORD cc = CtrlForm(c, unicode);
        if (IsCtrlCode(c, unicode)) {
            ProcessFontStyleBoth(c, style);
            int skip = 0;
            switch (cc) {
            case CC_URL_BGN:
                if (unicode)
                    break;
                m_bLayoutReferType = REFER_URL;
                skip = 8;
                break;
            case CC_URL_END:
                if (!unicode)
                    m_bLayoutReferType = REFER_NONE;
                break;
            case CC_JUMP_BGN:
                m_bLayoutReferType = REFER_JUMP;
                break;
            case CC_EXHEAD_BGN: {
                const WCHAR* ex = m_pDictionary ? m_pDictionary->GetExampleCodeStr() : nullptr;
                bool example = false;
                for (int k = 0; ex && ex[k] && p[i + 1]; ++k)
                    example = example || ex[k] == p[i + 1];
                m_bLayoutReferType = example ? REFER_EXAMPLE : REFER_EXPLAIN;
                break;
            }
            case CC_JUMP_END:
            case CC_EXHEAD_END:
                m_bLayoutReferType = REFER_NONE;
                skip = AddressSpan(p + i, addrLen, unicode) - 1;
                break;
            case CC_COLOR_BGN:
                skip = std::max(1, static_cast<int>(GetColorMarkLen(p + i, unicode ? 1 : 0))) - 1;
                break;
            case CC_SOUND_BGN:
                if (unit->bType == 0)
                    skip = 8;
                break;
            default:
                break;
            }
            if (skip > count - 1 - i && unit->bType != 0)
                break; // an operand cut short ends the walk
            for (int k = 0; k < skip && p[i + 1]; ++k)
                ++i;
            continue;
        }
        const long cw = CalWordWidth(c, style);
        width += cw;
        trailing = IsSpaceCode(c, unicode) ? trailing + cw : 0;
    }
    return static_cast<DWORD>(KTClampW(trailing)) << 16 | KTClampW(width);
}

DWORD CKTCommText::UC_CalUnitWidth(WORD* text, tagParseUnitInfo* unit, DWORD* style,
                                   WORD addrLen) {
    return CalUnitWidth(text, unit, style, addrLen);
}

WORD CKTCommText::FrontUnitWidth(WORD* text, tagParseUnitInfo* unit, DWORD* style) {
    const bool unicode = IsUnicodeFile() != 0;
    DWORD local = *style;
    long w = 0;
    for (int i = 0; i < unit->wLength && text[unit->wOffset + i]; ++i) {
        const WORD c = text[unit->wOffset + i];
        if (IsCtrlCode(c, unicode)) {
            ProcessFontStyleBoth(c, &local);
            continue;
        }
        if (!IsSpaceCode(c, unicode))
            break;
        w += GetFontWidth(c, local);
    }
    return KTClampW(w);
}

int CKTCommText::GetScrLnPrevInfo(WORD* x, WORD* wrapX, WORD* width, tagTextDataNode* node) {
    tagTextDataNode* n = node ? node->pPrev : m_pNodeMng->m_pTail;
    long w = *width;
    while (n) {
        w += n->wWidth;
        // The first node of the text begins a screen line even before Build marks it so (a
        // first tag line that is no change line).
        if ((n->wLinkFlag & TD_LNK_SCR_BEGIN) || !n->pPrev) {
            *width = KTClampW(w);
            *x = n->wX;
            *wrapX = n->wWrapX;
            return 0;
        }
        n = n->pPrev;
    }
    return 0;
}

void CKTCommText::AddTblSpace(WORD** out, WORD* nodeWidth, WORD x, WORD* extra, WORD space,
                              WORD column) {
    // The caller's node codes end at *out; padding stops at the node's 511th code.
    WORD* p = *out;
    if (space == 0)
        space = 1;
    long e = *extra;
    long nw = *nodeWidth;
    int room = m_nPadRoom;
    while (e + space + x <= column && room > 0) {
        *p++ = 0xEF00;
        --room;
        e += space;
        nw += space;
    }
    if (e + x < column && room > 2) {
        *p++ = CC_UIFONT_BGN;
        --room;
        while (e + x < column && room > 1) {
            *p++ = 0xEF01;
            --room;
            ++e;
            ++nw;
        }
        *p++ = CC_UIFONT_END;
    }
    *p = 0;
    *out = p;
    *extra = KTClampW(e);
    *nodeWidth = KTClampW(nw);
}

// ---------------------------------------------------------------------------
// Nodes of the line being broken

DWORD CKTCommText::NodeFontStyle(DWORD style) const {
    return style & 0x0007FF00u;
}

tagTextDataNode* CKTCommText::OpenNode(TAppendArgues* a, BYTE refType) {
    tagTextDataNode* node = m_pNodeMng->TmpAddNode();
    if (!node) {
        a->nFailed = 1;
        m_nNodeFailed = 1;
        return nullptr;
    }
    node->wReferType = refType;
    node->wStartOffset = a->wPos;
    node->wAppendFlag = a->wStyle;
    node->wLineNo = a->wLine;
    node->dwEntryNo = a->dwEntry;
    node->dwFontStyle = NodeFontStyle(a->dwNodeStyle);
    node->wWrapX = a->wNodeWrapX;
    a->pCur = node;
    a->wNodeCodes = 0;
    a->wNodeWidth = 0;
    a->wNodeStart = a->wPos;
    return node;
}

int CKTCommText::IsCentred(WORD tag) {
    return (tag != kNoTag && m_pTagRule->CENTER_LN(tag)) ||
           ((m_wFillMode & 2) && !m_dwFillActive);
}

/// The x that centres the node; a leading space takes no room, nor a trailing one, nor (when a
/// screen line is closed inside the tag line) a space followed only by a control code.
WORD CKTCommText::CentreX(TAppendArgues* a, tagTextDataNode* node, bool closing) {
    const bool unicode = IsUnicodeFile() != 0;
    long w = node->wWidth;
    const WORD sp = GetSpaceFontWidth(a->dwFontStyle);
    const int n = a->wNodeCodes;
    if (n > 0 && IsSpaceCode(node->wCodes[0], unicode) &&
        !(n > 1 && (node->wCodes[1] == 7 || node->wCodes[1] == 5)))
        w -= sp;
    if (n > 0) {
        const WORD lastCode = node->wCodes[n - 1];
        if (IsSpaceCode(lastCode, unicode) || (closing && IsCtrlCode(lastCode, unicode) && n > 1 &&
                                               IsSpaceCode(node->wCodes[n - 2], unicode)))
            w -= sp;
    }
    // Centring never wraps: a line wider than the room starts at 0.
    const long x = (static_cast<long>(a->wLimit) - std::max(w, 0L)) / 2;
    return KTClampW(x);
}

/// Puts code c into the current node; 0 when the node is full.
static int PutCode(TAppendArgues* a, WORD c) {
    if (a->wNodeCodes >= KT_NODE_MAX_CODES)
        return 0;
    a->pCur->wCodes[a->wNodeCodes++] = c;
    a->pCur->wCodes[a->wNodeCodes] = 0;
    return 1;
}

/// Closes the current node (end offset, width, terminating 0).
void CloseNodeShared(TAppendArgues* a) {
    a->pCur->wEndOffset = a->wPos;
    a->pCur->wWidth = a->wNodeWidth;
    a->pCur->wCodes[a->wNodeCodes] = 0;
}

WORD CKTCommText::NextLineX(TAppendArgues* a) {
    if (a->wTag == kNoTag)
        return 0;
    if (a->wInherit)
        return a->wNodeWrapX;
    if (m_pTagRule->TBL_LN(a->wTag)) {
        const tagTextDataNode* before = a->pCur->pPrev;
        if (a->dwJoined && m_pNodeMng->m_pTail)
            before = m_pNodeMng->m_pTail;
        return before ? before->wWrapX : 0;
    }
    return KTClampW(static_cast<long>(a->wWrapIndent) * GetSpaceFontWidth(a->dwFontStyle));
}

int CKTCommText::SetNodeInfo(TAppendArgues* a, BYTE refType) {
    tagTextDataNode* node = a->pCur;
    if (IsCentred(a->wTag)) {
        node->wWidth = a->wNodeWidth;
        node->wX = CentreX(a, node, true);
    }
    node->wEndOffset = a->wPos;
    bool reuse = false;
    if (a->wNodeCodes == 0) {
        reuse = true;
        if (a->wPos == 0)
            a->dwFirstScreenLine = 1;
        if (node->pPrev)
            node->pPrev->wLinkFlag |= TD_LNK_SCR_END;
    } else {
        node->wLinkFlag |= TD_LNK_SCR_END;
    }
    node->wWidth = a->wNodeWidth;
    ++*a->pLines;
    a->wEarlier = 0;
    a->wSoFar = 0;
    if (!reuse) {
        a->wStyle &= static_cast<WORD>(~TD_APP_NARROW);
        a->dwNodeStyle = a->dwStyle;
        if (!OpenNode(a, refType))
            return -1;
    } else {
        a->wNodeCodes = 0;
        a->wNodeWidth = 0;
        node->wStartOffset = a->wPos;
    }
    const WORD x = NextLineX(a);
    a->pCur->wX = x;
    a->pCur->wWrapX = a->wNodeWrapX;
    a->pCur->wLinkFlag = a->dwJoined ? (TD_LNK_SCR_BEGIN | TD_LNK_JOINED) : TD_LNK_SCR_BEGIN;
    a->pCur->wLineNo = a->wLine;
    a->pCur->dwEntryNo = a->dwEntry;
    a->wLineX = x;
    a->pPieceBegin = a->pCur;
    a->wPrefixPending = a->wPrefixCount ? 1 : 0;
    a->wBrokenStart = 1;
    return 0;
}

/// Opens a continuation node on the same screen line (the current node is full).
static int ContinueNode(CKTCommText* text, TAppendArgues* a, BYTE refType, WORD extraLink,
                        tagTextDataNode* (CKTCommText::*open)(TAppendArgues*, BYTE)) {
    CloseNodeShared(a);
    a->wEarlier = KTClampW(static_cast<long>(a->wEarlier) + a->wNodeWidth);
    a->wStyle &= static_cast<WORD>(~TD_APP_NARROW);
    if (!(text->*open)(a, refType))
        return -1;
    a->pCur->wLinkFlag |= extraLink;
    a->pCur->wX = 0;
    a->pPieceBegin = a->pCur;
    return 0;
}

int CKTCommText::CopyUnit(TAppendArgues* a, WORD unitIndex, WORD w) {
    const bool unicode = IsUnicodeFile() != 0;
    const tagParseUnitInfo& u = a->pUnits[unitIndex];
    const int len = u.wLength;
    const bool prefix = a->wPrefixPending && (a->pCur->wLinkFlag & TD_LNK_SCR_BEGIN);
    if (a->wNodeCodes + len >= KT_NODE_CODES ||
        (prefix && a->wPrefixCount + len + a->wNodeCodes >= KT_NODE_CODES)) {
        if (a->wNodeCodes > 0 &&
            ContinueNode(this, a, m_bLayoutReferType, 0, &CKTCommText::OpenNode) < 0)
            return -1;
    }
    if (a->wPrefixPending && (a->pCur->wLinkFlag & TD_LNK_SCR_BEGIN)) {
        for (int i = 0; i < a->wPrefixCount; ++i)
            PutCode(a, a->Prefix[i]);
        a->wNodeWidth = KTClampW(static_cast<long>(a->wNodeWidth) + a->wPrefixWidth);
        a->wPrefixPending = 0;
    }
    // The codes, measured as they go so that a unit longer than a node can go on in the next
    // node of the same screen line with the right widths.
    DWORD style = a->dwStyle;
    long placed = 0;
    const WORD* p = a->pText;
    const int end = u.wOffset + len;
    int i = u.wOffset;
    while (i < end && p[i]) {
        const WORD c = p[i];
        const WORD cc = CtrlForm(c, unicode);
        int span = FixedSpan(p + i, a->wAddrLen, unicode);
        WORD link = 0;
        if ((cc == CC_JUMP_END || cc == CC_EXHEAD_END) && IsCtrlCode(c, unicode))
            link = TD_LNK_ADDRESS;
        else if (!unicode && c == CC_URL_BGN)
            link = TD_LNK_URL;
        if (span > end - i)
            span = end - i;
        // A run that is kept whole goes to a fresh node when it does not fit this one.
        if (a->wNodeCodes + span > KT_NODE_MAX_CODES) {
            a->wNodeWidth = KTClampW(static_cast<long>(a->wNodeWidth) + placed);
            placed = 0;
            a->wPos = static_cast<WORD>(i);
            if (ContinueNode(this, a, m_bLayoutReferType, 0, &CKTCommText::OpenNode) < 0)
                return -1;
        }
        long cw = 0;
        if (span == 1)
            cw = CalWordWidth(c, &style);
        else
            ProcessFontStyleBoth(c, &style);
        for (int k = 0; k < span; ++k)
            PutCode(a, p[i + k]);
        a->pCur->wLinkFlag |= link;
        placed += cw;
        i += span;
        a->wPos = static_cast<WORD>(i);
    }
    (void)w;
    a->dwStyle = style;
    a->wNodeWidth = KTClampW(static_cast<long>(a->wNodeWidth) + placed);
    a->wPos = static_cast<WORD>(std::max<int>(i, a->wPos));
    return 0;
}

int CKTCommText::DealWithSpace(TAppendArgues* a, WORD* trailing, BYTE* refType, WORD unitIndex) {
    const bool unicode = IsUnicodeFile() != 0;
    const tagParseUnitInfo& u = a->pUnits[unitIndex];
    if (a->wRefUnit && a->wNodeCodes + a->wAddrLen >= KT_NODE_MAX_CODES)
        if (ContinueNode(this, a, *refType, TD_LNK_ADDRESS, &CKTCommText::OpenNode) < 0)
            return -1;
    const WORD sp = GetSpaceFontWidth(a->dwFontStyle);
    // A screen line this unit begins starts with the all-lines prefix, as a copied unit's does.
    if (a->wPrefixPending && (a->pCur->wLinkFlag & TD_LNK_SCR_BEGIN)) {
        for (int k = 0; k < a->wPrefixCount; ++k)
            PutCode(a, a->Prefix[k]);
        a->wNodeWidth = KTClampW(static_cast<long>(a->wNodeWidth) + a->wPrefixWidth);
        a->wPrefixPending = 0;
    }
    DWORD style = a->dwNodeStyle;
    const WORD* p = a->pText;
    const int end = u.wOffset + u.wLength;
    int i = u.wOffset;
    while (i < end && p[i]) {
        const WORD c = p[i];
        const WORD cc = CtrlForm(c, unicode);
        const bool ctrl = IsCtrlCode(c, unicode);
        int span = 1;
        WORD link = 0;
        if (ctrl) {
            if (cc == CC_JUMP_BGN)
                *refType = REFER_JUMP;
            else if (cc == CC_EXHEAD_BGN)
                *refType = ExheadReferType(m_pDictionary, p[i + 1]);
            else if (!unicode && cc == CC_URL_BGN)
                *refType = REFER_URL;
            else if (!unicode && cc == CC_URL_END)
                *refType = REFER_NONE;
            if (cc == CC_SOUND_BGN || cc == CC_COLOR_BGN) {
                // A sound mark with its 8 digits, a colour mark whole (5 codes in display
                // text, 9 or a colour name in Unicode text).
                span = FixedSpan(p + i, a->wAddrLen, unicode);
            } else if (cc == CC_JUMP_END || cc == CC_EXHEAD_END) {
                span = AddressSpan(p + i, a->wAddrLen, unicode);
                link = TD_LNK_ADDRESS;
                *refType = REFER_NONE;
            } else if (!unicode && cc == CC_URL_BGN) {
                for (span = 1; span < 9 && p[i + span]; ++span) {
                }
                link = TD_LNK_URL;
            }
        }
        if (span > end - i)
            span = end - i;
        const WORD cw = span == 1 ? CalWordWidth(c, &style) : 0;
        if (span > 1)
            ProcessFontStyleBoth(c, &style);
        *trailing = IsSpaceCode(c, unicode) ? cw : 0;
        const long used = static_cast<long>(a->wLineX) + a->wSoFar + a->wEarlier + a->wNodeWidth;
        const bool room = a->wNodeCodes + span <= KT_NODE_MAX_CODES;
        const bool fits = cw == 0 || used + cw - *trailing <= a->wLimit;
        if (!(fits && room)) {
            a->dwNodeStyle = style;
            if (!fits) {
                // The screen line holds nothing yet: the code is taken anyway, so every
                // screen line holds at least one code and the walk always moves on.
                const bool empty = a->wNodeCodes == 0 && a->wSoFar == 0 && a->wEarlier == 0;
                if (empty || IsSpaceCode(c, unicode)) {
                    if (!room && ContinueNode(this, a, *refType, 0, &CKTCommText::OpenNode) < 0)
                        return -1;
                } else {
                    // End the screen line before this code.
                    if (a->wNodeCodes > 0 && IsSpaceCode(a->pCur->wCodes[a->wNodeCodes - 1], unicode))
                        a->pCur->wLinkFlag |= TD_LNK_OVERRUN;
                    CloseNodeShared(a);
                    a->pCur->wLinkFlag |= TD_LNK_SCR_END;
                    ++*a->pLines;
                    a->wEarlier = 0;
                    a->wSoFar = 0;
                    a->wStyle &= static_cast<WORD>(~TD_APP_NARROW);
                    if (!OpenNode(a, *refType))
                        return -1;
                    WORD x = 0;
                    if (a->wTag == kNoTag)
                        x = 0;
                    else if (a->wInherit)
                        x = a->wNodeWrapX;
                    else if (m_pTagRule->TBL_LN(a->wTag))
                        x = a->wBreakWrapX;
                    else
                        x = KTClampW(static_cast<long>(a->wWrapIndent) * sp);
                    a->wLineX = x;
                    a->pCur->wX = x;
                    a->pCur->wLinkFlag =
                        a->dwJoined ? (TD_LNK_SCR_BEGIN | TD_LNK_JOINED) : TD_LNK_SCR_BEGIN;
                    a->pCur->dwFontStyle = NodeFontStyle(style);
                    a->pPieceBegin = a->pCur;
                    if (a->wPrefixCount) {
                        for (int k = 0; k < a->wPrefixCount; ++k)
                            PutCode(a, a->Prefix[k]);
                        a->wNodeWidth = a->wPrefixWidth;
                    }
                    a->wPrefixPending = 0; // placed: the rest of the line measures it once
                }
            } else if (ContinueNode(this, a, *refType, link, &CKTCommText::OpenNode) < 0) {
                return -1;
            }
        }
        for (int k = 0; k < span; ++k)
            PutCode(a, p[i + k]);
        a->pCur->wLinkFlag |= link;
        a->wNodeWidth = KTClampW(static_cast<long>(a->wNodeWidth) + cw);
        i += span;
        a->wPos = static_cast<WORD>(i);
    }
    a->dwStyle = style;
    return 0;
}

// ---------------------------------------------------------------------------
// Where the line starts

void CKTCommText::InitArgsChangeLine(TAppendArgues* a) {
    m_bPendingChgLine = 0;
    const WORD sp = GetSpaceFontWidth(a->dwFontStyle);
    long x = static_cast<long>(a->wBeginIndent) * sp;
    long wrap = static_cast<long>(a->wWrapIndent) * sp;
    const bool table = m_pTagRule->TBL_LN(a->wTag) != 0;
    if (table) {
        wrap = x;
        a->wWrapIndent = a->wBeginIndent;
    }
    if (x + 2 * sp > a->wLimit) {
        x = wrap = 0;
        a->wBeginIndent = a->wWrapIndent = 0;
    } else if (wrap + 2 * sp > a->wLimit) {
        wrap = x;
        a->wWrapIndent = a->wBeginIndent;
    } else if (!m_pTagRule->FILL_LN(a->wTag) && m_dwFillActive) {
        x = static_cast<long>(m_wFillLeft) * sp;
    }
    if (table) {
        m_wContTable = 1;
        m_wContTableIndent = a->wBeginIndent;
    } else {
        m_wContTable = m_wContTableIndent = 0;
    }
    tagTextDataNode* node = a->pCur;
    node->wLinkFlag = TD_LNK_SCR_BEGIN;
    node->wAppendFlag |= TD_APP_SETPOS;
    node->wX = KTClampW(x);
    node->wWrapX = KTClampW(wrap);
    a->wLineX = node->wX;
    a->wNodeWrapX = node->wWrapX;
    a->dwFirstScreenLine = 1;
    if (node->pPrev)
        node->pPrev->wLinkFlag |= TD_LNK_SCR_END;
    ++*a->pLines;
    if (a->wStyle & TD_APP_NARROW)
        a->wLimit = KTClampW(static_cast<long>(a->wLimit) - 7L * sp);
}

void CKTCommText::StartScreenLineAt(TAppendArgues* a, tagTextDataNode* prev, long x) {
    a->pCur->wLinkFlag = TD_LNK_SCR_BEGIN;
    a->pCur->wAppendFlag |= TD_APP_SETPOS;
    a->pCur->wX = KTClampW(x);
    a->wLineX = a->pCur->wX;
    a->wSoFar = 0;
    a->dwFirstScreenLine = 1;
    if (prev)
        prev->wLinkFlag |= TD_LNK_SCR_END;
    ++*a->pLines;
}

void CKTCommText::InitArgsOther(TAppendArgues* a) {
    const WORD sp = GetSpaceFontWidth(a->dwFontStyle);
    a->dwFirstScreenLine = 0;
    a->pCur->wX = 0;
    WORD lineX = 0, wrap = 0, soFar = 0;
    const bool inTmp = *a->ppLast != a->pSentinel;
    GetScrLnPrevInfo(&lineX, &wrap, &soFar, inTmp ? a->pCur : nullptr);
    a->wLineX = lineX;
    a->wNodeWrapX = wrap;
    a->wSoFar = soFar;
    tagTextDataNode* prev = inTmp ? a->pCur->pPrev : m_pNodeMng->m_pTail;
    auto newScreenLine = [&](long x) { StartScreenLineAt(a, prev, x); };
    const bool table = (m_pTagRule->TBL_LN(a->wTag) || ((m_wFillMode & 1) && !m_dwFillActive)) &&
                       !m_pTagRule->LNKPREV_LN(a->wTag);
    if (table) {
        a->pCur->wAppendFlag |= TD_APP_TABLE;
        const WORD* pre = m_pTagRule->GetTagPrevfix(a->wTag);
        const WORD c = pre ? m_wFillLeft : a->wBeginIndent;
        const long col = static_cast<long>(c) * sp;
        if (col + 2 * sp > a->wLimit) {
            WORD ind = m_wContTable ? static_cast<WORD>(m_wContTableIndent + 2) : 0;
            if ((static_cast<long>(ind) + 2) * sp > a->wLimit)
                ind = 0;
            a->wBeginIndent = a->wWrapIndent = ind;
            m_wContTable = 1;
            m_wContTableIndent = a->wBeginIndent;
            newScreenLine(static_cast<long>(a->wBeginIndent) * sp);
        } else if (static_cast<long>(a->wWrapIndent) * sp + 2 * sp > a->wLimit) {
            a->wWrapIndent = c;
            a->wNodeWrapX = KTClampW(col);
            m_wContTable = 1;
            m_wContTableIndent = c;
        } else {
            m_wContTable = 1;
            m_wContTableIndent = c;
            if (static_cast<long>(a->wSoFar) + sp + a->wLineX > col || !prev) {
                newScreenLine(col);
            } else {
                // Pad the previous node up to the column.
                const int n = KTNodeCodeCount(prev->wCodes, IsUnicodeFile());
                WORD* out = prev->wCodes + n;
                WORD nodeWidth = prev->wWidth;
                WORD extra = a->wSoFar;
                m_nPadRoom = KT_NODE_MAX_CODES - n;
                AddTblSpace(&out, &nodeWidth, a->wLineX, &extra, sp, KTClampW(col));
                m_nPadRoom = KT_NODE_MAX_CODES;
                prev->wWidth = nodeWidth;
                a->wSoFar = extra;
                a->pCur->wX = 0;
                a->wNodeWrapX = KTClampW(col);
            }
        }
    } else {
        m_wContTable = m_wContTableIndent = 0;
        if ((static_cast<long>(a->wBeginIndent) + 2) * sp > a->wLimit)
            a->wBeginIndent = a->wWrapIndent = static_cast<WORD>(a->wNodeWrapX / sp);
        else if ((static_cast<long>(a->wWrapIndent) + 2) * sp > a->wLimit)
            a->wWrapIndent = static_cast<WORD>(a->wNodeWrapX / sp);
    }
    if (m_pTagRule->INHERIT_LN(a->wTag))
        a->wInherit = 1;
    a->pCur->wWrapX = a->wNodeWrapX;
    if (a->wStyle & TD_APP_FILLSPACE) {
        const bool unicode = IsUnicodeFile() != 0;
        long printing = 0;
        for (int i = 0; a->pText[i]; ++i)
            printing += IsCtrlCode(a->pText[i], unicode) ? 0 : 1;
        long room = static_cast<long>(a->wLimit) - printing * sp - a->wLineX - a->wSoFar;
        while (room >= sp && a->wNodeCodes < KT_NODE_MAX_CODES) {
            PutCode(a, unicode ? 0x3000 : kSpace);
            a->wNodeWidth = KTClampW(static_cast<long>(a->wNodeWidth) + sp);
            room -= sp;
        }
    }
}

void CKTCommText::InitArgsFillWid(TAppendArgues* a) {
    const WORD sp = GetSpaceFontWidth(a->dwFontStyle);
    a->dwFirstScreenLine = 0;
    a->pCur->wX = 0;
    const bool chg = m_pTagRule->CHG_LN(a->wTag) != 0;
    const bool inTmp = *a->ppLast != a->pSentinel;
    if (!chg) {
        WORD lineX = 0, wrap = 0, soFar = 0;
        GetScrLnPrevInfo(&lineX, &wrap, &soFar, inTmp ? a->pCur : nullptr);
        a->wLineX = lineX;
        a->wNodeWrapX = wrap;
        a->wSoFar = soFar;
    } else {
        a->wLineX = a->wSoFar = 0;
    }
    // The width the line will take: its units measured as they will be placed, so the hidden
    // operands of references (addresses, sound and URL digits, colour marks) take no room.
    DWORD style = a->dwStyle;
    long tw = 0;
    const BYTE referType = m_bLayoutReferType;
    for (WORD u = 0; u < a->wUnitCount; ++u)
        tw += CalUnitWidth(a->pText, &a->pUnits[u], &style, a->wAddrLen) & 0xFFFF;
    m_bLayoutReferType = referType;
    tagTextDataNode* prev = inTmp ? a->pCur->pPrev : m_pNodeMng->m_pTail;
    auto newScreenLine = [&](long x) { StartScreenLineAt(a, prev, x); };
    long c = 0;
    if (m_pTagRule->TBL_LN(a->wTag) && !chg && (m_wFillMode & 4) && !m_dwFillActive) {
        if (static_cast<long>(m_wFillRight) * sp + tw > a->wLimit) {
            newScreenLine(0);
            return;
        }
        c = a->wLimit - static_cast<long>(m_wFillRight) * sp - tw;
    } else {
        c = a->wLimit - static_cast<long>(a->wBeginIndent) * sp - tw;
    }
    if (c < 0) {
        newScreenLine(0);
        return;
    }
    if (sp + static_cast<long>(a->wLineX) + a->wSoFar > c || chg || !prev) {
        newScreenLine(c);
        return;
    }
    // The text stays on the screen line: pad the previous node up to c.
    long g = c - a->wLineX - a->wSoFar;
    int n = KTNodeCodeCount(prev->wCodes, IsUnicodeFile());
    long soFar = a->wSoFar, pw = prev->wWidth;
    while (g > sp && n < KT_NODE_MAX_CODES) {
        prev->wCodes[n++] = 0xEF00;
        g -= sp;
        soFar += sp;
        pw += sp;
    }
    if (g > 0 && n < KT_NODE_MAX_CODES - 2) {
        prev->wCodes[n++] = CC_UIFONT_BGN;
        while (g > 0 && n < KT_NODE_MAX_CODES - 1) {
            prev->wCodes[n++] = 0xEF01;
            --g;
            ++soFar;
            ++pw;
        }
        prev->wCodes[n++] = CC_UIFONT_END;
    }
    prev->wCodes[n] = 0;
    prev->wWidth = KTClampW(pw);
    a->wSoFar = KTClampW(soFar);
}

void CKTCommText::InitArgsEntry(TAppendArgues* a) {
    tagTextDataNode* node = a->pCur;
    node->wStartOffset = 0;
    node->wLinkFlag |= TD_LNK_TAG_BEGIN;
    if (a->wTag != kNoTag && m_pTagRule->LNKPREV_LN(a->wTag)) {
        node->wLinkFlag |= TD_LNK_JOINED;
        a->dwJoined = 1;
    }
    node->wLineNo = a->wLine;
    node->dwEntryNo = a->dwEntry;
    node->dwFontStyle = NodeFontStyle(a->dwStyle);
    a->dwNodeStyle = a->dwStyle;
    const WORD sp = GetSpaceFontWidth(a->dwFontStyle);
    if (a->wTag == kNoTag)
        a->wBreakWrapX = 0;
    else if (a->wInherit)
        a->wBreakWrapX = a->wNodeWrapX;
    else if (m_pTagRule->TBL_LN(a->wTag))
        a->wBreakWrapX = node->wWrapX;
    else
        a->wBreakWrapX = KTClampW(static_cast<long>(a->wWrapIndent) * sp);
    if (a->wTag != kNoTag && m_pTagRule->ALLPREVFIX_LN(a->wTag)) {
        a->Prefix[0] = 0;
        // The record's fill state takes effect like an ordinary prefix's: a centring record
        // centres the line's screen lines (the fill state is cleared again by the next line).
        if (WORD* pre = m_pTagRule->GetTagPrevfix(a->wTag))
            ConvertString(a->Prefix, pre);
        // Each screen line repeats at most kMaxAllLinesPrefix codes, so a node that begins
        // with the prefix keeps room for a whole address; the width is that of those codes.
        DWORD style = a->dwStyle;
        long w = 0;
        int n = 0;
        for (; n < kMaxAllLinesPrefix && a->Prefix[n]; ++n)
            w += CalWordWidth(a->Prefix[n], &style);
        a->wPrefixCount = static_cast<WORD>(n);
        a->wPrefixWidth = KTClampW(w);
        a->wPrefixPending = (node->wLinkFlag & TD_LNK_SCR_BEGIN) ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------
// The breaker

int CKTCommText::TdmAppend(WORD* text, tagParseUnitInfo* units, WORD* lines, WORD tag, WORD style,
                           WORD line, tagTextDataNode** first, tagTextDataNode** last,
                           WORD unitCount, DWORD fontStyle, BYTE append) {
    if (!m_pTagRule || !text || !units || !lines || !first || !last)
        return 0;
    // Owned here: a unit lost while a glyph is measured unwinds through the breaker.
    const auto owned = std::make_unique<TAppendArgues>();
    TAppendArgues* a = owned.get();
    // The splitter may cut a control code's digits into units of their own.
    std::vector<tagParseUnitInfo> joined =
        JoinFixedRuns(text, units, unitCount,
                      static_cast<WORD>(m_bEntryNoWidth + m_bLineOffsetWidth),
                      IsUnicodeFile() != 0);
    unitCount = static_cast<WORD>(joined.size());
    a->pText = text;
    a->pUnits = joined.data();
    a->pLines = lines;
    a->wTag = tag;
    a->wStyle = style;
    a->wLine = line;
    a->ppFirst = first;
    a->ppLast = last;
    a->wUnitCount = unitCount;
    a->dwFontStyle = fontStyle;
    a->dwStyle = fontStyle;
    a->bAppend = append;
    a->pSentinel = m_pNodeMng->GetTmpNode();
    a->dwEntry = m_dwLineEntry;
    a->wAddrLen = static_cast<WORD>(m_bEntryNoWidth + m_bLineOffsetWidth);
    a->wLimit = m_wWidth;
    if (!OpenNode(a, m_bLayoutReferType)) {
        return -1;
    }
    a->pPieceBegin = a->pCur;
    a->pCur->wAppendFlag = style;
    const WORD sp = GetSpaceFontWidth(fontStyle);
    if (tag != kNoTag) {
        a->wBeginIndent = m_pTagRule->BEGIN_INDENT(tag);
        a->wWrapIndent = m_pTagRule->WRAP_INDENT(tag);
        if (m_pTagRule->FIXLEN_LN(tag)) {
            const long fix = static_cast<long>(m_pTagRule->GetFixLen(tag)) * sp;
            if (fix < a->wLimit)
                a->wLimit = static_cast<WORD>(fix);
        }
        if (m_pTagRule->ALIGN_RIGHT_LN(tag) || ((m_wFillMode & 4) && !m_dwFillActive))
            InitArgsFillWid(a);
        else if (m_pTagRule->CHG_LN(tag) || m_bPendingChgLine)
            InitArgsChangeLine(a);
        else
            InitArgsOther(a);
    } else {
        a->pCur->wLinkFlag = TD_LNK_SCR_BEGIN;
        a->pCur->wAppendFlag |= TD_APP_SETPOS;
        a->pCur->wX = a->pCur->wWrapX = 0;
        if (a->pCur->pPrev)
            a->pCur->pPrev->wLinkFlag |= TD_LNK_SCR_END;
        ++*lines;
        a->dwFirstScreenLine = 1;
    }
    InitArgsEntry(a);
    if (IsUnicodeFile())
        a->dwStyle |= 0x80000000u;

    for (WORD ui = 0; ui < unitCount && !a->nFailed; ++ui) {
        tagParseUnitInfo& u = joined[ui];
        a->wRefUnit = u.bType;
        BYTE refType = m_bLayoutReferType;
        const bool unicode = IsUnicodeFile() != 0;
        if (u.wLength > 0 && CtrlForm(text[u.wOffset], unicode) == CC_PIC_BGN &&
            IsCtrlCode(text[u.wOffset], unicode)) {
            DWORD wstyle = a->dwStyle;
            const DWORD size = CalUnitWidth(text, &u, &wstyle, a->wAddrLen);
            if (AppendBmpNode(a, size, refType, ui) < 0)
                break;
            continue;
        }
        DWORD wstyle = a->dwStyle;
        const DWORD wt = CalUnitWidth(text, &u, &wstyle, a->wAddrLen);
        const long w = wt & 0xFFFF;
        WORD t = static_cast<WORD>(wt >> 16);
        a->wUnitWidth = static_cast<WORD>(w);
        const long prefixW = a->wPrefixPending ? a->wPrefixWidth : 0;
        const long needed = static_cast<long>(a->wSoFar) + a->wEarlier + prefixW + a->wNodeWidth +
                            w + a->wLineX;
        int r = 0;
        const long startW = a->wNodeWidth;
        if (needed <= a->wLimit) {
            r = CopyUnit(a, ui, static_cast<WORD>(w));
        } else if (needed - t <= a->wLimit) {
            r = CopyUnit(a, ui, static_cast<WORD>(w));
            if (t)
                a->pCur->wLinkFlag |= TD_LNK_OVERRUN;
        } else if ((a->pCur->wLinkFlag & TD_LNK_OVERRUN) && w == t && t != 0 &&
                   !(style & TD_APP_TITLE)) {
            r = CopyUnit(a, ui, static_cast<WORD>(w));
        } else if (static_cast<long>(a->wBreakWrapX) + w - t > a->wLimit ||
                   (ui == 1 && (style & TD_APP_TITLE) && IsUnicodeFile() &&
                    (m_StartPos.wKind & 0x0400)) ||
                   (ui == 0 && (a->pCur->wLinkFlag & TD_LNK_SCR_BEGIN))) {
            // Also the second unit of a Unicode title line of an example entry (or of a text
            // without a kind): it goes on after the first one rather than on a line of its own.
            r = DealWithSpace(a, &t, &refType, ui);
        } else if (tag == kNoTag) {
            r = SetNodeInfo(a, refType);
            if (r == 0)
                r = CopyUnit(a, ui, static_cast<WORD>(w));
        } else if ((a->dwJoined || a->wInherit || m_pTagRule->GET_TAG_ATTR(tag) == 0) && w == t &&
                   t != 0) {
            r = DealWithSpace(a, &t, &refType, ui);
        } else {
            r = SetNodeInfo(a, refType);
            if (r == 0)
                r = CopyUnit(a, ui, static_cast<WORD>(w));
        }
        if (r < 0)
            break;
        (void)startW;
        if (a->wBrokenStart) {
            const long lead = FrontUnitWidth(text, &u, &a->dwNodeStyle);
            if (lead <= w && lead <= a->wNodeWidth)
                a->wNodeWidth = static_cast<WORD>(a->wNodeWidth - lead);
            if (static_cast<long>(a->wSoFar) + a->wEarlier + a->wNodeWidth != 0)
                a->wBrokenStart = 0;
        }
    }
    if (a->nFailed) {
        return -1;
    }
    tagTextDataNode* node = a->pCur;
    node->wWidth = a->wNodeWidth;
    if (IsCentred(tag))
        node->wX = CentreX(a, node, false);
    node->wLinkFlag |= TD_LNK_TAG_END;
    node->wEndOffset = a->wPos;
    node->wCodes[a->wNodeCodes] = 0;
    *first = a->pSentinel;
    *last = a->pPieceBegin;
    return a->dwFirstScreenLine ? 1 : 0;
}
