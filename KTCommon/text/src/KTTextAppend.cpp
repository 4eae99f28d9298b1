// Appending one tag line of an entry to the laid-out text: the line's text
// (prefix string, decoded line, quick-view filter, code removal, postfix
// string), the generated lines (dash, fill, space), the constant-string
// records of the rules (ConvertString), the split into units and the hand-off
// to the line breaker, and linking the new nodes to the main list or the
// title head.
//
// Every text buffer here holds 512 codes; whatever is added to it (prefix,
// decoded line, postfix, fill units) stops at 511 codes, so the terminating 0
// always fits.
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTListString.h"
#include "KTCommon/KTTagRule.h"
#include "KTCommon/TagRuleLayout.h"
#include "KTTextArgs.h"
#include "TextShared.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using kttext::IsCtrl;
using kttext::kNoLine;
using kttext::kSpace;

constexpr WORD kRuleGlyph = 29;

// Counts codes up to the first 0, but never past KT_NODE_MAX_CODES, so a buffer with no 0 within
// that range counts as KT_NODE_MAX_CODES long.
int Len(const WORD* t) {
    int n = 0;
    while (n < KT_NODE_MAX_CODES && t[n])
        ++n;
    return n;
}

/// Appends src behind dst (both 0-ended) without passing 511 codes.
void AppendBounded(WORD* dst, const WORD* src) {
    int n = Len(dst);
    for (int i = 0; src[i] && n < KT_NODE_MAX_CODES; ++i)
        dst[n++] = src[i];
    // When dst already held KT_NODE_MAX_CODES codes, nothing is copied and the 0 is written at
    // that index, which the 512-code buffers hold.
    dst[n] = 0;
}

} // namespace

// Each unit is a run of non-space codes plus every space that follows it, so the unit lengths add
// up to the text length. For example, Unicode text "ab  c" gives units {0,4} and {4,1}; text that
// starts with spaces gives a first unit of only spaces. Type 1 marks a unit that holds a jump or
// exhead end code. The caller's units array must have room for every unit.
WORD KTSplitAtSpaces(const WORD* text, tagParseUnitInfo* units, bool unicode) {
    auto space = [unicode](WORD c) { return unicode ? (c == 0x20 || c == 0x3000) : c == 1; };
    WORD n = 0;
    int i = 0;
    while (text[i] && i < KT_NODE_MAX_CODES) {
        const int start = i;
        while (text[i] && !space(text[i]) && i < KT_NODE_MAX_CODES)
            ++i;
        while (space(text[i]) && i < KT_NODE_MAX_CODES)
            ++i;
        BYTE type = 0;
        for (int k = start; k < i; ++k) {
            // Unicode private codes 0xE000–0xE0FF are compared in their 0xFFxx form, so both
            // encodings match the CC_ end codes.
            const WORD c = unicode && text[k] >= 0xE000 && text[k] <= 0xE0FF
                               ? static_cast<WORD>(0xFF00 | (text[k] & 0xFF))
                               : text[k];
            if (c == CC_JUMP_END || c == CC_EXHEAD_END)
                type = 1;
        }
        units[n++] = {static_cast<WORD>(start), static_cast<WORD>(i - start), type};
    }
    return n;
}

// The first word is a flag. Each of the five parameter flags set in it takes the next word into
// params, in order, and kConstStrHasString marks a string after them. A 0x0400 record only appends
// its string and ends any active fill. The other records change the fill state only while no fill
// is active, so the first fill record of a line holds until Append resets the state.
void CKTCommText::ConvertString(WORD* dst, const WORD* record) {
    if (!dst || !record)
        return;
    const WORD f = record[0];
    const WORD* p = record + 1;
    WORD params[5] = {};
    for (int i = 0; i < 5; ++i)
        if (f & kt::tagrule::kConstStrParamFlags[i])
            params[i] = *p++;
    const WORD* str = (f & kt::tagrule::kConstStrHasString) ? p : nullptr;
    const WORD left = params[0], right = params[2], count = params[3];
    // Writes the fill units from the start of dst, overwriting what it held. The count is capped
    // at 511 so the 0 fits: a count of 600 gives 511 units.
    auto fillDst = [&] {
        const int n = count < KT_NODE_MAX_CODES ? count : KT_NODE_MAX_CODES;
        for (int i = 0; i < n; ++i)
            dst[i] = m_wFillUnit;
        dst[n] = 0;
    };
    if (f == 0x0400) {
        if (str)
            AppendBounded(dst, str);
        m_wFillMode |= 0x8;
        m_dwFillActive = 0;
        return;
    }
    if (m_dwFillActive)
        return;
    switch (f) {
    case 0x2000:
        m_wFillMode = 4;
        m_wFillRight = right;
        m_wFillLeft = 0;
        break;
    case 0x4000:
        m_wFillMode = 2;
        m_wFillLeft = m_wFillRight = 0;
        break;
    case 0x8000:
        m_wFillMode = 1;
        m_wFillLeft = left;
        m_wFillRight = 0;
        break;
    // These start an active fill with only a left margin; 0x9400 also writes the units at once.
    case 0x8400:
    case 0x9400:
        m_dwFillActive = 1;
        m_wFillMode = 1;
        m_wFillLeft = left;
        m_wFillRight = 0;
        // Without a string the fill unit is 0, and CutAndFill then adds no units.
        m_wFillUnit = str ? str[0] : 0;
        if (f == 0x9400)
            fillDst();
        break;
    // Left and right margins; 0xA400 only sets the state, and the other two also write the units.
    case 0xA400:
    case 0xB400:
    case 0xBC00:
        m_dwFillActive = 1;
        m_wFillMode = 5;
        m_wFillLeft = left;
        m_wFillRight = right;
        m_wFillUnit = str ? str[0] : 0;
        if (f != 0xA400)
            fillDst();
        break;
    default:
        break;
    }
}

// Builds the prefix, decoded line and postfix into text and returns the decoded tag through
// tagOut. It returns 0 when the line is filtered out and must not be laid out, and 1 otherwise;
// postfix receives the rule's postfix record or null.
int CKTCommText::PrepareAppend(WORD tag, DWORD entry, WORD line, WORD* text, WORD* tagOut,
                               WORD* style, WORD** postfix) {
    CKTTagRuleSet* rule = m_pTagRule;
    text[0] = 0;
    if (postfix)
        *postfix = nullptr;
    // An all-lines prefix is left out here because InitArgsEntry puts it at the start of every
    // screen line.
    if (!rule->ALLPREVFIX_LN(tag))
        if (WORD* pre = rule->GetTagPrevfix(tag))
            ConvertString(text, pre);
    // The decoded line gets a buffer of its own, then is added behind the prefix.
    WORD decoded[KT_NODE_CODES] = {};
    WORD dtag = tag;
    // In the enlarged view the tag comes from GetTagCode rather than from the decoder.
    if (m_bTextType == 8) {
        // The enlarged view shows the text that the hit test handed over (by its handle).
        dtag = GetTagCode(entry, line);
        const WORD* big = KTEnlargeText(m_Entry.dwFlags);
        for (int i = 0; big[i] && i < KT_NODE_MAX_CODES; ++i)
            decoded[i] = big[i];
    } else if (m_pDecodeDict) {
        dtag = m_pDecodeDict->GetAbsLine(m_wFileNo, entry, line, decoded);
        decoded[KT_NODE_MAX_CODES] = 0;
        // kNoLine means the decoder has no such line: the text keeps only the prefix and the
        // caller's tag is used.
        if (dtag == kNoLine) {
            decoded[0] = 0;
            dtag = tag;
        }
    }
    const int prefixLen = Len(text);
    AppendBounded(text, decoded);
    *tagOut = dtag;
    // A line is dropped only when the filter rejects it and it is not a null change line. A
    // dropped change line sets m_bPendingChgLine, so TdmAppend starts the next appended line on a
    // new screen line.
    if (!QuickViewFilterData(text, dtag, m_wKind, line, entry) &&
        !IsTrueNullChangeLine(dtag, text + prefixLen, entry, line)) {
        if (rule->CHG_LN(dtag))
            m_bPendingChgLine = 1;
        return 0;
    }
    // The filter may have shortened the text, so the start of the body is clamped to the current
    // length.
    WORD* body = text + (prefixLen < Len(text) ? prefixLen : Len(text));
    // Kind 1024 removes codes depending on the dictionary, except for dictionary 0x97. Kind 16
    // keeps the body unchanged, and every other kind has its parentheses removed.
    if (m_wKind == 1024) {
        if (m_wDictID != 0x97) {
            if (m_pDictionary && m_pDictionary->GetCodeByExpandHeadWordInExam() != 0xFFFF) {
                if (m_pProject && m_pProject->GetActivedSearchType() == 4)
                    XMPRemoveNotDispCodeByExpand(body);
                else
                    RemoveParentheses(body);
            }
            RemoveLittleBook(body);
        }
    } else if (m_wKind != 16) {
        RemoveParentheses(body);
    }
    // NPK is added only when the caller passed no style bits.
    if (*style == 0 && rule->NPK_LN(dtag))
        *style |= TD_APP_NPK;
    WORD* post = rule->GetTagPostfix(tag);
    // On a fill line whose prefix already started an active fill, the postfix is left out.
    if (post && post[0] != 0 && !(rule->FILL_LN(tag) && m_dwFillActive)) {
        // The postfix goes behind the line: a record that writes fill units writes them from
        // the start of its buffer, so it is converted apart and then appended.
        WORD tail[KT_NODE_CODES] = {};
        ConvertString(tail, post);
        AppendBounded(text, tail);
    }
    if (postfix)
        *postfix = post;
    return 1;
}

// The loop counts the opening space in n and reserves 2*s for the two spaces. For example, with
// s=4, d=2 and width=20 it adds 6 rule glyphs, for 8 codes in all. Stopping at 510 codes leaves
// room for the closing space and the 0.
void CKTCommText::MakeDashLine(WORD* text, DWORD fontStyle, WORD width) {
    const long s = GetSpaceFontWidth(fontStyle);
    // A rule glyph without width counts as one pixel, so the loop ends.
    long d = GetFontWidth(kRuleGlyph, fontStyle);
    if (d <= 0)
        d = 1;
    int n = 0;
    text[n++] = kSpace;
    while (n < KT_NODE_MAX_CODES - 1 && 2 * s + n * d <= width)
        text[n++] = kRuleGlyph;
    text[n++] = kSpace;
    text[n] = 0;
}

// A fill line with no active fill is only cut where its begin indent plus the width of its codes
// passes width. Any other line is cut to fit inside the fill margins and then padded with fill
// units. For example, with margins 0, w=10, width=16 and unit width 4, units are added until w=18;
// the last one is dropped, leaving one unit and w=14.
void CKTCommText::CutAndFill(WORD* text, WORD decodedTag, DWORD fontStyle, WORD width) {
    const bool unicode = IsUnicodeFile() != 0;
    const long s = GetSpaceFontWidth(fontStyle);
    DWORD style = fontStyle;
    long w = 0;
    int i = 0;
    if (m_pTagRule->FILL_LN(decodedTag) && !m_dwFillActive) {
        const long indent = m_pTagRule->BEGIN_INDENT(decodedTag) * s;
        for (; text[i]; ++i) {
            w += CalWordWidth(text[i], &style);
            if (indent + w > width)
                break;
        }
        text[i] = 0;
        return;
    }
    const long margins = (m_wFillLeft + m_wFillRight) * s;
    for (; text[i]; ++i) {
        // A control code takes no width but updates style, so the following codes and the fill
        // unit are measured in the right font.
        const long cw = IsCtrl(text[i], unicode) ? 0 : CalWordWidth(text[i], &style);
        if (IsCtrl(text[i], unicode))
            ProcessFontStyleBoth(text[i], &style);
        // A code stays only while twice the margins plus the width so far and its own width fit.
        if (margins + w + cw + margins > width)
            break;
        w += cw;
    }
    text[i] = 0;
    if (m_wFillUnit && margins + w <= width) {
        long u = GetFontWidth(m_wFillUnit, style);
        if (u <= 0)
            u = 1; // a fill unit without width counts one pixel, so the loop ends
        while (margins + w <= width && i < KT_NODE_MAX_CODES) {
            text[i++] = m_wFillUnit;
            w += u;
        }
        if (i > 0 && text[i - 1] == m_wFillUnit)
            --i; // the last one passed the width
        text[i] = 0;
    }
}

namespace {

// TdmAppend treats this tag as having no rules: the title starts on a new screen line at x 0.
constexpr WORD kNoTitleTag = 0xFFFF; // the title is broken as no tag line

/// Moves the temporary list behind the title head (whose last node then no longer ends a
/// screen line); the last title node ends a screen line.
void MoveTmpToTitle(CKTNodeMng* mng) {
    // The temporary sentinel's pNext and pPrev hold the first and last new node. Clearing them at
    // the end empties the temporary list for the next line.
    tagTextDataNode* tfirst = mng->GetTmpNode()->pNext;
    tagTextDataNode* tlast = mng->GetTmpNode()->pPrev;
    if (!tfirst || !tlast)
        return;
    tfirst->pPrev = mng->m_pTitleLast;
    if (mng->m_pTitleLast) {
        mng->m_pTitleLast->pNext = tfirst;
        mng->m_pTitleLast->wLinkFlag &= static_cast<WORD>(~TD_LNK_SCR_END);
    } else {
        mng->m_pTitleFirst = tfirst;
    }
    tlast->pNext = nullptr;
    tlast->wLinkFlag |= TD_LNK_SCR_END;
    mng->m_pTitleLast = tlast;
    mng->GetTmpNode()->pPrev = mng->GetTmpNode()->pNext = nullptr;
}

constexpr DWORD kEntryIdiomFlag = 0x200000; // the entry is shown as idiom text

} // namespace

// Lays out the entry's title as one untagged line. The nodes are then moved to the title list when
// style has TD_APP_TITLE, otherwise they are appended to the main list. Returns -1 when a node
// could not be made, and 0 otherwise, including when nothing was made.
int CKTCommText::AppendTitleHead(WORD tag, DWORD entry, WORD line, WORD* lines, WORD style) {
    (void)tag;
    CKTListString* list = m_pProject ? m_pProject->GetListString(m_wDictID) : nullptr;
    if (!list || !m_pTagRule || !lines)
        return 0;
    // The title: in idiom text (the idiom pop-up, or an entry shown as idiom text) a fixed
    // prefix and the index list line of the entry the idioms belong to, otherwise the title
    // line of the list strings with its jump to the entry.
    WORD text[KT_NODE_CODES] = {};
    if (m_bTextType == 1 || (m_bTextType != 8 && (m_Entry.dwFlags & kEntryIdiomFlag))) {
        const bool type1 = m_pDictionary && m_pDictionary->GetIdiomType() == 1;
        const WORD prefix1[4] = {0x0754, 0x059B, 0x0007, 0x0001};
        const WORD prefix2[4] = {0x084D, 0x04DA, 0x0007, 0x0001};
        std::memcpy(text, type1 ? prefix1 : prefix2, sizeof prefix1);
        tagEntryInfo shown = m_Entry;
        shown.dwFlags = 0;
        shown.wLineOffset = 0;
        shown.wLineOffset2 = 0xFFFF;
        // With idiom type 1, the index line is taken for the entry number one below the current
        // one, unless that number is 0.
        if (type1 && shown.dwEntryNo > 0)
            --shown.dwEntryNo;
        // The four fixed codes take text[0..3]. The list line gets 508 codes behind them, so index
        // 511 stays free for the 0 set below.
        list->GetIdxListStr(&shown, text + 4, 508);
    } else {
        list->GetTitleHeadStr(&m_Entry, text, KT_NODE_CODES - 1);
        list->addJumpForTitleHeadStr(this, text, entry, line);
    }
    text[KT_NODE_CODES - 1] = 0;
    std::vector<tagParseUnitInfo> units(KT_NODE_CODES);
    WORD count = m_pSplitWord ? m_pSplitWord->ParseStr(text, units.data(), m_wDictID)
                              : KTSplitAtSpaces(text, units.data(), IsUnicodeFile() != 0);
    if (count == 0)
        return 0;
    // The result is capped at KT_NODE_CODES, the size of the units vector.
    count = std::min<WORD>(count, KT_NODE_CODES);
    CKTNodeMng* mng = m_pNodeMng;
    tagTextDataNode* first = mng->GetTmpNode();
    tagTextDataNode* last = first;
    const DWORD fontStyle =
        (style & (TD_APP_TITLE | TD_APP_TITLE_SEMI)) ? m_dwTitleFontSize : m_dwBodyFontSize;
    m_dwLineEntry = entry;
    const WORD nodeStyle = static_cast<WORD>(style & ~TD_APP_NPK);
    if (TdmAppend(text, units.data(), lines, kNoTitleTag, nodeStyle, line, &first, &last, count,
                  fontStyle, 1) < 0)
        return -1;
    // A layout that made no node leaves nothing to link.
    if (!mng->GetTmpNode()->pNext)
        return 0;
    if (style & TD_APP_TITLE) {
        MoveTmpToTitle(mng);
        return 0;
    }
    // TailAppendNode moves the temporary nodes onto the main list; afterwards m_pHead is moved
    // back to the first node of that list.
    mng->TailAppendNode();
    while (mng->m_pHead && mng->m_pHead->pPrev)
        mng->m_pHead = mng->m_pHead->pPrev;
    return 0;
}

// Resets the fill state so that only this line's prefix and postfix records set it, then prepares,
// lays out and links the line. Returns -1 on a layout failure and 0 otherwise.
int CKTCommText::Append(WORD tag, DWORD entry, WORD line, WORD* lines, WORD style) {
    CKTTagRuleSet* rule = m_pTagRule;
    CKTNodeMng* mng = m_pNodeMng;
    if (!rule)
        return 0;
    m_dwFillActive = 0;
    m_wFillMode = m_wFillLeft = m_wFillRight = m_wFillUnit = 0;
    WORD text[KT_NODE_CODES] = {};
    WORD dtag = tag;
    WORD* postfix = nullptr;
    if (!PrepareAppend(tag, entry, line, text, &dtag, &style, &postfix))
        return 0;
    tagTextDataNode* first = mng->GetTmpNode();
    tagTextDataNode* last = first;
    int made = 0, stop = 0;
    const int r =
        LayoutPrepared(text, dtag, tag, line, entry, lines, style, &first, &last, &made, &stop);
    if (r < 0)
        return -1;
    if (!made)
        return 0;
    if (style & TD_APP_TITLE) {
        MoveTmpToTitle(mng);
        return 0;
    }
    // A result of 1 means the line began a new screen line, so the current tail of the main list
    // is marked as ending its screen line before the new nodes follow it.
    if (mng->m_pTail && r != 0)
        mng->m_pTail->wLinkFlag |= TD_LNK_SCR_END;
    mng->TailAppendNode();
    while (mng->m_pHead && mng->m_pHead->pPrev)
        mng->m_pHead = mng->m_pHead->pPrev;
    return 0;
}

// Turns the prepared text into nodes in the temporary list. Picture lines go to AppendBmp or
// AppendJBmp, while dash and fill lines are rebuilt to the width before the text is split into
// units for TdmAppend. made tells whether any node exists, and stop is set for JBMP lines and for
// an empty domain line. Returns 1 when the line began a new screen line, 0, or -1.
int CKTCommText::LayoutPrepared(WORD* text, WORD dtag, WORD tag, WORD line, DWORD entry,
                                WORD* lines, WORD style, tagTextDataNode** first,
                                tagTextDataNode** last, int* made, int* stop) {
    CKTTagRuleSet* rule = m_pTagRule;
    CKTNodeMng* mng = m_pNodeMng;
    const DWORD fontStyle = (style & (TD_APP_TITLE | TD_APP_TITLE_SEMI)) ? m_dwTitleFontSize
                                                                         : m_dwBodyFontSize;
    WORD width = m_wWidth;
    // A fixed length narrows the width when it is smaller: length 10 with 8-pixel spaces gives 80.
    if (rule->FIXLEN_LN(tag)) {
        const long fix = static_cast<long>(rule->GetFixLen(tag)) * GetSpaceFontWidth(fontStyle);
        if (fix < width)
            width = static_cast<WORD>(fix);
    }
    *made = 0;
    *stop = 0;
    // A line with no text is still laid out while a fill is active, so the fill units can make up
    // its text.
    if (text[0] || m_dwFillActive) {
        if (rule->BMP_LN(dtag)) {
            style |= TD_APP_PICTURE;
            const int r = AppendBmp(text, lines, dtag, style, line, first, last, entry);
            *made = mng->GetTmpNode()->pNext != nullptr;
            return r;
        }
        if (rule->JBMP_LN(dtag)) {
            const int r = AppendJBmp(text, lines, dtag, style, line, first, last, entry);
            *made = mng->GetTmpNode()->pNext != nullptr;
            *stop = 1;
            return r;
        }
        if (rule->DASH_LN(tag)) {
            MakeDashLine(text, fontStyle, width);
            style |= TD_APP_SETPOS;
        } else if (rule->FILL_LN(tag) || m_dwFillActive) {
            CutAndFill(text, dtag, fontStyle, width);
            style |= TD_APP_SETPOS;
        }
    } else {
        // An empty line becomes a dash line or a single space. An empty domain line stops here.
        // Any other empty line goes on as one empty unit.
        if (rule->DASH_LN(tag)) {
            MakeDashLine(text, fontStyle, width);
            style |= TD_APP_SETPOS;
        } else if (rule->SPACE_LN(tag)) {
            text[0] = kSpace;
            text[1] = 0;
        } else if (rule->ISDOMAIN(dtag)) {
            *stop = 1;
            return 0;
        }
    }
    if (rule->FIX_LN(dtag))
        style |= TD_APP_FIX | TD_APP_NPK;
    else
        style &= static_cast<WORD>(~TD_APP_FIX);
    // Colons are dropped and semicolons become spaces; m_LineBuf[0] keeps the first code of the
    // result.
    if (style & TD_APP_TITLE_SEMI) {
        int o = 0;
        for (int i = 0; text[i]; ++i) {
            if (text[i] == ':')
                continue;
            text[o++] = text[i] == ';' ? kSpace : text[i];
        }
        text[o] = 0;
        m_LineBuf[0] = text[0];
    }
    std::vector<tagParseUnitInfo> units(KT_NODE_CODES);
    WORD count = 0;
    const int n = Len(text);
    // A fixed line, or an empty text, is a single unit, so a fixed line never breaks at its spaces
    // and an empty line still makes a node.
    if ((style & TD_APP_FIX) || n == 0) {
        units[0] = {0, static_cast<WORD>(n), 0};
        count = 1;
    } else {
        count = m_pSplitWord ? m_pSplitWord->ParseStr(text, units.data(), m_wDictID)
                             : KTSplitAtSpaces(text, units.data(), IsUnicodeFile() != 0);
        if (count > KT_NODE_CODES)
            count = KT_NODE_CODES;
        if (count == 0)
            return 0;
    }
    // While no fill is active, mode 1 can only come from a 0x8000 record, which makes the line a
    // table line.
    if (rule->TBL_LN(dtag) || (m_wFillMode == 1 && !m_dwFillActive))
        style |= TD_APP_TABLE;
    m_dwLineEntry = entry;
    const int r = TdmAppend(text, units.data(), lines, dtag, style, line, first, last, count,
                            fontStyle, 1);
    if (r < 0)
        return -1;
    *made = mng->GetTmpNode()->pNext != nullptr;
    return r;
}
