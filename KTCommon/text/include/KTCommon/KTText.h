// The entry layout: CKTText, the abstract laid-out text of one text window,
// and CKTCommText, which lays one dictionary entry out into screen lines of
// text data nodes (KTNodeMng.h). The view models draw the nodes; the desktop
// program derives its own text classes from CKTCommText, so the slot order
// and the data members below are kept in their documented order.
//
// Building: InitText prepares the object for an entry (geometry from the
// text window, rule set and splitter of the dictionary, start position),
// Build walks the tag lines of the unit (KTTagRule.h) from the start
// position and appends each one (PrepareAppend: prefix string, decoded line,
// quick-view filter, code removal, postfix string; then dash, fill, space and
// fixed lines, the split into units and the line breaker TdmAppend) until one
// screen line more than the window shows exists.
#pragma once

#include "KTCommon/KTCtrlCode.h"
#include "KTCommon/KTNodeMng.h"
#include "KTCommon/KTSearch.h"
#include "KTCommon/KTSplitWord.h"
#include "platform/types.h"

class CKTProject;
class CKTDictionary;
class CFontDisplay;
class CKTDecodeDict;
class CKTIdiomSearch;
class CKTTagRuleSet;
class CCanvas;
struct TKTReferInfo;

/// A point of a text window (pixels from the window's origin).
struct tagPoint {
    WORD x;
    WORD y;
};

/// Reference kinds at a point of laid-out text.
enum ReferType : BYTE {
    REFER_NONE = 0,
    REFER_EXAMPLE = 2,
    REFER_EXPLAIN = 3,
    REFER_JUMP = 4,
    REFER_JUMPLIST = 5,
    REFER_SOUND = 6,
    REFER_ENLARGE = 8,
    REFER_URL = 10,
    REFER_PICTURE = 11,
};

/// Picture record of a picture-line node (held in its codes area).
struct TBmpNodeInfo {
    DWORD dwNumber;
    WORD wWidth;
    WORD wHeight;
    WORD wTopOffset;
    WORD wBandTop;
    WORD wBandBottom;
    BYTE bKind;
};

/// Start position of a text: where the window's first screen line comes from.
struct TKTTextStartPos {
    WORD wDictID;
    WORD wTopLine;
    DWORD dwSearchNo;
    DWORD dwEntryNo;
    WORD wKind;
    WORD wScrOffset;
    WORD wTitleLine;
    WORD wBgnDomain;
    WORD wEndDomain;
    DWORD dwFontSize;
    BYTE bIdiomExist;
};

/// Picture sizes as the layout asks for them: of the file's picture area, or of an external
/// image (kind bit 0x02). The text object asks the glyph server unless one is set.
class IKTPictureSizes {
public:
    virtual ~IKTPictureSizes() = default;
    /// The size of a picture; false when the file has no such picture.
    virtual bool PictureSize(WORD fileNo, DWORD number, BYTE kind, WORD* width, WORD* height) = 0;
};

/// Keeps a text to enlarge and returns its handle (what a target's 32-bit flags field holds).
DWORD KTStoreEnlargeText(const WORD* text);
/// The text of a handle from KTStoreEnlargeText; an empty text for an unknown handle.
const WORD* KTEnlargeText(DWORD handle);

/// Line height of a font size index (13, 17, 28, 37, 57, 111 pixels); 0 for other indexes.
WORD KTTextLineHeight(DWORD size);

// clang-format off
class CKTText {
    friend class CKTTextViewDataMng; // draws the nodes from the window's geometry
    friend class CKTPickMng;         // hit tests and highlights the same nodes

public:
    CKTText() = default;
    CKTText(const CKTText&) = delete;
    CKTText& operator=(const CKTText&) = delete;
    virtual ~CKTText() = default;                                                        // 0
    virtual void InitText(tagEntryInfo*) {}                                              // 1
    virtual void InitFullText(tagEntryInfo*) {}                                          // 2
    virtual int LineUp(WORD) { return 0; }                                               // 3
    virtual int LineDown(WORD) { return 0; }                                             // 4
    virtual int PageUp(WORD) { return 0; }                                               // 5
    virtual int PageDown(WORD) { return 0; }                                             // 6
    virtual int Build() { return 0; }                                                    // 7
    virtual int ReBuild() { return 0; }                                                  // 8
    virtual int FontSwitch() { return 0; }                                               // 9
    virtual void GetCurrTextInfo(int*, int*, int*) {}                                    // 10
    virtual int IsReferArea(tagPoint) { return 0; }                                      // 11
    virtual BYTE GetReferInfo(tagPoint, TKTReferInfo*) { return 0; }                     // 12
    virtual BYTE GetReferType() { return 0; }                                            // 13
    virtual BYTE IsExistIdiom(tagEntryInfo*) { return 0; }                               // 14
    virtual CKTIdiomSearch* GetIdiomSearch() { return nullptr; }                         // 15
    virtual void SetIdiomEntry(DWORD) {}                                                 // 16
    virtual int GetScreenCode(int, int, WORD*, WORD*) { return 0; }                      // 17
    virtual int GetURLString(tagEntryInfo*, WORD*) = 0;                                  // 18

    CKTNodeMng* GetNodeMng() const { return m_pNodeMng; }
    WORD GetUsableWidth() const { return m_wWidth; }
    WORD GetLineHeightPx() const { return m_wLineHeight; }
    /// The window point of the usable area's top left corner.
    WORD GetXOrigin() const { return m_wXOrigin; }
    WORD GetYOrigin() const { return m_wYOrigin; }
    WORD GetScreenLines() const { return m_wScreenLines; }
    WORD GetTitleLines() const { return m_wTitleLines; }
    WORD GetBodyLines() const { return m_wBodyLines; }

protected:
    WORD m_wDictID = 0;
    WORD m_wFileNo = 0;
    BYTE m_bEntryNoWidth = 0;
    BYTE m_bLineOffsetWidth = 0;
    WORD m_wTitleLines = 0;
    DWORD m_dwTitleFontSize = 0;
    WORD m_wBodyLines = 0;
    DWORD m_dwBodyFontSize = 0;
    WORD m_wYOrigin = 1;
    WORD m_wXOrigin = 1;
    WORD m_wWidth = 0;
    WORD m_wHeight = 0;
    WORD m_wLineHeight = 0;
    WORD m_wScreenLines = 0;
    CKTNodeMng* m_pNodeMng = nullptr;
};

struct TAppendArgues;

class CKTCommText : public CKTText {
public:
    /// A text object of the project, reading lines through the decoder and measuring through
    /// the glyph server (either may be null: the project's are taken).
    CKTCommText(CKTProject* project, CKTDecodeDict* decoder = nullptr, CFontDisplay* font = nullptr);
    /// A text object of the process-wide project (the engine's own per-window objects).
    CKTCommText();
    ~CKTCommText() override;

    void InitText(tagEntryInfo* entry) override;                                          // 1
    void InitFullText(tagEntryInfo* entry) override;                                      // 2
    int LineUp(WORD lines) override;                                                      // 3
    int LineDown(WORD lines) override;                                                    // 4
    int PageUp(WORD lines) override;                                                      // 5
    int PageDown(WORD lines) override;                                                    // 6
    int Build() override;                                                                 // 7
    int ReBuild() override;                                                               // 8
    int FontSwitch() override;                                                            // 9
    void GetCurrTextInfo(int* total, int* first, int* head) override;                     // 10
    int IsReferArea(tagPoint point) override;                                             // 11
    BYTE GetReferInfo(tagPoint point, TKTReferInfo* info) override;                       // 12
    BYTE IsExistIdiom(tagEntryInfo* out) override;                                        // 14
    CKTIdiomSearch* GetIdiomSearch() override { return m_pIdiomSearch; }                  // 15
    void SetIdiomEntry(DWORD entry) override { m_StartPos.dwEntryNo = entry; }            // 16
    int GetScreenCode(int x, int y, WORD* codes, WORD* sjis) override;                    // 17
    int GetURLString(tagEntryInfo* entry, WORD* out) override;                            // 18

    virtual int IsTrueNullChangeLine(WORD tag, WORD* text, DWORD entry, WORD line);      // 19
    virtual int IsQuickViewIgnoreLine(WORD tag);                                          // 20
    virtual int IsUserQuickViewIgnoreLine(WORD tag);                                      // 21
    virtual BYTE IsQuickViewFullMode();                                                   // 22
    virtual BYTE OpenFullTextMode();                                                      // 23
    virtual void InitCharStack();                                                         // 24
    virtual int IsAllIgnoreLine(WORD tag);                                                // 25
    virtual int IsAllCantFilterLine(WORD tag);                                            // 26
    virtual void UC_FilterExamKey(WORD* text);                                            // 27
    virtual void FilterExamKey(WORD* text);                                               // 28
    virtual int IsFilterCharBgn(WORD code, const tagFilterPair* pairs);                   // 29
    virtual int IsFilterCharEnd(WORD code, const tagFilterPair* pairs);                   // 30
    virtual int IsEmptyCode(WORD code);                                                   // 31
    virtual int IsUC_EmptyCode(WORD code);                                                // 32
    virtual int PushCharStack(WORD code);                                                 // 33
    virtual int PopCharStack(WORD code);                                                  // 34
    virtual int IsUC_RefEndCode(WORD code);                                               // 35
    virtual int GetCharStackDeep();                                                       // 36
    virtual int GetScrLnPrevInfo(WORD* x, WORD* wrapX, WORD* width, tagTextDataNode* node); // 37
    virtual void AddTblSpace(WORD** out, WORD* nodeWidth, WORD x, WORD* extra, WORD space, WORD column); // 38
    virtual DWORD UC_CalUnitWidth(WORD* text, tagParseUnitInfo* unit, DWORD* style, WORD addrLen); // 39
    virtual int RemoveParentheses(WORD* text);                                            // 40
    virtual int RemoveLittleBook(WORD* text);                                             // 41
    virtual int XMPRemoveNotDispCodeByExpand(WORD* text);                                 // 42
    virtual WORD FrontUnitWidth(WORD* text, tagParseUnitInfo* unit, DWORD* style);        // 43
    virtual WORD CalWordWidth(WORD code, DWORD* style);                                   // 44
    virtual void ConvertString(WORD* dst, const WORD* record);                            // 45
    virtual void GetJumpAddr(tagTextDataNode* node, WORD* from);                          // 46
    virtual void GetExheadAddr(tagTextDataNode* node, WORD* from);                        // 47
    virtual void GetUrlAddr(tagTextDataNode* node);                                       // 48
    virtual BYTE ConvDispCodeToNumBoth(WORD code, BYTE unicode);                          // 49
    virtual BYTE ConvDispCodeToNum(WORD code);                                            // 50
    virtual WORD AdjustExampleOffset(tagEntryInfo* entry);                                // 51
    virtual int IsMatedCtrlCodeEnd(WORD code);                                            // 52
    virtual int UCNoPostChar(WORD* text);                                                 // 53
    virtual int NoPostChar(WORD* text);                                                   // 54
    virtual int AppendTitleHead(WORD tag, DWORD entry, WORD line, WORD* lines, WORD style); // 55
    virtual int Append(WORD tag, DWORD entry, WORD line, WORD* lines, WORD style);        // 56
    virtual int Insert(WORD tag, DWORD entry, WORD line, WORD endLine, WORD* lines, WORD style); // 57
    virtual int UpdataScreenInfo(WORD atTop, WORD attrSeen);                              // 58
    virtual int QuickViewFilterData(WORD* text, WORD tag, WORD kind, WORD line, DWORD entry); // 59
    virtual int AppendBmp(WORD* text, WORD* lines, WORD tag, WORD style, WORD line,
                          tagTextDataNode** first, tagTextDataNode** last, DWORD entry);  // 60
    virtual int AppendJBmp(WORD* text, WORD* lines, WORD tag, WORD style, WORD line,
                           tagTextDataNode** first, tagTextDataNode** last, DWORD entry); // 61
    virtual int TdmAppend(WORD* text, tagParseUnitInfo* units, WORD* lines, WORD tag, WORD style,
                          WORD line, tagTextDataNode** first, tagTextDataNode** last,
                          WORD unitCount, DWORD fontStyle, BYTE append);                  // 62
    virtual WORD GetNotSupporQuickViewType();                                             // 63
    virtual DWORD CalUnitWidth(WORD* text, tagParseUnitInfo* unit, DWORD* style, WORD addrLen); // 64

    WORD GetTagCode(DWORD entry, WORD line);
    int ProcessFontStyleBoth(WORD code, DWORD* style);
    DWORD GetCharType(WORD code);
    int IsUnicodeFile();
    WORD GetFontWidth(WORD code, DWORD style);
    WORD GetSpaceFontWidth(DWORD style);
    static WORD GetLineHeight(DWORD size) { return KTTextLineHeight(size); }
    void InitTagListType(DWORD entryFlags);

    // Our own: a text object without a dictionary (tools, tests) takes its rule set and
    // splitter from here; InitText keeps them when the dictionary gives none.
    void SetTextParts(CKTTagRuleSet* rule, CKTSplitWord* split) { m_pTagRule = rule; m_pSplitWord = split; }
    /// Takes picture sizes from there instead of the glyph server (null: the glyph server).
    void SetPictureSizes(IKTPictureSizes* sizes) { m_pPictureSizes = sizes; }
    /// Writes an in-line band record (6 codes and a 0) at code index `index` of the node.
    static void SetNodeBuff(tagTextDataNode* node, int unicode, WORD index, DWORD number, WORD band,
                            WORD x, WORD offset);
    /// Sets the window's usable size and the font size (clamped to 0-5) after InitText, as a
    /// canvas of that size would; the line height and the window's screen lines follow.
    void SetTextGeometry(WORD width, WORD height, DWORD fontSize);
    /// Asks for that size and font for the next FontSwitch (the window's canvas is not used).
    void RequestTextGeometry(WORD width, WORD height, DWORD fontSize);
    const TKTTextStartPos& GetStartPos() const { return m_StartPos; }
    BYTE GetStateFlags() const { return m_bStateFlags; }

protected:
    /// Builds the line's text in text (512 codes); 0 when the line produces nothing.
    int PrepareAppend(WORD tag, DWORD entry, WORD line, WORD* text, WORD* tagOut, WORD* style,
                      WORD** postfix);
    /// The decoded text of a tag line behind the prefix and the units of it, then the line
    /// breaker; shared by Append and Insert. -1 when a node could not be made.
    int LayoutPrepared(WORD* text, WORD decodedTag, WORD tag, WORD line, DWORD entry, WORD* lines,
                       WORD style, tagTextDataNode** first, tagTextDataNode** last, int* made,
                       int* stop);
    void MakeDashLine(WORD* text, DWORD fontStyle, WORD width);
    void CutAndFill(WORD* text, WORD decodedTag, DWORD fontStyle, WORD width);

    // Line breaking (KTTextBreak.cpp).
    void InitArgsChangeLine(TAppendArgues* a);
    void InitArgsOther(TAppendArgues* a);
    void InitArgsFillWid(TAppendArgues* a);
    void InitArgsEntry(TAppendArgues* a);
    /// The line's first node begins a new screen line at x; the node before it ends one.
    void StartScreenLineAt(TAppendArgues* a, tagTextDataNode* prev, long x);
    int SetNodeInfo(TAppendArgues* a, BYTE refType);
    /// Start x of the screen line that a break opens in the line being broken.
    WORD NextLineX(TAppendArgues* a);
    /// Whether a code opens a bracket (kept with an in-line picture that follows it) or closes
    /// one (kept with an in-line picture before it).
    bool IsOpeningCode(WORD code);
    bool IsClosingCode(WORD code);
    int DealWithSpace(TAppendArgues* a, WORD* trailing, BYTE* refType, WORD unitIndex);
    int CopyUnit(TAppendArgues* a, WORD unitIndex, WORD w);
    int AppendBmpNode(TAppendArgues* a, DWORD unitWidth, BYTE refType, WORD unitIndex);
    /// Reads the picture reference that starts at text (begin code); its code count, number and
    /// kind; 0 when there is none.
    int ParsePictureRef(const WORD* text, int inLine, DWORD* number, BYTE* kind);
    void PictureSize(DWORD number, BYTE kind, WORD* width, WORD* height);
    tagTextDataNode* InsertNodeBefore(tagTextDataNode* target);
    /// The band lines of tag lines up to `line` directly above a screen line's first node.
    int CountBandLinesAbove(const tagTextDataNode* lineFirst, WORD line);
    tagTextDataNode* OpenNode(TAppendArgues* a, BYTE refType);
    WORD CentreX(TAppendArgues* a, tagTextDataNode* node, bool closing);
    int IsCentred(WORD tag);
    DWORD NodeFontStyle(DWORD style) const;

    // Scrolling helpers (KTTextScroll.cpp).
    int CountScrEnds(tagTextDataNode* from, tagTextDataNode* to) const;
    void FillScreenTable(tagTextDataNode* first);
    void SetStartFromFirst();
    int AppendAtTail(WORD lines, int page);
    /// Lays out the tag lines before the head, back to the nearest change line; a line up
    /// (lineUp) gives a title line the style a build gives it.
    int InsertBefore(bool lineUp);
    /// When the text ends inside the window and lines lie above it, moves the first shown line
    /// back (laying lines out in front) until the window is full or the unit's start is shown.
    int FillWindowToTheEnd();
    /// Style 5 (title-head font, title line) for a title line of the body where a build lays it
    /// out so: kinds with bit 0x02 or 0x20 without a title head, and explanation pop-ups; else 0.
    WORD TitleLineStyle() const;
    void RelinkTitle();
    void MarkTopOfText();
    /// The node the start position names as the window's first screen line (null: none of
    /// its tag line is laid out).
    tagTextDataNode* FindRecordedFirst() const;
    /// Lays the text out again from the start position. hadTitle: a title head was shown;
    /// titleKept: it is laid out already and stays; fontSwitch: the relayout of FontSwitch,
    /// which also takes answer lines above the top line into account.
    int Relayout(bool hadTitle, bool titleKept, bool fontSwitch);
    /// Non-zero when the title head is the list string's title rather than a tag line.
    int ListTitleHead() const;

    int InitCommon(tagEntryInfo* entry);
    /// Starts the idiom search of the shown entry and moves the start position to its first
    /// idiom (left alone when the entry has none).
    void StartIdiomText();
    /// The title line of the example (kind 2) or explanation (kind 32) block that line lies
    /// in, before that line; 0xFFFF when there is none.
    WORD BlockTitleLine(WORD kind, DWORD entry, WORD line);
    DWORD BodyFontStyle() const;

public:
    CKTProject* m_pProject = nullptr;
    CKTDictionary* m_pDictionary = nullptr;
    CFontDisplay* m_pFontDisplay = nullptr;
    CKTSplitWord* m_pSplitWord = nullptr;
    CKTIdiomSearch* m_pIdiomSearch = nullptr;
    WORD m_LineBuf[KT_NODE_CODES] = {};
    TKTTextStartPos m_StartPos{};
    BYTE m_bStateFlags = 0;
    tagEntryInfo m_Entry{};
    BYTE m_bReferType = 0;
    BYTE m_bLayoutReferType = 0;
    WORD m_RefDictDigits[50] = {};
    WORD m_RefAddr[500] = {};
    tagEntryInfo m_RefTargets[100] = {};
    BYTE m_bNarrowed = 0;
    BYTE m_bPendingChgLine = 0;
    WORD m_CharStack[20] = {};
    WORD m_wCharStackDeep = 0;
    CKTTagRuleSet* m_pTagRule = nullptr;
    CKTDecodeDict* m_pDecodeDict = nullptr;
    DWORD m_dwFillActive = 0;
    WORD m_wFillMode = 0;
    WORD m_wFillLeft = 0;
    WORD m_wFillRight = 0;
    WORD m_wFillUnit = 0;
    WORD m_wContTable = 0;
    WORD m_wContTableIndent = 0;
    BYTE m_bNewEntryByte = 0;
    CCanvas* m_pCanvas = nullptr;
    BYTE m_bTextType = 0;

protected:
    CKTCtrlCodeText m_CtrlText;     // the control-code tests and filters forwarded to
    WORD m_wKind = 0xFFFF;          // the walk kind of the unit being shown
    BYTE m_bQVMode = 0;             // quick-view mode handed to the rule set
    int m_nNodeFailed = 0;          // a node could not be allocated during this layout
    int m_nPadRoom = KT_NODE_MAX_CODES; // codes AddTblSpace may still write (the node's room)
    DWORD m_dwLineEntry = 0;        // entry number of the tag line being broken
    IKTPictureSizes* m_pPictureSizes = nullptr;
    int m_nReqFont = -1;            // font size asked for by RequestTextGeometry (-1: project's)
    WORD m_wReqWidth = 0;           // usable size asked for by RequestTextGeometry (0: canvas)
    WORD m_wReqHeight = 0;
};
// clang-format on
