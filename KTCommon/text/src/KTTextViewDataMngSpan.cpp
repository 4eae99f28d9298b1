// Colour spans carried across screen lines (display-code texts). Open = 0xFF66 and its 4
// digit codes, close = 0xFF67, marker = 0xFF68 in front of a close code appended at a
// screen-line border while the span goes on. The nodes are changed in place: once carried,
// every node of a multi-line span opens and closes it itself, so a line scroll that draws a
// single line gets the span's colour and background. A node whose code array has no room
// for the inserted codes is left as it is (its line then draws without the span).
#include "KTCommon/KTColorMark.h"
#include "KTCommon/KTCtrlCode.h"
#include "KTCommon/KTTextViewDataMng.h"

#include <algorithm>

namespace {

constexpr WORD kOpen = CC_COLOR_BGN;
constexpr WORD kClose = CC_COLOR_END;
constexpr WORD kMarker = 0xFF68;
constexpr int kMarkLen = 5;

// The walks pass over in-line picture records whole: their x and code offset may be 0.

int Length(const tagTextDataNode* node) {
    return KTNodeCodeCount(node->wCodes, 0);
}

/// The index of the code after the one at i (a picture record counts as one).
int Next(const tagTextDataNode* node, int i) {
    const int record = KTPictureRecordAt(node->wCodes, i, 0);
    return i + (record ? record : 1);
}

/// Index of the first code c at or after `from` in the node's codes, -1 when none.
int Find(const tagTextDataNode* node, WORD c, int from = 0) {
    for (int i = 0; i < KT_NODE_MAX_CODES && node->wCodes[i]; i = Next(node, i))
        if (i >= from && node->wCodes[i] == c)
            return i;
    return -1;
}

int FindLast(const tagTextDataNode* node, WORD c) {
    int found = -1;
    for (int i = 0; i < KT_NODE_MAX_CODES && node->wCodes[i]; i = Next(node, i))
        if (node->wCodes[i] == c)
            found = i;
    return found;
}

/// The nearest node before `node` that holds an open code, null when none.
tagTextDataNode* PrevWithOpen(tagTextDataNode* node) {
    for (tagTextDataNode* n = node->pPrev; n; n = n->pPrev)
        if (Find(n, kOpen) >= 0)
            return n;
    return nullptr;
}

} // namespace

int TUpdateTextInfoVDM::HasColorMark() const {
    if (!cur)
        return 0;
    const WORD open = unicode ? KTUnicodeCtrlCode(kOpen) : kOpen;
    const WORD close = unicode ? KTUnicodeCtrlCode(kClose) : kClose;
    // cur lies in the node's codes while the node is drawn.
    const WORD* codes =
        head && cur >= head->wCodes && cur < head->wCodes + KT_NODE_CODES ? head->wCodes : cur;
    for (int i = static_cast<int>(cur - codes); i < KT_NODE_MAX_CODES && codes[i];) {
        if (codes[i] == open || codes[i] == close)
            return 1;
        const int record = KTPictureRecordAt(codes, i, static_cast<int>(unicode));
        i += record ? record : 1;
    }
    return 0;
}

int TUpdateTextInfoVDM::InsertCodes(tagTextDataNode* node, const WORD* src, int count) {
    const int len = Length(node);
    if (count <= 0 || len + count > KT_NODE_MAX_CODES)
        return 0;
    std::copy_backward(node->wCodes, node->wCodes + len + 1, node->wCodes + len + 1 + count);
    std::copy(src, src + count, node->wCodes);
    return 1;
}

void TUpdateTextInfoVDM::CloseColorSpan(tagTextDataNode* node) {
    if (Find(node, kClose) >= 0)
        return;
    const int len = Length(node);
    // An empty node keeps its terminator first: it stays empty to every reader.
    const int at = len == 0 ? 1 : len;
    if (at + 2 > KT_NODE_MAX_CODES)
        return;
    node->wCodes[at] = kMarker;
    node->wCodes[at + 1] = kClose;
    node->wCodes[at + 2] = 0;
}

void TUpdateTextInfoVDM::ReopenColorSpan(tagTextDataNode* node, const WORD* open) {
    if (!node || !open || *open != kOpen || GetColorMarkLen(open, 0) != kMarkLen)
        return;
    if (std::equal(open, open + kMarkLen, node->wCodes))
        return;
    InsertCodes(node, open, kMarkLen);
}

void TUpdateTextInfoVDM::CarryColorSpan() {
    tagTextDataNode* node = head;
    if (!node)
        return;
    const int firstOpen = Find(node, kOpen);
    if (firstOpen >= 0) {
        if (Find(node, kClose, firstOpen + 1) >= 0)
            return;
        CloseColorSpan(node);
        ReopenColorSpan(node->pNext, node->wCodes + firstOpen);
        return;
    }
    tagTextDataNode* from = PrevWithOpen(node);
    if (!from)
        return;
    const int open = FindLast(from, kOpen);
    if (Find(node, kClose) < 0) {
        // Neither code here: the span goes on when nothing, or the marker, follows its last
        // open code in that node.
        const int marker = Find(from, kMarker, open + 1);
        const int close = Find(from, kClose, open + 1);
        if (close >= 0 && (marker < 0 || marker > close))
            return;
    }
    for (tagTextDataNode* n = from; n && n != node; n = n->pNext) {
        CloseColorSpan(n);
        ReopenColorSpan(n->pNext, from->wCodes + FindLast(from, kOpen));
    }
}
