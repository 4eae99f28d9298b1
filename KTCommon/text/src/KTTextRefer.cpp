// References and pictures in laid-out text. Picture lines and in-line
// pictures, and the hit tests and address decoding of references, are laid
// over the same nodes; until they are built, a picture line is laid out as
// the text of its reference and a point is on no reference.
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"
#include "KTTextArgs.h"

int CKTCommText::AppendBmp(WORD* text, WORD* lines, WORD tag, WORD style, WORD line,
                           tagTextDataNode** first, tagTextDataNode** last, DWORD entry) {
    (void)text;
    (void)lines;
    (void)tag;
    (void)style;
    (void)line;
    (void)first;
    (void)last;
    (void)entry;
    return 0;
}

int CKTCommText::AppendJBmp(WORD* text, WORD* lines, WORD tag, WORD style, WORD line,
                            tagTextDataNode** first, tagTextDataNode** last, DWORD entry) {
    (void)text;
    (void)lines;
    (void)tag;
    (void)style;
    (void)line;
    (void)first;
    (void)last;
    (void)entry;
    return 0;
}

int CKTCommText::IsReferArea(tagPoint point) {
    (void)point;
    m_bReferType = REFER_NONE;
    return 0;
}

BYTE CKTCommText::GetReferInfo(tagPoint point, TKTReferInfo* info) {
    (void)point;
    (void)info;
    return m_bReferType;
}

void CKTCommText::GetJumpAddr(tagTextDataNode* node, WORD* from) {
    (void)node;
    (void)from;
}

void CKTCommText::GetExheadAddr(tagTextDataNode* node, WORD* from) {
    (void)node;
    (void)from;
}

void CKTCommText::GetUrlAddr(tagTextDataNode* node) {
    (void)node;
}

int CKTCommText::GetScreenCode(int x, int y, WORD* codes, WORD* sjis) {
    (void)x;
    (void)y;
    if (codes)
        codes[0] = 0;
    if (sjis)
        sjis[0] = 0;
    return 0;
}

int CKTCommText::GetURLString(tagEntryInfo* entry, WORD* out) {
    if (!entry || !out)
        return 0;
    out[0] = 0;
    if (!m_pDecodeDict || !m_pProject)
        return 0;
    return m_pDecodeDict->GetURLString(m_pProject->FileID2No(entry->wDictID), entry->dwEntryNo, out);
}
