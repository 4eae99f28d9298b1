// The selection manager: the hit test that maps a window point to a character as the text
// view drew it, pressing, dragging and releasing, the inverted highlight and its removal, and
// the copied text (control codes and their hidden digits dropped, line breaks between tag
// lines, full-width ASCII folded, the dictionary's full name appended).
#include "KTCommon/KTPickMng.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTColorMark.h"
#include "KTCommon/KTCtrlCode.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSplitWord.h"
#include "KTCommon/KTText.h"

#include <algorithm>

namespace {

constexpr WORD kNone = 0xFFFF;
constexpr long kAfterLine = 0x10000;

/// Where a position lies inside its node: before its first code (-1), at a code, or after
/// the last code of its screen line.
long Rank(const TPickPos& p) {
    if (p.offset != kNone)
        return p.offset;
    return p.x == 0 ? -1 : kAfterLine;
}

/// Where a band node's picture record begins: first, or behind the colour mark that the view
/// carries into every node of a colour span. -1 when the node holds none.
int PictureRecord(const tagTextDataNode* n) {
    if (!(n->wAppendFlag & TD_APP_BAND))
        return -1;
    if (n->wCodes[0] == CC_PIC_BGN || n->wCodes[0] == KTUnicodeCtrlCode(CC_PIC_BGN))
        return 0;
    for (int i = 0; i < KT_NODE_MAX_CODES && n->wCodes[i]; ++i)
        if (KTPictureRecordAt(n->wCodes, i, 0) || KTPictureRecordAt(n->wCodes, i, 1))
            return i;
    return -1;
}

bool IsPictureNode(const tagTextDataNode* n) {
    return (n->wAppendFlag & TD_APP_PICTURE) != 0 || PictureRecord(n) >= 0;
}

/// A picture code whose sequence is cut after its fifth code: a jump picture (not drawn).
bool IsJumpPicture(const WORD* p, WORD picCode) {
    return p[0] == picCode && p[1] && p[2] && p[3] && p[4] && p[5] == 0;
}

/// The style code byte of a trailing space drawn while highlighted loses its underline.
DWORD ClearUnderLine(DWORD style) {
    DWORD b = (style >> 8) & 0xFF;
    if (b & 0x0A)
        b &= ~DWORD{0x0A};
    else if (b & 0x01)
        b = (b & ~DWORD{0x09}) | 0x02;
    else if (b & 0x04)
        b = (b & ~DWORD{0x0C}) | 0x01;
    return (style & ~DWORD{0xFF00}) | (b << 8);
}

} // namespace

CKTPickMng::CKTPickMng(CKTProject* project)
    : m_pProject(project), m_pFontDisplay(project ? project->GetFontDisplay() : nullptr) {}

CKTPickMng::~CKTPickMng() = default;

void CKTPickMng::ClearRecord() {
    m_Anchor = m_Start = m_End = m_Moving = TPickPos{};
    m_InvertFlag = 0;
    m_TitleFlag = 0;
    m_WordCount = 0;
    m_Direction = -1;
}

void CKTPickMng::FreeStr() {
    m_Str.clear();
    m_Str.shrink_to_fit();
}

void CKTPickMng::InitPickMng(WORD dictID, CKTText* text) {
    m_DictID = dictID;
    m_pText = text;
    m_FileNo = text ? text->m_wFileNo : WORD{0};
    m_pDictionary = m_pProject ? m_pProject->GetDictionaryByDictID(dictID) : nullptr;
    m_Unicode = m_pProject && m_pProject->IsUnicodeFileNo(m_FileNo) ? 1 : 0;
    FreeStr();
    ClearRecord();
    m_Picking = 0;
}

// ---- the text as the view draws it ----

bool CKTPickMng::IsSpaceChar(WORD code, const tagTextDataNode* node) const {
    if (!m_Unicode || (node->wLinkFlag & TD_LNK_URL))
        return code == 1 || code == 0xEF01;
    return code == 0x20 || code == 0x3000;
}

template <class F> void CKTPickMng::WalkNode(tagTextDataNode* node, DWORD* style, F&& fn) const {
    WORD* const c = node->wCodes;
    const int n = KT_NODE_MAX_CODES;
    // Index of the last of count codes from i, never past the terminating 0.
    auto through = [&](int i, int count) {
        int k = i;
        for (int m = 1; m < count && k + 1 < n && c[k + 1]; ++m)
            ++k;
        return k;
    };
    if (node->wLinkFlag & TD_LNK_URL) {
        // URL text keeps the display-code forms in every dictionary.
        for (int i = 0; i < n && c[i]; ++i) {
            if (c[i] == CC_URL_BGN)
                i = through(i, 9);
            else if (c[i] == CC_COLOR_BGN) // a coloured web-address line
                i = through(i, std::max<int>(1, static_cast<int>(GetColorMarkLen(c + i, 0))));
            else if (c[i] != CC_URL_END && !CFontDisplay::ProcessFontStyle(c[i], style))
                fn(i, c[i]);
        }
        return;
    }
    const DWORD u = m_Unicode;
    auto code = [u](WORD display) { return u ? KTUnicodeCtrlCode(display) : display; };
    const bool address = (node->wLinkFlag & TD_LNK_ADDRESS) != 0;
    const int digits = m_pText ? m_pText->m_bEntryNoWidth + m_pText->m_bLineOffsetWidth : 0;
    for (int i = 0; i < n && c[i]; ++i) {
        const WORD k = c[i];
        if (address && (k == code(CC_JUMP_END) || k == code(CC_EXHEAD_END))) {
            // The hidden address behind a reference's end (a node's codes end with a 0).
            i += KTAddressLength(c + i, digits, static_cast<int>(u));
            continue;
        }
        if (!address) {
            if (IsJumpPicture(c + i, code(CC_PIC_BGN)))
                return;
            if (k == code(CC_PIC_BGN)) {
                // Its number, band, x and offset may be 0: the end code closes the sequence.
                i = i + 5 < n && c[i + 5] == code(CC_PIC_END) ? i + 5 : through(i, 6);
                continue;
            }
        }
        const bool control = m_pFontDisplay
                                 ? m_pFontDisplay->ProcessFontStyleBoth(m_FileNo, k, style) != 0
                                 : (u ? (k >= 0xE000 && k <= 0xE0FF) : k >= 0xFF00);
        if (control) {
            // The codes the control code takes with it (as the view's colour setting does).
            int count = 1;
            if ((!u && k == CC_URL_BGN) || k == code(CC_SOUND_BGN))
                count = 9;
            else if (k == code(CC_COLOR_BGN))
                count =
                    std::max<int>(1, static_cast<int>(GetColorMarkLen(c + i, static_cast<int>(u))));
            i = through(i, count);
            continue;
        }
        fn(i, k);
    }
}

CKTPickMng::TLine CKTPickMng::LineCells(WORD line) const {
    TLine out;
    if (!m_pText || !m_pText->GetNodeMng() || line >= KT_MAX_SCREEN_LINES ||
        line >= m_pText->m_wTitleLines + m_pText->m_wBodyLines)
        return out;
    CKTNodeMng* mng = m_pText->GetNodeMng();
    tagTextDataNode* node = mng->m_pScrLine[line];
    if (!node)
        return out;
    out.first = out.last = node;
    if (node->wAppendFlag & TD_APP_PICTURE) {
        out.picture = true;
        return out;
    }
    const tagTextDataNode* stop =
        line < m_pText->m_wTitleLines ? mng->m_pTitleLast : mng->m_pScrLast;
    const int xOrigin = m_pText->m_wXOrigin;
    const int right = xOrigin + m_pText->m_wWidth;
    const DWORD size = m_pText->m_dwBodyFontSize; // the view draws every line in the body size
    int x = xOrigin + node->wX;
    int tailX = x; // pen of the trailing spaces, which the view does not draw
    bool lineStart = !(node->wAppendFlag & TD_APP_SETPOS);
    DWORD style = node->dwFontStyle;
    for (;;) {
        out.last = node;
        if (IsPictureNode(node)) {
            // An in-line picture stands at its sequence's x from the line's start.
            const WORD* record = node->wCodes + std::max(0, PictureRecord(node));
            const bool band = !(node->wAppendFlag & TD_APP_PICTURE) && record[5] != 0;
            const int left = xOrigin + (band ? out.first->wX + record[3] : node->wX);
            if (node != out.first)
                out.pictures.push_back(TCell{node, 0, static_cast<WORD>(left), node->wWidth,
                                             node->wCodes[0], style, false});
            x = std::max(x, left + node->wWidth);
            tailX = x;
        } else {
            // A node that overran the width ends at its last code that is not a space.
            int lastCode = -1;
            if ((node->wLinkFlag & TD_LNK_SCR_END) && (node->wLinkFlag & TD_LNK_OVERRUN)) {
                lastCode = -2;
                for (int i = KT_NODE_MAX_CODES - 1; i >= 0; --i)
                    if (node->wCodes[i] && !IsSpaceChar(node->wCodes[i], node)) {
                        lastCode = i;
                        break;
                    }
            }
            const bool url = (node->wLinkFlag & TD_LNK_URL) != 0;
            WalkNode(node, &style, [&](int i, WORD k) {
                const bool space = IsSpaceChar(k, node);
                if (space && lineStart)
                    return; // the leading spaces of a wrapped line take no room
                int w = 0, h = 0;
                if (m_pFontDisplay)
                    m_pFontDisplay->GetFontInfo(m_FileNo, k, size | style, &w, &h);
                bool trailing = lastCode != -1 && i > lastCode;
                if (space && !trailing && (node->wLinkFlag & TD_LNK_SCR_END))
                    trailing = (m_Unicode && !url) ? CKTCtrlCodeText::UCNoPostChar(node->wCodes + i)
                                                   : CKTCtrlCodeText::NoPostChar(node->wCodes + i);
                const TCell cell{node,
                                 static_cast<WORD>(i),
                                 static_cast<WORD>(trailing ? tailX : x),
                                 static_cast<WORD>(w),
                                 k,
                                 style,
                                 trailing};
                if (trailing) {
                    (tailX + w <= right ? out.cells : out.beyond).push_back(cell);
                    tailX += w;
                    return;
                }
                out.cells.push_back(cell);
                x += w;
                tailX = x;
                lineStart = false;
            });
        }
        if ((node->wLinkFlag & TD_LNK_SCR_END) || node == stop || !node->pNext)
            break;
        node = node->pNext;
        if (node->wLinkFlag & TD_LNK_TAG_BEGIN)
            style = node->dwFontStyle;
    }
    out.endX = static_cast<WORD>(std::max(x, 1));
    return out;
}

// ---- positions ----

bool CKTPickMng::Before(const TPickPos& a, const TPickPos& b) const {
    if (!a.node || !b.node)
        return false;
    if (a.node == b.node)
        return Rank(a) < Rank(b);
    for (const tagTextDataNode* n = a.node->pNext; n; n = n->pNext)
        if (n == b.node)
            return true;
    return false;
}

bool CKTPickMng::InRange(tagTextDataNode* node, WORD offset) const {
    if (!m_Start.node || !m_End.node)
        return false;
    const TPickPos p{node, 1, offset};
    return !Before(p, m_Start) && !Before(m_End, p);
}

bool CKTPickMng::SelectionLines(WORD* first, WORD* last) const {
    if (!m_pText)
        return false;
    int side = 0;
    WORD from = GetLineByPos(m_Start, &side);
    if (from == kNone && side == 1)
        from = AreaFirst();
    WORD to = GetLineByPos(m_End, &side);
    if (to == kNone && side == 2)
        to = AreaLast();
    if (from == kNone || to == kNone || from > to)
        return false;
    *first = from;
    *last = to;
    return true;
}

WORD CKTPickMng::AreaFirst() const {
    return m_TitleFlag ? WORD{0} : m_pText->m_wTitleLines;
}

WORD CKTPickMng::AreaLast() const {
    const int last = m_TitleFlag ? m_pText->m_wTitleLines - 1
                                 : m_pText->m_wTitleLines + m_pText->m_wBodyLines - 1;
    return static_cast<WORD>(std::clamp(last, -1, KT_MAX_SCREEN_LINES - 1));
}

WORD CKTPickMng::GetLineByPos(const TPickPos& pos, int* side) const {
    *side = 0;
    if (!pos.node || !m_pText)
        return kNone;
    CKTNodeMng* mng = m_pText->GetNodeMng();
    const tagTextDataNode* n = pos.node;
    while (n->pPrev && !(n->wLinkFlag & TD_LNK_SCR_BEGIN))
        n = n->pPrev;
    const WORD first = AreaFirst(), last = AreaLast();
    if (last == kNone || last < first)
        return kNone;
    for (WORD l = first; l <= last; ++l)
        if (mng->m_pScrLine[l] == n)
            return l;
    *side =
        mng->m_pScrLine[first] && Before(pos, TPickPos{mng->m_pScrLine[first], 0, kNone}) ? 1 : 2;
    return kNone;
}

// ---- the hit test ----

CKTPickMng::THit CKTPickMng::AdjustPoint(DWORD point) const {
    THit hit;
    if (!m_pText || !m_pText->GetNodeMng() || m_pText->m_wLineHeight == 0)
        return hit;
    CKTNodeMng* mng = m_pText->GetNodeMng();
    const int x = static_cast<int>(point & 0xFFFF);
    const int y = std::max(1, static_cast<int>(point >> 16));
    const int L = m_pText->m_wLineHeight;
    const int yOrigin = m_pText->m_wYOrigin, xOrigin = m_pText->m_wXOrigin;
    const int raw = y < yOrigin ? 0 : (y - yOrigin) / L;
    const WORD first = AreaFirst(), last = AreaLast();
    if (last == kNone || last < first)
        return hit;
    if (m_TitleFlag && raw > last) {
        // A title-head selection stays in the title head.
        tagTextDataNode* node = mng->m_pScrLine[last];
        if (!node)
            return hit;
        hit.pos = TPickPos{node, static_cast<WORD>(xOrigin + node->wX + node->wWidth), kNone};
        hit.line = last;
        return hit;
    }
    // A point outside the shown lines snaps to the nearest one of its area.
    const WORD line =
        static_cast<WORD>(std::clamp(raw, static_cast<int>(first), static_cast<int>(last)));
    const TLine cells = LineCells(line);
    if (!cells.first)
        return hit;
    hit.line = line;
    const TPickPos lineEnd{cells.last, cells.endX, kNone};
    const TPickPos lineStart{cells.first, 0, kNone};
    if (cells.picture) {
        hit.pos = lineStart;
        return hit;
    }
    const int lineY = yOrigin + line * L;
    const DWORD size = m_TitleFlag ? m_pText->m_dwTitleFontSize : m_pText->m_dwBodyFontSize;
    if (raw > line || (raw == line && y >= lineY + CFontDisplay::GetFontHigh(size))) {
        hit.pos = lineEnd; // below the glyphs: the end of the line
        return hit;
    }
    if (x < xOrigin + cells.first->wX ||
        (IsPictureNode(cells.first) && x - xOrigin < cells.first->wX + cells.first->wWidth)) {
        hit.pos = lineStart;
        return hit;
    }
    // A picture inside the line is a hit of its own, which selects no character.
    for (const TCell& c : cells.pictures)
        if (x >= c.x && x < c.x + c.width) {
            hit.pos = TPickPos{c.node, c.x, 0};
            return hit;
        }
    for (const TCell& c : cells.cells)
        if (x < c.x + c.width) {
            hit.pos = TPickPos{c.node, c.x, c.offset};
            return hit;
        }
    for (const TCell& c : cells.beyond)
        if (x < c.x + c.width) {
            hit.pos = TPickPos{c.node, c.x, c.offset};
            hit.beyond = true;
            return hit;
        }
    hit.pos = lineEnd;
    return hit;
}

// ---- the selection ----

void CKTPickMng::BuildInvert(const TPickPos& moving) {
    FreeStr(); // the copy text of the old selection
    m_Moving = moving;
    if (Before(moving, m_Anchor)) {
        m_Start = moving;
        m_End = m_Anchor;
        m_Direction = 0;
    } else {
        m_Start = m_Anchor;
        m_End = moving;
        m_Direction = 1;
    }
    m_WordCount = CalcWord();
    CheckInvertRange();
}

void CKTPickMng::CheckInvertRange() {
    // Shown while it holds a character, or a space that the view draws on screen with no
    // picture line from its start to its end. Picture lines, in-line pictures and spaces past
    // the line's width do not make a selection.
    m_InvertFlag = m_WordCount > 0 ? 1 : 0;
    if (m_InvertFlag || !m_pText)
        return;
    for (const tagTextDataNode* n = m_Start.node; n; n = n->pNext) {
        if (n->wAppendFlag & TD_APP_PICTURE)
            return;
        if (n == m_End.node)
            break;
    }
    const WORD first = AreaFirst(), last = AreaLast();
    for (WORD l = first; last != kNone && l <= last && !m_InvertFlag; ++l) {
        const TLine cells = LineCells(l);
        for (const TCell& c : cells.cells)
            if (InRange(c.node, c.offset)) {
                m_InvertFlag = 1;
                break;
            }
    }
}

template <class F, class G> void CKTPickMng::ForSelected(F&& code, G&& nodeEnd) const {
    if (!m_Start.node || !m_End.node || Before(m_End, m_Start))
        return;
    for (tagTextDataNode* n = m_Start.node; n; n = n->pNext) {
        if (!IsPictureNode(n)) {
            const long lo = n == m_Start.node ? Rank(m_Start) : -1;
            const long hi = n == m_End.node ? Rank(m_End) : kAfterLine;
            DWORD style = n->dwFontStyle;
            WalkNode(n, &style, [&](int i, WORD k) {
                if (i >= lo && i <= hi)
                    code(n, i, k);
            });
        }
        if (n == m_End.node)
            break;
        nodeEnd(n);
    }
}

DWORD CKTPickMng::CalcWord() const {
    DWORD count = 0;
    ForSelected(
        [&](tagTextDataNode* n, int, WORD k) {
            if (!IsSpaceChar(k, n))
                ++count;
        },
        [](tagTextDataNode*) {});
    return count;
}

// ---- the mouse ----

int CKTPickMng::PKOnLButtonDown(CCanvas* canvas, DWORD point) {
    if (IsInvertArea(point))
        return 1;
    m_Picking = 1;
    ClearInvert(canvas);
    if (!m_pText)
        return 0;
    const int y = std::max(1, static_cast<int>(point >> 16));
    const int L = std::max<int>(1, m_pText->m_wLineHeight);
    const int raw = y < m_pText->m_wYOrigin ? 0 : (y - m_pText->m_wYOrigin) / L;
    m_TitleFlag = (raw < m_pText->m_wTitleLines || m_pText->m_wBodyLines == 0) ? 1 : 0;
    const THit hit = AdjustPoint(point);
    if (hit.line == kNone || !hit.pos.node) {
        m_TitleFlag = 0;
        return 0;
    }
    m_Anchor = m_Start = m_End = m_Moving = hit.pos;
    m_Direction = -1;
    m_WordCount = CalcWord();
    CheckInvertRange();
    InvertOneLine(canvas, hit.line);
    return 0;
}

// ---- the word under a double click ----

short CKTPickMng::AreaOfPoint(DWORD point) const {
    const int y = std::max(1, static_cast<int>(point >> 16));
    const int L = std::max<int>(1, m_pText->m_wLineHeight);
    const int raw = y < m_pText->m_wYOrigin ? 0 : (y - m_pText->m_wYOrigin) / L;
    return (raw < m_pText->m_wTitleLines || m_pText->m_wBodyLines == 0) ? 1 : 0;
}

bool CKTPickMng::WordAround(tagTextDataNode* node, WORD offset, WORD* first, WORD* last) const {
    // The node's codes cut into units as the layout cut its line: units never straddle the
    // nodes of one screen line, so the node alone gives the word.
    WORD text[KT_NODE_CODES] = {};
    std::copy(node->wCodes, node->wCodes + KT_NODE_MAX_CODES, text);
    std::vector<tagParseUnitInfo> units(KT_NODE_CODES);
    auto* comm = dynamic_cast<CKTCommText*>(m_pText);
    CKTSplitWord* splitter = comm ? comm->m_pSplitWord : nullptr;
    const bool url = (node->wLinkFlag & TD_LNK_URL) != 0;
    const WORD count =
        std::min<WORD>(splitter && !url ? splitter->ParseStr(text, units.data(), m_DictID)
                                        : KTSplitAtSpaces(text, units.data(), m_Unicode && !url),
                       KT_NODE_CODES);
    // The characters the view draws, by offset (control codes and hidden digits are not).
    std::vector<int> drawn(KT_NODE_CODES, 0);
    DWORD style = node->dwFontStyle;
    WalkNode(node, &style, [&](int i, WORD k) { drawn[static_cast<std::size_t>(i)] = k; });
    // Script of a drawn code: 0 none (space, sign), 1 letter or digit, 2 kanji, 3 hiragana,
    // 4 katakana, by the font's types in a web address's label as in any other text. Without a
    // splitter every drawn code other than a space is a letter.
    auto script = [&](int i) -> int {
        const WORD k = static_cast<WORD>(drawn[static_cast<std::size_t>(i)]);
        if (!k || IsSpaceChar(k, node))
            return 0;
        if (!splitter)
            return 1;
        const DWORD t = splitter->GetCharType(k, m_FileNo);
        if (t & (KT_CT_LETTER | KT_CT_DIGIT))
            return 1;
        if (t & KT_CT_KANJI)
            return 2;
        if (!(t & KT_CT_KANA))
            return 0;
        WORD u = k;
        if (!m_Unicode && m_pFontDisplay) {
            int n = 0;
            const CCodeAttr* attr = m_pFontDisplay->Dispcode2Unicode(m_FileNo, k, &n);
            u = attr && n > 0 && attr[0].m_bFlag == 1 ? attr[0].m_wCode : WORD{0};
        }
        const bool katakana = (u >= 0x30A0 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) ||
                              (u >= 0xFF66 && u <= 0xFF9F);
        return katakana ? 4 : 3;
    };
    // The scripted codes of a unit, trimmed of the signs in front and behind.
    auto core = [&](const tagParseUnitInfo& u, int* a, int* b) {
        *a = -1;
        for (int i = u.wOffset; i < u.wOffset + u.wLength && i < KT_NODE_MAX_CODES; ++i)
            if (script(i)) {
                if (*a < 0)
                    *a = i;
                *b = i;
            }
        return *a >= 0;
    };
    int at = -1;
    for (int n = 0; n < count; ++n)
        if (offset >= units[n].wOffset && offset < units[n].wOffset + units[n].wLength)
            at = n;
    int a = 0, b = 0;
    if (at < 0 || !core(units[at], &a, &b))
        return false;
    // The splitter gives each Japanese character a unit of its own: a word is the run of
    // neighbouring units in the same script.
    const int kind = script(a);
    if (kind >= 2) {
        for (int n = at - 1, x = 0, y = 0;
             n >= 0 && core(units[n], &x, &y) && script(x) == kind && script(y) == kind; --n)
            a = x;
        for (int n = at + 1, x = 0, y = 0;
             n < count && core(units[n], &x, &y) && script(x) == kind && script(y) == kind; ++n)
            b = y;
    }
    *first = static_cast<WORD>(a);
    *last = static_cast<WORD>(b);
    return true;
}

int CKTPickMng::PKSelectWord(CCanvas* canvas, DWORD point) {
    if (!m_pText || !m_pText->GetNodeMng())
        return 0;
    const short oldArea = m_TitleFlag;
    const short area = AreaOfPoint(point);
    m_TitleFlag = area;
    const THit hit = AdjustPoint(point);
    m_TitleFlag = oldArea;
    if (hit.line == kNone || !hit.pos.node || hit.pos.offset == kNone || hit.beyond ||
        IsPictureNode(hit.pos.node))
        return 0;
    WORD first = 0, last = 0;
    if (!WordAround(hit.pos.node, hit.pos.offset, &first, &last))
        return 0;
    // Where the view drew the word's ends.
    TPickPos from{hit.pos.node, 0, first}, to{hit.pos.node, 0, last};
    for (const TCell& c : LineCells(hit.line).cells) {
        if (c.node == hit.pos.node && c.offset == first)
            from.x = c.x;
        if (c.node == hit.pos.node && c.offset == last)
            to.x = c.x;
    }
    // A selection made by dragging across more than this word stays the user's choice.
    if (m_InvertFlag && (m_TitleFlag != area || Before(m_Start, from) || Before(to, m_End)))
        return 0;
    ClearInvert(canvas);
    m_TitleFlag = area;
    m_Anchor = from;
    BuildInvert(to);
    m_Direction = -1;
    InvertOneLine(canvas, hit.line);
    return m_InvertFlag ? 1 : 0;
}

void CKTPickMng::PKOnLButtonDrag(CCanvas* canvas, DWORD point) {
    if (!m_Anchor.node || !m_Picking || !m_pText)
        return;
    const THit hit = AdjustPoint(point);
    if (hit.line == kNone || !hit.pos.node || hit.pos == m_Moving)
        return; // the moving end stays: nothing changes or is redrawn
    int side = 0;
    WORD from = GetLineByPos(m_Moving, &side);
    if (from == kNone)
        from = side == 1 ? AreaFirst() : AreaLast();
    const short wasShown = m_InvertFlag;
    BuildInvert(hit.pos);
    // Only the lines between the old moving end and the new one change, unless the selection
    // comes or goes as a whole: then every line from the anchor to either end does.
    WORD a = std::min(from, hit.line), b = std::max(from, hit.line);
    WORD first = 0, last = 0;
    if (m_InvertFlag != wasShown && SelectionLines(&first, &last)) {
        a = std::min(a, first);
        b = std::max(b, last);
    }
    for (WORD l = a; l <= b; ++l) {
        ClearOneLine(canvas, l);
        InvertOneLine(canvas, l);
    }
}

void CKTPickMng::PKOnLButtonUp(CCanvas*, DWORD) {
    m_Direction = -1;
    m_Picking = 0;
}

int CKTPickMng::IsInvertArea(DWORD point) const {
    if (!m_InvertFlag || !m_pText || m_pText->m_wLineHeight == 0)
        return 0;
    const int y = std::max(1, static_cast<int>(point >> 16));
    const int raw =
        y < m_pText->m_wYOrigin ? 0 : (y - m_pText->m_wYOrigin) / m_pText->m_wLineHeight;
    if (raw < AreaFirst() || raw > static_cast<int>(AreaLast()) || AreaLast() == kNone)
        return 0;
    const THit hit = AdjustPoint(point);
    if (!hit.pos.node || hit.pos.offset == kNone || hit.beyond || IsPictureNode(hit.pos.node))
        return 0;
    return InRange(hit.pos.node, hit.pos.offset) ? 1 : 0;
}

int CKTPickMng::IsNeedScroll(DWORD point) const {
    if (m_Direction == -1 || !m_pText)
        return 0;
    const int y = static_cast<int>(point >> 16);
    const int L = m_pText->m_wLineHeight;
    const int title = m_pText->m_wTitleLines;
    const int top = title * L + m_pText->m_wYOrigin;
    const int glyphBottom = CFontDisplay::GetFontHigh(m_pText->m_dwBodyFontSize) +
                            L * (title + m_pText->m_wBodyLines - 1);
    if (glyphBottom < top)
        return 0;
    if (y <= top)
        return 1;
    return y >= glyphBottom && m_WordCount != 0 ? 1 : 0;
}

// ---- drawing ----

void CKTPickMng::InvertOneLine(CCanvas* canvas, WORD line) {
    if (!m_InvertFlag || !canvas || !m_pText || line < AreaFirst() || line > AreaLast())
        return;
    const TLine cells = LineCells(line);
    if (!cells.first || cells.picture)
        return;
    std::vector<TCell> chosen;
    for (const TCell& c : cells.cells)
        if (InRange(c.node, c.offset))
            chosen.push_back(c);
    if (chosen.empty())
        return;
    const int y = m_pText->m_wYOrigin + line * m_pText->m_wLineHeight;
    const DWORD size = m_pText->m_dwBodyFontSize;
    const COLORREF back = m_pProject ? m_pProject->GetColor(6) : 0;
    const COLORREF ink = m_pProject ? m_pProject->GetColor(7) : 0xFFFFFF;
    canvas->SetBkColor(back);
    canvas->SetCurrColor(ink);
    // The cells first, then the glyphs, so no glyph is overdrawn by a neighbour's cell.
    for (int pass = 0; pass < 2; ++pass)
        for (const TCell& c : chosen) {
            const DWORD style = size | (c.trailing ? ClearUnderLine(c.style) : c.style);
            canvas->MoveCursorTo(static_cast<short>(c.x), static_cast<short>(y));
            if (pass == 0)
                canvas->CharMaskOutput(c.code, style, m_FileNo, back);
            else
                canvas->CharOutput(c.code, style, m_FileNo, ink, 1);
        }
    if (m_pProject) {
        canvas->SetBkColor(m_pProject->GetColor(0));
        canvas->SetCurrColor(m_pProject->GetColor(1));
    }
}

void CKTPickMng::ClearOneLine(CCanvas* canvas, WORD line) {
    if (canvas && m_Redraw && m_pText && line >= AreaFirst() && line <= AreaLast())
        m_Redraw(canvas, line);
}

void CKTPickMng::DispInvert(CCanvas* canvas, int) {
    FreeStr();
    if (!m_InvertFlag || !m_pText)
        return;
    const WORD first = AreaFirst(), last = AreaLast();
    for (WORD l = first; last != kNone && l <= last; ++l)
        InvertOneLine(canvas, l);
}

void CKTPickMng::ClearInvert(CCanvas* canvas) {
    FreeStr();
    WORD from = 0, to = 0;
    if (m_InvertFlag && canvas && SelectionLines(&from, &to))
        for (WORD l = from; l <= to; ++l)
            ClearOneLine(canvas, l);
    ClearRecord();
}

void CKTPickMng::PKOnLineDown(CCanvas* canvas) {
    if (m_InvertFlag && !m_TitleFlag && m_pText)
        InvertOneLine(canvas, AreaLast());
}

void CKTPickMng::PKOnLineUp(CCanvas* canvas) {
    if (m_InvertFlag && !m_TitleFlag && m_pText)
        InvertOneLine(canvas, AreaFirst());
}

void CKTPickMng::PKOnPageUp(CCanvas* canvas) {
    DispInvert(canvas, 1);
}

// ---- the copied text ----

DWORD CKTPickMng::CatchStr() {
    if (!m_Str.empty())
        return 0;
    std::vector<WORD> out; // grows with the selection: no line of it is cut
    bool examined = false;
    auto put = [&](WORD k, WORD before) {
        if (m_Unicode) {
            out.push_back((k == 0xE0BE || (k == 0xF9DD && before == 0xE0FE)) ? WORD{0x3013} : k);
            return;
        }
        if (k == 0xEF01)
            return;
        if (k == 0xEF00) {
            out.push_back(0x20);
            return;
        }
        int units = 0;
        const CCodeAttr* attr =
            m_pFontDisplay ? m_pFontDisplay->Dispcode2Unicode(m_FileNo, k, &units) : nullptr;
        if (!attr || units <= 0 || attr[0].m_bFlag != 1) {
            out.push_back(0x3013);
            return;
        }
        for (int i = 0; i < units && attr[i].m_bFlag == 1; ++i)
            out.push_back(attr[i].m_wCode);
    };
    ForSelected(
        [&](tagTextDataNode* n, int i, WORD k) {
            examined = true;
            put(k, i > 0 ? n->wCodes[i - 1] : WORD{0});
        },
        [&](tagTextDataNode* n) {
            // A line break after each tag line, once any code was looked at.
            if ((n->wLinkFlag & TD_LNK_SCR_END) && (n->wLinkFlag & TD_LNK_TAG_END) && examined) {
                out.push_back(13);
                out.push_back(10);
            }
        });
    out.push_back(0);
    m_Str = std::move(out);
    return static_cast<DWORD>(m_Str.size());
}

const WCHAR* CKTPickMng::GetCardFullNamePatch(WORD dictID) {
    if (dictID == 33323 || dictID == 33324)
        return u"『ロシア語ミニ辞典』　白水社";
    return nullptr;
}

WORD* CKTPickMng::PKGetInvertStr() {
    if (!m_InvertFlag)
        return nullptr;
    // The text is folded once, when it is built, and the dictionary's name is added after
    // that: a second request gives the same text, the name as it is.
    if (!m_Str.empty())
        return m_Str.data();
    CatchStr();
    for (WORD& c : m_Str) {
        if (c >= 0xFF01 && c <= 0xFF5D && c != 0xFF3C)
            c = static_cast<WORD>(c - 0xFEE0);
        else if (c == 0x3000)
            c = 0x20;
        else if (c == 0xFFE5)
            c = 0x5C;
    }
    if (m_DictID != 1024 && m_DictID != 0x8400 && !m_Unicode && m_pProject) {
        const WCHAR* name =
            (m_pProject->IsCardFileNo(m_FileNo) && m_pProject->GetSDCardNo() == 0x2033)
                ? GetCardFullNamePatch(m_DictID)
                : (m_pDictionary ? m_pDictionary->GetDictFullName() : nullptr);
        if (name && *name) {
            m_Str.pop_back();
            m_Str.push_back(13);
            m_Str.push_back(10);
            for (const WCHAR* p = name; *p; ++p)
                m_Str.push_back(static_cast<WORD>(*p));
            m_Str.push_back(0);
        }
    }
    return m_Str.data();
}
