// Pictures in laid-out text.
//
// A picture line (BMP_LN) shows each of its pictures on screen lines of its
// own: one node a screen line, each holding a TBmpNodeInfo record of the band
// of picture rows it draws. A picture n screen lines high is centred in those
// lines (the top offset is the blank rows above it in its first band).
//
// A jump-picture line (JBMP_LN) keeps its picture reference as text in one
// node. An in-line picture sits on the text line; the screen line grows
// upwards by as many band lines as the picture is taller than one line. A
// band line is an empty node (append flags 0x0504, not counted as a screen
// line) holding in-line band records of 6 codes: picture begin code, picture
// number, band number + 1, x of the picture, code offset of the picture in
// its tag line, picture end code.
//
// Brackets stay with an in-line picture: a closing bracket (or comma or full
// stop) right after it counts as part of it when the picture is placed, so it
// never begins a screen line alone; opening brackets right before a picture
// that goes to the next screen line go with it.
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTTagRule.h"
#include "KTTextArgs.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool IsPicBgn(WORD c) {
    return c == CC_PIC_BGN || c == KTUnicodeCtrlCode(CC_PIC_BGN);
}
bool IsPicEnd(WORD c) {
    return c == CC_PIC_END || c == KTUnicodeCtrlCode(CC_PIC_END);
}

} // namespace

void CKTCommText::SetNodeBuff(tagTextDataNode* node, int unicode, WORD index, DWORD number,
                              WORD band, WORD x, WORD offset) {
    if (!node || index > KT_NODE_MAX_CODES - 6)
        return;
    WORD* p = node->wCodes + index;
    p[0] = unicode ? KTUnicodeCtrlCode(CC_PIC_BGN) : static_cast<WORD>(CC_PIC_BGN);
    p[1] = static_cast<WORD>(number);
    p[2] = static_cast<WORD>(band + 1);
    p[3] = x;
    p[4] = offset;
    p[5] = unicode ? KTUnicodeCtrlCode(CC_PIC_END) : static_cast<WORD>(CC_PIC_END);
    p[6] = 0;
}

int CKTCommText::ParsePictureRef(const WORD* text, int inLine, DWORD* number, BYTE* kind) {
    const bool unicode = IsUnicodeFile() != 0;
    if (!text || !IsPicBgn(text[0]))
        return 0;
    int n = 1;
    while (text[n] && !IsPicEnd(text[n]) && n < KT_NODE_MAX_CODES)
        ++n;
    const int digits = n - 1;
    const int count = text[n] ? n + 1 : n;
    auto digit = [&](WORD c) -> DWORD {
        if (inLine || !unicode)
            return static_cast<DWORD>((c - 148) & 0xF);
        const int v = KTAsciiHexValue(c);
        return v < 0 ? 0 : static_cast<DWORD>(v);
    };
    *number = 0;
    *kind = 1;
    if (inLine || digits <= (unicode ? 4 : 3)) {
        for (int k = 0; k < std::min(digits, 4); ++k)
            *number |= digit(text[n - 1 - k]) << (4 * k);
        return count;
    }
    if (!unicode) {
        *kind = static_cast<BYTE>(digit(text[1]) << 4 | digit(text[2]));
        for (int k = 3; k < n; ++k)
            *number = *number << 4 | digit(text[k]);
    } else {
        auto dec = [](WORD c) { return c >= '0' && c <= '9' ? static_cast<DWORD>(c - '0') : 0u; };
        *kind = static_cast<BYTE>(dec(text[1]) * 10 + dec(text[2]));
        for (int k = 3; k < n; ++k)
            *number = *number * 10 + dec(text[k]);
    }
    return count;
}

void CKTCommText::PictureSize(DWORD number, BYTE kind, WORD* width, WORD* height) {
    *width = *height = 0;
    if (m_pPictureSizes) {
        m_pPictureSizes->PictureSize(m_wFileNo, number, kind, width, height);
        return;
    }
    if (!m_pFontDisplay)
        return;
    if (kind & 0x02) {
        m_pFontDisplay->GetExtImageSize(m_wFileNo, number, width, height);
        return;
    }
    int w = 0, h = 0;
    m_pFontDisplay->GetBitmapSize(m_wFileNo, static_cast<WORD>(number), &w, &h);
    *width = KTClampW(w);
    *height = KTClampW(h);
}

int CKTCommText::AppendBmp(WORD* text, WORD* lines, WORD tag, WORD style, WORD line,
                           tagTextDataNode** first, tagTextDataNode** last, DWORD entry) {
    CKTNodeMng* mng = m_pNodeMng;
    tagTextDataNode* node = mng->TmpAddNode();
    if (!node) {
        m_nNodeFailed = 1;
        return -1;
    }
    const WORD sp = GetSpaceFontWidth(m_dwBodyFontSize);
    int result = 0;
    WORD x = 0, wrap = 0, soFar = 0;
    if (m_pTagRule->CHG_LN(tag)) {
        node->wLinkFlag = TD_LNK_SCR_BEGIN | TD_LNK_TAG_BEGIN;
        wrap = KTClampW(static_cast<long>(m_pTagRule->WRAP_INDENT(tag)) * sp);
        if (node->pPrev)
            node->pPrev->wLinkFlag |= TD_LNK_SCR_END;
        ++*lines;
        result = 1;
    } else {
        GetScrLnPrevInfo(&x, &wrap, &soFar, node->pPrev ? node : nullptr);
    }
    const DWORD fontStyle = m_dwBodyFontSize & 0xFF00;
    // The first node names its line and entry and ends its screen line before any picture is
    // read: a line without a picture code still has its place in the entry.
    node->wStartOffset = node->wEndOffset = 0;
    node->dwFontStyle = fontStyle;
    node->wLineNo = line;
    node->dwEntryNo = entry;
    node->wLinkFlag |= TD_LNK_SCR_END;
    auto setup = [&](tagTextDataNode* n, WORD bandIndex, WORD nx, WORD nwrap) {
        n->wLinkFlag |= TD_LNK_SCR_BEGIN | TD_LNK_SCR_END;
        n->wAppendFlag = style;
        n->wStartOffset = bandIndex;
        n->wEndOffset = static_cast<WORD>(bandIndex + 1);
        n->wX = nx;
        n->wWrapX = nwrap;
        n->wLineNo = line;
        n->dwEntryNo = entry;
        n->dwFontStyle = fontStyle;
    };
    const long lh = m_wLineHeight ? m_wLineHeight : 1;
    const long g = lh - CFontDisplay::GetFontHigh(m_dwBodyFontSize);
    WORD band = 0;
    tagTextDataNode* lastBand = node;
    bool firstPicture = true;
    for (int i = 0; text[i] && i < KT_NODE_MAX_CODES;) {
        if (!IsPicBgn(text[i])) {
            ++i;
            continue;
        }
        DWORD number = 0;
        BYTE kind = 1;
        const int used = ParsePictureRef(text + i, 0, &number, &kind);
        i += std::max(used, 1);
        WORD w = 0, h = 0;
        PictureSize(number, kind, &w, &h);
        tagTextDataNode* n = node;
        if (!firstPicture) {
            n = mng->TmpAddNode();
            if (!n) {
                m_nNodeFailed = 1;
                return -1;
            }
        }
        firstPicture = false;
        setup(n, band, x, wrap);
        const long lines_n = std::max(1L, (h + g + lh - 1) / lh);
        const long top = std::max(0L, (lines_n * lh - h - g) / 2);
        TBmpNodeInfo info{};
        info.dwNumber = number;
        info.wWidth = w;
        info.wHeight = h;
        info.wTopOffset = static_cast<WORD>(top);
        info.wBandTop = 0;
        info.wBandBottom = static_cast<WORD>(std::min<long>(lh - top, h));
        info.bKind = kind;
        std::memcpy(n->wCodes, &info, sizeof info);
        n->wCodes[8] = 0;
        ++band;
        lastBand = n;
        while (info.wBandBottom < h) {
            tagTextDataNode* b = mng->TmpAddNode();
            if (!b) {
                m_nNodeFailed = 1;
                return -1;
            }
            setup(b, band, 0, 0);
            info.wTopOffset = 0;
            info.wBandTop = info.wBandBottom;
            info.wBandBottom = static_cast<WORD>(std::min<long>(info.wBandTop + lh, h));
            std::memcpy(b->wCodes, &info, sizeof info);
            b->wCodes[8] = 0;
            ++band;
            ++*lines;
            lastBand = b;
        }
        lastBand->wLinkFlag |= TD_LNK_TAG_END;
    }
    *first = mng->GetTmpNode();
    *last = lastBand;
    return result;
}

int CKTCommText::AppendJBmp(WORD* text, WORD* lines, WORD tag, WORD style, WORD line,
                            tagTextDataNode** first, tagTextDataNode** last, DWORD entry) {
    (void)lines;
    (void)tag;
    CKTNodeMng* mng = m_pNodeMng;
    tagTextDataNode* node = mng->TmpAddNode();
    if (!node) {
        m_nNodeFailed = 1;
        return -1;
    }
    WORD x = 0, wrap = 0, soFar = 0;
    GetScrLnPrevInfo(&x, &wrap, &soFar, node->pPrev ? node : nullptr);
    node->wX = x;
    node->wWrapX = wrap;
    node->dwFontStyle = m_dwBodyFontSize & 0xFF00;
    node->wLineNo = line;
    node->dwEntryNo = entry;
    int n = 0;
    while (n < KT_NODE_MAX_CODES && text[n]) {
        node->wCodes[n] = text[n];
        if (IsPicEnd(text[n++]))
            break;
    }
    node->wCodes[n] = 0;
    node->wLinkFlag = TD_LNK_SCR_END | TD_LNK_TAG_BEGIN | TD_LNK_TAG_END;
    node->wAppendFlag = style;
    *first = mng->GetTmpNode();
    *last = node;
    return 0;
}

tagTextDataNode* CKTCommText::InsertNodeBefore(tagTextDataNode* target) {
    CKTNodeMng* mng = m_pNodeMng;
    tagTextDataNode* node = mng->TextAllocNode();
    if (!node) {
        m_nNodeFailed = 1;
        return nullptr;
    }
    mng->ClearFreeNode();
    node->pNext = target;
    node->pPrev = target->pPrev;
    if (target->pPrev)
        target->pPrev->pNext = node;
    else if (mng->GetTmpNode()->pNext == target)
        mng->GetTmpNode()->pNext = node; // the first node of the temporary list
    else if (mng->m_pHead == target)
        mng->m_pHead = node; // a band line above the first node of the text
    target->pPrev = node;
    return node;
}

int CKTCommText::CountBandLinesAbove(const tagTextDataNode* lineFirst, WORD line) {
    // A band line holds band records only, the first of a band above its picture's last: the
    // node of a picture that stands alone on a screen line holds the last band.
    const long lh = m_wLineHeight ? m_wLineHeight : 1;
    int n = 0;
    for (const tagTextDataNode* b = lineFirst->pPrev; b; b = b->pPrev, ++n) {
        if ((b->wLinkFlag & (TD_LNK_SCR_BEGIN | TD_LNK_SCR_END)) !=
                (TD_LNK_SCR_BEGIN | TD_LNK_SCR_END) ||
            !(b->wAppendFlag & TD_APP_BAND) || b->dwEntryNo != lineFirst->dwEntryNo ||
            b->wLineNo < lineFirst->wLineNo || b->wLineNo > line || !IsPicBgn(b->wCodes[0]))
            break;
        WORD w = 0, h = 0;
        PictureSize(b->wCodes[1], 1, &w, &h);
        if (b->wCodes[2] >= std::max(1L, (h + lh - 1) / lh))
            break;
    }
    return n;
}

bool CKTCommText::IsOpeningCode(WORD code) {
    if (GetCharType(code) & 0x20)
        return true;
    return IsUnicodeFile() ? (code == '(' || code == 0xFF08) : code == 42;
}

bool CKTCommText::IsClosingCode(WORD code) {
    if (GetCharType(code) & 0x210)
        return true;
    if (IsUnicodeFile())
        return code == ')' || code == 0xFF09 || code == ',' || code == 0xFF0C || code == '.' ||
               code == 0xFF0E;
    return code == 43 || code == 4 || code == 5;
}

int CKTCommText::AppendBmpNode(TAppendArgues* a, DWORD unitWidth, BYTE refType, WORD unitIndex) {
    const bool unicode = IsUnicodeFile() != 0;
    const tagParseUnitInfo& u = a->pUnits[unitIndex];
    DWORD number = 0;
    BYTE kind = 1;
    const int used = ParsePictureRef(a->pText + u.wOffset, 1, &number, &kind);
    const long w = unitWidth & 0xFFFF;
    const long h = unitWidth >> 16;
    const long limit = a->wLimit;
    const long lh = m_wLineHeight ? m_wLineHeight : 1;
    const bool tooWide = a->wLineX + w > limit;
    const long prefixW = a->wPrefixPending ? a->wPrefixWidth : 0;
    // The node whose tag-line-begins mark goes to the topmost band line: an empty node that
    // begins the tag line under a too-wide picture, or the first node of the picture's screen
    // line when that begins the tag line.
    tagTextDataNode* markHolder = nullptr;
    if (tooWide && a->wNodeCodes == 0 && (a->pCur->wLinkFlag & TD_LNK_TAG_BEGIN))
        markHolder = a->pCur;
    // The unit after the picture when it begins with a closing bracket: it stays with it.
    long p = 0;
    if (unitIndex + 1 < a->wUnitCount) {
        tagParseUnitInfo next = a->pUnits[unitIndex + 1];
        if (next.wLength > 0 && IsClosingCode(a->pText[next.wOffset])) {
            DWORD wstyle = a->dwStyle;
            p = CalUnitWidth(a->pText, &next, &wstyle, a->wAddrLen) & 0xFFFF;
        }
    }
    // The picture starts the next screen line when it does not fit on this one.
    if (prefixW + a->wNodeWidth + a->wSoFar + a->wEarlier + w + a->wLineX + p > limit &&
        (a->wNodeCodes > 0 || a->wEarlier > 0 || a->wSoFar > 0)) {
        // Opening brackets at the end of the current node go along, when the next screen line
        // has room for them, the picture and what closes it (and they are not all the line).
        DWORD wstyle = a->dwNodeStyle;
        int k = 0;
        long o = 0;
        if (!tooWide) {
            while (k < a->wNodeCodes &&
                   IsOpeningCode(a->pCur->wCodes[a->wNodeCodes - 1 - k])) {
                o += CalWordWidth(a->pCur->wCodes[a->wNodeCodes - 1 - k], &wstyle);
                ++k;
            }
            if (k == a->wNodeCodes && (a->pCur->wLinkFlag & TD_LNK_SCR_BEGIN))
                k = 0;
        }
        WORD moved[KT_NODE_CODES] = {};
        if (k > 0 && o > 0 && w + p + NextLineX(a) + o <= limit) {
            a->wNodeCodes = static_cast<WORD>(a->wNodeCodes - k);
            std::memcpy(moved, a->pCur->wCodes + a->wNodeCodes, sizeof(WORD) * k);
            a->pCur->wCodes[a->wNodeCodes] = 0;
            a->wNodeWidth = KTClampW(static_cast<long>(a->wNodeWidth) - o);
            a->wPos = static_cast<WORD>(a->wPos - k);
        } else {
            k = 0;
        }
        if (!(a->wNodeCodes == 0 && (a->pCur->wLinkFlag & TD_LNK_SCR_BEGIN)) &&
            SetNodeInfo(a, refType) < 0)
            return -1;
        for (int i = 0; i < k; ++i)
            a->pCur->wCodes[a->wNodeCodes++] = moved[i];
        a->pCur->wCodes[a->wNodeCodes] = 0;
        a->wNodeWidth = KTClampW(static_cast<long>(a->wNodeWidth) + (k ? o : 0));
        a->wPos = static_cast<WORD>(a->wPos + k);
    }
    // The picture's node: a fresh node unless the current one is still empty.
    if (a->wNodeCodes > 0) {
        CloseNodeShared(a);
        a->wEarlier = KTClampW(static_cast<long>(a->wEarlier) + a->wNodeWidth);
        const WORD link = 0;
        if (!OpenNode(a, refType))
            return -1;
        a->pCur->wLinkFlag = link;
    }
    tagTextDataNode* pic = a->pCur;
    pic->wAppendFlag = TD_APP_BAND | TD_APP_SETPOS | TD_APP_NPK;
    pic->wStartOffset = a->wPos;
    if (pic->wLinkFlag & TD_LNK_SCR_BEGIN)
        pic->wX = tooWide ? 0 : a->wLineX;
    // The picture's x within its screen line: the widths of the nodes before it on the line.
    tagTextDataNode* lineFirst = pic;
    long before = 0;
    while (!(lineFirst->wLinkFlag & TD_LNK_SCR_BEGIN) && lineFirst->pPrev) {
        lineFirst = lineFirst->pPrev;
        before += lineFirst->wWidth;
    }
    if (!(lineFirst->wLinkFlag & TD_LNK_SCR_BEGIN) && !lineFirst->pPrev &&
        m_pNodeMng->m_pTail && lineFirst == m_pNodeMng->GetTmpNode()->pNext) {
        // The screen line began in the main list.
        tagTextDataNode* t = m_pNodeMng->m_pTail;
        while (t) {
            before += t->wWidth;
            if (t->wLinkFlag & TD_LNK_SCR_BEGIN) {
                lineFirst = t;
                break;
            }
            t = t->pPrev;
        }
    }
    const WORD W = tooWide ? 0 : KTClampW(before);
    if (!tooWide && (lineFirst->wLinkFlag & TD_LNK_TAG_BEGIN))
        markHolder = lineFirst;
    const long m = std::max(1L, (h + lh - 1) / lh);
    const WORD offset = a->wPos;
    // Band lines 1 .. m-1 above the screen line, topmost first. The band lines an earlier
    // picture of this tag line made above this screen line are reused, nearest first, while
    // they have room: every picture of the line then has its bands directly above its own
    // node. The rest are inserted above the topmost reused one; each inserted line is a
    // screen line the caller's counter counts.
    // A screen line that an earlier tag line began (this one continues it or is joined to it)
    // has the band lines of that line's pictures above it: they are reused too, so that no
    // band line comes between an earlier picture's bands and its text line.
    std::vector<tagTextDataNode*> bandLines; // nearest first
    tagTextDataNode* above = lineFirst;
    const bool sameLine = !tooWide && a->pBandLineFirst == lineFirst;
    long reusable = 0;
    if (sameLine)
        reusable = a->wBandLines;
    else if (!tooWide && lineFirst->wLineNo != a->wLine && lineFirst->dwEntryNo == a->dwEntry)
        reusable = CountBandLinesAbove(lineFirst, a->wLine);
    for (tagTextDataNode* b = lineFirst->pPrev;
         b && static_cast<long>(bandLines.size()) < std::min(m - 1, reusable); b = b->pPrev) {
        if (!(b->wLinkFlag & TD_LNK_SCR_BEGIN) || !(b->wAppendFlag & TD_APP_BAND) ||
            b->wX + b->wWidth + w > limit || b->wEndOffset + 6 > KT_NODE_MAX_CODES)
            break;
        bandLines.push_back(b);
        above = b;
    }
    const std::size_t reused = bandLines.size();
    while (static_cast<long>(bandLines.size()) < m - 1) {
        tagTextDataNode* b = InsertNodeBefore(above);
        if (!b)
            return -1;
        b->wReferType = refType;
        b->wAppendFlag = TD_APP_BAND | TD_APP_SETPOS | TD_APP_NPK;
        b->wX = tooWide ? 0 : a->wLineX;
        b->wLineNo = a->wLine;
        b->wLinkFlag = TD_LNK_SCR_BEGIN | TD_LNK_SCR_END;
        bandLines.push_back(b);
        above = b;
        ++*a->pLines;
    }
    a->wBandLines = static_cast<WORD>(reusable + bandLines.size() - reused);
    a->pBandLineFirst = lineFirst;
    // The text above begins the tag line now: the topmost band line takes over the mark,
    // from the screen line's first node or from a band line below it.
    bool mark = false;
    if (!bandLines.empty()) {
        if (markHolder) {
            mark = (markHolder->wLinkFlag & TD_LNK_TAG_BEGIN) != 0;
            markHolder->wLinkFlag = static_cast<WORD>(markHolder->wLinkFlag & ~TD_LNK_TAG_BEGIN);
        }
        for (tagTextDataNode* b : bandLines) {
            mark = mark || (b->wLinkFlag & TD_LNK_TAG_BEGIN);
            b->wLinkFlag = static_cast<WORD>(b->wLinkFlag & ~TD_LNK_TAG_BEGIN);
        }
        if (mark)
            bandLines.back()->wLinkFlag |= TD_LNK_TAG_BEGIN;
    }
    // Each band line gets the picture's band record behind the records it holds, the topmost
    // band 1.
    for (std::size_t k = 0; k < bandLines.size(); ++k) {
        tagTextDataNode* b = bandLines[bandLines.size() - 1 - k];
        SetNodeBuff(b, unicode, b->wEndOffset, number, static_cast<WORD>(k), W, offset);
        b->wWidth = KTClampW(static_cast<long>(b->wWidth) + w);
        b->wEndOffset = static_cast<WORD>(b->wEndOffset + 6);
        b->dwEntryNo = a->dwEntry;
    }
    // The picture's own node holds the bottom band.
    SetNodeBuff(pic, unicode, 0, number, static_cast<WORD>(m - 1), W, offset);
    pic->wWidth = static_cast<WORD>(w);
    pic->wEndOffset = 6;
    a->wNodeCodes = 6;
    a->wNodeWidth = KTClampW(w);
    a->wPos = static_cast<WORD>(a->wPos + std::max(used, 1));
    pic->wLineNo = a->wLine;
    pic->dwEntryNo = a->dwEntry;
    // More units follow: a new node goes on after the picture on the same screen line.
    if (unitIndex + 1 < a->wUnitCount) {
        a->wEarlier = KTClampW(static_cast<long>(a->wEarlier) + a->wNodeWidth);
        if (!OpenNode(a, refType))
            return -1;
        a->pCur->wX = 0;
        a->pPieceBegin = a->pCur;
    }
    return 0;
}
