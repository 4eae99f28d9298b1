// The selection manager of one text window (CKTPickMng): the mouse picks a run of characters
// of the laid-out entry text (in the title-head lines or in the body lines, never across
// both), the run is shown inverted on the window's canvas, and the selected characters become
// the UTF-16 text the program copies. The text view model owns one, relays the mouse and the
// scrolls to it, and redraws a screen line in normal colours for it when a line leaves the
// selection (so that cleared text has exactly the view's pixels).
//
// A position in the laid-out text is a node, a pixel x and a code offset into the node:
// offset < 0xFFFF is that code (it belongs to the selection); 0xFFFF with x 0 lies before the
// node's first code; 0xFFFF with x > 0 lies after the last code of the node's screen line.
#pragma once

#include "KTCommon/KTNodeMng.h"
#include "platform/types.h"

#include <functional>
#include <vector>

class CCanvas;
class CFontDisplay;
class CKTDictionary;
class CKTProject;
class CKTText;

struct TPickPos {
    tagTextDataNode* node = nullptr;
    WORD x = 0;
    WORD offset = 0xFFFF;
    bool operator==(const TPickPos& o) const {
        return node == o.node && x == o.x && offset == o.offset;
    }
};

class CKTPickMng {
public:
    explicit CKTPickMng(CKTProject* project);
    virtual ~CKTPickMng();
    // The manager owns the copied text; one manager per text view model, never copied.
    CKTPickMng(const CKTPickMng&) = delete;
    CKTPickMng& operator=(const CKTPickMng&) = delete;

    /// Redraws one screen line (index from the window's first line) in normal colours; the
    /// text view model sets it so that a cleared line gets the view's own pixels.
    using LineRedraw = std::function<void(CCanvas*, WORD line)>;
    void SetLineRedraw(LineRedraw redraw) { m_Redraw = std::move(redraw); }

    /// Binds the manager to the dictionary's text and drops any selection.
    void InitPickMng(WORD dictID, CKTText* text = nullptr);
    /// A press: 1 when the point lies inside the shown selection (kept), else 0 (the old
    /// selection is cleared and a new one anchored at the point).
    int PKOnLButtonDown(CCanvas* canvas, DWORD point);
    void PKOnLButtonUp(CCanvas* canvas, DWORD point);
    void PKOnLButtonDrag(CCanvas* canvas, DWORD point);
    /// A double click: the selection grows to the word under the point, as the entry layout's
    /// word splitter cuts the line (an English word or number without the signs around it, a
    /// run of kanji, hiragana or katakana). A selection that reaches beyond that word stays as
    /// it is. 1 when the word is selected now.
    int PKSelectWord(CCanvas* canvas, DWORD point);
    /// After the text scrolled one line forward / back: the selection on the new line.
    void PKOnLineDown(CCanvas* canvas);
    void PKOnLineUp(CCanvas* canvas);
    /// After a page scroll (either way): the visible part of the selection again.
    void PKOnPageUp(CCanvas* canvas);
    void PKOnPageDown(CCanvas* canvas) { PKOnPageUp(canvas); }
    /// The selected text (UTF-16, zero-ended, owned here), or null without a selection.
    WORD* PKGetInvertStr();
    int IsInvertArea(DWORD point) const;
    WORD GetInvertFlag() const { return static_cast<WORD>(m_InvertFlag); }
    int IsInvertTitle() const { return m_TitleFlag != 0; }
    CKTProject* GetProject() const { return m_pProject; }
    /// Whether a drag at the point needs the text to scroll (above or below the body lines).
    int IsNeedScroll(DWORD point) const;
    /// Takes the selection off the canvas (a null canvas: only forgets it).
    void ClearInvert(CCanvas* canvas);
    /// Draws the visible part of the selection inverted (pass 0: the cells only).
    void DispInvert(CCanvas* canvas, int pass);
    /// Ends picking without a release: the picking flag before.
    WORD SetNoPick() {
        const WORD old = m_Picking;
        m_Picking = 0;
        return old;
    }
    /// Characters in the selection (spaces and control codes do not count).
    DWORD GetWordCount() const { return m_WordCount; }
    const TPickPos& GetStart() const { return m_Start; }
    const TPickPos& GetEnd() const { return m_End; }

private:
    /// One character of a screen line as the text view draws it.
    struct TCell {
        tagTextDataNode* node;
        WORD offset;
        WORD x;
        WORD width;
        WORD code;
        DWORD style;
        bool trailing; // a trailing space of the line (drawn only while highlighted)
    };
    struct TLine {
        bool picture = false;
        tagTextDataNode* first = nullptr;
        tagTextDataNode* last = nullptr;
        WORD endX = 0; // the right end of the line's characters
        std::vector<TCell> cells;
        std::vector<TCell> beyond;   // trailing spaces past the usable width
        std::vector<TCell> pictures; // in-line pictures behind the line's first node (offset 0)
    };
    struct THit {
        TPickPos pos;
        WORD line = 0xFFFF;
        bool beyond = false;
    };

    THit AdjustPoint(DWORD point) const;
    /// Title-head (1) or body (0) selection for a press at the point.
    short AreaOfPoint(DWORD point) const;
    /// The codes [first, last] of the node that make the word around offset; false when the
    /// code there belongs to no word (a space, a sign, a control code).
    bool WordAround(tagTextDataNode* node, WORD offset, WORD* first, WORD* last) const;
    TLine LineCells(WORD line) const;
    /// Calls fn(offset, code) for each code of the node the view draws as a character.
    template <class F> void WalkNode(tagTextDataNode* node, DWORD* style, F&& fn) const;
    bool IsSpaceChar(WORD code, const tagTextDataNode* node) const;
    /// Whether position a lies before b in the text.
    bool Before(const TPickPos& a, const TPickPos& b) const;
    /// Whether the code at offset of node lies inside the selection.
    bool InRange(tagTextDataNode* node, WORD offset) const;
    void BuildInvert(const TPickPos& moving);
    /// Drops the shown flag when the selection holds no character cell.
    void CheckInvertRange();
    /// Calls code(node, offset, code) for each selected character code in text order and
    /// nodeEnd(node) after each node before the end node.
    template <class F, class G> void ForSelected(F&& code, G&& nodeEnd) const;
    DWORD CalcWord() const;
    void InvertOneLine(CCanvas* canvas, WORD line);
    void ClearOneLine(CCanvas* canvas, WORD line);
    /// The window line a position lies on; 0xFFFF when off screen (above: *side 1, below: 2).
    WORD GetLineByPos(const TPickPos& pos, int* side) const;
    /// The window lines from the selection's start to its end that are shown; false when none.
    bool SelectionLines(WORD* first, WORD* last) const;
    WORD AreaFirst() const;
    WORD AreaLast() const;
    tagTextDataNode* AreaLastNode() const;
    DWORD CatchStr();
    static const WCHAR* GetCardFullNamePatch(WORD dictID);
    void FreeStr();
    void ClearRecord();

    CKTProject* m_pProject;
    CFontDisplay* m_pFontDisplay = nullptr;
    CKTDictionary* m_pDictionary = nullptr;
    CKTText* m_pText = nullptr;
    WORD m_DictID = 0;
    WORD m_FileNo = 0;
    DWORD m_Unicode = 0;
    TPickPos m_Anchor;
    TPickPos m_Start;
    TPickPos m_End;
    TPickPos m_Moving;
    short m_Direction = -1;
    short m_InvertFlag = 0;
    short m_TitleFlag = 0;
    DWORD m_WordCount = 0;
    std::vector<WORD> m_Str; // the copied text with its terminator; empty until built
    WORD m_Picking = 0;
    LineRedraw m_Redraw;
};
