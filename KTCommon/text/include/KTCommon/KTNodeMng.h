// The node pool of laid-out entry text: tagTextDataNode (one piece of one
// tag line on one screen line) and CKTNodeMng, which owns the nodes of a text
// object: the main list, a temporary list into which one tag line is laid out
// before it is moved to the head or the tail of the main list, the title-head
// list, the range of nodes on screen and the table of screen-line starts.
//
// The temporary list is circular through a sentinel node: the sentinel's
// previous pointer is the last temporary node and its next pointer the first.
// Moving the temporary list cuts it off the sentinel first, so the next
// TmpAddNode starts a new temporary list.
#pragma once

#include "platform/types.h"

/// Display codes a node holds (the last slot keeps the terminating 0).
inline constexpr int KT_NODE_CODES = 512;
/// Codes a node may use.
inline constexpr int KT_NODE_MAX_CODES = KT_NODE_CODES - 1;
/// Entries of the screen-line table: the most screen lines a text window shows.
inline constexpr int KT_MAX_SCREEN_LINES = 100;

// Link flags of a node.
inline constexpr WORD TD_LNK_SCR_BEGIN = 0x0001; // a screen line begins at this node
inline constexpr WORD TD_LNK_SCR_END = 0x0002;   // a screen line ends at this node
inline constexpr WORD TD_LNK_OVERRUN = 0x0004;   // trailing run hangs past the margin
inline constexpr WORD TD_LNK_ADDRESS = 0x0008;   // holds a reference end code and its address
inline constexpr WORD TD_LNK_TAG_BEGIN = 0x0010; // first node of a tag line
inline constexpr WORD TD_LNK_TAG_END = 0x0020;   // the tag line ends here
inline constexpr WORD TD_LNK_TOP = 0x0040;       // nothing of the unit lies before
inline constexpr WORD TD_LNK_BOTTOM = 0x0080;    // nothing of the unit lies after
inline constexpr WORD TD_LNK_JOINED = 0x0800;    // the tag line is LNKPREV_LN
inline constexpr WORD TD_LNK_URL = 0x4000;       // holds URL text

// Append flags of a node (the style of the tag line that made it).
inline constexpr WORD TD_APP_TITLE = 0x0001;
inline constexpr WORD TD_APP_NPK = 0x0004;
inline constexpr WORD TD_APP_TITLE_SEMI = 0x0008;
inline constexpr WORD TD_APP_NARROW = 0x0010;
inline constexpr WORD TD_APP_FILLSPACE = 0x0020;
inline constexpr WORD TD_APP_TABLE = 0x0040;
inline constexpr WORD TD_APP_PICTURE = 0x0080;
inline constexpr WORD TD_APP_SETPOS = 0x0100;
inline constexpr WORD TD_APP_FIX = 0x0200;
inline constexpr WORD TD_APP_BAND = 0x0400;

/// One node of laid-out text (cleared to 0 when allocated).
struct tagTextDataNode {
    tagTextDataNode* pPrev;
    tagTextDataNode* pNext;
    WORD wLinkFlag;
    WORD wLineNo;
    DWORD dwEntryNo;
    WORD wStartOffset;
    WORD wEndOffset;
    WORD wWidth;
    WORD wX;
    WORD wWrapX;
    WORD wReserved;
    DWORD dwFontStyle;
    WORD wReferType;
    WORD wAppendFlag;
    WORD wCodes[KT_NODE_CODES];
};

/// 6 when an in-line picture record (the picture code, number, band, x, code offset and the end
/// code, display or Unicode form) begins at codes[i] of a node, else 0. Its x and code offset
/// may be 0, so a walk to a node's terminating 0 passes over it whole.
int KTPictureRecordAt(const WORD* codes, int i, int unicode);
/// Number of a node's codes before its terminating 0, passing over in-line picture records.
int KTNodeCodeCount(const WORD* codes, int unicode);

class CKTNodeMng {
public:
    /// No spare node, empty lists, a cleared sentinel node.
    CKTNodeMng();
    virtual ~CKTNodeMng();
    CKTNodeMng(const CKTNodeMng&) = delete;
    CKTNodeMng& operator=(const CKTNodeMng&) = delete;

    /// Frees every node and clears the lists, the shown range and the table; 0.
    int InitTextNode();
    /// The spare node, allocated when there is none or it is linked, cleared to 0; null when
    /// memory ran out.
    tagTextDataNode* TextAllocNode();
    /// Links a spare node (made when needed) as the last temporary node; the node, or null
    /// when memory ran out.
    tagTextDataNode* TmpAddNode();
    /// Moves the whole temporary list in front of the main list.
    void HeadInsertNode();
    /// Moves the whole temporary list behind the main list's tail.
    void TailAppendNode();
    tagTextDataNode* GetTmpNode() { return m_pTmp; }
    tagTextDataNode* GetFreeNode() { return m_pFree; }
    /// Forgets the spare node without freeing it (the caller has taken it).
    void ClearFreeNode() { m_pFree = nullptr; }

    // The lists and the window (the text object keeps them).
    tagTextDataNode* m_pFree = nullptr;
    tagTextDataNode* m_pTmp = nullptr;
    tagTextDataNode* m_pHead = nullptr;
    tagTextDataNode* m_pTail = nullptr;
    tagTextDataNode* m_pTitleFirst = nullptr;
    tagTextDataNode* m_pTitleLast = nullptr;
    tagTextDataNode* m_pScrFirst = nullptr;
    tagTextDataNode* m_pScrLast = nullptr;
    WORD m_wBuildWord = 0;
    tagTextDataNode* m_pScrLine[KT_MAX_SCREEN_LINES] = {};

private:
    void DelLinkList();
    void DelHead();
    static void FreeRun(tagTextDataNode* from, const tagTextDataNode* stop);
    /// Takes the temporary run off the sentinel (its ends unlinked); false when it is empty.
    bool CutTmpRun(tagTextDataNode** first, tagTextDataNode** last);
};
