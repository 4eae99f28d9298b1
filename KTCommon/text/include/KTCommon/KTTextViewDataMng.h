// The model of one text window (CKTTextViewDataMng): it binds a dictionary's laid-out text
// (KTText.h) to an entry, draws the shown screen lines on the caller's canvas (text in its
// reference and mark colours, colour spans, picture lines and in-line pictures), scrolls by
// line (moving the canvas rows and drawing only the exposed line) and by page, switches the
// font size, and relays the mouse to the selection manager (KTPickMng.h). It never touches a
// window: the caller copies the canvas after each call. Guarded operations run inside the
// engine's soft-exception guard and answer a fixed value when the unit fails under them.
#pragma once

#include "KTCommon/KTText.h"
#include "platform/geometry.h"
#include "platform/types.h"

#include <cstddef>
#include <memory>

class CCanvas;
class CFontDisplay;
class CImgNode;
class CKTDictionary;
class CKTPickMng;
class CKTProject;
struct tagEntryInfo;
struct TKTReferInfo;

/// Bytes of the picture buffer of a model: the largest picture it draws.
inline constexpr std::size_t KT_PIC_BUFFER_BYTES = 2310000;
/// Rows of the in-line picture table of one full redraw.
inline constexpr int KT_PIC_TABLE_ROWS = 20;

/// In-line pictures already drawn in the current group of screen lines: the band lines of a
/// tag line and its text line (they share the tag line's number).
struct TPicInfoVDM {
    WORD count = 0;
    WORD line = 0xFFFF; // tag line of the rows
    WORD number[KT_PIC_TABLE_ROWS] = {};
    WORD x[KT_PIC_TABLE_ROWS] = {};
    WORD offset[KT_PIC_TABLE_ROWS] = {};
    void Clear() { count = 0; }
};

/// Drawing cursor of the drawing operations.
struct TUpdateTextInfoVDM {
    WORD x = 0;
    WORD y = 0;
    WORD fileNo = 0;
    WORD lineStart = 0;
    DWORD style = 0;
    DWORD nodeStyle = 0;
    DWORD unicode = 0;
    tagTextDataNode* head = nullptr;
    WORD* cur = nullptr;
    WORD* last = nullptr;
    CFontDisplay* fontDisplay = nullptr;
    const WCHAR* markedCodes = nullptr;

    /// Starts drawing a node: cur at its first code; last at its last non-space code when the
    /// node ends a screen line and overran the width (those spaces are not drawn), else null.
    void BeginNode(tagTextDataNode* node);

    // Colour spans of display-code texts (KTTextViewDataMngSpan.cpp). A span that goes on past
    // a screen line is closed at the end of each node it crosses (marker 0xFF68 and 0xFF67)
    // and opened again at the start of the next one, so each line draws by itself.
    /// Whether a colour begin or end code follows cur in the node.
    int HasColorMark() const;
    /// Carries the span open at the node being begun across the node borders before it.
    void CarryColorSpan();
    /// Inserts the 5-code mark at open in front of the node's codes; skipped without room.
    static void ReopenColorSpan(tagTextDataNode* node, const WORD* open);
    /// Appends the marker and a close code to a node that has no close code; skipped
    /// without room.
    static void CloseColorSpan(tagTextDataNode* node);
    /// Moves dst's codes and terminator right by count and copies count codes from src in
    /// front; 0 when the node's code array has no room (nothing changed).
    static int InsertCodes(tagTextDataNode* node, const WORD* src, int count);
};

/// The picture readers as the view asks for them (the glyph server unless one is set); each
/// answers 0 on success, and the data readers are told the room of the buffer.
class IKTViewPictures {
public:
    virtual ~IKTViewPictures() = default;
    virtual int BitmapSize(WORD fileNo, WORD picture, int* width, int* height) = 0;
    virtual int BitmapData(WORD fileNo, WORD picture, int* pitch, int* bits, BYTE* buffer,
                           std::size_t room) = 0;
    /// External image bytes; *length holds the room on entry and the byte count on return.
    virtual int ExtImageData(WORD fileNo, DWORD number, BYTE* buffer, DWORD* length) = 0;
};

class CKTTextViewDataMng {
public:
    explicit CKTTextViewDataMng(CKTProject* project);
    virtual ~CKTTextViewDataMng();
    // The picture buffer is large and the model owns its selection manager and image: one
    // model per text window, never copied.
    CKTTextViewDataMng(const CKTTextViewDataMng&) = delete;
    CKTTextViewDataMng& operator=(const CKTTextViewDataMng&) = delete;

    int DispText(CCanvas* canvas, tagEntryInfo* entry, WORD dictID);
    int DispFullText(CCanvas* canvas, tagEntryInfo* entry, WORD dictID);
    /// Draws every shown screen line; -1 when the text has no first screen line.
    int UpdateText(CCanvas* canvas);
    int TextScrollUp(CCanvas* canvas);
    int TextScrollDn(CCanvas* canvas);
    int TextScrollPageUp(CCanvas* canvas);
    int TextScrollPageDown(CCanvas* canvas);
    int TextFontSwitch(CCanvas* canvas);
    int TextLBDown(CCanvas* canvas, DWORD point);
    int TextLBUp(CCanvas* canvas, DWORD point);
    int TextLBDrag(CCanvas* canvas, DWORD point);
    /// Grows the selection to the word under the point (a double click); 1 when selected.
    int TextSelectWord(CCanvas* canvas, DWORD point);
    WORD* TextGetPKStr();
    void GetCurrTextInfo(int* total, int* first, int* head);
    int IsReferArea(DWORD point);
    int IsInvertArea(DWORD point);
    WORD GetInvertFlag();
    void ClearInvert(CCanvas* canvas);
    void DispInvert(CCanvas* canvas);
    WORD SetNoPick();
    BYTE GetReferInfo(DWORD point, TKTReferInfo* info);
    BYTE IsExistIdiom(tagEntryInfo* entry);
    int GetScreenCode(int x, int y, WORD* codes, WORD* sjis);
    int GetURLString(tagEntryInfo* entry, WORD* out);

    // Our own: binds an already laid-out text (tools and tests lay a text out without a
    // dictionary) and drops the selection; the drawing operations then work on it.
    void BindText(CKTText* text, WORD fileNo, int unicode);
    CKTText* GetText() const { return m_pText; }
    /// Reads pictures from there instead of the glyph server (null: the glyph server).
    void SetPictureReader(IKTViewPictures* pictures) { m_pPictures = pictures; }
    CKTPickMng* GetPickMng() const { return m_pPickMng; }
    /// Redraws one screen line (index from the window's first line) in normal colours: its
    /// rectangle cleared, its nodes drawn as a line scroll draws them. The selection manager
    /// takes a line off the selection with it.
    void RedrawScreenLine(CCanvas* canvas, WORD line);

protected:
    int UpdateText_try(CCanvas* canvas);
    int TextScrollUp_try(CCanvas* canvas);
    int TextScrollDn_try(CCanvas* canvas);
    void DrawAddrText(CCanvas* canvas, TUpdateTextInfoVDM* p);
    void DrawUrlText(CCanvas* canvas, TUpdateTextInfoVDM* p);
    void DrawNormalText(CCanvas* canvas, TUpdateTextInfoVDM* p, TPicInfoVDM* table, int pass);
    void DrawNormalText2(CCanvas* canvas, TUpdateTextInfoVDM* p, WORD originX, int pass);
    int SkipSpaceChar(const WORD* p, DWORD unicode, WORD lineStart, WORD link);
    WORD* SkipJumpAndDictID(WORD* p, WORD digits, DWORD unicode);
    WORD* SetTextColor(CCanvas* canvas, WORD* p, DWORD unicode, int pass);
    int CharOutputEx(CCanvas* canvas, WORD code, DWORD style, WORD fileNo, const WCHAR* marked,
                     int pass);
    COLORREF GetReferColor(WORD type);
    int IsExampleIcon(WORD code);
    static int IsJumpBmpNode(const WORD* p);
    static int IsUC_JumpBmpNode(const WORD* p);
    int DisplayTextBmp(CCanvas* canvas, const TBmpNodeInfo* info, RECT* rect, WORD fileNo);
    int DrawLinePic(WORD x, WORD y, CCanvas* canvas, WORD picture, WORD fileNo, WORD band,
                    WORD mode);

private:
    int Show(CCanvas* canvas, tagEntryInfo* entry, WORD dictID, int full);
    /// The walk of text codes shared by both drawing paths: with a picture table (full
    /// redraw) or without one (line scroll).
    void WalkText(CCanvas* canvas, TUpdateTextInfoVDM* p, TPicInfoVDM* table, WORD originX,
                  int pass);
    /// Fills the cursor's fixed fields from the bound text.
    void InitCursor(TUpdateTextInfoVDM* p);
    /// Fills the cursor for the screen line that starts at node, drawn at y: its pen, style
    /// and reference colour.
    void BeginLine(CCanvas* canvas, TUpdateTextInfoVDM* p, tagTextDataNode* node, int y);
    /// Draws the nodes of one text screen line from p->head (line-scroll walk); the node that
    /// ends the line.
    tagTextDataNode* DrawScrollLine(CCanvas* canvas, TUpdateTextInfoVDM* p, WORD originX);
    /// Clears the canvas in colours 0 and 1 and draws every shown line.
    void Redraw(CCanvas* canvas);
    /// Draws the in-line picture sequence at p (at the picture code); the codes consumed.
    void InlinePicture(CCanvas* canvas, TUpdateTextInfoVDM* p, WORD* code, TPicInfoVDM* table,
                       WORD originX, WORD mode);
    /// Draws again, in their line-scroll form, the in-line picture bands of the text screen
    /// line that starts at first, drawn at y; its text is left as it is.
    void DrawLineBands(CCanvas* canvas, tagTextDataNode* first, int y);
    /// Draws the picture-line node into {0, y, canvas width - 1, min(y + line height, bottom)}.
    void DrawPictureLine(CCanvas* canvas, tagTextDataNode* node, WORD y);
    WORD Bottom() const; // the text's usable height plus its y origin, less one
    int PicSize(WORD fileNo, WORD picture, int* width, int* height);
    int PicData(WORD fileNo, WORD picture, int* pitch, int* bits);

public:
    CKTProject* m_pProject;
    CKTDictionary* m_pDictionary = nullptr;
    CKTText* m_pText = nullptr;
    CKTPickMng* m_pPickMng = nullptr;
    CFontDisplay* m_pFontDisplay = nullptr;
    CImgNode* m_pImage = nullptr;
    int m_PicFileNo = -1;
    DWORD m_PicNo = 0xFFFFFFFF;
    int m_PicPitch = -1;
    BYTE m_PicBits = 4;
    std::unique_ptr<BYTE[]> m_PicBuffer; // KT_PIC_BUFFER_BYTES, on the heap

private:
    WORD m_wFileNo = 0;
    DWORD m_dwUnicode = 0;
    IKTViewPictures* m_pPictures = nullptr;
};
