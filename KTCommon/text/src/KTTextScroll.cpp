// Scrolling and screen lines of laid-out text: fixing the window after a
// build (UpdataScreenInfo), moving it by a line or a page, laying out further
// tag lines only when the nodes laid out do not reach far enough (forward at
// the tail with Append, backward in front of the head with Insert), laying
// the text out again from its start position (ReBuild) and after a font
// change (FontSwitch).
//
// A screen line runs from a node that begins one (link flag 0x0001) up to the
// next such node. Screen lines are counted at nodes that end one (0x0002),
// except band lines of in-line pictures (append flag 0x0400). The screen-line
// table holds the first node of each shown screen line, title head first; it
// never takes more than its 100 entries.
//
// The start position names the window's first screen line by its tag line and
// a screen offset: the start offset of a text node, the band top row of a
// picture-line node, or, for a band line of an in-line picture, the band
// number times 512 plus the picture's code offset in its tag line (text
// offsets stay below 512, so the two never meet). Rebuilding finds that node
// again and lays out lines until the window is full from it on.
#include "KTCommon/Canvas.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTTagRule.h"
#include "KTTextArgs.h"
#include "TextShared.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using kttext::kNoLine;

constexpr WORD kBandOffset = 0x200; // screen offsets from here on name an in-line picture band
constexpr DWORD kEntryIdiomText = 0x200000;

WORD BandTop(const tagTextDataNode* n) {
    TBmpNodeInfo info{};
    std::memcpy(&info, n->wCodes, sizeof info);
    return info.wBandTop;
}

/// The screen offset that names node n as a window's first screen line.
WORD RecordedOffset(const tagTextDataNode* n) {
    if (n->wAppendFlag & TD_APP_PICTURE)
        return BandTop(n);
    if (n->wAppendFlag & TD_APP_BAND) {
        // Band number (1 for the top band) and code offset of the line's first band record;
        // a band past 127 is named as band 127.
        const WORD band = std::clamp<WORD>(n->wCodes[2], 1, 127);
        return static_cast<WORD>(band * kBandOffset + std::min<WORD>(n->wCodes[4], 0x1FF));
    }
    return n->wStartOffset;
}

tagTextDataNode* NextScrStart(tagTextDataNode* n) {
    for (n = n ? n->pNext : nullptr; n; n = n->pNext)
        if (n->wLinkFlag & TD_LNK_SCR_BEGIN)
            return n;
    return nullptr;
}

tagTextDataNode* PrevScrStart(tagTextDataNode* n) {
    for (n = n ? n->pPrev : nullptr; n; n = n->pPrev)
        if (n->wLinkFlag & TD_LNK_SCR_BEGIN)
            return n;
    return nullptr;
}

/// The last node of the screen line that starts at n.
tagTextDataNode* ScrLineEnd(tagTextDataNode* n) {
    while (n && n->pNext && !(n->pNext->wLinkFlag & TD_LNK_SCR_BEGIN))
        n = n->pNext;
    return n;
}

} // namespace

int CKTCommText::CountScrEnds(tagTextDataNode* from, tagTextDataNode* to) const {
    int n = 0;
    for (tagTextDataNode* p = from; p && p != to; p = p->pNext)
        if ((p->wLinkFlag & TD_LNK_SCR_END) && !(p->wAppendFlag & TD_APP_BAND))
            ++n;
    return n;
}

void CKTCommText::RelinkTitle() {
    CKTNodeMng* mng = m_pNodeMng;
    if (mng->m_pTitleLast)
        mng->m_pTitleLast->pNext = mng->m_pScrFirst;
}

void CKTCommText::FillScreenTable(tagTextDataNode* first) {
    CKTNodeMng* mng = m_pNodeMng;
    const int window = std::min<int>(m_wScreenLines, KT_MAX_SCREEN_LINES);
    int count = m_wTitleLines;
    for (int i = count; i < KT_MAX_SCREEN_LINES; ++i)
        mng->m_pScrLine[i] = nullptr;
    mng->m_pScrFirst = first;
    tagTextDataNode* n = first;
    tagTextDataNode* lastStart = first;
    while (n && count < window) {
        mng->m_pScrLine[count++] = n;
        lastStart = n;
        n = NextScrStart(n);
    }
    mng->m_pScrLast = lastStart ? ScrLineEnd(lastStart) : nullptr;
    m_wBodyLines = static_cast<WORD>(count - m_wTitleLines);
    RelinkTitle();
}

void CKTCommText::MarkTopOfText() {
    tagTextDataNode* first = m_pNodeMng->m_pScrFirst;
    CKTTagRuleSet* rule = m_pTagRule;
    if (!first || !rule || (first->wLinkFlag & TD_LNK_TOP) ||
        !(first->wLinkFlag & TD_LNK_TAG_BEGIN))
        return;
    // The first shown node begins its tag line: the unit starts here when its walk finds no
    // line before it, or only the line the title head shows. The walk's own state (domain
    // stack, passed-line buffer) is restored afterwards.
    TDomainStack saved{};
    rule->PushStack(&saved);
    rule->BuildDomainStack(first->dwEntryNo, first->wLineNo);
    DWORD entry = first->dwEntryNo;
    WORD line = first->wLineNo;
    WORD flag = 0;
    std::vector<WORD> out(KT_NODE_CODES, 0);
    const WORD tag = rule->GetPrevTagLine(m_StartPos.wKind, &entry, &line, &flag, out.data());
    rule->PopStack(&saved);
    const tagTextDataNode* title = m_pNodeMng->m_pTitleFirst;
    if (tag == kNoLine || (title && entry == title->dwEntryNo && line == m_StartPos.wTitleLine))
        first->wLinkFlag |= TD_LNK_TOP;
}

void CKTCommText::SetStartFromFirst() {
    tagTextDataNode* first = m_pNodeMng->m_pScrFirst;
    m_bStateFlags = m_StartPos.bIdiomExist ? 0x10 : 0;
    if (!first)
        return;
    MarkTopOfText();
    m_StartPos.wTopLine = first->wLineNo;
    m_StartPos.dwEntryNo = first->dwEntryNo;
    m_StartPos.wScrOffset = RecordedOffset(first);
    if (!(first->wLinkFlag & TD_LNK_TOP))
        m_bStateFlags |= 0x01;
    if (m_pNodeMng->m_pScrLast && !(m_pNodeMng->m_pScrLast->wLinkFlag & TD_LNK_BOTTOM))
        m_bStateFlags |= 0x02;
}

int CKTCommText::UpdataScreenInfo(WORD atTop, WORD attrSeen) {
    CKTNodeMng* mng = m_pNodeMng;
    tagTextDataNode* first = mng->m_pHead;
    if (first && atTop)
        first->wLinkFlag |= TD_LNK_TOP;
    m_wTitleLines = 0;
    std::memset(mng->m_pScrLine, 0, sizeof mng->m_pScrLine);
    const int window = std::min<int>(m_wScreenLines, KT_MAX_SCREEN_LINES);
    if (mng->m_pTitleFirst) {
        mng->m_pTitleLast->wLinkFlag |= TD_LNK_SCR_END;
        for (tagTextDataNode* t = mng->m_pTitleFirst; t && m_wTitleLines < window; t = t->pNext) {
            if (t->wLinkFlag & TD_LNK_SCR_BEGIN)
                mng->m_pScrLine[m_wTitleLines++] = t;
            if (t == mng->m_pTitleLast)
                break;
        }
    }
    mng->m_pScrFirst = first;
    m_StartPos.wTitleLine = mng->m_pTitleFirst ? mng->m_pTitleFirst->wLineNo : 0;
    if (!first) {
        m_wBodyLines = 0;
        return 0;
    }
    if (m_dwBodyFontSize == m_StartPos.dwFontSize) {
        if (tagTextDataNode* found = FindRecordedFirst())
            first = found;
    } else {
        m_StartPos.dwFontSize = m_dwBodyFontSize;
    }
    if (!(first->wLinkFlag & TD_LNK_SCR_BEGIN)) {
        tagTextDataNode* start = PrevScrStart(first);
        if (start) {
            first = start;
        } else {
            first = mng->m_pHead;
            first->wLinkFlag |= TD_LNK_SCR_BEGIN;
        }
    }
    FillScreenTable(first);
    // An attribute line above the top line of body text (a begin domain of attribute 1)
    // marks an entry that has idioms; the flag stays until the next entry is set.
    if (attrSeen && m_pTagRule && m_pTagRule->DomainAttr(m_StartPos.wBgnDomain) == 1 &&
        m_StartPos.wKind != 1024)
        m_StartPos.bIdiomExist = 1;
    SetStartFromFirst();
    return 0;
}

tagTextDataNode* CKTCommText::FindRecordedFirst() const {
    const WORD rec = m_StartPos.wScrOffset;
    tagTextDataNode* found = nullptr;
    for (tagTextDataNode* n = m_pNodeMng->m_pHead; n; n = n->pNext) {
        if (n->dwEntryNo != m_StartPos.dwEntryNo || n->wLineNo != m_StartPos.wTopLine)
            continue; // band lines may sit above a node of an earlier tag line
        if (!found)
            found = n;
        if (m_bNarrowed)
            break; // the tag line's first screen line
        if (n->wAppendFlag & TD_APP_BAND) {
            if (rec >= kBandOffset && RecordedOffset(n) == rec)
                return n;
        } else if (n->wAppendFlag & TD_APP_PICTURE) {
            if (BandTop(n) <= rec)
                found = n;
        } else if (rec < kBandOffset && n->wStartOffset <= rec) {
            found = n;
        }
    }
    return found;
}

void CKTCommText::GetCurrTextInfo(int* total, int* first, int* head) {
    CKTNodeMng* mng = m_pNodeMng;
    int t = 0, f = 0;
    if (m_wScreenLines && m_wTitleLines >= m_wScreenLines) {
        t = f = m_wScreenLines;
        f = 0;
    } else {
        const int top = mng->m_pHead && !(mng->m_pHead->wLinkFlag & TD_LNK_TOP) ? 1 : 0;
        bool before = true;
        f = top;
        t = top;
        for (tagTextDataNode* n = mng->m_pHead; n; n = n->pNext) {
            if (n == mng->m_pScrFirst)
                before = false;
            if (n->wLinkFlag & TD_LNK_SCR_BEGIN) {
                ++t;
                if (before)
                    ++f;
            }
        }
    }
    if (total)
        *total = t;
    if (first)
        *first = f;
    if (head)
        *head = m_wTitleLines;
}

// ---------------------------------------------------------------------------
// Laying out more text

int CKTCommText::AppendAtTail(WORD lines, int page) {
    CKTNodeMng* mng = m_pNodeMng;
    CKTTagRuleSet* rule = m_pTagRule;
    tagTextDataNode* tail = mng->m_pTail;
    if (!rule || !tail || (tail->wLinkFlag & TD_LNK_BOTTOM))
        return 0;
    DWORD entry = tail->dwEntryNo;
    WORD line = tail->wLineNo;
    WORD flag = 0;
    rule->BuildDomainStack(entry, static_cast<WORD>(line + 1));
    WORD counter = 0;
    for (;;) {
        const DWORD e0 = entry;
        const WORD l0 = line;
        const WORD tag = rule->GetNextTagLine(m_wKind, &entry, &line, &flag, m_LineBuf);
        // A walk that does not move on ends the text rather than laying one line out forever.
        if (tag == kNoLine || (entry == e0 && line == l0)) {
            mng->m_pTail->wLinkFlag |= TD_LNK_SCR_END | TD_LNK_BOTTOM;
            return 0;
        }
        const int after = CountScrEnds(page ? mng->m_pScrLast : mng->m_pScrFirst, nullptr);
        if (after > lines + (page ? 0 : 0) && !rule->LNKPREV_LN(tag))
            return 0;
        if (rule->CHG_LN(tag))
            mng->m_pTail->wLinkFlag |= TD_LNK_SCR_END;
        WORD style = rule->TBL_LN(tag) ? TD_APP_TABLE : 0;
        if (Append(tag, entry, line, &counter, style) < 0 || m_nNodeFailed)
            return -1;
    }
}

int CKTCommText::Insert(WORD tag, DWORD entry, WORD line, WORD endLine, WORD* lines, WORD style) {
    CKTNodeMng* mng = m_pNodeMng;
    CKTTagRuleSet* rule = m_pTagRule;
    if (!rule)
        return 0;
    tagTextDataNode* first = mng->GetTmpNode();
    tagTextDataNode* last = first;
    m_dwFillActive = 0;
    m_wFillMode = m_wFillLeft = m_wFillRight = m_wFillUnit = 0;
    int result = 0;
    WORD flag = 0;
    for (;;) {
        WORD text[KT_NODE_CODES] = {};
        WORD dtag = tag;
        WORD s = style;
        m_dwFillActive = 0;
        m_wFillMode = m_wFillLeft = m_wFillRight = m_wFillUnit = 0;
        if (PrepareAppend(tag, entry, line, text, &dtag, &s, nullptr)) {
            int made = 0, stop = 0;
            const int r =
                LayoutPrepared(text, dtag, tag, line, entry, lines, s, &first, &last, &made, &stop);
            if (r < 0)
                return -1;
            if (made)
                result = r;
            if (stop)
                break;
        }
        // Only the first line keeps the caller's title-line mark and font: the lines after it
        // are laid out as a build lays them out.
        style = static_cast<WORD>(style & ~(TD_APP_NPK | TD_APP_TITLE));
        const WORD l0 = line;
        tag = rule->GetNextTagLine(m_wKind, &entry, &line, &flag, m_LineBuf);
        if (tag == kNoLine || line >= endLine || line <= l0)
            break;
    }
    tagTextDataNode* tmpLast = mng->GetTmpNode()->pPrev;
    if (tmpLast) {
        if (mng->m_pHead && (mng->m_pHead->wLinkFlag & TD_LNK_SCR_BEGIN))
            tmpLast->wLinkFlag |= TD_LNK_SCR_END;
        mng->HeadInsertNode();
    }
    return result;
}

int CKTCommText::InsertBefore(bool lineUp) {
    CKTNodeMng* mng = m_pNodeMng;
    CKTTagRuleSet* rule = m_pTagRule;
    tagTextDataNode* head = mng->m_pHead;
    if (!rule)
        return 0;
    // The walk starts at the first node that is no band line: band lines of a joined line's
    // in-line picture stand above the earlier line they share a screen line with, and carry
    // the joined line's number. With no node at all it starts at the start position's line.
    const tagTextDataNode* from = head;
    while (from && from->pNext && (from->wAppendFlag & TD_APP_BAND))
        from = from->pNext;
    if (from && (from->wAppendFlag & TD_APP_BAND))
        from = head;
    const DWORD headEntry = from ? from->dwEntryNo : m_StartPos.dwEntryNo;
    DWORD entry = headEntry;
    WORD line = from ? from->wLineNo : m_StartPos.wTopLine;
    TDomainStack saved{};
    rule->PushStack(&saved);
    // Lines the quick-view filter drops make no node: the walk goes on back to the next change
    // line until an insertion makes a node or the unit's start is reached.
    for (;;) {
        const WORD endLine = line;
        WORD flag = 0;
        rule->BuildDomainStack(entry, line);
        WORD tag = kNoLine;
        bool found = false;
        for (WORD guard = 0;
             (tag = rule->GetPrevTagLine(m_wKind, &entry, &line, &flag, m_LineBuf)) != kNoLine &&
             ++guard != 0xFFFF;) {
            if (m_StartPos.wTitleLine && line == m_StartPos.wTitleLine)
                break;
            found = true;
            if (rule->CHG_LN(tag))
                break;
        }
        if (!found || entry != headEntry || line >= endLine) {
            rule->PopStack(&saved);
            if (head)
                head->wLinkFlag |= TD_LNK_TOP | TD_LNK_SCR_BEGIN;
            return 0;
        }
        rule->BuildDomainStack(entry, line);
        WORD counter = 0;
        // A title line is marked as laid out while scrolling back; a line up gives it the font
        // a build gives it.
        WORD style = 0;
        if (rule->TITLE_LN(tag))
            style = lineUp ? static_cast<WORD>(TitleLineStyle() | TD_APP_NPK) : TD_APP_NPK;
        const int r = Insert(tag, entry, line, endLine, &counter, style);
        if (r < 0 || m_nNodeFailed) {
            rule->PopStack(&saved);
            return -1;
        }
        if (mng->m_pHead != head) {
            rule->PopStack(&saved);
            return 1;
        }
    }
}

int CKTCommText::FillWindowToTheEnd() {
    CKTNodeMng* mng = m_pNodeMng;
    const int window = std::min<int>(m_wScreenLines, KT_MAX_SCREEN_LINES) - m_wTitleLines;
    if (!mng->m_pScrFirst && mng->m_pHead) {
        // Nothing from the start line on made a screen line: the window starts at the last
        // one that the lines laid out in front made.
        tagTextDataNode* last = mng->m_pTail;
        while (last && !(last->wLinkFlag & TD_LNK_SCR_BEGIN))
            last = last->pPrev;
        FillScreenTable(last ? last : mng->m_pHead);
        mng->m_pTail->wLinkFlag |= TD_LNK_SCR_END | TD_LNK_BOTTOM;
        SetStartFromFirst();
    }
    // Each line back keeps the last shown line while the window is short of lines.
    while (mng->m_pScrFirst && mng->m_pScrLast && (mng->m_pScrLast->wLinkFlag & TD_LNK_BOTTOM) &&
           m_wBodyLines < window && !(mng->m_pScrFirst->wLinkFlag & TD_LNK_TOP))
        if (LineUp(static_cast<WORD>(window)) < 0)
            break; // the start of the unit (marked), or a node that could not be made
    SetStartFromFirst();
    return m_nNodeFailed ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Moving the window

int CKTCommText::LineDown(WORD lines) {
    CKTNodeMng* mng = m_pNodeMng;
    if (!mng->m_pScrFirst || (m_wScreenLines && m_wTitleLines >= m_wScreenLines) ||
        !mng->m_pScrLast || (mng->m_pScrLast->wLinkFlag & TD_LNK_BOTTOM) || m_wBodyLines < lines)
        return -1;
    if (CountScrEnds(mng->m_pScrLast->pNext, nullptr) < 2 && AppendAtTail(lines, 0) < 0)
        return -1;
    tagTextDataNode* next = NextScrStart(mng->m_pScrFirst);
    if (!next)
        return -1;
    FillScreenTable(next);
    SetStartFromFirst();
    return 0;
}

int CKTCommText::LineUp(WORD lines) {
    (void)lines;
    CKTNodeMng* mng = m_pNodeMng;
    if (!mng->m_pScrFirst || (m_wScreenLines && m_wTitleLines >= m_wScreenLines) ||
        (mng->m_pScrFirst->wLinkFlag & TD_LNK_TOP))
        return -1;
    // Lines are laid out in front until a screen line lies before the first shown one.
    tagTextDataNode* prev = PrevScrStart(mng->m_pScrFirst);
    while (!prev) {
        const int r = InsertBefore(true);
        if (r < 0)
            return -1;
        prev = PrevScrStart(mng->m_pScrFirst);
        if (!prev && r == 0) {
            mng->m_pScrFirst->wLinkFlag |= TD_LNK_TOP | TD_LNK_SCR_BEGIN;
            SetStartFromFirst();
            return -1;
        }
    }
    FillScreenTable(prev);
    SetStartFromFirst();
    return 0;
}

int CKTCommText::PageDown(WORD lines) {
    CKTNodeMng* mng = m_pNodeMng;
    if (!mng->m_pScrFirst || (m_wScreenLines && m_wTitleLines >= m_wScreenLines) ||
        !mng->m_pScrLast || (mng->m_pScrLast->wLinkFlag & TD_LNK_BOTTOM))
        return -1;
    if (CountScrEnds(mng->m_pScrLast->pNext, nullptr) <= lines && AppendAtTail(lines, 1) < 0)
        return -1;
    tagTextDataNode* next = NextScrStart(mng->m_pScrLast);
    if (!next)
        return -1;
    FillScreenTable(next);
    SetStartFromFirst();
    return 0;
}

int CKTCommText::PageUp(WORD lines) {
    CKTNodeMng* mng = m_pNodeMng;
    if (!mng->m_pScrFirst || (mng->m_pScrFirst->wLinkFlag & TD_LNK_TOP))
        return -1;
    auto startsBefore = [&] {
        int n = 0;
        for (tagTextDataNode* p = PrevScrStart(mng->m_pScrFirst); p; p = PrevScrStart(p))
            ++n;
        return n;
    };
    bool reachedStart = false;
    while (startsBefore() < lines) {
        const int r = InsertBefore(false);
        if (r < 0)
            return -1;
        if (r == 0) {
            reachedStart = true;
            break;
        }
    }
    tagTextDataNode* first = mng->m_pScrFirst;
    for (WORD i = 0; i < lines; ++i) {
        tagTextDataNode* p = PrevScrStart(first);
        if (!p)
            break;
        first = p;
    }
    if (first == mng->m_pScrFirst) {
        // The lines above made no screen line (the quick-view filter dropped them all): the
        // first shown node is the top of the text, and the state says that nothing is above,
        // as a line up that finds the same leaves it.
        if (reachedStart) {
            first->wLinkFlag |= TD_LNK_TOP | TD_LNK_SCR_BEGIN;
            SetStartFromFirst();
        }
        return -1;
    }
    if (reachedStart && !PrevScrStart(first))
        first->wLinkFlag |= TD_LNK_TOP;
    FillScreenTable(first);
    SetStartFromFirst();
    return 0;
}

// ---------------------------------------------------------------------------
// Laying out again

WORD CKTCommText::TitleLineStyle() const {
    const bool titleFont = ((m_wKind & 0x22) && !m_pNodeMng->m_pTitleFirst) || m_bTextType == 3;
    return titleFont ? static_cast<WORD>(TD_APP_TITLE | TD_APP_NPK) : 0;
}

int CKTCommText::ReBuild() {
    return Relayout(m_pNodeMng->m_pTitleFirst != nullptr, false, false);
}

int CKTCommText::ListTitleHead() const {
    const WORD kind = m_StartPos.wKind;
    const bool idiomType1 = m_pDictionary && m_pDictionary->GetIdiomType() == 1;
    return kind == 1024 || (kind == 16 && idiomType1) || m_bTextType == 1 ||
           (m_bTextType != 8 && (m_Entry.dwFlags & kEntryIdiomText));
}

int CKTCommText::Relayout(bool hadTitle, bool titleKept, bool fontSwitch) {
    const TKTTextStartPos saved = m_StartPos;
    CKTNodeMng* mng = m_pNodeMng;
    CKTTagRuleSet* rule = m_pTagRule;
    if (!titleKept)
        mng->InitTextNode();
    mng->m_wBuildWord = 0;
    m_nNodeFailed = 0;
    if (!rule)
        return -1;
    rule->SetEffectDom(saved.wBgnDomain, saved.wEndDomain);
    DWORD entry = saved.dwEntryNo;
    WORD line = saved.wTopLine;
    WORD flag = 0;
    WORD attrSeen = 0;
    const WORD atTop = line == 0 ? 1 : 0;
    WORD tag = GetTagCode(entry, line);
    if (tag == kNoLine)
        return -1;
    const bool listTitle = ListTitleHead() != 0;
    // The lines before the top line: attribute lines (after a font switch answer lines too,
    // whose text the line buffer then holds), and the title line of a title head that came
    // from a tag line, laid out again as the title head.
    WORD titleLines = 0;
    for (WORD l = 0; l < line; ++l) {
        const WORD t = GetTagCode(entry, l);
        if (t == kNoLine)
            break;
        if (rule->ATTR_LN(t)) {
            attrSeen = 1;
            m_LineBuf[0] = l;
        } else if (fontSwitch && rule->ANS_LN(t)) {
            attrSeen = 1;
            if (m_pDecodeDict)
                m_pDecodeDict->GetAbsLine(m_wFileNo, entry, l, m_LineBuf);
            m_LineBuf[KT_NODE_MAX_CODES] = 0;
        }
        if (hadTitle && !titleKept && !listTitle && l == saved.wTitleLine && rule->TITLE_LN(t)) {
            rule->BuildDomainStack(entry, l);
            if (Append(t, entry, l, &titleLines, 5) < 0 || m_nNodeFailed) {
                mng->InitTextNode();
                return -1;
            }
        }
    }
    rule->BuildDomainStack(entry, line);
    if (!rule->CHG_LN(tag) && !rule->TITLE_LN(tag)) {
        // Start at the change line that begins the top line's screen line.
        DWORD e = entry;
        WORD l = line;
        WORD t = kNoLine;
        for (WORD guard = 0; (t = rule->GetPrevTagLine(m_wKind, &e, &l, &flag, m_LineBuf)) != kNoLine &&
                             !rule->CHG_LN(t) && ++guard != 0xFFFF;) {
        }
        if (t != kNoLine) {
            entry = e;
            line = l;
            tag = t;
        }
        rule->BuildDomainStack(entry, line);
    }
    if (listTitle && !titleKept)
        AppendTitleHead(tag, entry, 0, &titleLines, 5);
    // Screen lines are counted from the recorded first screen line on (band lines too: the
    // window shows them), so the window fills from there with one line to spare.
    auto countFromTop = [&]() -> WORD {
        tagTextDataNode* from = FindRecordedFirst();
        if (!from)
            return 0;
        while (from->pPrev && !(from->wLinkFlag & TD_LNK_SCR_BEGIN))
            from = from->pPrev;
        int n = 0;
        for (tagTextDataNode* p = from; p && p != mng->m_pTail; p = p->pNext)
            n += (p->wLinkFlag & TD_LNK_SCR_END) ? 1 : 0;
        return static_cast<WORD>(std::min(n, 0xFFFF));
    };
    WORD lines = 0;
    bool pastTop = false;
    for (;;) {
        if (pastTop && lines > m_wScreenLines && !rule->LNKPREV_LN(tag))
            break;
        WORD style = rule->TBL_LN(tag) ? TD_APP_TABLE : 0;
        if (rule->TITLE_LN(tag) && TitleLineStyle())
            style = TitleLineStyle(); // as Build lays the line out
        if (Append(tag, entry, line, &lines, style) < 0 || m_nNodeFailed) {
            mng->InitTextNode();
            return -1;
        }
        if (entry == saved.dwEntryNo && line == saved.wTopLine)
            pastTop = true;
        const DWORD e0 = entry;
        const WORD l0 = line;
        tag = rule->GetNextTagLine(m_wKind, &entry, &line, &flag, m_LineBuf);
        if (tag == kNoLine || (entry == e0 && line == l0)) {
            if (mng->m_pTail)
                mng->m_pTail->wLinkFlag |= TD_LNK_SCR_END | TD_LNK_BOTTOM;
            break;
        }
        lines = pastTop ? countFromTop() : 0;
    }
    m_StartPos = saved;
    UpdataScreenInfo(atTop, attrSeen);
    return 0;
}

// A switch keeps the top line; when the text from there ends inside the window (the end of
// the entry was shown at a larger size), the window is filled from the lines above.
int CKTCommText::FontSwitch() {
    InitTagListType(m_Entry.dwFlags);
    int size = m_nReqFont;
    if (size < 0 && m_pProject)
        size = m_pProject->GetFontSize();
    size = std::clamp(size, 0, 5);
    int cw = m_wReqWidth, ch = m_wReqHeight;
    if (!m_wReqWidth && m_pCanvas) {
        cw = m_pCanvas->GetCanvasWidth() - m_wXOrigin;
        ch = m_pCanvas->GetCanvasHeight() - m_wYOrigin;
    } else if (!m_wReqWidth) {
        cw = m_wWidth;
        ch = m_wHeight;
    }
    const WORD lh = GetLineHeight(static_cast<DWORD>(size));
    const int high = CFontDisplay::GetFontHigh(static_cast<DWORD>(size));
    // Lines of the canvas (usable height + the y origin), as InitText counts them, so a
    // switch to the same size keeps the window's lines.
    const int lines = lh ? (ch + m_wYOrigin + lh - high - 1) / lh : 0;
    if (lines <= 0)
        return -1;
    const DWORD oldSize = m_dwBodyFontSize;
    m_bNarrowed = (static_cast<DWORD>(size) == oldSize && cw < m_wWidth) ? 1 : 0;
    m_dwBodyFontSize = m_dwTitleFontSize = static_cast<DWORD>(size);
    m_wLineHeight = lh;
    m_wScreenLines = static_cast<WORD>(std::min(lines, KT_MAX_SCREEN_LINES - 1));
    m_wWidth = static_cast<WORD>(std::max(cw, 0));
    m_wHeight = static_cast<WORD>(std::max(ch, 0));
    // The screen offset is kept only at the size it was recorded in; the relayout records
    // the new size.
    if (m_dwBodyFontSize != m_StartPos.dwFontSize)
        m_StartPos.wScrOffset = 0;
    m_StartPos.dwFontSize = m_dwBodyFontSize;

    CKTNodeMng* mng = m_pNodeMng;
    const bool hadTitle = mng->m_pTitleFirst != nullptr;
    if (!hadTitle || m_wScreenLines > m_wTitleLines)
        return Relayout(hadTitle, false, true) < 0 ? -1 : FillWindowToTheEnd();

    // The title head filled the window: it is laid out again first, and when it still fills
    // the window nothing of the body is laid out.
    CKTTagRuleSet* rule = m_pTagRule;
    if (!rule)
        return -1;
    m_bNarrowed = 0;
    m_StartPos.wScrOffset = 0;
    const TKTTextStartPos saved = m_StartPos;
    mng->InitTextNode();
    rule->EmptyStack();
    m_nNodeFailed = 0;
    WORD titleLines = 0;
    const DWORD entry = m_Entry.dwEntryNo;
    const bool listTitle = ListTitleHead() != 0;
    if (listTitle) {
        AppendTitleHead(GetTagCode(entry, saved.wTitleLine), entry, 0, &titleLines, 5);
    } else {
        const WORD t = GetTagCode(entry, saved.wTitleLine);
        rule->BuildDomainStack(entry, saved.wTitleLine);
        if (t != kNoLine && Append(t, entry, saved.wTitleLine, &titleLines, TD_APP_TITLE) < 0)
            m_nNodeFailed = 1;
    }
    if (m_nNodeFailed) {
        mng->InitTextNode();
        return -1;
    }
    if (titleLines >= m_wScreenLines) {
        m_StartPos = saved;
        UpdataScreenInfo(0, 0);
        // The body would begin after the title: at the entry's line offset below a list
        // title, after the title's tag line otherwise.
        m_StartPos.wTopLine =
            listTitle ? m_Entry.wLineOffset : static_cast<WORD>(saved.wTitleLine + 1);
        return 0;
    }
    if (mng->m_pTitleFirst == nullptr)
        return Relayout(false, false, true) < 0 ? -1 : FillWindowToTheEnd();
    return Relayout(true, true, true) < 0 ? -1 : FillWindowToTheEnd();
}
