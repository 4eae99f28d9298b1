// The text view model: binding an entry, the full redraw, the drawing walks of text, address
// and URL nodes, control-code colours, line and page scrolls, the font switch and the relays
// to the selection manager. Pictures are drawn in KTTextViewDataMngPic.cpp.
#include "KTCommon/KTTextViewDataMng.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/ImgNode.h"
#include "KTCommon/KTColorMark.h"
#include "KTCommon/KTCtrlCode.h"
#include "KTCommon/KTPickMng.h"
#include "KTCommon/KTProject.h"

#include <new>

namespace {

// The space code in its display form. IsSpace compares against it for non-Unicode text, and
// DrawUrlText always uses it, since URL text keeps the display forms.
constexpr WORD kDispSpace = 1;

/// The control code in the text's form.
WORD Code(WORD display, DWORD unicode) {
    // Maps a display-form control code to the form stored in the text, so one comparison serves
    // both encodings. Unicode text gets KTUnicodeCtrlCode's mapping; other text gets the display
    // code unchanged.
    return unicode ? KTUnicodeCtrlCode(display) : display;
}

// Unicode text counts both the ASCII space and the ideographic space 0x3000 as spaces.
// Display-form text has only kDispSpace.
bool IsSpace(WORD c, DWORD unicode) {
    return unicode ? (c == 0x20 || c == 0x3000) : c == kDispSpace;
}

// Linear search of a zero-terminated code list. A null list holds nothing, so callers can pass a
// dictionary's list without checking it first. For the list {0x41, 0x42, 0} and code 0x42, the
// loop returns true on its second step.
bool Listed(const WCHAR* list, WORD code) {
    if (!list)
        return false;
    for (const WCHAR* p = list; *p; ++p)
        if (*p == code)
            return true;
    return false;
}

} // namespace

// Prepares the walk of one node. cur starts at the node's first code. last, when set, is the code
// after which the walk stops. Only a node that both ends its screen line and overruns it gets
// last, set to its final code that is neither 0 nor a space, so trailing spaces are not drawn. The
// backward scan from KT_NODE_MAX_CODES - 1 skips the zero padding: for the codes a, b, space,
// space, 0, 0, last points at b.
void TUpdateTextInfoVDM::BeginNode(tagTextDataNode* node) {
    head = node;
    if (!unicode)
        CarryColorSpan();
    cur = node->wCodes;
    last = nullptr;
    if ((node->wLinkFlag & TD_LNK_SCR_END) && (node->wLinkFlag & TD_LNK_OVERRUN)) {
        for (int i = KT_NODE_MAX_CODES - 1; i >= 0; --i) {
            const WORD c = node->wCodes[i];
            if (c == 0)
                continue;
            if (!IsSpace(c, unicode)) {
                last = node->wCodes + i;
                break;
            }
        }
        // A node of spaces only: nothing is drawn of it.
        if (!last)
            cur = node->wCodes + KT_NODE_MAX_CODES;
    }
}

// The selection manager and the picture buffer come from nothrow new, so either may be null. Every
// use of m_pPickMng below tests it first. The font display comes from the project, or is null when
// there is no project.
CKTTextViewDataMng::CKTTextViewDataMng(CKTProject* project)
    : m_pProject(project),
      m_pPickMng(new (std::nothrow) CKTPickMng(project)),
      m_pFontDisplay(project ? project->GetFontDisplay() : nullptr),
      m_PicBuffer(new (std::nothrow) BYTE[KT_PIC_BUFFER_BYTES]) {
    // The callback captures this and repaints a single screen line on the manager's request. The
    // destructor deletes the manager, so the callback does not outlive this object.
    if (m_pPickMng)
        m_pPickMng->SetLineRedraw([this](CCanvas* canvas, WORD line) { RedrawScreenLine(canvas, line); });
}

// Deletes the selection manager and the image that this object holds.
CKTTextViewDataMng::~CKTTextViewDataMng() {
    delete m_pPickMng;
    delete m_pImage;
}

// ---- binding an entry ----

int CKTTextViewDataMng::Show(CCanvas* canvas, tagEntryInfo* entry, WORD dictID, int full) {
    // The lambda returns 0 both when no text is found and when the entry is shown, so the result
    // does not tell the two apart. Check whether a text is bound afterwards instead. KTSoftGuard
    // is given 0 as its fallback value.
    return KTSoftGuard(m_pProject, 0, [&] {
        // The layout frees the nodes the selection points into before it reads the unit,
        // and a failed read leaves before the selection is bound again: forget it first.
        if (m_pPickMng)
            m_pPickMng->ClearInvert(nullptr);
        // The text is taken from the dictionary of this ID, in the project's text type. m_pProject
        // is used unchecked on the next line only after a dictionary was found, which requires a
        // project.
        m_pDictionary = m_pProject ? m_pProject->GetDictionaryByDictID(dictID) : nullptr;
        m_pText = m_pDictionary ? m_pDictionary->GetText(dictID, m_pProject->GetTextType())
                                : nullptr;
        if (!m_pText)
            return 0;
        // full chooses InitFullText over InitText. Either one is followed by Build, which lays out
        // the nodes that the drawing walks read.
        if (full)
            m_pText->InitFullText(entry);
        else
            m_pText->InitText(entry);
        m_pText->Build();
        // The file number of the built text decides the encoding. m_dwUnicode is 1 when the
        // project marks that file as Unicode, and it reaches every walk through InitCursor.
        m_wFileNo = m_pText->m_wFileNo;
        m_dwUnicode = m_pProject->IsUnicodeFileNo(m_wFileNo) ? 1 : 0;
        // The selection is bound again only after Build, since it points into the newly built
        // nodes.
        if (m_pPickMng)
            m_pPickMng->InitPickMng(dictID, m_pText);
        // A null canvas binds the entry without drawing it.
        if (canvas) {
            Redraw(canvas);
        }
        return 0;
    });
}

// Shows the entry in its normal layout. DispFullText passes full = 1 instead, which selects
// InitFullText.
int CKTTextViewDataMng::DispText(CCanvas* canvas, tagEntryInfo* entry, WORD dictID) {
    return Show(canvas, entry, dictID, 0);
}

int CKTTextViewDataMng::DispFullText(CCanvas* canvas, tagEntryInfo* entry, WORD dictID) {
    return Show(canvas, entry, dictID, 1);
}

// Binds a text that is already built, without reading an entry or drawing. The caller supplies the
// file number and the encoding that Show would derive. A null text binds the selection manager to
// dictionary 0 and a null text.
void CKTTextViewDataMng::BindText(CKTText* text, WORD fileNo, int unicode) {
    m_pText = text;
    m_wFileNo = fileNo;
    m_dwUnicode = unicode ? 1 : 0;
    if (m_pPickMng)
        m_pPickMng->InitPickMng(text ? text->m_wDictID : 0, text);
}

// Clears the canvas to palette entry 0 and sets the pen to entry 1 before the walk, so nodes with
// no refer type draw in entry 1. Without a project the colours are white and black. UpdateText_try
// is called directly because the callers here already run inside KTSoftGuard.
void CKTTextViewDataMng::Redraw(CCanvas* canvas) {
    canvas->SetBkColor(m_pProject ? m_pProject->GetColor(0) : 0xFFFFFF);
    canvas->SetCurrColor(m_pProject ? m_pProject->GetColor(1) : 0);
    canvas->ClearScreen();
    UpdateText_try(canvas);
}

// The last pixel row of the text area. For m_wYOrigin 10 and m_wHeight 200 it is 209. A text must
// be bound.
WORD CKTTextViewDataMng::Bottom() const {
    return static_cast<WORD>(m_pText->m_wHeight + m_pText->m_wYOrigin - 1);
}

// ---- the full redraw ----

void CKTTextViewDataMng::InitCursor(TUpdateTextInfoVDM* p) {
    // Copies the per-text settings into a walk cursor. These are the dictionary's marked codes
    // (null without a dictionary, which Listed treats as an empty list), the font display, the
    // body font size as the base style, and the file number and encoding. Position, node and style
    // are left to the caller.
    p->markedCodes = m_pDictionary ? m_pDictionary->GetQinziCodeStr() : nullptr;
    p->fontDisplay = m_pFontDisplay;
    p->style = m_pText->m_dwBodyFontSize;
    p->fileNo = m_wFileNo;
    p->unicode = m_dwUnicode;
}

int CKTTextViewDataMng::UpdateText(CCanvas* canvas) {
    return KTSoftGuard(m_pProject, 0, [&] { return UpdateText_try(canvas); });
}

// Draws the shown lines from the top. It starts at the first title node, or at the first body node
// when there is no title. It stops at lastShown, at the end of the list, or after m_wScreenLines
// lines. Returns -1 when nothing is bound, when there is no node manager, or when the first node
// does not begin a screen line.
int CKTTextViewDataMng::UpdateText_try(CCanvas* canvas) {
    if (!m_pText || !canvas)
        return -1;
    const CGlyphRun run;
    CKTNodeMng* mng = m_pText->GetNodeMng();
    if (!mng)
        return -1;
    TUpdateTextInfoVDM info;
    InitCursor(&info);
    info.head = mng->m_pTitleFirst ? mng->m_pTitleFirst : mng->m_pScrFirst;
    // The walk ends at the last body node, or at the title's last node when there is none. When
    // there are no body lines, the title's last node ends it even if a screen-last node exists.
    tagTextDataNode* lastShown = mng->m_pScrLast ? mng->m_pScrLast : mng->m_pTitleLast;
    if (m_pText->m_wBodyLines == 0 && mng->m_pTitleLast)
        lastShown = mng->m_pTitleLast;
    if (info.head == nullptr || !(info.head->wLinkFlag & TD_LNK_SCR_BEGIN))
        return -1;
    const WORD xOrigin = m_pText->m_wXOrigin;
    const WORD lineHeight = m_pText->m_wLineHeight;
    tagTextDataNode* node = info.head;
    // Each line starts at the text's x origin plus the node's own x offset. y starts at m_wYOrigin
    // and grows by m_wLineHeight per line.
    info.x = static_cast<WORD>(xOrigin + node->wX);
    info.y = m_pText->m_wYOrigin;
    info.nodeStyle = node->dwFontStyle;
    canvas->SetCurrColor(GetReferColor(node->wReferType));
    // Holds the pictures of the current group of lines. It is cleared after a picture line, and by
    // WalkText after text on a line's last node.
    TPicInfoVDM table;
    const int capacity = m_pText->m_wScreenLines;
    for (int line = 0; line < capacity && node; ++line) {
        canvas->MoveCursorTo(static_cast<short>(info.x), static_cast<short>(info.y));
        if (node->wAppendFlag & TD_APP_PICTURE) {
            DrawPictureLine(canvas, node, info.y);
            table.Clear();
            // A picture record is no text to walk; nodes placed behind it that begin no screen
            // line (an empty tag line) share its line and draw nothing, as on a line scroll.
            while (node != lastShown && node->pNext && !(node->pNext->wLinkFlag & TD_LNK_SCR_BEGIN))
                node = node->pNext;
        } else {
            // lineStart 1 lets SkipSpaceChar drop leading spaces. A node flagged TD_APP_SETPOS
            // keeps its leading spaces.
            info.lineStart = (node->wAppendFlag & TD_APP_SETPOS) ? 0 : 1;
            for (;;) {
                // Walks the nodes of one screen line. Each node goes to the address, URL or normal
                // walker by its link flags, until a node ends the screen line or has no successor.
                info.BeginNode(node);
                if (node->wLinkFlag & TD_LNK_ADDRESS)
                    DrawAddrText(canvas, &info);
                else if (node->wLinkFlag & TD_LNK_URL)
                    DrawUrlText(canvas, &info);
                else
                    DrawNormalText(canvas, &info, &table, 1);
                // Reaching lastShown ends the whole redraw, even in the middle of a screen line.
                if (node == lastShown)
                    return 0;
                if ((node->wLinkFlag & TD_LNK_SCR_END) || !node->pNext)
                    break;
                node = node->pNext;
                // The style is reset only at the first body node or at a tag start. Other nodes
                // inherit whatever nodeStyle the previous walk left, so style codes carry across
                // nodes. The pen changes only for nodes with a refer type; type 0 keeps the
                // current colour.
                if (node == mng->m_pScrFirst || (node->wLinkFlag & TD_LNK_TAG_BEGIN))
                    info.nodeStyle = node->dwFontStyle;
                if (node->wReferType != 0)
                    canvas->SetCurrColor(GetReferColor(node->wReferType));
            }
        }
        // Ends the redraw after the last shown node, or when the list runs out after a screen
        // line.
        if (node == lastShown || !node->pNext)
            return 0;
        node = node->pNext;
        info.x = static_cast<WORD>(xOrigin + node->wX);
        info.y = static_cast<WORD>(info.y + lineHeight);
        if (node == mng->m_pScrFirst || (node->wLinkFlag & TD_LNK_TAG_BEGIN))
            info.nodeStyle = node->dwFontStyle;
        if (node->wReferType != 0)
            canvas->SetCurrColor(GetReferColor(node->wReferType));
    }
    return 0;
}

// ---- colours and characters ----

COLORREF CKTTextViewDataMng::GetReferColor(WORD type) {
    // Maps a refer type to a palette entry: jumps and URLs to 2, examples to 3, explanations to 4,
    // and anything else, including 0, to 1. So GetReferColor(0) restores the default text colour.
    // Without a project the result is 0.
    if (!m_pProject)
        return 0;
    switch (type) {
    case REFER_JUMP:
    case REFER_URL:
        return m_pProject->GetColor(2);
    case REFER_EXAMPLE:
        return m_pProject->GetColor(3);
    case REFER_EXPLAIN:
        return m_pProject->GetColor(4);
    default:
        return m_pProject->GetColor(1);
    }
}

// Returns 1 when the code is in the dictionary's example-code list, and 0 when there is no
// dictionary or no list.
int CKTTextViewDataMng::IsExampleIcon(WORD code) {
    return m_pDictionary && Listed(m_pDictionary->GetExampleCodeStr(), code) ? 1 : 0;
}

// Draws one glyph and returns its advance, which the walks add to x. Marked codes always draw in
// palette entry 8, even on pass 0. Otherwise pass 1 draws normally, while pass 0, the background
// pass of WalkText, calls CharMaskOutput with the current background colour.
int CKTTextViewDataMng::CharOutputEx(CCanvas* canvas, WORD code, DWORD style, WORD fileNo,
                                     const WCHAR* marked, int pass) {
    if (Listed(marked, code))
        return canvas->CharOutput(code, style, fileNo, m_pProject ? m_pProject->GetColor(8) : 0, 1);
    if (pass)
        return canvas->CharOutput(code, style, fileNo, 1);
    return canvas->CharMaskOutput(code, style, fileNo, canvas->GetBkColor());
}

// Handles the control code at p by setting the pen or background colour. It returns a pointer to
// the last code it consumed, and the caller steps one past that. Most colour changes apply only
// when pass is nonzero and a project exists. A code it does not handle returns p unchanged,
// consuming just itself.
WORD* CKTTextViewDataMng::SetTextColor(CCanvas* canvas, WORD* p, DWORD unicode, int pass) {
    const WORD code = *p;
    auto colour = [&](DWORD n) {
        if (pass && m_pProject)
            canvas->SetCurrColor(m_pProject->GetColor(n));
    };
    // Consumes up to n codes in all, never past the terminating 0.
    auto consume = [&](int n) {
        // For a start code followed by x, x, 0, consume(9) returns p + 2: it stops before the 0.
        // With nine nonzero codes it returns p + 8.
        WORD* q = p;
        for (int i = 1; i < n && q[1]; ++i)
            ++q;
        return q;
    };
    // URL markers are recognised here only in their display form. The URL start sets entry 2 even
    // on pass 0 and consumes the nine-code record.
    if (!unicode && code == CC_URL_BGN) {
        if (m_pProject)
            canvas->SetCurrColor(m_pProject->GetColor(2));
        return consume(9);
    }
    if (!unicode && code == CC_URL_END) {
        colour(1);
        return p;
    }
    if (code == Code(CC_SOUND_BGN, unicode)) {
        colour(5);
        return consume(9);
    }
    // Both end codes restore entry 1. The colour end also resets the background to entry 0, and
    // that reset happens on either pass.
    if (code == Code(CC_SOUND_END, unicode) || code == Code(CC_COLOR_END, unicode)) {
        colour(1);
        if (code == Code(CC_COLOR_END, unicode) && m_pProject)
            canvas->SetBkColor(m_pProject->GetColor(0));
        return p;
    }
    if (code == Code(CC_JUMP_BGN, unicode)) {
        colour(2);
        return p;
    }
    // The example-head start picks entry 3 when the following code is in the example list, and
    // entry 4 otherwise. A 0 after it also gives 4.
    if (code == Code(CC_EXHEAD_BGN, unicode)) {
        colour(p[1] && IsExampleIcon(p[1]) ? 3 : 4);
        return p;
    }
    // A mark of length 0 consumes only its start code and changes nothing. On pass 0 the pen saved
    // before ApplyColorMark is put back. On pass 1 a display-form value is a palette index, while
    // a Unicode value is used as the colour itself. Returning p + len - 1 makes the caller skip
    // the whole mark: for len 4 it returns p + 3.
    if (code == Code(CC_COLOR_BGN, unicode)) {
        const DWORD len = GetColorMarkLen(p, static_cast<int>(unicode));
        if (len == 0)
            return p;
        const COLORREF old = canvas->GetCurrColor();
        const int value = ApplyColorMark(canvas, p, static_cast<int>(unicode));
        if (!pass)
            canvas->SetCurrColor(old);
        else if (!unicode && m_pProject)
            canvas->SetCurrColor(m_pProject->GetColor(static_cast<DWORD>(value)));
        else
            canvas->SetCurrColor(static_cast<COLORREF>(value));
        return p + len - 1;
    }
    return p;
}

// Returns 1 when the space at p takes no room. That is any space at a line start, or a space after
// which the node holds nothing more, when the node ends its screen line. A non-space always
// returns 0.
int CKTTextViewDataMng::SkipSpaceChar(const WORD* p, DWORD unicode, WORD lineStart, WORD link) {
    if (!IsSpace(*p, unicode))
        return 0;
    if (lineStart)
        return 1;
    const int nothingAfter = unicode ? CKTCtrlCodeText::UCNoPostChar(p)
                                     : CKTCtrlCodeText::NoPostChar(p);
    return nothingAfter && (link & TD_LNK_SCR_END) ? 1 : 0;
}

// Matches a picture record that ends the node's text: the start code, four nonzero codes p[1] to
// p[4], then p[5] == 0. WalkText stops at such a record without drawing it.
int CKTTextViewDataMng::IsJumpBmpNode(const WORD* p) {
    if (p[0] != CC_PIC_BGN)
        return 0;
    for (int i = 1; i < 5; ++i)
        if (p[i] == 0)
            return 0;
    return p[5] == 0 ? 1 : 0;
}

// The same test with the Unicode form of the picture start code.
int CKTTextViewDataMng::IsUC_JumpBmpNode(const WORD* p) {
    if (p[0] != KTUnicodeCtrlCode(CC_PIC_BGN))
        return 0;
    for (int i = 1; i < 5; ++i)
        if (p[i] == 0)
            return 0;
    return p[5] == 0 ? 1 : 0;
}

// ---- the drawing walks ----

void CKTTextViewDataMng::DrawNormalText(CCanvas* canvas, TUpdateTextInfoVDM* p,
                                        TPicInfoVDM* table, int pass) {
    // Walks with the line's picture table, or with an empty local one when none is given, from the
    // text's own x origin. DrawNormalText2 passes no table, so its pictures draw in mode 1, the
    // band of the current line only.
    TPicInfoVDM none;
    WalkText(canvas, p, table ? table : &none, static_cast<WORD>(m_pText->m_wXOrigin), pass);
}

void CKTTextViewDataMng::DrawNormalText2(CCanvas* canvas, TUpdateTextInfoVDM* p, WORD originX,
                                         int pass) {
    WalkText(canvas, p, nullptr, originX, pass);
}

// Walks the node from p->cur, drawing glyphs and applying control codes. It stops at a 0, at the
// node's end, at a trailing picture record, or after the code at last. Pass 1 draws the text; pass
// 0 is the background pass for colour spans.
void CKTTextViewDataMng::WalkText(CCanvas* canvas, TUpdateTextInfoVDM* p, TPicInfoVDM* table,
                                  WORD originX, int pass) {
    const DWORD u = p->unicode;
    if (pass == 1 && p->HasColorMark()) {
        // The cell backgrounds of the colour spans first, so that no glyph is overdrawn by a
        // neighbour's background. The glyphs then start where the backgrounds started: the
        // pen, which an in-line picture earlier on the line moved past itself (the walk's own
        // x does not follow a picture).
        TUpdateTextInfoVDM copy = *p;
        TPicInfoVDM tableCopy = table ? *table : TPicInfoVDM{};
        const COLORREF colour = canvas->GetCurrColor();
        const COLORREF back = canvas->GetBkColor();
        const DWORD pen = canvas->GetCursorPoint();
        WalkText(canvas, &copy, table ? &tableCopy : nullptr, originX, 0);
        canvas->SetCurrColor(colour);
        canvas->SetBkColor(back);
        // The cursor point holds x in its low 16 bits and y in its high 16 bits.
        canvas->MoveCursorTo(static_cast<short>(pen & 0xFFFF), static_cast<short>(pen >> 16));
    }
    const WORD link = p->head->wLinkFlag;
    WORD* const end = p->head->wCodes + KT_NODE_MAX_CODES;
    while (p->cur < end && *p->cur) {
        WORD* code = p->cur;
        // The trailing picture record ends the walk without advancing cur.
        if (u ? IsUC_JumpBmpNode(code) : IsJumpBmpNode(code))
            break;
        if (*code == Code(CC_PIC_BGN, u)) {
            // The full redraw draws a picture once on its first line (mode 0); a line scroll
            // draws the band of this line only (mode 1).
            if (pass)
                InlinePicture(canvas, p, code, table, originX, table ? 0 : 1);
            else
                p->cur = code + 6 <= end ? code + 6 : end;
            continue;
        }
        // A code taken by ProcessFontStyleBoth updates nodeStyle and then goes to SetTextColor,
        // whose result is the last code consumed. Any other code is drawn unless SkipSpaceChar
        // drops it, and x grows by the glyph's advance.
        if (p->fontDisplay && p->fontDisplay->ProcessFontStyleBoth(p->fileNo, *code, &p->nodeStyle)) {
            code = SetTextColor(canvas, code, u, pass);
        } else if (!SkipSpaceChar(code, u, p->lineStart, link)) {
            p->x = static_cast<WORD>(p->x + CharOutputEx(canvas, *code, p->style | p->nodeStyle,
                                                         p->fileNo, p->markedCodes, pass));
            p->lineStart = 0;
        }
        // wasLast uses the code after SetTextColor, so a control sequence that consumed past last
        // still ends the walk.
        const bool wasLast = p->last && code >= p->last;
        p->cur = code + 1;
        // Text on a line's last node ends the group of lines a picture may span.
        if ((link & TD_LNK_SCR_END) && table)
            table->Clear();
        if (wasLast)
            break;
    }
}

// Steps over the address digits that follow the end code at p - 1. KTAddressLength gets the end
// code itself, the total digit count and the encoding.
WORD* CKTTextViewDataMng::SkipJumpAndDictID(WORD* p, WORD digits, DWORD unicode) {
    // A multi-jump list carries its own addresses: no address digits follow its end code.
    return p + KTAddressLength(p - 1, digits, static_cast<int>(unicode));
}

// Walks an address node. Jump ends and example-head ends reset the pen to entry 1 and skip the
// hidden address after them. digits is the entry-number width plus the line-offset width, for
// example 4 + 2 = 6. It always draws on pass 1 and handles no pictures.
void CKTTextViewDataMng::DrawAddrText(CCanvas* canvas, TUpdateTextInfoVDM* p) {
    const DWORD u = p->unicode;
    const WORD digits = static_cast<WORD>(m_pText->m_bEntryNoWidth + m_pText->m_bLineOffsetWidth);
    const WORD link = p->head->wLinkFlag;
    WORD* const end = p->head->wCodes + KT_NODE_MAX_CODES;
    while (p->cur < end && *p->cur) {
        WORD* code = p->cur;
        if (*code == Code(CC_JUMP_END, u) || *code == Code(CC_EXHEAD_END, u)) {
            if (m_pProject)
                canvas->SetCurrColor(m_pProject->GetColor(1));
            p->cur = SkipJumpAndDictID(code + 1, digits, u);
            continue;
        }
        if (p->fontDisplay && p->fontDisplay->ProcessFontStyleBoth(p->fileNo, *code, &p->nodeStyle)) {
            code = SetTextColor(canvas, code, u, 1);
        } else if (!SkipSpaceChar(code, u, p->lineStart, link)) {
            p->x = static_cast<WORD>(p->x + CharOutputEx(canvas, *code, p->style | p->nodeStyle,
                                                         p->fileNo, p->markedCodes, 1));
            p->lineStart = 0;
        }
        const bool wasLast = p->last && code >= p->last;
        p->cur = code + 1;
        if (wasLast)
            break;
    }
}

void CKTTextViewDataMng::DrawUrlText(CCanvas* canvas, TUpdateTextInfoVDM* p) {
    // URL text keeps the display-code forms in every dictionary.
    const WORD link = p->head->wLinkFlag;
    WORD* const end = p->head->wCodes + KT_NODE_MAX_CODES;
    while (p->cur < end && *p->cur) {
        WORD* code = p->cur;
        if (*code == CC_URL_BGN) {
            if (m_pProject)
                canvas->SetCurrColor(m_pProject->GetColor(2));
            int skip = 0;
            // Skips the URL start code and at most eight more codes, stopping at a 0. For the
            // start code followed by a, b, 0, skip is 3, cur lands on the 0, and the loop ends.
            while (skip < 9 && code[skip])
                ++skip;
            p->cur = code + skip;
            continue;
        }
        if (*code == CC_COLOR_BGN || *code == CC_COLOR_END) {
            // A web-address line may be coloured: the mark's colour, its digits not drawn.
            p->cur = SetTextColor(canvas, code, 0, 1) + 1;
            continue;
        }
        // The URL end restores entry 1 and draws nothing. Style codes go through the static
        // ProcessFontStyle, which takes no file number.
        if (*code == CC_URL_END) {
            if (m_pProject)
                canvas->SetCurrColor(m_pProject->GetColor(1));
        } else if (CFontDisplay::ProcessFontStyle(*code, &p->nodeStyle)) {
            // a style code: only the style changes
        } else if (*code == kDispSpace &&
                   (p->lineStart || (CKTCtrlCodeText::NoPostChar(code) && (link & TD_LNK_SCR_END)))) {
            // a leading or trailing space takes no room
        } else {
            p->x = static_cast<WORD>(
                p->x + canvas->CharOutput(*code, p->style | p->nodeStyle, p->fileNo, 1));
            p->lineStart = 0;
        }
        const bool wasLast = p->last && code >= p->last;
        p->cur = code + 1;
        if (wasLast)
            break;
    }
}

// ---- scrolling ----

tagTextDataNode* CKTTextViewDataMng::DrawScrollLine(CCanvas* canvas, TUpdateTextInfoVDM* p,
                                                    WORD originX) {
    // Draws one screen line from p->head for a line repaint or scroll, dispatching nodes as
    // UpdateText_try does. The style resets only at a tag start. It stops at a screen-line end, at
    // m_pScrLast or at the list's end, and returns the last node drawn.
    CKTNodeMng* mng = m_pText->GetNodeMng();
    tagTextDataNode* node = p->head;
    p->lineStart = (node->wAppendFlag & TD_APP_SETPOS) ? 0 : 1;
    for (;;) {
        p->BeginNode(node);
        if (node->wLinkFlag & TD_LNK_ADDRESS)
            DrawAddrText(canvas, p);
        else if (node->wLinkFlag & TD_LNK_URL)
            DrawUrlText(canvas, p);
        else
            DrawNormalText2(canvas, p, originX, 1);
        if ((node->wLinkFlag & TD_LNK_SCR_END) || node == mng->m_pScrLast || !node->pNext)
            return node;
        node = node->pNext;
        if (node->wLinkFlag & TD_LNK_TAG_BEGIN)
            p->nodeStyle = node->dwFontStyle;
        if (node->wReferType != 0)
            canvas->SetCurrColor(GetReferColor(node->wReferType));
    }
}

// Redraws the picture bands of one line. It walks from first to the screen-line end or m_pScrLast,
// and walks the codes of each TD_APP_BAND node without a table, so each picture draws only its
// band at row y.
void CKTTextViewDataMng::DrawLineBands(CCanvas* canvas, tagTextDataNode* first, int y) {
    CKTNodeMng* mng = m_pText->GetNodeMng();
    TUpdateTextInfoVDM info;
    InitCursor(&info);
    info.y = static_cast<WORD>(y);
    for (tagTextDataNode* node = first; node; node = node->pNext) {
        if (node->wAppendFlag & TD_APP_BAND) {
            // A band node holds only picture records: the text walk draws their bands.
            info.head = node;
            info.cur = node->wCodes;
            info.last = nullptr;
            DrawNormalText2(canvas, &info, m_pText->m_wXOrigin, 1);
        }
        if ((node->wLinkFlag & TD_LNK_SCR_END) || node == mng->m_pScrLast)
            break;
    }
}

// Sets up a cursor for one line: the settings from InitCursor, a position at the origin plus the
// node's offset, the node's style, the pen colour of its refer type, and the canvas pen moved
// there. DrawScrollLine relies on all of this.
void CKTTextViewDataMng::BeginLine(CCanvas* canvas, TUpdateTextInfoVDM* p, tagTextDataNode* node,
                                   int y) {
    InitCursor(p);
    p->head = node;
    p->x = static_cast<WORD>(m_pText->m_wXOrigin + node->wX);
    p->y = static_cast<WORD>(y);
    p->nodeStyle = node->dwFontStyle;
    canvas->SetCurrColor(GetReferColor(node->wReferType));
    canvas->MoveCursorTo(static_cast<short>(p->x), static_cast<short>(p->y));
}

void CKTTextViewDataMng::RedrawScreenLine(CCanvas* canvas, WORD line) {
    if (!m_pText || !canvas || !m_pText->GetNodeMng() || line >= KT_MAX_SCREEN_LINES ||
        line >= m_pText->m_wTitleLines + m_pText->m_wBodyLines)
        return;
    tagTextDataNode* node = m_pText->GetNodeMng()->m_pScrLine[line];
    if (!node || (node->wAppendFlag & TD_APP_PICTURE))
        return;
    const int L = m_pText->m_wLineHeight;
    const int left = m_pText->m_wXOrigin;
    const int y = m_pText->m_wYOrigin + line * L;
    const COLORREF back = m_pProject ? m_pProject->GetColor(0) : canvas->GetBkColor();
    canvas->FillRect(RECT{0, y, canvas->GetCanvasWidth(), y + L}, back);
    canvas->SetBkColor(back);
    TUpdateTextInfoVDM info;
    BeginLine(canvas, &info, node, y);
    DrawScrollLine(canvas, &info, static_cast<WORD>(left));
    canvas->SetBkColor(back);
    canvas->SetCurrColor(GetReferColor(0));
}

int CKTTextViewDataMng::TextScrollUp(CCanvas* canvas) {
    return KTSoftGuard(m_pProject, 0, [&] { return TextScrollUp_try(canvas); });
}

// Moves the text up one line. LineDown runs over a window of capacity - title body lines; a
// nonzero result, or no room for a body, returns -1 before anything is drawn. Title rows stay
// fixed. With top 10, title 1, capacity 10 and L 20, ScrollV gets 50, 210 and -20, so each body
// line replaces the one above it.
int CKTTextViewDataMng::TextScrollUp_try(CCanvas* canvas) {
    if (!m_pText || !canvas)
        return -1;
    const WORD title = m_pText->m_wTitleLines;
    const WORD capacity = m_pText->m_wScreenLines;
    if (capacity <= title || m_pText->LineDown(static_cast<WORD>(capacity - title)) != 0)
        return -1;
    CKTNodeMng* mng = m_pText->GetNodeMng();
    const int L = m_pText->m_wLineHeight;
    const int top = m_pText->m_wYOrigin, left = m_pText->m_wXOrigin;
    canvas->ScrollV(static_cast<short>(top + (title + 1) * L), static_cast<short>(top + capacity * L),
                    static_cast<short>(-L), 1);
    const COLORREF back = m_pProject ? m_pProject->GetColor(0) : canvas->GetBkColor();
    // With a single body line, that one row is cleared across the text width.
    if (m_pText->m_wBodyLines == 1)
        canvas->FillRect(RECT{left, top + title * L, left + m_pText->m_wWidth, top + (title + 1) * L},
                         back);
    // The line is drawn where the window's last line lies: the first lines of the window are
    // the title head, the rest the body lines shown (the screen table holds each one's first
    // node).
    const int last = title + m_pText->m_wBodyLines - 1;
    tagTextDataNode* node = m_pText->m_wBodyLines ? mng->m_pScrLine[last] : nullptr;
    if (!node)
        return 0;
    const int lineY = last * L + top;
    // The line before it, when it is a body line.
    tagTextDataNode* prev = m_pText->m_wBodyLines > 1 ? mng->m_pScrLine[last - 1] : nullptr;
    // The window's last line is cut when capacity * L + top exceeds m_wHeight + 1. With top 10,
    // capacity 10 and L 20, that holds for any height below 209.
    if (prev && capacity * L + top > m_pText->m_wHeight + 1) {
        // The window's last line was cut in the gap under its glyphs, and the rows cut off
        // (never drawn) have just moved up to the bottom of the line before the new last one:
        // they are cleared and the picture bands of that line, which reach into its gap, are
        // drawn again.
        canvas->FillRect(RECT{0, Bottom() + 1 - L, canvas->GetCanvasWidth(), lineY}, back);
        if (!(prev->wAppendFlag & TD_APP_PICTURE))
            DrawLineBands(canvas, prev, lineY - L);
    }
    // The new last line's row is cleared across the whole canvas before it is drawn.
    canvas->FillRect(RECT{0, lineY, canvas->GetCanvasWidth(), lineY + L}, back);
    TUpdateTextInfoVDM info;
    BeginLine(canvas, &info, node, lineY);
    // A picture line before the new line is drawn again (its band reaches the line's end).
    if (prev && (prev->wAppendFlag & TD_APP_PICTURE))
        DrawPictureLine(canvas, prev, static_cast<WORD>(lineY - L));
    if (node->wAppendFlag & TD_APP_PICTURE)
        DrawPictureLine(canvas, node, static_cast<WORD>(lineY));
    else
        DrawScrollLine(canvas, &info, static_cast<WORD>(left));
    // Clears the rows between the last shown line and Bottom(), where the text ends above the
    // window's bottom.
    const int below = (title + m_pText->m_wBodyLines) * L + top;
    if (below <= Bottom())
        canvas->FillRect(RECT{0, below, canvas->GetCanvasWidth(), Bottom() + 1}, back);
    // The selection is told of the scroll only after the new line is drawn.
    if (m_pPickMng)
        m_pPickMng->PKOnLineDown(canvas);
    return 0;
}

int CKTTextViewDataMng::TextScrollDn(CCanvas* canvas) {
    return KTSoftGuard(m_pProject, 0, [&] { return TextScrollDn_try(canvas); });
}

// Moves the text down one line. After LineUp, the band from the first body row to the
// second-to-last row moves down by L. The first body row is then cleared and the new first body
// node, m_pScrFirst, is drawn there. It returns -1 under the same conditions as TextScrollUp_try.
int CKTTextViewDataMng::TextScrollDn_try(CCanvas* canvas) {
    if (!m_pText || !canvas)
        return -1;
    const WORD title = m_pText->m_wTitleLines;
    const WORD capacity = m_pText->m_wScreenLines;
    if (capacity <= title || m_pText->LineUp(static_cast<WORD>(capacity - title)) != 0)
        return -1;
    CKTNodeMng* mng = m_pText->GetNodeMng();
    const int L = m_pText->m_wLineHeight;
    const int top = m_pText->m_wYOrigin, left = m_pText->m_wXOrigin;
    canvas->ScrollV(static_cast<short>(top + title * L),
                    static_cast<short>(top + (capacity - 1) * L), static_cast<short>(L), 1);
    const COLORREF back = m_pProject ? m_pProject->GetColor(0) : canvas->GetBkColor();
    const int y = title * L + top;
    canvas->FillRect(RECT{0, y, canvas->GetCanvasWidth(), y + L}, back);
    tagTextDataNode* node = mng->m_pScrFirst;
    if (!node)
        return 0;
    TUpdateTextInfoVDM info;
    BeginLine(canvas, &info, node, y);
    if (node->wAppendFlag & TD_APP_PICTURE)
        DrawPictureLine(canvas, node, static_cast<WORD>(y));
    else
        DrawScrollLine(canvas, &info, static_cast<WORD>(left));
    // The strip under the last shown line (a line that moved off the window's bottom).
    const int below = (title + m_pText->m_wBodyLines) * L + top;
    if (below <= Bottom())
        canvas->FillRect(RECT{0, below, canvas->GetCanvasWidth(), Bottom() + 1}, back);
    if (m_pPickMng)
        m_pPickMng->PKOnLineUp(canvas);
    return 0;
}

// A page moves by the body line count, screen lines minus title lines. The whole window is
// redrawn, then the selection is told.
int CKTTextViewDataMng::TextScrollPageUp(CCanvas* canvas) {
    return KTSoftGuard(m_pProject, 0, [&] {
        if (!m_pText || !canvas ||
            m_pText->PageUp(static_cast<WORD>(m_pText->m_wScreenLines - m_pText->m_wTitleLines)) != 0)
            return -1;
        Redraw(canvas);
        if (m_pPickMng)
            m_pPickMng->PKOnPageUp(canvas);
        return 0;
    });
}

// Pages forward by the body line count, then redraws the whole window as TextScrollPageUp does.
int CKTTextViewDataMng::TextScrollPageDown(CCanvas* canvas) {
    return KTSoftGuard(m_pProject, 0, [&] {
        if (!m_pText || !canvas ||
            m_pText->PageDown(static_cast<WORD>(m_pText->m_wScreenLines - m_pText->m_wTitleLines)) != 0)
            return -1;
        Redraw(canvas);
        if (m_pPickMng)
            m_pPickMng->PKOnPageUp(canvas);
        return 0;
    });
}

int CKTTextViewDataMng::TextFontSwitch(CCanvas* canvas) {
    return KTSoftGuard(m_pProject, 0, [&] {
        if (!m_pText || !canvas)
            return -1;
        // The switch lays the text out again from freed nodes; a failed read or node
        // allocation must not leave the selection pointing into them.
        if (m_pPickMng)
            m_pPickMng->ClearInvert(nullptr);
        // On failure the selection stays cleared and -1 is returned. On success it is bound to the
        // new nodes after the redraw.
        if (m_pText->FontSwitch() != 0)
            return -1;
        Redraw(canvas);
        if (m_pPickMng)
            m_pPickMng->InitPickMng(m_pText->m_wDictID, m_pText);
        return 0;
    });
}

// ---- the mouse and the relays ----

int CKTTextViewDataMng::TextLBDown(CCanvas* canvas, DWORD point) {
    // Returns the manager's result, or 0 without a manager.
    return KTSoftGuard(m_pProject, 0, [&] {
        return m_pPickMng ? m_pPickMng->PKOnLButtonDown(canvas, point) : 0;
    });
}

int CKTTextViewDataMng::TextLBUp(CCanvas* canvas, DWORD point) {
    return KTSoftGuard(m_pProject, 0, [&] {
        if (m_pPickMng)
            m_pPickMng->PKOnLButtonUp(canvas, point);
        return 0;
    });
}

int CKTTextViewDataMng::TextSelectWord(CCanvas* canvas, DWORD point) {
    return KTSoftGuard(m_pProject, 0,
                       [&] { return m_pPickMng ? m_pPickMng->PKSelectWord(canvas, point) : 0; });
}

// While dragging outside the title, the point's y (high 16 bits) decides the scroll. At or above
// the body top the text scrolls down; at or below the glyph bottom of the last body line it
// scrolls up. With title 1, body 9, L 20 and a 16-pixel font, that bottom is 9 * 20 + 16 = 196.
// The _try forms are used because this already runs inside KTSoftGuard.
int CKTTextViewDataMng::TextLBDrag(CCanvas* canvas, DWORD point) {
    return KTSoftGuard(m_pProject, 0, [&] {
        if (!m_pPickMng || !m_pText)
            return 0;
        if (!m_pPickMng->IsInvertTitle() && m_pPickMng->IsNeedScroll(point)) {
            const int y = static_cast<int>(point >> 16);
            const int L = m_pText->m_wLineHeight;
            const int bodyTop = m_pText->m_wTitleLines * L + m_pText->m_wYOrigin;
            const int glyphBottom = (m_pText->m_wTitleLines + m_pText->m_wBodyLines - 1) * L +
                                    CFontDisplay::GetFontHigh(m_pText->m_dwBodyFontSize);
            if (y <= bodyTop)
                TextScrollDn_try(canvas);
            else if (y >= glyphBottom)
                TextScrollUp_try(canvas);
        }
        m_pPickMng->PKOnLButtonDrag(canvas, point);
        return 0;
    });
}

// Returns the selected string, or null without a manager or on the guard's fallback.
WORD* CKTTextViewDataMng::TextGetPKStr() {
    return KTSoftGuard(m_pProject, static_cast<WORD*>(nullptr),
                       [&] { return m_pPickMng ? m_pPickMng->PKGetInvertStr() : nullptr; });
}

// Leaves the three outputs untouched when no text is bound.
void CKTTextViewDataMng::GetCurrTextInfo(int* total, int* first, int* head) {
    KTSoftGuard(m_pProject, 0, [&] {
        if (m_pText)
            m_pText->GetCurrTextInfo(total, first, head);
        return 0;
    });
}

// A point inside the highlighted selection is not a refer area. Otherwise the packed point is
// split into x (low 16 bits) and y (high 16 bits) for the text.
int CKTTextViewDataMng::IsReferArea(DWORD point) {
    return KTSoftGuard(m_pProject, 0, [&] {
        if (!m_pText || (m_pPickMng && m_pPickMng->IsInvertArea(point)))
            return 0;
        return m_pText->IsReferArea(tagPoint{static_cast<WORD>(point & 0xFFFF),
                                             static_cast<WORD>(point >> 16)});
    });
}

int CKTTextViewDataMng::IsInvertArea(DWORD point) {
    return KTSoftGuard(m_pProject, 0,
                       [&] { return m_pPickMng ? m_pPickMng->IsInvertArea(point) : 0; });
}

WORD CKTTextViewDataMng::GetInvertFlag() {
    return KTSoftGuard(m_pProject, static_cast<WORD>(0),
                       [&] { return m_pPickMng ? m_pPickMng->GetInvertFlag() : WORD{0}; });
}

void CKTTextViewDataMng::ClearInvert(CCanvas* canvas) {
    KTSoftGuard(m_pProject, 0, [&] {
        if (m_pPickMng)
            m_pPickMng->ClearInvert(canvas);
        return 0;
    });
}

void CKTTextViewDataMng::DispInvert(CCanvas* canvas) {
    KTSoftGuard(m_pProject, 0, [&] {
        if (m_pPickMng)
            m_pPickMng->DispInvert(canvas, 1);
        return 0;
    });
}

// Not guarded, unlike the other relays. Returns 0 without a manager.
WORD CKTTextViewDataMng::SetNoPick() {
    return m_pPickMng ? m_pPickMng->SetNoPick() : 0;
}

// Returns 0 when no text is bound. The point is split as in IsReferArea.
BYTE CKTTextViewDataMng::GetReferInfo(DWORD point, TKTReferInfo* info) {
    return KTSoftGuard(m_pProject, static_cast<BYTE>(0), [&] {
        return m_pText ? m_pText->GetReferInfo(tagPoint{static_cast<WORD>(point & 0xFFFF),
                                                         static_cast<WORD>(point >> 16)},
                                                info)
                       : BYTE{0};
    });
}

BYTE CKTTextViewDataMng::IsExistIdiom(tagEntryInfo* entry) {
    return m_pText ? m_pText->IsExistIdiom(entry) : 0;
}

// Returns 0 when no text is bound.
int CKTTextViewDataMng::GetScreenCode(int x, int y, WORD* codes, WORD* sjis) {
    return m_pText ? m_pText->GetScreenCode(x, y, codes, sjis) : 0;
}

// Returns -1 when no text is bound, and -1 is also the guard's fallback.
int CKTTextViewDataMng::GetURLString(tagEntryInfo* entry, WORD* out) {
    return KTSoftGuard(m_pProject, -1,
                       [&] { return m_pText ? m_pText->GetURLString(entry, out) : -1; });
}
