// The node pool: moving the temporary list to the head and the tail of the
// main list, reuse of the spare node, and freeing with a title head.
#include "KTCommon/KTNodeMng.h"

#include <gtest/gtest.h>

namespace {

TEST(TextNodeMng, TailAppendAndHeadInsertMakeTheTemporaryListTheMainList) {
    for (bool tail : {true, false}) {
        CKTNodeMng mng;
        tagTextDataNode* a = mng.TmpAddNode();
        tagTextDataNode* b = mng.TmpAddNode();
        ASSERT_TRUE(a && b);
        EXPECT_EQ(mng.GetTmpNode()->pNext, a);
        EXPECT_EQ(mng.GetTmpNode()->pPrev, b);
        tail ? mng.TailAppendNode() : mng.HeadInsertNode();
        EXPECT_EQ(mng.m_pHead, a);
        EXPECT_EQ(mng.m_pTail, b);
        EXPECT_EQ(a->pPrev, nullptr);
        EXPECT_EQ(b->pNext, nullptr);
        // The sentinel is cleared, so the next node starts a new temporary list.
        EXPECT_EQ(mng.GetTmpNode()->pNext, nullptr);
        EXPECT_EQ(mng.GetTmpNode()->pPrev, nullptr);
        tagTextDataNode* c = mng.TmpAddNode();
        EXPECT_EQ(c->pPrev, nullptr);
        tail ? mng.TailAppendNode() : mng.HeadInsertNode();
        if (tail) {
            EXPECT_EQ(mng.m_pTail, c);
            EXPECT_EQ(b->pNext, c);
            EXPECT_EQ(c->pPrev, b);
        } else {
            EXPECT_EQ(mng.m_pHead, c);
            EXPECT_EQ(c->pNext, a);
            EXPECT_EQ(a->pPrev, c);
            EXPECT_EQ(mng.m_pTail, b);
        }
    }
}

TEST(TextNodeMng, SpareNodeIsReusedAndClearedUntilLinked) {
    CKTNodeMng mng;
    tagTextDataNode* spare = mng.TextAllocNode();
    ASSERT_NE(spare, nullptr);
    spare->wWidth = 77;
    spare->wCodes[0] = 5;
    EXPECT_EQ(mng.TextAllocNode(), spare);
    EXPECT_EQ(spare->wWidth, 0);
    EXPECT_EQ(spare->wCodes[0], 0);
    EXPECT_EQ(mng.TmpAddNode(), spare);
    EXPECT_EQ(mng.GetFreeNode(), nullptr);
    mng.TailAppendNode();
    EXPECT_EQ(mng.InitTextNode(), 0);
    EXPECT_EQ(mng.m_pHead, nullptr);
    EXPECT_EQ(mng.m_pTail, nullptr);
}

TEST(TextNodeMng, FreesTitleHeadMainAndTemporaryNodes) {
    // Run under the sanitizer: every node is freed exactly once.
    CKTNodeMng mng;
    mng.TmpAddNode();
    mng.TmpAddNode();
    mng.TailAppendNode();
    tagTextDataNode* t1 = mng.TmpAddNode();
    tagTextDataNode* t2 = mng.TmpAddNode();
    mng.GetTmpNode()->pPrev = mng.GetTmpNode()->pNext = nullptr;
    t1->pPrev = nullptr;
    t2->pNext = mng.m_pHead; // the title head is linked in front of the first shown node
    mng.m_pTitleFirst = t1;
    mng.m_pTitleLast = t2;
    mng.m_pScrFirst = mng.m_pHead;
    mng.TmpAddNode(); // left in the temporary list
    mng.TextAllocNode();
    EXPECT_EQ(mng.InitTextNode(), 0);
    EXPECT_EQ(mng.m_pTitleFirst, nullptr);
    mng.TmpAddNode(); // freed by the destructor
}

} // namespace
