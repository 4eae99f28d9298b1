// The word splitter's interface as the entry layout uses it: the unit record
// tagParseUnitInfo and the abstract CKTSplitWord (slot order fixed). The
// splitters themselves (display-code and Unicode text) derive from it; the
// base answers 0 and null.
#pragma once

#include "platform/types.h"

/// One unit of a split line: first code, code count, type (0 plain, 1 reference,
/// 2 picture, 3 URL, 4 background colour).
struct tagParseUnitInfo {
    WORD wOffset;
    WORD wLength;
    BYTE bType;
};

// clang-format off
class CKTSplitWord {
public:
    virtual ~CKTSplitWord() = default;                                            // 0
    /// Splits a 0-ended line into units (one record per code of room); the unit count.
    virtual WORD ParseStr(WORD* text, tagParseUnitInfo* units, WORD dictID) { (void)text; (void)units; (void)dictID; return 0; } // 1
    /// Takes the file whose lines are split next.
    virtual void GetwwOrderInfo(WORD fileNo) { (void)fileNo; }                   // 2
    virtual WORD* GetCharNext(WORD* p, WORD* code) { (void)p; (void)code; return nullptr; } // 3
    virtual WORD* GetCharPrev(WORD* begin, WORD* p, WORD* code) { (void)begin; (void)p; (void)code; return nullptr; } // 4
    virtual DWORD GetCharType(WORD code, WORD fileNo) { (void)code; (void)fileNo; return 0; } // 5
    virtual WORD GetAddrLen(WORD fileNo) { (void)fileNo; return 0; }             // 6
};
// clang-format on
