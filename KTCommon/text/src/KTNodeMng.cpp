// The node pool of laid-out entry text (see KTNodeMng.h). Nodes are
// allocated one at a time, cleared to 0; a failed allocation answers null and
// the layout stops with -1 instead of writing through it.
#include "KTCommon/KTNodeMng.h"

#include "KTCommon/KTCtrlCode.h"

#include <cstdlib>
#include <cstring>

namespace {

tagTextDataNode* NewNode() {
    return static_cast<tagTextDataNode*>(std::calloc(1, sizeof(tagTextDataNode)));
}

} // namespace

int KTPictureRecordAt(const WORD* codes, int i, int unicode) {
    const WORD bgn = unicode ? KTUnicodeCtrlCode(CC_PIC_BGN) : WORD{CC_PIC_BGN};
    const WORD end = unicode ? KTUnicodeCtrlCode(CC_PIC_END) : WORD{CC_PIC_END};
    return i >= 0 && i + 6 <= KT_NODE_MAX_CODES && codes[i] == bgn && codes[i + 5] == end ? 6 : 0;
}

int KTNodeCodeCount(const WORD* codes, int unicode) {
    int n = 0;
    while (n < KT_NODE_MAX_CODES) {
        if (const int record = KTPictureRecordAt(codes, n, unicode)) {
            n += record;
            continue;
        }
        if (!codes[n])
            break;
        ++n;
    }
    return n;
}

CKTNodeMng::CKTNodeMng() : m_pTmp(NewNode()) {}

CKTNodeMng::~CKTNodeMng() {
    DelLinkList();
    // Nodes still in the temporary list belong to no other list.
    if (m_pTmp && m_pTmp->pNext) {
        tagTextDataNode* last = m_pTmp->pPrev;
        if (last)
            last->pNext = nullptr;
        FreeRun(m_pTmp->pNext, nullptr);
    }
    std::free(m_pTmp);
}

void CKTNodeMng::FreeRun(tagTextDataNode* from, const tagTextDataNode* stop) {
    while (from && from != stop) {
        tagTextDataNode* next = from->pNext;
        std::free(from);
        from = next;
    }
}

int CKTNodeMng::InitTextNode() {
    DelLinkList();
    m_pHead = m_pTail = nullptr;
    m_pTitleFirst = m_pTitleLast = nullptr;
    m_pScrFirst = m_pScrLast = nullptr;
    std::memset(m_pScrLine, 0, sizeof m_pScrLine);
    return 0;
}

void CKTNodeMng::DelLinkList() {
    // A spare node that is already linked belongs to a list and is freed with it.
    if (m_pFree && !(m_pFree->pPrev && m_pFree->pNext) && m_pFree != m_pHead &&
        m_pFree != m_pTail && m_pFree != m_pTitleFirst && m_pFree != m_pTitleLast)
        std::free(m_pFree);
    m_pFree = nullptr;
    DelHead();
    FreeRun(m_pHead, nullptr);
    m_pHead = m_pTail = nullptr;
    // Nodes left in the temporary list (a layout that stopped halfway) go too.
    if (m_pTmp && m_pTmp->pNext) {
        if (m_pTmp->pPrev)
            m_pTmp->pPrev->pNext = nullptr;
        FreeRun(m_pTmp->pNext, nullptr);
        m_pTmp->pPrev = m_pTmp->pNext = nullptr;
    }
}

void CKTNodeMng::DelHead() {
    // The title head's last node points at the first shown node; the run ends there.
    if (!m_pTitleFirst || m_pTitleFirst == m_pScrFirst)
        return;
    tagTextDataNode* node = m_pTitleFirst;
    while (node) {
        tagTextDataNode* next = node == m_pTitleLast ? nullptr : node->pNext;
        if (next == m_pScrFirst)
            next = nullptr;
        std::free(node);
        node = next;
    }
    m_pTitleFirst = m_pTitleLast = nullptr;
}

tagTextDataNode* CKTNodeMng::TextAllocNode() {
    if (!m_pFree || (m_pFree->pPrev && m_pFree->pNext))
        m_pFree = NewNode();
    else
        std::memset(m_pFree, 0, sizeof *m_pFree);
    return m_pFree;
}

tagTextDataNode* CKTNodeMng::TmpAddNode() {
    if (!m_pTmp)
        return nullptr;
    if (!m_pFree && !TextAllocNode())
        return nullptr;
    tagTextDataNode* node = m_pFree;
    m_pFree = nullptr;
    tagTextDataNode* last = m_pTmp->pPrev;
    node->pPrev = last;
    node->pNext = nullptr;
    if (last)
        last->pNext = node;
    else
        m_pTmp->pNext = node;
    m_pTmp->pPrev = node;
    return node;
}

bool CKTNodeMng::CutTmpRun(tagTextDataNode** first, tagTextDataNode** last) {
    *first = m_pTmp ? m_pTmp->pNext : nullptr;
    *last = m_pTmp ? m_pTmp->pPrev : nullptr;
    if (!*first || !*last)
        return false;
    (*first)->pPrev = nullptr;
    (*last)->pNext = nullptr;
    m_pTmp->pPrev = m_pTmp->pNext = nullptr;
    return true;
}

void CKTNodeMng::HeadInsertNode() {
    tagTextDataNode *first, *last;
    if (!CutTmpRun(&first, &last))
        return;
    if (m_pHead) {
        last->pNext = m_pHead;
        m_pHead->pPrev = last;
    } else {
        m_pTail = last;
    }
    m_pHead = first;
}

void CKTNodeMng::TailAppendNode() {
    tagTextDataNode *first, *last;
    if (!CutTmpRun(&first, &last))
        return;
    if (m_pTail) {
        m_pTail->pNext = first;
        first->pPrev = m_pTail;
    } else {
        m_pHead = first;
    }
    m_pTail = last;
}
