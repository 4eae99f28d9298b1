// The state of the headword search walk: the block mask and block range of
// an index state, the match list of the current block, the remembered
// positions of delivered records and the limits of the record window. The
// operations that use them are members of CKTNormalSearch (KTNormalSearch.h).
#pragma once

#include "platform/types.h"

#include <algorithm>
#include <cstring>

/// Bytes of a block mask: one bit a block.
inline constexpr int KT_BLKMASK_BYTES = 3000;
/// Blocks a mask can mark (0 .. KT_BLKMASK_BLOCKS - 1); an index with more blocks is refused.
inline constexpr int KT_BLKMASK_BLOCKS = KT_BLKMASK_BYTES * 8;
/// Records the window keeps (one more slot is room for a move).
inline constexpr int KT_WINDOW_RECORDS = 124;
/// Remembered record positions (one more slot is unused room).
inline constexpr int KT_POSITION_RECORDS = 247;
/// Search numbers known to repeat an entry (one more slot takes what is pushed out).
inline constexpr int KT_SKIP_RECORDS = 3000;

/// Puts a number into a skip table (KT_SKIP_RECORDS ascending numbers, 0xFFFFFFFF empty, and
/// the spare slot behind them) at its sorted place, unless it is there already. When it is
/// larger than all of a full table the smallest goes; otherwise the largest is pushed into the
/// spare slot.
inline void KTSkipInsert(DWORD* table, DWORD number) {
    DWORD* end = table + KT_SKIP_RECORDS;
    DWORD* at = std::lower_bound(table, end, number);
    if (at == end) {
        std::memmove(table, table + 1, sizeof(DWORD) * (KT_SKIP_RECORDS - 1));
        table[KT_SKIP_RECORDS - 1] = number;
    } else if (*at != number) {
        table[KT_SKIP_RECORDS] = table[KT_SKIP_RECORDS - 1];
        std::memmove(at + 1, at, sizeof(DWORD) * std::size_t(end - 1 - at));
        *at = number;
    }
}
/// Room of a match list in bytes (one offset 0-255 a byte).
inline constexpr int KT_MATCH_ROOM = 352;

/// The walk part of an index state: block range, mask, match list and run.
struct tagNormalWalk {
    short nStatus = -1;   // -1 while no index is open, 1 when ready
    WORD wLastBlock = 0;  // block range of the walk
    WORD wFirstBlock = 0; //
    BYTE bBlkMask[KT_BLKMASK_BYTES]{};
    BYTE bMatch[KT_MATCH_ROOM]{}; // offsets of the fitting words of the current block
    int nMatchLast = -1;          // index of the last entry (-1: none)
    int nMatchCursor = -1;        // entry of the walk (-1: before the first)
    int nRunBase = -1, nRunLast = -1, nRunCursor = -1;
    // The search numbers of the run last loaded bound the next one: met going forward, a run
    // starts at or after dwRunFloor (that run's end); met going backward, it ends at or before
    // dwRunCeiling (that run's base).
    DWORD dwRunFloor = 0, dwRunCeiling = 0xFFFFFFFF;
};

/// Where the walk stood when it delivered a record.
struct tagRecordPosInfo {
    int nMatchCursor;
    int nRunCursor;
    WORD wBlock;
    WORD wDictID;
    WORD wLineOffset;
    WORD wLineOffset2;
    DWORD dwSearchNo;
    DWORD dwSearchNo2;
    DWORD dwEntryNo;
};
