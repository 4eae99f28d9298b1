// The line breaker's working record for one tag line (TdmAppend), shared by
// the line breaking and the picture layout of the entry layout.
#pragma once

#include "KTCommon/KTText.h"

struct TAppendArgues {
    WORD* pText;
    tagParseUnitInfo* pUnits;
    WORD* pLines;
    WORD wTag;
    WORD wStyle;
    WORD wLine;
    tagTextDataNode** ppFirst;
    tagTextDataNode** ppLast;
    WORD wUnitCount;
    DWORD dwFontStyle;
    BYTE bAppend;
    tagTextDataNode* pCur;
    tagTextDataNode* pSentinel;
    tagTextDataNode* pPieceBegin;
    DWORD dwStyle;
    DWORD dwNodeStyle;
    WORD wSoFar;
    WORD wUnitWidth;
    WORD wSpace;
    WORD wNodeCodes;
    WORD wNodeStart;
    WORD wUnitLeft;
    WORD wLineX;
    WORD wBreakWrapX;
    WORD wNodeWrapX;
    WORD wNodeWidth;
    WORD wEarlier;
    WORD wAddrLen;
    WORD wRefUnit;
    WORD wUnused;
    WORD wLastCodeWidth;
    WORD wBrokenStart;
    WORD wLeadSpace;
    DWORD dwFirstScreenLine;
    DWORD dwJoined;
    WORD wInherit;
    WORD wPrefixWidth;
    WORD wPrefixCount;
    WORD wPrefixPending;
    WORD* pPrefix;
    WORD Prefix[KT_NODE_CODES];
    WORD wLimit;
    BYTE bReuse;
    WORD wBeginIndent;
    WORD wWrapIndent;
    DWORD dwEntry; // entry number of the line
    WORD wPos;     // index in the line of the next code to place
    int nFailed;   // a node could not be made
    // The screen line whose first node the line's in-line pictures put band lines above, and
    // how many lie directly above it (the next picture on that screen line reuses them).
    tagTextDataNode* pBandLineFirst;
    WORD wBandLines;
};

/// 16-bit sum clamped to the WORD range (widths and positions never wrap).
inline WORD KTClampW(long v) {
    return static_cast<WORD>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
}

/// Closes the breaker's current node: end offset, width and terminating 0.
void CloseNodeShared(TAppendArgues* a);
