// References and pictures in laid-out text: the hit test under a point
// (IsReferArea), which walks the codes of the screen line under the point as
// the view draws them, and the decoding of the reference found there into
// target entries (GetReferInfo): jumps (one target, or a list of up to the 100
// targets the table holds), example and explanation references, sounds, URL
// numbers, texts to enlarge and pictures. Addresses are hex digits (display
// digits, or ASCII in Unicode text) of the file's entry-number and
// line-offset widths.
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTColorMark.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"
#include "KTTextArgs.h"
#include "TextShared.h"

#include <algorithm>
#include <cstring>

namespace {

using kttext::CtrlForm;
using kttext::IsCtrl;


/// The texts handed to the enlarged view: a target's flags field holds a handle into this
/// ring (a pointer would not fit its 32 bits); an unknown handle gives an empty text.
constexpr int kEnlargeSlots = 16;
struct TEnlargeText {
    DWORD handle = 0;
    WORD codes[500] = {};
};
TEnlargeText g_Enlarge[kEnlargeSlots];
DWORD g_NextEnlarge = 1;

} // namespace

DWORD KTStoreEnlargeText(const WORD* text) {
    const DWORD handle = g_NextEnlarge++;
    if (g_NextEnlarge == 0)
        g_NextEnlarge = 1;
    TEnlargeText& slot = g_Enlarge[handle % kEnlargeSlots];
    slot.handle = handle;
    int n = 0;
    for (; text && text[n] && n < 499; ++n)
        slot.codes[n] = text[n];
    slot.codes[n] = 0;
    return handle;
}

const WORD* KTEnlargeText(DWORD handle) {
    static const WORD kEmpty[1] = {0};
    const TEnlargeText& slot = g_Enlarge[handle % kEnlargeSlots];
    return handle != 0 && slot.handle == handle ? slot.codes : kEmpty;
}

namespace {

/// Walks the codes of a screen line across its nodes: the node and index of each code. With
/// `tagLine` it walks on over the following screen lines of the same tag line (a reference
/// whose label wraps has its end code and address on a later screen line).
struct TCodeCursor {
    tagTextDataNode* node;
    int i;
    bool tagLine = false;
    bool Valid() const { return node && node->wCodes[i] != 0; }
    WORD Code() const { return node->wCodes[i]; }
    void Next() {
        ++i;
        while (node && node->wCodes[i] == 0 && node->pNext &&
               !(node->pNext->wLinkFlag & (tagLine ? TD_LNK_TAG_BEGIN : TD_LNK_SCR_BEGIN)) &&
               !(tagLine && (node->wLinkFlag & TD_LNK_TAG_END))) {
            node = node->pNext;
            i = 0;
        }
    }
};

/// Copies up to n codes from the cursor into out (bounded by room, 0-ended); the count.
int CopyCodes(TCodeCursor& c, WORD* out, int n, int room) {
    int k = 0;
    while (k < n && c.Valid()) {
        if (k < room - 1)
            out[k] = c.Code();
        ++k;
        c.Next();
    }
    out[std::min(k, room - 1)] = 0;
    return k;
}

} // namespace

void CKTCommText::GetJumpAddr(tagTextDataNode* node, WORD* from) {
    const bool unicode = IsUnicodeFile() != 0;
    TCodeCursor c{node, static_cast<int>(from - node->wCodes), true};
    while (c.Valid() && !(IsCtrl(c.Code(), unicode) && CtrlForm(c.Code(), unicode) == CC_JUMP_END))
        c.Next();
    if (!c.Valid())
        return;
    c.Next();
    const WORD addrLen = static_cast<WORD>(m_bEntryNoWidth + m_bLineOffsetWidth);
    if (c.Valid() && CtrlForm(c.Code(), unicode) == CC_DICT_FLAG) {
        c.Next();
        CopyCodes(c, m_RefDictDigits, 4, 50);
    }
    if (c.Valid() && CtrlForm(c.Code(), unicode) == CC_MJUMP_BGN) {
        m_bReferType = REFER_JUMPLIST;
        int k = 0;
        while (c.Valid() && k < 499) {
            m_RefAddr[k++] = c.Code();
            if (CtrlForm(c.Code(), unicode) == CC_MJUMP_END)
                break;
            c.Next();
        }
        m_RefAddr[k] = 0;
        return;
    }
    CopyCodes(c, m_RefAddr, addrLen, 500);
}

void CKTCommText::GetExheadAddr(tagTextDataNode* node, WORD* from) {
    const bool unicode = IsUnicodeFile() != 0;
    TCodeCursor c{node, static_cast<int>(from - node->wCodes), true};
    while (c.Valid() && !(IsCtrl(c.Code(), unicode) && CtrlForm(c.Code(), unicode) == CC_EXHEAD_END))
        c.Next();
    if (!c.Valid())
        return;
    c.Next();
    if (c.Valid() && CtrlForm(c.Code(), unicode) == CC_DICT_FLAG) {
        c.Next();
        CopyCodes(c, m_RefDictDigits, 4, 50);
    }
    CopyCodes(c, m_RefAddr, m_bEntryNoWidth + m_bLineOffsetWidth, 500);
}

void CKTCommText::GetUrlAddr(tagTextDataNode* node) {
    for (tagTextDataNode* n = node; n; n = n->pPrev) {
        int last = -1;
        for (int i = 0; i < KT_NODE_MAX_CODES && n->wCodes[i]; ++i)
            if (n->wCodes[i] == CC_URL_BGN)
                last = i;
        if (last >= 0) {
            TCodeCursor c{n, last};
            c.Next();
            CopyCodes(c, m_RefAddr, 8, 500);
            return;
        }
    }
}

int CKTCommText::IsReferArea(tagPoint point) {
    m_bReferType = REFER_NONE;
    CKTNodeMng* mng = m_pNodeMng;
    const bool unicode = IsUnicodeFile() != 0;
    if (!m_wLineHeight || point.y < m_wYOrigin || point.x < m_wXOrigin)
        return 0;
    const int index = (point.y - m_wYOrigin) / m_wLineHeight;
    if (index >= m_wTitleLines + m_wBodyLines || index >= m_wScreenLines ||
        index >= KT_MAX_SCREEN_LINES)
        return 0;
    tagTextDataNode* node = mng->m_pScrLine[index];
    if (!node)
        return 0;
    const long x = point.x - m_wXOrigin;
    const long lineTop = static_cast<long>(index) * m_wLineHeight;
    const bool onGlyphs =
        point.y - m_wYOrigin < lineTop + CFontDisplay::GetFontHigh(m_dwBodyFontSize);
    if (!(onGlyphs || (node->wAppendFlag & TD_APP_PICTURE)) || x < node->wX)
        return 0;
    BYTE type = static_cast<BYTE>(node->wReferType);
    m_RefAddr[0] = m_RefDictDigits[0] = 0;
    if (node->wAppendFlag & TD_APP_PICTURE) {
        TBmpNodeInfo info{};
        std::memcpy(&info, node->wCodes, sizeof info);
        const long left = (static_cast<long>(m_wWidth) - info.wWidth) / 2;
        const long row = point.y - m_wYOrigin - lineTop;
        // Each picture's first band keeps its own top offset (the others have 0), as the view
        // draws it; the band index counts on across the pictures of the line.
        const long top = info.wTopOffset;
        const long rows = static_cast<long>(info.wBandBottom) - info.wBandTop;
        if ((info.bKind & 0x04) && row >= top && row < top + rows && x >= left &&
            x < left + info.wWidth) {
            m_bReferType = REFER_PICTURE;
            m_RefAddr[0] = static_cast<WORD>(node->dwEntryNo & 0xFFFF);
            m_RefAddr[1] = static_cast<WORD>(node->dwEntryNo >> 16);
            m_RefAddr[2] = node->wLineNo;
            std::memcpy(m_RefAddr + 3, &info, sizeof info);
            return 2;
        }
        return 0;
    }
    const WCHAR* enlarge = m_pDictionary ? m_pDictionary->GetQinziCodeStr() : nullptr;
    const bool setPos = (node->wAppendFlag & TD_APP_SETPOS) != 0;
    bool leading = !setPos;
    bool urlDigits = false;
    DWORD style = node->dwFontStyle | m_dwBodyFontSize;
    long pos = node->wX;
    for (tagTextDataNode* n = node; n; n = n->pNext) {
        if (n != node && (n->wLinkFlag & TD_LNK_SCR_BEGIN))
            break;
        if (n->wAppendFlag & TD_APP_BAND) {
            pos += n->wWidth;
            if (pos > x)
                return 0;
            continue;
        }
        for (int i = 0; i < KT_NODE_MAX_CODES && n->wCodes[i]; ++i) {
            const WORD c = n->wCodes[i];
            if (IsCtrl(c, unicode)) {
                ProcessFontStyleBoth(c, &style);
                const WORD f = CtrlForm(c, unicode);
                auto skip = [&](int k) {
                    for (int s = 0; s < k && n->wCodes[i + 1]; ++s)
                        ++i;
                };
                if (!unicode && f == CC_URL_BGN) {
                    type = REFER_URL;
                    int k = 0;
                    for (; k < 8 && n->wCodes[i + 1 + k]; ++k)
                        m_RefAddr[k] = n->wCodes[i + 1 + k];
                    m_RefAddr[k] = 0;
                    urlDigits = true;
                    skip(8);
                } else if ((!unicode && f == CC_URL_END) || f == CC_SOUND_END) {
                    type = REFER_NONE;
                } else if (f == CC_JUMP_BGN) {
                    type = REFER_JUMP;
                } else if (f == CC_JUMP_END || f == CC_EXHEAD_END) {
                    type = REFER_NONE;
                    skip(KTAddressLength(n->wCodes + i, m_bEntryNoWidth + m_bLineOffsetWidth,
                                         unicode));
                } else if (f == CC_EXHEAD_BGN) {
                    const WCHAR* ex = m_pDictionary ? m_pDictionary->GetExampleCodeStr() : nullptr;
                    bool example = false;
                    for (int k = 0; ex && ex[k]; ++k)
                        example = example || ex[k] == n->wCodes[i + 1];
                    type = example ? REFER_EXAMPLE : REFER_EXPLAIN;
                } else if (f == CC_SOUND_BGN) {
                    type = REFER_SOUND;
                    int k = 0;
                    for (; k < 8 && n->wCodes[i + 1 + k]; ++k)
                        m_RefAddr[k] = n->wCodes[i + 1 + k];
                    m_RefAddr[k] = 0;
                    skip(8);
                } else if (f == CC_COLOR_BGN) {
                    const int mark = static_cast<int>(GetColorMarkLen(n->wCodes + i, unicode));
                    skip(std::max(1, mark) - 1);
                }
                continue;
            }
            const bool space = unicode ? (c == 0x20 || c == 0x3000) : c == 1;
            if (leading && space)
                continue;
            leading = false;
            bool enl = false;
            for (int k = 0; enlarge && enlarge[k]; ++k)
                enl = enl || enlarge[k] == c;
            if (enl) {
                type = REFER_ENLARGE;
                int k = 0;
                for (tagTextDataNode* t = node; t && k < 499; t = t->pNext) {
                    for (int j = 0; t->wCodes[j] && k < 499; ++j)
                        m_RefAddr[k++] = t->wCodes[j];
                    if (t == n)
                        break;
                }
                m_RefAddr[k] = 0;
            }
            pos += CalWordWidth(c, &style);
            if (pos > x) {
                m_bReferType = type;
                if (type == REFER_EXAMPLE || type == REFER_EXPLAIN)
                    GetExheadAddr(n, n->wCodes + i);
                else if (type == REFER_JUMP)
                    GetJumpAddr(n, n->wCodes + i);
                // A reference whose end code or address is missing names no target.
                if ((m_bReferType == REFER_JUMP || m_bReferType == REFER_EXAMPLE ||
                     m_bReferType == REFER_EXPLAIN) &&
                    m_RefAddr[0] == 0)
                    m_bReferType = REFER_NONE;
                else if (type == REFER_URL && !urlDigits)
                    GetUrlAddr(n);
                return m_bReferType != REFER_NONE ? 1 : 0;
            }
        }
    }
    return 0;
}

BYTE CKTCommText::GetReferInfo(tagPoint point, TKTReferInfo* info) {
    if (m_pProject && m_pProject->IsAutoTest())
        IsReferArea(point);
    if (!info)
        return m_bReferType;
    const bool unicode = IsUnicodeFile() != 0;
    tagEntryInfo& t0 = m_RefTargets[0];
    t0 = m_Entry;
    info->pEntry = m_RefTargets;
    auto hex = [&](const WORD* p, int n, int* used) {
        DWORD v = 0;
        int k = 0;
        for (; k < n && p[k]; ++k)
            v = v << 4 | ConvDispCodeToNumBoth(p[k], unicode);
        if (used)
            *used = k;
        return v;
    };
    auto address = [&](tagEntryInfo& t, const WORD* digits, const WORD* addr, int* used) {
        t.dwFlags = 0;
        if (digits && digits[0]) {
            const DWORD id = hex(digits, 4, nullptr);
            if (id)
                t.wDictID = static_cast<WORD>(id);
        }
        int a = 0, b = 0;
        t.dwEntryNo = hex(addr, m_bEntryNoWidth, &a);
        t.wLineOffset = static_cast<WORD>(hex(addr + a, m_bLineOffsetWidth, &b));
        if (used)
            *used = a + b;
    };
    switch (m_bReferType) {
    case REFER_EXAMPLE:
    case REFER_EXPLAIN:
    case REFER_JUMP:
        address(t0, m_RefDictDigits, m_RefAddr, nullptr);
        info->wCount = 1;
        break;
    case REFER_JUMPLIST: {
        // The list: its begin code, then items of an optional dictionary flag with its 4
        // digits and an address, up to the end code. At most the 100 targets of the table.
        WORD count = 0;
        const WORD* p = m_RefAddr;
        if (*p && CtrlForm(*p, unicode) == CC_MJUMP_BGN)
            ++p;
        while (*p && CtrlForm(*p, unicode) != CC_MJUMP_END && count < 100) {
            WORD digits[5] = {};
            if (CtrlForm(*p, unicode) == CC_DICT_FLAG) {
                ++p;
                for (int k = 0; k < 4 && *p; ++k)
                    digits[k] = *p++;
            }
            tagEntryInfo& t = m_RefTargets[count];
            t = m_Entry;
            int used = 0;
            address(t, digits, p, &used);
            if (used == 0)
                break;
            p += used;
            ++count;
        }
        info->wCount = count;
        break;
    }
    case REFER_SOUND: {
        DWORD n = 0;
        for (const WORD* p = m_RefAddr; *p; ++p) {
            if (unicode) {
                const int v = KTAsciiHexValue(*p);
                if (*p < '0' || v < 0)
                    break;
                n = n * 16 + static_cast<DWORD>(v);
            } else {
                if (*p <= 147)
                    break;
                n = n * 10 + (*p - 148);
            }
        }
        t0.dwEntryNo = n;
        t0.wDictID = m_wFileNo;
        info->wCount = 1;
        break;
    }
    case REFER_ENLARGE:
        t0.dwFlags = KTStoreEnlargeText(m_RefAddr);
        t0.wLineOffset = m_StartPos.wTopLine;
        break;
    case REFER_URL:
        t0.dwEntryNo = hex(m_RefAddr, 8, nullptr);
        t0.wDictID = m_wFileNo;
        t0.wLineOffset = t0.wLineOffset2 = 0xFFFF;
        t0.dwFlags = 0;
        info->wCount = 1;
        break;
    case REFER_PICTURE: {
        TBmpNodeInfo pic{};
        std::memcpy(&pic, m_RefAddr + 3, sizeof pic);
        t0.wDictID = m_wDictID;
        t0.dwEntryNo = static_cast<DWORD>(m_RefAddr[0]) | static_cast<DWORD>(m_RefAddr[1]) << 16;
        t0.wLineOffset = m_RefAddr[2];
        t0.dwHistKey = pic.dwNumber;
        info->wCount = 1;
        break;
    }
    default:
        break;
    }
    return m_bReferType;
}

int CKTCommText::GetScreenCode(int x, int y, WORD* codes, WORD* sjis) {
    if (!codes || !sjis)
        return 0;
    codes[0] = sjis[0] = 0;
    const bool unicode = IsUnicodeFile() != 0;
    if (!m_wLineHeight || y < m_wYOrigin || x < m_wXOrigin)
        return 0;
    const int index = (y - m_wYOrigin) / m_wLineHeight;
    if (index >= m_wTitleLines + m_wBodyLines || index >= KT_MAX_SCREEN_LINES)
        return 0;
    tagTextDataNode* node = m_pNodeMng->m_pScrLine[index];
    if (!node)
        return 0;
    const long px = x - m_wXOrigin;
    if (node->wAppendFlag & TD_APP_PICTURE) {
        for (int k = 0; k < 8; ++k)
            codes[k] = node->wCodes[k];
        codes[8] = 0;
        TBmpNodeInfo info{};
        std::memcpy(&info, node->wCodes, sizeof info);
        const long left = (static_cast<long>(m_wWidth) - info.wWidth) / 2;
        return px >= left && px < left + info.wWidth ? 2 : 0;
    }
    if (px < node->wX)
        return 0;
    // The screen line's codes as the view draws them: the hidden codes behind a control code
    // (addresses, URL and sound numbers, colour-mark parameters) are dropped, and the width of
    // an in-line picture is kept in front of the code that follows it.
    const WORD addrLen = static_cast<WORD>(m_bEntryNoWidth + m_bLineOffsetWidth);
    WORD line[KT_NODE_CODES];
    long gapBefore[KT_NODE_CODES];
    int n = 0;
    long gap = 0;
    for (tagTextDataNode* t = node; t && n < KT_NODE_MAX_CODES; t = t->pNext) {
        if (t != node && (t->wLinkFlag & TD_LNK_SCR_BEGIN))
            break;
        if (t->wAppendFlag & TD_APP_BAND) {
            gap += t->wWidth;
            continue;
        }
        for (int i = 0; t->wCodes[i] && n < KT_NODE_MAX_CODES;) {
            gapBefore[n] = gap;
            gap = 0;
            line[n++] = t->wCodes[i];
            i += kttext::FixedSpan(t->wCodes + i, addrLen, unicode);
        }
    }
    line[n] = 0;
    DWORD style = node->dwFontStyle | m_dwBodyFontSize;
    long pos = node->wX;
    int at = -1;
    for (int i = 0; i < n; ++i) {
        pos += gapBefore[i];
        if (pos > px)
            return 0; // on an in-line picture
        pos += CalWordWidth(line[i], &style);
        if (pos > px) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return 0;
    // Back to the start of the run of control (or private) codes in front of the code.
    while (at > 0 && (IsCtrl(line[at - 1], unicode) || (line[at - 1] >= 0xE000 && line[at - 1] <= 0xEFFF)))
        --at;
    int k = 0;
    for (int i = at; i < n && k < 10; ++i) {
        const WORD c = line[i];
        if (IsCtrl(c, unicode))
            continue;
        codes[k] = c;
        sjis[k] = CFontDisplay::GetSJisTblCode(c);
        ++k;
    }
    codes[k] = sjis[k] = 0;
    return k > 0 ? 1 : 0;
}

int CKTCommText::GetURLString(tagEntryInfo* entry, WORD* out) {
    if (!entry || !out)
        return 0;
    out[0] = 0;
    if (!m_pDecodeDict || !m_pProject)
        return 0;
    // A URL target carries the file number itself (GetReferInfo), not a dictionary ID.
    return m_pDecodeDict->GetURLString(entry->wDictID, entry->dwEntryNo, out);
}
